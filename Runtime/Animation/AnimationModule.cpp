#include "Runtime/Animation/AnimationModule.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveBinding.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Mono/Bindings/AnimationBindings.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

void SetGenericBindingCacheInstance(GenericBindingCache* cache);

namespace
{
constinit KinovaAnimation* s_Module = nullptr;

void ClearCacheScriptTables()
{
    if (GetGenericBindingCache() != nullptr)
        GetGenericBindingCache()->ClearScriptTables();
}

// Marks newly loaded script classes that the animator treats specially.
void FlagScriptClass(MonoScriptCache* cache)
{
    if (cache == nullptr || cache->GetClass() == nullptr)
        return;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const Nakri::ClassInfo* klass = cache->GetClass();
    cache->isStateMachineBehaviour =
        classes.stateMachineBehaviour != nullptr && klass->IsSubclassOf(classes.stateMachineBehaviour);
    cache->sharedBetweenAnimators = classes.sharedBetweenAnimatorsAttribute != nullptr &&
                                    klass->HasAttribute(classes.sharedBetweenAnimatorsAttribute);
}

void AnimationModuleExtraHook() {}

void RuntimeInitialize(void*)
{
    InitializeAnimationRuntime();
}

void RuntimeCleanup(void*)
{
    CleanupAnimationRuntime();
}

RegisterRuntimeInitializeAndCleanup s_AnimationRuntime(&RuntimeInitialize, &RuntimeCleanup, 0);
} // namespace

void InitializeAnimationRuntime()
{
    BuildCrcTable();
    // Before any state machine is created: they size their records by it.
    if (kinova::GetBlendTreeServices() == nullptr)
        kinova::SetBlendTreeServices(&kinova::GetKinovaBlendTreeServices());
    if (GetGenericBindingCache() == nullptr)
        SetGenericBindingCacheInstance(CORVA_NEW(GenericBindingCache, kMemAnimation)());
    CreateAnimationTypeTreeCache();
    CallbackArray<>& clear = EngineCallbacks::Get().clearScriptMethodCaches;
    if (!clear.IsRegistered(&ClearCacheScriptTables))
        clear.Register(&ClearCacheScriptTables);
}

void CleanupAnimationRuntime()
{
    EngineCallbacks::Get().clearScriptMethodCaches.Unregister(&ClearCacheScriptTables);
    DestroyAnimationTypeTreeCache();
    if (GenericBindingCache* cache = GetGenericBindingCache())
    {
        SetGenericBindingCacheInstance(nullptr);
        CORVA_DELETE(cache, kMemAnimation);
    }
}

void KinovaAnimation::RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding)
{
    if (type == nullptr || customType < 0 || customType >= kCustomBindingTypeCount || binding == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Custom animation binding type %d is outside 0-%d or has no binding",
                            customType, kCustomBindingTypeCount - 1);
    RegisterCustomAnimationBinding(*type, customType, binding);
    m_RegisteredTypes |= 1u << customType;
}

AnimationClipBindingConstant* KinovaAnimation::GetClipBindingConstant(AnimationClip* clip)
{
    return clip != nullptr ? &clip->GetBindingConstant() : nullptr;
}

AnimatedPropertyEvaluator* KinovaAnimation::CreateAnimatedPropertyEvaluator(const AnimationFloatCurves* curves,
                                                                            const System::Object* scriptObject)
{
    return ::CreateAnimatedPropertyEvaluator(curves, scriptObject);
}

void KinovaAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator)
{
    ::DestroyAnimatedPropertyEvaluator(evaluator);
}

void StartAnimationModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = CORVA_NEW(KinovaAnimation, kMemAnimation)();
    SetIAnimation(s_Module);
    SetAnimationStateScriptingObjectFunction(&AnimationStateToScripting);
    CallbackArray<MonoScriptCache*>& created = EngineCallbacks::Get().scriptCacheCreated;
    if (!created.IsRegistered(&FlagScriptClass))
        created.Register(&FlagScriptClass);
    // The class hooks of these ran before the module existed in the player.
    RegisterRendererAnimationBindings();
    RegisterSpriteRendererAnimationBinding();
    RegisterMonoBehaviourAnimationBinding();
    UI::RegisterRectTransformAnimationBinding();
}

void ShutdownAnimationModule()
{
    if (s_Module == nullptr)
        return;
    EngineCallbacks::Get().scriptCacheCreated.Unregister(&FlagScriptClass);
    const uint32_t registered = s_Module->GetRegisteredTypes();
    for (int32_t type = 0; type < kCustomBindingTypeCount; ++type)
        if ((registered & (1u << type)) != 0)
            UnregisterCustomAnimationBinding(type);
    SetAnimationStateScriptingObjectFunction(nullptr);
    SetIAnimation(nullptr);
    CORVA_DELETE(s_Module, kMemAnimation);
    s_Module = nullptr;
}

void RegisterLegacyAnimationModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleInitializeHooks.Register(&StartAnimationModule);
    callbacks.moduleExtraHooks.Register(&AnimationModuleExtraHook);
    callbacks.moduleCleanupHooks.Register(&ShutdownAnimationModule);
}
