/*
 * Turns engine render state into Metal pipeline and depth-stencil objects, and encodes the
 * device's draws. Each draw passes through PrepareDrawMetal, which builds a key from programs,
 * vertex layout, blending and render pass format, finds or creates the pipeline, has
 * BeforeDrawCall write and bind the constants, and applies depth, stencil and raster state. The
 * draw function then binds its own buffers after the program's and encodes the command. Pipelines,
 * depth-stencil states and pass formats are kept in device-wide caches, and a pipeline that failed
 * is kept as null so it is not built again.
 */
#include "Runtime/GfxDevice/metal/MetalPipelines.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

using namespace metal;

namespace
{
// Indexed by the engine's compare function, so the order must follow that enumeration. Index 2
// gives Less and index 5 Greater.
constexpr MTLCompareFunction kStencilCompare[] = {
    MTLCompareFunctionAlways,   MTLCompareFunctionNever,        MTLCompareFunctionLess,
    MTLCompareFunctionEqual,    MTLCompareFunctionLessEqual,    MTLCompareFunctionGreater,
    MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways,
};
// Same order as the stencil table but with less and greater exchanged: index 2 gives Greater and
// index 4 GreaterEqual. This suits a depth range where nearer means larger, and goes together with
// the negated depth bias in ApplyDepthStencilAndRasterMetal; change both or neither.
constexpr MTLCompareFunction kDepthCompare[] = {
    MTLCompareFunctionAlways,   MTLCompareFunctionNever,        MTLCompareFunctionGreater,
    MTLCompareFunctionEqual,    MTLCompareFunctionGreaterEqual, MTLCompareFunctionLess,
    MTLCompareFunctionNotEqual, MTLCompareFunctionLessEqual,    MTLCompareFunctionAlways,
};
// Position is the engine's operation number; the clamping pair comes before Invert and the
// wrapping pair after it.
constexpr MTLStencilOperation kStencilOperations[] = {
    MTLStencilOperationKeep,           MTLStencilOperationZero,           MTLStencilOperationReplace,
    MTLStencilOperationIncrementClamp, MTLStencilOperationDecrementClamp, MTLStencilOperationInvert,
    MTLStencilOperationIncrementWrap,  MTLStencilOperationDecrementWrap,
};

// By engine channel format, then dimension 1 to 4.
constexpr MTLVertexFormat kVertexFormats[kChannelFormatCount][4] = {
    {MTLVertexFormatFloat, MTLVertexFormatFloat2, MTLVertexFormatFloat3, MTLVertexFormatFloat4},
    {MTLVertexFormatInvalid, MTLVertexFormatHalf2, MTLVertexFormatHalf3, MTLVertexFormatHalf4},
    {MTLVertexFormatInvalid, MTLVertexFormatUChar2Normalized, MTLVertexFormatUChar3Normalized,
     MTLVertexFormatUChar4Normalized},
    {MTLVertexFormatInvalid, MTLVertexFormatUChar2Normalized, MTLVertexFormatUChar3Normalized,
     MTLVertexFormatUChar4Normalized},
    {MTLVertexFormatInvalid, MTLVertexFormatChar2Normalized, MTLVertexFormatChar3Normalized,
     MTLVertexFormatChar4Normalized},
    {MTLVertexFormatInvalid, MTLVertexFormatUShort2Normalized, MTLVertexFormatUShort3Normalized,
     MTLVertexFormatUShort4Normalized},
    {MTLVertexFormatInvalid, MTLVertexFormatShort2Normalized, MTLVertexFormatShort3Normalized,
     MTLVertexFormatShort4Normalized},
    {MTLVertexFormatInvalid, MTLVertexFormatUChar2, MTLVertexFormatUChar3, MTLVertexFormatUChar4},
    {MTLVertexFormatInvalid, MTLVertexFormatChar2, MTLVertexFormatChar3, MTLVertexFormatChar4},
    {MTLVertexFormatInvalid, MTLVertexFormatUShort2, MTLVertexFormatUShort3, MTLVertexFormatUShort4},
    {MTLVertexFormatInvalid, MTLVertexFormatShort2, MTLVertexFormatShort3, MTLVertexFormatShort4},
    {MTLVertexFormatUInt, MTLVertexFormatUInt2, MTLVertexFormatUInt3, MTLVertexFormatUInt4},
    {MTLVertexFormatInt, MTLVertexFormatInt2, MTLVertexFormatInt3, MTLVertexFormatInt4},
};

// The order is the engine's and differs from Metal's own numbering, so values must go through this
// table and not be cast. Index 5 is SourceAlpha and index 10 OneMinusSourceAlpha.
constexpr MTLBlendFactor kBlendFactors[] = {
    MTLBlendFactorZero,
    MTLBlendFactorOne,
    MTLBlendFactorDestinationColor,
    MTLBlendFactorSourceColor,
    MTLBlendFactorOneMinusDestinationColor,
    MTLBlendFactorSourceAlpha,
    MTLBlendFactorOneMinusSourceColor,
    MTLBlendFactorDestinationAlpha,
    MTLBlendFactorOneMinusDestinationAlpha,
    MTLBlendFactorSourceAlphaSaturated,
    MTLBlendFactorOneMinusSourceAlpha,
};
constexpr MTLBlendOperation kBlendOperations[] = {
    MTLBlendOperationAdd, MTLBlendOperationSubtract, MTLBlendOperationReverseSubtract,
    MTLBlendOperationMin, MTLBlendOperationMax,
};

// Where a mesh lacks a channel the program reads: four floats of the
// default attribute buffer, (1, 1, 1, 1).
constexpr int kDefaultAttributeStream = 4;
// Four floats at offset 0 take 16 bytes, which is the stride below; the two must change together.
constexpr ChannelInfo kDefaultChannel = {kDefaultAttributeStream, 0, kChannelFormatFloat, 4};
constexpr NSUInteger kDefaultAttributeStride = 16;

// Guards the tables against values from outside their range. Index 9 in a table of nine entries,
// or -1, yields the fallback and reads nothing.
template <class T, size_t N> T Lookup(const T (&table)[N], int index, T fallback)
{
    return index >= 0 && size_t(index) < N ? table[index] : fallback;
}

// Builds one face's stencil setup. The argument order is pass, fail, depth fail, while the read
// and write masks come from the shared state and so are equal for both faces.
StrongRef<MTLStencilDescriptor> StencilFace(const GfxStencilStateDesc& desc, int compare, int pass, int fail,
                                            int depthFail)
{
    StrongRef<MTLStencilDescriptor> face = New<MTLStencilDescriptor>(gMetalClasses[kMetalClassStencilDescriptor]);
    Send(face.get(), &MTLStencilDescriptor::setStencilCompareFunction, MetalStencilCompareFunction(compare));
    Send(face.get(), &MTLStencilDescriptor::setStencilFailureOperation, MetalStencilOperation(fail));
    Send(face.get(), &MTLStencilDescriptor::setDepthFailureOperation, MetalStencilOperation(depthFail));
    Send(face.get(), &MTLStencilDescriptor::setDepthStencilPassOperation, MetalStencilOperation(pass));
    Send(face.get(), &MTLStencilDescriptor::setReadMask, uint32_t(desc.readMask));
    Send(face.get(), &MTLStencilDescriptor::setWriteMask, uint32_t(desc.writeMask));
    return face;
}

bool HasPixelFormat(const MTLTexture* texture)
{
    return texture != nullptr && texture->pixelFormat() != MTLPixelFormatInvalid;
}

// Gives 0 for a missing texture, which is also the value of MTLPixelFormatInvalid, so an empty
// attachment can go into a pipeline descriptor unchanged.
uint16_t PixelFormatOf(const MTLTexture* texture)
{
    return texture != nullptr ? uint16_t(texture->pixelFormat()) : 0;
}

// Each of these flags lets its message through once per process, because the condition would
// otherwise repeat with each draw.
std::atomic<bool> s_TooManyRenderPassFormatsReported{false};

std::atomic<bool> s_SubDrawOutsideReported{false};

// A null buffer or one without storage counts as 0 bytes, so a range that needs data from it does
// not fit.
uint64_t StorageSizeMetal(GfxBuffer* buffer)
{
    const BufferMetal* metal = static_cast<const BufferMetal*>(buffer);
    return metal != nullptr && metal->GetSlice().buffer ? metal->GetSlice().size : 0;
}

// Whether a range's indices and vertices lie inside its buffers: mesh data
// comes from files, and GL would read past them.
bool SubDrawFitsMetal(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                      const DrawBuffersRange& range)
{
    // firstIndexByte is in bytes while indexCount counts 16-bit indices: byte 12 with 6 indices
    // ends at byte 24. The 64-bit sum keeps large file values from wrapping into range.
    if (indexBuffer != nullptr &&
        uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * sizeof(uint16_t) > StorageSizeMetal(indexBuffer))
        return false;
    // Base vertex 100, first vertex 0 and 24 vertices at stride 32 need 124 x 32 = 3968 bytes in
    // each bound stream. Null streams are passed over, since DrawBuffers does not bind them.
    const uint64_t vertexEnd = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer != nullptr && vertexEnd * streams[i].stride > StorageSizeMetal(streams[i].buffer))
            return false;
    return true;
}

