/*
 * Declares a scroll area whose position is held twice, as the fraction percent and as the local
 * position of contentContainer. The setters derive the position from the fraction, a running swipe
 * derives the fraction from the position, and the two lengths convert between them. Lengths should
 * be changed through their setters, which keep the scrolled distance and refresh the scrollbar;
 * writing the fields does neither.
 */
#pragma once

#include "Game/SpriteToolkit/UI/PixUIScrollbar.h"
#include "Managed/CorvaEngine/Matrix4x4.h"

namespace PixToolkit
{
class PixUIScrollableArea;

PIX_UI_SENDER_EVENT(PixUIScrollableAreaEventHandler, PixUIScrollableArea);

// Scrolls a content object inside a window along one axis: swiped with a
// rubber band, inertia and a spring back, wheeled while hovered, or moved by
// a linked scrollbar that it keeps in step. Runs by the UI clock.
class PixUIScrollableArea : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIScrollableArea, CorvaEngine::MonoBehaviour)

public:
    // Movement along the axis, in the area's local units, that turns a press into a swipe.
    static constexpr float kSwipeThreshold = 0.02f;
    // Negative because it is added to the pull and so shortens it.
    static constexpr float kRubberBand = -0.5f;
    static constexpr float kSpringTime = 0.05f;
    // Multiplied by the frame time, so at 0.05 seconds the content moves by one full
    // swipeVelocity.
    static constexpr float kInertiaScale = 20.0f;
    // Share of the speed lost per second of frame time: 5% in an update of 0.02 seconds.
    static constexpr float kInertiaDecay = 2.5f;
    static constexpr float kWheelStep = 0.1f;
    static constexpr const char* kNothingToMeasureError =
        "PixUIScrollableArea.MeasureContentLength: the content has no meshes to measure; using 90% of the window";
    static const CorvaEngine::Vector3 boxCorners[8];

    float get_ContentLength() const { return contentLength; }
    void set_ContentLength(float value);
    float get_VisibleAreaLength() const { return visibleAreaLength; }
    void set_VisibleAreaLength(float value);
    PixUILayout* get_BackgroundLayoutItem() const;
    void set_BackgroundLayoutItem(PixUILayout* value);
    PixUILayoutContainer* get_ContentLayoutContainer() const;
    void set_ContentLayoutContainer(PixUILayoutContainer* value);
    CorvaEngine::GameObject* get_MessageTarget();
    void set_MessageTarget(CorvaEngine::GameObject* value);
    float get_Value() const;
    // Non-finite values are refused.
    void set_Value(float value);
    void SetScrollPercentWithoutEvent(float value);
    CorvaEngine::Vector3 get_ContentOffset();
    void set_ContentOffset(CorvaEngine::Vector3 value);
    void add_OnScroll(PixUIScrollableAreaEventHandler* h) { PixUISubscribe(OnScroll, h, true); }
    void remove_OnScroll(PixUIScrollableAreaEventHandler* h) { PixUISubscribe(OnScroll, h, false); }

    float MeasureContentLength();
    static void GetRendererBoundsInChildren(CorvaEngine::Matrix4x4 root, CorvaEngine::Vector3* min,
                                            CorvaEngine::Vector3* max, CorvaEngine::Transform* transform);

    void ChangeContentAndVisibleLength(float oldContent, float newContent, float oldWindow, float newWindow);
    void UpdateContentPosition();
    void UpdateScrollbarActiveState();
    void LayoutReshaped(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);
    void ContentLayoutChanged();
    void BackgroundDown();
    void BackgroundRelease();
    void BackgroundHoverOver();
    void BackgroundHoverOut();
    void ScrollWheelChanged(float delta);
    void ScrollbarMoved(PixUIScrollbar* scrollbar);
    void SwipeUpdate();

    void Start() { UpdateScrollbarActiveState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    float contentLength = 1.0f;
    float visibleAreaLength = 1.0f;
    CorvaEngine::Ref<CorvaEngine::GameObject> contentContainer;
    // This link and backgroundItem have no setter that moves the handlers. Replace them while the
    // area is disabled, so that OnDisable unhooks the old object and OnEnable hooks the new one.
    CorvaEngine::Ref<PixUIScrollbar> scrollBar;
    CorvaEngine::Ref<PixUIItem> backgroundItem;
    PixUIScrollAxis scrollAxis = PixUIScrollAxis::Vertical;
    bool allowSwipeScrolling = true;
    bool allowScrollWheel = true;
    CorvaEngine::Ref<PixUILayout> backgroundLayoutItem;
    CorvaEngine::Ref<PixUILayoutContainer> contentLayoutContainer;
    // Together with isSwipeScrolling this gives the state: down alone is a press below the
    // threshold, both are a drag, and swiping alone is inertia or spring back.
    bool isBackgroundDown = false;
    bool isWheelListening = false;
    CorvaEngine::Vector3 pressStartLocalPos;
    CorvaEngine::Vector3 contentStartOffset;
    // The offset the swipe is heading for, past the ends included.
    CorvaEngine::Vector3 contentDestOffset;
    bool isSwipeScrolling = false;
    CorvaEngine::Vector3 prevPressLocalPos;
    // Distance per input update, not per second.
    float swipeVelocity = 0.0f;
    float snapBackVelocity = 0.0f;
    PixUIScrollableAreaEventHandler* OnScroll = nullptr;
    System::String* scrollMessageName = nullptr;
    // Leaves 0 to 1 while a swipe is past an end; get_Value clamps it.
    float percent = 0.0f;

private:
    bool Vertical() const { return scrollAxis == PixUIScrollAxis::Vertical; }
    // Returns a reference into the vector passed in, so assigning to the result changes that
    // vector.
    float& AlongAxis(CorvaEngine::Vector3& v) const { return Vertical() ? v.y : v.x; }
    // The press point in the area's local space; false without a camera.
    bool PressLocalPosition(CorvaEngine::Vector3* local);
    void UpdateSwipeDestination();
    void StopSwipe();
    void SendScrollMessage();
    void Subscribe(bool add);
    PixUIEventHandler* SwipeHandler();
};
} // namespace PixToolkit
