/*
 * Checks a PlayerSettings object from its reported field layout through its defaults, repairs and
 * load steps to the bytes it writes and reads. The fixture creates one settings object for a test;
 * the test changes it, runs it through a transfer or a load hook, and compares fields, bytes or
 * global state. Log stack-trace types, the cursor, the graphics device and the manager table are
 * shared by the whole process, so they are put back or cleared around the tests that touch them.
 * Field names, order, alignment and byte positions are written out literally here, so a change to
 * the record has to be made in these lists too.
 */
#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Input/CursorState.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A texture as far as the class registry can tell.
class TestTexture : public Object
{
public:
    // ProduceObject is called with a memory label and a creation mode, so the constructor takes
    // both; the mode has no effect on this class.
    TestTexture(MemLabel label, ObjectCreationMode) : Object(label) {}
    // The static and the virtual accessor both hand out the registered Texture2D record. A type
    // check made through an Object pointer therefore sees a texture, although the object holds no
    // image data.
    static const TypeRecord* GetTypeStatic() { return &TypeRecords::Texture2D; }
    const TypeRecord* GetType() const override { return &TypeRecords::Texture2D; }
};

TestTexture* NewTestTexture()
{
    EnsureObjectModelStarted();
    return static_cast<TestTexture*>(
        Object::AllocateInstanceID(ProduceObject<TestTexture>(kMemBaseObject, kCreateObjectDefault)));
}

// Every test leaves the log system's stack-trace settings, the cursor and the
// device as it found them.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The stack-trace types belong to the log system, not to the settings object, and
        // AfterLoad overwrites them. They are saved before the test body can run so that TearDown
        // has the values to put back.
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            m_Saved[i] = GetStackTraceLogType(i);
        settings = NewTestObject<PlayerSettings>();
        // Several tests expect GetCursorStatePtr to return null until a cursor is installed, so
        // each test has to begin without cursor state from an earlier one.
        ResetCursorState();
    }
    void TearDown() override
    {
        // The fixture owns the objects collected by Make and Keep and destroys each of them once
        // here. A test that destroyed one itself would leave a dangling pointer in this list.
        for (Object* made : m_Made)
            DestroySingleObject(made);
        DestroySingleObject(settings);
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_Saved[i]);
        ResetCursorState();
        // A test may have installed m_Device, which is a member of the fixture. The global pointer
        // has to be dropped here, before the fixture and its device go out of existence.
        SetGfxDevice(nullptr);
    }

    // Gives a test a further settings object besides the fixture's own, for example as the target
    // of a read. It is stored as a plain Object pointer, and the cast back holds because the last
    // entry was created as PlayerSettings one line earlier. The pointer stays valid until
    // TearDown.
    PlayerSettings* Make()
    {
        m_Made.push_back(NewTestObject<PlayerSettings>());
        return static_cast<PlayerSettings*>(m_Made.back());
    }
    // Hands ownership of an object to the fixture and returns the same pointer with its type
    // intact, so creation and registration fit in one expression.
    template <class T> T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }

    // Reads the live values from the log system, one for each log type, as plain integers. This
    // shows what AfterLoad really handed over, in contrast to StackTraceTypes, which shows what
    // the settings object stores.
    static std::vector<int32_t> LogSettings()
    {
        std::vector<int32_t> out;
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            out.push_back(GetStackTraceLogType(i));
        return out;
    }
    // Indexes the list without a length check, so callers must pass at least
    // kStackTraceLogTypeCount values; the tests pass six.
    static void SetLogSettings(const std::vector<int32_t>& values)
    {
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, static_cast<StackTraceLogType>(values[i]));
    }
    // Copies the object's own array into a std::vector so that gtest can compare it with an
    // expected list and print both on failure.
    static std::vector<int32_t> StackTraceTypes(PlayerSettings& s)
    {
        return std::vector<int32_t>(s.GetStackTraceTypes().begin(), s.GetStackTraceTypes().end());
    }
    // Writes straight into the stored array and skips any repair. That lets tests plant lists that
    // are too short, too long or hold invalid values, such as {0, 7, 2, -1, 0, 0}, and then watch
    // what CheckConsistency or AfterLoad makes of them.
    void SetStackTraceTypes(const std::vector<int32_t>& values)
    {
        settings->GetStackTraceTypes().clear();
        for (int32_t value : values)
            settings->GetStackTraceTypes().push_back(value);
    }

    PlayerSettings* settings = nullptr;
    // Has no effect until a test passes it to SetGfxDevice; the cursor tests use it to tell
    // loading with a device from loading without one.
    RecordingGfxDevice m_Device;

private:
    StackTraceLogType m_Saved[kStackTraceLogTypeCount];
    std::vector<Object*> m_Made;
};

// The old names, registered by the class's initialisation during start-up.
void RegisterRenamedFieldsOnce()
{
    // A function-local static runs its initialiser on the first call only, so however many tests
    // call this function, it runs the hook once in the process.
    static const bool registered = []
    {
        // The class registry is searched on the next line, so the object model has to be running
        // first; Find would otherwise have no PlayerSettings entry to return the hook from.
        EnsureObjectModelStarted();
        ClassImplementation::Find(&TypeRecords::PlayerSettings)->initializeHook();
        return true;
    }();
    (void)registered;
}

