#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <utility>
#include <vector>

class LoadedObjectQueue;
class Object;
class TypeTree;

// The open file behind one file index and what is known of it.
struct StreamNameSpace
{
    SerializedFile* stream = nullptr;
    // The largest local identifier seen in the file, kept over reopenings.
    int64_t highestLocalIdentifier = 0;
    // Objects destroyed since they were loaded: never loaded again (sorted).
    dynamic_array<int64_t>* destroyedObjects = nullptr;
    // Of the last open: a SerializedFile::ReadResult.
    int32_t openResult = 0;
};

// A small sorted map between a file's local file indices and global ones.
class FileIndexMap
{
public:
    FileIndexMap() : m_Pairs(kMemSerialization) {}

    // -1 when absent.
    int32_t Find(int32_t key) const;
    void Insert(int32_t key, int32_t value);
    void Clear() { m_Pairs.clear_dealloc(); }
    size_t Size() const { return m_Pairs.size(); }

private:
    dynamic_array<std::pair<int32_t, int32_t>> m_Pairs;
};

// Where batch loads report how far they got.
struct LoadProgress
{
    typedef void (*ObjectLoadedCallback)(Object* object, void* userData);

    // Read on another thread while the load writes it.
    std::atomic<float>* progress = nullptr;
    float scale = 1.0f;
    int32_t total = 0;
    int32_t done = 0;
    std::vector<std::pair<ObjectLoadedCallback, void*>> callbacks;

    void Step();
    void ObjectLoaded(Object* object) const;
};

// The registry of serialized files and of the objects stored in them: file
// indices for paths, one stream per index, instance IDs for stored objects,
// and loading them in two stages (read into a private table, possibly on the
// loading thread, then integrated on the main thread).
//
// Lock order: the manager mutex, then the threaded-objects mutex, then the
// object-table lock; the kept-paths mutex only inside the manager mutex. All
// are recursive.
class PersistentManager : public PersistentManagerInterface
{
public:
    explicit PersistentManager(MemLabel label);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The path table, given by the derived class.
    virtual int32_t InsertFileIdentifier(const FileIdentifier& identifier, bool create) = 0;
    // -1 when the path is new and creation is not asked.
    virtual int32_t InsertPathName(const char* path, bool create) = 0;
    virtual core::string GetPathName(int32_t fileIndex) = 0;
    virtual FileIdentifier GetFileIdentifier(int32_t fileIndex) = 0;

    // Streams. Opens the file of the index on first use; the record's stream
    // stays null when the file is missing or refused.
    StreamNameSpace& GetStream(int32_t fileIndex);
    // The file takes the resource images, which are freed when it is refused as too large.
    SerializedFile::ReadResult OpenSerializedFile(SerializedFile& file, const char* path,
                                                  ResourceImage* const images[SerializedFile::kResourceImageCount],
                                                  uint32_t cacheBlockSize, bool readAhead, uint32_t openFlags,
                                                  uint64_t startOffset, int64_t length);
    // Fills an existing object from the file. Read mode 1 resolves references
    // through the loading thread's lookups.
    void ReadObject(SerializedFile& file, int64_t localIdentifier, int32_t readMode, bool persistent,
                    const TypeTree** outTypeTree, bool* outConverted, Object& object);
    core::string GetLoadErrorMessage(const char* path);
    void UnloadUnusedStreams();
    void CloseStream(const char* path, bool dropDestroyedObjects);
    // Kept streams stay open after a scene load that would close them.
    void SetStreamKept(const char* path, bool kept);
    bool IsStreamKept(const char* path);
    SerializedFile* GetSerializedFile(const char* path);
    // Start-up redirects a stored path to another file; an empty target removes it.
    void SetPathRemap(const char* path, const char* target);

