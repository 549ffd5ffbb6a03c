/*
 * Turns a sprite definition, a size and an anchor into a mesh of repeated tiles. The size and
 * anchor setters reach Build through UpdateVertices; Build counts the geometry, fills the arrays,
 * hands them to the mesh and then refreshes collider and material. A colour change takes a shorter
 * path that reuses the arrays of the last build. Build also writes the bounds, so a collider
 * update without a build works from the last ones.
 */
#include "Game/SpriteToolkit/Sprites/PixTiledSprite.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixShapedSpriteSupport.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTiledSprite::s_Class{Nakri::DescribeClass<PixTiledSprite>("", "PixTiledSprite")};

using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
namespace Shaped = ShapedSprite;

void PixTiledSprite::Awake()
{
    // The mesh has to exist and be handed to the filter before Build fills it. Without a
    // collection Awake stops at that point, with no geometry built.
    BaseAwake();
    mesh = NewGeneratedMesh();
    Shaped::GiveToFilter(*this, mesh.Get());
    if (!collection)
        return;
    // An index that does not fit the collection falls back to the first sprite: 12 in a collection
    // of 10 becomes 0.
    if (spriteId < 0 || spriteId >= collection->get_SpriteCount())
        spriteId = 0;
    Build();
    // Taken after the first build: they count from the next one.
    Shaped::AdoptBoxColliders(*this);
}

void PixTiledSprite::OnDestroy()
{
    if (mesh)
        CorvaEngine::Object::Destroy(mesh.Get());
}

void PixTiledSprite::set_Dimensions(Vector2 value)
{
    // Comparing first spares an unchanged size the rebuild. A value that AcceptFinite turns down
    // leaves the old size in place.
    if (!(value != dimensions) || !Shaped::AcceptFinite(*this, "Dimensions", value))
        return;
    dimensions = value;
    UpdateVertices();
    // A completed Build has already fitted the collider; this call also covers a Build that
    // returned early, using the bounds of the last full one.
    UpdateCollider();
}

void PixTiledSprite::set_Anchor(int32_t value)
{
    if (value == anchor)
        return;
    anchor = value;
    UpdateVertices();
    UpdateCollider();
}

void PixTiledSprite::set_CreateBoxCollider(bool value)
{
    if (value == createBoxCollider)
        return;
    createBoxCollider = value;
    UpdateCollider();
}

void PixTiledSprite::FillColours()
{
    // The arrays hold the tile count's vertices after every build.
    const int32_t vertices = Nakri::Array<Color32>::LengthOf(meshColors);
    const bool premultiplied = collectionInstance && collectionInstance->premultipliedAlpha;
    PixSpriteGeometry::WriteSpriteColors(meshColors, 0, vertices, color, alphaMultiplier, premultiplied);
}

