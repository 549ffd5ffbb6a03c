#pragma once

#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <utility>

// The registries, the class list and the conversions that the persistent
// manager registers, as engine start-up leaves them.
inline void EnsureConvertingReaderReady()
{
    static const bool ready = []
    {
        EnsureObjectModelStarted();
        RegisterBuiltinTypeTreeConversions();
        return true;
    }();
    (void)ready;
}

// The stored layout of a value, as its builder transfer declares it.
template <class T> void BuildStoredTree(T& value, TypeTree& tree, const char* rootName = "Base")
{
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(value, rootName);
}

// A stored layout declared field by field, as an old file carries it.
class StoredTree
{
public:
    explicit StoredTree(const char* rootType = "Stored") : m_Builder(m_Tree, kNoTransferOptions)
    {
        m_Builder.BeginField("Base", rootType, nullptr, 0);
    }

    StoredTree& Field(const char* name, const char* type, int32_t byteSize, uint32_t metaFlags = 0)
    {
        m_Builder.BeginField(name, type, nullptr, metaFlags);
        Current().m_ByteSize = byteSize;
        m_Builder.EndField();
        return *this;
    }
    StoredTree& Begin(const char* name, const char* type, uint32_t metaFlags = 0)
    {
        m_Builder.BeginField(name, type, nullptr, metaFlags);
        return *this;
    }
    StoredTree& End()
    {
        m_Builder.EndField();
        return *this;
    }
    // An array field holding "Array" with "size" and the element "data".
    StoredTree& BeginArray(const char* name, const char* type = "vector")
    {
        int32_t count = 0;
        m_Builder.BeginField(name, type, nullptr, 0);
        m_Builder.BeginArray("Array", "Array", &count, 0);
        return *this;
    }
    StoredTree& EndArray()
    {
        m_Builder.EndArray();
        m_Builder.EndField();
        return *this;
    }
    StoredTree& String(const char* name)
    {
        int32_t count = 0;
        m_Builder.BeginField(name, "string", nullptr, 0);
        m_Builder.BeginArray("Array", "Array", &count, kHideInEditorMask);
        Field("data", "char", 1);
        m_Builder.EndArray();
        m_Builder.Align();
        m_Builder.EndField();
        return *this;
    }
    StoredTree& Version(int32_t version)
    {
        m_Builder.SetVersion(version);
        return *this;
    }
    StoredTree& Align()
    {
        m_Builder.Align();
        return *this;
    }
    TypeTree& Finish()
    {
        m_Builder.EndField();
        return m_Tree;
    }

private:
    TypeTreeNode& Current() { return m_Tree.GetNode(m_Builder.GetCurrent()); }

    TypeTree m_Tree;
    TypeTreeBuilder m_Builder;
};

// A converting read of stored bytes under a stored tree.
class ConvertingRead
{
public:
    ConvertingRead(const TypeTree& tree, dynamic_array<uint8_t> bytes, TransferOptionFlags flags = kNoTransferOptions)
        : m_Bytes(std::move(bytes)), m_Cacher(m_Bytes)
    {
        reader.SetupRead(tree.Root(), 0, m_Bytes.size(), flags, 0).Begin(m_Cacher, 0, m_Bytes.size());
    }
    ConvertingRead(const ConvertingRead&) = delete;
    ConvertingRead& operator=(const ConvertingRead&) = delete;

    // Reads the value as the root field.
    template <class T> ConvertingRead& Read(T& value, const char* rootName = "Base")
    {
        reader.Transfer(value, rootName);
        return *this;
    }
    uint64_t End() { return reader.End(); }
    uint64_t Size() const { return m_Bytes.size(); }

    TypeTreeConvertingReader reader;

private:
    dynamic_array<uint8_t> m_Bytes;
    MemoryCacheReader m_Cacher;
};
