#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/SavedProperties.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The input is a material's saved properties as the material reader hands
// them over: names (of the shader's properties, of their "_ST"-style
// companions, of other kinds, or new), kinds and raw values (NaN and
// infinities included), in a colour space the input picks. They are added
// to, applied to and merged with the properties of a generated shader, and
// every result is checked: the sheet stays consistent and streams, nothing
// of the shader is lost, the written order is the names' text order.
namespace savedpropertiesexercise
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool AtEnd() const { return m_Position >= m_Size; }
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    uint32_t Word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

inline FastPropertyName Named(const std::string& text)
{
    FastPropertyName name;
    name.index = GetShaderPropertyId(text.c_str());
    return name;
}

// The shader's defaults: floats and vectors with and without the gamma
// mark, textures with their companions, a matrix and a buffer.
inline void BuildShaderDefaults(ShaderPropertySheet& defaults)
{
    defaults.SetFloat(Named("_Glossiness"), 0.5f);
    defaults.SetFloat(Named("_GammaValue"), 0.25f, ShaderPropertySheet::kSetColor);
    defaults.SetVector(Named("_Color"), Vector4f(1, 1, 1, 1), ShaderPropertySheet::kSetColor);
    defaults.SetVector(Named("_Params"), Vector4f(1, 2, 3, 4));
    ShaderTexturePropertyDesc desc;
    desc.defaultName = "white";
    defaults.AddTextureProperty(TexturePropertyNames(Named("_MainTex")), &desc);
    desc.declaredDimension = 4;
    desc.defaultName = "grey";
    defaults.AddTextureProperty(TexturePropertyNames(Named("_Cube")), &desc);
    defaults.SetTextureScaleOffset(TexturePropertyNames(Named("_DetailTex")), Vector2f(2, 3), Vector2f(0.5f, 0));
    defaults.SetMatrix(Named("_Matrix"), Matrix4x4f());
    defaults.SetBuffer(Named("_Buffer"), 3);
}

inline const char* const kKnownNames[] = {
    "_Glossiness", "_GammaValue", "_Color",  "_Params", "_MainTex", "_Cube", "_DetailTex", "_MainTex_ST",
    "_Cube_HDR",   "_Matrix",     "_Buffer", "",        "white",    "_Time", "<noninit>",  "_DetailTex_TexelSize"};

inline FastPropertyName ReadName(Reader& in)
{
    const uint8_t selector = in.Byte();
    if (selector < 128)
        return Named(kKnownNames[selector % std::size(kKnownNames)]);
    return Named("_Fuzz" + std::to_string(selector));
}

inline void CheckSheet(const ShaderPropertySheet& sheet)
{
    Check(sheet.GetKindStart(0) == 0);
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
        Check(sheet.GetKindStart(k) <= sheet.GetKindStart(k + 1));
    const size_t elementSize[] = {4, 16, 64, 32, 4};
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
        for (int i = sheet.GetKindStart(k); i < sheet.GetKindStart(k + 1); ++i)
        {
            const uint32_t d = sheet.GetDescriptor(i);
            Check(ShaderPropertySheet::GetDescriptorOffset(d) +
                      size_t(ShaderPropertySheet::GetDescriptorCount(d)) * elementSize[k] <=
                  sheet.GetValueSize());
            Check(sheet.FindProperty(sheet.GetName(i), ShaderPropertyKind(k)) == i);
            if (k == kShaderParamTexture)
            {
                const ShaderTextureValue value = sheet.GetTextureValue(i);
                const int vectors = sheet.GetKindStart(2) - sheet.GetKindStart(1);
                for (int32_t auxiliary : {value.scaleOffsetIndex, value.texelSizeIndex, value.hdrIndex})
                    Check(auxiliary >= -1 && auxiliary < vectors);
            }
        }
    // The stream form reads back to the same hashes.
    std::vector<uint32_t> stream(sheet.GetStreamSize() / 4 + 1);
    ShaderPropertySheet copy(kMemShader, sheet);
    copy.ComputeHash();
    copy.WriteToStream(reinterpret_cast<uint8_t*>(stream.data()));
    ShaderPropertySheet read(kMemShader);
    Check(read.ReadFromStream(reinterpret_cast<uint8_t*>(stream.data()), copy.GetStreamSize()));
    read.ComputeHash();
    Check(read.GetValueHash() == copy.GetValueHash() && read.GetLayoutHash() == copy.GetLayoutHash());
}

