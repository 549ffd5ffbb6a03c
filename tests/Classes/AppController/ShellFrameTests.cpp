// The shell's frames end to end: CorvaMain headless on the game's data, the
// display link driving the engine's frames through the OpenGL ES device and
// the display surfaces, a display hook clearing the back buffer, and the
// presented frame read back from the layer, before and after a resize that
// rebuilds the surface.

#include "Classes/Corva/DisplayManager.h"
#include "Classes/CorvaAppController.h"
#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/MotionManager.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Platform/iOS/SensorInput.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Classes/AppController/AppControllerTestSupport.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Counts the hook's calls, which the steps below are timed by. Each run has a child process of its
// own, so it starts at zero.
int g_HookFrames = 0;
// The layer that already has the observer. Comparing against it installs the observer once a
// layer, and again if a rebuild brings a new one.
uikit::GLLayer* g_ObservedLayer = nullptr;

// The child can only speak through its output: the parent test matches these lines literally, so
// their wording is part of the test.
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
    // Pure red through the engine's device, which the present observer should read back as 255 0 0
    // 255.
    GetGfxDevice()->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ++g_HookFrames;
    // A frame drawn while presenting is suppressed never reaches the observer, so the hook reports
    // it itself. The parent counts these lines between the resize and the first new present.
    if (GetCorvaShellState().presentSuppressed)
        std::fprintf(stderr, "unpresented frame, engine %dx%d orientation %d\n", GetCurrentScreenWidth(),
                     GetCurrentScreenHeight(), GetActualScreenOrientation());
    CorvaAppController* controller = CorvaAppController::Current();
    DisplayConnection* display = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    // Until the main display has a surface with a layer there is nothing to observe. The count
    // above has gone up all the same.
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
        // Width and height change places: a window of 320 x 480 is reported as 480 x 320. Sent on
        // the sixth of twelve frames, it leaves frames on both sides to present each size.
        e.window.data1 = int(size.height);
        e.window.data2 = int(size.width);
        // SDL copies the event into its queue, so the local may go out of scope before the run
        // loop reads it.
        SDL_PushEvent(&e);
        std::fprintf(stderr, "resizing to %dx%d\n", e.window.data1, e.window.data2);
    }
}
// The splash screen's clock runs ten seconds a reading: it is over after a
// few frames instead of covering the hook's colour.
double FastSplashClock()
{
    // Kept between calls: the first reading is 10, the second 20, whatever the real time.
    static double s_Now = 0.0;
    return s_Now += 10.0;
}

// The child's whole run. The screen, the splash clock and the hook are put in place before
// CorvaMain, which doesn't return until the frames are done.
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
    // The frame limit ends the run. It must lie well beyond the frame of the resize, and the
    // parent looks for the same 12 in the closing line.
    static const char* argv[] = {"corva-player", "-headless", "-frames", "12"};
    // Exits with the player's own result, so the child never falls through into the parent's half
    // of the test.
    std::exit(CorvaMain(4, argv));
}
} // namespace

// The real engine seams: no recording stands in for the device here.
class ShellFrameTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The child uses the bundle its parent built, whose path it finds in the environment.
        // Building here again would delete that bundle under the same test.
        if (testing_child::InChild())
            return;
        if (!SharedBuildsFolder().empty())
        {
            // A shared bundle may serve other test programs, so s_Owned stays false and the
            // teardown leaves it in place.
            s_Bundle = SharedDataBundle(CORVA_DATABUILD_PROGRAM);
            s_Built = !s_Bundle.empty();
        }
        else
        {
            s_Bundle = (std::filesystem::temp_directory_path() / ("corva-shell-" + std::to_string(getpid()))).string();
            // A folder left by an earlier process with the same id would mix old data into the new
            // bundle.
            std::filesystem::remove_all(s_Bundle);
            s_Built = BuildDataBundle(CORVA_DATABUILD_PROGRAM, s_Bundle) == 0;
            s_Owned = true;
        }
        // Child processes inherit the environment, which is how the path reaches them. It is set
        // even after a failed build, so the tests check s_Built before they start a child.
        setenv("CORVA_SHELL_FRAME_BUNDLE", s_Bundle.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        if (s_Owned)
            std::filesystem::remove_all(s_Bundle);
    }
    // Static because one bundle serves the whole suite: building it is done once, not for each
    // test.
    static inline std::string s_Bundle;
    static inline bool s_Built = false;
    static inline bool s_Owned = false;
};

