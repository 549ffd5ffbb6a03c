#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
constexpr size_t kAvatarAllocatorBlockSize = 4096;

bool IsFiniteAvatarNode(const AvatarNode& node)
{
    const float values[] = {node.m_Position.x, node.m_Position.y, node.m_Position.z, node.m_Rotation.x,
                            node.m_Rotation.y, node.m_Rotation.z, node.m_Rotation.w, node.m_Scale.x,
                            node.m_Scale.y,    node.m_Scale.z};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

kinova::math::xform AvatarNodeX(const AvatarNode& node)
{
    kinova::math::xform x;
    x.t = kinova::math::float3(node.m_Position.x, node.m_Position.y, node.m_Position.z);
    x.q = kinova::math::float4(node.m_Rotation.x, node.m_Rotation.y, node.m_Rotation.z, node.m_Rotation.w);
    x.s = kinova::math::float4(node.m_Scale.x, node.m_Scale.y, node.m_Scale.z, 1.0f);
    return x;
}

// A skeleton over the given nodes of the avatar: all of them, or a chain
// from the root down in which each node's parent is the one before; null
// when the allocator refuses.
kinova::Skeleton* NewAvatarSkeleton(const dynamic_array<AvatarNode>& nodes, const int32_t* subset, uint32_t count,
                                    bool chain, kinova::memory::Allocator& allocator)
{
    kinova::Skeleton* skeleton = kinova::memory::NewRecord<kinova::Skeleton>(allocator);
    kinova::SkeletonNode* records = kinova::memory::NewZeroedArray<kinova::SkeletonNode>(count, allocator);
    uint32_t* ids = kinova::memory::NewZeroedArray<uint32_t>(count, allocator);
    if (skeleton == nullptr || records == nullptr || ids == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const AvatarNode& node = nodes[size_t(subset[i])];
        records[i].parentIndex = chain ? int32_t(i) - 1 : node.m_ParentIndex;
        records[i].axesIndex = -1;
        ids[i] = ComputeCrc32(node.m_Path.c_str());
    }
    skeleton->m_Count = count;
    skeleton->m_Node.Set(records);
    skeleton->m_ID.Set(ids);
    return skeleton;
}
} // namespace

template <class TransferFunction> void AvatarNode::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    transfer.Align();
    TRANSFER(m_ParentIndex);
    TRANSFER(m_Position);
    TRANSFER(m_Rotation);
    TRANSFER(m_Scale);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AvatarNode);

CORVA_IMPLEMENT_OBJECT_CLASS(Avatar);

Avatar::Avatar(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Nodes(kMemAnimation), m_Allocator(kAvatarAllocatorBlockSize, kMemAnimation)
{
}

Avatar::~Avatar()
{
    ReleaseConstant();
}

void Avatar::ReleaseConstant()
{
    m_Constant = nullptr;
    m_Allocator.Reset();
}

void Avatar::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    BuildConstant();
}

void Avatar::SetNodes(const dynamic_array<AvatarNode>& nodes, int32_t rootMotionNodeIndex)
{
    m_Nodes = nodes;
    m_RootMotionNodeIndex = rootMotionNodeIndex;
    BuildConstant();
}

void Avatar::SetHuman(const kinova::HumanRig* human)
{
    m_Human = human;
    BuildConstant();
}

void Avatar::BuildConstant()
{
    ReleaseConstant();
    if (m_Nodes.empty())
        return;
    const uint32_t count = uint32_t(m_Nodes.size());
    // Parents before children, one root first: the order every pose pass relies on.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = m_Nodes[i].m_ParentIndex;
        const bool parentValid = i == 0 ? parent == -1 : parent >= 0 && uint32_t(parent) < i;
        if (!parentValid || !IsFiniteAvatarNode(m_Nodes[i]))
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The avatar '%s' has an invalid node %u ('%s'); it has no skeleton.", GetName(), i,
                            m_Nodes[i].m_Path.c_str());
            return;
        }
    }
    int32_t rootMotionNode = m_RootMotionNodeIndex;
    if (rootMotionNode < -1 || rootMotionNode >= int32_t(count))
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "The avatar '%s' names the root-motion node %d of %u; it has none.", GetName(),
                        int(rootMotionNode), count);
        rootMotionNode = -1;
    }

    dynamic_array<int32_t> all(count, kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
        all[i] = int32_t(i);
    kinova::Skeleton* skeleton = NewAvatarSkeleton(m_Nodes, all.data(), count, false, m_Allocator);
    kinova::SkeletonPose* pose = skeleton != nullptr ? kinova::CreateSkeletonPose(skeleton, m_Allocator) : nullptr;
    if (pose == nullptr)
    {
        ReleaseConstant();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        pose->m_X.Get()[i] = AvatarNodeX(m_Nodes[i]);

    // The root-motion skeleton is the chain from the root down to the node.
    kinova::Skeleton* rootMotionSkeleton = nullptr;
    kinova::math::xform rootMotionNodeX;
    if (rootMotionNode != -1)
    {
        dynamic_array<int32_t> chain(kMemTempAlloc);
        for (int32_t node = rootMotionNode; node != -1; node = m_Nodes[size_t(node)].m_ParentIndex)
            chain.insert(chain.begin(), node);
        rootMotionSkeleton = NewAvatarSkeleton(m_Nodes, chain.data(), uint32_t(chain.size()), true, m_Allocator);
        if (rootMotionSkeleton == nullptr)
        {
            ReleaseConstant();
            return;
        }
        rootMotionNodeX = AvatarNodeX(m_Nodes[size_t(rootMotionNode)]);
    }

    kinova::AvatarConstant* constant = kinova::CreateAvatarConstant(skeleton, pose, pose, m_Human, rootMotionSkeleton,
                                                                    rootMotionNode, rootMotionNodeX, m_Allocator);
    uint32_t* nameIds = constant != nullptr ? kinova::memory::NewZeroedArray<uint32_t>(count, m_Allocator) : nullptr;
    if (nameIds == nullptr)
    {
        ReleaseConstant();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        nameIds[i] = skeleton->m_ID.Get()[i];
    constant->m_SkeletonNameIDArray.m_Count = count;
    constant->m_SkeletonNameIDArray.m_Data.Set(nameIds);
    m_Constant = constant;
}

template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Nodes);
    TRANSFER(m_RootMotionNodeIndex);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Avatar);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Avatar)
