/*
 * Turns a text and its settings into a textured quad mesh and keeps that mesh current. Setters
 * write into the settings record and raise update bits; the first raised bit queues the component,
 * and CommitQueued later does the cheapest work that covers the bits: recolour, lay out again into
 * the same arrays, or rebuild everything through BuildMesh. Layout wraps the text with FormatText,
 * then hands the result to PixTextGeometry through its shared input record, so each PrepareInput
 * must be used up before the next one. Most entry points call UpgradeData first, so that settings
 * held in the older separate fields reach the record before it is read or changed.
 */
#include "Game/SpriteToolkit/Text/PixTextMesh.h"

#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixLocalization.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

namespace PixToolkit
{
// The class records are constant-initialised, so they are complete before any dynamic initialiser
// runs and start-up order between source files cannot matter.
constinit Nakri::ClassInfo PixTextMeshHandler::s_Class{
    Nakri::DescribeClass<PixTextMeshHandler>("", "PixTextMeshHandler")};
constinit Nakri::ClassInfo PixObsoleteAttribute::s_Class{
    Nakri::DescribeClass<PixObsoleteAttribute>("", "PixObsoleteAttribute")};
constinit Nakri::ClassInfo PixTextMesh::s_Class{Nakri::DescribeClass<PixTextMesh>("", "PixTextMesh")};
constinit Nakri::ClassInfo PixLocalization::s_Class{Nakri::DescribeClass<PixLocalization>("", "PixLocalization")};
constinit Nakri::ClassInfo PixTextMeshData::s_Class{Nakri::DescribeClass<PixTextMeshData>("", "PixTextMeshData")};
// Stays null until something installs a localisation; BuildMesh then skips translation and the
// language font.
constinit PixLocalization* PixLocalization::current = nullptr;

using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Object;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// Zero counts as positive, so MakePixelPerfect gives an axis whose scale was 0 the full new size
// rather than leaving it at 0.
float Sign(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}

// Truncates into 0-255; a NaN is 0.
int32_t ClampedByte(float value)
{
    // The test is a negated "greater than" because every ordered comparison with NaN is false,
    // which sends NaN down this branch. Converting a NaN or a far too large float to an integer is
    // undefined, so both ends are settled before the cast.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : int32_t(value);
}

// Swaps the delegate list in without a lock. When another thread changed the slot first, or the
// weak exchange fails spuriously, the exchange reloads current and the new list is computed again
// from it, so no subscription made in between is lost.
void Combine(PixTextMeshHandler*& slot, PixTextMeshHandler* handler, bool add)
{
    std::atomic_ref field(slot);
    PixTextMeshHandler* current = field.load();
    while (!field.compare_exchange_weak(
        current, static_cast<PixTextMeshHandler*>(add ? System::MulticastDelegate::Combine(current, handler)
                                                      : System::MulticastDelegate::Remove(current, handler))))
    {
    }
}
} // namespace

// The function pointer is stored untyped and cast back to Function in Invoke; the two casts must
// name the same signature.
PixTextMeshHandler* PixTextMeshHandler::New(System::Object* target, Function function)
{
    return static_cast<PixTextMeshHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

// Calls each subscriber in the list with its own bound target as the only argument.
void PixTextMeshHandler::Invoke() const
{
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

// ---- settings

void PixTextMesh::UpgradeData()
{
    // Version 1 means the record already holds the settings. Without this guard every getter would
    // copy the legacy fields over newer values.
    if (data->dataVersion == 1)
        return;
    data->font = legacyFont.Get();
    data->text = legacyText;
    data->color = legacyColor;
    data->bottomColor = legacyBottomColor;
    data->useBottomColor = legacyUseBottomColor;
    data->gradientIndex = legacyGradientIndex;
    data->anchor = legacyAnchor;
    data->scale = legacyScale;
    data->useKerning = legacyUseKerning;
    data->maxCharacters = legacyMaxCharacters;
    data->inlineStyleCodes = legacyInlineStyleCodes;
    data->wrapText = legacyWrapText;
    data->wrapWidth = legacyWrapWidth;
    data->characterSpacing = legacyCharacterSpacing;
    data->lineSpacing = legacyLineSpacing;
    // Written last, this makes the copy happen once. Settings that have no legacy field, such as
    // the alpha scales, sortingOrder and localize, keep what the record already holds.
    data->dataVersion = 1;
}

// Bits add up while the component waits, so changing colour, text and anchor before a flush gives
// one queue entry carrying both the colour and the text bit. CommitQueued clears queued, after
// which the next change queues again.
void PixTextMesh::MarkForUpdate(int32_t bits)
{
    updateFlags |= bits;
    if (!queued)
    {
        queued = true;
        PixUpdateManager::QueueCommit(this);
    }
}

System::String* PixTextMesh::get_text()
{
    UpgradeData();
    return data->text;
}

// The text bit is raised first; in play, CheckMaxCharacters may then add the buffer bit if the new
// text exceeds the capacity, which turns the pending layout into a full rebuild. Outside play the
// capacity is left as set, and characters beyond it are not drawn.
void PixTextMesh::set_text(System::String* value)
{
    UpgradeData();
    data->text = value;
    MarkForUpdate(kUpdateText);
    if (CorvaEngine::Application::get_isPlaying())
        CheckMaxCharacters();
}

PixFontData* PixTextMesh::get_font()
{
    UpgradeData();
    return data->font.Get();
}

// A dead or null font is refused and the old one stays in use. activeFont must be assigned before
// SetNeededMaterial, which takes the wanted material from it.
void PixTextMesh::set_font(PixFontData* value)
{
    UpgradeData();
    if (!Object::IsAlive(value))
    {
        PixUtil::LogError("Text mesh '" + System::String::ToUtf8(get_gameObject()->get_name()) +
                          "' cannot take a null font; it keeps its font");
        return;
    }
    data->font = value;
    activeFont = value->GetActiveData();
    MarkForUpdate(kUpdateText);
    SetNeededMaterial();
}

// Getter and setter for a setting whose every assignment raises the given bit, even when the value
// is the same.
#define PIX_MARKING_PROPERTY(Type, name, bit)                                                                          \
    Type PixTextMesh::get_##name()                                                                                     \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        return data->name;                                                                                             \
    }                                                                                                                  \
    void PixTextMesh::set_##name(Type value)                                                                           \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        data->name = value;                                                                                            \
        MarkForUpdate(bit);                                                                                            \
    }
