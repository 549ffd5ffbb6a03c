#pragma once

#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "fuzz/SpriteToolkitExercise.h"

#include <cmath>

// Outside bytes as a stored bitmap font and a text: a 32-bit little-endian
// length, that many bytes of the font's script fields as a scene stores
// them, four setting bytes (flags, anchor, capacity, gradient index), then
// the text as 16-bit code units. The text is measured, wrapped, laid out
// and coloured by a text mesh; nothing raises, writes past its buffers or
// draws more quads than the capacity.
namespace textlayoutfuzz
{
using spritetoolkitfuzz::Check;

inline void Exercise(PixToolkit::PixFontData* font, PixToolkit::PixTextMesh* textMesh, const uint8_t* settings,
                     System::String* text)
{
    PixToolkit::PixTextMeshData* data = textMesh->data;
    data->dataVersion = 1;
    data->inlineStyleCodes = (settings[0] & 1) != 0;
    data->useKerning = (settings[0] & 2) != 0;
    data->wrapText = (settings[0] & 4) != 0;
    data->useBottomColor = (settings[0] & 8) != 0;
    data->wrapWidth = settings[0] >> 4;
    data->anchor = int8_t(settings[1]) % 12;
    data->maxCharacters = settings[2] % 48;
    data->gradientIndex = settings[3] % 8;
    data->topAlphaScale = 1.5f;
    textMesh->set_font(font);
    PixToolkit::PixFontData* active = textMesh->activeFont.Get();
    Check(active != nullptr);
    active->BuildCharacterMap();

    PixToolkit::TextLayoutInput* input = PixToolkit::PixTextGeometry::PrepareInput(data, active, text);
    PixToolkit::PixTextGeometry::MeasureText(text, input);
    System::String* formatted = textMesh->FormatText(text);
    input = PixToolkit::PixTextGeometry::PrepareInput(data, active, formatted);
    const PixToolkit::PixTextGeometry::Counts counts = PixToolkit::PixTextGeometry::GetCounts(input);
    auto* vertices = Nakri::Array<CorvaEngine::Vector3>::New(counts.vertices);
    auto* uvs = Nakri::Array<CorvaEngine::Vector2>::New(counts.vertices);
    auto* gradients = active->hasTextureGradients ? Nakri::Array<CorvaEngine::Vector2>::New(counts.vertices) : nullptr;
    auto* colours = Nakri::Array<CorvaEngine::Color32>::New(counts.vertices);
    auto* indices = Nakri::Array<int32_t>::New(counts.indices);
    const int32_t drawn = PixToolkit::PixTextGeometry::FillGlyphs(vertices, uvs, gradients, colours, 0, input);
    Check(drawn >= 0 && drawn <= data->maxCharacters);
    PixToolkit::PixTextGeometry::FillIndices(indices, 0, 0, input);
    for (int32_t i = 0; i < counts.indices; ++i)
        Check(indices->GetData()[i] >= 0 && indices->GetData()[i] < counts.vertices);

    // The text mesh's own path: layout commit, colour pass, counts, bounds.
    textMesh->set_text(text);
    textMesh->SetCharacterAlpha(1, 0.5f);
    textMesh->Commit();
    Check(textMesh->NumDrawnCharacters() <= data->maxCharacters);
    textMesh->GetEstimatedMeshBoundsForString(text);
    textMesh->ForceBuild();
}

inline void ExerciseTextLayout(const uint8_t* data, size_t size)
{
    if (size > 1u << 16)
        size = 1u << 16;
    uint32_t split = 0;
    if (size >= 4)
        std::memcpy(&split, data, 4);
    const uint8_t* rest = data + (size >= 4 ? 4 : size);
    const size_t restSize = size >= 4 ? size - 4 : 0;
    const size_t fontSize = split < restSize ? split : restSize;
    uint8_t settings[4] = {};
    const size_t settingsSize = restSize - fontSize < 4 ? restSize - fontSize : 4;
    if (settingsSize > 0)
        std::memcpy(settings, rest + fontSize, settingsSize);
    const uint8_t* textBytes = rest + fontSize + settingsSize;
    const size_t units = (restSize - fontSize - settingsSize) / 2;

    GameObject* holder = CreateGameObject("FuzzedFont", "Transform", nullptr);
    GameObject* textObject = CreateGameObject("FuzzedText", "Transform", nullptr);
    AddComponent(*textObject, &TypeRecords::MeshFilter);
    AddComponent(*textObject, &TypeRecords::MeshRenderer);
    MonoBehaviour* fontNative = nullptr;
    MonoBehaviour* textNative = nullptr;
    auto* font = spritetoolkitfuzz::AddScript<PixToolkit::PixFontData>(*holder, &fontNative);
    spritetoolkitfuzz::ReadFields(*fontNative, rest, fontSize);
    // A stored font names no variants here: the variant lookup is another reader's.
    font->hasPlatformVariants = false;
    auto* textMesh = spritetoolkitfuzz::AddScript<PixToolkit::PixTextMesh>(*textObject, &textNative);
    std::u16string text(units, u'\0');
    if (units > 0)
        std::memcpy(text.data(), textBytes, units * 2);
    System::String* managedText = System::String::NewUtf16(text.data(), int32_t(text.size()));
    Check(Nakri::RunGuarded([&] { Exercise(font, textMesh, settings, managedText); }) == nullptr);
    DestroyObjectChecked(textObject);
    DestroyObjectChecked(holder);
    if (PixToolkit::PixUpdateManager::instance != nullptr)
        PixToolkit::PixUpdateManager::instance->commitQueue->Clear();
}
} // namespace textlayoutfuzz
