/*
 * Checks how the layer decides whether an OpenGL ES context is good enough, and which Metal
 * features it then offers. The first tests are pure functions of a GLFacts value: each starts from
 * a complete set, alters a field and asks again, with no context needed. The refusal tests go
 * through real device creation instead, in a child process whose environment makes Mesa hide one
 * requirement, and read the reason from the captured log.
 */
#include "Platform/Metal/GLFacts.h"
#include "Platform/Metal/MTLDevice.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// A set of facts that meets each requirement, so that a case which changes one of them shows the
// effect of that one alone. The version is 3.2, one above the minimum, which leaves room to test
// 3.1 as the exact boundary.
metal::GLFacts Complete()
{
    metal::GLFacts facts;
    facts.majorVersion = 3;
    facts.minorVersion = 2;
    facts.bufferStorage = true;
    facts.clipControl = true;
    facts.fenceSync = true;
    facts.astcLDR = true;
    facts.maxSamples = 4;
    return facts;
}

TEST(MetalGLFactsTest, TheLayerNeedsES31BufferStorageClipControlAndFences)
{
    struct Case
    {
        const char* name;
        void (*change)(metal::GLFacts&);
        const char* missing;
    };
    // The ES 4.0 case guards the version comparison: its minor version 0 is below the required 1,
    // yet it must pass because the major version decides first. A missing ASTC is no reason to
    // refuse the context; it only costs GPU families, as the next test shows.
    const Case cases[] = {
        {"everything", [](metal::GLFacts&) {}, nullptr},
        {"ES 3.1 exactly", [](metal::GLFacts& f) { f.minorVersion = 1; }, nullptr},
        {"ES 4.0", [](metal::GLFacts& f) { f.majorVersion = 4, f.minorVersion = 0; }, nullptr},
        {"ES 3.0", [](metal::GLFacts& f) { f.minorVersion = 0; }, "OpenGL ES 3.1"},
        {"ES 2.0", [](metal::GLFacts& f) { f.majorVersion = 2, f.minorVersion = 0; }, "OpenGL ES 3.1"},
        {"no buffer storage", [](metal::GLFacts& f) { f.bufferStorage = false; }, "GL_EXT_buffer_storage"},
        {"no clip control", [](metal::GLFacts& f) { f.clipControl = false; }, "GL_EXT_clip_control"},
        {"no fences", [](metal::GLFacts& f) { f.fenceSync = false; }, "EGL_KHR_fence_sync"},
        {"no ASTC", [](metal::GLFacts& f) { f.astcLDR = false; }, nullptr},
    };
    for (const Case& c : cases)
    {
        metal::GLFacts facts = Complete();
        c.change(facts);
        const char* missing = metal::MissingRequirement(facts);
        // A null expectation needs its own branch because EXPECT_STREQ is for text. Streaming
        // missing there is fine: the message is built only when the check fails, and then missing
        // is not null.
        if (c.missing == nullptr)
            EXPECT_EQ(nullptr, missing) << c.name << ": " << missing;
        else
            EXPECT_STREQ(c.missing, missing) << c.name;
    }
}

TEST(MetalGLFactsTest, FamiliesFollowAstcAndTheRequirements)
{
    metal::GLFacts facts = Complete();
    EXPECT_TRUE(metal::HasGPUFamily2v1(facts));
    EXPECT_TRUE(metal::HasGPUFamily3v1(facts));
    EXPECT_TRUE(metal::HasGPUFamily3v2(facts));
    facts.astcLDR = false;
    EXPECT_FALSE(metal::HasGPUFamily2v1(facts));
    EXPECT_FALSE(metal::HasGPUFamily3v1(facts));
    EXPECT_FALSE(metal::HasGPUFamily3v2(facts));
}

TEST(MetalGLFactsTest, SampleCountsArePowersOfTwoUpToTheMaximum)
{
    metal::GLFacts facts = Complete();
    // One sample is supported even with a maximum of 0, whereas 2 is not. With a maximum of 4, a
    // count of 3 fails for not being a power of two and 8 for being too large. The count 1 << 40
    // is a power of two that does not fit in 32 bits and must still be refused.
    const struct
    {
        int maxSamples;
        uint64_t count;
        bool supported;
    } cases[] = {
        {4, 1, true},  {4, 2, true}, {4, 4, true}, {4, 3, false}, {4, 8, false},
        {4, 0, false}, {8, 8, true}, {0, 1, true}, {0, 2, false}, {4, 1ull << 40, false},
    };
    for (const auto& c : cases)
    {
        facts.maxSamples = c.maxSamples;
        EXPECT_EQ(c.supported, metal::SupportsSampleCount(facts, c.count)) << c.maxSamples << " " << c.count;
    }
}

// Mesa takes away what the environment names, in a process of its own.
struct Refusal
{
    const char* variable;
    const char* value;
    const char* missing;
};

class MetalRefusalTest : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(MetalRefusalTest, AContextWithoutWhatTheLayerNeedsGivesNoDevice)
{
    const Refusal refusal = GetParam();
    // The body runs twice. The parent sets the variable first so that the child inherits it before
    // Mesa reads it, hands the test over, then unsets the variable to keep it from later tests.
    // The child runs the same test, finds InChild true and goes on below.
    if (!testing_child::InChild())
    {
        setenv(refusal.variable, refusal.value, 1);
        testing_child::DelegateToChild({});
        unsetenv(refusal.variable);
        return;
    }
    LogCapture console;
    metal::StrongRef<metal::MTLDevice> device = metal::MTLCreateSystemDefaultDevice();
    // Skips only when there is no context at all and the run does not insist on one. A context
    // that exists but lacks something must go on to the checks.
    if (device == nullptr && console.Text().find("no OpenGL ES context") != std::string::npos && !IsGLESRequired())
        GTEST_SKIP() << "Metal tests skipped: " << console.Text();
    EXPECT_EQ(nullptr, device.get());
    EXPECT_NE(std::string::npos,
              console.Text().find(std::string("Metal layer: the OpenGL ES context lacks ") + refusal.missing))
        << console.Text();
    // Printed once.
    EXPECT_EQ(nullptr, metal::MTLCreateSystemDefaultDevice().get());
    EXPECT_EQ(1u, console.Count("Metal layer:")) << console.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Requirements, MetalRefusalTest,
    ::testing::Values(Refusal{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_buffer_storage", "GL_EXT_buffer_storage"},
                      Refusal{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_clip_control", "GL_EXT_clip_control"},
                      Refusal{"MESA_GLES_VERSION_OVERRIDE", "3.0", "OpenGL ES 3.1"}));
} // namespace
