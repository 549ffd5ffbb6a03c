#pragma once

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Managed/CorvaEngine/Transform.h"

namespace PixToolkit
{
class PixClippedSprite;
class PixSlicedSprite;
class PixUIProgressBar;
class PixUIScrollbar;

// The direction of a scrollbar or a scrollable area.
enum class PixUIScrollAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};

PIX_UI_SENDER_EVENT(PixUIScrollbarEventHandler, PixUIScrollbar);

// The world point under item's touch, at the item's depth, through the camera
// that shows owner; false (the manager has logged it) when none does.
bool PixUIClickWorldPosition(PixUIItem* item, CorvaEngine::GameObject* owner, CorvaEngine::Vector3* world);

// Shows a value from 0 to 1 on the first of three bars that is set, and
// reports each rise to 1.
class PixUIProgressBar : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIProgressBar, CorvaEngine::MonoBehaviour)

public:
    float get_Value() const { return percent; }
    // Non-finite values are refused.
    void set_Value(float value);
    void add_OnProgressComplete(PixUIEventHandler* h) { PixUISubscribe(OnProgressComplete, h, true); }
    void remove_OnProgressComplete(PixUIEventHandler* h) { PixUISubscribe(OnProgressComplete, h, false); }

    // Measures the sliced bar's empty and full sizes, once.
    void InitSlicedSizes();

    void Start();

    static void Register(Nakri::ImageBuilder& image);

    PixUIEventHandler* OnProgressComplete = nullptr;
    CorvaEngine::Ref<CorvaEngine::Transform> scalableBar;
    CorvaEngine::Ref<PixClippedSprite> clippedSpriteBar;
    CorvaEngine::Ref<PixSlicedSprite> slicedSpriteBar;
    bool slicedSizesReady = false;
    CorvaEngine::Vector2 emptySlicedSize;
    CorvaEngine::Vector2 fullSlicedSize;
    CorvaEngine::Vector2 currentSlicedSize;
    float percent = 0.0f;
    bool isProgressComplete = false;
    CorvaEngine::Ref<CorvaEngine::GameObject> messageTarget;
    System::String* completeMessageName = nullptr;
};

// A track with a draggable thumb and step arrows; its value from 0 to 1
// places the thumb.
class PixUIScrollbar : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIScrollbar, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kStepFraction = 0.1f;
    static constexpr float kFirstRepeatDelay = 0.55f;
    static constexpr float kRepeatInterval = 0.45f;

    float get_Value() const { return percent; }
    // Every set fires and sends, changed or not; non-finite values are refused.
    void set_Value(float value);
    void SetScrollPercentWithoutEvent(float value);
    CorvaEngine::GameObject* get_MessageTarget();
    void set_MessageTarget(CorvaEngine::GameObject* value);
    PixUILayout* get_BarLayoutItem() const { return barLayoutItem ? barLayoutItem.Get() : nullptr; }
    void set_BarLayoutItem(PixUILayout* value);
    float get_StepFraction() const { return kStepFraction; }
    void add_OnScroll(PixUIScrollbarEventHandler* h) { PixUISubscribe(OnScroll, h, true); }
    void remove_OnScroll(PixUIScrollbarEventHandler* h) { PixUISubscribe(OnScroll, h, false); }

    void ScrollUpFixed() { ScrollStep(-1); }
    void ScrollDownFixed() { ScrollStep(1); }
    void ScrollStep(int32_t direction);
    void UpdateThumbPosition();
    void SetValueFromWorldPos(CorvaEngine::Vector3 world);
    void LayoutReshaped(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void TrackDown();
    void ThumbDown();
    void MoveThumb();
    void ThumbRelease();
    void TrackHoverOver();
    void TrackHoverOut();
    void TrackScrollWheel(float delta);
    void UpButtonDown() { ArrowDown(-1); }
    void DownButtonDown() { ArrowDown(1); }
    void UpButtonUp() { ArrowUp(); }
    void DownButtonUp() { ArrowUp(); }
    void RepeatUpdate();

    void Start();
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixUIItem> barItem;
    float barLength = 0.0f;
    CorvaEngine::Ref<PixUIItem> thumbItem;
    CorvaEngine::Ref<CorvaEngine::Transform> thumbTransform;
    float thumbLength = 0.0f;
    CorvaEngine::Ref<PixUIItem> upButton;
    CorvaEngine::Ref<PixUIHoverItem> upButtonHover;
    CorvaEngine::Ref<PixUIItem> downButton;
    CorvaEngine::Ref<PixUIHoverItem> downButtonHover;
    float buttonStepScale = 1.0f;
    bool allowScrollWheel = true;
    PixUIScrollAxis scrollAxis = PixUIScrollAxis::Vertical;
    CorvaEngine::Ref<PixUIProgressBar> highlightProgressBar;
    CorvaEngine::Ref<PixUILayout> barLayoutItem;
    bool isThumbDown = false;
    bool isTrackHovered = false;
    float percent = 0.0f;
    CorvaEngine::Vector3 thumbGrabOffset;
    int32_t repeatDirection = 0;
    float repeatStartTime = 0.0f;
    float repeatCount = 0.0f;
    PixUIScrollbarEventHandler* OnScroll = nullptr;
    System::String* scrollMessageName = nullptr;

private:
    void ArrowDown(int32_t direction);
    void ArrowUp();
    void SetArrowsOver(bool over);
    void SubscribeItems(bool add);
    PixUILayoutReshapeHandler* ReshapeHandler();
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixUIScrollAxis);
