#pragma once

// The player's preferences: named integers and texts kept between runs in one
// file of the user's config folder ("corva3d/PlayerPrefs.json"). Values are
// read from the file on first use and written by Sync. Main thread only.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace PlayerPrefs
{
// The stored key of a preference key: every "@" becomes "_".
std::string MakeKey(const std::string& key);

// Both always succeed.
bool SetInt(const std::string& key, int32_t value);
bool SetString(const std::string& key, const std::string& value);
// The stored integer; the default for a missing key, a text, or a value of
// any other kind (a hand-edited float or boolean).
int32_t GetInt(const std::string& key, int32_t defaultValue);
// The stored text; the default for anything else.
std::string GetString(const std::string& key, const std::string& defaultValue);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
// Writes the values to the file now: a temporary file in the same folder,
// synced, then renamed over the old one. A failure is reported naming the
// file, keeps the values in memory and leaves the old file whole.
bool Sync();
// Sync when a value was set or deleted since the values were read or last
// written; true when there was nothing to write.
bool SyncIfChanged();

// The folder the file lives in; an empty folder (the default) is the config
// folder. Drops the values in memory: the next use reads the new folder's file.
void SetFolderForTesting(const std::string& folder);
std::string GetFilePath();

// One stored value; kinds other than integers and texts come from hand
// edits and are kept as their JSON text, byte for byte as the file held it.
struct Value
{
    enum Kind
    {
        kInteger,
        kText,
        kOther,
    };
    Kind kind = kInteger;
    int64_t integer = 0;
    // The text, or the JSON text of another kind.
    std::string text;

    bool operator==(const Value& other) const = default;
};
typedef std::map<std::string, Value> Values;

// The file's form: one JSON object of the stored keys. Reading refuses
// anything else (malformed JSON, another top-level value, invalid UTF-8, a
// key given twice) with the reason. Writing what was read gives back the
// bytes of every value but integers and texts.
bool ReadValues(const char* data, size_t size, Values& values, std::string& error);
std::string WriteValues(const Values& values);
} // namespace PlayerPrefs

// Conversions between the engine's strings and the platform's (UTF-8 texts;
// a null pointer stands for nil). Text that is not valid UTF-8 converts to
// the empty string.
core::string ToCoreString(const std::string* text);
std::string ToNSString(const core::string& text);
std::string CStringToNSString(const char* text);
