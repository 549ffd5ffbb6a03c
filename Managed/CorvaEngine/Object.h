#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Object.h"

namespace CorvaEngine
{
// The managed wrapper of an engine object: its only field is the cached
// address of the native object, cleared when the native object goes away.
class Object : public System::Object
{
    NAKRI_CLASS(Object, System::Object)

public:
    static void Register(Nakri::ClassBuilder<Object> c);

    // The managed constructor: the engine binds the native object before or
    // after it runs, never in it.
    void Construct() {}

    // Engine-null: a reference counts as null when it is null or its engine
    // object is gone (never bound, or destroyed).
    static bool IsAlive(const Object* object) { return object != nullptr && object->m_CachedPtr.value != nullptr; }
    static bool op_Equality(Object* a, Object* b);
    static bool op_Inequality(Object* a, Object* b) { return !op_Equality(a, b); }

    System::IntPtr m_CachedPtr = {};
};

// Its shapes and members come with the component API.
class Component : public Object
{
    NAKRI_CLASS(Component, Object)

public:
    static void Register(Nakri::ClassBuilder<Component> c);
};

class Behaviour : public Component
{
    NAKRI_CLASS(Behaviour, Component)

public:
    static void Register(Nakri::ClassBuilder<Behaviour> c);
};

// The base of every script component class.
class MonoBehaviour : public Behaviour
{
    NAKRI_CLASS(MonoBehaviour, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<MonoBehaviour> c);
};

// The base of script classes whose instances live without a game object.
class ScriptableObject : public Object
{
    NAKRI_CLASS(ScriptableObject, Object)

public:
    static void Register(Nakri::ClassBuilder<ScriptableObject> c);
};
} // namespace CorvaEngine
