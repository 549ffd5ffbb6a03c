/*
 * Turns stored sprite collection data into something sprites can draw. The public lookups go
 * through get_ResolvedInstance, which picks this collection or its platform variant and has
 * PrepareInstance set up materials, decoded atlas pages and the definitions' material references.
 * Names are then mapped to indices on first use, and those indices are the sprite ids. A non-null
 * materialInstances array marks a collection as prepared, so clearing it makes the next resolve
 * prepare again. Definitions check their own geometry and collider data once and keep the verdict.
 * Teardown depends on whether materials were cloned, shared or made at runtime.
 */
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"

#include "Game/SpriteToolkit/PixSystem.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Managed/CorvaEngine/ImageConversion.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <string>

// These descriptions are constant-initialised, so they are complete before any dynamic initialiser
// in the program could refer to them.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixSpriteSizingMode>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixSpriteSizingMode>("", "PixSpriteSizingMode")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixSpritePhysicsKind>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixSpritePhysicsKind>("", "PixSpritePhysicsKind")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixSpriteColliderKind>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixSpriteColliderKind>("", "PixSpriteColliderKind")};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteSizing::s_Class{Nakri::DescribeClass<PixSpriteSizing>("", "PixSpriteSizing")};
constinit Nakri::ClassInfo PixSpriteColliderPath::s_Class{
    Nakri::DescribeClass<PixSpriteColliderPath>("", "PixSpriteColliderPath")};
constinit Nakri::ClassInfo PixSpriteAttachPointDefinition::s_Class{
    Nakri::DescribeClass<PixSpriteAttachPointDefinition>("", "PixSpriteAttachPointDefinition")};
constinit Nakri::ClassInfo PixSpriteDefinition::s_Class{
    Nakri::DescribeClass<PixSpriteDefinition>("", "PixSpriteDefinition")};
constinit Nakri::ClassInfo PixSpriteCollectionData::s_Class{
    Nakri::DescribeClass<PixSpriteCollectionData>("", "PixSpriteCollectionData")};

using CorvaEngine::Object;

namespace
{
template <class T> bool Alive(T* object)
{
    return Object::IsAlive(object);
}

std::string NameOf(System::String* name)
{
    return System::String::ToUtf8(name);
}
} // namespace

// ---- sizing

namespace
{
PixSpriteSizing* NewSizing(PixSpriteSizingMode mode)
{
    auto* sizing = static_cast<PixSpriteSizing*>(PixSpriteSizing::StaticClass()->New());
    // A failed allocation is raised here, so the factories below write into the result without a
    // null test of their own.
    if (sizing == nullptr)
        Nakri::Raise(nullptr);
    sizing->mode = mode;
    return sizing;
}

// The menu paths of the toolkit's components.
void BackendCollectionMenu(CorvaEngine::ComponentMenuPath* attribute)
{
    CorvaEngine::ComponentMenuPath::Initialize(attribute, "Pix Toolkit/Backend/PixSpriteCollectionData");
}
} // namespace

PixSpriteSizing* PixSpriteSizing::ForExplicit(float orthoSize, float width, float height)
{
    // Only the fields this mode uses are written; pixelsPerMeter keeps the value a new object
    // starts with.
    PixSpriteSizing* sizing = NewSizing(PixSpriteSizingMode::Explicit);
    sizing->orthoSize = orthoSize;
    sizing->referenceWidth = width;
    sizing->referenceHeight = height;
    return sizing;
}

PixSpriteSizing* PixSpriteSizing::ForPixelsPerMeter(float value)
{
    PixSpriteSizing* sizing = NewSizing(PixSpriteSizingMode::PixelsPerMeter);
    sizing->pixelsPerMeter = value;
    return sizing;
}

// Copies the values of both modes, whichever is active, so a later change of mode finds the same
// numbers as in the source. The source must not be null.
void PixSpriteSizing::CopyFrom(PixSpriteSizing* other)
{
    mode = other->mode;
    orthoSize = other->orthoSize;
    pixelsPerMeter = other->pixelsPerMeter;
    referenceWidth = other->referenceWidth;
    referenceHeight = other->referenceHeight;
}