template <class Record> void CheckSorted(const dynamic_array<Record>& records, size_t count)
{
    Check(records.size() == count);
    for (size_t i = 1; i < records.size(); ++i)
    {
        FastPropertyName a, b;
        a.index = records[i - 1].name;
        b.index = records[i].name;
        Check(std::strcmp(a.GetName(), b.GetName()) <= 0);
    }
}

inline void ReadSaved(Reader& in, CorvaPropertySheet& saved, int records)
{
    for (int r = 0; r < records && !in.AtEnd(); ++r)
    {
        const uint8_t kind = in.Byte() % 3;
        const FastPropertyName name = ReadName(in);
        if (kind == 0)
            saved.m_Floats[name] = in.Float();
        else if (kind == 1)
            saved.m_Colors[name] = ColorRGBAf{in.Float(), in.Float(), in.Float(), in.Float()};
        else
        {
            CorvaTexEnv texEnv;
            texEnv.m_Scale = Vector2f(in.Float(), in.Float());
            texEnv.m_Offset = Vector2f(in.Float(), in.Float());
            // No object lives under these identifiers: they resolve to none.
            texEnv.m_Texture = PPtr<Texture>(int32_t(in.Word() & 0x7FFFFF) * 2 + 0x40000000);
            saved.m_TexEnvs[name] = texEnv;
        }
    }
}
} // namespace savedpropertiesexercise

// colourSpace is set through the callback (the caller owns the player settings).
template <class SetColorSpace>
void ExerciseSavedProperties(const uint8_t* data, size_t size, SetColorSpace setColorSpace)
{
    using namespace savedpropertiesexercise;
    Reader in(data, size);
    setColorSpace(int32_t(in.Byte() % 2));
    ShaderPropertySheet defaults(kMemShader);
    BuildShaderDefaults(defaults);

    CorvaPropertySheet saved;
    ReadSaved(in, saved, in.Byte());
    CorvaPropertySheet other;
    ReadSaved(in, other, 16);

    // As a material copied from another builds its properties.
    MergeSavedProperties(saved, other);
    for (const auto& entry : other.m_Floats)
        Check(saved.m_Floats.count(entry.first) == 1);
    auto entries = [&saved] { return saved.m_Floats.size() + saved.m_Colors.size() + saved.m_TexEnvs.size(); };
    const size_t before = entries();
    const bool added = AddMissingSavedProperties(saved, defaults);
    Check(added == (entries() > before));
    Check(!AddMissingSavedProperties(saved, defaults));
    for (int i = 0; i < defaults.GetPropertyCount(); ++i)
    {
        const FastPropertyName name = defaults.GetName(i);
        if (i < defaults.GetKindStart(1))
            Check(saved.m_Floats.count(name) == 1);
        else if (i < defaults.GetKindStart(2) && (defaults.GetDescriptor(i) & ShaderPropertySheet::kAuxiliaryFlag) == 0)
            Check(saved.m_Colors.count(name) == 1);
        else if (i >= defaults.GetKindStart(3) && i < defaults.GetKindStart(4))
            Check(saved.m_TexEnvs.count(name) == 1);
    }

    ShaderPropertySheet sheet(kMemShader, defaults);
    ApplySavedProperties(saved, sheet);
    // Applying adds nothing: the layout is the shader's.
    Check(sheet.GetPropertyCount() == defaults.GetPropertyCount());
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        Check(sheet.GetName(i) == defaults.GetName(i));
    CheckSheet(sheet);

    dynamic_array<SavedFloatRecord> floats(kMemTempAlloc);
    SortSavedFloats(saved, floats);
    CheckSorted(floats, saved.m_Floats.size());
    dynamic_array<SavedColorRecord> colors(kMemTempAlloc);
    SortSavedColors(saved, colors);
    CheckSorted(colors, saved.m_Colors.size());
    dynamic_array<SavedTexEnvRecord> texEnvs(kMemTempAlloc);
    SortSavedTexEnvs(saved, texEnvs);
    CheckSorted(texEnvs, saved.m_TexEnvs.size());
}
