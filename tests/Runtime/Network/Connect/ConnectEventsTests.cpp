/*
 * Builds connect events, writes them as JSON through one shared helper, and compares either the
 * exact text or the parsed document with expected values. Version 0 gives a flat object with a
 * bare type name, while version 1 gives a prefixed, versioned type and nests the fields under msg.
 * Some event values come from process-wide state: the TZ variable, the graphics capability record
 * and the build settings. The tests therefore set that state before they construct an event.
 * ScopedTimeZone puts the time zone back afterwards, and the DeviceInfoTest fixture does the same
 * for the capability record.
 */
#include "tests/Runtime/Network/Connect/ConnectTestSupport.h"

#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Network/Connect/ConnectEvents.h"
#include "Runtime/Platform/iOS/SystemQueries.h"
#include "Runtime/Player/PlatformIdentity.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <xxhash.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace ConnectTests
{
namespace
{
using CorvaEngine::CloudWebService::CloudServiceEvent;

// The event is taken by non-const reference because its timestamp is overwritten here. The prefix
// shows up only in the versioned form: version 1 gives "analytics.appStart.v1", version 0 gives
// plain "appStart".
std::string Json(CloudServiceEvent& event, uint32_t version, const char* prefix = "analytics")
{
    // A fixed timestamp makes the output repeatable, so callers can compare whole strings that
    // contain "ts":5.
    event.SetTimeStamp(5);
    core::string out;
    CloudServiceEvent::ToJson(event, out, version, prefix);
    return Str(out);
}

// Compares whole strings, so the order of the fields and the absence of unset ones are checked
// along with the values. The cases cover no version set, both set, and only the app version set,
// where corva_ver must be missing rather than written empty.
TEST(ConnectEvents, AppEventsWriteTheirVersionsOnlyWhenSet)
{
    AppStartEvent start;
    AppStopEvent stop;
    AppInstallEvent install;
    AppUpdateEvent update;
    AppInstallEvent both;
    both.engineVersion = "e1";
    both.appVersion = "a1";
    AppUpdateEvent appOnly;
    appOnly.appVersion = "a2";
    struct Case
    {
        // Points at the event locals above, which outlive the table. Going through the base type
        // lets one loop serve every kind of event.
        CloudServiceEvent* event;
        uint32_t priority;
        std::string versioned;
        std::string bare;
    };
    const Case cases[] = {
        {&start, 1, "{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":5}}", "{\"type\":\"appStart\",\"ts\":5}"},
        {&stop, 1, "{\"type\":\"analytics.appStop.v1\",\"msg\":{\"ts\":5}}", "{\"type\":\"appStop\",\"ts\":5}"},
        {&install, 1, "{\"type\":\"analytics.appInstall.v1\",\"msg\":{\"ts\":5}}",
         "{\"type\":\"appInstall\",\"ts\":5}"},
        {&update, 1, "{\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":5}}", "{\"type\":\"appUpdate\",\"ts\":5}"},
        {&both, 1, "{\"type\":\"analytics.appInstall.v1\",\"msg\":{\"ts\":5,\"corva_ver\":\"e1\",\"app_ver\":\"a1\"}}",
         "{\"type\":\"appInstall\",\"ts\":5,\"corva_ver\":\"e1\",\"app_ver\":\"a1\"}"},
        {&appOnly, 1, "{\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":5,\"app_ver\":\"a2\"}}",
         "{\"type\":\"appUpdate\",\"ts\":5,\"app_ver\":\"a2\"}"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.priority, c.event->GetPriority());
        // The same object is written twice, first versioned and then bare, so writing an event
        // must leave its fields as they were.
        EXPECT_EQ(c.versioned, Json(*c.event, 1));
        EXPECT_EQ(c.bare, Json(*c.event, 0));
    }
}

// The time zone for the scope of a test.
class ScopedTimeZone
{
public:
    // Saves the current TZ before replacing it. The old value is copied into a string because the
    // pointer from getenv may no longer be valid once setenv changes the environment.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        // Null means the variable was not set at all, which differs from being set to an empty
        // string. The destructor needs that difference, and a std::string can't be assigned from
        // null.
        m_Had = previous != nullptr;
        if (m_Had)
            m_Previous = previous;
        setenv("TZ", zone, 1);
        // Makes the C library reread TZ. Changing the variable alone doesn't guarantee that every
        // local time conversion notices it.
        tzset();
    }
    // Brings back the exact earlier state: the old value if there was one, otherwise no variable.
    // tzset then runs again so that later tests don't keep the temporary zone.
    ~ScopedTimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // True when TZ existed before. m_Previous has a meaningful value only in that case.
    bool m_Had;
    std::string m_Previous;
};

// Duration and the local offset are written even when zero, while the focus, play and user
// durations are left out at zero. The offset is in milliseconds and is UTC minus local time, so
// zones west of UTC are positive.
TEST(ConnectEvents, RunningReportsWriteNonZeroDurationsAndTheLocalOffset)
{
    struct Zone
    {
        // POSIX TZ text, where the number is what must be added to local time to reach UTC.
        // "XYZ+3" is thus three hours behind UTC: 3 * 3600 * 1000 = 10800000. "XYZ-5:30" is ahead
        // of it: -(5.5 * 3600 * 1000) = -19800000.
        const char* zone;
        int32_t offset;
    };
    for (const Zone& z : {Zone{"XYZ+3", 10800000}, Zone{"XYZ-5:30", -19800000}, Zone{"UTC0", 0}})
    {
        // Has to come before the event, whose offset is already checked before any JSON is
        // written. It is destroyed at the end of each pass, so every zone starts from the original
        // setting.
        ScopedTimeZone zone(z.zone);
        AppRunningEvent zero(0, 0, 0, 0);
        EXPECT_EQ(z.offset, zero.localTimeOffset) << z.zone;
        EXPECT_EQ("{\"type\":\"appRunning\",\"ts\":5,\"duration\":0,\"local_time_offset\":" + std::to_string(z.offset) +
                      "}",
                  Json(zero, 0));
    }
    // Pins the zone for the remaining checks, whose expected text has an offset of 0 whatever zone
    // the machine uses.
    ScopedTimeZone zone("UTC0");
    AppRunningEvent all(10, 2, 3, 4);
    EXPECT_EQ(0u, all.GetPriority());
    EXPECT_EQ("{\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":5,\"duration\":10,\"focus_duration\":2,"
              "\"play_duration\":3,\"user_duration\":4,\"local_time_offset\":0}}",
              Json(all, 1));
    // Zeros in the second and fourth arguments drop focus_duration and user_duration, while
    // play_duration between them stays.
    AppRunningEvent some(1, 0, 9, 0);
    EXPECT_EQ("{\"type\":\"appRunning\",\"ts\":5,\"duration\":1,\"play_duration\":9,\"local_time_offset\":0}",
              Json(some, 0));
}

// Recomputes the hash independently, so a change to the order of the inputs, the way flags are
// written or the seed makes it fail. That matters because any such change would give the same
// device a different hash.
TEST(ConnectEvents, TheHashIsXxHashOfTheFormattedInputs)
{
    struct Case
    {
        const char* os;
        const char* app;
        const char* engine;
        bool rooted;
        bool debug;
        const char* vrName;
        const char* vrModel;
    };
    const Case cases[] = {{"Linux 6.1", "1.0", "3.8.5p1", false, false, "", ""},
                          {"Linux 6.1", "1.0", "3.8.5p1", true, false, "", ""},
                          {"Linux 6.1", "1.0", "3.8.5p1", false, true, "oculus", "rift"},
                          {"", "", "", false, false, "", ""}};
    for (const Case& c : cases)
    {
        // The inputs are joined without separators and each flag becomes one digit. The first case
        // gives "Linux 6.11.03.8.5p100", and the last, with all strings empty, still hashes "00".
        const std::string text = std::string(c.os) + c.app + c.engine + (c.rooted ? "1" : "0") + (c.debug ? "1" : "0") +
                                 c.vrName + c.vrModel;
        EXPECT_EQ(XXH32(text.data(), text.size(), 0x8F37154Bu),
                  DeviceInfoEvent::ComputeHash(core::string(c.os), core::string(c.app), core::string(c.engine),
                                               c.rooted, c.debug, core::string(c.vrName), core::string(c.vrModel)))
            << text;
    }
    // The device's own: its inputs as the platform gives them.
    const DeviceInfoEvent device;
    EXPECT_EQ(Str(GetOperatingSystemString()), Str(device.osVersion));
    EXPECT_EQ(GetCorvaVersion(), Str(device.engineVersion));
    // The VR name and model are left out of this text, so the check holds when the event hashes
    // them as empty strings.
    const std::string text = Str(device.osVersion) + Str(device.appVersion) + Str(device.engineVersion) +
                             (device.rooted ? "1" : "0") + (device.debugBuild ? "1" : "0");
    EXPECT_EQ(XXH32(text.data(), text.size(), 0x8F37154Bu), device.deviceInfoHash);
}

