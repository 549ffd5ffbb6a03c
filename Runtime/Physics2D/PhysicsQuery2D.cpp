/*
 * Answers line, ray and point queries against the 2D physics world with a filter for triggers,
 * layers, depth and normal angle. The line queries share RunLineQuery: it first lists the
 * colliders that hold the start point, then casts the ray for the places that are left, and sorts
 * by fraction. The world calls back into the query objects, whose return values steer the cast,
 * while the hits gather in a list on the caller's stack. GetRayIntersection builds on the same
 * path: it collects candidates along the ray's projection onto the plane, then checks where the
 * ray crosses the z of the collider found.
 */
#include "Runtime/Physics2D/PhysicsQuery2D.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Collision.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2Shape.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The finite limits that stand in for infinite depth bounds.
constexpr float kLowestFloat = -3.4028235e38f;
constexpr float kHighestFloat = 3.4028235e38f;
constexpr float kRadiansToDegrees = 57.295779513f;
// Segments shorter than this cast nothing: 2^-46, squared length.
constexpr float kMinSegmentSqrLength = 1.4210855e-14f;
// A ray whose z changes by no more than this counts as parallel to the colliders' planes.
constexpr float kConstantDepthTolerance = 0.000001f;

Collider2D* ColliderOf(const s2Fixture* fixture)
{
    void* data = fixture != nullptr ? fixture->GetUserData() : nullptr;
    return data != nullptr ? static_cast<Collider2D*>(static_cast<IAttachedCollider2D*>(data)) : nullptr;
}

// The collider's Transform z. A game object's Transform is its first
// component as a rule: that one is looked at before the search through all.
float DepthOf(const Collider2D& collider)
{
    const GameObject& gameObject = collider.GetGameObject();
    const TypeRecord& transformType = TypeRecords::Transform;
    // The unsigned subtraction tests both ends of the type range at once. With a first index of 10
    // and 3 descendants, index 12 gives 2 and passes, while index 9 wraps round to a huge number
    // and fails.
    Transform* transform = nullptr;
    if (gameObject.GetComponentCount() > 0 &&
        uint32_t(gameObject.GetComponentTypeIndexAtIndex(0)) - transformType.runtimeTypeIndex <
            transformType.descendantCount)
        transform = static_cast<Transform*>(gameObject.GetComponentPtrAtIndex(0));
    else
        transform = gameObject.GetTransformPtr();
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

bool IsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}

bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetQueriesStartInColliders();
}

