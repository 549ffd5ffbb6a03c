/*
 * Draws into cube render textures face by face: a blend of two cubes, and a blur of a cube's mip
 * chain with an optional convolution. Both operations get their materials first, open a
 * CubemapFrame, then a CubemapFraming, and draw quads through DrawCubemapFace. CubemapPassState
 * applies a pass only when the material changes, while per-quad values go into its property sheet,
 * which each draw empties. The blur alternates between the cube and a scratch texture, so part of
 * the chain has to be brought back at the end.
 */
#include "Runtime/Camera/CubemapTools.h"

#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

// Rows go +X, -X, +Y, -Y, +Z, -Z and are indexed by the face number passed to SetActive. The
// component that stays constant in a row gives its axis, such as x = 1 in row 0.
const Vector3f kCubeFaceCorners[6][4] = {
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
};

namespace
{
constexpr uint32_t kEngineMaterialHideFlags = 61;
constexpr int kCubeFaceCount = 6;
constexpr uint32_t kLastFaceBit = 1u << 5;
constexpr float kOneSixth = 0.16666667f;

struct CubemapNames
{
    FastPropertyName mainTex, texel, level, scale, radius, texA, texB, value;
    CubemapNames()
    {
        mainTex.Init("_MainTex");
        texel.Init("_Texel");
        level.Init("_Level");
        scale.Init("_Scale");
        radius.Init("_Radius");
        texA.Init("_TexA");
        texB.Init("_TexB");
        value.Init("_value");
    }
};

const CubemapNames& CubemapPropertyNames()
{
    static const CubemapNames names;
    return names;
}

// Made on first use and kept for the run; looked for again while missing.
PPtr<Material> s_BlendMaterial;
PPtr<Material> s_CopyMaterial;
PPtr<Material> s_BlurMaterial;

Shader* FindShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(core::string(name)) : nullptr;
}

// A kept material whose shader went away is made again.
Material* Kept(const PPtr<Material>& kept)
{
    Material* material = kept.Resolve();
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

Material* BlendMaterial()
{
    if (Material* material = Kept(s_BlendMaterial))
        return material;
    Shader* shader = FindShader("Hidden/CubeBlend");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kEngineMaterialHideFlags);
    s_BlendMaterial = PPtr<Material>(material);
    return material;
}

// The copy and blur materials come together or not at all.
bool CopyAndBlurMaterials(Material*& copy, Material*& blur)
{
    copy = Kept(s_CopyMaterial);
    blur = Kept(s_BlurMaterial);
    if (copy != nullptr && blur != nullptr)
        return true;
    // Losing one material remakes both. On a false return one output may still hold a kept
    // material, so callers go by the return value.
    Shader* copyShader = FindShader("Hidden/CubeCopy");
    Shader* blurShader = FindShader("Hidden/CubeBlur");
    if (copyShader == nullptr || blurShader == nullptr)
        return false;
    copy = Material::CreateMaterial(*copyShader, kEngineMaterialHideFlags);
    blur = Material::CreateMaterial(*blurShader, kEngineMaterialHideFlags);
    s_CopyMaterial = PPtr<Material>(copy);
    s_BlurMaterial = PPtr<Material>(blur);
    return copy != nullptr && blur != nullptr;
}

// The frame the operation draws in: begun when none is open; false when the
// device is not in a valid state, the frame then ended again.
class CubemapFrame
{
public:
    explicit CubemapFrame(GfxDevice& device) : m_Device(device), m_Began(!device.IsInsideFrame())
    {
        // m_Began was taken before this call, so a frame the caller had open is neither begun nor
        // ended here. The device is asked for its state only once a frame is open.
        if (m_Began)
            m_Device.BeginFrame();
        m_Valid = m_Device.IsValidState();
    }
    ~CubemapFrame()
    {
        if (m_Began)
            m_Device.EndFrame();
    }
    CubemapFrame(const CubemapFrame&) = delete;
    CubemapFrame& operator=(const CubemapFrame&) = delete;
    bool IsValid() const { return m_Valid; }

private:
    GfxDevice& m_Device;
    bool m_Began;
    bool m_Valid = false;
};

