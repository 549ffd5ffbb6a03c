/*
 * Tweens a named property of a target object through getter and setter delegates. ValidateTarget
 * creates the setter, PrepareForUse creates the getter and turns the configured value into a start
 * and a difference, and Tick then writes the eased value. So both must have run before the first
 * Tick. The whole-value tweens are one template over six types; the Vector3 axis tweens change a
 * single component and leave the rest of the vector alone. Delegates are called through a typed
 * entry where there is one, otherwise through the runtime's general call.
 */
#include "Game/Tween/MemberTweenProperties.h"

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <exception>
#include <type_traits>

namespace TweenEngine
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

// These specialisations must come before the explicit instantiations further down, which would
// otherwise use the template too early. The string is the name the runtime sees:
// PropertyGetter<float> is known there as FloatGetter.
template <>
constinit Nakri::ClassInfo PropertyGetter<float>::s_Class{
    Nakri::DescribeClass<PropertyGetter<float>>("", "FloatGetter")};
template <>
constinit Nakri::ClassInfo PropertyGetter<int32_t>::s_Class{
    Nakri::DescribeClass<PropertyGetter<int32_t>>("", "IntGetter")};
template <>
constinit Nakri::ClassInfo PropertyGetter<Vector2>::s_Class{
    Nakri::DescribeClass<PropertyGetter<Vector2>>("", "Vector2Getter")};
template <>
constinit Nakri::ClassInfo PropertyGetter<Vector3>::s_Class{
    Nakri::DescribeClass<PropertyGetter<Vector3>>("", "Vector3Getter")};
template <>
constinit Nakri::ClassInfo PropertyGetter<Vector4>::s_Class{
    Nakri::DescribeClass<PropertyGetter<Vector4>>("", "Vector4Getter")};
template <>
constinit Nakri::ClassInfo PropertyGetter<Color>::s_Class{
    Nakri::DescribeClass<PropertyGetter<Color>>("", "ColorGetter")};
template <>
constinit Nakri::ClassInfo PropertySetter<float>::s_Class{
    Nakri::DescribeClass<PropertySetter<float>>("", "FloatSetter")};
template <>
constinit Nakri::ClassInfo PropertySetter<int32_t>::s_Class{
    Nakri::DescribeClass<PropertySetter<int32_t>>("", "IntSetter")};
template <>
constinit Nakri::ClassInfo PropertySetter<Vector2>::s_Class{
    Nakri::DescribeClass<PropertySetter<Vector2>>("", "Vector2Setter")};
template <>
constinit Nakri::ClassInfo PropertySetter<Vector3>::s_Class{
    Nakri::DescribeClass<PropertySetter<Vector3>>("", "Vector3Setter")};
template <>
constinit Nakri::ClassInfo PropertySetter<Vector4>::s_Class{
    Nakri::DescribeClass<PropertySetter<Vector4>>("", "Vector4Setter")};
template <>
constinit Nakri::ClassInfo PropertySetter<Color>::s_Class{
    Nakri::DescribeClass<PropertySetter<Color>>("", "ColorSetter")};

template <>
constinit Nakri::ClassInfo MemberTweenProperty<float>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<float>>("", "FloatMemberTweenProperty")};
template <>
constinit Nakri::ClassInfo MemberTweenProperty<int32_t>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<int32_t>>("", "IntMemberTweenProperty")};
template <>
constinit Nakri::ClassInfo MemberTweenProperty<Vector2>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<Vector2>>("", "Vector2MemberTweenProperty")};
template <>
constinit Nakri::ClassInfo MemberTweenProperty<Vector3>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<Vector3>>("", "Vector3MemberTweenProperty")};
template <>
constinit Nakri::ClassInfo MemberTweenProperty<Vector4>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<Vector4>>("", "Vector4MemberTweenProperty")};
template <>
constinit Nakri::ClassInfo MemberTweenProperty<Color>::s_Class{
    Nakri::DescribeClass<MemberTweenProperty<Color>>("", "ColorMemberTweenProperty")};
constinit Nakri::ClassInfo Vector3XMemberTweenProperty::s_Class{
    Nakri::DescribeClass<Vector3XMemberTweenProperty>("", "Vector3XMemberTweenProperty")};
