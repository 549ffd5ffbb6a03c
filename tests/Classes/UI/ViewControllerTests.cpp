// The view controllers' orientations and platform values, and the view
// notifications with their listeners.

#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Checks the orientations of the locked controllers, the status bar values read from Info.plist,
// and the view notifications with their listeners. The listeners write to g_Heard while a
// catch-all observer collects what is posted, so the two can be compared. The status bar cases
// each run in a child process with a bundle folder of its own. Listeners and observer refer to
// objects on the test's stack and are removed before it returns.
std::vector<std::string> g_Heard;

// Implements a single handler, so of all the view notifications it must hear only this one.
class OnlyDidAppear : public CorvaViewEventListener, public CorvaViewDidAppearHandler
{
public:
    void ViewDidAppear(const uikit::Notification& n) override { g_Heard.push_back("listener " + n.name); }
};

// Combines a view handler with an orientation handler, to show that one add call registers both.
// The word before the name tells which method was called.
class LayoutAndRotation : public CorvaViewEventListener,
                          public CorvaViewWillLayoutSubviewsHandler,
                          public CorvaInterfaceWillChangeOrientationHandler
{
public:
    void ViewWillLayoutSubviews(const uikit::Notification& n) override { g_Heard.push_back("layout " + n.name); }
    void InterfaceWillChangeOrientation(const uikit::Notification& n) override
    {
        g_Heard.push_back("rotation " + n.name);
    }
};

std::filesystem::path ChildBundle()
{
    // The process id keeps the children's folders apart, and because it does not change within a
    // process, a later call finds the same folder for removal.
    return std::filesystem::temp_directory_path() / ("corva-ui-" + std::to_string(getpid()));
}

// Writes an Info.plist into a fresh bundle folder and points the bundle at it.
void UseInfoPlist(const std::string& dictionaryBody)
{
    const std::filesystem::path bundle = ChildBundle();
    std::filesystem::create_directories(bundle);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the bundle path points to it. The body goes in as it is and must be valid key and value
    // elements; an empty one gives an empty dictionary.
    std::ofstream(bundle / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         << dictionaryBody << "</dict></plist>\n";
    // Must be set before the process first asks for a status bar value, since a later change would
    // not be read.
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
}
} // namespace

TEST(CorvaViewControllers, LockedControllersSupportTheirOneOrientation)
{
    const struct
    {
        // Held through the common base class so that four different controller types fit in one
        // table.
        std::shared_ptr<CorvaLockedViewController> controller;
        int32_t orientation;
        // The bit at the orientation's number: landscape right is 3, so 1 shifted left by 3 gives
        // 8, and landscape left is 4, giving 16.
        uint32_t mask;
    } cases[] = {
        {std::make_shared<CorvaPortraitOnlyViewController>(), 1, 2},
        {std::make_shared<CorvaPortraitUpsideDownOnlyViewController>(), 2, 4},
        {std::make_shared<CorvaLandscapeLeftOnlyViewController>(), 4, 16},
        {std::make_shared<CorvaLandscapeRightOnlyViewController>(), 3, 8},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.orientation, c.controller->LockedOrientation());
        EXPECT_EQ(c.mask, c.controller->SupportedInterfaceOrientations()) << c.orientation;
        EXPECT_TRUE(c.controller->ShouldAutorotate());
        // 15 is all four edge bits together: 1, 2, 4 and 8.
        EXPECT_EQ(15u, c.controller->PreferredScreenEdgesDeferringSystemGestures());
    }
}

