#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Object;
struct TypeRecord;
namespace Corva
{
class Component;
}

// A managed class of the scripting runtime; opaque to native code.
struct ScriptingClass;
typedef ScriptingClass* ScriptingClassPtr;

// The state code of a script asset.
enum ScriptState : int32_t
{
    kScriptUsable = 0,
    kScriptNoCompiledClass = -1,
    kScriptFileNameMismatch = -3,
    kScriptAbstractClass = -4,
    kScriptInterface = -5,
    kScriptGenericClass = -6,
};

// What the component rules, destruction and the game-object queries need of
// the scripting layer: script assets (MonoScript), script components
// (MonoBehaviour), managed classes and their attributes. The scripting
// layer installs it at start-up; without it no script asset is found and
// script components have no class.
class IComponentScripting
{
public:
    virtual ~IComponentScripting() {}

    // Among the loaded script assets. A name is the class name alone or
    // namespace and name joined by "." (split at the last ".").
    virtual Object* FindScriptByClassName(const char* name) = 0;
    virtual Object* FindScriptByClass(ScriptingClassPtr klass) = 0;
    virtual int32_t GetScriptState(Object& script) = 0;
    virtual bool IsEditorScript(Object& script) = 0;
    virtual const char* GetScriptClassName(Object& script) = 0;
    virtual ScriptingClassPtr GetScriptClass(Object& script) = 0;

    // Binds a new behaviour to its script (or, without one, to the class).
    // May destroy the behaviour.
    virtual void SetScript(Corva::Component& behaviour, Object* script, ScriptingClassPtr klass) = 0;
    // Null without a class.
    virtual ScriptingClassPtr GetBehaviourClass(const Corva::Component& behaviour) = 0;
    // The class of its live managed instance; null without one (none is created).
    virtual ScriptingClassPtr GetBehaviourInstanceClass(const Corva::Component& behaviour) = 0;
    virtual bool IsBehaviourBeingDestroyed(const Corva::Component& behaviour) = 0;

    // The managed class that stands for a native class; null when none.
    virtual ScriptingClassPtr GetManagedClassOfNativeType(const TypeRecord* type) = 0;
    // Equal or derived.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) = 0;
    virtual const char* GetClassName(ScriptingClassPtr klass) = 0;
    // Empty without a namespace.
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) = 0;

    // CorvaEngine.AttributeHelperEngine: the class of the hierarchy that
    // allows one instance per game object (null when none), and the
    // component classes the class's attributes require, in their order.
    virtual ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) = 0;
    virtual void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) = 0;
};

IComponentScripting* GetComponentScripting();
void SetComponentScripting(IComponentScripting* scripting);
