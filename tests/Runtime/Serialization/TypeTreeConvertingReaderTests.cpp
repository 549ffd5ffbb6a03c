/*
 * Reads stored bytes through a TypeTreeConvertingReader whose tree may differ from the class being
 * filled: fields reordered, missing, renamed or retyped, bytes swapped or damaged. A test gets its
 * tree from BuildStoredTree on an object or by hand from StoredTree, and its bytes from
 * WriteToBytes or a Bytes chain; ConvertingRead joins the two. Where the answer to a single field
 * matters, the test calls BeginField, Transfer and EndField itself, with "Base" opened before any
 * field. Registered renames outlast the read they were made for, so a read that must not know a
 * name comes before its registration.
 */
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Serialization/CommonString.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class ConvertingReaderTest : public testing::Test
{
protected:
    // GoogleTest runs this once, ahead of the first test of the suite, so the readers below can
    // count on the setup being done.
    static void SetUpTestSuite() { EnsureConvertingReaderReady(); }
};

struct ABC
{
    int32_t a = 0, b = 0, c = 0;
    static const char* GetTypeString() { return "ABC"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
    }
};

// The same fields asked for in another order.
struct CAB : ABC
{
    // Hides the Transfer of ABC, while GetTypeString is still inherited. Stored and current class
    // thus share a type name and differ in the order of requests alone.
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(c);
        TRANSFER(a);
        TRANSFER(b);
    }
};

struct AC
{
    int32_t a = 0, c = 0;
    // Returns "ABC" although b is missing, so its tree stands for data saved by a class ABC
    // without that field.
    static const char* GetTypeString() { return "ABC"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(c);
    }
};

template <class T> dynamic_array<uint8_t> Written(T value)
{
    return WriteToBytes(value);
}

TEST_F(ConvertingReaderTest, FieldsAreFoundInAnyOrder)
{
    ABC stored;
    stored.a = 1;
    stored.b = 2;
    stored.c = 3;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    CAB current;
    ConvertingRead read(tree, Written(stored));
    // Asks for c first, at byte 8 of the data, then goes back to a at byte 0 and on to b at byte
    // 4.
    read.Read(current);
    EXPECT_EQ(1, current.a);
    EXPECT_EQ(2, current.b);
    EXPECT_EQ(3, current.c);
    EXPECT_TRUE(read.reader.DidReadLastField());
}

TEST_F(ConvertingReaderTest, AMissingFieldKeepsItsValueAndTheNextIsFound)
{
    AC stored;
    stored.a = 5;
    stored.c = 9;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    ABC current;
    // A value the data does not hold, so finding it unchanged proves that nothing was written.
    current.b = 77;
    ConvertingRead read(tree, Written(stored));
    EXPECT_TRUE(read.reader.BeginField("Base", "ABC", nullptr, 0) == 1);
    EXPECT_TRUE(read.reader.Transfer(current.a, "a"));
    EXPECT_FALSE(read.reader.Transfer(current.b, "b"));
    EXPECT_FALSE(read.reader.DidReadLastField());
    EXPECT_TRUE(read.reader.Transfer(current.c, "c"));
    EXPECT_TRUE(read.reader.DidReadLastField());
    read.reader.EndField();
    EXPECT_EQ(5, current.a);
    EXPECT_EQ(77, current.b);
    EXPECT_EQ(9, current.c);
}

TEST_F(ConvertingReaderTest, TheRootNameMismatchIsReportedAndReadingGoesOn)
{
    ABC stored;
    stored.c = 42;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    LogEntries log;
    ABC current;
    ConvertingRead read(tree, Written(stored));
    read.Read(current, "Other");
    EXPECT_EQ(1u, log.Count("name != m_OldBaseType.Name()"));
    EXPECT_EQ(42, current.c);
}

struct OldNames
{
    int32_t m_Old = 0;
    int32_t m_Kept = 0;
    static const char* GetTypeString() { return "OldNames"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Old);
        TRANSFER(m_Kept);
    }
};

