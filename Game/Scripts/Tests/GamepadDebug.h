#pragma once

// A developer panel of the gamepads: the engine's joystick names once, and
// every frame what the gamepad kit's active device reports.

#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace Game
{
class GamepadDebug : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GamepadDebug, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixTextMesh> joystickText;
    CorvaEngine::Ref<PixToolkit::PixTextMesh> deviceText;
};
} // namespace Game
