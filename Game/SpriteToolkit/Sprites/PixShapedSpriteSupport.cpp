/*
 * Steps that a sprite with its own mesh, dimensions and box bounds runs on itself while it builds,
 * updates or is reshaped. The functions keep no state: they read the sprite's fields and its
 * current definition, and write back to its collider, renderer, mesh filter or transform.
 * Colliders have to be adopted before their depth can be read or a box fitted. A finished mesh
 * goes through GiveBuiltMesh, while ReshapeDimensions moves the transform and leaves storing the
 * new dimensions to its caller.
 */
#include "Game/SpriteToolkit/Sprites/PixShapedSpriteSupport.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Transform.h"

#include <cmath>

namespace PixToolkit::ShapedSprite
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

void RequireMeshFilter(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = CorvaEngine::MeshFilter::StaticClass()->GetSystemType();
}

std::string NameOf(PixBaseSprite& sprite)
{
    CorvaEngine::GameObject* gameObject = sprite.get_gameObject();
    return gameObject != nullptr ? System::String::ToUtf8(gameObject->get_name()) : std::string();
}

void ColliderDepth(PixBaseSprite& sprite, float& offsetZ, float& extentZ)
{
    // These values stay when no 3D box is held, which gives a shape one unit deep around z = 0.
    offsetZ = 0.0f;
    extentZ = 0.5f;
    if (sprite.boxCollider)
    {
        offsetZ = sprite.boxCollider->get_center().z;
        // A collider's size is a full length and extents are halves, so a box 3 deep gives 1.5.
        // FitBoxCollider doubles the extents again when it writes a size.
        extentZ = sprite.boxCollider->get_size().z * 0.5f;
    }
}

void FitBoxCollider(PixBaseSprite& sprite, bool createBoxCollider, Vector3 boundsCenter, Vector3 boundsExtents)
{
    // With the flag off the box keeps its last size; it is neither removed nor shrunk.
    if (!createBoxCollider)
        return;
    PixSpriteDefinition* definition = sprite.get_CurrentSprite();
    if (definition == nullptr)
        return;
    // A box is fitted when it is already held and matches the physics kind. None is added here, so
    // a definition of one kind on an object with the other kind's box changes nothing.
    if (definition->physicsKind == PixSpritePhysicsKind::Physics3D && sprite.boxCollider)
    {
        sprite.boxCollider->set_size(boundsExtents * 2.0f);
        sprite.boxCollider->set_center(boundsCenter);
    }
    else if (definition->physicsKind == PixSpritePhysicsKind::Physics2D && sprite.boxCollider2D)
    {
        sprite.boxCollider2D->set_size(Vector2(2.0f * boundsExtents.x, 2.0f * boundsExtents.y));
        sprite.boxCollider2D->set_offset(Vector2(boundsCenter.x, boundsCenter.y));
    }
}

void AdoptBoxColliders(PixBaseSprite& sprite)
{
    // A collider already held wins over the one on the object, so calling this again replaces
    // nothing.
    if (!sprite.boxCollider)
        sprite.boxCollider = sprite.GetComponent<CorvaEngine::BoxCollider>();
    if (!sprite.boxCollider2D)
        sprite.boxCollider2D = sprite.GetComponent<CorvaEngine::BoxCollider2D>();
}

void UpdateMaterial(PixBaseSprite& sprite)
{
    PixSpriteDefinition* definition = sprite.get_CurrentSprite();
    auto* renderer = sprite.GetComponent<CorvaEngine::Renderer>();
    if (definition == nullptr || renderer == nullptr)
        return;
    CorvaEngine::Material* material = definition->materialInstance.Get();
    // Comparing first keeps repeated updates from assigning the same material again.
    if (CorvaEngine::Object::op_Inequality(renderer->get_sharedMaterial(), material))
        renderer->set_material(material);
}

void GiveToFilter(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh)
{
    if (auto* filter = sprite.GetComponent<CorvaEngine::MeshFilter>())
        filter->set_mesh(mesh);
}

void GiveBuiltMesh(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh, Nakri::Array<Vector3>* vertices,
                   Nakri::Array<CorvaEngine::Color32>* colours, Nakri::Array<Vector2>* uvs,
                   Nakri::Array<Vector3>* normals, Nakri::Array<CorvaEngine::Vector4>* tangents,
                   Nakri::Array<int32_t>* triangles)
{
    // The vertices go in before the triangles that index them, and before AdjustBounds, which
    // recalculates the box from the mesh.
    mesh->set_vertices(vertices);
    mesh->set_colors32(colours);
    mesh->set_uv(uvs);
    mesh->set_normals(normals);
    mesh->set_tangents(tangents);
    mesh->set_triangles(triangles);
    AdjustBounds(sprite, mesh);
    GiveToFilter(sprite, mesh);
}

void AdjustBounds(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh)
{
    mesh->RecalculateBounds();
    // The push starts from freshly recalculated bounds, so repeated calls do not add up the
    // sorting offset.
    mesh->set_bounds(PixBaseSprite::AdjustedMeshBounds(mesh->get_bounds(), sprite.sortOrder));
}

