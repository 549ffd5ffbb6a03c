/*
 * Bakes a list of placed sprites and texts into one mesh, with a sub-mesh for each run of equal
 * material, and builds colliders to match. Rebuild drives the work: it fills gaps in the list,
 * migrates stored data, makes or clears the mesh, orders the entries, then bakes the drawing and
 * the colliders. Ordering comes first because the bakes stop at the first entry without a shape.
 * Placement comes from the relativeMatrix stored in each entry, which the bakes read but do not
 * compute.
 */
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

// These specialise a Nakri template, which C++ allows just in a namespace that encloses it, so
// they stand outside PixToolkit. constinit makes sure the records are initialised before any
// start-up code can ask for them.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixBatchedSpriteType>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixBatchedSpriteType>("", "PixBatchedSpriteType")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixBatchedSpriteFlags>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixBatchedSpriteFlags>("", "PixBatchedSpriteFlags")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixStaticSpriteBatcherFlags>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixStaticSpriteBatcherFlags>("", "PixStaticSpriteBatcherFlags")};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixBatchedSprite::s_Class{Nakri::DescribeClass<PixBatchedSprite>("", "PixBatchedSprite")};
constinit Nakri::ClassInfo PixStaticSpriteBatcher::s_Class{
    Nakri::DescribeClass<PixStaticSpriteBatcher>("", "PixStaticSpriteBatcher")};

using CorvaEngine::Color32;
using CorvaEngine::Matrix4x4;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

namespace
{
constexpr int32_t kOpaqueRenderQueue = 2000;
// Above this many characters a text's counts alone pass the mesh limit.
constexpr int32_t kBatchMaxTextCharacters = int32_t(PixStaticSpriteBatcher::kMaxVertexCount / 4);

bool BatchAlive(const CorvaEngine::Object* object)
{
    return CorvaEngine::Object::IsAlive(object);
}

bool BatchSameObject(CorvaEngine::Object* a, CorvaEngine::Object* b)
{
    return CorvaEngine::Object::op_Equality(a, b);
}

// An outline the edge colliders can take: present, with two points at least.
bool BatchUsablePath(PixSpriteColliderPath* path)
{
    return path != nullptr && Nakri::Array<Vector2>::LengthOf(path->points) >= 2;
}

// BakeColliders counts with the same test that BakeEdgeColliders applies when it hands out
// outlines; if the two differed, colliders would be left over or missing.
int32_t BatchUsablePathCount(Nakri::Array<PixSpriteColliderPath*>* paths)
{
    int32_t count = 0;
    for (int32_t i = 0; i < Nakri::Array<PixSpriteColliderPath*>::LengthOf(paths); ++i)
        count += BatchUsablePath(paths->GetData()[i]) ? 1 : 0;
    return count;
}

bool BatchIsShapedKind(PixBatchedSpriteType type)
{
    return type == PixBatchedSpriteType::TiledSprite || type == PixBatchedSpriteType::SlicedSprite ||
           type == PixBatchedSpriteType::ClippedSprite;
}

// The box an entry's collider is: its sprite definition's box collider, or
// its bounds when a shaped kind asks for one.
bool BatchColliderBox(PixBatchedSprite* entry, PixSpriteDefinition* d, Vector3& centre, Vector3& halfSize)
{
    if (entry->type == PixBatchedSpriteType::Sprite && d != nullptr && d->HasUsableCollider())
    {
        if (d->colliderKind != PixSpriteColliderKind::Box)
            return false;
        // A box collider is stored as two points, the centre and the half size: centre x 1 with
        // half size x 2 spans -1 to 3. The values are in the sprite's own space, ahead of the
        // batch matrix.
        centre = d->colliderPoints->GetData()[0];
        halfSize = d->colliderPoints->GetData()[1];
        return true;
    }
    if (BatchIsShapedKind(entry->type) && entry->CheckFlag(PixBatchedSpriteFlags::CreateBoxCollider))
    {
        centre = entry->boundsCenter;
        halfSize = entry->boundsExtents;
        return true;
    }
    return false;
}

// Cuts an array to its first length elements, so length must not exceed what it holds. Null and an
// array of the right length come back as they are, without a copy.
template <class T> Nakri::Array<T>* BatchShrunk(Nakri::Array<T>* values, int32_t length)
{
    if (values == nullptr || values->GetLength() == length)
        return values;
    return Nakri::Array<T>::NewCopying(length, values->GetData(), length);
}

// Places a 2D outline point: it enters the matrix at z 0, and the z that a rotation or shift gives
// it is dropped.
Vector2 BatchPlanar(const Matrix4x4& m, Vector2 q)
{
    const Vector3 p = m.MultiplyPoint(Vector3(q.x, q.y, 0.0f));
    return Vector2(p.x, p.y);
}
} // namespace

// ---- entries

void PixBatchedSprite::SetFlag(PixBatchedSpriteFlags flag, bool on)
{
    // Changes the bit in the entry alone: unlike the batcher's SetFlag this starts no Rebuild, so
    // the mesh shows the change after the next one.
    flags = PixBatchedSpriteFlags(on ? (int32_t(flags) | int32_t(flag)) : (int32_t(flags) & ~int32_t(flag)));
}

PixSpriteDefinition* PixBatchedSprite::get_CurrentDefinition()
{
    // Null means nothing to draw from: no collection, an id of -1, or a collection that resolves
    // to nothing. Callers have to test the result, and they skip the entry's sprite geometry.
    if (!spriteCollection || spriteId == -1)
        return nullptr;
    PixSpriteCollectionData* resolved = spriteCollection->get_ResolvedInstance();
    return resolved != nullptr ? resolved->DefinitionAt(spriteId) : nullptr;
}

// ---- batcher

