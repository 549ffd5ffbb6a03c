/*
 * Moves material property values between the saved maps, which are keyed by name index, and a
 * ShaderPropertySheet, which groups its properties by kind. One direction writes saved values into
 * properties the sheet already declares. The other fills gaps in the saved maps from a shader's
 * defaults, and merging fills them from a second saved form; in both, an entry already present
 * wins. The sort functions flatten the maps into plain records and reorder them, because the maps
 * iterate by index and not by text.
 */
#include "Runtime/Shaders/SavedProperties.h"

#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// A record carries only the name's index, so the comparator rebuilds a FastPropertyName from it to
// reach the text.
template <class Record> void SortByNameText(dynamic_array<Record>& records)
{
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b)
              {
                  FastPropertyName nameA, nameB;
                  nameA.index = a.name;
                  nameB.index = b.name;
                  return std::strcmp(nameA.GetName(), nameB.GetName()) < 0;
              });
}

// Map insertion does nothing when the key is present, so the destination's value survives: {A = 1}
// merged with {A = 2, B = 3} ends as {A = 1, B = 3}.
template <class Map> void MergeMissing(Map& destination, const Map& source)
{
    for (const auto& entry : source)
        destination.insert(entry);
}
} // namespace

void ApplySavedProperties(const CorvaPropertySheet& saved, ShaderPropertySheet& sheet)
{
    for (const auto& [name, value] : saved.m_Floats)
        if (sheet.FindProperty(name, kShaderParamFloat) >= 0)
            sheet.SetFloat(name, value, 0);
    for (const auto& [name, color] : saved.m_Colors)
        if (sheet.FindProperty(name, kShaderParamVector) >= 0)
            sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a), 0);
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
    {
        if (sheet.FindProperty(name, kShaderParamTexture) < 0)
            continue;
        const Texture* texture = texEnv.m_Texture;
        sheet.SetTextureWithScaleOffset(TexturePropertyNames(name), texture, texEnv.m_Scale, texEnv.m_Offset);
    }
}

bool AddMissingSavedProperties(CorvaPropertySheet& saved, const ShaderPropertySheet& defaults)
{
    bool added = false;
    // A kind's properties are contiguous and end where the next kind starts: with starts 3 and 5
    // the loop visits 3 and 4. The second member of emplace's result is true only for a real
    // insertion, so names already saved leave the flag alone.
    for (int i = defaults.GetKindStart(kShaderParamFloat); i < defaults.GetKindStart(kShaderParamFloat + 1); ++i)
        added |= saved.m_Floats.emplace(defaults.GetName(i), defaults.GetFloat(i)).second;
    for (int i = defaults.GetKindStart(kShaderParamVector); i < defaults.GetKindStart(kShaderParamVector + 1); ++i)
    {
        // Texture companions are made from the texture, never saved.
        if ((defaults.GetDescriptor(i) & ShaderPropertySheet::kAuxiliaryFlag) != 0)
            continue;
        const Vector4f v = defaults.GetVector(i);
        added |= saved.m_Colors.emplace(defaults.GetName(i), ColorRGBAf{v.x, v.y, v.z, v.w}).second;
    }
    for (int i = defaults.GetKindStart(kShaderParamTexture); i < defaults.GetKindStart(kShaderParamTexture + 1); ++i)
    {
        // Testing first means the emplace below always inserts, which is why the flag is then set
        // without looking at its result.
        if (saved.m_TexEnvs.count(defaults.GetName(i)) != 0)
            continue;
        CorvaTexEnv texEnv;
        const ShaderTextureValue value = defaults.GetTextureValue(i);
        // A negative index means the texture has no such vector, and the entry keeps scale (1, 1)
        // and offset (0, 0). A vector (2, 3, 0.5, 0) gives scale (2, 3) and offset (0.5, 0).
        if (const int vector = defaults.GetAuxiliaryVector(value.scaleOffsetIndex); vector >= 0)
        {
            const Vector4f st = defaults.GetVector(vector);
            texEnv.m_Scale = Vector2f(st.x, st.y);
            texEnv.m_Offset = Vector2f(st.z, st.w);
        }
        // The texture reference stays default-constructed; only scale and offset come from the
        // default sheet.
        saved.m_TexEnvs.emplace(defaults.GetName(i), texEnv);
        added = true;
    }
    return added;
}

void MergeSavedProperties(CorvaPropertySheet& destination, const CorvaPropertySheet& source)
{
    MergeMissing(destination.m_Floats, source.m_Floats);
    MergeMissing(destination.m_Colors, source.m_Colors);
    MergeMissing(destination.m_TexEnvs, source.m_TexEnvs);
}

void SortSavedTexEnvs(const CorvaPropertySheet& saved, dynamic_array<SavedTexEnvRecord>& out)
{
    out.clear();
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
        out.push_back(SavedTexEnvRecord{name.index, texEnv.m_Scale.x, texEnv.m_Scale.y, texEnv.m_Offset.x,
                                        texEnv.m_Offset.y, texEnv.m_Texture.GetInstanceID()});
    SortByNameText(out);
}

void SortSavedFloats(const CorvaPropertySheet& saved, dynamic_array<SavedFloatRecord>& out)
{
    out.clear();
    for (const auto& [name, value] : saved.m_Floats)
        out.push_back(SavedFloatRecord{name.index, value});
    SortByNameText(out);
}

void SortSavedColors(const CorvaPropertySheet& saved, dynamic_array<SavedColorRecord>& out)
{
    out.clear();
    for (const auto& [name, color] : saved.m_Colors)
        out.push_back(SavedColorRecord{name.index, color.r, color.g, color.b, color.a});
    SortByNameText(out);
}
