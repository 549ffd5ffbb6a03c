#pragma once

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/GamePool.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
class Listener;
class PathMover;
class PathPoint;
class ShoutTrigger;
class SoundEmitter;
class ThrowablePickup;
class TriggerZone;
class Walker;
class YellowZone;
using NameList = System::Collections::Generic::List<System::String*>;

// Runs one level: builds it from its JSON text as children of its own
// transform (edge-collider walls and the level objects, in level units
// scaled by `scale` with y flipped), finds built objects by name, and is the
// only maker of sound pulses and the owner of the rays' life (taken from the
// shared pool, ticked once per frame, released after the frame in which they
// die).
class LevelManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelManager, CorvaEngine::MonoBehaviour)

public:
    using RayList = System::Collections::Generic::List<SoundRay*>;
    using NamedObjects = System::Collections::Generic::Dictionary<System::String*, CorvaEngine::GameObject*>;
    template <class T> using ObjectList = System::Collections::Generic::List<T*>;

    static constexpr float kDefaultScale = 0.2f;

    static constexpr int32_t kDefaultRayPoolSize = 200;
    // A pulse's hit limit 0 stands for this one.
    static constexpr int32_t kDefaultPulseHits = 4;
    // Rays start with this much more than a pulse's nominal energy.
    static constexpr float kEnergyBoost = 1.4f;

    // The managed constructor: the ray and object lists.
    void Construct();

    // Builds the level (destroying the previous level's object, not what was
    // built for it: unload first). A build that fails raises an exception
    // naming the level, leaving what was built so far; the message display
    // and the level's Begin are skipped then.
    void LoadLevel(Level* level, int32_t mode, bool replay);
    // Destroys every child, clears the rays and returns the active
    // footprints; with destroyLevel the level component goes too.
    void UnloadLevel(bool destroyLevel);
    bool HasObject(System::String* name);
    // Null for a missing name when allowMissing, else an exception naming it.
    CorvaEngine::GameObject* GetObject(System::String* name, bool allowMissing);
    CorvaEngine::GameObject* GetObject(System::String* name) { return GetObject(name, false); }
    CorvaEngine::Vector3 GetObjectPosition(System::String* name);
    template <class T> T* GetObjectComponent(System::String* name) { return GetObject(name, false)->GetComponent<T>(); }
    float ToScene(float v) { return v * scale; }
    // Level units to scene units: scaled, y negated; the rectangle's corner
    // is its top left.
    CorvaEngine::Rect ReadRect(JsonObject o);
    // A two-point edge collider named after the wall count (scene units).
    CorvaEngine::GameObject* BuildWall(float x1, float y1, float x2, float y2);
    // The kind names to their indices: one table for the run.
    static System::Collections::Generic::Dictionary<System::String*, int32_t>* KindTable();
    // The shared ray pool, prewarmed to rayPoolSize.
    void Awake();
    // Ticks every active ray, last to first, then releases the dead.
    void Update();
    void ReleaseDeadRays();
    // Kills and releases every active ray and clears every dot and trail.
    void ClearRays();

    // count rays spread evenly over the arc from one random phase, each
    // with the carried velocity and a random start offset along its
    // direction (none when offsetMax is 0). Gives the last ray launched, or
    // null for none.
    SoundRay* EmitRays(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r, float g,
                       float b, float a, float dotSize, float arcStart, float arcEnd,
                       CorvaEngine::Vector3 carriedVelocity, float offsetMin, float offsetMax);
    // Over the full circle with the settings' dot size.
    SoundRay* EmitPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r, float g,
                        float b, float a);
    // Hit limit 4, carrying the source's velocity: footsteps and shouts.
    SoundRay* EmitMovingPulse(int32_t count, int32_t kind, float x, float y, float energy, float r, float g, float b,
                              float a, CorvaEngine::Vector2 velocity);
    SoundRay* EmitScatteredPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                 float g, float b, float a, float offsetMin, float offsetMax);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<GameController> game;
    CorvaEngine::Ref<Level> level;
    CorvaEngine::Ref<EchoSettings> echoSettings;
    CorvaEngine::Ref<LevelAudio> levelAudio;
    CorvaEngine::Ref<CorvaEngine::PhysicsMaterial2D> wallMaterial;
    CorvaEngine::Ref<CorvaEngine::GameObject> listenerPrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> listenerPrefabFlagged;
    CorvaEngine::Ref<CorvaEngine::GameObject> listenerPrefabModeOne;
    CorvaEngine::Ref<CorvaEngine::GameObject> whiteZonePrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> hazardAreaPrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> yellowZonePrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> collectiblePrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> decorPrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> walkerPrefab;
    float scale = kDefaultScale;
    // Never reset: wall names stay unique across levels.
    int32_t wallCount = 0;
    int32_t rayPoolSize = kDefaultRayPoolSize;
    CorvaEngine::Ref<GamePool<SoundRay>> rayPool;
    CorvaEngine::Ref<EchoDots> echoDots;
    // The active rays, in launch order.
    CorvaEngine::Ref<RayList> rays;
    // Rays killed during the current frame.
    CorvaEngine::Ref<RayList> deadRays;
    CorvaEngine::Ref<ObjectPool> footprintPool;
    CorvaEngine::Ref<ObjectList<Listener>> listeners;
    CorvaEngine::Ref<ObjectList<YellowZone>> yellowZones;
    CorvaEngine::Ref<ObjectList<ShoutTrigger>> shoutTriggers;
    CorvaEngine::Ref<ObjectList<TriggerZone>> triggerZones;
    CorvaEngine::Ref<ObjectList<HazardArea>> hazardAreas;
    CorvaEngine::Ref<ObjectList<WhiteZone>> whiteZones;
    CorvaEngine::Ref<ObjectList<ThrowablePickup>> pickups;
    CorvaEngine::Ref<ObjectList<BlueZone>> blueZones;
    CorvaEngine::Ref<ObjectList<CollectibleArea>> collectibles;
    CorvaEngine::Ref<ObjectList<SoundEmitter>> soundEmitters;
    CorvaEngine::Ref<ObjectList<Walker>> walkers;
    CorvaEngine::Ref<ZoneGrid> zoneGrid;
    CorvaEngine::Ref<NamedObjects> namedObjects;
    int32_t mode = 0;
    bool replay = false;
    bool showZoneGrid = false;

private:
    void BuildFromJson(System::String* text);
    // The kind's object, or null; what it returns is registered by name.
    System::Object* BuildObject(int32_t kind, JsonObject o, System::String* name, CorvaEngine::Rect rect,
                                CorvaEngine::Vector2 position);
    CorvaEngine::GameObject* NewLevelObject(int32_t kind, System::String* name, CorvaEngine::Vector2 at);
    CorvaEngine::GameObject* NewInstance(CorvaEngine::GameObject* prefab, CorvaEngine::Vector2 at,
                                         CorvaEngine::Quaternion rotation);
    void NameInstance(CorvaEngine::GameObject* instance, int32_t kind, System::String* name);
    void AddZone(CorvaEngine::Rect area, System::Object* zone);
    SoundEmitter* BuildEmitter(JsonObject o, System::String* name, CorvaEngine::Vector2 position);
    // The object's mover along the points: on the object itself, or on a
    // new object of the mover's name (registered too) that moves it.
    PathMover* BuildMover(System::String* moverName, System::String* objectName, Nakri::Array<PathPoint*>* points,
                          bool loop);
    void ClearObjectLists();
};
} // namespace Game