void PixStaticSpriteBatcher::SetFlag(PixStaticSpriteBatcherFlags flag, bool on)
{
    // An unchanged flag costs nothing, while a real change bakes the whole batch again, so setting
    // two flags bakes twice.
    if (CheckFlag(flag) == on)
        return;
    flags = PixStaticSpriteBatcherFlags(on ? (int32_t(flags) | int32_t(flag)) : (int32_t(flags) & ~int32_t(flag)));
    Rebuild();
}

bool PixStaticSpriteBatcher::UsesLegacyCollection(PixSpriteCollectionData* collection)
{
    return BatchSameObject(legacyCollection.Get(), collection);
}

void PixStaticSpriteBatcher::Rebuild()
{
    // A missing element of the stored list keeps its place as an empty one.
    for (int32_t i = 0; i < Nakri::Array<PixBatchedSprite*>::LengthOf(entries); ++i)
        if (entries->GetData()[i] == nullptr)
        {
            auto* empty = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
            empty->type = PixBatchedSpriteType::Empty;
            entries->GetData()[i] = empty;
        }
    // Comes after the gaps are filled, since the migration reads the elements without a null test,
    // and before ordering, which needs the types and parents it sets.
    MigrateData();
    if (!mesh)
    {
        auto* made = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
        made->Construct();
        made->set_hideFlags(CorvaEngine::HideFlags::DontSave);
        mesh = made;
        // The filter is told just once: later rebuilds clear and refill the same mesh object, so
        // its reference stays good.
        if (auto* filter = GetComponent<CorvaEngine::MeshFilter>())
            filter->set_sharedMesh(made);
    }
    else
        mesh->Clear();
    // The collider mesh is dropped at every rebuild; BakeMeshCollider makes a fresh one if the
    // batch still needs it.
    if (colliderMesh)
    {
        PixUtil::DestroyImmediate(colliderMesh.Get());
        colliderMesh = nullptr;
    }
    if (Nakri::Array<PixBatchedSprite*>::LengthOf(entries) > 0)
    {
        OrderEntries();
        BakeRenderMesh();
        BakeColliders();
    }
}

// Brings stored data up to CurrentVersion in steps that add up: version 1 goes through both,
// version 2 through the second alone. Returns true when the data was migrated and false when it
// was current. The elements must not be null, which Rebuild sees to.
bool PixStaticSpriteBatcher::MigrateData()
{
    if (version == CurrentVersion)
        return false;
    // A scale of zero would shrink the whole batch to a point.
    if (scale == Vector3(0.0f, 0.0f, 0.0f))
        scale = Vector3(1.0f, 1.0f, 1.0f);
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    if (version < 2)
        for (int32_t i = 0; i < count; ++i)
            entries->GetData()[i]->parentId = -1;
    if (version < 3)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            PixBatchedSprite* entry = entries->GetData()[i];
            if (entry->spriteId == -1)
                entry->type = PixBatchedSpriteType::Empty;
            else
            {
                entry->type = PixBatchedSpriteType::Sprite;
                if (!entry->spriteCollection)
                    entry->spriteCollection = legacyCollection.Get();
            }
        }
        // Has to follow the parent reset above, because the matrices are built along the parent
        // chain.
        ComputeEntryMatrices();
        // Released last: the loop above hands it to the entries that name no collection of their
        // own.
        legacyCollection = nullptr;
    }
    version = CurrentVersion;
    return true;
}

// Cuts bad parent links and writes each entry's distance from its root to depths, which needs room
// for one value per entry. It walks upwards from each entry in turn and stops at a root or at an
// entry already settled, so no link is followed twice. Links out of range and loops are cut, and
// one message reports how many.
void PixStaticSpriteBatcher::RepairParents(int32_t* depths)
{
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    PixBatchedSprite** list = count > 0 ? entries->GetData() : nullptr;
    // 0 unvisited, 1 on the walk being taken, 2 depth known.
    std::vector<uint8_t> state(size_t(count), 0);
    std::vector<int32_t> path;
    int32_t repaired = 0;
    for (int32_t start = 0; start < count; ++start)
    {
        path.clear();
        int32_t at = start;
        while (at != -1 && state[size_t(at)] == 0)
        {
            state[size_t(at)] = 1;
            path.push_back(at);
            int32_t parent = list[at]->parentId;
            if (parent != -1 && (parent < 0 || parent >= count))
            {
                list[at]->parentId = parent = -1;
                ++repaired;
            }
            at = parent;
        }
        if (at != -1 && state[size_t(at)] == 1)
        {
            // The walk came back to itself: every member of the loop becomes a root.
            const auto loop = std::find(path.begin(), path.end(), at);
            // With parents 1, 2, 1 the walk from 0 takes 0, 1, 2 and meets 1 again: 1 and 2 become
            // roots, while 0 stays a child of 1 because it stands before the loop.
            for (auto it = loop; it != path.end(); ++it)
            {
                list[*it]->parentId = -1;
                ++repaired;
            }
        }
        // Backwards, since each entry on the path is followed by its parent, whose depth has to be
        // known first. In the example 2 and 1 get depth 0, then 0 gets 1.
        for (auto it = path.rbegin(); it != path.rend(); ++it)
        {
            const int32_t parent = list[*it]->parentId;
            depths[*it] = parent == -1 ? 0 : depths[parent] + 1;
            state[size_t(*it)] = 2;
        }
    }
    if (repaired > 0)
        PixUtil::LogError("PixStaticSpriteBatcher '" + System::String::ToUtf8(get_name()) + "': " +
                          std::to_string(repaired) +
                          " entries name a parent outside the list or in a loop; they are placed as roots");
}

