#pragma once

// The natives behind the scripting API's iOS Device, LocalNotification and
// RemoteNotification (their registered names are in the internal-calls
// list). A notification's pointer field goes to the shell untested: after
// Destroy (a null field) each call gives the shell's neutral answer.

#include "Managed/CorvaEngine/InternalCall.h"

#include <cstdint>

namespace System
{
class Object;
class String;
} // namespace System

int32_t Device_get_generation();

void LocalNotification_InitWrapper(System::Object* self);
void LocalNotification_Destroy(System::Object* self);
double LocalNotification_GetFireDate(System::Object* self);
void LocalNotification_SetFireDate(System::Object* self, double seconds);
System::String* LocalNotification_get_timeZone(System::Object* self);
void LocalNotification_set_timeZone(System::Object* self, System::String* name);
int32_t LocalNotification_get_repeatInterval(System::Object* self);
void LocalNotification_set_repeatInterval(System::Object* self, int32_t interval);
int32_t LocalNotification_get_repeatCalendar(System::Object* self);
void LocalNotification_set_repeatCalendar(System::Object* self, int32_t calendar);
System::String* LocalNotification_get_alertBody(System::Object* self);
void LocalNotification_set_alertBody(System::Object* self, System::String* text);
System::String* LocalNotification_get_alertAction(System::Object* self);
void LocalNotification_set_alertAction(System::Object* self, System::String* text);
ScriptingBool LocalNotification_get_hasAction(System::Object* self);
void LocalNotification_set_hasAction(System::Object* self, ScriptingBool hasAction);
System::String* LocalNotification_get_alertLaunchImage(System::Object* self);
void LocalNotification_set_alertLaunchImage(System::Object* self, System::String* name);
int32_t LocalNotification_get_applicationIconBadgeNumber(System::Object* self);
void LocalNotification_set_applicationIconBadgeNumber(System::Object* self, int32_t number);
System::String* LocalNotification_get_soundName(System::Object* self);
void LocalNotification_set_soundName(System::Object* self, System::String* name);
System::String* LocalNotification_get_defaultSoundName();
// The user information as a script hashtable and back; a value that cannot
// be converted raises CorvaException "Invalid key/value type.".
System::Object* LocalNotification_get_userInfo(System::Object* self);
void LocalNotification_set_userInfo(System::Object* self, System::Object* dictionary);

System::String* RemoteNotification_get_alertBody(System::Object* self);
ScriptingBool RemoteNotification_get_hasAction(System::Object* self);
int32_t RemoteNotification_get_applicationIconBadgeNumber(System::Object* self);
System::String* RemoteNotification_get_soundName(System::Object* self);
System::Object* RemoteNotification_get_userInfo(System::Object* self);
void RemoteNotification_Destroy(System::Object* self);
