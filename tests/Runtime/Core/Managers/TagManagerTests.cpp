#include "Runtime/Core/TagManager.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The stream form of stored fields, in either byte order.
class StreamBytes
{
public:
    explicit StreamBytes(bool otherByteOrder = false) : m_Swap(otherByteOrder) {}

    StreamBytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(m_Swap ? value >> (24 - 8 * i) : value >> (8 * i)));
        return *this;
    }
    StreamBytes& Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        for (char c : text)
            data.push_back(static_cast<uint8_t>(c));
        return Align();
    }
    StreamBytes& Texts(const std::vector<std::string>& texts)
    {
        U32(static_cast<uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
        return Align();
    }
    StreamBytes& SortingLayers(const std::vector<std::pair<std::string, uint32_t>>& layers)
    {
        U32(static_cast<uint32_t>(layers.size()));
        for (const std::pair<std::string, uint32_t>& layer : layers)
        {
            Text(layer.first);
            U32(layer.second);
        }
        return Align();
    }
    StreamBytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }

    dynamic_array<uint8_t> data;

private:
    bool m_Swap;
};

std::vector<std::string> DefaultLayers()
{
    std::vector<std::string> layers(32);
    layers[0] = "Default";
    layers[1] = "TransparentFX";
    layers[2] = "Ignore Raycast";
    layers[4] = "Water";
    layers[5] = "UI";
    return layers;
}

// Stored layouts for the converting reader. Version 1 kept one string field
// per layer; later data may lack any of the fields.
struct StoredTagManager
{
    int32_t version = 2;
    bool hasTags = true;
    dynamic_array<core::string> tags;
    bool hasLayerList = false;
    dynamic_array<core::string> layers;
    std::vector<std::pair<int, core::string>> layerFields;
    bool hasSortingLayers = true;
    dynamic_array<SortingLayerEntry> sortingLayers;

    static const char* GetTypeString() { return "TagManager"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (hasTags)
            transfer.Transfer(tags, "tags");
        transfer.Align();
        if (hasLayerList)
            transfer.Transfer(layers, "layers");
        for (std::pair<int, core::string>& field : layerFields)
        {
            char name[64];
            std::snprintf(name, sizeof(name), field.first < 8 ? "Builtin Layer %d" : "User Layer %d", field.first);
            transfer.Transfer(field.second, name);
        }
        if (hasSortingLayers)
            transfer.Transfer(sortingLayers, "m_SortingLayers");
        transfer.Align();
    }
};

SortingLayerEntry Entry(const char* name, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    return entry;
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override { tags = NewTestObject<TagManager>(); }
    void TearDown() override { DestroySingleObject(tags); }

    void Read(StreamBytes& bytes) { ReadObjectFields<BinaryStreamReader>(*tags, bytes.data); }

    TagManager* tags = nullptr;
};

