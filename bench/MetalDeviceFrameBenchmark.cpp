// The Metal device's frame on Mesa (llvmpipe, headless): 1,000 indexed quad
// draws, four programs changing every ten draws and a new world matrix per
// draw, through SetShaders, the state setters and DrawBuffers, against a
// hand-written loop of the GL calls the layer issues for it (the program,
// the uniform-block range, the vertex binding and glDrawElements), in the
// same run (target: at most 1.5 of the raw loop). The OpenGL ES device's
// same frame against its own GL calls runs in the program too, its ratio
// printed beside.

// Before the OpenGL ES device's headers, which leave GL's prototypes out:
// the raw loop calls GL itself.
#include <GLES3/gl32.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "bench/BenchmarkSupport.h"
#include "bench/GLESDeviceFrame.h"
#include "bench/MetalBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times the same 1,000-quad frame twice, through the engine's Metal device and through bare GL
// calls, and prints the ratio. MetalFrame owns the device, programs, buffers and matrices, and its
// Start must succeed before anything draws. The device path runs MetalDeviceFrameDraws and then
// EndFrame. The raw path runs RawFrameDraws on a RawFrame, which borrows the vertex and index
// buffers from MetalFrame and the GL programs that Start took from the device's pipelines. Both
// paths therefore execute the same shaders over the same geometry, and both wait for the GPU
// within the timed iteration.
constexpr int kFrameDraws = 1000;

// TINT is no GLSL name: Start replaces it with a constant before the source is used. The block's
// size and offsets (128 bytes, matrices at 0 and 64) are repeated in Start's parameters and in
// RawFrameDraws, so a change here has to be made in all three places.
const char kFrameVertex[] = "#pragma metal entry vert vertex\n"
                            "#pragma metal buffer Globals 0 128 corva_ObjectToWorld=0 corva_MatrixVP=64\n"
                            "#pragma metal input in_POSITION0 0\n"
                            "#pragma metal input in_COLOR0 1\n"
                            "layout(std140) uniform Globals\n"
                            "{\n"
                            "    highp mat4 corva_ObjectToWorld;\n"
                            "    highp mat4 corva_MatrixVP;\n"
                            "};\n"
                            "in highp vec4 in_POSITION0;\n"
                            "in mediump vec4 in_COLOR0;\n"
                            "out mediump vec4 vs_COLOR0;\n"
                            "void vert()\n"
                            "{\n"
                            "    vs_COLOR0 = in_COLOR0 * TINT;\n"
                            "    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                            "}\n";
const char kFrameFragment[] = "#pragma metal entry frag fragment\n"
                              "in mediump vec4 vs_COLOR0;\n"
                              "layout(location = 0) out mediump vec4 out_Color;\n"
                              "void frag() { out_Color = vs_COLOR0; }\n";

// Sixteen bytes: the position takes 0 to 11 and the colour starts at 12. Both the ChannelInfo
// entries and RawFrame's attribute formats spell out that 12.
struct FrameVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};

