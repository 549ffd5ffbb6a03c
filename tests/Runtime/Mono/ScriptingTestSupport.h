#pragma once

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ScriptingTests
{
// What the start recorded while it registered the internal calls.
struct StartRecord
{
    int32_t registrationRuns = 0;
    bool runtimeStartedAtRegistration = true;
    std::string configFolderAtRegistration;
};
const StartRecord& GetStartRecord();

// The log entries made while it lives, whole; the console stays quiet.
class LogEntries
{
public:
    struct Entry
    {
        std::string message;
        std::string stackTrace;
        std::string strippedStackTrace;
        int32_t errorNum;
        std::string file;
        int32_t line;
        int32_t mode;
        int32_t instanceID;
        int32_t identifier;
        intptr_t extra;
    };

    LogEntries() { EngineCallbacks::Get().log.Register(&Record, this); }
    ~LogEntries() { EngineCallbacks::Get().log.Unregister(&Record, this); }
    LogEntries(const LogEntries&) = delete;
    LogEntries& operator=(const LogEntries&) = delete;

    // The messages, in order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Entry& entry : entries)
            messages.push_back(entry.message);
        return messages;
    }
    int Count(const std::string& message) const
    {
        int count = 0;
        for (const Entry& entry : entries)
            count += entry.message == message ? 1 : 0;
        return count;
    }
    std::string Console() const { return m_Console.Text(); }

    std::vector<Entry> entries;

private:
    static void Record(void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<LogEntries*>(self)->entries.push_back(
            Entry{entry.message, entry.stackTrace, entry.strippedStackTrace, entry.errorNum, entry.file, entry.line,
                  entry.mode, entry.instanceID, entry.identifier, entry.extra});
    }

    LogCapture m_Console;
};

// A MonoManager in slot 5 that lists the assemblies and has run its
// after-load step; destroyed with the fixture.
class LoadedMonoManager
{
public:
    explicit LoadedMonoManager(std::vector<std::string> assemblies)
    {
        manager = NewTestObject<MonoManager>();
        for (const std::string& name : assemblies)
            manager->GetAssemblyNames().push_back(core::string(name.c_str()));
        manager->AfterLoad(0);
    }
    ~LoadedMonoManager() { DestroySingleObject(manager); }
    LoadedMonoManager(const LoadedMonoManager&) = delete;
    LoadedMonoManager& operator=(const LoadedMonoManager&) = delete;

    MonoManager* manager;
};

// A console hook for death tests: their checks read standard error.
inline bool ToStandardError(int, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    return false;
}

// The engine assembly and the test images, in the order the data lists them.
std::vector<std::string> AllTestAssemblies();
} // namespace ScriptingTests
