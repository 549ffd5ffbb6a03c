#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
void FillAnimationScriptingClasses(AnimationScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find.
    if (GetMonoManagerPtr() == nullptr)
        return;
    record.animationEvent = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "AnimationEvent");
    record.animationState = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "AnimationState");
    record.sharedBetweenAnimatorsAttribute =
        FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "SharedBetweenAnimatorsAttribute");
    // Comes with the animator; until then the flagger finds none, silently.
    record.stateMachineBehaviour =
        FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "StateMachineBehaviour");
    record.animator = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "Animator");
    record.animatorStateInfo = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "AnimatorStateInfo");
    // Come with the playables' managed classes; until then the nodes answer
    // with none.
    const char* const animations = "CorvaEngine.Animations";
    record.animationClipPlayable =
        FindScriptingClassInAssembly(kCorvaEngineImageName, animations, "AnimationClipPlayable");
    record.animationLayerMixerPlayable =
        FindScriptingClassInAssembly(kCorvaEngineImageName, animations, "AnimationLayerMixerPlayable");
    record.animationMixerPlayable =
        FindScriptingClassInAssembly(kCorvaEngineImageName, animations, "AnimationMixerPlayable");
    record.animationOffsetPlayable =
        FindScriptingClassInAssembly(kCorvaEngineImageName, animations, "AnimationOffsetPlayable");
    record.animatorControllerPlayable =
        FindScriptingClassInAssembly(kCorvaEngineImageName, animations, "AnimatorControllerPlayable");
}

using AnimationScriptingClassCache = ScriptingClassCache<AnimationScriptingClasses, &FillAnimationScriptingClasses>;
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return *AnimationScriptingClassCache::Get();
}
