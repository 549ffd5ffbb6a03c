/*
 * Condenses materials, environment and lights into 128-bit hashes that show whether an input of
 * global illumination has changed, and builds the environment itself as six cube faces of float
 * RGBA. Each signature chains its parts through one running hash, so their order is part of the
 * result. The environment hash and the environment renderer pick skybox, three-colour or
 * single-colour ambient by the same conditions and have to be changed together. Light collection
 * filters by mode bits, which GetLightGIMode can supply.
 */
#include "Runtime/GI/GISignatures.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/ShadowMapSetup.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The running hash is both seed and result, so order and grouping matter: two values added
// separately give a different hash from the same bytes added as one block.
void GISignatureBuilder::Add(const void* bytes, size_t length)
{
    SpookyHash128(bytes, length, &hash.u64[0], &hash.u64[1]);
}

// Counts in thousandths so that float noise does not change a signature: 0.70711 and 0.70714 both
// give 707, while 1 gives 1000 and -1 gives -999. nonFinite is set but not cleared, so one flag
// can collect many calls.
int32_t QuantizeGISignatureValue(float v, bool* nonFinite)
{
    if (!std::isfinite(v))
    {
        if (nonFinite != nullptr)
            *nonFinite = true;
        return 0;
    }
    // The integer part (towards zero) of v * 1000 + 0.5.
    const double whole = std::trunc(double(v) * 1000.0 + 0.5);
    // Casting a double outside the int range is undefined, hence the clamp: 3000000 would need
    // 3000000000 and becomes 2147483647.
    return int32_t(std::clamp(whole, -2147483648.0, 2147483647.0));
}

static ColorRGBAf GIColorToLinear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

static void FillGIEnvironmentFace(float* output, int32_t resolution, int32_t face, const float rgba[4])
{
    float* texel = output + size_t(face) * size_t(resolution) * size_t(resolution) * 4;
    for (int32_t i = 0; i < resolution * resolution; ++i, texel += 4)
        std::memcpy(texel, rgba, sizeof(float) * 4);
}

static float GIReencodeByte(float v)
{
    if (v == 0.0f || v == 1.0f)
        return v;
    return std::pow(v, 1.0f / 2.2f);
}

// The scale is applied to gamma-encoded values and the product is then made linear. direct means
// the input is encoded already; otherwise it is encoded first. A byte of 51 with direct off and a
// scale of 0.5 goes from 0.2 to about 0.481, then to about 0.241, then to linear. A face outside 0
// to 5, an image that is not square or another format writes nothing and reports nothing.
void ConvertGIEnvironmentFace(const ImageReference& image, int32_t face, float scale, bool direct, float* output)
{
    const int32_t n = image.GetWidth();
    if (face < 0 || face > 5 || n <= 0 || image.GetHeight() != n || image.GetImageData() == nullptr)
        return;
    const TextureFormat format = image.GetFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatARGBFloat)
        return;
    float* out = output + size_t(face) * size_t(n) * size_t(n) * 4;
    for (int32_t y = 0; y < n; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < n; ++x, out += 4)
        {
            float argb[4];
            if (format == kTexFormatARGBFloat)
            {
                std::memcpy(argb, row + size_t(x) * 16, 16);
                for (int c = 1; c < 4; ++c)
                    argb[c] = GammaToLinearSpace(scale * (direct ? argb[c] : LinearToGammaSpace(argb[c])));
            }
            else
            {
                for (int c = 1; c < 4; ++c)
                {
                    const float v = float(row[size_t(x) * 4 + size_t(c)]) / 255.0f;
                    argb[c] = GammaToLinearSpace(scale * (direct ? v : GIReencodeByte(v)));
                }
            }
            out[0] = argb[1];
            out[1] = argb[2];
            out[2] = argb[3];
            out[3] = 1.0f;
        }
    }
}

// On false material is null, and both callers go on with the plain sky colour.
static bool HasGISkyboxMaterial(const RenderSettings& settings, Material*& material)
{
    material = PPtr<Material>(settings.m_SkyboxMaterial.instanceID).Resolve();
    return material != nullptr;
}