// Covers CutDriverText, which removes the driver text together with the space before it, and
// InstallModeText, which maps a number to a name.
TEST(ConnectEvents, TheDriverTextIsCutFromTheVersionAndInstallModesHaveTexts)
{
    struct Cut
    {
        const char* version;
        const char* driver;
        const char* expected;
    };
    // "OpenGL 4.1 (driver) tail" loses " (driver)" and keeps its tail. The version comes back
    // unchanged when the driver text is empty, is not found, starts the string, or follows a
    // single character as in "aMesa". "a Mesa" is the shortest case that is cut, leaving "a".
    const Cut cuts[] = {{"OpenGL ES 3.2 Mesa 23.0", "Mesa 23.0", "OpenGL ES 3.2"},
                        {"ab Mesa", "Mesa", "ab"},
                        {"a Mesa", "Mesa", "a"},
                        {"aMesa", "Mesa", "aMesa"},
                        {"Mesa 23", "Mesa", "Mesa 23"},
                        {"Metal", "Metal", "Metal"},
                        {"OpenGL 4.1 (driver) tail", "(driver)", "OpenGL 4.1 tail"},
                        {"OpenGL", "", "OpenGL"},
                        {"OpenGL", "other", "OpenGL"}};
    for (const Cut& c : cuts)
        EXPECT_EQ(c.expected, Str(DeviceInfoEvent::CutDriverText(core::string(c.version), core::string(c.driver))))
            << c.version;
    // Indexed by mode. Modes 1 to 5 have names, and both 0 and 6 give an empty string, as does the
    // negative value checked after the loop. The result is never null, since EXPECT_STREQ treats
    // null and "" as different.
    const char* const modes[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor", ""};
    for (int32_t mode = 0; mode <= 6; ++mode)
        EXPECT_STREQ(modes[mode], DeviceInfoEvent::InstallModeText(mode)) << mode;
    EXPECT_STREQ("", DeviceInfoEvent::InstallModeText(-1));
}

// The capability record the tests fill, put back afterwards.
class DeviceInfoTest : public ConnectTest
{
protected:
    // Puts every input the tests look at into a known state, so the expected bits don't depend on
    // the machine. The base SetUp runs first because the code below already uses m_BuildSettings.
    void SetUp() override
    {
        ConnectTest::SetUp();
        // Copies the whole record by value before the reference below starts to edit the shared
        // one in place.
        m_Saved = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "Test Renderer";
        caps.vendorString = "Test Vendor";
        caps.fixedVersionString = "OpenGL ES 3.2 Drv 1.0";
        // Repeats the tail of fixedVersionString on purpose: cutting it from "OpenGL ES 3.2 Drv
        // 1.0" leaves "OpenGL ES 3.2", which the full-form test expects as gfx_ver.
        caps.driverVersionDetail = "Drv 1.0";
        caps.rendererID = 77;
        caps.vendorID = 88;
        caps.videoMemoryMB = 512.0f;
        // Leaves bits 10, 11, 13 and 14 clear, so the capability cases can switch each of them on
        // and see a change.
        caps.shaderCaps = 0x1;
        caps.maxTextureSize = 4096;
        caps.maxCubeMapSize = 2048;
        caps.maxMRTs = 4;
        caps.copyTextureSupport = 3;
        for (bool& supported : caps.supportsTextureFormat)
            supported = false;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = false;
        caps.npot = 0;
        caps.npotRT = 0;
        caps.hasRenderToCubemap = false;
        caps.hasRenderTo3D = false;
        caps.has3DTextures = false;
        caps.hasMultiSampleRT = false;
        caps.maxRandomWrites = 0;
        caps.hasSparseTextures = 0;
        caps.gles.maxUniformBufferBindings = 0;
        caps.hasTimerQuery = false;
        caps.hasSRGBReadWrite = false;
        caps.hasNativeShadowCompare = false;
        caps.hasNativeShadowCompareCopy = false;
        caps.renderLoopExtraState = false;
        caps.usesReverseZ = false;
        // True is the quiet state here, unlike the other switches: the event reports bit 21 when
        // this is false.
        caps.clearNeedsFullViewport = true;
        caps.hasPointLightShadows = false;
        caps.hasNativeShadowMap = false;
        caps.hasRenderToDepthTexture = false;
        m_BuildSettings->hasShadows = false;
        m_BuildSettings->m_Version = "7.1";
    }
    // Restores the capability record before the base class tears down, in the reverse order of
    // SetUp.
    void TearDown() override
    {
        GetGraphicsCaps() = m_Saved;
        ConnectTest::TearDown();
    }
    GraphicsCaps m_Saved;
};

// Pins the names, order and JSON types of the full device report, then the values that the fixture
// controls. A new, renamed or moved field must be changed in the table here too.
TEST_F(DeviceInfoTest, TheFullFormWritesEveryFieldInOrderWithItsType)
{
    // The lists are filled before the event is built so that vr_devices and build_tags appear.
    // Without build settings both members are absent, as the end of this test shows.
    m_BuildSettings->enabledVRDevices.push_back(core::string("cardboard"));
    m_BuildSettings->buildTags.push_back(core::string("tag-a"));
    m_BuildSettings->buildTags.push_back(core::string("tag-b"));
    DeviceInfoEvent event;
    event.FillDetails();
    // Version 0 keeps all members at the top level, where the lookups by name below expect them.
    const std::string text = Json(event, 0);
    rapidjson::Document document;
    document.Parse(text.c_str());
    // Fatal, because walking the members of something that is not an object would trip RapidJSON's
    // own assertions.
    ASSERT_TRUE(document.IsObject()) << text;

    enum Kind
    {
        kString,
        kUnsigned,
        kSigned,
        kBool,
        kArray
    };
    struct Field
    {
        const char* name;
        Kind kind;
    };
    const Field fields[] = {
        {"type", kString},
        {"ts", kUnsigned},
        {"os_ver", kString},
        {"app_ver", kString},
        {"rooted_jailbroken", kBool},
        {"debug_build", kBool},
        {"vr_devices", kArray},
        {"build_tags", kArray},
        {"device_info_hash", kUnsigned},
        {"make", kString},
        {"model", kString},
        {"device_name", kString},
        {"cpu", kString},
        {"cpu_count", kUnsigned},
        {"cpu_freq", kUnsigned},
        {"ram", kUnsigned},
        {"vram", kUnsigned},
        {"screen", kString},
        {"dpi", kUnsigned},
        {"lang", kString},
        {"sensors", kUnsigned},
        {"flags", kUnsigned},
        {"app_name", kString},
        {"app_install_mode", kString},
        {"app_install_store", kString},
        {"app_build_ver", kString},
        {"gfx_device_id", kSigned},
        {"gfx_device_vendor_id", kSigned},
        {"gfx_name", kString},
        {"gfx_vendor", kString},
        {"gfx_ver", kString},
        {"gfx_driver", kString},
        {"gfx_shader", kUnsigned},
        {"gfx_api", kUnsigned},
        {"gfx_tex", kUnsigned},
        {"gfx_rt", kUnsigned},
        {"gfx_flags", kUnsigned},
        {"max_texture_size", kSigned},
        {"copy_texture_support", kUnsigned},
        {"max_cubemap_size", kSigned},
        {"render_target_count", kSigned},
    };
    // Names are gathered by walking the members, which RapidJSON keeps in the order they were
    // parsed. Lookups by name alone would miss a wrong order, a duplicate or an extra field.
    std::vector<std::string> names;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        names.push_back(member->name.GetString());
    std::vector<std::string> expectedNames;
    for (const Field& field : fields)
        expectedNames.push_back(field.name);
    // Fatal too: once the lists match, each lookup in the loop below is sure to find its member.
    ASSERT_EQ(expectedNames, names);
    for (const Field& field : fields)
    {
        const rapidjson::Value& value = document[field.name];
        switch (field.kind)
        {
        case kString:
            EXPECT_TRUE(value.IsString()) << field.name;
            break;
        case kUnsigned:
            // Rejects negative numbers and fractions. A small non-negative value passes both this
            // check and the signed one, so the kinds differ only for negatives and for values
            // above 2147483647.
            EXPECT_TRUE(value.IsUint() || value.IsUint64()) << field.name;
            break;
        case kSigned:
            EXPECT_TRUE(value.IsInt()) << field.name;
            break;
        case kBool:
            EXPECT_TRUE(value.IsBool()) << field.name;
            break;
        case kArray:
            EXPECT_TRUE(value.IsArray()) << field.name;
            break;
        }
    }
    EXPECT_EQ("cardboard", std::string(document["vr_devices"][0].GetString()));
    EXPECT_EQ(2u, document["build_tags"].Size());
    EXPECT_EQ(std::string(GetPlatformName()), document["make"].GetString());
    EXPECT_EQ("OpenGL ES 3.2", std::string(document["gfx_ver"].GetString()));
    EXPECT_EQ("Drv 1.0", std::string(document["gfx_driver"].GetString()));
    EXPECT_EQ("Test Renderer", std::string(document["gfx_name"].GetString()));
    EXPECT_EQ(77, document["gfx_device_id"].GetInt());
    EXPECT_EQ(88, document["gfx_device_vendor_id"].GetInt());
    // The record holds video memory as the float 512.0f, but the report must carry a whole number,
    // since GetUint accepts nothing else.
    EXPECT_EQ(512u, document["vram"].GetUint());
    EXPECT_EQ(0u, document["cpu_freq"].GetUint());
    EXPECT_EQ(4096, document["max_texture_size"].GetInt());
    EXPECT_EQ(3u, document["copy_texture_support"].GetUint());
    EXPECT_EQ(2048, document["max_cubemap_size"].GetInt());
    EXPECT_EQ(4, document["render_target_count"].GetInt());
    EXPECT_EQ("7.1", std::string(document["app_build_ver"].GetString()));
    EXPECT_EQ(static_cast<uint32_t>(GetShaderLevel(0x1)), document["gfx_shader"].GetUint());
    EXPECT_EQ(event.deviceInfoHash, document["device_info_hash"].GetUint());
    // Only the bits that are always set, with every capability off.
    EXPECT_EQ(1u, document["gfx_tex"].GetUint());
    EXPECT_EQ(1u, document["gfx_rt"].GetUint());
    // Bits 0 and 14 give 1 + 16384 = 16385. Bit 15 is masked out, so the test passes whether it is
    // set or not.
    EXPECT_EQ((1u << 0) | (1u << 14), document["gfx_flags"].GetUint() & ~(1u << 15));
    // An exact match, so bits 24 and 25 must be clear, which relies on SetUp turning off
    // hasRenderToDepthTexture and hasNativeShadowMap. Bit 31 puts the value beyond the signed
    // range, hence GetUint.
    EXPECT_EQ((1u << 6) | (1u << 11) | (1u << 30) | (1u << 31), document["flags"].GetUint());
    // Only bits 1 and 2 are required. The mask ignores the others.
    EXPECT_EQ(0x6u, document["sensors"].GetUint() & 0x6u);

    // Without build settings the lists and the build version are absent or empty.
    SetGameManager(kManagerBuildSettings, nullptr);
    // A fresh event is needed, since the first one was filled while the settings were still
    // registered.
    DeviceInfoEvent bare;
    bare.FillDetails();
    const std::string bareText = Json(bare, 0);
    EXPECT_EQ("<absent>", MemberOf(bareText, "vr_devices"));
    EXPECT_EQ("<absent>", MemberOf(bareText, "build_tags"));
    // MemberOf gives the raw JSON text, so an empty string shows as two quotes. This member is
    // present but empty, unlike the two lists above.
    EXPECT_EQ("\"\"", MemberOf(bareText, "app_build_ver"));
    // The checks before this are non-fatal, so a mismatch still reaches this line and the settings
    // are registered again before TearDown.
    SetGameManager(kManagerBuildSettings, m_BuildSettings);
}

// Fills one event before and one after a single change, then compares them. Looking only at the
// difference keeps bits that are on for other reasons out of the expected values.
TEST_F(DeviceInfoTest, EachCapabilityBitFollowsItsInput)
{
    struct Case
    {
        const char* label;
        std::function<void(GraphicsCaps&, BuildSettings&)> change;
        // Pointer to the member that should change, so one loop can read gfxTextures,
        // gfxRenderTargets, gfxFlags or flags.
        uint32_t DeviceInfoEvent::*field;
        // The bits expected to differ between the two events. Zero means that the change must
        // leave the field untouched.
        uint32_t bits;
    };
    using E = DeviceInfoEvent;
    // Input numbers and reported bits don't follow the same order: texture format 12 gives bit 1,
    // and render texture format 3 gives bit 2 while format 2 gives bit 3. Cases expecting 0 guard
    // the limits, such as npot at 1, which must not count as full support the way 2 does.
    const Case cases[] = {
        {"tex 12", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[12] = true; }, &E::gfxTextures,
         1u << 1},
        {"tex 33", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[33] = true; }, &E::gfxTextures,
         1u << 2},
        {"tex 34", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[34] = true; }, &E::gfxTextures,
         1u << 3},
        {"tex 36", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[36] = true; }, &E::gfxTextures,
         1u << 4},
        {"tex 47", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[47] = true; }, &E::gfxTextures,
         1u << 5},
        {"tex 57", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[57] = true; }, &E::gfxTextures,
         1u << 6},
        {"tex 20", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[20] = true; }, &E::gfxTextures,
         1u << 7},
        {"tex 17", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[17] = true; }, &E::gfxTextures,
         1u << 8},
        {"tex 18", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[18] = true; }, &E::gfxTextures,
         1u << 9},
        {"tex 3 unreported", [](GraphicsCaps& c, BuildSettings&) { c.supportsTextureFormat[3] = true; },
         &E::gfxTextures, 0},
        {"rt 1", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[1] = true; }, &E::gfxRenderTargets,
         1u << 1},
        {"rt 3", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[3] = true; }, &E::gfxRenderTargets,
         1u << 2},
        {"rt 2", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[2] = true; }, &E::gfxRenderTargets,
         1u << 3},
        {"rt 11", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[11] = true; },
         &E::gfxRenderTargets, 1u << 4},
        {"rt 8", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[8] = true; }, &E::gfxRenderTargets,
         1u << 5},
        {"rt 14", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[14] = true; },
         &E::gfxRenderTargets, 1u << 6},
        {"rt 13", [](GraphicsCaps& c, BuildSettings&) { c.supportsRenderTextureFormat[13] = true; },
         &E::gfxRenderTargets, 1u << 7},
        {"rt 3D", [](GraphicsCaps& c, BuildSettings&) { c.hasRenderTo3D = true; }, &E::gfxRenderTargets, 1u << 8},
        {"npot full", [](GraphicsCaps& c, BuildSettings&) { c.npot = 2; }, &E::gfxFlags, 1u << 1},
        {"npot restricted", [](GraphicsCaps& c, BuildSettings&) { c.npot = 1; }, &E::gfxFlags, 0},
        {"shader bit 14", [](GraphicsCaps& c, BuildSettings&) { c.shaderCaps |= 1u << 14; }, &E::gfxFlags, 1u << 2},
        {"shader bit 11", [](GraphicsCaps& c, BuildSettings&) { c.shaderCaps |= 1u << 11; }, &E::gfxFlags, 1u << 3},
        {"cube rt", [](GraphicsCaps& c, BuildSettings&) { c.hasRenderToCubemap = true; }, &E::gfxFlags, 1u << 4},
        {"msaa rt", [](GraphicsCaps& c, BuildSettings&) { c.hasMultiSampleRT = true; }, &E::gfxFlags, 1u << 5},
        {"random writes", [](GraphicsCaps& c, BuildSettings&) { c.maxRandomWrites = 8; }, &E::gfxFlags, 1u << 6},
        {"sparse", [](GraphicsCaps& c, BuildSettings&) { c.hasSparseTextures = 1; }, &E::gfxFlags, 1u << 7},
        {"uniform buffers", [](GraphicsCaps& c, BuildSettings&) { c.gles.maxUniformBufferBindings = 24; }, &E::gfxFlags,
         1u << 8},
        {"timer query", [](GraphicsCaps& c, BuildSettings&) { c.hasTimerQuery = true; }, &E::gfxFlags, 1u << 9},
        {"srgb", [](GraphicsCaps& c, BuildSettings&) { c.hasSRGBReadWrite = true; }, &E::gfxFlags, 1u << 10},
        {"shadow compare", [](GraphicsCaps& c, BuildSettings&) { c.hasNativeShadowCompare = true; }, &E::gfxFlags,
         1u << 11},
        {"shadow compare copy", [](GraphicsCaps& c, BuildSettings&) { c.hasNativeShadowCompareCopy = true; },
         &E::gfxFlags, 1u << 12},
        {"3D textures", [](GraphicsCaps& c, BuildSettings&) { c.has3DTextures = true; }, &E::gfxFlags, 1u << 13},
        {"shader bit 10", [](GraphicsCaps& c, BuildSettings&) { c.shaderCaps |= 1u << 10; }, &E::gfxFlags, 1u << 16},
        {"shader bit 13", [](GraphicsCaps& c, BuildSettings&) { c.shaderCaps |= 1u << 13; }, &E::gfxFlags, 1u << 17},
        {"npot rt", [](GraphicsCaps& c, BuildSettings&) { c.npotRT = 1; }, &E::gfxFlags, 1u << 18},
        {"render loop state", [](GraphicsCaps& c, BuildSettings&) { c.renderLoopExtraState = true; }, &E::gfxFlags,
         1u << 19},
        {"reversed depth", [](GraphicsCaps& c, BuildSettings&) { c.usesReverseZ = true; }, &E::gfxFlags, 1u << 20},
        {"partial clears", [](GraphicsCaps& c, BuildSettings&) { c.clearNeedsFullViewport = false; }, &E::gfxFlags,
         1u << 21},
        {"point shadows, all of them",
         [](GraphicsCaps& c, BuildSettings& b)
         {
             // Bit 22 needs all three of these together, plus the two render texture capabilities
             // that the loop keeps on. The native shadow map also moves bit 25, but in flags,
             // which this case doesn't read.
             c.hasPointLightShadows = true;
             b.hasShadows = true;
             c.hasNativeShadowMap = true;
         },
         &E::gfxFlags, 1u << 22},
        {"point shadows without a shadowed build",
         [](GraphicsCaps& c, BuildSettings&)
         {
             // The same change without hasShadows, which SetUp left false, so bit 22 must stay
             // clear.
             c.hasPointLightShadows = true;
             c.hasNativeShadowMap = true;
         },
         &E::gfxFlags, 0},
        {"depth rt asks for depth", [](GraphicsCaps& c, BuildSettings&) { c.hasRenderToDepthTexture = true; },
         &E::flags, 1u << 24},
        {"shadow-map rt asks for depth", [](GraphicsCaps& c, BuildSettings&) { c.hasNativeShadowMap = true; },
         &E::flags, 1u << 25},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // Bit 22 needs cube and non-power-of-two render textures too: they
        // stay on for every case, so their own bits are in both readings.
        caps.hasRenderToCubemap = true;
        // The "npot rt" case has to start at 0, because its change sets 1 and would otherwise make
        // no difference.
        caps.npotRT = std::string(c.label) == "npot rt" ? 0 : 1;
        // A copy, not a reference, so it keeps the starting state while the change edits the live
        // record.
        const GraphicsCaps base = caps;
        const bool shadows = m_BuildSettings->hasShadows;
        // As with "npot rt", this case must begin with its capability off for bit 4 to flip. It
        // comes after the copy, and the reset at the end of the pass clears the flag anyway.
        if (std::string(c.label) == "cube rt")
            caps.hasRenderToCubemap = false;
        DeviceInfoEvent before;
        before.FillDetails();
        // Must run between the two FillDetails calls, as each event records the state at the time
        // it is filled.
        c.change(caps, *m_BuildSettings);
        DeviceInfoEvent after;
        after.FillDetails();
        // XOR leaves just the bits that differ, so an extra bit moving in the same field fails as
        // well. For "msaa rt", bits 0, 4, 14 and 18 are set in both events and cancel out, leaving
        // bit 5, which is 32.
        EXPECT_EQ(c.bits, before.*c.field ^ after.*c.field) << c.label;
        // Undoes the change so that cases don't build on each other. It writes to the same record
        // that caps refers to, and the two lines at the end of the pass then return the loop's own
        // presets to the SetUp values.
        GetGraphicsCaps() = base;
        // The build settings are not part of the capability record, so the one field a case may
        // change is restored separately.
        m_BuildSettings->hasShadows = shadows;
        caps.hasRenderToCubemap = false;
        caps.npotRT = 0;
    }
}
} // namespace
} // namespace ConnectTests
