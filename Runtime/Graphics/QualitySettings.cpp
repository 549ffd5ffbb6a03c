/*
 * Supplies the default quality levels, brings loaded levels into range and pushes the current
 * level's texture and LOD limits to the systems that use them. AfterLoad lets the saved preference
 * override the stored index and then calls ApplySettings, which reads the level through
 * GetCurrent. SetCurrentIndex only stores a number, so those limits change only at the next
 * ApplySettings. Because that number is stored unchecked, it is clamped again wherever it is used
 * to pick a level.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Graphics/Texture/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(QualitySettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
// Fields without a column, such as shadowProjection and the cascade splits, keep their member
// defaults in all six levels.
std::array<QualitySetting, QualitySettings::kDefaultLevelCount> MakeDefaultLevels()
{
    // Every level starts as the "Very Low" template (the member defaults).
    struct Row
    {
        const char* name;
        int32_t pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int32_t shadowmask, blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation, reflectionProbes, billboardsFacePosition;
        float lodBias;
        int32_t raycastBudget;
    };
    // Values are matched to Row by position, so a new column must go in at the same place in the
    // struct and in every row. "High", for example, gets 2 pixel lights, 2 cascades and a shadow
    // distance of 40.
    static const Row kRows[QualitySettings::kDefaultLevelCount] = {
        {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    std::array<QualitySetting, QualitySettings::kDefaultLevelCount> levels;
    for (int32_t i = 0; i < QualitySettings::kDefaultLevelCount; ++i)
    {
        const Row& row = kRows[i];
        QualitySetting& level = levels[i];
        level.name = row.name;
        level.pixelLightCount = row.pixelLights;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.shadowDistance;
        level.shadowmaskMode = row.shadowmask;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.aniso;
        level.antiAliasing = row.antiAliasing;
        level.vSyncCount = row.vSync;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.reflectionProbes;
        level.billboardsFaceCameraPosition = row.billboardsFacePosition;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.raycastBudget;
    }
    return levels;
}

// Built on first use and kept until the program exits, so references from GetDefaultLevel stay
// valid.
const std::array<QualitySetting, QualitySettings::kDefaultLevelCount>& DefaultLevels()
{
    static const std::array<QualitySetting, QualitySettings::kDefaultLevelCount> levels = MakeDefaultLevels();
    return levels;
}

// A NaN from a damaged file compares false with every bound, so it would
// pass any clamp: it takes the default value instead.
void ReplaceNaN(float& value, float fallback)
{
    if (std::isnan(value))
        value = fallback;
}

// Brings one level into range in place; the defaults serve only to replace NaN. Fields not named
// here, such as shadowmaskMode and particleRaycastBudget, pass through unchanged.
void ClampLevel(QualitySetting& level, const QualitySetting& defaults)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = std::clamp(level.shadowCascades, 1, 4);
    // Leaves 1, 2 or 4 cascades: 3 goes down to 2.
    if (level.shadowCascades == 3)
        level.shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8: 1 and negative values become 0, 3 becomes 2, 6 becomes 4 and 16
    // becomes 8.
    if (level.antiAliasing < 2)
        level.antiAliasing = 0;
    else if (level.antiAliasing < 4)
        level.antiAliasing = 2;
    else if (level.antiAliasing < 8)
        level.antiAliasing = 4;
    else
        level.antiAliasing = 8;

    // These come before the bounds below, because std::max(NaN, 0.0f) returns its first argument
    // and would keep the NaN.
    ReplaceNaN(level.shadowDistance, defaults.shadowDistance);
    ReplaceNaN(level.shadowNearPlaneOffset, defaults.shadowNearPlaneOffset);
    ReplaceNaN(level.shadowCascade2Split, defaults.shadowCascade2Split);
    ReplaceNaN(level.shadowCascade4Split.x, defaults.shadowCascade4Split.x);
    ReplaceNaN(level.shadowCascade4Split.y, defaults.shadowCascade4Split.y);
    ReplaceNaN(level.shadowCascade4Split.z, defaults.shadowCascade4Split.z);
    ReplaceNaN(level.lodBias, defaults.lodBias);
    level.shadowDistance = std::max(level.shadowDistance, 0.0f);
    level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);

    level.blendWeights = std::clamp(level.blendWeights, 1, 4);
    // As with the cascades, 3 is not kept, which leaves 1, 2 or 4.
    if (level.blendWeights == 3)
        level.blendWeights = 2;
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
    // The bias stays above zero: 0 or a negative value becomes 0.01.
    if (level.lodBias <= 0.01f)
        level.lodBias = 0.01f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}

// With six levels, 9 becomes 5 and -1 becomes 0. An empty list also gives 0, which is no valid
// element, so callers that index must rule out emptiness first.
int32_t ClampIndex(int32_t index, size_t count)
{
    const int32_t last = count == 0 ? 0 : int32_t(count) - 1;
    return std::clamp(index, 0, last);
}
} // namespace

QualitySettings::QualitySettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QualitySettings::~QualitySettings() {}

const QualitySetting& QualitySettings::GetDefaultLevel(int32_t index)
{
    // The cast gives all three arguments one type, which std::clamp needs to deduce its template
    // parameter.
    return DefaultLevels()[std::clamp(index, 0, int32_t(kDefaultLevelCount) - 1)];
}

// Selects index 5, "Ultra". The stripped LOD level is left as it was, and nothing reaches the
// textures or the LOD manager until ApplySettings runs.
void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings.assign(DefaultLevels().begin(), DefaultLevels().end());
    m_CurrentQuality = kDefaultCurrentLevel;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Guarantees at least one level, so that the clamped index below names a real entry.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevel(kHighLevel));
    // Levels past the sixth have no default of their own, so their NaNs take the values of "High".
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
        ClampLevel(m_QualitySettings[i],
                   i < kDefaultLevelCount ? GetDefaultLevel(int32_t(i)) : GetDefaultLevel(kHighLevel));
    m_CurrentQuality = ClampIndex(m_CurrentQuality, m_QualitySettings.size());
}

void QualitySettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // The loaded index serves as the fallback for the preference. The result is clamped because a
    // saved choice may lie past the end of this list.
    m_CurrentQuality =
        ClampIndex(PlayerPrefs::GetInt(kGraphicsQualityPreference, m_CurrentQuality), m_QualitySettings.size());
    ApplySettings();
}

// The reference may point into the list, so it must not be kept across a change to the list's
// size.
const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty())
        return GetDefaultLevel(kHighLevel);
    return m_QualitySettings[ClampIndex(m_CurrentQuality, m_QualitySettings.size())];
}

void QualitySettings::SetShadowDistance(float distance)
{
    // GetCurrent would return the shared constant default here, which cannot be written, so the
    // distance is dropped.
    if (m_QualitySettings.empty())
        return;
    m_QualitySettings[ClampIndex(m_CurrentQuality, m_QualitySettings.size())].shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::ApplySettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoLimit(level.anisotropicTextures, false);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    // The texture limits above are set even when there is no LOD group manager.
    if (LODGroupManagerInterface* lod = GetLODGroupManager())
    {
        lod->SetLODBias(level.lodBias);
        // Levels the build stripped cannot be drawn while the game plays.
        int32_t maximum = level.maximumLODLevel;
        // The larger of the two wins: a level maximum of 0 with a stripped maximum of 2 gives 2
        // during play and 0 otherwise.
        if (IsGamePlaying() && m_StrippedMaximumLODLevel > maximum)
            maximum = m_StrippedMaximumLODLevel;
        lod->SetMaximumLODLevel(maximum);
    }
}

QualitySettings* GetQualitySettingsPtr()
{
    return GetGameManagerOfType<QualitySettings>(kManagerQualitySettings);
}

// There is a level to return in every case, so callers need no null test.
const QualitySetting& GetCurrentQualitySetting()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent() : QualitySettings::GetDefaultLevel(QualitySettings::kHighLevel);
}

// Without the manager this gives 2, the member default, as the default table has no column for it.
int32_t GetAsyncUploadTimeSliceSetting()
{
    return GetCurrentQualitySetting().asyncUploadTimeSlice;
}

// Gives 4 without the manager, for the same reason.
int32_t GetAsyncUploadBufferSizeSetting()
{
    return GetCurrentQualitySetting().asyncUploadBufferSize;
}
