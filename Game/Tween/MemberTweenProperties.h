#pragma once

#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstdint>

namespace TweenEngine
{
// () -> T over a property's get accessor, bound to its target.
template <class T> class PropertyGetter : public System::MulticastDelegate
{
public:
    using BaseClass = System::MulticastDelegate;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override { return &s_Class; }

    T Invoke() const;
};

// (T) -> void over a property's set accessor, bound to its target.
template <class T> class PropertySetter : public System::MulticastDelegate
{
public:
    using BaseClass = System::MulticastDelegate;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override { return &s_Class; }

    void Invoke(T value) const;
    // The typed entry of the accessor and what it is called with, or null
    // when Invoke must take the generic call.
    typename Nakri::DirectEntry<void(T)>::Function DirectEntry() const
    {
        const Nakri::MethodInfo* method = GetMethod();
        return method != nullptr ? method->GetDirectEntry<void(T)>() : nullptr;
    }
};

// A public property of any object, found by name. T is float, int32_t, a
// vector or Color.
template <class T> class MemberTweenProperty : public TweenProperty
{
public:
    using BaseClass = TweenProperty;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override { return &s_Class; }

    static MemberTweenProperty* New(System::String* propertyName, T endValue, bool isRelative);

    System::String* propertyName = nullptr;
    T configuredEndValue{};
    T startValue{};
    T endValue{};
    T diffValue{};
    // The accessors of each member class are held as scripts hold them: ->
    // on null raises NullReferenceException.
    CorvaEngine::Ref<PropertySetter<T>> setter;
    CorvaEngine::Ref<PropertyGetter<T>> getter;

    // Only a target with a settable property of that name and type.
    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool HasPropertyName() const override { return true; }
    System::String* GetPropertyName() const override { return propertyName; }

private:
    // Takes the setter's call apart when it has a typed entry.
    void RememberSetter();

    // The setter's typed call taken apart: a delegate's target and method
    // never change, so they serve while setter holds the delegate they came
    // from, and a tick reads the delegate only when that changed. Null: the
    // setter is called as it is. References the collector sees.
    const PropertySetter<T>* rememberedSetter = nullptr;
    typename Nakri::DirectEntry<void(T)>::Function setterEntry = nullptr;
    System::Object* setterTarget = nullptr;
    const Nakri::MethodInfo* setterMethod = nullptr;
};

using FloatMemberTweenProperty = MemberTweenProperty<float>;
// The eased value rounded to the nearest integer, halves to even.
using IntMemberTweenProperty = MemberTweenProperty<int32_t>;
using Vector2MemberTweenProperty = MemberTweenProperty<CorvaEngine::Vector2>;
using Vector3MemberTweenProperty = MemberTweenProperty<CorvaEngine::Vector3>;
using Vector4MemberTweenProperty = MemberTweenProperty<CorvaEngine::Vector4>;
using ColorMemberTweenProperty = MemberTweenProperty<CorvaEngine::Color>;

// One component of a Vector3 property: the whole vector is read, that
// component replaced and the vector written back.
class Vector3XMemberTweenProperty : public TweenProperty
{
    NAKRI_CLASS(Vector3XMemberTweenProperty, TweenProperty)

public:
    static Vector3XMemberTweenProperty* New(System::String* propertyName, float endValue, bool isRelative);

    System::String* propertyName = nullptr;
    float configuredEndValue = 0.0f;
    float startValue = 0.0f;
    float endValue = 0.0f;
    float diffValue = 0.0f;
    CorvaEngine::Ref<PropertySetter<CorvaEngine::Vector3>> setter;
    CorvaEngine::Ref<PropertyGetter<CorvaEngine::Vector3>> getter;

    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool HasPropertyName() const override { return true; }
    System::String* GetPropertyName() const override { return propertyName; }

protected:
    virtual float Component(const CorvaEngine::Vector3& v) const { return v.x; }
    virtual void SetComponent(CorvaEngine::Vector3& v, float value) const { v.x = value; }
    void Configure(System::String* name, float value, bool relative);
};

class Vector3YMemberTweenProperty : public Vector3XMemberTweenProperty
{
    NAKRI_CLASS(Vector3YMemberTweenProperty, Vector3XMemberTweenProperty)

public:
    static Vector3YMemberTweenProperty* New(System::String* propertyName, float endValue, bool isRelative);

protected:
    float Component(const CorvaEngine::Vector3& v) const override { return v.y; }
    void SetComponent(CorvaEngine::Vector3& v, float value) const override { v.y = value; }
};

class Vector3ZMemberTweenProperty : public Vector3XMemberTweenProperty
{
    NAKRI_CLASS(Vector3ZMemberTweenProperty, Vector3XMemberTweenProperty)

public:
    static Vector3ZMemberTweenProperty* New(System::String* propertyName, float endValue, bool isRelative);

protected:
    float Component(const CorvaEngine::Vector3& v) const override { return v.z; }
    void SetComponent(CorvaEngine::Vector3& v, float value) const override { v.z = value; }
};

// The accessor delegates and member properties, for the image's list.
void RegisterMemberTweenProperties(Nakri::ImageBuilder& image);
} // namespace TweenEngine