void PixSpriteSizing::SetFromLegacy(bool unitPixels, float legacyOrthoSize, float height)
{
    // Legacy pixel units become one pixel per meter, and the two legacy size arguments are then
    // ignored. Otherwise the explicit mode takes both of them, while referenceWidth stays as it
    // was, since the legacy form has no width.
    if (unitPixels)
    {
        mode = PixSpriteSizingMode::PixelsPerMeter;
        pixelsPerMeter = 1.0f;
        return;
    }
    mode = PixSpriteSizingMode::Explicit;
    orthoSize = legacyOrthoSize;
    referenceHeight = height;
}

// ---- attach points

void PixSpriteAttachPointDefinition::CopyFrom(PixSpriteAttachPointDefinition* source)
{
    // The string object is shared with the source, not duplicated.
    name = source->name;
    position = source->position;
    angle = source->angle;
}

// An equality test despite its name: true means the same name, position and angle, and it gives no
// ordering. The angle is compared exactly, without a tolerance, and other must not be null.
bool PixSpriteAttachPointDefinition::CompareTo(PixSpriteAttachPointDefinition* other)
{
    return Nakri::StringMembers::Equals(name, other->name) && position == other->position && angle == other->angle;
}

// ---- definitions

namespace
{
// The pair holds two vectors that are handed to Bounds in stored order. A missing or short array
// yields default bounds instead of a read past its end.
CorvaEngine::Bounds BoundsOf(Nakri::Array<CorvaEngine::Vector3>* pair)
{
    if (Nakri::Array<CorvaEngine::Vector3>::LengthOf(pair) < 2)
        return CorvaEngine::Bounds();
    return CorvaEngine::Bounds(pair->GetData()[0], pair->GetData()[1]);
}
} // namespace

CorvaEngine::Bounds PixSpriteDefinition::GetBounds()
{
    return BoundsOf(meshBounds);
}

CorvaEngine::Bounds PixSpriteDefinition::GetUntrimmedBounds()
{
    return BoundsOf(untrimmedMeshBounds);
}

// The second vector of the pair is the size, so the width is its x. With stored vectors (0, 0, 0)
// and (3, 2, 0) the width is 3 and UntrimmedHeight gives 2. A missing pair counts as zero size.
float PixSpriteDefinition::UntrimmedWidth()
{
    return Nakri::Array<CorvaEngine::Vector3>::LengthOf(untrimmedMeshBounds) < 2 ? 0.0f
                                                                                 : untrimmedMeshBounds->GetData()[1].x;
}

float PixSpriteDefinition::UntrimmedHeight()
{
    return Nakri::Array<CorvaEngine::Vector3>::LengthOf(untrimmedMeshBounds) < 2 ? 0.0f
                                                                                 : untrimmedMeshBounds->GetData()[1].y;
}

namespace
{
// The engine's loader turns bytes it cannot decode into its question-mark
// image; a page that is no PNG or JPEG at all is refused before that.
bool LooksLikeImage(Nakri::Array<uint8_t>* bytes)
{
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
    // The length is tested before each comparison, so a page shorter than a signature is never
    // read past its end.
    const int32_t length = Nakri::Array<uint8_t>::LengthOf(bytes);
    if (length >= 8 && std::equal(kPng, kPng + 8, bytes->GetData()))
        return true;
    return length >= 3 && std::equal(kJpeg, kJpeg + 3, bytes->GetData());
}

// A null list fails but an empty one passes. The range is half open: with a count of 4, indices 0
// to 3 pass, while 4 or -1 fails. Whether the indices form whole triangles is not tested here.
bool IndicesInside(Nakri::Array<int32_t>* indices, int32_t count)
{
    if (indices == nullptr)
        return false;
    for (int32_t i = 0; i < indices->GetLength(); ++i)
        if (indices->GetData()[i] < 0 || indices->GetData()[i] >= count)
            return false;
    return true;
}
} // namespace

bool PixSpriteDefinition::HasUsableGeometry()
{
    // Zero means not yet checked, 1 usable and 2 unusable. The verdict is kept, so a bad
    // definition is logged once and not on every call; it also means that arrays changed after the
    // first call are not examined again.
    if (geometryCheck == 0)
    {
        const int32_t count = VertexCount();
        // There may be more UVs than vertices but not fewer, and both bounds pairs must have their
        // two vectors. Normals and tangents take no part in the verdict.
        const bool usable =
            vertexPositions != nullptr && Nakri::Array<CorvaEngine::Vector2>::LengthOf(vertexUvs) >= count &&
            IndicesInside(triangleIndices, count) && Nakri::Array<CorvaEngine::Vector3>::LengthOf(meshBounds) >= 2 &&
            Nakri::Array<CorvaEngine::Vector3>::LengthOf(untrimmedMeshBounds) >= 2;
        geometryCheck = usable ? 1 : 2;
        if (!usable)
            PixUtil::LogError("Sprite definition '" + NameOf(name) +
                              "' has inconsistent geometry (positions, UVs, indices or bounds); it is not drawn");
    }
    return geometryCheck == 1;
}

