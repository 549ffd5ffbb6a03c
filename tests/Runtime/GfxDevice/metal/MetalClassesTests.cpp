/*
 * Checks how LoadMetalClassesMetal fills the global gMetalClasses table from a bundle, by
 * comparing entries with the name list at the same index and by counting the bundle's lookups. The
 * table outlives each test, so the tests that load it from a partial or a null bundle end by
 * loading it again from the framework bundle.
 */
#include "Platform/Metal/MTLDescriptors.h"
#include "Platform/Metal/NSBundle.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/GLTestContext.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
const char* const* const kLookupOrder = kMetalFrameworkClassNames;
// Both are walked with the same index below, so a name list of another length must not compile.
static_assert(std::size(kMetalFrameworkClassNames) == kMetalClassCount);

TEST(MetalClassesTest, TheSixteenClassesAreLookedUpOnceEachInOrder)
{
    metal::NSBundle* bundle = metal::MetalFrameworkBundle();
    // The framework bundle's count carries over from earlier loads, so only the growth during this
    // load says anything.
    const uint64_t before = bundle->LookupCount();
    LoadMetalClassesMetal(bundle);
    EXPECT_EQ(before + kMetalClassCount, bundle->LookupCount());
    for (int i = 0; i < kMetalClassCount; ++i)
    {
        EXPECT_STREQ(kLookupOrder[i], GetMetalClassName(i));
        ASSERT_NE(nullptr, gMetalClasses[i]) << kLookupOrder[i];
        EXPECT_STREQ(kLookupOrder[i], gMetalClasses[i]->name());
    }
    // One past the end and -1 both give null instead of reading outside the names.
    EXPECT_EQ(nullptr, GetMetalClassName(kMetalClassCount));
    EXPECT_EQ(nullptr, GetMetalClassName(-1));
    // Objects come from the class objects that were found.
    EXPECT_NE(nullptr, metal::New<metal::MTLTextureDescriptor>(gMetalClasses[kMetalClassTextureDescriptor]).get());
}

TEST(MetalClassesTest, AClassTheBundleLacksStaysNilAndNothingIsReported)
{
    // The null entry ends the list, so this bundle knows two classes.
    const metal::Class* const partial[] = {metal::MTLSamplerDescriptor::StaticClass(),
                                           metal::MTLTextureDescriptor::StaticClass(), nullptr};
    metal::StrongRef<metal::NSBundle> bundle =
        metal::StrongRef<metal::NSBundle>::Adopt(metal::detail::NewObject<metal::NSBundle>(partial));
    LogCapture console;
    LoadMetalClassesMetal(bundle);
    // A class that is not found does not stop the load: the remaining names are still looked up.
    EXPECT_EQ(uint64_t(kMetalClassCount), bundle->LookupCount());
    for (int i = 0; i < kMetalClassCount; ++i)
    {
        const bool present = i == kMetalClassSamplerDescriptor || i == kMetalClassTextureDescriptor;
        EXPECT_EQ(present, gMetalClasses[i] != nullptr) << kLookupOrder[i];
    }
    EXPECT_EQ(nullptr, metal::New<metal::MTLCompileOptions>(gMetalClasses[kMetalClassCompileOptions]).get());
    EXPECT_EQ("", console.Text());
    LoadMetalClassesMetal(metal::MetalFrameworkBundle());
}

class MetalClassesGLESTest : public GLTest
{
protected:
    // The capability record exists from the runtime initialisation on.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
};

// The shell that chose OpenGL ES has no Metal bundle, and making its
// device looks nothing up.
TEST_F(MetalClassesGLESTest, NoClassIsLookedUpWhenTheShellChoseOpenGLES)
{
    // The shell's choice is global too; it is kept here and put back before the table is loaded
    // again.
    const int api = GetShellRenderingAPI();
    SetShellRenderingAPI(3);
    EXPECT_EQ(nullptr, GetMetalBundle());
    const uint64_t before = metal::MetalFrameworkBundle()->LookupCount();
    RegisterGfxDeviceGLES();
    LogCapture console;
    GfxDevice* device = CreateRealGfxDevice(RendererFromShellAPI(GetShellRenderingAPI()));
    ASSERT_NE(nullptr, device);
    // Loading from the null bundle must not fall back to the framework bundle, whose count would
    // then grow.
    LoadMetalClassesMetal(GetMetalBundle());
    EXPECT_EQ(before, metal::MetalFrameworkBundle()->LookupCount());
    CORVA_DELETE(device, kMemGfxDevice);
    SetShellRenderingAPI(api);
    LoadMetalClassesMetal(metal::MetalFrameworkBundle());
}
} // namespace
