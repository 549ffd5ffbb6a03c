#pragma once

// The one way Metal tests get a device: the Metal layer's, over the
// headless OpenGL ES context of the UIKit layer (Mesa's llvmpipe). The
// program makes it once and keeps it; each test makes the device's context
// current on its own thread. Where it cannot be made the test is skipped
// with "Metal tests skipped: " and the reason; with CORVA_REQUIRE_GLES=1
// (scripts/test sets it) the same condition fails the test.

#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/GpuSync.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/UIKit/GLContext.h"
#include "tests/TestSupport/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>

// The framework's classes in the order the Metal device looks them up.
inline constexpr const char* kMetalFrameworkClassNames[16] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
    "MTLCompileOptions",
};

// Null with the reason when it cannot be made. Kept for the program.
inline metal::MTLDevice* SharedMetalTestDevice(std::string& failure)
{
    static std::string s_Failure;
    static metal::MTLDevice* const s_Device = []
    {
        metal::MTLDevice* device = metal::MTLCreateSystemDefaultDevice().Detach();
        if (device == nullptr)
            s_Failure = "no Metal layer device (" + uikit::GLContext::LastError() + ")";
        return device;
    }();
    failure = s_Failure;
    return s_Device;
}

// Tests of the layer derive from this: the device's context is current on
// the test's thread, inside an autorelease pool for the test.
class MetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string failure;
        m_Device = SharedMetalTestDevice(failure);
        if (m_Device != nullptr && m_Device->MakeContextCurrent())
        {
            m_Pool = metal::AutoreleasePool::Push();
            return;
        }
        m_Device = nullptr;
        if (IsGLESRequired())
            FAIL() << "Metal tests failed (CORVA_REQUIRE_GLES=1): " << failure;
        else
            GTEST_SKIP() << "Metal tests skipped: " << failure;
    }

    void TearDown() override
    {
        if (m_Pool != 0)
            metal::AutoreleasePool::Pop(m_Pool);
    }

    metal::MTLDevice* m_Device = nullptr;
    metal::AutoreleasePool::Token m_Pool = 0;
};

// Tests that encode: a command queue of the device, textures, and a pass
// that clears one. Completions are let go and the fence calls are GL's own
// again after each test.
class MetalQueueTest : public MetalTest
{
protected:
    void SetUp() override
    {
        MetalTest::SetUp();
        if (m_Device != nullptr)
            m_Queue = m_Device->newCommandQueue();
    }
    void TearDown() override
    {
        metal::SetCommandBufferCompletionsHeld(false);
        metal::SetGpuSyncFunctions(nullptr);
        m_Queue = nullptr;
        MetalTest::TearDown();
    }

    // Layers are the array length of a 2D array, the depth of a 3D texture.
    static metal::StrongRef<metal::MTLTextureDescriptor>
    NewTextureDescriptor(metal::MTLPixelFormat format, metal::NSUInteger width, metal::NSUInteger height,
                         metal::MTLTextureType type = metal::MTLTextureType2D, metal::NSUInteger levels = 1,
                         metal::NSUInteger layers = 1)
    {
        metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            metal::New<metal::MTLTextureDescriptor>(metal::MTLTextureDescriptor::StaticClass());
        descriptor->setTextureType(type);
        descriptor->setPixelFormat(format);
        descriptor->setWidth(width);
        descriptor->setHeight(height);
        descriptor->setMipmapLevelCount(levels);
        descriptor->setArrayLength(type == metal::MTLTextureType2DArray ? layers : 1);
        descriptor->setDepth(type == metal::MTLTextureType3D ? layers : 1);
        return descriptor;
    }
    metal::StrongRef<metal::MTLTexture> NewTexture(metal::MTLPixelFormat format, metal::NSUInteger width,
                                                   metal::NSUInteger height,
                                                   metal::MTLTextureType type = metal::MTLTextureType2D,
                                                   metal::NSUInteger levels = 1, metal::NSUInteger layers = 1)
    {
        return m_Device->newTextureWithDescriptor(NewTextureDescriptor(format, width, height, type, levels, layers));
    }

    // One pass that clears the texture's level and slice (or 3D plane) to the
    // colour, committed and waited for.
    void ClearTexture(metal::MTLTexture* texture, metal::MTLClearColor color, metal::NSUInteger level = 0,
                      metal::NSUInteger slice = 0)
    {
        metal::StrongRef<metal::MTLRenderPassDescriptor> pass =
            metal::New<metal::MTLRenderPassDescriptor>(metal::MTLRenderPassDescriptor::StaticClass());
        metal::MTLRenderPassColorAttachmentDescriptor* attachment =
            pass->colorAttachments()->objectAtIndexedSubscript(0);
        attachment->setTexture(texture);
        attachment->setLevel(level);
        attachment->setSlice(texture->textureType() == metal::MTLTextureType3D ? 0 : slice);
        attachment->setDepthPlane(texture->textureType() == metal::MTLTextureType3D ? slice : 0);
        attachment->setLoadAction(metal::MTLLoadActionClear);
        attachment->setStoreAction(metal::MTLStoreActionStore);
        attachment->setClearColor(color);
        metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
        commands->renderCommandEncoderWithDescriptor(pass)->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    }

    metal::StrongRef<metal::MTLCommandQueue> m_Queue;
};
