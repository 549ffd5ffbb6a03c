// The display settings, the resolution page and the frame-rate keeper over
// the screen manager and the UIKit layer's display list, with SDL's
// offscreen driver running.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Menus/DisplaySettings.h"
#include "Game/Scripts/Menus/ResolutionScreen.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Resolution;
using Game::DisplaySettings;
using Game::ResolutionScreen;

uikit::ScreenMode Mode(double w, double h, double rate)
{
    return uikit::ScreenMode{uikit::Size{w, h}, rate};
}

// Runs each test on a headless application whose display list the test supplies. The constructor
// launches first and then clears the list and the pending requests, so what a test reads from the
// screen manager was asked for by the test itself.
class DisplaySettingsTest : public EchoSceneTest
{
protected:
    DisplaySettingsTest()
    {
        ResetScreenState();
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        // Kept as a pointer that may be null: the destructor checks it before shutting down, and
        // the test that needs SDL's own modes asserts it.
        launched = uikit::Application::Launch(options, [] { return std::make_unique<uikit::ApplicationDelegate>(); });
        uikit::Screen::Clear();
        Reset();
    }
    ~DisplaySettingsTest() override
    {
        Reset();
        // The source set by Display holds a copy of that test's display, so it is taken out before
        // the list is cleared and cannot fill it again for the next test.
        uikit::Screen::SetDisplaySource(nullptr);
        uikit::Screen::Clear();
        if (launched != nullptr)
            uikit::Application::Shutdown();
        ResetScreenState();
    }
    // Puts the four pending requests to -1, which the tests read as nothing asked for. Some tests
    // also call it between cases, so that a request from one case cannot satisfy the next.
    static void Reset()
    {
        ScreenManager& screen = GetScreenManager();
        screen.m_RequestedWidth = screen.m_RequestedHeight = -1;
        screen.m_RequestedFullScreen = screen.m_RequestedRefreshRate = -1;
    }
    // The main display runs current (the shell's view reports its size) and
    // lists modes.
    static void Display(uikit::ScreenMode current, std::vector<uikit::ScreenMode> modes)
    {
        uikit::DisplayDescription display;
        display.name = "desk";
        display.bounds = uikit::Rect{{0, 0}, current.size};
        display.mode = current;
        display.modes = std::move(modes);
        // The lambda captures the description by value because it is called after this function
        // has returned. The refresh follows so that the new source is read, and the geometry is
        // reported separately as whole pixels.
        uikit::Screen::SetDisplaySource([display] { return std::vector<uikit::DisplayDescription>{display}; });
        uikit::Screen::Refresh();
        ReportScreenGeometry(int32_t(current.size.width), int32_t(current.size.height), kLandscapeLeft);
    }
    static const std::vector<uikit::ScreenMode>& DeskModes()
    {
        // The tests refer to these by index, so the order matters: 0 is 1920 x 1080 at 60, 1 and 2
        // are 1280 x 720 at 60 and at an unknown rate of 0, and 3 is 800 x 600 at 75.
        static const std::vector<uikit::ScreenMode> modes = {Mode(1920, 1080, 60), Mode(1280, 720, 60),
                                                             Mode(1280, 720, 0), Mode(800, 600, 75)};
        return modes;
    }
    static int32_t Pref(const char* key)
    {
        // -99 is both the starting value and the default, so a key that was not written reads as
        // -99, which is none of the sizes, rates or flags stored by these tests.
        int32_t value = -99;
        Guarded([&] { value = CorvaEngine::PlayerPrefs::GetInt(S(key), -99); });
        return value;
    }
    static void ClearPrefs()
    {
        Guarded(
            [&]
            {
                for (const char* key : {GameLiterals::ResolutionWidthKey, GameLiterals::ResolutionHeightKey,
                                        GameLiterals::ResolutionRefreshRateKey, GameLiterals::FullScreenKey})
                    CorvaEngine::PlayerPrefs::DeleteKey(S(key));
            });
    }
    // A page whose labels are text meshes, started.
    ResolutionScreen* NewPage()
    {
        CorvaEngine::GameObject* page = NewObject("Page");
        selected = TextMesh("Selected");
        current = TextMesh("Current");
        ResolutionScreen* screen = nullptr;
        Guarded(
            [&]
            {
                // The object stays inactive until both labels are assigned, so the page does not
                // come alive with null labels. The frame after activation lets it start and fill
                // them.
                page->SetActive(false);
                screen = page->AddComponent<ResolutionScreen>();
                screen->selectedLabel = selected;
                screen->currentLabel = current;
                page->SetActive(true);
            });
        Frame();
        return screen;
    }
    PixToolkit::PixTextMesh* TextMesh(const char* name)
    {
        // The filter and the renderer are added by their native type records, so the native object
        // behind the managed one is fetched for them; the text mesh then goes on through the
        // managed object.
        CorvaEngine::GameObject* line = NewObject(name);
        ::GameObject& native = *static_cast<::GameObject*>(GetCachedNativePointer(line));
        AddComponent(native, &TypeRecords::MeshFilter);
        AddComponent(native, &TypeRecords::MeshRenderer);
        return Add<PixToolkit::PixTextMesh>(line);
    }
    static std::string Shown(PixToolkit::PixTextMesh* label)
    {
        std::string text;
        Guarded([&] { text = Utf8(label->get_text()); });
        return text;
    }
    // Counts over the whole test, so a count that is still 1 after a later Apply means that no
    // second warning came.
    int Warnings() const { return log.Count(GameLiterals::NoResolutionToApply); }

