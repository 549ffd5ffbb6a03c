/*
 * Follows mesh renderers from their game objects through the renderer scene, the per-frame
 * transform update and the render node queue to recorded draws. A filter pushes its mesh into the
 * renderer, the update writes matrices and boxes, and nodes are then filled from these on the main
 * thread or by jobs. Much of the state is global (scene, update manager, graphics caps, callbacks,
 * job queue), so tests take out again what they install. Nodes hold counted references on mesh,
 * material and property data, and the queue must be reset before those counts fall back to where
 * they started.
 */
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderingData.h"
#include "Runtime/Graphics/RendererNodeBase.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Game objects with mesh filters and renderers over meshes of the test's
// own, on the recording device, in the global renderer scene.
class MeshRendererTest : public RendererObjectsTest
{
protected:
    void SetUp() override
    {
        RendererObjectsTest::SetUp();
        // Starts from default caps, so that nothing set by an earlier test is left in the global
        // record.
        GetGraphicsCaps() = GraphicsCaps();
        // Bits 1, 2 and 7 are the normal, colour and tangent. The meshes made here have positions
        // alone, so the device's defaults stand in for these channels.
        GetGraphicsCaps().defaultVertexChannels = 0x86;
    }
    void TearDown() override
    {
        // The base class's teardown still sees the caps the test ran with; they are reset after it
        // for whichever test comes next.
        RendererObjectsTest::TearDown();
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A unit quad per sub-mesh, sub-mesh s at x = 2s.
    Mesh& MakeMesh(uint32_t subMeshes = 1)
    {
        Mesh* mesh =
            static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        // Remembered by instance ID, not by pointer, because some tests destroy the mesh
        // themselves and a pointer would then dangle.
        m_Objects.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> positions;
        for (uint32_t s = 0; s < subMeshes; ++s)
            for (Vector3f corner : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)})
                positions.push_back(corner + Vector3f(2.0f * s, 0, 0));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // The sub-meshes must exist before SetIndices below addresses them by number.
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            // Four vertices per quad: sub-mesh 2 starts at vertex 8 and its triangles are 8, 9, 10
            // and 8, 10, 11.
            const uint16_t b = uint16_t(4 * s);
            const uint16_t indices[] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
            mesh->SetIndices(indices, 6, s, kMeshTopologyTriangles, Mesh::kIndices16Bit);
        }
        // The tests take local boxes from here. With five sub-meshes the mesh's box runs from x =
        // 0 to x = 9, as the last quad starts at 8.
        mesh->RecalculateBounds();
        return *mesh;
    }

    // A game object with a recorder, a filter showing the mesh and a renderer.
    MeshRenderer& MakeShown(const char* name, Mesh* mesh)
    {
        GameObject& gameObject =
            Make(name, {&g_TestRecorderType, &TypeRecords::MeshFilter, &TypeRecords::MeshRenderer});
        // An ID of 0 means no mesh, so scene tests that do not draw can pass null.
        gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        return *gameObject.QueryComponent<MeshRenderer>();
    }

    static RendererScene& Scene() { return *GetRendererScene(); }
    static RendererUpdateManager& Manager() { return GetRendererUpdateManager(); }

    // One frame's batched update.
    static void NextFrame()
    {
        // The frame index goes up first, so the update counts as a new frame. Calling
        // UpdateAllJobified without this step repeats the update within the same frame, which the
        // previous-matrix test relies on.
        Manager().IncrementFrameIndex();
        Manager().UpdateAllJobified(Scene());
    }

    static bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        // Compares element by element with an absolute tolerance, which suits the small positions
        // used in these tests.
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
                return false;
        return true;
    }

    RecordingGfxDevice device;
    // Declared after the device it points to. Members are destroyed in reverse order, so the
    // device is uninstalled before it goes away.
    ScopedGfxDevice installed{&device};
};

// --- Scene registration ------------------------------------------------------

TEST_F(MeshRendererTest, EnabledRenderersOnActiveGameObjectsAreInTheScene)
{
    // No mesh is needed: being in the scene depends on the enabled flag and the active game
    // object.
    MeshRenderer& renderer = MakeShown("r", nullptr);
    EXPECT_TRUE(renderer.IsInScene());
    // The handle is an index into the scene's node array, and the node points back at its
    // renderer.
    EXPECT_EQ(Scene().GetNodes()[renderer.GetSceneHandle()].renderer, &renderer);
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    renderer.SetEnabled(true);
    EXPECT_TRUE(renderer.IsInScene());

    renderer.GetGameObject().SetActive(false);
    EXPECT_FALSE(renderer.IsInScene());
    // Enabled on an inactive game object: still out.
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsInScene());
    // The renderer was enabled while its game object was inactive. Activation alone has to bring
    // it in, with no further SetEnabled call.
    renderer.GetGameObject().SetActive(true);
    EXPECT_TRUE(renderer.IsInScene());
}

TEST_F(MeshRendererTest, RemovingAVisibleRendererReportsItInvisible)
{
    MeshRenderer& seen = MakeShown("seen", nullptr);
    MeshRenderer& unseen = MakeShown("unseen", nullptr);
    seen.BecameVisible();
    EXPECT_TRUE(seen.IsVisibleInScene());
    // Drops the events of the setup, so that what is left comes from the two disabling calls.
    TestEvents().clear();
    seen.SetEnabled(false);
    // This one was not reported visible, so its removal must not send the message.
    unseen.SetEnabled(false);
    EXPECT_EQ(TestEventsStartingWith("OnBecame"), (std::vector<std::string>{"OnBecameInvisible:seen"}));
    EXPECT_FALSE(seen.IsVisibleInScene());
}

TEST_F(MeshRendererTest, ARendererAddedWhileTheSceneIsLockedEntersWhenTheLockEnds)
{
    MeshRenderer& renderer = MakeShown("r", nullptr);
    renderer.SetEnabled(false);
    Scene().SetLocked(true);
    renderer.SetEnabled(true);
    // -1 is the handle of a renderer outside the scene. While the lock holds, the addition waits
    // and the node array does not change.
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    Scene().SetLocked(false);
    Scene().ApplyPendingChanges();
    // Asserted, because the next line uses the handle as an array index and -1 would read outside
    // the nodes.
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_EQ(Scene().GetNodes()[renderer.GetSceneHandle()].renderer, &renderer);
}

TEST_F(MeshRendererTest, OneHierarchyWatchServesAllRenderersOfAGameObject)
{
    // The watch resets the sorting group of a renderer whose parent changes.
    GameObject& gameObject = Make("both", {&TypeRecords::MeshRenderer});
    MeshRenderer& mesh = *gameObject.QueryComponent<MeshRenderer>();
    // A second renderer past the one-renderer rule of the utilities.
    SpriteRenderer& sprite = *static_cast<SpriteRenderer*>(
        Object::AllocateInstanceID(ProduceObject<SpriteRenderer>(kMemBaseObject, kCreateObjectDefault)));
    gameObject.AddComponentInternal(&sprite);
    // Both renderers are now in the scene on one game object, which is the state the single watch
    // has to serve.
    ASSERT_TRUE(sprite.IsInScene());
    Transform& parent = TransformOf(Make("parent"));
    // Sets a sorting group, then moves the game object between the parent and no parent, so that
    // each call is a real change of parent. If the watch is active the group comes back as none,
    // otherwise it stays 5.
    auto reparentResets = [&]
    {
        mesh.SetSortingGroupID(5, 0);
        TransformOf(gameObject).SetParent(TransformOf(gameObject).GetParent() == nullptr ? &parent : nullptr, false);
        return mesh.GetSortingGroupID(0) == kSortingGroupIDNone;
    };
    EXPECT_TRUE(reparentResets());
    sprite.SetEnabled(false);
    // The sprite has left but the mesh renderer has not, so the watch has to survive the first
    // removal.
    EXPECT_TRUE(reparentResets());
    mesh.SetEnabled(false);
    // With both renderers out of the scene nothing watches the hierarchy any more, and the group
    // set in the lambda stays.
    EXPECT_FALSE(reparentResets());
    mesh.SetEnabled(true);
    EXPECT_TRUE(reparentResets());
}

TEST_F(MeshRendererTest, TheSceneEntryFollowsMessagesLayersAndShadowMode)
{
    MeshRenderer& renderer = MakeShown("r", nullptr);
    // Looks the node up afresh at each use, since the handle can change when the renderer leaves
    // the scene and enters again.
    auto entry = [&]() -> SceneNode& { return Scene().GetNodes()[renderer.GetSceneHandle()]; };
    // The shadow mode sits in the top bits of the flags, so the shift alone yields it. A new
    // renderer starts with mode 1.
    EXPECT_EQ(entry().flags >> SceneNode::kShadowCastingShift, 1u);
    EXPECT_EQ(entry().sceneCullingMask, ~uint64_t(0));

    // Supported messages are a mask indexed by message ID. The scene node keeps one bit of its own
    // for this message, and it must follow the mask both ways.
    const uint32_t willRender = 1u << kOnWillRenderObject.messageID;
    renderer.SupportedMessagesDidChange(willRender);
    EXPECT_NE(entry().flags & SceneNode::kWillRenderObjectBit, 0u);
    renderer.SupportedMessagesDidChange(0);
    EXPECT_EQ(entry().flags & SceneNode::kWillRenderObjectBit, 0u);

    renderer.SetCastShadows(2);
    // The mode is checked after the renderer has left and entered again, when its node has been
    // filled in anew.
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_EQ(entry().flags >> SceneNode::kShadowCastingShift, 2u);

    renderer.GetGameObject().SetLayer(9);
    EXPECT_EQ(entry().layer, 9);
    // Cleared by hand, so that the full mask afterwards can be credited to the message.
    entry().sceneCullingMask = 0;
    MessageData data;
    renderer.SendMessage(kOnCullSceneChanged, data);
    EXPECT_EQ(entry().sceneCullingMask, ~uint64_t(0));
}

