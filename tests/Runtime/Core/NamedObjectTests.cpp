#include "Runtime/Core/NamedObject.h"

#include "Runtime/Player/PreloadData.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Any concrete named class shows the base's behaviour.
class NamedObjectTest : public testing::Test
{
protected:
    void SetUp() override { object = NewTestObject<PreloadData>(); }
    void TearDown() override { DestroySingleObject(object); }

    NamedObject* object = nullptr;
};

TEST_F(NamedObjectTest, SetNameKeepsAnUnchangedName)
{
    ASSERT_NE(nullptr, object->GetName());
    EXPECT_STREQ("", object->GetName());

    object->SetName("Crate of the lost ship");
    EXPECT_STREQ("Crate of the lost ship", object->GetName());
    const char* text = object->GetName();
    std::string same("Crate of the lost ship");
    object->SetName(same.c_str());
    EXPECT_EQ(text, object->GetName());

    object->SetName("Barrel");
    EXPECT_STREQ("Barrel", object->GetName());
    object->SetName(nullptr);
    EXPECT_STREQ("", object->GetName());
}

TEST_F(NamedObjectTest, NameIsItsSerializedField)
{
    EXPECT_EQ((std::vector<std::string>{"Base: PreloadData", "  m_Name: string", "    Array: Array (aligned)",
                                        "      size: int", "      data: char"}),
              DescribeTypeTree(*object));

    object->SetName("Rope");
    dynamic_array<uint8_t> bytes = WriteObjectFields(*object);
    const uint8_t expected[] = {4, 0, 0, 0, 'R', 'o', 'p', 'e'};
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), sizeof(expected)));

    PreloadData* copy = NewTestObject<PreloadData>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_STREQ("Rope", copy->GetName());

    // Odd lengths are padded to 4; the other byte order swaps the length.
    object->SetName("Mast!");
    dynamic_array<uint8_t> odd = WriteObjectFields(*object);
    ASSERT_EQ(12u, odd.size());
    std::swap(odd[0], odd[3]);
    std::swap(odd[1], odd[2]);
    ReadObjectFields<BinaryStreamReaderSwapped>(*copy, odd);
    EXPECT_STREQ("Mast!", copy->GetName());
    DestroySingleObject(copy);
}
} // namespace
