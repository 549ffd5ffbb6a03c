/*
 * Loads the device matrices for drawing in unit-square or pixel coordinates, and saves and
 * restores them around such drawing. The loaders replace the projection and, unless
 * LoadPixelMatrix is told otherwise, the view; they do not set the world matrix. Code that must
 * leave the matrices as it found them declares a state object before calling a loader. Where the
 * device is looked up here, a null one turns the call into a no-op.
 */
#include "Runtime/Camera/OrthoMatrices.h"

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <cmath>

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane)
{
    if (GfxDevice* device = GetGfxDevice())
        LoadFullScreenOrthoMatrix(*device, nearPlane, farPlane);
}

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    Matrix4x4f view;
    view.SetIdentity();
    device.SetViewMatrix(view);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity)
{
    Matrix4x4f projection;
    // A rectangle at (100, 50) of 800 by 600 gives x from 100 to 900 and y from 50 to 650.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewToIdentity)
    {
        Matrix4x4f view;
        view.SetIdentity();
        device.SetViewMatrix(view);
    }
}

void LoadPixelMatrix(int32_t displayIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Rectf screen = GetScreenManager().GetDisplaySize(displayIndex);
    // Only the viewport is rounded: a width of 1919.6 gives a 1920 pixel viewport under a
    // projection still 1919.6 wide.
    device->SetViewport(RectInt(int(std::lround(screen.x)), int(std::lround(screen.y)), int(std::lround(screen.width)),
                                int(std::lround(screen.height))));
    LoadPixelMatrix(screen, *device, true);
}

DeviceMVPMatricesState::DeviceMVPMatricesState() : m_Device(GetGfxDevice())
{
    if (m_Device == nullptr)
        return;
    m_World = m_Device->GetWorldMatrix();
    m_View = m_Device->GetViewMatrix();
    m_Projection = m_Device->GetProjectionMatrix();
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    if (m_Device == nullptr)
        return;
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    m_Device->SetWorldMatrix(m_World);
}

// The world matrix is left out, so one set inside the scope stays on the device afterwards.
DeviceViewProjMatricesState::DeviceViewProjMatricesState() : m_Device(GetGfxDevice())
{
    if (m_Device == nullptr)
        return;
    m_View = m_Device->GetViewMatrix();
    m_Projection = m_Device->GetProjectionMatrix();
}

DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    if (m_Device == nullptr)
        return;
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
}
