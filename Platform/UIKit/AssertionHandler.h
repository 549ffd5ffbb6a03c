#pragma once

#include <cstdint>

namespace uikit
{
// The platform's handler of a failed programming assertion: writes the
// method, the object, the file, the line and the description to standard
// error and ends the process.
[[noreturn]] void HandleAssertionFailure(const char* method, const char* object, const char* file, int32_t line,
                                         const char* description);
} // namespace uikit
