/*
 * Reads objects whose stored layout may differ from the one the code expects. BeginField looks a
 * requested field up by name in the stored type tree, finds its byte position by skipping the
 * siblings before it, and pushes an entry that EndField pops. When the stored type differs, the
 * caller can get a conversion function that reads the old form and writes the new one. Arrays add
 * a second stack that counts elements. SetupRead must prepare both stacks for each object, and the
 * registries of conversions and renamed fields can be filled only after runtime initialisation.
 */
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr uint32_t kNotPlainRun = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;

// The key is the stored type name, then the expected one. Only the pointers are kept, so
// registered names must outlive the map.
typedef std::pair<const char*, const char*> TypePair;
typedef std::map<TypePair, ConversionFunction, SerializedNameLess,
                 stl_allocator<std::pair<const TypePair, ConversionFunction>, kMemSerialization>>
    ConversionMap;

StaticLabelledContainer<ConversionMap>
    s_Conversions("TypeTreeConversions", "", kMemSerialization, alignof(ConversionMap),
                  StaticLabelledContainer<ConversionMap>::kCreateAtRuntimeInitialize);
StaticLabelledContainer<RenamedFieldRegistry>
    s_RenamedFields("RenamedFieldRegistry", "", kMemSerialization, alignof(RenamedFieldRegistry),
                    StaticLabelledContainer<RenamedFieldRegistry>::kCreateAtRuntimeInitialize);

// Names inside the common-string table are equal exactly when their pointers are.
bool SameName(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (IsCommonStringPointer(a) && IsCommonStringPointer(b))
        return false;
    return std::strcmp(a, b) == 0;
}

// True when elements of this node lie back to back without padding, so that n of them take exactly
// n times m_ByteSize.
bool IsPlainRun(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kNotPlainRun) == 0;
}

uint64_t AlignTo4(uint64_t position)
{
    return (position + 3) & ~uint64_t(3);
}
} // namespace

// --- Registries ------------------------------------------------------------

RenamedFieldRegistry::~RenamedFieldRegistry()
{
    if (!m_CopyNames)
        return;
    for (auto& entry : m_Names)
        for (const char* name : entry.second)
            CORVA_FREE(kMemSerialization, const_cast<char*>(name));
}

void RenamedFieldRegistry::Register(const char* className, const char* formerName, const char* currentName)
{
    ScopedLock lock(m_Mutex);
    NameSet& names = m_Names[Key(className, currentName)];
    if (!m_CopyNames)
    {
        names.insert(formerName);
        return;
    }
    const size_t length = std::strlen(formerName) + 1;
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemSerialization, length));
    std::memcpy(copy, formerName, length);
    // When the set already has the name, the fresh copy was not taken over and must be freed here.
    if (!names.insert(copy).second)
        CORVA_FREE(kMemSerialization, copy);
}

const RenamedFieldRegistry::NameSet* RenamedFieldRegistry::Find(const char* className, const char* currentName) const
{
    auto found = m_Names.find(Key(className, currentName));
    return found != m_Names.end() ? &found->second : nullptr;
}

void RenamedFieldRegistry::CopyNames(const char* className, const char* currentName,
                                     dynamic_array<core::string>& names) const
{
    // The names are copied out under the lock, so the caller's list is unaffected by later
    // registrations.
    ScopedLock lock(m_Mutex);
    if (const NameSet* found = Find(className, currentName))
        for (const char* name : *found)
            names.push_back(core::string(name));
}

RenamedFieldRegistry* GetRenamedFieldRegistry()
{
    return s_RenamedFields.Get();
}

const RenamedFieldRegistry::NameSet* FindRenamedFieldNames(const RenamedFieldRegistry* registry, const char* className,
                                                           const char* currentName)
{
    if (registry == nullptr || className == nullptr || currentName == nullptr)
        return nullptr;
    return registry->Find(className, currentName);
}