// Caches its verdict in the same three states as HasUsableGeometry, in a field of its own, so a
// sprite can be drawn even when its collider is refused.
bool PixSpriteDefinition::HasUsableCollider()
{
    if (colliderCheck == 0)
    {
        const int32_t points = Nakri::Array<CorvaEngine::Vector3>::LengthOf(colliderPoints);
        // Kinds that need no stored shape stay usable. A box needs two vectors, and a 3D mesh
        // needs points with both triangle lists inside them: with 4 points, an index of 4 in
        // either list refuses the collider. The remaining mesh case needs both 2D shape arrays to
        // exist, though they may be empty.
        bool usable = true;
        if (colliderKind == PixSpriteColliderKind::Box)
            usable = points >= 2;
        else if (colliderKind == PixSpriteColliderKind::Mesh && physicsKind == PixSpritePhysicsKind::Physics3D)
            usable = colliderPoints != nullptr && IndicesInside(colliderTrianglesFront, points) &&
                     IndicesInside(colliderTrianglesBack, points);
        else if (colliderKind == PixSpriteColliderKind::Mesh)
            usable = polygonShapes2D != nullptr && edgeShapes2D != nullptr;
        colliderCheck = usable ? 1 : 2;
        if (!usable)
            PixUtil::LogError("Sprite definition '" + NameOf(name) +
                              "' has inconsistent collider data (points or triangles); it gets no collider");
    }
    return colliderCheck == 1;
}

// ---- collections

PixSpriteCollectionData* PixSpriteCollectionData::LoadPlatformVariant()
{
    System::String* assetId = PixSystem::VariantAssetId(platformNames, platformAssetIds);
    PixSpriteCollectionData* variant =
        assetId != nullptr ? PixSystem::LoadResourceByAssetId<PixSpriteCollectionData>(assetId) : nullptr;
    // Covers both an id that was not found and an asset that did not load. The caller gets null
    // and stores nothing, so the next request tries again and logs again.
    if (!Alive(variant))
    {
        PixUtil::LogError("Sprite collection '" + NameOf(collectionName) + "' cannot load its platform variant '" +
                          NameOf(assetId) + "'");
        return nullptr;
    }
    return variant;
}

// Returns a prepared collection, or null when the platform variant cannot be loaded, so callers
// must test the result. The choice is remembered, but PrepareInstance is called each time, because
// the material instances may have been released in between.
PixSpriteCollectionData* PixSpriteCollectionData::get_ResolvedInstance()
{
    if (!resolvedInstance)
    {
        if (hasPlatformVariants)
        {
            PixSpriteCollectionData* variant = LoadPlatformVariant();
            if (variant == nullptr)
                return nullptr;
            resolvedInstance = variant;
        }
        else
            resolvedInstance = this;
    }
    // Only one step is followed: the variant is prepared directly and is not asked for a variant
    // of its own.
    PixSpriteCollectionData* resolved = resolvedInstance.Get();
    resolved->PrepareInstance();
    return resolved;
}

// Fills textureInstances slot by slot, in step with encodedTextures. A page that fails leaves its
// slot null, so later pages keep their numbers and materialTextureIndex still points at the right
// ones.
void PixSpriteCollectionData::DecodeTextures()
{
    const int32_t count = encodedTextures->GetLength();
    textureInstances = Nakri::Array<CorvaEngine::Texture2D*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        CorvaEngine::TextAsset* encoded = encodedTextures->GetData()[i];
        auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        texture->Construct(4, 4, CorvaEngine::TextureFormat::ARGB32, generateMipMaps);
        Nakri::Array<uint8_t>* bytes = Alive(encoded) ? encoded->get_bytes() : nullptr;
        if (!LooksLikeImage(bytes) || !CorvaEngine::ImageConversion::LoadImage(texture, bytes))
        {
            PixUtil::LogError("Sprite collection '" + NameOf(collectionName) + "' cannot decode atlas page " +
                              std::to_string(i) + "; its materials keep their textures");
            // The texture was already created, so it has to be destroyed here; nothing else holds
            // a reference to it.
            Object::DestroyImmediate(texture);
            continue;
        }
        textureInstances->GetData()[i] = texture;
        texture->set_filterMode(CorvaEngine::FilterMode(textureFilterMode));
        texture->Apply(generateMipMaps, true);
    }
}

