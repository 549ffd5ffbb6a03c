#pragma once

// How the managed runtime reports its errors and warnings. The layer stands
// alone, so it has its own hook: it prints to stderr until the engine installs
// a handler that forwards to its log.
namespace Nakri
{
enum class ReportKind
{
    Error,
    Warning,
};

using ReportHandler = void (*)(ReportKind kind, const char* message, const char* file, int line);

// Installs the handler (null restores the default) and returns the previous one.
ReportHandler SetReportHandler(ReportHandler handler);

void Report(ReportKind kind, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
} // namespace Nakri

#define NAKRI_REPORT_ERROR(...) ::Nakri::Report(::Nakri::ReportKind::Error, __FILE__, __LINE__, __VA_ARGS__)
#define NAKRI_REPORT_WARNING(...) ::Nakri::Report(::Nakri::ReportKind::Warning, __FILE__, __LINE__, __VA_ARGS__)

// Reports an error and returns from the calling function.
#define NAKRI_ERROR_RETURN(retval, ...)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        NAKRI_REPORT_ERROR(__VA_ARGS__);                                                                               \
        return retval;                                                                                                 \
    } while (0)
