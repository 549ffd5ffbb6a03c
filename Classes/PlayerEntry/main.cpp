// corva-player: the application's entry. Until the shell's application
// controller takes its place, the delegate opens a resizable window (or
// runs headless) and clears every display-link frame to one colour.
//   corva-player [-headless] [-frames N]
// With -frames it ends after N frames, printing the count and the pixel
// read back from the middle of the presented frame.

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Core/Utilities/CommandLine.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
class ClearView : public uikit::View
{
public:
    using uikit::View::View;
    uikit::GLLayer& GLLayer() { return static_cast<uikit::GLLayer&>(GetLayer()); }
    std::shared_ptr<uikit::GLLayer> SharedLayer()
    {
        return std::shared_ptr<uikit::GLLayer>(shared_from_this(), &GLLayer());
    }

protected:
    std::shared_ptr<uikit::Layer> MakeLayer() override { return std::make_shared<uikit::GLLayer>(); }
};

class ClearDelegate : public uikit::ApplicationDelegate
{
public:
    explicit ClearDelegate(int frameLimit) : m_FrameLimit(frameLimit) {}

    ~ClearDelegate() override { ReleaseGL(); }

    bool DidFinishLaunching(uikit::Application& app) override
    {
        const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
        const uikit::Rect bounds = screen ? screen->Bounds() : uikit::Rect{{}, {1280, 720}};
        const double fit = std::min(1.0, std::min(bounds.size.width / 1280.0, bounds.size.height / 720.0));
        const uikit::Size size{std::max(1.0, 1280.0 * fit), std::max(1.0, 720.0 * fit)};

        m_Window = std::make_shared<uikit::Window>(uikit::Rect{{}, size});
        m_View = std::make_shared<ClearView>(uikit::Rect{{}, size});
        m_View->SetContentScaleFactor(screen ? screen->Scale() : 1.0);
        m_View->GLLayer().SetOpaque(true);
        m_Controller = std::make_shared<uikit::ViewController>();
        m_Controller->SetView(m_View);
        m_Window->SetRootViewController(m_Controller);
        m_Window->MakeKeyAndVisible();

        m_Context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!m_Context)
            m_Context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES2);
        if (!m_Context || !uikit::GLContext::SetCurrent(m_Context))
        {
            std::fprintf(stderr, "corva-player: no OpenGL ES context: %s\n", uikit::GLContext::LastError().c_str());
            app.Terminate(1);
            return false;
        }
        glGenRenderbuffers(1, &m_Renderbuffer);
        glGenFramebuffers(1, &m_Framebuffer);
        m_Link = std::make_unique<uikit::DisplayLink>([this, &app](uikit::DisplayLink&) { Frame(app); });
        return true;
    }

    void DidBecomeActive(uikit::Application&) override
    {
        if (m_Link && !m_Link->IsValid())
            return;
        if (m_Link && !m_Started)
        {
            m_Link->AddToRunLoop(uikit::RunLoop::Main());
            m_Started = true;
        }
        if (m_Link)
            m_Link->SetPaused(false);
    }

    void WillResignActive(uikit::Application&) override
    {
        // No frames while the window is inactive.
        if (m_Link)
            m_Link->SetPaused(true);
    }

    void WillTerminate(uikit::Application&) override
    {
        if (m_FrameLimit > 0)
            std::printf("corva-player: %d frames, pixel %d %d %d %d\n", m_Frames, m_Pixel[0], m_Pixel[1], m_Pixel[2],
                        m_Pixel[3]);
        std::fflush(stdout);
        if (m_Link)
            m_Link->Invalidate();
        ReleaseGL();
    }

private:
    bool SizeStorage()
    {
        const int width = m_View->GLLayer().DrawableWidth();
        const int height = m_View->GLLayer().DrawableHeight();
        if (width == m_StorageWidth && height == m_StorageHeight)
            return true;
        glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        if (!m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, m_View->SharedLayer()))
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        m_StorageWidth = width;
        m_StorageHeight = height;
        return true;
    }

    void Frame(uikit::Application& app)
    {
        if (!uikit::GLContext::SetCurrent(m_Context) || !SizeStorage())
        {
            app.Terminate(1);
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, m_StorageWidth, m_StorageHeight);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const bool last = m_FrameLimit > 0 && m_Frames + 1 == m_FrameLimit;
        if (last)
            m_View->GLLayer().SetPresentObserver(
                [this](uikit::GLLayer& layer) {
                    glReadPixels(layer.DrawableWidth() / 2, layer.DrawableHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                 m_Pixel);
                });
        glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        if (!m_Context->PresentRenderbuffer(GL_RENDERBUFFER))
        {
            app.Terminate(1);
            return;
        }
        ++m_Frames;
        if (last)
        {
            m_View->GLLayer().SetPresentObserver(nullptr);
            app.Terminate(0);
        }
    }

    void ReleaseGL()
    {
        if (!m_Context)
            return;
        if (uikit::GLContext::SetCurrent(m_Context))
        {
            glDeleteFramebuffers(1, &m_Framebuffer);
            glDeleteRenderbuffers(1, &m_Renderbuffer);
        }
        uikit::GLContext::SetCurrent(nullptr);
        m_Context.reset();
    }

    int m_FrameLimit;
    int m_Frames = 0;
    unsigned char m_Pixel[4] = {};
    bool m_Started = false;
    std::shared_ptr<uikit::Window> m_Window;
    std::shared_ptr<ClearView> m_View;
    std::shared_ptr<uikit::ViewController> m_Controller;
    std::shared_ptr<uikit::GLContext> m_Context;
    std::unique_ptr<uikit::DisplayLink> m_Link;
    GLuint m_Renderbuffer = 0;
    GLuint m_Framebuffer = 0;
    int m_StorageWidth = 0;
    int m_StorageHeight = 0;
};
} // namespace

int main(int argc, const char** argv)
{
    SetupCommandLineArguments(argc, argv);
    const int frames = std::atoi(GetFirstCommandLineValue("frames").c_str());
    return uikit::ApplicationMain(argc, argv, [frames] { return std::make_unique<ClearDelegate>(frames); });
}
