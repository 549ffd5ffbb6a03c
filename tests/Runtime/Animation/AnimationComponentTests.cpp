/*
 * Checks how Animation components are stored and read, when they are linked into the update or
 * physics list, how renderer visibility gates them, and what loading and deactivation do to states
 * and queued plays. The serialization tests use components without a game object and compare type
 * trees, bytes and fields. The remaining tests put the component on a game object and watch list
 * membership, recorded updates and state flags. While the game is playing, a component without
 * states is not linked, so those tests build the states first through GetStateCount, GetState or
 * Play, unless the lack of states is the point.
 */
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

#include <cstring>

using namespace AnimationTests;

namespace
{
// Keeps its own list of IDs because no game object owns these components, so destroying the
// recorded game objects would not remove them.
class AnimationComponentSerializationTest : public AnimationComponentTest
{
protected:
    // Detached from any game object, so that reading touches nothing else.
    Animation& NewDetached()
    {
        Animation& animation = static_cast<Animation&>(NewDetachedComponent(&TypeRecords::Animation));
        m_Detached.push_back(animation.GetInstanceID());
        return animation;
    }
    void TearDown() override
    {
        // Runs before the base teardown, which takes away the hooks and the time manager.
        for (int32_t id : m_Detached)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        AnimationComponentTest::TearDown();
    }
    std::vector<int32_t> m_Detached;
};

TEST_F(AnimationComponentSerializationTest, TheFieldsFollowTheBehavioursInOrder)
{
    Animation& animation = NewDetached();
    // Alignment is part of the layout. m_Enabled is padded on its own, while the two bools share
    // one group of four bytes, so the mark stands on m_AnimatePhysics alone.
    const std::vector<std::string> expected = {
        "Base: Animation",
        "  m_GameObject: PPtr<GameObject>",
        "    m_FileID: int",
        "    m_PathID: SInt64",
        "  m_Enabled: UInt8 (aligned)",
        "  m_Animation: PPtr<AnimationClip>",
        "    m_FileID: int",
        "    m_PathID: SInt64",
        "  m_Animations: vector",
        "    Array: Array",
        "      size: int",
        "      data: PPtr<AnimationClip>",
        "        m_FileID: int",
        "        m_PathID: SInt64",
        "  m_WrapMode: int",
        "  m_PlayAutomatically: bool",
        "  m_AnimatePhysics: bool (aligned)",
        "  m_CullingType: int",
    };
    EXPECT_EQ(expected, DescribeTypeTree(animation));

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    animation.VirtualTransfer(builder);
    // Version 3 is what separates current data from the version 2 layout, whose visibility flag is
    // still converted on reading.
    EXPECT_EQ(3, tree.Root().Node().m_Version);
}

TEST_F(AnimationComponentSerializationTest, TheStreamRoundTripsWithItsPadding)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    Animation& source = NewDetached();
    // The default clip is the second entry of the list, so a reader that took the first entry for
    // the default would be noticed.
    source.m_Animation = PPtr<AnimationClip>(&run);
    source.m_Animations.push_back(PPtr<AnimationClip>(&walk));
    source.m_Animations.push_back(PPtr<AnimationClip>(&run));
    source.m_WrapMode = 2;
    // Opposite values for the two bools make a swapped order visible in the bytes below.
    source.m_PlayAutomatically = false;
    source.m_AnimatePhysics = true;
    source.m_CullingType = 1;

    dynamic_array<uint8_t> bytes = WriteObjectFields(source);
    // game object 12, enabled 1 + 3, default clip 12, count 4 + 2 x 12,
    // wrap mode 4, two bools + 2 bytes of padding, culling type 4
    ASSERT_EQ(12u + 4 + 12 + 4 + 24 + 4 + 4 + 4, bytes.size());
    // The offset is 60: the bools take bytes 60 and 61, the padding 62 and 63, and the culling
    // type starts at 64 and ends the 68-byte stream.
    const size_t boolsAt = 12 + 4 + 12 + 4 + 24 + 4;
    EXPECT_EQ(0, bytes[boolsAt]);
    EXPECT_EQ(1, bytes[boolsAt + 1]);
    EXPECT_EQ(0, bytes[boolsAt + 2]);
    EXPECT_EQ(0, bytes[boolsAt + 3]);
    int32_t culling = 0;
    // Copying the bytes avoids reading an int through a pointer into a byte buffer.
    std::memcpy(&culling, &bytes[boolsAt + 4], 4);
    EXPECT_EQ(1, culling);

