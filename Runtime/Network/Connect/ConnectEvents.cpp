/*
 * Builds the fields of three analytics events and writes them as JSON. Each WriteFields calls the
 * base class first and then adds its own members. Device information is gathered in two steps: the
 * default constructor collects the few values that go into the hash, and FillDetails collects the
 * rest from the platform, the build settings and the graphics capabilities. Many yes-or-no answers
 * are packed into integers, where the bit position is the meaning, so existing positions must not
 * move.
 */
#include "Runtime/Network/Connect/ConnectEvents.h"

#include "Classes/Corva/TouchPool.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Network/Connect/ApplicationInformation.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/SensorInput.h"
#include "Runtime/Platform/iOS/SystemQueries.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformIdentity.h"
#include "Runtime/Serialization/JsonTransfer.h"

#include <xxhash.h>

#include <ctime>

namespace CorvaEngine
{
namespace Connect
{
namespace
{
// The device rooted or jailbroken, as the platform reports its status.
constexpr int32_t kConnectDeviceStatusRooted = 3;

// Texture formats whose support "gfx_tex" reports from bit 1 on.
constexpr int kConnectReportedTextureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
// Render-texture formats whose support "gfx_rt" reports from bit 1 on.
constexpr int kConnectReportedRenderTextureFormats[] = {1, 3, 2, 11, 8, 14, 13};

// ConnectBit(true, 3) is 8 and ConnectBit(false, 3) is 0. The bit must be from 0 to 31; the
// unsigned literal keeps a shift to bit 31 well defined.
uint32_t ConnectBit(bool set, int bit)
{
    return set ? (1u << bit) : 0u;
}

// What the shadow code needs of the device: cube and non-power-of-two
// render textures and native shadow maps.
bool ConnectDeviceSupportsShadows(const GraphicsCaps& caps)
{
    return caps.hasRenderToCubemap && caps.npotRT > 0 && caps.hasNativeShadowMap;
}

// Each test has a fixed bit: if only those for bits 0, 4 and 7 hold, the result is 1 + 16 + 128 =
// 145.
uint32_t ConnectSensorBits()
{
    uint32_t bits = 0;
    bits |= ConnectBit(CorvaIsGyroAvailable(), 0);
    bits |= ConnectBit(PlatformSupportsFeatureA(), 1);
    bits |= ConnectBit(PlatformSupportsFeatureB(), 2);
    bits |= ConnectBit(CorvaGetHeadingStatus() == kCorvaLocationServiceRunning, 3);
    bits |= ConnectBit(CorvaIsMultiTouchEnabled(), 4);
    bits |= ConnectBit(IsIPhoneModel(), 5);
    bits |= ConnectBit(CorvaIsStylusCapableGeneration(), 6);
    bits |= ConnectBit(IsAlwaysSupported(), 7);
    return bits;
}

// Bits 0 and 14 are set on every device, so with no test passing the value is 1 + 16384 = 16385.
// The build settings may be null; only bit 22 looks at them, after its own null test.
uint32_t ConnectGraphicsFlagBits(const GraphicsCaps& caps, const BuildSettings* build)
{
    uint32_t bits = 1u << 0;
    // Two different capabilities: this bit needs npot to be exactly 2, while bit 18 below takes
    // any npotRT above 0.
    bits |= ConnectBit(caps.npot == 2, 1);
    bits |= ConnectBit((caps.shaderCaps & (1u << 14)) != 0, 2);
    bits |= ConnectBit((caps.shaderCaps & (1u << 11)) != 0, 3);
    bits |= ConnectBit(caps.hasRenderToCubemap, 4);
    // Multisampled render textures.
    bits |= ConnectBit(caps.hasMultiSampleRT, 5);
    // Counts: random-write targets, the sparse-texture level, uniform
    // buffer bindings.
    bits |= ConnectBit(caps.maxRandomWrites != 0, 6);
    bits |= ConnectBit(caps.hasSparseTextures != 0, 7);
    bits |= ConnectBit(caps.gles.maxUniformBufferBindings != 0, 8);
    // Timer queries and sRGB reads and writes.
    bits |= ConnectBit(caps.hasTimerQuery, 9);
    bits |= ConnectBit(caps.hasSRGBReadWrite, 10);
    // The pair of native shadow-compare flags.
    bits |= ConnectBit(caps.hasNativeShadowCompare, 11);
    bits |= ConnectBit(caps.hasNativeShadowCompareCopy, 12);
    bits |= ConnectBit(caps.has3DTextures, 13);
    bits |= 1u << 14;
    // The device layer's threading mode: a client with a render thread.
    bits |= ConnectBit(GetGfxThreadingMode() == 1, 15);
    bits |= ConnectBit((caps.shaderCaps & (1u << 10)) != 0, 16);
    bits |= ConnectBit((caps.shaderCaps & (1u << 13)) != 0, 17);
    bits |= ConnectBit(caps.npotRT > 0, 18);
    // The render loops' extra state.
    bits |= ConnectBit(caps.renderLoopExtraState, 19);
    bits |= ConnectBit(caps.usesReverseZ, 20);
    // Clears may cover part of the viewport.
    bits |= ConnectBit(!caps.clearNeedsFullViewport, 21);
    // Point-light shadows, in a build with shadows, on a device that can.
    bits |= ConnectBit(
        caps.hasPointLightShadows && build != nullptr && build->hasShadows && ConnectDeviceSupportsShadows(caps), 22);
    return bits;
}
} // namespace

// An empty version is left out altogether rather than written as an empty text.
void AppInstallEvent::WriteFields(JsonTransferWriter& writer)
{
    CloudServiceEvent::WriteFields(writer);
    if (!engineVersion.empty())
        writer.Transfer(engineVersion, "corva_ver");
    if (!appVersion.empty())
        writer.Transfer(appVersion, "app_ver");
}

// Splits one instant into UTC and local calendar fields, reads both back as local time and takes
// UTC minus local. East of Greenwich the result is therefore negative: in a zone two hours ahead
// without daylight time, 10:00 against 12:00 gives -7200000. A failed conversion gives 0, the same
// as a zone on UTC.
int32_t ComputeLocalTimeOffsetMilliseconds(int64_t now)
{
    const time_t seconds = static_cast<time_t>(now);
    tm utc;
    tm local;
    if (gmtime_r(&seconds, &utc) == nullptr || localtime_r(&seconds, &local) == nullptr)
        return 0;
    return static_cast<int32_t>(std::difftime(std::mktime(&utc), std::mktime(&local)) * 1000.0);
}

// The time offset is taken when the event is created, so a later change of zone does not alter an
// event still waiting to be written.
AppRunningEvent::AppRunningEvent(uint32_t duration_, uint32_t focusDuration_, uint32_t playDuration_,
                                 uint32_t userDuration_)
    : CloudServiceEvent("appRunning", 0), duration(duration_), focusDuration(focusDuration_),
      playDuration(playDuration_), userDuration(userDuration_),
      localTimeOffset(ComputeLocalTimeOffsetMilliseconds(static_cast<int64_t>(std::time(nullptr))))
{
}

// Zero focus, play and user durations are left out, while the total and the offset are written
// even at 0. An event with duration 60 and the other three at 0 adds just "duration" and
// "local_time_offset" to the base fields.
void AppRunningEvent::WriteFields(JsonTransferWriter& writer)
{
    CloudServiceEvent::WriteFields(writer);
    writer.Transfer(duration, "duration");
    if (focusDuration != 0)
        writer.Transfer(focusDuration, "focus_duration");
    if (playDuration != 0)
        writer.Transfer(playDuration, "play_duration");
    if (userDuration != 0)
        writer.Transfer(userDuration, "user_duration");
    writer.Transfer(localTimeOffset, "local_time_offset");
}

// Collects just the inputs of the hash, so the hash is available without the wider queries of
// FillDetails. Call FillDetails before writing the event, or the remaining members go out with
// their initial values.
DeviceInfoEvent::DeviceInfoEvent()
    : CloudServiceEvent("deviceInfo", 2), vrDevices(kMemCloudService), buildTags(kMemCloudService)
{
    ApplicationInformation* application = GetApplicationInformation();
    const BuildSettings* build = GetBuildSettingsPtr();
    osVersion = GetOperatingSystemString();
    if (application != nullptr)
    {
        appVersion = application->GetApplicationVersion();
        rooted = application->GetDeviceStatus() == kConnectDeviceStatusRooted;
    }
    engineVersion = GetCorvaVersion();
    debugBuild = build != nullptr && build->isDebugBuild;
    // This program's VR module reports no current device: name and model
    // stay empty.
    deviceInfoHash = ComputeHash(osVersion, appVersion, engineVersion, rooted, debugBuild, vrDeviceName, vrDeviceModel);
}

// The advertising form of the event: it gathers nothing about the device and computes no hash. The
// id must not be empty, because WriteFields picks the short form by that.
DeviceInfoEvent::DeviceInfoEvent(const core::string& adsId_, bool adsTracking_)
    : CloudServiceEvent("deviceInfo", 2), vrDevices(kMemCloudService), buildTags(kMemCloudService), adsId(adsId_),
      adsTracking(adsTracking_)
{
}

// Joins the values without separators and hashes the text: "iOS 10", "1.2", "5.0", not rooted,
// debug build and no VR names give "iOS 101.25.001". The order, the format and the seed all shape
// the result; changing one of them gives an unchanged device a different hash.
uint32_t DeviceInfoEvent::ComputeHash(const core::string& osVersion_, const core::string& appVersion_,
                                      const core::string& engineVersion_, bool rooted_, bool debugBuild_,
                                      const core::string& vrDeviceName_, const core::string& vrDeviceModel_)
{
    const core::string text =
        Format("%s%s%s%d%d%s%s", osVersion_.c_str(), appVersion_.c_str(), engineVersion_.c_str(), rooted_ ? 1 : 0,
               debugBuild_ ? 1 : 0, vrDeviceName_.c_str(), vrDeviceModel_.c_str());
    return XXH32(text.data(), text.size(), kHashSeed);
}

// Removes the driver text and the one character before it from the version. In "OpenGL 3.0 drv7"
// with driver "drv7" the match is at 11, so five characters go from 10 on and "OpenGL 3.0"
// remains. A match below 2 leaves the version whole, which keeps the subtraction from wrapping and
// at least one character in the result.
core::string DeviceInfoEvent::CutDriverText(const core::string& version, const core::string& driver)
{
    if (driver.empty())
        return version;
    const size_t found = version.find(driver);
    if (found == core::string::npos || found < 2)
        return version;
    core::string cut = version;
    cut.erase(found - 1, driver.size() + 1);
    return cut;
}

// A mode outside 1 to 5 gives an empty text, never null. The results are string literals, so
// nobody has to free them.
const char* DeviceInfoEvent::InstallModeText(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return "store";
    case 2:
        return "dev_release";
    case 3:
        return "adhoc";
    case 4:
        return "enterprise";
    case 5:
        return "editor";
    default:
        return "";
    }
}

// Fills the members that the hash does not cover. Missing build settings or application
// information skip their blocks and leave those members unchanged; a missing screen manager or
// graphics device gets explicit substitute values instead.
void DeviceInfoEvent::FillDetails()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const BuildSettings* build = GetBuildSettingsPtr();
    ApplicationInformation* application = GetApplicationInformation();

