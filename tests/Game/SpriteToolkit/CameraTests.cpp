/*
 * Checks how a toolkit camera turns a native resolution, a screen size, an override and a zoom
 * into a scale, a pixel offset and the projection of the engine camera beside it. The table tests
 * pass sizes straight to the static calculations; the others wake cameras on the fixture's screen
 * and read the outcome from the cameras. A setting that is changed after waking reaches the
 * projection through UpdateCameraMatrix or OnPreCull, so tests call one of them before they read
 * the matrix again.
 */
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/SpriteToolkit/CameraTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Matrix4x4;
using CorvaEngine::Rect;
using PixToolkit::PixUpdateManager;
using CameraTest = CameraSceneTest;

// The tolerance of 1e-4 hides float rounding but not a pixel: at 100 pixels per metre one pixel is
// 0.01 units, and in a viewport 1136 wide it is about 0.0009.
bool NearRect(Rect a, Rect b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.width - b.width) < 1e-4f &&
           std::fabs(a.height - b.height) < 1e-4f;
}

TEST_F(CameraTest, OverridesMatchByResolutionAspectOrAnyScreen)
{
    struct Case
    {
        int32_t matchBy;
        int32_t width;
        int32_t height;
        bool matches;
    };
    // 2 accepts any size, 1 compares aspect and 0 needs both sides equal. Against 1024 x 768, a
    // screen of 2048 x 1536 is 4:3 as well and matches by aspect; 1136 x 640 is 1.775 and does
    // not. 3 and -1 are no known rule and match nothing, even at the exact size.
    const Case cases[] = {
        {2, 1, 1, true},      {1, 1024, 768, true},  {1, 2048, 1536, true}, {1, 1136, 640, false},
        {0, 1024, 768, true}, {0, 1024, 769, false}, {3, 1024, 768, false}, {-1, 1024, 768, false},
    };
    Guarded(
        [&]
        {
            for (const Case& c : cases)
            {
                PixCameraResolutionOverride* entry = PixCameraResolutionOverride::Default();
                entry->matchBy = c.matchBy;
                entry->width = 1024;
                entry->height = 768;
                EXPECT_EQ(entry->Match(c.width, c.height), c.matches) << c.matchBy << " " << c.width;
            }
        });
}

