/*
 * Builds one record per managed class with the methods the engine may call on it, its script kind
 * and its execution order, and shares it through the scripting manager's map. AcquireScriptCache
 * returns the stored record or has BuildScriptCache classify the class, collect its methods by
 * name and check each against the slot it would fill; a method that does not fit leaves its slot
 * null. Every acquired record must be given back through ReleaseScriptCache, which also lets the
 * map drop an entry without users. A separate table holds orders for engine types, and the
 * execution-order functions at the end read either that table or the record, depending on the
 * object.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
constexpr int32_t kScriptErrorMode = kLogModeScriptDiagnostic | kLogModeLog;

// The names looked up for the fixed slots; the animation module names 22-28.
constinit const char* s_SlotNames[kFixedScriptSlotCount] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "__internalAwake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnSerializeNetworkView",
    "OnNetworkInstantiate",
    "OnDestroy",
    "OnAudioFilterRead",
    "OnDidApplyAnimationProperties",
};

// Declared ahead because the checker table below needs their addresses, while their bodies use
// helpers defined further down.
const Nakri::MethodInfo* CheckRenderImage(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                          Object* context);
const Nakri::MethodInfo* CheckSerializeNetworkView(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                   Object* context);
const Nakri::MethodInfo* CheckNetworkInstantiate(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                 Object* context);
const Nakri::MethodInfo* CheckAudioFilterRead(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                              Object* context);

// Runs parallel to s_SlotNames, so an entry must keep the same index in both: 13 is OnRenderImage,
// 17 and 18 are the network messages, 20 is OnAudioFilterRead. A null entry sends the slot through
// the general rules of CheckFixedSlot. Slots past the listed ones start as null in both tables.
constinit ScriptMethodChecker s_SlotCheckers[kFixedScriptSlotCount] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &CheckRenderImage,
    nullptr,
    nullptr,
    nullptr,
    &CheckSerializeNetworkView,
    &CheckNetworkInstantiate,
    nullptr,
    &CheckAudioFilterRead,
};

struct DeprecatedMessage
{
    const char* name;
    const char* text;
};
const DeprecatedMessage kDeprecatedMessages[] = {
    {"OnLevelWasLoaded",
     "This message has been deprecated and will be removed in a later version of Corva.\nAdd a delegate to "
     "SceneManager.sceneLoaded instead to get notifications after scene loading has completed"},
};

// One entry per engine type, found by the type's runtimeTypeIndex.
struct ExecutionOrderEntry
{
    int32_t loadOrderKey;
    int32_t executionOrder;
};
// Pointer and count change together: no table means count 0. The getters rely on this, as their
// index check is then also the check for a missing table.
constinit ExecutionOrderEntry* s_ExecutionOrders = nullptr;
constinit size_t s_ExecutionOrderCount = 0;

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

void ReportScriptError(const core::string& message, Object* context)
{
    const ScriptingManager* manager = GetScriptingManager();
    ReportLogEntry(message.c_str(), 0, "", 0, kScriptErrorMode, InstanceIDOf(context),
                   manager != nullptr ? manager->GetInstanceID() : 0, 0);
}

// Gives an empty string for a null class, because the result goes straight into string joins and
// "%s" arguments.
const char* ClassNameOf(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetName() : "";
}

// The order of the tests decides which kind is given when several apply. An abstract class derived
// from MonoBehaviour is reported as abstract, and an abstract generic class as abstract too, not
// as generic. The base class tests come last, so the two usable kinds are given only to concrete,
// non-generic classes.
int32_t ComputeScriptKind(const Nakri::ClassInfo* klass)
{
    if (klass == nullptr)
        return kScriptKindMissing;
    if (klass->IsAbstract())
        return kScriptKindAbstract;
    if (klass->IsGenericDefinition() || klass->IsInflated())
        return kScriptKindGeneric;
    if (klass->IsSubclassOf(CorvaEngine::MonoBehaviour::StaticClass(), false))
        return kScriptKindMonoBehaviour;
    if (klass->IsSubclassOf(CorvaEngine::ScriptableObject::StaticClass(), false))
        return kScriptKindScriptableObject;
    return kScriptKindNotDerived;
}

// Compares the characters, not the pointers: the map is filled with names from the managed methods
// but searched with names from the slot and message tables.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
// The keys are the pointers GetName returned, not copies, so the map is meant for use only while
// the classes it was filled from are there.
typedef std::map<const char*, const Nakri::MethodInfo*, NameLess,
                 stl_allocator<std::pair<const char* const, const Nakri::MethodInfo*>, kMemTempAlloc>>
    MethodsByName;

// The instance methods of the class and its bases up to CorvaEngine.Object: a
// derived class hides a base's method of the same name; within one class the
// first in declaration order wins.
void CollectInstanceMethods(const Nakri::ClassInfo* klass, MethodsByName& out)
{
    std::vector<const Nakri::ClassInfo*> chain;
    for (const Nakri::ClassInfo* c = klass; c != nullptr; c = c->GetParent())
    {
        chain.push_back(c);
        // The test follows the push, so the methods of CorvaEngine.Object are collected as well,
        // but nothing above it.
        if (c == CorvaEngine::Object::StaticClass())
            break;
    }
    // Both loops run backwards and a later assignment replaces an earlier one. With B derived from
    // A and Update in both, the chain is {B, A}: A's method is stored first, then B's takes its
    // place.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    {
        const std::vector<const Nakri::MethodInfo*>& methods = (*c)->GetMethods();
        // When Update() is declared before Update(int), the second is stored first and then
        // replaced by the first. Only the name counts, so an overload that loses here is not tried
        // again if the winner fails its check. Static and generic methods are passed over and
        // therefore hide nothing from a base.
        for (auto m = methods.rbegin(); m != methods.rend(); ++m)
            if (!(*m)->IsStatic() && !(*m)->IsGenericDefinition())
                out[(*m)->GetName()] = *m;
    }
}

// An exact match: a method declared to return some other type that implements IEnumerator does not
// count as a coroutine.
bool ReturnsEnumerator(const Nakri::MethodInfo* method)
{
    return method->GetReturnType() == System::Collections::IEnumerator::StaticClass();
}

const Nakri::MethodInfo* CheckFixedSlot(int32_t slot, const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                        Object* context)
{
    // A slot with its own checker is decided by it alone; the rules below do not apply to it.
    if (ScriptMethodChecker checker = s_SlotCheckers[slot])
        return checker(method, klass, context);
    const char* className = ClassNameOf(klass);
    // Comes before the coroutine test, so a Start with parameters is refused for its plain and its
    // coroutine slot, and reported for each.
    if (method->GetParameterCount() > 0)
    {
        ReportScriptError(core::string("Script error (") + className + "): " + s_SlotNames[slot] +
                              "() can not take parameters.",
                          context);
        return nullptr;
    }
    if (ReturnsEnumerator(method))
    {
        // Start and Main stand in the name table twice, as a plain slot and as a coroutine slot. A
        // Start that returns IEnumerator stays in the coroutine slot and is dropped from the plain
        // one without a report, since that is a valid way to write it. One that returns anything
        // else passes both times and fills both slots. For other names a coroutine is an error.
        if (slot == kSlotCoroutineStart || slot == kSlotCoroutineMain)
            return method;
        if (slot != kSlotStart && slot != kSlotMain)
            ReportScriptError(core::string("Script error (") + className + "): " + s_SlotNames[slot] +
                                  "() can not be a coroutine.",
                              context);
        return nullptr;
    }
    return method;
}

// Whether a one-parameter method may receive the message.
bool AcceptsMessageParameter(const MessageId& message, const Nakri::ClassInfo* parameter)
{
    if (parameter == System::Object::StaticClass())
        return true;
    // The parameter is tested for null because the lookup can also give null, and two nulls must
    // not count as a match.
    if (message.scriptParameterTypeName != nullptr && parameter != nullptr &&
        parameter ==
            FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", message.scriptParameterTypeName))
        return true;
    // Not null here: CheckMessage has already turned away messages without a parameter type.
    const TypeRecord* type = message.parameterType;
    // For this type the parameter's class is not looked at.
    if (type == &TypeRecords::ControllerColliderHit)
        return true;
    const ScriptingManager* manager = GetScriptingManager();
    const TypeRecord* native = manager != nullptr ? manager->GetNativeTypeForClass(parameter) : nullptr;
    if (native == nullptr)
        return false;
    // Types outside the Object hierarchy must match exactly. For the others the method may ask for
    // a base of what is sent: a message carrying a type derived from Collider fits a method that
    // takes Collider, while a method that asks for something more derived than the message's type
    // is refused.
    if (!type->IsDerivedFrom(&TypeRecords::Object))
        return native == type;
    return type->IsDerivedFrom(native);
}

const Nakri::MethodInfo* CheckMessage(const MessageId& message, const Nakri::MethodInfo* method,
                                      const Nakri::ClassInfo* klass, Object* context)
{
    // Only a warning: the method is still checked below and can take its slot.
    for (const DeprecatedMessage& deprecated : kDeprecatedMessages)
        if (std::strcmp(deprecated.name, message.name) == 0)
            ReportLogEntry(Format("%s was found on %s\n%s", message.name, ClassNameOf(klass), deprecated.text).c_str(),
                           0, "", 0, kLogModeWarning, InstanceIDOf(context), 0, 0);

    const int32_t parameters = method->GetParameterCount();
    // A method without parameters fits whatever the message carries; the value is simply not
    // passed on to it.
    if (parameters == 0)
        return method;
    const core::string head = core::string("Script error: ") + message.name + "\n";
    if (parameters >= 2)
    {
        ReportScriptError(head + "The message must have 0 or 1 parameters.\nThe message will be ignored.", context);
        return nullptr;
    }
    // Must precede the parameter check, which reads through this pointer, as does the last error
    // text.
    if (message.parameterType == nullptr)
    {
        ReportScriptError(head + "The message may not have any parameters.\nThe message will be ignored.", context);
        return nullptr;
    }
    if (AcceptsMessageParameter(message, method->GetParameter(0).type))
        return method;
    ReportScriptError(head + "This message parameter has to be of type: " + message.parameterType->className +
                          "\nThe message will be ignored.",
                      context);
    return nullptr;
}

const Nakri::ClassInfo* CoreClass(CoreScriptingClass which)
{
    return GetCoreScriptingClasses().Class(which);
}

const Nakri::MethodInfo* CheckRenderImage(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                          Object* context)
{
    const Nakri::ClassInfo* texture = CoreClass(kCoreRenderTexture);
    return CheckScriptMethodSignature(method, klass, texture, texture, context) ? method : nullptr;
}

// The second parameter is optional. Any count other than one goes to the two-parameter check, so a
// method with none or three is reported as needing exactly 2.
const Nakri::MethodInfo* CheckSerializeNetworkView(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                   Object* context)
{
    const Nakri::ClassInfo* stream = CoreClass(kCoreBitStream);
    if (method->GetParameterCount() == 1)
        return CheckScriptMethodSignature(method, klass, &stream, 1, context) ? method : nullptr;
    return CheckScriptMethodSignature(method, klass, stream, CoreClass(kCoreNetworkMessageInfo), context) ? method
                                                                                                          : nullptr;
}

const Nakri::MethodInfo* CheckNetworkInstantiate(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                 Object* context)
{
    const Nakri::ClassInfo* info = CoreClass(kCoreNetworkMessageInfo);
    return CheckScriptMethodSignature(method, klass, &info, 1, context) ? method : nullptr;
}

// Expects the sample data as float[] and then an int.
const Nakri::MethodInfo* CheckAudioFilterRead(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                              Object* context)
{
    return CheckScriptMethodSignature(method, klass, Nakri::Array<float>::StaticClass(), Nakri::ClassOf<int32_t>::Get(),
                                      context)
               ? method
               : nullptr;
}
} // namespace

// Kinds without a case, such as those for MonoBehaviour and ScriptableObject, give an empty
// string, so an empty result means there is nothing to complain about. The text for a missing
// script leaves the name out.
core::string GetScriptKindMessage(int32_t kind, const char* className)
{
    if (className == nullptr || *className == '\0')
        className = "Unknown";
    switch (kind)
    {
    case kScriptKindNotInitialized:
        return Format("The class named '%s' is not yet initialized!", className);
    case kScriptKindNotDerived:
        return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", className);
    case kScriptKindClassNotFound:
        return Format("The class named '%s' does not exist!", className);
    case kScriptKindAbstract:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", className);
    case kScriptKindInterface:
        return Format("The class named '%s' is an interface. The script can't be an interface!", className);
    case kScriptKindGeneric:
        return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", className);
    case kScriptKindMissing:
        return core::string("The referenced script on this Behaviour is missing!");
    default:
        return core::string();
    }
}

// Starts with one reference, which belongs to the creator. The method table stays empty until
// BuildScriptCache sizes it.
MonoScriptCache::MonoScriptCache(const Nakri::ClassInfo* klass, int32_t executionOrder)
    : m_References(1), m_Class(klass), m_Methods(kMemDynamicArray), m_ScriptKind(kScriptKindNotInitialized),
      m_TableKey(KeyOf(klass)), m_ExecutionOrder(executionOrder)
{
}

MonoScriptCache* MonoScriptCache::Create(const Nakri::ClassInfo* klass, int32_t executionOrder)
{
    return CORVA_NEW(MonoScriptCache, kMemScriptManager)(klass, executionOrder);
}

int32_t MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, so 2 gives 1 and 1 gives 0, which frees
    // the record. Only the local copy is used afterwards, since the object may be gone.
    const int32_t left = m_References.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (left == 0)
        CORVA_DELETE(this, kMemScriptManager);
    return left;
}

MonoScriptCache* BuildScriptCache(const Nakri::ClassInfo* klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = MonoScriptCache::Create(klass, executionOrder);
    cache->m_ScriptKind = ComputeScriptKind(klass);
    // Such a record is complete as it stands: it has an empty method table, gets no order from
    // attributes and is not announced. Code that indexes m_Methods has to allow for that.
    if (cache->m_ScriptKind < 0)
        return cache;

    const MessageHandler& handler = GetMessageHandler();
    const int32_t messageCount = handler.GetMessageCount();
    // Fixed slots come first, then one entry per engine message, so message 3 is found at
    // kFixedScriptSlotCount + 3. Entries start as null and stay so when the class has no such
    // method or its check refuses it.
    cache->m_Methods.resize(size_t(kFixedScriptSlotCount + messageCount),
                            static_cast<const Nakri::MethodInfo*>(nullptr), true);

    MethodsByName methods;
    CollectInstanceMethods(klass, methods);
    for (int32_t slot = 0; slot < kFixedScriptSlotCount; ++slot)
    {
        // A slot that no module has named yet has nothing to search for, and a null name must not
        // reach the string comparison.
        if (s_SlotNames[slot] == nullptr)
            continue;
        const auto found = methods.find(s_SlotNames[slot]);
        if (found != methods.end())
            cache->m_Methods[size_t(slot)] = CheckFixedSlot(slot, found->second, klass, context);
    }
    for (int32_t i = 0; i < messageCount; ++i)
    {
        const MessageId& message = handler.GetMessageIdentifier(i);
        // The entry is skipped but not removed, so that later messages keep their own index.
        if (!message.HasOption(kScriptMessage))
            continue;
        const auto found = methods.find(message.name);
        if (found != methods.end())
            cache->m_Methods[size_t(kFixedScriptSlotCount + i)] = CheckMessage(message, found->second, klass, context);
    }

    // An order of 0 counts as not set and lets the class's attribute decide. A script order of 50
    // wins over the attribute; a script order of 0 does not.
    if (cache->GetExecutionOrder() == 0)
        if (const ManagedAttributeManager* attributes = GetManagedAttributeManager())
            cache->SetExecutionOrder(attributes->GetDefaultExecutionOrderFor(klass));
    // Comes last so that listeners find the methods and the order filled in. For a record made by
    // AcquireScriptCache the manager does not list it yet at this point.
    EngineCallbacks::Get().scriptCacheCreated.Invoke(cache);
    return cache;
}

MonoScriptCache* AcquireScriptCache(const Nakri::ClassInfo* klass, Object* context, int32_t executionOrder)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager != nullptr)
        if (MonoScriptCache* cache = manager->AcquireScriptCache(MonoScriptCache::KeyOf(klass)))
        {
            // The order belongs to the shared record, so a new value holds for all users of the
            // class. With 100 stored, a call with 0 leaves 100 and a call with -50 changes it to
            // -50.
            if (executionOrder != 0)
                cache->SetExecutionOrder(executionOrder);
            return cache;
        }
    MonoScriptCache* cache = BuildScriptCache(klass, context, executionOrder);
    // The count goes from 1 to 2, one for the map and one for the caller. If registration fails,
    // because there is no manager or another thread stored a record for this class in the
    // meantime, the count goes back to 1 and the caller keeps a private record that is freed on
    // its release.
    cache->Retain();
    // Without a table entry the record's first reference belongs to no one.
    if (manager == nullptr || !manager->RegisterScriptCache(cache))
        cache->Release();
    return cache;
}

void ReleaseScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    // The key is read first: once the count drops, another thread may free the record.
    const uint64_t key = cache->GetClassKey();
    // With one user and the map, 2 becomes 1 and the manager is asked to drop the entry. With two
    // users, 3 becomes 2 and the manager is asked too, but keeps the entry as someone still holds
    // it. A result of 0 means the record was not in the map and is already freed, so the map is
    // left alone.
    if (cache->Release() > 0)
        if (ScriptingManager* manager = GetScriptingManager())
            manager->ReleaseScriptCache(key);
}

// The name is kept as a pointer and must outlive its use, as a string literal does. Records built
// earlier keep the methods they found, so a slot has to be registered before the first script
// class is resolved. A null checker selects the general rules, and a null name turns the slot off.
void RegisterScriptMessageSlot(int32_t slot, ScriptMethodChecker checker, const char* name)
{
    if (slot < 0 || slot >= kFixedScriptSlotCount)
        CORVA_REPORT_RETURN(, kLogModeAssert, "Script message slot %d is outside the fixed slots", slot);
    s_SlotNames[slot] = name;
    s_SlotCheckers[slot] = checker;
}

// Null stands both for an index out of range and for a slot without a name.
const char* GetScriptMessageSlotName(int32_t slot)
{
    return slot >= 0 && slot < kFixedScriptSlotCount ? s_SlotNames[slot] : nullptr;
}

// The other overloads end up here. The array must hold at least count entries; an entry may be
// null when its class was not found.
bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* const* expected, int32_t count, Object* context)
{
    const char* className = ClassNameOf(klass);
    if (method->GetParameterCount() != count)
    {
        const core::string head = Format("Script error (%s): %s.\n", className, method->GetName());
        ReportScriptError(Format("%sThe function must have exactly %i parameters.\n%s", head.c_str(), int(count),
                                 "The function will be ignored."),
                          context);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const Nakri::ClassInfo* parameter = method->GetParameter(i).type;
        // The expected class is tested against the parameter's class and not the reverse, so a
        // method may declare a base of what it will be handed. When the expected class is null,
        // only a System.Object parameter passes.
        if (parameter == System::Object::StaticClass() ||
            (expected[i] != nullptr && parameter != nullptr && expected[i]->IsSubclassOf(parameter)))
            continue;
        core::string message = Format("Script error(%s): %s.\n", className, method->GetName());
        message += "The function parameters have to be of type: ";
        // Names the whole expected signature, not just the parameter that failed: two classes A
        // and B read "A and B." The return after it limits this to one report per check.
        for (int32_t j = 0; j < count; ++j)
        {
            message += ClassNameOf(expected[j]);
            message += j + 1 < count ? " and " : ".";
        }
        message += "\nThe function will be ignored.";
        ReportScriptError(message, context);
        return false;
    }
    return true;
}

bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second, Object* context)
{
    // The array lives on this stack frame, which is enough because the check is finished with it
    // when it returns.
    const Nakri::ClassInfo* expected[] = {first, second};
    return CheckScriptMethodSignature(method, klass, expected, 2, context);
}

bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second,
                                const Nakri::ClassInfo* third, Object* context)
{
    const Nakri::ClassInfo* expected[] = {first, second, third};
    return CheckScriptMethodSignature(method, klass, expected, 3, context);
}

bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second,
                                const Nakri::ClassInfo* third, const Nakri::ClassInfo* fourth, Object* context)
{
    const Nakri::ClassInfo* expected[] = {first, second, third, fourth};
    return CheckScriptMethodSignature(method, klass, expected, 4, context);
}

void CreateScriptExecutionOrderTable()
{
    // Lets the function be called again, for instance after more types were registered, without
    // leaking the former table.
    DestroyScriptExecutionOrderTable();
    TypeRegistry* registry = GetTypeRegistryPtr();
    const int32_t count = registry != nullptr ? registry->GetRuntimeTypeArray().count : 0;
    if (count <= 0)
        return;
    s_ExecutionOrders =
        static_cast<ExecutionOrderEntry*>(CORVA_MALLOC(kMemBaseObject, sizeof(ExecutionOrderEntry) * size_t(count)));
    if (s_ExecutionOrders == nullptr)
        return;
    // Set only once the memory is there; after a failed allocation the count stays 0 and the
    // getters give their defaults.
    s_ExecutionOrderCount = size_t(count);
    // The memory comes raw from the allocator, so each entry has to be written before it can be
    // read.
    for (size_t i = 0; i < s_ExecutionOrderCount; ++i)
        s_ExecutionOrders[i] = ExecutionOrderEntry{kLoadOrderKeyNotSet, 0};
}

void DestroyScriptExecutionOrderTable()
{
    if (s_ExecutionOrders == nullptr)
        return;
    CORVA_FREE(kMemBaseObject, s_ExecutionOrders);
    s_ExecutionOrders = nullptr;
    s_ExecutionOrderCount = 0;
}

int32_t GetTypeExecutionOrder(const TypeRecord* type)
{
    // A type whose index lies past the table, for example 300 in a table of 300, gets the default
    // instead of a read out of bounds. The same holds before the table is created and after it is
    // destroyed.
    if (type == nullptr || type->runtimeTypeIndex >= s_ExecutionOrderCount)
        return 0;
    return s_ExecutionOrders[type->runtimeTypeIndex].executionOrder;
}

int32_t GetTypeLoadOrderKey(const TypeRecord* type)
{
    if (type == nullptr || type->runtimeTypeIndex >= s_ExecutionOrderCount)
        return kLoadOrderKeyNotSet;
    return s_ExecutionOrders[type->runtimeTypeIndex].loadOrderKey;
}

int32_t GetObjectScriptExecutionOrder(const Object& object)
{
    // A behaviour's order comes from its script class, which the engine type cannot tell apart, so
    // the per-type table is used for other objects only. A behaviour without a record counts as 0.
    if (!object.Is<MonoBehaviour>())
        return GetTypeExecutionOrder(object.GetType());
    const MonoScriptCache* cache = static_cast<const MonoBehaviour&>(object).GetScriptCache();
    return cache != nullptr ? cache->GetExecutionOrder() : 0;
}

int32_t GetScriptExecutionOrder(int32_t instanceID)
{
    const ObjectTable* table = GetObjectTable();
    // ID 0 and an ID the table does not know both end in order 0, so they sort among the objects
    // without a special order.
    const Object* object = table != nullptr && instanceID != 0 ? table->Find(instanceID) : nullptr;
    return object != nullptr ? GetObjectScriptExecutionOrder(*object) : 0;
}

bool CompareByExecutionOrder(int32_t a, int32_t b)
{
    // Strictly less, as sorting algorithms require: equal orders compare false both ways. An
    // object with -100 sorts before one with 0, while two with 0 keep their relative place only in
    // a stable sort.
    return GetScriptExecutionOrder(a) < GetScriptExecutionOrder(b);
}
