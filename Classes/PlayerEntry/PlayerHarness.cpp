/*
 * Drives the game from the command line for repeatable runs: it parses switches, replays recorded
 * input and keeps pictures, sound and statistics for a summary. PlayerMain installs one harness
 * around CorvaMain. BeforeFrame then sets up the present observer and delivers the frame's input,
 * and AfterFrame times the frame, pumps the audio and writes hashes and pictures. Pictures arrive
 * through Presented, possibly on a render thread, so the capture is shared under m_CaptureLock.
 * Callbacks that carry no context find the harness through s_Active. Finish has to run after the
 * last frame and before the files' results are relied on.
 */
#include "Classes/PlayerEntry/PlayerHarness.h"

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Classes/CorvaAppController.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Window.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Player/DamagedGameData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <png.h>
#include <xxhash.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>

namespace player
{
namespace
{
// The installed harness. The callbacks below are plain functions and reach it through this
// pointer; it is null outside Install and Uninstall, so they test it first.
PlayerHarness* s_Active = nullptr;
// The fixed clock's reading when the harness was installed.
double s_ClockStart = 0.0;
// Replays start from the same random numbers.
constexpr uint32_t kFixedRandomSeed = 1;
constexpr double kMaxFrameTime = 1.0;
// The screen-size switches' range.
constexpr int32_t kMinScreenSize = 64;
constexpr int32_t kMaxScreenSize = 8192;
// The headless display's size, which one size switch alone keeps the other
// side of.
constexpr int32_t kHeadlessWidth = 1024;
constexpr int32_t kHeadlessHeight = 768;
// A headless run that nothing else ends: 15 s of play on a fixed clock of
// 1/30 s a frame, which ends on the title screen shown whole (its text and
// start control faded in, the background level's echoes on its walls).
constexpr int32_t kFirstLookFrames = 450;
constexpr double kFirstLookFrameTime = 1.0 / 30.0;

// SIGTERM or SIGINT, once one has come: the run then ends through the quit
// path at the end of the frame, with its summary.
volatile std::sig_atomic_t s_StopSignal = 0;
// The handlers found at Install, which Uninstall puts back.
struct sigaction s_PreviousTerm = {};
struct sigaction s_PreviousInt = {};

// Just stores the number, since little else is allowed inside a signal handler. AfterFrame looks
// at it once a frame and does the real work.
void StopOnSignal(int signal)
{
    s_StopSignal = signal;
}

// Seconds since Install on the run loop's clock, so the engine's time and the splash screen's
// start from 0 whatever the clock read before.
double FixedClockSeconds()
{
    return s_Active != nullptr ? uikit::RunLoop::Main().GetClock().Now() - s_ClockStart : 0.0;
}

// Real time even when the run is on the fixed clock: frame costs are measured with it.
double RealSeconds()
{
    return uikit::SystemClock().Now();
}

void SceneAwoke(int32_t handle, LoadedObjectQueue&, int32_t)
{
    if (s_Active == nullptr)
        return;
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    // A scene whose record is not found is still noted, with an empty name, so the count of scenes
    // stays right.
    const SceneRecord* scene = scenes != nullptr ? scenes->GetSceneByHandle(handle) : nullptr;
    s_Active->NoteSceneEntered(scene != nullptr ? scene->name.c_str() : "");
}

// The game's analytics seam: a finished level reports its attempt time
// first. Every hit goes on to a tracker installed before.
const Game::AnalyticsTracker::Hits* s_PreviousTracker = nullptr;

// The game's analytics screens: the level select's, and each level's start
// ("Level 12 normal - <name>").
void ScreenViewHit(System::String* screen)
{
    if (s_Active != nullptr)
        s_Active->NoteScreenViewed(System::String::ToUtf8(screen));
    if (s_PreviousTracker != nullptr)
        s_PreviousTracker->screenView(screen);
}

void EventHit(System::String* category, System::String* action, System::String* label, const int64_t* value)
{
    if (s_PreviousTracker != nullptr)
        s_PreviousTracker->eventHit(category, action, label, value);
}

void TimingHit(System::String* category, System::String* timingName, int64_t milliseconds, System::String* label)
{
    // Of the timings reported, the attempt time alone marks a finished level, and its category is
    // noted as the level's name. Other timings are just passed on.
    if (s_Active != nullptr && System::String::ToUtf8(timingName) == GameLiterals::AttemptTimeName)
        s_Active->NoteLevelCompleted(System::String::ToUtf8(category));
    if (s_PreviousTracker != nullptr)
        s_PreviousTracker->timingHit(category, timingName, milliseconds, label);
}

// Uninstall compares this object's address with the shared tracker to see whether the harness's is
// still in place.
const Game::AnalyticsTracker::Hits kCompletionTracker = {&ScreenViewHit, &EventHit, &TimingHit};

// ---- switches ----

bool ParseWhole(const char* text, int32_t low, int32_t high, int32_t& value)
{
    // The whole text must be a number: "12x", "+5" and an empty text all fail. The value may have
    // been written even when false is returned, as for "12x" or a number outside the range, so
    // callers must not use it then.
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= low && value <= high;
}

// A switch matches "-name" and "--name".
bool IsSwitch(const char* argument, const char* name)
{
    if (argument[0] != '-')
        return false;
    // Takes off one dash or two; the rest must match exactly, upper and lower case included.
    const char* rest = argument[1] == '-' ? argument + 2 : argument + 1;
    return std::strcmp(rest, name) == 0;
}

// The switches the engine itself reads from the command line (matched
// without regard to case, as it does); the one with a value takes the
// argument after it unless that is a switch. Any other is a mistake.
bool IsEngineSwitch(int argc, const char* const* argv, int& i)
{
    static const char* const kFlags[] = {"automated",  "batchmode",     "debugallocator", "force-clamped",
                                         "force-desktop-glcontext",     "force-gfx-direct",
                                         "force-gfx-jobs",              "force-gfx-mt",   "force-gfx-st",
                                         "force-metal", "no-extensions", "runEditorTests", "runTests"};
    const char* argument = argv[i];
    if (argument[0] != '-')
        return false;
    const char* name = argument[1] == '-' ? argument + 2 : argument + 1;
    for (const char* flag : kFlags)
        if (strcasecmp(name, flag) == 0)
            return true;
    if (strcasecmp(name, "stackTraceLogType") != 0)
        return false;
    // Moving the index past the value keeps the caller's loop from reading it as a switch of its
    // own. A missing value is no error here.
    if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-')
        ++i;
    return true;
}

std::string Hex(uint64_t value)
{
    // Sixteen digits and the terminating zero. Leading zeros are kept, so hashes line up and
    // compare as text.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A float WAV file of the loopback mix, its sizes written at the end.
bool WriteWavHeader(FILE* file, int32_t rate, int32_t channels, uint64_t frames)
{
    // The data size field has 32 bits. The cap leaves room for the 36 added to it below, so
    // neither size can wrap in a very long run. One second of stereo at 48000 Hz is 48000 * 2 * 4
    // = 384000 bytes.
    const uint32_t bytes = uint32_t(std::min<uint64_t>(frames * uint64_t(channels) * 4u, 0xffffffffu - 50u));
    // The bytes go out lowest first, as the format wants, whatever the machine's own order.
    auto u32 = [file](uint32_t v)
    {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return std::fwrite(b, 1, 4, file) == 4;
    };
    auto u16 = [file](uint16_t v)
    {
        const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return std::fwrite(b, 1, 2, file) == 2;
    };
    // Starts at the beginning of the file, so the same function writes the first header with no
    // frames and the final one over it. It leaves the position at byte 44, right where the samples
    // begin. Format 3 is floating point, and the RIFF size of 36 plus the data leaves out the
    // first 8 bytes.
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite("RIFF", 1, 4, file) == 4 && u32(36 + bytes) &&
           std::fwrite("WAVEfmt ", 1, 8, file) == 8 && u32(16) && u16(3) && u16(uint16_t(channels)) &&
           u32(uint32_t(rate)) && u32(uint32_t(rate * channels * 4)) && u16(uint16_t(channels * 4)) && u16(32) &&
           std::fwrite("data", 1, 4, file) == 4 && u32(bytes);
}
} // namespace

// ---- the last presented frame ----

struct PlayerHarness::Capture
{
    // The frame the pixels belong to. The run's frames count from 1, so 0 means that none was
    // captured.
    int32_t frame = 0;
    int width = 0;
    int height = 0;
    // Four bytes a pixel with no padding between rows, the bottom row first.
    std::vector<unsigned char> rgba;
};

// ---- the loopback mix ----

struct PlayerHarness::AudioCapture
{
    // The sound system this capture was made for; a different one makes PumpAudio start a new
    // capture.
    FMOD::System* system = nullptr;
    // Stays 0 when the mix format could not be read, and PumpAudio then leaves the capture alone.
    int32_t rate = 0;
    int32_t channels = 0;
    // Runs over all the samples of the capture, while frameHash covers one frame's.
    XXH3_state_t* hash = nullptr;
    FILE* wav = nullptr;
    std::vector<float> block;
    // Of the last frame.
    uint64_t frameHash = 0;
    float framePeak = 0.0f;

