/*
 * Tests the storage that the transforms of one tree share, and what happens to it when trees are
 * built, moved, changed and destroyed. Trees come from LoadTree or are linked by hand from loose
 * objects; a test then acts on one transform and compares the hierarchy's arrays, the recorded
 * script messages or the callbacks of registered systems. HierarchyIsConsistent is the common
 * check after a structural change. Event lists, callback lists and both dispatchers outlive a
 * single step, so tests clear the lists before the part they measure and unregister the systems
 * they add.
 */
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include "Runtime/Core/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Core/Transform/TransformSpace.h"

#include <cstdint>

namespace
{
using Events = std::vector<std::string>;

// The events of the transform messages only.
Events TransformMessages()
{
    Events events;
    // The prefixes are 11 and 14 characters long. Activation events such as Deactivate and
    // AfterLoad match neither and drop out, so a test can compare the whole order of transform
    // messages.
    for (const std::string& event : TestEvents())
        if (event.compare(0, 11, "OnTransform") == 0 || event.compare(0, 14, "OnBeforeTransf") == 0)
            events.push_back(event);
    return events;
}

class TransformHierarchyLayout : public TransformTest
{
};

TEST_F(TransformHierarchyLayout, NewTreeIsStoredDepthFirst)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"first", 0}, {"grandchild", 1}, {"second", 0}});
    TransformHierarchy& h = *t[0]->GetHierarchy();
    EXPECT_EQ(h.capacity, 4u);
    EXPECT_EQ(h.firstFree, -1);
    // A parent comes before its children and a subtree is contiguous in a fresh build. The counts
    // include the element itself: "first" has 2, itself and "grandchild".
    const int32_t expectedParents[] = {-1, 0, 1, 0};
    const uint32_t expectedCounts[] = {4, 2, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t[i]->GetHierarchy(), &h);
        EXPECT_EQ(t[i]->GetHierarchyIndex(), i);
        EXPECT_EQ(h.parentIndices[i], expectedParents[i]) << i;
        EXPECT_EQ(h.deepChildCount[i], expectedCounts[i]) << i;
    }
    // In a fresh build the last descendant is index + count - 1: for "first" that is 1 + 2 - 1 =
    // 2, and a leaf is its own last descendant.
    EXPECT_EQ(t[3]->GetLastDescendantIndex(), 3);
    EXPECT_EQ(t[1]->GetLastDescendantIndex(), 2);
    EXPECT_EQ(t[0]->GetLastDescendantIndex(), 3);
    EXPECT_EQ(t[2]->GetDepth(), 2);
    EXPECT_TRUE(t[2]->IsChildOf(*t[0]));
    EXPECT_FALSE(t[0]->IsChildOf(*t[2]));
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformHierarchyLayout, HierarchyTakesTheSerializedValuesAndTheReceivers)
{
    GameObject& a = Track(NewLooseGameObject("a"));
    GameObject& b = Track(NewLooseGameObject("b"));
    NewLooseComponent(b, &g_TestRecorderType);
    LinkLoose(TransformOf(a), TransformOf(b));
    // Written before any hierarchy exists, so the values sit in the serialized copies until the
    // build reads them.
    TransformOf(b).SetSerializedLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 1, 0), Vector3f(2, 2, 2));
    // Waking the child builds the tree from its root: a gets index 0 and b index 1.
    TransformOf(b).AfterLoad(3);
    TransformHierarchy& h = *TransformOf(a).GetHierarchy();
    ASSERT_EQ(TransformOf(b).GetHierarchy(), &h);
    EXPECT_EQ(h.localTransforms[1].t, Vector3f(1, 2, 3));
    EXPECT_EQ(h.localTransforms[1].q, Quaternionf(0, 0, 1, 0));
    EXPECT_EQ(h.transformTypes[1], static_cast<uint32_t>(kUniformScaleTransform));
    // Only b has a recorder component, so only its element gets the receiver bit.
    EXPECT_FALSE(h.IsChangedMessageReceiver(0));
    EXPECT_TRUE(h.IsChangedMessageReceiver(1));
    const uint32_t changedFlag = GetChangedFlagSystemMask();
    EXPECT_NE(changedFlag, 0u);
    // A new element starts out marked as changed for the built-in system and interesting to that
    // system alone; no structural system is interested in it yet.
    EXPECT_EQ(h.changedSystems[1], changedFlag);
    EXPECT_EQ(h.interestedSystems[1], changedFlag);
    EXPECT_EQ(h.hierarchyChangeInterest[1], 0u);
}

TEST_F(TransformHierarchyLayout, ReleaseKeepsTheValuesForTheNextBuild)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"child", 0}}, false);
    t[1]->SetLocalPositionAndNotify(Vector3f(4, 5, 6));
    // Releasing through the root detaches the whole tree, and must first write the live values
    // back to the serialized copies: SetLocalPositionAndNotify changed the element, and 4, 5, 6
    // would be lost with it.
    t[0]->ReleaseHierarchy();
    EXPECT_EQ(t[0]->GetHierarchy(), nullptr);
    EXPECT_EQ(t[1]->GetHierarchy(), nullptr);
    EXPECT_EQ(t[1]->GetSerializedLocalPosition(), Vector3f(4, 5, 6));
    // Asked of the child, yet the root is included again; the consistency check on t[0] covers the
    // tree.
    t[1]->EnsureHierarchy();
    EXPECT_EQ(t[1]->GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformHierarchyLayout, ChildThatFailedToLoadIsLeftOutOfTheBuild)
{
    GameObject& a = Track(NewLooseGameObject("a"));
    GameObject& b = Track(NewLooseGameObject("b"));
    // The null child stands before b. It must not use up a slot: b gets index 1, not 2, and the
    // capacity is 2, not 3.
    TransformOf(a).GetChildrenInternal().push_back(nullptr);
    LinkLoose(TransformOf(a), TransformOf(b));
    TransformOf(a).AfterLoad(3);
    TransformHierarchy& h = *TransformOf(a).GetHierarchy();
    EXPECT_EQ(h.capacity, 2u);
    EXPECT_EQ(h.deepChildCount[0], 2u);
    EXPECT_EQ(TransformOf(b).GetHierarchyIndex(), 1);
    // Capturing starts after the build, so the single message counted comes from CheckConsistency
    // itself.
    LogCapture log;
    TransformOf(a).CheckConsistency();
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(a)));
}

