/*
 * Replaces two engine calls, the asynchronous scene load and the unhandled-exception handler, with
 * functions that write down their arguments. Both append to the one ServiceRecord behind
 * GetServiceRecord, as plain strings, so the record keeps no managed object. Entries stay for the
 * life of the program unless a test clears them.
 */
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"

#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>

namespace EngineApiTests
{
namespace
{

template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

std::string Utf8(const System::String* text)
{
    return System::String::ToUtf8(text);
}

// --- Scenes ---------------------------------------------------------------------

System::Object* RecordSceneLoad(System::String* name, int32_t index, ScriptingBool additive, ScriptingBool mustComplete)
{
    // A load of "Town" with index -1, additive set and mustComplete unset is stored as "Town -1 1
    // 0".
    GetServiceRecord().sceneLoads.push_back(Utf8(name) + " " + std::to_string(index) + " " +
                                            std::to_string(additive.value) + " " + std::to_string(mustComplete.value));
    // No load was started, so the caller gets null in place of an operation object.
    return nullptr;
}

// --- Unhandled exceptions --------------------------------------------------------------

void RecordUnhandled(System::String* type, System::String* message, System::String* stack)
{
    // Null is written as "(null)", which keeps it distinct from an empty string.
    const auto text = [](System::String* s) { return s != nullptr ? Utf8(s) : std::string("(null)"); };
    GetServiceRecord().unhandled.push_back({text(type), text(message), text(stack)});
}
} // namespace

ServiceRecord& GetServiceRecord()
{
    static ServiceRecord record;
    return record;
}

void RegisterEngineServiceTestCalls()
{
    // The literals join into one name with no space after the commas; the lookup compares the
    // whole text.
    RegisterInternalCall("CorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,"
                         "System.Int32,System.Boolean,System.Boolean)",
                         Native(&RecordSceneLoad));
    RegisterInternalCall("CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,"
                         "System.String,System.String)",
                         Native(&RecordUnhandled));
}
} // namespace EngineApiTests
