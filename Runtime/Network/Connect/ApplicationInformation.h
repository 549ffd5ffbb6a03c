#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The bundle's identity as the device-info event reports it. Each value is
// asked of the platform on its first query and kept. One per process.
class ApplicationInformation
{
public:
    ApplicationInformation();

    const core::string& GetBundleIdentifier();
    const core::string& GetApplicationVersion();
    // "Apple Store" when the store installed the application, else empty.
    const core::string& GetInstallStore();
    // 1 to 5 once queried.
    int32_t GetInstallMode();
    int32_t GetDeviceStatus();

private:
    core::string m_BundleIdentifier;
    core::string m_ApplicationVersion;
    core::string m_InstallStore;
    int32_t m_InstallMode;
    int32_t m_DeviceStatus;
};

// Made by the runtime initialisation; null before and after.
ApplicationInformation* GetApplicationInformation();
