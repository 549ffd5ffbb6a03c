/*
 * Turns two constant name tables into a record of resolved class and method pointers for the
 * managed engine image. The tables run parallel to the CoreScriptingClass and CoreScriptingMethod
 * enums, so one index serves as enum value, table row and record slot. FillCoreScriptingClasses
 * walks both tables and stores what each lookup finds, while the two name getters hand out the
 * same rows by enum value. A change to an enum therefore needs the same change at the same
 * position in its table.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"

namespace
{
// Names for the last column of both tables. The flag picks the lookup that logs a missing entry or
// the plain one; in neither case does a missing entry end the filling.
constexpr bool kRequired = true;
constexpr bool kOptional = false;

// Each constant is a full dotted namespace without the class. Three namespaces that occur in the
// method table alone, those of CSSLayout, PlayerConnection and U2D, are written out in its rows
// instead.
const char kEngine[] = "CorvaEngine";
const char kCollections[] = "CorvaEngine.Collections";
const char kIOS[] = "CorvaEngine.iOS";
const char kPlayables[] = "CorvaEngine.Playables";
const char kSceneManagement[] = "CorvaEngine.SceneManagement";
const char kSerialization[] = "CorvaEngine.Serialization";
const char kEvents[] = "CorvaEngine.Events";
const char kExperimentalRendering[] = "CorvaEngine.Experimental.Rendering";
const char kProfiling[] = "CorvaEngine.Profiling";
// Not interchangeable with kExperimentalRendering: CullResults is listed under that one,
// CommandBuffer under this one.
const char kRendering[] = "CorvaEngine.Rendering";

// clang-format off
const CoreScriptingClassName kClassNames[] = {
    {kEngine, "AnimationCurve", kRequired},
    {kEngine, "AssemblyIsEditorAssembly", kRequired},
    {kEngine, "AssetBundleCreateRequest", kRequired},
    {kEngine, "AssetBundleRequest", kRequired},
    {kEngine, "AsyncOperation", kRequired},
    {kEngine, "Component", kRequired},
    {kEngine, "ContextMenu", kRequired},
    {kEngine, "Coroutine", kRequired},
    {kEngine, "FailedToLoadScriptObject", kRequired},
    {kEngine, "Gradient", kRequired},
    {kEngine, "ISerializationCallbackReceiver", kRequired},
    {kEngine, "Keyframe", kRequired},
    {kEngine, "MonoBehaviour", kRequired},
    {kEngine, "Object", kRequired},
    {kEngine, "PreferBinarySerialization", kRequired},
    {kEngine, "ResourceRequest", kRequired},
    {kEngine, "ScriptableObject", kRequired},
    {kEngine, "SerializeField", kRequired},
    {kEngine, "SerializePrivateVariables", kRequired},
    {kEngine, "SetupCoroutine", kRequired},
    {kEngine, "CorvaException", kRequired},
    {kEngine, "WaitForEndOfFrame", kRequired},
    {kEngine, "WaitForFixedUpdate", kRequired},
    {kEngine, "WaitForSeconds", kRequired},
    {kCollections, "DeallocateOnJobCompletionAttribute", kRequired},
    {kCollections, "NativeContainerAttribute", kRequired},
    {kCollections, "NativeContainerSupportsAtomicWriteAttribute", kRequired},
    {kCollections, "NativeContainerSupportsMinMaxWriteRestrictionAttribute", kRequired},
    {kCollections, "ReadOnlyAttribute", kRequired},
    {kCollections, "ReadWriteAttribute", kRequired},
    {kCollections, "WriteOnlyAttribute", kRequired},
    {kIOS, "LocalNotification", kRequired},
    {kIOS, "RemoteNotification", kRequired},
    {kPlayables, "Playable", kRequired},
    {kPlayables, "PlayableAsset", kRequired},
    {kPlayables, "PlayableBehaviour", kRequired},
    {kPlayables, "PlayableOutput", kRequired},
    {kPlayables, "ScriptPlayableOutput", kRequired},
    {kSceneManagement, "SceneManager", kRequired},
    {kSerialization, "FormerlySerializedAsAttribute", kRequired},
    {kEngine, "_AndroidJNIHelper", kOptional},
    {kEngine, "AndroidJNIHelper", kOptional},
    {kEngine, "AtomicSafetyHandle", kOptional},
    {kEngine, "Behaviour", kOptional},
    {kEngine, "BitStream", kOptional},
    {kEngine, "BoneWeight", kOptional},
    {kEngine, "Bounds", kOptional},
    {kEngine, "CachedAssetBundle", kOptional},
    {kEngine, "CacheIndex", kOptional},
    {kEngine, "Camera", kOptional},
    {kEngine, "Color", kOptional},
    {kEngine, "Color32", kOptional},
    {kEngine, "CustomRenderTexture", kOptional},
    {kEngine, "CustomRenderTextureUpdateZone", kOptional},
    {kEngine, "DefaultExecutionOrder", kOptional},
    {kEngine, "DiagnosticSwitch", kOptional},
    {kEngine, "Display", kOptional},
    {kEngine, "ExposedReference`1", kOptional},
    {kEngine, "GradientAlphaKey", kOptional},
    {kEngine, "GradientColorKey", kOptional},
    {kEngine, "Hash128", kOptional},
    {kEngine, "HelpURLAttribute", kOptional},
    {kEngine, "HideInInspector", kOptional},
    {kEngine, "HostData", kOptional},
    {kEngine, "ImageEffectOpaque", kOptional},
    {kEngine, "ImageEffectTransformsToLDR", kOptional},
    {kEngine, "LayerMask", kOptional},
    {kEngine, "LightmapData", kOptional},
    {kEngine, "LOD", kOptional},
    {kEngine, "Matrix4x4", kOptional},
    {kEngine, "NetworkMessageInfo", kOptional},
    {kEngine, "NetworkPlayer", kOptional},
    {kEngine, "NetworkViewID", kOptional},
    {kEngine, "Plane", kOptional},
    {kEngine, "ProceduralPropertyDescription", kOptional},
    {kEngine, "PropertyName", kOptional},
    {kEngine, "Quaternion", kOptional},
    {kEngine, "Rect", kOptional},
    {kEngine, "RectOffset", kOptional},
    {kEngine, "RenderTexture", kOptional},
    {kEngine, "Resolution", kOptional},
    {kEngine, "RPC", kOptional},
    {kEngine, "Texture", kOptional},
    {kEngine, "TrackedReference", kOptional},
    {kEngine, "Vector2", kOptional},
    {kEngine, "Vector3", kOptional},
    {kEngine, "Vector4", kOptional},
    {kEngine, "YieldInstruction", kOptional},
    {kCollections, "Allocator", kOptional},
    {kEvents, "CorvaEventBase", kOptional},
    {kExperimentalRendering, "CullingParameters", kOptional},
    {kExperimentalRendering, "CullResults", kOptional},
    {kExperimentalRendering, "DrawShadowsSettings", kOptional},
    {kExperimentalRendering, "ShadowSplitData", kOptional},
    {kExperimentalRendering, "VisibleLight", kOptional},
    {kExperimentalRendering, "VisibleReflectionProbe", kOptional},
    {kIOS, "OnDemandResourcesRequest", kOptional},
    {kPlayables, "PlayableGraph", kOptional},
    {kPlayables, "PlayableHandle", kOptional},
    {kPlayables, "PlayableOutputHandle", kOptional},
    {kProfiling, "CustomSampler", kOptional},
    {kProfiling, "Recorder", kOptional},
    {kProfiling, "Sampler", kOptional},
    {kRendering, "CommandBuffer", kOptional},
    {kRendering, "GraphicsDeviceType", kOptional},
    {kRendering, "ReflectionProbeBlendInfo", kOptional},
    {kRendering, "SphericalHarmonicsL2", kOptional},
};

// One row per CoreScriptingMethod in enum order, the 38 required rows first and then the 4
// optional ones. Row 0 is Application.CallLogCallback, and row 29 is
// SetupCoroutine.InvokeMoveNext, which steps the coroutines. The array takes its size from its
// rows and not from the enum, so a forgotten row trips the assertion below; with a fixed size the
// tail would be filled with null names unnoticed.
const CoreScriptingMethodName kMethodNames[] = {
    {kEngine, "Application", "CallLogCallback", kRequired},
    {kEngine, "Application", "CallLowMemory", kRequired},
    {kEngine, "Application", "InvokeOnBeforeRender", kRequired},
    {kEngine, "AttributeHelperEngine", "CheckIsEditorScript", kRequired},
    {kEngine, "AttributeHelperEngine", "GetDefaultExecutionOrderFor", kRequired},
    {kEngine, "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", kRequired},
    {kEngine, "AttributeHelperEngine", "GetRequiredComponents", kRequired},
    {kEngine, "Camera", "FireOnPostRender", kRequired},
    {kEngine, "Camera", "FireOnPreCull", kRequired},
    {kEngine, "Camera", "FireOnPreRender", kRequired},
    {kEngine, "ClassLibraryInitializer", "Init", kRequired},
    {"CorvaEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke", kRequired},
    {kEngine, "CullingGroup", "SendEvents", kRequired},
    {kEngine, "Display", "FireDisplaysUpdated", kRequired},
    {kEngine, "Display", "RecreateDisplayList", kRequired},
    {kExperimentalRendering, "RenderPipelineManager", "CleanupRenderPipeline", kRequired},
    {kExperimentalRendering, "RenderPipelineManager", "DoRenderLoop_Internal", kRequired},
    {"CorvaEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal", kRequired},
    {"CorvaEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback", kRequired},
    {"CorvaEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal", kRequired},
    {kPlayables, "PlayableAsset", "Internal_CreatePlayable", kRequired},
    {kPlayables, "PlayableAsset", "Internal_GetPlayableAssetDuration", kRequired},
    {kEngine, "RectTransform", "SendReapplyDrivenProperties", kRequired},
    {kSceneManagement, "SceneManager", "Internal_ActiveSceneChanged", kRequired},
    {kSceneManagement, "SceneManager", "Internal_SceneLoaded", kRequired},
    {kSceneManagement, "SceneManager", "Internal_SceneUnloaded", kRequired},
    {kEngine, "SendMouseEvents", "DoSendMouseEvents", kRequired},
    {kEngine, "SendMouseEvents", "SetMouseMoved", kRequired},
    {kEngine, "SetupCoroutine", "InvokeMember", kRequired},
    {kEngine, "SetupCoroutine", "InvokeMoveNext", kRequired},
    {kEngine, "StackTraceUtility", "ExtractStackTrace", kRequired},
    {kEngine, "StackTraceUtility", "PostprocessStacktrace", kRequired},
    {kEngine, "StackTraceUtility", "ExtractStringFromExceptionInternal", kRequired},
    {kEngine, "StackTraceUtility", "SetProjectFolder", kRequired},
    {"CorvaEngine.U2D", "SpriteAtlasManager", "RequestAtlas", kRequired},
    {kEngine, "UnhandledExceptionHandler", "RegisterUECatcher", kRequired},
    {kEngine, "CorvaSynchronizationContext", "ExecuteTasks", kRequired},
    {kEngine, "CorvaSynchronizationContext", "InitializeSynchronizationContext", kRequired},
    {kEngine, "DiagnosticSwitch", "AppendDiagnosticSwitchToList", kOptional},
    {kEngine, "EnumInfo", "CreateEnumInfoFromNativeEnum", kOptional},
    {kEngine, "ISerializationCallbackReceiver", "OnAfterDeserialize", kOptional},
    {kEngine, "ISerializationCallbackReceiver", "OnBeforeSerialize", kOptional},
};
// clang-format on

static_assert(sizeof(kClassNames) / sizeof(kClassNames[0]) == kCoreClassCount, "one name per class entry");
// Like the one before, this compares counts only. Two swapped rows still compile and would file
// one method under the other's enum value, so the order has to be kept by hand.
static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == kCoreMethodCount, "one name per method entry");
// Pins the totals: 40 required and 67 optional classes make 107, 38 required and 4 optional
// methods make 42, and 107 + 42 = 149. Adding or removing an entry means changing this line
// besides the enum and the table.
static_assert(kCoreClassCount == 107 && kCoreMethodCount == 42, "the core record's 149 entries");
} // namespace

// The value indexes the table directly, without a range check, so it must be a real entry from 0
// to 106 and not kCoreClassCount. The reference points into a constant table and stays valid for
// the whole run.
const CoreScriptingClassName& GetCoreScriptingClassName(CoreScriptingClass which)
{
    return kClassNames[which];
}

// Accepts 0 to 41. The row holds class and method names separately because the lookups take them
// as separate arguments.
const CoreScriptingMethodName& GetCoreScriptingMethodName(CoreScriptingMethod which)
{
    return kMethodNames[which];
}

// Writes every slot of the record, whether the lookup succeeds or not, so nothing from an earlier
// fill survives in it.
void FillCoreScriptingClasses(CoreScriptingClasses& record)
{
    for (int32_t i = 0; i < kCoreClassCount; ++i)
    {
        const CoreScriptingClassName& name = kClassNames[i];
        // A generic class has to be listed under its metadata name, where a backtick and a digit
        // give the number of type parameters, as in the ExposedReference row.
        record.classes[i] = name.required
                                ? FindScriptingClassOrLog(kCorvaEngineImageName, name.nameSpace, name.name)
                                : FindScriptingClassInAssembly(kCorvaEngineImageName, name.nameSpace, name.name);
    }
    // Doesn't reuse the classes found above, since many method rows name a class that has no class
    // entry, such as Application or StackTraceUtility. Where both exist they are looked up twice:
    // SetupCoroutine is classes[19] and also the klass of methods[28] and methods[29].
    for (int32_t i = 0; i < kCoreMethodCount; ++i)
    {
        const CoreScriptingMethodName& name = kMethodNames[i];
        CoreScriptingMethodEntry& entry = record.methods[i];
        // The plain lookup is used even when the method is required, which leaves the logging to
        // the method lookup below.
        entry.klass = FindScriptingClassInAssembly(kCorvaEngineImageName, name.nameSpace, name.className);
        // No parameter count is passed, so the name alone has to pick out the method. The lookup
        // starts from the names again and not from entry.klass, so klass can be set while method
        // is null.
        entry.method =
            name.required
                ? FindScriptingMethodOrLog(kCorvaEngineImageName, name.nameSpace, name.className, name.methodName)
                : FindScriptingMethodInAssembly(kCorvaEngineImageName, name.nameSpace, name.className, name.methodName);
    }
}
