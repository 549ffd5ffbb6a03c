/*
 * Draws dots and trails by writing quads into rings of batches. Update sets the shared clock,
 * expires old quads, writes finished trails into their ring and redraws the live ones; LateUpdate
 * then uploads the dots. A trail comes from the pool through NewTrail, stays in the live set, is
 * queued by FinishTrail, and is written and released by the next Update. Start has to run before
 * trails or dots are added, since it fetches the pool and picks the batches to fill.
 */
#include "Game/Scripts/Echo/EchoDots.h"

#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
constinit Nakri::ClassInfo EchoDots::s_Class{Nakri::DescribeClass<EchoDots>("", "EchoDots")};

float EchoDots::now = 0.0f;

namespace
{
System::String* PropertyName(const char* text)
{
    System::String* made = System::String::New(text);
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}

System::String* TimeProperty()
{
    // Made on first use and kept, so setting the material every frame creates no new string.
    static System::String* const name = PropertyName(GameLiterals::EchoTimeProperty);
    return name;
}

System::String* LifetimeProperty()
{
    static System::String* const name = PropertyName(GameLiterals::EchoLifetimeProperty);
    return name;
}

// Runs body on every batch of a ring, in order; a missing ring or batch
// raises NullReferenceException as the scripts' loops do.
template <class Body> void ForEachBatch(EchoDots::BatchArray* ring, Body&& body)
{
    if (ring == nullptr)
        Nakri::RaiseNullReferenceException();
    for (int32_t i = 0; i < ring->GetLength(); ++i)
        body(CorvaEngine::Ref<QuadBatch>(static_cast<QuadBatch*>((*ring)[i])).operator->());
}
} // namespace

void EchoDots::Construct()
{
    activeTrails = TrailSet::New();
    finishedTrails = TrailList::New();
}

QuadBatch* EchoDots::RingBatch(BatchArray* ring, int32_t index)
{
    if (ring == nullptr)
        Nakri::RaiseNullReferenceException();
    const int32_t length = ring->GetLength();
    // A ring without batches has no slot to fill.
    if (length == 0)
        Nakri::RaiseIndexOutOfRangeException();
    // The callers' counters run on without being wrapped; the remainder picks the slot, so index 7
    // in a ring of 3 gives slot 1. The unsigned casts keep a negative index in range: -1 in a ring
    // of 4 gives 3, where a signed remainder would give -1.
    return (*ring)[int32_t(uint32_t(index) % uint32_t(length))];
}

void EchoDots::SetMaterialFloat(System::String* name, float value)
{
    if (material)
        material->SetFloat(name, value);
}

// All batches get the same material object, which is why one SetFloat per frame reaches them all.
void EchoDots::GiveMaterial(QuadBatch* batch)
{
    CorvaEngine::Ref<CorvaEngine::Renderer>(batch->GetComponent<CorvaEngine::Renderer>())
        ->set_sharedMaterial(material.Get());
}

void EchoDots::Start()
{
    trailPool = SharedPools::TrailPool();
    trailPool->Prewarm(kTrailPrewarm);
    if (!dotsDisabled)
    {
        currentDotBatch = RingBatch(dotBatches.Get(), 0);
        currentDotBatch->SetVisible(true);
    }
    currentTrailBatch = RingBatch(trailBatches.Get(), 0);
    currentTrailBatch->SetVisible(true);
    ForEachBatch(activeBatches.Get(),
                 [&](QuadBatch* batch)
                 {
                     batch->SetVisible(true);
                     GiveMaterial(batch);
                 });
    // The dot ring is walked even with dotsDisabled set, so it must exist and hold no null batch
    // in that case too.
    for (BatchArray* ring : {trailBatches.Get(), dotBatches.Get()})
        ForEachBatch(ring, [&](QuadBatch* batch) { GiveMaterial(batch); });
    // Gives anything written before the first Update a current time.
    now = CorvaEngine::Time::get_time();
}

