/*
 * Flies one ray of a sound pulse through the level, bouncing it off walls while it leaves dots and
 * trails and takes colour, decay and dot size from zones. Launch resets the ray and joins it to
 * the owner's list. Tick then moves it through Step, which answers an arrival at a wall with Hit
 * and a new Cast, and looks for zones on alternate ticks. Kill queues the ray in the owner's
 * deadRays; Release takes it off the list and returns it to the pool. The owner must be set before
 * Launch, which reads its settings and lists.
 */
#include "Game/Scripts/Echo/SoundRay.h"

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <algorithm>
#include <cassert>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::RaycastHit2D;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo SoundRay::s_Class{Nakri::DescribeClass<SoundRay>("", "SoundRay")};

namespace
{
// Used only inside an assert, which disappears in builds with NDEBUG, hence maybe_unused. A thread
// the runtime doesn't know counts as not the main one.
[[maybe_unused]] bool OnMainThread()
{
    const System::Threading::Thread* thread = Nakri::GetCurrentThread();
    return thread != nullptr && thread->GetManagedThreadId() == 1;
}

System::String* PathMoverTag()
{
    // Made once and kept, so that Cast doesn't allocate a string for each wall it finds.
    static System::String* const tag = []
    {
        System::String* made = System::String::New(GameLiterals::PathMoverTag);
        if (made == nullptr)
            Nakri::Raise(nullptr);
        return made;
    }();
    return tag;
}

Vector2 Flat(const Vector3& v)
{
    return Vector2(v.x, v.y);
}
} // namespace

// One slot is enough, as Cast reads a single hit. The array is allocated once and reused by every
// cast.
Nakri::Array<RaycastHit2D>* SoundRay::HitBuffer()
{
    static Nakri::Array<RaycastHit2D>* const hits = Nakri::NewArrayOrRaise<RaycastHit2D>(1);
    return hits;
}

// The kind is spread into four flags here, so kind should be changed through this method or the
// flags will still describe the old one.
void SoundRay::SetKind(int32_t value)
{
    kind = value;
    const RayKindSwitches switches = RayKind::SwitchesOf(value);
    scansZones = switches.scansZones;
    heardByListeners = switches.heardByListeners;
    capturable = switches.capturable;
    survivesLowEnergy = switches.survivesLowEnergy;
}

void SoundRay::SetEnergy(float value)
{
    energy = value;
    initialEnergy = value;
}

float SoundRay::EnergyFraction() const
{
    return CorvaEngine::Mathf::Clamp01(energy / initialEnergy);
}

SoundRay* SoundRay::Launch(int32_t maxHits_, int32_t kind_, Vector3 origin, Vector3 velocity_, float energy_,
                           Color colour_, float dotSize_)
{
    settings = owner->echoSettings;
    SetEnergy(energy_);
    baseColour = colour_;
    maxHits = maxHits_;
    launchVelocity = velocity_;
    launchOrigin = origin;
    SetKind(kind_);
    launchTime = CorvaEngine::Time::get_time();
    dotSize = dotSize_;
    baseDotSize = dotSize_;
    position = origin;
    velocity = velocity_;
    speed = velocity_.get_magnitude();
    dead = false;
    released = false;
    absorbAt = kNoAbsorber;

    owner->rays->Add(this);
    hitCount = 0;
    zoneFlags = 0;
    // With zoneFlags at 0 this applies the base colour and dot size, so listeners don't meet the
    // look left from the ray's previous run.
    ApplyZone();
    LevelManager::ObjectList<Listener>* listeners = owner->listeners.operator->();
    for (int32_t i = 0; i < listeners->Count(); ++i)
        (*listeners)[i]->Hear(this);
    cachedCellEntries = nullptr;
    // A key that stands for no cell yet, so the first scan asks the current owner's grid instead
    // of using a cell from an earlier run.
    cachedCellKey = INT32_MAX;
    if (scansZones)
    {
        ScanZones();
        ApplyZone();
    }
    // Comes after the zone pass, so the first trail already has the zone's colour and dot size.
    StartTrail(origin, launchVelocity, colour);
    Cast();
    return this;
}

