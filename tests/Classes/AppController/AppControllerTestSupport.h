#pragma once

// Tests of the application delegate over the real layer (headless, events
// injected, the run loop turned by hand on a manual clock) and the real
// engine started on the game's data, with the later parts' steps recorded.
// Every test that launches runs in a child process of its own.

#include "Classes/CorvaAppController.h"
#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/TestPaths.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

typedef std::vector<std::string> Calls;

inline char g_MainDisplayMarker;

inline CorvaShellSeams MakeRecordingShellSeams()
{
    CorvaShellSeams seams;
    seams.selectRenderingAPI = [](CorvaAppController&)
    {
        NoteSeamCall("selectRenderingAPI");
        return 3;
    };
    seams.initializeViewForAPI = [](CorvaAppController&, int32_t api)
    { NoteSeamCall("initializeViewForAPI " + std::to_string(api)); };
    seams.createCorvaView = [](CorvaAppController&)
    {
        NoteSeamCall("createCorvaView");
        return std::make_shared<uikit::View>(uikit::Rect{{}, {320, 480}});
    };
    seams.initializeDisplayManager = [] { NoteSeamCall("initializeDisplayManager"); };
    seams.mainDisplay = []
    {
        NoteSeamCall("mainDisplay");
        return reinterpret_cast<DisplayConnection*>(&g_MainDisplayMarker);
    };
    seams.createDisplayWithWindowAndView = [](DisplayConnection* display, uikit::Window* window, uikit::View* view)
    {
        const CorvaAppController* controller = CorvaAppController::Current();
        const bool theirs = controller != nullptr && display == controller->GetMainDisplay() &&
                            window == controller->GetWindow() && view == controller->GetCorvaView();
        NoteSeamCall(theirs && window != nullptr && view != nullptr ? "createDisplayWithWindowAndView"
                                                                    : "createDisplayWithWindowAndView of others");
    };
    seams.createUI = [](CorvaAppController& controller)
    {
        NoteSeamCall("createUI");
        controller.SetRootViewController(std::make_shared<uikit::ViewController>());
        controller.SetRootView(std::make_shared<uikit::View>(uikit::Rect{{}, {320, 480}}));
    };
    seams.showGameUI = [](CorvaAppController&)
    {
        NoteSeamCall("showGameUI");
        GetCorvaShellState().engineStarted = true;
    };
    seams.createDisplayLink = [](CorvaAppController&) { NoteSeamCall("createDisplayLink"); };
    seams.destroyDisplayLink = [](CorvaAppController&) { NoteSeamCall("destroyDisplayLink"); };
    // The extra frame of a resign runs the engine's frame, as the frame loop's would.
    seams.repaint = [](CorvaAppController&)
    {
        NoteSeamCall("repaint");
        CorvaPlayerLoop();
    };
    seams.recreateGLESSurfaceIfNeeded = [](CorvaAppController&) { NoteSeamCall("recreateGLESSurfaceIfNeeded"); };
    seams.updateDisplayListInCorva = [] { NoteSeamCall("updateDisplayListInCorva"); };
    seams.initializeKeyboard = [] { NoteSeamCall("initializeKeyboard"); };
    seams.stopSensors = [] { NoteSeamCall("stopSensors"); };
    return seams;
}

// A controller that notes its hook and its snapshots.
class RecordingAppController : public CorvaAppController
{
public:
    void PreStartCorva() override { NoteSeamCall("preStartCorva"); }
    std::shared_ptr<uikit::View> CreateSnapshotView() override
    {
        NoteSeamCall("createSnapshotView");
        return CorvaAppController::CreateSnapshotView();
    }
};

// A recording controller that notes its root-controller switches.
class TransitionNotingController : public RecordingAppController
{
public:
    void WillTransitionToViewController(uikit::ViewController* to, uikit::ViewController*) override
    {
        const auto* locked = dynamic_cast<const CorvaLockedViewController*>(to);
        NoteSeamCall(locked != nullptr ? "transition to " + std::to_string(locked->LockedOrientation())
                                       : std::string("transition to autorotating"));
    }
};