struct NewNames
{
    int32_t m_New = 0;
    int32_t m_Kept = 0;
    // The name that renames are registered under. It differs from the stored "OldNames", so a
    // lookup by the stored type name would find nothing.
    static const char* GetTypeString() { return "RenameProbe"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_New);
        TRANSFER(m_Kept);
    }
};

TEST_F(ConvertingReaderTest, FormerNamesAnswerForTheCurrentName)
{
    OldNames stored;
    stored.m_Old = 11;
    stored.m_Kept = 22;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    NewNames before;
    ConvertingRead unregistered(tree, Written(stored));
    // Runs before any rename is registered for this class: m_New finds no stored field and keeps
    // 0, while m_Kept is found by its own name.
    unregistered.Read(before);
    EXPECT_EQ(0, before.m_New);
    EXPECT_EQ(22, before.m_Kept);

    RegisterRenamedField("RenameProbe", "m_Old", "m_New");
    NewNames after;
    ConvertingRead read(tree, Written(stored));
    read.Read(after);
    EXPECT_EQ(11, after.m_New);
    EXPECT_EQ(22, after.m_Kept);

    // Former names are looked up under the expected type name of the parent.
    RegisterRenamedField("ScriptClassProbe", "m_Old", "m_Script");
    ConvertingRead script(tree, Written(stored));
    // No rename is registered under "MonoBehaviour", so the first request for m_Script fails.
    // SetExpectedTypeName then changes the name the open parent goes by, and the same request
    // finds m_Old with its 11.
    ASSERT_EQ(1, script.reader.BeginField("Base", "MonoBehaviour", nullptr, 0));
    int32_t value = 0;
    EXPECT_FALSE(script.reader.Transfer(value, "m_Script"));
    script.reader.SetExpectedTypeName("ScriptClassProbe");
    EXPECT_TRUE(script.reader.Transfer(value, "m_Script"));
    script.reader.EndField();
    EXPECT_EQ(11, value);
}

struct JointFields
{
    // Starts at -1 to tell an untouched field from one that received the stored 1.
    int32_t m_CollideConnected = -1;
    static const char* GetTypeString() { return "JointFields"; }
    template <class T> void Transfer(T& transfer) { TRANSFER(m_CollideConnected); }
};

TEST_F(ConvertingReaderTest, ARenameInDerivedClassesAnswersForEachOfThem)
{
    RegisterRenamedFieldInDerivedClasses("Joint2D", "m_EnableCollision", "m_CollideConnected");
    TypeTree tree = StoredTree("Joint").Field("m_EnableCollision", "int", 4).Finish();

    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(&TypeRecords::Joint2D, derived, 1);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(derived.empty());
    for (const TypeRecord* type : derived)
    {
        JointFields joint;
        ConvertingRead read(tree, Bytes().U32(1).Array());
        // The class name is passed as text, so one struct can serve for each derived class found.
        read.reader.TransferWithTypeString(joint, "Base", type->className, 0);
        EXPECT_EQ(1, joint.m_CollideConnected) << type->className;
    }

    // A class outside the range keeps its field.
    JointFields body;
    ConvertingRead read(tree, Bytes().U32(1).Array());
    read.reader.TransferWithTypeString(body, "Base", TypeRecords::Rigidbody2D.className, 0);
    EXPECT_EQ(-1, body.m_CollideConnected);
}

