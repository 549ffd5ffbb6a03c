#pragma once

#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextMeshData.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"

namespace PixToolkit
{
// A text mesh's notification (formatted, mesh updated).
class PixTextMeshHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixTextMeshHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static PixTextMeshHandler* New(System::Object* target, Function function);
    void Invoke() const;
};

// Marks a member as kept for old scripts, with what to use instead.
class PixObsoleteAttribute : public System::Attribute
{
    NAKRI_CLASS(PixObsoleteAttribute, System::Attribute)

public:
    System::String* message = nullptr;
};

// A string drawn with a toolkit bitmap font. Property changes set update
// bits and queue the component once with the update manager, which commits
// it before the frame renders.
class PixTextMesh : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixTextMesh, CorvaEngine::MonoBehaviour)

public:
    enum UpdateFlags : int32_t
    {
        kUpdateText = 1,
        kUpdateColors = 2,
        kUpdateBuffers = 4,
    };
    // A quad's four vertices must stay inside 16-bit indices.
    static constexpr int32_t kMaxCharacterCapacity = 65536 / 4;

    System::String* get_text();
    void set_text(System::String* value);
    PixFontData* get_font();
    // Null is refused with an error; the old font stays.
    void set_font(PixFontData* value);
    CorvaEngine::Color get_color();
    void set_color(CorvaEngine::Color value);
    CorvaEngine::Color get_bottomColor();
    void set_bottomColor(CorvaEngine::Color value);
    bool get_useBottomColor();
    void set_useBottomColor(bool value);
    int32_t get_gradientIndex();
    void set_gradientIndex(int32_t value);
    int32_t get_anchor();
    void set_anchor(int32_t value);
    CorvaEngine::Vector3 get_scale();
    void set_scale(CorvaEngine::Vector3 value);
    bool get_useKerning();
    void set_useKerning(bool value);
    int32_t get_maxCharacters();
    // Negative values are 0; values past the 16-bit index range are capped (logged).
    void set_maxCharacters(int32_t value);
    bool get_inlineStyleCodes();
    void set_inlineStyleCodes(bool value);
    bool get_wrapText();
    void set_wrapText(bool value);
    int32_t get_wrapWidth();
    void set_wrapWidth(int32_t value);
    float get_characterSpacing();
    void set_characterSpacing(float value);
    float get_lineSpacing();
    void set_lineSpacing(float value);
    bool get_keepOwnFont();
    void set_keepOwnFont(bool value);
    bool get_localize();
    void set_localize(bool value);
    System::String* get_localizationKey();
    void set_localizationKey(System::String* value);
    float get_topAlphaScale() const { return data->topAlphaScale; }
    void set_topAlphaScale(float value);
    float get_bottomAlphaScale() const { return data->bottomAlphaScale; }
    void set_bottomAlphaScale(float value);
    float get_alpha() const { return data->color.a; }
    void set_alpha(float value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);

    void SetCharacterAlpha(int32_t index, float alpha);
    float GetCharacterAlpha(int32_t index);
    void add_textFormatted(PixTextMeshHandler* handler);
    void remove_textFormatted(PixTextMeshHandler* handler);
    void add_meshUpdated(PixTextMeshHandler* handler);
    void remove_meshUpdated(PixTextMeshHandler* handler);

    System::String* FormatText(System::String* source);
    void FormatText();
    int32_t NumTotalCharacters();
    int32_t NumDrawnCharacters();
    CorvaEngine::Vector2 GetMeshDimensionsForString(System::String* text);
    CorvaEngine::Bounds GetEstimatedMeshBoundsForString(System::String* text);
    void Commit();
    void Rebuild(bool force);
    void ForceBuild();
    bool UsesSpriteCollection(PixSpriteCollectionData* collection);
    void MakePixelPerfect();
    void CommitQueued();
    System::String* get_FormattedText() const { return formattedText; }
    void MarkForUpdate(int32_t bits);
    static int32_t StyleCodeLength(char16_t selector) { return PixTextGeometry::CodeLength(selector); }
    bool UsesInlineGradients();

    void Awake();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    // Runtime.
    CorvaEngine::Ref<PixFontData> activeFont;
    System::String* formattedText = System::String::New("");
    // The settings of the older stored layout, copied into data once.
    CorvaEngine::Ref<PixFontData> legacyFont;
    System::String* legacyText = System::String::New("");
    CorvaEngine::Color legacyColor{1.0f, 1.0f, 1.0f, 1.0f};
    CorvaEngine::Color legacyBottomColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool legacyUseBottomColor = false;
    int32_t legacyGradientIndex = 0;
    int32_t legacyAnchor = 6;
    CorvaEngine::Vector3 legacyScale{1.0f, 1.0f, 1.0f};
    bool legacyUseKerning = false;
    int32_t legacyMaxCharacters = 16;
    bool legacyInlineStyleCodes = false;
    bool legacyWrapText = false;
    int32_t legacyWrapWidth = 0;
    float legacyCharacterSpacing = 0.0f;
    float legacyLineSpacing = 0.0f;
    PixTextMeshData* data = static_cast<PixTextMeshData*>(PixTextMeshData::StaticClass()->New());
    PixTextMeshHandler* textFormatted = nullptr;
    PixTextMeshHandler* meshUpdated = nullptr;
    System::Collections::Generic::Dictionary<int32_t, float>* characterAlpha = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* vertices = nullptr;
    Nakri::Array<CorvaEngine::Vector2>* uvs = nullptr;
    Nakri::Array<CorvaEngine::Vector2>* gradientUvs = nullptr;
    Nakri::Array<CorvaEngine::Color32>* colours = nullptr;
    Nakri::Array<CorvaEngine::Color32>* untintedColours = nullptr;
    int32_t updateFlags = kUpdateBuffers;
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    CorvaEngine::Ref<CorvaEngine::MeshFilter> meshFilter;
    CorvaEngine::Ref<CorvaEngine::Renderer> cachedRenderer;
    bool firstBuild = true;
    bool materialLocked = false;
    // Runtime: in the update manager's queue. Kept apart from the bits so
    // that a commit that could not run (no font) is queued again by the
    // next change.
    bool queued = false;

private:
    void UpgradeData();
    void RefreshActiveFont();
    void SetNeededMaterial();
    void CheckMaxCharacters();
    void BuildMesh();
    void ApplyColours();
    void UploadBounds();
    CorvaEngine::MeshFilter* Filter();
    CorvaEngine::Renderer* RendererOf();
    static void Raise(PixTextMeshHandler* handlers);
};
} // namespace PixToolkit
