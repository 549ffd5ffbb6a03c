#pragma once

// The engine's local and remote notification records for the scripting API.
// A local-notification wrapper owns one platform notification, made by the
// class named "UILocalNotification"; where the platform has no such class it
// holds none, and every accessor gives the neutral value (0, null, false,
// nothing). Texts are UTF-8; a null text is "none".

#include <cstdint>

namespace System
{
class Object;
}

namespace uikit
{
class LocalNotification;
class Value;
} // namespace uikit

struct CorvaLocalNotification
{
    uikit::LocalNotification* notification;
};

// A wrapper with a new platform notification (none without the class).
CorvaLocalNotification* CorvaCreateLocalNotification();
// Releases the platform notification and frees the wrapper; null does nothing.
void CorvaDestroyLocalNotification(CorvaLocalNotification* holder);

// Seconds since 1 January 2001, universal time.
double CorvaLocalNotificationGetFireDate(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetFireDate(CorvaLocalNotification* holder, double seconds);
// The zone's name in the system's zoneinfo database; an unknown name sets none.
const char* CorvaLocalNotificationGetTimeZone(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetTimeZone(CorvaLocalNotification* holder, const char* name);
// The platform's calendar-unit value.
int32_t CorvaLocalNotificationGetRepeatInterval(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetRepeatInterval(CorvaLocalNotification* holder, int32_t interval);
// A number of the calendar table; the current calendar's when none is set.
int32_t CorvaLocalNotificationGetRepeatCalendar(const CorvaLocalNotification* holder);
// A number outside the table is ignored.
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
// The user-info dictionary as a script hashtable (null when none); setting
// converts a script dictionary (null clears). A value that cannot be
// converted raises CorvaException in the calling script and keeps what was set.
System::Object* CorvaLocalNotificationGetUserInfo(const CorvaLocalNotification* holder);
void CorvaLocalNotificationSetUserInfo(CorvaLocalNotification* holder, System::Object* dictionary);

// The calendar table: numbers 0 (Gregorian) to 10 (ISO 8601) to the
// platform's calendar identifiers, 7 to 10 only on a system whose version
// compares numerically at or above "4.0". Start-up builds it once from the
// layer's system version; a rebuild replaces it.
void CorvaBuildCalendarTable(const char* systemVersion);
int32_t CorvaCalendarCount();
// Null outside the table.
const char* CorvaCalendarIdentifier(int32_t calendar);
// The number of the identifier, or -1.
int32_t CorvaCalendarNumber(const char* identifier);
// Compares version texts as numbers run by run ("10.2" after "4.0"): below
// 0, 0 or above 0.
int CorvaCompareVersions(const char* a, const char* b);

// What the shell records of a received remote notification. The texts, the
// user information and the record are the shell's, freed together by
// CorvaDestroyRemoteNotification.
struct CorvaRemoteNotification
{
    char* alertBody;
    bool hasAction;
    int32_t applicationIconBadgeNumber;
    char* soundName;
    // The platform dictionary of user information, or null.
    uikit::Value* userInfo;
};
// The record takes a copy of userInfo (null for none).
CorvaRemoteNotification* CorvaCreateRemoteNotification(const char* alertBody, bool hasAction, int32_t badgeNumber,
                                                       const char* soundName, const uikit::Value* userInfo = nullptr);
void CorvaDestroyRemoteNotification(CorvaRemoteNotification* record);
System::Object* CorvaRemoteNotificationGetUserInfo(const CorvaRemoteNotification* record);
