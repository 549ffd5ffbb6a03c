#pragma once

// Camera scenes drawn on the OpenGL ES device on Mesa: the scene parts
// started around each test over the headless surface, and pixel probes of a
// read frame.

#include "tests/Runtime/GfxDevice/opengles/CameraSceneParts.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <gtest/gtest.h>

namespace glestest
{
class MesaCameraSceneTest : public MesaDeviceTest, protected CameraSceneParts
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartCameraScene(kSurfaceSize, kSurfaceSize);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
            StopCameraScene();
        MesaDeviceTest::TearDown();
    }

    GfxDevice& Device() { return *m_Device; }
    void BeginSceneFrame() { m_Device->BeginFrame(); }
};
} // namespace glestest