// Streams and the default attribute buffer go at F + stream, F + 4 at most:
// Metal has 31 buffer indices.
constexpr uint32_t kMetalLastBufferIndex = 30;
} // namespace

// A value outside the table compares as Always, so the stencil test then rejects nothing.
MTLCompareFunction MetalStencilCompareFunction(int function)
{
    return Lookup(kStencilCompare, function, MTLCompareFunctionAlways);
}

// For depth only: its result is mirrored, so a stencil function passed here would come out
// reversed.
MTLCompareFunction MetalDepthCompareFunction(int function)
{
    return Lookup(kDepthCompare, function, MTLCompareFunctionAlways);
}

MTLStencilOperation MetalStencilOperation(int operation)
{
    return Lookup(kStencilOperations, operation, MTLStencilOperationKeep);
}

MTLBlendFactor MetalBlendFactor(int factor)
{
    return Lookup(kBlendFactors, factor, MTLBlendFactorZero);
}

MTLBlendOperation MetalBlendOperation(int operation)
{
    return Lookup(kBlendOperations, operation, MTLBlendOperationAdd);
}

// A list of the formats that may blend; whatever is not named, such as integer formats or
// RGBA32Float, is refused. Add a format here only if Metal can blend it, as pipeline creation
// relies on the answer.
bool IsBlendablePixelFormatMetal(MTLPixelFormat format)
{
    switch (format)
    {
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatR8Unorm_sRGB:
    case MTLPixelFormatR16Unorm:
    case MTLPixelFormatR16Float:
    case MTLPixelFormatRG8Unorm:
    case MTLPixelFormatRG8Unorm_sRGB:
    case MTLPixelFormatB5G6R5Unorm:
    case MTLPixelFormatA1BGR5Unorm:
    case MTLPixelFormatABGR4Unorm:
    case MTLPixelFormatR32Float:
    case MTLPixelFormatRG16Unorm:
    case MTLPixelFormatRG16Float:
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB:
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB:
    case MTLPixelFormatRGB10A2Unorm:
    case MTLPixelFormatRG11B10Float:
    case MTLPixelFormatRGB9E5Float:
    case MTLPixelFormatRG32Float:
    case MTLPixelFormatRGBA16Unorm:
    case MTLPixelFormatRGBA16Float:
    case MTLPixelFormatBGRA10_XR:
    case MTLPixelFormatBGR10_XR:
        return true;
    default:
        return false;
    }
}

// Fills one color slot of a pipeline descriptor. The format is set before any early return,
// because the pipeline must match the render pass even when there is no blend state.
void SetUpColorAttachmentMetal(MTLRenderPipelineColorAttachmentDescriptor* attachment, MTLPixelFormat format,
                               const DeviceBlendState* blend, int target)
{
    if (attachment == nullptr)
        return;
    attachment->setPixelFormat(format);
    if (format == MTLPixelFormatInvalid || blend == nullptr || target < 0 || target >= kMaxSupportedRenderTargets)
        return;
    const GfxBlendStateDesc& state = blend->sourceState;
    // Without the separate-blend flag, target 0's settings serve all targets.
    const GfxBlendTargetDesc& settings =
        state.renderTargets[(state.flags & kBlendStateSeparateMRTBlend) != 0 ? target : 0];
    // An opaque target that writes all channels can keep a new descriptor's defaults: blending off
    // and a full write mask.
    if (!settings.Blends() && settings.renderTargetWriteMask == kColorWriteAll)
        return;
    // The attachment stays at its defaults here, so the pipeline can still be created and the draw
    // still happens, without blending.
    if (!IsBlendablePixelFormatMetal(format))
    {
        PrintfConsole("Metal: Blending not supported for format %d\n", int(format));
        return;
    }
    // A partial write mask alone also leads here, with the factors then taken from the same
    // settings.
    attachment->setBlendingEnabled(true);
    attachment->setRgbBlendOperation(MetalBlendOperation(settings.blendOp));
    attachment->setAlphaBlendOperation(MetalBlendOperation(settings.blendOpAlpha));
    attachment->setSourceRGBBlendFactor(MetalBlendFactor(settings.srcBlend));
    attachment->setSourceAlphaBlendFactor(MetalBlendFactor(settings.srcBlendAlpha));
    attachment->setDestinationRGBBlendFactor(MetalBlendFactor(settings.dstBlend));
    attachment->setDestinationAlphaBlendFactor(MetalBlendFactor(settings.dstBlendAlpha));
    // The mask is cast and not looked up, so the engine's bits must have the layout of
    // MTLColorWriteMask.
    attachment->setWriteMask(MTLColorWriteMask(settings.renderTargetWriteMask));
}

