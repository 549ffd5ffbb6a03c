#pragma once

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Collects console output through the console hook while it lives. The hook
// answers passThrough, so by default nothing reaches standard output. The
// loading thread may print while the main thread does: the hook and Text
// take a lock.
class LogCapture
{
public:
    struct Line
    {
        int level;
        std::string text;
    };

    explicit LogCapture(bool passThrough = false) : m_PassThrough(passThrough)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        m_Previous = s_Current;
        s_Current = this;
        SetPrintfConsoleHook(&Hook);
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Current = m_Previous;
        SetPrintfConsoleHook(m_Previous != nullptr ? &Hook : nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        std::string all;
        for (const Line& line : lines)
            all += line.text;
        return all;
    }

    // The lines that contain the text.
    size_t Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        size_t count = 0;
        for (const Line& line : lines)
            count += line.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::vector<Line> lines;

private:
    static bool Hook(int level, const char* format, va_list args)
    {
        char buffer[16384];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (s_Current == nullptr)
            return true;
        s_Current->lines.push_back(Line{level, buffer});
        return s_Current->m_PassThrough;
    }

    bool m_PassThrough;
    LogCapture* m_Previous = nullptr;
    static inline LogCapture* s_Current = nullptr;
    static inline std::mutex s_Mutex;
};
