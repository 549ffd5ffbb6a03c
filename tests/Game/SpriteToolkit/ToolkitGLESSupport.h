#pragma once

// Toolkit scenes drawn headless on the OpenGL ES device on Mesa: the device
// made current on the shared surface of kSurfaceSize pixels square, the
// forward loop and the built-in sprite shader loaded; a test without
// OpenGL ES is skipped (failed when CORVA_REQUIRE_GLES=1).

#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "tests/Game/SpriteToolkit/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/TestSupport/GLTestContext.h"

#include <memory>

namespace SpriteToolkitTests
{
using glestest::kSurfaceSize;

class ToolkitGLESTest : public CameraSceneTest
{
protected:
    void SetUp() override
    {
        std::string failure;
        m_Context = SharedGLTestContext(failure);
        if (!m_Context || !uikit::GLContext::SetCurrent(m_Context))
        {
            if (m_Context)
                failure = uikit::GLContext::LastError();
            m_Context.reset();
            if (IsGLESRequired())
                FAIL() << "OpenGL ES tests failed (CORVA_REQUIRE_GLES=1): " << failure;
            GTEST_SKIP() << "OpenGL ES tests skipped: " << failure;
        }
        glestest::ResetGlobalCaps();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        m_Tracer.forwardToMesa = true;
        m_Device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        m_Device->GetApi().SetProcLookup(&glestest::FakeGLES::Lookup);
        {
            LogCapture quiet;
            ASSERT_TRUE(m_Device->Init(2));
        }
        SetGfxDevice(m_Device);
        glestest::RegisterHeadlessSurface(*m_Device);
        ResetScreenState();
        ReportScreenGeometry(kSurfaceSize, kSurfaceSize, kLandscapeLeft);
        glestest::StartShaderRuntimeForScene();
        InstallForwardShaderRenderLoop();
        LoadSpriteShader();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // What holds GPU objects goes while the device that made them is current.
            DestroyMade();
            ClearCameras();
            m_Made.DestroyAll();
            glestest::StopShaderRuntimeForScene();
            SetGfxDevice(&device);
            CORVA_DELETE(m_Device, kMemGfxDevice);
            m_Device = nullptr;
            while (glestest::Mesa().GetError() != GL_NO_ERROR)
            {
            }
        }
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        glestest::ResetGlobalCaps();
        SetShellContextFunctions(nullptr);
        if (m_Context)
            uikit::GLContext::SetCurrent(nullptr);
    }

    void LoadSpriteShader()
    {
        m_SpriteShader = glestest::LoadBuiltinShader(m_Made, "Sprites/Default");
        ASSERT_NE(nullptr, m_SpriteShader);
    }

protected:
    std::shared_ptr<uikit::GLContext> m_Context;
    glestest::FakeGLES m_Tracer;
    GfxDeviceGLES* m_Device = nullptr;
    glestest::SceneObjects m_Made;
    Shader* m_SpriteShader = nullptr;
};
} // namespace SpriteToolkitTests
