/*
 * Draws a sprite as a grid of 16 vertices that it writes into its own mesh. Build allocates the
 * channel arrays, fills them through SetIndices, SetGeometry and SetColours, and hands them to the
 * mesh, the collider and the renderer. The setters change one field and then refresh just the part
 * that depends on it, falling back to Build where the arrays or the mesh do not exist yet.
 * SetGeometry also produces the bounds that UpdateCollider reads, so geometry has to come before
 * the collider.
 */
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixShapedSpriteSupport.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace PixToolkit
{
// constinit makes this a constant-initialised object, so it is ready before any dynamic
// initialiser runs.
constinit Nakri::ClassInfo PixSlicedSprite::s_Class{Nakri::DescribeClass<PixSlicedSprite>("", "PixSlicedSprite")};

using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
namespace Shaped = ShapedSprite;

void PixSlicedSprite::Awake()
{
    BaseAwake();
    // The mesh reaches the filter before the early return below, so a sprite without a collection
    // still has one for a later Build to fill.
    mesh = NewGeneratedMesh();
    Shaped::GiveToFilter(*this, mesh.Get());
    // Adopted before Build, because SetGeometry takes its depth from the held 3D box.
    Shaped::AdoptBoxColliders(*this);
    if (!collection)
        return;
    // An id outside the collection falls back to the first sprite: with 5 sprites, both -1 and 5
    // become 0.
    if (spriteId < 0 || spriteId >= collection->get_SpriteCount())
        spriteId = 0;
    Build();
}

void PixSlicedSprite::OnDestroy()
{
    // The sprite generated this mesh itself in Awake or Build, so it also has to destroy it.
    if (mesh)
        CorvaEngine::Object::Destroy(mesh.Get());
}

void PixSlicedSprite::set_BorderOnly(bool value)
{
    if (value == borderOnly)
        return;
    borderOnly = value;
    // The flag changes which cells get triangles and so the length of the index array. The 16
    // vertices stay as they are, and the new triangles are enough for the mesh.
    SetIndices();
    if (mesh)
        mesh->set_triangles(meshIndices);
}

void PixSlicedSprite::set_Dimensions(Vector2 value)
{
    // An unchanged value returns before the finite test, and a refused one leaves the old
    // dimensions in place.
    if (!(value != dimensions) || !Shaped::AcceptFinite(*this, "Dimensions", value))
        return;
    dimensions = value;
    UpdateVertices();
    UpdateCollider();
}

void PixSlicedSprite::set_Anchor(int32_t value)
{
    if (value == anchor)
        return;
    anchor = value;
    UpdateVertices();
    UpdateCollider();
}

void PixSlicedSprite::set_CreateBoxCollider(bool value)
{
    if (value == createBoxCollider)
        return;
    // Switching on fits the box at once to the last bounds; switching off leaves it as it is.
    createBoxCollider = value;
    UpdateCollider();
}

void PixSlicedSprite::SetBorder(float left, float bottom, float right, float top)
{
    if (left == borderLeft && bottom == borderBottom && right == borderRight && top == borderTop)
        return;
    // Both pairs are tested before any field is written, so one bad number leaves all four borders
    // unchanged.
    if (!Shaped::AcceptFinite(*this, "SetBorder", Vector2(left, bottom)) ||
        !Shaped::AcceptFinite(*this, "SetBorder", Vector2(right, top)))
        return;
    borderLeft = left;
    borderBottom = bottom;
    borderRight = right;
    borderTop = top;
    UpdateVertices();
}

void PixSlicedSprite::SetIndices()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    int32_t vertices = 0, indices = 0;
    // Counting with the same definition and flag as the write below makes the array exactly as
    // long as the indices written. The vertex count is not needed, since the vertex arrays have a
    // fixed length.
    PixSpriteGeometry::CountSlicedGeometry(vertices, indices, definition, borderOnly);
    meshIndices = Nakri::Array<int32_t>::New(indices);
    PixSpriteGeometry::WriteSlicedIndices(meshIndices, 0, 0, definition, borderOnly);
}

