/*
 * Declares the tree of entries that the layout code measures and places. A group is itself an
 * entry, so groups can nest and a parent can treat any child through the same virtual calls. A
 * wrapped entry's height follows from its width, so horizontal placement has to come before
 * vertical measuring; SetHorizontal therefore belongs between CalcWidth and CalcHeight.
 */
#pragma once

#include "Managed/CorvaEngine/Rect.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
namespace Collections::Generic
{
template <class T> class List;
}
} // namespace System

namespace CorvaEngine
{
class GUIContent;
class GUIStyle;
class RectOffset;

// One layout option: its kind and its boxed value.
class GUILayoutOption : public System::Object
{
    NAKRI_CLASS(GUILayoutOption, System::Object)

public:
    // The values are written out because GUILayoutOption keeps the kind as a bare int32_t;
    // renumbering them changes what a stored number means.
    enum Type : int32_t
    {
        fixedWidth = 0,
        fixedHeight = 1,
        minWidth = 2,
        maxWidth = 3,
        minHeight = 4,
        maxHeight = 5,
        stretchWidth = 6,
        stretchHeight = 7,
        alignStart = 8,
        alignMiddle = 9,
        alignEnd = 10,
        alignJustify = 11,
        equalSize = 12,
        spacing = 13,
    };

    static GUILayoutOption* New(Type type, System::Object* value);

    static void Register(Nakri::ImageBuilder& image);

    // Zero is fixedWidth, so an option whose fields were not filled in reads as a fixed width with
    // a null value.
    int32_t type = fixedWidth;
    System::Object* value = nullptr;
};

using GUILayoutOptions = Nakri::Array<GUILayoutOption*>;

// A measured control: its size range, stretch weights, style and the
// rectangle placement gives it.
class GUILayoutEntry : public System::Object
{
    NAKRI_CLASS(GUILayoutEntry, System::Object)

public:
    static GUILayoutEntry* New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    // The style must not be null.
    static GUILayoutEntry* New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                               GUILayoutOptions* options);
    void Construct(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    void Construct(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                   GUILayoutOptions* options);

    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value);

    // Virtual because a group answers with its own m_Margin field, which starts out null.
    virtual RectOffset* get_margin();
    // Empty here because a plain entry gets its size range through Construct; a group and a
    // wrapped entry override both measuring passes.
    virtual void CalcWidth() {}
    virtual void CalcHeight() {}
    virtual void SetHorizontal(float x, float width);
    virtual void SetVertical(float y, float height);
    virtual void ApplyStyleSettings(GUIStyle* style);
    virtual void ApplyOptions(GUILayoutOptions* options);
    virtual System::String* ToString();

    static void Register(Nakri::ImageBuilder& image);

    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    // Stays a zero rectangle until the horizontal and vertical placement passes have run.
    Rect rect{0.0f, 0.0f, 0.0f, 0.0f};
    // Integer weights, not flags: 0 is the starting value and larger numbers are possible.
    int32_t stretchWidth = 0;
    int32_t stretchHeight = 0;
    GUIStyle* m_Style = nullptr;

    // Indentation of the debugging text.
    static int32_t s_Indent;

protected:
    // The whole line for ToString, without indentation.
    System::String* Describe();
};

// Children stacked vertically or horizontally, measured and placed in four
// passes.
class GUILayoutGroup : public GUILayoutEntry
{
    NAKRI_CLASS(GUILayoutGroup, GUILayoutEntry)

public:
    static GUILayoutGroup* New();
    void Construct();

    RectOffset* get_margin() override { return m_Margin; }
    void ApplyOptions(GUILayoutOptions* options) override;
    void ApplyStyleSettings(GUIStyle* style) override;
    // Rewinds the cursor that persists between GetNext calls, so that the same entries can be
    // handed out again from index 0.
    void ResetCursor() { cursor = 0; }
    // Raises ArgumentException past the last entry.
    GUILayoutEntry* GetNext();
    void Add(GUILayoutEntry* entry);
    void CalcWidth() override;
    void SetHorizontal(float x, float width) override;
    void CalcHeight() override;
    void SetVertical(float y, float height) override;
    System::String* ToString() override;

    static void Register(Nakri::ImageBuilder& image);

    System::Collections::Generic::List<GUILayoutEntry*>* entries = nullptr;
    // A new group stacks vertically unless this is cleared.
    bool isVertical = true;
    bool resetCoords = false;
    float spacing = 0.0f;
    int32_t windowID = -1;
    int32_t cursor = 0;
    int32_t stretchableCountX = 100;
    int32_t stretchableCountY = 100;
    bool userSpecifiedWidth = false;
    bool userSpecifiedHeight = false;
    float childMinWidth = 100.0f;
    float childMaxWidth = 100.0f;
    float childMinHeight = 100.0f;
    float childMaxHeight = 100.0f;
    RectOffset* m_Margin = nullptr;

private:
    // The two directions share the passes: horizontal, or vertical.
    void Measure(bool horizontal);
    // position and extent stand for x and width when horizontal is true, and for y and height
    // otherwise, matching SetHorizontal and SetVertical.
    void Place(bool horizontal, float position, float extent);
};

// An entry whose height follows from the width it gets.
class GUIWordWrapEntry : public GUILayoutEntry
{
    NAKRI_CLASS(GUIWordWrapEntry, GUILayoutEntry)

public:
    static GUIWordWrapEntry* New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);
    void Construct(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);

    void CalcWidth() override;
    void CalcHeight() override;

    static void Register(Nakri::ImageBuilder& image);

    GUIContent* content = nullptr;
    // Kept apart from the inherited minHeight and maxHeight, which measuring may change.
    float forcedMinHeight = 0.0f;
    float forcedMaxHeight = 0.0f;
};
} // namespace CorvaEngine
