/*
 * Drives GUI layers and the manager that holds the instance IDs of enabled GUI elements. Enabling
 * or disabling an element only queues a change; rendering a layer applies the queue, then draws
 * the elements its mask lets through in order of local z. Hit tests read the set as the last
 * render left it and apply nothing themselves, so a test has to render before it can expect a hit.
 * Fake elements note their draws in a static list, and a recording device holds the sRGB-write
 * state they report.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/GUIElementTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace guilayertest
{
// Cameras with GUI layers over a 1000 x 500 screen, and elements of fixed
// rectangles; each test has a manager of its own.
class GUILayerTest : public CameraTest
{
protected:
    // The fake element type has to be registered before a test makes a game object with it.
    // Registration runs once per process, so repeated calls are harmless.
    static void SetUpTestSuite()
    {
        CameraTest::SetUpTestSuite();
        RegisterFakeGUIElementType();
    }
    // The draw list is static and would otherwise carry the entries of an earlier test into this
    // one.
    void SetUp() override
    {
        CameraTest::SetUp();
        GUILayer::InitializeClass();
        FakeGUIElement::Draws().clear();
    }
    // The reverse of SetUp: the manager outlives the base fixture's teardown, so an element going
    // away there could still hand in its removal.
    void TearDown() override
    {
        CameraTest::TearDown();
        GUILayer::CleanupClass();
    }

    // Camera and layer sit on the same game object, which is what lets CameraOf and the camera's
    // render step get from one to the other.
    GUILayer& MakeLayer(const char* name = "camera")
    {
        GameObject& gameObject = Make(name, {&TypeRecords::Camera, &TypeRecords::GUILayer});
        return *gameObject.QueryComponent<GUILayer>();
    }
    static Camera& CameraOf(GUILayer& layer) { return *layer.GetGameObject().QueryComponent<Camera>(); }

    // The z given here becomes the transform's local z, which orders draws and hits. The layer is
    // the bit number tested against the masks. The new element is enabled, so its addition is
    // pending until the next render.
    FakeGUIElement& MakeElement(const char* name, const Rectf& rect, float z = 0.0f, uint32_t layer = 0)
    {
        GameObject& gameObject = Make(name, {&g_FakeGUIElementType});
        gameObject.SetLayer(layer);
        gameObject.GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.0f, z));
        FakeGUIElement& element = *static_cast<FakeGUIElement*>(gameObject.QueryComponent(&g_FakeGUIElementType));
        element.rect = rect;
        return element;
    }

    // Lists the set in the order the manager walks it, unsorted, so comparing with an ascending
    // list also checks the tree's order.
    static std::vector<int32_t> IDs()
    {
        std::vector<int32_t> ids;
        GetGUIElementManager()->ForEach([&](int32_t id) { ids.push_back(id); });
        return ids;
    }

    // The mask is passed straight to the render and is independent of the camera's own culling
    // mask, which the hit test uses.
    void Render(GUILayer& layer, uint32_t mask = ~0u)
    {
        ShaderPassContext context;
        RenderGUILayer(layer, mask, context, RectInt(0, 0, 1000, 500));
    }

    // Names the element hit, or gives "none" for a null result, so the cases can compare plain
    // text.
    static std::string Hit(GUILayer& layer, float x, float y)
    {
        GUIElement* element = layer.HitTest(Vector2f(x, y));
        return element != nullptr ? element->GetName() : "none";
    }

    // Declared before the scope that installs it, so the device is destroyed last and the
    // installed pointer does not outlive it.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

// Goes through a short hand-made list of changes first, then many random ones checked against
// std::set.
TEST_F(GUILayerTest, ChangesApplyInRequestOrderAndTheSetStaysAscending)
{
    GUIElementManager& manager = *GetGUIElementManager();
    EXPECT_EQ(nullptr, manager.GetNodePool()) << "the node pool is made on first use";
    struct Step
    {
        GUIElementManager::ChangeKind kind;
        int32_t id;
    };
    // The steps cover a repeated add (5), a removal of an absent ID (7), an add undone by a
    // removal (11) and a removal undone by an add (3). Only the last request for an ID counts,
    // which leaves -9, 3 and 5.
    const Step steps[] = {
        {GUIElementManager::kAdd, 5},    {GUIElementManager::kAdd, 3},     {GUIElementManager::kAdd, 5},
        {GUIElementManager::kRemove, 7}, {GUIElementManager::kAdd, -9},    {GUIElementManager::kRemove, 3},
        {GUIElementManager::kAdd, 11},   {GUIElementManager::kRemove, 11}, {GUIElementManager::kAdd, 3}};
    for (const Step& step : steps)
        manager.RequestChange(step.kind, step.id);
    EXPECT_TRUE(IDs().empty()) << "nothing changes before the changes are applied";
    manager.ApplyPendingChanges();
    EXPECT_EQ((std::vector<int32_t>{-9, 3, 5}), IDs()) << "added then removed is never in; a second add is one";
    EXPECT_TRUE(manager.GetPendingChanges().empty());
    const FixedBlockPool* pool = manager.GetNodePool();
    ASSERT_NE(nullptr, pool);
    EXPECT_STREQ("mempoolalloc", pool->GetName());
    EXPECT_EQ(kMemPoolAlloc, pool->GetLabel());
    EXPECT_EQ(32u, pool->GetBlockSize());
    // Room for 1024 nodes of 32 bytes.
    EXPECT_EQ(32u * 1024u, pool->GetChunkSize());
    EXPECT_EQ(16, pool->GetChunkAlignment());

    // The balanced tree against a plain set over many changes.
    std::mt19937 random(170);
    const std::vector<int32_t> start = IDs();
    // The model starts from what the set already holds, since -9, 3 and 5 remain from the first
    // half.
    std::set<int32_t> expected(start.begin(), start.end());
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 400; ++i)
        {
            // IDs run from -300 to 299, few enough for 400 changes a round to repeat many of them.
            // Two in three requests are additions, so the set grows while still seeing plenty of
            // removals, some of IDs it does not hold.
            const int32_t id = int32_t(random() % 600) - 300;
            const bool add = random() % 3 != 0;
            manager.RequestChange(add ? GUIElementManager::kAdd : GUIElementManager::kRemove, id);
            if (add)
                expected.insert(id);
            else
                expected.erase(id);
        }
        // Applying once per round puts a whole batch through, duplicates and opposites included,
        // before the walk and the count are compared.
        manager.ApplyPendingChanges();
        ASSERT_EQ(std::vector<int32_t>(expected.begin(), expected.end()), IDs()) << "round " << round;
        ASSERT_EQ(expected.size(), manager.GetCount());
    }
}

TEST_F(GUILayerTest, ElementsEnabledAndDisabledReachTheSetOnlyThroughARender)
{
    GUILayer& layer = MakeLayer();
    FakeGUIElement& a = MakeElement("a", Rectf(0, 0, 10, 10));
    FakeGUIElement& b = MakeElement("b", Rectf(0, 0, 10, 10));
    b.SetEnabled(false);
    EXPECT_TRUE(IDs().empty());
    Render(layer);
    EXPECT_EQ((std::vector<int32_t>{a.GetInstanceID()}), IDs()) << "b was enabled and disabled before the render";
    b.SetEnabled(true);
    // Deactivating the game object takes its element out just as disabling the element does, and
    // waits for a render in the same way.
    a.GetGameObject().Deactivate(0);
    EXPECT_EQ((std::vector<int32_t>{a.GetInstanceID()}), IDs());
    Render(layer);
    EXPECT_EQ((std::vector<int32_t>{b.GetInstanceID()}), IDs());
}

// The elements are made out of z order, so the expected list cannot come from creation order.
TEST_F(GUILayerTest, DrawsByLocalZWithinTheMaskWithSRGBWritesOffThenRestored)
{
    GUILayer& layer = MakeLayer();
    MakeElement("far", Rectf(), 3.0f);
    MakeElement("near", Rectf(), -1.0f);
    MakeElement("middle", Rectf(), 2.0f);
    MakeElement("other layer", Rectf(), 0.0f, 5);
    MakeElement("ignore raycast layer", Rectf(), 2.5f, 2);
    for (bool sRGB : {true, false})
    {
        SCOPED_TRACE(sRGB);
        FakeGUIElement::Draws().clear();
        device.SetSRGBWrite(sRGB);
        Render(layer, ~(1u << 5));
        // No entry ends in " sRGB" in either round: writes are off during the draws even when they
        // were on before, and the check after the list shows that the earlier state comes back.
        EXPECT_EQ((std::vector<std::string>{"near in 1000x500", "middle in 1000x500",
                                            "ignore raycast layer in 1000x500", "far in 1000x500"}),
                  FakeGUIElement::Draws());
        EXPECT_EQ(sRGB, device.GetSRGBWrite());
    }

    // A set ID whose object is gone is skipped, not drawn as null.
    FakeGUIElement::Draws().clear();
    GetGUIElementManager()->RequestChange(GUIElementManager::kAdd, -987654321);
    // Mask 1 lets through layer 0 only, so the element on layer 2 drops out of the list too. The
    // ID without an object enters the set in this same render.
    Render(layer, 1u);
    EXPECT_EQ((std::vector<std::string>{"near in 1000x500", "middle in 1000x500", "far in 1000x500"}),
              FakeGUIElement::Draws());
}

// Calls the step through the camera's hook table instead of RenderGUILayer. The first call draws
// an element that no earlier render had added, so the hook applies pending changes as well.
TEST_F(GUILayerTest, TheCamerasStepDrawsOnlyWithAnEnabledLayer)
{
    GUILayer& layer = MakeLayer();
    MakeElement("a", Rectf());
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    ASSERT_NE(nullptr, hooks.renderGUILayer);
    ShaderPassContext context;
    hooks.renderGUILayer(CameraOf(layer), ~0u, RectInt(0, 0, 200, 100), context);
    EXPECT_EQ((std::vector<std::string>{"a in 200x100"}), FakeGUIElement::Draws());
    layer.SetEnabled(false);
    hooks.renderGUILayer(CameraOf(layer), ~0u, RectInt(0, 0, 200, 100), context);
    // The list is not cleared between the calls, so a size still at 1 means that nothing more was
    // drawn.
    EXPECT_EQ(1u, FakeGUIElement::Draws().size());
    Camera& bare = MakeCamera("no layer");
    hooks.renderGUILayer(bare, ~0u, RectInt(0, 0, 200, 100), context);
    EXPECT_EQ(1u, FakeGUIElement::Draws().size());
}

// Rectangles include their left and bottom edges and exclude the right and top ones: "low" covers
// x from 100 up to but not including 300, and y from 100 up to 200.
TEST_F(GUILayerTest, TheHitTestFindsTheTopMostElementUnderThePoint)
{
    GUILayer& layer = MakeLayer();
    MakeElement("low", Rectf(100, 100, 200, 100), 1.0f);
    MakeElement("high", Rectf(150, 150, 100, 100), 3.0f);
    FakeGUIElement& equalA = MakeElement("equal a", Rectf(600, 100, 100, 100), 2.0f);
    FakeGUIElement& equalB = MakeElement("equal b", Rectf(600, 100, 100, 100), 2.0f);
    MakeElement("on layer 2", Rectf(800, 300, 100, 100), 9.0f, 2);
    MakeElement("under layer 2", Rectf(800, 300, 100, 100), 0.0f);
    MakeElement("masked", Rectf(0, 400, 50, 50), 0.0f, 7);
    CameraOf(layer).SetCullingMask(~(1u << 7));
    // Needed only to bring the elements into the set; with no render a hit test would find none of
    // them.
    Render(layer);
    // Worked out from the objects, as the order of creation need not be the order of the instance
    // IDs.
    const char* smallerID = equalA.GetInstanceID() < equalB.GetInstanceID() ? "equal a" : "equal b";
    struct Case
    {
        const char* what;
        float x, y;
        const char* hit;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At (200, 175) both "low" and "high" contain the point and z 3 wins over z 1. At (850, 350)
    // the element with z 9 is passed over for its layer, and the one with z 0 beneath it is found.
    const Case cases[] = {
        {"overlap: the larger z", 200, 175, "high"},
        {"the lower alone", 120, 120, "low"},
        {"left and bottom edges are in", 100, 100, "low"},
        {"the right edge is out", 300, 120, "none"},
        {"the top edge is out", 120, 200, "none"},
        {"equal z: the smaller instance ID", 650, 150, smallerID},
        {"layer 2 is drawn but never hit", 850, 350, "under layer 2"},
        {"outside the culling mask", 10, 410, "none"},
        {"NaN", nan, 150, "none"},
        {"left of the screen", -1, 150, "none"},
        {"at the screen's width", 1000, 150, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, Hit(layer, c.x, c.y)) << c.what;
}

TEST_F(GUILayerTest, TheHitTestUsesTheViewportAndTheSetAsTheLastRenderLeftIt)
{
    GUILayer& layer = MakeLayer();
    // The right half of the screen: its viewport point times the screen's
    // size is what the elements' rectangles are tested with.
    CameraOf(layer).SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    MakeElement("lower left", Rectf(0, 0, 500, 250));
    Render(layer);
    EXPECT_EQ("none", Hit(layer, 400, 100)) << "outside the camera's viewport";
    EXPECT_EQ("lower left", Hit(layer, 600, 100)) << "viewport x 0.2: screen x 200";
    EXPECT_EQ("none", Hit(layer, 800, 100)) << "viewport x 0.6: screen x 600";

    FakeGUIElement& late = MakeElement("late", Rectf(0, 0, 1000, 500), 5.0f);
    EXPECT_EQ("lower left", Hit(layer, 600, 100)) << "enabled after the render: not in the set yet";
    Render(layer);
    EXPECT_EQ("late", Hit(layer, 600, 100));
    // The removal is only queued, so the ID stays in the set. Destroying the object next leaves an
    // ID that resolves to nothing, and the search goes on to the element below.
    late.SetEnabled(false);
    EXPECT_EQ("late", Hit(layer, 600, 100)) << "the hit test applies no change";
    DestroyObjectChecked(&late.GetGameObject());
    EXPECT_EQ("lower left", Hit(layer, 600, 100)) << "an ID whose object is gone is skipped";

    GUILayer* loose = NewTestObject<GUILayer>();
    EXPECT_EQ(nullptr, loose->HitTest(Vector2f(600, 100))) << "no camera: nothing";
    DestroySingleObject(loose);
}
} // namespace guilayertest
