/*
 * Keeps track of which menu element has the focus and turns gamepad input into navigation calls on
 * it. Device events from GamepadManager choose the input mode, the mode decides whether the focus
 * is shown, and the current element is told through set_focused. Update feeds four RepeatInputs
 * from the d-pad and left stick and passes their firings to the element, with a cooldown after
 * each action. A single instance, created on demand, survives scene changes; Awake must create the
 * repeats before Update runs, and OnDestroy undoes the subscriptions.
 */
#include "Game/Scripts/Menus/FocusManager.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Data/JsonLiterals.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Menus/RepeatInput.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>

namespace Game
{
constinit Nakri::ClassInfo FocusElement::s_Class{Nakri::DescribeClass<FocusElement>("", "FocusElement")};
constinit Nakri::ClassInfo FocusManager::s_Class{Nakri::DescribeClass<FocusManager>("", "FocusManager")};
FocusManager* FocusManager::s_Instance = nullptr;

namespace
{
namespace L = GameLiterals;
using GamepadKit::GamepadDevice;
using GamepadKit::GamepadManager;
using Nakri::StringMembers;
using System::String;

String* S(const char* text)
{
    return String::New(text);
}

String* Notice(const char* label, String* value)
{
    return StringMembers::Concat(S(label), value);
}

template <class T> String* Number(T value)
{
    return StringMembers::ValueToString(&value);
}

String* NullWord()
{
    return StringMembers::Make(JsonLiterals::kNullWord);
}

// A destroyed object is logged as the null word instead of being asked for its name.
String* NameOf(CorvaEngine::Object* object)
{
    return CorvaEngine::Object::IsAlive(object) ? object->get_name() : NullWord();
}

String* DeviceName(GamepadDevice* device)
{
    return device != nullptr ? device->get_Name() : NullWord();
}

bool NameIs(GamepadDevice* device, const char* name)
{
    // A null device matches no name.
    return device != nullptr && StringMembers::Equals(device->get_Name(), S(name));
}

RepeatInput* NewRepeat(RepeatInput*& slot)
{
    // A repeat already in the field is kept, so calling this again does not reset its state.
    if (slot == nullptr)
        slot = RepeatInput::New();
    return slot;
}
} // namespace

// ---- FocusElement

void FocusElement::set_focused(bool value)
{
    // The field is written first, so that an OnFocusChanged handler reading get_focused sees the
    // new value. The handler runs even when the value is unchanged.
    focused = value;
    OnFocusChanged(value);
}

void FocusElement::Register(Nakri::ImageBuilder& image)
{
    // The On... operations have no body here, so they are described by signature alone and the
    // type is marked abstract.
    image.Class<FocusElement>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract)
        .Field("focused", &FocusElement::focused, Nakri::kFieldPrivate)
        .Method<&FocusElement::get_focused>("get_focused")
        .Method<&FocusElement::set_focused>("set_focused")
        .AbstractMethod<void(bool)>("OnFocusChanged")
        .AbstractMethod<void()>("OnNavigateUp")
        .AbstractMethod<void()>("OnNavigateDown")
        .AbstractMethod<void()>("OnNavigateLeft")
        .AbstractMethod<void()>("OnNavigateRight")
        .AbstractMethod<void()>("OnSubmit");
}

// ---- FocusManager

FocusManager* FocusManager::get_Instance()
{
    // Asks whether the object is alive rather than whether the pointer is null, so a destroyed
    // manager is replaced.
    if (!CorvaEngine::Object::IsAlive(s_Instance))
    {
        FocusManager* added = GameUtil::NewGameObject(L::FocusManagerObjectName)->AddComponent<FocusManager>();
        // Its wake-up names the instance; stand in should it not have run.
        if (!CorvaEngine::Object::IsAlive(s_Instance))
            s_Instance = added;
    }
    return s_Instance;
}

FocusManager* FocusManager::Existing()
{
    // Unlike get_Instance this creates nothing; callers have to handle null.
    return CorvaEngine::Object::IsAlive(s_Instance) ? s_Instance : nullptr;
}

void FocusManager::SetFocus(FocusElement* element, bool allowRestore)
{
    get_Instance()->SetFocusOn(element, allowRestore);
}

