/*
 * Checks the managed iOS classes as they run on the host: a local notification's properties pass
 * through to a native holder and come back, and the device generation matches the platform's. Fire
 * dates are stored as an instant, so a local date returns in universal time and without its kind.
 * Each test that makes a notification finalizes it itself, which destroys the holder.
 */
#include "Managed/CorvaEngine/iOSDevice.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace ScriptingTests
{
namespace
{
using CorvaEngine::iOS::LocalNotification;
using System::DateTime;
using System::DateTimeKind;

// The host's zone for the test's length: one far from UTC, so that a
// local date that was not converted shows.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string because the text getenv points at may change with the setenv below.
        if (const char* previous = std::getenv("TZ"))
            m_Previous = previous;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it last read, so a change of TZ takes effect for certain
        // with this call.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Empty stands for "there was no TZ", and the variable is then removed again.
        if (m_Previous.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_Previous.c_str(), 1);
        tzset();
    }

private:
    // The value of TZ before the test, or empty when it had none.
    std::string m_Previous;
};

// A notification without a date reads as zero seconds from the reference date, the start of 2001.
TEST(NotificationApi, ANewFireDateIsTheReferenceInstant)
{
    LocalNotification* notification = LocalNotification::New();
    const DateTime fireDate = notification->get_fireDate();
    EXPECT_EQ(DateTime::FromDate(2001, 1, 1, 0, 0, 0).GetTicks(), fireDate.GetTicks());
    EXPECT_EQ(DateTimeKind::Unspecified, fireDate.GetKind());
    LocalNotification::Finalize(notification);
}

TEST(NotificationApi, ALocalFireDateComesBackAsItsUniversalInstant)
{
    // In a POSIX zone text the sign counts westwards, so "JST-9" is nine hours ahead of UTC. It
    // has to be set before the local date is converted.
    ScopedTimeZone zone("JST-9");
    LocalNotification* notification = LocalNotification::New();
    struct Case
    {
        DateTime given;
        DateTime expected;
    };
    // In the first row 18:30:15 local less nine hours is 09:30:15 universal. The last row lies one
    // hour and the 366 days of 2000 before the reference date, which makes -31626000 seconds.
    const Case cases[] = {
        {DateTime::FromDate(2030, 6, 1, 18, 30, 15, DateTimeKind::Local), DateTime::FromDate(2030, 6, 1, 9, 30, 15)},
        {DateTime::FromDate(2030, 6, 1, 9, 30, 15, DateTimeKind::Utc), DateTime::FromDate(2030, 6, 1, 9, 30, 15)},
        // Before the reference date the seconds are negative.
        {DateTime::FromDate(1999, 12, 31, 23, 0, 0, DateTimeKind::Utc), DateTime::FromDate(1999, 12, 31, 23, 0, 0)},
    };
    for (const Case& c : cases)
    {
        notification->set_fireDate(c.given);
        const DateTime back = notification->get_fireDate();
        EXPECT_EQ(c.expected.GetTicks(), back.GetTicks());
        // The kind isn't stored: a date given as Local or Utc comes back as Unspecified.
        EXPECT_EQ(DateTimeKind::Unspecified, back.GetKind());
    }
    LocalNotification::Finalize(notification);
}

TEST(NotificationApi, PropertiesReachTheHolderAndANullZoneClearsIt)
{
    LocalNotification* notification = LocalNotification::New();
    notification->set_timeZone(System::String::New("Europe/Paris"));
    EXPECT_EQ("Europe/Paris", System::String::ToUtf8(notification->get_timeZone()));
    // Null is a valid zone. It removes the one set above, and the property then reads as null.
    notification->set_timeZone(nullptr);
    EXPECT_EQ(nullptr, notification->get_timeZone());
    notification->set_alertBody(System::String::New("Ready"));
    notification->set_hasAction(true);
    notification->set_applicationIconBadgeNumber(3);
    EXPECT_EQ("Ready", System::String::ToUtf8(notification->get_alertBody()));
    EXPECT_TRUE(notification->get_hasAction());
    EXPECT_EQ(3, notification->get_applicationIconBadgeNumber());

    // Without user information the dictionary reads as null, and clearing it raises nothing.
    EXPECT_EQ(nullptr, Nakri::RunGuarded([&] { notification->set_userInfo(nullptr); }));
    EXPECT_EQ(nullptr, notification->get_userInfo());

    // The finalizer destroys the holder once; after it every call answers
    // neutrally.
    LocalNotification::Finalize(notification);
    // The cleared pointer is what lets the second call below find nothing left to destroy.
    EXPECT_EQ(nullptr, notification->notificationWrapper.value);
    LocalNotification::Finalize(notification);
    EXPECT_EQ(nullptr, notification->get_alertBody());
    EXPECT_EQ(0, notification->get_applicationIconBadgeNumber());
    EXPECT_FALSE(notification->get_hasAction());
    // Without a holder the date falls back to the one a new notification has.
    EXPECT_EQ(DateTime::FromDate(2001, 1, 1, 0, 0, 0).GetTicks(), notification->get_fireDate().GetTicks());
}

// Compared with the native call and not with a fixed number, since the answer depends on the
// device the test runs on.
TEST(NotificationApi, TheDeviceGenerationIsThePlatformsNumber)
{
    EXPECT_EQ(CorvaGetDeviceGeneration(), CorvaEngine::iOS::Device::get_generation());
}
} // namespace
} // namespace ScriptingTests
