/*
 * Checks in which order behaviour managers call their behaviours, and what happens when behaviours
 * come, go or are destroyed while a pass is running. TestScript puts a list node into each manager
 * it has a method for, and its methods append to s_Calls, which the tests compare with the
 * expected sequence. Enabling a script registers it and disabling removes it, so SetEnabled is the
 * usual way here to change a list during a pass. A pass calls what was registered when it began,
 * minus what was removed before its turn. The last test follows Start through the delayed call
 * manager.
 */
#include "Runtime/Services/Behaviours/BehaviourManager.h"

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;

// Registers like a script component: one node per manager whose method the
// script defines, with the script's execution order, and its first Start
// through a delayed call.
class TestScript : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    TestScript(MemLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
    {
    }

    // The flags and the execution order are read only here, so a change to them takes effect when
    // the script is next registered.
    void AddToManager() override
    {
        if (hasUpdate)
            GetBehaviourManager()->AddBehaviour(m_UpdateNode, executionOrder);
        if (hasFixedUpdate)
            GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateNode, executionOrder);
        if (hasLateUpdate)
            GetLateBehaviourManager()->AddBehaviour(m_LateUpdateNode, executionOrder);
        // Start is queued again on each registration until it has run once. Without a delayed call
        // manager the script still registers but gets no Start.
        if (!started && GetDelayedCallManager() != nullptr)
            CallDelayed(&Start, GetInstanceID(), nullptr, nullptr,
                        kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame, -10.0f);
    }
    void RemoveFromManager() override
    {
        // All three nodes are removed whatever the flags say now, since a flag may have changed
        // after registration; removing a node that is in no list does nothing.
        m_UpdateNode.RemoveFromList();
        m_FixedUpdateNode.RemoveFromList();
        m_LateUpdateNode.RemoveFromList();
        // The cancel has to name the same ID, function and null arguments as the CallDelayed
        // above, or the pending Start would stay.
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCallDelayed(GetInstanceID(), &Start, nullptr, nullptr);
    }

    void Update() override { Run(".Update", onUpdate); }
    void FixedUpdate() override { Run(".FixedUpdate", nullptr); }
    void LateUpdate() override { Run(".LateUpdate", nullptr); }

    bool InUpdateList() const { return m_UpdateNode.IsInList(); }

    std::string name;
    int32_t executionOrder = 0;
    bool hasUpdate = true;
    bool hasFixedUpdate = false;
    bool hasLateUpdate = false;
    bool started = false;
    std::function<void()> onUpdate;

    static bool Start(Object* object, void*)
    {
        TestScript* script = static_cast<TestScript*>(object);
        script->started = true;
        s_Calls.push_back(script->name + ".Start");
        return false;
    }

private:
    // Logs the call before the action runs, because name is gone once the action has destroyed the
    // script. The copy also lets an action clear onUpdate while it is running.
    void Run(const char* method, const std::function<void()>& action)
    {
        s_Calls.push_back(name + method);
        // A copy: the action may destroy this behaviour.
        if (std::function<void()> copy = action)
            copy();
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

class BehaviourManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        InitializeBehaviourManagers();
        s_Calls.clear();
        gameObject = CreateGameObject("Fleet", nullptr);
    }
    void TearDown() override { DestroyObjectChecked(gameObject); }

    TestScript* Add(const char* name, int32_t executionOrder = 0)
    {
        TestScript* script = static_cast<TestScript*>(
            Object::AllocateInstanceID(ProduceObject<TestScript>(kMemBaseObject, kCreateObjectDefault)));
        // Name and order are set before the component is attached, because attaching to the active
        // game object registers the script and reads the order at once.
        script->name = name;
        script->executionOrder = executionOrder;
        gameObject->AddComponentInternal(script);
        return script;
    }
    std::vector<std::string> Pass()
    {
        s_Calls.clear();
        GetBehaviourManager()->Update();
        return s_Calls;
    }

    GameObject* gameObject = nullptr;
};

TEST_F(BehaviourManagerTest, ExecutionOrderThenRegistrationOrder)
{
    Add("late", 100);
    Add("first zero", 0);
    Add("early", -100);
    Add("second zero", 0);
    const std::vector<std::string> expected = {"early.Update", "first zero.Update", "second zero.Update",
                                               "late.Update"};
    EXPECT_EQ(expected, Pass());
    EXPECT_EQ(expected, Pass());
}

