#pragma once

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A recording device with chosen default formats, a chosen size limit rule
// and surface creation that can fail outright (null), as a driver may.
class RenderTextureTestDevice : public RecordingGfxDevice
{
public:
    int GetDefaultRenderTextureFormat() const override { return defaultFormat; }
    int GetDefaultHDRRenderTextureFormat() const override { return defaultHDRFormat; }
    bool IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const override
    {
        if (refusesEverySize)
            return false;
        return RecordingGfxDevice::IsRenderTargetSizeSupported(width, height, colorFormat, depthFormat);
    }
    RenderSurface* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                            int dimension, int depthFormat, uint32_t createFlags) override
    {
        // Fails before the base class runs, so no surface is created that someone would have to
        // free.
        if (depthSurfaceFails)
            return nullptr;
        return RecordingGfxDevice::CreateRenderDepthSurface(textureID, width, height, samples, depth, dimension,
                                                            depthFormat, createFlags);
    }

    int defaultFormat = 0;
    // The pool's sRGB test relies on this being 2.
    int defaultHDRFormat = 2;
    bool refusesEverySize = false;
    bool depthSurfaceFails = false;
};

// Camera answers the render textures and the pool ask for.
struct TestCamera
{
    bool exists = false;
    bool rendering = false;
    // The integer and float rectangles are separate answers, so changing one leaves the other as
    // it was.
    RectInt pixelRect{0, 0, 1334, 750};
    Rectf screenRect{0.0f, 0.0f, 1334.0f, 750.0f};
    Rectf normalizedRect{0.0f, 0.0f, 1.0f, 1.0f};
    float eyeScale = 1.0f;
    std::vector<std::string> events;
    RenderTexture* managerTarget = nullptr;

    // The hooks below capture nothing and can reach the camera only through this pointer, so one
    // camera is in effect at a time.
    static inline TestCamera* current = nullptr;

    void Install()
    {
        current = this;
        RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
        hooks.hasCurrentCamera = [] { return current->exists; };
        hooks.isCurrentCameraRendering = [] { return current->rendering; };
        hooks.currentCameraScreenRect = [] { return current->screenRect; };
        hooks.currentCameraScreenRectInt = [] { return current->pixelRect; };
        hooks.currentCameraNormalizedRect = [] { return current->normalizedRect; };
        hooks.eyeTextureRenderScale = [] { return current->eyeScale; };
        // The name is copied into the event while the texture still exists; a stored pointer would
        // dangle.
        hooks.onRenderTextureDestroyed = [](RenderTexture* texture)
        { current->events.push_back(std::string("destroyed ") + texture->GetName()); };
        hooks.onRenderSurfaceReleased = [](RenderSurface* surface, RenderTexture*)
        { current->events.push_back(surface->colorSurface != 0 ? "surface color" : "surface depth"); };
        hooks.getCameraManagerTarget = [] { return current->managerTarget; };
        // Clears the target too, so that the next query gets null, as it would after a real clear.
        hooks.clearCameraManagerTarget = []
        {
            current->events.push_back("manager cleared");
            current->managerTarget = nullptr;
        };
    }
};

// Render textures on the recording device, with the surface map, a camera
// stand-in and a pool; caps that allow every format at up to 4096 pixels.
class RenderTextureTest : public TextureClassTest
{
protected:
    void SetUp() override
    {
        TextureClassTest::SetUp();
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        // Comes before any texture is made, since GetActive finds a surface's texture through this
        // map.
        RenderTexture::InitializeSurfaceOwnerMap();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.npotRT = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        camera.Install();
        CreateRenderTextureManager();
    }

    void TearDown() override
    {
        // Textures going away are no longer the active target.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        // Runs while the hooks and the device still work, because destroying the pool's
        // temporaries can call both.
        DestroyRenderTextureManager();
        // The hooks lead to a member of this fixture, so they must not stay in place once it is
        // gone.
        GetRenderTextureCameraHooks() = RenderTextureCameraHooks();
        TextureClassTest::TearDown();
        // Last, because the base tear-down may still destroy textures whose surfaces are in the
        // map.
        RenderTexture::CleanupSurfaceOwnerMap();
    }

    // The size is set before AfterLoad. Create is left to the test, which can first change
    // settings such as mips or antialiasing.
    RenderTexture* MakeRT(int32_t width = 256, int32_t height = 256, const char* name = "rt")
    {
        RenderTexture* rt = Make<RenderTexture>(name);
        rt->SetWidth(width);
        rt->SetHeight(height);
        rt->AfterLoad(0);
        return rt;
    }

    static std::vector<std::string> Messages(const LogEntries& log)
    {
        std::vector<std::string> messages;
        for (const LogEntries::Entry& e : log.entries)
            messages.push_back(e.message);
        return messages;
    }

    TestCamera camera;
    // The current device of these tests (the fixture's own stays unused).
    RenderTextureTestDevice rtDevice;
    // Declared after the device: members are built in order and destroyed in reverse, so the
    // device exists before it is installed and is uninstalled before it is destroyed.
    ScopedGfxDevice rtInstalled{&rtDevice};
};
