/*
 * Runs light probe proxy volumes through box fitting, resolution choice, refresh and texture
 * filling, then reads back what they produced. The fixture owns a recording device, a probe set
 * and the volumes, and MakeSupported turns on what a frame needs before textures can appear.
 * UpdateAllProxyVolumes then refreshes the volumes, and the tests look at their textures, their
 * render records and the occlusion at a point. Tests of boxes and resolutions skip that setup and
 * call FitBox before ChooseResolution themselves. The graphics capabilities, the scene probes and
 * the settings manager are global state, so TearDown has to put them back for the next test.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Volumes are held here and destroyed in TearDown, so a test can keep plain references to them.
// MakeSupported is optional: tests that only fit boxes leave m_Graphics null.
class ProxyVolumeTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        // The coefficients are computed on workers.
        CreateJobQueue("Corva Job System", "Worker Thread", 3);
        CreateProxyVolumeManager();
    }
    void TearDown() override
    {
        // The volumes go first, while the manager that updates them and the transforms they were
        // given still exist.
        m_Volumes.clear();
        DestroyProxyVolumeManager();
        // The probe set is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture is destroyed.
        SetSceneLightProbes(nullptr);
        // Null when the test did not call MakeSupported, or when a test that loops over formats
        // has already destroyed its settings.
        if (m_Graphics != nullptr)
        {
            // Empty the manager slot before destroying the object, so that the slot does not point
            // at a dead one.
            SetGameManager(kManagerGraphicsSettings, nullptr);
            DestroySingleObject(m_Graphics);
        }
        GetGraphicsCaps().has3DTextures = m_Saved3D;
        GetGraphicsCaps().npot = m_SavedNPOT;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = m_SavedFloat;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = m_SavedHalf;
        TransformTest::TearDown();
        // The queue outlives the volumes and their manager, whose coefficients are computed on its
        // workers.
        DestroyJobQueue();
        DestroyJobFreeLists();
    }

    // Each volume has its own heap allocation, so a returned reference stays valid when a later
    // call makes the vector grow. The transform may be null, which the tests use together with a
    // custom box.
    LightProbeProxyVolume& MakeVolume(Transform* transform)
    {
        m_Volumes.push_back(std::make_unique<LightProbeProxyVolume>(transform));
        return *m_Volumes.back();
    }

    // A supported frame: a device of a listed renderer, 3D textures, the
    // format capabilities asked for, the tier switch and scene probes whose
    // coefficients make every channel's coefficient k equal 10 c + k.
    void MakeSupported(bool firstFormat, bool occlusionByProbe = false)
    {
        m_Device.SetRendererForTest(17);
        GetGraphicsCaps().has3DTextures = true;
        // Volume widths are 4 x the resolution: any size.
        GetGraphicsCaps().npot = 2;
        // The half format is on in both cases, so a false firstFormat leaves it as the one
        // supported format of the two. The tests tell the cases apart by the order of the elements
        // in a texel.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = firstFormat;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = true;
        m_Graphics = NewTestObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, m_Graphics);
        // The switch is stored per tier, so it has to be set on the tier that is active now.
        m_Graphics->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV = true;
        LightProbeData data = TwoCellProbeSet();
        // Cover the whole unit volume around the origin: cells of a bigger copy.
        for (Vector3f& p : data.positions)
            p = p * 8.0f - Vector3f(2, 2, 2);
        // The cells are built again because the positions have just moved: a coordinate of 0 is
        // now -2 and one of 1 is now 6.
        data.tetrahedra[0] = InnerCell(data, 0, 1, 2, 3);
        data.tetrahedra[1] = InnerCell(data, 1, 2, 3, 4);
        // The cells share the face of probes 1, 2 and 3. A neighbour slot belongs to the face
        // opposite the probe in the same slot, which is slot 0 (probe 0) in the first cell and
        // slot 3 (probe 4) in the second.
        data.tetrahedra[0].neighbors[0] = 1;
        data.tetrahedra[1].neighbors[3] = 0;
        for (size_t i = 0; i < data.positions.size(); ++i)
        {
            // Every probe gets the same coefficients, so any weights that sum to one give them
            // back unchanged and the expected texels do not depend on where a grid point lies.
            SphericalHarmonicsL2 sh;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    sh.Get(c, k) = float(10 * c + k);
            data.coefficients.push_back(sh);
            // By probe, x runs 0.1, 0.2, 0.3 and so on, so that two places can be told apart; y, z
            // and w stay equal for all probes.
            data.occlusion.push_back(occlusionByProbe ? Vector4f(0.1f * float(i + 1), 0.5f, 0.75f, 1.0f)
                                                      : Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
        }
        // The set is moved from here, so it has to be complete by now.
        m_Probes.SetData(std::move(data));
        SetSceneLightProbes(&m_Probes);
    }

    std::vector<std::unique_ptr<LightProbeProxyVolume>> m_Volumes;
    RecordingGfxDevice m_Device;
    // Declared after m_Device, so the device is uninstalled before it is destroyed.
    ScopedGfxDevice m_Installed{&m_Device};
    GraphicsSettings* m_Graphics = nullptr;
    TestLightProbes m_ProbesHolder{"scene probes"};
    LightProbes& m_Probes = m_ProbesHolder.Get();
    // These initializers run when the fixture is constructed, before SetUp and MakeSupported, and
    // so hold the values from before the test.
    bool m_Saved3D = GetGraphicsCaps().has3DTextures;
    int m_SavedNPOT = GetGraphicsCaps().npot;
    bool m_SavedFloat = GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat];
    bool m_SavedHalf = GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf];
};
} // namespace

// With no renderers on the object both automatic modes start from a unit box. The local one stays
// at the origin, while the world one follows the transform to (3, 4, 5).
TEST_F(ProxyVolumeTest, BoxesOfTheThreeModesAndTheUnitBoxWithoutRenderers)
{
    Transform& transform = TransformOf(Make("volume"));
    transform.SetPosition(Vector3f(3, 4, 5));
    struct Case
    {
        int32_t mode;
        Vector3f center;
        Vector3f extents;
    };
    // Extents are half sizes: the custom size (2, 4, 6) gives (1, 2, 3).
    const Case cases[] = {
        {kProxyBoxAutomaticLocal, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)},
        {kProxyBoxAutomaticWorld, Vector3f(3, 4, 5), Vector3f(0.5f, 0.5f, 0.5f)},
        {kProxyBoxCustom, Vector3f(0, 0, 0), Vector3f(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        LightProbeProxyVolume& volume = MakeVolume(&transform);
        volume.boundingBoxMode = c.mode;
        volume.customBoxSize = Vector3f(2, 4, 6);
        volume.FitBox();
        EXPECT_TRUE(Near(volume.GetBox().GetCenter(), c.center)) << "mode " << c.mode;
        EXPECT_TRUE(Near(volume.GetBox().GetExtent(), c.extents)) << "mode " << c.mode;
    }
    // A custom box not set yet takes the renderers' local box (here the unit box).
    LightProbeProxyVolume& unset = MakeVolume(&transform);
    unset.boundingBoxMode = kProxyBoxCustom;
    unset.FitBox();
    // FitBox writes the size it took back into the volume's own field, so the volume has a custom
    // size from then on.
    EXPECT_TRUE(Near(unset.customBoxSize, Vector3f(1, 1, 1)));
    EXPECT_TRUE(Near(unset.GetBox().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f)));

    Matrix4x4f matrix;
    LightProbeProxyVolume& world = MakeVolume(&transform);
    world.boundingBoxMode = kProxyBoxAutomaticWorld;
    // A world box has no volume space of its own, so the call reports false and the matrix is not
    // to be used.
    EXPECT_FALSE(world.GetVolumeToWorldMatrix(matrix));
    LightProbeProxyVolume& custom = MakeVolume(&transform);
    custom.boundingBoxMode = kProxyBoxCustom;
    custom.customBoxOrigin = Vector3f(1, 0, 0);
    // Volume space is centred on the custom origin: its zero point is the transform's (3, 4, 5)
    // plus (1, 0, 0), which is (4, 4, 5). The matrices are available without a FitBox call.
    ASSERT_TRUE(custom.GetVolumeToWorldMatrix(matrix));
    EXPECT_TRUE(Near(matrix.MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(4, 4, 5)));
    EXPECT_TRUE(Near(custom.GetWorldToVolumeMatrix().MultiplyPoint3(Vector3f(4, 4, 5)), Vector3f(0, 0, 0)));
}

// In automatic mode n is size times density, and P is the power of two at or above it. The result
// is P / 2 if n is strictly nearer to that, otherwise P, so a tie goes up. Both modes end in the
// range 1 to 32.
TEST_F(ProxyVolumeTest, ResolutionRuleWithItsTieClampsAndCap)
{
    struct Case
    {
        int32_t mode;
        float size;
        float density;
        uint32_t custom;
        uint32_t expected;
    };
    // In the automatic row of size 1000, 1000 * 5 = 5000 is cut to 32. Custom values are clamped
    // but not rounded to a power of two: 0 becomes 1, 7 stays 7 and 100 becomes 32.
    const Case cases[] = {
        {kProxyResolutionAutomatic, 10, 0.5f, 0, 4}, // n 5, P 8: 5 - 4 < 8 - 5
        {kProxyResolutionAutomatic, 6, 0.5f, 0, 4},  // n 3, P 4: 3 - 2 = 4 - 3 is no less
        {kProxyResolutionAutomatic, 1, 0.0f, 0, 1},  // density clamped to 0.01
        {kProxyResolutionAutomatic, 1000, 5.0f, 0, 32}, {kProxyResolutionCustom, 1, 1, 0, 1},
        {kProxyResolutionCustom, 1, 1, 1, 1},           {kProxyResolutionCustom, 1, 1, 7, 7},
        {kProxyResolutionCustom, 1, 1, 100, 32},
    };
    for (const Case& c : cases)
    {
        LightProbeProxyVolume& volume = MakeVolume(nullptr);
        volume.boundingBoxMode = kProxyBoxCustom;
        volume.customBoxSize = Vector3f(c.size, c.size, c.size);
        volume.resolutionMode = c.mode;
        volume.probeDensity = c.density;
        volume.customResolution[0] = volume.customResolution[1] = volume.customResolution[2] = c.custom;
        // The automatic rule needs the size of the fitted box, so the box comes first.
        volume.FitBox();
        volume.ChooseResolution();
        EXPECT_EQ(volume.GetResolution()[0], c.expected) << c.mode << " " << c.size << " " << c.custom;
    }
}

// Probes sit at cell centres, so an axis with n > 1 points is widened by n / (n - 1). On x, 2 * 4
// / 3 makes cells 4 / 3 wide with centres at -2, -2/3, 2/3 and 2, and the outer two lie on the
// faces of the original box. An axis with a single point keeps its extent, which also avoids
// dividing by zero.
TEST_F(ProxyVolumeTest, SamplingBoxWidensSoOuterProbesSitOnTheFaces)
{
    LightProbeProxyVolume& volume = MakeVolume(nullptr);
    volume.boundingBoxMode = kProxyBoxCustom;
    volume.customBoxSize = Vector3f(4, 1, 4);
    volume.resolutionMode = kProxyResolutionCustom;
    volume.customResolution[0] = 4;
    volume.customResolution[1] = 1;
    volume.customResolution[2] = 2;
    volume.FitBox();
    volume.ChooseResolution();
    EXPECT_TRUE(Near(volume.GetSamplingBox().GetExtent(), Vector3f(2.0f * 4 / 3, 0.5f, 2.0f * 2)));
    // In this mode the box is used as it is, so the outer centres lie inside it, at -1.5 and 1.5
    // on x. The sampling box follows the mode at once, without another fit.
    volume.probePositionMode = 1;
    EXPECT_TRUE(Near(volume.GetSamplingBox().GetExtent(), Vector3f(2, 0.5f, 2)));
}

TEST_F(ProxyVolumeTest, DirtyMarkingOnlyInAutomaticRefresh)
{
    MakeSupported(true);
    Transform& transform = TransformOf(Make("volume"));
    LightProbeProxyVolume& automatic = MakeVolume(&transform);
    LightProbeProxyVolume& onRequest = MakeVolume(&transform);
    onRequest.refreshMode = kProxyRefreshViaScripting;
    // The first update computes the automatic volume and clears its dirty mark, which gives the
    // later steps a clean state to start from.
    UpdateAllProxyVolumes();
    EXPECT_FALSE(automatic.IsDirty());
    EXPECT_NE(automatic.GetCurrentTexture(), nullptr);
    EXPECT_EQ(onRequest.GetCurrentTexture(), nullptr) << "on request never refreshes itself";

    UpdateAllProxyVolumes();
    EXPECT_FALSE(automatic.IsDirty()) << "nothing changed";
    transform.SetPosition(Vector3f(1, 0, 0));
    // Moving the transform does not mark the volume by itself here; FitBox does, when it finds the
    // box changed.
    automatic.FitBox();
    EXPECT_TRUE(automatic.IsDirty()) << "the world box moved";
    UpdateAllProxyVolumes();
    EXPECT_FALSE(automatic.IsDirty());
    automatic.probeDensity = 1.0f;
    automatic.customResolution[0] = 3;
    automatic.resolutionMode = kProxyResolutionCustom;
    // The mark comes from ChooseResolution when the new resolution differs from the one in use.
    automatic.ChooseResolution();
    EXPECT_TRUE(automatic.IsDirty()) << "the resolution changed";
    UpdateAllProxyVolumes();

    // A change of the probes makes the stored coefficients stale although neither box nor
    // resolution has changed.
    EngineCallbacks::Get().lightProbesChanged.Invoke();
    EXPECT_TRUE(automatic.IsDirty());
    EXPECT_FALSE(onRequest.IsDirty() && onRequest.GetCurrentTexture() != nullptr);
    EXPECT_EQ(GetProxyVolumeManager()->GetRenderData().size(), 2u) << "a record for every volume";
}

TEST_F(ProxyVolumeTest, TexelOrderAndTheDoubleBufferedTextures)
{
    for (bool firstFormat : {true, false})
    {
        MakeSupported(firstFormat);
        LightProbeProxyVolume& volume = MakeVolume(nullptr);
        volume.boundingBoxMode = kProxyBoxCustom;
        volume.customBoxSize = Vector3f(1, 1, 1);
        volume.resolutionMode = kProxyResolutionCustom;
        volume.customResolution[0] = 5; // 125 points: two jobs of 64 and 61
        volume.customResolution[1] = 5;
        volume.customResolution[2] = 5;
        // Refreshing every frame makes each update compute again although nothing has changed; the
        // alternation below depends on that.
        volume.refreshMode = kProxyRefreshEveryFrame;
        UpdateAllProxyVolumes();
        Texture3D* first = volume.GetCurrentTexture();
        ASSERT_NE(first, nullptr);
        // Four blocks of 5 texels lie side by side: one for each colour channel, then one for
        // occlusion.
        EXPECT_EQ(first->GetDataWidth(), 20);
        EXPECT_EQ(first->GetDataHeight(), 5);
        EXPECT_EQ(first->GetDepth(), 5);
        EXPECT_STREQ(first->GetName(), "LPPV_SHCoefficients");
        EXPECT_EQ(first->GetHideFlags(), 61u);
        UpdateAllProxyVolumes();
        EXPECT_NE(volume.GetCurrentTexture(), first) << "the frame's texture alternates";
        // The third update returns to the first texture, so the pixels read below were written
        // through the reused buffer.
        UpdateAllProxyVolumes();
        EXPECT_EQ(volume.GetCurrentTexture(), first);

        // Every point: the probes are equal, so every texel holds them whole.
        const float* pixels = reinterpret_cast<const float*>(first->GetPixelData());
        for (uint32_t point = 0; point < 125; ++point)
        {
            // x runs fastest, then y, then z: point 37 is i = 2, j = 2, k = 1, and its row starts
            // (1 * 5 + 2) * 20 * 4 = 560 floats in.
            const uint32_t i = point % 5, j = (point / 5) % 5, k = point / 25;
            const float* row = pixels + (size_t(k) * 5 + j) * 20 * 4;
            for (int c = 0; c < 3; ++c)
            {
                const float* t = row + (size_t(c) * 5 + i) * 4;
                const float base = float(10 * c);
                // A texel holds coefficients 3, 1 and 2, then 0 minus 6. For channel 1 that is 13,
                // 11, 12 and 10 - 16 = -6.
                const float expected[4] = {base + 3, base + 1, base + 2, (base + 0) - (base + 6)};
                // The second format is rotated by one element, with the last value in front: -6,
                // 13, 11, 12 for channel 1.
                for (int e = 0; e < 4; ++e)
                    ASSERT_NEAR(t[firstFormat ? e : (e + 1) % 4], expected[e], 1e-4f)
                        << "point " << point << " channel " << c << " element " << e << " first " << firstFormat;
            }
            // Occlusion is the fourth block and is rotated in the same way, so x is at element 0
            // or 1 and w at element 3 or 0.
            const float* occlusion = row + (size_t(3) * 5 + i) * 4;
            ASSERT_NEAR(occlusion[firstFormat ? 0 : 1], 0.25f, 1e-5f) << point;
            ASSERT_NEAR(occlusion[firstFormat ? 3 : 0], 1.0f, 1e-5f) << point;
        }
        // Clear up inside the loop, because the next MakeSupported overwrites m_Graphics and would
        // lose the old object.
        m_Volumes.clear();
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroySingleObject(m_Graphics);
        m_Graphics = nullptr;
    }
}

TEST_F(ProxyVolumeTest, RenderRecordOfTheCurrentTexture)
{
    MakeSupported(true);
    Transform& transform = TransformOf(Make("volume"));
    LightProbeProxyVolume& volume = MakeVolume(&transform);
    volume.boundingBoxMode = kProxyBoxCustom;
    volume.customBoxSize = Vector3f(2, 2, 2);
    volume.resolutionMode = kProxyResolutionCustom;
    volume.customResolution[0] = 3;
    volume.customResolution[1] = 1;
    volume.customResolution[2] = 2;
    UpdateAllProxyVolumes();
    const ProxyVolumeRenderData& data = GetProxyVolumeManager()->GetRenderData()[0];
    EXPECT_EQ(data.textureID, int32_t(volume.GetCurrentTexture()->GetTextureID().m_ID));
    // The record carries the widened sampling box. The half size is 1, so x with 3 points gives 3
    // / 2, y with one point stays 1 and z with 2 points gives 2.
    EXPECT_TRUE(Near(data.boxExtents, Vector3f(1.5f, 1.0f, 2.0f)));
    EXPECT_EQ(data.boxIsLocal, 1);

    // Unsupported: boxes and records still, no textures.
    m_Device.SetRendererForTest(4);
    LightProbeProxyVolume& later = MakeVolume(&transform);
    UpdateAllProxyVolumes();
    // Support is decided anew in each update, so changing the renderer takes effect at the next
    // one.
    EXPECT_FALSE(GetProxyVolumeManager()->IsSupportedThisFrame());
    EXPECT_EQ(later.GetCurrentTexture(), nullptr);
    // Records follow the order in which the volumes were made, and an ID of 0 means no texture.
    EXPECT_EQ(GetProxyVolumeManager()->GetRenderData()[1].textureID, 0);
}

// The forward lights read the volume's occlusion at an object: the value of
// the grid cell holding it (the nearest cell outside the box), for both
// texel orders; nothing before the grid is computed.
TEST_F(ProxyVolumeTest, OcclusionAtAPointIsThatOfItsCell)
{
    for (bool firstFormat : {true, false})
    {
        SCOPED_TRACE(firstFormat);
        // Occlusion has to differ between probes here, or every cell would give the same answer.
        MakeSupported(firstFormat, true);
        LightProbeProxyVolume& volume = MakeVolume(nullptr);
        volume.boundingBoxMode = kProxyBoxCustom;
        volume.customBoxSize = Vector3f(2, 2, 2);
        volume.resolutionMode = kProxyResolutionCustom;
        volume.customResolution[0] = 2;
        volume.customResolution[1] = 1;
        volume.customResolution[2] = 1;
        Vector4f out;
        EXPECT_FALSE(volume.GetOcclusionAt(Vector3f(0, 0, 0), out)) << "no grid yet";
        UpdateAllProxyVolumes();
        // The sampling box runs from x = -2 to 2: cell centres at x = -1 and 1.
        auto probeOcclusionAt = [&](const Vector3f& p)
        {
            // The expected value comes straight from the probe set, by the same search and
            // interpolation but without the volume's grid or texel order.
            int32_t hint = 0;
            Vector4f weights;
            float hull = 0.0f;
            const int32_t cell = FindTetrahedron(m_Probes.GetData(), p, hint, weights, hull);
            SphericalHarmonicsL2 sh;
            Vector4f occlusion;
            InterpolateLightProbe(m_Probes.GetData(), cell, weights, sh, occlusion);
            return occlusion;
        };
        // The cells split at x = 0. The points lie off the cell centres, yet the value expected is
        // the one at the centre, since nothing is blended between cells. x = 9 is outside the box
        // and takes the nearest cell, centred at 1.
        const struct
        {
            Vector3f at;
            Vector3f cellCentre;
        } cases[] = {{Vector3f(-0.5f, 0.2f, 0), Vector3f(-1, 0, 0)},
                     {Vector3f(0.5f, -0.2f, 0), Vector3f(1, 0, 0)},
                     {Vector3f(9, 0, 0), Vector3f(1, 0, 0)}};
        for (const auto& c : cases)
        {
            ASSERT_TRUE(volume.GetOcclusionAt(c.at, out));
            const Vector4f expected = probeOcclusionAt(c.cellCentre);
            EXPECT_NEAR(out.x, expected.x, 1e-5f) << c.at.x;
            EXPECT_NEAR(out.w, 1.0f, 1e-5f) << c.at.x;
        }
        // Guards the cases above: if the two cells held nearly equal values, an answer from the
        // wrong cell would pass.
        EXPECT_GT(std::fabs(probeOcclusionAt(Vector3f(-1, 0, 0)).x - probeOcclusionAt(Vector3f(1, 0, 0)).x), 0.01f)
            << "the two cells differ";
        m_Volumes.clear();
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroySingleObject(m_Graphics);
        m_Graphics = nullptr;
    }
}
