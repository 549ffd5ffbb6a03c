/*
 * Checks a web page shown over the game with a close button, from building the two views to taking
 * them off again. Each test launches a headless application with a key window, lets the controller
 * load an address and turns the main run loop until the web view stops loading, then looks at the
 * window's subviews and the page text. Pages come from a server on loopback or fail on purpose, so
 * no outside network is needed. The close test also starts the engine's object model and follows
 * the pause state through the button.
 */
#include "Runtime/Platform/iOS/WebViewController.h"

#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Platform/iOS/ShellGlueTestSupport.h"
#include "tests/TestSupport/LocalHTTPServer.h"
#include "tests/TestSupport/SpinUntil.h"

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Window.h"

#include <SDL2/SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A port on loopback that nothing listens on: bound, then closed.
uint16_t RefusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname reads back which one it was.
    // Since listen is not called, a later connection to it is refused.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // 0 stands for failure, as it is not a port that bind hands out; the caller asserts on it.
        close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

// The headless application with a key window, and the main run loop turned
// until a page has loaded or failed.
class WebViewControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        uikit::LaunchOptions options;
        options.headless = true;
        options.requireGraphics = false;
        m_App = uikit::Application::Launch(options, [] { return std::make_unique<uikit::ApplicationDelegate>(); });
        ASSERT_NE(m_App, nullptr);
        // The window comes after the application, and its 320 x 480 points match the area that the
        // controller's fixed frames are laid out for.
        m_Window = std::make_shared<uikit::Window>(uikit::Rect{{0.0, 0.0}, {320.0, 480.0}});
        m_Window->MakeKeyAndVisible();
    }
    void TearDown() override
    {
        // Released while the application still exists, the reverse of the order in SetUp.
        m_Window.reset();
        uikit::Application::Shutdown();
    }

    // Turns the main loop until the web view is done (its text changed from before).
    static bool TurnUntilLoaded(uikit::WebView& webView)
    {
        // True means only that loading ended, with a page or with a failure, so tests read the
        // page text to tell which. The loop is turned on each try because the load reports back
        // there.
        return SpinUntil(
            [&]
            {
                uikit::RunLoop::Main().RunOnce();
                return !webView.IsLoading();
            });
    }

    uikit::Application* m_App = nullptr;
    std::shared_ptr<uikit::Window> m_Window;
};

