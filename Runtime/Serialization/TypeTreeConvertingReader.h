#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

class TypeTreeConvertingReader;

// Reads a stored value of another type into the destination; returns true.
typedef bool (*ConversionFunction)(void* data, TypeTreeConvertingReader& reader);

// Orders names by their bytes, compared as unsigned.
struct SerializedNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

// Former names of renamed fields, by (class name, current field name). The
// process-wide registry keeps the pointers it is given (string constants);
// one that copies names owns copies of the former names.
class RenamedFieldRegistry
{
public:
    typedef std::set<const char*, SerializedNameLess, stl_allocator<const char*, kMemSerialization>> NameSet;

    explicit RenamedFieldRegistry(bool copyNames = false) : m_CopyNames(copyNames) {}
    ~RenamedFieldRegistry();
    RenamedFieldRegistry(const RenamedFieldRegistry&) = delete;
    RenamedFieldRegistry& operator=(const RenamedFieldRegistry&) = delete;

    void Register(const char* className, const char* formerName, const char* currentName);
    // Null when nothing is recorded. Takes no lock: engine classes register
    // their renames at start-up, before anything is read.
    const NameSet* Find(const char* className, const char* currentName) const;
    // Appends copies of the former names, under the registry's lock: for
    // callers on any thread at any time.
    void CopyNames(const char* className, const char* currentName, dynamic_array<core::string>& names) const;

private:
    typedef std::pair<const char*, const char*> Key;
    typedef std::map<Key, NameSet, SerializedNameLess, stl_allocator<std::pair<const Key, NameSet>, kMemSerialization>>
        Map;

    Map m_Names;
    bool m_CopyNames;
    mutable Mutex m_Mutex;
};

// The former names of one field, for that field's look-up alone.
struct FormerFieldNames
{
    const char* const* names = nullptr;
    uint32_t count = 0;
};

// Null outside the runtime's lifetime (created at runtime initialisation).
RenamedFieldRegistry* GetRenamedFieldRegistry();
const RenamedFieldRegistry::NameSet* FindRenamedFieldNames(const RenamedFieldRegistry* registry, const char* className,
                                                           const char* currentName);
// Called from class initialisation hooks during engine start-up.
void RegisterRenamedField(const char* className, const char* formerName, const char* currentName);
// Registers the rename under every non-abstract class derived from the base
// (the base included).
void RegisterRenamedFieldInDerivedClasses(const char* baseClassName, const char* formerName, const char* currentName);

// The conversions between primitive types that every stored file may need;
// the persistent manager registers them when it is created.
void RegisterBuiltinTypeTreeConversions();

// Reads an object whose stored layout (type tree) differs from the running
// layout: each field the transfer asks for is found in the stored tree by
// name, read at the position the tree gives it, converted when it was stored
// with another type, or left as it is when it is not stored at all.
//
//     TypeTreeConvertingReader reader;
//     reader.SetupRead(storedRoot, start, size, flags, instanceID).Begin(cacher, start, size);
//     object.VirtualTransfer(reader);   // BeginField("Base", ...) ... EndField()
//     uint64_t end = reader.End();
class TypeTreeConvertingReader : public TransferBase
{
public:
    // BeginField flag: take the stored field whatever its type.
    static constexpr int kAcceptAnyType = 1;

    TypeTreeConvertingReader();

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsConvertingReader() { return true; }

    BlockCacheReader& SetupRead(const TypeTreeCursor& storedRoot, uint64_t dataStart, uint64_t dataSize,
                                TransferOptionFlags flags, int32_t instanceID);
    BlockCacheReader& GetCacheReader() { return m_Cache; }
    // Ends the cache reader; answers the furthest position the reads reached
    // (a field read out of order, or a search for a missing one, moves the
    // cursor back, which must not hide a read past the object's data).
    uint64_t End();
    int32_t GetInstanceID() const { return m_InstanceID; }
    // The stored object's size in bytes.
    uint64_t GetDataSize() const { return m_DataSize; }