TEST_F(ShellFrameTest, CorvaMainPresentsTheEnginesFramesAndAgainAfterAResize)
{
    // In the child this call doesn't return; everything after it is the parent, judging the
    // child's output.
    if (testing_child::InChild())
        RunShellWithClearHook(std::getenv("CORVA_SHELL_FRAME_BUNDLE"));
    ASSERT_TRUE(s_Built) << "corva-databuild failed";
    const testing_child::ChildResult run = testing_child::RunCurrentTestInChild({}, 120);
    EXPECT_EQ(0, run.exitCode) << run.output;
    // The order is part of the check: a red frame in portrait, then the resize, then a red frame
    // in the new size. Other lines may stand between them.
    EXPECT_THAT(run.output, testing::ContainsRegex("presented 320x480 pixel 255 0 0 255\n(.|\n)*"
                                                   "resizing to 480x320\n(.|\n)*"
                                                   "presented 480x320 pixel 255 0 0 255"));
    EXPECT_NE(std::string::npos, run.output.find("corva-player: 12 frames\n")) << run.output;
    // The turn: one rebuild, drawn once without presenting; the engine sees
    // the new size in landscape right (its 3).
    const size_t turn = run.output.find("resizing to 480x320\n");
    ASSERT_NE(std::string::npos, turn);
    // Cut down to the stretch from the resize to the first present of the new size, so suppressed
    // frames from the launch are not counted.
    const std::string after = run.output.substr(turn);
    const size_t firstPresent = after.find("presented 480x320");
    ASSERT_NE(std::string::npos, firstPresent);
    const std::string beforePresent = after.substr(0, firstPresent);
    size_t suppressed = 0;
    // The search goes on one character after the last hit, so each line counts once. Two hits
    // would mean a second rebuild or a second hidden draw.
    for (size_t at = beforePresent.find("unpresented frame"); at != std::string::npos;
         at = beforePresent.find("unpresented frame", at + 1))
        ++suppressed;
    EXPECT_EQ(1u, suppressed) << beforePresent;
    EXPECT_NE(std::string::npos, beforePresent.find("unpresented frame, engine 480x320 orientation 3\n"))
        << beforePresent;
}

// ---- The device turns ----------------------------------------------------------------------------------