// Sets each entry's relativeMatrix to its parent's matrix times its own. Rebuild runs this just
// during a migration, so after a change to a position, rotation, localScale or parentId it has to
// be called before the next Rebuild.
void PixStaticSpriteBatcher::ComputeEntryMatrices()
{
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    std::vector<int32_t> depths(size_t(count), 0);
    RepairParents(depths.data());
    // Parents before their children, whatever their places in the list.
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorting by depth lets one pass do: a parent at depth 0 is finished before its child at depth
    // 1, even if the child comes first in the list.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return depths[size_t(a)] < depths[size_t(b)]; });
    for (int32_t index : order)
    {
        PixBatchedSprite* entry = entries->GetData()[index];
        // baseScale is not part of this matrix, so children do not inherit it; BakeRenderMesh
        // applies it to the entry's own vertices.
        const Matrix4x4 trs = Matrix4x4::TRS(entry->position, entry->rotation, entry->localScale);
        const Matrix4x4 parent =
            entry->parentId == -1 ? Matrix4x4::identityMatrix : entries->GetData()[entry->parentId]->relativeMatrix;
        entry->relativeMatrix = parent * trs;
    }
}

// A result that is not null has a font, so callers go on to settings->font without a further test.
// A bad index, a missing element and a missing font all give null, and the text then draws
// nothing.
PixTextMeshData* PixStaticSpriteBatcher::TextSettingsOf(PixBatchedSprite* entry)
{
    const int32_t index = entry->textMeshIndex;
    if (index < 0 || index >= Nakri::Array<PixTextMeshData*>::LengthOf(textMeshSettings))
        return nullptr;
    PixTextMeshData* settings = textMeshSettings->GetData()[index];
    return settings != nullptr && settings->font ? settings : nullptr;
}

CorvaEngine::Material* PixStaticSpriteBatcher::EntryMaterial(PixBatchedSprite* entry)
{
    PixSpriteDefinition* definition = entry->get_CurrentDefinition();
    if (definition != nullptr)
    {
        // A side effect for Awake: the fields keep the source of the last definition asked about,
        // so the order of calls decides which entry's material a stored mesh gets back.
        materialSourceCollection = entry->spriteCollection.Get();
        materialSourceIndex = definition->materialIndex;
        materialSourceNeedsInstance = entry->spriteCollection->instantiateMaterials;
    }
    switch (entry->type)
    {
    case PixBatchedSpriteType::Empty:
        return nullptr;
    case PixBatchedSpriteType::TextMesh:
    {
        PixTextMeshData* settings = TextSettingsOf(entry);
        return settings != nullptr ? settings->font->materialInstance.Get() : nullptr;
    }
    default:
        return definition != nullptr ? definition->materialInstance.Get() : nullptr;
    }
}

// Sorts the entries into three groups, each in its old order: render queue 2000 or no live
// material, then other queues, then entries without a shape. The bakes rely on the last group
// being at the end. Positions can change, so an index into entries held elsewhere may be stale
// after a Rebuild.
void PixStaticSpriteBatcher::OrderEntries()
{
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    std::vector<int32_t> depths(size_t(count), 0);
    // Called for its repairs: the remapping below uses parentId as an index and needs it to be -1
    // or in range.
    RepairParents(depths.data());
    std::vector<int32_t> opaque, other, empty;
    for (int32_t i = 0; i < count; ++i)
    {
        PixBatchedSprite* entry = entries->GetData()[i];
        if (!entry->get_HasShape())
        {
            empty.push_back(i);
            continue;
        }
        CorvaEngine::Material* material = EntryMaterial(entry);
        (BatchAlive(material) && material->get_renderQueue() != kOpaqueRenderQueue ? other : opaque).push_back(i);
    }
    std::vector<int32_t> order = std::move(opaque);
    order.insert(order.end(), other.begin(), other.end());
    order.insert(order.end(), empty.begin(), empty.end());
    // Maps an old position to the new one. Were entry 0 empty, 1 in another queue and 2 opaque,
    // the order would be 2, 1, 0, and a child with parentId 0 would now name 2.
    std::vector<int32_t> newIndexOf(size_t(count), -1);
    auto* ordered = Nakri::Array<PixBatchedSprite*>::New(count);
    for (int32_t position = 0; position < count; ++position)
    {
        newIndexOf[size_t(order[size_t(position)])] = position;
        ordered->GetData()[position] = entries->GetData()[order[size_t(position)]];
    }
    // Parents are renamed after the whole table is filled, as a parent may land behind its child.
    for (int32_t i = 0; i < count; ++i)
    {
        PixBatchedSprite* entry = ordered->GetData()[i];
        if (entry->parentId != -1)
            entry->parentId = newIndexOf[size_t(entry->parentId)];
    }
    entries = ordered;
}

// Takes an entry's local points to the batcher's space: the entry and its parents first, then the
// batcher's scale.
Matrix4x4 PixStaticSpriteBatcher::BatchMatrix(PixBatchedSprite* entry, bool flatten)
{
    Matrix4x4 batchScale = Matrix4x4::identityMatrix;
    batchScale.m00 = scale.x;
    batchScale.m11 = scale.y;
    batchScale.m22 = scale.z;
    Matrix4x4 m = batchScale * entry->relativeMatrix;
    // Clears the shift in z alone, so a collider keeps its thickness while the depth of its entry
    // is dropped. BakeRenderMesh sets the z of each vertex to zero instead.
    if (flatten)
        m.m23 = 0.0f;
    return m;
}

