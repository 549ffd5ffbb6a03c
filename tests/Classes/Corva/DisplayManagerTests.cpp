/*
 * Checks the display manager, its per-screen connections and the list it hands to the engine, with
 * injected screen descriptions in place of hardware. The plain fixture describes two screens
 * before the manager exists; tests then change the descriptions and call uikit::Screen::Refresh to
 * make the manager add or drop connections. Death tests cover calls that must stop the process.
 * The last fixture has displays with GL surfaces, where cameras hold pointers to a display's
 * engine buffers and must give them up when it goes. The selected rendering API is state shared by
 * all of these, so a test that switches it does so in a child process or sets it back.
 */
#include "tests/Classes/Corva/DisplayTestSupport.h"

#include "Classes/Corva/CVTextureCache.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <limits>

namespace displaytest
{
namespace
{
// Leaves the manager uncreated, so a test can still edit m_Screens before its first Instance()
// call and have the connections start from the edited descriptions.
class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Screens.displays = {Describe("main", 320, 240), Describe("second", 200, 100, 320)};
        SetShellRenderingAPI(apiOpenGLES3);
        CorvaRenderingView::InitializeForAPI(apiOpenGLES3);
        // The engine's list keeps entries in place: empty, the order is the manager's.
        CorvaUpdateDisplayList(nullptr, 0);
    }
    // The manager would otherwise outlive the test and carry connections to this test's screens
    // into the next one.
    void TearDown() override { DisplayManager::Destroy(); }

    // The screens of the engine's list, in order.
    static std::vector<void*> EngineList()
    {
        std::vector<void*> list;
        // Null entries are skipped, so the result holds just the entries really present and its
        // size can be compared with the expected number of screens.
        for (int32_t i = 0; i < CorvaGetDisplayEntryCount(); ++i)
            if (const CorvaDisplayEntry* entry = CorvaGetDisplayEntry(i))
                list.push_back(entry->screen);
        return list;
    }

    // Editing the descriptions changes nothing by itself once the manager exists; Refresh makes
    // the edit visible.
    InjectedScreens m_Screens;
};

TEST_F(DisplayManagerTest, OneConnectionPerScreenWithTheMainScreenFirst)
{
    EXPECT_EQ(1, GetDisplayCount()) << "the main display before the manager exists";
    DisplayManager& manager = DisplayManager::Instance();
    const auto& screens = uikit::Screen::Screens();
    ASSERT_EQ(2u, screens.size());
    EXPECT_EQ(2u, manager.DisplayCount());
    EXPECT_EQ(2, GetDisplayCount());
    EXPECT_EQ(0, GetMainDisplayIndex());
    ASSERT_NE(nullptr, manager.MainDisplay());
    EXPECT_EQ(screens[0], manager.MainDisplay()->GetScreen());
    EXPECT_EQ(manager.MainDisplay(), manager[screens[0].get()]);
    EXPECT_TRUE(manager.DisplayAvailable(screens[1].get()));
    // The fixture emptied the engine's list, so both entries and their order come from this call.
    manager.UpdateDisplayListInCorva();
    EXPECT_EQ((std::vector<void*>{screens[0].get(), screens[1].get()}), EngineList());
}

TEST_F(DisplayManagerTest, ANewConnectionStartsAsTheScreenPrefersWithoutARequest)
{
    m_Screens.displays[1].mode = uikit::ScreenMode{uikit::Size{400, 200}, 50.0};
    DisplayManager& manager = DisplayManager::Instance();
    const std::shared_ptr<uikit::Screen> second = uikit::Screen::Screens()[1];
    // Mode and overscan are moved away from the preferred state first. The constructor below must
    // undo both: 10x10 at 30 goes back to the preferred 400x200 at 50, and the overscan value 0 is
    // overwritten.
    second->SetCurrentMode(uikit::ScreenMode{uikit::Size{10, 10}, 30.0});
    second->SetOverscanCompensation(0);
    DisplayConnection connection(second);
    EXPECT_EQ(second->PreferredMode(), second->CurrentMode());
    EXPECT_EQ(2, second->OverscanCompensation());
    EXPECT_EQ(400.0, connection.ScreenSize().width);
    EXPECT_EQ(200.0, connection.ScreenSize().height);
    // -1 in both dimensions stands for "no request", so nothing is pending and no surface has to
    // be recreated.
    EXPECT_EQ(-1.0, connection.RequestedRenderingSize().width);
    EXPECT_EQ(-1.0, connection.RequestedRenderingSize().height);
    EXPECT_FALSE(connection.NeedRecreateSurface());
    EXPECT_EQ(nullptr, connection.Surface());
    (void)manager;
}

