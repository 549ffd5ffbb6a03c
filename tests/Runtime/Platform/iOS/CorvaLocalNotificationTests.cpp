/*
 * Exercises the functions around a local notification and the calendar table behind its repeat
 * calendar. The notification tests create a holder, set properties on it, read them back and
 * destroy it. Calendar numbers are positions in a table shared by the process, whose length
 * depends on a system version, so the test that rebuilds it for other versions has to put it back
 * at the end.
 */
#include "Runtime/Platform/iOS/CorvaLocalNotification.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/TimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
TEST(CorvaLocalNotification, PropertiesStoreAndANullHolderAnswersNeutrally)
{
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->notification, nullptr);
    CorvaLocalNotificationSetFireDate(holder, 12.5);
    CorvaLocalNotificationSetAlertBody(holder, "Come back");
    CorvaLocalNotificationSetTimeZone(holder, "Europe/Oslo");
    // A negative badge number reads back as 0.
    CorvaLocalNotificationSetApplicationIconBadgeNumber(holder, -5);
    // Valid numbers run from 0 to 10 here, so 3 is stored, while 11 and -1 are ignored and leave
    // the 3 in place.
    CorvaLocalNotificationSetRepeatCalendar(holder, 3);
    CorvaLocalNotificationSetRepeatCalendar(holder, 11);
    CorvaLocalNotificationSetRepeatCalendar(holder, -1);
    EXPECT_EQ(CorvaLocalNotificationGetFireDate(holder), 12.5);
    EXPECT_STREQ(CorvaLocalNotificationGetAlertBody(holder), "Come back");
    EXPECT_STREQ(CorvaLocalNotificationGetTimeZone(holder), "Europe/Oslo");
    EXPECT_EQ(CorvaLocalNotificationGetApplicationIconBadgeNumber(holder), 0);
    EXPECT_EQ(CorvaLocalNotificationGetRepeatCalendar(holder), 3);
    // A text that was never set reads as null, not as an empty string. Setting null below brings a
    // text back to that state.
    EXPECT_EQ(CorvaLocalNotificationGetSoundName(holder), nullptr);
    CorvaLocalNotificationSetAlertBody(holder, nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetAlertBody(holder), nullptr);
    CorvaLocalNotificationSetSoundName(holder, CorvaLocalNotificationDefaultSoundName());
    EXPECT_STREQ(CorvaLocalNotificationGetSoundName(holder), "UILocalNotificationDefaultSoundName");
    CorvaDestroyLocalNotification(holder);

    // On a null holder the getters answer zero, null or false, and setting or destroying does
    // nothing.
    EXPECT_EQ(CorvaLocalNotificationGetFireDate(nullptr), 0.0);
    EXPECT_EQ(CorvaLocalNotificationGetAlertBody(nullptr), nullptr);
    EXPECT_FALSE(CorvaLocalNotificationGetHasAction(nullptr));
    EXPECT_EQ(CorvaLocalNotificationGetUserInfo(nullptr), nullptr);
    CorvaLocalNotificationSetAlertBody(nullptr, "ignored");
    CorvaDestroyLocalNotification(nullptr);
}

TEST(CorvaLocalNotification, WithoutARepeatCalendarTheCurrentGregorianOneIsReported)
{
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    // 0 is also the number of the Gregorian calendar, so the getter can't tell an unset calendar
    // from one set to 0.
    EXPECT_EQ(CorvaLocalNotificationGetRepeatCalendar(holder), 0);
    CorvaLocalNotificationSetRepeatCalendar(holder, 10);
    EXPECT_EQ(CorvaLocalNotificationGetRepeatCalendar(holder), 10);
    CorvaDestroyLocalNotification(holder);
}

TEST(CorvaLocalNotification, FireDatesRoundTrip)
{
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    EXPECT_EQ(CorvaLocalNotificationGetFireDate(holder), 0.0);
    // The fractions .25 and .125 are exact in binary, so the round trip is held to strict
    // equality. A conversion on the way in or out may not lose a bit, nor reject a date below
    // zero.
    for (double seconds : {0.0, -3600.25, 978307200.0, 1.0e9 + 0.125})
    {
        CorvaLocalNotificationSetFireDate(holder, seconds);
        EXPECT_EQ(CorvaLocalNotificationGetFireDate(holder), seconds);
    }
    CorvaDestroyLocalNotification(holder);
}