    Animation& copy = NewDetached();
    ReadObjectFields<BinaryStreamReader>(copy, bytes, kNoTransferOptions);
    EXPECT_EQ(run.GetInstanceID(), copy.m_Animation.GetInstanceID());
    ASSERT_EQ(2u, copy.m_Animations.size());
    EXPECT_EQ(walk.GetInstanceID(), copy.m_Animations[0].GetInstanceID());
    EXPECT_EQ(run.GetInstanceID(), copy.m_Animations[1].GetInstanceID());
    EXPECT_EQ(2, copy.m_WrapMode);
    EXPECT_FALSE(copy.m_PlayAutomatically);
    EXPECT_TRUE(copy.m_AnimatePhysics);
    EXPECT_EQ(1, copy.m_CullingType);

    // The converting reader over the same layout reads the same.
    Animation& converted = NewDetached();
    CopyObjectConverted(source, converted);
    EXPECT_EQ(2u, converted.m_Animations.size());
    EXPECT_EQ(2, converted.m_WrapMode);
    EXPECT_TRUE(converted.m_AnimatePhysics);
    EXPECT_EQ(1, converted.m_CullingType);
}

// Stored 0 stays 0, and 1, 2 and 3 all become 1. Other values, negative ones included, become 0
// and log a warning. The mapping happens on reading, so a component can hold and write an unmapped
// number.
TEST_F(AnimationComponentSerializationTest, CullingTypesAreReadIntoTheTwoThatRemain)
{
    struct Case
    {
        int32_t stored;
        int32_t read;
        bool warns;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 1, false}, {3, 1, false},
                          {4, 0, true},  {-1, 0, true}, {99, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        Animation& source = NewDetached();
        source.m_CullingType = c.stored;
        // The writer keeps what it holds.
        dynamic_array<uint8_t> bytes = WriteObjectFields(source);
        int32_t written = 0;
        // The culling type is the last field, so it is found four bytes before the end whatever
        // precedes it.
        std::memcpy(&written, bytes.data() + bytes.size() - 4, 4);
        EXPECT_EQ(c.stored, written);

        // Drops the reports of earlier cases, since the count below must cover this case's two
        // reads alone.
        reports.clear();
        Animation& stream = NewDetached();
        ReadObjectFields<BinaryStreamReader>(stream, bytes, kNoTransferOptions);
        EXPECT_EQ(c.read, stream.m_CullingType);
        Animation& converted = NewDetached();
        CopyObjectConverted(source, converted);
        EXPECT_EQ(c.read, converted.m_CullingType);

        const std::vector<Report> warnings = ReportsWith("culling type");
        // Each of the two readers warns once for a bad value. The stream reader runs first, so
        // warnings[0] belongs to it and warnings[1] to the converting reader.
        ASSERT_EQ(c.warns ? 2u : 0u, warnings.size());
        for (const Report& warning : warnings)
        {
            EXPECT_EQ(kLogModeWarning, warning.mode);
            EXPECT_NE(std::string::npos, warning.message.find(std::to_string(c.stored)));
        }
        if (c.warns)
        {
            EXPECT_EQ(stream.GetInstanceID(), warnings[0].instanceID);
            EXPECT_EQ(converted.GetInstanceID(), warnings[1].instanceID);
        }
    }
}

// The fields of a version-2 component after the behaviour's: a visibility
// flag (under the name given) instead of, or beside, the culling type.
struct StoredVersion2
{
    const char* visibleName = "m_AnimateOnlyIfVisible";
    bool animateOnlyIfVisible = false;
    bool hasCullingType = false;
    int32_t cullingType = 0;
    const char* physicsName = "m_AnimatePhysics";
    bool animatePhysics = false;
    int32_t version = 2;

    // Matches the root type in the component's own type tree.
    static const char* GetTypeString() { return "Animation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is a member so that the same fields can also be presented as version 3 data.
        transfer.SetVersion(version);
        // Wrap mode 4 and the false play flag further down are fixed markers. The test checks both
        // to show that the fields around the visibility flag still land in the right place.
        int32_t wrapMode = 4;
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(animateOnlyIfVisible, visibleName);
        bool playAutomatically = false;
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(animatePhysics, physicsName);
        // Three one-byte bools follow the four-byte wrap mode, so this adds one byte of padding
        // before the optional culling type.
        transfer.Align();
        if (hasCullingType)
            transfer.Transfer(cullingType, "m_CullingType");
    }
};

