/*
 * Checks the dynamic bounding-box tree, its growable stack and the broad phase built on it. The
 * tree tests create, move and destroy proxies, then compare the result with a full structural
 * walk, a brute-force search or a second implementation of the ray walk. Queries and ray casts
 * report through callback objects whose return value steers the traversal, so the collectors here
 * both record the visits and decide how the walk goes on. The broad-phase tests read its move and
 * pair buffers directly and run the queries for the pairs themselves.
 */
#include "Runtime/Physics2D/Solver/s2DynamicTree.h"

#include "Runtime/Physics2D/Solver/s2BroadPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// The corners are taken as given, without ordering or checking them; some tests pass NaN and
// infinity through here on purpose.
s2AABB Aabb(float x0, float y0, float x1, float y1)
{
    s2AABB box;
    box.lowerBound = s2Vec2(x0, y0);
    box.upperBound = s2Vec2(x1, y1);
    return box;
}

// Carries a small number as opaque user data. The pointer is compared or turned back into a number
// and must not be dereferenced.
void* Tag(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

void ExpectBox(const s2AABB& actual, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(actual.lowerBound.x, x0);
    EXPECT_FLOAT_EQ(actual.lowerBound.y, y0);
    EXPECT_FLOAT_EQ(actual.upperBound.x, x1);
    EXPECT_FLOAT_EQ(actual.upperBound.y, y1);
}

// Compares with == and no tolerance: it is used where a box must be untouched or be the result of
// the same arithmetic.
bool SameBox(const s2AABB& a, const s2AABB& b)
{
    return a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}

// Walks the tree from the root and checks every link, height and box, and
// that siblings differ in height by at most 1. Returns the leaves.
std::set<int32_t> CheckStructure(const s2DynamicTree& tree)
{
    std::set<int32_t> leaves;
    int32_t nodes = 0;
    if (tree.GetRoot() != s2_nullNode)
    {
        // The checks below compare a child's parent link with the node that led to it. The root
        // has no such node, so its link is checked here.
        EXPECT_EQ(tree.GetNode(tree.GetRoot()).parent, s2_nullNode);
        std::vector<int32_t> pending = {tree.GetRoot()};
        while (!pending.empty())
        {
            const int32_t id = pending.back();
            pending.pop_back();
            ++nodes;
            const s2TreeNode& node = tree.GetNode(id);
            if (node.IsLeaf())
            {
                // A leaf must have neither child, no matter which of the two links IsLeaf looks
                // at.
                EXPECT_EQ(node.child2, s2_nullNode);
                EXPECT_EQ(node.height, 0);
                leaves.insert(id);
                continue;
            }
            const s2TreeNode& child1 = tree.GetNode(node.child1);
            const s2TreeNode& child2 = tree.GetNode(node.child2);
            EXPECT_EQ(child1.parent, id);
            EXPECT_EQ(child2.parent, id);
            // User data belongs to proxies. An interior node taken from the pool must not keep the
            // pointer of a leaf that used the slot before.
            EXPECT_EQ(node.userData, nullptr);
            EXPECT_EQ(node.height, 1 + std::max(child1.height, child2.height));
            EXPECT_LE(std::abs(child1.height - child2.height), 1) << "node " << id;
            s2AABB combined;
            combined.Combine(child1.aabb, child2.aabb);
            // The box must be the exact union of the children's boxes: a larger one costs extra
            // visits, a smaller one hides leaves from queries.
            EXPECT_TRUE(SameBox(node.aabb, combined)) << "node " << id;
            pending.push_back(node.child1);
            pending.push_back(node.child2);
        }
    }
    // Fewer nodes reached than counted means that one was cut off from the root or not given back
    // to the pool.
    EXPECT_EQ(nodes, tree.GetNodeCount());
    // Each interior node has two children, so n leaves need n - 1 interior nodes: 9 leaves make 17
    // nodes.
    EXPECT_EQ(nodes, leaves.empty() ? 0 : 2 * static_cast<int32_t>(leaves.size()) - 1);
    return leaves;
}

// Keeps the ids in the order the tree reports them. The id equal to stopAt is still recorded
// before false ends the query.
struct QueryCollector
{
    bool QueryCallback(int32_t id)
    {
        found.push_back(id);
        return id != stopAt;
    }

    std::vector<int32_t> found;
    // No proxy has this id, so by default the query runs to its end.
    int32_t stopAt = -2;
};

TEST(s2DynamicTree, ProxiesGetFatBoxes)
{
    s2DynamicTree tree;
    EXPECT_EQ(tree.GetRoot(), s2_nullNode);
    // The pool exists before the first proxy is created.
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    const int32_t id = tree.CreateProxy(Aabb(1.0f, 2.0f, 3.0f, 4.0f), Tag(7));
    // The stored box is larger than the given one by 0.1 on every side.
    ExpectBox(tree.GetFatAABB(id), 0.9f, 1.9f, 3.1f, 4.1f);
    EXPECT_EQ(tree.GetUserData(id), Tag(7));
    // A lone leaf is the root itself, with no interior node above it.
    EXPECT_EQ(tree.GetRoot(), id);
}

TEST(s2DynamicTree, ASecondLeafMakesARootWithTheOldLeafAsChild1)
{
    s2DynamicTree tree;
    const int32_t first = tree.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), Tag(1));
    const int32_t second = tree.CreateProxy(Aabb(5.0f, 0.0f, 6.0f, 1.0f), Tag(2));
    const s2TreeNode& root = tree.GetNode(tree.GetRoot());
    EXPECT_EQ(root.child1, first);
    EXPECT_EQ(root.child2, second);
    EXPECT_EQ(root.height, 1);
    EXPECT_EQ(root.parent, s2_nullNode);
    // The union of the two fat boxes, -0.1 to 1.1 and 4.9 to 6.1 along x.
    ExpectBox(root.aabb, -0.1f, -0.1f, 6.1f, 1.1f);
    CheckStructure(tree);

    // Removing a leaf puts its sibling back at the root.
    tree.DestroyProxy(first);
    EXPECT_EQ(tree.GetRoot(), second);
    EXPECT_EQ(tree.GetNode(second).parent, s2_nullNode);
    // Down from 3: the leaf goes, and so does the interior node that joined it to its sibling.
    EXPECT_EQ(tree.GetNodeCount(), 1);
    tree.DestroyProxy(second);
    EXPECT_EQ(tree.GetRoot(), s2_nullNode);
    EXPECT_EQ(tree.GetNodeCount(), 0);
}