// Works in two passes over the shaped entries: the first counts vertices and indices, the second
// writes into arrays of that size. It needs a list that OrderEntries has sorted and that is not
// empty. When the total is too great it leaves the mesh as Rebuild cleared it.
void PixStaticSpriteBatcher::BakeRenderMesh()
{
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    PixBatchedSprite** list = entries->GetData();
    // An optional channel is made for the whole batch as soon as one entry needs it, since a mesh
    // channel covers all vertices.
    bool needNormals = false, needTangents = false, needGradientUvs = false;
    for (int32_t i = 0; i < count; ++i)
    {
        PixBatchedSprite* entry = list[i];
        if (PixSpriteDefinition* definition = entry->get_CurrentDefinition())
        {
            needNormals |= Nakri::Array<Vector3>::LengthOf(definition->vertexNormals) > 0;
            needTangents |= Nakri::Array<Vector4>::LengthOf(definition->vertexTangents) > 0;
        }
        if (entry->type == PixBatchedSpriteType::TextMesh)
            if (PixTextMeshData* settings = TextSettingsOf(entry))
                needGradientUvs |= settings->font->GetActiveData()->hasTextureGradients;
    }

    // Counts; the loops stop at the first entry without a shape (ordering
    // put them last).
    int32_t shapeEnd = 0;
    while (shapeEnd < count && list[shapeEnd]->get_HasShape())
        ++shapeEnd;
    std::vector<std::pair<int32_t, int32_t>> counts(size_t(shapeEnd), {0, 0});
    int64_t totalVertices = 0, totalIndices = 0;
    for (int32_t i = 0; i < shapeEnd; ++i)
    {
        PixBatchedSprite* entry = list[i];
        PixSpriteDefinition* d = entry->get_CurrentDefinition();
        int32_t vertices = 0, indices = 0;
        int64_t textVertices = 0, textIndices = 0;
        switch (entry->type)
        {
        case PixBatchedSpriteType::Sprite:
            if (d != nullptr && d->HasUsableGeometry())
                PixSpriteGeometry::CountSimpleGeometry(vertices, indices, d);
            break;
        case PixBatchedSpriteType::TiledSprite:
            if (d != nullptr)
                PixSpriteGeometry::CountTiledGeometry(vertices, indices, d, entry->dimensions);
            break;
        case PixBatchedSpriteType::SlicedSprite:
            if (d != nullptr)
                PixSpriteGeometry::CountSlicedGeometry(vertices, indices, d,
                                                       entry->CheckFlag(PixBatchedSpriteFlags::SlicedBorderOnly));
            break;
        case PixBatchedSpriteType::ClippedSprite:
            if (d != nullptr)
                PixSpriteGeometry::CountClippedGeometry(vertices, indices, d);
            break;
        case PixBatchedSpriteType::TextMesh:
            if (PixTextMeshData* settings = TextSettingsOf(entry))
            {
                // A text this long fails the limit on its own, so its size is put at 4 vertices
                // and 6 indices a character in place of a layout. The 64-bit product keeps a huge
                // maxCharacters from overflowing.
                if (settings->maxCharacters > kBatchMaxTextCharacters)
                {
                    textVertices = int64_t(settings->maxCharacters) * 4;
                    textIndices = int64_t(settings->maxCharacters) * 6;
                }
                else
                {
                    const PixTextGeometry::Counts text = PixTextGeometry::GetCounts(PixTextGeometry::PrepareInput(
                        settings, settings->font->GetActiveData(), entry->text));
                    vertices = text.vertices;
                    indices = text.indices;
                }
            }
            break;
        default:
            break;
        }
        // Negative counts are taken as zero; they would move the write positions backwards.
        counts[size_t(i)] = {std::max(vertices, 0), std::max(indices, 0)};
        totalVertices += std::max(vertices, 0) + textVertices;
        totalIndices += std::max(indices, 0) + textIndices;
    }
    // Tested before the totals are narrowed to int32_t and before the arrays are allocated.
    if (totalVertices > kMaxVertexCount || totalIndices > std::numeric_limits<int32_t>::max())
    {
        PixUtil::LogError("PixStaticSpriteBatcher '" + System::String::ToUtf8(get_name()) + "': the batch needs " +
                          std::to_string(totalVertices) + " vertices and " + std::to_string(totalIndices) +
                          " indices, beyond what one mesh holds (" + std::to_string(kMaxVertexCount) +
                          " vertices); the mesh stays empty");
        return;
    }

    const int32_t vertexTotal = int32_t(totalVertices), indexTotal = int32_t(totalIndices);
    auto* positions = Nakri::Array<Vector3>::New(vertexTotal);
    auto* uvs = Nakri::Array<Vector2>::New(vertexTotal);
    auto* colours = Nakri::Array<Color32>::New(vertexTotal);
    auto* normals = needNormals ? Nakri::Array<Vector3>::New(vertexTotal) : nullptr;
    auto* tangents = needTangents ? Nakri::Array<Vector4>::New(vertexTotal) : nullptr;
    auto* gradientUvs = needGradientUvs ? Nakri::Array<Vector2>::New(vertexTotal) : nullptr;
    auto* indices = Nakri::Array<int32_t>::New(indexTotal);

    // One run per stretch of equal material, a missing material included:
    // every run keeps its own slot.
    auto* runMaterials = Nakri::Array<CorvaEngine::Material*>::New(std::max(shapeEnd, 1));
    std::vector<std::pair<int32_t, int32_t>> runRanges;
    CorvaEngine::Material* currentMaterial = nullptr;
    // Tells no run yet apart from a run whose material is missing, as currentMaterial is null in
    // both cases.
    bool inRun = false;
    int32_t runStart = 0, firstVertex = 0, firstIndex = 0;
    const bool flatten = CheckFlag(PixStaticSpriteBatcherFlags::FlattenDepth);
    // Shapes are written at unit scale. The vertex loop further down applies baseScale, and
    // passing it here too would count it twice.
    const Vector3 one(1.0f, 1.0f, 1.0f);

    for (int32_t i = 0; i < shapeEnd; ++i)
    {
        PixBatchedSprite* entry = list[i];
        PixSpriteDefinition* d = entry->get_CurrentDefinition();
        int32_t nv = counts[size_t(i)].first, ni = counts[size_t(i)].second;
        CorvaEngine::Material* material = EntryMaterial(entry);
        // Just neighbours are compared, so materials A, B, A make three runs and the entries keep
        // their order. For A, A, B with 6 indices each, the ranges become 0 to 12 and 12 to 18.
        if (!inRun || !BatchSameObject(material, currentMaterial))
        {
            if (inRun)
            {
                runMaterials->GetData()[runRanges.size()] = currentMaterial;
                runRanges.push_back({runStart, firstIndex});
            }
            runStart = firstIndex;
            currentMaterial = material;
            inRun = true;
        }

        Vector3 centre, extents;
        // Stays false when a writer refuses or there are no vertices. The write positions then do
        // not move, so the next entry overwrites whatever was begun, and the arrays end up shorter
        // than counted.
        bool written = false;
        if (nv > 0)
            switch (entry->type)
            {
            case PixBatchedSpriteType::Sprite:
                written =
                    PixSpriteGeometry::WriteSimpleGeometry(positions, uvs, normals, tangents, firstVertex, d, one) &&
                    PixSpriteGeometry::WriteSimpleIndices(indices, firstIndex, firstVertex, d);
                break;
            case PixBatchedSpriteType::TiledSprite:
                written = PixSpriteGeometry::WriteTiledGeometry(positions, uvs, firstVertex, centre, extents, d,
                                                                entry->anchor, one, entry->dimensions,
                                                                entry->colliderOffsetZ, entry->colliderExtentZ) &&
                          PixSpriteGeometry::WriteTiledIndices(indices, firstIndex, firstVertex, d, entry->dimensions);
                break;
            case PixBatchedSpriteType::SlicedSprite:
            {
                const bool borderOnly = entry->CheckFlag(PixBatchedSpriteFlags::SlicedBorderOnly);
                written = PixSpriteGeometry::WriteSlicedGeometry(
                              positions, uvs, firstVertex, centre, extents, d, entry->anchor, one, entry->dimensions,
                              entry->get_BorderBottomLeft(), entry->get_BorderTopRight(), entry->colliderOffsetZ,
                              entry->colliderExtentZ) &&
                          PixSpriteGeometry::WriteSlicedIndices(indices, firstIndex, firstVertex, d, borderOnly);
                break;
            }
            case PixBatchedSpriteType::ClippedSprite:
                written = PixSpriteGeometry::WriteClippedGeometry(
                              positions, uvs, firstVertex, centre, extents, d, one, entry->get_ClipBottomLeft(),
                              entry->get_ClipTopRight(), entry->colliderOffsetZ, entry->colliderExtentZ) &&
                          PixSpriteGeometry::WriteClippedIndices(indices, firstIndex, firstVertex, d);
                break;
            case PixBatchedSpriteType::TextMesh:
            {
                // Not null here: the counting pass gave this text vertices just because its
                // settings were found.
                PixTextMeshData* settings = TextSettingsOf(entry);
                TextLayoutInput* input =
                    PixTextGeometry::PrepareInput(settings, settings->font->GetActiveData(), entry->text);
                PixTextGeometry::FillGlyphs(positions, uvs, gradientUvs, colours, firstVertex, input);
                // Channel-packed fonts keep the colours FillGlyphs wrote; for other fonts the text
                // colour is multiplied in.
                if (!input->font->channelPacked)
                {
                    const Color32 top = Color32::FromColor(settings->color);
                    const Color32 bottom = settings->useBottomColor ? Color32::FromColor(settings->bottomColor) : top;
                    const bool premultiplied = input->font->premultipliedAlpha;
                    Color32* out = colours->GetData() + firstVertex;
                    for (int32_t j = 0; j < nv; ++j)
                    {
                        // Vertices go in fours, the first two taking the top colour: 0 and 1 are
                        // top, 2 and 3 bottom, 4 and 5 top again.
                        const Color32 c = j % 4 <= 1 ? top : bottom;
                        Color32& g = out[j];
                        // Bytes are scaled by 255: a factor of 255 keeps a value, and 128 times
                        // 128 gives 64. The products are formed as int, so they do not wrap at a
                        // byte.
                        g = Color32(uint8_t(g.r * c.r / 255), uint8_t(g.g * c.g / 255), uint8_t(g.b * c.b / 255),
                                    uint8_t(g.a * c.a / 255));
                        // Uses the alpha after tinting: red 255 at alpha 128 becomes 128.
                        if (premultiplied)
                            g = Color32(uint8_t(g.r * g.a / 255), uint8_t(g.g * g.a / 255), uint8_t(g.b * g.a / 255),
                                        g.a);
                    }
                }
                PixTextGeometry::FillIndices(indices, firstIndex, firstVertex, input);
                written = true;
                break;
            }
            default:
                break;
            }
        // Bounds in the entry's own space, filled by the tiled, sliced and clipped writers.
        // BatchColliderBox reads them, so the colliders have to be baked after the render mesh.
        entry->boundsCenter = centre;
        entry->boundsExtents = extents;
        // A shape that cannot be written keeps its place and draws nothing.
        if (!written)
            continue;
        if (entry->type != PixBatchedSpriteType::TextMesh)
            PixSpriteGeometry::WriteSpriteColors(colours, firstVertex, nv, entry->color, entry->alphaMultiplier,
                                                 entry->spriteCollection && entry->spriteCollection->premultipliedAlpha);
        // The order matters: x 1 with baseScale 2 gives 2, an entry at x 3 moves it to 5, and a
        // batch scale of 10 makes it 50. Flattening comes last, so tilted sprites end up flat too.
        const Matrix4x4 m = BatchMatrix(entry, false);
        const CorvaEngine::Quaternion rotation = entry->rotation;
        Vector3* p = positions->GetData() + firstVertex;
        for (int32_t j = 0; j < nv; ++j)
        {
            Vector3 baked = m.MultiplyPoint(Vector3::Scale(p[j], entry->baseScale));
            if (flatten)
                baked.z = 0.0f;
            p[j] = baked;
        }
        if (normals != nullptr)
            for (int32_t j = firstVertex; j < firstVertex + nv; ++j)
                normals->GetData()[j] = rotation * normals->GetData()[j];
        if (tangents != nullptr)
            for (int32_t j = firstVertex; j < firstVertex + nv; ++j)
            {
                // Just the direction turns; w is carried over unchanged.
                const Vector4 t = tangents->GetData()[j];
                const Vector3 turned = rotation * Vector3(t.x, t.y, t.z);
                tangents->GetData()[j] = Vector4(turned.x, turned.y, turned.z, t.w);
            }
        firstVertex += nv;
        firstIndex += ni;
    }
    // A run is otherwise closed when the next begins, so the last one is closed here.
    if (inRun)
    {
        runMaterials->GetData()[runRanges.size()] = currentMaterial;
        runRanges.push_back({runStart, firstIndex});
    }

    if (!mesh)
        return;
    CorvaEngine::Mesh* target = mesh.Get();
    // The vertices go in ahead of the triangles that index them, and the arrays are cut to what
    // was written.
    target->set_vertices(BatchShrunk(positions, firstVertex));
    target->set_uv(BatchShrunk(uvs, firstVertex));
    if (gradientUvs != nullptr)
        target->set_uv2(BatchShrunk(gradientUvs, firstVertex));
    target->set_colors32(BatchShrunk(colours, firstVertex));
    if (normals != nullptr)
        target->set_normals(BatchShrunk(normals, firstVertex));
    if (tangents != nullptr)
        target->set_tangents(BatchShrunk(tangents, firstVertex));
    const int32_t runCount = int32_t(runRanges.size());
    target->set_subMeshCount(runCount);
    for (int32_t j = 0; j < runCount; ++j)
    {
        const auto [start, end] = runRanges[size_t(j)];
        target->SetTriangles(Nakri::Array<int32_t>::NewCopying(end - start, indices->GetData() + start, end - start),
                             j);
    }
    target->RecalculateBounds();
    // Sub-mesh j draws with material j, so both follow runRanges and have the same length.
    if (auto* renderer = GetComponent<CorvaEngine::Renderer>())
        renderer->set_sharedMaterials(BatchShrunk(runMaterials, runCount));
}