TEST_F(ConvertingReaderTest, TheAnswerTellsHowAFieldCanBeRead)
{
    TypeTree tree = StoredTree()
                        .Field("plain", "int", 4)
                        .String("text")
                        .Field("aligned", "int", 4, kAlignBytesFlag)
                        .Field("retyped", "double", 8)
                        .Finish();
    // Laid out, plain is at 0, the count of text at 4, its two characters at 8, then two bytes of
    // padding, aligned at 12 and retyped at 16.
    ConvertingRead read(tree, Bytes().U32(1).String("ab").Align().U32(2).F64(1.0).Array());
    TypeTreeConvertingReader& reader = read.reader;
    ASSERT_EQ(1, reader.BeginField("Base", "Stored", nullptr, 0));

    // An answer of 0 means no such field, and -1 a type mismatch, with conversion set when one is
    // known. A match gives 2 for the plain int, but 1 for the string and for the int with the
    // align flag. kAcceptAnyType turns the mismatch of double and SInt64 into a match.
    struct Case
    {
        const char* name;
        const char* type;
        int flags;
        int answer;
        bool conversion;
    } cases[] = {
        {"plain", "int", 0, 2, false},       {"text", "string", 0, 1, false},
        {"aligned", "int", 0, 1, false},     {"retyped", "float", 0, -1, true},
        {"retyped", "SInt64", 0, -1, false}, {"retyped", "SInt64", TypeTreeConvertingReader::kAcceptAnyType, 2, false},
        {"missing", "int", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Starts out non-null and is never called. The cases that expect no conversion pass only
        // if BeginField itself writes null.
        ConversionFunction conversion = reinterpret_cast<ConversionFunction>(1);
        const int answer = reader.BeginField(c.name, c.type, &conversion, c.flags);
        EXPECT_EQ(c.answer, answer) << c.name << " as " << c.type;
        EXPECT_EQ(c.conversion, conversion != nullptr) << c.name << " as " << c.type;
        // Any answer but 0 leaves the field open, also -1 without a conversion, and needs its
        // EndField before the next request.
        if (answer != 0)
            reader.EndField();
    }
    reader.EndField();
}

// One stored scalar converted to another type.
struct ConversionCase
{
    const char* storedType;
    int storedSize;
    // Both values are kept as raw bits in the low bytes, whatever their type: -1 as SInt8 is 0xFF,
    // and floats go through FloatBits.
    uint64_t storedBits;
    const char* expectedType;
    int expectedSize;
    uint64_t expectedBits;
};

uint64_t FloatBits(float f)
{
    // memcpy takes over the bits without breaking the aliasing rules. The upper half of the
    // returned value is zero, which matches how the test assembles a four-byte result.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
uint64_t DoubleBits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

// Writes the low size bytes of bits and drops the rest. A size other than 1, 2 or 4 is written as
// eight bytes. The same Bytes comes back, so calls can be chained.
Bytes& PutBits(Bytes& bytes, int size, uint64_t bits)
{
    switch (size)
    {
    case 1:
        return bytes.U8(static_cast<uint8_t>(bits));
    case 2:
        return bytes.U16(static_cast<uint16_t>(bits));
    case 4:
        return bytes.U32(static_cast<uint32_t>(bits));
    default:
        return bytes.U64(bits);
    }
}

TEST_F(ConvertingReaderTest, RetypedScalarsConvertByTheOrdinaryNumericRules)
{
    // Narrowing keeps the low bytes: 300 is 0x12C, and 0x2C is 44. Widening goes by the stored
    // type's sign, so 0x8000 becomes 0xFFFFFFFFFFFF8000 from SInt16 but stays 0x8000 from UInt16.
    // A bool target tests the whole value, so 0x100 gives 1 although its low byte is zero. A
    // stored bool counts as a plain byte, so 2 stays 2.
    const ConversionCase cases[] = {
        {"int", 4, 300, "UInt8", 1, 44},
        {"SInt8", 1, 0xFF, "UInt64", 8, 18446744073709551615ull},
        {"SInt8", 1, 0x80, "int", 4, 0xFFFFFF80},
        {"SInt16", 2, 0x8000, "SInt64", 8, 0xFFFFFFFFFFFF8000ull},
        {"UInt16", 2, 0x8000, "SInt64", 8, 0x8000},
        {"unsigned int", 4, 0xFFFFFFFF, "UInt64", 8, 0xFFFFFFFF},
        {"UInt64", 8, 0x1122334455667788ull, "UInt16", 2, 0x7788},
        {"UInt8", 1, 2, "bool", 1, 1},
        {"int", 4, 0x100, "bool", 1, 1},
        {"int", 4, 0, "bool", 1, 0},
        {"bool", 1, 2, "SInt16", 2, 2},
        {"bool", 1, 0xFF, "UInt64", 8, 0xFF},
        {"int", 4, 7, "float", 4, FloatBits(7.0f)},
        {"float", 4, FloatBits(1.5f), "double", 8, DoubleBits(1.5)},
        {"double", 8, DoubleBits(0.1), "float", 4, FloatBits(0.1f)},
    };
    for (const ConversionCase& c : cases)
    {
        TypeTree tree = StoredTree().Field("value", c.storedType, c.storedSize).Finish();
        Bytes bytes;
        ConvertingRead read(tree, PutBits(bytes, c.storedSize, c.storedBits).Array());
        TypeTreeConvertingReader& reader = read.reader;
        reader.BeginField("Base", "Stored", nullptr, 0);
        ConversionFunction conversion = nullptr;
        ASSERT_EQ(-1, reader.BeginField("value", c.expectedType, &conversion, 0)) << c.storedType;
        ASSERT_NE(nullptr, conversion) << c.storedType << " to " << c.expectedType;

        uint8_t destination[8];
        // The pattern 0xAA fills the buffer first, so a conversion that writes more bytes than the
        // expected type has is noticed in the last loop.
        std::memset(destination, 0xAA, sizeof(destination));
        EXPECT_TRUE(conversion(destination, reader));
        uint64_t result = 0;
        // Copies into the low bytes of the zeroed result, which relies on a little-endian machine.
        std::memcpy(&result, destination, c.expectedSize);
        EXPECT_EQ(c.expectedBits, result) << c.storedType << " to " << c.expectedType;
        for (int i = c.expectedSize; i < 8; ++i)
            EXPECT_EQ(0xAA, destination[i]) << "wrote past the " << c.expectedType;
    }
}

TEST_F(ConvertingReaderTest, TypeIdentifiersBecomeTypeRecords)
{
    const int32_t transformID = TypeRecords::Transform.persistentTypeID;
    // The value -1 in the stored width, 0xFFFF or 0xFFFFFFFF, stands for no type and gives null,
    // and so does a number that belongs to no type, here 0x7FFF0000.
    const struct
    {
        const char* storedType;
        int size;
        uint64_t bits;
        const TypeRecord* expected;
    } cases[] = {
        {"SInt16", 2, 0xFFFF, nullptr},
        {"UInt16", 2, 0xFFFF, nullptr},
        {"unsigned int", 4, 0xFFFFFFFF, nullptr},
        {"int", 4, 0xFFFFFFFF, nullptr},
        {"int", 4, uint64_t(transformID), &TypeRecords::Transform},
        {"UInt16", 2, uint64_t(transformID), &TypeRecords::Transform},
        {"int", 4, 0x7FFF0000, nullptr},
    };
    for (const auto& c : cases)
    {
        TypeTree tree = StoredTree().Field("type", c.storedType, c.size).Finish();
        Bytes bytes;
        ConvertingRead read(tree, PutBits(bytes, c.size, c.bits).Array());
        read.reader.BeginField("Base", "Stored", nullptr, 0);
        ConversionFunction conversion = nullptr;
        ASSERT_EQ(-1, read.reader.BeginField("type", "Type*", &conversion, 0));
        ASSERT_NE(nullptr, conversion) << c.storedType;
        // Preset to a real record, so a null afterwards was written by the conversion.
        const TypeRecord* type = &TypeRecords::Object;
        conversion(&type, read.reader);
        EXPECT_EQ(c.expected, type) << c.storedType << " " << c.bits;
    }
}

template <class T> struct One
{
    // Stored as a field named "value" whatever T is, so the trees of two One types differ in that
    // field's type alone. The braces zero a number.
    T value{};
    static const char* GetTypeString() { return "One"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(value); }
};

// A corrupt file may hold any byte where a bool is stored; the bool read
// from it holds 0 or 1.
TEST_F(ConvertingReaderTest, AStoredBoolByteBecomesZeroOrOne)
{
    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(101), uint8_t(255)})
    {
        TypeTree tree;
        One<bool> flag;
        BuildStoredTree(flag, tree);
        ConvertingRead read(tree, Bytes().U8(stored).Array());
        read.Read(flag);
        // The raw byte is inspected because reading a bool that holds 101 is undefined, and a test
        // for true could not tell it from 1.
        uint8_t byte;
        std::memcpy(&byte, &flag.value, 1);
        EXPECT_EQ(stored != 0 ? 1 : 0, byte) << int(stored);
    }
}

