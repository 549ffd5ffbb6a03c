/*
 * Compiles two small shaders from source text and draws with them: a quad that clears inside a
 * pass already open, and a quad that copies one texture into another through a render pass of its
 * own. The clear goes through the device's normal drawing path, so it saves the programs, states,
 * matrices and constants, draws, and puts them back. The blit talks to the encoder directly and
 * takes two calls: Prepare fixes the target and a pipeline for its pixel format, then Blit draws
 * into that target, and does nothing if either is absent. Both build their programs at first use
 * and keep them for later calls.
 */
#include "Runtime/GfxDevice/metal/MetalBuiltinShaders.h"

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/NSError.h"
#include "Platform/Metal/NSString.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

const char* const kMetalClearShaderName = "Hidden/InternalClearMetal";

namespace
{
// Both entry points in one text: the quad's position through the object
// and view-projection matrices, column by column; its colour out.
const char kMetalClearShaderSource[] =
    "#pragma metal entry mtlClearVertexShader vertex\n"
    "#pragma metal entry mtlClearFragmentShader fragment\n"
    "#pragma metal buffer Globals 0 128 hlslcc_mtx4x4corva_ObjectToWorld=0 hlslcc_mtx4x4corva_MatrixVP=64\n"
    "#pragma metal input in_POSITION0 0\n"
    "#pragma metal input in_COLOR0 1\n"
    "#ifdef VERTEX\n"
    "layout(std140) uniform Globals {\n"
    "    highp vec4 hlslcc_mtx4x4corva_ObjectToWorld[4];\n"
    "    highp vec4 hlslcc_mtx4x4corva_MatrixVP[4];\n"
    "};\n"
    "in highp vec4 in_POSITION0;\n"
    "in mediump vec4 in_COLOR0;\n"
    "out mediump vec4 vs_COLOR0;\n"
    "void mtlClearVertexShader()\n"
    "{\n"
    "    highp vec4 world = hlslcc_mtx4x4corva_ObjectToWorld[1] * in_POSITION0.yyyy;\n"
    "    world = hlslcc_mtx4x4corva_ObjectToWorld[0] * in_POSITION0.xxxx + world;\n"
    "    world = hlslcc_mtx4x4corva_ObjectToWorld[2] * in_POSITION0.zzzz + world;\n"
    "    world = world + hlslcc_mtx4x4corva_ObjectToWorld[3];\n"
    "    highp vec4 clip = hlslcc_mtx4x4corva_MatrixVP[1] * world.yyyy;\n"
    "    clip = hlslcc_mtx4x4corva_MatrixVP[0] * world.xxxx + clip;\n"
    "    clip = hlslcc_mtx4x4corva_MatrixVP[2] * world.zzzz + clip;\n"
    "    gl_Position = hlslcc_mtx4x4corva_MatrixVP[3] * world.wwww + clip;\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in mediump vec4 vs_COLOR0;\n"
    "layout(location = 0) out mediump vec4 SV_Target0;\n"
    "void mtlClearFragmentShader() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

// xy the clip-space position, zw the texture coordinate; sampled with a
// clamped, linear sampler.
const char kMetalBlitShaderSource[] = "#pragma metal entry vprog vertex\n"
                                      "#pragma metal entry fshader fragment\n"
                                      "#pragma metal texture tex 0 0\n"
                                      "#pragma metal input in_pos 0\n"
                                      "#ifdef VERTEX\n"
                                      "in highp vec4 in_pos;\n"
                                      "out highp vec2 texcoord;\n"
                                      "void vprog() { gl_Position = vec4(in_pos.xy, 0.0, 1.0); texcoord = in_pos.zw; }\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "uniform mediump sampler2D tex;\n"
                                      "in highp vec2 texcoord;\n"
                                      "layout(location = 0) out mediump vec4 fragColor;\n"
                                      "void fshader() { fragColor = texture(tex, texcoord); }\n"
                                      "#endif\n";

// Four corners of four floats each, clip-space xy then texture coordinate. The first, (-1, 1) with
// (0, 0), ties the top left of the target to the texture's origin, which Metal puts at the top
// left, so the copy comes out upright.
const float kMetalBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Two triangles that share the diagonal from corner 0 to corner 2. They are 16-bit to agree with
// the index type that Blit passes to the draw.
const uint16_t kMetalBlitIndices[6] = {0, 1, 2, 2, 3, 0};

// These channel numbers are the bits of kChannelMask: 1 << 0 plus 1 << 2 gives 5. A change to one
// has to be made to the other.
constexpr int kMetalPositionChannel = 0;
constexpr int kMetalColorChannel = 2;

// Both stages compile the same text and differ in the stage and entry point they ask for. The
// caller gets a program that compiled, or null with nothing left allocated.
GpuProgramMetal* NewClearProgramMetal(int32_t stage, const char* entry)
{
    GpuProgramMetal* program = CORVA_NEW(GpuProgramMetal, kMemGfxDevice)();
    // sizeof counts the terminating zero of the array; the 1 taken off leaves the length of the
    // text itself.
    if (!program->CreateWithStage(stage, kMetalClearShaderSource, sizeof(kMetalClearShaderSource) - 1, entry))
    {
        CORVA_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    program->SetName(metal::NSString::stringWithUTF8String(kMetalClearShaderName));
    return program;
}

// Options 0 ask for the default storage, which on iOS is memory shared with the CPU, so the data
// can be copied straight through contents(). If the allocation fails the copy is skipped and the
// caller receives the null reference.
metal::StrongRef<metal::MTLBuffer> NewConstantBufferMetal(metal::MTLDevice& device, const void* data, size_t size)
{
    metal::StrongRef<metal::MTLBuffer> buffer = device.newBufferWithLength(metal::NSUInteger(size), 0);
    if (buffer)
        std::memcpy(buffer->contents(), data, size);
    return buffer;
}
} // namespace

// --- The clear shader -----------------------------------------------------------------------

void MetalClearShader::Create()
{
    // An existing vertex program marks the work as done, so a clear can call this each time at no
    // cost.
    if (m_Vertex != nullptr)
        return;
    ++m_CompileCount;
    m_Vertex = NewClearProgramMetal(kShaderStageVertex, "mtlClearVertexShader");
    m_Fragment = NewClearProgramMetal(kShaderStageFragment, "mtlClearFragmentShader");
    if (m_Vertex != nullptr)
    {
        m_Vertex->m_Slots[kMetalPositionChannel] = 0;
        m_Vertex->m_Slots[kMetalColorChannel] = 1;
    }

    m_VertexParameters = GpuProgramParameters();
    m_FragmentParameters = GpuProgramParameters();
    // Describes by hand the Globals block of the source text. Two 4x4 float matrices take 64 bytes
    // each, so the first lies at 0, the second at 64 and the block is 128 bytes long. Names,
    // offsets and size must change together with the shader text.
    GpuProgramParameters::ConstantBuffer globals;
    FastPropertyName name;
    name.Init("Globals");
    globals.nameID = name.index;
    globals.size = 128;
    globals.bindIndex = 0;
    m_VertexParameters.m_ConstantBuffers.push_back(globals);
    m_VertexParameters.AddMatrixParam("corva_ObjectToWorld", 0, 1, 0, 4, 4, 0);
    m_VertexParameters.AddMatrixParam("corva_MatrixVP", 64, 1, 0, 4, 4, 0);
    m_VertexParameters.Finish();
    // The fragment program reads only the interpolated colour, so its record is finished with no
    // parameters in it.
    m_FragmentParameters.Finish();
}

void MetalClearShader::Release(GfxDeviceMetal& device)
{
    // The loop runs over the addresses of the members, so that the members themselves become null
    // and a later Create compiles anew.
    for (GpuProgramMetal** program : {&m_Vertex, &m_Fragment})
        if (*program != nullptr)
        {
            device.DestroyGpuProgram(*program);
            *program = nullptr;
        }
    m_VertexParameters = GpuProgramParameters();
    m_FragmentParameters = GpuProgramParameters();
}

// The order is save, replace, draw, restore. Flag bits 1, 2 and 4 choose colour, depth and
// stencil: with clearFlags 6 the colour write mask is 0, depth is written and stencil is zeroed.
// The last two arguments are not used; depth comes from the position of the quad, and the stencil
// operation writes zero.
void GfxDeviceMetal::ClearWithQuadMetal(uint32_t clearFlags, const ColorRGBAf& color, float, int)
{
    m_ClearShader.Create();
    // Leaves before any state is touched or the constant stream is saved, so this path has nothing
    // to restore.
    if (m_ClearShader.GetVertexProgram() == nullptr || m_ClearShader.GetFragmentProgram() == nullptr)
        return;

    const DeviceBlendState* blend = m_BlendState;
    const DeviceRasterState* raster = m_RasterState;
    const DeviceDepthState* depthState = m_DepthState;
    const DeviceStencilState* stencilState = m_StencilState;
    const int stencilReference = m_StencilReference;
    // Paired with the Restore near the end; a return added between the two would leave the pair
    // unbalanced and the clear's state on the device.
    m_ConstantStream->Save();

    const GpuProgram* savedPrograms[kShaderStageCount] = {};
    const GpuProgramParameters* savedParameters[kShaderStageCount] = {};
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    {
        savedPrograms[stage] = m_Programs[stage];
        savedParameters[stage] = m_Parameters[stage];
        m_Programs[stage] = nullptr;
        m_Parameters[stage] = nullptr;
    }
    // The programs read only the per-draw matrices: their value lists are
    // empty, ended.
    const ShaderPropertySheet noProperties(kMemTempAlloc);
    // These live outside the block below because SetShaders receives bare pointers into them; at
    // this scope they last until the quad is drawn and the old programs are back.
    dynamic_array<uint8_t> clearValues[2] = {dynamic_array<uint8_t>(kMemTempAlloc),
                                             dynamic_array<uint8_t>(kMemTempAlloc)};
    m_ClearShader.GetVertexParameters().PrepareValuesFromSheet(ShaderPropertySheetLookup(noProperties),
                                                               clearValues[0]);
    m_ClearShader.GetFragmentParameters().PrepareValuesFromSheet(ShaderPropertySheetLookup(noProperties),
                                                                 clearValues[1]);
    {
        // The arrays start out null, so stages other than vertex and fragment have no program
        // during the clear.
        const GpuProgram* programs[kShaderStageCount] = {};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        programs[kShaderStageVertex] = m_ClearShader.GetVertexProgram();
        programs[kShaderStageFragment] = m_ClearShader.GetFragmentProgram();
        parameters[kShaderStageVertex] = &m_ClearShader.GetVertexParameters();
        parameters[kShaderStageFragment] = &m_ClearShader.GetFragmentParameters();
        values[kShaderStageVertex] = clearValues[0].data();
        values[kShaderStageFragment] = clearValues[1].data();
        SetShaders(programs, parameters, values);
    }

    GfxBlendStateDesc blendDesc;
    // Only target 0 takes its write mask from the flags; the others are left at the default
    // description.
    for (GfxBlendTargetDesc& target : blendDesc.renderTargets)
        target = GfxBlendTargetDesc();
    blendDesc.renderTargets[0].renderTargetWriteMask = (clearFlags & 1) != 0 ? kColorWriteAll : 0;
    GfxDepthStateDesc depthDesc;
    // The comparison must always pass: a quad at the far plane tested against depths already
    // stored would be rejected wherever something nearer was drawn, and the clear would leave
    // holes.
    depthDesc.depthFunc = kFuncAlways;
    depthDesc.depthWrite = (clearFlags & 2) != 0 ? 1 : 0;
    GfxStencilStateDesc stencilDesc;
    stencilDesc.readMask = 0xFF;
    stencilDesc.writeMask = 0xFF;
    // With culling off, the quad is drawn whichever way it winds and may count as front or back
    // facing, so both faces get the zero operation.
    if ((clearFlags & 4) != 0)
    {
        stencilDesc.stencilEnable = 1;
        stencilDesc.stencilPassOpFront = kStencilOpZero;
        stencilDesc.stencilPassOpBack = kStencilOpZero;
    }
    GfxRasterStateDesc rasterDesc;
    rasterDesc.cullMode = kCullOff;
    SetBlendState(CreateBlendState(blendDesc));
    SetDepthState(CreateDepthState(depthDesc));
    SetStencilState(CreateStencilState(stencilDesc), 0);
    SetRasterState(CreateRasterState(rasterDesc));
    // In wireframe only the edges of the quad would be filled. The setting is read first so that
    // it can be put back after the draw.
    const bool wireframe = m_Wireframe;
    SetWireframe(false);

    // Copies, not references: the calls that follow overwrite the device's matrices, and these are
    // what gets restored at the end.
    const Matrix4x4f world = GetWorldMatrix();
    const Matrix4x4f view = GetViewMatrix();
    const Matrix4x4f projection = GetProjectionMatrix();
    // Sets up a projection in which the unit square fills the viewport. The view looks down
    // negative z, so with a far distance of 100 the corners at z = -100 lie exactly on the far
    // plane.
    LoadFullScreenOrthoMatrix(*this, -1.0f, 100.0f);
    Matrix4x4f identity;
    SetWorldMatrix(identity.SetIdentity());

    // The whole viewport at the far plane.
    ImmediateBegin(kPrimitiveQuads, MetalClearShader::kChannelMask);
    // Set ahead of the four corners so that they share one colour and interpolation across the
    // quad leaves it constant.
    ImmediateColor(color.r, color.g, color.b, color.a);
    ImmediateVertex(0, 0, -100);
    ImmediateVertex(0, 1, -100);
    ImmediateVertex(1, 1, -100);
    ImmediateVertex(1, 0, -100);
    ImmediateEnd();

    SetWireframe(wireframe);
    {
        // Only programs and parameters were saved, not value lists, so the old programs go back
        // with null values.
        const uint8_t* values[kShaderStageCount] = {};
        SetShaders(savedPrograms, savedParameters, values);
    }
    SetBlendState(blend);
    SetDepthState(depthState);
    // The clear set its stencil state with reference 0, so the earlier reference has to return
    // along with the state.
    SetStencilState(stencilState, stencilReference);
    SetRasterState(raster);
    m_ConstantStream->Restore();
    // A new view matrix resets the world matrix: the world goes last.
    SetViewMatrix(view);
    SetProjectionMatrix(projection);
    SetWorldMatrix(world);
}

// --- The blit shader ------------------------------------------------------------------------

bool MetalBlitShader::CreateFunctions()
{
    // One attempt is made per object. After a failure, later calls come back false from here
    // without compiling again.
    if (m_Tried)
        return m_VertexFunction && m_FragmentFunction;
    // Set ahead of the steps that can fail, so that a missing device or a compile error counts as
    // the one attempt too.
    m_Tried = true;
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return false;
    metal::StrongRef<metal::MTLLibrary> library =
        CompileMetalLibrary(kMetalBlitShaderSource, sizeof(kMetalBlitShaderSource) - 1, true);
    if (!library)
        return false;
    // A name that the library does not hold yields nil, which turns the result at the end into
    // false. The names must match the entry points in the source text.
    m_VertexFunction = library->newFunctionWithName(metal::NSString::stringWithUTF8String("vprog"));
    m_FragmentFunction = library->newFunctionWithName(metal::NSString::stringWithUTF8String("fshader"));
    metal::MTLDevice& mtl = *device->GetMTLDevice();
    m_Vertices = NewConstantBufferMetal(mtl, kMetalBlitVertices, sizeof(kMetalBlitVertices));
    m_Indices = NewConstantBufferMetal(mtl, kMetalBlitIndices, sizeof(kMetalBlitIndices));
    m_VertexDescriptor = metal::New<metal::MTLVertexDescriptor>(gMetalClasses[kMetalClassVertexDescriptor]);
    if (m_VertexDescriptor)
    {
        // One attribute describes the whole vertex: four floats from offset 0 of buffer 0, with a
        // stride of 4 * 4 = 16 bytes. This has to agree with the layout of kMetalBlitVertices and
        // with the buffer index that Blit binds.
        metal::MTLVertexAttributeDescriptor* position = m_VertexDescriptor->attributes()->objectAtIndexedSubscript(0);
        position->setFormat(metal::MTLVertexFormatFloat4);
        position->setOffset(0);
        position->setBufferIndex(0);
        metal::MTLVertexBufferLayoutDescriptor* layout = m_VertexDescriptor->layouts()->objectAtIndexedSubscript(0);
        layout->setStride(16);
        layout->setStepFunction(metal::MTLVertexStepFunctionPerVertex);
        layout->setStepRate(1);
    }
    metal::StrongRef<metal::MTLSamplerDescriptor> sampler =
        metal::New<metal::MTLSamplerDescriptor>(gMetalClasses[kMetalClassSamplerDescriptor]);
    if (sampler)
    {
        sampler->setMinFilter(metal::MTLSamplerMinMagFilterLinear);
        sampler->setMagFilter(metal::MTLSamplerMinMagFilterLinear);
        // Clamping keeps the linear filter at the border from blending in texels of the opposite
        // edge.
        sampler->setSAddressMode(metal::MTLSamplerAddressModeClampToEdge);
        sampler->setTAddressMode(metal::MTLSamplerAddressModeClampToEdge);
        m_Sampler = mtl.newSamplerStateWithDescriptor(sampler);
    }
    return m_VertexFunction && m_FragmentFunction;
}

bool MetalBlitShader::Prepare(metal::MTLTexture* target)
{
    if (!CreateFunctions())
        return false;
    // A null target is accepted and stands for the invalid format; Blit later stops because no
    // target is held.
    const metal::MTLPixelFormat format = target != nullptr ? target->pixelFormat() : metal::MTLPixelFormatInvalid;
    // Targets of one format in a row share a pipeline: three such calls build it once. Two formats
    // in alternation build it at each change, since only the last one is kept.
    if (m_Pipeline && format == m_PipelineFormat)
    {
        // The reference is held until the next Prepare or the end of this object, so the target
        // stays alive after the blit.
        m_Target = metal::StrongRef<metal::MTLTexture>::Retain(target);
        return true;
    }
    GfxDeviceMetal* device = GetMetalDevice();
    metal::StrongRef<metal::MTLRenderPipelineDescriptor> descriptor =
        metal::New<metal::MTLRenderPipelineDescriptor>(gMetalClasses[kMetalClassRenderPipelineDescriptor]);
    // The old pipeline goes first. If the new one cannot be made, none is left that was built for
    // another format, and Blit returns at its first check.
    m_Pipeline.reset();
    if (descriptor && device != nullptr)
    {
        // Metal requires a pipeline to match the attachments of the pass it is used in. Blit opens
        // a pass with a single colour attachment and no depth or stencil, which is what these
        // settings describe.
        descriptor->setDepthAttachmentPixelFormat(metal::MTLPixelFormatInvalid);
        descriptor->setStencilAttachmentPixelFormat(metal::MTLPixelFormatInvalid);
        descriptor->setSampleCount(1);
        metal::MTLRenderPipelineColorAttachmentDescriptor* color =
            descriptor->colorAttachments()->objectAtIndexedSubscript(0);
        color->setPixelFormat(format);
        color->setBlendingEnabled(false);
        descriptor->setVertexFunction(m_VertexFunction);
        descriptor->setFragmentFunction(m_FragmentFunction);
        descriptor->setVertexDescriptor(m_VertexDescriptor);
        descriptor->setLabel(metal::NSString::stringWithUTF8String("Final Blit"));
        metal::StrongRef<metal::NSError> error;
        m_Pipeline = device->GetMTLDevice()->newRenderPipelineStateWithDescriptor(descriptor, &error);
        ++m_PipelineBuilds;
        if (error)
        {
            const metal::NSString* description = error->localizedDescription();
            const metal::NSString* reason = error->localizedFailureReason();
            PrintfConsole("Metal: Error creating pipeline state: %s\n%s\n",
                          description != nullptr ? description->UTF8String() : "",
                          reason != nullptr ? reason->UTF8String() : "");
        }
    }
    // The format is recorded even if no pipeline came out. The reuse test above also asks for a
    // pipeline, so the next Prepare with this format tries again.
    m_PipelineFormat = format;
    m_Target = metal::StrongRef<metal::MTLTexture>::Retain(target);
    return true;
}

void MetalBlitShader::Blit(GfxDeviceMetal& device, metal::MTLTexture* source, metal::NSUInteger sourceSlice,
                           metal::NSUInteger sourceLevel, metal::NSUInteger destinationSlice,
                           metal::NSUInteger destinationLevel)
{
    // Prepare can return true with no pipeline or a null target, so both are checked here.
    if (source == nullptr || !m_Target || !m_Pipeline)
        return;
    // Owns the view until the function ends; sampled is a bare pointer and would dangle if the
    // view were declared inside the branch.
    metal::StrongRef<metal::MTLTexture> view;
    metal::MTLTexture* sampled = source;
    // The shader samples a plain 2D texture at its first level. Slice 3, level 1 of an array
    // therefore becomes a view with level range {1, 1} and slice range {3, 1}, in which the wanted
    // image is level 0 of a 2D texture.
    if (sourceSlice != 0 || sourceLevel != 0 || source->textureType() != metal::MTLTextureType2D)
    {
        if (GetGraphicsCaps().metal.hasTextureViews)
            view = source->newTextureViewWithPixelFormat(source->pixelFormat(), metal::MTLTextureType2D,
                                                         metal::NSRange{sourceLevel, 1},
                                                         metal::NSRange{sourceSlice, 1});
        // Metal may make no view of it either: never a draw from nil.
        if (!view)
        {
            PrintfConsole("Metal: device doesn't support creating texture view with specific slice and level, "
                          "skipping blit\n");
            return;
        }
        sampled = view;
    }
    // Comes after the view is settled, so a skipped blit leaves the device's open pass as it was.
    CloseRenderPassForBlitMetal(device);
    metal::StrongRef<metal::MTLRenderPassDescriptor> pass =
        metal::New<metal::MTLRenderPassDescriptor>(gMetalClasses[kMetalClassRenderPassDescriptor]);
    if (!pass || !device.EnsureCommandBufferMetal())
        return;
    metal::MTLRenderPassColorAttachmentDescriptor* attachment = pass->colorAttachments()->objectAtIndexedSubscript(0);
    attachment->setTexture(m_Target);
    attachment->setSlice(destinationSlice);
    attachment->setLevel(destinationLevel);
    // The quad covers the whole attachment and blending is off, so the old contents need not be
    // loaded. The store action is what keeps the result after the pass ends.
    attachment->setLoadAction(metal::MTLLoadActionDontCare);
    attachment->setStoreAction(metal::MTLStoreActionStore);
    MetalCommandState& commands = device.GetCommandState();
    // A Metal command buffer allows one open encoder at a time, so compute work has to end before
    // the render encoder begins.
    commands.EndComputeEncoder();
    commands.BeginRenderEncoder(pass);
    metal::MTLRenderCommandEncoder* encoder = commands.RenderEncoder();
    if (encoder == nullptr)
        return;
    // No viewport is set: a new render encoder starts with one that covers the whole attachment,
    // so the clip-space quad fills the chosen level whatever its size.
    encoder->setRenderPipelineState(m_Pipeline);
    encoder->setCullMode(metal::MTLCullModeNone);
    encoder->setVertexBuffer(m_Vertices, 0, 0);
    encoder->setFragmentTexture(sampled, 0);
    encoder->setFragmentSamplerState(m_Sampler, 0);
    encoder->drawIndexedPrimitives(metal::MTLPrimitiveTypeTriangle, 6, metal::MTLIndexTypeUInt16, m_Indices, 0);
    // Ended at once, so that the next user of the command buffer can open an encoder of its own.
    commands.EndRenderEncoder();
    // The device's pipeline and bindings are its own again at its next pass.
    device.SetCurrentRenderPipeline(nullptr);
}

void MetalBlitShader::BlitTextureId(GfxDeviceMetal& device, TextureID id)
{
    // The strong reference is taken while the map is locked for reading and outlives the lock, so
    // the texture cannot vanish during the draw and the map is not held meanwhile. An unknown id
    // leaves it null, and Blit then does nothing.
    metal::StrongRef<metal::MTLTexture> source;
    {
        TextureIdMap::ReadScope lock;
        if (const MetalTextureRecord* record = static_cast<const MetalTextureRecord*>(TextureIdMap::Find(id)))
            source = record->texture;
    }
    Blit(device, source, 0, 0, 0, 0);
}
