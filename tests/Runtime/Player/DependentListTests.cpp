/*
 * Checks lists that link objects to each other and carry a message from one owner to the owners of
 * its partner lists. Each link is kept on both sides, as an entry naming the other list and the
 * position of the matching entry there, so a move on one side has to be written to the other. A
 * test class records the messages it gets in one process-wide vector and may then run a handler
 * that unlinks or destroys receivers during the walk. Owners left at the end of a test are
 * destroyed, and their destructors clear the remaining links.
 */
#include "Runtime/Player/DependentList.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/NamedObject.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Stands in for a named class of the build that has no implementation here,
// so that its message row is free for the test's handlers.
TypeRecord g_ListOwnerType;

// Shared by all owners, since OnMessage is static and has no fixture to write to. SetUp empties it
// between tests.
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

class ListOwner : public NamedObject
{
public:
    ListOwner(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), list(this) {}
    // Clearing takes the matching entries out of the partners' lists, so no partner is left
    // pointing at a destroyed list.
    ~ListOwner() override { DependentList::Clear(list); }
    const TypeRecord* GetType() const override { return &g_ListOwnerType; }

    static void OnMessage(Object* receiver, int32_t messageID, MessageData*)
    {
        ListOwner& owner = *static_cast<ListOwner*>(receiver);
        // Recorded before the handler runs, because the handler may destroy the owner, whose name
        // could not be read afterwards.
        Received().push_back(std::string(owner.GetName()) + ":" +
                             GetMessageHandler().GetMessageIdentifier(messageID).name);
        if (owner.onMessage)
            owner.onMessage(owner);
    }

    DependentList list;
    std::function<void(ListOwner&)> onMessage;
};

class DependentListTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The local static runs this block once per process, so repeating the suite does not
        // register the callback again. The record is copied before className and factory are set,
        // since the assignment overwrites both.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            g_ListOwnerType = TypeRecords::TextRendering_Font;
            g_ListOwnerType.className = "ListOwner";
            g_ListOwnerType.factory = &ProduceObject<ListOwner>;
            GetMessageHandler().RegisterCallback(&g_ListOwnerType, kOnDidModifyMotion, &ListOwner::OnMessage, nullptr);
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
    }
    void SetUp() override { Received().clear(); }
    void TearDown() override
    {
        for (ListOwner* owner : m_Owners)
            DestroySingleObject(owner);
    }

    ListOwner& NewOwner(const char* name)
    {
        ListOwner* owner =
            static_cast<ListOwner*>(CreateObjectFromType(&g_ListOwnerType, 0, kMemBaseObject, kCreateObjectDefault));
        owner->SetName(name);
        m_Owners.push_back(owner);
        return *owner;
    }
    // Takes the owner out of m_Owners first; otherwise TearDown would destroy it a second time.
    void Destroy(ListOwner& owner)
    {
        std::erase(m_Owners, &owner);
        DestroySingleObject(&owner);
    }
    static void Notify(ListOwner& owner)
    {
        MessageData data;
        DependentList::Notify(owner.list, kOnDidModifyMotion, data);
    }

    // Both sides of every link point at each other.
    static void ExpectMutual(const DependentList& list)
    {
        // An index of -1 marks an entry that points at a DependentLinkHolder instead of a list.
        // Otherwise index is the position of the matching entry on the other side: if hub's entry
        // 1 names last and 0, then last's entry 0 must name hub and 1.
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            const DependentList::Entry& entry = list.GetEntry(i);
            if (entry.index == -1)
            {
                EXPECT_EQ(entry.holder->list, &list);
                EXPECT_EQ(entry.holder->index, i);
                continue;
            }
            ASSERT_LT(entry.index, entry.list->GetCount());
            const DependentList::Entry& partner = entry.list->GetEntry(entry.index);
            EXPECT_EQ(partner.list, &list);
            EXPECT_EQ(partner.index, i);
        }
    }

private:
    std::vector<ListOwner*> m_Owners;
};

TEST_F(DependentListTest, LinkingThenClearingEitherSideLeavesBothEmpty)
{
    for (bool clearFirst : {true, false})
    {
        ListOwner& a = NewOwner("a");
        ListOwner& b = NewOwner("b");
        DependentList::Link(a.list, b.list);
        ASSERT_EQ(a.list.GetCount(), 1);
        ASSERT_EQ(b.list.GetCount(), 1);
        EXPECT_EQ(a.list.GetEntry(0).list, &b.list);
        EXPECT_EQ(a.list.GetEntry(0).index, 0);
        EXPECT_EQ(b.list.GetEntry(0).list, &a.list);
        DependentList::Clear(clearFirst ? a.list : b.list);
        EXPECT_EQ(a.list.GetCount(), 0);
        EXPECT_EQ(b.list.GetCount(), 0);
        EXPECT_EQ((clearFirst ? a.list : b.list).GetEntries().capacity(), 0u) << "the cleared side frees its entries";
    }
}

TEST_F(DependentListTest, RemovingAMiddleEntryMovesTheLastIntoItsPlace)
{
    ListOwner& hub = NewOwner("hub");
    ListOwner& first = NewOwner("first");
    ListOwner& middle = NewOwner("middle");
    ListOwner& last = NewOwner("last");
    DependentLinkHolder holder;
    DependentList::Link(hub.list, first.list);
    DependentList::Link(hub.list, middle.list);
    DependentList::Link(hub.list, last.list);
    DependentList::LinkHolder(hub.list, holder);
    // The entries are first, middle, last and holder at 0 to 3. Removing 1 leaves first, holder,
    // last; unlinking the holder then moves last from 2 to 1, and the entry on last's side must
    // follow.
    ASSERT_EQ(hub.list.GetCount(), 4);
    EXPECT_EQ(holder.index, 3);

    // The holder's entry moves into the hole.
    DependentList::RemoveAt(hub.list, 1);
    ASSERT_EQ(hub.list.GetCount(), 3);
    EXPECT_EQ(hub.list.GetEntry(1).holder, &holder);
    EXPECT_EQ(holder.index, 1);
    ExpectMutual(hub.list);

    // A list partner's moved entry is told its new index.
    DependentList::UnlinkHolder(holder);
    EXPECT_EQ(holder.list, nullptr);
    EXPECT_EQ(holder.index, -1);
    ASSERT_EQ(hub.list.GetCount(), 2);
    EXPECT_EQ(hub.list.GetEntry(1).list, &last.list);
    EXPECT_EQ(last.list.GetEntry(0).index, 1);
    ExpectMutual(hub.list);
    ExpectMutual(last.list);
    // The unlinked side still holds its entry: RemoveAt acts on one list.
    EXPECT_EQ(middle.list.GetCount(), 1);
    // middle still names hub's entry 1, which by now belongs to last. Dropping the entry with
    // RemoveAt keeps middle's destructor from clearing through that stale link.
    DependentList::RemoveAt(middle.list, 0);
    DependentList::RemoveAt(middle.list, 0);
    EXPECT_EQ(middle.list.GetCount(), 0) << "an index out of range does nothing";
}

TEST_F(DependentListTest, AHolderKeepsOneLinkAndClearingItsListResetsIt)
{
    ListOwner& a = NewOwner("a");
    ListOwner& b = NewOwner("b");
    DependentLinkHolder holder;
    DependentList::LinkHolder(a.list, holder);
    DependentList::LinkHolder(b.list, holder);
    EXPECT_EQ(a.list.GetCount(), 0) << "relinking leaves the old list";
    ASSERT_EQ(b.list.GetCount(), 1);
    EXPECT_EQ(holder.list, &b.list);
    DependentList::Clear(b.list);
    EXPECT_EQ(holder.list, nullptr);
    EXPECT_EQ(holder.index, -1);
    DependentList::UnlinkHolder(holder);
    EXPECT_EQ(b.list.GetCount(), 0);
}

TEST_F(DependentListTest, ClearingUnlinksEveryPartnerOfRepeatedAndSelfLinks)
{
    ListOwner& a = NewOwner("a");
    ListOwner& b = NewOwner("b");
    ListOwner& c = NewOwner("c");
    DependentList::Link(a.list, b.list);
    DependentList::Link(a.list, a.list);
    DependentList::Link(b.list, a.list);
    DependentList::Link(c.list, b.list);
    DependentList::Link(a.list, c.list);
    ExpectMutual(a.list);
    ExpectMutual(b.list);
    ExpectMutual(c.list);

    // At this point b links twice to a and once to c, and c links to b and to a. Clearing must
    // remove both of b's entries for a, so b's link to c ends at index 0 and c's side has to be
    // updated to match.
    DependentList::Clear(a.list);
    EXPECT_EQ(a.list.GetCount(), 0);
    ASSERT_EQ(b.list.GetCount(), 1);
    ASSERT_EQ(c.list.GetCount(), 1);
    EXPECT_EQ(b.list.GetEntry(0).list, &c.list);
    ExpectMutual(b.list);
    ExpectMutual(c.list);
}

TEST_F(DependentListTest, NotifyReachesEveryOwnerFromTheLastEntryToTheFirst)
{
    ListOwner& source = NewOwner("source");
    Notify(source);
    EXPECT_TRUE(Received().empty()) << "no partners, no messages";

    DependentLinkHolder holder;
    DependentList::Link(source.list, NewOwner("one").list);
    // The holder sits at index 1, between one and two. It has no owner to receive a message, so
    // the walk passes over it.
    DependentList::LinkHolder(source.list, holder);
    DependentList::Link(source.list, NewOwner("two").list);
    DependentList::Link(source.list, NewOwner("three").list);
    Notify(source);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"three:OnDidModifyMotion", "two:OnDidModifyMotion", "one:OnDidModifyMotion"}));

    Received().clear();
    MessageData data;
    DependentList::Notify(source.list, kOnDidDeleteMotion, data);
    EXPECT_TRUE(Received().empty()) << "only to classes that handle the message";
    // Unlinked while both sides are alive: holder is local to the test, but source lives on until
    // TearDown.
    DependentList::UnlinkHolder(holder);
}