// Packs a program as a four-byte little-endian offset to the source, the entry name with its
// terminating zero, then the source without one. For "vert" the offset is 4 + 4 + 1 = 9, so the
// blob starts 9, 0, 0, 0, then the name in bytes 4 to 8, and the source from byte 9.
dynamic_array<uint8_t> FrameProgramBlob(const char* entry, const std::string& source)
{
    const uint32_t offset = uint32_t(4 + std::strlen(entry) + 1);
    dynamic_array<uint8_t> code(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        code.push_back(uint8_t(offset >> (8 * i)));
    // The <= copies the terminating zero too, which the + 1 in the offset has counted.
    for (size_t i = 0; i <= std::strlen(entry); ++i)
        code.push_back(uint8_t(entry[i]));
    for (char c : source)
        code.push_back(uint8_t(c));
    return code;
}

struct MetalFrame
{
    // Declared ahead of the device, so the id map exists before the device is made, and the
    // retired chunks and the map go after the device has been deleted.
    struct Globals
    {
        Globals() { TextureIdMap::Initialize(); }
        ~Globals()
        {
            ReleaseRetiredChunks(true);
            TextureIdMap::Uninitialize();
        }
    } globals;
    bench::MetalBenchDevice metal;
    // Reads metal, so it has to stay declared after it: members are initialised in declaration
    // order.
    GfxDeviceMetal* device = metal.device;
    GpuProgram* vertexPrograms[4] = {};
    GpuProgram* fragmentProgram = nullptr;
    GpuProgramParameters parameters;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    metal::StrongRef<metal::MTLTexture> target;
    RenderSurface* surface = nullptr;
    GfxRenderTargetSetup targets;
    Matrix4x4f worlds[kFrameDraws];
    // The pipelines' GL programs, for the raw loop.
    GLuint glPrograms[4] = {};

    // Builds all that both loops use, and gives false as soon as a step fails. Calling it once,
    // before the timed loop, keeps program and pipeline creation out of the measurement.
    bool Start()
    {
        if (device == nullptr)
            return false;
        SetRealGfxDevice(device);
        for (int p = 0; p < 4; ++p)
        {
            std::string text = kFrameVertex;
            // Each pass starts from a fresh copy of the source, so TINT is there to be found. The
            // tints run from vec4(0.250000) for p = 0 to vec4(1.000000) for p = 3, which makes
            // four different source texts.
            text.replace(text.find("TINT"), 4, "vec4(" + std::to_string(0.25f * float(p + 1)) + ")");
            GpuProgramCreationRecord record;
            record.name = "Bench/Frame";
            record.slotTable[0] = 0;
            record.slotTable[kShaderChannelColor] = 1;
            vertexPrograms[p] = CreateGpuProgram(kMetalVertexProgramType, FrameProgramBlob("vert", text), record);
            if (vertexPrograms[p] == nullptr || !vertexPrograms[p]->IsSupported())
                return false;
        }
        GpuProgramCreationRecord record;
        record.name = "Bench/Frame";
        fragmentProgram = CreateGpuProgram(kMetalFragmentProgramType, FrameProgramBlob("frag", kFrameFragment), record);
        if (fragmentProgram == nullptr || !fragmentProgram->IsSupported())
            return false;
        GpuProgramParameters::ConstantBuffer globalsBuffer;
        FastPropertyName name;
        name.Init("Globals");
        globalsBuffer.nameID = name.index;
        globalsBuffer.bindIndex = 0;
        // Two 4 x 4 float matrices of 64 bytes, as the std140 block lays them out.
        globalsBuffer.size = 128;
        parameters.m_ConstantBuffers.push_back(globalsBuffer);
        parameters.AddMatrixParam("corva_ObjectToWorld", 0, 1, 0, 4, 4, 0);
        parameters.AddMatrixParam("corva_MatrixVP", 64, 1, 0, 4, 4, 0);
        parameters.Finish();

        metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
        descriptor->setPixelFormat(metal::MTLPixelFormatRGBA8Unorm);
        descriptor->setWidth(64);
        descriptor->setHeight(64);
        target = bench::MetalLayerDevice()->newTextureWithDescriptor(descriptor);
        if (!target)
            return false;
        surface = device->AllocRenderSurface(true);
        surface->width = surface->height = 64;
        surface->depth = 1;
        surface->samples = 1;
        surface->dim = kMetalSurface2D;
        SetSurfaceTextureMetal(AsMetal(surface)->texture, target);
        targets.color[0] = surface;
        targets.colorCount = 1;
        device->SetRenderTargets(targets);
        device->SetViewport(RectInt(0, 0, 64, 64));
        Matrix4x4f identity;
        identity.SetIdentity();
        // With view and projection both identity, the raw loop's counterpart is the identity
        // matrix it writes at byte 64 of its blocks.
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);

        // The viewport is 64 pixels for 2 units of clip space, so a side of 0.03 is 0.03 * 32 =
        // 0.96 pixel. Quads this small keep the shading light, and the cost of issuing draws
        // dominates.
        const FrameVertex quad[] = {{0, 0, 0.5f, 255, 255, 255, 255},
                                    {0, 0.03f, 0.5f, 255, 255, 255, 255},
                                    {0.03f, 0.03f, 0.5f, 255, 255, 255, 255},
                                    {0.03f, 0, 0.5f, 255, 255, 255, 255}};
        const uint16_t quadIndices[] = {0, 1, 2, 0, 2, 3};
        GfxBufferDescription desc;
        desc.size = sizeof(quad);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateVertexBuffer(desc, quad, 0);
        desc.size = sizeof(quadIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device->CreateVertexBuffer(desc, quadIndices, 0);
        ChannelInfoArray channels;
        channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        declaration = device->GetVertexDeclaration(channels);
        blend = device->CreateBlendState(GfxBlendStateDesc());
        depth = device->CreateDepthState(GfxDepthStateDesc{0, kFuncAlways});
        GfxRasterStateDesc noCull;
        noCull.cullMode = kCullOff;
        raster = device->CreateRasterState(noCull);
        for (int i = 0; i < kFrameDraws; ++i)
        {
            worlds[i].SetIdentity();
            // A grid of 50 columns and 20 rows. Draw 123 is column 23, row 2: x = 23 * 0.02 - 0.5
            // = -0.04 and y = 2 * 0.04 - 0.5 = -0.42. The last column starts at 0.48 and the last
            // row at 0.26, so no quad leaves the view.
            worlds[i].Get(0, 3) = float(i % 50) * 0.02f - 0.5f;
            worlds[i].Get(1, 3) = float(i / 50) * 0.04f - 0.5f;
        }
        // One draw of each program makes its pipeline, whose GL program the
        // raw loop uses.
        GfxVertexStream stream{vertices, sizeof(FrameVertex)};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        for (int p = 0; p < 4; ++p)
        {
            UseProgram(p);
            device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, 0x5);
            // Read straight after the draw, while the pass is open: EndFrame below ends it.
            const metal::MTLRenderCommandEncoder* encoder = device->GetCommandState().RenderEncoder();
            if (encoder == nullptr || encoder->RenderPipelineState() == nullptr)
                return false;
            glPrograms[p] = encoder->RenderPipelineState()->Program();
        }
        // Sends the four preparatory draws off and waits, so they don't fall into the first timed
        // frame.
        EndFrame();
        return true;
    }

    // Ends the pass and waits for the GPU before releasing what its commands may use. The body
    // runs ahead of the members' destructors, so the device is still alive here; metal deletes it
    // afterwards.
    ~MetalFrame()
    {
        if (device == nullptr)
            return;
        device->EndRenderPassMetal();
        device->GetCommandState().Commit(true);
        device->DeleteBuffer(vertices);
        device->DeleteBuffer(indices);
        // Start can return with some of the programs not yet made.
        for (GpuProgram* program : vertexPrograms)
            if (program != nullptr)
                device->DestroyGpuProgram(program);
        if (fragmentProgram != nullptr)
            device->DestroyGpuProgram(fragmentProgram);
        device->DeallocRenderSurface(surface);
        // Clears the global pointer before the metal member deletes the device it points to.
        SetRealGfxDevice(nullptr);
    }

    // The arrays are indexed by shader stage: 0 stays null, 1 is the vertex program, 2 the
    // fragment program. Only the vertex stage has parameters, and p must be from 0 to 3.
    void UseProgram(int p)
    {
        const GpuProgram* list[kShaderStageCount] = {nullptr, vertexPrograms[p], fragmentProgram};
        const GpuProgramParameters* params[kShaderStageCount] = {nullptr, &parameters};
        const uint8_t* values[kShaderStageCount] = {};
        device->SetShaders(list, params, values);
    }

    // The frame's work to the GPU and waited for, then the next frame.
    void EndFrame()
    {
        device->EndRenderPassMetal();
        device->GetConstantStream().EndFrame();
        device->GetCommandState().Commit(true);
        // fetch_add returns the old number: from 5, the new frame is 6 and the completed one 5.
        // That holds because the commit above has waited, and the scratch buffer and constant
        // stream start their new frame after both numbers are set.
        const int32_t frame = gMetalFrameNumber.fetch_add(1) + 1;
        gMetalCompletedFrame.store(frame - 1);
        device->GetScratchBuffer().NewFrame();
        device->GetConstantStream().BeginFrame();
        // A frame starts on the back buffer: the offscreen target again.
        device->SetRenderTargets(targets);
    }
};