// A root attached to a scene gives every renderer under it, depth first,
// the scene's culling mask; renderers elsewhere keep theirs.
TEST_F(MeshRendererTest, ARootAttachedToASceneGivesItsHierarchyTheScenesCullingMask)
{
    MeshRenderer& root = MakeShown("root", nullptr);
    MeshRenderer& child = MakeShown("child", nullptr);
    MeshRenderer& grandchild = MakeShown("grandchild", nullptr);
    MeshRenderer& elsewhere = MakeShown("elsewhere", nullptr);
    // Builds the chain root, child, grandchild. The grandchild shows that the walk goes deeper
    // than direct children.
    TransformOf(child.GetGameObject()).SetParent(&TransformOf(root.GetGameObject()), false);
    TransformOf(grandchild.GetGameObject()).SetParent(&TransformOf(child.GetGameObject()), false);
    struct Case
    {
        MeshRenderer* renderer;
        uint64_t mask;
    };
    const Case cases[] = {{&root, ~uint64_t(0)}, {&child, ~uint64_t(0)}, {&grandchild, ~uint64_t(0)}, {&elsewhere, 0}};
    // Clears the four masks first, so a full mask afterwards has to come from the callback. The
    // renderer outside the hierarchy is expected to keep its 0.
    for (const Case& c : cases)
        Scene().GetNodes()[c.renderer->GetSceneHandle()].sceneCullingMask = 0;
    EngineCallbacks::Get().rootAddedToScene.Invoke(root.GetGameObject());
    for (const Case& c : cases)
        EXPECT_EQ(Scene().GetNodes()[c.renderer->GetSceneHandle()].sceneCullingMask, c.mask)
            << c.renderer->GetGameObject().GetName();
}

// --- Per-type update ------------------------------------------------------------

TEST_F(MeshRendererTest, RowsWithEqualCallbacksShareASystem)
{
    RendererUpdateManager& manager = Manager();
    const RendererUpdateManager::Row& mesh = manager.GetRow(kRendererTypeMesh);
    const RendererUpdateManager::Row& sprite = manager.GetRow(kRendererTypeSprite);
    // -1 would mean that the row got no system from the dispatch.
    EXPECT_NE(mesh.systemID, -1);
    EXPECT_NE(mesh.systemID, sprite.systemID);

    // Types 5 and 6 with the mesh renderer's callbacks share its system.
    for (int32_t type : {5, 6})
        manager.RegisterType(type, mesh.updateTransforms, mesh.prepareBatch, mesh.prepareSingle, mesh.integrate);
    EXPECT_EQ(manager.GetRow(5).systemID, mesh.systemID);
    // A row that borrows a system does not own it. Unregistering types 5 and 6 below must
    // therefore leave the mesh renderer's system in place.
    EXPECT_EQ(manager.GetRow(5).ownsSystem, 0);
    EXPECT_EQ(manager.GetRow(6).systemID, mesh.systemID);
    manager.UnregisterType(5);
    manager.UnregisterType(6);
    EXPECT_EQ(mesh.ownsSystem, 1);
    // Kind 8 is among the kinds every row's system takes.
    EXPECT_NE(manager.GetForcedChangeMask() & (1u << mesh.systemID), 0u);
}

TEST_F(MeshRendererTest, AFullDispatchLeavesTheTypeWithoutASystem)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<TransformChangeSystemID> taken;
    {
        // The loop ends with a registration that fails. This capture takes that message, so the
        // one checked later comes from the manager alone.
        LogCapture quiet;
        // Registers until the dispatch returns -1, which fills whatever slots are left beside
        // those already in use, up to 32 in total.
        for (TransformChangeSystemID id; (id = dispatch.RegisterSystem(kTransformChangePosition)) != -1;)
            taken.push_back(id);
    }
    LogCapture log;
    // A manager of the test's own, so the failed registration leaves the global rows alone.
    RendererUpdateManager local;
    local.RegisterType(
        7, [](void*, uint32_t, const TransformAccess*, uint32_t) {}, &PrepareRendererBatchJobData,
        &PrepareRendererSingleJobData, &IntegrateRendererJobData);
    EXPECT_NE(log.Text().find("Only up to 32 systems are supported in TransformChangeDispatch"), std::string::npos);
    EXPECT_EQ(local.GetRow(7).systemID, -1);
    EXPECT_EQ(local.GetRow(7).ownsSystem, 0);
    // The dispatch is global, so the slots are given back. Otherwise later tests would find it
    // full.
    for (TransformChangeSystemID& id : taken)
        dispatch.UnregisterSystem(id);
}

// Traces x over the frames: 1 and then 2 within the first, so the previous matrix stays at 1; then
// 3 in the second, with 2 as the previous; then no move, and both are 3.
TEST_F(MeshRendererTest, ThePreviousMatrixFollowsTheFrames)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    Transform& transform = TransformOf(renderer.GetGameObject());
    const TransformInfo& info = renderer.GetCachedTransformInfo();

    transform.SetLocalPositionAndNotify(Vector3f(1, 0, 0));
    NextFrame();
    // A copy, because info refers to the renderer's live record and later updates overwrite it.
    const Matrix4x4f first = info.worldMatrix;
    EXPECT_FLOAT_EQ(first.Get(0, 3), 1.0f);
    // Just entered: no motion.
    EXPECT_TRUE(SameMatrix(info.prevWorldMatrix, first));

    // A second update in the same frame leaves the previous matrix.
    transform.SetLocalPositionAndNotify(Vector3f(2, 0, 0));
    Manager().UpdateAllJobified(Scene());
    EXPECT_FLOAT_EQ(info.worldMatrix.Get(0, 3), 2.0f);
    EXPECT_TRUE(SameMatrix(info.prevWorldMatrix, first));

    // Moved in the next frame: the previous matrix is the last frame's.
    transform.SetLocalPositionAndNotify(Vector3f(3, 0, 0));
    NextFrame();
    EXPECT_FLOAT_EQ(info.worldMatrix.Get(0, 3), 3.0f);
    EXPECT_FLOAT_EQ(info.prevWorldMatrix.Get(0, 3), 2.0f);

    // Not moved for a frame: previous = current at the next sync.
    NextFrame();
    EXPECT_TRUE(SameMatrix(info.prevWorldMatrix, info.worldMatrix));
    const Matrix4x4f bottom = info.worldMatrix;
    // The bottom row stays 0 and 1 in the checked places, as in a matrix without projection.
    EXPECT_EQ(bottom.Get(3, 0), 0.0f);
    EXPECT_EQ(bottom.Get(3, 3), 1.0f);
}

// The renderers that stop moving are found through their scene nodes, which
// move when an earlier node leaves; a removal that waits for the lock leaves
// the node in place.
TEST_F(MeshRendererTest, RenderersThatStopMovingGetThePreviousMatrixWhereverTheirNodeWent)
{
    for (bool locked : {false, true})
    {
        SCOPED_TRACE(locked ? "removed while locked" : "removed");
        Mesh& mesh = MakeMesh();
        MeshRenderer* renderers[4];
        for (MeshRenderer*& renderer : renderers)
            renderer = &MakeShown("r", &mesh);
        // Lets the renderers settle after entering, so the moves below are seen as motion from a
        // known frame.
        NextFrame();
        // All but the first move in this frame; then the first leaves, and
        // the last node takes its place unless the scene is locked.
        for (int i = 1; i < 4; ++i)
            TransformOf(renderers[i]->GetGameObject()).SetLocalPositionAndNotify(Vector3f(float(i), 0, 0));
        NextFrame();
        // The lock is taken after the update and before the removal, so the removal waits and the
        // node array keeps its order.
        if (locked)
            Scene().SetLocked(true);
        renderers[0]->SetEnabled(false);
        // Without the lock the last node, renderer 3, has moved into slot 0. With it, renderer 0
        // still sits there although it is disabled. The search for stopped renderers has to cope
        // with both.
        EXPECT_EQ(Scene().GetNodes()[0].renderer, locked ? renderers[0] : renderers[3]);
        // The moves of the last frame must still show as motion here, or the check after the next
        // frame would prove nothing.
        for (int i = 1; i < 4; ++i)
            EXPECT_FALSE(SameMatrix(renderers[i]->GetCachedTransformInfo().prevWorldMatrix,
                                    renderers[i]->GetCachedTransformInfo().worldMatrix))
                << i;

        // Nothing moves: each moved renderer's previous matrix becomes its current one.
        NextFrame();
        for (int i = 1; i < 4; ++i)
        {
            const TransformInfo& info = renderers[i]->GetCachedTransformInfo();
            EXPECT_TRUE(SameMatrix(info.prevWorldMatrix, info.worldMatrix)) << i;
            // x still equals the index: catching up the previous matrix must not disturb the
            // current one.
            EXPECT_FLOAT_EQ(info.worldMatrix.Get(0, 3), float(i));
        }
        if (locked)
        {
            // Unlocks and carries out the waiting removal, so that the disabling below acts on an
            // unlocked scene.
            Scene().SetLocked(false);
            Scene().ApplyPendingChanges();
        }
        // Out of the scene before the next round.
        for (MeshRenderer* renderer : renderers)
            renderer->SetEnabled(false);
    }
}

TEST_F(MeshRendererTest, RenderersThatStopMovingAreFoundAnywhereInALargerScene)
{
    // More nodes than one block of the scan, and a part block: stopped
    // renderers at a block's ends, inside one and in the last; two keep
    // moving.
    constexpr int kCount = 150;
    Mesh& mesh = MakeMesh();
    MeshRenderer* renderers[kCount];
    for (MeshRenderer*& renderer : renderers)
        renderer = &MakeShown("r", &mesh);
    // Settles the new renderers first; the moves that follow then count as motion.
    NextFrame();
    // With blocks of 64, the 150 nodes are two full blocks and 22 more. 0 and 63 are the ends of
    // the first, 64 opens the second, 100 lies inside it and 149 is the very last node.
    const int stopping[] = {0, 63, 64, 100, 149};
    // One in the first block and one in the second, so a block that holds stopped renderers also
    // holds one that must not be treated as stopped.
    const int moving[] = {3, 70};
    // x repeats the index and y tells which move arrived last: 0 for none, 1 for the first, 2 for
    // the second.
    auto move = [&](const int* indices, size_t count, float y)
    {
        for (size_t i = 0; i < count; ++i)
            TransformOf(renderers[indices[i]]->GetGameObject())
                .SetLocalPositionAndNotify(Vector3f(float(indices[i]), y, 0));
    };
    move(stopping, std::size(stopping), 1.0f);
    move(moving, std::size(moving), 1.0f);
    NextFrame();
    // Just these two move again. The five others stopped a frame ago and are due for the update of
    // their previous matrix.
    move(moving, std::size(moving), 2.0f);
    NextFrame();
    for (int i = 0; i < kCount; ++i)
    {
        const TransformInfo& info = renderers[i]->GetCachedTransformInfo();
        const bool keepsMoving = std::find(std::begin(moving), std::end(moving), i) != std::end(moving);
        const bool stopped = std::find(std::begin(stopping), std::end(stopping), i) != std::end(stopping);
        // Renderers that stopped and those that did not move at all both end with equal matrices;
        // the two that keep moving must not.
        EXPECT_EQ(!keepsMoving, SameMatrix(info.prevWorldMatrix, info.worldMatrix)) << i;
        EXPECT_FLOAT_EQ(info.worldMatrix.Get(1, 3), keepsMoving ? 2.0f : stopped ? 1.0f : 0.0f) << i;
    }
    for (MeshRenderer* renderer : renderers)
        renderer->SetEnabled(false);
}