TEST(s2DynamicTree, GrowingThePoolKeepsEveryId)
{
    s2DynamicTree tree;
    std::vector<int32_t> ids;
    std::vector<s2AABB> fat;
    // Eight leaves take 15 nodes; the ninth needs two more, the 17th node
    // grows the pool.
    for (int i = 0; i < 9; ++i)
    {
        ids.push_back(tree.CreateProxy(Aabb(2.0f * i, 0.0f, 2.0f * i + 1.0f, 1.0f), Tag(100 + i)));
        // Kept by value, to be compared after the pool has grown.
        fat.push_back(tree.GetFatAABB(ids.back()));
        if (i == 7)
        {
            EXPECT_EQ(tree.GetNodeCapacity(), 16);
        }
    }
    EXPECT_EQ(tree.GetNodeCapacity(), 32);
    EXPECT_EQ(tree.GetNodeCount(), 17);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Ids are handed out to callers, so growth must leave each one naming the same proxy, with
        // its user data and box.
        EXPECT_EQ(tree.GetUserData(ids[i]), Tag(100 + static_cast<intptr_t>(i)));
        EXPECT_TRUE(SameBox(tree.GetFatAABB(ids[i]), fat[i]));
    }
    EXPECT_EQ(CheckStructure(tree), std::set<int32_t>(ids.begin(), ids.end()));
}

TEST(s2DynamicTree, AMoveInsideTheFatBoxChangesNothing)
{
    s2DynamicTree tree;
    const int32_t a = tree.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    tree.CreateProxy(Aabb(3.0f, 0.0f, 4.0f, 1.0f), nullptr);
    const s2AABB before = tree.GetFatAABB(a);
    // A copy, so that the box from before the moves is what the last check compares with.
    const s2TreeNode root = tree.GetNode(tree.GetRoot());
    // The fat box reaches from -0.1 to 1.1 in both directions and still holds the new box, so
    // MoveProxy returns false and leaves the tree alone.
    EXPECT_FALSE(tree.MoveProxy(a, Aabb(0.05f, -0.05f, 1.05f, 0.95f), s2Vec2(0.05f, -0.05f)));
    // Reaching the fat box's edges still counts as inside.
    EXPECT_FALSE(tree.MoveProxy(a, before, s2Vec2()));
    EXPECT_TRUE(SameBox(tree.GetFatAABB(a), before));
    EXPECT_TRUE(SameBox(tree.GetNode(tree.GetRoot()).aabb, root.aabb));
}

TEST(s2DynamicTree, AMovedBoxReachesAheadAlongTheDisplacement)
{
    struct Case
    {
        // The fat box grows by twice the displacement, on the side it points to. For (0.25, -1)
        // the upper x goes from 3.1 to 3.6 and the lower y from -0.1 to -2.1; the other two sides
        // keep the plain margin.
        s2Vec2 displacement;
        s2AABB expected;
    };
    // The new box is (2, 0)-(3, 1).
    const Case cases[] = {
        {{0.5f, 0.0f}, Aabb(1.9f, -0.1f, 3.0f + 0.1f + 1.0f, 1.1f)},
        {{-0.5f, 0.0f}, Aabb(1.9f - 1.0f, -0.1f, 3.1f, 1.1f)},
        {{0.25f, -1.0f}, Aabb(1.9f, -0.1f - 2.0f, 3.1f + 0.5f, 1.1f)},
        {{0.0f, 0.0f}, Aabb(1.9f, -0.1f, 3.1f, 1.1f)},
    };
    for (const Case& c : cases)
    {
        s2DynamicTree tree;
        const int32_t id = tree.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
        // Both boxes are 1 wide and the fat one ends at 1.1, so a move to x = 2 leaves it and
        // forces a reinsertion.
        EXPECT_TRUE(tree.MoveProxy(id, Aabb(2.0f, 0.0f, 3.0f, 1.0f), c.displacement));
        const s2AABB& fat = tree.GetFatAABB(id);
        ExpectBox(fat, c.expected.lowerBound.x, c.expected.lowerBound.y, c.expected.upperBound.x,
                  c.expected.upperBound.y);
    }
}

