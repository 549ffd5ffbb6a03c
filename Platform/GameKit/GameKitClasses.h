#pragma once

// The GameKit classes the local game-services store offers, registered with
// the shell's class registry so that the GameCenter module finds them by
// name. The two older view-controller classes ("GKAchievementViewController",
// "GKLeaderboardViewController") are looked up but never used, so they stay
// unregistered.

namespace gamekit
{
inline constexpr const char* kLocalPlayerClassName = "GKLocalPlayer";
inline constexpr const char* kPlayerClassName = "GKPlayer";
inline constexpr const char* kAchievementClassName = "GKAchievement";
inline constexpr const char* kAchievementDescriptionClassName = "GKAchievementDescription";
inline constexpr const char* kScoreClassName = "GKScore";
inline constexpr const char* kLeaderboardClassName = "GKLeaderboard";
inline constexpr const char* kGameCenterViewControllerClassName = "GKGameCenterViewController";

void RegisterGameKitClasses();
void RemoveGameKitClasses();
} // namespace gamekit
