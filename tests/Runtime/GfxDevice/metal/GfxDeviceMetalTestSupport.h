/*
 * Gives the Metal device tests their fixture, which builds a device before each test and takes it
 * down after. SetUp makes the log capture, then the shell, then the device, and TearDown undoes
 * them in reverse once the GPU has finished. Tests make textures with Texture, wrap them with
 * Surface, bind them with Bind, let Finish wait for the GPU and then read texels with Pixel or
 * AllPixels. The surfaces belong to the device and are freed through it, so the list of them must
 * not outlive m_Gfx.
 */
#pragma once

// The Metal device's tests: the device made by the factory over the test
// shell (the layer's device, a queue, a headless Metal layer and the main
// display's records), render-surface records of the device's own kind over
// textures the test makes, and pixels read from textures.

#include "Platform/Metal/GpuSync.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderPassMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"
#include "tests/TestSupport/MetalTestShell.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace metaltest
{
typedef std::array<uint8_t, 4> Rgba;
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
// Alpha is 0 as well, so this differs from an opaque black clear.
constexpr Rgba kClear = {0, 0, 0, 0};

// The two sides differ, so code that swaps width and height gives other numbers than the tests
// expect.
constexpr int kBackBufferWidth = 32;
constexpr int kBackBufferHeight = 24;

class MetalDeviceTest : public MetalQueueTest
{
protected:
    // Runs once per suite, ahead of the first SetUp, because the device is made only after the
    // runtime's registered initializers have run.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        // The base fixture provides m_Device. When it is null nothing below is made and m_Gfx
        // stays null, a case TearDown handles.
        MetalQueueTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The capture starts before the device is made, so it also holds what the device logs
        // while it starts up.
        m_Log = std::make_unique<LogCapture>();
        m_Shell = std::make_unique<MetalTestShell>(m_Device, m_ShellWidth, m_ShellHeight);
        // The cast relies on the factory returning a GfxDeviceMetal for kRendererMetal; it is not
        // checked at run time.
        m_Gfx = static_cast<GfxDeviceMetal*>(CreateRealGfxDevice(kRendererMetal));
        ASSERT_NE(nullptr, m_Gfx);
    }

    void TearDown() override
    {
        // Completions must flow again before the Commit(true) below, which waits for the command
        // buffer. A test that still held them would otherwise hang here.
        metal::SetCommandBufferCompletionsHeld(false);
        if (m_Gfx != nullptr)
        {
            // The open pass has to end before its command buffer can be committed. The wait then
            // makes sure that no GPU work still uses the surfaces freed next.
            m_Gfx->EndRenderPassMetal();
            m_Gfx->GetCommandState().Commit(true);
            for (RenderSurface* surface : m_Surfaces)
                m_Gfx->DeallocRenderSurface(surface);
            // The device goes after its surfaces, which are freed through it, and before the shell
            // it was built over.
            CORVA_DELETE(m_Gfx, kMemGfxDevice);
        }
        m_Surfaces.clear();
        m_Gfx = nullptr;
        m_Shell.reset();
        m_Log.reset();
        MetalQueueTest::TearDown();
    }

public:
    // Makes a square texture, size texels on each side. The returned reference owns it, so a test
    // keeps that reference for as long as it draws to or reads from the texture.
    metal::StrongRef<metal::MTLTexture> Texture(metal::MTLPixelFormat format, int size,
                                                metal::MTLTextureType type = metal::MTLTextureType2D, int levels = 1,
                                                int layers = 1)
    {
        return NewTexture(format, metal::NSUInteger(size), metal::NSUInteger(size), type, metal::NSUInteger(levels),
                          metal::NSUInteger(layers));
    }

    // A record of the device's own kind over the texture (or none), freed
    // at the test's end.
    RenderSurface* Surface(bool color, metal::MTLTexture* texture, uint32_t flags = 0,
                           int32_t dimension = kMetalSurface2D, int32_t samples = 1)
    {
        RenderSurface* surface = m_Gfx->AllocRenderSurface(color);
        // With no texture the record still gets a size, 16 by 16, so it can be bound like the
        // others.
        surface->width = texture != nullptr ? int32_t(texture->width()) : 16;
        surface->height = texture != nullptr ? int32_t(texture->height()) : 16;
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->dim = dimension;
        SetSurfaceTextureMetal(AsMetal(surface)->texture, texture);
        // Listed so that TearDown can free it; a test must not free the record itself.
        m_Surfaces.push_back(surface);
        return surface;
    }

    // Binds the colours to slots 0, 1, 2 and so on in list order. The one load and the one store
    // action apply to every colour and to the depth surface alike. An empty list leaves colorCount
    // at 0, for a depth-only setup.
    void Bind(std::initializer_list<RenderSurface*> colors, RenderSurface* depth, int mip = 0, int face = -1,
              int slice = 0, uint8_t load = 0, uint8_t store = 0)
    {
        GfxRenderTargetSetup setup;
        int i = 0;
        for (RenderSurface* color : colors)
        {
            setup.color[i] = color;
            setup.colorLoadAction[i] = load;
            setup.colorStoreAction[i] = store;
            ++i;
        }
        setup.colorCount = i;
        setup.depth = depth;
        setup.depthLoadAction = load;
        setup.depthStoreAction = store;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        m_Gfx->SetRenderTargets(setup);
    }

    // What the GPU was given so far done: the pass ended, the command buffer
    // committed and waited for (the next work makes a new one).
    void Finish()
    {
        m_Gfx->EndRenderPassMetal();
        m_Gfx->GetCommandState().Commit(true);
    }

    // The pass the device is encoding.
    metal::MTLRenderPassDescriptor* Pass() const { return m_Gfx->GetCommandState().PassDescriptor(); }
    // Gives null when no pass is being encoded, so a test can check for an attachment without
    // opening a pass first.
    metal::MTLRenderPassColorAttachmentDescriptor* ColorAttachment(int index) const
    {
        return Pass() != nullptr ? Pass()->colorAttachments()->Existing(metal::NSUInteger(index)) : nullptr;
    }

    // Reads one texel as four bytes, so the format must be four bytes wide. getBytes does not wait
    // for the GPU: call Finish first, or the bytes may predate the drawing.
    static Rgba Pixel(metal::MTLTexture* texture, int x, int y, int level = 0)
    {
        Rgba pixel = {};
        texture->getBytes(pixel.data(), 4, metal::MTLRegionMake2D(metal::NSUInteger(x), metal::NSUInteger(y), 1, 1),
                          metal::NSUInteger(level));
        return pixel;
    }

    // Every texel of the level is the colour.
    static ::testing::AssertionResult AllPixels(metal::MTLTexture* texture, const Rgba& color, int level = 0)
    {
        // The size is the level's own, not the texture's: level 1 of a 16 by 16 texture is 8 by 8,
        // which takes 256 bytes.
        const int width = int(texture->LevelWidth(metal::NSUInteger(level)));
        const int height = int(texture->LevelHeight(metal::NSUInteger(level)));
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
        texture->getBytes(bytes.data(), metal::NSUInteger(width) * 4,
                          metal::MTLRegionMake2D(0, 0, metal::NSUInteger(width), metal::NSUInteger(height)),
                          metal::NSUInteger(level));
        // Rows are packed without padding, so the index alone gives the position: in a level 32
        // wide, i = 35 is pixel (3, 1), at bytes 140 to 143. The first mismatch ends the search
        // and is the one reported.
        for (int i = 0; i < width * height; ++i)
        {
            const Rgba pixel = {bytes[size_t(i) * 4], bytes[size_t(i) * 4 + 1], bytes[size_t(i) * 4 + 2],
                                bytes[size_t(i) * 4 + 3]};
            if (pixel != color)
                return ::testing::AssertionFailure()
                       << "pixel (" << i % width << ", " << i / width << ") is " << int(pixel[0]) << ", "
                       << int(pixel[1]) << ", " << int(pixel[2]) << ", " << int(pixel[3]);
        }
        return ::testing::AssertionSuccess();
    }

    // The back buffer's size; a fixture that wants another sets it before SetUp.
    int m_ShellWidth = kBackBufferWidth;
    int m_ShellHeight = kBackBufferHeight;
    std::unique_ptr<LogCapture> m_Log;
    std::unique_ptr<MetalTestShell> m_Shell;
    // Null before SetUp and after TearDown. A test that deletes the device itself must set this to
    // null, which makes TearDown skip the GPU wait and the freeing.
    GfxDeviceMetal* m_Gfx = nullptr;
    // Records made by Surface, valid only while m_Gfx lives. A test that deletes the device clears
    // this list too.
    std::vector<RenderSurface*> m_Surfaces;
};
} // namespace metaltest
