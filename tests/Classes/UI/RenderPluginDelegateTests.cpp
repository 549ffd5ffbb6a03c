// The render-plugin delegates: registration for what a delegate implements
// and the array's forwarding in order.

#include "Classes/Corva/DisplaySurface.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks that render plugin delegates get just the callbacks whose interfaces they implement, both
// from the notification center and through an array delegate. The recording delegates append a
// line to g_Calls, and the tests compare the whole list, so order and repeats matter as much as
// presence. Registration happens in MainDisplayInited, which is why the tests call it before
// posting. The fixture empties the list before each test, and tests empty it again between phases.
std::vector<std::string> g_Calls;

// Its one optional interface is not an application notification, so posting those must leave it
// silent.
class FrameResolvedOnly : public RenderPluginDelegate, public RenderPluginFrameResolved
{
public:
    explicit FrameResolvedOnly(std::string name) : m_Name(std::move(name)) {}
    void OnFrameResolved() override { g_Calls.push_back(m_Name + " resolved"); }
    void MainDisplayInited(CorvaDisplaySurfaceBase* surface) override
    {
        // The base class keeps the surface and does the registering, so an override that skipped
        // this call would lose both.
        RenderPluginDelegate::MainDisplayInited(surface);
        g_Calls.push_back(m_Name + " inited");
    }

private:
    std::string m_Name;
};

// Of its five optional interfaces, two match application notifications and arrive by registration;
// the other three are reached here by calls on the array. It does not override MainDisplayInited,
// so it logs no inited line.
class Everything : public RenderPluginDelegate,
                   public RenderPluginBeforeSurfaceRecreate,
                   public RenderPluginAfterSurfaceRecreate,
                   public RenderPluginFrameResolved,
                   public RenderPluginDidBecomeActive,
                   public RenderPluginWillTerminate
{
public:
    explicit Everything(std::string name) : m_Name(std::move(name)) {}
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        // The sample count goes into the log to show that the caller's params reach the element: 4
        // gives "a before 4".
        g_Calls.push_back(m_Name + " before " + std::to_string(params->sampleCount));
    }
    void OnAfterMainDisplaySurfaceRecreate() override { g_Calls.push_back(m_Name + " after"); }
    void OnFrameResolved() override { g_Calls.push_back(m_Name + " resolved"); }
    void DidBecomeActive(const uikit::Notification&) override { g_Calls.push_back(m_Name + " active"); }
    void WillTerminate(const uikit::Notification&) override { g_Calls.push_back(m_Name + " terminate"); }

private:
    std::string m_Name;
};

// Counts the array delegate's own notifications.
class CountingArray : public RenderPluginArrayDelegate
{
public:
    void DidFinishLaunching(const uikit::Notification& n) override { Note("launched", n); }
    void DidBecomeActive(const uikit::Notification& n) override { Note("active", n); }
    void WillResignActive(const uikit::Notification& n) override { Note("resign", n); }
    void DidEnterBackground(const uikit::Notification& n) override { Note("background", n); }
    void WillEnterForeground(const uikit::Notification& n) override { Note("foreground", n); }
    void WillTerminate(const uikit::Notification& n) override { Note("terminate", n); }

private:
    // Only the active notification goes on to the base class; the other five overrides end here.
    // The test that uses this class leaves the array empty, so the forwarding adds no lines of its
    // own.
    void Note(const char* what, const uikit::Notification& n)
    {
        g_Calls.push_back(std::string("array ") + what);
        // Still forwarded to the elements.
        if (std::string(what) == "active")
            RenderPluginArrayDelegate::DidBecomeActive(n);
    }
};

// PostAll posts in this order, and the expected lists below follow it.
const char* const kApplicationNotifications[] = {
    uikit::kApplicationDidFinishLaunchingNotification,  uikit::kApplicationDidBecomeActiveNotification,
    uikit::kApplicationWillResignActiveNotification,    uikit::kApplicationDidEnterBackgroundNotification,
    uikit::kApplicationWillEnterForegroundNotification, uikit::kApplicationWillTerminateNotification,
};

class RenderPluginDelegateTest : public testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    static void PostAll()
    {
        // The tests read g_Calls straight after this loop, so they rely on each Post having called
        // its observers before it returns.
        for (const char* name : kApplicationNotifications)
            uikit::NotificationCenter::Default().Post(name, nullptr);
    }
};
} // namespace

