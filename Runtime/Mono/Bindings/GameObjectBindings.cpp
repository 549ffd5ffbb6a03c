/*
 * Implements the script-facing calls on game objects and components: creating and adding,
 * component searches, tags, layers, active state and messages. A call first turns its managed
 * receiver into an engine object, and engine objects go back to scripts as wrappers. General
 * searches are described by a ComponentQuery and run through ScriptingGetComponents, where a
 * ComponentMatch decides what fits and a ComponentCollector walks the hierarchy. The fast-path
 * lookups go round that route with two shared static caches keyed by System.Type, falling back to
 * the general search when neither gives an answer. Message sending runs script code that may
 * destroy or reparent objects, so it holds instance IDs between calls and finds the objects again.
 */
#include "Runtime/Mono/Bindings/GameObjectBindings.h"

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
// Awake, CheckConsistency or OnValidate is running.
constexpr uint32_t kRestrictedDuringAwake = 1u << 2;

// The cast is unchecked: the caller must name a T that fits the object's managed class.
template <class T> T* Wrapper(Object* object)
{
    return static_cast<T*>(GetOrCreateScriptingWrapper(object));
}

// Null both when the ID is no longer in the object table and when it belongs to an object of
// another type. The message senders call this after each script call, because a pointer taken
// before it may no longer be valid.
GameObject* FindGameObject(int32_t instanceID)
{
    Object* object = GetObjectTable()->Find(instanceID);
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}

// The result is dereferenced without a test, so the bindings that use this rely on the helper
// raising when the wrapper has no engine object.
GameObject& GameObjectReceiver(CorvaEngine::GameObject* self)
{
    return *GetNativeObjectOrThrow<GameObject>(self);
}

// A component's game object; a component without one is a null receiver.
GameObject& GameObjectOfComponent(CorvaEngine::Component* self)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Corva::Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullReferenceExceptionForObject(self);
    return *gameObject;
}