// Loading may wake a child before its father: the child first builds a
// hierarchy of its own as a root, which the father's build takes over and
// releases (a leak otherwise).
TEST_F(TransformHierarchyLayout, ABuildReleasesTheHierarchiesOfTransformsThatWereRoots)
{
    GameObject& a = Track(NewLooseGameObject("a"));
    GameObject& b = Track(NewLooseGameObject("b"));
    GameObject& c = Track(NewLooseGameObject("c"));
    LinkLoose(TransformOf(b), TransformOf(c));
    TransformOf(b).AfterLoad(3);
    ASSERT_NE(TransformOf(b).GetHierarchy(), nullptr);
    EXPECT_EQ(TransformOf(b).GetHierarchyIndex(), 0);
    // Set after b's own hierarchy was built, so b's serialized position is 7, 8, 9 while its live
    // element still holds zero. The two sources can be told apart after the next build.
    TransformOf(b).SetSerializedLocalTRS(Vector3f(7, 8, 9), Quaternionf::identity, Vector3f::one);

    LinkLoose(TransformOf(a), TransformOf(b));
    TransformOf(a).AfterLoad(3);
    TransformHierarchy& h = *TransformOf(a).GetHierarchy();
    // The new tree counts a, b and c, although b and c already belonged to another hierarchy when
    // the build began.
    EXPECT_EQ(h.GetElementCount(), 3u);
    EXPECT_EQ(TransformOf(b).GetHierarchy(), &h);
    EXPECT_EQ(TransformOf(c).GetHierarchy(), &h);
    // The values come from the element b had, not from its serialized copies.
    EXPECT_EQ(TransformOf(b).GetLocalPosition(), Vector3f::zero);
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(a)));
}

TEST_F(TransformHierarchyLayout, ReserveGrowsToTwiceTheNeededCount)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"child", 0}}, false);
    // Two elements exist and one more is asked for: 3 exceeds the capacity of 2, so the storage
    // grows to 2 * 3 = 6.
    t[1]->ReserveHierarchyElements(1);
    EXPECT_EQ(t[0]->GetHierarchy()->capacity, 2u * (1 + 2));
    // 2 + 3 = 5 elements still fit into 6, so nothing is rebuilt. The argument counts extra
    // elements, not a total.
    t[1]->ReserveHierarchyElements(3);
    EXPECT_EQ(t[0]->GetHierarchy()->capacity, 6u);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

// The steps by which instantiation places copies of a subtree under a parent.
TEST_F(TransformHierarchyLayout, ClonedElementsAreAttachedToTheirCopies)
{
    std::vector<Transform*> source = LoadTree({{"s", -1}, {"a", 0}, {"a1", 1}, {"b", 0}}, false);
    source[2]->SetLocalPositionAndNotify(Vector3f(5, 6, 7));
    std::vector<Transform*> parent = LoadTree({{"p", -1}, {"q", 0}}, false);
    // Room has to be made before the reference to the target is taken, because growing puts the
    // elements into a new block. 2 + 4 = 6 elements exceed the capacity of 2.
    parent[0]->ReserveHierarchyElements(4);
    TransformHierarchy& target = *parent[0]->GetHierarchy();
    const TransformHierarchy& from = *source[0]->GetHierarchy();

    int32_t first = -1;
    int32_t last = -1;
    // Copies the four elements into slots of the target and returns the ends of their chain. The
    // chain is not yet part of the target's order, so it can be walked until nextIndices gives -1.
    MoveSubtreeToHierarchy(from, 0, target, GetChangedFlagSystemMask(), true, first, last);
    std::vector<int32_t> indexMap(from.capacity, -1);
    std::vector<const Transform*> sources;
    // Source and copy are chained in the same order, so walking both in step pairs each source
    // index with its copy. The copy's chain ends the loop.
    for (int32_t s = 0, c = first; c != -1; s = from.nextIndices[s], c = target.nextIndices[c])
    {
        indexMap[s] = c;
        sources.push_back(from.transforms[s]);
    }
    // The copies go after everything already below the parent, here after "q". The index is read
    // before linking, since the new elements extend that range.
    const int32_t insertAfter = parent[0]->GetLastDescendantIndex();
    for (size_t k = 0; k < sources.size(); ++k)
    {
        const int32_t s = sources[k]->GetHierarchyIndex();
        const int32_t c = indexMap[s];
        // The source root has parent -1 and becomes a child of element 0, which is "p". Other
        // parent indices still refer to the source and go through the map: the copy of "a1" gets
        // the copy of "a" as its parent.
        target.parentIndices[c] = from.parentIndices[s] == -1 ? 0 : indexMap[from.parentIndices[s]];
        target.transforms[c] = &TransformOf(Track(NewLooseGameObject(sources[k]->GetName())));
    }
    LinkElementRange(target, insertAfter, first, last);
    // The parent's count must include the four copies: "p" goes from 2 to 6. Without this, walks
    // over its subtree would end too early.
    AdjustSubtreeSizes(target, 0, 4);
    AttachClonedTransforms(target, sources.data(), indexMap.data(), first);
    Transform& copy = *target.transforms[first];
    // The parent's own child list is completed here by hand; the consistency check compares
    // against a tree that includes the copy.
    parent[0]->GetChildrenInternal().push_back(&copy);

    EXPECT_TRUE(HierarchyIsConsistent(*parent[0]));
    EXPECT_EQ(copy.GetParent(), parent[0]);
    ASSERT_EQ(copy.GetChildrenCount(), 2u);
    EXPECT_STREQ(copy.GetChild(0).GetName(), "a");
    EXPECT_STREQ(copy.GetChild(1).GetName(), "b");
    ASSERT_EQ(copy.GetChild(0).GetChildrenCount(), 1u);
    Transform& leaf = copy.GetChild(0).GetChild(0);
    EXPECT_EQ(leaf.GetLocalPosition(), Vector3f(5, 6, 7));
    // The copies carry the mask given to MoveSubtreeToHierarchy as both their changes and their
    // interest.
    EXPECT_EQ(target.changedSystems[leaf.GetHierarchyIndex()], GetChangedFlagSystemMask());
    EXPECT_EQ(target.interestedSystems[leaf.GetHierarchyIndex()], GetChangedFlagSystemMask());
    EXPECT_TRUE(HierarchyIsConsistent(*source[0]));
}