TEST(CorvaViewControllersDeathTest, StatusBarValuesComeFromInfoPlist)
{
    // Each case in a process of its own: the values are read once.
    const struct
    {
        const char* name;
        const char* body;
        bool hidden;
        // 0 is the default style and 1 is light content. With no keys at all, the bar is hidden
        // and the style is 0.
        int32_t style;
    } cases[] = {
        {"absent", "", true, 0},
        {"shown, light",
         "<key>UIStatusBarHidden</key><false/><key>UIStatusBarStyle</key>"
         "<string>UIStatusBarStyleLightContent</string>",
         false, 1},
        {"hidden, default style",
         "<key>UIStatusBarHidden</key><true/><key>UIStatusBarStyle</key>"
         "<string>UIStatusBarStyleDefault</string>",
         true, 0},
        // A string where a boolean belongs: the default, with a warning.
        {"wrong type", "<key>UIStatusBarHidden</key><string>NO</string>", true, 0},
    };
    // EXPECT_EXIT matches only the child's standard error, so standard output is sent there first;
    // otherwise the "is not a boolean" warning could not be matched. The comparison comes back as
    // the exit code. Hidden is asked twice so that the remembered answer is checked as well as the
    // first.
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                // The engine's log goes to standard output.
                dup2(2, 1);
                UseInfoPlist(c.body);
                CorvaDefaultViewController controller;
                const bool ok = controller.PrefersStatusBarHidden() == c.hidden &&
                                controller.PreferredStatusBarStyle() == c.style &&
                                controller.PrefersStatusBarHidden() == c.hidden;
                std::filesystem::remove_all(ChildBundle());
                std::fprintf(stderr, "checked\n");
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), std::string(c.name) == "wrong type" ? "is not a boolean" : "checked")
            << c.name;
}

TEST(CorvaViewControllers, TheViewNotificationsArePostedForListenersOfThemAlone)
{
    g_Heard.clear();
    OnlyDidAppear only;
    LayoutAndRotation layout;
    CorvaAddViewEventListener(&only);
    CorvaAddViewEventListener(&layout);
    std::vector<std::string> posted;
    // Only its address is used, as the key under which the observer is added and later removed.
    int anyone = 0;
    // With neither a name nor an object given, this observer hears every notification.
    uikit::NotificationCenter::Default().AddObserver(&anyone, nullptr, nullptr,
                                                     [&posted](const uikit::Notification& n)
                                                     {
                                                         // Keeps only names that begin with kCorva, so
                                                         // notifications from elsewhere cannot upset the
                                                         // list.
                                                         if (n.name.rfind("kCorva", 0) == 0)
                                                             posted.push_back(n.name);
                                                     });

    CorvaPortraitOnlyViewController controller;
    controller.ViewWillLayoutSubviews();
    controller.ViewDidLayoutSubviews();
    controller.ViewWillDisappear(false);
    controller.ViewDidDisappear(false);
    // The qualified name bypasses virtual dispatch, so the base class version runs whatever the
    // controller overrides.
    controller.CorvaViewControllerBase::ViewWillAppear(false);
    controller.ViewDidAppear(false);
    EXPECT_EQ(
        (std::vector<std::string>{kCorvaViewWillLayoutSubviews, kCorvaViewDidLayoutSubviews, kCorvaViewWillDisappear,
                                  kCorvaViewDidDisappear, kCorvaViewWillAppear, kCorvaViewDidAppear}),
        posted);
    // Six notifications were posted, but only these two have a handler among the listeners.
    EXPECT_EQ((std::vector<std::string>{"layout kCorvaViewWillLayoutSubviews", "listener kCorvaViewDidAppear"}),
              g_Heard);

    // Registered for the orientation names, but nothing posts them.
    uikit::NotificationCenter::Default().Post(kCorvaInterfaceWillChangeOrientation, nullptr);
    // The last entry is compared because the two from the calls above are still in the list.
    EXPECT_EQ("rotation kCorvaInterfaceWillChangeOrientation", g_Heard.back());

    g_Heard.clear();
    CorvaRemoveViewEventListener(&only);
    CorvaRemoveViewEventListener(&layout);
    // These two calls each produced an entry before, so an empty list now shows that both
    // listeners are gone.
    controller.ViewWillLayoutSubviews();
    controller.ViewDidAppear(false);
    EXPECT_TRUE(g_Heard.empty());
    // The observer's function holds a reference to posted, so it has to be removed before that
    // vector goes out of scope.
    uikit::NotificationCenter::Default().RemoveObserver(&anyone);
}
