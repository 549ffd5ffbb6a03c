/*
 * Gives the scripting API plain C access to a platform local notification, a record for a received
 * remote one, and the table that turns calendar numbers into platform identifiers. The local
 * accessors go through NotificationOf, so a null wrapper and a wrapper without a notification take
 * the same neutral path. The repeat-calendar accessors also use the table, whose size depends on
 * the system version and is settled at start-up or on first use. User information is converted
 * between script and platform dictionaries in the accessors, while the records keep the platform
 * form.
 */
#include "Runtime/Platform/iOS/CorvaLocalNotification.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/PlatformValues.h"

#include "Platform/UIKit/ClassRegistry.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/LocalNotification.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
// The position is the calendar's number, so the order is fixed: 0 is "gregorian", 6 is "japanese",
// 7 is "roc". Entries held back before version 4.0 must stay at the end, because an older system
// is served by a shorter count over the same array.
const char* const kCalendarIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                            "japanese",  "roc",      "persian", "indian", "iso8601"};
constexpr int32_t kCalendarsBeforeVersion4 = 7;

// How many leading entries of kCalendarIdentifiers are in use; below 0 means not built yet, which
// CorvaCalendarCount takes as the sign to build.
int32_t s_CalendarCount = -1;

void BuildCalendarTableAtStartup(void*)
{
    CorvaBuildCalendarTable(CorvaGetSystemVersion());
}

RegisterRuntimeInitializeAndCleanup s_CalendarTableRegistration(&BuildCalendarTableAtStartup, nullptr);

// The pointer is into the stored string, so it holds only until that text is set again or the
// notification is destroyed.
const char* OptionalText(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

// Null and "" differ here: null removes the text, so the getter answers null again, while "" is
// kept as an empty text.
void SetOptionalText(std::optional<std::string>& text, const char* value)
{
    if (value != nullptr)
        text = value;
    else
        text.reset();
}

uikit::LocalNotification* NotificationOf(const CorvaLocalNotification* holder)
{
    return holder != nullptr ? holder->notification : nullptr;
}

// The copy comes from malloc and goes back through free in CorvaDestroyRemoteNotification. The
// size counts the terminator, so "abc" takes 4 bytes; null comes back for a null text and also
// when malloc fails.
char* CopyNotificationText(const char* text)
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
    std::unique_ptr<uikit::Object> made = uikit::MakeObjectOfClass("UILocalNotification");
    auto* notification = dynamic_cast<uikit::LocalNotification*>(made.get());
    // Ownership leaves the unique_ptr only when the cast succeeded; an object of another type is
    // still destroyed here, and the wrapper then holds null.
    if (notification != nullptr)
        made.release();
    return new CorvaLocalNotification{notification};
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
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? n->fireDate.value_or(0.0) : 0.0;
}

void CorvaLocalNotificationSetFireDate(CorvaLocalNotification* holder, double seconds)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->fireDate = seconds;
}

const char* CorvaLocalNotificationGetTimeZone(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr && n->timeZone ? n->timeZone->Name().c_str() : nullptr;
}

void CorvaLocalNotificationSetTimeZone(CorvaLocalNotification* holder, const char* name)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->timeZone = name != nullptr ? uikit::TimeZone::Named(name) : std::nullopt;
}

int32_t CorvaLocalNotificationGetRepeatInterval(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? n->repeatInterval : 0;
}

void CorvaLocalNotificationSetRepeatInterval(CorvaLocalNotification* holder, int32_t interval)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->repeatInterval = interval;
}

int32_t CorvaLocalNotificationGetRepeatCalendar(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    if (n == nullptr)
        return 0;
    // Can be -1 even with a notification: an identifier beyond the table's count, such as a
    // current calendar of "indian" when only 7 entries are in use, has no number.
    return CorvaCalendarNumber(n->repeatCalendar ? n->repeatCalendar->c_str() : uikit::CurrentCalendarIdentifier());
}

void CorvaLocalNotificationSetRepeatCalendar(CorvaLocalNotification* holder, int32_t calendar)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    if (n != nullptr && calendar >= 0 && calendar < CorvaCalendarCount())
        n->repeatCalendar = CorvaCalendarIdentifier(calendar);
}

const char* CorvaLocalNotificationGetAlertBody(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? OptionalText(n->alertBody) : nullptr;
}

void CorvaLocalNotificationSetAlertBody(CorvaLocalNotification* holder, const char* text)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        SetOptionalText(n->alertBody, text);
}

const char* CorvaLocalNotificationGetAlertAction(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? OptionalText(n->alertAction) : nullptr;
}

void CorvaLocalNotificationSetAlertAction(CorvaLocalNotification* holder, const char* text)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        SetOptionalText(n->alertAction, text);
}

bool CorvaLocalNotificationGetHasAction(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr && n->hasAction;
}

void CorvaLocalNotificationSetHasAction(CorvaLocalNotification* holder, bool hasAction)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->hasAction = hasAction;
}

const char* CorvaLocalNotificationGetAlertLaunchImage(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? OptionalText(n->alertLaunchImage) : nullptr;
}

void CorvaLocalNotificationSetAlertLaunchImage(CorvaLocalNotification* holder, const char* name)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        SetOptionalText(n->alertLaunchImage, name);
}

int32_t CorvaLocalNotificationGetApplicationIconBadgeNumber(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? n->applicationIconBadgeNumber : 0;
}

void CorvaLocalNotificationSetApplicationIconBadgeNumber(CorvaLocalNotification* holder, int32_t number)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        n->applicationIconBadgeNumber = number < 0 ? 0 : number;
}

const char* CorvaLocalNotificationGetSoundName(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    return n != nullptr ? OptionalText(n->soundName) : nullptr;
}

