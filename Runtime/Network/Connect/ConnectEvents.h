#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/CloudWebService/CloudServiceEvent.h"

#include <cstdint>

namespace CorvaEngine
{
namespace Connect
{
class AppStartEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppStartEvent() : CloudServiceEvent("appStart", 1) {}
};

class AppStopEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppStopEvent() : CloudServiceEvent("appStop", 1) {}
};

// The first start of an installation; the caller sets the versions, each
// written only when set.
class AppInstallEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppInstallEvent() : CloudServiceEvent("appInstall", 1) {}
    void WriteFields(JsonTransferWriter& writer) override;

    core::string engineVersion;
    core::string appVersion;

protected:
    explicit AppInstallEvent(const char* name) : CloudServiceEvent(name, 1) {}
};

class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent() : AppInstallEvent("appUpdate") {}
};

// Running time, whole seconds; the durations other than the session's are
// written only when not 0. The local time's offset from UTC is taken when
// the event is made, in milliseconds, positive west of Greenwich.
class AppRunningEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    void WriteFields(JsonTransferWriter& writer) override;

    uint32_t duration;
    uint32_t focusDuration;
    uint32_t playDuration;
    uint32_t userDuration;
    int32_t localTimeOffset;
};

// mktime(gmtime(now)) - mktime(localtime(now)), in milliseconds.
int32_t ComputeLocalTimeOffsetMilliseconds(int64_t now);

// The device the application runs on, in one of two forms: the full form
// (hash inputs and hash at construction, the rest through FillDetails) or
// the advertising form (identifier and tracking flag only).
class DeviceInfoEvent : public CloudWebService::CloudServiceEvent
{
public:
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;

    DeviceInfoEvent();
    DeviceInfoEvent(const core::string& adsId, bool adsTracking);

    void FillDetails();
    void WriteFields(JsonTransferWriter& writer) override;

    // "%s%s%s%d%d%s%s" over the seven inputs, hashed with XXH32.
    static uint32_t ComputeHash(const core::string& osVersion, const core::string& appVersion,
                                const core::string& engineVersion, bool rooted, bool debugBuild,
                                const core::string& vrDeviceName, const core::string& vrDeviceModel);
    // The version text without the driver text and the one character before
    // it, when the driver text occurs at position 2 or later.
    static core::string CutDriverText(const core::string& version, const core::string& driver);
    // The report's text of an install mode; "" for an unknown one.
    static const char* InstallModeText(int32_t mode);

    // Hash inputs.
    core::string osVersion;
    core::string appVersion;
    core::string engineVersion;
    bool rooted = false;
    bool debugBuild = false;
    core::string vrDeviceName;
    core::string vrDeviceModel;
    uint32_t deviceInfoHash = 0;

    dynamic_array<core::string> vrDevices;
    dynamic_array<core::string> buildTags;
    core::string make;
    core::string model;
    core::string deviceName;
    core::string cpu;
    uint32_t cpuCount = 0;
    uint32_t cpuFrequency = 0;
    uint32_t ram = 0;
    uint32_t vram = 0;
    core::string screen;
    uint32_t dpi = 0;
    core::string language;
    uint32_t sensors = 0;
    uint32_t flags = 0;
    core::string appName;
    core::string appInstallMode;
    core::string appInstallStore;
    core::string appBuildVersion;
    int32_t gfxDeviceId = 0;
    int32_t gfxDeviceVendorId = 0;
    core::string gfxName;
    core::string gfxVendor;
    core::string gfxVersion;
    core::string gfxDriver;
    uint32_t gfxShader = 0;
    uint32_t gfxApi = 0;
    uint32_t gfxTextures = 0;
    uint32_t gfxRenderTargets = 0;
    uint32_t gfxFlags = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0;
    int32_t renderTargetCount = 0;

    core::string adsId;
    bool adsTracking = false;
};
} // namespace Connect
} // namespace CorvaEngine
