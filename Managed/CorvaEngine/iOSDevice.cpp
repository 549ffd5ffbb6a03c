/*
 * Forwards script access to iOS notifications and the device generation to native code. Each
 * wrapper holds a static call object bound by the managed name of the method and passes the object
 * itself as first argument where there is one. Two macros write the repetitive parts: one declares
 * the call object, the other a getter and setter pair. Only the fire date is computed here,
 * between DateTime ticks and seconds from the 2001 reference. A local notification gets its native
 * holder in Construct, and both notification classes release theirs through a finalizer that calls
 * Destroy.
 */
#include "Managed/CorvaEngine/iOSDevice.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine::iOS
{
constinit Nakri::ClassInfo Device::s_Class{Nakri::DescribeClass<Device>("CorvaEngine.iOS", "Device")};
// The finalizer is attached here in the class data and not in Register. Both notification classes
// need one for their native holder; Device has no instance state and goes without.
constinit Nakri::ClassInfo LocalNotification::s_Class{Nakri::DescribeClass<LocalNotification>(
    "CorvaEngine.iOS", "LocalNotification", Nakri::kClassNoFlags, &LocalNotification::Finalize)};
constinit Nakri::ClassInfo RemoteNotification::s_Class{Nakri::DescribeClass<RemoteNotification>(
    "CorvaEngine.iOS", "RemoteNotification", Nakri::kClassNoFlags, &RemoteNotification::Finalize)};

namespace
{
template <class Signature> using Call = InternalMethodCall<Signature>;
using System::String;
} // namespace

// Declares a function-local static named call, so it can be used once per scope. CLASS and NAME
// are turned into text, so LocalNotification and GetFireDate give
// "CorvaEngine.iOS.LocalNotification::GetFireDate", and renaming either changes the name that is
// looked up. The ## before __VA_ARGS__ removes the comma when the method takes no further
// arguments.
#define CORVA_NOTIFICATION_CALL(CLASS, NAME, RESULT, ...)                                                              \
    static constinit Call<RESULT(CLASS*, ##__VA_ARGS__)> call("CorvaEngine.iOS." #CLASS "::" #NAME)

int64_t LocalNotification::ReferenceTicks()
{
    // Computed on the first call and kept, since the reference date never changes.
    static const int64_t ticks = System::DateTime::FromDate(2001, 1, 1, 0, 0, 0, System::DateTimeKind::Utc).GetTicks();
    return ticks;
}

LocalNotification* LocalNotification::New()
{
    auto* notification = static_cast<LocalNotification*>(s_Class.New());
    // Construct calls InitWrapper, so the native holder is set up before a script can reach any
    // property.
    notification->Construct();
    return notification;
}

void LocalNotification::Finalize(System::Object* object)
{
    // The runtime hands finalizers a plain System::Object, so the lambda casts back to the class
    // this finalizer was registered for before it calls Destroy.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<LocalNotification*>(self)->Destroy(); });
}

System::DateTime LocalNotification::get_fireDate()
{
    // A tick is 100 nanoseconds, so a second has 10000000. A stored value of 86400.5 seconds
    // becomes 864005000000 ticks after the reference, which is 2001-01-02 00:00:00.5. The cast
    // cuts off any fraction of a tick.
    return System::DateTime::FromTicks(ReferenceTicks() + int64_t(GetFireDate() * 10000000.0));
}

void LocalNotification::set_fireDate(System::DateTime value)
{
    // The reference is in UTC, so the value must be converted before the subtraction. Noon on
    // 2001-01-01 in a zone two hours ahead of UTC becomes 10:00 and is stored as 36000 seconds.
    const System::DateTime universal = value.ToUniversalTime();
    // The difference is taken in whole ticks and only then divided, which keeps fractions of a
    // second. Dates before 2001 give negative seconds.
    SetFireDate(double(universal.GetTicks() - ReferenceTicks()) / 10000000.0);
}

void LocalNotification::InitWrapper()
{
    CORVA_NOTIFICATION_CALL(LocalNotification, InitWrapper, void);
    call(this);
}

void LocalNotification::Destroy()
{
    // Reached from Finalize when the object is collected; scripts see it only as a private method.
    CORVA_NOTIFICATION_CALL(LocalNotification, Destroy, void);
    call(this);
}

double LocalNotification::GetFireDate()
{
    // Returns raw seconds from the reference date; get_fireDate turns them into a DateTime.
    CORVA_NOTIFICATION_CALL(LocalNotification, GetFireDate, double);
    return call(this);
}

void LocalNotification::SetFireDate(double seconds)
{
    CORVA_NOTIFICATION_CALL(LocalNotification, SetFireDate, void, double);
    call(this, seconds);
}

// Writes both accessors of a property whose type crosses to native code unchanged. NAME is pasted
// into the method name and the call name alike, so timeZone yields get_timeZone and set_timeZone
// in both. A property that needs a conversion cannot use it.
#define CORVA_NOTIFICATION_PROPERTY(NAME, TYPE)                                                                        \
    TYPE LocalNotification::get_##NAME()                                                                               \
    {                                                                                                                  \
        CORVA_NOTIFICATION_CALL(LocalNotification, get_##NAME, TYPE);                                                  \
        return call(this);                                                                                             \
    }                                                                                                                  \
    void LocalNotification::set_##NAME(TYPE value)                                                                     \
    {                                                                                                                  \
        CORVA_NOTIFICATION_CALL(LocalNotification, set_##NAME, void, TYPE);                                            \
        call(this, value);                                                                                             \
    }

// Each line needs a matching pair of declarations in the header and entries in Register, because
// the macro only supplies the bodies.
CORVA_NOTIFICATION_PROPERTY(timeZone, String*)
CORVA_NOTIFICATION_PROPERTY(repeatInterval, int32_t)
CORVA_NOTIFICATION_PROPERTY(repeatCalendar, int32_t)
CORVA_NOTIFICATION_PROPERTY(alertBody, String*)
CORVA_NOTIFICATION_PROPERTY(alertAction, String*)
CORVA_NOTIFICATION_PROPERTY(alertLaunchImage, String*)
CORVA_NOTIFICATION_PROPERTY(applicationIconBadgeNumber, int32_t)
CORVA_NOTIFICATION_PROPERTY(soundName, String*)
CORVA_NOTIFICATION_PROPERTY(userInfo, System::Object*)
#undef CORVA_NOTIFICATION_PROPERTY

bool LocalNotification::get_hasAction()
{
    // Written out by hand because the native side exchanges a ScriptingBool, not a C++ bool; the
    // value is converted on each side of the call.
    CORVA_NOTIFICATION_CALL(LocalNotification, get_hasAction, ScriptingBool);
    return call(this).IsTrue();
}

void LocalNotification::set_hasAction(bool value)
{
    CORVA_NOTIFICATION_CALL(LocalNotification, set_hasAction, void, ScriptingBool);
    call(this, ScriptingBool(value));
}

String* LocalNotification::get_defaultSoundName()
{
    // A static method has no object to pass, so this uses the plain InternalCall with its full
    // name spelled out.
    static constinit InternalCall<String*()> call("CorvaEngine.iOS.LocalNotification::get_defaultSoundName");
    return call();
}

void RemoteNotification::Finalize(System::Object* object)
{
    // Follows the same pattern as the local notification, but casts to RemoteNotification; sharing
    // one lambda would call the wrong Destroy.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<RemoteNotification*>(self)->Destroy(); });
}

String* RemoteNotification::get_alertBody()
{
    CORVA_NOTIFICATION_CALL(RemoteNotification, get_alertBody, String*);
    return call(this);
}

bool RemoteNotification::get_hasAction()
{
    // Crosses as ScriptingBool like its local counterpart, then becomes a bool for C++ callers.
    CORVA_NOTIFICATION_CALL(RemoteNotification, get_hasAction, ScriptingBool);
    return call(this).IsTrue();
}

int32_t RemoteNotification::get_applicationIconBadgeNumber()
{
    CORVA_NOTIFICATION_CALL(RemoteNotification, get_applicationIconBadgeNumber, int32_t);
    return call(this);
}

String* RemoteNotification::get_soundName()
{
    CORVA_NOTIFICATION_CALL(RemoteNotification, get_soundName, String*);
    return call(this);
}

System::Object* RemoteNotification::get_userInfo()
{
    // The result is typed as a plain object, so a caller has to check for null and cast it before
    // use.
    CORVA_NOTIFICATION_CALL(RemoteNotification, get_userInfo, System::Object*);
    return call(this);
}

void RemoteNotification::Destroy()
{
    CORVA_NOTIFICATION_CALL(RemoteNotification, Destroy, void);
    call(this);
}
#undef CORVA_NOTIFICATION_CALL

int32_t Device::get_generation()
{
    // Static as well, hence no object argument in the signature.
    static constinit InternalCall<int32_t()> call("CorvaEngine.iOS.Device::get_generation");
    return call();
}

void Device::Register(Nakri::ImageBuilder& image)
{
    image.Class<Device>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Device::get_generation>("get_generation");
}

void LocalNotification::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    // The wrapper field is private and not serialised: it holds a native handle, which would mean
    // nothing once loaded elsewhere.
    image.Class<LocalNotification>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("notificationWrapper", &LocalNotification::notificationWrapper,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&LocalNotification::Construct>()
        // The internal calls first, in the order of their list.
        .Method<&LocalNotification::InitWrapper>("InitWrapper", kMethodPrivate)
        .Method<&LocalNotification::Destroy>("Destroy", kMethodPrivate)
        .Method<&LocalNotification::GetFireDate>("GetFireDate", kMethodPrivate)
        .Method<&LocalNotification::SetFireDate>("SetFireDate", kMethodPrivate)
        .Method<&LocalNotification::get_fireDate>("get_fireDate")
        .Method<&LocalNotification::set_fireDate>("set_fireDate")
        .Method<&LocalNotification::get_timeZone>("get_timeZone")
        .Method<&LocalNotification::set_timeZone>("set_timeZone")
        .Method<&LocalNotification::get_repeatInterval>("get_repeatInterval")
        .Method<&LocalNotification::set_repeatInterval>("set_repeatInterval")
        .Method<&LocalNotification::get_repeatCalendar>("get_repeatCalendar")
        .Method<&LocalNotification::set_repeatCalendar>("set_repeatCalendar")
        .Method<&LocalNotification::get_alertBody>("get_alertBody")
        .Method<&LocalNotification::set_alertBody>("set_alertBody")
        .Method<&LocalNotification::get_alertAction>("get_alertAction")
        .Method<&LocalNotification::set_alertAction>("set_alertAction")
        .Method<&LocalNotification::get_hasAction>("get_hasAction")
        .Method<&LocalNotification::set_hasAction>("set_hasAction")
        .Method<&LocalNotification::get_alertLaunchImage>("get_alertLaunchImage")
        .Method<&LocalNotification::set_alertLaunchImage>("set_alertLaunchImage")
        .Method<&LocalNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&LocalNotification::set_applicationIconBadgeNumber>("set_applicationIconBadgeNumber")
        .Method<&LocalNotification::get_soundName>("get_soundName")
        .Method<&LocalNotification::set_soundName>("set_soundName")
        .Method<&LocalNotification::get_defaultSoundName>("get_defaultSoundName")
        .Method<&LocalNotification::get_userInfo>("get_userInfo")
        .Method<&LocalNotification::set_userInfo>("set_userInfo");

}

void RemoteNotification::Register(Nakri::ImageBuilder& image)
{
    // No constructor is registered and the class has no New, in keeping with objects that native
    // code creates. Only getters are exposed, so scripts can read a received notification but not
    // change it through these methods.
    image.Class<RemoteNotification>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("notificationWrapper", &RemoteNotification::notificationWrapper,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&RemoteNotification::get_alertBody>("get_alertBody")
        .Method<&RemoteNotification::get_hasAction>("get_hasAction")
        .Method<&RemoteNotification::get_applicationIconBadgeNumber>("get_applicationIconBadgeNumber")
        .Method<&RemoteNotification::get_soundName>("get_soundName")
        .Method<&RemoteNotification::get_userInfo>("get_userInfo")
        .Method<&RemoteNotification::Destroy>("Destroy", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine::iOS