    // A new XXH3 state has to be reset before its first update.
    AudioCapture() : hash(XXH3_createState()) { XXH3_64bits_reset(hash); }
    ~AudioCapture()
    {
        if (wav != nullptr)
            std::fclose(wav);
        XXH3_freeState(hash);
    }
};

// ---- the recorded input through the shell's event path ----

class PlayerHarness::Replay
{
public:
    // Keeps a reference, so the input must outlive the replay; the harness passes its own member.
    explicit Replay(const RecordedInput& input) : m_Input(input) {}
    ~Replay() { DetachPads(); }

    // The events of the frame as the host's events, then the host's queue
    // dispatched as a window's is.
    void Deliver(int32_t frame)
    {
        bool pushed = false;
        // Walks forward through events that must be sorted by frame. Those of earlier frames are
        // passed over without being sent, so a frame that was never delivered does not pour its
        // input into a later one.
        while (m_Next < m_Input.events.size() && m_Input.events[m_Next].frame <= frame)
        {
            const RecordedEvent& event = m_Input.events[m_Next++];
            // Push stands to the left of the "or", so it is called for each event even after an
            // earlier one has succeeded.
            if (event.frame == frame)
                pushed = Push(event) || pushed;
        }
        // Dispatched at once, so that the frame about to run already sees the input.
        if (pushed)
            uikit::RunLoop::Main().AcceptInputOnce();
    }

    void DetachPads()
    {
        // SDL closed them itself if it was shut down first.
        if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0)
            for (Pad& pad : m_Pads)
                if (pad.joystick != nullptr)
                {
                    SDL_JoystickClose(pad.joystick);
                    // A device's index can shift as others come and go, so the virtual device is
                    // looked up by the instance id noted when it was opened.
                    for (int device = 0; device < SDL_NumJoysticks(); ++device)
                        if (SDL_JoystickGetDeviceInstanceID(device) == pad.id)
                        {
                            SDL_JoystickDetachVirtual(device);
                            break;
                        }
                }
        // Cleared pads make a second call harmless: Uninstall detaches them and the destructor
        // does so again.
        for (Pad& pad : m_Pads)
            pad = Pad();
    }

private:
    struct Pad
    {
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID id = -1;
    };

    // Turns one recorded event into an SDL event on the queue, or sets a pad's state directly.
    // True means there is something for the run loop to dispatch.
    bool Push(const RecordedEvent& recorded)
    {
        uikit::Window* window = uikit::Window::KeyWindow();
        const uint32_t windowID = window != nullptr ? window->HostWindowID() : 0;
        SDL_Event e;
        // Clears the fields that are not set below, such as timestamps and modifiers.
        SDL_zero(e);
        switch (recorded.kind)
        {
        case RecordedKind::kTouch:
            e.type = recorded.action == RecordedAction::kDown   ? SDL_FINGERDOWN
                     : recorded.action == RecordedAction::kMove ? SDL_FINGERMOTION
                                                                : SDL_FINGERUP;
            // All fingers share one touch device and are told apart by the recorded index.
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = recorded.index;
            e.tfinger.x = float(recorded.x);
            e.tfinger.y = float(recorded.y);
            e.tfinger.pressure = 1.0f;
            e.tfinger.windowID = windowID;
            break;
        case RecordedKind::kMouse:
            if (recorded.action == RecordedAction::kMove)
            {
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = windowID;
                e.motion.state = m_MouseDown ? SDL_BUTTON_LMASK : 0;
                e.motion.x = int32_t(recorded.x);
                e.motion.y = int32_t(recorded.y);
                // SDL reports a motion also as the distance from the last position. A move from
                // (100, 50) to (130, 40) gives 30 and -10.
                e.motion.xrel = e.motion.x - m_MouseX;
                e.motion.yrel = e.motion.y - m_MouseY;
            }
            else
            {
                // Remembered for the moves that follow, whose state must show the button as held
                // for a drag to be seen as one.
                m_MouseDown = recorded.action == RecordedAction::kDown;
                e.type = m_MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = windowID;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = m_MouseDown ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = int32_t(recorded.x);
                e.button.y = int32_t(recorded.y);
            }
            // Kept for clicks as well as moves, so the next move's distance starts from where the
            // pointer really was.
            m_MouseX = int32_t(recorded.x);
            m_MouseY = int32_t(recorded.y);
            break;
        case RecordedKind::kKey:
            e.type = recorded.action == RecordedAction::kDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = windowID;
            e.key.state = recorded.action == RecordedAction::kDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = SDL_Scancode(recorded.code);
            // The symbol is looked up from the scancode in the current keyboard layout.
            e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(recorded.code));
            break;
        case RecordedKind::kOrientation:
        {
            // The host reports its display turned, as a device would; the
            // engine's 1 to 4 are SDL's portrait, portrait flipped,
            // landscape and landscape flipped.
            static const int32_t kHostOrientations[] = {SDL_ORIENTATION_PORTRAIT, SDL_ORIENTATION_PORTRAIT_FLIPPED,
                                                        SDL_ORIENTATION_LANDSCAPE, SDL_ORIENTATION_LANDSCAPE_FLIPPED};
            const std::shared_ptr<uikit::Screen> screen = window != nullptr ? window->GetScreen() : uikit::Screen::Main();
            e.type = SDL_DISPLAYEVENT;
            e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
            // A screen with no display index falls back to display 0.
            e.display.display = uint32_t(std::max(0, uikit::DisplayIndexOf(screen.get())));
            // The recorded index must be 1 to 4: 1 picks the first entry, portrait, and 4 the
            // last, landscape flipped.
            e.display.data1 = kHostOrientations[recorded.index - 1];
            break;
        }
        case RecordedKind::kPadButton:
        case RecordedKind::kPadAxis:
            // A pad's state goes to its virtual device; SDL's event pump
            // brings it to the controller as a real pad's.
            return SetPad(recorded);
        case RecordedKind::kEnd:
            return false;
        }
        // Below 0 is an error. An event that a filter drops returns 0 and still counts as pushed.
        if (SDL_PushEvent(&e) < 0)
        {
            std::fprintf(stderr, "corva-player: line %d of the recorded input could not be queued: %s\n", recorded.line,
                         SDL_GetError());
            return false;
        }
        return true;
    }

