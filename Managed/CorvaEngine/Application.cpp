/*
 * Connects scripts with the engine in both directions. Requests go down through InternalCall
 * objects, each bound to an engine function by its full name, and events come up through
 * CallLowMemory, CallLogCallback and InvokeOnBeforeRender, which run the delegate held in a static
 * field if there is one. The two delegate classes share a pattern: New stores a function with its
 * target, and Invoke walks the stored calls. add_logMessageReceived and remove_logMessageReceived
 * edit the same field that CallLogCallback reads. Register publishes the classes, fields and
 * methods under their managed names.
 */
#include "Managed/CorvaEngine/Application.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Managed/CorvaEngine/SceneManager.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Application::s_Class{Nakri::DescribeClass<Application>("CorvaEngine", "Application")};
constinit Nakri::ClassInfo Application::LogCallback::s_Class{
    Nakri::DescribeClass<Application::LogCallback>("", "LogCallback")};
constinit Nakri::ClassInfo Application::MemoryWarningCallback::s_Class{
    Nakri::DescribeClass<Application::MemoryWarningCallback>("", "MemoryWarningCallback")};

// Null stands for no handler, and the methods that raise events test for it. Register hands out
// the addresses of these four fields, so they can also be read and written by their registered
// names, without the methods below.
Application::MemoryWarningCallback* Application::s_LowMemory = nullptr;
Application::LogCallback* Application::s_LogCallbackHandler = nullptr;
Application::LogCallback* Application::s_LogCallbackHandlerThreaded = nullptr;
Events::ListenerCallback* Application::s_OnBeforeRender = nullptr;

// The function's type is erased to void* here and restored by the cast in Invoke. Both sides must
// use the same Function alias, because a mismatch would compile and then call with the wrong
// signature.
Application::LogCallback* Application::LogCallback::New(System::Object* target, Function function)
{
    return static_cast<LogCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void Application::LogCallback::Invoke(System::String* message, System::String* stackTrace, LogType type) const
{
    // The two references go in as they are and the enum goes in by address. That address is the
    // parameter's own, so the array is good only while this call runs.
    void* arguments[] = {message, stackTrace, &type};
    // The lambda gets one stored function and its target at a time, and passes the target as the
    // first argument, as Function demands.
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, message, stackTrace, type); });
}

Application::MemoryWarningCallback* Application::MemoryWarningCallback::New(System::Object* target, Function function)
{
    return static_cast<MemoryWarningCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void Application::MemoryWarningCallback::Invoke() const
{
    // There are no parameters, so there is no argument array to pass.
    InvokeEachCall(*this, nullptr,
                   [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

void Application::CallLowMemory()
{
    // The field is read once, so the delegate that was tested is the one invoked, even if a
    // handler changes the field meanwhile.
    if (MemoryWarningCallback* handler = s_LowMemory)
        handler->Invoke();
}

// A message logged on the main thread goes to s_LogCallbackHandler first and then to the threaded
// handler. One from another thread goes to the threaded handler alone, so handlers added through
// add_logMessageReceived never run off the main thread by this path.
void Application::CallLogCallback(System::String* message, System::String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    if (invokedOnMainThread)
        if (LogCallback* handler = s_LogCallbackHandler)
            handler->Invoke(message, stackTrace, type);
    if (LogCallback* threaded = s_LogCallbackHandlerThreaded)
        threaded->Invoke(message, stackTrace, type);
}

void Application::InvokeOnBeforeRender()
{
    if (Events::ListenerCallback* handler = s_OnBeforeRender)
        handler->Invoke();
}

void Application::Quit()
{
    // constinit makes the object a compile-time constant, so this static needs no first-use guard,
    // and every call of the method shares it. The text must match the engine's name for the
    // function exactly. The methods below follow the same form.
    static constinit InternalCall<void()> call("CorvaEngine.Application::Quit");
    call();
}

bool Application::get_isPlaying()
{
    // The engine's side of the signature uses ScriptingBool, not C++ bool, so results are
    // converted with IsTrue and arguments are wrapped.
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.Application::get_isPlaying");
    return call().IsTrue();
}

bool Application::get_isEditor()
{
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.Application::get_isEditor");
    return call().IsTrue();
}

int32_t Application::get_platform()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Application::get_platform");
    return call();
}

System::String* Application::get_dataPath()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.Application::get_dataPath");
    return call();
}

System::String* Application::get_persistentDataPath()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.Application::get_persistentDataPath");
    return call();
}

System::String* Application::get_corvaVersion()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.Application::get_corvaVersion");
    return call();
}