// Format 0 with dimension 3 gives Float3. Apart from the 32-bit rows, one-component formats have
// no entry, so dimension 1 gives Invalid there.
MTLVertexFormat MetalVertexFormat(int format, int dimension)
{
    if (format < 0 || format >= kChannelFormatCount || dimension < 1 || dimension > 4)
        return MTLVertexFormatInvalid;
    return kVertexFormats[format][dimension - 1];
}

// Describes the vertex input for one pipeline. Each requested channel becomes an attribute reading
// from buffer index first + stream, and each stream used gets a layout. DrawBuffers and
// DrawBuffersIndirect bind with the same sum, so the numbering must stay the same in all three.
StrongRef<MTLVertexDescriptor> BuildVertexDescriptorMetal(const MetalPipelineKey& key,
                                                          const int inputLocations[kShaderChannelCount])
{
    StrongRef<MTLVertexDescriptor> descriptor = New<MTLVertexDescriptor>(gMetalClasses[kMetalClassVertexDescriptor]);
    if (!descriptor)
        return descriptor;
    const NSUInteger first = MetalPipelineFirstVertexBuffer(key.packed);
    const uint32_t mask = MetalPipelineChannelMask(key.packed);
    uint32_t usedStreams = 0;
    // Stops once no higher bit is set: mask 9 visits channels 0 to 3 and handles 0 and 3.
    for (int channel = 0; channel < kShaderChannelCount && (mask >> channel) != 0; ++channel)
    {
        if ((mask & (1u << channel)) == 0)
            continue;
        ChannelInfo info =
            key.vertexDeclaration != nullptr ? key.vertexDeclaration->GetChannels()[channel] : ChannelInfo{};
        // A channel the mesh lacks, or any channel when there is no declaration, reads the default
        // attributes instead.
        if (!info.IsValid())
            info = kDefaultChannel;
        const int location = inputLocations[channel];
        // A negative location means the vertex program has no input for the channel. Its stream is
        // not marked as used, so it causes no layout.
        if (location < 0)
            continue;
        MTLVertexAttributeDescriptor* attribute =
            descriptor->attributes()->objectAtIndexedSubscript(NSUInteger(location));
        Send(attribute, &MTLVertexAttributeDescriptor::setFormat, MetalVertexFormat(info.format, info.dimension));
        Send(attribute, &MTLVertexAttributeDescriptor::setOffset, NSUInteger(info.offset));
        // With first = 3, stream 1 reads from buffer index 4 and the default attributes from index
        // 7.
        Send(attribute, &MTLVertexAttributeDescriptor::setBufferIndex, first + info.stream);
        // The bound keeps the shift inside the 32-bit mask; bit 4 stands for the default
        // attributes.
        if (info.stream <= kDefaultAttributeStream)
            usedStreams |= 1u << info.stream;
    }
    for (int stream = 0; stream < kDefaultAttributeStream; ++stream)
    {
        // Streams no attribute reads, and those with stride 0, get no layout.
        if ((usedStreams & (1u << stream)) == 0 || key.streamStrides[stream] == 0)
            continue;
        MTLVertexBufferLayoutDescriptor* layout = descriptor->layouts()->objectAtIndexedSubscript(first + stream);
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStride, NSUInteger(key.streamStrides[stream]));
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStepFunction, MTLVertexStepFunctionPerVertex);
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStepRate, NSUInteger(1));
    }
    if ((usedStreams & (1u << kDefaultAttributeStream)) != 0)
    {
        MTLVertexBufferLayoutDescriptor* layout =
            descriptor->layouts()->objectAtIndexedSubscript(first + kDefaultAttributeStream);
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStride, kDefaultAttributeStride);
        // The constant step function with rate 0 gives each vertex the same 16 bytes, so this
        // buffer needs no entry per vertex.
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStepFunction, MTLVertexStepFunctionConstant);
        Send(layout, &MTLVertexBufferLayoutDescriptor::setStepRate, NSUInteger(0));
    }
    return descriptor;
}

