/*
 * Runs immediate-mode controls with explicit rectangles. A call handles only the current event, so
 * a slider returns its new value and the caller must store it. Labels, buttons and windows pass
 * their rectangle and style to native code, while sliders are worked out here. GUI::Slider builds
 * a SliderHandler for one event; what must outlive the event sits in the control's SliderState,
 * the hot control and two shared paging fields. Window functions run later through
 * CallWindowDelegate, inside a layout pass and under their own skin. BeginGroup and EndGroup must
 * be paired, since they push and pop one clip.
 */
#include "Managed/CorvaEngine/IMGUI/GUI.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>

// SliderHandler is a plain struct without a class record of its own, so this template
// specialisation holds it, and it must be defined outside CorvaEngine. With constinit the record
// is ready before any startup code runs, whatever order the files are initialised in.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SliderHandler>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::SliderHandler>("CorvaEngine", "SliderHandler")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo SliderState::s_Class{Nakri::DescribeClass<SliderState>("CorvaEngine", "SliderState")};
constinit Nakri::ClassInfo GUI::s_Class{Nakri::DescribeClass<GUI>("CorvaEngine", "GUI")};
constinit Nakri::ClassInfo GUI::WindowFunction::s_Class{
    Nakri::DescribeClass<GUI::WindowFunction>("", "WindowFunction")};

double GUI::s_NextScrollStepTime = 0.0;
// 1 when the held press lies past the thumb's near edge, -1 when it lies before it, 0 when the
// press does not page. TroughSide never returns 0, so a 0 here keeps OnRepaint from paging during
// a drag.
int32_t GUI::s_ScrollTroughSide = 0;
// Can be null, before set_skin has run or when there is no default skin either. Code that needs a
// style from it goes through CurrentSkin, which raises in that case.
GUISkin* GUI::s_Skin = nullptr;

namespace
{
// 32-bit FNV-1a of a fixed name.
constexpr int32_t TextHash(const char* text)
{
    // Unsigned arithmetic lets the product wrap around, where signed overflow would be undefined.
    // An empty text would give 2166136261, which becomes -2128831035 in the signed result.
    uint32_t hash = 2166136261u;
    for (; *text != 0; ++text)
        hash = (hash ^ uint8_t(*text)) * 16777619u;
    return int32_t(hash);
}

constexpr int32_t kSliderHint = TextHash("Slider");
constexpr int32_t kGroupHint = TextHash("BeginGroup");

// Seconds. A press in the trough pages at once, the first repeat waits 0.25 and later ones 0.03: a
// press at 10.00 can page again from 10.25 and, if that repaint comes on time, from 10.28.
constexpr double kFirstScrollStep = 0.25;
constexpr double kScrollStepInterval = 0.03;

double Now()
{
    return double(Time::get_realtimeSinceStartup());
}

// Turns a missing event into a managed exception, so callers can use the result without a test of
// their own.
Event* CurrentEvent()
{
    Event* event = Event::get_current();
    if (event == nullptr)
        Nakri::RaiseNullReferenceException();
    return event;
}
} // namespace

// SliderHandler

float SliderHandler::Handle()
{
    // Without both styles the slider is neither drawn nor usable, and the value comes back as it
    // was, not even clamped. GUI::Slider has already taken the control ID by then, so the IDs of
    // later controls do not depend on this.
    if (slider == nullptr || thumb == nullptr)
        return currentValue;
    switch (CurrentEvent()->GetTypeForControl(id))
    {
    case EventType::MouseDown:
        return OnMouseDown();
    case EventType::MouseDrag:
        return OnMouseDrag();
    case EventType::MouseUp:
        return OnMouseUp();
    case EventType::Repaint:
        return OnRepaint();
    default:
        return currentValue;
    }
}