// Runs once until materialInstances is cleared. It gives each non-null definition the material it
// draws with: the shared original, or a clone when instantiateMaterials is set.
void PixSpriteCollectionData::PrepareInstance()
{
    if (materialInstances != nullptr)
        return;
    // Null arrays become empty ones, so the loops here and in the lookups need no null test. A
    // collection without materials still counts as prepared, since its instance array is empty but
    // not null.
    if (definitions == nullptr)
        definitions = Nakri::Array<PixSpriteDefinition*>::New(0);
    if (materials == nullptr)
        materials = Nakri::Array<CorvaEngine::Material*>::New(0);
    const int32_t materialCount = materials->GetLength();
    materialInstances = Nakri::Array<CorvaEngine::Material*>::New(materialCount);
    // Without cloning, the instance array holds the very same materials as the source array. The
    // teardown code must therefore not destroy them through it.
    if (!instantiateMaterials)
    {
        for (int32_t i = 0; i < materialCount; ++i)
            materialInstances->GetData()[i] = materials->GetData()[i];
        for (int32_t i = 0; i < definitions->GetLength(); ++i)
            if (PixSpriteDefinition* definition = definitions->GetData()[i])
                definition->materialInstance = definition->material;
        return;
    }
    const bool decoded = encodedTextures != nullptr && encodedTextures->GetLength() > 0;
    // Pages are decoded before the clones are made, because the loop below assigns them as main
    // textures.
    if (decoded)
        DecodeTextures();
    for (int32_t i = 0; i < materialCount; ++i)
    {
        CorvaEngine::Material* source = materials->GetData()[i];
        // A missing source leaves a null slot, which keeps the other clones at the index of their
        // source.
        if (!Alive(source))
            continue;
        auto* clone = static_cast<CorvaEngine::Material*>(CorvaEngine::Material::StaticClass()->New());
        clone->Construct(source);
        materialInstances->GetData()[i] = clone;
        if (!decoded)
            continue;
        // Without a table, every material uses page 0. With the table {0, 1}, material 1 gets page
        // 1, while material 2 lies beyond the table, gets -1 and is reported below.
        const int32_t page = Nakri::Array<int32_t>::LengthOf(materialTextureIndex) > 0
                                 ? (i < materialTextureIndex->GetLength() ? materialTextureIndex->GetData()[i] : -1)
                                 : 0;
        if (page < 0 || page >= textureInstances->GetLength())
        {
            PixUtil::LogError("Sprite collection '" + NameOf(collectionName) + "': material " + std::to_string(i) +
                              " names no decoded atlas page");
            continue;
        }
        // A page that failed to decode is null here, and the clone then keeps the texture it took
        // over from its source.
        if (CorvaEngine::Texture2D* texture = textureInstances->GetData()[page])
            clone->set_mainTexture(texture);
    }
    for (int32_t i = 0; i < definitions->GetLength(); ++i)
        if (PixSpriteDefinition* definition = definitions->GetData()[i])
        {
            // Clones are found by index and not by comparing materials. An index outside the array
            // gives the definition no material at all.
            const int32_t index = definition->materialIndex;
            definition->materialInstance =
                index >= 0 && index < materialCount ? materialInstances->GetData()[index] : nullptr;
        }
}

// Built on the first lookup by name and then kept, so definitions renamed or replaced later are
// not picked up by it. The map goes into the field only once it is filled.
void PixSpriteCollectionData::BuildNameIndex()
{
    if (nameToIndex != nullptr)
        return;
    auto* index = System::Collections::Generic::Dictionary<System::String*, int32_t>::New(DefinitionCount());
    for (int32_t i = 0; i < DefinitionCount(); ++i)
    {
        PixSpriteDefinition* definition = definitions->GetData()[i];
        // Empty slots (and a null entry) share the empty name.
        System::String* name =
            definition != nullptr && definition->name != nullptr ? definition->name : System::String::New("");
        index->Set(name, i);
    }
    nameToIndex = index;
}

// Checks the range only: a valid id can still lead to a null slot, so callers have to test the
// result.
PixSpriteDefinition* PixSpriteCollectionData::DefinitionAt(int32_t id)
{
    if (id < 0 || id >= DefinitionCount())
        return nullptr;
    return definitions->GetData()[id];
}

