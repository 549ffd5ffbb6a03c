/*
 * Copies game objects, components and assets through CloneObject, InstantiateObject and their
 * variants with a parent, then compares the copy with its source. The first group looks at what a
 * copy contains: structure, values, names, flags and references. The InstantiateWithParent group
 * looks at where the copy stands and what its parent is told, including parents or copies that are
 * destroyed during the call. Sources are built first and the recorded events cleared, so what is
 * recorded later comes from the copy. Each surviving clone is tracked, which lets the fixture
 * destroy it.
 */
#include "Runtime/Services/Instantiate/Instantiate.h"

#include "tests/Runtime/Services/Instantiate/InstantiateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace
{
using UI::RectTransform;

class Instantiate : public InstantiateTest
{
protected:
    // Root (script) with the children A (recorder) and B; the script refers
    // to B's transform, the root and an asset.
    GameObject& MakeSourceTree()
    {
        m_Asset = &MakeAsset("Texture", 42);
        GameObject& root = Make("Root", {&g_TestScriptType});
        GameObject& a = Make("A", {&g_TestRecorderType});
        GameObject& b = Make("B");
        // The order of attachment fixes the child indices the tests rely on: A is child 0 and B is
        // child 1.
        TransformOf(a).SetParent(&TransformOf(root), false);
        TransformOf(b).SetParent(&TransformOf(root), false);
        TransformOf(root).SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f)),
                                      Vector3f(2, 2, 2));
        TransformOf(a).SetLocalTRS(Vector3f(4, 5, 6), EulerToQuaternion(Vector3f(0.5f, 0, 0)), Vector3f(1, 3, 1));
        TransformOf(b).SetLocalPositionAndNotify(Vector3f(-1, 0, 0));
        TestScript& script = ScriptOf(root);
        // The fields cover the cases of remapping: a plain value, a reference to a child inside
        // the tree, one to an asset outside it, and one to the root itself.
        script.value = 7;
        script.target = &TransformOf(b);
        script.asset = m_Asset;
        script.owner = &root;
        // Building the tree may record events too, and a test that compares the list would find
        // them mixed with the copy's.
        TestEvents().clear();
        return root;
    }

    GameObject& CloneAsGameObject(Object& source)
    {
        // The clone is tracked before it is checked, so it is cleaned up even when an expectation
        // fails.
        Object* clone = TrackClone(CloneObject(source));
        EXPECT_NE(nullptr, clone);
        EXPECT_TRUE(clone != nullptr && clone->Is<GameObject>());
        return *static_cast<GameObject*>(clone);
    }

    TestAsset* m_Asset = nullptr;
};

