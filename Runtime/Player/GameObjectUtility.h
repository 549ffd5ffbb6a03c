#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

// Creating game objects, adding components and destroying objects at run
// time. The rule tables of required, conflicting and repeatable components
// and script components come with the player's component rules.

// Creates and attaches a component of the class. On failure the message is
// appended to error (when given) and the result is null.
Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, core::string* error = nullptr);
// "CorvaEngine." in front of the name is ignored.
Corva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);
// Each name in turn; a failure is logged as an error and the next one is tried.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...);
// Creates, appends and resets without checks, messages or error texts.
Corva::Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type);

// A named, active game object with the listed components (the list ends with null).
GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...);

// False (with an error) for objects whose hide flags hold 64.
bool CheckDestroyAllowed(Object* object);
bool CanRemoveComponent(Corva::Component& component, core::string* error);
// Destroys now, or logs why it may not.
void DestroyObjectChecked(Object* object, bool force = false);
// Destroys the game object, its components and its whole subtree.
void DestroyGameObjectHierarchy(GameObject& gameObject);