// Builds the type tree by letting the object describe its own fields, then compares the root's
// direct children as text. Order matters as much as names, because binary data written without
// names is read back by position.
TEST_F(PlayerSettingsTest, TypeTreeHasTheRecordsFieldsInOrder)
{
    const TypeTree tree = BuildTypeTree(*settings);
    EXPECT_EQ(12, tree.Root().Node().m_Version);
    EXPECT_STREQ("PlayerSettings", tree.Root().Type());
    // An entry reads "name: type", with "(aligned)" where padding follows the field. A run of
    // flags can share one alignment: m_MTRendering and m_MobileMTRendering take a byte each, and
    // only the second is aligned, so two padding bytes follow before m_StackTraceTypes. The last
    // three flags have no alignment at all.
    const std::vector<std::string> expected = {"productGUID: GUID",
                                               "AndroidProfiler: bool (aligned)",
                                               "defaultScreenOrientation: int",
                                               "targetDevice: int",
                                               "useOnDemandResources: bool (aligned)",
                                               "accelerometerFrequency: int (aligned)",
                                               "companyName: string",
                                               "productName: string",
                                               "defaultCursor: PPtr<Texture2D>",
                                               "cursorHotspot: Vector2f",
                                               "m_SplashScreenBackgroundColor: ColorRGBA",
                                               "m_ShowCorvaSplashScreen: bool",
                                               "m_ShowCorvaSplashLogo: bool (aligned)",
                                               "m_SplashScreenOverlayOpacity: float",
                                               "m_SplashScreenAnimation: int",
                                               "m_SplashScreenLogoStyle: int",
                                               "m_SplashScreenDrawMode: int (aligned)",
                                               "m_SplashScreenBackgroundAnimationZoom: float",
                                               "m_SplashScreenLogoAnimationZoom: float",
                                               "m_SplashScreenBackgroundLandscapeAspect: float",
                                               "m_SplashScreenBackgroundPortraitAspect: float",
                                               "m_SplashScreenBackgroundLandscapeUvs: Rectf",
                                               "m_SplashScreenBackgroundPortraitUvs: Rectf",
                                               "m_SplashScreenLogos: vector",
                                               "m_SplashScreenBackgroundLandscape: PPtr<Texture2D>",
                                               "m_SplashScreenBackgroundPortrait: PPtr<Texture2D>",
                                               "m_VirtualRealitySplashScreen: PPtr<Texture2D>",
                                               "m_HolographicTrackingLossScreen: PPtr<Texture2D>",
                                               "defaultScreenWidth: int",
                                               "defaultScreenHeight: int",
                                               "defaultScreenWidthWeb: int",
                                               "defaultScreenHeightWeb: int",
                                               "m_StereoRenderingPath: int",
                                               "m_ActiveColorSpace: int",
                                               "m_MTRendering: bool",
                                               "m_MobileMTRendering: bool (aligned)",
                                               "m_StackTraceTypes: vector",
                                               "iosShowActivityIndicatorOnLoading: int",
                                               "androidShowActivityIndicatorOnLoading: int",
                                               "tizenShowActivityIndicatorOnLoading: int",
                                               "iosAppInBackgroundBehavior: int",
                                               "displayResolutionDialog: int",
                                               "iosAllowHTTPDownload: bool",
                                               "allowedAutorotateToPortrait: bool",
                                               "allowedAutorotateToPortraitUpsideDown: bool",
                                               "allowedAutorotateToLandscapeRight: bool",
                                               "allowedAutorotateToLandscapeLeft: bool",
                                               "useOSAutorotation: bool",
                                               "use32BitDisplayBuffer: bool",
                                               "disableDepthAndStencilBuffers: bool (aligned)",
                                               "defaultIsFullScreen: bool",
                                               "defaultIsNativeResolution: bool",
                                               "runInBackground: bool",
                                               "captureSingleScreen: bool",
                                               "muteOtherAudioSources: bool",
                                               "Prepare IOS For Recording: bool",
                                               "Force IOS Speakers When Recording: bool",
                                               "submitAnalytics: bool",
                                               "usePlayerLog: bool",
                                               "bakeCollisionMeshes: bool",
                                               "forceSingleInstance: bool",
                                               "resizableWindow: bool",
                                               "useMacAppStoreValidation: bool (aligned)",
                                               "macAppStoreCategory: string",
                                               "gpuSkinning: bool",
                                               "graphicsJobs: bool",
                                               "xboxPIXTextureCapture: bool",
                                               "xboxEnableAvatar: bool",
                                               "xboxEnableKinect: bool",
                                               "xboxEnableKinectAutoTracking: bool",
                                               "xboxEnableFitness: bool",
                                               "visibleInBackground: bool",
                                               "allowFullscreenSwitch: bool (aligned)",
                                               "graphicsJobMode: int",
                                               "macFullscreenMode: int",
                                               "d3d9FullscreenMode: int",
                                               "d3d11FullscreenMode: int (aligned)",
                                               "xboxSpeechDB: unsigned int",
                                               "xboxEnableHeadOrientation: bool (aligned)",
                                               "xboxEnableGuest: bool (aligned)",
                                               "xboxEnablePIXSampling: bool (aligned)",
                                               "n3dsDisableStereoscopicView: bool",
                                               "n3dsEnableSharedListOpt: bool",
                                               "n3dsEnableVSync: bool",
                                               "ignoreAlphaClear: bool (aligned)",
                                               "xboxOneResolution: int",
                                               "xboxOneMonoLoggingLevel: int",
                                               "xboxOneLoggingLevel: int",
                                               "xboxOneDisableEsram: bool (aligned)",
                                               "videoMemoryForVertexBuffers: int",
                                               "psp2PowerMode: int",
                                               "psp2AcquireBGM: bool (aligned)",
                                               "wiiUTVResolution: int",
                                               "wiiUGamePadMSAA: int",
                                               "wiiUSupportsNunchuk: bool",
                                               "wiiUSupportsClassicController: bool",
                                               "wiiUSupportsBalanceBoard: bool",
                                               "wiiUSupportsMotionPlus: bool",
                                               "wiiUSupportsProController: bool",
                                               "wiiUAllowScreenCapture: bool (aligned)",
                                               "wiiUControllerCount: int",
                                               "m_SupportedAspectRatios: AspectRatios",
                                               "bundleVersion: string",
                                               "preloadedAssets: vector",
                                               "metroInputSource: int",
                                               "m_HolographicPauseOnTrackingLoss: bool",
                                               "xboxOneDisableKinectGpuReservation: bool",
                                               "xboxOneEnable7thCore: bool (aligned)",
                                               "vrSettings: VRSettings (aligned)",
                                               "protectGraphicsMemory: bool (aligned)",
                                               "useHDRDisplay: bool (aligned)",
                                               "targetPixelDensity: int",
                                               "resolutionScalingMode: int (aligned)",
                                               "cloudProjectId: string",
                                               "projectName: string",
                                               "organizationId: string",
                                               "cloudEnabled: bool",
                                               "enableNativePlatformBackendsForNewInputSystem: bool",
                                               "disableOldInputManagerSupport: bool"};
    // Adjacent string literals join silently when a comma is missing. The separate count shows
    // such a slip in the list itself, apart from a real difference in the tree.
    EXPECT_EQ(119u, expected.size());
    EXPECT_EQ(expected, RootChildren(tree));
}