// The matrices, the full-screen projection and the pass state around an
// operation's draws; the back buffer is made active again at the end.
class CubemapFraming
{
public:
    CubemapFraming(GfxDevice& device, RenderTexture& flipSource) : state(device)
    {
        Matrix4x4f projection;
        // Maps x and y from 0 to 1 onto the whole target, which is why DrawCubemapFace can use the
        // same unit corners at every mip size.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        Matrix4x4f view;
        view.SetIdentity();
        device.SetViewMatrix(view);
        device.SetInvertProjectionMatrix(flipSource.NeedsVerticalFlip());
    }
    ~CubemapFraming() { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }
    CubemapFraming(const CubemapFraming&) = delete;
    CubemapFraming& operator=(const CubemapFraming&) = delete;

private:
    // Declared first: the matrices come back after the back buffer is active.
    DeviceMVPMatricesState m_Matrices;

public:
    CubemapPassState state;
};

// Each face of the mask, in order.
template <class Draw> void ForEachFace(uint32_t faceMask, Draw&& draw)
{
    for (int face = 0; face < kCubeFaceCount; ++face)
        if ((faceMask & (1u << face)) != 0)
            draw(face);
}
} // namespace

CubemapPassState::CubemapPassState(GfxDevice& gfxDevice) : device(gfxDevice), properties(kMemTempAlloc) {}