TEST_F(Instantiate, AHierarchyIsCopiedWithReferencesRemappedInsideIt)
{
    GameObject& root = MakeSourceTree();
    Transform& sourceRoot = TransformOf(root);
    std::set<int32_t> sourceIDs;
    // Both the transform and the game object of all three nodes are collected, giving six IDs that
    // no copy may reuse.
    for (Transform* t : {&sourceRoot, &sourceRoot.GetChild(0), &sourceRoot.GetChild(1)})
    {
        sourceIDs.insert(t->GetInstanceID());
        sourceIDs.insert(t->GetGameObject().GetInstanceID());
    }

    GameObject& copy = CloneAsGameObject(root);
    Transform& copyRoot = TransformOf(copy);
    ASSERT_EQ(2u, copyRoot.GetChildrenCount());
    GameObject& copyA = copyRoot.GetChild(0).GetGameObject();
    GameObject& copyB = copyRoot.GetChild(1).GetGameObject();
    // The suffix goes to the root of the copy alone. The children keep their names, so lookups by
    // name inside the copy still work.
    EXPECT_STREQ("Root(Clone)", copy.GetName());
    EXPECT_STREQ("A", copyA.GetName());
    EXPECT_STREQ("B", copyB.GetName());
    for (Object* object : {static_cast<Object*>(&copy), static_cast<Object*>(&copyRoot), static_cast<Object*>(&copyA),
                           static_cast<Object*>(copyA.GetTransformPtr()), static_cast<Object*>(&copyB),
                           static_cast<Object*>(copyB.GetTransformPtr())})
    {
        // Copies are expected to get negative instance IDs, and none that belongs to a source
        // object.
        EXPECT_LT(object->GetInstanceID(), 0);
        EXPECT_EQ(0u, sourceIDs.count(object->GetInstanceID()));
    }

    // Structure and values in a hierarchy of its own.
    EXPECT_TRUE(HierarchyIsConsistent(copyRoot));
    EXPECT_TRUE(HierarchyIsConsistent(sourceRoot));
    // The copy must not share transform storage with its source, or moving one could disturb the
    // other.
    EXPECT_NE(sourceRoot.GetHierarchy(), copyRoot.GetHierarchy());
    EXPECT_EQ(nullptr, copyRoot.GetParent());
    EXPECT_TRUE(Near(copyRoot.GetLocalPosition(), Vector3f(1, 2, 3)));
    // World positions are compared here. A's local (4, 5, 6) runs through the root's rotation,
    // scale and offset, so a mistake in any of these on the copied root shows up.
    EXPECT_TRUE(Near(copyA.GetTransformPtr()->GetPosition(), sourceRoot.GetChild(0).GetPosition()));
    EXPECT_TRUE(Near(copyA.GetTransformPtr()->GetLocalScale(), Vector3f(1, 3, 1)));
    EXPECT_TRUE(Near(copyB.GetTransformPtr()->GetLocalPosition(), Vector3f(-1, 0, 0)));

    // Every component once, in the source's order.
    ASSERT_EQ(2, copy.GetComponentCount());
    EXPECT_EQ(&copyRoot, copy.GetComponentPtrAtIndex(0));
    TestScript& copyScript = ScriptOf(copy);
    EXPECT_EQ(&copy, copyScript.GetGameObjectPtr());
    ASSERT_EQ(2, copyA.GetComponentCount());
    EXPECT_NE(nullptr, copyA.QueryComponent(&g_TestRecorderType));

    EXPECT_EQ(7, copyScript.value);
    // References that pointed into the source tree now name the matching copies, while the asset
    // lies outside the tree and stays shared by both.
    EXPECT_EQ(copyB.GetTransformPtr()->GetInstanceID(), copyScript.target.GetInstanceID());
    EXPECT_EQ(copy.GetInstanceID(), copyScript.owner.GetInstanceID());
    EXPECT_EQ(m_Asset->GetInstanceID(), copyScript.asset.GetInstanceID());
    // The source keeps its own references.
    TestScript& script = ScriptOf(root);
    EXPECT_EQ(sourceRoot.GetChild(1).GetInstanceID(), script.target.GetInstanceID());
    EXPECT_EQ(root.GetInstanceID(), script.owner.GetInstanceID());
}

TEST_F(Instantiate, DataTravelsWithTheCloningFlagsAndWithoutTheObjectLock)
{
    GameObject& root = MakeSourceTree();
    // The hook is a plain function pointer and cannot capture, so the future and the result have
    // to be statics. The flag is reset below because a static keeps its value when the test is
    // repeated.
    static std::future<void> s_OtherThread;
    static bool s_LockFree = false;
    s_LockFree = false;
    TestScript::onRead = []
    {
        // The lock is tried from a second thread, because a lock that its owner may take again
        // would let this thread through even while the clone holds it.
        s_OtherThread = std::async(std::launch::async,
                                   []
                                   {
                                       LockObjectTable();
                                       UnlockObjectTable();
                                   });
        // If the lock were held, an unlimited wait would deadlock: the clone waits for this hook
        // and the hook for the lock. The time limit turns that into a failed expectation.
        s_LockFree = s_OtherThread.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };

    CloneAsGameObject(root);
    // After a timeout the other thread gets the lock once the clone lets go, so this wait ends and
    // no thread outlives the test.
    s_OtherThread.wait();
    EXPECT_TRUE(s_LockFree);
    const SeenTransferFlags& seen = SeenTransferFlags::Get();
    // Each list holds exactly one entry, since the tree has one TestScript and it is transferred
    // once per pass. The flags differ by pass: reading and remapping both add 0x80 to the writer's
    // 0x4000, and reading adds 0x10000000 as well.
    EXPECT_EQ(std::vector<TransferOptionFlags>{0x4000}, seen.writer);
    EXPECT_EQ(std::vector<TransferOptionFlags>{0x10004080}, seen.reader);
    EXPECT_EQ(std::vector<TransferOptionFlags>{0x4080}, seen.remapper);
}

