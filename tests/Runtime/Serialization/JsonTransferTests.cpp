/*
 * Checks how JSON text becomes field values and how fields become JSON text. Structs with a
 * templated Transfer are handed to JsonTransferReader, which fills fields by member name, or to
 * JsonTransferWriter, which gathers members until OutputToString prints them. Single values go
 * through ReadValue, which wraps a node as member v of a small document. An absent member leaves
 * its field alone; a scalar of an unsuited kind gives zero, false or an empty string, while arrays
 * and classes keep what they had when given a scalar other than null. The fixture starts the
 * object model before the first test.
 */
#include "Runtime/Serialization/JsonTransfer.h"

#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class JsonTransferTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

std::string Document(const char* value)
{
    return std::string("{\"v\":") + value + "}";
}

// Returns the converted value, or the starting value if the reader leaves it alone, so the table
// tests pass a start that differs from the expected result.
template <class T> T ReadValue(const char* value, T initial, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
{
    JsonTransferReader reader(Document(value).c_str(), kNoTransferOptions, kMemDefault);
    reader.Transfer(initial, "v", metaFlags);
    return initial;
}

TEST_F(JsonTransferTest, SignedIntegersFromEveryKindOfNode)
{
    // The results fit a conversion through the unsigned 32-bit range that is then viewed as
    // signed: 3000000000 becomes 3000000000 - 4294967296 = -1294967296, the too large 1e12 ends at
    // 4294967295, which is -1, and the fraction -3.9 ends at 0, while the whole number -7 is kept.
    // Strings are read for their leading number, so 17ab gives 17.
    const struct
    {
        const char* node;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"3.9", 3},
        {"-3.9", 0},
        {"\"17ab\"", 17},
        {"\"-12\"", -12},
        {"true", 0},
        {"null", 0},
        {"\"none\"", 0},
        {"[1]", 0},
        {"{}", 0},
        {"1e12", -1},
        {"3000000000", -1294967296},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadValue<int32_t>(c.node, 99)) << c.node;
}

