/*
 * Exercises splines from construction to use: a node list picks a solver, BuildPath measures the
 * path, and GetPointOnPath turns a fraction of its length into a point. Expected points come from
 * the node geometry or from the solver's own length table. A spline works on the caller's list,
 * not on a copy, so closing or reversing a path changes that list and tests build new ones where
 * this matters. Gizmo output is caught through replaceable drawing callbacks, and a refused input
 * shows as a null result plus one log entry. The last tests read node lists from bytes and from
 * files in a temporary folder.
 */
#include "Game/Tween/Spline.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "fuzz/PathAssetExercise.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TweenTests
{
namespace
{
using CorvaEngine::Color;
using TweenEngine::Spline;
using TweenEngine::SplineGizmoCalls;
using TweenEngine::SplineSolver;

// Allocates a new list on each call, so two splines built from equal nodes can be changed
// independently, as the open and closed pair is.
Spline::NodeList* Nodes(std::initializer_list<Vector3> nodes)
{
    Spline::NodeList* list = Spline::NodeList::New();
    for (const Vector3& node : nodes)
        list->Add(node);
    return list;
}

// Takes a snapshot by value. Later changes to the shared list don't reach it, which lets a test
// compare the nodes before and after a call.
std::vector<Vector3> Contents(const Spline::NodeList* list)
{
    std::vector<Vector3> nodes;
    for (int32_t i = 0; i < list->Count(); ++i)
        nodes.push_back((*list)[i]);
    return nodes;
}

void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

bool Finite(Vector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What the splines draw, line by line with the colour in use.
struct GizmoRecorder
{
    struct Line
    {
        Vector3 from;
        Vector3 to;
        Color color;
    };
    // A function-local static, so it keeps its value between recorders until a constructor resets
    // it.
    static Color& CurrentColor()
    {
        static Color color;
        return color;
    }
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }
    // The line callback stores the colour in use at that moment, so a later colour change can't
    // alter lines already recorded.
    static constexpr SplineGizmoCalls kCalls{[] { return CurrentColor(); }, [](Color c) { CurrentColor() = c; },
                                             [](Vector3 from, Vector3 to) { Lines().push_back({from, to, CurrentColor()}); }};

    // Clears what an earlier recorder left behind, and starts from green so that the red handles
    // can be told from the curve.
    GizmoRecorder()
    {
        Lines().clear();
        CurrentColor() = Color(0, 1, 0, 1);
        SplineSolver::SetGizmoCalls(&kCalls);
    }
    ~GizmoRecorder() { SplineSolver::SetGizmoCalls(nullptr); }
};

class Splines : public TweenSceneTest
{
};

TEST_F(Splines, TheSolverFollowsTheNodeCountAndFewerThanTwoNodesAreRefused)
{
    struct Case
    {
        // The straight flag wins over the node count: 9 nodes give Catmull-Rom, or path type 0
        // when straight. Two nodes use the straight solver either way.
        int32_t nodeCount;
        bool straight;
        int32_t pathType;
        const Nakri::ClassInfo* solver;
    };
    const Case cases[] = {
        {2, false, 0, TweenEngine::StraightLineSolver::StaticClass()},
        {2, true, 0, TweenEngine::StraightLineSolver::StaticClass()},
        {3, false, 1, TweenEngine::QuadraticBezierSolver::StaticClass()},
        {3, true, 0, TweenEngine::StraightLineSolver::StaticClass()},
        {4, false, 2, TweenEngine::CubicBezierSolver::StaticClass()},
        {5, false, 3, TweenEngine::CatmullRomSolver::StaticClass()},
        {9, false, 3, TweenEngine::CatmullRomSolver::StaticClass()},
        {9, true, 0, TweenEngine::StraightLineSolver::StaticClass()},
    };
    for (const Case& c : cases)
    {
        Spline::NodeList* nodes = Spline::NodeList::New();
        // A zigzag in which neighbours differ, so a wrong last node shows up: 4 nodes end at (3,
        // 1, 0) and 9 nodes at (8, 0, 0).
        for (int32_t i = 0; i < c.nodeCount; ++i)
            nodes->Add(Vector3(float(i), float(i % 2), 0));
        Spline* spline = Spline::New(nodes, c.straight);
        ASSERT_NE(spline, nullptr);
        SCOPED_TRACE(std::to_string(c.nodeCount) + (c.straight ? " straight" : ""));
        EXPECT_EQ(spline->pathType, c.pathType);
        EXPECT_EQ(spline->solver->GetClass(), c.solver);
        // The solver works on the list itself.
        EXPECT_EQ(spline->get_Nodes(), nodes);
        EXPECT_TRUE(Same(spline->get_LastNode(), Vector3(float(c.nodeCount - 1), float((c.nodeCount - 1) % 2), 0)));
    }

    // Two nodes are one straight segment even before the path is built.
    Spline* segment = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(4, 2, 0)}), false);
    ExpectNear(segment->GetPointOnPath(0.5f), Vector3(2, 1, 0), "midpoint");

    // No list, an empty one and a single node are refused alike. The log is scoped to the loop
    // body so that each case accounts for its own single entry.
    for (Spline::NodeList* few : {static_cast<Spline::NodeList*>(nullptr), Nodes({}), Nodes({Vector3(1, 2, 3)})})
    {
        LogEntries log;
        EXPECT_EQ(Spline::New(few, false), nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("at least 2 nodes"), std::string::npos) << log.entries[0].message;
    }
    LogEntries log;
    // The cast picks the overload that takes an array, which must refuse null just as the list
    // overload does.
    EXPECT_EQ(Spline::New(static_cast<Nakri::Array<Vector3>*>(nullptr), true), nullptr);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(Splines, StraightLinesShareTheFractionBySegmentLength)
{
    Spline* spline = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 3, 0)}), true);
    spline->BuildPath();
    // The segments are 1 and 3 long. Fractions below are shares of this total, not of the node
    // count.
    EXPECT_FLOAT_EQ(spline->solver->pathLength, 4.0f);
    struct Case
    {
        float t;
        Vector3 expected;
    };
    // Fraction 0.5 is 2 units along: 1 uses up the first segment and 1 goes into the second,
    // giving (1, 1, 0). Values outside 0 to 1 clamp to the ends, and NaN gives the start.
    const Case cases[] = {{0.0f, Vector3(0, 0, 0)},     {0.125f, Vector3(0.5f, 0, 0)}, {0.25f, Vector3(1, 0, 0)},
                          {0.5f, Vector3(1, 1, 0)},     {1.0f, Vector3(1, 3, 0)},      {-2.0f, Vector3(0, 0, 0)},
                          {3.0f, Vector3(1, 3, 0)},     {NAN, Vector3(0, 0, 0)}};
    for (const Case& c : cases)
        ExpectNear(spline->GetPointOnPath(c.t), c.expected, "t " + std::to_string(c.t));

    // Paths and segments of no length give a node, never NaN.
    Spline* still = Spline::New(Nodes({Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(2, 2, 2)}), true);
    still->BuildPath();
    // The first segment takes no share of the length, so the whole fraction falls on the second
    // one and x is 2 * t.
    Spline* pause = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(2, 0, 0)}), true);
    pause->BuildPath();
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        ExpectNear(still->GetPointOnPath(t), Vector3(2, 2, 2), "a path of no length");
        ExpectNear(pause->GetPointOnPath(t), Vector3(2 * t, 0, 0), "a segment of no length");
    }
}