// As above, but an equal value returns early and costs no layout. A float NaN never equals itself,
// so assigning one always marks.
#define PIX_CHANGED_PROPERTY(Type, name, bit)                                                                          \
    Type PixTextMesh::get_##name()                                                                                     \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        return data->name;                                                                                             \
    }                                                                                                                  \
    void PixTextMesh::set_##name(Type value)                                                                           \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        if (data->name == value)                                                                                       \
            return;                                                                                                    \
        data->name = value;                                                                                            \
        MarkForUpdate(bit);                                                                                            \
    }
// Raises no bit: BuildMesh reads these settings only during the first build in play, so a later
// change does not touch a mesh that is already built.
#define PIX_PLAIN_PROPERTY(Type, name)                                                                                 \
    Type PixTextMesh::get_##name()                                                                                     \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        return data->name;                                                                                             \
    }                                                                                                                  \
    void PixTextMesh::set_##name(Type value)                                                                           \
    {                                                                                                                  \
        UpgradeData();                                                                                                 \
        data->name = value;                                                                                            \
    }

// The bit decides the cost. Colours leave the glyph positions alone and only need ApplyColours;
// anchor, scale, spacing and wrapping move vertices but keep their number, so they ask for a new
// layout in the existing arrays.
PIX_MARKING_PROPERTY(Color, color, kUpdateColors)
PIX_MARKING_PROPERTY(Color, bottomColor, kUpdateColors)
PIX_MARKING_PROPERTY(bool, useBottomColor, kUpdateColors)
PIX_MARKING_PROPERTY(int32_t, anchor, kUpdateText)
PIX_MARKING_PROPERTY(Vector3, scale, kUpdateText)
PIX_MARKING_PROPERTY(bool, useKerning, kUpdateText)
PIX_MARKING_PROPERTY(bool, inlineStyleCodes, kUpdateText)
PIX_CHANGED_PROPERTY(bool, wrapText, kUpdateText)
PIX_CHANGED_PROPERTY(int32_t, wrapWidth, kUpdateText)
PIX_CHANGED_PROPERTY(float, characterSpacing, kUpdateText)
PIX_CHANGED_PROPERTY(float, lineSpacing, kUpdateText)
PIX_PLAIN_PROPERTY(bool, keepOwnFont)
PIX_PLAIN_PROPERTY(bool, localize)
PIX_PLAIN_PROPERTY(System::String*, localizationKey)

#undef PIX_MARKING_PROPERTY
#undef PIX_CHANGED_PROPERTY
#undef PIX_PLAIN_PROPERTY

int32_t PixTextMesh::get_gradientIndex()
{
    UpgradeData();
    return data->gradientIndex;
}

// Wraps the index by the number of gradients of the active font, or of the configured font if none
// is active: with 4 gradients, 6 becomes 2. With no live font or no gradients the value is stored
// as given, which also avoids dividing by zero. It marks text, not colours, because the gradient
// is chosen while glyphs are laid out.
void PixTextMesh::set_gradientIndex(int32_t value)
{
    UpgradeData();
    PixFontData* font = Object::IsAlive(activeFont.Get()) ? activeFont.Get() : data->font.Get();
    const int32_t count = Object::IsAlive(font) ? font->gradientCount : 0;
    // In 64 bits: the lowest index modulo -1 would overflow.
    data->gradientIndex = count != 0 ? int32_t(int64_t(value) % int64_t(count)) : value;
    MarkForUpdate(kUpdateText);
}

int32_t PixTextMesh::get_maxCharacters()
{
    UpgradeData();
    return data->maxCharacters;
}

