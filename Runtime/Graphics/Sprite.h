#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/SpriteRenderData.h"

#include <cstdint>
#include <utility>

class SpriteAtlas;
class SpriteRenderer;
struct SpriteAtlasData;
class HandleAllocator;

// Names a sprite's render data inside a sprite atlas.
typedef std::pair<GUID, int64_t> SpriteRenderDataKey;

// A picture cut out of a texture: which rectangle of which texture, where its
// pivot lies, how many pixels make one world unit, its nine-slice borders,
// its render geometry, the atlas tags it may be packed under and optional
// physics outlines. Changed on the main thread only.
class Sprite : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

public:
    Sprite(MemLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // A sprite made in code: the pivot is a fraction of the rectangle.
    void Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits);

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    // Extrusion in pixels of outlines generated from the texture.
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    void SetIsPolygon(bool polygon) { m_IsPolygon = polygon; }

    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    void SetAtlasTags(const dynamic_array<core::string>& tags);
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    // 0 until AfterLoad; the batching key of the sprite's render nodes.
    uint32_t GetSpriteID() const { return m_SpriteID; }

    // The local bounds in units, shifted by offset and mirrored by the
    // flips; depth from -0.1 to 0.1.
    AABB GetBounds(const Vector2f& offset, bool flipX, bool flipY) const;

    // Looks for an atlas by tag when asked and none is bound, then copies
    // the bound atlas's placement of this sprite. The entry found, or null.
    const SpriteAtlasData* BindToAtlas(bool search);
    // From the atlas manager, when a matching atlas was registered.
    void SetAtlas(PPtr<SpriteAtlas> atlas);

    bool IsRenderDataReady() const { return m_RD.IsReady(); }
    // False when the texture does not resolve.
    bool PrepareRenderData();
    void MarkRenderDataDirty() { m_RD.MarkDirty(); }

    // The renderers that display the sprite; they link and unlink their node.
    List<SpriteRenderer>& GetUsers() { return m_Users; }

    typedef dynamic_array<dynamic_array<Vector2f>> PhysicsShape;
    // Closed outlines in sprite units; empty when the sprite has none.
    const PhysicsShape& GetPhysicsShape() const { return m_PhysicsShape; }
    void SetPhysicsShape(const PhysicsShape& shape);

    // The outline in units relative to the pivot: the boundary of the
    // sprite's own mesh for a polygon sprite, else the outline of the
    // rectangle's pixels whose alpha exceeds alphaTolerance. A negative
    // extrusion means the sprite's own.
    void GenerateOutline(int32_t alphaTolerance, bool holeDetection, PhysicsShape& outline, int32_t extrude,
                         float detail) const;

private:
    // Pixels per unit of 0 or not finite from a file are reported and become 100.
    void SanitizeAfterRead();

    Rectf m_Rect;
    // The pivot relative to the rectangle's centre, in pixels.
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    List<SpriteRenderer> m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    PhysicsShape m_PhysicsShape;
    uint32_t m_SpriteID;
};

// Sets both render-data flags of every loaded sprite: generated texture
// coordinates depend on texture sizes.
void MarkAllSpritesDirty();

HandleAllocator* GetSpriteIDGenerator();

// The serialized-copy flag value: one object's data copied into another.
constexpr TransferOptionFlags kTransferSerializedCopy = 0x4000;

template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        TRANSFER(m_SpriteAtlas);
        transfer.Transfer(m_RD, "m_RD");
        return;
    }
    TRANSFER(m_Rect);
    TRANSFER(m_Offset);
    TRANSFER(m_Border);
    TRANSFER(m_PixelsToUnits);
    TRANSFER(m_Pivot);
    TRANSFER(m_Extrude);
    TRANSFER(m_IsPolygon);
    transfer.Align();
    TRANSFER(m_RenderDataKey);
    TRANSFER(m_AtlasTags);
    transfer.Align();
    TRANSFER(m_SpriteAtlas);
    transfer.Align();
    TRANSFER(m_RD);
    transfer.Align();
    TRANSFER(m_PhysicsShape);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        SanitizeAfterRead();
        if (transfer.GetFlags() == kTransferSerializedCopy)
            m_RD.MarkDirty();
    }
}