TEST_F(ConvertingReaderTest, ARetypedFieldWithoutConversionKeepsItsValue)
{
    TypeTree tree;
    One<double> stored;
    stored.value = 2.5;
    BuildStoredTree(stored, tree);
    One<int64_t> current;
    current.value = 9;
    ConvertingRead read(tree, Written(stored));
    read.Read(current);
    EXPECT_EQ(9, current.value);
    // EndField ran all the same.
    EXPECT_TRUE(read.reader.DidReadLastField());
}

TEST_F(ConvertingReaderTest, DataOfTheOtherByteOrderIsSwapped)
{
    TypeTree tree;
    One<int32_t> stored;
    BuildStoredTree(stored, tree);
    One<int32_t> direct;
    // Read without the swap, 256 or 0x00000100 would come out as 0x00010000, which is 65536.
    ConvertingRead read(tree, Bytes(true).U32(256).Array(), kTransferSwapEndianness);
    read.Read(direct);
    EXPECT_EQ(256, direct.value);

    One<uint8_t> converted;
    // The swap has to happen before the narrowing: 300 keeps 0x2C, or 44, while the unswapped
    // 0x2C010000 would leave 0.
    ConvertingRead narrow(tree, Bytes(true).U32(300).Array(), kTransferSwapEndianness);
    narrow.Read(converted);
    EXPECT_EQ(44, converted.value);

    One<dynamic_array<int16_t>> shorts;
    TypeTree arrayTree;
    BuildStoredTree(shorts, arrayTree);
    // The count is swapped as well as the elements; with an unswapped 3 the array would claim
    // 50331648 elements.
    ConvertingRead array(arrayTree, Bytes(true).U32(3).U16(1).U16(0x0102).U16(0xFFFF).Array(), kTransferSwapEndianness);
    array.Read(shorts);
    ASSERT_EQ(3u, shorts.value.size());
    EXPECT_EQ(1, shorts.value[0]);
    EXPECT_EQ(0x0102, shorts.value[1]);
    EXPECT_EQ(-1, shorts.value[2]);
}

