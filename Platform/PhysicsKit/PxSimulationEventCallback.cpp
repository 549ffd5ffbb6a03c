/*
 * Copies a contact report's points into a caller's array, cut to the smaller count; a null array
 * on either side gives 0.
 */
#include "Platform/PhysicsKit/PxSimulationEventCallback.h"

namespace physicskit
{
PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
{
    if (userBuffer == nullptr || contactPoints == nullptr)
        return 0;
    const PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
    for (PxU32 i = 0; i < count; ++i)
        userBuffer[i] = contactPoints[i];
    return count;
}
} // namespace physicskit
