// The stored form of fonts: version 5, with the conversions of older data.

#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Text/Font.h"

#include <map>
#include <utility>
#include <vector>

namespace TextRendering
{
namespace
{
// A grid of more cells than this is refused.
constexpr int64_t kMaxGridFontCells = 65536;

// An array field whose "Array" node is followed by alignment.
template <class Container> struct AlignedArray
{
    Container& data;
};
} // namespace
} // namespace TextRendering

// The type string "vector" keeps the stored type name that of a plain array, so the wrapper adds
// no name of its own. It holds only a reference: the elements are read straight into, or written
// straight from, the wrapped container, which must outlive the transfer call.
template <class Container> struct SerializeTraits<TextRendering::AlignedArray<Container>>
{
    typedef TextRendering::AlignedArray<Container> value_type;
    typedef typename ArrayTraits<Container>::element_type element_type;
    static const char* GetTypeString(const value_type*) { return CommonString("vector"); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<element_type>::MightContainPPtr(); }
    template <class TransferFunction> static void Transfer(value_type& array, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(array.data, kNoTransferMetaFlags);
        // The alignment is done inside the array's own field. Moving it out to the caller would
        // attach it to the parent instead and change the described layout.
        transfer.Align();
    }
};

template <> struct SerializeTraits<TextRendering::CharacterInfo>
{
    typedef TextRendering::CharacterInfo value_type;
    static const char* GetTypeString(const value_type*) { return "CharacterInfo"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    // Data of version 1 gets its advance from the glyph rectangle: a vert.width of 7 gives an
    // advance of 7, whatever the "advance" transfer left there. The conversion therefore has to
    // follow both the vert and the advance transfers.
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.index, "index");
        transfer.Transfer(data.uv, "uv");
        transfer.Transfer(data.vert, "vert");
        transfer.Transfer(data.advance, "advance");
        transfer.Transfer(data.flipped, "flipped");
        // The single flag would otherwise leave the next element of the table starting on an
        // unaligned byte.
        transfer.Align();
        if constexpr (TransferFunction::IsConvertingReader())
            if (transfer.IsVersionAtMost(1))
                data.advance = data.vert.width;
    }
};

namespace TextRendering
{
// Turns a grid description into ordinary character rectangles, one per cell, appended to the
// table. It runs after the rest of the font is read, because it needs m_AsciiStartOffset and
// replaces the m_PixelScale read before it. A font without the grid flag is left as it is.
template <class TransferFunction> void Font::TransferLegacyGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0, countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    std::vector<std::pair<int32_t, float>> widths;
    transfer.Transfer(widths, "m_PerCharacterKerning");
    // The counts come from the file: a grid that cannot be real would divide
    // by zero or loop for ever.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * int64_t(countY) > kMaxGridFontCells)
    {
        // Returning at this point leaves the pixel scale and the character table as they were
        // read. The product is tested in 64 bits, so large counts cannot wrap past the limit; a
        // grid of 256 x 256 is exactly 65536 cells and still passes.
        LogReportFormat(kLogModeError, GetInstanceID(), "Grid font '%s' has an invalid grid of %d x %d characters.",
                        GetName(), int(countX), int(countY));
        return;
    }
    FontImpl& impl = *m_Impl;
    // The scale follows from the column count alone: 16 columns give -16, and each cell is then
    // 1/16 = 0.0625 of the texture wide.
    impl.m_PixelScale = -float(countX);
    const float cellWidth = 1.0f / float(countX), cellHeight = 1.0f / float(countY);
    const int32_t cells = countX * countY;
    // The last stored width of a cell wins; codes are stored values, so the
    // difference is taken wide.
    std::vector<float> advances(size_t(cells), 1.0f);
    // Cells without a stored width keep the advance of 1, the full width of their unit quad.
    for (const auto& entry : widths)
    {
        // The widths are keyed by character code, the cells count from zero: with a start offset
        // of 32, code 65 belongs to cell 33. Codes outside the grid are ignored.
        const int64_t cell = int64_t(entry.first) - int64_t(impl.m_AsciiStartOffset);
        if (cell >= 0 && cell < cells)
            advances[size_t(cell)] = entry.second;
    }
    impl.m_CharacterRects.reserve(impl.m_CharacterRects.size() + size_t(cells));
    for (int32_t i = 0; i < cells; ++i)
    {
        CharacterInfo info;
        // The index is the cell number; the start offset is not added to it.
        info.index = uint32_t(i);
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        const int16_t column = int16_t(i % countX);
        const int16_t row = int16_t(i / countX);
        // Cells run left to right and rows downward from v = 1. In a 16 x 16 grid, cell 33 is
        // column 1 of row 2, so its rectangle starts at u = 0.0625 and v = 1 - 0.125 - 0.0625 =
        // 0.8125.
        info.uv = Rectf(cellWidth * float(column), 1.0f - float(row) * cellHeight - cellHeight, cellWidth, cellHeight);
        info.advance = advances[size_t(i)];
        impl.m_CharacterRects.push_back(info);
    }
}

