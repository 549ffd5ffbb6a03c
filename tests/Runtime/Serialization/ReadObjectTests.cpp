#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PersistenceTest;

namespace
{
class ReadObjectTest : public Fixture
{
protected:
    struct Result
    {
        const TypeTree* tree = nullptr;
        bool converted = true;
    };

    // Reads the file's object 1 into a fresh asset.
    Result ReadInto(Asset& asset, const std::string& path, int32_t readMode = 1)
    {
        Result result;
        SerializedFile* file = Open(path).stream;
        EXPECT_NE(nullptr, file);
        if (file != nullptr)
            Manager().ReadObject(*file, 1, readMode, true, &result.tree, &result.converted, asset);
        return result;
    }

    static std::vector<uint8_t> AssetBytes(Asset& asset)
    {
        SerializedFileWriter writer;
        writer.AddObject(asset, 1);
        return writer.GetObjects()[0].data;
    }
};

TEST_F(ReadObjectTest, TheCurrentLayoutIsReadWithThePlainReader)
{
    Asset& stored = Make<Asset>();
    stored.m_Value = 3;
    SerializedFileWriter writer;
    writer.AddObject(stored, 1);
    const std::string path = Write(writer, "plain.assets");

    Asset& target = Make<Asset>();
    const Result result = ReadInto(target, path);
    EXPECT_FALSE(result.converted);
    ASSERT_NE(nullptr, result.tree);
    EXPECT_EQ(0, Open(path).stream->GetTypes()[0].layoutComparison);
    EXPECT_EQ(3, target.m_Value);
    EXPECT_TRUE(target.IsPersistent());
    // The file's open flags, file data and the threaded resolve of read mode 1.
    EXPECT_EQ(0x100u | 0x1u | 0x800000u, g_LastReadFlags);

    ReadInto(target, path, 0);
    EXPECT_EQ(0x101u, g_LastReadFlags);
}

TEST_F(ReadObjectTest, ABigEndianFileIsReadWithTheSwappingReader)
{
    Asset& stored = Make<Asset>();
    stored.m_Value = 0x01020304;
    stored.m_Numbers = {5, 6};
    SerializedFileWriterSettings settings;
    settings.bigEndian = true;
    SerializedFileWriter writer(settings);
    writer.AddObject(stored, 1);
    const std::string path = Write(writer, "big.assets");

    Asset& target = Make<Asset>();
    EXPECT_FALSE(ReadInto(target, path).converted);
    EXPECT_EQ(0x01020304, target.m_Value);
    ASSERT_EQ(2u, target.m_Numbers.size());
    EXPECT_EQ(6, target.m_Numbers[1]);
    EXPECT_EQ(0x200u, g_LastReadFlags & 0x200u);
}

TEST_F(ReadObjectTest, AnotherStoredLayoutIsReadWithTheConvertingReaderAfterAReset)
{
    // The stored layout has only m_Text and m_Value, in that order, and m_Value as a 16-bit integer.
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    tree->SetTypeName(tree->Root(), "PersistTestAsset");
    tree->SetFieldName(tree->Root(), "Base");
    TypeTreeCursor text = tree->AddChildNode(tree->Root());
    tree->SetTypeName(text, "string");
    tree->SetFieldName(text, "m_Text");
    tree->GetNode(text).m_MetaFlag = kAlignBytesFlag;
    TypeTreeCursor array = tree->AddChildNode(text);
    tree->SetTypeName(array, "Array");
    tree->SetFieldName(array, "Array");
    tree->GetNode(array).m_IsArray = 1;
    TypeTreeCursor size = tree->AddChildNode(array);
    tree->SetTypeName(size, "int");
    tree->SetFieldName(size, "size");
    tree->GetNode(size).m_ByteSize = 4;
    TypeTreeCursor character = tree->AddChildNode(array);
    tree->SetTypeName(character, "char");
    tree->SetFieldName(character, "data");
    tree->GetNode(character).m_ByteSize = 1;
    TypeTreeCursor value = tree->AddChildNode(tree->Root());
    tree->SetTypeName(value, "SInt16");
    tree->SetFieldName(value, "m_Value");
    tree->GetNode(value).m_ByteSize = 2;

    SerializedFileWriter writer;
    writer.AddRawObject(1, Asset::kClassID, {3, 0, 0, 0, 'a', 'b', 'c', 0, 0xFE, 0xFF}, tree);
    const std::string path = Write(writer, "converted.assets");

    Asset& target = Make<Asset>();
    target.m_Numbers = {9};
    LogEntries log;
    const Result result = ReadInto(target, path);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(tree->GetNodes().size(), result.tree->GetNodes().size());
    EXPECT_EQ(1, Open(path).stream->GetTypes()[0].layoutComparison);
    EXPECT_STREQ("abc", target.m_Text.c_str());
    EXPECT_EQ(-2, target.m_Value) << "converted from SInt16";
    EXPECT_EQ(1u, target.m_Numbers.size()) << "a field the file lacks keeps its value";
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ReadObjectTest, AMissingEntryReadsNothing)
{
    SerializedFileWriter writer;
    writer.AddObject(Make<Asset>(), 2);
    const std::string path = Write(writer, "missing.assets");
    Asset& target = Make<Asset>();
    target.m_Value = 42;
    const Result result = ReadInto(target, path);
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(nullptr, result.tree);
    EXPECT_EQ(42, target.m_Value);
}

struct MismatchCase
{
    const char* name;
    int32_t classID;
    const char* scriptClass;
    const char* message;
};

class LayoutMismatchTest : public ReadObjectTest, public testing::WithParamInterface<MismatchCase>
{
};

TEST_P(LayoutMismatchTest, DataOfAnotherSizeIsReportedByClass)
{
    static const char* s_ScriptClass = nullptr;
    s_ScriptClass = GetParam().scriptClass;
    ScriptingLoadInterface scripting;
    scripting.getLoadedScriptClassName = [](Object*)
    { return s_ScriptClass != nullptr ? core::string(s_ScriptClass) : core::string(); };
    SetScriptingLoadInterface(scripting);

    // Four bytes more than an asset reads, without type trees.
    Asset& stored = Make<Asset>();
    std::vector<uint8_t> bytes = AssetBytes(stored);
    const size_t expected = bytes.size() + 4;
    bytes.resize(expected, 0);
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    SerializedFileWriter writer(settings);
    writer.AddRawObject(1, GetParam().classID, bytes);
    const std::string path = Write(writer, "mismatch.assets");

    Asset& target = Make<Asset>();
    LogEntries log;
    const Result result = ReadInto(target, path);
    EXPECT_FALSE(result.converted);
    const std::string message = std::string(GetParam().message) + " (Read " + std::to_string(expected - 4) +
                                " bytes but expected " + std::to_string(expected) + " bytes)";
    EXPECT_EQ(1u, log.Count(message)) << message;
}

const MismatchCase kMismatches[] = {
    {"Builtin", 900, nullptr, "Mismatched serialization in the builtin class 'PersistTestAsset'."},
    {"UnknownClassID", 777, nullptr, "Mismatched serialization in the unknown class with type id '777'."},
    {"NoClass", -5, nullptr, "Mismatched serialization in an unknown class."},
    {"ScriptUnknown", 114, nullptr,
     "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading."},
    {"ScriptKnown", 114, "Mover",
     "A script behaviour (probably Mover?) has a different serialization layout when loading."},
};

INSTANTIATE_TEST_SUITE_P(ByClass, LayoutMismatchTest, testing::ValuesIn(kMismatches),
                         [](const testing::TestParamInfo<MismatchCase>& info) { return info.param.name; });

TEST_F(ReadObjectTest, TheScriptMessageAsksAboutEditorOnlyFields)
{
    Asset& stored = Make<Asset>();
    std::vector<uint8_t> bytes = AssetBytes(stored);
    bytes.resize(bytes.size() + 4, 0);
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    SerializedFileWriter writer(settings);
    writer.AddRawObject(1, 114, bytes);
    const std::string path = Write(writer, "script.assets");
    Asset& target = Make<Asset>();
    LogEntries log;
    ReadInto(target, path);
    ASSERT_EQ(1u, log.entries.size());
    const std::string ending = "bytes)\nDid you #ifdef CORVA_EDITOR a section of your serialized properties in any of "
                               "your scripts?";
    EXPECT_EQ(ending, log.entries[0].message.substr(log.entries[0].message.size() - ending.size()));
}

TEST_F(ReadObjectTest, TheConvertingReaderMayReadLessThanTheStoredData)
{
    Asset& stored = Make<Asset>();
    stored.m_Text = "kept";
    SerializedFileWriter reference;
    reference.AddObject(stored, 1);
    std::vector<uint8_t> data = reference.GetObjects()[0].data;
    data.resize(data.size() + 4, 0);
    // The first field renamed: the running class no longer finds it.
    std::shared_ptr<TypeTree> changed = std::make_shared<TypeTree>(*reference.GetTypes()[0].tree);
    changed->SetFieldName(TypeTreeCursor(changed.get(), 1), "m_Renamed");

    SerializedFileWriter writer;
    writer.AddRawObject(1, Asset::kClassID, data, changed);
    const std::string path = Write(writer, "longer.assets");
    Asset& target = Make<Asset>();
    target.m_Value = 8;
    LogEntries log;
    EXPECT_TRUE(ReadInto(target, path).converted);
    EXPECT_EQ(-1, target.m_Value) << "reset to its default, then not found";
    EXPECT_STREQ("kept", target.m_Text.c_str());
    EXPECT_TRUE(log.entries.empty());
}
} // namespace