// Capacity sizes the vertex and index arrays, so a change needs the buffer bit and not merely a
// new layout. Values above the cap are logged and reduced, negative ones become 0.
void PixTextMesh::set_maxCharacters(int32_t value)
{
    UpgradeData();
    if (value > kMaxCharacterCapacity)
    {
        PixUtil::LogError("Text mesh '" + System::String::ToUtf8(get_gameObject()->get_name()) + "' cannot hold " +
                          std::to_string(value) + " characters; capped at " + std::to_string(kMaxCharacterCapacity));
        value = kMaxCharacterCapacity;
    }
    data->maxCharacters = std::max(0, value);
    MarkForUpdate(kUpdateBuffers);
}

void PixTextMesh::set_topAlphaScale(float value)
{
    data->topAlphaScale = value;
    MarkForUpdate(kUpdateColors);
}

void PixTextMesh::set_bottomAlphaScale(float value)
{
    data->bottomAlphaScale = value;
    MarkForUpdate(kUpdateColors);
}

void PixTextMesh::set_alpha(float value)
{
    data->color.a = value;
    MarkForUpdate(kUpdateColors);
}

// Looked up on first use and then kept. The result can be null when the object has no renderer,
// which the callers test for.
CorvaEngine::Renderer* PixTextMesh::RendererOf()
{
    if (!cachedRenderer)
        cachedRenderer = GetComponent<CorvaEngine::Renderer>();
    return cachedRenderer.Get();
}

CorvaEngine::MeshFilter* PixTextMesh::Filter()
{
    if (!meshFilter)
        meshFilter = GetComponent<CorvaEngine::MeshFilter>();
    return meshFilter.Get();
}

int32_t PixTextMesh::get_sortingOrder()
{
    CorvaEngine::Renderer* renderer = RendererOf();
    if (renderer == nullptr)
        Nakri::RaiseNullReferenceException();
    return renderer->get_sortingOrder();
}

// The order goes to the renderer for drawing and into the record because UploadBounds passes it to
// AdjustedMeshBounds.
void PixTextMesh::set_sortingOrder(int32_t value)
{
    CorvaEngine::Renderer* renderer = RendererOf();
    if (renderer == nullptr)
        Nakri::RaiseNullReferenceException();
    if (renderer->get_sortingOrder() == value)
        return;
    data->sortingOrder = value;
    renderer->set_sortingOrder(value);
}

// The index counts drawn glyphs, not positions in the text: ApplyColours looks it up as vertex /
// 4, so newlines and style codes take no index. The dictionary is created on first use, which
// spares other texts the lookup per vertex. NaN becomes 0 and the rest is clamped to 0-1, so the
// factor can only lower an alpha.
void PixTextMesh::SetCharacterAlpha(int32_t index, float alpha)
{
    if (characterAlpha == nullptr)
        characterAlpha = System::Collections::Generic::Dictionary<int32_t, float>::New();
    characterAlpha->Set(index, std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f));
    MarkForUpdate(kUpdateColors);
}

// A glyph without an entry is fully opaque, the same default that ApplyColours uses.
float PixTextMesh::GetCharacterAlpha(int32_t index)
{
    float value = 1.0f;
    if (characterAlpha != nullptr && characterAlpha->TryGetValue(index, &value))
        return value;
    return 1.0f;
}

void PixTextMesh::add_textFormatted(PixTextMeshHandler* handler)
{
    Combine(textFormatted, handler, true);
}

void PixTextMesh::remove_textFormatted(PixTextMeshHandler* handler)
{
    Combine(textFormatted, handler, false);
}

void PixTextMesh::add_meshUpdated(PixTextMeshHandler* handler)
{
    Combine(meshUpdated, handler, true);
}

void PixTextMesh::remove_meshUpdated(PixTextMeshHandler* handler)
{
    Combine(meshUpdated, handler, false);
}

// The list is null when nobody subscribes or the last handler was removed.
void PixTextMesh::Raise(PixTextMeshHandler* handlers)
{
    if (handlers != nullptr)
        handlers->Invoke();
}

// ---- layout

void PixTextMesh::RefreshActiveFont()
{
    // With no live configured font the previous activeFont stays, so callers still have to test
    // it.
    if (!Object::IsAlive(data->font.Get()))
        return;
    activeFont = data->font->GetActiveData();
    // FormatText and NumTotalCharacters look glyphs up right after this, so the map has to exist
    // for the font just chosen.
    activeFont->BuildCharacterMap();
}

// Fetches the renderer afresh and assigns the font's material only if it differs from the current
// one and materialLocked is off. It does nothing without a renderer or a live active font.
void PixTextMesh::SetNeededMaterial()
{
    cachedRenderer = GetComponent<CorvaEngine::Renderer>();
    CorvaEngine::Renderer* renderer = cachedRenderer.Get();
    if (renderer == nullptr || !Object::IsAlive(activeFont.Get()))
        return;
    CorvaEngine::Material* wanted = activeFont->materialInstance.Get();
    if (Object::op_Inequality(renderer->get_sharedMaterial(), wanted) && !materialLocked)
        renderer->set_sharedMaterial(wanted);
}

