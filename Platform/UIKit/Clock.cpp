/*
 * Reads CLOCK_MONOTONIC as seconds, so setting the wall clock does not move it; 2 s and 500000000
 * ns give 2.5.
 */
#include "Platform/UIKit/Clock.h"

#include <ctime>

namespace uikit
{
namespace
{
class MonotonicClock : public Clock
{
public:
    double Now() const override
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
};
} // namespace

Clock& SystemClock()
{
    static MonotonicClock clock;
    return clock;
}
} // namespace uikit
