/*
 * Tests each array box against four boxes held one per lane, and stops at the first array box that
 * overlaps a lane.
 */
#include "Runtime/Services/Modules/BoxOverlap.h"

#include <cmath>

static_assert(sizeof(AABB) == 24, "the raycast module passes boxes of six floats");

bool AnyBoxOverlapsFour(const FourBoxes& four, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        bool any = false;
        // No early exit inside the lanes: the loop stays branch-free per box.
        for (int lane = 0; lane < 4; ++lane)
        {
            const bool x = std::fabs(box.m_Center.x - four.centerX[lane]) <= box.m_Extent.x + four.extentX[lane];
            const bool y = std::fabs(box.m_Center.y - four.centerY[lane]) <= box.m_Extent.y + four.extentY[lane];
            const bool z = std::fabs(box.m_Center.z - four.centerZ[lane]) <= box.m_Extent.z + four.extentZ[lane];
            // The single & evaluates all three axes without short-circuiting. Centres 3 apart with
            // extents 1 and 2 still pass, since 3 <= 3.
            any |= x & y & z;
        }
        if (any)
            return true;
    }
    return false;
}
