/*
 * Keeps one process-wide cursor record and a flag saying whether it counts as existing. Callers
 * get a pointer only while the flag is set, and SetDefaultCursor raises it.
 */
#include "Runtime/Services/Input/CursorState.h"

namespace
{
// Main thread only.
constinit CursorState s_CursorState;
constinit bool s_CursorStateExists = false;
} // namespace

CursorState* GetCursorStatePtr()
{
    return s_CursorStateExists ? &s_CursorState : nullptr;
}

void SetDefaultCursor(int32_t textureInstanceID, const Vector2f& hotspot)
{
    if (textureInstanceID == 0)
        return;
    s_CursorStateExists = true;
    s_CursorState.defaultTexture = textureInstanceID;
    s_CursorState.defaultHotspot = hotspot;
    s_CursorState.currentTexture = textureInstanceID;
    s_CursorState.currentHotspot = hotspot;
    s_CursorState.changed = true;
}

void ResetCursorState()
{
    // Also drops a pending changed flag.
    s_CursorState = CursorState();
    s_CursorStateExists = false;
}
