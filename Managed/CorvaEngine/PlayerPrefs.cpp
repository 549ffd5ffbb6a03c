/*
 * Forwards the scripts' preference calls to the engine through internal calls bound by name, and
 * turns a refused write into a PlayerPrefsException. SetInt and SetString go through the TrySet
 * methods, which report success as a bool. Reads, deletes and Save pass straight through and raise
 * nothing here. No preference is cached on this side, so each read asks the engine again.
 */
#include "Managed/CorvaEngine/PlayerPrefs.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo PlayerPrefsException::s_Class{
    Nakri::DescribeClass<PlayerPrefsException>("CorvaEngine", "PlayerPrefsException")};
constinit Nakri::ClassInfo PlayerPrefs::s_Class{Nakri::DescribeClass<PlayerPrefs>("CorvaEngine", "PlayerPrefs")};

namespace
{
const char kSetFailed[] = "Could not store preference value";

// Never returns, so the setters need no code after it. If the exception object itself can't be
// allocated, Raise gets null and Construct is not run on a null pointer.
[[noreturn]] void RaiseSetFailed()
{
    auto* exception = static_cast<PlayerPrefsException*>(PlayerPrefsException::StaticClass()->New());
    if (exception == nullptr)
        Nakri::Raise(nullptr);
    exception->Construct(System::String::New(kSetFailed));
    Nakri::Raise(exception);
}
} // namespace

bool PlayerPrefs::TrySetInt(System::String* key, int32_t value)
{
    // The call object is a constant-initialised local static, so it needs no start-up code and no
    // initialisation guard. The template signature has to match the engine function bound to this
    // name, as the string carries no types for the compiler to check.
    static constinit InternalCall<ScriptingBool(System::String*, int32_t)> call("CorvaEngine.PlayerPrefs::TrySetInt");
    return call(key, value).IsTrue();
}

// The name appears both in the internal call string and in Register, so renaming the method means
// deciding about each of them separately.
bool PlayerPrefs::TrySetSetString(System::String* key, System::String* value)
{
    static constinit InternalCall<ScriptingBool(System::String*, System::String*)> call(
        "CorvaEngine.PlayerPrefs::TrySetSetString");
    return call(key, value).IsTrue();
}

void PlayerPrefs::SetInt(System::String* key, int32_t value)
{
    // The bool from the engine ends here: callers of SetInt see either a normal return or an
    // exception.
    if (!TrySetInt(key, value))
        RaiseSetFailed();
}

void PlayerPrefs::SetString(System::String* key, System::String* value)
{
    if (!TrySetSetString(key, value))
        RaiseSetFailed();
}

int32_t PlayerPrefs::GetInt(System::String* key, int32_t defaultValue)
{
    static constinit InternalCall<int32_t(System::String*, int32_t)> call("CorvaEngine.PlayerPrefs::GetInt");
    return call(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
{
    static constinit InternalCall<System::String*(System::String*, System::String*)> call(
        "CorvaEngine.PlayerPrefs::GetString");
    return call(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key)
{
    // Hands over to the two-argument overload, making a new managed string for the default on each
    // call.
    return GetString(key, System::String::New(""));
}

bool PlayerPrefs::HasKey(System::String* key)
{
    static constinit InternalCall<ScriptingBool(System::String*)> call("CorvaEngine.PlayerPrefs::HasKey");
    return call(key).IsTrue();
}

void PlayerPrefs::DeleteKey(System::String* key)
{
    static constinit InternalCall<void(System::String*)> call("CorvaEngine.PlayerPrefs::DeleteKey");
    call(key);
}

void PlayerPrefs::Save()
{
    static constinit InternalCall<void()> call("CorvaEngine.PlayerPrefs::Save");
    call();
}

void PlayerPrefs::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using WithDefault = System::String* (*)(System::String*, System::String*);
    using WithoutDefault = System::String* (*)(System::String*);
    // The TrySet methods are public in C++ but registered as private, so scripts are meant to
    // write through SetInt and SetString. GetString is registered twice under one name; the casts
    // pick the overload, which a bare address could not do.
    image.Class<PlayerPrefsException>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<&PlayerPrefsException::Construct>();
    image.Class<PlayerPrefs>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PlayerPrefs::TrySetInt>("TrySetInt", kMethodPrivate)
        .Method<&PlayerPrefs::TrySetSetString>("TrySetSetString", kMethodPrivate)
        .Method<&PlayerPrefs::SetInt>("SetInt")
        .Method<&PlayerPrefs::GetInt>("GetInt")
        .Method<&PlayerPrefs::SetString>("SetString")
        .Method<static_cast<WithDefault>(&PlayerPrefs::GetString)>("GetString")
        .Method<static_cast<WithoutDefault>(&PlayerPrefs::GetString)>("GetString")
        .Method<&PlayerPrefs::HasKey>("HasKey")
        .Method<&PlayerPrefs::DeleteKey>("DeleteKey")
        .Method<&PlayerPrefs::Save>("Save");
}
} // namespace CorvaEngine
