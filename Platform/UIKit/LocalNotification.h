#pragma once

// The shell's local and remote notification records. A local-notification
// holder owns one platform notification; every accessor gives the neutral
// value (0, null, false, nothing) when the holder holds none. Texts are
// UTF-8; a null text is "none".

#include <cstdint>

struct LocalNotificationObject;

struct CorvaLocalNotification
{
    LocalNotificationObject* notification;
};

// A holder with a new platform notification.
CorvaLocalNotification* CorvaCreateLocalNotification();
// Releases the platform notification and frees the holder; null does nothing.
void CorvaDestroyLocalNotification(CorvaLocalNotification* holder);

// Seconds since 1 January 2001, universal time.
double CorvaLocalNotificationGetFireDate(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetFireDate(CorvaLocalNotification* holder, double seconds);
const char* CorvaLocalNotificationGetTimeZone(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetTimeZone(CorvaLocalNotification* holder, const char* name);
// The platform's calendar-unit value.
int32_t CorvaLocalNotificationGetRepeatInterval(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetRepeatInterval(CorvaLocalNotification* holder, int32_t interval);
// An index into the calendar table; the current calendar's (0) when none is set.
int32_t CorvaLocalNotificationGetRepeatCalendar(const CorvaLocalNotification* holder);
// An index outside the table is ignored.
void CorvaLocalNotificationSetRepeatCalendar(CorvaLocalNotification* holder, int32_t calendar);
const char* CorvaLocalNotificationGetAlertBody(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetAlertBody(CorvaLocalNotification* holder, const char* text);
const char* CorvaLocalNotificationGetAlertAction(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetAlertAction(CorvaLocalNotification* holder, const char* text);
bool CorvaLocalNotificationGetHasAction(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetHasAction(CorvaLocalNotification* holder, bool hasAction);
const char* CorvaLocalNotificationGetAlertLaunchImage(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetAlertLaunchImage(CorvaLocalNotification* holder, const char* name);
int32_t CorvaLocalNotificationGetApplicationIconBadgeNumber(const CorvaLocalNotification* holder);
// A negative number is stored as 0.
void CorvaLocalNotificationSetApplicationIconBadgeNumber(CorvaLocalNotification* holder, int32_t number);
const char* CorvaLocalNotificationGetSoundName(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetSoundName(CorvaLocalNotification* holder, const char* name);
const char* CorvaLocalNotificationDefaultSoundName();

// The calendar identifiers by number: 0 Gregorian to 10 ISO 8601; 7 to 10
// only on a system whose version is at least 4.0.
int32_t CorvaCalendarCount();
const char* CorvaCalendarIdentifier(int32_t calendar);

// What the shell records of a received remote notification. The texts and
// the record are the shell's, freed together by CorvaDestroyRemoteNotification.
struct CorvaRemoteNotification
{
    char* alertBody;
    bool hasAction;
    int32_t applicationIconBadgeNumber;
    char* soundName;
    // The platform dictionary of user information; none on this host.
    void* userInfo;
};
CorvaRemoteNotification* CorvaCreateRemoteNotification(const char* alertBody, bool hasAction, int32_t badgeNumber,
                                                       const char* soundName);
void CorvaDestroyRemoteNotification(CorvaRemoteNotification* record);
