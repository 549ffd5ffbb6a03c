/*
 * Connects native engine code to the scripting runtime: component queries, script loading,
 * cloning, the player's calls and queued messages reach managed classes through the functions and
 * objects defined here. They have internal linkage, so callers reach them only after
 * InstallScriptingInterfaces has registered them. Engine objects and opaque class pointers come
 * in, are converted to runtime types, and go on to the script manager, the attribute manager, a
 * MonoBehaviour or a managed method. The managers are fetched anew on each call rather than
 * stored, so a lookup made while one is absent gives an empty result.
 */
#include "Runtime/Mono/ScriptingInterfaces.h"

#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Services/Instantiate/Instantiate.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace
{
// ScriptingClassPtr is the same address under an opaque type, so the conversion costs nothing and
// null stays null in both directions.
const Nakri::ClassInfo* ToClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<const Nakri::ClassInfo*>(klass);
}

// The opaque type has no const, so it is cast away here; ToClass puts it back before the class is
// used.
ScriptingClassPtr ToScriptingClass(const Nakri::ClassInfo* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(klass));
}

// Null for an object of another type, which lets the queries below take any object and fall back
// to a default answer.
MonoScript* AsScript(Object& object)
{
    return object.Is<MonoScript>() ? static_cast<MonoScript*>(&object) : nullptr;
}

// The cast is not checked: the component must be a MonoBehaviour, or the behaviour is undefined.
// Const is dropped so that one helper serves both the queries and SetScript.
MonoBehaviour& AsBehaviour(const Corva::Component& component)
{
    return const_cast<MonoBehaviour&>(static_cast<const MonoBehaviour&>(component));
}

// Holds no state of its own. Null classes and objects that are not scripts are answered with null,
// false or an empty string, so callers need not test for them first.
class ComponentScripting : public IComponentScripting
{
public:
    Object* FindScriptByClassName(const char* name) override
    {
        const ScriptingManager* manager = GetScriptingManager();
        return manager != nullptr ? manager->FindMonoScriptByName(name) : nullptr;
    }

    Object* FindScriptByClass(ScriptingClassPtr klass) override
    {
        const ScriptingManager* manager = GetScriptingManager();
        return manager != nullptr && klass != nullptr ? manager->FindMonoScriptByClass(ToClass(klass)) : nullptr;
    }

    // Translates a script's kind into the state that component code understands. An object that is
    // no MonoScript counts as not initialized and leaves through the default case with that value.
    int32_t GetScriptState(Object& object) override
    {
        const MonoScript* script = AsScript(object);
        const int32_t kind = script != nullptr ? script->GetScriptKind() : kScriptKindNotInitialized;
        switch (kind)
        {
        case kScriptKindMonoBehaviour:
            return kScriptUsable;
        // A script object's class cannot be a component: "not derived".
        case kScriptKindScriptableObject:
            return kScriptKindNotDerived;
        case kScriptKindMissing:
            return kScriptNoCompiledClass;
        // Other kinds are returned unchanged, so their numbers have to keep their meaning among
        // the kScript states returned above.
        default:
            return kind;
        }
    }

    bool IsEditorScript(Object& object) override
    {
        const MonoScript* script = AsScript(object);
        return script != nullptr && script->IsEditorScript();
    }

    const char* GetScriptClassName(Object& object) override
    {
        const MonoScript* script = AsScript(object);
        return script != nullptr ? script->GetScriptClassName().c_str() : "";
    }

    ScriptingClassPtr GetScriptClass(Object& object) override
    {
        const MonoScript* script = AsScript(object);
        return script != nullptr ? ToScriptingClass(script->GetClass()) : nullptr;
    }

    // A MonoScript asset takes precedence and klass is then ignored. With a null script, or an
    // object of another type, the behaviour gets the bare class, and a null klass is passed on as
    // null.
    void SetScript(Corva::Component& component, Object* script, ScriptingClassPtr klass) override
    {
        MonoBehaviour& behaviour = AsBehaviour(component);
        if (script != nullptr && script->Is<MonoScript>())
            behaviour.SetScript(PPtr<MonoScript>(static_cast<MonoScript*>(script)));
        else
            behaviour.SetScriptClass(ToClass(klass));
    }

