/*
 * Keeps two constant tables, one of module registrars and one of internal calls, and hands them
 * out or registers them. An internal-call entry pairs a managed method's registered name with a
 * native function whose type has been erased, so one array can hold functions of many signatures.
 * Callers either read a table through a pointer-and-count view or have the whole call table
 * registered, entry by entry, with the managed runtime. The code here does not change the tables,
 * and the views own nothing.
 */
#include "Runtime/Mono/RegistrationLists.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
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
    &RegisterAudioModule,
    &RegisterPhysicsModule,
    &RegisterPhysics2DModule,
    &RegisterImageConversionModule,
    &RegisterWebRequestModule,
};

// Erases a function's signature so that it fits the table's single function type; the template
// parameter is deduced, so an entry names only the function. Nothing here compares the signature
// with the managed declaration: a changed parameter list still compiles, and the two sides must be
// kept in step by hand.
template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    // The cast keeps the address but not the type. A call through the result is defined only once
    // it is cast back to the function's real type.
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

// clang-format off
const InternalCallEntry kInternalCalls[] = {
    {"CorvaEngine.AnimationCurve::Init", Native(&AnimationCurve_Init)},
    {"CorvaEngine.AnimationCurve::Cleanup", Native(&AnimationCurve_Cleanup)},
    {"CorvaEngine.AnimationCurve::Evaluate", Native(&AnimationCurve_Evaluate)},
    {"CorvaEngine.AsyncOperation::InternalDestroy", Native(&AsyncOperation_InternalDestroy)},
    {"CorvaEngine.Coroutine::ReleaseCoroutine", Native(&Coroutine_ReleaseCoroutine)},
    {"CorvaEngine.CorvaLogWriter::WriteStringToCorvaLog", Native(&CorvaLogWriter_WriteStringToCorvaLog)},
    {"CorvaEngine.Debug::INTERNAL_CALL_DrawLine", Native(&Debug_INTERNAL_CALL_DrawLine)},
    {"CorvaEngine.DebugLogHandler::Internal_Log", Native(&DebugLogHandler_Internal_Log)},
    {"CorvaEngine.DebugLogHandler::Internal_LogException", Native(&DebugLogHandler_Internal_LogException)},
    {"CorvaEngine.Gradient::Init", Native(&Gradient_Init)},
    {"CorvaEngine.Gradient::Cleanup", Native(&Gradient_Cleanup)},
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
    {"CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", Native(&UnhandledExceptionHandler_NativeUnhandledExceptionHandler)},
    {"CorvaEngine.Vector3::INTERNAL_CALL_Slerp", Native(&Vector3_INTERNAL_CALL_Slerp)},
};
// clang-format on
} // namespace

// The caller gets a pointer into the constant table, not a copy, and must not free it.
ModuleRegistrarList GetStaticallyLinkedModules()
{
    // The count follows the array, so a module is added or removed in the table alone; the five
    // entries above give 5.
    return ModuleRegistrarList{kStaticallyLinkedModules, sizeof(kStaticallyLinkedModules) / sizeof(ModuleRegistrar)};
}

// The name pointer is passed on as it is. The table's names are string literals, which live until
// the program ends.
void RegisterInternalCall(const char* name, Nakri::InternalCallFunction function)
{
    Nakri::AddInternalCall(name, function);
}

// To be read after static initialization: the entries go through reinterpret_cast, which is not a
// constant expression, so the language does not promise a filled table to another file's static
// constructors.
InternalCallList GetInternalCallList()
{
    return InternalCallList{kInternalCalls, sizeof(kInternalCalls) / sizeof(kInternalCalls[0])};
}

// Names in the table must be unique, since a later entry would replace the function of an earlier
// one.
void RegisterAllInternalCalls()
{
    // The loop takes its bound from the array's type, so new entries need no other change. The
    // first pass registers "CorvaEngine.AnimationCurve::Init" with AnimationCurve_Init.
    for (const InternalCallEntry& call : kInternalCalls)
        RegisterInternalCall(call.name, call.function);
}
