/*
 * Checks the conversion between calendar dates, tick counts and kinds, the refusal of values
 * outside the range, the system clock and the host time zone rules behind ToUniversalTime. The
 * local time test depends on the process-wide TZ variable, which the TimeZone guard sets and puts
 * back. The last test reaches the same members through reflection: Boxes builds the argument
 * arrays, and Call invokes a method by name on a boxed DateTime.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstdlib>
#include <ctime>

using System::DateTime;
using System::DateTimeKind;

namespace
{
// The expected ticks count from the start of year 1, ten million to the second. 1970 begins 719162
// days later, and 719162 * 86400 * 10000000 = 621355968000000000.
struct DateCase
{
    int32_t year, month, day, hour, minute, second;
    int64_t ticks;
};

class DateTimeFromDate : public testing::TestWithParam<DateCase>
{
};

// Sets TZ for the scope.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        // The pointer from getenv may refer to storage that setenv changes, so the text is copied
        // into m_Previous before the variable is overwritten.
        const char* previous = std::getenv("TZ");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again, since a conversion such as localtime_r need not do so
        // by itself.
        tzset();
    }
    // Also runs when a failed ASSERT leaves the test early, so later tests see the former zone.
    ~TimeZone()
    {
        if (m_HadPrevious)
            setenv("TZ", m_Previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Keeps an unset TZ apart from an empty one. The C library treats the two differently, so a
    // variable that was absent is removed again and not set to empty text.
    bool m_HadPrevious = false;
    std::string m_Previous;
};
} // namespace

TEST_P(DateTimeFromDate, GivesTicksSinceYearOne)
{
    const DateCase& c = GetParam();
    const DateTime value = DateTime::FromDate(c.year, c.month, c.day, c.hour, c.minute, c.second, DateTimeKind::Utc);
    EXPECT_EQ(value.GetTicks(), c.ticks);
    EXPECT_EQ(value.GetKind(), DateTimeKind::Utc);
}

// The rows include both ends of the range, tick 0 and the last whole second of year 9999. 29
// February 2000 exists because 2000 is divisible by 400.
INSTANTIATE_TEST_SUITE_P(DateTime, DateTimeFromDate,
                         testing::Values(DateCase{1, 1, 1, 0, 0, 0, 0},
                                         DateCase{1970, 1, 1, 0, 0, 0, 621355968000000000},
                                         DateCase{2000, 2, 29, 12, 30, 15, 630874242150000000},
                                         DateCase{9999, 12, 31, 23, 59, 59, 3155378975990000000}));

TEST(DateTime, KindTravelsWithTheTicks)
{
    for (DateTimeKind kind : {DateTimeKind::Unspecified, DateTimeKind::Utc, DateTimeKind::Local})
    {
        // The largest tick count uses the highest tick bits, so if the kind shared any of them,
        // one of the two values would come back changed.
        const DateTime value = DateTime::FromTicks(DateTime::kMaxTicks, kind);
        EXPECT_EQ(value.GetTicks(), DateTime::kMaxTicks);
        EXPECT_EQ(value.GetKind(), kind);
        EXPECT_EQ(int32_t(value.GetKind()), int32_t(kind));
    }
}

TEST(DateTime, DatesAndTicksThatDoNotExistRaise)
{
    struct Case
    {
        int32_t year, month, day, hour, minute, second;
    };
    // Each row has one impossible field. 2001 is not divisible by 4, and 1900 is divisible by 100
    // but not by 400, so neither has a 29 February. Hour 24 and minute 60 are one past the last
    // valid value.
    const Case dates[] = {{0, 1, 1, 0, 0, 0},     {10000, 1, 1, 0, 0, 0}, {2001, 2, 29, 0, 0, 0},
                          {1900, 2, 29, 0, 0, 0}, {2000, 13, 1, 0, 0, 0}, {2000, 4, 31, 0, 0, 0},
                          {2000, 1, 0, 0, 0, 0},  {2000, 1, 1, 24, 0, 0}, {2000, 1, 1, 0, 60, 0},
                          {2000, 1, 1, 0, 0, -1}};
    for (const Case& c : dates)
    {
        System::Exception* raised = Nakri::RunGuarded(
            [&] { DateTime::FromDate(c.year, c.month, c.day, c.hour, c.minute, c.second); });
        ASSERT_NE(raised, nullptr) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(raised->GetClass(), &System::ArgumentOutOfRangeException::s_Class);
    }
    // The first two values lie one step outside the valid range, which runs from 0 to kMaxTicks
    // inclusive.
    for (int64_t ticks : {int64_t(-1), DateTime::kMaxTicks + 1, INT64_MIN})
    {
        System::Exception* raised = Nakri::RunGuarded([&] { DateTime::FromTicks(ticks); });
        ASSERT_NE(raised, nullptr) << ticks;
        EXPECT_EQ(raised->GetClass(), &System::ArgumentOutOfRangeException::s_Class);
    }
    // Tick 0 is valid, so the kind alone causes the refusal. The class must be ArgumentException
    // exactly; its subclass for range errors would fail the check.
    System::Exception* raised = Nakri::RunGuarded([] { DateTime::FromTicks(0, DateTimeKind(3)); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::ArgumentException::s_Class);
}

TEST(DateTime, UtcNowIsTheSystemClock)
{
    // Reading the clock before and after brackets UtcNow, so the check needs no tolerance.
    const int64_t before = int64_t(std::time(nullptr));
    const DateTime now = DateTime::UtcNow();
    const int64_t after = int64_t(std::time(nullptr));
    EXPECT_EQ(now.GetKind(), DateTimeKind::Utc);
    // The division drops the fraction of a second, which matches the whole seconds that time
    // returns.
    const int64_t seconds = (now.GetTicks() - DateTime::kUnixEpochTicks) / DateTime::kTicksPerSecond;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(DateTime, LocalTimesGoThroughTheHostTimeZone)
{
    // A POSIX rule that spells out the zone: standard time is five hours behind UTC, and daylight
    // time runs from the second Sunday in March to the first Sunday in November. The offsets
    // therefore do not depend on a zone database on the host.
    TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    constexpr int64_t kHour = 3600 * DateTime::kTicksPerSecond;
    // Winter: five hours behind; summer: four.
    const DateTime winter = DateTime::FromDate(2020, 1, 15, 7, 0, 0, DateTimeKind::Local);
    // 07:00 in January becomes 12:00 UTC.
    EXPECT_EQ(winter.ToUniversalTime().GetTicks(), winter.GetTicks() + 5 * kHour);
    EXPECT_EQ(winter.ToUniversalTime().GetKind(), DateTimeKind::Utc);
    // An unspecified kind is converted as if it were local, so 07:00 in July becomes 11:00 UTC.
    // The Utc value further down must come back with its ticks unchanged.
    const DateTime summer = DateTime::FromDate(2020, 7, 15, 7, 0, 0, DateTimeKind::Unspecified);
    EXPECT_EQ(summer.ToUniversalTime().GetTicks(), summer.GetTicks() + 4 * kHour);
    const DateTime utc = DateTime::FromDate(2020, 7, 15, 7, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(utc.ToUniversalTime().GetTicks(), utc.GetTicks());

    const DateTime now = DateTime::Now();
    EXPECT_EQ(now.GetKind(), DateTimeKind::Local);
    // UtcNow is read after Now, so the difference should not be negative. The limit of 60 seconds
    // leaves time for a slow run, yet an offset wrong by an hour would still fail.
    const int64_t difference = DateTime::UtcNow().GetTicks() - now.ToUniversalTime().GetTicks();
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 60 * DateTime::kTicksPerSecond);
}

namespace
{
System::Type* TypeOfClass(const Nakri::ClassInfo* klass)
{
    return klass->GetSystemType();
}

// Boxes each value under its own C++ type, so the argument types must match the parameters of the
// constructor exactly. The braced list keeps the order given. At least one value is needed,
// because a C++ array cannot have size zero.
template <class... T> Nakri::Array<System::Object*>* Boxes(T... values)
{
    System::Object* boxes[] = {Nakri::Box<T>::New(values)...};
    Nakri::Array<System::Object*>* array = Nakri::Array<System::Object*>::New(int32_t(sizeof...(T)));
    for (int32_t i = 0; i < int32_t(sizeof...(T)); ++i)
        array->GetData()[i] = boxes[i];
    return array;
}

// Suits only methods without parameters, as the argument array is null. The lookup result is used
// directly, so the name must be that of an existing method.
System::Object* Call(System::Object* dateTime, const char* name)
{
    System::Type* type = TypeOfClass(Nakri::ClassOf<DateTime>::Get());
    return type->GetMethodByName(System::String::New(name))->Invoke(dateTime, nullptr);
}
} // namespace

TEST(DateTime, MembersAreCallableAsManagedMethods)
{
    System::Type* type = TypeOfClass(Nakri::ClassOf<DateTime>::Get());
    System::Type* int32Type = TypeOfClass(Nakri::ClassOf<int32_t>::Get());
    System::Type* kindType = TypeOfClass(Nakri::ClassOf<DateTimeKind>::Get());
    // Describes the constructor to find: six int32_t parameters from year to second, then the
    // kind.
    Nakri::Array<System::Type*>* types = Nakri::Array<System::Type*>::New(7);
    for (int32_t i = 0; i < 6; ++i)
        types->GetData()[i] = int32Type;
    types->GetData()[6] = kindType;
    System::Reflection::ConstructorInfo* fromDate = type->GetConstructor(types);
    ASSERT_NE(fromDate, nullptr);
    System::Object* epoch = fromDate->Construct(Boxes(1970, 1, 1, 0, 0, 0, DateTimeKind::Utc));
    ASSERT_NE(epoch, nullptr);
    EXPECT_EQ(Nakri::Unbox<int64_t>(Call(epoch, "get_Ticks")), 621355968000000000);
    EXPECT_EQ(Nakri::Unbox<DateTimeKind>(Call(epoch, "get_Kind")), DateTimeKind::Utc);
    EXPECT_EQ(Nakri::Unbox<DateTime>(Call(epoch, "ToUniversalTime")).GetTicks(), 621355968000000000);

    Nakri::Array<System::Type*>* tickTypes = Nakri::Array<System::Type*>::New(1);
    tickTypes->GetData()[0] = TypeOfClass(Nakri::ClassOf<int64_t>::Get());
    // The cast matters: a plain 12345 would be boxed as int32_t, while the constructor chosen here
    // takes an int64_t.
    System::Object* fromTicks = type->GetConstructor(tickTypes)->Construct(Boxes(int64_t(12345)));
    EXPECT_EQ(Nakri::Unbox<DateTime>(fromTicks).GetTicks(), 12345);
    EXPECT_EQ(Nakri::Unbox<DateTime>(fromTicks).GetKind(), DateTimeKind::Unspecified);

    // A static getter, so there is no target object to pass.
    const System::Object* now = type->GetMethodByName(System::String::New("get_UtcNow"))->Invoke(nullptr, nullptr);
    EXPECT_EQ(Nakri::Unbox<DateTime>(const_cast<System::Object*>(now)).GetKind(), DateTimeKind::Utc);

    System::Exception* raised =
        Nakri::RunGuarded([&] { fromDate->Construct(Boxes(2001, 2, 29, 0, 0, 0, DateTimeKind::Utc)); });
    ASSERT_NE(raised, nullptr);
    // A constructor called through reflection wraps what it raises, so the range error for 29
    // February 2001 is the inner exception and not the one caught.
    ASSERT_NE(raised->GetInnerException(), nullptr);
    EXPECT_EQ(raised->GetInnerException()->GetClass(), &System::ArgumentOutOfRangeException::s_Class);
}
