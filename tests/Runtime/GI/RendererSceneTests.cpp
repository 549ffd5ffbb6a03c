/*
 * Exercises the node array a RendererScene keeps: how renderers enter and leave it, how static
 * data rearranges it and how visibility is reported. Most tests put TestRenderers into a scene,
 * change it, then compare node order by name and handles with node indices. Changes made while the
 * scene is locked are queued, so those tests unlock it and call ApplyPendingChanges or BeginFrame
 * before they read the nodes again. Visibility runs in frames, BeginFrame first and
 * OnVisibilityReport after it, with the notifications collected as event strings. The last two
 * tests cover the order of the global renderer update and the choice of probe lighting.
 */
#include "Runtime/GI/RendererScene.h"

#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/TestRenderer.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Occlusion data naming renderers by instance ID; counts its visibility
// blocks.
class FakeOcclusionData : public SceneOcclusionData
{
public:
    explicit FakeOcclusionData(std::vector<int32_t> ids) : m_IDs(std::move(ids)) {}
    int32_t GetStaticRendererCount() const override { return int32_t(m_IDs.size()); }
    // The index is not checked here, so a caller must keep it below GetStaticRendererCount().
    int32_t GetStaticRendererInstanceID(int32_t index) const override { return m_IDs[index]; }
    void* CreateVisibilityBlock() override
    {
        ++liveBlocks;
        // The counter's own address serves as the block, so nothing is allocated and
        // DestroyVisibilityBlock can check that it gets the same pointer back. Blocks share that
        // address, so only the count shows whether creates and destroys balance.
        return &liveBlocks;
    }
    void DestroyVisibilityBlock(void* block) override
    {
        EXPECT_EQ(block, &liveBlocks);
        --liveBlocks;
    }

    // Blocks created minus blocks destroyed: 1 after a rebuild with this data, back to 0 once the
    // static data is cleared.
    int liveBlocks = 0;

private:
    std::vector<int32_t> m_IDs;
};

// Names of the static and dynamic nodes in index order, with "-" for a node that holds no
// renderer. The cast is unchecked, so a scene passed here may hold TestRenderers only.
std::vector<std::string> NodeNames(RendererScene& scene)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < scene.GetCount(); ++i)
    {
        const Renderer* renderer = scene.GetNodes()[i].renderer;
        names.push_back(renderer != nullptr ? static_cast<const TestRenderer*>(renderer)->name : "-");
    }
    return names;
}

// Every renderer in the scene has its own node index as its handle.
void ExpectHandlesMatch(RendererScene& scene)
{
    for (int32_t i = 0; i < scene.GetCount(); ++i)
    {
        // Nodes without a renderer are skipped: empty static slots, and nodes whose renderer was
        // destroyed while the scene was locked.
        if (const Renderer* renderer = scene.GetNodes()[i].renderer)
        {
            EXPECT_EQ(renderer->GetSceneHandle(), i) << "node " << i;
        }
    }
}

// Boxes that differ only in x, so a bounds entry shows which renderer it came with after nodes
// have moved.
AABB Box(float x)
{
    return AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1));
}

using Names = std::vector<std::string>;
} // namespace

TEST_F(RendererSceneTest, UnlockedAddsGiveConsecutiveNodesWithTheRenderersLayer)
{
    TestRenderer& a = Enable(Make("a", 3));
    TestRenderer& b = Enable(Make("b", 9));
    EXPECT_EQ(a.GetSceneHandle(), 0);
    EXPECT_EQ(b.GetSceneHandle(), 1);
    ASSERT_EQ(scene.GetCount(), 2);
    EXPECT_EQ(scene.GetDynamicCount(), 2);
    // Node 1 is examined rather than node 0, so an index, layer or flag taken from the wrong
    // renderer shows: layer 9 belongs to b, while a has 3.
    const SceneNode& node = scene.GetNodes()[1];
    EXPECT_EQ(node.layer, 9);
    EXPECT_EQ(node.transformAccess, SceneNode::kTransformAccessUnset);
    EXPECT_EQ(node.staticIndex, -1);
    // The renderer's cast-shadows mode (1) in the top two bits, nothing else.
    EXPECT_EQ(node.flags, 1u << SceneNode::kShadowCastingShift);
    EXPECT_EQ(scene.GetVisibility()[1], 0);
}