// The tree as nested pairs, child1 first, each leaf by the name in its user
// data.
std::string Layout(const s2DynamicTree& tree, int32_t id)
{
    // Needs a valid node id, so the tree must not be empty. The order within a pair matters: (a,b)
    // and (b,a) are different layouts.
    const s2TreeNode& node = tree.GetNode(id);
    if (node.IsLeaf())
        return std::string(1, static_cast<char>(reinterpret_cast<intptr_t>(node.userData)));
    return "(" + Layout(tree, node.child1) + "," + Layout(tree, node.child2) + ")";
}

TEST(s2DynamicTree, InsertionAndRemovalFollowTheCostAndBalanceRules)
{
    // Unit-high boxes from x0 to x1, created in order; then one is destroyed.
    struct Leaf
    {
        char name;
        float x0, x1;
    };
    struct Case
    {
        const char* what;
        // The order counts, since each insertion picks its place in the tree left by the ones
        // before it.
        std::vector<Leaf> leaves;
        // The name of the leaf to remove once all are in, or 0 for none.
        char destroyed;
        const char* expected;
    };
    // In the third case b joins a and gives (p,((a,b),c)), with heights 0 and 2 below the root.
    // The taller child rises, keeps (a,b) and hands c to the old root, which becomes (p,c). In the
    // last case removing x leaves (y,((a,b),(c,d))). Both grandchildren have height 1, so the
    // rising node keeps its child2 (c,d) and y receives (a,b).
    const Case cases[] = {
        {"a far leaf is cheapest as the root's sibling", {{'x', 0, 1}, {'y', 2, 3}, {'z', 100, 101}}, 0, "((x,y),z)"},
        {"equal descent costs go to child2", {{'l', -3, -2}, {'r', 2, 3}, {'m', -0.5f, 0.5f}}, 0, "(l,(r,m))"},
        {"a deep child2 rises and keeps its taller child",
         {{'p', 0, 1}, {'a', 100, 101}, {'c', 104, 105}, {'b', 100.5f, 101.5f}},
         0,
         "((p,c),(a,b))"},
        {"a deep child1 rises and keeps its taller child",
         {{'p', 0, 1}, {'a', 100, 101}, {'c', 4, 5}, {'b', 0.5f, 1.5f}},
         0,
         "((c,a),(p,b))"},
        {"a rising node keeps its child2 when its children are equally tall",
         {{'x', 0, 1}, {'y', 2, 3}, {'a', 100, 101}, {'c', 110, 111}, {'b', 102, 103}, {'d', 112, 113}},
         'x',
         "((y,(a,b)),(c,d))"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s2DynamicTree tree;
        std::map<char, int32_t> ids;
        for (const Leaf& leaf : c.leaves)
            ids[leaf.name] = tree.CreateProxy(Aabb(leaf.x0, 0.0f, leaf.x1, 1.0f), Tag(leaf.name));
        // Destroying comes after all insertions, so the rebalancing seen in that case is the one
        // done by removal.
        if (c.destroyed != 0)
            tree.DestroyProxy(ids[c.destroyed]);
        EXPECT_EQ(Layout(tree, tree.GetRoot()), c.expected);
        CheckStructure(tree);
    }
}

TEST(s2DynamicTree, StaysConsistentAndBalancedUnderRandomChanges)
{
    // The fixed seed makes a failure repeatable on the same toolchain.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    // Sides are between 0.1 and 4 long, so the upper corner lies beyond the lower one.
    auto randomBox = [&]
    {
        const float x = position(random), y = position(random);
        return Aabb(x, y, x + size(random), y + size(random));
    };

    s2DynamicTree tree;
    // The model to compare with: each live proxy's id and the last box it was given, without the
    // margin.
    std::map<int32_t, s2AABB> live;
    for (int i = 0; i < 6000; ++i)
    {
        // Of ten values four create, three move and three destroy, so the tree tends to grow; an
        // empty tree forces a creation.
        const int op = static_cast<int>(random() % 10);
        if (live.empty() || op < 4)
        {
            const s2AABB box = randomBox();
            const int32_t id = tree.CreateProxy(box, Tag(i + 1));
            // Ids of destroyed proxies may come back, but one still in use must not be handed out
            // again.
            EXPECT_EQ(live.count(id), 0u);
            live[id] = box;
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            if (op < 7)
            {
                const s2Vec2 d(step(random), step(random));
                s2AABB moved = it->second;
                moved.lowerBound += d;
                moved.upperBound += d;
                tree.MoveProxy(it->first, moved, d);
                // Holds whether or not MoveProxy reinserted the leaf, so its return value is not
                // looked at.
                EXPECT_TRUE(tree.GetFatAABB(it->first).Contains(moved));
                it->second = moved;
            }
            else
            {
                tree.DestroyProxy(it->first);
                live.erase(it);
            }
        }
        // The check walks the whole tree, so it runs every 500 changes, and once more after the
        // loop.
        if (i % 500 == 0)
        {
            std::set<int32_t> ids;
            for (const auto& [id, box] : live)
                ids.insert(id);
            ASSERT_EQ(CheckStructure(tree), ids) << "after " << i << " changes";
        }
    }
    std::set<int32_t> ids;
    for (const auto& [id, box] : live)
        ids.insert(id);
    EXPECT_EQ(CheckStructure(tree), ids);

    // A query finds exactly the leaves whose fat boxes overlap.
    for (int q = 0; q < 50; ++q)
    {
        const s2AABB query = randomBox();
        QueryCollector collector;
        tree.Query(&collector, query);
        std::set<int32_t> expected;
        for (const auto& [id, box] : live)
        {
            // Brute force over the fat boxes: the tree knows nothing of the tight ones, so a hit
            // in the margin counts as found.
            if (s2TestOverlap(tree.GetFatAABB(id), query))
                expected.insert(id);
        }
        EXPECT_EQ(std::set<int32_t>(collector.found.begin(), collector.found.end()), expected);
        // The sets above hide repeats; equal sizes show that no leaf was reported twice.
        EXPECT_EQ(collector.found.size(), expected.size());
    }
}

TEST(s2DynamicTree, QueryStopsWhenTheCallbackSaysSo)
{
    s2DynamicTree tree;
    for (int i = 0; i < 10; ++i)
        tree.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    QueryCollector all;
    tree.Query(&all, Aabb(0.5f, 0.5f, 0.6f, 0.6f));
    ASSERT_EQ(all.found.size(), 10u);
    QueryCollector first;
    // The tree does not change between the two queries, so they visit in the same order, and
    // stopping at the fourth id must give exactly the first four.
    first.stopAt = all.found[3];
    tree.Query(&first, Aabb(0.5f, 0.5f, 0.6f, 0.6f));
    EXPECT_EQ(first.found, std::vector<int32_t>(all.found.begin(), all.found.begin() + 4));

    s2DynamicTree empty;
    QueryCollector none;
    empty.Query(&none, Aabb(-1e6f, -1e6f, 1e6f, 1e6f));
    // An empty tree has no root to start from, so even a huge box brings no callback.
    EXPECT_TRUE(none.found.empty());
}

// Ray casts against the fat boxes themselves, keeping the closest hit.
struct ClosestBoxHit
{
    // Intersects the ray with the box one axis at a time, narrowing the fractions from tMin to
    // tMax. The return value steers the cast: negative goes on unchanged, 0 ends it, and a
    // positive one becomes the new maxFraction. A ray that starts inside a box yields 0 when
    // clipping, which ends the cast.
    float RayCastCallback(const s2RayCastInput& input, int32_t id)
    {
        // Recorded before the exact test, so visited also lists boxes that the ray turns out to
        // miss.
        visited.push_back(id);
        const s2AABB& box = tree->GetFatAABB(id);
        const s2Vec2 d = input.p2 - input.p1;
        float tMin = 0.0f, tMax = input.maxFraction;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float p = axis == 0 ? input.p1.x : input.p1.y;
            const float dir = axis == 0 ? d.x : d.y;
            const float lo = axis == 0 ? box.lowerBound.x : box.lowerBound.y;
            const float hi = axis == 0 ? box.upperBound.x : box.upperBound.y;
            // A ray parallel to this axis would divide by zero. It misses if it starts outside the
            // slab; otherwise the axis sets no limit.
            if (dir == 0.0f)
            {
                if (p < lo || p > hi)
                    return result;
                continue;
            }
            float t1 = (lo - p) / dir, t2 = (hi - p) / dir;
            // With a negative direction the ray enters through the upper side, so the two
            // fractions come out reversed.
            if (t1 > t2)
                std::swap(t1, t2);
            tMin = std::max(tMin, t1);
            tMax = std::min(tMax, t2);
            if (tMin > tMax)
                return result;
        }
        // No comparison with the earlier hit is needed when clipping: maxFraction has shrunk to
        // it, so a new hit cannot lie farther. Without clipping this is simply the last hit.
        closest = id;
        fraction = tMin;
        return clip ? tMin : result;
    }

    const s2DynamicTree* tree = nullptr;
    std::vector<int32_t> visited;
    int32_t closest = -1;
    // Beyond the end of a full-length ray, so it stands for no hit so far.
    float fraction = 2.0f;
    // Returned for a miss or when not clipping: -1 goes on unchanged.
    float result = -1.0f;
    bool clip = true;
};

