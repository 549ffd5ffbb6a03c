#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"

class Camera;
class RenderTexture;
struct RenderSurface;

// A render texture's surface or the texture itself is going away: cameras
// that draw into it fall back to the back buffer.
void ReleaseCameraTargetSurface(RenderSurface* surface, RenderTexture* owner);
void ReleaseCameraTargetTexture(RenderTexture* texture);

// True when the upper-left 3x3 block has a non-zero entry off its diagonal.
bool Matrix3x3HasOffDiagonal(const Matrix4x4f& m);

// The camera's native render-event callbacks of a render-loop event: kind 0
// at event 16, 1 at event 10, 2 at event 17.
void InvokeCameraRenderEventForLoopEvent(Camera& camera, int event);
