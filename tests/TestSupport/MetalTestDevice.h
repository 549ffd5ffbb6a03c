#pragma once

// The one way Metal tests get a device: the Metal layer's, over the
// headless OpenGL ES context of the UIKit layer (Mesa's llvmpipe). The
// program makes it once and keeps it; each test makes the device's context
// current on its own thread. Where it cannot be made the test is skipped
// with "Metal tests skipped: " and the reason; with CORVA_REQUIRE_GLES=1
// (scripts/test sets it) the same condition fails the test.

#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLDevice.h"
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
