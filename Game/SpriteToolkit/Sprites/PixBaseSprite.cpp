/*
 * Base of the sprites that show one definition out of a collection. The lookups read
 * collectionInstance, the resolved form of collection, so InitInstance has to run before them.
 * Setters store the new value first and then call the update steps, which read it back from the
 * fields. SetPositions and SetColors fill mesh arrays from the current definition with the scale
 * and tint applied. Colliders are chosen by the definition's physics kind and collider kind, and
 * SpriteChanged is raised after the updates are done.
 */
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteChangedHandler::s_Class{
    Nakri::DescribeClass<PixSpriteChangedHandler>("", "PixSpriteChangedHandler")};
constinit Nakri::ClassInfo PixBaseSprite::s_Class{Nakri::DescribeClass<PixBaseSprite>("", "PixBaseSprite")};

using CorvaEngine::Object;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
Vector3 Scaled(Vector3 a, Vector3 b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Keeps bounds sizes positive when the sprite is mirrored: a width of 3 at scale -2 becomes 6, not
// -6.
Vector3 Absolute(Vector3 v)
{
    return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
} // namespace

PixSpriteChangedHandler* PixSpriteChangedHandler::New(System::Object* target, Function function)
{
    // The function pointer is stored untyped; Invoke casts it back to the same Function type
    // before calling it with the target as first argument.
    return static_cast<PixSpriteChangedHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixSpriteChangedHandler::Invoke(PixBaseSprite* sprite) const
{
    void* arguments[] = {&sprite};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [sprite](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, sprite); });
}

// ---- identity and refresh

void PixBaseSprite::InitInstance()
{
    // Resolves only while no instance is held, so repeated calls cost little. Code that replaces
    // collection must also assign collectionInstance, or lookups would go on reading the old one.
    if (!collectionInstance && collection)
        collectionInstance = collection->get_ResolvedInstance();
}

PixSpriteDefinition* PixBaseSprite::CurrentDefinition()
{
    InitInstance();
    // Callers have to expect null, which is the result whenever the collection is unset or cannot
    // be resolved.
    return collectionInstance ? collectionInstance->DefinitionAt(spriteId) : nullptr;
}

PixSpriteDefinition* PixBaseSprite::DrawableDefinition()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    // Stricter than CurrentDefinition: SetPositions depends on this test before it reads the
    // vertex arrays.
    return definition != nullptr && definition->HasUsableGeometry() ? definition : nullptr;
}

void PixBaseSprite::BaseAwake()
{
    // Unlike InitInstance, this resolves again even when an instance is already held.
    if (collection)
        collectionInstance = collection->get_ResolvedInstance();
    // Objects made at run time come bare: the sprite brings its renderer.
    if (get_CachedRenderer() == nullptr)
        cachedRenderer = get_gameObject()->AddComponent<CorvaEngine::MeshRenderer>();
    // A renderer that was just added has not been given the stored order yet, so it is written
    // here.
    if (CorvaEngine::Renderer* renderer = get_CachedRenderer())
        renderer->set_sortingOrder(sortOrder);
}

void PixBaseSprite::RaiseSpriteChanged()
{
    // The handler list is immutable: handlers that unsubscribe while it runs
    // change the field, not this snapshot.
    if (PixSpriteChangedHandler* handlers = std::atomic_ref(SpriteChanged).load())
        handlers->Invoke(this);
}

void PixBaseSprite::add_SpriteChanged(PixSpriteChangedHandler* handler)
{
    std::atomic_ref field(SpriteChanged);
    PixSpriteChangedHandler* current = field.load();
    // Combine makes a new list and leaves the current one alone. If another thread changed the
    // field meanwhile, the exchange fails, reloads current and the loop combines again, so no
    // subscription is lost.
    while (!field.compare_exchange_weak(
        current, static_cast<PixSpriteChangedHandler*>(System::MulticastDelegate::Combine(current, handler))))
    {
    }
}

void PixBaseSprite::remove_SpriteChanged(PixSpriteChangedHandler* handler)
{
    std::atomic_ref field(SpriteChanged);
    PixSpriteChangedHandler* current = field.load();
    // The same retry loop as for adding. Removing the last handler leaves null in the field, which
    // RaiseSpriteChanged takes as nobody listening.
    while (!field.compare_exchange_weak(
        current, static_cast<PixSpriteChangedHandler*>(System::MulticastDelegate::Remove(current, handler))))
    {
    }
}

