#pragma once

// The internal calls of CorvaEngine.GameObject, CorvaEngine.Component and
// CorvaEngine.Behaviour (their registered names are in the internal-calls
// list), with the component query and the send-message family they share.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

class GameObject;

namespace System
{
class Array;
class Object;
class String;
class Type;
} // namespace System

namespace CorvaEngine
{
class GameObject;
}

// One component search.
struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    System::Type* type = nullptr;
    // A List to fill instead of a new array.
    System::Object* resultList = nullptr;
    bool recursive = false;
    bool firstOnly = false;
    bool includeInactive = false;
    bool searchUpward = false;
    // The array's element class: the searched class, else Component.
    bool resultOfSearchedType = false;
};
// The first match's wrapper (first only), a new array, or null after
// filling the result list. A null type raises ArgumentException.
System::Object* ScriptingGetComponents(const ComponentQuery& query);

// A method of that name on every script of the game object, when it is
// active in the hierarchy; whether any had it.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, System::Object* value);

void GameObject_Internal_CreateGameObject(CorvaEngine::GameObject* self, System::String* name);
CorvaEngine::GameObject* GameObject_CreatePrimitive(int32_t type);
CorvaEngine::Component* GameObject_Internal_AddComponentWithType(CorvaEngine::GameObject* self, System::Type* type);
CorvaEngine::Component* GameObject_GetComponent(CorvaEngine::GameObject* self, System::Type* type);
CorvaEngine::Component* GameObject_GetComponentFastPath(CorvaEngine::GameObject* self, System::Type* type,
                                                        System::IntPtr slotEnd);
CorvaEngine::Component* GameObject_GetComponentInChildren(CorvaEngine::GameObject* self, System::Type* type,
                                                          ScriptingBool includeInactive);
CorvaEngine::Component* GameObject_GetComponentInParent(CorvaEngine::GameObject* self, System::Type* type);
System::Array* GameObject_GetComponentsInternal(CorvaEngine::GameObject* self, System::Type* type,
                                                ScriptingBool resultOfSearchedType, ScriptingBool recursive,
                                                ScriptingBool includeInactive, ScriptingBool searchUpward,
                                                System::Object* resultList);
CorvaEngine::Transform* GameObject_get_transform(CorvaEngine::GameObject* self);
int32_t GameObject_get_layer(CorvaEngine::GameObject* self);
void GameObject_set_layer(CorvaEngine::GameObject* self, int32_t layer);
void GameObject_SetActive(CorvaEngine::GameObject* self, ScriptingBool value);
ScriptingBool GameObject_get_activeSelf(CorvaEngine::GameObject* self);
ScriptingBool GameObject_get_activeInHierarchy(CorvaEngine::GameObject* self);
System::String* GameObject_get_tag(CorvaEngine::GameObject* self);
void GameObject_set_tag(CorvaEngine::GameObject* self, System::String* tag);
ScriptingBool GameObject_CompareTag(CorvaEngine::GameObject* self, System::String* tag);
void GameObject_SendMessage(CorvaEngine::GameObject* self, System::String* methodName, System::Object* value,
                            int32_t options);

CorvaEngine::Transform* Component_get_transform(CorvaEngine::Component* self);
CorvaEngine::GameObject* Component_get_gameObject(CorvaEngine::Component* self);
CorvaEngine::Component* Component_GetComponentFastPath(CorvaEngine::Component* self, System::Type* type,
                                                       System::IntPtr slotEnd);
CorvaEngine::Component* Component_GetComponent(CorvaEngine::Component* self, System::String* className);
void Component_GetComponentsForListInternal(CorvaEngine::Component* self, System::Type* type,
                                            System::Object* resultList);
void Component_SendMessage(CorvaEngine::Component* self, System::String* methodName, System::Object* value,
                           int32_t options);
void Component_SendMessageUpwards(CorvaEngine::Component* self, System::String* methodName, System::Object* value,
                                  int32_t options);
void Component_BroadcastMessage(CorvaEngine::Component* self, System::String* methodName, System::Object* value,
                                int32_t options);

ScriptingBool Behaviour_get_enabled(CorvaEngine::Behaviour* self);
void Behaviour_set_enabled(CorvaEngine::Behaviour* self, ScriptingBool value);