    bool SetPad(const RecordedEvent& recorded)
    {
        SDL_Joystick* joystick = PadJoystick(recorded.index);
        if (joystick == nullptr)
            return false;
        if (recorded.kind == RecordedKind::kPadButton)
            SDL_JoystickSetVirtualButton(joystick, recorded.code,
                                         recorded.action == RecordedAction::kDown ? SDL_PRESSED : SDL_RELEASED);
        else
            SDL_JoystickSetVirtualAxis(joystick, recorded.code, AxisValue(recorded.code, recorded.value));
        return true;
    }

    // Sticks span the axis; a trigger's rest is the bottom of it.
    static int16_t AxisValue(int32_t axis, double value)
    {
        // A trigger's 0 to 1 covers the full range: 0 gives -32768 and 1 gives 32767. A stick's -1
        // to 1 gives -32767 to 32767, with 0.5 rounded to 16384. The clamp keeps a value beyond
        // these from wrapping in the cast.
        const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const double raw = trigger ? value * 65535.0 - 32768.0 : value * 32767.0;
        return int16_t(std::clamp(std::lround(raw), -32768L, 32767L));
    }

    SDL_Joystick* PadJoystick(int32_t index)
    {
        // Pads are attached at their first event and kept after that. The index must be below
        // kMaxRecordedPads.
        Pad& pad = m_Pads[size_t(index)];
        if (pad.joystick != nullptr)
            return pad.joystick;
        // SDL otherwise drops joystick events while no window of the program has the focus, which
        // would lose a replay's input headless or in the background.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        {
            std::fprintf(stderr, "corva-player: no game controllers for the recorded pads: %s\n", SDL_GetError());
            return nullptr;
        }
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        const std::string name = "Recorded pad " + std::to_string(index);
        desc.name = name.c_str();
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        // A failed attach leaves the pointer null, so the pad's next event tries again.
        pad.joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
        if (pad.joystick == nullptr)
        {
            std::fprintf(stderr, "corva-player: recorded pad %d could not be attached: %s\n", index, SDL_GetError());
            return nullptr;
        }
        pad.id = SDL_JoystickInstanceID(pad.joystick);
        // A new axis stands at 0, which for a trigger means half pulled. Both are put at rest
        // before the game can read them.
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        return pad.joystick;
    }

    const RecordedInput& m_Input;
    // The next event to look at; it never moves back, so an event is delivered at most once.
    size_t m_Next = 0;
    Pad m_Pads[kMaxRecordedPads];
    bool m_MouseDown = false;
    int32_t m_MouseX = 0;
    int32_t m_MouseY = 0;
};

// ---- the harness ----

PlayerHarness::PlayerHarness(PlayerOptions options, RecordedInput input)
    : m_Options(std::move(options)), m_Input(std::move(input)), m_Clock(0.0),
      m_Replay(std::make_unique<Replay>(m_Input))
{
}

// Covers a run that ended before Finish or Uninstall. After them the installed flag is clear and
// the hash file null, so nothing is done twice.
PlayerHarness::~PlayerHarness()
{
    Uninstall();
    if (m_FrameHashes != nullptr)
        std::fclose(m_FrameHashes);
}

PlayerHarness* PlayerHarness::Active()
{
    return s_Active;
}

void PlayerHarness::Install()
{
    // A second call would save the harness's own signal handlers and tracker as the previous ones,
    // and the real ones would be lost.
    if (m_Installed)
        return;
    m_Installed = true;
    s_Active = this;
    // A stop left over from an earlier run must not end this one at its first frame.
    s_StopSignal = 0;
    struct sigaction stop = {};
    stop.sa_handler = &StopOnSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, &s_PreviousTerm);
    sigaction(SIGINT, &stop, &s_PreviousInt);
    if (HasFixedClock())
    {
        // The run loop, its display link, the engine's time and the splash
        // screen all read the fixed clock; the run loop moves it on to the
        // next due time instead of waiting.
        uikit::RunLoop::Main().SetClock(&m_Clock);
        uikit::RunLoop::Main().SetVirtualClock(&m_Clock);
        // Read before the time sources are set, as FixedClockSeconds subtracts it.
        s_ClockStart = m_Clock.Now();
        TimeManager::SetTimeSource(&FixedClockSeconds);
        SetSplashScreenClock(&FixedClockSeconds);
        // Nor does a load take frames: the first scene's, raced against the
        // splash screen, would otherwise open later on a busy machine.
        PreloadManager::SetLoadingTakesNoTime(true);
        GetGlobalRandomGenerator().SetSeed(kFixedRandomSeed);
    }
    EngineCallbacks::Get().afterSceneAwake.Register(&SceneAwoke);
    // Saved before the harness's tracker takes its place, since the hits are handed on to it.
    s_PreviousTracker = Game::AnalyticsTracker::get_Shared();
    Game::AnalyticsTracker::SetShared(&kCompletionTracker);
    if (!m_Options.frameHashesPath.empty())
    {
        m_FrameHashes = std::fopen(m_Options.frameHashesPath.c_str(), "w");
        if (m_FrameHashes == nullptr)
        {
            std::fprintf(stderr, "corva-player: %s cannot be written: %s\n", m_Options.frameHashesPath.c_str(),
                         std::strerror(errno));
            // The run goes on without the file, but Finish then reports failure and the player's
            // exit status is 1.
            m_WriteFailed = true;
        }
    }
}

