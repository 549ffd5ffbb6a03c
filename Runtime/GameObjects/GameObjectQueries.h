#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"

#include <cstdint>

// Small read-only questions about game objects that many subsystems share,
// and the broadcast of one message to all of them. Main thread only.

class Transform;

// To every game object that is active when its turn comes; objects created
// during the broadcast get nothing, destroyed ones are skipped.
void SendMessageToEveryGameObject(const MessageId& message, MessageData& data);

// The first enabled camera of an active game object tagged "MainCamera";
// null when there is none.
Corva::Component* FindMainCamera();

// For MonoBehaviour: the first behaviour whose live managed instance is of
// the script's class or derives from it (null without a script or class).
// Any other class: the first component derived from it.
Corva::Component* GetComponentByScriptClass(GameObject& gameObject, const TypeRecord* type, Object* script);
// Depth first, the game object before its children; inactive ones only
// when asked.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                             dynamic_array<Corva::Component*>& out);
// The game object's, else its parent's, up to the root.
Corva::Component* GetComponentInParent(GameObject& gameObject, const TypeRecord* type);
// A component's game object's transform or a game object's own; null otherwise.
Transform* GetTransformOf(Object* object);

// -1, with an error carrying the context's instance ID, for a null, empty or
// undefined name.
int32_t StringToTagChecked(const char* name, Object* context);

// "name (type)": "null" for no object.
core::string GetObjectDescription(Object* object);
// The game object names from the root down, joined by "/"; empty for
// anything that is neither a game object nor a component.
core::string GetHierarchyPath(Object* object);
// Scene hierarchy path "<path>", or empty.
core::string GetHierarchyPathMessage(Object* object);