class TransformReparenting : public TransformTest
{
};

TEST_F(TransformReparenting, CurrentParentIsAcceptedWithoutMessages)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"child", 0}});
    EXPECT_TRUE(t[1]->SetParent(t[0]));
    // A root already has no parent, so null counts as its current parent and is accepted in the
    // same way.
    EXPECT_TRUE(t[0]->SetParent(nullptr));
    EXPECT_TRUE(TestEvents().empty());
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformReparenting, DescendantAsParentIsRefusedWithoutMessages)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"child", 0}, {"grandchild", 1}});
    EXPECT_FALSE(t[0]->SetParent(t[2]));
    // A transform can't be its own parent either; the test for descendants has to include the
    // transform itself.
    EXPECT_FALSE(t[1]->SetParent(t[1]));
    EXPECT_TRUE(TestEvents().empty());
    EXPECT_EQ(t[2]->GetParent(), t[1]);
    EXPECT_EQ(t[0]->GetParent(), nullptr);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformReparenting, ChangeWhileTheParentIsDeactivatingIsRefused)
{
    std::vector<Transform*> t = LoadTree({{"parent", -1}, {"child", 0}});
    // Starts as true, so a final false proves that the hook ran and that SetParent refused.
    bool result = true;
    RecorderOf(t[0]->GetGameObject()).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event == "Deactivate")
        {
            // Cleared first, so that the hook acts once even if the call below leads to more
            // events.
            self.hook = nullptr;
            result = t[1]->SetParent(nullptr);
        }
    };
    LogCapture log;
    t[0]->GetGameObject().Deactivate();
    EXPECT_FALSE(result);
    EXPECT_NE(log.Text().find("Cannot change GameObject hierarchy while activating or deactivating the parent."),
              std::string::npos);
    EXPECT_EQ(t[1]->GetParent(), t[0]);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformReparenting, ActivityFollowsTheNewParent)
{
    std::vector<Transform*> hidden = LoadTree({{"hidden", -1}});
    std::vector<Transform*> moved = LoadTree({{"M", -1}, {"K", 0}});
    hidden[0]->GetGameObject().Deactivate();
    TestEvents().clear();
    // The subtree is active and its new parent is not, so the move itself must deactivate both
    // objects.
    ASSERT_TRUE(moved[0]->SetParent(hidden[0]));
    EXPECT_FALSE(moved[1]->GetGameObject().IsActive());
    // The child is told before its parent, here and when the subtree becomes active again.
    EXPECT_EQ(TestEventsStartingWith("Deactivate"), (Events{"Deactivate:K:0", "Deactivate:M:0"}));
    TestEvents().clear();
    ASSERT_TRUE(moved[0]->SetParent(nullptr));
    EXPECT_TRUE(moved[1]->GetGameObject().IsActive());
    EXPECT_EQ(TestEventsStartingWith("AfterLoad"), (Events{"AfterLoad:K:8", "AfterLoad:M:8"}));
    EXPECT_TRUE(HierarchyIsConsistent(*moved[0]));
}

TEST_F(TransformReparenting, ObjectsBeingDestroyedAreNotMoved)
{
    std::vector<Transform*> t = LoadTree({{"a", -1}});
    std::vector<Transform*> u = LoadTree({{"b", -1}});
    // Only marked, not yet destroyed: the object still exists, but it must no longer take on
    // children.
    u[0]->GetGameObject().MarkForDestroy();
    TestEvents().clear();
    EXPECT_FALSE(t[0]->SetParent(u[0]));
    EXPECT_TRUE(TestEvents().empty());
}

TEST_F(TransformReparenting, SubtreeMovedIntoAFullHierarchyRebuildsItAtTwiceTheNeed)
{
    std::vector<Transform*> full = LoadTree({{"r", -1}, {"a", 0}, {"b", 0}, {"c", 1}, {"d", 2}}, false);
    std::vector<Transform*> moved = LoadTree({{"m", -1}, {"m1", 0}, {"m2", 0}}, false);
    ASSERT_EQ(full[0]->GetHierarchy()->capacity, 5u);
    ASSERT_TRUE(moved[0]->SetParent(full[3], false));
    // 5 + 3 = 8 elements are needed and only 5 fit, so the new capacity is 2 * 8 = 16. The root's
    // count is the exact 8, without the spare slots.
    EXPECT_EQ(full[0]->GetHierarchy()->capacity, 16u);
    EXPECT_EQ(moved[2]->GetHierarchy(), full[0]->GetHierarchy());
    EXPECT_EQ(full[0]->GetHierarchy()->deepChildCount[0], 8u);
    EXPECT_TRUE(HierarchyIsConsistent(*full[0]));
}

