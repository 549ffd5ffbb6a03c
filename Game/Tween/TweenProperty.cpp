/*
 * Implements the base shared by the tween properties, with further bases for vector, colour and
 * rotation values. Init ties a property to its tween and settles the ease. For vectors, the start
 * and change are then derived from the target's current value, and later values are start plus
 * change times the eased fraction. Those steps read the owner, so Init has to come first. Colour
 * properties reach materials through one shared table of function pointers and accept no target
 * while it is absent.
 */
#include "Game/Tween/TweenProperty.h"

#include "Game/Tween/Easing.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstddef>
#include <cstring>

namespace TweenEngine
{
bool SameText(const System::String* a, const System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // Lengths are compared first, so memcmp never reads past the shorter string; 3 characters mean
    // 6 bytes.
    return a->GetLength() == b->GetLength() &&
           std::memcmp(a->GetChars(), b->GetChars(), sizeof(char16_t) * std::size_t(a->GetLength())) == 0;
}

constinit Nakri::ClassInfo TweenProperty::s_Class{Nakri::DescribeClass<TweenProperty>("", "TweenProperty")};
constinit Nakri::ClassInfo Vector3TweenPropertyBase::s_Class{
    Nakri::DescribeClass<Vector3TweenPropertyBase>("", "Vector3TweenPropertyBase")};
constinit Nakri::ClassInfo ColorTweenPropertyBase::s_Class{
    Nakri::DescribeClass<ColorTweenPropertyBase>("", "ColorTweenPropertyBase")};
constinit Nakri::ClassInfo QuaternionTweenPropertyBase::s_Class{
    Nakri::DescribeClass<QuaternionTweenPropertyBase>("", "QuaternionTweenPropertyBase")};

void TweenProperty::Init(Tween* owner)
{
    isInitialized = true;
    ownerTween = owner;
    // An ease set earlier through SetEaseType is kept; the tween's own ease type only fills the
    // gap.
    if (easeFunction == nullptr)
        easeFunction = Easing::lookupEaseFunction(owner->get_easeType());
}

bool TweenProperty::ValidateTarget(System::Object*)
{
    return true;
}

void TweenProperty::SetEaseType(EaseType easeType)
{
    easeFunction = Easing::lookupEaseFunction(easeType);
}

TweenProperty* TweenProperty::Clone()
{
    const Nakri::ClassInfo* klass = GetClass();
    auto* copy = static_cast<TweenProperty*>(klass->New());
    if (copy == nullptr)
        Nakri::Raise(nullptr);
    // Everything after the object header, as the class lays it out.
    constexpr std::size_t header = System::Object::kHeaderSize;
    // The size comes from the run-time class, so fields of derived classes are copied too.
    // References are copied as references, so both objects share what they point to.
    std::memcpy(reinterpret_cast<std::byte*>(copy) + header, reinterpret_cast<const std::byte*>(this) + header,
                klass->GetInstanceSize() - header);
    // These resets must follow the memcpy, which has just written the original's values into the
    // same fields.
    copy->isInitialized = false;
    copy->ownerTween = nullptr;
    copy->easeFunction = nullptr;
    return copy;
}

bool TweenProperty::BaseEquals(const TweenProperty* other) const
{
    if (other == nullptr)
        return false;
    // One nameless side is enough to fall back to comparing exact classes. Two named properties of
    // different classes are equal when their names match.
    if (!HasPropertyName() || !other->HasPropertyName())
        return GetClass() == other->GetClass();
    return SameText(GetPropertyName(), other->GetPropertyName());
}

bool TweenProperty::Equals(System::Object* other)
{
    return BaseEquals(Nakri::TryCast<TweenProperty>(other));
}

int32_t TweenProperty::GetHashCode()
{
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    return int32_t(address ^ (address >> 32));
}

bool Vector3TweenPropertyBase::ValidateTarget(System::Object* target)
{
    return Nakri::TryCast<CorvaEngine::Transform>(target) != nullptr;
}

void Vector3TweenPropertyBase::Configure(CorvaEngine::Vector3 value, bool relative)
{
    configuredEndValue = value;
    isRelative = relative;
}

void Vector3TweenPropertyBase::PrepareFrom(CorvaEngine::Vector3 current)
{
    endValue = configuredEndValue;
    if (ownerTween->isFrom)
    {
        startValue = configuredEndValue;
        endValue = current;
    }
    else
        startValue = current;
    // With current 5 and configured 2, an absolute tween gets change -3, a relative one gets 2 and
    // so ends at 7, and a from tween starts at 2 with change 3. In the relative case endValue
    // still holds the offset 2; a from tween ignores isRelative.
    diffValue = isRelative && !ownerTween->isFrom ? configuredEndValue : endValue - startValue;
}

CorvaEngine::Vector3 Vector3TweenPropertyBase::ValueAt(float t) const
{
    return TweenUtils::UnclampedLerp(startValue, diffValue, EasedFraction(t));
}

void Vector3TweenPropertyBase::ResetWithNewEndValue(CorvaEngine::Vector3 v)
{
    // Stored first because PrepareFrom builds start, end and change out of it.
    configuredEndValue = v;
    PrepareForUse();
}

namespace
{
// The pointer is kept, not a copy, so an installed table has to stay alive until it is replaced.
constinit const TweenMaterialCalls* s_MaterialCalls = nullptr;
}

void ColorTweenPropertyBase::SetMaterialCalls(const TweenMaterialCalls* calls)
{
    s_MaterialCalls = calls;
}

const TweenMaterialCalls* ColorTweenPropertyBase::GetMaterialCalls()
{
    return s_MaterialCalls;
}

System::Object* ColorTweenPropertyBase::MaterialOf(System::Object* target)
{
    if (s_MaterialCalls == nullptr || target == nullptr)
        return nullptr;
    return s_MaterialCalls->materialOf(target);
}

void ColorTweenPropertyBase::Init(Tween* owner)
{
    // Looked up anew at every Init, which replaces a material pointer that Clone carried over from
    // another property.
    material = MaterialOf(owner->target);
    TweenProperty::Init(owner);
}

bool ColorTweenPropertyBase::ValidateTarget(System::Object* target)
{
    // Without a renderer there is nothing to read or write.
    return MaterialOf(target) != nullptr;
}

bool QuaternionTweenPropertyBase::ValidateTarget(System::Object* target)
{
    return Nakri::TryCast<CorvaEngine::Transform>(target) != nullptr;
}
} // namespace TweenEngine
