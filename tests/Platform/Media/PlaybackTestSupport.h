#pragma once

#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/RunLoop.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/MediaQueues.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// The playback tests' clip (three seconds: red, green, blue; 10 frames a
// second; a stereo float track) and a main run loop on a manual clock.
class PlaybackTest : public ::testing::Test
{
protected:
    static constexpr MediaClipColour kColours[3] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

    static void SetUpTestSuite()
    {
        s_Path =
            (std::filesystem::temp_directory_path() / ("corva_playback_" + std::to_string(getpid()) + ".mov")).string();
        MediaClipRecipe recipe;
        recipe.colours.assign(std::begin(kColours), std::end(kColours));
        recipe.audio = {MediaClipAudioTrack{2, 48000, "eng"}};
        s_Written = WriteMediaClip(s_Path, recipe, s_Error);
    }
    static void TearDownTestSuite() { std::remove(s_Path.c_str()); }

    void SetUp() override
    {
        ASSERT_TRUE(s_Written) << s_Error;
        uikit::RunLoop::Main().SetClock(&m_Clock);
    }
    void TearDown() override
    {
        // Work queued for the main thread runs before the clock goes.
        EXPECT_TRUE(DrainMediaQueues());
        uikit::RunLoop::Main().RunOnce();
        uikit::RunLoop::Main().SetClock(nullptr);
    }

    // Turns the main run loop until the condition holds (or fails the test
    // after a generous while).
    template <class Condition> bool RunMainUntil(Condition condition)
    {
        return SpinUntil(
            [&]
            {
                uikit::RunLoop::Main().RunOnce();
                return condition();
            });
    }

    static std::string FileURL() { return "file://" + s_Path; }

    uikit::ManualClock m_Clock{100.0};
    static inline std::string s_Path;
    static inline std::string s_Error;
    static inline bool s_Written = false;
};
