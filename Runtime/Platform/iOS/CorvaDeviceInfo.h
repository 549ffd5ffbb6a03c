#pragma once

// The engine's questions about the device, the system, the user and the
// standard folders, beyond those of Platform/UIKit/DeviceInfo.h. Text
// answers that cannot change during a run are duplicated once and kept for
// the rest of it; a null answer is asked again on the next call.

#include <atomic>
#include <cstdint>
#include <string>

// The bundle's folder, and the user's documents, library and caches folders.
const char* CorvaGetAppContentsPath();
const char* CorvaGetDocumentsPath();
const char* CorvaGetLibraryPath();
const char* CorvaGetCachesPath();

// Sets (exclude) or removes the file's backup-exclusion attribute; whether
// that worked. Removing an attribute the file does not have fails.
bool CorvaSetExcludeFromBackup(const char* path, bool exclude);
// The file system's flag setter: when the mask selects flag 1 or 8, the
// attribute is set when the flags hold a selected one of them and removed
// otherwise, and the answer is whether that worked (nothing to remove is
// what was asked for); any other mask succeeds without doing anything.
bool CorvaSetFileFlags(const char* path, uint32_t mask, uint32_t flags);

// This host has no advertising framework: no identifier, no tracking.
const char* CorvaGetAdvertisingIdentifier();
bool CorvaIsAdvertisingTrackingEnabled();
// The identifier for vendor (see Platform/UIKit/VendorIdentifier.h), kept.
const char* CorvaGetVendorIdentifier();
const char* CorvaGetDeviceUniqueIdentifier();

// The device's (the host's) name.
const char* CorvaGetDeviceName();
// Whether the machine string starts with "iPhone"; kept.
bool IsIPhoneMachine(const char* machine);
bool CorvaIsIPhone();
// Kept once above 0.
int32_t CorvaGetProcessorCount();

// The user's preferred language as a tag ("pt-BR"), or null.
const char* CorvaGetPreferredLanguage();

// Generations 27, 30, 35 and 36 take a stylus.
bool IsStylusCapableGeneration(int32_t generation);
bool CorvaIsStylusCapableGeneration();

// Info.plist's "UILaunchStoryboardName", or null; asked once.
const char* CorvaGetLaunchStoryboardName();

// The 16 system fallback font names, null-terminated. The first four are
// ordered for the preferred language of the first call.
constexpr int kFallbackFontNameCount = 16;
const char* const* CorvaGetFallbackFontNames();
// The list for a language (null: none), into names[0..16].
void FallbackFontNamesForLanguage(const char* language, const char* names[kFallbackFontNameCount + 1]);

// One kept text answer: the first answer of find that is not null (or, for
// a std::string, not empty), duplicated and held for the rest of the run
// (never freed). Until there is one, every call asks again. Safe on any
// thread: of two first answers one is kept.
class KeptCString
{
public:
    template <class Find> const char* Get(Find find)
    {
        if (const char* kept = m_Text.load(std::memory_order_acquire))
            return kept;
        return Keep(find());
    }

private:
    const char* Keep(const char* answer);
    const char* Keep(const std::string& answer) { return Keep(answer.empty() ? nullptr : answer.c_str()); }

    std::atomic<const char*> m_Text{nullptr};
};
