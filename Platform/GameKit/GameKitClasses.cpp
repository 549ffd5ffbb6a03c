#include "Platform/GameKit/GameKitClasses.h"

#include "Classes/Corva/ShellClassRegistry.h"

namespace gamekit
{
namespace
{
const shell::ShellClass kPlayerClass = {kPlayerClassName, nullptr, nullptr, nullptr};
// The local player is a player.
const shell::ShellClass kLocalPlayerClass = {kLocalPlayerClassName, &kPlayerClass, nullptr, nullptr};
const shell::ShellClass kAchievementClass = {kAchievementClassName, nullptr, nullptr, nullptr};
const shell::ShellClass kAchievementDescriptionClass = {kAchievementDescriptionClassName, nullptr, nullptr, nullptr};
const shell::ShellClass kScoreClass = {kScoreClassName, nullptr, nullptr, nullptr};
const shell::ShellClass kLeaderboardClass = {kLeaderboardClassName, nullptr, nullptr, nullptr};
const shell::ShellClass kGameCenterViewControllerClass = {kGameCenterViewControllerClassName, nullptr, nullptr,
                                                          nullptr};

const shell::ShellClass* const kClasses[] = {
    &kLocalPlayerClass,
    &kPlayerClass,
    &kAchievementClass,
    &kAchievementDescriptionClass,
    &kScoreClass,
    &kLeaderboardClass,
    &kGameCenterViewControllerClass,
};
} // namespace

void RegisterGameKitClasses()
{
    for (const shell::ShellClass* gameKitClass : kClasses)
        shell::RegisterShellClass(gameKitClass);
}

void RemoveGameKitClasses()
{
    for (const shell::ShellClass* gameKitClass : kClasses)
        shell::RemoveShellClass(gameKitClass->name);
}
} // namespace gamekit