void FocusManager::SetFocusOn(FocusElement* element, bool allowRestore)
{
    // The old element loses the focus before the new one gains it, so the two are never focused
    // together. Passing null clears the focus, and the element that had it stays in previous for
    // Update to restore.
    if (current)
        current->set_focused(false);
    previous = current;
    current = element;
    restoreAllowed = allowRestore;
    Log(Notice(L::FocusSetNotice, NameOf(element)));
    // While the focus is hidden the element is only remembered; SetFocusVisible tells it once the
    // focus is shown.
    if (current && focusShown)
        current->set_focused(true);
}

void FocusManager::SetInputMode(InputMode mode)
{
    // Repeating the current mode does nothing, so a second gamepad attached in gamepad mode adds
    // no cooldown.
    if (mode == inputMode)
        return;
    inputMode = mode;
    Log(Notice(L::FocusInputModeNotice, Number(mode)));
    // Only touch mode hides the focus. Going from gamepad mode to kModeOne leaves it shown, and
    // the element is not notified again.
    SetFocusVisible(mode != kTouchMode);
}

void FocusManager::SetFocusVisible(bool shown)
{
    if (shown == focusShown)
        return;
    focusShown = shown;
    Log(Notice(L::FocusShownNotice, Number(shown)));
    if (!current)
        return;
    // Hiding keeps current, so the same element lights up again when the focus returns. Showing it
    // also starts a cooldown, which holds back navigation just after it appears.
    current->set_focused(shown);
    if (shown)
        AddCooldown();
}

bool FocusManager::IsGamepadMode()
{
    // Goes through get_Instance, so merely asking can create the manager and subscribe it to the
    // device events.
    return get_Instance()->inputMode == kGamepadMode;
}

bool FocusManager::IsInputMode1()
{
    return get_Instance()->inputMode == kModeOne;
}

void FocusManager::Log(String* text)
{
    // The switch only stops the printing; callers have already built their text by then.
    if (s_DebugLog)
        CorvaEngine::Debug::Log(StringMembers::Concat(S(L::FocusLogPrefix), text));
}

void FocusManager::AddCooldown()
{
    // Adds to what is left instead of restarting it: two actions in one frame cost two steps.
    cooldown += cooldownStep;
}

void FocusManager::Enable()
{
    Log(S(L::FocusEnabledNotice));
    set_enabled(true);
}

void FocusManager::Awake()
{
    // A second manager removes itself before it creates repeats or subscribes, so device events
    // are not handled twice. Destroy is given the component, not its game object.
    if (CorvaEngine::Object::IsAlive(s_Instance) && s_Instance != this)
    {
        CorvaEngine::Debug::LogWarning(S(L::FocusDuplicateWarning));
        CorvaEngine::Object::Destroy(this);
        return;
    }
    NewRepeat(upRepeat);
    NewRepeat(downRepeat);
    NewRepeat(rightRepeat);
    NewRepeat(leftRepeat);

    GamepadManager::DeviceList* devices = GamepadManager::get_Devices();
    Log(Notice(L::FocusActiveDeviceNotice, DeviceName(GamepadManager::get_ActiveDevice())));
    Log(Notice(L::FocusDeviceCountNotice, Number(devices->Count())));
    for (int32_t i = 0; i < devices->Count(); ++i)
        Log(StringMembers::Concat(Notice(L::FocusDeviceNotice, Number(i)), S(L::FocusDeviceSeparator),
                                  DeviceName((*devices)[i])));

    // Start from touch mode, then switch if a device is already connected; devices present before
    // the subscription below are picked up by this check.
    SetInputMode(kTouchMode);
    if (devices->Count() > 0)
    {
        Log(S(L::FocusGamepadAtStartNotice));
        SetInputMode(kGamepadMode);
    }

    s_Instance = this;
    CorvaEngine::Object::DontDestroyOnLoad(get_gameObject());
    Subscribe(true);
}

void FocusManager::Start()
{
    // Gives the cooldown in Update a starting time before the first frame.
    lastRealTime = CorvaEngine::Time::get_realtimeSinceStartup();
}

void FocusManager::OnDestroy()
{
    // A removed duplicate never subscribed; the instance lets go of the kit.
    if (s_Instance != this)
        return;
    // The kit's events would otherwise still hold handlers that point to this destroyed manager.
    Subscribe(false);
    s_Instance = nullptr;
}

