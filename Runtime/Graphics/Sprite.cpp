/*
 * Keeps a sprite's rectangle, pivot and atlas placement in step with the render data drawn from
 * them. AfterLoad binds a loaded sprite to an atlas and takes an index from a shared generator; an
 * atlas that turns up later arrives through SetAtlas, which rebinds and refreshes the linked
 * renderers. Changes of placement mark the render data dirty, and PrepareRenderData rebuilds and
 * uploads it. CleanupBeforeDestroy undoes the links, the geometry and the index. The atlas at the
 * end stores placements by render-data key, which BindToAtlas copies from.
 */
#include "Runtime/Graphics/Sprite.h"

#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Graphics/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteAtlasManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/SpriteOutline/SpriteOutlinePaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
class SpriteIDGeneratorStorage : public HandleAllocator
{
public:
    SpriteIDGeneratorStorage() : HandleAllocator(kMemSprites) {}
};

StaticLabelledContainer<SpriteIDGeneratorStorage>
    s_SpriteIDGenerator("Sprite", "SpriteIDGenerator", kMemSprites, 16,
                        StaticLabelledContainer<SpriteIDGeneratorStorage>::kCreateAtRuntimeInitialize);

// The value-4 bit of a load mode: made or instantiated from code.
constexpr int32_t kLoadModeFromCode = 4;
} // namespace

HandleAllocator* GetSpriteIDGenerator()
{
    return s_SpriteIDGenerator.Get();
}

CORVA_IMPLEMENT_OBJECT_CLASS(Sprite);

Sprite::Sprite(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_Offset(0.0f, 0.0f), m_Border(0.0f, 0.0f, 0.0f, 0.0f),
      m_Pivot(0.5f, 0.5f), m_PixelsToUnits(100.0f), m_Extrude(0), m_IsPolygon(false), m_RenderDataKey(GUID(), 0),
      m_AtlasTags(GetMemoryLabel()), m_PhysicsShape(GetMemoryLabel()), m_SpriteID(0)
{
}

Sprite::~Sprite() {}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

void Sprite::Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
{
    m_Rect = rect;
    m_Pivot = pivot;
    // Turns the 0..1 pivot into pixels from the centre: for a 64 by 32 rectangle, pivot (0, 0)
    // gives (-32, -16) and (0.5, 0.5) gives (0, 0).
    m_Offset = Vector2f((pivot.x - 0.5f) * rect.width, (pivot.y - 0.5f) * rect.height);
    m_PixelsToUnits = pixelsToUnits;
    SanitizeAfterRead();
    m_RD.MarkDirty();
}

void Sprite::SanitizeAfterRead()
{
    // GetBounds and GenerateOutline divide by this value, so zero, infinity and NaN must not get
    // past here.
    if (m_PixelsToUnits == 0.0f || !std::isfinite(m_PixelsToUnits))
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Sprite '%s' has an invalid pixels-per-unit value (%g); using 100", GetName(),
                        double(m_PixelsToUnits));
        m_PixelsToUnits = 100.0f;
    }
}

void Sprite::SetAtlasTags(const dynamic_array<core::string>& tags)
{
    m_AtlasTags.assign(tags.begin(), tags.end());
}

void Sprite::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Bit 4 set turns the tag search off: mode 4 passes false, mode 0 passes true. A sprite made
    // from code then binds only to an atlas it already refers to.
    BindToAtlas((mode & kLoadModeFromCode) == 0);
    // Zero means no index yet, so a second AfterLoad keeps the first one. Without a generator the
    // sprite stays at 0.
    if (m_SpriteID == 0)
        if (HandleAllocator* generator = GetSpriteIDGenerator())
            m_SpriteID = generator->AllocateIndex();
}

const SpriteAtlasData* Sprite::BindToAtlas(bool search)
{
    // A bound atlas that still resolves is kept. When the search finds nothing, the manager queues
    // this sprite and calls SetAtlas once a matching atlas registers.
    if (search && m_SpriteAtlas.Resolve() == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
            if (SpriteAtlas* atlas = manager->FindAtlasForSprite(*this))
                m_SpriteAtlas = PPtr<SpriteAtlas>(atlas);

    const SpriteAtlas* atlas = m_SpriteAtlas.Resolve();
    if (atlas == nullptr)
        return nullptr;
    // Without an atlas or an entry for this key, the function returns before touching m_RD, so the
    // sprite keeps the placement it had.
    const SpriteAtlasData* entry = atlas->FindSpriteData(m_RenderDataKey);
    if (entry == nullptr)
        return nullptr;
    m_RD.texture = entry->texture;
    m_RD.alphaTexture = entry->alphaTexture;
    m_RD.textureRect = entry->textureRect;
    m_RD.textureRectOffset = entry->textureRectOffset;
    m_RD.atlasRectOffset = entry->atlasRectOffset;
    m_RD.settingsRaw = entry->settingsRaw;
    m_RD.uvTransform = entry->uvTransform;
    m_RD.downscaleMultiplier = entry->downscaleMultiplier;
    m_RD.MarkDirty();
    return entry;
}

void Sprite::SetAtlas(PPtr<SpriteAtlas> atlas)
{
    // Assigned before binding, so that BindToAtlas finds a resolving atlas and skips its search.
    m_SpriteAtlas = atlas;
    BindToAtlas(true);
    // The next node is read after RefreshSprite returns, so RefreshSprite must leave its node in
    // this list.
    for (ListNode<SpriteRenderer>* node = m_Users.begin(); node != m_Users.end(); node = node->GetNext())
        node->GetOwner()->RefreshSprite();
}

void Sprite::CleanupBeforeDestroy()
{
    while (!m_Users.empty())
    {
        // The front is fetched afresh on each pass and unlinked before the renderer is told, so
        // the loop never steps through a removed node.
        ListNode<SpriteRenderer>* node = m_Users.front();
        node->RemoveFromList();
        node->GetOwner()->ForgetSprite();
    }
    m_RD.ReleaseGeometry();
    if (m_SpriteID != 0)
    {
        if (HandleAllocator* generator = GetSpriteIDGenerator())
            generator->FreeIndex(m_SpriteID);
        // Zeroed after the index is given back, so that a repeated cleanup cannot free an index
        // another sprite may hold by then.
        m_SpriteID = 0;
    }
    Super::CleanupBeforeDestroy();
}

bool Sprite::PrepareRenderData()
{
    if (m_RD.texture.Resolve() == nullptr)
        return false;
    m_RD.GenerateUVs(false, m_Pivot, m_Rect);
    m_RD.UploadToGPU();
    return true;
}

AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float width = m_Rect.width / m_PixelsToUnits;
    const float height = m_Rect.height / m_PixelsToUnits;
    const float offsetX = m_Offset.x / m_PixelsToUnits;
    const float offsetY = m_Offset.y / m_PixelsToUnits;

    // With a 200 by 100 rectangle, 100 pixels per unit and pivot (0, 0), m_Offset is (-100, -50),
    // so x runs from 0 to 2 and y from 0 to 1. The flips come after the offset is added and
    // therefore mirror it too.
    float left = -width * 0.5f - offsetX + offset.x;
    float right = width * 0.5f - offsetX + offset.x;
    float bottom = -height * 0.5f - offsetY + offset.y;
    float top = height * 0.5f - offsetY + offset.y;
    if (flipX)
    {
        // Mirroring swaps the edges: 0..2 becomes -2..0. The old left edge is saved because it is
        // overwritten first, and the swap keeps the extents below from turning negative.
        const float oldLeft = left;
        left = -right;
        right = -oldLeft;
    }
    if (flipY)
    {
        const float oldBottom = bottom;
        bottom = -top;
        top = -oldBottom;
    }
    return AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0.0f),
                Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0.1f));
}

