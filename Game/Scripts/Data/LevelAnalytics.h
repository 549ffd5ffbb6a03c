#pragma once

// Reports the player's way through the levels to the analytics service: a
// screen view at every level start, three timings at a completion, an event
// at a first completion in a mode and one for a found collectible. The
// timing of a level runs across its deaths and restarts.

#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The analytics plugin's shared tracker, absent (null) unless one was
// installed: then nothing is sent.
class AnalyticsTracker : public System::Object
{
    NAKRI_CLASS(AnalyticsTracker, System::Object)

public:
    struct Hits
    {
        void (*screenView)(System::String* screenName);
        // label null and value null: none.
        void (*eventHit)(System::String* category, System::String* action, System::String* label, const int64_t* value);
        void (*timingHit)(System::String* category, System::String* timingName, int64_t milliseconds,
                          System::String* label);
    };

    static const Hits* get_Shared();
    static void SetShared(const Hits* tracker);

    static void Register(Nakri::ImageBuilder& image);
};

class LevelAnalytics : public System::Object
{
    NAKRI_CLASS(LevelAnalytics, System::Object)

public:
    // A level starts: a retry when it is the current level in the current
    // mode, else a first attempt that starts the level's timing.
    static void LevelStart(int32_t levelIndex, bool replay);
    // Only a finished completion reports: its timings, and the next start
    // of any level is a first attempt again.
    static void LogLevelEnd(bool finished, System::String* label);
    static void LogFirstCompletion(int32_t levelIndex, bool hard);
    static void LogCollectible();
    // A level missing from the list has an empty label.
    static System::String* ScreenName(int32_t levelIndex);
    static System::String* get_CurrentScreenName();

    // The static state, for the tests' eyes.
    static float get_LevelStartTime();
    static float get_AttemptStartTime();
    static bool get_Replay();
    static int32_t get_Retries();
    static int32_t get_CurrentLevel();
    static int32_t get_CurrentMode();
    // Back to the state of a new run.
    static void ResetStatics();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
