#include "Managed/CorvaEngine/RemoteSettings.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo RemoteSettings::s_Class{
    Nakri::DescribeClass<RemoteSettings>("CorvaEngine", "RemoteSettings")};
constinit Nakri::ClassInfo RemoteSettings::UpdatedEventHandler::s_Class{
    Nakri::DescribeClass<RemoteSettings::UpdatedEventHandler>("", "UpdatedEventHandler")};

RemoteSettings::UpdatedEventHandler* RemoteSettings::s_Updated = nullptr;

RemoteSettings::UpdatedEventHandler* RemoteSettings::UpdatedEventHandler::New(System::Object* target, Function function)
{
    return static_cast<UpdatedEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void RemoteSettings::UpdatedEventHandler::Invoke() const
{
    InvokeEachCall(*this, nullptr,
                   [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

void RemoteSettings::add_Updated(UpdatedEventHandler* handler)
{
    s_Updated = static_cast<UpdatedEventHandler*>(System::MulticastDelegate::Combine(s_Updated, handler));
}

void RemoteSettings::remove_Updated(UpdatedEventHandler* handler)
{
    s_Updated = static_cast<UpdatedEventHandler*>(System::MulticastDelegate::Remove(s_Updated, handler));
}

void RemoteSettings::CallOnUpdate()
{
    if (UpdatedEventHandler* handler = s_Updated)
        handler->Invoke();
}

void RemoteSettings::Register(Nakri::ImageBuilder& image)
{
    image.Class<RemoteSettings>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("Updated", &s_Updated, Nakri::kFieldPrivate)
        .Method<&RemoteSettings::add_Updated>("add_Updated")
        .Method<&RemoteSettings::remove_Updated>("remove_Updated")
        .Method<&RemoteSettings::CallOnUpdate>("CallOnUpdate", Nakri::kMethodPrivate);
    image.Class<UpdatedEventHandler>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&RemoteSettings::s_Class)
        .Method<&UpdatedEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
