// The shell's frames end to end: CorvaMain headless on the game's data, the
// display link driving the engine's frames through the OpenGL ES device and
// the display surfaces, a display hook clearing the back buffer, and the
// presented frame read back from the layer, before and after a resize that
// rebuilds the surface.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <gmock/gmock.h>

#include <cstdio>

namespace
{
int g_HookFrames = 0;
const uikit::GLLayer* g_ObservedLayer = nullptr;

void ReportPresented(uikit::GLLayer& layer)
{
    unsigned char pixel[4] = {};
    glReadPixels(layer.DrawableWidth() / 2, layer.DrawableHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    std::fprintf(stderr, "presented %dx%d pixel %d %d %d %d\n", layer.DrawableWidth(), layer.DrawableHeight(), pixel[0],
                 pixel[1], pixel[2], pixel[3]);
}

// After the cameras: the whole back buffer in one colour, through the device.
void ClearDisplayHook(int32_t)
{
    GetGfxDevice()->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ++g_HookFrames;
    if (GetCorvaShellState().presentSuppressed)
        std::fprintf(stderr, "unpresented frame, engine %dx%d orientation %d\n", GetCurrentScreenWidth(),
                     GetCurrentScreenHeight(), GetActualScreenOrientation());
    CorvaAppController* controller = CorvaAppController::Current();
    DisplayConnection* display = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    if (display == nullptr || display->SurfaceGLES() == nullptr || !display->SurfaceGLES()->layer)
        return;
    uikit::GLLayer* layer = display->SurfaceGLES()->layer.get();
    if (layer != g_ObservedLayer)
    {
        layer->SetPresentObserver(&ReportPresented);
        g_ObservedLayer = layer;
    }
    // The window turns from portrait to landscape shape: the next turn of
    // the run loop delivers it.
    if (g_HookFrames == 6)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = controller->GetWindow()->HostWindowID();
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        const uikit::Size size = controller->GetWindow()->Bounds().size;
        e.window.data1 = int(size.height);
        e.window.data2 = int(size.width);
        SDL_PushEvent(&e);
        std::fprintf(stderr, "resizing to %dx%d\n", e.window.data1, e.window.data2);
    }
}
// The splash screen's clock runs ten seconds a reading: it is over after a
// few frames instead of covering the hook's colour.
double FastSplashClock()
{
    static double s_Now = 0.0;
    return s_Now += 10.0;
}

[[noreturn]] void RunShellWithClearHook(const std::string& bundle)
{
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    // A portrait screen.
    uikit::DisplayDescription screen;
    screen.name = "main";
    screen.bounds = uikit::Rect{{0, 0}, {320, 480}};
    screen.mode = uikit::ScreenMode{{320, 480}, 60.0};
    uikit::Screen::SetDisplaySource([screen] { return std::vector<uikit::DisplayDescription>{screen}; });
    SetSplashScreenClock(&FastSplashClock);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &ClearDisplayHook);
    static const char* argv[] = {"corva-player", "-headless", "-frames", "12"};
    std::exit(CorvaMain(4, argv));
}
} // namespace

// The real engine seams: no recording stands in for the device here.
class ShellFrameTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (testing_child::InChild())
            return;
        s_Bundle = (std::filesystem::temp_directory_path() / ("corva-shell-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(s_Bundle);
        s_Built = BuildDataBundle(CORVA_DATABUILD_PROGRAM, s_Bundle) == 0;
        setenv("CORVA_SHELL_FRAME_BUNDLE", s_Bundle.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        if (!testing_child::InChild())
            std::filesystem::remove_all(s_Bundle);
    }
    static inline std::string s_Bundle;
    static inline bool s_Built = false;
};

TEST_F(ShellFrameTest, CorvaMainPresentsTheEnginesFramesAndAgainAfterAResize)
{
    if (testing_child::InChild())
        RunShellWithClearHook(std::getenv("CORVA_SHELL_FRAME_BUNDLE"));
    ASSERT_TRUE(s_Built) << "corva-databuild failed";
    const testing_child::ChildResult run = testing_child::RunCurrentTestInChild({}, 120);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_THAT(run.output, testing::ContainsRegex("presented 320x480 pixel 255 0 0 255\n(.|\n)*"
                                                   "resizing to 480x320\n(.|\n)*"
                                                   "presented 480x320 pixel 255 0 0 255"));
    EXPECT_NE(std::string::npos, run.output.find("corva-player: 12 frames\n")) << run.output;
    // The turn: one rebuild, drawn once without presenting; the engine sees
    // the new size in landscape right (its 3).
    const size_t turn = run.output.find("resizing to 480x320\n");
    ASSERT_NE(std::string::npos, turn);
    const std::string after = run.output.substr(turn);
    const size_t firstPresent = after.find("presented 480x320");
    ASSERT_NE(std::string::npos, firstPresent);
    const std::string beforePresent = after.substr(0, firstPresent);
    size_t suppressed = 0;
    for (size_t at = beforePresent.find("unpresented frame"); at != std::string::npos;
         at = beforePresent.find("unpresented frame", at + 1))
        ++suppressed;
    EXPECT_EQ(1u, suppressed) << beforePresent;
    EXPECT_NE(std::string::npos, beforePresent.find("unpresented frame, engine 480x320 orientation 3\n"))
        << beforePresent;
}