// Greedy word wrap. With a limit of 5 and glyphs 1 wide, "ab cdef" reaches x = 5 after "d"; "e"
// would end at 6, so the output is cut back to "ab ", a newline is added and reading resumes at
// "c", giving "ab \ncdef". With wrapping off, a width of 0, no live font, a zero texel size or a
// null text, the source itself is returned. Kerning is not taken into account.
System::String* PixTextMesh::FormatText(System::String* source)
{
    UpgradeData();
    RefreshActiveFont();
    PixFontData* font = activeFont.Get();
    if (!data->wrapText || data->wrapWidth == 0 || !Object::IsAlive(font) ||
        (font->texelSize.x == 0.0f && font->texelSize.y == 0.0f) || source == nullptr)
        return source;
    // Turns the width from font texels into the units of the glyph metrics: 200 texels of 0.01
    // give a limit of 2.0.
    const float limit = font->texelSize.x * float(data->wrapWidth);
    const float sx = data->scale.x;
    const float spacing = data->characterSpacing;
    const int32_t length = source->GetLength();
    const char16_t* chars = source->GetChars();
    std::u16string out;
    out.reserve(size_t(length));
    float x = 0.0f, lastSpaceX = 0.0f;
    int32_t lastBreakSource = 0;
    size_t lastBreakOut = 0;
    bool skip = false;
    for (int32_t i = 0; i < length; ++i)
    {
        int32_t resolved = 0;
        PixFontChar* glyph = font->Glyph(chars[i], &resolved);
        // The caret is recognised by the raw character, so a font that maps it to another glyph
        // cannot disable style codes. Spaces and newlines go by the code the font resolved.
        const int32_t code = chars[i] == u'^' ? int32_t(u'^') : resolved;
        const float advance = ((glyph != nullptr ? glyph->advance : 0.0f) + spacing) * sx;
        // This is the second caret of a pair. The pass before has already written both carets and
        // counted the single advance.
        if (skip)
        {
            skip = false;
            continue;
        }
        if (code == '^' && data->inlineStyleCodes && i + 1 < length)
        {
            out.push_back(u'^');
            if (chars[i + 1] != u'^')
            {
                // A style code is copied whole and leaves x alone, since it draws nothing. The
                // length is cut at the end of the text: "^C12" at the very end copies 3 characters
                // rather than 9. An unknown selector has length 0, so only the caret is copied and
                // the next character is handled as ordinary text.
                const int32_t n = std::min(PixTextGeometry::CodeLength(chars[i + 1]), length - i - 1);
                out.append(chars + i + 1, size_t(n));
                i += n;
                continue;
            }
            skip = true;
        }
        else if (code == ' ')
        {
            // The space is remembered as the latest place to break, both in the source and in the
            // output. It is never tested against the limit itself, so spaces at the end of a line
            // cannot force a break.
            x += advance;
            lastBreakSource = i;
            lastBreakOut = out.size();
            lastSpaceX = x;
            out.push_back(chars[i]);
            continue;
        }
        else if (code == '\n')
        {
            // A newline in the text starts a fresh line. Clearing lastSpaceX makes sure a later
            // overflow does not rewind to a space on the line before.
            lastBreakSource = i;
            lastBreakOut = out.size();
            x = 0.0f;
            lastSpaceX = 0.0f;
            out.push_back(chars[i]);
            continue;
        }
        // The test uses the glyph's right edge, not its advance, so letter spacing after the last
        // glyph does not push it onto the next line.
        const float right = (glyph != nullptr ? glyph->posBottomRight.x : 0.0f) * sx;
        if (x + right <= limit)
        {
            out.push_back(chars[i]);
            x += advance;
        }
        else if (lastSpaceX > 0.0f)
        {
            // Keeps the space, drops everything written after it and rewinds the source to it, so
            // the loop goes on with the first character of the cut word. Because lastSpaceX is now
            // 0, a word that is still too long takes the branch below instead of rewinding here
            // forever.
            out.resize(lastBreakOut + 1);
            out.push_back(u'\n');
            x = 0.0f;
            lastSpaceX = 0.0f;
            skip = false;
            i = lastBreakSource;
        }
        else
        {
            // No space to break at, so the word is split where it overflows: at a limit of 5 with
            // glyphs 1 wide, "abcdefg" becomes "abcde\nfg". The glyph is written even if it alone
            // exceeds the limit, which guarantees progress.
            out.push_back(u'\n');
            out.push_back(chars[i]);
            x = advance;
        }
    }
    return System::String::NewUtf16(out.data(), int32_t(out.size()));
}

// A null text becomes an empty string, so later readers of formattedText can take its length
// without a test.
void PixTextMesh::FormatText()
{
    formattedText = FormatText(data->text);
    if (formattedText == nullptr)
        formattedText = System::String::New("");
}