TEST_F(AnimationComponentSerializationTest, VersionTwoReadsTheVisibilityFlagAndTheFormerNames)
{
    struct Case
    {
        const char* visibleName;
        bool animateOnlyIfVisible;
        bool hasCullingType;
        int32_t cullingType;
        int32_t expected;
    };
    // Without a culling type the flag decides: true gives 1 and false gives 0. With one, the
    // stored number wins and goes through the usual mapping, so true beside 0 gives 0, and false
    // beside 3 gives 1.
    const Case cases[] = {
        {"m_AnimateOnlyIfVisible", true, false, 0, 1},
        {"m_AnimateOnlyIfVisible", false, false, 0, 0},
        {"m_AnimateIfVisible", true, false, 0, 1},
        // A culling type stored beside the flag is read after it.
        {"m_AnimateOnlyIfVisible", true, true, 0, 0},
        {"m_AnimateOnlyIfVisible", false, true, 3, 1},
    };
    for (const Case& c : cases)
    {
        // The -1 in the trace marks a case that stores no culling type; it is never written.
        SCOPED_TRACE(testing::Message() << c.visibleName << " " << c.animateOnlyIfVisible << " culling "
                                        << (c.hasCullingType ? c.cullingType : -1));
        StoredVersion2 stored;
        stored.visibleName = c.visibleName;
        stored.animateOnlyIfVisible = c.animateOnlyIfVisible;
        stored.hasCullingType = c.hasCullingType;
        stored.cullingType = c.cullingType;
        Animation& animation = NewDetached();
        // Starts from the opposite value, for example 0 where 1 is expected, so a read that leaves
        // the field alone fails the check.
        animation.m_CullingType = 1 - c.expected;
        ReadObjectConverted(animation, stored);
        EXPECT_EQ(c.expected, animation.m_CullingType);
        EXPECT_EQ(4, animation.m_WrapMode);
        EXPECT_FALSE(animation.m_PlayAutomatically);
    }

    // The physics flag has a former name too, and its value must arrive in m_AnimatePhysics.
    StoredVersion2 fixedFrameRate;
    fixedFrameRate.physicsName = "m_PlayFixedFrameRate";
    fixedFrameRate.animatePhysics = true;
    Animation& animation = NewDetached();
    ReadObjectConverted(animation, fixedFrameRate);
    EXPECT_TRUE(animation.m_AnimatePhysics);

    // Current data never reads the former flag.
    StoredVersion2 version3;
    // The flag is true and no culling type is stored, so if version 3 data still honoured the
    // flag, the field would change from 0 to 1.
    version3.version = 3;
    version3.animateOnlyIfVisible = true;
    Animation& unchanged = NewDetached();
    unchanged.m_CullingType = 0;
    ReadObjectConverted(unchanged, version3);
    EXPECT_EQ(0, unchanged.m_CullingType);
}

// Helpers for watching the two manager lists. The culling fixture builds on it as well.
class AnimationManagerTest : public AnimationComponentTest
{
protected:
    // A component whose states are built, on an active game object.
    Animation& NewPlayable(const char* name = "Walker")
    {
        Animation& animation = NewAnimation({&NewClip("Walk")}, name);
        // This call is also what builds the states, so it must stay even if the check seems
        // redundant.
        EXPECT_EQ(1, animation.GetStateCount());
        return animation;
    }
    // IsInUpdateList is true for a component in either list, so telling the update list from the
    // physics list takes a walk over the nodes, comparing owners.
    static bool InList(Animation& animation, List<Animation>& list)
    {
        for (ListNode<Animation>* node = list.begin(); node != list.end(); node = node->GetNext())
            if (node->GetOwner() == &animation)
                return true;
        return false;
    }
};

