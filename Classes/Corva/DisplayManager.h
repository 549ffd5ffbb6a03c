#pragma once

// The game's screens: one DisplayConnection per connected screen, each with
// its window, view and display surface; the manager follows connects and
// disconnects, hands the engine the ordered list of screens and drives the
// per-frame steps of every display that has a surface. Main thread only.

#include "Classes/Corva/DisplaySurface.h"
#include "Classes/UI/CorvaRenderingView.h"
#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace uikit
{
class Screen;
class Window;
} // namespace uikit

// What the last RecreateSurface rebuilt, in its order.
struct SurfaceRebuildSteps
{
    bool systemBuffers = false;
    bool targets = false;
    bool depthBuffer = false;
    bool engineSurfaces = false;
};

class DisplayConnection
{
public:
    // Takes the screen's preferred mode, no overscan compensation, and the
    // mode's size as the screen size; no resolution request.
    explicit DisplayConnection(std::shared_ptr<uikit::Screen> screen);
    // Tears the surface down, then drops the view and window.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    void CreateWithWindowAndView(std::shared_ptr<uikit::Window> window, std::shared_ptr<uikit::View> view);
    // For another screen than the main one.
    void CreateView(bool forRendering);
    void CreateView(bool forRendering, bool showRightAway);
    void ShouldShowWindow(bool show);
    // Once: the record for the selected API with the view's layer and a
    // context sharing the shell's main one.
    void InitRendering();
    void RecreateSurface(const RenderingSurfaceParams& params);
    // Prepares and presents, then, on the main thread, applies a pending
    // resolution request (behind a render thread it waits for
    // ApplyRequestedResolution at the main thread's next frame).
    void Present();
    void RequestRenderingResolution(uikit::Size size);
    // A pending request rebuilt now (the main thread's, between frames).
    void ApplyRequestedResolution();

    const std::shared_ptr<uikit::Screen>& GetScreen() const { return m_Screen; }
    const std::shared_ptr<uikit::Window>& GetWindow() const { return m_Window; }
    const std::shared_ptr<uikit::View>& GetView() const { return m_View; }
    uikit::Size ScreenSize() const { return m_ScreenSize; }
    CorvaDisplaySurfaceBase* Surface() const { return m_Surface; }
    CorvaDisplaySurfaceGLES* SurfaceGLES() const;
    CorvaDisplaySurfaceMTL* SurfaceMTL() const;
    bool NeedRecreateSurface() const { return m_NeedRecreateSurface; }
    uikit::Size RequestedRenderingSize() const { return m_RequestedRenderingSize; }
    const SurfaceRebuildSteps& LastRebuild() const { return m_LastRebuild; }

private:
    // Builds and frees of the surface's API, in the rebuild order.
    void FreeSurface();

    bool m_NeedRecreateSurface = false;
    uikit::Size m_RequestedRenderingSize{-1.0, -1.0};
    std::shared_ptr<uikit::Screen> m_Screen;
    std::shared_ptr<uikit::Window> m_Window;
    std::shared_ptr<uikit::View> m_View;
    uikit::Size m_ScreenSize;
    CorvaDisplaySurfaceBase* m_Surface = nullptr;
    SurfaceRebuildSteps m_LastRebuild;
    // A display whose context could not be made current is told once.
    bool m_ReportedLostContext = false;
};

class DisplayManager
{
public:
    // Makes the one instance; a second call reports through the assertion handler.
    static void Initialize();
    // The instance, made on first use.
    static DisplayManager& Instance();
    // Null before it is made.
    static DisplayManager* Existing();
    // Removes the instance (its connections torn down), for shutdown.
    static void Destroy();

    ~DisplayManager();

    // The connection of the screen, or null. Only screens are keys: a
    // handle that is no known screen is a programming error.
    DisplayConnection* operator[](const void* screen) const;
    DisplayConnection* Display(const uikit::Screen* screen) const;
    bool DisplayAvailable(const uikit::Screen* screen) const;
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    uint64_t DisplayCount() const { return m_Connections.size(); }

    void RegisterScreen(const std::shared_ptr<uikit::Screen>& screen);
    // The engine's list: the main screen first, at most 8.
    void UpdateDisplayListInCorva();
    // Every connection with a surface, in map order.
    void EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block);
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    // On the main thread between frames: the requests a present behind a
    // render thread left.
    void ApplyRequestedResolutions();

    void ScreenDidConnect(const uikit::Screen* screen);
    void ScreenDidDisconnect(const uikit::Screen* screen);

private:
    DisplayManager();
    DisplayConnection* Find(const void* screen) const;

    // In registration order: screen -> connection.
    std::vector<std::pair<std::shared_ptr<uikit::Screen>, std::unique_ptr<DisplayConnection>>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
};

// The C entry points of the displays.
int32_t GetMainDisplayIndex();
void PrepareDisplayForRendering(DisplayConnection* connection);
bool PrepareScreenForRendering(void* screen, int32_t* width, int32_t* height);
std::shared_ptr<uikit::GLContext> GetMainDisplayContextGLES();
void StartDisplaysFrame();
void FreeAllEngineSurfaces();
float ScreenScaleFactor(const uikit::Screen* screen);
// A native scale of NaN or 0 counts as 1.
float ScaleFactorFromNativeScale(double nativeScale);

// The displays' entries of the engine glue and the shell: the screen
// preparation and the surfaces' release, the manager's creation, its main
// display and the display list, and the device's context functions.
void InstallDisplaySeams();