void FocusManager::Subscribe(bool add)
{
    // The handlers are made once and kept in fields, because removal must pass the same objects
    // that were added. The lambdas capture nothing and get the manager back through their self
    // argument.
    if (m_Attached == nullptr)
    {
        using Handler = GamepadKit::GamepadDeviceHandler;
        m_Attached = Handler::New(this, [](System::Object* self, GamepadDevice* device)
                                  { static_cast<FocusManager*>(self)->OnDeviceAttached(device); });
        m_Detached = Handler::New(this, [](System::Object* self, GamepadDevice* device)
                                  { static_cast<FocusManager*>(self)->OnDeviceDetached(device); });
        m_ActiveChanged = Handler::New(this, [](System::Object* self, GamepadDevice* device)
                                       { static_cast<FocusManager*>(self)->OnActiveDeviceChanged(device); });
    }
    if (add)
    {
        GamepadManager::add_OnDeviceAttached(m_Attached);
        GamepadManager::add_OnDeviceDetached(m_Detached);
        GamepadManager::add_OnActiveDeviceChanged(m_ActiveChanged);
    }
    else
    {
        GamepadManager::remove_OnDeviceAttached(m_Attached);
        GamepadManager::remove_OnDeviceDetached(m_Detached);
        GamepadManager::remove_OnActiveDeviceChanged(m_ActiveChanged);
    }
}

void FocusManager::OnDeviceAttached(GamepadDevice* device)
{
    Log(Notice(L::FocusAttachedNotice, DeviceName(device)));
    SetInputMode(kGamepadMode);
}

void FocusManager::OnDeviceDetached(GamepadDevice* device)
{
    Log(Notice(L::FocusDetachedNotice, DeviceName(device)));
    // While another device remains in the list, the mode stays as it is.
    if (GamepadManager::get_Devices()->Count() == 0)
        SetInputMode(kTouchMode);
}

void FocusManager::OnActiveDeviceChanged(GamepadDevice* device)
{
    Log(Notice(L::FocusActiveChangedNotice, DeviceName(device)));
    // Two device names have modes of their own; every other name counts as a gamepad.
    if (NameIs(device, L::FocusModeOneDeviceName))
        SetInputMode(kModeOne);
    else if (NameIs(device, L::FocusTouchDeviceName))
        SetInputMode(kTouchMode);
    else
        SetInputMode(kGamepadMode);
}

void FocusManager::Update()
{
    // The repeats are fed before any early return below, so they keep following held buttons
    // during a cooldown and while the focus is hidden.
    GamepadDevice* device = GamepadManager::get_ActiveDevice();
    GamepadKit::TwoAxisControl* stick = device->get_LeftStick();
    // Each stick direction counts only while the other axis stays below
    // the threshold: a diagonal push steps nowhere.
    upRepeat->Update(device->GetControl(GamepadKit::ControlType::DPadUp), stick->get_Up(), stick->get_X());
    downRepeat->Update(device->GetControl(GamepadKit::ControlType::DPadDown), stick->get_Down(), stick->get_X());
    leftRepeat->Update(device->GetControl(GamepadKit::ControlType::DPadLeft), stick->get_Left(), stick->get_Y());
    rightRepeat->Update(device->GetControl(GamepadKit::ControlType::DPadRight), stick->get_Right(), stick->get_Y());

    const float now = CorvaEngine::Time::get_realtimeSinceStartup();
    // With lastRealTime at 10.0 and 0.3 left, a frame at 10.1 leaves 0.2 and one at 10.2 leaves 0.
    // That frame still returns, so input acts again from the next frame on.
    if (cooldown > 0.0f)
    {
        // The last real time stays where the cooldown began: every frame
        // takes off the whole time since then.
        cooldown = std::max(0.0f, cooldown - (now - lastRealTime));
        return;
    }
    // Refreshed on every frame without a cooldown, so one started later in this frame counts from
    // now.
    lastRealTime = now;
    if (!focusShown)
        return;

    if (!current)
    {
        // With nothing focused, the first direction pressed only brings back the previous element
        // and does not also navigate from it.
        const bool anyFired =
            upRepeat->get_Fired() || downRepeat->get_Fired() || leftRepeat->get_Fired() || rightRepeat->get_Fired();
        if (restoreAllowed && anyFired)
        {
            // Passing false clears restoreAllowed, so this happens once until a later SetFocus
            // allows it again.
            SetFocusOn(previous.Get(), false);
            AddCooldown();
        }
        return;
    }

    // Each step acts on the element the step before focused.
    if (upRepeat->get_Fired() && current)
    {
        // The handler may move the focus through SetFocus or clear it, which is why each check
        // below tests current again.
        Log(S(L::FocusNavigateUpNotice));
        current->OnNavigateUp();
        AddCooldown();
    }
    if (downRepeat->get_Fired() && current)
    {
        current->OnNavigateDown();
        AddCooldown();
    }
    if (leftRepeat->get_Fired() && current)
    {
        current->OnNavigateLeft();
        AddCooldown();
    }
    if (rightRepeat->get_Fired() && current)
    {
        current->OnNavigateRight();
        AddCooldown();
    }
    // Submit comes last, so a direction and Action1 in the same frame submit the element that was
    // navigated to.
    if (device->get_Action1()->get_WasPressed() && current)
    {
        current->OnSubmit();
        AddCooldown();
    }
}

