/*
 * Implements the callback without arguments and registers the whole callback family with the
 * runtime. New and Bind make a delegate from a native function or a managed method, and Invoke
 * runs each combined call. The variants with arguments are templates in the header; here they are
 * instantiated for a fixed set of argument types and linked to their generic definitions.
 */
#include "Managed/CorvaEngine/ListenerCallback.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
namespace Events
{
constinit Nakri::ClassInfo ListenerCallback::s_Class{
    Nakri::DescribeClass<ListenerCallback>("CorvaEngine.Events", "ListenerCallback")};

ListenerCallback* ListenerCallback::New(System::Object* target, Function function)
{
    // The function pointer is stored untyped; Invoke casts it back to the same Function type
    // before calling it.
    return static_cast<ListenerCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

ListenerCallback* ListenerCallback::Bind(System::Object* target, const Nakri::MethodInfo* method)
{
    return static_cast<ListenerCallback*>(NewBound(&s_Class, target, method));
}

void ListenerCallback::Invoke() const
{
    InvokeEachCall(*this, nullptr,
                   [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

namespace
{
// The argument types decide both links: their count picks the definition and the types themselves
// become its type arguments. <bool, Ref> is thus an instance of "ListenerCallback`2" over the
// classes of bool and System::Object*.
template <class... T> void RegisterCallback(Nakri::ImageBuilder& image)
{
    using Callback = ListenerCallbackOf<T...>;
    image.Class<Callback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .GenericInstanceOf(&ListenerCallbackDefinition<int(sizeof...(T))>::s_Class, {Nakri::ClassOf<T>::Get()...})
        .template Method<&Callback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace

void ListenerCallback::Register(Nakri::ImageBuilder& image)
{
    image.Class<ListenerCallback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&ListenerCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    using Ref = System::Object*;
    // One open definition for each argument count that ListenerCallbackOf accepts. The instances
    // registered below refer to these classes.
    image.Class<ListenerCallbackDefinition<1>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<ListenerCallbackDefinition<2>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<ListenerCallbackDefinition<3>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<ListenerCallbackDefinition<4>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    // A combination that is not listed, such as <float, Ref>, gets no registration here;
    // supporting one takes another line.
    RegisterCallback<bool>(image);
    RegisterCallback<int32_t>(image);
    RegisterCallback<float>(image);
    RegisterCallback<Ref>(image);
    RegisterCallback<bool, Ref>(image);
    RegisterCallback<Ref, Ref>(image);
    RegisterCallback<Ref, Ref, Ref>(image);
    RegisterCallback<Ref, Ref, Ref, Ref>(image);
}
} // namespace Events
} // namespace CorvaEngine
