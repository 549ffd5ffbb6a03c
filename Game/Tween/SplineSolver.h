#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace TweenEngine
{
// What splines need of the editor's gizmo lines. The player never draws
// gizmos: with none installed nothing is drawn.
struct SplineGizmoCalls
{
    CorvaEngine::Color (*getColor)();
    void (*setColor)(CorvaEngine::Color color);
    void (*drawLine)(CorvaEngine::Vector3 from, CorvaEngine::Vector3 to);
};

// Evaluates one kind of curve through a node list at a parameter from 0 to
// 1, and turns a fraction of the path's length back into a point.
class SplineSolver : public System::Object
{
    NAKRI_CLASS(SplineSolver, System::Object)

public:
    // The spline's own list, not a copy. This and the tables are held as
    // scripts hold them: -> on null raises NullReferenceException.
    CorvaEngine::Ref<System::Collections::Generic::List<CorvaEngine::Vector3>> nodes;
    float pathLength = 0.0f;
    int32_t subdivisionsPerNode = 5;
    // Parameter to cumulative length, in increasing parameter.
    CorvaEngine::Ref<System::Collections::Generic::Dictionary<float, float>> lengthTable;

    // The length table.
    virtual void BuildPath();
    virtual void ClosePath() {}
    virtual CorvaEngine::Vector3 GetPoint(float t) = 0;
    // The point at fraction t (clamped to 0 ... 1) of the path's length,
    // looked up in the length table.
    virtual CorvaEngine::Vector3 GetPointOnPath(float t);
    // Control handles; the base has none.
    virtual void DrawGizmos() {}

    static void SetGizmoCalls(const SplineGizmoCalls* calls);
    static const SplineGizmoCalls* GetGizmoCalls();

protected:
    void Setup(System::Collections::Generic::List<CorvaEngine::Vector3>* nodeList);
    int32_t NodeCount() const { return nodes->Count(); }
    CorvaEngine::Vector3 Node(int32_t index) const { return (*nodes)[index]; }
    // Lines in colour, the gizmo colour restored afterwards.
    static void DrawHandles(CorvaEngine::Color color, const CorvaEngine::Vector3* ends, int32_t lineCount);
};

class StraightLineSolver : public SplineSolver
{
    NAKRI_CLASS(StraightLineSolver, SplineSolver)

public:
    // Segment index 1 ... n-2 to the fraction of the length where it starts.
    CorvaEngine::Ref<System::Collections::Generic::Dictionary<int32_t, float>> segmentStartLocations;
    // Segment index 0 ... n-2 to its length.
    CorvaEngine::Ref<System::Collections::Generic::Dictionary<int32_t, float>> segmentDistances;
    int32_t currentSegment = 0;

    static StraightLineSolver* New(System::Collections::Generic::List<CorvaEngine::Vector3>* nodeList);

    void BuildPath() override;
    void ClosePath() override;
    CorvaEngine::Vector3 GetPoint(float t) override { return GetPointOnPath(t); }
    CorvaEngine::Vector3 GetPointOnPath(float t) override;
};

class QuadraticBezierSolver : public SplineSolver
{
    NAKRI_CLASS(QuadraticBezierSolver, SplineSolver)

public:
    static QuadraticBezierSolver* New(System::Collections::Generic::List<CorvaEngine::Vector3>* nodeList);

    CorvaEngine::Vector3 GetPoint(float t) override;
    void DrawGizmos() override;
};

class CubicBezierSolver : public SplineSolver
{
    NAKRI_CLASS(CubicBezierSolver, SplineSolver)

public:
    static CubicBezierSolver* New(System::Collections::Generic::List<CorvaEngine::Vector3>* nodeList);

    CorvaEngine::Vector3 GetPoint(float t) override;
    void DrawGizmos() override;
};

// The first and last nodes are control points the curve does not pass
// through; needs at least 4 nodes.
class CatmullRomSolver : public SplineSolver
{
    NAKRI_CLASS(CatmullRomSolver, SplineSolver)

public:
    static CatmullRomSolver* New(System::Collections::Generic::List<CorvaEngine::Vector3>* nodeList);

    // Makes the curve leave and re-enter the first path node smoothly.
    void ClosePath() override;
    CorvaEngine::Vector3 GetPoint(float t) override;
    void DrawGizmos() override;
};
} // namespace TweenEngine
