/*
 * Holds one gamepad's controls in an array indexed by control number, plus four two-axis controls
 * derived from them. Commit filters a full set of raw values through the dead zones, updates the
 * array first and then the sticks, D-pad and direction, which reuse the results. The getters only
 * read what the last Commit left, so they agree with each other until the next one. Detach resets
 * everything without edges. A single null device, made on demand, has the same structure, so
 * callers can read it like a real one.
 */
#include "Game/GamepadKit/GamepadDevice.h"

#include "Game/GamepadKit/JoystickProfile.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace GamepadKit
{
constinit Nakri::ClassInfo GamepadDevice::s_Class{Nakri::DescribeClass<GamepadDevice>("GamepadKit", "GamepadDevice")};

namespace
{
GamepadDevice* s_NullDevice = nullptr;
} // namespace

// The profile may be null, which marks a device without its own mapping. The attached flag is not
// set here; the manager sets it when it takes the device into its list.
GamepadDevice* GamepadDevice::New(System::String* name, System::String* meta, JoystickProfile* profile, int32_t hostID,
                                  float lowerDeadZone, float upperDeadZone)
{
    auto* device = static_cast<GamepadDevice*>(s_Class.New());
    device->name = name;
    device->meta = meta;
    device->profile = profile;
    device->hostID = hostID;
    device->lowerDeadZone = lowerDeadZone;
    device->upperDeadZone = upperDeadZone;
    device->controls = Nakri::Array<GamepadControl*>::New(kControlTypeCount);
    // Slot 0 is filled too, although no control number uses it, so that Detach can walk the whole
    // array without a null test.
    for (int32_t type = 0; type < kControlTypeCount; ++type)
        (*device->controls)[type] = GamepadControl::New(ControlType(type));
    device->leftStick = TwoAxisControl::New();
    device->rightStick = TwoAxisControl::New();
    device->dpad = TwoAxisControl::New();
    device->direction = TwoAxisControl::New();
    return device;
}

// It has no profile, and the manager does not put it in its list. get_IsNull compares with this
// one instance, so a second device built with number -1 would not count as null.
GamepadDevice* GamepadDevice::Null()
{
    if (s_NullDevice == nullptr)
        s_NullDevice = New(System::String::New("None"), System::String::New("None"), nullptr, -1, 0.2f, 0.9f);
    return s_NullDevice;
}

// None gives the shared null control, not the device's own slot 0. Numbers 20 and 21 have no name
// in the enum but are in range and return their own slots.
GamepadControl* GamepadDevice::GetControl(ControlType type) const
{
    const int32_t number = int32_t(type);
    if (number <= 0 || number >= kControlTypeCount)
        return GamepadControl::Null();
    return (*controls)[number];
}

// D-pad, triggers and stick buttons count as well. With Action1 (11) and LeftTrigger (15) both
// down the result is Action1, whichever was pressed first.
GamepadControl* GamepadDevice::get_AnyButton() const
{
    for (int32_t type = 1; type < kControlTypeCount; ++type)
        if (!IsStickAxis(type) && (*controls)[type]->get_IsPressed())
            return (*controls)[type];
    return GamepadControl::Null();
}

bool GamepadDevice::get_CommandIsPressed() const
{
    for (int32_t type = 1; type < kControlTypeCount; ++type)
        if (IsCommandButton(type) && (*controls)[type]->get_IsPressed())
            return true;
    return false;
}

// Each button is tested for its own edge, so pressing Pause while Back is held still returns true.
bool GamepadDevice::get_CommandWasPressed() const
{
    for (int32_t type = 1; type < kControlTypeCount; ++type)
        if (IsCommandButton(type) && (*controls)[type]->get_WasPressed())
            return true;
    return false;
}

// The array needs kControlTypeCount entries; entry 0 is not read. Call once per kit update, since
// each call moves every control's state on by one step.
bool GamepadDevice::Commit(const float* raw)
{
    using CorvaEngine::Vector2;
    // The stick is filtered by its length, not axis by axis: (0.18, 0.18) has a length of about
    // 0.25 and passes a lower bound of 0.2, although each axis alone would read 0.
    const Vector2 left = ApplyCircularDeadZone(Vector2(raw[1], raw[2]), lowerDeadZone, upperDeadZone);
    const Vector2 right = ApplyCircularDeadZone(Vector2(raw[4], raw[5]), lowerDeadZone, upperDeadZone);
    bool used = false;
    for (int32_t type = 1; type < kControlTypeCount; ++type)
    {
        float value = ApplyDeadZone(raw[type], lowerDeadZone, upperDeadZone);
        // The stick axes take their share of the filtered stick instead, so that the single
        // controls and the two-axis sticks agree.
        if (type == 1 || type == 2)
            value = type == 1 ? left.x : left.y;
        else if (type == 4 || type == 5)
            value = type == 4 ? right.x : right.y;
        GamepadControl* control = (*controls)[type];
        control->Commit(value);
        // Checked after the control's Commit, which sets the edge. A held or released control does
        // not count as use, but a stick leaving its dead zone does.
        used = used || control->get_WasPressed();
    }
    leftStick->Commit(left.x, left.y);
    rightStick->Commit(right.x, right.y);
    const GamepadControl* const* all = controls->GetData();
    // Reads values committed in the loop above, so it has to follow it. Opposite buttons cancel:
    // left and right both at 1 give 0. A diagonal gives (1, 1) and is not shortened.
    dpad->Commit(all[int32_t(ControlType::DPadRight)]->get_Value() - all[int32_t(ControlType::DPadLeft)]->get_Value(),
                 all[int32_t(ControlType::DPadUp)]->get_Value() - all[int32_t(ControlType::DPadDown)]->get_Value());
    // The source is switched as a whole, never mixed: D-pad right with the stick up gives (1, 0).
    // As the control keeps its own history, going from stick to D-pad in the same direction causes
    // no second press.
    if (dpad->get_IsPressed())
        direction->Commit(dpad->get_X(), dpad->get_Y());
    else
        direction->Commit(left.x, left.y);
    return used;
}

// The object stays usable afterwards, so a handler or game script that still holds it reads zeros.
// Taking it out of the device list is the manager's task.
void GamepadDevice::Detach()
{
    attached = false;
    for (int32_t type = 0; type < kControlTypeCount; ++type)
        (*controls)[type]->Clear();
    for (TwoAxisControl* stick : {leftStick, rightStick, dpad, direction})
        stick->Clear();
}

// get_Profile, get_HostID, Commit and Detach are not among the registered methods.
void GamepadDevice::Register(Nakri::ImageBuilder& image)
{
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<GamepadDevice>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("name", &GamepadDevice::name, kHidden)
        .Field("meta", &GamepadDevice::meta, kHidden)
        .Field("profile", &GamepadDevice::profile, kHidden)
        .Field("attached", &GamepadDevice::attached, kHidden)
        .Field("hostID", &GamepadDevice::hostID, kHidden)
        .Field("lowerDeadZone", &GamepadDevice::lowerDeadZone, kHidden)
        .Field("upperDeadZone", &GamepadDevice::upperDeadZone, kHidden)
        .Field("controls", &GamepadDevice::controls, kHidden)
        .Field("leftStick", &GamepadDevice::leftStick, kHidden)
        .Field("rightStick", &GamepadDevice::rightStick, kHidden)
        .Field("dpad", &GamepadDevice::dpad, kHidden)
        .Field("direction", &GamepadDevice::direction, kHidden)
        .Method<&GamepadDevice::get_Name>("get_Name")
        .Method<&GamepadDevice::get_Meta>("get_Meta")
        .Method<&GamepadDevice::get_IsAttached>("get_IsAttached")
        .Method<&GamepadDevice::get_IsNull>("get_IsNull")
        .Method<&GamepadDevice::GetControl>("GetControl")
        .Method<&GamepadDevice::get_LeftStick>("get_LeftStick")
        .Method<&GamepadDevice::get_RightStick>("get_RightStick")
        .Method<&GamepadDevice::get_DPad>("get_DPad")
        .Method<&GamepadDevice::get_Direction>("get_Direction")
        .Method<&GamepadDevice::get_Action1>("get_Action1")
        .Method<&GamepadDevice::get_Action2>("get_Action2")
        .Method<&GamepadDevice::get_Action3>("get_Action3")
        .Method<&GamepadDevice::get_Action4>("get_Action4")
        .Method<&GamepadDevice::get_AnyButton>("get_AnyButton")
        .Method<&GamepadDevice::get_CommandIsPressed>("get_CommandIsPressed")
        .Method<&GamepadDevice::get_CommandWasPressed>("get_CommandWasPressed");
}
} // namespace GamepadKit
