// The OpenGL ES device on Mesa (llvmpipe, headless) against the same GL
// calls written by hand, in the same run.
// - draws: 1,000 indexed quad draws per iteration, four programs changing
//   every ten draws and a new world matrix per draw, through SetShaders, the
//   state setters and DrawBuffers; the hand-written loop issues the program,
//   the matrix uniform, the buffers, the attribute pointers and
//   glDrawElements (target: at most 1.3 of the raw loop);
// - state filtering: 10,000 blend-state sets cycling through three states
//   against the GL calls of those changes (target: at most 1.1), and the
//   current state set again (target: at most 0.1 of the raw changes).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kDraws = 1000;
constexpr int kStateSets = 10000;

const char kProgram[] = R"(#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0 * TINT;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vs_COLOR0;
}
#endif
)";

struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};

struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;
    GlslProgramCreationGLES creations[4];
    GpuProgramParameters parameters[4];
    std::unique_ptr<GlslGpuProgramGLES> programs[4];
    GLint worldLocations[4] = {};
    std::vector<uint8_t> values;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blends[3] = {};
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    Matrix4x4f worlds[kDraws];

    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        SetPrintfConsoleHook(&bench::QuietConsole);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        const bool started = device->Init(2);
        SetPrintfConsoleHook(nullptr);
        if (!started)
            return false;
        SetGfxDevice(device);
        FramebufferStateGLES& framebuffer = device->CurrentFramebuffer();
        RenderSurfaceGLES color = framebuffer.defaultColor;
        RenderSurfaceGLES depthSurface = framebuffer.defaultDepth;
        color.width = depthSurface.width = 64;
        color.height = depthSurface.height = 64;
        SetDefaultFramebufferGLES(framebuffer, color, depthSurface, framebuffer.defaultFramebuffer);
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 64, 64));
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        device->UpdateViewProjectionMatrix();

        for (int p = 0; p < 4; ++p)
        {
            std::string text = kProgram;
            text.replace(text.find("TINT"), 4, "vec4(" + std::to_string(0.25f * float(p + 1)) + ")");
            creations[p].parameters = &parameters[p];
            programs[p] = std::make_unique<GlslGpuProgramGLES>(4, text.data(), text.size(), creations[p]);
            if (!programs[p]->IsSupported())
                return false;
            worldLocations[p] = parameters[p].m_PerDrawMatrices[kBuiltinObjectToWorld].bindIndex;
        }
        const uint32_t words[] = {0xFFFF, 0, 0xFFFFFFFFu, 0};
        values.resize(sizeof(words));
        std::memcpy(values.data(), words, sizeof(words));

        // A quad of two pixels' size: the driver's raster work stays small.
        const Vertex quad[] = {{0, 0, 0, 255, 255, 255, 255},
                               {0, 0.03f, 0, 255, 255, 255, 255},
                               {0.03f, 0.03f, 0, 255, 255, 255, 255},
                               {0.03f, 0, 0, 255, 255, 255, 255}};
        const uint16_t quadIndices[] = {0, 1, 2, 0, 2, 3};
        GfxBufferDescription desc;
        desc.size = sizeof(quad);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateVertexBuffer(desc, quad, 0);
        desc.size = sizeof(quadIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device->CreateVertexBuffer(desc, quadIndices, 0);
        ChannelInfoArray channels;
        channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        channels[2] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        declaration = device->GetVertexDeclaration(channels);

        GfxBlendStateDesc opaque;
        GfxBlendStateDesc alpha;
        alpha.renderTargets[0].srcBlend = kBlendSrcAlpha;
        alpha.renderTargets[0].dstBlend = kBlendOneMinusSrcAlpha;
        GfxBlendStateDesc additive;
        additive.renderTargets[0].srcBlend = kBlendOne;
        additive.renderTargets[0].dstBlend = kBlendOne;
        blends[0] = device->CreateBlendState(opaque);
        blends[1] = device->CreateBlendState(alpha);
        blends[2] = device->CreateBlendState(additive);
        depth = device->CreateDepthState(GfxDepthStateDesc());
        GfxRasterStateDesc noCull;
        noCull.cullMode = kCullOff;
        raster = device->CreateRasterState(noCull);
        for (int i = 0; i < kDraws; ++i)
        {
            worlds[i].SetIdentity();
            worlds[i].Get(0, 3) = float(i % 50) * 0.02f - 0.5f;
            worlds[i].Get(1, 3) = float(i / 50) * 0.04f - 0.5f;
        }
        return true;
    }

    ~Setup()
    {
        if (device != nullptr)
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indices);
            for (auto& program : programs)
                program.reset();
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
        }
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        uikit::GLContext::SetCurrent(nullptr);
    }

    void UseProgram(int p)
    {
        const GpuProgram* list[kShaderStageCount] = {nullptr, programs[p].get()};
        const GpuProgramParameters* params[kShaderStageCount] = {nullptr, &parameters[p]};
        const uint8_t* blocks[kShaderStageCount] = {nullptr, values.data()};
        device->SetShaders(list, params, blocks);
    }
};

