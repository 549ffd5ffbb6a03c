#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

#include <atomic>
#include <cstdint>

class CacheReaderBase;
class ResourceImage;
class TypeTree;

// One external reference of a serialized file: local file index n of the file
// is its n-th external reference, counting from 1.
struct FileIdentifier
{
    core::string pathName;
    int32_t type = 0;
    GUID guid;
};

// A script asset named by a file: (local file index, local identifier).
struct ScriptTypeReference
{
    int32_t localFileIndex = 0;
    int64_t localIdentifier = 0;
};

// One stored type of a file.
struct SerializedType
{
    // Null for "no class"; a placeholder record for a class ID no class has.
    const TypeRecord* type = nullptr;
    Hash128 scriptID;
    Hash128 typeHash;
    bool stripped = false;
    // False for a type whose class was taken from an object entry.
    bool comparable = true;
    int16_t scriptTypeIndex = -1;
    // The stored layout, owned (TypeTree label); null without type trees.
    TypeTree* tree = nullptr;
    // The layout against the running engine's: -1 not compared, 0 equal, 1 different.
    int8_t layoutComparison = -1;

    int32_t GetClassID() const { return type != nullptr ? type->persistentTypeID : -1; }
};

// One stored object: where its data lies and which type entry describes it.
struct SerializedObjectInfo
{
    int64_t localIdentifier = 0;
    // From the file's start, the data offset added.
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    int32_t typeIndex = 0;
};

// An open serialized file: its header and metadata parsed into tables, and the
// cache reader its objects are read through. Reference-counted: created with
// one reference, destroyed by the release that drops the last.
class SerializedFile
{
public:
    enum ReadResult : int32_t
    {
        kReadSucceeded = 0,
        kReadInvalid = -1,
        kReadTooNew = 1,
        kReadTooLarge = 2,
    };

    static constexpr int kResourceImageCount = 3;

    explicit SerializedFile(MemLabel label);
    // Through Release only.
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Reads the header and the metadata through the cacher, which the file
    // owns from then on (freed with the file's label), as it does the
    // resource images (null entries for none). The available length counts
    // from the cacher's start.
    ReadResult InitializeRead(CacheReaderBase* cacher, ResourceImage* const images[kResourceImageCount],
                              uint32_t openFlags, uint64_t startOffset, uint64_t availableLength);

    MemLabel GetMemoryLabel() const { return m_Label; }
    // The label of the objects produced from this file (BaseObject by default).
    MemLabel GetObjectMemoryLabel() const { return m_ObjectLabel; }
    void SetObjectMemoryLabel(MemLabel label) { m_ObjectLabel = label; }

    uint32_t GetVersion() const { return m_Version; }
    uint32_t GetOpenFlags() const { return m_OpenFlags; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsBuiltinResourcesFile() const;
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint64_t GetStartOffset() const { return m_StartOffset; }
    uint64_t GetAvailableLength() const { return m_AvailableLength; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    core::string GetPathName() const;

    CacheReaderBase* GetCacher() const { return m_Cacher; }
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

    dynamic_array<SerializedType>& GetTypes() { return m_Types; }
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const dynamic_array<FileIdentifier>& GetExternals() const { return m_Externals; }

    // Binary search on the local identifier; null when the file has no such
    // object (or lists its objects out of order).
    const SerializedObjectInfo* FindObject(int64_t localIdentifier) const;
    // The largest local identifier of all entries (0 for none).
    int64_t GetHighestLocalIdentifier() const;
    // Appends a reference; answers its local file index (the new count).
    int32_t AddExternal(const FileIdentifier& identifier);

private:
    class MetadataReader;

    ReadResult ReadHeader();
    bool ParseMetadata(MetadataReader& reader, uint64_t dataLimit, uint64_t dataOffset);
    bool ReadType(MetadataReader& reader, SerializedType& type, int32_t& storedClassID);
    bool ReadObjects(MetadataReader& reader, uint64_t dataLimit, uint64_t dataOffset,
                     const dynamic_array<int32_t>& storedTypeIDs);
    bool ExtractScriptTypeIndex(const SerializedType& type, const SerializedObjectInfo& object, uint64_t dataOffset,
                                int16_t& scriptTypeIndex);
    bool CheckEngineVersion() const;
    void SubstituteClassIDs();
    int32_t FindOrCreateType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t baseIndex);

    MemLabel m_Label;
    MemLabel m_ObjectLabel;
    std::atomic<int32_t> m_ReferenceCount;
    uint64_t m_StartOffset;
    uint64_t m_AvailableLength;
    uint32_t m_Version;
    uint32_t m_OpenFlags;
    bool m_BigEndian;
    bool m_HasTypeTrees;
    int32_t m_TargetPlatform;
    core::string m_EngineVersion;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<SerializedObjectInfo> m_Objects;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    dynamic_array<FileIdentifier> m_Externals;
    CacheReaderBase* m_Cacher;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};

// The class record of a stored persistent class ID: the registered class, a
// placeholder for an ID no class has, null for -1.
const TypeRecord* FindSerializedClass(int32_t persistentClassID);
