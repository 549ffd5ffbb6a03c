/*
 * Builds a level's scene objects from its JSON text and runs the sound rays that pulses send
 * through it. LoadLevel resets the shared lists, has BuildFromJson make walls, objects and movers,
 * and then starts the level; UnloadLevel destroys the manager's children and clears the rays.
 * Built objects are entered in lists, in the zone grid and under their names, which is how later
 * steps find them. Rays come from a shared pool, are ticked by Update and go back to the pool once
 * they are dead.
 */
#include "Game/Scripts/Levels/LevelManager.h"

#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/Echo/SoundEmitter.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/InterfaceCall.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/FootstepZone.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/ThrowablePickup.h"
#include "Game/Scripts/Player/Walker.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cmath>
#include <string>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::GameObject;
using CorvaEngine::Mathf;
using CorvaEngine::Quaternion;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Nakri::StringMembers;
using System::String;
namespace Literals = GameLiterals;

constinit Nakri::ClassInfo LevelManager::s_Class{Nakri::DescribeClass<LevelManager>("", "LevelManager")};

namespace
{
// 4 pi and 2 pi as the single-precision numbers the pulses use.
constexpr float kPhaseRange = 12.566371f;
constexpr float kRayFullCircle = 6.2831855f;
// Room for the twenty kinds, 0 to 19, listed below.
constexpr int32_t kKindTableCapacity = 20;
// A decor sprite's scale per level unit of its rectangle.
constexpr float kDecorScale = 0.1f;
// A fast listener reaches its top speed at once.
constexpr float kFastListenerAcceleration = 100.0f;

// The kind indices the builder acts on.
enum Kind : int32_t
{
    // The values are positions in Literals::KindNames and Literals::KindNamePrefixes. A kind that
    // is added or moved here must be added or moved in those tables as well.
    kBoxObstacle = 0,
    kCircleObstacle = 1,
    kYellowZone = 2,
    kThrowablePickup = 3,
    kListener = 4,
    kHazardArea = 5,
    kWhiteZone = 6,
    kPlayerStart = 7,
    kNamedArea = 8,
    kFootstepZone = 9,
    kSoundEmitter = 10,
    kViewRotation = 11,
    kBlueZone = 12,
    kCollectibleArea = 13,
    kDecorSprite = 14,
    kMarker = 15,
    kWalker = 16,
    kShoutTrigger = 17,
    kTriggerZone = 18,
    kValueArea = 19,
};

using KindDictionary = System::Collections::Generic::Dictionary<String*, int32_t>;
// Shared by all managers; null until KindTable first builds it.
KindDictionary* g_KindTable = nullptr;

// The call goes through the interface, so BuildFromJson first checks that the object's class
// implements ISwitchable.
constinit InterfaceMethod<void(bool)> s_SetOn(&ISwitchable::s_Class, "SetOn");

String* Key(const char* text)
{
    return String::New(text);
}

// A list of names: a missing key raises KeyNotFoundException, an item that
// is no string InvalidCastException.
NameList* ReadNames(JsonObject o, const char* key)
{
    JsonList* items = Nakri::Cast<JsonList>(o.dictionary->get_Item(Key(key)));
    // The key is present but its value is null, which the cast lets through.
    if (items == nullptr)
        Nakri::RaiseNullReferenceException("A name list is null");
    NameList* names = NameList::New(items->Count());
    for (int32_t i = 0; i < items->Count(); ++i)
        names->Add(Nakri::Cast<String>((*items)[i]));
    return names;
}

Quaternion AboutZ(float degrees)
{
    return Quaternion::AngleAxis(degrees, Vector3(0.0f, 0.0f, 1.0f));
}

// The rectangle for containment tests: its bottom-left corner.
Rect BottomLeft(Rect rect)
{
    // ReadRect leaves y at the top edge, with the scene's y pointing up. A rectangle at y -3 with
    // height 2 becomes y -5 with height 2 and so covers -5 to -3.
    return Rect(rect.x, rect.y - rect.height, rect.width, rect.height);
}

// For messages: a null or destroyed level gets a placeholder instead of failing while an error is
// being reported.
String* LevelName(Level* level)
{
    return CorvaEngine::Object::IsAlive(level) ? level->get_name() : String::New("(no level)");
}
} // namespace

void LevelManager::Construct()
{
    // The lists are made once and only emptied between levels, so a list pointer taken earlier
    // stays good. The zone grid and the named objects are not made here but anew in each
    // LoadLevel, which is why HasObject and GetObject test for a missing name table.
    rays = RayList::New();
    deadRays = RayList::New();
    listeners = ObjectList<Listener>::New();
    yellowZones = ObjectList<YellowZone>::New();
    shoutTriggers = ObjectList<ShoutTrigger>::New();
    triggerZones = ObjectList<TriggerZone>::New();
    soundEmitters = ObjectList<SoundEmitter>::New();
    walkers = ObjectList<Walker>::New();
    hazardAreas = ObjectList<HazardArea>::New();
    whiteZones = ObjectList<WhiteZone>::New();
    pickups = ObjectList<ThrowablePickup>::New();
    blueZones = ObjectList<BlueZone>::New();
    collectibles = ObjectList<CollectibleArea>::New();
}

KindDictionary* LevelManager::KindTable()
{
    if (g_KindTable == nullptr)
    {
        KindDictionary* table = KindDictionary::New(kKindTableCapacity);
        // Maps each kind name to its position, which is the Kind value BuildObject switches on.
        for (int32_t i = 0; i < Literals::KindCount; ++i)
            table->Add(Key(Literals::KindNames[i]), i);
        // Published only when filled, so an error while adding names leaves the global null and
        // the next call starts over.
        g_KindTable = table;
    }
    return g_KindTable;
}

void LevelManager::ClearObjectLists()
{
    // Empties the lists without destroying what they held. A list added to Construct belongs here
    // too: walkers or shout triggers left from the last level would be started again at the end of
    // the next build.
    listeners->Clear();
    yellowZones->Clear();
    shoutTriggers->Clear();
    triggerZones->Clear();
    soundEmitters->Clear();
    walkers->Clear();
    hazardAreas->Clear();
    whiteZones->Clear();
    pickups->Clear();
    blueZones->Clear();
    collectibles->Clear();
}

