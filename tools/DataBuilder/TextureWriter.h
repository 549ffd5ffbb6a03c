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

// The seeds of the texture fuzz target by file name: the stored form of each
// texture class (2D ones in both byte orders, files of the other order end
// in "-big-endian"), a streamed 2D texture, and a resource file whose first
// words give the streamed textures' shape.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildTextureSeeds();
