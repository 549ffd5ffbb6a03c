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