    if (build != nullptr)
    {
        vrDevices = build->enabledVRDevices;
        buildTags = build->buildTags;
        appBuildVersion = build->m_Version;
    }
    make = GetPlatformName();
    model = CorvaGetDeviceModel();
    deviceName = CorvaGetDeviceName();
    cpu = GetProcessorTypeString();
    cpuCount = static_cast<uint32_t>(CorvaGetProcessorCount());
    // No frequency is queried, yet "cpu_freq" is still written, as 0.
    cpuFrequency = 0;
    ram = static_cast<uint32_t>(GetPhysicalMemoryMB());
    vram = static_cast<uint32_t>(caps.videoMemoryMB);
    if (IsScreenManagerCreated())
    {
        ScreenManager& screenManager = GetScreenManager();
        screen = Format("%u x %u", static_cast<uint32_t>(screenManager.GetWidth()),
                        static_cast<uint32_t>(screenManager.GetHeight()));
        const float screenDpi = screenManager.GetDPI();
        // Converting a negative float to an unsigned integer is undefined, so just positive values
        // are converted, dropping the fraction: 326.8 becomes 326. The comparison also turns a NaN
        // into 0.
        dpi = screenDpi > 0.0f ? static_cast<uint32_t>(screenDpi) : 0u;
    }
    else
    {
        screen = "0 x 0";
        dpi = 0;
    }
    const int32_t languageIndex = GetSystemLanguage();
    // All negative indexes reach GetLanguageCode as the same value, UINT32_MAX.
    language = GetLanguageCode(languageIndex >= 0 ? static_cast<uint32_t>(languageIndex) : UINT32_MAX);
    sensors = ConnectSensorBits();

