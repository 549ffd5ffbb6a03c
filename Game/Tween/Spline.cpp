/*
 * Makes paths from node lists, arrays or binary assets and answers points on them through a solver
 * picked by node count. The array and asset forms of New end in the list form, so the two-node
 * minimum and the choice of solver are decided in one place. The node list lives in the solver;
 * the spline reads and reverses it there and keeps flags for its reversed and closed state. After
 * a change of node order the path has to be built again before points are taken by distance.
 * Loading reports failure by logging and returning null.
 */
#include "Game/Tween/Spline.h"

#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TweenEngine
{
constinit Nakri::ClassInfo Spline::s_Class{Nakri::DescribeClass<Spline>("", "Spline")};

using CorvaEngine::Vector3;

namespace
{
void LogError(const std::string& text)
{
    CorvaEngine::Debug::LogError(System::String::New(text.c_str()));
}

float LittleEndianFloat(const uint8_t* bytes)
{
    // Put together by shifts, so the result does not depend on the machine's byte order: 00 00 80
    // 3F gives 0x3F800000, which is 1.0. Widening before the shift keeps the top byte out of a
    // signed int's sign bit.
    const uint32_t bits =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}
} // namespace

Spline* Spline::New(NodeList* nodes, bool useStraightLines)
{
    if (nodes == nullptr || nodes->Count() < 2)
    {
        LogError("Spline: a path needs at least 2 nodes, got " + std::to_string(nodes != nullptr ? nodes->Count() : 0));
        return nullptr;
    }
    auto* spline = static_cast<Spline*>(s_Class.New());
    const int32_t count = nodes->Count();
    // The flag wins over the count: ten nodes with useStraightLines still get the straight solver.
    if (useStraightLines || count == 2)
    {
        spline->pathType = 0;
        spline->solver = StraightLineSolver::New(nodes);
    }
    else if (count == 3)
    {
        spline->pathType = 1;
        spline->solver = QuadraticBezierSolver::New(nodes);
    }
    else if (count == 4)
    {
        spline->pathType = 2;
        spline->solver = CubicBezierSolver::New(nodes);
    }
    else
    {
        spline->pathType = 3;
        spline->solver = CatmullRomSolver::New(nodes);
    }
    return spline;
}

Spline* Spline::New(Nakri::Array<Vector3>* nodes, bool useStraightLines)
{
    // Stays null for a null array, which the list form then reports as 0 nodes.
    NodeList* list = nullptr;
    if (nodes != nullptr)
    {
        list = NodeList::New(nodes->GetLength());
        for (int32_t i = 0; i < nodes->GetLength(); ++i)
            list->Add(nodes->GetData()[i]);
    }
    return New(list, useStraightLines);
}

Spline* Spline::New(System::String* pathAssetName, bool useStraightLines)
{
    NodeList* nodes = LoadPathAsset(pathAssetName);
    // A failed load has already been logged; passing null on would log a second, misleading error
    // about the node count.
    return nodes != nullptr ? New(nodes, useStraightLines) : nullptr;
}

Vector3 Spline::get_LastNode() const
{
    const CorvaEngine::Ref<NodeList>& nodes = solver->nodes;
    // The last node in the current order, so after ReverseNodes it is the first one as authored.
    return (*nodes)[nodes->Count() - 1];
}

Vector3 Spline::GetPointOnPath(float t)
{
    if (t < 0.0f || t > 1.0f)
    {
        // Closed, 1.25 becomes 0.25 and -0.25 becomes 0.75; open, they become 1 and 0. Only one
        // turn is taken off, so 2.5 would still be 1.5.
        if (isClosed)
            t = t < 0.0f ? t + 1.0f : t - 1.0f;
        else
            t = t < 0.0f ? 0.0f : 1.0f;
    }
    return solver->GetPointOnPath(t);
}

void Spline::ClosePath()
{
    if (isClosed)
        return;
    isClosed = true;
    solver->ClosePath();
}

void Spline::ReverseInPlace()
{
    const CorvaEngine::Ref<NodeList>& nodes = solver->nodes;
    // Swaps from both ends inwards: with 5 nodes 0 and 4, then 1 and 3, while node 2 stays. The
    // list object itself is kept, so whoever shares it sees the new order.
    for (int32_t i = 0, j = nodes->Count() - 1; i < j; ++i, --j)
    {
        const Vector3 front = (*nodes)[i];
        nodes->Set(i, (*nodes)[j]);
        nodes->Set(j, front);
    }
}

void Spline::ReverseNodes()
{
    // Without the flag a second call would turn the nodes back to their authored order.
    if (nodesAreReversed)
        return;
    ReverseInPlace();
    nodesAreReversed = true;
}

void Spline::UnreverseNodes()
{
    if (!nodesAreReversed)
        return;
    ReverseInPlace();
    nodesAreReversed = false;
}

void Spline::DrawGizmos(int32_t resolution)
{
    // The handles are drawn even when the resolution leaves no lines to draw.
    solver->DrawGizmos();
    const SplineGizmoCalls* calls = SplineSolver::GetGizmoCalls();
    const int32_t steps = solver->nodes->Count() * resolution;
    if (calls == nullptr || steps <= 0)
        return;
    Vector3 previous = GetPoint(0.0f);
    for (int32_t i = 1; i <= steps; ++i)
    {
        // Dividing by the step count makes the last fraction exactly 1, so the curve reaches its
        // end: 5 nodes at resolution 50 give 250 lines, from 0 to 250/250.
        const Vector3 point = GetPoint(float(i) / float(steps));
        calls->drawLine(previous, point);
        previous = point;
    }
}

void Spline::DrawGizmos(Nakri::Array<Vector3>* nodes, int32_t resolution)
{
    if (Spline* spline = New(nodes, false))
        spline->DrawGizmos(resolution);
}

Spline::NodeList* Spline::LoadPathAsset(System::String* name)
{
    const int32_t platform = CorvaEngine::Application::get_platform();
    // Asked before the data path: that is not to be reached on the refused
    // platforms.
    if (platform == 3 || platform == 5)
        return LoadPathAsset(name, platform, nullptr);
    return LoadPathAsset(name, platform, CorvaEngine::Application::get_dataPath());
}

Spline::NodeList* Spline::LoadPathAsset(System::String* name, int32_t platform, System::String* dataPath)
{
    // Tested here as well, because this overload can be called directly with any platform value.
    if (platform == 3 || platform == 5)
    {
        LogError("Spline: path assets cannot be loaded on this platform");
        return nullptr;
    }
    std::string file = System::String::ToUtf8(name);
    const std::string extension = kPathAssetExtension;
    // The size test comes first, since the subtraction would wrap around for a name shorter than
    // the extension. "track" becomes "track.path" and "track.path" is kept; case counts, so
    // "track.PATH" gets the extension added.
    if (file.size() < extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
        file += extension;
    if (platform == 11)
    {
        // Web players fetch the asset through the engine's download class,
        // which this runtime does not have.
        LogError("Spline: path assets cannot be downloaded on this platform: " + file);
        return nullptr;
    }
    // With data path "/data" the file "track.path" is sought at "/data/Raw/track.path" on platform
    // 8 and at "/data/StreamingAssets/track.path" elsewhere.
    const std::string path = System::String::ToUtf8(dataPath) + "/" +
                             (platform == 8 ? kPathAssetFolderPlatform8 : kPathAssetFolder) + "/" + file;
    // Binary mode, because a text stream may translate line-end bytes that are really parts of
    // floats.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        LogError("Spline: no path asset at " + path);
        return nullptr;
    }
    const std::vector<char> contents((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
    {
        LogError("Spline: could not read the path asset " + path);
        return nullptr;
    }
    if (contents.empty())
    {
        LogError("Spline: the path asset " + path + " is empty");
        return nullptr;
    }
    // Array lengths are int32_t, so a larger size would not survive the cast below.
    if (contents.size() > size_t(INT32_MAX))
    {
        LogError("Spline: the path asset " + path + " is too large");
        return nullptr;
    }
    auto* bytes = Nakri::Array<uint8_t>::New(int32_t(contents.size()));
    std::memcpy(bytes->GetData(), contents.data(), contents.size());
    return BytesToNodes(bytes);
}

Spline::NodeList* Spline::BytesToNodes(Nakri::Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
    {
        LogError("Spline: no bytes to read path nodes from");
        return nullptr;
    }
    const int32_t length = bytes->GetLength();
    // 30 bytes hold 2 nodes and leave 6 bytes over, which earns a warning but not a refusal.
    if (length % 12 != 0)
        CorvaEngine::Debug::LogWarning(System::String::New(
            ("Spline: path data of " + std::to_string(length) + " bytes is not whole nodes; the last " +
             std::to_string(length % 12) + " bytes are ignored")
                .c_str()));
    const int32_t count = length / 12;
    NodeList* nodes = NodeList::New(count);
    const uint8_t* data = bytes->GetData();
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* at = data + size_t(i) * 12;
        const Vector3 node(LittleEndianFloat(at), LittleEndianFloat(at + 4), LittleEndianFloat(at + 8));
        // One bad coordinate discards the whole list, including the nodes already read, because it
        // would spread into whatever is computed from that node.
        if (!std::isfinite(node.x) || !std::isfinite(node.y) || !std::isfinite(node.z))
        {
            LogError("Spline: path node " + std::to_string(i) + " has a coordinate that is not a finite number");
            return nullptr;
        }
        nodes->Add(node);
    }
    // Fewer than 12 bytes give an empty list, not null; it is Spline::New that refuses it.
    return nodes;
}
} // namespace TweenEngine