TEST_F(Splines, CurvesMoveAtConstantSpeedAlongTheirLengthTables)
{
    struct Case
    {
        const char* name;
        Spline::NodeList* nodes;
    };
    const Case cases[] = {
        {"quadratic", Nodes({Vector3(0, 0, 0), Vector3(2, 4, 0), Vector3(6, 0, 0)})},
        {"cubic", Nodes({Vector3(0, 0, 0), Vector3(0, 3, 0), Vector3(5, 3, 1), Vector3(5, 0, 0)})},
        {"catmull-rom", Nodes({Vector3(-1, 0, 0), Vector3(0, 0, 0), Vector3(2, 1, 0), Vector3(4, 0, 0),
                               Vector3(5, 2, 0), Vector3(7, 2, 0)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Spline* spline = Spline::New(c.nodes, false);
        spline->BuildPath();
        SplineSolver* solver = spline->solver.Get();
        // The table size follows the node count, control points included, and the solver's own
        // subdivision setting, so the test reads the setting instead of fixing a number.
        const int32_t steps = c.nodes->Count() * solver->subdivisionsPerNode;
        ASSERT_EQ(solver->lengthTable->Count(), steps);

        // The table: increasing parameters i / steps, cumulative chord lengths.
        std::vector<std::pair<float, float>> table;
        System::Collections::Generic::KeyValuePair<float, float> entry;
        // GetEntry reports whether a slot holds an entry, so slots without one are skipped. The
        // checks below rely on the entries coming out in increasing order of parameter.
        for (int32_t i = 0; i < solver->lengthTable->EntryCount(); ++i)
            if (solver->lengthTable->GetEntry(i, &entry))
                table.emplace_back(entry.key, entry.value);
        float length = 0;
        // The table has no entry for parameter 0; its first key is 1 / steps. The running length
        // therefore has to start from the curve's first point.
        Vector3 previous = spline->GetPoint(0);
        for (int32_t i = 0; i < steps; ++i)
        {
            const Vector3 point = spline->GetPoint(table[size_t(i)].first);
            length += Vector3::Distance(point, previous);
            previous = point;
            EXPECT_NEAR(table[size_t(i)].first, float(i + 1) / float(steps), 1e-6f);
            EXPECT_NEAR(table[size_t(i)].second, length, 1e-4f);
        }
        // The total is the last cumulative length, so fraction 1 lands on the last entry exactly.
        EXPECT_FLOAT_EQ(solver->pathLength, table.back().second);

        // Each table entry's length fraction maps back onto its own point,
        // and a fraction between two entries onto the chord's share.
        for (size_t i = 0; i < table.size(); ++i)
            ExpectNear(spline->GetPointOnPath(table[i].second / solver->pathLength), spline->GetPoint(table[i].first),
                       "entry " + std::to_string(i), 1e-3f);
        // Picks a length a quarter of the way between two entries. With lengths 2.0 and 2.4 that
        // would be 2.1, and the parameter must likewise lie a quarter of the way between the two
        // keys.
        const float l0 = table[2].second, l1 = table[3].second;
        const float target = (l0 + 0.25f * (l1 - l0)) / solver->pathLength;
        ExpectNear(spline->GetPointOnPath(target),
                   spline->GetPoint(table[2].first + 0.25f * (table[3].first - table[2].first)), "between entries", 1e-3f);
        ExpectNear(spline->GetPointOnPath(0), spline->GetPoint(table[0].first * 0), "start");
    }

    // A curve through a single point stays there (its table holds lengths
    // of exactly zero).
    for (int32_t count : {3, 4, 5})
    {
        Spline::NodeList* same = Spline::NodeList::New();
        for (int32_t i = 0; i < count; ++i)
            same->Add(count == 5 ? Vector3(1, 1, 1) : Vector3());
        Spline* still = Spline::New(same, false);
        still->BuildPath();
        // The length must be exactly zero, not just small, for this to reach the case in which
        // dividing by a length would give NaN.
        ASSERT_EQ(still->solver->pathLength, 0.0f) << count;
        for (float t : {0.0f, 0.5f, 1.0f})
            ExpectNear(still->GetPointOnPath(t), (*same)[0], "a curve of no length through " + std::to_string(count));
    }
}

TEST_F(Splines, ClosedSplinesWrapAFractionOnceAndOpenOnesClamp)
{
    Spline* open = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 3, 0)}), true);
    Spline* closed = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 3, 0)}), true);
    // The first call appends the start node, making 4 nodes out of 3. The second must not append
    // another.
    closed->ClosePath();
    closed->ClosePath();
    EXPECT_TRUE(closed->isClosed);
    ASSERT_EQ(closed->get_Nodes()->Count(), 4);
    EXPECT_TRUE(Same(closed->get_LastNode(), Vector3(0, 0, 0)));
    open->BuildPath();
    closed->BuildPath();
    struct Case
    {
        float t;
        float openT;
        float closedT;
    };
    // A closed path moves the fraction by one whole turn: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75. An open path stops at 1 and 0 instead.
    const Case cases[] = {{1.25f, 1.0f, 0.25f}, {-0.25f, 0.0f, 0.75f}, {0.4f, 0.4f, 0.4f}};
    for (const Case& c : cases)
    {
        ExpectNear(open->GetPointOnPath(c.t), open->GetPointOnPath(c.openT), "open " + std::to_string(c.t));
        ExpectNear(closed->GetPointOnPath(c.t), closed->GetPointOnPath(c.closedT), "closed " + std::to_string(c.t));
    }

    // Closing a straight path whose ends meet adds nothing.
    Spline* loop = Spline::New(Nodes({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)}), true);
    loop->ClosePath();
    EXPECT_EQ(loop->get_Nodes()->Count(), 3);
}

