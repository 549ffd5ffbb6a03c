/*
 * Helpers for the manager tests: they create live objects, move an object's fields through the
 * serializers in memory, and isolate the manager table. An object's fields are written, read and
 * described through its VirtualTransfer, so one field description drives the writer, the readers
 * and the type tree builder. ManagerTableScope keeps one test's managers from reaching the next.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

// A live object of the class, created the way the engine creates objects.
template <class T> T* NewTestObject()
{
    // Creation goes by T's class record, so the static_cast holds just when that record creates a
    // T. The caller destroys the object with DestroySingleObject, unless it hands it over.
    EnsureObjectModelStarted();
    return static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

inline dynamic_array<uint8_t> WriteObjectFields(Object& object, TransferOptionFlags flags = kNoTransferOptions)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(flags);
    writer.GetCacheWriter().Begin(cacher);
    object.VirtualTransfer(writer);
    // Must run before bytes is returned, so that what the cached writer still holds reaches the
    // array.
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// No type tree is passed, so the bytes must match the object's current layout field for field.
template <class Reader>
void ReadObjectFields(Object& object, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags = kTransferFileData)
{
    MemoryCacheReader cacher(bytes);
    Reader reader(flags, object.GetInstanceID(), object.GetMemoryLabel());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

inline void ReadObjectConverted(Object& object, const TypeTree& storedTree, dynamic_array<uint8_t>& bytes,
                                TransferOptionFlags flags = kNoTransferOptions)
{
    MemoryCacheReader cacher(bytes);
    TypeTreeConvertingReader reader;
    reader.SetupRead(storedTree.Root(), 0, bytes.size(), flags, object.GetInstanceID()).Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

// Reads the object from data stored in another layout: the fields that
// Stored's transfer describes, under a root "Base".
template <class Stored> void ReadObjectConverted(Object& object, Stored& stored)
{
    // Tree and bytes are built from the same stored object, so the tree describes just these
    // bytes, and the converting reader can match the stored fields to the object's.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(stored, "Base");

    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    BinaryStreamWriter stream;
    stream.GetCacheWriter().Begin(writer);
    stream.Transfer(stored, "Base");
    stream.GetCacheWriter().CompleteWriting();
    ReadObjectConverted(object, tree, bytes);
}

// Reads the target from the source's fields through the converting reader.
inline void CopyObjectConverted(Object& source, Object& target, TransferOptionFlags flags = kNoTransferOptions)
{
    // The same flags go to the builder, the writer and the reader. If they differed, the tree
    // could describe other fields than the bytes hold.
    TypeTree tree;
    TypeTreeBuilder builder(tree, flags);
    source.VirtualTransfer(builder);
    dynamic_array<uint8_t> bytes = WriteObjectFields(source, flags);
    ReadObjectConverted(target, tree, bytes, flags);
}

// One line per node: indentation by depth, then "name: type", " (aligned)"
// when the node carries the align flag.
inline std::vector<std::string> DescribeTypeTree(Object& object)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    object.VirtualTransfer(builder);
    std::vector<std::string> lines;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        // Two spaces per level, so a node at level 2 starts after four spaces and the root at
        // level 0 has none.
        std::string line(2 * node.Node().m_Level, ' ');
        line += std::string(node.Name()) + ": " + node.Type();
        if (node.Node().m_MetaFlag & kAlignBytesFlag)
            line += " (aligned)";
        lines.push_back(line);
    }
    return lines;
}

// Gives a time manager its four serialized settings the way loading does.
inline void LoadTimeSettings(Object& timeManager, float fixedTimestep, float maximumTimestep, float timeScale = 1.0f,
                             float maximumParticleTimestep = 0.03f)
{
    // The array is copied as raw bytes, 16 for the four floats, so its order must change together
    // with the time manager's transfer.
    const float fields[] = {fixedTimestep, maximumTimestep, timeScale, maximumParticleTimestep};
    dynamic_array<uint8_t> bytes;
    bytes.resize(sizeof(fields));
    std::memcpy(bytes.data(), fields, sizeof(fields));
    ReadObjectFields<BinaryStreamReader>(timeManager, bytes);
}

// Empties the manager table for one test and puts the previous contents back.
class ManagerTableScope
{
public:
    ManagerTableScope()
    {
        EnsureObjectModelStarted();
        ResolveManagerTypes();
        // Copies the whole table once the types are resolved. Just the manager slots are emptied,
        // so expectedTypes stays usable inside the scope.
        m_Saved = GetManagerTable();
        for (GameManager*& manager : GetManagerTable().managers)
            manager = nullptr;
    }
    ~ManagerTableScope()
    {
        // Writes the slots directly and destroys nothing, so managers made in the test need
        // another owner. Saved managers must outlive the scope, because destroying one clears the
        // table but not this copy.
        for (int32_t slot = 0; slot < kManagerCount; ++slot)
            GetManagerTable().managers[slot] = m_Saved.managers[slot];
    }
    ManagerTableScope(const ManagerTableScope&) = delete;
    ManagerTableScope& operator=(const ManagerTableScope&) = delete;

private:
    ManagerTable m_Saved;
};