TEST_F(TransformReparenting, NewRootGetsAnExactHierarchyInTheOldTreesScene)
{
    SceneRecord scene(kMemSceneManager);
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"a", 0}, {"b", 1}, {"c", 0}}, false);
    RuntimeSceneManager::AddRootToScene(scene, *t[0]);
    // "a" leaves together with "b", so the new hierarchy holds exactly 2 elements; unlike growth
    // for a move into a tree, it gets no spare room.
    ASSERT_TRUE(t[1]->SetParent(nullptr));
    ASSERT_NE(t[1]->GetHierarchy(), t[0]->GetHierarchy());
    EXPECT_EQ(t[1]->GetHierarchy()->capacity, 2u);
    EXPECT_EQ(t[1]->GetHierarchyIndex(), 0);
    // No scene was ever set on "a": it takes that of the tree it leaves and is appended to the
    // scene's list of roots. A root missing from that list would belong to a scene that doesn't
    // know it.
    EXPECT_EQ(t[1]->GetScene(), &scene);
    EXPECT_EQ(t[2]->GetScene(), &scene);
    EXPECT_EQ(scene.roots.size(), 2u);
    EXPECT_EQ(scene.roots.back()->GetOwner(), t[1]);
    EXPECT_EQ(t[1]->GetGameObject().GetSceneHandle(), scene.handle);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
    EXPECT_TRUE(HierarchyIsConsistent(*t[1]));

    // Joining another tree takes it out of the scene's roots.
    ASSERT_TRUE(t[1]->SetParent(t[3]));
    EXPECT_EQ(scene.roots.size(), 1u);
    EXPECT_EQ(t[1]->GetScene(), &scene);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformReparenting, MessagesOfAReparentComeInOrder)
{
    std::vector<Transform*> old = LoadTree({{"O", -1}, {"M", 0}, {"K", 1}});
    std::vector<Transform*> target = LoadTree({{"N", -1}});
    ASSERT_TRUE(old[1]->SetParent(target[0], false));
    // The whole moved subtree hears of the move before it happens, parent first, and then of the
    // changed values and the changed parent. The old and the new father come last, in that order.
    // K's flags are M's plus 0x10, the bit for a change that comes from an ancestor: 0x8B | 0x10 =
    // 0x9B.
    EXPECT_EQ(TransformMessages(),
              (Events{"OnBeforeTransformParentChanged:M", "OnBeforeTransformParentChanged:K",
                      "OnTransformChanged:M:0x8B", "OnTransformChanged:K:0x9B", "OnTransformParentChanged:M",
                      "OnTransformParentChanged:K", "OnTransformChildrenChanged:O", "OnTransformChildrenChanged:N"}));
    EXPECT_TRUE(HierarchyIsConsistent(*old[0]));
    EXPECT_TRUE(HierarchyIsConsistent(*target[0]));
}

// Scripts that hear of a move may destroy any object of it at once; the
// move then goes no further than what is left, and every tree stays sound.
TEST_F(TransformReparenting, ObjectsDestroyedByTheMovesMessagesAreLeftAlone)
{
    // The values are positions in the vector t built for each case. kNone lies past its end and is
    // used only as a target, where it stands for a null parent.
    enum Node
    {
        kOld,
        kChild,
        kGrandchild,
        kNew,
        kNone
    };
    // In each case the listener destroys the victim on hearing the event. The result is false only
    // where the child or its new parent dies before the move; once the move has been made,
    // SetParent reports true even if the child is gone by the time it returns.
    const struct
    {
        const char* name;
        Node listener;
        const char* event;
        Node victim;
        Node target;
        bool result;
    } cases[] = {
        {"the child itself, before", kChild, "OnBeforeTransformParentChanged", kChild, kNew, false},
        {"the new parent, before", kGrandchild, "OnBeforeTransformParentChanged", kNew, kNew, false},
        {"the child itself, after", kChild, "OnTransformParentChanged", kChild, kNew, true},
        {"the moved root, told below it", kGrandchild, "OnTransformParentChanged", kChild, kNew, true},
        {"the old father, after", kChild, "OnTransformParentChanged", kOld, kNew, true},
        {"the old father, becoming a root", kChild, "OnTransformParentChanged", kOld, kNone, true},
        {"the new parent, told by the old father", kOld, "OnTransformChildrenChanged", kNew, kNew, true},
        {"the old father, told by itself", kOld, "OnTransformChildrenChanged", kOld, kNew, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Transform*> t = LoadTree({{"old", -1}, {"child", 0}, {"grandchild", 1}});
        // A tree of its own, appended as the fourth entry to match kNew.
        t.push_back(LoadTree({{"new", -1}})[0]);
        // Taken while all objects exist; a destroyed transform can't be asked for its ID
        // afterwards.
        std::vector<int32_t> ids;
        for (Transform* transform : t)
            ids.push_back(transform->GetInstanceID());
        GameObject* victim = &t[c.victim]->GetGameObject();
        const std::string event = c.event;
        RecorderOf(t[c.listener]->GetGameObject()).hook = [&](TestRecorder& self, const std::string& heard)
        {
            if (heard != event)
                return;
            // Has to come before the destruction: in some cases the listener is the victim, and
            // then its recorder no longer exists after the call.
            self.hook = nullptr;
            DestroyObjectChecked(victim);
        };

        EXPECT_EQ(t[kChild]->SetParent(c.target == kNone ? nullptr : t[c.target]), c.result);
        EXPECT_FALSE(IsAlive(ids[c.victim]));
        // The ID is checked first, so a dead transform's pointer is not followed. Survivors must
        // be consistent in whatever tree they ended up, and the grandchild dies with the child.
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_TRUE(!IsAlive(ids[i]) || HierarchyIsConsistent(*t[i])) << i;
    }
}

// A script that moves the transform itself while hearing of a move: its
// move stands, and the first one reports whether it reached its parent.
TEST_F(TransformReparenting, AMoveMadeWhileHearingOfAMoveStands)
{
    for (const bool sameParent : {true, false})
    {
        SCOPED_TRACE(sameParent ? "to the same parent" : "to another one");
        std::vector<Transform*> t = LoadTree({{"old", -1}, {"child", 0}, {"grandchild", 1}});
        Transform* wanted = LoadTree({{"new", -1}})[0];
        Transform* other = LoadTree({{"other", -1}})[0];
        Transform* scriptTarget = sameParent ? wanted : other;
        RecorderOf(t[1]->GetGameObject()).hook = [&](TestRecorder& self, const std::string& event)
        {
            if (event != "OnBeforeTransformParentChanged")
                return;
            // The nested SetParent sends the same event again; a hook still in place would call
            // itself without end.
            self.hook = nullptr;
            t[1]->SetParent(scriptTarget);
        };
        // The outer call returns true only if the child ended up under the parent it asked for,
        // even though the nested call did the moving.
        EXPECT_EQ(t[1]->SetParent(wanted), sameParent);
        EXPECT_EQ(t[1]->GetParent(), scriptTarget);
        for (Transform* root : {t[0], wanted, other})
        {
            EXPECT_TRUE(HierarchyIsConsistent(*root));
            // Exactly one child under the script's target: a second link from the outer move would
            // give two, and a forgotten unlink would leave one under "old".
            EXPECT_EQ(root->GetChildrenCount(), root == scriptTarget ? 1u : 0u);
        }
    }
}

TEST_F(TransformReparenting, MovedSubtreeIsMarkedForEveryInterestedSystem)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Registered for scale only, though the test sets no scale: joining another parent must mark
    // the moved element all the same.
    TransformChangeSystemID system = dispatch.RegisterSystem(kTransformChangeScale);
    std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}, {"b", 0}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    dispatch.SetSystemInterested(h, t[2]->GetHierarchyIndex(), system, true);
    ASSERT_TRUE(t[2]->SetParent(t[1]));
    // The index is read again after the move, since the interest belongs to the transform and has
    // to follow it to whatever index it has now. "a", the new parent, doesn't move and stays
    // unmarked.
    EXPECT_TRUE(dispatch.IsSystemInterested(h, t[2]->GetHierarchyIndex(), system));
    EXPECT_NE(h.changedSystems[t[2]->GetHierarchyIndex()] & (1u << system), 0u);
    EXPECT_EQ(h.changedSystems[t[1]->GetHierarchyIndex()] & (1u << system), 0u);
    EXPECT_NE(h.dispatchIndex, -1);
    dispatch.UnregisterSystem(system);
}

