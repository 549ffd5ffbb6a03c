#pragma once

// The developers' on-screen panels: the tween test panel with its four
// scenes' components, and the frame-rate counter.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace CorvaEngine
{
class Transform;
}

namespace TweenEngine
{
class TweenBase;
class TweenCallback;
class TweenConfig;
} // namespace TweenEngine

namespace Game
{
// An immediate-mode panel that drives `tween`: its state, play, pause,
// reverse, restart, flips of its direction and pause, its time scale and,
// for a plain tween, its ease type.
class TweenTestBase : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TweenTestBase, CorvaEngine::MonoBehaviour)

public:
    // The panel's buttons, top to bottom.
    enum Button : int32_t
    {
        kPlay = 0,
        kPause,
        kReverse,
        kRestart,
        kFlipDirection,
        kFlipPause,
        kButtonCount,
    };
    static constexpr float kMaxTimeScale = 3.0f;

    TweenEngine::TweenBase* tween = nullptr;
    float timeScale = 1.0f;

    void OnGUI();
    // The state label's text.
    System::String* StateText() const;

    static CorvaEngine::Rect StateRect();
    static CorvaEngine::Rect ButtonRect(int32_t button);
    static CorvaEngine::Rect TimeScaleRect();
    // The button of the ease type of that value: two columns, the second
    // from half the count on.
    static CorvaEngine::Rect EaseButtonRect(int32_t easeType);

    static void Register(Nakri::ImageBuilder& image);

protected:
    // The ease, rotation, scale and colour of the chain and flow tests.
    static TweenEngine::TweenConfig* CollectionTweenConfig();
    static TweenEngine::TweenCallback* CompletionNotice();
};

// A chain of one tween per transform.
class TweenChainTest : public TweenTestBase
{
    NAKRI_CLASS(TweenChainTest, TweenTestBase)

public:
    static constexpr float kTweenDuration = 0.5f;

    Nakri::Array<CorvaEngine::Transform*>* transforms = nullptr;

    void Start();

    static void Register(Nakri::ImageBuilder& image);
};

// A flow of two overlapping tweens per transform.
class TweenFlowTest : public TweenTestBase
{
    NAKRI_CLASS(TweenFlowTest, TweenTestBase)

public:
    static constexpr float kTweenDuration = 0.5f;
    static constexpr float kSpacing = 1.25f;
    static constexpr float kSecondStart = 1.0f;

    Nakri::Array<CorvaEngine::Transform*>* transforms = nullptr;

    void Start();

    static void Register(Nakri::ImageBuilder& image);
};

// Moves target along the game's test path for ever, facing lookTarget.
class TweenPathTest : public TweenTestBase
{
    NAKRI_CLASS(TweenPathTest, TweenTestBase)

public:
    static constexpr float kDuration = 4.0f;

    CorvaEngine::Transform* target = nullptr;
    CorvaEngine::Transform* lookTarget = nullptr;

    void Start();

    static void Register(Nakri::ImageBuilder& image);
};

// Seven buttons, each starting another shake of target.
class TweenShakeTest : public TweenTestBase
{
    NAKRI_CLASS(TweenShakeTest, TweenTestBase)

public:
    static constexpr int32_t kShakeCount = 7;
    static constexpr float kDuration = 0.5f;

    CorvaEngine::Transform* target = nullptr;

    void OnGUI();
    // Ends the running tween and starts shake n (0 to 6).
    void StartShake(int32_t n);
    static CorvaEngine::Rect ShakeButtonRect(int32_t n);

    static void Register(Nakri::ImageBuilder& image);
};

// Shows the frames per second, averaged over an interval, on its object's
// GUIText: yellow below 20, green from 20.
class FpsCounter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FpsCounter, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kTargetFrameRate = 60;
    static constexpr float kLowFrameRate = 20.0f;
    static constexpr const char* kNoTextLog = "FpsCounter needs a GUIText component on its object";
    static constexpr const char* kFpsFormat = "{0:F2} FPS";

    float updateInterval = 0.5f;
    float accumulated = 0.0f;
    int32_t frames = 0;
    float timeLeft = 0.0f;

    void Awake();
    void Start();
    void Update();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
