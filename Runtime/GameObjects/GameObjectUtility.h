#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"
#include "Runtime/Mono/ComponentScripting.h"

#include <cstdint>

// Adding components under the component rules, creating game objects and
// primitives, and destroying objects under the destroy rules. Every check
// decides before anything changes. Main thread only.

// One component to add: its class and, for a MonoBehaviour, the managed
// class of its script.
struct ComponentRequest
{
    const TypeRecord* type;
    ScriptingClassPtr scriptClass;
};
typedef dynamic_array<ComponentRequest> ComponentRequestList;

// Decides what adding the class means: the requested pair plus everything
// it requires, required ones first, into output; pending holds the pairs
// accepted so far. False with the first failure's message appended to error.
bool CollectComponentsToAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                            ComponentRequestList& output, ComponentRequestList& pending, core::string* error);
// An abstract required class cannot be created for the caller: false, and
// the message lists the concrete classes that would do.
bool CheckRequiredClass(GameObject& gameObject, const TypeRecord* type, core::string* error);
// Whether a script asset may be attached; the message names the asset.
bool CheckScriptForAdding(Object* script, core::string* error);

// Checks, then creates the requested component and the ones it requires.
// The result is the requested component; null on failure, with every message
// appended to error when given.
Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                               core::string* error);
Corva::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, core::string* error = nullptr);
// An engine class (a "CorvaEngine." prefix is ignored), else a loaded
// script of that class name.
Corva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);
// Each name in turn, the list ending with null; a failure is logged as an
// error and the next one is tried, while the game object lives.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...);
// Creates, appends and resets without checks, messages or error texts.
Corva::Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type);

// A named, active game object with the listed components (the list ends
// with null); null when the components' scripts destroyed it.
GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...);
// The same with hide flags set before its reset; activated only when asked.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          const char* firstComponentName, ...);

enum PrimitiveType : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// What primitives need of the mesh and material modules, which install it
// when they start. Without it the mesh and the material are not set.
struct PrimitiveModuleCalls
{
    void (*setMesh)(Corva::Component& meshFilter, int32_t meshInstanceID);
    void (*setMaterial)(Corva::Component& renderer, int32_t materialInstanceID, int32_t index);
    // Null when there is none.
    Object* (*getDefaultMaterial)();
};
void SetPrimitiveModuleCalls(const PrimitiveModuleCalls* calls);

// A shape with its built-in mesh, a collider and a renderer; null for a kind
// outside 0-5. A component that cannot be added is logged and left out.
GameObject* CreatePrimitive(int32_t kind);

// False (with an error) for objects whose hide flags hold 64.
bool CheckDestroyAllowed(Object* object);
// False when another component of the game object requires this one (and
// it is the only one of its kind), or it is the transform.
bool CanRemoveComponent(Corva::Component& component, core::string* error);
// Destroys now, or logs why it may not. Force skips the dependency test.
void DestroyObjectChecked(Object* object, bool force = false);
// Destroys the game object, its components and its whole subtree without
// checks; subtrees in the middle of activation are detached and survive.
void DestroyGameObjectHierarchy(GameObject& gameObject);
