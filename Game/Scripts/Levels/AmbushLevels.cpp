/*
 * Scripts four levels: three keep a listener hidden until the player enters a named area, and one
 * exchanges two echo colours while it is loaded. The ambush levels share one path: Begin spawns
 * the listener through SpawnHiddenListener and subscribes handlers to areas, and a handler later
 * makes it appear, listen and head for a point looked up by name. Begin has to run first, since
 * the handlers use the listener it stores. The Register functions publish the classes, with their
 * fields and methods, to the managed runtime.
 */
#include "Game/Scripts/Levels/AmbushLevels.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <string>

namespace Game
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using System::String;

// constinit makes the compiler build these descriptions, so they are in place before any dynamic
// initialiser runs and do not depend on the order of source files.
constinit Nakri::ClassInfo DelayedAmbushLevel::s_Class{
    Nakri::DescribeClass<DelayedAmbushLevel>("", "DelayedAmbushLevel")};
constinit Nakri::ClassInfo AmbushLevel::s_Class{Nakri::DescribeClass<AmbushLevel>("", "AmbushLevel")};
constinit Nakri::ClassInfo RelayAmbushLevel::s_Class{Nakri::DescribeClass<RelayAmbushLevel>("", "RelayAmbushLevel")};
constinit Nakri::ClassInfo SwappedColoursLevel::s_Class{
    Nakri::DescribeClass<SwappedColoursLevel>("", "SwappedColoursLevel")};

namespace
{
constexpr float kAppearTime = 2.0f;

// Named points come back as Vector3 while spawning takes a Vector2; z is dropped.
Vector2 Flat(Vector3 v)
{
    return Vector2(v.x, v.y);
}

// Needs level->game and its levelManager to be set already, in Begin as well as in the area
// handlers.
Vector3 PositionOf(Level* level, const std::string& name)
{
    return level->game->levelManager->GetObjectPosition(String::New(name.c_str()));
}

// Into view and listening, then to the point.
void Release(Listener* listener, Vector3 point)
{
    listener->Appear(kAppearTime);
    listener->SetListening(true);
    listener->SetTarget(true, point);
}
} // namespace

Listener* SpawnHiddenListener(Level* level, Vector2 position, float speed)
{
    Listener* listener = level->game->levelManager->SpawnListener(String::New(GameLiterals::AmbushListenerName),
                                                                  position, false, true, false, false);
    // Only part of this is undone later: the area handlers turn listening back on, but none of
    // these levels clears deaf.
    listener->deaf = true;
    listener->SetListening(false);
    listener->maxSpeed = speed;
    return listener;
}

// The delayed ambush.

void DelayedAmbushLevel::Begin()
{
    Level::Begin();
    listener = SpawnHiddenListener(this, Flat(PositionOf(this, GameLiterals::AmbushP1)), listenerSpeed);
    // The lambda captures nothing. The level travels as the handler's target and is cast back to
    // its class on each call.
    NamedAreaOf(this, GameLiterals::DelayedAmbushArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<DelayedAmbushLevel>(target)->OnArea(); }));
}

void DelayedAmbushLevel::OnArea()
{
    // The same first two steps as Release. The target is held back for the coroutine, so the
    // listener is in view before it is sent anywhere.
    listener->Appear(kAppearTime);
    listener->SetListening(true);
    StartCoroutine(AmbushRoutine());
}

Nakri::ScriptCoroutine DelayedAmbushLevel::AmbushRoutine()
{
    co_yield CorvaEngine::WaitForSeconds::New(kAmbushDelay);
    // Looked up after the wait, not when the area was entered.
    listener->SetTarget(true, PositionOf(this, GameLiterals::AmbushP2));
}

// The plain ambush.

void AmbushLevel::Begin()
{
    Level::Begin();
    // Takes the same two point names as the delayed ambush; the area name is what differs.
    listener = SpawnHiddenListener(this, Flat(PositionOf(this, GameLiterals::AmbushP1)), listenerSpeed);
    NamedAreaOf(this, GameLiterals::AmbushArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<AmbushLevel>(target)->OnArea(); }));
}

void AmbushLevel::OnArea()
{
    Release(listener.Get(), PositionOf(this, GameLiterals::AmbushP2));
}

// The relay.

void RelayAmbushLevel::Begin()
{
    Level::Begin();
    // Out of the play area until the first relay.
    listener = SpawnHiddenListener(this, Vector2(-100.0f, -100.0f), listenerSpeed);
    // Has to follow the spawn, which sets maxSpeed to listenerSpeed. With the default values mode
    // 1 gives 0.3 * 1.3 = 0.39; x scales the speed and y the acceleration.
    if (GameData::get_Instance()->get_Mode() == 1)
    {
        listener->maxSpeed *= hardSpeedFactor.x;
        listener->acceleration *= hardSpeedFactor.y;
    }
    // One suffix ties together an area, a zone and a pair of points, so a new relay needs all of
    // them in the scene under the same suffix.
    for (const char* suffix : GameLiterals::RelaySuffixes)
    {
        const std::string name = std::string(GameLiterals::RelayAreaPrefix) + suffix;
        NamedAreaOf(this, name.c_str())
            ->add_Entered(PlayerAreaHandler::New(this,
                                                 [](System::Object* target, PlayerAreaTrigger* area)
                                                 {
                                                     auto* self = Nakri::Cast<RelayAmbushLevel>(target);
                                                     // The area's own name gives its suffix.
                                                     auto* named = Nakri::TryCast<NamedArea>(area);
                                                     // The handler is shared by all relay areas and
                                                     // cannot capture the loop's suffix, so it is
                                                     // recovered from the area. A trigger that is not a
                                                     // NamedArea gives an empty name.
                                                     const std::string name =
                                                         named != nullptr ? String::ToUtf8(named->areaName) : "";
                                                     // The whole name is compared, not just its ending,
                                                     // so a suffix that ends another one cannot match by
                                                     // mistake.
                                                     for (const char* s : GameLiterals::RelaySuffixes)
                                                         if (name == std::string(GameLiterals::RelayAreaPrefix) + s)
                                                             self->RelayStep(area, s);
                                                 }));
    }
    // These areas are not disabled after use, unlike the relay areas; each entry silences the
    // listener again.
    for (const char* name : GameLiterals::RelaySilenceAreas)
        NamedAreaOf(this, name)
            ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                                 { Nakri::Cast<RelayAmbushLevel>(target)->Silence(); }));
}

