/*
 * Keeps a four-vertex mesh that shows the part of a sprite between two clip corners. Build makes
 * the arrays, indices and mesh, then refreshes collider and material; later geometry and colour
 * updates refill the same arrays and send only those channels, falling back to Build while arrays
 * or mesh are absent. WriteGeometry also produces boundsCenter and boundsExtents, which
 * UpdateCollider reads, so geometry has to be written before the box is fitted. ReshapeBounds
 * turns a drag of the corners into a new position and scale.
 */
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixShapedSpriteSupport.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace PixToolkit
{
// Constant initialised, so the description is ready before any dynamic initialiser runs.
constinit Nakri::ClassInfo PixClippedSprite::s_Class{Nakri::DescribeClass<PixClippedSprite>("", "PixClippedSprite")};

using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
namespace Shaped = ShapedSprite;

// Without a collection the new mesh stays empty, and a later update reaches Build through its own
// fallback. An id outside the collection falls back to sprite 0.
void PixClippedSprite::Awake()
{
    BaseAwake();
    mesh = NewGeneratedMesh();
    Shaped::GiveToFilter(*this, mesh.Get());
    if (!collection)
        return;
    if (spriteId < 0 || spriteId >= collection->get_SpriteCount())
        spriteId = 0;
    Build();
}

// The mesh was generated for this component, so it is destroyed along with it.
void PixClippedSprite::OnDestroy()
{
    if (mesh)
        CorvaEngine::Object::Destroy(mesh.Get());
}

// Recomputed from the corners at every call, so the cache is never a source of truth. Corners
// (0.25, 0) and (0.75, 1) give x 0.25, y 0, width 0.5, height 1.
CorvaEngine::Rect PixClippedSprite::get_ClipRect()
{
    clipRectCache = CorvaEngine::Rect(clipBottomLeft.x, clipBottomLeft.y, clipTopRight.x - clipBottomLeft.x,
                                      clipTopRight.y - clipBottomLeft.y);
    return clipRectCache;
}

void PixClippedSprite::set_ClipRect(CorvaEngine::Rect value)
{
    const Vector2 bottomLeft(value.x, value.y);
    // The sums are tested rather than width and height, since two finite floats can add up to
    // infinity.
    const Vector2 topRight(value.x + value.width, value.y + value.height);
    // Refused whole: half a rectangle would be a shape nobody asked for.
    if (!Shaped::AcceptFinite(*this, "ClipRect", bottomLeft) || !Shaped::AcceptFinite(*this, "ClipRect", topRight))
        return;
    // Each corner setter rebuilds by itself, so a change of both builds twice, the first time with
    // the old top right corner.
    set_ClipBottomLeft(bottomLeft);
    set_ClipTopRight(topRight);
}

void PixClippedSprite::set_ClipBottomLeft(Vector2 value)
{
    if (!(value != clipBottomLeft) || !Shaped::AcceptFinite(*this, "ClipBottomLeft", value))
        return;
    clipBottomLeft = value;
    Build();
    // Build returns early without a definition and then leaves the collider alone; this call fits
    // it in that case too.
    UpdateCollider();
}

void PixClippedSprite::set_ClipTopRight(Vector2 value)
{
    if (!(value != clipTopRight) || !Shaped::AcceptFinite(*this, "ClipTopRight", value))
        return;
    clipTopRight = value;
    Build();
    UpdateCollider();
}

void PixClippedSprite::set_CreateBoxCollider(bool value)
{
    if (value == createBoxCollider)
        return;
    createBoxCollider = value;
    UpdateCollider();
}

// Fills vertices, texture coordinates and collider bounds in place; the caller sends them to the
// mesh. The arrays must already have the four entries made by Build.
void PixClippedSprite::WriteGeometry()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    float offsetZ = 0.0f, extentZ = 0.5f;
    Shaped::ColliderDepth(*this, offsetZ, extentZ);
    const bool written =
        PixSpriteGeometry::WriteClippedGeometry(meshVertices, meshUvs, 0, boundsCenter, boundsExtents, definition,
                                                scale, clipBottomLeft, clipTopRight, offsetZ, extentZ);
    // Normals and tangents are blended over the cut quad, whose opposite corners are vertices 0
    // and 3. With both channels empty there is nothing to blend.
    if (written &&
        (Nakri::Array<Vector3>::LengthOf(meshNormals) > 0 || Nakri::Array<Vector4>::LengthOf(meshTangents) > 0))
        PixSpriteGeometry::InterpolateCornerNormals(meshVertices, definition->vertexNormals, definition->vertexTangents,
                                                    meshNormals, meshTangents, meshVertices->GetData()[0],
                                                    meshVertices->GetData()[3]);
    // A definition that cannot be clipped as a plain quad has its vertices collapsed, while the
    // array lengths still match the mesh.
    if (!written || !Shaped::IsPlainQuad(definition))
        Shaped::Collapse(meshVertices);
}

void PixClippedSprite::FillColours()
{
    // Without a four-vertex definition the colours stay as they were. A missing collection
    // instance counts as not premultiplied.
    PixSpriteDefinition* definition = get_CurrentSprite();
    if (definition == nullptr || definition->VertexCount() != 4)
        return;
    const bool premultiplied = collectionInstance && collectionInstance->premultipliedAlpha;
    PixSpriteGeometry::WriteSpriteColors(meshColors, 0, 4, color, alphaMultiplier, premultiplied);
}

// Indices are not sent again, because a change of clip or scale moves the four vertices without
// changing how Build joined them. The bounds are adjusted last, after the new vertices are in the
// mesh.
void PixClippedSprite::GeometryPass()
{
    if (Nakri::Array<Vector3>::LengthOf(meshVertices) == 0 || !mesh)
    {
        Build();
        return;
    }
    WriteGeometry();
    mesh->set_vertices(meshVertices);
    mesh->set_uv(meshUvs);
    mesh->set_normals(meshNormals);
    mesh->set_tangents(meshTangents);
    Shaped::AdjustBounds(*this, mesh.Get());
}