struct Mixed
{
    core::string name;
    std::vector<core::string> list;
    dynamic_array<int32_t> ints;
    bool flag = false;
    int32_t last = 0;
    static const char* GetTypeString() { return "Mixed"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(name);
        TRANSFER(list);
        TRANSFER(ints);
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(last);
    }
};

// Asks for the last field first, so that every field before it is skipped.
struct LastOnly
{
    int32_t last = -1;
    static const char* GetTypeString() { return "Mixed"; }
    template <class T> void Transfer(T& transfer) { TRANSFER(last); }
};

Mixed SampleMixed()
{
    Mixed value;
    value.name = "abcde";
    value.list = {core::string("x"), core::string("yyyyy"), core::string("")};
    value.ints.push_back(7);
    value.ints.push_back(8);
    value.flag = true;
    value.last = 1234;
    return value;
}

TEST_F(ConvertingReaderTest, SkippingFollowsSizesCountsAndAlignment)
{
    Mixed stored = SampleMixed();
    TypeTree tree;
    BuildStoredTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteToBytes(stored);

    ConvertingRead read(tree, bytes);
    // "abcde": count and five characters, aligned: 12. Three strings: 4 + 8 + 12 + 4. Two ints: 12.
    const uint64_t expected[] = {12, 12 + 28, 12 + 28 + 12, 12 + 28 + 12 + 4, bytes.size()};
    // The flag and its padding add 4, which makes 56, and the last int brings the end to 60, the
    // size of the data.
    uint64_t position = 0;
    int i = 0;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling(), ++i)
    {
        // SkipNode takes the start of a node and returns where the next one starts, so each result
        // feeds the next call.
        position = read.reader.SkipNode(child, position);
        EXPECT_EQ(expected[i], position) << child.Name();
    }

    LastOnly last;
    ConvertingRead again(tree, bytes);
    again.Read(last);
    EXPECT_EQ(1234, last.last);

    Mixed back;
    ConvertingRead whole(tree, bytes);
    whole.Read(back);
    EXPECT_STREQ("abcde", back.name.c_str());
    ASSERT_EQ(3u, back.list.size());
    EXPECT_STREQ("yyyyy", back.list[1].c_str());
    EXPECT_STREQ("", back.list[2].c_str());
    ASSERT_EQ(2u, back.ints.size());
    EXPECT_EQ(8, back.ints[1]);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(1234, back.last);
}