TEST_F(CameraTest, ScalesAndOffsetsForEveryModeAndFit)
{
    struct Case
    {
        int32_t autoScale;
        int32_t fit;
        int32_t origin;
        float width;
        float height;
        int32_t nativeWidth;
        int32_t nativeHeight;
        Vector2 scale;
        // Fit 0 negates the entry's own offset. Fit 1 centres the scaled native area: (960 - 1136)
        // / 2 = -88, and in the mode 7 row (757.33 - 640) / 2 = 58.67 rounds to 59. Origin 1 needs
        // no such shift and gives zero.
        Vector2 offset;
    };
    // Mode 0 takes the entry's scale, 1 the width ratio, 2 the height ratio, 3 the smaller ratio,
    // 7 the larger, and 4 one ratio per axis. Mode 5 steps the smaller ratio down: 2048 / 960 =
    // 2.13 gives 2, and 720 / 960 = 0.75 gives 0.5. Mode 6 stays at 1, and so does the unknown 9.
    const Case cases[] = {
        {0, 0, 0, 1136, 640, 960, 640, {1.5f, 1.5f}, {-3.0f, -4.0f}},
        {1, 0, 0, 1920, 640, 960, 640, {2.0f, 2.0f}, {-3.0f, -4.0f}},
        {2, 0, 0, 1920, 320, 960, 640, {0.5f, 0.5f}, {-3.0f, -4.0f}},
        {3, 1, 0, 1136, 640, 960, 640, {1.0f, 1.0f}, {-88.0f, 0.0f}},
        {3, 1, 0, 960, 1280, 960, 640, {1.0f, 1.0f}, {0.0f, -320.0f}},
        {3, 1, 1, 1136, 640, 960, 640, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {4, 0, 0, 1920, 320, 960, 640, {2.0f, 0.5f}, {-3.0f, -4.0f}},
        {5, 1, 0, 2048, 1536, 960, 640, {2.0f, 2.0f}, {-64.0f, -128.0f}},
        {5, 0, 0, 720, 480, 960, 640, {0.5f, 0.5f}, {-3.0f, -4.0f}},
        {6, 1, 0, 1136, 640, 960, 640, {1.0f, 1.0f}, {-88.0f, 0.0f}},
        {7, 1, 0, 1136, 640, 960, 640, {1136.0f / 960.0f, 1136.0f / 960.0f}, {0.0f, 59.0f}},
        {9, 0, 0, 1136, 640, 960, 640, {1.0f, 1.0f}, {-3.0f, -4.0f}},
        // Halves round to the even neighbour: 1 and -1 / 2 go to 0, 3 / 2 to 2.
        {6, 1, 0, 961, 641, 960, 640, {1.0f, 1.0f}, {-0.0f, -0.0f}},
        {6, 1, 0, 957, 643, 960, 640, {1.0f, 1.0f}, {2.0f, -2.0f}},
        // A side of zero keeps a defined scale.
        {3, 1, 0, 0, 0, 960, 640, {1.0f, 1.0f}, {480.0f, 320.0f}},
        {1, 0, 0, 1136, 640, 0, 0, {1.0f, 1.0f}, {-3.0f, -4.0f}},
    };
    Guarded(
        [&]
        {
            PixCamera* root = NewToolkitCamera("Root");
            for (const Case& c : cases)
            {
                root->nativeResolutionWidth = c.nativeWidth;
                root->nativeResolutionHeight = c.nativeHeight;
                root->cameraSettings->orthographicOrigin = c.origin;
                PixCameraResolutionOverride* entry = Override(c.autoScale, c.fit);
                // Set for all rows, so a mode or fit that wrongly reads the entry shows up as 1.5
                // or (-3, -4).
                entry->scale = 1.5f;
                entry->offsetPixels = Vector2(3.0f, 4.0f);
                const Vector2 scale = PixCamera::GetScaleForOverride(root, entry, c.width, c.height);
                const Vector2 offset = PixCamera::GetOffsetForOverride(root, entry, scale, c.width, c.height);
                const int32_t row = int32_t(&c - cases);
                EXPECT_NEAR(scale.x, c.scale.x, 1e-5f) << row;
                EXPECT_NEAR(scale.y, c.scale.y, 1e-5f) << row;
                EXPECT_EQ(offset.x, c.offset.x) << row;
                EXPECT_EQ(offset.y, c.offset.y) << row;
            }
            EXPECT_EQ(PixCamera::GetScaleForOverride(root, nullptr, 10, 10), Vector2(1.0f, 1.0f));
            EXPECT_EQ(PixCamera::GetOffsetForOverride(root, nullptr, Vector2(1, 1), 10, 10), Vector2());
        });
}

// The first two arguments scale the axes; left, right, bottom, top, near and far follow. Width and
// height are both 4, so m00 is 2 * 2 / 4 = 1 and m11 is 3 * 2 / 4 = 1.5. The shift m03 is -(3 - 1)
// / 4 = -0.5 and is not multiplied by the scale. Depth spans 10, so m22 is -2 / 10 and m23 is
// -(10.5 + 0.5) / 10.
TEST_F(CameraTest, OrthoOffCenterEntries)
{
    const Matrix4x4 m = PixCamera::OrthoOffCenter(2.0f, 3.0f, -1.0f, 3.0f, -2.0f, 2.0f, 0.5f, 10.5f);
    EXPECT_FLOAT_EQ(m.m00, 1.0f);
    EXPECT_FLOAT_EQ(m.m03, -0.5f);
    EXPECT_FLOAT_EQ(m.m11, 1.5f);
    EXPECT_FLOAT_EQ(m.m13, 0.0f);
    EXPECT_FLOAT_EQ(m.m22, -0.2f);
    EXPECT_FLOAT_EQ(m.m23, -1.1f);
    EXPECT_FLOAT_EQ(m.m33, 1.0f);
    EXPECT_EQ(m.m01, 0.0f);
    EXPECT_EQ(m.m32, 0.0f);
    EXPECT_EQ(m.m30, 0.0f);
}

// At 100 pixels per metre the screen is 11.36 x 6.4 units and the 960 x 640 native area 9.6 x 6.4.
// The native area is centred, so the screen begins 88 pixels, or 0.88 units, to the left of it. An
// orthographic matrix scales x by 2 / width, hence 2 / 11.36.
TEST_F(CameraTest, TheMatrixAndExtentsOfAWiderScreen)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            EXPECT_EQ(PixCamera::get_Instance(), camera);
            EXPECT_EQ(camera->get_TargetResolution(), Vector2(1136.0f, 640.0f));
            ::Camera& native = Native(camera);
            EXPECT_TRUE(native.GetOrthographic());
            EXPECT_FALSE(native.IsImplicitProjectionMatrix());
            const Matrix4x4f& m = native.GetProjectionMatrix();
            EXPECT_NEAR(m.Get(0, 0), 2.0f / 11.36f, 1e-5f);
            EXPECT_NEAR(m.Get(1, 1), 2.0f / 6.4f, 1e-5f);
            EXPECT_NEAR(m.Get(0, 3), 0.0f, 1e-5f);
            EXPECT_TRUE(NearRect(camera->get_ScreenExtents(), Rect(-5.68f, -3.2f, 11.36f, 6.4f)));
            EXPECT_TRUE(NearRect(camera->get_NativeScreenExtents(), Rect(-4.8f, -3.2f, 9.6f, 6.4f)));
            EXPECT_NEAR(camera->get_ScreenOffset().x, -0.88f, 1e-5f);
            EXPECT_EQ(camera->get_CurrentOverrideScale(), Vector2(1.0f, 1.0f));

            // Zoom 2 shows half as much.
            camera->set_ZoomFactor(2.0f);
            camera->UpdateCameraMatrix();
            EXPECT_NEAR(native.GetProjectionMatrix().Get(0, 0), 4.0f / 11.36f, 1e-5f);
            EXPECT_TRUE(NearRect(camera->get_ScreenExtents(), Rect(-2.84f, -1.6f, 5.68f, 3.2f)));
        });
}

