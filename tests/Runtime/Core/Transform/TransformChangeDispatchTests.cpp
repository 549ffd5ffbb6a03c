/*
 * Checks how changes to transforms mark the interested systems and queue hierarchies for them. A
 * test registers a system for some kinds of change, marks single elements as interesting to it,
 * changes a transform, and then reads the hierarchy's bit masks and the dispatcher's queue. The
 * dispatcher is one shared object with 32 slots, so the IDs a test registers have to be given back
 * before it ends, or later tests find fewer free.
 */
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include <algorithm>
#include <bit>

namespace
{
// Searches by address and ignores dispatchIndex, so it can contradict a stale index.
bool IsQueued(const TransformHierarchy& hierarchy)
{
    const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueue();
    return std::find(queue.begin(), queue.end(), &hierarchy) != queue.end();
}

class TransformChangeDispatchTest : public TransformTest
{
protected:
    TransformChangeDispatch& Dispatch() { return GetTransformChangeDispatch(); }
};

TEST_F(TransformChangeDispatchTest, ThirtyThirdRegistrationFailsAndIDsAreReused)
{
    // Systems registered before the test already hold bits. Only the remaining slots are filled,
    // so the used mask must end with all 32 bits set.
    const int alreadyUsed = std::popcount(Dispatch().GetUsedSystems());
    std::vector<TransformChangeSystemID> systems;
    for (int i = alreadyUsed; i < 32; ++i)
        systems.push_back(Dispatch().RegisterSystem(kTransformChangePosition));
    EXPECT_EQ(Dispatch().GetUsedSystems(), 0xFFFFFFFFu);
    {
        LogCapture log;
        EXPECT_EQ(Dispatch().RegisterSystem(kTransformChangePosition), -1);
        EXPECT_NE(log.Text().find("Only up to 32 systems are supported in TransformChangeDispatch"), std::string::npos);
    }
    // A copy of the ID: UnregisterSystem sets its argument to -1, while the vector keeps its own
    // 5. The next registration gets 5 back, the only free slot, so the cleanup loop releases it
    // through that older entry.
    TransformChangeSystemID five = 5;
    ASSERT_NE(std::find(systems.begin(), systems.end(), 5), systems.end());
    Dispatch().UnregisterSystem(five);
    EXPECT_EQ(five, -1);
    EXPECT_EQ(Dispatch().GetInterestMask(kTransformChangePosition) & (1u << 5), 0u);
    EXPECT_EQ(Dispatch().RegisterSystem(kTransformChangeRotation | kTransformChangeFourthKind), 5);
    EXPECT_NE(Dispatch().GetInterestMask(kTransformChangeFourthKind) & (1u << 5), 0u);
    EXPECT_EQ(Dispatch().GetInterestMask(kTransformChangeScale) & (1u << 5), 0u);

    // Giving back -1 must change nothing; the bit count at the end would show a slot freed by
    // mistake.
    TransformChangeSystemID none = -1;
    Dispatch().UnregisterSystem(none);
    for (TransformChangeSystemID& system : systems)
        Dispatch().UnregisterSystem(system);
    EXPECT_EQ(std::popcount(Dispatch().GetUsedSystems()), alreadyUsed);
}

TEST_F(TransformChangeDispatchTest, ChangesOnlyForTheBuiltInSystemAreNotQueued)
{
    std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    t[1]->SetLocalPositionAndNotify(Vector3f(1, 2, 3));
    // The built-in system's bit is recorded, but that alone doesn't queue the hierarchy:
    // dispatchIndex stays at -1, the value for not queued.
    EXPECT_NE(h.combinedChangedSystems & GetChangedFlagSystemMask(), 0u);
    EXPECT_EQ(h.dispatchIndex, -1);
    EXPECT_FALSE(IsQueued(h));
}

TEST_F(TransformChangeDispatchTest, InterestedSystemQueuesTheHierarchyOnce)
{
    TransformChangeSystemID system = Dispatch().RegisterSystem(kTransformChangePosition);
    std::vector<Transform*> first = LoadTree({{"r", -1}, {"a", 0}}, false);
    std::vector<Transform*> second = LoadTree({{"s", -1}}, false);
    TransformHierarchy& h1 = *first[0]->GetHierarchy();
    TransformHierarchy& h2 = *second[0]->GetHierarchy();
    Dispatch().SetSystemInterested(h1, 1, system, true);
    Dispatch().SetSystemInterested(h2, 0, system, true);
    EXPECT_TRUE(Dispatch().IsSystemInterested(h1, 1, system));
    EXPECT_FALSE(Dispatch().IsSystemInterested(h1, 0, system));

    first[1]->SetLocalPositionAndNotify(Vector3f(1, 0, 0));
    // This second change finds h1 already queued and must not add it again.
    first[1]->SetLocalPositionAndNotify(Vector3f(2, 0, 0));
    second[0]->SetLocalPositionAndNotify(Vector3f(3, 0, 0));
    const size_t queued = Dispatch().GetQueue().size();
    EXPECT_TRUE(IsQueued(h1));
    EXPECT_TRUE(IsQueued(h2));
    EXPECT_EQ(std::count(Dispatch().GetQueue().begin(), Dispatch().GetQueue().end(), &h1), 1);
    EXPECT_NE(h1.changedSystems[1] & (1u << system), 0u);
    EXPECT_EQ(h1.changedSystems[0] & (1u << system), 0u);

    // A destroyed hierarchy leaves the queue; the last entry takes its place.
    const int32_t slot = h1.dispatchIndex;
    // The check of the move needs h2 to be the last entry; its dispatchIndex must then become h1's
    // old slot.
    ASSERT_EQ(h2.dispatchIndex, static_cast<int32_t>(queued) - 1);
    DestroyObjectChecked(&first[0]->GetGameObject());
    EXPECT_EQ(Dispatch().GetQueue().size(), queued - 1);
    EXPECT_EQ(h2.dispatchIndex, slot);
    EXPECT_EQ(Dispatch().GetQueue()[slot], &h2);
    Dispatch().UnregisterSystem(system);
}

TEST_F(TransformChangeDispatchTest, ClearingInterestClearsThePendingBit)
{
    TransformChangeSystemID system = Dispatch().RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
    std::vector<Transform*> t = LoadTree({{"r", -1}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    Dispatch().SetSystemInterested(h, 0, system, true);
    t[0]->SetLocalRotationAndNotify(Quaternionf(0, 1, 0, 0));
    ASSERT_NE(h.changedSystems[0] & (1u << system), 0u);
    Dispatch().SetSystemInterested(h, 0, system, false);
    EXPECT_EQ(h.changedSystems[0] & (1u << system), 0u);
    EXPECT_FALSE(Dispatch().IsSystemInterested(h, 0, system));
    // Only this system's bit goes; the built-in system's mark from the same rotation stays.
    EXPECT_NE(h.changedSystems[0] & GetChangedFlagSystemMask(), 0u);
    Dispatch().UnregisterSystem(system);
}

TEST_F(TransformChangeDispatchTest, KindRegisteredLaterReachesExistingHierarchies)
{
    std::vector<Transform*> t = LoadTree({{"r", -1}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    TransformChangeSystemID system = Dispatch().RegisterSystem(kTransformChangeScale);
    // The hierarchy was built before the registration, so its scale mask lacks the new bit until
    // SetSystemInterested adds it.
    EXPECT_EQ(h.systemsInterestedInScale & (1u << system), 0u);
    Dispatch().SetSystemInterested(h, 0, system, true);
    EXPECT_NE(h.systemsInterestedInScale & (1u << system), 0u);
    t[0]->SetLocalScaleAndNotify(Vector3f(2, 2, 2));
    EXPECT_NE(h.changedSystems[0] & (1u << system), 0u);
    EXPECT_TRUE(IsQueued(h));
    Dispatch().UnregisterSystem(system);
}
} // namespace
