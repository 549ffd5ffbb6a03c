#include "Platform/Metal/LayerDiagnostics.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <GLES3/gl32.h>

#include <cstdarg>
#include <cstdio>

namespace metal
{
void ReportOnce(std::atomic<bool>& reported, const char* format, ...)
{
    if (reported.exchange(true))
        return;
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    LogReportFormat(kLogModeError, 0, "%s", message);
}

void ClearGLErrors()
{
    // A lost context may answer its error a few times; never loop on it.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
} // namespace metal