void SoundRay::Cast()
{
    // The result buffer is shared by every ray, unguarded.
    assert(OnMainThread());
    Nakri::Array<RaycastHit2D>* hits = HitBuffer();
    const Vector2 from = Flat(position);
    const int32_t count =
        CorvaEngine::Physics2D::RaycastNonAlloc(from, Flat(velocity), hits, kCastDistance, Layers::WallMask());
    const RaycastHit2D& hit = hits->GetData()[0];
    CorvaEngine::Collider2D* collider = hit.get_collider();
    // The shared slot may still hold another ray's hit when this cast finds nothing, so the count
    // is tested as well as the collider.
    if (count < 1 || !CorvaEngine::Object::IsAlive(collider))
    {
        // No wall in reach: the ray flies the full cast distance and Step then casts again.
        distanceToHit = kCastDistance;
        hasHit = false;
        absorbAt = kNoAbsorber;
        return;
    }
    hitPoint = hit.get_point();
    distanceToHit = Vector2::Distance(from, hitPoint);
    hasHit = true;
    hitNormal = hit.get_normal();
    if (!collider->CompareTag(PathMoverTag()))
    {
        absorbAt = kNoAbsorber;
        return;
    }
    // A tagged collider without a mover is a level-building fault: the
    // null reference raises.
    CorvaEngine::Ref<PathMover> mover = collider->GetComponent<PathMover>();
    // Hit reads any absorbAt above 0 as the end of the ray, so a looping mover absorbs it on
    // arrival instead of reflecting it.
    if (mover->loop)
        absorbAt = std::min(distanceToHit, settings->absorbRange);
}

void SoundRay::Step(float dt)
{
    // Distance is counted down against the last cast, so the physics query runs on arrival and not
    // on every tick.
    distanceToHit -= speed * dt;
    const float rest = distanceToHit;
    if (rest > kArrival)
    {
        position = position + velocity * dt;
        return;
    }
    if (!hasHit)
    {
        Cast();
        return;
    }
    const Vector3 direction = velocity.get_normalized();
    // Stops short of the wall along the incoming direction, so the next cast doesn't start on the
    // surface. This needs the velocity from before the reflection.
    position = Vector3(hitPoint.x + -kWallBackOff * direction.x, hitPoint.y + -kWallBackOff * direction.y, 0.0f);
    velocity = Vector3::Reflect(velocity, Vector3(hitNormal.x, hitNormal.y, 0.0f));
    // Must run before Cast, which overwrites the absorbAt that Hit tests. It must also follow the
    // reflection, since the new trail takes its direction from velocity.
    Hit();
    Cast();
    if (dt > 0.0f)
    {
        // The rest of the step goes on past the wall, along the new direction.
        const Vector3 overshoot = velocity.get_normalized() * -rest;
        position = position + overshoot;
        distanceToHit -= overshoot.get_magnitude();
        if (distanceToHit <= kArrival)
            Step(0.0f);
    }
}

// Kill only queues the ray, so the code below it still runs and the final hit leaves its dot too.
void SoundRay::Hit()
{
    if (absorbAt > 0.0f)
        Kill();
    // A maxHits below 1 means no limit on bounces. With 4, the fourth hit ends the ray.
    if (maxHits >= 1)
    {
        ++hitCount;
        if (hitCount >= maxHits)
            Kill();
    }
    if (energy < kLowEnergy && !survivesLowEnergy)
        Kill();
    owner->echoDots->AddDot(position.x, position.y, dotSize, colour.r, colour.g, colour.b, Alpha());
    if (trail)
        StartTrail(position, velocity, colour);
}

void SoundRay::Tick(float dt)
{
    Step(dt);
    if (trail)
        trail->SetHead(position.x, position.y, Alpha());
    // The flag flips on each tick, so zones are scanned on every second one. A zone crossed
    // between two scans goes unnoticed.
    const bool skipped = skipZoneScan;
    skipZoneScan = !skipZoneScan;
    if (!skipped && scansZones)
    {
        const int32_t before = zoneFlags;
        ScanZones();
        // Flags are compared, not zones: passing straight from one zone to another with the same
        // flags neither breaks the trail nor calls ApplyZone.
        if (zoneFlags != before)
        {
            // A ray that leaves its last zone with little energy ends here instead of starting
            // another trail.
            if (zoneFlags == 0 && energy < kLowEnergy)
                Kill();
            else
            {
                ApplyZone();
                // The trail breaks where the colour changes and goes on in
                // its direction.
                StartTrail(position, Vector3(trail->direction.x, trail->direction.y, 0.0f), colour);
            }
        }
    }
    // The decay is per second: energy 1 lasts 1 second at the normal rate, 2 in a red or yellow
    // zone and 100 in a white one.
    energy -= energyDecay * dt;
    if (energy < 0.0f)
    {
        energy = 0.0f;
        Kill();
    }
}

