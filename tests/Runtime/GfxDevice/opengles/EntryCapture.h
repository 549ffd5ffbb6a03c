#pragma once

// The log entries reported while a capture lives, for the OpenGL ES
// layer's tests.

#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <string>
#include <vector>

namespace glestest
{
struct ReportedEntry
{
    std::string message;
    std::string file;
    int line;
    int mode;
    int errorNum;
};

// The log entries reported while it lives.
class EntryCapture
{
public:
    EntryCapture()
    {
        s_Current = this;
        EngineCallbacks::Get().log.Register(&Handler);
    }
    ~EntryCapture()
    {
        EngineCallbacks::Get().log.Unregister(&Handler);
        s_Current = nullptr;
    }
    std::vector<ReportedEntry> entries;

    bool Has(const std::string& message) const
    {
        for (const ReportedEntry& entry : entries)
            if (entry.message == message)
                return true;
        return false;
    }

private:
    static void Handler(const LogEntry& entry, LogType, bool)
    {
        if (s_Current != nullptr)
            s_Current->entries.push_back(
                ReportedEntry{entry.message, entry.file, entry.line, entry.mode, entry.errorNum});
    }
    static inline EntryCapture* s_Current = nullptr;
};
} // namespace glestest