TEST_F(ConvertingReaderTest, ACorruptCountStopsAtTheEndOfTheData)
{
    Mixed stored = SampleMixed();
    TypeTree tree;
    BuildStoredTree(stored, tree);
    const dynamic_array<uint8_t> good = WriteToBytes(stored);

    // The count of the strings (offset 12), then that of the ints (offset 40).
    for (size_t countOffset : {size_t(12), size_t(40)})
    {
        dynamic_array<uint8_t> bytes = good;
        // Far more elements than the data can hold, yet still positive as a signed 32-bit count.
        const uint32_t huge = 0x7FFFFFFF;
        std::memcpy(bytes.data() + countOffset, &huge, 4);

        LogEntries log;
        LastOnly last;
        ConvertingRead skip(tree, bytes);
        skip.Read(last);
        EXPECT_EQ(0, last.last) << countOffset;
        // One message for the whole skip, not one per element beyond the end.
        EXPECT_EQ(1u, log.Count("[Position out of bounds!]")) << countOffset;

        // Read, not skipped: the array is refused and comes back empty.
        LogEntries readLog;
        Mixed back;
        // An element put in beforehand shows that a refused array is cleared and does not keep its
        // old contents.
        back.ints.push_back(1);
        ConvertingRead whole(tree, bytes);
        whole.Read(back);
        EXPECT_EQ(1u, readLog.Count("[Position out of bounds!]")) << countOffset;
        if (countOffset == 12)
            EXPECT_TRUE(back.list.empty());
        else
            EXPECT_TRUE(back.ints.empty());
    }
}

