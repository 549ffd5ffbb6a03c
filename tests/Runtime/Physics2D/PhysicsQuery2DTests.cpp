/*
 * Checks 2D physics queries (ray casts, line casts, point overlap, rays along depth and picking of
 * the first hit) against small scenes whose geometry gives answers that can be worked out by hand.
 * The fixture builds the colliders, fetches the query object from the manager and casts into
 * buffers prefilled with sentinel hits, so a test can compare both the slots a query wrote and
 * those it had to leave alone. Query settings belong to the shared settings object: a test writes
 * them before the query they govern, and they hold until written again. The last test needs no
 * scene and checks how a filter tidies its ranges before a query uses them.
 */
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

ContactFilter2D NoFilter()
{
    return ContactFilter2D();
}

// A hit no query writes, to see what a query left alone.
RaycastHit2D Sentinel()
{
    RaycastHit2D hit;
    // Hits in these tests have fractions of 0 or more, so -7 can't be mistaken for an answer. It
    // is exact in a float, which lets the tests compare it with EXPECT_EQ.
    hit.distance = -7.0f;
    hit.fraction = -7.0f;
    return hit;
}

class PhysicsQuery2DTest : public Physics2DTest
{
protected:
    const PhysicsQuery2D& Query() { return manager->GetPhysicsQuery(); }

    // Unit boxes centred on the x axis at x = 2, 4, 6, ...
    std::vector<BoxCollider2D*> MakeRow(int count, float z = 0.0f)
    {
        // With a size of 1 the near faces stand at x = 1.5, 3.5, 5.5 and so on. Those are the
        // distances at which a ray from the origin along +x enters each box, and the tests rely on
        // them.
        std::vector<BoxCollider2D*> boxes;
        for (int i = 0; i < count; ++i)
            boxes.push_back(&MakeStaticBox("Box", Vector3f(2.0f + 2.0f * i, 0.0f, z), Vector2f(1.0f, 1.0f)));
        return boxes;
    }

    // Casts from the origin along +x and returns just the hits that were found, so size() is the
    // hit count. With the default capacity of 8, a scene with more than 8 matching colliders in
    // reach would be cut short without notice.
    std::vector<RaycastHit2D> CastRight(const ContactFilter2D& filter, float distance = 20.0f, int capacity = 8)
    {
        std::vector<RaycastHit2D> hits(static_cast<size_t>(capacity), Sentinel());
        const int32_t count = Query().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), filter, nullptr, false,
                                              hits.data(), capacity, distance);
        // The count must lie in 0..capacity. A larger one would append default hits here, and a
        // negative one would turn into a huge size in the cast.
        hits.resize(static_cast<size_t>(count));
        return hits;
    }
};

TEST_F(PhysicsQuery2DTest, RaycastFillsAtMostCapacityInFractionOrderAndLeavesTheRest)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(5);
    // One slot more than the capacity of 2 passed below. The third slot must still hold the
    // sentinel afterwards, although three more boxes lie within reach.
    RaycastHit2D hits[3] = {Sentinel(), Sentinel(), Sentinel()};
    const int32_t count =
        Query().Raycast(Vector2f(0.0f, 0.0f), Vector2f(3.0f, 0.0f), NoFilter(), nullptr, false, hits, 2, 20.0f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(hits[0].collider, boxes[0]);
    EXPECT_EQ(hits[1].collider, boxes[1]);
    // The direction passed was (3, 0), yet the hit lies at x = 1.5 with distance 1.5: the length
    // of the direction doesn't scale the result. The fraction is measured against the cast
    // distance, 1.5 / 20 = 0.075.
    EXPECT_NEAR(hits[0].point.x, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 1.5f / 20.0f, 1e-5f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    // A ray has no width, so the centre of the cast shape at the moment of contact is the contact
    // point itself.
    EXPECT_EQ(hits[0].centroid, hits[0].point);
    EXPECT_LT(hits[0].fraction, hits[1].fraction);
    EXPECT_EQ(hits[2].fraction, -7.0f);

    // The five near faces lie at 1.5 to 9.5, inside the default reach of 20, and the default
    // capacity of 8 leaves room for them all.
    const std::vector<RaycastHit2D> all = CastRight(NoFilter());
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].fraction, all[i].fraction);
}

