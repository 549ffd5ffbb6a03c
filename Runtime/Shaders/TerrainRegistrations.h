#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstddef>

class FixedBlockPool;

// What the terrain and tree code registers at start-up: shader property
// names of terrain detail and splat maps, of tree wind and of tree
// billboards (registered in this order by static initialisers; a name listed
// twice is registered once), and the pool of quad-tree node renderers.

struct ShaderNameRegistration
{
    const char* name;
    const FastPropertyName* property;
};

// Every registration in the listed order, repeats included.
const ShaderNameRegistration* GetTerrainShaderNameRegistrations(size_t& count);

// The "QuadTreeNodeRenderer" pool of 320-byte blocks; null outside the
// runtime initialisation and cleanup.
FixedBlockPool* GetQuadTreeNodeRendererPool();