PixSpriteCollectionData* PixBaseSprite::BuildTextureCollection(CorvaEngine::Texture* texture,
                                                               PixSpriteSizing* sizing, CorvaEngine::Rect region,
                                                               CorvaEngine::Vector2 anchor)
{
    return PixRuntimeCollectionBuilder::CreateFromTexture(texture, sizing, region, anchor);
}

CorvaEngine::GameObject* PixBaseSprite::NewTextureSpriteObject()
{
    return PixUtil::CreateGameObject(System::String::New(GameLiterals::RuntimeSpriteObjectName));
}

CorvaEngine::Mesh* PixBaseSprite::NewGeneratedMesh()
{
    auto* mesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    mesh->Construct();
    mesh->MarkDynamic();
    mesh->set_hideFlags(kGeneratedMeshFlags);
    return mesh;
}

void PixBaseSprite::set_Collection(PixSpriteCollectionData* value)
{
    if (!Object::IsAlive(value))
    {
        PixUtil::LogError("A sprite's collection cannot be set to null; the sprite keeps its collection");
        return;
    }
    // Only the two references change here; spriteId, the mesh and the colliders stay as they are.
    // A later set_SpriteId with the same id returns early and does not rebuild them, while
    // ForceBuild does.
    collection = value;
    collectionInstance = value->get_ResolvedInstance();
}

void PixBaseSprite::set_Color(CorvaEngine::Color value)
{
    if (!CorvaEngine::Color::op_Inequality(value, color))
        return;
    color = value;
    InitInstance();
    UpdateColors();
}

void PixBaseSprite::set_Alpha(float value)
{
    // There is no equality check here, so the colours are written again even when the alpha is
    // unchanged.
    color.a = value;
    InitInstance();
    UpdateColors();
}

void PixBaseSprite::set_AlphaMultiplier(float value)
{
    if (value == alphaMultiplier)
        return;
    // Kept apart from color.a and combined with it only in SetColors, so a fade does not overwrite
    // the sprite's own alpha: 0.5 with a multiplier of 0.5 draws at 0.25, and a multiplier of 1
    // brings back 0.5.
    alphaMultiplier = value;
    InitInstance();
    UpdateColors();
}

void PixBaseSprite::set_Scale(Vector3 value)
{
    if (!(value != scale))
        return;
    // Must be stored before the updates, since both the vertices and the collider are computed
    // from this field.
    scale = value;
    InitInstance();
    UpdateVertices();
    UpdateCollider();
    RaiseSpriteChanged();
}

void PixBaseSprite::set_FlipX(bool value)
{
    // Starting from the absolute value makes the call repeatable. With scale.x at -2, flipping
    // again gives -2 and set_Scale returns early, while unflipping gives 2.
    const float x = std::fabs(scale.x);
    set_Scale(Vector3(value ? -x : x, scale.y, scale.z));
}

void PixBaseSprite::set_FlipY(bool value)
{
    const float y = std::fabs(scale.y);
    set_Scale(Vector3(scale.x, value ? -y : y, scale.z));
}

CorvaEngine::Renderer* PixBaseSprite::get_CachedRenderer()
{
    if (!cachedRenderer)
        cachedRenderer = GetComponent<CorvaEngine::Renderer>();
    return cachedRenderer.Get();
}

int32_t PixBaseSprite::get_SortingOrder()
{
    // The getter runs first and refreshes cachedRenderer, which the second test then reads. The
    // renderer's own value wins, and sortOrder answers only when there is no renderer.
    return get_CachedRenderer() != nullptr && cachedRenderer ? cachedRenderer->get_sortingOrder() : sortOrder;
}

void PixBaseSprite::set_SortingOrder(int32_t value)
{
    CorvaEngine::Renderer* renderer = get_CachedRenderer();
    if (!cachedRenderer || renderer->get_sortingOrder() == value)
        return;
    sortOrder = value;
    renderer->set_sortingOrder(value);
}