// Counts slots, including those that IsValidSpriteId would reject. An unresolved collection counts
// as empty.
int32_t PixSpriteCollectionData::get_SpriteCount()
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    return resolved != nullptr ? resolved->DefinitionCount() : 0;
}

// The id is an index into the resolved collection's definitions, which may belong to a platform
// variant and not to this object. The fallback comes back for a null name, an unknown name or a
// collection that cannot be resolved.
int32_t PixSpriteCollectionData::GetSpriteIdByName(System::String* name, int32_t fallback)
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    if (resolved == nullptr || name == nullptr)
        return fallback;
    resolved->BuildNameIndex();
    int32_t id = 0;
    return resolved->nameToIndex->TryGetValue(name, &id) ? id : fallback;
}

bool PixSpriteCollectionData::HasSpriteName(System::String* name)
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    if (resolved == nullptr || name == nullptr)
        return false;
    resolved->BuildNameIndex();
    int32_t id = 0;
    return resolved->nameToIndex->TryGetValue(name, &id);
}

PixSpriteDefinition* PixSpriteCollectionData::GetSpriteDefinition(System::String* name)
{
    // The fallback of -1 can never be a real index, so it serves as the mark for an unknown name.
    const int32_t id = GetSpriteIdByName(name, -1);
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    return id >= 0 && resolved != nullptr ? resolved->DefinitionAt(id) : nullptr;
}

bool PixSpriteCollectionData::IsValidSpriteId(int32_t id)
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    PixSpriteDefinition* definition = resolved != nullptr ? resolved->DefinitionAt(id) : nullptr;
    return definition != nullptr && definition->IsValid();
}

// Null slots and invalid definitions are passed over. A result of -1 means either that nothing
// valid was found or that the collection could not be resolved.
int32_t PixSpriteCollectionData::get_FirstValidDefinitionIndex()
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    if (resolved == nullptr)
        return -1;
    for (int32_t i = 0; i < resolved->DefinitionCount(); ++i)
        if (PixSpriteDefinition* definition = resolved->definitions->GetData()[i]; definition && definition->IsValid())
            return i;
    return -1;
}

PixSpriteDefinition* PixSpriteCollectionData::get_FirstValidDefinition()
{
    const int32_t index = get_FirstValidDefinitionIndex();
    return index >= 0 ? get_ResolvedInstance()->DefinitionAt(index) : nullptr;
}

// Works out materialIndex for each definition from its material reference, once per resolved
// collection. The flag that records this is a registered field, unlike the caches above.
void PixSpriteCollectionData::ResolveMaterialIndices()
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    if (resolved == nullptr || resolved->materialIndicesResolved)
        return;
    Nakri::Array<CorvaEngine::Material*>* pages = resolved->materials;
    // The first live page is the default for definitions whose material is gone or not in the
    // list.
    int32_t firstPage = -1;
    for (int32_t i = 0; i < pages->GetLength() && firstPage < 0; ++i)
        if (Alive(pages->GetData()[i]))
            firstPage = i;
    if (firstPage < 0)
    {
        PixUtil::LogError("Sprite collection '" + NameOf(resolved->collectionName) +
                          "' has no material; material indices are left as they are");
        // The flag stays unset here, so a later call can try again once a material exists.
        return;
    }
    for (int32_t d = 0; d < resolved->DefinitionCount(); ++d)
    {
        PixSpriteDefinition* definition = resolved->definitions->GetData()[d];
        if (definition == nullptr)
            continue;
        int32_t index = firstPage;
        CorvaEngine::Material* material = definition->material.Get();
        // A later duplicate page wins, as it would in a map filled in order.
        if (Alive(material))
            for (int32_t i = pages->GetLength() - 1; i >= 0; --i)
                if (pages->GetData()[i] == material)
                {
                    index = i;
                    break;
                }
        definition->materialIndex = index;
    }
    resolved->materialIndicesResolved = true;
}

void PixSpriteCollectionData::DestroyTextureInstances()
{
    if (textureInstances != nullptr)
        for (int32_t i = 0; i < textureInstances->GetLength(); ++i)
            if (Alive(textureInstances->GetData()[i]))
                Object::DestroyImmediate(textureInstances->GetData()[i]);
    // Left empty and not null, so code that asks for its length still works. Slots of pages that
    // failed to decode are passed over above.
    textureInstances = Nakri::Array<CorvaEngine::Texture2D*>::New(0);
}