TEST_F(PlayerSettingsTest, TypeTreeOfTheNestedRecords)
{
    const TypeTree tree = BuildTypeTree(*settings);
    struct Node
    {
        const char* path;
        const char* type;
        bool aligned;
    };
    // Paths run from the root's children downwards, with "Array" and "data" standing for a
    // container's storage and its element. The aligned flag is checked node by node because its
    // place differs between similar records: in cardboard it sits on depthFormat, in daydream on
    // useSustainedPerformanceMode and not on depthFormat.
    const Node nodes[] = {
        {"m_SplashScreenLogos/Array", "Array", true},
        {"m_SplashScreenLogos/Array/data", "SplashScreenLogo", false},
        {"m_SplashScreenLogos/Array/data/logo", "PPtr<Sprite>", false},
        {"m_SplashScreenLogos/Array/data/duration", "float", true},
        {"m_StackTraceTypes/Array", "Array", true},
        {"preloadedAssets/Array", "Array", true},
        {"preloadedAssets/Array/data", "PPtr<Object>", false},
        {"preloadedAssets/Array/data/m_PathID", "SInt64", false},
        {"companyName/Array", "Array", true},
        {"m_SplashScreenBackgroundLandscapeUvs/height", "float", false},
        {"m_SupportedAspectRatios/Others", "bool", true},
        {"vrSettings/none", "DeviceNone", true},
        {"vrSettings/cardboard", "Google", true},
        {"vrSettings/cardboard/depthFormat", "int", true},
        {"vrSettings/cardboard/enableTransitionView", "bool", false},
        {"vrSettings/daydream", "Google", true},
        {"vrSettings/daydream/depthFormat", "int", false},
        {"vrSettings/daydream/useSustainedPerformanceMode", "bool", true},
        {"vrSettings/hololens", "HoloLens", true},
        {"vrSettings/hololens/depthFormat", "int", false},
    };
    for (const Node& node : nodes)
    {
        const TypeTreeCursor found = FindNode(tree, node.path);
        // A misspelt or vanished path gives an invalid cursor, and the checks below read its node.
        // The test therefore stops here and names the path.
        ASSERT_TRUE(found.IsValid()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
        EXPECT_EQ(node.aligned, (found.Node().m_MetaFlag & kAlignBytesFlag) != 0) << node.path;
    }

    // Transferred 4:3, 5:4, 16:10, 16:9, Others.
    std::vector<std::string> ratios;
    // Walks the siblings and collects their names, since looking up each path by itself would
    // prove that the flags exist but not that Others comes last.
    for (TypeTreeCursor c = FindNode(tree, "m_SupportedAspectRatios").FirstChild(); c.IsValid(); c = c.NextSibling())
        ratios.push_back(c.Name());
    EXPECT_EQ((std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}), ratios);
    // The small value types carry their flags.
    EXPECT_NE(0u, FindNode(tree, "cursorHotspot").Node().m_MetaFlag & kFlowMappingStyleMetaFlag);
    EXPECT_NE(0u, FindNode(tree, "m_SplashScreenBackgroundColor").Node().m_MetaFlag & kFlowMappingStyleMetaFlag);
    EXPECT_NE(0u, FindNode(tree, "m_SplashScreenBackgroundColor/r").Node().m_MetaFlag & kHideInEditorMask);
    EXPECT_EQ(2, FindNode(tree, "m_SplashScreenBackgroundPortraitUvs").Node().m_Version);
    EXPECT_STREQ("PPtr<Texture2D>", FindNode(tree, "defaultCursor").Type());
    EXPECT_STREQ("PPtr<Texture2D>", FindNode(tree, "m_VirtualRealitySplashScreen").Type());
    EXPECT_NE(0u, FindNode(tree, "defaultCursor/m_FileID").Node().m_MetaFlag & kHideInEditorMask);
}

// The first part runs on the object as NewTestObject delivers it, without calling Reset, so
// creation alone must supply the defaults. The second part changes identity fields, plain values,
// references and containers, calls Reset and checks which of them survive.
TEST_F(PlayerSettingsTest, ResetDefaults)
{
    PlayerSettings& s = *settings;
    const SplashScreenSettings& splash = s.GetSplashScreenSettings();
    EXPECT_EQ(4, s.defaultScreenOrientation);
    EXPECT_EQ(2, s.targetDevice);
    EXPECT_EQ(60, s.accelerometerFrequency);
    EXPECT_EQ(1024, s.defaultScreenWidth);
    EXPECT_EQ(768, s.defaultScreenHeight);
    EXPECT_EQ(960, s.defaultScreenWidthWeb);
    EXPECT_EQ(600, s.defaultScreenHeightWeb);
    EXPECT_EQ(0, s.m_StereoRenderingPath);
    EXPECT_EQ(0, s.GetActiveColorSpace());
    EXPECT_TRUE(s.m_MTRendering);
    EXPECT_FALSE(s.m_MobileMTRendering);
    // One entry for each of the six log types, all 1. The same value fills the gaps when a shorter
    // list is repaired.
    EXPECT_EQ(std::vector<int32_t>(6, 1), StackTraceTypes(s));
    EXPECT_EQ(-1, s.iosShowActivityIndicatorOnLoading);
    EXPECT_EQ(1, s.displayResolutionDialog);
    EXPECT_TRUE(s.allowedAutorotateToLandscapeLeft);
    EXPECT_FALSE(s.disableDepthAndStencilBuffers);
    EXPECT_TRUE(s.submitAnalytics);
    EXPECT_STREQ("public.app-category.games", s.macAppStoreCategory.c_str());
    EXPECT_EQ(2, s.macFullscreenMode);
    EXPECT_EQ(1, s.d3d11FullscreenMode);
    EXPECT_TRUE(s.n3dsEnableSharedListOpt);
    EXPECT_EQ(1, s.xboxOneLoggingLevel);
    EXPECT_TRUE(s.psp2AcquireBGM);
    EXPECT_EQ(1, s.wiiUGamePadMSAA);
    EXPECT_TRUE(s.wiiUAllowScreenCapture);
    EXPECT_TRUE(s.m_SupportedAspectRatios.others && s.m_SupportedAspectRatios.ratio4x3 &&
                s.m_SupportedAspectRatios.ratio5x4 && s.m_SupportedAspectRatios.ratio16x10 &&
                s.m_SupportedAspectRatios.ratio16x9);
    EXPECT_STREQ("1.0", s.bundleVersion.c_str());
    EXPECT_TRUE(s.m_HolographicPauseOnTrackingLoss);
    EXPECT_EQ(0, s.vrSettings.cardboard.depthFormat);
    EXPECT_EQ(1, s.vrSettings.hololens.depthFormat);
    EXPECT_FALSE(s.cloudEnabled);

    EXPECT_TRUE(splash.GetShowSplashScreen());
    EXPECT_TRUE(splash.GetShowEngineLogo());
    EXPECT_EQ(1, static_cast<int32_t>(splash.m_LogoStyle));
    EXPECT_EQ(1, static_cast<int32_t>(splash.m_Animation));
    EXPECT_EQ(0, static_cast<int32_t>(splash.m_DrawMode));
    EXPECT_EQ(1.0f, splash.GetOverlayOpacity());
    EXPECT_EQ(1.0f, splash.GetBackgroundPortraitAspect());
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), splash.GetBackgroundLandscapeUvs());
    // The colour channels correspond to the byte values 35, 31 and 32 divided by 255; for example
    // 35 / 255 = 0.13725491.
    EXPECT_EQ(ColorRGBAf(0.13725491f, 0.12156863f, 0.1254902f, 1.0f), splash.m_BackgroundColor);
    EXPECT_EQ(0, splash.GetBackgroundLandscape().GetInstanceID());
    // The splash record keeps a pointer back to the settings object that contains it, so it must
    // name this very object and not a temporary or a copy.
    EXPECT_EQ(&s, splash.GetOwner());

    // Reset again after changes: the product's identity stays, the rest returns.
    s.productGUID = GUID(9, 8, 7, 6);
    s.companyName = "Company";
    s.productName = "Product";
    s.cloudProjectId = "cloud";
    s.projectName = "project";
    s.organizationId = "org";
    s.defaultScreenWidth = 5;
    s.cursorHotspot = Vector2f(3.0f, 4.0f);
    // The IDs from 44 to 52 need not belong to real objects. This test only compares the stored
    // numbers and never follows the references.
    s.defaultCursor = PPtr<Object>(44);
    s.m_HolographicTrackingLossScreen = PPtr<Object>(46);
    s.preloadedAssets.push_back(PPtr<Object>(48));
    s.vrSettings.hololens.depthFormat = 7;
    s.GetSplashScreenSettings().m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(50), 2.0f});
    s.GetSplashScreenSettings().m_BackgroundLandscape = PPtr<Texture2D>(52);
    s.enableNativePlatformBackendsForNewInputSystem = true;
    s.Reset();
    EXPECT_EQ(GUID(9, 8, 7, 6), s.productGUID);
    EXPECT_STREQ("Company", s.companyName.c_str());
    EXPECT_STREQ("Product", s.productName.c_str());
    EXPECT_STREQ("cloud", s.cloudProjectId.c_str());
    EXPECT_STREQ("project", s.projectName.c_str());
    EXPECT_STREQ("org", s.organizationId.c_str());
    EXPECT_EQ(1024, s.defaultScreenWidth);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), s.cursorHotspot);
    EXPECT_EQ(0, s.defaultCursor.GetInstanceID());
    EXPECT_EQ(0, s.m_HolographicTrackingLossScreen.GetInstanceID());
    EXPECT_EQ(0u, s.preloadedAssets.size());
    EXPECT_EQ(1, s.vrSettings.hololens.depthFormat);
    EXPECT_EQ(0u, s.GetSplashScreenSettings().m_Logos.size());
    // Size 0 would also hold after a plain clear. Capacity 0 shows that Reset gives the logo
    // array's storage back as well.
    EXPECT_EQ(0u, s.GetSplashScreenSettings().m_Logos.capacity());
    EXPECT_EQ(0, s.GetSplashScreenSettings().GetBackgroundLandscape().GetInstanceID());
    EXPECT_FALSE(s.enableNativePlatformBackendsForNewInputSystem);
}