// Fits the object with one mesh collider or a set of edge colliders, and removes what no longer
// applies. It counts first and then chooses: one sprite with 2D physics turns the whole batch to
// edges, and without such a sprite the shapes go into a mesh.
void PixStaticSpriteBatcher::BakeColliders()
{
    CorvaEngine::MeshCollider* meshCollider = GetComponent<CorvaEngine::MeshCollider>();
    const bool generate = CheckFlag(PixStaticSpriteBatcherFlags::GenerateCollider);
    if (meshCollider != nullptr)
    {
        // Another collider owns the object.
        if (!BatchSameObject(GetComponent<CorvaEngine::Collider>(), meshCollider))
            return;
        if (!generate)
        {
            PixUtil::DestroyImmediate(meshCollider);
            meshCollider = nullptr;
        }
    }
    Nakri::Array<CorvaEngine::EdgeCollider2D*>* edges = GetComponents<CorvaEngine::EdgeCollider2D>();
    auto destroyEdges = [&]
    {
        for (int32_t i = 0; i < Nakri::Array<CorvaEngine::EdgeCollider2D*>::LengthOf(edges); ++i)
            PixUtil::DestroyImmediate(edges->GetData()[i]);
    };
    if (!generate)
    {
        destroyEdges();
        return;
    }

    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    int64_t vertexCount = 0, indexCount = 0;
    int32_t edgeCount = 0;
    bool all3D = true;
    // The conditions in this loop must match the ones in BakeMeshCollider and BakeEdgeColliders,
    // which write into what is counted here.
    for (int32_t i = 0; i < count && entries->GetData()[i]->get_HasShape(); ++i)
    {
        PixBatchedSprite* entry = entries->GetData()[i];
        PixSpriteDefinition* d = entry->get_CurrentDefinition();
        if (d != nullptr && d->physicsKind == PixSpritePhysicsKind::Physics2D)
            all3D = false;
        if (entry->type == PixBatchedSpriteType::Sprite && d != nullptr && d->HasUsableCollider())
        {
            if (d->colliderKind == PixSpriteColliderKind::Box)
            {
                vertexCount += PixSpriteGeometry::kBoxVertexCount;
                indexCount += PixSpriteGeometry::kBoxIndexCount;
                // In 2D a box becomes a single closed outline.
                edgeCount += 1;
            }
            else if (d->colliderKind == PixSpriteColliderKind::Mesh)
            {
                vertexCount += Nakri::Array<Vector3>::LengthOf(d->colliderPoints);
                indexCount += Nakri::Array<int32_t>::LengthOf(d->colliderTrianglesFront);
                edgeCount += BatchUsablePathCount(d->edgeShapes2D) + BatchUsablePathCount(d->polygonShapes2D);
            }
        }
        else if (BatchIsShapedKind(entry->type) && entry->CheckFlag(PixBatchedSpriteFlags::CreateBoxCollider))
        {
            vertexCount += PixSpriteGeometry::kBoxVertexCount;
            indexCount += PixSpriteGeometry::kBoxIndexCount;
            edgeCount += 1;
        }
    }
    if (all3D && indexCount > 0 && (vertexCount > kMaxVertexCount || indexCount > std::numeric_limits<int32_t>::max()))
    {
        PixUtil::LogError("PixStaticSpriteBatcher '" + System::String::ToUtf8(get_name()) + "': the collider needs " +
                          std::to_string(vertexCount) +
                          " vertices, beyond what one mesh holds; the batch gets no collider");
        // Zero counts lead into the last branch below, which removes the old colliders.
        indexCount = 0;
        edgeCount = 0;
    }
    if (all3D && indexCount > 0)
    {
        destroyEdges();
        BakeMeshCollider(meshCollider, CheckFlag(PixStaticSpriteBatcherFlags::FlattenDepth), int32_t(vertexCount),
                         int32_t(indexCount));
    }
    else if (!all3D && edgeCount > 0)
    {
        if (colliderMesh)
        {
            PixUtil::DestroyImmediate(colliderMesh.Get());
            colliderMesh = nullptr;
        }
        PixUtil::DestroyImmediate(meshCollider);
        BakeEdgeColliders(edges, edgeCount);
    }
    else
    {
        if (colliderMesh)
            PixUtil::DestroyImmediate(colliderMesh.Get());
        colliderMesh = nullptr;
        PixUtil::DestroyImmediate(meshCollider);
        destroyEdges();
    }
}

