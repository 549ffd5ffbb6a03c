#pragma once

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
namespace Events
{
class ListenerCallback;
}

// The application's paths, platform, version, language and reachability,
// its frame rate, URLs and quit request, and the scripts' log handlers.
class Application : public System::Object
{
    NAKRI_CLASS(Application, System::Object)

public:
    class LogCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(LogCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, System::String* message, System::String* stackTrace,
                                  LogType type);
        static LogCallback* New(System::Object* target, Function function);
        void Invoke(System::String* message, System::String* stackTrace, LogType type) const;
    };

    class MemoryWarningCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(MemoryWarningCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target);
        static MemoryWarningCallback* New(System::Object* target, Function function);
        void Invoke() const;
    };

    // Called by the engine by name.
    static void CallLowMemory();
    static void CallLogCallback(System::String* message, System::String* stackTrace, LogType type,
                                bool invokedOnMainThread);
    static void InvokeOnBeforeRender();

    static void Quit();
    static bool get_isPlaying();
    static bool get_isEditor();
    static int32_t get_platform();
    static System::String* get_dataPath();
    static System::String* get_persistentDataPath();
    static System::String* get_corvaVersion();
    static void OpenURL(System::String* url);
    static void set_targetFrameRate(int32_t frameRate);
    static int32_t get_systemLanguage();
    static int32_t get_internetReachability();

    // The combination must stay a LogCallback (InvalidCastException, the
    // field unchanged, otherwise); each add tells the engine. A remove does
    // not: the engine keeps calling CallLogCallback, which then finds no handler.
    static void add_logMessageReceived(LogCallback* handler);
    static void remove_logMessageReceived(LogCallback* handler);

    // Replaces the loaded scenes by the named one.
    static void LoadLevel(System::String* name);

    static void Register(Nakri::ImageBuilder& image);

    // The handler fields, in the engine's order.
    static MemoryWarningCallback* s_LowMemory;
    static LogCallback* s_LogCallbackHandler;
    static LogCallback* s_LogCallbackHandlerThreaded;
    static Events::ListenerCallback* s_OnBeforeRender;

private:
    static void SetLogCallbackDefined(bool defined);
};
} // namespace CorvaEngine