// Takes back in turn what Install set. The fixed clock's part is undone under the same condition
// it was set under, so the frame time must not change between the two.
void PlayerHarness::Uninstall()
{
    if (!m_Installed)
        return;
    m_Installed = false;
    sigaction(SIGTERM, &s_PreviousTerm, nullptr);
    sigaction(SIGINT, &s_PreviousInt, nullptr);
    m_Replay->DetachPads();
    // A tracker that replaced the harness's during the run is left where it is.
    if (Game::AnalyticsTracker::get_Shared() == &kCompletionTracker)
        Game::AnalyticsTracker::SetShared(s_PreviousTracker);
    s_PreviousTracker = nullptr;
    EngineCallbacks::Get().afterSceneAwake.Unregister(&SceneAwoke);
    if (HasFixedClock())
    {
        TimeManager::SetTimeSource(nullptr);
        SetSplashScreenClock(nullptr);
        PreloadManager::SetLoadingTakesNoTime(false);
        uikit::RunLoop::Main().SetVirtualClock(nullptr);
        uikit::RunLoop::Main().SetClock(nullptr);
    }
    if (m_ObservedLayer != nullptr)
        m_ObservedLayer = nullptr;
    // Cleared last; from here the callbacks find no harness and do nothing for it.
    s_Active = nullptr;
}

void PlayerHarness::Launching(bool headless)
{
    m_Headless = headless;
    // Headless (also where a window could not be opened) a run ends.
    if (headless && m_Options.frames == 0 && m_Input.lastFrame == 0)
        m_Options.frames = kFirstLookFrames;
    // The engine's quit ends the run loop, so that the run comes back here
    // for its summary instead of leaving the process at once.
    if (CorvaAppController* controller = CorvaAppController::Current())
        controller->SetQuitHandler(
            []
            {
                if (uikit::Application* application = uikit::Application::Shared())
                    application->Terminate(0);
            });
    // Headless the mix goes nowhere but to the harness, which pumps it a
    // frame's worth after every frame.
    if (headless)
        soundkit::SetDefaultOutput(FMOD_OUTPUTTYPE_LOOPBACK);
}

// An explicit -frames wins over the end of the recorded input. 0 means the run has no known end.
int32_t PlayerHarness::FrameLimit() const
{
    if (m_Options.frames > 0)
        return m_Options.frames;
    return m_Input.lastFrame;
}

// The frame number is set first, since ObservePresents and the observer on the presenting thread
// both go by it. ObservePresents also runs for frames outside the run, so that the observer is
// taken off again after the last one.
void PlayerHarness::BeforeFrame(int32_t frame)
{
    m_Frame = frame;
    ObservePresents();
    if (!InRun(frame))
        return;
    m_FrameStart = RealSeconds();
    // A negative start means no frame of the run has begun, so the audio's time counts from the
    // first one.
    if (m_AudioStart < 0.0)
        m_AudioStart = HasFixedClock() ? FixedClockSeconds() : m_FrameStart;
    // After the start time is taken, so the handling of input counts toward the frame.
    m_Replay->Deliver(frame);
}

void PlayerHarness::WaitForPresents()
{
    // Behind a render thread a frame is presented there, later.
    if (GetGfxThreadingMode() == 1)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FinishRendering();
}

void PlayerHarness::AfterFrame(int32_t frame)
{
    if (!InRun(frame))
        return;
    // A stop by a signal ends the run as a frame limit does: this frame is
    // its last counted one.
    if (s_StopSignal != 0 && m_StopSignal == 0)
    {
        // Copied once, so a second signal cannot move the last frame. From here InRun refuses the
        // frames after this one.
        m_StopSignal = int32_t(s_StopSignal);
        m_StopFrame = frame;
        std::printf("corva-player: stopped by signal %d after frame %d\n", m_StopSignal, frame);
        std::fflush(stdout);
        if (uikit::Application* application = uikit::Application::Shared())
            application->QuitRequested();
    }
    // Taken before the wait for the render thread, so that capturing a frame does not make it look
    // slower.
    const double seconds = RealSeconds() - m_FrameStart;
    // Waits before the lock is taken: Presented needs the same lock on the render thread, and a
    // wait that held it would never end.
    if (WantsFrame(frame))
        WaitForPresents();
    std::lock_guard<std::mutex> lock(m_CaptureLock);
    m_TotalFrameSeconds += seconds;
    m_WorstFrameSeconds = std::max(m_WorstFrameSeconds, seconds);
    // Frames count from 1 without gaps, so the last number is also the count.
    m_FramesRun = frame;
    PumpAudio(frame);
    if (m_FrameHashes != nullptr)
    {
        // A capture of an earlier frame does not count. The line then has "-" in place of the
        // pixel hash, as it also does for frames outside the hashed range.
        const bool presented = m_Capture != nullptr && m_Capture->frame == frame && frame >= m_Options.hashPixelsFrom &&
                               frame <= m_Options.hashPixelsTo;
        const uint64_t pixels = presented ? XXH3_64bits(m_Capture->rgba.data(), m_Capture->rgba.size()) : 0;
        std::fprintf(m_FrameHashes, "%d %s %s %.6f\n", frame, presented ? Hex(pixels).c_str() : "-",
                     m_Audio != nullptr ? Hex(m_Audio->frameHash).c_str() : "-",
                     m_Audio != nullptr ? double(m_Audio->framePeak) : 0.0);
    }
    if (std::find(m_Options.writeFrames.begin(), m_Options.writeFrames.end(), frame) != m_Options.writeFrames.end())
    {
        char name[32];
        // Padded to six digits, so frame 42 becomes frame-000042.png and the names sort in frame
        // order.
        std::snprintf(name, sizeof(name), "frame-%06d.png", frame);
        const std::string path = (std::filesystem::path(m_Options.outputFolder) / name).string();
        // A picture that was asked for but never presented makes the run fail instead of writing
        // another frame's under its name.
        if (m_Capture == nullptr || m_Capture->frame != frame)
        {
            std::fprintf(stderr, "corva-player: frame %d was not presented; %s not written\n", frame, path.c_str());
            m_WriteFailed = true;
        }
        else if (WriteFramePNG(path))
            m_Written.push_back(path);
    }
}