TEST_F(Instantiate, CopiesAreAwakenedWithoutHideFlags)
{
    GameObject& root = MakeSourceTree();
    // Setting the flags on the game object reaches its components too, as the check on the
    // source's script shows, so both the copy and its script have something to lose.
    root.SetHideFlags(1);
    GameObject& copy = CloneAsGameObject(root);
    EXPECT_EQ(0u, copy.GetHideFlags());
    EXPECT_EQ(0u, ScriptOf(copy).GetHideFlags());
    EXPECT_EQ(1u, ScriptOf(root).GetHideFlags());
    // A is the one object with a recorder, so a single event shows that the copy was awakened once
    // and the source not again.
    EXPECT_EQ(std::vector<std::string>{"AfterLoad:A:4"}, TestEventsStartingWith("AfterLoad"));
    EXPECT_TRUE(copy.IsActive());
}

TEST_F(Instantiate, EveryCopyAppendsTheCloneSuffix)
{
    GameObject& enemy = Make("Enemy");
    GameObject& first = CloneAsGameObject(enemy);
    EXPECT_STREQ("Enemy(Clone)", first.GetName());
    // The suffix is appended to whatever name the source has, even when it already ends in one.
    GameObject& second = CloneAsGameObject(first);
    EXPECT_STREQ("Enemy(Clone)(Clone)", second.GetName());
    EXPECT_STREQ("Enemy", enemy.GetName());
}

TEST_F(Instantiate, AComponentCloneAnswersTheCopiedComponent)
{
    GameObject& root = MakeSourceTree();
    // Asking for a component copies its whole game object with the children, and the answer is the
    // counterpart of the component that was passed in.
    Object* clone = TrackClone(CloneObject(ScriptOf(root)));
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(clone->Is<TestScript>());
    TestScript& copyScript = *static_cast<TestScript*>(clone);
    GameObject& copy = copyScript.GetGameObject();
    EXPECT_NE(&root, &copy);
    EXPECT_STREQ("Root(Clone)", copy.GetName());
    EXPECT_EQ(2u, TransformOf(copy).GetChildrenCount());
    EXPECT_EQ(TransformOf(copy).GetChild(1).GetInstanceID(), copyScript.target.GetInstanceID());

    // A child's transform: only the child's subtree, answered by its copied transform.
    Transform& sourceB = TransformOf(root).GetChild(1);
    // The copy starts at the given node. B's copy therefore has no parent, gets the suffix as the
    // new root, and keeps B's local position without the root's transform applied.
    Object* transformClone = TrackClone(CloneObject(sourceB));
    ASSERT_NE(nullptr, transformClone);
    ASSERT_TRUE(transformClone->Is<Transform>());
    Transform& copyB = *static_cast<Transform*>(transformClone);
    EXPECT_EQ(copyB.GetGameObject().GetTransformPtr(), &copyB);
    EXPECT_STREQ("B(Clone)", copyB.GetGameObject().GetName());
    EXPECT_EQ(nullptr, copyB.GetParent());
    EXPECT_TRUE(Near(copyB.GetLocalPosition(), Vector3f(-1, 0, 0)));
}