TEST(s2DynamicTree, RayCastClipsToTheClosestHit)
{
    s2DynamicTree tree;
    std::vector<int32_t> row;
    for (int i = 0; i < 20; ++i)
        row.push_back(tree.CreateProxy(Aabb(2.0f * i + 1.0f, -0.5f, 2.0f * i + 2.0f, 0.5f), nullptr));

    s2RayCastInput input;
    input.p1 = s2Vec2(0.0f, 0.0f);
    input.p2 = s2Vec2(100.0f, 0.0f);
    input.maxFraction = 1.0f;

    ClosestBoxHit closest;
    closest.tree = &tree;
    tree.RayCast(&closest, input);
    EXPECT_EQ(closest.closest, row[0]);
    // The first fat box starts at x = 0.9, which is 0.009 of a ray 100 long.
    EXPECT_FLOAT_EQ(closest.fraction, 0.009f);

    // Ignoring every hit sees every box the segment crosses.
    ClosestBoxHit every;
    every.tree = &tree;
    every.clip = false;
    tree.RayCast(&every, input);
    // Compared as sets, because the order of the visits depends on the shape of the tree.
    EXPECT_EQ(std::set<int32_t>(every.visited.begin(), every.visited.end()), std::set<int32_t>(row.begin(), row.end()));

    // 0 ends the cast at the first hit.
    ClosestBoxHit first;
    first.tree = &tree;
    first.clip = false;
    first.result = 0.0f;
    tree.RayCast(&first, input);
    EXPECT_EQ(first.visited.size(), 1u);

    // A zero-length ray still visits the boxes holding its point.
    input.p1 = input.p2 = s2Vec2(1.5f, 0.0f);
    ClosestBoxHit point;
    point.tree = &tree;
    point.clip = false;
    tree.RayCast(&point, input);
    // The point lies in the first fat box, 0.9 to 2.1; the next one starts at 2.9. Both directions
    // are 0, so the callback takes the parallel branch on both axes.
    EXPECT_EQ(point.visited, std::vector<int32_t>{row[0]});
}

