/*
 * Runs the device and notification bindings on the host machine, using plain managed objects that
 * hold a native record in a pointer field. A local notification gets its record from InitWrapper
 * and a remote one has it planted by the test; the accessors then read and write that record.
 * Destroy releases it and clears the field, after which the calls must still answer without a
 * record. The last test goes through the registered internal calls instead of the C++ functions.
 */
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Runtime/Mono/Bindings/DeviceBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Platform/iOS/CorvaLocalNotification.h"
#include "tests/Runtime/Mono/Bindings/RaisedExceptionText.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>

namespace ScriptingTests
{
namespace
{
// A pointer-holding managed object: its first field holds the native record.
System::Object* NewPointerHolder()
{
    // The keyboard class merely supplies an object with a pointer field; nothing here uses it as a
    // keyboard.
    return NewScriptingObject(CorvaEngine::TouchScreenKeyboard::StaticClass());
}

// Returns a reference, so tests can plant a record as well as look at the field. The cast is valid
// because the holders here come from NewPointerHolder.
void*& PointerField(System::Object* holder)
{
    return static_cast<CorvaEngine::TouchScreenKeyboard*>(holder)->m_Ptr.value;
}

TEST(DeviceBinding, TheGenerationOfAHostMachineIsTheTablesFallback)
{
    EXPECT_EQ(Device_get_generation(), 0);
}

TEST(DeviceBinding, LocalNotificationPropertiesGoToTheHolder)
{
    System::Object* notification = NewPointerHolder();
    // Allocates the record and stores it in the holder; each InitWrapper needs a matching Destroy.
    LocalNotification_InitWrapper(notification);
    ASSERT_NE(PointerField(notification), nullptr);

    // The half shows that the fraction survives the round trip, and it is exact in binary, so a
    // strict comparison works.
    LocalNotification_SetFireDate(notification, 86400.5);
    EXPECT_EQ(LocalNotification_GetFireDate(notification), 86400.5);
    LocalNotification_set_alertBody(notification, System::String::New("Your crops are ready"));
    EXPECT_EQ(Text(LocalNotification_get_alertBody(notification)), "Your crops are ready");
    // Null is accepted and clears the text, so the getter returns null afterwards.
    LocalNotification_set_alertBody(notification, nullptr);
    EXPECT_EQ(LocalNotification_get_alertBody(notification), nullptr);
    LocalNotification_set_timeZone(notification, System::String::New("UTC"));
    EXPECT_EQ(Text(LocalNotification_get_timeZone(notification)), "UTC");
    LocalNotification_set_soundName(notification, System::String::New(""));
    EXPECT_EQ(Text(LocalNotification_get_soundName(notification)), "");
    LocalNotification_set_hasAction(notification, ScriptingBool(false));
    EXPECT_EQ(LocalNotification_get_hasAction(notification).value, 0);
    LocalNotification_set_repeatInterval(notification, 16);
    EXPECT_EQ(LocalNotification_get_repeatInterval(notification), 16);

    LocalNotification_set_repeatCalendar(notification, 6);
    // 11 is not accepted as a calendar and leaves the earlier 6 in place.
    LocalNotification_set_repeatCalendar(notification, 11);
    EXPECT_EQ(LocalNotification_get_repeatCalendar(notification), 6);
    // A negative badge number never reads back: -4 gives 0, while 4 is kept as it is.
    LocalNotification_set_applicationIconBadgeNumber(notification, -4);
    EXPECT_EQ(LocalNotification_get_applicationIconBadgeNumber(notification), 0);
    LocalNotification_set_applicationIconBadgeNumber(notification, 4);
    EXPECT_EQ(LocalNotification_get_applicationIconBadgeNumber(notification), 4);
    EXPECT_NE(LocalNotification_get_defaultSoundName(), nullptr);

    LocalNotification_Destroy(notification);
    EXPECT_EQ(PointerField(notification), nullptr);
    // The first call cleared the field, so this one finds no record and frees nothing twice.
    LocalNotification_Destroy(notification);
    // After Destroy every call answers neutrally.
    EXPECT_EQ(LocalNotification_GetFireDate(notification), 0.0);
    EXPECT_EQ(LocalNotification_get_alertBody(notification), nullptr);
    EXPECT_EQ(LocalNotification_get_applicationIconBadgeNumber(notification), 0);
    EXPECT_EQ(LocalNotification_get_hasAction(notification).value, 0);
    LocalNotification_set_alertBody(notification, System::String::New("ignored"));
    // Setters are dropped once the record is gone: 1 is written here, yet the getter answers 0.
    LocalNotification_set_repeatCalendar(notification, 1);
    EXPECT_EQ(LocalNotification_get_repeatCalendar(notification), 0);
    // A null holder is accepted too, not just a holder with an empty field.
    LocalNotification_Destroy(nullptr);
}

TEST(DeviceBinding, RemoteNotificationsReadTheShellsRecordAndDestroyOnce)
{
    System::Object* notification = NewPointerHolder();
    // Stands in for InitWrapper: the record is stored straight into the field, and from then on
    // the holder is responsible for it until Destroy.
    PointerField(notification) = CorvaCreateRemoteNotification("Gift", true, 2, nullptr);
    EXPECT_EQ(Text(RemoteNotification_get_alertBody(notification)), "Gift");
    EXPECT_EQ(RemoteNotification_get_hasAction(notification).value, 1);
    EXPECT_EQ(RemoteNotification_get_applicationIconBadgeNumber(notification), 2);
    EXPECT_EQ(RemoteNotification_get_soundName(notification), nullptr);
    RemoteNotification_Destroy(notification);
    EXPECT_EQ(PointerField(notification), nullptr);
    RemoteNotification_Destroy(notification);
    EXPECT_EQ(RemoteNotification_get_alertBody(notification), nullptr);
    EXPECT_EQ(RemoteNotification_get_applicationIconBadgeNumber(notification), 0);
}

TEST(DeviceBinding, UserInformationIsRegisteredForBothNotifications)
{
    // A holder without a dictionary reads null through the registered calls.
    static constinit CorvaEngine::InternalMethodCall<System::Object*(System::Object*)> local(
        "CorvaEngine.iOS.LocalNotification::get_userInfo");
    // Bound by its full managed name, so the call works only if the binding was registered under
    // exactly this name.
    static constinit CorvaEngine::InternalMethodCall<System::Object*(System::Object*)> remote(
        "CorvaEngine.iOS.RemoteNotification::get_userInfo");
    System::Object* holder = NewPointerHolder();
    LocalNotification_InitWrapper(holder);
    // A non-null marker that is never dereferenced. Finding null afterwards proves that the call
    // ran and returned null, instead of leaving the variable untouched.
    System::Object* result = reinterpret_cast<System::Object*>(1);
    // RunGuarded returns the exception that was raised, so null means the call finished normally.
    EXPECT_EQ(Nakri::RunGuarded([&] { result = local(holder); }), nullptr);
    EXPECT_EQ(result, nullptr);
    LocalNotification_Destroy(holder);
    // Unlike the local holder, this one never gets a native record, so the remote getter has to
    // cope with an empty pointer field.
    System::Object* record = NewPointerHolder();
    result = reinterpret_cast<System::Object*>(1);
    EXPECT_EQ(Nakri::RunGuarded([&] { result = remote(record); }), nullptr);
    EXPECT_EQ(result, nullptr);
}
} // namespace
} // namespace ScriptingTests