constinit Nakri::ClassInfo Vector3YMemberTweenProperty::s_Class{
    Nakri::DescribeClass<Vector3YMemberTweenProperty>("", "Vector3YMemberTweenProperty")};
constinit Nakri::ClassInfo Vector3ZMemberTweenProperty::s_Class{
    Nakri::DescribeClass<Vector3ZMemberTweenProperty>("", "Vector3ZMemberTweenProperty")};

namespace
{
// The slow path, by method metadata. An exception comes back through the raised pointer instead of
// being thrown, so it is raised again here; otherwise a failed accessor would look like a
// successful one.
System::Object* Call(const System::MulticastDelegate& delegate, void** arguments)
{
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(delegate.GetMethod(), delegate.GetTarget(), arguments, &raised);
    if (raised != nullptr)
        Nakri::Raise(raised);
    return result;
}

template <class T> T Lerp(const T& start, const T& change, float fraction)
{
    // The second argument is the change, not the end value, and the fraction is not limited, so
    // that Back and Elastic curves can overshoot: start 10, change 4 and fraction 1.5 give 16.
    if constexpr (std::is_same_v<T, Vector2>)
        return Vector2(start.x + change.x * fraction, start.y + change.y * fraction);
    else
        return TweenUtils::UnclampedLerp(start, change, fraction);
}

// Sums and differences of ints wrap, as the managed language's do.
template <class T> T Plus(const T& a, const T& b)
{
    // Done in unsigned arithmetic because signed overflow is undefined in C++: 2147483647 + 1
    // becomes -2147483648.
    if constexpr (std::is_same_v<T, int32_t>)
        return int32_t(uint32_t(a) + uint32_t(b));
    else
        return a + b;
}
template <class T> T Minus(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, int32_t>)
        return int32_t(uint32_t(a) - uint32_t(b));
    else
        return a - b;
}

// What the generic call turns a native failure into.
[[noreturn]] void RaiseNativeFailure(const std::exception& failure)
{
    // Keeps only the text of the native exception; its C++ type is lost to the managed side.
    Nakri::Raise(Nakri::NewNativeFailureException(failure.what()));
}
} // namespace

// An accessor registered with its typed entry is called through it, without
// the argument array and box; a managed exception travels on as it is.
template <class T> T PropertyGetter<T>::Invoke() const
{
    const Nakri::MethodInfo* method = GetMethod();
    if (method != nullptr) [[likely]]
    {
        // No typed entry is a normal case, not an error: control falls through to the boxed call
        // at the end.
        if (const auto direct = method->GetDirectEntry<T()>()) [[likely]]
        {
            try
            {
                return direct(GetTarget(), method);
            }
            catch (const std::exception& failure)
            {
                RaiseNativeFailure(failure);
            }
        }
    }
    // The result arrives as a boxed object and must hold exactly a T.
    return Nakri::Unbox<T>(Call(*this, nullptr));
}

template <class T> void PropertySetter<T>::Invoke(T value) const
{
    if (const auto direct = DirectEntry()) [[likely]]
    {
        try
        {
            // A failure here is raised and does not fall through to the general call, so the
            // property is not set a second time.
            direct(GetTarget(), value, GetMethod());
            return;
        }
        catch (const std::exception& failure)
        {
            RaiseNativeFailure(failure);
        }
    }
    // The general call takes the address of each argument; value is this function's own copy and
    // outlives the call.
    void* arguments[] = {&value};
    Call(*this, arguments);
}

template <class T>
MemberTweenProperty<T>* MemberTweenProperty<T>::New(System::String* propertyName, T endValue, bool isRelative)
{
    // Only records the settings. No target is known yet, so the property name is not checked here.
    MemberTweenProperty* made = NewTweenProperty<MemberTweenProperty>();
    made->propertyName = propertyName;
    made->configuredEndValue = endValue;
    made->isRelative = isRelative;
    return made;
}

template <class T> bool MemberTweenProperty<T>::ValidateTarget(System::Object* target)
{
    // More than a check: the setter made here is the one Tick uses, and PrepareForUse does not
    // make one. False means that no setter could be made for this name and type.
    setter = TweenUtils::CreatePropertySetter<PropertySetter<T>>(target, propertyName);
    return setter != nullptr;
}

