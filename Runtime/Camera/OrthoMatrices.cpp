#include "Runtime/Camera/OrthoMatrices.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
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
