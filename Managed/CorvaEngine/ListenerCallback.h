#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
namespace Events
{
// A callback without arguments; combined ones are called in the order they
// were combined.
class ListenerCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(ListenerCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static ListenerCallback* New(System::Object* target, Function function);
    void Invoke() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Events
} // namespace CorvaEngine