void RegisterRenamedField(const char* className, const char* formerName, const char* currentName)
{
    RenamedFieldRegistry* registry = GetRenamedFieldRegistry();
    if (registry == nullptr)
        CORVA_REPORT_RETURN(, kLogModeAssert, "Renamed field %s.%s registered before runtime initialisation", className,
                            currentName);
    registry->Register(className, formerName, currentName);
}

// Makes one entry for each type the type registry returns at this moment; a type added later gets
// none. An unknown base name, or a call before the type registry exists, does nothing.
void RegisterRenamedFieldInDerivedClasses(const char* baseClassName, const char* formerName, const char* currentName)
{
    TypeRegistry* types = GetTypeRegistryPtr();
    const TypeRecord* base = types != nullptr ? types->FindTypeByName(baseClassName, 0) : nullptr;
    if (base == nullptr)
        return;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    types->FindAllDerivedTypes(base, derived, 1);
    for (const TypeRecord* type : derived)
        RegisterRenamedField(type->className, formerName, currentName);
}

// Registering the same pair again replaces the earlier function.
void TypeTreeConvertingReader::RegisterConversion(const char* storedType, const char* expectedType,
                                                  ConversionFunction function)
{
    ConversionMap* conversions = s_Conversions.Get();
    if (conversions == nullptr)
        CORVA_REPORT_RETURN(, kLogModeAssert, "Conversion %s to %s registered before runtime initialisation",
                            storedType, expectedType);
    (*conversions)[TypePair(storedType, expectedType)] = function;
}

ConversionFunction TypeTreeConvertingReader::FindConversion(const char* storedType, const char* expectedType)
{
    const ConversionMap* conversions = s_Conversions.Get();
    if (conversions == nullptr)
        return nullptr;
    auto found = conversions->find(TypePair(storedType, expectedType));
    return found != conversions->end() ? found->second : nullptr;
}

// --- Built-in conversions --------------------------------------------------

namespace
{
// A stored "bool" is one byte.
struct BoolByte
{
};

template <class T> struct Storage
{
    typedef T type;
};
template <> struct Storage<BoolByte>
{
    typedef uint8_t type;
};

// Reads through the reader, so it must run between BeginField and EndField of the stored field.
// Integers out of range are cut to the target's width: a stored int of 300 becomes 44 in a UInt8,
// but 1 in a bool.
template <class From, class To> bool ConvertNumber(void* data, TypeTreeConvertingReader& reader)
{
    typedef typename Storage<From>::type Stored;
    typedef typename Storage<To>::type Expected;
    Stored stored;
    reader.TransferBasicData(stored);
    Expected result;
    // A bool may only hold 0 or 1, whatever byte a corrupt file stored.
    if constexpr (std::is_same_v<To, BoolByte>)
        result = stored != 0 ? 1 : 0;
    else
        result = static_cast<Expected>(stored);
    std::memcpy(data, &result, sizeof(result));
    return true;
}

// The destination must be a const TypeRecord pointer. The test for no type uses the stored width,
// so 65535 in a UInt16 and -1 in an int both give null.
template <class From> bool ConvertToType(void* data, TypeTreeConvertingReader& reader)
{
    From stored;
    reader.TransferBasicData(stored);
    const TypeRecord* type = nullptr;
    // All bits set means no type.
    if (stored != static_cast<From>(-1))
    {
        TypeRegistry* types = GetTypeRegistryPtr();
        type = types != nullptr ? types->FindTypeByPersistentID(static_cast<int32_t>(stored)) : nullptr;
    }
    std::memcpy(data, &type, sizeof(type));
    return true;
}

#define CORVA_SCALAR_NAME(Struct, Type, Name)                                                                          \
    struct Struct                                                                                                      \
    {                                                                                                                  \
        typedef Type type;                                                                                             \
        static constexpr const char* name = CommonString(Name);                                                        \
    };
CORVA_SCALAR_NAME(UInt64Name, uint64_t, "UInt64")
CORVA_SCALAR_NAME(SInt64Name, int64_t, "SInt64")
CORVA_SCALAR_NAME(IntName, int32_t, "int")
CORVA_SCALAR_NAME(UInt32Name, uint32_t, "unsigned int")
CORVA_SCALAR_NAME(UInt16Name, uint16_t, "UInt16")
CORVA_SCALAR_NAME(SInt16Name, int16_t, "SInt16")
CORVA_SCALAR_NAME(UInt8Name, uint8_t, "UInt8")
CORVA_SCALAR_NAME(SInt8Name, int8_t, "SInt8")
CORVA_SCALAR_NAME(BoolName, BoolByte, "bool")
CORVA_SCALAR_NAME(FloatName, float, "float")
CORVA_SCALAR_NAME(DoubleName, double, "double")
#undef CORVA_SCALAR_NAME

template <class... Types> struct TypeList
{
};

template <class From, class... To> void RegisterFrom(TypeList<To...>)
{
    (TypeTreeConvertingReader::RegisterConversion(From::name, To::name,
                                                  &ConvertNumber<typename From::type, typename To::type>),
     ...);
}

// Crosses the two lists: 8 source types and 9 target types give 72 entries, pairs of the same type
// included. BeginField compares names first and does not look those up.
template <class... From, class ToList> void RegisterAll(TypeList<From...>, ToList to)
{
    (RegisterFrom<From>(to), ...);
}
} // namespace