float SliderHandler::OnMouseDown()
{
    // With equal ends PixelsPerValue would divide by zero, so the press is left unused here,
    // before any thumb rectangle is computed.
    if (!position.Contains(Pointer()) || start == end)
        return currentValue;
    // Cleared first, so that a press on the thumb or a jump to the pointer does not inherit the
    // side of an earlier paging press.
    GUI::s_ScrollTroughSide = 0;
    GUIUtility::set_hotControl(id);
    CurrentEvent()->Use();
    if (ThumbHitRect().Contains(Pointer()))
    {
        // The thumb is drawn at the clamped value, so the drag has to start from there. With a
        // value of 120 in a range of 0 to 100 and size 0, the drag starts from 100. Grabbing the
        // thumb changes nothing yet, hence the untouched return value and no changed flag.
        BeginDrag(ClampValue(currentValue));
        return currentValue;
    }
    GUI::set_changed(true);
    if (AllowsPaging())
    {
        // A drag that follows must not move the thumb while the press is paging. The flag may
        // still be set from an earlier drag, because OnMouseUp leaves it alone.
        State()->dragging = false;
        GUI::s_NextScrollStepTime = Now() + kFirstScrollStep;
        GUI::s_ScrollTroughSide = TroughSide();
        return PagedValue();
    }
    // The drag starts from the unclamped value, so a press near an end keeps its true distance to
    // the pointer; only the returned value is clamped.
    const float value = ValueAtPointer();
    BeginDrag(value);
    return ClampValue(value);
}

float SliderHandler::OnMouseDrag()
{
    // The hot control is tested before the state because the dragging flag outlives the release of
    // the button. The flag counts only while this slider holds the hot control, and an accepted
    // press sets it anew.
    if (GUIUtility::get_hotControl() != id)
        return currentValue;
    SliderState* state = State();
    if (!state->dragging)
        return currentValue;
    GUI::set_changed(true);
    CurrentEvent()->Use();
    // Measured from the start of the drag, not from the previous event, so rounding does not add
    // up and a pointer that went past the end and came back finds the thumb where it left it. At 9
    // pixels per unit, a drag from value 5 that moves 18 pixels gives 7.
    return ClampValue(state->dragOriginValue + (PointerOffset() - state->dragOrigin) / PixelsPerValue());
}

// Draws the slider and also drives the repeat while a press in the trough is held, since a still
// pointer sends no drag events. The returned value can therefore change on a repaint.
float SliderHandler::OnMouseUp()
{
    if (GUIUtility::get_hotControl() == id)
    {
        CurrentEvent()->Use();
        GUIUtility::set_hotControl(0);
    }
    return currentValue;
}

float SliderHandler::OnRepaint()
{
    slider->Draw(position, GUIContent::get_none(), id);
    if (start != end)
        thumb->Draw(ThumbRect(), GUIContent::get_none(), id);
    if (GUIUtility::get_hotControl() != id || !position.Contains(Pointer()) || start == end)
        return currentValue;
    if (ThumbRect().Contains(Pointer()))
    {
        // A held page stops once the thumb reaches the pointer.
        if (GUI::s_ScrollTroughSide != 0)
            GUIUtility::set_hotControl(0);
        return currentValue;
    }
    // Called before the time test, so it also runs on repaints that come too early for the next
    // step.
    GUI::InternalRepaintEditorWindow();
    const double now = Now();
    if (now < GUI::s_NextScrollStepTime)
        return currentValue;
    // Once the thumb has passed the pointer the sides differ and paging stops, instead of going
    // back and forth around it.
    if (TroughSide() != GUI::s_ScrollTroughSide)
        return currentValue;
    // Counted from this repaint and not from the planned time, so a late repaint gives one step
    // and no burst to catch up.
    GUI::s_NextScrollStepTime = now + kScrollStepInterval;
    if (AllowsPaging())
    {
        State()->dragging = false;
        GUI::set_changed(true);
        return PagedValue();
    }
    return ClampValue(currentValue);
}

SliderState* SliderHandler::State()
{
    return static_cast<SliderState*>(
        GUIUtility::GetControlStateObject(SliderState::StaticClass()->GetSystemType(), id));
}

Vector2 SliderHandler::Pointer() const
{
    return CurrentEvent()->get_mousePosition();
}

float SliderHandler::MinValue() const
{
    return std::min(start, end);
}

// The value marks the low end of a span of the given size, so the span must still fit below the
// upper end: a range of 0 to 100 with size 20 stops at 80.
float SliderHandler::MaxValue() const
{
    return std::max(start, end) - size;
}

float SliderHandler::ClampValue(float value) const
{
    const float low = MinValue();
    const float high = MaxValue();
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Thumb length in pixels at size 0. A fixed size of 0 counts as not set, and the padding is used
// instead: with 5 on either side the thumb is 10 long.
float SliderHandler::ThumbExtent() const
{
    if (horizontal)
        return thumb->get_fixedWidth() != 0.0f ? thumb->get_fixedWidth()
                                               : float(thumb->get_padding()->get_horizontal());
    return thumb->get_fixedHeight() != 0.0f ? thumb->get_fixedHeight() : float(thumb->get_padding()->get_vertical());
}

// The thumb's own length is taken off the track, so that the last value puts its far edge at the
// end of the track. A width of 110 without padding, a thumb of 10 and a range of 0 to 100 give
// (110 - 10) / 100 = 1. The result is negative when start is above end, and start and end must
// differ.
float SliderHandler::PixelsPerValue() const
{
    RectOffset* padding = slider->get_padding();
    if (horizontal)
        return (position.width - float(padding->get_horizontal()) - ThumbExtent()) / (end - start);
    return (position.height - float(padding->get_vertical()) - ThumbExtent()) / (end - start);
}

float SliderHandler::PointerOffset() const
{
    const Vector2 pointer = Pointer();
    return horizontal ? pointer.x - position.x : pointer.y - position.y;
}

Rect SliderHandler::ThumbRect() const
{
    const float value = ClampValue(currentValue);
    const float pixels = PixelsPerValue();
    const float extent = ThumbExtent();
    RectOffset* pad = slider->get_padding();
    const float left = float(pad->get_left());
    const float top = float(pad->get_top());
    if (horizontal)
    {
        // With 1 pixel per value, a thumb extent of 10, start 0, end 100, size 20 and value 30,
        // the thumb begins at 30 and is 20 + 10 = 30 wide.
        if (start < end)
            return Rect(position.x + left + (value - start) * pixels, position.y + top, size * pixels + extent,
                        position.height - float(pad->get_vertical()));
        // Here the pixels per value are negative, so the high end of the span comes first on
        // screen and subtracting the size term makes the thumb longer. With start 100, end 0, size
        // 20, value 30 and -1 pixel per value, it begins at (30 + 20 - 100) * -1 = 50 and is 10 +
        // 20 = 30 wide.
        return Rect(position.x + left + (value + size - start) * pixels, position.y, extent - size * pixels,
                    position.height);
    }
    if (start < end)
        return Rect(position.x + left, position.y + top + (value - start) * pixels,
                    position.width - float(pad->get_horizontal()), size * pixels + extent);
    return Rect(position.x + left, position.y + top + (value + size - start) * pixels,
                position.width - float(pad->get_horizontal()), extent - size * pixels);
}

// Widens a small thumb evenly on both sides to 12, for presses only; a thumb at 20 that is 4 wide
// answers from 16 to 28. Drawing and the end of paging use the plain ThumbRect.
Rect SliderHandler::ThumbHitRect() const
{
    constexpr float kMinimum = 12.0f;
    Rect rect = ThumbRect();
    if (rect.width < kMinimum)
    {
        rect.x -= (kMinimum - rect.width) * 0.5f;
        rect.width = kMinimum;
    }
    if (rect.height < kMinimum)
    {
        rect.y -= (kMinimum - rect.height) * 0.5f;
        rect.height = kMinimum;
    }
    return rect;
}

int32_t SliderHandler::TroughSide() const
{
    const Vector2 pointer = Pointer();
    const Rect thumbRect = ThumbRect();
    if (horizontal)
        return pointer.x > thumbRect.x ? 1 : -1;
    return pointer.y > thumbRect.y ? 1 : -1;
}

// The far edge of the thumb, measured from the slider's origin as PointerOffset is, so that
// PagedValue can compare the two.
float SliderHandler::PageBoundary() const
{
    const Rect thumbRect = ThumbRect();
    if (horizontal)
        return thumbRect.x + thumbRect.width - position.x;
    return thumbRect.y + thumbRect.height - position.y;
}

// Moves by 90 percent of the size, so a tenth of the old page stays in view: size 20 steps by 18,
// from 30 to 48. The sign turns the step round when start is above end, because a pointer beyond
// the thumb then means a lower value.
float SliderHandler::PagedValue() const
{
    const float sign = start > end ? -1.0f : 1.0f;
    if (PointerOffset() > PageBoundary())
        return ClampValue(currentValue + size * sign * 0.9f);
    return ClampValue(currentValue - size * sign * 0.9f);
}

// With size 0 and no padding, this is the value that centres the thumb under the pointer. At 1
// pixel per value, start 0 and a thumb of 10, a pointer at 60 gives 60 - 5 = 55, and the thumb
// then covers 55 to 65. The result is not clamped.
float SliderHandler::ValueAtPointer() const
{
    const Rect thumbRect = ThumbRect();
    const float thumbSize = horizontal ? thumbRect.width : thumbRect.height;
    return (PointerOffset() - thumbSize * 0.5f) / PixelsPerValue() + start - size * 0.5f;
}

// Records the pointer and the value as a pair; OnMouseDrag computes from both, so they must be
// taken at the same event.
void SliderHandler::BeginDrag(float value)
{
    SliderState* state = State();
    state->dragOrigin = PointerOffset();
    state->dragOriginValue = value;
    state->dragging = true;
}

// A size of 0 would make the page step 0 as well, so such a slider jumps to the pointer instead.
bool SliderHandler::AllowsPaging() const
{
    return size != 0.0f && GUI::get_usePageScrollbars();
}

// GUI

GUI::WindowFunction* GUI::WindowFunction::New(System::Object* target, Function function)
{
    // The function is stored without its type, and Invoke casts it back to Function, so the two
    // signatures must stay the same.
    return static_cast<WindowFunction*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void GUI::WindowFunction::Invoke(int32_t id) const
{
    // The argument is handed over by address as well as through the typed call below; id is this
    // method's own copy and lives until the call ends.
    void* arguments[] = {&id};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target, id); });
}