TEST_F(AnimationManagerTest, AddToManagerWhilePlayingTestsEveryCondition)
{
    struct Case
    {
        const char* name;
        bool enabled;
        int32_t culling;
        bool visible;
        bool active;
        bool states;
        bool physics;
        int expectedList; // 0 none, 1 update, 2 physics
    };
    // The first row meets every condition, and it does so while invisible, because visibility
    // counts only with culling type 1. The disabled, inactive, culled and stateless rows each
    // break one condition and expect no list. The physics flag only chooses between the lists, as
    // the visible row shows by ending in the physics list.
    const Case cases[] = {
        {"linked", true, 0, false, true, true, false, 1},          {"physics", true, 0, false, true, true, true, 2},
        {"disabled", false, 0, false, true, true, false, 0},       {"culled", true, 1, false, true, true, false, 0},
        {"visible", true, 1, true, true, true, true, 2},           {"inactive", true, 0, false, false, true, false, 0},
        {"without states", true, 0, false, true, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Animation& animation = c.states ? NewPlayable(c.name) : NewAnimation({}, c.name);
        animation.m_CullingType = c.culling;
        animation.m_AnimatePhysics = c.physics;
        animation.SetVisible(c.visible);
        animation.SetEnabled(c.enabled);
        animation.GetGameObject().SetActive(c.active);
        animation.AddToManager();
        // Comparing two bools also checks absence: a component expected in the physics list must
        // not be in the update list.
        EXPECT_EQ(c.expectedList == 1, InList(animation, GetAnimationUpdateList()));
        EXPECT_EQ(c.expectedList == 2, InList(animation, GetAnimationPhysicsList()));
        // Any second call leaves it in one list at most.
        animation.AddToManager();
        EXPECT_EQ(c.expectedList != 0, animation.IsInUpdateList());
        animation.RemoveFromManager();
        EXPECT_FALSE(animation.IsInUpdateList());
    }
}

// With the game not playing, a disabled component with no states, culling on and nothing visible
// is still linked. The physics flag is ignored too, so it goes to the update list. An inactive
// game object still keeps it out.
TEST_F(AnimationManagerTest, OutsideAPlayingWorldOnlyTheGameObjectCounts)
{
    SetGamePlaying(false);
    Animation& bare = NewAnimation({}, "Bare");
    bare.SetEnabled(false);
    bare.m_CullingType = 1;
    bare.m_AnimatePhysics = true;
    bare.AddToManager();
    EXPECT_TRUE(InList(bare, GetAnimationUpdateList()));
    EXPECT_FALSE(InList(bare, GetAnimationPhysicsList()));

    bare.GetGameObject().SetActive(false);
    bare.AddToManager();
    EXPECT_FALSE(bare.IsInUpdateList());

    // Visibility changes do not pose anything either.
    bare.GetGameObject().SetActive(true);
    // Unlinks first, so that a link made by SetVisible would show up in the next check.
    bare.RemoveFromManager();
    bare.SetVisible(true);
    EXPECT_FALSE(bare.IsInUpdateList());
    EXPECT_TRUE(updates.empty());
}

// Building with no clips gives zero states and no link. That empty result is not final: once a
// clip is in the list, the next count builds its state and links the component without a call to
// AddToManager.
TEST_F(AnimationManagerTest, BuildingTheStatesLinksTheComponent)
{
    Animation& animation = NewAnimation({}, "Empty");
    EXPECT_EQ(0, animation.GetStateCount());
    EXPECT_FALSE(animation.IsInUpdateList());
    animation.m_Animations.push_back(PPtr<AnimationClip>(&NewClip("Walk")));
    EXPECT_EQ(1, animation.GetStateCount());
    EXPECT_TRUE(InList(animation, GetAnimationUpdateList()));
    // Tests one bit with a mask, since other dirty bits may be set as well.
    EXPECT_NE(0u, animation.GetDirty() & Animation::kDirtyRebind);
}

class AnimationCullingTest : public AnimationManagerTest
{
protected:
    // root (renderer A) > child (renderer B) > grandchild (none), and a
    // second child (renderer C); the component on root culls by them.
    void SetUp() override
    {
        AnimationManagerTest::SetUp();
        root = &NewObject("Root");
        child = &NewObject("Child", root);
        grandchild = &NewObject("Grandchild", child);
        second = &NewObject("Second", root);
        a = &AddRenderer(*root);
        b = &AddRenderer(*child);
        c = &AddRenderer(*second);
        animation = &AddAnimation(*root, {&NewClip("Walk")});
        // Set before the states are built. With type 0 the build would link the component at once,
        // while these tests start from an unlinked one.
        animation->m_CullingType = 1;
        // Builds the states, which also collects the renderers, so the hierarchy must be complete
        // by now. A fatal failure here keeps the test body from running on a half-built setup.
        ASSERT_EQ(1, animation->GetStateCount());
    }

    GameObject* root = nullptr;
    GameObject* child = nullptr;
    GameObject* grandchild = nullptr;
    GameObject* second = nullptr;
    SpriteRenderer* a = nullptr;
    SpriteRenderer* b = nullptr;
    SpriteRenderer* c = nullptr;
    Animation* animation = nullptr;
};

TEST_F(AnimationCullingTest, StatesCollectTheHierarchysRenderersParentsFirst)
{
    // The order is root, child, second. The grandchild has no renderer, so this shows parents
    // before children but does not tell a depth-first walk from a breadth-first one.
    const std::vector<Renderer*> expected = {a, b, c};
    const dynamic_array<Renderer*>& collected = animation->GetCullingRenderers();
    EXPECT_EQ(expected, std::vector<Renderer*>(collected.begin(), collected.end()));
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInUpdateList());

    // A reload collects them anew, once each.
    animation->AfterLoad(0);
    // Three entries and not six: the old collection is replaced, not extended. Mode 0 also plays
    // nothing, so the single update below comes from the renderer event.
    EXPECT_EQ(3u, animation->GetCullingRenderers().size());
    b->BecameVisible();
    EXPECT_EQ(1u, updates.size());
}

