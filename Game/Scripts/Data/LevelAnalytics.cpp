/*
 * Times levels and the attempts within them, counts retries, and reports the results through a
 * table of tracker functions that may be absent. LevelStart records the level, mode and times in
 * file statics; LogLevelEnd turns them into timings and then forgets the current level. Screen
 * names draw on the same statics, so LevelStart has to come before the calls that report on the
 * current level.
 */
#include "Game/Scripts/Data/LevelAnalytics.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <string>

namespace Game
{
// constinit has both descriptions built at compile time, so they are usable by any initializer
// that runs at startup.
constinit Nakri::ClassInfo AnalyticsTracker::s_Class{Nakri::DescribeClass<AnalyticsTracker>("", "AnalyticsTracker")};
constinit Nakri::ClassInfo LevelAnalytics::s_Class{Nakri::DescribeClass<LevelAnalytics>("", "LevelAnalytics")};

namespace
{
using Nakri::StringMembers;
using System::String;

// Null until SetShared is called, and again if it is given null; each hit below tests for that.
// The table is not owned here, so it must outlive its use.
const AnalyticsTracker::Hits* s_Tracker = nullptr;

float s_LevelStartTime = 0.0f;
float s_AttemptStartTime = 0.0f;
bool s_Replay = false;
int32_t s_Retries = 0;
// -1 means that no level is under way, so the next start of a real level counts as a new one and
// not as a retry.
int32_t s_CurrentLevel = -1;
int32_t s_CurrentMode = 0;

String* Text(const char* utf8)
{
    return String::New(utf8);
}

int32_t GameMode()
{
    return GameData::get_Instance()->mode;
}
} // namespace

const AnalyticsTracker::Hits* AnalyticsTracker::get_Shared()
{
    return s_Tracker;
}

void AnalyticsTracker::SetShared(const Hits* tracker)
{
    s_Tracker = tracker;
}

// Starting the same level in the same mode again is a retry: it restarts the attempt clock but
// keeps the level clock. Starts at 10 and 25 with a finish at 40 give an attempt of 15, a level
// time of 30 and one retry.
void LevelAnalytics::LevelStart(int32_t levelIndex, bool replay)
{
    const float now = CorvaEngine::Time::get_time();
    s_AttemptStartTime = now;
    const int32_t mode = GameMode();
    // Has to run before the statics are overwritten below, or every start would look like a retry.
    if (levelIndex == s_CurrentLevel && mode == s_CurrentMode)
        s_Retries += 1;
    else
    {
        s_LevelStartTime = now;
        s_Retries = 0;
    }
    s_CurrentLevel = levelIndex;
    s_CurrentMode = mode;
    s_Replay = replay;
    // Comes after the assignments because the screen name is built from the new level and replay
    // flag.
    if (const AnalyticsTracker::Hits* tracker = s_Tracker)
        tracker->screenView(get_CurrentScreenName());
}

void LevelAnalytics::LogLevelEnd(bool finished, String* label)
{
    // Any other ending leaves the statics alone, so the level clock runs on and the next start of
    // this level and mode counts as a retry.
    if (!StringMembers::Equals(label, Text(GameLiterals::CompleteLabel)) || !finished)
        return;
    // Taken while s_CurrentLevel still holds the level; it is reset at the end.
    String* name = get_CurrentScreenName();
    const float now = CorvaEngine::Time::get_time();
    const float attempt = now - s_AttemptStartTime;
    const float level = now - s_LevelStartTime;
    // Logged whether or not a tracker is set.
    CorvaEngine::Debug::Log(StringMembers::Format(Text(GameLiterals::TimingLogFormat), Nakri::Box<float>::New(attempt),
                                                  Nakri::Box<float>::New(level), Nakri::Box<int32_t>::New(s_Retries)));
    if (const AnalyticsTracker::Hits* tracker = s_Tracker)
    {
        tracker->timingHit(name, Text(GameLiterals::AttemptTimeName), CorvaEngine::Mathf::RoundToInt(attempt * 1000.0f),
                           name);
        tracker->timingHit(name, Text(GameLiterals::LevelTimeName), CorvaEngine::Mathf::RoundToInt(level * 1000.0f),
                           name);
        // The count is scaled by 1000 like the times, so 2 retries are sent as 2000. Widening to
        // 64 bits first keeps the product from overflowing.
        tracker->timingHit(name, Text(GameLiterals::RetriesName), int64_t(s_Retries) * 1000, name);
    }
    // Playing the finished level again now starts with fresh clocks and no retries.
    s_CurrentLevel = -1;
}

// The hard flag picks only the event's first text; the mode word inside the screen name comes from
// the game data.
void LevelAnalytics::LogFirstCompletion(int32_t levelIndex, bool hard)
{
    if (const AnalyticsTracker::Hits* tracker = s_Tracker)
        tracker->eventHit(Text(hard ? GameLiterals::FirstCompletionHard : GameLiterals::FirstCompletionNormal),
                          ScreenName(levelIndex), nullptr, nullptr);
}

void LevelAnalytics::LogCollectible()
{
    if (const AnalyticsTracker::Hits* tracker = s_Tracker)
        tracker->eventHit(Text(GameLiterals::CollectibleCategory), get_CurrentScreenName(), nullptr, nullptr);
}

// The index counts from zero and the name from one: index 4 is written as 5. The mode is read from
// the game data at the call, not from s_CurrentMode, and the replay suffix follows the latest
// LevelStart, whatever index is passed.
String* LevelAnalytics::ScreenName(int32_t levelIndex)
{
    // May be null, in which case the label part stays empty and the rest of the name is still
    // built.
    Level* entry = LevelList::GetLevel(levelIndex);
    const std::string name =
        std::string(GameLiterals::LevelPrefix) + std::to_string(levelIndex + 1) + GameLiterals::ModeSeparator +
        (GameMode() == 1 ? GameLiterals::HardLabel : GameLiterals::NormalLabel) +
        (s_Replay ? GameLiterals::ReplaySuffix : "") + GameLiterals::LabelSeparator +
        (entry != nullptr ? String::ToUtf8(entry->get_AnalyticsLabel()) : std::string()) + GameLiterals::ScreenSuffix;
    return Text(name.c_str());
}

String* LevelAnalytics::get_CurrentScreenName()
{
    return ScreenName(s_CurrentLevel);
}

float LevelAnalytics::get_LevelStartTime()
{
    return s_LevelStartTime;
}
float LevelAnalytics::get_AttemptStartTime()
{
    return s_AttemptStartTime;
}
bool LevelAnalytics::get_Replay()
{
    return s_Replay;
}
int32_t LevelAnalytics::get_Retries()
{
    return s_Retries;
}
int32_t LevelAnalytics::get_CurrentLevel()
{
    return s_CurrentLevel;
}
int32_t LevelAnalytics::get_CurrentMode()
{
    return s_CurrentMode;
}

// Restores the initial values above but leaves the tracker set.
void LevelAnalytics::ResetStatics()
{
    s_LevelStartTime = 0.0f;
    s_AttemptStartTime = 0.0f;
    s_Replay = false;
    s_Retries = 0;
    s_CurrentLevel = -1;
    s_CurrentMode = 0;
}

void AnalyticsTracker::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together mark a static class: it can be neither instantiated nor derived
    // from.
    image.Class<AnalyticsTracker>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed);
}

void LevelAnalytics::Register(Nakri::ImageBuilder& image)
{
    image.Class<LevelAnalytics>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&LevelAnalytics::LevelStart>("LevelStart")
        .Method<&LevelAnalytics::LogLevelEnd>("LogLevelEnd")
        .Method<&LevelAnalytics::LogFirstCompletion>("LogFirstCompletion")
        .Method<&LevelAnalytics::LogCollectible>("LogCollectible")
        .Method<&LevelAnalytics::ScreenName>("ScreenName")
        .Method<&LevelAnalytics::get_CurrentScreenName>("get_CurrentScreenName");
}
} // namespace Game
