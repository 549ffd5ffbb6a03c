/*
 * Answers fixed facts about this player and maps a system-language index to its code.
 */
#include "Runtime/Player/PlatformIdentity.h"

#include <iterator>

namespace
{
constexpr int32_t kIPhonePlayer = 8;

// The position is the key: index 10 gives "en" and index 39, the last, gives "vi". An entry
// inserted midway would shift all the codes after it.
constexpr const char* kLanguageCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
                                          "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
                                          "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
                                          "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
} // namespace

int32_t GetRuntimePlatform()
{
    return kIPhonePlayer;
}

const char* GetPlatformName()
{
    return "iPhonePlayer";
}

bool PlatformSupportsFeatureA()
{
    return true;
}

bool PlatformSupportsFeatureB()
{
    return true;
}

const char* GetLanguageCode(uint32_t systemLanguage)
{
    // The index is unsigned, so a negative number converted by the caller becomes very large and
    // falls outside the table too.
    return systemLanguage < std::size(kLanguageCodes) ? kLanguageCodes[systemLanguage] : "";
}