void PixBaseSprite::set_SpriteId(int32_t value)
{
    if (value == spriteId)
        return;
    InitInstance();
    // An unloadable variant or a collection without definitions: nothing to show.
    if (!collectionInstance || collectionInstance->DefinitionCount() == 0)
        return;
    const int32_t count = collectionInstance->DefinitionCount();
    // Out-of-range ids are clamped, not rejected: with 10 definitions, -3 becomes 0 and 25 becomes
    // 9.
    const int32_t id = value < 0 ? 0 : (value >= count ? count - 1 : value);
    PixSpriteDefinition* previous = collectionInstance->DefinitionAt(spriteId);
    PixSpriteDefinition* next = collectionInstance->DefinitionAt(id);
    // When the mesh already has the vertex count the new sprite needs and both sprites have the
    // same kind of geometry, only the vertices have to be rewritten. Going from 4 vertices to 8,
    // or having no previous definition, takes the full geometry path.
    const bool fast = previous != nullptr && next != nullptr && GetCurrentVertexCount() == next->VertexCount() &&
                      previous->nonQuadGeometry == next->nonQuadGeometry;
    // Has to change after previous was read and before the updates, which look up the definition
    // through this id.
    spriteId = id;
    if (fast)
        UpdateVertices();
    else
        UpdateGeometry();
    UpdateMaterial();
    UpdateCollider();
    // Raised last, so that handlers find the mesh, material and collider already updated.
    RaiseSpriteChanged();
}

bool PixBaseSprite::SetSprite(System::String* spriteName)
{
    // The fallback of -1 tells a missing name from sprite 0, which is a valid id.
    const int32_t id = collection ? collection->GetSpriteIdByName(spriteName, -1) : -1;
    if (id == -1)
    {
        PixUtil::LogError("Sprite not found in the collection: " + System::String::ToUtf8(spriteName));
        return false;
    }
    set_SpriteId(id);
    return true;
}

void PixBaseSprite::SetSprite(PixSpriteCollectionData* newCollection, int32_t newSpriteId)
{
    // Within the same collection only the id changes, so set_SpriteId can skip the work when the
    // id is the same and may use its faster path.
    if (Object::op_Equality(newCollection, collection.Get()))
    {
        set_SpriteId(newSpriteId);
        return;
    }
    if (!Object::IsAlive(newCollection))
    {
        PixUtil::LogError("A sprite's collection cannot be set to null; the sprite keeps its collection");
        return;
    }
    collection = newCollection;
    collectionInstance = newCollection->get_ResolvedInstance();
    // Without this, moving from sprite 3 of the old collection to sprite 3 of the new one would
    // match the equality check in set_SpriteId and leave the old geometry in place.
    spriteId = -1;
    set_SpriteId(newSpriteId);
    // Also covers the case where set_SpriteId returned early, for example because the new
    // collection has no definitions.
    UpdateMaterial();
}

bool PixBaseSprite::SetSprite(PixSpriteCollectionData* newCollection, System::String* spriteName)
{
    // The name is looked up before anything is switched, so an unknown name leaves the sprite with
    // its old collection and id.
    const int32_t id = Object::IsAlive(newCollection) ? newCollection->GetSpriteIdByName(spriteName, -1) : -1;
    if (id == -1)
    {
        PixUtil::LogError("Sprite not found in the collection: " + System::String::ToUtf8(spriteName));
        return false;
    }
    SetSprite(newCollection, id);
    return true;
}

int32_t PixBaseSprite::GetSpriteIdByName(System::String* name)
{
    InitInstance();
    // The fallback here is 0, unlike the -1 used by SetSprite, so a result of 0 can mean either
    // the first sprite or a name that was not found.
    return collectionInstance ? collectionInstance->GetSpriteIdByName(name, 0) : 0;
}

PixSpriteDefinition* PixBaseSprite::get_CurrentSprite()
{
    return CurrentDefinition();
}

CorvaEngine::Bounds PixBaseSprite::GetBounds()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    if (definition == nullptr)
        return CorvaEngine::Bounds();
    const CorvaEngine::Bounds bounds = definition->GetBounds();
    // The centre keeps the sign of the scale and the size does not. At scale.x -2, a centre at 1
    // with a width of 4 becomes a centre at -2 with a width of 8.
    return CorvaEngine::Bounds(Scaled(bounds.get_center(), scale), Scaled(bounds.get_size(), Absolute(scale)));
}

