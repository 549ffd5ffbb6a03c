/*
 * Builds a complete small scene on a device of its own and times one frame of it, drawn either
 * through the device or by direct GL calls. GLESFrameSetup owns the context, device, programs,
 * buffers and states, and both draw loops read the same ones. BM_GLESFrame starts the setup, runs
 * the device loop once untimed, then times the loop its template argument selects. That first pass
 * is required: the raw loop sets only part of the GL state and relies on the device having set the
 * rest.
 */
#pragma once

// The OpenGL ES device's frame on Mesa (llvmpipe, headless): 1,000 indexed
// quad draws, four programs changing every ten draws and a new world matrix
// per draw, through SetShaders, the state setters and DrawBuffers, and the
// hand-written loop of the GL calls it issues (the program, the matrix
// uniform, the buffers, the attribute pointers and glDrawElements). The ES
// device's benchmark and the Metal device's, which prints this ratio beside
// its own, run it.

#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench
{
constexpr int kGLESFrameDraws = 1000;

// Holds both stages, selected by VERTEX and FRAGMENT. The literal opens directly with #version
// because GLSL allows only white space and comments before it. TINT is not defined here: Start
// replaces it in the text before building each program.
const char kGLESFrameProgram[] = R"(#version 300 es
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

// Three floats and four bytes make 16 bytes with the colour at offset 12. The channel layout in
// Start and the attribute pointers in the raw loop both repeat that offset, so a change here must
// reach both.
struct GLESFrameVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};

struct GLESFrameSetup
{
    // The calling thread's context before, current again at the end (the
    // Metal layer's, where the two devices share a program).
    std::shared_ptr<uikit::GLContext> previous;
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;
    // Each creation entry points at the parameters entry with the same index, and the program
    // built from it fills that entry in.
    GlslProgramCreationGLES creations[4];
    GpuProgramParameters parameters[4];
    std::unique_ptr<GlslGpuProgramGLES> programs[4];
    // One per program, as a uniform's location belongs to the program it was queried from.
    GLint worldLocations[4] = {};
    std::vector<uint8_t> values;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blends[3] = {};
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    Matrix4x4f worlds[kGLESFrameDraws];

    // Returns false at the first step that fails and leaves the earlier ones in place; the
    // destructor undoes whatever was reached.
    bool Start()
    {
        // Read before the new context becomes current, otherwise there would be nothing to
        // restore.
        previous = uikit::GLContext::Current();
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        SetPrintfConsoleHook(&QuietConsole);
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        const bool started = device->Init(2);
        SetPrintfConsoleHook(nullptr);
        if (!started)
            return false;
        SetGfxDevice(device);
        FramebufferStateGLES& framebuffer = device->CurrentFramebuffer();
        // Copies of the default surfaces get a 64 x 64 size and are set back with the same
        // framebuffer, matching the viewport below.
        RenderSurfaceGLES color = framebuffer.defaultColor;
        RenderSurfaceGLES depthSurface = framebuffer.defaultDepth;
        color.width = depthSurface.width = 64;
        color.height = depthSurface.height = 64;
        SetDefaultFramebufferGLES(framebuffer, color, depthSurface, framebuffer.defaultFramebuffer);
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 64, 64));
        // With view and projection both identity, a world matrix places its quad directly in clip
        // space.
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        device->UpdateViewProjectionMatrix();

        for (int p = 0; p < 4; ++p)
        {
            std::string text = kGLESFrameProgram;
            // Program 0 gets vec4(0.250000) and program 3 vec4(1.000000). The four texts differ,
            // so these are four distinct programs and switching between them is a real change.
            text.replace(text.find("TINT"), 4, "vec4(" + std::to_string(0.25f * float(p + 1)) + ")");
            creations[p].parameters = &parameters[p];
            programs[p] = std::make_unique<GlslGpuProgramGLES>(4, text.data(), text.size(), creations[p]);
            if (!programs[p]->IsSupported())
                return false;
            // Known only once the program is built. The raw loop uploads the world matrix to this
            // location.
            worldLocations[p] = parameters[p].m_PerDrawMatrices[kBuiltinObjectToWorld].bindIndex;
        }
        const uint32_t words[] = {0xFFFF, 0, 0xFFFFFFFFu, 0};
        // These 16 bytes are passed to SetShaders as the value block for all four programs.
        values.resize(sizeof(words));
        std::memcpy(values.data(), words, sizeof(words));

        // A quad of two pixels' size: the driver's raster work stays small.
        const GLESFrameVertex quad[] = {{0, 0, 0, 255, 255, 255, 255},
                                        {0, 0.03f, 0, 255, 255, 255, 255},
                                        {0.03f, 0.03f, 0, 255, 255, 255, 255},
                                        {0.03f, 0, 0, 255, 255, 255, 255}};
        const uint16_t quadIndices[] = {0, 1, 2, 0, 2, 3};
        GfxBufferDescription desc;
        desc.size = sizeof(quad);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateVertexBuffer(desc, quad, 0);
        // The description is reused, so both size and target have to be rewritten before the index
        // buffer is created.
        desc.size = sizeof(quadIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device->CreateVertexBuffer(desc, quadIndices, 0);
        ChannelInfoArray channels;
        // Channels 0 and 2 are the ones filled, which is the mask 0x5 (bits 0 and 2) given to
        // DrawBuffers.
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
        // Without culling, the quad's winding does not matter.
        noCull.cullMode = kCullOff;
        raster = device->CreateRasterState(noCull);
        for (int i = 0; i < kGLESFrameDraws; ++i)
        {
            worlds[i].SetIdentity();
            // Lays the draws out in 50 columns and 20 rows by integer division. Draw 123 is column
            // 23, row 2: x = 0.46 - 0.5 = -0.04 and y = 0.08 - 0.5 = -0.42. The largest offsets
            // are 0.48 and 0.26, so every quad stays inside clip space.
            worlds[i].Get(0, 3) = float(i % 50) * 0.02f - 0.5f;
            worlds[i].Get(1, 3) = float(i / 50) * 0.04f - 0.5f;
        }
        return true;
    }

    ~GLESFrameSetup()
    {
        if (device != nullptr)
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indices);
            // Reset by hand because members are destroyed only after this body, when the device
            // would already be gone.
            for (auto& program : programs)
                program.reset();
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
        }
        // Start can fail before the map is initialised, so this is checked apart from the device.
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        uikit::GLContext::SetCurrent(previous);
    }

    // The three arrays are indexed alike by shader stage: the program, its parameters and its
    // values all sit in slot 1, and slot 0 stays null.
    void UseProgram(int p)
    {
        const GpuProgram* list[kShaderStageCount] = {nullptr, programs[p].get()};
        const GpuProgramParameters* params[kShaderStageCount] = {nullptr, &parameters[p]};
        const uint8_t* blocks[kShaderStageCount] = {nullptr, values.data()};
        device->SetShaders(list, params, blocks);
    }
};

