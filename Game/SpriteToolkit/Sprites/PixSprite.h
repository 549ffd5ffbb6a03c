#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"

namespace PixToolkit
{
// The plain sprite: its mesh is the current definition's own geometry,
// scaled and tinted. UVs and indices are the definition's arrays.
class PixSprite : public PixBaseSprite
{
    NAKRI_CLASS(PixSprite, PixBaseSprite)

public:
    void Awake();
    void OnDestroy();

    void Build() override;
    void UpdateGeometry() override;
    void UpdateVertices() override;
    void UpdateColors() override;
    void UpdateMaterial() override;
    int32_t GetCurrentVertexCount() override;
    void ForceBuild() override;

    // Resizes the sprite by moving the edges of its untrimmed rectangle.
    void ReshapeBounds(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    Nakri::Array<CorvaEngine::Vector3>* get_MeshVertices() const { return meshVertices; }
    Nakri::Array<CorvaEngine::Color32>* get_MeshColors() const { return meshColors; }
    Nakri::Array<CorvaEngine::Vector2>* get_MeshUVs();
    Nakri::Array<int32_t>* get_MeshIndices();

    // A new sprite of this kind on the game object showing the sprite; null
    // (logged) for a name the collection lacks.
    static PixSprite* AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteCollectionData* collection,
                                   int32_t spriteId);
    static PixSprite* AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteCollectionData* collection,
                                   System::String* spriteName);

    static CorvaEngine::GameObject* CreateFromTexture(CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
                                                      CorvaEngine::Rect region, CorvaEngine::Vector2 anchor)
    {
        return PixBaseSprite::CreateFromTexture<PixSprite>(texture, sizing, region, anchor);
    }

    static void Register(Nakri::ImageBuilder& image);

    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    Nakri::Array<CorvaEngine::Vector3>* meshVertices = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshNormals = nullptr;
    Nakri::Array<CorvaEngine::Vector4>* meshTangents = nullptr;
    Nakri::Array<CorvaEngine::Color32>* meshColors = nullptr;

private:
    void CreateMesh();
    // Empties the mesh: a definition that cannot be drawn shows nothing.
    void ShowNothing();
    void FitChannelArrays(PixSpriteDefinition* definition);
    // Positions and colours from the definition, then every channel anew.
    void RewriteMesh(PixSpriteDefinition* definition, bool trianglesLast);
};
} // namespace PixToolkit
