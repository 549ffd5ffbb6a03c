#include "Runtime/Platform/iOS/PlatformInputState.h"

#include "Platform/UIKit/TouchRecords.h"

// Publishes a null record pointer with a count of zero.
void ReleasePlatformInputState()
{
    PublishTouchRecords(nullptr, 0);
}
