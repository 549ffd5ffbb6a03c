#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"

#include <cstdint>

class Material;

// A render texture whose content a material makes: initialised once (from a
// material, a texture tinted by a colour, or a clear to a colour), then
// updated by drawing the material's pass over update zones, reading its own
// previous content through a second buffer when double buffered. The
// CustomRenderTextureManager keeps every such texture in its lists and does
// the drawing once per frame; the texture joins its lists when made and
// leaves all of them, and its dependants' sets, when destroyed.
class alignas(16) CustomRenderTexture : public RenderTexture
{
    CORVA_DECLARE_OBJECT_CLASS(CustomRenderTexture, RenderTexture)

public:
    // The update and initialisation mode whose texture is served every frame.
    static constexpr int32_t kModePeriodic = 1;
    // The initialisation source that draws the initialisation material.
    static constexpr int32_t kSourceMaterial = 1;
    // The zone space of zones given in pixels (other values: 0 to 1).
    static constexpr int32_t kZoneSpacePixel = 1;
    // A batch holds at most this many zones; the material arrays are as long.
    static constexpr int32_t kMaxZonesPerBatch = 16;

    struct UpdateZone
    {
        Vector3f center;
        Vector3f size;
        float rotation = 0.0f;
        // -1: the texture's shader pass.
        int32_t pass = -1;
        uint8_t needsSwap = 0;
    };

    // Consecutive flattened zones drawn with one pass.
    struct ZoneBatch
    {
        int32_t pass = -1;
        int32_t count = 0;
        uint8_t needsSwap = 0;
    };

    CustomRenderTexture(MemLabel label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    void CleanupBeforeDestroy() override;

    // Settings. Each marks the zone arrays for rebuilding and the periodic
    // list for sorting; the modes move the texture in and out of the
    // periodic lists, the materials and the initialisation texture ask for
    // its dependencies to be refreshed.
    void SetMaterial(Material* material);
    Material* GetMaterial() const;
    void SetShaderPass(int32_t pass);
    int32_t GetShaderPass() const { return m_ShaderPass; }
    void SetInitializationSource(int32_t source);
    int32_t GetInitializationSource() const { return m_InitSource; }
    void SetInitializationMaterial(Material* material);
    Material* GetInitializationMaterial() const;
    void SetInitializationColor(const ColorRGBAf& color);
    const ColorRGBAf& GetInitializationColor() const { return m_InitColor; }
    void SetInitializationTexture(Texture* texture);
    Texture* GetInitializationTexture() const { return m_InitTexture.Resolve(); }
    void SetInitializationMode(int32_t mode);
    int32_t GetInitializationMode() const { return m_InitMode; }
    void SetUpdateMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdatePeriod(float seconds);
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    void SetUpdateZoneSpace(int32_t space);
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    void SetUpdateZones(const UpdateZone* zones, size_t count);
    const dynamic_array<UpdateZone>& GetUpdateZones() const { return m_UpdateZones; }
    void SetWrapUpdateZones(bool wrap);
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones != 0; }
    void SetCubemapFaceMask(uint32_t mask);
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    void SetDoubleBuffered(bool doubleBuffered);
    bool IsDoubleBuffered() const { return m_DoubleBuffered != 0; }

    float GetTimeSinceLastUpdate() const { return m_TimeSinceLastUpdate; }
    void AddTimeSinceLastUpdate(float seconds) { m_TimeSinceLastUpdate += seconds; }
    void ResetTimeSinceLastUpdate() { m_TimeSinceLastUpdate = 0.0f; }
    uint32_t GetMaterialHash() const { return m_MaterialHash; }
    uint32_t GetInitializationMaterialHash() const { return m_InitMaterialHash; }
    // Whether a material's content changed since the last refresh.
    bool MaterialHashesChanged() const;
    RenderTexture* GetDoubleBufferTexture() const { return m_SecondBuffer; }
    bool AreZonesDirty() const { return m_ZonesDirty != 0; }

    // The flattened zones: centres (x, y, z, 0), sizes with the rotation in
    // w, the primitive IDs (the zone's index, also for its wrapped copies),
    // and the batches over them.
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }
    const dynamic_array<ZoneBatch>& GetZoneBatches() const { return m_ZoneBatches; }

    // Instance IDs, sorted: the custom render textures this one reads, and
    // those that read it.
    const dynamic_array<int32_t>& GetDependencies() const { return m_Dependencies; }
    const dynamic_array<int32_t>& GetDependants() const { return m_Dependants; }

    // Steps of the manager's frame update.
    void UpdateZoneArrays();
    void UpdateDoubleBuffer();
    void RefreshDependencies();

    // Whether the pass error of an update was reported since the zones or
    // the material last changed: it is reported once.
    bool TakeBadPassReport();

private:
    void MarkChanged();
    void AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID, int32_t pass,
                 uint8_t needsSwap);
    void AddWrappedCopies(const UpdateZone& zone, uint32_t primitiveID);
    void AddDependency(CustomRenderTexture* texture);
    void ClearDependencies();
    void ReleaseSecondBuffer();
    void RequestRefresh();

    PPtr<Material> m_Material;
    int32_t m_ShaderPass = 0;
    uint32_t m_MaterialHash = 0;
    int32_t m_InitSource = 0;
    PPtr<Material> m_InitMaterial;
    uint32_t m_InitMaterialHash = 0;
    ColorRGBAf m_InitColor{1.0f, 1.0f, 1.0f, 1.0f};
    PPtr<Texture> m_InitTexture;
    int32_t m_InitMode = 0;
    int32_t m_UpdateMode = 0;
    float m_UpdatePeriod = 0.0f;
    float m_TimeSinceLastUpdate = 0.0f;
    int32_t m_UpdateZoneSpace = 0;
    dynamic_array<UpdateZone> m_UpdateZones;
    uint8_t m_WrapUpdateZones = 0;
    uint32_t m_CubemapFaceMask = 0xFF;
    uint8_t m_DoubleBuffered = 0;
    RenderTexture* m_SecondBuffer = nullptr;
    uint8_t m_ZonesDirty = 1;
    uint8_t m_BadPassReported = 0;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<uint32_t> m_ZonePrimitiveIDs;
    dynamic_array<ZoneBatch> m_ZoneBatches;
    dynamic_array<int32_t> m_Dependencies;
    dynamic_array<int32_t> m_Dependants;
};