// Returns the cached state for the key or creates it. The map keeps the reference and callers get
// a plain pointer. A state that could not be created is stored as null and not tried again.
MTLDepthStencilState* GfxDeviceMetal::GetDepthStencilStateMetal(const DepthStencilKey& key)
{
    auto found = m_DepthStencilStates.find(key);
    if (found != m_DepthStencilStates.end())
        return found->second;

    // A face left null has its stencil test turned off. That happens without a stencil state,
    // without a stencil attachment, or when the face's function is kFuncDisabled.
    StrongRef<MTLStencilDescriptor> front;
    StrongRef<MTLStencilDescriptor> back;
    if (key.stencilState != nullptr && key.hasStencil)
    {
        const GfxStencilStateDesc& stencil = key.stencilState->sourceState;
        if (stencil.stencilFuncFront != kFuncDisabled)
            front = StencilFace(stencil, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                                stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        if (stencil.stencilFuncBack != kFuncDisabled)
            back = StencilFace(stencil, stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack,
                               stencil.stencilZFailOpBack);
    }

    StrongRef<MTLDepthStencilDescriptor> descriptor =
        New<MTLDepthStencilDescriptor>(gMetalClasses[kMetalClassDepthStencilDescriptor]);
    // Without a depth state both fields are 0, which means compare Always and no depth writes.
    const GfxDepthStateDesc depth = key.depthState != nullptr ? key.depthState->sourceState : GfxDepthStateDesc{0, 0};
    Send(descriptor.get(), &MTLDepthStencilDescriptor::setDepthCompareFunction,
         MetalDepthCompareFunction(depth.depthFunc));
    // Depth writes need a depth attachment as well as the state's wish.
    Send(descriptor.get(), &MTLDepthStencilDescriptor::setDepthWriteEnabled,
         key.hasDepth != 0 && depth.depthWrite != 0);
    // Old systems took the faces the other way round under a flipped
    // projection.
    const bool swapFaces = GetGraphicsCaps().metal.swapsStencilFaces && key.facesFlipped != 0;
    Send(descriptor.get(), &MTLDepthStencilDescriptor::setFrontFaceStencil, swapFaces ? back.get() : front.get());
    Send(descriptor.get(), &MTLDepthStencilDescriptor::setBackFaceStencil, swapFaces ? front.get() : back.get());
    char label[32];
    // The number is the count of states made before this one, so the first is labelled
    // DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i", int(m_DepthStencilStates.size()));
    Send(descriptor.get(), &MTLDepthStencilDescriptor::setLabel, NSString::stringWithUTF8String(label));

    StrongRef<MTLDepthStencilState> state = m_Device->newDepthStencilStateWithDescriptor(descriptor);
    // The pointer is read before the move below empties the local reference.
    MTLDepthStencilState* result = state.get();
    m_DepthStencilStates.emplace(key, std::move(state));
    return result;
}

// Sends depth, stencil and raster state to the encoder only when it was marked as changed. The
// encoder is tested first, because consuming a dirty mark without an encoder would lose the
// change.
void GfxDeviceMetal::ApplyDepthStencilAndRasterMetal()
{
    MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    if (encoder == nullptr)
        return;
    if (ConsumeDepthStencilDirty())
    {
        RenderSurfaceMetalDepth* surface = AsMetalDepth(GetActiveRenderDepthSurface());
        // Starting from zero makes fields left unset, such as hasDepth without a surface, equal
        // from key to key, so equal states find the same cache entry.
        DepthStencilKey key = MakeZeroedKey<DepthStencilKey>();
        key.depthState = m_DepthState;
        key.stencilState = m_StencilState;
        key.facesFlipped = GetCachedState().invertProjectionMatrix != 0;
        // A placeholder depth surface counts as having neither depth nor stencil.
        if (surface != nullptr && (surface->flags & kMetalSurfacePlaceholder) == 0)
        {
            key.hasDepth = HasPixelFormat(surface->texture);
            key.hasStencil = HasPixelFormat(surface->resolveOrStencilTexture);
        }
        MTLDepthStencilState* state = GetDepthStencilStateMetal(key);
        if (key.hasDepth)
            encoder->setDepthStencilState(state);
        encoder->setStencilReferenceValue(uint32_t(m_StencilReference));
    }
    // The null test comes first, so the dirty mark survives until there is a raster state to
    // apply.
    if (m_RasterState != nullptr && ConsumeRasterStateDirty())
    {
        const GfxRasterStateDesc& raster = m_RasterState->sourceState;
        const GfxCachedRenderState& cached = GetCachedState();
        // A forced cull mode wins over the one in the raster state.
        const int cull = cached.forceCullMode != kCullUnknown ? cached.forceCullMode : raster.cullMode;
        encoder->setCullMode(cull == kCullFront  ? MTLCullModeFront
                             : cull == kCullBack ? MTLCullModeBack
                                                 : MTLCullModeNone);
        const bool culling = cull == kCullFront || cull == kCullBack;
        // The two winding switches cancel out: with both or neither set, flip is false. The front
        // face is then counter-clockwise under an inverted projection and clockwise otherwise; a
        // single switch exchanges the two. Without culling the winding is clockwise.
        const bool flip = m_InvertWinding != (cached.userBackfaceMode != 0);
        const bool counterClockwise = culling && (!flip) == (cached.invertProjectionMatrix != 0);
        encoder->setFrontFacingWinding(counterClockwise ? MTLWindingCounterClockwise : MTLWindingClockwise);
        float globalBias = 0.0f;
        float globalSlope = 0.0f;
        GetGlobalDepthBias(&globalBias, &globalSlope);
        // The sign is turned because depth comparisons are mirrored here: a combined bias of 1 is
        // sent as -1. The last argument, 0, means no clamping.
        encoder->setDepthBias(-(float(raster.depthBias) + globalBias), -(raster.slopeScaledDepthBias + globalSlope),
                              0.0f);
        encoder->setTriangleFillMode(m_Wireframe ? MTLTriangleFillModeLines : MTLTriangleFillModeFill);
    }
}

// Describes the active targets by formats and sample count, and gives each distinct description a
// small number that fits into the pipeline key. The number is remembered until
// m_RenderPassFormatIndex is set back to -1, which has to happen whenever the targets change.
int GfxDeviceMetal::GetRenderPassFormatIndexForDrawMetal()
{
    if (m_RenderPassFormatIndex != -1)
        return m_RenderPassFormatIndex;

    RenderPassFormat format = MakeZeroedKey<RenderPassFormat>();
    const int colorCount = std::clamp(GetActiveRenderTargetCount(), 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceMetal* surface = AsMetalColor(GetActiveRenderColorSurface(i));
        // A missing color surface leaves 0 in its place, so the later targets keep their
        // positions.
        format.colorFormats[i] = surface != nullptr ? PixelFormatOf(surface->texture) : 0;
    }
    if (const RenderSurfaceMetal* depth = AsMetalDepth(GetActiveRenderDepthSurface()))
    {
        format.depthFormat = PixelFormatOf(depth->texture);
        format.stencilFormat = PixelFormatOf(depth->resolveOrStencilTexture);
    }
    // Passes without a color target stay at one sample; otherwise color target 0 decides for the
    // whole pass.
    format.sampleCount = 1;
    if (const RenderSurfaceMetal* first = colorCount > 0 ? AsMetalColor(GetActiveRenderColorSurface(0)) : nullptr)
    {
        // Such a surface renders straight into its single-sampled resolve
        // texture.
        const bool single = (first->resolveFlags & kMetalResolveFlagSingleSample) != 0 &&
                            !GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
        // Clamped to fit the 8-bit field, with a sample count of 0 taken as 1.
        format.sampleCount = single ? 1 : uint8_t(std::clamp(first->samples, 1, 255));
    }
    format.colorCount = uint8_t(colorCount);

    auto found = m_RenderPassFormatIndices.find(format);
    if (found != m_RenderPassFormatIndices.end())
        return m_RenderPassFormatIndex = found->second;
    // When the table is full only known formats still resolve. The remembered index stays -1, so
    // each later draw looks again and gets the same refusal until its targets have a known format.
    if (m_RenderPassFormats.size() >= size_t(kMetalMaxRenderPassFormats))
    {
        if (!s_TooManyRenderPassFormatsReported.exchange(true))
            PrintfConsole("Metal: More than %d render pass formats; draws into new ones are skipped\n",
                          kMetalMaxRenderPassFormats);
        return -1;
    }
    // The index is the position in the vector, so entries must not be removed or reordered:
    // pipeline keys refer to them by number.
    const int index = int(m_RenderPassFormats.size());
    m_RenderPassFormats.push_back(format);
    m_RenderPassFormatIndices.emplace(format, index);
    return m_RenderPassFormatIndex = index;
}

// Returns null for an unknown index, which CreateRenderPipelineMetal reports as an error.
const RenderPassFormat* GfxDeviceMetal::GetRenderPassFormatMetal(int index) const
{
    return index >= 0 && size_t(index) < m_RenderPassFormats.size() ? &m_RenderPassFormats[size_t(index)] : nullptr;
}

// Finds the pipeline for the key or builds it. The cache owns the result; the returned pointer is
// null when the combination cannot be drawn, and PrepareDrawMetal then drops the draw.
MTLRenderPipelineState* GfxDeviceMetal::CreateRenderPipelineMetal(const MetalPipelineKey& key)
{
    // An entry may hold null, meaning an earlier attempt failed; it is returned without another
    // message.
    if (StrongRef<MTLRenderPipelineState>* found = m_RenderPipelines.Find(key))
        return found->get();
    // A missing program is answered before the cache is touched, so no entry is made for it.
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;

    StrongRef<MTLRenderPipelineState> state;
    const char* vertexName = key.vertexProgram->GetName() != nullptr ? key.vertexProgram->GetName()->UTF8String() : "";
    const uint32_t first = MetalPipelineFirstVertexBuffer(key.packed);
    const RenderPassFormat* format = GetRenderPassFormatMetal(int(MetalPipelineFormatIndex(key.packed)));
    // The default attributes go at first + 4, which may be at most 30. A first index of 26 still
    // fits and 27 does not.
    if (first + kDefaultAttributeStream > kMetalLastBufferIndex)
    {
        // The program's own buffers leave no room for the streams.
        PrintfConsole("Metal: Error creating pipeline state (%s): the program's %u buffers leave no room for the "
                      "vertex streams\n",
                      vertexName, first);
    }
    else if (format == nullptr)
        PrintfConsole("Metal: Error creating pipeline state (%s): no render pass format %u\n", vertexName,
                      MetalPipelineFormatIndex(key.packed));
    else
    {
        StrongRef<MTLRenderPipelineDescriptor> descriptor =
            New<MTLRenderPipelineDescriptor>(gMetalClasses[kMetalClassRenderPipelineDescriptor]);
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setDepthAttachmentPixelFormat,
             MTLPixelFormat(format->depthFormat));
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setStencilAttachmentPixelFormat,
             MTLPixelFormat(format->stencilFormat));
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setSampleCount, NSUInteger(format->sampleCount));
        // Alpha-to-coverage is requested only for passes with at least two samples, whatever the
        // blend state says.
        const bool alphaToCoverage = format->sampleCount >= 2 && key.blendState != nullptr &&
                                     (key.blendState->sourceState.flags & kBlendStateAlphaToMask) != 0;
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setAlphaToCoverageEnabled, alphaToCoverage);
        for (int i = 0; descriptor && i < format->colorCount && i < kMaxSupportedRenderTargets; ++i)
            SetUpColorAttachmentMetal(descriptor->colorAttachments()->objectAtIndexedSubscript(NSUInteger(i)),
                                      MTLPixelFormat(format->colorFormats[i]), key.blendState, i);
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setVertexFunction, key.vertexProgram->GetFunction());
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setFragmentFunction, key.fragmentProgram->GetFunction());
        if (key.fragmentProgram->GetName() != nullptr)
            Send(descriptor.get(), &MTLRenderPipelineDescriptor::setLabel, key.fragmentProgram->GetName());
        int locations[kShaderChannelCount];
        // The vertex program's slot table gives the attribute location of each channel.
        for (int i = 0; i < kShaderChannelCount; ++i)
            locations[i] = key.vertexProgram->m_Slots[i];
        StrongRef<MTLVertexDescriptor> vertexDescriptor = BuildVertexDescriptorMetal(key, locations);
        Send(descriptor.get(), &MTLRenderPipelineDescriptor::setVertexDescriptor, vertexDescriptor.get());

        StrongRef<NSError> error;
        state = m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        // An error that comes along with a usable state is ignored; only a missing state is
        // reported.
        if (error != nullptr && !state)
        {
            NSString* description = error->localizedDescription();
            NSString* reason = error->localizedFailureReason();
            char message[2048];
            std::snprintf(message, sizeof(message), "Metal: Error creating pipeline state (%s): %s\n%s", vertexName,
                          description != nullptr ? description->UTF8String() : "",
                          reason != nullptr ? reason->UTF8String() : "");
            // Printed through "%s" because the text comes from Metal and may contain percent
            // signs.
            PrintfConsole("%s", message);
        }
    }
    // Also a failure: the combination is tried and reported once.
    return m_RenderPipelines.Insert(key, state).first->get();
}

