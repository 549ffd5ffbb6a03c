#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Serialization/TransferBase.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

// The object of an instance ID: the object table's entry, otherwise the
// persistent manager's load, so an absent negative ID gives null and a
// positive one is loaded on demand. 0 gives null without any lookup.
Object* ResolveInstanceID(int32_t instanceID);

// The serialized type name of references to a class, "PPtr<" + class name +
// ">", interned for the life of the process (a common string when it is one).
struct PPtrTypeName
{
    const char* className;
    const char* typeString;
    const PPtrTypeName* next;
};
const PPtrTypeName* GetPPtrTypeName(const char* className);

// A reference to an engine object by instance ID (0 = none).
template <class T> class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Null as well when the object is not a T (a reference read from a
    // damaged file may name an object of another class).
    T* Resolve() const
    {
        Object* object = ResolveInstanceID(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    static const char* GetTypeString()
    {
        // The class name is the registered one once the class list has run.
        static std::atomic<const PPtrTypeName*> s_Name{nullptr};
        const char* className = T::GetTypeStatic()->className;
        const PPtrTypeName* name = s_Name.load(std::memory_order_acquire);
        if (name == nullptr || name->className != className)
        {
            name = GetPPtrTypeName(className);
            s_Name.store(name, std::memory_order_release);
        }
        return name->typeString;
    }

    // "m_FileID" and "m_PathID". In file data the pair is the object's place
    // in a serialized file; otherwise the instance ID itself travels as the
    // file ID and the path ID is 0.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
            transfer.RemapInstanceID(m_InstanceID);
        else if (transfer.IsSerializingFileData())
        {
            LocalSerializedObjectIdentifier local;
            if constexpr (TransferFunction::IsWriting())
                InstanceIDToLocalIdentifier(m_InstanceID, local);
            transfer.Transfer(local.localSerializedFileIndex, "m_FileID", kHideInEditorMask);
            transfer.Transfer(local.localIdentifierInFile, "m_PathID", kHideInEditorMask);
            if constexpr (TransferFunction::IsReading())
                m_InstanceID = LocalIdentifierToInstanceID(local.localSerializedFileIndex, local.localIdentifierInFile);
        }
        else
        {
            transfer.Transfer(m_InstanceID, "m_FileID", kHideInEditorMask);
            int64_t pathID = 0;
            transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
        }
    }

private:
    int32_t m_InstanceID;
};
