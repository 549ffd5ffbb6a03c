/*
 * Records the shape of an object as a type tree while its transfer function visits the fields.
 * BeginField appends a node below the current one and makes it current; EndField goes back to the
 * parent and adds the child's byte size to it, so sizes are summed from the leaves upwards. Begin
 * and end calls must therefore pair up in nested order. GenerateTypeTree resets the tree and lets
 * the object's own transfer drive the builder.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"

#include "Runtime/Core/Object.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, TransferOptionFlags flags, const void* objectStart, int32_t objectSize)
    : TransferBase(flags), m_Tree(&tree), m_Current(), m_ObjectStart(static_cast<const uint8_t*>(objectStart)),
      m_ObjectSize(objectSize), m_SecondStart(nullptr), m_SecondSize(0), m_NextIndex(0)
{
}

void TypeTreeBuilder::SetSecondRange(const void* start, int32_t size)
{
    m_SecondStart = static_cast<const uint8_t*>(start);
    m_SecondSize = size;
}

void TypeTreeBuilder::BeginField(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags)
{
    TypeTreeCursor node;
    if (m_Current.IsValid())
    {
        // Read by value before AddChildNode, which may move the parent's record. The child takes
        // over the parent's flags except the mark about aligned children, which it must earn from
        // its own.
        const uint32_t inherited = CurrentNode().m_MetaFlag;
        node = m_Tree->AddChildNode(m_Current);
        m_Tree->GetNode(node).m_MetaFlag = (metaFlags | inherited) & ~kAnyChildUsesAlignBytesFlag;
    }
    else
    {
        node = m_Tree->Root();
        m_Tree->GetNode(node).m_MetaFlag = metaFlags;
    }

    m_Tree->SetTypeName(node, typeName);
    m_Tree->SetFieldName(node, name);
    TypeTreeNode& record = m_Tree->GetNode(node);
    record.m_ByteSize = 0;
    // A skipped field uses up no number: three fields of which the second is skipped get 0, -1 and
    // 1.
    if ((record.m_MetaFlag & kIgnoreInIndexingMask) && (m_Flags & kTransferSkipUnindexedFields))
        record.m_Index = -1;
    else
        record.m_Index = m_NextIndex++;

    // Fields held in temporaries (array sizes, elements) lie in neither range.
    if (data != nullptr)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(data);
        if (m_ObjectStart != nullptr && address >= reinterpret_cast<uintptr_t>(m_ObjectStart) &&
            address - reinterpret_cast<uintptr_t>(m_ObjectStart) < uintptr_t(m_ObjectSize < 0 ? 0 : m_ObjectSize))
        {
            m_Tree->SetByteOffset(node, static_cast<int32_t>(address - reinterpret_cast<uintptr_t>(m_ObjectStart)));
        }
        else if (m_SecondStart != nullptr && address >= reinterpret_cast<uintptr_t>(m_SecondStart) &&
                 address - reinterpret_cast<uintptr_t>(m_SecondStart) < uintptr_t(m_SecondSize < 0 ? 0 : m_SecondSize))
        {
            const uint32_t offset = static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(m_SecondStart));
            // Bit 31 tells the two ranges apart: offset 16 in the second range is stored as
            // 0x80000010.
            m_Tree->SetByteOffset(node, static_cast<int32_t>(offset | 0x80000000u));
        }
    }
    m_Current = node;
}

void TypeTreeBuilder::EndField()
{
    const TypeTreeCursor child = m_Current;
    const TypeTreeCursor parent = child.Parent();
    m_Current = parent;
    if (!parent.IsValid())
        return;
    const TypeTreeNode& childNode = m_Tree->GetNode(child);
    TypeTreeNode& parentNode = m_Tree->GetNode(parent);
    // Once -1, the parent's size stays -1: children of 4 and 8 bytes make 12, but one variable
    // child makes the sum variable whatever follows.
    if (childNode.m_ByteSize == -1 || parentNode.m_ByteSize == -1)
        parentNode.m_ByteSize = -1;
    else
        parentNode.m_ByteSize += childNode.m_ByteSize;
    if (childNode.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        parentNode.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::BeginArray(const char* name, const char* typeName, const void* count, TransferMetaFlags metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    // The size must be the first child and the element the second, because
    // TypeTreeConvertingReader finds them by that order.
    BeginField(CommonString("size"), CommonString("int"), count, kNoTransferMetaFlags);
    CurrentNode().m_ByteSize = 4;
    EndField();
}

void TypeTreeBuilder::EndArray()
{
    // An array is variable-sized whatever its element.
    CurrentNode().m_ByteSize = -1;
    EndField();
}

void TypeTreeBuilder::SetVersion(int32_t version)
{
    if (m_Current.IsValid())
        CurrentNode().m_Version = static_cast<uint16_t>(version);
}

void TypeTreeBuilder::AddMetaFlag(TransferMetaFlags metaFlags)
{
    if (m_Current.IsValid())
        CurrentNode().m_MetaFlag |= metaFlags;
}

void TypeTreeBuilder::Align()
{
    if (!m_Current.IsValid())
        return;
    const TypeTreeCursor first = m_Current.FirstChild();
    if (!first.IsValid())
        return;
    // The flag goes on the last child closed so far, since padding follows that child's data.
    // Align must be called while the container is still current.
    m_Tree->GetNode(first.LastSibling()).m_MetaFlag |= kAlignBytesFlag;
    CurrentNode().m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::TransferTypeless(uint32_t*, const char* name, TransferMetaFlags metaFlags)
{
    int32_t count = 0;
    uint8_t element = 0;
    BeginArray(name, CommonString("TypelessData"), &count, metaFlags);
    BeginField(CommonString("data"), CommonString("UInt8"), &element, metaFlags);
    CurrentNode().m_ByteSize = 1;
    EndField();
    EndArray();
    Align();
}

void TypeTreeBuilder::TransferStreamingInfo(const char* name, StreamingInfo& value)
{
    BeginField(name, StreamingInfo::GetTypeString(), &value, kNoTransferMetaFlags);
    Transfer(value.offset, "offset");
    Transfer(value.size, "size");
    Transfer(value.path, "path");
    EndField();
}

void GenerateTypeTree(Object& object, TypeTree& tree, TransferOptionFlags flags)
{
    tree = TypeTree(kMemTypeTree);
    const TypeRecord* type = object.GetType();
    // Without a type record the size is 0, so no address counts as inside the object and no byte
    // offsets are recorded.
    TypeTreeBuilder builder(tree, flags, &object, type != nullptr ? type->size : 0);
    object.VirtualTransfer(builder);
}
