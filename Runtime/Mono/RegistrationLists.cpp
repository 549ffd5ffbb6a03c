#include "Runtime/Mono/RegistrationLists.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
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

template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

// clang-format off
const InternalCallEntry kInternalCalls[] = {
    {"CorvaEngine.CorvaLogWriter::WriteStringToCorvaLog", Native(&CorvaLogWriter_WriteStringToCorvaLog)},
    {"CorvaEngine.Debug::INTERNAL_CALL_DrawLine", Native(&Debug_INTERNAL_CALL_DrawLine)},
    {"CorvaEngine.DebugLogHandler::Internal_Log", Native(&DebugLogHandler_Internal_Log)},
    {"CorvaEngine.DebugLogHandler::Internal_LogException", Native(&DebugLogHandler_Internal_LogException)},
    {"CorvaEngine.Matrix4x4::INTERNAL_CALL_TRS", Native(&Matrix4x4_INTERNAL_CALL_TRS)},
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