// Gives the sky shader the sun's local -Z axis in world space, or (0, 0, -1) without a sun.
// ComputeGISkyboxSignature hashes the same direction, so the two have to stay in step. The light
// colour is set to black.
static void SetGISkyMainLight(GfxDevice& device, const Light* sun)
{
    Vector4f direction(0.0f, 0.0f, -1.0f, 0.0f);
    if (sun != nullptr)
    {
        const Vector3f d = sun->GetLightData().localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
        direction = Vector4f(d.x, d.y, d.z, 0.0f);
    }
    int position = -1, colour = -1;
    if (FindVectorParam("_WorldSpaceLightPos0", position))
        device.SetBuiltinVector(position, direction);
    if (FindVectorParam("_LightColor0", colour))
        device.SetBuiltinVector(colour, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    device.SetBuiltinParamsChanged();
}

// The six faces drawn on the device around the origin and read back.
static bool RenderGIEnvironmentSkybox(int32_t resolution, float* output, Material& skybox,
                                      const RenderSettings& settings)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    RenderTextureManager* manager = GetRenderTextureManagerPointer();
    if (device == nullptr || manager == nullptr)
        return false;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    // A half-float target keeps sky values above 1, which the 8-bit one cuts off.
    const bool floatTarget = GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf];
    RenderTexture* target =
        manager->GetTempBuffer(resolution, resolution, 0, floatTarget ? kRTFormatARGBHalf : kRTFormatARGB32, 0, 0, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    const TextureFormat readFormat = floatTarget ? kTexFormatARGBFloat : kTexFormatARGB32;
    Image image(resolution, resolution, readFormat);
    RenderTexture::SetActive(target);
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    const bool savedBackface = device->GetCachedState().userBackfaceMode != 0;
    device->SetUserBackfaceMode(!savedBackface);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    SetGISkyMainLight(*device, settings.GetSun());
    // True when the texels read back are gamma-encoded already, through an sRGB target or because
    // colour space 0 is active. The conversion then leaves out its own encoding.
    const bool direct = (target->GetDesc().flags & kRTFlagSRGB) != 0 || GetActiveColorSpace() == 0;
    const bool sixSided = UsesSixSidedSkybox(skybox);
    // A six-pass skybox's passes are +Z, -Z, +X, -X, +Y, -Y.
    static const int32_t kSixSidedPass[6] = {2, 3, 4, 5, 0, 1};
    Matrix4x4f identity;
    identity.SetIdentity();
    bool read = true;
    // Stops at the first failed readback; faces converted before it stay in output, so on false
    // its content may be partial.
    for (int32_t face = 0; face < 6 && read; ++face)
    {
        const ShadowCubeFace& f = GetShadowCubeFace(face);
        Matrix4x4f view;
        view.SetAxesTransposed(f.right, f.up, f.negatedLook);
        device->SetViewMatrix(view);
        // Set after the view, because setting the view resets the world matrix.
        device->SetWorldMatrix(identity);
        device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // The table turns a cube face into a skybox pass: face 0, +X, uses pass 2, and face 4, +Z,
        // uses pass 0.
        if (sixSided)
            DrawSkyCubeFace(skybox, kSixSidedPass[face]);
        else
            DrawSkySphere(skybox);
        read = device->ReadbackImage(image, 0, 0, resolution, resolution, 0, 0);
        // Read back bottom row first; the cube stores rows top first.
        image.FlipImageY();
        if (read)
            ConvertGIEnvironmentFace(image, face, settings.m_AmbientIntensity, direct, output);
    }
    device->SetUserBackfaceMode(savedBackface);
    // Projection, view, world: the view derives the view-projection from the
    // projection in place and resets the world.
    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    RenderTexture::SetActive(nullptr);
    manager->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return read;
}

