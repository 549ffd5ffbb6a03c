#pragma once

// The system log: one formatted message on standard error, ended with a
// newline when it does not end with one. Any thread.

#include <cstdarg>

namespace uikit
{
void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SystemLogV(const char* format, va_list args);
} // namespace uikit
