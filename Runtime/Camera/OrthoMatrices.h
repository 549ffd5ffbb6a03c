#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"

// Sets the device's projection to an orthographic one over the unit square
// (0..1 in x and y) with the near and far distances, and its view to identity.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane);

class GfxDevice;
struct Rectf;

// Sets the device's projection to an orthographic one over the rectangle
// (near -1, far 100) and, with setViewToIdentity, its view to identity.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity);

// The device's world, view and projection matrices, remembered and put back.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    void Save(GfxDevice& device);
    void Restore(GfxDevice& device) const;

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
