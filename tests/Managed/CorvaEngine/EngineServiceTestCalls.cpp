#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"

#include "Managed/CorvaEngine/TextAsset.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Services/Time/TimeManager.h"

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>

namespace EngineApiTests
{
namespace
{
using KeyboardArguments = CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments;

template <class Function> Nakri::InternalCallFunction Native(Function* function)
{
    return reinterpret_cast<Nakri::InternalCallFunction>(function);
}

std::string Utf8(const System::String* text)
{
    return System::String::ToUtf8(text);
}

// --- Time -----------------------------------------------------------------------

TimeManager& Time()
{
    TimeManager* manager = GetTimeManager();
    if (manager == nullptr)
        RaiseNullReferenceException("no time manager");
    return *manager;
}

float GetDeltaTime()
{
    return Time().GetDeltaTime();
}

float GetTimeScale()
{
    return Time().GetTimeScale();
}

void SetTimeScale(float value)
{
    Time().SetTimeScale(value);
}

// --- TextAsset --------------------------------------------------------------------

const std::string& TextAssetData(System::Object* self)
{
    const int32_t id = GetNativeObjectOrThrow(self)->GetInstanceID();
    return GetServiceRecord().textAssetData[id];
}

System::String* GetText(System::Object* self)
{
    const std::string& data = TextAssetData(self);
    return System::String::New(data.data(), std::strlen(data.c_str()));
}

Nakri::Array<uint8_t>* GetBytes(System::Object* self)
{
    const std::string& data = TextAssetData(self);
    Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(int32_t(data.size()));
    if (!data.empty())
        std::memcpy(bytes->GetData(), data.data(), data.size());
    return bytes;
}

// --- TouchScreenKeyboard ------------------------------------------------------------

TestKeyboard* KeyboardOf(CorvaEngine::TouchScreenKeyboard* self)
{
    return self != nullptr ? static_cast<TestKeyboard*>(self->m_Ptr.value) : nullptr;
}

void MakeKeyboard(CorvaEngine::TouchScreenKeyboard* self, KeyboardArguments* arguments, System::String* text,
                  System::String* placeholder)
{
    GetServiceRecord().keyboardArguments = *arguments;
    GetServiceRecord().keyboardPlaceholder = Utf8(placeholder);
    self->m_Ptr.value = new TestKeyboard{Utf8(text)};
}

System::String* GetKeyboardText(CorvaEngine::TouchScreenKeyboard* self)
{
    const TestKeyboard* keyboard = KeyboardOf(self);
    return System::String::New(keyboard != nullptr ? keyboard->text.c_str() : "");
}

ScriptingBool GetKeyboardActive(CorvaEngine::TouchScreenKeyboard* self)
{
    const TestKeyboard* keyboard = KeyboardOf(self);
    return ScriptingBool(keyboard != nullptr && keyboard->active);
}

void SetKeyboardActive(CorvaEngine::TouchScreenKeyboard* self, ScriptingBool value)
{
    if (TestKeyboard* keyboard = KeyboardOf(self))
        keyboard->active = value.IsTrue();
}

ScriptingBool GetKeyboardDone(CorvaEngine::TouchScreenKeyboard* self)
{
    const TestKeyboard* keyboard = KeyboardOf(self);
    return ScriptingBool(keyboard != nullptr && keyboard->done);
}

void DestroyKeyboard(CorvaEngine::TouchScreenKeyboard* self)
{
    if (TestKeyboard* keyboard = KeyboardOf(self))
    {
        delete keyboard;
        self->m_Ptr.value = nullptr;
        ++GetServiceRecord().keyboardsDeleted;
    }
}

// --- Unhandled exceptions --------------------------------------------------------------

void RecordUnhandled(System::String* type, System::String* message, System::String* stack)
{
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
    RegisterInternalCall("CorvaEngine.Time::get_deltaTime()", Native(&GetDeltaTime));
    RegisterInternalCall("CorvaEngine.Time::get_timeScale()", Native(&GetTimeScale));
    RegisterInternalCall("CorvaEngine.Time::set_timeScale(System.Single)", Native(&SetTimeScale));

    RegisterInternalCall("CorvaEngine.TextAsset::get_text()", Native(&GetText));
    RegisterInternalCall("CorvaEngine.TextAsset::get_bytes()", Native(&GetBytes));

    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(CorvaEngine."
                         "TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                         Native(&MakeKeyboard));
    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::get_text()", Native(&GetKeyboardText));
    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::get_active()", Native(&GetKeyboardActive));
    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::set_active(System.Boolean)", Native(&SetKeyboardActive));
    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::get_done()", Native(&GetKeyboardDone));
    RegisterInternalCall("CorvaEngine.TouchScreenKeyboard::Destroy()", Native(&DestroyKeyboard));

    RegisterInternalCall("CorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,"
                         "System.String,System.String)",
                         Native(&RecordUnhandled));
}
} // namespace EngineApiTests
