#pragma once

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The four ways an object's data comes back: the stream reader in each byte
// order and the converting reader (stored layout = the current one) in each.
enum class ReadKind
{
    kStream,
    kStreamSwapped,
    kConverted,
    kConvertedSwapped,
};

inline const char* ReadKindName(ReadKind kind)
{
    switch (kind)
    {
    case ReadKind::kStream:
        return "stream";
    case ReadKind::kStreamSwapped:
        return "stream swapped";
    case ReadKind::kConverted:
        return "converted";
    case ReadKind::kConvertedSwapped:
        return "converted swapped";
    }
    return "";
}

inline const ReadKind kAllReadKinds[] = {ReadKind::kStream, ReadKind::kStreamSwapped, ReadKind::kConverted,
                                         ReadKind::kConvertedSwapped};

inline TypeTree BuildTypeTree(Object& object)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    object.VirtualTransfer(builder);
    return tree;
}

// The object's data in the other byte order than this machine's.
inline std::vector<uint8_t> WriteSwapped(Object& object)
{
    std::vector<uint8_t> bytes = ToVector(WriteObjectFields(object));
    const TypeTree tree = BuildTypeTree(object);
    EXPECT_TRUE(SwapObjectDataByteOrder(tree, bytes));
    return bytes;
}

// Reads data in this machine's byte order (swapped first for the swapped
// kinds) into the target, with the given stored layout.
inline void ReadBytesAs(ReadKind kind, const TypeTree& tree, std::vector<uint8_t> raw, Object& target)
{
    const bool swapped = kind == ReadKind::kStreamSwapped || kind == ReadKind::kConvertedSwapped;
    if (swapped)
    {
        EXPECT_TRUE(SwapObjectDataByteOrder(tree, raw));
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(raw.begin(), raw.end());
    switch (kind)
    {
    case ReadKind::kStream:
        ReadObjectFields<BinaryStreamReader>(target, bytes, kNoTransferOptions);
        break;
    case ReadKind::kStreamSwapped:
        ReadObjectFields<BinaryStreamReaderSwapped>(target, bytes, kNoTransferOptions);
        break;
    case ReadKind::kConverted:
        ReadObjectConverted(target, tree, bytes);
        break;
    case ReadKind::kConvertedSwapped:
        ReadObjectConverted(target, tree, bytes, kTransferSwapEndianness);
        break;
    }
}

// The source's data (written before its layout is built) read into the target.
inline void ReadAs(ReadKind kind, Object& source, Object& target)
{
    const std::vector<uint8_t> raw = ToVector(WriteObjectFields(source));
    const TypeTree tree = BuildTypeTree(source);
    ReadBytesAs(kind, tree, raw, target);
}

// Reads bytes in this machine's byte order with the stream reader.
inline void ReadStream(Object& target, const std::vector<uint8_t>& raw)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(raw.begin(), raw.end());
    ReadObjectFields<BinaryStreamReader>(target, bytes, kNoTransferOptions);
}

// "name: type" of the root's direct children, " (aligned)" when the node
// carries the align flag.
inline std::vector<std::string> RootChildren(const TypeTree& tree)
{
    std::vector<std::string> out;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        std::string line = std::string(child.Name()) + ": " + child.Type();
        if (child.Node().m_MetaFlag & kAlignBytesFlag)
            line += " (aligned)";
        out.push_back(line);
    }
    return out;
}

// The node at a path of names below the root ("a/b/c"); invalid when absent.
inline TypeTreeCursor FindNode(const TypeTree& tree, const std::string& path)
{
    TypeTreeCursor node = tree.Root();
    size_t start = 0;
    while (node.IsValid() && start <= path.size())
    {
        const size_t end = path.find('/', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        TypeTreeCursor child = node.FirstChild();
        while (child.IsValid() && name != child.Name())
            child = child.NextSibling();
        node = child;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return node;
}

inline bool IsAligned(const TypeTree& tree, const std::string& path)
{
    const TypeTreeCursor node = FindNode(tree, path);
    EXPECT_TRUE(node.IsValid()) << path;
    return node.IsValid() && (node.Node().m_MetaFlag & kAlignBytesFlag) != 0;
}
