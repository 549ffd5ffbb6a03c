/*
 * Builds a single rectangle mesh from a size, an anchor and a depth, and keeps a thin box collider
 * matched to it. Build does the whole job: it finds the mesh filter, reuses or creates the shared
 * mesh, has FillMesh write the geometry, then fits or removes the collider. ReshapeBounds changes
 * the size, moves the object to suit and runs Build again. OnDestroy disposes of the filter's
 * mesh.
 */
#include "Game/SpriteToolkit/UI/PixUIMask.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUIMask::s_Class{Nakri::DescribeClass<PixUIMask>("", "PixUIMask")};

using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// In the same corner order as the vertices in FillMesh: lower left, lower right, upper left, upper
// right. The two must change together.
constexpr Vector2 kMaskUVs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};

// The anchor's place in the rectangle as fractions of its width and height;
// codes outside the table put the origin at the lower left.
Vector3 AnchorFractions(int32_t anchor)
{
    if (anchor < 0 || anchor > 8)
        return Vector3();
    // Codes run left to right, then bottom to top. Code 5 gives 5 % 3 = 2 and 5 / 3 = 1, so (1.0,
    // 0.5), the middle of the right edge.
    return Vector3(0.5f * float(anchor % 3), 0.5f * float(anchor / 3), 0.0f);
}

// The filter it fills; the scripting API has no mesh renderer class to name.
void RequireFilter(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = CorvaEngine::MeshFilter::StaticClass()->GetSystemType();
}
} // namespace

CorvaEngine::MeshFilter* PixUIMask::Filter()
{
    // A failed lookup leaves the reference empty, so a filter added later is still found by the
    // next call.
    if (!meshFilter)
        meshFilter = GetComponent<CorvaEngine::MeshFilter>();
    return meshFilter ? meshFilter.Get() : nullptr;
}

void PixUIMask::FillMesh(CorvaEngine::Mesh* mesh)
{
    const float w = size.x, h = size.y;
    const Vector3 fractions = AnchorFractions(anchor);
    // The lower-left corner, placed so that the anchor point falls on the object's origin: anchor
    // 4 with size (1, 1) gives (-0.5, -0.5).
    const Vector3 o(-fractions.x * w, -fractions.y * h, 0.0f);
    const Vector3 vertices[4] = {o + Vector3(0.0f, 0.0f, -depth), o + Vector3(w, 0.0f, -depth),
                                 o + Vector3(0.0f, h, -depth), o + Vector3(w, h, -depth)};
    mesh->set_vertices(Nakri::Array<Vector3>::NewCopying(4, vertices, 4));
    mesh->set_uv(Nakri::Array<Vector2>::NewCopying(4, kMaskUVs, 4));
    mesh->set_triangles(Nakri::Array<int32_t>::NewCopying(6, kQuadTriangleIndices, 6));
    // At the object's plane, not at the quad's depth.
    CorvaEngine::Bounds bounds;
    bounds.SetMinMax(o, o + Vector3(w, h, 0.0f));
    mesh->set_bounds(bounds);
}

void PixUIMask::Build()
{
    CorvaEngine::MeshFilter* filter = Filter();
    if (filter == nullptr)
    {
        PixUtil::LogError("PixUIMask needs a mesh filter on its game object");
        return;
    }
    CorvaEngine::Mesh* mesh = filter->get_sharedMesh();
    if (!CorvaEngine::Object::IsAlive(mesh))
    {
        mesh = PixUtil::CreateMesh();
        mesh->set_hideFlags(PixBaseSprite::kGeneratedMeshFlags);
        FillMesh(mesh);
        filter->set_sharedMesh(mesh);
    }
    else
        FillMesh(mesh);

    if (createBoxCollider)
    {
        // A collider already on the object is taken over before a new one is added, so repeated
        // builds don't pile up colliders.
        if (!boxCollider)
            boxCollider = GetComponent<CorvaEngine::BoxCollider>();
        if (!boxCollider)
            boxCollider = get_gameObject()->AddComponent<CorvaEngine::BoxCollider>();
        const CorvaEngine::Bounds bounds = mesh->get_bounds();
        // The mesh bounds lie at z 0, so only their x and y are used; the box goes to the quad's
        // own depth.
        boxCollider->set_center(Vector3(bounds.get_center().x, bounds.get_center().y, -depth));
        boxCollider->set_size(Vector3(bounds.get_size().x, bounds.get_size().y, kColliderDepth));
        return;
    }
    // With the option off, a box collider found on the object is removed even if Build did not add
    // it.
    if (CorvaEngine::BoxCollider* box = GetComponent<CorvaEngine::BoxCollider>())
        CorvaEngine::Object::DestroyImmediate(box);
    boxCollider = nullptr;
}

void PixUIMask::ReshapeBounds(Vector3 minDelta, Vector3 maxDelta)
{
    if (!PixUIAcceptFinite("PixUIMask.ReshapeBounds", minDelta) ||
        !PixUIAcceptFinite("PixUIMask.ReshapeBounds", maxDelta))
        return;
    const Vector3 s(size.x, size.y, 0.0f);
    const Vector3 o = -Vector3::Scale(AnchorFractions(anchor), s);
    const Vector3 n = s + maxDelta - minDelta;
    auto scaled = [](float newLength, float offset, float length)
    { return CorvaEngine::Mathf::Approximately(length, 0.0f) ? 0.0f : newLength * offset / length; };
    // The lower-left corner's offset from the anchor at the new size. A length near zero yields 0
    // instead of a division by zero.
    const Vector3 moved(scaled(n.x, o.x, s.x), scaled(n.y, o.y, s.y), 0.0f);
    // The shift that puts both corners where the deltas ask. With anchor 4, size (2, 2), no
    // minDelta and maxDelta (2, 0), o is (-1, -1), n is (4, 2) and moved is (-2, -1); the object
    // shifts by (1, 0) and the left edge stays put.
    const Vector3 local = o + minDelta - moved;
    CorvaEngine::Transform* transform = get_transform();
    transform->set_position(transform->TransformPoint(Vector3(local.x, local.y, 0.0f)));
    // Build reads size, so the new value must be stored first.
    size = Vector2(n.x, n.y);
    Build();
}

void PixUIMask::OnDestroy()
{
    CorvaEngine::MeshFilter* filter = Filter();
    if (filter != nullptr)
        PixUtil::DestroyImmediate(filter->get_sharedMesh());
}

void PixUIMask::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUIMask>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireFilter)
        .Field("anchor", &PixUIMask::anchor)
        .Field("size", &PixUIMask::size)
        .Field("depth", &PixUIMask::depth)
        .Field("createBoxCollider", &PixUIMask::createBoxCollider)
        .Field("meshFilter", &PixUIMask::meshFilter, Nakri::kFieldPrivate)
        .Field("boxCollider", &PixUIMask::boxCollider, Nakri::kFieldPrivate)
        .Method<&PixUIMask::Build>("Build")
        .Method<&PixUIMask::ReshapeBounds>("ReshapeBounds")
        .Method<&PixUIMask::Awake>("Awake")
        .Method<&PixUIMask::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
