#pragma once

#include "Runtime/Core/PPtr.h"

#include <cstdint>

class AnimationClip;

namespace CorvaEngine
{
struct AnimatorClipInfo;
}

// The animator's record of the state it plays, as scripts read it whole:
// 36 bytes.
struct AnimatorStateInfo
{
    int32_t stateNameHash = 0;
    int32_t qualifiedNameHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the state record crosses to scripts whole");

// Which clip plays with which weight.
struct AnimatorClipInfo
{
    PPtr<AnimationClip> clip;
    float weight = 0.0f;
};

// The clip's instance ID when it resolves to a live clip, else 0; the weight
// copied.
CorvaEngine::AnimatorClipInfo AnimatorClipInfoToScripting(const AnimatorClipInfo& info);