    ScriptingClassPtr GetBehaviourClass(const Corva::Component& component) override
    {
        return ToScriptingClass(AsBehaviour(component).GetClass());
    }

    // The class of the managed object that exists now, where GetBehaviourClass gives the one the
    // behaviour itself reports. Null while there is no instance.
    ScriptingClassPtr GetBehaviourInstanceClass(const Corva::Component& component) override
    {
        const System::Object* instance = AsBehaviour(component).GetInstance();
        return instance != nullptr ? ToScriptingClass(instance->GetClass()) : nullptr;
    }

    bool IsBehaviourBeingDestroyed(const Corva::Component& component) override
    {
        return AsBehaviour(component).IsDestroying();
    }

    ScriptingClassPtr GetManagedClassOfNativeType(const TypeRecord* type) override
    {
        const ScriptingManager* manager = GetScriptingManager();
        return manager != nullptr ? ToScriptingClass(manager->GetClassForNativeType(type)) : nullptr;
    }

    // A null on either side answers false, so two null classes do not count as related.
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        return klass != nullptr && parent != nullptr && ToClass(klass)->IsSubclassOf(ToClass(parent));
    }

    const char* GetClassName(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? ToClass(klass)->GetName() : "";
    }

    const char* GetClassNamespace(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? ToClass(klass)->GetNamespace() : "";
    }

    // The answer comes from the attribute manager; null means no such parent, no class given or no
    // attribute manager.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        const ManagedAttributeManager* attributes = GetManagedAttributeManager();
        return attributes != nullptr && klass != nullptr
                   ? ToScriptingClass(attributes->GetParentTypeDisallowingMultipleInclusion(ToClass(klass)))
                   : nullptr;
    }

    // Appends to out without clearing it, so entries already there stay in front. The runtime
    // classes are taken from the managed Type objects in the attribute manager's array.
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) override
    {
        const ManagedAttributeManager* attributes = GetManagedAttributeManager();
        System::Array* types =
            attributes != nullptr && klass != nullptr ? attributes->GetRequiredComponents(ToClass(klass)) : nullptr;
        // The length of a null array is 0, which covers a missing manager, a null class and a
        // class without requirements in one test.
        const int32_t count = System::Array::LengthOf(types);
        // The element address is taken only for a non-empty array, since types may be null here.
        System::Type* const* elements =
            count > 0 ? reinterpret_cast<System::Type* const*>(types->GetElements()) : nullptr;
        // Null entries are skipped, so out can grow by fewer than count: an array of three with
        // one null adds two classes.
        for (int32_t i = 0; i < count; ++i)
            if (elements[i] != nullptr)
                out.push_back(ToScriptingClass(elements[i]->GetRepresentedClass()));
    }
};

// Registered by address, so it has static storage and outlives each call made through the
// interface.
ComponentScripting s_ComponentScripting;

// The managed side of messages that native code queues for scripts.
class ScriptMessageCalls : public ScriptMessageScripting
{
public:
    ScriptingObjectPtr NewInt32(int32_t value) override
    {
        return ToScriptingObjectPtr(Nakri::Box<int32_t>::New(value));
    }

    ScriptingObjectPtr NewSingle(float value) override { return ToScriptingObjectPtr(Nakri::Box<float>::New(value)); }

    // A negative length becomes 0 before the conversion to std::size_t, where -1 would turn into
    // the largest possible value. The length is passed on explicitly and not measured from the
    // text.
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override
    {
        return ToScriptingObjectPtr(CreateScriptingStringWithLength(utf8, length > 0 ? std::size_t(length) : 0));
    }

