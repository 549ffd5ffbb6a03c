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
        StrongRef<NSError> error;
        StrongRef<MTLLibrary> library = m_Device->newLibraryWithSource(NSString::allocInitWithUTF8String(text),
                                                                       nullptr, &error);
        if (!library)
        {
            reason = error ? error->localizedFailureReason()->UTF8String() : "";
            return nullptr;
        }
        StrongRef<MTLComputePipelineDescriptor> descriptor =
            New<MTLComputePipelineDescriptor>(MTLComputePipelineDescriptor::StaticClass());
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
    };
    GLint invocations = 0;
    glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &invocations);
    GLint widest = 0;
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
        const uint32_t one = state->ProgramFor(MTLSize{1, 1, 1});
        const uint32_t eight = state->ProgramFor(MTLSize{8, 2, 1});
        EXPECT_NE(0u, one);
        EXPECT_NE(0u, eight);
        EXPECT_NE(one, eight) << "GL fixes the size in the program";
        EXPECT_EQ(eight, state->ProgramFor(MTLSize{8, 2, 1})) << "compiled once per size";
        GLint size[3] = {0, 0, 0};
        glGetProgramiv(eight, GL_COMPUTE_WORK_GROUP_SIZE, size);
        EXPECT_EQ(8, size[0]);
        EXPECT_EQ(2, size[1]);
        EXPECT_EQ(1, size[2]);
        // Outside what GL runs: no program.
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{0, 1, 1}));
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{NSUInteger(widest) + 1, 1, 1}));
        EXPECT_EQ(0u, state->ProgramFor(MTLSize{NSUInteger(widest), NSUInteger(invocations), 1}));
    }
}
} // namespace
