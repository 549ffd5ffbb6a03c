#pragma once

#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

// The mouse cursor: the default one and the one shown now, each a texture
// (instance ID) with its hotspot.
struct CursorState
{
    int32_t defaultTexture = 0;
    Vector2f defaultHotspot;
    int32_t currentTexture = 0;
    Vector2f currentHotspot;
    // Set whenever the current cursor changes, for whoever applies it.
    bool changed = false;
};

// Null until a default cursor has been set.
CursorState* GetCursorStatePtr();
// Creates the state on first use, stores the default cursor and makes it the
// current one. A texture ID of 0 changes nothing.
void SetDefaultCursor(int32_t textureInstanceID, const Vector2f& hotspot);
// Forgets the state (engine shutdown, tests).
void ResetCursorState();
