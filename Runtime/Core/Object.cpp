#include "Runtime/Core/Object.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <algorithm>
#include <atomic>

struct ObjectEventCallbackNode
{
    void* userData;
    ObjectEventCallbackNode* next;
    ObjectEventCallbackFunction function;
    std::atomic<int32_t> referenceCount;
};
static_assert(sizeof(ObjectEventCallbackNode) == 32, "event nodes fill the pool's 32-byte blocks");

namespace
{
// Guards table insertions and erasures, the run-time ID counter and destruction.
Mutex s_ObjectTableMutex;
std::atomic<int64_t> s_RunTimeInstanceIDCounter{-10};
uint32_t s_CallbackRestrictionFlags = 0;

FixedBlockPool* s_EventNodePool = nullptr;
size_t s_EventNodeCount = 0;

void InitializeObjectModel(void*)
{
    CreateTypeRegistry();
    CreateObjectTable();

    TypeRegistration registration;
    registration.record.className = "Object";
    registration.record.persistentTypeID = 0;
    registration.record.size = static_cast<int32_t>(sizeof(Object));
    registration.record.isAbstract = true;
    registration.destination = &TypeRecords::Object;
    GetTypeRegistry().RegisterType(registration);
}

void CleanupObjectModel(void*)
{
    DestroyObjectTable();
    DestroyTypeRegistry();
}

void CreateEventNodePool(void*)
{
    if (s_EventNodePool == nullptr)
        s_EventNodePool = CORVA_NEW(FixedBlockPool, kMemManager)(kMemManager, 32, 4096);
}

void DestroyEventNodePool(void*)
{
    CORVA_DELETE(s_EventNodePool, kMemManager);
    s_EventNodePool = nullptr;
    s_EventNodeCount = 0;
}

RegisterRuntimeInitializeAndCleanup s_ObjectModelRegistration(&InitializeObjectModel, &CleanupObjectModel);
RegisterRuntimeInitializeAndCleanup s_EventNodePoolRegistration(&CreateEventNodePool, &DestroyEventNodePool);

void ReleaseEventNode(ObjectEventCallbackNode* node)
{
    if (node->referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        node->~ObjectEventCallbackNode();
        s_EventNodePool->Deallocate(node);
        --s_EventNodeCount;
    }
}

void ReleaseEventList(ObjectEventCallbackNode* head)
{
    while (head != nullptr)
    {
        ObjectEventCallbackNode* next = head->next;
        ReleaseEventNode(head);
        head = next;
    }
}

bool LessInstanceID(const Object* a, const Object* b)
{
    return a->GetInstanceID() < b->GetInstanceID();
}
} // namespace

Object::Object(MemLabel label)
    : m_InstanceID(0), m_Flags((static_cast<uint32_t>(label) & kMemoryLabelMask) |
                               (kRuntimeTypeIndexNotAssigned << kRuntimeTypeIndexShift)),
      m_EventList(nullptr)
{
    m_ScriptingHandle.Acquire(nullptr, kGCHandleWeak);
}

Object::~Object() {}

void Object::SetHideFlags(uint32_t flags)
{
    m_Flags = (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        m_ScriptingHandle.AcquireStrong(object);
        return;
    }
    if (!m_ScriptingHandle.HasHandle())
        return;
    SetCachedPtrOnScriptingWrapper(m_ScriptingHandle.Resolve(), nullptr);
    m_ScriptingHandle.Release();
}

// Classes that are not numbered (yet) keep the "not assigned" index.
void Object::StoreRuntimeTypeIndex()
{
    uint32_t index = GetType()->runtimeTypeIndex;
    if (index >= kRuntimeTypeIndexNotAssigned)
        index = kRuntimeTypeIndexNotAssigned;
    m_Flags = (m_Flags & ((1u << kRuntimeTypeIndexShift) - 1)) | (index << kRuntimeTypeIndexShift);
}

Object* Object::AllocateInstanceID(Object* object)
{
    ScopedLock lock(s_ObjectTableMutex);
    return AllocateInstanceIDLockHeld(object);
}

