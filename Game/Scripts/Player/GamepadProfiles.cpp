/*
 * Describes two controller models to the gamepad kit as plain data: names, platforms, dead zones,
 * and the button or axis behind each control. Each Register adds its class to the image and hands
 * the manager the address of Make. Make allocates the object and runs Construct, which fills the
 * inherited profile fields. The small helpers turn literals into managed strings and arrays, and
 * both models share one button layout that differs only in its numbers.
 */
#include "Game/Scripts/Player/GamepadProfiles.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <initializer_list>

namespace Game
{
// constinit makes the compiler reject a run-time initializer, so both descriptions are ready
// before any dynamic initialization could use them.
constinit Nakri::ClassInfo FullPadProfile::s_Class{Nakri::DescribeClass<FullPadProfile>("", "FullPadProfile")};
constinit Nakri::ClassInfo MiniPadProfile::s_Class{Nakri::DescribeClass<MiniPadProfile>("", "MiniPadProfile")};

namespace
{
using GamepadKit::ControlMapping;
using GamepadKit::ControlType;
using GamepadKit::SourceRange;
namespace L = GameLiterals;

System::String* S(const char* text)
{
    return System::String::New(text);
}

// The array is sized from the list, so the running index ends exactly at its length; an empty list
// gives an empty array.
Nakri::Array<System::String*>* Texts(std::initializer_list<const char*> texts)
{
    auto* array = Nakri::Array<System::String*>::New(int32_t(texts.size()));
    int32_t i = 0;
    for (const char* text : texts)
        (*array)[i++] = S(text);
    return array;
}

Nakri::Array<ControlMapping*>* Mappings(std::initializer_list<ControlMapping*> mappings)
{
    auto* array = Nakri::Array<ControlMapping*>::New(int32_t(mappings.size()));
    int32_t i = 0;
    for (ControlMapping* mapping : mappings)
        (*array)[i++] = mapping;
    return array;
}

// Actions 1 to 4, the bumpers and pause from the model's buttons.
Nakri::Array<ControlMapping*>* Buttons(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t lb, int32_t rb,
                                       int32_t pause)
{
    // All seven parameters are plain integers, so swapped arguments still compile. The full pad
    // passes 3, 4, 1, 2, 7, 8, 12: Action1 reads button 3, Action3 reads button 1 and Pause reads
    // button 12.
    return Mappings({ControlMapping::Button(S(L::ActionHandles[0]), ControlType::Action1, a1),
                     ControlMapping::Button(S(L::ActionHandles[1]), ControlType::Action2, a2),
                     ControlMapping::Button(S(L::ActionHandles[2]), ControlType::Action3, a3),
                     ControlMapping::Button(S(L::ActionHandles[3]), ControlType::Action4, a4),
                     ControlMapping::Button(S(L::LeftBumperHandle), ControlType::LeftBumper, lb),
                     ControlMapping::Button(S(L::RightBumperHandle), ControlType::RightBumper, rb),
                     ControlMapping::Button(S(L::PauseHandle), ControlType::Pause, pause)});
}
} // namespace

GamepadKit::JoystickProfile* FullPadProfile::Make()
{
    // New is followed by an explicit Construct call, because the profile's names, dead zones and
    // mappings are all set there.
    auto* profile = static_cast<FullPadProfile*>(s_Class.New());
    profile->Construct();
    return profile;
}

void FullPadProfile::Construct()
{
    name = S(L::FullPadName);
    meta = S(L::FullPadName);
    supportedPlatforms = Texts({L::MobilePlatform, L::DesktopPlatform});
    joystickNames = Texts({L::FullPadName, L::FullPadJoystickName});
    set_LowerDeadZone(0.5f);
    set_UpperDeadZone(0.9f);
    buttonMappings = Buttons(3, 4, 1, 2, 7, 8, 12);
    // The D-pad has two axes for four controls, so each axis is split by source range: the
    // negative half of 23 is left and its positive half is right, with 24 split the same way into
    // up and down.
    analogMappings = Mappings({
        ControlMapping::Analog(S(L::LeftStickXHandle), ControlType::LeftStickX, 21),
        ControlMapping::Analog(S(L::LeftStickYHandle), ControlType::LeftStickY, 22, true),
        ControlMapping::Analog(S(L::RightStickXHandle), ControlType::RightStickX, 27),
        ControlMapping::Analog(S(L::RightStickYHandle), ControlType::RightStickY, 28, true),
        ControlMapping::Analog(S(L::DPadLeftHandle), ControlType::DPadLeft, 23, true, SourceRange::Negative),
        ControlMapping::Analog(S(L::DPadRightHandle), ControlType::DPadRight, 23, false, SourceRange::Positive),
        ControlMapping::Analog(S(L::DPadUpHandle), ControlType::DPadUp, 24, true, SourceRange::Negative),
        ControlMapping::Analog(S(L::DPadDownHandle), ControlType::DPadDown, 24, false, SourceRange::Positive),
    });
}

GamepadKit::JoystickProfile* MiniPadProfile::Make()
{
    auto* profile = static_cast<MiniPadProfile*>(s_Class.New());
    profile->Construct();
    return profile;
}

void MiniPadProfile::Construct()
{
    name = S(L::MiniPadName);
    meta = S(L::MiniPadName);
    supportedPlatforms = Texts({L::DesktopPlatform});
    joystickNames = Texts({L::MiniPadName, L::MiniPadJoystickName});
    set_LowerDeadZone(0.2f);
    set_UpperDeadZone(0.95f);
    // The numbers follow the order of the Buttons parameters and skip 3 and 6: Action3 is button
    // 4, Action4 is button 5 and Pause is button 9.
    buttonMappings = Buttons(1, 2, 4, 5, 7, 8, 9);
    analogMappings = Mappings({
        ControlMapping::Analog(S(L::LeftStickXHandle), ControlType::LeftStickX, 21),
        ControlMapping::Analog(S(L::LeftStickYHandle), ControlType::LeftStickY, 22, true),
    });
}

void FullPadProfile::Register(Nakri::ImageBuilder& image)
{
    image.Class<FullPadProfile>().TypeAttributes(Nakri::kTypePublic).Constructor<&FullPadProfile::Construct>();
    // The manager receives the function, not a finished profile, so Make needs to stay static with
    // no parameters.
    GamepadKit::GamepadManager::AddProfile(&FullPadProfile::Make);
}

void MiniPadProfile::Register(Nakri::ImageBuilder& image)
{
    image.Class<MiniPadProfile>().TypeAttributes(Nakri::kTypePublic).Constructor<&MiniPadProfile::Construct>();
    GamepadKit::GamepadManager::AddProfile(&MiniPadProfile::Make);
}
} // namespace Game
