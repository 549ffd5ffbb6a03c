/*
 * Collects live objects and raw byte blocks, then lays them out as one serialized file in the
 * version and byte order of the settings. The Add methods only queue; SerializePending later turns
 * the queue into types and sorted object entries, and WriteToMemory or the getters trigger it.
 * References between objects become file index and local identifier pairs through a table filled
 * by the Add calls, so whatever an object refers to has to be registered before serialization.
 * Object bytes are produced in host order and swapped afterwards by walking the type tree that
 * describes them. Two free functions give the byte stream and the layout of a single object
 * without a file.
 */
#include "tools/DataBuilder/SerializedFileWriter.h"

#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <algorithm>
#include <cstring>

namespace
{
// The flags the reader builds the running layout with, so that stored trees
// of current classes compare equal.
constexpr TransferOptionFlags kLayoutFlags = kSerializedFileOpenedFlag | 0x2000;
constexpr uint32_t kObjectAlignment = 8;
constexpr uint32_t kDataAlignment = 16;

// Rounds up to a multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16. The sum is
// made in 64 bits and then cut to 32, the width of the file's offsets.
uint32_t AlignUp(uint64_t value, uint32_t alignment)
{
    return uint32_t((value + alignment - 1) / alignment * alignment);
}

// Bytes in the file's byte order.
class Encoder
{
public:
    // Appends to the caller's vector and keeps a reference to it, so the vector must outlive the
    // encoder.
    Encoder(std::vector<uint8_t>& out, bool bigEndian) : m_Out(out), m_BigEndian(bigEndian) {}

    void U8(uint8_t v) { m_Out.push_back(v); }
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void U64(uint64_t v) { Put(v, 8); }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v) { U64(uint64_t(v)); }
    // Strings are stored without a length; the closing zero is what ends them.
    void Text(const std::string& text)
    {
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        m_Out.push_back(0);
    }
    void Text(const char* text) { m_Out.insert(m_Out.end(), text, text + std::strlen(text) + 1); }
    void Zeros(size_t count) { m_Out.insert(m_Out.end(), count, 0); }
    // To a multiple of 4 from the start of the buffer.
    void Align() { Zeros((4 - m_Out.size() % 4) % 4); }
    // Each 64-bit half goes out as two 32-bit words, low word first in both byte orders; only the
    // bytes inside a word follow the file's order. A half of 0x1122334455667788 in a big-endian
    // file is 55 66 77 88 11 22 33 44.
    void Hash(const Hash128& hash)
    {
        U32(uint32_t(hash.u64[0]));
        U32(uint32_t(hash.u64[0] >> 32));
        U32(uint32_t(hash.u64[1]));
        U32(uint32_t(hash.u64[1] >> 32));
    }
    void Guid(const GUID& guid)
    {
        for (uint32_t word : guid.data)
            U32(word);
    }
    // Raw copy: nothing is swapped, whatever the byte order.
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), p, p + size);
    }

    bool BigEndian() const { return m_BigEndian; }
    std::vector<uint8_t>& Out() { return m_Out; }

private:
    // Emits the lowest width bytes of v. 0x0102 with width 2 gives 02 01 in a little-endian file
    // and 01 02 in a big-endian one.
    void Put(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_Out.push_back(uint8_t(m_BigEndian ? v >> (8 * (width - 1 - i)) : v >> (8 * i)));
    }

    std::vector<uint8_t>& m_Out;
    bool m_BigEndian;
};

// For the header, whose numbers are big-endian even when the rest of the file is not.
void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The flat form of a tree: both counts, one 24-byte record per node, then the string buffer.
// Nesting is kept only by each node's level, so the node order must not change. Type and name go
// out as the 32-bit values the node holds, not as text.
void WriteTreeBlob(Encoder& out, const TypeTree& tree)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    out.U32(uint32_t(nodes.size()));
    out.U32(uint32_t(strings.size()));
    for (const TypeTreeNode& node : nodes)
    {
        out.U16(node.m_Version);
        out.U8(node.m_Level);
        out.U8(node.m_IsArray);
        out.U32(node.m_Type);
        out.U32(node.m_Name);
        out.I32(node.m_ByteSize);
        out.I32(node.m_Index);
        out.U32(node.m_MetaFlag);
    }
    out.Bytes(strings.data(), strings.size());
}