GUISkin* GUI::get_skin()
{
    GUIUtility::CheckOnGUI();
    return s_Skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::CheckOnGUI();
    // The default skin can itself be null. Null is then stored and no skin is made current.
    if (!CorvaEngine::Object::IsAlive(value))
        value = GUIUtility::GetDefaultSkin();
    s_Skin = value;
    if (value != nullptr)
        value->MakeCurrent();
}

void GUI::set_changed(bool value)
{
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.GUI::set_changed");
    call(ScriptingBool(value));
}

namespace
{
GUISkin* CurrentSkin()
{
    GUISkin* skin = GUI::get_skin();
    if (skin == nullptr)
        Nakri::RaiseNullReferenceException();
    return skin;
}
} // namespace

namespace
{
// Only declares the window: func goes to native code and is not run here. Rectangles cross by
// address, the result through the last parameter. Unlike the style, the skin may be null.
Rect DeclareWindowCall(int32_t id, Rect clientRect, GUI::WindowFunction* func, GUIContent* title, GUIStyle* style, bool modal)
{
    GUIUtility::CheckOnGUI();
    if (style == nullptr)
        Nakri::RaiseNullReferenceException();
    static constinit InternalCall<void(int32_t, Rect*, GUI::WindowFunction*, GUIContent*, GUIStyle*, System::IntPtr,
                                       GUISkin*, ScriptingBool, Rect*)>
        call("CorvaEngine.GUI::INTERNAL_CALL_DoWindow");
    Rect result{};
    call(id, &clientRect, func, title, style, style->Ptr(), GUI::get_skin(), ScriptingBool(modal), &result);
    return result;
}
} // namespace

Rect GUI::Window(int32_t id, Rect clientRect, WindowFunction* func, System::String* text)
{
    return Window(id, clientRect, func, GUIContent::Temp(text), CurrentSkin()->get_window());
}

Rect GUI::Window(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style)
{
    return DeclareWindowCall(id, clientRect, func, title, style, false);
}

Rect GUI::ModalWindow(int32_t id, Rect clientRect, WindowFunction* func, System::String* text)
{
    return ModalWindow(id, clientRect, func, GUIContent::Temp(text), CurrentSkin()->get_window());
}

