/*
 * Answers questions about the device and the application's folders, and sets the backup attribute
 * of files. String answers mostly go through a function-local KeptCString, whose Keep publishes
 * one copy that all threads then share. The storyboard name and the font table use call_once
 * instead, and the processor count a plain atomic. Callers get pointers into this kept storage and
 * must not free them.
 */
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/BackupExclusion.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/DocumentsFolder.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Platform/UIKit/VendorIdentifier.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// A call to CorvaSetFileFlags touches the backup attribute only if its mask selects one of these
// two bits.
constexpr uint32_t kBackupFlags = 1u | 8u;

const char* const kFallbackFontNames[kFallbackFontNameCount] = {
    "Hiragino Kaku Gothic ProN",
    "Heiti TC",
    "Heiti SC",
    "Apple SD Gothic Neo",
    ".Sukhumvit Set UI",
    "AppleGothic",
    "Noto Sans Yi",
    "Helvetica",
    "Helvetica Neue",
    "Arial Hebrew",
    "Kohinoor Devanagari",
    "Kohinoor Bangla",
    "Kohinoor Telugu",
    "Lao Sangam MN",
    "Geeza Pro",
    ".LastResort",
};
// Both lists reorder the first four default names, so writing one over the start of the table
// neither drops nor repeats a font.
const char* const kKoreanFirst[4] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
const char* const kChineseFirst[4] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};

// Turns an empty answer into null, which Keep does not store.
const char* NullIfEmpty(const char* text)
{
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}
} // namespace

const char* KeptCString::Keep(const char* answer)
{
    if (answer == nullptr)
        return nullptr;
    // The answer may live in storage that its source reuses, so a private copy is kept.
    char* copy = strdup(answer);
    if (copy == nullptr)
        return nullptr;
    // Only the first thread finds null and installs its copy. For a later one the failed exchange
    // writes the kept pointer into this variable, which is why it can be returned after the losing
    // copy is freed.
    const char* expected = nullptr;
    if (m_Text.compare_exchange_strong(expected, copy, std::memory_order_acq_rel))
        return copy;
    // Another thread kept its answer first.
    std::free(copy);
    return expected;
}

const char* CorvaGetAppContentsPath()
{
    static KeptCString kept;
    return kept.Get([] { return NullIfEmpty(GetBundlePath()); });
}

const char* CorvaGetDocumentsPath()
{
    static KeptCString kept;
    return kept.Get([] { return NullIfEmpty(GetDocumentsFolder()); });
}

const char* CorvaGetLibraryPath()
{
    static KeptCString kept;
    return kept.Get([] { return NullIfEmpty(GetLibraryFolder()); });
}

const char* CorvaGetCachesPath()
{
    static KeptCString kept;
    return kept.Get([] { return NullIfEmpty(GetCachesFolder()); });
}

bool CorvaSetExcludeFromBackup(const char* path, bool exclude)
{
    return uikit::SetExcludedFromBackup(path, exclude) == uikit::BackupExclusionResult::kDone;
}

bool CorvaSetFileFlags(const char* path, uint32_t mask, uint32_t flags)
{
    // Clearing a selected flag removes the attribute too: a file stays out
    // of backups only while its flags say so.
    if ((mask & kBackupFlags) == 0)
        return true;
    // With mask 9 and flags 8 the file is excluded; with mask 8 and flags 1 the result is 0,
    // because the set bit is not selected, and the attribute is removed.
    const bool exclude = (flags & mask & kBackupFlags) != 0;
    // Any result but kFailed counts as success here, while CorvaSetExcludeFromBackup accepts only
    // kDone.
    return uikit::SetExcludedFromBackup(path, exclude) != uikit::BackupExclusionResult::kFailed;
}

const char* CorvaGetAdvertisingIdentifier()
{
    return nullptr;
}

bool CorvaIsAdvertisingTrackingEnabled()
{
    return false;
}

const char* CorvaGetVendorIdentifier()
{
    static KeptCString kept;
    return kept.Get([] { return uikit::IdentifierForVendor(); });
}

const char* CorvaGetDeviceUniqueIdentifier()
{
    static KeptCString kept;
    // Taken from the vendor identifier, so the two are the same text.
    return kept.Get([] { return CorvaGetVendorIdentifier(); });
}

const char* CorvaGetDeviceName()
{
    static KeptCString kept;
    return kept.Get([] { return uikit::Device::Current().Name(); });
}

bool IsIPhoneMachine(const char* machine)
{
    // Matches the first six characters, case included: "iPhone12,1" passes, "iPad8,1" does not,
    // and null answers false.
    return machine != nullptr && std::strncmp(machine, "iPhone", 6) == 0;
}

bool CorvaIsIPhone()
{
    static const bool isIPhone = IsIPhoneMachine(CorvaGetDeviceModel());
    return isIPhone;
}

int32_t CorvaGetProcessorCount()
{
    static std::atomic<int32_t> kept{0};
    int32_t count = kept.load(std::memory_order_relaxed);
    // Zero or less means not known yet. Such a count is returned but not kept, so the next call
    // asks again. Threads that race here at worst each ask once, which is why relaxed order is
    // enough.
    if (count <= 0)
    {
        count = int32_t(systeminfo::GetProcessorCount());
        if (count > 0)
            kept.store(count, std::memory_order_relaxed);
    }
    return count;
}

const char* CorvaGetPreferredLanguage()
{
    static KeptCString kept;
    return kept.Get([] { return PreferredLanguageFromEnvironment(); });
}

bool IsStylusCapableGeneration(int32_t generation)
{
    // An exact list and not a range: 31 lies between two listed values and answers false.
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

bool CorvaIsStylusCapableGeneration()
{
    return IsStylusCapableGeneration(CorvaGetDeviceGeneration());
}

const char* CorvaGetLaunchStoryboardName()
{
    static std::once_flag asked;
    static const char* name = nullptr;
    // The lookup runs once even when it finds nothing, so a missing or non-string entry stays null
    // for the life of the process.
    std::call_once(asked,
                   []
                   {
                       const uikit::Value* value =
                           uikit::Bundle::Main().ObjectForInfoDictionaryKey("UILaunchStoryboardName");
                       if (value != nullptr && value->IsString())
                           name = strdup(value->Text().c_str());
                   });
    return name;
}

void FallbackFontNamesForLanguage(const char* language, const char* names[kFallbackFontNameCount + 1])
{
    for (int i = 0; i < kFallbackFontNameCount; ++i)
        names[i] = kFallbackFontNames[i];
    // Ends the list for callers that walk it, which is why the array needs one slot more than
    // there are names.
    names[kFallbackFontNameCount] = nullptr;
    const char* const* first = nullptr;
    // Only the first two letters count, so "ko-KR" and "zh-Hans" both match. A null or other
    // language keeps the default order.
    if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        first = kKoreanFirst;
    else if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        first = kChineseFirst;
    if (first != nullptr)
        for (int i = 0; i < 4; ++i)
            names[i] = first[i];
}

const char* const* CorvaGetFallbackFontNames()
{
    static std::once_flag made;
    static const char* names[kFallbackFontNameCount + 1];
    // The order is fixed by the preferred language at the first call; a later change of language
    // does not alter the table.
    std::call_once(made, [] { FallbackFontNamesForLanguage(CorvaGetPreferredLanguage(), names); });
    return names;
}
