/*
 * Paints the default GUI skin from constant tables and adds its textures, its script asset and its
 * MonoBehaviour to a serialized file. One table describes how each texture is drawn, the other
 * which images, colours and offsets each style slot uses; the SkinImage values join the two by
 * indexing the list of textures made. Add makes the textures first, then the script, then the
 * component whose managed instance receives the styles, and registers them with the writer only
 * after all of that has worked. It needs the immediate-mode GUI module and a running scripting
 * runtime. The objects made are remembered by instance ID and destroyed with the writer object.
 */
#include "tools/DataBuilder/GUISkinWriter.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstring>

// The position in this list ties together three things that must change in step: the row in
// kSkinImages, the SkinImage value and the texture's local file ID, which is
// kFirstTextureIdentifier plus the index. A name inserted in the middle would shift the IDs of all
// textures after it.
const char* const GUISkinWriter::kTextureNames[kTextureCount] = {
    "GameSkin/box.png",
    "GameSkin/button active.png",
    "GameSkin/button hover.png",
    "GameSkin/button on hover.png",
    "GameSkin/button on.png",
    "GameSkin/button.png",
    "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png",
    "GameSkin/horizontalslider.png",
    "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png",
    "GameSkin/slidert humb hover.png",
    "GameSkin/toggle active.png",
    "GameSkin/toggle hover.png",
    "GameSkin/toggle on hover.png",
    "GameSkin/toggle on.png",
    "GameSkin/toggle on active.png",
    "GameSkin/toggle.png",
    "GameSkin/vertical scrollbar thumb.png",
    "GameSkin/vertical scrollbar.png",
    "GameSkin/verticalslider.png",
    "GameSkin/window on.png",
    "GameSkin/window.png",
    "GameSkin/textfield.png",
    "GameSkin/textfield on.png",
    "GameSkin/textfield hover.png",
};

