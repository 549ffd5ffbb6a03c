#pragma once

#include "Game/Tween/SplineSolver.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace TweenEngine
{
// A path through a node list at constant speed, with the solver chosen by
// the number of nodes.
class Spline : public System::Object
{
    NAKRI_CLASS(Spline, System::Object)

public:
    using NodeList = System::Collections::Generic::List<CorvaEngine::Vector3>;

    // File extension and folders of path assets under the data path; the
    // first folder is for platform value 8.
    static constexpr const char* kPathAssetExtension = ".path";
    static constexpr const char* kPathAssetFolderPlatform8 = "Raw";
    static constexpr const char* kPathAssetFolder = "StreamingAssets";

    bool isClosed = false;
    // 0 straight lines, 1 quadratic Bezier, 2 cubic Bezier, 3 Catmull-Rom.
    int32_t pathType = 0;
    bool nodesAreReversed = false;
    // As scripts hold it: -> on null raises NullReferenceException.
    CorvaEngine::Ref<SplineSolver> solver;

    // Straight lines when asked or with 2 nodes, then by count: 3 quadratic,
    // 4 cubic, more Catmull-Rom. The solver takes the list itself. Fewer
    // than 2 nodes (or none) log an error and give null.
    static Spline* New(NodeList* nodes, bool useStraightLines);
    // A copy of the array.
    static Spline* New(Nakri::Array<CorvaEngine::Vector3>* nodes, bool useStraightLines);
    // The nodes of a path asset; null (logged) when it gives none.
    static Spline* New(System::String* pathAssetName, bool useStraightLines);

    NodeList* get_Nodes() const { return solver->nodes.Get(); }
    CorvaEngine::Vector3 get_LastNode() const;

    void BuildPath() { solver->BuildPath(); }
    // The solver's raw point at parameter t.
    CorvaEngine::Vector3 GetPoint(float t) { return solver->GetPoint(t); }
    // A closed spline wraps t once into 0 ... 1, an open one clamps it.
    CorvaEngine::Vector3 GetPointOnPath(float t);
    // Only the first call closes.
    void ClosePath();
    void ReverseNodes();
    void UnreverseNodes();

    // The solver's handles, then node count x resolution lines along the
    // curve in the current gizmo colour.
    void DrawGizmos(int32_t resolution);
    // A curved spline from the array, drawn.
    static void DrawGizmos(Nakri::Array<CorvaEngine::Vector3>* nodes, int32_t resolution);

    // Null (logged) on platform values 3 and 5, and for a missing, empty
    // or unreadable asset.
    static NodeList* LoadPathAsset(System::String* name);
    // The same with the platform and data path given.
    static NodeList* LoadPathAsset(System::String* name, int32_t platform, System::String* dataPath);
    // One node per 12 bytes (x, y, z as little-endian floats); trailing
    // bytes are ignored with a warning; null bytes or a non-finite
    // coordinate give null with an error.
    static NodeList* BytesToNodes(Nakri::Array<uint8_t>* bytes);

private:
    void ReverseInPlace();
};
} // namespace TweenEngine