// Called before each frame, because the surface or its layer may have been replaced since the last
// one. It settles two things: whether the draws are rasterized, and whether the layer calls the
// observer.
void PlayerHarness::ObservePresents()
{
    CorvaAppController* controller = CorvaAppController::Current();
    DisplayConnection* display = controller != nullptr ? controller->GetMainDisplay() : nullptr;
    const CorvaDisplaySurfaceBase* surface = display != nullptr ? display->Surface() : nullptr;
    if (surface == nullptr)
        return;
    const bool metal = surface->api == apiMetal;
    uikit::GLLayer* layer = metal ? display->SurfaceMTL()->layer.get() : display->SurfaceGLES()->layer.get();
    if (layer == nullptr)
        return;
    // Headless the layer copies a frame out only for its observer: it
    // observes the frames the run keeps and no others.
    const bool wanted = InRun(m_Frame) && WantsFrame(m_Frame);
    // A frame's picture is presented at the start of the next one (unless a
    // present is forced), so the frame before a kept one is drawn too.
    const bool next = InRun(m_Frame + 1) && WantsFrame(m_Frame + 1);
    if (metal)
        DrawMetalPixels(!m_Headless || wanted || next);
    else
        DrawPixels(*display->SurfaceGLES(), !m_Headless || wanted || next);
    // With the same layer and the same wish nothing changes, which spares most frames the wait for
    // the render thread.
    if (layer == m_ObservedLayer && wanted == m_Observing)
        return;
    // The observer is called on the presenting thread: not changed under it.
    WaitForPresents();
    if (wanted)
        layer->SetPresentObserver([this](uikit::GLLayer& presented) { Presented(presented); });
    else
        layer->SetPresentObserver(nullptr);
    m_ObservedLayer = layer;
    m_Observing = wanted;
}

void PlayerHarness::DrawPixels(CorvaDisplaySurfaceGLES& surface, bool draw)
{
    // Headless, a frame that nothing reads back needs no pixels, and on a
    // software rasterizer they are most of a frame's cost: its draws and
    // clears are discarded before rasterization. The frame itself runs
    // whole (scripts, physics, audio, the render loop and its culling), so
    // the frames that are read are drawn from the same state. Needs OpenGL
    // ES 3; the device never sets this state itself.
    if (surface.api != apiOpenGLES3 || !surface.context)
        return;
    // Rasterizer discard belongs to a context, so a new one has to be set afresh. The weak pointer
    // gives null once its context is gone, so a later one at the same address is not taken for it.
    if (surface.context == m_DiscardContext.lock() && draw == !m_Discarding)
        return;
    // The context is current for this change alone, and what was current before comes back at the
    // end of the scope.
    const ScopedCurrentContext current(surface.context);
    if (!current.IsCurrent())
        return;
    if (draw)
        glDisable(GL_RASTERIZER_DISCARD);
    else
        glEnable(GL_RASTERIZER_DISCARD);
    m_DiscardContext = surface.context;
    m_Discarding = !draw;
}

namespace
{
// Run on the Metal device's thread, between two frames' commands, on the
// context its layer keeps current there.
void HarnessDiscardMetalDraws(int32_t, void*)
{
    glEnable(GL_RASTERIZER_DISCARD);
}

void HarnessKeepMetalDraws(int32_t, void*)
{
    glDisable(GL_RASTERIZER_DISCARD);
}
} // namespace

void PlayerHarness::DrawMetalPixels(bool draw)
{
    // As DrawPixels: the Metal layer draws through OpenGL ES 3 and leaves
    // out its resolves while its context discards what it rasterizes. The
    // state is set in the device's command stream, so that it covers this
    // frame's commands and no earlier frame's.
    GfxDevice* device = GetUncheckedGfxDevice();
    // Skips the command when the device already has the wanted state. A new device is always told.
    if (device == nullptr || (device == m_DiscardDevice && draw == !m_DiscardingMetal))
        return;
    // The members below record what was queued, not what has run: the callback takes effect when
    // the device's thread reaches it.
    device->InsertCustomMarkerCallbackAndData(draw ? &HarnessKeepMetalDraws : &HarnessDiscardMetalDraws, 0, nullptr, 0);
    m_DiscardDevice = device;
    m_DiscardingMetal = !draw;
}

bool PlayerHarness::InRun(int32_t frame) const
{
    // The frame the shell draws before its display link starts (0), and the
    // one that takes the quit after the last, are not the run's.
    if (m_StopSignal != 0 && frame > m_StopFrame)
        return false;
    // With a limit of 100, frames 1 to 100 are in and 0 and 101 are out. After a signal in frame
    // 40, frame 41 is out too, whatever the limit.
    return frame > 0 && (FrameLimit() == 0 || frame <= FrameLimit());
}

bool PlayerHarness::WantsFrame(int32_t frame) const
{
    // Says whether the frame's picture is needed, not whether the frame belongs to the run, so
    // callers ask InRun as well.
    if (m_FrameHashes != nullptr && frame >= m_Options.hashPixelsFrom && frame <= m_Options.hashPixelsTo)
        return true;
    if (std::find(m_Options.writeFrames.begin(), m_Options.writeFrames.end(), frame) != m_Options.writeFrames.end())
        return true;
    // The last frame, which is every frame where the end is not known.
    return m_Headless && (FrameLimit() == 0 || frame == FrameLimit());
}

// Runs on the thread that presents, while the layer's picture can still be read there. The tests
// are repeated here because a present may come for a frame the run does not keep.
void PlayerHarness::Presented(uikit::GLLayer& layer)
{
    const int32_t frame = m_Frame.load(std::memory_order_relaxed);
    if (s_Active != this || !InRun(frame) || !WantsFrame(frame))
        return;
    std::lock_guard<std::mutex> lock(m_CaptureLock);
    if (m_Capture == nullptr)
        m_Capture = std::make_unique<Capture>();
    Capture& capture = *m_Capture;
    capture.width = layer.DrawableWidth();
    capture.height = layer.DrawableHeight();
    // Negative sizes become 0 before the cast, as they would otherwise turn into huge ones. A
    // frame of 1024 by 768 takes 3145728 bytes.
    capture.rgba.resize(size_t(std::max(capture.width, 0)) * size_t(std::max(capture.height, 0)) * 4u);
    if (capture.rgba.empty())
        return;
    // Rows follow each other without padding, as the encoder steps through them by width times 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, capture.width, capture.height, GL_RGBA, GL_UNSIGNED_BYTE, capture.rgba.data());
    // Set after the pixels are read: AfterFrame takes this number as proof that the picture is
    // this frame's.
    capture.frame = frame;
}

