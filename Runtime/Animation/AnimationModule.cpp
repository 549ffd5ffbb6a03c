/*
 * Ties animation into the engine at two levels that start and stop separately. The runtime level,
 * run through a static registration object, owns the generic binding cache and the type-tree
 * cache; the module level, run from the player's module hooks, publishes one KinovaAnimation
 * object, the pose hook and the custom curve bindings. Both levels guard against repeated starts,
 * and each teardown withdraws its callbacks before freeing what it owns. The pose hook leads to
 * the bone-matrix job, which turns an animator's global pose into one matrix per bone, using node
 * indices of the kind MapBonesToSkeleton produces.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveBinding.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Mono/Bindings/AnimationBindings.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>

void SetGenericBindingCacheInstance(GenericBindingCache* cache);

namespace
{
// Doubles as the started flag: start-up returns early when it is set, shutdown when it is null.
constinit KinovaAnimation* s_Module = nullptr;
constinit AnimatedPoseHookFunction s_AnimatedPoseHook = nullptr;

// Copies the node's axes and translation into columns 0 to 3. The bottom row is written as 0, 0,
// 0, 1 instead of being read from the w components, so whatever the node keeps there does not
// reach the matrix.
Matrix4x4f BoneMatrixFromNode(const kinova::math::float4x4& n)
{
    Matrix4x4f m;
    const kinova::math::float4* columns[4] = {&n.x, &n.y, &n.z, &n.t};
    for (int c = 0; c < 4; ++c)
    {
        m.Get(0, c) = columns[c]->x;
        m.Get(1, c) = columns[c]->y;
        m.Get(2, c) = columns[c]->z;
        m.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// Stays registered between initialisation and cleanup. The null test covers a call made while no
// cache is installed.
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
    // Both flags are assigned outright, so they become false, not stale, when the scripting class
    // they are compared with is unavailable.
    cache->isStateMachineBehaviour =
        classes.stateMachineBehaviour != nullptr && klass->IsSubclassOf(classes.stateMachineBehaviour);
    cache->sharedBetweenAnimators = classes.sharedBetweenAnimatorsAttribute != nullptr &&
                                    klass->HasAttribute(classes.sharedBetweenAnimatorsAttribute);
}

// Does nothing; it is what this module registers in moduleExtraHooks.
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
    // An existing cache is kept, so running the initialisation twice neither leaks it nor drops
    // its contents.
    if (GetGenericBindingCache() == nullptr)
        SetGenericBindingCacheInstance(CORVA_NEW(GenericBindingCache, kMemAnimation)());
    CreateAnimationTypeTreeCache();
    CallbackArray<>& clear = EngineCallbacks::Get().clearScriptMethodCaches;
    if (!clear.IsRegistered(&ClearCacheScriptTables))
        clear.Register(&ClearCacheScriptTables);
}

void CleanupAnimationRuntime()
{
    // Undoes the callback and the two caches; the CRC table and the blend tree services stay
    // installed, which is why the initialisation tests for existing services.
    EngineCallbacks::Get().clearScriptMethodCaches.Unregister(&ClearCacheScriptTables);
    DestroyAnimationTypeTreeCache();
    if (GenericBindingCache* cache = GetGenericBindingCache())
    {
        // The global pointer is cleared before the delete, so GetGenericBindingCache cannot hand
        // out the cache while it is being destroyed.
        SetGenericBindingCacheInstance(nullptr);
        CORVA_DELETE(cache, kMemAnimation);
    }
}

void KinovaAnimation::RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding)
{
    // The range test also protects the shift below: m_RegisteredTypes has 32 bits, so
    // kCustomBindingTypeCount must not grow past 32. A rejected call leaves both the registration
    // and the mask untouched.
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
    // The leading :: selects the free function; without it the method would call itself.
    return ::CreateAnimatedPropertyEvaluator(curves, scriptObject);
}

void KinovaAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator)
{
    ::DestroyAnimatedPropertyEvaluator(evaluator);
}

// Searches the skeleton's ids linearly for each bone, so the cost is bones times nodes and the
// first of duplicate ids wins. An animator with a transform hierarchy or without a skeleton gives
// false with no report and leaves out unwritten.
bool KinovaAnimation::MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, uint32_t count, uint16_t* out)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    // The avatar binding may not be built yet; it has to be before its constant is read below.
    if (!animator.GetAvatarBinding().built)
        animator.EnsureInitialised();
    const kinova::AvatarConstant* constant = animator.GetAvatarBinding().constant;
    const kinova::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    // Tested after the skeleton, so an empty bone list succeeds only for an animator that has one.
    if (count == 0)
        return true;
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t found = -1;
        for (uint32_t n = 0; n < skeleton->m_Count && found == -1; ++n)
            if (skeleton->m_ID.Get()[n] == boneHashes[i])
                found = int32_t(n);
        // Written before the failure test: a missing bone stores -1 as 65535, and the entries
        // after it are not written. With 40 nodes, ComputeBoneMatricesJob would treat 65535 as
        // outside the skeleton and use the identity.
        out[i] = uint16_t(found);
        if (found != -1)
            continue;
        const Avatar* avatar = animator.GetAvatarReference().Resolve();
        char message[512];
        std::snprintf(message, sizeof(message),
                      "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                      "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                      avatar != nullptr ? avatar->GetName() : "NULL");
        ReportLogEntry(message, 0, "", 48, kLogModeError, avatar != nullptr ? avatar->GetInstanceID() : 0, 0, 0);
        return false;
    }
    return true;
}

// Each bone gets inverse root times node times bind pose, or the bare node matrix when raw is set.
// Apart from a null record, every path reaches the releases at the end, so a new early return
// would leak the pose, the mesh reference and the record.
void ComputeBoneMatricesJob(BoneMatrixJobRecord* record)
{
    if (record == nullptr)
        return;
    Matrix4x4f* output = record->output;
    AnimatorGlobalPose pose;
    if (record->animator != nullptr)
        pose = GetGlobalPose(*record->animator, record->rootNodeIndex);
    const kinova::SkeletonMatrixPose* matrices = pose.matrices;
    const uint32_t nodeCount = matrices != nullptr ? matrices->m_Count : 0;
    if (matrices == nullptr)
    {
        // Without a pose the output is still filled, so the reader of the matrices never sees
        // unwritten memory.
        ReportLogEntry("no animated pose. thread failure.", 0, "", 75, kLogModeError, 0, 0, 0);
        for (uint32_t i = 0; i < record->boneCount; ++i)
            output[i].SetIdentity();
    }
    else
    {
        // The root's rotation and position cancelled, not its scale.
        Matrix4x4f inverseRoot;
        inverseRoot.SetIdentity();
        // A root index that is negative or past the skeleton leaves the inverse as the identity,
        // so the bones then stay in the pose's own space.
        if (!record->raw && record->rootNodeIndex >= 0 && uint32_t(record->rootNodeIndex) < nodeCount)
        {
            // For a unit quaternion the conjugate is the inverse rotation.
            const Quaternionf conjugate(-pose.rotation[0], -pose.rotation[1], -pose.rotation[2], pose.rotation[3]);
            inverseRoot.SetTR(Vector3f(0.0f, 0.0f, 0.0f), NormalizeRotation(conjugate));
            const kinova::math::float4& p = matrices->m_X.Get()[record->rootNodeIndex].t;
            // The inverse of "turn, then move by p" moves by the inversely turned -p. For a root
            // at (1, 0, 0) turned 90 degrees about z, -p is (-1, 0, 0) and t becomes (0, 1, 0),
            // which brings the root itself to the origin.
            const Vector3f t = inverseRoot.MultiplyVector3(Vector3f(-p.x, -p.y, -p.z));
            inverseRoot.Get(0, 3) = t.x, inverseRoot.Get(1, 3) = t.y, inverseRoot.Get(2, 3) = t.z;
        }
        const dynamic_array<Matrix4x4f>* bindPoses =
            record->sharedMeshData != nullptr ? &record->sharedMeshData->m_BindPose : nullptr;
        // Limits the report to the first bad bone of a job; later ones get the identity silently.
        bool reported = false;
        for (uint32_t i = 0; i < record->boneCount; ++i)
        {
            const uint16_t node = record->boneNodeIndices[i];
            if (node >= nodeCount)
            {
                // A bone mapped outside the skeleton stays at rest.
                if (!reported)
                    LogReportFormat(kLogModeError, 0,
                                    "Bone %u names the skeleton node %u of %u; its matrix is the identity.", i,
                                    unsigned(node), nodeCount);
                reported = true;
                output[i].SetIdentity();
                continue;
            }
            Matrix4x4f m = BoneMatrixFromNode(matrices->m_X.Get()[node]);
            if (!record->raw)
            {
                Matrix4x4f b = inverseRoot;
                b.Multiply(m);
                // Bones beyond the bind pose array, or a record without mesh data, go without a
                // bind pose.
                if (bindPoses != nullptr && i < bindPoses->size())
                    b.Multiply((*bindPoses)[i]);
                m = b;
            }
            m.Get(3, 0) = 0.0f, m.Get(3, 1) = 0.0f, m.Get(3, 2) = 0.0f, m.Get(3, 3) = 1.0f;
            output[i] = m;
        }
    }
    // Released only now because the loop above reads the matrices through the pose; likewise
    // bindPoses points into the shared mesh data released next.
    ReleaseGlobalPose(pose.temporary);
    if (record->sharedMeshData != nullptr)
        record->sharedMeshData->Release();
    FreeWithLabel(record, kMemTempJobAlloc);
}

AnimatedPoseHookFunction GetAnimatedPoseHook()
{
    return s_AnimatedPoseHook;
}

void StartAnimationModule()
{
    if (s_Module != nullptr)
        return;
    // The hook and the module object are in place before the bindings at the end are registered;
    // keep that order, as custom bindings are registered through the module object.
    s_AnimatedPoseHook = &ComputeBoneMatricesJob;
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
    // The mask must be read before the module object is deleted. Only types registered through
    // that object are removed: a mask of 10 (binary 1010) unregisters types 1 and 3.
    const uint32_t registered = s_Module->GetRegisteredTypes();
    for (int32_t type = 0; type < kCustomBindingTypeCount; ++type)
        if ((registered & (1u << type)) != 0)
            UnregisterCustomAnimationBinding(type);
    SetAnimationStateScriptingObjectFunction(nullptr);
    // The published pointers are cleared before the object goes, and s_Module last, which lets
    // StartAnimationModule run again.
    SetIAnimation(nullptr);
    s_AnimatedPoseHook = nullptr;
    CORVA_DELETE(s_Module, kMemAnimation);
    s_Module = nullptr;
}

void RegisterLegacyAnimationModule(GlobalCallbacks& callbacks)
{
    // Only registers the hooks; the module starts when the initialise callbacks are run.
    callbacks.moduleInitializeHooks.Register(&StartAnimationModule);
    callbacks.moduleExtraHooks.Register(&AnimationModuleExtraHook);
    callbacks.moduleCleanupHooks.Register(&ShutdownAnimationModule);
}