__attribute__((noinline)) void MetalDeviceFrameDraws(MetalFrame& f)
{
    GfxVertexStream stream{f.vertices, sizeof(FrameVertex)};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    for (int i = 0; i < kFrameDraws; ++i)
    {
        // Draws 0 to 9 use program 0, 10 to 19 program 1, and 40 to 49 program 0 again: 100
        // changes a frame.
        if (i % 10 == 0)
            f.UseProgram((i / 10) % 4);
        // The three states are the same for every draw, so this measures what setting an unchanged
        // state costs; the raw loop has no calls to match.
        f.device->SetBlendState(f.blend);
        f.device->SetDepthState(f.depth);
        f.device->SetRasterState(f.raster);
        f.device->SetWorldMatrix(f.worlds[i]);
        f.device->DrawBuffers(f.indices, &stream, 1, &range, 1, f.declaration, 0x5);
    }
}

// The raw loop's GL objects: a framebuffer over its own texture, a vertex
// array with the quad's formats and a mapped uniform buffer that each draw
// writes its block into, as the constant stream does.
struct RawFrame
{
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint vertexArray = 0;
    metal::StrongRef<metal::MTLBuffer> uniforms;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;

    explicit RawFrame(MetalFrame& f)
    {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 64, 64);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glViewport(0, 0, 64, 64);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glEnableVertexAttribArray(0);
        // Both attributes read from binding 0, whose stride comes later, with glBindVertexBuffer.
        // GL_TRUE maps colour bytes 0 to 255 onto 0 to 1.
        glVertexAttribFormat(0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexAttribBinding(0, 0);
        glEnableVertexAttribArray(1);
        glVertexAttribFormat(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
        glVertexAttribBinding(1, 0);
        // One 128-byte block a draw, 128,000 bytes in all, rewritten every frame.
        uniforms = bench::MetalLayerDevice()->newBufferWithLength(metal::NSUInteger(kFrameDraws) * 128, 0);
        // Borrowed names: the buffers belong to MetalFrame, so the destructor leaves them alone
        // and this object must go first.
        vertexBuffer = static_cast<metal::MTLBuffer*>(f.device->GetNativeBufferPointer(f.vertices))->GLName();
        indexBuffer = static_cast<metal::MTLBuffer*>(f.device->GetNativeBufferPointer(f.indices))->GLName();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~RawFrame()
    {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colour);
    }
};

__attribute__((noinline)) void RawFrameDraws(MetalFrame& f, RawFrame& raw)
{
    glBindFramebuffer(GL_FRAMEBUFFER, raw.framebuffer);
    glBindVertexArray(raw.vertexArray);
    // The index buffer binding is part of the vertex array's state, so the array is bound before
    // it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, raw.indexBuffer);
    uint8_t* blocks = static_cast<uint8_t*>(raw.uniforms->contents());
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < kFrameDraws; ++i)
    {
        if (i % 10 == 0)
            glUseProgram(f.glPrograms[(i / 10) % 4]);
        std::memcpy(blocks + size_t(i) * 128, f.worlds[i].GetPtr(), 64);
        std::memcpy(blocks + size_t(i) * 128 + 64, identity.GetPtr(), 64);
        // GL wants this offset to be a multiple of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT and raises
        // GL_INVALID_VALUE otherwise.
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, raw.uniforms->GLName(), GLintptr(i) * 128, 128);
        glBindVertexBuffer(0, raw.vertexBuffer, 0, sizeof(FrameVertex));
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    // Matches the wait in EndFrame, and lets the next frame overwrite the uniform blocks without
    // touching any the GPU still reads.
    glFinish();
}

// True times the device, false the raw loop. Both start a MetalFrame, since the raw loop needs its
// programs and buffers. RawFrame is declared after it and so is destroyed before it.
template <bool Ours> void BM_MetalFrame(benchmark::State& state)
{
    if (bench::MetalLayerDevice() == nullptr)
        return state.SkipWithError("no Metal layer device");
    MetalFrame frame;
    if (!frame.Start())
        return state.SkipWithError("the Metal device or its programs did not start");
    // The raw loop binds GL objects behind the layer's back: only its own
    // run makes them.
    std::unique_ptr<RawFrame> raw = Ours ? nullptr : std::make_unique<RawFrame>(frame);
    for (auto _ : state)
    {
        if (Ours)
        {
            MetalDeviceFrameDraws(frame);
            frame.EndFrame();
        }
        else
            RawFrameDraws(frame, *raw);
    }
    // GL holds an error until it is read, so one check after the loop can catch one raised in any
    // frame, with no cost inside the timing.
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameDraws);
}
// PrintFrameRatios looks for these names, so a rename has to be made there too.
BENCHMARK(BM_MetalFrame<true>)->Name("BM_MetalDeviceFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MetalFrame<false>)->Name("BM_MetalRawFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(bench::BM_GLESFrame<true>)->Name("BM_GLESDeviceFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(bench::BM_GLESFrame<false>)->Name("BM_GLESRawFrame")->Unit(benchmark::kMicrosecond);

void PrintFrameRatios(const bench::RunTimes& times)
{
    // The first name is the numerator, the second the denominator; the bound is just part of the
    // printed label.
    bench::PrintRatio(times, "Metal device frame / its GL calls (<= 1.5)", "BM_MetalDeviceFrame", "BM_MetalRawFrame");
    bench::PrintRatio(times, "OpenGL ES device, the same frame / its GL calls", "BM_GLESDeviceFrame",
                      "BM_GLESRawFrame");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintFrameRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