// One template serves reading, writing, type tree building and reference remapping, so the order
// of the calls is the stored layout. Changing a field's order, type or alignment needs a higher
// version and a conversion for the older data.
template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;

    // Remapping visits just the fields that hold object references. A new reference field has to
    // be added here as well as in the full branch, or its references will not be remapped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<Material>", kNoTransferMetaFlags);
        transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
        AlignedArray<std::vector<PPtr<Font>>> fallbacks{impl.m_FallbackFonts};
        transfer.Transfer(fallbacks, "m_FallbackFonts", kHideInEditorMask);
        return;
    }
    else
    {
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        // Version 1 stored the spacing less one, so 0.2 becomes 1.2. This has to happen before the
        // descent is derived further down, which uses the corrected value.
        if constexpr (TransferFunction::IsConvertingReader())
            if (transfer.IsVersion(1))
                m_LineSpacing += 1.0f;
        transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<Material>", kNoTransferMetaFlags);
        // The size is an integer in memory but a float in the data, so it passes through a local.
        float fontSize = float(m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
        // Without the field in the data the current size stays. Converting a float outside the
        // int32_t range is undefined in C++, so such values give 0, as does NaN, which fails both
        // comparisons; 12.7 is cut to 12.
        if constexpr (TransferFunction::IsReading())
            if (transfer.DidReadLastField())
                m_FontSize = fontSize >= -2147483648.0f && fontSize < 2147483648.0f ? int32_t(fontSize) : 0;
        transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
        transfer.Align();

        transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(impl.m_Tracking, "m_Tracking");
        transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
        transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");

        // Dynamic fonts render their glyphs: the table is neither stored nor
        // taken from a file.
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsTypeTreeBuilder())
        {
            // For a dynamic font the stored table is read into this temporary and dropped: the
            // field must still be consumed so that those after it are read from the right place.
            dynamic_array<CharacterInfo> read(kMemTempAlloc);
            if constexpr (TransferFunction::IsTypeTreeBuilder())
                read.clear();
            AlignedArray<dynamic_array<CharacterInfo>> rects{
                IsDynamic() || TransferFunction::IsTypeTreeBuilder() ? read : impl.m_CharacterRects};
            transfer.Transfer(rects, "m_CharacterRects");
        }
        else
        {
            // A dynamic font still writes the field, with no elements, which keeps the layout the
            // same for both kinds of font.
            dynamic_array<CharacterInfo> none(kMemTempAlloc);
            AlignedArray<dynamic_array<CharacterInfo>> rects{IsDynamic() ? none : impl.m_CharacterRects};
            transfer.Transfer(rects, "m_CharacterRects");
        }

        // The data holds kerning as a map from character pair to value, while memory holds a flat
        // list. Of duplicate pairs in the list, emplace keeps the first when writing.
        std::map<std::pair<uint16_t, uint16_t>, float> kerning;
        if constexpr (!TransferFunction::IsReading())
            for (const auto& entry : impl.m_KerningValues)
                kerning.emplace(std::make_pair(entry.first.first, entry.first.second), entry.second);
        transfer.Transfer(kerning, "m_KerningValues", kHideInEditorMask);
        // The list is replaced only when the field was present. It is filled in map order, so
        // after a read it is sorted by first and then second character, without duplicates.
        if constexpr (TransferFunction::IsReading())
            if (transfer.DidReadLastField())
            {
                impl.m_KerningValues.clear();
                impl.m_KerningValues.reserve(kerning.size());
                for (const auto& entry : kerning)
                    impl.m_KerningValues.push_back({KerningPair{entry.first.first, entry.first.second}, entry.second});
            }

        transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kHideInEditorMask);
        transfer.Align();
        AlignedArray<dynamic_array<char>> data{impl.m_FontData};
        transfer.TransferWithTypeString(data, "m_FontData", CommonString("vector"), kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(impl.m_Ascent, "m_Ascent", kHideInEditorMask);
        // Up to version 4 the descent is not read but derived: an ascent of 13 with a line spacing
        // of 16 gives -3. Both values must already have been transferred.
        bool readDescent = true;
        if constexpr (TransferFunction::IsConvertingReader())
            readDescent = !transfer.IsVersionAtMost(4);
        if (readDescent)
            transfer.Transfer(impl.m_Descent, "m_Descent", kHideInEditorMask);
        else
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
        transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
        AlignedArray<std::vector<core::string>> names{impl.m_FontNames};
        transfer.Transfer(names, "m_FontNames", kHideInEditorMask);
        AlignedArray<std::vector<PPtr<Font>>> fallbacks{impl.m_FallbackFonts};
        transfer.Transfer(fallbacks, "m_FallbackFonts", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");

        // Grid fonts end with version 3. The call comes last so that its pixel scale is not
        // overwritten by the transfer of m_PixelScale above.
        if constexpr (TransferFunction::IsConvertingReader())
            if (transfer.IsVersionAtMost(3))
                TransferLegacyGridFont(transfer);
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Font);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Font)
} // namespace TextRendering