// A copy's awakening may destroy the copy: the caller is answered null
// instead of the freed object, whatever kind of object was asked for.
TEST_F(Instantiate, ACopyDestroyedWhileItAwakesIsAnsweredAsNull)
{
    GameObject& source = Make("Doomed", {&g_TestScriptType, &g_TestRecorderType});
    const int32_t sourceID = source.GetInstanceID();
    TestRecorder::everyRecorderHook = [sourceID](TestRecorder& self, const std::string& event)
    {
        // The hook hears of each recorder's events, so the ID comparison keeps it from destroying
        // the source.
        if (event == "AfterLoad" && self.GetGameObject().GetInstanceID() != sourceID)
            DestroyGameObjectHierarchy(self.GetGameObject());
    };
    // Lambdas without captures convert to plain function pointers, which lets one loop drive both
    // entry points.
    const struct
    {
        const char* name;
        Object* (*copy)(Object&);
    } cases[] = {
        {"clone", [](Object& o) { return CloneObject(o); }},
        {"instantiate",
         [](Object& o) { return InstantiateObject(o, Vector3f(1, 2, 3), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All three live in the same game object and die with it, but each is found in the copy by
        // its own kind, so each way of answering has to notice the loss.
        for (Object* asked : {static_cast<Object*>(&ScriptOf(source)), static_cast<Object*>(&source),
                              static_cast<Object*>(&TransformOf(source))})
        {
            SCOPED_TRACE(asked->GetType()->className);
            EXPECT_EQ(nullptr, c.copy(*asked));
        }
    }
    // The hook is static and would go on destroying copies in later tests.
    TestRecorder::everyRecorderHook = nullptr;
    EXPECT_EQ(&source, GetObjectTable()->Find(sourceID));
}

TEST_F(Instantiate, AnAssetIsCopiedAlone)
{
    GameObject& root = Make("Root");
    TestAsset& asset = MakeAsset("Texture", 42);
    asset.reference = &root;
    dynamic_array<Object*> before(kMemTempAlloc);
    // Counting game objects before and after shows whether the copy followed the asset's reference
    // and duplicated the root as well.
    FindObjectsOfType(&TypeRecords::GameObject, before, false);

    Object* clone = TrackClone(CloneObject(asset));
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(clone->Is<TestAsset>());
    TestAsset& copy = *static_cast<TestAsset*>(clone);
    EXPECT_NE(asset.GetInstanceID(), copy.GetInstanceID());
    EXPECT_STREQ("Texture(Clone)", copy.GetName());
    EXPECT_EQ(42, copy.payload);
    // The referenced root was not part of the copy, so the reference still names the original.
    EXPECT_EQ(root.GetInstanceID(), copy.reference.GetInstanceID());

    dynamic_array<Object*> after(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::GameObject, after, false);
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(Instantiate, AComponentWhoseClassCannotBeCreatedIsLeftOut)
{
    GameObject& source = Make("Source", {&g_TestUncopyableType, &g_TestScriptType});
    ASSERT_EQ(3, source.GetComponentCount());
    // Creation fails just from here on, because the source above needs a working component of this
    // class.
    TestUncopyable::failing = true;

    GameObject& copy = CloneAsGameObject(source);
    // The source has three components, counting its transform. The one that could not be made must
    // leave no null entry behind, which the loop below checks slot by slot.
    ASSERT_EQ(2, copy.GetComponentCount());
    for (int i = 0; i < copy.GetComponentCount(); ++i)
    {
        ASSERT_NE(nullptr, copy.GetComponentPtrAtIndex(i));
        EXPECT_EQ(&copy, copy.GetComponentPtrAtIndex(i)->GetGameObjectPtr());
    }
    EXPECT_NE(nullptr, copy.GetTransformPtr());
    EXPECT_NE(nullptr, copy.QueryComponent(&g_TestScriptType));
    EXPECT_EQ(nullptr, copy.QueryComponent(&g_TestUncopyableType));

    // The source itself without a copy: the game object is still copied, the answer is null.
    dynamic_array<Object*> before(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::GameObject, before, true);
    // The answer is null because the requested component has no counterpart, yet its game object
    // was copied. No pointer to that copy is returned, so it has to be found by comparing the
    // lists.
    EXPECT_EQ(nullptr, CloneObject(*source.QueryComponent(&g_TestUncopyableType)));
    dynamic_array<Object*> after(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::GameObject, after, true);
    ASSERT_EQ(before.size() + 1, after.size());
    // The one object missing from the earlier list is the copy, and it is tracked here so that it
    // does not leak into later tests.
    for (Object* object : after)
        if (std::find(before.begin(), before.end(), object) == before.end())
            Track(*static_cast<GameObject*>(object));
}

TEST_F(Instantiate, ScriptComponentsArePreparedFromTheirSource)
{
    // A static can be used from the hook without a capture. It is cleared first because it
    // outlives a single run of the test.
    static std::vector<std::pair<int32_t, int32_t>> s_Prepared;
    s_Prepared.clear();
    SetPrepareScriptCloneFunction(
        [](Object& clone, Object& source) {
            s_Prepared.push_back({clone.GetInstanceID(), source.GetInstanceID()});
        });
    GameObject& root = MakeSourceTree();
    GameObject& copy = CloneAsGameObject(root);
    // The tree has one script component, so the hook runs once, with the copy as first argument
    // and the source as second.
    ASSERT_EQ(1u, s_Prepared.size());
    EXPECT_EQ(ScriptOf(copy).GetInstanceID(), s_Prepared[0].first);
    EXPECT_EQ(ScriptOf(root).GetInstanceID(), s_Prepared[0].second);
}

// Puts the source under one parent and offers another with a different placement, so that local
// and world values differ and a mix-up of the two cannot pass.
class InstantiateWithParent : public Instantiate
{
protected:
    // A source under a moved, turned and scaled parent, and another parent
    // placed elsewhere.
    void SetUp() override
    {
        Instantiate::SetUp();
        GameObject& first = Make("First");
        TransformOf(first).SetLocalTRS(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.2f)), Vector3f(2, 2, 2));
        m_Source = &Make("Source");
        TransformOf(*m_Source).SetParent(&TransformOf(first), false);
        // The scale differs per axis, so an exchanged or averaged axis would show in the
        // comparisons.
        TransformOf(*m_Source).SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, -0.2f, 0.1f)),
                                           Vector3f(1, 3, 1));
        m_Parent = &Make("Parent", {&g_TestRecorderType});
        TransformOf(*m_Parent).SetLocalTRS(Vector3f(-5, 4, 0), EulerToQuaternion(Vector3f(0.5f, 0, 0)),
                                           Vector3f(0.5f, 0.5f, 0.5f));
        // Attaching the source has already notified a parent, and the tests count such events from
        // zero.
        TestEvents().clear();
    }

    Transform& CopyTransform(Object* clone)
    {
        TrackClone(clone);
        EXPECT_NE(nullptr, clone);
        // The cast takes the clone for a game object without asking, so callers must pass the
        // clone of a game object and not of a component.
        return TransformOf(*static_cast<GameObject*>(clone));
    }

    GameObject* m_Source = nullptr;
    GameObject* m_Parent = nullptr;
};