    // A negative count would raise in native code: no array instead.
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        return length >= 0 ? ToScriptingObjectPtr(Nakri::Array<System::Object*>::New(length)) : nullptr;
    }

    // Neither the array nor the index is tested, here or in the helper: NewObjectArray's null for
    // a negative length must not be passed in, and the index must be below the length the array
    // was made with.
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        SetScriptingArrayElementPointer(static_cast<System::Array*>(ToManagedObject(array)), index,
                                        ToManagedObject(element));
    }

    // True means that the method was found and the call made; it says nothing about how the method
    // ended. False means that the component is no MonoBehaviour, has no managed instance, or has
    // no method of that name.
    bool InvokeScriptMethod(Corva::Component& script, const char* methodName, ScriptingObjectPtr argument) override
    {
        // The type test has to come before the static_cast below, because the message may be aimed
        // at any component.
        if (!script.Is<MonoBehaviour>())
            return false;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(script);
        if (behaviour.GetInstance() == nullptr)
            return false;
        const Nakri::MethodInfo* method = FindCachedScriptingMethod(behaviour.GetClass(), methodName);
        if (method == nullptr)
            return false;
        // The method's return value is not passed back; a coroutine is started by the behaviour
        // itself.
        behaviour.CallMethodOrStartCoroutine(method, ToManagedObject(argument));
        return true;
    }
};

ScriptMessageCalls s_ScriptMessageCalls;

// The invocation logs what the handler raises.
void SendReapplyDrivenProperties(UI::RectTransform& transform)
{
    // Null when the scripting classes have no such method; the notification is then dropped
    // silently.
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreRectTransformSendReapplyDrivenProperties);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // Creates the managed RectTransform if the native one has none yet, so the handler gets an
    // object to work on.
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(&transform));
    // Set before the call, so that a logged exception can name this transform as its context.
    invocation.SetLogContext(transform.GetInstanceID());
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

// Accepts null, unlike AsScript, because the load and player callbacks hand over plain pointers.
// They can pass on what they were given and test only this result.
MonoBehaviour* AsLoadedBehaviour(Object* object)
{
    return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// The position comes from the native type alone; no script or managed class is consulted.
int32_t ClassQueueIndex(const TypeRecord* type)
{
    return GetTypeLoadOrderKey(type);
}

// A null object gets order 0, so the caller can sort it without a test of its own.
int32_t ExecutionOrderOf(Object* object)
{
    return object != nullptr ? GetObjectScriptExecutionOrder(*object) : 0;
}

// Only a loaded script asset is bound here; any other reference is left to
// the behaviour's own read.
void SetBehaviourScript(Object* object, int32_t scriptInstanceID, Object* script)
{
    MonoBehaviour* behaviour = AsLoadedBehaviour(object);
    if (behaviour != nullptr && script != nullptr && script->Is<MonoScript>())
        behaviour->SetScriptResolved(scriptInstanceID, script, nullptr);
}

// The class name of the script the behaviour refers to by instance ID, or an empty string if the
// object is no behaviour, the reference is 0, or the table finds no MonoScript under that ID.
core::string LoadedScriptClassName(Object* object)
{
    MonoBehaviour* behaviour = AsLoadedBehaviour(object);
    if (behaviour == nullptr)
        return core::string();
    const ObjectTable* table = GetObjectTable();
    // ID 0 stands for no reference, so the table is not searched for it.
    Object* script = table != nullptr && behaviour->GetScriptInstanceID() != 0
                         ? table->Find(behaviour->GetScriptInstanceID())
                         : nullptr;
    return script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script)->GetScriptClassName()
                                                         : core::string();
}

// Behaviours still in the managers get their disable messages when their
// game objects go; the others before they are unloaded.
bool IsBehaviourShutDown(Object* object)
{
    MonoBehaviour* behaviour = AsLoadedBehaviour(object);
    // Objects that are no behaviours count as shut down, which leaves the caller nothing to do for
    // them. Only a behaviour outside the managers answers false.
    return behaviour == nullptr || behaviour->IsAddedToManager();
}

// Other objects and null are ignored, so the caller may pass each object it is about to unload.
void ShutdownBehaviour(Object* object)
{
    if (MonoBehaviour* behaviour = AsLoadedBehaviour(object))
        behaviour->PrepareForUnload();
}

// Gives the clone the script of its source. Both must be behaviours; for other pairs nothing is
// copied.
void PrepareScriptClone(Object& clone, Object& source)
{
    MonoBehaviour* target = AsLoadedBehaviour(&clone);
    const MonoBehaviour* original = AsLoadedBehaviour(&source);
    if (target != nullptr && original != nullptr)
        target->CopyScriptFrom(*original);
}

