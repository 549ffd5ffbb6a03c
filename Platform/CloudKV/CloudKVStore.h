#pragma once

// The local stand-in for the cloud key-value store: string values by key in
// one file of the user's Library folder ("corva3d/CloudKeyValueStore.json").
// The file is read on first use, read again when it changed on disk, and
// written whole at every Synchronize. Another process (another "device")
// writing the file makes the store post kDidChangeExternallyNotification on
// the default notification centre, with the store as its object, from the
// store's watcher thread ("CloudKVWatch", over inotify on the folder); where
// inotify is unavailable the main run loop looks at the file once a second
// and posts on the main thread. The store's own writes post nothing, and the
// watcher never touches the values. The setting CORVA_CLOUD_STORE=off (or no
// usable Library folder) leaves no store: reads find nothing, writes are
// dropped. Main thread only, but for the notification.

#include <cstddef>
#include <map>
#include <string>

namespace CloudKV
{
inline constexpr const char* kFileName = "CloudKeyValueStore.json";
inline constexpr const char* kDidChangeExternallyNotification =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";

typedef std::map<std::string, std::string> Values;

// The default store: the notification's sender; null when there is none.
const void* DefaultStore();
bool StoreExists();

// Keys and values are well-formed UTF-8: ill-formed sequences in a key or a
// value given here stand as U+FFFD. False when the key holds no string.
bool GetString(const std::string& key, std::string& value);
void SetString(const std::string& key, const std::string& value);
// Writes the values to the file; false, reported, when it could not. A
// corrupt file found at the load is moved aside first.
bool Synchronize();

// The file's text: a JSON object of strings (members of other kinds are
// skipped; ill-formed UTF-8 in keys and values, as an escaped lone surrogate
// gives, reads as U+FFFD). False with the reason when it is not one; values
// is empty then.
bool ReadValues(const char* data, size_t size, Values& values, std::string& error);
std::string WriteValues(const Values& values);

// Ends the watcher thread and the main thread's checks, for good: the engine
// calls it before its heap stops, since the thread allocates from that heap.
// Values stay readable and writable; outside changes are no longer noticed.
void StopWatchingForShutdown();

enum class WatchMode
{
    kInotify,
    kStatCheck,
};
// The store over a folder of its own (empty: none), as if just started:
// nothing read yet, enabled, watched the given way.
void ResetForTesting(const std::string& folder, WatchMode mode = WatchMode::kInotify);
// How the store watches its file now; kStatCheck also when there is no store.
WatchMode GetWatchModeForTesting();
std::string GetFilePath();
} // namespace CloudKV
