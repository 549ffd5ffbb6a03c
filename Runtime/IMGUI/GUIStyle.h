#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class Material;
class Texture;
struct GUIState;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
} // namespace TextRendering

// The native form of a script's GUIContent.
struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    // Instance ID of a texture; 0 = none.
    int32_t image = 0;
};

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    // Summed as floats: offsets come from skin files, and two of them need
    // not fit in an int.
    float Horizontal() const { return float(left) + float(right); }
    float Vertical() const { return float(top) + float(bottom); }
};

struct GUIStyleState
{
    PPtr<Texture> background;
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
};

enum GUIStyleImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// What a style draws for a content in a rectangle: computed by PlanStyleDraw,
// in the order it is drawn.
struct GUIStyleDrawPlan
{
    bool hasBackground = false;
    PPtr<Texture> background;
    // The rectangle grown by the overflow; the style's border slices it.
    Rectf backgroundRect;
    RectOffset border;
    ColorRGBAf backgroundColor;
    TextRendering::TextMeshGenerator* text = nullptr;
    Rectf textRect;
    ColorRGBAf textColor;
    PPtr<Texture> image;
    Rectf imageRect;
    ColorRGBAf imageColor;
    // The clip rectangle narrowed to the content while it is drawn.
    bool narrowsClip = false;
    Rectf contentClip;
    // Nothing at all shows (the clip rectangle is empty).
    bool empty = false;
};

// A rectangle of text editing (cursor, selection, composition underline),
// drawn with the white texture.
struct GUIColoredRect
{
    Rectf rect;
    ColorRGBAf color;
};

// What a text field draws over its style: the rectangles in drawing order
// (underline first), each group cut to its clip when the style clips.
struct GUITextEditPlan
{
    GUITextEditPlan() : underline(kMemDynamicArray), cursorOrSelection(kMemDynamicArray) {}
    GUIStyleDrawPlan style;
    dynamic_array<GUIColoredRect> underline;
    dynamic_array<GUIColoredRect> cursorOrSelection;
    bool narrowsClip = false;
    Rectf underlineClip;
    Rectf selectionClip;
};

// The native record behind the scripts' GUIStyle; the scripting layer makes
// and serializes it. A new style has black opaque text colours, rich text and
// stretch width on, all else zero or off.
class GUIStyle
{
public:
    core::string name;
    GUIStyleState normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
    RectOffset border, margin, padding, overflow;
    PPtr<TextRendering::Font> font;
    // TextAnchor 0..8: rows upper, middle, lower; columns left, centre, right.
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    // 0 overflow, otherwise clip.
    int32_t clipping = 0;
    int32_t imagePosition = kImageLeft;
    Vector2f contentOffset;
    Vector2f clipOffset;
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool stretchWidth = true;
    bool stretchHeight = false;

    // The state drawn for the flags: its background decides.
    const GUIStyleState& ChooseStyleState(bool hover, bool active, bool on, bool focus, bool enabled) const;
    // The rectangle with the fixed width and height where they are not 0.
    Rectf WithFixedSize(const Rectf& rect) const;
    // Less the padding, snapped to the pixel grid of the GUI transform.
    Rectf GetContentRect(const Rectf& rect) const;

    GUIStyleDrawPlan PlanDraw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active,
                              bool on, bool focus) const;

    // The caret of a text field: one point wide, a line high; nothing while
    // the GUI is disabled.
    bool PlanCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                    const ColorRGBAf& cursorColor, GUIColoredRect& cursor) const;
    GUITextEditPlan PlanDrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content,
                                              int32_t first, int32_t last, const ColorRGBAf& cursorColor,
                                              const ColorRGBAf& selectionColor, bool hover, bool active, bool on,
                                              bool focus, bool composition) const;

    // Plan and draw: the style's background and content for the flags.
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool focus) const;
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                    const ColorRGBAf& cursorColor) const;
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first,
                               int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor,
                               bool hover, bool active, bool on, bool focus, bool composition) const;

    Vector2f CalcSize(GUIState& state, const GUIContent& content, const Vector2f& constraints) const;
    float CalcHeight(GUIState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index) const;
    int32_t GetCursorStringIndex(GUIState& state, const Rectf& rect, const GUIContent& content,
                                 const Vector2f& point) const;
    int32_t CharactersThatFit(const UTF16String& text, float width) const;

    // The text layout for a content rectangle (wrapped when the style and
    // wrap say so); null without text module or for image-only contents
    // with word wrap.
    TextRendering::TextMeshGenerator* GetGenerator(const GUIContent& content, const Rectf& rect,
                                                   const ColorRGBAf& color, float pixelsPerPoint,
                                                   bool wrap = true) const;
};

// Places image and text in the content rectangle; a rectangle with no
// positive width is not produced (its flag stays false).
struct GUIContentLayout
{
    bool hasImage = false;
    Rectf image;
    bool hasText = false;
    Rectf text;
    // The size image and text need together.
    Vector2f needed;
};
GUIContentLayout LayoutGUIContent(const Rectf& contentRect, const Vector2f& imageSize, const Vector2f& textSize,
                                  int32_t imagePosition, int32_t alignment, const Vector2f& contentOffset);

// The font a style draws with: its own, else the default GUI font, else the
// built-in "Arial.ttf"; null (with one message) when that cannot load.
TextRendering::Font* GetStyleFont(const GUIStyle& style);
void SetDefaultGUIFont(int32_t fontInstanceID);
int32_t GetDefaultGUIFont();

// The engine materials of GUI drawing (hide flags 61), made once each from
// "Hidden/Internal-GUITextureClip" (backgrounds, images, cursors, selections)
// and "Hidden/Internal-GUITextureClipText" (text) through the script mapper;
// making either makes the clip mask and binds it. Null, reported once, while
// the shader is not found.
Material* GetGUITextureClipMaterial();
Material* GetGUITextureClipTextMaterial();

// The generator's mesh in the text clip material, placed at its offset in
// the text rectangle snapped to the pixel grid of the GUI transform.
void DrawGUIText(const Rectf& textRect, TextRendering::TextMeshGenerator& generator);
// Draws what a plan holds, narrowing the clip while the content is drawn.
void DrawStylePlan(const GUIStyleDrawPlan& plan);
void DrawTextEditPlan(const GUITextEditPlan& plan);

// The state's reaction to a control: hover, active and tooltips, then the
// style drawn for it (the plan is what was drawn).
GUIStyleDrawPlan DrawControl(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                             int32_t controlID, bool on);
// A label: drawn only in repaint events.
bool DoLabel(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
             GUIStyleDrawPlan* plan = nullptr);
// A button: true once when pressed and released over it, or on space with
// keyboard focus.
bool DoButton(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
              GUIStyleDrawPlan* plan = nullptr);

constexpr int32_t kButtonHint = 2001146706;
