#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

// Opens outside bytes as a serialized file the way the engine does and loads
// every object in it: all loadable ones in one batch, then each stored one by
// its instance ID. Everything loaded is destroyed again. The bytes sit in a
// memory file; the object model, the file system and the read manager must
// exist. A persistent manager of its own is used when none is installed.
inline void ExerciseSerializedFileReader(const uint8_t* data, size_t size)
{
    constexpr size_t kMaximumObjectLoads = 4096;
    const FuzzInputFile input("mem:/fuzz/fuzzed.assets", data, size);
    const char* const path = input.GetPath();

    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        InitPersistentManager();
    PersistentManager& manager = GetPersistentManager();
    manager.GetLoadErrorMessage(path);
    manager.LoadFileCompletelySync(path);

    std::vector<int64_t> identifiers;
    if (SerializedFile* file = manager.GetSerializedFile(path))
        for (const SerializedObjectInfo& object : file->GetObjects())
            if (identifiers.size() < kMaximumObjectLoads)
                identifiers.push_back(object.localIdentifier);
    for (int64_t identifier : identifiers)
        manager.LoadObject(manager.InstanceIDFromPathAndLocalID(path, identifier));

    // Each loaded script component's references, script fields included,
    // collected through the reference remapper.
    std::vector<int32_t> behaviours;
    GetObjectTable()->ForEach(
        [&](int32_t instanceID, Object* object)
        {
            if (instanceID > 0 && object != nullptr && object->Is<MonoBehaviour>())
                behaviours.push_back(instanceID);
        });
    for (int32_t instanceID : behaviours)
        if (Object* behaviour = GetObjectTable()->Find(instanceID))
        {
            InstanceIDSet referenced;
            CollectReferencedIDs(behaviour, referenced);
        }

    // Objects from files have positive IDs; nothing else here does.
    std::vector<int32_t> loaded;
    GetObjectTable()->ForEach(
        [&](int32_t instanceID, Object*)
        {
            if (instanceID > 0)
                loaded.push_back(instanceID);
        });
    for (int32_t instanceID : loaded)
        DestroySingleObject(GetObjectTable()->Find(instanceID));

    manager.CloseStream(path, true);
    if (ownManager)
        CleanupPersistentManager();
}