void CorvaLocalNotificationSetSoundName(CorvaLocalNotification* holder, const char* name)
{
    if (uikit::LocalNotification* n = NotificationOf(holder))
        SetOptionalText(n->soundName, name);
}

const char* CorvaLocalNotificationDefaultSoundName()
{
    return uikit::DefaultNotificationSoundName();
}

System::Object* CorvaLocalNotificationGetUserInfo(const CorvaLocalNotification* holder)
{
    const uikit::LocalNotification* n = NotificationOf(holder);
    if (n == nullptr || n->userInfo.IsNull())
        return nullptr;
    return CorvaPlatformToScriptDictionary(n->userInfo);
}

void CorvaLocalNotificationSetUserInfo(CorvaLocalNotification* holder, System::Object* dictionary)
{
    uikit::LocalNotification* n = NotificationOf(holder);
    // Leaving before the conversion means that without a notification nothing is raised, whatever
    // the dictionary holds.
    if (n == nullptr)
        return;
    // Converted whole before it replaces the old dictionary: a failure raises
    // and leaves what was set.
    uikit::Value converted = dictionary != nullptr ? CorvaScriptToPlatformDictionary(dictionary) : uikit::Value();
    n->userInfo = std::move(converted);
}

// Walks both texts together, comparing digit runs by value and everything else byte by byte.
// "10.2" against "4.0" gives 1 on the first run, because 10 has more digits than 4. A null text
// counts as empty, and a text that ends first is the lower one, so "4" sorts before "4.0".
int CorvaCompareVersions(const char* a, const char* b)
{
    const char* x = a != nullptr ? a : "";
    const char* y = b != nullptr ? b : "";
    while (*x != '\0' || *y != '\0')
    {
        const bool xDigit = *x >= '0' && *x <= '9';
        const bool yDigit = *y >= '0' && *y <= '9';
        if (xDigit && yDigit)
        {
            // Leading zeros go first so that length can stand for size: "4.01" and "4.1" compare
            // equal. A run of only zeros becomes empty, which ranks below a run with a nonzero
            // digit.
            while (*x == '0')
                ++x;
            while (*y == '0')
                ++y;
            const char* xEnd = x;
            const char* yEnd = y;
            while (*xEnd >= '0' && *xEnd <= '9')
                ++xEnd;
            while (*yEnd >= '0' && *yEnd <= '9')
                ++yEnd;
            // Without leading zeros the longer run is the larger number, so no run is turned into
            // an integer and none can overflow.
            if (xEnd - x != yEnd - y)
                return xEnd - x < yEnd - y ? -1 : 1;
            // With equal lengths the digit order is the numeric order; the length limit keeps
            // strncmp inside the run, since more text may follow.
            const int digits = std::strncmp(x, y, size_t(xEnd - x));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            x = xEnd;
            y = yEnd;
            continue;
        }
        // The end of one text differs from whatever the other still has, so the function returns
        // here before either pointer steps past its terminator. The unsigned casts make bytes
        // above 0x7F sort after ASCII whether or not char is signed.
        if (*x != *y)
            return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y) ? -1 : 1;
        ++x;
        ++y;
    }
    return 0;
}

void CorvaBuildCalendarTable(const char* systemVersion)
{
    // Version "4.0" itself gets all 11 entries; "3.2" gets the first 7.
    s_CalendarCount = CorvaCompareVersions(systemVersion, "4.0") >= 0
                          ? int32_t(sizeof(kCalendarIdentifiers) / sizeof(kCalendarIdentifiers[0]))
                          : kCalendarsBeforeVersion4;
}

int32_t CorvaCalendarCount()
{
    // Programs that never run the start-up list build it on first use.
    if (s_CalendarCount < 0)
        CorvaBuildCalendarTable(CorvaGetSystemVersion());
    return s_CalendarCount;
}

const char* CorvaCalendarIdentifier(int32_t calendar)
{
    // The check uses the count in use, not the array's length, so number 8 gives null on an older
    // system although the array holds "persian" there.
    return calendar >= 0 && calendar < CorvaCalendarCount() ? kCalendarIdentifiers[calendar] : nullptr;
}

int32_t CorvaCalendarNumber(const char* identifier)
{
    if (identifier == nullptr)
        return -1;
    for (int32_t i = 0, count = CorvaCalendarCount(); i < count; ++i)
        if (std::strcmp(kCalendarIdentifiers[i], identifier) == 0)
            return i;
    return -1;
}

CorvaRemoteNotification* CorvaCreateRemoteNotification(const char* alertBody, bool hasAction, int32_t badgeNumber,
                                                       const char* soundName, const uikit::Value* userInfo)
{
    CorvaRemoteNotification* record = static_cast<CorvaRemoteNotification*>(std::calloc(1, sizeof(*record)));
    if (record == nullptr)
        return nullptr;
    record->alertBody = CopyNotificationText(alertBody);
    record->hasAction = hasAction;
    record->applicationIconBadgeNumber = badgeNumber;
    record->soundName = CopyNotificationText(soundName);
    record->userInfo = userInfo != nullptr ? new uikit::Value(*userInfo) : nullptr;
    return record;
}

void CorvaDestroyRemoteNotification(CorvaRemoteNotification* record)
{
    if (record == nullptr)
        return;
    // The texts come from malloc but the dictionary from new, so each needs its own way of
    // release; the record goes last because it holds the pointers.
    std::free(record->alertBody);
    std::free(record->soundName);
    delete record->userInfo;
    std::free(record);
}

System::Object* CorvaRemoteNotificationGetUserInfo(const CorvaRemoteNotification* record)
{
    if (record == nullptr || record->userInfo == nullptr || record->userInfo->IsNull())
        return nullptr;
    return CorvaPlatformToScriptDictionary(*record->userInfo);
}