// A null type raises here, before the class lookup and before any component is visited.
const Nakri::ClassInfo* SearchedClass(System::Type* type)
{
    if (type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    return GetScriptingClassFromSystemType(type);
}

// How a component is tested against the searched class, chosen once.
class ComponentMatch
{
public:
    // The order of the tests decides the kind: an engine type wins, then an interface, then a
    // class derived from MonoBehaviour. A class that is none of these stays kNone, so the search
    // runs normally and finds nothing instead of raising.
    explicit ComponentMatch(const Nakri::ClassInfo* klass) : m_Class(klass)
    {
        const ScriptingManager* scripts = GetScriptingManager();
        // Without a scripting manager no engine type can be found, and the class is judged by the
        // interface and script tests alone.
        m_Native = scripts != nullptr ? scripts->GetNativeTypeForClass(klass) : nullptr;
        if (m_Native != nullptr)
            m_Kind = kNative;
        else if (IsScriptingClassInterface(klass))
            m_Kind = kInterface;
        else if (ScriptingClassHasParent(klass, GetCoreScriptingClasses().Class(kCoreMonoBehaviour)))
            m_Kind = kScript;
    }

    bool Matches(const Corva::Component& component) const
    {
        switch (m_Kind)
        {
        case kNative:
            // Engine types are compared through their type records, so the component's managed
            // class is not needed.
            return component.IsDerivedFrom(m_Native);
        case kScript:
            // Exactly a script component; its class chain comes from the metadata.
            return component.GetRuntimeTypeIndex() == TypeRecords::MonoBehaviour.runtimeTypeIndex &&
                   ScriptingClassHasParent(static_cast<const MonoBehaviour&>(component).GetClass(), m_Class);
        case kInterface:
            // An interface has no engine type to compare with, so the component's managed class
            // has to be found first, for engine components as well as scripts.
            return IsScriptingSubclassOf(ManagedClassOf(component), m_Class);
        default:
            return false;
        }
    }

private:
    enum Kind
    {
        kNone,
        kNative,
        kScript,
        kInterface
    };

    // A script component carries its own class. Other components get theirs from the manager's
    // table, indexed by runtime type; an index past the table's end, or no manager, gives null.
    static const Nakri::ClassInfo* ManagedClassOf(const Corva::Component& component)
    {
        if (component.Is<MonoBehaviour>())
            return static_cast<const MonoBehaviour&>(component).GetClass();
        const ScriptingManager* scripts = GetScriptingManager();
        if (scripts == nullptr)
            return nullptr;
        const dynamic_array<const Nakri::ClassInfo*>& table = scripts->GetClassTable();
        const uint32_t index = component.GetRuntimeTypeIndex();
        return index < table.size() ? table[index] : nullptr;
    }

    const Nakri::ClassInfo* m_Class;
    // Set exactly when m_Kind is kNative; Matches relies on that pairing.
    const TypeRecord* m_Native = nullptr;
    Kind m_Kind = kNone;
};

// Gathers matches in visiting order for one search. It keeps references to the query and the
// match, so both must outlive it, as the locals in ScriptingGetComponents do. The result list uses
// temporary memory and holds bare component pointers, so it is meant to be consumed before the
// search returns.
class ComponentCollector
{
public:
    ComponentCollector(const ComponentQuery& query, const ComponentMatch& match)
        : m_Query(query), m_Match(match), m_Found(kMemTempAlloc)
    {
    }

    // False once a first-only search has its match.
    bool TestComponents(const GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Corva::Component* component = gameObject.GetComponentPtrAtIndex(i);
            // Empty component slots are skipped, since Matches takes a reference.
            if (component == nullptr || !m_Match.Matches(*component))
                continue;
            m_Found.push_back(component);
            if (m_Query.firstOnly)
                return false;
        }
        return true;
    }

    // Depth first, an object before its children. The start is tested even when it is inactive,
    // but an inactive child is dropped with its whole subtree unless the query includes inactive
    // objects. With A over B (inactive, parent of C) and D, the visits are A and D; C is not
    // reached even if its own flag is set. A false result passes up through every level to end the
    // walk.
    bool WalkDown(const GameObject& gameObject)
    {
        if (!TestComponents(gameObject))
            return false;
        const Transform* transform = gameObject.GetTransformPtr();
        if (transform == nullptr)
            return true;
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        {
            const GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            // The child's own flag is tested, not its state in the hierarchy. Under an inactive
            // start every child is inactive in the hierarchy, so that test would leave nothing
            // below the start to search.
            if (child == nullptr || !(child->IsSelfActive() || m_Query.includeInactive))
                continue;
            if (!WalkDown(*child))
                return false;
        }
        return true;
    }

    // The start is included. An inactive object is only passed over: the walk still goes on to its
    // parent, so a match on an active ancestor is found from an inactive start. The early return
    // happens only when a first-only search has its match.
    void WalkUp(const GameObject& start)
    {
        for (const GameObject* gameObject = &start; gameObject != nullptr;)
        {
            if ((m_Query.includeInactive || gameObject->IsActive()) && !TestComponents(*gameObject))
                return;
            const Transform* transform = gameObject->GetTransformPtr();
            const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }

    const dynamic_array<Corva::Component*>& GetFound() const { return m_Found; }

private:
    const ComponentQuery& m_Query;
    const ComponentMatch& m_Match;
    dynamic_array<Corva::Component*> m_Found;
};

// A List's backing array is its second declared field, its count the 32 bits
// after it and its version the 32 bits after those.
struct ListLayout
{
    System::Array** items;
    int32_t* size;
    int32_t* version;
};

// Checks that the second field is an instance field of array type and raises otherwise. The count
// and version are then located by position alone, so they are right only for a list laid out as
// ListLayout describes.
ListLayout GetListLayout(System::Object* list)
{
    const Nakri::ClassInfo* klass = list->GetClass();
    const auto& fields = klass->GetFields();
    const Nakri::FieldInfo* items = fields.size() >= 2 ? fields[1] : nullptr;
    if (items == nullptr || items->IsStatic() || items->GetType() == nullptr || !items->GetType()->IsArray())
        RaiseArgumentException("The result list of a component search must be a List.");
    // The field offset counts from the start of the object. With 8-byte pointers and an array
    // field at offset 16, the count is at 24 and the version at 28.
    std::byte* base = reinterpret_cast<std::byte*>(list) + items->GetOffset();
    return ListLayout{reinterpret_cast<System::Array**>(base),
                      reinterpret_cast<int32_t*>(base + sizeof(System::Array*)),
                      reinterpret_cast<int32_t*>(base + sizeof(System::Array*) + sizeof(int32_t))};
}

// Whether every wrapper may be stored in the array: a typed array never
// takes an element of another class.
bool CanHold(System::Array* array, System::Object* const* wrappers, size_t count)
{
    // Null wrappers are passed over, because a null reference fits an array of any class.
    const Nakri::ClassInfo* elementClass = array->GetClass()->GetElementClass();
    for (size_t i = 0; i < count; ++i)
        if (wrappers[i] != nullptr && !IsScriptingSubclassOf(wrappers[i]->GetClass(), elementClass))
            return false;
    return true;
}

// Replaces the list's contents in place. The backing array is reused when it is long enough and
// its element class accepts every wrapper: three results go into an array of length 8 and the
// count becomes 3. Otherwise a new array of exactly the needed length takes its place.
void FillList(System::Object* list, const Nakri::ClassInfo* elementClass, const dynamic_array<Corva::Component*>& found)
{
    const ListLayout layout = GetListLayout(list);
    dynamic_array<System::Object*> wrappers(kMemTempAlloc);
    wrappers.reserve(found.size());
    // Each wrapper is kept alive by its engine object's handle.
    for (Corva::Component* component : found)
        wrappers.push_back(GetOrCreateScriptingWrapper(component));
    const int32_t count = int32_t(wrappers.size());
    System::Array* items = *layout.items;
    // The null test must come first, since the other two read the array. A list without a backing
    // array gets one even when nothing was found.
    if (items == nullptr || ScriptingArrayLength(items) < count || !CanHold(items, wrappers.data(), wrappers.size()))
    {
        items = NewScriptingArray(elementClass, sizeof(System::Object*), count);
        if (items == nullptr)
            Nakri::Raise(nullptr);
        *layout.items = items;
    }
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementPointer(items, i, wrappers[size_t(i)]);
    *layout.size = count;
    // List enumerators compare this number with the one they started from, so raising it makes an
    // enumeration already under way notice that the contents were replaced. It is raised for an
    // empty result too.
    ++*layout.version;
}

// The engine types of the classes asked for most, so that a typed lookup
// needs no search of the scripting manager's map. A class's engine type
// follows from its name and never changes; only found types are kept. The
// key is the System.Type asked with, so that the lookup reads no class
// record: a type that represents a class is its class's only one and never
// freed (no other type finds an engine type to keep). An entry is written
// key cleared, type, key; a reader that sees the same key before and after
// the type has that class's type.
class NativeTypeCache
{
    struct Entry
    {
        std::atomic<const System::Type*> key{nullptr};
        std::atomic<const TypeRecord*> type{nullptr};
    };

public:
    // The key must not be null: an empty entry also has a null key, and Fill reads the class the
    // key represents. Callers test the type before coming here.
    [[gnu::always_inline]] const TypeRecord* Find(const System::Type* key)
    {
        if (const TypeRecord* type = FindKept(key))
            return type;
        return Fill(m_Entries[Slot(key)], key);
    }
    // The kept type only; null when the class has none kept yet.
    [[gnu::always_inline]] const TypeRecord* FindKept(const System::Type* key)
    {
        Entry& entry = m_Entries[Slot(key)];
        if (entry.key.load() == key)
        {
            const TypeRecord* type = entry.type.load();
            if (entry.key.load() == key)
                return type;
        }
        return nullptr;
    }

private:
    // The slot is the address divided by 16, modulo 64. A type at 0x1230 gives 0x123, which is
    // 291, and so slot 35. Types whose addresses differ by a multiple of 1024 bytes share a slot,
    // and the one filled last replaces the other.
    static constexpr size_t kEntries = 64;
    // Kept out of line so that the inlined lookup stays small. A class without an engine type
    // leaves the entry as it was, which means each later request for it asks the manager again.
    [[gnu::noinline]] static const TypeRecord* Fill(Entry& entry, const System::Type* key)
    {
        const ScriptingManager* scripts = GetScriptingManager();
        const TypeRecord* type =
            scripts != nullptr ? scripts->GetNativeTypeForClass(key->GetRepresentedClass()) : nullptr;
        if (type != nullptr)
        {
            entry.key.store(nullptr);
            entry.type.store(type);
            entry.key.store(key);
        }
        return type;
    }
    // Types are small collector allocations, 16-byte aligned.
    static size_t Slot(const System::Type* key) { return (reinterpret_cast<uintptr_t>(key) >> 4) % kEntries; }

    Entry m_Entries[kEntries];
};

// Initialized at compile time, so lookups need neither a start-up constructor nor an
// initialization guard.
constinit NativeTypeCache s_NativeTypes;

// The script classes asked for, by the System.Type asked with: a class
// without an engine type that derives from MonoBehaviour stays one, so a
// search for it reads only the script components' classes. Written and read
// as NativeTypeCache's entries are.
class ScriptClassCache
{
    struct Entry
    {
        std::atomic<const System::Type*> key{nullptr};
        std::atomic<const Nakri::ClassInfo*> klass{nullptr};
    };

public:
    // Null says only that nothing is kept under this key, not that the type is no script class;
    // the caller must then take the longer way.
    [[gnu::always_inline]] const Nakri::ClassInfo* FindKept(const System::Type* key)
    {
        Entry& entry = m_Entries[Slot(key)];
        if (entry.key.load() == key)
        {
            const Nakri::ClassInfo* klass = entry.klass.load();
            if (entry.key.load() == key)
                return klass;
        }
        return nullptr;
    }
    // Replaces whatever held the slot. The class is not checked here: the caller must already know
    // it to be a script class without an engine type, because FastPathOther acts on a kept entry
    // without testing it again.
    void Keep(const System::Type* key, const Nakri::ClassInfo* klass)
    {
        Entry& entry = m_Entries[Slot(key)];
        entry.key.store(nullptr);
        entry.klass.store(klass);
        entry.key.store(key);
    }

private:
    static constexpr size_t kEntries = 64;
    static size_t Slot(const System::Type* key) { return (reinterpret_cast<uintptr_t>(key) >> 4) % kEntries; }

    Entry m_Entries[kEntries];
};

constinit ScriptClassCache s_ScriptClasses;

const TypeRecord* CachedNativeTypeOf(const System::Type* type)
{
    return s_NativeTypes.Find(type);
}

// A first-only search through the general route. includeInactive and searchUpward matter only when
// recursive is true, since a search of a single object tests its components whatever its active
// state.
CorvaEngine::Component* FirstOnly(GameObject& gameObject, System::Type* type, bool recursive, bool includeInactive,
                                  bool searchUpward)
{
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.recursive = recursive;
    query.firstOnly = true;
    query.includeInactive = includeInactive;
    query.searchUpward = searchUpward;
    query.resultOfSearchedType = true;
    return static_cast<CorvaEngine::Component*>(ScriptingGetComponents(query));
}

// The search for a class with an engine type: QueryComponent's, inline, so
// that the hot path makes no call of its own.
[[gnu::always_inline]] inline CorvaEngine::Component* FastPathOfType(const GameObject& gameObject,
                                                                     const TypeRecord* native, void* slotEnd)
{
    Corva::Component* found = nullptr;
    // A type and its descendants occupy consecutive indices from runtimeTypeIndex, so one unsigned
    // comparison tests the whole range. With a start of 10 and a count of 4, index 12 gives 2 and
    // matches, 14 gives 4 and does not, and 9 wraps round to 4294967295 and does not. The first
    // match in container order wins.
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
        if (static_cast<uint32_t>(pair.typeIndex) - native->runtimeTypeIndex < native->descendantCount)
        {
            found = pair.component;
            break;
        }
    auto* result = Wrapper<CorvaEngine::Component>(found);
    // The caller's slot and the return value get the same result, and a search that found nothing
    // stores its result as well.
    SetFastPathResult(slotEnd, result);
    return result;
}

// The search for a kept script class: the first script component whose
// class is it or derives from it, as the general search matches scripts.
CorvaEngine::Component* FastPathOfScript(const GameObject& gameObject, const Nakri::ClassInfo* script, void* slotEnd)
{
    Corva::Component* found = nullptr;
    // The type index is compared before the cast, because only an exact script component may be
    // read as a MonoBehaviour.
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
        if (pair.component != nullptr && pair.typeIndex == int32_t(TypeRecords::MonoBehaviour.runtimeTypeIndex) &&
            ScriptingClassHasParent(static_cast<const MonoBehaviour*>(pair.component)->GetClass(), script))
        {
            found = pair.component;
            break;
        }
    auto* result = Wrapper<CorvaEngine::Component>(found);
    SetFastPathResult(slotEnd, result);
    return result;
}

// A class the general search treats as a script class (not an engine type,
// not an interface, derived from MonoBehaviour).
bool IsPlainScriptClass(const Nakri::ClassInfo* klass)
{
    // Whether the class has an engine type is not tested here; the caller must have ruled that out
    // through the native type lookup.
    return klass != nullptr && !IsScriptingClassInterface(klass) &&
           ScriptingClassHasParent(klass, GetCoreScriptingClasses().Class(kCoreMonoBehaviour));
}

// The first search for a class, the search for a class without an engine
// type, and the raises, away from the kept-type path.
[[gnu::noinline]] CorvaEngine::Component* FastPathOther(GameObject* gameObject, const System::Object* receiver,
                                                        System::Type* type, void* slotEnd)
{
    // Becomes true only when neither cache nor the manager had an answer for a valid receiver and
    // type, so the class is a candidate for the script cache.
    bool keepScript = false;
    if (gameObject != nullptr && type != nullptr)
    {
        // Asked before the engine types, because a failed engine type lookup is not kept and would
        // go to the manager each time for a script class.
        if (const Nakri::ClassInfo* script = s_ScriptClasses.FindKept(type))
            return FastPathOfScript(*gameObject, script, slotEnd);
        if (const TypeRecord* native = CachedNativeTypeOf(type))
            return FastPathOfType(*gameObject, native, slotEnd);
        keepScript = true;
    }
    // The slot has to be cleared before anything raises, since a raise skips the store at the end.
    // The missing receiver is reported here, ahead of a null type, which the general search raises
    // for.
    if (gameObject == nullptr || type == nullptr)
        SetFastPathResult(slotEnd, nullptr);
    if (gameObject == nullptr)
        RaiseNullReferenceExceptionForObject(receiver);
    CorvaEngine::Component* result = FirstOnly(*gameObject, type, false, true, false);
    // Kept once the general search has run (and raised for a bad type), and
    // only while the scripting manager can say the class has no engine type.
    if (keepScript && GetScriptingManager() != nullptr)
    {
        const Nakri::ClassInfo* klass = GetScriptingClassFromSystemType(type);
        if (IsPlainScriptClass(klass))
            s_ScriptClasses.Keep(type, klass);
    }
    SetFastPathResult(slotEnd, result);
    return result;
}

// Inline for the common case of a class whose engine type is already kept. A null receiver or type
// leaves native null as well, so a single branch sends all the rare cases to FastPathOther.
[[gnu::always_inline]] inline CorvaEngine::Component* FastPath(GameObject* gameObject, const System::Object* receiver,
                                                               System::Type* type, void* slotEnd)
{
    const TypeRecord* native = gameObject != nullptr && type != nullptr ? s_NativeTypes.FindKept(type) : nullptr;
    if (native == nullptr) [[unlikely]]
        return FastPathOther(gameObject, receiver, type, slotEnd);
    return FastPathOfType(*gameObject, native, slotEnd);
}

// Delivers to the start and then to each ancestor. An inactive object gets no message, but the
// climb goes on past it, as the result of the send is not looked at.
void SendMessageUpwards(GameObject& start, const char* methodName, System::Object* value)
{
    int32_t id = start.GetInstanceID();
    SendMessageToGameObject(start, methodName, value);
    for (;;)
    {
        // The object is found again by ID after each send, as the receiver may have destroyed it;
        // the climb then ends. The parent is read only now, so if the receiver moved the object,
        // the climb follows the new parent.
        GameObject* gameObject = FindGameObject(id);
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        GameObject* next = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        if (next == nullptr)
            return;
        id = next->GetInstanceID();
        SendMessageToGameObject(*next, methodName, value);
    }
}

// Delivers to the object first, then to each child's subtree in turn. The object is looked up
// again after its own send, since a receiver may have destroyed it, in which case the children are
// not visited.
void BroadcastMessage(GameObject& gameObject, const char* methodName, System::Object* value)
{
    const int32_t id = gameObject.GetInstanceID();
    SendMessageToGameObject(gameObject, methodName, value);
    const GameObject* after = FindGameObject(id);
    const Transform* transform = after != nullptr ? after->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    // The children as they are now; a receiver may change the hierarchy.
    dynamic_array<int32_t> children(kMemTempAlloc);
    // IDs are collected rather than pointers, since one child's receiver may destroy a sibling. A
    // child destroyed meanwhile is skipped below, one attached meanwhile is not visited from here,
    // and one moved elsewhere still gets the message.
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (const GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    for (int32_t childID : children)
        if (GameObject* child = FindGameObject(childID))
            BroadcastMessage(*child, methodName, value);
}

// The tag number, looked up before the receiver is tested; -1 after the
// lookup's error.
int32_t LookUpTag(System::String* tag, const System::Object* receiver)
{
    const core::string name = ScriptingStringToCoreString(tag);
    // The context object for the lookup's error is taken without raising, because the receiver has
    // not been tested yet and may have no engine object.
    Object* context = GetLogContextInstanceID(receiver) != 0 ? GetCachedNativePointer(receiver) : nullptr;
    // A null tag is passed on as null rather than as an empty string, so the lookup can tell the
    // two apart.
    return StringToTagChecked(tag != nullptr ? name.c_str() : nullptr, context);
}
} // namespace

// The result takes one of three forms. A first-only search returns one wrapper or null, a query
// with a result list fills it and returns null, and any other query returns a new array.
// First-only is tested first, so such a query does not touch a list. The query's game object must
// not be null.
System::Object* ScriptingGetComponents(const ComponentQuery& query)
{
    const Nakri::ClassInfo* klass = SearchedClass(query.type);
    const ComponentMatch match(klass);
    ComponentCollector collector(query, match);
    if (!query.recursive)
        collector.TestComponents(*query.gameObject);
    else if (query.searchUpward)
        collector.WalkUp(*query.gameObject);
    else
        collector.WalkDown(*query.gameObject);

    const dynamic_array<Corva::Component*>& found = collector.GetFound();
    if (query.firstOnly)
        return found.empty() ? nullptr : GetOrCreateScriptingWrapper(found[0]);
    // The element class of the returned array, or of a list's backing array if FillList has to
    // make a new one. Without resultOfSearchedType the array is typed as Component, whatever class
    // was searched for.
    const Nakri::ClassInfo* elementClass =
        query.resultOfSearchedType ? klass : GetCoreScriptingClasses().Class(kCoreComponent);
    if (query.resultList != nullptr)
    {
        FillList(query.resultList, elementClass, found);
        return nullptr;
    }
    return CreateScriptingWrapperArray(elementClass, found.data(), found.size());
}

// Calls the named method on each script component that has it and tells whether one did. An
// inactive object receives nothing. Inside a restricted callback the warning is logged, but the
// message is still delivered.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, System::Object* value)
{
    if (!gameObject.IsActive())
        return false;
    if ((GetCallbackRestrictionFlags() & kRestrictedDuringAwake) != 0)
        LogReport(kLogModeWarning, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.",
                  gameObject.GetInstanceID());
    const int32_t id = gameObject.GetInstanceID();
    bool received = false;
    // By index, reading the list again each turn: a receiver may add or
    // remove components, which no iterator would survive.
    for (int i = 0;; ++i)
    {
        GameObject* current = FindGameObject(id);
        // The object has left the object table, so there is no list left to read. This counts as
        // received, whatever the flag holds.
        if (current == nullptr)
            return true;
        if (i >= current->GetComponentCount())
            break;
        Corva::Component* component = current->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        // A script component without a managed instance has nothing to call the method on.
        if (behaviour.GetInstance() == nullptr)
            continue;
        const Nakri::MethodInfo* method = FindCachedScriptingMethod(behaviour.GetClass(), methodName);
        if (method == nullptr)
            continue;
        received = true;
        behaviour.CallMethodOrStartCoroutine(method, value);
    }
    return received;
}

void GameObject_Internal_CreateGameObject(CorvaEngine::GameObject* self, System::String* name)
{
    const core::string text = ScriptingStringToCoreString(name);
    // The converted text must stay a named local while its characters are in use. A null name goes
    // on as null, distinct from an empty one.
    GameObject* gameObject = CreateGameObjectFromScript(name != nullptr ? text.c_str() : nullptr);
    // The managed object exists already when this is called, so the new engine object is tied to
    // it instead of being given a wrapper of its own.
    if (gameObject != nullptr && self != nullptr)
        BindScriptingWrapper(self, gameObject);
}

CorvaEngine::GameObject* GameObject_CreatePrimitive(int32_t type)
{
    return Wrapper<CorvaEngine::GameObject>(CreatePrimitive(type));
}

// Script classes are added as a MonoBehaviour carrying the class, other classes as the engine type
// of the same name. Refusals return null after a log entry rather than raising.
CorvaEngine::Component* GameObject_Internal_AddComponentWithType(CorvaEngine::GameObject* self, System::Type* type)
{
    GameObject& gameObject = GameObjectReceiver(self);
    const int32_t id = gameObject.GetInstanceID();
    const Nakri::ClassInfo* klass = GetScriptingClassFromSystemType(type);
    if (klass == nullptr)
    {
        LogReport(kLogModeWarning, "AddComponent asking for invalid type", id);
        return nullptr;
    }
    const Nakri::ClassInfo* monoBehaviour = GetCoreScriptingClasses().Class(kCoreMonoBehaviour);
    // This test must come before the parent test below, which counts a class as its own parent and
    // would let MonoBehaviour itself through.
    if (klass == monoBehaviour)
    {
        LogReport(kLogModeError,
                  "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and "
                  "add it instead.",
                  id);
        return nullptr;
    }
    core::string error;
    Corva::Component* added = nullptr;
    if (ScriptingClassHasParent(klass, monoBehaviour))
    {
        ScriptingClassPtr scriptClass = reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(klass));
        added = AddComponent(gameObject, &TypeRecords::MonoBehaviour, scriptClass, &error);
    }
    else
    {
        // The engine type is found by the class's bare name, so the managed class and the engine
        // type must be named alike.
        const TypeRecord* native = GetTypeRegistry().FindTypeByName(klass->GetName(), 0);
        if (native == nullptr)
        {
            LogReportFormat(kLogModeWarning, id, "AddComponent asking for \"%s\" which is not a Corva engine type.",
                            klass->GetName());
            return nullptr;
        }
        added = AddComponent(gameObject, native, &error);
    }
    if (added == nullptr)
    {
        // A failure without a message is returned as null and leaves no log entry here.
        if (!error.empty())
            LogReport(kLogModeLog, error.c_str(), id);
        return nullptr;
    }
    return Wrapper<CorvaEngine::Component>(added);
}

