/*
 * Turns what a Metal device, the system and the Metal classes report into the engine's capability
 * record. The work has two steps joined by a plain struct: ReadMetalDeviceFacts asks all the
 * questions of the device, and InitMetalGraphicsCaps applies fixed values and rules to the answers
 * without a device at hand. A rule can therefore be followed, or tried with chosen facts, from the
 * struct alone. A new rule that needs another answer from the device has to add a field to the
 * struct and fill it in the first step.
 */
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"

#include "Platform/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Platform/iOS/SystemQueries.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr uint32_t kMetalShaderCaps = 0xCFF7;
constexpr uint32_t kChannelsWithoutMeshData = 134;
constexpr uint32_t kAllTextureCopies = 31;
// Sample count n is kept as bit n, so count 32 needs bit 32 and the masks have to be 64 bits wide.
constexpr int kMaxSampleCount = 32;
constexpr int kVertexFormatFloat = 0;
constexpr int kVertexFormatUInt32 = 11;
constexpr int kVertexFormatSInt32 = 12;

// Only the name is lowered, so the word must be given in lower case: "Apple GPU" matches "apple"
// but would not match "Apple".
bool NameContains(const core::string& name, const char* word)
{
    core::string lower(name);
    // tolower is undefined for negative values, which a plain char holds for the non-ASCII bytes
    // of a UTF-8 name; hence the cast.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != core::string::npos;
}

// Both ends of a range belong to it, so {8, 8} accepts just 8.
bool InRanges(int value, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& range : ranges)
        if (value >= range.first && value <= range.second)
            return true;
    return false;
}
} // namespace

