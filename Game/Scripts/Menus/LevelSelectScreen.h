#pragma once

#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class AudioClip;
class Component;
class Coroutine;
class GameObject;
class Transform;
} // namespace CorvaEngine

namespace TweenEngine
{
class Tween;
}

namespace PixToolkit
{
class PixBaseSprite;
class PixCamera;
class PixUICamera;
} // namespace PixToolkit

namespace Game
{
class FocusElement;
class LevelCard;
class LevelSelectParameter;
class RepeatInput;
class RunningAverage;

// The gamepad focus on the card chain: the element that holds it and the
// card index it stands on.
class LevelSelectFocus : public System::Object
{
    NAKRI_CLASS(LevelSelectFocus, System::Object)

public:
    static LevelSelectFocus* New();

    // One card back, not below the first.
    void FocusPrevious();
    // One card on, not beyond the card of the player's progress.
    void FocusNext();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<FocusElement> element;
    int32_t index = 0;
};

// The level-select scene: a chain of level cards on joints, scrolled by drags
// with inertia or by the gamepad, entered through one of four sequences the
// previous scene chose.
class LevelSelectScreen : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelSelectScreen, CorvaEngine::MonoBehaviour)

public:
    using CardList = System::Collections::Generic::List<LevelCard*>;
    using ObjectList = System::Collections::Generic::List<CorvaEngine::GameObject*>;

    // Entry sequences by the parameter's type.
    static constexpr int32_t kEntryPan = 0;
    static constexpr int32_t kAdvance = 1;
    static constexpr int32_t kReturn = 2;
    static constexpr int32_t kHardModeReveal = 3;
    // The level after which the return asks for a store review.
    static constexpr int32_t kReviewLevel = 20;

    void Construct();
    void Awake();
    void Start();
    void Update();

    // A card was tapped: lock, fade out and zoom into it, which starts it.
    void SelectLevel(int32_t index);
    // The chain's focus element submitted: the focused card's level, when
    // it is open in the current mode.
    void OpenFocusedLevel();
    // The scroll moves to the focused card.
    void ScrollToFocus();
    void SetLocked(bool on);
    void FadeButtons(bool in, float duration);
    float ClampScroll(float x);

    // Button callbacks.
    void Back();
    void Restart();
    void ZoomToFirst();
    void ZoomOutButton();
    void Quit();
    void ToggleMode();
    void OpenPopup();
    void ClosePopup();

    static bool IsUiReady();
    static void RequestHardModeReveal() { hardModePending = true; }

    float get_ScrollVelocity() const { return velocity; }
    void set_ScrollVelocity(float value) { velocity = value; }
    float get_FollowBlend() const { return followBlend; }
    void set_FollowBlend(float value) { followBlend = value; }
    float get_ZoomBlend() const { return zoomBlend; }
    void set_ZoomBlend(float value) { zoomBlend = value; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelList> levelList;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> title;
    CorvaEngine::Ref<CorvaEngine::GameObject> cardTemplate;
    float spacing = 150.0f;
    CorvaEngine::Ref<CorvaEngine::Component> cameraRig;
    CorvaEngine::Ref<PixToolkit::PixCamera> camera;
    CorvaEngine::Ref<CorvaEngine::Transform> slider;
    CorvaEngine::Ref<PixToolkit::PixUICamera> uiInputA;
    CorvaEngine::Ref<PixToolkit::PixUICamera> uiInputB;
    CorvaEngine::Ref<CorvaEngine::Component> popup;
    float waveMin = -10.0f;
    float waveMax = -10.0f;
    float waveStep = 1.0f;
    float waveAmplitude = 1.0f;
    CorvaEngine::Ref<CorvaEngine::Transform> scrollTarget;
    CorvaEngine::Ref<CorvaEngine::Transform> startPoint;
    float panDelayBase = 2.0f;
    float panDelayPerLevel = 0.2f;
    float advanceMoveTime = 3.0f;
    float zoomOutTime = 2.0f;
    float advancePause = 0.5f;
    int32_t defaultType = 0;
    int32_t defaultCurrent = 0;
    int32_t defaultNext = 0;
    int32_t testLockedFrom = 5;
    int32_t testMarkABelow = 5;
    int32_t testHardLockedFrom = 5;
    int32_t testMarkBBelow = 5;
    float scrollMarginLeft = 0.0f;
    float scrollMarginRight = 150.0f;
    bool userControl = true;
    CorvaEngine::Ref<CorvaEngine::GameObject> modeButton;
    CardList* cards = nullptr;
    RunningAverage* dragAverage = nullptr;
    LevelSelectParameter* parameter = nullptr;
    LevelList::Levels* levels = nullptr;
    TweenEngine::Tween* introTween = nullptr;
    CorvaEngine::Ref<ObjectList> buttons;
    bool testMode = true;
    int32_t cardCount = 0;
    CorvaEngine::Ref<CorvaEngine::AudioClip> music;
    RepeatInput* leftRepeat = nullptr;
    RepeatInput* rightRepeat = nullptr;
    CorvaEngine::Ref<LevelSelectFocus> focus;
    float dragStartX = 0.0f;
    bool locked = false;
    bool dragging = false;
    float velocity = 0.0f;
    TweenEngine::Tween* brakeTween = nullptr;
    float brakeTime = 0.5f;
    CorvaEngine::Ref<CorvaEngine::Coroutine> introRoutine;
    CorvaEngine::Ref<CorvaEngine::Coroutine> modeRoutine;
    CorvaEngine::Ref<CorvaEngine::Transform> followTarget;
    float zoom = 5.0f;
    float followBlend = 0.0f;
    float zoomBlend = 0.0f;
    float cardZoomTime = 2.0f;

    // The hard-mode switch plays after the next entry pan.
    static inline bool hardModePending = false;

private:
    void BuildChain();
    void LinkCard(int32_t j);
    void SetCardStates(int32_t j, Level* level);
    void EndChainAfterProgress();
    void ClampParameter();
    void StartDrag();
    void EndDrag();
    void SetModeButtonEnabled(bool on);
    // The card at index, or null (logged) outside the chain.
    LevelCard* CardAt(int32_t index);

    Nakri::ScriptCoroutine EntryPan(bool kept);
    Nakri::ScriptCoroutine Advance();
    Nakri::ScriptCoroutine Return();
    Nakri::ScriptCoroutine HardModeReveal();
    Nakri::ScriptCoroutine ZoomIntoCard(LevelCard* card, bool start, float duration);
    Nakri::ScriptCoroutine ZoomOut(float duration);
    Nakri::ScriptCoroutine MoveScrollTarget(CorvaEngine::Transform* target, float duration);
    Nakri::ScriptCoroutine ModeSwitch(int32_t mode);
    Nakri::ScriptCoroutine Leave();
    Nakri::ScriptCoroutine RestartSequence();
};
} // namespace Game
