/*
 * Checks how the name, asset references and dependency names of a preload object are written, read
 * back and visited. The data takes three routes: the plain binary writer and reader, the
 * converting reader steered by a stored type tree, and the reference remapper. Well-formed data is
 * compared field by field, while damaged data must produce a corruption report and element counts
 * that the stream could have held. The hand-built byte streams must match the stored layout in
 * order and alignment, because nothing in them names the fields.
 */
#include "Runtime/SceneManager/PreloadData.h"

#include "Runtime/Serialization/PPtrRemapper.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class PreloadDataTest : public testing::Test
{
protected:
    void SetUp() override { preload = NewTestObject<PreloadData>(); }
    void TearDown() override { DestroySingleObject(preload); }

    // The two IDs differ in sign so that a lost sign would show. The tests compare them as plain
    // numbers and do not resolve the objects.
    void Fill()
    {
        preload->SetName("shared");
        preload->GetAssets().push_back(PPtr<Object>(-20));
        preload->GetAssets().push_back(PPtr<Object>(8));
        preload->GetDependencies().push_back(InternedString("bundle one"));
    }

    PreloadData* preload = nullptr;
};

TEST_F(PreloadDataTest, EmptyIsThreeZeroCounts)
{
    // An empty string and two empty arrays each leave only their 4-byte count, which makes 12 zero
    // bytes with no padding needed.
    dynamic_array<uint8_t> bytes = WriteObjectFields(*preload);
    EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    const std::vector<std::string> lines = DescribeTypeTree(*preload);
    std::vector<std::string> top;
    // Keeps the lines indented by exactly two spaces, the direct children of the root. Deeper
    // lines have a space at index 2, and the size check comes first so that this index exists.
    for (const std::string& line : lines)
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
            top.push_back(line);
    EXPECT_EQ("Base: PreloadData", lines[0]);
    EXPECT_EQ((std::vector<std::string>{"  m_Name: string", "  m_Assets: vector (aligned)",
                                        "  m_Dependencies: vector (aligned)"}),
              top);
}

TEST_F(PreloadDataTest, FieldsRoundTrip)
{
    Fill();
    // Outside file data the instance IDs themselves travel.
    dynamic_array<uint8_t> bytes = WriteObjectFields(*preload);
    PreloadData* copy = NewTestObject<PreloadData>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes, kNoTransferOptions);
    EXPECT_STREQ("shared", copy->GetName());
    dynamic_array<int32_t> ids;
    copy->GetAssetInstanceIDs(ids);
    EXPECT_EQ((std::vector<int32_t>{-20, 8}), std::vector<int32_t>(ids.begin(), ids.end()));
    ASSERT_EQ(1u, copy->GetDependencies().size());
    EXPECT_STREQ("bundle one", copy->GetDependencies()[0].c_str());

    // The same content must also survive the conversion path, which is separate from the plain
    // reader used above.
    PreloadData* converted = NewTestObject<PreloadData>();
    CopyObjectConverted(*preload, *converted);
    EXPECT_STREQ("shared", converted->GetName());
    ASSERT_EQ(2u, converted->GetAssets().size());
    EXPECT_EQ(8, converted->GetAssets()[1].GetInstanceID());
    ASSERT_EQ(1u, converted->GetDependencies().size());
    EXPECT_STREQ("bundle one", converted->GetDependencies()[0].c_str());
    DestroySingleObject(copy);
    DestroySingleObject(converted);
}

// Records each ID it is asked about and answers with one 100 higher, so a replaced reference can
// be told from an untouched one: -20 becomes 80 and 8 becomes 108.
class ShiftIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};

TEST_F(PreloadDataTest, ReferenceVisitorSeesTheAssetsOnly)
{
    Fill();
    // Declared before the remapper, which is given its address, so it also outlives it.
    ShiftIDs shift;
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&shift);
    preload->VirtualTransfer(remapper);
    EXPECT_EQ((std::vector<int32_t>{-20, 8}), shift.seen);
    EXPECT_EQ(80, preload->GetAssets()[0].GetInstanceID());
    EXPECT_EQ(108, preload->GetAssets()[1].GetInstanceID());
    EXPECT_STREQ("shared", preload->GetName());
}