// Fills six faces, so output needs resolution × resolution × 24 floats. Skybox mode without a
// material does not fail but uses the plain sky colour. The ambient intensity scales only the
// skybox.
bool RenderGIEnvironment(int32_t resolution, float* output)
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr || resolution <= 0 || output == nullptr)
        return false;
    Material* skybox = nullptr;
    if (settings->m_AmbientMode == kAmbientSkybox && HasGISkyboxMaterial(*settings, skybox))
        return RenderGIEnvironmentSkybox(resolution, output, *skybox, *settings);
    if (settings->m_AmbientMode == kAmbientTrilight)
    {
        // Through 8-bit channels, as a captured image would be.
        const ColorRGBAf* colours[6] = {&settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor,
                                        &settings->m_AmbientSkyColor,     &settings->m_AmbientGroundColor,
                                        &settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor};
        dynamic_array<uint8_t> pixels(size_t(resolution) * size_t(resolution) * 4, kMemTempAlloc);
        for (int32_t face = 0; face < 6; ++face)
        {
            const ColorRGBAf& c = *colours[face];
            const float channels[4] = {c.a, c.r, c.g, c.b};
            uint8_t argb[4];
            for (int i = 0; i < 4; ++i)
            {
                // std::clamp lets a NaN through, and converting that to a byte is undefined.
                // Infinity becomes 0 as well, not 1.
                const float v = std::isfinite(channels[i]) ? std::clamp(channels[i], 0.0f, 1.0f) : 0.0f;
                argb[i] = uint8_t(v * 255.0f + 0.5f);
            }
            for (size_t i = 0; i < pixels.size(); i += 4)
                std::memcpy(&pixels[i], argb, 4);
            ImageReference image(resolution, resolution, resolution * 4, kTexFormatARGB32, pixels.data());
            ConvertGIEnvironmentFace(image, face, 1.0f, true, output);
        }
        return true;
    }
    const ColorRGBAf sky = GIColorToLinear(settings->m_AmbientSkyColor);
    const float rgba[4] = {sky.r, sky.g, sky.b, sky.a};
    for (int32_t face = 0; face < 6; ++face)
        FillGIEnvironmentFace(output, resolution, face, rgba);
    return true;
}

// Falls back to 1 like the Meta draw, so the signature follows the boost used for rendering.
static float GIAlbedoBoost()
{
    const GISettings* gi = GetGISettings();
    return gi != nullptr ? gi->m_AlbedoBoost : 1.0f;
}

struct GIPropertyEntry
{
    Hash128 hash;
    bool operator<(const GIPropertyEntry& o) const { return hash < o.hash; }
};

// Hashes the raw bytes of value, so Value must have no padding, whose content could vary. The name
// goes in too, which keeps two properties with swapped values apart.
template <class Value>
static void AddGIPropertyEntry(dynamic_array<GIPropertyEntry>& entries, FastPropertyName name, const Value& value)
{
    GISignatureBuilder entry;
    const char* text = name.GetName();
    if (text != nullptr)
        entry.Add(text, std::strlen(text));
    entry.Add(&value, sizeof(Value));
    entries.push_back(GIPropertyEntry{entry.hash});
}

// Each property is hashed alone and the hashes are sorted before they are combined, so the order
// in which the sheet stores them has no effect. Of a texture property the name, scale and offset
// enter, not the image assigned to it.
Hash128 ComputeGIMaterialSignature(const Material& material)
{
    const CorvaPropertySheet& saved = material.GetSavedProperties();
    dynamic_array<GIPropertyEntry> entries(kMemTempAlloc);
    for (const auto& texture : saved.m_TexEnvs)
    {
        const float value[4] = {texture.second.m_Scale.x, texture.second.m_Scale.y, texture.second.m_Offset.x,
                                texture.second.m_Offset.y};
        AddGIPropertyEntry(entries, texture.first, value);
    }
    for (const auto& number : saved.m_Floats)
        AddGIPropertyEntry(entries, number.first, number.second);
    for (const auto& colour : saved.m_Colors)
    {
        const float value[4] = {colour.second.r, colour.second.g, colour.second.b, colour.second.a};
        AddGIPropertyEntry(entries, colour.first, value);
    }
    std::sort(entries.begin(), entries.end());
    GISignatureBuilder signature;
    for (const GIPropertyEntry& entry : entries)
        signature.AddValue(entry.hash.u64);
    signature.AddValue(uint32_t(material.GetLightmapFlags()));
    const core::string& keywords = material.GetShaderKeywords();
    signature.Add(keywords.c_str(), keywords.size());
    signature.AddValue(int32_t(GetActiveColorSpace()));
    signature.AddValue(GIAlbedoBoost());
    return signature.hash;
}

