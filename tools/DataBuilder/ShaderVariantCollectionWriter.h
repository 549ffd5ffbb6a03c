#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The seeds of the shader variant collection and skybox fuzz target, by
// file name, as the engine's own transfer writes them: a collection of no
// shader ("empty"), one of the default shader's forward and caster variants
// beside a second shader ("preloaded"), one whose second shader is a
// reference to nothing ("missing-shader"), and an enabled skybox component
// naming a material ("skybox"); each also big-endian ("-big-endian").
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildShaderVariantCollectionSeeds();
