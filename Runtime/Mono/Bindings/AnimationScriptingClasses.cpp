/*
 * Resolves the animation module's managed classes into one record of class pointers. A constant
 * table pairs a field of the record with a namespace, a class name and a choice of logging; the
 * fill function walks the table and stores what the lookup returns. The cache template takes that
 * fill function as a parameter, and the public getter dereferences what the cache hands back. A
 * new class therefore needs both a field in the struct and a row in the table, since the fill
 * writes no field that lacks a row.
 */
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
struct AnimationScriptingClassEntry
{
    // A pointer to member names a field, not an address, so the constant table can be applied to
    // whichever record the fill function receives.
    const Nakri::ClassInfo* AnimationScriptingClasses::*slot;
    const char* nameSpace;
    const char* name;
    // A missing class is logged ("Unable to find type").
    bool logged;
};

const char kAnimationsNamespace[] = "CorvaEngine.Animations";
const char kEngineNamespace[] = "CorvaEngine";

// In the order they are looked up.
const AnimationScriptingClassEntry kAnimationScriptingClassEntries[] = {
    {&AnimationScriptingClasses::animationEvent, kEngineNamespace, "AnimationEvent", true},
    {&AnimationScriptingClasses::animationClipPlayable, kAnimationsNamespace, "AnimationClipPlayable", true},
    {&AnimationScriptingClasses::animationLayerMixerPlayable, kAnimationsNamespace, "AnimationLayerMixerPlayable",
     true},
    {&AnimationScriptingClasses::animationMixerPlayable, kAnimationsNamespace, "AnimationMixerPlayable", true},
    {&AnimationScriptingClasses::animationOffsetPlayable, kAnimationsNamespace, "AnimationOffsetPlayable", true},
    {&AnimationScriptingClasses::animationPlayableOutput, kAnimationsNamespace, "AnimationPlayableOutput", true},
    {&AnimationScriptingClasses::animatorControllerPlayable, kAnimationsNamespace, "AnimatorControllerPlayable", true},
    {&AnimationScriptingClasses::animationState, kEngineNamespace, "AnimationState", false},
    {&AnimationScriptingClasses::animator, kEngineNamespace, "Animator", false},
    {&AnimationScriptingClasses::animatorClipInfo, kEngineNamespace, "AnimatorClipInfo", false},
    {&AnimationScriptingClasses::animatorControllerParameter, kEngineNamespace, "AnimatorControllerParameter", false},
    {&AnimationScriptingClasses::animatorStateInfo, kEngineNamespace, "AnimatorStateInfo", true},
    {&AnimationScriptingClasses::animatorTransitionInfo, kEngineNamespace, "AnimatorTransitionInfo", true},
    {&AnimationScriptingClasses::humanBone, kEngineNamespace, "HumanBone", true},
    {&AnimationScriptingClasses::sharedBetweenAnimatorsAttribute, kEngineNamespace, "SharedBetweenAnimatorsAttribute",
     true},
    {&AnimationScriptingClasses::skeletonBone, kEngineNamespace, "SkeletonBone", true},
    {&AnimationScriptingClasses::stateMachineBehaviour, kEngineNamespace, "StateMachineBehaviour", true},
};

// The early return writes nothing, so null entries in that case depend on the record arriving
// zeroed.
void FillAnimationScriptingClasses(AnimationScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find.
    if (GetMonoManagerPtr() == nullptr)
        return;
    // Both lookups search the same image and differ in how a miss is treated: the AnimationEvent
    // row takes the logging one, the Animator row the quiet one. Either result is stored as it
    // comes.
    for (const AnimationScriptingClassEntry& entry : kAnimationScriptingClassEntries)
        record.*entry.slot = entry.logged
                                 ? FindScriptingClassOrLog(kCorvaEngineImageName, entry.nameSpace, entry.name)
                                 : FindScriptingClassInAssembly(kCorvaEngineImageName, entry.nameSpace, entry.name);
}

using AnimationScriptingClassCache = ScriptingClassCache<AnimationScriptingClasses, &FillAnimationScriptingClasses>;
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return *AnimationScriptingClassCache::Get();
}
