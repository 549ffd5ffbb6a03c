/*
 * Keeps the list of attached gamepads in step with the host and decides which one is active. A
 * player-loop phase calls Update, which refreshes the host's devices and hands them to Apply.
 * Apply drops devices that are gone, commits new values to those that remain, adds new ones and
 * raises the events last. Profiles come from registered factories that run lazily, and they
 * determine a device's name, mapping and dead zones when it attaches. All state is in statics
 * without locks, so calls must not overlap.
 */
#include "Game/GamepadKit/GamepadManager.h"

#include "Game/GamepadKit/JoystickProfile.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Player/PlayerLoop.h"

#include <algorithm>

namespace GamepadKit
{
constinit Nakri::ClassInfo GamepadDeviceHandler::s_Class{
    Nakri::DescribeClass<GamepadDeviceHandler>("GamepadKit", "GamepadDeviceHandler")};
constinit Nakri::ClassInfo GamepadManager::s_Class{
    Nakri::DescribeClass<GamepadManager>("GamepadKit", "GamepadManager")};

namespace
{
// Managed references in statics, which the collector scans.
GamepadManager::DeviceList* s_Devices = nullptr;
// Null while no device is attached; get_ActiveDevice turns that into the null device.
GamepadDevice* s_Active = nullptr;
GamepadDeviceHandler* s_Attached = nullptr;
GamepadDeviceHandler* s_Detached = nullptr;
GamepadDeviceHandler* s_ActiveChanged = nullptr;
// Kept in the order the factories were added, which decides the match when several profiles fit a
// device.
GamepadManager::ProfileList s_Profiles;
std::vector<GamepadManager::ProfileFactory> s_Factories;
// Index of the first factory that has not run yet; those before it do not run again.
size_t s_FactoriesMade = 0;

// A handler's exception is logged; the later handlers and the kit's update
// go on.
void Raise(const GamepadDeviceHandler* handlers, GamepadDevice* device)
{
    if (handlers == nullptr)
        return;
    // The calls are guarded one by one, so a throwing handler ends only its own call.
    for (int32_t i = 0; i < handlers->GetInvocationCount(); ++i)
    {
        const auto* handler = static_cast<const GamepadDeviceHandler*>(handlers->GetInvocation(i));
        if (System::Exception* raised = Nakri::RunGuarded([&] { handler->Invoke(device); }))
            LogManagedException(raised, 0);
    }
}

GamepadManager::DeviceList* Devices()
{
    if (s_Devices == nullptr)
        s_Devices = GamepadManager::DeviceList::New();
    return s_Devices;
}

// Cheap to call on every update: with no new factories the loop ends at once. The size is read
// again on each pass, so a factory added meanwhile is run too.
void MakeProfiles()
{
    for (; s_FactoriesMade < s_Factories.size(); ++s_FactoriesMade)
    {
        JoystickProfile* profile = nullptr;
        if (System::Exception* raised = Nakri::RunGuarded([&] { profile = s_Factories[s_FactoriesMade](); }))
        {
            LogManagedException(raised, 0);
            // The loop still advances, so a factory that threw is not tried again on the next
            // update.
            continue;
        }
        // A null or unsupported profile is dropped for good, because its factory counts as done.
        if (profile != nullptr && profile->IsSupportedOnThisPlatform())
            s_Profiles.push_back(profile);
    }
}

// The result points into the given vector and holds only while that stays unchanged. Null means
// the host no longer has the device.
const gamepadkit::HostGamepad* FindHost(const std::vector<gamepadkit::HostGamepad>& host, int32_t id)
{
    for (const gamepadkit::HostGamepad& device : host)
        if (device.instanceID == id)
            return &device;
    return nullptr;
}

// The first matching profile wins and replaces the host's name with its own. The choice is made
// once: a profile added later does not affect devices already attached.
GamepadDevice* NewDevice(const gamepadkit::HostGamepad& host)
{
    System::String* hostName = System::String::New(host.name.c_str());
    for (JoystickProfile* profile : s_Profiles)
        if (profile->MatchesJoystick(hostName))
            return GamepadDevice::New(profile->get_Name(), profile->get_Meta(), profile, host.instanceID,
                                      profile->get_LowerDeadZone(), profile->get_UpperDeadZone());
    // Without a profile the host's name serves as name and meta, and the dead zones equal the
    // defaults in GamepadDevice.
    return GamepadDevice::New(hostName, hostName, nullptr, host.instanceID, 0.2f, 0.9f);
}

// Joysticks with few axes or buttons read 0 for the missing ones instead of reading past the end.
float At(const std::vector<float>& values, size_t index)
{
    return index < values.size() ? values[index] : 0.0f;
}

// The controls' raw values: the profile's mapping, else SDL's standard
// mapping, else the raw joystick's first two axes as the left stick and
// its first six buttons as the actions and bumpers.
void RawValues(const GamepadDevice& device, const gamepadkit::HostGamepad& host, float* raw)
{
    // Apply reuses one buffer for all devices, so whatever a mapping leaves unwritten must read 0
    // and not the previous device's value.
    std::fill(raw, raw + kControlTypeCount, 0.0f);
    if (const JoystickProfile* profile = device.get_Profile())
    {
        profile->MapRaw(host.buttons.data(), int32_t(host.buttons.size()), host.axes.data(), int32_t(host.axes.size()),
                        raw);
        return;
    }
    if (host.standard)
    {
        // The host's standard values are already laid out by the kit's control numbers, so they
        // are copied without translation.
        std::copy(host.standardValues, host.standardValues + kControlTypeCount, raw);
        return;
    }
    raw[1] = At(host.axes, 0);
    // The sign is turned because the kit's sticks are up-positive: a raw -0.8 becomes 0.8, which
    // is up.
    raw[2] = -At(host.axes, 1);
    constexpr ControlType kRawButtons[] = {ControlType::Action1, ControlType::Action2,    ControlType::Action3,
                                           ControlType::Action4, ControlType::LeftBumper, ControlType::RightBumper};
    // The position in the table is the raw button's index: button 0 gives Action1, button 4
    // LeftBumper. Further buttons are ignored.
    for (size_t button = 0; button < std::size(kRawButtons); ++button)
        raw[int32_t(kRawButtons[button])] = At(host.buttons, button);
}

// The kit's devices are managed objects: a player without the managed
// runtime (an engine-only program) has no game to hand them to.
void GamepadKitUpdatePhase()
{
    if (Nakri::GetRuntimeState() != Nakri::RuntimeState::Running)
        return;
    GamepadManager::Update();
}

void InstallPhase(void*)
{
    GetPlayerLoopTable().slots[kPlayerLoopSlotGamepadKit] = &GamepadKitUpdatePhase;
}

void RemovePhase(void*)
{
    // Clears the slot only if it still holds this phase, so a function put there by someone else
    // survives.
    if (GetPlayerLoopTable().slots[kPlayerLoopSlotGamepadKit] == &GamepadKitUpdatePhase)
        GetPlayerLoopTable().slots[kPlayerLoopSlotGamepadKit] = nullptr;
}

// Constructing this static hands over both functions; nothing else in the file installs the phase.
RegisterRuntimeInitializeAndCleanup s_PhaseRegistration(&InstallPhase, &RemovePhase);
} // namespace

// The function is stored as an untyped pointer, and Invoke casts it back to Function, so it must
// really take a target and a device.
GamepadDeviceHandler* GamepadDeviceHandler::New(System::Object* target, Function function)
{
    return static_cast<GamepadDeviceHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void GamepadDeviceHandler::Invoke(GamepadDevice* device) const
{
    // The array holds the address of the parameter itself and is valid only during this call.
    void* arguments[] = {&device};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, device); });
}

