/*
 * Carries out the scripting API's calls on engine objects: destroying, finding, cloning, naming
 * and flagging them, and creating script objects that live without a game object. A managed
 * wrapper is resolved either by a lookup that raises or through its cached pointer, which may be
 * null, and native results go back as wrappers. Script callbacks can run while an object is being
 * disabled or set up and may destroy it, so the code holds on to instance IDs across those steps
 * and looks the object up again before using it.
 */
#include "Runtime/Mono/Bindings/ObjectBindings.h"

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
// A single bit, tested with a mask in the type search: hide flags of 6 contain it, flags of 3 do
// not.
constexpr uint32_t kHideFlagDontSaveInEditor = 4;

// The downcast is unchecked, so T must fit the class the object's wrapper really has.
template <class T = CorvaEngine::Object> T* Wrapper(Object* object)
{
    return static_cast<T*>(GetOrCreateScriptingWrapper(object));
}

// Goes through the object table instead of a kept pointer, so an object destroyed in the meantime
// shows up as null. An ID that belongs to another kind of object gives null too.
GameObject* FindGameObject(int32_t instanceID)
{
    Object* object = GetObjectTable()->Find(instanceID);
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}

// The behaviours of one game object's components, switched off. Found again
// after each one: its OnDisable may destroy the game object. False then.
bool DisableBehaviours(int32_t gameObjectID)
{
    // There is no end condition here because the component count can change while callbacks run;
    // it is read anew in each round, and the loop ends through one of the two returns.
    for (int i = 0;; ++i)
    {
        GameObject* gameObject = FindGameObject(gameObjectID);
        if (gameObject == nullptr)
            return false;
        if (i >= gameObject->GetComponentCount())
            return true;
        Corva::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.IsBehaviour())
            component.SetEnabled(false);
    }
}

// What would still run this frame: the behaviour, or the behaviours of the
// game object and of its direct children's game objects.
void DisableForDestroy(Object& object)
{
    // A component is dealt with alone: its game object and the other components there stay
    // enabled, and one that is no behaviour needs nothing.
    if (object.Is<Corva::Component>())
    {
        Corva::Component& component = static_cast<Corva::Component&>(object);
        if (component.IsBehaviour())
            component.SetEnabled(false);
        return;
    }
    if (!object.Is<GameObject>())
        return;
    const int32_t id = object.GetInstanceID();
    if (!DisableBehaviours(id))
        return;
    // This lookup finds the object: a true result means the last step of DisableBehaviours had
    // just found it, and no script has run since.
    const Transform* transform = FindGameObject(id)->GetTransformPtr();
    if (transform == nullptr)
        return;
    // The children's game objects are noted first: a disable message may
    // change the hierarchy.
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    // The result is not needed: a child destroyed on the way is passed over and the remaining ones
    // still get their turn.
    for (int32_t child : children)
        DisableBehaviours(child);
}

// The engine type a managed class stands for, walking its bases; null when
// the class is no engine object.
const TypeRecord* FindNativeTypeForSearch(const Nakri::ClassInfo* klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const Nakri::ClassInfo* engineObject = core.Class(kCoreObject);
    const Nakri::ClassInfo* monoBehaviour = core.Class(kCoreMonoBehaviour);
    const Nakri::ClassInfo* scriptableObject = core.Class(kCoreScriptableObject);
    TypeRegistry& registry = GetTypeRegistry();
    // Climbs until a class name is also a fitting engine type. For a script class Enemy derived
    // from MonoBehaviour, the registry has no type Enemy, so the walk moves up and matches at
    // MonoBehaviour. A class that does not derive from the engine's object class ends the loop at
    // once.
    for (const Nakri::ClassInfo* walk = klass; walk != nullptr && ScriptingClassHasParent(walk, engineObject);
         walk = walk->GetParent())
    {
        const bool scriptLike =
            ScriptingClassHasParent(walk, monoBehaviour) || ScriptingClassHasParent(walk, scriptableObject);
        // Script objects are MonoBehaviour objects on the native side, as NewScriptObject creates
        // them, so the ScriptableObject base is looked up under that name.
        const char* name = walk == scriptableObject ? "MonoBehaviour" : walk->GetName();
        const TypeRecord* type = registry.FindTypeByName(name, 0);
        // A script class named like an engine class is not that class.
        if (type != nullptr && type->IsDerivedFrom(&TypeRecords::MonoBehaviour) == scriptLike)
            return type;
    }
    return nullptr;
}

