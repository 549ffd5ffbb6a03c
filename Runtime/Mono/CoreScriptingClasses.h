/*
 * Lets native code reach well-known managed classes and methods by enum value instead of by name.
 * Callers go through GetCoreScriptingClasses, whose cache uses FillCoreScriptingClasses to build
 * the record, and then read it with Class and Method. The enum values double as indexes into the
 * record's arrays and into the name tables, so entries must keep the same order in all of them. An
 * entry whose lookup found nothing is null.
 */
#pragma once

#include "Runtime/Mono/ScriptingLookup.h"

#include <cstdint>

namespace Nakri
{
// Only pointers to these two are stored here, so the header doesn't need their definitions.
class ClassInfo;
class MethodInfo;
} // namespace Nakri

// The core module's managed classes and static methods of "CorvaEngine.dll".
enum CoreScriptingClass : int32_t
{
    // Required: a missing one is logged.
    kCoreAnimationCurve,
    kCoreAssemblyIsEditorAssembly,
    kCoreAssetBundleCreateRequest,
    kCoreAssetBundleRequest,
    kCoreAsyncOperation,
    kCoreComponent,
    kCoreContextMenu,
    kCoreCoroutine,
    kCoreFailedToLoadScriptObject,
    kCoreGradient,
    kCoreISerializationCallbackReceiver,
    kCoreKeyframe,
    kCoreMonoBehaviour,
    kCoreObject,
    kCorePreferBinarySerialization,
    kCoreResourceRequest,
    kCoreScriptableObject,
    kCoreSerializeField,
    kCoreSerializePrivateVariables,
    kCoreSetupCoroutine,
    kCoreCorvaException,
    kCoreWaitForEndOfFrame,
    kCoreWaitForFixedUpdate,
    kCoreWaitForSeconds,
    kCoreDeallocateOnJobCompletionAttribute,
    kCoreNativeContainerAttribute,
    kCoreNativeContainerSupportsAtomicWriteAttribute,
    kCoreNativeContainerSupportsMinMaxWriteRestrictionAttribute,
    kCoreReadOnlyAttribute,
    kCoreReadWriteAttribute,
    kCoreWriteOnlyAttribute,
    kCoreLocalNotification,
    kCoreRemoteNotification,
    kCorePlayable,
    kCorePlayableAsset,
    kCorePlayableBehaviour,
    kCorePlayableOutput,
    kCoreScriptPlayableOutput,
    kCoreSceneManager,
    kCoreFormerlySerializedAsAttribute,
    // Optional: tested for null before use.
    kCoreAndroidJNIHelperInternal,
    // The managed name differs from that of the entry above only by the leading underscore, which
    // the other one has.
    kCoreAndroidJNIHelper,
    kCoreAtomicSafetyHandle,
    kCoreBehaviour,
    kCoreBitStream,
    kCoreBoneWeight,
    kCoreBounds,
    kCoreCachedAssetBundle,
    kCoreCacheIndex,
    kCoreCamera,
    kCoreColor,
    kCoreColor32,
    kCoreCustomRenderTexture,
    kCoreCustomRenderTextureUpdateZone,
    kCoreDefaultExecutionOrder,
    kCoreDiagnosticSwitch,
    kCoreDisplay,
    // Stands for the open generic class with one type parameter, not for a particular
    // instantiation.
    kCoreExposedReference,
    kCoreGradientAlphaKey,
    kCoreGradientColorKey,
    kCoreHash128,
    kCoreHelpURLAttribute,
    kCoreHideInInspector,
    kCoreHostData,
    kCoreImageEffectOpaque,
    kCoreImageEffectTransformsToLDR,
    kCoreLayerMask,
    kCoreLightmapData,
    kCoreLOD,
    kCoreMatrix4x4,
    kCoreNetworkMessageInfo,
    kCoreNetworkPlayer,
    kCoreNetworkViewID,
    kCorePlane,
    kCoreProceduralPropertyDescription,
    kCorePropertyName,
    kCoreQuaternion,
    kCoreRect,
    kCoreRectOffset,
    kCoreRenderTexture,
    kCoreResolution,
    kCoreRPC,
    kCoreTexture,
    kCoreTrackedReference,
    kCoreVector2,
    kCoreVector3,
    kCoreVector4,
    kCoreYieldInstruction,
    kCoreAllocator,
    kCoreCorvaEventBase,
    kCoreCullingParameters,
    kCoreCullResults,
    kCoreDrawShadowsSettings,
    kCoreShadowSplitData,
    kCoreVisibleLight,
    kCoreVisibleReflectionProbe,
    kCoreOnDemandResourcesRequest,
    kCorePlayableGraph,
    kCorePlayableHandle,
    kCorePlayableOutputHandle,
    kCoreCustomSampler,
    kCoreRecorder,
    kCoreSampler,
    kCoreCommandBuffer,
    kCoreGraphicsDeviceType,
    kCoreReflectionProbeBlendInfo,
    kCoreSphericalHarmonicsL2,
    // Not a class but the number of them, 107. It sizes the record's array, so it has to stay
    // last, with new entries placed before it.
    kCoreClassCount
};