// A small array stops the cast at its farthest kept hit: every capacity
// gets the same first hits as a large one, with each filter (a collider the
// filter turns away must not stop the cast).
TEST_F(PhysicsQuery2DTest, ASmallCapacityGetsThePrefixOfTheFullAnswer)
{
    uint32_t seed = 12345u;
    auto next = [&seed]
    {
        // Unsigned arithmetic wraps modulo 2^32, so the same scene comes out on every run and
        // platform. The shift keeps the top 24 bits, which a float holds exactly, and dividing by
        // 2^24 gives a value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i)
    {
        // Drawn one by one: the order in which a call's arguments are
        // evaluated differs between compilers.
        const float height = next();
        const float width = next();
        const float y = next();
        const float x = next();
        // Centres have x from 2 to 20 and y from -9 to 9, and sides run from 0.3 to 1.3. The left
        // edge of a box thus stays beyond x = 1.3, so no cast starts inside one. Depth repeats
        // every 4 boxes and layer every 3, so 12 boxes go through each pairing of the two and 40
        // boxes meet each pairing at least three times.
        BoxCollider2D& box = MakeStaticBox("Box", Vector3f(2.0f + 18.0f * x, -9.0f + 18.0f * y, float(i % 4)),
                                           Vector2f(0.3f + width, 0.3f + height));
        box.GetGameObject().SetLayer(static_cast<uint32_t>(i % 3));
    }
    struct Case
    {
        const char* name;
        bool useLayerMask;
        int32_t layerMask;
        bool useDepth;
    };
    const Case cases[] = {
        {"no filter", false, 0, false},
        {"layers 0 and 2", true, 0b101, false},
        {"layer 1", true, 0b010, false},
        {"depth 1..2", false, 0, true},
        {"layers 0 and 1, depth 1..2", true, 0b011, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContactFilter2D filter;
        filter.useLayerMask = c.useLayerMask;
        filter.layerMask = c.layerMask;
        filter.useDepth = c.useDepth;
        // The depth range is filled in for all cases. It must have no effect unless useDepth is
        // set.
        filter.minDepth = 1.0f;
        filter.maxDepth = 2.0f;
        int32_t longest = 0;
        for (int ray = 0; ray < 24; ++ray)
        {
            // 24 rays fan out from -1.2 to 1.1 radians in steps of 0.1, all pointing towards
            // positive x, where the boxes are.
            const float angle = -1.2f + 0.1f * static_cast<float>(ray);
            const Vector2f direction(std::cos(angle), std::sin(angle));
            // 64 slots exceed the 40 boxes, and a collider gives at most one hit, so this
            // reference answer can't itself be cut short.
            std::vector<RaycastHit2D> all(64, Sentinel());
            const int32_t total =
                Query().Raycast(Vector2f(0.0f, 0.0f), direction, filter, nullptr, false, all.data(), 64, 30.0f);
            longest = std::max(longest, total);
            for (int32_t capacity = 1; capacity <= 6; ++capacity)
            {
                std::vector<RaycastHit2D> some(static_cast<size_t>(capacity), Sentinel());
                const int32_t count = Query().Raycast(Vector2f(0.0f, 0.0f), direction, filter, nullptr, false,
                                                      some.data(), capacity, 30.0f);
                // For example, with 4 colliders on the ray, capacities 1 to 6 must return 1, 2, 3,
                // 4, 4 and 4.
                ASSERT_EQ(count, std::min(capacity, total)) << ray << " " << capacity;
                for (int32_t i = 0; i < count; ++i)
                {
                    const RaycastHit2D& hit = some[size_t(i)];
                    const RaycastHit2D& full = all[size_t(i)];
                    EXPECT_EQ(hit.collider, full.collider) << ray << " " << capacity << " " << i;
                    // Compared exactly, not within a tolerance: stopping the cast early may skip
                    // colliders, but it must not change the numbers of a hit that is kept.
                    EXPECT_EQ(hit.fraction, full.fraction) << ray << " " << capacity << " " << i;
                    EXPECT_EQ(hit.point, full.point) << ray << " " << capacity << " " << i;
                    EXPECT_EQ(hit.normal, full.normal) << ray << " " << capacity << " " << i;
                    // The rays start at the origin, so the length of the hit point is the distance
                    // travelled. This ties the distance to the geometry, while the next check ties
                    // it to the full answer.
                    EXPECT_NEAR(hit.distance, Magnitude(hit.point), 1e-4f) << ray << " " << capacity << " " << i;
                    EXPECT_EQ(hit.distance, full.distance) << ray << " " << capacity << " " << i;
                }
            }
        }
        // The field is dense enough that every filter meets several colliders.
        EXPECT_GE(longest, 3);
    }
}

// Every list a query keeps, with fewer and more colliders than it holds
// before it allocates: the same answers, in order, whatever the count.
TEST_F(PhysicsQuery2DTest, QueriesMeetingManyCollidersAnswerInOrder)
{
    for (const int count : {1, 2, 7, 8, 9, 20})
    {
        SCOPED_TRACE(count);
        // A row ahead, and a stack around the start with depths falling.
        const std::vector<BoxCollider2D*> row = MakeRow(count);
        // Box i has its centre at x = -0.02 * i and depth count - i. Even for i = 19 the box
        // reaches from -0.88 to 0.12, so all of them hold the origin. The last box pushed has the
        // lowest depth, 1, which is why the start hits below come out in reverse order of the
        // stack.
        std::vector<BoxCollider2D*> stack;
        for (int i = 0; i < count; ++i)
            stack.push_back(
                &MakeStaticBox("Stack", Vector3f(-0.02f * float(i), 0.0f, float(count - i)), Vector2f(1.0f, 1.0f)));

        ReadStoredField(*settings, "m_QueriesStartInColliders", true, 3);
        std::vector<RaycastHit2D> hits(64, Sentinel());
        // The reach of 3 * count + 2 clears the last near face at 2 * count - 0.5. With 20 per
        // group that is a reach of 62 against 39.5, and the 40 expected hits fit the 64 slots.
        ASSERT_EQ(Query().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), NoFilter(), nullptr, false, hits.data(),
                                  64, 3.0f * float(count) + 2.0f),
                  2 * count);
        for (int i = 0; i < count; ++i)
        {
            // The start hits by rising depth, then the row along the ray.
            EXPECT_EQ(hits[size_t(i)].collider, stack[size_t(count - 1 - i)]) << i;
            EXPECT_EQ(hits[size_t(i)].fraction, 0.0f) << i;
            EXPECT_EQ(hits[size_t(count + i)].collider, row[size_t(i)]) << i;
        }
        // The stack's last box has depth 1, the lowest of those over the origin. The row lies at
        // depth 0 but starts at x = 1.5, so it doesn't hold the point.
        EXPECT_EQ(Query().OverlapPoint(Vector2f(0.0f, 0.0f), NoFilter(), nullptr), stack.back());

        ReadStoredField(*settings, "m_QueriesStartInColliders", false, 3);
        const int32_t ahead = Query().Linecast(Vector2f(0.0f, 0.0f), Vector2f(3.0f * float(count) + 2.0f, 0.0f),
                                               NoFilter(), nullptr, false, hits.data(), 64);
        // A cast from inside the stack meets none of it.
        ASSERT_EQ(ahead, count);
        // The buffer still carries hits of the earlier cast beyond the new count, so just the
        // first count slots may be read.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(hits[size_t(i)].collider, row[size_t(i)]) << i;

        // Looking down on the stack: nearest first.
        RaycastHit2DList down(kMemTempAlloc);
        // The ray comes down from z = 100, so the greatest depth is met first. That is the order
        // in which the stack was built, the opposite of the start hits above.
        ASSERT_EQ(Query().GetRayIntersection(Ray(Vector3f(0.0f, 0.0f, 100.0f), Vector3f(0.0f, 0.0f, -1.0f)), -1,
                                             nullptr, down, kInf),
                  count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(down[size_t(i)].collider, stack[size_t(i)]) << i;

        // The scene must be emptied before the next count, or the leftover boxes would add to its
        // hits.
        for (BoxCollider2D* box : row)
            DestroyObjectChecked(&box->GetGameObject());
        for (BoxCollider2D* box : stack)
            DestroyObjectChecked(&box->GetGameObject());
    }
}

TEST_F(PhysicsQuery2DTest, OneHitPerColliderTheNearest)
{
    // The ray crosses the edge at x = 5 and again at x = 3.
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(MakeObject("Edge"));
    // The segment at x = 5 comes first in the point list and the nearer one at x = 3 comes last.
    // Keeping the first segment tested instead of the nearest would therefore give the wrong
    // point.
    const Vector2f points[] = {{5.0f, -1.0f}, {5.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, -1.0f}};
    ASSERT_TRUE(edge.SetPoints(points, 4));
    const std::vector<RaycastHit2D> hits = CastRight(NoFilter());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &edge);
    EXPECT_NEAR(hits[0].point.x, 3.0f, 1e-4f);
}