template <class T> void MemberTweenProperty<T>::PrepareForUse()
{
    getter = TweenUtils::CreatePropertyGetter<PropertyGetter<T>>(ownerTween->target, propertyName);
    const T current = getter->Invoke();
    // Taken afresh from the configured value, which stays untouched, so preparing again does not
    // build on the results of an earlier run.
    endValue = configuredEndValue;
    const bool from = ownerTween->isFrom;
    if (from)
    {
        // A from-tween swaps the ends: it starts at the configured value and finishes at what the
        // property holds now.
        startValue = configuredEndValue;
        endValue = current;
    }
    else
        startValue = current;
    constexpr bool kNumeric = std::is_same_v<T, float> || std::is_same_v<T, int32_t>;
    // A relative numeric from-tween starts at the offset and comes back.
    if constexpr (kNumeric)
        if (isRelative && from)
            startValue = Plus(current, configuredEndValue);
    // For a float with current value 10 and configured value 4: a plain tween has start 10 and
    // difference -6, a relative one 10 and 4, a from-tween 4 and 6, and a relative from-tween 14
    // and -4. For vectors and colours the last case is treated as a plain from-tween, start 4.
    // Tick reads only the start and the difference; in a relative tween endValue still holds the
    // offset.
    diffValue = isRelative && !from ? configuredEndValue : Minus(endValue, startValue);
}

template <class T> void MemberTweenProperty<T>::Tick(float t)
{
    // The value first: a delegate call reads its delegate after its argument.
    T value;
    // Each value is computed from the start, not from the previous tick, so rounding an int does
    // not add up over time. Vectors and colours ease a single fraction and apply it to all
    // components.
    if constexpr (std::is_same_v<T, float>)
        value = Ease(t, startValue, diffValue);
    else if constexpr (std::is_same_v<T, int32_t>)
        value = CorvaEngine::Mathf::RoundToInt(Ease(t, float(startValue), float(diffValue)));
    else
        value = Lerp(startValue, diffValue, EasedFraction(t));
    // The setter's call as PropertySetter::Invoke makes it, from what was
    // taken of the same delegate before.
    const PropertySetter<T>* current = setter.Get();
    // The remembered parts belong to one delegate object. If ValidateTarget has made another, the
    // pointers differ and the tick goes through Invoke below. The null test matters because
    // RememberSetter stores null when there is no typed entry, and two nulls would compare equal
    // and call a null entry.
    if (current == rememberedSetter && current != nullptr) [[likely]]
    {
        try
        {
            setterEntry(setterTarget, value, setterMethod);
            return;
        }
        catch (const std::exception& failure)
        {
            RaiseNativeFailure(failure);
        }
    }
    // Taken on the first tick with a setter, and on each tick when it has no typed entry.
    // Remembering comes second, so a setter that raises is not remembered.
    setter->Invoke(value);
    RememberSetter();
}

template <class T> void MemberTweenProperty<T>::RememberSetter()
{
    // The four fields change together: without a typed entry all are cleared, which keeps Tick on
    // the Invoke path.
    const PropertySetter<T>* current = setter.Get();
    const auto entry = current != nullptr ? current->DirectEntry() : nullptr;
    rememberedSetter = entry != nullptr ? current : nullptr;
    setterEntry = entry;
    setterTarget = entry != nullptr ? current->GetTarget() : nullptr;
    setterMethod = entry != nullptr ? current->GetMethod() : nullptr;
}

// The member bodies are in this source file, so other units can link only against the types listed
// here. The list has to follow the definitions above. A new type also needs its class descriptions
// and a line in RegisterMemberTweenProperties.
template class PropertyGetter<float>;
template class PropertyGetter<int32_t>;
template class PropertyGetter<Vector2>;
template class PropertyGetter<Vector3>;
template class PropertyGetter<Vector4>;
template class PropertyGetter<Color>;
template class PropertySetter<float>;
template class PropertySetter<int32_t>;
template class PropertySetter<Vector2>;
template class PropertySetter<Vector3>;
template class PropertySetter<Vector4>;
template class PropertySetter<Color>;
template class MemberTweenProperty<float>;
template class MemberTweenProperty<int32_t>;
template class MemberTweenProperty<Vector2>;
template class MemberTweenProperty<Vector3>;
template class MemberTweenProperty<Vector4>;
template class MemberTweenProperty<Color>;

