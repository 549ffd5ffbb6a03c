#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstdint>

class GfxDevice;
struct Rectf;

// Sets the device's projection to an orthographic one over the unit square
// (0..1 in x and y) with the near and far distances, and its view to identity.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane);
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);

// Pixel coordinates on a display: the viewport becomes the display's screen
// rectangle, the projection orthographic over it (origin bottom-left, near
// -1, far 100) and the view identity.
void LoadPixelMatrix(int32_t displayIndex);
// The projection orthographic over the rectangle (near -1, far 100) and,
// with setViewToIdentity, the view identity; the viewport is left alone.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity);

// The current device's world, view and projection matrices, saved for a
// scope and put back on the same device at its end.
class DeviceMVPMatricesState
{
public:
    DeviceMVPMatricesState();
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice* m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The current device's view and projection matrices, saved for a scope and
// put back (projection, then view) on the same device at its end.
class DeviceViewProjMatricesState
{
public:
    DeviceViewProjMatricesState();
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice* m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
