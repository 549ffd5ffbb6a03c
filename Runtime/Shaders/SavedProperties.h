#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <map>

class ShaderPropertySheet;
class Texture;

// A saved texture property: scale and offset with the texture.
struct CorvaTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;
};

struct FastPropertyNameLess
{
    bool operator()(FastPropertyName a, FastPropertyName b) const { return a.index < b.index; }
};

// The saved form of a material's properties, as asset files hold it: values
// by name, which may or may not match the current shader. Colours are as
// stored (gamma space).
struct CorvaPropertySheet
{
    template <class T>
    using PropertyMap = std::map<FastPropertyName, T, FastPropertyNameLess,
                                 stl_allocator<std::pair<const FastPropertyName, T>, kMemShader>>;

    PropertyMap<CorvaTexEnv> m_TexEnvs;
    PropertyMap<float> m_Floats;
    PropertyMap<ColorRGBAf> m_Colors;
};

// Flattened records for writing.
struct SavedTexEnvRecord
{
    int32_t name;
    float scaleX, scaleY, offsetX, offsetY;
    int32_t texture;
};
struct SavedFloatRecord
{
    int32_t name;
    float value;
};
struct SavedColorRecord
{
    int32_t name;
    float r, g, b, a;
};
static_assert(sizeof(SavedTexEnvRecord) == 24 && sizeof(SavedFloatRecord) == 8 && sizeof(SavedColorRecord) == 20);

// Writes the saved values whose names the sheet has under the same kind
// (floats, colours into vectors, textures); the rest stay saved and unused.
void ApplySavedProperties(const CorvaPropertySheet& saved, ShaderPropertySheet& sheet);
// Adds every float, non-auxiliary vector and texture of the shader's default
// sheet that the saved form lacks (colours back in gamma space, a texture's
// scale and offset from its "_ST" vector); true when anything was added.
bool AddMissingSavedProperties(CorvaPropertySheet& saved, const ShaderPropertySheet& defaults);
// Adds the source's entries whose names the destination lacks.
void MergeSavedProperties(CorvaPropertySheet& destination, const CorvaPropertySheet& source);
// Each map flattened and sorted by the names' text (strcmp).
void SortSavedTexEnvs(const CorvaPropertySheet& saved, dynamic_array<SavedTexEnvRecord>& out);
void SortSavedFloats(const CorvaPropertySheet& saved, dynamic_array<SavedFloatRecord>& out);
void SortSavedColors(const CorvaPropertySheet& saved, dynamic_array<SavedColorRecord>& out);