// The fields lie in the record's declaration order, not the transfer's; the
// splash record begins with its owner.
TEST_F(PlayerSettingsTest, FieldsLieInDeclarationOrder)
{
    PlayerSettings& s = *settings;
    const SplashScreenSettings& splash = s.GetSplashScreenSettings();
    // Lists a selection of members in ascending address order. Only the relative order is fixed
    // here, not exact offsets, so a new member between two of them does not upset the test. Moving
    // a listed member past its neighbour does.
    const struct
    {
        const char* name;
        const void* address;
    } fields[] = {
        {"productGUID", &s.productGUID},
        {"cloudProjectId", &s.cloudProjectId},
        {"organizationId", &s.organizationId},
        {"productName", &s.productName},
        {"splash record", &splash},
        {"m_HolographicTrackingLossScreen", &s.m_HolographicTrackingLossScreen},
        {"cursorHotspot", &s.cursorHotspot},
        {"AndroidProfiler", &s.AndroidProfiler},
        {"displayResolutionDialog", &s.displayResolutionDialog},
        {"m_SupportedAspectRatios", &s.m_SupportedAspectRatios},
        {"m_StereoRenderingPath", &s.m_StereoRenderingPath},
        {"m_StackTraceTypes", &s.m_StackTraceTypes},
        {"androidShowActivityIndicatorOnLoading", &s.androidShowActivityIndicatorOnLoading},
        {"iosAllowHTTPDownload", &s.iosAllowHTTPDownload},
        {"d3d11FullscreenMode", &s.d3d11FullscreenMode},
        {"forceSingleInstance", &s.forceSingleInstance},
        {"macAppStoreCategory", &s.macAppStoreCategory},
        {"n3dsDisableStereoscopicView", &s.n3dsDisableStereoscopicView},
        {"wiiUControllerCount", &s.wiiUControllerCount},
        {"bundleVersion", &s.bundleVersion},
        {"preloadedAssets", &s.preloadedAssets},
        {"metroInputSource", &s.metroInputSource},
        {"vrSettings", &s.vrSettings},
        {"protectGraphicsMemory", &s.protectGraphicsMemory},
        {"resolutionScalingMode", &s.resolutionScalingMode},
    };
    // Compares each address with the one before it, starting at index 1 so that i - 1 stays in
    // range. Since "less than" carries over from pair to pair, this proves the whole sequence. The
    // addresses are compared as integers because relational comparison of unrelated pointers has
    // no guaranteed meaning.
    for (size_t i = 1; i < std::size(fields); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(fields[i - 1].address), reinterpret_cast<uintptr_t>(fields[i].address))
            << fields[i - 1].name << " before " << fields[i].name;

    // Copies the first pointer-sized bytes out of the splash record and expects the address of the
    // settings object. This fails if another member, or a virtual table pointer, comes to stand
    // before the owner. Using memcpy avoids reading the record through a pointer of the wrong
    // type.
    PlayerSettings* firstWord = nullptr;
    std::memcpy(&firstWord, &splash, sizeof(firstWord));
    EXPECT_EQ(&s, firstWord);
    EXPECT_LT(reinterpret_cast<uintptr_t>(&splash.m_ShowSplashScreen),
              reinterpret_cast<uintptr_t>(&splash.m_LogoStyle));
    EXPECT_LT(reinterpret_cast<uintptr_t>(&splash.m_Logos), reinterpret_cast<uintptr_t>(&splash.m_BackgroundColor));
    EXPECT_LT(reinterpret_cast<uintptr_t>(&splash.m_BackgroundColor),
              reinterpret_cast<uintptr_t>(&splash.m_VirtualRealitySplashScreen));
}

// Reset treats the stack-trace list as something to complete, not replace: the entries 2 and 0
// stay in front and four entries of 1 bring the list to six.
TEST_F(PlayerSettingsTest, ResetKeepsTheStackTraceEntriesItHas)
{
    SetStackTraceTypes({2, 0});
    settings->Reset();
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 1, 1, 1}), StackTraceTypes(*settings));
}

