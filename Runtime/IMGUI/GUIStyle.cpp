/*
 * Measures and draws GUI controls as a style describes them. Drawing has two steps: PlanDraw and
 * PlanDrawWithTextSelection work out colours, rectangles, text and clips without drawing, then
 * DrawStylePlan and DrawTextEditPlan carry the plan out. LayoutGUIContent places image and text
 * for the plan, while the Calc methods measure content without placing it. DoLabel and DoButton
 * sit on top and tie the drawing to the current event, the hot control and the tooltips. The
 * current clip rectangle is shared state: plans are computed from it, and drawing narrows it for a
 * while and puts it back.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Camera/GUIPixelGrid.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
int32_t s_DefaultGUIFont = 0;
PPtr<Material> s_ClipMaterial;
PPtr<Material> s_ClipTextMaterial;
// Position, colour and first texture coordinate: the generators' meshes.
constexpr uint32_t kGUITextChannels = 13;

// Creates the material only when the held reference resolves to nothing, so one that has gone is
// made again. A missing shader leaves the reference unset, and the lookup is repeated on the next
// call.
Material* ClipMaterial(PPtr<Material>& held, const char* shaderName, const char* missing)
{
    if (Material* material = held.Resolve())
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
    {
        ReportLogEntryOnce(missing, kLogModeError, 0);
        return nullptr;
    }
    GetGUIClipTexture();
    Material* material = Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
    held = PPtr<Material>(material);
    return material;
}

FastPropertyName PropertyName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

// A solid rectangle is the white texture tinted with the rectangle's colour. The clip in force
// applies, so callers set it first.
void DrawColoredRects(const dynamic_array<GUIColoredRect>& rects)
{
    Texture* white = builtintex::GetWhiteTexture();
    Material* material = GetGUITextureClipMaterial();
    if (material == nullptr)
        return;
    for (const GUIColoredRect& r : rects)
        DrawGUITextureFullRect(r.rect, white, ColorRGBA32(r.color), material);
}

// Narrows the clip for a group of drawings and restores it afterwards.
class ScopedGUIClipRect
{
public:
    // The current clip is saved before it is replaced, and the destructor restores it on every way
    // out of the scope. With narrow false the clip is left alone at both ends.
    ScopedGUIClipRect(bool narrow, const Rectf& rect) : m_Previous(GetGUIClipRect()), m_Narrowed(narrow)
    {
        if (m_Narrowed)
            SetGUIClipRect(rect);
    }
    ~ScopedGUIClipRect()
    {
        if (m_Narrowed)
            SetGUIClipRect(m_Previous);
    }
    ScopedGUIClipRect(const ScopedGUIClipRect&) = delete;
    ScopedGUIClipRect& operator=(const ScopedGUIClipRect&) = delete;

private:
    Rectf m_Previous;
    bool m_Narrowed;
};

bool HasBackground(const GUIStyleState& state)
{
    return state.background.Resolve() != nullptr;
}

const GUIStyleState* IfBackground(const GUIStyleState& state)
{
    return HasBackground(state) ? &state : nullptr;
}

// A missing texture gives size 0, which the layout and measuring code treats as having no image.
Vector2f ImageSize(int32_t image)
{
    if (Texture* texture = PPtr<Texture>(image))
        return Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    return Vector2f(0.0f, 0.0f);
}

bool HasText(const GUIContent& content)
{
    return content.text.GetLength() > 0;
}

float ClipScale(const GUIState& state)
{
    const GUIClipEntry* top = state.clipState.GetTop();
    return top != nullptr ? top->scale : 1.0f;
}

Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float right = std::min(a.GetXMax(), b.GetXMax());
    const float bottom = std::min(a.GetYMax(), b.GetYMax());
    // Rectangles that do not meet give size 0 instead of a negative one: x from 0 to 10 against 20
    // to 25 yields x 20 and width max(0, 10 - 20) = 0. Callers test for such empty results with <=
    // 0.
    return Rectf(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
}

ColorRGBAf HalveAlphaWhenDisabled(ColorRGBAf color, bool enabled)
{
    if (!enabled)
        color.a *= 0.5f;
    return color;
}

float Round(float v)
{
    return std::floor(v + 0.5f);
}

// Rebuilds the string in place under the source's memory label. The target is destroyed before the
// source is read, so the two must not be the same object.
void AssignText(UTF16String& to, const UTF16String& from)
{
    to.~UTF16String();
    new (&to) UTF16String(from, from.GetMemoryLabel());
}
} // namespace

void SetDefaultGUIFont(int32_t fontInstanceID)
{
    s_DefaultGUIFont = fontInstanceID;
}

int32_t GetDefaultGUIFont()
{
    return s_DefaultGUIFont;
}

// Tries the style's own font, then the default set by SetDefaultGUIFont, then the built-in one.
// The result can still be null, so callers that use the font themselves check it.
TextRendering::Font* GetStyleFont(const GUIStyle& style)
{
    if (TextRendering::Font* own = style.font)
        return own;
    if (TextRendering::Font* font = PPtr<TextRendering::Font>(s_DefaultGUIFont))
        return font;
    TextRendering::Font* builtin = TextRendering::GetBuiltinDefaultFont();
    if (builtin == nullptr)
        LogReport(kLogModeLog, "Couldn't load default font or font material!");
    return builtin;
}

// Candidates count only if they have a background, so a hover state that changes just the text
// colour is never picked. Active beats focused, focused beats hover, and then come onNormal and
// normal. With h, a and e set, o clear and a background on active, active is returned; with e
// clear the same call gives normal.
const GUIStyleState& GUIStyle::ChooseStyleState(bool h, bool a, bool o, bool f, bool e) const
{
    const GUIStyleState& hoverState = o ? onHover : hover;
    const GUIStyleState& focusedState = o ? onFocused : focused;
    const GUIStyleState& activeState = o ? onActive : active;
    const GUIStyleState* p = h ? IfBackground(hoverState) : nullptr;
    if (f)
    {
        // A focused control whose focused state has no background takes the hover look, even when
        // the mouse is elsewhere.
        if (HasBackground(focusedState))
            p = &focusedState;
        else if (HasBackground(hoverState))
            p = &hoverState;
    }
    // Active needs hover as well, so a pressed control loses its pressed look while h is false.
    if (h && a && HasBackground(activeState))
        p = &activeState;
    if (e && p != nullptr && HasBackground(*p))
        return *p;
    if (o && HasBackground(onNormal))
        return onNormal;
    return normal;
}

// A fixed size of 0 means that axis is not fixed. The position is kept, so the rectangle grows or
// shrinks to the right and downwards.
Rectf GUIStyle::WithFixedSize(const Rectf& rect) const
{
    Rectf r = rect;
    if (fixedWidth != 0.0f)
        r.width = fixedWidth;
    if (fixedHeight != 0.0f)
        r.height = fixedHeight;
    return r;
}

// Fixed sizes are not applied here; callers that want them use WithFixedSize first. A rectangle of
// 100 by 20 at the origin with padding 6 left and right and 3 top and bottom gives 6, 3, 88, 14
// before snapping.
Rectf GUIStyle::GetContentRect(const Rectf& r) const
{
    const Rectf content(r.x + float(padding.left), r.y + float(padding.top),
                        r.width - float(padding.left) - float(padding.right),
                        r.height - float(padding.top) - float(padding.bottom));
    Matrix4x4f identity;
    identity.SetIdentity();
    return SnapToPixelGrid(content, identity);
}

// Null comes back without a text module, and for a wrapping image-only style, so callers must
// check. Passing wrap as false measures the text on unwrapped lines whatever the style says.
TextRendering::TextMeshGenerator* GUIStyle::GetGenerator(const GUIContent& content, const Rectf& rect,
                                                         const ColorRGBAf& color, float pixelsPerPoint, bool wrap) const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr)
        return nullptr;
    float wrapWidth = 0.0f;
    if (wordWrap && wrap)
    {
        if (imagePosition == kImageOnly)
            return nullptr;
        wrapWidth = rect.width;
        const Vector2f image = ImageSize(content.image);
        if (imagePosition == kImageLeft && image.x > 0.0f && image.y > 0.0f)
        {
            // The image takes its width from the text's wrap width, at the scale that fits the
            // rectangle and never enlarged. For a 200 by 20 rectangle and a 40 by 40 image, k is
            // min(0.5, 5) = 0.5, so 20 units go and the text wraps at 180.
            const float k = std::clamp(std::min(rect.height / image.y, rect.width / image.x), 0.0f, 1.0f);
            wrapWidth -= Round(image.x * k);
        }
    }
    return text->GetGenerator(content.text, GetStyleFont(*this), alignment, TextRendering::kAnchorColumnAlignment,
                              richText, true, ColorRGBA32(color), fontSize, wrapWidth, 16.0f, 1.0f, pixelsPerPoint,
                              fontStyle);
}

// Works from its arguments alone: it scales the image into the room the text leaves, places the
// combined block by the anchor, then places image and text within the block. P is the image
// position, A the anchor from 0 to 8 and O an offset added to everything.
GUIContentLayout LayoutGUIContent(const Rectf& R, const Vector2f& imageSize, const Vector2f& textSize, int32_t P,
                                  int32_t A, const Vector2f& O)
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    auto scaleImage = [&](float k)
    {
        iw = Round(iw * k);
        ih = Round(ih * k);
    };
    float W = 0.0f, H = 0.0f;
    switch (P)
    {
    case kImageLeft:
        // The test on iw avoids dividing by zero when there is no image. In 100 by 20 with text 30
        // wide, a 40 by 40 image gets min(70 / 40, 20 / 40) = 0.5 and becomes 20 by 20. Text wider
        // than the rectangle would give a negative scale; the 0 bound makes the image vanish
        // instead.
        if (iw > 0.0f)
            scaleImage(std::max(0.0f, std::min((R.width - tw) / iw, R.height / ih)));
        W = iw + tw;
        H = std::max(th, ih);
        break;
    case kImageAbove:
        if (iw > 0.0f)
            scaleImage(std::max(0.0f, std::min((R.height - th) / ih, R.width / iw)));
        W = std::max(tw, iw);
        H = ih + th;
        break;
    case kImageOnly:
        if (iw > 0.0f)
            scaleImage(std::min(std::min(R.width / iw, R.height / ih), 1.0f));
        W = iw;
        H = ih;
        break;
    default:
        W = tw;
        H = th;
        break;
    }
    // The anchor counts row by row, three columns to a row, and anything outside 0 to 8 is
    // clamped. A = 5 gives column 2 and row 1, the middle of the right edge. Half the column
    // number is the share of free width put on the left, so content wider than R overflows on the
    // left, on both sides or on the right, according to its column.
    const int32_t column = std::clamp(A, 0, 8) % 3;
    const int32_t row = std::clamp(A, 0, 8) / 3;
    const float x = O.x + R.x + 0.5f * float(column) * (R.width - W);
    const float y = O.y + R.y + 0.5f * float(row) * (R.height - H);

    GUIContentLayout layout;
    // Left unclamped on purpose of the caller's test: PlanDraw compares it with the content
    // rectangle to see whether a clip is needed.
    layout.needed = Vector2f(W, H);
    auto setImage = [&](const Rectf& r)
    {
        layout.hasImage = r.width > 0.0f;
        layout.image = r;
    };
    auto setText = [&](const Rectf& r)
    {
        layout.hasText = r.width > 0.0f;
        layout.text = r;
    };
    switch (P)
    {
    case kImageLeft:
        setImage(Rectf(x, y + (H - ih) / 2.0f, iw, ih));
        // The one-unit gap exists only beside an image. With x = 25 and an image 20 wide the text
        // starts at 46; without an image it starts at 25.
        setText(Rectf(iw > 0.0f ? x + iw + 1.0f : x, y + (H - th) / 2.0f, tw, th));
        break;
    case kImageAbove:
        setImage(Rectf(Round(x + (W - iw) / 2.0f), y, iw, ih));
        setText(Rectf(x + (W - tw) / 2.0f, y + ih, tw, th));
        break;
    case kImageOnly:
        setImage(Rectf(Round(x + (W - iw) / 2.0f), y, iw, ih));
        break;
    default:
        setText(Rectf(x, y, tw, th));
        break;
    }
    return layout;
}

// Works in a fixed order: size and snap the rectangle, stop on an empty clip, pick the state and
// background, then lay out the content and decide on a narrower clip. The choice of state comes
// before the text because the text colour is handed to the generator.
GUIStyleDrawPlan GUIStyle::PlanDraw(GUIState& state, const Rectf& rect, const GUIContent& content, bool h, bool a,
                                    bool o, bool f) const
{
    GUIStyleDrawPlan plan;
    Rectf r = WithFixedSize(rect);
    Matrix4x4f identity;
    identity.SetIdentity();
    r = SnapToPixelGrid(r, identity);

    // With an empty clip the clip matrix is not finite: nothing shows.
    SetGUIClipRect(GetGUIClipRect());
    if (IsGUIClipRectEmpty())
    {
        plan.empty = true;
        return plan;
    }

    // Turning hover off through hoverAllowed also turns off the active look, since
    // ChooseStyleState asks for both.
    const GUIStyleState& st = ChooseStyleState(h && state.controls->hoverAllowed, a, o, f, state.enabled);
    if (HasBackground(st))
    {
        plan.hasBackground = true;
        plan.background = st.background;
        plan.border = border;
        // Overflow widens the background beyond the control without moving the content. A
        // rectangle 10, 10, 100, 20 with overflow 2 left, 2 right and 3 bottom is drawn as 8, 10,
        // 104, 23.
        plan.backgroundRect =
            Rectf(r.x - float(overflow.left), r.y - float(overflow.top),
                  r.width + overflow.Horizontal(), r.height + overflow.Vertical());
        plan.backgroundColor = HalveAlphaWhenDisabled(state.color * state.backgroundColor, state.enabled);
    }

    const Rectf contentRect = GetContentRect(r);
    // The style's text colour tints only the text; the image gets the state's colours alone.
    // Halving the alpha comes after the product, so a disabled control with alpha 0.8 ends at 0.4.
    plan.textColor = HalveAlphaWhenDisabled(st.textColor * state.color * state.contentColor, state.enabled);
    plan.imageColor = HalveAlphaWhenDisabled(state.color * state.contentColor, state.enabled);
    Vector2f textSize(0.0f, 0.0f);
    if (imagePosition != kImageOnly && HasText(content))
    {
        // The clip's scale goes into the generator's resolution: 2 pixels per point under a clip
        // scaled by 1.5 asks for 3.
        plan.text = GetGenerator(content, contentRect, plan.textColor, state.pixelsPerPoint * ClipScale(state));
        if (plan.text != nullptr)
            textSize = plan.text->GetRect().GetSize();
    }
    const Vector2f imageSize = imagePosition != kTextOnly ? ImageSize(content.image) : Vector2f(0.0f, 0.0f);
    const GUIContentLayout layout =
        LayoutGUIContent(contentRect, imageSize, textSize, imagePosition, alignment, contentOffset);
    // A plan without visible text has a null text pointer, so a caller can test that one pointer
    // before using textRect.
    if (layout.hasText && plan.text != nullptr)
        plan.textRect = SnapToPixelGrid(layout.text, identity);
    else
        plan.text = nullptr;
    if (layout.hasImage)
    {
        plan.image = PPtr<Texture>(content.image);
        plan.imageRect = layout.image;
    }

    // Content that fits needs no clip of its own, even when the style asks for clipping.
    if (clipping != 0 && (layout.needed.x > contentRect.width || layout.needed.y > contentRect.height))
    {
        const Rectf moved(contentRect.x + contentOffset.x + clipOffset.x,
                          contentRect.y + contentOffset.y + clipOffset.y, contentRect.width, contentRect.height);
        plan.narrowsClip = true;
        // Intersecting with the current clip keeps scrolled content from showing outside the
        // enclosing one. A content rectangle at x 10 and 80 wide, with content offset 5 and clip
        // offset -20, moves to -5 to 75; a clip from 0 to 200 leaves 0 to 75.
        plan.contentClip = Intersect(moved, GetGUIClipRect());
        if (plan.contentClip.width <= 0.0f || plan.contentClip.height <= 0.0f)
        {
            // Only the content is dropped; the background stays in the plan and is still drawn.
            plan.text = nullptr;
            plan.image = PPtr<Texture>();
        }
    }
    return plan;
}

float GUIStyle::GetLineHeight() const
{
    TextRendering::Font* f = GetStyleFont(*this);
    if (f == nullptr)
        return 0.0f;
    float height = f->GetLineSpacing();
    // The font's spacing belongs to the font's own size and is scaled to the style's, capped at
    // 500. Spacing 15 at size 10 becomes 30 for a style size of 20. A size of 0 on either side
    // leaves the spacing as it is and avoids a division by zero.
    if (fontSize != 0 && f->GetFontSize() != 0)
        height *= float(std::min(fontSize, 500)) / float(f->GetFontSize());
    return height;
}

// With both sizes fixed nothing is measured. A constraint of 0 means no limit on that axis, and
// constraints shrink only the image, never the text, which is measured unwrapped.
Vector2f GUIStyle::CalcSize(GUIState& state, const GUIContent& content, const Vector2f& constraints) const
{
    if (fixedWidth != 0.0f && fixedHeight != 0.0f)
        return Vector2f(fixedWidth, fixedHeight);
    float tw = 0.0f, th = 0.0f;
    if (imagePosition != kImageOnly && HasText(content))
    {
        if (TextRendering::TextMeshGenerator* text =
                GetGenerator(content, Rectf(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), state.pixelsPerPoint, false))
        {
            tw = text->GetRect().width;
            th = text->GetRect().height;
        }
    }
    const Vector2f image = imagePosition != kTextOnly ? ImageSize(content.image) : Vector2f(0.0f, 0.0f);
    float iw = image.x, ih = image.y;
    const float cw = constraints.x, ch = constraints.y;
    Vector2f size(0.0f, 0.0f);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.0f)
        {
            // Too tall an image is shrunk to the height limit, unless the width limit also bites
            // and is the tighter one. Limits of 100 by 20 with text 50 wide and a 40 by 40 image
            // give a 20 by 20 image, so the content is 70 wide.
            if (ch > 0.0f && ih > ch)
            {
                if (cw > 0.0f && tw + iw > cw && cw / iw <= ch / ih)
                {
                    ih = ih * (cw - tw) / iw;
                    iw = cw - tw;
                }
                else
                {
                    iw = iw * ch / ih;
                    ih = ch;
                }
            }
            else if (cw > 0.0f && cw < tw + iw)
            {
                // The height is computed first because the ratio needs the old width. With cw 60,
                // text 50 and a 40 by 40 image, ih becomes 40 * 10 / 40 = 10 and then iw becomes
                // 10.
                ih = ih * (cw - tw) / iw;
                iw = cw - tw;
            }
        }
        size = Vector2f(tw + iw, std::max(ih, th));
        break;
    case kImageAbove:
        if (ih > 0.0f)
        {
            if (ch > 0.0f && th + ih > ch)
            {
                if (cw > 0.0f && iw > cw && cw / iw <= ch / ih)
                {
                    ih = ih * cw / iw;
                    iw = cw;
                }
                else
                {
                    // The image gets the height the text leaves over: with ch 50, text 10 high, no
                    // width limit and an 80 by 80 image, it becomes 40 by 40.
                    iw = iw * (ch - th) / ih;
                    ih = ch - th;
                }
            }
            else if (cw > 0.0f && cw < tw)
            {
                ih = ih * cw / iw;
                iw = cw;
            }
        }
        size = Vector2f(std::max(iw, tw), th + ih);
        break;
    case kImageOnly:
        size = Vector2f(iw, ih);
        break;
    default:
        size = Vector2f(tw, th);
        break;
    }
    // Content with neither text nor image still gets one line of height, so an empty text control
    // does not collapse.
    if (imagePosition != kImageOnly && !HasText(content) && image.x <= 0.0f)
        size.y = GetLineHeight();
    // Fixed sizes already include the padding, so it is added only on free axes. Content of 50 by
    // 15 with fixed width 120 and vertical padding 6 gives 120 by 21.
    return Vector2f(fixedWidth != 0.0f ? fixedWidth : size.x + padding.Horizontal(),
                    fixedHeight != 0.0f ? fixedHeight : size.y + padding.Vertical());
}

float GUIStyle::CalcHeight(GUIState& state, const GUIContent& content, float width) const
{
    if (fixedHeight != 0.0f)
        return fixedHeight;
    float th = 0.0f;
    // The rectangle's height matters only when GetGenerator reserves room for an image on the
    // left; 1000 lets images up to that height keep their size there unless the width limits them.
    if (HasText(content))
        if (TextRendering::TextMeshGenerator* text = GetGenerator(
                content, Rectf(0.0f, 0.0f, width, 1000.0f), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), state.pixelsPerPoint))
            th = text->GetRect().height;
    const float ih = ImageSize(content.image).y;
    float height = 0.0f;
    switch (imagePosition)
    {
    case kImageLeft:
        height = std::max(th, ih);
        break;
    case kImageAbove:
        height = ih + th;
        break;
    case kImageOnly:
        height = ih;
        break;
    case kTextOnly:
        height = th;
        break;
    default:
        break;
    }
    return height + padding.Vertical();
}

void GUIStyle::CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (fixedWidth != 0.0f)
    {
        minWidth = maxWidth = fixedWidth;
        return;
    }
    float tw = 0.0f;
    if (HasText(content))
    {
        if (TextRendering::TextMeshGenerator* text =
                GetGenerator(content, Rectf(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), state.pixelsPerPoint, false))
            tw = text->GetRect().width;
    }
    maxWidth = tw;
    // Wrapped text may be squeezed to 32 units, but a shorter text is never padded up to that. For
    // text 200 wide, a left image of 16 and horizontal padding 8, the range comes out as 56 to
    // 224.
    minWidth = wordWrap ? std::min(tw, 32.0f) : tw;
    const float iw = ImageSize(content.image).x;
    if (iw > 0.0f)
    {
        if (imagePosition == kImageOnly)
            minWidth = maxWidth = iw;
        else if (imagePosition == kImageAbove)
        {
            // Stacked parts share the width, so the wider one decides, whereas an image on the
            // left adds its width to both bounds.
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
        }
        else if (imagePosition == kImageLeft)
        {
            minWidth += iw;
            maxWidth += iw;
        }
    }
    minWidth += padding.Horizontal();
    maxWidth += padding.Horizontal();
}

// The result includes the clip offset, which the cursor and selection planning takes off again.
// The rectangle is used as given, so fixed sizes must already be in it. Without a generator the
// origin is returned.
Vector2f GUIStyle::GetCursorPixelPosition(GUIState& state, const Rectf& rect, const GUIContent& content,
                                          int32_t index) const
{
    const Rectf contentRect = GetContentRect(rect);
    TextRendering::TextMeshGenerator* text =
        GetGenerator(content, contentRect, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), state.pixelsPerPoint);
    if (text == nullptr)
        return Vector2f(0.0f, 0.0f);
    return text->GetCursorPosition(contentRect, index) + contentOffset + clipOffset;
}

int32_t GUIStyle::GetCursorStringIndex(GUIState& state, const Rectf& rect, const GUIContent& content,
                                       const Vector2f& point) const
{
    const Rectf contentRect = GetContentRect(rect);
    TextRendering::TextMeshGenerator* text =
        GetGenerator(content, contentRect, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), state.pixelsPerPoint);
    if (text == nullptr)
        return 0;
    // Takes off the same offsets that GetCursorPixelPosition adds, so that a point and a text
    // index translate back and forth consistently.
    return text->GetCursorIndexAtPosition(contentRect, point - (contentOffset + clipOffset));
}

int32_t GUIStyle::CharactersThatFit(const UTF16String& text, float width) const
{
    TextRendering::Font* f = GetStyleFont(*this);
    if (f == nullptr)
        return 0;
    return f->GetCharactersThatFitWithinWidth(text.GetText(), text.GetLength(), fontSize, uint32_t(fontStyle),
                                              width - padding.Horizontal());
}

// A disabled state has no cursor: the function returns false and leaves the output untouched, so
// callers must test the result.
bool GUIStyle::PlanCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                          const ColorRGBAf& cursorColor, GUIColoredRect& cursor) const
{
    if (!state.enabled)
        return false;
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index) - clipOffset;
    cursor.rect = Rectf(p.x, p.y, 1.0f, GetLineHeight());
    cursor.color = cursorColor * state.color;
    return true;
}

// Adds underline, caret or selection to the plain style plan, but only for a focused, enabled
// control under a clip that is not empty. The two indices may come in either order; equal ones
// mean a caret instead of a selection.
GUITextEditPlan GUIStyle::PlanDrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content,
                                                    int32_t first, int32_t last, const ColorRGBAf& cursorColor,
                                                    const ColorRGBAf& selectionColor, bool h, bool a, bool o, bool f,
                                                    bool composition) const
{
    GUITextEditPlan plan;
    plan.style = PlanDraw(state, rect, content, h, a, o, f);
    if (!f || !state.enabled || plan.style.empty)
        return plan;
    // The caret helper below does not apply fixed sizes itself, so they go in here to keep caret
    // and drawn text on the same rectangle.
    Rectf r = WithFixedSize(rect);
    const Rectf contentRect = GetContentRect(r);
    const float lineHeight = GetLineHeight();
    const float left = contentRect.x;
    const float right = contentRect.GetXMax();
    auto caret = [&](int32_t index) { return GetCursorPixelPosition(state, r, content, index) - clipOffset; };

    if (clipping != 0)
    {
        const Vector2f offset = contentOffset + clipOffset;
        const Rectf clipped = Intersect(contentRect, GetGUIClipRect());
        plan.narrowsClip = true;
        plan.underlineClip = Rectf(clipped.x + offset.x, clipped.y + offset.y, clipped.width, clipped.height);
        // Moved first and intersected afterwards, so selection and caret stay within the current
        // clip whatever the offsets are.
        plan.selectionClip =
            Intersect(Rectf(contentRect.x + offset.x, contentRect.y + offset.y, contentRect.width, contentRect.height),
                      GetGUIClipRect());
    }

    if (composition)
    {
        const GUIStyleState& st = ChooseStyleState(h && state.controls->hoverAllowed, a, o, f, state.enabled);
        const ColorRGBAf color = st.textColor * state.color * state.contentColor;
        // The underline is 3 percent of the line height but at least one unit, and ends at 95
        // percent of the line. A line of 100 gives thickness 3 at 92 below the top; a line of 20
        // gives 1 at 18.
        const float thickness = std::max(0.03f * lineHeight, 1.0f);
        const float below = 0.95f * lineHeight - thickness;
        const Vector2f start = caret(std::min(first, last));
        const Vector2f end = caret(std::max(first, last));
        auto line = [&](float x0, float x1, float top) {
            plan.underline.push_back(GUIColoredRect{Rectf(x0, top + below, x1 - x0, thickness), color});
        };
        if (start.y == end.y)
            line(start.x, end.x + 1.0f, start.y);
        else
        {
            line(start.x, right + 1.0f, start.y);
            float top = start.y + std::ceil(lineHeight);
            // Full-width lines fill the rows strictly between the first and the last. With line
            // height 15.5 the step is 16, so from y 0 to 32 there is one at 16, and the row at 32
            // gets the shorter final line.
            for (; top < end.y; top += std::ceil(lineHeight))
                line(left, right + 1.0f, top);
            line(left, end.x + 1.0f, end.y);
        }
        // Collapses the range so that a composition shows its underline and a caret at last, not a
        // selection.
        first = last;
    }

    if (first == last)
    {
        Vector2f p = caret(first);
        // A caret after the last character can land on the right edge, where the clip would hide
        // it. At right = 100 it moves from 100 to 99 and its one unit of width ends at 100.
        if (first == content.text.GetLength() && p.x >= right)
            p.x -= 1.0f;
        plan.cursorOrSelection.push_back(GUIColoredRect{Rectf(p.x, p.y, 1.0f, lineHeight), cursorColor * state.color});
        return plan;
    }
    const ColorRGBAf color = selectionColor * state.color;
    const Vector2f p1 = caret(std::min(first, last));
    const Vector2f p2 = caret(std::max(first, last));
    if (p1.y == p2.y)
    {
        plan.cursorOrSelection.push_back(GUIColoredRect{Rectf(p1.x, p1.y, p2.x + 1.0f - p1.x, lineHeight), color});
        return plan;
    }
    // A selection over several lines is made of up to three rectangles: the rest of the first
    // line, a full-width block and the start of the last line. With line height 15, p1.y 0 and
    // p2.y 45, the block starts at 15 and is 30 high; for neighbouring lines its height is 0.
    plan.cursorOrSelection.push_back(GUIColoredRect{Rectf(p1.x, p1.y, right - p1.x, lineHeight), color});
    plan.cursorOrSelection.push_back(
        GUIColoredRect{Rectf(left, p1.y + lineHeight, contentRect.width, p2.y - (p1.y + lineHeight)), color});
    // A selection ending right at the start of a line would otherwise leave a sliver one unit wide
    // there.
    if (p2.x != left)
        plan.cursorOrSelection.push_back(GUIColoredRect{Rectf(left, p2.y, p2.x + 1.0f - left, lineHeight), color});
    return plan;
}

GUIStyleDrawPlan DrawControl(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                             int32_t id, bool on)
{
    const GUIEventData& event = state.GetEvent();
    const bool inside = rect.Contains(event.mousePosition);
    const bool insideClip = inside && state.clipState.IsMouseInside();
    const int32_t hot = state.GetHotControl();
    bool hover = false;
    if (insideClip)
    {
        // Set for any control under the visible mouse, even while another one is hot. Hover is
        // stricter: it needs no hot control or this one, so other controls do not light up during
        // a drag.
        state.mouseUsed = true;
        hover = id == hot || hot == 0;
    }
    const bool focus = id == state.keyboardControl && state.enabled && state.keyboardFocusAllowed;
    // Active tests the rectangle without the clip, but the pressed look also needs hover, so a
    // control pressed where it is clipped away does not show it.
    const bool active = id == hot && inside && state.enabled;
    GUIStyleDrawPlan plan = style.PlanDraw(state, rect, content, hover, active, on, focus);
    DrawStylePlan(plan);
    if (content.tooltip.GetLength() > 0)
    {
        // A hot control keeps its tooltip even after the mouse has left its rectangle.
        if (id == hot || insideClip)
        {
            AssignText(state.mouseTooltip, content.tooltip);
        }
        if (focus)
        {
            AssignText(state.keyboardTooltip, content.tooltip);
        }
    }
    return plan;
}

// Acts only in events of type 7; in others it returns false and leaves the caller's plan
// untouched. A label takes no control ID, so adding one does not shift the IDs of the controls
// around it.
bool DoLabel(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
             GUIStyleDrawPlan* plan)
{
    if (state.GetEvent().type != 7)
        return false;
    GUIStyleDrawPlan drawn = style.PlanDraw(state, rect, content, false, false, false, false);
    DrawStylePlan(drawn);
    if (content.tooltip.GetLength() > 0 && rect.Contains(state.GetEvent().mousePosition) &&
        state.clipState.GetVisibleRect().Contains(state.GetEvent().mousePosition))
    {
        AssignText(state.mouseTooltip, content.tooltip);
    }
    if (plan != nullptr)
        *plan = drawn;
    return true;
}

bool DoButton(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContent& content,
              GUIStyleDrawPlan* plan)
{
    // Asked for before the event type is looked at, so the button claims its place in the ID list
    // whatever the event is. Asking only in some events would make the IDs differ between them.
    const int32_t id = GetControlID(state, kButtonHint, 0, &rect);
    GUIEventData& event = state.GetEvent();
    switch (GetEventTypeForControl(state, id))
    {
    case kGUIMouseDown:
        if (rect.Contains(event.mousePosition))
        {
            // The press only makes the button hot; the click is reported by the release. Marking
            // the event used keeps later controls from reacting to the same press.
            SetHotControlWithCapture(state, id);
            event.type = kGUIUsed;
        }
        return false;
    case kGUIMouseUp:
        if (state.GetHotControl() != id)
            return false;
        // Hot control and capture are given up before the position is tested, so a release outside
        // ends the press too, without a click. Otherwise the ID would stay hot and other controls
        // could not show hover.
        SetHotControlWithCapture(state, 0);
        event.type = kGUIUsed;
        if (!rect.Contains(event.mousePosition))
            return false;
        state.changed = true;
        return true;
    case kGUIMouseDrag:
        if (state.GetHotControl() == id)
            event.type = kGUIUsed;
        return false;
    case 4:
        if (event.keyCode == 32 && state.keyboardControl == id)
        {
            event.type = kGUIUsed;
            state.changed = true;
            return true;
        }
        return false;
    case 7:
    {
        GUIStyleDrawPlan drawn = DrawControl(state, style, rect, content, id, false);
        if (plan != nullptr)
            *plan = drawn;
        return false;
    }
    default:
        return false;
    }
}

Material* GetGUITextureClipMaterial()
{
    return ClipMaterial(s_ClipMaterial, "Hidden/Internal-GUITextureClip",
                        "GUI drawing needs the shader Hidden/Internal-GUITextureClip, which was not found");
}

Material* GetGUITextureClipTextMaterial()
{
    return ClipMaterial(s_ClipTextMaterial, "Hidden/Internal-GUITextureClipText",
                        "GUI text needs the shader Hidden/Internal-GUITextureClipText, which was not found");
}

// Draws the generator's mesh directly. The text rectangle only supplies the offset and never
// scales the glyphs; an empty mesh or missing material draws nothing.
void DrawGUIText(const Rectf& textRect, TextRendering::TextMeshGenerator& generator)
{
    GfxDevice* device = GetGfxDevice();
    Mesh* mesh = generator.GetMesh();
    if (device == nullptr || mesh == nullptr || mesh->GetVertexCount() == 0)
        return;
    Material* material = GetGUITextureClipTextMaterial();
    if (material == nullptr)
        return;
    static const FastPropertyName kColor = PropertyName("_Color");
    static const FastPropertyName kMainTex = PropertyName("_MainTex");
    if (material->GetSharedMaterialData() == nullptr || material->GetShader() == nullptr)
        material->BuildProperties();
    material->UnshareMaterialData();
    // Set only on a change: each change rehashes the material's state.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // The text colour was given to the generator when the plan was made, so the material's own
    // colour has to stay white to leave it untinted.
    if (!(material->GetColor(kColor) == white))
        material->SetColor(kColor, white);
    TextRendering::Font* font = PPtr<TextRendering::Font>(generator.GetFontInstanceID()).Resolve();
    Texture* fontTexture = font != nullptr ? font->GetTexture().Resolve() : nullptr;
    // One material serves the text of every font, so the texture is compared for each text and may
    // have been left there by another font.
    if (material->GetTexture(kMainTex) != fontTexture)
        material->SetTexture(kMainTex, fontTexture);

    const DeviceMVPMatricesState saved;
    Matrix4x4f identity;
    identity.SetIdentity();
    // Snapping the offset puts the text on the pixel grid and avoids blurred glyphs at fractional
    // positions.
    const Vector2f offset = SnapToPixelGrid(generator.GetTextOffset(textRect), identity);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device->SetWorldMatrix(world);

    const uint32_t formatChannels = kGUITextChannels;
    MeshDrawBuffers buffers;
    if (!mesh->GetMeshBuffers(buffers, formatChannels, nullptr, false))
        return;
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    for (uint32_t subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh)
        ranges.push_back(mesh->GetSubMeshDrawRange(subMesh, false));
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // Each pass draws all submesh ranges in one call, and a pass whose SetPass returns -1 is
    // skipped.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (material->SetPass(pass, GetGlobalShaderPassContext(), subShader) != -1)
            device->DrawBuffers(buffers.indexBuffer, buffers.streams.GetStreams(), buffers.streams.GetCount(),
                                ranges.data(), int(ranges.size()), buffers.declaration, formatChannels);
}

// The background is drawn under the clip already in force, so its overflow is not cut by the
// narrower content clip. Text comes next and the image last, so an image overlapping the text
// covers it.
void DrawStylePlan(const GUIStyleDrawPlan& plan)
{
    if (plan.empty)
        return;
    if (plan.hasBackground)
    {
        Texture* background = plan.background.Resolve();
        Material* material = GetGUITextureClipMaterial();
        if (background != nullptr && material != nullptr)
            DrawGUITextureWithBorders(plan.backgroundRect, background, plan.border.left, plan.border.right,
                                      plan.border.top, plan.border.bottom, ColorRGBA32(plan.backgroundColor), material);
    }
    // Leaves before an empty content clip would be set; the background has been drawn by now.
    if (plan.narrowsClip && (plan.contentClip.width <= 0.0f || plan.contentClip.height <= 0.0f))
        return;
    const ScopedGUIClipRect clip(plan.narrowsClip, plan.contentClip);
    if (plan.text != nullptr && plan.textRect.width != 0.0f)
        DrawGUIText(plan.textRect, *plan.text);
    if (Texture* image = plan.image.Resolve(); image != nullptr && plan.imageRect.width != 0.0f)
        if (Material* material = GetGUITextureClipMaterial())
            DrawGUITextureFullRect(plan.imageRect, image, ColorRGBA32(plan.imageColor), material);
}

void DrawTextEditPlan(const GUITextEditPlan& plan)
{
    DrawStylePlan(plan.style);
    if (plan.style.empty)
        return;
    {
        // The inner block restores the clip after the underline, so the next scope saves the
        // original clip and not the underline's.
        const ScopedGUIClipRect clip(plan.narrowsClip, plan.underlineClip);
        DrawColoredRects(plan.underline);
    }
    const ScopedGUIClipRect clip(plan.narrowsClip, plan.selectionClip);
    DrawColoredRects(plan.cursorOrSelection);
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                    bool focus) const
{
    // Plans hold clips worked out from the clip current at planning time, so planning and drawing
    // happen together here, with no clip change in between.
    DrawStylePlan(PlanDraw(state, rect, content, hover, active, on, focus));
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                          const ColorRGBAf& cursorColor) const
{
    GUIColoredRect cursor;
    // The clip is tested first because PlanCursor does not look at it. Unlike the text selection
    // path, the cursor is drawn without narrowing the clip to the content.
    if (IsGUIClipRectEmpty() || !PlanCursor(state, rect, content, index, cursorColor, cursor))
        return;
    dynamic_array<GUIColoredRect> rects(kMemTempAlloc);
    rects.push_back(cursor);
    DrawColoredRects(rects);
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first,
                                     int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor,
                                     bool hover, bool active, bool on, bool focus, bool composition) const
{
    DrawTextEditPlan(PlanDrawWithTextSelection(state, rect, content, first, last, cursorColor, selectionColor, hover,
                                               active, on, focus, composition));
}