// Reading one renderer's box between frames recomputes it on the spot but must not mark the
// transform as handled, or the batched update would pass it by and the scene's own box would go
// stale.
TEST_F(MeshRendererTest, ASingleUpdateLeavesTheChangedBitForTheBatchedOne)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    NextFrame();
    Transform& transform = TransformOf(renderer.GetGameObject());
    transform.SetLocalPositionAndNotify(Vector3f(5, 0, 0));
    // The unit quad's centre lies at x = 0.5, so a position of 5 gives 5.5 with no batched update
    // in between.
    EXPECT_FLOAT_EQ(renderer.GetWorldAABB().m_Center.x, 5.5f);
    transform.SetLocalPositionAndNotify(Vector3f(6, 0, 0));
    // Still changed: read again, recomputed again.
    EXPECT_FLOAT_EQ(renderer.GetWorldAABB().m_Center.x, 6.5f);
    // The batched update still visits it and fills the scene's box.
    Scene().GetBounds()[renderer.GetSceneHandle()] = AABB(Vector3f(-1, -1, -1), Vector3f(0, 0, 0));
    NextFrame();
    // A wrong box was planted in the scene above. Its replacement proves that the batched update
    // still counted this renderer as changed.
    EXPECT_FLOAT_EQ(Scene().GetBounds()[renderer.GetSceneHandle()].m_Center.x, 6.5f);
    // Now current: a read changes nothing.
    renderer.GetCachedTransformInfo().worldAABB = kZeroAABB;
    // The planted zero box comes back as it is: with nothing changed, the getter returns the
    // cached box and does not recompute it.
    EXPECT_EQ(renderer.GetWorldAABB().m_Center.x, 0.0f);
}

TEST_F(MeshRendererTest, WorldBoundsUseTheAbsoluteColumns)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    Transform& transform = TransformOf(renderer.GetGameObject());
    // The quaternion (0, 0, s, s) with s = sqrt(0.5) is a quarter turn about z.
    const float s = std::sqrt(0.5f);
    transform.SetLocalPositionAndNotify(Vector3f(1, 2, 3));
    transform.SetLocalRotationAndNotify(Quaternionf(0, 0, s, s));
    transform.SetLocalScaleAndNotify(Vector3f(2, 4, 1));
    NextFrame();
    const Matrix4x4f& m = renderer.GetCachedTransformInfo().worldMatrix;
    const AABB& local = mesh.GetLocalAABB();
    Vector3f extent;
    // A rotated box's extent along a world axis is the sum of the local extents, each weighted by
    // the absolute matrix element. Without the absolute values, the turn's negative element would
    // shrink or negate an extent.
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(m.Get(r, 0)) * local.m_Extent.x + std::fabs(m.Get(r, 1)) * local.m_Extent.y +
                    std::fabs(m.Get(r, 2)) * local.m_Extent.z;
    // The centre goes through the full matrix: (0.5, 0.5, 0) scales to (1, 2, 0), turns to (-2, 1,
    // 0) and moves by (1, 2, 3) to (-1, 3, 3).
    const AABB expected(m.MultiplyPoint3(local.m_Center), extent);
    EXPECT_TRUE(SameBox(renderer.GetCachedTransformInfo().worldAABB, expected));
    EXPECT_TRUE(SameBox(Scene().GetBounds()[renderer.GetSceneHandle()], expected));
    // Quarter turn: x extent 0.5 x 2 lands on y, y extent 0.5 x 4 on x.
    EXPECT_TRUE(SameBox(expected, AABB(Vector3f(-1, 3, 3), Vector3f(2, 1, 0))));
}

TEST_F(MeshRendererTest, TheBatchedUpdateOnWorkersWritesEveryRenderersBounds)
{
    Mesh& mesh = MakeMesh();
    std::vector<MeshRenderer*> renderers;
    // Each renderer gets its own x, so a box written to another renderer's slot shows up as a
    // wrong centre.
    for (int i = 0; i < 300; ++i)
    {
        renderers.push_back(&MakeShown(("r" + std::to_string(i)).c_str(), &mesh));
        TransformOf(renderers.back()->GetGameObject()).SetLocalPositionAndNotify(Vector3f(float(i), 0, 0));
    }
    CreateJobQueue("Corva Job System", "Worker Thread", 4);
    NextFrame();
    // The boxes are read after the queue is gone, when no worker is left to write them.
    DestroyJobQueue();
    for (int i = 0; i < 300; ++i)
    {
        // Looked up through the handle, since the scene's boxes are indexed by handle and not by
        // the order of creation.
        const AABB& box = Scene().GetBounds()[renderers[i]->GetSceneHandle()];
        ASSERT_FLOAT_EQ(box.m_Center.x, float(i) + 0.5f) << "renderer " << i;
        ASSERT_FLOAT_EQ(renderers[i]->GetCachedTransformInfo().worldAABB.m_Center.x, float(i) + 0.5f);
    }
}

// --- Mesh filter and renderer ----------------------------------------------------

TEST_F(MeshRendererTest, TheFilterPushesItsMeshIntoTheRenderer)
{
    Mesh& mesh = MakeMesh();
    // No renderer yet: the filter must hold its mesh and send its message without one.
    GameObject& gameObject = Make("r", {&g_TestRecorderType, &TypeRecords::MeshFilter});
    MeshFilter& filter = *gameObject.QueryComponent<MeshFilter>();
    TestEvents().clear();
    filter.SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(TestEventsStartingWith("OnMeshFilterChanged"), (std::vector<std::string>{"OnMeshFilterChanged:r"}));

    // Added after the filter: it gets the mesh at once.
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(gameObject, &TypeRecords::MeshRenderer));
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
    EXPECT_TRUE(renderer.IsLinkedToMesh());
    // The link brings the mesh's box along, so the renderer's bounds hold before any frame update
    // has run.
    EXPECT_TRUE(SameBox(renderer.GetCachedTransformInfo().localAABB, mesh.GetLocalAABB()));

    filter.SetSharedMesh(0);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_FALSE(renderer.IsLinkedToMesh());
    // With the mesh gone the local box falls back to zero; the old one would keep describing
    // geometry that is no longer shown.
    EXPECT_TRUE(SameBox(renderer.GetCachedTransformInfo().localAABB, kZeroAABB));
    RenderNodeQueue queue(kMemRenderer);
    queue.Reset(1);
    // -1 means that no node was made, even though the queue has room for one. A caller has to
    // expect this from a renderer without a mesh.
    EXPECT_EQ(renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr}), -1);
}

// A static batch is a range of sub-meshes, given as first and count. The range decides which boxes
// are merged into the local one, and a count of 0 means that the renderer is not batched.
TEST_F(MeshRendererTest, StaticBatchRangesChooseTheLocalBoundsAndTheMeshID)
{
    // Five quads with a gap between neighbours: sub-mesh 3 covers x from 6 to 7, and the whole
    // mesh 0 to 9.
    Mesh& mesh = MakeMesh(5);
    MeshRenderer& renderer = MakeShown("r", &mesh);
    EXPECT_EQ(renderer.GetStaticBatchMeshID(), 0);
    struct Case
    {
        uint16_t first;
        uint16_t count;
        AABB expected;
    };
    // In the third row x from 4 to 9 gives centre 6.5 and extent 2.5. The last row asks for
    // sub-meshes 4 to 12 of a mesh with five, so sub-mesh 4 alone is left.
    const Case cases[] = {
        {0, 0, mesh.GetLocalAABB()},
        {3, 1, mesh.GetSubMesh(3).localAABB},
        // Sub-meshes 2 to 4: x from 4 to 9.
        {2, 3, AABB(Vector3f(6.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0))},
        // Past the mesh's sub-meshes only those it has count.
        {4, 9, mesh.GetSubMesh(4).localAABB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        renderer.SetStaticBatchInfo(c.first, c.count);
        renderer.UpdateLocalAABB();
        EXPECT_TRUE(SameBox(renderer.GetCachedTransformInfo().localAABB, c.expected));
        // The mesh ID marks a batched renderer; without a range it stays 0 even though a mesh is
        // linked.
        EXPECT_EQ(renderer.GetStaticBatchMeshID(), c.count != 0 ? mesh.GetInstanceID() : 0);
    }
}

TEST_F(MeshRendererTest, ADestroyedMeshLeavesNothingBehind)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    // The same mesh serves as the main one and as the additional streams, so one destruction has
    // to clear both cached pointers.
    renderer.SetAdditionalVertexStreams(mesh.GetInstanceID());
    ASSERT_EQ(renderer.GetCachedAdditionalStreamsMesh(), &mesh);
    DestroySingleObject(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetCachedAdditionalStreamsMesh(), nullptr);
    // The renderer must also leave the mesh's list of users. Together with the zero box this makes
    // it look like a renderer that had no mesh to begin with.
    EXPECT_FALSE(renderer.IsLinkedToMesh());
    EXPECT_TRUE(SameBox(renderer.GetCachedTransformInfo().localAABB, kZeroAABB));
}

// --- Render nodes ------------------------------------------------------------------

