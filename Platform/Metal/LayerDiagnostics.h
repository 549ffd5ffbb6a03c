#pragma once

// The layer's reports of misuse and of what GL refused: each site reports
// once (its own flag), through the log, so that a frame loop does not flood
// it.

#include <atomic>

namespace metal
{
// Logs the printf-style message as an error the first time the flag is
// set; later calls with the same flag do nothing.
void ReportOnce(std::atomic<bool>& reported, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Empties the calling thread's GL error queue before a call whose error the
// layer checks.
void ClearGLErrors();
} // namespace metal
