#pragma once

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class AnimationClip;
namespace Nakri
{
class ClassInfo;
}

// The animator's record of the state it plays is the one scripts read whole
// (36 bytes).
typedef CorvaEngine::AnimatorStateInfo AnimatorStateInfo;

// Which clip plays with which weight.
struct AnimatorClipInfo
{
    PPtr<AnimationClip> clip;
    float weight = 0.0f;
};

// A layer's running transition as scripts read it (24 bytes).
struct AnimatorTransitionInfo
{
    int32_t fullPathHash = 0;
    int32_t userNameHash = 0;
    int32_t nameHash = 0;
    float normalizedTime = 0.0f;
    // From any state, or no transition constant was found.
    bool anyState = false;
    int32_t transitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24);

// A controller parameter as scripts receive it: only the default of the
// parameter's own type is filled (none for a trigger).
struct AnimatorControllerParameterRecord
{
    core::string name;
    // 1 float, 3 integer, 4 bool, 9 trigger.
    int32_t type = 1;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
    int32_t reserved = 0;
};

// The clip's instance ID when it resolves to a live clip, else 0; the weight
// copied.
CorvaEngine::AnimatorClipInfo AnimatorClipInfoToScripting(const AnimatorClipInfo& info);

namespace CorvaEngine
{
class AnimatorControllerParameter;
}
// A new managed parameter of the class given (made without a constructor):
// the name as a new string, the type and the three defaults as they are;
// null when the class is none.
CorvaEngine::AnimatorControllerParameter*
AnimatorControllerParameterToScripting(const AnimatorControllerParameterRecord& record, const Nakri::ClassInfo* klass);
