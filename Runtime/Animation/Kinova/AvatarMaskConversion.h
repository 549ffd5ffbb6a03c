#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// What a layer's avatar mask restricts, in the two forms the layer mixer
// uses: one bit per part of the human pose, and a weight per transform path.
namespace kinova
{
enum AvatarMaskBodyPart : uint32_t
{
    kMaskRoot = 0,
    kMaskBody = 1,
    kMaskHead = 2,
    kMaskLeftLeg = 3,
    kMaskRightLeg = 4,
    kMaskLeftArm = 5,
    kMaskRightArm = 6,
    kMaskLeftFingers = 7,
    kMaskRightFingers = 8,
    // Then one per goal, in the human pose's goal order.
    kMaskFirstGoal = 9,
    kMaskBodyPartCount = 13,
};

struct AvatarMaskElement
{
    core::string m_Path;
    float m_Weight = 0.0f;
};

// The fields of an avatar mask the conversions read.
struct AvatarMaskData
{
    // Non-zero: the part is included.
    uint32_t m_BodyParts[kMaskBodyPartCount] = {};
    dynamic_array<AvatarMaskElement> m_Elements{kMemAnimation};
};

HumanPoseMask ToHumanPoseMask(const AvatarMaskData& mask);
// Element paths hashed as they are; null without elements or when the
// allocator refuses.
SkeletonMask* ToSkeletonMask(const AvatarMaskData& mask, memory::Allocator& allocator);
} // namespace kinova
