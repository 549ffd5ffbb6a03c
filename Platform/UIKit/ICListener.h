#pragma once

// The listener of the iCloud key-value bridge. When the store reports that
// it was changed from outside this app, the game's "iCloudUtility" object is
// told to reload its file in the next frame.
class ICListener
{
public:
    void StoreChangedExternally();
};
