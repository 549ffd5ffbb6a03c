#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
}

namespace CorvaEngine::iOS
{
// The device the game runs on, as the shell identifies it.
class Device : public System::Object
{
    NAKRI_CLASS(Device, System::Object)

public:
    // The generation number of the hardware model; 0 for a model the
    // generation table does not know (every desktop host).
    static int32_t get_generation();

    static void Register(Nakri::ImageBuilder& image);
};

// A local notification that scripts fill in and hand to the platform; the
// platform's notification lives in a native holder the finalizer destroys.
class LocalNotification : public System::Object
{
    NAKRI_CLASS(LocalNotification, System::Object)

public:
    // 2001-01-01 00:00 UTC, from which the platform counts fire dates.
    static int64_t ReferenceTicks();

    static LocalNotification* New();
    void Construct() { InitWrapper(); }
    static void Finalize(System::Object* object);

    // Unspecified kind: the universal time of the fire date.
    System::DateTime get_fireDate();
    // Local and unspecified values are taken as local time.
    void set_fireDate(System::DateTime value);
    System::String* get_timeZone();
    void set_timeZone(System::String* name);
    int32_t get_repeatInterval();
    void set_repeatInterval(int32_t unit);
    int32_t get_repeatCalendar();
    void set_repeatCalendar(int32_t calendar);
    System::String* get_alertBody();
    void set_alertBody(System::String* text);
    System::String* get_alertAction();
    void set_alertAction(System::String* text);
    bool get_hasAction();
    void set_hasAction(bool value);
    System::String* get_alertLaunchImage();
    void set_alertLaunchImage(System::String* name);
    int32_t get_applicationIconBadgeNumber();
    void set_applicationIconBadgeNumber(int32_t number);
    System::String* get_soundName();
    void set_soundName(System::String* name);
    static System::String* get_defaultSoundName();
    // The dictionary (a Hashtable when read); a value that cannot be
    // converted raises CorvaException.
    System::Object* get_userInfo();
    void set_userInfo(System::Object* value);

    void InitWrapper();
    void Destroy();
    double GetFireDate();
    void SetFireDate(double seconds);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr notificationWrapper = {};
};

// A received push notification, made by the native side only.
class RemoteNotification : public System::Object
{
    NAKRI_CLASS(RemoteNotification, System::Object)

public:
    static void Finalize(System::Object* object);

    System::String* get_alertBody();
    bool get_hasAction();
    int32_t get_applicationIconBadgeNumber();
    System::String* get_soundName();
    // The dictionary as a Hashtable, or null.
    System::Object* get_userInfo();
    void Destroy();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr notificationWrapper = {};
};
} // namespace CorvaEngine::iOS