// A zero size or density would put infinities or NaN into the matrix. UpdateCameraMatrix must
// leave the projection as it was for a zero width, a negative height, zero pixels per metre and an
// empty screen.
TEST_F(CameraTest, ZeroSizesKeepTheLastProjection)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            // A copy, because the updates below may write to the engine camera's own matrix.
            const Matrix4x4f before = Native(camera).GetProjectionMatrix();
            for (auto change :
                 std::vector<std::function<void()>>{
                     [&] { camera->nativeResolutionWidth = 0; },
                     [&] { camera->nativeResolutionHeight = -4; },
                     [&] { camera->cameraSettings->orthographicPixelsPerMeter = 0.0f; },
                     [&] { ReportScreenGeometry(0, 0, kLandscapeLeft); },
                 })
            {
                change();
                camera->UpdateCameraMatrix();
                const Matrix4x4f& after = Native(camera).GetProjectionMatrix();
                for (int32_t i = 0; i < 16; ++i)
                    EXPECT_TRUE(std::isfinite(after.m_Data[i]));
                EXPECT_FLOAT_EQ(after.Get(0, 0), before.Get(0, 0));
                // Everything is put back so that the next pass breaks one input alone.
                camera->nativeResolutionWidth = 960;
                camera->nativeResolutionHeight = 640;
                camera->cameraSettings->orthographicPixelsPerMeter = 100.0f;
                ReportScreenGeometry(1136, 640, kLandscapeLeft);
            }
            // One pixel is 1 / 100 = 0.01 units. A density of zero cannot be divided by and gives
            // 1.
            EXPECT_FLOAT_EQ(camera->GetSizeAtDistance(1.0f), 0.01f);
            camera->cameraSettings->orthographicPixelsPerMeter = 0.0f;
            EXPECT_FLOAT_EQ(camera->GetSizeAtDistance(1.0f), 1.0f);
        });
}

