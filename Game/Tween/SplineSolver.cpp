/*
 * Evaluates curves through a shared node list and finds the point at a given fraction of a path's
 * length. A New method allocates a solver and hands the list to Setup; BuildPath then measures the
 * curve, and GetPointOnPath uses those lengths to advance evenly along it. Where a kind of path
 * can be closed, ClosePath changes the list itself, so it belongs before BuildPath, which has to
 * run again once the nodes change.
 */
#include "Game/Tween/SplineSolver.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>
#include <vector>

namespace TweenEngine
{
constinit Nakri::ClassInfo SplineSolver::s_Class{Nakri::DescribeClass<SplineSolver>("", "SplineSolver")};
constinit Nakri::ClassInfo StraightLineSolver::s_Class{
    Nakri::DescribeClass<StraightLineSolver>("", "StraightLineSolver")};
constinit Nakri::ClassInfo QuadraticBezierSolver::s_Class{
    Nakri::DescribeClass<QuadraticBezierSolver>("", "QuadraticBezierSolver")};
constinit Nakri::ClassInfo CubicBezierSolver::s_Class{
    Nakri::DescribeClass<CubicBezierSolver>("", "CubicBezierSolver")};
constinit Nakri::ClassInfo CatmullRomSolver::s_Class{Nakri::DescribeClass<CatmullRomSolver>("", "CatmullRomSolver")};

using CorvaEngine::Color;
using CorvaEngine::Vector3;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

namespace
{
const SplineGizmoCalls* g_GizmoCalls = nullptr;

// 0 ... 1; a NaN counts as 0 so that no NaN reaches a curve.
float ClampedFraction(float t)
{
    return !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
}

Vector3 ClampedLerp(Vector3 a, Vector3 b, float t)
{
    return Vector3::Lerp(a, b, ClampedFraction(t));
}
} // namespace

void SplineSolver::SetGizmoCalls(const SplineGizmoCalls* calls)
{
    g_GizmoCalls = calls;
}

const SplineGizmoCalls* SplineSolver::GetGizmoCalls()
{
    return g_GizmoCalls;
}

void SplineSolver::Setup(List<Vector3>* nodeList)
{
    nodes = nodeList;
    lengthTable = Dictionary<float, float>::New();
}

void SplineSolver::BuildPath()
{
    // The sample count grows with the list: 4 nodes at 5 subdivisions give 20 chords, at t = 0.05,
    // 0.10 and so on. More subdivisions follow a bend more closely but lengthen the walk in
    // GetPointOnPath.
    const int32_t steps = NodeCount() * subdivisionsPerNode;
    pathLength = 0.0f;
    lengthTable->Clear();
    Vector3 previous = GetPoint(0.0f);
    for (int32_t i = 1; i <= steps; ++i)
    {
        const float t = float(i) * (1.0f / float(steps));
        const Vector3 point = GetPoint(t);
        pathLength += Vector3::Distance(point, previous);
        lengthTable->Set(t, pathLength);
        previous = point;
    }
}

Vector3 SplineSolver::GetPointOnPath(float t)
{
    t = ClampedFraction(t);
    const float target = pathLength * t;
    float t0 = 0.0f;
    float l0 = 0.0f;
    bool walked = false;
    System::Collections::Generic::KeyValuePair<float, float> entry;
    // Relies on entries coming in increasing parameter, as BuildPath sets them after clearing the
    // table: the first length at or past the target ends the segment that holds it.
    for (int32_t index = 0; index < lengthTable->EntryCount(); ++index)
    {
        if (!lengthTable->GetEntry(index, &entry))
            continue;
        walked = true;
        const float t1 = entry.key;
        const float l1 = entry.value;
        if (l1 >= target)
        {
            // A segment of no length is a single point.
            if (!(l1 - l0 > 0.0f))
                return GetPoint(t1);
            // Interpolates the parameter, not the position, so the point stays on the curve.
            // Between entries (0.25, 2) and (0.5, 6), a target of 3 gives 0.25 + 0.25 * 1 / 4 =
            // 0.3125.
            return GetPoint(t0 + (t1 - t0) * (target - l0) / (l1 - l0));
        }
        t0 = t1;
        l0 = l1;
    }
    // Past the table's last length (rounding), or no table built yet.
    return GetPoint(walked ? t0 : t);
}

void SplineSolver::DrawHandles(Color color, const Vector3* ends, int32_t lineCount)
{
    const SplineGizmoCalls* calls = g_GizmoCalls;
    if (calls == nullptr)
        return;
    const Color previous = calls->getColor();
    calls->setColor(color);
    // Line i takes points 2i and 2i + 1, so ends must hold twice lineCount points.
    for (int32_t i = 0; i < lineCount; ++i)
        calls->drawLine(ends[2 * i], ends[2 * i + 1]);
    calls->setColor(previous);
}

StraightLineSolver* StraightLineSolver::New(List<Vector3>* nodeList)
{
    auto* solver = static_cast<StraightLineSolver*>(s_Class.New());
    solver->Setup(nodeList);
    solver->segmentStartLocations = Dictionary<int32_t, float>::New();
    solver->segmentDistances = Dictionary<int32_t, float>::New();
    return solver;
}

void StraightLineSolver::BuildPath()
{
    const int32_t count = NodeCount();
    if (count < 3)
        return;
    segmentDistances->Clear();
    segmentStartLocations->Clear();
    pathLength = 0.0f;
    for (int32_t i = 0; i < count - 1; ++i)
    {
        const float distance = Vector3::Distance(Node(i + 1), Node(i));
        segmentDistances->Set(i, distance);
        pathLength += distance;
    }
    float before = 0.0f;
    for (int32_t j = 1; j <= count - 2; ++j)
    {
        // Distances 2, 3 and 5 add up to 10, so segment 1 starts at 0.2 and segment 2 at 0.5.
        // Segment 0 gets no entry, as its start is 0.
        before += (*segmentDistances)[j - 1];
        // A path of no length starts every segment at 0.
        segmentStartLocations->Set(j, pathLength > 0.0f ? before / pathLength : 0.0f);
    }
}

void StraightLineSolver::ClosePath()
{
    if (Node(0) != Node(NodeCount() - 1))
        nodes->Add(Node(0));
}

Vector3 StraightLineSolver::GetPointOnPath(float t)
{
    const int32_t count = NodeCount();
    if (count == 2)
        return ClampedLerp(Node(0), Node(1), t);
    t = ClampedFraction(t);
    currentSegment = 0;
    // Takes the last segment that starts strictly before t. A t equal to a start stays at the end
    // of the segment before it, which is the same node.
    for (int32_t j = 1; j <= count - 2; ++j)
    {
        float start = 0.0f;
        if (!segmentStartLocations->TryGetValue(j, &start) || !(start < t))
            break;
        currentSegment = j;
    }
    // The travelled length, less the whole segments before this one. With distances 2, 3 and 5 and
    // t = 0.6, d goes from 6 to 1, and 1 / 5 puts the point a fifth into segment 2.
    float d = pathLength * t;
    for (int32_t i = 0; i < currentSegment; ++i)
    {
        float distance = 0.0f;
        segmentDistances->TryGetValue(i, &distance);
        d -= distance;
    }
    float distance = 0.0f;
    segmentDistances->TryGetValue(currentSegment, &distance);
    // Guards the division below. Before the tables are built the distance is also 0, and the
    // result is the first node.
    if (!(distance > 0.0f))
        return Node(currentSegment);
    return ClampedLerp(Node(currentSegment), Node(currentSegment + 1), d / distance);
}

QuadraticBezierSolver* QuadraticBezierSolver::New(List<Vector3>* nodeList)
{
    auto* solver = static_cast<QuadraticBezierSolver*>(s_Class.New());
    solver->Setup(nodeList);
    return solver;
}

Vector3 QuadraticBezierSolver::GetPoint(float t)
{
    const float u = 1.0f - t;
    return u * u * Node(0) + 2.0f * u * t * Node(1) + t * t * Node(2);
}

void QuadraticBezierSolver::DrawGizmos()
{
    const Vector3 ends[] = {Node(0), Node(1), Node(1), Node(2)};
    DrawHandles(Color(1, 0, 0, 1), ends, 2);
}

CubicBezierSolver* CubicBezierSolver::New(List<Vector3>* nodeList)
{
    auto* solver = static_cast<CubicBezierSolver*>(s_Class.New());
    solver->Setup(nodeList);
    return solver;
}

Vector3 CubicBezierSolver::GetPoint(float t)
{
    const float u = 1.0f - t;
    return u * u * u * Node(0) + 3.0f * u * u * t * Node(1) + 3.0f * u * t * t * Node(2) + t * t * t * Node(3);
}

void CubicBezierSolver::DrawGizmos()
{
    const Vector3 ends[] = {Node(0), Node(1), Node(2), Node(3)};
    DrawHandles(Color(1, 0, 0, 1), ends, 2);
}

CatmullRomSolver* CatmullRomSolver::New(List<Vector3>* nodeList)
{
    auto* solver = static_cast<CatmullRomSolver*>(s_Class.New());
    solver->Setup(nodeList);
    return solver;
}

void CatmullRomSolver::ClosePath()
{
    // The list is shared and may have shrunk since the spline was made.
    if (NodeCount() < 4)
    {
        CorvaEngine::Debug::LogError(
            System::String::New("CatmullRomSolver: closing a path needs at least 4 nodes; the nodes are kept"));
        return;
    }
    // Copies the path without its two old control nodes, because the list is emptied and refilled
    // in place below. Closing a closed path drops the controls and computes the same ones again.
    std::vector<Vector3> path;
    for (int32_t i = 1; i < NodeCount() - 1; ++i)
        path.push_back(Node(i));
    if (path.front() != path.back())
        path.push_back(path.front());
    const Vector3 n0 = path[0];
    const Vector3 n1 = path[1];
    const Vector3 m = path[path.size() - 2];
    // Each new control point lies along one neighbour's direction at the
    // other neighbour's distance (divided first, so that a short side cannot
    // overflow); a direction of no length keeps it on the first node.
    const float toM = Vector3::Distance(m, n0);
    const float toN1 = Vector3::Distance(n1, n0);
    // With n0 at the origin, m at (-4, 0, 0) and n1 at (0, 2, 0), first becomes (-2, 0, 0) and
    // last (0, 4, 0). The tangents, half of n1 - first and half of last - m, are then (1, 1, 0)
    // and (2, 2, 0): one direction, so the join has no corner.
    const Vector3 first = toM > 0.0f ? n0 + (m - n0) / toM * toN1 : n0;
    const Vector3 last = toN1 > 0.0f ? n0 + (n1 - n0) / toN1 * toM : n0;
    nodes->Clear();
    nodes->Add(first);
    for (const Vector3& node : path)
        nodes->Add(node);
    nodes->Add(last);
}

Vector3 CatmullRomSolver::GetPoint(float t)
{
    const int32_t n = NodeCount();
    // n nodes make n - 3 pieces; the whole part of x picks the piece and the rest is the position
    // in it. With 6 nodes, t = 0.5 gives x = 1.5, so piece 1 at u = 0.5.
    const float x = float(n - 3) * t;
    // Parameters outside 0 ... 1 (and NaN) stay on the first or last piece.
    int32_t i = 0;
    // At t = 1 with 6 nodes x is 3, one past the last piece: i is held at 2 and u becomes 1, the
    // end of that piece.
    if (x > 0.0f)
        i = x < float(n - 4) ? int32_t(std::floor(x)) : n - 4;
    const float u = std::isnan(x) ? 0.0f : x - float(i);
    const Vector3 p0 = Node(i), p1 = Node(i + 1), p2 = Node(i + 2), p3 = Node(i + 3);
    // Gives p1 at u = 0 and p2 at u = 1, so neighbouring pieces meet.
    return 0.5f * ((-1.0f * p0 + 3.0f * p1 - 3.0f * p2 + p3) * (u * u * u) +
                   (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * (u * u) + (-1.0f * p0 + p2) * u + 2.0f * p1);
}

void CatmullRomSolver::DrawGizmos()
{
    const int32_t n = NodeCount();
    const Vector3 ends[] = {Node(0), Node(1), Node(n - 1), Node(n - 2)};
    DrawHandles(Color(1, 1, 1, 0.3f), ends, 2);
}
} // namespace TweenEngine
