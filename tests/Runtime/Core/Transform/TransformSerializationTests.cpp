/*
 * Checks how a transform's stored state is repaired, written, read and visited. The first group
 * damages the serialized values or the parent and child links by hand, runs CheckConsistency and
 * looks at the repaired state and the log. The second group runs transforms through the binary
 * writer, readers of both byte orders, the type tree generator and a reference visitor, and
 * compares the results with hand-built bytes, fields or IDs. Both rely on the serialized copies of
 * position, rotation and scale being separate from the values held in a hierarchy.
 */
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include <limits>

namespace
{
class TransformConsistency : public TransformTest
{
};

TEST_F(TransformConsistency, NonFiniteValuesZeroRotationAndDuplicateChildrenAreRepaired)
{
    GameObject& parent = Track(NewLooseGameObject("parent"));
    GameObject& child = Track(NewLooseGameObject("child"));
    Transform& p = TransformOf(parent);
    Transform& c = TransformOf(child);
    LinkLoose(p, c);
    // LinkLoose has already entered the child once, so this makes a second link to the same child,
    // and one of the two must go.
    p.GetChildrenInternal().push_back(&c);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Bad components are replaced by 0 one at a time: (nan, 1, 2) becomes (0, 1, 2) and (1, -inf,
    // 1) becomes (1, 0, 1). A rotation of four zeros has no length to divide by, so it becomes the
    // identity.
    p.SetSerializedLocalTRS(Vector3f(nan, 1, 2), Quaternionf(0, 0, 0, 0), Vector3f(1, -inf, 1));

    LogCapture log;
    p.CheckConsistency();
    EXPECT_EQ(p.GetSerializedLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(p.GetSerializedLocalRotation(), Quaternionf::identity);
    EXPECT_EQ(p.GetSerializedLocalScale(), Vector3f(1, 0, 1));
    EXPECT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child is linked multiple times to parent; "
                                           "removed extraneous links from parent"),
              1);
    // The one message is that for the duplicate child, so the repairs of the values are silent.
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency"), 1);
}

TEST_F(TransformConsistency, RotationIsNormalised)
{
    Transform& t = TransformOf(Track(NewLooseGameObject("t")));
    t.SetSerializedLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 2, 0), Vector3f(1, 1, 1));
    t.CheckConsistency();
    EXPECT_EQ(t.GetSerializedLocalRotation(), Quaternionf(0, 0, 1, 0));
    // A length of 5e-6 counts as zero. Dividing by it would give (0, 0, 1, 0), a half turn, but
    // the expected result is the identity.
    t.SetSerializedLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 5e-6f, 0), Vector3f(1, 1, 1));
    t.CheckConsistency();
    EXPECT_EQ(t.GetSerializedLocalRotation(), Quaternionf::identity);
}

TEST_F(TransformConsistency, UnloadableAndForeignChildrenAreRemoved)
{
    Transform& p = TransformOf(Track(NewLooseGameObject("p")));
    Transform& own = TransformOf(Track(NewLooseGameObject("own")));
    Transform& foreign = TransformOf(Track(NewLooseGameObject("foreign")));
    Transform& other = TransformOf(Track(NewLooseGameObject("other")));
    Transform& orphan = TransformOf(Track(NewLooseGameObject("orphan")));
    // foreign has other as its father, while orphan has no father at all. Both are listed as
    // children of p and are reported with the same message, which is why it is counted twice
    // below.
    LinkLoose(other, foreign);
    p.GetChildrenInternal().push_back(nullptr);
    p.GetChildrenInternal().push_back(&foreign);
    // The valid child stands between bad entries, so removal has to keep it while entries before
    // and after it go.
    LinkLoose(p, own);
    p.GetChildrenInternal().push_back(&orphan);

    LogCapture log;
    p.CheckConsistency();
    ASSERT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(&p.GetChild(0), &own);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child has another parent"), 2);
}