TEST_F(AnimationCullingTest, ARendererBecomingVisibleLinksAndPosesInTheSameCall)
{
    // Moves the clock off zero so that the recorded time cannot match by being left at its start
    // value.
    AdvanceTo(0.5);
    b->BecameVisible();
    EXPECT_TRUE(animation->IsVisible());
    EXPECT_TRUE(InList(*animation, GetAnimationUpdateList()));
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(animation, updates[0].animation);
    EXPECT_EQ(Now(), updates[0].now);

    // Already linked: no second immediate update.
    a->BecameVisible();
    EXPECT_EQ(1u, updates.size());

    // Invisible only when none is visible any more.
    b->BecameInvisible();
    // Renderer a is still visible here, so one renderer leaving must neither clear the component's
    // visibility nor unlink it.
    EXPECT_TRUE(animation->IsVisible());
    EXPECT_TRUE(animation->IsInUpdateList());
    a->BecameInvisible();
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInUpdateList());

    // Unknown events change nothing.
    InvokeObjectEvent(a, kObjectEventAnimatorClearing);
    InvokeObjectEvent(a, 17);
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_EQ(1u, updates.size());
}

// Removal fills the gap with the last entry instead of shifting. From a, b, c, destroying a moves
// c to the front and gives c, b; destroying c then leaves b. Code that relies on parents-first
// order cannot count on it after a removal.
TEST_F(AnimationCullingTest, ADestroyedRendererIsReplacedByTheLastEntry)
{
    c->BecameVisible();
    ASSERT_TRUE(animation->IsVisible());
    DestroyObjectChecked(a);
    const std::vector<Renderer*> afterA = {c, b};
    // A reference to the component's own array, so the later comparison sees the second removal
    // without fetching it again.
    const dynamic_array<Renderer*>& renderers = animation->GetCullingRenderers();
    EXPECT_EQ(afterA, std::vector<Renderer*>(renderers.begin(), renderers.end()));
    EXPECT_TRUE(animation->IsVisible());

    DestroyObjectChecked(c);
    const std::vector<Renderer*> afterC = {b};
    EXPECT_EQ(afterC, std::vector<Renderer*>(renderers.begin(), renderers.end()));
    // Only c had become visible, so its destruction must recompute visibility from b and unlink
    // the component, just as an invisible event would.
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInUpdateList());
}

// The renderers outlive the component here. A registration left behind would send their events to
// a destroyed object, so the component has to withdraw from all three.
TEST_F(AnimationCullingTest, DestroyingTheComponentUnregistersFromItsRenderers)
{
    DestroyObjectChecked(animation);
    for (Renderer* renderer : {static_cast<Renderer*>(a), static_cast<Renderer*>(b), static_cast<Renderer*>(c)})
        renderer->BecameVisible();
    EXPECT_TRUE(updates.empty());
}

// Visibility comes from renderer events, and with an empty collection none can arrive. The
// component therefore stays unlinked although its states are built and it is enabled.
TEST_F(AnimationManagerTest, CullingWithoutRenderersNeverAnimates)
{
    Animation& animation = NewAnimation({&NewClip("Walk")});
    animation.m_CullingType = 1;
    EXPECT_EQ(1, animation.GetStateCount());
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInUpdateList());
}