// Exact comparison of doubles is enough here, since the frames are whole numbers written as
// constants and not computed.
bool SameRect(const uikit::Rect& a, const uikit::Rect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

TEST_F(WebViewControllerTest, TheViewsHaveTheirFixedFramesAndProperties)
{
    WebViewController controller;
    const uikit::WebView& webView = *controller.GetWebView();
    const uikit::Button& button = *controller.GetCloseButton();
    // The frames stack without a gap: the web view runs from 16 to 16 + 432 = 448, and the button
    // from there to 448 + 32 = 480, the window's bottom edge.
    EXPECT_TRUE(SameRect(webView.Frame(), uikit::Rect{{0.0, 16.0}, {320.0, 432.0}}));
    EXPECT_TRUE(SameRect(button.Frame(), uikit::Rect{{0.0, 448.0}, {320.0, 32.0}}));
    EXPECT_EQ(webView.BackgroundColor(), uikit::Color::White());
    EXPECT_TRUE(webView.ScalesPageToFit());
    EXPECT_EQ(webView.GetDelegate(), &controller);
    EXPECT_EQ(button.GetButtonType(), uikit::kButtonTypeSystem);
    EXPECT_EQ(button.TitleForState(uikit::kControlStateNormal), "Close");
    EXPECT_EQ(button.BackgroundColor(), uikit::Color::Clear());
    // Building the controller puts nothing on screen; the views join the window only in Load.
    EXPECT_EQ(webView.Superview(), nullptr);
    EXPECT_EQ(button.Superview(), nullptr);
}

TEST_F(WebViewControllerTest, LoadShowsThePageOverTheGameAndKeepsItAsText)
{
    LocalHTTPServer server({[](ServerExchange& exchange)
                            {
                                exchange.Write(
                                    LocalHTTPServer::Response(200, "OK", {{"Content-Type", "text/html"}},
                                                              "<html><script>alert(1)</script>Hello</html>"));
                            }});
    ASSERT_TRUE(server.IsListening());
    WebViewController controller;
    // Hidden first, so that finding it shown after Load proves that Load changed it.
    m_App->SetStatusBarHidden(true);
    controller.Load(server.URL("/page").c_str());
    const auto& subviews = m_Window->Subviews();
    ASSERT_GE(subviews.size(), 2u);
    // Later subviews lie on top, so the button has to be last or the page could cover it.
    EXPECT_EQ(subviews[subviews.size() - 2].get(), controller.GetWebView().get());
    EXPECT_EQ(subviews.back().get(), controller.GetCloseButton().get());
    EXPECT_FALSE(m_App->IsStatusBarHidden());
    ASSERT_TRUE(TurnUntilLoaded(*controller.GetWebView()));
    // The page text is the response body as sent, script and tags included.
    EXPECT_EQ(controller.GetWebView()->PageText(), "<html><script>alert(1)</script>Hello</html>");
    EXPECT_EQ(controller.GetWebView()->PageURL(), server.URL("/page"));
    EXPECT_EQ(server.RequestCount(), 1u);

    // A second load reuses the same two views, still on top.
    controller.Load(server.URL("/again").c_str());
    ASSERT_TRUE(TurnUntilLoaded(*controller.GetWebView()));
    EXPECT_EQ(m_Window->Subviews().back().get(), controller.GetCloseButton().get());
    size_t webViews = 0;
    for (const auto& view : m_Window->Subviews())
        webViews += view.get() == controller.GetWebView().get() ? 1 : 0;
    // One occurrence after two loads shows that the view was not added a second time.
    EXPECT_EQ(webViews, 1u);
}

TEST_F(WebViewControllerTest, AFailedLoadShowsTheEscapedErrorPage)
{
    const uint16_t port = RefusedPort();
    ASSERT_NE(port, 0);
    struct Case
    {
        std::string url;
    };
    // The first case fails on connecting and the second is not a URL, so the error page is checked
    // for failures of different kinds with one controller.
    const Case cases[] = {{"http://127.0.0.1:" + std::to_string(port) + "/"}, {"not a url at all"}, {""}};
    WebViewController controller;
    for (const Case& c : cases)
    {
        controller.Load(c.url.c_str());
        ASSERT_TRUE(TurnUntilLoaded(*controller.GetWebView())) << c.url;
        // The error page itself is a load of its own.
        ASSERT_TRUE(TurnUntilLoaded(*controller.GetWebView())) << c.url;
        const std::string& page = controller.GetWebView()->PageText();
        const std::string head = "<html><center><font size=+5 color='red'>An error occurred:<br>";
        ASSERT_EQ(page.compare(0, head.size(), head), 0) << page;
        // Longer than the fixed head and tail together, so some error text must stand between
        // them. The wording depends on the failure and is not compared.
        EXPECT_GT(page.size(), head.size() + std::string("</font></center></html>").size()) << page;
    }
    // Angle brackets, ampersands and apostrophes in the message are escaped once, so it shows as
    // plain text and cannot become part of the page's markup.
    EXPECT_EQ(
        WebViewErrorPage("Could not connect <b>&</b> 'x'"),
        "<html><center><font size=+5 color='red'>An error occurred:<br>Could not connect &lt;b&gt;&amp;&lt;/b&gt; "
        "&#39;x&#39;</font></center></html>");
}

TEST_F(WebViewControllerTest, ReleasingTheControllerTakesTheViewsOff)
{
    auto controller = std::make_unique<WebViewController>();
    // A weak pointer, so the test does not itself keep the view alive past the controller.
    std::weak_ptr<uikit::WebView> webView = controller->GetWebView();
    controller->Load("http://127.0.0.1:1/");
    ASSERT_EQ(m_Window->Subviews().size(), 2u);
    // The loop has not been turned since Load, so the controller goes while its request may still
    // be pending. The turns at the end give a late answer the chance to arrive with no controller
    // there.
    controller.reset();
    EXPECT_TRUE(m_Window->Subviews().empty());
    EXPECT_TRUE(webView.expired());
    // A load that was under way reports to nobody.
    for (int i = 0; i < 100; ++i)
        uikit::RunLoop::Main().RunOnce();
}

TEST_F(WebViewControllerTest, HeadlessPagesStayInTheLayer)
{
    struct Case
    {
        const char* driver;
        bool handsOver;
    };
    const Case cases[] = {{"offscreen", false}, {nullptr, false}, {"", false}, {"x11", true}, {"wayland", true}};
    for (const Case& c : cases)
        EXPECT_EQ(uikit::WebViewHandsPagesToBrowser(c.driver), c.handsOver) << (c.driver ? c.driver : "(null)");
    // The driver these tests run on must be one that keeps pages in the layer, or the loads above
    // would be handed to a browser.
    EXPECT_FALSE(uikit::WebViewHandsPagesToBrowser(SDL_GetCurrentVideoDriver()));
}

// The registered callback is a plain function with no context of its own, so its notices are
// collected in a function-local static.
std::vector<bool>& PauseNotices()
{
    static std::vector<bool> notices;
    return notices;
}

void RecordPauseNotice(bool inactive)
{
    PauseNotices().push_back(inactive);
}

// Close, in a child: the engine's object model and build settings are the
// child's own.
TEST_F(WebViewControllerTest, CloseTakesTheViewsOffAndAsksTheEngineToRun)
{
    // The parent leaves here once the child has run the test; the code below runs in the child.
    if (testing_child::DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    NewManagerInSlot<BuildSettings>(kManagerBuildSettings);
    EngineCallbacks::Get().playerPauseChanged.Register(&RecordPauseNotice);

    WebViewController controller;
    for (int32_t before : {kPlayerPaused, kPlayerRunning})
    {
        SetPlayerPause(before, false);
        ASSERT_EQ(GetPlayerPause(), before);
        // Setting the starting state may itself send a notice, so the list is emptied after it and
        // holds only what follows.
        PauseNotices().clear();
        controller.Load("http://127.0.0.1:1/");
        EXPECT_FALSE(m_App->IsStatusBarHidden());
        // The button's action through the touch path: a finger down and up on it.
        for (uint32_t type : {uint32_t(SDL_FINGERDOWN), uint32_t(SDL_FINGERUP)})
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = type;
            e.tfinger.touchId = 7;
            // Down and up carry the same touch and finger IDs, so they count as one tap.
            e.tfinger.fingerId = 1;
            e.tfinger.x = 0.5f;
            // SDL gives finger positions as fractions of the window: 0.5 * 320 = 160 across and
            // 460 down, inside the button's span of 448 to 480.
            e.tfinger.y = 460.0f / 480.0f;
            e.tfinger.pressure = 0.5f;
            e.tfinger.windowID = m_Window->HostWindowID();
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            // One turn per event, so the press is handled before the release is pushed.
            uikit::RunLoop::Main().RunOnce();
        }
        EXPECT_TRUE(m_Window->Subviews().empty()) << before;
        EXPECT_EQ(controller.GetWebView()->Superview(), nullptr);
        EXPECT_TRUE(m_App->IsStatusBarHidden());
        EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        // A paused engine resumes with its callbacks; a running one hears nothing.
        EXPECT_EQ(PauseNotices(), before == kPlayerPaused ? std::vector<bool>{false} : std::vector<bool>{}) << before;
    }
    // Unregistered while the engine is still up, before the cleanup.
    EngineCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseNotice);
    CorvaCleanup();
}
} // namespace