// Fills the collider mesh from the same entries that BakeColliders counted, whose totals are upper
// bounds. It reuses the mesh collider it is given and adds one when that is null.
void PixStaticSpriteBatcher::BakeMeshCollider(CorvaEngine::MeshCollider* meshCollider, bool flatten,
                                              int32_t vertexCount, int32_t indexCount)
{
    if (meshCollider == nullptr)
        meshCollider = get_gameObject()->AddComponent<CorvaEngine::MeshCollider>();
    if (!colliderMesh)
    {
        auto* made = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
        made->Construct();
        made->set_hideFlags(CorvaEngine::HideFlags::DontSave);
        colliderMesh = made;
    }
    else
        colliderMesh->Clear();
    auto* vertices = Nakri::Array<Vector3>::New(vertexCount);
    auto* indices = Nakri::Array<int32_t>::New(indexCount);
    int32_t v = 0, i = 0;
    const int32_t count = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    for (int32_t e = 0; e < count && entries->GetData()[e]->get_HasShape(); ++e)
    {
        PixBatchedSprite* entry = entries->GetData()[e];
        PixSpriteDefinition* d = entry->get_CurrentDefinition();
        Vector3 centre, halfSize;
        Matrix4x4 m = BatchMatrix(entry, flatten);
        if (entry->type == PixBatchedSpriteType::Sprite && d != nullptr && d->HasUsableCollider() &&
            d->colliderKind == PixSpriteColliderKind::Mesh)
        {
            if (PixSpriteGeometry::WriteDefinitionColliderMesh(vertices, indices, v, i, v, d, m, entry->baseScale))
            {
                // Advanced just after a successful write, so a refused shape leaves no gap.
                i += Nakri::Array<int32_t>::LengthOf(d->colliderTrianglesFront);
                v += Nakri::Array<Vector3>::LengthOf(d->colliderPoints);
            }
            continue;
        }
        const bool box = BatchColliderBox(entry, d, centre, halfSize);
        if (box &&
            PixSpriteGeometry::WriteBoxColliderMesh(vertices, indices, v, i, v, centre, halfSize, m, entry->baseScale))
        {
            v += PixSpriteGeometry::kBoxVertexCount;
            i += PixSpriteGeometry::kBoxIndexCount;
        }
    }
    colliderMesh->set_vertices(BatchShrunk(vertices, v));
    colliderMesh->set_triangles(BatchShrunk(indices, i));
    // Handed over after the arrays are set, so the collider receives the finished shape.
    if (meshCollider != nullptr)
        meshCollider->set_sharedMesh(colliderMesh.Get());
}