TEST(CorvaLocalNotification, TimeZonesResolveThroughTheZoneDatabase)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A null expectation means that the name is refused. "Europe" is only a folder of zones, the
    // names with ".." or a leading slash would reach a zone file by its path, and the trailing
    // space in "UTC " is not trimmed.
    const Case cases[] = {
        {"UTC", "UTC"},
        {"America/New_York", "America/New_York"},
        {"Etc/GMT+5", "Etc/GMT+5"},
        {"Mars/Olympus_Mons", nullptr},
        {"", nullptr},
        {"Europe", nullptr},
        {"../zoneinfo/UTC", nullptr},
        {"/usr/share/zoneinfo/UTC", nullptr},
        {"Europe/../UTC", nullptr},
        {"UTC ", nullptr},
    };
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    for (const Case& c : cases)
    {
        // A known zone is set first, so a null answer proves that a refused name clears the old
        // zone instead of leaving it.
        CorvaLocalNotificationSetTimeZone(holder, "Europe/Oslo");
        CorvaLocalNotificationSetTimeZone(holder, c.name);
        const char* zone = CorvaLocalNotificationGetTimeZone(holder);
        if (c.expected == nullptr)
            EXPECT_EQ(zone, nullptr) << c.name;
        else
            EXPECT_STREQ(zone, c.expected) << c.name;
    }
    CorvaLocalNotificationSetTimeZone(holder, nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetTimeZone(holder), nullptr);
    CorvaDestroyLocalNotification(holder);
}

TEST(CorvaCalendarTable, MapsNumbersAndIdentifiersBothWays)
{
    // The position in this list is the calendar's number, so the order is part of what is checked.
    const char* const identifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                       "japanese",  "roc",      "persian", "indian", "iso8601"};
    // This host's system version is far past 4.0: all eleven calendars.
    ASSERT_EQ(CorvaCalendarCount(), 11);
    for (int32_t i = 0; i < 11; ++i)
    {
        EXPECT_STREQ(CorvaCalendarIdentifier(i), identifiers[i]);
        EXPECT_EQ(CorvaCalendarNumber(identifiers[i]), i);
    }
    // With eleven entries the last number is 10. Numbers outside the table give null, and an
    // unknown identifier gives -1.
    EXPECT_EQ(CorvaCalendarIdentifier(11), nullptr);
    EXPECT_EQ(CorvaCalendarIdentifier(-1), nullptr);
    EXPECT_EQ(CorvaCalendarNumber("coptic"), -1);
}

TEST(CorvaCalendarTable, TheLaterCalendarsNeedASystemAtOrAboveFour)
{
    struct Case
    {
        const char* version;
        int32_t count;
    };
    // As text "10.3" would sort before "4.0", yet it gets the full table. A suffix after the
    // numbers does no harm, and an empty version counts as older than 4.0.
    const Case cases[] = {{"3.2", 7}, {"3.10", 7}, {"4.0", 11}, {"4.0.1", 11}, {"10.3", 11}, {"6.1.0-18-amd64", 11},
                          {"", 7}};
    for (const Case& c : cases)
    {
        CorvaBuildCalendarTable(c.version);
        EXPECT_EQ(CorvaCalendarCount(), c.count) << c.version;
    }
    // At 3.0 the table ends at number 6. Setting 8 is therefore ignored and the getter stays at 0,
    // 7 has no identifier, and "persian", number 8 in the full table, is unknown.
    CorvaBuildCalendarTable("3.0");
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    CorvaLocalNotificationSetRepeatCalendar(holder, 8);
    EXPECT_EQ(CorvaLocalNotificationGetRepeatCalendar(holder), 0);
    EXPECT_EQ(CorvaCalendarIdentifier(7), nullptr);
    EXPECT_EQ(CorvaCalendarNumber("persian"), -1);
    CorvaDestroyLocalNotification(holder);
    // The table outlives this test, so it is rebuilt for the real system; otherwise later tests
    // would see the short one.
    CorvaBuildCalendarTable(CorvaGetSystemVersion());
    EXPECT_EQ(CorvaCalendarCount(), 11);
}

TEST(CorvaCalendarTable, VersionsCompareNumerically)
{
    // Parts are compared as numbers from the left, so leading or doubled zeros change nothing.
    // When one version runs out of parts first it is the lower one, as 4.0 is against 4.0.1, and
    // null is below 4.0.
    EXPECT_LT(CorvaCompareVersions("3.9", "4.0"), 0);
    EXPECT_GT(CorvaCompareVersions("10.0", "4.0"), 0);
    EXPECT_EQ(CorvaCompareVersions("4.00", "4.0"), 0);
    EXPECT_EQ(CorvaCompareVersions("04.0", "4.0"), 0);
    EXPECT_LT(CorvaCompareVersions("4.0", "4.0.1"), 0);
    EXPECT_LT(CorvaCompareVersions(nullptr, "4.0"), 0);
}
} // namespace
