#pragma once

class FixedBlockPool;

// The camera unit's block pools of intermediate renderers, by name
// ("MeshIntermediateRenderer", "CanvasBatchIntermediateRenderer"): made at
// start-up, freed at shutdown; null outside that time and for other names.
FixedBlockPool* GetIntermediateRendererPool(const char* name);
