#include "Game/Scripts/Menus/RepeatInput.h"

#include "Game/GamepadKit/GamepadControl.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>

namespace Game
{
constinit Nakri::ClassInfo RepeatInput::s_Class{Nakri::DescribeClass<RepeatInput>("", "RepeatInput")};

namespace
{
constexpr float kStickThreshold = 0.7f;
} // namespace

RepeatInput* RepeatInput::New()
{
    auto* made = static_cast<RepeatInput*>(s_Class.New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}

void RepeatInput::Update(GamepadKit::GamepadControl* control, GamepadKit::GamepadControl* stick, float previous)
{
    const float now = CorvaEngine::Time::get_realtimeSinceStartup();
    if (firstUpdate)
    {
        firstUpdate = false;
        lastTime = now;
    }
    const bool wasHeld = held;
    const float dt = now - lastTime;
    lastTime = now;

    held = control != nullptr && control->get_IsPressed();
    if (stick != nullptr && previous < kStickThreshold && stick->get_Value() > kStickThreshold)
        held = true;
    fired = false;
    if (!held)
        return;
    if (!wasHeld)
    {
        interval = firstDelay;
        timer = 0.0f;
    }
    timer -= dt;
    if (timer > 0.0f)
        return;
    timer += interval;
    interval = std::max(minInterval, interval * factor);
    fired = true;
}

void RepeatInput::Register(Nakri::ImageBuilder& image)
{
    image.Class<RepeatInput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("held", &RepeatInput::held, Nakri::kFieldPrivate)
        .Field("lastTime", &RepeatInput::lastTime, Nakri::kFieldPrivate)
        .Field("firstDelay", &RepeatInput::firstDelay)
        .Field("interval", &RepeatInput::interval, Nakri::kFieldPrivate)
        .Field("timer", &RepeatInput::timer, Nakri::kFieldPrivate)
        .Field("minInterval", &RepeatInput::minInterval)
        .Field("factor", &RepeatInput::factor)
        .Field("firstUpdate", &RepeatInput::firstUpdate, Nakri::kFieldPrivate)
        .Field("fired", &RepeatInput::fired, Nakri::kFieldPrivate)
        .Method<&RepeatInput::Update>("Update")
        .Method<&RepeatInput::get_Fired>("get_Fired");
}
} // namespace Game
