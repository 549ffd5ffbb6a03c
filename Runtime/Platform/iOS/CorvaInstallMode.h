#pragma once

// How the application was installed, from the provisioning profile that
// development, ad-hoc and enterprise builds carry in their bundle.

#include "Platform/UIKit/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum CorvaInstallModeValue : int32_t
{
    kInstallModeStore = 1,
    kInstallModeDevelopment = 2,
    kInstallModeAdHoc = 3,
    kInstallModeEnterprise = 4,
};

// Worked out on the first call (on any thread) and the same for every caller.
int32_t CorvaGetInstallMode();
// The device's integrity status for analytics; 3 would mark a rooted
// device. Nothing here inspects the device, so it is always 0.
int32_t CorvaGetDeviceStatus();
// The main bundle's "embedded.mobileprovision" as a property list; none
// when the bundle has no profile or it holds no readable property list
// (logged).
std::optional<uikit::Value> CorvaReadProvisioningProfile();

// A profile larger than this is refused unread.
constexpr size_t kProvisioningProfileMaxBytes = 16u << 20;

// The property list inside a profile's bytes: the text from the first
// "<plist" up to the first "</plist>" after it, closed again; false with the
// reason when a marker is missing or the text is no property list.
bool ReadProvisioningProfileText(const char* bytes, size_t size, uikit::Value& profile, std::string& error);
// The profile at the path; none when missing, too large or unreadable.
std::optional<uikit::Value> ReadProvisioningProfileFile(const std::string& path);
// The mode a profile (or none) stands for.
int32_t InstallModeOfProfile(const uikit::Value* profile);
