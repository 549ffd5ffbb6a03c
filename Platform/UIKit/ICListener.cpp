#include "Platform/UIKit/ICListener.h"

#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"

void ICListener::StoreChangedExternally()
{
    PrintfConsole("iCloud KVS Externally Modified\n");
    // The store may report on any thread; the queue hands the call to the main thread.
    QueueScriptMessage("iCloudUtility", "OnCloudUpdate", "filename.txt");
}