TEST_F(RenderPluginDelegateTest, TheArrayForwardsOnlyWhatEachElementImplementsInArrayOrder)
{
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    // The elements are set before the surface is announced, so that the announcement below finds
    // them and passes the surface on.
    array->SetDelegateArray({std::make_shared<Everything>("a"), std::make_shared<FrameResolvedOnly>("b"),
                             std::make_shared<Everything>("c")});
    CorvaDisplaySurfaceBase surface = {};
    array->MainDisplayInited(&surface);
    EXPECT_EQ(&surface, array->MainDisplaySurface());
    // Only b overrides MainDisplayInited to log it; the next check shows through the stored
    // pointer that a got the surface too.
    EXPECT_EQ(std::vector<std::string>{"b inited"}, g_Calls) << "every element hears of the surface";
    EXPECT_EQ(&surface, array->GetDelegateArray()[0]->MainDisplaySurface());

    g_Calls.clear();
    RenderingSurfaceParams params = {};
    params.sampleCount = 4;
    array->OnBeforeMainDisplaySurfaceRecreate(&params);
    array->OnAfterMainDisplaySurfaceRecreate();
    array->OnFrameResolved();
    // Each call runs through the whole array before the next begins, and b is passed over in the
    // two recreate calls it has no interface for.
    EXPECT_EQ((std::vector<std::string>{"a before 4", "c before 4", "a after", "c after", "a resolved", "b resolved",
                                        "c resolved"}),
              g_Calls);

    // The array registered itself for all six; the elements registered for
    // what they implement, so each hears a notification twice: once itself,
    // once through the array.
    g_Calls.clear();
    PostAll();
    // Eight lines: two notifications, two elements, two routes. The other four notifications have
    // no taker among the elements, and b never appears.
    EXPECT_EQ((std::vector<std::string>{"a active", "c active", "a active", "c active", "a terminate", "c terminate",
                                        "a terminate", "c terminate"}),
              g_Calls);
}

TEST_F(RenderPluginDelegateTest, AnElementWithOnlyFrameResolvedGetsNothingElse)
{
    auto only = std::make_shared<FrameResolvedOnly>("only");
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    array->SetDelegateArray({only});
    // A null surface is enough here, since the announcement is needed only for its registering;
    // the clear below drops the "only inited" line it logs.
    array->MainDisplayInited(nullptr);
    g_Calls.clear();
    RenderingSurfaceParams params = {};
    array->OnBeforeMainDisplaySurfaceRecreate(&params);
    array->OnAfterMainDisplaySurfaceRecreate();
    PostAll();
    EXPECT_TRUE(g_Calls.empty());
    // Called last to show that the element is still reachable, so the silence above comes from its
    // missing interfaces.
    array->OnFrameResolved();
    EXPECT_EQ(std::vector<std::string>{"only resolved"}, g_Calls);
}

TEST_F(RenderPluginDelegateTest, AnEmptyArrayStillReceivesTheSixNotifications)
{
    auto array = std::make_shared<CountingArray>();
    array->MainDisplayInited(nullptr);
    PostAll();
    EXPECT_EQ((std::vector<std::string>{"array launched", "array active", "array resign", "array background",
                                        "array foreground", "array terminate"}),
              g_Calls);

    // A second announcement does not register twice; a gone delegate hears nothing.
    g_Calls.clear();
    // Had this registered again, the single post below would log "array terminate" twice.
    array->MainDisplayInited(nullptr);
    uikit::NotificationCenter::Default().Post(uikit::kApplicationWillTerminateNotification, nullptr);
    EXPECT_EQ(std::vector<std::string>{"array terminate"}, g_Calls);
    // This drops the last owner. The center must not keep the destroyed delegate, or the next
    // posts would call into freed memory.
    array.reset();
    g_Calls.clear();
    PostAll();
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(RenderPluginDelegateTest, TheBaseRegistersNothingItDoesNotImplement)
{
    RenderPluginDelegate base;
    base.MainDisplayInited(nullptr);
    PostAll();
    // No recording delegate lives in this test, so a line here would have to come from an observer
    // left behind by an earlier one.
    EXPECT_TRUE(g_Calls.empty());
}