TEST_F(TagManagerTest, ResetContents)
{
    struct Tag
    {
        uint32_t number;
        const char* name;
    };
    const Tag builtins[] = {{0, "Untagged"},   {1, "Respawn"}, {2, "Finish"},        {3, "EditorOnly"},
                            {5, "MainCamera"}, {6, "Player"},  {7, "GameController"}};
    for (const Tag& tag : builtins)
    {
        EXPECT_EQ(static_cast<int32_t>(tag.number), tags->StringToTag(tag.name)) << tag.name;
        EXPECT_STREQ(tag.name, tags->TagToString(tag.number).c_str());
    }
    EXPECT_STREQ("", tags->TagToString(4).c_str());
    EXPECT_STREQ("", tags->TagToString(20000).c_str());
    EXPECT_EQ(-1, tags->StringToTag("Enemy"));

    const std::vector<std::string> layers = DefaultLayers();
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(layers[i], tags->LayerToString(i).c_str()) << i;
    EXPECT_EQ(4, tags->StringToLayer("Water"));
    EXPECT_EQ(2, tags->StringToLayer("Ignore Raycast"));
    EXPECT_EQ(-1, tags->StringToLayer("Ground"));

    ASSERT_EQ(1u, tags->GetSortingLayers().size());
    EXPECT_STREQ("Default", tags->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(0u, tags->GetSortingLayers()[0].uniqueID);
    EXPECT_EQ(0, tags->GetDefaultSortingLayerIndex());
    EXPECT_TRUE(tags->GetConstantClassFlag());
}

TEST_F(TagManagerTest, StoredUserTagsAreNumberedFrom20000AndWrittenBackInOrder)
{
    StreamBytes stored;
    stored.Texts({"Enemy", "Wall"}).Texts(DefaultLayers()).SortingLayers({{"Default", 0}});
    Read(stored);
    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_EQ(20001, tags->StringToTag("Wall"));
    EXPECT_STREQ("Wall", tags->TagToString(20001).c_str());
    EXPECT_EQ(5, tags->StringToTag("MainCamera"));

    dynamic_array<uint8_t> written = WriteObjectFields(*tags, kTransferFileData);
    EXPECT_EQ(std::vector<uint8_t>(stored.data.begin(), stored.data.end()),
              std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(TagManagerTest, WrittenTagsAreTheUserRangeInNumberOrder)
{
    tags->RegisterDefaultTag(30001, core::string("Beyond"));
    tags->RegisterDefaultTag(30000, core::string("Last"));
    tags->RegisterDefaultTag(20001, core::string(""));
    tags->RegisterDefaultTag(20000, core::string("First"));

    struct Case
    {
        TransferOptionFlags flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {kNoTransferOptions, {"First", "", "Last"}},
        // File data leaves unnamed tags out.
        {kTransferFileData, {"First", "Last"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        StreamBytes expected;
        expected.Texts(c.expected).Texts(DefaultLayers()).SortingLayers({{"Default", 0}});
        dynamic_array<uint8_t> written = WriteObjectFields(*tags, c.flags);
        EXPECT_EQ(std::vector<uint8_t>(expected.data.begin(), expected.data.end()),
                  std::vector<uint8_t>(written.begin(), written.end()));
    }
}

TEST_F(TagManagerTest, StoredLayersChangeOnlyUserLayers)
{
    std::vector<std::string> layers(32);
    layers[0] = "Other";
    layers[3] = "Hidden";
    layers[8] = "Ground";
    StreamBytes stored;
    stored.Texts({}).Texts(layers).SortingLayers({{"Default", 0}});
    Read(stored);
    EXPECT_STREQ("Default", tags->LayerToString(0).c_str());
    EXPECT_STREQ("", tags->LayerToString(3).c_str());
    EXPECT_STREQ("Ground", tags->LayerToString(8).c_str());
    EXPECT_EQ(8, tags->StringToLayer("Ground"));
    EXPECT_EQ(-1, tags->StringToLayer("Other"));

    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("L" + std::to_string(i));
    StreamBytes forty;
    forty.Texts({}).Texts(many).SortingLayers({{"Default", 0}});
    Read(forty);
    EXPECT_STREQ("Default", tags->LayerToString(0).c_str());
    EXPECT_STREQ("L8", tags->LayerToString(8).c_str());
    EXPECT_STREQ("L31", tags->LayerToString(31).c_str());
    EXPECT_EQ(-1, tags->StringToLayer("L7"));
    EXPECT_EQ(-1, tags->StringToLayer("L32"));
    // The earlier read left nothing behind: every read starts from a reset.
    EXPECT_EQ(-1, tags->StringToLayer("Ground"));
}

TEST_F(TagManagerTest, SortingLayers)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, uint32_t>> stored;
        std::vector<std::string> names;
        int32_t defaultIndex;
    };
    const Case cases[] = {
        {"no default", {{"Back", 7}, {"Front", 9}}, {"Default", "Back", "Front"}, 0},
        {"default between", {{"Back", 7}, {"Default", 0}, {"Front", 9}}, {"Back", "Default", "Front"}, 1},
        {"empty", {}, {"Default"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StreamBytes stored;
        stored.Texts({}).Texts(DefaultLayers()).SortingLayers(c.stored);
        Read(stored);
        std::vector<std::string> names;
        for (const SortingLayerEntry& entry : tags->GetSortingLayers())
            names.push_back(entry.name.c_str());
        EXPECT_EQ(c.names, names);
        EXPECT_EQ(c.defaultIndex, tags->GetDefaultSortingLayerIndex());
    }

    // Back, Default, Front from the last but one case.
    StreamBytes stored;
    stored.Texts({}).Texts(DefaultLayers()).SortingLayers({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    Read(stored);
    EXPECT_EQ(-1, tags->GetSortingLayerValueFromUniqueID(7));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(0));
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(9));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(8));
    EXPECT_EQ(9u, tags->GetSortingLayerUniqueIDFromName("Front"));
    EXPECT_EQ(0u, tags->GetSortingLayerUniqueIDFromName("Default"));
    EXPECT_EQ(0u, tags->GetSortingLayerUniqueIDFromName(""));
    EXPECT_EQ(0u, tags->GetSortingLayerUniqueIDFromName("Nowhere"));
    EXPECT_TRUE(tags->IsSortingLayerIDValid(0));
    EXPECT_TRUE(tags->IsSortingLayerIDValid(7));
    EXPECT_FALSE(tags->IsSortingLayerIDValid(8));
}

TEST_F(TagManagerTest, DuplicatesInStoredDataKeepTheFirstMapping)
{
    std::vector<std::string> layers = DefaultLayers();
    layers[9] = "Water";
    StreamBytes stored;
    stored.Texts({"Enemy", "Player"}).Texts(layers).SortingLayers({{"Default", 0}});
    LogCapture capture;
    Read(stored);
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Default GameObject Tag: Player already registered"));
    EXPECT_EQ(6, tags->StringToTag("Player"));
    EXPECT_STREQ("Player", tags->TagToString(20001).c_str());
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Default GameObject BitMask: Water already registered"));
    EXPECT_EQ(4, tags->StringToLayer("Water"));
    EXPECT_STREQ("Water", tags->LayerToString(9).c_str());

    capture.lines.clear();
    tags->RegisterDefaultTag(5, core::string("Lens"));
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Default GameObject Tag for name: Lens already registered"));
    EXPECT_STREQ("MainCamera", tags->TagToString(5).c_str());
    EXPECT_EQ(5, tags->StringToTag("Lens"));
    tags->RegisterDefaultLayer(4, core::string("Lava"));
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Default GameObject BitMask for name: Lava already registered"));
    EXPECT_STREQ("Water", tags->LayerToString(4).c_str());
}

TEST_F(TagManagerTest, LayerIndexOutOfBounds)
{
    const uint32_t indices[] = {32, static_cast<uint32_t>(-1)};
    for (uint32_t index : indices)
    {
        LogCapture capture;
        EXPECT_STREQ("", tags->LayerToString(index).c_str());
        EXPECT_EQ(1, CountOccurrences(capture.Text(), "Layer index out of bounds")) << index;
    }
}

TEST_F(TagManagerTest, OtherByteOrder)
{
    StreamBytes stored(true);
    stored.Texts({"Enemy"}).Texts(DefaultLayers()).SortingLayers({{"Back", 7}, {"Default", 0}});
    ReadObjectFields<BinaryStreamReaderSwapped>(*tags, stored.data);
    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_EQ(-1, tags->GetSortingLayerValueFromUniqueID(7));
    EXPECT_EQ(1, tags->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, TypeTree)
{
    const std::vector<std::string> stringLines = {"Array: Array (aligned)", "  size: int", "  data: char"};
    std::vector<std::string> expected = {"Base: TagManager"};
    const char* const lists[] = {"tags", "layers"};
    for (const char* list : lists)
    {
        expected.push_back(std::string("  ") + list + ": vector (aligned)");
        expected.insert(expected.end(), {"    Array: Array", "      size: int", "      data: string"});
        for (const std::string& line : stringLines)
            expected.push_back("        " + line);
    }
    expected.insert(expected.end(), {"  m_SortingLayers: vector (aligned)", "    Array: Array", "      size: int",
                                     "      data: SortingLayerEntry", "        name: string"});
    for (const std::string& line : stringLines)
        expected.push_back("          " + line);
    expected.push_back("        uniqueID: unsigned int (aligned)");
    EXPECT_EQ(expected, DescribeTypeTree(*tags));

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    tags->VirtualTransfer(builder);
    EXPECT_EQ(2, tree.GetNodes()[0].m_Version);
}

TEST_F(TagManagerTest, ConvertingReaderOfTheFirstLayout)
{
    StoredTagManager stored;
    stored.version = 1;
    stored.tags.push_back(core::string("Enemy"));
    stored.layerFields = {
        {0, core::string("Other")}, {8, core::string("Ground")}, {10, core::string("Sky")}, {31, core::string("Top")}};
    stored.sortingLayers.push_back(Entry("Back", 7));
    ReadObjectConverted(*tags, stored);

    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_STREQ("Default", tags->LayerToString(0).c_str());
    EXPECT_EQ(-1, tags->StringToLayer("Other"));
    EXPECT_STREQ("Ground", tags->LayerToString(8).c_str());
    EXPECT_STREQ("", tags->LayerToString(9).c_str());
    EXPECT_STREQ("Sky", tags->LayerToString(10).c_str());
    EXPECT_EQ(31, tags->StringToLayer("Top"));
    // A missing field registers nothing: the empty name of layer 9 has no index.
    EXPECT_EQ(-1, tags->StringToLayer(""));
    ASSERT_EQ(2u, tags->GetSortingLayers().size());
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(7));
}

TEST_F(TagManagerTest, ConvertingReaderOfMissingFields)
{
    StoredTagManager onlySorting;
    onlySorting.hasTags = false;
    onlySorting.sortingLayers.push_back(Entry("Back", 7));
    onlySorting.sortingLayers.push_back(Entry("Default", 0));
    ReadObjectConverted(*tags, onlySorting);
    EXPECT_EQ(6, tags->StringToTag("Player"));
    EXPECT_EQ(-1, tags->StringToTag(""));
    EXPECT_STREQ("Water", tags->LayerToString(4).c_str());
    EXPECT_EQ(1, tags->GetDefaultSortingLayerIndex());

    StoredTagManager tagsOnly;
    tagsOnly.tags.push_back(core::string("Wall"));
    tagsOnly.hasLayerList = true;
    tagsOnly.layers.resize(32);
    tagsOnly.layers[12] = "Glass";
    tagsOnly.hasSortingLayers = false;
    ReadObjectConverted(*tags, tagsOnly);
    EXPECT_EQ(20000, tags->StringToTag("Wall"));
    EXPECT_STREQ("Glass", tags->LayerToString(12).c_str());
    ASSERT_EQ(1u, tags->GetSortingLayers().size());
    EXPECT_EQ(0, tags->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, ConvertingReaderOfTheCurrentLayout)
{
    StreamBytes stored;
    stored.Texts({"Enemy", "Wall"}).Texts(DefaultLayers()).SortingLayers({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    Read(stored);
    tags->RegisterDefaultLayer(20, core::string("Glass"));

    TagManager* copy = NewTestObject<TagManager>();
    CopyObjectConverted(*tags, *copy, kTransferFileData);
    EXPECT_EQ(20001, copy->StringToTag("Wall"));
    EXPECT_STREQ("Glass", copy->LayerToString(20).c_str());
    EXPECT_EQ(-1, copy->GetSortingLayerValueFromUniqueID(7));
    EXPECT_EQ(1, copy->GetSortingLayerValueFromUniqueID(9));
    dynamic_array<uint8_t> original = WriteObjectFields(*tags, kTransferFileData);
    dynamic_array<uint8_t> copied = WriteObjectFields(*copy, kTransferFileData);
    EXPECT_EQ(std::vector<uint8_t>(original.begin(), original.end()),
              std::vector<uint8_t>(copied.begin(), copied.end()));
    DestroySingleObject(copy);
}

TEST_F(TagManagerTest, Slot)
{
    ManagerTableScope table;
    EXPECT_EQ(nullptr, GetTagManager());
    SetGameManager(kManagerTagManager, tags);
    EXPECT_EQ(tags, GetTagManager());
}
} // namespace