TEST_F(MeshRendererTest, ANodeCarriesTheMeshAndDrawsTheLastSubMeshForExtraMaterials)
{
    Mesh& mesh = MakeMesh(2);
    MeshRenderer& renderer = MakeShown("r", &mesh);
    // Three materials on two sub-meshes, so the third has no sub-mesh of its own.
    renderer.SetMaterialCount(3);
    NextFrame();
    RenderNodeQueue queue(kMemRenderer);
    queue.Reset(1);
    ASSERT_EQ(renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.25f, 0, nullptr}), 0);
    RenderNode& node = queue.GetNodes()[0];
    // Nothing uploaded the mesh before this point: filling the node on the main thread did it.
    EXPECT_FALSE(mesh.IsDirty());
    EXPECT_EQ(node.batchingKey, mesh.GetMeshID());
    EXPECT_EQ(node.batchingFlags, 3u);
    EXPECT_EQ(node.lodFade, 0.25f);
    EXPECT_EQ(node.instanceID, renderer.GetInstanceID());
    EXPECT_EQ(node.baseRenderer, &renderer);
    EXPECT_EQ(node.materialCount, 3);
    ASSERT_NE(node.render, nullptr);
    ASSERT_NE(node.cleanup, nullptr);

    device.draws.clear();
    // Draw 1 has its own sub-mesh. Draw 2 is past the end and falls back to the last one, so both
    // must record the same index range.
    for (uint32_t subMesh : {1u, 2u})
    {
        RenderNodeDrawArgs args{subMesh, 1u};
        node.render(queue.GetNodes(), 0, &args);
    }
    ASSERT_EQ(device.draws.size(), 2u);
    ASSERT_EQ(device.draws[0].ranges.size(), 1u);
    EXPECT_EQ(device.draws[1].ranges[0].firstIndexByte, device.draws[0].ranges[0].firstIndexByte);
    EXPECT_EQ(device.draws[1].ranges[0].indexCount, 6u);
    // The second quad's indices lie behind the first quad's in the buffer. A start of 0 would mean
    // that the fallback went to the first sub-mesh.
    EXPECT_NE(device.draws[0].ranges[0].firstIndexByte, 0u);

    // A renderer's own properties reach the device before the draw.
    EXPECT_EQ(device.CountOf("SetShaderPropertiesShared"), 0u);
    renderer.GetOrCreateCustomProperties();
    // The node is filled anew, because the earlier one was filled before the renderer had
    // properties.
    queue.Reset(1);
    renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr});
    device.calls.clear();
    RenderNodeDrawArgs args{0u, 1u};
    queue.GetNodes()[0].render(queue.GetNodes(), 0, &args);
    const std::vector<std::string> order = device.CallsNamed({"SetShaderPropertiesShared", "DrawBuffers"});
    ASSERT_EQ(order.size(), 2u);
    // Compares the beginning of the recorded text, so whatever the device records behind the
    // call's name does not matter.
    EXPECT_EQ(order[0].rfind("SetShaderPropertiesShared", 0), 0u);
    EXPECT_EQ(order[1].rfind("DrawBuffers", 0), 0u);
    renderer.ReleaseCustomProperties();

    // Statically batched: flags 1 only.
    renderer.SetStaticBatchInfo(0, 2);
    queue.Reset(1);
    renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr});
    EXPECT_EQ(queue.GetNodes()[0].batchingFlags, 1u);
}

// A node list of two meshes in runs, drawn with dynamic batching: each run
// of one mesh becomes one batch of that mesh's own sub-mesh vertices, and a
// run of one node draws alone from its mesh's buffers.
TEST_F(MeshRendererTest, ANodeListBatchesEachRunOfOneMeshFromItsOwnVertices)
{
    Mesh& a = MakeMesh();
    Mesh& b = MakeMesh(2);
    struct Shown
    {
        Mesh* mesh;
        float x;
        uint32_t subMesh;
    };
    // Three runs come out of this: two nodes of the first mesh, two of the second with its
    // sub-mesh 1, and a single one of the first mesh again. The last must not join the first run,
    // as the order of the list is kept.
    const Shown shown[] = {{&a, 10, 0}, {&a, 20, 0}, {&b, 30, 1}, {&b, 40, 1}, {&a, 50, 0}};
    std::vector<MeshRenderer*> renderers;
    for (const Shown& s : shown)
    {
        MeshRenderer& renderer = MakeShown("r", s.mesh);
        renderer.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(s.x, 0, 0));
        renderers.push_back(&renderer);
    }
    // The nodes take their matrices from the renderers' cached transforms, so a frame's update has
    // to come before they are filled.
    NextFrame();
    RenderNodeQueue queue(kMemRenderer);
    queue.Reset(5);
    std::vector<uint32_t> indices;
    std::vector<uint32_t> subMeshes;
    for (int32_t i = 0; i < 5; ++i)
    {
        // Each request names its own slot, and the returned index confirms that the nodes lie in
        // the order of the list.
        ASSERT_EQ(
            renderers[size_t(i)]->FillRenderNode(queue, RenderNodeRequest{renderers[size_t(i)], 0.0f, i, nullptr}), i);
        indices.push_back(uint32_t(i));
        subMeshes.push_back(shown[i].subMesh);
    }
    // The batches' vertices are written by jobs into a dynamic-VBO frame of the test's own.
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
    device.draws.clear();
    queue.GetNodes()[0].renderList(queue.GetNodes(), indices.data(), subMeshes.data(), 5, 0x1, true, nullptr);
    // The vertex bytes are read after this, when no worker is left to write them.
    DestroyJobQueue();

    // Each draw's x of its vertices, positions only (12 bytes a vertex).
    auto xsOf = [](const RecordingGfxDevice::RecordedDraw& draw, uint32_t count)
    {
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        const uint32_t stride = draw.streams[0].stride;
        std::vector<float> xs;
        for (uint32_t v = 0; v < count; ++v)
        {
            float x = 0.0f;
            std::memcpy(&x, bytes.data() + (size_t(draw.ranges[0].baseVertex) + v) * stride, 4);
            xs.push_back(x);
        }
        return xs;
    };
    // Five nodes, three draws: two batches and one single node.
    ASSERT_EQ(device.draws.size(), 3u);
    // Batched vertices are in world space. The first quad's x of 0, 1, 1, 0 moves by 10 and the
    // second's by 20.
    EXPECT_EQ(xsOf(device.draws[0], 8), (std::vector<float>{10, 11, 11, 10, 20, 21, 21, 20}));
    // Sub-mesh 1 starts at x = 2, so a renderer at 30 writes 32 and 33. Taking the first mesh's
    // vertices here would give 30 and 31.
    EXPECT_EQ(xsOf(device.draws[1], 8), (std::vector<float>{32, 33, 33, 32, 42, 43, 43, 42}));
    // The last one alone: its mesh's own buffer, in local space.
    ASSERT_EQ(device.draws[2].ranges.size(), 1u);
    EXPECT_EQ(device.draws[2].ranges[0].indexCount, 6u);
    EXPECT_EQ(xsOf(device.draws[2], 4), (std::vector<float>{0, 1, 1, 0}));
    // The nodes give up their references before the device drops its dynamic buffers.
    queue.Reset(0);
    device.ReleaseDynamicVBO();
}

TEST_F(MeshRendererTest, MaterialListsComeFromPagesWithTheDefaultForMissingOnes)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    Material& a = MakeMaterial("A");
    // Two slots, of which just the first gets a material. The second has to be filled with the
    // default.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(a.GetInstanceID(), 0);
    // The node copies this value, so a change must be made before the fill to be seen in the list.
    a.SetCustomRenderQueue(2500);
    RenderNodeQueue queue(kMemRenderer);
    queue.Reset(1);
    renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr});
    const RenderNode& node = queue.GetNodes()[0];
    ASSERT_EQ(node.materialCount, 2);
    ASSERT_NE(node.materials, nullptr);
    EXPECT_EQ(node.materials[0].data, a.GetSharedMaterialData());
    EXPECT_EQ(node.materials[0].customRenderQueue, 2500);
    // The default material can be null, and the expected data is then null as well; both outcomes
    // are accepted here.
    Material* fallback = Material::GetDefaultMaterial();
    EXPECT_EQ(node.materials[1].data, fallback != nullptr ? fallback->GetSharedMaterialData() : nullptr);
    // -1 stands for no custom render queue.
    EXPECT_EQ(node.materials[1].customRenderQueue, -1);
    // The node holds a reference until the queue lets it go.
    const int32_t held = a.GetSharedMaterialData()->GetRefCount();
    queue.Reset(0);
    EXPECT_EQ(a.GetSharedMaterialData()->GetRefCount(), held - 1);

    // Without materials: count 0 and no list.
    renderer.SetMaterialCount(0);
    queue.Reset(1);
    renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr});
    EXPECT_EQ(queue.GetNodes()[0].materialCount, 0);
    EXPECT_EQ(queue.GetNodes()[0].materials, nullptr);

    // A long list starts a page of its own, larger than the default.
    renderer.SetMaterialCount(3000);
    queue.Reset(1);
    // The test passes pages of its own, so that it can look at their size after the fill.
    PagedBuffer pages;
    renderer.FillNodeMaterials(queue.GetNodes()[0], queue, pages);
    // An entry takes 16 bytes, so 3000 of them need 48000 bytes, and the page is made exactly that
    // large.
    EXPECT_EQ(pages.GetPageSize(), 16u * 3000u);
    EXPECT_EQ(pages.GetUsed(), 16u * 3000u);
    EXPECT_EQ(queue.GetNodes()[0].materialCount, 3000);
    // The list was filled directly and not through FillRenderNode, so the test gives back the
    // reference of each entry that has data.
    for (int32_t i = 0; i < 3000; ++i)
        if (SharedMaterialData* taken = queue.GetNodes()[0].materials[i].data)
            taken->Release();
    queue.Reset(0);
}