    // Four bits are set on every device, which makes 0xC0000840 the starting value; with both
    // depth capabilities below it becomes 0xC3000840. This plain assignment has to stay ahead of
    // the two that add bits.
    flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    // Depth render textures ask for a depth buffer where the device renders
    // to depth textures; shadow-map ones where it has native shadow maps.
    flags |= ConnectBit(caps.hasRenderToDepthTexture, 24);
    flags |= ConnectBit(caps.hasNativeShadowMap, 25);

    if (application != nullptr)
    {
        appName = application->GetBundleIdentifier();
        appInstallMode = InstallModeText(application->GetInstallMode());
        appInstallStore = application->GetInstallStore();
    }

    gfxDeviceId = caps.rendererID;
    gfxDeviceVendorId = caps.vendorID;
    gfxName = caps.rendererString;
    gfxVendor = caps.vendorString;
    // The driver text has a field of its own, so it is cut out of the version here.
    gfxVersion = CutDriverText(caps.fixedVersionString, caps.driverVersionDetail);
    gfxDriver = caps.driverVersionDetail;
    gfxShader = static_cast<uint32_t>(GetShaderLevel(caps.shaderCaps));
    // The renderer is asked for only when a device exists; without one the field is 0.
    gfxApi = IsGfxDevice() ? static_cast<uint32_t>(GetGfxDevice()->GetRenderer()) : 0u;

