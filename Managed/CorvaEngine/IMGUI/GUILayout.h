/*
 * Declares the layout side of immediate-mode GUI: a cache of layout trees, the static utility that
 * selects, fills and lays out those trees, and the control calls that scripts use. The controls
 * take their sizing as GUILayoutOptions, and the utility works on the GUILayoutGroup trees that
 * LayoutCache points to. Apart from LayoutCache the classes hold no instance data, so calls are
 * static and state lives in the cache.
 */
#pragma once

#include "Managed/CorvaEngine/IMGUI/GUILayoutEntry.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
// Forward declarations are enough here because the header uses these types only through pointers
// and references; Rect is passed by value and therefore needs its full header.
class ImageBuilder;
}

namespace System
{
class String;
class Type;
namespace Collections::Generic
{
template <class K, class V> class Dictionary;
template <class T> class Stack;
} // namespace Collections::Generic
} // namespace System

namespace CorvaEngine
{
class GUIContent;
class GUIStyle;

// One script's or window's layout trees, kept from event to event.
class LayoutCache : public System::Object
{
    NAKRI_CLASS(LayoutCache, System::Object)

public:
    static LayoutCache* New();
    void Construct();

    GUILayoutGroup* topLevel = nullptr;
    // Holds pointers, so a change made to a group through the stack shows wherever else that group
    // is held.
    System::Collections::Generic::Stack<GUILayoutGroup*>* layoutGroups = nullptr;
    GUILayoutGroup* windows = nullptr;
};

class GUILayoutUtility : public System::Object
{
    NAKRI_CLASS(GUILayoutUtility, System::Object)

public:
    static LayoutCache* SelectIDList(int32_t id, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
    static void Layout();
    static void LayoutFullScreen();
    static void LayoutFreeGroup(GUILayoutGroup* group);
    static void LayoutSingleGroup(GUILayoutGroup* group);
    static GUILayoutGroup* CreateGroupOfType(System::Type* type);
    static GUILayoutGroup* BeginLayoutArea(GUIStyle* style, System::Type* groupType);
    static Rect GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);

    // The style that marks spacers; its stretch-width is switched off again
    // on every access.
    static GUIStyle* get_spaceStyle();
    // The spacer style without the access's reset; null until first made.
    static GUIStyle* SpaceStyleIfMade();
    static LayoutCache* get_current();

    static void Register(Nakri::ImageBuilder& image);
};

class GUILayout : public System::Object
{
    NAKRI_CLASS(GUILayout, System::Object)

public:
    // Sizes the slider's rectangle; shared with the game's scripts.
    static constexpr const char* kSliderSampleText = "mmmm";

    // Options are gathered in a GUILayoutOptions array and applied in array order, so of two that
    // set the same size the later one wins.
    static GUILayoutOption* Width(float width);
    static GUILayoutOption* Height(float height);
    static void Label(System::String* text, GUILayoutOptions* options);
    // Null stands for no options; GUILayoutEntry::ApplyOptions returns at once on it. The short
    // forms of Button and HorizontalSlider do the same.
    static void Label(System::String* text) { Label(text, nullptr); }
    static void DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static bool Button(System::String* text, GUILayoutOptions* options);
    static bool Button(System::String* text) { return Button(text, nullptr); }
    static bool DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static float HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options);
    static float HorizontalSlider(float value, float leftValue, float rightValue)
    {
        return HorizontalSlider(value, leftValue, rightValue, nullptr);
    }
    static float DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                                    GUILayoutOptions* options);
    static void BeginArea(Rect screenRect);
    static void BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style);
    static void EndArea();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