TEST_F(DisplayManagerTest, ASecondaryViewIsMadeOnItsScreenAndShown)
{
    // Set before the manager is created, so the connection sees the scale from the start. The 200
    // wide screen then measures 200 * 2 = 400.
    m_Screens.displays[1].scale = 2.0;
    DisplayConnection* second = DisplayManager::Instance().Display(uikit::Screen::Screens()[1].get());
    ASSERT_NE(nullptr, second);
    second->CreateView(true);
    ASSERT_TRUE(second->GetWindow());
    ASSERT_TRUE(second->GetView());
    EXPECT_EQ(second->GetScreen(), second->GetWindow()->GetScreen());
    EXPECT_NE(nullptr, dynamic_cast<CorvaRenderingView*>(second->GetView().get()));
    EXPECT_EQ(2.0, second->GetView()->ContentScaleFactor());
    EXPECT_EQ(second->GetWindow().get(), second->GetView()->GetWindow());
    EXPECT_TRUE(second->GetWindow()->IsKeyWindow());
    EXPECT_EQ(400.0, second->ScreenSize().width) << "scale times the layer's rounded bounds";
    // Hiding does more than set the hidden flag: the window also lets go of its screen.
    second->ShouldShowWindow(false);
    EXPECT_TRUE(second->GetWindow()->IsHidden());
    EXPECT_EQ(nullptr, second->GetWindow()->GetScreen());
}

