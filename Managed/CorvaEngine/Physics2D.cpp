/*
 * Turns the many overloads of the scripts' 2D queries into a few engine calls. The shorter
 * overloads fill in an infinite distance, the default layers and an unbounded depth range, and the
 * fullest legacy form packs mask and depths into a ContactFilter2D. The Internal_ methods then
 * pass the addresses of their by-value copies to a named InternalCall; ray intersections skip the
 * filter and call the engine directly. Each method that makes an engine call first runs
 * s_Statics.Ensure, so the overloads above it need not. Register picks every overload by its exact
 * signature.
 */
#include "Managed/CorvaEngine/Physics2D.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Physics2D::s_Class{Nakri::DescribeClass<Physics2D>("CorvaEngine", "Physics2D")};

// Null until InitializeStatics has run.
System::Collections::Generic::List<System::Object*>* Physics2D::s_LastDisabledRigidbody2D = nullptr;

namespace
{
using HitArray = Nakri::Array<RaycastHit2D>;
// Short names for the header's constants; the overloads below use them as their defaults, so a
// changed default belongs in the header.
constexpr float kInfinity = Physics2D::kInfinity;
// The value is -5, in binary all ones except bit 2 (...11111011). Bit n stands for layer n, so
// layer 2 alone is left out.
constexpr int32_t kDefaultLayers = Physics2D::kDefaultRaycastLayers;

// Ties the initialiser to the Ensure calls below. A new method that calls the engine itself needs
// its own Ensure to keep to the same order.
Nakri::StaticInitializer s_Statics{&Physics2D::InitializeStatics};
} // namespace

void Physics2D::InitializeStatics()
{
    // Each run makes a fresh list and replaces the one held before.
    s_LastDisabledRigidbody2D = System::Collections::Generic::List<System::Object*>::New();
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction)
{
    // The shorter forms go straight to the six-argument one rather than through each other. Depths
    // from -infinity to infinity leave the depth range open at both ends.
    return Raycast(origin, direction, kInfinity, kDefaultLayers, -kInfinity, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance)
{
    // Raycast(o, d, 5) thus becomes distance 5, mask -5 and depths from -infinity to infinity.
    return Raycast(origin, direction, distance, kDefaultLayers, -kInfinity, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // The mask replaces the default entirely, so layer 2 is included if its bit is set: a mask of
    // 4 selects layer 2 alone.
    return Raycast(origin, direction, distance, layerMask, -kInfinity, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth)
{
    // Only the lower depth bound is the caller's; the upper one stays open.
    return Raycast(origin, direction, distance, layerMask, minDepth, kInfinity);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    // The filter is built anew from the arguments, so nothing carries over from an earlier cast.
    const ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    // Zeroed first, because the record is returned whether or not the engine writes a hit to it.
    RaycastHit2D hit{};
    // The returned int32_t is dropped; callers learn of a miss from the record itself, by its null
    // collider.
    Internal_Raycast(origin, direction, distance, filter, &hit);
    return hit;
}

int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, HitArray* results)
{
    // Here the caller's own filter is used as given, with no legacy filter built; only the
    // distance is filled in.
    return Raycast(origin, direction, contactFilter, results, kInfinity);
}

int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, HitArray* results,
                           float distance)
{
    // The order of arguments changes here: distance comes last in the public form but third in the
    // internal one, ahead of the filter.
    return Internal_RaycastNonAlloc(origin, direction, distance, contactFilter, results);
}

int32_t Physics2D::RaycastNonAlloc(Vector2 origin, Vector2 direction, HitArray* results, float distance,
                                   int32_t layerMask)
{
    // Distance and mask have no defaults in this family; only the depths can be left out.
    return RaycastNonAlloc(origin, direction, results, distance, layerMask, -kInfinity, kInfinity);
}

int32_t Physics2D::RaycastNonAlloc(Vector2 origin, Vector2 direction, HitArray* results, float distance,
                                   int32_t layerMask, float minDepth, float maxDepth)
{
    const ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    // Shares its engine call with the ContactFilter2D forms of Raycast, so both follow the same
    // rules for filling results. The number returned says how many leading entries this call
    // wrote; later entries may be left from an earlier one.
    return Internal_RaycastNonAlloc(origin, direction, distance, filter, results);
}

int32_t Physics2D::LinecastNonAlloc(Vector2 start, Vector2 end, HitArray* results, int32_t layerMask)
{
    // The two end points fix the length of the cast, so there is no distance to pass.
    return LinecastNonAlloc(start, end, results, layerMask, -kInfinity, kInfinity);
}

int32_t Physics2D::LinecastNonAlloc(Vector2 start, Vector2 end, HitArray* results, int32_t layerMask, float minDepth,
                                    float maxDepth)
{
    const ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    // Mask and depths reach the engine inside the filter, just as for a ray cast; only the call
    // differs.
    return Internal_LinecastNonAlloc(start, end, filter, results);
}

HitArray* Physics2D::GetRayIntersectionAll(Ray ray)
{
    // Fills in both defaults at once. Unlike the other ray casts, this family has no depth bounds
    // to open.
    return GetRayIntersectionAll(ray, kInfinity, kDefaultLayers);
}

HitArray* Physics2D::GetRayIntersectionAll(Ray ray, float distance)
{
    return GetRayIntersectionAll(ray, distance, kDefaultLayers);
}

HitArray* Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    // Ensure comes first here because this overload calls the engine itself; the two shorter ones
    // reach it through this method.
    s_Statics.Ensure();
    // The mask goes to the engine as a plain integer, with no ContactFilter2D made from it. The
    // string names an INTERNAL_CALL_ function although no C++ method of that name is declared.
    static constinit InternalCall<HitArray*(Ray*, float, int32_t)> call(
        "CorvaEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll");
    return call(&ray, distance, layerMask);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int32_t layerMask)
{
    // The mask has to be given: no overload falls back to the default layers.
    return OverlapPoint(point, layerMask, -kInfinity, kInfinity);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int32_t layerMask, float minDepth, float maxDepth)
{
    const ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    // A single collider comes back rather than an array, so one call cannot report several that
    // overlap at the point.
    return Internal_OverlapPoint(point, filter);
}