// Continues from the material signature. The sun's direction is quantised, so slight jitter in its
// rotation usually leaves the result as it was.
Hash128 ComputeGISkyboxSignature(const Material& skybox, const Light* sun)
{
    GISignatureBuilder signature;
    signature.hash = ComputeGIMaterialSignature(skybox);
    const uint8_t zeros[16] = {};
    signature.Add(zeros, sizeof(zeros));
    Vector3f direction(0.0f, 0.0f, -1.0f);
    if (sun != nullptr)
        direction = sun->GetLightData().localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    const int32_t quantised[3] = {QuantizeGISignatureValue(direction.x), QuantizeGISignatureValue(direction.y),
                                  QuantizeGISignatureValue(direction.z)};
    GISignatureBuilder sunHash;
    sunHash.Add(quantised, sizeof(quantised));
    signature.AddValue(sunHash.hash.u64);
    return signature.hash;
}

static void AddGIColorLinear(GISignatureBuilder& signature, const ColorRGBAf& c)
{
    const ColorRGBAf linear = GIColorToLinear(c);
    const float values[4] = {linear.r, linear.g, linear.b, linear.a};
    signature.Add(values, sizeof(values));
}

// Without settings the untouched initial hash is returned. Intensity is hashed only for the
// skybox, the one mode whose rendering uses it.
Hash128 ComputeGIEnvironmentHash()
{
    GISignatureBuilder signature;
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return signature.hash;
    Material* skybox = nullptr;
    if (settings->m_AmbientMode == kAmbientSkybox && HasGISkyboxMaterial(*settings, skybox))
    {
        signature.hash = ComputeGISkyboxSignature(*skybox, settings->GetSun());
        signature.AddValue(settings->m_AmbientIntensity);
    }
    else if (settings->m_AmbientMode == kAmbientTrilight)
    {
        AddGIColorLinear(signature, settings->m_AmbientSkyColor);
        AddGIColorLinear(signature, settings->m_AmbientEquatorColor);
        AddGIColorLinear(signature, settings->m_AmbientGroundColor);
    }
    else
    {
        const ColorRGBAf& sky = settings->m_AmbientSkyColor;
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            AddGIColorLinear(signature, sky);
    }
    // Tells apart modes that add the same data, such as skybox mode without a material and plain
    // colour mode with an equal sky.
    signature.AddValue(int32_t(settings->m_AmbientMode));
    signature.AddValue(uint32_t(0x0C02D526u));
    return signature.hash;
}

// Appends to out without clearing it and returns only the number added. One bit shared with mask
// is enough, so a mask of 0 collects nothing. kind matters only with useGIMode.
size_t CollectGILights(dynamic_array<Light*>& out, uint32_t mask, bool useGIMode, bool intensityFilter, int32_t kind)
{
    LightManager* lights = GetLightManager();
    if (lights == nullptr)
        return 0;
    size_t added = 0;
    for (Light* light = lights->First(); light != lights->End(); light = LightManager::Next(*light))
    {
        // Lights are made in code, never read from asset files: none is
        // persistent.
        if (!light->GetEnabled() || !light->IsActiveAndEnabled())
            continue;
        const SharedLightData& data = light->GetLightData();
        // The negated comparison rejects a NaN intensity along with zero and negative ones.
        if (intensityFilter && !(data.intensity > 0.0f))
            continue;
        const uint32_t mode = useGIMode ? GetLightGIMode(*light, kind) : data.GetBakeOutput();
        if ((mode & mask) == 0)
            continue;
        out.push_back(light);
        ++added;
    }
    return added;
}

// Instance IDs of the lights already reported for a non-finite value.
static dynamic_array<int32_t> s_GINonFiniteLightsReported(kMemGI);

static float GIFiniteOrZero(float v, bool& nonFinite)
{
    if (std::isfinite(v))
        return v;
    nonFinite = true;
    return 0.0f;
}