TEST_F(BehaviourManagerTest, EachManagerCallsItsOwnOperation)
{
    TestScript* all = Add("all");
    // Taken out and put back so that the new flags are seen: Add has already registered the script
    // for Update only.
    all->SetEnabled(false);
    all->hasFixedUpdate = true;
    all->hasLateUpdate = true;
    all->SetEnabled(true);
    Add("updateOnly");

    s_Calls.clear();
    GetFixedBehaviourManager()->Update();
    GetLateBehaviourManager()->Update();
    EXPECT_EQ((std::vector<std::string>{"all.FixedUpdate", "all.LateUpdate"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"all.Update", "updateOnly.Update"}), Pass());
}

TEST_F(BehaviourManagerTest, ABehaviourDisabledEarlierInThePassIsSkipped)
{
    TestScript* a = Add("a");
    TestScript* b = Add("b");
    // b shares a's order and c sits in a later one, so the skip is tested both within an order and
    // across orders. d, with order 0, runs before c would have.
    TestScript* c = Add("c", 50);
    Add("d");
    a->onUpdate = [&]
    {
        b->SetEnabled(false);
        c->SetEnabled(false);
    };
    EXPECT_EQ((std::vector<std::string>{"a.Update", "d.Update"}), Pass());
    EXPECT_FALSE(b->InUpdateList());
}

TEST_F(BehaviourManagerTest, ABehaviourEnabledDuringThePassRunsFromTheNext)
{
    TestScript* a = Add("a");
    // Order 10 has not been reached when a enables this script, yet it must still wait for the
    // next pass, just like order -10, which is already behind.
    TestScript* later = Add("later", 10);
    TestScript* earlier = Add("earlier", -10);
    later->SetEnabled(false);
    earlier->SetEnabled(false);
    a->onUpdate = [&]
    {
        later->SetEnabled(true);
        earlier->SetEnabled(true);
    };
    EXPECT_EQ((std::vector<std::string>{"a.Update"}), Pass());
    a->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"earlier.Update", "a.Update", "later.Update"}), Pass());
}

TEST_F(BehaviourManagerTest, ANewExecutionOrderDuringThePass)
{
    TestScript* a = Add("a");
    a->onUpdate = [&] { Add("new", 7); };
    EXPECT_EQ((std::vector<std::string>{"a.Update"}), Pass());
    a->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"a.Update", "new.Update"}), Pass());
}

TEST_F(BehaviourManagerTest, RegisteringAgainMovesToTheEnd)
{
    TestScript* a = Add("a");
    Add("b");
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"b.Update", "a.Update"}), Pass());

    // Also when it happens to itself during its own call.
    TestScript* c = Add("c");
    // c leaves and rejoins during its own call. It must not be called twice in this pass, so it
    // runs in its old place now and behind d from the next pass on.
    c->onUpdate = [&]
    {
        c->onUpdate = nullptr;
        c->SetEnabled(false);
        c->SetEnabled(true);
    };
    Add("d");
    EXPECT_EQ((std::vector<std::string>{"b.Update", "a.Update", "c.Update", "d.Update"}), Pass());
    EXPECT_EQ((std::vector<std::string>{"b.Update", "a.Update", "d.Update", "c.Update"}), Pass());
}

TEST_F(BehaviourManagerTest, DestroyingBehavioursDuringThePass)
{
    TestScript* self = Add("self");
    TestScript* next = Add("next");
    TestScript* victim = Add("victim");
    Add("last");
    const int32_t selfID = self->GetInstanceID();
    self->onUpdate = [&] { DestroyObjectChecked(self); };
    next->onUpdate = [&] { DestroyObjectChecked(victim); };
    EXPECT_EQ((std::vector<std::string>{"self.Update", "next.Update", "last.Update"}), Pass());
    EXPECT_EQ(nullptr, GetObjectTable()->Find(selfID));
    next->onUpdate = nullptr;
    EXPECT_EQ((std::vector<std::string>{"next.Update", "last.Update"}), Pass());
}