namespace
{
// Rows bottom up as GL reads them; the alpha channel is the surface's, not
// the picture's, and is left out (libpng drops it as it writes). Every
// reader decodes the frames: the fastest deflate level without row filters
// writes one in a fifth of the default's time, for a file a little larger.
void EncodeRGBRows(png_structp png, png_infop info, FILE* file, int width, int height, const unsigned char* rgba)
{
    // Kept apart from the setjmp in WriteFramePNG and free of objects with destructors, since a
    // libpng error jumps straight out of here.
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The fourth byte of each input pixel is dropped. libpng wants this set after the header is
    // written, which declares plain RGB.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // From the last row to the first, since PNG begins at the top and GL at the bottom.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, rgba + size_t(y) * size_t(width) * 4u);
    png_write_end(png, nullptr);
}
} // namespace

// Needs a capture to exist. Both callers hold the capture lock, so the pixels cannot change while
// they are written.
bool PlayerHarness::WriteFramePNG(const std::string& path) const
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "corva-player: %s cannot be written: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Volatile, so that its value can be relied on after a jump back to the setjmp below.
    volatile bool encoded = false;
    // On a libpng error, control comes back here with a value other than 0; the block is skipped
    // and the picture counts as not encoded.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        EncodeRGBRows(png, info, file, m_Capture->width, m_Capture->height, m_Capture->rgba.data());
        encoded = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // The file is closed first, whether or not the encoding worked. A failed close counts too,
    // since it may be the last bytes that did not reach the disk.
    const bool ok = std::fclose(file) == 0 && encoded;
    if (!ok)
        std::fprintf(stderr, "corva-player: %s could not be written\n", path.c_str());
    return ok;
}

void PlayerHarness::PumpAudio(int32_t frame)
{
    if (!m_Headless)
        return;
    AudioManager* manager = GetAudioManager();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    // Mixing by hand is right on the loopback output alone; on a real one the sound system mixes
    // by itself.
    if (system == nullptr || system->getOutput(&output) != FMOD_OK || output != FMOD_OUTPUTTYPE_LOOPBACK)
        return;
    if (m_Audio == nullptr || m_Audio->system != system)
    {
        m_Audio = std::make_unique<AudioCapture>();
        m_Audio->system = system;
        int rate = 0, channels = 0;
        // On failure the rate stays 0. The capture is kept for this system, so later frames stop
        // at the rate test below instead of asking again.
        if (system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) != FMOD_OK || rate <= 0 ||
            channels <= 0)
            return;
        m_Audio->rate = rate;
        m_Audio->channels = channels;
        if (!m_Options.audioWavPath.empty())
        {
            m_Audio->wav = std::fopen(m_Options.audioWavPath.c_str(), "wb");
            // A header for no samples holds the place; Finish writes the real sizes over it.
            if (m_Audio->wav == nullptr || !WriteWavHeader(m_Audio->wav, rate, channels, 0))
            {
                std::fprintf(stderr, "corva-player: %s cannot be written\n", m_Options.audioWavPath.c_str());
                m_WriteFailed = true;
            }
        }
    }
    AudioCapture& audio = *m_Audio;
    if (audio.rate <= 0)
        return;
    // The mix keeps up with the clock: a frame's share of samples, without
    // rounding drift.
    const double elapsed = HasFixedClock() ? double(frame) * m_Options.frameTime : RealSeconds() - m_AudioStart;
    // Counted from the start and not frame by frame. At 48000 Hz and 1/7 s a frame, 6857, 13714,
    // 20571 and 27429 samples are due after four frames, so the fourth mixes 6858 and the others
    // 6857.
    const uint64_t due = uint64_t(std::max(0.0, std::floor(elapsed * double(audio.rate) + 0.5)));
    const uint64_t frames = due > m_AudioFrames ? due - m_AudioFrames : 0;
    audio.block.resize(size_t(frames) * size_t(audio.channels));
    // Cleared before the returns below, so that a frame without samples does not repeat the last
    // one's hash and peak.
    audio.framePeak = 0.0f;
    audio.frameHash = 0;
    if (frames == 0)
        return;
    // A failed mix leaves the count as it was, and the next frame asks for the missing samples
    // along with its own.
    if (system->mixLoopback(audio.block.data(), unsigned(frames)) != FMOD_OK)
        return;
    m_AudioFrames += frames;
    const size_t bytes = audio.block.size() * sizeof(float);
    // The running hash takes in each block in turn, so its result does not depend on how the
    // samples were split into frames.
    XXH3_64bits_update(audio.hash, audio.block.data(), bytes);
    audio.frameHash = XXH3_64bits(audio.block.data(), bytes);
    for (const float sample : audio.block)
        audio.framePeak = std::max(audio.framePeak, std::fabs(sample));
    if (audio.wav != nullptr && std::fwrite(audio.block.data(), 1, bytes, audio.wav) != bytes)
    {
        std::fprintf(stderr, "corva-player: %s could not be written\n", m_Options.audioWavPath.c_str());
        std::fclose(audio.wav);
        // With no file left, later frames skip the write and Finish does not touch the header. The
        // failure is thus reported once, while hashing goes on.
        audio.wav = nullptr;
        m_WriteFailed = true;
    }
}

uint64_t PlayerHarness::AudioHash() const
{
    // Reading the digest leaves the state as it is, so this may be asked during a run too.
    return m_Audio != nullptr ? XXH3_64bits_digest(m_Audio->hash) : 0;
}

void PlayerHarness::NoteSceneEntered(const std::string& name)
{
    m_Scenes.push_back(name);
}

void PlayerHarness::NoteScreenViewed(const std::string& name)
{
    m_Screens.push_back(name);
}

void PlayerHarness::NoteLevelCompleted(const std::string& name)
{
    m_Levels.push_back(name);
}

