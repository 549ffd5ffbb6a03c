/*
 * Copies textures through materials and runs a camera's chain of image effects. Blit picks an
 * internal copy material, BlitMaterial holds the material's shared data for the duration, and
 * BlitMaterialPasses sets up the state and draws one quad per shader pass. DoRender feeds each
 * filter the previous result, passing through pooled temporary textures that it gives back as soon
 * as they have been read. RenderFilters and RenderOpaqueFilters choose the textures for that chain
 * from the camera stack, and RenderLoopImageEffects then points the camera at the result.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GUIPixelGrid.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kTexDimension3D = 3;
constexpr int32_t kTexDimension2DArray = 5;
constexpr int32_t kTexDimensionCubeArray = 6;
constexpr int32_t kPaddedTextureUsage = 6;
// Position and first texture coordinate: what a pass kind without its own
// channel mask draws the quad with.
constexpr int32_t kBlitQuadChannels = 9;

struct BlitNames
{
    TexturePropertyNames mainTex{"_MainTex", "_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    FastPropertyName depthST[4];
    FastPropertyName arraySlice;

    BlitNames()
    {
        arraySlice.Init("_ArraySliceIndex");
        const char* const names[4] = {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST",
                                      "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"};
        for (int i = 0; i < 4; ++i)
            depthST[i].Init(names[i]);
    }
};

const BlitNames& Names()
{
    // Built on the first call, not during static initialisation, and then shared by all blits.
    static const BlitNames names;
    return names;
}

PPtr<Material> s_BlitCopy;
PPtr<Material> s_BlitCopyFromArray;
PPtr<Material> s_BlitCopyDepth;

// Nothing is kept when the shader is not found, so the next call searches again and reports again;
// a later success is then remembered.
Material* InternalMaterial(PPtr<Material>& kept, const char* shaderName, const char* missingText)
{
    if (Material* material = kept.Resolve())
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
    {
        LogReport(kLogModeError, missingText);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
    kept = PPtr<Material>(material);
    return material;
}

bool IsMultisampled(const RenderTexture* texture)
{
    return texture != nullptr && texture->GetDesc().antiAliasing > 1;
}

// Gives 0 for a missing shader, runtime shader or active subshader. BlitMaterialPasses then draws
// nothing for pass -1 and rejects any specific pass.
int32_t PassCountOf(Shader* shader)
{
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int active = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    if (runtime == nullptr || active < 0 || size_t(active) >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(size_t(active))->GetPassCount();
}

// Does no checks of its own: the index must be below what PassCountOf returned for the same
// shader.
Tintwork::Pass* PassOf(Shader* shader, int index)
{
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    return runtime->GetSubShader(size_t(shader->GetActiveSubShaderIndex()))->GetPass(index);
}

// The first texture belongs to the caller of DoRender; only temporaries made along the chain go
// back to the pool.
void ReleaseUnlessFirst(RenderTexture* texture, RenderTexture* first)
{
    if (texture != nullptr && texture != first)
        if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
            pool->ReleaseTempBuffer(texture);
}

void CallFilter(const ImageFilter& filter, RenderTexture* source, RenderTexture* dest)
{
    if (filter.callback != nullptr)
        filter.callback(filter.behaviour, source, dest);
}
} // namespace

Material* GetBlitCopyMaterial(bool fromTextureArray)
{
    if (fromTextureArray)
        return InternalMaterial(s_BlitCopyFromArray, "Hidden/VR/BlitCopyFromTexArray",
                                "Unable to use Blit from Texture Array. Shader is not yet initialized!");
    return InternalMaterial(s_BlitCopy, "Hidden/BlitCopy", "Unable to use Blit. Shader is not yet initialized!");
}

Material* GetBlitCopyDepthMaterial()
{
    return InternalMaterial(s_BlitCopyDepth, "Hidden/BlitCopyDepth",
                            "Unable to use Blit. Shader is not yet initialized!");
}

// Drops the references without destroying the materials; the next request looks the shaders up
// again.
void ForgetBlitCopyMaterials()
{
    s_BlitCopy = PPtr<Material>();
    s_BlitCopyFromArray = PPtr<Material>();
    s_BlitCopyDepth = PPtr<Material>();
}

void SetViewportFromRect(const Rectf& rect)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewport(RoundRectToInt(rect));
}

void SetBlitRenderTarget(GfxDevice&, RenderTexture* dest, int depthSlice, uint32_t flags, int face)
{
    RenderTexture* active = RenderTexture::GetActive(0);
    const bool previousMultisampled = IsMultisampled(active);
    // The target bound now is kept unless it is multisampled or the caller asked for a rebind, so
    // without that flag the caller must already have bound the destination.
    if (!previousMultisampled && (flags & kBlitRebindDestination) == 0)
        return;
    int32_t slice = 0;
    if (dest != nullptr)
    {
        const int32_t dimension = dest->GetDimension();
        // Only these dimensions have slices to choose from; for others the requested slice is
        // ignored and 0 is bound.
        if (dimension == kTexDimension3D || dimension == kTexDimension2DArray || dimension == kTexDimensionCubeArray)
            slice = depthSlice;
    }
    uint32_t bindFlags = previousMultisampled ? uint32_t(kRTSetResolveBound) : 0u;
    if ((flags & kBlitKeepViewport) != 0)
        bindFlags |= kRTSetNoViewport;
    RenderTexture::SetActive(dest, 0, face, slice, bindFlags);
}

void BlitMaterialPasses(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice,
                        const SharedMaterialData& material, const char* materialName, Shader* shader, int pass,
                        uint32_t flags, int face, const Vector2f* scale, const Vector2f* offset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || shader == nullptr)
        return;
    const int passes = PassCountOf(shader);
    // -1 stands for all passes. With two passes, 0 and 1 are accepted and 2 or -2 is reported.
    // This runs before any state is changed, so returning here leaves nothing to restore.
    if (pass != -1 && (pass < 0 || pass >= passes))
    {
        LogReportFormat(kLogModeError, 0, "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)",
                        pass, materialName != nullptr ? materialName : "", passes);
        return;
    }

    // Lives until the function ends and so has to stand before the matrix load below. Wireframe
    // and keywords are put back by hand at the end, so a new early return after this point would
    // have to do the same.
    DeviceMVPMatricesState savedMatrices;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    LoadFullScreenOrthoMatrix(*device, -1.0f, 100.0f);
    SetBlitRenderTarget(*device, dest, depthSlice, flags, face);

    Rectf sourceRect(0.0f, 0.0f, 1.0f, 1.0f);
    bool flip = false;
    if (source != nullptr)
    {
        // In a padded texture only part of the GPU surface holds the image: 100 texels of data in
        // a width of 128 give a rectangle width of 0.78125. The size tests keep the divisions away
        // from zero.
        if (source->GetLightmapFormat() == kPaddedTextureUsage && source->GetGPUWidth() > 0 &&
            source->GetGPUHeight() > 0)
        {
            sourceRect.width = float(source->GetDataWidth()) / float(source->GetGPUWidth());
            sourceRect.height = float(source->GetDataHeight()) / float(source->GetGPUHeight());
        }
        // A negative texel height marks an image stored upside down, and the quad is then flipped
        // to match.
        flip = source->GetTexelSize().y < 0.0f;
    }

    // The material's keywords are added to the shared context for this draw only. Without the copy
    // they would carry over into whatever is drawn next.
    const ShaderKeywordSet savedKeywords = context.keywords;
    for (int i = 0; i < 4; ++i)
        context.keywords.words[i] |= material.keywords.words[i];

    // Holds the values of this one blit, so the material's shared property data is left untouched.
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.ReserveProperties(8);
    sheet.ReserveValueBytes(160);
    const BlitNames& names = Names();
    const Vector2f unitScale(1.0f, 1.0f), zeroOffset(0.0f, 0.0f);
    const Vector2f& s = scale != nullptr ? *scale : unitScale;
    const Vector2f& o = offset != nullptr ? *offset : zeroOffset;
    if ((flags & kBlitSetMainTexture) != 0)
        sheet.SetTextureWithScaleOffset(names.mainTex, source, s, o);
    // From a texture array the depth slice is also the slice read.
    if (source != nullptr && source->GetDimension() == kTexDim2DArray)
        sheet.SetFloat(names.arraySlice, float(std::max(depthSlice, 0)));

    DynamicVBOChunkHandle chunk;
    // The quad is filled once and the same chunk is drawn for each pass.
    if (device->GetDynamicVBO() != nullptr && FillBlitQuad(*device, flip, sourceRect, chunk))
    {
        const int renderer = device->GetRenderer();
        if (renderer != 2 && renderer != 3)
        {
            // The scale and offset given to the other textures below match the main texture's when
            // that is set; otherwise they are the identity.
            const Vector4f st =
                (flags & kBlitSetMainTexture) != 0 ? Vector4f(s.x, s.y, o.x, o.y) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
            const ShaderPropertySheet& own = material.properties;
            // Walks the material's texture properties, which lie between the start of their kind
            // and the start of the next. Each one that has a scale-offset vector gets this blit's
            // value in the local sheet; a negative index means it has none.
            for (int i = own.GetKindStart(kShaderParamTexture), end = own.GetKindStart(kShaderParamTexture + 1);
                 i < end; ++i)
            {
                const int vector = own.GetAuxiliaryVector(own.GetTextureValue(i).scaleOffsetIndex);
                if (vector >= 0)
                    sheet.SetVector(own.GetName(vector), st);
            }
            // Camera depth textures need not be among the material's own properties, so their
            // vectors are set by name.
            for (const FastPropertyName& name : names.depthST)
                sheet.SetVector(name, st);
        }
        for (int i = 0; i < passes; ++i)
        {
            if (pass != -1 && pass != i)
                continue;
            Tintwork::Pass& shaderPass = *PassOf(shader, i);
            int32_t channels =
                SharedMaterialData::ApplyPass(material, context, shader, shaderPass, i, nullptr, nullptr);
            // A grab pass also reports -1 but is still drawn, with the fixed quad channels; any
            // other pass with -1 is skipped below.
            if (channels == -1)
                channels = shaderPass.m_Kind == Tintwork::kPassKindGrab ? kBlitQuadChannels : -1;
            // A pass that could not be applied has nothing bound to draw with.
            if (channels == -1)
                continue;
            device->SetShaderPropertiesCopied(sheet);
            DrawBlitQuad(*device, uint32_t(channels), chunk);
        }
    }

    context.keywords = savedKeywords;
    device->SetWireframe(wireframe);
}

void ImageFilters::BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice,
                                Material* material, int pass, uint32_t flags, int face, const Vector2f* scale,
                                const Vector2f* offset)
{
    if (material == nullptr)
        return;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    if (data == nullptr)
        return;
    // The main texture is bound only for a material that has the property; the flag also decides
    // which scale and offset the other textures receive.
    if (material->HasProperty(Names().mainTex.name))
        flags |= kBlitSetMainTexture;
    BlitMaterialPasses(context, source, dest, depthSlice, *data, material->GetName(), material->GetShader(), pass,
                       flags, face, scale, offset);
    // Pairs with the acquire above. The rejected cases inside BlitMaterialPasses return normally,
    // so the reference is given back for them too.
    data->Release();
}

void ImageFilters::Blit(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice,
                        const Vector2f* scale, const Vector2f* offset, bool keepViewport)
{
    // No source means grabbing what is on screen into the destination. The active texture is
    // unbound so that the grab does not read from it, and bound again afterwards. The area is the
    // current camera's viewport or, without a camera, the destination's size from the origin.
    if (source == nullptr && dest != nullptr)
    {
        const Camera* camera = Camera::GetCurrentCamera();
        const RectInt r = camera != nullptr ? RoundRectToInt(camera->GetScreenViewportRect())
                                            : RectInt(0, 0, dest->GetDataWidth(), dest->GetDataHeight());
        RenderTexture* active = RenderTexture::GetActive(0);
        if (active != nullptr)
            RenderTexture::SetActive(nullptr);
        dest->GrabIntoTexture(r.x, r.y, r.width, r.height);
        if (active != nullptr)
            RenderTexture::SetActive(active);
        return;
    }
    // Catches both textures being null and a copy onto itself, which would read and write the same
    // texture.
    if (source == nullptr || static_cast<Texture*>(dest) == source)
        return;
    // Depth is tested first, so a depth texture that is also an array takes the depth copy.
    Material* material = source->IsDepthTexture()                         ? GetBlitCopyDepthMaterial()
                         : source->GetDimension() == kTexDimension2DArray ? GetBlitCopyMaterial(true)
                                                                          : GetBlitCopyMaterial(false);
    if (material == nullptr)
        return;
    // Pass -1 draws every pass of the copy shader. The destination is rebound in both cases, so
    // callers need not bind it first; keeping the viewport only stops that bind from changing it.
    BlitMaterial(context, source, dest, depthSlice, material, -1,
                 keepViewport ? kBlitRebindDestination | kBlitKeepViewport : kBlitRebindDestination, -1, scale, offset);
}

// The caller owns the result and must return it with ReleaseTempBuffer; null means that the pool
// or the texture was not available.
RenderTexture* CreateImageEffectTemp(RenderTexture* source, bool hdr)
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDesc desc;
    if (source != nullptr)
    {
        // Size and remaining fields follow the source; multisampling, depth and colour format are
        // then overridden, since an effect only needs a plain colour target.
        desc = source->GetDesc();
    }
    else
    {
        desc.width = -1;
        desc.height = -1;
    }
    desc.antiAliasing = 1;
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = ChooseStackColorFormat(hdr, false, true);
    desc.memorylessMode = 0;
    if (GetActiveColorSpace() == 1)
        desc.flags |= kRTFlagSRGB;
    RenderTexture* texture = pool->GetTempBufferFromDesc(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("ImageEffects Temp");
    texture->CorrectVerticalTexelSize(true);
    return texture;
}

// With three filters the picture goes from source to temporary 1, to temporary 2, to dest. At most
// two temporaries are held at a time, because each is released once the next filter has read it.
void ImageFilters::DoRender(ShaderPassContext& context, RenderTexture* source, RenderTexture* dest,
                            const dynamic_array<ImageFilter>& filters)
{
    const size_t count = filters.size();
    RenderTexture* const first = source;
    if (count == 0)
    {
        // No effects and one shared texture: the picture is already where it should be.
        if (source == dest)
            return;
        RenderTexture::DiscardContents(dest, true, true);
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        const RectInt savedViewport = device->GetViewport();
        const CameraStackRenderingState* state = GetCurrentCameraStackState();
        Camera* camera = Camera::GetCurrentCamera();
        // For the last camera of a stack that renders into a texture, the copy is limited to that
        // camera's viewport. The viewport has to be set before the blit, which then binds the
        // target without changing it.
        const bool keepViewport =
            dest != nullptr && camera != nullptr && state != nullptr && state->IsLastCamera(camera);
        if (keepViewport)
            device->SetViewport(RoundRectToInt(camera->GetScreenViewportRect()));
        const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
        Blit(context, source, dest, 0, &scale, &offset, keepViewport);
        device->SetViewport(savedViewport);
        return;
    }

    bool hdr = source != nullptr && IsHDRRenderTextureFormat(RenderTextureFormat(source->GetDesc().colorFormat));
    RenderTexture* current = source;
    // Handles all filters but the last, which writes to the destination itself. Writing i + 1 <
    // count avoids subtracting from an unsigned count.
    for (size_t i = 0; i + 1 < count; ++i)
    {
        // Once a filter turns the picture to LDR this stays false, so later temporaries are LDR
        // even if later filters do not set the flag.
        hdr = hdr && !filters[i].transformsToLDR;
        RenderTexture* temporary = CreateImageEffectTemp(current, hdr);
        if (temporary == nullptr)
        {
            // Handing the filter null would send its output to the screen.
            LogReport(kLogModeError, "Image effects: a temporary render texture could not be created; the "
                                     "remaining effects are skipped");
            // The result so far is copied to the destination, so the picture is kept with the
            // effects that did run.
            if (current != dest)
                Blit(context, current, dest);
            ReleaseUnlessFirst(current, first);
            return;
        }
        temporary->DiscardContents(true, true);
        temporary->Create();
        CallFilter(filters[i], current, temporary);
        // Released only after the filter has read it; the temporary then becomes the next filter's
        // source.
        ReleaseUnlessFirst(current, first);
        current = temporary;
    }

    const ImageFilter& last = filters[count - 1];
    hdr = hdr && !last.transformsToLDR;
    RenderTexture* target = dest;
    RenderTexture* temporary = nullptr;
    // Happens with a single filter whose source and destination are the same texture: it cannot
    // read and write it at once, so it writes to a temporary that is copied back below. With two
    // or more filters the last one reads a temporary and can write to the destination directly.
    if (dest == current)
    {
        temporary = CreateImageEffectTemp(current, hdr);
        if (temporary == nullptr)
        {
            // The source already is the destination: leave it as it is.
            LogReport(kLogModeError, "Image effects: a temporary render texture could not be created; the "
                                     "remaining effects are skipped");
            ReleaseUnlessFirst(current, first);
            return;
        }
        target = temporary;
    }
    RenderTexture::DiscardContents(target, true, true);
    if (target != nullptr)
        target->Create();
    CallFilter(last, current, target);
    // Has to wait until the last filter has run, since that filter still reads this texture.
    ReleaseUnlessFirst(current, first);
    if (temporary != nullptr)
    {
        RenderTexture::DiscardContents(dest, true, true);
        const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
        Blit(context, temporary, dest, 0, &scale, &offset);
        // Given back after the copy that reads it.
        if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
            pool->ReleaseTempBuffer(temporary);
    }
}

RenderTexture* ImageFilters::RenderOpaqueFilters(Camera& camera, ShaderPassContext& context)
{
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    if (state == nullptr)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        DoRender(context, target, target, camera.GetOpaqueImageEffects());
        return camera.GetStackTarget();
    }
    RenderTexture* texture = state->GetImageEffectTexture(true);
    // Source and destination are the same texture, so the result stays in place for the rest of
    // the camera's rendering. DoRender does nothing when the camera has no opaque effects.
    DoRender(context, texture, texture, camera.GetOpaqueImageEffects());
    return camera.GetStackTarget();
}

RenderTexture* ImageFilters::RenderFilters(Camera& camera, ShaderPassContext& context)
{
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    if (state == nullptr)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        DoRender(context, target, target, camera.GetImageEffects());
        return camera.GetStackTarget();
    }
    DoRender(context, state->GetImageEffectTexture(true), state->GetImageEffectTexture(false),
             camera.GetImageEffects());
    // The last camera's output goes on to the stack's final target; earlier cameras hand back the
    // stack target, so the next one continues on it.
    return state->IsLastCamera(&camera) ? state->GetFinalTargetTexture() : camera.GetStackTarget();
}

void RenderLoopImageEffects(Camera& camera, bool opaqueStage)
{
    ShaderPassContext& context = GetGlobalShaderPassContext();
    RenderTexture* output =
        opaqueStage ? ImageFilters::RenderOpaqueFilters(camera, context) : ImageFilters::RenderFilters(camera, context);
    // The effects bind targets and set viewports of their own, so the camera is set up again. The
    // target has to be stored first for the setup to use it.
    camera.SetCurrentTargetTexture(output);
    camera.SetupRender(context, kRenderFlagSetViewport);
}