// Far more registrations during a pass than the list held before, and many
// behaviours destroyed between passes: each pass still calls exactly the
// behaviours registered before it, in order.
TEST_F(BehaviourManagerTest, ManyRegistrationsDuringAPassAndManyDestroyedBetweenPasses)
{
    TestScript* first = Add("first");
    Add("second");
    Add("third");
    std::vector<TestScript*> added;
    first->onUpdate = [&]
    {
        for (int i = 0; i < 200; ++i)
            added.push_back(Add(("n" + std::to_string(i)).c_str()));
    };
    EXPECT_EQ((std::vector<std::string>{"first.Update", "second.Update", "third.Update"}), Pass());
    first->onUpdate = nullptr;
    std::vector<std::string> expected = {"first.Update", "second.Update", "third.Update"};
    for (int i = 0; i < 200; ++i)
        expected.push_back("n" + std::to_string(i) + ".Update");
    EXPECT_EQ(expected, Pass());

    // Every third one goes, and the first forty: then the rest register
    // again in reverse, to the end.
    expected = {"first.Update", "second.Update", "third.Update"};
    std::vector<TestScript*> kept;
    for (int i = 0; i < 200; ++i)
    {
        // Removes 40 + 53 = 93 scripts and keeps 107. The kept ones run from n40 to n199, so the
        // reversed order starts with n199, n197, n196 and ends with n40.
        if (i < 40 || i % 3 == 0)
            DestroyObjectChecked(added[size_t(i)]);
        else
            kept.push_back(added[size_t(i)]);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    {
        (*it)->SetEnabled(false);
        (*it)->SetEnabled(true);
        expected.push_back((*it)->name + ".Update");
    }
    EXPECT_EQ(expected, Pass());
    EXPECT_EQ(expected, Pass());
}

TEST_F(BehaviourManagerTest, DeactivatingTheGameObjectDuringThePass)
{
    TestScript* a = Add("a");
    Add("b");
    // Deactivating takes both scripts off the list, so b is skipped in the same pass; activating
    // again registers them in their old order.
    a->onUpdate = [&] { gameObject->SetActive(false); };
    EXPECT_EQ((std::vector<std::string>{"a.Update"}), Pass());
    EXPECT_TRUE(Pass().empty());
    a->onUpdate = nullptr;
    gameObject->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"a.Update", "b.Update"}), Pass());
}

TEST_F(BehaviourManagerTest, APassWithoutRegistrationsDoesNothing)
{
    BehaviourManager empty;
    empty.Update();
    EXPECT_TRUE(Pass().empty());
}

TEST_F(BehaviourManagerTest, NodesOutliveTheirManager)
{
    TestScript* script = Add("script");
    // A node of its own, apart from the three inside the script, so that it can join a manager
    // that is destroyed first.
    BehaviourListNode node(script);
    {
        BehaviourManager local;
        local.AddBehaviour(node, 3);
        local.Update();
        EXPECT_TRUE(node.IsInList());
    }
    // Destroying the manager unlinks its nodes, and removing an unlinked node again must do
    // nothing.
    EXPECT_FALSE(node.IsInList());
    node.RemoveFromList();
}

TEST_F(BehaviourManagerTest, FirstStartThroughADelayedCall)
{
    ManagerTableScope table;
    TimeManager* time = NewTestObject<TimeManager>();
    DelayedCallManager* calls = NewTestObject<DelayedCallManager>();
    // The managers must be in place before Add, as AddToManager queues Start only if it finds a
    // delayed call manager.
    SetGameManager(kManagerTimeManager, time);
    SetGameManager(kManagerDelayedCallManager, calls);

    TestScript* a = Add("a");
    TestScript* b = Add("b");
    // Disabled before its Start ran: the Start is cancelled.
    b->SetEnabled(false);
    EXPECT_TRUE(calls->HasDelayedCall(a->GetInstanceID(), &TestScript::Start, nullptr, nullptr));
    EXPECT_FALSE(calls->HasDelayedCall(b->GetInstanceID(), &TestScript::Start, nullptr, nullptr));
    EXPECT_EQ(1u, calls->GetPendingCallCount());

    s_Calls.clear();
    calls->Update(kRunStartupFrame);
    // The call was queued for all three modes, but it runs once: the second update must not repeat
    // it.
    calls->Update(kRunFixedFrameRate);
    EXPECT_EQ((std::vector<std::string>{"a.Start"}), s_Calls);

    // started is still false for b, so enabling queues its Start anew, and the dynamic mode serves
    // it as well.
    b->SetEnabled(true);
    s_Calls.clear();
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"b.Start"}), s_Calls);
    EXPECT_TRUE(a->started && b->started);
    DestroySingleObject(calls);
    DestroySingleObject(time);
}
} // namespace
