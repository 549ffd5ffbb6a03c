/*
 * Checks that a named object keeps, replaces and clears its name, and that the name is the one
 * field it writes and reads. A fixture gives each test a freshly numbered object and destroys it
 * afterwards. The serialization tests compare raw bytes, read both byte orders, and read from a
 * source that may lack the field.
 */
#include "Runtime/Core/NamedObject.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A named class with no fields of its own shows the base's behaviour.
class TestNamedAsset : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

public:
    TestNamedAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// ProduceObject builds the object; AllocateInstanceID then gives it an instance ID and returns it,
// hence the cast back. The caller must destroy the result.
TestNamedAsset* NewNamedAsset()
{
    EnsureObjectModelStarted();
    return static_cast<TestNamedAsset*>(
        Object::AllocateInstanceID(ProduceObject<TestNamedAsset>(kMemBaseObject, kCreateObjectDefault)));
}

class NamedObjectTest : public testing::Test
{
protected:
    void SetUp() override { object = NewNamedAsset(); }
    void TearDown() override { DestroySingleObject(object); }

    NamedObject* object = nullptr;
};

TEST_F(NamedObjectTest, SetNameKeepsAnUnchangedName)
{
    ASSERT_NE(nullptr, object->GetName());
    EXPECT_STREQ("", object->GetName());

    object->SetName("Crate of the lost ship");
    EXPECT_STREQ("Crate of the lost ship", object->GetName());
    // The pointer is compared, not the text: setting equal text from a different buffer must leave
    // a pointer obtained earlier unchanged.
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
    EXPECT_EQ((std::vector<std::string>{"Base: TextAsset", "  m_Name: string", "    Array: Array (aligned)",
                                        "      size: int", "      data: char"}),
              DescribeTypeTree(*object));

    object->SetName("Rope");
    dynamic_array<uint8_t> bytes = WriteObjectFields(*object);
    // The length comes first as a little-endian int, then the characters; 4 + 4 bytes need no
    // padding.
    const uint8_t expected[] = {4, 0, 0, 0, 'R', 'o', 'p', 'e'};
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), sizeof(expected)));

    TestNamedAsset* copy = NewNamedAsset();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_STREQ("Rope", copy->GetName());

    // Odd lengths are padded to 4; the other byte order swaps the length.
    object->SetName("Mast!");
    // 4 length bytes and 5 characters make 9, padded to 12.
    dynamic_array<uint8_t> odd = WriteObjectFields(*object);
    ASSERT_EQ(12u, odd.size());
    // The characters are single bytes, so turning 5, 0, 0, 0 into 0, 0, 0, 5 is the whole
    // conversion.
    std::swap(odd[0], odd[3]);
    std::swap(odd[1], odd[2]);
    ReadObjectFields<BinaryStreamReaderSwapped>(*copy, odd);
    EXPECT_STREQ("Mast!", copy->GetName());
    DestroySingleObject(copy);
}
struct StoredName
{
    bool hasName = true;
    core::string m_Name;

    static const char* GetTypeString() { return "TextAsset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if (hasName)
            TRANSFER(m_Name);
    }
};

TEST_F(NamedObjectTest, ConvertingReaderReadsTheNameWhenStored)
{
    object->SetName("Keel");
    StoredName missing;
    // A source without the field must not clear the name already held.
    missing.hasName = false;
    ReadObjectConverted(*object, missing);
    EXPECT_STREQ("Keel", object->GetName());

    StoredName stored;
    stored.m_Name = "Anchor";
    ReadObjectConverted(*object, stored);
    EXPECT_STREQ("Anchor", object->GetName());
}
} // namespace
