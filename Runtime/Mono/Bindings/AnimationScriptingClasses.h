#pragma once

// The animation module's managed classes, looked up once per load of the
// scripting assemblies from "CorvaEngine.dll"; an entry is null while it
// does not exist.

namespace Nakri
{
class ClassInfo;
}

struct alignas(16) AnimationScriptingClasses
{
    const Nakri::ClassInfo* animationEvent;
    // The animation playables' handle classes, in "CorvaEngine.Animations".
    const Nakri::ClassInfo* animationClipPlayable;
    const Nakri::ClassInfo* animationLayerMixerPlayable;
    const Nakri::ClassInfo* animationMixerPlayable;
    const Nakri::ClassInfo* animationOffsetPlayable;
    const Nakri::ClassInfo* animationPlayableOutput;
    const Nakri::ClassInfo* animatorControllerPlayable;
    const Nakri::ClassInfo* animationState;
    const Nakri::ClassInfo* animator;
    const Nakri::ClassInfo* animatorClipInfo;
    const Nakri::ClassInfo* animatorControllerParameter;
    const Nakri::ClassInfo* animatorStateInfo;
    const Nakri::ClassInfo* animatorTransitionInfo;
    const Nakri::ClassInfo* humanBone;
    const Nakri::ClassInfo* sharedBetweenAnimatorsAttribute;
    const Nakri::ClassInfo* skeletonBone;
    const Nakri::ClassInfo* stateMachineBehaviour;
};

// Built on first use; main thread only.
const AnimationScriptingClasses& GetAnimationScriptingClasses();
