/*
 * Creates sampler states from Metal descriptors and checks what reached OpenGL ES by querying the
 * GL sampler object behind each one. A test fills in a descriptor, hands it to the fixture's
 * device, then passes the state's GL name to the fixture's two query helpers. Comparing with GL's
 * own values catches a setting that the state remembers but never applied. The GL queries act on
 * the current context, so they belong inside a running test. The last two tests cover address
 * modes that have to be replaced and the lifetime of the GL object.
 */
#include "Platform/Metal/MTLSamplerState.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

namespace
{
using namespace metal;

class MetalSamplerStateTest : public MetalTest
{
protected:
    static GLint Parameter(const MTLSamplerState* state, GLenum name)
    {
        // A query that fails in GL writes nothing, so the 0 stays; it equals none of the filter or
        // wrap constants compared here, and the test then fails.
        GLint value = 0;
        glGetSamplerParameteriv(state->GLName(), name, &value);
        return value;
    }
    static GLfloat FloatParameter(const MTLSamplerState* state, GLenum name)
    {
        // The LOD limits and the anisotropy are float parameters in GL, and an integer query would
        // round them.
        GLfloat value = 0;
        glGetSamplerParameterfv(state->GLName(), name, &value);
        return value;
    }
};

constexpr GLenum kMaxAnisotropy = 0x84FE;

TEST_F(MetalSamplerStateTest, ADescriptorStartsWithMetalsDefaults)
{
    StrongRef<MTLSamplerDescriptor> descriptor = New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass());
    EXPECT_EQ(MTLSamplerMinMagFilterNearest, descriptor->minFilter());
    EXPECT_EQ(MTLSamplerMinMagFilterNearest, descriptor->magFilter());
    EXPECT_EQ(MTLSamplerMipFilterNotMipmapped, descriptor->mipFilter());
    EXPECT_EQ(1u, descriptor->maxAnisotropy());
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, descriptor->sAddressMode());
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, descriptor->tAddressMode());
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, descriptor->rAddressMode());
    EXPECT_EQ(nullptr, descriptor->label());

    // The untouched descriptor must also work as it is: with no mip filter set, GL gets plain
    // GL_NEAREST, which samples the base level only.
    StrongRef<MTLSamplerState> state = m_Device->newSamplerStateWithDescriptor(descriptor);
    ASSERT_NE(nullptr, state.get());
    EXPECT_EQ(GL_NEAREST, Parameter(state, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, Parameter(state, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(state, GL_TEXTURE_WRAP_S));
    // A null descriptor gives a null state, not one made from the defaults.
    EXPECT_EQ(nullptr, m_Device->newSamplerStateWithDescriptor(nullptr).get());
}

TEST_F(MetalSamplerStateTest, FiltersAddressModesAnisotropyAndLabelReachTheGLSampler)
{
    struct Case
    {
        const char* name;
        MTLSamplerMinMagFilter filter;
        MTLSamplerMipFilter mip;
        GLint min, mag;
    };
    // GL folds Metal's separate min and mip filters into one minification constant: linear with a
    // nearest mip becomes GL_LINEAR_MIPMAP_NEAREST, the part before MIPMAP being the filter within
    // a level. Magnification has no mip variants, so the last column follows the filter alone.
    const Case cases[] = {
        {"nearest, no mips", MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterNotMipmapped, GL_NEAREST, GL_NEAREST},
        {"linear, no mips", MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, GL_LINEAR, GL_LINEAR},
        {"nearest, nearest mip", MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterNearest, GL_NEAREST_MIPMAP_NEAREST,
         GL_NEAREST},
        {"linear, nearest mip", MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNearest, GL_LINEAR_MIPMAP_NEAREST,
         GL_LINEAR},
        {"linear, linear mip", MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterLinear, GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR},
        {"nearest, linear mip", MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterLinear, GL_NEAREST_MIPMAP_LINEAR,
         GL_NEAREST},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLSamplerDescriptor> descriptor = New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass());
        descriptor->setMinFilter(c.filter);
        descriptor->setMagFilter(c.filter);
        descriptor->setMipFilter(c.mip);
        StrongRef<MTLSamplerState> state = m_Device->newSamplerStateWithDescriptor(descriptor);
        ASSERT_NE(nullptr, state.get()) << c.name;
        EXPECT_EQ(c.min, Parameter(state, GL_TEXTURE_MIN_FILTER)) << c.name;
        EXPECT_EQ(c.mag, Parameter(state, GL_TEXTURE_MAG_FILTER)) << c.name;
    }

    StrongRef<MTLSamplerDescriptor> descriptor = New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass());
    // A different mode on each axis, so that a swapped pair of axes shows up.
    descriptor->setSAddressMode(MTLSamplerAddressModeRepeat);
    descriptor->setTAddressMode(MTLSamplerAddressModeClampToEdge);
    descriptor->setRAddressMode(MTLSamplerAddressModeMirrorRepeat);
    descriptor->setMaxAnisotropy(8);
    // Both limits differ from GL's defaults of -1000 and 1000, so a clamp that was never passed on
    // is noticed.
    descriptor->setLodMinClamp(1.0f);
    descriptor->setLodMaxClamp(3.0f);
    descriptor->setLabel(NSString::stringWithUTF8String("Sampler_flt2_wrap012"));
    StrongRef<MTLSamplerState> state = m_Device->newSamplerStateWithDescriptor(descriptor);
    ASSERT_NE(nullptr, state.get());
    EXPECT_EQ(GL_REPEAT, Parameter(state, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(state, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_MIRRORED_REPEAT, Parameter(state, GL_TEXTURE_WRAP_R));
    EXPECT_EQ(1.0f, FloatParameter(state, GL_TEXTURE_MIN_LOD));
    EXPECT_EQ(3.0f, FloatParameter(state, GL_TEXTURE_MAX_LOD));
    // The parameter exists in GL only with anisotropic filtering; without it the query would be an
    // error. The requested 8 is capped by the device: with a limit of 4, GL holds 4.
    if (m_Device->Facts().anisotropicFiltering)
    {
        EXPECT_EQ(std::min(8.0f, m_Device->Facts().maxAnisotropy), FloatParameter(state, kMaxAnisotropy));
    }
    ASSERT_NE(nullptr, state->label());
    EXPECT_STREQ("Sampler_flt2_wrap012", state->label()->UTF8String());
    // The state reports the 8 that was asked for, even where GL holds a lower, capped value.
    EXPECT_EQ(8u, state->MaxAnisotropy());
    EXPECT_EQ(MTLSamplerAddressModeMirrorRepeat, state->RAddressMode());
    EXPECT_EQ(m_Device, state->device());
}

TEST_F(MetalSamplerStateTest, AddressModesGLESLacksClampToTheEdgeAndSaySo)
{
    LogCapture log;
    StrongRef<MTLSamplerDescriptor> descriptor = New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass());
    descriptor->setSAddressMode(MTLSamplerAddressModeMirrorClampToEdge);
    descriptor->setTAddressMode(MTLSamplerAddressModeClampToZero);
    StrongRef<MTLSamplerState> state = m_Device->newSamplerStateWithDescriptor(descriptor);
    ASSERT_NE(nullptr, state.get());
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(state, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(state, GL_TEXTURE_WRAP_T));
    // Two axes fall back here, yet one message is expected for the sampler, not one for each axis.
    EXPECT_EQ(1u, log.Count("clamps to the edge")) << log.Text();
}

TEST_F(MetalSamplerStateTest, TheLastReleaseDeletesTheGLSampler)
{
    StrongRef<MTLSamplerState> state =
        m_Device->newSamplerStateWithDescriptor(New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass()));
    ASSERT_NE(nullptr, state.get());
    // The name is kept aside because the state can no longer be asked for it after the release.
    const GLuint name = state->GLName();
    EXPECT_TRUE(glIsSampler(name));
    // This reference is the sole owner, so clearing it must run the destructor and delete the GL
    // object at once.
    state = nullptr;
    EXPECT_FALSE(glIsSampler(name));
}
} // namespace
