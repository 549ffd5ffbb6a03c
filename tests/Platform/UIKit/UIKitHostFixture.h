/*
 * Launches a headless application before each test and shuts it down afterwards, with a delegate
 * that logs its callbacks into m_Calls. Tests build SDL events, queue them with Push and then call
 * Turn; nothing is handled until the loop is turned. Time comes from m_Clock alone, which the main
 * run loop holds by address from before the launch until after the shutdown. A derived fixture
 * calls this SetUp first and this TearDown last.
 */
#pragma once

// Tests of the UIKit layer over the real host: SDL's offscreen video driver
// (headless), events injected through SDL_PushEvent, the run loop on a
// manual clock turned by hand.

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Window.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A delegate that writes down what it is told.
class RecordingDelegate : public uikit::ApplicationDelegate
{
public:
    // Refers to the fixture's list, which outlives the Shutdown call in TearDown.
    explicit RecordingDelegate(std::vector<std::string>& calls) : m_Calls(calls) {}
    bool WillFinishLaunching(uikit::Application&) override { return Note("will-finish-launching"); }
    bool DidFinishLaunching(uikit::Application&) override { return Note("did-finish-launching"); }
    void DidBecomeActive(uikit::Application&) override { Note("did-become-active"); }
    void WillResignActive(uikit::Application&) override { Note("will-resign-active"); }
    void DidEnterBackground(uikit::Application&) override { Note("did-enter-background"); }
    void WillEnterForeground(uikit::Application&) override { Note("will-enter-foreground"); }
    void DidReceiveMemoryWarning(uikit::Application&) override { Note("memory-warning"); }
    void WillTerminate(uikit::Application&) override { Note("will-terminate"); }
    void QuitRequested(uikit::Application& app) override
    {
        Note("quit-requested");
        // The base method runs too, so recording the request does not replace the default answer
        // to it.
        uikit::ApplicationDelegate::QuitRequested(app);
    }

private:
    // Returns true so that the two launch methods can record and agree to go on in one expression.
    bool Note(const char* call)
    {
        m_Calls.push_back(call);
        return true;
    }
    std::vector<std::string>& m_Calls;
};

class UIKitHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the launch, so that anything launching schedules already uses manual time.
        uikit::RunLoop::Main().SetClock(&m_Clock);
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        m_App = uikit::Application::Launch(options, [this] { return std::make_unique<RecordingDelegate>(m_Calls); });
        // The assertion leaves only this function, so a derived SetUp must check HasFatalFailure
        // before it goes on. The captured log tells why the launch failed.
        ASSERT_NE(m_App, nullptr) << m_Log.Text();
    }

    void TearDown() override
    {
        uikit::Application::Shutdown();
        // The main loop outlives the fixture, so it must not keep the address of m_Clock. This
        // comes after Shutdown, which may still need the clock.
        uikit::RunLoop::Main().SetClock(nullptr);
    }

    void Turn(int turns = 1)
    {
        for (int i = 0; i < turns; ++i)
            uikit::RunLoop::Main().RunOnce();
    }

    // Takes a copy because SDL_PushEvent wants a pointer to a non-const event. It returns 1 when
    // the event is queued, 0 when a filter drops it and a negative value on error. A failure here
    // ends Push but not the calling test.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    // For a size change, data1 and data2 are the new width and height.
    static SDL_Event WindowEvent(const uikit::Window& window, uint8_t event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window.HostWindowID();
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    // A window shown with a root controller whose view fills it.
    std::shared_ptr<uikit::Window> ShowWindow(uikit::Size size);

    LogCapture m_Log;
    // Timestamps in tests count from this 100.0, not from zero.
    uikit::ManualClock m_Clock{100.0};
    // Not owned: Shutdown ends the application, after which this pointer must not be used.
    uikit::Application* m_App = nullptr;
    std::vector<std::string> m_Calls;
};

#include "Platform/UIKit/ViewController.h"

// Inline because several test files include this header, and defined down here because it needs
// the ViewController header.
inline std::shared_ptr<uikit::Window> UIKitHostTest::ShowWindow(uikit::Size size)
{
    auto window = std::make_shared<uikit::Window>(uikit::Rect{{}, size});
    window->SetRootViewController(std::make_shared<uikit::ViewController>());
    window->MakeKeyAndVisible();
    return window;
}