// Counts glyphs in the wrapped text. A style code adds nothing and "^^" adds one, so "a^^b" gives
// 3 and "^C" with its eight digits followed by "ab" gives 2. A caret that ends the text counts as
// a character. Pending text is wrapped again first, but the update bits stay set so that the
// commit still does its work.
int32_t PixTextMesh::NumTotalCharacters()
{
    UpgradeData();
    RefreshActiveFont();
    if ((updateFlags & (kUpdateText | kUpdateBuffers)) != 0)
        FormatText();
    PixFontData* font = Object::IsAlive(activeFont.Get()) ? activeFont.Get() : nullptr;
    const int32_t length = formattedText->GetLength();
    const char16_t* chars = formattedText->GetChars();
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = chars[i];
        if (c == u'\n')
        {
            int32_t resolved = 0;
            // A newline is left out unless the font resolves it to some other character, in which
            // case it counts like any glyph.
            if (font == nullptr || (font->Glyph(c, &resolved), resolved == '\n'))
                continue;
        }
        if (c == u'^' && data->inlineStyleCodes && i + 1 < length)
        {
            if (chars[i + 1] == u'^')
            {
                ++count;
                ++i;
            }
            else
                i += PixTextGeometry::CodeLength(chars[i + 1]);
            continue;
        }
        ++count;
    }
    return count;
}

int32_t PixTextMesh::NumDrawnCharacters()
{
    return std::min(NumTotalCharacters(), std::max(0, data->maxCharacters));
}

// Measures the text exactly as passed, without wrapping, and returns a zero size when there is no
// live active font.
Vector2 PixTextMesh::GetMeshDimensionsForString(System::String* text)
{
    UpgradeData();
    if (!Object::IsAlive(activeFont.Get()))
        return Vector2();
    return PixTextGeometry::MeasureText(text, PixTextGeometry::PrepareInput(data, activeFont.Get(), text));
}

// Unlike GetMeshDimensionsForString, this wraps the text first and adds the anchor offsets,
// without touching the mesh. The centre is the offset plus half the size: an x offset of -50 with
// a width of 100 gives 0. The y extent is negated because the layout runs downwards, and one line
// height lifts the box to the top of the first line.
CorvaEngine::Bounds PixTextMesh::GetEstimatedMeshBoundsForString(System::String* text)
{
    UpgradeData();
    RefreshActiveFont();
    if (!Object::IsAlive(activeFont.Get()))
        return CorvaEngine::Bounds();
    System::String* formatted = FormatText(text);
    TextLayoutInput* input = PixTextGeometry::PrepareInput(data, activeFont.Get(), formatted);
    const Vector2 size = PixTextGeometry::MeasureText(formatted, input);
    const float y0 = PixTextGeometry::VerticalOffset(input, size.y);
    const float x0 = PixTextGeometry::HorizontalOffset(input, size.x);
    const float lh = PixTextGeometry::LineHeight(input);
    return CorvaEngine::Bounds(Vector3(x0 + size.x / 2.0f, y0 + size.y / 2.0f + lh, 0.0f),
                               Vector3(size.x, -size.y, 0.0f));
}

// Compares the raw text length, which includes style codes and newlines, so the resulting capacity
// may be larger than the number of glyphs drawn. The raise goes through set_maxCharacters, so the
// cap still applies and a rebuild is queued.
void PixTextMesh::CheckMaxCharacters()
{
    const int32_t length = data->text != nullptr ? data->text->GetLength() : 0;
    if (length <= data->maxCharacters)
        return;
    CorvaEngine::Debug::LogWarning(
        System::String::New(("Text mesh '" + System::String::ToUtf8(get_gameObject()->get_name()) +
                             "': maxCharacters " + std::to_string(data->maxCharacters) +
                             " is too small for a text of " + std::to_string(length) + " characters; raised")
                                .c_str()));
    set_maxCharacters(length);
}

// ---- building

void PixTextMesh::ApplyColours()
{
    const int32_t count = Nakri::Array<Color32>::LengthOf(colours);
    // The loop reads one untinted entry for each output entry, so a shorter source array would be
    // read past its end.
    if (count == 0 || Nakri::Array<Color32>::LengthOf(untintedColours) < count)
        return;
    const Color32 top = Color32::FromColor(data->color);
    const Color32 bottom = data->useBottomColor ? Color32::FromColor(data->bottomColor) : top;
    const float topScale = data->topAlphaScale;
    // Without a separate bottom colour the top alpha scale serves both halves, so the glyph stays
    // uniform.
    const float bottomScale = data->useBottomColor ? data->bottomAlphaScale : data->topAlphaScale;
    const bool premultiplied = Object::IsAlive(activeFont.Get()) && activeFont->premultipliedAlpha;
    const Color32* untinted = untintedColours->GetData();
    Color32* out = colours->GetData();
    for (int32_t i = 0; i < count; ++i)
    {
        // Each glyph owns four vertices, the first two on the top edge. Vertex 5 is 5 % 4 = 1, top
        // of glyph 1; vertex 7 is 3, its bottom.
        const bool upper = i % 4 < 2;
        const Color32 c = upper ? top : bottom;
        // A scale above 1 would carry the alpha past 255: clamp first.
        int32_t a = ClampedByte((upper ? topScale : bottomScale) * float(c.a));
        float factor = 1.0f;
        if (characterAlpha != nullptr && characterAlpha->TryGetValue(i / 4, &factor))
            a = int32_t(float(a) * factor);
        const Color32 u = untinted[i];
        // Multiplies two 0-255 channels and scales back, rounding down: 200 * 128 / 255 is 100.
        // For a premultiplied font the colour is then multiplied by the final alpha too, so 100 at
        // alpha 128 becomes 50.
        int32_t r = c.r * u.r / 255, g = c.g * u.g / 255, b = c.b * u.b / 255;
        const int32_t alpha = (a * u.a / 255) & 0xFF;
        if (premultiplied)
        {
            r = r * alpha / 255;
            g = g * alpha / 255;
            b = b * alpha / 255;
        }
        out[i] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(alpha));
    }
}

