#include "Runtime/Camera/OrthoMatrices.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDevice.h"

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device->SetProjectionMatrix(projection);
    Matrix4x4f view;
    view.SetIdentity();
    device->SetViewMatrix(view);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewToIdentity)
    {
        Matrix4x4f view;
        view.SetIdentity();
        device.SetViewMatrix(view);
    }
}

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
{
    Save(device);
}

void DeviceMVPMatricesState::Save(GfxDevice& device)
{
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

// The view first: setting it makes the world matrix identity.
void DeviceMVPMatricesState::Restore(GfxDevice& device) const
{
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
    device.SetProjectionMatrix(m_Projection);
}