TEST_F(PhysicsQuery2DTest, InfiniteDistanceGivesFractionsAsDistances)
{
    MakeRow(2);
    const std::vector<RaycastHit2D> hits = CastRight(NoFilter(), kInf);
    ASSERT_EQ(hits.size(), 2u);
    // A true fraction of an infinite length would be 0 for both hits and could not order them. The
    // fraction carries the distance instead, here 1.5 and 3.5, and is held to a looser tolerance
    // than the distance itself.
    EXPECT_NEAR(hits[0].fraction, 1.5f, 1e-2f);
    EXPECT_NEAR(hits[1].fraction, 3.5f, 1e-2f);
    EXPECT_NEAR(hits[1].distance, 3.5f, 1e-4f);
}

TEST_F(PhysicsQuery2DTest, StartInCollidersReportsTheStartFirst)
{
    BoxCollider2D& around = MakeStaticBox("Around", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D& ahead = MakeStaticBox("Ahead", Vector3f(3.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    // With the setting off, the box around the origin is passed over and the one ahead, with its
    // near face at x = 2.5, is the single hit.
    ReadStoredField(*settings, "m_QueriesStartInColliders", false, 3);
    EXPECT_EQ(CastRight(NoFilter()).size(), 1u);

    ReadStoredField(*settings, "m_QueriesStartInColliders", true, 3);
    const std::vector<RaycastHit2D> hits = CastRight(NoFilter());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &around);
    // A start hit has no entry point to report: fraction and distance are 0, the point is the
    // start of the ray, and the normal is the reversed ray direction, (-1, 0).
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0.0f, 0.0f));
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f);
    EXPECT_EQ(hits[1].collider, &ahead);

    // A zero-length line finds only what holds its start.
    RaycastHit2D single[2] = {Sentinel(), Sentinel()};
    EXPECT_EQ(Query().Linecast(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), NoFilter(), nullptr, false, single, 2), 1);
    // The setting is still on here, so the box around the origin is found. A line of no length has
    // no direction to reverse, which leaves the normal at zero.
    EXPECT_EQ(single[0].normal, Vector2f(0.0f, 0.0f));
}

