/*
 * Drives custom render textures and their manager through whole frames and checks what comes out:
 * list membership, flattened zones and batches, material values, and the calls the recording
 * device logged. A test makes textures and materials through the fixture, sets modes or zones,
 * calls the manager's update and then reads the call log or the material's property sheet. The
 * manager acts once per frame unless forced, so a second update needs either a step of the test
 * clock or the force flag. The call log keeps growing through a test, so tests clear it or compare
 * its length before and after an update. Zone flattening is also covered by a table of cases, with
 * no drawing involved.
 */
#include "Runtime/Graphics/RenderTexture/CustomRenderTexture.h"

#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace shaderobjecttest;
using gfxrecord::Call;
using Zone = CustomRenderTexture::UpdateZone;
using CRTManager = CustomRenderTextureManager;

// The time source below is a lambda without captures, so the clock it returns has to live outside
// the fixture. SetUp sets it back to zero, otherwise one test's time would leak into the next.
double s_Now = 0.0;

// Custom render textures over the recording device: the built-in shaders in
// the script mapper (the blit copy among them), render textures of every
// format, the manager made as the graphics start-up makes it, and a time
// manager whose clock the test moves a frame at a time.
class CustomRenderTextureTest : public ShaderObjectTest
{
protected:
    // The order matters: capabilities, vertex formats, the surface owner map, the render texture
    // manager and the time manager are all in place before the custom texture manager is created.
    // TearDown takes them down roughly in reverse.
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        mapper = &InstallMapper();
        for (const WrittenShader& shader : builtins)
            if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                mapper->AddShader(*object, core::string(shader.name.c_str()));
        device.shaderActive[kShaderStageVertex] = true;
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.npotRT = 2;
        // The tests render into volumes and cube maps as well as flat textures, so these
        // capabilities are switched on rather than left to the recording device's defaults.
        caps.has3DTextures = true;
        caps.hasRenderTo3D = true;
        caps.hasRenderToCubemap = true;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        StaticVertexFormat::InitializeAll();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, time);
        s_Now = 0.0;
        // Installed before the time manager is reset, so that its first frame starts from the test
        // clock at zero and not from real time.
        TimeManager::SetTimeSource([] { return s_Now; });
        time->Reset();
        time->ResetTime(true);
        time->Update();
        CRTManager::Create();
        manager = CRTManager::GetInstance();
    }

    // Textures go while the manager still exists, because destroying one takes it off the
    // manager's lists. The time manager is unregistered before it is destroyed, so the manager
    // slot does not keep a dangling pointer.
    void TearDown() override
    {
        // A test may end with one of its own render textures active; the initialisation test does.
        // Clearing the active target first means that nothing destroyed below is still selected.
        RenderTexture::SetActive(nullptr);
        for (CustomRenderTexture* texture : textures)
            DestroySingleObject(texture);
        textures.clear();
        CRTManager::Destroy();
        TimeManager::SetTimeSource(nullptr);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(time);
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        ShaderObjectTest::TearDown();
    }

    // Moves the clock and lets the time manager count a new frame. An unforced manager update
    // compares that frame count with the one it last ran in, so moving the clock alone would not
    // be enough.
    void NextFrame(double seconds = 1.0 / 60.0)
    {
        s_Now += seconds;
        time->Update();
    }

    // The size, dimension and formats are set before AfterLoad, which ends the set-up as it would
    // for a loaded object. The fixture owns the result and destroys it in TearDown unless the test
    // does so earlier through Destroy.
    CustomRenderTexture& MakeTexture(const char* name = "crt", int32_t width = 64, int32_t height = 32,
                                     int32_t dimension = kTexDim2D, int32_t depth = 1)
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(
            CreateObjectFromType(&TypeRecords::CustomRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetName(name);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetVolumeDepth(depth);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->AfterLoad(0);
        textures.push_back(texture);
        return *texture;
    }

    // Forgets the texture before destroying it; with the pointer still in the list, TearDown would
    // destroy it a second time.
    void Destroy(CustomRenderTexture& texture)
    {
        std::erase(textures, &texture);
        DestroySingleObject(&texture);
    }

    // A material of a test shader of `passes` normal passes.
    Material& MakeMaterial(const char* name, int passes = 1)
    {
        SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(NormalPass("P"));
        SerializedShader parsed = ShaderOf(name, {subShader});
        // Declares _MainTex as a 2D texture property, so that a test can later assign a texture to
        // it and so change the material's content and dependencies.
        SerializedProperty mainTex;
        mainTex.m_Name = "_MainTex";
        mainTex.m_Type = SerializedProperty::kTexture;
        mainTex.m_DefTexture.m_DefaultName = "white";
        mainTex.m_DefTexture.m_TexDim = 2;
        parsed.m_PropInfo.m_Props.push_back(mainTex);
        Shader& shader = Load(parsed);
        Material* material = Material::CreateMaterial(shader, 0);
        made.push_back(material->GetInstanceID());
        return *material;
    }

    // The periodic texture of the material, updated every frame.
    CustomRenderTexture& MakeUpdated(Material& material, const char* name = "crt")
    {
        CustomRenderTexture& texture = MakeTexture(name);
        texture.SetMaterial(&material);
        texture.SetUpdateMode(CustomRenderTexture::kModePeriodic);
        return texture;
    }

    // The primitive IDs come back through this as floats that really hold integer bits, so callers
    // copy the bits out instead of comparing values.
    static std::vector<float> FloatArray(Material& material, const char* name)
    {
        return ArrayOf<float>(material, name, kShaderParamFloat);
    }
    static std::vector<Vector4f> VectorArray(Material& material, const char* name)
    {
        return ArrayOf<Vector4f>(material, name, kShaderParamVector);
    }
    // Reads an array straight out of the material's packed value data: the name gives an index,
    // the index a descriptor, and the descriptor a count and a byte offset. For sixteen floats it
    // copies 64 bytes. The type T must fit the kind, since the count is taken in units of T. A
    // property that is not there gives an empty vector.
    template <class T> static std::vector<T> ArrayOf(Material& material, const char* name, ShaderPropertyKind kind)
    {
        FastPropertyName id;
        id.Init(name);
        const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->properties;
        const int index = sheet.FindProperty(id, kind);
        if (index < 0)
            return {};
        const uint32_t descriptor = sheet.GetDescriptor(index);
        std::vector<T> values(size_t(ShaderPropertySheet::GetDescriptorCount(descriptor)));
        std::memcpy(values.data(), sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(descriptor),
                    values.size() * sizeof(T));
        return values;
    }
    // The first element, or a vector of -9 when the property is missing. Zero would not do as the
    // fallback, because some tests expect a zero vector that was really written.
    static Vector4f VectorOf(Material& material, const char* name)
    {
        const std::vector<Vector4f> values = VectorArray(material, name);
        return values.empty() ? Vector4f(-9, -9, -9, -9) : values[0];
    }
    // Tells two cases apart: 0 means the property exists with no texture bound, 0xFFFFFFFF that
    // the material has no such property. A test expecting 0 therefore also proves that the
    // property was set.
    static uint32_t TextureOf(Material& material, const char* name)
    {
        FastPropertyName id;
        id.Init(name);
        const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->properties;
        const int index = sheet.FindProperty(id, kShaderParamTexture);
        return index < 0 ? 0xFFFFFFFFu : sheet.GetTextureValue(index).texEnv.textureID;
    }

    // Counts from the last time the call log was cleared, not from the last update.
    std::vector<std::string> Draws() const { return device.CallsNamed({"DrawNullGeometry"}); }
    // The render-target selection of the texture's whole first slice.
    static std::string SelectionOf(const RenderTexture& texture)
    {
        return Call("SetRenderTargetsImpl", 1, texture.GetColorSurface(), texture.GetDepthSurface(), 0, -1, 0);
    }
    // The render-target selections' face and slice ("face slice").
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> out;
        for (const std::string& call : device.CallsNamed({"SetRenderTargetsImpl"}))
        {
            // The recorded arguments are separated by spaces and face and slice come last, so
            // cutting after the second space from the end leaves them. A call ending in "0 -1 2"
            // gives "-1 2", where face -1 is the whole target and 2 the slice.
            const size_t last = call.rfind(' ');
            const size_t before = call.rfind(' ', last - 1);
            out.push_back(call.substr(before + 1));
        }
        return out;
    }

    ScriptMapper* mapper = nullptr;
    // Borrowed from the singleton; it is valid from the end of SetUp until TearDown destroys the
    // manager.
    CRTManager* manager = nullptr;
    TimeManager* time = nullptr;
    // The textures still to be destroyed in TearDown.
    std::vector<CustomRenderTexture*> textures;
    std::vector<int32_t> made;
};

// Setting a mode moves the texture between lists at once, with no manager update needed. The
// texture is then put on further lists before it is destroyed, because a pointer left behind in
// any one of them would be used by a later update.
TEST_F(CustomRenderTextureTest, ATextureJoinsTheListsOfItsModesAndLeavesAllOfThemWhenDestroyed)
{
    CustomRenderTexture& texture = MakeTexture();
    EXPECT_EQ(1u, manager->GetList(CRTManager::kAllList).size());
    EXPECT_TRUE(manager->GetList(CRTManager::kPeriodicUpdateList).empty());
    texture.SetUpdateMode(CustomRenderTexture::kModePeriodic);
    texture.SetInitializationMode(CustomRenderTexture::kModePeriodic);
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPeriodicUpdateList).size());
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPeriodicInitializeList).size());
    EXPECT_TRUE(manager->IsPeriodicListChanged());
    texture.SetUpdateMode(0);
    EXPECT_TRUE(manager->GetList(CRTManager::kPeriodicUpdateList).empty());
    texture.SetUpdateMode(CustomRenderTexture::kModePeriodic);
    Material& material = MakeMaterial("Test/Plain");
    texture.SetMaterial(&material);
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPendingRefreshList).size());
    // Run before the destruction so that one-shot work from a reset is part of what has to be
    // cleaned up, not just the periodic lists.
    manager->OnDeviceReset();

    Destroy(texture);
    for (int list = 0; list < CRTManager::kListCount; ++list)
        EXPECT_TRUE(manager->GetList(CRTManager::List(list)).empty()) << list;
    // Forced, so that the frame check cannot hide a list that still holds the destroyed texture.
    manager->Update(true);
    EXPECT_TRUE(Draws().empty());
}

// One row of the zone table: the settings given to a 64 by 32 texture, followed by the flattened
// arrays and batches they must produce.
struct ZoneCase
{
    // Also becomes the name of the test instance, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    // 0 for normalised zones, 1 for zones in pixels.
    int32_t space;
    bool wrap;
    // When empty, the texture falls back to a single zone covering all of it.
    std::vector<Zone> zones;
    // The texture's own pass, which a zone with pass -1 uses.
    int32_t shaderPass;
    // One entry for each copy to draw, the wrapped ones included, so it can be longer than the
    // zone list.
    std::vector<Vector4f> centers;
    // For each copy, the index of the zone it came from. Wrapped copies repeat their zone's index:
    // a zone with four copies followed by a plain one gives 0, 0, 0, 0, 1.
    std::vector<uint32_t> ids;
    // Pass, count and swap flag of each batch. A batch ends at sixteen copies, when the resolved
    // pass changes, or when a zone asks for a swap. Swap flags 0, 1, 0 give batches of one and
    // two, since the last zone joins the batch the swap started. With shader pass 3, zones of pass
    // -1, 3 and -1 resolve to the same pass and stay together; the batch keeps the -1 of its first
    // zone.
    std::vector<std::array<int32_t, 3>> batches;
};

// Identical small zones in the middle of the texture: no edge is near and the pass does not
// change, so only the batch length can split them.
std::vector<Zone> SameZones(int count, int32_t pass = -1)
{
    std::vector<Zone> zones(static_cast<size_t>(count));
    for (Zone& zone : zones)
    {
        zone.center = Vector3f(0.5f, 0.5f, 0.5f);
        zone.size = Vector3f(0.1f, 0.1f, 1.0f);
        zone.pass = pass;
    }
    return zones;
}

// The rotation is not zero on purpose, so that a wrapped copy which lost its zone's rotation would
// show up in the comparison.
Zone ZoneAt(float x, float y, float sx, float sy, int32_t pass = -1, uint8_t swap = 0)
{
    Zone zone;
    zone.center = Vector3f(x, y, 0.5f);
    zone.size = Vector3f(sx, sy, 1.0f);
    zone.rotation = 0.25f;
    zone.pass = pass;
    zone.needsSwap = swap;
    return zone;
}

// The expected IDs when no zone wraps: copy and zone index are then the same.
std::vector<uint32_t> Iota(uint32_t count)
{
    std::vector<uint32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = i;
    return ids;
}

std::vector<Vector4f> Repeat(const Vector4f& v, size_t count)
{
    return std::vector<Vector4f>(count, v);
}

// Has to stay above the table, which is initialised from it; within one source file such constants
// are initialised in the order they are written.
const float kNaN = std::nanf("");

const ZoneCase kZoneCases[] = {
    {"DefaultZoneInPixels", 1, false, {}, 0, {Vector4f(32, 16, 0.5f, 0)}, {0}, {{-1, 1, 0}}},
    {"DefaultZoneNormalised", 0, false, {}, 0, {Vector4f(0.5f, 0.5f, 0.5f, 0)}, {0}, {{-1, 1, 0}}},
    {"SeventeenZonesMakeBatchesOfSixteenAndOne",
     0,
     false,
     SameZones(17),
     0,
     Repeat(Vector4f(0.5f, 0.5f, 0.5f, 0), 17),
     Iota(17),
     {{-1, 16, 0}, {-1, 1, 0}}},
    {"APassChangeStartsABatch",
     0,
     false,
     {ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, 2), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, 2)},
     0,
     Repeat(Vector4f(0.5f, 0.5f, 0.5f, 0), 3),
     Iota(3),
     {{-1, 1, 0}, {2, 2, 0}}},
    {"MinusOneAndTheShaderPassShareABatch",
     0,
     false,
     {ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, 3), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1)},
     3,
     Repeat(Vector4f(0.5f, 0.5f, 0.5f, 0), 3),
     Iota(3),
     {{-1, 3, 0}}},
    {"ANeedsSwapZoneStartsABatch",
     0,
     false,
     {ZoneAt(0.5f, 0.5f, 0.1f, 0.1f), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1, 1), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f)},
     0,
     Repeat(Vector4f(0.5f, 0.5f, 0.5f, 0), 3),
     Iota(3),
     {{-1, 1, 0}, {-1, 2, 1}}},
    {"WrappedOverTheRightEdge",
     0,
     true,
     {ZoneAt(0.95f, 0.5f, 0.2f, 0.2f)},
     0,
     {Vector4f(0.95f, 0.5f, 0.5f, 0), Vector4f(0.95f - 1.0f, 0.5f, 0.5f, 0)},
     {0, 0},
     {{-1, 2, 0}}},
    {"WrappedAtTheTopLeftCornerInPixels",
     1,
     true,
     {ZoneAt(2, 30, 4, 4), ZoneAt(32, 16, 2, 2)},
     0,
     {Vector4f(2, 30, 0.5f, 0), Vector4f(2 + 64, 30, 0.5f, 0), Vector4f(2, 30 - 32, 0.5f, 0),
      Vector4f(2 + 64, 30 - 32, 0.5f, 0), Vector4f(32, 16, 0.5f, 0)},
     {0, 0, 0, 0, 1},
     {{-1, 5, 0}}},
    {"AllFourEdgesWrapWithTheirCorners",
     0,
     true,
     {ZoneAt(0.5f, 0.5f, 1.2f, 1.2f)},
     0,
     {Vector4f(0.5f, 0.5f, 0.5f, 0), Vector4f(-0.5f, 0.5f, 0.5f, 0), Vector4f(1.5f, 0.5f, 0.5f, 0),
      Vector4f(0.5f, -0.5f, 0.5f, 0), Vector4f(0.5f, 1.5f, 0.5f, 0), Vector4f(-0.5f, -0.5f, 0.5f, 0),
      Vector4f(-0.5f, 1.5f, 0.5f, 0), Vector4f(1.5f, -0.5f, 0.5f, 0), Vector4f(1.5f, 1.5f, 0.5f, 0)},
     std::vector<uint32_t>(9, 0),
     {{-1, 9, 0}}},
    {"ANaNZoneMakesNoWrappedCopies",
     0,
     true,
     {ZoneAt(kNaN, 0.5f, 0.2f, 0.2f)},
     0,
     {Vector4f(kNaN, 0.5f, 0.5f, 0)},
     {0},
     {{-1, 1, 0}}},
};

// Allows for rounding in shifted centres such as 0.95 - 1. A NaN fails the distance check, so a
// component also counts as equal when both sides are NaN; one NaN against a number is still a
// mismatch.
bool SameVector(const Vector4f& a, const Vector4f& b)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) < 1e-5f) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// Gives the table cases the same fixture as the plain tests.
class CustomRenderTextureZoneTest : public CustomRenderTextureTest, public testing::WithParamInterface<ZoneCase>
{
};

// Works on the arrays alone: the texture has no material and the manager is not run, so a failure
// here points at the flattening and not at the drawing.
TEST_P(CustomRenderTextureZoneTest, ZonesFlattenIntoCopiesAndBatches)
{
    const ZoneCase& c = GetParam();
    CustomRenderTexture& texture = MakeTexture();
    texture.SetUpdateZoneSpace(c.space);
    texture.SetWrapUpdateZones(c.wrap);
    texture.SetShaderPass(c.shaderPass);
    texture.SetUpdateZones(c.zones.data(), c.zones.size());
    // The rebuild below does nothing for zones that are not marked dirty, so the case would test
    // nothing without this.
    ASSERT_TRUE(texture.AreZonesDirty());
    texture.UpdateZoneArrays();
    EXPECT_FALSE(texture.AreZonesDirty());

    ASSERT_EQ(c.centers.size(), texture.GetZoneCenters().size());
    for (size_t i = 0; i < c.centers.size(); ++i)
        EXPECT_TRUE(SameVector(c.centers[i], texture.GetZoneCenters()[i])) << i;
    // Copies keep the zone's size and rotation.
    for (size_t i = 0; i < texture.GetZoneSizesAndRotations().size(); ++i)
    {
        // The ID leads from a copy back to its zone, so a wrapped copy is held to the size and
        // rotation of the zone it repeats.
        const Zone* zone = c.zones.empty() ? nullptr : &c.zones[c.ids[i]];
        // The default zone has no entry in the case; its size is the whole texture, 64 by 32 by 1
        // in pixels or 1 in each direction when normalised, without rotation.
        const Vector4f expected = zone != nullptr ? Vector4f(zone->size.x, zone->size.y, zone->size.z, zone->rotation)
                                  : c.space == 1  ? Vector4f(64, 32, 1, 0)
                                                  : Vector4f(1, 1, 1, 0);
        EXPECT_TRUE(SameVector(expected, texture.GetZoneSizesAndRotations()[i])) << i;
    }
    EXPECT_EQ(c.ids, std::vector<uint32_t>(texture.GetZonePrimitiveIDs().begin(), texture.GetZonePrimitiveIDs().end()));
    std::vector<std::array<int32_t, 3>> batches;
    // Batches are turned into plain arrays so that they can be compared, and printed on failure,
    // as one value.
    for (const CustomRenderTexture::ZoneBatch& batch : texture.GetZoneBatches())
        batches.push_back({batch.pass, batch.count, batch.needsSwap});
    EXPECT_EQ(c.batches, batches);
}

INSTANTIATE_TEST_SUITE_P(Zones, CustomRenderTextureZoneTest, testing::ValuesIn(kZoneCases),
                         [](const testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

TEST_F(CustomRenderTextureTest, ZoneArraysAreRebuiltOnlyWhenMarkedDirty)
{
    CustomRenderTexture& texture = MakeTexture();
    texture.SetUpdateZoneSpace(CustomRenderTexture::kZoneSpacePixel);
    texture.UpdateZoneArrays();
    // A size change alone does not mark the zones.
    texture.SetWidth(128);
    texture.UpdateZoneArrays();
    // Still half of the old width of 64, since the rebuild was skipped.
    EXPECT_EQ(32.0f, texture.GetZoneCenters()[0].x);
    texture.SetWrapUpdateZones(false);
    texture.UpdateZoneArrays();
    // Setting the wrap flag marks the zones dirty, so this rebuild sees the width of 128 and moves
    // the default centre to 64.
    EXPECT_EQ(64.0f, texture.GetZoneCenters()[0].x);
}

// Zones are drawn without vertex buffers, two triangles each. Seventeen zones split into 16 and 1,
// which gives draws of 96 and 6 vertices.
TEST_F(CustomRenderTextureTest, UpdatesDrawSixVerticesAZoneABatchWithThePrimitiveIDsAsIntegerBits)
{
    Material& material = MakeMaterial("Test/Zones", 3);
    CustomRenderTexture& texture = MakeUpdated(material);
    std::vector<Zone> zones = SameZones(17, 1);
    // Sets one zone apart from its neighbours, so that the centre read back at index 3 proves that
    // the order is kept.
    zones[3].center = Vector3f(0.25f, 0.75f, 0.0f);
    texture.SetUpdateZones(zones.data(), zones.size());
    manager->Update(false);
    EXPECT_EQ(std::vector<std::string>({Call("DrawNullGeometry", kPrimitiveTriangles, 96, 1),
                                        Call("DrawNullGeometry", kPrimitiveTriangles, 6, 1)}),
              Draws());
    // The arrays keep their batch length; the last batch wrote its one zone.
    const std::vector<float> ids = FloatArray(material, "CustomRenderTexturePrimitiveIDs");
    ASSERT_EQ(16u, ids.size());
    uint32_t bits = 0;
    // The bits are copied because the ID is not stored as a float value: the integer 16 read as a
    // float is a tiny number close to zero. Slot 0 holds 16 because the second batch, whose only
    // zone has that index, was written last.
    std::memcpy(&bits, &ids[0], sizeof(bits));
    EXPECT_EQ(16u, bits);

    // One batch: every ID as it is, the centres as given.
    device.calls.clear();
    zones.resize(5);
    texture.SetUpdateZones(zones.data(), zones.size());
    // Forced, because the frame already had its update; five zones then make one draw of 30
    // vertices.
    manager->Update(true);
    EXPECT_EQ(std::vector<std::string>({Call("DrawNullGeometry", kPrimitiveTriangles, 30, 1)}), Draws());
    const std::vector<float> five = FloatArray(material, "CustomRenderTexturePrimitiveIDs");
    for (uint32_t i = 0; i < 5; ++i)
    {
        std::memcpy(&bits, &five[i], sizeof(bits));
        EXPECT_EQ(i, bits);
    }
    EXPECT_EQ(Vector4f(0.25f, 0.75f, 0, 0), VectorArray(material, "CustomRenderTextureCenters")[3]);
    // Width, height and depth of the texture. The parameters checked next are zero for a flat
    // texture; a volume puts 1 in their z.
    EXPECT_EQ(Vector4f(64, 32, 1, 0), VectorOf(material, "_CustomRenderTextureInfo"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf(material, "CustomRenderTextureParameters"));
    const auto called = [&](const std::string& call)
    { return std::find(device.calls.begin(), device.calls.end(), call) != device.calls.end(); };
    EXPECT_TRUE(called(Call("SetDepthState", manager->GetDepthState())));
    EXPECT_TRUE(called(Call("SetViewport", RectInt(0, 0, 64, 32))));
}

// The frame count stored by the last update decides: the same count means nothing to do, force
// skips that check, and a new frame passes it.
TEST_F(CustomRenderTextureTest, ASecondUpdateInOneFrameDoesNothingUnlessForced)
{
    Material& material = MakeMaterial("Test/Frame");
    MakeUpdated(material);
    manager->Update(false);
    EXPECT_EQ(1u, Draws().size());
    EXPECT_EQ(time->GetFrameCount(), manager->GetLastUpdateFrame());
    manager->Update(false);
    EXPECT_EQ(1u, Draws().size());
    manager->Update(true);
    EXPECT_EQ(2u, Draws().size());
    NextFrame();
    manager->Update(false);
    EXPECT_EQ(3u, Draws().size());
}

// The texture has no periodic mode, so the work seen here comes from the device reset and from
// setting the material. It has to happen once and then never again.
TEST_F(CustomRenderTextureTest, TheFrameRefreshesThenInitialisesThenUpdatesThenEmptiesTheOneShotLists)
{
    Material& material = MakeMaterial("Test/Order");
    CustomRenderTexture& texture = MakeTexture();
    texture.SetMaterial(&material);
    texture.SetInitializationColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    manager->OnDeviceReset();
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPendingInitializeList).size());
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPendingUpdateList).size());
    // The second reset queues nothing twice.
    manager->OnDeviceReset();
    EXPECT_EQ(1u, manager->GetList(CRTManager::kPendingInitializeList).size());
    // The hash is still zero because only the refresh step of an update computes it.
    EXPECT_EQ(0u, texture.GetMaterialHash());
    device.calls.clear();
    manager->Update(false);

    EXPECT_EQ(material.ComputeCRC(), texture.GetMaterialHash());
    EXPECT_TRUE(texture.IsCreated());
    // Without an initialisation texture or material the initialisation is a clear and the update a
    // draw, so the order of these two calls shows the order of the steps.
    const std::vector<std::string> steps = device.CallsNamed({"Clear", "DrawNullGeometry"});
    ASSERT_EQ(2u, steps.size());
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // call begins with the text.
    EXPECT_EQ(0u, steps[0].rfind("Clear 1", 0)) << steps[0];
    EXPECT_EQ(0u, steps[1].rfind("DrawNullGeometry", 0)) << steps[1];
    for (CRTManager::List list :
         {CRTManager::kPendingInitializeList, CRTManager::kPendingUpdateList, CRTManager::kPendingRefreshList})
        EXPECT_TRUE(manager->GetList(list).empty()) << list;
    EXPECT_FALSE(manager->IsPeriodicListChanged());
    // Nothing more is due.
    NextFrame();
    device.calls.clear();
    manager->Update(false);
    EXPECT_TRUE(device.CallsNamed({"Clear", "DrawNullGeometry"}).empty());
}

TEST_F(CustomRenderTextureTest, AHalfSecondPeriodAtSixtyFramesASecondUpdatesAboutEveryThirtyFrames)
{
    Material& material = MakeMaterial("Test/Period");
    CustomRenderTexture& texture = MakeUpdated(material);
    texture.SetUpdatePeriod(0.5f);
    std::vector<int> updated;
    for (int frame = 0; frame < 95; ++frame)
    {
        NextFrame(1.0 / 60.0);
        // The log is not cleared in this loop, so a longer list of draws after the update means
        // that the texture was due in this frame.
        const size_t before = Draws().size();
        manager->Update(false);
        if (Draws().size() != before)
            updated.push_back(frame);
    }
    // 95 frames last about 1.58 seconds, which holds three half-second periods. An update in the
    // very first frame would make it four, so the first one also waits for its period.
    ASSERT_EQ(3u, updated.size());
    for (size_t i = 1; i < updated.size(); ++i)
    {
        // One frame of slack either way, as sums of 1/60 do not land exactly on half a second.
        EXPECT_GE(updated[i] - updated[i - 1], 29);
        EXPECT_LE(updated[i] - updated[i - 1], 31);
    }
}