// Neighbouring renderers resolve one material once: a change of material or
// a destroyed one must still be seen by the next renderer.
TEST_F(MeshRendererTest, NodesFollowMaterialChangesAndDestructionBetweenRenderers)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& first = MakeShown("first", &mesh);
    MeshRenderer& second = MakeShown("second", &mesh);
    Material& a = MakeMaterial("A");
    Material& b = MakeMaterial("B");
    // Kept as a number, because the material is destroyed further down and its ID can then no
    // longer be read from it.
    const int32_t aID = a.GetInstanceID();
    Material* fallback = Material::GetDefaultMaterial();
    const SharedMaterialData* fallbackData = fallback != nullptr ? fallback->GetSharedMaterialData() : nullptr;
    RenderNodeQueue queue(kMemRenderer);
    using Pair = std::pair<const SharedMaterialData*, const SharedMaterialData*>;
    // Fills the two nodes one right after the other, so that whatever the first lookup remembered
    // is there for the second.
    auto fillBoth = [&]
    {
        queue.Reset(2);
        first.FillRenderNode(queue, RenderNodeRequest{&first, 0.0f, 0, nullptr});
        second.FillRenderNode(queue, RenderNodeRequest{&second, 0.0f, 1, nullptr});
        return Pair(queue.GetNodes()[0].materials[0].data, queue.GetNodes()[1].materials[0].data);
    };
    first.SetMaterial(aID, 0);
    second.SetMaterial(aID, 0);
    EXPECT_EQ(Pair(a.GetSharedMaterialData(), a.GetSharedMaterialData()), fillBoth());
    // Same first renderer, other material on the second: a remembered result used without
    // comparing the ID would give A twice.
    second.SetMaterial(b.GetInstanceID(), 0);
    EXPECT_EQ(Pair(a.GetSharedMaterialData(), b.GetSharedMaterialData()), fillBoth());
    second.SetMaterial(aID, 0);
    // Makes A the material resolved last, which is the worst case for the destruction that
    // follows.
    fillBoth();
    // Releases the nodes first, so that no reference of theirs keeps A's data alive beyond the
    // material.
    queue.Reset(0);
    DestroySingleObject(&a);
    // Both renderers still name the destroyed material's ID. It now resolves to nothing, so they
    // take the default, or null if there is none.
    const auto [afterFirst, afterSecond] = fillBoth();
    EXPECT_EQ(fallbackData, afterFirst);
    EXPECT_EQ(fallbackData, afterSecond);
    queue.Reset(0);
}

TEST_F(MeshRendererTest, TheJobFillerRefusesMaterialsNotInMemoryAndReleasesWhatItTook)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    Material& a = MakeMaterial("A");
    SharedMaterialData* data = a.AcquireSharedMaterialData();
    ASSERT_NE(data, nullptr);
    // The acquire made the record exist. The test's reference goes at once, and the pointer stays
    // usable because the material keeps its own.
    data->Release();
    // Without a shader the record is never built: mark it as a built one.
    data->SetFlag(SharedMaterialData::kValid, true);
    data->SetFlag(SharedMaterialData::kStale, false);
    const int32_t before = data->GetRefCount();
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(a.GetInstanceID(), 0);
    // A persistent ID that nothing loaded.
    renderer.SetMaterial(987654, 1);
    RenderNodeQueue queue(kMemRenderer);
    queue.Reset(1);
    RenderNode& node = queue.GetNodes()[0];
    PagedBuffer pages;
    // The first slot's data is taken before the second turns out not to be loaded. The filler
    // gives up, and what it took must go back, as the unchanged count shows.
    EXPECT_FALSE(renderer.FillNodeMaterialsNoLoad(node, queue, pages, nullptr));
    EXPECT_EQ(data->GetRefCount(), before);

    // ID 0 is an empty slot and not a material that failed to load, so the same call now succeeds.
    renderer.SetMaterial(0, 1);
    ASSERT_TRUE(renderer.FillNodeMaterialsNoLoad(node, queue, pages, nullptr));
    EXPECT_EQ(node.materials[0].data, data);
    EXPECT_EQ(node.materials[1].customRenderQueue, -1);
    // After a successful fill the references belong to the node. No cleanup runs on it here, so
    // they are released by hand.
    for (int32_t i = 0; i < node.materialCount; ++i)
        if (node.materials[i].data != nullptr)
            node.materials[i].data->Release();
    queue.Reset(0);
}

// The usage in the node can differ from the one set on the renderer: 2 turns into 1 when there is
// no volume, while 0, 1 and 3 pass through.
TEST_F(MeshRendererTest, ProxyVolumeUsageWithoutAVolumeSamplesAsLightProbes)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    struct Case
    {
        uint8_t usage;
        uint8_t nodeUsage;
    };
    for (const Case& c : {Case{2, 1}, Case{3, 3}, Case{1, 1}, Case{0, 0}})
    {
        SCOPED_TRACE(int(c.usage));
        renderer.SetLightProbeUsage(c.usage);
        RenderNodeQueue queue(kMemRenderer);
        queue.Reset(1);
        renderer.FillRenderNode(queue, RenderNodeRequest{&renderer, 0.0f, 0, nullptr});
        const RenderNode& node = queue.GetNodes()[0];
        EXPECT_EQ((node.rendererData.settings & kLightProbeUsageMask) >> kLightProbeUsageShift, c.nodeUsage);
        // 0xFFFF marks an index as absent, for the volume and the reflection probes alike. An
        // empty probe sample has -1 as its tetrahedron.
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, 0xFFFF);
        EXPECT_EQ(node.reflectionProbeIndices[0], 0xFFFF);
        EXPECT_EQ(node.probeSample.tetIndex, -1);
        // The renderer's own setting is unchanged.
        EXPECT_EQ(renderer.GetLightProbeUsage(), c.usage);
    }
}

// The light probes of the node jobs' preparation in the test below.
const LightProbeData* g_MeshTestJobProbes = nullptr;

// The node samples the light probes at the renderer's anchor (else its
// bounds centre), starting from the tetrahedron it found last and writing
// the one it finds back; bit 13 and usages 0 and 3 leave the sample empty.
// The same from the node jobs.
TEST_F(MeshRendererTest, TheNodeSamplesLightProbesFromTheLastTetrahedron)
{
    LightProbeData probes = TwoCellProbeSet();
    RenderNodeLightingContext lighting;
    lighting.lightProbeData = &probes;
    // The setup below is a lambda without captures, so it can reach the local probe set through a
    // global alone.
    g_MeshTestJobProbes = &probes;
    SetRenderNodeLightingContextSetup([](RenderNodeLightingContext& context)
                                      { context.lightProbeData = g_MeshTestJobProbes; });
    Mesh& mesh = MakeMesh();
    // Uploaded beforehand, so that the node jobs find a mesh that needs no work on the main
    // thread.
    mesh.UploadMeshData();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    const VisibleRenderer item{&renderer, uint32_t(kRendererTypeMesh), 0, renderer.GetSceneHandle()};
    RenderNodeCullingLists culling{};
    // The list points at the item and does not own it, so the item must live for as long as the
    // list is used.
    culling.lists[0] = {&item, 1};
    GameObject& anchorObject = Make("anchor", {});
    // This is the point inSecond leads to as well: the quad's centre (0.5, 0.5, 0) plus (0.1, 0.1,
    // 0.6).
    TransformOf(anchorObject).SetLocalPositionAndNotify(Vector3f(0.6f, 0.6f, 0.6f));
    // The unit quad's centre is (0.5, 0.5, 0) before the move.
    const Vector3f inFirst(-0.4f, -0.4f, 0.1f), inSecond(0.1f, 0.1f, 0.6f);
    struct Case
    {
        const char* name;
        Vector3f move;
        uint8_t usage;
        bool anchored;
        bool noInterpolation;
        // The first number is the tetrahedron the sample must name, the second the one the
        // renderer must remember for its next search.
        int32_t tetrahedron;
        int32_t lastAfter;
    };
    // The rows build on one another, since each search starts where the last one ended. The row
    // for bit 13 expects 0 although the quad lies in the second cell, because the row before it
    // left 0 behind.
    const Case cases[] = {
        {"inside the first cell", inFirst, 1, false, false, 0, 0},
        {"walks on into the second cell", inSecond, 1, false, false, 1, 1},
        {"the anchor decides, not the bounds", inFirst, 1, true, false, 1, 1},
        {"proxy usage without a volume samples", inFirst, 2, false, false, 0, 0},
        {"bit 13 keeps the last index, weights empty", inSecond, 1, false, true, 0, 0},
        {"usage 3 samples nothing", inSecond, 3, false, false, 0, 0},
        {"usage 0 samples nothing", inSecond, 0, false, false, 0, 0},
    };
    for (bool jobs : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(jobs ? "node jobs" : "one node");
            TransformOf(renderer.GetGameObject()).SetLocalPositionAndNotify(c.move);
            // No frame update runs in this loop, so the moved box has to be computed here for the
            // sample to see it.
            renderer.UpdateTransformInfo();
            renderer.SetLightProbeUsage(c.usage);
            renderer.SetProbeAnchorID(c.anchored ? TransformOf(anchorObject).GetInstanceID() : 0);
            // Clears the bit before setting it again if asked, so that a row does not inherit it
            // from the one before.
            const uint32_t settings = renderer.GetRendererSettings() & ~uint32_t(kNoProbeInterpolationBit);
            renderer.SetRendererSettings(settings | (c.noInterpolation ? uint32_t(kNoProbeInterpolationBit) : 0u));
            const int32_t lastBefore = renderer.GetLastLightProbeTetIndex();
            RenderNodeQueue queue(kMemRenderer);
            RenderNode single{};
            if (jobs)
                PrepareAndFinishRenderNodeQueue(culling, kRenderNodeQueueProbes, queue);
            else
            {
                // These are the two parts of a node fill that matter here, called without a queue.
                // No cleanup runs on this node, so its property sheet is released by hand at the
                // end of the loop.
                renderer.FillNodeBase(single, 0.0f);
                renderer.FillProbeData(single, &lighting);
            }
            EXPECT_EQ(queue.GetCount(), jobs ? 1 : 0);
            // Leaves this case out after a failed count, as reading node 0 of an empty queue would
            // be out of range.
            if (queue.GetCount() != (jobs ? 1 : 0))
                continue;
            const RenderNode& node = jobs ? queue.GetNodes()[0] : single;
            const bool sampled = c.usage != 0 && c.usage != 3 && !c.noInterpolation;
            // A node that is not sampled carries the remembered index with empty weights, so the
            // weights are what tells a real sample from an empty one.
            EXPECT_EQ(node.probeSample.tetIndex, sampled ? c.tetrahedron : lastBefore);
            EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), sampled ? c.lastAfter : lastBefore);
            const Vector4f& w = node.probeSample.weights;
            // The weights of a point inside a tetrahedron add up to 1; an empty sample has zeros.
            EXPECT_NEAR(w.x + w.y + w.z + w.w, sampled ? 1.0f : 0.0f, 1e-4f);
            // Proxy usage without a volume is sampled as probes.
            EXPECT_EQ((node.rendererData.settings & kLightProbeUsageMask) >> kLightProbeUsageShift,
                      c.usage == 2 ? 1u : c.usage);
            if (!jobs && node.rendererData.customProperties != nullptr)
                node.rendererData.customProperties->Release();
        }
    // Both globals are cleared while the probe set still exists, since it ends with this test.
    SetRenderNodeLightingContextSetup(nullptr);
    g_MeshTestJobProbes = nullptr;
    // Without the preparation's lighting the search start stays.
    renderer.SetLightProbeUsage(1);
    renderer.SetRendererSettings(renderer.GetRendererSettings() & ~uint32_t(kNoProbeInterpolationBit));
    RenderNode node{};
    renderer.FillNodeBase(node, 0.0f);
    // Usage 1 asks for a sample, but there is no lighting to take it from. The index 0 is the one
    // the last case left.
    renderer.FillProbeData(node, nullptr);
    EXPECT_EQ(node.probeSample.tetIndex, 0);
    EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), 0);
}

// The node carries the indices of the probes its bounds blend and the first
// one's weight; usage 0 carries none.
TEST_F(MeshRendererTest, TheNodeNamesTheReflectionProbesItsBoundsMeet)
{
    ReflectionProbes::Create();
    ReflectionProbe closeProbe;
    // Centred on the quad with a box of 4, so the quad lies wholly inside. The other probe sits at
    // x = 40 and its box of 2 does not come near.
    closeProbe.position = Vector3f(0.5f, 0.5f, 0.0f);
    closeProbe.boxSize = Vector3f(4, 4, 4);
    closeProbe.mode = kReflectionProbeCustom;
    ReflectionProbe farProbe;
    farProbe.position = Vector3f(40, 0, 0);
    farProbe.boxSize = Vector3f(2, 2, 2);
    farProbe.mode = kReflectionProbeCustom;
    // The distant probe goes in first, so that simply naming the first probe added would give the
    // wrong index.
    GetReflectionProbes()->AddProbe(farProbe);
    GetReflectionProbes()->AddProbe(closeProbe);
    // The changes made to the set are brought into the scene data before a renderer looks for its
    // probes.
    GetReflectionProbes()->UpdateSceneData();

    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeShown("r", &mesh);
    renderer.UpdateTransformInfo();
    for (uint32_t usage : {1u, 0u})
    {
        SCOPED_TRACE(usage);
        renderer.SetReflectionProbeUsage(usage);
        RenderNode node{};
        renderer.FillNodeBase(node, 0.0f);
        renderer.FillProbeData(node, nullptr);
        // The expected index is read from the probe after it was added, not assumed from the
        // order.
        EXPECT_EQ(node.reflectionProbeIndices[0], usage != 0 ? uint16_t(closeProbe.probeIndex) : 0xFFFF);
        EXPECT_EQ(node.reflectionProbeIndices[1], 0xFFFF);
        // One probe covers the bounds, so it gets the whole weight and the second slot stays
        // empty.
        EXPECT_EQ(node.reflectionProbeBlend, usage != 0 ? 1.0f : 0.0f);
    }
    // The probes are locals of this test, so they are taken out of the set before they go out of
    // scope.
    GetReflectionProbes()->RemoveProbe(closeProbe);
    GetReflectionProbes()->RemoveProbe(farProbe);
    ReflectionProbes::Destroy();
}

// A mesh with unsent changes cannot be uploaded from a worker. The job leaves such a node to the
// main thread, which uploads the mesh and adds the node within the same call.
TEST_F(MeshRendererTest, ADirtyMeshMetOnAJobIsDrawnInTheSameFrame)
{
    Mesh& clean = MakeMesh();
    Mesh& dirty = MakeMesh();
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 300; ++i)
        renderers.push_back(&MakeShown(("r" + std::to_string(i)).c_str(), i == 150 ? &dirty : &clean));
    // Just the shared mesh is uploaded; the other stays dirty for renderer 150, in the middle of
    // the jobs' work.
    clean.UploadMeshData();
    ASSERT_TRUE(dirty.IsDirty());
    std::vector<VisibleRenderer> visible;
    for (MeshRenderer* renderer : renderers)
        visible.push_back(VisibleRenderer{renderer, uint32_t(kRendererTypeMesh), 0, renderer->GetSceneHandle()});
    RenderNodeCullingLists culling{};
    culling.lists[0] = {visible.data(), visible.size()};
    RenderNodeQueue queue(kMemRenderer);
    CreateJobQueue("Corva Job System", "Worker Thread", 4);
    PrepareAndFinishRenderNodeQueue(culling, 0, queue);
    DestroyJobQueue();
    // All 300 nodes are there: the one the jobs left out was not lost.
    ASSERT_EQ(queue.GetCount(), 300);
    EXPECT_FALSE(dirty.IsDirty());
    int dirtyNodes = 0;
    // Searches for the node by its renderer, because a node finished on the main thread need not
    // stand at its renderer's place in the list.
    for (int32_t i = 0; i < queue.GetCount(); ++i)
    {
        const RenderNode& node = queue.GetNodes()[i];
        if (node.baseRenderer != renderers[150])
            continue;
        ++dirtyNodes;
        EXPECT_EQ(static_cast<const MeshRenderingData*>(node.customData)->sharedMeshData, &dirty.GetSharedMeshData());
    }
    // Exactly one: the renderer must not be filled by a job and then again on the main thread.
    EXPECT_EQ(dirtyNodes, 1);
    queue.Reset(0);
}

// An item whose scene entry is pending removal makes no node, on the jobs
// and inline: neither its dirty mesh nor anything else of it is touched.
TEST_F(MeshRendererTest, ItemsPendingRemovalMakeNoNode)
{
    Mesh& clean = MakeMesh();
    Mesh& dirty = MakeMesh();
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 300; ++i)
        renderers.push_back(&MakeShown(("r" + std::to_string(i)).c_str(), i == 10 ? &dirty : &clean));
    clean.UploadMeshData();
    // Renderer 10 (the dirty mesh) and every seventh from 3 on are leaving.
    auto leaving = [](int i) { return i == 10 || i % 7 == 3; };
    std::vector<VisibleRenderer> visible;
    for (int i = 0; i < 300; ++i)
        visible.push_back(VisibleRenderer{renderers[size_t(i)], uint32_t(kRendererTypeMesh),
                                          leaving(i) ? kVisibleRendererNoDefaultNode : 0u,
                                          renderers[size_t(i)]->GetSceneHandle()});
    RenderNodeCullingLists culling{};
    culling.lists[0] = {visible.data(), visible.size()};
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers);
        if (workers)
            CreateJobQueue("Corva Job System", "Worker Thread", 4);
        // A new queue in each round, so the second cannot pass on nodes left from the first.
        RenderNodeQueue queue(kMemRenderer);
        PrepareAndFinishRenderNodeQueue(culling, kRenderNodeQueueProbes, queue);
        if (workers)
            DestroyJobQueue();
        // Collected in list order and compared in order: leaving items out must not shuffle the
        // rest.
        std::vector<const BaseRenderer*> expected;
        for (int i = 0; i < 300; ++i)
            if (!leaving(i))
                expected.push_back(renderers[size_t(i)]);
        std::vector<const BaseRenderer*> filled;
        for (int32_t i = 0; i < queue.GetCount(); ++i)
            filled.push_back(queue.GetNodes()[i].baseRenderer);
        EXPECT_EQ(filled, expected);
        // Still dirty after the call, so nothing uploaded the mesh, and the second round starts
        // from the same state as the first.
        EXPECT_TRUE(dirty.IsDirty());
        queue.Reset(0);
    }
}

