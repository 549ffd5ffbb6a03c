/*
 * Makes the tween tests' delegates and targets visible to the managed runtime. The class records
 * are defined first, and the registration function then lists the methods reflection can find.
 * Both delegate types invoke their bound method through one helper.
 */
#include "tests/Game/Tween/TweenTestImage.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

namespace TweenTests
{
// constinit has these records built at compile time, so no static initializer can see them half
// made.
constinit Nakri::ClassInfo FloatGetter::s_Class{Nakri::DescribeClass<FloatGetter>("TweenTest", "FloatGetter")};
constinit Nakri::ClassInfo FloatSetter::s_Class{Nakri::DescribeClass<FloatSetter>("TweenTest", "FloatSetter")};
constinit Nakri::ClassInfo PropertyTarget::s_Class{Nakri::DescribeClass<PropertyTarget>("TweenTest", "PropertyTarget")};
constinit Nakri::ClassInfo DerivedTarget::s_Class{Nakri::DescribeClass<DerivedTarget>("TweenTest", "DerivedTarget")};

namespace
{
// Calls the delegate's method on its target. An exception caught by the runtime is raised again,
// so it reaches the caller as from a direct call.
System::Object* Call(const System::MulticastDelegate& delegate, void** arguments)
{
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(delegate.GetMethod(), delegate.GetTarget(), arguments, &raised);
    if (raised != nullptr)
        Nakri::Raise(raised);
    return result;
}
} // namespace

float FloatGetter::Invoke() const
{
    // A getter takes no arguments, and its float comes back boxed.
    return Nakri::Unbox<float>(Call(*this, nullptr));
}

void FloatSetter::Invoke(float value) const
{
    // Arguments are passed by address; value lives until the call returns.
    void* arguments[] = {&value};
    Call(*this, arguments);
}

void RegisterTweenTestImage(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<FloatGetter>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&FloatGetter::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
    image.Class<FloatSetter>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&FloatSetter::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
    // width has no setter and depth no getter, which makes them read-only and write-only.
    image.Class<PropertyTarget>()
        .TypeAttributes(kTypePublic)
        .Method<&PropertyTarget::get_alpha>("get_alpha")
        .Method<&PropertyTarget::set_alpha>("set_alpha")
        .Method<&PropertyTarget::get_width>("get_width")
        .Method<&PropertyTarget::set_depth>("set_depth")
        .Method<&PropertyTarget::get_secret>("get_secret", kMethodPrivate)
        .Method<&PropertyTarget::set_secret>("set_secret", kMethodPrivate)
        .Method<&PropertyTarget::get_count>("get_count")
        .Method<&PropertyTarget::set_count>("set_count");
    // Registers no methods of its own, so its properties can be found only through the base class.
    image.Class<DerivedTarget>().TypeAttributes(kTypePublic);
}
} // namespace TweenTests