// Many moves between three trees, with and without keeping the world
// position; every tree is checked after every move.
TEST_F(TransformReparenting, InvariantsHoldThroughEveryMove)
{
    std::vector<Transform*> all;
    for (std::vector<Transform*> tree :
         {LoadTree({{"a0", -1}, {"a1", 0}, {"a2", 1}, {"a3", 0}}, false), LoadTree({{"b0", -1}, {"b1", 0}}, false),
          LoadTree({{"c0", -1}, {"c1", 0}, {"c2", 0}, {"c3", 2}}, false)})
        all.insert(all.end(), tree.begin(), tree.end());
    // Different positions and rotations with a scale of one, so keeping the world position takes a
    // real conversion between parent spaces.
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->SetLocalTRS(Vector3f(float(i), 1.0f - float(i), 0.5f),
                            EulerToQuaternion(Vector3f(0.1f * i, 0.2f, 0.3f * i)), Vector3f(1, 1, 1));

    // A fixed seed with wrapping 32-bit arithmetic gives the same moves on each run, so a failing
    // step can be repeated. The lowest 8 bits are dropped because they repeat after short periods
    // in such a generator.
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int moves = 0;
    for (int step = 0; step < 400; ++step)
    {
        Transform* mover = all[next() % all.size()];
        // With ten transforms the choice runs from 0 to 11; 10 and 11 mean no parent, so about one
        // move in six makes a root.
        const uint32_t choice = next() % (all.size() + 2);
        Transform* parent = choice < all.size() ? all[choice] : nullptr;
        // Steps 0, 3, 6 and so on move without keeping the world position; the others must keep
        // it.
        const bool keep = (step % 3) != 0;
        const Vector3f before = mover->GetPosition();
        // Worked out before the move, which changes the answer. It counts on IsChildOf being true
        // for the transform itself, because SetParent refuses that too.
        const bool allowed = parent == nullptr || !parent->IsChildOf(*mover);
        if (allowed && parent != mover->GetParent())
            ++moves;
        EXPECT_EQ(mover->SetParent(parent, keep), allowed) << "step " << step;
        if (allowed && keep)
        {
            // The tolerance grows with the distance from the origin: at a magnitude of 9 it is
            // 1e-4 * 10 = 0.001.
            EXPECT_TRUE(Near(mover->GetPosition(), before, 1e-4f * (1.0f + Magnitude(before)))) << "step " << step;
        }
        // An assertion, so the test stops at the first broken step instead of moving on in damaged
        // trees. The transforms outside the move are checked too.
        for (Transform* transform : all)
            ASSERT_TRUE(HierarchyIsConsistent(*transform)) << "step " << step;
    }
    // Guards against a sequence in which every step was refused or chose the current parent, which
    // would prove nothing.
    EXPECT_GT(moves, 0);
}

TEST_F(TransformReparenting, DestroyedChildLeavesAConsistentHierarchy)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"a", 0}, {"b", 1}, {"c", 0}});
    const int32_t bID = t[2]->GetGameObject().GetInstanceID();
    DestroyObjectChecked(&t[1]->GetGameObject());
    EXPECT_FALSE(IsAlive(bID));
    ASSERT_EQ(t[0]->GetChildrenCount(), 1u);
    // "b" dies with its parent "a", yet only the surviving father is told; the dying objects hear
    // nothing of a changed parent.
    EXPECT_EQ(TransformMessages(), (Events{"OnTransformChildrenChanged:root"}));
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
    // The freed slots are used again.
    std::vector<Transform*> u = LoadTree({{"x", -1}, {"y", 0}});
    // "root" and "c" remain in 4 slots, so "x" and "y" fit exactly and the capacity stays at 4.
    // Slots that were not given back would force a rebuild.
    ASSERT_TRUE(u[0]->SetParent(t[3]));
    EXPECT_EQ(t[0]->GetHierarchy()->capacity, 4u);
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformReparenting, ReplacedTransformTakesOverPlaceChildrenAndValues)
{
    std::vector<Transform*> t = LoadTree({{"root", -1}, {"mid", 0}, {"leaf", 1}, {"other", 0}});
    t[1]->SetLocalPositionAndNotify(Vector3f(7, 8, 9));
    GameObject& mid = t[1]->GetGameObject();
    Transform& replacement = static_cast<Transform&>(NewDetachedComponent(&TypeRecords::Transform));
    // The old transform is destroyed by the replacement, so its ID is kept to ask about it
    // afterwards.
    const int32_t oldID = t[1]->GetInstanceID();
    mid.ReplaceTransform(replacement);
    EXPECT_FALSE(IsAlive(oldID));
    EXPECT_EQ(mid.GetComponentPtrAtIndex(0), &replacement);
    EXPECT_EQ(replacement.GetParent(), t[0]);
    // The replacement takes the same position among the root's children, before "other", and not
    // the end of the list.
    EXPECT_EQ(&t[0]->GetChild(0), &replacement);
    EXPECT_EQ(t[2]->GetParent(), &replacement);
    EXPECT_EQ(replacement.GetLocalPosition(), Vector3f(7, 8, 9));
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));

    core::string error;
    // ReplaceTransform is the way to exchange a transform; adding a second one is refused with a
    // null result and an error text.
    EXPECT_EQ(AddComponent(mid, &TypeRecords::Transform, &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()),
              "Can't add component 'Transform' to mid because such a component is already added to the game object!");
}

