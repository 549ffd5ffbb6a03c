/*
 * Builds both object pools and both spare-mesh stacks in one function-local static, so whichever
 * getter runs first makes all four and later calls return the same objects.
 */
#include "Game/Scripts/Echo/SharedPools.h"

#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo SharedPools::s_Class{Nakri::DescribeClass<SharedPools>("", "SharedPools")};

const SharedPools::Pools& SharedPools::Statics()
{
    // Static data: the collector sees the four references.
    static const Pools pools{GamePool<SoundRay>::New(0), GamePool<EchoTrail>::New(0),
                             MeshStack::New(kTrailMeshCapacity), MeshStack::New(kDotMeshCapacity)};
    return pools;
}

void SharedPools::Register(Nakri::ImageBuilder& image)
{
    // Abstract together with sealed is how managed metadata marks a static class: it can be
    // neither instantiated nor derived from.
    image.Class<SharedPools>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&SharedPools::RayPool>("get_RayPool")
        .Method<&SharedPools::TrailPool>("get_TrailPool")
        .Method<&SharedPools::TrailMeshes>("get_TrailMeshes")
        .Method<&SharedPools::DotMeshes>("get_DotMeshes");
}
} // namespace Game