Rect GUI::ModalWindow(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style)
{
    return DeclareWindowCall(id, clientRect, func, title, style, true);
}

void GUI::DragWindow(Rect position)
{
    GUIUtility::CheckOnGUI();
    static constinit InternalCall<void(Rect*)> call("CorvaEngine.GUI::INTERNAL_CALL_DragWindow");
    call(&position);
}

void GUI::DragWindow()
{
    // The rectangle stands for the whole window, so the caller does not need to know the window's
    // size.
    DragWindow(Rect(0.0f, 0.0f, 10000.0f, 10000.0f));
}

void GUI::BringWindowToFront(int32_t windowID)
{
    GUIUtility::CheckOnGUI();
    static constinit InternalCall<void(int32_t)> call("CorvaEngine.GUI::BringWindowToFront");
    call(windowID);
}

void GUI::FocusWindow(int32_t windowID)
{
    GUIUtility::CheckOnGUI();
    static constinit InternalCall<void(int32_t)> call("CorvaEngine.GUI::FocusWindow");
    call(windowID);
}

void GUI::Label(Rect position, System::String* text)
{
    Label(position, GUIContent::Temp(text), CurrentSkin()->get_label());
}

bool GUI::Button(Rect position, System::String* text)
{
    return Button(position, GUIContent::Temp(text), CurrentSkin()->get_button());
}

float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
{
    GUISkin* skin = CurrentSkin();
    return HorizontalSlider(position, value, leftValue, rightValue, skin->get_horizontalSlider(),
                            skin->get_horizontalSliderThumb());
}

void GUI::Label(Rect position, System::String* text, GUIStyle* style)
{
    Label(position, GUIContent::Temp(text), style);
}

void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    if (style == nullptr)
        Nakri::RaiseNullReferenceException();
    static constinit InternalCall<void(Rect*, GUIContent*, System::IntPtr)> call(
        "CorvaEngine.GUI::INTERNAL_CALL_DoLabel");
    call(&position, content, style->Ptr());
}

bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    if (style == nullptr)
        Nakri::RaiseNullReferenceException();
    static constinit InternalCall<ScriptingBool(Rect*, GUIContent*, System::IntPtr)> call(
        "CorvaEngine.GUI::INTERNAL_CALL_DoButton");
    return call(&position, content, style->Ptr()).IsTrue();
}

float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
                            GUIStyle* thumb)
{
    // Size 0 means this slider never pages: a press beside the thumb moves the thumb to the
    // pointer. The ID of 0 makes Slider request one.
    return Slider(position, value, 0.0f, leftValue, rightValue, slider, thumb, true, 0);
}

float GUI::Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb,
                  bool horizontal, int32_t id)
{
    GUIUtility::CheckOnGUI();
    // 0 means that the caller has no ID yet, so 0 cannot be passed as a real one.
    if (id == 0)
        id = GUIUtility::GetControlID(kSliderHint, FocusType::Passive, position);
    SliderHandler handler(position, value, size, start, end, slider, thumb, horizontal, id);
    return handler.Handle();
}

void GUI::BeginGroup(Rect position, GUIContent* content, GUIStyle* style)
{
    BeginGroup(position, content, style, Vector2(0.0f, 0.0f));
}

void GUI::BeginGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset)
{
    GUIUtility::CheckOnGUI();
    // Requested on every event, before any test of type or style, so that later controls get the
    // same IDs from one event to the next.
    const int32_t id = GUIUtility::GetControlID(kGroupHint, FocusType::Passive);
    // Compared by address with the shared empty objects. A group with both only clips: it draws
    // nothing and does not mark the mouse as used.
    if (content != GUIContent::get_none() || style != GUIStyle::get_none())
    {
        Event* event = CurrentEvent();
        if (event->get_type() == EventType::Repaint)
        {
            if (style == nullptr)
                Nakri::RaiseNullReferenceException();
            style->Draw(position, content, id, false);
        }
        else if (position.Contains(event->get_mousePosition()))
        {
            GUIUtility::set_mouseUsed(true);
        }
    }
    // Comes last, so a missing event or style raises before the push and leaves the clip stack as
    // it was.
    GUIClip::Push(position, scrollOffset, Vector2(0.0f, 0.0f), false);
}

