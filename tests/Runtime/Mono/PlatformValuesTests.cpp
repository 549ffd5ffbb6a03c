/*
 * Checks the conversion between platform values and script objects in both directions, then the
 * local and remote notification calls that carry a user info dictionary built from such values.
 * Most tests build a value on one side, convert it and compare the result with a hand-built
 * expectation, or convert it back and compare with the start. Script containers are compared after
 * conversion to platform values, because those compare by content. Failures surface as a script
 * exception whose text is compared with one shared constant. The tests run on a fixture that loads
 * the script runtime with the test assemblies, since the script objects used here need their
 * classes.
 */
#include "Runtime/Platform/iOS/PlatformValues.h"

#include "fuzz/PlatformValuesExercise.h"

#include "Managed/CorvaEngine/iOSDevice.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Platform/iOS/CorvaLocalNotification.h"
#include "tests/Runtime/Mono/Bindings/RaisedExceptionText.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayList.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Hashtable.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/UIKit/ClassRegistry.h"
#include "Platform/UIKit/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ScriptingTests
{
namespace
{
using System::Collections::ArrayList;
using System::Collections::Hashtable;
using uikit::Value;

// Both directions raise this same text for a bad key, a bad value and too much nesting, so a test
// must name its case itself to tell failures apart.
constexpr const char* kInvalid = "CorvaException: Invalid key/value type.";

class PlatformValuesTest : public testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the log exists before the
    // runtime loads and outlives it.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

System::String* Str(const char* text)
{
    return System::String::New(text);
}

// Copies the value out of a box with an unchecked cast. T must match the boxed class exactly, so
// the tests compare GetClass() as well where the kind is in question.
template <class T> T Unboxed(System::Object* box)
{
    return *static_cast<T*>(Nakri::UnboxValue(box));
}

// Every supported kind, nested.
Value EveryKind()
{
    // The inner dictionary gives three container levels: dictionary, dictionary, list. The list
    // starts with an Int32, so on the way back it is read as an array and not as bytes, and it
    // ends with an empty array to cover a container without elements.
    Value inner = Value::Dictionary();
    inner.Set("list",
              []
              {
                  Value list = Value::Array();
                  list.Append(Value::Int32(1));
                  list.Append(Value::String("x"));
                  list.Append(Value::Array());
                  return list;
              }());
    Value all = Value::Dictionary();
    // The first letter lies outside ASCII, so a conversion that mishandles encoded text changes
    // the string.
    all.Set("name", Value::String("Ånne"));
    all.Set("nested", inner);
    // 255 is the largest unsigned byte; read as a signed one it would turn into -1.
    all.Set("bytes", Value::Data({1, 2, 255}));
    // One day and half a second after the reference date. The half is exact in binary, so the tick
    // comparison needs no tolerance.
    all.Set("when", Value::Date(86400.5));
    all.Set("flag", Value::Bool(true));
    all.Set("double", Value::Double(2.5));
    all.Set("float", Value::Float(1.5f));
    all.Set("int", Value::Int32(-7));
    // 2^40 does not fit in 32 bits, so a conversion that narrows the number loses it.
    all.Set("long", Value::Int64(int64_t(1) << 40));
    return all;
}

TEST_F(PlatformValuesTest, PlatformDictionariesBecomeHashtablesOfEveryKind)
{
    Value platform = EveryKind();
    // An unsigned short has no script kind: its entry is left out.
    platform.Set("short", Value::Integer('S', 5));
    // The cast is unchecked; the two assertions below stop the test before a null or an object of
    // another class is used as a table.
    auto* table = static_cast<Hashtable*>(CorvaPlatformToScriptDictionary(platform));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetClass(), Hashtable::StaticClass());
    // EveryKind sets nine keys and "short" is the tenth, so nine entries mean that exactly one was
    // dropped. The null lookup below then shows which one.
    EXPECT_EQ(table->get_Count(), 9);
    EXPECT_EQ(table->get_Item(Str("short")), nullptr);

    EXPECT_EQ(Text(static_cast<System::String*>(table->get_Item(Str("name")))), "Ånne");
    auto* bytes = static_cast<ArrayList*>(table->get_Item(Str("bytes")));
    ASSERT_EQ(bytes->GetClass(), ArrayList::StaticClass());
    ASSERT_EQ(bytes->get_Count(), 3);
    EXPECT_EQ(bytes->get_Item(2)->GetClass(), Nakri::ClassOf<uint8_t>::Get());
    EXPECT_EQ(Unboxed<uint8_t>(bytes->get_Item(2)), 255);

    System::Object* when = table->get_Item(Str("when"));
    ASSERT_EQ(when->GetClass(), Nakri::ClassOf<System::DateTime>::Get());
    // A tick is 100 nanoseconds, so 86400.5 seconds are 86400.5 * 10,000,000 = 864005000000 ticks
    // on top of the reference date.
    EXPECT_EQ(Unboxed<System::DateTime>(when).GetTicks(), kPlatformReferenceDateTicks + 864005000000);

    struct NumberCase
    {
        const char* key;
        const Nakri::ClassInfo* klass;
    };
    // The exact class matters: an int that came back as a long, or a float as a double, would hold
    // an equal number but would not convert back to the same platform kind.
    const NumberCase numbers[] = {{"flag", Nakri::ClassOf<bool>::Get()},
                                  {"double", Nakri::ClassOf<double>::Get()},
                                  {"float", Nakri::ClassOf<float>::Get()},
                                  {"int", Nakri::ClassOf<int32_t>::Get()},
                                  {"long", Nakri::ClassOf<int64_t>::Get()}};
    for (const NumberCase& c : numbers)
        EXPECT_EQ(table->get_Item(Str(c.key))->GetClass(), c.klass) << c.key;
    EXPECT_TRUE(Unboxed<bool>(table->get_Item(Str("flag"))));
    EXPECT_EQ(Unboxed<int64_t>(table->get_Item(Str("long"))), int64_t(1) << 40);

    // Follows "nested" to "list", whose elements are 1, "x" and an empty array; index 2 must be a
    // list with no elements, not null.
    auto* nested = static_cast<Hashtable*>(table->get_Item(Str("nested")));
    auto* list = static_cast<ArrayList*>(nested->get_Item(Str("list")));
    ASSERT_EQ(list->get_Count(), 3);
    EXPECT_EQ(Unboxed<int32_t>(list->get_Item(0)), 1);
    EXPECT_EQ(static_cast<ArrayList*>(list->get_Item(2))->get_Count(), 0);
}

TEST_F(PlatformValuesTest, SupportedKindsRoundTripEqual)
{
    // No unsigned short is added here: it would be dropped on the way to the script side and the
    // two dictionaries would differ.
    const Value platform = EveryKind();
    EXPECT_EQ(CorvaScriptToPlatformDictionary(CorvaPlatformToScriptDictionary(platform)), platform);
    // Empty data comes back as an empty array: an empty list holds no byte.
    Value empty = Value::Dictionary();
    empty.Set("bytes", Value::Data({}));
    Value expected = Value::Dictionary();
    expected.Set("bytes", Value::Array());
    EXPECT_EQ(CorvaScriptToPlatformDictionary(CorvaPlatformToScriptDictionary(empty)), expected);
    // An empty table gives an empty dictionary, not a null value.
    EXPECT_EQ(CorvaScriptToPlatformDictionary(Hashtable::New()), Value::Dictionary());
}

TEST_F(PlatformValuesTest, DatesGoThroughTheTicksOfTheReferenceDate)
{
    using System::DateTime;
    using System::DateTimeKind;
    System::Object* reference = CorvaPlatformToScriptValue(Value::Date(0.0));
    // The literal pins the reference date, midnight on 1 January 2001 UTC, independently of
    // kPlatformReferenceDateTicks, which the dictionary test relies on.
    EXPECT_EQ(Unboxed<DateTime>(reference).GetTicks(), 631139040000000000);
    struct Case
    {
        DateTime date;
        double seconds;
    };
    // Seconds count from the reference date and may be negative: a day and a second later is 86400
    // + 1 = 86401, an hour earlier is -3600.
    const Case cases[] = {
        {DateTime::FromDate(2001, 1, 1, 0, 0, 0, DateTimeKind::Utc), 0.0},
        {DateTime::FromDate(2001, 1, 2, 0, 0, 1, DateTimeKind::Utc), 86401.0},
        {DateTime::FromDate(2000, 12, 31, 23, 0, 0, DateTimeKind::Utc), -3600.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorvaScriptToPlatformValue(Nakri::Box<DateTime>::New(c.date)), Value::Date(c.seconds));
}

TEST_F(PlatformValuesTest, ListsOfBytesBecomeDataAndOtherListsArrays)
{
    ArrayList* bytes = ArrayList::New();
    // The zero in the middle must survive as an ordinary byte and not end the data early.
    for (uint8_t b : {uint8_t(7), uint8_t(0), uint8_t(200)})
        bytes->Add(Nakri::Box<uint8_t>::New(b));
    EXPECT_EQ(CorvaScriptToPlatformValue(bytes), Value::Data({7, 0, 200}));

    // Its elements are raw bytes, not boxed objects, yet the result must be data just as for the
    // ArrayList.
    auto* typedBytes = System::Collections::Generic::List<uint8_t>::New();
    typedBytes->Add(9);
    EXPECT_EQ(CorvaScriptToPlatformValue(typedBytes), Value::Data({9}));

    auto* strings = System::Collections::Generic::List<System::Object*>::New();
    strings->Add(Str("a"));
    // A null element in a script list is skipped, so three elements become two. In the other
    // direction a null inside a platform array raises the error instead.
    strings->Add(nullptr);
    strings->Add(Nakri::Box<int32_t>::New(3));
    Value expected = Value::Array();
    expected.Append(Value::String("a"));
    expected.Append(Value::Int32(3));
    EXPECT_EQ(CorvaScriptToPlatformValue(strings), expected);
    // With no element to show that it holds bytes, an empty list becomes an array, not empty data.
    EXPECT_EQ(CorvaScriptToPlatformValue(ArrayList::New()), Value::Array());
}

TEST_F(PlatformValuesTest, ListMembersFallBackToTheirExplicitNames)
{
    // Repeats the array and data outcomes with a list class other than ArrayList and List, so the
    // conversion cannot depend on those two concrete types.
    ExplicitList* mixed = ExplicitList::New();
    mixed->Add(Str("a"));
    mixed->Add(Nakri::Box<double>::New(0.25));
    Value expected = Value::Array();
    expected.Append(Value::String("a"));
    expected.Append(Value::Double(0.25));
    EXPECT_EQ(CorvaScriptToPlatformValue(mixed), expected);

    ExplicitList* bytes = ExplicitList::New();
    bytes->Add(Nakri::Box<uint8_t>::New(4));
    bytes->Add(Nakri::Box<uint8_t>::New(5));
    EXPECT_EQ(CorvaScriptToPlatformValue(bytes), Value::Data({4, 5}));
}

TEST_F(PlatformValuesTest, EveryUnsupportedShapeRaisesTheError)
{
    Value numberKey = Value::Dictionary();
    numberKey.Set(Value::Int32(1), Value::String("one"));
    Value nestedNumberKey = Value::Dictionary();
    nestedNumberKey.Set("inner", numberKey);
    Value nullInArray = Value::Array();
    nullInArray.Append(Value());
    Value tooDeep = Value::Array();
    // Each pass wraps the value in one more array. Starting from one array, the loop ends with
    // kPlatformValueMaxDepth + 6 levels, clearly over the limit.
    for (int i = 0; i < kPlatformValueMaxDepth + 5; ++i)
    {
        Value outer = Value::Array();
        outer.Append(std::move(tooDeep));
        tooDeep = std::move(outer);
    }

    Hashtable* intKey = Hashtable::New();
    intKey->Add(Nakri::Box<int32_t>::New(1), Str("one"));
    // The first element is a byte and the second is not. Such a list raises the error; it does not
    // fall back to an array as a list starting with a string does.
    ArrayList* notAllBytes = ArrayList::New();
    notAllBytes->Add(Nakri::Box<uint8_t>::New(1));
    notAllBytes->Add(Nakri::Box<int32_t>::New(2));
    // A 16-bit integer is treated differently by direction: a platform dictionary drops the entry,
    // while a script table holding one raises the error.
    Hashtable* unsupported = Hashtable::New();
    unsupported->Add(Str("short"), Nakri::Box<int16_t>::New(3));
    // A container that holds itself has no end, so its conversion must stop with the error and not
    // recurse until the stack runs out.
    Hashtable* selfTable = Hashtable::New();
    selfTable->Add(Str("me"), selfTable);
    ArrayList* selfList = ArrayList::New();
    selfList->Add(selfList);
    ArrayList* deepList = ArrayList::New();
    for (int i = 0; i < kPlatformValueMaxDepth + 5; ++i)
    {
        ArrayList* outer = ArrayList::New();
        outer->Add(deepList);
        deepList = outer;
    }

    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    // The lambdas capture by reference, so they have to run while the values above are in scope,
    // as the loop below does.
    const Case cases[] = {
        {"a number key", [&] { CorvaPlatformToScriptDictionary(numberKey); }},
        {"a nested number key", [&] { CorvaPlatformToScriptValue(nestedNumberKey); }},
        {"a null element", [&] { CorvaPlatformToScriptValue(nullInArray); }},
        {"a platform value nested too deep", [&] { CorvaPlatformToScriptValue(tooDeep); }},
        {"not a dictionary", [&] { CorvaPlatformToScriptDictionary(Value::Array()); }},
        {"a script number key", [&] { CorvaScriptToPlatformDictionary(intKey); }},
        {"a byte list holding a non-byte", [&] { CorvaScriptToPlatformValue(notAllBytes); }},
        {"an unsupported value", [&] { CorvaScriptToPlatformDictionary(unsupported); }},
        {"a script object", [&] { CorvaScriptToPlatformValue(Calls::StaticClass()->New()); }},
        {"a list as the dictionary", [&] { CorvaScriptToPlatformDictionary(ArrayList::New()); }},
        {"a dictionary that holds itself", [&] { CorvaScriptToPlatformValue(selfTable); }},
        {"a list that holds itself", [&] { CorvaScriptToPlatformValue(selfList); }},
        {"a script list nested too deep", [&] { CorvaScriptToPlatformValue(deepList); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raised(c.call), kInvalid) << c.what;

    // Nesting up to the limit converts.
    Value deepEnough = Value::Array();
    // One array plus kPlatformValueMaxDepth - 1 wraps gives exactly kPlatformValueMaxDepth levels,
    // the deepest nesting that must still convert both ways.
    for (int i = 0; i < kPlatformValueMaxDepth - 1; ++i)
    {
        Value outer = Value::Array();
        outer.Append(std::move(deepEnough));
        deepEnough = std::move(outer);
    }
    // An empty text means that nothing was raised. If a conversion raises, the inner comparison is
    // never reached and the outer one shows the message.
    EXPECT_EQ(
        Raised([&] { EXPECT_EQ(CorvaScriptToPlatformValue(CorvaPlatformToScriptValue(deepEnough)), deepEnough); }), "");
}

TEST_F(PlatformValuesTest, TheFuzzCorpusReplays)
{
    // The lower bound makes the test fail when the corpus is missing or nearly empty, where a
    // replay of nothing would otherwise pass.
    EXPECT_GE(ReplayCorpus("platform-values-corpus", platformvaluesfuzz::ExercisePlatformValues), 10u);
}

TEST_F(PlatformValuesTest, UserInfoRoundTripsThroughTheScriptApi)
{
    using CorvaEngine::iOS::LocalNotification;
    LocalNotification* notification = LocalNotification::New();
    EXPECT_EQ(notification->get_userInfo(), nullptr);
    Hashtable* info = Hashtable::New();
    info->Add(Str("level"), Nakri::Box<int32_t>::New(3));
    // The list is made by the platform conversion, so its result is also used here as input to the
    // opposite one.
    info->Add(Str("tags"), CorvaPlatformToScriptValue(
                               []
                               {
                                   Value tags = Value::Array();
                                   tags.Append(Value::String("daily"));
                                   return tags;
                               }()));
    notification->set_userInfo(info);
    System::Object* back = notification->get_userInfo();
    ASSERT_NE(back, nullptr);
    // The getter hands back a different table from the one that was set, so changing the original
    // afterwards is no way to update the notification, and equality has to be checked by content.
    EXPECT_NE(back, info);
    EXPECT_EQ(CorvaScriptToPlatformDictionary(back), CorvaScriptToPlatformDictionary(info));

    // A value that cannot be converted raises and keeps what was set.
    Hashtable* bad = Hashtable::New();
    bad->Add(Str("short"), Nakri::Box<int16_t>::New(1));
    EXPECT_EQ(Raised([&] { notification->set_userInfo(bad); }), kInvalid);
    // The failed set must leave the earlier "level" and "tags" in place, so conversion has to
    // succeed before the stored value is replaced.
    EXPECT_EQ(CorvaScriptToPlatformDictionary(notification->get_userInfo()), CorvaScriptToPlatformDictionary(info));
    // Null is a valid argument that clears the user info; it does not raise the error.
    notification->set_userInfo(nullptr);
    EXPECT_EQ(notification->get_userInfo(), nullptr);
    LocalNotification::Finalize(notification);

    Value remoteInfo = Value::Dictionary();
    remoteInfo.Set("from", Value::String("server"));
    CorvaRemoteNotification* record = CorvaCreateRemoteNotification("Hi", false, 0, nullptr, &remoteInfo);
    // The user info has to be read before the record is destroyed. A null record is accepted by
    // the getter and answers null.
    EXPECT_EQ(CorvaScriptToPlatformDictionary(CorvaRemoteNotificationGetUserInfo(record)), remoteInfo);
    CorvaDestroyRemoteNotification(record);
    EXPECT_EQ(CorvaRemoteNotificationGetUserInfo(nullptr), nullptr);
}

TEST_F(PlatformValuesTest, AWrapperWithoutThePlatformClassAnswersNeutrally)
{
    // Registering null under this name makes the class lookup come up empty, as on a platform
    // without the class.
    uikit::RegisterClass("UILocalNotification", nullptr);
    CorvaLocalNotification* holder = CorvaCreateLocalNotification();
    // The registry is shared state, so it is reset before the first assertion; a failure that ends
    // the test early then cannot leave the class missing for later tests.
    uikit::ResetClassRegistry();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->notification, nullptr);
    // The holder exists but has no notification behind it. Each setter must ignore its value, so
    // the getters below answer zero, false or null and not, for example, the 5.0 or the 3 passed
    // here.
    CorvaLocalNotificationSetFireDate(holder, 5.0);
    CorvaLocalNotificationSetAlertBody(holder, "ignored");
    CorvaLocalNotificationSetTimeZone(holder, "UTC");
    CorvaLocalNotificationSetApplicationIconBadgeNumber(holder, 3);
    CorvaLocalNotificationSetHasAction(holder, true);
    CorvaLocalNotificationSetRepeatCalendar(holder, 2);
    CorvaLocalNotificationSetRepeatInterval(holder, 4);
    CorvaLocalNotificationSetUserInfo(holder, Hashtable::New());
    EXPECT_EQ(CorvaLocalNotificationGetFireDate(holder), 0.0);
    EXPECT_EQ(CorvaLocalNotificationGetAlertBody(holder), nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetAlertAction(holder), nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetAlertLaunchImage(holder), nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetSoundName(holder), nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetTimeZone(holder), nullptr);
    EXPECT_EQ(CorvaLocalNotificationGetApplicationIconBadgeNumber(holder), 0);
    EXPECT_FALSE(CorvaLocalNotificationGetHasAction(holder));
    EXPECT_EQ(CorvaLocalNotificationGetRepeatCalendar(holder), 0);
    EXPECT_EQ(CorvaLocalNotificationGetRepeatInterval(holder), 0);
    EXPECT_EQ(CorvaLocalNotificationGetUserInfo(holder), nullptr);
    // Destroying must also cope with a holder whose notification is null.
    CorvaDestroyLocalNotification(holder);

    // Creating another holder shows that the reset brought the class back and that the null above
    // came from the registration alone.
    CorvaLocalNotification* restored = CorvaCreateLocalNotification();
    EXPECT_NE(restored->notification, nullptr);
    CorvaDestroyLocalNotification(restored);
}
} // namespace
} // namespace ScriptingTests