// The node jobs fill what the main-thread fill writes: the drawing face's
// layer, identity and component, the empty probe selection, the material
// list, the mesh record and the callbacks, and the property sheet's words.
TEST_F(MeshRendererTest, JobFilledNodesMatchTheMainThreadFill)
{
    Mesh& mesh = MakeMesh(2);
    // Without the upload the nodes would be left to the main thread, and the comparison would not
    // test the jobs' fill.
    mesh.UploadMeshData();
    struct Case
    {
        uint32_t layer;
        bool properties;
        bool staticBatched;
    };
    // One plain renderer, one with a property sheet and one statically batched, on three different
    // layers including the highest, 31.
    const Case cases[] = {{0, false, false}, {5, true, false}, {31, false, true}};
    std::vector<MeshRenderer*> renderers;
    for (const Case& c : cases)
    {
        MeshRenderer& renderer = MakeShown("r", &mesh);
        renderer.GetGameObject().SetLayer(c.layer);
        renderer.SetMaterialCount(2);
        if (c.properties)
            renderer.GetOrCreateCustomProperties();
        if (c.staticBatched)
            renderer.SetStaticBatchInfo(0, 2);
        renderers.push_back(&renderer);
    }
    // Both fills read the cached transforms, so these have to be up to date before either runs.
    NextFrame();
    std::vector<VisibleRenderer> visible;
    for (MeshRenderer* renderer : renderers)
        visible.push_back(VisibleRenderer{renderer, uint32_t(kRendererTypeMesh), 0, renderer->GetSceneHandle()});
    RenderNodeCullingLists culling{};
    culling.lists[0] = {visible.data(), visible.size()};
    RenderNodeQueue jobs(kMemRenderer);
    PrepareAndFinishRenderNodeQueue(culling, kRenderNodeQueueProbes, jobs);
    ASSERT_EQ(jobs.GetCount(), 3);
    // The second queue gets the same renderers in the same order through the main-thread path, so
    // node i of one can be held against node i of the other.
    RenderNodeQueue main(kMemRenderer);
    main.Reset(3);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(renderers[size_t(i)]->FillRenderNode(main, RenderNodeRequest{renderers[size_t(i)], 0.0f, i, nullptr}),
                  i);
        const RenderNode& a = jobs.GetNodes()[i];
        const RenderNode& b = main.GetNodes()[i];
        EXPECT_EQ(a.layer, int32_t(cases[i].layer));
        EXPECT_EQ(a.layer, b.layer);
        EXPECT_EQ(a.instanceID, renderers[size_t(i)]->GetInstanceID());
        EXPECT_EQ(a.instanceID, b.instanceID);
        EXPECT_EQ(a.renderer, renderers[size_t(i)]);
        EXPECT_EQ(a.baseRenderer, b.baseRenderer);
        EXPECT_TRUE(SameMatrix(a.localToWorld, b.localToWorld));
        EXPECT_EQ(a.rendererData.settings, b.rendererData.settings);
        // The same sheet by address, or null in both: the jobs share the renderer's sheet and do
        // not copy it.
        EXPECT_EQ(a.rendererData.customProperties, b.rendererData.customProperties);
        EXPECT_EQ(a.propertySheetHashes[0], b.propertySheetHashes[0]);
        EXPECT_EQ(a.propertySheetHashes[1], b.propertySheetHashes[1]);
        EXPECT_EQ(a.lightProbeProxyVolumeIndex, kNoProbeIndex);
        EXPECT_EQ(a.reflectionProbeIndices[0], kNoProbeIndex);
        EXPECT_EQ(a.reflectionProbeIndices[1], kNoProbeIndex);
        EXPECT_EQ(a.reflectionProbeBlend, 0.0f);
        EXPECT_EQ(a.probeSample.tetIndex, b.probeSample.tetIndex);
        EXPECT_EQ(a.sharedMaterialData, nullptr);
        EXPECT_EQ(a.subItemCount, 0u);
        ASSERT_EQ(a.materialCount, 2);
        EXPECT_EQ(a.materials[0].data, b.materials[0].data);
        // The second slot is empty, so its entry has no custom queue whichever way it was filled.
        EXPECT_EQ(a.materials[1].customRenderQueue, -1);
        EXPECT_EQ(a.batchingKey, mesh.GetMeshID());
        EXPECT_EQ(a.batchingFlags, b.batchingFlags);
        // Compared with fixed numbers as well as with the other fill, since two equal mistakes
        // would pass the line above.
        EXPECT_EQ(a.batchingFlags, cases[i].staticBatched ? 1u : 3u);
        EXPECT_EQ(a.render, b.render);
        EXPECT_EQ(a.renderList, b.renderList);
        EXPECT_EQ(a.cleanup, b.cleanup);
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(a.customData);
        ASSERT_NE(data, nullptr);
        // The record points at the mesh's own data. No additional streams were set, so the
        // pointers for them are null.
        EXPECT_EQ(data->sharedMeshData, &mesh.GetSharedMeshData());
        EXPECT_EQ(data->meshBuffers, &mesh.GetMeshBuffersRecord());
        EXPECT_EQ(data->additionalSharedMeshData, nullptr);
        EXPECT_EQ(data->additionalMeshBuffers, nullptr);
        EXPECT_EQ(data->rendererInstanceID, renderers[size_t(i)]->GetInstanceID());
        EXPECT_EQ(data->extraBuffers[0], nullptr);
        EXPECT_EQ(data->extraBuffers[1], nullptr);
    }
    // Both queues hold references to the same data and sheets, so both are emptied before the
    // renderer lets go of its sheet.
    jobs.Reset(0);
    main.Reset(0);
    renderers[1]->ReleaseCustomProperties();
}

// The jobs may take references for a run of equal meshes or materials together, but the totals
// must come out as if each node had taken its own, whichever thread filled it.
TEST_F(MeshRendererTest, NodesHoldOneReferencePerNodeOnSharedMeshesAndMaterialsUntilReleased)
{
    // Runs of two meshes (long ones, single nodes, a change at every node),
    // slots empty (the default material), set, or naming a material that is
    // not loaded after an empty or a set one (the job takes the first, gives
    // it back and leaves the node to the main thread); filled on workers and
    // inline.
    Mesh& first = MakeMesh();
    Mesh& second = MakeMesh();
    first.UploadMeshData();
    second.UploadMeshData();
    Material& set = MakeMaterial("Set");
    std::vector<MeshRenderer*> renderers;
    int32_t onFirst = 0;
    int32_t defaultSlots = 0;
    int32_t setSlots = 0;
    for (int i = 0; i < 400; ++i)
    {
        // The first 150 use the first mesh, the next 50 the second, and from 200 on they
        // alternate. That puts 250 on the first and 150 on the second.
        const bool useFirst = i < 150 || (i >= 200 && i % 2 == 0) || i == 390;
        MeshRenderer& renderer = MakeShown(("r" + std::to_string(i)).c_str(), useFirst ? &first : &second);
        onFirst += useFirst ? 1 : 0;
        // Counts the references expected for each slot. An empty slot and one whose material is
        // not loaded both end at the default, so case 4 adds two defaults while the last case adds
        // one set and one default.
        switch (i % 6)
        {
        case 0:
        case 1:
            renderer.SetMaterialCount(1);
            ++defaultSlots;
            break;
        case 2:
            renderer.SetMaterialCount(2);
            defaultSlots += 2;
            break;
        case 3:
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(set.GetInstanceID(), 0);
            ++setSlots;
            break;
        case 4:
            renderer.SetMaterialCount(2);
            renderer.SetMaterial(987654, 1);
            defaultSlots += 2;
            break;
        default:
            renderer.SetMaterialCount(2);
            renderer.SetMaterial(set.GetInstanceID(), 0);
            renderer.SetMaterial(987654, 1);
            ++setSlots;
            ++defaultSlots;
            break;
        }
        renderers.push_back(&renderer);
    }
    std::vector<VisibleRenderer> visible;
    for (MeshRenderer* renderer : renderers)
        visible.push_back(VisibleRenderer{renderer, uint32_t(kRendererTypeMesh), 0, renderer->GetSceneHandle()});
    RenderNodeCullingLists culling{};
    culling.lists[0] = {visible.data(), visible.size()};

    Material* fallbackMaterial = Material::GetDefaultMaterial();
    // The test's own reference keeps the record at a fixed address and count; it is given back at
    // the end.
    SharedMaterialData* fallback = fallbackMaterial != nullptr ? fallbackMaterial->AcquireSharedMaterialData() : nullptr;
    SharedMaterialData* setData = set.AcquireSharedMaterialData();
    // Without a shader the record is never built: mark it as a built one,
    // which the jobs take.
    setData->SetFlag(SharedMaterialData::kValid, true);
    setData->SetFlag(SharedMaterialData::kStale, false);
    // Taken after the uploads and the acquires above, so any difference later on belongs to the
    // nodes.
    const int32_t firstShared = first.GetSharedMeshData().GetRefCount();
    const int32_t firstBuffers = first.GetMeshBuffersRecord().GetRefCount();
    const int32_t secondShared = second.GetSharedMeshData().GetRefCount();
    const int32_t secondBuffers = second.GetMeshBuffersRecord().GetRefCount();
    const int32_t fallbackCount = fallback != nullptr ? fallback->GetRefCount() : 0;
    const int32_t setCount = setData->GetRefCount();
    // First on four workers, then with no queue at all. The expected numbers are the same, as the
    // split between threads must not show in the counts.
    for (int workers : {4, 0})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Corva Job System", "Worker Thread", workers);
        RenderNodeQueue queue(kMemRenderer);
        // The second pass releases the first one's nodes.
        for (int pass = 0; pass < 2; ++pass)
        {
            PrepareAndFinishRenderNodeQueue(culling, 0, queue);
            ASSERT_EQ(queue.GetCount(), 400);
            // The same sum holds after both passes. If the refill did not release the first pass's
            // nodes, the second would show twice the additional references.
            EXPECT_EQ(first.GetSharedMeshData().GetRefCount(), firstShared + onFirst);
            EXPECT_EQ(first.GetMeshBuffersRecord().GetRefCount(), firstBuffers + onFirst);
            EXPECT_EQ(second.GetSharedMeshData().GetRefCount(), secondShared + 400 - onFirst);
            EXPECT_EQ(second.GetMeshBuffersRecord().GetRefCount(), secondBuffers + 400 - onFirst);
            if (fallback != nullptr)
                EXPECT_EQ(fallback->GetRefCount(), fallbackCount + defaultSlots);
            // Here the jobs that gave up matter: a reference taken for the first slot and not
            // given back would be counted twice once the main thread fills the node.
            EXPECT_EQ(setData->GetRefCount(), setCount + setSlots);
        }
        if (workers > 0)
            DestroyJobQueue();
        queue.Reset(0);
        // With the queue empty the counts are back at their starting values, which also rules out
        // one release too many.
        EXPECT_EQ(first.GetSharedMeshData().GetRefCount(), firstShared);
        EXPECT_EQ(first.GetMeshBuffersRecord().GetRefCount(), firstBuffers);
        EXPECT_EQ(second.GetSharedMeshData().GetRefCount(), secondShared);
        EXPECT_EQ(second.GetMeshBuffersRecord().GetRefCount(), secondBuffers);
        if (fallback != nullptr)
            EXPECT_EQ(fallback->GetRefCount(), fallbackCount);
        EXPECT_EQ(setData->GetRefCount(), setCount);
    }
    setData->Release();
    if (fallback != nullptr)
        fallback->Release();
}

