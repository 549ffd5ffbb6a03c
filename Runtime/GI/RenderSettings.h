/*
 * Declares the scene-wide lighting state as a serialized manager, together with the Transfer
 * template that defines its stream layout. The same template reads, writes and upgrades: the
 * fields go through in a fixed order first, then a converting reader runs the version steps that
 * bring older data to the current meaning. Most fields are plain and public, so whoever changes
 * one directly gets no recalculation from the assignment itself. The free functions below the
 * class give access to the active instance and to the fog and halo work around it.
 */
#pragma once

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

class GfxDevice;
class Light;
class Texture;

// A tag without data: it makes GraphicsSettingsReference a distinct type for each kind of asset
// and carries the matching type string.
struct Texture2DReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
struct CubemapReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Cubemap>";
};
struct LightReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Light>";
};

// m_FogMode is streamed as a plain int32_t, so these numbers are part of the stored data and must
// keep their meaning.
enum FogMode : int32_t
{
    kFogNone = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

// The value 2 is not used. Closing the gap would change what stored m_AmbientMode values mean.
enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

// Built-in keyword indices of the fog modes.
constexpr int kKeywordFogLinear = 16;
// The indices follow the order of FogMode: a mode other than kFogNone maps to 15 + mode, so
// kFogExp (2) gives 17.
constexpr int kKeywordFogExp = 17;
constexpr int kKeywordFogExp2 = 18;

// A scene's fog, ambient, halo, flare, cookie and default-reflection
// settings; the instance in manager slot 25 is the one in force.
class RenderSettings : public LevelGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Written with the data and compared by the steps at the end of Transfer. The newest step
    // covers version 7 and older, so a stream of version 8 passes through none of them.
    static constexpr int32_t kVersion = 8;

    RenderSettings(MemLabel label, ObjectCreationMode mode);
    ~RenderSettings() override;

    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void Apply();
    void ApplyFog();
    void ApplyHaloTexture();
    void UpdateAmbientProbe();
    void UpdateIndirectSpecularColor();
    void SetupAmbient();
    void SetUseFog(bool fog);

    ColorRGBAf GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetLegacyAmbientColor() const;
    Texture* GetSpotCookie() const;
    Light* GetSun() const;
    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }

    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }

    // The fields, public for the code and the tests that set scenes up.
    bool m_Fog;
    ColorRGBAf m_FogColor;
    int32_t m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    GraphicsSettingsReference<MaterialReferenceName> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    GraphicsSettingsReference<Texture2DReferenceName> m_HaloTexture;
    GraphicsSettingsReference<Texture2DReferenceName> m_SpotCookie;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    float m_ReflectionIntensity;
    GraphicsSettingsReference<CubemapReferenceName> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    GraphicsSettingsReference<CubemapReferenceName> m_GeneratedSkyboxReflection;
    GraphicsSettingsReference<LightReferenceName> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;

private:
    bool HasSkyboxMaterial() const;
    // Streams before version 6 stored these intensities in linear space.
    void ConvertOlderIntensities();

    // Not part of Transfer, unlike m_AmbientProbe, so reading a stream does not set it.
    SphericalHarmonicsL2 m_AmbientProbeForRendering;
};

// The manager in slot 25, or null.
RenderSettings* GetRenderSettings();

// 1 - e^(-(distance * density)^2).
float ComputeExpSquaredFogAmount(float distance, float density);

// Mode 0 halos then flares of every light, 1 halos only, 2 flares only.
void UpdateLightHalosAndFlares(int32_t mode);

// The class's start-up and cleanup: the light, reflection-probe and
// proxy-volume managers and the scene-change callback. Run by the class
// registry; exposed for the tests' own start and stop.
void InitializeRenderSettingsClass();
void CleanupRenderSettingsClass();

// The order of the calls is the stream layout; moving, adding or removing one changes the format
// and calls for a new version with its own upgrade step.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    TRANSFER(m_Fog);
    // The bool may leave the stream off its alignment; this pads it before the colour that
    // follows.
    transfer.Align();
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER(m_AmbientMode);
    transfer.Align();
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);

    // Compiled only for readers that can convert. The steps run from oldest to newest, each
    // starting from what the previous one left, so a version 1 stream passes through all five.
    if constexpr (TransferFunction::IsConvertingReader())
    {
        // These streams had one ambient colour under another name. It is read into a copy and
        // taken over only if found, then spread to all three colours.
        if (transfer.IsVersionAtMost(1))
        {
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            if (transfer.DidReadLastField())
                m_AmbientSkyColor = ambient;
            m_AmbientEquatorColor = m_AmbientSkyColor;
            m_AmbientGroundColor = m_AmbientSkyColor;
            m_AmbientMode = kAmbientFlat;
        }
        // Flat mode took its colour from the equator field in these versions. After the version 1
        // step both are equal, so nothing changes there.
        if (transfer.IsVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionAtMost(5))
            ConvertOlderIntensities();
        // Folds the intensity into the colours: a red of 0.5 with intensity 2 becomes 1. It must
        // come after ConvertOlderIntensities and run once, since a second pass would multiply
        // again.
        if (transfer.IsVersionAtMost(6))
        {
            m_AmbientSkyColor = m_AmbientSkyColor * m_AmbientIntensity;
            m_AmbientEquatorColor = m_AmbientEquatorColor * m_AmbientIntensity;
            m_AmbientGroundColor = m_AmbientGroundColor * m_AmbientIntensity;
        }
        // The colour was stored under another name; if that field is absent, the value read above
        // stays.
        if (transfer.IsVersionAtMost(7))
        {
            ColorRGBAf mixed = m_SubtractiveShadowColor;
            transfer.Transfer(mixed, "m_MixedShadowColor");
            if (transfer.DidReadLastField())
                m_SubtractiveShadowColor = mixed;
        }
    }
}