class TransformChangeFlags : public TransformTest
{
};

TEST_F(TransformChangeFlags, AncestorChangeReachesDescendantsOnceWithTheirOwnFlags)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}, {"B", 0}, {"A1", 1}});
    TransformHierarchy& h = *t[0]->GetHierarchy();
    // Without AndNotify the change is only noted in the pending byte of this element, 0x02 for a
    // rotation, and no message goes out.
    t[1]->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 1)));
    ASSERT_EQ(h.pendingChangeFlags[t[1]->GetHierarchyIndex()], 0x02);
    ASSERT_TRUE(TestEvents().empty());

    t[0]->SetLocalPositionAndNotify(Vector3f(1, 0, 0));
    // P's move adds 0x1 below it. A has a pending change of its own, so it hears 0x2 | 0x1 = 0x3
    // without the inherited bit. A1 gets A's flags plus 0x10, which is 0x13, and B only P's, which
    // is 0x11. A must not be announced a second time for its own rotation.
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"),
              (Events{"OnTransformChanged:P:0x1", "OnTransformChanged:A:0x3", "OnTransformChanged:A1:0x13",
                      "OnTransformChanged:B:0x11"}));
    // The announcement used up all pending flags; leftovers would be reported again with the next
    // change.
    for (uint32_t i = 0; i < h.capacity; ++i)
        EXPECT_EQ(h.pendingChangeFlags[i], 0) << i;
}

// A leaf announces itself alone: its pending change joins the message, and
// the pending byte is cleared whether or not anything hears it.
TEST_F(TransformChangeFlags, ALeafAnnouncesItsPendingChangeWithTheNewOne)
{
    for (const bool receiver : {true, false})
    {
        SCOPED_TRACE(receiver ? "with a receiver" : "without one");
        TestEvents().clear();
        std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}}, receiver);
        TransformHierarchy& h = *t[0]->GetHierarchy();
        const int32_t leaf = t[1]->GetHierarchyIndex();
        // Leaves 0x02 pending; the position change that follows adds 0x1, and the two go out as
        // one message, 0x3.
        t[1]->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 1)));
        ASSERT_EQ(h.pendingChangeFlags[leaf], 0x02);

        t[1]->SetLocalPositionAndNotify(Vector3f(1, 0, 0));
        EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"),
                  receiver ? Events{"OnTransformChanged:A:0x3"} : Events{});
        EXPECT_EQ(h.pendingChangeFlags[leaf], 0);
    }
}

TEST_F(TransformChangeFlags, OnlyGameObjectsWithAReceiverAreTold)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}}, false);
    NewLooseComponent(t[1]->GetGameObject(), &g_TestRecorderType);
    // The component was added after the hierarchy was built, so the supported messages have to be
    // worked out again for the receiver bit to be set.
    t[1]->GetGameObject().UpdateSupportedMessages();
    EXPECT_TRUE(t[0]->GetHierarchy()->IsChangedMessageReceiver(1));
    t[0]->SetLocalScaleAndNotify(Vector3f(2, 2, 2));
    // A scale change is announced as 0xB, and A hears it as a descendant: 0xB | 0x10 = 0x1B. P has
    // no receiver and is silent, but the change still passes through it.
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), (Events{"OnTransformChanged:A:0x1B"}));
}

// The receiver bit follows components added to and removed from a game
// object whose tree already has its hierarchy.
TEST_F(TransformChangeFlags, ReceiversFollowComponentsAddedAndRemovedLater)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    GameObject& a = t[1]->GetGameObject();
    ASSERT_FALSE(h.IsChangedMessageReceiver(1));

    Corva::Component& recorder = NewDetachedComponent(&g_TestRecorderType);
    // This way of adding updates the receiver bit itself; no separate update call is needed.
    a.AddComponentInternal(&recorder);
    EXPECT_TRUE(h.IsChangedMessageReceiver(1));
    TestEvents().clear();
    // Announces flags without changing a value: 0x40 for the animated change and 0x1 for the
    // position.
    t[1]->NotifyChanged(kAnimatedChange | kPositionChanged);
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), (Events{"OnTransformChanged:A:0x41"}));
    EXPECT_EQ(h.pendingChangeFlags[1], 0);

    // Removal only detaches the component, so the recorder still has to be destroyed separately.
    a.RemoveComponentAtIndex(a.GetComponentIndex(&recorder));
    EXPECT_FALSE(h.IsChangedMessageReceiver(1));
    DestroySingleObject(&recorder);
    TestEvents().clear();
    // The parent's change still reaches A's element, but with the receiver bit cleared no message
    // may be sent.
    t[0]->SetLocalPositionAndNotify(Vector3f(0, 5, 0));
    EXPECT_TRUE(TestEventsStartingWith("OnTransformChanged").empty());
}

// A receiver that destroys a later game object of the subtree: that one is
// not told, the others are.
TEST_F(TransformChangeFlags, AReceiverMayDestroyALaterTransformOfTheSubtree)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}, {"B", 0}});
    // Copied beforehand, because the transform no longer exists when the test asks whether it is
    // alive.
    const int32_t a = t[1]->GetInstanceID();
    GameObject* doomed = &t[1]->GetGameObject();
    RecorderOf(t[0]->GetGameObject()).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event != "OnTransformChanged")
            return;
        self.hook = nullptr;
        // Runs while P is being told, before A's turn. The announcement must notice that A has
        // gone instead of using what it collected at the start, and still go on to B.
        DestroyObjectChecked(doomed);
    };
    t[0]->SetLocalPositionAndNotify(Vector3f(0, 1, 0));
    EXPECT_FALSE(IsAlive(a));
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"),
              (Events{"OnTransformChanged:P:0x1", "OnTransformChanged:B:0x11"}));
    EXPECT_TRUE(HierarchyIsConsistent(*t[0]));
}