TEST(s2DynamicTree, RayCastSkipsBoxesOffTheSegmentsLine)
{
    s2DynamicTree tree;
    const int32_t onLine = tree.CreateProxy(Aabb(50.0f, 50.0f, 51.0f, 51.0f), nullptr);
    // Inside the segment's bounding box, far from its line.
    tree.CreateProxy(Aabb(60.0f, 0.0f, 61.0f, 1.0f), nullptr);
    tree.CreateProxy(Aabb(0.0f, 90.0f, 1.0f, 91.0f), nullptr);
    // Beyond the segment's end.
    tree.CreateProxy(Aabb(150.0f, 150.0f, 151.0f, 151.0f), nullptr);

    s2RayCastInput input;
    input.p1 = s2Vec2(0.0f, 0.0f);
    input.p2 = s2Vec2(100.0f, 100.0f);
    input.maxFraction = 1.0f;
    ClosestBoxHit every;
    every.tree = &tree;
    every.clip = false;
    tree.RayCast(&every, input);
    // The box at (60, 0) has its centre about 42 from the diagonal and reaches less than 1 towards
    // it, so the distance from the line rules it out where the bounding boxes overlap.
    EXPECT_EQ(every.visited, std::vector<int32_t>{onLine});

    // A shorter maxFraction stops the segment before the box.
    input.maxFraction = 0.4f;
    ClosestBoxHit shortRay;
    shortRay.tree = &tree;
    tree.RayCast(&shortRay, input);
    // The segment ends at (40, 40), short of the fat box that starts at 49.9.
    EXPECT_TRUE(shortRay.visited.empty());
}

// What a ray-cast callback is given and answers, with the floats' bits.
struct RayCall
{
    int32_t id;
    uint32_t p1x, p1y, p2x, p2y, maxFraction, result;
    // The floats are held as bits, so a NaN equals the same NaN, and 0 and -0 count as different.
    // Comparing as float would do the opposite.
    bool operator==(const RayCall&) const = default;
};

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Answers from the leaf's fat box and the call's number: mostly the entry
// fraction of the box (the nearest-hit use), sometimes the input's own
// fraction, 1 (the segment grows back), a miss, or 0 (the cast ends).
struct MixedAnswers
{
    float RayCastCallback(const s2RayCastInput& input, int32_t id)
    {
        const s2AABB& box = tree->GetFatAABB(id);
        const s2Vec2 d = input.p2 - input.p1;
        float tMin = 0.0f, tMax = input.maxFraction;
        bool hit = true;
        // The loop stops at the first axis that rules out a hit, which leaves tMin unused and -1
        // as the answer.
        for (int axis = 0; axis < 2 && hit; ++axis)
        {
            const float p = axis == 0 ? input.p1.x : input.p1.y;
            const float dir = axis == 0 ? d.x : d.y;
            const float lo = axis == 0 ? box.lowerBound.x : box.lowerBound.y;
            const float hi = axis == 0 ? box.upperBound.x : box.upperBound.y;
            if (dir == 0.0f)
            {
                hit = lo <= p && p <= hi;
                continue;
            }
            const float t1 = (lo - p) / dir, t2 = (hi - p) / dir;
            tMin = std::max(tMin, std::min(t1, t2));
            tMax = std::min(tMax, std::max(t1, t2));
            hit = tMin <= tMax;
        }
        float result = hit ? tMin : -1.0f;
        // Depends on nothing but the number of earlier calls and the leaf, so two walks that make
        // the same calls get the same answers. The unsigned products wrap around by definition.
        const uint32_t pick = static_cast<uint32_t>(calls.size()) * 2654435761u + static_cast<uint32_t>(id) * 40503u;
        const uint32_t roll = (pick >> 8) % 64;
        // Of the 64 rolls, 0 ends the cast, 1 to 4 return the current fraction, 5 to 7 return 1, 8
        // to 10 report a miss, and 11 to 63 keep the answer worked out from the box.
        if (mixed && roll < 11)
            result = roll == 0 ? 0.0f : roll < 5 ? input.maxFraction : roll < 8 ? 1.0f : -1.0f;
        // Added after the answer is chosen, so calls.size() above is this call's number counted
        // from 0.
        calls.push_back({id, Bits(input.p1.x), Bits(input.p1.y), Bits(input.p2.x), Bits(input.p2.y),
                         Bits(input.maxFraction), Bits(result)});
        return result;
    }

    const s2DynamicTree* tree = nullptr;
    bool mixed = false;
    std::vector<RayCall> calls;
};