TEST_F(RendererSceneTest, DynamicRemovalSwapsTheLastNodeIn)
{
    struct Case
    {
        // The index to remove, the names left in node order, and the x of the box expected at node
        // 0.
        int32_t removed;
        Names after;
        float boundsAt0;
    };
    // Starting from a, b, c with boxes at x 0, 1 and 2: removing node 0 brings c and its box at 2
    // into slot 0, removing node 1 brings c into slot 1, and removing node 2, the last, moves
    // nothing.
    const Case cases[] = {
        {0, {"c", "b"}, 2.0f},
        {1, {"a", "c"}, 0.0f},
        {2, {"a", "b"}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.removed);
        RendererScene local;
        TestRenderer* renderers[3] = {&Make("a"), &Make("b"), &Make("c")};
        for (int i = 0; i < 3; ++i)
        {
            // AddRenderer returns the new node's index, and the test stores it as the handle
            // itself because it works on the scene directly, without the renderer's own
            // registration.
            renderers[i]->SetSceneHandle(local.AddRenderer(renderers[i]));
            local.GetBounds()[i] = Box(float(i));
        }
        // Node 2 visible this frame, with its notification sent.
        local.OnVisibilityReport(nullptr, 0, (const int32_t[]){2}, 1);

        EXPECT_EQ(local.RemoveRenderer(c.removed), renderers[c.removed]);
        renderers[c.removed]->SetSceneHandle(-1);
        EXPECT_EQ(NodeNames(local), c.after);
        ExpectHandlesMatch(local);
        EXPECT_EQ(local.GetBounds()[0], Box(c.boundsAt0));
        // Visibility bits have to move along with the node. Only this case puts the node that was
        // reported visible into slot 0, so only here can its bits be read there.
        if (c.removed == 0)
        {
            EXPECT_EQ(local.GetVisibility()[0], kSceneNodeVisible | kSceneNodeBecameVisibleSent);
        }
    }
}

