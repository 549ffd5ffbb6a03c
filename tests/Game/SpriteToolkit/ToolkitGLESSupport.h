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

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
using glestest::kSurfaceSize;

// A pixel the frame must show (rows from the bottom), colour channels
// within the tolerance.
struct PixelProbe
{
    const char* where;
    int x;
    int y;
    glestest::Pixel expected;
};

inline void ExpectProbes(const glestest::Image& image, const std::vector<PixelProbe>& probes, int tolerance)
{
    for (const PixelProbe& probe : probes)
    {
        const glestest::Pixel got = glestest::At(image, probe.x, probe.y);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(int(probe.expected[c]), int(got[c]), tolerance) << probe.where << " channel " << c;
    }
}

// The frame against the reference picture of the test data (rewritten
// first when the environment variable is set, for a person to look at).
inline void ExpectReferenceImage(const glestest::Image& image, const std::string& file, const char* rewriteVariable,
                                 const char* name)
{
    const std::string reference = std::string(TestDataFolder()) + "/sprites/" + file;
    if (std::getenv(rewriteVariable) != nullptr)
    {
        ASSERT_TRUE(glestest::WritePNG(reference, image));
    }
    glestest::Image expected;
    ASSERT_TRUE(glestest::ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(glestest::MatchesImage(name, image, expected, 2));
}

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
