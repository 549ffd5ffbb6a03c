/*
 * Switches named level objects when a sound or the player reaches a spot. The ray zone and the
 * shout trigger only arm themselves when they hear something; their Update then counts down and
 * fires, while the yellow zone does its work in a coroutine. The names are looked up through the
 * level manager at the moment of firing, so levelManager must be set by then. The yellow zone
 * changes its state through SetOn, which tells the onChanged handlers. The shout trigger finds the
 * player's event accessors by name at run time and unsubscribes when it fires.
 */
#include "Game/Scripts/Levels/Triggers.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo TriggerZone::s_Class{Nakri::DescribeClass<TriggerZone>("", "TriggerZone")};
constinit Nakri::ClassInfo YellowZoneChanged::s_Class{Nakri::DescribeClass<YellowZoneChanged>("", "YellowZoneChanged")};
constinit Nakri::ClassInfo YellowZone::s_Class{Nakri::DescribeClass<YellowZone>("", "YellowZone")};
constinit Nakri::ClassInfo ShoutTrigger::s_Class{Nakri::DescribeClass<ShoutTrigger>("", "ShoutTrigger")};

namespace
{
constexpr uint32_t kInterfaceMethod = Nakri::kMethodPublic | Nakri::kMethodVirtual;

void DrawWireRect(CorvaEngine::Rect area, Color colour)
{
    CorvaEngine::Gizmos::set_color(colour);
    // DrawWireCube takes a centre and a full size, so the corner is moved by half the size: x = 2
    // with width 4 gives a centre of 4. Zero depth keeps the box flat.
    CorvaEngine::Gizmos::DrawWireCube(Vector3(area.x + area.width * 0.5f, area.y + area.height * 0.5f, 0.0f),
                                      Vector3(area.width, area.height, 0.0f));
}

EchoSettings* SettingsOf(LevelManager* levelManager)
{
    return CorvaEngine::Ref<LevelManager>(levelManager)->echoSettings.operator->();
}
} // namespace

void ToggleNamedObjects(LevelManager* levelManager, NameList* names)
{
    CorvaEngine::Ref<LevelManager> manager(levelManager);
    CorvaEngine::Ref<NameList> list(names);
    // A name listed twice is toggled twice.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (CorvaEngine::GameObject* object = manager->GetObject((*list)[i], true))
            LevelToggle::ToggleObject(object);
}

// ---- TriggerZone

void TriggerZone::Construct()
{
    // Each zone gets its own empty lists, so names can be added straight after construction and
    // firing with no names does nothing.
    targets = NameList::New();
    randomTargets = NameList::New();
}

void TriggerZone::SetActive(bool value)
{
    // The engine skips Update on a disabled behaviour, so switching off an armed zone holds its
    // countdown; armed and delay keep their values and the count goes on once it is enabled again.
    active = value;
    set_enabled(value);
}

void TriggerZone::OnRay(SoundRay* ray)
{
    CorvaEngine::Ref<SoundRay> heard(ray);
    // All three tests are strict: a ray that started with exactly 3, or has exactly the threshold
    // left, goes on to the soft branch below.
    if (heard->Kind() == 0 && heard->InitialEnergy() > kLoudEnergy && heard->EnergyFraction() > threshold)
    {
        // Only the flag: the countdown runs in Update.
        active = false;
        // OnRay does not test active itself, so a further loud ray that gets here starts the
        // countdown again from 0.3 s.
        armed = true;
        delay = kArmDelay;
        return;
    }
    // Two gates: the cooldown since the last random switch, and a launch later than that of the
    // last ray that worked. Rays with the same launch time thus switch one object between them,
    // even if some arrive after the cooldown.
    if (CorvaEngine::Time::get_time() - lastRandomTime > cooldown && heard->launchTime > lastRayTime)
    {
        FireRandom();
        lastRayTime = heard->launchTime;
    }
}

void TriggerZone::Update()
{
    if (!armed)
        return;
    delay -= CorvaEngine::Time::get_deltaTime();
    // Fires on the first frame that takes the delay below zero, so up to a frame late. Clearing
    // armed afterwards gives one Fire for each arming.
    if (delay < 0.0f)
    {
        Fire();
        armed = false;
    }
}

