/*
 * Ties a notification registration to the listener's lifetime and turns each delivery into one
 * queued script message.
 */
#include "Platform/UIKit/ICListener.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/SystemLog.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"

ICListener::ICListener()
{
    // The callback captures this, and the same pointer is the key the destructor unregisters with.
    // Registering before Synchronize means that changes the synchronisation reports find the
    // observer in place.
    uikit::NotificationCenter::Default().AddObserver(this, CloudKV::kDidChangeExternallyNotification,
                                                     CloudKV::DefaultStore(),
                                                     [this](const uikit::Notification&) { UpdateKVStoreItems(); });
    CloudKV::Synchronize();
    uikit::SystemLog("ICListener initialized");
}

ICListener::~ICListener()
{
    uikit::NotificationCenter::Default().RemoveObserver(this);
}

void ICListener::UpdateKVStoreItems()
{
    uikit::SystemLog("iCloud KVS Externally Modified");
    // The only work on the notifying thread: the queue hands the call to the main thread.
    QueueScriptMessage("iCloudUtility", "OnCloudUpdate", "filename.txt");
}