void FocusManager::Register(Nakri::ImageBuilder& image)
{
    // The names are plain strings, separate from the C++ members: get_Mode is registered as
    // get_InputMode, and renaming a member here does not rename its entry.
    image.Class<FocusManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("current", &FocusManager::current, Nakri::kFieldPrivate)
        .Field("previous", &FocusManager::previous, Nakri::kFieldPrivate)
        .Field("inputMode", &FocusManager::inputMode, Nakri::kFieldPrivate)
        .Field("focusShown", &FocusManager::focusShown, Nakri::kFieldPrivate)
        .Field("restoreAllowed", &FocusManager::restoreAllowed, Nakri::kFieldPrivate)
        .Field("cooldown", &FocusManager::cooldown, Nakri::kFieldPrivate)
        .Field("cooldownStep", &FocusManager::cooldownStep, Nakri::kFieldPrivate)
        .Field("upRepeat", &FocusManager::upRepeat, Nakri::kFieldPrivate)
        .Field("downRepeat", &FocusManager::downRepeat, Nakri::kFieldPrivate)
        .Field("rightRepeat", &FocusManager::rightRepeat, Nakri::kFieldPrivate)
        .Field("leftRepeat", &FocusManager::leftRepeat, Nakri::kFieldPrivate)
        .Field("lastRealTime", &FocusManager::lastRealTime, Nakri::kFieldPrivate)
        .Field("m_Attached", &FocusManager::m_Attached, Nakri::kFieldPrivate)
        .Field("m_Detached", &FocusManager::m_Detached, Nakri::kFieldPrivate)
        .Field("m_ActiveChanged", &FocusManager::m_ActiveChanged, Nakri::kFieldPrivate)
        .Method<&FocusManager::get_Instance>("get_Instance")
        .Method<&FocusManager::SetFocus>("SetFocus")
        .Method<&FocusManager::SetInputMode>("SetInputMode")
        .Method<&FocusManager::SetFocusVisible>("SetFocusVisible")
        .Method<&FocusManager::IsGamepadMode>("IsGamepadMode")
        .Method<&FocusManager::IsInputMode1>("IsInputMode1")
        .Method<&FocusManager::Log>("Log")
        .Method<&FocusManager::get_Current>("get_Current")
        .Method<&FocusManager::get_Previous>("get_Previous")
        .Method<&FocusManager::get_Mode>("get_InputMode")
        .Method<&FocusManager::get_FocusShown>("get_FocusShown")
        .Method<&FocusManager::AddCooldown>("AddCooldown")
        .Method<&FocusManager::Enable>("Enable")
        .Method<&FocusManager::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&FocusManager::Start>("Start", Nakri::kMethodPrivate)
        .Method<&FocusManager::Update>("Update", Nakri::kMethodPrivate)
        .Method<&FocusManager::OnDestroy>("OnDestroy", Nakri::kMethodPrivate);
}
} // namespace Game
