#pragma once

// Marks the shell sets on the main thread when the display list changes or
// the application is about to pause or resume; the player loop delivers and
// clears them once per frame.
void NotifyDisplayListChanged();
void NotifyWillPause();
void NotifyWillResume();

// Each answers whether its mark was set, and clears it.
bool TakeDisplayListChanged();
bool TakeWillPause();
bool TakeWillResume();
