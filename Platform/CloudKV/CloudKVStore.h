#pragma once

// The local stand-in for the cloud key-value store: string values by key in
// one file of the user's Library folder ("corva3d/CloudKeyValueStore.json").
// The file is read on first use and written whole at every Synchronize.
// Another process (another "device") writing the file is noticed by
// PollForExternalChange and reported once; the store's own writes are not.
// The setting CORVA_CLOUD_STORE=off (or no usable Library folder) leaves no
// store: reads find nothing, writes are dropped. Main thread only.

#include <string>

namespace CloudKV
{
inline constexpr const char* kFileName = "CloudKeyValueStore.json";

bool StoreExists();

// False when the key holds no string.
bool GetString(const std::string& key, std::string& value);
void SetString(const std::string& key, const std::string& value);
// Writes the values to the file; false, reported, when it could not. A
// corrupt file found at the load is moved aside first.
bool Synchronize();

// Called for each external change that PollForExternalChange finds.
typedef void (*ChangeHandler)(void* context);
void SetChangeHandler(ChangeHandler handler, void* context);
// Once per frame (the player loop's script-message phase): when a handler is
// set and the file changed since the store last read or wrote it, reads it
// again and calls the handler.
void PollForExternalChange();

// The store over a folder of its own (empty: none), as if just started:
// nothing read yet, no handler, enabled.
void ResetForTesting(const std::string& folder);
std::string GetFilePath();
} // namespace CloudKV
