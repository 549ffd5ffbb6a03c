#pragma once

#include <cstdint>

namespace System
{
class Object;
}

namespace Nakri
{
// A handle on a managed object: a 32-bit number (slot index and kind) into a
// table that any thread may use. 0 is never issued, nor is 0xFFFFFFFF (the
// engine's "none").
using GCHandle = uint32_t;
constexpr GCHandle kNullGCHandle = 0;

// Keeps the target alive until the handle is freed (objects never move, so
// the target is pinned as well). Null targets are allowed.
GCHandle NewStrongGCHandle(System::Object* target);
// Keeps nothing alive: the target reads null once the collector found it
// unreachable (before any finalizer runs; resurrection is not tracked).
GCHandle NewWeakGCHandle(System::Object* target);
// Both give kNullGCHandle, reported, when the runtime has not started, the
// target is not an object of the collector or the table is full.

// Null for a collected weak target; a number that is not in use is reported
// and reads null.
System::Object* GetGCHandleTarget(GCHandle handle);

// Freeing a number that is not in use (twice, or never issued) is reported
// and changes nothing.
void FreeGCHandle(GCHandle handle);

namespace Detail
{
// At start-up, after the collector's: weak targets are cleared through the
// collector's collection-event hook, which the runtime keeps for itself.
void StartClearingWeakHandles();
} // namespace Detail
} // namespace Nakri