void EchoDots::Update()
{
    const float time = CorvaEngine::Time::get_time();
    // Set before any trail is written below, because vertices take their write time from it.
    now = time;
    const float lifetime = settings->echoLifetime;
    SetMaterialFloat(TimeProperty(), time);
    SetMaterialFloat(LifetimeProperty(), lifetime);
    // At time 10 with an echoLifetime of 2 the cutoff is 8: whatever was written before that has
    // had its full lifetime.
    const float cutoff = time - lifetime;

    ForEachBatch(trailBatches.Get(),
                 [&](QuadBatch* batch)
                 {
                     // A trail batch is uploaded again only if something in it expired; hidden
                     // ones are not even checked.
                     if (batch->visible && batch->ExpireBefore(cutoff))
                         batch->Commit();
                 });
    // Must come before the live redraw: it takes finished trails out of the live set, so they are
    // not drawn twice in one frame or read after their release to the pool.
    FlushFinishedTrails();
    RebuildLiveTrails();
    ForEachBatch(dotBatches.Get(),
                 [&](QuadBatch* batch)
                 {
                     batch->ExpireBefore(cutoff);
                     // Nothing was uploaded to it for a whole lifetime.
                     if (batch->visible && batch->lastChangeTime < cutoff)
                     {
                         batch->Commit();
                         // This can also hide the batch now being filled; LateUpdate shows it
                         // again in the same frame.
                         batch->SetVisible(false);
                     }
                 });
}

void EchoDots::FlushFinishedTrails()
{
    currentTrailBatch->SetVisible(true);
    TrailList* finished = finishedTrails.operator->();
    for (int32_t i = 0; i < finished->Count(); ++i)
    {
        EchoTrail* trail = (*finished)[i];
        // True means the batch is full, with this trail already in it: the code uploads it and
        // moves to the next slot without writing the trail again.
        if (currentTrailBatch->WriteTrail(trail))
        {
            currentTrailBatch->Commit();
            ++trailBatchIndex;
            currentTrailBatch = RingBatch(trailBatches.Get(), trailBatchIndex);
            currentTrailBatch->SetVisible(true);
        }
        // The trail leaves the live set before the pool gets it back, since the pool may hand the
        // same object out again as a new trail.
        activeTrails->Remove(trail);
        trailPool->Release(trail);
    }
    // Uploads the partly filled batch once for all trails of this frame, not once per trail.
    currentTrailBatch->Commit();
    finished->Clear();
}

// Refills the active batches from the first one each frame, moving on whenever one is full. At
// least one active batch is required, as slot 0 is read without a length check.
void EchoDots::RebuildLiveTrails()
{
    BatchArray* batches = activeBatches.operator->();
    TrailSet* live = activeTrails.operator->();
    int32_t index = 0;
    CorvaEngine::Ref<QuadBatch> batch(static_cast<QuadBatch*>((*batches)[0]));
    // With no live trails the first batch is hidden, yet still cleared and committed, so no trail
    // of the last frame remains in it.
    batch->SetVisible(live->Count() > 0);
    batch->Clear(false);
    // The set's own slots: its enumerator would be an allocation per frame.
    EchoTrail* trail = nullptr;
    for (int32_t slot = 0; slot < live->SlotCount(); ++slot)
    {
        if (!live->GetSlot(slot, &trail))
            continue;
        if (!batch->WriteTrail(trail))
            continue;
        // Trails beyond the last batch are not drawn this frame.
        if (index + 1 >= batches->GetLength())
            break;
        batch->Commit();
        batch = static_cast<QuadBatch*>((*batches)[++index]);
        batch->Clear(false);
        batch->SetVisible(true);
    }
    batch->Commit();
    // Hides batches that a busier frame had used: if this frame ended in batch 1 of 4, batches 2
    // and 3 go dark.
    for (int32_t later = index + 1; later < batches->GetLength(); ++later)
        CorvaEngine::Ref<QuadBatch>(static_cast<QuadBatch*>((*batches)[later]))->SetVisible(false);
}

void EchoDots::LateUpdate()
{
    if (dotsDisabled)
        return;
    // Update may have hidden this batch as idle, so it is shown again before the frame's dots are
    // uploaded together.
    currentDotBatch->SetVisible(true);
    currentDotBatch->Commit();
}

