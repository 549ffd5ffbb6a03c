#pragma once

#include "Runtime/Animation/Kinova/AvatarConstant.h"
#include "Runtime/Animation/Kinova/ChainedAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// One node of an avatar's skeleton as it is stored: its path below the
// avatar root ("" for the root), its parent (-1 for the root) and its local
// default pose.
struct AvatarNode
{
    core::string m_Path;
    int32_t m_ParentIndex = -1;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);

    static constexpr uint64_t kMinimumStreamSize = 4 + 4 + 40;
    static const char* GetTypeString() { return "AvatarNode"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An avatar asset: the skeleton an animator animates, its default pose and
// the node that carries root motion. Its Kinova constant lives in the
// avatar's own allocator, rebuilt whenever the nodes change.
class Avatar : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Avatar, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Avatar(MemLabel label, ObjectCreationMode mode);
    ~Avatar() override;

    void AfterLoad(int32_t mode) override;

    // Null when the avatar has no valid skeleton.
    const kinova::AvatarConstant* GetAsset() const { return m_Constant; }
    bool IsValid() const { return m_Constant != nullptr; }
    bool IsHuman() const { return m_Constant != nullptr && kinova::IsHumanAvatar(*m_Constant); }

    const dynamic_array<AvatarNode>& GetNodes() const { return m_Nodes; }
    int32_t GetRootMotionNodeIndex() const { return m_RootMotionNodeIndex; }
    // Replaces the skeleton and rebuilds the constant.
    void SetNodes(const dynamic_array<AvatarNode>& nodes, int32_t rootMotionNodeIndex);
    // A human description made in memory (it has no stored form): its
    // skeleton names the avatar's nodes by the CRC-32 of their paths. The rig
    // stays the caller's and must outlive the avatar or a later call; null
    // makes the avatar generic. Rebuilds the constant.
    void SetHuman(const kinova::HumanRig* human);
    const kinova::HumanRig* GetHuman() const { return m_Human; }

private:
    void BuildConstant();
    void ReleaseConstant();

    dynamic_array<AvatarNode> m_Nodes;
    int32_t m_RootMotionNodeIndex = -1;
    const kinova::HumanRig* m_Human = nullptr;

    kinova::memory::ChainedAllocator m_Allocator;
    kinova::AvatarConstant* m_Constant = nullptr;
};