TEST_F(Splines, CatmullRomClosePathPlacesNewControlPoints)
{
    // Control points (9, 9, 9) go; N0 (0,0,0), N1 (2,0,0), M (0,4,0).
    Spline* spline = Spline::New(Nodes({Vector3(9, 9, 9), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 4, 0),
                                        Vector3(0, 4, 0), Vector3(9, 9, 9)}),
                                 false);
    ASSERT_EQ(spline->pathType, 3);
    spline->ClosePath();
    // Six nodes become seven: both control points are dropped, N0 is repeated at the end, and two
    // new control points are added. The first lies from N0 towards M at N1's distance, 2, giving
    // (0, 2, 0). The last lies from N0 towards N1 at M's distance, 4, giving (4, 0, 0).
    const std::vector<Vector3> expected = {Vector3(0, 2, 0), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 4, 0),
                                           Vector3(0, 4, 0), Vector3(0, 0, 0), Vector3(4, 0, 0)};
    const std::vector<Vector3> nodes = Contents(spline->get_Nodes());
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        ExpectNear(nodes[i], expected[i], "node " + std::to_string(i));
    // Closing changed the nodes, so the path is measured again before points are asked for. Both
    // ends must then meet at N0, not at a control point.
    spline->BuildPath();
    ExpectNear(spline->GetPointOnPath(0), Vector3(0, 0, 0), "leaves N0");
    ExpectNear(spline->GetPointOnPath(1), Vector3(0, 0, 0), "re-enters N0");

    // Neighbours on the first node keep the control points there.
    Spline* folded = Spline::New(Nodes({Vector3(9, 9, 9), Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(3, 0, 0),
                                        Vector3(0, 0, 0), Vector3(9, 9, 9)}),
                                 false);
    folded->ClosePath();
    folded->BuildPath();
    for (const Vector3& node : Contents(folded->get_Nodes()))
        EXPECT_TRUE(Finite(node)) << Describe(node);
    EXPECT_TRUE(Same(Contents(folded->get_Nodes()).front(), Vector3(0, 0, 0)));
    EXPECT_TRUE(Same(Contents(folded->get_Nodes()).back(), Vector3(0, 0, 0)));
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_TRUE(Finite(folded->GetPointOnPath(t)));

    // The solver shares the caller's list, which may shrink afterwards:
    // closing then leaves the nodes as they are, with an error.
    for (int32_t left : {3, 2, 0})
    {
        SCOPED_TRACE(left);
        Spline::NodeList* nodes =
            Nodes({Vector3(9, 9, 9), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 4, 0), Vector3(9, 9, 9)});
        // The solver is chosen here, while the list has 5 nodes. It stays Catmull-Rom when the
        // list shrinks, so ClosePath has to check the count for itself.
        Spline* shrunk = Spline::New(nodes, false);
        ASSERT_EQ(shrunk->pathType, 3);
        const std::vector<Vector3> all = Contents(nodes);
        const std::vector<Vector3> before(all.begin(), all.begin() + left);
        // Empties and refills the same list object, because the solver refers to it. A new list
        // would leave the solver with all 5 nodes.
        nodes->Clear();
        for (const Vector3& node : before)
            nodes->Add(node);
        LogEntries log;
        shrunk->ClosePath();
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("at least 4 nodes"), std::string::npos) << log.entries[0].message;
        EXPECT_TRUE(Contents(nodes) == before);
    }
}

