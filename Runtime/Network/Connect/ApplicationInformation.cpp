#include "Runtime/Network/Connect/ApplicationInformation.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/ApplicationInfo.h"
#include "Runtime/Platform/iOS/CorvaInstallMode.h"

namespace
{
constinit ApplicationInformation* s_Information = nullptr;

void CreateInformation(void*)
{
    if (s_Information == nullptr)
        s_Information = CORVA_NEW(ApplicationInformation, kMemManager)();
}

void DestroyInformation(void*)
{
    CORVA_DELETE(s_Information, kMemManager);
    s_Information = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_InformationLifetime(&CreateInformation, &DestroyInformation);
} // namespace

ApplicationInformation* GetApplicationInformation()
{
    return s_Information;
}

ApplicationInformation::ApplicationInformation()
    : m_BundleIdentifier(kMemManager), m_ApplicationVersion(kMemManager), m_InstallStore(kMemManager), m_InstallMode(0),
      m_DeviceStatus(0)
{
}

// The platform calls fill the cache only while it is empty.
const core::string& ApplicationInformation::GetBundleIdentifier()
{
    ::GetApplicationIdentifier(m_BundleIdentifier);
    return m_BundleIdentifier;
}

const core::string& ApplicationInformation::GetApplicationVersion()
{
    ::GetApplicationVersion(m_ApplicationVersion);
    return m_ApplicationVersion;
}

const core::string& ApplicationInformation::GetInstallStore()
{
    GetInstallerName(m_InstallStore);
    return m_InstallStore;
}

int32_t ApplicationInformation::GetInstallMode()
{
    if (m_InstallMode == 0)
        m_InstallMode = CorvaGetInstallMode();
    return m_InstallMode;
}

int32_t ApplicationInformation::GetDeviceStatus()
{
    if (m_DeviceStatus == 0)
        m_DeviceStatus = CorvaGetDeviceStatus();
    return m_DeviceStatus;
}