void LevelManager::LoadLevel(Level* newLevel, int32_t newMode, bool newReplay)
{
    // Set before the build, which uses both to decide which objects to skip; the mode also picks
    // the listener prefab and the emitter colours.
    mode = newMode;
    replay = newReplay;
    // The old level object goes at once, before the new one is read, so newLevel must not be the
    // level still held here. Its built scene objects are not touched; UnloadLevel removes those.
    if (level)
        CorvaEngine::Object::DestroyImmediate(level->get_gameObject());
    // Must precede the build: collectible areas ask this level whether its text holds the marker.
    level = newLevel;
    // A fresh grid and, below, a fresh name table, so that neither zones nor names of the last
    // level can be found in the new one.
    zoneGrid = ZoneGrid::New();
    rays->Clear();
    echoDots->ClearAll();
    ClearObjectLists();
    namedObjects = NamedObjects::New();

    String* text = level->get_Text();
    if (StringMembers::IsNullOrEmpty(text))
    {
        // Nothing to build; the level still begins.
        const std::string message = "Level '" + String::ToUtf8(LevelName(newLevel)) + "' has no level text";
        CorvaEngine::Debug::LogError(String::New(message.c_str()), newLevel);
    }
    else if (text->GetChars()[0] == u'{')
    {
        // Caught so that the error can be raised again with the level's name in it. Text that
        // starts with anything but a brace is not parsed at all, and the level begins without
        // built objects.
        System::Exception* raised = Nakri::RunGuarded([&] { BuildFromJson(text); });
        if (raised != nullptr)
        {
            const std::string message = "Level '" + String::ToUtf8(LevelName(newLevel)) +
                                        "' could not be built: " + String::ToUtf8(raised->GetMessage());
            // Raised with the class of the caught exception, so code that tells errors apart by
            // class still can, and with the caught one passed along. Begin is not reached in this
            // case.
            Nakri::Raise(System::Exception::New(raised->GetClass(), message.c_str(), raised));
        }
    }
    // A new level starts without the last one's message.
    if (game && game->messageDisplay)
        game->messageDisplay->Show(String::New(""), true, -1.0f);
    // Set before Begin, because level scripts start there and may need the controller.
    level->game = game;
    level->Begin();
}

void LevelManager::BuildFromJson(String* text)
{
    // The cast rejects a text whose outermost value is something other than an object.
    JsonObject root(Nakri::Cast<JsonDictionary>(JsonReader::Parse(text)));
    if (root.dictionary == nullptr)
        Nakri::RaiseNullReferenceException("The level text is no JSON object");
    // Both lists are required; a level without walls still needs an empty list under the key.
    JsonList* walls = Nakri::Cast<JsonList>(root.dictionary->get_Item(Key(Literals::WallsKey)));
    JsonList* objects = Nakri::Cast<JsonList>(root.dictionary->get_Item(Key(Literals::ObjectsKey)));
    if (walls == nullptr || objects == nullptr)
        Nakri::RaiseNullReferenceException("The level's walls or objects are no list");
    for (int32_t i = 0; i < walls->Count(); ++i)
    {
        JsonList* wall = Nakri::Cast<JsonList>((*walls)[i]);
        if (wall == nullptr)
            Nakri::RaiseNullReferenceException("A wall is null");
        // A wall is four numbers, the two end points; items after the fourth are ignored.
        const float x1 = JsonObject::ToSingle((*wall)[0]);
        const float y1 = JsonObject::ToSingle((*wall)[1]);
        const float x2 = JsonObject::ToSingle((*wall)[2]);
        const float y2 = JsonObject::ToSingle((*wall)[3]);
        // The file's y grows downwards and the scene's upwards, hence the minus signs. With a
        // scale of 0.1, the wall 10, 20, 30, 20 runs from (1, -2) to (3, -2).
        BuildWall(x1 * scale, -(y1 * scale), x2 * scale, -(y2 * scale));
    }

    // These two keys are the same for each object, so they are made once outside the loop.
    String* const nameKey = Key(Literals::NameKey);
    String* const kindKey = Key(Literals::KindKey);
    KindDictionary* kinds = KindTable();
    for (int32_t i = 0; i < objects->Count(); ++i)
    {
        JsonObject o = JsonObject::FromValue((*objects)[i]);
        // An entry that is no object is read as an empty one: it has no kind and no path, so
        // nothing is built and the loop goes on.
        if (o.dictionary == nullptr)
            o = JsonObject(JsonDictionary::New());
        String* name = o.GetString(nameKey, nullptr);
        const bool on = o.GetBool(Key(Literals::OnKey), true);
        const bool modeZeroOnly = o.GetBool(Key(Literals::ModeZeroOnlyKey), false);
        const bool modeOneOnly = o.GetBool(Key(Literals::ModeOneOnlyKey), false);
        const bool replayOnly = o.GetBool(Key(Literals::ReplayOnlyKey), false);
        const bool firstPlayOnly = o.GetBool(Key(Literals::FirstPlayOnlyKey), false);
        // In mode 1 on a first play, objects for mode 0 or for replays are skipped. An object
        // carrying both mode flags is never built, since no mode is 0 and 1 at once. The skip also
        // covers the object's path.
        if ((modeOneOnly && mode != 1) || (modeZeroOnly && mode != 0) || (replayOnly && !replay) ||
            (firstPlayOnly && replay))
            continue;
        // Keeps its default value when the file gives no rectangle; the position below works
        // likewise.
        Rect rect;
        if (o.Contains(Key(Literals::RectKey)))
            rect = ReadRect(o.GetObject(Key(Literals::RectKey)));
        Vector2 position;
        if (o.Contains(Key(Literals::PositionKey)))
        {
            JsonObject p = o.GetObject(Key(Literals::PositionKey));
            position = Vector2(p.GetFloat(Key(Literals::XKey), 0.0f) * scale,
                               -(p.GetFloat(Key(Literals::YKey), 0.0f) * scale));
        }
        System::Object* result = nullptr;
        String* kindName = o.GetString(kindKey, nullptr);
        // Stays -1 for a missing or unknown kind name. Nothing is built then, but a path on the
        // entry is still processed below.
        int32_t kind = -1;
        if (kindName != nullptr && kinds->TryGetValue(kindName, &kind))
            result = BuildObject(kind, o, name, rect, position);

        // The name must be entered before the path is read, because BuildMover finds its target by
        // this name. Objects without a name cannot be looked up and so cannot have a path.
        if (result != nullptr && !StringMembers::IsNullOrEmpty(name))
        {
            // BuildObject returns either a game object, as for markers and decor, or a component,
            // whose game object is entered instead.
            GameObject* registered = Nakri::TryCast<GameObject>(result);
            if (registered == nullptr)
                registered = Nakri::Cast<CorvaEngine::Component>(result)->get_gameObject();
            namedObjects->Add(name, registered);
        }
        // The switch state is passed for on as well as off, so a switchable object does not depend
        // on its own starting value.
        if (result != nullptr && result->GetClass()->IsSubclassOf(ISwitchable::StaticClass(), true))
            s_SetOn(result, on);
        bool moverBuilt = false;
        if (o.Contains(Key(Literals::PathKey)))
        {
            JsonList* items = Nakri::Cast<JsonList>(o.dictionary->get_Item(Key(Literals::PathKey)));
            if (items == nullptr)
                Nakri::RaiseNullReferenceException("The path is null");
            // One point for each item, in file order; an item that is no object is read as an
            // empty one, as with the entries above.
            auto* points = Nakri::NewArrayOrRaise<PathPoint*>(items->Count());
            for (int32_t p = 0; p < items->Count(); ++p)
            {
                JsonObject point = JsonObject::FromValue((*items)[p]);
                if (point.dictionary == nullptr)
                    point = JsonObject(JsonDictionary::New());
                points->GetData()[p] = PathPoint::New(Vector2(point.GetFloat(Key(Literals::XKey)) * scale,
                                                              -(point.GetFloat(Key(Literals::YKey)) * scale)),
                                                      point.GetFloat(Key(Literals::DelayKey)),
                                                      point.GetString(Key(Literals::LabelKey), nullptr));
            }
            PathMover* mover = BuildMover(o.GetString(Key(Literals::MoverNameKey), nullptr), name, points,
                                          o.GetBool(Key(Literals::PathLoopKey), false));
            // An object with a path hands its off state to the mover.
            mover->SetActive(on);
            moverBuilt = true;
        }
        // Reached by switched-off objects without a path. The cast leaves out results that are
        // game objects, such as markers and decor, which therefore stay as they are. An object
        // with a path keeps its behaviour enabled, since its mover has already been told.
        if (!on && result != nullptr && !moverBuilt)
            if (auto* behaviour = Nakri::TryCast<CorvaEngine::Behaviour>(result))
                behaviour->set_enabled(false);
    }
    // Done after the loop, when the name table is complete: walkers and, below, shout triggers can
    // then find objects that stand later in the file than they do.
    for (int32_t i = 0; i < walkers->Count(); ++i)
        CorvaEngine::Ref<Walker>((*walkers)[i])->Begin();
    for (int32_t i = 0; i < shoutTriggers->Count(); ++i)
        CorvaEngine::Ref<ShoutTrigger>((*shoutTriggers)[i])->Attach();
}

