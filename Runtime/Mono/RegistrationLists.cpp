#include "Runtime/Mono/RegistrationLists.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Mono/Bindings/DeviceBindings.h"
#include "Runtime/Mono/Bindings/GameObjectBindings.h"
#include "Runtime/Mono/Bindings/InputBindings.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/Bindings/SceneResourceBindings.h"
#include "Runtime/Mono/Bindings/TransformBindings.h"
#include "Runtime/Network/WebRequestModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Player/GlobalCallbacks.h"

namespace
{
// In the build's order: animation, audio, 3D physics, 2D physics, text
// rendering, immediate-mode GUI, image conversion, web requests, GameCenter;
// a module not in this build has no entry.
const ModuleRegistrar kStaticallyLinkedModules[] = {
    &RegisterAudioModule,           &RegisterPhysicsModule,    &RegisterPhysics2DModule,
    &RegisterImageConversionModule, &RegisterWebRequestModule,
};

template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

// clang-format off
const InternalCallEntry kInternalCalls[] = {
    {"CorvaEngine.Application::Quit", Native(&Application_Quit)},
    {"CorvaEngine.Application::get_isPlaying", Native(&Application_get_isPlaying)},
    {"CorvaEngine.Application::get_isEditor", Native(&Application_get_isEditor)},
    {"CorvaEngine.Application::get_platform", Native(&Application_get_platform)},
    {"CorvaEngine.Application::get_dataPath", Native(&Application_get_dataPath)},
    {"CorvaEngine.Application::get_persistentDataPath", Native(&Application_get_persistentDataPath)},
    {"CorvaEngine.Application::get_corvaVersion", Native(&Application_get_corvaVersion)},
    {"CorvaEngine.Application::OpenURL", Native(&Application_OpenURL)},
    {"CorvaEngine.Application::set_targetFrameRate", Native(&Application_set_targetFrameRate)},
    {"CorvaEngine.Application::get_systemLanguage", Native(&Application_get_systemLanguage)},
    {"CorvaEngine.Application::SetLogCallbackDefined", Native(&Application_SetLogCallbackDefined)},
    {"CorvaEngine.Application::get_internetReachability", Native(&Application_get_internetReachability)},
    {"CorvaEngine.AsyncOperation::InternalDestroy", Native(&AsyncOperation_InternalDestroy)},
    {"CorvaEngine.AsyncOperation::get_isDone", Native(&AsyncOperation_get_isDone)},
    {"CorvaEngine.AsyncOperation::get_progress", Native(&AsyncOperation_get_progress)},
    {"CorvaEngine.AsyncOperation::get_priority", Native(&AsyncOperation_get_priority)},
    {"CorvaEngine.AsyncOperation::set_priority", Native(&AsyncOperation_set_priority)},
    {"CorvaEngine.AsyncOperation::get_allowSceneActivation", Native(&AsyncOperation_get_allowSceneActivation)},
    {"CorvaEngine.AsyncOperation::set_allowSceneActivation", Native(&AsyncOperation_set_allowSceneActivation)},
    {"CorvaEngine.Behaviour::get_enabled", Native(&Behaviour_get_enabled)},
    {"CorvaEngine.Behaviour::set_enabled", Native(&Behaviour_set_enabled)},
    {"CorvaEngine.Component::get_transform", Native(&Component_get_transform)},
    {"CorvaEngine.Component::get_gameObject", Native(&Component_get_gameObject)},
    {"CorvaEngine.Component::GetComponentFastPath", Native(&Component_GetComponentFastPath)},
    {"CorvaEngine.Component::GetComponent", Native(&Component_GetComponent)},
    {"CorvaEngine.Component::GetComponentsForListInternal", Native(&Component_GetComponentsForListInternal)},
    {"CorvaEngine.Component::SendMessageUpwards", Native(&Component_SendMessageUpwards)},
    {"CorvaEngine.Component::SendMessage", Native(&Component_SendMessage)},
    {"CorvaEngine.Component::BroadcastMessage", Native(&Component_BroadcastMessage)},
    {"CorvaEngine.Coroutine::ReleaseCoroutine", Native(&Coroutine_ReleaseCoroutine)},
    {"CorvaEngine.CorvaLogWriter::WriteStringToCorvaLog", Native(&CorvaLogWriter_WriteStringToCorvaLog)},
    {"CorvaEngine.Cursor::set_visible", Native(&Cursor_set_visible)},
    {"CorvaEngine.Debug::INTERNAL_CALL_DrawLine", Native(&Debug_INTERNAL_CALL_DrawLine)},
    {"CorvaEngine.DebugLogHandler::Internal_Log", Native(&DebugLogHandler_Internal_Log)},
    {"CorvaEngine.DebugLogHandler::Internal_LogException", Native(&DebugLogHandler_Internal_LogException)},
    {"CorvaEngine.GameObject::Internal_CreateGameObject", Native(&GameObject_Internal_CreateGameObject)},
    {"CorvaEngine.GameObject::CreatePrimitive", Native(&GameObject_CreatePrimitive)},
    {"CorvaEngine.GameObject::Internal_AddComponentWithType", Native(&GameObject_Internal_AddComponentWithType)},
    {"CorvaEngine.GameObject::GetComponent", Native(&GameObject_GetComponent)},
    {"CorvaEngine.GameObject::GetComponentFastPath", Native(&GameObject_GetComponentFastPath)},
    {"CorvaEngine.GameObject::GetComponentInChildren", Native(&GameObject_GetComponentInChildren)},
    {"CorvaEngine.GameObject::GetComponentInParent", Native(&GameObject_GetComponentInParent)},
    {"CorvaEngine.GameObject::GetComponentsInternal", Native(&GameObject_GetComponentsInternal)},
    {"CorvaEngine.GameObject::get_transform", Native(&GameObject_get_transform)},
    {"CorvaEngine.GameObject::get_layer", Native(&GameObject_get_layer)},
    {"CorvaEngine.GameObject::set_layer", Native(&GameObject_set_layer)},
    {"CorvaEngine.GameObject::SetActive", Native(&GameObject_SetActive)},
    {"CorvaEngine.GameObject::get_activeSelf", Native(&GameObject_get_activeSelf)},
    {"CorvaEngine.GameObject::get_activeInHierarchy", Native(&GameObject_get_activeInHierarchy)},
    {"CorvaEngine.GameObject::get_tag", Native(&GameObject_get_tag)},
    {"CorvaEngine.GameObject::set_tag", Native(&GameObject_set_tag)},
    {"CorvaEngine.GameObject::CompareTag", Native(&GameObject_CompareTag)},
    {"CorvaEngine.GameObject::SendMessage", Native(&GameObject_SendMessage)},
    {"CorvaEngine.Gizmos::INTERNAL_CALL_DrawLine", Native(&Gizmos_INTERNAL_CALL_DrawLine)},
    {"CorvaEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", Native(&Gizmos_INTERNAL_CALL_DrawWireSphere)},
    {"CorvaEngine.Gizmos::INTERNAL_CALL_DrawSphere", Native(&Gizmos_INTERNAL_CALL_DrawSphere)},
    {"CorvaEngine.Gizmos::INTERNAL_CALL_DrawWireCube", Native(&Gizmos_INTERNAL_CALL_DrawWireCube)},
    {"CorvaEngine.Gizmos::INTERNAL_CALL_DrawCube", Native(&Gizmos_INTERNAL_CALL_DrawCube)},
    {"CorvaEngine.Gizmos::INTERNAL_get_color", Native(&Gizmos_INTERNAL_get_color)},
    {"CorvaEngine.Gizmos::INTERNAL_set_color", Native(&Gizmos_INTERNAL_set_color)},
    {"CorvaEngine.Gizmos::INTERNAL_set_matrix", Native(&Gizmos_INTERNAL_set_matrix)},
    {"CorvaEngine.Input::GetKeyInt", Native(&Input_GetKeyInt)},
    {"CorvaEngine.Input::GetKeyString", Native(&Input_GetKeyString)},
    {"CorvaEngine.Input::GetKeyDownInt", Native(&Input_GetKeyDownInt)},
    {"CorvaEngine.Input::GetAxis", Native(&Input_GetAxis)},
    {"CorvaEngine.Input::GetAxisRaw", Native(&Input_GetAxisRaw)},
    {"CorvaEngine.Input::GetJoystickNames", Native(&Input_GetJoystickNames)},
    {"CorvaEngine.Input::GetMouseButton", Native(&Input_GetMouseButton)},
    {"CorvaEngine.Input::GetMouseButtonDown", Native(&Input_GetMouseButtonDown)},
    {"CorvaEngine.Input::GetMouseButtonUp", Native(&Input_GetMouseButtonUp)},
    {"CorvaEngine.Input::INTERNAL_get_mousePosition", Native(&Input_INTERNAL_get_mousePosition)},
    {"CorvaEngine.Input::get_inputString", Native(&Input_get_inputString)},
    {"CorvaEngine.Input::INTERNAL_CALL_GetTouch", Native(&Input_INTERNAL_CALL_GetTouch)},
    {"CorvaEngine.Input::get_touchCount", Native(&Input_get_touchCount)},
    {"CorvaEngine.Input::get_multiTouchEnabled", Native(&Input_get_multiTouchEnabled)},
    {"CorvaEngine.iOS.Device::get_generation", Native(&Device_get_generation)},
    {"CorvaEngine.iOS.LocalNotification::InitWrapper", Native(&LocalNotification_InitWrapper)},
    {"CorvaEngine.iOS.LocalNotification::Destroy", Native(&LocalNotification_Destroy)},
    {"CorvaEngine.iOS.LocalNotification::GetFireDate", Native(&LocalNotification_GetFireDate)},
    {"CorvaEngine.iOS.LocalNotification::SetFireDate", Native(&LocalNotification_SetFireDate)},
    {"CorvaEngine.iOS.LocalNotification::get_timeZone", Native(&LocalNotification_get_timeZone)},
    {"CorvaEngine.iOS.LocalNotification::set_timeZone", Native(&LocalNotification_set_timeZone)},
    {"CorvaEngine.iOS.LocalNotification::get_repeatInterval", Native(&LocalNotification_get_repeatInterval)},
    {"CorvaEngine.iOS.LocalNotification::set_repeatInterval", Native(&LocalNotification_set_repeatInterval)},
    {"CorvaEngine.iOS.LocalNotification::get_repeatCalendar", Native(&LocalNotification_get_repeatCalendar)},
    {"CorvaEngine.iOS.LocalNotification::set_repeatCalendar", Native(&LocalNotification_set_repeatCalendar)},
    {"CorvaEngine.iOS.LocalNotification::get_alertBody", Native(&LocalNotification_get_alertBody)},
    {"CorvaEngine.iOS.LocalNotification::set_alertBody", Native(&LocalNotification_set_alertBody)},
    {"CorvaEngine.iOS.LocalNotification::get_alertAction", Native(&LocalNotification_get_alertAction)},
    {"CorvaEngine.iOS.LocalNotification::set_alertAction", Native(&LocalNotification_set_alertAction)},
    {"CorvaEngine.iOS.LocalNotification::get_hasAction", Native(&LocalNotification_get_hasAction)},
    {"CorvaEngine.iOS.LocalNotification::set_hasAction", Native(&LocalNotification_set_hasAction)},
    {"CorvaEngine.iOS.LocalNotification::get_alertLaunchImage", Native(&LocalNotification_get_alertLaunchImage)},
    {"CorvaEngine.iOS.LocalNotification::set_alertLaunchImage", Native(&LocalNotification_set_alertLaunchImage)},
    {"CorvaEngine.iOS.LocalNotification::get_applicationIconBadgeNumber", Native(&LocalNotification_get_applicationIconBadgeNumber)},
    {"CorvaEngine.iOS.LocalNotification::set_applicationIconBadgeNumber", Native(&LocalNotification_set_applicationIconBadgeNumber)},
    {"CorvaEngine.iOS.LocalNotification::get_soundName", Native(&LocalNotification_get_soundName)},
    {"CorvaEngine.iOS.LocalNotification::set_soundName", Native(&LocalNotification_set_soundName)},
    {"CorvaEngine.iOS.LocalNotification::get_defaultSoundName", Native(&LocalNotification_get_defaultSoundName)},
    {"CorvaEngine.iOS.RemoteNotification::get_alertBody", Native(&RemoteNotification_get_alertBody)},
    {"CorvaEngine.iOS.RemoteNotification::get_hasAction", Native(&RemoteNotification_get_hasAction)},
    {"CorvaEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber", Native(&RemoteNotification_get_applicationIconBadgeNumber)},
    {"CorvaEngine.iOS.RemoteNotification::get_soundName", Native(&RemoteNotification_get_soundName)},
    {"CorvaEngine.iOS.RemoteNotification::Destroy", Native(&RemoteNotification_Destroy)},
    {"CorvaEngine.LayerMask::NameToLayer", Native(&LayerMask_NameToLayer)},
    {"CorvaEngine.Matrix4x4::INTERNAL_CALL_TRS", Native(&Matrix4x4_INTERNAL_CALL_TRS)},
    {"CorvaEngine.MonoBehaviour::Invoke", Native(&MonoBehaviour_Invoke)},
    {"CorvaEngine.MonoBehaviour::InvokeRepeating", Native(&MonoBehaviour_InvokeRepeating)},
    {"CorvaEngine.MonoBehaviour::CancelInvoke", Native(&MonoBehaviour_CancelInvoke)},
    {"CorvaEngine.MonoBehaviour::Internal_CancelInvokeAll", Native(&MonoBehaviour_Internal_CancelInvokeAll)},
    {"CorvaEngine.MonoBehaviour::IsInvoking", Native(&MonoBehaviour_IsInvoking)},
    {"CorvaEngine.MonoBehaviour::Internal_IsInvokingAll", Native(&MonoBehaviour_Internal_IsInvokingAll)},
    {"CorvaEngine.MonoBehaviour::StartCoroutine_Auto_Internal", Native(&MonoBehaviour_StartCoroutine_Auto_Internal)},
    {"CorvaEngine.MonoBehaviour::StartCoroutine", Native(&MonoBehaviour_StartCoroutine)},
    {"CorvaEngine.MonoBehaviour::StopCoroutine", Native(&MonoBehaviour_StopCoroutine)},
    {"CorvaEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto", Native(&MonoBehaviour_StopCoroutineViaEnumerator_Auto)},
    {"CorvaEngine.MonoBehaviour::StopCoroutine_Auto", Native(&MonoBehaviour_StopCoroutine_Auto)},
    {"CorvaEngine.MonoBehaviour::StopAllCoroutines", Native(&MonoBehaviour_StopAllCoroutines)},
    {"CorvaEngine.MonoBehaviour::get_useGUILayout", Native(&MonoBehaviour_get_useGUILayout)},
    {"CorvaEngine.MonoBehaviour::set_useGUILayout", Native(&MonoBehaviour_set_useGUILayout)},
    {"CorvaEngine.MonoBehaviour::GetScriptClassName", Native(&MonoBehaviour_GetScriptClassName)},
    {"CorvaEngine.Object::ToString", Native(&Object_ToString)},
    {"CorvaEngine.Object::get_name", Native(&Object_get_name)},
    {"CorvaEngine.Object::set_name", Native(&Object_set_name)},
    {"CorvaEngine.Object::get_hideFlags", Native(&Object_get_hideFlags)},
    {"CorvaEngine.Object::set_hideFlags", Native(&Object_set_hideFlags)},
    {"CorvaEngine.Object::Destroy", Native(&Object_Destroy)},
    {"CorvaEngine.Object::DestroyObject", Native(&Object_Destroy)},
    {"CorvaEngine.Object::DestroyImmediate", Native(&Object_DestroyImmediate)},
    {"CorvaEngine.Object::DontDestroyOnLoad", Native(&Object_DontDestroyOnLoad)},
    {"CorvaEngine.Object::FindObjectsOfType", Native(&Object_FindObjectsOfType)},
    {"CorvaEngine.Object::FindSceneObjectsOfType", Native(&Object_FindObjectsOfType)},
    {"CorvaEngine.Object::FindObjectsOfTypeIncludingAssets", Native(&Object_FindObjectsOfTypeIncludingAssets)},
    {"CorvaEngine.Object::DoesObjectWithInstanceIDExist", Native(&Object_DoesObjectWithInstanceIDExist)},
    {"CorvaEngine.Object::EnsureRunningOnMainThread", Native(&Object_EnsureRunningOnMainThread)},
    {"CorvaEngine.Object::Internal_CloneSingle", Native(&Object_Internal_CloneSingle)},
    {"CorvaEngine.Object::Internal_CloneSingleWithParent", Native(&Object_Internal_CloneSingleWithParent)},
    {"CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", Native(&Object_INTERNAL_CALL_Internal_InstantiateSingle)},
    {"CorvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent", Native(&Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent)},
    {"CorvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", Native(&Object_GetOffsetOfInstanceIDInCPlusPlusObject)},
    {"CorvaEngine.PlayerPrefs::TrySetInt", Native(&PlayerPrefs_TrySetInt)},
    {"CorvaEngine.PlayerPrefs::TrySetSetString", Native(&PlayerPrefs_TrySetSetString)},
    {"CorvaEngine.PlayerPrefs::GetInt", Native(&PlayerPrefs_GetInt)},
    {"CorvaEngine.PlayerPrefs::GetString", Native(&PlayerPrefs_GetString)},
    {"CorvaEngine.PlayerPrefs::HasKey", Native(&PlayerPrefs_HasKey)},
    {"CorvaEngine.PlayerPrefs::DeleteKey", Native(&PlayerPrefs_DeleteKey)},
    {"CorvaEngine.PlayerPrefs::Save", Native(&PlayerPrefs_Save)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_AngleAxis", Native(&Quaternion_INTERNAL_CALL_AngleAxis)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_LookRotation", Native(&Quaternion_INTERNAL_CALL_LookRotation)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_Slerp", Native(&Quaternion_INTERNAL_CALL_Slerp)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_Lerp", Native(&Quaternion_INTERNAL_CALL_Lerp)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Native(&Quaternion_INTERNAL_CALL_Internal_FromEulerRad)},
    {"CorvaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Native(&Quaternion_INTERNAL_CALL_Internal_ToEulerRad)},
    {"CorvaEngine.Random::Range", Native(&Random_Range)},
    {"CorvaEngine.Random::RandomRangeInt", Native(&Random_RandomRangeInt)},
    {"CorvaEngine.Random::get_value", Native(&Random_get_value)},
    {"CorvaEngine.Random::GetRandomUnitCircle", Native(&Random_GetRandomUnitCircle)},
    {"CorvaEngine.RectOffset::Init", Native(&RectOffset_Init)},
    {"CorvaEngine.RectOffset::Cleanup", Native(&RectOffset_Cleanup)},
    {"CorvaEngine.RectOffset::get_left", Native(&RectOffset_get_left)},
    {"CorvaEngine.RectOffset::set_left", Native(&RectOffset_set_left)},
    {"CorvaEngine.RectOffset::get_right", Native(&RectOffset_get_right)},
    {"CorvaEngine.RectOffset::set_right", Native(&RectOffset_set_right)},
    {"CorvaEngine.RectOffset::get_top", Native(&RectOffset_get_top)},
    {"CorvaEngine.RectOffset::set_top", Native(&RectOffset_set_top)},
    {"CorvaEngine.RectOffset::get_bottom", Native(&RectOffset_get_bottom)},
    {"CorvaEngine.RectOffset::set_bottom", Native(&RectOffset_set_bottom)},
    {"CorvaEngine.RectOffset::get_horizontal", Native(&RectOffset_get_horizontal)},
    {"CorvaEngine.RectOffset::get_vertical", Native(&RectOffset_get_vertical)},
    {"CorvaEngine.Resources::Load", Native(&Resources_Load)},
    {"CorvaEngine.Resources::UnloadAsset", Native(&Resources_UnloadAsset)},
    {"CorvaEngine.Resources::UnloadUnusedAssets", Native(&Resources_UnloadUnusedAssets)},
    {"CorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", Native(&SceneManager_LoadSceneAsyncNameIndexInternal)},
    {"CorvaEngine.Screen::get_resolutions", Native(&Screen_get_resolutions)},
    {"CorvaEngine.Screen::INTERNAL_get_currentResolution", Native(&Screen_INTERNAL_get_currentResolution)},
    {"CorvaEngine.Screen::SetResolution", Native(&Screen_SetResolution)},
    {"CorvaEngine.Screen::get_width", Native(&Screen_get_width)},
    {"CorvaEngine.Screen::get_height", Native(&Screen_get_height)},
    {"CorvaEngine.Screen::get_dpi", Native(&Screen_get_dpi)},
    {"CorvaEngine.Screen::get_fullScreen", Native(&Screen_get_fullScreen)},
    {"CorvaEngine.Screen::set_fullScreen", Native(&Screen_set_fullScreen)},
    {"CorvaEngine.Screen::get_orientation", Native(&Screen_get_orientation)},
    {"CorvaEngine.Screen::set_sleepTimeout", Native(&Screen_set_sleepTimeout)},
    {"CorvaEngine.ScriptableObject::Internal_CreateScriptableObject", Native(&ScriptableObject_Internal_CreateScriptableObject)},
    {"CorvaEngine.ScriptableObject::CreateInstance", Native(&ScriptableObject_CreateInstance)},
    {"CorvaEngine.ScriptableObject::CreateInstanceFromType", Native(&ScriptableObject_CreateInstanceFromType)},
    {"CorvaEngine.SystemInfo::get_operatingSystem", Native(&SystemInfo_get_operatingSystem)},
    {"CorvaEngine.SystemInfo::get_processorType", Native(&SystemInfo_get_processorType)},
    {"CorvaEngine.SystemInfo::get_graphicsDeviceName", Native(&SystemInfo_get_graphicsDeviceName)},
    {"CorvaEngine.SystemInfo::get_graphicsDeviceVersion", Native(&SystemInfo_get_graphicsDeviceVersion)},
    {"CorvaEngine.SystemInfo::get_graphicsShaderLevel", Native(&SystemInfo_get_graphicsShaderLevel)},
    {"CorvaEngine.SystemInfo::get_deviceModel", Native(&SystemInfo_get_deviceModel)},
    {"CorvaEngine.TextAsset::get_text", Native(&TextAsset_get_text)},
    {"CorvaEngine.TextAsset::get_bytes", Native(&TextAsset_get_bytes)},
    {"CorvaEngine.Time::get_time", Native(&Time_get_time)},
    {"CorvaEngine.Time::get_deltaTime", Native(&Time_get_deltaTime)},
    {"CorvaEngine.Time::get_unscaledDeltaTime", Native(&Time_get_unscaledDeltaTime)},
    {"CorvaEngine.Time::get_fixedDeltaTime", Native(&Time_get_fixedDeltaTime)},
    {"CorvaEngine.Time::get_maximumDeltaTime", Native(&Time_get_maximumDeltaTime)},
    {"CorvaEngine.Time::get_timeScale", Native(&Time_get_timeScale)},
    {"CorvaEngine.Time::set_timeScale", Native(&Time_set_timeScale)},
    {"CorvaEngine.Time::get_realtimeSinceStartup", Native(&Time_get_realtimeSinceStartup)},
    {"CorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", Native(&TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper)},
    {"CorvaEngine.TouchScreenKeyboard::get_text", Native(&TouchScreenKeyboard_get_text)},
    {"CorvaEngine.TouchScreenKeyboard::set_hideInput", Native(&TouchScreenKeyboard_set_hideInput)},
    {"CorvaEngine.TouchScreenKeyboard::get_active", Native(&TouchScreenKeyboard_get_active)},
    {"CorvaEngine.TouchScreenKeyboard::set_active", Native(&TouchScreenKeyboard_set_active)},
    {"CorvaEngine.TouchScreenKeyboard::get_done", Native(&TouchScreenKeyboard_get_done)},
    {"CorvaEngine.TouchScreenKeyboard::Destroy", Native(&TouchScreenKeyboard_Destroy)},
    {"CorvaEngine.Transform::INTERNAL_get_position", Native(&Transform_INTERNAL_get_position)},
    {"CorvaEngine.Transform::INTERNAL_set_position", Native(&Transform_INTERNAL_set_position)},
    {"CorvaEngine.Transform::INTERNAL_get_localPosition", Native(&Transform_INTERNAL_get_localPosition)},
    {"CorvaEngine.Transform::INTERNAL_set_localPosition", Native(&Transform_INTERNAL_set_localPosition)},
    {"CorvaEngine.Transform::INTERNAL_get_rotation", Native(&Transform_INTERNAL_get_rotation)},
    {"CorvaEngine.Transform::INTERNAL_set_rotation", Native(&Transform_INTERNAL_set_rotation)},
    {"CorvaEngine.Transform::INTERNAL_get_localRotation", Native(&Transform_INTERNAL_get_localRotation)},
    {"CorvaEngine.Transform::INTERNAL_set_localRotation", Native(&Transform_INTERNAL_set_localRotation)},
    {"CorvaEngine.Transform::INTERNAL_get_localScale", Native(&Transform_INTERNAL_get_localScale)},
    {"CorvaEngine.Transform::INTERNAL_set_localScale", Native(&Transform_INTERNAL_set_localScale)},
    {"CorvaEngine.Transform::get_parentInternal", Native(&Transform_get_parentInternal)},
    {"CorvaEngine.Transform::set_parentInternal", Native(&Transform_set_parentInternal)},
    {"CorvaEngine.Transform::INTERNAL_get_worldToLocalMatrix", Native(&Transform_INTERNAL_get_worldToLocalMatrix)},
    {"CorvaEngine.Transform::INTERNAL_get_localToWorldMatrix", Native(&Transform_INTERNAL_get_localToWorldMatrix)},
    {"CorvaEngine.Transform::INTERNAL_CALL_LookAt", Native(&Transform_INTERNAL_CALL_LookAt)},
    {"CorvaEngine.Transform::INTERNAL_CALL_TransformDirection", Native(&Transform_INTERNAL_CALL_TransformDirection)},
    {"CorvaEngine.Transform::INTERNAL_CALL_InverseTransformVector", Native(&Transform_INTERNAL_CALL_InverseTransformVector)},
    {"CorvaEngine.Transform::INTERNAL_CALL_TransformPoint", Native(&Transform_INTERNAL_CALL_TransformPoint)},
    {"CorvaEngine.Transform::INTERNAL_CALL_InverseTransformPoint", Native(&Transform_INTERNAL_CALL_InverseTransformPoint)},
    {"CorvaEngine.Transform::get_childCount", Native(&Transform_get_childCount)},
    {"CorvaEngine.Transform::GetChild", Native(&Transform_GetChild)},
    {"CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", Native(&UnhandledExceptionHandler_NativeUnhandledExceptionHandler)},
    {"CorvaEngine.Vector3::INTERNAL_CALL_Slerp", Native(&Vector3_INTERNAL_CALL_Slerp)},
};
// clang-format on
} // namespace

ModuleRegistrarList GetStaticallyLinkedModules()
{
    return ModuleRegistrarList{kStaticallyLinkedModules, sizeof(kStaticallyLinkedModules) / sizeof(ModuleRegistrar)};
}

void RegisterInternalCall(const char* name, Nakri::InternalCallFunction function)
{
    Nakri::AddInternalCall(name, function);
}

InternalCallList GetInternalCallList()
{
    return InternalCallList{kInternalCalls, sizeof(kInternalCalls) / sizeof(kInternalCalls[0])};
}

void RegisterAllInternalCalls()
{
    for (const InternalCallEntry& call : kInternalCalls)
        RegisterInternalCall(call.name, call.function);
}
