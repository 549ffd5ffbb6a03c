/*
 * Draws a known picture through the OpenGL ES device, presents it through a display connection and
 * checks the pixels that the layer showed. DisplayGLTest::SetUp builds the chain in a fixed order:
 * screens, shell context, window and view, display manager, then the device. DrawQuadrants fills a
 * surface's engine buffers, PresentAndRead copies the presented drawable into a Frame, and
 * ShowsQuadrants compares that Frame and saves it as a PNG when a pixel is off. Much of the state
 * is process-wide, so TearDown has to undo it for the next test.
 */
#pragma once

// What the display tests share: screens injected through the screen layer's
// display source, the shell's main OpenGL ES context (headless EGL on Mesa),
// the display manager with the main display's window and rendering view,
// and the OpenGL ES device started through the displays' context functions.

#define GL_GLES_PROTOTYPES 1
#include <GLES3/gl32.h>

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/GLTestContext.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace displaytest
{
// x places a screen beside another one, as for a second screen at x = 320 next to a main one 320
// wide. The scale of 1 keeps points and pixels equal, so the bounds and the mode can share one
// size.
inline uikit::DisplayDescription Describe(const std::string& name, double width, double height, double x = 0.0)
{
    uikit::DisplayDescription d;
    d.name = name;
    d.bounds = uikit::Rect{uikit::Point{x, 0.0}, uikit::Size{width, height}};
    d.scale = 1.0;
    d.mode = uikit::ScreenMode{uikit::Size{width, height}, 60.0};
    return d;
}

// Screens of the test, the main one first; Refresh announces changes.
struct InjectedScreens
{
    std::vector<uikit::DisplayDescription> displays;

    InjectedScreens()
    {
        uikit::Screen::Clear();
        // The source captures this object and copies displays each time it is asked, so a change
        // to the vector shows at the next query. The object must not move while the source is
        // installed.
        uikit::Screen::SetDisplaySource([this] { return displays; });
    }
    ~InjectedScreens()
    {
        // The source goes first, so that nothing can ask for displays while this object is being
        // destroyed.
        uikit::Screen::SetDisplaySource(nullptr);
        uikit::Screen::Clear();
    }
};

typedef std::array<uint8_t, 4> Pixel;

struct Frame
{
    // A width of 0 means that nothing was presented; ShowsQuadrants relies on it.
    int width = 0;
    int height = 0;
    // Bottom row first, as GL reads.
    std::vector<uint8_t> rgba;

    Pixel At(int x, int y) const
    {
        // Four bytes a pixel, rows without padding: in a frame 320 wide, pixel (2, 1) starts at (1
        // * 320 + 2) * 4 = 1288. The caller keeps x and y inside the frame.
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

inline bool WritePNG(const std::string& path, const Frame& frame)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // PNG stores the top row first and the frame the bottom row first, so a frame of 240 rows
        // is written from row 239 down to row 0.
        for (int y = frame.height - 1; y >= 0; --y)
            png_write_row(png, const_cast<png_bytep>(&frame.rgba[size_t(y) * size_t(frame.width) * 4]));
        png_write_end(png, nullptr);
    }
    // Also reached when creating either struct failed; libpng accepts the null pointers.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// The device on the main display's context, the display manager over two
// injected screens (the second one for secondary-display tests) and the main
// display's 320 x 240 rendering view.
class DisplayGLTest : public GLTest
{
protected:
    // The main screen, the window and the rendering view all take this size, so the view fills the
    // screen.
    static constexpr int kSystemWidth = 320;
    static constexpr int kSystemHeight = 240;

    void SetUp() override
    {
        GLTest::SetUp();
        // The base may have skipped or failed, and returning from its SetUp does not stop this
        // one.
        if (IsSkipped() || HasFatalFailure())
            return;
        RunRuntimeInitializations();
        EnsureTextureTestEngine();
        // The map may already be initialized at this point, so it is started only if needed.
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        m_Screens.displays = {Describe("main", kSystemWidth, kSystemHeight),
                              Describe("second", 200, 100, double(kSystemWidth))};
        ASSERT_EQ(2u, uikit::Screen::Screens().size());
        SetShellRenderingAPI(Api());
        CorvaRenderingView::InitializeForAPI(Api());
        // The base's context serves OpenGL ES 3. A test class that returns another API gets a
        // context of its own.
        m_Main = Api() == apiOpenGLES3 ? m_Context : uikit::GLContext::Create(Api());
        ASSERT_TRUE(m_Main) << uikit::GLContext::LastError();
        SetShellMainGLContext(m_Main);
        InstallDisplaySeams();
        m_Window = std::make_shared<uikit::Window>(uikit::Rect{{0, 0}, {kSystemWidth, kSystemHeight}});
        m_View = std::make_shared<CorvaRenderingView>(uikit::Rect{{0, 0}, {kSystemWidth, kSystemHeight}});
        m_Window->AddSubview(m_View);
        DisplayManager::Initialize();
        Main()->CreateWithWindowAndView(m_Window, m_View);

        m_Device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        {
            // The capture lives only as long as this block, so log lines after Init are not caught
            // by it.
            LogCapture quiet;
            ASSERT_TRUE(m_Device->Init(Api() == apiOpenGLES2 ? 1 : 2));
        }
        SetGfxDevice(m_Device);
        InitRenderingGLES();
        ASSERT_NE(nullptr, Main()->Surface());
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The displays go while the device is still alive and set. If SetUp stopped before the
            // device was made, the branch below destroys them alone, possibly without an
            // Initialize before it.
            DisplayManager::Destroy();
            SetGfxDevice(nullptr);
            CORVA_DELETE(m_Device, kMemGfxDevice);
            m_Device = nullptr;
        }
        else
            DisplayManager::Destroy();
        // The seams are global and would carry a test's callback over into the next one.
        GetCorvaShellSeams().callbackPresent = nullptr;
        SetShellContextFunctions(nullptr);
        SetShellMainGLContext(nullptr);
        SetShellRenderingAPI(apiOpenGLES3);
        m_View.reset();
        m_Window.reset();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        GLTest::TearDown();
    }

    // Called from SetUp and not from a constructor, so the override of a derived test class takes
    // effect.
    virtual int32_t Api() const { return apiOpenGLES3; }

    static DisplayConnection* Main() { return DisplayManager::Instance().MainDisplay(); }
    static CorvaDisplaySurfaceGLES* MainSurface() { return Main()->SurfaceGLES(); }

    static RenderingSurfaceParams Params(int32_t samples, int32_t width, int32_t height, int32_t noDepth = 0,
                                         int32_t cache = 0)
    {
        return RenderingSurfaceParams{samples, width, height, 0, noDepth, cache};
    }

    // Four quadrants by scissored clears: red bottom left, green bottom
    // right, blue top left, white top right.
    void DrawQuadrants(CorvaDisplaySurfaceBase* surface)
    {
        SetRenderTargetsToDisplay(surface->engineColorBuffer, surface->engineDepthBuffer);
        // The render size, which may differ from the screen's. For odd sizes the right and top
        // quadrants take the rest: a width of 5 splits into 2 and 3.
        const int w = int(surface->targetWidth), h = int(surface->targetHeight);
        m_Device->SetViewport(RectInt(0, 0, w, h));
        const struct
        {
            RectInt rect;
            ColorRGBAf color;
        } quads[] = {{RectInt(0, 0, w / 2, h / 2), ColorRGBAf(1, 0, 0, 1)},
                     {RectInt(w / 2, 0, w - w / 2, h / 2), ColorRGBAf(0, 1, 0, 1)},
                     {RectInt(0, h / 2, w / 2, h - h / 2), ColorRGBAf(0, 0, 1, 1)},
                     {RectInt(w / 2, h / 2, w - w / 2, h - h / 2), ColorRGBAf(1, 1, 1, 1)}};
        for (const auto& quad : quads)
        {
            m_Device->SetScissorRect(quad.rect);
            m_Device->Clear(kGfxClearColor, quad.color, 1.0f, 0);
        }
        // A scissor left on would cut later clears and draws down to the last quadrant.
        m_Device->DisableScissor();
    }

    // Presents the display and reads what its layer showed.
    Frame PresentAndRead(DisplayConnection* display)
    {
        Frame frame;
        std::shared_ptr<uikit::GLLayer> layer = display->SurfaceGLES()->layer;
        // The observer writes into the local frame by reference, so it has to be removed before
        // this method returns. If the display presents nothing it never runs, and the frame keeps
        // its width of 0.
        layer->SetPresentObserver(
            [&](uikit::GLLayer& presented)
            {
                frame.width = presented.DrawableWidth();
                frame.height = presented.DrawableHeight();
                frame.rgba.resize(size_t(frame.width) * size_t(frame.height) * 4);
                glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
            });
        display->Present();
        layer->SetPresentObserver(nullptr);
        return frame;
    }

    // Each quadrant's centre area (away from the filtered edges).
    ::testing::AssertionResult ShowsQuadrants(const std::string& name, const Frame& frame)
    {
        if (frame.width == 0)
            return ::testing::AssertionFailure() << "nothing was presented";
        const Pixel expected[2][2] = {{Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}},
                                      {Pixel{0, 0, 255, 255}, Pixel{255, 255, 255, 255}}};
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
            {
                // Maps a pixel to its half: with a width of 320, x = 159 gives 318 / 320 = 0 and x
                // = 160 gives 1. Row 0 is the bottom, so qy = 0 picks the red and green pair.
                const int qx = x * 2 / frame.width, qy = y * 2 / frame.height;
                const int fromEdgeX = std::abs(x - frame.width / 2), fromEdgeY = std::abs(y - frame.height / 2);
                // Skips a band around both centre lines, x = 158 to 162 in a frame 320 wide, where
                // scaling may blend neighbouring quadrants.
                if (fromEdgeX < 3 || fromEdgeY < 3)
                    continue;
                const Pixel p = frame.At(x, y);
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(p[c]) - int(expected[qy][qx][c])) > 2)
                    {
                        const std::string path = ::testing::TempDir() + name + "-frame.png";
                        WritePNG(path, frame);
                        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c
                                                             << " is " << int(p[c]) << "; frame written to " << path;
                    }
            }
        return ::testing::AssertionSuccess();
    }

    static GLint RenderbufferParameter(GLuint renderbuffer, GLenum parameter)
    {
        // Stays -1 if the query fails, so a bad name or parameter is not taken for a real 0.
        GLint value = -1;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
        // Leaves no renderbuffer bound, whatever was bound before the call.
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return value;
    }

    // Declared first and so destroyed last of these members: the injected screens outlive the
    // context, the window and the view.
    InjectedScreens m_Screens;
    std::shared_ptr<uikit::GLContext> m_Main;
    std::shared_ptr<uikit::Window> m_Window;
    std::shared_ptr<CorvaRenderingView> m_View;
    GfxDeviceGLES* m_Device = nullptr;
};
} // namespace displaytest