CorvaEngine::Bounds PixBaseSprite::GetUntrimmedBounds()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    if (definition == nullptr)
        return CorvaEngine::Bounds();
    const CorvaEngine::Bounds bounds = definition->GetUntrimmedBounds();
    return CorvaEngine::Bounds(Scaled(bounds.get_center(), scale), Scaled(bounds.get_size(), Absolute(scale)));
}

CorvaEngine::Bounds PixBaseSprite::AdjustedMeshBounds(CorvaEngine::Bounds bounds, int32_t order)
{
    Vector3 centre = bounds.get_center();
    // Replaces the centre's depth and leaves the size alone: order 5 puts the centre at z -0.05,
    // whatever z it had before.
    centre.z = -float(order) * 0.01f;
    bounds.set_center(centre);
    return bounds;
}

bool PixBaseSprite::UsesSpriteCollection(PixSpriteCollectionData* other)
{
    return Object::op_Equality(collection.Get(), other);
}

void PixBaseSprite::ForceBuild()
{
    if (!collection)
        return;
    // Resolved again even if an instance is held, so a rebuild picks up a changed collection.
    collectionInstance = collection->get_ResolvedInstance();
    if (!collectionInstance)
        return;
    // An id that does not fit, such as 12 in a collection of 10, falls back to the first sprite
    // before the build.
    if (spriteId < 0 || spriteId >= collectionInstance->DefinitionCount())
        set_SpriteId(0);
    Build();
    RaiseSpriteChanged();
}

int32_t PixBaseSprite::get_DefinitionVertexCount()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    return definition != nullptr ? definition->VertexCount() : 0;
}

int32_t PixBaseSprite::get_DefinitionIndexCount()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    return definition != nullptr ? Nakri::Array<int32_t>::LengthOf(definition->triangleIndices) : 0;
}

// ---- shared mesh steps

void PixBaseSprite::SetPositions(Nakri::Array<Vector3>* positions, Nakri::Array<Vector3>* normals,
                                 Nakri::Array<CorvaEngine::Vector4>* tangents)
{
    PixSpriteDefinition* definition = DrawableDefinition();
    if (definition == nullptr || positions == nullptr)
        return;
    // Bounded by both sides: a definition with 8 vertices and an array of 4 writes 4, and spare
    // slots in a longer array are left untouched.
    const int32_t count = std::min(definition->VertexCount(), positions->GetLength());
    const Vector3* source = definition->vertexPositions->GetData();
    Vector3* target = positions->GetData();
    for (int32_t i = 0; i < count; ++i)
        target[i] = Scaled(source[i], scale);
    const int32_t normalCount = Nakri::Array<Vector3>::LengthOf(definition->vertexNormals);
    // Normals are copied only when the lengths match exactly and are left as they were otherwise.
    // They are not scaled. Tangents follow the same rule.
    if (normalCount > 0 && normalCount == Nakri::Array<Vector3>::LengthOf(normals))
        std::copy_n(definition->vertexNormals->GetData(), normalCount, normals->GetData());
    const int32_t tangentCount = Nakri::Array<CorvaEngine::Vector4>::LengthOf(definition->vertexTangents);
    if (tangentCount > 0 && tangentCount == Nakri::Array<CorvaEngine::Vector4>::LengthOf(tangents))
        std::copy_n(definition->vertexTangents->GetData(), tangentCount, tangents->GetData());
}

void PixBaseSprite::SetColors(Nakri::Array<CorvaEngine::Color32>* colors)
{
    PixSpriteDefinition* definition = CurrentDefinition();
    if (definition == nullptr || colors == nullptr)
        return;
    CorvaEngine::Color tint = color;
    tint.a *= alphaMultiplier;
    // The instance can be read without a test because CurrentDefinition returned a definition from
    // it. The alpha multiplier must already be applied at this point: colour (1, 0.5, 0) with
    // alpha 0.5 and multiplier 0.5 has a final alpha of 0.25 and becomes (0.25, 0.125, 0).
    if (collectionInstance->premultipliedAlpha)
    {
        tint.r *= tint.a;
        tint.g *= tint.a;
        tint.b *= tint.a;
    }
    const CorvaEngine::Color32 value = CorvaEngine::Color32::FromColor(tint);
    const int32_t count = std::min(definition->VertexCount(), colors->GetLength());
    std::fill_n(colors->GetData(), count, value);
}

// ---- colliders