// The walk a ray cast makes, written plainly: depth first, child2's subtree
// before child1's, each node tested against the segment as clipped so far,
// by its box and by the distance of its centre from the segment's line.
class ReferenceRayWalk
{
public:
    // The whole walk happens in the constructor; the results are the calls recorded in answers,
    // which the caller owns.
    ReferenceRayWalk(const s2DynamicTree& tree, const s2RayCastInput& input, MixedAnswers* answers)
        : m_tree(tree), m_input(input), m_answers(answers), m_maxFraction(input.maxFraction)
    {
        s2Vec2 r = input.p2 - input.p1;
        r.Normalize();
        // Perpendicular to the ray, so a dot product with it measures distance from the ray's
        // line. Its absolute value projects a box's half extents onto the same direction.
        m_v = s2Cross(1.0f, r);
        m_absV = s2Abs(m_v);
        if (tree.GetRoot() != s2_nullNode)
            Visit(tree.GetRoot());
    }

private:
    // False once the cast has ended.
    bool Visit(int32_t id)
    {
        const s2TreeNode& node = m_tree.GetNode(id);
        // Worked out anew at every node, so a clip made in child2's subtree already shortens the
        // segment tested against child1's.
        const s2Vec2 t = m_input.p1 + m_maxFraction * (m_input.p2 - m_input.p1);
        s2AABB segment;
        segment.lowerBound = s2Min(m_input.p1, t);
        segment.upperBound = s2Max(m_input.p1, t);
        if (!s2TestOverlap(node.aabb, segment))
            return true;
        // The distance of the box's centre from the line, less the box's reach towards it. At
        // exactly 0 the line grazes the box and the walk goes on, as it does for NaN, which fails
        // the test below.
        const float separation =
            std::fabs(s2Dot(m_v, m_input.p1 - node.aabb.GetCenter())) - s2Dot(m_absV, node.aabb.GetExtents());
        if (separation > 0.0f)
            return true;
        // The && keeps child1 from being visited once child2's subtree has ended the cast.
        if (!node.IsLeaf())
            return Visit(node.child2) && Visit(node.child1);

        // The end points stay those of the full ray and just maxFraction changes, so every answer
        // is a fraction of the whole segment.
        s2RayCastInput subInput = m_input;
        subInput.maxFraction = m_maxFraction;
        const float value = m_answers->RayCastCallback(subInput, id);
        if (value == 0.0f)
            return false;
        // The new value is taken even if it is larger than the present one, so an answer of 1
        // makes the segment grow back. Negative answers leave it as it is.
        if (value > 0.0f)
            m_maxFraction = value;
        return true;
    }

    const s2DynamicTree& m_tree;
    const s2RayCastInput m_input;
    MixedAnswers* m_answers;
    float m_maxFraction;
    s2Vec2 m_v;
    s2Vec2 m_absV;
};

// Casts every ray through the tree and through the plain walk, with nearest
// hit answers and with mixed ones, and expects the same calls. Returns how
// many there were.
int64_t ExpectTheReferenceWalksCallbacks(const s2DynamicTree& tree, const std::vector<s2RayCastInput>& rays)
{
    int64_t calls = 0;
    for (const bool mixed : {false, true})
    {
        for (size_t i = 0; i < rays.size(); ++i)
        {
            // New recorders for every ray, since the number of calls made so far feeds into the
            // mixed answers.
            MixedAnswers walked;
            walked.tree = &tree;
            walked.mixed = mixed;
            tree.RayCast(&walked, rays[i]);
            MixedAnswers expected;
            expected.tree = &tree;
            expected.mixed = mixed;
            // A temporary is enough: it fills expected while being constructed.
            ReferenceRayWalk(tree, rays[i], &expected);
            // Compares order, inputs and answers of all calls, so a leaf visited too early fails
            // just as a missing one does.
            EXPECT_EQ(walked.calls, expected.calls) << "ray " << i << (mixed ? ", mixed answers" : "");
            calls += static_cast<int64_t>(walked.calls.size());
        }
    }
    // Lets the caller make sure that the rays hit something, as two empty lists would match too.
    return calls;
}

