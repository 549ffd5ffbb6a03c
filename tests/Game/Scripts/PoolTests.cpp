/*
 * Checks two object pools and a fixed ring of floats that yields an average. The GamePool and
 * RunningAverage tests need no scene, while the ObjectPool component is tested in one, since its
 * Start has to run in a frame before it holds copies. Both pools are queues: what was returned
 * first is handed out first, and Get on an empty pool makes a new object instead of failing.
 * Expected errors are caught with RaisedBy and compared by managed class name.
 */
#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/GamePool.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Echo/RunningAverage.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace GameScriptsTests
{
namespace
{
using Game::EchoTrail;
using Game::GamePool;
using Game::RunningAverage;

TEST(GamePool, AnEmptyPoolMakesAFreshObjectEveryTimeAndStaysEmpty)
{
    auto* pool = GamePool<EchoTrail>::New(0);
    EchoTrail* first = pool->Get();
    EchoTrail* second = pool->Get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Count covers the objects waiting in the pool, not those handed out, so making two leaves it
    // at zero.
    EXPECT_EQ(pool->Count(), 0);
}

TEST(GamePool, ObjectsComeBackInTheOrderTheyWereReleased)
{
    auto* pool = GamePool<EchoTrail>::New(0);
    EchoTrail* a = pool->Get();
    EchoTrail* b = pool->Get();
    pool->Release(a);
    pool->Release(b);
    // Tells a queue from a stack: a stack would hand out b first.
    EXPECT_EQ(pool->Get(), a);
    EXPECT_EQ(pool->Get(), b);
    EXPECT_EQ(pool->Count(), 0);
}

TEST(GamePool, PrewarmOnlyEverAdds)
{
    auto* pool = GamePool<EchoTrail>::New(12);
    EXPECT_EQ(pool->Count(), 12);
    EchoTrail* oldest = (*pool->list)[0];
    // The argument is a target size, not a number to add: 10 is below the 12 already there, so
    // nothing changes, and 40 later adds 28.
    pool->Prewarm(10);
    EXPECT_EQ(pool->Count(), 12);
    EXPECT_EQ((*pool->list)[0], oldest);
    // Growing keeps what was there, in order, and raises the room first.
    pool->Prewarm(40);
    EXPECT_EQ(pool->Count(), 40);
    EXPECT_GE(pool->list->Capacity(), 40);
    EXPECT_EQ(pool->Get(), oldest);
    EXPECT_EQ(ClassName(RaisedBy([] { GamePool<EchoTrail>::New(-1); })), "System.ArgumentOutOfRangeException");
}

TEST(RunningAverage, AveragesOverTheWholeRingAndReplacesTheOldest)
{
    RunningAverage* average = RunningAverage::New(4);
    average->Add(8.0f);
    average->Add(8.0f);
    // The sum is divided by the ring's size, not by the number of values added: (8 + 8 + 0 + 0) /
    // 4 = 4.
    EXPECT_EQ(average->Average(), 4.0f);
    for (float value : {1.0f, 2.0f, 100.0f, 200.0f})
        average->Add(value);
    // The 5th and 6th values took the places of the 1st and 2nd.
    const float expected[] = {100.0f, 200.0f, 1.0f, 2.0f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(average->values->GetData()[i], expected[i]) << i;
    // The quotient, 75.75, is exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(average->Average(), 303.0f / 4.0f);
    average->Clear();
    EXPECT_EQ(average->Average(), 0.0f);
    // Clear zeroes the values but keeps the running position. After six adds the next one goes to
    // slot 6 % 4 = 2, as the check below shows.
    EXPECT_EQ(average->next, 6);
    average->Add(4.0f);
    EXPECT_EQ(average->values->GetData()[2], 4.0f);

    RunningAverage* empty = RunningAverage::Create(0);
    // An empty ring averages 0 / 0, which is NaN. NaN is unequal even to itself, so it needs
    // isnan.
    EXPECT_TRUE(std::isnan(empty->Average()));
    EXPECT_EQ(ClassName(RaisedBy([&] { empty->Add(1.0f); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ClassName(RaisedBy([] { RunningAverage::New(-1); })), "System.OverflowException");
}

// Gives the component a scene to run in and reads names and active flags through small helpers,
// whose results leave the guarded lambda by way of a captured local.
class ObjectPoolTest : public EchoSceneTest
{
protected:
    // A pool of copies of a prefab named "Footprint", started by a frame.
    Game::ObjectPool* StartedPool(int32_t initialCount, bool warnWhenEmpty)
    {
        prefab = NewObject("Footprint");
        Game::ObjectPool* pool = Add<Game::ObjectPool>(NewObject("Footprints"));
        pool->prefab = prefab;
        pool->initialCount = initialCount;
        pool->warnWhenEmpty = warnWhenEmpty;
        // Start reads the fields set above during this first frame, so they have to be assigned
        // before it.
        Frame();
        return pool;
    }
    static std::string Name(CorvaEngine::GameObject* object)
    {
        std::string name;
        Guarded([&] { name = Utf8(object->get_name()); });
        return name;
    }
    static bool Active(CorvaEngine::GameObject* object)
    {
        bool active = false;
        Guarded([&] { active = object->get_activeSelf(); });
        return active;
    }

    CorvaEngine::GameObject* prefab = nullptr;
};

TEST_F(ObjectPoolTest, StartMakesNamedInactiveChildrenThatComeBackOldestFirst)
{
    Game::ObjectPool* pool = StartedPool(3, false);
    EXPECT_EQ(pool->available, 3);
    EXPECT_EQ(pool->created, 3);
    CorvaEngine::GameObject* taken[3] = {};
    Guarded(
        [&]
        {
            for (CorvaEngine::GameObject*& object : taken)
                object = pool->Get();
        });
    for (int32_t i = 0; i < 3; ++i)
    {
        // Copies are numbered from 1 as they are made, so matching numbers and positions show that
        // the oldest was taken first.
        EXPECT_EQ(Name(taken[i]), "Footprint(Clone) " + std::to_string(i + 1)) << i;
        EXPECT_TRUE(Active(taken[i])) << i;
        bool child = false;
        Guarded([&] { child = taken[i]->get_transform()->get_parent() == pool->get_transform(); });
        EXPECT_TRUE(child) << i;
    }
    EXPECT_EQ(pool->available, 0);
    Guarded(
        [&]
        {
            // Returned out of index order, so getting taken[2] back below proves that the order of
            // return decides, not the copy's number.
            pool->Return(taken[2]);
            pool->Return(taken[0]);
        });
    EXPECT_FALSE(Active(taken[2]));
    EXPECT_EQ(pool->available, 2);
    CorvaEngine::GameObject* first = nullptr;
    Guarded([&] { first = pool->Get(); });
    EXPECT_EQ(first, taken[2]);
}

TEST_F(ObjectPoolTest, AnEmptyPoolWarnsAndMakesACopyWithoutCountingBelowZero)
{
    Game::ObjectPool* pool = StartedPool(0, true);
    // Drops whatever starting the scene logged, so the count below covers the Get call alone.
    log.entries.clear();
    CorvaEngine::GameObject* made = nullptr;
    Guarded([&] { made = pool->Get(); });
    ASSERT_NE(made, nullptr);
    // The copy goes straight to the caller without passing through the queue, so available stays
    // at 0 instead of dropping to -1, while created still counts it.
    EXPECT_EQ(pool->available, 0);
    EXPECT_EQ(pool->created, 1);
    // Not queued, and left as instantiated.
    EXPECT_TRUE(Active(made));
    EXPECT_EQ(Name(made), "Footprint(Clone) 1");
    ASSERT_EQ(log.entries.size(), 1u);
    // The message starts with the name of the pool's own object, Footprints, not with the prefab's
    // name.
    EXPECT_EQ(log.entries[0].message, "Footprints: the pool is empty, a new copy is made");

    // Without the warning nothing is logged.
    pool->warnWhenEmpty = false;
    Guarded([&] { pool->Get(); });
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(pool->available, 0);
}

TEST_F(ObjectPoolTest, ReturningAComponentQueuesItsObjectAndAskedForTypesComeBack)
{
    Game::ObjectPool* pool = StartedPool(1, false);
    pool->deactivateOnReturn = false;
    CorvaEngine::Transform* transform = nullptr;
    Guarded([&] { transform = pool->Get<CorvaEngine::Transform>(); });
    ASSERT_NE(transform, nullptr);
    // Returning a component puts its game object in the queue, so the plain Get below hands out
    // that object.
    Guarded([&] { pool->Return(transform); });
    EXPECT_EQ(pool->available, 1);
    CorvaEngine::GameObject* object = nullptr;
    Guarded([&] { object = pool->Get(); });
    Guarded([&] { EXPECT_EQ(object, transform->get_gameObject()); });
    // The cast selects the game object overload; a bare nullptr could equally mean the one that
    // takes a component.
    EXPECT_EQ(ClassName(RaisedBy([&] { pool->Return(static_cast<CorvaEngine::GameObject*>(nullptr)); })),
              "System.NullReferenceException");
}
} // namespace
} // namespace GameScriptsTests