void TriggerZone::Fire()
{
    ToggleNamedObjects(levelManager.Get(), targets);
}

void TriggerZone::FireRandom()
{
    // Stamped before the list is tested, so the cooldown also runs when there is nothing to
    // switch.
    lastRandomTime = CorvaEngine::Time::get_time();
    CorvaEngine::Ref<NameList> names(randomTargets);
    if (names->Count() == 0)
        return;
    // The integer Range leaves out its upper bound: three names give index 0, 1 or 2. An empty
    // list has no valid index and has returned above.
    System::String* name = (*names)[CorvaEngine::Random::Range(0, names->Count())];
    if (CorvaEngine::GameObject* object = levelManager->GetObject(name, true))
        LevelToggle::ToggleObject(object);
}

void TriggerZone::OnDrawGizmos()
{
    DrawWireRect(area, Color::cyan());
}

// ---- YellowZone

YellowZoneChanged* YellowZoneChanged::New(System::Object* target, Function function)
{
    // The function is stored as an untyped pointer and Invoke casts it back to Function, so the
    // two signatures must stay the same.
    return static_cast<YellowZoneChanged*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void YellowZoneChanged::Invoke(YellowZone* zone) const
{
    void* arguments[] = {&zone};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, zone); });
}

void YellowZone::Construct()
{
    soundKey = System::String::New(GameLiterals::YellowZoneSoundKey);
}

void YellowZone::SetOn(bool value)
{
    // The state is stored before the handlers run, so a handler that reads the zone sees the new
    // value. Setting the value it already has also calls them.
    on = value;
    if (YellowZoneChanged* changed = onChanged)
        changed->Invoke(this);
}

// A delegate calls a plain function with its target. That target is the zone SetGroup passed as
// this, which makes the cast valid.
void YellowZone::GroupChanged(System::Object* target)
{
    static_cast<YellowZone*>(target)->Toggle();
}

void YellowZone::SetGroup(Nakri::Array<System::String*>* names, bool wanted)
{
    // A second call replaces the stored group, and RefreshGroup then works on the new one only.
    group =
        SwitchGroup::New(levelManager.Get(), wanted, SwitchGroupChanged::New(this, &YellowZone::GroupChanged), names);
}

void YellowZone::RefreshGroup()
{
    // A zone that was never given a group has nothing to refresh.
    if (group != nullptr)
        group->Refresh();
}

void YellowZone::OnEnter()
{
    // The activation is started before the base class handles the entry. StartActivation tests the
    // state again because it can also be called on its own.
    if (on)
        StartActivation();
    PlayerAreaTrigger::OnEnter();
}

void YellowZone::StartActivation()
{
    if (on)
        StartCoroutine(ActivationRoutine());
}

void YellowZone::Activate()
{
    // Unlike StartActivation this does not test the state: a zone that is off has its targets
    // switched too and ends up on, because the routine toggles it.
    StartCoroutine(ActivationRoutine());
}

Nakri::ScriptCoroutine YellowZone::ActivationRoutine()
{
    // The targets are switched before the zone itself, so the onChanged handlers run when the
    // targets have already changed.
    ToggleNamedObjects(levelManager.Get(), targets);
    Toggle();
    // A hidden zone sends no pulse but still switches and plays its sound.
    if (!hidden)
    {
        // The pulse starts from the player, not from the middle of the area.
        const Vector2 player = PlayerPositionOf(levelManager.Get());
        const Color colour = SettingsOf(levelManager.Get())->walkColour;
        levelManager->EmitPulse(kActivationRays, 4, 0, player.x, player.y, kActivationEnergy, colour.r, colour.g,
                                colour.b, colour.a);
    }
    CorvaEngine::Ref<SoundTable> table(SoundTable::get_Instance());
    GameAudio::get_Instance()->Play(table->GetClip(soundKey));
    // Nothing here waits, so the whole activation is one step. The co_return is what makes this
    // function a coroutine at all.
    co_return;
}

