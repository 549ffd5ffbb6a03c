#pragma once

// Lets a toolkit button be pressed with a gamepad button: any button, the
// menu buttons, or the control of one type.

#include "Game/GamepadKit/GamepadControl.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace CorvaEngine
{
class Collider;
}

namespace PixToolkit
{
class PixUIItem;
}

namespace Game
{
class GamepadButtonPress : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GamepadButtonPress, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Update();
    void Press();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixUIItem> uiItem;
    CorvaEngine::Ref<CorvaEngine::Collider> collider;
    GamepadKit::ControlType controlType = GamepadKit::ControlType::None;
    bool anyButton = false;
    bool menuButtons = false;
};
} // namespace Game
