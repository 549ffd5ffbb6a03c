/*
 * Builds compute pipelines from small GLSL kernels and runs one of them on the GPU. Source text
 * goes through a library, a function and a descriptor to a pipeline state, and any refusal on the
 * way comes back as an error whose reason the tests search. The pipeline has no single GL program:
 * ProgramFor gives one for each threadgroup size, because GL fixes that size when a program is
 * compiled. The last test takes the whole path with a queue, an encoder and a dispatch, and reads
 * the written texture back.
 */
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSString.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl31.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace metal;

class MetalComputePipelineTest : public MetalTest
{
protected:
    // The kernel's pipeline; nil with the reason in reason.
    StrongRef<MTLComputePipelineState> Pipeline(const char* text, std::string& reason)
    {
        // One error object serves both steps that can fail, making the library and making the
        // pipeline. On success reason is left as it was.
        StrongRef<NSError> error;
        StrongRef<MTLLibrary> library = m_Device->newLibraryWithSource(NSString::allocInitWithUTF8String(text),
                                                                       nullptr, &error);
        if (!library)
        {
            // A failure may come without an error object; the reason is then empty, and a caller
            // looking for a particular text reports a mismatch instead of crashing.
            reason = error ? error->localizedFailureReason()->UTF8String() : "";
            return nullptr;
        }
        StrongRef<MTLComputePipelineDescriptor> descriptor =
            New<MTLComputePipelineDescriptor>(MTLComputePipelineDescriptor::StaticClass());
        // The function is looked up by this fixed name, so each kernel text passed in has to call
        // its entry point kern.
        descriptor->setComputeFunction(library->newFunctionWithName(NSString::stringWithUTF8String("kern")));
        StrongRef<MTLComputePipelineState> state = m_Device->newComputePipelineStateWithDescriptor(descriptor, &error);
        if (!state)
            reason = error ? error->localizedFailureReason()->UTF8String() : "";
        return state;
    }
};

TEST_F(MetalComputePipelineTest, AKernelLinksPerThreadgroupSizeWithinGLsLimits)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    // A null refused means that the pipeline must build. Otherwise it is a piece of text that the
    // failure reason has to contain.
    struct Case
    {
        const char* name;
        const char* text;
        const char* refused;
    };
    const Case cases[] = {
        {"storage block at its index",
         "#pragma metal entry kern kernel\n#pragma metal buffer Out 2 0\n"
         "layout(std430, binding = 2) buffer Out { highp uint v[]; };\nvoid kern() { v[0] = 1u; }\n",
         nullptr},
        {"storage block at another binding",
         "#pragma metal entry kern kernel\n#pragma metal buffer Out 2 0\n"
         "layout(std430, binding = 3) buffer Out { highp uint v[]; };\nvoid kern() { v[0] = 1u; }\n",
         "does not have its index 2 as its binding"},
        {"a vertex function", "#pragma metal entry kern vertex\nvoid kern() { gl_Position = vec4(0.0); }\n",
         "needs a kernel function"},
        {"image at another binding",
         "#pragma metal entry kern kernel\n#pragma metal texture _Out 3 0\n"
         "layout(rgba8, binding = 2) writeonly uniform highp image2D _Out;\n"
         "void kern() { imageStore(_Out, ivec2(0), vec4(1.0)); }\n",
         "does not have its texture index 3 as its binding"},
    };
    GLint invocations = 0;
    glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &invocations);
    GLint widest = 0;
    // Index 0 asks for the limit in x, the dimension that the too-wide sizes below exceed.
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0, &widest);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string reason;
        StrongRef<MTLComputePipelineState> state = Pipeline(c.text, reason);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(nullptr, state);
            EXPECT_NE(std::string::npos, reason.find(c.refused)) << reason;
            continue;
        }
        ASSERT_NE(nullptr, state) << reason;
        EXPECT_EQ(NSUInteger(invocations), state->maxTotalThreadsPerThreadgroup());
        // Sizes of 1 and of 8 x 2 x 1 = 16 threads both fit the 128 invocations that OpenGL ES 3.1
        // guarantees, so they must link on any conforming context.
        const uint32_t one = state->ProgramFor(MTLSize{1, 1, 1});
        const uint32_t eight = state->ProgramFor(MTLSize{8, 2, 1});
        EXPECT_NE(0u, one);
        EXPECT_NE(0u, eight);
        EXPECT_NE(one, eight) << "GL fixes the size in the program";
        EXPECT_EQ(eight, state->ProgramFor(MTLSize{8, 2, 1})) << "compiled once per size";
        GLint size[3] = {0, 0, 0};
        // Asks GL itself for the size, to show that the program was compiled for the one requested
        // and not merely stored under it.
        glGetProgramiv(eight, GL_COMPUTE_WORK_GROUP_SIZE, size);
        EXPECT_EQ(8, size[0]);
        EXPECT_EQ(2, size[1]);
        EXPECT_EQ(1, size[2]);
        // Outside what GL runs: no program.
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{0, 1, 1}));
        // One more than the limit in x, so this fails on a single dimension.
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{NSUInteger(widest) + 1, 1, 1}));
        // Here x is within its limit, but the product is not. With limits of 128 and 128 the group
        // would have 16384 threads where 128 are allowed, so the total has to be checked as well
        // as each dimension.
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{NSUInteger(widest), NSUInteger(invocations), 1}));
    }
}
} // namespace

