/*
 * Turns script calls on notification objects into calls on the iOS shell's functions. A
 * notification native takes the record's address from the first field of the managed object,
 * passes it on and converts the answer. Text leaves through OptionalString and enters through
 * SetOptionalText, so null stays distinct from empty both ways. The local natives leave a null
 * record to the shell, while the remote getters that read the record's members themselves test it
 * first. InitWrapper fills the local field, and the two Destroy calls free the record and clear
 * the field.
 */
#include "Runtime/Mono/Bindings/DeviceBindings.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Platform/iOS/CorvaLocalNotification.h"

#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>

namespace
{
// The pointer field, the first after the object header; a null receiver
// reads as a null field.
template <class T> T*& PointerField(System::Object* self)
{
    // kHeaderSize counts bytes, hence the cast to std::byte before the addition. The result refers
    // into the managed object itself, so assigning to it changes the field; self must not be null
    // here.
    return *reinterpret_cast<T**>(reinterpret_cast<std::byte*>(self) + System::Object::kHeaderSize);
}

// Gives the pointer by value, for reading. Code that replaces the field tests self and then takes
// PointerField instead.
template <class T> T* PointerOf(System::Object* self)
{
    return self != nullptr ? PointerField<T>(self) : nullptr;
}

CorvaLocalNotification* Holder(System::Object* self)
{
    return PointerOf<CorvaLocalNotification>(self);
}

CorvaRemoteNotification* Record(System::Object* self)
{
    return PointerOf<CorvaRemoteNotification>(self);
}

// A null text from the shell stays a null string; an empty one still becomes a string object.
System::String* OptionalString(const char* text)
{
    return text != nullptr ? CreateScriptingString(text) : nullptr;
}

// Null stays null ("none"); anything else goes as UTF-8.
template <class Setter> void SetOptionalText(System::Object* self, System::String* text, Setter setter)
{
    // Null is handed over as a null pointer and not as "", so the shell can tell clearing a text
    // from setting an empty one.
    if (text == nullptr)
    {
        setter(Holder(self), nullptr);
        return;
    }
    // This local owns the UTF-8 bytes, so the pointer given to the setter is good only until the
    // end of this function.
    const core::string utf8 = ScriptingStringToCoreString(text);
    setter(Holder(self), utf8.c_str());
}
} // namespace

int32_t Device_get_generation()
{
    return CorvaGetDeviceGeneration();
}

void LocalNotification_InitWrapper(System::Object* self)
{
    if (self == nullptr)
        return;
    CorvaLocalNotification*& field = PointerField<CorvaLocalNotification>(self);
    // The old record goes first, so running this twice on one object does not leak. On a newly
    // made object the field is still null, so the shell's destroy call must accept null.
    CorvaDestroyLocalNotification(field);
    field = CorvaCreateLocalNotification();
}

void LocalNotification_Destroy(System::Object* self)
{
    if (self == nullptr)
        return;
    // Bound by reference, so that the clearing below reaches the managed object and not a local
    // copy.
    CorvaLocalNotification*& field = PointerField<CorvaLocalNotification>(self);
    if (field == nullptr)
        return;
    CorvaDestroyLocalNotification(field);
    // Later getters and setters now pass null to the shell instead of a freed record, and a second
    // Destroy stops at the test above.
    field = nullptr;
}

double LocalNotification_GetFireDate(System::Object* self)
{
    return CorvaLocalNotificationGetFireDate(Holder(self));
}

void LocalNotification_SetFireDate(System::Object* self, double seconds)
{
    CorvaLocalNotificationSetFireDate(Holder(self), seconds);
}

System::String* LocalNotification_get_timeZone(System::Object* self)
{
    return OptionalString(CorvaLocalNotificationGetTimeZone(Holder(self)));
}

void LocalNotification_set_timeZone(System::Object* self, System::String* name)
{
    // The shell's setter is passed as a function pointer; the five text properties share
    // SetOptionalText this way and differ only in that argument.
    SetOptionalText(self, name, &CorvaLocalNotificationSetTimeZone);
}

int32_t LocalNotification_get_repeatInterval(System::Object* self)
{
    return CorvaLocalNotificationGetRepeatInterval(Holder(self));
}

void LocalNotification_set_repeatInterval(System::Object* self, int32_t interval)
{
    CorvaLocalNotificationSetRepeatInterval(Holder(self), interval);
}

int32_t LocalNotification_get_repeatCalendar(System::Object* self)
{
    return CorvaLocalNotificationGetRepeatCalendar(Holder(self));
}

