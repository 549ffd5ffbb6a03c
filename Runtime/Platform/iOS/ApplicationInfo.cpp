/*
 * Answers the application's identifier, version and installer name from the main bundle's
 * Info.plist and the install mode. The getters share one path: each hands its lookup to Cached,
 * which runs it only for an empty cache string. The caller owns that string, so nothing is
 * remembered here between calls.
 */
#include "Runtime/Platform/iOS/ApplicationInfo.h"

#include "Platform/UIKit/Bundle.h"
#include "Runtime/Platform/iOS/CorvaInstallMode.h"

namespace
{
const uikit::Value* InfoString(const char* key)
{
    const uikit::Value* value = uikit::Bundle::Main().ObjectForInfoDictionaryKey(key);
    // A key that holds something other than a string counts as missing.
    return value != nullptr && value->IsString() ? value : nullptr;
}

template <class Find> core::string Cached(core::string& cache, Find find)
{
    if (cache.empty())
    {
        const std::string found = find();
        cache.assign(found.data(), found.size());
    }
    return cache;
}
} // namespace

core::string GetApplicationIdentifier(core::string& cache)
{
    return Cached(cache,
                  []
                  {
                      const uikit::Value* identifier = InfoString("CFBundleIdentifier");
                      return identifier != nullptr ? identifier->Text() : std::string();
                  });
}

core::string GetApplicationVersion(core::string& cache)
{
    return Cached(cache,
                  []
                  {
                      const uikit::Value* version = InfoString("CFBundleShortVersionString");
                      // Only a missing or non-string short version falls through to this key; one
                      // that is present but empty is taken as it is.
                      if (version == nullptr)
                          version = InfoString("CFBundleVersion");
                      return version != nullptr ? version->Text() : std::string();
                  });
}

core::string GetInstallerName(core::string& cache)
{
    return Cached(cache, []
                  { return CorvaGetInstallMode() == kInstallModeStore ? std::string("Apple Store") : std::string(); });
}