TEST_F(RendererSceneTest, IndicesOutsideTheNodesAreReportedAndChangeNothing)
{
    Enable(Make("a"));
    Enable(Make("b"));
    // With two nodes, 2 is the first index past the end, and -1 is the handle of a renderer that
    // has no node.
    for (int32_t index : {-1, 2, 1000})
    {
        SCOPED_TRACE(index);
        LogCapture log;
        EXPECT_EQ(scene.RemoveRenderer(index), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        // A reverse search limited to position 0 can match only at the start, so a result of 0
        // means the line begins with this text.
        EXPECT_EQ(log.lines[0].text.rfind("Invalid SceneHandle\n", 0), 0u) << log.lines[0].text;
        EXPECT_EQ(NodeNames(scene), (Names{"a", "b"}));
    }
    // A second removal of the last node names a node that is gone.
    scene.RemoveRenderer(1);
    LogCapture log;
    EXPECT_EQ(scene.RemoveRenderer(1), nullptr);
    EXPECT_NE(log.Text().find("Invalid SceneHandle"), std::string::npos);
    EXPECT_EQ(NodeNames(scene), (Names{"a"}));
}

TEST_F(RendererSceneTest, LockedAddIsQueuedUntilTheChangesAreApplied)
{
    scene.SetLocked(true);
    TestRenderer& a = Enable(Make("a"));
    // A queued renderer still has handle -1, the same as one that was never added; the pending
    // count is what tells them apart.
    EXPECT_EQ(a.GetSceneHandle(), -1);
    EXPECT_EQ(scene.GetCount(), 0);
    EXPECT_EQ(scene.GetPendingRendererCount(), 1u);
    scene.SetLocked(false);
    scene.ApplyPendingChanges();
    EXPECT_EQ(a.GetSceneHandle(), 0);
    EXPECT_EQ(NodeNames(scene), (Names{"a"}));
    EXPECT_EQ(scene.GetPendingRendererCount(), 0u);
}

TEST_F(RendererSceneTest, AddThenRemoveWhileLockedLeavesNoNode)
{
    scene.SetLocked(true);
    TestRenderer& a = Enable(Make("a"));
    // The renderer has no node yet, so there is no index to remove. The queued add itself must be
    // cancelled, or applying the changes would create a node for a disabled renderer.
    Disable(a);
    scene.SetLocked(false);
    scene.ApplyPendingChanges();
    EXPECT_EQ(scene.GetCount(), 0);
    EXPECT_EQ(a.GetSceneHandle(), -1);
}

TEST_F(RendererSceneTest, DestroyedRenderersLeaveTheScene)
{
    TestRenderer& a = Enable(Make("a"));
    Enable(Make("b"));
    TestRenderer& c = Enable(Make("c"));
    // Unlocked: the node goes at once and the last one moves in.
    DestroyWithGameObject(a);
    EXPECT_EQ(NodeNames(scene), (Names{"c", "b"}));
    ExpectHandlesMatch(scene);

    // c was seen last frame and not this one: its became-invisible is due at
    // the next frame start, by which time it is gone.
    const int32_t seen[] = {c.GetSceneHandle()};
    scene.OnVisibilityReport(nullptr, 0, seen, 1);
    // This frame start turns c's sighting into a last-frame one, and no report follows it. The
    // events so far are discarded, so the later check sees only what is sent after c is destroyed.
    scene.BeginFrame();
    TakeEvents();
    // Locked by culling: the node no longer reaches the renderer and goes
    // when the changes are applied; a renderer queued for adding is dropped.
    scene.SetLocked(true);
    TestRenderer& d = Enable(Make("d"));
    DestroyWithGameObject(c);
    DestroyWithGameObject(d);
    // Slot 0 is c's, because c moved there when a was destroyed. While the scene is locked the
    // node stays in place, so indices held during culling keep their meaning.
    EXPECT_EQ(scene.GetNodes()[0].renderer, nullptr);
    scene.SetLocked(false);
    // BeginFrame also applies the queued changes, so no ApplyPendingChanges call is needed here.
    // Node 0 goes and b moves from 1 to 0, without an invisible event for c.
    scene.BeginFrame();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    EXPECT_EQ(NodeNames(scene), (Names{"b"}));
    ExpectHandlesMatch(scene);
    EXPECT_EQ(scene.GetPendingRendererCount(), 0u);
}

TEST_F(RendererSceneTest, RenderersOutliveTheirScene)
{
    TestRenderer& e = Make("e");
    TestRenderer& f = Make("f");
    {
        RendererScene local;
        e.UpdateSceneRegistration(local);
        // Locking between the two registrations gives e a real node and leaves f only queued, so
        // the scene's end has to detach both kinds.
        local.SetLocked(true);
        f.UpdateSceneRegistration(local);
    }
    // Destroying them later (the fixture does) reaches no scene.
    EXPECT_EQ(e.GetSceneHandle(), -1);
    EXPECT_EQ(f.GetSceneHandle(), -1);
    DestroyWithGameObject(e);
    DestroyWithGameObject(f);
}

TEST_F(RendererSceneTest, PendingChangesRunAddsThenRemovalsHighestFirstThenTheRest)
{
    TestRenderer& a = Enable(Make("a"));
    TestRenderer& b = Enable(Make("b"));
    TestRenderer& c = Enable(Make("c"));
    TestRenderer& d = Enable(Make("d"));
    scene.SetLocked(true);
    // Handles at this point are a 0, b 1, c 2 and d 3, so nodes 0 and 2 are queued for removal and
    // keep their places, marked by the pending bit.
    Disable(a);
    Disable(c);
    // Removed while locked, then enabled again: the add waits for the removal.
    Enable(c);
    TestRenderer& e = Enable(Make("e"));
    EXPECT_EQ(scene.GetNodes()[0].flags & SceneNode::kPendingRemovalBit, SceneNode::kPendingRemovalBit);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 2u);
    // A second removal of the same node is queued once.
    scene.RemoveRenderer(2);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 2u);
    scene.SetLocked(false);
    // Highest first keeps the queued indices valid: the last node moves into the hole, and it can
    // no longer be one still waiting to go. With nodes 0 and 4 of five queued, lowest first would
    // move node 4 to 0 and leave index 4 naming nothing. Here lowest first would end as e, b, d,
    // c.
    scene.ApplyPendingChanges();

    // e appended at 4; node 2 removed (e moves in), then node 0 (d moves in);
    // then c, whose add waited, is appended.
    EXPECT_EQ(NodeNames(scene), (Names{"d", "b", "e", "c"}));
    ExpectHandlesMatch(scene);
    EXPECT_EQ(a.GetSceneHandle(), -1);
    (void)b;
    (void)d;
    (void)e;
    EXPECT_EQ(scene.GetPendingRendererCount(), 0u);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
    for (int32_t i = 0; i < scene.GetCount(); ++i)
        EXPECT_EQ(scene.GetNodes()[i].flags & SceneNode::kPendingRemovalBit, 0u);
}