CorvaEngine::Component* GameObject_GetComponent(CorvaEngine::GameObject* self, System::Type* type)
{
    return FirstOnly(GameObjectReceiver(self), type, false, true, false);
}

CorvaEngine::Component* GameObject_GetComponentFastPath(CorvaEngine::GameObject* self, System::Type* type,
                                                        System::IntPtr slotEnd)
{
    // The pointer is taken without raising. A missing engine object has to reach FastPathOther as
    // null, so that the result slot is cleared before the exception is raised.
    return FastPath(static_cast<GameObject*>(GetCachedNativePointer(self)), self, type, slotEnd.value);
}

CorvaEngine::Component* GameObject_GetComponentInChildren(CorvaEngine::GameObject* self, System::Type* type,
                                                          ScriptingBool includeInactive)
{
    return FirstOnly(GameObjectReceiver(self), type, true, includeInactive.IsTrue(), false);
}

// Inactive objects are not searched, and that includes the receiver: if it is inactive, its own
// components are passed over and the search goes on with its parents.
CorvaEngine::Component* GameObject_GetComponentInParent(CorvaEngine::GameObject* self, System::Type* type)
{
    return FirstOnly(GameObjectReceiver(self), type, true, false, true);
}

// With a result list the return value is null and the components are in the list; without one they
// come back as an array.
System::Array* GameObject_GetComponentsInternal(CorvaEngine::GameObject* self, System::Type* type,
                                                ScriptingBool resultOfSearchedType, ScriptingBool recursive,
                                                ScriptingBool includeInactive, ScriptingBool searchUpward,
                                                System::Object* resultList)
{
    ComponentQuery query;
    query.gameObject = &GameObjectReceiver(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive.IsTrue();
    query.includeInactive = includeInactive.IsTrue();
    query.searchUpward = searchUpward.IsTrue();
    query.resultOfSearchedType = resultOfSearchedType.IsTrue();
    return static_cast<System::Array*>(ScriptingGetComponents(query));
}

CorvaEngine::Transform* GameObject_get_transform(CorvaEngine::GameObject* self)
{
    return Wrapper<CorvaEngine::Transform>(GameObjectReceiver(self).GetTransformPtr());
}

int32_t GameObject_get_layer(CorvaEngine::GameObject* self)
{
    return int32_t(GameObjectReceiver(self).GetLayer());
}

void GameObject_set_layer(CorvaEngine::GameObject* self, int32_t layer)
{
    // The number is reinterpreted as unsigned, so -1 reaches SetLayer as 4294967295.
    GameObjectReceiver(self).SetLayer(uint32_t(layer));
}

void GameObject_SetActive(CorvaEngine::GameObject* self, ScriptingBool value)
{
    GameObjectReceiver(self).SetActive(value.IsTrue());
}

ScriptingBool GameObject_get_activeSelf(CorvaEngine::GameObject* self)
{
    return ScriptingBool(GameObjectReceiver(self).IsSelfActive());
}

ScriptingBool GameObject_get_activeInHierarchy(CorvaEngine::GameObject* self)
{
    return ScriptingBool(GameObjectReceiver(self).IsActive());
}

System::String* GameObject_get_tag(CorvaEngine::GameObject* self)
{
    GameObject& gameObject = GameObjectReceiver(self);
    const TagManager* tags = GetTagManager();
    const char* name = tags != nullptr ? tags->TagToString(gameObject.GetTag()).c_str() : "";
    // An empty name stands for both a missing tag manager and a tag number without a name; both
    // raise instead of handing the script an empty tag.
    if (name[0] == '\0')
        RaiseCorvaException("GameObject has undefined tag!");
    return CreateScriptingString(name);
}

void GameObject_set_tag(CorvaEngine::GameObject* self, System::String* tag)
{
    const int32_t number = LookUpTag(tag, self);
    GameObject& gameObject = GameObjectReceiver(self);
    // A tag the lookup did not find leaves the object's current tag as it was.
    if (number != -1)
        gameObject.SetTag(uint16_t(number));
}

ScriptingBool GameObject_CompareTag(CorvaEngine::GameObject* self, System::String* tag)
{
    const int32_t number = LookUpTag(tag, self);
    GameObject& gameObject = GameObjectReceiver(self);
    // An unknown tag compares as false. The test for -1 keeps the lookup's failure value from
    // being compared as if it were a tag number.
    return ScriptingBool(number != -1 && gameObject.GetTag() == uint32_t(number));
}

void GameObject_SendMessage(CorvaEngine::GameObject* self, System::String* methodName, System::Object* value, int32_t)
{
    GameObject& gameObject = GameObjectReceiver(self);
    // The converted name is a temporary that lives until the end of the full expression, so its
    // characters stay valid during every script call the send makes.
    SendMessageToGameObject(gameObject, ScriptingStringToCoreString(methodName).c_str(), value);
}

CorvaEngine::Transform* Component_get_transform(CorvaEngine::Component* self)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Corva::Component>(self)->GetGameObjectPtr();
    // An unattached component raises a message of its own here, unlike the null reference that
    // GameObjectOfComponent raises.
    if (gameObject == nullptr)
        RaiseCorvaException("The component is not attached to any game object!");
    return Wrapper<CorvaEngine::Transform>(gameObject->GetTransformPtr());
}