    // 0: not stored (nothing pushed, no EndField); 1: read it normally; 2: a
    // fixed run of bytes readable by position; -1: stored with another type,
    // *conversion receives the registered conversion or null.
    int BeginField(const char* name, const char* typeName, ConversionFunction* conversion, int flags);
    void EndField();
    // The next field begun at the current depth is found under its name or
    // one of these, and under no name registered for its class (a script
    // field's former names are its own); that look-up consumes them. Null
    // clears them.
    void SetNextFieldFormerNames(const FormerFieldNames* names);
    // Inside an array begun with BeginArray: looks its "data" element up
    // once as typeName (flags as for BeginField). When the stored elements
    // are fixed-size runs, answers true with the element begun:
    // MoveToFixedSizeElement(i) then places the reader at element i without
    // a look-up, and EndField ends it. Otherwise answers false with nothing
    // begun: the elements are then looked up one by one.
    bool BeginFixedSizeElements(const char* typeName, int flags);
    void MoveToFixedSizeElement(int32_t index);
    // The same for count plain elements of elementSize bytes: read into data
    // in one run (each swapped under the other-byte-order flag), nothing left
    // begun; false, reading nothing, when they are stored otherwise.
    bool ReadFixedSizeElements(const char* typeName, void* data, int32_t count, size_t elementSize);
    // 0 when the array is not stored; otherwise 1 with the stored count in
    // count (unchanged when the count cannot be read).
    int BeginArray(const char* name, const char* typeName, int32_t& count);
    void EndArray();

    void SetVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool IsVersion(int32_t version) const;
    bool IsVersionAtMost(int32_t version) const;
    void SetExpectedTypeName(const char* typeName);
    bool DidReadLastField() const { return m_DidReadLastField; }

    // The position after one stored node's data.
    uint64_t SkipNode(const TypeTreeCursor& node, uint64_t position);
    // The stored node of the field begun last (empty before the root).
    TypeTreeCursor GetCurrentStoredNode() const { return m_Nodes.empty() ? TypeTreeCursor() : m_Nodes.back().node; }
    // The current entry is an array node: whether count elements can lie in
    // the data that remains; reports the corrupted data otherwise.
    bool StoredCountFits(int32_t count);

    // The field's value is changed exactly when this answers true (found and
    // read, or converted).
    template <class T> bool Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferMetaFlags)
    {
        return TransferField(data, name, SerializeTraits<T>::GetTypeString(&data), FieldFlags<T>());
    }
    template <class T> bool TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags)
    {
        return TransferField(data, name, typeName, FieldFlags<T>());
    }
    bool Transfer(StreamingInfo& value, const char* name, TransferMetaFlags = kNoTransferMetaFlags)
    {
        return TransferStreamingInfo(name, value);
    }

    // Reads the current field's stored bytes as a T, swapped under the
    // other-byte-order flag. Conversion functions read the stored value so.
    template <class T> void TransferBasicData(T& data)
    {
        const uint64_t position = CurrentEntry().position;
        if constexpr (std::is_same_v<T, bool>)
        {
            // A corrupt file may hold any byte; a bool may only hold 0 or 1.
            uint8_t byte = 0;
            m_Cache.ReadAt1(&byte, position);
            data = byte != 0;
        }
        else if constexpr (sizeof(T) == 1)
            m_Cache.ReadAt1(&data, position);
        else if constexpr (sizeof(T) == 2)
            m_Cache.ReadAt2(&data, position);
        else if constexpr (sizeof(T) == 4)
            m_Cache.ReadAt4(&data, position);
        else
        {
            static_assert(sizeof(T) == 8, "no serialized scalar of this size");
            m_Cache.ReadAt8(&data, position);
        }
        if constexpr (sizeof(T) > 1)
            if (ConvertEndianness())
                SwapBytes(&data, sizeof(T));
    }

    template <class Container> void TransferSTLStyleArray(Container& data, TransferMetaFlags);

    void TransferTypeless(uint32_t* byteSize, const char* name, TransferMetaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(uint32_t byteSize, void* data);
    bool TransferStreamingInfo(const char* name, StreamingInfo& value);

    // Alignment is part of the stored tree: positions already account for it.
    void Align() {}

    static void RegisterConversion(const char* storedType, const char* expectedType, ConversionFunction function);
    static ConversionFunction FindConversion(const char* storedType, const char* expectedType);

    static void SwapBytes(void* data, size_t size);

private:
    struct NodeEntry
    {
        TypeTreeCursor node;
        const char* expectedType;
        uint64_t position;
        int32_t expectedVersion;
        TypeTreeCursor searchCursor;
        uint64_t searchPosition;
    };
    struct ArrayEntry
    {
        int32_t counter;
        int64_t cachedPosition;
        int32_t cachedIndex;
        // The node-stack depth of the array's own entry.
        size_t depth;
        // Where fixed-size elements begin, and their size.
        uint64_t fixedStart;
        uint64_t fixedSize;
    };

    template <class T> static constexpr int FieldFlags()
    {
        // A container may be stored under another array type name.
        if constexpr (requires { typename SerializeTraits<T>::element_type; } && !std::is_same_v<T, core::string>)
            return kAcceptAnyType;
        else
            return 0;
    }

    template <class T> bool TransferField(T& data, const char* name, const char* typeName, int flags)
    {
        ConversionFunction conversion = nullptr;
        const int found = BeginField(name, typeName, &conversion, flags);
        if (found == 0)
            return false;
        bool assigned = true;
        if (found < 0)
            assigned = conversion != nullptr && conversion(&data, *this);
        else
            SerializeTraits<T>::Transfer(data, *this);
        EndField();
        return assigned;
    }

    NodeEntry& CurrentEntry() { return m_Nodes.back(); }
    // Searches the parent's children from its search cursor, then all of them
    // under the requested and the former names.
    bool FindChild(const NodeEntry& parent, const char* name, const FormerFieldNames* former, TypeTreeCursor& child,
                   uint64_t& position);
    uint64_t DataEnd() const { return m_DataStart + m_DataSize; }
    // Reads count plain elements at position in one run.
    void ReadElements(void* data, uint64_t position, uint64_t count, uint64_t elementSize);

    int32_t m_InstanceID;
    BlockCacheReader m_Cache;
    TypeTreeCursor m_OldBaseType;
    uint64_t m_DataStart;
    uint64_t m_DataSize;
    uint64_t m_Furthest;
    dynamic_array<NodeEntry> m_Nodes;
    dynamic_array<ArrayEntry> m_Arrays;
    const FormerFieldNames* m_NextFormerNames;
    size_t m_NextFormerDepth;
    bool m_DidReadLastField;
};

