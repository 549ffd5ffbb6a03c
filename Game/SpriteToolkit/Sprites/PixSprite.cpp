/*
 * Draws one definition of a collection as a mesh that the sprite owns, copying positions and
 * colours into its own arrays while UVs and triangles come straight from the definition. Build
 * allocates the arrays anew and also sets material and collider; UpdateGeometry refits the arrays,
 * and UpdateVertices and UpdateColors rewrite single channels. When nothing can be drawn,
 * ShowNothing empties the arrays, and their zero length makes the smaller updates return early
 * until a build or full refresh fills them. Resizing works through the sprite's scale and the
 * transform's position.
 */
#include "Game/SpriteToolkit/Sprites/PixSprite.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>
#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSprite::s_Class{Nakri::DescribeClass<PixSprite>("", "PixSprite")};

using CorvaEngine::Color32;
using CorvaEngine::Object;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

namespace
{
template <class T> Nakri::Array<T>* Resized(Nakri::Array<T>* array, int32_t length)
{
    // An array of the right length is reused. The null test matters for length 0, where a null
    // array would otherwise pass as a match and be dereferenced later.
    return Nakri::Array<T>::LengthOf(array) == length && array != nullptr ? array : Nakri::Array<T>::New(length);
}
} // namespace

void PixSprite::CreateMesh()
{
    mesh = NewGeneratedMesh();
    if (auto* filter = GetComponent<CorvaEngine::MeshFilter>())
        filter->set_mesh(mesh.Get());
}

void PixSprite::Awake()
{
    BaseAwake();
    CreateMesh();
    // Without a collection the sprite keeps its empty mesh until a later Build.
    if (!collection)
        return;
    // An id that the collection does not have becomes 0, its first sprite.
    if (spriteId < 0 || spriteId >= collection->get_SpriteCount())
        spriteId = 0;
    Build();
}

void PixSprite::OnDestroy()
{
    if (mesh)
        Object::Destroy(mesh.Get());
    if (meshColliderMesh)
        Object::Destroy(meshColliderMesh.Get());
}

void PixSprite::ShowNothing()
{
    // Empty arrays rather than null, so GetCurrentVertexCount gives 0 and the update methods see
    // that there is nothing to rewrite.
    meshVertices = Nakri::Array<Vector3>::New(0);
    meshColors = Nakri::Array<Color32>::New(0);
    meshNormals = Nakri::Array<Vector3>::New(0);
    meshTangents = Nakri::Array<Vector4>::New(0);
    if (mesh)
        mesh->Clear();
}

void PixSprite::FitChannelArrays(PixSpriteDefinition* definition)
{
    const int32_t normals = Nakri::Array<Vector3>::LengthOf(definition->vertexNormals);
    const int32_t tangents = Nakri::Array<Vector4>::LengthOf(definition->vertexTangents);
    // The arrays follow the definition: four normals give length 4, none gives an empty array that
    // is still not null.
    meshNormals = Resized(meshNormals, normals);
    meshTangents = Resized(meshTangents, tangents);
}

void PixSprite::RewriteMesh(PixSpriteDefinition* definition, bool trianglesLast)
{
    // Fills the arrays before the mesh receives them; their lengths must already fit the
    // definition.
    SetPositions(meshVertices, meshNormals, meshTangents);
    SetColors(meshColors);
    // The new definition may have fewer vertices than the old one, so the old triangles have to go
    // before the shorter vertex array comes in.
    mesh->Clear();
    mesh->set_vertices(meshVertices);
    mesh->set_normals(meshNormals);
    mesh->set_tangents(meshTangents);
    mesh->set_colors32(meshColors);
    mesh->set_uv(definition->vertexUvs);
    // A build gives the triangles before the bounds, a full refresh after.
    if (!trianglesLast)
        mesh->set_triangles(definition->triangleIndices);
    mesh->set_bounds(AdjustedMeshBounds(GetBounds(), sortOrder));
    if (trianglesLast)
        mesh->set_triangles(definition->triangleIndices);
}

void PixSprite::Build()
{
    PixSpriteDefinition* definition = DrawableDefinition();
    // The mesh is made even when there is nothing to draw, so the filter has one in either case.
    if (!mesh)
        CreateMesh();
    if (definition == nullptr)
    {
        ShowNothing();
        return;
    }
    const int32_t count = definition->VertexCount();
    // A build replaces the arrays even if their lengths would fit, unlike UpdateGeometry, which
    // keeps those that do.
    meshVertices = Nakri::Array<Vector3>::New(count);
    meshColors = Nakri::Array<Color32>::New(count);
    meshNormals = Nakri::Array<Vector3>::New(Nakri::Array<Vector3>::LengthOf(definition->vertexNormals));
    meshTangents = Nakri::Array<Vector4>::New(Nakri::Array<Vector4>::LengthOf(definition->vertexTangents));
    RewriteMesh(definition, false);
    UpdateMaterial();
    CreateCollider();
}