// The older, recursive form: each node spells out its type and name and is followed by its child
// count and the children themselves. Version 2 has four more bytes after the size, and version 3
// lacks the index and the meta flag.
void WriteTreeNode(Encoder& out, const TypeTreeCursor& node, uint32_t version)
{
    const TypeTreeNode& record = node.Node();
    out.Text(node.Type());
    out.Text(node.Name());
    out.I32(record.m_ByteSize);
    if (version == 2)
        out.Zeros(4);
    if (version != 3)
        out.I32(record.m_Index);
    out.I32(record.m_IsArray);
    out.I32(record.m_Version);
    if (version != 3)
        out.U32(record.m_MetaFlag);
    int32_t children = 0;
    // The count precedes the children in the stream, so they are walked once to count and again to
    // write.
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        ++children;
    out.I32(children);
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        WriteTreeNode(out, child, version);
}

// Hashes the flat form, encoded little-endian whatever the file's order, so that one layout has
// the same hash in files of either order.
Hash128 HashTypeTree(const TypeTree& tree)
{
    std::vector<uint8_t> bytes;
    Encoder encoder(bytes, false);
    WriteTreeBlob(encoder, tree);
    Hash128 hash;
    SpookyHash128(bytes.data(), bytes.size(), &hash.u64[0], &hash.u64[1]);
    // A computed hash that would count as invalid is altered, so that a type with a tree has a
    // valid hash.
    if (!hash.IsValid())
        hash.u64[0] = 1;
    return hash;
}

// Walks one node's data from position; false when it runs past the end.
bool SwapNode(const TypeTreeCursor& node, std::vector<uint8_t>& data, size_t& position)
{
    const TypeTreeNode& record = node.Node();
    // A packed colour keeps its byte order in either file order; the float
    // colour of the same type name has four children.
    const TypeTreeCursor first = node.FirstChild();
    if (first.IsValid() && !first.NextSibling().IsValid() && std::strcmp(node.Type(), "ColorRGBA") == 0 &&
        std::strcmp(first.Name(), "rgba") == 0)
    {
        // The position is compared first because the unsigned subtraction would wrap once
        // alignment has moved it past the end.
        if (position > data.size() || data.size() - position < 4)
            return false;
        position += 4;
    }
    else if (record.m_IsArray != 0)
    {
        // An array node has two children: the element count, and the element layout that is
        // repeated count times.
        TypeTreeCursor sizeNode = node.FirstChild();
        TypeTreeCursor element = sizeNode.IsValid() ? sizeNode.NextSibling() : TypeTreeCursor();
        if (!element.IsValid() || data.size() - position < 4 || position > data.size())
            return false;
        // The count is taken before its bytes are swapped, as the loop below needs the host value.
        // On a little-endian host a count of 3 is read from 03 00 00 00 and left as 00 00 00 03.
        uint32_t count;
        std::memcpy(&count, data.data() + position, 4);
        const uint32_t swapped = __builtin_bswap32(count);
        std::memcpy(data.data() + position, &swapped, 4);
        position += 4;
        // An empty array consumes just its count. A count too large for the data ends in false at
        // the first element that does not fit.
        for (uint32_t i = 0; i < count; ++i)
            if (!SwapNode(element, data, position))
                return false;
    }
    else if (TypeTreeCursor child = node.FirstChild(); child.IsValid())
    {
        // A structure's own byte size is not used; its length is the sum of what its children
        // consume.
        for (; child.IsValid(); child = child.NextSibling())
            if (!SwapNode(child, data, position))
                return false;
    }
    else
    {
        // A leaf. Sizes 2, 4 and 8 are reversed as single numbers; other sizes, single bytes among
        // them, are stepped over unchanged.
        const int32_t size = record.m_ByteSize;
        if (size < 0 || position > data.size() || data.size() - position < size_t(size))
            return false;
        uint8_t* p = data.data() + position;
        if (size == 2 || size == 4 || size == 8)
            std::reverse(p, p + size);
        position += size_t(size);
    }
    // Padding is counted from the start of the object's data and applies after each kind of node.
    // A count and five one-byte elements from position 0 end at 9, and the next node starts at 12.
    // This may step past the end, which the next node or the caller detects.
    if ((record.m_MetaFlag & kAlignBytesFlag) != 0)
        position = AlignUp(position, 4);
    return true;
}
} // namespace