// Numbered separately from CoreScriptingClass: 0 means AnimationCurve there and
// Application.CallLogCallback here.
enum CoreScriptingMethod : int32_t
{
    // Required.
    kCoreApplicationCallLogCallback,
    kCoreApplicationCallLowMemory,
    kCoreApplicationInvokeOnBeforeRender,
    kCoreAttributeHelperCheckIsEditorScript,
    kCoreAttributeHelperGetDefaultExecutionOrderFor,
    kCoreAttributeHelperGetParentTypeDisallowingMultipleInclusion,
    kCoreAttributeHelperGetRequiredComponents,
    kCoreCameraFireOnPostRender,
    kCoreCameraFireOnPreCull,
    kCoreCameraFireOnPreRender,
    kCoreClassLibraryInitializerInit,
    kCoreCSSNodeMeasureInvoke,
    kCoreCullingGroupSendEvents,
    kCoreDisplayFireDisplaysUpdated,
    kCoreDisplayRecreateDisplayList,
    kCoreRenderPipelineCleanupRenderPipeline,
    kCoreRenderPipelineDoRenderLoop,
    kCorePlayerConnectionConnectedCallback,
    kCorePlayerConnectionDisconnectedCallback,
    kCorePlayerConnectionMessageCallback,
    kCorePlayableAssetCreatePlayable,
    kCorePlayableAssetGetPlayableAssetDuration,
    kCoreRectTransformSendReapplyDrivenProperties,
    kCoreSceneManagerActiveSceneChanged,
    kCoreSceneManagerSceneLoaded,
    kCoreSceneManagerSceneUnloaded,
    kCoreSendMouseEventsDoSendMouseEvents,
    kCoreSendMouseEventsSetMouseMoved,
    kCoreSetupCoroutineInvokeMember,
    kCoreSetupCoroutineInvokeMoveNext,
    kCoreStackTraceUtilityExtractStackTrace,
    kCoreStackTraceUtilityPostprocessStacktrace,
    kCoreStackTraceUtilityExtractStringFromException,
    kCoreStackTraceUtilitySetProjectFolder,
    kCoreSpriteAtlasManagerRequestAtlas,
    kCoreUnhandledExceptionHandlerRegisterUECatcher,
    kCoreSynchronizationContextExecuteTasks,
    kCoreSynchronizationContextInitialize,
    // Optional.
    kCoreDiagnosticSwitchAppendToList,
    kCoreEnumInfoCreateFromNativeEnum,
    kCoreSerializationCallbackOnAfterDeserialize,
    kCoreSerializationCallbackOnBeforeSerialize,
    // The number of methods, 42; it must stay last for the same reason as kCoreClassCount.
    kCoreMethodCount
};

// The two pointers come from separate lookups, so klass can be set while method is null.
struct CoreScriptingMethodEntry
{
    const Nakri::ClassInfo* klass;
    const Nakri::MethodInfo* method;
};

// With 8-byte pointers the two arrays take 107 * 8 + 42 * 16 = 1528 bytes, which the 16-byte
// alignment rounds up to 1536.
struct alignas(16) CoreScriptingClasses
{
    const Nakri::ClassInfo* classes[kCoreClassCount];
    CoreScriptingMethodEntry methods[kCoreMethodCount];

    // A plain array read without a range check, so kCoreClassCount is not a valid argument.
    const Nakri::ClassInfo* Class(CoreScriptingClass which) const { return classes[which]; }
    // Returns only the method half of the entry; read methods directly where the class is needed
    // too.
    const Nakri::MethodInfo* Method(CoreScriptingMethod which) const { return methods[which].method; }
};

// What each entry is looked up by.
struct CoreScriptingClassName
{
    const char* nameSpace;
    const char* name;
    // Decides only whether a failed lookup is logged; the slot is filled the same way.
    bool required;
};
struct CoreScriptingMethodName
{
    const char* nameSpace;
    const char* className;
    const char* methodName;
    bool required;
};
const CoreScriptingClassName& GetCoreScriptingClassName(CoreScriptingClass which);
const CoreScriptingMethodName& GetCoreScriptingMethodName(CoreScriptingMethod which);

// Must keep this signature, because its address is a template argument of the cache below.
void FillCoreScriptingClasses(CoreScriptingClasses& record);
using CoreScriptingClassCache = ScriptingClassCache<CoreScriptingClasses, &FillCoreScriptingClasses>;

// Built on first use (once the runtime runs), again after each cleanup.
inline const CoreScriptingClasses& GetCoreScriptingClasses()
{
    // Fetch the record through this call each time and don't keep the reference, since the record
    // is built again after a cleanup.
    return *CoreScriptingClassCache::Get();
}