namespace
{
// The host reports this instance and the pushed sample carries it in its which field; the two must
// agree for the sample to count as this accelerometer's.
constexpr int32_t kTurnAccelerometer = 0x7a11;

// An accelerometer whose samples come as SDL's updates of one instance.
class TurnSensorHost : public uikit::MotionSensorHost
{
public:
    bool IsAvailable(uikit::MotionSensor sensor) override { return sensor == uikit::MotionSensor::kAccelerometer; }
    bool Start(uikit::MotionSensor sensor) override
    {
        // Starting another sensor must not clear the flag, hence the or with its old value.
        m_Started = m_Started || sensor == uikit::MotionSensor::kAccelerometer;
        return IsAvailable(sensor);
    }
    void Stop(uikit::MotionSensor sensor) override
    {
        if (sensor == uikit::MotionSensor::kAccelerometer)
            m_Started = false;
    }
    // No instance until the engine has started the accelerometer, so the sample of frame 8 also
    // depends on that start having happened.
    int32_t AccelerometerInstance() override { return m_Started ? kTurnAccelerometer : -1; }
    bool ReadGyroscope(uikit::GyroData&) override { return false; }
    bool ReadDeviceMotion(uikit::DeviceMotion&) override { return false; }

private:
    bool m_Started = false;
};

int g_TurnFrames = 0;
// Both switches are read from the test's command line before CorvaMain runs, and acted on in frame
// 2.
bool g_TurnPortraitOnly = false;
bool g_TurnStill = false;

// Whether views animate while the turn lays the game view out.
class TurnLayoutListener : public CorvaViewEventListener, public CorvaViewWillLayoutSubviewsHandler
{
public:
    void ViewWillLayoutSubviews(const uikit::Notification&) override
    {
        // Layouts before the turn are left out. The portrait-only run expects no such line at all,
        // so an earlier layout reported here would fail it.
        if (g_TurnFrames >= 3)
            std::fprintf(stderr, "layout animations %d\n", uikit::View::AreAnimationsEnabled() ? 1 : 0);
    }
};
// Registered by address and never removed, so it has to live as long as the shell.
TurnLayoutListener g_TurnLayouts;

void ReportTurnPresented(uikit::GLLayer& layer)
{
    std::fprintf(stderr, "presented %dx%d\n", layer.DrawableWidth(), layer.DrawableHeight());
}

// Frame 2: the portrait-only run disallows the other three; frame 3: the
// host reports the display turned to landscape (the device's 3); frame 8:
// an accelerometer sample of (0, -1, 0) in the device's frame, which frame
// 9 reads from the engine's queue.
void TurnDisplayHook(int32_t)
{
    // Counted before anything else, so the first call is frame 1 and the numbers printed match the
    // steps described above.
    ++g_TurnFrames;
    CorvaAppController* controller = CorvaAppController::Current();
    DisplayConnection* display = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    if (display != nullptr && display->SurfaceGLES() != nullptr && display->SurfaceGLES()->layer &&
        display->SurfaceGLES()->layer.get() != g_ObservedLayer)
    {
        g_ObservedLayer = display->SurfaceGLES()->layer.get();
        g_ObservedLayer->SetPresentObserver(&ReportTurnPresented);
    }
    ScreenManager& screen = GetScreenManager();
    // Printed before this frame's event is pushed, so frame 3 still shows 320x480 and orientation
    // 1, although the turn is asked for in that very call.
    std::fprintf(stderr, "frame %d screen %dx%d orientation %d\n", g_TurnFrames, screen.GetWidth(), screen.GetHeight(),
                 screen.GetScreenOrientation());
    if (g_TurnFrames == 2)
    {
        // Bit 1 is not in the list and stays as it is, so portrait remains allowed and the turn of
        // frame 3 has nowhere to go.
        if (g_TurnPortraitOnly)
            for (uint32_t bit : {2u, 4u, 8u})
                screen.SetAllowedOrientation(bit, false);
        if (g_TurnStill)
            GetPlayerSettingsPtr()->useAnimatedAutorotation = false;
        CorvaAddViewEventListener(&g_TurnLayouts);
    }
    // Turning may switch animations off for a while. By the last frame they must be on again in
    // each run, including the one that turns without animating.
    if (g_TurnFrames == 12)
        std::fprintf(stderr, "after the turn animations %d\n", uikit::View::AreAnimationsEnabled() ? 1 : 0);
    SDL_Event e;
    // One zeroed event serves both frames below. No call meets both conditions, so their fields
    // never mix.
    SDL_zero(e);
    if (g_TurnFrames == 3)
    {
        e.type = SDL_DISPLAYEVENT;
        e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
        // The event must name the display the window is on, or the turn would be reported for some
        // other screen.
        e.display.display = uint32_t(uikit::DisplayIndexOf(controller->GetWindow()->GetScreen().get()));
        e.display.data1 = SDL_ORIENTATION_LANDSCAPE;
        SDL_PushEvent(&e);
    }
    if (g_TurnFrames == 8)
    {
        e.type = SDL_SENSORUPDATE;
        e.sensor.which = kTurnAccelerometer;
        // SDL's m/s^2 with gravity pointing up: the device's -1 g along y.
        e.sensor.data[1] = 9.80665f;
        e.sensor.timestamp_us = 5000000;
        SDL_PushEvent(&e);
    }
    if (g_TurnFrames == 9)
    {
        std::vector<CorvaAcceleration> samples;
        // Hands over what the queue holds. The pushed sample is (0, -1, 0) for the device: after
        // the turn (-y, x) makes it (1, 0, 0), and in portrait it stays (0, -1, 0).
        CorvaTakeAccelerationEvents(samples);
        for (const CorvaAcceleration& sample : samples)
            // Plus zero: a negated zero prints as 0.
            std::fprintf(stderr, "acceleration %.3f %.3f %.3f\n", sample.acceleration.x + 0.0f,
                         sample.acceleration.y + 0.0f, sample.acceleration.z + 0.0f);
    }
}

[[noreturn]] void RunShellWithTurnHook(const std::string& bundle)
{
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    // The player's own command line replaces the test's.
    g_TurnPortraitOnly = HasCommandLineArgument("turnPortraitOnly");
    g_TurnStill = HasCommandLineArgument("turnStill");
    uikit::DisplayDescription screen;
    screen.name = "main";
    screen.bounds = uikit::Rect{{0, 0}, {320, 480}};
    screen.mode = uikit::ScreenMode{{320, 480}, 60.0};
    uikit::Screen::SetDisplaySource([screen] { return std::vector<uikit::DisplayDescription>{screen}; });
    // Static, because the motion manager keeps only the address and uses it all through the run.
    static TurnSensorHost sensors;
    uikit::MotionManager::SetSensorHostForTesting(&sensors);
    SetSplashScreenClock(&FastSplashClock);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &TurnDisplayHook);
    // Frame 12 is the last one and the parent reads the final orientation from its line, so a
    // change here has to be made in the cases below too.
    static const char* argv[] = {"corva-player", "-headless", "-frames", "12"};
    std::exit(CorvaMain(4, argv));
}
} // namespace