TEST_F(MeshRendererTest, NodeReferencesFollowTheNodesAcrossChangingFrames)
{
    // Frames whose renderers change between them: a material and a mesh
    // destroyed, a renderer removed, fewer renderers, then more again with a
    // mesh left to the main thread; some with a property sheet or
    // additional streams. After every frame each shared object is held once
    // per node that uses it, beside its owner (and this test); after the
    // queue's release only those are left. A reference lost or released twice
    // shows in the counts (or as a use after free).
    Mesh& first = MakeMesh();
    Mesh& second = MakeMesh();
    Mesh& doomedMesh = MakeMesh();
    Mesh& streams = MakeMesh();
    Material& kept = MakeMaterial("Kept");
    Material& doomed = MakeMaterial("Doomed");
    // Clean meshes let the jobs take the first frame; later a changed one sends some nodes to the
    // main thread.
    for (Mesh* mesh : {&first, &second, &doomedMesh, &streams})
        mesh->UploadMeshData();
    Material* fallbackMaterial = Material::GetDefaultMaterial();
    // One watched object with one of the three pointers set. Count and Object pick that one, so
    // the checks can treat mesh data, buffers and materials alike.
    struct Watched
    {
        ThreadSharedObject<SharedMeshData>* meshData = nullptr;
        ThreadSharedObject<MeshBuffers>* meshBuffers = nullptr;
        SharedMaterialData* material = nullptr;
        // The count expected when no node uses the object: its owner's reference and this test's,
        // or just this test's once the owner is gone.
        int32_t base = 0;
        int32_t Count() const
        {
            return meshData != nullptr      ? meshData->GetRefCount()
                   : meshBuffers != nullptr ? meshBuffers->GetRefCount()
                                            : material->GetRefCount();
        }
        // The bare address serves as the key under which uses are counted, so it must be the same
        // address the nodes store.
        const void* Object() const
        {
            return meshData != nullptr      ? static_cast<const void*>(meshData)
                   : meshBuffers != nullptr ? static_cast<const void*>(meshBuffers)
                                            : static_cast<const void*>(material);
        }
    };
    // This test's own reference on each, so that it outlives a destroyed owner.
    std::vector<Watched> watched;
    for (Mesh* mesh : {&first, &second, &doomedMesh, &streams})
    {
        watched.push_back(Watched{mesh->AcquireSharedMeshData(), nullptr, nullptr, 0});
        watched.push_back(Watched{nullptr, mesh->AcquireMeshBuffers(), nullptr, 0});
    }
    for (Material* material : {&kept, &doomed, fallbackMaterial})
    {
        if (material == nullptr)
            continue;
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        // Without a shader the record is never built: mark it as a built one,
        // which the jobs take.
        data->SetFlag(SharedMaterialData::kValid, true);
        data->SetFlag(SharedMaterialData::kStale, false);
        watched.push_back(Watched{nullptr, nullptr, data, 0});
    }
    // Read after all the acquires, while no node exists yet.
    for (Watched& w : watched)
        w.base = w.Count();

    std::vector<MeshRenderer*> renderers;
    std::vector<ShaderPropertySheet*> sheets;
    for (int i = 0; i < 300; ++i)
    {
        // Every fifth renderer shows the mesh that will be destroyed; of the others, even ones
        // show the first and odd ones the second. Neighbours therefore mostly differ, which leaves
        // few long runs.
        Mesh* mesh = i % 5 == 0 ? &doomedMesh : i % 2 == 0 ? &first : &second;
        MeshRenderer& renderer = MakeShown(("r" + std::to_string(i)).c_str(), mesh);
        renderer.SetMaterialCount(i % 4 == 3 ? 2 : 1);
        // Materials go by i % 3: kept, doomed, and for the third an empty slot that takes the
        // default.
        if (i % 3 == 0)
            renderer.SetMaterial(kept.GetInstanceID(), 0);
        else if (i % 3 == 1)
            renderer.SetMaterial(doomed.GetInstanceID(), 0);
        if (i % 7 == 0)
        {
            ShaderPropertySheet& sheet = renderer.GetOrCreateCustomProperties();
            // A reference of the test's own, so that the sheet can still be counted whatever
            // happens to its renderer.
            sheet.AddRef();
            sheets.push_back(&sheet);
        }
        if (i % 11 == 0)
            renderer.SetAdditionalVertexStreams(streams.GetInstanceID());
        renderers.push_back(&renderer);
    }
    NextFrame();
    // Each sheet's base includes the renderer's reference and the one just added.
    std::vector<int32_t> sheetBase;
    for (ShaderPropertySheet* sheet : sheets)
        sheetBase.push_back(sheet->GetRefCount());

    // What the nodes use of each object.
    auto expectHeldByNodes = [&](RenderNodeQueue& queue, const char* frame)
    {
        SCOPED_TRACE(frame);
        // Counts by address how often the nodes use an object. Looking up an object no node uses
        // yields 0, so it is expected to be at its base.
        std::map<const void*, int32_t> uses;
        for (int32_t n = 0; n < queue.GetCount(); ++n)
        {
            const RenderNode& node = queue.GetNodes()[n];
            if (const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData))
                for (const void* object :
                     {static_cast<const void*>(data->sharedMeshData), static_cast<const void*>(data->meshBuffers),
                      static_cast<const void*>(data->additionalSharedMeshData),
                      static_cast<const void*>(data->additionalMeshBuffers)})
                    if (object != nullptr)
                        ++uses[object];
            // A node without materials has a null list, which must not be read.
            for (int32_t m = 0; m < node.materialCount && node.materials != nullptr; ++m)
                if (node.materials[m].data != nullptr)
                    ++uses[node.materials[m].data];
            if (node.rendererData.customProperties != nullptr)
                ++uses[node.rendererData.customProperties];
        }
        // Too high a count means a reference that was not released, too low a count one that was
        // released twice.
        for (size_t i = 0; i < watched.size(); ++i)
            EXPECT_EQ(watched[i].Count(), watched[i].base + uses[watched[i].Object()]) << "watched " << i;
        for (size_t i = 0; i < sheets.size(); ++i)
            EXPECT_EQ(sheets[i]->GetRefCount(), sheetBase[i] + uses[sheets[i]]);
    };
    auto fill = [&](RenderNodeQueue& queue, const std::vector<MeshRenderer*>& shown)
    {
        // The lists point into this local vector, so it has to live until the call below has
        // returned.
        std::vector<VisibleRenderer> visible;
        for (MeshRenderer* renderer : shown)
            visible.push_back(VisibleRenderer{renderer, uint32_t(kRendererTypeMesh), 0, renderer->GetSceneHandle()});
        RenderNodeCullingLists culling{};
        culling.lists[0] = {visible.data(), visible.size()};
        PrepareAndFinishRenderNodeQueue(culling, 0, queue);
    };

    // The second round goes on with what the first left: the doomed material and mesh are gone,
    // and renderer 1 is no longer in the list.
    for (int workers : {4, 0})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Corva Job System", "Worker Thread", workers);
        RenderNodeQueue queue(kMemRenderer);
        fill(queue, renderers);
        expectHeldByNodes(queue, "all");
        // The owners can be destroyed once, so this step belongs to the first round. The pointers
        // to their data are noted beforehand, as the owners cannot be asked afterwards.
        if (workers > 0)
        {
            // Their owners go while the nodes still use their data; the
            // test's references are then the only ones beside the nodes'.
            const void* doomedData[] = {doomed.GetSharedMaterialData(), &doomedMesh.GetSharedMeshData(),
                                        &doomedMesh.GetMeshBuffersRecord()};
            DestroySingleObject(&doomed);
            DestroySingleObject(&doomedMesh);
            // The owner's reference is gone, so the base drops to the test's single one; the nodes
            // still add theirs on top.
            for (Watched& w : watched)
                if (std::find(std::begin(doomedData), std::end(doomedData), w.Object()) != std::end(doomedData))
                    w.base = 1;
            // A removed renderer is culled no more.
            DestroyObjectChecked(&renderers[1]->GetGameObject());
            // Taken out of the list as well, or the next fill would be handed a destroyed
            // renderer. Its node from the last frame is still in the queue, and its references
            // must stay counted.
            renderers.erase(renderers.begin() + 1);
            expectHeldByNodes(queue, "owners destroyed");
        }
        // Every third of the 299 remaining renderers makes 100. The refill has to release the
        // larger frame's nodes, including those no new node replaces.
        std::vector<MeshRenderer*> fewer;
        for (size_t i = 0; i < renderers.size(); i += 3)
            fewer.push_back(renderers[i]);
        fill(queue, fewer);
        expectHeldByNodes(queue, "fewer");
        // A changed mesh is uploaded on the main thread: its nodes come
        // after the jobs' ones.
        const void* secondData[] = {&second.GetSharedMeshData(), &second.GetMeshBuffersRecord()};
        // The addresses of the mesh's data were noted just before, because this change can make
        // the mesh switch to new records. The temporary vector lives until the end of the
        // statement.
        second.SetVertices(std::vector<Vector3f>(4, Vector3f(0, 0, 0)).data(), 4);
        fill(queue, renderers);
        // Data still in use is copied on write: the mesh has let go of the old.
        for (Watched& w : watched)
            if ((w.Object() == secondData[0] && &second.GetSharedMeshData() != secondData[0]) ||
                (w.Object() == secondData[1] && &second.GetMeshBuffersRecord() != secondData[1]))
                w.base = 1;
        expectHeldByNodes(queue, "more, some on the main thread");
        // The mesh was uploaded by the last fill, so this frame starts with no change waiting.
        fill(queue, renderers);
        expectHeldByNodes(queue, "again");
        if (workers > 0)
            DestroyJobQueue();
        queue.Reset(0);
        // The queue is empty, so no uses are found and each object must be at its base exactly.
        expectHeldByNodes(queue, "released");
    }
    // Drops the references taken at the start. The stored pointers are of the counted base type
    // and are cast back to the full type, so that the release goes through it.
    for (Watched& w : watched)
    {
        if (w.meshData != nullptr)
            static_cast<SharedMeshData*>(w.meshData)->Release();
        else if (w.meshBuffers != nullptr)
            static_cast<MeshBuffers*>(w.meshBuffers)->Release();
        else
            w.material->Release();
    }
    for (ShaderPropertySheet* sheet : sheets)
        sheet->Release();
}

TEST_F(MeshRendererTest, ReleasingMeshDataDropsEveryReferenceButNotTheBuffers)
{
    Mesh& mesh = MakeMesh();
    mesh.UploadMeshData();
    const int32_t sharedBefore = mesh.GetSharedMeshData().GetRefCount();
    const int32_t buffersBefore = mesh.GetMeshBuffersRecord().GetRefCount();
    const size_t liveBuffers = device.GetLiveBufferCount();
    MeshRenderingData data;
    // The same mesh is passed as the main one and as the additional streams, which makes two
    // references on each of its records.
    data.Init(mesh, &mesh, 42);
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), sharedBefore + 2);
    EXPECT_EQ(mesh.GetMeshBuffersRecord().GetRefCount(), buffersBefore + 2);
    MeshDrawBuffers draw;
    // Asking for the draw buffers first shows that the record can be used, and the counts below
    // must not suffer from it.
    EXPECT_TRUE(data.GetMeshBuffers(draw, 1u, false));
    data.Release();
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), sharedBefore);
    EXPECT_EQ(mesh.GetMeshBuffersRecord().GetRefCount(), buffersBefore);
    // The mesh still holds its buffers record, so giving up these references must not destroy any
    // device buffer.
    EXPECT_EQ(device.GetLiveBufferCount(), liveBuffers);
    // The pointers are cleared along with the references, so the record no longer leads to data it
    // does not hold.
    EXPECT_EQ(data.sharedMeshData, nullptr);
}
} // namespace