// Must follow the vertex upload, because the bounds are computed from the mesh's current vertices
// before the sorting order adjusts them.
void PixTextMesh::UploadBounds()
{
    mesh->RecalculateBounds();
    mesh->set_bounds(PixBaseSprite::AdjustedMeshBounds(mesh->get_bounds(), data->sortingOrder));
}

void PixTextMesh::BuildMesh()
{
    if (CorvaEngine::Application::get_isPlaying() && firstBuild)
    {
        // Cleared before the work, so that a later rebuild does not translate the text again or
        // multiply the scale by the language font's factor a second time.
        firstBuild = false;
        if (PixLocalization* localization = PixLocalization::current)
        {
            if (data->localize)
            {
                // Without a key of its own, the text itself serves as the key.
                System::String* key = data->localizationKey != nullptr && data->localizationKey->GetLength() > 0
                                          ? data->localizationKey
                                          : data->text;
                data->text = localization->LocalizedText(key);
                if (data->text == nullptr)
                    data->text = System::String::New("");
            }
            PixFontData* languageFont = localization->LanguageFont();
            if (Object::IsAlive(languageFont) && !data->keepOwnFont)
            {
                set_font(languageFont);
                const float fontScale = localization->LanguageFontScale();
                if (fontScale != 1.0f)
                    set_scale(data->scale * fontScale);
            }
        }
        // Comes after the translation, so the capacity fits the translated text and the arrays
        // below are sized for it.
        CheckMaxCharacters();
    }
    PixFontData* font = activeFont.Get();
    if (!Object::IsAlive(font))
        return;
    // An existing mesh is rebuilt only when the buffer bit is set; a missing mesh is always built.
    if ((updateFlags & kUpdateBuffers) == 0 && mesh)
        return;
    font->BuildCharacterMap();
    FormatText();
    TextLayoutInput* input = PixTextGeometry::PrepareInput(data, font, formattedText);
    const PixTextGeometry::Counts counts = PixTextGeometry::GetCounts(input);
    vertices = Nakri::Array<Vector3>::New(counts.vertices);
    uvs = Nakri::Array<Vector2>::New(counts.vertices);
    untintedColours = Nakri::Array<Color32>::New(counts.vertices);
    gradientUvs = font->hasTextureGradients ? Nakri::Array<Vector2>::New(counts.vertices) : nullptr;
    auto* indices = Nakri::Array<int32_t>::New(counts.indices);
    PixTextGeometry::FillGlyphs(vertices, uvs, gradientUvs, untintedColours, 0, input);
    // A channel-packed font needs the colours FillGlyphs wrote unchanged, so both fields share one
    // array and the tint is not applied. Other fonts get a second array, which keeps the untinted
    // values for later recolouring.
    if (font->channelPacked)
        colours = untintedColours;
    else
    {
        colours = Nakri::Array<Color32>::New(counts.vertices);
        ApplyColours();
    }
    PixTextGeometry::FillIndices(indices, 0, 0, input);
    if (!mesh)
    {
        CorvaEngine::MeshFilter* filter = Filter();
        CorvaEngine::Mesh* made = PixUtil::CreateMesh();
        made->set_hideFlags(CorvaEngine::HideFlags::DontSave);
        mesh = made;
        if (filter != nullptr)
            filter->set_mesh(made);
    }
    else
        mesh->Clear();
    mesh->set_vertices(vertices);
    mesh->set_uv(uvs);
    if (font->hasTextureGradients)
        mesh->set_uv2(gradientUvs);
    mesh->set_triangles(indices);
    mesh->set_colors32(colours);
    UploadBounds();
    // Also drops the bits raised by the setters called above; if those queued a commit, it finds
    // nothing left to do.
    updateFlags = 0;
}

