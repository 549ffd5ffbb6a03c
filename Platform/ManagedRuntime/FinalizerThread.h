#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"

namespace Nakri
{
// Finalizers run on the runtime's "GC Finalizer" thread, never inside
// another thread's allocation: the collector queues finalizable objects and
// its notifier wakes the thread, which runs the queue.
namespace FinalizerThread
{
extern const char* const kName;

// Called by Initialize once the collector runs, and by Shutdown.
bool Start();
void Stop();

// Runs finalizer on the object once the collector finds it unreachable.
void RegisterFinalizer(System::Object* object, FinalizerFunction finalizer);
// GC.SuppressFinalize: the object's finalizer will not run.
void SuppressFinalize(System::Object* object);
} // namespace FinalizerThread
} // namespace Nakri