void RelayAmbushLevel::RelayStep(PlayerAreaTrigger* area, const char* suffix)
{
    // Each relay area works once.
    area->set_enabled(false);
    const std::string zoneName = std::string(GameLiterals::RelayZonePrefix) + suffix;
    // get_enabled is the level's own flag, not that of the area just disabled: a disabled level
    // passes false to the zone.
    NamedZoneOf(this, zoneName.c_str())->SetOn(get_enabled());
    const std::string point = std::string(GameLiterals::RelayPointPrefix) + suffix;
    const Vector3 start = PositionOf(this, point + GameLiterals::RelayStartSuffix);
    // Moved before Release, so that the listener appears at this relay's start and not where the
    // previous relay left it, or at the spawn point (-100, -100) the first time.
    listener->get_transform()->set_position(start);
    Release(listener.Get(), PositionOf(this, point + GameLiterals::RelayEndSuffix));
}

void RelayAmbushLevel::Silence()
{
    // Stops the listening only; visibility and target stay as they are. The next relay step turns
    // listening on again through Release.
    listener->SetListening(false);
}

// Swapped colours.

void SwappedColoursLevel::Begin()
{
    Level::Begin();
    EchoSettings* settings = game->echoSettings.Get();
    if (settings == nullptr)
        Nakri::RaiseNullReferenceException("The game has no echo settings");
    // Both colours are saved before either is written. Assigning directly would lose one: the
    // second assignment would read the colour just overwritten.
    savedRed = settings->redZoneColour;
    savedBlue = settings->blueZoneColour;
    settings->blueZoneColour = savedRed;
    settings->redZoneColour = savedBlue;
}

// The settings belong to the game and not to the level, so the swap has to be undone here or it
// would stay in them. The checks cover a game or settings object that is already gone, when there
// is nothing left to restore.
void SwappedColoursLevel::OnDestroy()
{
    if (!game || !game->echoSettings)
        return;
    // Written from the saved values instead of swapped a second time, so the result does not
    // depend on what the settings hold by now.
    game->echoSettings->redZoneColour = savedRed;
    game->echoSettings->blueZoneColour = savedBlue;
}

// Registration.

namespace
{
constexpr uint32_t kOverride = Nakri::kMethodPublic | Nakri::kMethodVirtual;
// For values that Begin fills in at run time and that must not be stored with the scene. The
// speeds are registered without it.
constexpr uint32_t kState = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
} // namespace

void DelayedAmbushLevel::Register(Nakri::ImageBuilder& image)
{
    image.Class<DelayedAmbushLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("listener", &DelayedAmbushLevel::listener, kState)
        .Field("listenerSpeed", &DelayedAmbushLevel::listenerSpeed)
        .Method<&DelayedAmbushLevel::Begin>("Begin", kOverride)
        .Method<&DelayedAmbushLevel::OnArea>("OnArea");
}

void AmbushLevel::Register(Nakri::ImageBuilder& image)
{
    image.Class<AmbushLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("listener", &AmbushLevel::listener, kState)
        .Field("listenerSpeed", &AmbushLevel::listenerSpeed)
        .Method<&AmbushLevel::Begin>("Begin", kOverride)
        .Method<&AmbushLevel::OnArea>("OnArea");
}

void RelayAmbushLevel::Register(Nakri::ImageBuilder& image)
{
    // RelayStep is not listed: the area handler calls it directly in C++, so it needs no managed
    // entry.
    image.Class<RelayAmbushLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("listener", &RelayAmbushLevel::listener, kState)
        .Field("listenerSpeed", &RelayAmbushLevel::listenerSpeed)
        .Field("hardSpeedFactor", &RelayAmbushLevel::hardSpeedFactor)
        .Method<&RelayAmbushLevel::Begin>("Begin", kOverride)
        .Method<&RelayAmbushLevel::Silence>("Silence");
}

void SwappedColoursLevel::Register(Nakri::ImageBuilder& image)
{
    // OnDestroy is not marked as an override in the class, so it is registered by name, as private
    // and without kOverride.
    image.Class<SwappedColoursLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("savedRed", &SwappedColoursLevel::savedRed, kState)
        .Field("savedBlue", &SwappedColoursLevel::savedBlue, kState)
        .Method<&SwappedColoursLevel::Begin>("Begin", kOverride)
        .Method<&SwappedColoursLevel::OnDestroy>("OnDestroy", Nakri::kMethodPrivate);
}
} // namespace Game