bool IsPlainQuad(PixSpriteDefinition* definition)
{
    // The null test has to stay first, because the other tests read through the pointer.
    return definition != nullptr && definition->VertexCount() == 4 && !definition->nonQuadGeometry &&
           definition->HasUsableGeometry();
}

void Collapse(Nakri::Array<Vector3>* positions)
{
    // With every vertex at the origin the triangles have no area and nothing shows, yet the array
    // keeps its length and the indices stay valid.
    if (positions != nullptr)
        std::fill_n(positions->GetData(), positions->GetLength(), Vector3(0.0f, 0.0f, 0.0f));
}

bool IsFinite(Vector2 value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

bool AcceptFinite(PixBaseSprite& sprite, const char* setter, Vector2 value)
{
    if (IsFinite(value))
        return true;
    PixUtil::LogError(std::string(setter) + " of the sprite on '" + NameOf(sprite) +
                      "' takes finite values only; the value is ignored");
    return false;
}

bool ReshapeDimensions(PixBaseSprite& sprite, int32_t anchor, Vector2 dimensions, Vector3 minDelta, Vector3 maxDelta,
                       Vector2& newDimensions)
{
    PixSpriteDefinition* definition = sprite.get_CurrentSprite();
    if (definition == nullptr)
    {
        PixUtil::LogError("The sprite on '" + NameOf(sprite) + "' has no current sprite definition to reshape");
        return false;
    }
    const Vector2 unitsPerTexel = definition->unitsPerTexel;
    const Vector3 scale = sprite.scale;
    // The unscaled size in local units: 50 texels at 0.02 units per texel is 1 unit.
    const Vector2 size(dimensions.x * unitsPerTexel.x, dimensions.y * unitsPerTexel.y);
    // Both lengths are divisors in the factor step below, so zero has to stop here, before the
    // transform is touched.
    if (size.x == 0.0f || size.y == 0.0f || !IsFinite(size))
    {
        PixUtil::LogError("The sprite on '" + NameOf(sprite) +
                          "' has a zero size (dimensions or units per texel); it cannot be reshaped");
        return false;
    }
    const Vector2 scaled(size.x * scale.x, size.y * scale.y);
    // Anchors run left to right in rows from the bottom: 0 is lower left, 4 the centre, 8 upper
    // right. Any other number is treated as 0.
    static constexpr float kFractions[9][2] = {{0, 0},    {0.5f, 0}, {1, 0},    {0, 0.5f}, {0.5f, 0.5f},
                                               {1, 0.5f}, {0, 1},    {0.5f, 1}, {1, 1}};
    const float fx = anchor >= 0 && anchor <= 8 ? kFractions[anchor][0] : 0.0f;
    const float fy = anchor >= 0 && anchor <= 8 ? kFractions[anchor][1] : 0.0f;
    // The lower-left corner seen from the anchor: a scaled width of 2 with anchor 4 gives -1.
    const Vector2 oldMin(-fx * scaled.x, -fy * scaled.y);
    const Vector2 newSize(scaled.x + maxDelta.x - minDelta.x, scaled.y + maxDelta.y - minDelta.y);
    // Never narrower than a tenth of a texel: the axis keeps its scale.
    auto factor = [](float newLength, float length, float texel, float axisScale, float& delta)
    {
        // First the scale the axis would need, then its ratio to the present scale. With length 2,
        // scale 1.5 and a new length of 6, f is 3 and the result is 2.
        float f = newLength / length;
        // The second test limits the refusal to shrinking, so a shape that is already tiny can
        // still grow. Clearing delta keeps the refused axis from moving by it.
        if (std::fabs(length * f) < 0.1f * texel && std::fabs(f) < std::fabs(axisScale))
        {
            f = axisScale;
            delta = 0.0f;
        }
        return CorvaEngine::Mathf::Approximately(axisScale, 0.0f) ? 0.0f : f / axisScale;
    };
    // Both calls may clear a component of minDelta, so they have to run before target is computed
    // from it.
    const float kx = factor(newSize.x, size.x, unitsPerTexel.x, scale.x, minDelta.x);
    const float ky = factor(newSize.y, size.y, unitsPerTexel.y, scale.y, minDelta.y);
    // Moves the anchor so that the lower-left corner lands on its old place plus minDelta. With a
    // scaled width of 2, anchor 4, minDelta 0 and maxDelta 2, the ratio is 2 and target is 0 - 1 +
    // 2 = 1, so the shape spans -1 to 3.
    const Vector2 target(minDelta.x + oldMin.x - oldMin.x * kx, minDelta.y + oldMin.y - oldMin.y * ky);
    CorvaEngine::Transform* transform = sprite.get_transform();
    transform->set_position(transform->TransformPoint(Vector3(target.x, target.y, 0.0f)));
    // Written on success alone; after a false return the caller's value is unchanged.
    newDimensions = Vector2(kx * dimensions.x, ky * dimensions.y);
    return true;
}
} // namespace PixToolkit::ShapedSprite