void PixBaseSprite::CreateCollider()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    // Unset leaves the object's colliders as they are, whereas None is an explicit request for no
    // collision and goes on.
    if (definition == nullptr || definition->colliderKind == PixSpriteColliderKind::Unset)
        return;
    // For 2D, creating and updating are one path, because Update2DCollider adds what is missing.
    if (definition->physicsKind == PixSpritePhysicsKind::Physics2D)
    {
        UpdateCollider();
        return;
    }
    if (definition->physicsKind != PixSpritePhysicsKind::Physics3D || !definition->HasUsableCollider())
        return;
    // Takes over colliders already on the object, so that a second one is not added beside them.
    if (GetComponent<CorvaEngine::Collider>() != nullptr)
    {
        boxCollider = GetComponent<CorvaEngine::BoxCollider>();
        meshCollider = GetComponent<CorvaEngine::MeshCollider>();
    }
    // Box and mesh exclude each other: a mesh collider already held blocks this branch, and a box
    // collider already held blocks the mesh branch below.
    if ((NeedsBoxCollider() || definition->colliderKind == PixSpriteColliderKind::Box) && !meshCollider)
    {
        if (!boxCollider)
            boxCollider = get_gameObject()->AddComponent<CorvaEngine::BoxCollider>();
    }
    else if (definition->colliderKind == PixSpriteColliderKind::Mesh && !boxCollider)
    {
        if (!meshCollider)
            meshCollider = get_gameObject()->AddComponent<CorvaEngine::MeshCollider>();
        // The mesh is reused between calls. Clearing it first drops the old triangles, whose
        // indices could lie beyond the end of a shorter vertex list.
        if (!meshColliderMesh)
            meshColliderMesh = NewGeneratedMesh();
        else
            meshColliderMesh->Clear();
        const int32_t count = definition->colliderPoints->GetLength();
        meshColliderPositions = Nakri::Array<Vector3>::New(count);
        for (int32_t i = 0; i < count; ++i)
            meshColliderPositions->GetData()[i] = Scaled(definition->colliderPoints->GetData()[i], scale);
        meshColliderMesh->set_vertices(meshColliderPositions);
        // Mirroring an odd number of axes turns the triangles inside out, so the other index list
        // is used. Scale (-1, 1, 1) has product -1 and takes the back list; (-1, -1, 1) has
        // product 1 and keeps the front list, as does a product of zero.
        const bool front = scale.x * scale.y * scale.z >= 0.0f;
        meshColliderMesh->set_triangles(front ? definition->colliderTrianglesFront : definition->colliderTrianglesBack);
        if (meshCollider)
        {
            meshCollider->set_sharedMesh(meshColliderMesh.Get());
            meshCollider->set_convex(definition->colliderConvex);
        }
        if (CorvaEngine::Rigidbody* body = GetComponent<CorvaEngine::Rigidbody>())
            body->set_centerOfMass(Vector3());
    }
    else if (definition->colliderKind != PixSpriteColliderKind::None && CorvaEngine::Application::get_isPlaying())
    {
        // Reported only while playing; elsewhere the conflict passes without a message.
        PixUtil::LogError("Sprite on '" + System::String::ToUtf8(get_gameObject()->get_name()) +
                          "' asks for a collider that conflicts with the collider it holds");
    }
    UpdateCollider();
}

void PixBaseSprite::UpdateCollider()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    // The 2D and 3D updates read the definition's collider arrays without checking them, so they
    // rely on being reached through this test.
    if (definition == nullptr || !definition->HasUsableCollider())
        return;
    if (definition->physicsKind == PixSpritePhysicsKind::Physics3D)
        Update3DCollider(definition);
    else if (definition->physicsKind == PixSpritePhysicsKind::Physics2D)
        Update2DCollider(definition);
}