CorvaEngine::GameObject* Component_get_gameObject(CorvaEngine::Component* self)
{
    // An unattached component does not raise here; its null game object pointer goes straight to
    // the wrapper lookup.
    return Wrapper<CorvaEngine::GameObject>(GetNativeObjectOrThrow<Corva::Component>(self)->GetGameObjectPtr());
}

CorvaEngine::Component* Component_GetComponentFastPath(CorvaEngine::Component* self, System::Type* type,
                                                       System::IntPtr slotEnd)
{
    const Corva::Component* component = static_cast<const Corva::Component*>(GetCachedNativePointer(self));
    return FastPath(component != nullptr ? component->GetGameObjectPtr() : nullptr, self, type, slotEnd.value);
}

// Resolves the name in order: an engine component type, then a script asset, then the class of a
// script component already on this object. The first two are not limited to what the object holds,
// so a name can resolve and the search still return null.
CorvaEngine::Component* Component_GetComponent(CorvaEngine::Component* self, System::String* className)
{
    GameObject& gameObject = GameObjectOfComponent(self);
    const core::string name = ScriptingStringToCoreString(className);
    const TypeRecord* native = GetTypeRegistry().FindTypeByName(name.c_str(), 0);
    // An engine type that is not a component does not end the search; its name is still tried as a
    // script's.
    if (native != nullptr && native->IsDerivedFrom(&TypeRecords::Corva_Component))
        return Wrapper<CorvaEngine::Component>(gameObject.QueryComponent(native));

    const ScriptingManager* scripts = GetScriptingManager();
    const MonoScript* script = scripts != nullptr ? scripts->FindMonoScriptByName(name.c_str()) : nullptr;
    const Nakri::ClassInfo* klass = script != nullptr ? script->GetClass() : nullptr;
    // Only a missing asset leads to the search by class name. An asset that was found but has no
    // class ends in null below.
    if (script == nullptr)
    {
        if (name.empty())
            return nullptr;
        // A script class without an asset: the last script component whose
        // class bears the name.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const Corva::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (!component->Is<MonoBehaviour>())
                continue;
            // The loop has no early exit, so a later component of the same class name replaces an
            // earlier one.
            const Nakri::ClassInfo* scriptClass = static_cast<const MonoBehaviour*>(component)->GetClass();
            if (scriptClass != nullptr && name == scriptClass->GetName())
                klass = scriptClass;
        }
    }
    if (klass == nullptr)
        return nullptr;
    // Returns the first component whose class is the resolved one or derives from it, which need
    // not be the component that supplied the class. For the name Door on an object holding a
    // SlidingDoor derived from Door and then a Door, the class comes from the second component and
    // the first is returned.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Corva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!component->Is<MonoBehaviour>())
            continue;
        System::Object* instance = static_cast<const MonoBehaviour*>(component)->GetInstance();
        if (instance != nullptr && ScriptingClassHasParent(instance->GetClass(), klass))
            return static_cast<CorvaEngine::Component*>(instance);
    }
    return nullptr;
}