void Application::OpenURL(System::String* url)
{
    static constinit InternalCall<void(System::String*)> call("CorvaEngine.Application::OpenURL");
    call(url);
}

void Application::set_targetFrameRate(int32_t frameRate)
{
    static constinit InternalCall<void(int32_t)> call("CorvaEngine.Application::set_targetFrameRate");
    call(frameRate);
}

int32_t Application::get_systemLanguage()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Application::get_systemLanguage");
    return call();
}

int32_t Application::get_internetReachability()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Application::get_internetReachability");
    return call();
}

void Application::SetLogCallbackDefined(bool defined)
{
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.Application::SetLogCallbackDefined");
    call(ScriptingBool(defined));
}

void Application::add_logMessageReceived(LogCallback* handler)
{
    System::MulticastDelegate* combined = System::MulticastDelegate::Combine(s_LogCallbackHandler, handler);
    // The static_cast below checks nothing, so the class must be tested first. Testing before the
    // store is also what keeps the old handlers when the exception is raised. A null combination
    // skips the test and is stored as null.
    if (combined != nullptr && !combined->GetClass()->IsSubclassOf(LogCallback::StaticClass()))
        Nakri::RaiseInvalidCastException(combined->GetClass(), LogCallback::StaticClass());
    s_LogCallbackHandler = static_cast<LogCallback*>(combined);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(LogCallback* handler)
{
    // Taking calls away from a LogCallback cannot bring in another delegate class, so the check
    // made when adding is not needed. Removing the last call leaves null, which CallLogCallback
    // skips.
    s_LogCallbackHandler = static_cast<LogCallback*>(System::MulticastDelegate::Remove(s_LogCallbackHandler, handler));
}

void Application::LoadLevel(System::String* name)
{
    SceneManagement::SceneManager::LoadScene(name, SceneManagement::LoadSceneMode::Single);
}

void Application::Register(Nakri::ImageBuilder& image)
{
    // The strings are the names managed code and reflection see, and they need not match the C++
    // ones: s_LowMemory is published as "lowMemory". Renaming a C++ member is harmless, while
    // changing a string breaks lookups by name.
    image.Class<Application>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("lowMemory", &s_LowMemory, Nakri::kFieldPrivate)
        .StaticField("s_LogCallbackHandler", &s_LogCallbackHandler, Nakri::kFieldPrivate)
        .StaticField("s_LogCallbackHandlerThreaded", &s_LogCallbackHandlerThreaded, Nakri::kFieldPrivate)
        .StaticField("onBeforeRender", &s_OnBeforeRender, Nakri::kFieldPrivate)
        .Method<&Application::CallLowMemory>("CallLowMemory", Nakri::kMethodPrivate)
        .Method<&Application::Quit>("Quit")
        .Method<&Application::get_isPlaying>("get_isPlaying")
        .Method<&Application::get_isEditor>("get_isEditor")
        .Method<&Application::get_platform>("get_platform")
        .Method<&Application::get_dataPath>("get_dataPath")
        .Method<&Application::get_persistentDataPath>("get_persistentDataPath")
        .Method<&Application::get_corvaVersion>("get_corvaVersion")
        .Method<&Application::OpenURL>("OpenURL")
        .Method<&Application::set_targetFrameRate>("set_targetFrameRate")
        .Method<&Application::get_systemLanguage>("get_systemLanguage")
        .Method<&Application::add_logMessageReceived>("add_logMessageReceived")
        .Method<&Application::remove_logMessageReceived>("remove_logMessageReceived")
        .Method<&Application::CallLogCallback>("CallLogCallback", Nakri::kMethodPrivate)
        .Method<&Application::SetLogCallbackDefined>("SetLogCallbackDefined", Nakri::kMethodPrivate)
        .Method<&Application::get_internetReachability>("get_internetReachability")
        .Method<&Application::InvokeOnBeforeRender>("InvokeOnBeforeRender", Nakri::kMethodPrivate)
        .Method<&Application::LoadLevel>("LoadLevel");
    // NestedIn ties the delegate class to Application. Invoke is published as virtual although the
    // C++ method is not.
    image.Class<LogCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Application::s_Class)
        .Method<&LogCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<MemoryWarningCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Application::s_Class)
        .Method<&MemoryWarningCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
