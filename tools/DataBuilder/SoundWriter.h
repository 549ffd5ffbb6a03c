#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BuildObjects;
class ContentAssets;

// The game's sounds: every recipe Content/Sounds/<Name>.json, rendered by the
// synthesiser, encoded as Ogg Vorbis into the stream file and registered as
// the clip "Sounds/<Name>", in the order of the names. False, with every
// fault in errors ("Sounds/<Name>.json: <where>: <reason>"), when a recipe
// is refused; nothing of a refused recipe is registered.
bool BuildSounds(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                 std::vector<std::string>& errors);

// Mono float samples as an Ogg Vorbis stream; the stream's serial number
// is fixed, so that equal samples give equal bytes. Empty when the encoder
// refuses the rate.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int rate, int serial);
