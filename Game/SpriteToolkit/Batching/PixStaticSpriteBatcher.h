#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/Text/PixTextMeshData.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace PixToolkit
{
enum class PixBatchedSpriteType : int32_t
{
    Empty = 0,
    Sprite = 1,
    TiledSprite = 2,
    SlicedSprite = 3,
    ClippedSprite = 4,
    TextMesh = 5,
};

enum class PixBatchedSpriteFlags : int32_t
{
    CreateBoxCollider = 1,
    SlicedBorderOnly = 2,
};

enum class PixStaticSpriteBatcherFlags : int32_t
{
    GenerateCollider = 1,
    FlattenDepth = 2,
};

// One baked element: what was there, relative to the batcher.
class PixBatchedSprite : public System::Object
{
    NAKRI_CLASS(PixBatchedSprite, System::Object)

public:
    float get_ColliderOffsetZ() const { return colliderOffsetZ; }
    void set_ColliderOffsetZ(float value) { colliderOffsetZ = value; }
    float get_ColliderExtentZ() const { return colliderExtentZ; }
    void set_ColliderExtentZ(float value) { colliderExtentZ = value; }
    System::String* get_Text() const { return text; }
    void set_Text(System::String* value) { text = value; }
    CorvaEngine::Vector2 get_Dimensions() const { return dimensions; }
    void set_Dimensions(CorvaEngine::Vector2 value) { dimensions = value; }
    // Clipped entries read the two shape parameters as a clip rectangle,
    // sliced ones as borders.
    CorvaEngine::Vector2 get_ClipBottomLeft() const { return shapeParam0; }
    void set_ClipBottomLeft(CorvaEngine::Vector2 value) { shapeParam0 = value; }
    CorvaEngine::Vector2 get_ClipTopRight() const { return shapeParam1; }
    void set_ClipTopRight(CorvaEngine::Vector2 value) { shapeParam1 = value; }
    CorvaEngine::Vector2 get_BorderBottomLeft() const { return shapeParam0; }
    void set_BorderBottomLeft(CorvaEngine::Vector2 value) { shapeParam0 = value; }
    CorvaEngine::Vector2 get_BorderTopRight() const { return shapeParam1; }
    void set_BorderTopRight(CorvaEngine::Vector2 value) { shapeParam1 = value; }
    CorvaEngine::Vector3 get_BoundsCenter() const { return boundsCenter; }
    void set_BoundsCenter(CorvaEngine::Vector3 value) { boundsCenter = value; }
    CorvaEngine::Vector3 get_BoundsExtents() const { return boundsExtents; }
    void set_BoundsExtents(CorvaEngine::Vector3 value) { boundsExtents = value; }

    bool get_HasShape() const { return type != PixBatchedSpriteType::Empty; }
    bool CheckFlag(PixBatchedSpriteFlags flag) const { return (int32_t(flags) & int32_t(flag)) != 0; }
    void SetFlag(PixBatchedSpriteFlags flag, bool on);
    // Null without a collection, for sprite id -1 and for an id the
    // collection lacks.
    PixSpriteDefinition* get_CurrentDefinition();

    PixBatchedSpriteType type = PixBatchedSpriteType::Sprite;
    System::String* name = System::String::New("");
    int32_t parentId = -1;
    int32_t spriteId = 0;
    int32_t textMeshIndex = -1;
    CorvaEngine::Ref<PixSpriteCollectionData> spriteCollection;
    CorvaEngine::Quaternion rotation = CorvaEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    CorvaEngine::Vector3 position;
    CorvaEngine::Vector3 localScale{1.0f, 1.0f, 1.0f};
    CorvaEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float alphaMultiplier = 1.0f;
    // Stored by the authoring tools; nothing at run time reads these two.
    float reservedFloat = 1.0f;
    CorvaEngine::Vector3 baseScale{1.0f, 1.0f, 1.0f};
    int32_t reservedValue = 0;
    CorvaEngine::Vector2 shapeParam0;
    CorvaEngine::Vector2 shapeParam1;
    CorvaEngine::Vector2 dimensions;
    float colliderOffsetZ = 0.0f;
    float colliderExtentZ = 1.0f;
    System::String* text = System::String::New("");
    PixBatchedSpriteFlags flags = PixBatchedSpriteFlags(0);
    int32_t anchor = 0;
    CorvaEngine::Matrix4x4 relativeMatrix = CorvaEngine::Matrix4x4::identityMatrix;
    CorvaEngine::Vector3 boundsCenter;
    CorvaEngine::Vector3 boundsExtents;
};

// Bakes sprites and texts that never move relative to each other into one
// mesh (a submesh per run of equal material) and their colliders: one mesh
// collider, or an edge collider per box and outline once any entry is 2D.
// The bake runs on awake; moving the sources afterwards changes nothing.
class PixStaticSpriteBatcher : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixStaticSpriteBatcher, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t CurrentVersion = 3;
    // The engine mesh's limit; a bake beyond it leaves the mesh empty.
    static constexpr int64_t kMaxVertexCount = 65535;

    bool CheckFlag(PixStaticSpriteBatcherFlags flag) const { return (int32_t(flags) & int32_t(flag)) != 0; }
    // Rebuilds only when the flag's state changes.
    void SetFlag(PixStaticSpriteBatcherFlags flag, bool on);
    void Rebuild();
    void Refresh() { Rebuild(); }
    bool UsesLegacyCollection(PixSpriteCollectionData* collection);

    void Awake();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    int32_t version = 0;
    Nakri::Array<PixBatchedSprite*>* entries = nullptr;
    Nakri::Array<PixTextMeshData*>* textMeshSettings = nullptr;
    CorvaEngine::Ref<PixSpriteCollectionData> legacyCollection;
    PixStaticSpriteBatcherFlags flags = PixStaticSpriteBatcherFlags::GenerateCollider;
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    CorvaEngine::Ref<CorvaEngine::Mesh> colliderMesh;
    CorvaEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    bool meshStoredWithScene = false;
    CorvaEngine::Ref<PixSpriteCollectionData> materialSourceCollection;
    bool materialSourceNeedsInstance = false;
    int32_t materialSourceIndex = 0;

    // The bake's steps, in the order Rebuild takes them.
    bool MigrateData();
    void ComputeEntryMatrices();
    void OrderEntries();
    CorvaEngine::Material* EntryMaterial(PixBatchedSprite* entry);
    void BakeRenderMesh();
    void BakeColliders();

private:
    // Parents out of range or in a cycle become -1 (logged once); returns
    // each entry's depth below its root.
    void RepairParents(int32_t* depths);
    // The text settings of a text entry when it can be laid out, else null.
    PixTextMeshData* TextSettingsOf(PixBatchedSprite* entry);
    CorvaEngine::Matrix4x4 BatchMatrix(PixBatchedSprite* entry, bool flatten);
    void BakeMeshCollider(CorvaEngine::MeshCollider* meshCollider, bool flatten, int32_t vertexCount,
                          int32_t indexCount);
    void BakeEdgeColliders(Nakri::Array<CorvaEngine::EdgeCollider2D*>* edges, int32_t count);
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixBatchedSpriteType);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixBatchedSpriteFlags);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixStaticSpriteBatcherFlags);
