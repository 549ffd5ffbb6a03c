#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The seeds of the sprite fuzz target, by file name: stored sprites with
// their render data as the engine's own transfer writes them: a textured
// quad with atlas tags and a physics shape, a polygon sprite, and one with
// a packing rotation, in this machine's byte order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSpriteSeeds();
