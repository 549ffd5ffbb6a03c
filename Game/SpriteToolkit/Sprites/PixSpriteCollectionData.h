#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
enum class PixSpritePhysicsKind : int32_t
{
    Physics3D = 0,
    Physics2D = 1,
};

enum class PixSpriteColliderKind : int32_t
{
    Unset = 0,
    None = 1,
    Box = 2,
    Mesh = 3,
};

enum class PixSpriteSizingMode : int32_t
{
    Explicit = 0,
    PixelsPerMeter = 1,
};

// How atlas pixels relate to world units when collections and fonts are built.
class PixSpriteSizing : public System::Object
{
    NAKRI_CLASS(PixSpriteSizing, System::Object)

public:
    static PixSpriteSizing* ForExplicit(float orthoSize, float width, float height);
    static PixSpriteSizing* ForExplicit(float orthoSize, float height)
    {
        return ForExplicit(orthoSize, height, height);
    }
    static PixSpriteSizing* ForPixelsPerMeter(float value);
    static PixSpriteSizing* get_Default() { return ForPixelsPerMeter(100.0f); }
    static PixSpriteSizing* ForUnitPixels() { return ForPixelsPerMeter(1.0f); }

    void CopyFrom(PixSpriteSizing* other);
    void SetFromLegacy(bool unitPixels, float legacyOrthoSize, float height);
    float get_EffectiveOrthoSize() const { return mode == PixSpriteSizingMode::PixelsPerMeter ? 0.5f : orthoSize; }
    float get_ReferencePixels() const
    {
        return mode == PixSpriteSizingMode::PixelsPerMeter ? pixelsPerMeter : referenceHeight;
    }

    PixSpriteSizingMode mode = PixSpriteSizingMode::PixelsPerMeter;
    float orthoSize = 10.0f;
    float pixelsPerMeter = 100.0f;
    float referenceWidth = 960.0f;
    float referenceHeight = 640.0f;
};

// The two triangles over a quad's four vertices, both facing the camera:
// (0, 3, 1) and (2, 3, 0). Every toolkit quad shares this winding.
inline constexpr int32_t kQuadTriangleIndices[6] = {0, 3, 1, 2, 3, 0};

// A closed or open collider outline in the sprite's space at unit scale.
class PixSpriteColliderPath : public System::Object
{
    NAKRI_CLASS(PixSpriteColliderPath, System::Object)

public:
    Nakri::Array<CorvaEngine::Vector2>* points = Nakri::Array<CorvaEngine::Vector2>::New(0);
};

class PixSpriteAttachPointDefinition : public System::Object
{
    NAKRI_CLASS(PixSpriteAttachPointDefinition, System::Object)

public:
    void CopyFrom(PixSpriteAttachPointDefinition* source);
    bool CompareTo(PixSpriteAttachPointDefinition* other);

    System::String* name = System::String::New("");
    CorvaEngine::Vector3 position;
    float angle = 0.0f;
};

// One sprite's pre-baked geometry, material, colliders and attach points.
class PixSpriteDefinition : public System::Object
{
    NAKRI_CLASS(PixSpriteDefinition, System::Object)

public:
    bool IsValid() const { return !Nakri::StringMembers::IsNullOrEmpty(name); }
    CorvaEngine::Bounds GetBounds();
    CorvaEngine::Bounds GetUntrimmedBounds();
    float UntrimmedWidth();
    float UntrimmedHeight();

    // The geometry arrays agree with each other: UVs for every position,
    // indices inside the vertices, both bounds. Checked once; a bad
    // definition is logged once and draws nothing.
    bool HasUsableGeometry();
    // The collider data that the collider kind needs is present and in range.
    bool HasUsableCollider();
    int32_t VertexCount() const { return Nakri::Array<CorvaEngine::Vector3>::LengthOf(vertexPositions); }

    static void Register(Nakri::ImageBuilder& image);

    System::String* name = System::String::New("");
    Nakri::Array<CorvaEngine::Vector3>* meshBounds = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* untrimmedMeshBounds = nullptr;
    CorvaEngine::Vector2 unitsPerTexel;
    Nakri::Array<CorvaEngine::Vector3>* vertexPositions = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* vertexNormals = nullptr;
    Nakri::Array<CorvaEngine::Vector4>* vertexTangents = nullptr;
    Nakri::Array<CorvaEngine::Vector2>* vertexUvs = nullptr;
    Nakri::Array<int32_t>* triangleIndices = Nakri::Array<int32_t>::NewCopying(6, kQuadTriangleIndices, 6);
    CorvaEngine::Ref<CorvaEngine::Material> material;
    // Runtime: what the sprite renders with.
    CorvaEngine::Ref<CorvaEngine::Material> materialInstance;
    int32_t materialIndex = 0;
    int32_t atlasOrientation = 0;
    bool nonQuadGeometry = false;
    PixSpritePhysicsKind physicsKind = PixSpritePhysicsKind::Physics3D;
    PixSpriteColliderKind colliderKind = PixSpriteColliderKind::Unset;
    Nakri::Array<CorvaEngine::Vector3>* colliderPoints = nullptr;
    Nakri::Array<int32_t>* colliderTrianglesFront = nullptr;
    Nakri::Array<int32_t>* colliderTrianglesBack = nullptr;
    bool colliderConvex = false;
    Nakri::Array<PixSpriteColliderPath*>* polygonShapes2D = Nakri::Array<PixSpriteColliderPath*>::New(0);
    Nakri::Array<PixSpriteColliderPath*>* edgeShapes2D = Nakri::Array<PixSpriteColliderPath*>::New(0);
    Nakri::Array<PixSpriteAttachPointDefinition*>* attachPoints = Nakri::Array<PixSpriteAttachPointDefinition*>::New(0);

