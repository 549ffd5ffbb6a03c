#include "Runtime/Mono/RegistrationLists.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/Mono/Bindings/CoreModuleBindings.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Player/GlobalCallbacks.h"

namespace
{
// In the build's order: animation, audio, 3D physics, 2D physics, text
// rendering, immediate-mode GUI, image conversion, web requests, GameCenter;
// a module not in this build has no entry.
const ModuleRegistrar kStaticallyLinkedModules[] = {
    &RegisterAudioModule,
    &RegisterPhysics2DModule,
    &RegisterImageConversionModule,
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
    {"CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", Native(&UnhandledExceptionHandler_NativeUnhandledExceptionHandler)},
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
