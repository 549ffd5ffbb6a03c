#pragma once

// The listener of the iCloud key-value bridge: while it lives, each change of
// the store from outside this app tells the game's "iCloudUtility" object, in
// the next frame, to reload its file. Made and destroyed on the main thread;
// the change may be reported on any thread.
class ICListener
{
public:
    // Registers for the store's external-change notification, asks the store
    // to synchronise and logs "ICListener initialized".
    ICListener();
    // Unregisters; when it returns no report runs or follows.
    ~ICListener();
    ICListener(const ICListener&) = delete;
    ICListener& operator=(const ICListener&) = delete;

    // Logs "iCloud KVS Externally Modified" and queues the script message.
    void UpdateKVStoreItems();
};
