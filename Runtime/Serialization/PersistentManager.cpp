/*
 * Loads objects from serialized files on demand. A file is opened by index, its objects are
 * created and read into the threaded-object table, and a later step registers them in the
 * instance-ID map and wakes them. GetOrProduceObject adds unread entries for referenced objects;
 * LoadPendingObjects reads those until none is left, and has to run before AwakeThreadedObjects.
 * The remapper translates between instance IDs and file addresses. Locks nest in one order:
 * manager mutex, threaded-objects mutex, object table. While an object is read, m_ActiveFileIndex
 * names its file; otherwise it is -1.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Set only by SetPersistentManager and not owned here; CleanupPersistentManager deletes the
// manager.
PersistentManager* s_PersistentManager = nullptr;

constexpr uint32_t kStreamCacheBlockSize = 7168;
// The largest size accepted, 4294967295 bytes; a file one byte longer is refused by
// OpenSerializedFile.
constexpr uint64_t kMaximumSerializedFileSize = 0xFFFFFFFFull;
// Read mode 1: references resolve through the loading thread's lookups.
constexpr int32_t kReadModeThreaded = 1;
constexpr int32_t kAfterLoadFromFile = 3;
constexpr uint32_t kHideFlagsBuiltinResource = 0x3F;
constexpr TransferOptionFlags kLayoutComparisonFlag = 0x2000;
// The position in this list is the slot in the image array that goes to the serialized file, so
// the order matters.
const char* const kResourceImageExtensions[] = {"resG", "res", "resS"};

// The whole path has to match, ignoring case. GetStream passes the path as stored in the path
// table, before any remap, so a remapped built-in file still gets its flag.
bool IsBuiltinResourcePath(const char* path)
{
    return StrICmp(path, "library/corva default resources") == 0 ||
           StrICmp(path, "library/corva editor resources") == 0;
}

void CallAfterLoadFromFile(Object* object)
{
    // The scope object lives until the function returns and so covers the whole after-load call.
    ScopedClearScriptingContext context;
    object->AfterLoad(kAfterLoadFromFile);
}

// Callers hold the object-table lock around this. Before the table exists the answer is null, the
// same as for an unknown ID.
Object* FindInObjectTable(int32_t instanceID)
{
    ObjectTable* table = GetObjectTable();
    return table != nullptr ? table->Find(instanceID) : nullptr;
}
} // namespace

// --- Small records ---------------------------------------------------------

int32_t FileIndexMap::Find(int32_t key) const
{
    // The pairs are kept in ascending key order, so a binary search finds the first key not below
    // the wanted one. A missing key gives -1, which callers test for, so -1 cannot serve as a
    // stored value.
    const std::pair<int32_t, int32_t>* found =
        std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                         [](const std::pair<int32_t, int32_t>& pair, int32_t k) { return pair.first < k; });
    return found != m_Pairs.end() && found->first == key ? found->second : -1;
}

void FileIndexMap::Insert(int32_t key, int32_t value)
{
    // The search result doubles as the insertion point, which keeps the order that Find relies on:
    // with keys 0, 2 and 5, key 3 goes in before 5. A key already present only has its value
    // replaced.
    std::pair<int32_t, int32_t>* found =
        std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                         [](const std::pair<int32_t, int32_t>& pair, int32_t k) { return pair.first < k; });
    if (found != m_Pairs.end() && found->first == key)
        found->second = value;
    else
        m_Pairs.insert(found, std::make_pair(key, value));
}

void LoadProgress::Step()
{
    // The count stops at the total, so extra steps cannot push the progress beyond scale. With
    // total 8 and scale 0.5, the fourth step stores 0.25; a total of 0 stores 1.0 instead of
    // dividing by zero.
    done = std::min(done + 1, total);
    if (progress != nullptr)
        progress->store(total == 0 ? 1.0f : float(done) * scale / float(total), std::memory_order_relaxed);
}

// The loaders call this once the object's data is read but before its AfterLoad call, so a
// callback sees an object that is not awake yet.
void LoadProgress::ObjectLoaded(Object* object) const
{
    for (const std::pair<ObjectLoadedCallback, void*>& callback : callbacks)
        callback.first(object, callback.second);
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

namespace
{
// The manager table loads "globalgamemanagers" through this.
class PersistentManagerGlobalLoader : public GlobalManagerLoader
{
public:
    int32_t InstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile) override
    {
        return s_PersistentManager->InstanceIDFromPathAndLocalID(path, localIdentifierInFile);
    }
    void LoadObjects(const int32_t* instanceIDs, size_t count) override
    {
        // Sorting is off, so the objects are read in the order the caller lists them. They stay in
        // the threaded-object table afterwards, since LoadObjects wakes nothing.
        s_PersistentManager->LoadObjects(instanceIDs, static_cast<int32_t>(count), nullptr, false);
    }
    // Unlike LoadObjects above, the synchronous call also wakes the objects before it returns.
    int32_t LoadFileCompletely(const char* path) override { return s_PersistentManager->LoadFileCompletelySync(path); }
};
PersistentManagerGlobalLoader s_GlobalLoader;
} // namespace

void SetPersistentManager(PersistentManager* manager)
{
    // The pointer is set before the loader is installed, because the loader's methods read it.
    s_PersistentManager = manager;
    SetPersistentManagerInterface(manager);
    SetGlobalManagerLoader(manager != nullptr ? &s_GlobalLoader : nullptr);
}

// --- Construction ----------------------------------------------------------

PersistentManager::PersistentManager(MemLabel label) : m_Label(label), m_ActiveFileIndex(-1)
{
    m_Remapper = CORVA_NEW(InstanceIDRemapper, kMemSerialization)();
    // The table reserves these two keys to mark empty and erased slots, and needs them before its
    // first insert and first erase. No object may therefore use -1 or -2 as its instance ID in
    // this table.
    m_ThreadedObjects.set_empty_key(-1);
    m_ThreadedObjects.set_deleted_key(-2);
    RegisterBuiltinTypeTreeConversions();
}

PersistentManager::~PersistentManager()
{
    // The manager mutex is taken before the threaded-objects mutex below, in the same order as
    // everywhere both are held at once.
    ScopedLock lock(m_Mutex);
    for (FileRecord& record : m_Files)
        ReleaseStream(record, true);
    CORVA_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
    // Objects read but never integrated belong to no one else.
    ScopedLock threaded(m_ThreadedObjectsMutex);
    // Only memory is freed here: these objects were never registered or woken by this manager.
    for (ThreadedObjectTable::iterator it = m_ThreadedObjects.begin(); it != m_ThreadedObjects.end(); ++it)
        DeleteObjectMemory(it->second.object);
    m_ThreadedObjects.clear();
}

// The new record's index is the previous count, so the class that keeps the paths has to add
// exactly one path for each call.
void PersistentManager::AddStream()
{
    m_Files.emplace_back();
}

// Returns null for any index outside the table, including the -1 that a failed path lookup gives.
// The pointer stays valid when further records are added.
PersistentManager::FileRecord* PersistentManager::GetFileRecord(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Files.size())
        return nullptr;
    return &m_Files[size_t(fileIndex)];
}

// Closes the file but keeps its record, so the file index stays usable and GetStream can open it
// again. Without the drop flag the destroyed list survives, and the reopened file still hides
// those objects.
void PersistentManager::ReleaseStream(FileRecord& record, bool dropDestroyedObjects)
{
    if (dropDestroyedObjects && record.stream.destroyedObjects != nullptr)
    {
        CORVA_DELETE(record.stream.destroyedObjects, kMemSerialization);
        record.stream.destroyedObjects = nullptr;
    }
    if (record.stream.stream != nullptr)
    {
        record.stream.stream->Release();
        record.stream.stream = nullptr;
    }
    // Both maps were built from the closed file's externals; GetStream fills them again on
    // reopening.
    record.localToGlobal.Clear();
    record.globalToLocal.Clear();
}

// The binary search depends on the ascending order in which MakeObjectUnpersistent inserts. No
// list means that nothing in the file was destroyed.
bool PersistentManager::IsDestroyed(const StreamNameSpace& stream, int64_t localIdentifier) const
{
    return stream.destroyedObjects != nullptr &&
           std::binary_search(stream.destroyedObjects->begin(), stream.destroyedObjects->end(), localIdentifier);
}

// --- Streams ---------------------------------------------------------------

core::string PersistentManager::ResolvePath(const core::string& path)
{
    // Remaps come first and replace the whole path; only a path without one is made absolute.
    for (const PathRemap& remap : m_PathRemaps)
        if (StrICmp(remap.first.c_str(), path.c_str()) == 0)
            return remap.second;
    return GetAbsolutePath(path.c_str());
}

// Opens the file on first use and returns its record. The result can still have a null stream, for
// an empty path, a missing file or a failed open, so callers have to test it. A failure is not
// remembered as final: the next call tries again.
StreamNameSpace& PersistentManager::GetStream(int32_t fileIndex)
{
    // Many callers already hold this mutex when they get here, so it has to allow locking again by
    // the same thread.
    ScopedLock lock(m_Mutex);
    FileRecord* record = GetFileRecord(fileIndex);
    if (record == nullptr)
    {
        // Indices come from the path table; any other has no file behind it
        // (a fresh empty record, under the manager mutex).
        static StreamNameSpace s_None;
        s_None = StreamNameSpace();
        return s_None;
    }
    if (record->stream.stream != nullptr)
        return record->stream;

    const core::string path = GetPathName(fileIndex);
    if (path.empty())
        return record->stream;
    const core::string resolved = ResolvePath(path);
    if (!IsFileCreated(resolved.c_str()))
        return record->stream;

    const uint32_t openFlags = IsBuiltinResourcePath(path.c_str()) ? kSerializedFileBuiltinResourcesFlag : 0;
    SerializedFile* file = CORVA_NEW(SerializedFile, kMemSerialization)(kMemSerialization);

    // Slots without an image file stay null. OpenSerializedFile takes over the images that are
    // created here, so they are not deleted in this function on any path.
    ResourceImage* images[SerializedFile::kResourceImageCount] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < SerializedFile::kResourceImageCount; ++i)
    {
        const core::string imagePath = AppendPathNameExtension(resolved, kResourceImageExtensions[i]);
        // Streamed resources ("resS") are read where they are used, never here.
        if (i < 2 && IsFileCreated(imagePath.c_str()))
            images[i] = CORVA_NEW(ResourceImage, kMemFile)(imagePath.c_str());
    }

    const SerializedFile::ReadResult result =
        OpenSerializedFile(*file, resolved.c_str(), images, kStreamCacheBlockSize, false, openFlags, 0, -1);
    // Stored for failures too, since GetLoadErrorMessage builds its text from it.
    record->stream.openResult = result;
    if (result != SerializedFile::kReadSucceeded)
    {
        file->Release();
        return record->stream;
    }
    record->stream.stream = file;
    // Taking the maximum means that reopening a file never lowers the highest identifier already
    // known for it.
    record->stream.highestLocalIdentifier =
        std::max(record->stream.highestLocalIdentifier, file->GetHighestLocalIdentifier());

    // Inserting the externals' paths may add records: the deque keeps this one in place.
    record->localToGlobal.Insert(0, fileIndex);
    record->globalToLocal.Insert(fileIndex, 0);
    const dynamic_array<FileIdentifier>& externals = file->GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int32_t global = InsertFileIdentifier(externals[i], true);
        const int32_t local = int32_t(i + 1);
        record->localToGlobal.Insert(local, global);
        // Two externals can lead to the same global index, for example when the paths differ only
        // in letter case. Both local indices then resolve, while the way back keeps the first.
        if (record->globalToLocal.Find(global) == -1)
            record->globalToLocal.Insert(global, local);
    }
    return record->stream;
}

// Takes over the images: they are deleted here if the file is too large, and otherwise passed on
// with the cacher to InitializeRead. A length of -1 stands for the length of the whole file.
SerializedFile::ReadResult PersistentManager::OpenSerializedFile(
    SerializedFile& file, const char* path, ResourceImage* const images[SerializedFile::kResourceImageCount],
    uint32_t cacheBlockSize, bool readAhead, uint32_t openFlags, uint64_t startOffset, int64_t length)
{
    FileCacherRead* cacher =
        CORVA_NEW(FileCacherRead, file.GetMemoryLabel())(file.GetMemoryLabel(), path, cacheBlockSize, readAhead);
    const uint64_t fileLength = cacher->GetFileLength();
    if (fileLength > kMaximumSerializedFileSize)
    {
        LogReportFormat(kLogModeError, 0,
                        "Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files "
                        "over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are "
                        "utilizing asset bundles, re-balancing asset locations, or limiting their serialized size "
                        "e.g. limiting the maximum texture sizes.",
                        FormatByteSize(int64_t(fileLength)).c_str(), static_cast<unsigned long long>(fileLength), path,
                        FormatByteSize(int64_t(kMaximumSerializedFileSize)).c_str(),
                        static_cast<unsigned long long>(kMaximumSerializedFileSize));
        // InitializeRead is not reached on this path, so the cacher and the images have to be
        // freed here.
        CORVA_DELETE(cacher, file.GetMemoryLabel());
        for (int i = 0; images != nullptr && i < SerializedFile::kResourceImageCount; ++i)
            CORVA_DELETE(images[i], kMemFile);
        return SerializedFile::kReadTooLarge;
    }
    const uint64_t available = length == -1 ? fileLength : uint64_t(length);
    return file.InitializeRead(cacher, images, openFlags, startOffset, available);
}

// Opens the file if necessary and turns the stored result into text. Results other than invalid
// and too new give an empty string; a file that is too large was already reported in the log on
// opening.
core::string PersistentManager::GetLoadErrorMessage(const char* path)
{
    ScopedLock lock(m_Mutex);
    const int32_t fileIndex = InsertPathName(path, true);
    int32_t result = SerializedFile::kReadInvalid;
    if (fileIndex != -1)
        result = GetStream(fileIndex).openResult;
    if (result == SerializedFile::kReadInvalid)
        return Format("Unknown error occurred while loading '%s'.", path);
    if (result == SerializedFile::kReadTooNew)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of "
                      "Corva supports.",
                      path);
    return core::string();
}

// Closes each open file unless objects in it were destroyed. The records stay, so file indices
// keep their meaning and the next GetStream call opens a closed file again.
void PersistentManager::UnloadUnusedStreams()
{
    ScopedLock lock(m_Mutex);
    int32_t closed = 0;
    int32_t open = 0;
    for (FileRecord& record : m_Files)
    {
        if (record.stream.stream == nullptr)
            continue;
        // A file with destroyed objects stays open: its list must survive.
        if (record.stream.destroyedObjects != nullptr && !record.stream.destroyedObjects->empty())
        {
            ++open;
            continue;
        }
        ReleaseStream(record, true);
        ++closed;
    }
    PrintfConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

void PersistentManager::CloseStream(const char* path, bool dropDestroyedObjects)
{
    ScopedLock lock(m_Mutex);
    // The path is looked up without being created, so an unknown path gives -1, then a null
    // record, and nothing happens.
    FileRecord* record = GetFileRecord(InsertPathName(path, false));
    if (record == nullptr || record->stream.stream == nullptr)
        return;
    ReleaseStream(*record, dropDestroyedObjects);
    // The kept-paths mutex is taken after the manager mutex, as in SetStreamKept and IsStreamKept;
    // the reverse order could deadlock against them.
    ScopedLock kept(m_KeptPathsMutex);
    m_KeptPaths.erase(core::string(path));
}

void PersistentManager::SetStreamKept(const char* path, bool keep)
{
    ScopedLock lock(m_Mutex);
    ScopedLock kept(m_KeptPathsMutex);
    if (keep)
        m_KeptPaths.insert(core::string(path));
    else
        m_KeptPaths.erase(core::string(path));
}

bool PersistentManager::IsStreamKept(const char* path)
{
    ScopedLock lock(m_Mutex);
    ScopedLock kept(m_KeptPathsMutex);
    return m_KeptPaths.find(core::string(path)) != m_KeptPaths.end();
}

// Opens the file if its path is already known, but does not add an unknown path. The returned file
// still belongs to its record, and ReleaseStream lets go of it.
SerializedFile* PersistentManager::GetSerializedFile(const char* path)
{
    ScopedLock lock(m_Mutex);
    const int32_t fileIndex = InsertPathName(path, false);
    return fileIndex != -1 ? GetStream(fileIndex).stream : nullptr;
}

void PersistentManager::SetPathRemap(const char* path, const char* target)
{
    ScopedLock lock(m_Mutex);
    // The list is kept sorted without regard to case. The walk stops at the first entry not below
    // the path, which is either the entry itself or the place to insert it.
    std::vector<PathRemap, stl_allocator<PathRemap, kMemSerialization>>::iterator it = m_PathRemaps.begin();
    while (it != m_PathRemaps.end() && StrICmp(it->first.c_str(), path) < 0)
        ++it;
    const bool present = it != m_PathRemaps.end() && StrICmp(it->first.c_str(), path) == 0;
    // A null or empty target means removal; for a path without a remap it does nothing.
    if (target == nullptr || target[0] == '\0')
    {
        if (present)
            m_PathRemaps.erase(it);
        return;
    }
    if (!present)
        m_PathRemaps.insert(it, PathRemap(core::string(path), core::string(target)));
}

// --- Reading one object ----------------------------------------------------

void PersistentManager::ReadObject(SerializedFile& file, int64_t localIdentifier, int32_t readMode, bool persistent,
                                   const TypeTree** outTypeTree, bool* outConverted, Object& object)
{
    // The outputs get their defaults before the early return, so they are defined even when the
    // object is not in the file.
    if (outTypeTree != nullptr)
        *outTypeTree = nullptr;
    if (outConverted != nullptr)
        *outConverted = false;
    const SerializedObjectInfo* info = file.FindObject(localIdentifier);
    if (info == nullptr)
        return;
    SerializedType& type = file.GetTypes()[info->typeIndex];

    // The comparison is made once per type and file, with the first object of the type, and
    // remembered: -1 not compared, 0 equal, 1 different. Later objects of the type go straight to
    // the matching reader.
    if (file.HasTypeTrees() && type.comparable && type.layoutComparison == -1)
    {
        bool equal = false;
        if (type.tree != nullptr)
        {
            TypeTree current(kMemTypeTree);
            GenerateTypeTree(object, current, file.GetOpenFlags() | kLayoutComparisonFlag);
            equal = IsTypeTreeEqual(*type.tree, current);
        }
        // A type without a stored tree also ends up as 1, but it still takes a direct reader
        // below, because converting needs a tree.
        type.layoutComparison = equal ? 0 : 1;
    }

    TransferOptionFlags flags =
        file.GetOpenFlags() | (file.IsBigEndian() ? (kTransferSwapEndianness | kTransferFileData) : kTransferFileData);
    // In this mode references resolve through the loading thread's lookups, since their targets
    // may exist only in the threaded-object table.
    if (readMode == kReadModeThreaded)
        flags |= kTransferThreadedResolve;
    object.SetIsPersistent(persistent);

    // Object positions are stored relative to the start of the serialized data. With a start
    // offset of 1000, an object at 4096 is read from 5096.
    const uint64_t position = uint64_t(info->byteStart) + file.GetStartOffset();
    const uint64_t size = info->byteSize;
    CacheReaderBase& cacher = *file.GetCacher();

    // The converting reader is used when there is a stored tree not known to match, so a type that
    // is not comparable, still at -1, is converted as well.
    if (type.tree != nullptr && type.layoutComparison != 0)
    {
        TypeTreeConvertingReader reader;
        reader.SetMemoryLabel(object.GetMemoryLabel());
        reader.SetupRead(type.tree->Root(), position, size, flags, object.GetInstanceID())
            .Begin(cacher, position, size);
        // Only this branch resets the object first: the stored layout may differ from the current
        // one, so not every field need get a value from the file.
        object.Reset();
        object.VirtualTransfer(reader);
        const uint64_t read = reader.End() - position;
        // Only reading beyond the object's end is reported here. The direct readers below follow
        // the current layout and have to consume exactly the stored size.
        if (read > size)
            ReportLayoutMismatch(type, object, read, size);
        if (outConverted != nullptr)
            *outConverted = true;
    }
    else if (file.IsBigEndian())
    {
        // Both direct branches read the fields in the order of the class's own transfer; this one
        // differs only in using the byte-swapping reader.
        BinaryStreamReaderSwapped reader(flags, object.GetInstanceID(), object.GetMemoryLabel());
        reader.GetCacheReader().Begin(cacher, position, size);
        object.VirtualTransfer(reader);
        const uint64_t read = reader.GetCacheReader().End() - position;
        if (read != size)
            ReportLayoutMismatch(type, object, read, size);
    }
    else
    {
        BinaryStreamReader reader(flags, object.GetInstanceID(), object.GetMemoryLabel());
        reader.GetCacheReader().Begin(cacher, position, size);
        object.VirtualTransfer(reader);
        const uint64_t read = reader.GetCacheReader().End() - position;
        if (read != size)
            ReportLayoutMismatch(type, object, read, size);
    }

    if (outTypeTree != nullptr)
        *outTypeTree = type.tree;
    if (file.IsBuiltinResourcesFile())
        object.SetHideFlags(kHideFlagsBuiltinResource);
}

// Only logs; the object keeps whatever was read. The text depends on what is known of the type:
// script behaviour, no type record, a class with a factory, or a record without one.
void PersistentManager::ReportLayoutMismatch(const SerializedType& type, Object& object, uint64_t read,
                                             uint64_t expected)
{
    const int readBytes = int(read);
    const int expectedBytes = int(expected);
    if (type.type == &TypeRecords::MonoBehaviour)
    {
        // The scripting hook may be absent. That gives an empty class name, as does a script
        // without a known name, and the message then says the script is unknown or not yet loaded.
        const ScriptingLoadInterface& scripting = GetScriptingLoadInterface();
        core::string className = scripting.getLoadedScriptClassName != nullptr
                                     ? scripting.getLoadedScriptClassName(&object)
                                     : core::string();
        const core::string script = className.empty() ? core::string("script unknown or not yet loaded")
                                                      : Format("probably %s?", className.c_str());
        LogReportFormat(kLogModeError, 0,
                        "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                        "but expected %d bytes)\nDid you #ifdef CORVA_EDITOR a section of your serialized properties "
                        "in any of your scripts?",
                        script.c_str(), readBytes, expectedBytes);
    }
    else if (type.type == nullptr)
        LogReportFormat(kLogModeError, 0,
                        "Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
                        readBytes, expectedBytes);
    else if (type.type->factory != nullptr)
        LogReportFormat(kLogModeError, 0,
                        "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                        type.type->className, readBytes, expectedBytes);
    else
        LogReportFormat(kLogModeError, 0,
                        "Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but "
                        "expected %d bytes)",
                        type.type->persistentTypeID, readBytes, expectedBytes);
}

// --- Instance IDs and stored addresses -------------------------------------

int32_t PersistentManager::InstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifier)
{
    ScopedLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    identifier.fileIndex = InsertPathName(path, true);
    identifier.localIdentifier = localIdentifier;
    return m_Remapper->SerializedObjectIdentifierToInstanceID(identifier);
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out)
{
    ScopedLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, out);
}

// Resolves a reference as written in a file, relative to the file being read. It therefore works
// only while m_ActiveFileIndex is set; outside a read, and for local identifier 0, the result is
// the null ID 0.
int32_t PersistentManager::LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local)
{
    ScopedLock lock(m_Mutex);
    if (m_ActiveFileIndex == -1 || local.localIdentifierInFile == 0)
        return 0;
    SerializedObjectIdentifier identifier;
    identifier.localIdentifier = local.localIdentifierInFile;
    if (local.localSerializedFileIndex == 0)
        identifier.fileIndex = m_ActiveFileIndex;
    else
    {
        FileRecord* active = GetFileRecord(m_ActiveFileIndex);
        // The file's own numbering is translated through its externals: if local index 2 was
        // mapped to file 9 on opening, the reference leads to file 9. An index not in the map
        // gives the null ID.
        identifier.fileIndex = active != nullptr ? active->localToGlobal.Find(local.localSerializedFileIndex) : -1;
        if (identifier.fileIndex == -1)
            return 0;
    }
    return m_Remapper->SerializedObjectIdentifierToInstanceID(identifier);
}

// The reverse of LocalIdentifierToInstanceID, also relative to the active file. The output is
// cleared first, so each early return leaves a null reference.
void PersistentManager::InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out)
{
    out = LocalSerializedObjectIdentifier();
    if (instanceID == 0)
        return;
    ScopedLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    FileRecord* active = GetFileRecord(m_ActiveFileIndex);
    if (active == nullptr)
        return;
    int32_t local = active->globalToLocal.Find(identifier.fileIndex);
    if (local == -1)
    {
        // The active file does not refer to that file yet: it does from now on.
        if (active->stream.stream == nullptr)
            return;
        // Both maps are updated with the new external, so the next reference to that file reuses
        // this index instead of adding another external.
        local = active->stream.stream->AddExternal(GetFileIdentifier(identifier.fileIndex));
        active->localToGlobal.Insert(local, identifier.fileIndex);
        active->globalToLocal.Insert(identifier.fileIndex, local);
    }
    out.localSerializedFileIndex = local;
    out.localIdentifierInFile = identifier.localIdentifier;
}

// The class comes from the file's type table, so the object need not be loaded, though its file
// may be opened. Null means an unmapped ID, a file that cannot be opened or an object not in it.
const TypeRecord* PersistentManager::GetSerializedClass(int32_t instanceID)
{
    ScopedLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetStream(identifier.fileIndex).stream;
    if (file == nullptr)
        return nullptr;
    const SerializedObjectInfo* info = file->FindObject(identifier.localIdentifier);
    return info != nullptr ? file->GetTypes()[info->typeIndex].type : nullptr;
}

void PersistentManager::GetSerializedClassesAndIdentifiers(const dynamic_array<int32_t>& instanceIDs,
                                                           dynamic_array<const TypeRecord*>& outTypes,
                                                           dynamic_array<SerializedObjectIdentifier>& outIdentifiers)
{
    ScopedLock lock(m_Mutex);
    for (int32_t instanceID : instanceIDs)
    {
        SerializedObjectIdentifier identifier;
        // The result is not tested: an unmapped ID still adds a default identifier and a null
        // type. The entries added to both outputs thus keep pace with the input IDs.
        m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
        outIdentifiers.push_back(identifier);
        outTypes.push_back(GetSerializedClass(instanceID));
    }
}

void PersistentManager::GetLoadableObjects(const char* path, dynamic_array<int64_t>& outIdentifiers,
                                           dynamic_array<const TypeRecord*>& outTypes)
{
    // Results are appended, so arrays that are not empty keep their contents, and the two outputs
    // grow together.
    ScopedLock lock(m_Mutex);
    const int32_t fileIndex = InsertPathName(path, true);
    StreamNameSpace& stream = GetStream(fileIndex);
    if (stream.stream == nullptr)
        return;
    const SerializedFile& file = *stream.stream;
    for (const SerializedObjectInfo& object : file.GetObjects())
    {
        const TypeRecord* type = file.GetTypes()[object.typeIndex].type;
        // Objects that could not be created, or were destroyed since, are left out; the others
        // keep the order of the file.
        if (type == nullptr || type->factory == nullptr || type->isAbstract ||
            IsDestroyed(stream, object.localIdentifier))
            continue;
        outIdentifiers.push_back(object.localIdentifier);
        outTypes.push_back(type);
    }
}

void PersistentManager::GetAllFileIDs(const char* path, dynamic_array<int64_t>& out)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    GetLoadableObjects(path, out, types);
}

// Tells whether a load could succeed, without creating the object. The file may be opened for
// this, and an object on its destroyed list counts as absent.
bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    ScopedLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    StreamNameSpace& stream = GetStream(identifier.fileIndex);
    if (stream.stream == nullptr || IsDestroyed(stream, identifier.localIdentifier))
        return false;
    const SerializedObjectInfo* info = stream.stream->FindObject(identifier.localIdentifier);
    if (info == nullptr)
        return false;
    const TypeRecord* type = stream.stream->GetTypes()[info->typeIndex].type;
    // A placeholder record stands for a class this build does not know.
    return type != nullptr && type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned && !type->isAbstract;
}

// Cuts the tie between an object and its file. Mode 1 also lists the object as destroyed, so that
// later loads pass over it; other modes only remove the ID mapping. An ID with no object in memory
// is handled too.
void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    LockObjectTable();
    Object* object = FindInObjectTable(instanceID);
    UnlockObjectTable();
    if (object != nullptr && !object->IsPersistent())
        return;

    {
        ScopedLock lock(m_Mutex);
        SerializedObjectIdentifier identifier;
        if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        {
            FileRecord* record = GetFileRecord(identifier.fileIndex);
            if (mode == 1 && record != nullptr)
            {
                // A reference to the pointer, so that a list created here is stored in the record
                // itself.
                dynamic_array<int64_t>*& destroyed = record->stream.destroyedObjects;
                if (destroyed == nullptr)
                    destroyed = CORVA_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                // Inserted in order and without duplicates, as IsDestroyed needs: 5 turns 3, 8
                // into 3, 5, 8, while a second 8 changes nothing.
                int64_t* at = std::lower_bound(destroyed->begin(), destroyed->end(), identifier.localIdentifier);
                if (at == destroyed->end() || *at != identifier.localIdentifier)
                    destroyed->insert(at, identifier.localIdentifier);
            }
            // The mapping goes last, because the file index and local identifier above were
            // obtained through it.
            m_Remapper->Remove(instanceID);
        }
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// --- Loading ---------------------------------------------------------------

Object* PersistentManager::ProduceObject(int32_t fileIndex, int64_t localIdentifier, int32_t instanceID,
                                         ObjectCreationMode mode)
{
    // Creates an object without reading its data, which is left to ReadObjectIntoTable. It does
    // not enter the object in the threaded table either: both callers do that.
    ScopedLock lock(m_Mutex);
    StreamNameSpace& stream = GetStream(fileIndex);
    if (stream.stream == nullptr)
        return nullptr;
    SerializedFile& file = *stream.stream;
    const SerializedObjectInfo* info = file.FindObject(localIdentifier);
    if (info == nullptr)
        return nullptr;
    const SerializedType& type = file.GetTypes()[info->typeIndex];

    Object* object = CreateObjectFromType(type.type, instanceID, file.GetObjectMemoryLabel(), mode);
    if (object == nullptr)
    {
        if (type.type != nullptr)
            LogReportFormat(kLogModeError, 0,
                            "Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                            "the build even though it is needed. Try disabling 'Strip Engine Code' in Player "
                            "Settings.",
                            type.type->persistentTypeID);
        else
            LogReport(kLogModeError, "Could not produce class with NULL type.");
        return nullptr;
    }

    const ScriptingLoadInterface& scripting = GetScriptingLoadInterface();
    if (type.scriptTypeIndex >= 0 && size_t(type.scriptTypeIndex) < file.GetScriptTypes().size() &&
        object->IsDerivedFrom(&TypeRecords::MonoBehaviour) && scripting.setBehaviourScript != nullptr)
    {
        // The script reference is relative to the behaviour's own file.
        const ScriptTypeReference& script = file.GetScriptTypes()[type.scriptTypeIndex];
        SerializedObjectIdentifier scriptIdentifier;
        // The reference holds the file's own index for the script's file, so it goes through the
        // map that GetStream built for this file.
        scriptIdentifier.fileIndex = GetFileRecord(fileIndex)->localToGlobal.Find(script.localFileIndex);
        scriptIdentifier.localIdentifier = script.localIdentifier;
        const int32_t scriptInstanceID = m_Remapper->SerializedObjectIdentifierToInstanceID(scriptIdentifier);
        // The script may have been loaded just before and not be registered yet, so the threaded
        // table is searched before the object table. If neither has it, the behaviour gets a null
        // script along with the ID.
        Object* scriptObject = FindThreadedObject(scriptInstanceID);
        if (scriptObject == nullptr)
        {
            LockObjectTable();
            scriptObject = FindInObjectTable(scriptInstanceID);
            UnlockObjectTable();
        }
        scripting.setBehaviourScript(object, scriptInstanceID, scriptObject);
    }
    return object;
}

// Creates the object if needed, reads it and leaves it in the threaded table. The callers hold the
// manager mutex, which protects m_ActiveFileIndex during the read. Null means that the file, the
// object or its class is not available.
Object* PersistentManager::ReadObjectIntoTable(int32_t instanceID, const SerializedObjectIdentifier& identifier,
                                               bool persistent)
{
    StreamNameSpace& stream = GetStream(identifier.fileIndex);
    if (stream.stream == nullptr || IsDestroyed(stream, identifier.localIdentifier))
        return nullptr;
    SerializedFile& file = *stream.stream;

    Object* object = nullptr;
    {
        // Locked only while the entry is looked up or created, not during the read. ProduceObject
        // may look for a script in the same table, so this mutex too has to allow locking again by
        // its holder.
        ScopedLock threaded(m_ThreadedObjectsMutex);
        ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
        if (found == m_ThreadedObjects.end())
        {
            object = ProduceObject(identifier.fileIndex, identifier.localIdentifier, instanceID,
                                   kCreateObjectFromNonMainThread);
            // The entry goes in before the data is read, so a reference leading back to this
            // object finds it. With A pointing to B and B to A, no second A is created.
            if (object != nullptr)
                m_ThreadedObjects[instanceID] = ThreadedObject{instanceID, object, nullptr, false, false, true};
        }
        else
        {
            // A reference created this object earlier. Marking it requested keeps
            // LoadPendingObjects from reading it again.
            found->second.requested = true;
            object = found->second.object;
        }
    }
    if (object == nullptr)
        return nullptr;

    const TypeTree* typeTree = nullptr;
    bool converted = false;
    // Set just for the read, so that local references resolve against this file. It has to return
    // to -1 afterwards, or LoadObject would refuse each later call as recursive.
    m_ActiveFileIndex = identifier.fileIndex;
    ReadObject(file, identifier.localIdentifier, kReadModeThreaded, persistent, &typeTree, &converted, *object);
    m_ActiveFileIndex = -1;
    object->AfterLoadThreaded();

    ScopedLock threaded(m_ThreadedObjectsMutex);
    object->PrepareAfterLoad();
    // Looked up again because the read may have added entries, and an insert into the hash table
    // can invalidate iterators.
    ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
    if (found != m_ThreadedObjects.end())
    {
        found->second.typeTree = typeTree;
        found->second.converted = converted;
        // Only now may IntegrateThreadedObject hand the object out; until then it answers null for
        // this ID.
        found->second.readComplete = true;
    }
    return object;
}

Object* PersistentManager::FindThreadedObject(int32_t instanceID)
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
    return found != m_ThreadedObjects.end() ? found->second.object : nullptr;
}

// Unlike FindThreadedObject, this leaves out objects that were created for a reference but whose
// data has not been read.
Object* PersistentManager::FindReadThreadedObject(int32_t instanceID)
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
    return found != m_ThreadedObjects.end() && found->second.readComplete ? found->second.object : nullptr;
}

size_t PersistentManager::GetThreadedObjectCount()
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    return m_ThreadedObjects.size();
}

// Gives a reference something to point to at once: the live object, one in the threaded table, or
// a new one without data. A new one is entered as not requested, which leaves its reading to
// LoadPendingObjects and keeps chains of references from recursing.
Object* PersistentManager::GetOrProduceObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The manager mutex first, for the lock order: callers reading objects hold it already.
    ScopedLock lock(m_Mutex);
    {
        // Both lookups happen under one lock. IntegrateThreadedObject moves an object from the
        // threaded table to the object table under the same mutex, so it cannot slip between them
        // unseen.
        ScopedLock threaded(m_ThreadedObjectsMutex);
        LockObjectTable();
        Object* live = FindInObjectTable(instanceID);
        UnlockObjectTable();
        if (live != nullptr)
            return live;
        ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
        if (found != m_ThreadedObjects.end())
            return found->second.object;
    }

    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    StreamNameSpace& stream = GetStream(identifier.fileIndex);
    // A destroyed object is not brought back by a reference to it.
    if (stream.stream == nullptr || IsDestroyed(stream, identifier.localIdentifier))
        return nullptr;
    Object* object =
        ProduceObject(identifier.fileIndex, identifier.localIdentifier, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    ScopedLock threaded(m_ThreadedObjectsMutex);
    m_ThreadedObjects[instanceID] = ThreadedObject{instanceID, object, nullptr, false, false, false};
    return object;
}

void PersistentManager::SortRequests(dynamic_array<LoadRequest>& requests)
{
    // Ordering by stored address groups the reads by file. The stable sort keeps requests with
    // equal addresses in the order given.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const LoadRequest& a, const LoadRequest& b) { return a.identifier < b.identifier; });
}

// Reads objects that references created, in rounds, because each round may create more. If A is
// read and points to B, and B to C, the first round reads B, the second reads C, and the third
// finds nothing and ends.
void PersistentManager::LoadPendingObjects()
{
    ScopedLock lock(m_Mutex);
    dynamic_array<LoadRequest> requests(kMemTempAlloc);
    requests.reserve(100);
    for (;;)
    {
        // Requests are gathered first and read after the scan, since reading can insert into the
        // table and so invalidate the iterator.
        requests.clear();
        {
            ScopedLock threaded(m_ThreadedObjectsMutex);
            for (ThreadedObjectTable::iterator it = m_ThreadedObjects.begin(); it != m_ThreadedObjects.end(); ++it)
            {
                if (it->second.requested)
                    continue;
                // Marked now, so that an object that cannot be read is not asked for forever.
                it->second.requested = true;
                requests.push_back(LoadRequest{SerializedObjectIdentifier(), it->first});
            }
        }
        if (requests.empty())
        {
            // The hook is optional. It runs once per call, after the last round, even if nothing
            // was pending.
            if (const auto endObjectReads = GetScriptingLoadInterface().endObjectReads)
                endObjectReads();
            return;
        }
        // Requests whose ID has no stored address are dropped by moving the others forward in
        // place: of IDs 5, 6 and 7 with 6 unmapped, 5 and 7 remain.
        size_t kept = 0;
        for (size_t i = 0; i < requests.size(); ++i)
            if (m_Remapper->InstanceIDToSerializedObjectIdentifier(requests[i].instanceID, requests[i].identifier))
                requests[kept++] = requests[i];
        requests.resize(kept);
        SortRequests(requests);
        for (const LoadRequest& request : requests)
            ReadObjectIntoTable(request.instanceID, request.identifier, true);
    }
}

// The caller has to hold the threaded-objects mutex, and this function releases it on both paths.
// Null means that the object is not in the table or not fully read.
Object* PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
    if (found == m_ThreadedObjects.end() || !found->second.readComplete)
    {
        m_ThreadedObjectsMutex.Unlock();
        return nullptr;
    }
    Object* object = found->second.object;
    m_ThreadedObjects.erase(found);
    LockObjectTable();
    // Registered before its after-load call, so that lookups by ID made during that call already
    // find it.
    Object::RegisterLoadedInstanceID(object);
    UnlockObjectTable();
    m_ThreadedObjectsMutex.Unlock();
    CallAfterLoadFromFile(object);
    return object;
}

// Takes every entry, read or not, so LoadPendingObjects has to come first. The table is emptied
// before any after-load call; objects loaded by those calls become new entries for a later pass.
void PersistentManager::AwakeThreadedObjects()
{
    LoadedObjectQueue queue(kMemTempAlloc);
    {
        ScopedLock threaded(m_ThreadedObjectsMutex);
        for (ThreadedObjectTable::iterator it = m_ThreadedObjects.begin(); it != m_ThreadedObjects.end(); ++it)
            if (it->second.object != nullptr)
                queue.Add(it->second.object);
        m_ThreadedObjects.clear();
    }
    // The order matters: the queue skips objects it cannot find under their ID, so registration
    // comes first, and links are mended before any transform wakes.
    queue.RegisterAllInIDMap();
    MendTransformLinks(queue);
    queue.AwakeAsLoaded();
}

void PersistentManager::MendTransformLinks(const LoadedObjectQueue& queue)
{
    const dynamic_array<LoadedObjectQueue::Entry>& transforms = queue.GetBucket(LoadedObjectQueue::kTransformBucket);
    dynamic_array<int32_t> reportedFiles(kMemTempAlloc);
    for (const LoadedObjectQueue::Entry& entry : transforms)
    {
        // The bucket may hold other classes, because a configured queue index can place any class
        // there. The type is therefore tested before the cast.
        if (!entry.type->IsDerivedFrom(&TypeRecords::Transform) ||
            !static_cast<Transform*>(entry.object)->MendLoadedLinks(transforms.size()))
            continue;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(entry.instanceID, identifier) ||
            std::find(reportedFiles.begin(), reportedFiles.end(), identifier.fileIndex) != reportedFiles.end())
            continue;
        // Each file is reported once per pass, with the first mended transform found in it. Later
        // transforms of that file are still mended, but silently.
        reportedFiles.push_back(identifier.fileIndex);
        LogReportFormat(kLogModeError, entry.instanceID,
                        "The file '%s' holds a corrupt transform hierarchy: links between fathers and children "
                        "that disagree were mended.",
                        GetPathName(identifier.fileIndex).c_str());
    }
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    ScopedLock lock(m_Mutex);
    // Repeats because after-load calls may load more objects into the table. It returns once a
    // check finds the table empty.
    for (;;)
    {
        {
            ScopedLock threaded(m_ThreadedObjectsMutex);
            if (m_ThreadedObjects.empty())
                return;
        }
        // After-load calls run outside the threaded-objects mutex.
        LoadPendingObjects();
        AwakeThreadedObjects();
    }
}

// Returns the object awake, together with all it refers to. It tries a finished threaded object
// first, then a requested one, then one already in memory, and reads the file last. IDs of 0 or
// below are never loaded.
Object* PersistentManager::LoadObject(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    // No matching unlock stands here because IntegrateThreadedObject releases the mutex, before
    // the manager mutex is taken below.
    m_ThreadedObjectsMutex.Lock();
    if (Object* integrated = IntegrateThreadedObject(instanceID))
        return integrated;

    ScopedLock lock(m_Mutex);
    // An active file means that this call came from inside a read. Going on would overwrite
    // m_ActiveFileIndex, and the outer object's remaining references would resolve against the
    // wrong file.
    if (m_ActiveFileIndex != -1)
    {
        LogReport(kLogModeError, "Recursive Serialization is not supported. You can't dereference a PPtr while "
                                 "loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }

    Object* object = nullptr;
    bool requested = false;
    {
        ScopedLock threaded(m_ThreadedObjectsMutex);
        ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceID);
        // An entry that is there but not requested was created for a reference and has no data
        // yet, so it goes on to ReadObjectIntoTable, which reuses it.
        if (found != m_ThreadedObjects.end() && found->second.requested)
        {
            object = found->second.object;
            requested = true;
        }
    }
    if (!requested)
    {
        // An object already in memory is never read a second time.
        LockObjectTable();
        Object* live = FindInObjectTable(instanceID);
        UnlockObjectTable();
        if (live != nullptr)
            return live;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
            return nullptr;
        object = ReadObjectIntoTable(instanceID, identifier, true);
    }
    // Run before returning, so that objects created for references during the read are loaded and
    // awake as well.
    if (object != nullptr)
        IntegrateAllThreadedObjects();
    return object;
}

// IDs that need no loading become 0 and are not removed, because LoadFileCompletely pairs each ID
// with the identifier at the same position.
void PersistentManager::DropObjectsAlreadyLoaded(dynamic_array<int32_t>& ids)
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    for (int32_t& id : ids)
        if (m_ThreadedObjects.find(id) != m_ThreadedObjects.end())
            id = 0;
    LockObjectTable();
    ClearLoadedInstanceIDs(ids.data(), ids.size());
    UnlockObjectTable();
}

// Reads the listed objects and all they refer to, but wakes none of them. They wait in the
// threaded table until they are extracted or AwakeThreadedObjects runs.
void PersistentManager::LoadObjects(const int32_t* instanceIDs, int32_t count, LoadProgress* progress, bool sort)
{
    ScopedLock lock(m_Mutex);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // A negative count is treated as 0, so the range is never reversed.
    ids.assign(instanceIDs, instanceIDs + std::max(count, 0));
    DropObjectsAlreadyLoaded(ids);

    dynamic_array<LoadRequest> requests(kMemTempAlloc);
    requests.reserve(ids.size());
    for (int32_t id : ids)
    {
        LoadRequest request{SerializedObjectIdentifier(), id};
        // An ID that cannot be loaded stays in the list as 0, so the progress advances once for
        // each ID the caller passed.
        if (id == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(id, request.identifier))
            request.instanceID = 0;
        requests.push_back(request);
    }
    if (sort)
        SortRequests(requests);

    for (const LoadRequest& request : requests)
    {
        if (progress != nullptr)
            progress->Step();
        if (request.instanceID == 0)
            continue;
        Object* object = ReadObjectIntoTable(request.instanceID, request.identifier, true);
        if (object != nullptr && progress != nullptr)
            progress->ObjectLoaded(object);
    }
    LoadPendingObjects();
}

// Reads the given objects of one file, or all loadable ones for a count of -1, without waking
// them. It returns 1 if the file cannot be opened and 0 otherwise, even when single objects fail
// to load.
int32_t PersistentManager::LoadFileCompletely(const char* path, const int64_t* localIdentifiers, int32_t* instanceIDs,
                                              int32_t count, bool block, LoadProgress* progress)
{
    ScopedLock lock(m_Mutex);
    const int32_t fileIndex = InsertPathName(path, true);
    if (GetStream(fileIndex).stream == nullptr)
        return 1;

    dynamic_array<int64_t> identifiers(kMemTempAlloc);
    if (count == -1)
    {
        GetAllFileIDs(path, identifiers);
        // Added to the total, not assigned, so one progress can span several files. With an
        // explicit count the total is left to the caller.
        if (progress != nullptr)
            progress->total += int32_t(identifiers.size());
    }
    else
        identifiers.assign(localIdentifiers, localIdentifiers + std::max(count, 0));

    bool useBlock = false;
    // The empty case is excluded because the range below would then have no element to
    // dereference. Identifiers 12, 5 and 9 ask for a block from 5 to 12.
    if (block && !identifiers.empty())
    {
        const std::pair<const int64_t*, const int64_t*> range =
            std::minmax_element(identifiers.begin(), identifiers.end());
        // A block that cannot hold every identifier gives way to mapped IDs.
        useBlock = m_Remapper->ReserveBlock(fileIndex, *range.first, *range.second);
    }
    dynamic_array<int32_t> ids(identifiers.size(), kMemTempAlloc);
    SerializedObjectIdentifier identifier;
    identifier.fileIndex = fileIndex;
    for (size_t i = 0; i < identifiers.size(); ++i)
    {
        identifier.localIdentifier = identifiers[i];
        ids[i] = m_Remapper->SerializedObjectIdentifierToInstanceID(identifier);
    }
    // Copied before loaded objects are dropped, so the caller gets the ID of each of them too.
    // With -1 nothing is written, since the caller could not know how much room to provide.
    if (instanceIDs != nullptr && count != -1)
        std::copy(ids.begin(), ids.end(), instanceIDs);
    if (!useBlock)
        DropObjectsAlreadyLoaded(ids);

    for (size_t i = 0; i < identifiers.size(); ++i)
    {
        if (progress != nullptr)
            progress->Step();
        if (ids[i] == 0)
            continue;
        identifier.localIdentifier = identifiers[i];
        // Objects loaded into a reserved block are marked not persistent; those with mapped IDs
        // are persistent.
        Object* object = ReadObjectIntoTable(ids[i], identifier, !useBlock);
        if (object != nullptr && progress != nullptr)
            progress->ObjectLoaded(object);
    }
    LoadPendingObjects();
    // The block is ended only after the pending objects are read, because that step still looks up
    // addresses in the remapper.
    if (useBlock)
        m_Remapper->EndBlock();
    return 0;
}

// Holds the manager mutex across reading and waking, so no other thread can load through the
// manager in between. The local progress only satisfies the count; nobody watches it.
int32_t PersistentManager::LoadFileCompletelySync(const char* path)
{
    ScopedLock lock(m_Mutex);
    LoadProgress progress;
    const int32_t result = LoadFileCompletely(path, nullptr, nullptr, -1, false, &progress);
    AwakeThreadedObjects();
    return result;
}

// Moves the listed objects into the queue and forgets them here, so registering and waking them
// falls to the caller. Unknown IDs are skipped, and a repeated ID finds nothing the second time.
void PersistentManager::ExtractThreadedObjects(const int32_t* instanceIDs, int32_t count, LoadedObjectQueue& queue)
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    for (int32_t i = 0; i < count; ++i)
    {
        ThreadedObjectTable::iterator found = m_ThreadedObjects.find(instanceIDs[i]);
        if (found == m_ThreadedObjects.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(found->second.object);
        m_ThreadedObjects.erase(found);
    }
}

// Only lists the IDs: the entries stay in the table, and the queue serves just to sort them by
// class. Within one class bucket they follow the order of the hash table.
void PersistentManager::ExtractAllThreadedObjects(dynamic_array<int32_t>& outInstanceIDs)
{
    ScopedLock threaded(m_ThreadedObjectsMutex);
    LoadedObjectQueue queue(kMemTempAlloc);
    for (ThreadedObjectTable::iterator it = m_ThreadedObjects.begin(); it != m_ThreadedObjects.end(); ++it)
        if (it->second.object != nullptr)
            queue.Add(it->second.object);
    // In class order, as the awake pass would wake them.
    for (int bucket = 0; bucket < LoadedObjectQueue::kBucketCount; ++bucket)
        for (const LoadedObjectQueue::Entry& entry : queue.GetBucket(bucket))
            outInstanceIDs.push_back(entry.instanceID);
}

// Reads the stored data into the existing object, so its address and instance ID stay the same and
// pointers to it remain valid. It fails with a logged error if the object has no stored address or
// is no longer in its file.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    ScopedLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (object == nullptr || !m_Remapper->InstanceIDToSerializedObjectIdentifier(object->GetInstanceID(), identifier))
    {
        LogReport(kLogModeError, "Trying to reload asset from disk that is not stored on disk",
                  object != nullptr ? object->GetInstanceID() : 0);
        return false;
    }
    StreamNameSpace& stream = GetStream(identifier.fileIndex);
    if (stream.stream == nullptr || stream.stream->FindObject(identifier.localIdentifier) == nullptr ||
        IsDestroyed(stream, identifier.localIdentifier))
    {
        LogReport(kLogModeError, "Trying to reload asset but can't find object on disk", object->GetInstanceID());
        return false;
    }
    // These are the steps of ReadObjectIntoTable without the threaded table, because the object is
    // already live and registered. The active file is set for the read alone, as there.
    m_ActiveFileIndex = identifier.fileIndex;
    ReadObject(*stream.stream, identifier.localIdentifier, kReadModeThreaded, true, nullptr, nullptr, *object);
    m_ActiveFileIndex = -1;
    object->AfterLoadThreaded();
    object->PrepareAfterLoad();
    CallAfterLoadFromFile(object);
    // The new data may refer to objects that were not loaded before; they are read and woken here.
    IntegrateAllThreadedObjects();
    return true;
}