TEST_F(PlayerSettingsTest, CheckConsistency)
{
    // The colour space is pulled into the range 0 to 1, so 7 becomes 1, and -3 and INT32_MIN
    // become 0. The list is brought to six entries: {0, 2, 0} gains three entries of 1, while the
    // eight-entry list loses its last two. Values already in order pass through unchanged, as the
    // third case shows.
    const struct
    {
        int32_t colorSpace;
        int32_t repairedColorSpace;
        std::vector<int32_t> stackTraces;
        std::vector<int32_t> repairedStackTraces;
    } cases[] = {
        {7, 1, {0, 2, 0}, {0, 2, 0, 1, 1, 1}},          {-3, 0, {2, 2, 2, 2, 2, 2, 0, 0}, {2, 2, 2, 2, 2, 2}},
        {1, 1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, {0, 0, {}, {1, 1, 1, 1, 1, 1}},
        {INT32_MIN, 0, {2}, {2, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        // One object serves all cases, so both inputs are set anew each time; otherwise a case
        // would start from the values repaired in the previous one.
        settings->SetActiveColorSpace(c.colorSpace);
        SetStackTraceTypes(c.stackTraces);
        settings->CheckConsistency();
        EXPECT_EQ(c.repairedColorSpace, settings->GetActiveColorSpace()) << c.colorSpace;
        EXPECT_EQ(c.repairedStackTraces, StackTraceTypes(*settings)) << c.colorSpace;
    }
}

TEST_F(PlayerSettingsTest, AfterLoadStoresTheEntriesItHas)
{
    // Short and long lists end up as six log settings, as in CheckConsistency, and missing entries
    // count as 1. Values outside the valid set also end as 1: {0, 7, 2, -1, 0, 0} gives {0, 1, 2,
    // 1, 0, 0}. Only that case expects a message, which names the value 7 and its index 1.
    const struct
    {
        std::vector<int32_t> stored;
        std::vector<int32_t> expected;
        bool reported;
    } kCases[] = {
        {{0, 2, 0, 2, 0, 2}, {0, 2, 0, 2, 0, 2}, false},       {{0, 2, 0}, {0, 2, 0, 1, 1, 1}, false},
        {{2, 2, 2, 2, 2, 2, 0, 0}, {2, 2, 2, 2, 2, 2}, false}, {{}, {1, 1, 1, 1, 1, 1}, false},
        {{0, 7, 2, -1, 0, 0}, {0, 1, 2, 1, 0, 0}, true},
    };
    for (const auto& c : kCases)
    {
        // Brings the log system to a known state, so that values left by the previous case cannot
        // satisfy the comparison.
        SetLogSettings({1, 1, 1, 1, 1, 1});
        SetStackTraceTypes(c.stored);
        // Capturing starts after the preparation, so the text searched below holds only what
        // AfterLoad and the later checks write.
        LogCapture log;
        // Mode 3 installs no cursor, as the next test shows, which keeps this one to the log
        // settings.
        settings->AfterLoad(3);
        EXPECT_EQ(c.expected, LogSettings()) << c.stored.size();
        EXPECT_EQ(c.reported, log.Text().find("Invalid stack trace log type 7 for log type 1") != std::string::npos)
            << log.Text();
    }
}

TEST_F(PlayerSettingsTest, AfterLoadInstallsTheCursorAfterModesOneAndTwoWithADevice)
{
    TestTexture* texture = Keep(NewTestTexture());
    // The reference must lead to an existing object with the Texture2D type record, since an ID
    // that resolves to anything else installs no cursor.
    settings->defaultCursor = PPtr<Object>(texture->GetInstanceID());
    settings->cursorHotspot = Vector2f(2.0f, 3.0f);
    // Runs six modes without and then with a device, twelve combinations in all. Only modes 1 and
    // 2 with a device may produce a cursor state; the other ten must leave the pointer null.
    for (bool device : {false, true})
    {
        for (int32_t mode : {0, 1, 2, 3, 4, 8})
        {
            SCOPED_TRACE(std::to_string(mode) + (device ? " with a device" : " without a device"));
            // Without this, the cursor installed for mode 2 would still exist when mode 3 is
            // checked, and the expected null could not appear.
            ResetCursorState();
            SetGfxDevice(device ? &m_Device : nullptr);
            SetLogSettings({1, 1, 1, 1, 1, 1});
            // All six values differ from the 1s set just before, so the later comparison shows
            // that each slot was really handed over.
            SetStackTraceTypes({0, 0, 0, 0, 0, 2});
            settings->AfterLoad(mode);
            // The stack-trace settings are handed over whatever the mode.
            EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0, 2}), LogSettings());
            const CursorState* cursor = GetCursorStatePtr();
            if (device && (mode == 1 || mode == 2))
            {
                ASSERT_NE(nullptr, cursor);
                EXPECT_EQ(texture->GetInstanceID(), cursor->defaultTexture);
                EXPECT_EQ(texture->GetInstanceID(), cursor->currentTexture);
                EXPECT_EQ(Vector2f(2.0f, 3.0f), cursor->defaultHotspot);
                EXPECT_EQ(Vector2f(2.0f, 3.0f), cursor->currentHotspot);
                // Both the default and the current cursor are filled, and the state is also marked
                // as changed, not merely given new values.
                EXPECT_TRUE(cursor->changed);
            }
            else
                EXPECT_EQ(nullptr, cursor);
        }
    }
}

TEST_F(PlayerSettingsTest, ACursorThatIsNoTextureChangesNothing)
{
    SetGfxDevice(&m_Device);
    TagManager* tags = Keep(NewTestObject<TagManager>());
    // Covers a null reference, an existing object of another type and an ID for which this test
    // creates no object. None of them may create a cursor state.
    const int32_t cursors[] = {0, tags->GetInstanceID(), -123456};
    for (int32_t id : cursors)
    {
        settings->defaultCursor = PPtr<Object>(id);
        // Mode 1 with a device is a combination that does install a texture, so a null state here
        // comes from the reference alone. The direct call to InstallDefaultCursor then checks the
        // same without the conditions on mode and device.
        settings->AfterLoad(1);
        settings->InstallDefaultCursor();
        EXPECT_EQ(nullptr, GetCursorStatePtr()) << id;
    }
}

// Calls the class's post-initialise hook twice: once with no settings in the manager slot, which
// must do nothing, and once after the slot is filled. This test installs no device, so unlike
// AfterLoad the hook does not depend on one to set the cursor.
TEST_F(PlayerSettingsTest, GraphicsStartInstallsTheCursorOfTheLoadedSettings)
{
    ManagerTableScope table;
    TestTexture* texture = Keep(NewTestTexture());
    settings->defaultCursor = PPtr<Object>(texture->GetInstanceID());
    const TypeHookFunction hook = ClassImplementation::Find(&TypeRecords::PlayerSettings)->postInitializeHook;
    ASSERT_NE(nullptr, hook);
    hook();
    EXPECT_EQ(nullptr, GetCursorStatePtr());
    SetGameManager(kManagerPlayerSettings, settings);
    hook();
    ASSERT_NE(nullptr, GetCursorStatePtr());
    EXPECT_EQ(texture->GetInstanceID(), GetCursorStatePtr()->currentTexture);
    // TearDown destroys the settings object, so the slot is emptied first to keep the table from
    // pointing at a destroyed object.
    SetGameManager(kManagerPlayerSettings, nullptr);
}

TEST_F(PlayerSettingsTest, GetAutorotationAllowed)
{
    // The four flags alternate, so an orientation that picked its neighbour's flag would give the
    // wrong answer. Orientations 0 to 3 stand for portrait, upside down, landscape right and
    // landscape left in that order.
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    const struct
    {
        int32_t orientation;
        bool allowed;
        bool reported;
    } cases[] = {{0, true, false}, {1, false, false}, {2, true, false}, {3, false, false},
                 {4, false, true}, {-1, false, true}, {5, false, true}};
    // Values outside 0 to 3 are refused and give one message each, while valid ones give none even
    // when the answer is false. The log is created inside the loop so that the count covers a
    // single call.
    for (const auto& c : cases)
    {
        LogEntries log;
        EXPECT_EQ(c.allowed, settings->GetAutorotationAllowed(c.orientation)) << c.orientation;
        EXPECT_EQ(c.reported ? 1u : 0u, log.Count("orientation out of range")) << c.orientation;
    }
}

