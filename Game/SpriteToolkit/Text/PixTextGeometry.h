#pragma once

#include "Game/SpriteToolkit/Text/PixTextMeshData.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace PixToolkit
{
// What one layout reads: settings, the active font and the wrapped text.
class TextLayoutInput : public System::Object
{
    NAKRI_CLASS(TextLayoutInput, System::Object)

public:
    PixTextMeshData* settings = nullptr;
    PixFontData* font = nullptr;
    System::String* formattedText = System::String::New("");
};

// Lays out bitmap text into quads. The input record and the style state are
// process-wide: main thread only, never re-entered; FillGlyphs resets the
// style at its start.
class PixTextGeometry : public System::Object
{
    NAKRI_CLASS(PixTextGeometry, System::Object)

public:
    struct Counts
    {
        int32_t vertices;
        int32_t indices;
    };

    static TextLayoutInput* PrepareInput(PixTextMeshData* settings, PixFontData* font, System::String* formattedText);
    static Counts GetCounts(TextLayoutInput* input);
    static CorvaEngine::Vector2 MeasureText(System::String* text, TextLayoutInput* input);
    static float VerticalOffset(TextLayoutInput* input, float height);
    static float HorizontalOffset(TextLayoutInput* input, float width);
    static void ShiftLine(Nakri::Array<CorvaEngine::Vector3>* vertices, int32_t firstVertex, int32_t firstGlyph,
                          int32_t endGlyph, float dx);
    // The number of characters drawn.
    static int32_t FillGlyphs(Nakri::Array<CorvaEngine::Vector3>* vertices, Nakri::Array<CorvaEngine::Vector2>* uvs,
                              Nakri::Array<CorvaEngine::Vector2>* gradientUvs,
                              Nakri::Array<CorvaEngine::Color32>* colours, int32_t firstVertex, TextLayoutInput* input);
    static void FillIndices(Nakri::Array<int32_t>* indices, int32_t firstIndex, int32_t firstVertex,
                            TextLayoutInput* input);

    static int32_t HexPair(char16_t high, char16_t low);
    static int32_t HexDigit(char16_t c);
    // 0 when the colour parsed, 1 (colour unchanged) otherwise.
    static int32_t ParseColour(const char16_t* text, int32_t length, bool longForm, CorvaEngine::Color32& colour);
    static int32_t ApplyColourCode(const char16_t* text, int32_t length, bool gradient, bool longForm);
    static void SelectGradient(char16_t digit);
    // The characters used after the caret.
    static int32_t ApplyStyleCode(const char16_t* text, int32_t length);

    // The characters after the caret that a style code with this selector
    // takes, selector included: 9 "C", 17 "G", 5 "c", 9 "g", else 0.
    static int32_t CodeLength(char16_t selector);
    // The capacity the settings give, never negative.
    static int32_t Capacity(const PixTextMeshData* settings);
    static float LineHeight(TextLayoutInput* input);

    static void Register(Nakri::ImageBuilder& image);

    static TextLayoutInput* sharedInput;
    static const CorvaEngine::Color32 channelMasks[4];
    static CorvaEngine::Color32 topColour;
    static CorvaEngine::Color32 bottomColour;
    static float gradientOffset;
    static int32_t gradientSlots;
    static constexpr CorvaEngine::Color32 errorColour{255, 0, 255, 255};
};
} // namespace PixToolkit