void RegisterBuiltinTypeTreeConversions()
{
    // Floating-point types convert between each other, and int is the one integer type here that
    // converts to float. For other such pairs FindConversion returns null unless they are
    // registered elsewhere.
    RegisterFrom<FloatName>(TypeList<DoubleName>());
    RegisterFrom<DoubleName>(TypeList<FloatName>());
    RegisterFrom<IntName>(TypeList<FloatName>());
    RegisterAll(TypeList<UInt64Name, IntName, UInt32Name, UInt16Name, SInt16Name, UInt8Name, SInt8Name, BoolName>(),
                TypeList<UInt64Name, SInt64Name, IntName, UInt32Name, UInt16Name, SInt16Name, UInt8Name, SInt8Name,
                         BoolName>());
    const char* type = CommonString("Type*");
    TypeTreeConvertingReader::RegisterConversion(SInt16Name::name, type, &ConvertToType<int16_t>);
    TypeTreeConvertingReader::RegisterConversion(UInt16Name::name, type, &ConvertToType<uint16_t>);
    TypeTreeConvertingReader::RegisterConversion(IntName::name, type, &ConvertToType<int32_t>);
    TypeTreeConvertingReader::RegisterConversion(UInt32Name::name, type, &ConvertToType<uint32_t>);
}

// --- Reader ----------------------------------------------------------------

TypeTreeConvertingReader::TypeTreeConvertingReader()
    : TransferBase(kNoTransferOptions), m_InstanceID(0), m_DataStart(0), m_DataSize(0), m_Furthest(0),
      m_Nodes(kMemSerialization), m_Arrays(kMemSerialization), m_NextFormerNames(nullptr), m_NextFormerDepth(0),
      m_DidReadLastField(false)
{
    m_Nodes.reserve(64);
    m_Arrays.reserve(64);
}

// Clears both stacks, so entries left by a read that stopped halfway cannot be taken for parents
// of the new root.
BlockCacheReader& TypeTreeConvertingReader::SetupRead(const TypeTreeCursor& storedRoot, uint64_t dataStart,
                                                      uint64_t dataSize, TransferOptionFlags flags, int32_t instanceID)
{
    m_OldBaseType = storedRoot;
    m_DataStart = dataStart;
    m_DataSize = dataSize;
    m_Furthest = dataStart;
    m_Flags = flags;
    m_InstanceID = instanceID;
    m_Nodes.clear();
    m_Arrays.clear();
    m_NextFormerNames = nullptr;
    return m_Cache;
}

// Fields may be read out of stored order, so the cache reader's own end can lie before the
// furthest byte reached.
uint64_t TypeTreeConvertingReader::End()
{
    return std::max(m_Cache.End(), m_Furthest);
}

void TypeTreeConvertingReader::SwapBytes(void* data, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    std::reverse(bytes, bytes + size);
}