// The game's data, built once by the first process that needs it; its
// children find it through the environment.
class AppControllerTest : public testing::Test
{
protected:
    static constexpr const char* kBundleVariable = "CORVA_SHELL_TEST_BUNDLE";

    static void SetUpTestSuite()
    {
        if (const char* bundle = std::getenv(kBundleVariable))
        {
            s_Bundle = bundle;
            return;
        }
        if (!SharedBuildsFolder().empty())
        {
            s_Bundle = SharedDataBundle(CORVA_DATABUILD_PROGRAM);
            s_Built = !s_Bundle.empty();
        }
        else
        {
            s_Bundle = (std::filesystem::temp_directory_path() / ("corva-app-" + std::to_string(getpid()))).string();
            std::filesystem::remove_all(s_Bundle);
            s_Built = BuildDataBundle(CORVA_DATABUILD_PROGRAM, s_Bundle) == 0;
            s_OwnFolder = true;
        }
        s_Owner = true;
        setenv(kBundleVariable, s_Bundle.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        if (!s_Owner)
            return;
        if (s_OwnFolder)
            std::filesystem::remove_all(s_Bundle);
        unsetenv(kBundleVariable);
    }

    // In the parent: checks the data and runs the test in a child, answering
    // false. In the child: true, with the layer's clock and bundle set.
    bool InTestChild()
    {
        if (!testing_child::InChild())
        {
            if (s_Owner)
            {
                EXPECT_TRUE(s_Built) << "corva-databuild failed";
            }
            testing_child::DelegateToChild({});
            return false;
        }
        setenv("CORVA_BUNDLE_PATH", s_Bundle.c_str(), 1);
        uikit::RunLoop::Main().SetClock(&m_Clock);
        GetCorvaShellSeams() = MakeRecordingShellSeams();
        return true;
    }

    // Launches headless with a recording controller; the engine starts
    // without graphics on the way.
    template <class Controller = RecordingAppController> Controller& Launch()
    {
        // As the process entry does first; the child keeps its mark.
        static const char* argv[] = {"corva", "-testChild"};
        CorvaFillOSVersionFlags();
        CorvaInitRuntime(2, argv);
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        m_App = uikit::Application::Launch(options, [] { return NewAppController<Controller>(); });
        EXPECT_NE(nullptr, m_App);
        return *static_cast<Controller*>(m_App->GetDelegate());
    }

    // Launch, the first activation and the start on the turn after it.
    RecordingAppController& LaunchAndStart()
    {
        RecordingAppController& controller = Launch();
        Turn(2);
        EXPECT_TRUE(GetCorvaShellState().engineStarted);
        GetEngineSeamRecord().calls.clear();
        return controller;
    }

    void Turn(int turns = 1)
    {
        for (int i = 0; i < turns; ++i)
            uikit::RunLoop::Main().RunOnce();
    }

    // The host's focus event for the controller's window.
    void PushFocus(bool focused)
    {
        CorvaAppController* controller = CorvaAppController::Current();
        ASSERT_NE(nullptr, controller);
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = controller->GetWindow()->HostWindowID();
        e.window.event = focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError();
    }

    static Calls TakeCalls()
    {
        Calls taken;
        taken.swap(GetEngineSeamRecord().calls);
        return taken;
    }

    // The lifecycle lines among what was printed.
    static Calls LifecycleLines(const std::string& output)
    {
        Calls lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            if (line.rfind("-> ", 0) == 0 || line.rfind("WARNING -> ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    ScopedRecordingEngineSeams m_EngineSeams;
    uikit::ManualClock m_Clock{100.0};
    uikit::Application* m_App = nullptr;

    static inline std::string s_Bundle;
    static inline bool s_Built = false;
    static inline bool s_Owner = false;
    // A folder of this process, removed with the suite; not a shared build.
    static inline bool s_OwnFolder = false;
};
