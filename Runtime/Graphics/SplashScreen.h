#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"

#include <cstdint>

class Sprite;
class Texture2D;

// The splash screen between the graphics start and the first playable
// frame: the player settings' logos (and the engine's own) over a background
// colour or image, drawn at the end of every display's rendering, then held
// until the first scene is active and faded out over it. One state machine
// for the process, on the main thread; nothing of it is stored.
enum SplashScreenState : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

// The player settings' switch.
bool IsSplashScreenEnabled();
// Starts the sequence whether or not the splash screen is switched on.
void BeginSplashScreen();
// Advances the state machine by the clock (starting it when not started).
void UpdateSplashScreen();
// Started: updates and answers whether it finished. Not started: true when
// the splash screen is switched off, false when it is on.
bool IsSplashScreenFinished();
bool IsSplashScreenFadingOut();
// The half-second fade from now.
void BeginSplashScreenFadeOut();
// Holds the clock (the step's time stands still) and lets it go again.
void PauseSplashScreen(bool pause);
// One frame of the splash screen on the current display; clear first
// fills the target with the background colour.
void DrawSplashScreen(bool clear);
// The per-display hook after the display's cameras: draws while the splash
// screen is not finished, clearing only while logos show.
void DrawSplashScreenOverlay();

SplashScreenState GetSplashScreenState();

// The clock the splash screen runs on, seconds as a double; null is
// GetTimeSinceStartup.
typedef double (*SplashScreenClock)();
void SetSplashScreenClock(SplashScreenClock clock);

// Back to the start-up state; the drawing material is destroyed. The
// engine's cleanup runs it.
void ResetSplashScreen();

// The parts of one frame, as the drawing computes them.
// The background image for the screen rectangle, or none.
Texture2D* GetSplashBackgroundTexture(const Rectf& screen);
// The background colour with the overlay (white with an image).
ColorRGBAf GetSplashBackgroundColor();
// The background image's texture rectangle cropped to cover the screen.
Rectf GetSplashBackgroundUVRect(const Rectf& screen);
// The sprite's render-data rectangle in 0..1 texture space.
Rectf GetSpriteTextureUVRect(const Sprite& sprite);