// The transform is brought up to date first, since the matrix in the light data is hashed. Only
// the matrix is quantised; the other floats enter bit for bit, so even the smallest change of
// intensity gives a new signature.
Hash128 ComputeGILightSignature(Light& light)
{
    light.EnsureTransformUpToDate();
    const SharedLightData& data = light.GetLightData();
    bool nonFinite = false;
    GISignatureBuilder signature;
    signature.AddValue(int32_t(data.type));

    Matrix4x4f frame = data.localToWorld;
    // A directional light has no meaningful position, so it is removed and moving the light
    // changes nothing. Other types keep theirs in steps of 0.001.
    if (data.type == kLightDirectional)
    {
        frame.Get(0, 3) = 0.0f;
        frame.Get(1, 3) = 0.0f;
        frame.Get(2, 3) = 0.0f;
        frame.Get(3, 3) = 1.0f;
    }
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = QuantizeGISignatureValue(frame.GetPtr()[i], &nonFinite);
    GISignatureBuilder frameHash;
    frameHash.Add(quantised, sizeof(quantised));
    signature.AddValue(frameHash.hash.u64);

    signature.AddValue(GIFiniteOrZero(data.GetEffectiveRange(), nonFinite));
    signature.AddValue(GIFiniteOrZero(data.spotAngle, nonFinite));
    const float colour[4] = {GIFiniteOrZero(data.color.r, nonFinite), GIFiniteOrZero(data.color.g, nonFinite),
                             GIFiniteOrZero(data.color.b, nonFinite), GIFiniteOrZero(data.color.a, nonFinite)};
    signature.Add(colour, sizeof(colour));
    signature.AddValue(GIFiniteOrZero(data.intensity, nonFinite));
    signature.AddValue(GIFiniteOrZero(data.bounceIntensity, nonFinite));
    signature.AddValue(int32_t(data.shadows.type));
    signature.AddValue(GIFiniteOrZero(data.colorTemperature, nonFinite));
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const uint8_t switches[2] = {uint8_t(graphics != nullptr && graphics->GetLightsUseLinearIntensity() ? 1 : 0),
                                 uint8_t(graphics != nullptr && graphics->GetLightsUseColorTemperature() ? 1 : 0)};
    signature.Add(&switches[0], 1);
    signature.Add(&switches[1], 1);
    // These zeros are hash input like the rest, so removing them or changing their widths would
    // alter each light's signature.
    const uint32_t zero32 = 0;
    const uint64_t zero64 = 0;
    signature.AddValue(zero32);
    signature.AddValue(zero32);
    signature.AddValue(zero64);

    if (nonFinite)
    {
        const int32_t id = light.GetInstanceID();
        // The list stays sorted: with 3, 7 and 9 in it, an ID of 8 is inserted before 9. IDs are
        // not taken out again, so a light warns once and not at each signature.
        auto at = std::lower_bound(s_GINonFiniteLightsReported.begin(), s_GINonFiniteLightsReported.end(), id);
        if (at == s_GINonFiniteLightsReported.end() || *at != id)
        {
            s_GINonFiniteLightsReported.insert(at, id);
            LogReportFormat(kLogModeWarning, id,
                            "Light %d has a value that is not a finite number; realtime GI takes it as 0.", id);
        }
    }
    return signature.hash;
}

// Area lights and lightmapping mode 2 give the same value whatever the kind. Only mode 1 looks at
// kind, and any mode other than 1 or 2 gives 0x10001.
uint32_t GetLightGIMode(const Light& light, int32_t kind)
{
    const SharedLightData& data = light.GetLightData();
    if (data.type == kLightArea)
        return 0x20002u;
    switch (data.lightmappingMode)
    {
    case 1:
        // For kind 2 the shadows decide: 0x20008 with them, 0x20001 without. An unlisted kind gets
        // the same value as an unlisted mode.
        switch (kind)
        {
        case 2:
            return data.shadows.type != kShadowNone ? 0x20008u : 0x20001u;
        case 1:
            return 0x20004u;
        case 0:
            return 0x20001u;
        default:
            return 0x10001u;
        }
    case 2:
        return 0x20002u;
    default:
        return 0x10001u;
    }
}