TEST_F(TransformChangeFlags, LargeSubtreesAreAnnouncedInFull)
{
    // More elements than the scratch lists hold on the stack.
    GameObject& root = Track(NewLooseGameObject("root"));
    NewLooseComponent(root, &g_TestRecorderType);
    for (int i = 0; i < 199; ++i)
    {
        GameObject& child = Track(NewLooseGameObject("child"));
        NewLooseComponent(child, &g_TestRecorderType);
        LinkLoose(TransformOf(root), TransformOf(child));
    }
    TransformOf(root).AfterLoad(3);
    TransformHierarchy& h = *TransformOf(root).GetHierarchy();
    ASSERT_TRUE(HierarchyIsConsistent(TransformOf(root)));

    // Static because the callback lambda captures nothing and could not reach an ordinary local
    // variable.
    static size_t s_Count = 0;
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeSystemID system = dispatch.RegisterSystem(
        kHierarchyStorageChanged, [](const TransformAccess*, size_t count) { s_Count = count; });
    // Interest is set per element; the root and its 199 children make 200.
    for (int i = 0; i < 200; ++i)
        dispatch.SetSystemInterested(h, i, system, true);
    dispatch.DispatchSubtree(h, 0, kHierarchyStorageChanged);
    EXPECT_EQ(s_Count, 200u);
    dispatch.UnregisterSystem(system);

    TestEvents().clear();
    TransformOf(root).SetLocalPositionAndNotify(Vector3f(0, 0, 1));
    const Events events = TestEventsStartingWith("OnTransformChanged");
    // The same size goes through the script messages: one for the root with its own flag, and one
    // for each child with 0x10 added.
    ASSERT_EQ(events.size(), 200u);
    EXPECT_EQ(events.front(), "OnTransformChanged:root:0x1");
    EXPECT_EQ(events.back(), "OnTransformChanged:child:0x11");
}

TEST_F(TransformChangeFlags, FlushAnnouncesPendingSubtreesOnce)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}, {"A1", 1}, {"B", 0}});
    t[1]->SetLocalPosition(Vector3f(0, 1, 0));
    t[3]->SetLocalScale(Vector3f(1, 3, 1));
    EXPECT_TRUE(TestEvents().empty());
    // The argument is added to the flags of what is pending: 0x40 | 0x1 for A, the same plus 0x10
    // for A1 below it, and 0x40 | 0x8 for B. P has nothing pending and is not told, although the
    // flush starts there.
    t[0]->FlushPendingChanges(0x40);
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"),
              (Events{"OnTransformChanged:A:0x41", "OnTransformChanged:A1:0x51", "OnTransformChanged:B:0x48"}));
    TestEvents().clear();
    // The first flush cleared the pending flags, so the second finds nothing to announce.
    t[0]->FlushPendingChanges(0);
    EXPECT_TRUE(TestEvents().empty());
}

TEST_F(TransformChangeFlags, AfterLoadTakesTheSerializedCopies)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}, {"A", 0}});
    t[1]->SetSerializedLocalTRS(Vector3f(3, 0, 0), Quaternionf::identity, Vector3f(1, 1, 1));
    // On a transform that already has a hierarchy, AfterLoad copies the serialized values into the
    // live element. SetSerializedLocalTRS alone would leave GetLocalPosition unchanged.
    t[1]->AfterLoad(0);
    EXPECT_EQ(t[1]->GetLocalPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), (Events{"OnTransformChanged:A:0x10B"}));
}

TEST_F(TransformChangeFlags, EqualValuesAnnounceNothing)
{
    // Each setter runs twice. The first run must announce the expected flags; the second sets
    // equal values and must leave neither a message nor a mark.
    struct Case
    {
        const char* name;
        std::function<void(Transform&)> set;
        const char* expected;
    } cases[] = {
        {"local position", [](Transform& t) { t.SetLocalPositionAndNotify(Vector3f(1, 2, 3)); }, "0x1"},
        {"local rotation", [](Transform& t) { t.SetLocalRotationAndNotify(Quaternionf(0, 0, 2, 0)); }, "0x2"},
        {"local scale", [](Transform& t) { t.SetLocalScaleAndNotify(Vector3f(2, 1, 1)); }, "0xB"},
        {"world position", [](Transform& t) { t.SetPosition(Vector3f(4, 0, 0)); }, "0x1"},
        {"world rotation", [](Transform& t) { t.SetRotation(Quaternionf(0, 1, 0, 0)); }, "0x2"},
        {"both", [](Transform& t) { t.SetPositionAndRotation(Vector3f(4, 0, 0), Quaternionf(0, 1, 0, 0)); }, "0x3"},
        {"TRS", [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(1, 0, 0, 0), Vector3f(1, 1, 1)); },
         "0x3"},
        {"TRS with scale",
         [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(1, 0, 0, 0), Vector3f(3, 1, 1)); }, "0xB"},
    };
    for (const Case& c : cases)
    {
        std::vector<Transform*> t = LoadTree({{"P", -1}, {"C", 0}});
        // The parent's offset makes world and local positions differ: world 4, 0, 0 is stored as
        // local 4, -1, 0, and the second run has to recognize it as equal after that conversion.
        // For the unnormalized rotation 0, 0, 2, 0 the comparison has to be with the stored unit
        // value. "TRS" passes an unchanged scale and so reports 0x3, not 0xB.
        t[0]->SetLocalPositionAndNotify(Vector3f(0, 1, 0));
        TestEvents().clear();
        c.set(*t[1]);
        EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"),
                  (Events{std::string("OnTransformChanged:C:") + c.expected}))
            << c.name;
        TransformHierarchy& h = *t[0]->GetHierarchy();
        // The first run left its marks here. They are wiped directly, so that a bit set by the
        // second run shows.
        h.changedSystems[1] = 0;
        h.combinedChangedSystems = 0;
        TestEvents().clear();
        c.set(*t[1]);
        EXPECT_TRUE(TestEvents().empty()) << c.name;
        EXPECT_EQ(h.changedSystems[1], 0u) << c.name;
        EXPECT_EQ(h.combinedChangedSystems, 0u) << c.name;
    }
}