// The object's data is [0, 300) of a longer buffer. "b" lies past its end, in
// a later block whose end the cache reader does not cut, so reading it raises
// no error; a request after it moves the cursor back.
TEST_F(ConvertingReaderTest, TheEndCountsReadsPastTheDataThatTheCursorMovedBackFrom)
{
    // pad fills 288 bytes, so the count of ints is at 288, its element at 292, y at 296 and b at
    // 300, the first byte past the object.
    StoredTree stored;
    stored.Field("pad", "Pad", 288).BeginArray("ints").Field("data", "int", 4).EndArray();
    stored.Field("y", "int", 4).Field("b", "int", 4);
    TypeTree& tree = stored.Finish();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize(600, uint8_t(0));
    const int32_t values[4] = {1, 7, 5, 0x11223344}; // count, element, y, b
    std::memcpy(bytes.data() + 288, values, sizeof(values));
    MemoryCacheReader cacher(bytes);

    // The end is the furthest position reached: 304 once b has been read, even when y at 296 is
    // asked for again, and otherwise 300, where y and the object end.
    struct Case
    {
        bool readsB;
        const char* last; // asked for after "b": stored earlier, or not at all
        uint64_t end;
    };
    for (const Case& c : {Case{true, "missing", 304}, Case{true, "y", 304}, Case{false, "missing", 300}})
    {
        LogEntries log;
        TypeTreeConvertingReader reader;
        reader.SetupRead(tree.Root(), 0, 300, kNoTransferOptions, 0).Begin(cacher, 0, 300);
        int32_t y = 0, b = 0, last = 0;
        ASSERT_EQ(1, reader.BeginField("Base", "Stored", nullptr, 0));
        EXPECT_TRUE(reader.Transfer(y, "y"));
        if (c.readsB)
        {
            EXPECT_TRUE(reader.Transfer(b, "b"));
        }
        reader.Transfer(last, c.last);
        reader.EndField();
        EXPECT_EQ(c.end, reader.End()) << c.last << c.readsB;
        EXPECT_EQ(5, y);
    }
}

TEST_F(ConvertingReaderTest, ArraysReadElementByElementOrByPosition)
{
    One<dynamic_array<int32_t>> ints;
    ints.value.push_back(1);
    ints.value.push_back(-2);
    ints.value.push_back(3);
    TypeTree tree;
    BuildStoredTree(ints, tree);
    const dynamic_array<uint8_t> bytes = WriteToBytes(ints);

    One<dynamic_array<int32_t>> same;
    ConvertingRead direct(tree, bytes);
    direct.Read(same);
    ASSERT_EQ(3u, same.value.size());
    EXPECT_EQ(-2, same.value[1]);

    // Stored as "int", wanted as "float": each element converted.
    One<dynamic_array<float>> floats;
    ConvertingRead converted(tree, bytes);
    converted.Read(floats);
    ASSERT_EQ(3u, floats.value.size());
    EXPECT_EQ(-2.0f, floats.value[1]);
    EXPECT_EQ(3.0f, floats.value[2]);

    // Stored as "vector", wanted in another container: still an array.
    One<std::vector<int64_t>> wide;
    ConvertingRead other(tree, bytes);
    other.Read(wide);
    ASSERT_EQ(3u, wide.value.size());
    EXPECT_EQ(-2, wide.value[1]);
}

TEST_F(ConvertingReaderTest, AnEmptyArrayReadsItsCountAndNothingElse)
{
    One<dynamic_array<core::string>> empty;
    TypeTree tree;
    BuildStoredTree(empty, tree);
    const dynamic_array<uint8_t> bytes = WriteToBytes(empty);
    ASSERT_EQ(4u, bytes.size());

    One<dynamic_array<core::string>> fresh;
    ConvertingRead read(tree, bytes);
    read.Read(fresh);
    EXPECT_TRUE(fresh.value.empty());
    // An array that never held anything must not allocate for a count of zero.
    EXPECT_EQ(0u, fresh.value.capacity());

    One<dynamic_array<core::string>> full;
    full.value.push_back(core::string("old"));
    ConvertingRead again(tree, bytes);
    again.Read(full);
    EXPECT_TRUE(full.value.empty());
}

TEST_F(ConvertingReaderTest, AnArrayWithoutBufferTakesTheReadersLabel)
{
    One<dynamic_array<int32_t>> ints;
    ints.value.push_back(5);
    TypeTree tree;
    BuildStoredTree(ints, tree);

    One<dynamic_array<int32_t>> back;
    // The array has no buffer yet, so its label can still change. Starting from kMemDefault makes
    // the change to kMemSerialization visible.
    back.value.set_memory_label(kMemDefault);
    ConvertingRead read(tree, WriteToBytes(ints));
    read.reader.SetMemoryLabel(kMemSerialization);
    read.Read(back);
    ASSERT_EQ(1u, back.value.size());
    EXPECT_EQ(kMemSerialization, back.value.get_memory_label());
}