// The engine camera receives the field of view divided by the zoom: 50 / 0.25 = 200, which is held
// at 179.9. The projection stays implicit, so the engine derives it from that angle. The extents
// count in half screen heights: y runs from -1 to 1, x from -1.775 to 1.775.
TEST_F(CameraTest, PerspectiveSetsTheFieldOfViewAndLeavesTheProjection)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera",
                                                 [](PixCamera* c)
                                                 {
                                                     c->cameraSettings->projection = PixCameraSettings::kPerspective;
                                                     c->cameraSettings->fieldOfView = 50.0f;
                                                     c->zoomFactor = 0.25f;
                                                 });
            ::Camera& native = Native(camera);
            EXPECT_FALSE(native.GetOrthographic());
            EXPECT_TRUE(native.IsImplicitProjectionMatrix());
            EXPECT_FLOAT_EQ(native.GetFov(), 179.9f);
            const float aspect = 1136.0f / 640.0f;
            EXPECT_TRUE(NearRect(camera->get_ScreenExtents(), Rect(-aspect, -1.0f, 2.0f * aspect, 2.0f)));
        });
}

TEST_F(CameraTest, SizeOfOnePixelPerProjectionAndSizeType)
{
    struct Case
    {
        int32_t projection;
        int32_t type;
        float expected;
    };
    // A perspective pixel is the visible height at the distance, shared by 640 rows. Half of 60
    // degrees is 60 * pi / 360 radians; its tangent 0.577 times 10, doubled, is 11.55 units, or
    // about 0.018 per row.
    const float perspective = std::tan(60.0f * std::numbers::pi_v<float> / 360.0f) * 10.0f * 2.0f / 640.0f;
    // An orthographic pixel is 1 / 100 by density or 20 / 640 = 0.03125 by size. An unknown size
    // type or projection falls back to 1.
    const Case cases[] = {
        {1, 0, perspective}, {0, 0, 0.01f}, {0, 1, 10.0f * 2.0f / 640.0f}, {0, 5, 1.0f}, {4, 0, 1.0f}};
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            for (const Case& c : cases)
            {
                camera->cameraSettings->projection = c.projection;
                camera->cameraSettings->orthographicType = c.type;
                EXPECT_NEAR(camera->GetSizeAtDistance(10.0f), c.expected, 1e-6f) << c.projection << c.type;
            }
        });
}

TEST_F(CameraTest, VersionZeroUpgradesOnceWithAMessage)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Old",
                                                 [](PixCamera* c)
                                                 {
                                                     c->version = 0;
                                                     c->zoomFactor = 2.0f;
                                                     c->resolutionOverrides =
                                                         Nakri::Array<PixCameraResolutionOverride*>::New(3);
                                                     // The upgrade sorts these by their stored size: 0 x
                                                     // 0 and -1 x -1 become match-any (2), the real size
                                                     // becomes an exact match (0).
                                                     const int32_t sizes[3][2] = {{0, 0}, {-1, -1}, {1136, 640}};
                                                     for (int32_t i = 0; i < 3; ++i)
                                                     {
                                                         auto* entry = PixCameraResolutionOverride::Default();
                                                         entry->matchBy = 1;
                                                         entry->width = sizes[i][0];
                                                         entry->height = sizes[i][1];
                                                         c->resolutionOverrides->GetData()[i] = entry;
                                                     }
                                                 });
            EXPECT_EQ(camera->version, 1);
            PixCameraSettings* s = camera->cameraSettings;
            // The engine camera was perspective: the settings follow it.
            EXPECT_EQ(s->projection, PixCameraSettings::kPerspective);
            // The angle is divided by the zoom when it is applied, so 120 at zoom 2 shows 60
            // degrees.
            EXPECT_FLOAT_EQ(s->fieldOfView, 120.0f);
            EXPECT_EQ(s->orthographicType, PixCameraSettings::kPixelsPerMeter);
            EXPECT_FLOAT_EQ(s->orthographicPixelsPerMeter, 1.0f);
            EXPECT_EQ(s->orthographicOrigin, PixCameraSettings::kBottomLeft);
            EXPECT_EQ(camera->resolutionOverrides->GetData()[0]->matchBy, 2);
            EXPECT_EQ(camera->resolutionOverrides->GetData()[1]->matchBy, 2);
            EXPECT_EQ(camera->resolutionOverrides->GetData()[2]->matchBy, 0);
            EXPECT_EQ(int32_t(camera->GetComponent<CorvaEngine::Camera>()->get_hideFlags()), 3);
            int32_t messages = 0;
            for (const auto& entry : log.entries)
                messages += entry.message.find("Old") != std::string::npos &&
                            entry.message.find("version 0") != std::string::npos;
            EXPECT_EQ(messages, 1);
            camera->UpdateCameraMatrix();
            EXPECT_FLOAT_EQ(s->fieldOfView, 120.0f);
        });
}