TEST_F(InstantiateWithParent, WorldPlacementIsKeptWhenAsked)
{
    Transform& source = TransformOf(*m_Source);
    Transform& parent = TransformOf(*m_Parent);
    for (bool stays : {true, false})
    {
        Transform& copy = CopyTransform(CloneObjectWithParent(*m_Source, parent, stays));
        EXPECT_EQ(&parent, copy.GetParent());
        // The new child goes to the end of the parent's list. In the second round the first copy
        // is still there, so this is more than a check of a single child.
        EXPECT_EQ(&copy, &parent.GetChild(parent.GetChildrenCount() - 1));
        EXPECT_TRUE(HierarchyIsConsistent(parent));
        if (stays)
        {
            // To keep the world placement, local values must be worked out anew against the other
            // parent, which costs some precision, hence the wider tolerance.
            EXPECT_TRUE(Near(copy.GetPosition(), source.GetPosition(), 1e-4f));
            EXPECT_TRUE(Near(copy.GetRotation(), source.GetRotation(), 1e-4f));
            EXPECT_TRUE(Near(copy.GetWorldScaleLossy(), source.GetWorldScaleLossy(), 1e-4f));
        }
        else
        {
            // Otherwise the local values are taken over as they are, and the copy stands elsewhere
            // in the world.
            EXPECT_TRUE(Near(copy.GetLocalPosition(), source.GetLocalPosition()));
            EXPECT_TRUE(Near(copy.GetLocalRotation(), source.GetLocalRotation()));
            EXPECT_TRUE(Near(copy.GetLocalScale(), source.GetLocalScale()));
        }
    }
}

TEST_F(InstantiateWithParent, InstancesTakeTheGivenWorldPositionAndRotation)
{
    const Vector3f position(3, -2, 7);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.4f, 0.8f, -0.1f));
    Transform& loose = CopyTransform(InstantiateObject(*m_Source, position, rotation));
    EXPECT_EQ(nullptr, loose.GetParent());
    // Position and rotation are meant in world space even under a parent. Taken as local values
    // they would be halved by the parent's scale and shifted by its offset.
    Transform& placed =
        CopyTransform(InstantiateObjectWithParent(*m_Source, TransformOf(*m_Parent), position, rotation));
    EXPECT_EQ(&TransformOf(*m_Parent), placed.GetParent());
    for (Transform* copy : {&loose, &placed})
    {
        EXPECT_TRUE(Near(copy->GetPosition(), position, 1e-4f));
        EXPECT_TRUE(Near(copy->GetRotation(), rotation, 1e-4f));
        EXPECT_STREQ("Source(Clone)", copy->GetGameObject().GetName());
    }
}

