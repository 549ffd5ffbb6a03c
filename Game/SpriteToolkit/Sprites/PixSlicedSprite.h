/*
 * Declares a sprite that keeps its shape as dimensions, an anchor and four borders, and derives
 * its mesh arrays and bounds from them. Changes should go through the setters, since writing a
 * public field directly leaves the mesh and collider as they were.
 */
#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"

namespace PixToolkit
{
// The nine-slice sprite: a quad definition stretched over a 4 x 4 grid of
// any size in atlas texels, its borders fractions of the definition's quad
// so they keep their texel width.
class PixSlicedSprite : public PixBaseSprite
{
    NAKRI_CLASS(PixSlicedSprite, PixBaseSprite)

public:
    void Awake();
    void OnDestroy();

    bool get_BorderOnly() const { return borderOnly; }
    void set_BorderOnly(bool value);
    CorvaEngine::Vector2 get_Dimensions() const { return dimensions; }
    void set_Dimensions(CorvaEngine::Vector2 value);
    int32_t get_Anchor() const { return anchor; }
    void set_Anchor(int32_t value);
    bool get_CreateBoxCollider() const { return createBoxCollider; }
    void set_CreateBoxCollider(bool value);
    void SetBorder(float left, float bottom, float right, float top);
    void ReshapeBounds(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void Build() override;
    // The grid has 16 vertices whatever the definition, so a geometry refresh can reuse the
    // arrays.
    void UpdateGeometry() override { UpdateVertices(); }
    void UpdateVertices() override;
    void UpdateColors() override;
    void UpdateMaterial() override;
    void UpdateCollider() override;
    void CreateCollider() override { UpdateCollider(); }
    int32_t GetCurrentVertexCount() override { return 16; }

    static void Register(Nakri::ImageBuilder& image);

    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    // The arrays are null until the first Build; UpdateVertices and UpdateColors take an empty one
    // as the sign to build.
    Nakri::Array<CorvaEngine::Vector2>* meshUvs = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshVertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* meshColors = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshNormals = nullptr;
    Nakri::Array<CorvaEngine::Vector4>* meshTangents = nullptr;
    Nakri::Array<int32_t>* meshIndices = nullptr;
    // In texels before scale: 50 at 0.02 units per texel is 1 unit.
    CorvaEngine::Vector2 dimensions{50.0f, 50.0f};
    // Rows of three from the bottom: 0 is lower left, 4 the centre, 8 upper right.
    int32_t anchor = 0;
    bool borderOnly = false;
    bool convertScaleOnBuild = false;
    // With a quad 100 texels high, 0.2 keeps a border of 20 texels.
    float borderTop = 0.2f;
    float borderBottom = 0.2f;
    float borderLeft = 0.2f;
    float borderRight = 0.2f;
    bool createBoxCollider = false;
    // Written by SetGeometry and read by UpdateCollider.
    CorvaEngine::Vector3 boundsCenter;
    CorvaEngine::Vector3 boundsExtents;

private:
    void SetGeometry();
    void SetColours();
    void SetIndices();
    // The old scale-based set-up becomes dimensions and an anchor.
    void ConvertScale(PixSpriteDefinition* definition);
};
} // namespace PixToolkit
