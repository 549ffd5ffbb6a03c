#include "Platform/UIKit/LocalNotification.h"

#include "Platform/UIKit/DeviceInfo.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

struct LocalNotificationObject
{
    double fireDate = 0.0;
    std::optional<std::string> timeZone;
    int32_t repeatInterval = 0;
    std::optional<int32_t> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    bool hasAction = true;
    std::optional<std::string> alertLaunchImage;
    int32_t badgeNumber = 0;
    std::optional<std::string> soundName;
};

namespace
{
const char* const kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                  "japanese",  "roc",      "persian", "indian", "iso8601"};
constexpr int32_t kFirstLaterCalendar = 7;

const char* Text(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

void SetText(std::optional<std::string>& text, const char* value)
{
    if (value != nullptr)
        text = value;
    else
        text.reset();
}

LocalNotificationObject* Of(const CorvaLocalNotification* holder)
{
    return holder != nullptr ? holder->notification : nullptr;
}

char* Copy(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}
} // namespace

CorvaLocalNotification* CorvaCreateLocalNotification()
{
    return new CorvaLocalNotification{new LocalNotificationObject()};
}

void CorvaDestroyLocalNotification(CorvaLocalNotification* holder)
{
    if (holder == nullptr)
        return;
    delete holder->notification;
    delete holder;
}

double CorvaLocalNotificationGetFireDate(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? n->fireDate : 0.0;
}

void CorvaLocalNotificationSetFireDate(CorvaLocalNotification* holder, double seconds)
{
    if (LocalNotificationObject* n = Of(holder))
        n->fireDate = seconds;
}

const char* CorvaLocalNotificationGetTimeZone(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? Text(n->timeZone) : nullptr;
}

void CorvaLocalNotificationSetTimeZone(CorvaLocalNotification* holder, const char* name)
{
    if (LocalNotificationObject* n = Of(holder))
        SetText(n->timeZone, name);
}

int32_t CorvaLocalNotificationGetRepeatInterval(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? n->repeatInterval : 0;
}

void CorvaLocalNotificationSetRepeatInterval(CorvaLocalNotification* holder, int32_t interval)
{
    if (LocalNotificationObject* n = Of(holder))
        n->repeatInterval = interval;
}

int32_t CorvaLocalNotificationGetRepeatCalendar(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? n->repeatCalendar.value_or(0) : 0;
}

void CorvaLocalNotificationSetRepeatCalendar(CorvaLocalNotification* holder, int32_t calendar)
{
    LocalNotificationObject* n = Of(holder);
    if (n != nullptr && calendar >= 0 && calendar < CorvaCalendarCount())
        n->repeatCalendar = calendar;
}

const char* CorvaLocalNotificationGetAlertBody(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? Text(n->alertBody) : nullptr;
}

void CorvaLocalNotificationSetAlertBody(CorvaLocalNotification* holder, const char* text)
{
    if (LocalNotificationObject* n = Of(holder))
        SetText(n->alertBody, text);
}

const char* CorvaLocalNotificationGetAlertAction(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? Text(n->alertAction) : nullptr;
}

void CorvaLocalNotificationSetAlertAction(CorvaLocalNotification* holder, const char* text)
{
    if (LocalNotificationObject* n = Of(holder))
        SetText(n->alertAction, text);
}

bool CorvaLocalNotificationGetHasAction(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr && n->hasAction;
}

void CorvaLocalNotificationSetHasAction(CorvaLocalNotification* holder, bool hasAction)
{
    if (LocalNotificationObject* n = Of(holder))
        n->hasAction = hasAction;
}

const char* CorvaLocalNotificationGetAlertLaunchImage(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? Text(n->alertLaunchImage) : nullptr;
}

void CorvaLocalNotificationSetAlertLaunchImage(CorvaLocalNotification* holder, const char* name)
{
    if (LocalNotificationObject* n = Of(holder))
        SetText(n->alertLaunchImage, name);
}

int32_t CorvaLocalNotificationGetApplicationIconBadgeNumber(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? n->badgeNumber : 0;
}

void CorvaLocalNotificationSetApplicationIconBadgeNumber(CorvaLocalNotification* holder, int32_t number)
{
    if (LocalNotificationObject* n = Of(holder))
        n->badgeNumber = number < 0 ? 0 : number;
}

const char* CorvaLocalNotificationGetSoundName(const CorvaLocalNotification* holder)
{
    const LocalNotificationObject* n = Of(holder);
    return n != nullptr ? Text(n->soundName) : nullptr;
}

void CorvaLocalNotificationSetSoundName(CorvaLocalNotification* holder, const char* name)
{
    if (LocalNotificationObject* n = Of(holder))
        SetText(n->soundName, name);
}

const char* CorvaLocalNotificationDefaultSoundName()
{
    return "UILocalNotificationDefaultSoundName";
}

int32_t CorvaCalendarCount()
{
    static const int32_t count = std::atoi(CorvaGetSystemVersion()) >= 4
                                     ? int32_t(sizeof(kCalendars) / sizeof(kCalendars[0]))
                                     : kFirstLaterCalendar;
    return count;
}

const char* CorvaCalendarIdentifier(int32_t calendar)
{
    return calendar >= 0 && calendar < CorvaCalendarCount() ? kCalendars[calendar] : nullptr;
}

CorvaRemoteNotification* CorvaCreateRemoteNotification(const char* alertBody, bool hasAction, int32_t badgeNumber,
                                                       const char* soundName)
{
    CorvaRemoteNotification* record = static_cast<CorvaRemoteNotification*>(std::calloc(1, sizeof(*record)));
    if (record == nullptr)
        return nullptr;
    record->alertBody = Copy(alertBody);
    record->hasAction = hasAction;
    record->applicationIconBadgeNumber = badgeNumber;
    record->soundName = Copy(soundName);
    return record;
}

void CorvaDestroyRemoteNotification(CorvaRemoteNotification* record)
{
    if (record == nullptr)
        return;
    std::free(record->alertBody);
    std::free(record->soundName);
    std::free(record);
}