void PixSlicedSprite::SetGeometry()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    float offsetZ = 0.0f, extentZ = 0.5f;
    Shaped::ColliderDepth(*this, offsetZ, extentZ);
    // Besides positions and UVs this call fills boundsCenter and boundsExtents, which
    // UpdateCollider uses afterwards.
    const bool written = PixSpriteGeometry::WriteSlicedGeometry(
        meshVertices, meshUvs, 0, boundsCenter, boundsExtents, definition, anchor, scale, dimensions,
        Vector2(borderLeft, borderBottom), Vector2(borderRight, borderTop), offsetZ, extentZ);
    // Testing written first keeps the definition from being read when no geometry was made.
    // Vertices 0 and 15 are opposite corners of the 4 x 4 grid, and the normals and tangents are
    // interpolated between them.
    if (written &&
        (Nakri::Array<Vector3>::LengthOf(meshNormals) > 0 || Nakri::Array<Vector4>::LengthOf(meshTangents) > 0))
        PixSpriteGeometry::InterpolateCornerNormals(meshVertices, definition->vertexNormals, definition->vertexTangents,
                                                    meshNormals, meshTangents, meshVertices->GetData()[0],
                                                    meshVertices->GetData()[15]);
    // A definition that cannot be sliced shows nothing rather than a distorted shape; its arrays
    // keep their lengths.
    if (!written || !Shaped::IsPlainQuad(definition))
        Shaped::Collapse(meshVertices);
}

void PixSlicedSprite::SetColours()
{
    const bool premultiplied = collectionInstance && collectionInstance->premultipliedAlpha;
    PixSpriteGeometry::WriteSpriteColors(meshColors, 0, Nakri::Array<Color32>::LengthOf(meshColors), color,
                                         alphaMultiplier, premultiplied);
}

void PixSlicedSprite::ConvertScale(PixSpriteDefinition* definition)
{
    // Cleared before the checks, so a conversion that fails is logged once and not tried again on
    // each build.
    convertScaleOnBuild = false;
    if (Nakri::Array<Vector3>::LengthOf(definition->untrimmedMeshBounds) < 2)
        return;
    const Vector3 centre = definition->untrimmedMeshBounds->GetData()[0];
    const Vector3 size = definition->untrimmedMeshBounds->GetData()[1];
    const Vector2 unitsPerTexel = definition->unitsPerTexel;
    // All four values are divisors further down.
    if (unitsPerTexel.x == 0.0f || unitsPerTexel.y == 0.0f || size.x == 0.0f || size.y == 0.0f)
    {
        PixUtil::LogError("The sliced sprite on '" + Shaped::NameOf(*this) +
                          "' cannot convert its scale: the sprite's size or units per texel are zero");
        return;
    }
    const float w = size.x, h = size.y;
    // Two positions match within one percent of the side: for a width of 2, less than 0.02 apart.
    auto near = [](float a, float b, float length) { return std::fabs(a - b) / length < 0.01f; };
    struct Placement
    {
        float x, y;
        int32_t anchor;
    };
    // The quad's centre, measured from its pivot, tells the anchor. A pivot at the bottom centre
    // puts the centre at (0, h / 2), which is anchor 1. The numbers are those ReshapeDimensions
    // uses.
    const Placement placements[] = {
        {0, -h / 2, 7},     {0, 0, 4},          {0, h / 2, 1}, {-w / 2, -h / 2, 8}, {-w / 2, 0, 5},
        {-w / 2, h / 2, 2}, {w / 2, -h / 2, 6}, {w / 2, 0, 3}, {w / 2, h / 2, 0},
    };
    int32_t found = -1;
    for (const Placement& placement : placements)
        if (near(centre.x, placement.x, w) && near(centre.y, placement.y, h))
        {
            found = placement.anchor;
            break;
        }
    if (found < 0)
    {
        PixUtil::LogError("The sliced sprite on '" + Shaped::NameOf(*this) +
                          "' has a scale-based set-up whose anchor is not recognised; it is centred");
        found = 4;
    }
    anchor = found;
    // A width of 2 units at 0.02 units per texel and scale 1.5 becomes 150 texels. The scale is
    // reset after this line; left in place it would be applied a second time.
    dimensions = Vector2(w / unitsPerTexel.x * scale.x, h / unitsPerTexel.y * scale.y);
    scale = Vector3(1.0f, 1.0f, 1.0f);
}