PathMover* LevelManager::BuildMover(String* moverName, String* objectName, Nakri::Array<PathPoint*>* points, bool loop)
{
    GameObject* target = nullptr;
    // Raises when the entry has no name or when nothing was built under it, for example a path on
    // an entry of an unknown kind.
    if (objectName == nullptr || !namedObjects->TryGetValue(objectName, &target))
    {
        const std::string message = std::string(Literals::MissingPathObjectPrefix) + String::ToUtf8(objectName) +
                                    Literals::MissingPathObjectSuffix;
        Nakri::Raise(System::Exception::New(System::Exception::StaticClass(), message.c_str()));
    }
    // Without a name of its own the mover sits on the object it belongs to.
    GameObject* host = CorvaEngine::Ref<GameObject>(target).Get();
    // A named mover gets its own game object, entered under that name so that it can be looked up
    // apart from its target. As a child of the manager it is destroyed by UnloadLevel.
    if (moverName != nullptr)
    {
        host = static_cast<GameObject*>(GameObject::StaticClass()->New());
        if (host == nullptr)
            Nakri::Raise(nullptr);
        host->Construct(StringMembers::Concat(Key(Literals::MoverNamePrefix), moverName));
        host->get_transform()->set_parent(get_transform());
        namedObjects->Add(moverName, host);
    }
    CorvaEngine::Ref<PathMover> mover(host->AddComponent<PathMover>());
    // Receives the transform of the target, not of the host, which may be a separate object.
    mover->Init(points, this, target->get_transform());
    mover->loop = loop;
    return mover.Get();
}

Rect LevelManager::ReadRect(JsonObject o)
{
    // Missing numbers count as 0. The y is negated but the height is not, so x and y name the top
    // left corner: with a scale of 0.1, x 10, y 20, width 30 and height 40 give (1, -2) and 3 by
    // 4. Containment tests need BottomLeft on top of this.
    return Rect(o.GetFloat(Key(Literals::XKey), 0.0f) * scale, -(o.GetFloat(Key(Literals::YKey), 0.0f) * scale),
                o.GetFloat(Key(Literals::WidthKey), 0.0f) * scale, o.GetFloat(Key(Literals::HeightKey), 0.0f) * scale);
}

GameObject* LevelManager::BuildWall(float x1, float y1, float x2, float y2)
{
    // The count goes on across levels, as LoadLevel does not reset it, so wall names do not start
    // again at the same number.
    const std::string name = std::string(Literals::WallNamePrefix) + std::to_string(wallCount);
    auto* wall = static_cast<GameObject*>(GameObject::StaticClass()->New());
    if (wall == nullptr)
        Nakri::Raise(nullptr);
    wall->Construct(String::New(name.c_str()));
    CorvaEngine::Transform* transform = wall->get_transform();
    transform->set_parent(get_transform());
    // Left at the manager's origin, because the end points set below already are level
    // coordinates; any other position would shift the wall.
    transform->set_localPosition(Vector3());
    auto* points = Nakri::NewArrayOrRaise<Vector2>(2);
    points->GetData()[0] = Vector2(x1, y1);
    points->GetData()[1] = Vector2(x2, y2);
    CorvaEngine::Ref<CorvaEngine::EdgeCollider2D>(wall->AddComponent<CorvaEngine::EdgeCollider2D>())
        ->set_points(points);
    wallCount += 1;
    return wall;
}

