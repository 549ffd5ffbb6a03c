/*
 * Checks how avatar constants, inputs, memories, workspaces and outputs are made and destroyed,
 * and which older field names can still be looked up. AvatarParts lays skeletons, a pose and a
 * human rig into a test blob, and CreateAvatarConstant then links them without copying and derives
 * index maps from node identifiers. Workspaces and outputs are made from such a constant, so the
 * kind of avatar decides which of their poses and matrices exist. The records under test come from
 * a separate KinovaAllocator and are handed back through their own destroy functions, while the
 * parts stay with the blob.
 */
#include "Runtime/Animation/Kinova/AvatarConstant.h"

#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace avatarconstanttests
{
using namespace kinova;
using kinova_test::BuildSkeleton;
using kinova_test::SkeletonShape;
using kinova_test::TestBlob;

// Looks a field up by its current name and scans the former names registered for it. A field
// without an entry yields a null set, which counts as not having the name. The comparison goes by
// text, since equal names need not share a pointer.
bool HasFormerName(const char* className, const char* currentName, const char* formerName)
{
    const RenamedFieldRegistry::NameSet* names =
        FindRenamedFieldNames(GetRenamedFieldRegistry(), className, currentName);
    if (names == nullptr)
        return false;
    for (const char* name : *names)
        if (std::strcmp(name, formerName) == 0)
            return true;
    return false;
}

// Copies a blob array into a vector, so that a whole index map can be compared with a literal list
// in one expectation.
std::vector<int32_t> Indices(const BlobArray<int32_t>& array)
{
    return std::vector<int32_t>(array.begin(), array.end());
}

// A 9-node avatar and a 3-node human skeleton whose identifiers sit at
// avatar nodes 7 and 2, the third nowhere.
struct AvatarParts
{
    // Everything is allocated from the given allocator and the struct has no destructor, so the
    // pointers are good only while that allocator's memory lives. The pose is created from the
    // avatar skeleton, which therefore has to be built first.
    explicit AvatarParts(memory::Allocator& allocator)
    {
        // The list holds parent indices, so this is a single chain of nine nodes under root 0. No
        // identifiers are given; the expected maps show that node 7 then carries 1007, node 2
        // carries 1002 and node 4 carries 1004.
        avatar = BuildSkeleton(allocator, SkeletonShape({-1, 0, 1, 2, 3, 4, 5, 6, 7}));
        pose = CreateSkeletonPose(avatar, allocator);
        human = kinova_test::NewIn<HumanRig>(allocator);
        humanSkeleton = BuildSkeleton(allocator, SkeletonShape({-1, 0, 1}, {1007, 1002, 5000}));
        // A new HumanRig has no skeleton until this link is set. The workspace test uses a rig
        // without the link as its human without nodes.
        human->m_RigSkeleton.Set(humanSkeleton);
        // The first identifier matches avatar node 4 and the second matches no node, which gives
        // the root-motion map {4, -1}.
        rootMotion = BuildSkeleton(allocator, SkeletonShape({-1, 0}, {1004, 7777}));
    }
    Skeleton* avatar;
    SkeletonPose* pose;
    HumanRig* human;
    Skeleton* humanSkeleton;
    Skeleton* rootMotion;
};

// Builds a humanoid, a generic and a bare constant over the same parts and checks which maps each
// one gets. A map has one entry for each node of the source skeleton, holding the index of the
// avatar node with the same identifier, or -1 if there is none.
TEST(KinovaAvatarConstant, IndexMapsByNodeIdentifier)
{
    TestBlob blob;
    AvatarParts parts(blob.Allocator());
    math::xform nodeX;
    nodeX.t = math::float3(1.0f, 2.0f, 3.0f);
    // The constants come from this allocator and not from the blob, so each must be destroyed
    // before the test ends.
    memory::KinovaAllocator allocator(kMemAnimation);

    AvatarConstant* humanoid =
        CreateAvatarConstant(parts.avatar, parts.pose, parts.pose, parts.human, nullptr, -1, nodeX, allocator);
    ASSERT_NE(humanoid, nullptr);
    EXPECT_EQ(Indices(humanoid->m_HumanSkeletonIndices), (std::vector<int32_t>{7, 2, -1}));
    // The reverse map is indexed by avatar node and so has nine entries. Human node 0 sits at
    // avatar node 7, so entry 7 is 0; human node 1 sits at node 2, so entry 2 is 1; the other
    // entries are -1.
    EXPECT_EQ(Indices(humanoid->m_HumanSkeletonReverseIndices),
              (std::vector<int32_t>{-1, -1, 1, -1, -1, -1, -1, 0, -1}));
    EXPECT_EQ(humanoid->m_RootMotionSkeletonIndices.m_Count, 0u);
    // The constant refers to the very objects it was given. The same pose serves as both skeleton
    // pose and default pose, so sharing is allowed, and the generic constant below uses the same
    // skeleton again.
    EXPECT_EQ(humanoid->m_AvatarSkeleton.Get(), parts.avatar);
    EXPECT_EQ(humanoid->m_AvatarSkeletonPose.Get(), parts.pose);
    EXPECT_EQ(humanoid->m_DefaultPose.Get(), parts.pose);
    EXPECT_EQ(humanoid->m_Human.Get(), parts.human);
    EXPECT_EQ(humanoid->m_SkeletonNameIDArray.m_Count, 0u);
    EXPECT_TRUE(humanoid->m_RootMotionSkeletonPose.IsNull());
    EXPECT_EQ(humanoid->m_RootMotionNodeX.t.y, 2.0f);
    // The record has to start on a 16-byte boundary, so the low four bits of its address are zero.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(humanoid) % 16, 0u);

    // Generic with a root-motion node: only the root-motion map.
    AvatarConstant* generic =
        CreateAvatarConstant(parts.avatar, parts.pose, nullptr, nullptr, parts.rootMotion, 4, nodeX, allocator);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->m_RootMotionNodeIndex, 4);
    EXPECT_EQ(Indices(generic->m_RootMotionSkeletonIndices), (std::vector<int32_t>{4, -1}));
    EXPECT_EQ(generic->m_HumanSkeletonIndices.m_Count, 0u);
    EXPECT_EQ(generic->m_HumanSkeletonReverseIndices.m_Count, 0u);

    // What an animator without an avatar makes: nothing at all.
    AvatarConstant* bare =
        CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(bare->m_RootMotionNodeIndex, -1);
    // The counts are unsigned, so one sum of 0 covers both maps.
    EXPECT_EQ(bare->m_HumanSkeletonIndices.m_Count + bare->m_RootMotionSkeletonIndices.m_Count, 0u);

    DestroyAvatarConstant(bare, allocator);
    DestroyAvatarConstant(generic, allocator);
    DestroyAvatarConstant(humanoid, allocator);
    // Destroying null is accepted and does nothing that the caller has to guard against.
    DestroyAvatarConstant(nullptr, allocator);
}