// Brings the number of edge colliders to count while keeping those already there: with 2 present
// and 5 needed, 3 are added; with 5 present and 2 needed, the last 3 are destroyed. Then each
// outline goes to the next collider in turn.
void PixStaticSpriteBatcher::BakeEdgeColliders(Nakri::Array<CorvaEngine::EdgeCollider2D*>* edges, int32_t count)
{
    const int32_t have = Nakri::Array<CorvaEngine::EdgeCollider2D*>::LengthOf(edges);
    for (int32_t k = count; k < have; ++k)
        PixUtil::DestroyImmediate(edges->GetData()[k]);
    if (have < count)
    {
        auto* grown = Nakri::Array<CorvaEngine::EdgeCollider2D*>::New(count);
        for (int32_t k = 0; k < have; ++k)
            grown->GetData()[k] = edges->GetData()[k];
        for (int32_t k = have; k < count; ++k)
            grown->GetData()[k] = get_gameObject()->AddComponent<CorvaEngine::EdgeCollider2D>();
        edges = grown;
    }
    // Four corners and the first one again, which closes the line.
    auto* boxPoints = Nakri::Array<Vector2>::New(5);
    int32_t k = 0;
    auto give = [&](Nakri::Array<Vector2>* points)
    {
        if (k < count)
            if (CorvaEngine::EdgeCollider2D* edge = edges->GetData()[k]; BatchAlive(edge))
                edge->set_points(points);
        // Counts on even when a collider is not alive, so each later outline still meets its own
        // collider.
        ++k;
    };
    const int32_t entryCount = Nakri::Array<PixBatchedSprite*>::LengthOf(entries);
    for (int32_t e = 0; e < entryCount && entries->GetData()[e]->get_HasShape(); ++e)
    {
        PixBatchedSprite* entry = entries->GetData()[e];
        PixSpriteDefinition* d = entry->get_CurrentDefinition();
        const Matrix4x4 m = BatchMatrix(entry, false);
        Vector3 centre, halfSize;
        if (entry->type == PixBatchedSpriteType::Sprite && d != nullptr && d->HasUsableCollider() &&
            d->colliderKind == PixSpriteColliderKind::Mesh)
        {
            for (int32_t s = 0; s < Nakri::Array<PixSpriteColliderPath*>::LengthOf(d->edgeShapes2D); ++s)
            {
                PixSpriteColliderPath* path = d->edgeShapes2D->GetData()[s];
                if (!BatchUsablePath(path))
                    continue;
                const int32_t n = path->points->GetLength();
                auto* points = Nakri::Array<Vector2>::New(n);
                for (int32_t q = 0; q < n; ++q)
                    points->GetData()[q] = BatchPlanar(m, path->points->GetData()[q]);
                give(points);
            }
            for (int32_t s = 0; s < Nakri::Array<PixSpriteColliderPath*>::LengthOf(d->polygonShapes2D); ++s)
            {
                PixSpriteColliderPath* path = d->polygonShapes2D->GetData()[s];
                if (!BatchUsablePath(path))
                    continue;
                const int32_t n = path->points->GetLength();
                // An edge collider is an open line, so a polygon takes its first point once more
                // at the end: 4 corners need 5 points. The edge shapes above stay open.
                auto* points = Nakri::Array<Vector2>::New(n + 1);
                for (int32_t q = 0; q < n; ++q)
                    points->GetData()[q] = BatchPlanar(m, path->points->GetData()[q]);
                points->GetData()[n] = points->GetData()[0];
                give(points);
            }
            continue;
        }
        if (!BatchColliderBox(entry, d, centre, halfSize))
            continue;
        // Just the x and y sides of the box matter in 2D; its depth is not used.
        const Vector3 lo = centre - halfSize, hi = centre + halfSize;
        Vector2* out = boxPoints->GetData();
        out[0] = BatchPlanar(m, Vector2(lo.x, lo.y));
        out[1] = BatchPlanar(m, Vector2(hi.x, lo.y));
        out[2] = BatchPlanar(m, Vector2(hi.x, hi.y));
        out[3] = BatchPlanar(m, Vector2(lo.x, hi.y));
        out[4] = out[0];
        give(boxPoints);
    }
}