// Never returns null, so callers can read controls without a test.
GamepadDevice* GamepadManager::get_ActiveDevice()
{
    return s_Active != nullptr ? s_Active : GamepadDevice::Null();
}

// This is the kit's own list, not a copy: whoever keeps it sees devices come and go, and changing
// it would change the kit's state.
GamepadManager::DeviceList* GamepadManager::get_Devices()
{
    return Devices();
}

// The six event functions differ only in the chain they name and in the flag, true to add and
// false to remove.
void GamepadManager::add_OnDeviceAttached(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_Attached, handler, true);
}
void GamepadManager::remove_OnDeviceAttached(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_Attached, handler, false);
}
void GamepadManager::add_OnDeviceDetached(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_Detached, handler, true);
}
void GamepadManager::remove_OnDeviceDetached(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_Detached, handler, false);
}
void GamepadManager::add_OnActiveDeviceChanged(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_ActiveChanged, handler, true);
}
void GamepadManager::remove_OnActiveDeviceChanged(GamepadDeviceHandler* handler)
{
    CorvaEngine::SwapDelegate(s_ActiveChanged, handler, false);
}

// Only records the factory, so no managed object is made yet; MakeProfiles runs it later. Null and
// a factory already in the list are ignored, so repeated registration does no harm.
void GamepadManager::AddProfile(ProfileFactory factory)
{
    if (factory != nullptr && std::find(s_Factories.begin(), s_Factories.end(), factory) == s_Factories.end())
        s_Factories.push_back(factory);
}

const GamepadManager::ProfileList& GamepadManager::Profiles()
{
    MakeProfiles();
    return s_Profiles;
}

// Each call moves all press and release edges on by one step. An extra call within a frame would
// hide presses from scripts that look afterwards.
void GamepadManager::Update()
{
    gamepadkit::HostGamepads& host = gamepadkit::HostGamepads::Get();
    host.Refresh();
    Apply(host.Devices());
}

