#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Nakri
{
// What a class's registered finalizer does: its own step, then its base
// class's finalizer (also when the own step raised), then the own step's
// exception raised again for the finalizer thread to report.
template <class Own> void RunFinalizerChain(System::Object* object, const ClassInfo* baseClass, Own&& ownStep)
{
    System::Exception* raised = RunGuarded([&] { ownStep(object); });
    if (baseClass != nullptr)
    {
        if (FinalizerFunction base = baseClass->GetFinalizer())
            base(object);
    }
    if (raised != nullptr)
        Raise(raised);
}
} // namespace Nakri
