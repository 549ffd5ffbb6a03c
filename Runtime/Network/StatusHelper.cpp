/*
 * Sorts HTTP statuses into redirects, final ones and neither.
 */
#include "Runtime/Network/StatusHelper.h"

namespace
{
bool IsInRedirectRange(int64_t status)
{
    // Below 300 the unsigned subtraction wraps to a huge value, so one comparison tests both ends
    // of the range.
    return static_cast<uint64_t>(status) - 300u <= 8u;
}
} // namespace

bool StatusHelper::IsRedirect(int64_t status)
{
    return IsInRedirectRange(status) && status != 304 && status != 306;
}

bool StatusHelper::IsFinal(int64_t status)
{
    if (IsInRedirectRange(status))
        return status == 304 || status == 306;
    return status != 100 && status != 101;
}
