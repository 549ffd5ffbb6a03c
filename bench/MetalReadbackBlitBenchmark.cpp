// The Metal device's readback and final blit over the Metal layer (Mesa's
// llvmpipe, headless), each in the same run as the plain GL it stands
// against:
// - a 256 x 256 RGBA8 render target read back into an image through the
//   device's ReadbackImage (pass end, commit and wait, getBytes, the flip
//   and the blit into the image) against glReadPixels of the same texture
//   with its rows swapped by hand (the texture's rows run from the top, the
//   image's from the bottom: any read into the image flips them);
// - the "Final Blit" of a 1280 x 720 texture into another through the blit
//   shader, waited for, against a hand-written textured quad of the same
//   size drawn with glDrawArrays and glFinish.
// The ratios are printed after the run.
#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalFramebufferCache.h"
#include "Runtime/GfxDevice/metal/MetalBuiltinShaders.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/Image/Image.h"
#include "bench/BenchmarkSupport.h"
#include "bench/MetalBenchSupport.h"

#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times two operations of the Metal device beside hand-written GL of the same size, and prints
// each pair as a ratio. Both halves of a pair take their textures from NewTarget, so they work on
// the same kind of storage. Set-up stands ahead of the timed loops and tear-down after them, which
// leaves only the operation itself in the figures. The GL halves draw and read in the layer's own
// context, so they make it current first and set the state they depend on.
constexpr int kReadSize = 256;
constexpr int kBlitWidth = 1280;
constexpr int kBlitHeight = 720;

metal::MTLDevice* Device()
{
    return bench::MetalLayerDevice();
}

// The pixel format is not set, so the descriptor's default applies; the readback code counts on
// four bytes a pixel. Both usage flags are needed, because a texture may be rendered to in one
// place and sampled in another, as the blit's target and source are.
metal::StrongRef<metal::MTLTexture> NewTarget(int width, int height)
{
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
    descriptor->setWidth(metal::NSUInteger(width));
    descriptor->setHeight(metal::NSUInteger(height));
    descriptor->setUsage(metal::MTLTextureUsageRenderTarget | metal::MTLTextureUsageShaderRead);
    return Device()->newTextureWithDescriptor(descriptor);
}

// Kept out of line so that a profile can show the readback as a function of its own, apart from
// the loop around it.
__attribute__((noinline)) bool MetalReadback(GfxDeviceMetal& device, ImageReference& image)
{
    return device.ReadbackImage(image, 0, 0, kReadSize, kReadSize, 0, 0);
}

void BM_MetalReadback256(benchmark::State& state)
{
    // The check comes before the bench device and the textures are made, since NewTarget calls
    // through this pointer.
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    bench::MetalBenchDevice bench;
    GfxDeviceMetal& device = *bench.device;
    metal::StrongRef<metal::MTLTexture> texture = NewTarget(kReadSize, kReadSize);
    RenderSurface* surface = device.AllocRenderSurface(true);
    surface->width = surface->height = kReadSize;
    surface->dim = kMetalSurface2D;
    // The surface record is filled in by hand: size and dimension first, then the texture, which
    // the local reference also holds until the function ends.
    SetSurfaceTextureMetal(AsMetal(surface)->texture, texture);
    GfxRenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    // Cleared once, ahead of the loop, so every iteration reads the same contents. The colour is
    // the one the GL half clears to.
    device.Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    Image image(kReadSize, kReadSize, kTexFormatRGBA32);
    for (auto _ : state)
    {
        // The pool is emptied at the end of each iteration, so autoreleased objects do not pile up
        // over a long run. Emptying it is part of the measured time.
        metal::AutoreleasePool pool;
        if (!MetalReadback(device, image))
            return state.SkipWithError("the readback failed");
    }
    // The order matters: the pass is ended before its commands are committed, and the surface is
    // given back only after the commit, when no open pass refers to it.
    device.EndRenderPassMetal();
    device.GetCommandState().Commit(true);
    device.DeallocRenderSurface(surface);
    // 256 * 256 * 4 is 262,144 bytes an iteration. The cast comes first so that the product is
    // worked out in 64 bits and does not overflow an int on long runs.
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadSize * kReadSize * 4);
}
BENCHMARK(BM_MetalReadback256)->Unit(benchmark::kMicrosecond);

