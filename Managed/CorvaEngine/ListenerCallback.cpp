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
    return static_cast<ListenerCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void ListenerCallback::Invoke() const
{
    InvokeEachCall(*this, nullptr,
                   [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

void ListenerCallback::Register(Nakri::ImageBuilder& image)
{
    image.Class<ListenerCallback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&ListenerCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace Events
} // namespace CorvaEngine