TEST_F(TransformChangeFlags, ZeroRotationIsStoredAsIdentity)
{
    std::vector<Transform*> t = LoadTree({{"P", -1}});
    // Puts a rotation other than identity in place first, so the identity read later must come
    // from the zero quaternion. Other lengths are normalized: 0, 0, 3, 0 is stored as 0, 0, 1, 0,
    // while zero has no direction to normalize.
    t[0]->SetLocalRotationAndNotify(Quaternionf(0, 0, 0.5f, 0));
    t[0]->SetLocalRotationAndNotify(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(t[0]->GetLocalRotation(), Quaternionf::identity);
    t[0]->SetLocalRotationAndNotify(Quaternionf(0, 0, 3, 0));
    EXPECT_EQ(t[0]->GetLocalRotation(), Quaternionf(0, 0, 1, 0));
}

class TransformStructuralDispatch : public TransformTest
{
protected:
    static std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& Calls()
    {
        // The callbacks are static functions without a test object, so their results have to live
        // in static storage.
        static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> calls;
        return calls;
    }
    // Tag tells the systems apart in the recorded list; each instantiation is a callback of its
    // own.
    template <uint32_t Tag> static void Callback(const TransformAccess* elements, size_t count)
    {
        std::vector<uint32_t> indices;
        for (size_t i = 0; i < count; ++i)
            indices.push_back(elements[i].index);
        Calls().push_back({Tag, indices});
    }
    void SetUp() override
    {
        TransformTest::SetUp();
        // The list outlives each test, so calls from an earlier one have to be dropped here.
        Calls().clear();
    }
};

TEST_F(TransformStructuralDispatch, EventsReachTheSystemsThatMarkedTheElements)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeSystemID parentSystem = dispatch.RegisterSystem(kHierarchyParentChanged, &Callback<4>);
    TransformHierarchyChangeSystemID childrenSystem = dispatch.RegisterSystem(kHierarchyChildrenChanged, &Callback<2>);
    TransformHierarchyChangeSystemID destroySystem = dispatch.RegisterSystem(kHierarchyWillDestroy, &Callback<8>);

    std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}, {"a1", 1}, {"b", 0}}, false);
    std::vector<Transform*> u = LoadTree({{"s", -1}}, false);
    TransformHierarchy& h = *t[0]->GetHierarchy();
    // Marks the four elements of the first tree for all three systems. The lone root "s" stays
    // unmarked, so calls about it would be wrong.
    for (int i = 0; i < 4; ++i)
    {
        dispatch.SetSystemInterested(h, i, parentSystem, true);
        dispatch.SetSystemInterested(h, i, childrenSystem, true);
        dispatch.SetSystemInterested(h, i, destroySystem, true);
    }

    // Another block: kind 5 reaches the system of kind 4 with the moved subtree.
    ASSERT_TRUE(t[1]->SetParent(u[0]));
    TransformHierarchy& target = *u[0]->GetHierarchy();
    ASSERT_EQ(Calls().size(), 2u);
    // The interest moved along with "a" and "a1", and the callback gets their indices in the new
    // block, in one call for both.
    EXPECT_EQ(Calls()[0], (std::pair<uint32_t, std::vector<uint32_t>>{
                              4, {uint32_t(t[1]->GetHierarchyIndex()), uint32_t(t[2]->GetHierarchyIndex())}}));
    // The old father's chain heard of its children; the new one's is not marked.
    EXPECT_EQ(Calls()[1], (std::pair<uint32_t, std::vector<uint32_t>>{2, {0}}));

    Calls().clear();
    // Read before the destruction, after which the transform can't be asked for its index.
    const uint32_t leafIndex = uint32_t(t[2]->GetHierarchyIndex());
    DestroyObjectChecked(&t[2]->GetGameObject());
    // The destroy system is called first, with the index the leaf still had; then the father "a"
    // hears that its children changed. "s" above it is unmarked and does not appear.
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].first, 8u);
    EXPECT_EQ(Calls()[0].second, (std::vector<uint32_t>{leafIndex}));
    EXPECT_EQ(Calls()[1], (std::pair<uint32_t, std::vector<uint32_t>>{2, {uint32_t(t[1]->GetHierarchyIndex())}}));
    EXPECT_EQ(&target, t[1]->GetHierarchy());

    dispatch.UnregisterSystem(parentSystem);
    dispatch.UnregisterSystem(childrenSystem);
    dispatch.UnregisterSystem(destroySystem);
    EXPECT_EQ(parentSystem, -1);
}

TEST_F(TransformStructuralDispatch, RebuildAnnouncesTheNewStorageAndRegistrationIsLimited)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    std::vector<TransformHierarchyChangeSystemID> systems;
    // Fills all 31 slots, with IDs 0 to 30, so that the next registration has to fail with -1 and
    // a logged message.
    for (int i = 0; i < 31; ++i)
        systems.push_back(dispatch.RegisterSystem(kHierarchyStorageChanged, &Callback<1>));
    EXPECT_EQ(systems.back(), 30);
    {
        LogCapture log;
        EXPECT_EQ(dispatch.RegisterSystem(kHierarchyStorageChanged, &Callback<1>), -1);
        EXPECT_NE(log.Text().find("TransformHierarchyChangeDispatch only supports up to 31 systems"),
                  std::string::npos);
    }
    // Only system 0 stays registered, so the rebuild below can cause a single call.
    for (size_t i = 1; i < systems.size(); ++i)
        dispatch.UnregisterSystem(systems[i]);

    std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}}, false);
    dispatch.SetSystemInterested(*t[0]->GetHierarchy(), 1, systems[0], true);
    std::vector<Transform*> u = LoadTree({{"x", -1}, {"y", 0}}, false);
    // 2 + 2 = 4 elements don't fit into a capacity of 2, so the target's storage is replaced.
    ASSERT_TRUE(u[0]->SetParent(t[1]));
    // Growing copied the interest into the new block and announced it.
    ASSERT_EQ(Calls().size(), 1u);
    // Only "a" was marked, so the announcement names index 1 alone; the root and the newly joined
    // elements are left out.
    EXPECT_EQ(Calls()[0].second, (std::vector<uint32_t>{1}));
    dispatch.UnregisterSystem(systems[0]);
}
} // namespace