Nakri::ScriptCoroutine YellowZone::PulseRoutine(Vector3 position)
{
    // The clip plays once for the whole series. With the defaults, 10 pulses of 20 rays follow at
    // 0.3 s intervals, and the routine ends after about 3 s because it also waits after the last
    // pulse. A count of zero plays the clip alone.
    GameAudio::get_Instance()->Play(pulseClip.Get());
    for (int32_t i = 0; i < pulseCount; ++i)
    {
        // Read again for each pulse, so a colour changed during the series shows in the pulses
        // that follow.
        const Color colour = SettingsOf(levelManager.Get())->walkColour;
        levelManager->EmitPulse(pulseRays, 4, 0, position.x, position.y, 1.0f, colour.r, colour.g, colour.b, colour.a);
        co_yield CorvaEngine::WaitForSeconds::New(pulseInterval);
    }
}

void YellowZone::OnDrawGizmos()
{
    DrawWireRect(area, Color::yellow());
}

// ---- ShoutTrigger

void ShoutTrigger::Construct()
{
    targets = NameList::New();
}

void ShoutTrigger::Shouted(System::Object* target, float charge)
{
    static_cast<ShoutTrigger*>(target)->OnShout(charge);
}

const Nakri::MethodInfo* ShoutTrigger::PlayerAccessor(const char* accessor)
{
    CorvaEngine::Component* player = levelManager->game->player.operator->();
    const Nakri::MethodInfo* method = nullptr;
    // Starts at the player's actual class and climbs through its parents. The first match ends the
    // loop, so an accessor in a derived class wins over one in its base; the 1 is the accessor's
    // single argument, the handler.
    for (const Nakri::ClassInfo* klass = player->GetClass(); klass != nullptr && method == nullptr;
         klass = klass->GetParent())
        method = Nakri::FindMethod(klass, accessor, 1);
    return method;
}

void ShoutTrigger::Subscribe(const Nakri::MethodInfo* accessor)
{
    // Used for adding and for removing, as the accessor decides. A removal passes a new delegate,
    // not the one that was added: managed delegates are equal when target and function are equal,
    // so both must stay the same here.
    FloatCallback* handler = FloatCallback::New(this, &ShoutTrigger::Shouted);
    void* arguments[] = {handler};
    System::Exception* raised = nullptr;
    Nakri::Invoke(accessor, levelManager->game->player.Get(), arguments, &raised);
    // Invoke hands an exception back through raised; raising it again lets it reach the caller
    // instead of being lost.
    if (raised != nullptr)
        Nakri::Raise(raised);
}

void ShoutTrigger::Attach()
{
    // Call this once for each trigger: every call adds another handler, while Fire takes away one.
    const Nakri::MethodInfo* add = PlayerAccessor(kAddShouted);
    if (add == nullptr)
    {
        // A player without shouts: the trigger never fires, the level still
        // builds.
        CorvaEngine::Debug::LogError(System::String::New(GameLiterals::PlayerWithoutShoutsError), this);
        return;
    }
    Subscribe(add);
}

void ShoutTrigger::OnShout(float charge)
{
    const Vector2 player = PlayerPositionOf(levelManager.Get());
    const Vector3 at = get_transform()->get_position();
    const float dx = player.x - at.x;
    const float dy = player.y - at.y;
    // Compared as squares, so the root is taken only for a shout that counts. With radius 6, a
    // player 3 across and 4 up gives 25 < 36.
    const float squared = dx * dx + dy * dy;
    if (charge > kLoudCharge && squared < radius * radius)
    {
        armed = true;
        // Distance over ray speed: 5 units at a speed of 10 give 0.5 s. The distance is fixed when
        // the shout is heard; another loud shout before the trigger fires sets the timer anew.
        timer = std::sqrt(squared) / SettingsOf(levelManager.Get())->raySpeed;
    }
}

void ShoutTrigger::Update()
{
    if (!armed)
        return;
    timer -= CorvaEngine::Time::get_deltaTime();
    if (timer < 0.0f)
    {
        Fire();
        armed = false;
    }
}

void ShoutTrigger::Fire()
{
    // Unsubscribes before the targets are switched, so later shouts cannot arm the trigger again.
    // A player without the accessor is simply passed over.
    if (const Nakri::MethodInfo* remove = PlayerAccessor(kRemoveShouted))
        Subscribe(remove);
    ToggleNamedObjects(levelManager.Get(), targets);
}

void ShoutTrigger::OnDrawGizmos()
{
    CorvaEngine::Gizmos::set_color(Color::white());
    CorvaEngine::Gizmos::DrawWireSphere(get_transform()->get_position(), radius);
}

