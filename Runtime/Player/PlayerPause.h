#pragma once

#include <cstdint>

// The player's pause state: 0 running, 1 paused, 2 paused because the
// application is inactive (in the background or being terminated).
enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedInactive = 2,
};

// A plain pause never weakens an inactive one; nothing changes before the
// build settings are loaded. The application-paused callbacks hear of
// states 0 and 2 only, and only with sendNotifications.
void SetPlayerPause(int32_t state, bool sendNotifications);
int32_t GetPlayerPause();

// Sends "OnApplicationFocus" to every active game object.
void PlayerSetApplicationFocus(bool focused);
void PlayerLowMemory();