void PixClippedSprite::UpdateColors()
{
    if (Nakri::Array<Color32>::LengthOf(meshColors) == 0 || !mesh)
    {
        Build();
        return;
    }
    FillColours();
    mesh->set_colors32(meshColors);
}

// With no definition it logs and leaves the previous arrays and mesh untouched. Otherwise all
// channels are replaced together, so their lengths agree.
void PixClippedSprite::Build()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    if (definition == nullptr)
    {
        PixUtil::LogError("The clipped sprite on '" + Shaped::NameOf(*this) + "' has no current sprite definition");
        return;
    }
    meshUvs = Nakri::Array<Vector2>::New(4);
    meshVertices = Nakri::Array<Vector3>::New(4);
    meshColors = Nakri::Array<Color32>::New(4);
    meshNormals = Shaped::ChannelArray(definition->vertexNormals, 4);
    meshTangents = Shaped::ChannelArray(definition->vertexTangents, 4);
    WriteGeometry();
    FillColours();
    // An existing mesh is emptied and reused, so holders of the mesh keep a valid reference.
    if (!mesh)
        mesh = NewGeneratedMesh();
    else
        mesh->Clear();
    auto* indices = Nakri::Array<int32_t>::New(6);
    PixSpriteGeometry::WriteClippedIndices(indices, 0, 0, definition);
    Shaped::GiveBuiltMesh(*this, mesh.Get(), meshVertices, meshColors, meshUvs, meshNormals, meshTangents, indices);
    UpdateCollider();
    UpdateMaterial();
}

void PixClippedSprite::UpdateMaterial()
{
    Shaped::UpdateMaterial(*this);
}

void PixClippedSprite::UpdateCollider()
{
    Shaped::FitBoxCollider(*this, createBoxCollider, boundsCenter, boundsExtents);
}

// Moves the minimum and maximum corners of the untrimmed bounds by local deltas. Width 2 centred
// on 0 at scale 1, with maxDelta.x 1, becomes width 3: fx is 1.5, the position moves by 0.5, and
// the edges go from -1 and 1 to -1 and 2.
void PixClippedSprite::ReshapeBounds(Vector3 minDelta, Vector3 maxDelta)
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    if (definition == nullptr || Nakri::Array<Vector3>::LengthOf(definition->untrimmedMeshBounds) < 2)
    {
        PixUtil::LogError("The clipped sprite on '" + Shaped::NameOf(*this) + "' has no sprite definition to reshape");
        return;
    }
    const Vector3 c = definition->untrimmedMeshBounds->GetData()[0];
    const Vector3 s = definition->untrimmedMeshBounds->GetData()[1];
    // The size is a divisor below, so zero is refused before anything changes.
    if (s.x == 0.0f || s.y == 0.0f || !Shaped::IsFinite(Vector2(s.x, s.y)))
    {
        PixUtil::LogError("The clipped sprite on '" + Shaped::NameOf(*this) +
                          "' has a zero-sized sprite; it cannot be reshaped");
        return;
    }
    const Vector3 a(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
    // The half size uses the absolute scale, so this is the lower corner even for a mirrored
    // sprite.
    const Vector2 oldMin(scale.x * c.x - 0.5f * a.x * s.x, scale.y * c.y - 0.5f * a.y * s.y);
    const Vector2 newSize(a.x * s.x + maxDelta.x - minDelta.x, a.y * s.y + maxDelta.y - minDelta.y);
    auto factor = [](float newLength, float length, float texel, float axisScale, float& delta)
    {
        float f = newLength / length;
        // Shrinking below a tenth of a texel, or past the opposite edge, keeps the old scale and
        // cancels the minimum delta on that axis.
        if (f * length < 0.1f * texel && f < axisScale)
        {
            f = axisScale;
            delta = 0.0f;
        }
        // Returns a ratio to the old scale, so multiplying the signed scale by it keeps the
        // mirroring; a zero scale stays zero instead of dividing.
        return CorvaEngine::Mathf::Approximately(axisScale, 0.0f) ? 0.0f : f / axisScale;
    };
    const float fx = factor(newSize.x, s.x, definition->unitsPerTexel.x, a.x, minDelta.x);
    const float fy = factor(newSize.y, s.y, definition->unitsPerTexel.y, a.y, minDelta.y);
    // Scaling about the position would carry the lower corner to oldMin * fx; this shift puts it
    // at oldMin + minDelta.
    const Vector2 target(minDelta.x + oldMin.x - oldMin.x * fx, minDelta.y + oldMin.y - oldMin.y * fy);
    CorvaEngine::Transform* transform = get_transform();
    transform->set_position(transform->TransformPoint(Vector3(target.x, target.y, 0.0f)));
    set_Scale(Vector3(fx * scale.x, fy * scale.y, scale.z));
}

// The mesh and its channel arrays are not listed as fields; Awake and Build make them.
void PixClippedSprite::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixClippedSprite>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&Shaped::RequireMeshFilter)
        .Field("clipBottomLeft", &PixClippedSprite::clipBottomLeft)
        .Field("clipTopRight", &PixClippedSprite::clipTopRight)
        .Field("clipRectCache", &PixClippedSprite::clipRectCache)
        .Field("createBoxCollider", &PixClippedSprite::createBoxCollider)
        .Field("boundsCenter", &PixClippedSprite::boundsCenter)
        .Field("boundsExtents", &PixClippedSprite::boundsExtents)
        .Method<&PixClippedSprite::Awake>("Awake")
        .Method<&PixClippedSprite::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
