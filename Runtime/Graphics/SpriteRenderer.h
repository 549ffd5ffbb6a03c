#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteTiling.h"
#include "Runtime/Services/Jobs/JobQueue.h"

enum SpriteDrawMode
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

enum SpriteTileMode
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

// The renderer component that draws one sprite: either the sprite's own
// geometry (simple) or a nine-slice or tiled mesh generated for a size of its
// own (sliced, tiled), tinted, mirrored and masked. Tells the game object's
// 2D colliders of every layout change.
class SpriteRenderer : public Renderer
{
    CORVA_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    SpriteRenderer(MemLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void Reset() override;
    void ResetFromContext() override;
    // -1 with two or more materials (warned) or nothing drawable.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Sprite. Null when none is assigned or it no longer exists.
    Sprite* GetSprite() const { return m_Sprite.Resolve(); }
    int32_t GetSpriteInstanceID() const { return m_Sprite.GetInstanceID(); }
    // The same sprite changes nothing; the first sprite a renderer gets sets
    // its size to the sprite's size in units.
    void SetSprite(int32_t spriteInstanceID);
    void SetSprite(Sprite* sprite) { SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0); }
    // From the sprite, when it was bound to an atlas: its placement changed.
    void RefreshSprite();
    // From the sprite before it is destroyed: only the cached pointer goes.
    void ForgetSprite() { m_CachedSprite = nullptr; }
    // The sprite resolved at the last link update, for drawing and for job
    // threads, which must not resolve references. Null when it went away.
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void UpdateSpriteLink();
    bool IsLinkedToSprite() const { return m_SpriteUserNode.IsInList(); }

    // Tint, read at every draw.
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    // 0 none, 1 visible inside the mask, 2 visible outside it.
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction);

    // Layout of the generated mesh; each setter regenerates.
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetSpriteTileMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // The property sheet's sprite texture, its texel size and the mask flag.
    void UpdateMaterialProperties();
    // Rebuilds the generated mesh (sliced, tiled), the bounds and tells the
    // colliders. keepWorldSize rescales the Transform so that the drawn size
    // stays what it was under the previous bounds.
    void Regenerate(bool keepWorldSize);

    // sizedMode: the box of the generated mesh of m_Size around the pivot;
    // else the sprite's own bounds. Mirrored by the flips; zero without a
    // sprite.
    AABB GetLocalBounds(bool sizedMode) const;
    // The drawn box: sized unless the draw mode is simple.
    AABB GetSpriteBounds() const { return GetLocalBounds(GetEffectiveDrawMode() != kSpriteDrawModeSimple); }
    // Only the draw mode is filled without a sprite; the rest stays zero.
    void GetTilingProperty(SpriteTilingProperty& property) const;
    SpriteTilingProperty GetSpriteTilingProperty() const;

    // Null without a sprite; the sprite's own in simple mode; else the
    // generated one, once its fill job finished.
    SpriteRenderData* GetRenderData();
    bool IsRenderDataReady() const;
    bool PrepareRenderData();
    // The renderer's own render data that the generator fills.
    SpriteRenderData* GetSlicedRenderData() const { return m_SlicedRenderData; }
    // Waits for a pending fill job.
    void WaitForGeneration();

    // Out-of-range values from a file draw as simple, continuous, no mask.
    int32_t GetEffectiveDrawMode() const;

private:
    void PreserveWorldSize();
    void ReplaceSlicedRenderData();
    Vector2f GetSpriteSizeInUnits(const Sprite& sprite) const;

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color;
    bool m_FlipX;
    bool m_FlipY;
    Sprite* m_CachedSprite;
    ListNode<SpriteRenderer> m_SpriteUserNode;
    int32_t m_MaskInteraction;
    JobWaitHandle m_GenerationJob;
    SpriteRenderData* m_SlicedRenderData;
    Vector2f m_Size;
    int32_t m_DrawMode;
    float m_AdaptiveModeThreshold;
    int32_t m_SpriteTileMode;
    int32_t m_PreviousDrawMode;
    bool m_WasSpriteAssigned;
};

template <class TransferFunction> void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        TRANSFER(m_Sprite);
        return;
    }
    TRANSFER(m_Sprite);
    TRANSFER(m_Color);
    transfer.Align();
    TRANSFER(m_FlipX);
    TRANSFER(m_FlipY);
    transfer.Align();
    TRANSFER(m_DrawMode);
    transfer.Transfer(m_Size, "m_Size", 0x200000);
    TRANSFER(m_AdaptiveModeThreshold);
    TRANSFER(m_SpriteTileMode);
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", 0x800001);
    transfer.Align();
    TRANSFER(m_MaskInteraction);
}

// The sprite renderers' node preparation (main thread and job threads).
void RegisterSpriteRenderNodeCallbacks();

// Every renderer's generated render data, for the device's drop list.
size_t GetSlicedRenderDataCount();
bool IsSlicedRenderDataListed(const SpriteRenderData* data);
// The device dropped its resources: every generated render data loses its
// buffers and the mask stencil states go.
void ReleaseSlicedRenderDataBuffers();