// Topologies not named here, triangles among them, are drawn as triangle lists.
MTLPrimitiveType MetalPrimitiveType(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return MTLPrimitiveTypeTriangleStrip;
    case kPrimitiveLines:
        return MTLPrimitiveTypeLine;
    case kPrimitiveLineStrip:
        return MTLPrimitiveTypeLineStrip;
    case kPrimitivePoints:
        return MTLPrimitiveTypePoint;
    default:
        return MTLPrimitiveTypeTriangle;
    }
}

// Used for the frame statistics, not for the draw itself. Incomplete primitives don't count: 7
// triangle indices give 2 primitives.
uint32_t MetalPrimitiveCount(int topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        // A strip of 5 has 3 triangles. The test keeps 0 or 1 elements from wrapping to a huge
        // unsigned number.
        return count >= 2 ? count - 2 : 0;
    case kPrimitiveQuads:
        // A quad counts as two triangles, so 8 elements give 4.
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count >= 1 ? count - 1 : 0;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

// Shared first half of the draws. It returns false when the draw must be dropped, and hands back
// the packed word so that the caller binds its streams at the indices the pipeline was built for.
// On success a render encoder exists, which the callers use without testing it again.
bool GfxDeviceMetal::PrepareDrawMetal(const VertexDeclaration* declaration, const GfxVertexStream* streams,
                                      int streamCount, uint32_t channelMask, uint32_t& packed)
{
    MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
    // A missing program, or one of another type, becomes null here and makes the pipeline lookup
    // return null.
    key.vertexProgram = dynamic_cast<const GpuProgramMetal*>(m_Programs[kShaderStageVertex]);
    key.fragmentProgram = dynamic_cast<const GpuProgramMetal*>(m_Programs[kShaderStageFragment]);
    key.vertexDeclaration = static_cast<const VertexDeclarationMetal*>(declaration);
    key.blendState = m_BlendState;
    // Only streams 0 to 3 enter the key, because the index after them belongs to the default
    // attributes.
    for (int i = 0; i < streamCount && i < kDefaultAttributeStream; ++i)
        key.streamStrides[i] = uint8_t(std::min<uint32_t>(streams[i].stride, 255));

    const int formatIndex = GetRenderPassFormatIndexForDrawMetal();
    if (formatIndex < 0)
        return false;
    // Set when a requested channel is not in the vertex declaration; the caller then binds the
    // default attribute buffer.
    bool defaults = false;
    channelMask &= 0xFFu;
    for (int channel = 0; channel < kShaderChannelCount && (channelMask >> channel) != 0; ++channel)
        if ((channelMask & (1u << channel)) != 0 &&
            (key.vertexDeclaration == nullptr || !key.vertexDeclaration->GetChannels()[channel].IsValid()))
            defaults = true;
    // The vertex program's own buffers come first; a count the streams would
    // not fit after keeps its excess, so that the pipeline is refused.
    uint32_t first = 0;
    // Two constant buffers and one other buffer give first = 3, so streams take indices 3 to 6 and
    // the default attributes 7.
    if (const GpuProgramParameters* parameters = m_Parameters[kShaderStageVertex])
        first = uint32_t(parameters->m_ConstantBuffers.size() + parameters->m_Buffers.size());
    // The cap is 30 - 4 + 1 = 27, one more than fits, which CreateRenderPipelineMetal recognizes
    // and reports.
    first = std::min(first, kMetalLastBufferIndex - kDefaultAttributeStream + 1);
    key.packed = packed = PackMetalPipelineWord(defaults, first, channelMask, uint32_t(formatIndex));

    // Looked up before BeforeDrawCall, so a draw without a pipeline does not advance the constant
    // stream.
    MTLRenderPipelineState* state = CreateRenderPipelineMetal(key);
    if (state == nullptr)
        return false;
    BeforeDrawCall();
    // Fetched after BeforeDrawCall, which makes sure that a render pass is open.
    MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    if (encoder == nullptr)
        return false;
    // Skips setting the same pipeline again. A new encoder starts without a pipeline, so the
    // remembered pointer must not outlive the encoder it was set on.
    if (state != m_CurrentRenderPipeline)
    {
        encoder->setRenderPipelineState(state);
        m_CurrentRenderPipeline = state;
    }
    ApplyDepthStencilAndRasterMetal();
    return true;
}

// Draws several ranges of one set of buffers with a single pipeline setup. Ranges are checked one
// by one, so a bad one is skipped and the others are still drawn.
void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 uint32_t channelMask)
{
    uint32_t packed = 0;
    if (rangeCount <= 0 || !PrepareDrawMetal(declaration, streams, streamCount, channelMask, packed))
        return;
    MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    const NSUInteger first = MetalPipelineFirstVertexBuffer(packed);
    // The index matches the one BuildVertexDescriptorMetal gave the default attributes.
    if (MetalPipelineDefaultAttributes(packed))
        encoder->setVertexBuffer(m_DefaultVertexAttributes, 0, first + kDefaultAttributeStream);
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    if (indices != nullptr)
        indices->Stamp();
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    bool bindStreams = true;
    uint32_t boundBase = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (!SubDrawFitsMetal(indexBuffer, streams, streamCount, range))
        {
            if (!s_SubDrawOutsideReported.exchange(true))
                PrintfConsole("Metal: a sub-mesh draw lies outside its buffers (first index byte %u, %u indices, base "
                              "vertex %u, vertices %u to %u); skipped\n",
                              range.firstIndexByte, range.indexCount, range.baseVertex, range.firstVertex,
                              range.firstVertex + range.vertexCount);
            continue;
        }
        // The first range binds the streams too, not only a changed base.
        if (bindStreams || range.baseVertex != boundBase)
        {
            bindStreams = false;
            // The base vertex is applied through the buffer offset: base 100 at stride 32 binds
            // 3200 bytes into the slice. Consecutive ranges with the same base therefore need no
            // new binding, and the draw calls below pass no base.
            boundBase = range.baseVertex;
            for (int stream = 0; stream < streamCount && stream < kDefaultAttributeStream; ++stream)
            {
                BufferMetal* buffer = static_cast<BufferMetal*>(streams[stream].buffer);
                // A null stream keeps its index unused; the streams after it don't move up.
                if (buffer == nullptr)
                    continue;
                buffer->Stamp();
                const MetalBufferSlice& slice = buffer->GetSlice();
                encoder->setVertexBuffer(slice.buffer, NSUInteger(slice.offset) +
                                                           NSUInteger(range.baseVertex) * streams[stream].stride,
                                         first + NSUInteger(stream));
            }
        }
        // An instance count of 0 is taken as an ordinary single draw.
        const NSUInteger instances = std::max<uint32_t>(range.instanceCount, 1);
        const MTLPrimitiveType type = MetalPrimitiveType(range.topology);
        // Index data begins at the slice's place in its MTLBuffer plus the range's byte offset.
        // Non-indexed draws pass firstVertex instead, counted from the bound base.
        if (indices != nullptr)
            encoder->drawIndexedPrimitives(type, range.indexCount, MTLIndexTypeUInt16, indices->GetSlice().buffer,
                                           NSUInteger(indices->GetSlice().offset) + range.firstIndexByte, instances);
        else
            encoder->drawPrimitives(type, range.firstVertex, range.vertexCount, instances);
        // Primitives follow from the number of indices when there are any, otherwise from the
        // vertices.
        const uint32_t elements = indices != nullptr ? range.indexCount : range.vertexCount;
        ++counters.drawCalls;
        counters.primitives += int32_t(instances * MetalPrimitiveCount(range.topology, elements));
        counters.vertices += int32_t(instances * range.vertexCount);
    }
    // The call counts as one batch however many ranges it has, while drawCalls rises per range.
    ++counters.batches;
}

