#pragma once

// Touches as the player gets them: a headless application whose delegate is
// an app controller that starts no engine, a window whose root view is the
// rendering view (the controller's game view), and SDL finger and mouse
// events pushed to the host and taken in by turning the run loop. They reach
// the touch pool through the layer's touch objects and the rendering view's
// handlers. The screen is as large as the window, so that a point (x, y) of
// the view is the engine's pixel (x, height - y).

#include "Classes/Corva/TouchPool.h"
#include "Classes/CorvaAppController.h"
#include "Classes/UI/CorvaRenderingView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Services/Input/InputManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

// Every lifecycle call does nothing: there is no engine behind it.
class ShellTouchesController : public CorvaAppController
{
public:
    bool WillFinishLaunching(uikit::Application&) override { return true; }
    bool DidFinishLaunching(uikit::Application&) override { return true; }
    void DidBecomeActive(uikit::Application&) override {}
    void WillResignActive(uikit::Application&) override {}
    void DidEnterBackground(uikit::Application&) override {}
    void WillEnterForeground(uikit::Application&) override {}
    void DidReceiveMemoryWarning(uikit::Application&) override {}
    void WillTerminate(uikit::Application&) override {}
    void QuitRequested(uikit::Application&) override {}
};

class ShellTouches
{
public:
    explicit ShellTouches(uikit::Size size = uikit::Size{320, 480}) : m_Size(size)
    {
        uikit::RunLoop::Main().SetClock(&m_Clock);
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        uikit::Application* application = uikit::Application::Launch(
            options, [] { return std::unique_ptr<uikit::ApplicationDelegate>(new ShellTouchesController()); });
        if (application == nullptr)
            return;
        m_Controller = static_cast<ShellTouchesController*>(application->GetDelegate());
        m_Window = std::make_shared<uikit::Window>(uikit::Rect{{}, size});
        m_View = std::make_shared<CorvaRenderingView>(uikit::Rect{{}, size});
        m_View->SetMultipleTouchEnabled(true);
        auto root = std::make_shared<uikit::ViewController>();
        root->SetView(m_View);
        m_Window->SetRootViewController(root);
        m_Window->MakeKeyAndVisible();
        m_Controller->SetCorvaView(m_View);
        ReportScreenGeometry(int32_t(size.width), int32_t(size.height), kPortrait);
        Turn();
        CorvaStartTouchInput();
    }

    ~ShellTouches()
    {
        CorvaResetTouches();
        if (m_Controller != nullptr)
            m_Controller->SetCorvaView(nullptr);
        m_View.reset();
        m_Window.reset();
        if (uikit::Application::Shared() != nullptr)
            uikit::Application::Shutdown();
        uikit::RunLoop::Main().SetClock(nullptr);
        ResetScreenState();
    }

    bool Launched() const { return m_Controller != nullptr; }
    uikit::Window& Window() { return *m_Window; }
    CorvaRenderingView& View() { return *m_View; }
    uikit::ManualClock& Clock() { return m_Clock; }

    // A finger at the engine's pixel (x, y); each event comes 10 ms after
    // the one before.
    void Down(int64_t finger, float x, float y)
    {
        m_Held[finger] = uikit::Point{x, y};
        Finger(SDL_FINGERDOWN, finger, x, y);
    }
    void Move(int64_t finger, float x, float y)
    {
        m_Held[finger] = uikit::Point{x, y};
        Finger(SDL_FINGERMOTION, finger, x, y);
    }
    void Up(int64_t finger, float x, float y)
    {
        m_Held.erase(finger);
        Finger(SDL_FINGERUP, finger, x, y);
    }

    // The mouse in the window's points (origin top-left).
    void MouseButton(bool down, uint8_t button, int x, int y)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = m_Window->HostWindowID();
        e.button.which = 0;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Send(e);
    }

    void Send(SDL_Event e)
    {
        m_Clock.Advance(0.01);
        ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError();
        Turn();
    }

    void Turn() { uikit::RunLoop::Main().RunOnce(); }

    // One frame of the pool: the delivery with the mouse emulation of the
    // engine's input manager, then that of manager when it is another one.
    void Frame(InputManager* manager = nullptr)
    {
        CorvaDeliverTouches();
        if (manager != nullptr && manager != GetInputManager())
            manager->EmulateMouseFromTouches(0);
    }

    // The mouse emulation remembers the last frame for the whole process:
    // every finger lifted, then a touch that ends at the origin brings it
    // back to rest (no button, the mean at the origin). It begins a point
    // above, as the origin lies on the view's lower edge.
    void Settle(InputManager* manager = nullptr)
    {
        const std::map<int64_t, uikit::Point> held = m_Held;
        for (const auto& [finger, at] : held)
            Up(finger, float(at.x), float(at.y));
        Frame(manager);
        constexpr int64_t kRestFinger = 999;
        Down(kRestFinger, 0, 1);
        Frame(manager);
        Move(kRestFinger, 0, 0);
        Up(kRestFinger, 0, 0);
        Frame(manager);
        Frame(manager);
    }

private:
    void Finger(uint32_t type, int64_t finger, float x, float y)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.windowID = m_Window->HostWindowID();
        e.tfinger.x = float(x / m_Size.width);
        e.tfinger.y = float((m_Size.height - y) / m_Size.height);
        Send(e);
    }

    uikit::Size m_Size;
    std::map<int64_t, uikit::Point> m_Held;
    uikit::ManualClock m_Clock{50.0};
    ShellTouchesController* m_Controller = nullptr;
    std::shared_ptr<uikit::Window> m_Window;
    std::shared_ptr<CorvaRenderingView> m_View;
};
