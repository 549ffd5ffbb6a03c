#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"

#include <cstddef>
#include <cstdint>

// The transfer back ends, defined by the serialization code.
class BinaryStreamWriter;
class BinaryStreamReader;
class PPtrRemapper;
class TypeTreeBuilder;
class BinaryStreamReaderSwapped;
class TypeTreeConvertingReader;

struct ObjectEventCallbackNode;
typedef void (*ObjectEventCallbackFunction)(void* userData, Object* sender, int32_t eventType);

enum ObjectEventType : int32_t
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimatorClearing = 3,
};

// In a class body derived from Object: the class's static record (by its
// name in TypeRecords) and its GetType override.
#define CORVA_DECLARE_OBJECT_CLASS(RecordName, BaseName)                                                               \
public:                                                                                                                \
    typedef BaseName Super;                                                                                            \
    static const TypeRecord* GetTypeStatic()                                                                           \
    {                                                                                                                  \
        return &TypeRecords::RecordName;                                                                               \
    }                                                                                                                  \
    const TypeRecord* GetType() const override                                                                         \
    {                                                                                                                  \
        return GetTypeStatic();                                                                                        \
    }                                                                                                                  \
                                                                                                                       \
private:

#define CORVA_OBJECT_CONCAT_INNER(a, b) a##b
#define CORVA_OBJECT_CONCAT(a, b) CORVA_OBJECT_CONCAT_INNER(a, b)

// In the class's source file: gives the class list its factory, size and
// optional hooks (initialise, post-initialise, cleanup). The class needs a
// constructor taking (MemLabel, ObjectCreationMode).
#define CORVA_IMPLEMENT_OBJECT_CLASS(ClassName, ...)                                                                   \
    static ClassImplementation CORVA_OBJECT_CONCAT(s_ClassImplementation, __COUNTER__)(                                \
        ClassName::GetTypeStatic(), &ProduceObject<ClassName>,                                                         \
        static_cast<int32_t>(sizeof(ClassName)) __VA_OPT__(, ) __VA_ARGS__)

// The same for an abstract class, whose factory produces nothing.
#define CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(ClassName, ...)                                                          \
    static ClassImplementation CORVA_OBJECT_CONCAT(s_ClassImplementation, __COUNTER__)(                                \
        ClassName::GetTypeStatic(), &ProduceAbstractObject,                                                            \
        static_cast<int32_t>(sizeof(ClassName)) __VA_OPT__(, ) __VA_ARGS__)

// Base of every engine object. The instance ID sits at byte offset 8, right
// after the virtual-table pointer, where the scripting layer reads it.
class Object : public NonCopyable
{
public:
    explicit Object(MemLabel label);
    // The memory is freed by the destroy functions, with the object's label.
    virtual ~Object();

    virtual void CleanupBeforeDestroy() {}
    virtual void AfterLoad(int32_t /*mode*/) {}
    // On the thread that read the object from its file, before AfterLoad
    // runs on the main thread; for work that may block (opening files).
    virtual void AfterLoadThreaded() {}
    virtual void PrepareAfterLoad() {}
    virtual void CheckConsistency() {}
    // Puts serialized fields to their defaults.
    virtual void Reset() {}
    // The second reset, after a new component was attached to its game object.
    virtual void ResetFromContext() {}
    virtual bool IsScriptComponent() const { return false; }
    virtual const TypeRecord* GetType() const { return GetTypeStatic(); }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    virtual bool GetConstantClassFlag() const { return false; }
    // Keeps the low 7 bits.
    virtual void SetHideFlags(uint32_t flags);
    virtual size_t GetReportedMemorySize() const { return 0; }
    // Non-null: holds a strong handle on the wrapper. Null: detaches the
    // wrapper (it then compares equal to null) and releases the handle.
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool IsScriptComponentInstance() const { return false; }
    // Whether a wrapper of the managed class of the object's type may be made
    // for it. A script component's only managed object is its script
    // instance, made when the script is attached.
    virtual bool AllowsGenericScriptingWrapper() const { return !IsScriptComponent(); }

    // Object has no serialized fields.
    virtual void VirtualTransfer(BinaryStreamWriter& /*transfer*/) {}
    virtual void VirtualTransfer(BinaryStreamReader& /*transfer*/) {}
    virtual void VirtualTransfer(PPtrRemapper& /*transfer*/) {}
    virtual void VirtualTransfer(TypeTreeBuilder& /*transfer*/) {}
    virtual void VirtualTransfer(BinaryStreamReaderSwapped& /*transfer*/) {}
    virtual void VirtualTransfer(TypeTreeConvertingReader& /*transfer*/) {}

    // A hook without arguments whose meaning other subsystems give.
    virtual void AdditionalHook() {}

    static const TypeRecord* GetTypeStatic() { return &TypeRecords::Object; }

    int32_t GetInstanceID() const { return m_InstanceID; }
    MemLabel GetMemoryLabel() const { return static_cast<MemLabel>(m_Flags & kMemoryLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    // Only the persistent manager changes it.
    void SetIsPersistent(bool persistent);
    // 2047 until the object has an instance ID.
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kRuntimeTypeIndexShift; }

    bool IsDerivedFrom(const TypeRecord* type) const
    {
        return GetRuntimeTypeIndex() - type->runtimeTypeIndex < type->descendantCount;
    }
    template <class T> bool Is() const { return IsDerivedFrom(T::GetTypeStatic()); }

    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }

    // Gives the object the next run-time ID, stores its class's runtime type
    // index and enters it in the object table, under the object-table mutex.
    static Object* AllocateInstanceID(Object* object);
    // The same; the caller holds the mutex.
    static Object* AllocateInstanceIDLockHeld(Object* object);
    // Enters (ID, object) in the object table; the caller holds the mutex.
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    // For objects the persistent manager creates: the runtime type index
    // first, then the entry. The caller holds the mutex.
    static void RegisterLoadedInstanceID(Object* object);
    // Everything of destruction but the destructor and the free; the caller
    // holds the mutex.
    static void PrepareDestroy(Object* object);

    static constexpr uint32_t kRuntimeTypeIndexNotAssigned = 2047;

private:
    friend Object* CreateObjectFromType(const TypeRecord* type, int32_t instanceID, MemLabel label,
                                        ObjectCreationMode mode);
    friend void AddObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData);
    friend void RemoveObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData);
    friend bool HasObjectEventCallback(const Object* object, ObjectEventCallbackFunction function, void* userData);
    friend void InvokeObjectEvent(Object* object, int32_t eventType);

    static constexpr uint32_t kMemoryLabelMask = 0x7FF;
    static constexpr int kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7F;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kRuntimeTypeIndexShift = 21;

    void StoreRuntimeTypeIndex();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    ObjectEventCallbackNode* m_EventList;
    ScriptingGCHandle m_ScriptingHandle;
};

// The factory of a concrete class: allocates with the label and constructs;
// null when the memory manager has no memory for it.
template <class T> Object* ProduceObject(MemLabel label, ObjectCreationMode mode)
{
    constexpr size_t alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
    void* memory = AllocateWithLabel(sizeof(T), alignment, label, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    return new (CorvaPlacementTag(), memory) T(label, mode);
}

Object* ProduceAbstractObject(MemLabel label, ObjectCreationMode mode);

// The next run-time ID (-12, -14, ...); also numbers scene handles.
int32_t AllocateRunTimeInstanceID();

// Null when the type is null, has no factory or the factory fails.
Object* CreateObjectFromType(const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode);

// Destruction in its fixed order; null does nothing. A persistent object is
// first made unpersistent with the persistent manager.
void DestroySingleObject(Object* object);
// Without telling the persistent manager: a later resolve loads it again.
void DestroySingleObjectUnreported(Object* object);
// Object::PrepareDestroy and DeleteObjectMemory; the caller holds the mutex.
void DestroyObjectLockHeld(Object* object);
// The destructor and the free with the object's label only.
void DeleteObjectMemory(Object* object);

// Null for IDs of 0 and below; otherwise the persistent manager's object,
// loaded on the calling thread when needed.
Object* LoadPersistentObject(int32_t instanceID);
// Flags bit 0 clear: as PPtr resolution. Set: the object table under the
// mutex, then an object the loading thread has already produced.
Object* InstanceIDToObjectThreadSafe(int32_t instanceID, int32_t flags);
// Flags bit 0 set: the persistent manager's thread-safe lookup that may load
// on the loading thread; otherwise as PPtr resolution.
Object* ResolveInstanceIDForTransfer(int32_t instanceID, int32_t flags);
bool IsObjectAvailable(int32_t instanceID);
// Sets to 0 every ID that the object table holds; the caller holds the mutex.
void ClearLoadedInstanceIDs(int32_t* instanceIDs, size_t count);
void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out);
int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID);

// Every live object of the type or a derived one, appended; sorted by
// instance ID when asked. Main thread, or with the mutex held.
void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sort);
void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sort);

// Callbacks run most recently added first; a callback may remove itself or others.
void AddObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData);
void RemoveObjectEventCallback(Object* object, ObjectEventCallbackFunction function, void* userData);
bool HasObjectEventCallback(const Object* object, ObjectEventCallbackFunction function, void* userData);
void InvokeObjectEvent(Object* object, int32_t eventType);
// Event nodes taken from the pool and not yet returned.
size_t GetObjectEventCallbackNodeCount();

// Bit 0: physics contacts and triggers, animation callbacks, font requests
// are running. Bit 2: Awake, CheckConsistency or OnValidate is running.
uint32_t GetCallbackRestrictionFlags();
// Returns the previous value, which the caller restores afterwards.
uint32_t SetCallbackRestrictionFlags(uint32_t flags);

void LockObjectTable();
void UnlockObjectTable();