void PixSpriteCollectionData::DestroyMaterialInstances()
{
    // Only clones are destroyed. Without instantiateMaterials the array refers to the source
    // materials, which other users may still need.
    if (instantiateMaterials && materialInstances != nullptr)
        for (int32_t i = 0; i < materialInstances->GetLength(); ++i)
            if (Alive(materialInstances->GetData()[i]))
                Object::DestroyImmediate(materialInstances->GetData()[i]);
    // Null marks the collection as unprepared, so the next resolve builds the instances again.
    materialInstances = nullptr;
}

void PixSpriteCollectionData::ResetPlatformData()
{
    // The variant's decoded pages are released through the reference before it is dropped. The
    // comparison with this keeps the collection's own pages for the call that follows.
    if (resolvedInstance && resolvedInstance.Get() != this)
        resolvedInstance->DestroyTextureInstances();
    DestroyTextureInstances();
    resolvedInstance = nullptr;
    materialInstances = nullptr;
}

// Releases texture memory while the collection stays usable: the next lookup goes through
// get_ResolvedInstance, finds no material instances and prepares them again.
void PixSpriteCollectionData::UnloadTextures()
{
    PixSpriteCollectionData* resolved = get_ResolvedInstance();
    if (resolved == nullptr)
        return;
    if (resolved->textures != nullptr)
        for (int32_t i = 0; i < resolved->textures->GetLength(); ++i)
            if (auto* texture = Nakri::TryCast<CorvaEngine::Texture2D>(resolved->textures->GetData()[i]))
                CorvaEngine::Resources::UnloadAsset(texture);
    // The clones go before the decoded pages that they refer to.
    resolved->DestroyMaterialInstances();
    resolved->DestroyTextureInstances();
}

void PixSpriteCollectionData::OnDestroy()
{
    // A collection made at runtime owns its source materials and destroys them. Otherwise only
    // clones are destroyed, and a collection that neither was made at runtime nor clones leaves
    // its shared materials untouched.
    if (createdAtRuntime)
    {
        if (materials != nullptr)
            for (int32_t i = 0; i < materials->GetLength(); ++i)
                if (Alive(materials->GetData()[i]))
                    Object::DestroyImmediate(materials->GetData()[i]);
    }
    else if (instantiateMaterials)
    {
        if (materialInstances != nullptr)
            for (int32_t i = 0; i < materialInstances->GetLength(); ++i)
                if (Alive(materialInstances->GetData()[i]))
                    Object::DestroyImmediate(materialInstances->GetData()[i]);
        materialInstances = Nakri::Array<CorvaEngine::Material*>::New(0);
        DestroyTextureInstances();
    }
    ResetPlatformData();
}

PixSpriteCollectionData* PixSpriteCollectionData::CreateFromTexture(CorvaEngine::Texture* texture,
                                                                    PixSpriteSizing* sizing,
                                                                    Nakri::Array<System::String*>* names,
                                                                    Nakri::Array<CorvaEngine::Rect>* regions,
                                                                    Nakri::Array<CorvaEngine::Vector2>* anchors)
{
    return PixRuntimeCollectionBuilder::CreateFromTexture(texture, sizing, names, regions, anchors);
}

PixSpriteCollectionData* PixSpriteCollectionData::CreateFromPackerText(PixSpriteSizing* sizing, System::String* text,
                                                                       CorvaEngine::Texture* texture)
{
    return PixRuntimeCollectionBuilder::CreateFromPackerText(sizing, text, texture);
}