// Draws without vertex buffers or attributes, so the vertex program has to make its vertices from
// the vertex and instance numbers. The null declaration and zero channel mask produce a pipeline
// without vertex input.
void GfxDeviceMetal::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    uint32_t packed = 0;
    if (vertexCount <= 0 || !PrepareDrawMetal(nullptr, nullptr, 0, 0, packed))
        return;
    const NSUInteger instances = NSUInteger(std::max(instanceCount, 1));
    m_Commands.RenderEncoder()->drawPrimitives(MetalPrimitiveType(topology), 0, NSUInteger(vertexCount), instances);
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    ++counters.drawCalls;
    ++counters.batches;
    counters.primitives += int32_t(instances * MetalPrimitiveCount(topology, uint32_t(vertexCount)));
    counters.vertices += int32_t(instances * NSUInteger(vertexCount));
}

// Draws with counts taken from a compute buffer. Where the GPU can read them itself the buffer is
// handed to the encoder; otherwise they are read on the CPU and passed to DrawBuffers as one
// range.
void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                         VertexDeclaration* declaration, GfxPrimitiveType topology,
                                         ComputeBufferID argumentsBuffer, uint32_t argumentsOffset,
                                         uint32_t channelMask)
{
    BufferMetal* buffer = FindComputeBufferMetal(argumentsBuffer);
    if (buffer == nullptr)
        return;
    const MetalBufferSlice& slice = buffer->GetSlice();
    // Offsets given by callers count from the buffer's data, which begins after the counter
    // header.
    const uint64_t dataOffset = buffer->GetCounterHeader() + uint64_t(argumentsOffset);
    // An indexed record has five 32-bit words: index count, instance count, first index, base
    // vertex, first instance. The non-indexed one has four: vertex count, instance count, first
    // vertex, first instance.
    const uint64_t recordSize = indexBuffer != nullptr ? 20 : 16;
    // With 64 bytes of data, a non-indexed record at offset 48 ends at 64 and fits, while an
    // indexed one would end at 68 and is refused. The 64-bit sum keeps a large offset from
    // wrapping.
    if (slice.buffer == nullptr || dataOffset + recordSize > buffer->GetCounterHeader() + buffer->GetDataSize())
    {
        LogReportFormat(kLogModeError, 0, "Metal: indirect draw arguments at %u lie outside their buffer",
                        argumentsOffset);
        return;
    }
    if (!GetGraphicsCaps().metal.hasIndirectDraws)
    {
        // The CPU may read the arguments only once the command buffer that wrote them is done. The
        // current one is left out, since waiting for work that is not yet committed would not end.
        if (buffer->GetWriteCommandBuffer() != nullptr &&
            buffer->GetWriteCommandBuffer() != m_Commands.CommandBuffer())
            buffer->WaitForWriteCommandBuffer();
        uint32_t words[4] = {};
        // Copies all but the last word, the first instance, which the range does not take. That is
        // 12 or 16 bytes, so it fits the four words.
        std::memcpy(words, static_cast<const uint8_t*>(slice.buffer->contents()) + slice.offset + dataOffset,
                    size_t(recordSize) - 4);
        DrawBuffersRange range;
        range.topology = topology;
        range.instanceCount = words[1];
        if (indexBuffer != nullptr)
        {
            range.indexCount = words[0];
            // Turns an index number into bytes for 16-bit indices: first index 30 becomes byte 60.
            // Clamping a huge value leaves it outside the buffer, so the range check in
            // DrawBuffers still refuses it.
            range.firstIndexByte = uint32_t(std::min<uint64_t>(uint64_t(words[2]) * 2, 0xFFFFFFFFu));
            range.baseVertex = words[3];
        }
        else
        {
            range.vertexCount = words[0];
            range.firstVertex = words[2];
        }
        // An empty record draws nothing and skips the whole draw setup.
        if (words[0] != 0)
            DrawBuffers(indexBuffer, streams, streamCount, &range, 1, declaration, channelMask);
        return;
    }
    uint32_t packed = 0;
    if (!PrepareDrawMetal(declaration, streams, streamCount, channelMask, packed))
        return;
    MTLRenderCommandEncoder* encoder = m_Commands.RenderEncoder();
    const NSUInteger first = MetalPipelineFirstVertexBuffer(packed);
    if (MetalPipelineDefaultAttributes(packed))
        encoder->setVertexBuffer(m_DefaultVertexAttributes, 0, first + kDefaultAttributeStream);
    for (int stream = 0; stream < streamCount && stream < kDefaultAttributeStream; ++stream)
        if (BufferMetal* vertices = static_cast<BufferMetal*>(streams[stream].buffer))
        {
            vertices->Stamp();
            // Streams are bound at their slice's start, because the GPU applies the base or first
            // vertex from the record itself.
            encoder->setVertexBuffer(vertices->GetSlice().buffer, NSUInteger(vertices->GetSlice().offset),
                                     first + NSUInteger(stream));
        }
    buffer->Stamp();
    if (BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer))
    {
        indices->Stamp();
        encoder->drawIndexedPrimitivesWithIndirectBuffer(MetalPrimitiveType(topology), MTLIndexTypeUInt16,
                                                         indices->GetSlice().buffer,
                                                         NSUInteger(indices->GetSlice().offset), slice.buffer.get(),
                                                         NSUInteger(slice.offset + dataOffset));
    }
    else
        encoder->drawPrimitivesWithIndirectBuffer(MetalPrimitiveType(topology), slice.buffer.get(),
                                                  NSUInteger(slice.offset + dataOffset));
    // Primitives and vertices are not added, since the counts are known only to the GPU.
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    ++counters.drawCalls;
    ++counters.batches;
}