TEST_F(RendererSceneTest, VisibilityNotificationsFollowTheFrames)
{
    Enable(Make("a"));
    Enable(Make("b"));
    struct Frame
    {
        std::vector<int32_t> visible;
        Names atBegin;
        Names atReport;
    };
    // Becoming visible is told at the report, becoming invisible only at a frame start. In frame 2
    // a stays silent because it was seen in frame 1. Both nodes are last seen in frame 2 and
    // missing from frame 3, which is certain only when frame 4 begins, so the events come there.
    // In frame 6 b counts as newly visible again.
    const Frame frames[] = {
        {{0}, {}, {"a visible"}},
        {{0, 1}, {}, {"b visible"}},
        {{}, {}, {}},
        {{}, {"a invisible", "b invisible"}, {}},
        {{}, {}, {}},
        {{1}, {}, {"b visible"}},
    };
    for (size_t f = 0; f < std::size(frames); ++f)
    {
        SCOPED_TRACE(f + 1);
        scene.BeginFrame();
        EXPECT_EQ(TakeEvents(), frames[f].atBegin);
        scene.OnVisibilityReport(nullptr, 0, frames[f].visible.data(), int32_t(frames[f].visible.size()));
        EXPECT_EQ(TakeEvents(), frames[f].atReport);
    }
    EXPECT_EQ(scene.GetVisibility()[1], kSceneNodeVisible | kSceneNodeBecameVisibleSent);
    scene.BeginFrame();
    // A frame start drops the visible and sent bits and keeps only the last-frame mark. A later
    // report or frame start needs that mark to tell a node still in view from one that appeared or
    // vanished.
    EXPECT_EQ(scene.GetVisibility()[1], kSceneNodeVisibleLastFrame);
}

TEST_F(RendererSceneTest, RendererEnabledFromBecameInvisibleIsPlacedByTheFrameStart)
{
    TestRenderer& a = Enable(Make("a"));
    TestRenderer& late = Make("late");
    // Starts at 0 so that the -1 expected below also proves that the callback ran.
    int32_t handleDuringCallback = 0;
    a.onInvisible = [&]
    {
        // Runs while BeginFrame sends its notifications. The add is queued instead of changing the
        // node array at that moment, so late has no handle yet inside the callback.
        Enable(late);
        handleDuringCallback = late.GetSceneHandle();
    };
    scene.OnVisibilityReport(nullptr, 0, (const int32_t[]){0}, 1);
    // Two frame starts are needed: the first makes the sighting a last-frame one, the second finds
    // no report since then, sends the invisible event and places the renderer queued by it.
    scene.BeginFrame();
    scene.BeginFrame();
    EXPECT_EQ(TakeEvents(), (Names{"a visible", "a invisible"}));
    EXPECT_EQ(handleDuringCallback, -1);
    EXPECT_EQ(late.GetSceneHandle(), 1);
    EXPECT_FALSE(scene.IsLocked());
}

