/*
 * Prepares listed shader variants ahead of use by applying their passes and, where possible,
 * drawing a tiny dummy primitive with each. A callback at graphics start reaches WarmUp through
 * the graphics settings' preload list. WarmUp sets up a frame, a vertex chunk and matrices,
 * resolves each shader through the loader hooks and hands its variants to WarmUpVariant.
 * Afterwards it restores the matrices and ends the frame if it began one.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstring>

namespace
{
// Position, normal, colour, two texture coordinate sets and tangent.
constexpr uint32_t kWarmUpChannels = 159;
constexpr uint32_t kWarmUpStride = 60;
constexpr uint32_t kWarmUpVertices = 3;

StaticVertexFormat s_WarmUpFormat(kWarmUpChannels);

// Applies the variant's normal passes of the subshaders the maximum LOD
// allows, drawing the chunk after each pass that binds a vertex program.
void WarmUpVariant(const ShaderVariantCollection::Variant& variant, Shader* shader, Tintwork::RuntimeShader& runtime,
                   ShaderPassContext& context, DynamicVBO* vbo, const DynamicVBOChunkHandle* chunk)
{
    // A pass type outside the table matches no pass worth applying, so the variant is skipped
    // before any device work.
    if (variant.passType < 0 || variant.passType >= kPassTypeCount)
        return;
    const int32_t maximumLOD = GetShaderGlobalMaximumLOD();
    for (size_t s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        const Tintwork::SubShader& subShader = *runtime.GetSubShader(s);
        // With a maximum of 200, a subshader of LOD 300 is skipped and one of LOD 200 is used.
        if (subShader.m_LOD > maximumLOD)
            continue;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Tintwork::Pass* pass = subShader.GetPass(p);
            if (pass->m_LightMode != variant.passType || pass->m_Kind != Tintwork::kPassKindNormal)
                continue;
            // The context is shared by all variants and still holds the previous one's keywords
            // until this assignment.
            context.keywords = variant.keywords;
            const int32_t channels = pass->ApplyPass(0, runtime.GetDefaultProperties(), context, shader, nullptr);
            VertexFormat* format = s_WarmUpFormat.GetVertexFormat();
            // The pass has been applied even when nothing is drawn. A null chunk also covers the
            // case of a null vbo, so this test must stay ahead of the draw.
            if (channels == -1 || chunk == nullptr || format == nullptr)
                continue;
            vbo->DrawChunk(*chunk, uint32_t(channels), format->GetAvailableChannels(),
                           format->GetVertexDeclaration(uint32_t(channels), nullptr, false), nullptr, 0);
        }
    }
}

void WarmUpAtGraphicsStart()
{
    WarmUpPreloadedShaders();
}

void RegisterWarmUp(void*)
{
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Register(&WarmUpAtGraphicsStart);
}

void UnregisterWarmUp(void*)
{
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Unregister(&WarmUpAtGraphicsStart);
}

// Ties the callback to runtime initialisation and clean-up. Both functions must name the same
// callback, or it would stay registered.
RegisterRuntimeInitializeAndCleanup s_WarmUpRegistration(&RegisterWarmUp, &UnregisterWarmUp);
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

ShaderVariantCollection::ShaderVariantCollection(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

ShaderVariantCollection::~ShaderVariantCollection() {}

void ShaderVariantCollection::Reset()
{
    Super::Reset();
    m_Shaders.clear();
}

core::string ShaderVariantCollection::KeywordText(const ShaderKeywordSet& keywords)
{
    core::string text(kMemShader);
    // Names come out in ascending bit order, whatever order the keywords were enabled in. Bits
    // that are off or have no name are skipped without leaving an extra space, and an empty set
    // gives an empty text.
    for (int bit = 0; bit < kMaxShaderKeywords; ++bit)
    {
        const char* name = keywords.IsEnabled(bit) ? ShaderKeywordMap::GetName(bit) : "";
        if (name[0] == '\0')
            continue;
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

ShaderKeywordSet ShaderVariantCollection::KeywordSetOf(const core::string& text)
{
    ShaderKeywordSet keywords;
    ParseShaderKeywordString(text, keywords);
    return keywords;
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp != 0)
        return;
    // Set before the checks below, so an attempt that ends early counts as well and later calls
    // return at once.
    m_WarmedUp = 1;
    GfxDevice* device = GetGfxDevice();
    if (m_Shaders.empty() || device == nullptr)
        return;

    // A frame already open belongs to the caller; each exit below ends the frame only if it was
    // begun here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return;
        }
    }

    DynamicVBO* vbo = nullptr;
    DynamicVBOChunkHandle chunk;
    bool haveChunk = false;
    // The null renderer needs no chunk: its passes are applied without a draw. Any other renderer
    // gives up when it gets none.
    if (device->GetRenderer() != kRendererNull)
    {
        vbo = device->GetDynamicVBO();
        if (vbo != nullptr && vbo->GetChunk(kWarmUpStride, kWarmUpVertices, 0, kPrimitiveTriangleStrip, chunk))
        {
            // Clears all 180 bytes, giving three identical vertices. The memory is written before
            // ReleaseChunk; the handle is then reused for each draw.
            std::memset(chunk.vertexPtr, 0, kWarmUpStride * kWarmUpVertices);
            vbo->ReleaseChunk(chunk, kWarmUpVertices, 0);
            haveChunk = true;
        }
        if (!haveChunk)
        {
            if (beganFrame)
                device->EndFrame();
            return;
        }
    }

    // Saved by value because the call below replaces the device's matrices.
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f);

    const ShaderPassContext& global = GetGlobalShaderPassContext();
    // A local context, so that setting each variant's keywords leaves the global context's
    // keywords alone.
    ShaderPassContext context;
    context.keywords = global.keywords;
    context.properties = global.properties;
    const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    for (const auto& [reference, variants] : m_Shaders)
    {
        Tintwork::RuntimeShader* runtime = nullptr;
        // Without an installed hook each shader counts as missing and is reported as such.
        Shader* shader =
            hooks.resolveShader != nullptr ? hooks.resolveShader(reference.GetInstanceID(), runtime) : nullptr;
        // Warming up runs once, so each missing shader is reported once.
        if (shader == nullptr)
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Shader variant collection '%s': its shader %d is missing; its variants are not warmed up",
                            GetName(), reference.GetInstanceID());
        // A shader that resolves but has no runtime shader is skipped without a message.
        if (shader == nullptr || runtime == nullptr)
            continue;
        for (const Variant& variant : variants)
            WarmUpVariant(variant, shader, *runtime, context, vbo, haveChunk ? &chunk : nullptr);
    }

    // Projection, view, world: the view derives the view-projection from the
    // projection in place and resets the world.
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    if (beganFrame)
        device->EndFrame();
}

// Does nothing when there are no graphics settings.
void WarmUpPreloadedShaders()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    settings->PreloadShaders();
}