void Sprite::SetPhysicsShape(const PhysicsShape& shape)
{
    // Every path is rebuilt with the sprite's own memory label. The copy is complete before the
    // member is replaced, so passing in the sprite's own shape works.
    const MemLabel label = GetMemoryLabel();
    PhysicsShape copy(label);
    copy.resize(shape.size(), dynamic_array<Vector2f>(label), true);
    for (size_t i = 0; i < shape.size(); ++i)
        copy[i].assign(shape[i].begin(), shape[i].end());
    m_PhysicsShape = std::move(copy);
}

void Sprite::GenerateOutline(int32_t alphaTolerance, bool holeDetection, PhysicsShape& outline, int32_t extrude,
                             float detail) const
{
    // A polygon sprite takes its outline from the mesh alone; tolerance, hole detection, extrusion
    // and detail play no part.
    if (m_IsPolygon)
    {
        // The acquired mesh data must be released on each path past the null test. A null result
        // leaves the caller's outline as it was.
        const SharedMeshData* data = m_RD.AcquireMeshData();
        if (data == nullptr)
            return;
        outline.resize(1, dynamic_array<Vector2f>(kMemDynamicArray), true);
        const VertexData& vertices = data->m_VertexData;
        const ChannelInfo& channel = vertices.GetChannel(kShaderChannelVertex);
        // Only float positions with at least x and y can be read here; another layout yields one
        // empty path.
        if (channel.format == kChannelFormatFloat && channel.dimension >= 2)
            ExtractMeshOutline(data->GetIndices(), data->GetIndexCount(),
                               vertices.GetChannelDataPtr(kShaderChannelVertex),
                               vertices.GetChannelStride(kShaderChannelVertex), vertices.GetVertexCount(), outline[0]);
        else
            outline[0].clear();
        const_cast<SharedMeshData*>(data)->Release();
        return;
    }
    // The unsigned member is capped before the cast, since a larger value would turn negative:
    // 3000000000 becomes 2147483647.
    if (extrude < 0)
        extrude = int32_t(std::min<uint32_t>(m_Extrude, INT32_MAX));
    GenerateSpriteOutlineFromTexture(m_RD.texture, m_Rect, m_Offset, alphaTolerance, holeDetection, extrude,
                                     m_PixelsToUnits, detail, outline);
    // The generated points are in pixels: at 100 pixels per unit, x = 50 becomes 0.5.
    const float scale = 1.0f / m_PixelsToUnits;
    for (dynamic_array<Vector2f>& path : outline)
        for (Vector2f& p : path)
            p = Vector2f(p.x * scale, p.y * scale);
}

void MarkAllSpritesDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::Sprite, sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkRenderDataDirty();
}

// --- SpriteAtlas -------------------------------------------------------------------------

CORVA_IMPLEMENT_OBJECT_CLASS(SpriteAtlas);

SpriteAtlas::SpriteAtlas(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Tag(GetMemoryLabel()), m_Entries(GetMemoryLabel())
{
}

SpriteAtlas::~SpriteAtlas() {}

void SpriteAtlas::SetSpriteData(const SpriteRenderDataKey& key, const SpriteAtlasData& data)
{
    // Replacing in place keeps keys unique, so the first match in FindSpriteData is the only one.
    for (auto& entry : m_Entries)
        if (entry.first == key)
        {
            entry.second = data;
            return;
        }
    m_Entries.push_back(std::make_pair(key, data));
}

const SpriteAtlasData* SpriteAtlas::FindSpriteData(const SpriteRenderDataKey& key) const
{
    // The result points into m_Entries, and a later SetSpriteData that appends may move the
    // entries. Use it at once, as BindToAtlas does, rather than store it.
    for (const auto& entry : m_Entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}