// Pins the starting values of the input and memory records. Some of them are not zero, such as a
// target index of -1, a target time of 1 and a pivot weight of 0.5, so zero-filled memory would
// not do in place of the create functions.
TEST(KinovaAvatarConstant, RecordsStartAsDescribed)
{
    memory::KinovaAllocator allocator(kMemAnimation);
    AvatarInput* input = CreateAvatarInput(allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_StabilizeFeet);
    EXPECT_FALSE(input->m_HumanPoseProduced);
    EXPECT_FALSE(input->m_VelocitiesAreRates);

    AvatarMemory* memory = CreateAvatarMemory(allocator);
    ASSERT_NE(memory, nullptr);
    // The three transforms start as identity: no translation, the quaternion (0, 0, 0, 1) and a
    // scale of 1 in all four components, the fourth included.
    for (const math::xform* x : {&memory->m_AvatarX, &memory->m_LeftFootX, &memory->m_RightFootX})
    {
        EXPECT_EQ(x->t.x + x->t.y + x->t.z + x->t.w, 0.0f);
        EXPECT_EQ(x->q.w, 1.0f);
        EXPECT_EQ(x->q.x + x->q.y + x->q.z, 0.0f);
        EXPECT_EQ(x->s.x * x->s.y * x->s.z * x->s.w, 1.0f);
    }
    EXPECT_EQ(memory->m_Pivot.x + memory->m_Pivot.y + memory->m_Pivot.z + memory->m_Pivot.w, 0.0f);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);

    // The flag clears for good on the first frame with time passing.
    ClearAvatarFirstEval(*memory, 0.0f);
    EXPECT_TRUE(memory->m_FirstEval);
    ClearAvatarFirstEval(*memory, 0.016f);
    EXPECT_FALSE(memory->m_FirstEval);
    // Going back to a zero step must not set the flag again.
    ClearAvatarFirstEval(*memory, 0.0f);
    EXPECT_FALSE(memory->m_FirstEval);

    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(nullptr, allocator);
    DestroyAvatarInput(nullptr, allocator);
}

