/*
 * Fills two text meshes for a developer: Start writes the joystick names and logs whether the
 * first one equals a fixed name, while Update rebuilds the device text from the gamepad kit's
 * active device. Both build their strings with the small helpers in the unnamed namespace, and the
 * labels and separators come from GameLiterals.
 */
#include "Game/Scripts/Tests/GamepadDebug.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Input.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
constinit Nakri::ClassInfo GamepadDebug::s_Class{Nakri::DescribeClass<GamepadDebug>("", "GamepadDebug")};

namespace
{
using Nakri::StringMembers;

System::String* S(const char* text)
{
    return System::String::New(text);
}

System::String* BoolText(bool value)
{
    return S(value ? "True" : "False");
}

// One row of the device text: it ends with its own line break, so Update can join rows without
// adding separators.
System::String* Line(const char* label, System::String* value)
{
    return StringMembers::Concat(S(label), value, S(GameLiterals::DebugLineBreak));
}
} // namespace

void GamepadDebug::Start()
{
    Nakri::Array<System::String*>* names = CorvaEngine::Input::GetJoystickNames();
    // A null array counts as no joysticks, so the loop and the early return below need no null
    // test of their own.
    const int32_t count = names != nullptr ? names->GetLength() : 0;
    System::String* joined = S("");
    // The separator goes before each name but the first, so two names give one separator and none
    // trails.
    for (int32_t i = 0; i < count; ++i)
        joined = i == 0 ? StringMembers::Concat(joined, (*names)[i])
                        : StringMembers::Concat(joined, S(GameLiterals::JoystickNameSeparator), (*names)[i]);
    joystickText->set_text(joined);
    // The text is set before this return, so it is written even without joysticks; index 0 exists
    // only past this point.
    if (count == 0)
        return;
    const bool same = StringMembers::Equals((*names)[0], S(GameLiterals::FullPadJoystickName));
    CorvaEngine::Debug::Log(StringMembers::Concat(S(GameLiterals::FirstJoystickLog), BoolText(same)));
}

void GamepadDebug::Update()
{
    GamepadKit::GamepadDevice* device = GamepadKit::GamepadManager::get_ActiveDevice();
    // ValueToString takes an address, so the values are kept in locals.
    const float directionX = device->get_Direction()->get_X();
    const float action1 = device->get_Action1()->get_Value();
    System::String* text =
        StringMembers::Concat(Line(GameLiterals::AttachedLabel, BoolText(device->get_IsAttached())),
                              Line(GameLiterals::DirectionXLabel, StringMembers::ValueToString(&directionX)),
                              Line(GameLiterals::Action1Label, StringMembers::ValueToString(&action1)));
    deviceText->set_text(text);
}

void GamepadDebug::Register(Nakri::ImageBuilder& image)
{
    image.Class<GamepadDebug>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("joystickText", &GamepadDebug::joystickText)
        .Field("deviceText", &GamepadDebug::deviceText)
        .Method<&GamepadDebug::Start>("Start", Nakri::kMethodPrivate)
        .Method<&GamepadDebug::Update>("Update", Nakri::kMethodPrivate);
}
} // namespace Game
