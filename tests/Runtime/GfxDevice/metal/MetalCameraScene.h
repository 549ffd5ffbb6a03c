#pragma once

// Camera scenes drawn on the Metal device: the device brought up as the
// engine's device over a back buffer of the frame's size, the scene parts
// started around each test, and the frame read as the layer presents it
// (rows from the bottom, as the OpenGL ES scenes read theirs).

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/CameraSceneParts.h"
#include "tests/TestSupport/FrameImages.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <vector>

namespace metaltest
{
class MetalCameraSceneTest : public MetalDeviceTest, protected glestest::CameraSceneParts
{
protected:
    MetalCameraSceneTest()
    {
        m_ShellWidth = glestest::kSurfaceSize;
        m_ShellHeight = glestest::kSurfaceSize;
    }

    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        if (m_Gfx == nullptr || HasFatalFailure())
            return;
        m_PreviousReal = GetUncheckedRealGfxDevice();
        m_PreviousClient = GetUncheckedGfxDevice();
        SetRealGfxDevice(m_Gfx);
        SetGfxDevice(m_Gfx);
        m_Registered = true;
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        m_Shell->Layer()->SetPresentObserver(
            [this](uikit::GLLayer&)
            {
                m_Shown.assign(size_t(glestest::kSurfaceSize) * glestest::kSurfaceSize * 4, 0);
                glReadPixels(0, 0, glestest::kSurfaceSize, glestest::kSurfaceSize, GL_RGBA, GL_UNSIGNED_BYTE,
                             m_Shown.data());
            });
        StartCameraScene(glestest::kSurfaceSize, glestest::kSurfaceSize);
        m_Started = true;
    }

    void TearDown() override
    {
        if (m_Started)
            StopCameraScene();
        m_Started = false;
        if (m_Shell)
            m_Shell->Layer()->SetPresentObserver(nullptr);
        if (m_Registered)
        {
            if (TextureIdMap::IsInitialized())
                TextureIdMap::Uninitialize();
            SetRealGfxDevice(m_PreviousReal);
            SetGfxDevice(m_PreviousClient);
        }
        m_Registered = false;
        MetalDeviceTest::TearDown();
    }

    GfxDevice& Device() { return *m_Gfx; }

    // A frame in its own autorelease pool, as the player runs one: the
    // drawable it acquires goes back to the layer when the pool goes.
    void BeginSceneFrame()
    {
        m_FramePool = metal::AutoreleasePool::Push();
        m_Gfx->BeginFrame();
    }

    // The frame presented and waited for, as the layer shows it.
    glestest::Image ReadFrame()
    {
        m_Shown.clear();
        m_Gfx->EndFrame();
        metal::StrongRef<metal::MTLCommandBuffer> frame =
            metal::StrongRef<metal::MTLCommandBuffer>::Retain(m_Gfx->GetCommandState().CommandBuffer());
        m_Gfx->PresentFrame();
        if (frame)
            frame->waitUntilCompleted();
        frame = nullptr;
        if (m_FramePool != 0)
            metal::AutoreleasePool::Pop(m_FramePool);
        m_FramePool = 0;
        glestest::Image image(size_t(glestest::kSurfaceSize) * glestest::kSurfaceSize);
        if (m_Shown.empty())
        {
            ADD_FAILURE() << "nothing was presented";
            return image;
        }
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = {m_Shown[i * 4], m_Shown[i * 4 + 1], m_Shown[i * 4 + 2], m_Shown[i * 4 + 3]};
        return image;
    }

    metal::AutoreleasePool::Token m_FramePool = 0;
    GfxDevice* m_PreviousReal = nullptr;
    GfxDevice* m_PreviousClient = nullptr;
    bool m_Registered = false;
    bool m_Started = false;
    std::vector<uint8_t> m_Shown;
};
} // namespace metaltest
