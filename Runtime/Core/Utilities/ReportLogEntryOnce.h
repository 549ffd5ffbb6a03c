#pragma once

#include <cstdint>

// Reports a message once per (message, mode, instance ID) while the set of
// reported messages exists (between the runtime initialisation and cleanup).
void ReportLogEntryOnce(const char* message, int32_t mode, int32_t instanceID);
void ClearReportedMessages();
