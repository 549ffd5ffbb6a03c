/*
 * Supplies the default contact callbacks; its filter decides from the two fixtures' filter data
 * alone.
 */
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

#include "Runtime/Physics2D/Solver/s2Fixture.h"

constinit s2ContactFilter s2_defaultFilter;
constinit s2ContactListener s2_defaultListener;

bool s2ContactFilter::ShouldCollide(s2Fixture* fixtureA, s2Fixture* fixtureB)
{
    const s2Filter& filterA = fixtureA->GetFilterData();
    const s2Filter& filterB = fixtureB->GetFilterData();
    // Groups 3 and 3 collide, -3 and -3 don't; 0 and 0 go on to the masks.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}