namespace
{
// The skin's table -------------------------------------------------------------

struct SkinRGBA
{
    // Kept in the byte order of an RGBA32 texel, 0 to 255 for each channel.
    uint8_t r, g, b, a;
};

// A texture: an edge of its own colour around a fill, an optional band of
// title rows at the top and an optional mark (a filled square, or a band
// across the middle) inside; texels outside the band are transparent.
struct SkinImageRow
{
    // Sizes are single bytes, so a texture has at most 255 texels on a side. The edge is a
    // thickness in texels, the same on all four sides.
    uint8_t width, height, edge;
    SkinRGBA edgeColor, fill;
    // Counted from the very top, edge included. The windows have 12 title rows and an edge of 2,
    // so ten rows show the title colour. Zero means no title band.
    uint8_t titleRows;
    SkinRGBA titleColor;
    // 0 none, 1 a square inset by markInset, 2 a horizontal band, 3 a vertical band.
    uint8_t mark, markInset;
    // A square mark is painted over the fill, while a band replaces the edge and fill altogether,
    // which is why the slider rows leave those colours at kNone.
    SkinRGBA markColor;
};

// Alpha 0 makes this fully transparent. It also fills the colour fields that a row does not use.
constexpr SkinRGBA kNone{0, 0, 0, 0};
constexpr SkinRGBA kTrack{26, 26, 32, 255};
constexpr SkinRGBA kTrackEdge{78, 78, 92, 255};

// In the order of kTextureNames.
constexpr SkinImageRow kSkinImages[GUISkinWriter::kTextureCount] = {
    {10, 10, 2, {88, 88, 104, 255}, {36, 36, 44, 220}, 0, kNone, 0, 0, kNone},                // box
    {12, 12, 2, {150, 190, 232, 255}, {40, 108, 176, 255}, 0, kNone, 0, 0, kNone},            // button active
    {12, 12, 2, {150, 156, 178, 255}, {78, 82, 98, 255}, 0, kNone, 0, 0, kNone},              // button hover
    {12, 12, 2, {140, 180, 226, 255}, {64, 106, 160, 255}, 0, kNone, 0, 0, kNone},            // button on hover
    {12, 12, 2, {120, 160, 210, 255}, {50, 90, 140, 255}, 0, kNone, 0, 0, kNone},             // button on
    {12, 12, 2, {118, 122, 140, 255}, {60, 62, 74, 255}, 0, kNone, 0, 0, kNone},              // button
    {12, 12, 2, {140, 144, 162, 255}, {98, 102, 120, 255}, 0, kNone, 0, 0, kNone},            // h. scrollbar thumb
    {12, 12, 1, kTrackEdge, kTrack, 0, kNone, 0, 0, kNone},                                   // h. scrollbar
    {12, 12, 0, kNone, kNone, 0, kNone, 2, 4, {78, 78, 92, 255}},                             // horizontal slider
    {10, 12, 1, {70, 120, 180, 255}, {120, 180, 240, 255}, 0, kNone, 0, 0, kNone},            // slider thumb active
    {10, 12, 1, {90, 92, 106, 255}, {170, 174, 190, 255}, 0, kNone, 0, 0, kNone},             // slider thumb
    {10, 12, 1, {110, 112, 128, 255}, {204, 208, 222, 255}, 0, kNone, 0, 0, kNone},           // slider thumb hover
    {14, 14, 2, {150, 190, 232, 255}, {40, 108, 176, 255}, 0, kNone, 0, 0, kNone},            // toggle active
    {14, 14, 2, {162, 166, 186, 255}, kTrack, 0, kNone, 0, 0, kNone},                         // toggle hover
    {14, 14, 2, {162, 166, 186, 255}, kTrack, 0, kNone, 1, 4, {150, 210, 255, 255}},          // toggle on hover
    {14, 14, 2, {118, 122, 140, 255}, kTrack, 0, kNone, 1, 4, {110, 184, 250, 255}},          // toggle on
    {14, 14, 2, {150, 190, 232, 255}, kTrack, 0, kNone, 1, 4, {80, 140, 214, 255}},           // toggle on active
    {14, 14, 2, {118, 122, 140, 255}, kTrack, 0, kNone, 0, 0, kNone},                         // toggle
    {12, 12, 2, {140, 144, 162, 255}, {98, 102, 120, 255}, 0, kNone, 0, 0, kNone},            // v. scrollbar thumb
    {12, 12, 1, kTrackEdge, kTrack, 0, kNone, 0, 0, kNone},                                   // v. scrollbar
    {12, 12, 0, kNone, kNone, 0, kNone, 3, 4, {78, 78, 92, 255}},                             // vertical slider
    {16, 24, 2, {132, 142, 172, 255}, {30, 30, 38, 245}, 12, {66, 72, 96, 255}, 0, 0, kNone}, // window on
    {16, 24, 2, {92, 92, 108, 255}, {28, 28, 34, 240}, 12, {50, 52, 64, 255}, 0, 0, kNone},   // window
    {12, 12, 2, {88, 88, 104, 255}, {18, 18, 22, 255}, 0, kNone, 0, 0, kNone},                // textfield
    {12, 12, 2, {120, 180, 240, 255}, {18, 18, 22, 255}, 0, kNone, 0, 0, kNone},              // textfield on
    {12, 12, 2, {130, 130, 150, 255}, {18, 18, 22, 255}, 0, kNone, 0, 0, kNone},              // textfield hover
};

// Indices into kSkinImages; -1 none.
enum SkinImage : int8_t
{
    // Tested before any lookup, since -1 must never be used as an index.
    kNoImage = -1,
    // Counting starts at 0 and the names below follow the rows of kSkinImages, so kTextFieldHover
    // comes out as 25, the last of the 26 images.
    kBox = 0,
    kButtonActive,
    kButtonHover,
    kButtonOnHover,
    kButtonOn,
    kButton,
    kHScrollbarThumb,
    kHScrollbar,
    kHSlider,
    // Both slider thumbs use these three images. The horizontal one is fixed at 10 by 12, the size
    // of the image, and the vertical one at 12 by 10.
    kThumbActive,
    kThumb,
    kThumbHover,
    kToggleActive,
    kToggleHover,
    kToggleOnHover,
    kToggleOn,
    // The toggle has an image of its own for on-active, while the button shows kButtonActive
    // whether it is on or off.
    kToggleOnActive,
    kToggle,
    kVScrollbarThumb,
    kVScrollbar,
    kVSlider,
    kWindowOn,
    kWindow,
    // The text field and the text area share these three images; their rows differ only in word
    // wrap.
    kTextField,
    kTextFieldOn,
    kTextFieldHover,
};

struct SkinOffsets
{
    // Left and right come before top and bottom, so the window's padding {6, 6, 16, 6} has its 16
    // at the top.
    int32_t left, right, top, bottom;
};

// One standard style: backgrounds of the normal, hover, active, focused,
// on-normal, on-hover, on-active and on-focused states, text colours (the
// normal state's, then every other state's), the four offsets and settings.
struct SkinStyleRow
{
    // The position selects the state and must match the order of the states array in
    // FillSkinStyle. A state marked kNo keeps the default background of a new style.
    SkinImage backgrounds[8];
    // The first colour goes to the normal state alone; the other seven states, on-normal included,
    // get the second.
    ColorRGBAf normalText, brightText;
    // Border is the part of the background kept out of stretching, so it has to cover the painted
    // detail. The window's top border of 14 takes in all 12 title rows, and the toggle's 14 on the
    // left and top covers its whole 14 by 14 image.
    SkinOffsets border, margin, padding, overflow;
    int32_t alignment;
    bool wordWrap;
    int32_t clipping;
    // Vertical shift of the content; the horizontal one is always 0. For the window, a top padding
    // of 16 and a shift of -14 put the title 2 below the top edge, inside the title band, while
    // the padding still keeps the window's contents beneath it.
    float contentOffsetY;
    // Zero is entered for an axis without a fixed size. A horizontal bar fixes its height at 12
    // and stretches in width, and a vertical bar does the reverse.
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
};

// Slightly dimmer than kBright, so text lightens when a control leaves its normal state.
constexpr ColorRGBAf kText(0.86f, 0.86f, 0.9f, 1.0f);
constexpr ColorRGBAf kBright(1.0f, 1.0f, 1.0f, 1.0f);
constexpr SkinImage kNo = kNoImage;

// In the skin's slot order (box, button, toggle, label, text field, text
// area, window, the sliders and thumbs, the scroll bars, their thumbs and
// buttons, the scroll view).
const SkinStyleRow kSkinStyles[CorvaEngine::GUISkin::kSlotCount] = {
    // box
    {{kBox, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {4, 4, 4, 4},
     {},
     1,
     false,
     0,
     0,
     0,
     0,
     true,
     false},
    // button
    {{kButton, kButtonHover, kButtonActive, kNo, kButtonOn, kButtonOnHover, kButtonActive, kNo},
     kText,
     kBright,
     {4, 4, 4, 4},
     {4, 4, 4, 4},
     {6, 6, 3, 3},
     {},
     4,
     false,
     1,
     0,
     0,
     0,
     true,
     false},
    // toggle
    {{kToggle, kToggleHover, kToggleActive, kNo, kToggleOn, kToggleOnHover, kToggleOnActive, kNo},
     kText,
     kBright,
     {14, 0, 14, 0},
     {4, 4, 4, 4},
     {18, 2, 0, 0},
     {},
     3,
     false,
     1,
     0,
     0,
     14,
     true,
     false},
    // label
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {},
     {4, 4, 4, 4},
     {2, 2, 2, 2},
     {},
     0,
     true,
     0,
     0,
     0,
     0,
     true,
     false},
    // text field
    {{kTextField, kTextFieldHover, kNo, kTextFieldOn, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {4, 4, 3, 3},
     {},
     0,
     false,
     1,
     0,
     0,
     0,
     true,
     false},
    // text area
    {{kTextField, kTextFieldHover, kNo, kTextFieldOn, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {4, 4, 3, 3},
     {},
     0,
     true,
     1,
     0,
     0,
     0,
     true,
     false},
    // window: the title draws in the title band
    {{kWindow, kNo, kNo, kNo, kWindowOn, kNo, kNo, kNo},
     kText,
     kBright,
     {4, 4, 14, 4},
     {0, 0, 0, 0},
     {6, 6, 16, 6},
     {},
     1,
     false,
     1,
     -14,
     0,
     0,
     true,
     false},
    // horizontal slider
    {{kHSlider, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {4, 4, 0, 0},
     {4, 4, 4, 4},
     {-1, -1, 0, 0},
     {},
     0,
     false,
     0,
     0,
     0,
     12,
     true,
     false},
    // horizontal slider thumb
    {{kThumb, kThumbHover, kThumbActive, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {},
     {},
     {},
     {},
     0,
     false,
     0,
     0,
     10,
     12,
     false,
     false},
    // vertical slider
    {{kVSlider, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {0, 0, 4, 4},
     {4, 4, 4, 4},
     {0, 0, -1, -1},
     {},
     0,
     false,
     0,
     0,
     12,
     0,
     false,
     true},
    // vertical slider thumb
    {{kThumb, kThumbHover, kThumbActive, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {},
     {},
     {},
     {},
     0,
     false,
     0,
     0,
     12,
     10,
     false,
     false},
    // horizontal scroll bar
    {{kHScrollbar, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {4, 4, 0, 0},
     {4, 4, 1, 4},
     {},
     {},
     0,
     false,
     0,
     0,
     0,
     12,
     true,
     false},
    // horizontal scroll bar thumb
    {{kHScrollbarThumb, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {4, 4, 4, 4},
     {},
     {},
     {},
     0,
     false,
     0,
     0,
     0,
     12,
     true,
     false},
    // horizontal scroll bar left and right buttons: none
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, kText, kBright, {}, {}, {}, {}, 0, false, 0, 0, 0, 0, true, false},
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, kText, kBright, {}, {}, {}, {}, 0, false, 0, 0, 0, 0, true, false},
    // vertical scroll bar
    {{kVScrollbar, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {0, 0, 4, 4},
     {1, 4, 4, 4},
     {},
     {},
     0,
     false,
     0,
     0,
     12,
     0,
     false,
     true},
    // vertical scroll bar thumb
    {{kVScrollbarThumb, kNo, kNo, kNo, kNo, kNo, kNo, kNo},
     kText,
     kBright,
     {4, 4, 4, 4},
     {},
     {},
     {},
     0,
     false,
     0,
     0,
     12,
     0,
     false,
     true},
    // vertical scroll bar up and down buttons: none
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, kText, kBright, {}, {}, {}, {}, 0, false, 0, 0, 0, 0, true, false},
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, kText, kBright, {}, {}, {}, {}, 0, false, 0, 0, 0, 0, true, false},
    // scroll view
    {{kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, kText, kBright, {}, {}, {}, {}, 0, false, 0, 0, 0, 0, true, false},
};

// Making the objects ----------------------------------------------------------

SkinRGBA SkinTexel(const SkinImageRow& row, int32_t x, int32_t top)
{
    // Rows are counted from the top here, unlike in the texture's memory. The mark is decided
    // before the edge and the fill, so it wins wherever they overlap.
    const int32_t w = row.width, h = row.height, inset = row.markInset;
    switch (row.mark)
    {
    case 1:
        // A toggle of 14 by 14 with an inset of 4 gets its square in columns and rows 4 to 9, six
        // texels each way. Texels outside it go on to the edge and fill tests below.
        if (x >= inset && x < w - inset && top >= inset && top < h - inset)
            return row.markColor;
        break;
    case 2:
        // Returns for every texel, so neither edge nor fill is drawn. The 12-row slider with an
        // inset of 4 is coloured in rows 4 to 7 over its full width and transparent elsewhere.
        return top >= inset && top < h - inset ? row.markColor : kNone;
    case 3:
        return x >= inset && x < w - inset ? row.markColor : kNone;
    default:
        break;
    }
    // The 10 by 10 box with an edge of 2 keeps a fill of 6 by 6.
    if (x < row.edge || x >= w - row.edge || top < row.edge || top >= h - row.edge)
        return row.edgeColor;
    return top < row.titleRows ? row.titleColor : row.fill;
}

// Returns a texture that the caller owns, or null with nothing left behind.
Texture2D* MakeSkinTexture(const SkinImageRow& row, const char* name)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetName(name);
    if (!texture->InitTexture(row.width, row.height, kTexFormatRGBA32, 0u, 1, -1, 0))
    {
        // The caller has not seen this texture yet, so it has to be destroyed here or it would
        // leak.
        DestroySingleObject(texture);
        return nullptr;
    }
    // Texture rows run bottom up.
    uint8_t* texels = texture->GetTextureData()->GetDataPtr();
    for (int32_t y = 0; y < row.height; ++y)
        for (int32_t x = 0; x < row.width; ++x)
        {
            // Flips the row: in the 24-row window, y = 23 gives row 0 from the top, so the title
            // band lies at the end of the buffer.
            const SkinRGBA texel = SkinTexel(row, x, row.height - 1 - y);
            const uint8_t bytes[4] = {texel.r, texel.g, texel.b, texel.a};
            // Rows are packed without padding, four bytes to a texel. At width 12, x = 3 and y = 2
            // give (2 * 12 + 3) * 4 = 108.
            std::memcpy(texels + (size_t(y) * row.width + x) * 4, bytes, 4);
        }
    // Nine-slice edges stay sharp.
    texture->SetFilterMode(kTexFilterNearest);
    // Clamping keeps lookups at the border from wrapping round to the opposite edge.
    texture->SetWrapMode(kTexWrapClamp);
    return texture;
}

void FillSkinStyle(::GUIStyle& style, const SkinStyleRow& row, const char* name,
                   const std::vector<Texture2D*>& textures)
{
    // Starts from a default style, so nothing the object held before survives in states or fields
    // that the row leaves alone.
    style = ::GUIStyle();
    style.name = core::string(name);
    ::GUIStyleState* const states[8] = {&style.normal,   &style.hover,   &style.active,   &style.focused,
                                        &style.onNormal, &style.onHover, &style.onActive, &style.onFocused};
    for (int i = 0; i < 8; ++i)
    {
        // The image number is used as an index without a range check here; FillStyle has already
        // made sure that the list holds every texture.
        if (row.backgrounds[i] != kNoImage)
            states[i]->background = PPtr<Texture>(textures[size_t(row.backgrounds[i])]);
        states[i]->textColor = i == 0 ? row.normalText : row.brightText;
    }
    auto offset = [](const SkinOffsets& o) { return RectOffset{o.left, o.right, o.top, o.bottom}; };
    style.border = offset(row.border);
    style.margin = offset(row.margin);
    style.padding = offset(row.padding);
    style.overflow = offset(row.overflow);
    style.alignment = row.alignment;
    style.wordWrap = row.wordWrap;
    style.clipping = row.clipping;
    style.contentOffset = Vector2f(0.0f, row.contentOffsetY);
    style.fixedWidth = row.fixedWidth;
    style.fixedHeight = row.fixedHeight;
    style.stretchWidth = row.stretchWidth;
    style.stretchHeight = row.stretchHeight;
}
} // namespace

// The result is not entered in m_Made, so it belongs to the caller; Add records it itself. An
// index out of range gives null, as does a texture that cannot be made.
Texture2D* GUISkinWriter::MakeTexture(int32_t index)
{
    if (index < 0 || index >= kTextureCount)
        return nullptr;
    return MakeSkinTexture(kSkinImages[index], kTextureNames[index]);
}

// A slot out of range or an incomplete texture list leaves the style untouched and reports
// nothing. The list must have exactly kTextureCount entries in table order, because the rows index
// into it directly.
void GUISkinWriter::FillStyle(int32_t slot, ::GUIStyle& style, const std::vector<Texture2D*>& textures)
{
    if (slot < 0 || slot >= CorvaEngine::GUISkin::kSlotCount || textures.size() != size_t(kTextureCount))
        return;
    FillSkinStyle(style, kSkinStyles[slot], CorvaEngine::GUISkin::kSlotNames[slot], textures);
}

GUISkinWriter::~GUISkinWriter()
{
    // Goes through the object table because IDs, unlike pointers, can be checked: an object that
    // is already gone is skipped and not destroyed twice. The reverse order takes the skin
    // component first, then its script, then the textures.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        if (Object* object = GetObjectTable()->Find(*it))
            DestroySingleObject(object);
}

// Meant to run once for each GUISkinWriter: m_Textures only grows, and FillStyle refuses a list of
// any other length than kTextureCount. Up to the point where the script is added, a false return
// leaves the file writer unchanged. Objects made before a failure stay in m_Made for the
// destructor.
bool GUISkinWriter::Add(SerializedFileWriter& writer, int32_t fontInstanceID, std::string& error)
{
    // Without the module the script serializer has no row for styles.
    if (GetIIMGUI() == nullptr)
    {
        error = "the GUI skin needs the immediate-mode GUI module";
        return false;
    }
    for (int32_t i = 0; i < kTextureCount; ++i)
    {
        Texture2D* texture = MakeTexture(i);
        if (texture == nullptr)
        {
            error = std::string("cannot make the skin texture ") + kTextureNames[i];
            return false;
        }
        // Recorded at once, so a failure in a later round still gets this texture destroyed.
        m_Made.push_back(texture->GetInstanceID());
        // Appended in table order without gaps, so that position i holds image i, as the SkinImage
        // values expect.
        m_Textures.push_back(texture);
    }
    auto* script = static_cast<MonoScript*>(
        CreateObjectFromType(&TypeRecords::MonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
    {
        error = "cannot make the GUISkin script asset";
        return false;
    }
    m_Made.push_back(script->GetInstanceID());
    script->SetName("GUISkin");
    // Class, namespace and image have to name the managed GUISkin, because the cast of the
    // component's instance further down relies on that type.
    script->SetNames(core::string("GUISkin"), core::string("CorvaEngine"), core::string(kCorvaEngineImageName));
    // Called by hand since the script is made in memory and not loaded from a file. It comes after
    // the names are set and before the component uses the script.
    script->AfterLoad(0);
    m_Skin = static_cast<MonoBehaviour*>(
        CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    if (m_Skin == nullptr)
    {
        error = "cannot make the GUI skin";
        return false;
    }
    m_Made.push_back(m_Skin->GetInstanceID());
    // Has to come before GetInstance, which depends on the script for the class of the managed
    // object.
    m_Skin->SetScript(PPtr<MonoScript>(script));
    m_Skin->SetName("GameSkin");
    auto* skin = static_cast<CorvaEngine::GUISkin*>(m_Skin->GetInstance());
    if (skin == nullptr)
    {
        error = "the GUISkin script has no class (is the scripting runtime running?)";
        return false;
    }
    // Making managed objects can raise a managed exception. The guard hands it back as a pointer,
    // so it becomes an ordinary error return and does not unwind through this function.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            // The font is made elsewhere and only referred to here, so it never enters m_Made.
            skin->m_Font = static_cast<CorvaEngine::Font*>(ScriptingWrapperForInstanceID(fontInstanceID));
            // An empty array and not null: the skin has no custom styles, but the field still
            // refers to a real array.
            skin->m_CustomStyles = Nakri::Array<CorvaEngine::GUIStyle*>::New(0);
            for (int32_t slot = 0; slot < CorvaEngine::GUISkin::kSlotCount; ++slot)
            {
                CorvaEngine::GUIStyle* style = CorvaEngine::GUIStyle::New();
                // The managed style wraps a native one, and the table row is written straight into
                // that native object.
                FillStyle(slot, *static_cast<::GUIStyle*>(style->Ptr().value), m_Textures);
                // The same slot number picks the table row, the style's name and the place in the
                // skin, so kSkinStyles must keep the order of the skin's slots.
                skin->SetSlot(slot, style);
            }
        });
    if (raised != nullptr)
    {
        error = "cannot fill the GUI skin's styles";
        return false;
    }
    // Works on the same file writer, so the script, the textures and the component all end up in
    // one file.
    ScriptObjectWriter scripts(writer);
    scripts.AddScript(*script, kScriptIdentifier);
    // The IDs run on without gaps: box gets the first one, button the first plus 5 and the last
    // texture the first plus 25.
    for (int32_t i = 0; i < kTextureCount; ++i)
        writer.AddObject(*m_Textures[size_t(i)], kFirstTextureIdentifier + i);
    // The only step that can fail after objects have gone to the writer: by now the script and all
    // textures are added, so a caller that gets false here should not use the file.
    if (!scripts.AddScriptComponent(*m_Skin, kSkinIdentifier))
    {
        error = "cannot add the GUI skin";
        return false;
    }
    return true;
}
