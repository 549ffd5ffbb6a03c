#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace TweenEngine
{
// An authored path: its nodes, colour and name, drawn as gizmo lines in the
// editor view. It does nothing in play.
class PathComponent : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PathComponent, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    System::String* pathName = nullptr;
    CorvaEngine::Color pathColor = CorvaEngine::Color(1.0f, 0.0f, 1.0f, 1.0f);
    // As scripts hold it: -> on null raises NullReferenceException.
    CorvaEngine::Ref<System::Collections::Generic::List<CorvaEngine::Vector3>> nodes;
    bool hidePath = false;
    int32_t pathResolution = 50;

    // An empty name and two zero nodes.
    void Construct();
    // A curved spline through the nodes in the path colour, unless hidden.
    void OnDrawGizmos();
};
} // namespace TweenEngine