TEST_F(InstantiateWithParent, TheParentHearsOfItsNewChildOnce)
{
    Transform& parent = TransformOf(*m_Parent);
    // Comparing with a list of one element fails for a missing notification as well as for a
    // second one, which could come from attaching and moving in separate steps.
    const std::vector<std::string> once{"OnTransformChildrenChanged:Parent"};

    CopyTransform(CloneObjectWithParent(*m_Source, parent, false));
    EXPECT_EQ(once, TestEventsStartingWith("OnTransformChildrenChanged"));
    // Events pile up across calls, so the list is emptied to count each call alone.
    TestEvents().clear();
    CopyTransform(CloneObjectWithParent(*m_Source, parent, true));
    EXPECT_EQ(once, TestEventsStartingWith("OnTransformChildrenChanged"));
    TestEvents().clear();
    CopyTransform(InstantiateObjectWithParent(*m_Source, parent, Vector3f(0, 0, 0), Quaternionf::identity));
    EXPECT_EQ(once, TestEventsStartingWith("OnTransformChildrenChanged"));
}

TEST_F(InstantiateWithParent, AParentBeingDestroyedGivesOneErrorAndNoParent)
{
    Transform& parent = TransformOf(*m_Parent);
    struct Case
    {
        const char* name;
        Object* (*instantiate)(Object& source, Transform& parent);
    } cases[] = {
        {"InstantiateObjectWithParent", [](Object& source, Transform& parent)
         { return InstantiateObjectWithParent(source, parent, Vector3f(1, 1, 1), Quaternionf::identity); }},
        {"CloneObjectWithParent",
         [](Object& source, Transform& parent) { return CloneObjectWithParent(source, parent, true); }},
    };
    // Marking just sets the state. The parent stays in memory, so the calls can inspect it and
    // refuse it, and it is really destroyed at the end of the test.
    m_Parent->MarkForDestroy();
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps one call's message out of the other's count.
        LogCapture log;
        Transform& copy = CopyTransform(c.instantiate(*m_Source, parent));
        EXPECT_EQ(1, CountOccurrences(log.Text(), "Cannot instantiate objects with a parent which is being destroyed. "
                                                  "New object will be created without a parent."))
            << c.name;
        EXPECT_EQ(nullptr, copy.GetParent()) << c.name;
        EXPECT_EQ(0u, parent.GetChildrenCount()) << c.name;
        EXPECT_STREQ("Source(Clone)", copy.GetGameObject().GetName());
    }
    DestroyGameObjectHierarchy(*m_Parent);
}

// Made without the parent that is on its way out, the copy still stands
// where the source stands when its world placement is to stay.
TEST_F(InstantiateWithParent, AParentBeingDestroyedStillLeavesTheWorldPlacementAsAsked)
{
    Transform& source = TransformOf(*m_Source);
    m_Parent->MarkForDestroy();
    for (bool stays : {true, false})
    {
        LogCapture log;
        Transform& copy = CopyTransform(CloneObjectWithParent(*m_Source, TransformOf(*m_Parent), stays));
        EXPECT_EQ(nullptr, copy.GetParent());
        EXPECT_TRUE(TestEventsStartingWith("OnTransformChildrenChanged").empty());
        // Without a parent, local and world position are the same thing. When the world placement
        // is not kept, the copy therefore stands at the source's local (1, 2, 3), without the
        // offset and scale of the source's own parent.
        const Vector3f expected = stays ? source.GetPosition() : source.GetLocalPosition();
        EXPECT_TRUE(Near(copy.GetPosition(), expected, 1e-4f)) << "stays " << stays;
        if (stays)
        {
            EXPECT_TRUE(Near(copy.GetRotation(), source.GetRotation(), 1e-4f));
            EXPECT_TRUE(Near(copy.GetWorldScaleLossy(), source.GetWorldScaleLossy(), 1e-4f));
        }
    }
    DestroyGameObjectHierarchy(*m_Parent);
}