void CubemapPassState::SwitchMaterial(Material& newMaterial)
{
    // Consecutive quads with one material share a single SetPass. Values set on the material
    // itself therefore have to be there before the first switch to it, as in CubemapBlend.
    if (material == &newMaterial)
        return;
    material = &newMaterial;
    pass = 0;
    const Shader* shader = newMaterial.GetShader();
    appliedPass =
        newMaterial.SetPass(0, GetGlobalShaderPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
}

void DrawCubemapFace(GfxDevice& device, CubemapPassState& state, RenderTexture* dest, int mip, int face, float z)
{
    RenderTexture::SetActive(dest, mip, face, 0, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.clearNewRenderTextures || caps.forceClearNewRenderTextures)
        device.Clear(kClearColor, ColorRGBAf(1, 0, 0, 0), 1.0f, 0);
    // The values are handed over as a copy and the sheet is emptied at once, even if no quad
    // follows, so callers set every value again for each face.
    device.SetShaderPropertiesCopied(state.properties);
    state.properties.Clear(true);
    // Nothing is bound to draw with when the pass did not apply.
    if (state.appliedPass == -1)
        return;
    const Vector3f* corners = kCubeFaceCorners[face];
    device.ImmediateBegin(kPrimitiveQuads, uint32_t(state.appliedPass));
    // The corners go round the quad as c0, c3, c2, c1 at (0,0), (0,1), (1,1), (1,0); a change here
    // has to keep each direction with its position.
    device.ImmediateTexCoordAll(corners[0].x, corners[0].y, corners[0].z);
    device.ImmediateVertex(0.0f, 0.0f, z);
    device.ImmediateTexCoordAll(corners[3].x, corners[3].y, corners[3].z);
    device.ImmediateVertex(0.0f, 1.0f, z);
    device.ImmediateTexCoordAll(corners[2].x, corners[2].y, corners[2].z);
    device.ImmediateVertex(1.0f, 1.0f, z);
    device.ImmediateTexCoordAll(corners[1].x, corners[1].y, corners[1].z);
    device.ImmediateVertex(1.0f, 0.0f, z);
    device.ImmediateEnd();
}

bool CubemapBlend(RenderTexture* texA, RenderTexture* texB, RenderTexture* dest, float t)
{
    GfxDevice* device = GetGfxDevice();
    if (texA == nullptr || texB == nullptr || dest == nullptr || device == nullptr)
        return false;
    Material* material = BlendMaterial();
    if (material == nullptr)
        return false;
    const CubemapNames& names = CubemapPropertyNames();
    material->SetTexture(names.texA, texA);
    material->SetTexture(names.texB, texB);
    material->SetFloat(names.value, std::clamp(t, 0.0f, 1.0f));

    CubemapFrame frame(*device);
    if (!frame.IsValid())
        return false;
    CubemapFraming framing(*device, *dest);
    CubemapPassState& state = framing.state;
    state.SwitchMaterial(*material);
    const bool singleLevel = dest->GetMipmapCount() <= 1 || (dest->GetDesc().flags & kRTFlagAutoGenerateMips) != 0;
    // A width of 4 gives sizes 4, 2, 1 and so mips 0, 1, 2; halving 1 gives 0 and ends the loop.
    for (int32_t size = dest->GetDataWidth(), mip = 0; size > 0; ++mip)
    {
        for (int face = 0; face < kCubeFaceCount; ++face)
        {
            state.properties.SetFloat(names.level, float(mip));
            DrawCubemapFace(*device, state, dest, mip, face, kCubemapFaceDepth);
        }
        if (singleLevel)
            break;
        size /= 2;
    }
    return true;
}

float CubemapConvolutionLevel(int32_t width, int32_t u)
{
    if ((width >> u) <= 1)
        return 7.0f;
    float s = kOneSixth;
    for (int32_t i = 1; i < u; ++i)
        s += kOneSixth;
    const float b = float(double(std::pow(s, 1.9f)) * (2.0 * double(width)));
    if (b < 1.0f)
        return 0.0f;
    // Finds the largest k up to 8 with 2^k no greater than b. Width 128 and u = 1 give s = 1/6 and
    // b of about 8.51, so k = 3 and the result is 2 + 0.51 / 8, about 2.06.
    int k = 8;
    while (k > 0 && std::ldexp(1.0f, k) > b)
        --k;
    const float low = std::ldexp(1.0f, k);
    const float high = std::ldexp(1.0f, k + 1);
    return float(k - 1) + (b - low) / (high - low);
}

// During the blur, even levels end up in the cube and odd ones in scratch, and the closing phases
// depend on that split.
int CubemapBlurMips(RenderTexture* cube, RenderTexture* scratch, int options, uint32_t faceMask, uint32_t firstMip,
                    uint32_t lastMip, bool convolve)
{
    GfxDevice* device = GetGfxDevice();
    if (cube == nullptr || scratch == nullptr || device == nullptr)
        return -1;
    Material* copy = nullptr;
    Material* blur = nullptr;
    if (!CopyAndBlurMaterials(copy, blur))
        return -1;
    cube->SetFilterMode(0);
    scratch->SetFilterMode(0);
    CubemapFrame frame(*device);
    if (!frame.IsValid())
        return -1;

    int result = 0;
    {
        // The inner block ends the framing, and with it the active cube target, before the frame
        // closes and before the cube's filter mode changes below.
        CubemapFraming framing(*device, *scratch);
        CubemapPassState& state = framing.state;
        const CubemapNames& names = CubemapPropertyNames();
        float z = kCubemapFaceDepth;
        // Each quad of the operation, in whatever phase, gets its own depth, 2^-16 below the one
        // before.
        const auto drawFace = [&](RenderTexture* dest, uint32_t mip, int face)
        {
            DrawCubemapFace(*device, state, dest, int(mip), face, z);
            z -= kCubemapFaceDepthStep;
        };
        // mip is the level written, level the one sampled; in the convolution they can differ and
        // level can be fractional. The values are set inside the face loop because each draw
        // empties the sheet.
        const auto copyFaces = [&](RenderTexture* source, RenderTexture* dest, uint32_t mip, float level)
        {
            ForEachFace(faceMask,
                        [&](int face)
                        {
                            state.SwitchMaterial(*copy);
                            state.properties.SetTexture(TexturePropertyNames(names.mainTex), source);
                            state.properties.SetFloat(names.level, level);
                            drawFace(dest, mip, face);
                        });
        };
        const int32_t width = cube->GetDataWidth();

        // Phase 1: each level from the one below it, alternating between the textures.
        bool processedLast = false;
        if (width >= 2)
        {
            // One texel of the source level on a face that spans -1 to 1: width 8 gives 0.25 for
            // level 1, then 0.5 and 1 as the source halves.
            float texel = 2.0f / float(width);
            uint32_t i = 1;
            for (int32_t size = width / 2; size > 0; size /= 2, texel *= 2.0f, ++i)
            {
                // A skipped 1-texel level leaves processedLast false, which rules out the
                // convolution.
                if (i > lastMip)
                    continue;
                // An even firstMip reads the odd level below it from scratch, so the other branch
                // first copies that level there unless options bit 0 is set. With firstMip 4,
                // level 3 is copied at i = 3 and level 4 is then blurred from scratch into the
                // cube.
                if (i >= firstMip)
                {
                    // Each level reads the texture that received the level before: for width 8,
                    // level 1 lands in scratch, level 2 in the cube and level 3 in scratch.
                    RenderTexture* source = (i % 2) == 1 ? cube : scratch;
                    RenderTexture* dest = (i % 2) == 1 ? scratch : cube;
                    ForEachFace(faceMask,
                                [&](int face)
                                {
                                    state.SwitchMaterial(*blur);
                                    state.properties.SetFloat(names.texel, texel);
                                    state.properties.SetFloat(names.scale, 1.0f);
                                    state.properties.SetFloat(names.radius, 3.0f);
                                    state.properties.SetFloat(names.level, float(i - 1));
                                    state.properties.SetTexture(TexturePropertyNames(names.mainTex), source);
                                    drawFace(dest, i, face);
                                });
                }
                else if (scratch != cube && i == firstMip - 1 && (i % 2) == 1 && (options & 1) == 0)
                    copyFaces(cube, scratch, firstMip - 1, float(firstMip - 1));
                processedLast = size == 1;
            }
        }

        if (convolve && processedLast)
        {
            // Phase 2: the whole chain in scratch, then each level of the cube
            // resampled from it trilinearly.
            uint32_t m = 0;
            // Copies what phase 1 left in the cube: the even levels and everything below firstMip.
            // With width 8 and firstMip 1, levels 0 and 2 are copied; 1 and 3 are already in
            // scratch.
            for (int32_t size = width; size > 0; size /= 2, ++m)
                if (m < firstMip || (m % 2) == 0)
                    copyFaces(cube, scratch, m, float(m));
            scratch->SetFilterMode(2);
            int32_t u = 1;
            // Rewrites every level from 1 down to one texel, whatever firstMip is. Scratch must be
            // complete before this starts, since a level can sample others than its own.
            for (int32_t n = width / 2; n >= 1; n /= 2, ++u)
                copyFaces(scratch, cube, uint32_t(u), CubemapConvolutionLevel(width, u));
            result = (faceMask & kLastFaceBit) != 0 ? 1 : 0;
        }
        else if (scratch != cube && width >= 2)
        {
            // Phase 3: the odd levels back from scratch.
            uint32_t i = 1;
            // Two levels per step, so the size falls by a factor of 4: width 8 visits sizes 4 and
            // 1, which are levels 1 and 3. The even levels were blurred straight into the cube.
            for (int32_t size = width / 2; size > 0; size /= 4, i += 2)
            {
                if (i < firstMip || i > lastMip)
                    continue;
                ForEachFace(faceMask,
                            [&](int face)
                            {
                                state.SwitchMaterial(*copy);
                                state.properties.SetFloat(names.level, float(i));
                                state.properties.SetTexture(TexturePropertyNames(names.mainTex), scratch);
                                drawFace(cube, i, face);
                                result = size == 1 && (faceMask & kLastFaceBit) != 0 ? 1 : 0;
                            });
            }
        }
    }
    // A result of 0 leaves the cube at the filter mode 0 set at the start.
    if (result == 1)
        cube->SetFilterMode(2);
    return result;
}
