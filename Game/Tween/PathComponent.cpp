/*
 * Gives an authored path its starting nodes, draws it in the editor view and describes the
 * component to the managed runtime. No spline is kept: OnDrawGizmos builds one from the current
 * node list on each call, so edited nodes show at the next draw. Register ties the field names to
 * the members that Construct and OnDrawGizmos use.
 */
#include "Game/Tween/PathComponent.h"

#include "Game/Tween/Spline.h"
#include "Game/Tween/SplineSolver.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace TweenEngine
{
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo PathComponent::s_Class{Nakri::DescribeClass<PathComponent>("", "PathComponent")};

void PathComponent::Construct()
{
    pathName = System::String::New("");
    nodes = System::Collections::Generic::List<Vector3>::New();
    if (pathName == nullptr || nodes == nullptr)
        Nakri::Raise(nullptr);
    // Two nodes are the fewest Spline::New accepts, so a fresh component draws without logging an
    // error.
    nodes->Add(Vector3());
    nodes->Add(Vector3());
}

void PathComponent::OnDrawGizmos()
{
    // Tested before the spline is built, so a hidden path with too few nodes logs nothing.
    if (hidePath)
        return;
    // Refused (and logged) by the spline when there are fewer than 2 nodes.
    Spline* spline = Spline::New(nodes.Get(), false);
    if (spline == nullptr)
        return;
    // The colour has to be set before DrawGizmos, whose lines take the current gizmo colour.
    if (const SplineGizmoCalls* calls = SplineSolver::GetGizmoCalls())
        calls->setColor(pathColor);
    // The resolution counts per node: 2 nodes at the default 50 give 100 lines.
    spline->DrawGizmos(pathResolution);
}

void PathComponent::Register(Nakri::ImageBuilder& image)
{
    // The nodes' list class: without it the serializer knows no list of
    // vectors and leaves the nodes out of the component's data.
    using NodeList = System::Collections::Generic::List<Vector3>;
    // Static because StaticField is given its address, which a plain local would not keep valid
    // after Register returns.
    static constexpr int32_t kDefaultCapacity = NodeList::kDefaultCapacity;
    image.Class<NodeList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<Vector3>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &NodeList::_items, Nakri::kFieldPrivate)
        .Field("_size", &NodeList::_size, Nakri::kFieldPrivate)
        .Field("_version", &NodeList::_version, Nakri::kFieldPrivate);
    image.Class<PathComponent>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("pathName", &PathComponent::pathName)
        .Field("pathColor", &PathComponent::pathColor)
        .Field("nodes", &PathComponent::nodes)
        .Field("hidePath", &PathComponent::hidePath)
        .Field("pathResolution", &PathComponent::pathResolution)
        .Constructor<&PathComponent::Construct>()
        .Method<&PathComponent::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}
} // namespace TweenEngine
