#pragma once

#include "Managed/CorvaEngine/Object.h"

namespace Game
{
// The gamepad's focus among the on-screen controls. Focus navigation comes
// with the gamepad menus; until then nothing takes the focus, so setting it
// (to none, when a screen is left) has nothing to change.
class FocusManager
{
public:
    static void SetFocus(CorvaEngine::Component*) {}
};
} // namespace Game