void LocalNotification_set_repeatCalendar(System::Object* self, int32_t calendar)
{
    CorvaLocalNotificationSetRepeatCalendar(Holder(self), calendar);
}

System::String* LocalNotification_get_alertBody(System::Object* self)
{
    return OptionalString(CorvaLocalNotificationGetAlertBody(Holder(self)));
}

void LocalNotification_set_alertBody(System::Object* self, System::String* text)
{
    SetOptionalText(self, text, &CorvaLocalNotificationSetAlertBody);
}

System::String* LocalNotification_get_alertAction(System::Object* self)
{
    return OptionalString(CorvaLocalNotificationGetAlertAction(Holder(self)));
}

void LocalNotification_set_alertAction(System::Object* self, System::String* text)
{
    SetOptionalText(self, text, &CorvaLocalNotificationSetAlertAction);
}

ScriptingBool LocalNotification_get_hasAction(System::Object* self)
{
    return ScriptingBool(CorvaLocalNotificationGetHasAction(Holder(self)));
}

void LocalNotification_set_hasAction(System::Object* self, ScriptingBool hasAction)
{
    CorvaLocalNotificationSetHasAction(Holder(self), hasAction.IsTrue());
}

System::String* LocalNotification_get_alertLaunchImage(System::Object* self)
{
    return OptionalString(CorvaLocalNotificationGetAlertLaunchImage(Holder(self)));
}

void LocalNotification_set_alertLaunchImage(System::Object* self, System::String* name)
{
    SetOptionalText(self, name, &CorvaLocalNotificationSetAlertLaunchImage);
}

int32_t LocalNotification_get_applicationIconBadgeNumber(System::Object* self)
{
    return CorvaLocalNotificationGetApplicationIconBadgeNumber(Holder(self));
}

void LocalNotification_set_applicationIconBadgeNumber(System::Object* self, int32_t number)
{
    CorvaLocalNotificationSetApplicationIconBadgeNumber(Holder(self), number);
}

System::String* LocalNotification_get_soundName(System::Object* self)
{
    return OptionalString(CorvaLocalNotificationGetSoundName(Holder(self)));
}

void LocalNotification_set_soundName(System::Object* self, System::String* name)
{
    SetOptionalText(self, name, &CorvaLocalNotificationSetSoundName);
}

System::String* LocalNotification_get_defaultSoundName()
{
    return OptionalString(CorvaLocalNotificationDefaultSoundName());
}

System::Object* LocalNotification_get_userInfo(System::Object* self)
{
    return CorvaLocalNotificationGetUserInfo(Holder(self));
}

void LocalNotification_set_userInfo(System::Object* self, System::Object* dictionary)
{
    CorvaLocalNotificationSetUserInfo(Holder(self), dictionary);
}

System::String* RemoteNotification_get_alertBody(System::Object* self)
{
    const CorvaRemoteNotification* record = Record(self);
    // The member is read here and not through a shell function, so a null receiver or a destroyed
    // notification has to be caught first. Both answer null, as does a record without a text.
    return record != nullptr ? OptionalString(record->alertBody) : nullptr;
}

ScriptingBool RemoteNotification_get_hasAction(System::Object* self)
{
    const CorvaRemoteNotification* record = Record(self);
    // The && stops at a null record, which therefore answers false.
    return ScriptingBool(record != nullptr && record->hasAction);
}

int32_t RemoteNotification_get_applicationIconBadgeNumber(System::Object* self)
{
    const CorvaRemoteNotification* record = Record(self);
    // A missing record answers 0, which a script cannot tell from a badge number of 0.
    return record != nullptr ? record->applicationIconBadgeNumber : 0;
}

System::String* RemoteNotification_get_soundName(System::Object* self)
{
    const CorvaRemoteNotification* record = Record(self);
    return record != nullptr ? OptionalString(record->soundName) : nullptr;
}

System::Object* RemoteNotification_get_userInfo(System::Object* self)
{
    // Unlike the getters above, this one passes a null record on, since the shell builds the
    // answer.
    return CorvaRemoteNotificationGetUserInfo(Record(self));
}

void RemoteNotification_Destroy(System::Object* self)
{
    if (self == nullptr)
        return;
    // Same order as LocalNotification_Destroy: free the record, then clear the managed field
    // through the reference.
    CorvaRemoteNotification*& field = PointerField<CorvaRemoteNotification>(self);
    if (field == nullptr)
        return;
    CorvaDestroyRemoteNotification(field);
    field = nullptr;
}
