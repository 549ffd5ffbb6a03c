/*
 * Checks how object references are stored and visited. One probe class sends its fields through
 * the type tree generator, the binary writer and readers, and the reference remapper. In a stream
 * a reference takes twelve bytes, a four-byte file ID and an eight-byte path ID, and the transfer
 * options decide what fills them: cloning puts the instance ID in the first slot, while file data
 * asks the persistent manager in place for a pair. FillSample supplies the values that the
 * expected bytes are built from.
 */
#include "Runtime/Serialization/TransferObject.h"
#include "tests/TestSupport/PairPersistentManager.h"

#include "Runtime/Serialization/PPtrRemapper.h"

#include "Runtime/Core/PPtr.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An object that reports one of the build's classes, to name references.
template <TypeRecord* Record> class RecordLike : public Object
{
public:
    RecordLike() : Object(kMemBaseObject) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetType() const override { return Record; }
};
// A reference takes its type name from the record, so PPtr<GameObjectLike> appears in the type
// tree as PPtr<GameObject>.
typedef RecordLike<&TypeRecords::GameObject> GameObjectLike;
typedef RecordLike<&TypeRecords::Transform> TransformLike;

// A class of the test alone, with a record of its own.
TypeRecord s_ProbeRecord = []
{
    TypeRecord record;
    record.className = "SerializeProbe";
    return record;
}();

class SerializeProbe : public Object
{
public:
    typedef Object Super;
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    SerializeProbe() : Object(kMemBaseObject) {}
    static const TypeRecord* GetTypeStatic() { return &s_ProbeRecord; }
    const TypeRecord* GetType() const override { return &s_ProbeRecord; }

    float m_Speed = 0;
    PPtr<GameObjectLike> m_GameObject;
    dynamic_array<PPtr<TransformLike>> m_Children;
    PPtr<SerializeProbe> m_Next;
};

// The field order here is also the order of the bytes and of the reference visits, so moving a
// line changes what the tests expect.
template <class TransferFunction> void SerializeProbe::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Speed);
    transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask);
    TRANSFER(m_Children);
    // With the two sample children the position is already 4 + 12 + 4 + 24 = 44, a multiple of
    // four, so aligning adds no bytes there.
    transfer.Align();
    TRANSFER(m_Next);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(SerializeProbe)

class ObjectTransferTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelStarted();
        // The record is initialised ahead of the class definition, where sizeof can't be taken
        // yet, so its size is filled in here, before the tests run.
        s_ProbeRecord.size = static_cast<int32_t>(sizeof(SerializeProbe));
    }
};

void FillSample(SerializeProbe& probe)
{
    probe.m_Speed = 2.5f;
    probe.m_GameObject.SetInstanceID(-1234);
    probe.m_Children.push_back(PPtr<TransformLike>(3012));
    probe.m_Children.push_back(PPtr<TransformLike>(0));
    probe.m_Next.SetInstanceID(2005);
}

TEST_F(ObjectTransferTest, AReferenceIsAFileIDAndAPathID)
{
    SerializeProbe probe;
    FillSample(probe);
    TypeTree tree;
    GenerateTypeTree(probe, tree, kNoTransferOptions);
    TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("SerializeProbe", root.Type());

    TypeTreeCursor gameObject = root.FindByPath("m_GameObject");
    ASSERT_TRUE(gameObject.IsValid());
    // Compares addresses, not text: the name of a common type has to point into the shared string
    // table.
    EXPECT_EQ(CommonStringTable + 564, gameObject.Type()); // "PPtr<GameObject>"
    EXPECT_EQ(12, gameObject.Node().m_ByteSize);
    EXPECT_EQ(0x41u, gameObject.Node().m_MetaFlag);
    // The file ID and path ID nodes carry bit 1 of their own and take over the strong bit 0x40
    // from the reference above them. That gives 0x41 under m_GameObject, but 1 under the unmarked
    // m_Children.
    struct Case
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlag;
    } cases[] = {
        {"m_GameObject.m_FileID", "int", 4, 0x41},           {"m_GameObject.m_PathID", "SInt64", 8, 0x41},
        {"m_Children.Array.data", "PPtr<Transform>", 12, 0}, {"m_Children.Array.data.m_FileID", "int", 4, 1},
        {"m_Children.Array.data.m_PathID", "SInt64", 8, 1},  {"m_Next", "PPtr<SerializeProbe>", 12, 0},
    };
    for (const Case& c : cases)
    {
        TypeTreeCursor node = root.FindByPath(c.path);
        ASSERT_TRUE(node.IsValid()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
        EXPECT_EQ(c.byteSize, node.Node().m_ByteSize) << c.path;
        EXPECT_EQ(c.metaFlag, node.Node().m_MetaFlag) << c.path;
    }
    const char* base = reinterpret_cast<const char*>(&probe);
    // The byte offset tells where the field lies in the object in memory, not its position in the
    // stream.
    EXPECT_EQ(reinterpret_cast<const char*>(&probe.m_Next) - base, root.FindByPath("m_Next").ByteOffset());

    // A second build replaces the tree.
    GenerateTypeTree(probe, tree, kNoTransferOptions);
    // The filled probe and this empty one give equal trees, so the layout depends on the class and
    // not on the number of children.
    SerializeProbe other;
    TypeTree again;
    GenerateTypeTree(other, again, kNoTransferOptions);
    EXPECT_TRUE(IsTypeTreeEqual(tree, again));
}