void PixSprite::UpdateGeometry()
{
    // Creating the mesh is left to Awake and Build; a refresh before them does nothing.
    if (!mesh)
        return;
    PixSpriteDefinition* definition = DrawableDefinition();
    if (definition == nullptr)
    {
        ShowNothing();
        return;
    }
    const int32_t count = definition->VertexCount();
    // Vertices and colours are replaced together so their lengths stay equal. Going from a
    // 4-vertex to a 6-vertex definition gives two new arrays of 6.
    if (Nakri::Array<Vector3>::LengthOf(meshVertices) != count || meshVertices == nullptr)
    {
        meshVertices = Nakri::Array<Vector3>::New(count);
        meshColors = Nakri::Array<Color32>::New(count);
    }
    FitChannelArrays(definition);
    RewriteMesh(definition, true);
}

void PixSprite::UpdateVertices()
{
    // Length 0 means that the sprite was never built or last showed nothing; both need Build or
    // UpdateGeometry, not this method.
    if (!mesh || Nakri::Array<Vector3>::LengthOf(meshVertices) == 0)
        return;
    PixSpriteDefinition* definition = DrawableDefinition();
    if (definition == nullptr)
    {
        ShowNothing();
        return;
    }
    // The channel arrays mirror what the mesh was last given: an empty
    // channel that stays empty needs no write.
    const bool hadNormals = Nakri::Array<Vector3>::LengthOf(meshNormals) > 0;
    const bool hadTangents = Nakri::Array<Vector4>::LengthOf(meshTangents) > 0;
    // Has to follow the two flags above, since it may replace the arrays they look at. The vertex
    // array is not refitted here, so a definition with another vertex count needs UpdateGeometry.
    FitChannelArrays(definition);
    SetPositions(meshVertices, meshNormals, meshTangents);
    mesh->set_vertices(meshVertices);
    // Going from four normals to none still writes once, with the empty array, so the mesh does
    // not keep the old normals. From none to none writes nothing.
    if (hadNormals || meshNormals->GetLength() > 0)
        mesh->set_normals(meshNormals);
    if (hadTangents || meshTangents->GetLength() > 0)
        mesh->set_tangents(meshTangents);
    mesh->set_uv(definition->vertexUvs);
    mesh->set_bounds(AdjustedMeshBounds(GetBounds(), sortOrder));
}

void PixSprite::UpdateColors()
{
    if (!mesh || Nakri::Array<Color32>::LengthOf(meshColors) == 0)
        return;
    SetColors(meshColors);
    mesh->set_colors32(meshColors);
}

void PixSprite::UpdateMaterial()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    CorvaEngine::Renderer* renderer = get_CachedRenderer();
    if (definition == nullptr || !cachedRenderer)
        return;
    CorvaEngine::Material* material = definition->materialInstance.Get();
    // Assigned as the shared material, so sprites of the same definition use one material object,
    // and skipped when it is already set.
    if (Object::op_Inequality(renderer->get_sharedMaterial(), material))
        renderer->set_sharedMaterial(material);
}

int32_t PixSprite::GetCurrentVertexCount()
{
    // Counts what was last built, not what the current definition would need.
    return Nakri::Array<Vector3>::LengthOf(meshVertices);
}

void PixSprite::ForceBuild()
{
    PixBaseSprite::ForceBuild();
    // Runs after the base rebuild, so the filter gets the mesh the sprite holds by then.
    if (auto* filter = GetComponent<CorvaEngine::MeshFilter>())
        filter->set_mesh(mesh.Get());
}

Nakri::Array<CorvaEngine::Vector2>* PixSprite::get_MeshUVs()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    // The definition's own array, not a copy: writing to it would affect each sprite that uses the
    // definition.
    return definition != nullptr ? definition->vertexUvs : nullptr;
}

Nakri::Array<int32_t>* PixSprite::get_MeshIndices()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    return definition != nullptr ? definition->triangleIndices : nullptr;
}

