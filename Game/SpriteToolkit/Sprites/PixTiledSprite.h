#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"

namespace PixToolkit
{
// Fills a rectangle of any size in atlas texels with copies of its sprite,
// edge to edge, cutting the last column and row. One quad per tile; any
// change of size, anchor, scale or sprite rebuilds the whole mesh.
class PixTiledSprite : public PixBaseSprite
{
    NAKRI_CLASS(PixTiledSprite, PixBaseSprite)

public:
    // Vertices the mesh may index with 16 bits.
    static constexpr int32_t kMaxVertexCount = 65535;

    void Awake();
    void OnDestroy();

    CorvaEngine::Vector2 get_Dimensions() const { return dimensions; }
    void set_Dimensions(CorvaEngine::Vector2 value);
    int32_t get_Anchor() const { return anchor; }
    void set_Anchor(int32_t value);
    bool get_CreateBoxCollider() const { return createBoxCollider; }
    void set_CreateBoxCollider(bool value);
    void ReshapeBounds(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void Build() override;
    void UpdateGeometry() override { Build(); }
    void UpdateVertices() override { Build(); }
    void UpdateColors() override;
    void UpdateMaterial() override;
    void UpdateCollider() override;
    void CreateCollider() override { UpdateCollider(); }
    // Fixed: both refresh paths of the base sprite rebuild this kind.
    int32_t GetCurrentVertexCount() override { return 16; }

    static void Register(Nakri::ImageBuilder& image);

    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    Nakri::Array<CorvaEngine::Vector2>* meshUvs = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshVertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* meshColors = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshNormals = nullptr;
    Nakri::Array<CorvaEngine::Vector4>* meshTangents = nullptr;
    Nakri::Array<int32_t>* meshIndices = nullptr;
    CorvaEngine::Vector2 dimensions{50.0f, 50.0f};
    int32_t anchor = 0;
    bool createBoxCollider = false;
    CorvaEngine::Vector3 boundsCenter;
    CorvaEngine::Vector3 boundsExtents;

private:
    void FillColours();
};
} // namespace PixToolkit
