#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <vector>

// One named quality level. Fields in memory order; the stream order differs
// only in vSyncCount, which follows the four bools.
struct QualitySetting
{
    core::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The project's named quality levels and the one in use. Applying a level
// sets the texture limits; the other fields are read on demand by the
// subsystems they concern.
class QualitySettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

public:
    enum
    {
        kDefaultLevelCount = 6,
        kDefaultCurrentLevel = 5,
        kHighLevel = 3,
    };

    QualitySettings(MemLabel label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The level at the current index; the default "High" while the list is
    // empty (before the consistency check gave it one).
    const QualitySetting& GetCurrent() const;
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    void SetCurrentIndex(int32_t index) { m_CurrentQuality = index; }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    std::vector<QualitySetting>& GetLevels() { return m_QualitySettings; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // A negative distance is stored as 0.
    void SetShadowDistance(float distance);

    // The current level's texture limits on the textures and LOD limits on
    // the LOD group manager.
    void ApplySettings();

    int32_t GetAsyncUploadTimeSlice() const { return GetCurrent().asyncUploadTimeSlice; }
    int32_t GetAsyncUploadBufferSize() const { return GetCurrent().asyncUploadBufferSize; }

    // The six default levels, "Very Low" to "Ultra".
    static const QualitySetting& GetDefaultLevel(int32_t index);

private:
    template <class TransferFunction> void TransferOlderData(TransferFunction& transfer);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The saved choice of level.
constexpr const char* kGraphicsQualityPreference = "CorvaGraphicsQuality";

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", 0x200000);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool syncToVBL = vSyncCount != 0;
            transfer.Transfer(syncToVBL, "syncToVBL");
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Align();
    if constexpr (TransferFunction::IsConvertingReader())
        TransferOlderData(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

template <class TransferFunction> void QualitySettings::TransferOlderData(TransferFunction& transfer)
{
    if (!transfer.IsVersionAtMost(4))
        return;
    if (transfer.IsVersionAtMost(3))
    {
        // Six fixed levels under their old names, each read over the new
        // default level it became.
        static const char* const kOldNames[kDefaultLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                  "Good",    "Beautiful", "Fantastic"};
        std::vector<QualitySetting> levels;
        for (int32_t i = 0; i < kDefaultLevelCount; ++i)
        {
            levels.push_back(GetDefaultLevel(i));
            transfer.Transfer(levels.back(), kOldNames[i]);
            if (transfer.IsVersionAtMost(2))
                levels.back().shadowProjection = 0;
        }
        m_QualitySettings = std::move(levels);
    }
    int32_t standalone = 3, webPlayer = 3, mobile = 2;
    transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
    transfer.Transfer(webPlayer, "m_DefaultWebPlayerQuality");
    transfer.Transfer(mobile, "m_DefaultMobileQuality");
    transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
    m_CurrentQuality = mobile;
    if (m_QualitySettings.size() == kDefaultLevelCount)
        for (int32_t i = 0; i < kDefaultLevelCount; ++i)
            m_QualitySettings[i].name = GetDefaultLevel(i).name;
}

// The manager in its slot; null before the managers are loaded.
QualitySettings* GetQualitySettingsPtr();
// The current level, or the default "High" without the manager.
const QualitySetting& GetCurrentQualitySetting();
// The current level's values, or the defaults without the manager.
int32_t GetAsyncUploadTimeSliceSetting();
int32_t GetAsyncUploadBufferSizeSetting();