// Flags of overlapping zones are combined, while zone keeps just the last match in the cell's
// list.
void SoundRay::ScanZones()
{
    zoneFlags = 0;
    zone = nullptr;
    const int32_t key = ZoneGrid::RayKeyOf(position.x, position.y);
    if (key != cachedCellKey)
    {
        // An empty cell is remembered as null together with its key, so a ray crossing it doesn't
        // ask the grid again.
        cachedCellEntries = owner->zoneGrid->GetCell(uint32_t(key));
        cachedCellKey = key;
    }
    EntryList* entries = cachedCellEntries;
    if (entries == nullptr)
        return;
    const Vector2 at = Flat(position);
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        CorvaEngine::Ref<SoundZoneEntry> entry = (*entries)[i];
        if (ISoundZone::IsZoneActive(entry->zone) && entry->rect.Contains(at))
        {
            zoneFlags |= ISoundZone::ZoneFlagsOf(entry->zone);
            zone = entry->zone;
        }
    }
}

void SoundRay::ApplyZone()
{
    float decay = 1.0f;
    bool fade = true;
    Color zoneColour = baseColour;
    float size = baseDotSize;
    // The order of the tests is the priority where zones overlap: white, red, yellow, then blue.
    // Blue changes the colour alone and leaves decay and fading as they are outside zones.
    if ((zoneFlags & ZoneFlags::WhiteZone) != 0)
    {
        zoneColour = settings->whiteZoneColour;
        fade = false;
        decay = 0.01f;
        size = baseDotSize * settings->whiteZoneDotScale;
    }
    else if ((zoneFlags & ZoneFlags::RedZone) != 0)
    {
        zoneColour = settings->redZoneColour;
        fade = false;
        decay = 0.5f;
    }
    else if ((zoneFlags & ZoneFlags::YellowZone) != 0)
    {
        zoneColour = settings->yellowZoneColour;
        fade = false;
        decay = 0.5f;
    }
    else if ((zoneFlags & ZoneFlags::BlueZone) != 0)
        zoneColour = settings->blueZoneColour;
    colour = zoneColour;
    fadeByEnergy = fade;
    energyDecay = decay;
    dotSize = size;
    // Separate from the colour chain, so a trigger zone also fires under a coloured one. OnRay is
    // called each time ApplyZone runs with this flag set, not on each scan.
    if ((zoneFlags & ZoneFlags::TriggerZone) != 0)
        if (TriggerZone* trigger = Nakri::TryCast<TriggerZone>(zone))
            trigger->OnRay(this);
    // Kind 1 takes a zone's colour and dot size but not its slower decay, so zones don't prolong
    // its life.
    if (kind == 1)
    {
        energyDecay = 1.0f;
        fadeByEnergy = true;
    }
}

void SoundRay::StartTrail(Vector3 start, Vector3 direction, Color c)
{
    EchoDots* dots = owner->echoDots.operator->();
    if (trail)
    {
        // The old trail's head is moved to the new start before it is finished, so the two trails
        // meet without a gap. It keeps its own alpha.
        trail->SetHead(start.x, start.y, trail->alpha);
        dots->FinishTrail(trail.Get());
    }
    trail = dots->NewTrail(start.x, start.y, direction.x, direction.y, dotSize, c, Alpha());
}

// Changes the base colour as well, so the ray returns to this colour after leaving a zone. The
// trail restarts because each trail is created with one colour.
void SoundRay::SetColour(Color value)
{
    baseColour = value;
    colour = value;
    if (trail)
        StartTrail(position, Vector3(trail->direction.x, trail->direction.y, 0.0f), value);
}

void SoundRay::Kill()
{
    // Several causes can call Kill in one tick, such as the hit limit and low energy. The flag
    // keeps the ray from entering deadRays twice.
    if (dead)
        return;
    dead = true;
    owner->deadRays->Add(this);
}

void SoundRay::Release()
{
    // Guards the pool against receiving the same ray twice; Launch clears the flag for the next
    // run.
    if (released)
        return;
    owner->rayPool->Release(this);
    owner->rays->Remove(this);
    if (trail)
    {
        owner->echoDots->FinishTrail(trail.Get());
        // Cleared so that the next Launch doesn't finish this trail a second time.
        trail = nullptr;
    }
    released = true;
}