__attribute__((noinline)) void DeviceDraws(Setup& s)
{
    GfxVertexStream stream{s.vertices, sizeof(Vertex)};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    for (int i = 0; i < kDraws; ++i)
    {
        if (i % 10 == 0)
            s.UseProgram((i / 10) % 4);
        s.device->SetBlendState(s.blends[0]);
        s.device->SetDepthState(s.depth);
        s.device->SetRasterState(s.raster);
        s.device->SetWorldMatrix(s.worlds[i]);
        s.device->DrawBuffers(s.indices, &stream, 1, &range, 1, s.declaration, 0x5);
    }
}

__attribute__((noinline)) void RawDraws(Setup& s, const EntryPointsGLES& gl, GLuint vb, GLuint ib)
{
    for (int i = 0; i < kDraws; ++i)
    {
        const int p = (i / 10) % 4;
        if (i % 10 == 0)
            gl.UseProgram(s.programs[p]->GetProgram());
        gl.UniformMatrix4fv(s.worldLocations[p], 1, GL_FALSE, s.worlds[i].GetPtr());
        gl.BindBuffer(GL_ARRAY_BUFFER, vb);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

template <bool Ours> void BM_Draws(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context or the programs did not build");
        return;
    }
    const EntryPointsGLES& gl = setup.device->GetApi().GL();
    const GLuint vb = GLuint(uintptr_t(setup.device->GetNativeBufferPointer(setup.vertices)));
    const GLuint ib = GLuint(uintptr_t(setup.device->GetNativeBufferPointer(setup.indices)));
    // Both start from the same bound state.
    DeviceDraws(setup);
    gl.Finish();
    for (auto _ : state)
    {
        if (Ours)
            DeviceDraws(setup);
        else
            RawDraws(setup, gl, vb, ib);
        gl.Finish();
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_Draws<true>)->Name("BM_DeviceDraws")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draws<false>)->Name("BM_RawDraws")->Unit(benchmark::kMicrosecond);

// 0: the three states in turn; 1: the raw calls of those changes; 2: the
// current state again.
template <int Mode> void BM_States(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    GfxDeviceGLES& device = *setup.device;
    ApiLayerGLES& api = device.GetApi();
    const EntryPointsGLES& gl = api.GL();
    device.SetBlendState(setup.blends[0]);
    for (auto _ : state)
    {
        for (int i = 0; i < kStateSets; ++i)
        {
            const int next = i % 3;
            if (Mode == 0)
                device.SetBlendState(setup.blends[next]);
            else if (Mode == 2)
                device.SetBlendState(setup.blends[0]);
            else if (next == 0)
                gl.Disable(GL_BLEND);
            else if (next == 1)
            {
                gl.Enable(GL_BLEND);
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
                gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            }
            else
                gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        }
        benchmark::ClobberMemory();
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kStateSets);
}
BENCHMARK(BM_States<0>)->Name("BM_DeviceStateCycle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_States<1>)->Name("BM_RawStateCycle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_States<2>)->Name("BM_DeviceStateRepeat")->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "1k quad draws: device / raw GL", "BM_DeviceDraws", "BM_RawDraws");
    bench::PrintRatio(times, "10k blend sets, three states: device / raw GL", "BM_DeviceStateCycle",
                      "BM_RawStateCycle");
    bench::PrintRatio(times, "10k blend sets, the current state: device / raw GL changes", "BM_DeviceStateRepeat",
                      "BM_RawStateCycle");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