    // Runtime: 0 not checked, 1 usable, 2 refused (and logged).
    int32_t geometryCheck = 0;
    int32_t colliderCheck = 0;
};

// The toolkit's atlas: materials and textures of its pages and one
// definition per sprite, or per-platform variants of itself.
class PixSpriteCollectionData : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixSpriteCollectionData, CorvaEngine::MonoBehaviour)

public:
    // The collection that answers for this one, prepared; null while a
    // platform variant cannot be loaded (tried again on the next access).
    PixSpriteCollectionData* get_ResolvedInstance();
    int32_t get_SpriteCount();
    int32_t GetSpriteIdByName(System::String* name) { return GetSpriteIdByName(name, 0); }
    int32_t GetSpriteIdByName(System::String* name, int32_t fallback);
    bool HasSpriteName(System::String* name);
    PixSpriteDefinition* GetSpriteDefinition(System::String* name);
    bool IsValidSpriteId(int32_t id);
    int32_t get_FirstValidDefinitionIndex();
    PixSpriteDefinition* get_FirstValidDefinition();
    void ResolveMaterialIndices();
    bool get_createdAtRuntime() const { return createdAtRuntime; }
    void set_createdAtRuntime(bool value) { createdAtRuntime = value; }
    void ResetPlatformData();
    void UnloadTextures();
    void DestroyTextureInstances();
    void DestroyMaterialInstances();
    void OnDestroy();

    // Collections made at run time from a texture (see the runtime builder).
    static PixSpriteCollectionData* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      Nakri::Array<System::String*>* names,
                                                      Nakri::Array<CorvaEngine::Rect>* regions,
                                                      Nakri::Array<CorvaEngine::Vector2>* anchors);
    static PixSpriteCollectionData* CreateFromPackerText(PixSpriteSizing* sizing, System::String* text,
                                                         CorvaEngine::Texture* texture);

    // The definition at id of this (resolved) collection, or null.
    PixSpriteDefinition* DefinitionAt(int32_t id);
    int32_t DefinitionCount() const { return Nakri::Array<PixSpriteDefinition*>::LengthOf(definitions); }

    static void Register(Nakri::ImageBuilder& image);

    int32_t dataVersion = 0;
    bool materialIndicesResolved = false;
    bool instantiateMaterials = false;
    bool createdAtRuntime = false;
    Nakri::Array<PixSpriteDefinition*>* definitions = Nakri::Array<PixSpriteDefinition*>::New(0);
    // Runtime.
    System::Collections::Generic::Dictionary<System::String*, int32_t>* nameToIndex = nullptr;
    bool premultipliedAlpha = false;
    CorvaEngine::Ref<CorvaEngine::Material> defaultMaterial;
    Nakri::Array<CorvaEngine::Material*>* materials = nullptr;
    // Runtime.
    Nakri::Array<CorvaEngine::Material*>* materialInstances = nullptr;
    // Runtime.
    Nakri::Array<CorvaEngine::Texture2D*>* textureInstances = Nakri::Array<CorvaEngine::Texture2D*>::New(0);
    Nakri::Array<CorvaEngine::Texture*>* textures = nullptr;
    Nakri::Array<CorvaEngine::TextAsset*>* encodedTextures = Nakri::Array<CorvaEngine::TextAsset*>::New(0);
    Nakri::Array<int32_t>* materialTextureIndex = Nakri::Array<int32_t>::New(0);
    int32_t textureFilterMode = 1;
    bool generateMipMaps = false;
    System::String* collectionName = nullptr;
    float inverseOrthoSize = 1.0f;
    float halfReferenceHeight = 1.0f;
    int32_t buildStamp = 0;
    bool hasPlatformVariants = false;
    Nakri::Array<System::String*>* platformNames = nullptr;
    Nakri::Array<System::String*>* platformAssetIds = nullptr;
    // Runtime.
    CorvaEngine::Ref<PixSpriteCollectionData> resolvedInstance;
    // Authoring values no runtime code reads, kept for the stored form.
    System::String* assetName = System::String::New("");
    System::String* loadableAssetName = System::String::New("");

private:
    void PrepareInstance();
    void DecodeTextures();
    void BuildNameIndex();
    // The variant for the active platform, or null (logged).
    PixSpriteCollectionData* LoadPlatformVariant();
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixSpriteSizingMode);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixSpritePhysicsKind);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixSpriteColliderKind);
