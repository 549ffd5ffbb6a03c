/*
 * Declares a sprite that draws one clipped quad and can fit a box collider to it. The clip corners
 * are the stored state, and the rectangle accessors are a view of them. Vertex and geometry
 * refreshes share one pass, because a change of clip alters positions and texture coordinates
 * together.
 */
#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/Rect.h"

namespace PixToolkit
{
// A quad sprite showing only a rectangle of itself, given in fractions of
// its untrimmed source rectangle: quad and texture are cut together, so the
// visible part stays in place and is not stretched.
class PixClippedSprite : public PixBaseSprite
{
    NAKRI_CLASS(PixClippedSprite, PixBaseSprite)

public:
    void Awake();
    void OnDestroy();

    CorvaEngine::Rect get_ClipRect();
    void set_ClipRect(CorvaEngine::Rect value);
    CorvaEngine::Vector2 get_ClipBottomLeft() const { return clipBottomLeft; }
    void set_ClipBottomLeft(CorvaEngine::Vector2 value);
    CorvaEngine::Vector2 get_ClipTopRight() const { return clipTopRight; }
    void set_ClipTopRight(CorvaEngine::Vector2 value);
    bool get_CreateBoxCollider() const { return createBoxCollider; }
    void set_CreateBoxCollider(bool value);
    void ReshapeBounds(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void Build() override;
    void UpdateGeometry() override { GeometryPass(); }
    void UpdateVertices() override { GeometryPass(); }
    void UpdateColors() override;
    void UpdateMaterial() override;
    void UpdateCollider() override;
    // Creating and refitting are one operation here.
    void CreateCollider() override { UpdateCollider(); }
    // Fixed at four, whatever the definition holds.
    int32_t GetCurrentVertexCount() override { return 4; }

    static void Register(Nakri::ImageBuilder& image);

    // Runtime.
    CorvaEngine::Ref<CorvaEngine::Mesh> mesh;
    // These five arrays are null until the first successful Build, which the update methods test
    // for.
    Nakri::Array<CorvaEngine::Vector2>* meshUvs = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshVertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* meshColors = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* meshNormals = nullptr;
    Nakri::Array<CorvaEngine::Vector4>* meshTangents = nullptr;
    // The defaults span the whole source rectangle, so nothing is cut.
    CorvaEngine::Vector2 clipBottomLeft{0.0f, 0.0f};
    CorvaEngine::Vector2 clipTopRight{1.0f, 1.0f};
    CorvaEngine::Rect clipRectCache;
    bool createBoxCollider = false;
    // Centre and extents are written with the geometry and read by UpdateCollider; they are
    // results, not settings.
    CorvaEngine::Vector3 boundsCenter;
    CorvaEngine::Vector3 boundsExtents;

private:
    void GeometryPass();
    void WriteGeometry();
    void FillColours();
};
} // namespace PixToolkit
