/*
 * Relays view controller events to registered listeners and steers interface turns. The base
 * controller's overrides let the platform do its handling, then post a notification through the
 * default center, where CorvaAddViewEventListener has hooked up the handlers a listener
 * implements. A size transition is translated into a starting and a target orientation: if the
 * controller's mask admits the target, the application delegate hears of it before the turn and
 * gets the starting one once the turn completes. The mask comes from the engine's allowed
 * orientations or from a single locked one. Status bar choices come from Info.plist.
 */
#include "Classes/UI/CorvaViewController.h"

#include "Classes/CorvaAppController.h"
#include "Classes/OptionalObserver.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/View.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <memory>

namespace
{
const char kSourceFile[] = "Classes/UI/CorvaViewController.cpp";

// The sender is the root view controller, not the controller whose override ran. An observer that
// filters by sender has to filter on the root controller.
void PostViewNotification(const char* name)
{
    uikit::NotificationCenter::Default().Post(name, CorvaGetRootViewController());
}

const uikit::Value* InfoValue(const char* key)
{
    return uikit::Bundle::Main().ObjectForInfoDictionaryKey(key);
}
} // namespace

bool InfoPlistBool(const char* key, bool fallback)
{
    const uikit::Value* value = InfoValue(key);
    if (value == nullptr || value->IsNull())
        return fallback;
    // Booleans pass this test as numbers do. A string such as "YES" does not: it is reported and
    // the fallback is used, never parsed.
    if (!value->IsNumber())
    {
        LogReportFormat(kLogModeWarning, 0, "Info.plist: \"%s\" is not a boolean; using %s", key,
                        fallback ? "YES" : "NO");
        return fallback;
    }
    return value->BoolValue();
}

int64_t InfoPlistInteger(const char* key, int64_t fallback)
{
    // A missing key and an explicit null are treated alike and silently; only a value of the wrong
    // type is worth a warning.
    const uikit::Value* value = InfoValue(key);
    if (value == nullptr || value->IsNull())
        return fallback;
    if (!value->IsNumber())
    {
        LogReportFormat(kLogModeWarning, 0, "Info.plist: \"%s\" is not a number; using %lld", key,
                        static_cast<long long>(fallback));
        return fallback;
    }
    return value->IntegerValue();
}

// ---- listeners ----

void CorvaAddViewEventListener(CorvaViewEventListener* listener)
{
    if (listener == nullptr)
        return;
    // The handler interfaces do not derive from CorvaViewEventListener, so a listener class
    // inherits from both it and the handlers it wants. Each call here tests for one handler and
    // pairs its notification name with the method to run.
    ObserveIfImplemented<CorvaViewWillLayoutSubviewsHandler>(
        listener, kCorvaViewWillLayoutSubviews, &CorvaViewWillLayoutSubviewsHandler::ViewWillLayoutSubviews);
    ObserveIfImplemented<CorvaViewDidLayoutSubviewsHandler>(listener, kCorvaViewDidLayoutSubviews,
                                                            &CorvaViewDidLayoutSubviewsHandler::ViewDidLayoutSubviews);
    ObserveIfImplemented<CorvaViewWillDisappearHandler>(listener, kCorvaViewWillDisappear,
                                                        &CorvaViewWillDisappearHandler::ViewWillDisappear);
    ObserveIfImplemented<CorvaViewDidDisappearHandler>(listener, kCorvaViewDidDisappear,
                                                       &CorvaViewDidDisappearHandler::ViewDidDisappear);
    ObserveIfImplemented<CorvaViewWillAppearHandler>(listener, kCorvaViewWillAppear,
                                                     &CorvaViewWillAppearHandler::ViewWillAppear);
    ObserveIfImplemented<CorvaViewDidAppearHandler>(listener, kCorvaViewDidAppear,
                                                    &CorvaViewDidAppearHandler::ViewDidAppear);
    ObserveIfImplemented<CorvaInterfaceWillChangeOrientationHandler>(
        listener, kCorvaInterfaceWillChangeOrientation,
        &CorvaInterfaceWillChangeOrientationHandler::InterfaceWillChangeOrientation);
    ObserveIfImplemented<CorvaInterfaceDidChangeOrientationHandler>(
        listener, kCorvaInterfaceDidChangeOrientation,
        &CorvaInterfaceDidChangeOrientationHandler::InterfaceDidChangeOrientation);
}

void CorvaRemoveViewEventListener(CorvaViewEventListener* listener)
{
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // This list must match the registrations above. A name left out would leave the listener
    // observed after its removal, and a later post could reach a destroyed object.
    for (const char* name : {kCorvaViewWillLayoutSubviews, kCorvaViewDidLayoutSubviews, kCorvaViewWillDisappear,
                             kCorvaViewDidDisappear, kCorvaViewWillAppear, kCorvaViewDidAppear,
                             kCorvaInterfaceWillChangeOrientation, kCorvaInterfaceDidChangeOrientation})
        center.RemoveObserver(listener, name, nullptr);
}

// ---- the base controller ----

bool CorvaViewControllerBase::PrefersStatusBarHidden() const
{
    // A function-local static: the first call settles the value for every controller, and later
    // changes to the property list are not seen.
    static const bool s_Hidden = InfoPlistBool("UIStatusBarHidden", true);
    return s_Hidden;
}

