/*
 * Tests cameras from their stored bytes up to the manager's render steps. A LooseCamera has no
 * game object and keeps aspect 1, while a fixture camera sits on a game object and joins the
 * render manager at once. StoredCamera writes a stream by hand and LoadCamera reads it into a real
 * camera, so the layout is checked against something other than the camera's own transfer code.
 * Expected rectangles and aspects follow from the fixture's 1000 x 500 screen. Render steps
 * outlive a test, so the test that installs them has to empty them again.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Player/BatchDelete.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A camera of its own, in no game object, as a reader makes it.
struct LooseCamera
{
    // Owned by this holder: the destructor frees whatever the pointer holds at scope end, so a
    // test may destroy the camera and store a new one in its place.
    Camera* camera = NewTestObject<Camera>();
    ~LooseCamera() { DestroySingleObject(camera); }
    Camera* operator->() const { return camera; }
};

// The fields of one stored camera, in stream order after the behaviour's.
struct StoredCamera
{
    uint32_t clearFlags = 1;
    // Differs from the reset background in all four channels, so a loaded colour can't be mistaken
    // for a default.
    float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float nearClip = 0.3f, farClip = 1000.0f, fov = 60.0f;
    bool orthographic = false;
    float size = 5.0f, depth = 0.0f;
    uint32_t mask = 0xFFFFFFFFu;
    int32_t path = -1;
    // The two halves of the target texture reference, which the type tree lists as the single
    // field m_TargetTexture.
    int32_t fileID = 0;
    int64_t pathID = 0;
    int32_t display = 0, eye = 3;
    bool hdr = true, msaa = true, forceRT = false, occlusion = true;
    float convergence = 10.0f, separation = 0.022f;
    bool mirror = false;

    static const char* GetTypeString() { return "Camera"; }
    // The plain stream depends on order, size and alignment and not on names, which is why labels
    // such as "v" can repeat here. Moving a line or dropping an Align shifts what follows it.
    template <class T> void Transfer(T& transfer)
    {
        // The reference and the enabled flag belong to the behaviour and come before the camera's
        // own fields. They are written with fixed values just to put the rest at the right offset.
        GameObjectPPtrLike gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled");
        // Pads after the one-byte flag, matching the "(aligned)" mark on m_Enabled in the type
        // tree.
        transfer.Align();
        transfer.Transfer(clearFlags, "m_ClearFlags");
        transfer.Transfer(color[0], "r");
        transfer.Transfer(color[1], "g");
        transfer.Transfer(color[2], "b");
        transfer.Transfer(color[3], "a");
        for (float& v : rect)
            transfer.Transfer(v, "v");
        transfer.Transfer(nearClip, "near clip plane");
        transfer.Transfer(farClip, "far clip plane");
        transfer.Transfer(fov, "field of view");
        transfer.Transfer(orthographic, "orthographic");
        transfer.Align();
        transfer.Transfer(size, "orthographic size");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(path, "m_RenderingPath");
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
        transfer.Transfer(display, "m_TargetDisplay");
        transfer.Transfer(eye, "m_TargetEye");
        transfer.Transfer(hdr, "m_HDR");
        transfer.Transfer(msaa, "m_AllowMSAA");
        transfer.Transfer(forceRT, "m_ForceIntoRT");
        transfer.Transfer(occlusion, "m_OcclusionCulling");
        // The four bools before this are packed together and padded once, after the last of them.
        // Aligning after each bool would make the stream longer than the camera's.
        transfer.Align();
        transfer.Transfer(convergence, "m_StereoConvergence");
        transfer.Transfer(separation, "m_StereoSeparation");
        // No alignment follows this last bool; extra padding would break the size comparison in
        // the layout test.
        transfer.Transfer(mirror, "m_StereoMirrorMode");
    }
    // Used above its declaration, which works because member function bodies see the complete
    // class.
    struct GameObjectPPtrLike
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
        }
    };

    // The plain stream bytes.
    dynamic_array<uint8_t> Bytes()
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        Transfer(writer);
        // The writer goes through a cache, so writing has to be completed before the array is
        // returned.
        writer.GetCacheWriter().CompleteWriting();
        return bytes;
    }
};

// A camera stored before "orthographic" had its name.
struct OldCamera
{
    // Gives the camera's own type name, so the data counts as an older layout of the same class.
    static const char* GetTypeString() { return "Camera"; }
    // Both values differ from the reset ones, false and 5, so a field that wasn't found would
    // show.
    bool ortho = true;
    float size = 3.0f;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(ortho, "is ortho graphic");
        transfer.Align();
        transfer.Transfer(size, "orthographic size");
    }
};

// Takes the record by value because Bytes isn't const. It doesn't call CheckConsistency itself:
// tests see the raw loaded values until they make that call.
void LoadCamera(Camera& camera, StoredCamera stored)
{
    dynamic_array<uint8_t> bytes = stored.Bytes();
    ReadObjectFields<BinaryStreamReader>(camera, bytes, kNoTransferOptions);
}
} // namespace

TEST_F(CameraTest, ConstructionAndResetGiveTheDefaults)
{
    LooseCamera camera;
    // Reset leaves the masks, the target texture, occlusion, stereo and the
    // implicit flags; the rest goes back.
    camera->SetClearFlags(3);
    camera->SetNear(2.0f);
    camera->SetFar(3.0f);
    camera->SetFov(90.0f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(9.0f);
    camera->SetDepth(4.0f);
    camera->SetRenderingPath(2);
    camera->SetTargetDisplay(2);
    camera->SetCullingMask(0x5);
    camera->SetAspect(3.0f);
    camera->SetTransparencySortMode(2);
    // Pass 0 resets the camera changed above and pass 1 replaces it with a newly built one. The
    // shared checks prove that both ways give the same values; the branch at the end holds what
    // differs.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "after reset" : "construction");
        if (pass == 0)
            camera->Reset();
        else
        {
            // The old camera has to go before the pointer is overwritten, or nothing would free
            // it. The holder's destructor then frees the new one.
            DestroySingleObject(camera.camera);
            camera.camera = NewTestObject<Camera>();
        }
        EXPECT_EQ(camera->GetStoredClearFlags(), 1u);
        const ColorRGBAf& color = camera->GetBackgroundColor();
        EXPECT_FLOAT_EQ(color.r, 49.0f / 255.0f);
        EXPECT_FLOAT_EQ(color.g, 77.0f / 255.0f);
        EXPECT_FLOAT_EQ(color.b, 121.0f / 255.0f);
        EXPECT_EQ(color.a, 0.0f);
        EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
        EXPECT_EQ(camera->GetFar(), 1000.0f);
        EXPECT_EQ(camera->GetFov(), 60.0f);
        EXPECT_FALSE(camera->GetOrthographic());
        EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
        EXPECT_EQ(camera->GetDepth(), 0.0f);
        EXPECT_EQ(camera->GetRenderingPath(), -1);
        EXPECT_EQ(camera->GetTargetDisplay(), 0);
        EXPECT_EQ(camera->GetStoredTargetEye(), 3);
        EXPECT_TRUE(camera->GetHDR());
        EXPECT_TRUE(camera->GetAllowMSAA());
        EXPECT_FALSE(camera->GetForceIntoRT());
        EXPECT_EQ(camera->GetAspect(), 1.0f);
        EXPECT_TRUE(camera->GetImplicitTransparencySortSettings());
        EXPECT_EQ(camera->GetTransparencySortMode(), 0);
        // All four cached matrices start out stale, so none can be handed out with values from
        // before the reset.
        EXPECT_TRUE(camera->IsProjectionDirty() && camera->IsWorldToClipDirty() &&
                    camera->IsNonObliqueProjectionDirty() && camera->IsWorldToCameraDirty());
        if (pass == 0)
        {
            EXPECT_EQ(camera->GetCullingMask(), 0x5u);
            // Reset puts the aspect value back to 1 but leaves it marked as explicit, since
            // SetAspect was called above.
            EXPECT_FALSE(camera->GetImplicitAspect());
        }
        else
        {
            EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
            EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);
            EXPECT_TRUE(camera->GetImplicitAspect());
            EXPECT_TRUE(camera->GetOcclusionCulling());
            EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
            EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
            EXPECT_FALSE(camera->GetStereoMirrorMode());
            EXPECT_EQ(camera->GetCameraType(), 1);
        }
    }
}

TEST_F(CameraTest, TheStreamHoldsTwentyOneFieldsInOrderWithTheirAlignment)
{
    LooseCamera camera;
    const std::vector<std::string> lines = DescribeTypeTree(*camera.camera);
    std::vector<std::string> fields;
    // Keeps the lines indented by exactly two spaces, the direct fields. The root line has no
    // indent and fails the first test; members of nested types are indented deeper and fail the
    // second.
    for (const std::string& line : lines)
        if (line.rfind("  ", 0) == 0 && line.rfind("   ", 0) != 0)
            fields.push_back(line.substr(2));
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject: PPtr<GameObject>",
                                                "m_Enabled: UInt8 (aligned)",
                                                "m_ClearFlags: unsigned int",
                                                "m_BackGroundColor: ColorRGBA",
                                                "m_NormalizedViewPortRect: Rectf",
                                                "near clip plane: float",
                                                "far clip plane: float",
                                                "field of view: float",
                                                "orthographic: bool (aligned)",
                                                "orthographic size: float",
                                                "m_Depth: float",
                                                "m_CullingMask: BitField",
                                                "m_RenderingPath: int",
                                                "m_TargetTexture: PPtr<RenderTexture>",
                                                "m_TargetDisplay: int",
                                                "m_TargetEye: int",
                                                "m_HDR: bool",
                                                "m_AllowMSAA: bool",
                                                "m_ForceIntoRT: bool",
                                                "m_OcclusionCulling: bool (aligned)",
                                                "m_StereoConvergence: float",
                                                "m_StereoSeparation: float",
                                                "m_StereoMirrorMode: bool"}));

    // Every byte where the layout puts it.
    StoredCamera stored;
    // Values unlike the defaults, placed around the alignment points. If the padding after
    // "orthographic" were wrong, for example, the size would not read as 7.5.
    stored.clearFlags = 2;
    stored.orthographic = true;
    stored.size = 7.5f;
    stored.eye = 1;
    stored.separation = 0.5f;
    stored.mirror = true;
    LoadCamera(*camera.camera, stored);
    EXPECT_EQ(camera->GetStoredClearFlags(), 2u);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 7.5f);
    EXPECT_EQ(camera->GetStoredTargetEye(), 1);
    EXPECT_EQ(camera->GetStereoSeparation(), 0.5f);
    EXPECT_TRUE(camera->GetStereoMirrorMode());
    // Alpha is the last of the four colour floats, so 0.4 here means that none of them was
    // skipped.
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().a, 0.4f);
    // Writing the camera back and comparing all bytes also covers the padding and the fields
    // without a check of their own above.
    dynamic_array<uint8_t> written = WriteObjectFields(*camera.camera);
    dynamic_array<uint8_t> expected = stored.Bytes();
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(written.data(), expected.data(), expected.size()));
}

TEST_F(CameraTest, TheConvertingReaderTakesTheOldOrthographicName)
{
    OldCamera old;
    LooseCamera camera;
    // The old data holds just two fields, so the reader has to match them by name and not by
    // position. The size comes after a padded bool and must still arrive as 3.
    ReadObjectConverted(*camera.camera, old);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 3.0f);
}

TEST_F(CameraTest, ConsistencyClampsPathAndClipPlanes)
{
    struct Case
    {
        bool orthographic;
        int32_t path;
        float nearClip, farClip;
        int32_t path2;
        float near2, far2;
    };
    // Perspective raises near to at least 0.01 and then far to at least near + 0.01, so -4 and -10
    // become 0.01 and 0.02. Orthographic keeps near as it is, even negative, and moves only far:
    // -2 and -5 become -2 and -1.99. The path is clamped to -1 through 3, so 7 gives 3 and -5
    // gives -1.
    const Case cases[] = {
        {false, 7, 0.0f, 1000.0f, 3, 0.01f, 1000.0f}, {false, -5, 0.3f, 0.3f, -1, 0.3f, 0.31f},
        {false, 2, -4.0f, -10.0f, 2, 0.01f, 0.02f},   {true, 0, 0.0f, 0.0f, 0, 0.0f, 0.01f},
        {true, 1, -2.0f, -5.0f, 1, -2.0f, -1.99f},    {true, 3, 0.5f, 100.0f, 3, 0.5f, 100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ortho " << c.orthographic << " path " << c.path << " near " << c.nearClip);
        LooseCamera camera;
        StoredCamera stored;
        stored.orthographic = c.orthographic;
        stored.path = c.path;
        stored.nearClip = c.nearClip;
        stored.farClip = c.farClip;
        LoadCamera(*camera.camera, stored);
        // The load stored the raw values; the clamping being tested happens in this call.
        camera->CheckConsistency();
        EXPECT_EQ(camera->GetRenderingPath(), c.path2);
        EXPECT_FLOAT_EQ(camera->GetNear(), c.near2);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.far2);
    }
}

TEST_F(CameraTest, NonFiniteLoadedValuesAreReportedAndTakeTheResetValues)
{
    // NaN fails every ordered comparison, so a range clamp written with < or > can let it through.
    // That is why NaN is tested next to both infinities.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LooseCamera camera;
    StoredCamera stored;
    stored.nearClip = nan;
    stored.farClip = inf;
    stored.fov = -inf;
    stored.size = nan;
    LoadCamera(*camera.camera, stored);
    // Capturing starts after the load, so the text covers what CheckConsistency reports.
    LogCapture log;
    camera->CheckConsistency();
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
    EXPECT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_EQ(camera->GetFov(), 60.0f);
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    const std::string text = log.Text();
    // One message mentioning one field isn't enough: the log has to name all four replaced values.
    for (const char* name : {"near clip plane", "far clip plane", "field of view", "orthographic size"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;
}

TEST_F(CameraTest, OutOfRangeEyeAndClearFlagsAreKeptButReadAsDefaults)
{
    LooseCamera camera;
    StoredCamera stored;
    // Stored and effective values have separate getters. The stored eye 9 reads as 3 and the
    // stored flags 77 read as 1, while the raw numbers stay in the object.
    stored.eye = 9;
    stored.clearFlags = 77;
    LoadCamera(*camera.camera, stored);
    EXPECT_EQ(camera->GetStoredTargetEye(), 9);
    EXPECT_EQ(camera->GetTargetEye(), 3);
    EXPECT_EQ(camera->GetStoredClearFlags(), 77u);
    EXPECT_EQ(camera->GetClearFlags(), 1);
    // Written back as read.
    dynamic_array<uint8_t> bytes = WriteObjectFields(*camera.camera);
    LooseCamera copy;
    // A round trip through a second camera shows that saving writes the raw 9 and not the
    // effective 3, so unknown values survive load and save.
    ReadObjectFields<BinaryStreamReader>(*copy.camera, bytes, kNoTransferOptions);
    EXPECT_EQ(copy->GetStoredTargetEye(), 9);
}

TEST_F(CameraTest, SettersMarkTheirMatricesDirty)
{
    Camera& camera = MakeCamera();
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(Camera&);
        bool projection, clip, nonOblique, view;
    };
    // Lens values and the aspect make both projections and the combined clip matrix stale, but not
    // the view. Moving the transform makes the view and the clip matrix stale. A view matrix set
    // by hand is itself up to date, so that case leaves the view clean and only the clip matrix
    // has to be rebuilt.
    const Case cases[] = {
        {"fov", [](Camera& c) { c.SetFov(40.0f); }, true, true, true, false},
        {"near", [](Camera& c) { c.SetNear(1.0f); }, true, true, true, false},
        {"far", [](Camera& c) { c.SetFar(50.0f); }, true, true, true, false},
        {"size", [](Camera& c) { c.SetOrthographicSize(2.0f); }, true, true, true, false},
        {"orthographic", [](Camera& c) { c.SetOrthographic(true); }, true, true, true, false},
        {"aspect", [](Camera& c) { c.SetAspect(1.5f); }, true, true, true, false},
        {"view matrix", [](Camera& c) { c.SetWorldToCameraMatrix(Matrix4x4f().SetIdentity()); }, false, true, false,
         false},
        {"background", [](Camera& c) { c.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1)); }, false, false, false, false},
        {"clear flags", [](Camera& c) { c.SetClearFlags(2); }, false, false, false, false},
        {"culling mask", [](Camera& c) { c.SetCullingMask(1); }, false, false, false, false},
        {"moved", [](Camera& c) { c.GetTransformPtr()->SetPosition(Vector3f(1, 2, 3)); }, false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both resets go back to computed matrices, so the view matrix set by hand in one case
        // doesn't carry over into the "moved" case.
        camera.ResetProjectionMatrix();
        camera.ResetWorldToCameraMatrix();
        Matrix4x4f scratch;
        // The two getters clear all four flags between them: the clip matrix needs the projection
        // and the view, and the non-oblique projection has a cache of its own. Without this, a
        // flag left over from the previous case would look like the work of the next setter.
        camera.GetWorldToClipMatrix();
        camera.GetNonObliqueProjectionMatrix(scratch, 1.0f);
        ASSERT_FALSE(camera.IsProjectionDirty() || camera.IsWorldToClipDirty() ||
                     camera.IsNonObliqueProjectionDirty() || camera.IsWorldToCameraDirty());
        c.set(camera);
        EXPECT_EQ(camera.IsProjectionDirty(), c.projection);
        EXPECT_EQ(camera.IsWorldToClipDirty(), c.clip);
        EXPECT_EQ(camera.IsNonObliqueProjectionDirty(), c.nonOblique);
        EXPECT_EQ(camera.IsWorldToCameraDirty(), c.view);
    }
    // The implicit flags.
    camera.SetTransparencySortMode(1);
    EXPECT_FALSE(camera.GetImplicitTransparencySortSettings());
    // Still explicit from the "aspect" case of the table; the matrix resets in the loop don't
    // touch the aspect.
    EXPECT_FALSE(camera.GetImplicitAspect());
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(camera.GetAspect(), 1.5f) << "an explicit aspect stays";
    camera.ResetAspect();
    EXPECT_TRUE(camera.GetImplicitAspect());
    // Half of the 1000 pixel width over the full 500 pixel height gives 1.
    EXPECT_EQ(camera.GetAspect(), 1.0f) << "500 x 500 pixels";
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // Once the aspect is implicit again, changing the viewport alone recomputes it: 1000 / 500 =
    // 2.
    EXPECT_EQ(camera.GetAspect(), 2.0f);
}

TEST_F(CameraTest, AnExplicitProjectionReplacesTheNonObliqueOneOnlyWithoutObliqueTerms)
{
    Camera& camera = MakeCamera();
    // A perspective matrix whose third row has zeros in its first two columns, so it has no
    // oblique terms.
    Matrix4x4f plain = MatrixFromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -0.2f, 0, 0, -1, 0});
    camera.SetProjectionMatrix(plain);
    EXPECT_FALSE(camera.IsImplicitProjectionMatrix());
    EXPECT_FALSE(camera.IsImplicitNonObliqueProjectionMatrix());
    Matrix4x4f nonOblique;
    camera.GetNonObliqueProjectionMatrix(nonOblique, 0.1f);
    // The 2 comes straight from the matrix that was set; a computed one would depend on the field
    // of view and aspect.
    EXPECT_EQ(nonOblique.Get(0, 0), 2.0f);

    // Starts again from computed matrices, so the next check can't pass or fail because of the
    // explicit non-oblique matrix left by the first half.
    camera.ResetProjectionMatrix();
    Matrix4x4f oblique = plain;
    // A nonzero term in row 2, column 0 tilts the near plane. The camera then uses this matrix as
    // its projection but goes on computing the non-oblique one from its parameters.
    oblique.Get(2, 0) = 0.5f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_FALSE(camera.IsImplicitProjectionMatrix());
    EXPECT_TRUE(camera.IsImplicitNonObliqueProjectionMatrix());
    EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(), oblique));

    camera.ResetProjectionMatrix();
    EXPECT_TRUE(camera.IsImplicitProjectionMatrix() && camera.IsImplicitNonObliqueProjectionMatrix());
    // After the reset the projection must equal one computed afresh from the camera's own near,
    // far, field of view and aspect.
    Matrix4x4f fromParameters;
    camera.CalculateProjectionMatrix(fromParameters, camera.GetNear(), camera.GetFar(), camera.GetFov(),
                                     camera.GetAspect());
    EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(), fromParameters));
}

TEST_F(CameraTest, AspectIsOneUntilTheCameraIsAddedToTheManager)
{
    LooseCamera loose;
    loose->Reset();
    EXPECT_EQ(loose->GetAspect(), 1.0f);
    Camera& camera = MakeCamera();
    EXPECT_TRUE(camera.IsAddedToManager());
    // The fixture's screen gives 1000 / 500 = 2, while the loose camera above stays at 1.
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    ASSERT_NE(GetRenderManager(), nullptr);
    EXPECT_EQ(GetRenderManager()->GetOnscreenCameras().size(), 1u);
    // A screen change reaches the on-screen cameras through the manager.
    ReportScreenGeometry(600, 300, kLandscapeLeft);
    // 600 x 300 has the same 2 : 1 shape as the first screen, so the aspect stays. The portrait
    // screen below then gives 300 / 600 = 0.5 once the manager updates its cameras.
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    ReportScreenGeometry(300, 600, kPortrait);
    GetRenderManager()->UpdateCameraAspects();
    EXPECT_EQ(camera.GetAspect(), 0.5f);
}

TEST_F(CameraTest, JoiningTheManagerResetsTheMotionMatricesAndFramesCopyThem)
{
    Camera& camera = MakeCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // Disabling takes the camera off the manager's list and enabling adds it again. The camera
    // therefore rejoins after the move, and the motion matrices must be built from the new
    // position.
    camera.SetEnabled(false);
    EXPECT_TRUE(GetRenderManager()->GetOnscreenCameras().empty());
    camera.SetEnabled(true);
    Matrix4x4f expected = camera.GetProjectionMatrix();
    expected.Multiply(camera.GetWorldToCameraMatrix());
    EXPECT_TRUE(SameMatrix(camera.GetPreviousViewProjection(), expected));
    // On joining, previous and current are equal, so the first frame shows no motion from an older
    // state.
    EXPECT_TRUE(SameMatrix(camera.GetCurrentViewProjection(), expected));
    EXPECT_FALSE(camera.GetUseNonJitteredProjection());
    EXPECT_EQ(camera.GetLastPosition(), Vector3f(0.0f, 0.0f, 5.0f));

    // The frame stores a new current one; the frame's end copies it.
    Matrix4x4f frame = MatrixFromRows({1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Setting the current matrix must leave the previous one alone; the two differ until the
    // manager copies one to the other in StorePreviousViewProjections.
    camera.SetCurrentViewProjection(frame);
    EXPECT_TRUE(SameMatrix(camera.GetPreviousViewProjection(), expected));
    GetRenderManager()->StorePreviousViewProjections();
    EXPECT_TRUE(SameMatrix(camera.GetPreviousViewProjection(), frame));
}

TEST_F(CameraTest, CamerasSortByDepthAndAChangedDepthMovesOnlyAtAfterLoad)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    b.SetDepth(-1.0f);
    // A reference to the manager's own list, so the later checks see each re-insertion without
    // fetching it again.
    const RenderManager::CameraList& list = GetRenderManager()->GetOnscreenCameras();
    ASSERT_EQ(list.size(), 2u);
    // Both cameras joined at depth 0, and equal depths keep the order of joining, so a stays in
    // front.
    EXPECT_EQ(list.front(), &a) << "the depth changed after joining";
    b.AfterLoad(0);
    // Mode 0 inserts b again by its present depth, and -1 sorts before 0.
    EXPECT_EQ(list.front(), &b);
    a.SetDepth(-5.0f);
    a.AfterLoad(1);
    // At -5 a would sort before b, but nothing has moved it.
    EXPECT_EQ(list.front(), &b) << "mode bit 0 skips the re-insertion";
}

TEST_F(CameraTest, EveryCameraIsInTheListOfAllCameras)
{
    const size_t before = Camera::GetAllCameras().size();
    Camera* first = nullptr;
    {
        LooseCamera a;
        LooseCamera b;
        // Kept to compare addresses after the camera is gone; it must not be dereferenced then.
        first = a.camera;
        const dynamic_array<Camera*>& all = Camera::GetAllCameras();
        ASSERT_EQ(all.size(), before + 2);
        // New cameras go to the end in the order they are made, so the cameras that existed before
        // keep their places.
        EXPECT_EQ(all[before], a.camera);
        EXPECT_EQ(all[before + 1], b.camera);
    }
    EXPECT_EQ(Camera::GetAllCameras().size(), before);
    for (Camera* camera : Camera::GetAllCameras())
        EXPECT_NE(camera, first);
}

// Destroyed cameras go to the deletion thread, whose destructors must leave
// the camera lists alone while the main thread changes them (ThreadSanitizer
// sees the race; a grown list could be read after its old block was freed).
TEST_F(CameraTest, CamerasDeletedOnTheDeletionThreadLeaveTheListsOnTheMainThread)
{
    const size_t before = Camera::GetAllCameras().size();
    CreateBatchDeleteThread();
    // Each round queues a destroyed camera and at once makes eight more, so the list changes while
    // the other thread may be running destructors.
    for (int round = 0; round < 40; ++round)
    {
        Camera& camera = MakeCamera("deleted");
        camera.GetGameObject().Activate();
        DestroyObjectChecked(&camera.GetGameObject());
        // Held by pointer because copying a LooseCamera copies its raw camera pointer. If the
        // vector stored the structs themselves, growing it would destroy the same camera twice.
        std::vector<std::unique_ptr<LooseCamera>> loose;
        for (int i = 0; i < 8; ++i)
            loose.emplace_back(new LooseCamera());
        // Exactly eight more: the destroyed camera has to be off the list by now, even if its
        // destructor hasn't run yet on the deletion thread.
        EXPECT_EQ(Camera::GetAllCameras().size(), before + 8);
    }
    // The thread is stopped before the final counts, so no deletion runs beside them.
    StopBatchDeleteThread();
    EXPECT_EQ(Camera::GetAllCameras().size(), before);
    EXPECT_TRUE(GetRenderManager()->GetOnscreenCameras().empty());
}

// The loading thread makes cameras while the main thread renders and asks
// for the current camera: a push that grew the list freed the block the
// reader walked (ThreadSanitizer sees the race; AddressSanitizer, at times,
// the use after free).
TEST_F(CameraTest, CamerasMadeOnTheLoadingThreadJoinTheListWhileTheMainThreadReadsIt)
{
    Camera& rendered = MakeCamera("rendered");
    // One render makes this camera the current one, which gives the reading loop below something
    // to find.
    GetRenderManager()->RenderCameras(0);
    const RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
    ASSERT_TRUE(hooks.hasCurrentCamera());
    const size_t before = Camera::GetAllCameras().size();

    // Needs no lock: the loader alone writes to it, and the main thread reads it after the join.
    std::vector<Camera*> made;
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 64; ++i)
                made.push_back(static_cast<Camera*>(CreateObjectFromType(Camera::GetTypeStatic(), 0, kMemBaseObject,
                                                                         kCreateObjectDefault)));
            done.store(true);
        });
    int reads = 0;
    // The second condition forces at least one read even when the loader finishes before the loop
    // begins.
    while (!done.load() || reads == 0)
    {
        EXPECT_TRUE(hooks.hasCurrentCamera());
        // Only a lower bound holds while the loader runs, since it may have added none, some or
        // all of its cameras. The exact count is checked after the join.
        EXPECT_GE(Camera::GetAllCameras().size(), before);
        ++reads;
    }
    loader.join();
    EXPECT_EQ(Camera::GetAllCameras().size(), before + made.size());
    // The 64 new cameras haven't rendered, so making them must not change the current camera.
    EXPECT_EQ(Camera::GetCurrentCamera(), &rendered);
    for (Camera* camera : made)
        DestroySingleObject(camera);
    EXPECT_EQ(Camera::GetAllCameras().size(), before);
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraOnAMainCameraTaggedObject)
{
    // The order of creation matters: an untagged camera and then a tagged but disabled one come
    // before the right answer, so ignoring either the tag or the enabled state would find the
    // wrong camera.
    Camera& untagged = MakeCamera("untagged");
    Camera& disabled = MakeCamera("disabled");
    Camera& second = MakeCamera("second");
    disabled.GetGameObject().SetTag(5);
    disabled.SetEnabled(false);
    second.GetGameObject().SetTag(5);
    EXPECT_EQ(FindMainCameraComponent(), &second);
    (void)untagged;
    second.SetEnabled(false);
    // With both tagged cameras disabled there is no fallback to the untagged one, although it is
    // enabled.
    EXPECT_EQ(FindMainCameraComponent(), nullptr);
}

TEST_F(CameraTest, AMissingTargetTextureReadsAsNoneAndTheCameraRendersToItsDisplay)
{
    Camera& camera = MakeCamera();
    // An ID that belongs to no object here, like a reference to a texture that isn't loaded. The
    // camera must treat it as no target and use the full screen size.
    camera.SetTargetTextureInstanceID(123456);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_FALSE(camera.HasTargetTexture());
    EXPECT_EQ(camera.GetCameraTargetRect(), Rectf(0.0f, 0.0f, 1000.0f, 500.0f));
}

// A render texture of a size, not created on any device.
RenderTexture& MakeRenderTexture(int32_t width, int32_t height)
{
    // The caller owns the texture and has to destroy it, as the test below does.
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    return *texture;
}

TEST_F(CameraTest, ATargetRenderTextureSizesTheCameraUntilItIsDestroyed)
{
    Camera& enabled = MakeCamera("enabled");
    Camera& disabled = MakeCamera("disabled");
    Camera& other = MakeCamera("other");
    disabled.SetEnabled(false);
    RenderTexture& texture = MakeRenderTexture(320, 240);
    RenderTexture& elsewhere = MakeRenderTexture(64, 64);
    enabled.SetTargetTextureInstanceID(texture.GetInstanceID());
    disabled.SetTargetTextureInstanceID(texture.GetInstanceID());
    // Another texture for the third camera shows that destroying the first one clears just the
    // cameras that point to it.
    other.SetTargetTextureInstanceID(elsewhere.GetInstanceID());
    enabled.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));

    EXPECT_EQ(enabled.GetTargetTexture(), &texture);
    EXPECT_FALSE(enabled.AspectFollowsScreen());
    EXPECT_EQ(enabled.GetCameraTargetRect(), Rectf(0.0f, 0.0f, 320.0f, 240.0f));
    // The target rectangle above ignores the viewport, while this one applies it: x and width are
    // each 0.5 * 320 = 160, and the height stays 240.
    EXPECT_EQ(enabled.GetScreenViewportRect(), Rectf(160.0f, 0.0f, 160.0f, 240.0f));

    // Destroyed, it is no camera's target; only the enabled camera complains.
    LogCapture capture;
    DestroySingleObject(&texture);
    EXPECT_EQ(enabled.GetTargetTexture(), nullptr);
    // The stored ID is cleared too, on the enabled and the disabled camera alike, so a later
    // object can't be taken for the old target.
    EXPECT_EQ(enabled.GetTargetTextureInstanceID(), 0);
    EXPECT_EQ(disabled.GetTargetTextureInstanceID(), 0);
    EXPECT_EQ(other.GetTargetTexture(), &elsewhere);
    const std::string text = capture.Text();
    const std::string message = "Releasing render texture that is set as Camera.targetTexture!";
    EXPECT_NE(text.find(message), std::string::npos) << text;
    // Searches again from one past the first match; finding nothing proves that the message
    // appears once, although two cameras had this target.
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "once: " << text;
    EXPECT_EQ(enabled.GetCameraTargetRect(), Rectf(0.0f, 0.0f, 1000.0f, 500.0f));
    // The log text was copied before this, so whatever this destruction reports isn't counted
    // above.
    DestroySingleObject(&elsewhere);
}

TEST_F(CameraTest, RenderTexturesAskTheCurrentCameraForItsRectanglesAndFormat)
{
    const RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
    ASSERT_NE(hooks.hasCurrentCamera, nullptr);
    EXPECT_FALSE(hooks.hasCurrentCamera()) << "no camera has rendered";
    // Without a current camera the hooks answer with an empty rectangle and the default format, so
    // callers needn't ask hasCurrentCamera first.
    EXPECT_EQ(hooks.currentCameraScreenRect(), Rectf());
    EXPECT_EQ(hooks.currentCameraRenderTextureFormat(), kRTFormatDefault);

    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 0.5f, 0.5f));
    GetRenderManager()->RenderCameras(0);
    ASSERT_TRUE(hooks.hasCurrentCamera());
    // The camera stays the current one after its render has ended, so being current and being in
    // the middle of a render are separate questions.
    EXPECT_FALSE(hooks.isCurrentCameraRendering()) << "between renders";
    // The viewport scaled by the 1000 x 500 screen: y is 0.5 * 500 = 250, the width 0.5 * 1000 =
    // 500 and the height 250.
    EXPECT_EQ(hooks.currentCameraScreenRect(), Rectf(0.0f, 250.0f, 500.0f, 250.0f));
    EXPECT_EQ(hooks.currentCameraScreenRectInt(), RectInt(0, 250, 500, 250));
    EXPECT_EQ(hooks.currentCameraNormalizedRect(), Rectf(0.0f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(hooks.currentCameraRenderTextureFormat(), kRTFormatDefaultHDR) << "HDR is on by default";
}

TEST_F(CameraTest, WithoutCullingTheManagerSkipsTheCamera)
{
    Camera& camera = MakeCamera();
    GetRenderManager()->RenderCameras(0);
    // This test installs no render steps, yet the manager still walks its list and makes the
    // camera current.
    EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), &camera);
}

TEST_F(CameraTest, TheShellsNewScreenSizeReachesTheCamerasThatFollowIt)
{
    Camera& follows = MakeCamera("follows");
    Camera& fixed = MakeCamera("fixed");
    fixed.SetAspect(3.0f);
    EXPECT_EQ(follows.GetAspect(), 2.0f);
    // Enters through the platform glue and not through ReportScreenGeometry, and the test makes no
    // UpdateCameraAspects call: the new size has to reach the cameras by itself, giving 300 / 600
    // = 0.5.
    CorvaSetScreenSizeAndOrientation(300, 600, kPortrait);
    EXPECT_EQ(follows.GetAspect(), 0.5f);
    EXPECT_EQ(fixed.GetAspect(), 3.0f);
}

namespace
{
// At namespace scope because the step lambdas capture nothing and still have to record into it.
std::vector<std::string> s_Steps;
class CameraCullingResultStandIn
{
};
CameraCullingResultStandIn s_Result;
// Serves as a recognisable address to compare against; it points to no real loop, so the steps
// must never dereference it.
CameraRenderLoop* const kLoop = reinterpret_cast<CameraRenderLoop*>(&s_Steps);

std::string NameOf(Camera& camera)
{
    // A camera without a game object has no name to ask for, so the pointer is checked first.
    return camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().GetName() : "loose";
}
} // namespace

TEST_F(CameraTest, TheRenderStepsMakeTheLoopAndCullAndRenderThroughTheManager)
{
    CameraRenderSteps steps;
    steps.createRenderLoop = [](Camera&) -> CameraRenderLoop*
    {
        s_Steps.push_back("create loop");
        return kLoop;
    };
    // Logs "?" for a foreign pointer, so deleting the wrong loop would fail the comparison at the
    // end.
    steps.deleteRenderLoop = [](CameraRenderLoop* loop) { s_Steps.push_back(loop == kLoop ? "delete loop" : "?"); };
    steps.createCullingResult = [](Camera& c)
    {
        s_Steps.push_back("result " + NameOf(c));
        return reinterpret_cast<CameraCullingResult*>(&s_Result);
    };
    steps.destroyCullingResult = [](CameraCullingResult*) { s_Steps.push_back("destroy"); };
    steps.cull = [](Camera& c, CameraCullingResult&) { s_Steps.push_back("cull " + NameOf(c)); };
    steps.preRenderSetup = [](Camera& c) { s_Steps.push_back("setup " + NameOf(c)); };
    steps.render = [](Camera& c, CameraCullingResult&, uint32_t, CameraRenderCallback, void*)
    { s_Steps.push_back("render " + NameOf(c)); };
    // Must come before the cameras are made, since their loops are expected from the create step
    // installed here.
    SetCameraRenderSteps(steps);
    s_Steps.clear();
    {
        Camera& late = MakeCamera("late");
        Camera& early = MakeCamera("early");
        early.SetDepth(-1.0f);
        // The depth was set after joining, so the camera has to be inserted again to render before
        // the one made first.
        early.AfterLoad(0);
        EXPECT_EQ(late.GetRenderLoop(), kLoop);
        // Drops what creating the cameras logged, leaving just the render calls for the next
        // comparison.
        s_Steps.clear();
        GetRenderManager()->RenderCameras(0);
        // One camera runs through all its steps, including the destruction of its culling result,
        // before the next begins. The one with depth -1 comes first although it was made second.
        EXPECT_EQ(s_Steps,
                  (std::vector<std::string>{"result early", "cull early", "setup early", "render early", "destroy",
                                            "result late", "cull late", "setup late", "render late", "destroy"}));
        s_Steps.clear();
        // The steps are emptied before the camera is destroyed, and its loop must still go through
        // the delete step installed above. One entry is expected, because the other camera is
        // still alive.
        SetCameraRenderSteps(CameraRenderSteps());
        DestroyObjectChecked(&late.GetGameObject());
        EXPECT_EQ(s_Steps, (std::vector<std::string>{"delete loop"}));
    }
    SetCameraRenderSteps(CameraRenderSteps());
}

TEST_F(CameraTest, ADestroyedCameraLeavesTheRenderManager)
{
    Camera& camera = MakeCamera();
    ASSERT_EQ(GetRenderManager()->GetOnscreenCameras().size(), 1u);
    // Destroys the component directly and not through its game object, so the camera itself has to
    // leave the manager's list.
    DestroySingleObject(&camera);
    EXPECT_TRUE(GetRenderManager()->GetOnscreenCameras().empty());
    MakeCamera("next");
    // One and not two: the list still accepts cameras and holds no entry for the destroyed one.
    EXPECT_EQ(GetRenderManager()->GetOnscreenCameras().size(), 1u);
}
