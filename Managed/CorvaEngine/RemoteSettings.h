#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' view of the remote settings: the engine tells it, by name,
// each time a configuration brought new ones.
class RemoteSettings : public System::Object
{
    NAKRI_CLASS(RemoteSettings, System::Object)

public:
    class UpdatedEventHandler : public System::MulticastDelegate
    {
        NAKRI_CLASS(UpdatedEventHandler, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target);
        static UpdatedEventHandler* New(System::Object* target, Function function);
        void Invoke() const;
    };

    static void Register(Nakri::ImageBuilder& image);

    static void add_Updated(UpdatedEventHandler* handler);
    static void remove_Updated(UpdatedEventHandler* handler);
    // The engine's call by name: raises Updated.
    static void CallOnUpdate();

    static UpdatedEventHandler* s_Updated;
};
} // namespace CorvaEngine