// Stores the settings without looking up the property, as the template's New does.
void Vector3XMemberTweenProperty::Configure(System::String* name, float value, bool relative)
{
    propertyName = name;
    configuredEndValue = value;
    isRelative = relative;
}

Vector3XMemberTweenProperty* Vector3XMemberTweenProperty::New(System::String* propertyName, float endValue,
                                                              bool isRelative)
{
    Vector3XMemberTweenProperty* made = NewTweenProperty<Vector3XMemberTweenProperty>();
    made->Configure(propertyName, endValue, isRelative);
    return made;
}

Vector3YMemberTweenProperty* Vector3YMemberTweenProperty::New(System::String* propertyName, float endValue,
                                                              bool isRelative)
{
    Vector3YMemberTweenProperty* made = NewTweenProperty<Vector3YMemberTweenProperty>();
    made->Configure(propertyName, endValue, isRelative);
    return made;
}

Vector3ZMemberTweenProperty* Vector3ZMemberTweenProperty::New(System::String* propertyName, float endValue,
                                                              bool isRelative)
{
    Vector3ZMemberTweenProperty* made = NewTweenProperty<Vector3ZMemberTweenProperty>();
    made->Configure(propertyName, endValue, isRelative);
    return made;
}

bool Vector3XMemberTweenProperty::ValidateTarget(System::Object* target)
{
    // The property is a whole Vector3 although the configured value is a single float, so the
    // setter takes the full vector.
    setter = TweenUtils::CreatePropertySetter<PropertySetter<Vector3>>(target, propertyName);
    return setter != nullptr;
}

void Vector3XMemberTweenProperty::PrepareForUse()
{
    getter = TweenUtils::CreatePropertyGetter<PropertyGetter<Vector3>>(ownerTween->target, propertyName);
    // Component and SetComponent are where the axis comes in; the rest of these methods does not
    // depend on it.
    const float current = Component(getter->Invoke());
    endValue = configuredEndValue;
    const bool from = ownerTween->isFrom;
    if (from)
    {
        // Unlike the whole-vector tween, a relative from-tween applies the offset here: current 10
        // and configured 4 give start 14 and difference -4.
        startValue = isRelative ? current + configuredEndValue : configuredEndValue;
        endValue = current;
    }
    else
        startValue = current;
    diffValue = isRelative && !from ? configuredEndValue : endValue - startValue;
}

void Vector3XMemberTweenProperty::Tick(float t)
{
    // Reads the vector again on each tick instead of keeping a copy, so changes made to the other
    // two components in the meantime survive, for example by a tween of another axis. This is why
    // the getter is still needed after PrepareForUse.
    Vector3 value = getter->Invoke();
    SetComponent(value, Ease(t, startValue, diffValue));
    // value is a local copy, so the change has no effect until it is written back.
    setter->Invoke(value);
}

void RegisterMemberTweenProperties(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using Nakri::kTypePublic;
    using Nakri::kTypeSealed;
    // The pointer parameter serves only to deduce T. The callers pass null and it is never read.
    const auto accessors = [&]<class T>(T*)
    {
        // Getters and setters are sealed and register Invoke under its name; the tween classes
        // below register no methods and stay open to derivation.
        image.Class<PropertyGetter<T>>()
            .TypeAttributes(kTypePublic | kTypeSealed)
            .template Method<&PropertyGetter<T>::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
        image.Class<PropertySetter<T>>()
            .TypeAttributes(kTypePublic | kTypeSealed)
            .template Method<&PropertySetter<T>::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
        image.Class<MemberTweenProperty<T>>().TypeAttributes(kTypePublic);
    };
    accessors(static_cast<float*>(nullptr));
    accessors(static_cast<int32_t*>(nullptr));
    accessors(static_cast<Vector2*>(nullptr));
    accessors(static_cast<Vector3*>(nullptr));
    accessors(static_cast<Vector4*>(nullptr));
    accessors(static_cast<Color*>(nullptr));
    // The axis tweens are ordinary classes outside the template, so each needs its own line.
    image.Class<Vector3XMemberTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<Vector3YMemberTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<Vector3ZMemberTweenProperty>().TypeAttributes(kTypePublic);
}
} // namespace TweenEngine
