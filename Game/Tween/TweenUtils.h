#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Object.h"

namespace System
{
class MulticastDelegate;
class String;
} // namespace System

namespace TweenEngine
{
// Helpers of the tween properties.
class TweenUtils : public System::Object
{
    NAKRI_CLASS(TweenUtils, System::Object)

public:
    // start + change * fraction per component. The fraction is not clamped:
    // overshooting eases carry the value past its ends.
    static CorvaEngine::Color UnclampedLerp(CorvaEngine::Color start, CorvaEngine::Color change, float fraction);
    static CorvaEngine::Vector3 UnclampedLerp(CorvaEngine::Vector3 start, CorvaEngine::Vector3 change, float fraction);
    static CorvaEngine::Vector4 UnclampedLerp(CorvaEngine::Vector4 start, CorvaEngine::Vector4 change, float fraction);

    // Logged in front of the name of a property that the target lacks.
    static constexpr const char* kMissingPropertyText = "TweenUtils: the target has no public property ";

    // A delegate of type T bound to target over the public get (or set)
    // accessor of its public property propertyName (exact case). A missing
    // property logs one line and gives null; a property without the public
    // accessor raises ArgumentNullException, one that does not fit T
    // ArgumentException; a null target raises NullReferenceException.
    template <class T> static T* CreatePropertyGetter(System::Object* target, System::String* propertyName)
    {
        return Nakri::Cast<T>(CreatePropertyAccessor(T::StaticClass(), target, propertyName, false));
    }
    template <class T> static T* CreatePropertySetter(System::Object* target, System::String* propertyName)
    {
        return Nakri::Cast<T>(CreatePropertyAccessor(T::StaticClass(), target, propertyName, true));
    }

private:
    static System::MulticastDelegate* CreatePropertyAccessor(const Nakri::ClassInfo* delegateClass,
                                                             System::Object* target, System::String* propertyName,
                                                             bool setter);
};
} // namespace TweenEngine
