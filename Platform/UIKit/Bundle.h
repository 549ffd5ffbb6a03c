#pragma once

// The application bundle: its folder (GetBundlePath), its Info.plist and the
// platform frameworks this host offers.

#include "Platform/UIKit/Value.h"

#include <mutex>
#include <string>

namespace uikit
{
class Bundle
{
public:
    // The bundle of GetBundlePath.
    static Bundle& Main();

    explicit Bundle(std::string path);

    const std::string& Path() const { return m_Path; }
    // Info.plist of the bundle folder, read on first use. A missing or
    // malformed file is logged once and reads as an empty dictionary.
    const Value& InfoDictionary() const;
    // The Info.plist value under key, or null.
    const Value* ObjectForInfoDictionaryKey(const char* key) const;
    // "<folder>/<name>.<type>" when that file exists, else "" (a type of
    // null or "" means the name alone).
    std::string PathForResource(const char* name, const char* type) const;

    // Whether the platform framework is present here: GameController (over
    // SDL2's game controllers) and QuartzCore are, GameKit (over the local
    // game-services store) is unless CORVA_GAMEKIT is "off"; Metal, AVKit,
    // AdSupport and any other are not.
    static bool IsFrameworkAvailable(const char* name);

private:
    std::string m_Path;
    mutable std::once_flag m_InfoRead;
    mutable Value m_Info;
};
} // namespace uikit
