#pragma once

#include <cstdint>

class Object;

// An object reference inside a serialized file: the index of the file among
// the reading file's references (0 = the file itself) and the object's
// local identifier in that file.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// What the object model asks of the persistent manager. The persistent
// manager installs its implementation when it is created
// (SetPersistentManagerInterface); while none is installed, positive IDs
// resolve to null and nothing is persistent.
class PersistentManagerInterface
{
public:
    virtual ~PersistentManagerInterface() {}

    // The object of a positive instance ID, read from its file on the calling
    // thread when it is not in memory; null when it cannot be produced.
    virtual Object* LoadObject(int32_t instanceID) = 0;
    // Mode 1 also removes the object from its file's bookkeeping. Clears the
    // object's persistent bit when it is in memory.
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) = 0;
    // A loaded serialized file holds the object.
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    // The object the loading thread has produced and completed; loads nothing.
    virtual Object* FindLoadedObjectThreadSafe(int32_t instanceID) = 0;
    // Object table, then the loading thread's objects, then a load on the calling thread.
    virtual Object* FindOrLoadObjectThreadSafe(int32_t instanceID) = 0;
    virtual void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out) = 0;
    virtual int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) = 0;
};

void SetPersistentManagerInterface(PersistentManagerInterface* manager);
// Null until the persistent manager exists.
PersistentManagerInterface* GetPersistentManagerInterface();