// Swaps in place from host order to the other order. It does not undo itself, since array counts
// are read as host values. Bytes left over after the last node are accepted; a layout that needs
// more than the data holds gives false, including padding missing at the very end.
bool SwapObjectDataByteOrder(const TypeTree& tree, std::vector<uint8_t>& data)
{
    size_t position = 0;
    return SwapNode(tree.Root(), data, position) && position <= data.size();
}

// While objects are written, references translate through the writer's own
// tables; everything else goes on to the persistent manager that was there.
class SerializedFileWriter::ReferenceTranslator : public PersistentManagerInterface
{
public:
    // The previous manager is fetched in the initializer list, before the body replaces it. The
    // table is held by reference and must outlive the translator.
    explicit ReferenceTranslator(const std::vector<Reference>& references)
        : m_References(references), m_Previous(GetPersistentManagerInterface())
    {
        SetPersistentManagerInterface(this);
    }
    // Restoring in the destructor ties the replacement to a scope, so that leaving
    // SerializePending by whatever way puts the old manager back.
    ~ReferenceTranslator() override { SetPersistentManagerInterface(m_Previous); }

    Object* LoadObject(int32_t instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->LoadObject(instanceID) : nullptr;
    }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override
    {
        if (m_Previous != nullptr)
            m_Previous->MakeObjectUnpersistent(instanceID, mode);
    }
    bool IsObjectAvailable(int32_t instanceID) override
    {
        return m_Previous != nullptr && m_Previous->IsObjectAvailable(instanceID);
    }
    Object* FindLoadedObjectThreadSafe(int32_t instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->FindLoadedObjectThreadSafe(instanceID) : nullptr;
    }
    Object* FindOrLoadObjectThreadSafe(int32_t instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->FindOrLoadObjectThreadSafe(instanceID) : nullptr;
    }
    void InstanceIDToLocalIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& out) override
    {
        // An instance ID with no entry in the table ends up with the same default identifier as ID
        // 0, without a report. An object that was never registered is therefore written like a
        // null reference.
        out = LocalSerializedObjectIdentifier();
        if (instanceID == 0)
            return;
        // The first entry wins when an instance ID was registered twice, so the order of the Add
        // calls matters then.
        for (const Reference& reference : m_References)
        {
            if (reference.instanceID == instanceID)
            {
                out.localSerializedFileIndex = reference.localFileIndex;
                out.localIdentifierInFile = reference.localIdentifier;
                return;
            }
        }
    }
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        // Only the writing direction uses the writer's table; the way back is left to the previous
        // manager.
        return m_Previous != nullptr ? m_Previous->LocalIdentifierToInstanceID(identifier) : 0;
    }

private:
    const std::vector<Reference>& m_References;
    PersistentManagerInterface* m_Previous;
};

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterSettings& settings) : m_Settings(settings)
{
    // Without a version in the settings the file carries that of the running engine.
    if (m_Settings.engineVersion.empty())
        m_Settings.engineVersion = GetSerializedFileEngineVersion().c_str();
}

SerializedFileWriter::~SerializedFileWriter() {}

// Keeps only the object's address. The object must stay alive until it is serialized, and changes
// made to it before then still reach the file.
void SerializedFileWriter::AddObject(Object& object, int64_t localIdentifier, int16_t scriptTypeIndex)
{
    PendingObject pending;
    pending.object = &object;
    pending.localIdentifier = localIdentifier;
    pending.scriptTypeIndex = scriptTypeIndex;
    m_Pending.push_back(std::move(pending));
    // Registered at once under file index 0, this file, so objects can refer to each other in
    // whichever order they were added.
    m_References.push_back(Reference{object.GetInstanceID(), 0, localIdentifier});
}

