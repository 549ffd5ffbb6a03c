/*
 * Starts tweens of a single property in one call. Each function makes a new TweenConfig, adds one
 * property to it and passes it with the target and duration to TweenManager, whose tween is
 * returned as it comes. The To functions go through TweenManager::To and the From functions
 * through TweenManager::From; otherwise a pair builds the same configuration. Arguments are not
 * checked and no state is kept here.
 */
#include "Game/Tween/TweenShortcuts.h"

#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Platform/ManagedRuntime/ClassDescription.h"

namespace TweenEngine
{
constinit Nakri::ClassInfo TweenShortcuts::s_Class{Nakri::DescribeClass<TweenShortcuts>("", "TweenShortcuts")};

Tween* TweenShortcuts::PositionTo(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    // The manager receives what Position returns, not what New returned, so the chain relies on
    // the builder method handing back the configuration.
    return TweenManager::To(target, duration, TweenConfig::New()->Position(endValue, isRelative));
}

Tween* TweenShortcuts::LocalPositionTo(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::To(target, duration, TweenConfig::New()->LocalPosition(endValue, isRelative));
}

Tween* TweenShortcuts::EulerAnglesTo(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::To(target, duration, TweenConfig::New()->EulerAngles(endValue, isRelative));
}

Tween* TweenShortcuts::LocalEulerAnglesTo(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::To(target, duration, TweenConfig::New()->LocalEulerAngles(endValue, isRelative));
}

Tween* TweenShortcuts::ScaleTo(System::Object* target, float duration, float endValue, bool isRelative)
{
    // The float argument picks the Scale overload that takes one number; the vector form below
    // reaches the other one.
    return TweenManager::To(target, duration, TweenConfig::New()->Scale(endValue, isRelative));
}

Tween* TweenShortcuts::ScaleTo(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::To(target, duration, TweenConfig::New()->Scale(endValue, isRelative));
}

Tween* TweenShortcuts::Shake(System::Object* target, float duration, Vector3 magnitude, int32_t shakeType,
                             int32_t frameMod, bool useLocal)
{
    // shakeType and frameMod are passed on as plain integers, without a range check here.
    return TweenManager::To(target, duration, TweenConfig::New()->Shake(magnitude, shakeType, frameMod, useLocal));
}

Tween* TweenShortcuts::PositionFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    // isRelative is passed on just as in PositionTo, yet Vector3TweenPropertyBase::PrepareFrom
    // ignores it when the owning tween has isFrom set.
    return TweenManager::From(target, duration, TweenConfig::New()->Position(endValue, isRelative));
}

Tween* TweenShortcuts::LocalPositionFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::From(target, duration, TweenConfig::New()->LocalPosition(endValue, isRelative));
}

Tween* TweenShortcuts::EulerAnglesFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::From(target, duration, TweenConfig::New()->EulerAngles(endValue, isRelative));
}

Tween* TweenShortcuts::LocalEulerAnglesFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::From(target, duration, TweenConfig::New()->LocalEulerAngles(endValue, isRelative));
}

Tween* TweenShortcuts::ScaleFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative)
{
    return TweenManager::From(target, duration, TweenConfig::New()->Scale(endValue, isRelative));
}

Tween* TweenShortcuts::ColorTo(System::Object* target, float duration, Color endValue, System::String* propertyName)
{
    // The fixed false is the relative flag, so endValue is the colour itself and not an offset
    // from the current one.
    return TweenManager::To(target, duration, TweenConfig::New()->MaterialColor(endValue, propertyName, false));
}

Tween* TweenShortcuts::ColorFrom(System::Object* target, float duration, Color endValue, System::String* propertyName)
{
    return TweenManager::From(target, duration, TweenConfig::New()->MaterialColor(endValue, propertyName, false));
}
} // namespace TweenEngine