// A stored layout whose dependency elements carry the given string type.
TypeTree StoredPreloadData(const char* dependencyType)
{
    // An asset element is a 4-byte m_FileID followed by an 8-byte m_PathID. A dependency element
    // is an array of char under either type name, so only the name differs between the test cases.
    StoredTree stored("PreloadData");
    stored.String("m_Name").BeginArray("m_Assets").Begin("data", "PPtr<Object>");
    stored.Field("m_FileID", "int", 4).Field("m_PathID", "SInt64", 8).End().EndArray().Align();
    stored.BeginArray("m_Dependencies").BeginArray("data", dependencyType).Field("data", "char", 1).EndArray();
    return stored.EndArray().Align().Finish();
}

class PreloadDataConversionTest : public testing::TestWithParam<const char*>
{
};

TEST_P(PreloadDataConversionTest, DependencyNamesOfAnyStringTypeAreReadElementByElement)
{
    EnsureConvertingReaderReady();
    const TypeTree tree = StoredPreloadData(GetParam());
    // A string is a 4-byte length and its characters, so "shared" takes 10 bytes and Align adds 2,
    // while "first bundle" takes 16 and needs none. The last Align belongs to the dependency array
    // and adds nothing, as the position is already a multiple of 4.
    dynamic_array<uint8_t> bytes = Bytes()
                                       .String("shared")
                                       .Align()
                                       .U32(0)
                                       .U32(2)
                                       .String("first bundle")
                                       .Align()
                                       .String("second")
                                       .Align()
                                       .Align()
                                       .Array();
    PreloadData* preload = NewTestObject<PreloadData>();
    ReadObjectConverted(*preload, tree, bytes);
    EXPECT_STREQ("shared", preload->GetName());
    EXPECT_TRUE(preload->GetAssets().empty());
    ASSERT_EQ(2u, preload->GetDependencies().size());
    EXPECT_STREQ("first bundle", preload->GetDependencies()[0].c_str());
    EXPECT_STREQ("second", preload->GetDependencies()[1].c_str());
    DestroySingleObject(preload);
}

INSTANTIATE_TEST_SUITE_P(StringTypes, PreloadDataConversionTest, testing::Values("string", "InternedString"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Damaged stored data: counts and lengths that the bytes cannot hold.
struct CorruptCase
{
    const char* name;
    // A function instead of finished bytes, so each pass of the test builds its own stream.
    std::function<Bytes()> bytes;
};

class PreloadDataCorruptTest : public testing::TestWithParam<CorruptCase>
{
};

TEST_P(PreloadDataCorruptTest, IsReportedAsCorruptedWithBoundedCounts)
{
    EnsureConvertingReaderReady();
    const TypeTree tree = StoredPreloadData("string");
    // Both readers get the same bytes and a fresh object, so neither can rely on what the other
    // has left behind.
    for (bool converting : {false, true})
    {
        SCOPED_TRACE(converting ? "converting reader" : "binary reader");
        dynamic_array<uint8_t> bytes = GetParam().bytes().Array();
        PreloadData* preload = NewTestObject<PreloadData>();
        LogCapture capture;
        if (converting)
            ReadObjectConverted(*preload, tree, bytes);
        else
            ReadObjectFields<BinaryStreamReader>(*preload, bytes, kNoTransferOptions);
        EXPECT_NE(std::string::npos, capture.Text().find("is corrupted!")) << capture.Text();
        // Every element takes at least 4 bytes of the stream.
        EXPECT_LE(preload->GetAssets().size(), bytes.size() / 4);
        EXPECT_LE(preload->GetDependencies().size(), bytes.size() / 4);
        DestroySingleObject(preload);
    }
}

// The aligned name takes 12 bytes, so HugeAssetCount is a 16-byte stream that allows at most 4
// elements against a stored count of 2147483647. 0xFFFFFFFF is -1 as a signed count. In
// TruncatedDependencyName the first of two names is whole, and the second claims 100 bytes where
// none are left.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreloadDataCorruptTest,
    testing::Values(
        CorruptCase{"HugeAssetCount", [] { return Bytes().String("shared").Align().U32(0x7FFFFFFF); }},
        CorruptCase{"NegativeAssetCount", [] { return Bytes().String("shared").Align().U32(0xFFFFFFFF); }},
        CorruptCase{"HugeDependencyCount", [] { return Bytes().String("shared").Align().U32(0).U32(0x7FFFFFFF); }},
        CorruptCase{"HugeNameLength", [] { return Bytes().U32(0x7FFFFFF0).U32(0).U32(0); }},
        CorruptCase{"TruncatedDependencyName",
                    [] { return Bytes().String("shared").Align().U32(0).U32(2).String("ab").Align().U32(100); }}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });
} // namespace
