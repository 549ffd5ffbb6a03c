/*
 * Wraps setter calls on kit systems and probe sets as commands for the worker. Each function packs
 * an object identifier, a member function pointer and a value into a SetParameterCommand and
 * returns what EnqueueCommand answers, so the caller has to look at the result to learn whether
 * the command was queued.
 */
#include "Runtime/GI/Enlighten/GIKitCommands.h"

#include <type_traits>

using GISystemGuidCommand = Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>;
using GISystemAlbedoCommand = Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>;
using GIProbeSetGuidCommand = Enlighten::SetParameterCommand<Enlighten::BaseProbeSet, Geo::GeoGuid>;

// Copied by value into the ring: nothing a command holds may need freeing.
static_assert(std::is_trivially_copyable_v<Geo::GeoGuid> && std::is_trivially_copyable_v<Enlighten::SystemAlbedoData>);

bool EnqueueSetSystemParameter(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& system,
                               void (Enlighten::BaseSystem::*setter)(Geo::GeoGuid), const Geo::GeoGuid& value)
{
    // The target is named by identifier and not by pointer, so the system is looked up only when
    // the command runs.
    return Enlighten::EnqueueCommand(worker, GISystemGuidCommand(system, setter, value));
}

bool EnqueueSetSystemAlbedoData(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& system,
                                void (Enlighten::BaseSystem::*setter)(Enlighten::SystemAlbedoData),
                                const Enlighten::SystemAlbedoData& value)
{
    return Enlighten::EnqueueCommand(worker, GISystemAlbedoCommand(system, setter, value));
}

bool EnqueueSetProbeSetParameter(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& probeSet,
                                 void (Enlighten::BaseProbeSet::*setter)(Geo::GeoGuid), const Geo::GeoGuid& value)
{
    return Enlighten::EnqueueCommand(worker, GIProbeSetGuidCommand(probeSet, setter, value));
}