// An awakening copy may destroy the parent it was put under: the parent is
// then told nothing, rather than read after its free.
TEST_F(InstantiateWithParent, AParentDestroyedWhileTheCopiesAwakeHearsNothing)
{
    GameObject& source = Make("Waker", {&g_TestRecorderType});
    const int32_t sourceID = source.GetInstanceID();
    const struct
    {
        const char* name;
        Object* (*copy)(Object& source, Transform& parent);
    } cases[] = {
        {"CloneObjectWithParent", [](Object& o, Transform& p) { return CloneObjectWithParent(o, p, false); }},
        {"CloneObjectWithParent, world position kept",
         [](Object& o, Transform& p) { return CloneObjectWithParent(o, p, true); }},
        {"InstantiateObjectWithParent", [](Object& o, Transform& p)
         { return InstantiateObjectWithParent(o, p, Vector3f(1, 2, 3), Quaternionf::identity); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& parent = Make("Doomed", {&g_TestRecorderType});
        const int32_t parentID = parent.GetInstanceID();
        // The hook is installed after the parent is made, so creating the parent cannot set it
        // off. It captures IDs by value and not references, since the parent is gone before the
        // loop ends.
        TestRecorder::everyRecorderHook = [sourceID, parentID](TestRecorder& self, const std::string& event)
        {
            // The parent is looked up by ID on each event, because an earlier one may already have
            // freed it.
            Object* doomed = GetObjectTable()->Find(parentID);
            // Destruction can raise further events that lead back here, and the check for a parent
            // already being destroyed stops a second attempt.
            if (event == "AfterLoad" && self.GetGameObject().GetInstanceID() != sourceID && doomed != nullptr &&
                !static_cast<GameObject*>(doomed)->IsDestroying())
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(doomed));
        };
        TestEvents().clear();
        // The copy already hangs under the parent when it awakes, so it is destroyed along with it
        // and the answer is null.
        EXPECT_EQ(nullptr, c.copy(source, TransformOf(parent)));
        TestRecorder::everyRecorderHook = nullptr;
        EXPECT_EQ(nullptr, GetObjectTable()->Find(parentID));
        EXPECT_TRUE(TestEventsStartingWith("OnTransformChildrenChanged").empty());
    }
    EXPECT_EQ(&source, GetObjectTable()->Find(sourceID));
}

TEST_F(Instantiate, AParentInsideTheSourceTreeTakesTheCopy)
{
    GameObject& root = MakeSourceTree();
    Transform& a = TransformOf(root).GetChild(0);
    Transform& copy = *static_cast<GameObject*>(TrackClone(CloneObjectWithParent(root, a, false)))->GetTransformPtr();

    EXPECT_EQ(&a, copy.GetParent());
    ASSERT_EQ(1u, a.GetChildrenCount());
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(root)));
    // Attaching the copy moves it into the storage of the tree it was copied from.
    EXPECT_EQ(TransformOf(root).GetHierarchy(), copy.GetHierarchy());
    ASSERT_EQ(2u, copy.GetChildrenCount());
    // The copied A is empty although the original A now holds the copy. The tree is taken as it
    // was before attaching, so the copy does not contain itself.
    EXPECT_EQ(0u, copy.GetChild(0).GetChildrenCount());
    EXPECT_EQ(copy.GetChild(1).GetInstanceID(), ScriptOf(copy.GetGameObject()).target.GetInstanceID());
}

TEST_F(Instantiate, LargeSubtreesIntoAFullHierarchy)
{
    // More elements than the index maps hold on the stack.
    constexpr int kChildren = 520;
    GameObject& root = Make("Root");
    for (int i = 0; i < kChildren; ++i)
    {
        GameObject& child = Make(("Child" + std::to_string(i)).c_str());
        TransformOf(child).SetParent(&TransformOf(root), false);
        // Each child's position equals its index, so a copied child that landed in the wrong place
        // is noticed.
        TransformOf(child).SetLocalPositionAndNotify(Vector3f(float(i), 0, 0));
    }
    GameObject& parent = Make("Parent");
    // A lone transform has room for one element, so the storage must grow to take the copy.
    ASSERT_EQ(1u, TransformOf(parent).GetHierarchy()->capacity);

    Transform& copy = *static_cast<GameObject*>(TrackClone(CloneObjectWithParent(root, TransformOf(parent), false)))
                           ->GetTransformPtr();
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(parent)));
    // The parent, the copied root and 520 children make 522 elements, and growth doubles what is
    // needed: 2 * 522 = 1044.
    EXPECT_EQ(2u * (kChildren + 2), TransformOf(parent).GetHierarchy()->capacity);
    ASSERT_EQ(size_t(kChildren), copy.GetChildrenCount());
    // Sampling every 97th child checks 0, 97, 194, 291, 388 and 485, spread over the whole range
    // at little cost.
    for (int i = 0; i < kChildren; i += 97)
    {
        EXPECT_STREQ(("Child" + std::to_string(i)).c_str(), copy.GetChild(i).GetGameObject().GetName());
        EXPECT_TRUE(Near(copy.GetChild(i).GetLocalPosition(), Vector3f(float(i), 0, 0)));
    }
}