struct WithBlob
{
    dynamic_array<uint8_t> bytes;
    StreamingInfo stream;
    int32_t after = 0;
    static const char* GetTypeString() { return "WithBlob"; }
    template <class T> void Transfer(T& transfer)
    {
        uint32_t size = static_cast<uint32_t>(bytes.size());
        transfer.TransferTypeless(&size, "m_Data");
        // The stored size must be known before the resize, and the resize done before bytes.data()
        // is passed on, since growing the array can move its buffer. IsReading is called on the
        // type, so T has to provide it as a static member.
        if (T::IsReading())
            bytes.resize(size);
        transfer.TransferTypelessData(size, bytes.data());
        transfer.Transfer(stream, "m_Stream");
        TRANSFER(after);
    }
};

TEST_F(ConvertingReaderTest, RawBytesAndStreamingInfo)
{
    WithBlob stored;
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    stored.bytes.assign(raw, raw + 5);
    stored.stream.offset = 100;
    stored.stream.size = 200;
    stored.stream.path = "archive:/res";
    stored.after = -5;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    WithBlob back;
    ConvertingRead read(tree, WriteToBytes(stored));
    read.Read(back);
    EXPECT_EQ(ToVector(stored.bytes), ToVector(back.bytes));
    EXPECT_EQ(100u, back.stream.offset);
    EXPECT_EQ(200u, back.stream.size);
    EXPECT_STREQ("archive:/res", back.stream.path.c_str());
    EXPECT_EQ(-5, back.after);
}

TEST_F(ConvertingReaderTest, VersionsAreThoseOfTheStoredNode)
{
    TypeTree tree = StoredTree().Begin("field", "Versioned").Version(3).Field("x", "int", 4).End().Finish();
    ConvertingRead read(tree, Bytes().U32(1).Array());
    TypeTreeConvertingReader& reader = read.reader;
    reader.BeginField("Base", "Stored", nullptr, 0);
    // Versions belong to the open node, so "field" is opened before SetVersion. Its node says 3.
    ASSERT_EQ(2, reader.BeginField("field", "Versioned", nullptr, 0));
    // SetVersion gives the version of the current class: 4 differs from the stored 3, while
    // IsVersion and IsVersionAtMost go on comparing with the stored one.
    reader.SetVersion(4);
    EXPECT_FALSE(reader.IsCurrentVersion());
    EXPECT_TRUE(reader.IsVersion(3));
    EXPECT_TRUE(reader.IsVersionAtMost(3));
    EXPECT_FALSE(reader.IsVersionAtMost(2));
    reader.SetVersion(3);
    EXPECT_TRUE(reader.IsCurrentVersion());
    reader.EndField();
    reader.EndField();
}

TEST(RenamedFieldRegistryTest, ACopyingRegistryOwnsItsNames)
{
    RenamedFieldRegistry registry(true);
    char former[] = "m_Before";
    registry.Register("Thing", former, "m_After");
    // The same text from another address must not count twice: names are compared by content.
    registry.Register("Thing", "m_Before", "m_After");
    // Both texts have eight characters, so the new one fits the buffer. A registry holding the
    // pointer would now answer with "m_Later!".
    std::strcpy(former, "m_Later!");
    const RenamedFieldRegistry::NameSet* names = FindRenamedFieldNames(&registry, "Thing", "m_After");
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(1u, names->size());
    EXPECT_STREQ("m_Before", *names->begin());
    EXPECT_EQ(nullptr, FindRenamedFieldNames(&registry, "Thing", "m_Other"));
    EXPECT_EQ(nullptr, FindRenamedFieldNames(nullptr, "Thing", "m_After"));
}

} // namespace