TEST_F(TransformConsistency, ChildMissingFromItsFatherIsAppended)
{
    Transform& p = TransformOf(Track(NewLooseGameObject("p")));
    Transform& c = TransformOf(Track(NewLooseGameObject("c")));
    // Just the child's side of the link is set. The check on the child adds it to the father's
    // list, and does so without a message.
    c.SetFatherInternal(&p);
    LogCapture log;
    c.CheckConsistency();
    EXPECT_EQ(log.Text(), "");
    ASSERT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(&p.GetChild(0), &c);
    // The hierarchy is built after the repair, from the father, when both sides of the link agree.
    p.AfterLoad(3);
    EXPECT_TRUE(HierarchyIsConsistent(c));
}
} // namespace

#include "Runtime/Core/Transform/TransformSpace.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/CopySerializedState.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
class TransformTransfer : public TransformTest
{
protected:
    static std::vector<uint8_t> Write(Object& object, TransferOptionFlags flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(object, bytes, flags);
        return ToVector(bytes);
    }
    // The order in the stream is rotation, position, scale: ten floats, 40 bytes. The byte order
    // has to match that of the buffer these bytes are appended to.
    static Bytes TRS(const Quaternionf& q, const Vector3f& p, const Vector3f& s, bool bigEndian = false)
    {
        Bytes bytes(bigEndian);
        bytes.F32(q.x).F32(q.y).F32(q.z).F32(q.w).F32(p.x).F32(p.y).F32(p.z).F32(s.x).F32(s.y).F32(s.z);
        return bytes;
    }
};

TEST_F(TransformTransfer, CloningFlagWritesOnlyTheTenFloats)
{
    std::vector<Transform*> t = LoadTree({{"p", -1}, {"c", 0}}, false);
    // The squares of the four components add up to 0.95, so the value is normalised before it is
    // used as a rotation.
    const Quaternionf rotation = NormalizeRotation(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    t[1]->SetLocalTRS(Vector3f(1, 2, 3), rotation, Vector3f(4, 5, 6));
    // The writer takes the values of the hierarchy.
    EXPECT_EQ(Write(*t[1], kTransferCloning), TRS(t[1]->GetLocalRotation(), Vector3f(1, 2, 3), Vector3f(4, 5, 6)).data);
    EXPECT_EQ(t[1]->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
}

TEST_F(TransformTransfer, FullFormHoldsTheStructureAsReferences)
{
    std::vector<Transform*> t = LoadTree({{"p", -1}, {"a", 0}, {"b", 0}}, false);
    // A reference takes 12 bytes: a 32-bit instance ID and a 64-bit zero. The parent thus has 12
    // bytes for its game object, 40 for the floats, 4 for the child count, 24 for two children and
    // 12 for an empty father.
    Bytes expected;
    expected.U32(uint32_t(t[0]->GetGameObject().GetInstanceID())).U64(0);
    expected.Raw(TRS(Quaternionf::identity, Vector3f(0, 0, 0), Vector3f(1, 1, 1)).data);
    expected.U32(2).U32(uint32_t(t[1]->GetInstanceID())).U64(0).U32(uint32_t(t[2]->GetInstanceID())).U64(0).Align();
    expected.U32(0).U64(0);
    EXPECT_EQ(Write(*t[0], kNoTransferOptions), expected.data);

    Bytes child;
    child.U32(uint32_t(t[1]->GetGameObject().GetInstanceID())).U64(0);
    child.Raw(TRS(Quaternionf::identity, Vector3f(0, 0, 0), Vector3f(1, 1, 1)).data);
    // A leaf still writes its child count of 0, and its father reference holds the parent's ID.
    child.U32(0).U32(uint32_t(t[0]->GetInstanceID())).U64(0);
    EXPECT_EQ(Write(*t[1], kNoTransferOptions), child.data);
}

TEST_F(TransformTransfer, ReadersFillOnlyTheCopiesAndTheStructure)
{
    std::vector<Transform*> t = LoadTree({{"p", -1}, {"a", 0}}, false);
    GameObject& owner = Track(NewLooseGameObject("reader", false));
    Transform& loaded = static_cast<Transform&>(NewDetachedComponent(&TypeRecords::Transform));
    const Quaternionf rotation(0, 0, 1, 0);
    // The same object is read into twice. The child count is 3 after the second pass as well, so
    // reading replaces the list and does not append to it.
    for (bool bigEndian : {false, true})
    {
        Bytes bytes(bigEndian);
        bytes.U32(uint32_t(owner.GetInstanceID())).U64(0);
        bytes.Raw(TRS(rotation, Vector3f(7, 8, 9), Vector3f(2, 2, 2), bigEndian).data);
        bytes.U32(3).U32(uint32_t(t[1]->GetInstanceID())).U64(0).U32(uint32_t(-999999)).U64(0);
        // The third child entry names a GameObject where a Transform is expected.
        bytes.U32(uint32_t(owner.GetInstanceID())).U64(0).Align();
        bytes.U32(uint32_t(t[0]->GetInstanceID())).U64(0);
        dynamic_array<uint8_t> data = bytes.Array();
        MemoryCacheReader cacher(data);
        if (bigEndian)
        {
            BinaryStreamReaderSwapped reader(kNoTransferOptions);
            reader.GetCacheReader().Begin(cacher, 0, data.size());
            loaded.VirtualTransfer(reader);
            // The end position has to equal the data size, so a reader that stops early or runs
            // past the father reference is noticed.
            EXPECT_EQ(reader.GetCacheReader().End(), data.size());
        }
        else
        {
            BinaryStreamReader reader(kNoTransferOptions);
            reader.GetCacheReader().Begin(cacher, 0, data.size());
            loaded.VirtualTransfer(reader);
            EXPECT_EQ(reader.GetCacheReader().End(), data.size());
        }
        EXPECT_EQ(loaded.GetSerializedLocalRotation(), rotation);
        EXPECT_EQ(loaded.GetSerializedLocalPosition(), Vector3f(7, 8, 9));
        EXPECT_EQ(loaded.GetSerializedLocalScale(), Vector3f(2, 2, 2));
        // Reading does not create a hierarchy, which is why the values are compared through the
        // serialized getters.
        EXPECT_EQ(loaded.GetHierarchy(), nullptr);
        EXPECT_EQ(loaded.GetGameObjectPtr(), &owner);
        EXPECT_EQ(loaded.GetParent(), t[0]);
        // Unresolvable references and references to other classes stay as empty entries.
        ASSERT_EQ(loaded.GetChildrenCount(), 3u);
        EXPECT_EQ(loaded.GetChildrenInternal()[0], t[1]);
        EXPECT_EQ(loaded.GetChildrenInternal()[1], nullptr);
        EXPECT_EQ(loaded.GetChildrenInternal()[2], nullptr);
    }
    // The lists point into the tree of t, whose transforms do not know this object. The links are
    // cut before it is destroyed so that its destruction has no relatives to deal with.
    loaded.GetChildrenInternal().clear();
    loaded.SetFatherInternal(nullptr);
    DestroySingleObject(&loaded);
}

TEST_F(TransformTransfer, TypeTreeDeclaresTheFieldsWithTheirFlags)
{
    Transform& transform = *LoadTree({{"t", -1}}, false)[0];
    TypeTree tree;
    GenerateTypeTree(transform, tree, kNoTransferOptions);
    TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "Transform");
    const struct
    {
        const char* path;
        const char* type;
        // A vector has no fixed size and is declared with -1. A reference has 12 bytes, as in the
        // written form.
        int32_t byteSize;
        uint32_t metaFlag; // ~0: not checked
    } cases[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {"m_LocalRotation", "Quaternionf", 16, ~0u},
        {"m_LocalRotation.w", "float", 4, ~0u},
        {"m_LocalPosition", "Vector3f", 12, ~0u},
        {"m_LocalPosition.z", "float", 4, ~0u},
        {"m_LocalScale", "Vector3f", 12, ~0u},
        {"m_Children", "vector", -1, ~0u},
        {"m_Children.Array.data", "PPtr<Transform>", 12, ~0u},
        {"m_Father", "PPtr<Transform>", 12, 0x1},
    };
    for (const auto& c : cases)
    {
        TypeTreeCursor node = root.FindByPath(c.path);
        ASSERT_TRUE(node.IsValid()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.Node().m_ByteSize, c.byteSize) << c.path;
        if (c.metaFlag != ~0u)
        {
            EXPECT_EQ(node.Node().m_MetaFlag, c.metaFlag) << c.path;
        }
    }
    // The children carry the alignment flag besides the two bits of 0x41, so the bits are tested
    // by mask and not by comparing the whole value.
    EXPECT_EQ(root.FindByPath("m_Children").Node().m_MetaFlag & 0x41u, 0x41u);
    EXPECT_NE(root.FindByPath("m_Children").Node().m_MetaFlag & kAlignBytesFlag, 0u);

    TypeTree cloning;
    GenerateTypeTree(transform, cloning, kTransferCloning);
    EXPECT_FALSE(cloning.Root().FindByPath("m_Children").IsValid());
    EXPECT_FALSE(cloning.Root().FindByPath("m_GameObject").IsValid());
    EXPECT_TRUE(cloning.Root().FindByPath("m_LocalScale").IsValid());
}

// Maps every instance ID through a table and records the meta flags it saw.
class MapIDs : public GenerateIDFunctor
{
public:
    // The ID is recorded before it is mapped, so seen holds the original IDs in the order of the
    // visit. An ID without an entry in the table is returned unchanged.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        for (const auto& entry : map)
            if (entry.first == instanceID)
                return entry.second;
        return instanceID;
    }
    std::vector<std::pair<int32_t, int32_t>> map;
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;
};

