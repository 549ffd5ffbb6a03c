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

// Interleaved float frames as an Ogg Vorbis stream of the given
// variable-bit-rate quality (-0.1..1); the stream's serial number is the
// caller's, so that equal frames give equal bytes. Empty when the encoder
// refuses the layout.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& frames, int channels, int rate, float quality, int serial);