template <class Container> void TypeTreeConvertingReader::TransferSTLStyleArray(Container& data, TransferMetaFlags)
{
    typedef ArrayTraits<Container> Traits;
    typedef typename Traits::element_type Element;

    // Without a readable stored count an array keeps its size; a map or set
    // is read empty.
    int32_t count = Traits::kAssociative ? 0 : static_cast<int32_t>(data.size());
    if (BeginArray(CommonString("Array"), CommonString("Array"), count) == 0)
        return;
    if (!StoredCountFits(count))
        count = 0;

    if constexpr (!Traits::kAssociative)
    {
        Traits::Resize(data, static_cast<size_t>(count), m_MemLabel);
        if (count != 0)
        {
            Element* elements = Traits::Data(data);
            ConversionFunction conversion = nullptr;
            const int probe = BeginField(CommonString("data"), SerializeTraits<Element>::GetTypeString(elements),
                                         &conversion, FieldFlags<Element>());
            m_Arrays.back().counter = 0;
            if (probe == 2)
            {
                // Fixed-size elements of the expected type: by position.
                const uint64_t start = CurrentEntry().position;
                const uint64_t elementSize = static_cast<uint64_t>(CurrentEntry().node.Node().m_ByteSize);
                if (SerializeTraits<Element>::IsBasicType() && elementSize == sizeof(Element))
                {
                    ReadElements(elements, start, static_cast<uint64_t>(count), elementSize);
                    m_Arrays.back().counter = count;
                }
                else
                {
                    for (int32_t i = 0; i < count; ++i)
                    {
                        NodeEntry& entry = CurrentEntry();
                        entry.position = start + uint64_t(i) * elementSize;
                        entry.searchPosition = entry.position;
                        entry.searchCursor = entry.node.FirstChild();
                        m_Arrays.back().counter++;
                        SerializeTraits<Element>::Transfer(elements[i], *this);
                    }
                }
                EndField();
            }
            else
            {
                if (probe != 0)
                    EndField();
                for (int32_t i = 0; i < count; ++i)
                    Transfer(elements[i], CommonString("data"));
            }
        }
    }
    else
    {
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, CommonString("data"));
            Traits::Insert(data, std::move(element));
        }
    }
    EndArray();
}