// Null without a manager or a world; the queries then find nothing.
const s2World* QueryWorld()
{
    const PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

// The filter and the project settings must both allow triggers; neither can turn them on alone.
bool ReportsTrigger(const ContactFilter2D& filter)
{
    return filter.useTriggers && QueriesHitTriggers();
}

// The layer and depth steps shared by the ray and the overlap queries.
bool PassesLayerAndDepth(const ContactFilter2D& filter, const Collider2D& collider)
{
    if (filter.useLayerMask && (filter.layerMask & (1 << (collider.GetGameObject().GetLayer() & 31))) == 0)
        return false;
    if (filter.useDepth)
    {
        const float z = DepthOf(collider);
        const bool inside = filter.minDepth <= z && z <= filter.maxDepth;
        // The flag turns the range inside out. With depths 0 to 5 and z 3, inside is true: the
        // collider passes with the flag off and is refused with it on. The bounds themselves count
        // as inside.
        if (inside == filter.useOutsideDepth)
            return false;
    }
    return true;
}

// The collider of a fixture that an overlap may report: not a trigger the
// filter leaves out, not the ignored collider or body, in the filter's
// layers and depths; null otherwise.
Collider2D* OverlapCandidate(s2Fixture* fixture, const ContactFilter2D& filter, const Collider2D* ignoreCollider,
                             const s2Body* ignoreBody)
{
    Collider2D* collider = ColliderOf(fixture);
    if (collider == nullptr)
        return nullptr;
    if (fixture->IsSensor() && !ReportsTrigger(filter))
        return nullptr;
    // A null ignoreBody means that no body is ignored; without that test, a fixture with no body
    // would match it.
    if (collider == ignoreCollider || (ignoreBody != nullptr && fixture->GetBody() == ignoreBody))
        return nullptr;
    return PassesLayerAndDepth(filter, *collider) ? collider : nullptr;
}

// Fewer than two need no order, nor the sort's buffer.
void SortByDepth(Collider2DList& colliders)
{
    if (colliders.size() < 2)
        return;
    // Stable, so colliders of equal depth keep the order in which the world reported them.
    std::stable_sort(colliders.begin(), colliders.end(),
                     [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
}

void SortByFraction(RaycastHit2DList& hits)
{
    if (hits.size() < 2)
        return;
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// A query meets few colliders: its list starts in storage of its own, and
// only more than that many are allocated, still under the list's label.
template <class T, size_t Count> struct ListStorage
{
    alignas(T) unsigned char bytes[Count * sizeof(T)];

    // The list starts empty with room for Count items in bytes, so the storage must outlive it.
    // The queries below declare the storage first, which makes the list go first at the end of the
    // scope.
    dynamic_array<T> MakeList(MemLabel label) { return dynamic_array<T>(reinterpret_cast<T*>(bytes), 0, Count, label); }
};
constexpr size_t kListedOnStack = 8;
using HitStorage = ListStorage<RaycastHit2D, kListedOnStack>;
using ColliderStorage = ListStorage<Collider2D*, kListedOnStack>;
} // namespace

namespace
{
// The queries take it inline: it runs once per query.
[[gnu::always_inline]] inline void NormalizeFilter(ContactFilter2D& filter)
{
    // An infinite bound means no limit on its side, whatever its sign.
    if (std::isinf(filter.minDepth))
        filter.minDepth = kLowestFloat;
    if (std::isinf(filter.maxDepth))
        filter.maxDepth = kHighestFloat;
    // After this the range is in order: 5 and -5 become -5 and 5. GetRayIntersection relies on it
    // for rays that run towards negative z.
    if (filter.minDepth > filter.maxDepth)
        std::swap(filter.minDepth, filter.maxDepth);

    // Written as a negated test so that NaN also becomes 0. Both angles end within [0,
    // kMaxNormalAngle].
    if (!(filter.minNormalAngle >= 0.0f) || std::isinf(filter.minNormalAngle))
        filter.minNormalAngle = 0.0f;
    else if (filter.minNormalAngle > ContactFilter2D::kMaxNormalAngle)
        filter.minNormalAngle = ContactFilter2D::kMaxNormalAngle;
    if (std::isnan(filter.maxNormalAngle) || std::isinf(filter.maxNormalAngle) ||
        filter.maxNormalAngle > ContactFilter2D::kMaxNormalAngle)
        filter.maxNormalAngle = ContactFilter2D::kMaxNormalAngle;
    else if (filter.maxNormalAngle < 0.0f)
        filter.maxNormalAngle = 0.0f;
    // Last, because the replacements above may themselves leave the two angles out of order.
    if (filter.minNormalAngle > filter.maxNormalAngle)
        std::swap(filter.minNormalAngle, filter.maxNormalAngle);
}
} // namespace

void ContactFilter2D::NormalizeForQuery()
{
    NormalizeFilter(*this);
}

// The return value steers the world's cast: -1 passes over this fixture and leaves the ray as it
// is, while a fraction cuts the ray there, so that fixtures farther away need not be reported. The
// cheap checks come before the depth and the angle.
float Raycast2DQuery::ReportFixture(s2Fixture* fixture, const s2Vec2& point, const s2Vec2& normal, float fraction)
{
    Collider2D* collider = ColliderOf(fixture);
    if (collider == nullptr)
        return -1.0f;
    if (fixture->IsSensor() && !ReportsTrigger(m_Filter))
        return -1.0f;
    if (collider == m_IgnoreCollider)
        return 1.0f;
    if (!PassesLayerAndDepth(m_Filter, *collider))
        return -1.0f;
    if (m_Filter.useNormalAngle)
    {
        // The arc tangent gives -180 to 180 degrees, and the next line folds negative angles up.
        // Taking kMaxNormalAngle as 360, the normal (0, -1) gives about -90, the floor gives -1,
        // and the result is about 270.
        float angle = std::atan2(normal.y, normal.x) * kRadiansToDegrees;
        angle -= std::floor(angle / ContactFilter2D::kMaxNormalAngle) * ContactFilter2D::kMaxNormalAngle;
        const bool inside = m_Filter.minNormalAngle <= angle && angle <= m_Filter.maxNormalAngle;
        // The same inversion as for depth: a hit passes when it is inside with the flag off or
        // outside with it on.
        if (inside == m_Filter.useOutsideNormalAngle)
            return -1.0f;
    }

    // Distances are measured once the cast is done, for the hits it kept.
    if (m_NearestOnly)
    {
        // The nearest hit alone: the first is kept, a nearer one takes its
        // place, and of equal fractions another collider's later one.
        if (m_Results.empty())
            m_Results.emplace_back();
        else if (m_Results[0].collider == collider ? !(fraction < m_Results[0].fraction)
                                                   : !(fraction <= m_Results[0].fraction))
            return m_Results[0].fraction;
        // The one entry is reused for a nearer hit, so its fields are overwritten. FinishDistances
        // replaces the zero distance after the cast.
        RaycastHit2D& kept = m_Results[0];
        kept.centroid = kept.point = Vector2f(point.x, point.y);
        kept.normal = Vector2f(normal.x, normal.y);
        kept.distance = 0.0f;
        kept.fraction = fraction;
        kept.collider = collider;
        return fraction;
    }
    RaycastHit2D hit;
    hit.centroid = hit.point = Vector2f(point.x, point.y);
    hit.normal = Vector2f(normal.x, normal.y);
    hit.fraction = fraction;
    hit.collider = collider;
    return KeepHit(hit);
}

// Keeps one hit per collider and at most m_Limit hits from index m_First on; the entries before it
// are the start hits. The limit must be at least 1, or there would be no kept hit to compare with;
// RunLineQuery returns before the cast when no place is left.
float Raycast2DQuery::KeepHit(const RaycastHit2D& hit)
{
    // From the first result: a collider holding the start keeps its start hit.
    for (size_t i = 0; i < m_Results.size(); ++i)
    {
        RaycastHit2D& known = m_Results[i];
        if (known.collider != hit.collider)
            continue;
        // A collider may have several fixtures, and the world does not report them in order of
        // distance. If the known hit lies at 0.6, one at 0.4 replaces it and a later one at 0.5 is
        // dropped.
        if (hit.fraction < known.fraction)
            known = hit;
        return ClipFraction();
    }
    if (m_Results.size() - m_First < m_Limit)
    {
        m_Results.push_back(hit);
        return ClipFraction();
    }
    // Full: the farthest kept hit leaves, unless the new one lies beyond it;
    // the new hit goes last, after the ones that stay.
    const size_t farthest = FarthestKept();
    if (hit.fraction > m_Results[farthest].fraction)
        return m_Results[farthest].fraction;
    // Closes the gap and puts the new hit at the end. With a limit of 3 and kept fractions 0.2,
    // 0.9 and 0.5, a new 0.4 gives 0.2, 0.5, 0.4, whereas a new 0.95 has already been turned away
    // above.
    std::move(m_Results.begin() + farthest + 1, m_Results.end(), m_Results.begin() + farthest);
    m_Results.back() = hit;
    return ClipFraction();
}

Overlap2DQueryBase::Overlap2DQueryBase(const ContactFilter2D& filter, const Collider2D* ignoreCollider,
                                       const s2Body* ignoreBody, Collider2DList& results)
    : m_Filter(filter), m_IgnoreCollider(ignoreCollider), m_IgnoreBody(ignoreBody), m_Results(results)
{
}

// Returns true on every path, so the world reports all the fixtures in the box.
bool Overlap2DQueryBase::ReportFixture(s2Fixture* fixture)
{
    Collider2D* collider = OverlapCandidate(fixture, m_Filter, m_IgnoreCollider, m_IgnoreBody);
    if (collider == nullptr)
        return true;
    // A collider with several fixtures is listed once, and the search spares it another shape
    // test. One whose fixture failed the test is not in the list, so its other fixtures still get
    // their chance.
    if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    if (TestFixture(*fixture))
        m_Results.push_back(collider);
    return true;
}

// The derived class supplies the box and the exact test. The box alone is not enough, as the world
// compares it with the fixtures' boxes and not with their shapes.
void Overlap2DQueryBase::Run()
{
    const s2World* world = QueryWorld();
    if (world == nullptr)
        return;
    s2AABB box;
    GetAABB(box.lowerBound, box.upperBound);
    world->QueryAABB(this, box);
    SortByDepth(m_Results);
}

OverlapPointQuery2D::OverlapPointQuery2D(const ContactFilter2D& filter, const Collider2D* ignoreCollider,
                                         const Vector2f& point, Collider2DList& results)
    : Overlap2DQueryBase(filter, ignoreCollider, nullptr, results), m_Point(point)
{
}

void OverlapPointQuery2D::GetAABB(s2Vec2& lower, s2Vec2& upper) const
{
    // A box of no size still meets the fixture boxes that contain the point.
    lower = upper = s2Vec2(m_Point.x, m_Point.y);
}

bool OverlapPointQuery2D::TestFixture(const s2Fixture& fixture) const
{
    return fixture.GetShape()->TestPoint(fixture.GetBody()->GetTransform(), s2Vec2(m_Point.x, m_Point.y));
}

namespace
{
// The line queries' start test: the colliders holding the start, as the
// point overlap finds them (each once, in Transform z order), go straight
// into the hit list as hits at the start.
class StartPointHits final : public s2QueryCallback
{
public:
    StartPointHits(const ContactFilter2D& filter, const Collider2D* ignoreCollider, const Vector2f& point,
                   RaycastHit2DList& hits)
        : m_Filter(filter), m_IgnoreCollider(ignoreCollider), m_Point(point), m_Hits(hits), m_First(hits.size())
    {
    }

    bool ReportFixture(s2Fixture* fixture) override
    {
        Collider2D* collider = OverlapCandidate(fixture, m_Filter, m_IgnoreCollider, nullptr);
        if (collider == nullptr)
            return true;
        // Looks from m_First on, so entries that were in the list before this test are not taken
        // for its own.
        for (size_t i = m_First; i < m_Hits.size(); ++i)
            if (m_Hits[i].collider == collider)
                return true;
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), s2Vec2(m_Point.x, m_Point.y)))
        {
            // The normal is the same for all start hits and is filled in by Finish.
            RaycastHit2D& hit = m_Hits.emplace_back();
            hit.centroid = hit.point = m_Point;
            hit.collider = collider;
        }
        return true;
    }

    // After the world query: the hits in depth order, facing back along the line.
    void Finish(const Vector2f& end)
    {
        if (m_Hits.size() == m_First)
            return;
        if (m_Hits.size() - m_First > 1)
            std::stable_sort(m_Hits.begin() + m_First, m_Hits.end(),
                             [](const RaycastHit2D& a, const RaycastHit2D& b)
                             { return DepthOf(*a.collider) < DepthOf(*b.collider); });
        // For a start (0, 0) and an end (4, 0) the normal is (-1, 0). A line of no length has no
        // direction and leaves it zero.
        const Vector2f back = m_Point - end;
        const float length = Magnitude(back);
        const Vector2f normal = length > 0.0f ? back / length : Vector2f(0.0f, 0.0f);
        for (size_t i = m_First; i < m_Hits.size(); ++i)
            m_Hits[i].normal = normal;
    }

private:
    const ContactFilter2D& m_Filter;
    const Collider2D* m_IgnoreCollider;
    Vector2f m_Point;
    RaycastHit2DList& m_Hits;
    // The list's size when the test began; what lies before it is neither sorted nor changed.
    size_t m_First;
};
} // namespace