// The first pass goes on from the last match and accepts the exact name only, which keeps reads in
// stored order short. The second starts again at the first child and also accepts former names.
// With a, b, c stored, asking for c after b skips only b; asking for a next runs off the end and
// is answered by the second pass.
bool TypeTreeConvertingReader::FindChild(const NodeEntry& parent, const char* name, const FormerFieldNames* former,
                                         TypeTreeCursor& child, uint64_t& position)
{
    // Fields asked for in stored order are found from where the last one was.
    uint64_t at = parent.searchPosition;
    for (TypeTreeCursor candidate = parent.searchCursor; candidate.IsValid(); candidate = candidate.NextSibling())
    {
        if (SameName(candidate.Name(), name))
        {
            child = candidate;
            position = at;
            return true;
        }
        at = SkipNode(candidate, at);
    }

    // A list of former names given by the caller replaces the registry lookup for this field. The
    // registry is asked by the parent's expected type.
    const RenamedFieldRegistry::NameSet* registered =
        former == nullptr ? FindRenamedFieldNames(GetRenamedFieldRegistry(), parent.expectedType, name) : nullptr;
    auto isFormerName = [&](const char* candidateName)
    {
        if (registered != nullptr && registered->count(candidateName) != 0)
            return true;
        for (uint32_t i = 0; former != nullptr && i < former->count; ++i)
            if (SameName(candidateName, former->names[i]))
                return true;
        return false;
    };
    at = parent.position;
    for (TypeTreeCursor candidate = parent.node.FirstChild(); candidate.IsValid(); candidate = candidate.NextSibling())
    {
        const char* candidateName = candidate.Name();
        if (SameName(candidateName, name) || isFormerName(candidateName))
        {
            child = candidate;
            position = at;
            return true;
        }
        at = SkipNode(candidate, at);
    }
    return false;
}

// A result of 0 means the stored data lacks the field and nothing was pushed, so EndField must not
// follow; any other result needs it. 2 means the type agrees and the data is a plain run fit for
// bulk reading, 1 that the type agrees, and -1 that it differs. In that case the conversion may
// still be null, and the caller must check it.
int TypeTreeConvertingReader::BeginField(const char* name, const char* typeName, ConversionFunction* conversion,
                                         int flags)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastField = false;

    if (m_Nodes.empty())
    {
        if (!m_OldBaseType.IsValid())
            return 0;
        // A wrong root name is reported but does not stop the read.
        if (!SameName(name, m_OldBaseType.Name()))
            LogReport(kLogModeError, "name != m_OldBaseType.Name()");
        NodeEntry& root = m_Nodes.push_back();
        root.node = m_OldBaseType;
        root.expectedType = typeName;
        root.position = m_DataStart;
        root.expectedVersion = 1;
        root.searchCursor = m_OldBaseType.FirstChild();
        root.searchPosition = m_DataStart;
        return 1;
    }

    // The search below may move the cursor back past what was read so far.
    m_Furthest = std::max(m_Furthest, m_Cache.GetPosition());
    const FormerFieldNames* former = nullptr;
    if (m_NextFormerNames != nullptr && m_NextFormerDepth == m_Nodes.size())
    {
        former = m_NextFormerNames;
        m_NextFormerNames = nullptr;
    }
    NodeEntry& parent = CurrentEntry();
    TypeTreeCursor child;
    uint64_t position = 0;
    if (!FindChild(parent, name, former, child, position))
        return 0;
    // The search stays on the found child, not after it. In an array, the repeated request for
    // "data" is thus met at once, and the position kept is that of element 0.
    parent.searchCursor = child;
    parent.searchPosition = position;

    // An element of an array (not its "size"): the counter says which one.
    const size_t parentDepth = m_Nodes.size() - 1;
    if (parent.node.Node().m_IsArray != 0 && !(child == parent.node.FirstChild()) && !m_Arrays.empty() &&
        m_Arrays.back().depth == parentDepth)
    {
        ArrayEntry& array = m_Arrays.back();
        const int32_t index = array.counter;
        const TypeTreeNode& element = child.Node();
        // Elements of varying size are reached by skipping from the last one served: with element
        // 4 cached, element 5 takes one skip. The initial cached index of INT32_MAX, or a request
        // for an earlier element, starts again from element 0. Plain elements need only a product:
        // element 3 of 12 bytes lies 36 bytes in.
        if (!IsPlainRun(element))
        {
            uint64_t at = position;
            int32_t skip = index;
            if (index >= array.cachedIndex)
            {
                at = static_cast<uint64_t>(array.cachedPosition);
                skip = index - array.cachedIndex;
            }
            for (int32_t i = 0; i < skip && at <= DataEnd(); ++i)
            {
                const uint64_t next = SkipNode(child, at);
                // An element without data: the rest are the same.
                if (next == at)
                    break;
                at = next;
            }
            array.cachedIndex = index;
            array.cachedPosition = static_cast<int64_t>(at);
            position = at;
        }
        else
            position += uint64_t(index) * uint64_t(element.m_ByteSize);
        array.counter++;
    }

    NodeEntry entry;
    entry.node = child;
    entry.expectedType = typeName;
    entry.position = position;
    // Version 1 is also what MakeNode gives, so a type that does not call SetVersion matches a
    // tree node that kept the default.
    entry.expectedVersion = 1;
    entry.searchCursor = child.FirstChild();
    entry.searchPosition = position;
    // The push may move the stack, so the parent reference must not be used after it.
    m_Nodes.push_back(entry);

    const TypeTreeNode& node = child.Node();
    const char* storedType = child.Type();
    if ((flags & kAcceptAnyType) != 0 || SameName(storedType, typeName))
        return IsPlainRun(node) ? 2 : 1;
    if (conversion != nullptr)
        *conversion = FindConversion(storedType, typeName);
    return -1;
}