TEST_F(Splines, ReversingTwiceRestoresTheNodesAndUnreversingAnUnreversedSplineDoesNothing)
{
    const std::vector<Vector3> order = {Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 1, 0), Vector3(4, 0, 2)};
    Spline::NodeList* nodes = Nodes({order[0], order[1], order[2], order[3]});
    Spline* spline = Spline::New(nodes, false);

    // Nothing has been reversed yet, so the flag is false and the call must not touch the order.
    spline->UnreverseNodes();
    EXPECT_FALSE(spline->nodesAreReversed);
    EXPECT_TRUE(Contents(nodes) == order);

    // The second call has no effect: the nodes stay in reversed order and the flag stays set. It
    // takes UnreverseNodes to bring the stored order back.
    spline->ReverseNodes();
    spline->ReverseNodes();
    EXPECT_TRUE(spline->nodesAreReversed);
    EXPECT_TRUE(Contents(nodes) == std::vector<Vector3>(order.rbegin(), order.rend()));
    spline->UnreverseNodes();
    EXPECT_FALSE(spline->nodesAreReversed);
    EXPECT_TRUE(Contents(nodes) == order);
}

TEST_F(Splines, GizmosDrawTheHandlesAndTheCurveInTheCurrentColour)
{
    GizmoRecorder recorder;
    // Three nodes make a quadratic curve, which draws two handle lines as well as the curve
    // itself.
    auto* array = Nakri::Array<Vector3>::New(3);
    array->GetData()[0] = Vector3(0, 0, 0);
    array->GetData()[1] = Vector3(1, 2, 0);
    array->GetData()[2] = Vector3(2, 0, 0);
    Spline::DrawGizmos(array, 4);
    const std::vector<GizmoRecorder::Line>& lines = GizmoRecorder::Lines();
    // Two handles, then 3 nodes times a resolution of 4 gives 12 curve segments.
    ASSERT_EQ(lines.size(), 2u + 12u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i].color.r, 1.0f) << "handles in red";
    EXPECT_TRUE(Same(lines[0].from, Vector3(0, 0, 0)) && Same(lines[1].to, Vector3(2, 0, 0)));
    for (size_t i = 2; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].color.g, 1.0f) << "the curve in the colour in use";
        // Each segment starts where the previous one ended. The first has no predecessor on the
        // curve, since the line before it is a handle.
        if (i > 2)
        {
            EXPECT_TRUE(Same(lines[i].from, lines[i - 1].to));
        }
    }
    EXPECT_TRUE(Same(lines[2].from, Vector3(0, 0, 0)));
    EXPECT_TRUE(Same(lines.back().to, Vector3(2, 0, 0)));
    EXPECT_EQ(GizmoRecorder::CurrentColor().g, 1.0f) << "colour restored";

    // A degenerate two-zero-node path draws its segments without error.
    GizmoRecorder::Lines().clear();
    // A new managed array holds zeroed elements, so both nodes are at the origin. Two nodes draw
    // no handles: 2 * 50 gives the 100 lines.
    auto* zeros = Nakri::Array<Vector3>::New(2);
    Spline::DrawGizmos(zeros, 50);
    EXPECT_EQ(GizmoRecorder::Lines().size(), 100u);
    for (const GizmoRecorder::Line& line : GizmoRecorder::Lines())
        EXPECT_TRUE(Same(line.from, Vector3()) && Same(line.to, Vector3()));
}

