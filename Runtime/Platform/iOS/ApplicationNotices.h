#pragma once

// Marks the shell sets on the main thread when the display list changes, the
// application is about to pause or resume, or the engine asked for the
// on-screen keyboard; the player loop (the shell's repaint for the keyboard)
// delivers and clears them once per frame.
void NotifyDisplayListChanged();
void NotifyWillPause();
void NotifyWillResume();
void NotifyKeyboardRequested();

// Each answers whether its mark was set, and clears it.
bool TakeDisplayListChanged();
bool TakeWillPause();
bool TakeWillResume();
bool TakeKeyboardRequested();

// Whether the mark is set, leaving it.
bool WillPausePending();
bool WillResumePending();

// Shows the keyboard when a show request is marked, and clears the mark (the
// shell's repaint step).
void ShowRequestedKeyboard();
// The player-loop step, once per frame: "FireDisplaysUpdated" of the
// scripts' Display class for a changed display list, then
// "OnApplicationPause" true for a pause, then false for a resume.
void DeliverApplicationNotices();
