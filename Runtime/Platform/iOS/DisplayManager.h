#pragma once

#include <cstdint>

// The shell's displays as the engine's rendering sees them. This build
// drives one display, always active.
int32_t GetDisplayCount();
bool IsDisplayActive(int32_t display);

// Called with 1 right before the frame is presented and with 0 right after.
typedef void (*PresentationHook)(int32_t presenting);
// Null (the default) means there is nothing to tell.
void SetPresentationHook(PresentationHook hook);
void CallPresentationHook(int32_t presenting);