// The steps depend on their order: removal first, then values, then new devices, then the active
// device, and events only when all of that is settled.
void GamepadManager::Apply(const std::vector<gamepadkit::HostGamepad>& host)
{
    ++s_UpdateCount;
    MakeProfiles();
    DeviceList* devices = Devices();
    // Taken before any change, so the comparison at the end sees the net effect of the whole
    // update.
    GamepadDevice* const activeBefore = get_ActiveDevice();
    // Once removed from the list, a device may have no other reference; these vectors use the
    // collector's allocator and hold it until its handlers have run.
    std::vector<GamepadDevice*, Nakri::GCAllocator<GamepadDevice*>> detached;
    std::vector<GamepadDevice*, Nakri::GCAllocator<GamepadDevice*>> attached;

    for (int32_t i = 0; i < devices->Count();)
    {
        GamepadDevice* device = (*devices)[i];
        if (FindHost(host, device->get_HostID()) != nullptr)
        {
            ++i;
            continue;
        }
        // The index stays put because the next device moves into this place: with A, B, C and B
        // gone, C is at index 1 and is tested next.
        devices->RemoveAt(i);
        // Also clears the attached flag, which the check of the active device below relies on.
        device->Detach();
        detached.push_back(device);
    }
    // The active device gone: the one attached last stands in, else none.
    if (s_Active != nullptr && !s_Active->get_IsAttached())
        s_Active = devices->Count() > 0 ? (*devices)[devices->Count() - 1] : nullptr;

    float raw[kControlTypeCount];
    GamepadDevice* used = nullptr;
    for (int32_t i = 0; i < devices->Count(); ++i)
    {
        GamepadDevice* device = (*devices)[i];
        // The lookup cannot give null here: the loop above has removed every device without a host
        // entry.
        RawValues(*device, *FindHost(host, device->get_HostID()), raw);
        if (device->Commit(raw))
            used = device;
    }
    for (const gamepadkit::HostGamepad& entry : host)
    {
        bool known = false;
        // The list grows inside the outer loop, so a host entry that repeats an instance number is
        // recognised and does not create a second device.
        for (int32_t i = 0; i < devices->Count() && !known; ++i)
            known = (*devices)[i]->get_HostID() == entry.instanceID;
        if (known)
            continue;
        GamepadDevice* device = NewDevice(entry);
        device->attached = true;
        RawValues(*device, entry, raw);
        // The result is ignored: a pad plugged in with a button held does not take over from the
        // active one. Its press is still visible on its controls in this update.
        device->Commit(raw);
        devices->Add(device);
        attached.push_back(device);
        // Only fills an empty place, so of several pads attached together the first becomes
        // active.
        if (s_Active == nullptr)
            s_Active = device;
    }
    if (used != nullptr)
        s_Active = used;

    // Handlers run after all lists and values are final, so they already see the new device list
    // and active device.
    for (GamepadDevice* device : detached)
        Raise(s_Detached, device);
    for (GamepadDevice* device : attached)
        Raise(s_Attached, device);
    // Losing the last device raises this with the null device. If the active device changes twice
    // within the update, a single event reports the final one.
    if (get_ActiveDevice() != activeBefore)
        Raise(s_ActiveChanged, get_ActiveDevice());
}

void GamepadManager::Register(Nakri::ImageBuilder& image)
{
    image.Class<GamepadDeviceHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&GamepadDeviceHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // Abstract and sealed together are how .NET metadata marks a static class, which fits a type
    // with only static members registered.
    image.Class<GamepadManager>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&GamepadManager::get_ActiveDevice>("get_ActiveDevice")
        .Method<&GamepadManager::get_Devices>("get_Devices")
        .Method<&GamepadManager::get_UpdateCount>("get_UpdateCount")
        .Method<&GamepadManager::add_OnDeviceAttached>("add_OnDeviceAttached")
        .Method<&GamepadManager::remove_OnDeviceAttached>("remove_OnDeviceAttached")
        .Method<&GamepadManager::add_OnDeviceDetached>("add_OnDeviceDetached")
        .Method<&GamepadManager::remove_OnDeviceDetached>("remove_OnDeviceDetached")
        .Method<&GamepadManager::add_OnActiveDeviceChanged>("add_OnActiveDeviceChanged")
        .Method<&GamepadManager::remove_OnActiveDeviceChanged>("remove_OnActiveDeviceChanged")
        .Method<&GamepadManager::Update>("Update");
}

// Registers the whole kit in one call, with the control classes ahead of the device and manager
// classes that use them.
void RegisterGamepadKitClasses(Nakri::ImageBuilder& image)
{
    GamepadControl::Register(image);
    TwoAxisControl::Register(image);
    ControlMapping::Register(image);
    JoystickProfile::Register(image);
    GamepadDevice::Register(image);
    GamepadManager::Register(image);
}
} // namespace GamepadKit