TEST_F(Splines, ASolverNodeListOrTableThatScriptsMadeNullRaisesWhereItIsRead)
{
    // The spline's solver and the solver's lists and tables are public
    // fields: a null one raises NullReferenceException where it is read, and
    // only there. Each call runs on a spline whose path was built before the
    // field was cleared.
    enum Call
    {
        kBuild = 1,
        kPoint = 2,
        kPointOnPath = 4,
        kClose = 8,
        kDraw = 16,
        kLastNode = 32,
        kReverse = 64,
        kEveryCall = 127,
        // Hands the list out without reading it.
        kNodeList = 128,
        // On a spline in its stored order: reads nothing.
        kUnreverse = 256,
    };
    enum Field
    {
        kSolver,
        kNodes,
        kLengthTable,
        kSegmentStarts,
        kSegmentDistances,
    };
    const Vector3 points[] = {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(3, 2, 1), Vector3(4, 0, 0), Vector3(6, 1, 0)};
    const struct
    {
        const char* name;
        int32_t nodeCount;
        bool straight;
        // A set of Call bits. For example, kEveryCall & ~kClose is 127 - 8 = 119: all those calls
        // except ClosePath must raise.
        Field field;
        // The calls that read the field.
        int raising;
    } cases[] = {
        // Every call of a spline goes to its solver, even closing a curve
        // whose solver does nothing to close.
        {"2 nodes' solver", 2, false, kSolver, kEveryCall | kNodeList},
        {"quadratic solver", 3, false, kSolver, kEveryCall | kNodeList},
        {"Catmull-Rom solver", 5, false, kSolver, kEveryCall | kNodeList},
        {"2 nodes' nodes", 2, false, kNodes, kEveryCall},
        {"straight nodes", 3, true, kNodes, kEveryCall},
        // The curves' own handles read the nodes, but only Catmull-Rom
        // closes by them.
        {"quadratic nodes", 3, false, kNodes, kEveryCall & ~kClose},
        {"cubic nodes", 4, false, kNodes, kEveryCall & ~kClose},
        {"Catmull-Rom nodes", 5, false, kNodes, kEveryCall},
        {"quadratic length table", 3, false, kLengthTable, kBuild | kPointOnPath},
        {"Catmull-Rom length table", 5, false, kLengthTable, kBuild | kPointOnPath},
        // Straight lines measure by their segments, two nodes not at all;
        // their points are points on the path, which the drawing follows.
        {"straight length table", 3, true, kLengthTable, 0},
        {"straight segment starts", 3, true, kSegmentStarts, kBuild | kPoint | kPointOnPath | kDraw},
        {"straight segment lengths", 3, true, kSegmentDistances, kBuild | kPoint | kPointOnPath | kDraw},
        {"2 nodes' segment lengths", 2, false, kSegmentDistances, 0},
    };
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    // Lives through the whole loop because DrawGizmos is among the calls. Its recorded lines
    // aren't examined here.
    GizmoRecorder recorder;
    const struct
    {
        Call call;
        const char* name;
        void (*run)(Spline* spline);
    } calls[] = {
        {kBuild, "BuildPath", [](Spline* spline) { spline->BuildPath(); }},
        {kPoint, "GetPoint", [](Spline* spline) { spline->GetPoint(0.5f); }},
        {kPointOnPath, "GetPointOnPath", [](Spline* spline) { spline->GetPointOnPath(0.5f); }},
        {kClose, "ClosePath", [](Spline* spline) { spline->ClosePath(); }},
        {kDraw, "DrawGizmos", [](Spline* spline) { spline->DrawGizmos(2); }},
        {kLastNode, "get_LastNode", [](Spline* spline) { spline->get_LastNode(); }},
        {kReverse, "ReverseNodes", [](Spline* spline) { spline->ReverseNodes(); }},
        {kNodeList, "get_Nodes", [](Spline* spline) { spline->get_Nodes(); }},
        {kUnreverse, "UnreverseNodes", [](Spline* spline) { spline->UnreverseNodes(); }},
    };
    // Every pairing builds its own nodes and spline, since closing and reversing change the list
    // and a cleared field would carry over into the next call.
    for (const auto& c : cases)
        for (const auto& call : calls)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + call.name);
            Spline::NodeList* nodes = Spline::NodeList::New();
            for (int32_t i = 0; i < c.nodeCount; ++i)
                nodes->Add(points[i]);
            Spline* spline = Spline::New(nodes, c.straight);
            ASSERT_NE(spline, nullptr);
            // Building before the field is cleared leaves valid tables in place, so an exception
            // can be put down to the one null field.
            spline->BuildPath();
            // The cast has to come before the solver may be cleared. It gives null for the curve
            // solvers, and the assertion below makes sure that no segment case goes on to
            // dereference that null.
            auto* straight = Nakri::TryCast<TweenEngine::StraightLineSolver>(spline->solver.Get());
            ASSERT_TRUE(straight != nullptr || (c.field != kSegmentStarts && c.field != kSegmentDistances));
            if (c.field == kSolver)
                spline->solver = nullptr;
            else if (c.field == kNodes)
                spline->solver->nodes = nullptr;
            else if (c.field == kLengthTable)
                spline->solver->lengthTable = nullptr;
            else if (c.field == kSegmentStarts)
                straight->segmentStartLocations = nullptr;
            else
                straight->segmentDistances = nullptr;
            // No raised exception is expected as null. For the quadratic length table the set is 1
            // + 4 = 5, so GetPoint, which is 2, must pass while BuildPath and GetPointOnPath
            // raise.
            EXPECT_EQ(RaisedClass([&] { call.run(spline); }), (c.raising & call.call) != 0 ? nullReference : nullptr);
        }

    // A path tween reads the nodes in each frame's tick: the frame raises,
    // which the engine logs for the manager's update, and the target stays
    // where it was, until the tween's clock (moved before the tick)
    // completes it.
    CorvaEngine::Transform* ship = NewTransform();
    Spline::NodeList* nodes = Spline::NodeList::New();
    nodes->Add(Vector3(0, 0, 0));
    nodes->Add(Vector3(4, 0, 0));
    // A straight path of 4 units in a tween of 1 second. The first frame moves the ship to x = 1,
    // a quarter of the way, so four frames cover the whole duration.
    Spline* path = Spline::New(nodes, true);
    Guarded([&] { TweenManager::To(ship, 1.0f, TweenConfig::New()->PositionPath(path)); });
    const auto position = [&]
    {
        Vector3 at;
        Guarded([&] { at = ship->get_position(); });
        return at;
    };
    LogEntries log;
    Frame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(Same(position(), Vector3(1, 0, 0))) << Describe(position());
    // Cleared with the tween already running, so the null is met inside a frame's tick and not
    // when the tween is set up.
    path->solver->nodes = nullptr;
    for (int frame = 2; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        // Frames 2 to 4 log one exception each. By frame 5 the tween has completed, so nothing
        // reads the nodes and the log stays quiet.
        ASSERT_TRUE(LoggedNullReferences(log, frame <= 4 ? 1 : 0));
        EXPECT_TRUE(Same(position(), Vector3(1, 0, 0))) << Describe(position());
    }
}

