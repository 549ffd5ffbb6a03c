/*
 * Keeps the one record of what the graphics device can do and answers questions about it. The
 * constructor gives the tables starting values; after the device has written its facts,
 * InitializeDerivedCaps works out the deferred paths and then runs the callbacks. The format
 * queries test bits of formatUsage, or follow the installed fallback function when a compatible
 * format will do. That function and the block-info function live in atomics beside the record. The
 * remaining functions grade a shader capability set and word the reason why a device is refused.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <atomic>

namespace
{
StaticLabelledContainer<GraphicsCaps> gGraphicsCaps("GraphicsCaps", "gGraphicsCaps", kMemGfxDevice, 16,
                                                    StaticLabelledContainer<GraphicsCaps>::kCreateAtRuntimeInitialize);

// Both pointers are stored with release and loaded with acquire, so a reader that sees a function
// also sees what its installer wrote before.
std::atomic<GraphicsFormatFallbackFunc> s_FormatFallback{nullptr};
std::atomic<GraphicsFormatBlockInfoFunc> s_FormatBlockInfo{nullptr};

int RunningRenderer()
{
    // Without a device the null renderer is reported, which CheckMinimumGraphicsRequirements lets
    // pass.
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetRenderer() : kRendererNull;
}

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x || renderer == kRendererOpenGLCore;
}

bool HasAll(uint32_t bits, uint32_t mask)
{
    return (bits & mask) == mask;
}

bool HasBit(uint32_t bits, int index)
{
    return (bits & (1u << index)) != 0;
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // The tables have no initialisers in the class, so each entry gets its starting value here.
    for (uint32_t& usage : formatUsage)
        usage = 0;
    for (bool& supported : supportsTextureFormat)
        supported = false;
    for (bool& supported : supportsRenderTextureFormat)
        supported = false;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    for (bool& supported : supportsRandomWriteRenderTextureFormat)
        supported = true;
    // With all 64 bits set, every sample count reads as supported until the entry is overwritten.
    for (uint64_t& counts : supportedMSAASampleCounts)
        counts = ~uint64_t(0);
    for (int& dimensions : vertexFormatDimensions)
        dimensions = 0;
}

void GraphicsCaps::ClearStrings()
{
    rendererString.clear();
    vendorString.clear();
    driverVersionString.clear();
    fixedVersionString.clear();
    driverVersionDetail.clear();
}

void GraphicsCaps::InitializeDerivedCaps()
{
    InitializeDerivedCaps(systeminfo::GetPhysicalMemoryMB());
}

void GraphicsCaps::InitializeDerivedCaps(int physicalMemoryMB)
{
    if ((shaderCaps & kShaderCapsDeferred) != 0 && supportsRenderTextureFormat[1])
    {
        // Unknown memory (0) passes; otherwise 449 MB is refused and 450 MB is enough. Deferred
        // shading also needs at least four render targets at once.
        hasDeferredLighting = physicalMemoryMB == 0 || physicalMemoryMB > 449;
        hasDeferredShading = hasDeferredLighting && maxMRTs > 3;
    }
    else
    {
        hasDeferredLighting = false;
        hasDeferredShading = false;
    }
    if (RunningRenderer() == kRendererMetal)
        hasDeferredShading = hasDeferredShading && metal.hasGPUFamily2;
    // The callbacks come last so that listeners read the final deferred flags.
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
}

bool GraphicsCaps::IsFormatSupported(int format, int usage, int mode) const
{
    if (usage < 0 || usage > 3)
        return false;
    // Usages 0 to 3 test bits 3 to 6, so usage 0 tests kFormatUsageRender.
    const int bit = 3 + usage;
    if (mode == 1)
        return GetCompatibleFormat(format, bit) != 0;
    return format >= 0 && format < kGraphicsFormatCount && HasBit(formatUsage[format], bit);
}

bool GraphicsCaps::IsFormatSampleable(int format, int mode) const
{
    if (mode == 1)
        return GetCompatibleFormat(format, 1) != 0;
    return format >= 0 && format < kGraphicsFormatCount && HasBit(formatUsage[format], 1);
}

bool GraphicsCaps::IsFormatRandomWritable(int format, int mode) const
{
    if (mode == 1)
        return GetCompatibleFormat(format, 2) != 0;
    return format >= 0 && format < kGraphicsFormatCount && HasBit(formatUsage[format], 2);
}

int GraphicsCaps::GetCompatibleFormat(int format, int bit) const
{
    const GraphicsFormatFallbackFunc fallback = s_FormatFallback.load(std::memory_order_acquire);
    // A chain visits each format at most once; one longer than the table has a loop.
    for (int steps = 0; steps < kGraphicsFormatCount; ++steps)
    {
        // 0 means no format and ends the chain. Format 0 is therefore never a compatible format,
        // while the exact queries do read its table entry.
        if (format <= 0 || format >= kGraphicsFormatCount)
            return 0;
        if (HasBit(formatUsage[format], bit))
            return format;
        if (fallback == nullptr)
            return 0;
        format = fallback(format);
    }
    return 0;
}

GraphicsCaps& GetGraphicsCaps()
{
    return *gGraphicsCaps.Get();
}

void SetGraphicsFormatFallback(GraphicsFormatFallbackFunc fallback)
{
    s_FormatFallback.store(fallback, std::memory_order_release);
}

void SetGraphicsFormatBlockInfo(GraphicsFormatBlockInfoFunc info)
{
    s_FormatBlockInfo.store(info, std::memory_order_release);
}

GraphicsFormatBlockInfo GetGraphicsFormatBlockInfo(int format)
{
    // One load into a local keeps the null test and the call on the same pointer.
    const GraphicsFormatBlockInfoFunc info = s_FormatBlockInfo.load(std::memory_order_acquire);
    return info != nullptr ? info(format) : GraphicsFormatBlockInfo();
}

// Finds the highest full set of bits first, then lets single bits raise the level. For example
// 0x401 holds only bit 0 of the base sets (level 0), but bit 10 raises it to index 3, which gives
// 35.
int GetShaderLevel(uint32_t bits)
{
    static constexpr int kShaderLevels[] = {20, 25, 30, 35, 40, 45, 46, 50};
    int level;
    if (HasAll(bits, 0x3FFF7))
        level = 7;
    else if (HasAll(bits, 0x1FF7))
        level = 4;
    else if (HasAll(bits, 0xFF7))
        level = 3;
    else if (HasAll(bits, 0xE3))
        level = 2;
    else if (HasAll(bits, 0x21))
        level = 1;
    else if (HasBit(bits, 0))
        level = 0;
    else
        level = -1;

    // This set lacks bits 12 and 13, so it can hold where the 0x1FF7 test failed; it lifts 35 or
    // lower to 45.
    if (level <= 3 && HasAll(bits, 0xCFF7))
        level = 5;

    if (level != 7)
    {
        if (HasAll(bits, 0x33FF7))
            level = 6;
        // Bits 14 and 17 together mean 50, whatever else is missing.
        if (HasAll(bits, 0x24000))
            return kShaderLevels[7];
        if (HasBit(bits, 4) && level < 2)
            level = 2;
        if ((HasBit(bits, 10) || HasBit(bits, 11)) && level < 3)
            level = 3;
        if (HasBit(bits, 12) && level < 4)
            level = 4;
        if (HasBit(bits, 14) && level < 5)
            level = 5;
        if (HasBit(bits, 17) && level < 6)
            level = 6;
        if (HasBit(bits, 18))
            level = 7;
    }
    // Reached when bit 0 and all the raising bits are clear, for example with 0x80 alone; the
    // answer is then 30, and the table is never indexed with -1.
    if (level == -1)
        level = 2;
    return kShaderLevels[level];
}

core::string CheckMinimumGraphicsRequirements(const GraphicsCaps& caps)
{
    const int renderer = RunningRenderer();
    const char* gpu = caps.rendererString.c_str();
    const int major = caps.gles.majorVersion;
    const int minor = caps.gles.minorVersion;
    // Major and minor become one comparable number: 3.1 gives 31.
    const int version = major * 10 + minor;

    // Comes before the renderer test because it applies to every device but the null one.
    if (!caps.hasSRGBReadWrite && renderer != kRendererNull && GetActiveColorSpace() == 1)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", gpu);
    if (!IsOpenGLRenderer(renderer))
        return core::string();

    if (renderer == kRendererOpenGLCore)
    {
        if (version >= 32)
            return core::string();
        return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu, major,
                      minor);
    }

    // Each ES level has its own least version. Level 0 and the desktop levels have none here and
    // pass.
    switch (caps.gles.level)
    {
    case 1:
        if (version >= 20)
            return core::string();
        return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    case 2:
        // A version of 0.0 would make a meaningless message, so it gets a text without numbers.
        if (version == 0)
            return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
        if (version >= 30)
            return core::string();
        return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    case 3:
    case 4:
        if (version >= 31)
            return core::string();
        return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    default:
        return core::string();
    }
}
