/*
 * Formats each report into a buffer on the caller's stack and passes it to the one handler
 * installed for the whole process.
 */
#include "Platform/ManagedRuntime/Report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Nakri
{
namespace
{
void PrintToStandardError(ReportKind kind, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "%s: %s (%s:%d)\n", kind == ReportKind::Error ? "error" : "warning", message, file, line);
}

// Never null, since SetReportHandler swaps null for the default, so Report calls it unchecked.
std::atomic<ReportHandler> s_Handler{&PrintToStandardError};
} // namespace

ReportHandler SetReportHandler(ReportHandler handler)
{
    return s_Handler.exchange(handler != nullptr ? handler : &PrintToStandardError, std::memory_order_acq_rel);
}

void Report(ReportKind kind, const char* file, int line, const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 1023 characters and a terminator.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    s_Handler.load(std::memory_order_acquire)(kind, message, file, line);
}
} // namespace Nakri
