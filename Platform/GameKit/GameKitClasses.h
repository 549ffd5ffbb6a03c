#pragma once

// The GameKit classes the local game-services store offers, registered with
// the shell's class registry under GameKit's names so that the GameCenter
// module finds them, and their selectors, by name. The two older
// view-controller classes ("GKAchievementViewController",
// "GKLeaderboardViewController") are looked up but never used, so they stay
// unregistered.
//
// The stand-in's state lives on the main thread; the store's file work runs
// on "GameKitStore", and every completion handler is posted to the main
// queue, in request order.

#include <cstdint>
#include <functional>
#include <string>

namespace gamekit
{
inline constexpr const char* kLocalPlayerClassName = "GKLocalPlayer";
inline constexpr const char* kPlayerClassName = "GKPlayer";
inline constexpr const char* kAchievementClassName = "GKAchievement";
inline constexpr const char* kAchievementDescriptionClassName = "GKAchievementDescription";
inline constexpr const char* kScoreClassName = "GKScore";
inline constexpr const char* kLeaderboardClassName = "GKLeaderboard";
inline constexpr const char* kGameCenterViewControllerClassName = "GKGameCenterViewController";

struct StandInSettings
{
    // The store's folder ("<Library>/GameKit"); empty: no store, changes
    // answer errors.
    std::string storeFolder;
    // The built descriptions; a missing or damaged file fails the
    // descriptions load and leaves any identifier accepted.
    std::string descriptionsPath;
    // Empty: "G:" + the vendor identifier, taken at the first sign-in.
    std::string playerID;
    std::string alias = "Player";
    std::string language = "en";
    // Test settings.
    bool refuseSignIn = false;
    bool loginViewControllerFirst = false;
    // The classes answer the older selector of each pair only.
    bool olderSelectorsOnly = false;
    std::function<int64_t()> clock;
};

// Starts the stand-in (stopping one that runs) and registers its classes,
// with the older selectors only where the settings say so. Main thread.
void StartStandIn(StandInSettings settings);
// Stops and joins "GameKitStore"; answers still waiting are dropped without
// a call into their handlers. The classes stay registered.
void StopStandIn();
bool IsStandInRunning();

void RegisterGameKitClasses(bool olderSelectorsOnly = false);
void RemoveGameKitClasses();
} // namespace gamekit
