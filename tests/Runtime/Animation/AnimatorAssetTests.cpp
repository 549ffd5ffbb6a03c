/*
 * Tests avatars, avatar masks and animator controllers from their description to the runtime
 * constant built from it. A typical test copies records out of the data builder's fixture, changes
 * them, hands them to a setter, and inspects the constant or, for a bad description, its absence
 * and the logged error. Round trips write an object to bytes in either byte order and read it back
 * with the transfer and after-load calls. Identifiers in the constants are CRC32 values of names
 * and paths, so the CRC table is built before a fixture is made. The last test loads the same
 * assets from a written scene file.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/SceneManager/SceneTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/AnimatorAssetWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The cast holds because the object is created from T's own type record. The caller owns the
// result and has to destroy it; Made does so by listing it for TearDown.
template <class T> T* NewAsset(const char* name)
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    object->SetName(name);
    return object;
}

// Reads stored bytes into the object as a load does, then its after-load.
template <class Reader> void ReadStored(Object& object, std::vector<uint8_t> stored)
{
    // Bytes, cacher and reader are declared in this order so that they are destroyed in reverse:
    // the reader goes before the cacher it reads from, and the cacher before its bytes.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(stored.begin(), stored.end());
    MemoryCacheReader cacher(bytes);
    Reader reader(kNoTransferOptions, object.GetInstanceID());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCacheReader().End();
    // Comes after End, when the fields have been read. Callers look at GetAsset as soon as this
    // returns, so the constant has to exist by then.
    object.AfterLoad(0);
}

// The flag has to be the one the bytes were written with, which is why call sites pass the same
// variable to WriteObjectStreamBytes. With the wrong reader a 4-byte count of 1 would read as
// 0x01000000, or 16777216.
void ReadStoredInOrder(Object& object, const std::vector<uint8_t>& stored, bool bigEndian)
{
    if (bigEndian)
        ReadStored<BinaryStreamReaderSwapped>(object, stored);
    else
        ReadStored<BinaryStreamReader>(object, stored);
}

// Gives a test a new fixture and a list of the further objects it makes. Both are released in
// TearDown, so a test frees nothing itself, even when an ASSERT leaves it early.
class AnimatorAssetTest : public testing::Test
{
protected:
    // Runs once, ahead of the first SetUp, because making the fixture already creates objects and
    // hashes names.
    static void SetUpTestSuite()
    {
        EnsureObjectModelStarted();
        BuildCrcTable();
    }
    void SetUp() override { fixture = MakeAnimatorAssetFixture(); }
    void TearDown() override
    {
        // Controllers in the made list may still refer to the fixture's mask and clips here. They
        // are not used again before the loop destroys them.
        DestroyAnimatorAssetFixture(fixture);
        for (Object* object : made)
            DestroySingleObject(object);
    }
    // The returned reference stays good while the list grows, because the vector moves its
    // pointers and not the objects. The same name may be used many times, as the loops below do.
    template <class T> T& Made(const char* name)
    {
        T* object = NewAsset<T>(name);
        made.push_back(object);
        return *object;
    }

    // Its objects are released by DestroyAnimatorAssetFixture and must not be added to the made
    // list too, or they would be destroyed twice.
    AnimatorAssetFixture fixture;
    std::vector<Object*> made;
};

// The three classes

TEST_F(AnimatorAssetTest, TheClassesAreRegisteredUnderTheirOwnIDsAndMadeByTheirFactories)
{
    const std::pair<const TypeRecord*, int32_t> cases[] = {
        {&TypeRecords::Avatar, kAvatarClassID},
        {&TypeRecords::AvatarMask, kAvatarMaskClassID},
        {&TypeRecords::RuntimeAnimatorController, kRuntimeAnimatorControllerClassID}};
    for (const auto& [record, id] : cases)
    {
        // Compares addresses, so a different record that happens to carry the same class name
        // would not pass.
        EXPECT_EQ(record, GetTypeRegistry().FindTypeByPersistentID(id)) << id;
        EXPECT_TRUE(record->IsDerivedFrom(&TypeRecords::NamedObject)) << record->className;
        EXPECT_NE(nullptr, record->factory) << record->className;
    }
    // NewAsset creates objects through GetTypeStatic, so it has to answer the registered record
    // itself and not a copy.
    EXPECT_EQ(&TypeRecords::Avatar, Avatar::GetTypeStatic());
    EXPECT_EQ(&TypeRecords::AvatarMask, AvatarMask::GetTypeStatic());
    EXPECT_EQ(&TypeRecords::RuntimeAnimatorController, RuntimeAnimatorController::GetTypeStatic());
}

// Avatar mask

TEST_F(AnimatorAssetTest, AMaskReadsBackItsPartsAndElementsInBothByteOrders)
{
    for (bool big : {false, true})
    {
        // A new object in each pass, so that the second byte order cannot pass on values left over
        // from the first.
        AvatarMask& copy = Made<AvatarMask>("Copy");
        ReadStoredInOrder(copy, WriteObjectStreamBytes(*fixture.mask, big), big);
        for (uint32_t part = 0; part < kinova::kMaskBodyPartCount; ++part)
            EXPECT_EQ(part == kinova::kMaskBody || part == kinova::kMaskHead, copy.GetBodyPart(part)) << part;
        ASSERT_EQ(1u, copy.GetElementCount());
        EXPECT_EQ("Hips/Spine", std::string(copy.GetData().m_Elements[0].m_Path.c_str()));
        EXPECT_EQ(1.0f, copy.GetData().m_Elements[0].m_Weight);
        // Compares the derived mask as well as the stored fields, so a part that reads back but
        // converts differently is noticed.
        EXPECT_EQ(kinova::ToHumanPoseMask(fixture.mask->GetData()), kinova::ToHumanPoseMask(copy.GetData()));
    }
    // The count is one past the last part. Asking for it answers false instead of reading beyond
    // the list.
    EXPECT_FALSE(fixture.mask->GetBodyPart(kinova::kMaskBodyPartCount));
}

// Edits the raw stream, so it depends on the layout. The name takes 4 + 4 = 8 bytes, the part
// count sits at 8 to 11, and 13 flags of 4 bytes each fill 12 to 63.
TEST_F(AnimatorAssetTest, AStoredPartListOfAnotherLengthIsReportedAndTheMissingPartsExcluded)
{
    // A mask with every part, stored with its list cut to 4 entries.
    AvatarMask& full = Made<AvatarMask>("Full");
    for (uint32_t part = 0; part < kinova::kMaskBodyPartCount; ++part)
        full.SetBodyPart(part, true);
    std::vector<uint8_t> stored = WriteObjectStreamBytes(full);
    // After the name (4-byte count, "Full"), the part count and 13 flags.
    const size_t countAt = 8;
    // Guards the offset. If the layout moved, the edits below would damage some other field and
    // the test would prove nothing.
    ASSERT_EQ(13u, stored[countAt]);
    // Changing one byte is enough: the count is stored low byte first, and for 13 the other three
    // bytes are zero.
    stored[countAt] = 4;
    // Keeps four flags, 4 x 4 = 16 bytes from offset 12, and removes bytes 28 to 63, which are the
    // other nine. What follows the flags moves up behind the fourth, so the stream still agrees
    // with its new count.
    stored.erase(stored.begin() + countAt + 4 + 16, stored.begin() + countAt + 4 + 52);
    AvatarMask& cut = Made<AvatarMask>("Cut");
    LogCapture capture;
    ReadStored<BinaryStreamReader>(cut, stored);
    EXPECT_NE(std::string::npos, capture.Text().find("stores 4 body parts instead of 13")) << capture.Text();
    // All parts were on when written, so parts 0 to 3 stay on and 4 to 12 must come out off, not
    // keep some earlier value.
    for (uint32_t part = 0; part < kinova::kMaskBodyPartCount; ++part)
        EXPECT_EQ(part < 4, cut.GetBodyPart(part)) << part;
}

// Avatar

TEST_F(AnimatorAssetTest, AnAvatarBuildsItsSkeletonPoseAndRootMotionChain)
{
    const kinova::AvatarConstant* constant = fixture.avatar->GetAsset();
    ASSERT_NE(nullptr, constant);
    EXPECT_FALSE(fixture.avatar->IsHuman());
    const kinova::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    ASSERT_NE(nullptr, skeleton);
    ASSERT_EQ(3u, skeleton->m_Count);
    // The identifiers hash the path from below the root, 'Hips/Spine', and not the bare node name.
    // Two nodes of the same name under different parents therefore get different input to the
    // hash.
    const uint32_t ids[] = {0u, ComputeCrc32("Hips"), ComputeCrc32("Hips/Spine")};
    // A parent comes before its children: -1 for the root, then 0 and 1. The test of bad nodes
    // below shows that this order is enforced.
    const int32_t parents[] = {-1, 0, 1};
    ASSERT_EQ(3u, constant->m_SkeletonNameIDArray.size());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ids[i], skeleton->m_ID.Get()[i]) << i;
        EXPECT_EQ(ids[i], constant->m_SkeletonNameIDArray.begin()[i]) << i;
        EXPECT_EQ(parents[i], skeleton->m_Node.Get()[i].parentIndex) << i;
    }
    const kinova::SkeletonPose* pose = constant->m_DefaultPose.Get();
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(1.0f, pose->m_X.Get()[1].t.y);
    EXPECT_EQ(0.5f, pose->m_X.Get()[2].t.y);
    EXPECT_EQ(1.0f, pose->m_X.Get()[2].q.w);

    // The root-motion skeleton is the root and Hips, mapped onto the avatar's nodes.
    EXPECT_EQ(1, constant->m_RootMotionNodeIndex);
    EXPECT_EQ(1.0f, constant->m_RootMotionNodeX.t.y);
    const kinova::Skeleton* rootMotion = constant->m_RootMotionSkeleton.Get();
    ASSERT_NE(nullptr, rootMotion);
    // Walking up from node 1 passes node 1 and node 0, which makes two nodes. Spine lies below the
    // root-motion node and is left out.
    ASSERT_EQ(2u, rootMotion->m_Count);
    ASSERT_EQ(2u, constant->m_RootMotionSkeletonIndices.size());
    // Entry i gives the avatar node behind node i of the small skeleton. The two agree here
    // because the chain is made of the avatar's first two nodes.
    EXPECT_EQ(0, constant->m_RootMotionSkeletonIndices.begin()[0]);
    EXPECT_EQ(1, constant->m_RootMotionSkeletonIndices.begin()[1]);

    // The per-animator records can be made from it.
    kinova::memory::KinovaAllocator allocator(kMemAnimation);
    kinova::AvatarOutput* output = kinova::CreateAvatarOutput(*constant, false, allocator);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(3u, output->m_SkeletonMatrixOutput->m_Count);
    // Goes back through the allocator that made it, which therefore has to outlive the output.
    kinova::DestroyAvatarOutput(output, allocator);
}

TEST_F(AnimatorAssetTest, AnAvatarReadsBackToTheSameSkeletonInBothByteOrders)
{
    for (bool big : {false, true})
    {
        Avatar& copy = Made<Avatar>("Copy");
        ReadStoredInOrder(copy, WriteObjectStreamBytes(*fixture.avatar, big), big);
        ASSERT_NE(nullptr, copy.GetAsset());
        ASSERT_EQ(3u, copy.GetNodes().size());
        EXPECT_EQ("Hips/Spine", std::string(copy.GetNodes()[2].m_Path.c_str()));
        EXPECT_EQ(1, copy.GetRootMotionNodeIndex());
        // Looks at the constant as well as the nodes. The path alone could read back correctly
        // while the identifiers or the pose were built from something else.
        EXPECT_EQ(ComputeCrc32("Hips/Spine"), copy.GetAsset()->m_AvatarSkeleton->m_ID.Get()[2]);
        EXPECT_EQ(0.5f, copy.GetAsset()->m_DefaultPose->m_X.Get()[2].t.y);
    }
}

TEST_F(AnimatorAssetTest, AnAvatarWithABadNodeHasNoConstantAndSaysWhich)
{
    // Each case breaks one thing in a valid list of three nodes. Node 0 must have the parent -1,
    // and node i above it a parent from 0 to i - 1: node 1 with parent 2 fails, and so does node 2
    // with parent 2 or -1.
    struct Case
    {
        const char* name;
        std::function<void(dynamic_array<AvatarNode>&)> spoil;
        const char* message;
    } cases[] = {
        {"a parent after the node", [](auto& nodes) { nodes[1].m_ParentIndex = 2; }, "invalid node 1 ('Hips')"},
        {"the node as its own parent", [](auto& nodes) { nodes[2].m_ParentIndex = 2; }, "invalid node 2"},
        {"a first node with a parent", [](auto& nodes) { nodes[0].m_ParentIndex = 0; }, "invalid node 0"},
        {"a second root", [](auto& nodes) { nodes[2].m_ParentIndex = -1; }, "invalid node 2"},
        {"a parent far below", [](auto& nodes) { nodes[1].m_ParentIndex = -7; }, "invalid node 1"},
        {"a position that is not finite", [](auto& nodes) { nodes[2].m_Position.x = NAN; }, "invalid node 2"},
        {"a scale that is not finite", [](auto& nodes) { nodes[1].m_Scale.z = INFINITY; }, "invalid node 1"},
    };
    for (const Case& c : cases)
    {
        // Copied again for each case, so the damage of one does not carry over into the next.
        dynamic_array<AvatarNode> nodes = fixture.avatar->GetNodes();
        c.spoil(nodes);
        Avatar& avatar = Made<Avatar>("Broken");
        LogCapture capture;
        // Index 1 is valid for three nodes, so the broken node is the only thing left to report.
        avatar.SetNodes(nodes, 1);
        EXPECT_EQ(nullptr, avatar.GetAsset()) << c.name;
        EXPECT_FALSE(avatar.IsValid()) << c.name;
        // One error for the avatar as a whole, however many nodes below the bad one are affected.
        EXPECT_EQ(1, CountOccurrences(capture.Text(), "The avatar 'Broken' has an invalid node")) << c.name;
        EXPECT_NE(std::string::npos, capture.Text().find(c.message)) << c.name << ": " << capture.Text();
    }
    // No nodes: no constant, nothing to report.
    Avatar& empty = Made<Avatar>("Empty");
    LogCapture capture;
    // With -1 for no root-motion node the index gives no cause for an error either, so the silence
    // is down to the empty list.
    empty.SetNodes(dynamic_array<AvatarNode>(kMemTempAlloc), -1);
    EXPECT_EQ(nullptr, empty.GetAsset());
    EXPECT_TRUE(capture.Text().empty()) << capture.Text();
}

TEST_F(AnimatorAssetTest, ARootMotionNodeOutsideTheSkeletonIsReportedAndDropped)
{
    // With three nodes, 0 to 2 name a node and -1 means none. 3 is the first index past the end,
    // -2 the first one below -1, and 1000 is far outside.
    for (int32_t index : {3, -2, 1000})
    {
        Avatar& avatar = Made<Avatar>("Far");
        LogCapture capture;
        avatar.SetNodes(fixture.avatar->GetNodes(), index);
        // Unlike a bad node, a bad root-motion index does not cost the avatar its constant. Only
        // the root motion goes: the index becomes -1 and its skeleton stays null.
        ASSERT_NE(nullptr, avatar.GetAsset()) << index;
        EXPECT_EQ(-1, avatar.GetAsset()->m_RootMotionNodeIndex) << index;
        EXPECT_EQ(nullptr, avatar.GetAsset()->m_RootMotionSkeleton.Get()) << index;
        EXPECT_NE(std::string::npos, capture.Text().find("names the root-motion node")) << capture.Text();
    }
}

// Controller

TEST_F(AnimatorAssetTest, AControllerBuildsItsConstantFromTheDescription)
{
    const kinova::ControllerConstant* constant = fixture.controller->GetAsset();
    ASSERT_NE(nullptr, constant);
    // The 2 matches the fixture's clip count. The clip indices checked further down are 0 and 1,
    // both below it.
    EXPECT_TRUE(kinova::ValidateControllerConstant(*constant, 2));
    ASSERT_EQ(1u, constant->m_LayerCount);
    const kinova::LayerConstant* layer = kinova::GetLayer(*constant, 0);
    EXPECT_EQ(0u, layer->m_StateMachineIndex);
    EXPECT_EQ(1.0f, layer->m_DefaultWeight);
    // The fixture's layer has no mask, and that means the full body, not an empty mask.
    EXPECT_EQ(kinova::FullHumanPoseMask(), layer->m_BodyMask);
    ASSERT_EQ(1u, constant->m_StateMachineCount);
    const kinova::StateMachineConstant* machine = kinova::GetStateMachine(*constant, 0);
    ASSERT_EQ(2u, machine->m_StateConstantArray.size());
    EXPECT_EQ(0u, machine->m_DefaultState);

    const char* names[] = {"Idle", "Walk"};
    // The two states mirror each other: state s leads to state 1 - s, so Idle (0) goes to Walk (1)
    // and Walk back to Idle.
    for (uint32_t s = 0; s < 2; ++s)
    {
        const kinova::StateConstant& state = *kinova::ListAt(machine->m_StateConstantArray, s);
        EXPECT_EQ(ComputeCrc32(names[s]), state.m_NameID);
        // The name identifier hashes 'Walk' alone, while the full path hashes 'Base.Walk'.
        // Behaviour ranges are looked up by the full path, so the prefix matters.
        EXPECT_EQ(ComputeCrc32((std::string("Base.") + names[s]).c_str()), state.m_FullPathID);
        EXPECT_EQ(state.m_FullPathID, state.m_PathID);
        EXPECT_EQ(1.0f, state.m_Speed);
        const kinova::BlendTreeConstant* tree = kinova::GetStateBlendTree(state, 0);
        ASSERT_NE(nullptr, tree) << names[s];
        // A state with a single motion still gets a tree, made of one node that carries the clip's
        // index: 0 for Idle, 1 for Walk.
        ASSERT_EQ(1u, tree->m_NodeArray.size());
        EXPECT_EQ(int32_t(s), kinova::ListAt(tree->m_NodeArray, 0)->m_ClipID);
        ASSERT_EQ(1u, state.m_TransitionConstantArray.size());
        const kinova::TransitionConstant& transition = *kinova::ListAt(state.m_TransitionConstantArray, 0);
        EXPECT_EQ(1u - s, transition.m_Destination);
        EXPECT_EQ(0.25f, transition.m_Duration);
        EXPECT_TRUE(transition.m_HasFixedDuration);
        ASSERT_EQ(1u, transition.m_Conditions.size());
        const kinova::ConditionConstant& condition = *kinova::ListAt(transition.m_Conditions, 0);
        EXPECT_EQ(ComputeCrc32(s == 0 ? "Speed" : "Stop"), condition.m_ParameterID);
        // Idle leaves on a comparison of the float, Walk on the trigger being set. The casts give
        // both arms and m_Mode the same unsigned type.
        EXPECT_EQ(s == 0 ? uint32_t(kinova::kConditionGreater) : uint32_t(kinova::kConditionIf), condition.m_Mode);
    }

    // Speed is float 0, Stop the first bool; the defaults as described.
    const kinova::ValueArrayConstant* values = constant->m_Values.Get();
    ASSERT_EQ(2u, values->m_ValueArray.size());
    EXPECT_EQ(ComputeCrc32("Speed"), values->m_ValueArray.begin()[0].m_ID);
    EXPECT_EQ(uint32_t(kinova::kValueFloat), values->m_ValueArray.begin()[0].m_Type);
    EXPECT_EQ(uint32_t(kinova::kValueTrigger), values->m_ValueArray.begin()[1].m_Type);
    // The index counts within a kind of storage and not along the parameter list: Stop is
    // parameter 1 but bool 0.
    EXPECT_EQ(0u, values->m_ValueArray.begin()[1].m_Index);
    const kinova::ValueArray* defaults = constant->m_DefaultValues.Get();
    EXPECT_EQ(1u, defaults->m_FloatCount);
    // The trigger is kept in a bool slot, so one trigger and no plain bool give a count of 1.
    EXPECT_EQ(1u, defaults->m_BoolCount);
    EXPECT_FALSE(defaults->m_BoolValues.Get()[0]);

    // The names behind the identifiers.
    EXPECT_EQ("Speed", std::string(fixture.controller->StringFromID(ComputeCrc32("Speed")).c_str()));
    EXPECT_EQ("Base", std::string(fixture.controller->StringFromID(ComputeCrc32("Base")).c_str()));
    EXPECT_EQ("Base.Walk", std::string(fixture.controller->StringFromID(ComputeCrc32("Base.Walk")).c_str()));
    // An identifier that belongs to no name of the controller answers an empty string.
    EXPECT_EQ("", std::string(fixture.controller->StringFromID(12345).c_str()));
    EXPECT_EQ(fixture.clips[1], fixture.controller->GetClip(1));
    // Two clips have the indices 0 and 1. The first index past them answers null.
    EXPECT_EQ(nullptr, fixture.controller->GetClip(2));

    // The per-animator records can be made from it.
    kinova::memory::KinovaAllocator allocator(kMemAnimation);
    kinova::ControllerMemory* memory = kinova::CreateControllerMemory(*constant, allocator);
    EXPECT_NE(nullptr, memory);
    kinova::DestroyControllerMemory(memory, allocator);
}

TEST_F(AnimatorAssetTest, ALayersMaskBecomesItsBodyAndSkeletonMasks)
{
    // Changed as a copy, so the fixture's controller keeps its layer without a mask. The last
    // check of this test relies on that.
    dynamic_array<AnimatorLayerRecord> layers = fixture.controller->GetLayers();
    layers[0].m_Mask = PPtr<AvatarMask>(fixture.mask);
    RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Masked");
    // The four parts of a description are set together, so the unchanged ones are passed along
    // from the fixture.
    controller.SetDescription(fixture.controller->GetParameters(), layers, fixture.controller->GetStateMachines(),
                              fixture.controller->GetAnimationClips());
    ASSERT_NE(nullptr, controller.GetAsset());
    const kinova::LayerConstant& layer = *kinova::GetLayer(*controller.GetAsset(), 0);
    EXPECT_EQ(kinova::ToHumanPoseMask(fixture.mask->GetData()), layer.m_BodyMask);
    // Without this the equality above could also hold for a mask that restricts nothing, and the
    // test would not show that the mask was applied.
    EXPECT_FALSE(layer.m_BodyMask == kinova::FullHumanPoseMask());
    const kinova::SkeletonMask* skeletonMask = layer.m_SkeletonMask.Get();
    ASSERT_NE(nullptr, skeletonMask);
    ASSERT_EQ(1u, skeletonMask->m_Count);
    // The skeleton mask lists the mask's own elements and not the whole skeleton. An element is
    // tied to its node by the path's hash, the same value the avatar's skeleton uses.
    EXPECT_EQ(ComputeCrc32("Hips/Spine"), skeletonMask->m_Data.Get()[0].m_PathHash);
    EXPECT_EQ(1.0f, skeletonMask->m_Data.Get()[0].m_Weight);

    // A mask of body parts only restricts no transform.
    AvatarMask& parts = Made<AvatarMask>("Parts");
    parts.SetBodyPart(kinova::kMaskLeftArm, true);
    layers[0].m_Mask = PPtr<AvatarMask>(&parts);
    // Setting a description again builds a new constant. The layer is therefore looked up afresh
    // below and not through the references taken from the first one.
    controller.SetDescription(fixture.controller->GetParameters(), layers, fixture.controller->GetStateMachines(),
                              fixture.controller->GetAnimationClips());
    ASSERT_NE(nullptr, controller.GetAsset());
    EXPECT_EQ(kinova::ToHumanPoseMask(parts.GetData()), kinova::GetLayer(*controller.GetAsset(), 0)->m_BodyMask);
    // No elements gives a null skeleton mask and not one with a count of 0, so code that reads
    // m_SkeletonMask has to test it.
    EXPECT_EQ(nullptr, kinova::GetLayer(*controller.GetAsset(), 0)->m_SkeletonMask.Get());
    // Without a mask, the base layer of the fixture.
    EXPECT_EQ(nullptr, kinova::GetLayer(*fixture.controller->GetAsset(), 0)->m_SkeletonMask.Get());
}

TEST_F(AnimatorAssetTest, TheDefaultsOfEachParameterTypeLandInTheirKind)
{
    // The second int comes after the bool on purpose: its place in the list, 3, then differs from
    // its place among the ints, 1.
    const std::pair<uint32_t, const char*> kinds[] = {
        {kinova::kValueFloat, "F"}, {kinova::kValueInt, "I"}, {kinova::kValueBool, "B"}, {kinova::kValueInt, "J"}};
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    for (const auto& [type, name] : kinds)
    {
        AnimatorParameterRecord parameter;
        parameter.m_Name = name;
        parameter.m_Type = type;
        // All three defaults are filled in whatever the type, so a value taken from the wrong
        // field shows. F also carries 9 and true, yet it may add only its 2.5 to the floats.
        parameter.m_DefaultFloat = 2.5f;
        parameter.m_DefaultInt = name[0] == 'I' ? 7 : 9;
        parameter.m_DefaultBool = true;
        parameters.push_back(parameter);
    }
    RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Kinds");
    // The state machine still has conditions on Speed and Stop, which this parameter list does not
    // contain. The constant is built all the same.
    controller.SetDescription(parameters, fixture.controller->GetLayers(), fixture.controller->GetStateMachines(),
                              fixture.controller->GetAnimationClips());
    ASSERT_NE(nullptr, controller.GetAsset());
    const kinova::ValueArray& defaults = *controller.GetAsset()->m_DefaultValues;
    ASSERT_EQ(1u, defaults.m_FloatCount);
    ASSERT_EQ(2u, defaults.m_IntCount);
    ASSERT_EQ(1u, defaults.m_BoolCount);
    EXPECT_EQ(2.5f, defaults.m_FloatValues.Get()[0]);
    EXPECT_EQ(7, defaults.m_IntValues.Get()[0]);
    EXPECT_EQ(9, defaults.m_IntValues.Get()[1]);
    EXPECT_TRUE(defaults.m_BoolValues.Get()[0]);
    EXPECT_EQ(1u, controller.GetAsset()->m_Values->m_ValueArray.begin()[3].m_Index);
}

TEST_F(AnimatorAssetTest, AControllerReadsBackToTheSameConstantInBothByteOrders)
{
    for (bool big : {false, true})
    {
        RuntimeAnimatorController& copy = Made<RuntimeAnimatorController>("Copy");
        ReadStoredInOrder(copy, WriteObjectStreamBytes(*fixture.controller, big), big);
        ASSERT_NE(nullptr, copy.GetAsset()) << big;
        // Both sides are written in native order, whichever order the copy was read from. The name
        // is part of the stream, so this also shows that 'Copy' was replaced by the stored name.
        EXPECT_EQ(WriteObjectStreamBytes(*fixture.controller), WriteObjectStreamBytes(copy));
        ASSERT_EQ(2u, copy.GetAnimationClips().size());
        // The stored reference leads back to the very clip object the fixture holds, which is
        // still alive at this point.
        EXPECT_EQ(fixture.clips[0], copy.GetClip(0));
        const kinova::StateMachineConstant* machine = kinova::GetStateMachine(*copy.GetAsset(), 0);
        const kinova::StateConstant& walk = *kinova::ListAt(machine->m_StateConstantArray, 1);
        EXPECT_EQ(ComputeCrc32("Walk"), walk.m_NameID);
        EXPECT_EQ(0.25f, kinova::ListAt(walk.m_TransitionConstantArray, 0)->m_Duration);
    }
}

// A nested state machine's entry and exit points become the state
// machine's selectors, and a synchronized layer a second motion set over
// its source layer's state machine; both read back in either byte order.
TEST_F(AnimatorAssetTest, NestedMachinesAndSynchronizedLayersBecomeSelectorsAndMotionSets)
{
    dynamic_array<AnimatorLayerRecord> layers = fixture.controller->GetLayers();
    // Has no mask or states of its own. It borrows the states of layer 0 and only says which clips
    // they play in this layer.
    AnimatorLayerRecord synced;
    synced.m_Name = "Upper";
    synced.m_StateMachineIndex = 7; // ignored: the source layer's machine is used
    synced.m_SyncedLayerIndex = 0;
    synced.m_SyncedLayerAffectsTiming = true;
    synced.m_IKPass = true;
    synced.m_SyncedMotions.push_back(1); // Idle plays clip 1 there; Walk nothing
    layers.push_back(synced);
    dynamic_array<AnimatorStateMachineRecord> machines = fixture.controller->GetStateMachines();
    // Idle goes to Walk through the entry of "Moving" on Speed, and Walk
    // leaves through its exit, which leads to Idle while Speed is low.
    machines[0].m_States[0].m_Transitions[0].m_Destination = kinova::kSelectorDestinationBase;
    // Values below kSelectorDestinationBase are state indices, and from there on the rest is a
    // selector index. Base + 1 is therefore selector 1, the exit that the loop below adds second.
    machines[0].m_States[1].m_Transitions[0].m_Destination = kinova::kSelectorDestinationBase + 1;
    // The entry has to come first to become selector 0, as the destinations above expect. In the
    // other order Idle would be sent to the exit.
    for (bool entry : {true, false})
    {
        AnimatorSelectorRecord selector;
        selector.m_StateMachine = "Moving";
        selector.m_IsEntry = entry;
        AnimatorSelectorTransitionRecord transition;
        // These are plain state indices: the entry leads to Walk (1) and the exit to Idle (0).
        transition.m_Destination = entry ? 1 : 0;
        // The entry passes without a condition, while the exit asks for Speed below 0.5. This
        // gives the condition counts 0 and 1 checked below.
        if (!entry)
        {
            AnimatorConditionRecord condition;
            condition.m_Mode = kinova::kConditionLess;
            condition.m_Parameter = "Speed";
            condition.m_Threshold = 0.5f;
            transition.m_Conditions.push_back(condition);
        }
        selector.m_Transitions.push_back(transition);
        machines[0].m_Selectors.push_back(selector);
    }
    RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Nested");
    controller.SetDescription(fixture.controller->GetParameters(), layers, machines,
                              fixture.controller->GetAnimationClips());

    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        RuntimeAnimatorController& copy = Made<RuntimeAnimatorController>("Copy");
        ReadStoredInOrder(copy, WriteObjectStreamBytes(controller, big), big);
        // The bytes cover the selectors and the synchronized layer's fields too, so one that is
        // written but not read back shows here.
        EXPECT_EQ(WriteObjectStreamBytes(controller), WriteObjectStreamBytes(copy));
        const kinova::ControllerConstant* constant = copy.GetAsset();
        ASSERT_NE(nullptr, constant);
        ASSERT_EQ(2u, constant->m_LayerCount);
        const kinova::LayerConstant& base = *kinova::GetLayer(*constant, 0);
        const kinova::LayerConstant& upper = *kinova::GetLayer(*constant, 1);
        EXPECT_EQ(0u, base.m_StateMachineMotionSetIndex);
        EXPECT_FALSE(base.m_IKPass);
        // The stored 7 gave way to the source layer's machine, 0. Both layers run the same
        // machine, and the motion set index, 0 or 1, is what tells them apart.
        EXPECT_EQ(0u, upper.m_StateMachineIndex);
        EXPECT_EQ(1u, upper.m_StateMachineMotionSetIndex);
        EXPECT_TRUE(upper.m_SyncedLayerAffectsTiming);
        EXPECT_TRUE(upper.m_IKPass);

        const kinova::StateMachineConstant& machine = *kinova::GetStateMachine(*constant, 0);
        // One set for the base layer and one for the synchronized layer that shares the machine.
        EXPECT_EQ(2u, machine.m_MotionSetCount);
        const kinova::StateConstant& idle = *kinova::ListAt(machine.m_StateConstantArray, 0);
        const kinova::StateConstant& walk = *kinova::ListAt(machine.m_StateConstantArray, 1);
        ASSERT_NE(nullptr, kinova::GetStateBlendTree(idle, 1));
        // One state with two sets: Idle plays clip 1 in the upper layer and still clip 0 in the
        // base layer.
        EXPECT_EQ(1, kinova::ListAt(kinova::GetStateBlendTree(idle, 1)->m_NodeArray, 0)->m_ClipID);
        EXPECT_EQ(0, kinova::ListAt(kinova::GetStateBlendTree(idle, 0)->m_NodeArray, 0)->m_ClipID);
        EXPECT_NE(nullptr, kinova::GetStateBlendTree(walk, 0));
        // The synchronized list ends after Idle. Walk does not fall back to its base motion there
        // but has no tree, so a reader of trees has to expect null.
        EXPECT_EQ(nullptr, kinova::GetStateBlendTree(walk, 1));

        ASSERT_EQ(2u, machine.m_SelectorStateConstantArray.m_Count);
        for (uint32_t i = 0; i < 2; ++i)
        {
            const kinova::SelectorStateConstant& selector = *kinova::ListAt(machine.m_SelectorStateConstantArray, i);
            // Entry and exit carry the same identifier, the hash of the nested machine's path, so
            // m_IsEntry is needed to tell them apart.
            EXPECT_EQ(ComputeCrc32("Base.Moving"), selector.m_StateMachineID);
            EXPECT_EQ(i == 0, selector.m_IsEntry);
            ASSERT_EQ(1u, selector.m_Transitions.m_Count);
            const kinova::SelectorTransitionConstant& transition = *kinova::ListAt(selector.m_Transitions, 0);
            EXPECT_EQ(i == 0 ? 1u : 0u, transition.m_Destination);
            EXPECT_EQ(i == 0 ? 0u : 1u, transition.m_Conditions.m_Count);
        }
        // The transition keeps the encoded selector. It is not replaced by Walk, the state that
        // the selector leads to.
        EXPECT_EQ(kinova::kSelectorDestinationBase,
                  kinova::ListAt(idle.m_TransitionConstantArray, 0)->m_Destination);
    }
}

// A state with blend clips plays a 1-D tree over its parameter: a root
// whose children are one leaf per clip at the thresholds.
TEST_F(AnimatorAssetTest, AStatesBlendClipsBecomeAOneDimensionalTree)
{
    dynamic_array<AnimatorStateMachineRecord> machines = fixture.controller->GetStateMachines();
    // A reference into the local copy of the machines, so the edits below reach the list passed to
    // SetDescription and leave the fixture alone.
    AnimatorStateRecord& walk = machines[0].m_States[1];
    walk.m_BlendParameter = "Speed";
    // Clip 1 appears twice, and so does the threshold 0.5 below. Repeated clips and equal
    // thresholds are both allowed and kept as separate leaves.
    for (int32_t clip : {1, 0, 1})
        walk.m_BlendMotions.push_back(clip);
    for (float threshold : {0.0f, 0.5f, 0.5f})
        walk.m_BlendThresholds.push_back(threshold);
    RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Blended");
    controller.SetDescription(fixture.controller->GetParameters(), fixture.controller->GetLayers(), machines,
                              fixture.controller->GetAnimationClips());
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        RuntimeAnimatorController& copy = Made<RuntimeAnimatorController>("Copy");
        ReadStoredInOrder(copy, WriteObjectStreamBytes(controller, big), big);
        EXPECT_EQ(WriteObjectStreamBytes(controller), WriteObjectStreamBytes(copy));
        ASSERT_NE(nullptr, copy.GetAsset());
        const kinova::StateConstant& state =
            *kinova::ListAt(kinova::GetStateMachine(*copy.GetAsset(), 0)->m_StateConstantArray, 1);
        const kinova::BlendTreeConstant* tree = kinova::GetStateBlendTree(state, 0);
        ASSERT_NE(nullptr, tree);
        // One root and three leaves. The state's own single motion adds no node once it has blend
        // clips.
        ASSERT_EQ(4u, tree->m_NodeArray.size());
        const kinova::BlendTreeNodeConstant& root = *kinova::ListAt(tree->m_NodeArray, 0);
        EXPECT_EQ(uint32_t(kinova::kBlend1d), root.m_BlendType);
        EXPECT_EQ(ComputeCrc32("Speed"), root.m_BlendEventID);
        // The root has no clip of its own and says so with -1, because index 0 would name a real
        // clip.
        EXPECT_EQ(-1, root.m_ClipID);
        ASSERT_EQ(3u, root.m_ChildIndices.size());
        ASSERT_NE(nullptr, root.m_Blend1dData.Get());
        const int32_t clips[] = {1, 0, 1};
        const float thresholds[] = {0.0f, 0.5f, 0.5f};
        for (uint32_t i = 0; i < 3; ++i)
        {
            // The leaves follow the root in the order given, so leaf i is node i + 1. For i = 2
            // that is node 3, with clip 1 at threshold 0.5.
            EXPECT_EQ(i + 1, root.m_ChildIndices.begin()[i]);
            EXPECT_EQ(thresholds[i], root.m_Blend1dData.Get()->m_ChildThresholdArray.begin()[i]);
            EXPECT_EQ(clips[i], kinova::ListAt(tree->m_NodeArray, i + 1)->m_ClipID);
        }
    }
}

// Behaviour placements outside the description or the behaviour list are
// dropped with one error each, when set and when read back; the kept ones
// make one range per state (or nested machine) and layer.
TEST_F(AnimatorAssetTest, BehaviourPlacementsOutsideTheDescriptionAreDroppedWhenSetAndWhenRead)
{
    dynamic_array<AnimatorStateMachineRecord> machines = fixture.controller->GetStateMachines();
    // A selector without transitions is accepted. It is here to give the description a nested
    // machine on which a behaviour can be placed.
    AnimatorSelectorRecord sub;
    sub.m_StateMachine = "Sub";
    machines[0].m_Selectors.push_back(sub);
    RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Placed");
    controller.SetDescription(fixture.controller->GetParameters(), fixture.controller->GetLayers(), machines,
                              fixture.controller->GetAnimationClips());
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    // Placements name a behaviour by its position in this list and not by these numbers: 0 to 2
    // are valid, and 3 is the first one past the end.
    for (int32_t id : {101, 102, 103})
        behaviours.push_back(id);
    // Uses the same encoding as transition destinations: the base itself stands for selector 0,
    // here 'Sub', and base + 1 for one that does not exist.
    const uint32_t selector = kinova::kSelectorDestinationBase;
    // The fields are the state machine, the state or encoded selector, and the behaviour's
    // position. {0, selector, 2} thus puts the third behaviour on 'Sub'.
    const AnimatorBehaviourPlacement placements[] = {
        {0, 0, 0},        {0, 1, 1},        {0, selector, 2}, // kept
        {0, 0, 3},                                            // a behaviour past the list
        {1, 0, 0},                                            // a state machine past the list
        {0, 2, 0},                                            // a state past the states
        {0, selector + 1, 0},                                 // a selector past the selectors
    };
    dynamic_array<AnimatorBehaviourPlacement> list(kMemTempAlloc);
    list.assign(std::begin(placements), std::end(placements));
    {
        LogCapture capture;
        controller.SetBehaviours(behaviours, list);
        // Four of the seven entries break one bound each and are reported separately. They do not
        // take the three good ones with them.
        EXPECT_EQ(4, CountOccurrences(capture.Text(), "the placement is dropped")) << capture.Text();
    }
    auto expectRanges = [](const RuntimeAnimatorController& placed)
    {
        const StateMachineBehaviourLookup lookup = placed.GetBehaviourLookup();
        EXPECT_EQ(3u, lookup.rangeCount);
        const struct
        {
            const char* key;
            uint32_t behaviour;
        } expected[] = {{"Base.Idle", 0}, {"Base.Walk", 1}, {"Base.Sub", 2}};
        for (const auto& e : expected)
        {
            // A range is found by the hash of the full path together with the layer, here 0. A
            // nested machine is looked up in the same way as a state.
            const StateMachineBehaviourRange* range = FindBehaviourRange(lookup, ComputeCrc32(e.key), 0);
            ASSERT_NE(nullptr, range) << e.key;
            ASSERT_EQ(1u, range->count) << e.key;
            // The ranges share one flat index list: first is where a range starts and count is its
            // length. The entry found there is a position in the behaviour list.
            EXPECT_EQ(e.behaviour, lookup.indices[range->first]) << e.key;
        }
    };
    expectRanges(controller);

    // A description without Walk leaves its placement stored; read back,
    // it is dropped with its error.
    dynamic_array<AnimatorStateMachineRecord> shorter = controller.GetStateMachines();
    // Idle's transition leads to state 1, which the next line removes. Left in place, it would be
    // a destination outside the states, and the controller would have no constant at all.
    shorter[0].m_States[0].m_Transitions.clear();
    shorter[0].m_States.resize(1);
    controller.SetDescription(controller.GetParameters(), controller.GetLayers(), shorter,
                              controller.GetAnimationClips());
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        RuntimeAnimatorController& copy = Made<RuntimeAnimatorController>("Copy");
        LogCapture capture;
        ReadStoredInOrder(copy, WriteObjectStreamBytes(controller, big), big);
        // The placement {0, 1, 1} was valid when set, but the stored description now has state 0
        // alone. It is checked again against that description on reading.
        EXPECT_EQ(1, CountOccurrences(capture.Text(), "places behaviour 1 on state 1")) << capture.Text();
        // The behaviour list itself is not shortened, so the positions held by the remaining
        // placements still fit. Two ranges are left, for Idle and for 'Sub'.
        EXPECT_EQ(3u, copy.GetBehaviours().size());
        EXPECT_EQ(2u, copy.GetBehaviourLookup().rangeCount);
    }
}

// A description the constant cannot be made from answers no constant, with
// one error naming the controller; so does one whose constant fails
// validation.
TEST_F(AnimatorAssetTest, AControllerThatCannotBeBuiltOrValidatedAnswersNoConstant)
{
    // A case changes one part of a description that is valid otherwise, so its message can be put
    // down to that change. The parameters a case does not need are left unnamed.
    struct Case
    {
        const char* name;
        std::function<void(dynamic_array<AnimatorParameterRecord>&, dynamic_array<AnimatorLayerRecord>&,
                           dynamic_array<AnimatorStateMachineRecord>&, dynamic_array<PPtr<AnimationClip>>&)>
            spoil;
        const char* message;
    } cases[] = {
        {"a clip beyond the clip list", [](auto&, auto&, auto&, auto& clips) { clips.resize(1); },
         "refers to a state machine or clip it does not have"},
        {"a layer over a missing state machine",
         [](auto&, auto& layers, auto&, auto&) { layers[0].m_StateMachineIndex = 1; },
         "refers to a state machine or clip it does not have"},
        {"a layer and no state machine", [](auto&, auto&, auto& machines, auto&) { machines.clear(); },
         "refers to a state machine or clip it does not have"},
        {"a default state outside the states",
         [](auto&, auto&, auto& machines, auto&) { machines[0].m_DefaultState = 2; }, "invalid state machine 'Base'"},
        {"a destination outside the states",
         [](auto&, auto&, auto& machines, auto&) { machines[0].m_States[1].m_Transitions[0].m_Destination = 5; },
         "invalid state machine 'Base'"},
        {"an any-state destination outside the states",
         [](auto&, auto&, auto& machines, auto&)
         {
             // Takes over Idle's good transition with its condition and duration, so that the
             // destination set next is the only thing wrong.
             machines[0].m_AnyStateTransitions.push_back(machines[0].m_States[0].m_Transitions[0]);
             // There are two states, 0 and 1, so 2 is the first index outside.
             machines[0].m_AnyStateTransitions[0].m_Destination = 2;
         },
         "invalid state machine 'Base'"},
        {"an unknown condition mode",
         [](auto&, auto&, auto& machines, auto&)
         { machines[0].m_States[0].m_Transitions[0].m_Conditions[0].m_Mode = 5; },
         "invalid state machine 'Base'"},
        {"a duration that is not finite",
         [](auto&, auto&, auto& machines, auto&) { machines[0].m_States[0].m_Transitions[0].m_Duration = NAN; },
         "invalid state machine 'Base'"},
        {"a speed that is not finite",
         [](auto&, auto&, auto& machines, auto&) { machines[0].m_States[1].m_Speed = INFINITY; },
         "invalid state machine 'Base'"},
        {"a blending mode past additive", [](auto&, auto& layers, auto&, auto&) { layers[0].m_BlendingMode = 2; },
         "invalid layer 'Base'"},
        {"a default weight that is not finite",
         [](auto&, auto& layers, auto&, auto&) { layers[0].m_DefaultWeight = NAN; }, "invalid layer 'Base'"},
        {"an unknown parameter type", [](auto& parameters, auto&, auto&, auto&) { parameters[1].m_Type = 2; },
         "the parameter 'Stop' of unknown type 2"},
        {"a destination past the selectors",
         [](auto&, auto&, auto& machines, auto&)
         { machines[0].m_States[0].m_Transitions[0].m_Destination = kinova::kSelectorDestinationBase; },
         "invalid state machine 'Base'"},
        {"a selector leading outside the states",
         [](auto&, auto&, auto& machines, auto&)
         {
             // A selector's own destinations must also be states of the machine. With two states,
             // 2 is already outside.
             AnimatorSelectorRecord selector;
             selector.m_StateMachine = "Sub";
             selector.m_Transitions.push_back(AnimatorSelectorTransitionRecord{});
             selector.m_Transitions[0].m_Destination = 2;
             machines[0].m_Selectors.push_back(selector);
         },
         "invalid state machine 'Base'"},
        {"a layer synchronized with itself",
         [](auto&, auto& layers, auto&, auto&) { layers[0].m_SyncedLayerIndex = 0; }, "invalid layer 'Base'"},
        {"a layer synchronized with a synchronized layer",
         [](auto&, auto& layers, auto&, auto&)
         {
             // Layer 1 follows layer 0, which is allowed. Layer 2 follows layer 1, which is itself
             // synchronized, and that is refused. Only layer 2 is renamed, so the message shows
             // which of them was rejected.
             layers.push_back(layers[0]);
             layers.push_back(layers[0]);
             layers[1].m_SyncedLayerIndex = 0;
             layers[2].m_Name = "Third";
             layers[2].m_SyncedLayerIndex = 1;
         },
         "invalid layer 'Third'"},
        {"more synchronized motions than states",
         [](auto&, auto& layers, auto&, auto&)
         {
             layers.push_back(layers[0]);
             layers[1].m_Name = "Synced";
             layers[1].m_SyncedLayerIndex = 0;
             // Three motions for two states. Clip 0 exists, so the length of the list is what
             // fails; a shorter list is fine, as the synchronized layer above shows.
             layers[1].m_SyncedMotions.resize(3, 0);
         },
         "invalid layer 'Synced'"},
        {"blend thresholds that descend",
         [](auto&, auto&, auto& machines, auto&)
         {
             // Both clips exist and the counts match, so only the order 1.0, 0.0 is wrong. Equal
             // neighbours pass, as the blend tree test shows.
             machines[0].m_States[1].m_BlendParameter = "Speed";
             machines[0].m_States[1].m_BlendMotions.push_back(0);
             machines[0].m_States[1].m_BlendMotions.push_back(1);
             machines[0].m_States[1].m_BlendThresholds.push_back(1.0f);
             machines[0].m_States[1].m_BlendThresholds.push_back(0.0f);
         },
         "invalid state machine 'Base'"},
        {"a blend clip without its threshold",
         [](auto&, auto&, auto& machines, auto&) { machines[0].m_States[1].m_BlendMotions.push_back(0); },
         "invalid state machine 'Base'"},
        {"a blend clip beyond the clip list",
         [](auto&, auto&, auto& machines, auto&)
         {
             // The fixture has clips 0 and 1, so 2 is the first one missing. Its threshold is
             // supplied to keep this apart from the case before, and the error speaks of a missing
             // clip and not of an invalid state machine.
             machines[0].m_States[1].m_BlendMotions.push_back(2);
             machines[0].m_States[1].m_BlendThresholds.push_back(0.0f);
         },
         "refers to a state machine or clip it does not have"},
        {"a synchronized clip beyond the clip list",
         [](auto&, auto& layers, auto&, auto&)
         {
             // Clips named by a synchronized layer are checked against the clip list just like
             // those of the states.
             layers.push_back(layers[0]);
             layers[1].m_SyncedLayerIndex = 0;
             layers[1].m_SyncedMotions.push_back(2);
         },
         "refers to a state machine or clip it does not have"},
    };
    for (const Case& c : cases)
    {
        // All four lists are copied again in each pass, so a case always starts from the fixture's
        // valid description.
        dynamic_array<AnimatorParameterRecord> parameters = fixture.controller->GetParameters();
        dynamic_array<AnimatorLayerRecord> layers = fixture.controller->GetLayers();
        dynamic_array<AnimatorStateMachineRecord> machines = fixture.controller->GetStateMachines();
        dynamic_array<PPtr<AnimationClip>> clips = fixture.controller->GetAnimationClips();
        c.spoil(parameters, layers, machines, clips);
        RuntimeAnimatorController& controller = Made<RuntimeAnimatorController>("Broken");
        LogCapture capture;
        controller.SetDescription(parameters, layers, machines, clips);
        EXPECT_EQ(nullptr, controller.GetAsset()) << c.name;
        EXPECT_FALSE(controller.IsValid()) << c.name;
        // Counts the opening words shared by these errors, so a second message about the same
        // controller fails the case whatever it says.
        EXPECT_EQ(1, CountOccurrences(capture.Text(), "The animator controller 'Broken'")) << c.name;
        EXPECT_NE(std::string::npos, capture.Text().find(c.message)) << c.name << ": " << capture.Text();
        // Without a constant the names are not available either, although 'Speed' is among the
        // parameters that were passed in.
        EXPECT_EQ("", std::string(controller.StringFromID(ComputeCrc32("Speed")).c_str())) << c.name;
    }

    // A state without motion needs no clip.
    dynamic_array<AnimatorStateMachineRecord> machines = fixture.controller->GetStateMachines();
    // -1 stands for no motion. Left at 1, it would fall outside the one-clip list passed below,
    // and this would be the first case of the table again.
    machines[0].m_States[1].m_Motion = -1;
    RuntimeAnimatorController& still = Made<RuntimeAnimatorController>("Still");
    still.SetDescription(fixture.controller->GetParameters(), fixture.controller->GetLayers(), machines,
                         dynamic_array<PPtr<AnimationClip>>(1, PPtr<AnimationClip>(fixture.clips[0]), kMemTempAlloc));
    ASSERT_NE(nullptr, still.GetAsset());
    const kinova::StateConstant& walk =
        *kinova::ListAt(kinova::GetStateMachine(*still.GetAsset(), 0)->m_StateConstantArray, 1);
    // The state is kept but has no tree, so the absence shows as null and not as a node with clip
    // -1.
    EXPECT_EQ(nullptr, kinova::GetStateBlendTree(walk, 0));

    // No layers: no constant and nothing to report.
    RuntimeAnimatorController& empty = Made<RuntimeAnimatorController>("Empty");
    LogCapture capture;
    // Parameters, machines and clips are still the valid ones, so the missing layers alone lead to
    // the quiet empty result.
    empty.SetDescription(fixture.controller->GetParameters(), dynamic_array<AnimatorLayerRecord>(kMemTempAlloc),
                         fixture.controller->GetStateMachines(), fixture.controller->GetAnimationClips());
    EXPECT_EQ(nullptr, empty.GetAsset());
    EXPECT_TRUE(capture.Text().empty()) << capture.Text();
}

// A scene file of the data builder's writer with the assets beside a
// hierarchy, loaded by the scene manager from the Data folder.
class AnimatorAssetSceneTest : public SceneTest::Fixture
{
};

TEST_F(AnimatorAssetSceneTest, ASceneLoadsTheAssetsWithTheirConstants)
{
    // This class does not derive from AnimatorAssetTest and its set-up, so the table is built
    // here, before the fixture hashes its names.
    BuildCrcTable();
    AnimatorAssetFixture fixture = MakeAnimatorAssetFixture();
    // The layer's mask is another object of the file.
    RuntimeAnimatorController& written = *fixture.controller;
    dynamic_array<AnimatorLayerRecord> layers = written.GetLayers();
    layers[0].m_Mask = PPtr<AvatarMask>(fixture.mask);
    // The description is set again with the mask in it, because the writer below stores the
    // controller as it is at that moment.
    written.SetDescription(written.GetParameters(), layers, written.GetStateMachines(), written.GetAnimationClips());
    GameObject& walker = MakeGameObject("Walker");
    GameObject& hips = MakeGameObject("Hips", &walker);
    SerializedFileWriter level;
    int64_t next = 1;
    AddWithComponents(level, walker, next);
    AddWithComponents(level, hips, next);
    AddAnimatorAssetFixture(level, fixture, 100);
    Write(level, "level0");
    // The originals are destroyed before the load, so the assets found afterwards come from the
    // file and the counts of 1 hold.
    DestroyAnimatorAssetFixture(fixture);
    DestroyObjectChecked(&walker);

    GetRuntimeSceneManager().CreateInitialScene();
    // The captured text is not checked. It is printed if the controller has no constant, to show
    // what the load reported.
    LogCapture capture;
    SceneRecord* scene = GetRuntimeSceneManager().LoadScene(
        "Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene);
    ASSERT_NE(nullptr, scene);
    // Hips is a child of Walker, and the assets are not game objects, so Walker is the one root.
    EXPECT_EQ(1u, scene->roots.size());

    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::RuntimeAnimatorController, found, false);
    ASSERT_EQ(1u, found.size());
    const RuntimeAnimatorController& controller = *static_cast<RuntimeAnimatorController*>(found[0]);
    EXPECT_STREQ("Locomotion", controller.GetName());
    ASSERT_NE(nullptr, controller.GetAsset()) << capture.Text();
    ASSERT_NE(nullptr, controller.GetClip(1));
    // The clip is an object of the file too. Its name shows that index 1 still leads to the right
    // one after the references were resolved.
    EXPECT_STREQ("Walk", controller.GetClip(1)->GetName());
    EXPECT_EQ("Base.Idle", std::string(controller.StringFromID(ComputeCrc32("Base.Idle")).c_str()));
    const kinova::SkeletonMask* skeletonMask = kinova::GetLayer(*controller.GetAsset(), 0)->m_SkeletonMask.Get();
    // This part is made from the AvatarMask object, which is separate from the controller. It can
    // be here only if the reference led to the loaded mask when the constant was built.
    ASSERT_NE(nullptr, skeletonMask);
    EXPECT_EQ(ComputeCrc32("Hips/Spine"), skeletonMask->m_Data.Get()[0].m_PathHash);

    // Emptied so that the size checked next counts the avatars alone and not the controller found
    // before.
    found.clear();
    FindObjectsOfType(&TypeRecords::Avatar, found, false);
    ASSERT_EQ(1u, found.size());
    const Avatar& avatar = *static_cast<Avatar*>(found[0]);
    ASSERT_NE(nullptr, avatar.GetAsset());
    EXPECT_EQ(3u, avatar.GetAsset()->m_AvatarSkeleton->m_Count);

    found.clear();
    FindObjectsOfType(&TypeRecords::AvatarMask, found, false);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1u, static_cast<AvatarMask*>(found[0])->GetElementCount());
}
} // namespace
