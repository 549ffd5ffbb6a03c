#pragma once

#include "Platform/GIKit/EnlightenCommands.h"

// The set-parameter commands the GI runtime queues on the kit's worker:
// (worker, object identifier, member function, value). Each takes effect on
// the worker before its next solve (at once when the worker has no thread);
// an identifier the worker no longer knows changes nothing.
bool EnqueueSetSystemParameter(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& system,
                               void (Enlighten::BaseSystem::*setter)(Geo::GeoGuid), const Geo::GeoGuid& value);
bool EnqueueSetSystemAlbedoData(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& system,
                                void (Enlighten::BaseSystem::*setter)(Enlighten::SystemAlbedoData),
                                const Enlighten::SystemAlbedoData& value);
bool EnqueueSetProbeSetParameter(Enlighten::UpdateManagerWorker& worker, const Geo::GeoGuid& probeSet,
                                 void (Enlighten::BaseProbeSet::*setter)(Geo::GeoGuid), const Geo::GeoGuid& value);