void PixSlicedSprite::Build()
{
    PixSpriteDefinition* definition = get_CurrentSprite();
    if (definition == nullptr)
    {
        // Returning here leaves the arrays, the mesh and the collider as the last build made them.
        PixUtil::LogError("The sliced sprite on '" + Shaped::NameOf(*this) + "' has no current sprite definition");
        return;
    }
    // Comes before the geometry, because it rewrites the anchor, dimensions and scale that
    // SetGeometry reads.
    if (convertScaleOnBuild)
        ConvertScale(definition);
    constexpr int32_t kVertices = PixSpriteGeometry::kSlicedVertexCount;
    meshUvs = Nakri::Array<Vector2>::New(kVertices);
    meshVertices = Nakri::Array<Vector3>::New(kVertices);
    meshColors = Nakri::Array<Color32>::New(kVertices);
    // Normals and tangents become empty arrays when the definition has none, and SetGeometry then
    // skips interpolating them.
    meshNormals = Shaped::ChannelArray(definition->vertexNormals, kVertices);
    meshTangents = Shaped::ChannelArray(definition->vertexTangents, kVertices);
    SetIndices();
    SetGeometry();
    SetColours();
    // An old mesh is cleared first, so that no earlier triangles or channels mix with the new
    // ones. A new one reaches the filter through GiveBuiltMesh.
    if (!mesh)
        mesh = NewGeneratedMesh();
    else
        mesh->Clear();
    Shaped::GiveBuiltMesh(*this, mesh.Get(), meshVertices, meshColors, meshUvs, meshNormals, meshTangents, meshIndices);
    UpdateCollider();
    UpdateMaterial();
}

void PixSlicedSprite::UpdateVertices()
{
    // Before the first build there is nothing to update. Build does the whole job, including the
    // collider, so the method ends there.
    if (Nakri::Array<Vector3>::LengthOf(meshVertices) == 0 || !mesh)
    {
        Build();
        return;
    }
    SetGeometry();
    // SetGeometry changed the arrays in place, so the mesh has to be given them again. Triangles
    // and colours do not depend on the shape and are left alone.
    mesh->set_vertices(meshVertices);
    mesh->set_uv(meshUvs);
    mesh->set_normals(meshNormals);
    mesh->set_tangents(meshTangents);
    Shaped::AdjustBounds(*this, mesh.Get());
    UpdateCollider();
}

void PixSlicedSprite::UpdateColors()
{
    if (Nakri::Array<Color32>::LengthOf(meshColors) == 0 || !mesh)
    {
        Build();
        return;
    }
    SetColours();
    mesh->set_colors32(meshColors);
}

void PixSlicedSprite::UpdateMaterial()
{
    Shaped::UpdateMaterial(*this);
}

void PixSlicedSprite::UpdateCollider()
{
    Shaped::FitBoxCollider(*this, createBoxCollider, boundsCenter, boundsExtents);
}

void PixSlicedSprite::ReshapeBounds(Vector3 minDelta, Vector3 maxDelta)
{
    Vector2 next;
    // The transform has already moved when this returns true; storing the dimensions then rebuilds
    // the shape around the new anchor point. On false neither has changed.
    if (Shaped::ReshapeDimensions(*this, anchor, dimensions, minDelta, maxDelta, next))
        set_Dimensions(next);
}

void PixSlicedSprite::Register(Nakri::ImageBuilder& image)
{
    // The mesh and its channel arrays are not registered as fields; Awake and Build make them
    // anew.
    image.Class<PixSlicedSprite>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&Shaped::RequireMeshFilter)
        .Field("dimensions", &PixSlicedSprite::dimensions)
        .Field("anchor", &PixSlicedSprite::anchor)
        .Field("borderOnly", &PixSlicedSprite::borderOnly)
        .Field("convertScaleOnBuild", &PixSlicedSprite::convertScaleOnBuild)
        .Field("borderTop", &PixSlicedSprite::borderTop)
        .Field("borderBottom", &PixSlicedSprite::borderBottom)
        .Field("borderLeft", &PixSlicedSprite::borderLeft)
        .Field("borderRight", &PixSlicedSprite::borderRight)
        .Field("createBoxCollider", &PixSlicedSprite::createBoxCollider)
        .Field("boundsCenter", &PixSlicedSprite::boundsCenter)
        .Field("boundsExtents", &PixSlicedSprite::boundsExtents)
        .Method<&PixSlicedSprite::Awake>("Awake")
        .Method<&PixSlicedSprite::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