// The lookup returns the earliest registered camera whose culling mask has the layer's bit. Both
// masks have bit 3, so First wins there; bit 5 is in the second mask alone.
TEST_F(CameraTest, CameraForLayerInRegistrationOrder)
{
    Guarded(
        [&]
        {
            PixCamera* first = NewToolkitCamera("First");
            PixCamera* second = NewToolkitCamera("Second");
            Native(first).SetCullingMask(1u << 3);
            Native(second).SetCullingMask((1u << 3) | (1u << 5));
            EXPECT_EQ(PixCamera::CameraForLayer(3), first);
            EXPECT_EQ(PixCamera::CameraForLayer(5), second);
            // Layer numbers wrap at 32, so 37 asks for bit 5.
            EXPECT_EQ(PixCamera::CameraForLayer(37), second);
            EXPECT_EQ(PixCamera::CameraForLayer(6), nullptr);
            CorvaEngine::Object::DestroyImmediate(first);
            EXPECT_EQ(PixCamera::CameraForLayer(3), second);
        });
}

// The root is found by following inheritSettings up to a camera that inherits from none, and is
// then cached. A direct write to the field higher up the chain therefore goes unnoticed, while
// set_InheritSettings drops the cache of its own camera when the value changes.
TEST_F(CameraTest, SettingsRootIsCachedAndInheritanceLoopsAreCut)
{
    Guarded(
        [&]
        {
            PixCamera* root = NewToolkitCamera("Root");
            PixCamera* middle = NewToolkitCamera("Middle", [&](PixCamera* c) { c->inheritSettings = root; });
            PixCamera* leaf = NewToolkitCamera("Leaf", [&](PixCamera* c) { c->inheritSettings = middle; });
            EXPECT_EQ(leaf->get_SettingsRoot(), root);
            EXPECT_EQ(leaf->settingsRootCache.Get(), root);
            // The same camera keeps the cache; another clears it.
            middle->inheritSettings = nullptr;
            leaf->set_InheritSettings(middle);
            EXPECT_EQ(leaf->get_SettingsRoot(), root);
            leaf->set_InheritSettings(leaf);
            EXPECT_EQ(leaf->get_SettingsRoot(), leaf);

            PixCamera* a = NewToolkitCamera("A");
            PixCamera* b = NewToolkitCamera("B", [&](PixCamera* c) { c->inheritSettings = a; });
            // Closing the loop by hand bypasses the setter, so both caches are emptied too;
            // otherwise a remembered root could be returned without meeting the loop.
            a->inheritSettings = b;
            a->settingsRootCache = nullptr;
            b->settingsRootCache = nullptr;
            // The camera that was asked becomes its own root, with one error, instead of the walk
            // going round for ever.
            EXPECT_EQ(a->get_SettingsRoot(), a);
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_EQ(middle->get_CameraSettings(), middle->cameraSettings);
        });
}