bool IsInLoadedScene(Object& object)
{
    // Persistent objects are ruled out first, whatever their kind or active state.
    if (object.IsPersistent())
        return false;
    if (object.Is<GameObject>())
        return static_cast<GameObject&>(object).IsActive();
    // What is neither a game object nor a component has no active state to test, so not being
    // persistent is enough.
    if (!object.Is<Corva::Component>())
        return true;
    const GameObject* gameObject = static_cast<Corva::Component&>(object).GetGameObjectPtr();
    const bool onActiveObject = gameObject != nullptr && gameObject->IsActive();
    // A script object has the native type MonoBehaviour but needs no game object. Without this
    // exception the active test would drop it from searches.
    if (object.Is<MonoBehaviour>())
        return onActiveObject || static_cast<MonoBehaviour&>(object).IsScriptableObjectKind();
    return onActiveObject;
}

// Makes the native half of a script object, still without a script: the caller has to assign one,
// and has to test for null first.
MonoBehaviour* NewScriptObject()
{
    return static_cast<MonoBehaviour*>(
        CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void DestroyObjectFromScripting(int32_t instanceID, float delay)
{
    if (!IsGamePlaying())
    {
        LogReport(kLogModeError,
                  "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                  "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    // ID 0 stands for no object; it and an ID that resolves to nothing end the call without a
    // message.
    Object* object = instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr;
    if (object == nullptr)
        return;
    // Only a destroy that is due now switches things off here. With a delay of 2 the object is
    // left enabled and just handed on with its delay.
    if (delay <= 0.0f)
    {
        DisableForDestroy(*object);
        // A disable message may have destroyed it.
        object = GetObjectTable()->Find(instanceID);
        if (object == nullptr)
            return;
    }
    // Asked last, so that the test and the destroy both get the pointer looked up after the
    // callbacks.
    if (CheckDestroyAllowed(object))
        DestroyObjectDelayed(object, delay);
}

// Mode 1 keeps only what IsInLoadedScene accepts; with any other value that test is skipped. An
// unusable type gives null, whereas a valid type with no matches goes on to build an array from
// zero objects.
System::Array* FindAllObjectsOfType(System::Type* type, int32_t mode)
{
    const Nakri::ClassInfo* klass = GetScriptingClassFromSystemType(type);
    if (klass == nullptr)
    {
        LogReport(kLogModeError, "FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* native = FindNativeTypeForSearch(klass);
    if (native == nullptr)
    {
        LogReportFormat(kLogModeError, 0,
                        "FindAllObjectsOfType: The type has to be derived from CorvaEngine.Object. Type is %s.",
                        klass->GetName());
        return nullptr;
    }
    // The native search is wider than the request, since script classes share the native type
    // MonoBehaviour: a search for one script class gathers the others as well. The class test in
    // the loop narrows the list to the class asked for.
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(native, found, false);
    dynamic_array<Object*> kept(kMemTempAlloc);
    for (Object* object : found)
    {
        if ((object->GetHideFlags() & kHideFlagDontSaveInEditor) != 0)
            continue;
        if (mode == 1 && !IsInLoadedScene(*object))
            continue;
        // The managed class is known only through the wrapper, which may have to be created. The
        // flag and scene tests therefore come first, so that no wrapper is made for an object they
        // drop.
        System::Object* wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper != nullptr && IsScriptingSubclassOf(wrapper->GetClass(), klass))
            kept.push_back(object);
    }
    return CreateScriptingWrapperArray(klass, kept.data(), kept.size());
}

CorvaEngine::Object* Object_Internal_CloneSingle(CorvaEngine::Object* data)
{
    return Wrapper(CloneObject(*GetNativeObjectOrThrow(data)));
}

CorvaEngine::Object* Object_Internal_CloneSingleWithParent(CorvaEngine::Object* data, CorvaEngine::Transform* parent,
                                                           ScriptingBool worldPositionStays)
{
    // Source and parent are both resolved before the copy is made, so a missing parent raises
    // without leaving a clone behind.
    Object& source = *GetNativeObjectOrThrow(data);
    Transform& newParent = *GetNativeObjectOrThrow<Transform>(parent);
    return Wrapper(CloneObjectWithParent(source, newParent, worldPositionStays.IsTrue()));
}

CorvaEngine::Object* Object_INTERNAL_CALL_Internal_InstantiateSingle(CorvaEngine::Object* data,
                                                                     const Vector3f* position,
                                                                     const Quaternionf* rotation)
{
    return Wrapper(InstantiateObject(*GetNativeObjectOrThrow(data), *position, *rotation));
}

CorvaEngine::Object* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(CorvaEngine::Object* data,
                                                                               CorvaEngine::Transform* parent,
                                                                               const Vector3f* position,
                                                                               const Quaternionf* rotation)
{
    Object& source = *GetNativeObjectOrThrow(data);
    Transform& newParent = *GetNativeObjectOrThrow<Transform>(parent);
    return Wrapper(InstantiateObjectWithParent(source, newParent, *position, *rotation));
}

// Gives 8 where pointers take eight bytes and 4 where they take four. Putting another member ahead
// of the ID in the root class would make this offset wrong.
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    // The instance ID is the first member of the root class, right after its
    // virtual-table pointer; the managed side reads it there.
    return int32_t(sizeof(void*));
}

void Object_EnsureRunningOnMainThread()
{
    EnsureRunningOnMainThread();
}

// Passes on the instance ID, not a pointer, because the shared routine has to look the object up
// again after callbacks.
void Object_Destroy(CorvaEngine::Object* object, float delay)
{
    DestroyObjectFromScripting(ScriptingObjectToInstanceID(object), delay);
}

// Unlike Object_Destroy, this does not ask whether the game is playing, takes no delay and does
// not disable behaviours first. A wrapper without a native object is passed over, and the unnamed
// second argument has no effect.
void Object_DestroyImmediate(CorvaEngine::Object* object, ScriptingBool)
{
    Object* native = GetCachedNativePointer(object);
    if (native != nullptr && CheckDestroyAllowed(native))
        DestroyObjectChecked(native, false);
}

System::Array* Object_FindObjectsOfType(System::Type* type)
{
    return FindAllObjectsOfType(type, 1);
}

// Mode 0 leaves out the scene test, so persistent objects and inactive game objects are returned
// too; those with the hide flag above are still skipped.
System::Array* Object_FindObjectsOfTypeIncludingAssets(System::Type* type)
{
    return FindAllObjectsOfType(type, 0);
}

System::String* Object_get_name(CorvaEngine::Object* self)
{
    return CreateScriptingString(GetNativeObjectOrThrow(self)->GetName());
}

void Object_set_name(CorvaEngine::Object* self, System::String* name)
{
    // Resolved before the name is converted, so a missing object raises first.
    Object* native = GetNativeObjectOrThrow(self);
    native->SetName(ScriptingStringToCoreString(name).c_str());
}

void Object_DontDestroyOnLoad(CorvaEngine::Object* object)
{
    Object* native = GetCachedNativePointer(object);
    // Game objects and components are the only kinds handed on; anything else, like a missing
    // object, is ignored without a message.
    if (native == nullptr || !(native->Is<GameObject>() || native->Is<Corva::Component>()))
        return;
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->DontDestroyOnLoad(native);
}

int32_t Object_get_hideFlags(CorvaEngine::Object* self)
{
    return int32_t(GetNativeObjectOrThrow(self)->GetHideFlags());
}

void Object_set_hideFlags(CorvaEngine::Object* self, int32_t flags)
{
    // The flags are a bit pattern, and the cast keeps it whole: -1 arrives as all 32 bits set.
    GetNativeObjectOrThrow(self)->SetHideFlags(uint32_t(flags));
}

// Uses the cached pointer, not the lookup that raises, so the description is also requested when
// there is no native object.
System::String* Object_ToString(CorvaEngine::Object* object)
{
    return CreateScriptingString(GetObjectDescription(GetCachedNativePointer(object)).c_str());
}

ScriptingBool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // ID 0 is answered with false before the availability check is made.
    return ScriptingBool(instanceID != 0 && IsObjectAvailable(instanceID));
}

namespace
{
// A script's constructor, Awake or OnEnable may destroy its own object.
bool ScriptObjectExists(int32_t instanceID)
{
    // A missing table counts as the object being gone.
    const ObjectTable* table = GetObjectTable();
    return table != nullptr && table->Find(instanceID) != nullptr;
}

// Gives a new script object its script, then its reset and Awake; null
// when the script's own calls destroyed it on the way.
template <class AssignScript>
CorvaEngine::ScriptableObject* SetUpScriptObject(MonoBehaviour& behaviour, const AssignScript& assign)
{
    // Read before any script code runs: once assign returns, the behaviour may already be
    // destroyed, and then only the ID may be used. The same holds after the reset, hence the
    // second check.
    const int32_t instanceID = behaviour.GetInstanceID();
    assign();
    if (!ScriptObjectExists(instanceID))
        return nullptr;
    behaviour.ResetScriptObject(true);
    if (!ScriptObjectExists(instanceID))
        return nullptr;
    return static_cast<CorvaEngine::ScriptableObject*>(behaviour.GetInstance());
}
} // namespace

void ScriptableObject_Internal_CreateScriptableObject(CorvaEngine::ScriptableObject* self)
{
    // A managed object that already has its native half needs no second one, and returns before
    // the warning is logged.
    if (self == nullptr || GetCachedNativePointer(self) != nullptr)
        return;
    const Nakri::ClassInfo* klass = self->GetClass();
    const char* nameSpace = klass->GetNamespace();
    const char* name = klass->GetName();
    // The dot is printed only when there is a namespace: Game and Item give Game.Item, while an
    // empty namespace gives just Item.
    LogReportFormat(kLogModeWarning, 0,
                    "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                    nameSpace, nameSpace[0] != '\0' ? "." : "", name, name);
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return;
    const int32_t instanceID = behaviour->GetInstanceID();
    // Passing self ties the new native object to the managed object that already exists. The
    // instance ID was noted first because script code run from here may destroy the object.
    behaviour->SetScriptClass(klass, self);
    if (ScriptObjectExists(instanceID))
        behaviour->ResetScriptObject(true);
}

CorvaEngine::ScriptableObject* ScriptableObject_CreateInstance(System::String* className)
{
    const core::string name = ScriptingStringToCoreString(className);
    const ScriptingManager* scripts = GetScriptingManager();
    // No scripting manager is treated like an unknown name. This check and the two after it come
    // before the native object is created, so a refused request leaves nothing to clean up.
    MonoScript* script = scripts != nullptr ? scripts->FindMonoScriptByName(name.c_str()) : nullptr;
    if (script == nullptr)
    {
        LogReportFormat(kLogModeError, 0,
                        "Instance of %s couldn't be created because there is no script with that name.", name.c_str());
        return nullptr;
    }
    // A script whose class is missing has no kind yet: it is told to compile.
    if (script->GetClass() == nullptr)
    {
        LogReportFormat(kLogModeError, 0,
                        "Instance of %s couldn't be created. All script needs to successfully compile first!",
                        name.c_str());
        return nullptr;
    }
    if (script->GetScriptKind() != kScriptKindScriptableObject)
    {
        LogReportFormat(
            kLogModeError, 0,
            "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
            name.c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    // The lambda refers to locals of this function, which is valid because SetUpScriptObject runs
    // it before returning.
    return SetUpScriptObject(*behaviour, [&] { behaviour->SetScript(PPtr<MonoScript>(script)); });
}

CorvaEngine::ScriptableObject* ScriptableObject_CreateInstanceFromType(System::Type* type)
{
    const Nakri::ClassInfo* klass = GetScriptingClassFromSystemType(type);
    // A type without a scripting class gives null with no message, unlike the search by name
    // above.
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    // Assigns by class instead of by script; the set-up and its checks for destruction are the
    // same as for creation by name.
    return SetUpScriptObject(*behaviour, [&] { behaviour->SetScriptClass(klass); });
}
