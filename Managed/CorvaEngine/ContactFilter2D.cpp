/*
 * Fills, normalises and registers the value type that tells the 2D queries which contacts to
 * accept. The two setters each store their values and switch on the matching use flag, and
 * SetDepth also runs Normalize so that its range ends up finite and ordered. CreateLegacyFilter
 * builds a whole filter from zeroed memory through those setters. Code that writes the depth or
 * angle fields directly has to call Normalize itself.
 */
#include "Managed/CorvaEngine/ContactFilter2D.h"

#include "Managed/CorvaEngine/Physics2D.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

// The struct holds only bools, an integer and floats, which is what allows the reference-free
// flag; a field holding a managed reference would make it untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ContactFilter2D>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::ContactFilter2D>("CorvaEngine", "ContactFilter2D",
                                                           Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// The six bools fill bytes 0 to 5, and two bytes of padding bring the mask to its 4-byte alignment
// at 8. Adding or moving a field stops the build here instead of shifting what the queries read.
static_assert(offsetof(ContactFilter2D, layerMask) == 8 && offsetof(ContactFilter2D, minDepth) == 12 &&
                  offsetof(ContactFilter2D, maxDepth) == 16 && offsetof(ContactFilter2D, minNormalAngle) == 20 &&
                  offsetof(ContactFilter2D, maxNormalAngle) == 24 && sizeof(ContactFilter2D) == 28 &&
                  std::is_trivially_copyable_v<ContactFilter2D>,
              "six flag bytes, the mask, two depths and two angles");

namespace
{
constexpr float kLowestFloat = -3.4028235e38f;
constexpr float kHighestFloat = 3.4028235e38f;
} // namespace

void ContactFilter2D::Normalize()
{
    // Infinity of either sign and NaN all open this end of the range, so even a positive infinite
    // minimum becomes the lowest float.
    if (!std::isfinite(minDepth))
        minDepth = kLowestFloat;
    if (!std::isfinite(maxDepth))
        maxDepth = kHighestFloat;
    // Runs after both ends are finite, because a comparison with NaN is false and would skip the
    // swap. SetDepth(5, -2) ends as -2 to 5.
    if (maxDepth < minDepth)
        std::swap(minDepth, maxDepth);
    // NaN is tested first because std::clamp would hand it back unchanged. Otherwise -10 becomes 0
    // and 400 becomes 359.9999.
    minNormalAngle = std::isnan(minNormalAngle) ? 0.0f : std::clamp(minNormalAngle, 0.0f, kNormalAngleUpperLimit);
    maxNormalAngle =
        std::isnan(maxNormalAngle) ? kNormalAngleUpperLimit : std::clamp(maxNormalAngle, 0.0f, kNormalAngleUpperLimit);
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

void ContactFilter2D::SetLayerMask(int32_t mask)
{
    // Every bit pattern is a valid mask, so Normalize is not needed here.
    layerMask = mask;
    useLayerMask = true;
}

void ContactFilter2D::SetDepth(float minimum, float maximum)
{
    minDepth = minimum;
    maxDepth = maximum;
    useDepth = true;
    // Normalises the angle pair as well, since Normalize works on the whole filter.
    Normalize();
}

ContactFilter2D ContactFilter2D::CreateLegacyFilter(int32_t mask, float minimum, float maximum)
{
    ContactFilter2D filter;
    // Also zeroes the two padding bytes, which the member initialisers need not touch. The angles
    // stay 0 with their flag off.
    std::memset(&filter, 0, sizeof(filter));
    filter.useTriggers = Physics2D::get_queriesHitTriggers();
    filter.SetLayerMask(mask);
    filter.SetDepth(minimum, maximum);
    return filter;
}

void ContactFilter2D::Register(Nakri::ImageBuilder& image)
{
    image.Class<ContactFilter2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("useTriggers", &ContactFilter2D::useTriggers)
        .Field("useLayerMask", &ContactFilter2D::useLayerMask)
        .Field("useDepth", &ContactFilter2D::useDepth)
        .Field("useOutsideDepth", &ContactFilter2D::useOutsideDepth)
        .Field("useNormalAngle", &ContactFilter2D::useNormalAngle)
        .Field("useOutsideNormalAngle", &ContactFilter2D::useOutsideNormalAngle)
        .Field("layerMask", &ContactFilter2D::layerMask)
        .Field("minDepth", &ContactFilter2D::minDepth)
        .Field("maxDepth", &ContactFilter2D::maxDepth)
        .Field("minNormalAngle", &ContactFilter2D::minNormalAngle)
        .Field("maxNormalAngle", &ContactFilter2D::maxNormalAngle)
        .Method<&ContactFilter2D::Normalize>("Normalize")
        .Method<&ContactFilter2D::SetLayerMask>("SetLayerMask")
        .Method<&ContactFilter2D::SetDepth>("SetDepth")
        .Method<&ContactFilter2D::CreateLegacyFilter>("CreateLegacyFilter");
}
} // namespace CorvaEngine