TEST_F(Instantiate, ARectTransformCopiesItsLayoutAndKeepsItsWorldRectangle)
{
    RectTransform& small = MakeRootRect("Small", 200.0f, 100.0f);
    RectTransform& large = MakeRootRect("Large", 400.0f, 200.0f);
    large.SetPosition(Vector3f(1000.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Near(large.GetPosition(), Vector3f(1000.0f, 0.0f, 0.0f)));
    RectTransform& source = MakeRect("Panel", &small);
    source.SetSizeDelta(Vector2f(60.0f, 40.0f));
    source.SetPivot(Vector2f(0.0f, 1.0f));
    source.SetAnchoredPosition(Vector2f(5.0f, -5.0f));
    // The position is read before any copy is made, so the later comparison is against the
    // untouched source.
    const Vector3f sourcePosition = source.GetPosition();

    GameObject& plainCopy = CloneAsGameObject(source.GetGameObject());
    ASSERT_TRUE(plainCopy.GetTransformPtr()->Is<RectTransform>());
    RectTransform& copy = *static_cast<RectTransform*>(plainCopy.GetTransformPtr());
    EXPECT_EQ(Vector2f(60.0f, 40.0f), copy.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.0f, 1.0f), copy.GetPivot());
    EXPECT_EQ(Vector2f(5.0f, -5.0f), copy.GetAnchoredPosition());
    // The rectangle is relative to the pivot. With pivot (0, 1) and size 60 by 40 its corner lies
    // at x = -0 * 60 = 0 and y = -1 * 40 = -40.
    EXPECT_TRUE(Near(copy.GetRect(), Rectf(0.0f, -40.0f, 60.0f, 40.0f)));

    Object* placed = TrackClone(CloneObjectWithParent(source.GetGameObject(), large, true));
    ASSERT_NE(nullptr, placed);
    RectTransform& moved = *static_cast<RectTransform*>(static_cast<GameObject*>(placed)->GetTransformPtr());
    EXPECT_EQ(&large, moved.GetParent());
    EXPECT_TRUE(Near(moved.GetPosition(), sourcePosition, 1e-3f));
    EXPECT_TRUE(Near(moved.GetRect(), source.GetRect()));
    // The world position stays, so the anchored position absorbs the change of parent. Large
    // stands 1000 further right, and half the size differences, (400 - 200) / 2 = 100 and (200 -
    // 100) / 2 = 50, come on top. That makes 1100 to subtract in x and 50 in y.
    EXPECT_TRUE(Near(moved.GetAnchoredPosition(), Vector2f(5.0f - 1100.0f, -5.0f - 50.0f), 1e-3f));
}

TEST(InstantiateRemapTable, LookupsBisectTheSortedList)
{
    TempRemapTable table(kMemTempAlloc);
    // The sources are added in ascending order, which the bisection requires. Each maps to itself
    // minus 1000, so -40 becomes -1040.
    for (int32_t source : {-40, -30, -12, 8, 20})
        table.push_back(InstanceIDRemapPair(source, source - 1000));
    RemapFunctorTempRemapTable functor(table);
    struct Case
    {
        // The IDs take the first, a middle and the last entry, then values below, between and
        // above the entries. An ID that is not in the table comes back unchanged, which is how
        // references to objects outside the copy survive.
        int32_t id;
        int32_t expected;
    } cases[] = {{-40, -1040}, {-12, -1012}, {20, -980}, {-50, -50}, {-13, -13}, {0, 0}, {21, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, functor.GenerateInstanceID(c.id, 0)) << c.id;
    // The search stops at the first entry that is not below the ID. For 21 that is the end, and
    // for -13 it is the entry of -12, so a caller must compare the found key before using the
    // pair.
    EXPECT_EQ(table.end(), FindRemapPair(table, 21));
    EXPECT_EQ(-12, FindRemapPair(table, -13)->first);
}
} // namespace