TEST_F(DisplayManagerTest, TheEngineListHoldsAtMostEightScreens)
{
    // Eight more screens join the fixture's two. The manager keeps a connection for all ten, while
    // the engine's list takes the first eight in screen order and drops the rest.
    for (int i = 2; i < 10; ++i)
        m_Screens.displays.push_back(Describe("extra" + std::to_string(i), 100, 100, 1000.0 * i));
    DisplayManager& manager = DisplayManager::Instance();
    EXPECT_EQ(10u, manager.DisplayCount());
    manager.UpdateDisplayListInCorva();
    const std::vector<void*> list = EngineList();
    ASSERT_EQ(8u, list.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(uikit::Screen::Screens()[i].get(), list[i]) << i;
}

TEST_F(DisplayManagerTest, AConnectedScreenIsAddedAtTheEndWithoutASurface)
{
    DisplayManager& manager = DisplayManager::Instance();
    // Publishes the two initial screens. The list is not updated by hand again, so the later
    // additions and removals in it must come from Refresh.
    manager.UpdateDisplayListInCorva();
    m_Screens.displays.push_back(Describe("plugged", 640, 480, 600));
    uikit::Screen::Refresh();
    ASSERT_EQ(3u, manager.DisplayCount());
    const std::shared_ptr<uikit::Screen> plugged = uikit::Screen::Screens()[2];
    DisplayConnection* connection = manager.Display(plugged.get());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(nullptr, connection->Surface());
    EXPECT_EQ(plugged.get(), EngineList().back());
    int visited = 0;
    // Enumeration passes over connections without a surface, so three displays give no visits. The
    // frame calls after it must also cope with that state.
    manager.EnumerateDisplaysWithBlock([&](DisplayConnection&) { ++visited; });
    EXPECT_EQ(0, visited) << "no display has a surface yet";
    manager.StartFrameRendering();
    manager.Present();
    manager.EndFrameRendering();

    // The shared pointer in plugged keeps the screen object alive, so its address can still be
    // looked up after the display has gone.
    m_Screens.displays.pop_back();
    uikit::Screen::Refresh();
    EXPECT_EQ(2u, manager.DisplayCount());
    EXPECT_EQ(nullptr, manager.Display(plugged.get()));
    EXPECT_EQ(2u, EngineList().size());
}

TEST(DisplayScaleTest, NaNAndZeroNativeScalesAreOne)
{
    // NaN is not equal to zero, so a test for zero alone would let it through as a scale. A null
    // screen falls back to 1 as well.
    const struct
    {
        double native;
        float expected;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 1.0f}, {0.0, 1.0f}, {2.0, 2.0f}, {3.0, 3.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ScaleFactorFromNativeScale(c.native)) << c.native;
    EXPECT_EQ(1.0f, ScreenScaleFactor(nullptr));
}

// ---- misuse ----

class DisplayManagerDeathTest : public DisplayManagerTest
{
protected:
    void SetUp() override
    {
        DisplayManagerTest::SetUp();
        // In this style the child process runs the test again from its start, SetUp included, up
        // to the statement that should die.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(DisplayManagerDeathTest, MisuseStopsWithItsAssertionText)
{
    // The first explicit call is legal because no manager exists yet; it is the second one that
    // must stop.
    DisplayManager::Initialize();
    EXPECT_DEATH(DisplayManager::Initialize(), "\\[DisplayManager Initialize\\] called after creating handler");
    int notAScreen = 0;
    EXPECT_DEATH(DisplayManager::Instance()[&notAScreen], "DisplayManager allows only UIScreen as subscript");
    // CreateView is for secondary displays. The main display's connection gets its window and view
    // from outside, as the assertion text says.
    EXPECT_DEATH(DisplayManager::Instance().MainDisplay()->CreateView(true),
                 "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
}

TEST_F(DisplayManagerDeathTest, TheAccessorsOfTheOtherAPIStop)
{
    EXPECT_DEATH(GetMetalTextureFromCVTextureCache(nullptr), "CorvaSelectedRenderingAPI\\(\\) == apiMetal");
    // The API is switched inside the death statement, thus in the child process. The parent stays
    // on OpenGL ES 3 for the statements that follow.
    EXPECT_DEATH(
        {
            SetShellRenderingAPI(apiMetal);
            GetGLTextureFromCVTextureCache(nullptr);
        },
        "CorvaSelectedRenderingAPI\\(\\) != apiMetal");
    EXPECT_DEATH(
        {
            SetShellRenderingAPI(apiMetal);
            InitRenderingGLES();
        },
        "CorvaSelectedRenderingAPI\\(\\) != apiMetal");
    // Even without a main context InitRendering makes a surface object, which is all SurfaceMTL
    // needs to compare the API.
    SetShellMainGLContext(nullptr);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    main->InitRendering();
    ASSERT_NE(nullptr, main->Surface());
    EXPECT_DEATH(main->SurfaceMTL(), "_surface->api == apiMetal");
}

TEST(CVTextureCacheTest, WithMetalCreationFailsWithAFixedStatusAndNoTexture)
{
    SetShellRenderingAPI(apiMetal);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateCVTextureCache());
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6680\n", testing::internal::GetCapturedStdout());
    // Starts as a non-null value so that the null expected below proves the failing call wrote to
    // it.
    void* pixelBuffer = reinterpret_cast<void*>(1);
    EXPECT_EQ(nullptr, CreateReadableRTFromCVTextureCache(nullptr, 16, 16, &pixelBuffer));
    EXPECT_EQ(nullptr, pixelBuffer);
    // The API outlives this test, which has no fixture to reset it.
    SetShellRenderingAPI(apiOpenGLES3);
}

// ---- disconnecting a display that cameras render into ----

class DisplayDisconnectTest : public DisplayGLTest
{
};

TEST_F(DisplayDisconnectTest, CamerasOfADisconnectedDisplayRenderToTheBackBufferAgain)
{
    DisplayConnection* second = DisplayManager::Instance().Display(uikit::Screen::Screens()[1].get());
    ASSERT_NE(nullptr, second);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(PrepareScreenForRendering(second->GetScreen().get(), &width, &height));
    Main()->RecreateSurface(Params(0, -1, -1));
    const CorvaDisplaySurfaceBase* surface = second->Surface();
    ASSERT_NE(nullptr, surface);
    Camera* onSecond = NewTestObject<Camera>();
    Camera* depthOnly = NewTestObject<Camera>();
    Camera* onMain = NewTestObject<Camera>();
    // The three cameras cover a match on both buffers, a match on depth alone, and no match. The
    // last must keep its targets when the second display goes.
    onSecond->SetTargetBuffers(surface->engineColorBuffer, surface->engineDepthBuffer);
    depthOnly->SetTargetBuffers(nullptr, surface->engineDepthBuffer);
    onMain->SetTargetBuffers(MainSurface()->engineColorBuffer, MainSurface()->engineDepthBuffer);

    // Refresh destroys the second display's connection, so surface must not be read after it. The
    // cameras' pointers into it have to be null by then.
    m_Screens.displays.pop_back();
    uikit::Screen::Refresh();
    EXPECT_EQ(nullptr, onSecond->GetTargetColorBuffer());
    EXPECT_EQ(nullptr, onSecond->GetTargetDepthBuffer());
    EXPECT_EQ(nullptr, depthOnly->GetTargetDepthBuffer());
    EXPECT_EQ(MainSurface()->engineColorBuffer, onMain->GetTargetColorBuffer());
    EXPECT_EQ(1u, DisplayManager::Instance().DisplayCount());
    EXPECT_EQ(1, GetDisplayCount());
    // Tearing down the other display must leave the main context current, or the drawing below
    // would go to the wrong place.
    EXPECT_EQ(MainSurface()->context, uikit::GLContext::Current());
    DrawQuadrants(MainSurface());
    EXPECT_TRUE(ShowsQuadrants("AfterDisconnect", PresentAndRead(Main())));
    for (Camera* camera : {onSecond, depthOnly, onMain})
        DestroySingleObject(camera);
}

TEST_F(DisplayDisconnectTest, AllEngineSurfacesAreFreedAtShutdown)
{
    // Four samples together with a smaller target size give the main surface a resolved colour
    // buffer too, so that field is also checked for release.
    Main()->RecreateSurface(Params(4, 160, 120));
    DisplayConnection* second = DisplayManager::Instance().Display(uikit::Screen::Screens()[1].get());
    ASSERT_TRUE(PrepareScreenForRendering(second->GetScreen().get(), nullptr, nullptr));
    // Frees the engine's buffers and clears the fields, but the surface objects stay with their
    // connections and can still be read.
    FreeAllEngineSurfaces();
    for (const CorvaDisplaySurfaceBase* surface : {Main()->Surface(), second->Surface()})
    {
        EXPECT_EQ(nullptr, surface->engineColorBuffer);
        EXPECT_EQ(nullptr, surface->engineDepthBuffer);
        EXPECT_EQ(nullptr, surface->systemColorBuffer);
    }
    EXPECT_EQ(nullptr, MainSurface()->resolvedColorBuffer);
}
} // namespace
} // namespace displaytest
