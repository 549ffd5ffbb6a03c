/*
 * Keeps one record of the view's size, the size the engine sees and the scripts' requests, and
 * reconciles them. A geometry report corrects the orientation against the aspect, turns the
 * requested resolution to match and then derives the current size. Requests change just the
 * requested values, so the current size follows at the next report with a known orientation,
 * unless it is stored directly. The record has no lock.
 */
#include "Platform/UIKit/ScreenState.h"

#include <utility>

namespace
{
struct ScreenValues
{
    int32_t systemWidth = 0;
    int32_t systemHeight = 0;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
    int32_t orientation = kOrientationUnknown;
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    int32_t requestedOrientation = kOrientationUnknown;
    bool orientationRequestPending = false;
    bool autoRotationRequested = false;
};

ScreenValues s_Screen;

bool IsPortrait(int32_t orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int32_t orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

// Needs both sides set. Unknown and automatic rotation match neither test and leave the request as
// it is, as does a square one. A 1280x720 request turned to portrait becomes 720x1280.
void ReorientRequest(int32_t orientation)
{
    int32_t& width = s_Screen.requestedWidth;
    int32_t& height = s_Screen.requestedHeight;
    if (width <= 0 || height <= 0)
        return;
    if ((IsPortrait(orientation) && height < width) || (IsLandscape(orientation) && width < height))
        std::swap(width, height);
}

// Each side falls back by itself: a 0x720 request on a 1920x1080 view gives 1920x720.
void UpdateCurrentSize()
{
    s_Screen.currentWidth = s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : s_Screen.systemWidth;
    s_Screen.currentHeight = s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : s_Screen.systemHeight;
}
} // namespace

int32_t ReportScreenGeometry(int32_t width, int32_t height, int32_t orientation)
{
    s_Screen.systemWidth = width;
    s_Screen.systemHeight = height;
    s_Screen.orientation = orientation;
    // By now the view's size is stored, but the requested and current sizes stay as they were.
    if (orientation == kOrientationUnknown)
        return kOrientationUnknown;
    // The aspect wins over the reported orientation: 800x600 reported as portrait (1) becomes
    // landscape left (3). A square view keeps what was reported.
    if (height < width && IsPortrait(orientation))
        orientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    s_Screen.orientation = orientation;
    // Must come before the current size is derived, which copies the requested sides.
    ReorientRequest(orientation);
    UpdateCurrentSize();
    return orientation;
}

int32_t GetCurrentScreenWidth()
{
    return s_Screen.currentWidth;
}

int32_t GetCurrentScreenHeight()
{
    return s_Screen.currentHeight;
}

void StoreCurrentScreenSize(int32_t width, int32_t height)
{
    s_Screen.currentWidth = width;
    s_Screen.currentHeight = height;
}

int32_t GetActualScreenOrientation()
{
    return s_Screen.orientation;
}

void SetRequestedScreenResolution(int32_t width, int32_t height)
{
    s_Screen.requestedWidth = width;
    s_Screen.requestedHeight = height;
    ReorientRequest(GetOrientationForView());
}

int32_t GetRequestedScreenWidth()
{
    return s_Screen.requestedWidth;
}

int32_t GetRequestedScreenHeight()
{
    return s_Screen.requestedHeight;
}

void RequestScreenOrientation(int32_t orientation)
{
    s_Screen.requestedOrientation = orientation;
    s_Screen.autoRotationRequested = orientation == kAutoRotation;
    s_Screen.orientationRequestPending = true;
    ReorientRequest(orientation);
}

int32_t GetRequestedScreenOrientation()
{
    return s_Screen.requestedOrientation;
}

bool IsScreenOrientationRequestPending()
{
    return s_Screen.orientationRequestPending;
}

// Drops just the pending flag: the requested orientation and the automatic rotation flag keep
// their last values.
void ClearScreenOrientationRequest()
{
    s_Screen.orientationRequestPending = false;
}

bool IsAutoRotationRequested()
{
    return s_Screen.autoRotationRequested;
}

int32_t GetOrientationForView()
{
    return s_Screen.orientationRequestPending ? s_Screen.requestedOrientation : s_Screen.orientation;
}

void ResetScreenState()
{
    s_Screen = ScreenValues{};
}