int32_t CorvaViewControllerBase::PreferredStatusBarStyle() const
{
    static const int32_t s_Style = []
    {
        const uikit::Value* value = InfoValue("UIStatusBarStyle");
        // An absent value, a value that is not a string and any other style name all give 0.
        return value != nullptr && value->IsString() && value->Text() == "UIStatusBarStyleLightContent" ? 1 : 0;
    }();
    return s_Style;
}

void CorvaViewControllerBase::ViewWillLayoutSubviews()
{
    // The platform's handling comes first in each of these overrides, so listeners run after it.
    uikit::ViewController::ViewWillLayoutSubviews();
    PostViewNotification(kCorvaViewWillLayoutSubviews);
}

void CorvaViewControllerBase::ViewDidLayoutSubviews()
{
    uikit::ViewController::ViewDidLayoutSubviews();
    PostViewNotification(kCorvaViewDidLayoutSubviews);
}

void CorvaViewControllerBase::ViewWillAppear(bool animated)
{
    uikit::ViewController::ViewWillAppear(animated);
    PostViewNotification(kCorvaViewWillAppear);
}

void CorvaViewControllerBase::ViewDidAppear(bool animated)
{
    uikit::ViewController::ViewDidAppear(animated);
    PostViewNotification(kCorvaViewDidAppear);
}

void CorvaViewControllerBase::ViewWillDisappear(bool animated)
{
    uikit::ViewController::ViewWillDisappear(animated);
    PostViewNotification(kCorvaViewWillDisappear);
}

void CorvaViewControllerBase::ViewDidDisappear(bool animated)
{
    uikit::ViewController::ViewDidDisappear(animated);
    PostViewNotification(kCorvaViewDidDisappear);
}

// Takes the orientation before the turn and adds the coordinator's rotation to find the target.
// From 1 with a rotation of 90 degrees the target is 3, whose mask bit is 8; a controller that
// does not support that bit skips the delegate, keyboard and animation steps and leaves the turn
// to the platform's handling.
void CorvaViewControllerBase::ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator& coordinator)
{
    const int32_t from = ClampOrientation(GetInterfaceOrientation());
    const int32_t target = OrientationAfterTransform(from, coordinator.TargetTransform());
    CorvaAppController* delegate = CorvaAppController::Current();
    if (delegate != nullptr && (SupportedInterfaceOrientations() & OrientationMask(target)) != 0)
    {
        // This switch is global to all views, so the completion below has to turn it back on;
        // without that, a turn with autorotation animation off would leave every later animation
        // disabled.
        uikit::View::SetAnimationsEnabled(CorvaIsAutorotationAnimated());
        CorvaKeyboardStartReorientation();
        delegate->InterfaceWillChangeOrientationTo(target);
        // The block holds the controller weakly, so a pending transition does not keep it alive.
        std::weak_ptr<uikit::ViewController> self = weak_from_this();
        // No animation runs alongside, only a completion. It captures the starting orientation by
        // value because the interface orientation may already be the new one when it runs. The
        // application controller is looked up afresh, and the keyboard and animation steps run
        // even if this view controller has gone.
        coordinator.AnimateAlongsideTransition(nullptr,
                                               [self, from]
                                               {
                                                   const std::shared_ptr<uikit::ViewController> me = self.lock();
                                                   if (me != nullptr && me->IsViewLoaded())
                                                       me->GetView()->SetNeedsLayout();
                                                   if (CorvaAppController* d = CorvaAppController::Current())
                                                       d->InterfaceDidChangeOrientationFrom(from);
                                                   CorvaKeyboardFinishReorientation();
                                                   uikit::View::SetAnimationsEnabled(true);
                                               });
    }
    uikit::ViewController::ViewWillTransitionToSize(size, coordinator);
}

// ---- the default and the locked controllers ----

uint32_t CorvaDefaultViewController::SupportedInterfaceOrientations() const
{
    if (!CorvaIsAutorotating())
        uikit::HandleAssertionFailure("-[CorvaDefaultViewController supportedInterfaceOrientations]",
                                      "CorvaDefaultViewController", kSourceFile, __LINE__,
                                      "CorvaDefaultViewController should be used only if corva is set to autorotate");
    uint32_t mask = 0;
    // Orientation o sets bit o, so bit 0 stays clear: with 1 and 3 allowed the mask is 2 | 8 = 10.
    // The engine is asked again on each call, so a change to its allowed set shows up at the next
    // query.
    for (int32_t o = 1; o <= 4; ++o)
        if (CorvaIsOrientationAllowed(o))
            mask |= OrientationMask(o);
    return mask;
}

uint32_t CorvaLockedViewController::SupportedInterfaceOrientations() const
{
    // One bit only: a controller locked to 3 returns 8, so ViewWillTransitionToSize does its
    // orientation work only for turns that end at 3.
    return OrientationMask(m_Orientation);
}

void CorvaLockedViewController::ViewWillAppear(bool animated)
{
    // Comes before the base call, which posts kCorvaViewWillAppear; listeners to that notification
    // therefore run after the delegate has been given the locked orientation.
    if (CorvaAppController* delegate = CorvaAppController::Current())
        delegate->UpdateAppOrientation(m_Orientation);
    CorvaViewControllerBase::ViewWillAppear(animated);
}