// A record with every kind of field set away from its default.
void FillAll(PlayerSettings& s)
{
    s.productGUID = GUID(1, 2, 3, 4);
    s.companyName = "Corva";
    s.productName = "Echo";
    s.defaultScreenOrientation = 1;
    s.cursorHotspot = Vector2f(0.5f, 0.25f);
    // The reference IDs in this function are all different and name no created objects. The read
    // test looks for them field by field, and the visitor test uses them to recognise the visiting
    // order, so both depend on these numbers.
    s.defaultCursor = PPtr<Object>(10);
    SplashScreenSettings& splash = s.GetSplashScreenSettings();
    splash.m_BackgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    splash.m_ShowSplashScreen = false;
    splash.m_Animation = static_cast<SplashScreenAnimation>(2);
    // Style 0 and, further down, hololens depth format 0 are deliberate values: both default to 1,
    // so a reader that skips the field is noticed.
    splash.m_LogoStyle = static_cast<SplashScreenLogoStyle>(0);
    splash.m_DrawMode = static_cast<SplashScreenDrawMode>(1);
    splash.m_OverlayOpacity = 0.5f;
    splash.m_BackgroundPortraitUvs = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    // Appends to the list, so the exact counts expected later hold only if the function runs once
    // on an object whose logos are empty.
    splash.m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(20), 1.5f});
    splash.m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(22), 2.5f});
    splash.m_BackgroundLandscape = PPtr<Texture2D>(30);
    splash.m_BackgroundPortrait = PPtr<Texture2D>(32);
    splash.m_VirtualRealitySplashScreen = PPtr<Texture2D>(34);
    s.m_HolographicTrackingLossScreen = PPtr<Object>(40);
    s.SetActiveColorSpace(1);
    // Writes to an existing entry, which relies on the default list already having six of them.
    // The expected list after reading is {1, 1, 1, 2, 1, 1}.
    s.GetStackTraceTypes()[3] = 2;
    s.muteOtherAudioSources = true;
    s.prepareIOSForRecording = true;
    s.macAppStoreCategory = "public.app-category.action-games";
    s.macFullscreenMode = 3;
    // The top bit is set and the four bytes all differ, so a signed conversion or a changed byte
    // order would show.
    s.xboxSpeechDB = 0xAABBCCDD;
    s.m_SupportedAspectRatios.ratio5x4 = false;
    s.bundleVersion = "2.1";
    s.preloadedAssets.push_back(PPtr<Object>(50));
    s.preloadedAssets.push_back(PPtr<Object>(52));
    s.metroInputSource = static_cast<MetroInputSource>(2);
    s.vrSettings.cardboard.enableTransitionView = true;
    s.vrSettings.daydream.depthFormat = 2;
    s.vrSettings.hololens.depthFormat = 0;
    s.resolutionScalingMode = 1;
    s.organizationId = "org";
    s.cloudEnabled = true;
    s.disableOldInputManagerSupport = true;
}

// Fills one object and sends it through each read kind into a new one. Every field checked after
// the read was set by FillAll to something other than its default, apart from a few such as the
// aspect ratio "others" flag, which confirm that neighbours did not shift.
TEST_F(PlayerSettingsTest, EveryReaderReadsEveryKindOfField)
{
    FillAll(*settings);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A new target for each kind starts from the defaults, so values from the previous reader
        // cannot hide a field that this one misses.
        PlayerSettings& s = *Make();
        ReadAs(kind, *settings, s);
        const SplashScreenSettings& splash = s.GetSplashScreenSettings();
        EXPECT_EQ(GUID(1, 2, 3, 4), s.productGUID);
        EXPECT_STREQ("Echo", s.productName.c_str());
        EXPECT_EQ(1, s.defaultScreenOrientation);
        EXPECT_EQ(Vector2f(0.5f, 0.25f), s.cursorHotspot);
        EXPECT_EQ(10, s.defaultCursor.GetInstanceID());
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), splash.m_BackgroundColor);
        EXPECT_FALSE(splash.GetShowSplashScreen());
        EXPECT_EQ(2, static_cast<int32_t>(splash.m_Animation));
        EXPECT_EQ(0, static_cast<int32_t>(splash.m_LogoStyle));
        EXPECT_EQ(1, static_cast<int32_t>(splash.m_DrawMode));
        EXPECT_EQ(0.5f, splash.GetOverlayOpacity());
        EXPECT_EQ(Rectf(0.1f, 0.2f, 0.3f, 0.4f), splash.GetBackgroundPortraitUvs());
        // The next lines index the second logo, so a wrong count has to end the test here.
        ASSERT_EQ(2u, splash.m_Logos.size());
        EXPECT_EQ(22, splash.m_Logos[1].logo.GetInstanceID());
        EXPECT_EQ(2.5f, splash.m_Logos[1].duration);
        EXPECT_EQ(30, splash.GetBackgroundLandscape().GetInstanceID());
        EXPECT_EQ(32, splash.GetBackgroundPortrait().GetInstanceID());
        EXPECT_EQ(34, splash.m_VirtualRealitySplashScreen.GetInstanceID());
        EXPECT_EQ(40, s.m_HolographicTrackingLossScreen.GetInstanceID());
        EXPECT_EQ(1, s.GetActiveColorSpace());
        EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 2, 1, 1}), StackTraceTypes(s));
        EXPECT_TRUE(s.muteOtherAudioSources);
        EXPECT_TRUE(s.prepareIOSForRecording);
        EXPECT_STREQ("public.app-category.action-games", s.macAppStoreCategory.c_str());
        EXPECT_EQ(3, s.macFullscreenMode);
        EXPECT_EQ(0xAABBCCDDu, s.xboxSpeechDB);
        EXPECT_FALSE(s.m_SupportedAspectRatios.ratio5x4);
        EXPECT_TRUE(s.m_SupportedAspectRatios.others);
        EXPECT_STREQ("2.1", s.bundleVersion.c_str());
        ASSERT_EQ(2u, s.preloadedAssets.size());
        EXPECT_EQ(52, s.preloadedAssets[1].GetInstanceID());
        EXPECT_EQ(2, static_cast<int32_t>(s.metroInputSource));
        EXPECT_TRUE(s.vrSettings.cardboard.enableTransitionView);
        EXPECT_EQ(2, s.vrSettings.daydream.depthFormat);
        EXPECT_EQ(0, s.vrSettings.hololens.depthFormat);
        EXPECT_EQ(1, s.resolutionScalingMode);
        EXPECT_STREQ("org", s.organizationId.c_str());
        EXPECT_TRUE(s.cloudEnabled);
        // Lies between two flags that are true. Reading true, false, true in this order shows that
        // the three closing bytes are not shifted against each other.
        EXPECT_FALSE(s.enableNativePlatformBackendsForNewInputSystem);
        EXPECT_TRUE(s.disableOldInputManagerSupport);
    }
}

TEST_F(PlayerSettingsTest, TheRecordEndsWithThreeUnpaddedBytes)
{
    settings->organizationId = "org";
    settings->cloudEnabled = true;
    settings->enableNativePlatformBackendsForNewInputSystem = false;
    settings->disableOldInputManagerSupport = true;
    // The tail is the text "org", one byte of padding after those three characters, then the flags
    // 1, 0, 1. Since no alignment follows the flags, the total length leaves a remainder of 3 when
    // divided by 4.
    const std::vector<uint8_t> bytes = ToVector(WriteObjectFields(*settings));
    // Stepping back seven bytes from the end is only valid if the data has that many, so a shorter
    // result stops the test first.
    ASSERT_GE(bytes.size(), 7u);
    const std::vector<uint8_t> tail(bytes.end() - 7, bytes.end());
    EXPECT_EQ((std::vector<uint8_t>{'o', 'r', 'g', 0, 1, 0, 1}), tail);
    EXPECT_EQ(3u, bytes.size() % 4);
}

// The offset of the first occurrence of text in the bytes.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    // The sum is compared with the size, instead of subtracting the lengths, because both are
    // unsigned: a text longer than the data would make the difference wrap to a huge number. In
    // this form the loop simply does not run.
    for (size_t i = 0; i + text.size() <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, text.data(), text.size()) == 0)
            return i;
    ADD_FAILURE() << text;
    return 0;
}

TEST_F(PlayerSettingsTest, AspectRatiosTravelWithOthersLast)
{
    settings->bundleVersion = "MARK";
    // In memory "others" is the first member, so this sets it alone. In the stream it travels
    // fifth, which is why the expected bytes are 0, 0, 0, 0, 1 and then three bytes of padding.
    settings->m_SupportedAspectRatios = AspectRatios{true, false, false, false, false};
    std::vector<uint8_t> bytes = ToVector(WriteObjectFields(*settings));
    // Five flags, padding, then the length and text of "bundleVersion".
    const size_t ratios = Find(bytes, "MARK") - 4 - 8;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}),
              std::vector<uint8_t>(bytes.begin() + ratios, bytes.begin() + ratios + 8));

    // A stream with only the second flag set means only 5:4.
    bytes[ratios + 1] = 1;
    bytes[ratios + 4] = 0;
    // A new object has all five ratios switched on, so each false below must have come from the
    // edited stream.
    PlayerSettings& s = *Make();
    ReadStream(s, bytes);
    EXPECT_FALSE(s.m_SupportedAspectRatios.others);
    EXPECT_FALSE(s.m_SupportedAspectRatios.ratio4x3);
    EXPECT_TRUE(s.m_SupportedAspectRatios.ratio5x4);
    EXPECT_FALSE(s.m_SupportedAspectRatios.ratio16x9);
}

TEST_F(PlayerSettingsTest, LogosArePaddedAfterEachDurationAndAfterTheArray)
{
    SplashScreenSettings& splash = settings->GetSplashScreenSettings();
    splash.m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(20), 1.5f});
    splash.m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(22), 2.5f});
    settings->bundleVersion = "MARK";
    const std::vector<uint8_t> bytes = ToVector(WriteObjectFields(*settings));
    // The UV rectangles end right before the logos: find them by value.
    splash.m_BackgroundPortraitUvs = Rectf(7.0f, 7.0f, 7.0f, 7.0f);
    // Writes the same object twice with only the portrait UV rectangle changed, so the two outputs
    // differ in that rectangle alone. The last differing byte lies in its last float, and the logo
    // array starts right after it.
    const std::vector<uint8_t> marked = ToVector(WriteObjectFields(*settings));
    size_t logos = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != marked[i])
            logos = i;
    // Moves from a byte inside the last float to the next multiple of four. If the last difference
    // is at 102 or 103, adding 4 gives 106 or 107, and clearing the two low bits gives 104 for
    // both, so it does not matter which byte of the float differs.
    logos = (logos + 4) & ~size_t(3);
    // The expected data is a count of 2, then 16 bytes for each logo: the ID in 32 bits, a 64-bit
    // zero and the duration as a float. That makes 36 bytes. Everything is already on a multiple
    // of four, so the alignments add nothing in between.
    Bytes expected;
    expected.U32(2);
    expected.U32(20).U64(0).F32(1.5f);
    expected.U32(22).U64(0).F32(2.5f);
    // Keeps the slice taken on the next line within the written data.
    ASSERT_LE(logos + expected.data.size(), bytes.size());
    EXPECT_EQ(expected.data, std::vector<uint8_t>(bytes.begin() + logos, bytes.begin() + logos + expected.data.size()));
}

TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesOneInEveryBackend)
{
    // Written as 0, left as 1.
    settings->macFullscreenMode = 0;
    settings->bundleVersion = "MARK";
    // The write has a side effect on its source: the 0 goes into the bytes and the member is 1
    // afterwards. Both halves are checked, the member on the next line and the byte further down.
    std::vector<uint8_t> written = ToVector(WriteObjectFields(*settings));
    EXPECT_EQ(1, settings->macFullscreenMode);
    // The probe is set up to differ from the first object in the fullscreen mode alone, so the
    // first byte at which the two outputs differ is the start of that field. It holds 0 in one
    // output and 7 in the other.
    PlayerSettings& probe = *Make();
    probe.macFullscreenMode = 7;
    probe.bundleVersion = "MARK";
    const std::vector<uint8_t> seven = ToVector(WriteObjectFields(probe));
    size_t at = 0;
    while (at < written.size() && written[at] == seven[at])
        ++at;
    ASSERT_LT(at, written.size());
    EXPECT_EQ(0, written[at]);
    EXPECT_EQ(7, seven[at]);

    // Every reader of data holding 0.
    PlayerSettings& zero = *Make();
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // Has to be set again in each round, because the write inside ReadAs turns it into 1 and
        // later readers would no longer meet a 0.
        zero.macFullscreenMode = 0;
        PlayerSettings& s = *Make();
        // Starting from 5 separates a field that was read and repaired, giving 1, from one that
        // was never touched.
        s.macFullscreenMode = 5;
        // The data holds the 0; the source holds 1 once written.
        ReadAs(kind, zero, s);
        EXPECT_EQ(1, zero.macFullscreenMode);
        EXPECT_EQ(1, s.macFullscreenMode);
    }
    ReadStream(probe, written);
    EXPECT_EQ(1, probe.macFullscreenMode);

    // The builder and the reference visitor.
    settings->macFullscreenMode = 0;
    // Building a type tree visits the fields through the same transfer code, so even this
    // seemingly read-only step changes 0 to 1 in the object.
    BuildTypeTree(*settings);
    EXPECT_EQ(1, settings->macFullscreenMode);
    settings->macFullscreenMode = 0;
    // The remapper is interested in references only and is told not to write back. The integer is
    // still repaired, because the repair belongs to the object's transfer and not to the visitor.
    PPtrRemapper remapper(kNoTransferOptions, false);
    settings->VirtualTransfer(remapper);
    EXPECT_EQ(1, settings->macFullscreenMode);
}