void GUI::EndGroup()
{
    GUIUtility::CheckOnGUI();
    GUIClip::Pop();
}

bool GUI::get_usePageScrollbars()
{
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.GUI::get_usePageScrollbars");
    return call().IsTrue();
}

void GUI::InternalRepaintEditorWindow()
{
    static constinit InternalCall<void()> call("CorvaEngine.GUI::InternalRepaintEditorWindow");
    call();
}

void GUI::CallWindowDelegate(WindowFunction* func, int32_t id, int32_t, GUISkin* skin, int32_t forceRect, float width,
                             float height, GUIStyle* style)
{
    GUILayoutUtility::SelectIDList(id, true);
    GUISkin* previous = get_skin();
    // Read once, because the window function may use the event and so change its type. The closing
    // Layout call must still match the BeginWindow made for layout.
    const bool layout = CurrentEvent()->get_type() == EventType::Layout;
    if (layout)
    {
        GUILayoutOptions* options = nullptr;
        if (forceRect != 0)
        {
            options = GUILayoutOptions::New(2);
            (*options)[0] = GUILayout::Width(width);
            (*options)[1] = GUILayout::Height(height);
        }
        GUILayoutUtility::BeginWindow(id, style, options);
    }
    else
    {
        // Outside the layout event BeginWindow reads neither style nor options, so placeholders
        // do.
        GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
    }
    // Set before the call, so that text-only controls in the window function find the window's
    // styles; null selects the default skin.
    set_skin(skin);
    if (func == nullptr)
        Nakri::RaiseNullReferenceException();
    func->Invoke(id);
    // The entries exist only after the function has run, so their rectangles can be computed no
    // earlier.
    if (layout)
        GUILayoutUtility::Layout();
    set_skin(previous);
}

// Lets a caller request an ID under the same hint and pass it to Slider.
int32_t GUI::get_sliderHint()
{
    return kSliderHint;
}

int32_t GUI::get_groupHint()
{
    return kGroupHint;
}

// The strings are the names managed code and the engine see, and they can differ from the C++
// ones, as isHorizontal does. CallWindowDelegate is called by name, so its string must not change.
void GUI::Register(Nakri::ImageBuilder& image)
{
    image.Class<SliderHandler>()
        .Field("position", &SliderHandler::position, Nakri::kFieldPrivate)
        .Field("currentValue", &SliderHandler::currentValue, Nakri::kFieldPrivate)
        .Field("size", &SliderHandler::size, Nakri::kFieldPrivate)
        .Field("start", &SliderHandler::start, Nakri::kFieldPrivate)
        .Field("end", &SliderHandler::end, Nakri::kFieldPrivate)
        .Field("slider", &SliderHandler::slider, Nakri::kFieldPrivate)
        .Field("thumb", &SliderHandler::thumb, Nakri::kFieldPrivate)
        .Field("isHorizontal", &SliderHandler::horizontal, Nakri::kFieldPrivate)
        .Field("id", &SliderHandler::id, Nakri::kFieldPrivate);
    image.Class<SliderState>()
        .TypeAttributes(Nakri::kTypeSealed)
        .Field("dragOrigin", &SliderState::dragOrigin)
        .Field("dragOriginValue", &SliderState::dragOriginValue)
        .Field("dragging", &SliderState::dragging);
    image.Class<GUI>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("nextScrollStepTime", &GUI::s_NextScrollStepTime, Nakri::kFieldPrivate)
        .StaticField("scrollTroughSide", &GUI::s_ScrollTroughSide, Nakri::kFieldPrivate)
        .StaticField("s_Skin", &GUI::s_Skin, Nakri::kFieldPrivate)
        .Method<&GUI::CallWindowDelegate>("CallWindowDelegate", Nakri::kMethodPrivate)
        .Method<&GUI::get_skin>("get_skin")
        .Method<&GUI::set_skin>("set_skin");
    image.Class<WindowFunction>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&GUI::s_Class)
        .Method<&WindowFunction::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