// The indirect form of DrawNullGeometry, reading a four-word record. The bounds are checked first,
// so a bad offset is reported before any state is set up.
void GfxDeviceMetal::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    BufferMetal* buffer = FindComputeBufferMetal(arguments);
    if (buffer == nullptr)
        return;
    const MetalBufferSlice& slice = buffer->GetSlice();
    // The arguments are the buffer's data, after its counter header.
    const uint64_t dataOffset = buffer->GetCounterHeader() + uint64_t(offset);
    if (slice.buffer == nullptr || dataOffset + 16 > buffer->GetCounterHeader() + buffer->GetDataSize())
    {
        LogReportFormat(kLogModeError, 0, "Metal: indirect draw arguments at %u lie outside their buffer", offset);
        return;
    }
    uint32_t packed = 0;
    if (!PrepareDrawMetal(nullptr, nullptr, 0, 0, packed))
        return;
    buffer->Stamp();
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    // The GPU path leaves before the counts are read, so only draw calls and batches are counted.
    if (GetGraphicsCaps().metal.hasIndirectDraws)
    {
        m_Commands.RenderEncoder()->drawPrimitivesWithIndirectBuffer(MetalPrimitiveType(topology), slice.buffer.get(),
                                                                     NSUInteger(slice.offset + dataOffset));
        ++counters.drawCalls;
        ++counters.batches;
        return;
    }
    // What an earlier command buffer wrote is waited for; the current one
    // cannot be committed inside its render pass.
    if (buffer->GetWriteCommandBuffer() != nullptr && buffer->GetWriteCommandBuffer() != m_Commands.CommandBuffer())
        buffer->WaitForWriteCommandBuffer();
    // Vertex count, instance count and first vertex; the record's fourth word is not read.
    uint32_t words[3];
    std::memcpy(words, static_cast<const uint8_t*>(slice.buffer->contents()) + slice.offset + dataOffset,
                sizeof(words));
    if (words[0] == 0)
        return;
    const NSUInteger instances = NSUInteger(std::max<uint32_t>(words[1], 1));
    m_Commands.RenderEncoder()->drawPrimitives(MetalPrimitiveType(topology), words[2], words[0], instances);
    ++counters.drawCalls;
    ++counters.batches;
    counters.primitives += int32_t(instances * MetalPrimitiveCount(topology, words[0]));
    counters.vertices += int32_t(instances * NSUInteger(words[0]));
}