TEST_F(ShellFrameTest, TheDeviceTurnedToLandscapeTurnsTheScreenWhereEveryOrientationIsAllowed)
{
    if (testing_child::InChild())
        RunShellWithTurnHook(std::getenv("CORVA_SHELL_FRAME_BUNDLE"));
    ASSERT_TRUE(s_Built) << "corva-databuild failed";
    // One child for each row. The first two turn alike and differ only in whether the layout sees
    // animations on; the third must not turn, though it gets the same display event.
    const struct
    {
        const char* argument;
        const char* after;
        const char* presented;
        const char* acceleration;
        // What the turn's layout saw; empty where nothing turns.
        const char* turnLayout;
    } cases[] = {
        // Landscape left, the engine's 3: (x, y) of the device become (-y, x).
        {nullptr, "frame 12 screen 480x320 orientation 3\n", "presented 480x320\n", "acceleration 1.000 0.000 0.000\n",
         "layout animations 1\n"},
        {"-turnStill", "frame 12 screen 480x320 orientation 3\n", "presented 480x320\n",
         "acceleration 1.000 0.000 0.000\n", "layout animations 0\n"},
        {"-turnPortraitOnly", "frame 12 screen 320x480 orientation 1\n", "presented 320x480\n",
         "acceleration 0.000 -1.000 0.000\n", ""},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments;
        if (c.argument != nullptr)
            arguments.push_back(c.argument);
        const testing_child::ChildResult run = testing_child::RunCurrentTestInChild(arguments, 120);
        // An empty entry asks for the opposite: no layout line of either kind, since a layout with
        // animations off would also mean that something turned.
        if (*c.turnLayout != '\0')
            EXPECT_NE(std::string::npos, run.output.find(c.turnLayout)) << run.output;
        else
            EXPECT_EQ(std::string::npos, run.output.find("layout animations")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("after the turn animations 1\n")) << run.output;
        EXPECT_EQ(0, run.exitCode) << run.output;
        // The common starting point: without it, a screen that was in landscape from the start
        // would pass as turned.
        EXPECT_NE(std::string::npos, run.output.find("frame 3 screen 320x480 orientation 1\n")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.after)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.acceleration)) << run.output;
        // The last presented frame has the screen's size.
        const size_t last = run.output.rfind("presented ");
        ASSERT_NE(std::string::npos, last) << run.output;
        // The expected text ends in a line break, so the comparison takes in the whole size and
        // not just its first digits.
        EXPECT_EQ(c.presented, run.output.substr(last, std::strlen(c.presented))) << run.output;
    }
}