TEST(s2DynamicTree, RayCastCallsBackExactlyAsThePlainDepthFirstWalk)
{
    // A grid of touching unit boxes (rays along its lines graze fat box edges
    // exactly), random boxes of every shape, some moved and some destroyed.
    s2DynamicTree tree;
    std::vector<int32_t> ids;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            ids.push_back(tree.CreateProxy(Aabb(float(x), float(y), float(x + 1), float(y + 1)), nullptr));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-20.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.0f, 6.0f);
    for (int i = 0; i < 200; ++i)
    {
        const float x = position(random), y = position(random);
        // Every seventh box has no height, which leaves nothing but the margin in that direction.
        ids.push_back(tree.CreateProxy(Aabb(x, y, x + size(random), y + (i % 7 == 0 ? 0.0f : size(random))), nullptr));
    }
    for (int i = 0; i < 60; ++i)
    {
        const int32_t id = ids[random() % ids.size()];
        const s2Vec2 d(size(random) - 3.0f, size(random) - 3.0f);
        s2AABB moved = tree.GetFatAABB(id);
        // Takes the 0.1 margin off the fat box and shifts the rest by d. For a proxy not moved
        // before, that is its own box moved; one picked again keeps the stretch from its earlier
        // move.
        moved.lowerBound += d + s2Vec2(0.1f, 0.1f);
        moved.upperBound += d - s2Vec2(0.1f, 0.1f);
        tree.MoveProxy(id, moved, d);
    }
    for (int i = 0; i < 30; ++i)
    {
        const size_t at = random() % ids.size();
        tree.DestroyProxy(ids[at]);
        // The id leaves the list together with the proxy, so the rays below are built from live
        // boxes.
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::vector<s2RayCastInput> rays;
    auto addRay = [&](const s2Vec2& p1, const s2Vec2& p2, float maxFraction)
    {
        s2RayCastInput input;
        input.p1 = p1;
        input.p2 = p2;
        input.maxFraction = maxFraction;
        rays.push_back(input);
    };
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> length(0.0f, 60.0f);
    for (int i = 0; i < 400; ++i)
    {
        const s2Vec2 p1(position(random), position(random));
        const float a = angle(random), l = length(random);
        // Every fifth ray starts with a maxFraction of 0.5, so an answer of 1 can stretch it
        // beyond its first length.
        addRay(p1, p1 + l * s2Vec2(std::cos(a), std::sin(a)), i % 5 == 0 ? 0.5f : 1.0f);
    }
    // Along the fat boxes' edges and through their corners, both ways, and
    // rays of no length.
    for (size_t i = 0; i < ids.size(); i += 3)
    {
        const s2AABB& box = tree.GetFatAABB(ids[i]);
        const s2Vec2 lo = box.lowerBound, hi = box.upperBound;
        addRay(s2Vec2(lo.x, -30.0f), s2Vec2(lo.x, 40.0f), 1.0f);
        addRay(s2Vec2(40.0f, hi.y), s2Vec2(-30.0f, hi.y), 1.0f);
        addRay(lo, hi, 1.0f);
        // The start works out at one box width to the right of the upper right corner, so this ray
        // runs left along the top edge.
        addRay(s2Vec2(hi.x, lo.y) + (hi - lo), s2Vec2(lo.x, hi.y), 1.0f);
        addRay(hi, hi, 1.0f);
        // A quarter of the way: over a box 1.2 high the ray covers 1.55 of the 5 units above it
        // and ends before reaching it.
        addRay(s2Vec2(lo.x, hi.y + 5.0f), s2Vec2(lo.x, lo.y), 0.25f);
    }

    // The rays reach plenty of leaves.
    EXPECT_GT(ExpectTheReferenceWalksCallbacks(tree, rays), 3000);
}

TEST(s2DynamicTree, RayCastCallsBackAsThePlainWalkWithNonFiniteBoxesAndRays)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s2DynamicTree tree;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> position(-10.0f, 10.0f);
    for (int i = 0; i < 40; ++i)
    {
        const float x = position(random), y = position(random);
        tree.CreateProxy(Aabb(x, y, x + 1.0f, y + 2.0f), nullptr);
    }
    // Such boxes spread NaN or infinity into the nodes above them, where comparisons turn false.
    // What counts is that both walks decide alike, not which leaves they reach.
    tree.CreateProxy(Aabb(nan, 0.0f, 1.0f, 1.0f), nullptr);
    tree.CreateProxy(Aabb(2.0f, 2.0f, 3.0f, nan), nullptr);
    tree.CreateProxy(Aabb(-inf, 4.0f, 5.0f, 5.0f), nullptr);
    tree.CreateProxy(Aabb(-1.0f, -1.0f, inf, inf), nullptr);
    // Each corner is finite, but the width of 6e38 is beyond the range of a float and overflows to
    // infinity.
    tree.CreateProxy(Aabb(-3e38f, -3e38f, 3e38f, 3e38f), nullptr);

    std::vector<s2RayCastInput> rays;
    // Ordinary rays along x, along y and diagonally, one of no length, one whose difference
    // overflows, one with infinite ends, one with a NaN start and one pointing down.
    const s2Vec2 ends[][2] = {{{-20.0f, 0.5f}, {20.0f, 0.5f}},    {{2.5f, -20.0f}, {2.5f, 20.0f}},
                              {{-20.0f, -20.0f}, {20.0f, 20.0f}}, {{0.0f, 0.0f}, {0.0f, 0.0f}},
                              {{-3e38f, 1.0f}, {3e38f, 1.0f}},    {{1.0f, -inf}, {1.0f, inf}},
                              {{nan, 0.0f}, {1.0f, 1.0f}},        {{4.5f, 30.0f}, {4.5f, -30.0f}}};
    for (const auto& end : ends)
    {
        for (const float maxFraction : {1.0f, 0.5f})
        {
            s2RayCastInput input;
            input.p1 = end[0];
            input.p2 = end[1];
            input.maxFraction = maxFraction;
            rays.push_back(input);
        }
    }
    // A low bar that shows the lists compared were not all empty.
    EXPECT_GT(ExpectTheReferenceWalksCallbacks(tree, rays), 20);
}