// Indexed drawing without vertex streams, with the counts in a five-word record. On the CPU path
// the record is read and checked before PrepareDrawMetal, so an empty or refused draw does not
// advance the constant stream.
void GfxDeviceMetal::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                   ComputeBufferID arguments, uint32_t offset)
{
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    BufferMetal* buffer = FindComputeBufferMetal(arguments);
    if (indices == nullptr || buffer == nullptr)
        return;
    const MetalBufferSlice& slice = buffer->GetSlice();
    const uint64_t dataOffset = buffer->GetCounterHeader() + uint64_t(offset);
    if (slice.buffer == nullptr || dataOffset + 20 > buffer->GetCounterHeader() + buffer->GetDataSize())
    {
        LogReportFormat(kLogModeError, 0, "Metal: indirect draw arguments at %u lie outside their buffer", offset);
        return;
    }
    // Stays zero when the GPU reads the record, and is not used on that path.
    uint32_t words[3] = {};
    const bool gpu = GetGraphicsCaps().metal.hasIndirectDraws;
    if (!gpu)
    {
        if (buffer->GetWriteCommandBuffer() != nullptr &&
            buffer->GetWriteCommandBuffer() != m_Commands.CommandBuffer())
            buffer->WaitForWriteCommandBuffer();
        std::memcpy(words, static_cast<const uint8_t*>(slice.buffer->contents()) + slice.offset + dataOffset,
                    sizeof(words));
        if (words[0] == 0)
            return;
        // First index 30 with 12 indices needs 42 x 2 = 84 bytes of index storage. This check
        // exists only here, where the CPU knows the counts.
        if ((uint64_t(words[2]) + words[0]) * sizeof(uint16_t) > StorageSizeMetal(indexBuffer))
        {
            LogReportFormat(kLogModeError, 0, "Metal: %u indices from index %u lie outside the index buffer",
                            words[0], words[2]);
            return;
        }
    }
    uint32_t packed = 0;
    if (!PrepareDrawMetal(nullptr, nullptr, 0, 0, packed))
        return;
    indices->Stamp();
    buffer->Stamp();
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    // Counted ahead of the branch, so both paths add one draw call and one batch.
    ++counters.drawCalls;
    ++counters.batches;
    if (gpu)
    {
        m_Commands.RenderEncoder()->drawIndexedPrimitivesWithIndirectBuffer(
            MetalPrimitiveType(topology), MTLIndexTypeUInt16, indices->GetSlice().buffer,
            NSUInteger(indices->GetSlice().offset), slice.buffer.get(), NSUInteger(slice.offset + dataOffset));
        return;
    }
    const NSUInteger instances = std::max<uint32_t>(words[1], 1);
    // The first index becomes a byte offset, two bytes per index, added to the slice's own offset.
    m_Commands.RenderEncoder()->drawIndexedPrimitives(MetalPrimitiveType(topology), words[0], MTLIndexTypeUInt16,
                                                      indices->GetSlice().buffer,
                                                      NSUInteger(indices->GetSlice().offset) + NSUInteger(words[2]) * 2,
                                                      instances);
    counters.primitives += int32_t(instances * MetalPrimitiveCount(topology, words[0]));
    counters.vertices += int32_t(instances * words[0]);
}

// Draws 16-bit indices without vertex streams, using counts the caller gives. Requests that are
// empty or reach past the index buffer return before any state is set up.
void GfxDeviceMetal::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                                           uint32_t instanceCount, uint32_t firstIndex)
{
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    if (indices == nullptr || indexCount == 0)
        return;
    // The sum is made in 64 bits, so a large first index cannot wrap round and pass the test.
    if ((uint64_t(firstIndex) + indexCount) * sizeof(uint16_t) > StorageSizeMetal(indexBuffer))
    {
        LogReportFormat(kLogModeError, 0, "Metal: %u indices from index %u lie outside the index buffer", indexCount,
                        firstIndex);
        return;
    }
    uint32_t packed = 0;
    if (!PrepareDrawMetal(nullptr, nullptr, 0, 0, packed))
        return;
    indices->Stamp();
    const NSUInteger instances = std::max<uint32_t>(instanceCount, 1);
    // First index 6 starts 12 bytes into the slice.
    m_Commands.RenderEncoder()->drawIndexedPrimitives(MetalPrimitiveType(topology), indexCount, MTLIndexTypeUInt16,
                                                      indices->GetSlice().buffer,
                                                      NSUInteger(indices->GetSlice().offset) + NSUInteger(firstIndex) * 2,
                                                      instances);
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    ++counters.drawCalls;
    ++counters.batches;
    counters.primitives += int32_t(instances * MetalPrimitiveCount(topology, indexCount));
    // With no vertex range to go by, each index is counted as a vertex.
    counters.vertices += int32_t(instances * indexCount);
}
