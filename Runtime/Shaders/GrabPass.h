#pragma once

#include "Runtime/Core/Math/RectInt.h"

#include <cstdint>

class RenderTexture;
struct ShaderPassContext;

// Grab passes copy what the current camera has rendered so far into a
// temporary render texture published under a shader property name: a named
// grab once per camera rendering, an unnamed one ("_GrabTexture") at every
// application. The textures go back to the pool when the camera finishes.
namespace GrabPass
{
// (0, 0, size) of the active render texture, else the camera's pixel viewport rounded.
RectInt GetGrabRect();
// The texture for a grab of the name; null when the pool gives none.
// alreadyGrabbed is set for a named texture grabbed earlier.
RenderTexture* GetGrabTexture(int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed);
// The grab of a grab pass applied outside jobified rendering (-1: unnamed).
void Grab(int32_t name, const ShaderPassContext& context);
void ReleaseGrabTextures();
// After the pool was emptied: forgets the textures without releasing them.
void ResetGrabState();
// Installs Grab as the pass application's grab.
void InstallGrabHook();
int32_t GetDefaultGrabName();
} // namespace GrabPass