// Takes bytes that are already serialized. They are stored as given, so they must already be in
// the file's byte order. The entry has no instance ID, so no reference is registered for it.
void SerializedFileWriter::AddRawObject(int64_t localIdentifier, int32_t classID, const std::vector<uint8_t>& data,
                                        std::shared_ptr<TypeTree> tree, int16_t scriptTypeIndex)
{
    PendingObject pending;
    pending.localIdentifier = localIdentifier;
    pending.scriptTypeIndex = scriptTypeIndex;
    pending.rawClassID = classID;
    pending.rawData = data;
    pending.rawTree = std::move(tree);
    m_Pending.push_back(std::move(pending));
}

int32_t SerializedFileWriter::AddExternal(const std::string& pathName, const GUID& guid, int32_t type)
{
    m_Externals.push_back(External{pathName, type, guid});
    // The size after the push makes the index count from 1: the first external file is 1, because
    // 0 stands for this file.
    return int32_t(m_Externals.size());
}

// Makes references to instanceID point into another file. It has to be called before the objects
// that hold such references are serialized, as later entries do not change bytes already made.
void SerializedFileWriter::AddExternalObject(int32_t instanceID, int32_t localFileIndex, int64_t localIdentifier)
{
    m_References.push_back(Reference{instanceID, localFileIndex, localIdentifier});
}

int16_t SerializedFileWriter::AddScriptType(int32_t localFileIndex, int64_t localIdentifier)
{
    m_ScriptTypes.push_back(ScriptType{localFileIndex, localIdentifier});
    // Counts from 0, unlike the external files, and does not look for an equal entry: adding the
    // same script twice gives two.
    return int16_t(m_ScriptTypes.size() - 1);
}

std::vector<SerializedFileWriter::Type>& SerializedFileWriter::GetTypes()
{
    // Serializes first so that the list covers all that was added. The caller gets the writer's
    // own list, and edits to it go into the file.
    SerializePending();
    return m_Types;
}

std::vector<SerializedFileWriter::ObjectEntry>& SerializedFileWriter::GetObjects()
{
    // The list comes back sorted by local identifier. Nothing sorts it again until further objects
    // are added, so edits have to keep that order.
    SerializePending();
    return m_Objects;
}

int32_t SerializedFileWriter::FindOrAddType(int32_t classID, int16_t scriptTypeIndex,
                                            const std::shared_ptr<TypeTree>& tree)
{
    // Files below 16 name types by class ID, so they get one type per class;
    // from 17 the script type index belongs to the type.
    const bool byScript = m_Settings.version >= kSerializedFileVersionTypeScriptIndex;
    // Two components of class MonoBehaviour with script type indices 0 and 1 share one type below
    // version 17 and get two types from it on. When a type is found, the tree passed in is
    // ignored: the first one stays.
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].classID == classID && (!byScript || m_Types[i].scriptTypeIndex == scriptTypeIndex))
            return int32_t(i);
    Type type;
    type.classID = classID;
    type.scriptTypeIndex = byScript ? scriptTypeIndex : -1;
    type.tree = tree;
    if (tree != nullptr)
        type.typeHash = HashTypeTree(*tree);
    m_Types.push_back(type);
    return int32_t(m_Types.size() - 1);
}

