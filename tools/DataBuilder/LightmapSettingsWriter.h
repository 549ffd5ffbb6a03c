#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The seeds of the lightmap settings fuzz target, by file name, as the
// engine's own transfer writes them: the settings a fixture scene carries
// ("scene-defaults"), settings with lightmaps, GI settings and a scene
// mapping of renderers, systems, probe sets, an atlas and a terrain
// ("mapped"), and the same mapping with indices past its arrays
// ("mapped-out-of-range"); each also big-endian ("-big-endian").
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildLightmapSettingsSeeds();
