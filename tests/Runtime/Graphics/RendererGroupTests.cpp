/*
 * Checks how a renderer finds the grouping component above it and how the manager turns groups
 * into indices and sort records. A renderer entering a group, or a group getting a new index, only
 * links that group into the manager's dirty list. FrameUpdate then writes the group's index into
 * its renderers, fills the records of top-level groups and leaves the list empty. The manager is
 * shared by the whole process, so tests go through the global accessor and must leave it as they
 * found it.
 */
#include "Runtime/Graphics/RendererGroup.h"

#include "Runtime/Platform/iOS/RenderGroupManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Renderers under grouping components, with a render group manager of the
// test's own when start-up made none.
class RendererGroupTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (GetRenderGroupManager() == nullptr)
        {
            CreateRenderGroupManager();
            m_OwnManager = true;
        }
    }
    // The base teardown runs first because it destroys the game objects, and their groups leave
    // the manager's lists as they go. The manager has to outlive them.
    void TearDown() override
    {
        RendererTest::TearDown();
        if (m_OwnManager)
            DestroyRenderGroupManager();
    }

    RenderGroupManager& Manager() { return *GetRenderGroupManager(); }

    // The component is there before the parent is set, so a nested group begins as a top-level one
    // and learns of its parent through the move.
    GameObject& MakeGroup(const char* name, GameObject* parent = nullptr)
    {
        GameObject& gameObject = Make(name, {&TypeRecords::RendererGroup});
        if (parent != nullptr)
            TransformOf(gameObject).SetParent(&TransformOf(*parent), false);
        return gameObject;
    }
    // The renderer is complete before it is moved, so it is the change of parent that brings it
    // under a group. The dirty list test depends on that.
    SpriteRenderer& MakeRendererUnder(const char* name, GameObject& parent)
    {
        SpriteRenderer& renderer = MakeSpriteRenderer(name, nullptr);
        TransformOf(renderer.GetGameObject()).SetParent(&TransformOf(parent), false);
        return renderer;
    }
    // Follows the result of the query without a check, so it is only for objects that carry the
    // component.
    static RendererGroup& GroupOf(GameObject& gameObject) { return *gameObject.QueryComponent<RendererGroup>(); }

    // Copies the owners from front to back without unlinking anything, so it can be called between
    // steps without disturbing the list.
    std::vector<RendererGroup*> DirtyOrder()
    {
        std::vector<RendererGroup*> order;
        const List<RendererGroup>& list = Manager().GetDirtyList();
        for (const ListNode<RendererGroup>* node = list.begin(); node != list.end(); node = node->GetNext())
            order.push_back(node->GetOwner());
        return order;
    }

    // Googletest builds a new fixture for each test, so the flag speaks only for a manager made by
    // the current one.
    bool m_OwnManager = false;
};

TEST_F(RendererGroupTest, WithoutAGroupAboveEverySlotSaysNone)
{
    GameObject& plain = Make("plain");
    SpriteRenderer& renderer = MakeRendererUnder("r", plain);
    // Plants an index first. Without it the slot could say none from the start, and the update
    // would not be seen to write it.
    renderer.SetSortingGroupID(7, 0);
    EXPECT_EQ(FindRendererGroup(renderer), nullptr);
    UpdateRendererGroup(renderer);
    EXPECT_EQ(renderer.GetSortingGroupID(0), kSortingGroupIDNone);
}

TEST_F(RendererGroupTest, TheWalkSkipsGroupsThatCannotBeUsed)
{
    GameObject& top = MakeGroup("top");
    GameObject& middle = MakeGroup("middle", &top);
    GameObject& leaf = Make("leaf");
    TransformOf(leaf).SetParent(&TransformOf(middle), false);
    SpriteRenderer& renderer = MakeRendererUnder("r", leaf);
    ASSERT_NE(GroupOf(top).GetRegistrationIndex(), kRendererGroupIndexNone);
    // The nearest group wins: the leaf has none, so the walk stops at the middle one and does not
    // go on to the top.
    EXPECT_EQ(FindRendererGroup(renderer), &GroupOf(middle));

    GroupOf(middle).SetEnabled(false);
    // Disabling takes the index away at once, without waiting for a frame update.
    EXPECT_EQ(GroupOf(middle).GetRegistrationIndex(), kRendererGroupIndexNone);
    EXPECT_EQ(FindRendererGroup(renderer), &GroupOf(top));
    GroupOf(middle).SetEnabled(true);
    EXPECT_EQ(FindRendererGroup(renderer), &GroupOf(middle));

    // Registered yet without an index (as after a stale unregistration).
    const uint32_t index = GroupOf(middle).GetRegistrationIndex();
    // The group is enabled, but there is no index that a renderer could store, so the walk goes on
    // to the next group up.
    GroupOf(middle).SetRegistrationIndex(kRendererGroupIndexNone);
    EXPECT_EQ(FindRendererGroup(renderer), &GroupOf(top));
    // Restored before anything else runs, since the manager still keeps the group in its list
    // under this index.
    GroupOf(middle).SetRegistrationIndex(index);

    // An inactive group's object takes the renderer along, but the walk
    // from it still passes over the group.
    GroupOf(top).SetEnabled(false);
    GroupOf(middle).SetEnabled(false);
    EXPECT_EQ(FindRendererGroup(renderer), nullptr);
}

TEST_F(RendererGroupTest, TheFrameUpdateWritesIndicesAndTopLevelRecordsOnly)
{
    GameObject& top = MakeGroup("top");
    TransformOf(top).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    GameObject& nested = MakeGroup("nested", &top);
    GameObject& other = MakeGroup("other");
    SpriteRenderer& inTop = MakeRendererUnder("a", top);
    SpriteRenderer& inNested = MakeRendererUnder("b", nested);
    SpriteRenderer& inOther = MakeRendererUnder("c", other);
    GroupOf(top).SetSortingValue(-1, 4);
    GroupOf(other).SetSortingValue(2, 0);

    Manager().FrameUpdate();
    EXPECT_TRUE(Manager().GetDirtyList().empty());
    const uint32_t topIndex = GroupOf(top).GetRegistrationIndex();
    const uint32_t nestedIndex = GroupOf(nested).GetRegistrationIndex();
    const uint32_t otherIndex = GroupOf(other).GetRegistrationIndex();
    EXPECT_EQ(inTop.GetSortingGroupID(0), topIndex);
    // The renderer gets the index of the group right above it, not that of the root. The tie to
    // the top group is kept in the nested group's parent index.
    EXPECT_EQ(inNested.GetSortingGroupID(0), nestedIndex);
    EXPECT_EQ(inOther.GetSortingGroupID(0), otherIndex);
    EXPECT_EQ(GroupOf(nested).GetParentGroupIndex(), topIndex);
    EXPECT_EQ(GroupOf(nested).GetRootGroup(), &GroupOf(top));
    EXPECT_EQ(GroupOf(top).GetParentGroupIndex(), kRendererGroupIndexNone);

    // The records run parallel to the group list, nested groups included. Equal sizes are what
    // make a registration index valid for both.
    ASSERT_EQ(Manager().GetSortRecords().size(), Manager().GetGroups().size());
    const RenderGroupSortRecord& record = Manager().GetSortRecords()[topIndex];
    EXPECT_EQ(record.position[0], 1.0f);
    EXPECT_EQ(record.position[1], 2.0f);
    EXPECT_EQ(record.position[2], 3.0f);
    EXPECT_EQ(record.scale[0], 1.0f);
    EXPECT_EQ(record.scale[2], 1.0f);
    EXPECT_EQ(record.sortKey, RenderGroupSortKey(GroupOf(top).GetSortingValue()));
    // A nested group's record stays as it was: zero from its creation.
    EXPECT_EQ(Manager().GetSortRecords()[nestedIndex].sortKey, 0u);
    EXPECT_EQ(Manager().GetSortRecords()[nestedIndex].scale[0], 0.0f);

    // Moving a top-level group rewrites its record the next frame.
    TransformOf(top).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // The test queues nothing by hand, so the move of the transform has to reach the record by
    // itself.
    Manager().FrameUpdate();
    EXPECT_EQ(Manager().GetSortRecords()[topIndex].position[0], 5.0f);

    dynamic_array<RenderGroupSortRecord> copy(kMemTempAlloc);
    Manager().CopySortRecords(copy);
    // Has to hold before the comparison below, which reads copy.size() records from both arrays.
    ASSERT_EQ(copy.size(), Manager().GetSortRecords().size());
    EXPECT_EQ(std::memcmp(copy.data(), Manager().GetSortRecords().data(), copy.size() * sizeof(copy[0])), 0);

    // A renderer that leaves the group goes to none once it has no group above.
    TransformOf(inOther.GetGameObject()).SetParent(nullptr, false);
    // There is no FrameUpdate in between: leaving the last group clears the slot as part of the
    // change of parent.
    EXPECT_EQ(inOther.GetSortingGroupID(0), kSortingGroupIDNone);
}

TEST_F(RendererGroupTest, TheDirtyListKeepsOrderAndRelinksToTheEnd)
{
    GameObject& a = MakeGroup("a");
    GameObject& b = MakeGroup("b");
    GameObject& c = MakeGroup("c");
    // Clears whatever making the groups has queued, so that the orders below come only from the
    // calls of this test.
    Manager().FrameUpdate();
    ASSERT_TRUE(Manager().GetDirtyList().empty());
    // Queued in an order other than that of creation, so that list order cannot be mistaken for
    // registration order.
    Manager().QueueDirty(GroupOf(b));
    Manager().QueueDirty(GroupOf(a));
    Manager().QueueDirty(GroupOf(c));
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(b), &GroupOf(a), &GroupOf(c)}));
    // A group already in the list is moved, not linked a second time: b goes from the front to the
    // end and the list still has three entries.
    Manager().QueueDirty(GroupOf(b));
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(a), &GroupOf(c), &GroupOf(b)}));
    EXPECT_TRUE(GroupOf(a).IsDirty());

    // A renderer entering under a group queues that group.
    Manager().FrameUpdate();
    MakeRendererUnder("r", a);
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(a)}));

    // A destroyed group leaves the list with nothing dangling; the others
    // are queued, since their indices moved.
    DestroyObjectChecked(&a);
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(b), &GroupOf(c)}));
    // The groups behind a close up in order, so b comes before c and c is at 1. Filling the gap
    // with the last group would have put c at 0.
    EXPECT_EQ(GroupOf(c).GetRegistrationIndex(), 1u);
    // So does one that is no longer registered.
    GroupOf(b).SetEnabled(false);
    // Queueing takes a group without an index too, and b now stands behind c. Its destruction must
    // unlink it although no index leads to it.
    Manager().QueueDirty(GroupOf(b));
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(c), &GroupOf(b)}));
    DestroyObjectChecked(&b);
    EXPECT_EQ(DirtyOrder(), (std::vector<RendererGroup*>{&GroupOf(c)}));
    Manager().FrameUpdate();
    EXPECT_EQ(Manager().GetGroups().size(), 1u);
    EXPECT_EQ(GroupOf(c).GetRegistrationIndex(), 0u);
}

TEST_F(RendererGroupTest, AParentIndexPastTheListCountsAsTopLevel)
{
    GameObject& top = MakeGroup("top");
    GameObject& nested = MakeGroup("nested", &top);
    Manager().FrameUpdate();
    RendererGroup& group = GroupOf(nested);
    // A nested group's record is not written, so its key is still 0. A different key after the
    // next update can only come from that update.
    ASSERT_EQ(Manager().GetSortRecords()[group.GetRegistrationIndex()].sortKey, 0u);
    group.SetSortingValue(3, 3);
    // Far beyond the two registered groups. The update has to compare the index with the list size
    // before using it, and then writes the record as if there were no parent.
    group.SetParentGroupIndex(1000);
    Manager().FrameUpdate();
    EXPECT_EQ(Manager().GetSortRecords()[group.GetRegistrationIndex()].sortKey,
              RenderGroupSortKey(group.GetSortingValue()));
}

TEST(RenderGroupSortKey, OrdersByTheLowHalfFirstBothSigned)
{
    struct Value
    {
        int16_t first;
        int16_t second;
    };
    // Ascending.
    const Value values[] = {{-32768, 0}, {-1, 0}, {0, -5}, {0, 0}, {0, 1}, {1, -32768}, {32767, 32767}};
    // The casts to uint16_t stop sign extension, which would let a first value of -1 fill the half
    // of the second. Packed, {-1, 0} is 0x0000FFFF and {0, -5} is 0xFFFB0000; compared as plain
    // signed numbers they would come out in the wrong order.
    auto key = [](const Value& v)
    { return RenderGroupSortKey(int32_t(uint32_t(uint16_t(v.first)) | (uint32_t(uint16_t(v.second)) << 16))); };
    // Comparing neighbours is enough, since less-than carries over from pair to pair. The index is
    // printed to tell which pair failed.
    for (size_t i = 1; i < std::size(values); ++i)
        EXPECT_LT(key(values[i - 1]), key(values[i])) << i;
    // Both halves are zero and each is offset by 0x8000, which gives the same key as a renderer
    // with default sorting.
    EXPECT_EQ(RenderGroupSortKey(0), 0x80008000u);
}

TEST(RenderGroupManagerLifetime, ThePhaseSlotIsSetAtCreationAndClearedAtShutdown)
{
    const bool existed = GetRenderGroupManager() != nullptr;
    // Runs whether or not there is a manager, so the call has to accept that there is none.
    DestroyRenderGroupManager();
    EXPECT_EQ(GetRenderGroupManager(), nullptr);
    // The player loop calls through this slot, so a pointer left behind would run a frame on a
    // destroyed manager.
    EXPECT_EQ(GetPlayerLoopTable().slots[kPlayerLoopSlotRenderGroups], nullptr);
    CreateRenderGroupManager();
    ASSERT_NE(GetRenderGroupManager(), nullptr);
    EXPECT_NE(GetPlayerLoopTable().slots[kPlayerLoopSlotRenderGroups], nullptr);
    EXPECT_TRUE(GetRenderGroupManager()->GetGroups().empty());
    // An empty manager's frame writes nothing.
    GetPlayerLoopTable().slots[kPlayerLoopSlotRenderGroups]();
    EXPECT_TRUE(GetRenderGroupManager()->GetSortRecords().empty());
    // Where a manager existed, the new empty one stays in its place; otherwise none is left
    // behind.
    if (!existed)
        DestroyRenderGroupManager();
}
} // namespace
