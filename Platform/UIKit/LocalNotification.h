#pragma once

// The platform's local notification: what to show, when, and how often.
// Made through the class registry under "UILocalNotification". Texts are
// UTF-8; an empty optional is "none".

#include "Platform/UIKit/ClassRegistry.h"
#include "Platform/UIKit/TimeZone.h"
#include "Platform/UIKit/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace uikit
{
// The identifier of the calendar the system uses for dates.
const char* CurrentCalendarIdentifier();

// The platform's name of the default notification sound.
const char* DefaultNotificationSoundName();

class LocalNotification : public Object
{
public:
    // Seconds since the reference date, 1 January 2001 00:00 UTC.
    std::optional<double> fireDate;
    std::optional<TimeZone> timeZone;
    // The platform's calendar-unit value; 0 does not repeat.
    int32_t repeatInterval = 0;
    // A calendar identifier; none means the current calendar.
    std::optional<std::string> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    bool hasAction = true;
    std::optional<std::string> alertLaunchImage;
    int32_t applicationIconBadgeNumber = 0;
    std::optional<std::string> soundName;
    // A dictionary, or null for none.
    Value userInfo;
};
} // namespace uikit