void PixSprite::ReshapeBounds(Vector3 minDelta, Vector3 maxDelta)
{
    PixSpriteDefinition* definition = DrawableDefinition();
    if (definition == nullptr)
        return;
    // Element 0 is the centre of the untrimmed quad and element 1 its full size.
    const Vector3 centre = definition->untrimmedMeshBounds->GetData()[0];
    const Vector3 size = definition->untrimmedMeshBounds->GetData()[1];
    // Absolute scales keep the lower-left corner the lesser one on a mirrored sprite. With centre
    // 1, size 2 and scale -1 the quad spans -2 to 0, and oldMin is -1 - 1 = -2.
    const Vector3 a(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
    const Vector3 oldMin(centre.x * scale.x - 0.5f * size.x * a.x, centre.y * scale.y - 0.5f * size.y * a.y,
                         centre.z * scale.z - 0.5f * size.z * a.z);
    const Vector3 newSize = Vector3(size.x * a.x, size.y * a.y, size.z * a.z) + maxDelta - minDelta;
    // Never narrower than a tenth of a texel; a zero-sized rectangle keeps its scale.
    auto factor = [](float newLength, float length, float unitsPerTexel, float absolute, float& delta)
    {
        // f is the absolute scale the new length needs. With length 2, scale 1.5 and a new length
        // of 6 it is 3, and the result is the ratio 2. A zero length gives the ratio 1.
        float f = length != 0.0f ? newLength / length : absolute;
        // Also catches a negative length, when one edge is dragged past the other. The second test
        // still lets a tiny sprite grow, and clearing delta drops the move along the refused axis.
        if (f * length < 0.1f * unitsPerTexel && f < absolute)
        {
            f = absolute;
            delta = 0.0f;
        }
        // A scale of about zero gives 0 in place of a division by it.
        return CorvaEngine::Mathf::Approximately(absolute, 0.0f) ? 0.0f : f / absolute;
    };
    // Both calls have to precede the offset, since they may clear components of minDelta.
    const float fx = factor(newSize.x, size.x, definition->unitsPerTexel.x, a.x, minDelta.x);
    const float fy = factor(newSize.y, size.y, definition->unitsPerTexel.y, a.y, minDelta.y);
    // The shift of the pivot that puts the lower-left corner where it was asked to be. A quad from
    // 0 to 2 with minDelta -1 and maxDelta 0 gets the ratio 1.5 and the offset -1, so it spans -1
    // to 2.
    const Vector3 offset = minDelta + oldMin - Vector3(oldMin.x * fx, oldMin.y * fy, 0.0f);
    CorvaEngine::Transform* transform = get_transform();
    transform->set_position(transform->TransformPoint(Vector3(offset.x, offset.y, 0.0f)));
    // Multiplying the signed scale by the ratio keeps a mirrored sprite mirrored; z is left as it
    // was.
    set_Scale(Vector3(fx * scale.x, fy * scale.y, scale.z));
}

PixSprite* PixSprite::AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteCollectionData* collection,
                                   int32_t spriteId)
{
    PixSprite* sprite = gameObject->AddComponent<PixSprite>();
    if (sprite == nullptr)
        return nullptr;
    // No sprite has the id -1, so the requested id differs from the held one even when it is 0.
    sprite->spriteId = -1;
    sprite->SetSprite(collection, spriteId);
    sprite->Build();
    return sprite;
}

PixSprite* PixSprite::AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteCollectionData* collection,
                                   System::String* spriteName)
{
    // A dead collection and an unknown name both end as -1, and then no component is added to the
    // object.
    const int32_t id = Object::IsAlive(collection) ? collection->GetSpriteIdByName(spriteName, -1) : -1;
    if (id == -1)
    {
        // The collection's name is read after a check that it is alive; otherwise the message
        // shows an empty name.
        const std::string text =
            "Sprite '" + System::String::ToUtf8(spriteName) + "' not found in collection '" +
            (Object::IsAlive(collection) ? System::String::ToUtf8(collection->collectionName) : std::string()) + "'";
        PixUtil::LogError(text);
        return nullptr;
    }
    return AddComponent(gameObject, collection, id);
}

namespace
{
// The mesh filter the sprite fills; a missing renderer is added on awake.
void RequireMeshFilter(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = CorvaEngine::MeshFilter::StaticClass()->GetSystemType();
}

void SpriteMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/Sprite/PixSprite");
}
} // namespace

void PixSprite::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixSprite>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireMeshFilter)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&SpriteMenu)
        .Method<&PixSprite::Awake>("Awake")
        .Method<&PixSprite::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
