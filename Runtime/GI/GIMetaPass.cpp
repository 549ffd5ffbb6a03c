/*
 * Draws the Meta pass of a set of renderers into a temporary target, reads the texels back and
 * prepares them on the CPU for global illumination. Albedo and emission share one path: check the
 * size, draw, read back, reorder to RGBA, then copy or dilate and reduce. The draw clears to alpha
 * 0 and the dilation takes alpha 0 as uncovered, so the two halves depend on each other through
 * that channel. Property names and the fallback material stay in statics between calls.
 */
#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <algorithm>

#include <cstring>
#include <utility>

// Works in place on single bytes, so the result does not depend on the machine's byte order: FF 10
// 20 30 in memory becomes 10 20 30 FF.
void ConvertGIMetaARGBToRGBA(uint32_t* texels, int64_t count)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(texels);
    for (int64_t i = 0; i < count; ++i, bytes += 4)
    {
        const uint8_t a = bytes[0];
        bytes[0] = bytes[1];
        bytes[1] = bytes[2];
        bytes[2] = bytes[3];
        bytes[3] = a;
    }
}

// One pass from source into destination.
static void DilateGIMetaPass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             const uint32_t* chartMap)
{
    // Reads come from source alone and writes go to destination alone, so a texel filled in this
    // pass cannot feed its neighbours until the next one. A pass therefore grows a chart by at
    // most one texel, diagonals included.
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            const uint8_t* texel = source + at * 4;
            // The copy is needed because destination is the source of the next pass; coverage can
            // spread but not shrink.
            if (texel[3] != 0)
            {
                std::memcpy(destination + at * 4, texel, 4);
                continue;
            }
            float sum[3] = {0, 0, 0};
            float alphaSum = 0;
            float count = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
            {
                const int32_t ny = y + dy;
                if (ny < 0 || ny >= height)
                    continue;
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx;
                    if ((dx == 0 && dy == 0) || nx < 0 || nx >= width)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    const uint8_t* neighbour = source + n * 4;
                    // An uncovered neighbour would lower the mean alpha through count, and one of
                    // another chart would bleed its colour across the seam. Without a chart map
                    // any covered neighbour is used.
                    if (neighbour[3] == 0 || (chartMap != nullptr && chartMap[n] != chartMap[at]))
                        continue;
                    const float alpha = float(neighbour[3]) / 255.0f;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += float(neighbour[c]) / 255.0f * alpha;
                    alphaSum += alpha;
                    count += 1.0f;
                }
            }
            // Nothing is written, which leaves alpha 0 here: destination was either cleared by the
            // caller or holds an earlier pass, in which this texel was uncovered too. The test
            // also keeps an alphaSum of 0 out of the division.
            if (count <= 0.5f)
                continue;
            uint8_t* out = destination + at * 4;
            // Colour is weighted by alpha, alpha is a plain mean. Neighbours of red 200 at alpha
            // 255 and red 100 at alpha 85 give an alphaSum of about 1.333, a red of about 175 and
            // an alpha of about 170.
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(sum[c] / alphaSum * 255.0f);
            out[3] = uint8_t(alphaSum / count * 255.0f);
        }
    }
}