    // Bit 0 is always set, and table entry i reports in bit i + 1. If just formats 12 and 34, the
    // entries 0 and 2, are supported, the value is 1 + 2 + 8 = 11. New formats belong at the end
    // of the table, because inserting one would shift the bits of those after it.
    gfxTextures = 1u;
    for (size_t i = 0; i < sizeof(kConnectReportedTextureFormats) / sizeof(kConnectReportedTextureFormats[0]); ++i)
        gfxTextures |=
            ConnectBit(caps.supportsTextureFormat[kConnectReportedTextureFormats[i]], static_cast<int>(i) + 1);
    gfxRenderTargets = 1u;
    for (size_t i = 0;
         i < sizeof(kConnectReportedRenderTextureFormats) / sizeof(kConnectReportedRenderTextureFormats[0]); ++i)
        gfxRenderTargets |= ConnectBit(caps.supportsRenderTextureFormat[kConnectReportedRenderTextureFormats[i]],
                                       static_cast<int>(i) + 1);
    // The seven formats of the table fill bits 1 to 7, and this takes the next one. An eighth
    // format in the table would land on the same bit.
    gfxRenderTargets |= ConnectBit(caps.hasRenderTo3D, 8);
    gfxFlags = ConnectGraphicsFlagBits(caps, build);

