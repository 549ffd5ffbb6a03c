/*
 * Names the system calendar and default sound by constant, static strings.
 */
#include "Platform/UIKit/LocalNotification.h"

namespace uikit
{
const char* CurrentCalendarIdentifier()
{
    return "gregorian";
}

const char* DefaultNotificationSoundName()
{
    return "UILocalNotificationDefaultSoundName";
}
} // namespace uikit