TEST_F(ObjectTransferTest, ReferenceTypeNamesLiveOn)
{
    // Equal names give the same pointer, even when the second comes from a temporary string, so
    // the result can't depend on the caller's buffer.
    const char* first = PPtrTypeString("SomeClass");
    EXPECT_STREQ("PPtr<SomeClass>", first);
    EXPECT_EQ(first, PPtrTypeString(std::string("SomeClass").c_str()));
    EXPECT_EQ(CommonStringTable + 718, PPtrTypeString("Transform"));
    const std::string longName(300, 'x');
    EXPECT_EQ("PPtr<" + longName + ">", PPtrTypeString(longName.c_str()));
}

TEST_F(ObjectTransferTest, WithoutFileDataTheInstanceIDTravels)
{
    SerializeProbe probe;
    FillSample(probe);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kTransferCloning);
        writer.GetCacheWriter().Begin(cacher);
        static_cast<Object&>(probe).VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
    }
    Bytes expected;
    // The bits of -1234 travel in the file ID slot, and the path IDs are 0. The null child still
    // takes its full twelve bytes.
    expected.F32(2.5f).U32(uint32_t(-1234)).U64(0);
    expected.U32(2).U32(3012).U64(0).U32(0).U64(0).Align();
    expected.U32(2005).U64(0);
    EXPECT_EQ(expected.data, ToVector(bytes));

    SerializeProbe back;
    back.m_Next.SetInstanceID(77);
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferCloning);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    static_cast<Object&>(back).VirtualTransfer(reader);
    // End answers how far the reader got, so equality means that it consumed all 56 bytes and no
    // more.
    EXPECT_EQ(bytes.size(), reader.GetCacheReader().End());
    EXPECT_EQ(2.5f, back.m_Speed);
    EXPECT_EQ(-1234, back.m_GameObject.GetInstanceID());
    ASSERT_EQ(2u, back.m_Children.size());
    EXPECT_EQ(3012, back.m_Children[0].GetInstanceID());
    EXPECT_EQ(0, back.m_Children[1].GetInstanceID());
    EXPECT_EQ(2005, back.m_Next.GetInstanceID());
}

TEST_F(ObjectTransferTest, FileDataTravelsAsPairsThroughThePersistentManager)
{
    PairPersistentManager manager;
    // The global interface now points at a local, so it is needed for both directions and has to
    // be cleared before the manager ends. The reset comes ahead of the ASSERT, which could leave
    // the test early.
    SetPersistentManagerInterface(&manager);
    SerializeProbe probe;
    FillSample(probe);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kTransferFileData);
        writer.GetCacheWriter().Begin(cacher);
        static_cast<Object&>(probe).VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
    }
    Bytes expected;
    // The pair is the ID divided by 1000 and the remainder, both cut toward zero: -1234 gives -1
    // and -234, and 3012 gives 3 and 12. Null becomes 0 and 0.
    expected.F32(2.5f).U32(uint32_t(-1)).U64(uint64_t(-234));
    expected.U32(2).U32(3).U64(12).U32(0).U64(0).Align();
    expected.U32(2).U64(5);
    EXPECT_EQ(expected.data, ToVector(bytes));

    // The other byte order, read back with the swapped reader.
    Bytes big(true);
    big.F32(2.5f).U32(uint32_t(-1)).U64(uint64_t(-234));
    big.U32(2).U32(3).U64(12).U32(0).U64(0).Align();
    big.U32(2).U64(5);
    dynamic_array<uint8_t> swapped = big.Array();
    SerializeProbe back;
    MemoryCacheReader cacher(swapped);
    BinaryStreamReaderSwapped reader(kTransferFileData | kTransferSwapEndianness);
    reader.GetCacheReader().Begin(cacher, 0, swapped.size());
    static_cast<Object&>(back).VirtualTransfer(reader);
    EXPECT_EQ(swapped.size(), reader.GetCacheReader().End());
    SetPersistentManagerInterface(nullptr);

    EXPECT_EQ(-1234, back.m_GameObject.GetInstanceID());
    ASSERT_EQ(2u, back.m_Children.size());
    EXPECT_EQ(3012, back.m_Children[0].GetInstanceID());
    EXPECT_EQ(0, back.m_Children[1].GetInstanceID());
    EXPECT_EQ(2005, back.m_Next.GetInstanceID());
}

// The declared serialization covers every kind: the reference visitor reaches
// the object's references through the same class code.
TEST_F(ObjectTransferTest, TheReferenceVisitorSeesEveryReference)
{
    struct Shift : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        // Null references are asked about too, so 0 has to be answered with 0; adding 10 would
        // turn null into a reference to ID 10.
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return instanceID == 0 ? 0 : instanceID + 10;
        }
    } shift;
    SerializeProbe probe;
    FillSample(probe);
    PPtrRemapper remapper(kNoTransferOptions, true);
    remapper.SetGenerateIDFunctor(&shift);
    static_cast<Object&>(probe).VirtualTransfer(remapper);
    EXPECT_EQ((std::vector<int32_t>{-1234, 3012, 0, 2005}), shift.seen);
    EXPECT_EQ(-1224, probe.m_GameObject.GetInstanceID());
    EXPECT_EQ(3022, probe.m_Children[0].GetInstanceID());
    EXPECT_EQ(0, probe.m_Children[1].GetInstanceID());
    EXPECT_EQ(2015, probe.m_Next.GetInstanceID());
}

} // namespace