void PixBaseSprite::Update3DCollider(PixSpriteDefinition* definition)
{
    if (definition->colliderKind == PixSpriteColliderKind::Box && !boxCollider)
    {
        // An existing component is preferred over adding one, since the reference may be empty
        // while the object already has a box.
        boxCollider = GetComponent<CorvaEngine::BoxCollider>();
        if (!boxCollider)
            boxCollider = get_gameObject()->AddComponent<CorvaEngine::BoxCollider>();
    }
    if (!boxCollider || definition->colliderKind == PixSpriteColliderKind::Unset)
        return;
    if (definition->colliderKind == PixSpriteColliderKind::Box)
    {
        const Vector3* points = definition->colliderPoints->GetData();
        // For a box, point 0 is the centre and point 1 the half size. A half width of 1.5 at scale
        // 2 gives 1.5 * 2 * 2 = 6.
        boxCollider->set_center(Scaled(points[0], scale));
        boxCollider->set_size(Scaled(points[1] * 2.0f, scale));
        return;
    }
    // Parked far away, so that it touches nothing.
    boxCollider->set_center(Vector3(0.0f, 0.0f, -100000.0f));
    boxCollider->set_size(Vector3());
}

Nakri::Array<Vector2>* PixBaseSprite::ScaledPath(PixSpriteColliderPath* path)
{
    Nakri::Array<Vector2>* points = path != nullptr ? path->points : nullptr;
    // A missing path yields an empty array, so the collider is given no points instead of null.
    if (points == nullptr)
        return Nakri::Array<Vector2>::New(0);
    // At unit scale the definition's own array is returned, not a copy, so callers must not write
    // to the result.
    if (scale.x == 1.0f && scale.y == 1.0f)
        return points;
    auto* scaled = Nakri::Array<Vector2>::New(points->GetLength());
    for (int32_t i = 0; i < points->GetLength(); ++i)
        scaled->GetData()[i] = Vector2(points->GetData()[i].x * scale.x, points->GetData()[i].y * scale.y);
    return scaled;
}

void PixBaseSprite::SwitchOff2DPaths()
{
    // Colliders are disabled and stay in the lists for later use. Destroyed entries are passed
    // over here and replaced by Update2DPaths.
    for (int32_t i = 0; i < polygonColliders2D->Count(); ++i)
        if (CorvaEngine::PolygonCollider2D* polygon = (*polygonColliders2D)[i]; Object::IsAlive(polygon))
            if (polygon->get_enabled())
                polygon->set_enabled(false);
    for (int32_t i = 0; i < edgeColliders2D->Count(); ++i)
        if (CorvaEngine::EdgeCollider2D* edge = (*edgeColliders2D)[i]; Object::IsAlive(edge))
            if (edge->get_enabled())
                edge->set_enabled(false);
}

void PixBaseSprite::Update2DPaths(PixSpriteDefinition* definition, bool polygons)
{
    Nakri::Array<PixSpriteColliderPath*>* shapes = polygons ? definition->polygonShapes2D : definition->edgeShapes2D;
    const int32_t count = shapes->GetLength();
    // One routine serves both lists. It first replaces destroyed entries, then grows the list to
    // the number of shapes, and only then assigns points, because the last pass uses each entry
    // unchecked. With 3 colliders and 2 shapes, the third is disabled and kept for a later sprite.
    auto update = [&](auto* list, auto add)
    {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (!Object::IsAlive((*list)[i]))
                list->Set(i, add());
        while (list->Count() < count)
            list->Add(add());
        for (int32_t i = 0; i < list->Count(); ++i)
        {
            auto* collider = (*list)[i];
            if (i < count)
            {
                collider->set_enabled(true);
                collider->set_points(ScaledPath(shapes->GetData()[i]));
            }
            else
                collider->set_enabled(false);
        }
    };
    if (polygons)
        update(polygonColliders2D, [this] { return get_gameObject()->AddComponent<CorvaEngine::PolygonCollider2D>(); });
    else
        update(edgeColliders2D, [this] { return get_gameObject()->AddComponent<CorvaEngine::EdgeCollider2D>(); });
}

