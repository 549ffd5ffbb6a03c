#pragma once

#include "Platform/GIKit/GeoCore.h"

// The engine's services to the GI kit: its memory (label GI) and its error
// channel (errors on the engine log). Installed while the GI runtime runs.
class CorvaGeoMemory : public Geo::IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override;
    void Free(void* p) override;
};

void InstallGIKitServices();
void RemoveGIKitServices();
