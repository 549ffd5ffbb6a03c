#pragma once

#include "Game/Scripts/Echo/GamePool.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericStack.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
class EchoTrail;
class SoundRay;

// The plain-object pools and spare meshes that live for the whole run,
// across scenes: the ray pool (prewarmed by the level manager), the trail
// pool (prewarmed by the echo dots) and the spare trail- and dot-batch
// meshes that destroyed batches leave behind. All four are made on first
// use, as the class's static constructor.
class SharedPools : public System::Object
{
    NAKRI_CLASS(SharedPools, System::Object)

public:
    using MeshStack = System::Collections::Generic::Stack<CorvaEngine::Mesh*>;

    static constexpr int32_t kTrailMeshCapacity = 20;
    static constexpr int32_t kDotMeshCapacity = 10;

    static GamePool<SoundRay>* RayPool() { return Statics().rayPool; }
    static GamePool<EchoTrail>* TrailPool() { return Statics().trailPool; }
    static MeshStack* TrailMeshes() { return Statics().trailMeshes; }
    static MeshStack* DotMeshes() { return Statics().dotMeshes; }

    static void Register(Nakri::ImageBuilder& image);

private:
    struct Pools
    {
        GamePool<SoundRay>* rayPool;
        GamePool<EchoTrail>* trailPool;
        MeshStack* trailMeshes;
        MeshStack* dotMeshes;
    };
    static const Pools& Statics();
};
} // namespace Game