void PixTextMesh::CommitQueued()
{
    // Cleared first, so a setter called from an event handler during this commit can queue the
    // component again.
    queued = false;
    UpgradeData();
    RefreshActiveFont();
    PixFontData* font = activeFont.Get();
    // The update bits survive this return, so the work is still pending when a usable font is set
    // and queues a new commit.
    if (!Object::IsAlive(font))
        return;
    font->BuildCharacterMap();
    // The rebuild covers layout and colours as well, so the steps below are skipped; neither event
    // is raised on this path.
    if ((updateFlags & kUpdateBuffers) != 0 || !mesh)
    {
        BuildMesh();
        updateFlags = 0;
        return;
    }
    bool laidOut = false;
    if ((updateFlags & kUpdateText) != 0)
    {
        FormatText();
        // Runs before PrepareInput because a handler may measure another text, which would refill
        // the shared input record.
        Raise(textFormatted);
        TextLayoutInput* input = PixTextGeometry::PrepareInput(data, font, formattedText);
        const int32_t drawn = PixTextGeometry::FillGlyphs(vertices, uvs, gradientUvs, untintedColours, 0, input);
        // FillGlyphs leaves the unused tail at the origin; kept explicit as the
        // mesh's tail must never show stale glyphs.
        const int32_t capacity = PixTextGeometry::Capacity(data);
        // With a capacity of 10 and 3 glyphs drawn, vertices 12 to 39 are set to the origin. Their
        // quads have no area and draw nothing, while the index array can stay as it is.
        for (int32_t i = 4 * drawn; i < 4 * capacity; ++i)
            vertices->GetData()[i] = Vector3();
        mesh->set_vertices(vertices);
        mesh->set_uv(uvs);
        if (font->hasTextureGradients && gradientUvs != nullptr)
            mesh->set_uv2(gradientUvs);
        if (font->channelPacked)
        {
            colours = untintedColours;
            mesh->set_colors32(colours);
        }
        // Colour codes are written into the untinted colours during layout, so the tinted copy is
        // out of date and has to be computed again.
        if (data->inlineStyleCodes)
            updateFlags |= kUpdateColors;
        UploadBounds();
        laidOut = true;
    }
    if (!font->channelPacked && (updateFlags & kUpdateColors) != 0)
    {
        // ApplyColours must not write into its own source, or each recolouring would tint the
        // result of the last. If the two fields share an array, as they do after a channel-packed
        // font, a separate one is made.
        if (colours == untintedColours || colours == nullptr)
            colours = Nakri::Array<Color32>::New(Nakri::Array<Color32>::LengthOf(untintedColours));
        ApplyColours();
        mesh->set_colors32(colours);
    }
    updateFlags = 0;
    // Raised after the bits are cleared, so a change made by a handler keeps its bit for the next
    // commit. A commit that only recolours raises nothing.
    if (laidOut)
        Raise(meshUpdated);
}

void PixTextMesh::Commit()
{
    PixUpdateManager::FlushQueues();
}

// Without force this is only a request: BuildMesh leaves an existing mesh alone unless the buffer
// bit is already pending.
void PixTextMesh::Rebuild(bool force)
{
    if (force)
        updateFlags |= kUpdateBuffers;
    BuildMesh();
}

// Builds at once instead of queueing, after picking the active font again and giving the renderer
// its material.
void PixTextMesh::ForceBuild()
{
    UpgradeData();
    if (Object::IsAlive(data->font.Get()))
    {
        activeFont = data->font->GetActiveData();
        SetNeededMaterial();
    }
    Rebuild(true);
}

// Answers true when there is no live font or the font names no collection, so an undecided case
// counts as a use.
bool PixTextMesh::UsesSpriteCollection(PixSpriteCollectionData* collection)
{
    UpgradeData();
    if (Object::IsAlive(data->font.Get()) && data->font->spriteCollection)
        return Object::op_Equality(data->font->spriteCollection.Get(), collection);
    return true;
}

bool PixTextMesh::UsesInlineGradients()
{
    return data->inlineStyleCodes && Object::IsAlive(activeFont.Get()) && activeFont->hasTextureGradients;
}

// Sets the scale from the camera's view size at the text's depth. A camera found for the layer
// comes first, then the main camera; with neither the size is 1. The sign of each axis is kept, so
// mirrored text stays mirrored.
void PixTextMesh::MakePixelPerfect()
{
    UpgradeData();
    RefreshActiveFont();
    PixFontData* font = activeFont.Get();
    const float orthoSizeFactor = Object::IsAlive(font) ? font->orthoSizeFactor : 1.0f;
    const float targetHalfHeight = Object::IsAlive(font) ? font->targetHalfHeight : 1.0f;
    const float z = get_transform()->get_position().z;
    float s = 1.0f;
    if (PixCamera* camera = PixCamera::CameraForLayer(get_gameObject()->get_layer()))
    {
        if (Object::IsAlive(font) && font->version < 1)
            PixUtil::LogError("Font '" + System::String::ToUtf8(font->get_name()) +
                              "' was built by an older toolkit; rebuild it for pixel-perfect text");
        s = camera->GetSizeAtDistance(z - camera->get_transform()->get_position().z) * orthoSizeFactor *
            targetHalfHeight;
    }
    else if (CorvaEngine::Camera* main = CorvaEngine::Camera::get_main())
    {
        if (main->get_orthographic())
            s = main->get_orthographicSize();
        else
            s = std::fabs(std::tan(main->get_fieldOfView() * std::numbers::pi_v<float> / 360.0f) *
                          (z - main->get_transform()->get_position().z));
        s *= orthoSizeFactor;
    }
    const Vector3 old = data->scale;
    set_scale(Vector3(s * Sign(old.x), s * Sign(old.y), s * Sign(old.z)));
}