void Component_GetComponentsForListInternal(CorvaEngine::Component* self, System::Type* type,
                                            System::Object* resultList)
{
    ComponentQuery query;
    query.gameObject = &GameObjectOfComponent(self);
    query.type = type;
    // A null list must be refused here, because ScriptingGetComponents takes it as a request for
    // an array, and that array would be dropped.
    query.resultList = RequireNonNullArgument(resultList);
    query.includeInactive = true;
    ScriptingGetComponents(query);
}

void Component_SendMessage(CorvaEngine::Component* self, System::String* methodName, System::Object* value, int32_t)
{
    GameObject& gameObject = GameObjectOfComponent(self);
    SendMessageToGameObject(gameObject, ScriptingStringToCoreString(methodName).c_str(), value);
}

void Component_SendMessageUpwards(CorvaEngine::Component* self, System::String* methodName, System::Object* value,
                                  int32_t)
{
    GameObject& gameObject = GameObjectOfComponent(self);
    SendMessageUpwards(gameObject, ScriptingStringToCoreString(methodName).c_str(), value);
}

void Component_BroadcastMessage(CorvaEngine::Component* self, System::String* methodName, System::Object* value,
                                int32_t)
{
    GameObject& gameObject = GameObjectOfComponent(self);
    // The name is converted once, and the same characters serve the whole recursion, as the
    // temporary outlives the call.
    BroadcastMessage(gameObject, ScriptingStringToCoreString(methodName).c_str(), value);
}

ScriptingBool Behaviour_get_enabled(CorvaEngine::Behaviour* self)
{
    return ScriptingBool(GetNativeObjectOrThrow<Corva::Component>(self)->GetEnabled());
}

void Behaviour_set_enabled(CorvaEngine::Behaviour* self, ScriptingBool value)
{
    GetNativeObjectOrThrow<Corva::Component>(self)->SetEnabled(value.IsTrue());
}