bool Physics2D::get_queriesHitTriggers()
{
    s_Statics.Ensure();
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.Physics2D::get_queriesHitTriggers");
    // Asks the engine at each call and caches nothing, so a changed setting shows at once.
    return call().IsTrue();
}

Rigidbody2D* Physics2D::GetRigidbodyFromInstanceID(int32_t instanceID)
{
    s_Statics.Ensure();
    static constinit InternalCall<Rigidbody2D*(int32_t)> call("CorvaEngine.Physics2D::GetRigidbodyFromInstanceID");
    // The result can be null, so callers have to test it before use.
    return call(instanceID);
}

Collider2D* Physics2D::GetColliderFromInstanceID(int32_t instanceID)
{
    s_Statics.Ensure();
    static constinit InternalCall<Collider2D*(int32_t)> call("CorvaEngine.Physics2D::GetColliderFromInstanceID");
    // Differs from the Rigidbody2D lookup only in the engine function and the class asked for; an
    // ID that names a Rigidbody2D gives null here.
    return call(instanceID);
}

int32_t Physics2D::Internal_Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                    RaycastHit2D* hit)
{
    s_Statics.Ensure();
    static constinit InternalCall<int32_t(Vector2*, Vector2*, float, ContactFilter2D*, RaycastHit2D*)> call(
        "CorvaEngine.Physics2D::INTERNAL_CALL_Internal_Raycast");
    // The engine takes pointers, and the by-value parameters supply copies it can address. These
    // copies end with this method; hit is the caller's record and outlives it.
    return call(&origin, &direction, distance, &contactFilter, hit);
}

int32_t Physics2D::Internal_RaycastNonAlloc(Vector2 origin, Vector2 direction, float distance,
                                            ContactFilter2D contactFilter, HitArray* results)
{
    // No Ensure is needed at this step, since the method called next runs it before reaching the
    // engine.
    return INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, distance, &contactFilter, results);
}

// Kept apart from its by-value wrapper because it is registered as a method of its own, so it can
// be entered without passing through Internal_RaycastNonAlloc. That is why Ensure stands here.
int32_t Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc(Vector2* origin, Vector2* direction, float distance,
                                                          ContactFilter2D* contactFilter, HitArray* results)
{
    s_Statics.Ensure();
    static constinit InternalCall<int32_t(Vector2*, Vector2*, float, ContactFilter2D*, HitArray*)> call(
        "CorvaEngine.Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc");
    return call(origin, direction, distance, contactFilter, results);
}

int32_t Physics2D::Internal_LinecastNonAlloc(Vector2 start, Vector2 end, ContactFilter2D contactFilter,
                                             HitArray* results)
{
    // Wrapper and engine call are one method here, unlike the non-allocating ray cast, so Ensure
    // and the taking of addresses sit together.
    s_Statics.Ensure();
    static constinit InternalCall<int32_t(Vector2*, Vector2*, ContactFilter2D*, HitArray*)> call(
        "CorvaEngine.Physics2D::INTERNAL_CALL_Internal_LinecastNonAlloc");
    return call(&start, &end, &contactFilter, results);
}