void TypeTreeConvertingReader::EndField()
{
    if (!m_Nodes.empty())
        m_Nodes.pop_back();
    // BeginField clears this flag and returns early for an absent field, so true means that the
    // last field was found and closed.
    m_DidReadLastField = true;
}

// The list serves one field: BeginField uses it when the stack is as deep as it is now, then
// forgets it. Only the pointer is kept, so the list must live until then.
void TypeTreeConvertingReader::SetNextFieldFormerNames(const FormerFieldNames* names)
{
    m_NextFormerNames = names;
    m_NextFormerDepth = m_Nodes.size();
}

// Opens the first element to learn whether the elements can be addressed by multiplication. On
// true that entry stays open for MoveToFixedSizeElement and the caller must close it; on false
// nothing is left open and the counter is back at 0.
bool TypeTreeConvertingReader::BeginFixedSizeElements(const char* typeName, int flags)
{
    if (m_Arrays.empty())
        return false;
    const int probe = BeginField(CommonString("data"), typeName, nullptr, flags);
    // The probe counted as element 0.
    ArrayEntry& array = m_Arrays.back();
    array.counter = 0;
    if (probe == 2)
    {
        array.fixedStart = CurrentEntry().position;
        array.fixedSize = uint64_t(CurrentEntry().node.Node().m_ByteSize);
        return true;
    }
    if (probe != 0)
        EndField();
    return false;
}

// Reuses the one open entry in place of a new BeginField for each element. A start of 104 and a
// size of 12 put element 2 at 128. The counter is moved on as if BeginField had served the
// element.
void TypeTreeConvertingReader::MoveToFixedSizeElement(int32_t index)
{
    ArrayEntry& array = m_Arrays.back();
    NodeEntry& entry = CurrentEntry();
    entry.position = array.fixedStart + uint64_t(index) * array.fixedSize;
    entry.searchPosition = entry.position;
    entry.searchCursor = entry.node.FirstChild();
    array.counter = index + 1;
}