TEST_F(DependentListTest, AReceiverThatUnlinksItselfMakesTheWalkSkipAndRepeatNoOne)
{
    struct Case
    {
        const char* name;
        int unlinking;
    };
    // Receivers sit at 0 to 3 and the walk runs downwards. When r2 leaves, r3 moves from 3 to 2,
    // but the walk goes on at 1 and does not tell r3 twice. When r0 leaves, r3 fills slot 0 and
    // the walk has to end there.
    const Case cases[] = {{"the last", 3}, {"a middle one", 2}, {"the first", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ListOwner& source = NewOwner("source");
        std::vector<ListOwner*> receivers;
        for (const char* name : {"r0", "r1", "r2", "r3"})
        {
            receivers.push_back(&NewOwner(name));
            DependentList::Link(source.list, receivers.back()->list);
        }
        receivers[size_t(c.unlinking)]->onMessage = [](ListOwner& self) { DependentList::Clear(self.list); };
        Received().clear();
        Notify(source);
        EXPECT_EQ(Received(), (std::vector<std::string>{"r3:OnDidModifyMotion", "r2:OnDidModifyMotion",
                                                        "r1:OnDidModifyMotion", "r0:OnDidModifyMotion"}));
        EXPECT_EQ(source.list.GetCount(), 3);
        ExpectMutual(source.list);
        for (ListOwner* receiver : receivers)
            receiver->onMessage = nullptr;
    }

    // A receiver destroyed inside its handler leaves through its own clear.
    ListOwner& source = NewOwner("source");
    DependentList::Link(source.list, NewOwner("stays").list);
    ListOwner& goes = NewOwner("goes");
    DependentList::Link(source.list, goes.list);
    // Destroy also drops the pointer from m_Owners, which DestroySingleObject alone would not.
    // goes was linked last and is reached first, so the message to stays shows that the walk
    // outlives a destroyed receiver.
    goes.onMessage = [this](ListOwner& self) { Destroy(self); };
    Received().clear();
    Notify(source);
    EXPECT_EQ(Received(), (std::vector<std::string>{"goes:OnDidModifyMotion", "stays:OnDidModifyMotion"}));
    EXPECT_EQ(source.list.GetCount(), 1);
}

TEST_F(DependentListTest, AReceiverThatUnlinksOthersMakesTheWalkSkipAndRepeatNoOne)
{
    // Removal moves the last entry into the hole, which can put a receiver already told below the
    // walk's position. Clearing r0 turns r0 to r4 into r4, r1, r2, r3, so after r1 the walk finds
    // r4 at index 0 and must pass it over. Clearing all the others leaves r2 at index 0 while its
    // own message is still being handled.
    struct Case
    {
        const char* name;
        std::vector<int> unlinked;
        std::vector<std::string> received;
    };
    // The walk reaches r4 first; r2 unlinks the listed receivers.
    const Case cases[] = {
        {"one not reached yet", {0}, {"r4", "r3", "r2", "r1"}},
        {"one reached already", {4}, {"r4", "r3", "r2", "r1", "r0"}},
        {"itself and one not reached yet", {2, 1}, {"r4", "r3", "r2", "r0"}},
        {"one not reached yet, then itself", {1, 2}, {"r4", "r3", "r2", "r0"}},
        {"all the others", {0, 4, 1, 3}, {"r4", "r3", "r2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ListOwner& source = NewOwner("source");
        // Static so that the handler can use them without captures. They outlast each round and
        // are therefore set again for every case.
        static std::vector<ListOwner*> s_Receivers;
        static const std::vector<int>* s_Unlinked;
        s_Receivers.clear();
        s_Unlinked = &c.unlinked;
        for (const char* name : {"r0", "r1", "r2", "r3", "r4"})
        {
            s_Receivers.push_back(&NewOwner(name));
            DependentList::Link(source.list, s_Receivers.back()->list);
        }
        s_Receivers[2]->onMessage = [](ListOwner&)
        {
            for (int unlinked : *s_Unlinked)
                DependentList::Clear(s_Receivers[size_t(unlinked)]->list);
        };
        Received().clear();
        Notify(source);
        std::vector<std::string> expected;
        for (const std::string& name : c.received)
            expected.push_back(name + ":OnDidModifyMotion");
        EXPECT_EQ(expected, Received());
        EXPECT_EQ(source.list.GetCount(), 5 - int(c.unlinked.size()));
        ExpectMutual(source.list);
        // Taken off so that the second walk only records, and so that no handler remains that
        // reads s_Unlinked, which points into the local cases.
        s_Receivers[2]->onMessage = nullptr;

        // A later walk reaches exactly the receivers still linked.
        Received().clear();
        Notify(source);
        EXPECT_EQ(size_t(source.list.GetCount()), Received().size());
    }
}
} // namespace