// In play, a mesh stored with the scene is used as it stands and at most its material is replaced.
// In other cases the whole batch is built anew.
void PixStaticSpriteBatcher::Awake()
{
    if (meshStoredWithScene && CorvaEngine::Application::get_isPlaying())
    {
        // This path bakes nothing, so the renderer gets the collection's material instance through
        // the source that EntryMaterial recorded at an earlier bake. The index is checked against
        // the collection as it is now.
        if (materialSourceNeedsInstance && materialSourceCollection)
        {
            PixSpriteCollectionData* resolved = materialSourceCollection->get_ResolvedInstance();
            const int32_t index = materialSourceIndex;
            if (resolved != nullptr && index >= 0 &&
                index < Nakri::Array<CorvaEngine::Material*>::LengthOf(resolved->materialInstances))
            {
                if (auto* renderer = GetComponent<CorvaEngine::Renderer>())
                    renderer->set_sharedMaterial(resolved->materialInstances->GetData()[index]);
            }
        }
        return;
    }
    Rebuild();
}

void PixStaticSpriteBatcher::OnDestroy()
{
    // The batcher makes these meshes itself, so they have to go with it.
    if (mesh)
        PixUtil::DestroyImmediate(mesh.Get());
    if (colliderMesh)
        PixUtil::DestroyImmediate(colliderMesh.Get());
}

namespace
{
void BatcherMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/Sprite/PixStaticSpriteBatcher");
}

// The mesh goes to the object's filter and draws through its renderer.
void BatcherRequirements(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = CorvaEngine::MeshFilter::StaticClass()->GetSystemType();
    requirement->requiredType1 = CorvaEngine::MeshRenderer::StaticClass()->GetSystemType();
}
} // namespace

// Awake reads the materialSource fields, and MigrateData the version, before a bake has set them
// in that run, so these have to stay among the registered fields.
void PixStaticSpriteBatcher::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixBatchedSpriteType>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixBatchedSpriteFlags>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixStaticSpriteBatcherFlags>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixBatchedSprite>()
        .TypeAttributes(kPublicSerializable)
        .Field("type", &PixBatchedSprite::type)
        .Field("name", &PixBatchedSprite::name)
        .Field("parentId", &PixBatchedSprite::parentId)
        .Field("spriteId", &PixBatchedSprite::spriteId)
        .Field("textMeshIndex", &PixBatchedSprite::textMeshIndex)
        .Field("spriteCollection", &PixBatchedSprite::spriteCollection)
        .Field("rotation", &PixBatchedSprite::rotation)
        .Field("position", &PixBatchedSprite::position)
        .Field("localScale", &PixBatchedSprite::localScale)
        .Field("color", &PixBatchedSprite::color)
        .Field("alphaMultiplier", &PixBatchedSprite::alphaMultiplier)
        .Field("reservedFloat", &PixBatchedSprite::reservedFloat)
        .Field("baseScale", &PixBatchedSprite::baseScale)
        .Field("reservedValue", &PixBatchedSprite::reservedValue)
        .Field("shapeParam0", &PixBatchedSprite::shapeParam0)
        .Field("shapeParam1", &PixBatchedSprite::shapeParam1)
        .Field("dimensions", &PixBatchedSprite::dimensions)
        .Field("colliderOffsetZ", &PixBatchedSprite::colliderOffsetZ)
        .Field("colliderExtentZ", &PixBatchedSprite::colliderExtentZ)
        .Field("text", &PixBatchedSprite::text)
        .Field("flags", &PixBatchedSprite::flags)
        .Field("anchor", &PixBatchedSprite::anchor)
        .Field("relativeMatrix", &PixBatchedSprite::relativeMatrix)
        .Field("boundsCenter", &PixBatchedSprite::boundsCenter)
        .Field("boundsExtents", &PixBatchedSprite::boundsExtents);
    image.Class<PixStaticSpriteBatcher>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&BatcherMenu)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&BatcherRequirements)
        .Field("version", &PixStaticSpriteBatcher::version)
        .Field("entries", &PixStaticSpriteBatcher::entries)
        .Field("textMeshSettings", &PixStaticSpriteBatcher::textMeshSettings)
        .Field("legacyCollection", &PixStaticSpriteBatcher::legacyCollection)
        .Field("flags", &PixStaticSpriteBatcher::flags)
        .Field("mesh", &PixStaticSpriteBatcher::mesh)
        .Field("colliderMesh", &PixStaticSpriteBatcher::colliderMesh)
        .Field("scale", &PixStaticSpriteBatcher::scale)
        .Field("meshStoredWithScene", &PixStaticSpriteBatcher::meshStoredWithScene)
        .Field("materialSourceCollection", &PixStaticSpriteBatcher::materialSourceCollection)
        .Field("materialSourceNeedsInstance", &PixStaticSpriteBatcher::materialSourceNeedsInstance)
        .Field("materialSourceIndex", &PixStaticSpriteBatcher::materialSourceIndex)
        .Method<&PixStaticSpriteBatcher::Awake>("Awake")
        .Method<&PixStaticSpriteBatcher::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
