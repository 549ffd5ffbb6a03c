/*
 * Connects render delegates to the application's notifications and passes the shell's calls on to
 * a group of them. MainDisplayInited is the starting point: it stores the surface and registers
 * the object's handlers, and the destructor ends those registrations. The array delegate
 * implements the optional interfaces itself and hands each call to its elements through Forward,
 * which finds the implementers by dynamic_cast. CorvaNotifyFrameResolved uses the same kind of
 * cast to reach the current controller's delegate.
 */
#include "Classes/RenderPluginDelegate.h"

#include "Classes/CorvaAppController.h"
#include "Classes/OptionalObserver.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NotificationCenter.h"

// The registrations were made with a plain this, so they must end before the object is gone.
RenderPluginDelegate::~RenderPluginDelegate()
{
    uikit::NotificationCenter::Default().RemoveObserver(this);
}

void RenderPluginDelegate::MainDisplayInited(CorvaDisplaySurfaceBase* surface)
{
    // Stored before the registrations below, so a handler they bring in can already ask for this
    // surface.
    m_MainDisplaySurface = surface;
    // A second call must not register twice.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    ObserveIfImplemented<RenderPluginDidFinishLaunching>(this, uikit::kApplicationDidFinishLaunchingNotification,
                                                         &RenderPluginDidFinishLaunching::DidFinishLaunching);
    ObserveIfImplemented<RenderPluginDidBecomeActive>(this, uikit::kApplicationDidBecomeActiveNotification,
                                                      &RenderPluginDidBecomeActive::DidBecomeActive);
    ObserveIfImplemented<RenderPluginWillResignActive>(this, uikit::kApplicationWillResignActiveNotification,
                                                       &RenderPluginWillResignActive::WillResignActive);
    ObserveIfImplemented<RenderPluginDidEnterBackground>(this, uikit::kApplicationDidEnterBackgroundNotification,
                                                         &RenderPluginDidEnterBackground::DidEnterBackground);
    ObserveIfImplemented<RenderPluginWillEnterForeground>(this, uikit::kApplicationWillEnterForegroundNotification,
                                                          &RenderPluginWillEnterForeground::WillEnterForeground);
    ObserveIfImplemented<RenderPluginWillTerminate>(this, uikit::kApplicationWillTerminateNotification,
                                                    &RenderPluginWillTerminate::WillTerminate);
}

void RenderPluginArrayDelegate::MainDisplayInited(CorvaDisplaySurfaceBase* surface)
{
    // The base call stores the surface and registers the array itself; the elements get their own
    // call only after that.
    RenderPluginDelegate::MainDisplayInited(surface);
    // Empty entries are allowed. The call here is direct and needs the test, while in Forward a
    // dynamic_cast of null gives null and skips the entry.
    for (const std::shared_ptr<RenderPluginDelegate>& element : m_DelegateArray)
        if (element)
            element->MainDisplayInited(surface);
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // Each implementer gets the same pointer, so what one element changes in the params is seen by
    // the elements after it.
    Forward<RenderPluginBeforeSurfaceRecreate>([params](auto& d) { d.OnBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    Forward<RenderPluginAfterSurfaceRecreate>([](auto& d) { d.OnAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    Forward<RenderPluginFrameResolved>([](auto& d) { d.OnFrameResolved(); });
}

void RenderPluginArrayDelegate::DidFinishLaunching(const uikit::Notification& n)
{
    // The notification is captured by reference, which holds because Forward finishes its calls
    // before this method returns.
    Forward<RenderPluginDidFinishLaunching>([&n](auto& d) { d.DidFinishLaunching(n); });
}

void RenderPluginArrayDelegate::DidBecomeActive(const uikit::Notification& n)
{
    Forward<RenderPluginDidBecomeActive>([&n](auto& d) { d.DidBecomeActive(n); });
}

void RenderPluginArrayDelegate::WillResignActive(const uikit::Notification& n)
{
    Forward<RenderPluginWillResignActive>([&n](auto& d) { d.WillResignActive(n); });
}

void RenderPluginArrayDelegate::DidEnterBackground(const uikit::Notification& n)
{
    Forward<RenderPluginDidEnterBackground>([&n](auto& d) { d.DidEnterBackground(n); });
}

void RenderPluginArrayDelegate::WillEnterForeground(const uikit::Notification& n)
{
    Forward<RenderPluginWillEnterForeground>([&n](auto& d) { d.WillEnterForeground(n); });
}

void RenderPluginArrayDelegate::WillTerminate(const uikit::Notification& n)
{
    Forward<RenderPluginWillTerminate>([&n](auto& d) { d.WillTerminate(n); });
}

// Does nothing without a current controller, and nothing when its delegate is null or does not
// implement RenderPluginFrameResolved. With an array delegate the call goes on to the elements
// that do.
void CorvaNotifyFrameResolved()
{
    CorvaAppController* controller = CorvaAppController::Current();
    if (controller == nullptr)
        return;
    if (auto* target = dynamic_cast<RenderPluginFrameResolved*>(controller->GetRenderDelegate().get()))
        target->OnFrameResolved();
}