// Scale is the reciprocal of the factor: factor 2 is scale 0.5, scale 4 is factor 0.25. A factor
// of 0 is raised to 0.01. Scale 0 has no reciprocal and ends at a factor of 1000.
TEST_F(CameraTest, ZoomLimits)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            camera->set_ZoomFactor(0.0f);
            EXPECT_FLOAT_EQ(camera->get_ZoomFactor(), 0.01f);
            camera->set_ZoomFactor(2.0f);
            EXPECT_FLOAT_EQ(camera->get_ZoomScale(), 0.5f);
            camera->set_ZoomScale(0.0f);
            EXPECT_FLOAT_EQ(camera->get_ZoomFactor(), 1000.0f);
            camera->set_ZoomScale(4.0f);
            EXPECT_FLOAT_EQ(camera->get_ZoomFactor(), 0.25f);
        });
}

// Pre-cull is the last moment before this camera renders at which meshes can change. Setting the
// text leaves work in the commit queue, and OnPreCull must empty that queue.
TEST_F(CameraTest, PreCullCommitsQueuedTextThenSetsTheMatrix)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Camera");
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            textMesh->set_text(Text("W"));
            // Half the native size on the same screen gives 1136 / 568 = 2, so 5.68 units are
            // visible and the x entry doubles.
            camera->nativeResolutionWidth = 568;
            camera->nativeResolutionHeight = 320;
            camera->OnPreCull();
            EXPECT_EQ(PixUpdateManager::get_Instance()->commitQueue->Count(), 0);
            EXPECT_EQ(textMesh->updateFlags, 0);
            EXPECT_EQ(camera->get_CurrentOverrideScale(), Vector2(2.0f, 2.0f));
            EXPECT_NEAR(Native(camera).GetProjectionMatrix().Get(0, 0), 2.0f * 2.0f / 11.36f, 1e-5f);
        });
}

// Without an engine camera there is nothing to project with, so OnPreCull has to return without
// failing, the resolution is zero and layer lookup passes this camera over.
TEST_F(CameraTest, AToolkitCameraWithoutAnEngineCameraIsLoggedAndInert)
{
    Guarded(
        [&]
        {
            PixCamera* camera = NewToolkitCamera("Bare", {}, false);
            EXPECT_FALSE(TakeErrors().empty());
            camera->OnPreCull();
            EXPECT_EQ(camera->get_TargetResolution(), Vector2());
            EXPECT_EQ(PixCamera::CameraForLayer(0), nullptr);
        });
}

TEST_F(CameraTest, ViewportClippingThroughAnInheritedCamera)
{
    Guarded(
        [&]
        {
            PixCamera* root = NewToolkitCamera(
                "Root", [](PixCamera* c) { c->cameraSettings->orthographicOrigin = PixCameraSettings::kBottomLeft; });
            PixCamera* clip = NewToolkitCamera("Clip",
                                               [&](PixCamera* c)
                                               {
                                                   c->inheritSettings = root;
                                                   c->viewportClippingEnabled = true;
                                                   c->viewportRegion =
                                                       CorvaEngine::Vector4(100.5f, 64.0f, 480.0f, 320.0f);
                                               });
            // 1136 x 640, scale 1, offset (-88, 0): the region starts 188 pixels in.
            const Rect viewport = clip->GetComponent<CorvaEngine::Camera>()->get_rect();
            // The start is 100.5 + 88 = 188.5, held to the whole pixel 188. Vertically 64 / 640 =
            // 0.1 and 320 / 640 = 0.5.
            EXPECT_TRUE(NearRect(viewport, Rect(188.0f / 1136.0f, 0.1f, 480.0f / 1136.0f, 0.5f)));
            // The extents are in the root's units and follow the whole pixel: (188 - 88) / 100 =
            // 1, where the unrounded start would give 1.005.
            EXPECT_TRUE(NearRect(clip->get_ScreenExtents(), Rect(1.0f, 0.64f, 4.8f, 3.2f)));
            EXPECT_EQ(PixCamera::get_Instance(), root);
        });
}
} // namespace
} // namespace SpriteToolkitTests
