#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace PixToolkit
{
class PixBaseSprite;

// The handler of a sprite's change notice.
class PixSpriteChangedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixSpriteChangedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixBaseSprite* sprite);
    static PixSpriteChangedHandler* New(System::Object* target, Function function);
    void Invoke(PixBaseSprite* sprite) const;
};

// The abstract toolkit sprite: identity (collection and id), tint, alpha
// multiplier, scale, sorting order and colliders. Setters compare, store,
// then ask the kind to refresh only what depends on the change.
class PixBaseSprite : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixBaseSprite, CorvaEngine::MonoBehaviour)

public:
    // Meshes the toolkit makes are not saved with the scene.
    static constexpr CorvaEngine::HideFlags kGeneratedMeshFlags = CorvaEngine::HideFlags::DontSave;

    PixSpriteCollectionData* get_Collection() { return collection.Get(); }
    // A null collection is refused with an error; the old one stays.
    void set_Collection(PixSpriteCollectionData* value);
    CorvaEngine::Color get_Color() const { return color; }
    void set_Color(CorvaEngine::Color value);
    float get_Alpha() const { return color.a; }
    // Refreshes the colours even when the alpha is the same.
    void set_Alpha(float value);
    float get_AlphaMultiplier() const { return alphaMultiplier; }
    void set_AlphaMultiplier(float value);
    CorvaEngine::Vector3 get_Scale() const { return scale; }
    void set_Scale(CorvaEngine::Vector3 value);
    bool get_FlipX() const { return scale.x < 0.0f; }
    void set_FlipX(bool value);
    bool get_FlipY() const { return scale.y < 0.0f; }
    void set_FlipY(bool value);
    int32_t get_SortingOrder();
    void set_SortingOrder(int32_t value);
    CorvaEngine::Renderer* get_CachedRenderer();
    int32_t get_SpriteId() const { return spriteId; }
    void set_SpriteId(int32_t value);

    void SetSprite(int32_t newSpriteId) { set_SpriteId(newSpriteId); }
    bool SetSprite(System::String* spriteName);
    void SetSprite(PixSpriteCollectionData* newCollection, int32_t newSpriteId);
    bool SetSprite(PixSpriteCollectionData* newCollection, System::String* spriteName);
    int32_t GetSpriteIdByName(System::String* name);
    PixSpriteDefinition* get_CurrentSprite();
    CorvaEngine::Bounds GetBounds();
    CorvaEngine::Bounds GetUntrimmedBounds();
    static CorvaEngine::Bounds AdjustedMeshBounds(CorvaEngine::Bounds bounds, int32_t sortOrder);
    bool UsesSpriteCollection(PixSpriteCollectionData* other);
    // One atlas texel to one screen pixel for the camera that draws the
    // sprite; mirroring survives.
    void MakePixelPerfect();
    virtual void ForceBuild();
    void EnsureBoxCollider();
    void SetPositions(Nakri::Array<CorvaEngine::Vector3>* positions, Nakri::Array<CorvaEngine::Vector3>* normals,
                      Nakri::Array<CorvaEngine::Vector4>* tangents);
    void SetColors(Nakri::Array<CorvaEngine::Color32>* colors);
    int32_t get_DefinitionVertexCount();
    int32_t get_DefinitionIndexCount();

    // A new game object showing the region of the texture as a sprite of the
    // kind T, over a one-sprite collection built for it; null (logged) when
    // the collection cannot be built.
    template <class T>
    static CorvaEngine::GameObject* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      CorvaEngine::Rect region, CorvaEngine::Vector2 anchor)
    {
        PixSpriteCollectionData* built = BuildTextureCollection(texture, sizing, region, anchor);
        if (built == nullptr)
            return nullptr;
        CorvaEngine::GameObject* gameObject = NewTextureSpriteObject();
        T* sprite = gameObject->AddComponent<T>();
        if (sprite == nullptr)
            return gameObject;
        sprite->spriteId = -1;
        sprite->SetSprite(built, 0);
        sprite->Build();
        return gameObject;
    }

    void add_SpriteChanged(PixSpriteChangedHandler* handler);
    void remove_SpriteChanged(PixSpriteChangedHandler* handler);

    virtual void UpdateMaterial() = 0;
    virtual void UpdateColors() = 0;
    virtual void UpdateVertices() = 0;
    virtual void UpdateGeometry() = 0;
    virtual int32_t GetCurrentVertexCount() = 0;
    virtual void Build() = 0;
    virtual bool NeedsBoxCollider() { return false; }
    virtual void UpdateCollider();
    virtual void CreateCollider();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixSpriteCollectionData> collection;
    // Runtime.
    CorvaEngine::Ref<PixSpriteCollectionData> collectionInstance;
    CorvaEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float alphaMultiplier = 1.0f;
    CorvaEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    int32_t spriteId = 0;
    CorvaEngine::Ref<CorvaEngine::BoxCollider2D> boxCollider2D;
    System::Collections::Generic::List<CorvaEngine::PolygonCollider2D*>* polygonColliders2D =
        System::Collections::Generic::List<CorvaEngine::PolygonCollider2D*>::New(1);
    System::Collections::Generic::List<CorvaEngine::EdgeCollider2D*>* edgeColliders2D =
        System::Collections::Generic::List<CorvaEngine::EdgeCollider2D*>::New(1);
    CorvaEngine::Ref<CorvaEngine::BoxCollider> boxCollider;
    CorvaEngine::Ref<CorvaEngine::MeshCollider> meshCollider;
    Nakri::Array<CorvaEngine::Vector3>* meshColliderPositions = nullptr;
    CorvaEngine::Ref<CorvaEngine::Mesh> meshColliderMesh;
    PixSpriteChangedHandler* SpriteChanged = nullptr;
    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Renderer> cachedRenderer;
    int32_t sortOrder = 0;
    bool customMaterial = false;

protected:
    // Resolves the collection's instance when none is held.
    void InitInstance();
    // The current definition, or null (no instance, id outside).
    PixSpriteDefinition* CurrentDefinition();
    // The current definition when its geometry can be drawn.
    PixSpriteDefinition* DrawableDefinition();
    // The awake step every kind begins with.
    void BaseAwake();
    void RaiseSpriteChanged();
    // A new dynamic mesh, not saved with the scene.
    static CorvaEngine::Mesh* NewGeneratedMesh();
    static PixSpriteCollectionData* BuildTextureCollection(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                           CorvaEngine::Rect region, CorvaEngine::Vector2 anchor);
    static CorvaEngine::GameObject* NewTextureSpriteObject();

private:
    void Update3DCollider(PixSpriteDefinition* definition);
    void Update2DCollider(PixSpriteDefinition* definition);
    void Update2DPaths(PixSpriteDefinition* definition, bool polygons);
    void SwitchOff2DPaths();
    Nakri::Array<CorvaEngine::Vector2>* ScaledPath(PixSpriteColliderPath* path);
};
} // namespace PixToolkit
