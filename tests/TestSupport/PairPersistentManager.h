#pragma once

#include "Runtime/Serialization/PersistentManagerInterface.h"

// Stands in for the persistent manager in transfer tests: instance ID =
// file ID × 1000 + path ID; nothing is ever loaded.
class PairPersistentManager : public PersistentManagerInterface
{
public:
    Object* LoadObject(int32_t) override { return nullptr; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    bool IsObjectAvailable(int32_t) override { return false; }
    Object* FindLoadedObjectThreadSafe(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreadSafe(int32_t) override { return nullptr; }
    void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out) override
    {
        out.localSerializedFileIndex = instanceID / 1000;
        out.localIdentifierInFile = instanceID % 1000;
    }
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& id) override
    {
        return id.localSerializedFileIndex * 1000 + static_cast<int32_t>(id.localIdentifierInFile);
    }
};
