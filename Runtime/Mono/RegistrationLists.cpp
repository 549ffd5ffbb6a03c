#include "Runtime/Mono/RegistrationLists.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Mono/Bindings/GameObjectBindings.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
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
    {"CorvaEngine.AsyncOperation::InternalDestroy", Native(&AsyncOperation_InternalDestroy)},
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
    {"CorvaEngine.ScriptableObject::Internal_CreateScriptableObject", Native(&ScriptableObject_Internal_CreateScriptableObject)},
    {"CorvaEngine.ScriptableObject::CreateInstance", Native(&ScriptableObject_CreateInstance)},
    {"CorvaEngine.ScriptableObject::CreateInstanceFromType", Native(&ScriptableObject_CreateInstanceFromType)},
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