// ---- Registration

void TriggerZone::Register(Nakri::ImageBuilder& image)
{
    image.Class<TriggerZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISoundZone>()
        .Field("active", &TriggerZone::active)
        .Field("levelManager", &TriggerZone::levelManager)
        .Field("area", &TriggerZone::area)
        .Field("targets", &TriggerZone::targets)
        .Field("randomTargets", &TriggerZone::randomTargets)
        .Field("armed", &TriggerZone::armed)
        .Field("delay", &TriggerZone::delay)
        .Field("cooldown", &TriggerZone::cooldown)
        .Field("lastRandomTime", &TriggerZone::lastRandomTime)
        .Field("lastRayTime", &TriggerZone::lastRayTime)
        .Field("threshold", &TriggerZone::threshold)
        .Constructor<&TriggerZone::Construct>()
        .Method<&TriggerZone::IsZoneActive>("IsZoneActive", kInterfaceMethod)
        .Method<&TriggerZone::SetActive>("SetActive")
        .Method<&TriggerZone::ZoneFlags>("ZoneFlags", kInterfaceMethod)
        .Method<&TriggerZone::OnRay>("OnRay")
        .Method<&TriggerZone::Update>("Update", Nakri::kMethodPrivate)
        .Method<&TriggerZone::Fire>("Fire")
        .Method<&TriggerZone::FireRandom>("FireRandom")
        .Method<&TriggerZone::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}

void YellowZone::Register(Nakri::ImageBuilder& image)
{
    // The delegate class has no Register of its own and is described here, ahead of the zone whose
    // onChanged field uses it.
    image.Class<YellowZoneChanged>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&YellowZoneChanged::Invoke>("Invoke", kInterfaceMethod);
    image.Class<YellowZone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISoundZone>()
        .Interface<ISwitchable>()
        .Field("targets", &YellowZone::targets)
        .Field("soundKey", &YellowZone::soundKey)
        .Field("pulseClip", &YellowZone::pulseClip)
        .Field("pulseCount", &YellowZone::pulseCount)
        .Field("pulseInterval", &YellowZone::pulseInterval)
        .Field("pulseRays", &YellowZone::pulseRays)
        .Field("hidden", &YellowZone::hidden)
        .Field("group", &YellowZone::group, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("onChanged", &YellowZone::onChanged, Nakri::kFieldPublic | Nakri::kFieldNotSerialized)
        .Field("on", &YellowZone::on)
        .Constructor<&YellowZone::Construct>()
        .Method<&YellowZone::get_On>("get_On", kInterfaceMethod)
        .Method<&YellowZone::IsZoneActive>("IsZoneActive", kInterfaceMethod)
        .Method<&YellowZone::SetOn>("SetOn", kInterfaceMethod)
        .Method<&YellowZone::Toggle>("Toggle")
        .Method<&YellowZone::ZoneFlags>("ZoneFlags", kInterfaceMethod)
        .Method<&YellowZone::SetGroup>("SetGroup")
        .Method<&YellowZone::RefreshGroup>("RefreshGroup")
        .Method<&YellowZone::OnEnter>("OnEnter", kInterfaceMethod)
        .Method<&YellowZone::Enter>("Enter")
        .Method<&YellowZone::StartActivation>("StartActivation")
        .Method<&YellowZone::Activate>("Activate")
        .Method<&YellowZone::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}

void ShoutTrigger::Register(Nakri::ImageBuilder& image)
{
    image.Class<ShoutTrigger>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &ShoutTrigger::levelManager)
        .Field("radius", &ShoutTrigger::radius)
        .Field("targets", &ShoutTrigger::targets)
        .Field("armed", &ShoutTrigger::armed)
        .Field("timer", &ShoutTrigger::timer)
        .Constructor<&ShoutTrigger::Construct>()
        .Method<&ShoutTrigger::Attach>("Attach")
        .Method<&ShoutTrigger::OnShout>("OnShout")
        .Method<&ShoutTrigger::Update>("Update", Nakri::kMethodPrivate)
        .Method<&ShoutTrigger::Fire>("Fire")
        .Method<&ShoutTrigger::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}
} // namespace Game
