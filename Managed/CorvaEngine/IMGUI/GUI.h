#pragma once

#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
class GUIContent;
class GUISkin;
class GUIStyle;

// What a slider keeps from event to event, one per control ID.
class SliderState : public System::Object
{
    NAKRI_CLASS(SliderState, System::Object)

public:
    float dragOrigin = 0.0f;
    float dragOriginValue = 0.0f;
    bool dragging = false;
};

// The logic of one slider or scrollbar for one event. A value holding two
// style references: it never crosses to native code.
struct SliderHandler
{
    SliderHandler() = default;
    SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle* slider,
                  GUIStyle* thumb, bool horizontal, int32_t id)
        : position(position), currentValue(currentValue), size(size), start(start), end(end), slider(slider),
          thumb(thumb), horizontal(horizontal), id(id)
    {
    }

    float Handle();

    Rect position{};
    float currentValue = 0.0f;
    float size = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    GUIStyle* slider = nullptr;
    GUIStyle* thumb = nullptr;
    bool horizontal = false;
    int32_t id = 0;

private:
    float OnMouseDown();
    float OnMouseDrag();
    float OnMouseUp();
    float OnRepaint();
    SliderState* State();
    Vector2 Pointer() const;
    float MinValue() const;
    float MaxValue() const;
    float ClampValue(float value) const;
    float ThumbExtent() const;
    float PixelsPerValue() const;
    float PointerOffset() const;
    Rect ThumbRect() const;
    Rect ThumbHitRect() const;
    int32_t TroughSide() const;
    float PageBoundary() const;
    float PagedValue() const;
    float ValueAtPointer() const;
    void BeginDrag(float value);
    bool AllowsPaging() const;
};

// The immediate-mode controls with explicit rectangles.
class GUI : public System::Object
{
    NAKRI_CLASS(GUI, System::Object)

public:
    class WindowFunction : public System::MulticastDelegate
    {
        NAKRI_CLASS(WindowFunction, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, int32_t id);
        static WindowFunction* New(System::Object* target, Function function);
        void Invoke(int32_t id) const;
    };

    static GUISkin* get_skin();
    // Null or destroyed: the default skin.
    static void set_skin(GUISkin* value);
    static void set_changed(bool value);

    // The current skin's label, button and slider styles.
    static void Label(Rect position, System::String* text);
    static bool Button(Rect position, System::String* text);
    static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue);
    static void Label(Rect position, System::String* text, GUIStyle* style);
    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
                                  GUIStyle* thumb);
    static float Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
                        GUIStyle* thumb, bool horizontal, int32_t id);
    static void BeginGroup(Rect position, GUIContent* content, GUIStyle* style);
    static void BeginGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset);
    static void EndGroup();
    static bool get_usePageScrollbars();
    static void InternalRepaintEditorWindow();
    // The engine's window pass calls this by name; the instance ID is unused.
    static void CallWindowDelegate(WindowFunction* func, int32_t id, int32_t instanceID, GUISkin* skin,
                                   int32_t forceRect, float width, float height, GUIStyle* style);

    // Windows: declared in every OnGUI, their functions run after it. The
    // rectangle returned is the window's, moved where it was dragged.
    static Rect Window(int32_t id, Rect clientRect, WindowFunction* func, System::String* text);
    static Rect Window(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style);
    // The one modal window takes every event from the other windows and the scripts.
    static Rect ModalWindow(int32_t id, Rect clientRect, WindowFunction* func, System::String* text);
    static Rect ModalWindow(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style);
    // Inside a window function: a press in the position (the whole window
    // without one) drags the window.
    static void DragWindow(Rect position);
    static void DragWindow();
    static void BringWindowToFront(int32_t windowID);
    static void FocusWindow(int32_t windowID);

    static int32_t get_sliderHint();
    static int32_t get_groupHint();

    // Shared by all sliders: only the hot control pages. Seconds on the
    // engine's monotonic real-time clock, so a change of the wall clock
    // neither stalls nor races the paging.
    static double s_NextScrollStepTime;
    static int32_t s_ScrollTroughSide;
    static GUISkin* s_Skin;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SliderHandler);