    // Instance IDs and stored addresses.
    int32_t InstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifier);
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out);
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override;
    void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out) override;
    const TypeRecord* GetSerializedClass(int32_t instanceID);
    void GetSerializedClassesAndIdentifiers(const dynamic_array<int32_t>& instanceIDs,
                                            dynamic_array<const TypeRecord*>& outTypes,
                                            dynamic_array<SerializedObjectIdentifier>& outIdentifiers);
    void GetAllFileIDs(const char* path, dynamic_array<int64_t>& out);
    void GetLoadableObjects(const char* path, dynamic_array<int64_t>& outIdentifiers,
                            dynamic_array<const TypeRecord*>& outTypes);
    bool IsObjectAvailable(int32_t instanceID) override;
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override;
    InstanceIDRemapper& GetRemapper() { return *m_Remapper; }

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    // Time-sliced integration takes it with a try-lock.
    Mutex& GetThreadedObjectsMutex() { return m_ThreadedObjectsMutex; }
    // The file whose object is being read, -1 when none.
    int32_t GetActiveFileIndex() const { return m_ActiveFileIndex; }

    // Loading.
    Object* LoadObject(int32_t instanceID) override;
    Object* ProduceObject(int32_t fileIndex, int64_t localIdentifier, int32_t instanceID, ObjectCreationMode mode);
    Object* GetOrProduceObject(int32_t instanceID);
    Object* FindThreadedObject(int32_t instanceID);
    Object* FindReadThreadedObject(int32_t instanceID);
    void LoadObjects(const int32_t* instanceIDs, int32_t count, LoadProgress* progress, bool sort);
    // 0 done, 1 the file did not open. With a count of -1 every loadable
    // object; the block flag gives the file fresh IDs that do not map back.
    int32_t LoadFileCompletely(const char* path, const int64_t* localIdentifiers, int32_t* instanceIDs, int32_t count,
                               bool block, LoadProgress* progress);
    int32_t LoadFileCompletelySync(const char* path);
    // Called with the threaded-objects mutex held; releases it in every case.
    Object* IntegrateThreadedObject(int32_t instanceID);
    void IntegrateAllThreadedObjects();
    void ExtractThreadedObjects(const int32_t* instanceIDs, int32_t count, LoadedObjectQueue& queue);
    // Before a queue of objects just read is awakened: its transforms get
    // father and children links that agree (corrupt files may say
    // otherwise), reported once per file.
    void MendTransformLinks(const LoadedObjectQueue& queue);
    void ExtractAllThreadedObjects(dynamic_array<int32_t>& outInstanceIDs);
    bool ReloadFromDisk(Object* object);
    size_t GetThreadedObjectCount();

    Object* FindLoadedObjectThreadSafe(int32_t instanceID) override { return FindReadThreadedObject(instanceID); }
    Object* FindOrLoadObjectThreadSafe(int32_t instanceID) override { return GetOrProduceObject(instanceID); }
    // The same lookup under the name the scripting layer's loading-thread reads use.
    Object* FindOrLoadObjectThreaded(int32_t instanceID) { return GetOrProduceObject(instanceID); }

protected:
    // Called by the path table for every new file index.
    void AddStream();

private:
    struct ThreadedObject
    {
        int32_t instanceID;
        Object* object;
        const TypeTree* typeTree;
        bool converted;
        bool readComplete;
        bool requested;
    };
    struct LoadRequest
    {
        SerializedObjectIdentifier identifier;
        int32_t instanceID;
    };
    struct FileRecord
    {
        StreamNameSpace stream;
        FileIndexMap localToGlobal;
        FileIndexMap globalToLocal;
    };
    typedef labelled_dense_hash_map<int32_t, ThreadedObject, JenkinsIntegerHasher, std::equal_to<int32_t>,
                                    kMemSerialization>
        ThreadedObjectTable;
    typedef std::pair<core::string, core::string> PathRemap;

    FileRecord* GetFileRecord(int32_t fileIndex);
    void ReleaseStream(FileRecord& record, bool dropDestroyedObjects);
    bool IsDestroyed(const StreamNameSpace& stream, int64_t localIdentifier) const;
    core::string ResolvePath(const core::string& path);
    Object* ReadObjectIntoTable(int32_t instanceID, const SerializedObjectIdentifier& identifier, bool persistent);
    void LoadPendingObjects();
    // Zeroes the IDs of objects already in memory or on their way, so that
    // they are not read again.
    void DropObjectsAlreadyLoaded(dynamic_array<int32_t>& ids);
    void AwakeThreadedObjects();
    void ReportLayoutMismatch(const SerializedType& type, Object& object, uint64_t read, uint64_t expected);
    static void SortRequests(dynamic_array<LoadRequest>& requests);

    MemLabel m_Label;
    std::deque<FileRecord, stl_allocator<FileRecord, kMemSerialization>> m_Files;
    InstanceIDRemapper* m_Remapper;
    std::vector<PathRemap, stl_allocator<PathRemap, kMemSerialization>> m_PathRemaps;
    std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemSerialization>> m_KeptPaths;
    Mutex m_KeptPathsMutex;
    Mutex m_Mutex;
    Mutex m_ThreadedObjectsMutex;
    int32_t m_ActiveFileIndex;
    ThreadedObjectTable m_ThreadedObjects;
};

// The process-wide persistent manager, null before start-up creates it.
PersistentManager* GetPersistentManagerPtr();
inline PersistentManager& GetPersistentManager()
{
    return *GetPersistentManagerPtr();
}
// Installs the manager as the object model's persistent manager (null removes it).
void SetPersistentManager(PersistentManager* manager);