TEST_F(TransformTransfer, ReferenceVisitorSeesAndRedirectsTheStructure)
{
    std::vector<Transform*> t = LoadTree({{"p", -1}, {"a", 0}}, false);
    std::vector<Transform*> u = LoadTree({{"q", -1}, {"b", 0}}, false);
    MapIDs functor;
    functor.map = {{t[1]->GetInstanceID(), u[1]->GetInstanceID()}};
    // The second argument decides whether mapped IDs are written back. With false the child stays
    // t[1], although the functor answers with the ID of u[1].
    PPtrRemapper visitor(kNoTransferOptions, false);
    visitor.SetGenerateIDFunctor(&functor);
    t[0]->VirtualTransfer(visitor);
    ASSERT_EQ(functor.seen.size(), 3u);
    EXPECT_EQ(functor.seen[0], (std::pair<int32_t, TransferMetaFlags>{t[0]->GetGameObject().GetInstanceID(), 0x41}));
    EXPECT_EQ(functor.seen[1], (std::pair<int32_t, TransferMetaFlags>{t[1]->GetInstanceID(), 0x41}));
    // A root has no father, and the visitor still reports that reference, with ID 0.
    EXPECT_EQ(functor.seen[2], (std::pair<int32_t, TransferMetaFlags>{0, 0x1}));
    EXPECT_EQ(&t[0]->GetChild(0), t[1]);

    // Written back, the pointers follow the new IDs.
    Transform& loose = static_cast<Transform&>(NewDetachedComponent(&TypeRecords::Transform));
    loose.GetChildrenInternal().push_back(t[1]);
    PPtrRemapper writer(kNoTransferOptions, true);
    writer.SetGenerateIDFunctor(&functor);
    loose.VirtualTransfer(writer);
    EXPECT_EQ(loose.GetChildrenInternal()[0], u[1]);
    // u[1] belongs to its own tree, so the redirected link is removed before the holder is
    // destroyed.
    loose.GetChildrenInternal().clear();
    DestroySingleObject(&loose);
}
} // namespace
