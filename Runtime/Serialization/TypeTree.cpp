/*
 * Keeps the layout of a serialized type as a flat node array in depth-first order, where the
 * levels of neighbouring records alone say who is parent, child or sibling. Depending on the
 * format version, Read takes the records as one blob that ReadBlob copies and validates whole, or
 * as nested records that ReadNested parses and appends one at a time. Names are 32-bit references
 * that AssignString hands out and GetString resolves. Cursors hold an index and so outlive growth
 * of the node array, while references to nodes do not.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"

#include <cstring>

namespace
{
constexpr uint32_t kMaxChildCount = 5000;
constexpr int32_t kMaxNestedDepth = 50;
constexpr const char* kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// References of 0 mean the start of the tree's own buffer, which GetString resolves to the empty
// text as long as that buffer is empty.
TypeTreeNode MakeNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_Type = 0;
    node.m_Name = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

uint16_t Swap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t Swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Offset of a common name in the table, -1 for any other text. The hashed
// index answers once it exists; before that the table is scanned.
int32_t CommonStringOffset(const char* text)
{
    const char* common = FindCommonString(text);
    if (common == nullptr && !IsCommonStringLookupCreated())
    {
        int32_t offset = FindCommonStringOffset(text);
        common = offset < 0 ? nullptr : CommonStringTable + offset;
    }
    // The empty text that closes the table is not one of its names.
    if (common == nullptr || common == kCommonStringEmpty)
        return -1;
    return static_cast<int32_t>(common - CommonStringTable);
}

template <bool Swap> bool ReadU32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    // Tests the bytes left rather than forming cursor + 4, which may lie beyond the buffer. On
    // failure the cursor and the value stay untouched.
    if (end - cursor < 4)
        return false;
    std::memcpy(&value, cursor, 4);
    if (Swap)
        value = Swap32(value);
    cursor += 4;
    return true;
}

// A NUL-terminated name that must end before the end of the data.
bool ReadName(const uint8_t*& cursor, const uint8_t* end, const char*& name)
{
    if (cursor >= end)
        return false;
    const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (nul == nullptr)
        return false;
    name = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}

// Appends each child directly before reading that child's own subtree, which gives the array its
// pre-order. The first failure ends the whole recursion and leaves the nodes read so far in the
// tree, so the tree is complete only after a true result.
template <bool Swap>
bool ReadNested(TypeTree& tree, int32_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int32_t version,
                int32_t depth)
{
    // The root has depth 0, so depths 0 to 49 pass and a node at depth 50 is refused.
    if (depth >= kMaxNestedDepth)
        CORVA_REPORT_RETURN(false, kLogModeError, "%s", kHeaderInvalid);

    TypeTreeCursor node(&tree, nodeIndex);
    const char* typeName;
    const char* fieldName;
    if (!ReadName(cursor, end, typeName))
        return false;
    tree.SetTypeName(node, typeName);
    TypeTree::NormalizeOldTypeName(tree, node);
    if (!ReadName(cursor, end, fieldName))
        return false;
    tree.SetFieldName(node, fieldName);

    uint32_t byteSize, index = static_cast<uint32_t>(-1), isArray, nodeVersion, metaFlag = 0, skipped;
    if (!ReadU32<Swap>(cursor, end, byteSize))
        return false;
    // Version 2 has one more word here; it is read and dropped so that the words after it are
    // taken from the right place.
    if (version == 2 && !ReadU32<Swap>(cursor, end, skipped))
        return false;
    if (version != 3 && !ReadU32<Swap>(cursor, end, index))
        return false;
    if (!ReadU32<Swap>(cursor, end, isArray) || !ReadU32<Swap>(cursor, end, nodeVersion))
        return false;
    if (version != 3 && !ReadU32<Swap>(cursor, end, metaFlag))
        return false;

    // This reference is good only until AddChildNode below grows the array, so the whole record is
    // written before the first child.
    TypeTreeNode& record = tree.GetNode(node);
    record.m_ByteSize = static_cast<int32_t>(byteSize);
    record.m_Index = static_cast<int32_t>(index);
    record.m_IsArray = static_cast<uint8_t>(isArray);
    record.m_Version = static_cast<uint16_t>(nodeVersion);
    record.m_MetaFlag = metaFlag;

    uint32_t childCount;
    if (!ReadU32<Swap>(cursor, end, childCount))
        return false;
    if (childCount > kMaxChildCount)
        CORVA_REPORT_RETURN(false, kLogModeError, "%s", kHeaderInvalid);
    for (uint32_t i = 0; i < childCount; ++i)
    {
        TypeTreeCursor child = tree.AddChildNode(node);
        if (!ReadNested<Swap>(tree, child.GetIndex(), cursor, end, version, depth + 1))
            return false;
    }
    return true;
}

// With a 10-byte buffer, reference 9 passes and 10 fails; 0x80000005 is tested as offset 5 of the
// common table, whatever the buffer size.
bool IsReferenceInside(uint32_t reference, uint64_t stringBufferSize)
{
    if (reference & kTypeTreeCommonStringBit)
        return (reference & ~kTypeTreeCommonStringBit) < kCommonStringTableSize;
    return reference < stringBufferSize;
}

bool SameText(const char* a, const char* b)
{
    return a == b || std::strcmp(a, b) == 0;
}
} // namespace

// --- TypeTreeCursor --------------------------------------------------------

const TypeTreeNode& TypeTreeCursor::Node() const
{
    return m_Tree->m_Nodes[m_Index];
}

// The moves and names of the empty cursor are empty too, so that walks over
// a malformed tree end instead of dereferencing nothing.
const char* TypeTreeCursor::Name() const
{
    return m_Tree != nullptr ? m_Tree->GetString(Node().m_Name) : kCommonStringEmpty;
}

const char* TypeTreeCursor::Type() const
{
    return m_Tree != nullptr ? m_Tree->GetString(Node().m_Type) : kCommonStringEmpty;
}

TypeTreeCursor TypeTreeCursor::FirstChild() const
{
    if (m_Tree == nullptr)
        return TypeTreeCursor();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->m_Nodes;
    size_t next = static_cast<size_t>(m_Index) + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Index].m_Level + 1)
        return TypeTreeCursor(m_Tree, static_cast<int32_t>(next));
    return TypeTreeCursor();
}

// Steps over the node's own subtree to the first record that is no deeper than the node. For
// levels 0 1 2 2 1, index 1 has its sibling at index 4, while index 3 meets level 1 first and has
// none.
TypeTreeCursor TypeTreeCursor::NextSibling() const
{
    if (m_Tree == nullptr)
        return TypeTreeCursor();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->m_Nodes;
    uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = static_cast<size_t>(m_Index) + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level <= level)
            return nodes[i].m_Level == level ? TypeTreeCursor(m_Tree, static_cast<int32_t>(i)) : TypeTreeCursor();
    }
    return TypeTreeCursor();
}

// The nearest earlier record one level up is the parent: for levels 0 1 2 2 1, index 3 passes
// index 2 and stops at index 1.
TypeTreeCursor TypeTreeCursor::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeCursor();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->m_Nodes;
    uint8_t level = nodes[m_Index].m_Level;
    if (level == 0)
        return TypeTreeCursor();
    for (int32_t i = m_Index - 1; i >= 0; --i)
    {
        if (nodes[i].m_Level == level - 1)
            return TypeTreeCursor(m_Tree, i);
    }
    return TypeTreeCursor();
}

TypeTreeCursor TypeTreeCursor::LastSibling() const
{
    TypeTreeCursor last = *this;
    for (TypeTreeCursor next = NextSibling(); next.IsValid(); next = next.NextSibling())
        last = next;
    return last;
}

// The offsets array reaches only as far as the furthest node given one, so an index beyond it
// reads as -1, like the filler for nodes passed over.
int32_t TypeTreeCursor::ByteOffset() const
{
    if (m_Tree == nullptr)
        return -1;
    const dynamic_array<int32_t>& offsets = m_Tree->m_ByteOffsets;
    return static_cast<size_t>(m_Index) < offsets.size() ? offsets[m_Index] : -1;
}

// Takes the path part by part and goes down into the first child of that name, with no second try
// if a later part is missing there. For "a.b" the first round matches a, the second matches b and,
// with no dot left, returns it.
TypeTreeCursor TypeTreeCursor::FindByPath(const char* path) const
{
    TypeTreeCursor current = *this;
    for (;;)
    {
        const char* dot = std::strchr(path, '.');
        size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
        TypeTreeCursor match;
        for (TypeTreeCursor child = current.FirstChild(); child.IsValid(); child = child.NextSibling())
        {
            const char* name = child.Name();
            // The terminator test rejects names that merely begin with the part, as "sizes" does
            // for "size".
            if (std::strncmp(name, path, length) == 0 && name[length] == '\0')
            {
                match = child;
                break;
            }
        }
        if (!match.IsValid() || dot == nullptr)
            return match;
        current = match;
        path = dot + 1;
    }
}

// --- TypeTree --------------------------------------------------------------

TypeTree::TypeTree(MemLabel label) : m_Label(label), m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.push_back(MakeNode(0));
}

// Appends at the very end, so the parent must be the last node or one of its ancestors. With
// levels 0 1 1, a child added to index 1 would land at index 3 with level 2, and Parent() would
// find index 2.
TypeTreeCursor TypeTree::AddChildNode(const TypeTreeCursor& parent)
{
    uint8_t level = static_cast<uint8_t>(m_Nodes[parent.GetIndex()].m_Level + 1);
    m_Nodes.push_back(MakeNode(level));
    return TypeTreeCursor(this, static_cast<int32_t>(m_Nodes.size() - 1));
}

void TypeTree::SetTypeName(const TypeTreeCursor& cursor, const char* text)
{
    uint32_t reference = AssignString(text);
    m_Nodes[cursor.GetIndex()].m_Type = reference;
}

void TypeTree::SetFieldName(const TypeTreeCursor& cursor, const char* text)
{
    uint32_t reference = AssignString(text);
    m_Nodes[cursor.GetIndex()].m_Name = reference;
}

// Appends only when neither the common table nor the tree's buffer has the text, so a name is not
// stored twice. With foo and bar at offsets 0 and 4, bar gives 4 and a new name goes to 8.
uint32_t TypeTree::AssignString(const char* text)
{
    int32_t common = CommonStringOffset(text);
    if (common >= 0)
        return static_cast<uint32_t>(common) | kTypeTreeCommonStringBit;

    size_t length = std::strlen(text);
    size_t offset = 0;
    // Steps by name length plus terminator, which works only while each name in the buffer ends in
    // a NUL. Whole names are compared, so bar is not matched inside foobar.
    while (offset < m_StringBuffer.size())
    {
        const char* name = m_StringBuffer.data() + offset;
        size_t nameLength = std::strlen(name);
        if (nameLength == length && std::memcmp(name, text, length) == 0)
            return static_cast<uint32_t>(offset);
        offset += nameLength + 1;
    }

    // The text may lie inside the buffer that is about to grow.
    dynamic_array<char> copy(kMemTempAlloc);
    copy.assign(text, text + length + 1);
    size_t start = m_StringBuffer.size();
    m_StringBuffer.insert(m_StringBuffer.end(), copy.begin(), copy.end());
    return static_cast<uint32_t>(start);
}

void TypeTree::SetByteOffset(const TypeTreeCursor& cursor, int32_t value)
{
    size_t index = static_cast<size_t>(cursor.GetIndex());
    if (index >= m_ByteOffsets.size())
        m_ByteOffsets.resize(index + 1, -1);
    m_ByteOffsets[index] = value;
}

const char* TypeTree::GetString(uint32_t reference) const
{
    uint32_t offset = reference & ~kTypeTreeCommonStringBit;
    if (reference & kTypeTreeCommonStringBit)
        return offset < kCommonStringTableSize ? CommonStringTable + offset : kCommonStringEmpty;
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : kCommonStringEmpty;
}

// Compares references, not texts. That suffices because SetTypeName gives a name from the common
// table its table reference, not a copy in the buffer.
void TypeTree::NormalizeOldTypeName(TypeTree& tree, const TypeTreeCursor& node)
{
    static constexpr uint32_t kSInt32 = FindCommonStringOffset("SInt32") | kTypeTreeCommonStringBit;
    static constexpr uint32_t kUInt32 = FindCommonStringOffset("UInt32") | kTypeTreeCommonStringBit;
    static constexpr uint32_t kInt = FindCommonStringOffset("int") | kTypeTreeCommonStringBit;
    static constexpr uint32_t kUnsignedInt = FindCommonStringOffset("unsigned int") | kTypeTreeCommonStringBit;
    TypeTreeNode& record = tree.GetNode(node);
    if (record.m_Type == kSInt32)
        record.m_Type = kInt;
    else if (record.m_Type == kUInt32)
        record.m_Type = kUnsignedInt;
}

// Versions 10 and 12 upwards use the blob form; 11 takes the nested form, as do those below 10.
bool TypeTree::Read(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap)
{
    if (fileVersion == 10 || fileVersion >= 12)
        return ReadBlob(tree, cursor, end, swap);
    if (swap)
        return ReadNodeSwapped(tree, tree.Root(), cursor, end, fileVersion, 0);
    return ReadNode(tree, tree.Root(), cursor, end, fileVersion, 0);
}

bool TypeTree::ReadNode(TypeTree& tree, const TypeTreeCursor& node, const uint8_t*& cursor, const uint8_t* end,
                        int32_t fileVersion, int32_t depth)
{
    return ReadNested<false>(tree, node.GetIndex(), cursor, end, fileVersion, depth);
}

bool TypeTree::ReadNodeSwapped(TypeTree& tree, const TypeTreeCursor& node, const uint8_t*& cursor, const uint8_t* end,
                               int32_t fileVersion, int32_t depth)
{
    return ReadNested<true>(tree, node.GetIndex(), cursor, end, fileVersion, depth);
}

// The blob is two counts, the node records, then the string bytes. The work is done on a private
// cursor and local arrays, so a false result leaves the tree and the caller's cursor as they were.
bool TypeTree::ReadBlob(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    const uint8_t* p = cursor;
    uint32_t nodeCount, stringSize;
    bool ok = swap ? ReadU32<true>(p, end, nodeCount) && ReadU32<true>(p, end, stringSize)
                   : ReadU32<false>(p, end, nodeCount) && ReadU32<false>(p, end, stringSize);
    if (!ok)
        return false;
    // 64-bit sums: 24 × N alone passes 32 bits for a hostile count.
    uint64_t nodeBytes = uint64_t(nodeCount) * sizeof(TypeTreeNode);
    uint64_t available = static_cast<uint64_t>(end - p);
    if (nodeBytes + stringSize > available)
        return false;

    // Both sizes now fit the data present, so a corrupt count cannot demand a huge allocation: 1
    // node and 10 string bytes need 34 bytes after the counts.
    dynamic_array<TypeTreeNode> nodes(tree.m_Label);
    nodes.resize(nodeCount, true);
    if (nodeCount != 0)
        std::memcpy(nodes.data(), p, nodeBytes);
    dynamic_array<char> strings(tree.m_Label);
    strings.assign(reinterpret_cast<const char*>(p + nodeBytes),
                   reinterpret_cast<const char*>(p + nodeBytes) + stringSize);

    if (swap)
    {
        // Must come before the checks, which read the references in native order. Level and array
        // flag are single bytes and need no swap.
        for (TypeTreeNode& node : nodes)
        {
            node.m_Version = Swap16(node.m_Version);
            node.m_Type = Swap32(node.m_Type);
            node.m_Name = Swap32(node.m_Name);
            node.m_ByteSize = static_cast<int32_t>(Swap32(static_cast<uint32_t>(node.m_ByteSize)));
            node.m_Index = static_cast<int32_t>(Swap32(static_cast<uint32_t>(node.m_Index)));
            node.m_MetaFlag = Swap32(node.m_MetaFlag);
        }
    }

    // Every reader resolves names and walks levels without further checks, so
    // the stored records must hold: one root, pre-order levels, names inside
    // their buffers and a string buffer that ends its last name.
    bool valid = nodeCount != 0 && nodes[0].m_Level == 0 && (stringSize == 0 || strings[stringSize - 1] == '\0');
    for (uint32_t i = 0; valid && i < nodeCount; ++i)
    {
        const TypeTreeNode& node = nodes[i];
        // From one record to the next the level may rise by one only but fall by more: 0 1 2 1
        // passes, 0 2 leaves a gap, and a second 0 would be a second root.
        if (i != 0 && (node.m_Level == 0 || node.m_Level > nodes[i - 1].m_Level + 1))
            valid = false;
        else if (!IsReferenceInside(node.m_Type, stringSize) || !IsReferenceInside(node.m_Name, stringSize))
            valid = false;
    }
    if (!valid)
        CORVA_REPORT_RETURN(false, kLogModeError, "%s", kHeaderInvalid);

    // The blob holds no byte offsets and m_ByteOffsets is not touched, so offsets already in the
    // tree would stay beside the new nodes.
    tree.m_Nodes = std::move(nodes);
    tree.m_StringBuffer = std::move(strings);
    cursor = p + nodeBytes + stringSize;
    return true;
}

// --- Comparison ------------------------------------------------------------

bool IsTypeTreeEqual(const TypeTreeCursor& lhs, const TypeTreeCursor& rhs)
{
    // Node() does no check, so both cursors must be valid on entry. Differences in m_Index and in
    // byte offsets are ignored.
    const TypeTreeNode& a = lhs.Node();
    const TypeTreeNode& b = rhs.Node();
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version || a.m_Level != b.m_Level ||
        a.m_IsArray != b.m_IsArray)
        return false;
    if ((a.m_MetaFlag & 0x4000) != (b.m_MetaFlag & 0x4000))
        return false;
    if (!SameText(lhs.Name(), rhs.Name()) || !SameText(lhs.Type(), rhs.Type()))
        return false;

    TypeTreeCursor l = lhs.FirstChild();
    TypeTreeCursor r = rhs.FirstChild();
    while (l.IsValid() && r.IsValid())
    {
        if (!IsTypeTreeEqual(l, r))
            return false;
        l = l.NextSibling();
        r = r.NextSibling();
    }
    // The loop ends with the shorter list, so unless both ran out together one side has extra
    // children and the trees differ.
    return l.IsValid() == r.IsValid();
}