TEST_F(RendererSceneTest, VisibilityReportsOutsideTheNodesAreRefused)
{
    Enable(Make("a"));
    const int32_t indices[] = {0, 1};
    LogCapture log;
    // Index 0 is valid and 1 is not. The whole list is refused, so node 0 must stay unmarked and
    // send no event.
    scene.OnVisibilityReport(nullptr, 0, indices, 2);
    EXPECT_NE(log.Text().find("dynamic node 1 of 1"), std::string::npos);
    // Static indices are the first pair of arguments. This scene has no static nodes, so even
    // index 0 is out of range.
    scene.OnVisibilityReport(indices, 1, nullptr, 0);
    EXPECT_NE(log.Text().find("static node 0 of 0"), std::string::npos);
    EXPECT_EQ(scene.GetVisibility()[0], 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(RendererSceneTest, ScenesListenToCullingReportsWhileTheyLive)
{
    CallbackArray<const SceneVisibilityReport&>& report = EngineCallbacks::Get().visibilityReport;
    // Compared with a starting count rather than a fixed number, since other scenes may already be
    // registered.
    uint32_t before = report.GetNumRegistered();
    {
        RendererScene another;
        EXPECT_EQ(report.GetNumRegistered(), before + 1);
    }
    EXPECT_EQ(report.GetNumRegistered(), before);
    ASSERT_NE(GetRendererScene(), nullptr);
}

TEST_F(RendererSceneTest, StaticDataPutsTheOcclusionRenderersAtTheirIndices)
{
    TestRenderer& a = Enable(Make("a"));
    TestRenderer& b = Enable(Make("b"));
    TestRenderer& c = Enable(Make("c"));
    TestRenderer& d = Enable(Make("d"));
    // Never enabled, so its ID names a real renderer that has no node in this scene.
    TestRenderer& outside = Make("outside");
    // Boxes for a at node 0 and c at node 2. After the rebuild c sits in slot 0 and a in slot 3,
    // so their bounds must be found there as 12 and 10.
    scene.GetBounds()[0] = Box(10);
    scene.GetBounds()[2] = Box(12);
    // c, an ID that names nothing, a renderer not in the scene, a.
    FakeOcclusionData data({c.GetInstanceID(), 987654, outside.GetInstanceID(), a.GetInstanceID()});
    // Setting the data only marks the static part dirty; the nodes move in RebuildStaticData.
    scene.SetOcclusionData(&data);
    EXPECT_TRUE(scene.IsStaticDataDirty());
    scene.RebuildStaticData();
    EXPECT_FALSE(scene.IsStaticDataDirty());

    // Four IDs make four static slots, even though two of them match no renderer in the scene. The
    // unlisted b and d follow as dynamic nodes, six in all.
    ASSERT_EQ(scene.GetStaticCount(), 4);
    EXPECT_EQ(scene.GetDynamicCount(), 2);
    Names names = NodeNames(scene);
    EXPECT_EQ(Names(names.begin(), names.begin() + 4), (Names{"c", "-", "-", "a"}));
    EXPECT_EQ(Names(names.begin() + 4, names.end()), (Names{"b", "d"}));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(scene.GetNodes()[i].staticIndex, i);
    EXPECT_EQ(scene.GetDynamicNodes()[0].staticIndex, -1);
    EXPECT_EQ(scene.GetBounds()[0], Box(12));
    EXPECT_EQ(scene.GetBounds()[3], Box(10));
    ExpectHandlesMatch(scene);
    EXPECT_EQ(data.liveBlocks, 1);
    EXPECT_EQ(scene.GetStaticSceneData(), &data);

    // A static slot is emptied in place; the hole stays until the static data
    // is cleared.
    EXPECT_EQ(scene.RemoveRenderer(0), &c);
    c.SetSceneHandle(-1);
    EXPECT_EQ(scene.GetCount(), 6);
    EXPECT_EQ(scene.GetNodes()[0].renderer, nullptr);
    // Clearing makes a dynamic again, drops the empty slots and gives the visibility block back.
    // The data is a local of this test while the scene belongs to the fixture, so the scene must
    // let go of it before the test returns.
    scene.ClearStaticData();
    EXPECT_EQ(data.liveBlocks, 0);
    EXPECT_EQ(scene.GetStaticCount(), 0);
    EXPECT_EQ(scene.GetStaticSceneData(), nullptr);
    names = NodeNames(scene);
    // Sorted because the node order after clearing is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"a", "b", "d"}));
    ExpectHandlesMatch(scene);
    for (int32_t i = 0; i < scene.GetCount(); ++i)
        EXPECT_EQ(scene.GetNodes()[i].staticIndex, -1);
    (void)b;
    (void)d;
}

TEST_F(RendererSceneTest, RebuildWithoutOcclusionDataLeavesOnlyDynamicNodes)
{
    Enable(Make("a"));
    scene.SetOcclusionData(nullptr);
    scene.RebuildStaticData();
    EXPECT_EQ(scene.GetStaticCount(), 0);
    EXPECT_EQ(NodeNames(scene), (Names{"a"}));
}

TEST_F(RendererSceneTest, UpdateAllRenderersUpdatesRenderersThenLightsThenProxyVolumes)
{
    // The callbacks are lambdas without captures, as plain function pointers require. They can
    // still reach a static variable, which is pointed at this fixture's events.
    static std::vector<std::string>* s_Events;
    s_Events = &events;
    // A renderer type of the test's own, its batch preparation standing for the renderers' update.
    const int32_t kTestType = 2;
    RendererUpdateManager& manager = GetRendererUpdateManager();
    manager.RegisterType(
        kTestType, [](void*, uint32_t, const TransformAccess*, uint32_t) {},
        [](RendererScene&, int32_t) -> void*
        {
            s_Events->push_back("renderers");
            return nullptr;
        },
        nullptr, nullptr);
    SetLightTransformRefreshHook([] { s_Events->push_back("lights"); });
    SetProxyVolumeUpdateHook([] { s_Events->push_back("proxy volumes"); });
    UpdateAllRenderers();
    // The manager and the hooks are global and outlive the test, while the callbacks write through
    // a pointer into the fixture, so they are all taken out again.
    manager.UnregisterType(kTestType);
    SetLightTransformRefreshHook(nullptr);
    SetProxyVolumeUpdateHook(nullptr);
    EXPECT_EQ(TakeEvents(), (Names{"renderers", "lights", "proxy volumes"}));
}

TEST_F(RendererSceneTest, ProbeLightingNeedsNoLightmapAndAnAskingFlag)
{
    struct Case
    {
        uint16_t lightmap;
        uint16_t realtime;
        uint8_t probeUsage;
        uint32_t settings;
        bool lightProbes;
        bool other;
        bool expected;
    };
    const uint32_t kBit13 = 1u << 13;
    // Indices 0xFFFF and 0xFFFE count as no lightmap, while 0, 3 and 0xFFFD count as one and rule
    // probes out, whatever else is set. Without a lightmap, usage 1 or 2 needs the first flag.
    // Usage 0 needs bit 13 of the settings together with the second flag; bit 12 or the first flag
    // will not do instead.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 1, 0, true, false, true},
        {0xFFFE, 0xFFFE, 1, 0, true, false, true},
        {0xFFFE, 0xFFFF, 2, 0, true, false, true},
        {0, 0xFFFF, 1, 0, true, true, false},
        {0xFFFF, 3, 1, 0, true, true, false},
        {0xFFFF, 0xFFFF, 1, 0, false, false, false},
        {0xFFFF, 0xFFFF, 0, 0, true, false, false},
        {0xFFFF, 0xFFFF, 0, kBit13, false, true, true},
        {0xFFFF, 0xFFFF, 0, kBit13, true, false, false},
        {0xFFFF, 0xFFFF, 0, 1u << 12, false, true, false},
        {0xFFFD, 0xFFFF, 1, kBit13, true, true, false},
    };
    TestRenderer& renderer = Make("r");
    for (const Case& c : cases)
    {
        // The usage is cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << std::hex << c.lightmap << " " << c.realtime << " usage " << int(c.probeUsage)
                                        << " settings " << c.settings << " " << c.lightProbes << c.other);
        renderer.SetLightmapIndex(c.lightmap);
        renderer.SetRealtimeLightmapIndex(c.realtime);
        renderer.SetRendererSettings(c.settings);
        renderer.SetLightProbeUsage(c.probeUsage);
        EXPECT_EQ(RendererUsesProbeLighting(renderer, c.lightProbes, c.other), c.expected);
    }
}