// The default clip is kept apart from the clip list: setting it adds no list entry, builds no
// state and links nothing. Null is accepted and leaves instance ID 0.
TEST_F(AnimationManagerTest, SettingTheClipChangesOnlyTheDefault)
{
    AnimationClip& walk = NewClip("Walk");
    Animation& animation = NewAnimation({});
    animation.SetClip(&walk);
    EXPECT_EQ(walk.GetInstanceID(), animation.m_Animation.GetInstanceID());
    EXPECT_EQ(&walk, animation.GetClip());
    EXPECT_TRUE(animation.m_Animations.empty());
    EXPECT_TRUE(animation.GetStates().empty());
    EXPECT_FALSE(animation.IsInUpdateList());
    EXPECT_TRUE(reports.empty());
    animation.SetClip(nullptr);
    EXPECT_EQ(0, animation.m_Animation.GetInstanceID());
    EXPECT_EQ(nullptr, animation.GetClip());
}

TEST_F(AnimationManagerTest, AfterLoadPlaysTheDefaultClipForLoadAndActivationModes)
{
    struct Case
    {
        int32_t mode;
        bool plays;
    };
    // The mode is tested as bits, and 1, 4 and 8 trigger the default clip. Mode 3 contains 1 and
    // plays, while 18 is 16 plus 2 and does not.
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {4, true}, {8, true}, {16, false}, {3, true}, {18, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        AnimationClip& walk = NewClip("Walk");
        AnimationClip& wave = NewClip("Wave");
        Animation& animation = NewAnimation({&walk, &wave});
        animation.SetClip(&walk);
        // Asking for a state by name builds the states from the clip list, so Wave can be playing
        // before the load happens.
        AnimationState& waving = *animation.GetState(core::string("Wave"));
        // A separate layer shows that the default clip's start stops other layers too, not just
        // its own.
        waving.layer = 1;
        animation.PlayState(waving, 0);
        // Leaves one queued play behind, which must survive a mode that plays nothing and vanish
        // with one that plays.
        animation.QueueState(waving, 0, 0, 0.0f);

        animation.AfterLoad(c.mode);
        AnimationState& walking = *animation.GetState(core::string("Walk"));
        EXPECT_EQ(c.plays, walking.IsEnabled());
        EXPECT_EQ(c.plays ? 1.0f : 0.0f, walking.weight);
        // Play mode 4: every layer stops, every queued play is dropped.
        EXPECT_EQ(!c.plays, waving.IsEnabled());
        EXPECT_EQ(c.plays ? 0u : 1u, animation.GetQueue().size());
    }
}

// Mode 4 would start the default clip, so each case removes one further condition: automatic play,
// an active game object or a playing game.
TEST_F(AnimationManagerTest, AfterLoadPlaysNothingWhenItMayNot)
{
    struct Case
    {
        const char* name;
        bool playAutomatically;
        bool active;
        bool playing;
    };
    const Case cases[] = {
        {"not automatic", false, true, true},
        {"inactive", true, false, true},
        {"not playing", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& walk = NewClip("Walk");
        Animation& animation = NewAnimation({&walk});
        animation.SetClip(&walk);
        animation.m_PlayAutomatically = c.playAutomatically;
        animation.GetGameObject().SetActive(c.active);
        SetGamePlaying(c.playing);
        animation.AfterLoad(4);
        // Switched back before the next case creates its objects, since the flag is global.
        SetGamePlaying(true);
        // Both outcomes count as not playing: the states may never have been built, or the first
        // one exists but is disabled. The empty check comes first and guards the index.
        EXPECT_TRUE(animation.GetStates().empty() || !animation.GetStates()[0]->IsEnabled());
    }
}

// Deactivating the game object is enough; the test never calls a stop method on the component.
TEST_F(AnimationManagerTest, DeactivationStopsEveryStateAndEmptiesTheQueue)
{
    Animation& animation = NewAnimation({&NewClip("Walk"), &NewClip("Run")});
    animation.Play(core::string("Walk"), 0);
    // Queueing hands back a separate clone of Run, which is followed here to see what becomes of
    // it once the queue is emptied.
    AnimationState* clone = animation.QueueState(*animation.GetState(core::string("Run")), 0, 0, 0.0f);
    ASSERT_NE(nullptr, clone);
    animation.GetGameObject().SetActive(false);
    for (const AnimationState* state : animation.GetStates())
        EXPECT_FALSE(state->IsEnabled());
    EXPECT_TRUE(animation.GetQueue().empty());
    // The clone is marked for destruction and not freed on the spot, which is why its flag can
    // still be read after the queue has dropped it.
    EXPECT_TRUE(clone->HasFlag(AnimationState::kDestroyPending));
    EXPECT_FALSE(animation.IsInUpdateList());
}
} // namespace
