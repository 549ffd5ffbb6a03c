#pragma once

#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"

namespace PixToolkit
{
// The UI's frame clock: the game's frame time without the time scale, or,
// while the game is paused by a time scale of (nearly) 0, the real time
// since the last frame, capped, so that menus keep moving.
class PixUITime : public System::Object
{
    NAKRI_CLASS(PixUITime, System::Object)

public:
    static constexpr float kPausedTimeScale = 0.001f;
    static constexpr float kMaximumPausedDelta = 0.06666667f;
    static constexpr float kInitialDelta = 1.0f / 60.0f;

    static float get_DeltaTime() { return deltaTime; }
    static void Init();
    static void Tick();
    // Back to the values before any Init.
    static void ResetStatics();

    static void Register(Nakri::ImageBuilder& image);

    static double lastRealtime;
    static float deltaTime;
};

// A sprite animator that keeps playing while the game is paused: it advances
// by the UI clock.
class PixUISpriteAnimator : public PixSpriteAnimator
{
    NAKRI_CLASS(PixUISpriteAnimator, PixSpriteAnimator)

public:
    void Update();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit
