#pragma once

// The app shell's key-value bridge over the cloud store (CloudKVStore.h):
// the entry points the game's scripts call. Its lines go to the system log.
// Main thread.

extern "C"
{
    // True when the store exists: a new listener (replacing the kept one,
    // which stops listening first) then reports external changes to the
    // game's "iCloudUtility" object.
    bool KVSBridgeInit();
    // Stores the value and synchronises the store; a null pointer reads as
    // the empty string. Nothing without a store.
    void KVSBridgeSetString(const char* key, const char* value);
    // A copy of the stored string that the caller frees with free(); null
    // when the key holds no string or there is no store.
    char* KVSBridgeGetString(const char* key);
}
