#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
class Font;
class RectOffset;
class Texture;
class GUIStyle;

enum class ImagePosition : int32_t
{
    ImageLeft = 0,
    ImageAbove = 1,
    ImageOnly = 2,
    TextOnly = 3,
};

enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

enum class TextClipping : int32_t
{
    Overflow = 0,
    Clip = 1,
};

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};

// What a control shows; the engine reads the three fields by name.
class GUIContent : public System::Object
{
    NAKRI_CLASS(GUIContent, System::Object)

public:
    static GUIContent* New();
    static GUIContent* New(System::String* text);
    static GUIContent* New(System::String* text, Texture* image, System::String* tooltip);
    // A copy; a null source raises NullReferenceException.
    static GUIContent* New(GUIContent* source);

    void Construct();
    void Construct(System::String* text);
    void Construct(System::String* text, Texture* image, System::String* tooltip);
    void Construct(GUIContent* source);

    System::String* get_text() { return m_Text; }
    void set_text(System::String* value) { m_Text = value; }
    Texture* get_image() { return m_Image; }
    void set_image(Texture* value) { m_Image = value; }
    System::String* get_tooltip() { return m_Tooltip; }
    void set_tooltip(System::String* value) { m_Tooltip = value; }

    // Shared contents for one call: the same object every time.
    static GUIContent* Temp(System::String* text);
    static GUIContent* Temp(Texture* image);
    // Empties the temporaries at the end of every GUI pass; none stays.
    static void ClearTemporaries();
    static GUIContent* get_none();
    static GUIContent* get_tempText();

    static void Register(Nakri::ImageBuilder& image);

    System::String* m_Text = nullptr;
    Texture* m_Image = nullptr;
    System::String* m_Tooltip = nullptr;
};

// One state's look: a background and a text colour, in its own native
// record or inside a style's.
class GUIStyleState : public System::Object
{
    NAKRI_CLASS(GUIStyleState, System::Object)

public:
    static GUIStyleState* New();
    void Construct();
    // The state inside the style's record; the style stays its owner.
    static GUIStyleState* ProduceGUIStyleStateFromDeserialization(GUIStyle* style, System::IntPtr source);
    static GUIStyleState* GetGUIStyleState(GUIStyle* style, System::IntPtr source);

    Texture* get_background() { return m_Background; }
    void set_textColor(Color value) { INTERNAL_set_textColor(&value); }

    static void Finalize(System::Object* object);
    void Init();
    void Cleanup();
    System::Object* GetBackgroundInternal();
    System::Object* GetBackgroundInternalFromDeserialization();
    void INTERNAL_set_textColor(Color* value);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
    GUIStyle* m_SourceStyle = nullptr;
    Texture* m_Background = nullptr;
};

// The managed draw arguments, passed to the engine by address.
struct Internal_DrawArguments
{
    System::IntPtr target;
    Rect position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

struct Internal_DrawWithTextSelectionArguments
{
    System::IntPtr target;
    Rect position;
    int32_t firstPos;
    int32_t lastPos;
    Color cursorColor;
    Color selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};

// How a GUI element looks, in a native style record; draws and measures
// contents with that look.
class GUIStyle : public System::Object
{
    NAKRI_CLASS(GUIStyle, System::Object)

public:
    static GUIStyle* New();
    static GUIStyle* New(GUIStyle* other);
    void Construct();
    void Construct(GUIStyle* other);
    static void Finalize(System::Object* object);
    // After the serializer filled the style from a file.
    void InternalOnAfterDeserialize();

    GUIStyleState* get_normal() { return State(m_Normal, 0); }
    GUIStyleState* get_hover() { return State(m_Hover, 1); }
    GUIStyleState* get_active() { return State(m_Active, 2); }
    GUIStyleState* get_focused() { return State(m_Focused, 3); }
    GUIStyleState* get_onNormal() { return State(m_OnNormal, 4); }
    GUIStyleState* get_onHover() { return State(m_OnHover, 5); }
    GUIStyleState* get_onActive() { return State(m_OnActive, 6); }
    GUIStyleState* get_onFocused() { return State(m_OnFocused, 7); }
    void set_normal(GUIStyleState* value) { AssignState(0, value); }
    void set_hover(GUIStyleState* value) { AssignState(1, value); }
    void set_active(GUIStyleState* value) { AssignState(2, value); }
    void set_focused(GUIStyleState* value) { AssignState(3, value); }
    void set_onNormal(GUIStyleState* value) { AssignState(4, value); }
    void set_onHover(GUIStyleState* value) { AssignState(5, value); }
    void set_onActive(GUIStyleState* value) { AssignState(6, value); }
    void set_onFocused(GUIStyleState* value) { AssignState(7, value); }