bool ScriptManagerExists()
{
    return GetScriptingManager() != nullptr;
}

// The script manager's cached method; none without the manager or where the
// scripting API lacks the class.
const Nakri::MethodInfo* PlayerMethod(CoreScriptingMethod which)
{
    // Both tests come before the class table is touched, so an early player call gets null instead
    // of using the table too soon.
    if (!IsScriptingRuntimeInitialized() || GetScriptingManager() == nullptr)
        return nullptr;
    return GetCoreScriptingClasses().Method(which);
}

// Exceptions are logged by the invocation; the player goes on.
void InvokePlayerMethod(const Nakri::MethodInfo* method, const int32_t* argument)
{
    // PlayerMethod's null ends here, so its callers pass the result on without testing it.
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // A null pointer means a method without parameters; otherwise exactly one integer is added.
    // The pointer is read here and not kept.
    if (argument != nullptr)
        invocation.Arguments().AddInt(*argument);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

// Maps the player's own enumeration to the scripting API's method table, so player code needs no
// knowledge of managed classes: kExecuteTasks, for example, runs
// kCoreSynchronizationContextExecuteTasks. These methods are called without arguments.
void InvokeCachedPlayerMethod(PlayerManagedMethod method)
{
    CoreScriptingMethod which = kCoreApplicationCallLowMemory;
    switch (method)
    {
    case PlayerManagedMethod::kCallLowMemory:
        which = kCoreApplicationCallLowMemory;
        break;
    case PlayerManagedMethod::kInvokeOnBeforeRender:
        which = kCoreApplicationInvokeOnBeforeRender;
        break;
    case PlayerManagedMethod::kExecuteTasks:
        which = kCoreSynchronizationContextExecuteTasks;
        break;
    case PlayerManagedMethod::kFireDisplaysUpdated:
        which = kCoreDisplayFireDisplaysUpdated;
        break;
    }
    InvokePlayerMethod(PlayerMethod(which), nullptr);
}

void SendMouseEvents(int32_t argument)
{
    // The address of the parameter is enough, as the value is copied into the invocation before
    // this function returns.
    InvokePlayerMethod(PlayerMethod(kCoreSendMouseEventsDoSendMouseEvents), &argument);
}
} // namespace

// Registers this side with each native system that calls into scripts. It must run before those
// systems need scripting; running it again stores the same pointers.
void InstallScriptingInterfaces()
{
    SetComponentScripting(&s_ComponentScripting);

    // The table is copied, changed and stored back, so entries that are not assigned here keep the
    // values they had.
    ScriptingLoadInterface loading = GetScriptingLoadInterface();
    loading.getClassQueueIndex = &ClassQueueIndex;
    loading.getExecutionOrder = &ExecutionOrderOf;
    loading.setBehaviourScript = &SetBehaviourScript;
    loading.getLoadedScriptClassName = &LoadedScriptClassName;
    loading.endObjectReads = &DropReferencesStillWaiting;
    SetScriptingLoadInterface(loading);

    // Handled like the load table above: starting from an empty struct would wipe entries set
    // elsewhere.
    PlayerScriptingInterface player = GetPlayerScriptingInterface();
    player.createExecutionOrderTable = &CreateScriptExecutionOrderTable;
    player.destroyExecutionOrderTable = &DestroyScriptExecutionOrderTable;
    player.isBehaviourShutDown = &IsBehaviourShutDown;
    player.shutdownBehaviour = &ShutdownBehaviour;
    player.hasScriptManager = &ScriptManagerExists;
    player.invokeMethod = &InvokeCachedPlayerMethod;
    player.sendMouseEvents = &SendMouseEvents;
    SetPlayerScriptingInterface(player);

    SetPrepareScriptCloneFunction(&PrepareScriptClone);
    SetScriptMessageScripting(&s_ScriptMessageCalls);
    UI::SetReapplyDrivenPropertiesFunction(&SendReapplyDrivenProperties);
}