void PixBaseSprite::Update2DCollider(PixSpriteDefinition* definition)
{
    switch (definition->colliderKind)
    {
    case PixSpriteColliderKind::None:
        if (boxCollider2D && boxCollider2D->get_enabled())
            boxCollider2D->set_enabled(false);
        SwitchOff2DPaths();
        break;
    case PixSpriteColliderKind::Mesh:
        if (boxCollider2D)
            boxCollider2D->set_enabled(false);
        // Both lists are updated, so a kind of path the new sprite has none of is switched off.
        Update2DPaths(definition, true);
        Update2DPaths(definition, false);
        break;
    case PixSpriteColliderKind::Box:
    {
        if (!boxCollider2D)
            boxCollider2D = GetComponent<CorvaEngine::BoxCollider2D>();
        if (!boxCollider2D)
            boxCollider2D = get_gameObject()->AddComponent<CorvaEngine::BoxCollider2D>();
        // The path colliders go off before the box goes on, so shapes from an earlier sprite do
        // not stay active beside it.
        SwitchOff2DPaths();
        boxCollider2D->set_enabled(true);
        const Vector3* points = definition->colliderPoints->GetData();
        boxCollider2D->set_offset(Vector2(points[0].x * scale.x, points[0].y * scale.y));
        // The offset above keeps its sign so that the box moves to the mirrored side, but the size
        // must not be negative. At scale.x -2, an offset of 1 becomes -2 and a half width of 0.5
        // becomes a width of 2.
        boxCollider2D->set_size(
            Vector2(std::fabs(points[1].x * 2.0f * scale.x), std::fabs(points[1].y * 2.0f * scale.y)));
        break;
    }
    case PixSpriteColliderKind::Unset:
        break;
    }
}

void PixBaseSprite::EnsureBoxCollider()
{
    PixSpriteDefinition* definition = CurrentDefinition();
    if (definition == nullptr)
        return;
    if (definition->physicsKind == PixSpritePhysicsKind::Physics3D)
    {
        // The box of the other physics kind is removed immediately, so it is gone before the new
        // one is added. The 2D branch does the same in reverse.
        if (auto* flat = GetComponent<CorvaEngine::BoxCollider2D>())
            Object::DestroyImmediate(flat, true);
        boxCollider = GetComponent<CorvaEngine::BoxCollider>();
        if (!boxCollider)
            boxCollider = get_gameObject()->AddComponent<CorvaEngine::BoxCollider>();
    }
    else if (definition->physicsKind == PixSpritePhysicsKind::Physics2D)
    {
        if (auto* box = GetComponent<CorvaEngine::BoxCollider>())
            Object::DestroyImmediate(box, true);
        boxCollider2D = GetComponent<CorvaEngine::BoxCollider2D>();
        if (!boxCollider2D)
            boxCollider2D = get_gameObject()->AddComponent<CorvaEngine::BoxCollider2D>();
    }
}

namespace
{
void BackendSpriteMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/Backend/PixBaseSprite");
}
} // namespace

void PixBaseSprite::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixSpriteChangedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixSpriteChangedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // The resolved instance and the cached renderer are not listed, since they are worked out
    // again at run time. Registered names have their own spelling: get_Color is registered as
    // get_color.
    image.Class<PixBaseSprite>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract)
        .Interface<Game::IAlphaTarget>()
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&BackendSpriteMenu)
        .Field("collection", &PixBaseSprite::collection)
        .Field("color", &PixBaseSprite::color)
        .Field("alphaMultiplier", &PixBaseSprite::alphaMultiplier)
        .Field("scale", &PixBaseSprite::scale)
        .Field("spriteId", &PixBaseSprite::spriteId)
        .Field("boxCollider2D", &PixBaseSprite::boxCollider2D)
        .Field("polygonColliders2D", &PixBaseSprite::polygonColliders2D)
        .Field("edgeColliders2D", &PixBaseSprite::edgeColliders2D)
        .Field("boxCollider", &PixBaseSprite::boxCollider)
        .Field("meshCollider", &PixBaseSprite::meshCollider)
        .Field("meshColliderPositions", &PixBaseSprite::meshColliderPositions)
        .Field("meshColliderMesh", &PixBaseSprite::meshColliderMesh)
        .Field("sortOrder", &PixBaseSprite::sortOrder)
        .Field("customMaterial", &PixBaseSprite::customMaterial)
        .Method<&PixBaseSprite::get_Alpha>("get_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixBaseSprite::set_Alpha>("set_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixBaseSprite::get_AlphaMultiplier>("get_AlphaMultiplier")
        .Method<&PixBaseSprite::set_AlphaMultiplier>("set_AlphaMultiplier")
        .Method<&PixBaseSprite::get_Color>("get_color")
        .Method<&PixBaseSprite::set_Color>("set_color")
        .Method<&PixBaseSprite::get_Scale>("get_scale")
        .Method<&PixBaseSprite::set_Scale>("set_scale");
}
} // namespace PixToolkit