// Makes an empty object for kinds that have no prefab; the caller adds the component. The kind
// must be a valid index into the name prefixes. Parenting to the manager is what lets UnloadLevel
// find and destroy the object.
GameObject* LevelManager::NewLevelObject(int32_t kind, String* name, Vector2 at)
{
    auto* made = static_cast<GameObject*>(GameObject::StaticClass()->New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    made->Construct(StringMembers::Concat(Key(Literals::KindNamePrefixes[kind]), name));
    CorvaEngine::Transform* transform = made->get_transform();
    transform->set_parent(get_transform());
    // Set after the parent, since a local position is measured from it.
    transform->set_localPosition(Vector3(at.x, at.y, 0.0f));
    return made;
}

// The counterpart of NewLevelObject for kinds with a prefab. The clone is made a child of the
// manager here too, so UnloadLevel removes it; naming is left to NameInstance.
GameObject* LevelManager::NewInstance(GameObject* prefab, Vector2 at, Quaternion rotation)
{
    GameObject* instance = Nakri::Cast<GameObject>(CorvaEngine::Object::Instantiate(
        CorvaEngine::Ref<GameObject>(prefab).Get(), Vector3(at.x, at.y, 0.0f), rotation));
    CorvaEngine::Ref<GameObject>(instance)->get_transform()->set_parent(get_transform());
    return instance;
}

// Gives a clone the same prefix and name form as objects from NewLevelObject. White zones and
// collectible areas skip it and keep the name the clone came with.
void LevelManager::NameInstance(GameObject* instance, int32_t kind, String* name)
{
    instance->set_name(StringMembers::Concat(Key(Literals::KindNamePrefixes[kind]), name));
}

void LevelManager::AddZone(Rect area, System::Object* zone)
{
    // The grid entry gets the rectangle by value, so changing a zone's own area later does not
    // move its entry. Callers turn the rectangle with BottomLeft first.
    zoneGrid->Add(SoundZoneEntry::New(area, zone));
}

Listener* LevelManager::SpawnListener(String* name, Vector2 position, bool flagged, bool alerted, bool fast, bool deaf)
{
    // The flag outranks the mode: a flagged listener in mode 1 still gets the flagged prefab.
    // Without the flag, mode 0 takes the plain prefab and other modes the mode-one prefab.
    GameObject* prefab = flagged     ? listenerPrefabFlagged.Get()
                         : mode != 0 ? listenerPrefabModeOne.Get()
                                     : listenerPrefab.Get();
    GameObject* made = NewInstance(prefab, position, Quaternion::get_identity());
    NameInstance(made, kListener, name);
    CorvaEngine::Ref<Listener> listener(made->GetComponent<Listener>());
    listener->levelManager = this;
    // Otherwise the acceleration set in the prefab stays.
    if (fast)
        listener->acceleration = kFastListenerAcceleration;
    listener->deaf = deaf;
    // Both are set together, so the listener starts out hunting and is marked to keep on.
    if (alerted)
    {
        listener->hunting = true;
        listener->keepHunting = true;
    }
    listeners->Add(listener.Get());
    return listener.Get();
}

// Returns what BuildFromJson enters under the name and switches: a component, a game object, or
// null when there is nothing to enter. Kinds differ in whether they are placed by the rectangle or
// by the position, so the one a kind does not use has no effect on it.
System::Object* LevelManager::BuildObject(int32_t kind, JsonObject o, String* name, Rect rect, Vector2 position)
{
    // The top left corner in scene coordinates, as ReadRect returns it.
    const Vector2 corner(rect.x, rect.y);
    switch (kind)
    {
    case kBoxObstacle:
    {
        const float angle = o.GetFloat(Key(Literals::AngleKey));
        GameObject* made = NewLevelObject(kind, name, corner);
        // Flipping y mirrors the sense of a turn, so the angle is negated: 30 in the file becomes
        // -30 about z.
        made->get_transform()->set_localRotation(AboutZ(-angle));
        auto* box = made->AddComponent<CorvaEngine::BoxCollider2D>();
        CorvaEngine::Ref<CorvaEngine::BoxCollider2D>(box)->set_size(Vector2(rect.width, rect.height));
        box->set_sharedMaterial(wallMaterial.Get());
        return box;
    }
    case kCircleObstacle:
    {
        // A length, so it is scaled like the coordinates but not negated.
        const float radius = o.GetFloat(Key(Literals::RadiusKey)) * scale;
        GameObject* made = NewLevelObject(kind, name, corner);
        auto* circle = made->AddComponent<CorvaEngine::CircleCollider2D>();
        CorvaEngine::Ref<CorvaEngine::CircleCollider2D>(circle)->set_sharedMaterial(wallMaterial.Get());
        circle->set_radius(radius);
        return circle;
    }
    case kYellowZone:
    {
        NameList* targets = ReadNames(o, Literals::TargetsKey);
        String* sound = o.GetString(Key(Literals::SoundKey), nullptr);
        const bool hasSound = o.Contains(Key(Literals::SoundKey));
        const bool hidden = o.GetBool(Key(Literals::HiddenKey), false);
        const bool grouped = o.GetBool(Key(Literals::GroupOnKey), false);
        GameObject* made = NewInstance(yellowZonePrefab.Get(), corner, Quaternion::get_identity());
        NameInstance(made, kind, name);
        CorvaEngine::Ref<YellowZone> zone(made->GetComponent<YellowZone>());
        zone->levelManager = this;
        zone->targets = targets;
        zone->area = BottomLeft(rect);
        zone->hidden = hidden;
        // Without the key the sound set in the prefab stays in use.
        if (hasSound)
            zone->soundKey = sound;
        if (grouped)
        {
            // The group list is required only when grouping is on; then a missing key raises and
            // fails the build.
            NameList* group = ReadNames(o, Literals::GroupKey);
            // SetGroup takes an array, so the names are copied out of the list.
            auto* names = Nakri::NewArrayOrRaise<String*>(group->Count());
            for (int32_t i = 0; i < group->Count(); ++i)
                names->GetData()[i] = (*group)[i];
            zone->SetGroup(names, o.GetBool(Key(Literals::GroupFlagKey), false));
        }
        yellowZones->Add(zone.Get());
        AddZone(zone->area, zone.Get());
        return zone.Get();
    }
    case kListener:
    {
        const bool fast = o.GetBool(Key(Literals::FastKey), false);
        const bool alerted = o.GetBool(Key(Literals::AlertedKey), false);
        const bool flagged = o.GetBool(Key(Literals::PrefabFlagKey), false);
        const bool deaf = o.GetBool(Key(Literals::DeafKey), false);
        return SpawnListener(name, position, flagged, alerted, fast, deaf);
    }
    case kPlayerStart:
    {
        const float angle = o.GetFloat(Key(Literals::AngleKey), 0.0f);
        PlayerController* player = PlayerController::Of(game.Get());
        // UnloadLevel switches the player's object off, so it has to be switched on again before
        // spawning.
        player->get_gameObject()->SetActive(true);
        // Spawn is given radians: 90 degrees in the file arrive as about 1.571.
        player->Spawn(Vector3(position.x, position.y, 0.0f), angle * Mathf::PI / 180.0f);
        CorvaEngine::Transform* rig = game->cameraRig.operator->();
        // The camera rig moves to the player but keeps its own depth.
        rig->set_position(Vector3(position.x, position.y, rig->get_position().z));
        return player;
    }
    case kFootstepZone:
    {
        // The inner rectangle is read and turned the same way as the outer one, so the two can be
        // compared directly.
        const Rect inner = BottomLeft(ReadRect(o.GetObject(Key(Literals::InnerRectKey))));
        const float multiplier = o.GetFloat(Key(Literals::MultiplierKey), 1.0f);
        NameList* first = ReadNames(o, Literals::FirstClipsKey);
        NameList* second = ReadNames(o, Literals::SecondClipsKey);
        GameObject* made = NewLevelObject(kind, get_gameObject()->get_name(), corner);
        CorvaEngine::Ref<FootstepZone> zone(made->AddComponent<FootstepZone>());
        zone->levelManager = this;
        zone->innerRect = inner;
        zone->outerRect = BottomLeft(rect);
        zone->multiplier = multiplier;
        CorvaEngine::Ref<SoundTable> sounds(SoundTable::get_Instance());
        // Names are turned into clips now, so the zone holds clips and has no need of the names.
        for (int32_t i = 0; i < first->Count(); ++i)
            zone->firstClips->Add(sounds->GetClip((*first)[i]));
        for (int32_t i = 0; i < second->Count(); ++i)
            zone->secondClips->Add(sounds->GetClip((*second)[i]));
        return zone.Get();
    }
    case kWalker:
    {
        const float stepLength = o.GetFloat(Key(Literals::StepLengthKey));
        GameObject* made = NewInstance(walkerPrefab.Get(), position, Quaternion::get_identity());
        NameInstance(made, kind, name);
        CorvaEngine::Ref<Walker> walker(made->GetComponent<Walker>());
        walker->levelManager = this;
        walker->game = game;
        walker->stepLength = stepLength;
        walkers->Add(walker.Get());
        return walker.Get();
    }
    case kNamedArea:
    {
        GameObject* made = NewLevelObject(kind, name, corner);
        CorvaEngine::Ref<NamedArea> area(made->AddComponent<NamedArea>());
        area->levelManager = this;
        area->area = BottomLeft(rect);
        area->areaName = name;
        return area.Get();
    }
    case kSoundEmitter:
        return BuildEmitter(o, name, position);
    case kShoutTrigger:
    {
        // Shout triggers are circles around the position; the rectangle is not used.
        const float radius = o.GetFloat(Key(Literals::RadiusKey)) * scale;
        NameList* targets = ReadNames(o, Literals::TargetsKey);
        GameObject* made = NewLevelObject(kind, name, position);
        CorvaEngine::Ref<ShoutTrigger> trigger(made->AddComponent<ShoutTrigger>());
        trigger->levelManager = this;
        trigger->radius = radius;
        trigger->targets = targets;
        shoutTriggers->Add(trigger.Get());
        return trigger.Get();
    }
    case kTriggerZone:
    {
        NameList* targets = ReadNames(o, Literals::TargetsKey);
        NameList* randomTargets = ReadNames(o, Literals::RandomTargetsKey);
        GameObject* made = NewLevelObject(kind, name, corner);
        CorvaEngine::Ref<TriggerZone> zone(made->AddComponent<TriggerZone>());
        zone->levelManager = this;
        zone->targets = targets;
        zone->randomTargets = randomTargets;
        // Without the key the component's own threshold stays; a default given here would
        // overwrite it.
        if (o.Contains(Key(Literals::ThresholdKey)))
            zone->threshold = o.GetFloat(Key(Literals::ThresholdKey));
        zone->area = BottomLeft(rect);
        triggerZones->Add(zone.Get());
        AddZone(zone->area, zone.Get());
        return zone.Get();
    }
    case kHazardArea:
    {
        GameObject* made = NewInstance(hazardAreaPrefab.Get(), corner, Quaternion::get_identity());
        NameInstance(made, kind, name);
        CorvaEngine::Ref<HazardArea> area(made->GetComponent<HazardArea>());
        area->rect = BottomLeft(rect);
        hazardAreas->Add(area.Get());
        // Entered with the rectangle just stored in the area, so the grid and the component agree
        // on it.
        AddZone(area->rect, area.Get());
        return area.Get();
    }
    case kWhiteZone:
    {
        GameObject* made = NewInstance(whiteZonePrefab.Get(), corner, Quaternion::get_identity());
        CorvaEngine::Ref<WhiteZone> zone(made->GetComponent<WhiteZone>());
        zone->area = BottomLeft(rect);
        whiteZones->Add(zone.Get());
        AddZone(zone->area, zone.Get());
        return zone.Get();
    }
    case kThrowablePickup:
    {
        auto* made = static_cast<GameObject*>(GameObject::StaticClass()->New());
        if (made == nullptr)
            Nakri::Raise(nullptr);
        made->Construct(Key(Literals::PickupName));
        made->get_transform()->set_parent(get_transform());
        // The object stays at the manager's origin; where the pickup lies is told by its area
        // alone.
        made->get_transform()->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
        CorvaEngine::Ref<ThrowablePickup> pickup(made->AddComponent<ThrowablePickup>());
        pickup->game = game;
        pickup->area = BottomLeft(rect);
        // An entry without a count is a single item.
        pickup->count = o.GetInt(Key(Literals::CountKey), 1);
        pickups->Add(pickup.Get());
        return pickup.Get();
    }
    case kViewRotation:
    {
        float angle = o.GetFloat(Key(Literals::AngleKey));
        // A random turn replaces the angle read above with one between 0 and 360 degrees, drawn
        // anew on each build.
        if (o.GetBool(Key(Literals::RandomKey)))
            angle = CorvaEngine::Random::Range(0.0f, 360.0f);
        game->cameraRig->set_localRotation(AboutZ(angle));
        // Only the camera rig is turned; with no object to return, nothing is entered under the
        // entry's name.
        return nullptr;
    }
    case kBlueZone:
    {
        GameObject* made = NewLevelObject(kind, name, corner);
        CorvaEngine::Ref<BlueZone> zone(made->AddComponent<BlueZone>());
        zone->area = BottomLeft(rect);
        blueZones->Add(zone.Get());
        AddZone(zone->area, zone.Get());
        return zone.Get();
    }
    case kCollectibleArea:
    {
        // LevelList counts collectibles by the marker in the text, so an area in a level without
        // it would not be in the total. It is reported and left out, and the rest of the level is
        // still built.
        if (!level->HasMarker())
        {
            CorvaEngine::Debug::LogError(Key(Literals::CollectibleError), level.Get());
            return nullptr;
        }
        GameObject* made = NewInstance(collectiblePrefab.Get(), corner, Quaternion::get_identity());
        CorvaEngine::Ref<CollectibleArea> area(made->GetComponent<CollectibleArea>());
        area->rect = BottomLeft(rect);
        collectibles->Add(area.Get());
        return area.Get();
    }
    case kDecorSprite:
    {
        const float angle = o.GetFloat(Key(Literals::AngleKey));
        GameObject* made = NewInstance(decorPrefab.Get(), corner, AboutZ(-angle));
        NameInstance(made, kind, name);
        // The width and height have already been scaled by ReadRect: 30 by 20 gives a sprite scale
        // of 3 by 2.
        CorvaEngine::Ref<PixToolkit::PixBaseSprite>(made->GetComponent<PixToolkit::PixBaseSprite>())
            ->set_Scale(Vector3(rect.width * kDecorScale, rect.height * kDecorScale, 0.0f));
        return made;
    }
    case kMarker:
    {
        // Turned by the file's angle in degrees, as every other kind.
        const float angle = o.GetFloat(Key(Literals::AngleKey), 0.0f);
        GameObject* made = NewLevelObject(kind, name, position);
        // This is the world position and replaces the local one that NewLevelObject set.
        made->get_transform()->set_position(Vector3(position.x, position.y, 0.0f));
        made->get_transform()->set_localRotation(AboutZ(angle));
        return made;
    }
    case kValueArea:
    {
        GameObject* made = NewLevelObject(kind, name, position);
        CorvaEngine::Ref<ValueArea> area(made->AddComponent<ValueArea>());
        area->levelManager = this;
        area->firstValue = o.GetFloat(Key(Literals::FirstValueKey), 0.0f);
        area->secondValue = o.GetFloat(Key(Literals::SecondValueKey), 0.0f);
        return area.Get();
    }
    default:
        // Not a kind the table holds.
        return nullptr;
    }
}

SoundEmitter* LevelManager::BuildEmitter(JsonObject o, String* name, Vector2 position)
{
    // Every pulse takes its rays from the pool: a level asking for more than
    // the game's bound is not built.
    const int32_t raysPerPulse = o.GetInt(Key(Literals::EmitterRayCountKey), 10);
    // Checked before anything is made. The error passes through LoadLevel, which adds the level's
    // name, so one such emitter keeps the whole level from starting.
    if (raysPerPulse > Literals::MaxEmitterRays)
    {
        const std::string message = "Sound emitter '" + (name != nullptr ? String::ToUtf8(name) : std::string()) +
                                    "' asks for " + std::to_string(raysPerPulse) + " rays a pulse, more than the " +
                                    std::to_string(Literals::MaxEmitterRays) + " a level may send";
        Nakri::RaiseInvalidOperationException(message.c_str());
    }
    // Flags missing from the file count as off.
    auto flag = [&](const char* key) { return o.GetBool(Key(key), false); };
    auto number = [&](const char* key, float defaultValue) { return o.GetFloat(Key(key), defaultValue); };
    // The sound first, then the list's items (those that are no string as null).
    int32_t clipCount = o.Contains(Key(Literals::SoundKey)) ? 1 : 0;
    JsonList* sounds =
        o.Contains(Key(Literals::EmitterSoundsKey)) ? o.GetList(Key(Literals::EmitterSoundsKey)) : nullptr;
    if (sounds != nullptr)
        clipCount += sounds->Count();
    // Sized to fit exactly: a single sound and a list of three give four places, the sound at 0
    // and the list at 1 to 3.
    auto* clipNames = Nakri::NewArrayOrRaise<String*>(clipCount);
    int32_t next = 0;
    // Must use the same test as the count above, or the array would end up too short or with an
    // unfilled place.
    if (o.Contains(Key(Literals::SoundKey)))
        clipNames->GetData()[next++] = o.GetString(Key(Literals::SoundKey));
    // Items that are no string still take a place, so the filled places match the count.
    for (int32_t i = 0; sounds != nullptr && i < sounds->Count(); ++i)
        clipNames->GetData()[next++] = Nakri::TryCast<String>((*sounds)[i]);
    Color colour =
        GameUtil::ParseColourRGB(o.GetString(Key(Literals::EmitterColourKey), Key(Literals::DefaultEmitterColour)));
    // Inverted after parsing, so the default colour is turned over in mode 1 as well.
    if (mode == 1)
        colour = GameUtil::InvertColour(colour);

    GameObject* made = NewLevelObject(kSoundEmitter, name, position);
    CorvaEngine::Ref<SoundEmitter> emitter(made->AddComponent<SoundEmitter>());
    emitter->levelManager = this;
    emitter->followsSwitch = flag(Literals::EmitterFollowsSwitchKey);
    emitter->looping = flag(Literals::EmitterLoopingKey);
    emitter->clipNames = clipNames;
    // With nothing given, an emitter sends one pulse of ten rays with energy 2.
    emitter->pulseCount = o.GetInt(Key(Literals::EmitterPulseCountKey), 1);
    emitter->rayCount = raysPerPulse;
    emitter->colour = colour;
    emitter->energy = number(Literals::EmitterEnergyKey, 2.0f);
    emitter->interval = number(Literals::EmitterIntervalKey, 1.0f);
    emitter->delay = number(Literals::EmitterDelayKey, 0.0f);
    emitter->startDelay = number(Literals::EmitterStartDelayKey, 0.0f);
    emitter->startJitter = emitter->followsSwitch ? number(Literals::EmitterDelayKey, 0.0f) : 0.0f;
    emitter->scatterRadius = number(Literals::EmitterScatterKey, 0.0f);
    emitter->overlapSounds = flag(Literals::EmitterOverlapKey);
    emitter->fadeEnergy = flag(Literals::EmitterFadeEnergyKey);
    emitter->fadeRays = flag(Literals::EmitterFadeRaysKey);
    // The three ranges are written only when the file gives them; otherwise the component's own
    // values stay.
    if (o.Contains(Key(Literals::EmitterFarKey)))
        emitter->farRange = o.GetFloat(Key(Literals::EmitterFarKey));
    if (o.Contains(Key(Literals::EmitterNearKey)))
        emitter->nearRange = o.GetFloat(Key(Literals::EmitterNearKey));
    if (o.Contains(Key(Literals::EmitterPanKey)))
        emitter->panRange = o.GetFloat(Key(Literals::EmitterPanKey));
    // The countdown starts at the start delay, the same number that is stored in startDelay above.
    emitter->timer = number(Literals::EmitterStartDelayKey, 0.0f);
    soundEmitters->Add(emitter.Get());
    return emitter.Get();
}

// Takes the built scene down. The object lists and the name table are not emptied here but by the
// next LoadLevel, so until then they can hold objects that are being destroyed.
void LevelManager::UnloadLevel(bool destroyLevel)
{
    CorvaEngine::Transform* own = get_transform();
    // Walked from the last child down, so the indices still to come stay right even if a child
    // leaves the parent during the loop.
    for (int32_t i = own->get_childCount() - 1; i >= 0; --i)
        CorvaEngine::Object::Destroy(own->GetChild(i)->get_gameObject());
    ClearRays();
    if (footprintPool)
        footprintPool->ReturnAll();
    if (destroyLevel)
    {
        CorvaEngine::Object::Destroy(level.Get());
        // Forgotten as well, so the next LoadLevel does not try to destroy it again. With
        // destroyLevel false the level is kept, and that LoadLevel destroys it.
        level = nullptr;
    }
    if (game && game->player)
    {
        // The loop is stopped before the player's object is switched off below. The object is only
        // deactivated, not destroyed, and a player start in the next level brings it back.
        if (auto* player = Nakri::TryCast<PlayerController>(game->player.Get()))
            player->StopDangerLoop();
        game->player->get_gameObject()->SetActive(false);
    }
}

bool LevelManager::HasObject(String* name)
{
    // False before the first level is loaded. Unlike GetObject, it passes a null name on to the
    // table.
    return namedObjects && namedObjects->ContainsKey(name);
}

GameObject* LevelManager::GetObject(String* name, bool allowMissing)
{
    GameObject* found = nullptr;
    // A null name counts as missing and is not looked up, as does any name before the first load.
    if (name != nullptr && namedObjects && namedObjects->TryGetValue(name, &found))
        return found;
    if (allowMissing)
        return nullptr;
    const std::string message =
        std::string(Literals::MissingObjectPrefix) + String::ToUtf8(name) + Literals::MissingObjectSuffix;
    // Raise does not return, so with allowMissing false a caller gets an object or an exception,
    // never null for an unknown name.
    Nakri::Raise(System::Exception::New(System::Exception::StaticClass(), message.c_str()));
}

Vector3 LevelManager::GetObjectPosition(String* name)
{
    // Asks for the object with allowMissing false, so an unknown name raises instead of giving
    // some default position.
    return GetObject(name, false)->get_transform()->get_position();
}

void LevelManager::Awake()
{
    // EmitRays takes rays from this pool without testing it, so no pulse may be sent before Awake
    // has run.
    rayPool = SharedPools::RayPool();
    // Fills the pool ahead of time, so that the first pulses need not create their rays.
    rayPool->Prewarm(rayPoolSize);
}

void LevelManager::Update()
{
    const float dt = CorvaEngine::Time::get_deltaTime();
    RayList* active = rays.operator->();
    // Backwards: rays launched during the walk are appended behind it and
    // wait for the next frame.
    for (int32_t i = active->Count() - 1; i >= 0; --i)
        CorvaEngine::Ref<SoundRay>((*active)[i])->Tick(dt);
    // Dead rays go back only after the walk, so the pool cannot hand one out again while the
    // active list is still being stepped through.
    ReleaseDeadRays();
}

void LevelManager::ReleaseDeadRays()
{
    RayList* dead = deadRays.operator->();
    for (int32_t i = 0; i < dead->Count(); ++i)
        CorvaEngine::Ref<SoundRay>((*dead)[i])->Release();
    // Emptied right after the releases; an entry left here would be released again on the next
    // frame.
    dead->Clear();
}

void LevelManager::ClearRays()
{
    RayList* active = rays.operator->();
    // The loop below works on a copy, so it does not depend on the active list staying unchanged
    // while Kill runs.
    auto* copy = Nakri::Array<SoundRay*>::New(active->Count());
    if (copy == nullptr)
        Nakri::Raise(nullptr);
    for (int32_t i = 0; i < active->Count(); ++i)
        copy->GetData()[i] = (*active)[i];
    for (int32_t i = 0; i < copy->GetLength(); ++i)
    {
        CorvaEngine::Ref<SoundRay> ray(copy->GetData()[i]);
        ray->Kill();
        // Released directly rather than through ReleaseDeadRays, so the rays are back in the pool
        // when this returns and do not wait for the next Update.
        ray->Release();
    }
    // Every ray Kill appended is released now. Left in the dead list, an
    // entry would release the ray again at the end of the frame once the pool
    // has handed it to a new pulse.
    active->Clear();
    deadRays->Clear();
    echoDots->ClearAll();
}

SoundRay* LevelManager::EmitRays(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                 float g, float b, float a, float dotSize, float arcStart, float arcEnd,
                                 Vector3 carriedVelocity, float offsetMin, float offsetMax)
{
    // Turns the whole pulse by a random amount, so repeated pulses do not send rays in the same
    // directions. It is drawn before the count is checked, so a call that sends nothing still uses
    // up one random number.
    const float phase = CorvaEngine::Random::Range(0.0f, kPhaseRange);
    if (count < 1)
        return nullptr;
    const float step = kRayFullCircle / float(count);
    // Zero stands for the default number of hits; other values are passed on unchanged.
    const int32_t hits = maxHits == 0 ? kDefaultPulseHits : maxHits;
    const float baseEnergy = energy * kEnergyBoost;
    const float raySpeed = echoSettings->raySpeed;
    const float jitter = echoSettings->energyJitter;
    const Color colour(r, g, b, a);
    Vector2 offset;
    SoundRay* last = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // The ray's place on the circle as a fraction from 0 up to 1, wrapped by the remainder.
        // With four rays and a phase of pi, the fractions are 0.5, 0.75, 0 and 0.25.
        const float t = std::fmod((phase + step * float(i)) / kRayFullCircle, 1.0f);
        // Spreads the fractions over the arc. From 0 to a full circle, 0.25 points straight up;
        // from 0 to pi, it gives 45 degrees.
        const float angle = Mathf::Lerp(arcStart, arcEnd, t);
        SoundRay* ray = rayPool->Get();
        ray->owner = this;
        // The carried velocity is added to the aimed one, so it changes both speed and direction.
        // At ray speed 5 and a carried (1, 0), the ray to the right flies at 6 and the one to the
        // left at 4.
        const Vector3 velocity =
            Vector3(raySpeed * Mathf::Cos(angle), raySpeed * Mathf::Sin(angle), 0.0f) + carriedVelocity;
        // Moves the start along the ray's own flight direction by a random distance drawn for each
        // ray. A zero offsetMax turns this off whatever offsetMin is, and the rays share one
        // start.
        if (offsetMax != 0.0f)
            offset =
                Vector2(velocity.x, velocity.y).get_normalized() * CorvaEngine::Random::Range(offsetMin, offsetMax);
        const Vector3 start(x + offset.x, y + offset.y, 0.0f);
        // The jitter only ever adds: a base of 4 with a jitter of 0.25 gives between 4 and 5.
        const float rayEnergy = baseEnergy + CorvaEngine::Random::Range(0.0f, baseEnergy * jitter);
        last = ray->Launch(hits, kind, start, velocity, rayEnergy, colour, dotSize);
    }
    // The ray launched last, or null when the count was below 1, so callers must allow for null.
    return last;
}

