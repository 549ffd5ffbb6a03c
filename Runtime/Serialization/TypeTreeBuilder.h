#pragma once

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"

class Object;

// Turns a transfer function into a type tree: one node per visited field,
// with its type name, byte size, version, meta flags, index and, for fields
// inside the described object, the field's byte offset.
class TypeTreeBuilder : public TransferBase
{
public:
    TypeTreeBuilder(TypeTree& tree, TransferOptionFlags flags, const void* objectStart = nullptr,
                    int32_t objectSize = 0);

    static constexpr bool IsTypeTreeBuilder() { return true; }

    // A second memory range (a script's instance data); offsets of fields in
    // it are recorded with bit 31 set.
    void SetSecondRange(const void* start, int32_t size);

    TypeTree& GetTypeTree() { return *m_Tree; }
    const TypeTreeCursor& GetCurrent() const { return m_Current; }

    void BeginField(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags);
    void EndField();
    void BeginArray(const char* name, const char* typeName, const void* count, TransferMetaFlags metaFlags);
    void EndArray();
    void SetVersion(int32_t version);
    void AddMetaFlag(TransferMetaFlags metaFlags);
    void Align();

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags)
    {
        BeginField(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }
    void Transfer(StreamingInfo& value, const char* name, TransferMetaFlags = kNoTransferMetaFlags)
    {
        TransferStreamingInfo(name, value);
    }

    template <class T> void TransferBasicData(T&) { CurrentNode().m_ByteSize = sizeof(T); }

    template <class Container> void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags)
    {
        int32_t count = static_cast<int32_t>(data.size());
        BeginArray(CommonString("Array"), CommonString("Array"), &count, metaFlags);
        // The element's shape, declared once from a temporary.
        typename ArrayTraits<Container>::element_type element{};
        Transfer(element, CommonString("data"));
        EndArray();
    }

    void TransferTypeless(uint32_t* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    // The bytes themselves are only moved by the readers and the writer.
    void TransferTypelessData(uint32_t, const void*) {}
    void TransferStreamingInfo(const char* name, StreamingInfo& value);

private:
    TypeTreeNode& CurrentNode() { return m_Tree->GetNode(m_Current); }

    TypeTree* m_Tree;
    TypeTreeCursor m_Current;
    const uint8_t* m_ObjectStart;
    int32_t m_ObjectSize;
    const uint8_t* m_SecondStart;
    int32_t m_SecondSize;
    int32_t m_NextIndex;
};

// Replaces the tree by the layout of the object as its builder transfer
// declares it, with byte offsets inside the object's instance.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferOptionFlags flags);