    maxTextureSize = caps.maxTextureSize;
    copyTextureSupport = caps.copyTextureSupport;
    maxCubemapSize = caps.maxCubeMapSize;
    renderTargetCount = caps.maxMRTs;
}

// Writes one of two forms. With an advertising id just that id and the tracking flag follow the
// base fields; otherwise the device description does. In the description, the VR texts, the VR
// device list and the build tags are left out when empty, while the other members are written
// whatever they hold.
void DeviceInfoEvent::WriteFields(JsonTransferWriter& writer)
{
    CloudServiceEvent::WriteFields(writer);
    if (!adsId.empty())
    {
        writer.Transfer(adsId, "adsid");
        writer.Transfer(adsTracking, "ads_tracking");
        // Stops here, since an event made from an advertising id has no device values to report.
        return;
    }
    writer.Transfer(osVersion, "os_ver");
    writer.Transfer(appVersion, "app_ver");
    writer.Transfer(rooted, "rooted_jailbroken");
    writer.Transfer(debugBuild, "debug_build");
    if (!vrDeviceName.empty())
        writer.Transfer(vrDeviceName, "vr_device_name");
    if (!vrDeviceModel.empty())
        writer.Transfer(vrDeviceModel, "vr_device_model");
    if (!vrDevices.empty())
        writer.Transfer(vrDevices, "vr_devices");
    if (!buildTags.empty())
        writer.Transfer(buildTags, "build_tags");
    // Covers only the values the default constructor gathered, so a different screen size or
    // language, for example, leaves it the same.
    writer.Transfer(deviceInfoHash, "device_info_hash");
    writer.Transfer(make, "make");
    writer.Transfer(model, "model");
    writer.Transfer(deviceName, "device_name");
    writer.Transfer(cpu, "cpu");
    writer.Transfer(cpuCount, "cpu_count");
    writer.Transfer(cpuFrequency, "cpu_freq");
    writer.Transfer(ram, "ram");
    writer.Transfer(vram, "vram");
    writer.Transfer(screen, "screen");
    writer.Transfer(dpi, "dpi");
    writer.Transfer(language, "lang");
    writer.Transfer(sensors, "sensors");
    writer.Transfer(flags, "flags");
    writer.Transfer(appName, "app_name");
    writer.Transfer(appInstallMode, "app_install_mode");
    writer.Transfer(appInstallStore, "app_install_store");
    writer.Transfer(appBuildVersion, "app_build_ver");
    writer.Transfer(gfxDeviceId, "gfx_device_id");
    writer.Transfer(gfxDeviceVendorId, "gfx_device_vendor_id");
    writer.Transfer(gfxName, "gfx_name");
    writer.Transfer(gfxVendor, "gfx_vendor");
    writer.Transfer(gfxVersion, "gfx_ver");
    writer.Transfer(gfxDriver, "gfx_driver");
    writer.Transfer(gfxShader, "gfx_shader");
    writer.Transfer(gfxApi, "gfx_api");
    writer.Transfer(gfxTextures, "gfx_tex");
    writer.Transfer(gfxRenderTargets, "gfx_rt");
    writer.Transfer(gfxFlags, "gfx_flags");
    writer.Transfer(maxTextureSize, "max_texture_size");
    writer.Transfer(copyTextureSupport, "copy_texture_support");
    writer.Transfer(maxCubemapSize, "max_cubemap_size");
    writer.Transfer(renderTargetCount, "render_target_count");
}
} // namespace Connect
} // namespace CorvaEngine