// Works between two buffers: each dilation pass and each reduction reads a, writes b and swaps
// them, so a holds the latest image after every step.
bool DilateAndDownsampleGIImage(const uint32_t* image, int32_t width, int32_t height, int32_t downsampleSteps,
                                int32_t dilationPasses, const uint32_t* chartMap, uint32_t* output)
{
    // The bound of 30 keeps the shifts below the width of a 32-bit int. An 8 × 8 image allows 3
    // steps (1 × 1) and refuses 4. Nothing is allocated yet, so a refusal has nothing to release.
    if (width <= 0 || height <= 0 || downsampleSteps < 0 || downsampleSteps > 30 || (width >> downsampleSteps) <= 0 ||
        (height >> downsampleSteps) <= 0)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Small images stay off the heap.
    alignas(16) uint8_t local[2000];
    // The 32 spare bytes cover the padding that moves b to a 16-byte boundary. A 15 × 16 image has
    // 960 bytes, needs 1952 and fits; 16 × 16 needs 2080 and goes to the heap.
    const bool onStack = bytes * 2 + 32 < sizeof(local);
    uint8_t* a = onStack ? local : static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    uint8_t* b = onStack ? local + ((bytes + 15) & ~size_t(15))
                         : static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    std::memcpy(a, image, bytes);
    // Dilation writes nothing for a texel without covered neighbours, so without this clear such
    // texels would be uninitialised memory.
    std::memset(b, 0, bytes);
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
    {
        DilateGIMetaPass(a, b, width, height, chartMap);
        std::swap(a, b);
    }
    int32_t w = width;
    int32_t h = height;
    // Both sides are halved rounding down, so w and h end at the shifted sizes checked above. An
    // image 5 texels wide becomes 2 wide, and its last column is not read.
    for (int32_t step = 0; step < downsampleSteps; ++step)
    {
        const int32_t halfW = w / 2;
        const int32_t halfH = h / 2;
        for (int32_t y = 0; y < halfH; ++y)
        {
            for (int32_t x = 0; x < halfW; ++x)
            {
                const uint8_t* t0 = a + (size_t(2 * y) * size_t(w) + size_t(2 * x)) * 4;
                const uint8_t* t1 = t0 + size_t(w) * 4;
                uint8_t* out = b + (size_t(y) * size_t(halfW) + size_t(x)) * 4;
                // A plain box mean per channel, with alpha averaged too and not used as a weight:
                // alphas 255, 255, 255 and 0 add up to 765 and give 191.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((uint32_t(t0[c]) + t0[c + 4] + t1[c] + t1[c + 4]) >> 2);
            }
        }
        std::swap(a, b);
        w = halfW;
        h = halfH;
    }
    std::memcpy(output, a, size_t(w) * size_t(h) * 4);
    if (!onStack)
    {
        CORVA_FREE(kMemTempAlloc, a);
        CORVA_FREE(kMemTempAlloc, b);
    }
    return true;
}

// The drawing half.

namespace
{
// Names and built-in vector indices, looked up once on first use. An index starts at -1, and the
// draw loop sets a vector only for an index of 0 or more.
struct GIMetaNames
{
    FastPropertyName vertexControl, fragmentControl, oneOverBoost, maxOutput, linearSpace;
    int lightmapST = -1, dynamicLightmapST = -1;
    GIMetaNames()
    {
        vertexControl.Init("corva_MetaVertexControl");
        fragmentControl.Init("corva_MetaFragmentControl");
        oneOverBoost.Init("corva_OneOverOutputBoost");
        maxOutput.Init("corva_MaxOutputValue");
        linearSpace.Init("corva_UseLinearSpace");
        FindVectorParam("corva_LightmapST", lightmapST);
        FindVectorParam("corva_DynamicLightmapST", dynamicLightmapST);
    }
};

const GIMetaNames& GetGIMetaNames()
{
    static const GIMetaNames s_Names;
    return s_Names;
}

// The last Meta pass of the shader's active subshader, -1 for none.
int FindGIMetaPass(Shader* shader, int& subShaderIndex)
{
    // The returned pass index counts within this subshader, so SetPass has to be given both values
    // from the same call.
    subShaderIndex = -1;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr || !shader->IsSupported())
        return -1;
    subShaderIndex = shader->GetActiveSubShaderIndex();
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (subShaderIndex < 0 || size_t(subShaderIndex) >= runtime->GetSubShaderCount())
        return -1;
    const Tintwork::SubShader* subShader = runtime->GetSubShader(size_t(subShaderIndex));
    int found = -1;
    // The loop runs on after a match, so with Meta passes at 1 and 3 the result is 3.
    for (int i = 0; i < subShader->GetPassCount(); ++i)
        if (FindShaderPassType(subShader->GetPass(i)->GetTag(shadertag::kLightMode)) == kPassMeta)
            found = i;
    return found;
}

PPtr<Material> s_GIMetaDefaultMaterial;