// ---- The surface rebuilt: a resize and a multisampled quality level -----------------------------------

namespace
{
int g_SurfaceFrames = 0;

// A white triangle over the lower-right half of the back buffer, its edge
// the diagonal, drawn in GL of our own; the device's bindings are put back.
void DrawDiagonalTriangle()
{
    static GLuint s_Program = 0, s_Array = 0, s_Buffer = 0;
    // Built on the first call, when the device's context is current, and reused for the remaining
    // frames.
    if (s_Program == 0)
    {
        const char* vertex = "#version 300 es\nlayout(location = 0) in vec2 p;\n"
                             "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fragment = "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
                               "void main() { c = vec4(1.0); }\n";
        s_Program = glCreateProgram();
        for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(s_Program, shader);
            // A shader still attached is only marked for deletion; it goes with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(s_Program);
        // Lower left, lower right, upper right: the long edge runs from (-1, -1) to (1, 1) and
        // crosses the middle row at the middle of the screen, where the observer looks.
        const float corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
        glGenVertexArrays(1, &s_Array);
        glGenBuffers(1, &s_Buffer);
        GLint buffer = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        GLint array = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
        glBindVertexArray(s_Array);
        glBindBuffer(GL_ARRAY_BUFFER, s_Buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The attribute pointer has already recorded s_Buffer in the vertex array, so putting the
        // device's bindings back doesn't undo the setup.
        glBindVertexArray(GLuint(array));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    }
    // The device doesn't know about this drawing, and state changed behind its back could spoil
    // its next draw. What is changed here is read first and put back after the draw.
    GLint program = 0, array = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE);
    // Blending, depth, culling or a colour mask left by the engine could hide the triangle or tint
    // it, and the edge would then read as missing or falsely partial.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(s_Program);
    glBindVertexArray(s_Array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(GLuint(array));
    glUseProgram(GLuint(program));
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (blend)
        glEnable(GL_BLEND);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (cull)
        glEnable(GL_CULL_FACE);
}

// The presented frame's size, and whether a pixel along the middle row
// near the edge is partly covered (neither black nor white).
void ReportEdgePresented(uikit::GLLayer& layer)
{
    const int width = layer.DrawableWidth(), height = layer.DrawableHeight();
    unsigned char row[64 * 4] = {};
    // Centres the 64 pixels on the point where the diagonal crosses this row: 128 to 191 at a
    // width of 320, 288 to 351 at 640. The drawable must be at least 64 wide.
    const int x0 = width / 2 - 32;
    glReadPixels(x0, height / 2, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    bool partial = false, white = false, black = false;
    for (int i = 0; i < 64; ++i)
    {
        // Red alone is enough, as the picture is black, white or a grey between them. With two
        // samples a pixel covered by one reads about 128, well between the limits of 16 and 240.
        partial = partial || (row[i * 4] > 16 && row[i * 4] < 240);
        white = white || row[i * 4] >= 240;
        black = black || row[i * 4] <= 16;
    }
    // One partly covered pixel is enough for partial. Sharp needs both colours in the row, so an
    // empty or fully covered one reads as missing and not as a clean edge.
    std::fprintf(stderr, "presented %dx%d edge %s\n", width, height,
                 partial ? "partial" : (white && black ? "sharp" : "missing"));
}

// Frame 1: a quality level without anti-aliasing becomes the current one;
// frame 4: the window grows from 320 x 240 to 640 x 360; frame 9: a level
// with anti-aliasing becomes the current one.
void SurfaceDisplayHook(int32_t)
{
    ++g_SurfaceFrames;
    GfxDevice* device = GetGfxDevice();
    // Black first, then the white triangle: any grey in the presented row can only come from the
    // edge.
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DrawDiagonalTriangle();
    CorvaAppController* controller = CorvaAppController::Current();
    DisplayConnection* display = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    CorvaDisplaySurfaceGLES* surface = display != nullptr ? display->SurfaceGLES() : nullptr;
    if (surface != nullptr && surface->layer && surface->layer.get() != g_ObservedLayer)
    {
        g_ObservedLayer = surface->layer.get();
        g_ObservedLayer->SetPresentObserver(&ReportEdgePresented);
    }
    ScreenManager& screen = GetScreenManager();
    // The engine's screen, the target it draws into and the surface's sample count in one line, so
    // the parent can see all three follow a rebuild. Without a surface the count reads -1.
    std::fprintf(stderr, "frame %d screen %dx%d target %dx%d samples %d\n", g_SurfaceFrames, screen.GetWidth(),
                 screen.GetHeight(), device->GetActiveRenderTargetWidth(), device->GetActiveRenderTargetHeight(),
                 surface != nullptr ? surface->sampleCount : -1);
    if (g_SurfaceFrames == 4)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = controller->GetWindow()->HostWindowID();
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        // Both the size and the shape change, so a target that kept its old size, or followed only
        // one side, shows up in the frame line.
        e.window.data1 = 640;
        e.window.data2 = 360;
        SDL_PushEvent(&e);
    }
    if (g_SurfaceFrames == 1 || g_SurfaceFrames == 9)
    {
        const int32_t antiAliasing = g_SurfaceFrames == 1 ? 0 : 2;
        QualitySettings* quality = GetQualitySettingsPtr();
        const std::vector<QualitySetting>& levels = quality->GetLevels();
        // Takes the first level with exactly this setting from the game's own data. If there is
        // none, no line is printed and the parent's pattern fails for want of it.
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].antiAliasing == antiAliasing)
            {
                quality->SetCurrentIndex(int32_t(i));
                std::fprintf(stderr, "quality level %s\n", levels[i].name.c_str());
                break;
            }
    }
}