void PixTiledSprite::Build()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    if (definition == nullptr)
    {
        PixUtil::LogError("The tiled sprite on '" + Shaped::NameOf(*this) + "' has no current sprite definition");
        return;
    }
    int32_t vertices = 0, indices = 0;
    PixSpriteGeometry::CountTiledGeometry(vertices, indices, definition, dimensions);
    // At four vertices a tile, 16383 tiles need 65532 and pass, while 16384 need 65536 and are
    // refused. The check comes before the arrays are touched, so they still match the mesh that
    // stays in use.
    if (vertices > kMaxVertexCount)
    {
        PixUtil::LogError("The tiled sprite on '" + Shaped::NameOf(*this) + "' would need " + std::to_string(vertices) +
                          " vertices, more than a mesh holds; it keeps its last mesh");
        return;
    }
    // These three arrays are allocated together, so the length of meshUvs stands for all three. An
    // unchanged tile count reuses them.
    if (meshUvs == nullptr || meshUvs->GetLength() != vertices)
    {
        meshUvs = Nakri::Array<Vector2>::New(vertices);
        meshVertices = Nakri::Array<Vector3>::New(vertices);
        meshColors = Nakri::Array<Color32>::New(vertices);
    }
    if (meshIndices == nullptr || meshIndices->GetLength() != indices)
        meshIndices = Nakri::Array<int32_t>::New(indices);
    meshNormals = Shaped::ChannelArray(definition->vertexNormals, vertices);
    meshTangents = Shaped::ChannelArray(definition->vertexTangents, vertices);

    float offsetZ = 0.0f, extentZ = 0.5f;
    Shaped::ColliderDepth(*this, offsetZ, extentZ);
    // No tiles (nothing to tile, or a count already refused and logged):
    // an empty mesh.
    boundsCenter = boundsExtents = Vector3(0.0f, 0.0f, 0.0f);
    if (vertices > 0)
    {
        PixSpriteGeometry::WriteTiledGeometry(meshVertices, meshUvs, 0, boundsCenter, boundsExtents, definition, anchor,
                                              scale, dimensions, offsetZ, extentZ);
        PixSpriteGeometry::WriteTiledIndices(meshIndices, 0, 0, definition, dimensions);
    }
    // Length 0 marks a channel the sprite does not carry; with neither normals nor tangents there
    // is nothing to interpolate.
    if (vertices > 0 && (meshNormals->GetLength() > 0 || meshTangents->GetLength() > 0))
    {
        // Corners from the definition's quad stretched by the size, not the
        // generated rectangle's own corners.
        const Vector3 p0 = definition->vertexPositions->GetData()[0];
        const Vector3 p3 = definition->vertexPositions->GetData()[3];
        const Vector2 unitsPerTexel = definition->unitsPerTexel;
        // With p0.x = -0.5, a width of 100, 0.01 units per texel and scale 2, min.x is -0.5 * 100
        // * 0.01 * 2 = -1.
        const Vector3 min(p0.x * dimensions.x * unitsPerTexel.x * scale.x,
                          p0.y * dimensions.y * unitsPerTexel.y * scale.y, 0.0f);
        const Vector3 max(p3.x * dimensions.x * unitsPerTexel.x * scale.x,
                          p3.y * dimensions.y * unitsPerTexel.y * scale.y, 0.0f);
        PixSpriteGeometry::InterpolateCornerNormals(meshVertices, definition->vertexNormals, definition->vertexTangents,
                                                    meshNormals, meshTangents, min, max);
    }
    FillColours();

    if (!mesh)
        mesh = NewGeneratedMesh();
    else
        mesh->Clear();
    Shaped::GiveBuiltMesh(*this, mesh.Get(), meshVertices, meshColors, meshUvs, meshNormals, meshTangents, meshIndices);
    // Has to follow WriteTiledGeometry, which fills in the bounds the collider is fitted to.
    UpdateCollider();
    UpdateMaterial();
}

void PixTiledSprite::UpdateColors()
{
    // Before a first successful build, or with zero tiles, there are no colours to refill, so the
    // whole mesh is built instead.
    if (Nakri::Array<Color32>::LengthOf(meshColors) == 0 || !mesh)
    {
        Build();
        return;
    }
    FillColours();
    mesh->set_colors32(meshColors);
}

void PixTiledSprite::UpdateMaterial()
{
    Shaped::UpdateMaterial(*this);
}

void PixTiledSprite::UpdateCollider()
{
    Shaped::FitBoxCollider(*this, createBoxCollider, boundsCenter, boundsExtents);
}

void PixTiledSprite::ReshapeBounds(Vector3 minDelta, Vector3 maxDelta)
{
    Vector2 next;
    // Going through the setter gives a reshaped size the same finite check and rebuild as one set
    // directly.
    if (Shaped::ReshapeDimensions(*this, anchor, dimensions, minDelta, maxDelta, next))
        set_Dimensions(next);
}

void PixTiledSprite::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixTiledSprite>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&Shaped::RequireMeshFilter)
        .Field("dimensions", &PixTiledSprite::dimensions)
        .Field("anchor", &PixTiledSprite::anchor)
        .Field("createBoxCollider", &PixTiledSprite::createBoxCollider)
        .Field("boundsCenter", &PixTiledSprite::boundsCenter)
        .Field("boundsExtents", &PixTiledSprite::boundsExtents)
        .Method<&PixTiledSprite::Awake>("Awake")
        .Method<&PixTiledSprite::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
