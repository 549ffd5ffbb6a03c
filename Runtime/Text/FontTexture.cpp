// The dynamic font's glyph cache: glyphs rendered on request, packed into
// square blocks of the font texture, which grows and is rebuilt when full.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TextRendering
{
namespace
{
constexpr uint32_t kMaxFontTextureSize = 4096;
// The rendered glyphs one request keeps for a rebuild, in bytes.
constexpr size_t kKeptGlyphBytes = size_t(4) << 20;

// The renderers that re-initialise the texture at every rebuild (OpenGL ES
// and Metal).
bool ReinitialisesAtEveryRebuild(int renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
}

// 100 gives 128, and 0 or 1 gives 1. The bound at 2^31 keeps the shift from reaching 0, which
// would loop forever.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < (1u << 31))
        power <<= 1;
    return power;
}

// Nesting of rebuild notifications: scripts hear of the outermost one only.
int s_RebuildNesting = 0;

} // namespace

// Collects the distinct characters of the text, then renders and places each one that is not
// cached. When one finds no room, the texture is planned anew, emptied, and the whole list is
// placed again from its start. False means that the texture could not be reset; a font that is not
// dynamic has nothing to do and returns true.
bool Font::RequestCharactersInTexture(const UTF16* text, int32_t length, int32_t size, uint32_t style,
                                      const std::vector<FormatChange>* formatChanges, float scale)
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    if (GetTexture().Resolve() == nullptr && !ResetCachedTexture())
        return false;

    // The characters asked for, in text order; each distinct one is wanted
    // once, and the area counts each in the order it first appears.
    std::vector<CharacterInfo> asked;
    asked.reserve(size_t(std::max(length, 0)));

    std::vector<TextFormat> stack;
    TextFormat base;
    base.style = style;
    base.size = size;
    stack.push_back(base);
    size_t nextChange = 0;
    for (int32_t e = 0; text != nullptr && e < length;)
    {
        bool applied = false;
        // Applies every change that starts at or before e, including those whose start was jumped
        // over by an earlier skip. With a start of 3 and a skip of 3, e moves from 3 to 6.
        while (formatChanges != nullptr && nextChange < formatChanges->size() &&
               (*formatChanges)[nextChange].start <= e)
        {
            const FormatChange& change = (*formatChanges)[nextChange++];
            ApplyFormatChange(stack, change);
            if (stack.empty())
                stack.push_back(base);
            e += std::max(change.skipCount, 0);
            applied = true;
        }
        // The skip may have carried e past the end of the text, so the loop condition is tested
        // again before a character is read.
        if (applied)
            continue;
        const TextFormat& top = stack.back();
        CharacterInfo key;
        key.index = uint32_t(GetCharacterIndex(text[e]));
        // Size 0 stands for the font's own size. It is resolved here so that both spellings give
        // one key, the same one AddCharacterInfo stores.
        key.size = std::min(top.size != 0 ? top.size : m_FontSize, kMaxFontRequestSize);
        key.style = int32_t(top.style);
        key.scale = scale;
        asked.push_back(key);
        ++e;
    }

    // Sorted distinct keys, each with the rendered glyph kept for it (or -1).
    struct Wanted
    {
        CharacterInfo key;
        int32_t rendered;
    };
    auto wantedLess = [](const Wanted& a, const Wanted& b) { return CharacterKeyLess(a.key, b.key); };
    std::vector<Wanted> wanted;
    wanted.reserve(asked.size());
    // Until the duplicates are removed, the second field holds the position in asked, not a
    // rendered glyph.
    for (size_t i = 0; i < asked.size(); ++i)
        wanted.push_back({asked[i], int32_t(i)});
    // Stable: of equal keys the first asked comes first and is the one kept.
    std::stable_sort(wanted.begin(), wanted.end(), wantedLess);
    std::vector<uint8_t> firstAsked(asked.size(), 0);
    size_t distinct = 0;
    // Compacts in place; distinct never passes i, so no unread entry is overwritten. For "abca"
    // the sorted positions are 0, 3, 1, 2: position 3 is dropped, three keys remain, and each
    // second field is set to -1.
    for (size_t i = 0; i < wanted.size(); ++i)
    {
        if (distinct != 0 && !CharacterKeyLess(wanted[distinct - 1].key, wanted[i].key))
            continue;
        firstAsked[size_t(wanted[i].rendered)] = 1;
        wanted[distinct++] = {wanted[i].key, -1};
    }
    wanted.resize(distinct);
    float area = 0.0f;
    int32_t largest = 0;
    for (size_t i = 0; i < asked.size(); ++i)
        if (firstAsked[i] != 0)
        {
            // The area is an estimate in squared font sizes, not real glyph boxes: three
            // characters of size 20 count 1200. The cached glyphs are summed in the same unit
            // below, so the two can be compared.
            area += float(asked[i].size) * float(asked[i].size);
            largest = std::max(largest, asked[i].size);
        }

    // What was rendered is kept for the request (up to a budget): a rebuild
    // places the same glyphs again without rendering them again. The kept
    // coverage lies in one store; a glyph over the budget sits at its end
    // until placed.
    std::vector<RenderedGlyph> rendered;
    rendered.reserve(wanted.size());
    std::vector<uint8_t> store;
    store.reserve(size_t(std::min(double(area), double(kKeptGlyphBytes))));
    size_t keptBytes = 0;
    RenderedGlyph scratch;

    const int32_t frame = CurrentFrame();
    bool rebuilt = false;
    bool failedBefore = false;
    // Resolved once, and again after each rebuild, not for every glyph.
    Texture2D* texture = dynamic_cast<Texture2D*>(GetTexture().Resolve());
    for (size_t at = 0; at < wanted.size();)
    {
        const CharacterInfo key = wanted[at].key;
        // Adds the offset that AddCharacterInfo subtracts again, and keeps the low 16 bits. Codes
        // below 32 are passed over: they are neither rendered nor cached.
        const uint32_t code = (key.index + uint32_t(impl.m_AsciiStartOffset)) & 0xffffu;
        if (code < 32)
        {
            ++at;
            continue;
        }
        if (CharacterInfo* cached = FindCached(key))
        {
            // The frame mark is what makes a rebuild later in this frame carry the glyph over,
            // even when another request asked for it.
            cached->lastUsedInFrame = frame;
            ++at;
            continue;
        }
        RenderedGlyph* rendering = &scratch;
        if (wanted[at].rendered >= 0)
            rendering = &rendered[size_t(wanted[at].rendered)];
        else
        {
            // Cuts off a glyph over the budget left from an earlier pass, so the new one starts
            // right after the kept bytes.
            store.resize(keptBytes);
            RenderForTexture(code, key.size, uint32_t(key.style), key.scale, store, scratch);
            if (keptBytes + scratch.size <= kKeptGlyphBytes)
            {
                keptBytes += scratch.size;
                // An index is stored, not a pointer: wanted can grow at a rebuild, and rendered
                // may then outgrow its reserve and move.
                wanted[at].rendered = int32_t(rendered.size());
                rendering = &rendered.emplace_back(scratch);
            }
        }
        if (PlaceInTexture(*rendering, store.data(), code, key.size, uint32_t(key.style), key.scale, texture))
        {
            ++at;
            continue;
        }
        // No room: plan the texture size from the density of what is cached,
        // keeping the glyphs this frame still uses.
        const uint32_t glyph = uint32_t(std::floor(float(largest) * scale + 0.5f));
        // Only the first failure estimates a size. If that estimate proves too small, each later
        // failure takes one growth step.
        if (!failedBefore)
        {
            failedBefore = true;
            float sum = 0.0f;
            // Only the first known entries are sorted and fit for binary search; those appended in
            // this loop are compared one by one.
            const size_t known = wanted.size();
            for (const CharacterInfo& cached : impl.m_CharacterCache)
            {
                // Every cached glyph counts towards the density, since they all take up room now,
                // but only those used in this frame are carried over.
                sum += float(cached.size) * float(cached.size);
                if (cached.lastUsedInFrame != frame)
                    continue;
                const Wanted probe{cached, -1};
                const bool present =
                    std::binary_search(wanted.begin(), wanted.begin() + ptrdiff_t(known), probe, wantedLess) ||
                    std::any_of(wanted.begin() + ptrdiff_t(known), wanted.end(), [&](const Wanted& added)
                                { return !CharacterKeyLess(added.key, cached) && !CharacterKeyLess(cached, added.key); });
                if (!present)
                {
                    wanted.push_back(probe);
                    area += float(cached.size) * float(cached.size);
                    largest = std::max(largest, cached.size);
                }
            }
            // Each entry takes its rendered index along, and the placing restarts at 0, so the new
            // order loses nothing.
            std::sort(wanted.begin(), wanted.end(), wantedLess);
            // With 32768 cached in a 256 x 256 texture the density is 0.5. An area of 60000 then
            // needs 60000 / 0.5 * 1.1 = 132000 texels, so the texture grows to 256 x 512 (131072)
            // and on to 512 x 512. An empty cache gives nothing to measure, and 2 is assumed.
            const float density = sum > 0.0f ? sum / (float(impl.m_TexWidth) * float(impl.m_TexHeight)) : 2.0f;
            const double needed = std::floor(double(area) / double(density) * 1.1 + 0.5);
            // May not run at all: when the current size should do, the rebuild only drops glyphs
            // this frame does not use. It may also step one doubling past the limit, which
            // ResetCachedTexture then refuses.
            while (double(impl.m_TexWidth) * double(impl.m_TexHeight) < needed &&
                   impl.m_TexWidth <= kMaxFontTextureSize && impl.m_TexHeight <= kMaxFontTextureSize)
                GrowTexture(std::max(1u, uint32_t(std::floor(float(largest) * scale + 0.5f))));
        }
        else
            GrowTexture(std::max(1u, glyph));
        if (!ResetCachedTexture())
            return false;
        texture = dynamic_cast<Texture2D*>(GetTexture().Resolve());
        rebuilt = true;
        // The reset emptied the cache, so glyphs already placed must be placed again too.
        at = 0;
    }

    // Listeners are told once, after the last glyph is placed, however many rebuilds it took. A
    // request made from within OnFontTexturesRebuilt finds the count above 0 and leaves the script
    // callback to the outer one.
    if (rebuilt)
    {
        ++s_RebuildNesting;
        OnFontTexturesRebuilt();
        --s_RebuildNesting;
        if (s_RebuildNesting == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Appends the glyph's coverage to the store in tight rows, one byte per pixel, and describes it in
// out. The position is kept as an offset because a later resize may move the store.
void Font::RenderForTexture(uint32_t code, int32_t size, uint32_t style, float scale, std::vector<uint8_t>& store,
                            RenderedGlyph& out)
{
    FontImpl& impl = *m_Impl;
    uint32_t w = 0, r = 0, p = 0;
    Rectf vert;
    float advance = 0.0f;
    const uint8_t* bitmap = RenderGlyph(code, size, style | impl.m_DefaultStyle, scale, w, r, p, vert, advance);
    // A glyph that has a size but no bitmap becomes an empty one without advance. One whose size
    // is already empty keeps its advance.
    if (bitmap == nullptr && w * r != 0)
    {
        w = r = 0;
        advance = 0.0f;
    }

    out.offset = store.size();
    out.size = 0;
    bool flipped = false;
    uint32_t gw = w, gh = r;
    if (bitmap != nullptr && w * r != 0)
    {
        out.size = size_t(w) * r;
        store.resize(out.offset + out.size);
        uint8_t* pixels = store.data() + out.offset;
        // Turning wide glyphs makes every stored bitmap at least as tall as it is wide. With w = 3
        // and r = 2, the pixel at column 0, row 0 goes to column 1, row 2.
        if (r < w)
        {
            // Stored on its side: column i, row j goes to column r-1-j, row
            // w-1-i. Written row by row, reading a source column upwards.
            for (uint32_t k = 0; k < w; ++k)
            {
                uint8_t* row = pixels + size_t(k) * r;
                const uint8_t* column = bitmap + (w - 1 - k);
                for (uint32_t m = 0; m < r; ++m)
                    row[m] = column[size_t(r - 1 - m) * p];
            }
            gw = r;
            gh = w;
            flipped = true;
        }
        else if (p == w)
            std::memcpy(pixels, bitmap, size_t(w) * r);
        else
            for (uint32_t j = 0; j < r; ++j)
                std::memcpy(&pixels[size_t(j) * w], bitmap + size_t(j) * p, w);
    }
    out.width = gw;
    out.height = gh;
    out.flipped = flipped;
    out.vert = vert;
    out.advance = advance;
}

// Finds a cell for the glyph, uploads its pixels and caches its entry. False means that it fits in
// no remaining block, or that a size is 0 or too large; nothing is cached then. Without a texture
// or without pixels the upload is skipped, but the entry is still made.
bool Font::PlaceInTexture(const RenderedGlyph& glyph, const uint8_t* store, uint32_t code, int32_t size,
                          uint32_t style, float scale, Texture2D* texture)
{
    FontImpl& impl = *m_Impl;
    const bool flipped = glyph.flipped;
    const uint32_t gw = glyph.width, gh = glyph.height;
    const float advance = glyph.advance;
    Rectf vert = glyph.vert;
    // Padding and spacing are stored values: below 0 they count as 0, and a
    // cell larger than any font texture cannot be placed.
    const int64_t padding = std::max<int64_t>(impl.m_CharacterPadding, 0);
    const int64_t spacing = std::max<int64_t>(impl.m_CharacterSpacing, 0);
    if (int64_t(gw) + 2 * padding + spacing > kMaxFontTextureSize ||
        int64_t(gh) + 2 * padding + spacing > kMaxFontTextureSize)
        return false;
    const int32_t d = int32_t(padding);
    const int32_t s = int32_t(spacing);
    const float ds = float(d) / scale;
    // Moves each edge out by the padding, converted to unscaled units. The height is taken as
    // negative: with y = 10, height = -8 and ds = 1 the result is 11 and -10, so the far edge
    // moves from 2 to 1.
    vert = Rectf(vert.x - ds, vert.y + ds, vert.width + 2.0f * ds, vert.height - 2.0f * ds);
    // Padding lies on both sides, spacing only at the right and the bottom: a width of 10 with
    // padding 1 and spacing 1 takes 13.
    const int32_t cellWidth = int32_t(gw) + 2 * d + s;
    const int32_t cellHeight = int32_t(gh) + 2 * d + s;

    const uint32_t W = impl.m_TexWidth, H = impl.m_TexHeight, B = impl.m_BlockSize;
    if (B == 0 || W == 0 || H == 0)
        return false;
    for (;;)
    {
        int32_t x = 0, y = 0;
        if (impl.m_Packer.Place(B, cellWidth, cellHeight, x, y))
        {
            // Blocks are numbered row by row. With B = 256 and W = 512, block 3 starts at 768,
            // which gives x = 768 % 512 = 256 and y = 256 * (768 / 512) = 256.
            const uint64_t blockStart = uint64_t(B) * impl.m_BlockIndex;
            x += int32_t(blockStart % W);
            y += int32_t(B * (blockStart / W));
            if (texture != nullptr && glyph.size != 0)
                UploadPixels(*texture, store + glyph.offset, x + d, y + d, int32_t(gw), int32_t(gh));
            // Covers the glyph and its padding but not the spacing. It starts at the far vertical
            // edge and has a negative height, in line with vert.
            const Rectf uv(float(x) / float(W), float(y + int32_t(gh) + 2 * d) / float(H),
                           float(int32_t(gw) + 2 * d) / float(W), -float(int32_t(gh) + 2 * d) / float(H));
            AddCharacterInfo(uv, vert, code, flipped, size, style, advance, scale);
            return true;
        }
        // Index + 1 is compared with the number of whole blocks: a 512 x 1024 texture with blocks
        // of 256 has 8, so index 7 is the last.
        if (uint64_t(impl.m_BlockIndex) + 1 >= uint64_t(H / B) * uint64_t(W / B))
            return false;
        // The packer knows one block at a time, so it is emptied for the next. Room left in
        // earlier blocks is not used again before a reset.
        ++impl.m_BlockIndex;
        ResetPacker();
    }
}

// Makes a single attempt: it neither looks in the cache nor grows the texture, so a false result
// leaves both to the caller.
bool Font::AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale)
{
    RenderedGlyph glyph;
    std::vector<uint8_t> store;
    RenderForTexture(code, size, style, scale, store, glyph);
    return PlaceInTexture(glyph, store.data(), code, size, style, scale,
                          dynamic_cast<Texture2D*>(GetTexture().Resolve()));
}

void Font::ResetPacker()
{
    m_Impl->m_Packer.Reset();
}

// Changes only the planned sizes; the texture follows in ResetCachedTexture. The width doubles
// when it is the smaller side, otherwise the height does, so 256 x 256 becomes 256 x 512.
void Font::GrowTexture(uint32_t largestGlyph)
{
    FontImpl& impl = *m_Impl;
    if (impl.m_TexWidth < impl.m_TexHeight)
        impl.m_TexWidth *= 2;
    else
        impl.m_TexHeight *= 2;
    // Makes room for at least four of the largest glyphs side by side, as far as the texture's
    // width allows: a glyph of 50 asks for 200, rounded up to 256.
    impl.m_BlockSize = std::min(impl.m_TexWidth, std::max(impl.m_BlockSize, NextPowerOfTwo(4 * largestGlyph)));
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size,
                            uint32_t style, float advance, float scale)
{
    // Index, size, style and scale form the key a later lookup compares, so they must be stored in
    // the form in which the request builds them.
    CharacterInfo info;
    info.index = code - uint32_t(m_Impl->m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size == 0 ? m_FontSize : size;
    info.style = int32_t(style);
    info.scale = scale;
    info.lastUsedInFrame = CurrentFrame();
    info.flipped = flipped;
    dynamic_array<CharacterInfo>& rects = m_Impl->m_CharacterRects;
    // Doubles the capacity (1, 2, 4, ...) so that adding glyphs one by one does not reallocate
    // each time.
    if (rects.size() == rects.capacity())
        rects.reserve(rects.capacity() == 0 ? 1 : rects.capacity() * 2);
    rects.push_back(info);
    InsertCached(info);
}

bool Font::UploadPixels(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || width <= 0 || height <= 0)
        return false;
    // The packer never places outside the size the texture really has.
    if (x < 0 || y < 0 || x + width > texture.GetDataWidth() || y + height > texture.GetDataHeight())
        return false;
    // The byte count equals width * height because the rows are tight and each texel takes one
    // byte.
    device->UploadTextureSubData2D(texture.GetTextureID(), pixels, width * height, 0, x, y, width, height,
                                   kFontTextureGraphicsFormat);
    return true;
}

// Brings the texture to the planned size, clears it and starts packing at block 0. The limit is
// tested before anything is dropped, so a refused size leaves the cached glyphs and their texture
// as they were.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    const uint32_t max = std::min(uint32_t(std::max(GetGraphicsCaps().maxTextureSize, 0)), kMaxFontTextureSize);
    if (impl.m_TexWidth > max || impl.m_TexHeight > max)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a "
                        "single texture (max size %i). Try using less text or a smaller font size.",
                        GetName(), int(max));
        // The sizes stay those of the texture as it is: packing must not
        // write beyond it until a rebuild succeeds.
        impl.m_TexWidth = impl.m_AppliedWidth;
        impl.m_TexHeight = impl.m_AppliedHeight;
        impl.m_BlockSize = impl.m_AppliedBlockSize;
        return false;
    }

    // The stored uv rectangles belong to the old layout, so the list and the lookup cache are
    // emptied together.
    impl.m_CharacterRects.clear_dealloc();
    impl.m_CharacterCache.clear();

    Texture2D* texture = dynamic_cast<Texture2D*>(GetTexture().Resolve());
    if (texture == nullptr)
        return false;
    // The pixels live on the device only: they are written there directly.
    texture->SetIsReadable(false);

    const int32_t W = int32_t(impl.m_TexWidth), H = int32_t(impl.m_TexHeight);
    GfxDevice* device = GetGfxDevice();
    const bool everyRebuild = device != nullptr && ReinitialisesAtEveryRebuild(device->GetRenderer());
    const size_t texels = size_t(W) * size_t(H);
    // A fresh texture starts cleared; its bytes, held past the upload that
    // lets the texture drop them, then serve as the device clear below.
    SharedTextureData* cleared = nullptr;
    // A texture that already has the right size and content is normally kept and only overwritten
    // with zeros below.
    if (everyRebuild || texture->GetDataWidth() != W || texture->GetDataHeight() != H ||
        (texture->GetTextureData() == nullptr && !texture->IsUploaded()))
    {
        if (!texture->InitTexture(W, H, kTexFormatAlpha8, kTexture2DDontFill, 1, 1, 0))
            return false;
        SharedTextureData* data = texture->GetTextureData();
        if (data != nullptr && !data->GetData().empty())
            std::memset(data->GetDataPtr(), 0, data->GetData().size());
        // The device clear reads one byte per texel, so this data can serve only if it holds that
        // many. The reference is taken before Apply, which may drop the texture's own.
        if (data != nullptr && data->GetData().size() >= texels)
        {
            data->AddRef();
            cleared = data;
        }
        texture->Apply(false, false);
    }

    // Runs for a kept texture as well, since old glyphs would otherwise show in the padding and in
    // unused areas. The zero buffer is filled only when no cleared texture data is at hand.
    if (device != nullptr)
    {
        std::vector<uint8_t> zeros;
        if (cleared == nullptr)
            zeros.assign(texels, 0);
        device->UploadTextureSubData2D(texture->GetTextureID(), cleared != nullptr ? cleared->GetDataPtr() : zeros.data(),
                                       W * H, 0, 0, 0, W, H, kFontTextureGraphicsFormat);
    }
    if (cleared != nullptr)
        cleared->Release();

    ResetPacker();
    impl.m_BlockIndex = 0;
    // Blocks are at least eight font sizes wide, up to the texture's width: size 16 gives 128. A
    // larger block size set by GrowTexture is kept.
    impl.m_BlockSize =
        std::min(impl.m_TexWidth, std::max(impl.m_BlockSize, NextPowerOfTwo(uint32_t(std::max(m_FontSize, 0)) * 8)));
    // Recorded only once the reset has gone through: these are the sizes a later refused growth
    // falls back to.
    impl.m_AppliedWidth = impl.m_TexWidth;
    impl.m_AppliedHeight = impl.m_TexHeight;
    impl.m_AppliedBlockSize = impl.m_BlockSize;
    return true;
}
} // namespace TextRendering
