/*
 * Exercises a light's shared data record from write access to the values derived from it: final
 * and device colour, spot terms, area range, halo and flare. The usual path is MakeLight, then
 * edits through GetWritableLightData, then Precalc, then checks on GetLightData. The light
 * manager, graphics settings and colour space are global state, so the fixture installs them and
 * takes them away around each test. Other tests cover the choice of the main light, the refresh
 * after transforms move and the bookkeeping of the enabled-light list.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Turns the half spot angle from degrees into radians in the expected spot terms.
constexpr float kPi = 3.14159265358979f;

// Fixture that owns its lights and the global managers they read. Tests change global settings
// only through its setters, so that TearDown can undo them.
class LightTest : public TransformTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last; TearDown runs these steps in the
        // opposite order.
        TransformTest::SetUp();
        CreateLightManager();
    }
    void TearDown() override
    {
        // An enabled light sits in the manager's list and leaves it when destroyed, so the lights
        // have to go while the manager still exists.
        m_Lights.clear();
        DestroyLightManager();
        SetGraphicsFlags(false);
        SetColorSpace(-1);
        TransformTest::TearDown();
    }

    // Builds a light in the order the tests rely on: type first, then Precalc so the derived
    // values match that type, then the enabled state. The returned reference stays valid while
    // more lights are added, because the vector moves only the owning pointers. It ends when the
    // light is erased or m_Lights is cleared.
    Light& MakeLight(int32_t type, Transform* transform = nullptr, bool enabled = true)
    {
        // Instance IDs come from the vector's size: -2 for the first light, -4 for the second, -6
        // for the third. They stay distinct as long as new lights are made before any are erased.
        m_Lights.push_back(std::make_unique<Light>(kMemDefault, -2 * int32_t(m_Lights.size() + 1), transform));
        Light& light = *m_Lights.back();
        light.GetWritableLightData().type = type;
        light.Precalc();
        light.SetEnabled(enabled);
        return light;
    }

    // Passing false removes the settings object altogether instead of clearing its flag, so tests
    // that never ask for linear intensity run with no graphics settings in the slot. Passing true
    // creates the object once and reuses it on later calls. Both directions may be repeated.
    void SetGraphicsFlags(bool linearIntensity)
    {
        if (!linearIntensity)
        {
            if (m_Graphics != nullptr)
            {
                // The slot is emptied before the object is destroyed, so the manager table never
                // points at a dead object.
                SetGameManager(kManagerGraphicsSettings, nullptr);
                DestroySingleObject(m_Graphics);
                m_Graphics = nullptr;
            }
            return;
        }
        if (m_Graphics == nullptr)
        {
            m_Graphics = NewTestObject<GraphicsSettings>();
            SetGameManager(kManagerGraphicsSettings, m_Graphics);
        }
        m_Graphics->SetLightsUseLinearIntensity(true);
    }

    void SetColorSpace(int32_t colorSpace) { m_ColorSpace.Set(colorSpace); }

    // Pointers rather than values, so that references and raw pointers to lights survive growth of
    // the vector.
    std::vector<std::unique_ptr<Light>> m_Lights;
    // Null while no graphics settings are installed; otherwise owned here and destroyed by
    // SetGraphicsFlags(false).
    GraphicsSettings* m_Graphics = nullptr;
    TestColorSpace m_ColorSpace;
};

// Counts the calls the light makes into the camera code's managers.
class RecordingHaloFlare : public HaloManagerInterface, public FlareManagerInterface
{
public:
    // Handing out a handle is not written to the call list, and the same goes for AddFlare.
    // Expected lists therefore hold updates and deletes alone.
    int32_t AddHalo() override { return haloHandleToGive; }
    void UpdateHalo(int32_t handle, Transform*, const ColorRGBAf& c, uint32_t mask, float s) override
    {
        calls.push_back("halo " + std::to_string(handle));
        // Only the latest update's colour, mask and size are kept; each new update overwrites
        // them.
        color = c;
        layerMask = mask;
        size = s;
    }
    void DeleteHalo(int32_t handle) override { calls.push_back("delete halo " + std::to_string(handle)); }
    int32_t AddFlare() override { return 7; }
    void UpdateFlare(int32_t handle, int32_t, Transform*, bool, const ColorRGBAf&, uint32_t, int32_t ignore, float,
                     float) override
    {
        // The text holds the handle and the ignore argument, so "flare 7 6" means handle 7 with an
        // ignore value of 6.
        calls.push_back("flare " + std::to_string(handle) + " " + std::to_string(ignore));
    }
    void DeleteFlare(int32_t handle) override { calls.push_back("delete flare " + std::to_string(handle)); }

    // Tests set this to 0 to play a manager that has no handle to give.
    int32_t haloHandleToGive = 3;
    std::vector<std::string> calls;
    ColorRGBAf color;
    uint32_t layerMask = 0;
    float size = 0;
};
} // namespace

// Walks one record through its reference counts. The light holds one reference and the two cameras
// add two, making three. Write access then moves the light to a copy and leaves the old record
// with two.
TEST_F(LightTest, UnshareGivesTheWriterAFreshRecordAndFreesTheOldOnceAfterTheLastHolder)
{
    // Taken before the light exists, so the light's own record counts as one above this number.
    const int32_t liveBefore = SharedLightData::GetLiveCount();
    Light& light = MakeLight(kLightPoint);
    SharedLightData* old = light.GetSharedLightData();
    old->AddRef(); // camera A
    old->AddRef(); // camera B
    // The record is shared at this point, so write access gives the light a new one. The raw
    // pointer to the old record stays usable because of the two extra references.
    light.GetWritableLightData().color = ColorRGBAf(1, 0, 0, 1);
    light.Precalc();

    ASSERT_NE(light.GetSharedLightData(), old);
    EXPECT_EQ(old->GetRefCount(), 2);
    EXPECT_EQ(old->color, ColorRGBAf(1, 1, 1, 1)) << "holders keep the old values";
    EXPECT_EQ(light.GetLightData().GetRefCount(), 1);
    // Two records are alive: the old one held by the cameras and the light's fresh copy.
    EXPECT_EQ(SharedLightData::GetLiveCount(), liveBefore + 2);

    old->Release();
    EXPECT_EQ(SharedLightData::GetLiveCount(), liveBefore + 2);
    // The last release comes from a worker thread.
    std::thread worker([old] { old->Release(); });
    // The join guarantees that the worker's release has finished before the live count is read.
    worker.join();
    EXPECT_EQ(SharedLightData::GetLiveCount(), liveBefore + 1);

    // A sole owner writes in place.
    SharedLightData* current = light.GetSharedLightData();
    // With a count of one there is no other holder to protect, so the pointer must not change.
    light.GetWritableLightData().intensity = 2;
    EXPECT_EQ(light.GetSharedLightData(), current);
}

// Follows the table's count through a copy: one record gives 1, a second record gives 2, and
// releasing the old record brings it back to 1.
TEST_F(LightTest, CopiesRetainTheFalloffTableAndTheLastReleaseFreesIt)
{
    Light& light = MakeLight(kLightPoint);
    auto* table = CORVA_NEW(CorvaInputLightFalloffTable, kMemGI)(kMemGI);
    // The record takes over the reference the table was created with. That is why the count is 2,
    // not 3, once two records hold it, and why the test never releases the table itself.
    light.GetWritableLightData().falloffTable = table;
    SharedLightData* old = light.GetSharedLightData();
    // This second holder forces UnshareLightData to copy; with a sole owner there would be no
    // second record to retain the table.
    old->AddRef();
    light.UnshareLightData();
    EXPECT_EQ(table->GetRefCount(), 2);
    old->Release();
    EXPECT_EQ(table->GetRefCount(), 1);
    // Destroying the light drops the last record and with it the table (the
    // sanitizer sees a leak or a double free otherwise).
    m_Lights.clear();
}

// The flag decides the order of the maths. Without it, intensity is applied before the conversion:
// 0.5 * 2 = 1, which converts to 1. With it, the colour is converted first: 0.5 becomes about
// 0.214, and times 2 gives about 0.428.
TEST_F(LightTest, FinalColourFollowsTheLinearIntensityFlagAndTemperature)
{
    struct Case
    {
        bool linearIntensity;
        bool temperature;
        float expectedRed;
    };
    const ColorRGBAf tint = ColorTemperatureToRGB(3000.0f);
    const Case cases[] = {
        {false, false, GammaToLinearSpace(1.0f)},
        {true, false, GammaToLinearSpace(0.5f) * 2.0f},
        {true, true, GammaToLinearSpace(0.5f) * 2.0f * tint.r},
        // Temperature only counts with linear intensity.
        {false, true, GammaToLinearSpace(1.0f)},
    };
    for (const Case& c : cases)
    {
        // The cases that pass false run without any graphics settings object, so they also cover
        // the default for an empty slot.
        SetGraphicsFlags(c.linearIntensity);
        Light& light = MakeLight(kLightPoint);
        SharedLightData& data = light.GetWritableLightData();
        data.color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
        data.intensity = 2.0f;
        data.useColorTemperature = c.temperature;
        data.colorTemperature = 3000.0f;
        light.Precalc();
        EXPECT_FLOAT_EQ(light.GetLightData().finalColor.r, c.expectedRed) << c.linearIntensity << " " << c.temperature;
        // Alpha is never converted from gamma. It is the plain product 0.5 * 2 = 1, tinted only
        // when linear intensity and temperature are both on.
        EXPECT_FLOAT_EQ(light.GetLightData().finalColor.a,
                        0.5f * 2.0f * (c.linearIntensity && c.temperature ? tint.a : 1.0f));
    }
}

TEST(LightColorSpace, ConversionsAtTheirBranchPoints)
{
    struct Case
    {
        float in;
        float toLinear;
        float toGamma;
    };
    // The two directions switch from a straight line to a power curve at different inputs: 0.04045
    // towards linear and 0.0031308 towards gamma. Negative input stays on the line towards linear
    // (-0.5 gives about -0.0387) but is clamped to 0 towards gamma. Above 1 both use a plain 2.2
    // power, so 2 becomes about 4.59 and 1.37.
    const Case cases[] = {
        {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.0031308f, 0.0031308f / 12.92f, 0.0031308f * 12.92f},
        {0.04045f, 0.04045f / 12.92f, 1.055f * std::pow(0.04045f, 1.0f / 2.4f) - 0.055f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 1.0f / 2.2f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(GammaToLinearSpace(c.in), c.toLinear, 1e-6f) << c.in;
        EXPECT_NEAR(LinearToGammaSpace(c.in), c.toGamma, 1e-6f) << c.in;
    }
}

// Checks values Precalc derives from the type, the transform and the angle, first on a spot light,
// then on the device record of three types, and last on the range of area lights.
TEST_F(LightTest, DerivedSpotTermsDeviceRecordAndAreaRange)
{
    Transform& transform = TransformOf(Make("spot"));
    transform.SetPosition(Vector3f(1, 2, 3));
    Light& spot = MakeLight(kLightSpot, &transform);
    SharedLightData& data = spot.GetWritableLightData();
    data.spotAngle = 60.0f;
    data.range = 5.0f;
    spot.Precalc();
    // The spot angle is the full cone, so 60 degrees gives a half angle of 30 degrees, about
    // 0.5236 radians. The expected cotangent is then about 1.732 and the inverse cosine about
    // 1.155.
    const float half = 30.0f / 360.0f * 2.0f * kPi;
    EXPECT_NEAR(spot.GetLightData().spotCotangent, std::cos(half) / std::sin(half), 1e-5f);
    EXPECT_NEAR(spot.GetLightData().spotInverseCosine, 1.0f / std::cos(half), 1e-5f);

    struct Case
    {
        int32_t type;
        Vector4f position;
        Vector4f direction;
        float attenuation;
        float spotAngle;
    };
    // A w of 1 marks a position and 0 a direction, so the directional light ignores the
    // transform's (1, 2, 3). Lights that are not spots carry a spot angle of -1 even though 60 was
    // written to their record.
    const Case cases[] = {
        {kLightSpot, Vector4f(1, 2, 3, 1), Vector4f(0, 0, 1, 0), 1.0f, 60.0f},
        {kLightDirectional, Vector4f(0, 0, 1, 0), Vector4f(1, 0, 0, 0), 0.0f, -1.0f},
        {kLightPoint, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        Light& light = MakeLight(c.type, &transform);
        SharedLightData& d = light.GetWritableLightData();
        d.spotAngle = 60.0f;
        d.range = 5.0f;
        light.Precalc();
        const DeviceLight& device = light.GetLightData().deviceLight;
        EXPECT_EQ(device.type, c.type);
        EXPECT_EQ(device.position.x, c.position.x) << c.type;
        EXPECT_EQ(device.position.w, c.position.w) << c.type;
        EXPECT_EQ(device.spotDirection.z, c.direction.z) << c.type;
        EXPECT_EQ(device.spotDirection.x, c.direction.x) << c.type;
        EXPECT_FLOAT_EQ(device.attenuation, c.attenuation) << c.type;
        EXPECT_EQ(device.spotAngle, c.spotAngle) << c.type;
        // The range is passed through for all three types, the directional light included.
        EXPECT_EQ(device.range, 5.0f);
    }

    // An area light gets its range by calculation rather than from the range field. For intensity
    // 1 and a size of 2 by 4 the result is sqrt(199) * 2, about 28.2, and both the device record
    // and GetEffectiveRange must report it.
    Light& area = MakeLight(kLightArea);
    SharedLightData& a = area.GetWritableLightData();
    a.intensity = 1.0f;
    a.areaWidth = 2.0f;
    a.areaHeight = 4.0f;
    area.Precalc();
    EXPECT_FLOAT_EQ(area.GetLightData().areaRange, std::sqrt(1.0f / 0.005f - 1.0f) * 2.0f);
    EXPECT_EQ(area.GetLightData().deviceLight.range, area.GetLightData().areaRange);
    EXPECT_EQ(area.GetLightData().GetEffectiveRange(), area.GetLightData().areaRange);
    // At or below 0.005 the formula has no finite value: no NaN in the record,
    // and the light is never lit.
    for (float intensity : {0.005f, 0.001f})
    {
        area.GetWritableLightData().intensity = intensity;
        area.Precalc();
        // Tested with isnan directly, because an ordered comparison with NaN is false and could
        // hide one.
        EXPECT_FALSE(std::isnan(area.GetLightData().areaRange)) << intensity;
        EXPECT_FALSE(IsLightLitForMask(area.GetLightData(), ~0u));
    }
}

// The final colour is linear, so the device colour has to be taken back to gamma in gamma space:
// 0.5 becomes about 0.214 and then 0.5 again. In linear space it stays at about 0.214.
TEST_F(LightTest, DeviceColourIsGammaInGammaSpace)
{
    SetColorSpace(0);
    Light& light = MakeLight(kLightPoint);
    light.GetWritableLightData().color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    light.Precalc();
    EXPECT_NEAR(light.GetLightData().deviceLight.color.r, LinearToGammaSpace(GammaToLinearSpace(0.5f)), 1e-6f);
    SetColorSpace(1);
    // The colour space is read while Precalc runs, so the same record is derived again after the
    // switch.
    light.Precalc();
    EXPECT_NEAR(light.GetLightData().deviceLight.color.r, GammaToLinearSpace(0.5f), 1e-6f);
}

TEST_F(LightTest, UnsupportedTypeIsReportedWithTheInstanceID)
{
    LogCapture log;
    // The light starts as a valid point light, so the Precalc inside MakeLight has nothing to
    // report and the message comes from the later type 7.
    Light& light = MakeLight(kLightPoint);
    light.GetWritableLightData().type = 7;
    light.Precalc();
    ASSERT_NE(log.Text().find("Unsupported light type"), std::string::npos) << log.Text();
}

// The limits are inclusive: an intensity of 0.001 is lit and 0.0009 is not. Spots apply the same
// 0.001 limit to range and spot angle. Point lights accept far smaller ranges, with 0.0005 lit and
// 1e-9 not, while directional lights ignore both fields.
TEST_F(LightTest, LitForMaskAtEachThreshold)
{
    struct Case
    {
        int32_t type;
        float intensity;
        float range;
        float spotAngle;
        uint32_t lightMask;
        uint32_t bakeOutput;
        bool lit;
    };
    const Case cases[] = {
        {kLightSpot, 1, 0.0005f, 30, ~0u, 0, false},   {kLightSpot, 1, 5, 0.0005f, ~0u, 0, false},
        {kLightSpot, 1, 0.001f, 0.001f, ~0u, 0, true}, {kLightPoint, 1, 0.0005f, 30, ~0u, 0, true},
        {kLightPoint, 1, 1e-9f, 30, ~0u, 0, false},    {kLightPoint, 0.0009f, 5, 30, ~0u, 0, false},
        {kLightPoint, 0.001f, 5, 30, ~0u, 0, true},    {kLightDirectional, 1, 0, 0, ~0u, 0, true},
        {kLightDirectional, 1, 0, 0, 2u, 0, false},   // no shared layer with mask 1
        {kLightDirectional, 1, 0, 0, ~0u, 2u, false}, // baked only
        {kLightDirectional, 1, 0, 0, ~0u, 4u, true},  // mixed
        {kLightArea, 1, 0, 0, ~0u, 1u, false},        // area lights always read as baked
    };
    for (const Case& c : cases)
    {
        // The record is made without a light, so the test owns its single reference and must
        // release it at the end of each pass. EXPECT rather than ASSERT below keeps a failed case
        // from skipping that release.
        SharedLightData* data = SharedLightData::Create(kMemDefault, 0);
        data->type = c.type;
        data->intensity = c.intensity;
        data->range = c.range;
        data->spotAngle = c.spotAngle;
        data->cullingMask = c.lightMask;
        data->bakeOutput = c.bakeOutput;
        EXPECT_EQ(IsLightLitForMask(*data, 1u), c.lit)
            << c.type << " " << c.intensity << " " << c.range << " " << c.spotAngle << " " << c.bakeOutput;
        data->Release();
    }
}

// Each array is judged by itself. Lights from earlier arrays stay alive and enabled, but
// FindMainLightIndex sees only the pointers it is given.
TEST_F(LightTest, MainLightScoresFirstOfEqualsSkipsNotImportantAndWeighsShadows)
{
    // Returns a pointer that stays valid for the whole test, since the fixture owns the light.
    auto directional = [&](ColorRGBAf color, float intensity, int32_t mode, int32_t shadows)
    {
        Light& light = MakeLight(kLightDirectional);
        SharedLightData& d = light.GetWritableLightData();
        d.color = color;
        d.intensity = intensity;
        d.renderMode = mode;
        d.shadows.type = shadows;
        return &light;
    };
    const Light* equal[] = {directional(ColorRGBAf(1, 1, 1, 1), 1, 0, 0), directional(ColorRGBAf(1, 1, 1, 1), 1, 0, 0)};
    // A tie keeps the earlier light, so a later one has to score strictly higher to win.
    EXPECT_EQ(FindMainLightIndex(equal, 2), 0);

    const Light* brighterNotImportant[] = {directional(ColorRGBAf(1, 1, 1, 1), 1, 0, 0),
                                           directional(ColorRGBAf(1, 1, 1, 1), 8, kLightRenderNotImportant, 0)};
    EXPECT_EQ(FindMainLightIndex(brighterNotImportant, 2), 0);

    // Shadows count 16 times: 15.9 without shadows loses, 16.1 wins.
    const Light* shadowed[] = {directional(ColorRGBAf(1, 1, 1, 1), 15.9f, 0, 0),
                               directional(ColorRGBAf(1, 1, 1, 1), 1, 0, kShadowSoft),
                               directional(ColorRGBAf(1, 1, 1, 1), 16.1f, 0, 0)};
    // The soft-shadow light scores 1 * 16 = 16. With a count of 2 it beats 15.9; with a count of 3
    // the last light's 16.1 beats it.
    EXPECT_EQ(FindMainLightIndex(shadowed, 2), 1);
    EXPECT_EQ(FindMainLightIndex(shadowed, 3), 2);

    const Light* none[] = {directional(ColorRGBAf(1, 1, 1, 1), 1, kLightRenderNotImportant, 0)};
    EXPECT_EQ(FindMainLightIndex(none, 1), -1);
    // A null array is fine with a count of 0, and the answer is the same -1 as when no light
    // qualifies.
    EXPECT_EQ(FindMainLightIndex(nullptr, 0), -1);
}

// The point and hidden lights are far brighter than the sun, so choosing the sun proves they are
// left out rather than outscored.
TEST_F(LightTest, FindMainLightSkipsHiddenAndOtherTypes)
{
    Light& point = MakeLight(kLightPoint);
    point.GetWritableLightData().intensity = 100;
    Light& hidden = MakeLight(kLightDirectional);
    hidden.GetWritableLightData().intensity = 50;
    hidden.SetHideFlags(61);
    Light& sun = MakeLight(kLightDirectional);
    EXPECT_EQ(FindMainLight(false), &sun);
    // Zero intensity still leaves the sun as the only candidate, so it is returned unless the
    // caller asks for lit lights.
    sun.GetWritableLightData().intensity = 0.0f;
    EXPECT_EQ(FindMainLight(false), &sun);
    EXPECT_EQ(FindMainLight(true), nullptr) << "an unlit light is no main light with the flag";
}

TEST_F(LightTest, MovedLightsAreRefreshedInOneBatchWithScaleIgnored)
{
    // The second value is the parent's index, so the three light transforms are all children of
    // the root.
    std::vector<Transform*> transforms = LoadTree({{"root", -1}, {"a", 0}, {"b", 0}, {"still", 0}}, false);
    Light& a = MakeLight(kLightPoint, transforms[1]);
    Light& b = MakeLight(kLightSpot, transforms[2]);
    Light& still = MakeLight(kLightPoint, transforms[3]);
    const SharedLightData* stillRecord = still.GetSharedLightData();
    // A sole owner is written in place, which would leave the pointer unchanged even after a
    // refresh. The extra reference makes any write to this record produce a new one, so the
    // pointer comparison below can detect it.
    stillRecord->AddRef();

    transforms[1]->SetPosition(Vector3f(5, 0, 0));
    transforms[2]->SetPosition(Vector3f(0, 7, 0));
    transforms[2]->SetLocalScaleAndNotify(Vector3f(3, 3, 3));

    // One reader's check refreshes every moved light.
    a.EnsureTransformUpToDate();
    EXPECT_TRUE(Near(a.GetLightData().localToWorld.GetPosition(), Vector3f(5, 0, 0)));
    // The check was made on the first light, yet the second one has to be up to date too.
    EXPECT_TRUE(Near(b.GetLightData().localToWorld.GetPosition(), Vector3f(0, 7, 0)));
    // The point lies one unit above the light at (0, 7, 0), so without scale it maps to (0, 1, 0).
    // With the scale of 3 applied it would land at a third of that.
    EXPECT_TRUE(Near(b.GetLightData().worldToLocal.MultiplyPoint3(Vector3f(0, 8, 0)), Vector3f(0, 1, 0)))
        << "scale is ignored";
    EXPECT_EQ(b.GetLightData().deviceLight.position.y, 7.0f);
    EXPECT_EQ(still.GetSharedLightData(), stillRecord) << "an unmoved light keeps its record";
    // Released only after the comparison, since the reference is what makes the comparison
    // meaningful.
    stillRecord->Release();

    // The frame hook does the same.
    transforms[1]->SetPosition(Vector3f(6, 0, 0));
    // No light is asked to update itself here, so the new position has to come from this call.
    UpdateAllRenderers();
    EXPECT_TRUE(Near(a.GetLightData().localToWorld.GetPosition(), Vector3f(6, 0, 0)));

    // A light outside the list reads its transform on every check.
    a.SetEnabled(false);
    transforms[1]->SetPosition(Vector3f(9, 0, 0));
    a.EnsureTransformUpToDate();
    EXPECT_TRUE(Near(a.GetLightData().localToWorld.GetPosition(), Vector3f(9, 0, 0)));
}

TEST_F(LightTest, TheListsCountFollowsEveryJoinAndLeave)
{
    LightManager& manager = *GetLightManager();
    // Counts by following the links, independently of the number the manager reports, so a counter
    // that drifts from the list is caught.
    auto walked = [&]
    {
        size_t count = 0;
        for (const Light* l = manager.First(); l != manager.End(); l = LightManager::Next(*l))
            ++count;
        return count;
    };
    Light& a = MakeLight(kLightPoint);
    Light& b = MakeLight(kLightSpot);
    // Made disabled, so it starts outside the list; the last step reaches it through
    // m_Lights.back().
    MakeLight(kLightDirectional, nullptr, false);
    // Each step, then the count the list must report after it.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        size_t count;
    };
    // The steps build on each other and must run in this order. Joining or leaving twice changes
    // nothing, so the count goes 2, 2, 1, 1, 1, 1, 2, 1, 2. The destroy step ends the life of b,
    // so no later step may use that reference.
    const Step steps[] = {
        {"two enabled, one not", [] {}, 2},
        {"enabled again", [&] { a.SetEnabled(true); }, 2},
        {"disabled", [&] { a.SetEnabled(false); }, 1},
        {"disabled again", [&] { a.SetEnabled(false); }, 1},
        {"added twice by the manager", [&] { manager.AddLight(b); }, 1},
        {"removed while out of the list", [&] { manager.RemoveLight(a); }, 1},
        {"re-enabled", [&] { a.SetEnabled(true); }, 2},
        {"an enabled light destroyed", [&] { m_Lights.erase(m_Lights.begin() + 1); }, 1},
        {"the disabled one enabled", [&] { m_Lights.back()->SetEnabled(true); }, 2},
    };
    for (const Step& step : steps)
    {
        step.run();
        EXPECT_EQ(manager.GetLightCount(), step.count) << step.what;
        EXPECT_EQ(manager.GetLightCount(), walked()) << step.what;
    }
}

TEST_F(LightTest, HaloAndFlareGoThroughTheRecordedManagers)
{
    RecordingHaloFlare managers;
    // The managers live on this test's stack, so both slots are set back to null before the end.
    // TearDown destroys the light later, when these objects are gone.
    SetHaloManager(&managers);
    SetFlareManager(&managers);
    Transform& transform = TransformOf(Make("halo"));
    transform.GetGameObject().SetLayer(4);
    Light& light = MakeLight(kLightPoint, &transform);
    SharedLightData& data = light.GetWritableLightData();
    data.drawHalo = 1;
    data.range = 10.0f;
    // The flare only needs an instance ID to refer to, and the game object's own ID serves.
    light.SetFlare(transform.GetGameObject().GetInstanceID());
    light.Precalc();
    EXPECT_EQ(light.GetHaloHandle(), 3);
    // Layer 4 becomes the single bit 16 in the mask.
    EXPECT_EQ(managers.layerMask, 1u << 4);
    EXPECT_FLOAT_EQ(managers.size, 0.5f * 10.0f) << "default halo strength without render settings";
    EXPECT_EQ(managers.calls, (std::vector<std::string>{"halo 3", "flare 7 6"}));
    // Gamma space: the device colour as it is, times the strength taken to gamma.
    const float strength = LinearToGammaSpace(0.5f);
    EXPECT_NEAR(managers.color.r, light.GetLightData().deviceLight.color.r * strength, 1e-6f);
    EXPECT_NEAR(managers.color.a, light.GetLightData().deviceLight.color.a * strength, 1e-6f);

    // The light list's refresh per mode: 1 halos, 2 flares, others nothing.
    struct ModeCase
    {
        int32_t mode;
        std::vector<std::string> calls;
    };
    const ModeCase modes[] = {{0, {"halo 3", "flare 7 6"}}, {1, {"halo 3"}}, {2, {"flare 7 6"}}, {3, {}}, {-1, {}}};
    for (const ModeCase& m : modes)
    {
        // Cleared for each mode so that every list shows one refresh alone.
        managers.calls.clear();
        UpdateLightHalosAndFlares(m.mode);
        EXPECT_EQ(managers.calls, m.calls) << "mode " << m.mode;
    }

    managers.calls.clear();
    light.GetWritableLightData().drawHalo = 0;
    light.SetEnabled(false);
    light.Precalc();
    // Disabling and Precalc together must delete each handle exactly once.
    EXPECT_EQ(managers.calls, (std::vector<std::string>{"delete halo 3", "delete flare 7"}));
    // No halo is handle 0, while no flare is -1; the two are not interchangeable.
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(light.GetFlareHandle(), -1);

    // A manager that cannot give a handle leaves the light without a halo.
    managers.calls.clear();
    managers.haloHandleToGive = 0;
    light.SetEnabled(true);
    light.GetWritableLightData().drawHalo = 1;
    light.RefreshHalo();
    EXPECT_EQ(light.GetHaloHandle(), 0);
    // No update may be sent for handle 0, and enabling the light records nothing either.
    EXPECT_TRUE(managers.calls.empty());
    SetHaloManager(nullptr);
    SetFlareManager(nullptr);
}
