#pragma once

// Optional handlers as interfaces: an object is registered for a
// notification only when it implements the handler's interface.

#include "Platform/UIKit/NotificationCenter.h"

template <class Interface, class Object>
void ObserveIfImplemented(Object* object, const char* name, void (Interface::*handler)(const uikit::Notification&))
{
    Interface* target = dynamic_cast<Interface*>(object);
    if (target == nullptr)
        return;
    uikit::NotificationCenter::Default().AddObserver(
        object, name, nullptr, [target, handler](const uikit::Notification& n) { (target->*handler)(n); });
}
