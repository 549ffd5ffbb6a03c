/*
 * Checks how a set of facts about a Metal device becomes the engine's graphics capabilities. Most
 * tests start from one made-up set of facts, change a field or two, run the initialisation on a
 * fresh caps object and compare the result, so they need no device. One test covers the OS version
 * number and its override, which is shared state and has to be reset. The last one reads the facts
 * from the real device and compares them with the device's own answers.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A device of GPU family 3 version 2 on iOS 10.3 that answers every sample
// count up to 4.
MetalDeviceFacts Facts()
{
    // Bit n of sampleCounts stands for n samples, so 1, 2 and 4 give 0x16. The version is written
    // as major * 10000 + minor * 100, so 10.3 is 100300. Tests that change a single field rely on
    // the rest staying as set here, for example on family 2 being on for the compressed formats.
    MetalDeviceFacts facts;
    facts.name = "Apple A10 GPU";
    facts.gpuFamily2v1 = true;
    facts.gpuFamily3v1 = true;
    facts.gpuFamily3v2 = true;
    facts.answersSampleCounts = true;
    facts.sampleCounts = (1u << 1) | (1u << 2) | (1u << 4);
    facts.physicalMemoryMB = 3000;
    facts.osVersion = 100300;
    facts.hasVertexBufferOffset = true;
    facts.hasTextureViews = true;
    facts.hasTextureUsage = true;
    return facts;
}

std::unique_ptr<GraphicsCaps> Caps(const MetalDeviceFacts& facts)
{
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    // Takes up what the initialisation logs, for the length of this function only.
    LogCapture log;
    InitMetalGraphicsCaps(facts, *caps);
    return caps;
}

TEST(GraphicsCapsMetalTest, TheLimitsAndFlagsOfTheMetalDevice)
{
    const std::unique_ptr<GraphicsCaps> caps = Caps(Facts());
    EXPECT_EQ("Apple A10 GPU", caps->rendererString);
    EXPECT_EQ("Apple", caps->vendorString);
    EXPECT_EQ("Metal", caps->driverVersionString);
    EXPECT_EQ("Metal", caps->fixedVersionString);
    EXPECT_EQ("Metal", caps->driverVersionDetail);
    EXPECT_EQ(0xCFF7u, caps->shaderCaps);
    EXPECT_EQ(1, caps->activeTier);
    EXPECT_EQ(134u, caps->defaultVertexChannels);
    EXPECT_EQ(1024.0f, caps->videoMemoryMB) << "4096 MB, the next power of two, a quarter";
    EXPECT_TRUE(caps->usesReverseZ);
    // The two arrays run in parallel and a failure prints only the index, so keep their order the
    // same: index 1 is maxTexUnits with 31, index 6 is maxMRTs with 4.
    const int limits[] = {caps->maxAnisoLevel,  caps->maxTexUnits,          caps->maxTextureSize,
                          caps->maxCubeMapSize, caps->maxRenderTextureSize, caps->maxTextureArraySlices,
                          caps->maxMRTs,        caps->maxRandomWrites};
    const int expected[] = {16, 31, 4096, 4096, 4096, 2048, 4, 8};
    for (size_t i = 0; i < std::size(limits); ++i)
        EXPECT_EQ(expected[i], limits[i]) << i;
    for (const bool flag : {caps->hasAnisoFilter, caps->hasMipMaxLevel, caps->hasMotionVectors, caps->hasMultiSampleRT,
                            caps->hasSeparateMRTBlend, caps->has3DTextures, caps->hasRenderTo2DArray,
                            caps->hasSRGBReadWrite, caps->hasRenderToDepthTexture, caps->hasUsableDepthTextures,
                            caps->hasSampleableRenderTextureDepth})
        EXPECT_TRUE(flag);
    for (const bool flag : {caps->hasTimerQuery, caps->hasMirrorOnce, caps->isDesktopGL, caps->isOpenGLES2,
                            caps->hasTransformFeedbackSkinning, caps->metal.hasDeferredStoreActions})
        EXPECT_FALSE(flag);
    EXPECT_EQ(2, caps->npot);
    EXPECT_EQ(2, caps->npotRT);
    EXPECT_EQ(31u, caps->copyTextureSupport);
    // The two masks differ in bit 0 only, 0b1111 against 0b1110; formats 0, 11 and 12 are the ones
    // that have it.
    for (int format = 0; format < kVertexFormatCount; ++format)
        EXPECT_EQ(format == 0 || format == 11 || format == 12 ? 15 : 14, caps->vertexFormatDimensions[format])
            << format;
    EXPECT_TRUE(caps->metal.hasVertexBufferOffset);
    EXPECT_TRUE(caps->metal.hasTextureViews);
    EXPECT_TRUE(caps->metal.hasTextureUsage);
    // The GL vendor flags stay as they were.
    EXPECT_FALSE(caps->gles.isAMD || caps->gles.isIntel || caps->gles.isNVIDIA);
}

// The match ignores case, and each vendor is looked for on its own, so a name with two vendors
// sets two flags, as the last row shows. A name with none of them sets no flag. The renderer
// string keeps the name unchanged.
TEST(GraphicsCapsMetalTest, VendorFlagsComeFromTheDevicesName)
{
    const struct
    {
        const char* name;
        bool amd, apple, intel, nvidia;
    } cases[] = {
        {"Apple A9 GPU", false, true, false, false},
        {"AMD Radeon Pro 560", true, false, false, false},
        {"Intel(R) Iris(TM) Graphics 550", false, false, true, false},
        {"NVIDIA GeForce GT 750M", false, false, false, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, false, false},
        {"apple and nvidia in lower case", false, true, false, true},
    };
    for (const auto& c : cases)
    {
        MetalDeviceFacts facts = Facts();
        facts.name = c.name;
        const std::unique_ptr<GraphicsCaps> caps = Caps(facts);
        EXPECT_EQ(c.amd, caps->metal.isAMDName) << c.name;
        EXPECT_EQ(c.apple, caps->metal.isAppleName) << c.name;
        EXPECT_EQ(c.intel, caps->metal.isIntelName) << c.name;
        EXPECT_EQ(c.nvidia, caps->metal.isNVIDIAName) << c.name;
        EXPECT_EQ(c.name, caps->rendererString);
    }
}

// Each rule follows its own family flag: storing with a resolve needs family 3 version 2, depth
// resolve and indirect draws need family 3 version 1, and formats 48 to 59 need family 2. Resolve
// flags are dropped only if both family 3 flags are off. The row with version 2 alone separates
// these rules, since it allows store and resolve but neither depth resolve nor the compressed
// formats.
TEST(GraphicsCapsMetalTest, TheGPUFamiliesDecideTheMetalRulesAndTheCompressedFormats)
{
    const struct
    {
        const char* name;
        bool family2v1, family3v1, family3v2;
        bool storeAndResolve, depthResolve, dropsResolveFlags, compressed;
    } cases[] = {
        {"family 1", false, false, false, false, false, true, false},
        {"family 2 version 1", true, false, false, false, false, true, true},
        {"family 3 version 1", true, true, false, false, true, false, true},
        {"family 3 version 2 alone", false, false, true, true, false, false, false},
        {"family 3 version 2", true, true, true, true, true, false, true},
    };
    for (const auto& c : cases)
    {
        MetalDeviceFacts facts = Facts();
        facts.gpuFamily2v1 = c.family2v1;
        facts.gpuFamily3v1 = c.family3v1;
        facts.gpuFamily3v2 = c.family3v2;
        const std::unique_ptr<GraphicsCaps> caps = Caps(facts);
        EXPECT_EQ(c.storeAndResolve, caps->metal.hasStoreAndMultisampleResolve) << c.name;
        EXPECT_EQ(c.depthResolve, caps->metal.hasDepthMSAAResolve) << c.name;
        EXPECT_EQ(c.depthResolve, caps->metal.hasIndirectDraws) << c.name;
        EXPECT_EQ(c.dropsResolveFlags, caps->metal.dropsUnboundResolveFlags) << c.name;
        EXPECT_EQ(c.family2v1, caps->metal.hasGPUFamily2) << c.name;
        for (int format = 48; format <= 59; ++format)
            EXPECT_EQ(c.compressed, caps->supportsTextureFormat[format]) << c.name << " " << format;
    }
}

TEST(GraphicsCapsMetalTest, TheFormatListsOfTexturesAndRenderTextures)
{
    const std::unique_ptr<GraphicsCaps> caps = Caps(Facts());
    // Both ends of a range count as inside. What lies between the ranges must be reported as
    // unsupported, such as 0, 10 to 12, 23 to 29, 34 to 40 and 60 to 61.
    auto in = [](int value, std::initializer_list<std::pair<int, int>> ranges)
    {
        for (const auto& range : ranges)
            if (value >= range.first && value <= range.second)
                return true;
        return false;
    };
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(in(format, {{1, 9}, {13, 22}, {30, 33}, {41, 47}, {48, 59}, {62, 63}}),
                  caps->supportsTextureFormat[format])
            << format;
    // Formats 7, 9, 20 and 21 are the exceptions; the other render texture formats are supported.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        EXPECT_EQ(!(format == 7 || format == 9 || format == 20 || format == 21),
                  caps->supportsRenderTextureFormat[format])
            << format;
        EXPECT_FALSE(caps->supportsRandomWriteRenderTextureFormat[format]) << format;
    }
}

// The same mask goes into every entry of the table, whatever the format. If the device cannot be
// asked, the counts in the facts are ignored, although they are still set here.
TEST(GraphicsCapsMetalTest, SampleCountsAreWhatTheDeviceTakesOrAllWhenItCannotBeAsked)
{
    MetalDeviceFacts facts = Facts();
    std::unique_ptr<GraphicsCaps> caps = Caps(facts);
    for (uint64_t counts : caps->supportedMSAASampleCounts)
        EXPECT_EQ(uint64_t((1u << 1) | (1u << 2) | (1u << 4)), counts);
    facts.answersSampleCounts = false;
    caps = Caps(facts);
    uint64_t all = 0;
    // Bits 1 to 32 are set and bit 0 stays clear, which gives 0x1FFFFFFFE. The shift has to be
    // done in 64 bits, since shifting a 32-bit value by 32 is undefined.
    for (int count = 1; count <= 32; ++count)
        all |= uint64_t(1) << count;
    for (uint64_t counts : caps->supportedMSAASampleCounts)
        EXPECT_EQ(all, counts);
    EXPECT_EQ(55u, std::size(caps->supportedMSAASampleCounts)) << "both tables of 26 and the three further entries";
}

// Each limit is tried just below and exactly at its value: stencil faces are swapped below 80100,
// and surfaces without load and store begin at 100000. hasOS10Family3Features needs both version
// 100000 and family 3 version 2, so 80100 fails on the version and the 100300 row fails on the
// family.
TEST(GraphicsCapsMetalTest, SystemVersionRulesOnBothSidesOfEachBoundary)
{
    const struct
    {
        int version;
        bool family3v2;
        bool memoryless, renderTextureStoreAndResolve, swapsStencilFaces;
    } cases[] = {
        {80099, true, false, false, true}, {80100, true, false, false, false},  {99999, true, false, false, false},
        {100000, true, true, true, false}, {100300, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        MetalDeviceFacts facts = Facts();
        facts.osVersion = c.version;
        facts.gpuFamily3v2 = c.family3v2;
        const std::unique_ptr<GraphicsCaps> caps = Caps(facts);
        EXPECT_EQ(c.memoryless, caps->metal.hasNoLoadStoreSurfaces) << c.version;
        EXPECT_EQ(c.renderTextureStoreAndResolve, caps->hasOS10Family3Features) << c.version;
        EXPECT_EQ(c.swapsStencilFaces, caps->metal.swapsStencilFaces) << c.version;
    }
}

TEST(GraphicsCapsMetalTest, TheVersionIsThePlatformsNotTheKernels)
{
    // The platform layer answers as iOS 10.3 does.
    EXPECT_EQ(100300, GetOSVersionNumber());
    SetOSVersionNumberOverride(80000);
    EXPECT_EQ(80000, GetOSVersionNumber());
    // An override of 0 removes it. Without this line the version would stay at 80000 for tests
    // that run later in the same process.
    SetOSVersionNumberOverride(0);
    EXPECT_EQ(100300, GetOSVersionNumber());
}

// Supplies m_Device for the test that reads a real device. It needs a suite name of its own,
// because GoogleTest does not allow TEST and TEST_F to share one.
class GraphicsCapsMetalDeviceTest : public MetalTest
{
};

TEST_F(GraphicsCapsMetalDeviceTest, TheLayersDeviceIsReadAsItAnswers)
{
    // The classes are loaded before the facts are read, as hasTextureUsage depends on the texture
    // descriptor class.
    LoadMetalClassesMetal(metal::MetalFrameworkBundle());
    const MetalDeviceFacts facts = ReadMetalDeviceFacts(m_Device);
    EXPECT_EQ(std::string(m_Device->name()->UTF8String()), facts.name.c_str());
    // Compared with the device's own answer and not with a fixed value, so the test holds on
    // devices of different families.
    EXPECT_EQ(m_Device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily3_v2), facts.gpuFamily3v2);
    EXPECT_TRUE(facts.answersSampleCounts);
    // The mask 2u is bit 1, which is the count of one sample; 1u on the next line is bit 0, a
    // count of zero, and must stay clear.
    EXPECT_NE(0u, facts.sampleCounts & 2u) << "one sample";
    EXPECT_EQ(0u, facts.sampleCounts & 1u) << "no count 0";
    EXPECT_EQ(GetOSVersionNumber(), facts.osVersion);
    EXPECT_GT(facts.physicalMemoryMB, 0);
    EXPECT_TRUE(facts.hasVertexBufferOffset);
    EXPECT_TRUE(facts.hasTextureViews);
    EXPECT_TRUE(facts.hasTextureUsage) << "the texture descriptor class has usage";
    // Reading without a device is allowed and gives facts with an empty name.
    EXPECT_EQ(ReadMetalDeviceFacts(nullptr).name, "");
}
} // namespace