TEST_F(PhysicsQuery2DTest, AColliderHoldingTheStartKeepsOnlyItsStartHit)
{
    // A U open at the top: the ray starts in the left arm and meets the
    // right arm, another piece of the same collider, at x = 5.
    PolygonCollider2D& u = AddCollider<PolygonCollider2D>(MakeObject("U"));
    // At the height of the ray, y = 1, the left arm covers x from -1 to 1, the gap runs from 1 to
    // 5 and the right arm from 5 to 6. The separate box begins at x = 7.5, behind both arms.
    const Vector2f points[] = {{-1.0f, -1.0f}, {6.0f, -1.0f}, {6.0f, 2.0f}, {5.0f, 2.0f},
                               {5.0f, 0.5f},   {1.0f, 0.5f},  {1.0f, 2.0f}, {-1.0f, 2.0f}};
    u.SetPoints(points, 8);
    BoxCollider2D& ahead = MakeStaticBox("Ahead", Vector3f(8.0f, 1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ReadStoredField(*settings, "m_QueriesStartInColliders", true, 3);

    for (int32_t capacity : {1, 2, 8})
    {
        SCOPED_TRACE(capacity);
        std::vector<RaycastHit2D> hits(8, Sentinel());
        const int32_t count = Query().Raycast(Vector2f(0.0f, 1.0f), Vector2f(1.0f, 0.0f), NoFilter(), nullptr, false,
                                              hits.data(), capacity, 20.0f);
        // Two colliders can be hit, so capacities 1, 2 and 8 give 1, 2 and 2 hits. A second entry
        // for the U at x = 5 would raise the count at capacity 8, and at capacity 2 it would push
        // the box out of the array.
        ASSERT_EQ(count, std::min(capacity, 2));
        EXPECT_EQ(hits[0].collider, &u);
        EXPECT_EQ(hits[0].fraction, 0.0f);
        if (count > 1)
        {
            EXPECT_EQ(hits[1].collider, &ahead);
        }
    }
}

TEST_F(PhysicsQuery2DTest, TriggersNeedTheFilterAndTheSetting)
{
    struct Case
    {
        bool useTriggers;
        bool settingOn;
        size_t hits;
    };
    // A trigger is found just when the filter and the global setting both allow it; either one
    // alone still hides it.
    const Case cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    BoxCollider2D& box = *MakeRow(1)[0];
    ReadStoredField(box, "m_IsTrigger", true, 2);
    // The trigger flag was read in as stored data, so the fixtures are built again before a query
    // looks at them.
    box.RecreateFixtures(nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.useTriggers << " " << c.settingOn);
        ReadStoredField(*settings, "m_QueriesHitTriggers", c.settingOn, 3);
        ContactFilter2D filter;
        filter.useTriggers = c.useTriggers;
        EXPECT_EQ(CastRight(filter).size(), c.hits);
        // The point is the centre of the box, so the answer hangs on the trigger rules alone.
        // Overlap tests must follow the same rules as casts.
        EXPECT_EQ(Query().OverlapPoint(Vector2f(2.0f, 0.0f), filter, nullptr) != nullptr, c.hits == 1);
    }
}

TEST_F(PhysicsQuery2DTest, FilterTablePicksTheColliders)
{
    // Boxes at x = 2, 4, 6 with z = 0, 3, 6 and layers 0, 1, 2.
    std::vector<BoxCollider2D*> boxes;
    for (int i = 0; i < 3; ++i)
    {
        boxes.push_back(&MakeStaticBox("Box", Vector3f(2.0f + 2.0f * i, 0.0f, 3.0f * i), Vector2f(1.0f, 1.0f)));
        boxes.back()->GetGameObject().SetLayer(static_cast<uint32_t>(i));
    }
    struct Case
    {
        const char* name;
        ContactFilter2D filter;
        // Indices into boxes in the order the ray meets them. The comparison below therefore
        // checks the order of the hits as well as which colliders passed.
        std::vector<int> expected;
    };
    auto depth = [](float minimum, float maximum, bool outside = false)
    {
        ContactFilter2D f;
        f.useDepth = true;
        f.useOutsideDepth = outside;
        f.minDepth = minimum;
        f.maxDepth = maximum;
        return f;
    };
    auto layers = [](int32_t mask)
    {
        ContactFilter2D f;
        f.useLayerMask = true;
        f.layerMask = mask;
        return f;
    };
    auto angles = [](float minimum, float maximum, bool outside = false)
    {
        ContactFilter2D f;
        f.useNormalAngle = true;
        f.useOutsideNormalAngle = outside;
        f.minNormalAngle = minimum;
        f.maxNormalAngle = maximum;
        return f;
    };
    // Reversed limits are put in order, so 5..1 acts as 1..5 and keeps the box at z = 3. The
    // outside flag inverts the range and keeps z = 0 and 6. An enabled mask of 0 matches no layer,
    // unlike a filter with the mask switched off. NaN..400 widens to the full range of angles, so
    // the 180 degree normals pass.
    const Case cases[] = {
        {"no filter", NoFilter(), {0, 1, 2}},
        {"depth 1..5", depth(1.0f, 5.0f), {1}},
        {"depth 5..1 swapped", depth(5.0f, 1.0f), {1}},
        {"depth -inf..3.5", depth(-kInf, 3.5f), {0, 1}},
        {"outside depth 1..5", depth(1.0f, 5.0f, true), {0, 2}},
        {"layers 0 and 2", layers(0b101), {0, 2}},
        {"no layer", layers(0), {}},
        // The boxes face the ray with normal (-1, 0): 180 degrees.
        {"angles 170..190", angles(170.0f, 190.0f), {0, 1, 2}},
        {"angles 0..90", angles(0.0f, 90.0f), {}},
        {"outside angles 170..190", angles(170.0f, 190.0f, true), {}},
        {"angles NaN..400", angles(kNaN, 400.0f), {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<RaycastHit2D> hits = CastRight(c.filter);
        std::vector<int> found;
        for (const RaycastHit2D& hit : hits)
            for (int i = 0; i < 3; ++i)
                if (hit.collider == boxes[static_cast<size_t>(i)])
                    found.push_back(i);
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(PhysicsQuery2DTest, NonFiniteInputFindsNothingAndWritesNothing)
{
    MakeRow(2);
    struct Case
    {
        const char* name;
        Vector2f origin;
        Vector2f direction;
        float distance;
    };
    const Case cases[] = {
        {"NaN origin", {kNaN, 0.0f}, {1.0f, 0.0f}, 20.0f},    {"infinite origin", {-kInf, 0.0f}, {1.0f, 0.0f}, 20.0f},
        {"NaN direction", {0.0f, 0.0f}, {kNaN, 0.0f}, 20.0f}, {"infinite direction", {0.0f, 0.0f}, {kInf, 0.0f}, 20.0f},
        {"NaN distance", {0.0f, 0.0f}, {1.0f, 0.0f}, kNaN},   {"-inf distance", {0.0f, 0.0f}, {1.0f, 0.0f}, -kInf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaycastHit2D hit = Sentinel();
        EXPECT_EQ(Query().Raycast(c.origin, c.direction, NoFilter(), nullptr, true, &hit, 1, c.distance), 0);
        EXPECT_EQ(hit.fraction, -7.0f);
        // The line cast takes no distance. In the last two cases it is an ordinary line from x = 0
        // to x = 1, which ends short of the first near face at 1.5, so 0 hits is the right answer
        // there too.
        EXPECT_EQ(Query().Linecast(c.origin, c.origin + c.direction, NoFilter(), nullptr, true, &hit, 1), 0);
        EXPECT_EQ(hit.fraction, -7.0f);
    }
    EXPECT_EQ(Query().OverlapPoint(Vector2f(kNaN, 0.0f), NoFilter(), nullptr), nullptr);
    RaycastHit2DList list(kMemTempAlloc);
    EXPECT_EQ(Query().GetRayIntersection(Ray(Vector3f(2.0f, kNaN, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, nullptr,
                                         list, kInf),
              0);
    // A capacity of 0 writes nothing either.
    RaycastHit2D hit = Sentinel();
    EXPECT_EQ(Query().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), NoFilter(), nullptr, false, &hit, 0, 20.0f),
              0);
    EXPECT_EQ(hit.fraction, -7.0f);
}

TEST_F(PhysicsQuery2DTest, OverlapPointTakesTheLowestDepth)
{
    MakeStaticBox("Far", Vector3f(0.0f, 0.0f, 2.0f), Vector2f(2.0f, 2.0f));
    // Created second but at the lower depth, so an answer by creation order would fail. The point
    // x = 0.2 lies in both boxes: Far covers -1 to 1 and Near covers -0.5 to 1.5.
    BoxCollider2D& near = MakeStaticBox("Near", Vector3f(0.5f, 0.0f, 1.0f), Vector2f(2.0f, 2.0f));
    EXPECT_EQ(Query().OverlapPoint(Vector2f(0.2f, 0.0f), NoFilter(), nullptr), &near);
    // The collider given as the last argument is left out of the search. The check requires just
    // that near isn't returned; it doesn't name the collider that takes its place.
    EXPECT_NE(Query().OverlapPoint(Vector2f(0.2f, 0.0f), NoFilter(), &near), &near);
    EXPECT_EQ(Query().OverlapPoint(Vector2f(5.0f, 5.0f), NoFilter(), nullptr), nullptr);
}

TEST_F(PhysicsQuery2DTest, RayIntersectionOrdersAlongTheRay)
{
    BoxCollider2D& low = MakeStaticBox("Low", Vector3f(0.0f, 0.0f, 1.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& high = MakeStaticBox("High", Vector3f(0.0f, 0.0f, 5.0f), Vector2f(2.0f, 2.0f));
    RaycastHit2DList hits(kMemTempAlloc);

    ASSERT_EQ(Query().GetRayIntersection(Ray(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -2.0f)), -1, nullptr,
                                         hits, kInf),
              2);
    EXPECT_EQ(hits[0].collider, &high);
    EXPECT_EQ(hits[1].collider, &low);
    // From z = 10 down to planes at 5 and 1 gives distances 5 and 9. The direction has length 2,
    // yet the results are in world units, and with an infinite reach the fraction equals the
    // distance, 9.
    EXPECT_NEAR(hits[0].distance, 5.0f, 1e-4f);
    EXPECT_NEAR(hits[1].fraction, 9.0f, 1e-4f);

    ASSERT_EQ(Query().GetRayIntersection(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, nullptr,
                                         hits, 20.0f),
              2);
    EXPECT_EQ(hits[0].collider, &low);
    // From z = -10 the plane at z = 1 is 11 away, and the reach is now finite, so the fraction is
    // 11 / 20 = 0.55.
    EXPECT_NEAR(hits[0].fraction, 11.0f / 20.0f, 1e-5f);

    // Out of reach, masked out, or along constant z: nothing.
    EXPECT_EQ(Query().GetRayIntersection(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, nullptr,
                                         hits, 5.0f),
              0);
    EXPECT_EQ(Query().GetRayIntersection(Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), 0b10, nullptr,
                                         hits, kInf),
              0);
    EXPECT_EQ(Query().GetRayIntersection(Ray(Vector3f(-5.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f)), -1, nullptr,
                                         hits, kInf),
              0);
    // The list held two hits before these three queries, so a query must drop earlier results even
    // when it finds nothing.
    EXPECT_TRUE(hits.empty());

    // A slanted ray meets each plane at its own point, inside or not.
    ASSERT_EQ(Query().GetRayIntersection(Ray(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f)), -1, nullptr,
                                         hits, kInf),
              1);
    // The ray crosses z = 1 at x = -1, right on the edge of the low box, which counts as a hit. It
    // crosses z = 5 at x = 3, outside the high box, which covers -1 to 1.
    EXPECT_EQ(hits[0].collider, &low);
    EXPECT_NEAR(hits[0].point.x, -1.0f, 1e-4f);
}

TEST_F(PhysicsQuery2DTest, MousePickingTakesTheNearestHitAndItsBodysGameObject)
{
    // A body whose collider sits on a child at z 1, and a collider of its own
    // at z 3 under the same point.
    Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 1.0f));
    body.SetBodyType(kRigidbodyKinematic);
    GameObject& part = MakeObject("Part", Vector3f(0.0f, 0.0f, 1.0f), body.GetGameObject().GetTransformPtr());
    BoxCollider2D& child = AddCollider<BoxCollider2D>(part);
    child.SetSize(Vector2f(2.0f, 2.0f));
    BoxCollider2D& bare = MakeStaticBox("Bare", Vector3f(0.0f, 0.0f, 3.0f), Vector2f(2.0f, 2.0f));
    // A layer of its own lets one case mask out this box with ~(1 << 4) and reach the child behind
    // it.
    bare.GetGameObject().SetLayer(4);

    const struct
    {
        const char* what;
        Ray ray;
        int32_t layerMask;
        Collider2D* collider;
        // The expected object is the one holding the Rigidbody2D, not the child that carries the
        // collider. A collider without a body gives its own GameObject.
        GameObject* picked;
    } cases[] = {
        {"towards +z", Ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, &child,
         &body.GetGameObject()},
        {"towards -z", Ray(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)), -1, &bare, &bare.GetGameObject()},
        {"the nearer masked out", Ray(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)), ~(1 << 4), &child,
         &body.GetGameObject()},
        {"beside both", Ray(Vector3f(5.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RaycastHit2D hit = Sentinel();
        EXPECT_EQ(manager->GetFirstRayIntersection(c.ray, kInf, c.layerMask, hit), c.collider != nullptr);
        // Holds for the miss as well: the sentinel has no collider, and a miss must leave the hit
        // as it was.
        EXPECT_EQ(hit.collider, c.collider);
        if (c.collider == nullptr)
        {
            EXPECT_EQ(hit.fraction, -7.0f);
            continue;
        }
        EXPECT_EQ(manager->GetRayHitGameObject(hit), c.picked);
    }
    EXPECT_EQ(manager->GetRayHitGameObject(Sentinel()), nullptr);
}

TEST(ContactFilter2DQueryNormalization, CleansDepthsAndAngles)
{
    struct Case
    {
        float minDepth, maxDepth, minAngle, maxAngle;
        float outMinDepth, outMaxDepth, outMinAngle, outMaxAngle;
    };
    const float top = ContactFilter2D::kMaxNormalAngle;
    // Infinite depths become the largest finite floats. A minimum of +inf turns into the lowest
    // float, not the highest, so the second row ends as lowest..0. Reversed pairs are swapped
    // after clamping: angles 400 and -10 clamp to top and 0, then become 0..top. Angles that
    // aren't finite open their end of the range.
    const Case cases[] = {
        {-kInf, kInf, 0.0f, 10.0f, -3.4028235e38f, 3.4028235e38f, 0.0f, 10.0f},
        {kInf, 0.0f, 0.0f, 10.0f, -3.4028235e38f, 0.0f, 0.0f, 10.0f},
        {5.0f, 1.0f, 400.0f, -10.0f, 1.0f, 5.0f, 0.0f, top},
        {0.0f, 0.0f, kNaN, kNaN, 0.0f, 0.0f, 0.0f, top},
        {0.0f, 0.0f, -kInf, kInf, 0.0f, 0.0f, 0.0f, top},
        {0.0f, 0.0f, 90.0f, 45.0f, 0.0f, 0.0f, 45.0f, 90.0f},
    };
    for (const Case& c : cases)
    {
        ContactFilter2D filter;
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        filter.NormalizeForQuery();
        EXPECT_EQ(filter.minDepth, c.outMinDepth);
        EXPECT_EQ(filter.maxDepth, c.outMaxDepth);
        EXPECT_EQ(filter.minNormalAngle, c.outMinAngle);
        EXPECT_EQ(filter.maxNormalAngle, c.outMaxAngle);
    }
}
} // namespace