// Gives each test a data folder on disk, holding both subfolders that assets are looked up in, and
// deletes it again afterwards.
class PathAssets : public TweenSceneTest
{
protected:
    PathAssets()
    {
        // The process id keeps test processes running side by side out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("corva-path-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / Spline::kPathAssetFolder);
        std::filesystem::create_directories(folder / Spline::kPathAssetFolderPlatform8);
    }
    ~PathAssets() override { std::filesystem::remove_all(folder); }

    void Write(const char* subfolder, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Binary mode stops the stream from translating newline bytes, which would alter the
        // floats on some platforms.
        std::ofstream out(folder / subfolder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Spline::NodeList* Load(const char* name, int32_t platform)
    {
        return Spline::LoadPathAsset(System::String::New(name), platform, System::String::New(folder.c_str()));
    }
    static Nakri::Array<uint8_t>* Bytes(const std::vector<uint8_t>& bytes)
    {
        auto* array = Nakri::Array<uint8_t>::New(int32_t(bytes.size()));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // a size of zero.
        if (!bytes.empty())
            std::memcpy(array->GetData(), bytes.data(), bytes.size());
        return array;
    }

    std::filesystem::path folder;
};

// (1, 2, 3) and (-0.5, 0, 256) as little-endian floats.
const std::vector<uint8_t> kTwoNodes = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                                        0x00, 0x00, 0x00, 0xbf, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x43};

TEST_F(PathAssets, BytesAreLittleEndianFloatTriplesAndBadBytesAreRefused)
{
    Spline::NodeList* nodes = Spline::BytesToNodes(Bytes(kTwoNodes));
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_TRUE(Same((*nodes)[0], Vector3(1, 2, 3)));
    EXPECT_TRUE(Same((*nodes)[1], Vector3(-0.5f, 0, 256)));

    {
        std::vector<uint8_t> odd = kTwoNodes;
        // Two nodes take 24 bytes, so 29 leave a remainder of 5. A partial triple is reported but
        // doesn't cost the caller the whole nodes before it.
        odd.insert(odd.end(), {1, 2, 3, 4, 5});
        LogEntries log;
        Spline::NodeList* read = Spline::BytesToNodes(Bytes(odd));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Count(), 2);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("last 5 bytes are ignored"), std::string::npos);
    }
    struct Refused
    {
        const char* name;
        size_t byte;
        uint8_t value;
    };
    // The high byte of a float: 0x7f with 0x80/0xc0 below is infinity / NaN.
    const Refused refused[] = {{"infinity", 11, 0x7f}, {"NaN", 19, 0x7f}};
    for (const Refused& r : refused)
    {
        std::vector<uint8_t> bad = kTwoNodes;
        bad[r.byte] = r.value;
        // The byte below the high one decides between the two cases; the remaining bytes of both
        // floats are already zero.
        bad[r.byte - 1] = r.byte == 11 ? 0x80 : 0xc0;
        LogEntries log;
        EXPECT_EQ(Spline::BytesToNodes(Bytes(bad)), nullptr) << r.name;
        ASSERT_EQ(log.entries.size(), 1u) << r.name;
        EXPECT_NE(log.entries[0].message.find("not a finite number"), std::string::npos) << log.entries[0].message;
    }
    LogEntries log;
    EXPECT_EQ(Spline::BytesToNodes(nullptr), nullptr);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(PathAssets, AssetsAreReadFromTheDataFolderAndRefusedOnPlatformsThreeAndFive)
{
    Write(Spline::kPathAssetFolder, std::string("menu") + Spline::kPathAssetExtension, kTwoNodes);
    // Only the first 12 bytes, one node, go into this folder under the same name. The count then
    // tells which folder was read: 1 for platform 8, 2 for the other.
    Write(Spline::kPathAssetFolderPlatform8, std::string("menu") + Spline::kPathAssetExtension,
          std::vector<uint8_t>(kTwoNodes.begin(), kTwoNodes.begin() + 12));
    // An empty file exists and opens but holds no node, so it must be refused like a missing one.
    Write(Spline::kPathAssetFolder, std::string("empty") + Spline::kPathAssetExtension, {});
    struct Case
    {
        const char* name;
        int32_t platform;
        int32_t nodes; // -1: none, with an error
    };
    const std::string withExtension = std::string("menu") + Spline::kPathAssetExtension;
    // The name works with or without its extension. Platform 11 is refused too, although the asset
    // is there and loads on 13 and 2.
    const Case cases[] = {
        {"menu", 13, 2}, {withExtension.c_str(), 2, 2}, {"menu", 8, 1},     {"menu", 3, -1},
        {"menu", 5, -1}, {"missing", 13, -1},           {"empty", 13, -1},   {"menu", 11, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.platform));
        LogEntries log;
        Spline::NodeList* nodes = Load(c.name, c.platform);
        if (c.nodes < 0)
        {
            EXPECT_EQ(nodes, nullptr);
            EXPECT_EQ(log.entries.size(), 1u);
            // A refused asset has no list, so the checks below would dereference null.
            continue;
        }
        ASSERT_NE(nodes, nullptr);
        EXPECT_EQ(nodes->Count(), c.nodes);
        // A successful load must be silent, so a warning about leftover bytes would fail here too.
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST_F(PathAssets, EveryCorpusInputReadsAndBuildsFinitePaths)
{
    // Requires a count above zero, so that a corpus folder with no inputs can't pass as a success.
    EXPECT_GT(ReplayCorpus("path-asset-corpus", ExercisePathAsset), 0u);
}
} // namespace
} // namespace TweenTests
