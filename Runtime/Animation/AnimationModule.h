#pragma once

#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

struct GlobalCallbacks;

// The animation module object: other modules register their custom curve
// bindings through it, read a clip's binding constant and make the float
// curve evaluators of script playables. Created by the
// module start-up and destroyed by its shutdown.
class KinovaAnimation : public IAnimation
{
public:
    ~KinovaAnimation() override {}
    void RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding) override;
    // Null for a null clip.
    AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip* clip) override;
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves* curves,
                                                               const System::Object* scriptObject) override;
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) override;

    // The numbers registered through this object, one bit each.
    uint32_t GetRegisteredTypes() const { return m_RegisteredTypes; }

private:
    uint32_t m_RegisteredTypes = 0;
};

// The legacy animation module's entry in the statically linked module list:
// start-up registers the module object, the script-class flagger and then
// the renderer, sprite-renderer, behaviour and rect-transform bindings;
// shutdown undoes it in reverse.
void RegisterLegacyAnimationModule(GlobalCallbacks& callbacks);

// The start-up and shutdown themselves; both may run again after each other.
void StartAnimationModule();
void ShutdownAnimationModule();

// The runtime initialisation and cleanup: the CRC table, the generic binding
// cache and the type-tree cache. Registered at static initialisation; tests
// may run them again.
void InitializeAnimationRuntime();
void CleanupAnimationRuntime();