MetalDeviceFacts ReadMetalDeviceFacts(metal::MTLDevice* device)
{
    MetalDeviceFacts facts;
    // Without a device the defaults stand: no GPU family, no memory, version 0. Because
    // answersSampleCounts is then false, InitMetalGraphicsCaps will report all counts from 1 to
    // 32.
    if (device == nullptr)
        return facts;
    if (const metal::NSString* name = device->name())
        facts.name = name->UTF8String();
    facts.gpuFamily2v1 = device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily2_v1);
    facts.gpuFamily3v1 = device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily3_v1);
    facts.gpuFamily3v2 = device->supportsFeatureSet(metal::MTLFeatureSet_iOS_GPUFamily3_v2);
    // Sending an Objective-C object a selector it does not implement raises an exception, so the
    // method is looked up before the loop calls it.
    facts.answersSampleCounts = device->respondsToSelector("supportsTextureSampleCount:");
    // A device that takes 1, 2 and 4 samples gives 2 + 4 + 16 = 22. The 1 is widened before the
    // shift because shifting a 32-bit value by 32 is undefined.
    if (facts.answersSampleCounts)
        for (int count = 1; count <= kMaxSampleCount; ++count)
            if (device->supportsTextureSampleCount(metal::NSUInteger(count)))
                facts.sampleCounts |= uint64_t(1) << count;
    facts.physicalMemoryMB = GetPhysicalMemoryMB();
    facts.osVersion = GetOSVersionNumber();
    facts.hasVertexBufferOffset =
        metal::ProtocolHasInstanceMethod("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    facts.hasTextureViews =
        metal::ProtocolHasInstanceMethod("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    // The class table may hold no texture descriptor class; usage then counts as not offered.
    const metal::Class* descriptor = gMetalClasses[kMetalClassTextureDescriptor];
    facts.hasTextureUsage = descriptor != nullptr && descriptor->instancesRespondToSelector("usage");
    return facts;
}

void InitMetalGraphicsCaps(const MetalDeviceFacts& facts, GraphicsCaps& caps)
{
    PrintfConsole("Initializing Metal device caps: %s\n", facts.name.c_str());

    GraphicsCapsMetal& metal = caps.metal;
    metal.isAMDName = NameContains(facts.name, "amd");
    metal.isAppleName = NameContains(facts.name, "apple");
    metal.isIntelName = NameContains(facts.name, "intel");
    metal.isNVIDIAName = NameContains(facts.name, "nvidia");

    caps.rendererString = facts.name;
    caps.vendorString = "Apple";
    caps.driverVersionString = "Metal";
    caps.fixedVersionString = "Metal";
    caps.driverVersionDetail = "Metal";

    caps.shaderCaps = kMetalShaderCaps;
    caps.activeTier = 1;
    caps.defaultVertexChannels = kChannelsWithoutMeshData;
    caps.videoMemoryMB = float(GraphicsMemoryForPhysicalMemory(facts.physicalMemoryMB));
    caps.usesReverseZ = true;
    // Metal's projection and texture conventions, not OpenGL's.
    caps.usesOpenGLTextureCoords = false;

    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = 31;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = 4;
    caps.maxRandomWrites = 8;

    caps.hasAnisoFilter = true;
    caps.hasMipMaxLevel = true;
    caps.hasMotionVectors = true;
    caps.hasMultiSampleRT = true;
    caps.hasSeparateMRTBlend = true;
    caps.has3DTextures = true;
    caps.hasRenderTo2DArray = true;
    caps.hasSRGBReadWrite = true;
    caps.hasRenderToDepthTexture = true;
    caps.hasUsableDepthTextures = true;
    // Every surface texture is made shader-readable, depth ones too: a
    // render texture's depth is a texture of its own (the deferred loops
    // light from the camera target's depth on this device).
    caps.hasSampleableRenderTextureDepth = true;
    caps.npot = 2;
    caps.npotRT = 2;
    caps.copyTextureSupport = kAllTextureCopies;
    caps.hasTimerQuery = false;
    caps.hasMirrorOnce = false;
    caps.isDesktopGL = false;
    caps.isOpenGLES2 = false;
    caps.hasTransformFeedbackSkinning = false;

    for (int format = 0; format < kVertexFormatCount; ++format)
        caps.vertexFormatDimensions[format] =
            format == kVertexFormatFloat || format == kVertexFormatUInt32 || format == kVertexFormatSInt32 ? 15 : 14;

    // Formats 48 to 59 depend on the GPU family: 50 is supported only with gpuFamily2v1, while 62
    // is supported on any device and 0 on none.
    for (int format = 0; format < kTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = InRanges(format, {{1, 9}, {13, 22}, {30, 33}, {41, 47}, {62, 63}}) ||
                                             (format >= 48 && format <= 59 && facts.gpuFamily2v1);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        caps.supportsRenderTextureFormat[format] = InRanges(format, {{0, 6}, {8, 8}, {10, 19}, {22, 25}});
        caps.supportsRandomWriteRenderTextureFormat[format] = false;
    }

    // Bit n for each count n that the device takes; every count when it
    // cannot be asked.
    uint64_t samples = 0;
    // Bit 0 is never set. A device that answered 22 keeps 22; one that cannot be asked gets bits 1
    // to 32, 0x1FFFFFFFE.
    for (int count = 1; count <= kMaxSampleCount; ++count)
        if (!facts.answersSampleCounts || ((facts.sampleCounts >> count) & 1u) != 0)
            samples |= uint64_t(1) << count;
    // The device is asked about counts, not formats, so all entries of the array share one mask.
    std::fill(std::begin(caps.supportedMSAASampleCounts), std::end(caps.supportedMSAASampleCounts), samples);

    // The system version rules.
    metal.hasNoLoadStoreSurfaces = facts.osVersion > 99999;
    // Both halves are needed: version 100000 with gpuFamily3v2 passes, version 99999 or a lesser
    // GPU does not.
    caps.hasOS10Family3Features = facts.osVersion > 99999 && facts.gpuFamily3v2;
    // The bound is exclusive: 80100 itself no longer swaps.
    metal.swapsStencilFaces = facts.osVersion < 80100;

    // The GPU family rules.
    metal.hasStoreAndMultisampleResolve = facts.gpuFamily3v2;
    metal.hasDeferredStoreActions = false;
    metal.hasDepthMSAAResolve = facts.gpuFamily3v1;
    metal.hasIndirectDraws = facts.gpuFamily3v1;
    // True only when both family 3 answers are no. A device with just gpuFamily3v1 has this false
    // and hasStoreAndMultisampleResolve false as well.
    metal.dropsUnboundResolveFlags = !facts.gpuFamily3v2 && !facts.gpuFamily3v1;
    metal.hasGPUFamily2 = facts.gpuFamily2v1;

    metal.hasVertexBufferOffset = facts.hasVertexBufferOffset;
    metal.hasTextureViews = facts.hasTextureViews;
    metal.hasTextureUsage = facts.hasTextureUsage;
}