void SoundRay::Register(Nakri::ImageBuilder& image)
{
    Nakri::ClassBuilder<SoundRay> c = image.Class<SoundRay>();
    c.TypeAttributes(Nakri::kTypePublic)
        .Field("speed", &SoundRay::speed)
        .Field("position", &SoundRay::position)
        .Field("velocity", &SoundRay::velocity)
        .Field("colour", &SoundRay::colour)
        .Field("baseColour", &SoundRay::baseColour)
        .Field("fadeByEnergy", &SoundRay::fadeByEnergy)
        .Field("owner", &SoundRay::owner)
        .Field("settings", &SoundRay::settings)
        .Field("energyDecay", &SoundRay::energyDecay)
        .Field("launchVelocity", &SoundRay::launchVelocity)
        .Field("launchOrigin", &SoundRay::launchOrigin)
        .Field("launchTime", &SoundRay::launchTime)
        .Field("maxHits", &SoundRay::maxHits)
        .Field("hitCount", &SoundRay::hitCount)
        .Field("kind", &SoundRay::kind)
        .Field("zoneFlags", &SoundRay::zoneFlags);
    // The zone field is added by hand to give it the interface type ISoundZone, with the size of
    // one object reference.
    c.AddField("zone", ISoundZone::StaticClass(), Nakri::FieldOffset(&SoundRay::zone), sizeof(System::Object*),
               Nakri::kFieldPublic, nullptr);
    c.Field("trail", &SoundRay::trail)
        .Field("dotSize", &SoundRay::dotSize)
        .Field("baseDotSize", &SoundRay::baseDotSize)
        .Field("scansZones", &SoundRay::scansZones)
        .Field("heardByListeners", &SoundRay::heardByListeners)
        .Field("capturable", &SoundRay::capturable)
        .Field("survivesLowEnergy", &SoundRay::survivesLowEnergy)
        .Field("hitNormal", &SoundRay::hitNormal)
        .Field("hitPoint", &SoundRay::hitPoint)
        .Field("distanceToHit", &SoundRay::distanceToHit)
        .Field("hasHit", &SoundRay::hasHit)
        .Field("energy", &SoundRay::energy, Nakri::kFieldPrivate)
        .Field("initialEnergy", &SoundRay::initialEnergy, Nakri::kFieldPrivate)
        .Field("skipZoneScan", &SoundRay::skipZoneScan, Nakri::kFieldPrivate)
        .Field("cachedCellKey", &SoundRay::cachedCellKey, Nakri::kFieldPrivate)
        .Field("cachedCellEntries", &SoundRay::cachedCellEntries, Nakri::kFieldPrivate)
        .Field("absorbAt", &SoundRay::absorbAt, Nakri::kFieldPrivate)
        .Field("dead", &SoundRay::dead, Nakri::kFieldPrivate)
        .Field("released", &SoundRay::released, Nakri::kFieldPrivate)
        .Method<&SoundRay::Launch>("Launch")
        .Method<&SoundRay::Tick>("Tick")
        .Method<&SoundRay::Kill>("Kill")
        .Method<&SoundRay::Release>("Release")
        .Method<&SoundRay::SetKind>("SetKind")
        .Method<&SoundRay::Kind>("get_Kind")
        .Method<&SoundRay::SetEnergy>("SetEnergy")
        .Method<&SoundRay::Energy>("get_Energy")
        .Method<&SoundRay::InitialEnergy>("get_InitialEnergy")
        .Method<&SoundRay::EnergyFraction>("get_EnergyFraction")
        .Method<&SoundRay::Alpha>("get_Alpha")
        .Method<&SoundRay::ApplyZone>("ApplyZone")
        .Method<&SoundRay::SetColour>("SetColour")
        .Method<&SoundRay::Cast>("Cast", Nakri::kMethodPrivate)
        .Method<&SoundRay::Step>("Step", Nakri::kMethodPrivate)
        .Method<&SoundRay::Hit>("Hit", Nakri::kMethodPrivate)
        .Method<&SoundRay::ScanZones>("ScanZones", Nakri::kMethodPrivate)
        .Method<&SoundRay::StartTrail>("StartTrail", Nakri::kMethodPrivate);
}
} // namespace Game