Material* GetGIMetaDefaultMaterial()
{
    // Made once; made again only when its shader went away (unloaded).
    Material* material = s_GIMetaDefaultMaterial;
    if (material != nullptr && material->GetShader() != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* standard = mapper != nullptr ? mapper->FindShader("Standard") : nullptr;
    if (standard == nullptr)
        return nullptr;
    // The old material has lost its shader and its reference is about to be overwritten, so it is
    // destroyed while the pointer is still at hand.
    if (material != nullptr)
        DestroySingleObject(material);
    material = Material::CreateMaterial(*standard, 61);
    s_GIMetaDefaultMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

// Sets the globals shared by the whole set, then draws each renderer once per material slot. A
// slot that cannot be drawn is skipped alone. The two control vectors are cleared at the end, so
// each call has to set them again.
void DrawGIMetaRenderers(bool albedoMode, const GIMetaRendererEntry* entries, size_t count, uint32_t flags,
                         GfxDevice& device)
{
    const GIMetaNames& names = GetGIMetaNames();
    ShaderPropertySheet& globals = *GetGlobalShaderProperties();
    globals.SetVector(names.vertexControl,
                      (flags & kGIMetaStaticLightmapUVs) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // Albedo mode turns x on even without the flag, while y follows the emission flags in both
    // modes.
    globals.SetVector(names.fragmentControl,
                      Vector4f((flags & kGIMetaAlbedo) != 0 || albedoMode ? 1.0f : 0.0f,
                               (flags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f, 0, 0));
    const GISettings* settings = GetGISettings();
    const float boost = settings != nullptr ? settings->m_AlbedoBoost : 1.0f;
    globals.SetFloat(names.oneOverBoost, 1.0f / boost);
    globals.SetFloat(names.maxOutput, 0.97f);
    globals.SetFloat(names.linearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    for (size_t e = 0; e < count; ++e)
    {
        Object* object = PPtr<Object>(entries[e].instanceID);
        if (object == nullptr || !object->Is<MeshRenderer>())
            continue;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        Mesh* mesh = renderer.GetCachedMesh();
        if (mesh == nullptr)
            continue;
        const char* objectName = renderer.GetGameObjectPtr() != nullptr ? renderer.GetGameObjectPtr()->GetName() : "";
        if (names.lightmapST >= 0)
            device.SetBuiltinVector(names.lightmapST, entries[e].scaleOffset);
        if (names.dynamicLightmapST >= 0)
            device.SetBuiltinVector(names.dynamicLightmapST, entries[e].scaleOffset);
        device.SetBuiltinParamsChanged();
        Matrix4x4f world;
        world.SetIdentity();
        if (renderer.GetGameObjectPtr() != nullptr && renderer.GetGameObjectPtr()->GetTransformPtr() != nullptr)
            world = renderer.GetGameObjectPtr()->GetTransformPtr()->GetLocalToWorldMatrix();
        for (int32_t m = 0; m < renderer.GetMaterialCount(); ++m)
        {
            Material* material = renderer.GetMaterial(m);
            int subShader = -1;
            int pass = material != nullptr ? FindGIMetaPass(material->GetShader(), subShader) : -1;
            // Reached for an empty slot, an unsupported shader or one without a Meta pass. The
            // search is repeated for the fallback because a subshader and pass index found in one
            // shader mean nothing in another.
            if (pass < 0)
            {
                Material* fallback = GetGIMetaDefaultMaterial();
                const char* materialName = material != nullptr ? material->GetName() : "N/A";
                material = fallback;
                pass = material != nullptr ? FindGIMetaPass(material->GetShader(), subShader) : -1;
                if (pass < 0)
                {
                    PrintfConsole("GI: material '%s' does not have Meta pass, and could not find default material. "
                                  "Object '%s' will not be affecting GI.\n",
                                  materialName, objectName);
                    continue;
                }
            }
            if (!albedoMode)
            {
                // Realtime needs bit 0 set and bit 2 clear, baked needs bit 1 set and bit 2 clear.
                // A value of 1 draws only for realtime, 3 for either, and 5, 6 or 7 for neither.
                // The fallback material is tested the same way.
                const uint32_t gi = material->GetLightmapFlags();
                const bool realtime = (flags & kGIMetaRealtimeEmission) != 0 && (gi & 5) == 1;
                const bool baked = (flags & kGIMetaBakedEmission) != 0 && (gi & 6) == 2;
                if (!realtime && !baked)
                    continue;
            }
            const int32_t channels = material->SetPass(pass, GetGlobalShaderPassContext(), subShader);
            if (channels < 0)
            {
                LogReportFormat(kLogModeError, renderer.GetInstanceID(),
                                "GI: Setting up material '%s' failed. Does your shader have compilation errors? "
                                "Object '%s' will not be affecting GI.",
                                material->GetName(), objectName);
                continue;
            }
            device.SetWorldMatrix(world);
            const uint32_t subMeshes = mesh->GetSubMeshCount();
            // Slots beyond the last submesh draw that one again: 2 submeshes with 4 materials draw
            // 0, 1, 1 and 1. Zero is handled apart because subMeshes - 1 would wrap around.
            const int32_t subMesh = subMeshes == 0 ? 0 : int32_t(std::min<uint32_t>(uint32_t(m), subMeshes - 1));
            DrawMeshRaw(uint32_t(channels), *mesh, subMesh, nullptr);
        }
    }
    globals.SetVector(names.vertexControl, Vector4f(0, 0, 0, 0));
    globals.SetVector(names.fragmentControl, Vector4f(0, 0, 0, 0));
}

// Draws into a temporary target of the image's size and reads it into image. Once the target
// exists there is no early return: a failed readback still runs through the code that restores the
// device and is reported at the end.
bool RenderGIMetaPass(bool albedoMode, const GIMetaRendererEntry* entries, size_t count, uint32_t flags, Image& image)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    RenderTextureManager* manager = GetRenderTextureManagerPointer();
    if (device == nullptr || manager == nullptr)
        return false;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    RenderTexture* target = manager->GetTempBuffer(width, height, 0, kRTFormatARGB32, 0, albedoMode ? 2 : 1, 1);
    if (target == nullptr)
        return false;
    // The caller may already be inside a frame, so only a frame opened here is closed here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const bool srgb = device->GetSRGBWrite();
    device->SetSRGBWrite(albedoMode);
    RenderTexture::SetActive(target);
    // Alpha 0 marks the texels no triangle reached, which is how the dilation finds what to fill.
    device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    Matrix4x4f ortho;
    // Maps x and y from 0 to 1 onto the whole target: x = 0.25 in a target 256 wide lies 64 texels
    // from the left edge.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device->SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);

    DrawGIMetaRenderers(albedoMode, entries, count, flags, *device);
    // Thin triangles: a second draw in wireframe (the same filled triangles
    // on a device without it) leaves coverage where the first left none.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawGIMetaRenderers(albedoMode, entries, count, flags, *device);
    device->SetWireframe(wireframe);

    ImageReference pixels(width, height, image.GetRowBytes(), kTexFormatARGB32, image.GetImageData());
    const bool read = device->ReadbackImage(pixels, 0, 0, width, height, 0, 0);

    device->SetSRGBWrite(srgb);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(projection);
    manager->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    ConvertGIMetaARGBToRGBA(reinterpret_cast<uint32_t*>(image.GetImageData()), int64_t(width) * height);
    RenderTexture::SetActive(nullptr);
    return read;
}

// Without post-processing the step count, dilation passes and chart map are ignored and output
// needs room for the full size. With it, 256 × 128 at 2 steps writes 64 × 32.
bool RenderGIMeta(bool albedoMode, int32_t width, int32_t height, const GIMetaRendererEntry* entries, size_t count,
                  uint32_t* output, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags, bool postProcess,
                  const uint32_t* chartMap)
{
    if (width <= 0 || height <= 0 || output == nullptr)
        return false;
    Image image(width, height, kTexFormatARGB32);
    if (!RenderGIMetaPass(albedoMode, entries, count, flags, image))
        return false;
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(image.GetImageData());
    if (!postProcess)
    {
        std::memcpy(output, texels, size_t(width) * size_t(height) * 4);
        return true;
    }
    return DilateAndDownsampleGIImage(texels, width, height, downsampleSteps, dilationPasses, chartMap, output);
}
} // namespace

bool RenderGIAlbedo(int32_t width, int32_t height, const GIMetaRendererEntry* entries, size_t entryCount,
                    uint32_t* output, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags, bool postProcess,
                    const uint32_t* chartMap)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || device->GetRenderer() == kRendererNull)
    {
        LogReport(kLogModeError, "Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderGIMeta(true, width, height, entries, entryCount, output, downsampleSteps, dilationPasses, flags,
                        postProcess, chartMap);
}

// Makes no device check of its own; a missing device or texture manager makes RenderGIMetaPass
// return false without a log entry.
bool RenderGIEmission(int32_t width, int32_t height, const GIMetaRendererEntry* entries, size_t entryCount,
                      uint32_t* output, int32_t downsampleSteps, int32_t dilationPasses, uint32_t flags,
                      bool postProcess, const uint32_t* chartMap)
{
    return RenderGIMeta(false, width, height, entries, entryCount, output, downsampleSteps, dilationPasses, flags,
                        postProcess, chartMap);
}
