#pragma once

// The app shell's side of the Metal device for tests and benchmarks, until
// the shell has a Metal display surface of its own: the Metal framework's
// bundle, the layer's device and a command queue, a Metal layer (headless,
// a pbuffer) whose drawables the frame's first pass on the back buffer
// acquires, and the main display's colour and depth records (a Depth32Float
// texture behind the depth record). It counts the shell's steps and keeps
// the drawable until endFrameRendering presents it on the device's command
// buffer. Installed through SetShellMetalFunctions while it lives.

#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/Metal/NSBundle.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Platform/iOS/CorvaFrameStats.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"

#include <memory>
#include <string>
#include <vector>

class MetalTestShell
{
public:
    MetalTestShell(metal::MTLDevice* device, int width, int height)
        : m_Device(metal::StrongRef<metal::MTLDevice>::Retain(device)), m_Queue(device->newCommandQueue()),
          m_Layer(std::make_shared<metal::MetalLayer>())
    {
        m_Layer->setDevice(device);
        m_Layer->setDrawableSize(width, height);
        for (RenderSurface* record : {static_cast<RenderSurface*>(&color), static_cast<RenderSurface*>(&depth)})
        {
            record->width = width;
            record->height = height;
            record->samples = 1;
            record->dim = kMetalSurface2D;
            record->backBuffer = 1;
        }
        color.colorSurface = 1;
        color.drawableSource = this;
        metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
        descriptor->setPixelFormat(metal::MTLPixelFormatDepth32Float);
        descriptor->setWidth(metal::NSUInteger(width));
        descriptor->setHeight(metal::NSUInteger(height));
        descriptor->setUsage(metal::MTLTextureUsageRenderTarget);
        metal::StrongRef<metal::MTLTexture> depthTexture = device->newTextureWithDescriptor(descriptor);
        SetSurfaceTextureMetal(depth.texture, depthTexture);

        m_Functions.bundle = [] { return metal::MetalFrameworkBundle(); };
        m_Functions.initRendering = [] { s_Current->Note("initRendering"); };
        m_Functions.device = [] { return s_Current->noDevice ? nullptr : s_Current->m_Device.get(); };
        m_Functions.commandQueue = [] { return s_Current->noQueue ? nullptr : s_Current->m_Queue.get(); };
        m_Functions.mainDisplayColorSurface = [] { return static_cast<RenderSurface*>(&s_Current->color); };
        m_Functions.mainDisplayDepthSurface = [] { return static_cast<RenderSurface*>(&s_Current->depth); };
        m_Functions.startFrameRendering = [] { s_Current->Note("startFrameRendering"); };
        m_Functions.endFrameRendering = [] { s_Current->EndFrameRendering(); };
        m_Functions.callbackPresent = [](const CorvaFrameStats& stats)
        {
            s_Current->lastPresent = stats;
            ++s_Current->presentCount;
            s_Current->Note("callbackPresent");
        };
        m_Functions.acquireNextDrawableTexture = [](void* surface) { return s_Current->Acquire(surface); };
        s_Current = this;
        SetShellMetalFunctions(&m_Functions);
    }

    ~MetalTestShell()
    {
        SetShellMetalFunctions(nullptr);
        s_Current = nullptr;
        m_Drawable = nullptr;
        ReleaseSurfaceTexturesMetal(&color);
        ReleaseSurfaceTexturesMetal(&depth);
    }

    MetalTestShell(const MetalTestShell&) = delete;
    MetalTestShell& operator=(const MetalTestShell&) = delete;

    metal::MTLDevice* Device() const { return m_Device; }
    metal::MTLCommandQueue* Queue() const { return m_Queue; }
    const std::shared_ptr<metal::MetalLayer>& Layer() const { return m_Layer; }
    // The drawable the frame acquired, until endFrameRendering presents it.
    metal::MetalDrawable* Drawable() const { return m_Drawable; }
    size_t Count(const char* step) const
    {
        size_t count = 0;
        for (const std::string& name : steps)
            count += name == step ? 1 : 0;
        return count;
    }

    // The main display's records, as the shell's Metal surface fills them.
    RenderSurfaceMetalColor color = {};
    RenderSurfaceMetalDepth depth = {};
    // Switches of what the shell answers.
    bool noDevice = false;
    bool noQueue = false;
    bool nilDrawables = false;
    // The shell's steps in order (while recorded), the last present's
    // statistics, and the drawables acquired.
    bool recordSteps = true;
    std::vector<std::string> steps;
    CorvaFrameStats lastPresent = {};
    int presentCount = 0;
    int acquired = 0;

private:
    void Note(const char* step)
    {
        if (recordSteps)
            steps.push_back(step);
    }

    metal::MTLTexture* Acquire(void* surface)
    {
        Note("nextDrawable");
        if (surface != this || nilDrawables)
            return nullptr;
        metal::MetalDrawable* drawable = m_Layer->nextDrawable();
        if (drawable == nullptr)
            return nullptr;
        ++acquired;
        m_Drawable.reset(drawable);
        return drawable->texture();
    }

    void EndFrameRendering()
    {
        Note("endFrameRendering");
        if (m_Drawable)
            metal::Send(GetCurrentCommandBufferMetal(), &metal::MTLCommandBuffer::presentDrawable, m_Drawable.get());
        m_Drawable = nullptr;
    }

    static inline MetalTestShell* s_Current = nullptr;
    metal::StrongRef<metal::MTLDevice> m_Device;
    metal::StrongRef<metal::MTLCommandQueue> m_Queue;
    std::shared_ptr<metal::MetalLayer> m_Layer;
    metal::StrongRef<metal::MetalDrawable> m_Drawable;
    ShellMetalFunctions m_Functions;
};