void EchoDots::OnDisable()
{
    SetMaterialFloat(TimeProperty(), 0.0f);
    SetMaterialFloat(LifetimeProperty(), kResetLifetime);
}

void EchoDots::AddDot(float x, float y, float size, float r, float g, float b, float alpha)
{
    if (dotsDisabled || alpha < minDotAlpha)
        return;
    if (!currentDotBatch->WriteDot(x, y, size, r, g, b, alpha))
        return;
    // Counts filled batches; once the ring has gone round, the oldest batch is the next to be
    // filled.
    ++dotBatchIndex;
    currentDotBatch->Commit();
    currentDotBatch = RingBatch(dotBatches.Get(), dotBatchIndex);
    currentDotBatch->SetVisible(true);
}

EchoTrail* EchoDots::NewTrail(float x, float y, float dirX, float dirY, float width, CorvaEngine::Color colour,
                              float alpha)
{
    EchoTrail* trail = trailPool->Get();
    // Pooled trails are reused, so Init has to set the start values again before the trail joins
    // the live set.
    trail->Init(x, y, dirX, dirY, width, colour, alpha);
    activeTrails->Add(trail);
    return trail;
}

void EchoDots::FinishTrail(EchoTrail* trail)
{
    // The trail also stays in the live set until the next Update. Nothing here filters duplicates,
    // so a trail must be handed over once only, or it would be written and released twice.
    finishedTrails->Add(trail);
}

void EchoDots::ClearAll()
{
    // Both collections have to be emptied: a trail left in the finished list would be written into
    // the cleared ring by the next Update. The ring counters stay, so filling goes on in the
    // current batches.
    activeTrails->Clear();
    finishedTrails->Clear();
    for (BatchArray* ring : {activeBatches.Get(), trailBatches.Get(), dotBatches.Get()})
        ForEachBatch(ring, [](QuadBatch* batch) { batch->Clear(true); });
}

void EchoDots::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPrivate;
    // The fields marked private and not serialized are running state that Construct and Start set
    // up or that counts from 0; the others are settings and scene references.
    image.Class<EchoDots>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("material", &EchoDots::material)
        .Field("settings", &EchoDots::settings)
        .Field("trailPool", &EchoDots::trailPool, kFieldPrivate | kFieldNotSerialized)
        .Field("activeBatches", &EchoDots::activeBatches)
        .Field("trailBatches", &EchoDots::trailBatches)
        .Field("currentTrailBatch", &EchoDots::currentTrailBatch, kFieldPrivate | kFieldNotSerialized)
        .Field("trailBatchIndex", &EchoDots::trailBatchIndex, kFieldPrivate | kFieldNotSerialized)
        .Field("dotsDisabled", &EchoDots::dotsDisabled)
        .Field("dotBatches", &EchoDots::dotBatches)
        .Field("currentDotBatch", &EchoDots::currentDotBatch, kFieldPrivate | kFieldNotSerialized)
        .Field("dotBatchIndex", &EchoDots::dotBatchIndex, kFieldPrivate | kFieldNotSerialized)
        .Field("minDotAlpha", &EchoDots::minDotAlpha)
        .Field("activeTrails", &EchoDots::activeTrails, kFieldPrivate | kFieldNotSerialized)
        .Field("finishedTrails", &EchoDots::finishedTrails, kFieldPrivate | kFieldNotSerialized)
        .StaticField("now", &EchoDots::now)
        .Constructor<&EchoDots::Construct>()
        .Method<&EchoDots::Start>("Start", kMethodPrivate)
        .Method<&EchoDots::Update>("Update", kMethodPrivate)
        .Method<&EchoDots::LateUpdate>("LateUpdate", kMethodPrivate)
        .Method<&EchoDots::OnDisable>("OnDisable", kMethodPrivate)
        .Method<&EchoDots::AddDot>("AddDot")
        .Method<&EchoDots::NewTrail>("NewTrail")
        .Method<&EchoDots::FinishTrail>("FinishTrail")
        .Method<&EchoDots::ClearAll>("ClearAll");
}
} // namespace Game