[[noreturn]] void RunShellWithSurfaceHook(const std::string& bundle)
{
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    uikit::DisplayDescription screen;
    screen.name = "main";
    screen.bounds = uikit::Rect{{0, 0}, {320, 240}};
    screen.mode = uikit::ScreenMode{{320, 240}, 60.0};
    uikit::Screen::SetDisplaySource([screen] { return std::vector<uikit::DisplayDescription>{screen}; });
    SetSplashScreenClock(&FastSplashClock);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &SurfaceDisplayHook);
    // Frame 9 asks for the last rebuild and the parent reads frame 12 and a present after it, so
    // the run needs the few frames beyond.
    static const char* argv[] = {"corva-player", "-headless", "-frames", "14"};
    std::exit(CorvaMain(4, argv));
}
} // namespace

TEST_F(ShellFrameTest, AResizeAndAMultisampledQualityLevelRebuildTheSurfaceTheEngineDrawsInto)
{
    if (testing_child::InChild())
        RunShellWithSurfaceHook(std::getenv("CORVA_SHELL_FRAME_BUNDLE"));
    ASSERT_TRUE(s_Built) << "corva-databuild failed";
    const testing_child::ChildResult run = testing_child::RunCurrentTestInChild({}, 120);
    EXPECT_EQ(0, run.exitCode) << run.output;
    // In order: the first size, sharp; the new size, the screen and the
    // active target following, still sharp; the multisampled rebuild,
    // whose edge pixels are partly covered.
    EXPECT_THAT(run.output, testing::ContainsRegex("quality level [A-Za-z ]+\n(.|\n)*"
                                                   "frame 3 screen 320x240 target 320x240 samples 0\n(.|\n)*"
                                                   "presented 320x240 edge sharp\n(.|\n)*"
                                                   "frame 7 screen 640x360 target 640x360 samples 0\n(.|\n)*"
                                                   "presented 640x360 edge sharp\n(.|\n)*"
                                                   "quality level [A-Za-z ]+\n(.|\n)*"
                                                   "frame 12 screen 640x360 target 640x360 samples 2\n(.|\n)*"
                                                   "presented 640x360 edge partial\n"))
        << run.output;
}
