/*
 * Plain storage for one text mesh: PixTextMesh creates an instance with itself and reads and
 * writes it through its data pointer.
 */
#pragma once

#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace PixToolkit
{
// The stored settings of a text mesh.
class PixTextMeshData : public System::Object
{
    NAKRI_CLASS(PixTextMeshData, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    int32_t dataVersion = 0;
    CorvaEngine::Ref<PixFontData> font;
    System::String* text = System::String::New("");
    // The alpha channel doubles as the mesh's alpha, which PixTextMesh::get_alpha reads from here.
    CorvaEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    CorvaEngine::Color bottomColor{1.0f, 1.0f, 1.0f, 1.0f};
    float topAlphaScale = 1.0f;
    float bottomAlphaScale = 1.0f;
    bool useBottomColor = false;
    int32_t gradientIndex = 0;
    int32_t anchor = 6;
    int32_t sortingOrder = 0;
    CorvaEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    bool useKerning = false;
    // PixTextMesh documents a range of 0 to 16384 (65536 / 4), because each quad needs four 16-bit
    // vertex indices.
    int32_t maxCharacters = 16;
    bool inlineStyleCodes = false;
    bool wrapText = false;
    int32_t wrapWidth = 0;
    float characterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    bool keepOwnFont = false;
    bool localize = false;
    // Starts as null, unlike text, which starts as a string.
    System::String* localizationKey = nullptr;
};
} // namespace PixToolkit
