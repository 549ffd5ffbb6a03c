/*
 * Prints a failed assertion to standard error and aborts the process. Null texts become "?", "nil"
 * or an empty string, because passing null to %s is undefined.
 */
#include "Platform/UIKit/AssertionHandler.h"

#include <cstdio>
#include <cstdlib>

namespace uikit
{
void HandleAssertionFailure(const char* method, const char* object, const char* file, int32_t line,
                            const char* description)
{
    std::fprintf(stderr, "*** Assertion failure in %s (%s), %s:%d\n*** %s\n", method != nullptr ? method : "?",
                 object != nullptr ? object : "nil", file != nullptr ? file : "?", static_cast<int>(line),
                 description != nullptr ? description : "");
    std::fflush(stderr);
    std::abort();
}
} // namespace uikit