void SerializedFileWriter::SerializePending()
{
    // Lets the getters and the write methods call this freely; without new objects nothing is done
    // again.
    if (m_Pending.empty())
        return;
    // Has to exist before the first transfer and stay until the last, since references are
    // translated while the objects write themselves.
    ReferenceTranslator translator(m_References);
    for (PendingObject& pending : m_Pending)
    {
        // No object means a raw entry: its bytes and tree are taken over without a transfer.
        if (pending.object == nullptr)
        {
            ObjectEntry entry;
            entry.localIdentifier = pending.localIdentifier;
            entry.typeIndex = FindOrAddType(pending.rawClassID, pending.scriptTypeIndex, pending.rawTree);
            entry.classID = int16_t(pending.rawClassID);
            entry.scriptTypeIndex = pending.scriptTypeIndex;
            entry.data = std::move(pending.rawData);
            m_Objects.push_back(std::move(entry));
            continue;
        }
        Object& object = *pending.object;
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
        // The same tree serves as the stored layout, the source of the type hash and the guide for
        // swapping.
        GenerateTypeTree(object, *tree, kLayoutFlags);
        // A class without serialized fields never opens its root: name it, so
        // that the stored tree is well formed.
        if (tree->GetNodes().size() == 1 && tree->GetStringBuffer().empty())
        {
            tree->SetFieldName(tree->Root(), CommonString("Base"));
            tree->SetTypeName(tree->Root(), object.GetType()->className);
        }

        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kTransferFileData);
        writer.GetCacheWriter().Begin(cacher);
        object.VirtualTransfer(writer);
        // The bytes may be read only after this call has finished the stream.
        writer.GetCacheWriter().CompleteWriting();

        ObjectEntry entry;
        entry.localIdentifier = pending.localIdentifier;
        const int32_t classID = object.GetType()->persistentTypeID;
        entry.typeIndex = FindOrAddType(classID, pending.scriptTypeIndex, tree);
        entry.classID = int16_t(classID);
        entry.scriptTypeIndex = pending.scriptTypeIndex;
        entry.data.assign(bytes.begin(), bytes.end());
        // The transfer wrote host order, so a big-endian file needs this extra pass. An object
        // whose data does not match its tree is reported but still added.
        if (m_Settings.bigEndian && !SwapObjectDataByteOrder(*tree, entry.data))
            LogReportFormat(kLogModeError, 0, "The data of object %lld does not fit its layout; left unswapped.",
                            static_cast<long long>(pending.localIdentifier));
        m_Objects.push_back(std::move(entry));
    }
    // Only the queue is emptied. References and script types stay, so objects added later can
    // still refer to earlier ones. With equal identifiers, the stable sort keeps the order of
    // adding.
    m_Pending.clear();
    // Readers find objects by bisecting the table on the identifier.
    std::stable_sort(m_Objects.begin(), m_Objects.end(),
                     [](const ObjectEntry& a, const ObjectEntry& b) { return a.localIdentifier < b.localIdentifier; });
}