// Taken inline by each query: a script's cast runs it once.
[[gnu::always_inline]] inline void PhysicsQuery2D::RunLineQuery(const Vector2f& start, const Vector2f& end,
                                                                const ContactFilter2D& filter,
                                                                const Collider2D* ignoreCollider, bool forceStartTest,
                                                                RaycastHit2DList& hits, size_t wanted) const
{
    const s2World* world = QueryWorld();
    if (world == nullptr)
        return;
    // The caller can force the start test even when the settings leave it out, as
    // GetRayIntersection does.
    if (forceStartTest || QueriesStartInColliders())
    {
        StartPointHits inside(filter, ignoreCollider, start, hits);
        s2AABB point;
        point.lowerBound = point.upperBound = s2Vec2(start.x, start.y);
        world->QueryAABB(&inside, point);
        // Must run before the cast, which appends its hits to the same list.
        inside.Finish(end);
    }
    // A segment too short to cast still keeps its start hits. The size test also protects the
    // subtraction below: the start test has no limit, and with 2 wanted and 3 found the unsigned
    // difference would wrap round.
    if (SqrMagnitude(end - start) <= kMinSegmentSqrLength || hits.size() >= wanted)
        return;
    Raycast2DQuery cast(filter, ignoreCollider, start, end, hits, wanted - hits.size());
    world->RayCast(&cast, s2Vec2(start.x, start.y), s2Vec2(end.x, end.y));
    cast.FinishDistances();
    // The stable sort keeps hits of equal fraction in their order, so start hits stay in depth
    // order among themselves.
    SortByFraction(hits);
}

