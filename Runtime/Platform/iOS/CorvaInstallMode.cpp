/*
 * Works out how the application was installed from the provisioning profile in its bundle. The
 * file is checked and read whole, the property list is cut out of the bytes around it, and three
 * of its entries decide the mode. A profile that is absent or cannot be read ends up as the store
 * mode. CorvaGetInstallMode does this once and keeps the answer for the run.
 */
#include "Runtime/Platform/iOS/CorvaInstallMode.h"

#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace
{
const char kOpenMarker[] = "<plist";
const char kCloseMarker[] = "</plist>";

// A null value, or one that is not a number such as the text "true", counts as false.
bool IsTrue(const uikit::Value* value)
{
    return value != nullptr && value->IsNumber() && value->BoolValue();
}
} // namespace

bool ReadProvisioningProfileText(const char* bytes, size_t size, uikit::Value& profile, std::string& error)
{
    profile = uikit::Value();
    // Each byte is one Latin-1 character, and the text goes back to Latin-1
    // before it is parsed: scanning the bytes is the same, and they reach the
    // property-list reader as they are.
    const std::string_view text(bytes, size);
    const size_t begin = text.find(kOpenMarker);
    if (begin == std::string_view::npos)
    {
        error = "no \"<plist\" in it";
        return false;
    }
    // Searched from the opening marker on, so a closing marker among the bytes before it is
    // ignored.
    const size_t end = text.find(kCloseMarker, begin);
    if (end == std::string_view::npos)
    {
        error = "no \"</plist>\" after its \"<plist\"";
        return false;
    }
    // The cut stops before the closing marker, which is then added back. In xx<plist>A</plist>yy
    // begin is 2 and end is 10, so the 8 bytes <plist>A are taken and the document becomes
    // <plist>A</plist>.
    std::string document(text.substr(begin, end - begin));
    document += kCloseMarker;
    return uikit::ReadPropertyList(document.data(), document.size(), profile, error);
}

std::optional<uikit::Value> ReadProvisioningProfileFile(const std::string& path)
{
    struct stat info;
    // No file is an ordinary case and gives no log line, unlike the failures below.
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // Looked at before opening, so a folder, a pipe or an oversized file is turned away without
    // being read into memory.
    if (!S_ISREG(info.st_mode) || uint64_t(info.st_size) > kProvisioningProfileMaxBytes)
    {
        LogReportFormat(kLogModeError, 0, "Provisioning profile '%s' is no file of at most %zu bytes; not read",
                        path.c_str(), kProvisioningProfileMaxBytes);
        return std::nullopt;
    }
    std::string data;
    std::string error;
    const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
    if (read != AtomicFile::ReadResult::kRead)
    {
        if (read == AtomicFile::ReadResult::kFailed)
            LogReportFormat(kLogModeError, 0, "Provisioning profile '%s' cannot be read: %s", path.c_str(),
                            error.c_str());
        return std::nullopt;
    }
    // It may have grown since the size was looked at.
    if (data.size() > kProvisioningProfileMaxBytes)
    {
        LogReportFormat(kLogModeError, 0, "Provisioning profile '%s' is larger than %zu bytes; not read", path.c_str(),
                        kProvisioningProfileMaxBytes);
        return std::nullopt;
    }
    uikit::Value profile;
    if (!ReadProvisioningProfileText(data.data(), data.size(), profile, error))
    {
        LogReportFormat(kLogModeError, 0, "Provisioning profile '%s' holds no property list (%s)", path.c_str(),
                        error.c_str());
        return std::nullopt;
    }
    return profile;
}

std::optional<uikit::Value> CorvaReadProvisioningProfile()
{
    const std::string path = uikit::Bundle::Main().PathForResource("embedded", "mobileprovision");
    if (path.empty())
        return std::nullopt;
    return ReadProvisioningProfileFile(path);
}

int32_t InstallModeOfProfile(const uikit::Value* profile)
{
    if (profile == nullptr)
        return kInstallModeStore;
    // The order decides: this entry wins even when a device list is present. Otherwise a non-empty
    // device list gives development when get-task-allow is true and ad hoc when it is not, while
    // an empty list gives store.
    if (IsTrue(profile->Find("ProvisionsAllDevices")))
        return kInstallModeEnterprise;
    const uikit::Value* devices = profile->Find("ProvisionedDevices");
    if (devices == nullptr || !devices->IsArray() || devices->Count() == 0)
        return kInstallModeStore;
    const uikit::Value* entitlements = profile->Find("Entitlements");
    const bool debuggable =
        entitlements != nullptr && entitlements->IsDictionary() && IsTrue(entitlements->Find("get-task-allow"));
    return debuggable ? kInstallModeDevelopment : kInstallModeAdHoc;
}

int32_t CorvaGetInstallMode()
{
    static std::once_flag worked;
    static int32_t mode = kInstallModeStore;
    // Concurrent first callers wait here until the mode is set, so none of them returns the
    // initial value early. A failed read is kept as well and not tried again.
    std::call_once(worked,
                   []
                   {
                       const std::optional<uikit::Value> profile = CorvaReadProvisioningProfile();
                       mode = InstallModeOfProfile(profile ? &*profile : nullptr);
                   });
    return mode;
}

int32_t CorvaGetDeviceStatus()
{
    return 0;
}
