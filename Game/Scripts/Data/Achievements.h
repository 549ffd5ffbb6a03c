#pragma once

// The game's three GameCenter achievements, each reported as a percentage:
// normal-mode progress, hard-mode progress and the share of collectibles
// found. Reports go through the game's social seam; while the local player
// is not signed in a report logs a line and sends nothing.

#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The game's reach of the social platform: by default the engine's Social
// (its active platform's local user and progress reports); tests install
// another, or the stand-in that answers "not signed in".
class GameSocial : public System::Object
{
    NAKRI_CLASS(GameSocial, System::Object)

public:
    struct Platform
    {
        bool (*isAuthenticated)();
        // done is called with the platform's answer, now or later.
        void (*reportProgress)(System::String* id, double percent, CorvaEngine::SocialPlatforms::BoolCallback* done);
        // Signs the local player in; done gets the answer, now or later.
        void (*authenticate)(CorvaEngine::SocialPlatforms::BoolCallback* done);
        void (*showAchievementsUI)();
        // The system's own banner when an achievement completes.
        void (*showCompletionBanner)(bool shown);
    };

    static bool IsAuthenticated();
    static void ReportProgress(System::String* id, double percent, CorvaEngine::SocialPlatforms::BoolCallback* done);
    // A platform without these entries cannot sign in: the answer is false
    // at once and nothing shows.
    static void Authenticate(CorvaEngine::SocialPlatforms::BoolCallback* done);
    static void ShowAchievementsUI();
    static void ShowCompletionBanner(bool shown);
    // Null restores the engine's Social.
    static void SetPlatform(const Platform* platform);
    // Never signed in: nothing is ever sent.
    static const Platform* NotSignedIn();

    static void Register(Nakri::ImageBuilder& image);
};

class Achievement : public System::Object
{
    NAKRI_CLASS(Achievement, System::Object)

public:
    static Achievement* New(System::String* id);

    // current / total as a percentage clamped to 0-100; a total of 0 or less
    // reports 0 (there is nothing to make progress through).
    void ReportProgress(int32_t current, int32_t total);
    void Report(double percent);
    // The platform's answer: a refusal is logged as a warning.
    void OnReported(bool success);

    static void Register(Nakri::ImageBuilder& image);

    System::String* id = nullptr;
};

class Achievements : public System::Object
{
    NAKRI_CLASS(Achievements, System::Object)

public:
    static constexpr int32_t kNormalProgress = 0;
    static constexpr int32_t kHardProgress = 1;
    static constexpr int32_t kCollectibles = 2;
    static constexpr int32_t kCount = 3;

    // The three achievements, made on first use; an index out of range
    // raises.
    static Achievement* Get(int32_t index);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