int32_t PhysicsQuery2D::Linecast(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
                                 const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* results,
                                 int32_t capacity) const
{
    if (capacity <= 0 || results == nullptr || !IsFinite(start) || !IsFinite(end))
        return 0;
    // Normalizing changes the filter, so it is done on a copy and the caller's stays as it was.
    ContactFilter2D normalized = filter;
    NormalizeFilter(normalized);
    HitStorage storage;
    RaycastHit2DList hits = storage.MakeList(kMemTempAlloc);
    RunLineQuery(start, end, normalized, ignoreCollider, forceStartTest, hits, static_cast<size_t>(capacity));
    // The start test may find more colliders than fit: with a capacity of 2 and 3 start hits, 2
    // are copied.
    const int32_t count = std::min(capacity, static_cast<int32_t>(hits.size()));
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

int32_t PhysicsQuery2D::Raycast(const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter,
                                const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* results,
                                int32_t capacity, float distance) const
{
    // A script's NaN must not reach the world; +infinity has its own meaning.
    if (capacity <= 0 || results == nullptr || !IsFinite(origin) || !IsFinite(direction) || std::isnan(distance) ||
        distance == -std::numeric_limits<float>::infinity())
        return 0;
    // The distance alone sets the length of the cast. A zero direction puts the end on the origin,
    // which leaves just the start test.
    const float length = Magnitude(direction);
    const Vector2f unit = length > 0.0f ? direction / length : Vector2f(0.0f, 0.0f);
    const bool infinite = std::isinf(distance);
    const float castDistance = infinite ? kInfiniteDistance : distance;
    // A finite negative distance casts backwards: from (0, 0) along (1, 0) with -3, the end is
    // (-3, 0).
    Vector2f end = origin + unit * castDistance;
    // Its length is finite exactly when its square is.
    if (!std::isfinite(SqrMagnitude(end - origin)))
        end = origin + unit * kInfiniteDistance;

    ContactFilter2D normalized = filter;
    NormalizeFilter(normalized);
    HitStorage storage;
    RaycastHit2DList hits = storage.MakeList(kMemTempAlloc);
    RunLineQuery(origin, end, normalized, ignoreCollider, forceStartTest, hits, static_cast<size_t>(capacity));
    const int32_t count = std::min(capacity, static_cast<int32_t>(hits.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        results[i] = hits[static_cast<size_t>(i)];
        // An infinite cast has no useful fraction, so it is scaled back to a length along the ray:
        // a hit 7 units away has the fraction 7 / kInfiniteDistance and ends up near 7.
        if (infinite)
            results[i].fraction *= kInfiniteDistance;
    }
    return count;
}

int32_t PhysicsQuery2D::GetRayIntersection(const Ray& ray, int32_t layerMask, const Collider2D* ignoreCollider,
                                           RaycastHit2DList& results, float distance) const
{
    // Cleared before the checks, so a refused ray leaves no old results behind.
    results.clear();
    const Vector3f& origin = ray.m_Origin;
    const float length = Magnitude(ray.m_Direction);
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) || !std::isfinite(length) ||
        length <= 0.0f || std::isnan(distance) || distance == -std::numeric_limits<float>::infinity())
        return 0;
    const Vector3f direction = ray.m_Direction / length;
    const bool infinite = std::isinf(distance);
    const float castDistance = infinite ? kInfiniteDistance : distance;
    const float endZ = origin.z + direction.z * castDistance;
    // Such a ray crosses no plane of constant z, and the division by direction.z below would be by
    // nearly zero. A distance of 0 ends here too.
    if (std::fabs(origin.z - endZ) <= kConstantDepthTolerance)
        return 0;

    ContactFilter2D filter;
    filter.useTriggers = QueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    // The ray's span in z becomes the depth range. From z 10 down to -5 the bounds are the wrong
    // way round until NormalizeFilter swaps them.
    filter.minDepth = origin.z;
    filter.maxDepth = endZ;
    NormalizeFilter(filter);

    const Vector3f end3 = origin + direction * castDistance;
    HitStorage storage;
    RaycastHit2DList hits = storage.MakeList(kMemTempAlloc);
    // The start test is forced because a ray straight along z projects onto a single point, which
    // is too short to cast. There is no limit on the hits, as many of these candidates may still
    // be dropped below.
    RunLineQuery(Vector2f(origin.x, origin.y), Vector2f(end3.x, end3.y), filter, ignoreCollider, true, hits, SIZE_MAX);
    if (hits.empty())
        return 0;

    // Colliders are visited in the order in which the ray passes their planes.
    const bool towardsPositiveZ = direction.z > 0.0f;
    std::stable_sort(hits.begin(), hits.end(),
                     [towardsPositiveZ](const RaycastHit2D& a, const RaycastHit2D& b)
                     {
                         const float za = DepthOf(*a.collider);
                         const float zb = DepthOf(*b.collider);
                         return towardsPositiveZ ? za < zb : za > zb;
                     });
    for (RaycastHit2D& hit : hits)
    {
        // The ray meets the collider's plane where its z equals the collider's.
        const float t = (DepthOf(*hit.collider) - origin.z) / direction.z;
        // Drops planes behind the origin, and NaN as well. From z -10 with direction.z 1, a
        // collider at z 5 is met at t 15.
        if (!(t >= 0.0f))
            continue;
        const Vector3f at = origin + direction * t;
        const Vector2f point(at.x, at.y);
        // The line query shows only that the projected line touches the collider somewhere; the
        // point where the ray crosses its plane has to lie within it too.
        if (!hit.collider->OverlapPoint(point))
            continue;
        // The normal and the centroid stay as the line query left them.
        hit.point = point;
        hit.distance = hit.fraction = infinite ? t : t / castDistance;
        results.push_back(hit);
    }
    return static_cast<int32_t>(results.size());
}

Collider2D* PhysicsQuery2D::OverlapPoint(const Vector2f& point, const ContactFilter2D& filter,
                                         const Collider2D* ignoreCollider) const
{
    // A non-finite point must not reach the world query.
    if (!IsFinite(point))
        return nullptr;
    ContactFilter2D normalized = filter;
    NormalizeFilter(normalized);
    ColliderStorage storage;
    Collider2DList found = storage.MakeList(kMemTempAlloc);
    OverlapPointQuery2D query(normalized, ignoreCollider, point, found);
    query.Run();
    // Run has sorted the list by depth, so the first is the collider with the lowest Transform z:
    // of two at 3 and -1, the one at -1.
    return found.empty() ? nullptr : found[0];
}