// Runs one table of avatar kinds through workspace and output creation. Human poses need only a
// rig, while workspace poses need a rig with a skeleton. Matrices need an avatar skeleton without
// a hierarchy. The skeleton pose exists without a hierarchy, or with one if the rig has nodes.
TEST(KinovaAvatarConstant, WorkspaceAndOutputByAvatarKind)
{
    TestBlob blob;
    AvatarParts parts(blob.Allocator());
    // This rig never gets a skeleton, so it separates having a human from having human nodes.
    HumanRig* emptyHuman = kinova_test::NewIn<HumanRig>(blob.Allocator());
    memory::KinovaAllocator allocator(kMemAnimation);
    // The five flags state whether a pointer is expected to be set. The hierarchy flag is an
    // input, passed to CreateAvatarOutput.
    struct Case
    {
        const char* name;
        const Skeleton* skeleton;
        const HumanRig* human;
        bool hierarchy;
        bool workspacePoses;
        bool pose;
        bool matrices;
        bool humanPoses;
    };
    const Case cases[] = {
        {"generic without hierarchy", parts.avatar, nullptr, false, false, true, true, false},
        {"generic with hierarchy", parts.avatar, nullptr, true, false, false, false, false},
        {"humanoid without hierarchy", parts.avatar, parts.human, false, true, true, true, true},
        {"humanoid with hierarchy", parts.avatar, parts.human, true, true, true, false, true},
        {"human without nodes", parts.avatar, emptyHuman, true, false, false, false, true},
        {"no skeleton", nullptr, nullptr, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        AvatarConstant* constant =
            CreateAvatarConstant(c.skeleton, nullptr, nullptr, c.human, nullptr, -1, math::xform(), allocator);
        ASSERT_NE(constant, nullptr);
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
        ASSERT_NE(workspace, nullptr);
        // The workspace poses are expected to be all present or all absent, never a mixture.
        for (SkeletonPose* pose : workspace->m_HumanSkeletonPoses)
        {
            EXPECT_EQ(pose != nullptr, c.workspacePoses) << c.name;
            if (pose != nullptr)
            {
                // The size follows the human skeleton of three nodes, not the avatar's nine.
                EXPECT_EQ(pose->m_Count, 3u);
            }
        }
        EXPECT_EQ(workspace->m_AvatarX.q.w, 1.0f);
        EXPECT_FALSE(workspace->m_IKOnFeetHints || workspace->m_IKPassRequested || workspace->m_WriteBackPending);

        AvatarOutput* output = CreateAvatarOutput(*constant, c.hierarchy, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->m_SkeletonPoseOutput != nullptr, c.pose) << c.name;
        EXPECT_EQ(output->m_SkeletonMatrixOutput != nullptr, c.matrices) << c.name;
        EXPECT_EQ(output->m_HumanPoseBaseOutput != nullptr, c.humanPoses) << c.name;
        EXPECT_EQ(output->m_HumanPoseOutput != nullptr, c.humanPoses) << c.name;
        if (output->m_SkeletonMatrixOutput != nullptr)
        {
            // One matrix for each avatar node. This is an ASSERT because the next line reads entry
            // 8.
            ASSERT_EQ(output->m_SkeletonMatrixOutput->m_Count, 9u);
            // The last of the nine matrices is the one looked at, which shows that the identity
            // fill reaches the end of the array.
            const math::float4x4& m = output->m_SkeletonMatrixOutput->m_X.Get()[8];
            EXPECT_EQ(m.x.x * m.y.y * m.z.z, 1.0f);
            EXPECT_EQ(m.t.x + m.x.y + m.y.x, 0.0f);
        }
        if (output->m_HumanPoseOutput != nullptr)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(output->m_HumanPoseOutput) % 16, 0u);
            EXPECT_EQ(output->m_HumanPoseOutput->m_RootX.q.w, 1.0f);
            EXPECT_EQ(output->m_HumanPoseOutput->m_DoFArray[54], 0.0f);
        }
        // CreateAvatarOutput leaves the values and the motion unset. CreateAvatarOutputValues adds
        // them later, once a value layout is known.
        EXPECT_EQ(output->m_DynamicValuesOutput, nullptr);
        EXPECT_EQ(output->m_MotionOutput, nullptr);
        // The records go in the reverse order of their creation, with the constant they were made
        // from last.
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarConstant(constant, allocator);
    }
    DestroyAvatarOutput(nullptr, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);
}