namespace
{
class MetalComputeImageTest : public MetalQueueTest
{
};

TEST_F(MetalComputeImageTest, AKernelWritesATextureBoundAtItsIndexAsAnImage)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    // Each texel stores its own position: x in red and y in green, divided by 255 so that the
    // 8-bit format gives back the same whole number. Blue is 1.0 and reads as 255, which tells a
    // written texel from an empty one even at position 0, 0.
    const char* text = "#pragma metal entry kern kernel\n"
                       "#pragma metal texture _Result 3 0\n"
                       "layout(rgba8, binding = 3) writeonly uniform highp image2D _Result;\n"
                       "void kern()\n"
                       "{\n"
                       "    ivec2 at = ivec2(gl_GlobalInvocationID.xy);\n"
                       "    imageStore(_Result, at, vec4(float(at.x) / 255.0, float(at.y) / 255.0, 1.0, 1.0));\n"
                       "}\n";
    StrongRef<NSError> error;
    StrongRef<MTLLibrary> library = m_Device->newLibraryWithSource(NSString::allocInitWithUTF8String(text), nullptr,
                                                                   &error);
    ASSERT_NE(nullptr, library) << (error ? error->localizedFailureReason()->UTF8String() : "");
    StrongRef<MTLComputePipelineDescriptor> descriptor =
        New<MTLComputePipelineDescriptor>(MTLComputePipelineDescriptor::StaticClass());
    descriptor->setComputeFunction(library->newFunctionWithName(NSString::stringWithUTF8String("kern")));
    StrongRef<MTLComputePipelineState> state = m_Device->newComputePipelineStateWithDescriptor(descriptor, &error);
    ASSERT_NE(nullptr, state) << (error ? error->localizedFailureReason()->UTF8String() : "");
    StrongRef<MTLTexture> target = NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8);
    ASSERT_NE(nullptr, target);
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLComputeCommandEncoder* encoder = commands->computeCommandEncoder();
    ASSERT_NE(nullptr, encoder);
    encoder->setComputePipelineState(state);
    encoder->setTexture(target, 3);
    // Two by two groups of four by four threads make 8 x 8 threads, one for each texel of the
    // target.
    encoder->dispatchThreadgroups(MTLSize{2, 2, 1}, MTLSize{4, 4, 1});
    // The encoder has to be ended before its command buffer is committed.
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    // Reads texels (0, 0), (7, 0), (0, 5) and (7, 5). With groups four wide, each lies in a
    // different threadgroup, so the check fails if a group is left out or if positions start again
    // from 0 in each group.
    for (NSUInteger y : {NSUInteger(0), NSUInteger(5)})
        for (NSUInteger x : {NSUInteger(0), NSUInteger(7)})
        {
            uint8_t pixel[4] = {};
            target->getBytes(pixel, 4, MTLRegionMake2D(x, y, 1, 1), 0);
            EXPECT_EQ(x, pixel[0]) << x << " " << y;
            EXPECT_EQ(y, pixel[1]) << x << " " << y;
            EXPECT_EQ(255, pixel[2]) << x << " " << y;
        }
}
} // namespace