// Records the references in visiting order and answers each ID plus 1000.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        // Notes the ID as it was on arrival. The answer is a different number, so a test can tell
        // from the stored references whether the remapper wrote it back.
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

TEST_F(PlayerSettingsTest, TheReferenceVisitorsOrder)
{
    FillAll(*settings);
    settings->macFullscreenMode = 0;
    // The order of the passes matters. The first leaves the references alone, so the second sees
    // the same nine IDs; had the first written back, the second would record 1010 in place of 10.
    for (bool writeBack : {false, true})
    {
        RecordingFunctor functor;
        PPtrRemapper remapper(kNoTransferOptions, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        settings->VirtualTransfer(remapper);
        EXPECT_EQ((std::vector<int32_t>{10, 20, 22, 30, 32, 34, 40, 50, 52}), functor.seen) << writeBack;
    }
    EXPECT_EQ(1, settings->macFullscreenMode);
    // Written back once.
    EXPECT_EQ(1010, settings->defaultCursor.GetInstanceID());
    EXPECT_EQ(1022, settings->GetSplashScreenSettings().m_Logos[1].logo.GetInstanceID());
    EXPECT_EQ(1034, settings->GetSplashScreenSettings().m_VirtualRealitySplashScreen.GetInstanceID());
    EXPECT_EQ(1052, settings->preloadedAssets[1].GetInstanceID());
}

// An old record: the former names, and without the VR records and the logos.
struct OldPlayerSettings
{
    // The values differ from the current defaults, 800 against 960 and 500 against 600, so finding
    // them under the new names proves that the conversion carried them over.
    int32_t defaultWebScreenWidth = 800;
    int32_t defaultWebScreenHeight = 500;
    core::string iPhoneBundleVersion = "0.9";
    bool enableHWStatistics = false;
    bool overrideIPodMusic = true;
    int32_t singlePassStereoRendering = 1;
    // A zero in old data has to receive the same repair during conversion as in a direct read, so
    // the test expects 1.
    int32_t macFullscreenMode = 0;

    // Gives the current class's name, the same one the type tree test finds at the root, so the
    // data presents itself as a PlayerSettings record.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(defaultWebScreenWidth);
        TRANSFER(defaultWebScreenHeight);
        TRANSFER(iPhoneBundleVersion);
        TRANSFER(enableHWStatistics);
        // This field name contains spaces, so it cannot come from the member name through the
        // TRANSFER macro and is passed as a string.
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        // Two single-byte flags come before this point, so padding is needed to bring the
        // following integer back to a multiple of four.
        transfer.Align();
        TRANSFER(singlePassStereoRendering);
        TRANSFER(macFullscreenMode);
    }
};

TEST_F(PlayerSettingsTest, AnOldFileWithTheFormerNames)
{
    // The former names have to be known before the conversion starts; without them these fields
    // would not match and would keep their present values.
    RegisterRenamedFieldsOnce();
    // The logo and the company name have no counterpart in the old record. They are set beforehand
    // to show that a converted read leaves absent fields alone and does not reset them.
    settings->GetSplashScreenSettings().m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(20), 1.0f});
    settings->companyName = "kept";
    OldPlayerSettings old;
    ReadObjectConverted(*settings, old);
    EXPECT_EQ(800, settings->defaultScreenWidthWeb);
    EXPECT_EQ(500, settings->defaultScreenHeightWeb);
    EXPECT_STREQ("0.9", settings->bundleVersion.c_str());
    EXPECT_FALSE(settings->submitAnalytics);
    EXPECT_TRUE(settings->muteOtherAudioSources);
    // The stereo setting keeps its integer value across the renaming: singlePassStereoRendering 1
    // arrives as rendering path 1.
    EXPECT_EQ(1, settings->m_StereoRenderingPath);
    EXPECT_EQ(1, settings->macFullscreenMode);
    // What the file lacks keeps its value.
    EXPECT_EQ(1, settings->vrSettings.hololens.depthFormat);
    EXPECT_EQ(1u, settings->GetSplashScreenSettings().m_Logos.size());
    EXPECT_STREQ("kept", settings->companyName.c_str());
    EXPECT_EQ(1024, settings->defaultScreenWidth);
}

TEST_F(PlayerSettingsTest, ATruncatedRecordIsReportedOnce)
{
    FillAll(*settings);
    std::vector<uint8_t> bytes = ToVector(WriteObjectFields(*settings));
    // Cuts the data to nothing, to three bytes, which is inside the GUID at the front, to half,
    // and to all but the last flag. The last case shows that even one missing byte is noticed.
    for (size_t keep : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(keep);
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + keep);
        PlayerSettings& s = *Make();
        // Opened just before the read so that the messages counted belong to this cut only.
        // Exactly one is expected, although many fields after the cut also find no data.
        LogEntries log;
        ReadStream(s, truncated);
        EXPECT_EQ(1u, log.Count("is corrupted"));
        // A cut can fall before or inside the stack-trace list, so its length after the read is
        // not relied on. The repair must bring it back to six entries in every case.
        s.CheckConsistency();
        EXPECT_EQ(6u, s.GetStackTraceTypes().size());
    }
}

TEST_F(PlayerSettingsTest, ActiveColorSpaceIsReadFromTheFirstManagerSlot)
{
    // Within this scope the player settings slot starts out empty, which is why the lookup gives a
    // null pointer and the colour space gives -1 instead of a valid 0 or 1.
    ManagerTableScope table;
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(nullptr, GetPlayerSettings());

    // Another manager in the slot is not taken for the player settings.
    TagManager* tags = NewTestObject<TagManager>();
    // Fills the slot with an object of another type. The lookup has to check the type and not
    // merely cast what it finds, or the colour space would be read from a TagManager's memory.
    SetGameManager(kManagerPlayerSettings, tags);
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    // The slot is emptied before the TagManager is destroyed, so the table does not hold a pointer
    // to a destroyed object in between.
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(tags);

    SetGameManager(kManagerPlayerSettings, settings);
    EXPECT_EQ(settings, GetPlayerSettings());
    EXPECT_EQ(settings, GetPlayerSettingsPtr());
    // The change is made after the object was placed in the slot and is visible through the global
    // function at once, so the value is read from the object and not from a copy taken on
    // registration.
    settings->SetActiveColorSpace(1);
    EXPECT_EQ(1, GetActiveColorSpace());
    // The fixture destroys this object in TearDown, so the table must let go of it first.
    SetGameManager(kManagerPlayerSettings, nullptr);
}
} // namespace