// Completes the files first, so that the list of written ones and the result include them. False
// means that something asked for could not be written.
bool PlayerHarness::Finish(FILE* out)
{
    if (m_Audio != nullptr && m_Audio->wav != nullptr)
    {
        // The number of samples is known now, so the sizes in the header can be filled in before
        // the file is closed.
        const bool ok = WriteWavHeader(m_Audio->wav, m_Audio->rate, m_Audio->channels, m_AudioFrames);
        const bool closed = std::fclose(m_Audio->wav) == 0;
        m_Audio->wav = nullptr;
        if (!ok || !closed)
        {
            std::fprintf(stderr, "corva-player: %s could not be written\n", m_Options.audioWavPath.c_str());
            m_WriteFailed = true;
        }
        else
            m_Written.push_back(m_Options.audioWavPath);
    }
    if (m_FrameHashes != nullptr)
    {
        if (std::fclose(m_FrameHashes) != 0)
            m_WriteFailed = true;
        else
            m_Written.push_back(m_Options.frameHashesPath);
        // Null keeps the destructor from closing it a second time.
        m_FrameHashes = nullptr;
    }
    std::string lastFrame = "none presented";
    std::lock_guard<std::mutex> lock(m_CaptureLock);
    // Headless the last captured frame is written even when it is older than the last one run; its
    // number is printed beside the path.
    if (m_Headless && m_Capture != nullptr && m_Capture->frame > 0)
    {
        const std::string path = (std::filesystem::path(m_Options.outputFolder) / "last-frame.png").string();
        if (WriteFramePNG(path))
            lastFrame = path + " (frame " + std::to_string(m_Capture->frame) + ")";
        else
            m_WriteFailed = true;
    }
    // In a window there is no summary, just the result.
    if (!m_Headless)
        return !m_WriteFailed;

    std::string scenes;
    for (const std::string& name : m_Scenes)
        scenes += (scenes.empty() ? "" : ", ") + name;
    std::string levels;
    for (const std::string& name : m_Levels)
        levels += (levels.empty() ? "" : ", ") + name;
    // A run that ended before its first frame has an average of 0 instead of a division by zero.
    const double average = m_FramesRun > 0 ? m_TotalFrameSeconds / double(m_FramesRun) : 0.0;
    std::fprintf(out, "corva-player summary:\n");
    // Prints "2 (first, second)", or the bare number when there are no names to list.
    std::fprintf(out, "  scenes entered: %zu%s%s%s\n", m_Scenes.size(), scenes.empty() ? "" : " (", scenes.c_str(),
                 scenes.empty() ? "" : ")");
    std::fprintf(out, "  levels completed: %zu%s%s%s\n", m_Levels.size(), levels.empty() ? "" : " (", levels.c_str(),
                 levels.empty() ? "" : ")");
    std::fprintf(out, "  frames: %d\n", m_FramesRun);
    std::fprintf(out, "  frame time: average %.2f ms, worst %.2f ms\n", average * 1000.0, m_WorstFrameSeconds * 1000.0);
    if (m_Audio != nullptr && m_Audio->rate > 0)
        std::fprintf(out, "  audio: %llu frames at %d Hz, %d channels, hash %s\n",
                     static_cast<unsigned long long>(m_AudioFrames), m_Audio->rate, m_Audio->channels,
                     Hex(AudioHash()).c_str());
    else
        std::fprintf(out, "  audio: none mixed\n");
    std::fprintf(out, "  last frame: %s\n", lastFrame.c_str());
    std::string viewed;
    for (const std::string& name : m_Screens)
        viewed += (viewed.empty() ? "" : ", ") + name;
    std::fprintf(out, "  screens viewed: %zu%s%s%s\n", m_Screens.size(), viewed.empty() ? "" : " (", viewed.c_str(),
                 viewed.empty() ? "" : ")");
    for (const std::string& path : m_Written)
        std::fprintf(out, "  wrote: %s\n", path.c_str());
    std::fflush(out);
    return !m_WriteFailed;
}

// ---- the switches and the entry ----

const char* PlayerHelpText()
{
    // The frame count, frame time and sizes in this text repeat the constants at the top, so a
    // change there has to be made here as well.
    return "Usage: corva-player [switches]\n"
           "Runs the game on the Data folder of CORVA_BUNDLE_PATH (else the one beside the program): in a\n"
           "window where there is a display, else headless.\n"
           "\n"
           "  -headless             no window even where there is a display (surfaceless EGL on Mesa;\n"
           "                        the sound kit on its loopback output)\n"
           "  -frames N             quit through the quit path after N frames (headless without -frames\n"
           "                        or -input: 450 frames on the fixed clock of 1/30 s, which end on the\n"
           "                        title screen shown whole)\n"
           "  -frame-time S         a fixed clock: every frame is S seconds (0 < S <= 1) however long it\n"
           "                        takes, and random numbers start from a fixed seed, so that a replay\n"
           "                        gives the same frames and sound\n"
           "  -input FILE           replay a recorded input (see the README); without -frames the run\n"
           "                        ends at its last frame\n"
           "  -output DIR           where frames are written (default: the current folder)\n"
           "  -write-frame N        also write frame N as frame-NNNNNN.png (may be repeated; headless the\n"
           "                        last frame is always written, as last-frame.png, and frames that are\n"
           "                        neither written nor hashed run whole with their draws discarded)\n"
           "  -frame-hashes FILE    one line a frame: its number, the hash of its pixels, the hash of its\n"
           "                        loopback samples and their peak\n"
           "  -hash-pixels A-B      -frame-hashes hashes the pixels of frames A to B only (\"none\": of no\n"
           "                        frame); the other lines have \"-\" for them, and headless those\n"
           "                        frames are not drawn\n"
           "  -audio-wav FILE       headless: the loopback mix as a 32-bit float WAV file\n"
           "  -screen-width N, -screen-height N\n"
           "                        the screen's size in pixels (64 to 8192; headless the frames are that\n"
           "                        size, 1024x768 without them; a side not given keeps that default)\n"
           "  -render-thread        drive the graphics device from a render thread through its threaded\n"
           "                        client (the frames are the same as without it)\n"
           "  -metal                draw on the Metal device (OpenGL ES 3 where it cannot be made)\n"
           "  -help, --help         this text\n"
           "\n"
           "Headless, the player prints a summary at the end: scenes entered, levels completed, frames,\n"
           "average and worst frame time, and the hash of the loopback mix.\n"
           "Exit status: 0 after a run, 1 when the player cannot start (no or a damaged Data folder),\n"
           "2 for a wrong switch or recorded input (an unknown switch among them; the engine's own,\n"
           "such as -batchmode, are passed on).\n";
}

