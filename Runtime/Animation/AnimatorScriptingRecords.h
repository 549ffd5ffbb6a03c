#pragma once

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class AnimationClip;

// The animator's record of the state it plays is the one scripts read whole
// (36 bytes).
typedef CorvaEngine::AnimatorStateInfo AnimatorStateInfo;

// Which clip plays with which weight.
struct AnimatorClipInfo
{
    PPtr<AnimationClip> clip;
    float weight = 0.0f;
};

// The clip's instance ID when it resolves to a live clip, else 0; the weight
// copied.
CorvaEngine::AnimatorClipInfo AnimatorClipInfoToScripting(const AnimatorClipInfo& info);