SoundRay* LevelManager::EmitPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy, float r,
                                  float g, float b, float a)
{
    // The plain pulse: a full circle from one point, with the dot size from the settings and
    // neither carried velocity nor offset.
    return EmitRays(count, maxHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f, kRayFullCircle,
                    Vector3(), 0.0f, 0.0f);
}

SoundRay* LevelManager::EmitMovingPulse(int32_t count, int32_t kind, float x, float y, float energy, float r, float g,
                                        float b, float a, Vector2 velocity)
{
    // The velocity is given to each ray, so the pulse drifts along with its source. The number of
    // hits is fixed at the default here.
    return EmitRays(count, kDefaultPulseHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f,
                    kRayFullCircle, Vector3(velocity.x, velocity.y, 0.0f), 0.0f, 0.0f);
}

SoundRay* LevelManager::EmitScatteredPulse(int32_t count, int32_t maxHits, int32_t kind, float x, float y, float energy,
                                           float r, float g, float b, float a, float offsetMin, float offsetMax)
{
    // Like EmitPulse but with starts spread between the two offsets; an offsetMax of 0 makes both
    // the same.
    return EmitRays(count, maxHits, kind, x, y, energy, r, g, b, a, echoSettings->dotSize, 0.0f, kRayFullCircle,
                    Vector3(), offsetMin, offsetMax);
}