// Bulk read for elements whose stored and expected sizes agree. ReadElements reverses each element
// as a whole when bytes are swapped, so an element must be a single scalar. After false no
// elements were copied, and the caller can still read them one by one from element 0.
bool TypeTreeConvertingReader::ReadFixedSizeElements(const char* typeName, void* data, int32_t count,
                                                     size_t elementSize)
{
    if (count <= 0 || !BeginFixedSizeElements(typeName, 0))
        return false;
    const bool plain = m_Arrays.back().fixedSize == elementSize;
    if (plain)
    {
        ReadElements(data, m_Arrays.back().fixedStart, uint64_t(count), elementSize);
        m_Arrays.back().counter = count;
    }
    EndField();
    return plain;
}

// Leaves the count unchanged when the size is missing or has no conversion, so the caller must
// initialise it. A result of 1 leaves the array's entry open until EndArray; 0 leaves nothing
// open.
int TypeTreeConvertingReader::BeginArray(const char* name, const char* typeName, int32_t& count)
{
    if (BeginField(name, typeName, nullptr, 0) == 0)
        return 0;
    ConversionFunction conversion = nullptr;
    const int size = BeginField(CommonString("size"), CommonString("int"), &conversion, 0);
    if (size > 0)
        TransferBasicData(count);
    else if (size < 0 && conversion != nullptr)
        conversion(&count, *this);
    if (size != 0)
        EndField();

    // Pushed only after the size is read and closed, so that the depth taken is that of the array
    // node itself. Fields inside a struct element lie deeper and do not advance the counter.
    ArrayEntry& array = m_Arrays.push_back();
    array.counter = 0;
    array.cachedPosition = -1;
    array.cachedIndex = INT32_MAX;
    array.depth = m_Nodes.size() - 1;
    array.fixedStart = 0;
    array.fixedSize = 0;
    return 1;
}

void TypeTreeConvertingReader::EndArray()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    if (!m_Nodes.empty())
        m_Nodes.pop_back();
    m_DidReadLastField = true;
}

void TypeTreeConvertingReader::SetVersion(int32_t version)
{
    if (!m_Nodes.empty())
        CurrentEntry().expectedVersion = version;
}

bool TypeTreeConvertingReader::IsCurrentVersion() const
{
    return !m_Nodes.empty() && m_Nodes.back().node.Node().m_Version == m_Nodes.back().expectedVersion;
}

bool TypeTreeConvertingReader::IsVersion(int32_t version) const
{
    return !m_Nodes.empty() && m_Nodes.back().node.Node().m_Version == version;
}

bool TypeTreeConvertingReader::IsVersionAtMost(int32_t version) const
{
    return !m_Nodes.empty() && m_Nodes.back().node.Node().m_Version <= version;
}

// Also decides under which class name FindChild looks up renamed fields for the children read from
// here on.
void TypeTreeConvertingReader::SetExpectedTypeName(const char* typeName)
{
    if (!m_Nodes.empty())
        CurrentEntry().expectedType = typeName;
}