// Data and metadata are built in separate buffers because the header and the offsets need their
// sizes. The output is first touched once both are complete, so a false return leaves it as it
// was.
bool SerializedFileWriter::WriteToMemory(std::vector<uint8_t>& out)
{
    SerializePending();
    const uint32_t version = m_Settings.version;
    if (version == kUnsupportedSerializedFileVersion || version > kCurrentSerializedFileVersion)
        CORVA_REPORT_RETURN(false, kLogModeError, "Serialized file version %u cannot be written.", version);
    // Versions without the flag byte cannot say that trees are absent, so there they are written
    // whatever the setting.
    const bool typeTrees = version < kSerializedFileVersionTypeTreeFlag || m_Settings.typeTrees;

    // Object data, each object on an 8-byte boundary from the data start.
    std::vector<uint8_t> data;
    std::vector<uint32_t> starts;
    // Objects of 5 and 3 bytes start at 0 and 8 and make 11 bytes of data; the last one is not
    // padded.
    for (const ObjectEntry& object : m_Objects)
    {
        data.resize(AlignUp(data.size(), kObjectAlignment), 0);
        starts.push_back(uint32_t(data.size()));
        data.insert(data.end(), object.data.begin(), object.data.end());
    }
    // Below version 9 the data follows the header and byte starts count from the file's start.
    const uint32_t oldDataBase = AlignUp(kSerializedFileHeaderSize, kObjectAlignment);
    const bool metadataAtStart = version >= kSerializedFileVersionMetadataAtStart;

    std::vector<uint8_t> metadata;
    Encoder meta(metadata, m_Settings.bigEndian);
    // The old metadata opens with its own byte-order flag, a single byte that reads the same in
    // either order.
    if (!metadataAtStart)
        meta.U8(m_Settings.bigEndian ? 1 : 0);
    if (version >= kSerializedFileVersionEngineVersion)
        meta.Text(m_Settings.engineVersion);
    if (version >= kSerializedFileVersionTargetPlatform)
        meta.I32(m_Settings.targetPlatform);
    if (version >= kSerializedFileVersionTypeTreeFlag)
        meta.U8(typeTrees ? 1 : 0);

    meta.I32(int32_t(m_Types.size()));
    for (const Type& type : m_Types)
    {
        meta.I32(type.classID);
        if (version >= kSerializedFileVersionTypeIndex)
            meta.U8(type.stripped ? 1 : 0);
        if (version >= kSerializedFileVersionTypeScriptIndex)
            meta.I16(type.scriptTypeIndex);
        if (version >= kSerializedFileVersionTypeTreeFlag)
        {
            // Only these types carry the extra script hash. Nothing in the stream marks its
            // presence, so a reader has to decide by the same test.
            const bool scriptClass = type.classID == kMonoBehaviourClassID || type.classID == -1 ||
                                     (version < kSerializedFileVersionTypeIndex && type.classID < 0);
            if (scriptClass)
                meta.Hash(type.scriptID);
            meta.Hash(type.typeHash);
        }
        if (typeTrees)
        {
            // A type without layout still stores a well-formed tree: its root.
            TypeTree rootOnly(kMemTypeTree);
            rootOnly.SetFieldName(rootOnly.Root(), CommonString("Base"));
            rootOnly.SetTypeName(rootOnly.Root(), "");
            const TypeTree& tree = type.tree != nullptr ? *type.tree : rootOnly;
            if (SerializedFileUsesTypeTreeBlob(version))
                WriteTreeBlob(meta, tree);
            else
                WriteTreeNode(meta, tree.Root(), version);
        }
    }
    if (version >= kSerializedFileVersionEngineVersion && version <= kSerializedFileVersionLastTypeReserved)
        meta.Zeros(4);

    // From version 9 data starts at the data offset, before it at the file's start.
    const uint32_t startBias = metadataAtStart ? 0 : oldDataBase;
    meta.I32(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const ObjectEntry& object = m_Objects[i];
        // Both lists can be edited through the getters, so the index is checked before it is used
        // for a lookup.
        const bool typed = object.typeIndex >= 0 && size_t(object.typeIndex) < m_Types.size();
        if (version >= kSerializedFileVersionLargeIdentifiers)
        {
            // Padding counts from the start of the metadata, not of the file: at 41 bytes, three
            // zeros bring the identifier to 44.
            meta.Align();
            meta.I64(object.localIdentifier);
        }
        else
        {
            // The value must survive the trip through 32 bits: 2147483648 would come back as
            // -2147483648 and is refused.
            if (object.localIdentifier != int64_t(int32_t(object.localIdentifier)))
                CORVA_REPORT_RETURN(false, kLogModeError,
                                    "Local identifier %lld does not fit the 32 bits of version %u.",
                                    static_cast<long long>(object.localIdentifier), version);
            meta.I32(int32_t(object.localIdentifier));
        }
        // The starts were recorded in the order of the object list, so the same index fits both.
        meta.U32(startBias + starts[i]);
        meta.U32(uint32_t(object.data.size()));
        if (version >= kSerializedFileVersionTypeIndex)
            meta.I32(object.typeIndex);
        else
            meta.I32(typed ? m_Types[object.typeIndex].classID : object.classID);
        if (version < kSerializedFileVersionTypeIndex)
            meta.I16(object.classID);
        // Two bytes stand here in each version below the one that moved the script type index into
        // the type: zeros before script types existed, the index after that.
        if (version < kSerializedFileVersionScriptTypes)
            meta.Zeros(2);
        if (version >= kSerializedFileVersionScriptTypes && version < kSerializedFileVersionTypeScriptIndex)
            meta.I16(object.scriptTypeIndex);
        if (version >= kSerializedFileVersionObjectStripped && version < kSerializedFileVersionTypeScriptIndex)
            meta.U8(object.stripped ? 1 : 0);
    }

    if (version >= kSerializedFileVersionScriptTypes)
    {
        meta.I32(int32_t(m_ScriptTypes.size()));
        // Objects and types name these entries by position, so the order is that of the
        // AddScriptType calls.
        for (const ScriptType& script : m_ScriptTypes)
        {
            meta.I32(script.localFileIndex);
            if (version >= kSerializedFileVersionLargeIdentifiers)
            {
                meta.Align();
                meta.I64(script.localIdentifier);
            }
            else
                meta.I32(int32_t(script.localIdentifier));
        }
    }

    meta.I32(int32_t(m_Externals.size()));
    // Order matters here too: references hold the position plus one, as AddExternal returned it.
    for (const External& external : m_Externals)
    {
        if (version >= kSerializedFileVersionExternalLeadingString)
            meta.Text("");
        if (version >= kSerializedFileVersionExternalGUID)
        {
            meta.Guid(external.guid);
            meta.I32(external.type);
        }
        meta.Text(external.pathName);
    }
    if (version >= kSerializedFileVersionExternalGUID)
        meta.Text(m_Settings.userInformation);

    // Bytes that no field below sets stay zero.
    uint8_t header[kSerializedFileHeaderSize] = {};
    out.clear();
    if (metadataAtStart)
    {
        // Header and metadata of 100 bytes together put the data at 112.
        const uint32_t dataOffset = AlignUp(kSerializedFileHeaderSize + metadata.size(), kDataAlignment);
        const uint32_t fileSize = dataOffset + uint32_t(data.size());
        PutBigEndian32(header + 0, uint32_t(metadata.size()));
        PutBigEndian32(header + 4, fileSize);
        PutBigEndian32(header + 8, version);
        PutBigEndian32(header + 12, dataOffset);
        header[16] = m_Settings.bigEndian ? 1 : 0;
        out.insert(out.end(), header, header + sizeof(header));
        out.insert(out.end(), metadata.begin(), metadata.end());
        // Fills the gap with zeros so that the data really starts at the offset named in the
        // header.
        out.resize(dataOffset, 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    else
    {
        // This start is not stored, but the file size less the metadata size gives it.
        const uint32_t metadataStart = oldDataBase + uint32_t(data.size());
        const uint32_t fileSize = metadataStart + uint32_t(metadata.size());
        PutBigEndian32(header + 0, uint32_t(metadata.size()));
        PutBigEndian32(header + 4, fileSize);
        PutBigEndian32(header + 8, version);
        header[16] = m_Settings.bigEndian ? 1 : 0;
        out.insert(out.end(), header, header + sizeof(header));
        // Pads the header to the base that was added to each object's start above.
        out.resize(oldDataBase, 0);
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), metadata.begin(), metadata.end());
    }
    return true;
}