Object* Object::AllocateInstanceIDLockHeld(Object* object)
{
    object->m_InstanceID = AllocateRunTimeInstanceID();
    object->StoreRuntimeTypeIndex();
    RegisterInstanceID(object);
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    if (ObjectTable* table = GetObjectTable())
        table->Insert(object->m_InstanceID, object);
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    ScopedLock lock(s_ObjectTableMutex);
    RegisterInstanceID(object);
}

void Object::RegisterLoadedInstanceID(Object* object)
{
    object->StoreRuntimeTypeIndex();
    RegisterInstanceID(object);
}

void Object::PrepareDestroy(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        InvokeObjectEvent(object, kObjectEventWillDestroy);
        ObjectEventCallbackNode* list = object->m_EventList;
        object->m_EventList = nullptr;
        ReleaseEventList(list);
    }
    if (ObjectTable* table = GetObjectTable())
        table->Erase(object->m_InstanceID, object);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_ScriptingHandle.HasHandle())
        object->SetCachedScriptingObject(nullptr);
}

Object* ProduceAbstractObject(MemLabel, ObjectCreationMode)
{
    return nullptr;
}

int32_t AllocateRunTimeInstanceID()
{
    return static_cast<int32_t>(s_RunTimeInstanceIDCounter.fetch_add(-2, std::memory_order_seq_cst) - 2);
}

Object* CreateObjectFromType(const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID == 0)
    {
        if (mode == kCreateObjectDefaultNoLock)
            Object::AllocateInstanceIDLockHeld(object);
        else
            Object::AllocateInstanceID(object);
        return object;
    }

    object->m_InstanceID = instanceID;
    object->StoreRuntimeTypeIndex();
    if (mode == kCreateObjectDefaultNoLock)
        Object::RegisterInstanceID(object);
    else if (mode != kCreateObjectFromNonMainThread)
        Object::RegisterInstanceIDLocked(object);
    return object;
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager's mutex comes before the object-table mutex.
    if (object->IsPersistent())
        if (PersistentManagerInterface* manager = GetPersistentManagerInterface())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    ScopedLock lock(s_ObjectTableMutex);
    DestroyObjectLockHeld(object);
}

void DestroySingleObjectUnreported(Object* object)
{
    if (object == nullptr)
        return;
    ScopedLock lock(s_ObjectTableMutex);
    DestroyObjectLockHeld(object);
}

void DestroyObjectLockHeld(Object* object)
{
    if (object == nullptr)
        return;
    Object::PrepareDestroy(object);
    DeleteObjectMemory(object);
}

void DeleteObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    const MemLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

Object* LoadPersistentObject(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    return manager != nullptr ? manager->LoadObject(instanceID) : nullptr;
}

Object* InstanceIDToObjectThreadSafe(int32_t instanceID, int32_t flags)
{
    if ((flags & 1) == 0)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    {
        ScopedLock lock(s_ObjectTableMutex);
        if (ObjectTable* table = GetObjectTable())
            if (Object* object = table->Find(instanceID))
                return object;
    }
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    return manager != nullptr ? manager->FindLoadedObjectThreadSafe(instanceID) : nullptr;
}

Object* ResolveInstanceIDForTransfer(int32_t instanceID, int32_t flags)
{
    if ((flags & 1) == 0)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (PersistentManagerInterface* manager = GetPersistentManagerInterface())
        return manager->FindOrLoadObjectThreadSafe(instanceID);
    // Without a persistent manager only the object table can answer.
    ScopedLock lock(s_ObjectTableMutex);
    ObjectTable* table = GetObjectTable();
    return table != nullptr ? table->Find(instanceID) : nullptr;
}

bool IsObjectAvailable(int32_t instanceID)
{
    if (ObjectTable* table = GetObjectTable())
        if (table->Find(instanceID) != nullptr)
            return true;
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

void ClearLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    ObjectTable* table = GetObjectTable();
    if (table == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (table->Contains(instanceIDs[i]))
            instanceIDs[i] = 0;
}

void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out)
{
    out = LocalSerializedObjectIdentifier();
    if (PersistentManagerInterface* manager = GetPersistentManagerInterface())
        manager->InstanceIDToLocalIdentifier(instanceID, out);
}

int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID)
{
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    if (manager == nullptr)
        return 0;
    LocalSerializedObjectIdentifier identifier;
    identifier.localSerializedFileIndex = fileID;
    identifier.localIdentifierInFile = pathID;
    return manager->LocalIdentifierToInstanceID(identifier);
}

void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sort)
{
    ObjectTable* table = GetObjectTable();
    if (type == nullptr || table == nullptr)
        return;
    table->ForEach(
        [&](int32_t, Object* object)
        {
            if (object != nullptr && object->IsDerivedFrom(type))
                out.push_back(object);
        });
    if (sort)
        std::sort(out.begin(), out.end(), &LessInstanceID);
}

void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sort)
{
    ObjectTable* table = GetObjectTable();
    if (type == nullptr || table == nullptr)
        return;
    table->ForEach(
        [&](int32_t instanceID, Object* object)
        {
            if (object != nullptr && object->IsDerivedFrom(type))
                out.push_back(instanceID);
        });
    if (sort)
        std::sort(out.begin(), out.end());
}

void AddObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData)
{
    if (s_EventNodePool == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Object event callbacks are used before the runtime is initialized.");
    ObjectEventCallbackNode* node = static_cast<ObjectEventCallbackNode*>(s_EventNodePool->Allocate());
    new (CorvaPlacementTag(), node) ObjectEventCallbackNode{userData, object->m_EventList, function, {1}};
    ++s_EventNodeCount;
    object->m_EventList = node;
}

void RemoveObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData)
{
    for (ObjectEventCallbackNode** link = &object->m_EventList; *link != nullptr; link = &(*link)->next)
    {
        ObjectEventCallbackNode* node = *link;
        if (node->function == function && node->userData == userData)
        {
            // The node keeps its next pointer: a walk that holds it goes on past it.
            *link = node->next;
            ReleaseEventNode(node);
            return;
        }
    }
}

bool HasObjectEventCallback(const Object* object, ObjectEventCallbackFunction function, void* userData)
{
    for (const ObjectEventCallbackNode* node = object->m_EventList; node != nullptr; node = node->next)
        if (node->function == function && node->userData == userData)
            return true;
    return false;
}

void InvokeObjectEvent(Object* object, int32_t eventType)
{
    if (object == nullptr || object->m_EventList == nullptr)
        return;

    // Hold every node of the list before the first call, and walk what was
    // held: a callback may unlink any node, and each held node still gets its
    // reference back. A node removed meanwhile has dropped to 1 and is skipped.
    dynamic_array<ObjectEventCallbackNode*> nodes(kMemTempAlloc);
    for (ObjectEventCallbackNode* node = object->m_EventList; node != nullptr; node = node->next)
    {
        node->referenceCount.fetch_add(1, std::memory_order_seq_cst);
        nodes.push_back(node);
    }
    for (ObjectEventCallbackNode* node : nodes)
    {
        if (node->referenceCount.load(std::memory_order_seq_cst) > 1)
            node->function(node->userData, object, eventType);
        ReleaseEventNode(node);
    }
}

size_t GetObjectEventCallbackNodeCount()
{
    return s_EventNodeCount;
}

uint32_t GetCallbackRestrictionFlags()
{
    return s_CallbackRestrictionFlags;
}

uint32_t SetCallbackRestrictionFlags(uint32_t flags)
{
    const uint32_t previous = s_CallbackRestrictionFlags;
    s_CallbackRestrictionFlags = flags;
    return previous;
}

void LockObjectTable()
{
    s_ObjectTableMutex.Lock();
}

void UnlockObjectTable()
{
    s_ObjectTableMutex.Unlock();
}