// Returns the position just after the node, reading only array counts from the data. An aligned
// array of three 2-byte elements at 100 ends at 100 + 4 + 6 = 110, which is rounded up to 112.
uint64_t TypeTreeConvertingReader::SkipNode(const TypeTreeCursor& node, uint64_t position)
{
    const TypeTreeNode& record = node.Node();
    // m_ByteSize leaves out padding, so a node with aligned children is walked even when its size
    // is fixed: an aligned byte followed by an int sums to 5 but takes 8 bytes from a multiple of
    // 4.
    if (record.m_ByteSize < 0 || (record.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
    {
        if (record.m_IsArray != 0)
        {
            uint32_t count = 0;
            m_Cache.ReadAt4(&count, position);
            if (ConvertEndianness())
                SwapBytes(&count, sizeof(count));
            position += 4;
            const TypeTreeCursor size = node.FirstChild();
            const TypeTreeCursor element = size.IsValid() ? size.NextSibling() : TypeTreeCursor();
            if (element.IsValid() && count != 0)
            {
                if (IsPlainRun(element.Node()))
                    position += uint64_t(count) * uint64_t(element.Node().m_ByteSize);
                else
                {
                    // A corrupt count must not walk far past the data.
                    for (uint32_t i = 0; i < count && position <= DataEnd(); ++i)
                    {
                        const uint64_t next = SkipNode(element, position);
                        // An empty element does not move the position, so the test against
                        // DataEnd() would not end the loop, and a corrupt count could run to about
                        // four billion rounds.
                        if (next == position)
                            break;
                        position = next;
                    }
                }
            }
            if (position > DataEnd())
                m_Cache.CheckBounds(position, 0);
        }
        else
        {
            for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
                position = SkipNode(child, position);
        }
    }
    else
        position += uint64_t(record.m_ByteSize);

    if ((record.m_MetaFlag & kAlignBytesFlag) != 0)
        position = AlignTo4(position);
    return position;
}

// Meant to be asked before memory is reserved for the elements, while the array's entry is
// current. 1000 elements of 4 bytes need 4000 bytes after the count, so 3000 left give false. A
// negative count becomes UINT64_MAX and does not fit.
bool TypeTreeConvertingReader::StoredCountFits(int32_t count)
{
    if (count == 0)
        return true;
    const NodeEntry& array = CurrentEntry();
    const uint64_t elements = array.position + 4;
    const TypeTreeCursor size = array.node.FirstChild();
    const TypeTreeCursor element = size.IsValid() ? size.NextSibling() : TypeTreeCursor();
    // Every element takes at least one byte, a variable one at least a count.
    uint64_t minimum = 1;
    if (element.IsValid())
    {
        const int32_t byteSize = element.Node().m_ByteSize;
        minimum = byteSize < 0 ? 4 : std::max<uint64_t>(uint64_t(byteSize), 1);
    }
    const uint64_t bytes = count < 0 ? UINT64_MAX : uint64_t(count) * minimum;
    // The first test keeps the subtraction from wrapping when the elements would start beyond the
    // data.
    if (elements <= DataEnd() && bytes <= DataEnd() - elements)
        return true;
    m_Cache.CheckBounds(elements, bytes);
    return false;
}

void TypeTreeConvertingReader::ReadElements(void* data, uint64_t position, uint64_t count, uint64_t elementSize)
{
    m_Cache.SetPosition(position);
    m_Cache.ReadBytes(data, count * elementSize);
    if (elementSize > 1 && ConvertEndianness())
    {
        uint8_t* bytes = static_cast<uint8_t*>(data);
        for (uint64_t i = 0; i < count; ++i)
            SwapBytes(bytes + i * elementSize, elementSize);
    }
}

void TypeTreeConvertingReader::TransferTypeless(uint32_t* byteSize, const char* name, TransferMetaFlags)
{
    *byteSize = 0;
    int32_t count = 0;
    if (BeginArray(name, CommonString("TypelessData"), count) == 0)
        return;
    if (!StoredCountFits(count))
        count = 0;
    *byteSize = static_cast<uint32_t>(count);
    // Taken before EndArray, which pops the entry that holds the position.
    const uint64_t first = CurrentEntry().position + 4;
    EndArray();
    // The bytes follow at the cache reader's cursor.
    m_Cache.SetPosition(first);
}

// Must follow TransferTypeless directly, before another field moves the cursor. With null data the
// bytes stay unread, which does not disturb later fields, as BeginField finds them through the
// tree.
void TypeTreeConvertingReader::TransferTypelessData(uint32_t byteSize, void* data)
{
    if (byteSize != 0 && data != nullptr)
        m_Cache.ReadBytes(data, byteSize);
}

// The stored type name is not compared, only the field names are. When the field is absent, the
// value is left as it was and the result is false.
bool TypeTreeConvertingReader::TransferStreamingInfo(const char* name, StreamingInfo& value)
{
    ConversionFunction conversion = nullptr;
    if (BeginField(name, StreamingInfo::GetTypeString(), &conversion, kAcceptAnyType) == 0)
        return false;
    Transfer(value.offset, "offset");
    Transfer(value.size, "size");
    Transfer(value.path, "path");
    EndField();
    return true;
}