void LevelManager::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPrivate;
    // Fields marked as not serialized hold the state of the running level and are filled by
    // Construct, Awake or LoadLevel. The unmarked ones, such as the prefabs, the scale and the
    // pool size, are set up in the scene data, so renaming one here would part it from its stored
    // value.
    image.Class<LevelManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("game", &LevelManager::game)
        .Field("level", &LevelManager::level, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("echoSettings", &LevelManager::echoSettings)
        .Field("levelAudio", &LevelManager::levelAudio)
        .Field("wallMaterial", &LevelManager::wallMaterial)
        .Field("listenerPrefab", &LevelManager::listenerPrefab)
        .Field("listenerPrefabFlagged", &LevelManager::listenerPrefabFlagged)
        .Field("listenerPrefabModeOne", &LevelManager::listenerPrefabModeOne)
        .Field("whiteZonePrefab", &LevelManager::whiteZonePrefab)
        .Field("hazardAreaPrefab", &LevelManager::hazardAreaPrefab)
        .Field("yellowZonePrefab", &LevelManager::yellowZonePrefab)
        .Field("collectiblePrefab", &LevelManager::collectiblePrefab)
        .Field("decorPrefab", &LevelManager::decorPrefab)
        .Field("walkerPrefab", &LevelManager::walkerPrefab)
        .Field("scale", &LevelManager::scale)
        .Field("wallCount", &LevelManager::wallCount, kFieldPrivate | kFieldNotSerialized)
        .Field("rayPoolSize", &LevelManager::rayPoolSize)
        .Field("rayPool", &LevelManager::rayPool, kFieldPrivate | kFieldNotSerialized)
        .Field("echoDots", &LevelManager::echoDots)
        .Field("rays", &LevelManager::rays, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("deadRays", &LevelManager::deadRays, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("footprintPool", &LevelManager::footprintPool)
        .Field("listeners", &LevelManager::listeners, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("yellowZones", &LevelManager::yellowZones, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("shoutTriggers", &LevelManager::shoutTriggers, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("triggerZones", &LevelManager::triggerZones, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("hazardAreas", &LevelManager::hazardAreas, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("whiteZones", &LevelManager::whiteZones, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("pickups", &LevelManager::pickups, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("blueZones", &LevelManager::blueZones, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("collectibles", &LevelManager::collectibles, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("soundEmitters", &LevelManager::soundEmitters, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("walkers", &LevelManager::walkers, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("zoneGrid", &LevelManager::zoneGrid, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("namedObjects", &LevelManager::namedObjects, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("mode", &LevelManager::mode, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("replay", &LevelManager::replay, Nakri::kFieldPublic | kFieldNotSerialized)
        .Field("showZoneGrid", &LevelManager::showZoneGrid)
        .Constructor<&LevelManager::Construct>()
        .Method<&LevelManager::Awake>("Awake", kMethodPrivate)
        .Method<&LevelManager::Update>("Update", kMethodPrivate)
        .Method<&LevelManager::ReleaseDeadRays>("ReleaseDeadRays")
        .Method<&LevelManager::ClearRays>("ClearRays")
        .Method<&LevelManager::EmitRays>("EmitRays")
        .Method<&LevelManager::EmitPulse>("EmitPulse")
        .Method<&LevelManager::EmitMovingPulse>("EmitMovingPulse")
        .Method<&LevelManager::EmitScatteredPulse>("EmitScatteredPulse")
        .Method<&LevelManager::LoadLevel>("LoadLevel")
        .Method<&LevelManager::UnloadLevel>("UnloadLevel")
        .Method<&LevelManager::HasObject>("HasObject")
        .Method<static_cast<GameObject* (LevelManager::*)(String*, bool)>(&LevelManager::GetObject)>("GetObject")
        .Method<&LevelManager::GetObjectPosition>("GetObjectPosition")
        .Method<&LevelManager::ToScene>("ToScene");
}
} // namespace Game
