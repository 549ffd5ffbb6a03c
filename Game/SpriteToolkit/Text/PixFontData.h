#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace PixToolkit
{
// One glyph of a bitmap font, in font units.
class PixFontChar : public System::Object
{
    NAKRI_CLASS(PixFontChar, System::Object)

public:
    // The gradient coordinate of corner k; a glyph stored with fewer than
    // four reads (0, 0) for the missing ones.
    CorvaEngine::Vector2 GradientUv(int32_t k) const
    {
        return k < Nakri::Array<CorvaEngine::Vector2>::LengthOf(gradientUvs) ? gradientUvs->GetData()[k]
                                                                             : CorvaEngine::Vector2();
    }

    CorvaEngine::Vector3 posTopLeft;
    CorvaEngine::Vector3 posBottomRight;
    CorvaEngine::Vector3 uvTopLeft;
    CorvaEngine::Vector3 uvBottomRight;
    bool flippedInAtlas = false;
    Nakri::Array<CorvaEngine::Vector2>* gradientUvs = nullptr;
    float advance = 0.0f;
    int32_t channel = 0;
};

class PixFontKerning : public System::Object
{
    NAKRI_CLASS(PixFontKerning, System::Object)

public:
    int32_t first = 0;
    int32_t second = 0;
    float amount = 0.0f;
};

// A toolkit bitmap font: glyphs, kerning, the material and its per-platform
// variants.
class PixFontData : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixFontData, CorvaEngine::MonoBehaviour)

public:
    using CharacterMap = System::Collections::Generic::Dictionary<int32_t, PixFontChar*>;

    // Faults of stored data, each reported once per font.
    enum Fault : int32_t
    {
        kFaultNoFallbackGlyph = 1,
        kFaultDuplicateKey = 2,
        kFaultShortGradientUvs = 4,
        kFaultBadChannel = 8,
    };

    // The data text meshes draw with: this font or its platform's variant.
    // A variant that cannot be loaded is logged and this font's own data is
    // drawn, with nothing cached.
    PixFontData* GetActiveData();
    void BuildCharacterMap();
    void StoreCharacterMap(CharacterMap* map);
    void ForgetPlatformData();
    void OnDestroy();

    // The glyph for code c and the code the layout goes on with (c, or 0
    // when the font lacks c); null when even the fallback glyph is missing.
    PixFontChar* Glyph(int32_t c, int32_t* resolved)
    {
        // The table's own glyph inline: layout asks once per character.
        if (!useCharacterMap && c >= 0 && c < Nakri::Array<PixFontChar*>::LengthOf(characters))
        {
            if (resolved != nullptr)
                *resolved = c;
            return characters->GetData()[c];
        }
        return LookUpGlyph(c, resolved);
    }
    // The extra advance of the pair, 0 when the table has none.
    float Kerning(int32_t a, int32_t b) const;
    // The map's glyph, or the fallback of either table.
    PixFontChar* LookUpGlyph(int32_t c, int32_t* resolved);
    // Logs the fault once for this font.
    void ReportFault(Fault fault);

    static void Register(Nakri::ImageBuilder& image);

    int32_t version = 0;
    float lineHeight = 0.0f;
    Nakri::Array<PixFontChar*>* characters = nullptr;
    System::Collections::Generic::List<int32_t>* mapKeys = nullptr;
    System::Collections::Generic::List<PixFontChar*>* mapValues = nullptr;
    Nakri::Array<System::String*>* platformNames = nullptr;
    Nakri::Array<System::String*>* platformAssetIds = nullptr;
    // Runtime.
    CorvaEngine::Ref<PixFontData> activeData;
    bool hasPlatformVariants = false;
    bool managedFont = false;
    bool instantiateMaterial = false;
    bool channelPacked = false;
    bool premultipliedAlpha = false;
    CorvaEngine::Ref<PixSpriteCollectionData> spriteCollection;
    // Runtime.
    CharacterMap* characterMap = nullptr;
    bool useCharacterMap = false;
    Nakri::Array<PixFontKerning*>* kerningPairs = nullptr;
    float largestWidth = 0.0f;
    CorvaEngine::Ref<CorvaEngine::Material> material;
    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Material> materialInstance;
    CorvaEngine::Ref<CorvaEngine::Texture> gradientTexture;
    bool hasTextureGradients = false;
    int32_t gradientCount = 1;
    CorvaEngine::Vector2 texelSize;
    float orthoSizeFactor = 1.0f;
    float targetHalfHeight = 1.0f;
    // Runtime: the faults already logged.
    int32_t reportedFaults = 0;

private:
    void ResolveMaterialInstance();
};

// The settings a font is built with; at run time only their upgrade.
class PixFont : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixFont, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kCurrentSettingsVersion = 1;

    void UpgradeSettings();

    static void Register(Nakri::ImageBuilder& image);

    bool useToolkitCamera = false;
    int32_t targetHeight = 640;
    float targetOrthoSize = 1.0f;
    PixSpriteSizing* sizeSettings = PixSpriteSizing::ForPixelsPerMeter(100.0f);
    bool manageMaterial = true;
    int32_t settingsVersion = 0;
};
} // namespace PixToolkit