Collider2D* Physics2D::Internal_OverlapPoint(Vector2 point, ContactFilter2D contactFilter)
{
    s_Statics.Ensure();
    static constinit InternalCall<Collider2D*(Vector2*, ContactFilter2D*)> call(
        "CorvaEngine.Physics2D::INTERNAL_CALL_Internal_OverlapPoint");
    // The filter is passed by address too, as a copy private to this call.
    return call(&point, &contactFilter);
}

// The aliases spell out each overload's signature, since the address of an overloaded method is
// ambiguous without a cast. Two Raycast forms take four arguments, for example: HitMask ends in a
// float and a mask, Filtered in a filter and an array. A changed signature needs its alias changed
// as well, or the cast no longer compiles.
void Physics2D::Register(Nakri::ImageBuilder& image)
{
    using Hit = RaycastHit2D (*)(Vector2, Vector2);
    using HitDistance = RaycastHit2D (*)(Vector2, Vector2, float);
    using HitMask = RaycastHit2D (*)(Vector2, Vector2, float, int32_t);
    using HitMinDepth = RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float);
    using HitDepths = RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float, float);
    using Filtered = int32_t (*)(Vector2, Vector2, ContactFilter2D, HitArray*);
    using FilteredDistance = int32_t (*)(Vector2, Vector2, ContactFilter2D, HitArray*, float);
    using NonAlloc = int32_t (*)(Vector2, Vector2, HitArray*, float, int32_t);
    using NonAllocDepths = int32_t (*)(Vector2, Vector2, HitArray*, float, int32_t, float, float);
    using Line = int32_t (*)(Vector2, Vector2, HitArray*, int32_t);
    using LineDepths = int32_t (*)(Vector2, Vector2, HitArray*, int32_t, float, float);
    using Intersections = HitArray* (*)(Ray);
    using IntersectionsDistance = HitArray* (*)(Ray, float);
    using IntersectionsMask = HitArray* (*)(Ray, float, int32_t);
    using Overlap = Collider2D* (*)(Vector2, int32_t);
    using OverlapDepths = Collider2D* (*)(Vector2, int32_t, float, float);
    // The field is registered with the prefix m_ while the C++ member has s_, so a search for one
    // name misses the other. All seven Raycast overloads share one registered name and are told
    // apart by their parameters.
    image.Class<Physics2D>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("m_LastDisabledRigidbody2D", &s_LastDisabledRigidbody2D, Nakri::kFieldPrivate)
        .Method<static_cast<Hit>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<HitDistance>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<HitMask>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<HitMinDepth>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<HitDepths>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<Filtered>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<FilteredDistance>(&Physics2D::Raycast)>("Raycast")
        .Method<static_cast<NonAlloc>(&Physics2D::RaycastNonAlloc)>("RaycastNonAlloc")
        .Method<static_cast<NonAllocDepths>(&Physics2D::RaycastNonAlloc)>("RaycastNonAlloc")
        .Method<static_cast<Line>(&Physics2D::LinecastNonAlloc)>("LinecastNonAlloc")
        .Method<static_cast<LineDepths>(&Physics2D::LinecastNonAlloc)>("LinecastNonAlloc")
        .Method<static_cast<Intersections>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll")
        .Method<static_cast<IntersectionsDistance>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll")
        .Method<static_cast<IntersectionsMask>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll")
        .Method<static_cast<Overlap>(&Physics2D::OverlapPoint)>("OverlapPoint")
        .Method<static_cast<OverlapDepths>(&Physics2D::OverlapPoint)>("OverlapPoint")
        .Method<&Physics2D::get_queriesHitTriggers>("get_queriesHitTriggers")
        .Method<&Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc>("INTERNAL_CALL_Internal_RaycastNonAlloc",
                                                                    Nakri::kMethodPrivate)
        .Method<&Physics2D::GetRigidbodyFromInstanceID>("GetRigidbodyFromInstanceID")
        .Method<&Physics2D::GetColliderFromInstanceID>("GetColliderFromInstanceID")
        .Method<&Physics2D::Internal_Raycast>("Internal_Raycast", Nakri::kMethodPrivate)
        .Method<&Physics2D::Internal_RaycastNonAlloc>("Internal_RaycastNonAlloc", Nakri::kMethodPrivate)

        .Method<&Physics2D::Internal_LinecastNonAlloc>("Internal_LinecastNonAlloc", Nakri::kMethodPrivate)
        .Method<&Physics2D::Internal_OverlapPoint>("Internal_OverlapPoint", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
