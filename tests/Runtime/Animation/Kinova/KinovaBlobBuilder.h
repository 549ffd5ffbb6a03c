/*
 * Turns plain descriptions in vectors and arrays into the linked records of a skeleton, a value
 * layout or a whole human rig. TestHumanoidShape fills a HumanRigShape, which a caller may still
 * edit; BuildHumanRig then hands the skeleton part to BuildSkeleton, adds pose and hands, and
 * copies the remaining numbers. The records come from NewIn, apart from the pose, which
 * CreateSkeletonPose makes in the same allocator. The builders never free anything, even when they
 * fail halfway, so the memory stays with the allocator.
 */
#pragma once

// Lays Kinova records for tests and benchmarks into any Kinova allocator, as
// the runtime expects them: every array reached through self-relative
// offsets. Nothing here needs the test framework; a builder returns null
// when the allocator runs out.
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanNames.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kinova_test
{
// count value-initialised elements, or null.
template <class T> T* NewIn(kinova::memory::Allocator& allocator, size_t count = 1)
{
    // The callers here test for empty lists first, so count is at least 1 and the size is never
    // zero.
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* items = static_cast<T*>(memory);
    // T() value-initialises, so plain numbers start at zero and offsets that a builder never sets
    // hold a defined value.
    for (size_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// One value of a layout: its identifier and type code.
struct LayoutValue
{
    uint32_t id;
    uint32_t type;
};

// A value layout, each entry indexed within its kind in list order (types 4
// and 9 share the bool index); other types get index 0.
inline kinova::ValueArrayConstant* BuildValueLayout(kinova::memory::Allocator& allocator,
                                                    const std::vector<LayoutValue>& values)
{
    // Two outcomes share the return below: null when the allocation failed, and a usable record
    // with its array left unset when the list is empty.
    kinova::ValueArrayConstant* constant = NewIn<kinova::ValueArrayConstant>(allocator);
    if (constant == nullptr || values.empty())
        return constant;
    kinova::ValueConstant* entries = NewIn<kinova::ValueConstant>(allocator, values.size());
    if (entries == nullptr)
        return nullptr;
    uint32_t next[10] = {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Only the counter is shared; the entry keeps its own type. The types 4, 1, 9, 4 get the
        // indices 0, 0, 1, 2.
        const uint32_t kind = values[i].type == kinova::kValueTrigger ? uint32_t(kinova::kValueBool) : values[i].type;
        // The test on kind also keeps the access inside the ten counters.
        entries[i] = kinova::ValueConstant{values[i].id, values[i].type, kind < 10 ? next[kind]++ : 0};
    }
    constant->m_ValueArray.m_Count = uint32_t(values.size());
    constant->m_ValueArray.m_Data.Set(entries);
    return constant;
}

// The length of parents sets the node count. The ids and axesIndices lists must be empty or at
// least that long, because BuildSkeleton reads them by node without checking.
struct SkeletonShape
{
    SkeletonShape(std::vector<int32_t> inParents = {}, std::vector<uint32_t> inIds = {},
                  std::vector<int32_t> inAxesIndices = {}, std::vector<kinova::JointAxes> inAxes = {})
        : parents(std::move(inParents)), ids(std::move(inIds)), axesIndices(std::move(inAxesIndices)),
          axes(std::move(inAxes))
    {
    }

    // One entry per node: -1 for the root.
    std::vector<int32_t> parents;
    // Empty: node i carries the identifier 1000 + i.
    std::vector<uint32_t> ids;
    // Empty: no node has joint axes.
    std::vector<int32_t> axesIndices;
    // Addressed through axesIndices, so nodes may share an entry. The builder does not check that
    // an index lies inside this list.
    std::vector<kinova::JointAxes> axes;
};

inline kinova::Skeleton* BuildSkeleton(kinova::memory::Allocator& allocator, const SkeletonShape& shape)
{
    const uint32_t count = uint32_t(shape.parents.size());
    kinova::Skeleton* skeleton = NewIn<kinova::Skeleton>(allocator);
    if (skeleton == nullptr)
        return nullptr;
    skeleton->m_Count = count;
    // With no nodes the node and identifier offsets stay as NewIn left them, and a skeleton with a
    // count of 0 is still returned.
    if (count != 0)
    {
        kinova::SkeletonNode* nodes = NewIn<kinova::SkeletonNode>(allocator, count);
        uint32_t* ids = NewIn<uint32_t>(allocator, count);
        if (nodes == nullptr || ids == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < count; ++i)
        {
            nodes[i].parentIndex = shape.parents[i];
            nodes[i].axesIndex = shape.axesIndices.empty() ? -1 : shape.axesIndices[i];
            ids[i] = shape.ids.empty() ? 1000 + i : shape.ids[i];
        }
        // Offsets are measured from where they are stored, so a Skeleton copied on its own would
        // no longer reach these arrays.
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
    }
    skeleton->m_AxesCount = uint32_t(shape.axes.size());
    if (!shape.axes.empty())
    {
        kinova::JointAxes* axes = NewIn<kinova::JointAxes>(allocator, shape.axes.size());
        if (axes == nullptr)
            return nullptr;
        for (size_t i = 0; i < shape.axes.size(); ++i)
            axes[i] = shape.axes[i];
        skeleton->m_AxesArray.Set(axes);
    }
    return skeleton;
}

// Everything a HumanRig holds, as plain values.
struct HumanRigShape
{
    // Node 0 is a real node, the root, so "no node" has to be -1; zero-filled arrays would tie
    // each bone and phalange to the root.
    HumanRigShape()
    {
        boneNodes.fill(-1);
        leftPhalanges.fill(-1);
        rightPhalanges.fill(-1);
    }

    SkeletonShape skeleton;
    // One default local transform per node.
    std::vector<kinova::math::xform> defaultPose;
    std::array<int32_t, kinova::human::kBoneCount> boneNodes;
    std::array<float, kinova::human::kBoneCount> boneMass{};
    std::array<int32_t, kinova::HandRig::kPhalangeCount> leftPhalanges;
    std::array<int32_t, kinova::HandRig::kPhalangeCount> rightPhalanges;
    bool hasLeftHand = false;
    bool hasRightHand = false;
    uint8_t hasTranslationDoF = 0;
    float rigScale = 1.0f;
    kinova::math::xform rigRootX;
    float upperArmTwist = 0.5f, lowerArmTwist = 0.5f, upperLegTwist = 0.5f, lowerLegTwist = 0.5f;
    float armStretchLimit = 0.05f, legStretchLimit = 0.05f;
};

// The rig with its skeleton, default pose and hand rigs (each hand rig only
// when the rig has that hand).
inline kinova::HumanRig* BuildHumanRig(kinova::memory::Allocator& allocator, const HumanRigShape& shape)
{
    kinova::HumanRig* rig = NewIn<kinova::HumanRig>(allocator);
    if (rig == nullptr)
        return nullptr;
    kinova::Skeleton* skeleton = BuildSkeleton(allocator, shape.skeleton);
    // A failed skeleton is passed on as a null pose, so the one test below covers both failures.
    kinova::SkeletonPose* pose = skeleton != nullptr ? kinova::CreateSkeletonPose(skeleton, allocator) : nullptr;
    if (pose == nullptr)
        return nullptr;
    // Stops at the shorter of the two: surplus transforms are ignored, and nodes without one keep
    // what CreateSkeletonPose gave them.
    for (uint32_t i = 0; i < pose->m_Count && i < shape.defaultPose.size(); ++i)
        pose->m_X.Get()[i] = shape.defaultPose[i];
    rig->m_RigRootX = shape.rigRootX;
    rig->m_RigSkeleton.Set(skeleton);
    rig->m_RigDefaultPose.Set(pose);
    // Order matters: index 0 is the left hand and index 1 the right, as the choice of offset at
    // the end of the loop expects.
    const std::pair<bool, const std::array<int32_t, kinova::HandRig::kPhalangeCount>*> hands[] = {
        {shape.hasLeftHand, &shape.leftPhalanges}, {shape.hasRightHand, &shape.rightPhalanges}};
    for (int side = 0; side < 2; ++side)
    {
        if (!hands[side].first)
            continue;
        kinova::HandRig* hand = NewIn<kinova::HandRig>(allocator);
        if (hand == nullptr)
            return nullptr;
        for (int32_t i = 0; i < kinova::HandRig::kPhalangeCount; ++i)
            hand->m_PhalangeNodeIndex[i] = (*hands[side].second)[size_t(i)];
        (side == 0 ? rig->m_LeftHandRig : rig->m_RightHandRig).Set(hand);
    }
    for (int32_t b = 0; b < kinova::human::kBoneCount; ++b)
    {
        rig->m_BoneNodeIndex[b] = shape.boneNodes[size_t(b)];
        rig->m_BoneMass[b] = shape.boneMass[size_t(b)];
    }
    rig->m_RigScale = shape.rigScale;
    rig->m_UpperArmTwist = shape.upperArmTwist;
    rig->m_LowerArmTwist = shape.lowerArmTwist;
    rig->m_UpperLegTwist = shape.upperLegTwist;
    rig->m_LowerLegTwist = shape.lowerLegTwist;
    rig->m_ArmStretchLimit = shape.armStretchLimit;
    rig->m_LegStretchLimit = shape.legStretchLimit;
    // The same flags decided above whether a hand rig was built, so a set flag comes with a set
    // offset.
    rig->m_HasLeftHand = shape.hasLeftHand;
    rig->m_HasRightHand = shape.hasRightHand;
    rig->m_HasTranslationDoF = shape.hasTranslationDoF;
    return rig;
}

struct HumanoidOptions
{
    // Human bones left out; their children hang from the nearest bone kept.
    std::vector<int32_t> absentBones;
    bool hands = true;
    // Leaf nodes without a bone, one under each upper arm and upper leg in
    // turn (the shape of twist bones).
    int32_t extraNodes = 0;
    uint8_t translationDoF = 1;
};

// The test humanoid: node 0 a root at the origin, the hips under it, every
// bone at a known position facing +z with its left side at -x, the default
// pose without rotations (so node positions are sums of translations).
// Every bone and phalange node has joint axes of its own, with frames,
// signs and limits that differ per bone; a bone's m_Length is the distance
// to its first child bone.
inline HumanRigShape TestHumanoidShape(const HumanoidOptions& options = {})
{
    using kinova::math::float4;
    using namespace kinova::human;
    // parentBone is a bone number, not a node number. It is turned into a node only when the bone
    // is added, after absent parents have been skipped.
    struct Bone
    {
        int32_t bone;
        int32_t parentBone;
        float4 position;
    };
    auto side = [](float sign, float x, float y, float z) { return float4(sign * x, y, z, 0.0f); };
    // Parents must stand before their children, since a child looks up its parent's node in
    // boneNodes, which still holds -1 for bones not yet added.
    std::vector<Bone> bones = {{kHips, -1, float4(0.0f, 1.0f, 0.02f, 0.0f)},
                               {kSpine, kHips, float4(0.0f, 1.1f, 0.01f, 0.0f)},
                               {kChest, kSpine, float4(0.0f, 1.24f, 0.0f, 0.0f)},
                               {kUpperChest, kChest, float4(0.0f, 1.36f, -0.01f, 0.0f)},
                               {kNeck, kUpperChest, float4(0.0f, 1.5f, 0.0f, 0.0f)},
                               {kHead, kNeck, float4(0.0f, 1.6f, 0.02f, 0.0f)},
                               {kLeftEye, kHead, float4(-0.032f, 1.68f, 0.09f, 0.0f)},
                               {kRightEye, kHead, float4(0.032f, 1.68f, 0.09f, 0.0f)},
                               {kJaw, kHead, float4(0.0f, 1.62f, 0.05f, 0.0f)}};
    // Adding s relies on each right-side bone number following directly after its left one.
    for (int s = 0; s < 2; ++s)
    {
        const float x = s == 0 ? -1.0f : 1.0f;
        bones.push_back({kLeftUpperLeg + s, kHips, side(x, 0.09f, 0.94f, 0.0f)});
        bones.push_back({kLeftLowerLeg + s, kLeftUpperLeg + s, side(x, 0.1f, 0.52f, 0.03f)});
        bones.push_back({kLeftFoot + s, kLeftLowerLeg + s, side(x, 0.11f, 0.09f, -0.01f)});
        bones.push_back({kLeftToes + s, kLeftFoot + s, side(x, 0.11f, 0.02f, 0.12f)});
        bones.push_back({kLeftShoulder + s, kUpperChest, side(x, 0.04f, 1.46f, 0.0f)});
        bones.push_back({kLeftUpperArm + s, kLeftShoulder + s, side(x, 0.17f, 1.45f, -0.01f)});
        bones.push_back({kLeftLowerArm + s, kLeftUpperArm + s, side(x, 0.44f, 1.44f, -0.03f)});
        bones.push_back({kLeftHand + s, kLeftLowerArm + s, side(x, 0.69f, 1.43f, 0.0f)});
    }
    auto absent = [&](int32_t bone)
    {
        for (int32_t a : options.absentBones)
            if (a == bone)
                return true;
        return false;
    };
    auto positionOf = [&](int32_t bone)
    {
        for (const Bone& b : bones)
            if (b.bone == bone)
                return b.position;
        return float4();
    };
    auto parentOf = [&](int32_t bone)
    {
        for (const Bone& b : bones)
            if (b.bone == bone)
                return b.parentBone;
        return -1;
    };

    HumanRigShape shape;
    std::vector<float4> positions;
    std::vector<int32_t> nodeBones;
    // Appends to parallel lists (parents, default pose, positions, bone numbers, axes indices)
    // that must stay the same length, and returns the new node's index. The parent must already be
    // present.
    auto addNode = [&](int32_t parentNode, const float4& position, int32_t bone, bool axes)
    {
        const int32_t node = int32_t(shape.skeleton.parents.size());
        shape.skeleton.parents.push_back(parentNode);
        kinova::math::xform local;
        // No node is rotated, so a plain difference of positions is the local offset. The spine at
        // (0, 1.1, 0.01) under hips at (0, 1, 0.02) gets (0, 0.1, -0.01).
        local.t = parentNode < 0 ? position : position - positions[size_t(parentNode)];
        shape.defaultPose.push_back(local);
        positions.push_back(position);
        nodeBones.push_back(bone);
        // Reads the size before the new entry is appended below, so the index names the entry
        // about to be added.
        shape.skeleton.axesIndices.push_back(axes ? int32_t(shape.skeleton.axes.size()) : -1);
        if (axes)
        {
            // Frames, limits and signs that differ per node.
            const float k = float(node);
            kinova::JointAxes a;
            a.m_PreRotation = kinova::math::normalize(
                float4(0.05f * std::sin(k), 0.04f * std::cos(1.3f * k), 0.03f * std::sin(0.7f * k), 1.0f));
            a.m_PostRotation = kinova::math::normalize(
                float4(0.03f * std::cos(k), 0.05f * std::sin(1.1f * k), 0.04f * std::cos(0.9f * k), 1.0f));
            // Node 1 gets (1, 1, 1) and node 6 gets (1, -1, -1), so code that mixes up two joints
            // or drops a sign gives a visibly different result.
            a.m_Sign = float4(1.0f, node % 2 == 0 ? -1.0f : 1.0f, node % 3 == 0 ? -1.0f : 1.0f, 1.0f);
            // Lower limits stay negative and upper ones positive, so angles on both sides are
            // scaled by division. At node 10 the x range is -0.6 to 0.6.
            a.m_LimitMin = float4(-0.5f - 0.01f * k, -0.7f, -0.9f - 0.005f * k, 0.0f);
            a.m_LimitMax = float4(0.6f, 0.8f + 0.01f * k, 1.0f, 0.0f);
            const bool limb =
                (bone >= kLeftUpperLeg && bone <= kRightFoot) || (bone >= kLeftShoulder && bone <= kRightHand);
            const bool body = bone >= kHips && bone <= kHead && !limb;
            // Phalanges arrive with bone -1, fail both range tests and so take the half-tangent
            // form. The limb test goes first because body excludes whatever it matched.
            a.m_Type = limb ? kinova::kAxesTwistFirst : (body ? kinova::kAxesSwingFirst : kinova::kAxesHalfTangent);
            shape.skeleton.axes.push_back(a);
        }
        return node;
    };

    // Becomes node 0, the parent of any bone with no kept ancestor.
    addNode(-1, float4(), -1, false);
    for (const Bone& b : bones)
    {
        if (absent(b.bone))
            continue;
        int32_t parentBone = b.parentBone;
        // Climbs until a kept bone or the top is found. Without the upper chest the neck hangs
        // from the chest; without the hips the spine hangs from node 0.
        while (parentBone != -1 && absent(parentBone))
            parentBone = parentOf(parentBone);
        const int32_t parentNode = parentBone == -1 ? 0 : shape.boneNodes[size_t(parentBone)];
        shape.boneNodes[size_t(b.bone)] = addNode(parentNode, b.position, b.bone, true);
    }

    // Five fingers of three phalanges per hand, spread along z.
    for (int s = 0; s < 2 && options.hands; ++s)
    {
        const int32_t hand = shape.boneNodes[size_t(kLeftHand + s)];
        // An absent hand bone drops its fingers as well, and the hand flag stays false.
        if (hand == -1)
            continue;
        const float x = s == 0 ? -1.0f : 1.0f;
        const float4 base = positionOf(kLeftHand + s);
        auto& phalanges = s == 0 ? shape.leftPhalanges : shape.rightPhalanges;
        for (int32_t finger = 0; finger < kFingerCount; ++finger)
        {
            // Finger 0 stands apart, forward and slightly lower; fingers 1 to 4 lie at z offsets
            // 0.02, 0, -0.02 and -0.04.
            const float z = finger == 0 ? 0.05f : 0.04f - 0.02f * float(finger);
            const float y = finger == 0 ? -0.02f : 0.0f;
            int32_t parent = hand;
            for (int32_t j = 0; j < kPhalangeCount; ++j)
            {
                const float4 position = base + float4(x * (0.04f + 0.03f * float(j)), y, z, 0.0f);
                parent = addNode(parent, position, -1, true);
                // Here kPhalangeCount is the number per finger, unlike HandRig::kPhalangeCount,
                // which sizes the array for the whole hand. With three per finger, joint 1 of
                // finger 2 lands at 3 · 2 + 1 = 7.
                phalanges[size_t(kPhalangeCount * finger + j)] = parent;
            }
        }
        (s == 0 ? shape.hasLeftHand : shape.hasRightHand) = true;
    }

    const int32_t extraParents[4] = {kLeftUpperArm, kRightUpperArm, kLeftUpperLeg, kRightUpperLeg};
    // Added after the bones and fingers, so their node indices do not shift with extraNodes. Nodes
    // 0 to 3 of the run sit 0.01 below their parent, 4 to 7 sit 0.02 below. If a parent bone is
    // absent its turn is skipped, and fewer nodes result than asked for.
    for (int32_t i = 0; i < options.extraNodes; ++i)
    {
        const int32_t parent = shape.boneNodes[size_t(extraParents[i % 4])];
        if (parent != -1)
            addNode(parent, positions[size_t(parent)] + float4(0.0f, -0.01f * float(1 + i / 4), 0.0f, 0.0f), -1, false);
    }

    // Bone lengths: to the first child bone, a foot to its toes.
    for (size_t node = 0; node < nodeBones.size(); ++node)
    {
        const int32_t axes = shape.skeleton.axesIndices[node];
        if (axes == -1)
            continue;
        // Children have higher indices than their parents, so the search can start just after the
        // node.
        for (size_t child = node + 1; child < nodeBones.size(); ++child)
        {
            // A bone counts only children that are bones, so fingers and extra nodes never set a
            // length; a phalange accepts any child. The hips measure to the spine, √(0.1² +
            // 0.01²), about 0.1005. A node without a matching child, such as a hand or a
            // fingertip, keeps the m_Length it was constructed with.
            if (shape.skeleton.parents[child] == int32_t(node) && (nodeBones[child] != -1 || nodeBones[node] == -1))
            {
                const float4 d = positions[child] - positions[node];
                shape.skeleton.axes[size_t(axes)].m_Length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                break;
            }
        }
    }

    // Indexed by bone number and copied for absent bones too. The entries add up to 0.969, so a
    // total mass has to be summed rather than taken as 1.
    const float masses[kBoneCount] = {0.145f, 0.12f,  0.12f,  0.05f,  0.05f,  0.01f,  0.01f,  0.1f,   0.1f,
                                      0.1f,   0.01f,  0.05f,  0.005f, 0.005f, 0.025f, 0.025f, 0.015f, 0.015f,
                                      0.005f, 0.005f, 0.002f, 0.002f, 0.0f,   0.0f,   0.0f};
    for (int32_t b = 0; b < kBoneCount; ++b)
        shape.boneMass[size_t(b)] = masses[b];
    shape.hasTranslationDoF = options.translationDoF;
    return shape;
}
} // namespace kinova_test