// Kept out of line, like the raw loop, so that neither is merged into the timing loop that calls
// it.
__attribute__((noinline)) inline void GLESDeviceFrameDraws(GLESFrameSetup& s)
{
    GfxVertexStream stream{s.vertices, sizeof(GLESFrameVertex)};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    for (int i = 0; i < kGLESFrameDraws; ++i)
    {
        // Draws 0 to 9 use program 0, 10 to 19 program 1, and draw 40 returns to program 0: 100
        // changes per frame.
        if (i % 10 == 0)
            s.UseProgram((i / 10) % 4);
        // The same three states are set for every draw, so the measured cost includes the device
        // handling repeated state.
        s.device->SetBlendState(s.blends[0]);
        s.device->SetDepthState(s.depth);
        s.device->SetRasterState(s.raster);
        s.device->SetWorldMatrix(s.worlds[i]);
        s.device->DrawBuffers(s.indices, &stream, 1, &range, 1, s.declaration, 0x5);
    }
}

// Does not enable the attribute arrays, set blend, depth or raster state, or upload
// corva_MatrixVP. It works only after a device pass on the same context has done so.
__attribute__((noinline)) inline void GLESRawFrameDraws(GLESFrameSetup& s, const EntryPointsGLES& gl, GLuint vb,
                                                        GLuint ib)
{
    for (int i = 0; i < kGLESFrameDraws; ++i)
    {
        // Needed on every draw, not just at a change, because it also selects the uniform
        // location, which must belong to the program in use.
        const int p = (i / 10) % 4;
        if (i % 10 == 0)
            gl.UseProgram(s.programs[p]->GetProgram());
        gl.UniformMatrix4fv(s.worldLocations[p], 1, GL_FALSE, s.worlds[i].GetPtr());
        // An attribute pointer captures the buffer bound at the time of the call, so this bind has
        // to come first.
        gl.BindBuffer(GL_ARRAY_BUFFER, vb);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GLESFrameVertex), nullptr);
        // Normalised, so a colour byte of 255 reaches the shader as 1.0.
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GLESFrameVertex), reinterpret_cast<void*>(12));
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

template <bool Ours> void BM_GLESFrame(benchmark::State& state)
{
    GLESFrameSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context or the programs did not build");
        return;
    }
    const EntryPointsGLES& gl = setup.device->GetApi().GL();
    // The device returns the GL buffer name in pointer form; the casts turn it back into the
    // integer the raw calls take.
    const GLuint vb = GLuint(uintptr_t(setup.device->GetNativeBufferPointer(setup.vertices)));
    const GLuint ib = GLuint(uintptr_t(setup.device->GetNativeBufferPointer(setup.indices)));
    // Both start from the same bound state.
    GLESDeviceFrameDraws(setup);
    // Keeps the untimed pass from spilling into the first measured iteration.
    gl.Finish();
    for (auto _ : state)
    {
        if (Ours)
            GLESDeviceFrameDraws(setup);
        else
            GLESRawFrameDraws(setup, gl, vb, ib);
        // Each iteration waits for its own frame, so both variants are charged for the driver's
        // work as well as for issuing the calls.
        gl.Finish();
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kGLESFrameDraws);
}
} // namespace bench