TEST(s2GrowableStack, SpillsToTheHeapWithoutLosingEntries)
{
    s2GrowableStack stack;
    for (int32_t i = 0; i < 1000; ++i)
        stack.Push(i);
    EXPECT_EQ(stack.GetCount(), 1000);
    EXPECT_EQ(stack.GetCapacity(), 1024);
    // Entries come back in reverse order, so those pushed before the stack grew must have been
    // carried over intact.
    for (int32_t i = 999; i >= 0; --i)
        ASSERT_EQ(stack.Pop(), i);
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(s2BroadPhase, BuffersCreatedMovedAndTouchedProxies)
{
    s2BroadPhase broadPhase;
    const int32_t a = broadPhase.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), Tag(1));
    const int32_t b = broadPhase.CreateProxy(Aabb(5.0f, 0.0f, 6.0f, 1.0f), Tag(2));
    ASSERT_EQ(broadPhase.m_moveCount, 2);
    EXPECT_EQ(broadPhase.m_moveBuffer[0], a);
    EXPECT_EQ(broadPhase.m_moveBuffer[1], b);
    EXPECT_EQ(broadPhase.GetUserData(b), Tag(2));

    // Empties the buffer by hand, so that the counts below come from the moves alone.
    broadPhase.m_moveCount = 0;
    broadPhase.MoveProxy(a, Aabb(0.05f, 0.0f, 1.05f, 1.0f), s2Vec2(0.05f, 0.0f));
    // The box still fits in the fat one, which ends at x = 1.1, so there is no new overlap to look
    // for and nothing is buffered.
    EXPECT_EQ(broadPhase.m_moveCount, 0);
    broadPhase.MoveProxy(a, Aabb(2.0f, 0.0f, 3.0f, 1.0f), s2Vec2(2.0f, 0.0f));
    // Buffers a proxy that has not moved, so that its pairs are looked up again.
    broadPhase.TouchProxy(b);
    ASSERT_EQ(broadPhase.m_moveCount, 2);
    EXPECT_EQ(broadPhase.m_moveBuffer[0], a);
    EXPECT_EQ(broadPhase.m_moveBuffer[1], b);

    // Destroying a buffered proxy leaves empty entries.
    broadPhase.TouchProxy(a);
    broadPhase.DestroyProxy(a);
    // Both entries of the proxy are blanked and the count stays at 3, so whoever reads the buffer
    // has to skip s2_nullProxy.
    ASSERT_EQ(broadPhase.m_moveCount, 3);
    EXPECT_EQ(broadPhase.m_moveBuffer[0], s2_nullProxy);
    EXPECT_EQ(broadPhase.m_moveBuffer[1], b);
    EXPECT_EQ(broadPhase.m_moveBuffer[2], s2_nullProxy);
}

TEST(s2BroadPhase, BuffersGrowByDoubling)
{
    s2BroadPhase broadPhase;
    EXPECT_EQ(broadPhase.m_moveCapacity, 16);
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(broadPhase.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), nullptr));
    // 40 entries need two doublings, 16 to 32 to 64.
    EXPECT_EQ(broadPhase.m_moveCapacity, 64);
    ASSERT_EQ(broadPhase.m_moveCount, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(broadPhase.m_moveBuffer[i], ids[i]);

    // One proxy overlapping 39 others fills the pair buffer past 16.
    broadPhase.m_queryProxyId = ids[5];
    // The broad phase is its own query callback: it pairs each leaf found with m_queryProxyId,
    // which therefore has to be set before the query.
    broadPhase.m_tree.Query(&broadPhase, broadPhase.GetFatAABB(ids[5]));
    // The query finds all 40 proxies; the one that asks is left out.
    EXPECT_EQ(broadPhase.m_pairCount, 39);
    EXPECT_EQ(broadPhase.m_pairCapacity, 64);
}

TEST(s2BroadPhase, PairsAreOrderedAndNeverWithThemselves)
{
    s2BroadPhase broadPhase;
    const int32_t a = broadPhase.CreateProxy(Aabb(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    const int32_t b = broadPhase.CreateProxy(Aabb(0.5f, 0.5f, 1.5f, 1.5f), nullptr);
    // The gap to the first box is 0.15 in each direction, less than the two margins of 0.1
    // together, so the fat boxes overlap from 1.05 to 1.1.
    const int32_t c = broadPhase.CreateProxy(Aabb(1.15f, 1.15f, 2.0f, 2.0f), nullptr);
    broadPhase.CreateProxy(Aabb(10.0f, 10.0f, 11.0f, 11.0f), nullptr);

    // The pair update's query for each buffered move.
    for (int32_t i = 0; i < broadPhase.m_moveCount; ++i)
    {
        broadPhase.m_queryProxyId = broadPhase.m_moveBuffer[i];
        broadPhase.m_tree.Query(&broadPhase, broadPhase.GetFatAABB(broadPhase.m_queryProxyId));
    }
    // A multiset keeps repeats, so it also checks that each pair turns up exactly twice.
    std::multiset<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < broadPhase.m_pairCount; ++i)
    {
        const s2Pair& pair = broadPhase.m_pairBuffer[i];
        // The strict order rules out a proxy paired with itself and makes the two sightings of a
        // pair equal, whichever end found it.
        EXPECT_LT(pair.proxyIdA, pair.proxyIdB);
        pairs.insert({pair.proxyIdA, pair.proxyIdB});
    }
    // a-b, b-c and a-c (only the fat boxes of a and c overlap), each seen
    // from both ends.
    const std::multiset<std::pair<int32_t, int32_t>> expected = {
        {std::min(a, b), std::max(a, b)}, {std::min(a, b), std::max(a, b)}, {std::min(b, c), std::max(b, c)},
        {std::min(b, c), std::max(b, c)}, {std::min(a, c), std::max(a, c)}, {std::min(a, c), std::max(a, c)},
    };
    EXPECT_EQ(pairs, expected);
}
} // namespace
