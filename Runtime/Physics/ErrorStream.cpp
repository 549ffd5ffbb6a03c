#include "Runtime/Physics/ErrorStream.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>

using namespace physicskit;

void ErrorStream::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
        return;
    // The kit's text is an argument, never a format: it may hold '%'.
    char text[kMaxMessageLength + 1];
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message != nullptr ? message : "");
    if (code == PxErrorCode::eDEBUG_INFO)
    {
        ReportLogEntry(text, 0, "", 0, kLogModeLog, 0, 0, 0);
        return;
    }
    ReportLogEntry(text, 0, file != nullptr ? file : "", line, kLogModeError, 0, 0, 0);
}