    uikit::Application* launched = nullptr;
    PixToolkit::PixTextMesh* selected = nullptr;
    PixToolkit::PixTextMesh* current = nullptr;
};

TEST_F(DisplaySettingsTest, TheCurrentIndexIsTheFirstEntryEqualInSizeAndRateElseMinusOne)
{
    // Size and rate both have to match: 1280 x 720 is listed twice, and a rate of 60 gives index 1
    // while a rate of 0 gives 2. 59.94 rounds to 60 and finds index 0, but 50 finds no entry and
    // gives -1.
    const struct
    {
        const char* name;
        uikit::ScreenMode current;
        int32_t index;
    } cases[] = {
        {"listed", Mode(1280, 720, 60), 1},
        {"a rate the driver reports fractional rounds", Mode(1920, 1080, 59.94), 0},
        {"a size listed at another rate only", Mode(1920, 1080, 50), -1},
        {"a rate the driver does not know matches a listed 0", Mode(1280, 720, 0), 2},
        {"an unlisted size", Mode(1024, 768, 60), -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Display(c.current, DeskModes());
        // Starts at -2 so that a lookup that did not run cannot pass for the -1 of a mode that is
        // not listed.
        int32_t index = -2;
        Guarded(
            [&]
            {
                DisplaySettings::LoadResolutions();
                index = DisplaySettings::CurrentIndex();
            });
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(DisplaySettings::get_Resolutions()->GetLength(), 4);
    }
}

TEST_F(DisplaySettingsTest, ApplyingWritesTheThreeKeysAndAsksForTheRateOnlyWhenThereIsOne)
{
    Display(Mode(1920, 1080, 60), DeskModes());
    const struct
    {
        int32_t index;
        int32_t width, height, rate;
        const char* text;
    } cases[] = {
        {3, 800, 600, 75, "800 x 600 @ 75 Hz"},
        {2, 1280, 720, 0, "1280 x 720"},
        {0, 1920, 1080, 60, "1920 x 1080 @ 60 Hz"},
    };
    // Loaded once for all cases: Apply and get_Resolutions work on the same loaded list, so an
    // index means the same entry in both.
    Guarded([] { DisplaySettings::LoadResolutions(); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Without this a value stored by an earlier case could hide a key that Apply failed to
        // write.
        ClearPrefs();
        Reset();
        std::string text;
        Guarded(
            [&]
            {
                DisplaySettings::Apply(c.index);
                text = Utf8(DisplaySettings::Describe((*DisplaySettings::get_Resolutions())[c.index]));
            });
        EXPECT_EQ(text, c.text);
        const ScreenManager& screen = GetScreenManager();
        EXPECT_EQ(screen.m_RequestedWidth, c.width);
        EXPECT_EQ(screen.m_RequestedHeight, c.height);
        EXPECT_EQ(screen.m_RequestedRefreshRate, c.rate) << "0 asks for no rate";
        EXPECT_EQ(screen.m_RequestedFullScreen, 1) << "the present full-screen state";
        EXPECT_EQ(Pref(GameLiterals::ResolutionWidthKey), c.width);
        EXPECT_EQ(Pref(GameLiterals::ResolutionHeightKey), c.height);
        EXPECT_EQ(Pref(GameLiterals::ResolutionRefreshRateKey), c.rate);
        EXPECT_EQ(Pref(GameLiterals::FullScreenKey), -99) << "applying a mode leaves the fourth key";
    }

    // Four entries make 0 to 3 the valid range, so 4 is the first index past the end. -1 is
    // refused with the same exception, which is why the page has to check its index before it
    // applies.
    EXPECT_EQ(ClassName(RaisedBy([] { DisplaySettings::Apply(4); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ClassName(RaisedBy([] { DisplaySettings::Apply(-1); })), "System.IndexOutOfRangeException");

    // Each pass resets first, so the request read after the loop belongs to the last pass, with
    // true. Turning full screen on stores 1 but leaves the request at -1; the separate call with
    // false below shows a request of 0.
    for (const bool on : {false, true})
    {
        Reset();
        Guarded([&] { DisplaySettings::SetFullScreen(on); });
        EXPECT_EQ(Pref(GameLiterals::FullScreenKey), on ? 1 : 0);
    }
    EXPECT_EQ(GetScreenManager().m_RequestedFullScreen, -1) << "the app fills the screen already";
    Reset();
    Guarded([] { DisplaySettings::SetFullScreen(false); });
    EXPECT_EQ(GetScreenManager().m_RequestedFullScreen, 0);
}

TEST_F(DisplaySettingsTest, AnUnlistedCurrentModeShowsAsItselfAndApplyWarnsUntilAnEntryIsChosen)
{
    // 1920 x 1080 is listed at 60 only, so a current rate of 50 matches no entry, and the page
    // falls back to describing the current mode.
    Display(Mode(1920, 1080, 50), DeskModes());
    ResolutionScreen* page = NewPage();
    EXPECT_EQ(page->index, -1);
    EXPECT_EQ(Shown(selected), "1920 x 1080 @ 50 Hz");
    Guarded([&] { page->Apply(); });
    EXPECT_EQ(GetScreenManager().m_RequestedWidth, -1) << "nothing applied";
    EXPECT_EQ(Warnings(), 1);

    // Next and Previous both start at the first entry.
    for (const bool next : {true, false})
    {
        // Set back in each round because the step before moved it to 0. Previous needs its own
        // case: plain stepping back from -1 would give -2, and wrapping would give the last entry,
        // 3.
        page->index = -1;
        Guarded([&] { next ? page->Next() : page->Previous(); });
        EXPECT_EQ(page->index, 0) << next;
        EXPECT_EQ(Shown(selected), "1920 x 1080 @ 60 Hz");
    }
    Guarded([&] { page->Apply(); });
    EXPECT_EQ(GetScreenManager().m_RequestedWidth, 1920);
    EXPECT_EQ(GetScreenManager().m_RequestedRefreshRate, 60);
    // Still the one warning from the first Apply; the second had an entry to apply.
    EXPECT_EQ(Warnings(), 1);

    Guarded([&] { page->ShowCurrent(); });
    // The request has not changed the fake display, so the current label keeps 50 Hz although 60
    // Hz was asked for.
    EXPECT_EQ(Shown(current), "1920 x 1080 @ 50 Hz");
}

TEST_F(DisplaySettingsTest, NextAndPreviousWrapAtBothEnds)
{
    Display(Mode(800, 600, 75), DeskModes());
    ResolutionScreen* page = NewPage();
    EXPECT_EQ(page->index, 3);
    EXPECT_EQ(Shown(selected), "800 x 600 @ 75 Hz");
    // Each step goes on from the one before, starting at 3: forward from 3 wraps to 0, and back
    // from 0 wraps to 3. Entry 2 has a rate of 0, so its text leaves the rate out.
    const struct
    {
        bool next;
        int32_t index;
        const char* text;
    } steps[] = {
        {true, 0, "1920 x 1080 @ 60 Hz"}, {false, 3, "800 x 600 @ 75 Hz"},  {false, 2, "1280 x 720"},
        {true, 3, "800 x 600 @ 75 Hz"},   {true, 0, "1920 x 1080 @ 60 Hz"},
    };
    for (const auto& s : steps)
    {
        Guarded([&] { s.next ? page->Next() : page->Previous(); });
        EXPECT_EQ(page->index, s.index);
        EXPECT_EQ(Shown(selected), s.text);
    }
}

TEST_F(DisplaySettingsTest, AnEmptyModeListShowsTheCurrentModeAndLeavesApplyInert)
{
    Display(Mode(1280, 720, 60), {});
    ResolutionScreen* page = NewPage();
    EXPECT_EQ(page->index, -1);
    EXPECT_EQ(Shown(selected), "1280 x 720 @ 60 Hz");
    // With no entries there is nothing to wrap around, so both steps have to leave the index at
    // -1, and Apply then warns once instead of indexing an empty list.
    Guarded(
        [&]
        {
            page->Next();
            page->Previous();
            page->Apply();
        });
    EXPECT_EQ(page->index, -1);
    EXPECT_EQ(Shown(selected), "1280 x 720 @ 60 Hz");
    EXPECT_EQ(GetScreenManager().m_RequestedWidth, -1);
    EXPECT_EQ(Warnings(), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DisplaySettingsTest, TheOffscreenDriversOwnModesReachThePage)
{
    // Asserted rather than expected, since the mode queries below need SDL's video running.
    ASSERT_NE(launched, nullptr);
    ASSERT_GT(SDL_GetNumDisplayModes(0), 0);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDisplayMode(0, 0, &mode), 0);
    // No display source is set in this test, so the list comes from the driver. Reporting the size
    // of mode 0 makes the current size equal to the first entry, which the index check relies on.
    ReportScreenGeometry(mode.w, mode.h, kLandscapeLeft);
    ResolutionScreen* page = NewPage();
    EXPECT_EQ(DisplaySettings::get_Resolutions()->GetLength(), SDL_GetNumDisplayModes(0));
    EXPECT_EQ(page->index, 0);
    const std::string size = std::to_string(mode.w) + " x " + std::to_string(mode.h);
    EXPECT_EQ(Shown(selected),
              mode.refresh_rate == 0 ? size : size + " @ " + std::to_string(mode.refresh_rate) + " Hz");
    // The start log: the current mode, the dots per inch, one line per mode.
    EXPECT_EQ(log.Count("Current resolution: " + size), 1);
    // The log line carries the rate even when it is 0, whereas the label above leaves a rate of 0
    // out.
    EXPECT_EQ(log.Count("Resolution: " + size + " @ " + std::to_string(mode.refresh_rate)), 1);
}

TEST_F(DisplaySettingsTest, TheKeeperDropsTo30OnFocusLossAndReturnsTo60FiveFramesAfterTheRegain)
{
    Game::FrameRateKeeper* keeper = nullptr;
    Guarded([&] { keeper = Game::FrameRateKeeper::get_Instance(); });
    ASSERT_NE(keeper, nullptr);
    Game::FrameRateKeeper* again = nullptr;
    // A second call has to return the same object; with two keepers, each focus message would be
    // handled twice.
    Guarded([&] { again = Game::FrameRateKeeper::get_Instance(); });
    EXPECT_EQ(again, keeper);
    std::string name;
    Guarded([&] { name = Utf8(keeper->get_gameObject()->get_name()); });
    EXPECT_EQ(name, GameLiterals::FrameRateKeeperName);

    // Sends the message to every game object instead of calling the keeper, so that the keeper's
    // own handling of the message is tested too.
    auto focus = [](bool focused)
    {
        MessageData data;
        data.SetData(focused, &TypeRecords::Bool);
        SendMessageToEveryGameObject(kOnApplicationFocus, data);
    };
    SetTargetFrameRate(60);
    focus(false);
    EXPECT_EQ(GetTargetFrameRate(), 30) << "at once";
    Frames(2);
    // Back within five frames of the loss.
    focus(true);
    // The rate is checked before each frame runs, so 30 is seen after 0 to 4 frames since the
    // regain, and the fifth frame brings 60 back. The two frames spent without focus do not count
    // towards the five.
    for (int32_t frame = 1; frame <= 5; ++frame)
    {
        EXPECT_EQ(GetTargetFrameRate(), 30) << frame;
        Frame();
    }
    EXPECT_EQ(GetTargetFrameRate(), 60);
    // The keeper is reached through a static accessor, not through the test's scene, so the test
    // removes it itself.
    Guarded([&] { CorvaEngine::Object::DestroyImmediate(keeper->get_gameObject()); });
}
} // namespace
} // namespace GameScriptsTests
