#pragma once

#include "Runtime/Platform/iOS/CorvaInstallMode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as a provisioning profile: the property list between
// its markers. A refused profile is no value, with a reason; an accepted one
// stands for one of the four install modes, and reading the same bytes
// again gives the same value.
inline void ExerciseProvisioningProfile(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const char* bytes = reinterpret_cast<const char*>(data);
    uikit::Value profile;
    std::string error;
    if (!ReadProvisioningProfileText(bytes, size, profile, error))
    {
        check(profile.IsNull() && !error.empty());
        check(InstallModeOfProfile(nullptr) == kInstallModeStore);
        return;
    }
    check(!profile.IsNull());
    const int32_t mode = InstallModeOfProfile(&profile);
    check(mode >= kInstallModeStore && mode <= kInstallModeEnterprise);
    uikit::Value again;
    check(ReadProvisioningProfileText(bytes, size, again, error) && again == profile);
}
