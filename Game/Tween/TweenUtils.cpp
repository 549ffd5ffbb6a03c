/*
 * Computes unclamped interpolation for colours and vectors, and builds delegates over properties
 * found by name at run time. The interpolation is pure arithmetic on the arguments. The accessor
 * function serves the typed getter and setter templates, which pass in their delegate class and
 * cast the result back to it.
 */
#include "Game/Tween/TweenUtils.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace TweenEngine
{
constinit Nakri::ClassInfo TweenUtils::s_Class{Nakri::DescribeClass<TweenUtils>("", "TweenUtils")};

using CorvaEngine::Color;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

Color TweenUtils::UnclampedLerp(Color start, Color change, float fraction)
{
    // The second argument is a change, not an end value. A red start of 0.8 with change 0.2 gives
    // 1.02 at fraction 1.1, so results can leave the 0 to 1 range; alpha is treated alike.
    return Color(start.r + change.r * fraction, start.g + change.g * fraction, start.b + change.b * fraction,
                 start.a + change.a * fraction);
}

Vector3 TweenUtils::UnclampedLerp(Vector3 start, Vector3 change, float fraction)
{
    return Vector3(start.x + change.x * fraction, start.y + change.y * fraction, start.z + change.z * fraction);
}

Vector4 TweenUtils::UnclampedLerp(Vector4 start, Vector4 change, float fraction)
{
    return Vector4(start.x + change.x * fraction, start.y + change.y * fraction, start.z + change.z * fraction,
                   start.w + change.w * fraction);
}

System::MulticastDelegate* TweenUtils::CreatePropertyAccessor(const Nakri::ClassInfo* delegateClass,
                                                              System::Object* target, System::String* propertyName,
                                                              bool setter)
{
    using System::Reflection::BindingFlags;
    if (target == nullptr)
        Nakri::RaiseNullReferenceException();
    // The lookup starts from the target's run-time class, so a property that a derived class
    // declares is found as well.
    System::Reflection::PropertyInfo* property = target->GetClass()->GetSystemType()->GetPropertyWithFlags(
        propertyName, BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static);
    if (property == nullptr)
    {
        // The calling tween property then counts itself unusable.
        CorvaEngine::Debug::Log(Nakri::StringMembers::Concat(System::String::New(kMissingPropertyText), propertyName));
        return nullptr;
    }
    // Only a missing property ends quietly with null; a missing accessor goes on to the delegate
    // creation, which raises.
    System::Reflection::MethodInfo* accessor = setter ? property->GetSetMethod() : property->GetGetMethod();
    return Nakri::CreateDelegateByReflection(delegateClass->GetSystemType(), target, accessor);
}
} // namespace TweenEngine