TEST_F(JsonTransferTest, UnsignedIntegers)
{
    // Negative whole numbers wrap, in strings too: -7 becomes 4294967296 - 7 = 4294967289. A
    // negative fraction gives 0 instead.
    const struct
    {
        const char* node;
        uint32_t expected;
    } cases[] = {
        {"42", 42},     {"3000000000", 3000000000u}, {"-7", 4294967289u}, {"-3.9", 0}, {"2.5", 2},
        {"\"12\"", 12}, {"\"-12\"", 4294967284u},    {"false", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadValue<uint32_t>(c.node, 99)) << c.node;
}

TEST_F(JsonTransferTest, SixtyFourBitIntegersPlainAndHexadecimal)
{
    // Without the flag, 1.5 and the string 7 give 0, although the 32-bit reads accept both. With
    // it, the node has to be a string of sixteen hexadecimal digits, taken as eight bytes with the
    // lowest first, so 0100000000000000 is 1. A shorter string, a bad digit or a plain number
    // gives 0.
    const struct
    {
        const char* node;
        TransferMetaFlags metaFlags;
        uint64_t expected;
    } cases[] = {
        {"18446744073709551615", 0, UINT64_MAX},
        {"-1", 0, UINT64_MAX},
        {"7", 0, 7},
        {"1.5", 0, 0},
        {"\"7\"", 0, 0},
        {"\"0100000000000000\"", kJsonHexadecimalMetaFlag, 1},
        {"\"ffffffffffffff7F\"", kJsonHexadecimalMetaFlag, 0x7FFFFFFFFFFFFFFFull},
        {"\"0123456789abcdef\"", kJsonHexadecimalMetaFlag, 0xEFCDAB8967452301ull},
        {"\"01\"", kJsonHexadecimalMetaFlag, 0},
        {"\"zz00000000000000\"", kJsonHexadecimalMetaFlag, 0},
        {"5", kJsonHexadecimalMetaFlag, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadValue<uint64_t>(c.node, 99, c.metaFlags)) << c.node;
}

TEST_F(JsonTransferTest, Booleans)
{
    const struct
    {
        const char* node;
        bool expected;
    } cases[] = {
        {"true", true}, {"false", false}, {"\"TRUE\"", true}, {"\"yes\"", false},
        {"0.0", false}, {"2", true},      {"null", false},    {"[]", false},
    };
    // The start is the opposite of the expected result, so an ignored node can't pass by chance.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadValue<bool>(c.node, !c.expected)) << c.node;
}

TEST_F(JsonTransferTest, StringsFromEveryKindOfNode)
{
    // Fractions print with six decimals, and whole numbers beyond 32 bits keep all their digits.
    // Objects and null replace the old text with an empty string. The comparison works on C
    // strings, so it stops at an embedded zero.
    const struct
    {
        const char* node;
        const char* expected;
    } cases[] = {
        {"\"text\"", "text"},
        {"\"a\\u0000b\"", "a"},
        {"5", "5"},
        {"2.5", "2.500000"},
        {"false", "false"},
        {"3000000000", "3000000000"},
        {"-5000000000", "-5000000000"},
        {"10000000000000000000", "10000000000000000000"},
        {"{}", ""},
        {"null", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.expected, ReadValue<core::string>(c.node, core::string("old")).c_str()) << c.node;
}

TEST_F(JsonTransferTest, IntegerArrays)
{
    // Elements convert by the rules for single values, so 2.5 gives 2 and true gives 0. The 9 has
    // to be gone afterwards: an array node replaces the content and doesn't append.
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(9);
    values = ReadValue(" [1, 2.5, \"3\", true]", values);
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(3, values[2]);
    EXPECT_EQ(0, values[3]);

    // Null empties the array, unlike the string further down, which is reported as a wrong node
    // and leaves the 5 in place.
    values = ReadValue("null", values);
    EXPECT_TRUE(values.empty());

    values.push_back(5);
    LogEntries log;
    values = ReadValue("\"1,2\"", values);
    EXPECT_EQ(1u, log.Count("Unexpected node type."));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(5, values[0]);

    // An array without storage takes the reader's label.
    dynamic_array<int32_t> fresh(kMemTempAlloc);
    JsonTransferReader reader("{\"v\":[4]}", kNoTransferOptions, kMemSerialization);
    reader.Transfer(fresh, "v");
    ASSERT_EQ(1u, fresh.size());
    EXPECT_EQ(kMemSerialization, fresh.get_memory_label());
}

// The type string is the key under which a former field name is registered, so changing it would
// disconnect the rename test.
struct Settings
{
    int32_t timeout = 1;
    bool enabled = false;
    static const char* GetTypeString() { return "JsonSettings"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(timeout);
        TRANSFER(enabled);
    }
};

struct Config
{
    core::string name;
    Settings session;
    uint32_t hidden = 7;
    static const char* GetTypeString() { return "JsonConfig"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(name);
        TRANSFER(session);
        transfer.Transfer(hidden, "hidden", kJsonOmittableMetaFlag);
    }
};

TEST_F(JsonTransferTest, ClassesReadTheirFieldsFromTheirMember)
{
    Config config;
    config.name = "kept";
    JsonTransferReader reader("{\"session\":{\"timeout\":30,\"enabled\":\"True\"},\"extra\":1}", kNoTransferOptions,
                              kMemDefault);
    config.Transfer(reader);
    EXPECT_STREQ("kept", config.name.c_str());
    EXPECT_EQ(30, config.session.timeout);
    EXPECT_TRUE(config.session.enabled);
    // The reader is back at the top level after the nested session, so extra is found, while
    // timeout, which lies inside session, is not.
    EXPECT_NE(nullptr, reader.HasMember("extra"));
    EXPECT_EQ(nullptr, reader.HasMember("timeout"));

    // A class member that is no object leaves the class as it was.
    Config other;
    JsonTransferReader scalar("{\"session\":5}", kNoTransferOptions, kMemDefault);
    other.Transfer(scalar);
    EXPECT_EQ(1, other.session.timeout);
}

TEST_F(JsonTransferTest, FormerNamesAreTriedWhenTheCurrentOneIsAbsent)
{
    RegisterRenamedField("JsonSettings", "resume_timeout", "timeout");
    Config config;
    JsonTransferReader reader("{\"session\":{\"resume_timeout\":45}}", kNoTransferOptions, kMemDefault);
    config.Transfer(reader);
    EXPECT_EQ(45, config.session.timeout);

    // The current name wins over a former one.
    Config both;
    JsonTransferReader preferred("{\"session\":{\"resume_timeout\":45,\"timeout\":50}}", kNoTransferOptions,
                                 kMemDefault);
    both.Transfer(preferred);
    EXPECT_EQ(50, both.session.timeout);
}

TEST_F(JsonTransferTest, TextThatDoesNotParseFindsNothing)
{
    Config config;
    config.name = "kept";
    // The text breaks off after a complete name member, yet that member isn't used either: a
    // failed parse leaves the document null.
    JsonTransferReader reader("{\"name\": \"x\",", kNoTransferOptions, kMemDefault);
    config.Transfer(reader);
    EXPECT_STREQ("kept", config.name.c_str());
    EXPECT_TRUE(reader.GetDocument().IsNull());
    EXPECT_EQ(nullptr, reader.HasMember("name"));
}

TEST_F(JsonTransferTest, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack)
{
    // A hostile or broken configuration: a million open arrays.
    std::string text = "{\"name\":\"x\",\"deep\":";
    // The arrays are never closed, so the text can't parse in any case. What counts is that the
    // parser returns here at all, since one nested call per bracket could use up the stack. The
    // valid name in front is dropped too.
    text.append(1000000, '[');
    Config config;
    config.name = "kept";
    JsonTransferReader reader(text.c_str(), kNoTransferOptions, kMemDefault);
    config.Transfer(reader);
    EXPECT_STREQ("kept", config.name.c_str());
    EXPECT_TRUE(reader.GetDocument().IsNull());
}

TEST_F(JsonTransferTest, MarkedFieldsAreInvisibleUnderTheOption)
{
    const char* text = "{\"hidden\":1}";
    Config visible;
    JsonTransferReader plain(text, kNoTransferOptions, kMemDefault);
    visible.Transfer(plain);
    EXPECT_EQ(1u, visible.hidden);

    // With the option, the member is skipped although the text has it, so the default 7 stays. The
    // writer leaves the field out in the same way.
    Config invisible;
    JsonTransferReader omitting(text, kJsonOmitMarkedFields, kMemDefault);
    invisible.Transfer(omitting);
    EXPECT_EQ(7u, invisible.hidden);

    core::string out;
    JsonTransferWriter writer(kJsonOmitMarkedFields);
    invisible.Transfer(writer);
    writer.OutputToString(out);
    EXPECT_STREQ("{\"name\":\"\",\"session\":{\"timeout\":1,\"enabled\":false}}", out.c_str());
}

struct Entry
{
    core::string name;
    int32_t result = 0;
    static const char* GetTypeString() { return "JsonEntry"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(name);
        TRANSFER(result);
    }
};

// The defaults sit where a wrong conversion shows: ts doesn't fit a signed 64-bit number or a
// double, name needs escaping, and hash has eight different bytes, so their order is visible.
struct Payload
{
    uint64_t ts = 18446744073709551615ull;
    uint32_t count = 3;
    int32_t offset = -5;
    bool ok = true;
    core::string name = "a\"b";
    dynamic_array<core::string> tags;
    std::vector<Entry> files;
    uint64_t hash = 0x1122334455667788ull;
    static const char* GetTypeString() { return "JsonPayload"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(ts);
        TRANSFER(count);
        TRANSFER(offset);
        TRANSFER(ok);
        TRANSFER(name);
        TRANSFER(tags);
        TRANSFER(files);
        transfer.Transfer(hash, "hash", kJsonHexadecimalMetaFlag);
    }
};

TEST_F(JsonTransferTest, TheWriterAddsMembersInOrderAndPrintsCompactly)
{
    Payload payload;
    payload.tags.push_back(core::string("x"));
    payload.tags.push_back(core::string("y"));
    payload.files.resize(1);
    payload.files[0].name = "values";
    payload.files[0].result = -2;

    JsonTransferWriter writer(kNoTransferOptions);
    payload.Transfer(writer);
    core::string out;
    writer.OutputToString(out);
    EXPECT_STREQ("{\"ts\":18446744073709551615,\"count\":3,\"offset\":-5,\"ok\":true,\"name\":\"a\\\"b\","
                 "\"tags\":[\"x\",\"y\"],\"files\":[{\"name\":\"values\",\"result\":-2}],"
                 "\"hash\":\"8877665544332211\"}",
                 out.c_str());

    // What the writer prints, the reader reads back.
    JsonTransferReader reader(out.c_str(), kNoTransferOptions, kMemDefault);
    // Members are looked up by name. The hash needs the flag it was written with, as a string read
    // without it would give 0.
    uint64_t ts = 0, hash = 0;
    uint32_t count = 0;
    reader.Transfer(ts, "ts");
    reader.Transfer(count, "count");
    reader.Transfer(hash, "hash", kJsonHexadecimalMetaFlag);
    EXPECT_EQ(payload.ts, ts);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(payload.hash, hash);
}

TEST_F(JsonTransferTest, MembersOfOneNameAreAllKept)
{
    // The writer appends without replacing an earlier member of the same name, so both values are
    // printed.
    JsonTransferWriter writer(kNoTransferOptions);
    uint32_t first = 1, second = 2;
    writer.Transfer(first, "k");
    writer.Transfer(second, "k");
    core::string out;
    writer.OutputToString(out);
    EXPECT_STREQ("{\"k\":1,\"k\":2}", out.c_str());
}

TEST_F(JsonTransferTest, PrettyPrintingIndentsByFourSpaces)
{
    Settings settings;
    settings.timeout = 3;
    JsonTransferWriter writer(kNoTransferOptions);
    writer.Transfer(settings, "session");
    core::string out;
    writer.OutputToString(out, true);
    EXPECT_STREQ("{\n    \"session\": {\n        \"timeout\": 3,\n        \"enabled\": false\n    }\n}", out.c_str());
}

TEST_F(JsonTransferTest, AValueForAParentThatHoldsNoMembersIsDropped)
{
    JsonTransferWriter writer(kNoTransferOptions);
    // The parent is the first argument. A number can't take members, so the call is logged and the
    // parent is still 5.
    JsonValue scalar(5);
    JsonValue node(rapidjson::kObjectType);
    LogEntries log;
    writer.AddToParent(scalar, "x", node);
    EXPECT_EQ(1u, log.Count("Unexpected node type."));
    EXPECT_EQ(5, scalar.GetInt());
}

} // namespace
