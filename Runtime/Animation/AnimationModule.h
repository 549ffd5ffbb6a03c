#pragma once

#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

class Animator;
class Matrix4x4f;
struct GlobalCallbacks;
struct SharedMeshData;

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

    // The avatar skeleton node of each bone name hash, for an animator that
    // keeps the reduced hierarchy; stops after the first bone not found
    // (reported, naming the avatar) and answers false then.
    bool MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, uint32_t count, uint16_t* out);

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

// What a skinned renderer hands the bone-matrix job: allocated with the
// job-temporary label and owned by the job, which frees it and drops its
// reference to the shared mesh data.
struct BoneMatrixJobRecord
{
    Animator* animator = nullptr;
    const uint16_t* boneNodeIndices = nullptr;
    int32_t rootNodeIndex = 0;
    uint32_t boneCount = 0;
    // Counted; carries the bind poses in bone order. May be null.
    SharedMeshData* sharedMeshData = nullptr;
    // The global node matrices unchanged, without the root's inverse and the
    // bind poses.
    bool raw = false;
    Matrix4x4f* output = nullptr;
};

// The skinning matrices of the animator's pose, relative to the root node.
void ComputeBoneMatricesJob(BoneMatrixJobRecord* record);

// Set to ComputeBoneMatricesJob by the module start-up, cleared by its
// shutdown; null meanwhile.
using AnimatedPoseHookFunction = void (*)(BoneMatrixJobRecord* record);
AnimatedPoseHookFunction GetAnimatedPoseHook();