    RectOffset* get_border() { return Offset(m_Border, 0); }
    RectOffset* get_margin() { return Offset(m_Margin, 1); }
    RectOffset* get_padding() { return Offset(m_Padding, 2); }
    RectOffset* get_overflow() { return Offset(m_Overflow, 3); }
    void set_border(RectOffset* value) { AssignOffset(0, value); }
    void set_margin(RectOffset* value) { AssignOffset(1, value); }
    void set_padding(RectOffset* value) { AssignOffset(2, value); }
    void set_overflow(RectOffset* value) { AssignOffset(3, value); }

    Font* get_font();
    void set_font(Font* value);
    // Halves round to the even neighbour.
    float get_lineHeight();

    System::String* get_name();
    void set_name(System::String* value);
    ImagePosition get_imagePosition();
    void set_imagePosition(ImagePosition value);
    TextAnchor get_alignment();
    void set_alignment(TextAnchor value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    TextClipping get_clipping();
    void set_clipping(TextClipping value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    Vector2 get_clipOffset();
    void set_clipOffset(Vector2 value);
    float get_fixedWidth();
    void set_fixedWidth(float value);
    float get_fixedHeight();
    void set_fixedHeight(float value);
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    FontStyle get_fontStyle();
    void set_fontStyle(FontStyle value);
    bool get_richText();
    void set_richText(bool value);

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, System::String* text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, int32_t controlID) { Draw(position, content, controlID, false); }
    // A null content logs an error and draws nothing.
    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
    void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t characterIndex);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelected,
                               int32_t lastSelected, bool drawSelectionAsComposition);
    void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelected,
                               int32_t lastSelected)
    {
        DrawWithTextSelection(position, content, controlID, firstSelected, lastSelected, false);
    }
    void DrawPrefixLabel(Rect position, GUIContent* content, int32_t controlID, bool on);
    static void SetMouseTooltip(System::String* tooltip, Rect screenRect);

    Vector2 CalcSize(GUIContent* content);
    Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
    float CalcHeight(GUIContent* content, float width);
    void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex);
    int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition);
    int32_t GetNumCharactersThatFitWithinWidth(System::String* text, float width);
    Vector2 CalcScreenSize(Vector2 contentSize);
    bool get_isHeightDependantOnWidth();

    static void SetDefaultFont(Font* font);
    static GUIStyle* get_none();
    // The current skin's style of that name.
    static GUIStyle* op_Implicit(System::String* name);
    System::String* ToString();

    // The cursor colour of the current skin's settings at this moment.
    static Color CursorColor();

    // The record's address; a style without one raises NullReferenceException.
    System::IntPtr Ptr() const;

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
    GUIStyleState* m_Normal = nullptr;
    GUIStyleState* m_Hover = nullptr;
    GUIStyleState* m_Active = nullptr;
    GUIStyleState* m_Focused = nullptr;
    GUIStyleState* m_OnNormal = nullptr;
    GUIStyleState* m_OnHover = nullptr;
    GUIStyleState* m_OnActive = nullptr;
    GUIStyleState* m_OnFocused = nullptr;
    RectOffset* m_Border = nullptr;
    RectOffset* m_Padding = nullptr;
    RectOffset* m_Margin = nullptr;
    RectOffset* m_Overflow = nullptr;
    Font* m_FontInternal = nullptr;

    static bool s_DrawKeyboardFocus;

private:
    GUIStyleState* State(GUIStyleState*& cache, int32_t index);
    RectOffset* Offset(RectOffset*& cache, int32_t index);
    void AssignState(int32_t index, GUIStyleState* state);
    void AssignOffset(int32_t index, RectOffset* offset);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ImagePosition);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TextAnchor);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TextClipping);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::FontStyle);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Internal_DrawArguments);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Internal_DrawWithTextSelectionArguments);