void PixSpriteCollectionData::Register(Nakri::ImageBuilder& image)
{
    // The plain data classes are marked serializable, while the collection itself is only public.
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixSpriteSizingMode>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixSpriteSizing>()
        .TypeAttributes(kPublicSerializable)
        .Field("mode", &PixSpriteSizing::mode)
        .Field("orthoSize", &PixSpriteSizing::orthoSize)
        .Field("pixelsPerMeter", &PixSpriteSizing::pixelsPerMeter)
        .Field("referenceWidth", &PixSpriteSizing::referenceWidth)
        .Field("referenceHeight", &PixSpriteSizing::referenceHeight);
    image.Class<PixSpritePhysicsKind>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixSpriteColliderKind>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixSpriteColliderPath>()
        .TypeAttributes(kPublicSerializable)
        .Field("points", &PixSpriteColliderPath::points);
    image.Class<PixSpriteAttachPointDefinition>()
        .TypeAttributes(kPublicSerializable)
        .Field("name", &PixSpriteAttachPointDefinition::name)
        .Field("position", &PixSpriteAttachPointDefinition::position)
        .Field("angle", &PixSpriteAttachPointDefinition::angle);
    image.Class<PixSpriteDefinition>()
        .TypeAttributes(kPublicSerializable)
        .Field("name", &PixSpriteDefinition::name)
        .Field("meshBounds", &PixSpriteDefinition::meshBounds)
        .Field("untrimmedMeshBounds", &PixSpriteDefinition::untrimmedMeshBounds)
        .Field("unitsPerTexel", &PixSpriteDefinition::unitsPerTexel)
        .Field("vertexPositions", &PixSpriteDefinition::vertexPositions)
        .Field("vertexNormals", &PixSpriteDefinition::vertexNormals)
        .Field("vertexTangents", &PixSpriteDefinition::vertexTangents)
        .Field("vertexUvs", &PixSpriteDefinition::vertexUvs)
        .Field("triangleIndices", &PixSpriteDefinition::triangleIndices)
        .Field("material", &PixSpriteDefinition::material)
        .Field("materialIndex", &PixSpriteDefinition::materialIndex)
        .Field("atlasOrientation", &PixSpriteDefinition::atlasOrientation)
        .Field("nonQuadGeometry", &PixSpriteDefinition::nonQuadGeometry)
        .Field("physicsKind", &PixSpriteDefinition::physicsKind)
        .Field("colliderKind", &PixSpriteDefinition::colliderKind)
        .Field("colliderPoints", &PixSpriteDefinition::colliderPoints)
        .Field("colliderTrianglesFront", &PixSpriteDefinition::colliderTrianglesFront)
        .Field("colliderTrianglesBack", &PixSpriteDefinition::colliderTrianglesBack)
        .Field("colliderConvex", &PixSpriteDefinition::colliderConvex)
        .Field("polygonShapes2D", &PixSpriteDefinition::polygonShapes2D)
        .Field("edgeShapes2D", &PixSpriteDefinition::edgeShapes2D)
        .Field("attachPoints", &PixSpriteDefinition::attachPoints);
    // The working state stays out of this list: resolvedInstance, the material and texture
    // instances and the name map are derived again from the registered fields when needed.
    image.Class<PixSpriteCollectionData>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::ComponentMenuPath>(&BackendCollectionMenu)
        .Field("dataVersion", &PixSpriteCollectionData::dataVersion)
        .Field("materialIndicesResolved", &PixSpriteCollectionData::materialIndicesResolved)
        .Field("instantiateMaterials", &PixSpriteCollectionData::instantiateMaterials)
        .Field("createdAtRuntime", &PixSpriteCollectionData::createdAtRuntime)
        .Field("definitions", &PixSpriteCollectionData::definitions)
        .Field("premultipliedAlpha", &PixSpriteCollectionData::premultipliedAlpha)
        .Field("defaultMaterial", &PixSpriteCollectionData::defaultMaterial)
        .Field("materials", &PixSpriteCollectionData::materials)
        .Field("textures", &PixSpriteCollectionData::textures)
        .Field("encodedTextures", &PixSpriteCollectionData::encodedTextures)
        .Field("materialTextureIndex", &PixSpriteCollectionData::materialTextureIndex)
        .Field("textureFilterMode", &PixSpriteCollectionData::textureFilterMode)
        .Field("generateMipMaps", &PixSpriteCollectionData::generateMipMaps)
        .Field("collectionName", &PixSpriteCollectionData::collectionName)
        .Field("inverseOrthoSize", &PixSpriteCollectionData::inverseOrthoSize)
        .Field("halfReferenceHeight", &PixSpriteCollectionData::halfReferenceHeight)
        .Field("buildStamp", &PixSpriteCollectionData::buildStamp)
        .Field("hasPlatformVariants", &PixSpriteCollectionData::hasPlatformVariants)
        .Field("platformNames", &PixSpriteCollectionData::platformNames)
        .Field("platformAssetIds", &PixSpriteCollectionData::platformAssetIds)
        .Field("assetName", &PixSpriteCollectionData::assetName)
        .Field("loadableAssetName", &PixSpriteCollectionData::loadableAssetName)
        .Method<&PixSpriteCollectionData::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
