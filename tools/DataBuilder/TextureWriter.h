#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Object;
class Texture2D;
class TypeTree;

// A texture object's stored bytes, written by its own transfer, in either
// byte order (a 2D texture's pixels of the 16- and 32-bit formats swapped as
// a file of that order holds them), and the type tree that describes them.
std::vector<uint8_t> WriteTextureBytes(Object& texture, bool bigEndian = false);
std::shared_ptr<TypeTree> BuildTextureTypeTree(Object& texture);

// PNG bytes decoded with libpng into RGBA32 pixels, rows bottom-up as
// textures keep them; false (nothing written) when the bytes are no PNG.
bool DecodePNG(const std::vector<uint8_t>& png, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba);
// A Texture2D of a PNG's pixels in RGBA32, with its mip chain when asked;
// null when the PNG does not decode or the size is refused. The caller
// destroys it.
Texture2D* MakeTextureFromPNG(const std::vector<uint8_t>& png, const char* name, bool mipMaps, bool readable);

// The built-in spot-light cookie "Soft.psd": a 32 x 32 white disc whose
// alpha falls off smoothly to the edge.
Texture2D* MakeSoftCookieTexture();
// Appends the texture's pixels to the resource file at resourcePath and
// answers its stored bytes, which hold no pixels but the stream record
// (offset, size, storedPath). Empty when the file cannot be written.
std::vector<uint8_t> WriteStreamedTextureBytes(Texture2D& texture, const std::string& resourcePath,
                                               const std::string& storedPath);

// The seeds of the texture fuzz target by file name: the stored form of each
// texture class (2D ones in both byte orders, files of the other order end
// in "-big-endian"), a streamed 2D texture, and a resource file whose first
// words give the streamed textures' shape.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildTextureSeeds();