// Starts from fresh options and stops at the first mistake, with its reason in the error text. The
// options are then half filled and not for use.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error)
{
    options = PlayerOptions();
    // Takes the next argument and moves the index onto it, so the loop does not read it again as a
    // switch. A value may itself begin with a dash; an empty one counts as missing.
    auto value = [&](int& i, const char* name) -> const char*
    {
        if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0')
        {
            error = std::string("-") + name + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    // A frame count or number.
    auto whole = [&](int& i, const char* name, int32_t& frame)
    {
        const char* text = value(i, name);
        if (text == nullptr)
            return false;
        if (ParseWhole(text, 1, kMaxRecordedFrame, frame))
            return true;
        error = std::string("-") + name + " \"" + text + "\" is not a whole number from 1 to " +
                std::to_string(kMaxRecordedFrame);
        return false;
    };
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (argument == nullptr)
            continue;
        // Parsing goes on after -help, so a wrong switch further along still ends in an error and
        // not in the help text.
        if (IsSwitch(argument, "help") || std::strcmp(argument, "-h") == 0)
            options.help = true;
        else if (IsSwitch(argument, "headless"))
            options.headless = true;
        else if (IsSwitch(argument, "render-thread"))
            options.renderThread = true;
        else if (IsSwitch(argument, "metal"))
            options.metal = true;
        else if (IsSwitch(argument, "frames"))
        {
            if (!whole(i, "frames", options.frames))
                return false;
        }
        else if (IsSwitch(argument, "frame-time"))
        {
            const char* text = value(i, "frame-time");
            if (text == nullptr)
                return false;
            const char* end = text + std::strlen(text);
            const auto result = std::from_chars(text, end, options.frameTime);
            // Written as "not above 0" so that a NaN, for which each comparison is false, is
            // refused as well.
            if (result.ec != std::errc() || result.ptr != end || !(options.frameTime > 0.0) ||
                options.frameTime > kMaxFrameTime)
            {
                error = std::string("-frame-time \"") + text + "\" is not a number of seconds above 0 and at most 1";
                return false;
            }
        }
        else if (IsSwitch(argument, "hash-pixels"))
        {
            const char* text = value(i, "hash-pixels");
            if (text == nullptr)
                return false;
            const char* dash = std::strchr(text, '-');
            const std::string from = dash != nullptr ? std::string(text, dash) : std::string();
            if (std::strcmp(text, "none") == 0)
            {
                // From 1 to 0 is an empty range: no frame is both at least 1 and at most 0.
                options.hashPixelsFrom = 1;
                options.hashPixelsTo = 0;
            }
            else if (dash == nullptr || !ParseWhole(from.c_str(), 1, kMaxRecordedFrame, options.hashPixelsFrom) ||
                     !ParseWhole(dash + 1, options.hashPixelsFrom, kMaxRecordedFrame, options.hashPixelsTo))
            {
                error = std::string("-hash-pixels \"") + text + "\" is not \"none\" or two frames A-B, A at most B, " +
                        "from 1 to " + std::to_string(kMaxRecordedFrame);
                return false;
            }
        }
        else if (IsSwitch(argument, "screen-width") || IsSwitch(argument, "screen-height"))
        {
            const bool width = IsSwitch(argument, "screen-width");
            const char* name = width ? "screen-width" : "screen-height";
            const char* text = value(i, name);
            if (text == nullptr)
                return false;
            // Each side is set by itself. A side left at 0 gets its default in PlayerMain.
            int32_t& size = width ? options.screenWidth : options.screenHeight;
            if (!ParseWhole(text, kMinScreenSize, kMaxScreenSize, size))
            {
                error = std::string("-") + name + " \"" + text + "\" is not a number of pixels from " +
                        std::to_string(kMinScreenSize) + " to " + std::to_string(kMaxScreenSize);
                return false;
            }
        }
        else if (IsSwitch(argument, "write-frame"))
        {
            int32_t frame = 0;
            if (!whole(i, "write-frame", frame))
                return false;
            options.writeFrames.push_back(frame);
        }
        else
        {
            // The switches that name a file or a folder.
            const struct
            {
                // Each entry pairs a switch with the member of PlayerOptions that takes its text,
                // so another path switch needs just another line here.
                const char* name;
                std::string PlayerOptions::*path;
            } paths[] = {{"input", &PlayerOptions::inputPath},
                         {"output", &PlayerOptions::outputFolder},
                         {"frame-hashes", &PlayerOptions::frameHashesPath},
                         {"audio-wav", &PlayerOptions::audioWavPath}};
            bool known = false;
            for (const auto& path : paths)
                if (IsSwitch(argument, path.name))
                {
                    const char* text = value(i, path.name);
                    if (text == nullptr)
                        return false;
                    options.*path.path = text;
                    known = true;
                    break;
                }
            // Asked last and only for switches the player does not know, since it may move the
            // index past a value.
            if (!known && !IsEngineSwitch(argc, argv, i))
            {
                error = argument[0] == '-' ? std::string("unknown switch \"") + argument + "\""
                                           : std::string("\"") + argument + "\" is no switch";
                return false;
            }
        }
    }
    return true;
}

// Checks everything that can be wrong on the command line before the engine starts, and answers
// those mistakes with 2. Harness and engine switches are set before CorvaMain and taken back after
// it.
int PlayerMain(int argc, const char** argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "corva-player: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        std::fputs(PlayerHelpText(), stdout);
        return 0;
    }
    RecordedInput input;
    if (!options.inputPath.empty() && !ReadRecordedInputFile(options.inputPath, input, error))
    {
        std::fprintf(stderr, "corva-player: %s\n", error.c_str());
        return 2;
    }
    std::error_code folderError;
    // The folder must already exist, as none is made. With the error code passed in, a path that
    // cannot be examined gives false instead of an exception.
    if (!std::filesystem::is_directory(options.outputFolder, folderError))
    {
        std::fprintf(stderr, "corva-player: -output %s is not a folder\n", options.outputFolder.c_str());
        return 2;
    }
    // A display counts when X11 or Wayland names one and SDL is not told to do without: DISPLAY
    // set together with SDL_VIDEODRIVER=dummy is treated as headless.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool display = (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) &&
                         !(driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
    if ((options.headless || !display) && options.frames == 0 && options.inputPath.empty())
    {
        options.frames = kFirstLookFrames;
        // Decided here and not in Launching, because Install needs to know whether the clock is
        // fixed. A frame time given by the user stays.
        if (options.frameTime == 0.0)
            options.frameTime = kFirstLookFrameTime;
    }
    // The one display the player then finds is of the size asked for; the
    // window (headless, the drawable the frames are read from) takes it.
    if (options.screenWidth != 0 || options.screenHeight != 0)
    {
        // With -screen-width 1280 alone the display is 1280 by 768.
        const double width = options.screenWidth != 0 ? options.screenWidth : kHeadlessWidth;
        const double height = options.screenHeight != 0 ? options.screenHeight : kHeadlessHeight;
        uikit::Screen::SetDisplaySource(
            [width, height]
            {
                uikit::DisplayDescription display;
                display.name = "corva-player";
                display.bounds = uikit::Rect{uikit::Point{0.0, 0.0}, uikit::Size{width, height}};
                display.mode = uikit::ScreenMode{uikit::Size{width, height}, 60.0};
                display.modes = {display.mode};
                return std::vector<uikit::DisplayDescription>{display};
            });
    }
    SetGfxRenderThreadForced(options.renderThread);
    SetShellPrefersMetal(options.metal);
    // The options and the input are moved into the harness and must not be read here afterwards.
    PlayerHarness harness(std::move(options), std::move(input));
    harness.Install();
    int status = CorvaMain(argc, argv);
    SetGfxRenderThreadForced(false);
    SetShellPrefersMetal(false);
    // A run that went well but could not write its files ends with 1; a status the engine already
    // set is kept.
    if (!harness.Finish(stdout) && status == 0)
        status = 1;
    // Damaged data decides the status even when the engine came back with 0.
    if (HasDamagedGameData())
    {
        std::fprintf(stderr, "corva-player: the game's data is damaged: %s\n", GetDamagedGameDataReason().c_str());
        status = 1;
    }
    harness.Uninstall();
    return status;
}
} // namespace player
