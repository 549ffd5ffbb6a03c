/*
 * Reads the header and metadata of a serialized file into tables of types, objects, script
 * references and externals. InitializeRead stores its inputs and goes on to ReadHeader, which
 * locates the metadata block, loads it whole and has ParseMetadata walk it with a bounds-checked
 * cursor. The walk must follow stream order exactly, because the format version decides which
 * fields are present. Objects name their type by index into m_Types, so entries are appended but
 * not moved or removed. After a successful parse, SubstituteClassIDs redirects objects to
 * successor types, and FindObject relies on the ascending order that ReadObjects enforced.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Assembles the value byte by byte, so neither the alignment of the input nor the host's byte
// order matters: 00 00 01 02 gives 258. The header fields read with it are big-endian whatever the
// endianness flag says.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Stored class IDs that newer builds know under another class.
int32_t SubstitutedClassID(int32_t classID)
{
    // Several IDs may merge into one, as 1011 and 1012 both give 319. One pass is enough, since no
    // returned substitute is itself a case here.
    switch (classID)
    {
    case 241:
        return 240;
    case 243:
        return 273;
    case 245:
        return 272;
    case 1011:
    case 1012:
        return 319;
    case 1046:
    case 1052:
    case 1053:
    case 1054:
        return 1055;
    default:
        return classID;
    }
}

// SubstituteClassIDs uses these together: a script type whose reference has this identifier in a
// matching external file moves to this class ID.
constexpr int32_t kBuiltinExtraScriptClassID = 218;
constexpr int64_t kBuiltinExtraScriptIdentifier = 12000;
constexpr GUID kBuiltinExtraResourcesGUID(0, 0, 14, 0);
} // namespace

const TypeRecord* FindSerializedClass(int32_t persistentClassID)
{
    // -1 stands for "no class". Null is also the answer when the registry does not exist or does
    // not know the ID, so callers must cope with a missing class.
    if (persistentClassID == -1)
        return nullptr;
    TypeRegistry* registry = GetTypeRegistryPtr();
    if (registry == nullptr)
        return nullptr;
    // The Locked lookup is tried only when this one finds nothing.
    if (const TypeRecord* type = registry->FindTypeByPersistentID(persistentClassID))
        return type;
    return registry->FindTypeByPersistentIDLocked(persistentClassID);
}

// A cursor over the metadata in the file's byte order. Every read fails,
// leaving its destination alone, when the field would run past the end.
class SerializedFile::MetadataReader
{
public:
    // Only borrows the bytes, so the buffer must outlive the reader. The start is kept because
    // Align measures from it.
    MetadataReader(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap)
    {
    }

    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    bool AtEnd() const { return m_Cursor == m_End; }
    // Returned by reference so that TypeTree::Read can work on the same position. The size checks
    // here hold only while the cursor stays between the start and the end of the block.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }
    bool Swapped() const { return m_Swap; }

    bool Skip(size_t count)
    {
        // Compares sizes rather than advanced pointers, so a huge count cannot overflow the
        // pointer before it is rejected.
        if (Remaining() < count)
            return false;
        m_Cursor += count;
        return true;
    }
    // To a multiple of 4 counted from the start of the metadata.
    bool Align()
    {
        const size_t offset = size_t(m_Cursor - m_Begin);
        // The outer remainder turns a full step of 4 into 0: offset 6 skips 2 bytes, offset 8
        // skips none. Padding that is cut off by the end of the block counts as a failure.
        return Skip((4 - offset % 4) % 4);
    }

    bool U8(uint8_t& value)
    {
        if (Remaining() < 1)
            return false;
        value = *m_Cursor++;
        return true;
    }
    bool I16(int16_t& value) { return Scalar(value); }
    bool I32(int32_t& value) { return Scalar(value); }
    bool U32(uint32_t& value) { return Scalar(value); }
    bool I64(int64_t& value) { return Scalar(value); }

    // Four 32-bit words, each in the file's byte order.
    bool Words(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
            if (!U32(word))
                return false;
        return true;
    }
    bool Hash(Hash128& hash)
    {
        // Collected in a local array first, so that a block ending partway leaves the hash
        // untouched.
        uint32_t words[4];
        if (!Words(words))
            return false;
        // The earlier word of each pair becomes the low half: words 1 and 2 give
        // 0x0000000200000001.
        hash.u64[0] = uint64_t(words[0]) | uint64_t(words[1]) << 32;
        hash.u64[1] = uint64_t(words[2]) | uint64_t(words[3]) << 32;
        return true;
    }
    bool Guid(GUID& guid) { return Words(guid.data); }

    // Up to the terminator or the end of the block, whichever comes first.
    void String(core::string& out)
    {
        // Running out of data yields an empty string, not an error. The caller cannot tell it from
        // a stored empty string; a truncated block shows up only at the next fixed-size read.
        if (AtEnd())
        {
            out.clear();
            return;
        }
        const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(m_Cursor, 0, Remaining()));
        const uint8_t* stop = terminator != nullptr ? terminator : m_End;
        out.assign(reinterpret_cast<const char*>(m_Cursor), size_t(stop - m_Cursor));
        // The terminator is consumed but not stored: after reading "ab" the cursor stands on the
        // byte behind the zero.
        m_Cursor = terminator != nullptr ? terminator + 1 : m_End;
    }

private:
    template <class T> bool Scalar(T& value)
    {
        if (Remaining() < sizeof(T))
            return false;
        // Fields may start at any offset, so the value is copied rather than read through a cast
        // pointer.
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swap)
        {
            // Swapping goes through the unsigned type of the same width, which keeps sign
            // extension out of it. The last branch takes every other size, so T must be 2, 4 or 8
            // bytes wide.
            if constexpr (sizeof(T) == 2)
                value = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
            else if constexpr (sizeof(T) == 4)
                value = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
            else
                value = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
        }
        return true;
    }

    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
};

// The reference count starts at one: the creator already holds a reference and gives it up through
// Release.
SerializedFile::SerializedFile(MemLabel label)
    : m_Label(label), m_ObjectLabel(kMemBaseObject), m_ReferenceCount(1), m_StartOffset(0), m_AvailableLength(0),
      m_Version(0), m_OpenFlags(0), m_BigEndian(false), m_HasTypeTrees(true), m_TargetPlatform(-2),
      m_EngineVersion(label), m_Types(label), m_Objects(label), m_ScriptTypes(label), m_Externals(label),
      m_Cacher(nullptr), m_ResourceImages{nullptr, nullptr, nullptr}
{
}

SerializedFile::~SerializedFile()
{
    // The file owns the reader and the resource images from the moment InitializeRead stores them.
    CORVA_DELETE(m_Cacher, m_Label);
    for (ResourceImage*& image : m_ResourceImages)
        CORVA_DELETE(image, kMemFile);
    // Entries split off from another of the same class share its layout:
    // each layout is freed once.
    dynamic_array<TypeTree*> trees(kMemTempAlloc);
    trees.reserve(m_Types.size());
    for (SerializedType& type : m_Types)
        if (type.tree != nullptr)
            trees.push_back(type.tree);
    // std::unique drops only neighbouring duplicates, hence the sort. Trees A, B, A become A, A, B
    // and then A, B; what lies behind last is leftover and must not be deleted.
    std::sort(trees.begin(), trees.end());
    TypeTree** const last = std::unique(trees.begin(), trees.end());
    for (TypeTree** tree = trees.begin(); tree != last; ++tree)
        CORVA_DELETE(*tree, kMemTypeTree);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means that this was the last
    // reference. The acquire-release order makes what other threads wrote before their own Release
    // visible to the destructor. The caller must not touch the object afterwards.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        CORVA_DELETE(this, kMemSerialization);
}

bool SerializedFile::IsBuiltinResourcesFile() const
{
    return (m_OpenFlags & kSerializedFileBuiltinResourcesFlag) != 0;
}

core::string SerializedFile::GetPathName() const
{
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : core::string();
}

SerializedFile::ReadResult SerializedFile::InitializeRead(CacheReaderBase* cacher,
                                                          ResourceImage* const images[kResourceImageCount],
                                                          uint32_t openFlags, uint64_t startOffset,
                                                          uint64_t availableLength)
{
    // Stored before anything is checked, so even after a failed read the destructor frees the
    // reader and the images, and the caller must not. A null images array simply means there are
    // none.
    m_Cacher = cacher;
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
    m_StartOffset = startOffset;
    m_AvailableLength = availableLength;
    m_OpenFlags = openFlags | kSerializedFileOpenedFlag;
    // Provisional: ReadHeader replaces this with the file's own endianness byte once it has read
    // and checked it.
    m_BigEndian = (m_OpenFlags & kSerializedFileSwapEndiannessFlag) != 0;
    return ReadHeader();
}

SerializedFile::ReadResult SerializedFile::ReadHeader()
{
    // The first comparison protects the unsigned subtraction: with a start of 100 and a length of
    // 50 the difference would wrap to a huge number and pass the size test.
    if (m_Cacher == nullptr || m_AvailableLength < m_StartOffset ||
        m_AvailableLength - m_StartOffset < kSerializedFileHeaderSize)
        return kReadInvalid;

    uint8_t header[kSerializedFileHeaderSize];
    m_Cacher->Read(header, m_StartOffset, sizeof(header));
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    // Holds for files with the metadata at the start; the older layout overwrites it below with a
    // byte from in front of its metadata.
    uint8_t endianness = header[16];

    // The version is judged before offsets and sizes, since it decides how those are to be
    // understood. A file that is too new gets its own result, so callers can tell it from a
    // damaged one.
    if (metadataSize == 0xFFFFFFFFu || version == kUnsupportedSerializedFileVersion)
        return kReadInvalid;
    if (version > kCurrentSerializedFileVersion)
        return kReadTooNew;
    m_Version = version;

    uint64_t metadataStart;
    uint64_t metadataLength;
    uint64_t dataLimit;
    if (version >= kSerializedFileVersionMetadataAtStart)
    {
        // dataOffset counts from the start of this file, while m_AvailableLength also covers the
        // m_StartOffset bytes in front of it.
        if (dataOffset > fileSize || m_StartOffset + fileSize > m_AvailableLength || fileSize == 0 ||
            fileSize == 0xFFFFFFFFu)
            return kReadInvalid;
        // The metadata must lie inside the file before a buffer is sized to it.
        if (uint64_t(kSerializedFileHeaderSize) + metadataSize > fileSize)
            return kReadInvalid;
        metadataStart = m_StartOffset + kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        dataLimit = fileSize;
    }
    else
    {
        // Ruling out a size of zero keeps metadataSize - 1 below from wrapping, and the limit by
        // fileSize does the same for the position computed from their difference.
        if (metadataSize == 0 || metadataSize > fileSize || m_StartOffset + fileSize > m_AvailableLength)
            return kReadInvalid;
        // The older layout puts the metadata at the tail, led by its endianness byte. With a file
        // size of 1000, a metadata size of 200 and a start of 0, the flag is at 800, the metadata
        // fills 801 to 999, and object data must end by 800.
        const uint64_t endiannessPosition = m_StartOffset + fileSize - metadataSize;
        m_Cacher->Read(&endianness, endiannessPosition, 1);
        metadataStart = endiannessPosition + 1;
        metadataLength = metadataSize - 1;
        // Object offsets in this layout already count from the start of the file.
        dataOffset = 0;
        dataLimit = fileSize - metadataSize;
    }
    // Only 0 (little-endian) and 1 (big-endian) are accepted; anything else rejects the file
    // before its metadata is loaded.
    if (endianness > 1)
        return kReadInvalid;
    m_BigEndian = endianness == 1;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    // The reader below points into this buffer, so it must not be resized until ParseMetadata has
    // returned.
    metadata.resize(size_t(metadataLength), true);
    if (metadataLength != 0)
        m_Cacher->Read(metadata.data(), metadataStart, metadataLength);

    // This machine is little-endian: big-endian metadata is swapped.
    MetadataReader reader(metadata.data(), metadata.data() + metadata.size(), m_BigEndian);
    // A failed parse leaves the tables partly filled; they may be used only after kReadSucceeded.
    if (!ParseMetadata(reader, dataLimit, dataOffset))
        return kReadInvalid;
    // Has to come last: it consults the script references and externals, which follow the objects
    // in the stream.
    SubstituteClassIDs();
    return kReadSucceeded;
}

bool SerializedFile::ParseMetadata(MetadataReader& reader, uint64_t dataLimit, uint64_t dataOffset)
{
    // Each version test must match what the file holds. One field too many or too few shifts
    // everything after it.
    if (m_Version >= kSerializedFileVersionEngineVersion)
        reader.String(m_EngineVersion);
    if (m_Version >= kSerializedFileVersionTargetPlatform)
    {
        if (!reader.I32(m_TargetPlatform))
            return false;
        // A file too old to store a platform skips this test and keeps the -2 set by the
        // constructor.
        if (m_TargetPlatform != kSerializedFileBuildTarget)
        {
            LogReportFormat(kLogModeError, 0,
                            "The file can not be loaded because it was created for another build target that is not "
                            "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                            "target platform that it is used by.\nFile's Build target is: %d\n",
                            m_TargetPlatform);
            return false;
        }
    }
    if (m_Version >= kSerializedFileVersionTypeTreeFlag)
    {
        uint8_t flag;
        if (!reader.U8(flag))
            return false;
        // ReadType consults this to know whether a layout follows each type entry, so it must be
        // set before the first entry is read.
        m_HasTypeTrees = flag != 0;
    }
    else
        m_HasTypeTrees = true;

    // Counts are believed only when their entries can still fit: each type
    // entry takes at least its 4-byte class ID.
    int32_t typeCount;
    // The sign is tested before the cast, which would turn -1 into a huge size. With 100 bytes
    // left, at most 25 types are believed, so a corrupt count cannot cause a giant reservation.
    if (!reader.I32(typeCount) || typeCount < 0 || size_t(typeCount) > reader.Remaining() / 4)
        return false;
    m_Types.reserve(size_t(typeCount));
    // Older files name an object's type by the stored class ID.
    dynamic_array<int32_t> storedTypeIDs(kMemTempAlloc);
    storedTypeIDs.reserve(size_t(typeCount));
    for (int32_t i = 0; i < typeCount; ++i)
    {
        // Added first and filled in place, so that a layout allocated by ReadType is already owned
        // by m_Types, and freed by the destructor, if a later read fails.
        m_Types.push_back(SerializedType());
        int32_t storedClassID;
        if (!ReadType(reader, m_Types.back(), storedClassID))
            return false;
        // Kept parallel to m_Types: ReadObjects uses a position in this array as a type index.
        storedTypeIDs.push_back(storedClassID);
    }
    // These versions carry four more bytes here, which are passed over to keep the cursor in step.
    if (m_Version >= kSerializedFileVersionEngineVersion && m_Version <= kSerializedFileVersionLastTypeReserved &&
        !reader.Skip(4))
        return false;

    if (!ReadObjects(reader, dataLimit, dataOffset, storedTypeIDs))
        return false;
    // Must follow ReadObjects, because a file without objects is accepted whatever its version.
    if (!CheckEngineVersion())
        return false;

    if (m_Version >= kSerializedFileVersionScriptTypes)
    {
        int32_t count;
        // An entry takes at least 8 bytes: a 4-byte file index and a 4-byte identifier. Wider
        // entries are still caught by their own reads.
        if (!reader.I32(count) || count < 0 || size_t(count) > reader.Remaining() / 8)
            return false;
        m_ScriptTypes.reserve(m_ScriptTypes.size() + size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptTypeReference script;
            if (!reader.I32(script.localFileIndex))
                return false;
            if (m_Version >= kSerializedFileVersionLargeIdentifiers)
            {
                if (!reader.Align() || !reader.I64(script.localIdentifier))
                    return false;
            }
            else
            {
                int32_t identifier;
                if (!reader.I32(identifier))
                    return false;
                // Widening keeps the sign, so a stored -7 stays -7 as a 64-bit identifier.
                script.localIdentifier = identifier;
            }
            m_ScriptTypes.push_back(script);
        }
    }

    int32_t externalCount;
    // An external reference takes at least its path's terminator.
    if (!reader.I32(externalCount) || externalCount < 0 || size_t(externalCount) > reader.Remaining())
        return false;
    m_Externals.reserve(size_t(externalCount));
    core::string discarded(kMemTempAlloc);
    for (int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier external;
        external.pathName.set_memory_label(m_Label);
        // Not needed, but it has to be read to get past it.
        if (m_Version >= kSerializedFileVersionExternalLeadingString)
            reader.String(discarded);
        if (m_Version >= kSerializedFileVersionExternalGUID)
            if (!reader.Guid(external.guid) || !reader.I32(external.type))
                return false;
        reader.String(external.pathName);
        m_Externals.push_back(external);
    }

    if (m_Version >= kSerializedFileVersionExternalGUID)
        reader.String(discarded);
    // Bytes left over mean that the layout was misread or the block is damaged, so they fail the
    // parse as a shortage does.
    return reader.AtEnd();
}

bool SerializedFile::ReadType(MetadataReader& reader, SerializedType& type, int32_t& storedClassID)
{
    int32_t classID;
    if (!reader.I32(classID))
        return false;
    // Kept raw because older objects refer to it: an entry stored as -5 is still matched by -5,
    // although its class lookup uses -1.
    storedClassID = classID;
    // Older files store script classes under negative IDs.
    if (m_Version < kSerializedFileVersionTypeIndex && classID < 0)
        classID = -1;
    // An unknown class leaves this null, but the entry stays, since objects depend on the
    // positions of entries.
    type.type = FindSerializedClass(classID);

    if (m_Version >= kSerializedFileVersionTypeIndex)
    {
        uint8_t stripped;
        if (!reader.U8(stripped))
            return false;
        type.stripped = stripped != 0;
    }
    if (m_Version >= kSerializedFileVersionTypeScriptIndex && !reader.I16(type.scriptTypeIndex))
        return false;
    if (m_Version >= kSerializedFileVersionTypeTreeFlag)
    {
        // The script hash is present only for script types. Testing the adjusted classID lets
        // every negative ID of an older file qualify.
        if ((classID == -1 || classID == kMonoBehaviourClassID) && !reader.Hash(type.scriptID))
            return false;
        if (!reader.Hash(type.typeHash))
            return false;
    }
    if (m_HasTypeTrees)
    {
        // Attached to the entry before it is read, so a failed read does not leak it.
        type.tree = CORVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        if (!TypeTree::Read(*type.tree, reader.Cursor(), reader.End(), int32_t(m_Version), reader.Swapped()))
            return false;
    }
    return true;
}

bool SerializedFile::ReadObjects(MetadataReader& reader, uint64_t dataLimit, uint64_t dataOffset,
                                 const dynamic_array<int32_t>& storedTypeIDs)
{
    const uint32_t version = m_Version;
    // The smallest size of an entry, used to bound the count; alignment padding is left out. The
    // 12 bytes are start, size and type, so with 8-byte identifiers and no extras an entry takes
    // 20 bytes and 100 remaining bytes allow 5 objects. The conditions must mirror the reads in
    // the loop below.
    size_t entrySize = (version >= kSerializedFileVersionLargeIdentifiers ? 8 : 4) + 12;
    if (version < kSerializedFileVersionTypeIndex)
        entrySize += 2;
    if (version < kSerializedFileVersionScriptTypes)
        entrySize += 2;
    if (version >= kSerializedFileVersionScriptTypes && version < kSerializedFileVersionTypeScriptIndex)
        entrySize += 2;
    if (version >= kSerializedFileVersionObjectStripped && version < kSerializedFileVersionTypeScriptIndex)
        entrySize += 1;

    int32_t count;
    if (!reader.I32(count) || count < 0 || size_t(count) > reader.Remaining() / entrySize)
        return false;
    // Type entries of older files that have met their first object.
    dynamic_array<uint8_t> typeHasObject(m_Types.size(), uint8_t(0), kMemTempAlloc);
    m_Objects.reserve(size_t(count));

    for (int32_t i = 0; i < count; ++i)
    {
        SerializedObjectInfo object;
        if (version >= kSerializedFileVersionLargeIdentifiers)
        {
            if (!reader.Align() || !reader.I64(object.localIdentifier))
                return false;
        }
        else
        {
            int32_t identifier;
            if (!reader.I32(identifier))
                return false;
            object.localIdentifier = identifier;
        }
        int32_t storedType;
        if (!reader.U32(object.byteStart) || !reader.U32(object.byteSize) || !reader.I32(storedType))
            return false;
        // These values stand for fields the version does not store: no class, no script, not
        // stripped.
        int16_t objectClassID = -1;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        if (version < kSerializedFileVersionTypeIndex && !reader.I16(objectClassID))
            return false;
        if (version < kSerializedFileVersionScriptTypes && !reader.Skip(2))
            return false;
        if (version >= kSerializedFileVersionScriptTypes && version < kSerializedFileVersionTypeScriptIndex &&
            !reader.I16(scriptTypeIndex))
            return false;
        if (version >= kSerializedFileVersionObjectStripped && version < kSerializedFileVersionTypeScriptIndex &&
            !reader.U8(stripped))
            return false;

        if (version >= kSerializedFileVersionTypeIndex)
        {
            // Newer files store the index itself. It is checked here because m_Types is indexed
            // with it without further tests.
            if (storedType < 0 || size_t(storedType) >= m_Types.size())
                return false;
            object.typeIndex = storedType;
        }
        else
        {
            // An object needs a type entry to be described by.
            if (m_Types.empty())
                return false;
            object.typeIndex = 0;
            // Searches from the back, so the last of several equal IDs wins: for 5, 7, 5 an object
            // of type 5 gets index 2. Without a match the object stays with entry 0. Testing
            // before decrementing lets the unsigned counter stop after index 0.
            for (size_t t = storedTypeIDs.size(); t-- > 0;)
            {
                if (storedTypeIDs[t] == storedType)
                {
                    object.typeIndex = int32_t(t);
                    break;
                }
            }

            const TypeRecord* objectClass = FindSerializedClass(objectClassID < 0 ? -1 : objectClassID);
            SerializedType& type = m_Types[object.typeIndex];
            // An entry without a usable class, such as a script entry stored under a negative ID,
            // takes the class named by the object.
            if (type.type == nullptr || type.type->persistentTypeID == -1)
            {
                type.type = objectClass;
                type.comparable = false;
            }
            else if (type.type != objectClass)
            {
                // The object disagrees with its entry and moves to one of its own class. No base
                // is passed, so a newly created entry has no layout. The call may grow m_Types,
                // after which the reference type must not be used.
                object.typeIndex = FindOrCreateType(objectClass, stripped != 0, scriptTypeIndex, -1);
                m_Types[object.typeIndex].comparable = false;
            }
        }
        // FindOrCreateType may have added an entry, and the flags are indexed by type.
        typeHasObject.resize(m_Types.size(), uint8_t(0));

        // Computed in 64 bits so that it cannot wrap: start 0xFFFFFFF0 with size 0x20 ends at
        // 0x100000010 and is refused. The result is needed before the rejection below, because
        // script extraction reads the object's data.
        const uint64_t absoluteStart = uint64_t(object.byteStart) + dataOffset;
        const bool inside =
            absoluteStart + object.byteSize <= 0xFFFFFFFFu && absoluteStart + object.byteSize <= dataLimit;

        if (version < kSerializedFileVersionScriptTypes &&
            m_Types[object.typeIndex].GetClassID() == kMonoBehaviourClassID && inside)
        {
            if (!ExtractScriptTypeIndex(m_Types[object.typeIndex], object, dataOffset, scriptTypeIndex))
            {
                LogReport(kLogModeError, "Script extraction failure");
                return false;
            }
        }

        if (version < kSerializedFileVersionTypeScriptIndex)
        {
            SerializedType& type = m_Types[object.typeIndex];
            // The first object of an entry sets its stripped flag and script index; later ones are
            // compared with them. Differing flags reject the file, while a differing script only
            // splits the entry.
            if (!typeHasObject[object.typeIndex])
            {
                type.stripped = stripped != 0;
                type.scriptTypeIndex = scriptTypeIndex;
            }
            else if (type.stripped != (stripped != 0))
            {
                LogReportFormat(kLogModeError, 0, "Invalid serialized file. File: \"%s\"", GetPathName().c_str());
                return false;
            }
            else if (type.scriptTypeIndex != scriptTypeIndex)
            {
                // If entry 3 began with script 0 and this object has script 1, the object goes to
                // an entry for script 1 with the same class. Passing the old index as base lets a
                // new entry share its layout.
                object.typeIndex = FindOrCreateType(type.type, stripped != 0, scriptTypeIndex, object.typeIndex);
                typeHasObject.resize(m_Types.size(), uint8_t(0));
            }
            typeHasObject[object.typeIndex] = 1;
        }

        if (!inside)
            return false;
        // Lookups bisect the table: an entry out of order could never be found.
        if (!m_Objects.empty() && object.localIdentifier <= m_Objects.back().localIdentifier)
        {
            LogReportFormat(kLogModeError, 0,
                            "Invalid serialized file. File: \"%s\". Its objects are not listed in ascending order "
                            "of local identifier (%lld after %lld).",
                            GetPathName().c_str(), static_cast<long long>(object.localIdentifier),
                            static_cast<long long>(m_Objects.back().localIdentifier));
            return false;
        }
        // From here on the start counts from the beginning of the file. This must come after
        // ExtractScriptTypeIndex, which adds dataOffset itself.
        object.byteStart = uint32_t(absoluteStart);
        m_Objects.push_back(object);
    }
    return true;
}

// Adds up the sizes of the top-level fields in front of m_Script to find where the reference lies
// in the object's data, reads it and turns it into an index into m_ScriptTypes. Without a layout
// the position cannot be worked out and the call fails.
bool SerializedFile::ExtractScriptTypeIndex(const SerializedType& type, const SerializedObjectInfo& object,
                                            uint64_t dataOffset, int16_t& scriptTypeIndex)
{
    if (type.tree == nullptr)
        return false;
    uint64_t offset = 0;
    TypeTreeCursor child = type.tree->Root().FirstChild();
    for (; child.IsValid(); child = child.NextSibling())
    {
        if (std::strcmp(child.Name(), "m_Script") == 0)
            break;
        const TypeTreeNode& node = child.Node();
        // A negative size cannot be summed, so the position of everything behind this field would
        // be unknown.
        if (node.m_ByteSize < 0)
            return false;
        offset += uint64_t(node.m_ByteSize);
        // A flagged field is followed by padding: if it ends at offset 13, the next one starts at
        // 16.
        if ((node.m_MetaFlag & kAlignBytesFlag) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    // The reference must lie inside the object's own data.
    if (!child.IsValid() || offset + 8 > object.byteSize)
        return false;

    uint8_t bytes[8];
    // byteStart is still relative to the data section here. The reference is two 32-bit values in
    // the file's byte order, which exactly fill the buffer, so the two reads below cannot fail.
    m_Cacher->Read(bytes, m_StartOffset + dataOffset + object.byteStart + offset, sizeof(bytes));
    MetadataReader pair(bytes, bytes + sizeof(bytes), m_BigEndian);
    int32_t fileID, pathID;
    pair.I32(fileID);
    pair.I32(pathID);

    // Reusing an equal reference gives objects of one script the same index, which keeps
    // ReadObjects from splitting their type entry.
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        if (m_ScriptTypes[i].localFileIndex == fileID && m_ScriptTypes[i].localIdentifier == pathID)
        {
            scriptTypeIndex = int16_t(i);
            return true;
        }
    }
    // The index must fit a signed 16-bit field, where -1 means no script. The highest one handed
    // out is 32766.
    if (m_ScriptTypes.size() >= 0x7FFF)
        return false;
    ScriptTypeReference script;
    script.localFileIndex = fileID;
    script.localIdentifier = pathID;
    m_ScriptTypes.push_back(script);
    scriptTypeIndex = int16_t(m_ScriptTypes.size() - 1);
    return true;
}

bool SerializedFile::CheckEngineVersion() const
{
    // Only a file that has objects but no type trees is held to the engine version, as it does not
    // describe its own layouts. Built-in resource files are exempt.
    if (m_Objects.empty() || m_HasTypeTrees || IsBuiltinResourcesFile())
        return true;
    const core::string engineVersion = GetSerializedFileEngineVersion();
    // With a line break, only the text behind it counts and must equal the build revision; without
    // one, the whole string must equal the engine version.
    const size_t lineBreak = m_EngineVersion.find('\n');
    const bool matches = lineBreak != core::string::npos
                             ? m_EngineVersion.substr(lineBreak + 1).compare(GetSerializedFileBuildRevision()) == 0
                             : m_EngineVersion.compare(engineVersion) == 0;
    if (matches)
        return true;
    LogReportFormat(kLogModeError, 0,
                    "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                    GetPathName().c_str(), engineVersion.c_str(), m_EngineVersion.c_str());
    return false;
}

void SerializedFile::SubstituteClassIDs()
{
    // Objects of one stored type move together to one successor entry; an
    // entry per object would copy the layout once for every object.
    dynamic_array<int32_t> successors(m_Types.size(), int32_t(-1), kMemTempAlloc);
    for (SerializedObjectInfo& object : m_Objects)
    {
        const int32_t storedIndex = object.typeIndex;
        // Indexed by the type the object was stored with, and each object is visited once, so
        // entries appended during the loop never need a slot here. -1 means that no move has been
        // recorded for that type.
        if (successors[storedIndex] != -1)
        {
            object.typeIndex = successors[storedIndex];
            continue;
        }
        const SerializedType& type = m_Types[storedIndex];
        const int32_t classID = type.GetClassID();
        int32_t substitute = SubstitutedClassID(classID);
        bool toNoClass = false;
        if (classID == kMonoBehaviourClassID && type.scriptTypeIndex >= 0 &&
            size_t(type.scriptTypeIndex) < m_ScriptTypes.size())
        {
            const ScriptTypeReference& script = m_ScriptTypes[type.scriptTypeIndex];
            // File indices of externals count from 1: index 2 means m_Externals[1], and 0 is no
            // external at all.
            if (script.localFileIndex >= 1 && size_t(script.localFileIndex) <= m_Externals.size() &&
                script.localIdentifier == kBuiltinExtraScriptIdentifier)
            {
                const FileIdentifier& external = m_Externals[script.localFileIndex - 1];
                // Either the path or the GUID is enough to recognise the file.
                if (external.pathName.compare("library/corva default resources") == 0 ||
                    external.guid == kBuiltinExtraResourcesGUID)
                    substitute = kBuiltinExtraScriptClassID;
            }
        }
        else if (classID < -1)
            toNoClass = true;
        // An ID below -1 has no substitute and compares equal to itself, so the flag is needed to
        // send it to an entry without a class.
        if (substitute == classID && !toNoClass)
            continue;
        const TypeRecord* record = toNoClass ? nullptr : FindSerializedClass(substitute);
        // The successor is not tied to a script, hence -1. Appending may move m_Types, so type
        // must not be used after this call.
        object.typeIndex = FindOrCreateType(record, type.stripped, -1, storedIndex);
        successors[storedIndex] = object.typeIndex;
    }
}

// Returns the index of an entry with the given class, stripped flag and script index, or appends
// one. The returned index stays valid as the table grows, but references into m_Types do not.
int32_t SerializedFile::FindOrCreateType(const TypeRecord* record, bool stripped, int16_t scriptTypeIndex,
                                         int32_t baseIndex)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& candidate = m_Types[i];
        if (candidate.type != record || candidate.stripped != stripped || candidate.scriptTypeIndex != scriptTypeIndex)
            continue;
        // When the base belongs to another class, an existing match is passed over and a new entry
        // is made, so that the object keeps the layout it was stored with.
        if (baseIndex < 0 || m_Types[baseIndex].type == record)
            return int32_t(i);
    }

    SerializedType created;
    created.type = record;
    created.stripped = stripped;
    created.scriptTypeIndex = scriptTypeIndex;
    // Without a base, or with one whose hash is not valid, the new entry gets neither hash nor
    // layout.
    if (baseIndex >= 0 && m_Types[baseIndex].typeHash.IsValid())
    {
        const SerializedType& base = m_Types[baseIndex];
        created.typeHash = base.typeHash;
        // The same class reads with the very same layout (a file may split
        // one entry per object); another class gets a copy to compare.
        if (base.tree != nullptr)
            created.tree = base.type == record ? base.tree : CORVA_NEW(TypeTree, kMemTypeTree)(*base.tree);
    }
    m_Types.push_back(created);
    return int32_t(m_Types.size() - 1);
}

const SerializedObjectInfo* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // Bisection works because ReadObjects accepts only strictly ascending identifiers, which also
    // rules out duplicates.
    const SerializedObjectInfo* found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
                         [](const SerializedObjectInfo& object, int64_t id) { return object.localIdentifier < id; });
    // The search stops at the first identifier not below the wanted one: among 2, 5 and 9, looking
    // for 6 lands on 9. The equality test turns that into null.
    return found != m_Objects.end() && found->localIdentifier == localIdentifier ? found : nullptr;
}

int64_t SerializedFile::GetHighestLocalIdentifier() const
{
    // Starting at zero means that an empty table, or one with only negative identifiers, gives 0.
    int64_t highest = 0;
    for (const SerializedObjectInfo& object : m_Objects)
        highest = std::max(highest, object.localIdentifier);
    return highest;
}

int32_t SerializedFile::AddExternal(const FileIdentifier& identifier)
{
    // References grow in blocks of 1,024.
    if (m_Externals.size() == m_Externals.capacity())
        m_Externals.reserve(m_Externals.capacity() + 1024);
    m_Externals.push_back(identifier);
    // The new size is also the one-based index of the added entry, matching how localFileIndex
    // counts: the first external gives 1. Equal identifiers are not merged, so adding one twice
    // gives two indices.
    return int32_t(m_Externals.size());
}
