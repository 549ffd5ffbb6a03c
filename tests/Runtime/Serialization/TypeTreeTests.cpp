/*
 * Checks that type trees are built, looked up, walked, read and compared as expected. One group of
 * tests works on trees assembled in memory, with names taken from the shared string table or the
 * tree's own buffer. The reading tests first write bytes in either the flat blob form or the
 * nested form, then parse them and look at the nodes, at the log and often at how far the cursor
 * moved. The last test compares whole trees. Each test builds its own trees, and the common string
 * lookup is the one piece of global state changed directly here.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Searched for in the captured log to tell two kinds of failure apart: a blob whose structure is
// refused must log this text, while a blob that is merely too short must leave the log empty.
constexpr const char* kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// One node of the flat form, with its fields in stored order. The tree is not nested in the bytes:
// the level together with the record order gives each node its parent.
struct Record
{
    uint16_t version;
    uint8_t level;
    uint8_t isArray;
    uint32_t type;
    uint32_t name;
    int32_t byteSize;
    int32_t index;
    uint32_t metaFlag;
};

// Writes exactly 24 bytes: 2 + 1 + 1 + 5 × 4. Fields go out one by one so that each follows the
// byte order chosen for the output, which copying the struct whole would not do. Signed values
// keep their bit pattern, so -1 becomes 0xFFFFFFFF.
void PutRecord(Bytes& out, const Record& r)
{
    out.U16(r.version);
    out.U8(r.level);
    out.U8(r.isArray);
    out.U32(r.type);
    out.U32(r.name);
    out.U32(static_cast<uint32_t>(r.byteSize));
    out.U32(static_cast<uint32_t>(r.index));
    out.U32(r.metaFlag);
}

// Builds a reference into the shared table by setting the top bit on the offset. "int" is at 222,
// so the result is 0x800000DE. A reference without that bit is an offset into the tree's own
// string buffer.
constexpr uint32_t Common(const char* name)
{
    return static_cast<uint32_t>(FindCommonStringOffset(name)) | kTypeTreeCommonStringBit;
}

// Lays out a blob as record count, string byte count, the records, then the string bytes. The
// three records and 24 string bytes used by most tests give 8 + 72 + 24 = 104 bytes. Nothing is
// validated here, so tests can also write blobs that must be refused.
Bytes MakeBlob(bool bigEndian, const std::vector<Record>& records, const std::string& strings)
{
    Bytes out(bigEndian);
    out.U32(static_cast<uint32_t>(records.size()));
    out.U32(static_cast<uint32_t>(strings.size()));
    for (const Record& r : records)
        PutRecord(out, r);
    out.data.insert(out.data.end(), strings.begin(), strings.end());
    return out;
}

// The length is passed explicitly because the text holds NULs, and a plain C string would end
// after "MyThing". The names start at offsets 0, 8 and 16, which the records below use directly,
// so changing a name's length means changing those numbers too.
const std::string kBlobStrings("MyThing\0m_Label\0MyLabel\0", 24);

// Base (MyThing) { m_Name (int), m_Label (MyLabel) }; "MyThing", "m_Label" and "MyLabel" are local.
std::vector<Record> BlobRecords()
{
    return {
        {1, 0, 0, 0, Common("Base"), -1, 0, 0x8000},
        {3, 1, 0, Common("int"), Common("m_Name"), 4, 1, 0},
        {1, 1, 1, 16, 8, -1, 2, 0x4001},
    };
}

// The reader advances the cursor it is given, so the distance from the start shows how much was
// used. It is reported on failure as well, which lets tests check that a refused blob leaves the
// cursor where it was.
bool ReadBlobBytes(TypeTree& tree, const std::vector<uint8_t>& bytes, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    bool ok = TypeTree::ReadBlob(tree, cursor, bytes.data() + bytes.size(), swap);
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - bytes.data());
    return ok;
}

// Other tests lean on these defaults. NodeByNode, for one, sets no version, byte size or meta flag
// on the root it builds, yet expects it to equal a stored root with version 1, size -1 and flags
// 0.
TEST(TypeTree, AFreshTreeHoldsOnlyItsRoot)
{
    TypeTree tree;
    ASSERT_EQ(1u, tree.GetNodes().size());
    const TypeTreeNode& root = tree.GetNodes()[0];
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Level);
    EXPECT_EQ(0, root.m_IsArray);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    EXPECT_TRUE(tree.GetStringBuffer().empty());
    EXPECT_STREQ("", tree.Root().Name());
    EXPECT_EQ(-1, tree.Root().ByteOffset());
}

TEST(TypeTree, EveryCommonStringIsReferencedByItsOffset)
{
    // The offsets are written out rather than computed because stored files refer to names by
    // these numbers. Each one is the previous offset plus the name's length and its NUL: "AABB" at
    // 0 takes 5 bytes, so "AnimationClip" starts at 5, and its 14 bytes put the next name at 19.
    struct Entry
    {
        uint32_t offset;
        const char* name;
    } entries[] = {
        {0, "AABB"},
        {5, "AnimationClip"},
        {19, "AnimationCurve"},
        {34, "AnimationState"},
        {49, "Array"},
        {55, "Base"},
        {60, "BitField"},
        {69, "bitset"},
        {76, "bool"},
        {81, "char"},
        {86, "ColorRGBA"},
        {96, "Component"},
        {106, "data"},
        {111, "deque"},
        {117, "double"},
        {124, "dynamic_array"},
        {138, "FastPropertyName"},
        {155, "first"},
        {161, "float"},
        {167, "Font"},
        {172, "GameObject"},
        {183, "Generic Mono"},
        {196, "GradientNEW"},
        {208, "GUID"},
        {213, "GUIStyle"},
        {222, "int"},
        {226, "list"},
        {231, "long long"},
        {241, "map"},
        {245, "Matrix4x4f"},
        {256, "MdFour"},
        {263, "MonoBehaviour"},
        {277, "MonoScript"},
        {288, "m_ByteSize"},
        {299, "m_Curve"},
        {307, "m_EditorClassIdentifier"},
        {331, "m_EditorHideFlags"},
        {349, "m_Enabled"},
        {359, "m_ExtensionPtr"},
        {374, "m_GameObject"},
        {387, "m_Index"},
        {395, "m_IsArray"},
        {405, "m_IsStatic"},
        {416, "m_MetaFlag"},
        {427, "m_Name"},
        {434, "m_ObjectHideFlags"},
        {452, "m_PrefabInternal"},
        {469, "m_PrefabParentObject"},
        {490, "m_Script"},
        {499, "m_StaticEditorFlags"},
        {519, "m_Type"},
        {526, "m_Version"},
        {536, "Object"},
        {543, "pair"},
        {548, "PPtr<Component>"},
        {564, "PPtr<GameObject>"},
        {581, "PPtr<Material>"},
        {596, "PPtr<MonoBehaviour>"},
        {616, "PPtr<MonoScript>"},
        {633, "PPtr<Object>"},
        {646, "PPtr<Prefab>"},
        {659, "PPtr<Sprite>"},
        {672, "PPtr<TextAsset>"},
        {688, "PPtr<Texture>"},
        {702, "PPtr<Texture2D>"},
        {718, "PPtr<Transform>"},
        {734, "Prefab"},
        {741, "Quaternionf"},
        {753, "Rectf"},
        {759, "RectInt"},
        {767, "RectOffset"},
        {778, "second"},
        {785, "set"},
        {789, "short"},
        {795, "size"},
        {800, "SInt16"},
        {807, "SInt32"},
        {814, "SInt64"},
        {821, "SInt8"},
        {827, "staticvector"},
        {840, "string"},
        {847, "TextAsset"},
        {857, "TextMesh"},
        {866, "Texture"},
        {874, "Texture2D"},
        {884, "Transform"},
        {894, "TypelessData"},
        {907, "UInt16"},
        {914, "UInt32"},
        {921, "UInt64"},
        {928, "UInt8"},
        {934, "unsigned int"},
        {947, "unsigned long long"},
        {966, "unsigned short"},
        {981, "vector"},
        {988, "Vector2f"},
        {997, "Vector3f"},
        {1006, "Vector4f"},
        {1015, "m_ScriptingClassIdentifier"},
        {1042, "Gradient"},
        {1051, "Type*"},
    };
    // Both lookups: the table scan before the hashed index exists, and the index.
    const bool created = IsCommonStringLookupCreated();
    for (int pass = 0; pass < 2; ++pass)
    {
        // The index is created only on the second pass, so that the first can run without it. Both
        // passes must give the same offsets, with a fresh tree each time.
        if (pass == 1)
            CreateCommonStringLookup();
        TypeTree tree;
        for (const Entry& e : entries)
        {
            const std::string copy(e.name); // not a pointer into the table
            EXPECT_EQ(e.offset | kTypeTreeCommonStringBit, tree.AssignString(copy.c_str())) << e.name;
            EXPECT_STREQ(e.name, tree.GetString(e.offset | kTypeTreeCommonStringBit));
        }
        // Common names must cost the tree nothing: after all of them have been assigned, its own
        // buffer is still empty.
        EXPECT_TRUE(tree.GetStringBuffer().empty());
        // The same rule with literal numbers, independent of the bit constant: 222 is 0xDE and
        // 1051 is 0x41B.
        EXPECT_EQ(0x800000DEu, tree.AssignString("int"));
        EXPECT_EQ(0x8000041Bu, tree.AssignString("Type*"));
    }
    // Puts the global state back as it was found: the lookup is destroyed only if it did not exist
    // when the test began, since other code may still rely on one created earlier.
    if (!created)
        DestroyCommonStringLookup();
}

TEST(TypeTree, OtherNamesAreStoredOnceInTheTreesOwnBuffer)
{
    TypeTree tree;
    // The returned value is the byte offset where the name begins. "m_Speed" fills 0 to 7 with its
    // NUL, so "Spring" lands at 8 and ends at 14, and the next new name gets 15. Repeating
    // "m_Speed" from another address returns 0 again, so the match is by text.
    EXPECT_EQ(0u, tree.AssignString("m_Speed"));
    EXPECT_EQ(8u, tree.AssignString("Spring"));
    EXPECT_EQ(0u, tree.AssignString(std::string("m_Speed").c_str()));
    // A suffix of a stored name is a name of its own.
    EXPECT_EQ(15u, tree.AssignString("Speed"));
    EXPECT_EQ(std::string("m_Speed\0Spring\0Speed\0", 21),
              std::string(tree.GetStringBuffer().data(), tree.GetStringBuffer().size()));
    // The empty text is no common name either.
    EXPECT_EQ(21u, tree.AssignString(""));
    // A text inside the buffer itself survives the buffer's growth.
    for (int i = 0; i < 20; ++i)
    {
        std::string name = "n" + std::to_string(i);
        tree.AssignString(name.c_str());
    }
    // The argument points into the very buffer being searched, at the tail of "m_Speed". The
    // pointer is fetched after the loop because earlier additions may have moved the storage.
    const uint32_t again = tree.AssignString(tree.GetStringBuffer().data() + 2);
    EXPECT_STREQ("Speed", tree.GetString(again));
}

// Base (Transform) { m_LocalPosition (Vector3f) { x, y, z }, m_Children (vector) { Array { size, data } }, m_Tag }
struct SampleTree
{
    // The cursors refer to this tree member, so they are meant for use while this object lives and
    // stays in place. Copying a SampleTree would not redirect them to the copy's tree.
    TypeTree tree;
    TypeTreeCursor position, x, y, z, children, array, size, data, tag;

    SampleTree()
    {
        TypeTreeCursor root = tree.Root();
        tree.SetFieldName(root, "Base");
        tree.SetTypeName(root, "Transform");
        // Children are added depth first, so the nodes stand in the order a walk expects: the root
        // is 0, position 1, x 2, y 3 and z 4. The byte offset test depends on y being node 3.
        position = Add(root, "m_LocalPosition", "Vector3f");
        x = Add(position, "x", "float");
        y = Add(position, "y", "float");
        z = Add(position, "z", "float");
        children = Add(root, "m_Children", "vector");
        array = Add(children, "Array", "Array");
        size = Add(array, "size", "int");
        data = Add(array, "data", "PPtr<Transform>");
        tag = Add(root, "m_Tag", "UInt16");
    }
    TypeTreeCursor Add(const TypeTreeCursor& parent, const char* name, const char* type)
    {
        TypeTreeCursor c = tree.AddChildNode(parent);
        tree.SetFieldName(c, name);
        tree.SetTypeName(c, type);
        return c;
    }
};

TEST(TypeTreeCursor, WalksTheTreeByLevel)
{
    SampleTree s;
    TypeTreeCursor root = s.tree.Root();
    EXPECT_EQ(s.position, root.FirstChild());
    EXPECT_EQ(s.children, s.position.NextSibling());
    EXPECT_EQ(s.tag, s.children.NextSibling());
    EXPECT_FALSE(s.tag.NextSibling().IsValid());
    EXPECT_FALSE(s.z.NextSibling().IsValid()); // a shallower node follows
    EXPECT_FALSE(s.x.FirstChild().IsValid());
    EXPECT_FALSE(s.tag.FirstChild().IsValid()); // the end of the array
    EXPECT_EQ(s.array, s.data.Parent());
    EXPECT_EQ(s.children, s.array.Parent());
    EXPECT_EQ(root, s.tag.Parent());
    EXPECT_FALSE(root.Parent().IsValid());
    EXPECT_EQ(s.tag, s.position.LastSibling());
    EXPECT_EQ(s.z, s.x.LastSibling());
    EXPECT_EQ(s.tag, s.tag.LastSibling());
    EXPECT_STREQ("m_LocalPosition", s.position.Name());
    EXPECT_STREQ("Vector3f", s.position.Type());
    // Compares addresses, not text: the type must point at "vector" inside the shared table, at
    // offset 981, and not at an equal copy in the tree's own buffer.
    EXPECT_EQ(CommonStringTable + 981, s.children.Type());

    // Walks past the tree's end stay empty.
    TypeTreeCursor none = s.tag.FirstChild();
    // Each step on an empty cursor gives another empty cursor, so callers can chain steps and test
    // validity once at the end.
    EXPECT_FALSE(none.FirstChild().NextSibling().Parent().LastSibling().IsValid());
    EXPECT_FALSE(none.FindByPath("x").IsValid());
    EXPECT_STREQ("", none.Name());
    EXPECT_EQ(-1, none.ByteOffset());
}

TEST(TypeTreeCursor, FindsFieldsByDottedPath)
{
    SampleTree s;
    // A default cursor is the expected answer for a path that leads nowhere. Each dotted part must
    // equal a whole field name and is looked up among the direct children of the node reached so
    // far, starting below the root.
    struct Case
    {
        const char* path;
        TypeTreeCursor expected;
    } cases[] = {
        {"m_LocalPosition.x", s.x},
        {"m_LocalPosition.z", s.z},
        {"m_Children.Array.data", s.data},
        {"m_Tag", s.tag},
        {"m_Local", TypeTreeCursor()},            // a prefix of a name
        {"m_LocalPosition.xx", TypeTreeCursor()}, // longer than the name
        {"m_LocalPosition.w", TypeTreeCursor()},
        {"x", TypeTreeCursor()}, // only children are searched
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, s.tree.Root().FindByPath(c.path)) << c.path;
}

TEST(TypeTreeCursor, ByteOffsetsMissingEntriesReadAsMinusOne)
{
    SampleTree s;
    s.tree.SetByteOffset(s.y, 28);
    // Setting node 3 grows the array to 4 entries, just enough to hold it. The skipped entries 0
    // to 2 are filled with -1, and nodes from 4 on have no entry at all; both cases must read the
    // same.
    ASSERT_EQ(4u, s.tree.GetByteOffsets().size());
    EXPECT_EQ(-1, s.position.ByteOffset());
    EXPECT_EQ(-1, s.x.ByteOffset());
    EXPECT_EQ(28, s.y.ByteOffset());
    EXPECT_EQ(-1, s.z.ByteOffset()); // beyond the array
    EXPECT_EQ(-1, s.tag.ByteOffset());
}

TEST(TypeTreeRead, BlobInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        // One flag selects both the big-endian output and the reader's swapping, which matches on
        // a little-endian host.
        Bytes blob = MakeBlob(swap, BlobRecords(), kBlobStrings);
        blob.U8(0xEE); // what follows the tree stays unread
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadBlobBytes(tree, blob.data, swap, &consumed)) << swap;
        // The blob proper is 104 bytes and the extra byte makes 105, so the cursor must stop at
        // 104, ready for whatever is stored next.
        EXPECT_EQ(blob.data.size() - 1, consumed);
        ASSERT_EQ(3u, tree.GetNodes().size());
        EXPECT_STREQ("Base", tree.Root().Name());
        EXPECT_STREQ("MyThing", tree.Root().Type());
        const TypeTreeNode& value = tree.GetNodes()[1];
        EXPECT_EQ(3, value.m_Version);
        EXPECT_EQ(1, value.m_Level);
        EXPECT_EQ(4, value.m_ByteSize);
        EXPECT_EQ(1, value.m_Index);
        const TypeTreeNode& label = tree.GetNodes()[2];
        EXPECT_EQ(1, label.m_IsArray);
        EXPECT_EQ(-1, label.m_ByteSize);
        EXPECT_EQ(0x4001u, label.m_MetaFlag);
        EXPECT_STREQ("m_Label", TypeTreeCursor(&tree, 2).Name());
        EXPECT_STREQ("MyLabel", TypeTreeCursor(&tree, 2).Type());
    }
}

TEST(TypeTreeRead, ShortBlobsFailWithoutAMessage)
{
    Bytes blob = MakeBlob(false, BlobRecords(), kBlobStrings);
    // Both huge cases aim at size sums done in 32 bits. Here 8 + 24 × 0xFFFFFFFF + 16 wraps to
    // exactly 0, which would seem to fit in the 72 bytes given. Below, 8 + 24 + 0xFFFFFFF0 wraps
    // to 16, which would seem to fit as well.
    Bytes hugeCount;
    hugeCount.U32(0xFFFFFFFFu); // 24 × N overflows 32 bits
    hugeCount.U32(16);
    hugeCount.Raw(std::vector<uint8_t>(64, 0));
    Bytes hugeStrings;
    hugeStrings.U32(1);
    hugeStrings.U32(0xFFFFFFF0u);
    hugeStrings.Raw(std::vector<uint8_t>(64, 0));

    std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(blob.data.begin(), blob.data.end() - 1),   // string buffer one byte short
        std::vector<uint8_t>(blob.data.begin(), blob.data.begin() + 7), // not even the two counts
        hugeCount.data,
        hugeStrings.data,
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        LogCapture capture;
        TypeTree tree;
        // Starts at a value the reader cannot leave behind by accident, so a result of 0 shows
        // that the cursor was really measured and had not moved.
        size_t consumed = 99;
        EXPECT_FALSE(ReadBlobBytes(tree, cases[i], false, &consumed)) << i;
        EXPECT_EQ(0u, consumed) << i;
        EXPECT_TRUE(capture.lines.empty()) << i;
        EXPECT_EQ(1u, tree.GetNodes().size());
    }
}

TEST(TypeTreeRead, BlobsThatBreakTheTreeAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<Record> records;
        std::string strings;
    };
    std::vector<Record> good = BlobRecords();
    // Copies the valid records and alters a single one, so each case breaks one rule and a refusal
    // can be put down to that rule alone.
    auto with = [&](size_t index, auto change)
    {
        std::vector<Record> r = good;
        change(r[index]);
        return r;
    };
    // The limits are exact. With 24 string bytes the last usable local offset is 23, so 24 is
    // refused. 0x7FFFFFFF is the largest reference without the common bit. In the level case the
    // nodes go 0, 1, 3, so the last would have no parent at level 2.
    Case cases[] = {
        {"local name past the buffer", with(2, [](Record& r) { r.name = 24; }), kBlobStrings},
        {"local type far past the buffer", with(1, [](Record& r) { r.type = 0x7FFFFFFF; }), kBlobStrings},
        {"common name past the table", with(1, [](Record& r) { r.name = 0x80000000u | 1058; }), kBlobStrings},
        {"buffer without a final NUL", good, std::string("MyThing\0m_Label\0MyLabelX", 24)},
        {"level skips a generation", with(2, [](Record& r) { r.level = 3; }), kBlobStrings},
        {"a second root", with(2, [](Record& r) { r.level = 0; }), kBlobStrings},
        {"root below level 0", with(0, [](Record& r) { r.level = 1; }), kBlobStrings},
        {"no nodes at all", {}, kBlobStrings},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        TypeTree tree;
        Bytes blob = MakeBlob(false, c.records, c.strings);
        size_t consumed = 99;
        EXPECT_FALSE(ReadBlobBytes(tree, blob.data, false, &consumed)) << c.what;
        EXPECT_EQ(0u, consumed) << c.what;
        EXPECT_NE(std::string::npos, capture.Text().find(kHeaderInvalid)) << c.what;
    }
    // The last name of the table (the final NUL) and an empty buffer are sound.
    std::vector<Record> edge = with(1, [](Record& r) { r.name = 0x80000000u | 1057; });
    // With an empty string buffer no local offset is valid, not even 0, so the three references
    // that were local in the sample records are moved to the shared table.
    edge[0].type = Common("Base");
    edge[2].name = Common("data");
    edge[2].type = Common("Array");
    TypeTree tree;
    EXPECT_TRUE(ReadBlobBytes(tree, MakeBlob(false, edge, std::string()).data, false));
    EXPECT_STREQ("", TypeTreeCursor(&tree, 1).Name());
}

// One nested record and its children, as old files store them.
struct Nested
{
    // The samples fill this struct by position, so the member order matters: type, name, byte
    // size, index, array flag, version, meta flag, children. Reordering members of the same kind
    // would still compile but change the data.
    std::string type, name;
    int32_t byteSize = 4;
    int32_t index = 0;
    int32_t isArray = 0;
    int32_t version = 1;
    uint32_t metaFlag = 0;
    std::vector<Nested> children;
};

// Writes a node and then its children, depth first, each record ending with its child count. After
// the two names, version 2 has seven 32-bit words, including one extra after the byte size;
// version 3 has four, without index and meta flag; the others have six. The extra word is a
// conspicuous value, so a reader that failed to skip it would put it in a visible field.
void PutNested(Bytes& out, const Nested& n, int32_t fileVersion)
{
    out.Text(n.type.c_str());
    out.Text(n.name.c_str());
    out.U32(static_cast<uint32_t>(n.byteSize));
    if (fileVersion == 2)
        out.U32(0xDEADBEEF);
    if (fileVersion != 3)
        out.U32(static_cast<uint32_t>(n.index));
    out.U32(static_cast<uint32_t>(n.isArray));
    out.U32(static_cast<uint32_t>(n.version));
    if (fileVersion != 3)
        out.U32(n.metaFlag);
    out.U32(static_cast<uint32_t>(n.children.size()));
    for (const Nested& child : n.children)
        PutNested(out, child, fileVersion);
}

// Seven nodes in all: the root, its four children and the two below "Array". The indexes 1 to 6
// follow the order in which the nodes are written.
Nested SampleNested()
{
    Nested root{"Thing", "Base", -1, 0, 0, 2, 0x8000, {}};
    root.children.push_back(Nested{"SInt32", "m_A", 4, 1, 0, 1, 0x10, {}});
    root.children.push_back(Nested{"UInt32", "m_B", 4, 2, 0, 1, 0, {}});
    root.children.push_back(Nested{"SInt64", "m_C", 8, 3, 0, 1, 0, {}});
    Nested array{"Array", "Array", -1, 4, 1, 1, 0x4000, {}};
    array.children.push_back(Nested{"int", "size", 4, 5, 0, 1, 0, {}});
    array.children.push_back(Nested{"char", "data", 1, 6, 0, 1, 0, {}});
    root.children.push_back(array);
    return root;
}

// Goes through the general entry point, which picks the blob or the nested form from the file
// version, whereas ReadBlobBytes calls the blob reader directly.
bool ReadStored(TypeTree& tree, const std::vector<uint8_t>& bytes, int32_t fileVersion, bool swap,
                size_t* consumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    bool ok = TypeTree::Read(tree, cursor, bytes.data() + bytes.size(), fileVersion, swap);
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - bytes.data());
    return ok;
}

TEST(TypeTreeRead, NestedFormOfEveryOldVersion)
{
    for (int32_t fileVersion : {2, 3, 5, 9, 11})
    {
        for (bool swap : {false, true})
        {
            Bytes bytes(swap);
            PutNested(bytes, SampleNested(), fileVersion);
            TypeTree tree;
            size_t consumed = 0;
            ASSERT_TRUE(ReadStored(tree, bytes.data, fileVersion, swap, &consumed)) << fileVersion << swap;
            EXPECT_EQ(bytes.data.size(), consumed);
            ASSERT_EQ(7u, tree.GetNodes().size());

            TypeTreeCursor root = tree.Root();
            EXPECT_STREQ("Base", root.Name());
            EXPECT_EQ(2, root.Node().m_Version);
            TypeTreeCursor a = root.FirstChild();
            TypeTreeCursor b = a.NextSibling();
            TypeTreeCursor c = b.NextSibling();
            TypeTreeCursor array = c.NextSibling();
            // The old 32-bit names become the common ones.
            EXPECT_EQ(CommonStringTable + 222, a.Type());
            // "UInt32" is itself in the table at 914, yet the type must point at 934, "unsigned
            // int". In the same way "SInt32" becomes "int" at 222, while "SInt64" keeps its own
            // entry at 814.
            EXPECT_EQ(CommonStringTable + 934, b.Type());
            EXPECT_EQ(CommonStringTable + 814, c.Type());
            EXPECT_EQ(8, c.Node().m_ByteSize);
            EXPECT_EQ(1, array.Node().m_IsArray);
            EXPECT_EQ(2, array.FirstChild().NextSibling().Node().m_Level);
            EXPECT_STREQ("data", array.FirstChild().NextSibling().Name());
            if (fileVersion == 3)
            {
                // Version 3 stores neither value, so the nodes must keep the defaults -1 and 0
                // even though the sample holds others.
                EXPECT_EQ(-1, a.Node().m_Index);
                EXPECT_EQ(0u, a.Node().m_MetaFlag);
                EXPECT_EQ(0u, array.Node().m_MetaFlag);
            }
            else
            {
                EXPECT_EQ(1, a.Node().m_Index);
                EXPECT_EQ(0x10u, a.Node().m_MetaFlag);
                EXPECT_EQ(0x4000u, array.Node().m_MetaFlag);
            }
        }
    }
}

TEST(TypeTreeRead, VersionSelectsTheForm)
{
    Bytes nested;
    PutNested(nested, SampleNested(), 9);
    Bytes blob = MakeBlob(false, BlobRecords(), kBlobStrings);
    // The choice is not a simple threshold: 10 and 12 upward use the blob, but 11, between them,
    // goes back to the nested form.
    for (int32_t v : {10, 12, 17})
    {
        TypeTree tree;
        EXPECT_TRUE(ReadStored(tree, blob.data, v, false)) << v;
        EXPECT_EQ(3u, tree.GetNodes().size());
    }
    for (int32_t v : {9, 11})
    {
        TypeTree tree;
        EXPECT_TRUE(ReadStored(tree, nested.data, v, false)) << v;
        EXPECT_EQ(7u, tree.GetNodes().size());
    }
}

TEST(TypeTreeRead, NestedLimitsOfChildrenAndDepth)
{
    struct Case
    {
        const char* what;
        int children;
        int depth;
        bool accepted;
    } cases[] = {
        {"5000 children", 5000, 1, true},
        {"5001 children", 5001, 1, false},
        {"50 levels", 0, 50, true},
        {"51 levels", 0, 51, false},
    };
    for (const Case& c : cases)
    {
        Nested root{"Root", "Base", -1, 0, 0, 1, 0, {}};
        for (int i = 0; i < c.children; ++i)
            root.children.push_back(Nested{"int", "v", 4, 0, 0, 1, 0, {}});
        // Grows a single chain downward. The pointer to the newest node stays valid because each
        // step appends to that node's own child list, never to the list that holds it. The root
        // counts as the first level, so a depth of 50 adds 49 nodes.
        Nested* tip = &root;
        for (int level = 1; level < c.depth; ++level)
        {
            tip->children.push_back(Nested{"Deeper", "d", -1, 0, 0, 1, 0, {}});
            tip = &tip->children.back();
        }
        Bytes bytes;
        PutNested(bytes, root, 9);
        LogCapture capture;
        TypeTree tree;
        EXPECT_EQ(c.accepted, ReadStored(tree, bytes.data, 9, false)) << c.what;
        // The message must appear exactly when the tree is refused, so an accepted tree at the
        // limit must not log it.
        EXPECT_EQ(c.accepted, capture.Text().find(kHeaderInvalid) == std::string::npos) << c.what;
        if (c.accepted)
        {
            EXPECT_EQ(size_t(1 + c.children + c.depth - 1), tree.GetNodes().size()) << c.what;
        }
    }

    // A negative count is a huge unsigned one.
    Bytes negative;
    negative.Text("Root");
    negative.Text("Base");
    // The words follow the version 9 order: byte size, index, array flag, version, meta flag and
    // child count. The last, 0xFFFFFFFF, is -1 if read as signed and would slip under a signed
    // check against the 5000 limit.
    for (uint32_t v : {uint32_t(-1), 0u, 0u, 1u, 0u, 0xFFFFFFFFu})
        negative.U32(v);
    LogCapture capture;
    TypeTree tree;
    EXPECT_FALSE(ReadStored(tree, negative.data, 9, false));
    EXPECT_NE(std::string::npos, capture.Text().find(kHeaderInvalid));
}

TEST(TypeTreeRead, TruncatedNestedRecordsFail)
{
    // These three versions cover the three record layouts. Since the child counts promise more
    // data, even a cut that falls exactly between two records must fail.
    for (int32_t fileVersion : {2, 3, 9})
    {
        Bytes bytes;
        PutNested(bytes, SampleNested(), fileVersion);
        // Every cut inside the data, names and numbers alike.
        for (size_t length = 0; length < bytes.data.size(); ++length)
        {
            std::vector<uint8_t> cut(bytes.data.begin(), bytes.data.begin() + length);
            LogCapture capture;
            TypeTree tree;
            EXPECT_FALSE(ReadStored(tree, cut, fileVersion, false)) << fileVersion << " " << length;
        }
    }
}

TEST(TypeTreeCompare, NodeByNode)
{
    SampleTree base;
    {
        SampleTree same;
        EXPECT_TRUE(IsTypeTreeEqual(base.tree, same.tree));
    }
    struct Case
    {
        // Each change is applied to a fresh sample and compared in both directions, so the result
        // cannot depend on which tree comes first. For an extra child this covers both the longer
        // and the shorter tree on the left.
        const char* what;
        void (*change)(SampleTree&);
        bool equal;
    } cases[] = {
        {"byte size", [](SampleTree& s) { s.tree.GetNode(s.y).m_ByteSize = 8; }, false},
        {"version", [](SampleTree& s) { s.tree.GetNode(s.position).m_Version = 2; }, false},
        {"array flag", [](SampleTree& s) { s.tree.GetNode(s.tag).m_IsArray = 1; }, false},
        {"field name", [](SampleTree& s) { s.tree.SetFieldName(s.z, "w"); }, false},
        {"type name", [](SampleTree& s) { s.tree.SetTypeName(s.tag, "SInt16"); }, false},
        {"align bit", [](SampleTree& s) { s.tree.GetNode(s.array).m_MetaFlag |= 0x4000; }, false},
        {"extra child", [](SampleTree& s) { s.Add(s.tree.Root(), "m_Extra", "int"); }, false},
        {"other meta bits", [](SampleTree& s) { s.tree.GetNode(s.array).m_MetaFlag |= 0x8041; }, true},
        {"index", [](SampleTree& s) { s.tree.GetNode(s.x).m_Index = 77; }, true},
        {"child name", [](SampleTree& s) { s.tree.GetNode(s.size).m_Name = s.tree.AssignString("x"); }, false},
    };
    // Of the meta flags only 0x4000 counts: the accepted change sets 0x8041, which is 0x8000, 0x40
    // and 0x1. The node index is ignored as well, which the last comparison also needs, since a
    // stored root has index 0 and a fresh one -1.
    for (const Case& c : cases)
    {
        SampleTree changed;
        c.change(changed);
        EXPECT_EQ(c.equal, IsTypeTreeEqual(base.tree, changed.tree)) << c.what;
        EXPECT_EQ(c.equal, IsTypeTreeEqual(changed.tree, base.tree)) << c.what;
    }

    // A name kept in a tree's own buffer equals the same text of the table.
    std::vector<Record> records = {
        {1, 0, 0, 0, Common("Base"), -1, 0, 0},
        {1, 1, 0, 8, 4, 4, 1, 0},
    };
    TypeTree stored;
    // The local names start at 0, 4 and 8, so the child's type is the local "int" at 8, although
    // the shared table has the same text.
    ASSERT_TRUE(ReadBlobBytes(stored, MakeBlob(false, records, std::string("Bag\0m_A\0int\0", 12)).data, false));
    TypeTree built;
    built.SetFieldName(built.Root(), "Base");
    built.SetTypeName(built.Root(), "Bag");
    TypeTreeCursor a = built.AddChildNode(built.Root());
    built.SetFieldName(a, "m_A");
    built.SetTypeName(a, "int");
    built.GetNode(a).m_ByteSize = 4;
    // First proves that the two references really differ, 8 against 0x800000DE; without that, the
    // equality below would not show that names are compared by text.
    EXPECT_NE(stored.GetNodes()[1].m_Type, built.GetNodes()[1].m_Type);
    EXPECT_TRUE(IsTypeTreeEqual(stored, built));
}

} // namespace
