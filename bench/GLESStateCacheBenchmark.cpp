// The OpenGL ES layer's state cache on Mesa (llvmpipe, headless), against
// the same GL calls made raw in the same run. One iteration is 10,000 setter
// calls: ten setters, each one GL call when it writes, a thousand times.
// - repeat: every call asks for the value already current (the cache drops
//   them all; target: at most 0.2 of the raw calls);
// - alternate: every call changes its value (the cache adds only its
//   compare; target: at most 1.1 of the raw calls).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Platform/UIKit/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr int kRounds = 1000;

// A current context, an initialised and reset layer, and two of every
// object the setters bind.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    std::unique_ptr<ApiLayerGLES> layer;
    GLuint textures[2] = {};
    GLuint samplers[2] = {};
    GLuint buffers[2] = {};
    GLuint framebuffers[2] = {};

    bool Start()
    {
        if (!bench::StartGLESLayer(context, layer))
            return false;
        const EntryPointsGLES& gl = layer->GL();
        gl.GenTextures(2, textures);
        gl.GenSamplers(2, samplers);
        gl.GenBuffers(2, buffers);
        gl.GenFramebuffers(2, framebuffers);
        for (GLuint texture : textures)
            gl.BindTexture(GL_TEXTURE_2D, texture);
        for (GLuint buffer : buffers)
        {
            gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
            gl.BufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
        }
        layer->Reset(nullptr);
        layer->SetActiveTextureUnit(1);
        return gl.GetError() == GL_NO_ERROR;
    }

    ~Setup()
    {
        if (layer && context && uikit::GLContext::SetCurrent(context))
        {
            const EntryPointsGLES& gl = layer->GL();
            gl.DeleteTextures(2, textures);
            gl.DeleteSamplers(2, samplers);
            gl.DeleteBuffers(2, buffers);
            gl.DeleteFramebuffers(2, framebuffers);
        }
        layer.reset();
        uikit::GLContext::SetCurrent(nullptr);
    }
};

void CachedSetters(ApiLayerGLES& layer, const Setup& s, int i)
{
    const ContextNameGLES framebuffer{s.framebuffers[i], layer.GetCurrentContext()};
    if (i == 0)
        layer.Enable(kCapBlend);
    else
        layer.Disable(kCapBlend);
    if (i == 0)
        layer.Disable(kCapScissorTest);
    else
        layer.Enable(kCapScissorTest);
    layer.BindTextureToActiveUnit(s.textures[i], GL_TEXTURE_2D);
    layer.BindSampler(1, s.samplers[i]);
    layer.BindGenericBuffer(kBufferArray, s.buffers[i]);
    layer.BindGenericBuffer(kBufferCopyRead, s.buffers[1 - i]);
    layer.BindUniformBuffer(0, s.buffers[i]);
    layer.BindFramebuffer(kFramebufferDraw, framebuffer);
    layer.SetPatchVertices(3 + i);
    layer.SetCullMode(i == 0 ? kCullBack : kCullFront);
}

void RawSetters(const EntryPointsGLES& gl, const Setup& s, int i)
{
    if (i == 0)
        gl.Enable(GL_BLEND);
    else
        gl.Disable(GL_BLEND);
    if (i == 0)
        gl.Disable(GL_SCISSOR_TEST);
    else
        gl.Enable(GL_SCISSOR_TEST);
    gl.BindTexture(GL_TEXTURE_2D, s.textures[i]);
    gl.BindSampler(1, s.samplers[i]);
    gl.BindBuffer(GL_ARRAY_BUFFER, s.buffers[i]);
    gl.BindBuffer(GL_COPY_READ_BUFFER, s.buffers[1 - i]);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, s.buffers[i]);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffers[i]);
    gl.PatchParameteri(GL_PATCH_VERTICES, 3 + i);
    gl.CullFace(i == 0 ? GL_BACK : GL_FRONT);
}

// One iteration; kept out of line so that instruction counts can name it.
template <bool Alternate, bool Cached>
__attribute__((noinline)) void RunRounds(ApiLayerGLES& layer, const EntryPointsGLES& gl, const Setup& setup)
{
    for (int round = 0; round < kRounds; ++round)
    {
        const int i = Alternate ? round & 1 : 0;
        if (Cached)
            CachedSetters(layer, setup, i);
        else
            RawSetters(gl, setup, i);
    }
}

template <bool Alternate, bool Cached> void BM_Setters(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError(uikit::GLContext::LastError().c_str());
        return;
    }
    ApiLayerGLES& layer = *setup.layer;
    const EntryPointsGLES& gl = layer.GL();
    // The values the repeat runs ask for are current before timing starts.
    CachedSetters(layer, setup, 0);
    RawSetters(gl, setup, 0);
    for (auto _ : state)
        RunRounds<Alternate, Cached>(layer, gl, setup);
    // The work reached the driver and was legal.
    gl.Finish();
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kRounds * 10);
}
BENCHMARK(BM_Setters<false, true>)->Name("BM_RepeatThroughCache");
BENCHMARK(BM_Setters<false, false>)->Name("BM_RepeatRaw");
BENCHMARK(BM_Setters<true, true>)->Name("BM_AlternateThroughCache");
BENCHMARK(BM_Setters<true, false>)->Name("BM_AlternateRaw");

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "10k repeated setters: cache / raw GL", "BM_RepeatThroughCache", "BM_RepeatRaw");
    bench::PrintRatio(times, "10k alternating setters: cache / raw GL", "BM_AlternateThroughCache", "BM_AlternateRaw");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
