/*
 * Builds type trees from live objects and compares them, node by node, with tables written out by
 * hand. Build runs a TypeTreeBuilder over one object under the name "Base"; Rows then flattens the
 * tree into Row values, so a failed comparison prints both lists. The tables pin down depth,
 * names, sizes, flags and indices, while byte offsets are asked for separately through FindByPath.
 * A size of -1 stands for a node whose length varies with the data.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/Serialization/TransferTestClasses.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Row
{
    int level;
    std::string name;
    std::string type;
    int32_t byteSize;
    int isArray;
    uint32_t metaFlag;
    int32_t index;

    bool operator==(const Row& o) const
    {
        return level == o.level && name == o.name && type == o.type && byteSize == o.byteSize && isArray == o.isArray &&
               metaFlag == o.metaFlag && index == o.index;
    }
};

// GoogleTest picks this up to print rows in failures. Flags come out in hex, and std::dec
// afterwards keeps the index and the next row's numbers decimal.
std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.level << ", " << r.name << ", " << r.type << ", " << r.byteSize << ", " << r.isArray
               << ", 0x" << std::hex << r.metaFlag << std::dec << ", " << r.index << "}";
}

// Rows follow the order of the node array: a parent first, then its children as declared. Position
// i doubles as the cursor's index into the tree.
std::vector<Row> Rows(const TypeTree& tree)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor c(&tree, static_cast<int32_t>(i));
        const TypeTreeNode& n = c.Node();
        rows.push_back(Row{n.m_Level, c.Name(), c.Type(), n.m_ByteSize, n.m_IsArray, n.m_MetaFlag, n.m_Index});
    }
    return rows;
}

// The range of sizeof(T) bytes from &value lets the builder turn a field's address into an offset.
// After the transfer the current cursor must be invalid, which shows that the root was closed
// again.
template <class T> void Build(TypeTree& tree, T& value, TransferOptionFlags flags = kNoTransferOptions)
{
    TypeTreeBuilder builder(tree, flags, &value, sizeof(T));
    builder.Transfer(value, "Base");
    EXPECT_FALSE(builder.GetCurrent().IsValid());
}

TEST(TypeTreeBuilder, AClassWithoutFieldsIsItsRoot)
{
    EmptyThing empty;
    TypeTree tree;
    Build(tree, empty);
    EXPECT_EQ((std::vector<Row>{{0, "Base", "EmptyThing", 0, 0, 0, 0}}), Rows(tree));
    // EXPECT_EQ on two char pointers compares addresses, so the name has to point into the shared
    // table and not at a copy of "Base".
    EXPECT_EQ(CommonStringTable + 55, tree.Root().Name());
}

// With four-byte ints the offsets are 0, 4 and 8, and the root's size is 3 * 4 = 12.
TEST(TypeTreeBuilder, FixedFieldsSumUpAndRecordTheirOffsets)
{
    ThreeInts value;
    TypeTree tree;
    Build(tree, value);
    EXPECT_EQ((std::vector<Row>{
                  {0, "Base", "ThreeInts", 12, 0, 0, 0},
                  {1, "a", "int", 4, 0, 0, 1},
                  {1, "b", "int", 4, 0, 0, 2},
                  {1, "c", "int", 4, 0, 0, 3},
              }),
              Rows(tree));
    TypeTreeCursor root = tree.Root();
    EXPECT_EQ(0, root.ByteOffset());
    EXPECT_EQ(int32_t(offsetof(ThreeInts, a)), root.FindByPath("a").ByteOffset());
    EXPECT_EQ(int32_t(offsetof(ThreeInts, b)), root.FindByPath("b").ByteOffset());
    EXPECT_EQ(int32_t(offsetof(ThreeInts, c)), root.FindByPath("c").ByteOffset());
}

// The string's Array node carries the align flag 0x4000, and its ancestors carry 0x8000 to say
// that something below them is aligned. The 0x1 on Array passes down to size and data. One node of
// variable size gives -1 to the nodes above it too, up to the root.
TEST(TypeTreeBuilder, AStringIsAnAlignedArrayOfChars)
{
    StringThenInt value;
    TypeTree tree;
    Build(tree, value);
    EXPECT_EQ((std::vector<Row>{
                  {0, "Base", "StringThenInt", -1, 0, 0x8000, 0},
                  {1, "m_Text", "string", -1, 0, 0x8000, 1},
                  {2, "Array", "Array", -1, 1, 0x4001, 2},
                  {3, "size", "int", 4, 0, 0x1, 3},
                  {3, "data", "char", 1, 0, 0x1, 4},
                  {1, "m_Value", "int", 4, 0, 0, 5},
              }),
              Rows(tree));
    // Only fields inside the object have offsets; the size and element are temporaries.
    EXPECT_EQ(int32_t(offsetof(StringThenInt, m_Text)), tree.Root().FindByPath("m_Text").ByteOffset());
    EXPECT_EQ(-1, tree.Root().FindByPath("m_Text.Array.size").ByteOffset());
    EXPECT_EQ(-1, tree.Root().FindByPath("m_Text.Array.data").ByteOffset());
    EXPECT_EQ(int32_t(offsetof(StringThenInt, m_Value)), tree.Root().FindByPath("m_Value").ByteOffset());
}

struct Containers
{
    dynamic_array<int32_t> m_Ints;
    std::map<int32_t, core::string> m_Map;
    std::pair<uint8_t, Point> m_Pair;

    static const char* GetTypeString() { return "Containers"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Ints);
        // Lands on the m_Ints node itself, which gets 0x4000; a string carries that flag on its
        // inner Array node instead.
        transfer.Align();
        TRANSFER(m_Map);
        TRANSFER(m_Pair);
    }
};

// An array's element is described once, by a single data node, however many elements there are.
// For m_Pair the size counts stored bytes without C++ padding: 1 for the UInt8 plus 8 for the
// Point is 9, although sizeof the pair is larger.
TEST(TypeTreeBuilder, ContainersHoldOneArrayNode)
{
    Containers value;
    value.m_Ints = {1, 2, 3}; // the contents do not change the shape
    TypeTree tree;
    Build(tree, value);
    EXPECT_EQ((std::vector<Row>{
                  {0, "Base", "Containers", -1, 0, 0x8000, 0},
                  {1, "m_Ints", "vector", -1, 0, 0x4000, 1},
                  {2, "Array", "Array", -1, 1, 0, 2},
                  {3, "size", "int", 4, 0, 0, 3},
                  {3, "data", "int", 4, 0, 0, 4},
                  {1, "m_Map", "map", -1, 0, 0x8000, 5},
                  {2, "Array", "Array", -1, 1, 0x8000, 6},
                  {3, "size", "int", 4, 0, 0, 7},
                  {3, "data", "pair", -1, 0, 0x8000, 8},
                  {4, "first", "int", 4, 0, 0, 9},
                  {4, "second", "string", -1, 0, 0x8000, 10},
                  {5, "Array", "Array", -1, 1, 0x4001, 11},
                  {6, "size", "int", 4, 0, 0x1, 12},
                  {6, "data", "char", 1, 0, 0x1, 13},
                  {1, "m_Pair", "pair", 9, 0, 0, 14},
                  {2, "first", "UInt8", 1, 0, 0, 15},
                  {2, "second", "Point", 8, 0, 0, 16},
                  {3, "x", "float", 4, 0, 0, 17},
                  {3, "y", "float", 4, 0, 0, 18},
              }),
              Rows(tree));
}

// Compares the tail of the tree, from m_Blob to the end, so these two fields have to stay last in
// Everything. Indices are written relative to the blob's own, so a field added ahead of it does
// not disturb the table.
TEST(TypeTreeBuilder, RawBytesAndStreamingInfo)
{
    Everything value;
    TypeTree tree;
    Build(tree, value);
    std::vector<Row> rows = Rows(tree);
    TypeTreeCursor blob = tree.Root().FindByPath("m_Blob");
    ASSERT_TRUE(blob.IsValid());
    const int32_t b = blob.GetIndex();
    const int32_t bi = rows[b].index;
    EXPECT_EQ((std::vector<Row>{
                  {1, "m_Blob", "TypelessData", -1, 1, 0x4000, bi},
                  {2, "size", "int", 4, 0, 0, bi + 1},
                  {2, "data", "UInt8", 1, 0, 0, bi + 2},
                  {1, "m_Stream", "StreamingInfo", -1, 0, 0x8000, bi + 3},
                  {2, "offset", "unsigned int", 4, 0, 0, bi + 4},
                  {2, "size", "unsigned int", 4, 0, 0, bi + 5},
                  {2, "path", "string", -1, 0, 0x8000, bi + 6},
                  {3, "Array", "Array", -1, 1, 0x4001, bi + 7},
                  {4, "size", "int", 4, 0, 0x1, bi + 8},
                  {4, "data", "char", 1, 0, 0x1, bi + 9},
              }),
              std::vector<Row>(rows.begin() + b, rows.end()));
    // The blob's parent learns that its subtree is not plain bytes.
    EXPECT_NE(0u, rows[0].metaFlag & 0x8000);
    EXPECT_EQ(3, tree.Root().Node().m_Version);
    // Offsets count from the start of the whole object, also for a nested field: m_Stream.size is
    // measured from value and not from m_Stream.
    const char* base = reinterpret_cast<const char*>(&value);
    EXPECT_EQ(reinterpret_cast<const char*>(&value.m_Stream) - base, tree.Root().FindByPath("m_Stream").ByteOffset());
    EXPECT_EQ(reinterpret_cast<const char*>(&value.m_Stream.size) - base,
              tree.Root().FindByPath("m_Stream.size").ByteOffset());
    EXPECT_EQ(-1, blob.ByteOffset()); // the count is a temporary
}

TEST(TypeTreeBuilder, ScalarNamesAndSizes)
{
    Everything value;
    TypeTree tree;
    Build(tree, value);
    struct Case
    {
        const char* path;
        const char* type;
        int32_t byteSize;
    } cases[] = {
        {"m_Bool", "bool", 1},
        {"m_Byte", "UInt8", 1},
        {"m_SByte", "SInt8", 1},
        {"m_Char", "char", 1},
        {"m_Short", "SInt16", 2},
        {"m_UShort", "UInt16", 2},
        {"m_Int", "int", 4},
        {"m_UInt", "unsigned int", 4},
        {"m_Long", "SInt64", 8},
        {"m_ULong", "UInt64", 8},
        {"m_Float", "float", 4},
        {"m_Double", "double", 8},
        {"m_Set.Array.data", "UInt16", 2},
        {"m_Names.Array.data", "string", -1},
        {"m_Point", "Point", 8},
    };
    for (const Case& c : cases)
    {
        TypeTreeCursor node = tree.Root().FindByPath(c.path);
        // Stops the test here when a path is not found, before Type() and Node() are called on an
        // invalid cursor.
        ASSERT_TRUE(node.IsValid()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
        EXPECT_EQ(c.byteSize, node.Node().m_ByteSize) << c.path;
    }
    // Type names of scalars are the table's own texts, compared by pointer.
    EXPECT_EQ(CommonStringTable + 934, tree.Root().FindByPath("m_UInt").Type());
    // The align after the byte fields lands on the last of them.
    EXPECT_EQ(0x4000u, tree.Root().FindByPath("m_Char").Node().m_MetaFlag);
    EXPECT_EQ(0u, tree.Root().FindByPath("m_SByte").Node().m_MetaFlag);
    // A single field of varying length, such as m_Name, is enough to leave the root without a
    // fixed size.
    EXPECT_EQ(-1, tree.Root().Node().m_ByteSize);
}

struct Flagged
{
    int32_t m_First = 0;
    int32_t m_Unindexed = 0;
    int32_t m_Last = 0;
    Point m_Hidden;
    StringThenInt m_Nested;

    static const char* GetTypeString() { return "Flagged"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Align(); // nothing declared yet: no effect
        TRANSFER(m_First);
        transfer.Transfer(m_Unindexed, "m_Unindexed", kIgnoreInIndexingMask);
        TRANSFER(m_Last);
        transfer.Transfer(m_Hidden, "m_Hidden", kHideInEditorMask);
        // The string's Array node ends up with 0x4041: this 0x40, its own align flag 0x4000 and
        // the 0x1 that strings put there. m_Nested gets 0x8040, its own 0x40 plus the mark for an
        // aligned node below.
        transfer.Transfer(m_Nested, "m_Nested", 0x40);
    }
};

TEST(TypeTreeBuilder, MetaFlagsAndIndices)
{
    for (TransferOptionFlags flags : {kNoTransferOptions, kTransferSkipUnindexedFields})
    {
        Flagged value;
        TypeTree tree;
        Build(tree, value, flags);
        // With the option set, m_Unindexed keeps its node but has index -1 and uses up no number:
        // m_Last moves from 3 to 2, and the nodes after it also move down by one. Without it,
        // indices equal positions in the tree.
        const bool skip = flags != 0;
        EXPECT_EQ((std::vector<Row>{
                      {0, "Base", "Flagged", -1, 0, 0x8000, 0},
                      {1, "m_First", "int", 4, 0, 0, 1},
                      {1, "m_Unindexed", "int", 4, 0, 0x1000, skip ? -1 : 2},
                      {1, "m_Last", "int", 4, 0, 0, skip ? 2 : 3},
                      {1, "m_Hidden", "Point", 8, 0, 0x1, skip ? 3 : 4},
                      {2, "x", "float", 4, 0, 0x1, skip ? 4 : 5},
                      {2, "y", "float", 4, 0, 0x1, skip ? 5 : 6},
                      // Flags reach every descendant, the subtree mark only upwards.
                      {1, "m_Nested", "StringThenInt", -1, 0, 0x8040, skip ? 6 : 7},
                      {2, "m_Text", "string", -1, 0, 0x8040, skip ? 7 : 8},
                      {3, "Array", "Array", -1, 1, 0x4041, skip ? 8 : 9},
                      {4, "size", "int", 4, 0, 0x41, skip ? 9 : 10},
                      {4, "data", "char", 1, 0, 0x41, skip ? 10 : 11},
                      {2, "m_Value", "int", 4, 0, 0x40, skip ? 11 : 12},
                  }),
                  Rows(tree))
            << flags;
    }
}

struct Pair2f
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Pair2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        // Marks the node that is open at this point, the one for this Pair2f. The fields x and y
        // are closed by now, and the table shows them without the flag.
        transfer.AddMetaFlag(0x200000);
    }
};

struct HoldsPair2f
{
    // Gives Pair2f a parent, so that the test can see the mark stay off the root.
    Pair2f m_Value;
    static const char* GetTypeString() { return "HoldsPair2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_Value); }
};

TEST(TypeTreeBuilder, AValueMayMarkItsOwnNode)
{
    HoldsPair2f value;
    TypeTree tree;
    Build(tree, value);
    EXPECT_EQ((std::vector<Row>{
                  {0, "Base", "HoldsPair2f", 8, 0, 0, 0},
                  {1, "m_Value", "Pair2f", 8, 0, 0x200000, 1},
                  {2, "x", "float", 4, 0, 0, 2},
                  {2, "y", "float", 4, 0, 0, 3},
              }),
              Rows(tree));
    // The other kinds have no nodes to mark.
    dynamic_array<uint8_t> bytes = WriteToBytes(value);
    EXPECT_EQ(8u, bytes.size());
}

// Fields in a second memory range, as a script's instance data.
struct Split
{
    int32_t m_Own = 0;
    // Transfer binds a reference to element 1, so this has to point to at least two ints before
    // any transfer runs.
    int32_t* m_Other = nullptr;

    static const char* GetTypeString() { return "Split"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Own);
        transfer.Transfer(m_Other[1], "m_Other");
        // A local on the stack lies in neither range, so its node gets -1 as offset.
        int32_t temporary = 0;
        transfer.Transfer(temporary, "m_Temporary");
    }
};

TEST(TypeTreeBuilder, OffsetsInTheSecondRangeCarryBit31)
{
    int32_t instanceData[4] = {};
    Split value;
    value.m_Other = instanceData;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &value, sizeof(value));
    // Has to precede the transfer, during which the fields' addresses are turned into offsets.
    builder.SetSecondRange(instanceData, sizeof(instanceData));
    builder.Transfer(value, "Base");
    EXPECT_EQ(int32_t(offsetof(Split, m_Own)), tree.Root().FindByPath("m_Own").ByteOffset());
    // The field is m_Other[1], four bytes into instanceData: 4 with bit 31 set is 0x80000004,
    // negative as an int32_t, yet distinct from the -1 of a field without offset.
    EXPECT_EQ(int32_t(0x80000004u), tree.Root().FindByPath("m_Other").ByteOffset());
    EXPECT_EQ(-1, tree.Root().FindByPath("m_Temporary").ByteOffset());

    // Without the second range the field has no offset.
    TypeTree plain;
    TypeTreeBuilder plainBuilder(plain, kNoTransferOptions, &value, sizeof(value));
    plainBuilder.Transfer(value, "Base");
    EXPECT_EQ(-1, plain.Root().FindByPath("m_Other").ByteOffset());
}

// One object has filled containers and the other empty ones, so equal trees show that contents
// play no part. The tree of StringThenInt is the counter-check: a comparison that said yes to
// everything would pass the first half.
TEST(TypeTreeBuilder, TreesOfTheSameClassCompareEqual)
{
    Everything a = Everything::Sample();
    Everything b;
    TypeTree ta, tb;
    Build(ta, a);
    Build(tb, b);
    EXPECT_TRUE(IsTypeTreeEqual(ta, tb));
    StringThenInt other;
    TypeTree tc;
    Build(tc, other);
    EXPECT_FALSE(IsTypeTreeEqual(ta, tc));
}

} // namespace