void BM_GLReadPixels256(benchmark::State& state)
{
    // The null test stands first, so MakeContextCurrent is not called through a null device. The
    // GL calls below need that context current on this thread.
    if (Device() == nullptr || !Device()->MakeContextCurrent())
        return state.SkipWithError("no Metal layer device");
    metal::StrongRef<metal::MTLTexture> texture = NewTarget(kReadSize, kReadSize);
    const GLuint framebuffer = metal::GetFramebufferOf(*Device(), *texture, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLfloat color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, color);
    std::vector<uint8_t> pixels(size_t(kReadSize) * kReadSize * 4);
    // With alignment 1 rows are packed without padding, which is the layout that rowBytes (256 * 4
    // = 1,024) assumes in the swap below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t rowBytes = size_t(kReadSize) * 4;
    std::vector<uint8_t> swap(rowBytes);
    for (auto _ : state)
    {
        glReadPixels(0, 0, kReadSize, kReadSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Flips the image in place through one spare row. Row 0 changes places with row 255, and
        // the last step, row 127, with row 128; running past the half would swap the rows back
        // again.
        for (int row = 0; row < kReadSize / 2; ++row)
        {
            uint8_t* top = pixels.data() + size_t(row) * rowBytes;
            uint8_t* bottom = pixels.data() + size_t(kReadSize - 1 - row) * rowBytes;
            std::memcpy(swap.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, swap.data(), rowBytes);
        }
        // Makes the compiler treat the pixels as used, so the row copies cannot be dropped as dead
        // stores.
        benchmark::DoNotOptimize(pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadSize * kReadSize * 4);
}
BENCHMARK(BM_GLReadPixels256)->Unit(benchmark::kMicrosecond);

// Only Prepare is given the target and only Blit the source, so Prepare has to run first for each
// pair. The commit belongs to the timed work, as glFinish does in GLTexturedQuad.
__attribute__((noinline)) void MetalFinalBlit(GfxDeviceMetal& device, MetalBlitShader& blit, metal::MTLTexture* source,
                                              metal::MTLTexture* target)
{
    blit.Prepare(target);
    blit.Blit(device, source, 0, 0, 0, 0);
    device.GetCommandState().Commit(true);
}

void BM_MetalFinalBlit720p(benchmark::State& state)
{
    if (Device() == nullptr)
        return state.SkipWithError("no Metal layer device");
    bench::MetalBenchDevice bench;
    metal::StrongRef<metal::MTLTexture> source = NewTarget(kBlitWidth, kBlitHeight);
    metal::StrongRef<metal::MTLTexture> target = NewTarget(kBlitWidth, kBlitHeight);
    // One shader object serves all iterations, so anything it keeps from its first blit is not
    // paid for again.
    MetalBlitShader blit;
    for (auto _ : state)
    {
        metal::AutoreleasePool pool;
        MetalFinalBlit(*bench.device, blit, source, target);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MetalFinalBlit720p)->Unit(benchmark::kMicrosecond);

// Builds the program for the GL quad. One vec4 attribute carries both the clip-space position (xy)
// and the texture coordinate (zw), so a single buffer and pointer feed it.
GLuint CompileQuadProgram()
{
    const char* vertex = "#version 300 es\n"
                         "in vec4 position;\n"
                         "out vec2 uv;\n"
                         "void main() { uv = position.zw; gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
    const char* fragment = "#version 300 es\n"
                           "precision mediump float;\n"
                           "uniform sampler2D tex;\n"
                           "in vec2 uv;\n"
                           "out vec4 color;\n"
                           "void main() { color = texture(tex, uv); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                     std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}})
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only marks it; GL frees it when the program that holds it is
        // deleted.
        glDeleteShader(shader);
    }
    // Attribute locations take effect at link time, so this must precede glLinkProgram. Location 0
    // is the one the vertex array enables.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    return program;
}

__attribute__((noinline)) void GLTexturedQuad()
{
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glFinish();
}

void BM_GLTexturedQuad720p(benchmark::State& state)
{
    if (Device() == nullptr || !Device()->MakeContextCurrent())
        return state.SkipWithError("no Metal layer device");
    metal::StrongRef<metal::MTLTexture> source = NewTarget(kBlitWidth, kBlitHeight);
    metal::StrongRef<metal::MTLTexture> target = NewTarget(kBlitWidth, kBlitHeight);
    const GLuint program = CompileQuadProgram();
    // Four vertices of x, y, u, v, in fan order: top left, bottom left, bottom right, top right.
    // The first, (-1, 1), takes v = 0 and the second, (-1, -1), v = 1, so v runs down the screen
    // and the source is drawn upside down in GL's terms.
    const float quad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
    GLuint buffer = 0, vertexArray = 0, sampler = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnableVertexAttribArray(0);
    // The stride of 16 is four floats of 4 bytes. The null pointer is an offset into the buffer
    // bound to GL_ARRAY_BUFFER, so the buffer must be bound before this call.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    // A bound sampler object overrides the texture's own parameters. GL's default minifying filter
    // wants mipmaps, so GL_LINEAR is set for a texture that may have a single level.
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source->GLName());
    glBindSampler(0, sampler);
    glUseProgram(program);
    // Sets the uniform of the program in use, so it has to follow glUseProgram; 0 is the texture
    // unit activated above.
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, metal::GetFramebufferOf(*Device(), *target, 0, 0));
    glViewport(0, 0, kBlitWidth, kBlitHeight);
    // Other benchmarks may have used this context before, and any of these tests left on could
    // discard or alter part of the quad.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    for (auto _ : state)
        GLTexturedQuad();
    // Everything is unbound before it is deleted, and the context goes back to its default
    // bindings for whichever benchmark runs next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GLTexturedQuad720p)->Unit(benchmark::kMicrosecond);

// The names must match the registered functions exactly, since they are strings the compiler
// cannot check. The measured side comes first and the GL baseline second; the bounds are only text
// in the labels.
void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "256 x 256 readback: Metal device / glReadPixels (<= 1.2)", "BM_MetalReadback256",
                      "BM_GLReadPixels256");
    bench::PrintRatio(times, "1280 x 720 Final Blit: blit shader / textured quad (<= 1.3)", "BM_MetalFinalBlit720p",
                      "BM_GLTexturedQuad720p");
}
} // namespace

int main(int argc, char** argv)
{
    // The thread and the memory manager are set up before any benchmark body runs, as those create
    // devices, images and surfaces.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
