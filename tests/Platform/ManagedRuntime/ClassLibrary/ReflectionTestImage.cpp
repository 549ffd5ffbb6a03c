#include "tests/Platform/ManagedRuntime/ClassLibrary/ReflectionTestImage.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/CorlibAttributes.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ReflectionTest
{
constinit Nakri::ClassInfo SingleAttribute::s_Class{
    Nakri::DescribeClass<SingleAttribute>("ReflectionTest", "SingleAttribute")};
constinit Nakri::ClassInfo MultiAttribute::s_Class{
    Nakri::DescribeClass<MultiAttribute>("ReflectionTest", "MultiAttribute")};
constinit Nakri::ClassInfo DerivedMultiAttribute::s_Class{
    Nakri::DescribeClass<DerivedMultiAttribute>("ReflectionTest", "DerivedMultiAttribute")};
constinit Nakri::ClassInfo NotInheritedAttribute::s_Class{
    Nakri::DescribeClass<NotInheritedAttribute>("ReflectionTest", "NotInheritedAttribute")};
constinit Nakri::ClassInfo Base::s_Class{Nakri::DescribeClass<Base>("ReflectionTest", "Base")};
constinit Nakri::ClassInfo Derived::s_Class{Nakri::DescribeClass<Derived>("ReflectionTest", "Derived")};
constinit Nakri::ClassInfo Loose::s_Class{Nakri::DescribeClass<Loose>("", "Loose")};
constinit Nakri::ClassInfo ListenerDefinition::s_Class{
    Nakri::DescribeAbstractClass("ReflectionTest", "Listener`1", &System::Object::s_Class,
                                 uint32_t(sizeof(Listener<System::Object*>)), &Nakri::Array<System::Object*>::Construct)};
constinit Nakri::ClassInfo StoredCallDefinition::s_Class{Nakri::DescribeAbstractClass(
    "ReflectionTest", "StoredCall`1", &System::Object::s_Class, uint32_t(sizeof(StoredCall<System::Object*>)),
    &Nakri::Array<System::Object*>::Construct)};
template <class T>
constinit Nakri::ClassInfo Listener<T>::s_Class{Nakri::DescribeClass<Listener<T>>("ReflectionTest", "Listener`1")};
template <class T>
constinit Nakri::ClassInfo StoredCall<T>::s_Class{
    Nakri::DescribeClass<StoredCall<T>>("ReflectionTest", "StoredCall`1")};

System::String* Base::Describe()
{
    return System::String::New("base");
}

System::String* Derived::DescribeDerived()
{
    return System::String::New("derived");
}

void Base::Replace(System::Object** result)
{
    *result = System::String::New("replaced");
}

void Base::Throws()
{
    Nakri::RaiseInvalidOperationException("thrown");
}

System::Object* Base::Outer(int32_t skip)
{
    const char* name = skip < 0 ? "Throws" : "Capture";
    const Nakri::MethodInfo* method = Nakri::FindMethod(&Base::s_Class, name, skip < 0 ? 0 : 1);
    void* args[] = {&skip};
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(method, this, args, &raised);
    if (raised != nullptr)
        Nakri::Raise(raised);
    return result;
}

System::Object* Base::Capture(int32_t skip)
{
    return System::Diagnostics::StackTrace::New(skip, true);
}

namespace
{
void Single(SingleAttribute* attribute, int32_t value)
{
    attribute->value = value;
}
} // namespace

void RegisterReflectionTestImage(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<SingleAttribute>().TypeAttributes(kTypePublic).Field("value", &SingleAttribute::value);
    image.Class<MultiAttribute>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<System::AttributeUsageAttribute>(+[](System::AttributeUsageAttribute* usage)
                                                         { usage->allowMultiple = true; })
        .Field("value", &MultiAttribute::value);
    image.Class<DerivedMultiAttribute>().TypeAttributes(kTypePublic);
    image.Class<NotInheritedAttribute>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<System::AttributeUsageAttribute>(+[](System::AttributeUsageAttribute* usage)
                                                         { usage->inherited = false; });

    image.Class<Base>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<SingleAttribute>(+[](SingleAttribute* a) { Single(a, 1); })
        .ClassAttribute<MultiAttribute>(+[](MultiAttribute* a) { a->value = 1; })
        .ClassAttribute<NotInheritedAttribute>()
        .Field("value", &Base::value)
        .Field("count", &Base::count)
        .Constructor<&Base::Construct>()
        .Constructor<&Base::ConstructWith>()
        .Method<&Base::Echo>("Echo")
        .Method<&Base::Secret>("Secret", kMethodPrivate)
        .Method<&Base::StaticMake>("StaticMake")
        .Method<&Base::Describe>("Describe", kMethodPublic | kMethodVirtual)
        .Method<&Base::TakeInt>("Take")
        .Method<&Base::TakeObject>("Take")
        .Method<&Base::TakeString>("Take")
        .Method<&Base::Wide>("Wide")
        .Method<&Base::Fill>("Fill")
        .Method<&Base::Replace>("Replace")
        .Method<&Base::Throws>("Throws")
        .Method<&Base::get_Value>("get_Value")
        .Method<&Base::set_Value>("set_Value")
        .Method<&Base::get_Hidden>("get_Hidden", kMethodPrivate)
        .Method<&Base::get_Count>("get_Count")
        .Method<&Base::set_Count>("set_Count", kMethodPrivate)
        .Method<&Base::OnUnhandled>("OnUnhandled")
        .Method<&Base::Outer>("Outer")
        .Method<&Base::Capture>("Capture");
    image.Class<Derived>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<DerivedMultiAttribute>(+[](DerivedMultiAttribute* a) { a->value = 2; })
        .ClassAttribute<SingleAttribute>(+[](SingleAttribute* a) { Single(a, 2); })
        .Method<&Derived::DescribeDerived>("Describe", kMethodPublic | kMethodVirtual)
        .Method<&Derived::Own>("Own", kMethodPrivate);
    image.Class<Loose>().TypeAttributes(kTypePublic);

    using Body = GenericArgument*;
    image.Class<ListenerDefinition>().TypeAttributes(kTypePublic).GenericDefinition();
    image.Class<Listener<Body>>()
        .TypeAttributes(kTypePublic)
        .GenericInstanceOf(&ListenerDefinition::s_Class, {&GenericArgument::s_Class})
        .Field("m_Target", &Listener<Body>::target, kFieldPrivate)
        .Field("m_Last", &Listener<Body>::last, kFieldPrivate)
        .Method<&Listener<Body>::Take>("Take")
        .Method<&Listener<Body>::get_Last>("get_Last");
    image.Class<StoredCallDefinition>().TypeAttributes(kTypePublic).GenericDefinition();
    image.Class<StoredCall<Body>>()
        .TypeAttributes(kTypePublic)
        .GenericInstanceOf(&StoredCallDefinition::s_Class, {&GenericArgument::s_Class})
        .Field("m_Method", &StoredCall<Body>::method, kFieldPrivate)
        .Field("m_StoredArgument", &StoredCall<Body>::stored, kFieldPrivate)
        .Constructor<&StoredCall<Body>::Construct>()
        .Method<&StoredCall<Body>::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
    ShareGenericBody<Listener<Body>>(&ListenerDefinition::s_Class);
    ShareGenericBody<StoredCall<Body>>(&StoredCallDefinition::s_Class);
}
} // namespace ReflectionTest
