#pragma once

// The shell's screen values: the size the view reports, the size the engine
// sees (the requested one where set), the orientation and the requested
// resolution. Main thread only.

#include <cstdint>

enum ScreenOrientation : int32_t
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

// The view's size and orientation: the orientation is corrected against the
// aspect and returned; orientation 0 changes nothing else and returns 0.
int32_t ReportScreenGeometry(int32_t width, int32_t height, int32_t orientation);
int32_t GetCurrentScreenWidth();
int32_t GetCurrentScreenHeight();
// Sets the size the engine sees, leaving the system size.
void StoreCurrentScreenSize(int32_t width, int32_t height);
int32_t GetActualScreenOrientation();
// The resolution the scripts asked for (<= 0: none for that side), turned to
// the orientation (the pending request's, else the actual one): a portrait
// one gets the taller side as height.
void SetRequestedScreenResolution(int32_t width, int32_t height);
int32_t GetRequestedScreenWidth();
int32_t GetRequestedScreenHeight();

// The orientation the scripts asked for (5: automatic rotation). The request
// stays pending, and takes precedence for the view, until the shell clears it.
void RequestScreenOrientation(int32_t orientation);
int32_t GetRequestedScreenOrientation();
bool IsScreenOrientationRequestPending();
void ClearScreenOrientationRequest();
bool IsAutoRotationRequested();
// The pending request's orientation, else the actual one.
int32_t GetOrientationForView();
// Back to no size, no request, orientation unknown.
void ResetScreenState();