bool SerializedFileWriter::WriteToFile(const char* path)
{
    std::vector<uint8_t> bytes;
    // Building comes before opening, so a file that cannot be built leaves the path untouched.
    if (!WriteToMemory(bytes))
        return false;
    // Through the engine's file system, so that memory files can be built too.
    File file;
    if (!file.Open(path, kFilePermissionWrite))
        CORVA_REPORT_RETURN(false, kLogModeError, "Could not create the serialized file '%s'.", path);
    const bool written = file.Write(bytes.data(), bytes.size());
    // Close stands first in the test so that it also runs after a failed write; a failing close
    // counts as a failed write too.
    if (!file.Close() || !written)
        CORVA_REPORT_RETURN(false, kLogModeError, "Could not write the serialized file '%s'.", path);
    return true;
}

// Serializes one object on its own. No translator is installed, so references go through whichever
// manager is current. The writer is made without the file data flag, which matches the plain
// options BuildObjectTypeTree uses.
std::vector<uint8_t> WriteObjectStreamBytes(Object& object, bool bigEndian)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    object.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // The tree is built only for swapping; host order needs none.
    if (bigEndian)
        SwapObjectDataByteOrder(*BuildObjectTypeTree(object), out);
    return out;
}

// The object describes itself: the same transfer that writes its fields runs against a builder
// that records them. SerializePending uses GenerateTypeTree with the layout flags instead, so this
// tree is not the one stored in files.
std::shared_ptr<TypeTree> BuildObjectTypeTree(Object& object)
{
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    object.VirtualTransfer(builder);
    return tree;
}