TEST_F(CustomRenderTextureTest, TheSecondBufferFollowsTheTextureUntilDoubleBufferingGoesOff)
{
    CustomRenderTexture& texture = MakeTexture("water");
    texture.SetDoubleBuffered(true);
    texture.UpdateDoubleBuffer();
    RenderTexture* second = texture.GetDoubleBufferTexture();
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("water_2", second->GetName());
    EXPECT_EQ(61u, second->GetHideFlags());
    EXPECT_TRUE(second->IsCreated());
    EXPECT_EQ(64, second->GetDesc().width);
    EXPECT_EQ(kRTFormatARGB32, second->GetDesc().colorFormat);
    // The ID is kept instead of the pointer, since the object is gone by the time it is looked up
    // again.
    const int32_t firstID = second->GetInstanceID();
    texture.UpdateDoubleBuffer();
    // With nothing changed the same buffer is reused; a new one each time would lose its contents.
    EXPECT_EQ(firstID, texture.GetDoubleBufferTexture()->GetInstanceID());

    // A listed property that changes makes a new one.
    texture.Release();
    texture.SetHeight(48);
    texture.UpdateDoubleBuffer();
    ASSERT_NE(nullptr, texture.GetDoubleBufferTexture());
    EXPECT_NE(firstID, texture.GetDoubleBufferTexture()->GetInstanceID());
    EXPECT_EQ(48, texture.GetDoubleBufferTexture()->GetDesc().height);
    // The old buffer no longer resolves, so it was destroyed and not just dropped.
    EXPECT_EQ(nullptr, PPtr<RenderTexture>(firstID).Resolve());

    const int32_t secondID = texture.GetDoubleBufferTexture()->GetInstanceID();
    texture.SetDoubleBuffered(false);
    texture.UpdateDoubleBuffer();
    EXPECT_EQ(nullptr, texture.GetDoubleBufferTexture());
    EXPECT_EQ(nullptr, PPtr<RenderTexture>(secondID).Resolve());
}

// Swap flags 1, 0, 1 make a batch of two zones and a batch of one, hence 12 and 6 vertices. The
// first batch asks for a swap too but gets no copy of its own, because the one made before the
// update already serves it.
TEST_F(CustomRenderTextureTest, ADoubleBufferedUpdateCopiesBeforeItAndBeforeEachLaterSwapBatch)
{
    Material& material = MakeMaterial("Test/Swap");
    CustomRenderTexture& texture = MakeUpdated(material, "ripples");
    texture.SetDoubleBuffered(true);
    std::vector<Zone> zones = {ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1, 1), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f),
                               ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, -1, 1)};
    texture.SetUpdateZones(zones.data(), zones.size());
    manager->Update(false);
    RenderTexture* second = texture.GetDoubleBufferTexture();
    ASSERT_NE(nullptr, second);
    const std::string copy = Call("CopyTexture", second->GetTextureID(), texture.GetTextureID());
    // The second buffer is drawn into; the texture itself is read.
    EXPECT_EQ(std::vector<std::string>({copy, Call("DrawNullGeometry", kPrimitiveTriangles, 12, 1), copy,
                                        Call("DrawNullGeometry", kPrimitiveTriangles, 6, 1)}),
              device.CallsNamed({"CopyTexture", "DrawNullGeometry"}));
    // Only the self texture matching the texture's dimension is bound; the other two are set to
    // none.
    EXPECT_EQ(texture.GetTextureID().m_ID, TextureOf(material, "_SelfTexture2D"));
    EXPECT_EQ(0u, TextureOf(material, "_SelfTexture3D"));
    EXPECT_EQ(0u, TextureOf(material, "_SelfTextureCube"));
    EXPECT_EQ(SelectionOf(*second), device.CallsNamed({"SetRenderTargetsImpl"})[0]);

    // Single buffered: no copies and no self texture.
    texture.SetDoubleBuffered(false);
    device.calls.clear();
    manager->Update(true);
    EXPECT_EQ(0u, device.CountOf("CopyTexture"));
    EXPECT_EQ(0u, TextureOf(material, "_SelfTexture2D"));
}

