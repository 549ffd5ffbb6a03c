/*
 * Formats a message in two passes, one to measure and one to fill the buffer, then writes it to
 * standard error.
 */
#include "Platform/UIKit/SystemLog.h"

#include <cstdio>
#include <string>

namespace uikit
{
void SystemLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SystemLogV(format, args);
    va_end(args);
}

void SystemLogV(const char* format, va_list args)
{
    if (format == nullptr)
        return;
    // Measuring uses up its argument list, so it works on a copy and args stays unread for the
    // second pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    // The extra byte holds vsnprintf's terminator, and the resize below drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    if (text.empty() || text.back() != '\n')
        text.push_back('\n');
    // One write, so that messages of several threads do not interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
} // namespace uikit