// ---- lifetime

void PixTextMesh::Awake()
{
    UpgradeData();
    if (Object::IsAlive(data->font.Get()))
        activeFont = data->font->GetActiveData();
    // Forces the first build. Without a font nothing is built and the bits are cleared below; a
    // font set later marks the text, and the commit then builds because no mesh exists.
    updateFlags = kUpdateBuffers;
    if (Object::IsAlive(data->font.Get()))
    {
        BuildMesh();
        SetNeededMaterial();
    }
    updateFlags = 0;
}

// Destroys the mesh the filter holds, which BuildMesh made for this component, and clears the
// filter so it does not go on referring to a destroyed mesh. Without a filter the mesh field is
// used as it stands.
void PixTextMesh::OnDestroy()
{
    CorvaEngine::MeshFilter* filter = Filter();
    if (filter != nullptr)
        mesh = filter->get_sharedMesh();
    if (Object::IsAlive(mesh.Get()))
    {
        Object::DestroyImmediate(mesh.Get(), true);
        if (filter != nullptr)
            filter->set_mesh(nullptr);
    }
}

namespace
{
// Fills in the attribute that Register attaches to GetMeshDimensionsForString.
void ObsoleteDimensions(PixObsoleteAttribute* attribute)
{
    attribute->message = System::String::New("Use GetEstimatedMeshBoundsForString().size instead");
}
} // namespace

// Publishes the types to the runtime under fixed string names, which do not follow a rename of the
// C++ member. The private legacy fields carry SerializeField so that their saved values can be
// loaded; UpgradeData depends on them for any record whose version is not 1.
void PixTextMesh::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixObsoleteAttribute>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("message", &PixObsoleteAttribute::message);
    image.Class<PixTextMeshHandler>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    image.Class<PixLocalization>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract);
    image.Class<PixTextMeshData>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("dataVersion", &PixTextMeshData::dataVersion)
        .Field("font", &PixTextMeshData::font)
        .Field("text", &PixTextMeshData::text)
        .Field("color", &PixTextMeshData::color)
        .Field("bottomColor", &PixTextMeshData::bottomColor)
        .Field("topAlphaScale", &PixTextMeshData::topAlphaScale)
        .Field("bottomAlphaScale", &PixTextMeshData::bottomAlphaScale)
        .Field("useBottomColor", &PixTextMeshData::useBottomColor)
        .Field("gradientIndex", &PixTextMeshData::gradientIndex)
        .Field("anchor", &PixTextMeshData::anchor)
        .Field("sortingOrder", &PixTextMeshData::sortingOrder)
        .Field("scale", &PixTextMeshData::scale)
        .Field("useKerning", &PixTextMeshData::useKerning)
        .Field("maxCharacters", &PixTextMeshData::maxCharacters)
        .Field("inlineStyleCodes", &PixTextMeshData::inlineStyleCodes)
        .Field("wrapText", &PixTextMeshData::wrapText)
        .Field("wrapWidth", &PixTextMeshData::wrapWidth)
        .Field("characterSpacing", &PixTextMeshData::characterSpacing)
        .Field("lineSpacing", &PixTextMeshData::lineSpacing)
        .Field("keepOwnFont", &PixTextMeshData::keepOwnFont)
        .Field("localize", &PixTextMeshData::localize)
        .Field("localizationKey", &PixTextMeshData::localizationKey);
    image.Class<PixTextMesh>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::IAlphaTarget>()
        .Method<&PixTextMesh::get_alpha>("get_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixTextMesh::set_alpha>("set_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixTextMesh::get_color>("get_color")
        .Method<&PixTextMesh::set_color>("set_color")
        .Field("legacyFont", &PixTextMesh::legacyFont, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyText", &PixTextMesh::legacyText, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyColor", &PixTextMesh::legacyColor, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyBottomColor", &PixTextMesh::legacyBottomColor, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyUseBottomColor", &PixTextMesh::legacyUseBottomColor, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyGradientIndex", &PixTextMesh::legacyGradientIndex, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyAnchor", &PixTextMesh::legacyAnchor, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyScale", &PixTextMesh::legacyScale, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyUseKerning", &PixTextMesh::legacyUseKerning, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyMaxCharacters", &PixTextMesh::legacyMaxCharacters, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyInlineStyleCodes", &PixTextMesh::legacyInlineStyleCodes, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyWrapText", &PixTextMesh::legacyWrapText, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyWrapWidth", &PixTextMesh::legacyWrapWidth, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Field("legacyCharacterSpacing", &PixTextMesh::legacyCharacterSpacing)
        .Field("legacyLineSpacing", &PixTextMesh::legacyLineSpacing)
        .Field("data", &PixTextMesh::data, Nakri::kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .Method<&PixTextMesh::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&PixTextMesh::OnDestroy>("OnDestroy", Nakri::kMethodPrivate)
        .Method<&PixTextMesh::GetMeshDimensionsForString>("GetMeshDimensionsForString")
        .MethodAttribute<PixObsoleteAttribute>(&ObsoleteDimensions);
}
} // namespace PixToolkit