TEST_F(CustomRenderTextureTest, InitialisationDrawsItsSourceIntoEveryFaceAndRestoresTheTarget)
{
    Material& init = MakeMaterial("Test/Init", 2);
    Texture2D& image = Make<Texture2D>();
    ASSERT_TRUE(image.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    // Stands in for a target the caller had active, so that the test can see it put back after the
    // manager has drawn elsewhere.
    RenderTexture& other = Make<RenderTexture>();
    other.SetWidth(8);
    other.SetHeight(8);
    other.AfterLoad(0);
    struct Case
    {
        const char* name;
        int32_t source;
        bool material;
        bool texture;
        int32_t dimension;
        bool doubleBuffered;
        // Faces and slices as Targets gives them, without the final selection that restores the
        // caller's target.
        std::vector<std::string> targets;
    };
    // A cube map is filled face by face and a volume slice by slice. A double-buffered texture is
    // initialised twice, first its second buffer and then the texture, so that both start with the
    // same contents.
    const Case cases[] = {
        {"ClearOnce", 0, false, false, kTexDim2D, false, {"-1 0"}},
        {"MaterialIntoTheSecondBufferThenTheTexture", 1, true, false, kTexDim2D, true, {"-1 0", "-1 0"}},
        {"TintedTexturePerCubeFace", 0, false, true, kTexDimCUBE, false, {"0 0", "1 0", "2 0", "3 0", "4 0", "5 0"}},
        {"ClearPerVolumeSlice", 0, false, false, kTexDim3D, false, {"-1 0", "-1 1", "-1 2"}},
        // A material while the source is not the material: the texture, else a clear.
        {"MaterialIgnoredWithoutItsSource", 0, true, false, kTexDim2D, false, {"-1 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture& texture = MakeTexture(c.name, 32, 32, c.dimension, c.dimension == kTexDim3D ? 3 : 1);
        texture.SetInitializationSource(c.source);
        texture.SetInitializationMaterial(c.material ? &init : nullptr);
        texture.SetInitializationTexture(c.texture ? &image : nullptr);
        texture.SetInitializationColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        texture.SetDoubleBuffered(c.doubleBuffered);
        texture.SetInitializationMode(CustomRenderTexture::kModePeriodic);
        RenderTexture::SetActive(&other);
        // Gets the texture created first; the log is then cleared, so that the second update shows
        // just one initialisation. Both are forced because the clock does not move.
        manager->Update(true);
        device.calls.clear();
        manager->Update(true);

        std::vector<std::string> targets = Targets();
        ASSERT_FALSE(targets.empty());
        // The last selection puts back the target that was active.
        EXPECT_EQ(&other, RenderTexture::GetActive(0));
        targets.pop_back();
        EXPECT_EQ(c.targets, targets);
        const size_t clears = device.CountOf("Clear");
        if (c.source == 1)
        {
            EXPECT_EQ(0u, clears);
            EXPECT_EQ(Vector4f(32, 32, 1, 0), VectorOf(init, "_CustomRenderTextureInfo"));
        }
        else if (c.texture)
        {
            EXPECT_EQ(0u, clears);
            // Copying a texture goes through one material owned by the manager, so the source
            // image is found there and not on a material of the texture.
            Material* blit = manager->GetBlitMaterial();
            ASSERT_NE(nullptr, blit);
            EXPECT_EQ(61u, blit->GetHideFlags());
            EXPECT_EQ(image.GetTextureID().m_ID, TextureOf(*blit, "_MainTex"));
        }
        else
            EXPECT_EQ(c.targets.size(), clears);
        if (c.doubleBuffered)
        {
            RenderTexture* second = texture.GetDoubleBufferTexture();
            ASSERT_NE(nullptr, second);
            const std::vector<std::string> selections = device.CallsNamed({"SetRenderTargetsImpl"});
            EXPECT_EQ(SelectionOf(*second), selections[0]);
            EXPECT_EQ(SelectionOf(texture), selections[1]);
        }
        texture.SetInitializationMode(0);
        // Gone before the next case, whose forced update would otherwise be free to touch this
        // texture as well.
        Destroy(texture);
    }
}

TEST_F(CustomRenderTextureTest, CubeFacesFollowTheMaskAndVolumeSlicesTheZones)
{
    Material& material = MakeMaterial("Test/Slices");
    CustomRenderTexture& cube = MakeTexture("cube", 32, 32, kTexDimCUBE);
    cube.SetMaterial(&material);
    // Bit n stands for face n: 0x25 is binary 100101, so faces 0, 2 and 5 are drawn. The last
    // entry expected below is the previous target being restored.
    cube.SetCubemapFaceMask(0x25);
    cube.SetUpdateMode(CustomRenderTexture::kModePeriodic);
    manager->Update(false);
    EXPECT_EQ(std::vector<std::string>({"0 0", "2 0", "5 0", "-1 0"}), Targets());
    // Takes the cube map out of the periodic updates, so that the selections recorded below belong
    // to the volumes alone.
    cube.SetUpdateMode(0);

    struct Case
    {
        const char* name;
        int32_t space;
        std::vector<Zone> zones;
        std::vector<std::string> targets;
    };
    // A zone covering a range of depth around z; only the depth matters for choosing slices.
    const auto slab = [](float z, float depth)
    {
        Zone zone;
        zone.center = Vector3f(0.5f, 0.5f, z);
        zone.size = Vector3f(1.0f, 1.0f, depth);
        return zone;
    };
    // The slices touched are those between centre minus half the depth and centre plus half. In
    // pixels 1.5 with depth 1 covers 1 to 2, slice 1, and 2 with depth 2 covers 1 to 3, slices 1
    // and 2; together each slice is drawn once. Normalised 0.625 and 0.25 times four slices are
    // 2.5 and 1, slice 2. A range of -19 to 21 is cut to the four slices, while 19 to 21 and NaN
    // leave none.
    const Case cases[] = {
        {"AllSlicesWithoutZones", 0, {}, {"-1 0", "-1 1", "-1 2", "-1 3"}},
        {"PixelZonesTheirSlices", 1, {slab(1.5f, 1.0f), slab(2.0f, 2.0f)}, {"-1 1", "-1 2"}},
        {"NormalisedZonesTimesTheDepth", 0, {slab(0.625f, 0.25f)}, {"-1 2"}},
        {"ClampedToTheVolume", 1, {slab(1.0f, 40.0f)}, {"-1 0", "-1 1", "-1 2", "-1 3"}},
        {"OutsideTheVolume", 1, {slab(20.0f, 2.0f)}, {}},
        {"NotANumber", 1, {slab(kNaN, 2.0f)}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture& volume = MakeTexture(c.name, 16, 16, kTexDim3D, 4);
        volume.SetMaterial(&material);
        volume.SetUpdateZoneSpace(c.space);
        volume.SetUpdateZones(c.zones.data(), c.zones.size());
        volume.SetUpdateMode(CustomRenderTexture::kModePeriodic);
        device.calls.clear();
        manager->Update(true);
        // The last selection puts the active target back.
        std::vector<std::string> targets = Targets();
        ASSERT_FALSE(targets.empty());
        targets.pop_back();
        EXPECT_EQ(c.targets, targets);
        // The material is shared by the cases, so where no slice was drawn its values would come
        // from an earlier case.
        if (!c.targets.empty())
        {
            EXPECT_EQ(1.0f, VectorOf(material, "CustomRenderTextureParameters").z);
        }
        Destroy(volume);
    }
}

// The zones differ in pass and so form two batches. The one with pass 1 is drawn in both frames,
// giving two draws, while the one with pass 5 is skipped both times but reported only in the
// first.
TEST_F(CustomRenderTextureTest, AZonePassBeyondTheShadersPassesSkipsItsBatchWithOneError)
{
    Material& material = MakeMaterial("Test/TwoPasses", 2);
    CustomRenderTexture& texture = MakeUpdated(material, "bad");
    std::vector<Zone> zones = {ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, 1), ZoneAt(0.5f, 0.5f, 0.1f, 0.1f, 5)};
    texture.SetUpdateZones(zones.data(), zones.size());
    ScriptingTests::LogEntries log;
    manager->Update(false);
    NextFrame();
    manager->Update(false);
    EXPECT_EQ(2u, Draws().size());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Custom render texture 'bad': update pass 5 is not a pass of material 'Test/TwoPasses' (2 passes); its "
              "zones are not drawn",
              log.entries[0].message);
    EXPECT_EQ(texture.GetInstanceID(), log.entries[0].instanceID);
}

TEST_F(CustomRenderTextureTest, ATextureReadingAnotherIsUpdatedAfterItInTheSameFrame)
{
    Material& readsB = MakeMaterial("Test/ReadsB");
    Material& plain = MakeMaterial("Test/Plain");
    Material& readsA = MakeMaterial("Test/ReadsA");
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // Listed first, read last: a reads b through its material, b reads c
    // through its initialisation texture.
    CustomRenderTexture& a = MakeUpdated(readsB, "a");
    CustomRenderTexture& b = MakeUpdated(plain, "b");
    CustomRenderTexture& c = MakeUpdated(plain, "c");
    b.SetInitializationTexture(&c);
    // Lets the textures record their materials' hashes first, so that the change made next is
    // noticed by its hash and not because the material is new.
    manager->Update(false);
    readsB.SetTexture(mainTex, &b);
    NextFrame();
    // The material's content changed: its texture refreshes and is queued.
    manager->Update(false);
    EXPECT_EQ(std::vector<int32_t>({b.GetInstanceID()}),
              std::vector<int32_t>(a.GetDependencies().begin(), a.GetDependencies().end()));
    EXPECT_EQ(std::vector<int32_t>({c.GetInstanceID()}),
              std::vector<int32_t>(b.GetDependencies().begin(), b.GetDependencies().end()));
    // Dependants are the reverse of dependencies: a reads b, so b lists a.
    EXPECT_EQ(std::vector<int32_t>({a.GetInstanceID()}),
              std::vector<int32_t>(b.GetDependants().begin(), b.GetDependants().end()));
    EXPECT_EQ(readsB.ComputeCRC(), a.GetMaterialHash());

    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    for (CustomRenderTexture* t : {&a, &b, &c})
        list.push_back(t);
    // A texture comes after those it reads. The list goes in as a, b, c, and as a reads b and b
    // reads c it comes out as c, b, a.
    manager->SortByDependencies(list);
    EXPECT_EQ(std::vector<CustomRenderTexture*>({&c, &b, &a}),
              std::vector<CustomRenderTexture*>(list.begin(), list.end()));
    // The stored periodic list was sorted in this frame's update.
    const dynamic_array<CustomRenderTexture*>& periodic = manager->GetList(CRTManager::kPeriodicUpdateList);
    EXPECT_EQ(std::vector<CustomRenderTexture*>({&c, &b, &a}),
              std::vector<CustomRenderTexture*>(periodic.begin(), periodic.end()));

    // A cycle: c reads a. The sort ends with every member once.
    Material& readsAOnC = readsA;
    readsAOnC.SetTexture(mainTex, &a);
    c.SetMaterial(&readsAOnC);
    NextFrame();
    manager->Update(false);
    // With c reading a the chain closes, a to b to c to a. No order can satisfy that, so only the
    // members are checked and not their positions.
    EXPECT_EQ(1u, c.GetDependencies().size());
    manager->SortByDependencies(list);
    ASSERT_EQ(3u, list.size());
    // Three entries with all three textures found means that none is lost and none is doubled.
    for (CustomRenderTexture* t : {&a, &b, &c})
        EXPECT_NE(list.end(), std::find(list.begin(), list.end(), t));

    // Destroying b leaves its neighbours' sets.
    Destroy(b);
    EXPECT_TRUE(a.GetDependencies().empty());
    EXPECT_TRUE(c.GetDependants().empty());
    // One more frame after the destruction, in which the material of a still had b assigned to it;
    // the update has to get through without b.
    NextFrame();
    manager->Update(false);
}

TEST_F(CustomRenderTextureTest, ADeviceResetPresizesTheMaterialArraysToTheBatchLength)
{
    Material& material = MakeMaterial("Test/Reset");
    CustomRenderTexture& texture = MakeTexture();
    texture.SetMaterial(&material);
    CallbackArray<>& recreated = GetGfxResourcesRecreatedCallbacks();
    EXPECT_TRUE(recreated.IsRegistered(&CRTManager::OnDeviceResetCallback));
    EXPECT_EQ(&material, texture.GetMaterial());
    // Goes through the registered callback, as a recreated device would, instead of calling the
    // manager directly.
    recreated.Invoke();
    // A material given after the reset is presized when it is set.
    Material& later = MakeMaterial("Test/Later");
    // No update runs between this call and the checks, so the arrays must already be sized by the
    // setter.
    texture.SetMaterial(&later);
    for (Material* m : {&material, &later})
    {
        // Sixteen is the longest batch. Sizing the arrays for it up front means that a first batch
        // of one zone does not settle for a shorter array.
        EXPECT_EQ(16u, VectorArray(*m, "CustomRenderTextureCenters").size());
        EXPECT_EQ(16u, VectorArray(*m, "CustomRenderTextureSizesAndRotations").size());
        EXPECT_EQ(16u, FloatArray(*m, "CustomRenderTexturePrimitiveIDs").size());
    }
    EXPECT_NE(nullptr, manager->GetBlitMaterial());
    EXPECT_NE(nullptr, manager->GetDepthState());
    // With no depth writes and a test that always passes, the zone draws neither depend on a depth
    // buffer nor change one.
    EXPECT_FALSE(manager->GetDepthState()->sourceState.depthWrite);
    EXPECT_EQ(kFuncAlways, manager->GetDepthState()->sourceState.depthFunc);
    // The player loop's phase is in place while the manager exists.
    EXPECT_NE(nullptr, GetPlayerLoopTable().slots[87]);
}
} // namespace
