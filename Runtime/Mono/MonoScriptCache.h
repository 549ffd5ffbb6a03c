#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

class Object;
struct TypeRecord;

// What a managed class is to the engine. The builder gives 0, 1, -2, -4, -6
// or -7; a kind is usable when it is not negative.
enum ScriptKind : int32_t
{
    kScriptKindMonoBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindNotInitialized = -1,
    kScriptKindNotDerived = -2,
    kScriptKindClassNotFound = -3,
    kScriptKindAbstract = -4,
    kScriptKindInterface = -5,
    kScriptKindGeneric = -6,
    kScriptKindMissing = -7,
};

// The message of a kind for a class ("Unknown" for an empty name); empty for
// the usable kinds and for codes outside the table.
core::string GetScriptKindMessage(int32_t kind, const char* className);

// The fixed method slots; message identifier i has slot kFixedScriptSlotCount + i.
enum ScriptMethodSlot : int32_t
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotInternalAwake = 4,
    kSlotStart = 5,
    kSlotMain = 6,
    kSlotRenderObject = 7,
    kSlotEnable = 8,
    kSlotDisable = 9,
    kSlotDisableInternal = 10,
    kSlotCoroutineStart = 11,
    kSlotCoroutineMain = 12,
    kSlotRenderImage = 13,
    kSlotDrawGizmos = 14,
    kSlotGUI = 15,
    kSlotValidate = 16,
    kSlotSerializeNetworkView = 17,
    kSlotNetworkInstantiate = 18,
    kSlotDestroy = 19,
    kSlotAudioFilterRead = 20,
    kSlotDidApplyAnimationProperties = 21,
    kFixedScriptSlotCount = 29,
};

// The shared description of one managed script class: its kind, execution
// order and the methods of the fixed slots and of the script messages.
// Script assets, script components and the script manager's table hold
// counted references; the last release frees it.
class MonoScriptCache
{
public:
    // A record holding one reference (the table's), kind -1, no methods.
    static MonoScriptCache* Create(const Nakri::ClassInfo* klass, int32_t executionOrder);

    void Retain() { m_References.fetch_add(1, std::memory_order_seq_cst); }
    // Frees the record at 0; answers the count left.
    int32_t Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_seq_cst); }

    // The complement of the class handle: the key of the script manager's table.
    static uint64_t KeyOf(const Nakri::ClassInfo* klass) { return ~reinterpret_cast<uint64_t>(klass); }
    uint64_t GetClassKey() const { return m_TableKey; }

    const Nakri::ClassInfo* GetClass() const { return m_Class; }
    int32_t GetScriptKind() const { return m_ScriptKind; }
    bool IsValidKind() const { return m_ScriptKind >= 0; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder.load(std::memory_order_relaxed); }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder.store(order, std::memory_order_relaxed); }

    // Empty for a negative kind.
    const dynamic_array<const Nakri::MethodInfo*>& GetMethods() const { return m_Methods; }
    const Nakri::MethodInfo* GetMethod(int32_t slot) const
    {
        return slot >= 0 && size_t(slot) < m_Methods.size() ? m_Methods[size_t(slot)] : nullptr;
    }

    // Only the last Release frees a record.
    ~MonoScriptCache() = default;

    // Set by the animation module's cache-created callback.
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;

private:
    friend MonoScriptCache* BuildScriptCache(const Nakri::ClassInfo*, Object*, int32_t);

    MonoScriptCache(const Nakri::ClassInfo* klass, int32_t executionOrder);

    std::atomic<int32_t> m_References;
    const Nakri::ClassInfo* m_Class;
    dynamic_array<const Nakri::MethodInfo*> m_Methods;
    int32_t m_ScriptKind;
    uint64_t m_TableKey;
    std::atomic<int32_t> m_ExecutionOrder;
};

// A new record for the class, with its kind and, for a usable kind, its
// methods, its default execution order when the given one is 0, and the
// cache-created callbacks run. The context object's instance ID goes into
// the builder's reports. One reference, not in any table.
MonoScriptCache* BuildScriptCache(const Nakri::ClassInfo* klass, Object* context, int32_t executionOrder);

// The class's cache with one reference for the caller: the script manager's
// when it has one (a non-zero order then replaces its order), otherwise a new
// one, entered in the table. Any thread.
MonoScriptCache* AcquireScriptCache(const Nakri::ClassInfo* klass, Object* context, int32_t executionOrder);
// Drops the caller's reference; once only the table's is left, the table
// entry goes too. Any thread; null does nothing.
void ReleaseScriptCache(MonoScriptCache* cache);

// Checks the method of a slot that takes parameters; answers the method or null.
typedef const Nakri::MethodInfo* (*ScriptMethodChecker)(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                                        Object* context);
// Names a fixed slot and gives it a checker; caches built before do not see it.
void RegisterScriptMessageSlot(int32_t slot, ScriptMethodChecker checker, const char* name);
// Null for an empty slot.
const char* GetScriptMessageSlotName(int32_t slot);

// True when the method takes exactly count parameters and each is
// System.Object or a class that the expected one derives from (or is);
// otherwise the mismatch is reported for the context object.
bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* const* expected, int32_t count, Object* context);
bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second, Object* context);
bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second,
                                const Nakri::ClassInfo* third, Object* context);
bool CheckScriptMethodSignature(const Nakri::MethodInfo* method, const Nakri::ClassInfo* klass,
                                const Nakri::ClassInfo* first, const Nakri::ClassInfo* second,
                                const Nakri::ClassInfo* third, const Nakri::ClassInfo* fourth, Object* context);

// The per-type table of load-order keys (16: not set) and execution orders
// (0), one entry per registered runtime type; made at engine start, freed at
// cleanup.
void CreateScriptExecutionOrderTable();
void DestroyScriptExecutionOrderTable();
constexpr int32_t kLoadOrderKeyNotSet = 16;
int32_t GetTypeExecutionOrder(const TypeRecord* type);
int32_t GetTypeLoadOrderKey(const TypeRecord* type);

// A script component's cache's order (0 without one); another object's
// type's order.
int32_t GetObjectScriptExecutionOrder(const Object& object);
// The same by instance ID; 0 when the ID names no object in memory.
int32_t GetScriptExecutionOrder(int32_t instanceID);
// Sorts instance IDs by their objects' execution orders, smaller first.
bool CompareByExecutionOrder(int32_t a, int32_t b);
