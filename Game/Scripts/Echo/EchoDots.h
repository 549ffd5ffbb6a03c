#pragma once

#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/GamePool.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/HashSet.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
// Everything the player sees of the level: the dots where rays strike
// walls and the trail segments along their stretches, in rings of quad
// batches that the echo material fades by write time. Live trails are
// redrawn every frame into the active batches; a trail finished in a frame
// is written once into the trail ring in the next and goes back to the
// pool. Nothing is allocated in steady state.
class EchoDots : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(EchoDots, CorvaEngine::MonoBehaviour)

public:
    using TrailSet = System::Collections::Generic::HashSet<EchoTrail*>;
    using TrailList = System::Collections::Generic::List<EchoTrail*>;
    using BatchArray = Nakri::Array<QuadBatch*>;

    static constexpr int32_t kTrailPrewarm = 1000;
    static constexpr float kDefaultMinDotAlpha = 0.2f;
    // What the material shows while no echo scene runs.
    static constexpr float kResetLifetime = 2.0f;

    // The game time of the current frame: the z of every vertex written.
    static float now;

    // The managed constructor: the trail set and list.
    void Construct();
    // Takes the trail pool, shows the first batch of each ring and the
    // active batches, gives every batch the material.
    void Start();
    // The material's clock, expiry, the finished trails into the ring, the
    // live trails into the active batches, hiding idle dot batches.
    void Update();
    // Uploads the dot batch being filled.
    void LateUpdate();
    // Puts the material back: time 0, lifetime 2.
    void OnDisable();

    // A dot, unless dots are off or alpha is below minDotAlpha.
    void AddDot(float x, float y, float size, float r, float g, float b, float alpha);
    // A live trail from the pool.
    EchoTrail* NewTrail(float x, float y, float dirX, float dirY, float width, CorvaEngine::Color colour, float alpha);
    // Written into the trail ring in the next frame.
    void FinishTrail(EchoTrail* trail);
    // Drops every live and finished trail and empties every batch at once.
    void ClearAll();

    static void Register(Nakri::ImageBuilder& image);

    // The shared material of all batches; without one the clock is not set.
    CorvaEngine::Ref<CorvaEngine::Material> material;
    CorvaEngine::Ref<EchoSettings> settings;
    CorvaEngine::Ref<GamePool<EchoTrail>> trailPool;
    CorvaEngine::Ref<BatchArray> activeBatches;
    CorvaEngine::Ref<BatchArray> trailBatches;
    CorvaEngine::Ref<QuadBatch> currentTrailBatch;
    int32_t trailBatchIndex = 0;
    bool dotsDisabled = false;
    CorvaEngine::Ref<BatchArray> dotBatches;
    CorvaEngine::Ref<QuadBatch> currentDotBatch;
    int32_t dotBatchIndex = 0;
    float minDotAlpha = kDefaultMinDotAlpha;
    CorvaEngine::Ref<TrailSet> activeTrails;
    CorvaEngine::Ref<TrailList> finishedTrails;

private:
    // The batch of a ring at a count of filled batches.
    static QuadBatch* RingBatch(BatchArray* ring, int32_t index);
    void GiveMaterial(QuadBatch* batch);
    void SetMaterialFloat(System::String* name, float value);
    void FlushFinishedTrails();
    void RebuildLiveTrails();
};
} // namespace Game
