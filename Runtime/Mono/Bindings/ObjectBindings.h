#pragma once

// The internal calls of CorvaEngine.Object and CorvaEngine.ScriptableObject
// (their registered names are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

namespace System
{
class Array;
class Object;
class String;
class Type;
} // namespace System

CorvaEngine::Object* Object_Internal_CloneSingle(CorvaEngine::Object* data);
CorvaEngine::Object* Object_Internal_CloneSingleWithParent(CorvaEngine::Object* data, CorvaEngine::Transform* parent,
                                                           ScriptingBool worldPositionStays);
CorvaEngine::Object* Object_INTERNAL_CALL_Internal_InstantiateSingle(CorvaEngine::Object* data,
                                                                     const Vector3f* position,
                                                                     const Quaternionf* rotation);
CorvaEngine::Object* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(CorvaEngine::Object* data,
                                                                               CorvaEngine::Transform* parent,
                                                                               const Vector3f* position,
                                                                               const Quaternionf* rotation);
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject();
void Object_EnsureRunningOnMainThread();
void Object_Destroy(CorvaEngine::Object* object, float delay);
void Object_DestroyImmediate(CorvaEngine::Object* object, ScriptingBool allowDestroyingAssets);
System::Array* Object_FindObjectsOfType(System::Type* type);
System::Array* Object_FindObjectsOfTypeIncludingAssets(System::Type* type);
System::String* Object_get_name(CorvaEngine::Object* self);
void Object_set_name(CorvaEngine::Object* self, System::String* name);
void Object_DontDestroyOnLoad(CorvaEngine::Object* object);
int32_t Object_get_hideFlags(CorvaEngine::Object* self);
void Object_set_hideFlags(CorvaEngine::Object* self, int32_t flags);
System::String* Object_ToString(CorvaEngine::Object* object);
ScriptingBool Object_DoesObjectWithInstanceIDExist(int32_t instanceID);

void ScriptableObject_Internal_CreateScriptableObject(CorvaEngine::ScriptableObject* self);
CorvaEngine::ScriptableObject* ScriptableObject_CreateInstance(System::String* className);
CorvaEngine::ScriptableObject* ScriptableObject_CreateInstanceFromType(System::Type* type);

// Destroy from a script: behaviours stop at once when the delay is not
// positive, the object itself goes through the delayed calls.
void DestroyObjectFromScripting(int32_t instanceID, float delay);
// Mode 1 takes only what is in the loaded scenes, mode 0 every object. Null
// (with an error) for a type that is no engine class.
System::Array* FindAllObjectsOfType(System::Type* type, int32_t mode);
