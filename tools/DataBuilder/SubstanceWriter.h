#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Object;
class ProceduralMaterial;
class ProceduralTexture;
class SerializedFileWriter;
class SubstanceArchive;
class Texture2D;
class TypeTree;

// The fixture objects: a package whose assembly holds the material's graph;
// a material of the package with an enum input, an image input reading the
// given texture (may be null), a float input and two output textures; a
// texture of 4 x 4 RGBA32 baked data with its mips. The caller destroys them.
struct SubstanceFixture
{
    SubstanceArchive* archive = nullptr;
    ProceduralMaterial* material = nullptr;
    ProceduralTexture* textures[2] = {nullptr, nullptr};
};
SubstanceArchive* MakeFixtureSubstanceArchive(const char* name);
ProceduralTexture* MakeFixtureProceduralTexture(const char* name, bool baked);
SubstanceFixture MakeSubstanceFixture(Texture2D* imageInput);
void DestroySubstanceFixture(SubstanceFixture& fixture);

// Adds the fixture's objects to a file under consecutive identifiers from
// firstIdentifier: the package, the material, then its textures.
void AddSubstanceFixture(SerializedFileWriter& file, const SubstanceFixture& fixture, int64_t firstIdentifier);

// The seeds of the procedural fuzz target by file name. Each begins with
// the target's mode byte (bits 0-1 the class: 0 material, 1 texture, 2 one
// input record; bit 2 the byte-swapped reader, bit 3 the type-tree reader),
// then the stored bytes in the order the reader expects.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSubstanceSeeds();
