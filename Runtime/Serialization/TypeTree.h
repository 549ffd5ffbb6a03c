#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

// One field of a serialized layout. The same 24 bytes are stored in the blob
// form of serialized files, so the layout must not change.
struct TypeTreeNode
{
    uint16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;  // any non-zero value marks an array
    uint32_t m_Type;    // string reference of the type name
    uint32_t m_Name;    // string reference of the field name
    int32_t m_ByteSize; // -1 when variable
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "TypeTreeNode is a file record");

// Bit 31 of a string reference selects the common-string table; otherwise the
// reference is an offset into the tree's own buffer.
constexpr uint32_t kTypeTreeCommonStringBit = 0x80000000u;

class TypeTree;

// A (tree, node index) pair; the empty cursor has no tree. Node pointers are
// valid only until the tree's node array next grows.
class TypeTreeCursor
{
public:
    TypeTreeCursor() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeCursor(const TypeTree* tree, int32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsValid() const { return m_Tree != nullptr; }
    explicit operator bool() const { return IsValid(); }

    const TypeTree* GetTree() const { return m_Tree; }
    int32_t GetIndex() const { return m_Index; }

    const TypeTreeNode& Node() const;
    const char* Name() const;
    const char* Type() const;

    TypeTreeCursor FirstChild() const;
    TypeTreeCursor NextSibling() const;
    TypeTreeCursor Parent() const;
    TypeTreeCursor LastSibling() const;
    int32_t ByteOffset() const;
    // Dot-separated field names below this node, e.g. "m_LocalPosition.x".
    TypeTreeCursor FindByPath(const char* path) const;

    bool operator==(const TypeTreeCursor& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }

private:
    const TypeTree* m_Tree;
    int32_t m_Index;
};

// The serialized layout of one type: its fields in depth-first pre-order, with
// the names that are not common strings in a buffer of their own.
class TypeTree
{
public:
    explicit TypeTree(MemLabel label = kMemTypeTree);

    MemLabel GetMemoryLabel() const { return m_Label; }

    TypeTreeCursor Root() const { return TypeTreeCursor(this, 0); }
    TypeTreeCursor AddChildNode(const TypeTreeCursor& parent);
    TypeTreeNode& GetNode(const TypeTreeCursor& cursor) { return m_Nodes[cursor.GetIndex()]; }

    void SetTypeName(const TypeTreeCursor& cursor, const char* text);
    void SetFieldName(const TypeTreeCursor& cursor, const char* text);
    uint32_t AssignString(const char* text);
    void SetByteOffset(const TypeTreeCursor& cursor, int32_t value);

    // The text of a reference; references outside the buffers resolve to "".
    const char* GetString(uint32_t reference) const;

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Reads the tree stored in a serialized file of the given format version
    // into a freshly constructed tree, advancing the cursor past it.
    static bool Read(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap);
    static bool ReadBlob(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap);
    static bool ReadNode(TypeTree& tree, const TypeTreeCursor& node, const uint8_t*& cursor, const uint8_t* end,
                         int32_t fileVersion, int32_t depth);
    static bool ReadNodeSwapped(TypeTree& tree, const TypeTreeCursor& node, const uint8_t*& cursor, const uint8_t* end,
                                int32_t fileVersion, int32_t depth);
    // Old files name the 32-bit integers "SInt32" and "UInt32".
    static void NormalizeOldTypeName(TypeTree& tree, const TypeTreeCursor& node);

private:
    friend class TypeTreeCursor;

    MemLabel m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Node-by-node layout comparison: byte sizes, the first word (version, level,
// array flag), names, type names and the 0x4000 align bit must agree, and the
// children in order and number.
bool IsTypeTreeEqual(const TypeTreeCursor& lhs, const TypeTreeCursor& rhs);
inline bool IsTypeTreeEqual(const TypeTree& lhs, const TypeTree& rhs)
{
    return IsTypeTreeEqual(lhs.Root(), rhs.Root());
}