// Makes the output values twice on one output. The first pass has no motion and destroys its
// values by hand; the second has motion and leaves them to DestroyAvatarOutput, so both ways of
// freeing are taken.
TEST(KinovaAvatarConstant, OutputValuesWithAndWithoutMotion)
{
    memory::KinovaAllocator allocator(kMemAnimation);
    ValueArrayConstant* layout =
        kinova_test::BuildValueLayout(allocator, {{1, kValueFloat}, {2, kValuePosition}, {3, kValueBool}});
    ASSERT_NE(layout, nullptr);
    // A constant without skeleton or human is enough here, because the value counts come from the
    // layout alone.
    AvatarConstant* constant =
        CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    AvatarOutput* output = CreateAvatarOutput(*constant, true, allocator);
    ASSERT_NE(output, nullptr);
    for (bool withMotion : {false, true})
    {
        ASSERT_TRUE(CreateAvatarOutputValues(*output, withMotion, layout, allocator));
        ASSERT_NE(output->m_DynamicValuesOutput, nullptr);
        // The layout has one float, one position and one bool, so each kind is counted once in the
        // value array.
        EXPECT_EQ(output->m_DynamicValuesOutput->m_FloatCount, 1u);
        EXPECT_EQ(output->m_DynamicValuesOutput->m_PositionCount, 1u);
        EXPECT_EQ(output->m_DynamicValuesOutput->m_BoolCount, 1u);
        ASSERT_NE(output->m_DynamicValuesMask, nullptr);
        EXPECT_EQ(output->m_DynamicValuesMask->m_FloatCount, 1u);
        EXPECT_EQ(output->m_MotionOutput != nullptr, withMotion);
        if (withMotion)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(output->m_MotionOutput) % 16, 0u);
            EXPECT_EQ(output->m_MotionOutput->m_RootX.q.w, 1.0f);
        }
        // The output values go first when the animator changes them.
        if (!withMotion)
            DestroyAvatarOutputValues(*output, allocator);
        // After the first pass the destroy must have reset the pointer to null, or the second
        // create would start from a stale one. After the second pass the values are still there.
        EXPECT_EQ(output->m_DynamicValuesOutput == nullptr, !withMotion);
    }
    // The output's destroy frees whatever values it still has.
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarConstant(constant, allocator);
    // The layout is freed by hand as two allocations. The value array goes first, because its
    // pointer is read out of the layout itself.
    allocator.Deallocate(layout->m_ValueArray.m_Data.Get());
    allocator.Deallocate(layout);
}

// Checks that four renamed fields can still be found under the names older data uses for them.
TEST(KinovaAvatarConstant, OlderFieldNamesAreRegistered)
{
    // Both set-up calls come before the look-ups, which read a registry shared by the whole
    // process.
    AnimationTests::EnsureAnimationTestEngine();
    EnsureConvertingReaderReady();
    EXPECT_TRUE(HasFormerName("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton"));
    EXPECT_TRUE(HasFormerName("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose"));
    EXPECT_TRUE(HasFormerName("ControllerConstant", "m_LayerCount", "m_HumanLayerCount"));
    EXPECT_TRUE(HasFormerName("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"));
}
} // namespace avatarconstanttests
