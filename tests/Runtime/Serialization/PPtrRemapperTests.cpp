/*
 * Checks the walk over an object's references and the collecting of IDs that rests on it. A
 * PPtrRemapper passed through Transfer hands its functor the instance ID of each reference with
 * the meta flags in force, and stores the answers only when made with write back. The functor is
 * set before the transfer starts. CollectReferencedIDs gathers an object and what its strong
 * references reach, and RemapNode counts its visits so that a repeated walk would show.
 */
#include "Runtime/Serialization/PPtrRemapper.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/PPtr.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{

// Records what it is asked and answers ID + offset.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    explicit RecordingFunctor(int32_t offset = 0) : m_Offset(offset) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        // Null stays null; with an offset of 1000 it would otherwise turn into ID 1000.
        return instanceID == 0 ? 0 : instanceID + m_Offset;
    }
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;

private:
    int32_t m_Offset;
};

struct Inner
{
    PPtr<Object> reference;
    // No case expects this start value, so the check also fails if Transfer never assigns the
    // field.
    TransferMetaFlags afterField = 0xFFFFFFFF;
    static const char* GetTypeString() { return "Inner"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(reference, "reference", 0x41);
        // Other transfers discard this branch at compile time and need no GetMetaFlags. It is read
        // after the reference, whose own flags are off the stack by then, so the flags of the
        // enclosing structure remain.
        if constexpr (T::IsRemapPPtrTransfer())
            afterField = transfer.GetMetaFlags();
    }
};

struct Outer
{
    Inner inner;
    TransferMetaFlags innerFlags = 0;
    static const char* GetTypeString() { return "Outer"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(inner, "inner", innerFlags); }
};

TEST(PPtrRemapperTest, MetaFlagsOfEnclosingFieldsAccumulate)
{
    // Flags are combined bit by bit and not added up: 0x2 with 0x41 gives 0x43, but 0x40 with 0x41
    // stays 0x41.
    const struct
    {
        TransferMetaFlags structure;
        TransferMetaFlags seen;
    } cases[] = {{0, 0x41}, {0x2, 0x43}, {0x40, 0x41}};
    for (const auto& c : cases)
    {
        Outer outer;
        outer.innerFlags = c.structure;
        outer.inner.reference.SetInstanceID(-20);
        RecordingFunctor functor;
        PPtrRemapper remapper(kNoTransferOptions, false);
        remapper.SetGenerateIDFunctor(&functor);
        outer.Transfer(remapper);
        ASSERT_EQ(1u, functor.seen.size());
        EXPECT_EQ(-20, functor.seen[0].first);
        EXPECT_EQ(c.seen, functor.seen[0].second) << c.structure;
        EXPECT_EQ(c.structure, outer.inner.afterField);
        EXPECT_EQ(0u, remapper.GetMetaFlags());
    }
}

TEST(PPtrRemapperTest, TheStackPopsBackToItsBottom)
{
    PPtrRemapper remapper(kNoTransferOptions, false);
    remapper.PushMetaFlag(0x1);
    remapper.PushMetaFlag(0x40);
    // The top of the stack holds the accumulated flags, 0x1 | 0x40, and not just the last ones
    // pushed.
    EXPECT_EQ(0x41u, remapper.GetMetaFlags());
    remapper.PopMetaFlag();
    EXPECT_EQ(0x1u, remapper.GetMetaFlags());
    remapper.PopMetaFlag();
    // One pop more than there were pushes: the bottom entry stays and answers 0.
    remapper.PopMetaFlag();
    EXPECT_EQ(0u, remapper.GetMetaFlags());
}

struct References
{
    PPtr<Object> single;
    PPtr<Object> none;
    dynamic_array<PPtr<Object>> list;
    std::set<PPtr<Object>> unique;
    std::map<int32_t, PPtr<Object>> byKey;
    // Holds no reference, so the functor isn't asked about it; the same goes for the integer key
    // of the map.
    float notVisited = 1.0f;
    static const char* GetTypeString() { return "References"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(single);
        TRANSFER(none);
        transfer.Transfer(list, "list", kStrongPPtrMask);
        TRANSFER(unique);
        TRANSFER(byKey);
        TRANSFER(notVisited);
    }
};

References SampleReferences()
{
    References refs;
    refs.single.SetInstanceID(-2);
    refs.list.push_back(PPtr<Object>(-4));
    refs.list.push_back(PPtr<Object>(-6));
    // The set sorts its references by ID, so -10 is visited before -8 although it is inserted
    // later.
    refs.unique.insert(PPtr<Object>(-8));
    refs.unique.insert(PPtr<Object>(-10));
    refs.byKey[1] = PPtr<Object>(-12);
    return refs;
}

TEST(PPtrRemapperTest, EveryReferenceIsVisitedInFieldOrder)
{
    References refs = SampleReferences();
    RecordingFunctor functor(1000);
    PPtrRemapper remapper(kNoTransferOptions, false);
    remapper.SetGenerateIDFunctor(&functor);
    refs.Transfer(remapper);

    // The null reference is reported as well. The flag given to the list reaches both of its
    // elements.
    const std::vector<std::pair<int32_t, TransferMetaFlags>> expected = {{-2, 0},  {0, 0},  {-4, 0x40}, {-6, 0x40},
                                                                         {-10, 0}, {-8, 0}, {-12, 0}};
    EXPECT_EQ(expected, functor.seen);
    // Without write back nothing changes.
    EXPECT_EQ(-2, refs.single.GetInstanceID());
    EXPECT_EQ(-4, refs.list[0].GetInstanceID());
}

TEST(PPtrRemapperTest, WriteBackStoresTheAnswers)
{
    References refs = SampleReferences();
    RecordingFunctor functor(1000);
    PPtrRemapper remapper(kTransferCloning, true);
    remapper.SetGenerateIDFunctor(&functor);
    refs.Transfer(remapper);

    EXPECT_EQ(998, refs.single.GetInstanceID());
    EXPECT_EQ(0, refs.none.GetInstanceID());
    EXPECT_EQ(996, refs.list[0].GetInstanceID());
    EXPECT_EQ(994, refs.list[1].GetInstanceID());
    // Elements of a set can't be altered in place without upsetting its order, so the set has to
    // hold new entries: -10 + 1000 = 990 and -8 + 1000 = 992.
    EXPECT_EQ((std::set<PPtr<Object>>{PPtr<Object>(990), PPtr<Object>(992)}), refs.unique);
    // The key is still 1; had it changed, this lookup would insert a null reference and give 0.
    EXPECT_EQ(988, refs.byKey[1].GetInstanceID());
}

// An object with strong and weak references.
class RemapNode;
// Declared ahead because the class hands out its record, while the record needs the complete class
// for its factory and size.
TypeRecord& RemapNodeRecord();

class RemapNode : public Object
{
public:
    RemapNode(MemLabel label, ObjectCreationMode) : Object(label) {}
    static const TypeRecord* GetTypeStatic() { return &RemapNodeRecord(); }
    const TypeRecord* GetType() const override { return &RemapNodeRecord(); }

    void VirtualTransfer(PPtrRemapper& transfer) override
    {
        ++visits;
        // The strong flag on m_Strong and m_Children is what makes the collector follow them;
        // m_Weak goes without it and is only reported.
        transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
        transfer.Transfer(m_Weak, "m_Weak");
        transfer.Transfer(m_Children, "m_Children", kStrongPPtrMask);
    }

    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    dynamic_array<PPtr<Object>> m_Children;
    int visits = 0;
};

TypeRecord& RemapNodeRecord()
{
    static TypeRecord record = []
    {
        TypeRecord r;
        r.className = "RemapNode";
        r.factory = &ProduceObject<RemapNode>;
        r.size = static_cast<int32_t>(sizeof(RemapNode));
        return r;
    }();
    return record;
}

class IDCollectorTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    // The fixture destroys the nodes that Make created, so a test must not destroy one itself.
    void TearDown() override
    {
        for (RemapNode* node : m_Nodes)
            DestroySingleObject(node);
    }
    RemapNode* Make()
    {
        RemapNode* node =
            static_cast<RemapNode*>(CreateObjectFromType(&RemapNodeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Nodes.push_back(node);
        return node;
    }

    std::vector<RemapNode*> m_Nodes;
};

TEST_F(IDCollectorTest, OnlyStrongReferencesAreFollowed)
{
    RemapNode* a = Make();
    RemapNode* b = Make();
    RemapNode* weak = Make();
    // These two point at each other, so the walk ends only if an ID already collected isn't
    // followed again. The null child must add no entry.
    a->m_Strong = b;
    b->m_Strong = a;
    a->m_Weak = weak;
    a->m_Children.push_back(PPtr<Object>(0));

    InstanceIDSet ids;
    // The start object belongs to the result, and because of the loop, starting from b gives the
    // same set.
    CollectReferencedIDs(a, ids);
    EXPECT_EQ((InstanceIDSet{a->GetInstanceID(), b->GetInstanceID()}), ids);
    EXPECT_EQ(1, a->visits);
    EXPECT_EQ(1, b->visits);
    EXPECT_EQ(0, weak->visits);

    InstanceIDSet fromB;
    CollectReferencedIDs(b, fromB);
    EXPECT_EQ(ids, fromB);
}

TEST_F(IDCollectorTest, TheFunctorAnswersTheIDUnchanged)
{
    RemapNode* node = Make();
    InstanceIDSet ids;
    IDCollectorFunctor collector(&ids);
    // The flag 0x1 lacks the strong bit 0x40, so the ID is answered but not collected.
    EXPECT_EQ(node->GetInstanceID(), collector.GenerateInstanceID(node->GetInstanceID(), 0x1));
    EXPECT_TRUE(ids.empty());
    // Null, and an ID that resolves to no object, are answered unchanged but stay out of the set
    // even with the strong flag.
    EXPECT_EQ(0, collector.GenerateInstanceID(0, kStrongPPtrMask));
    EXPECT_EQ(-999999, collector.GenerateInstanceID(-999999, kStrongPPtrMask));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(node->GetInstanceID(), collector.GenerateInstanceID(node->GetInstanceID(), kStrongPPtrMask));
    EXPECT_EQ(InstanceIDSet{node->GetInstanceID()}, ids);
}

TEST_F(IDCollectorTest, ALongChainIsCollectedWithoutDeepRecursion)
{
    const int kLength = 20000;
    std::vector<RemapNode*> chain;
    for (int i = 0; i < kLength; ++i)
        chain.push_back(Make());
    // Each node holds the next one as a strong child, so one nested walk per node would go 20000
    // levels deep.
    for (int i = 0; i + 1 < kLength; ++i)
        chain[i]->m_Children.push_back(PPtr<Object>(chain[i + 1]));

    InstanceIDSet ids;
    CollectReferencedIDs(chain.front(), ids);
    EXPECT_EQ(size_t(kLength), ids.size());
    EXPECT_EQ(1, chain.back()->visits);
}

} // namespace
