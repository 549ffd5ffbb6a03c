#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Outside bytes after one mode byte (bits 0-1: 0 a procedural material, 1 a
// procedural texture, 2 or 3 one input record; bit 2: the byte-swapped
// reader; bit 3: the type-tree reader under the class's own layout) are read
// and loaded, then written: nothing crashes or reads past the data, what a
// reader keeps has the stored sizes and corrected values, and what was
// written reads back and writes the same bytes again.
namespace proceduralfuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

template <class T> void CheckExact(const dynamic_array<T>& array)
{
    Check(array.capacity() == array.size());
}

inline void CheckInput(const SubstanceInput& input)
{
    CheckExact(input.componentLabels);
    CheckExact(input.enumValues);
    Check((input.flags & (kSubstanceInputHint | kSubstanceInputDirty)) == kSubstanceInputDirty);
}

// Reads the value (an object through its virtual transfer, a record as the
// root field) with the reader the mode chooses.
template <class T> void ReadWithMode(T& value, uint8_t mode, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cacher(bytes);
    auto run = [&](auto& reader)
    {
        if constexpr (std::is_base_of_v<Object, T>)
            value.VirtualTransfer(reader);
        else
            reader.Transfer(value, "Base");
    };
    if ((mode & 8) != 0)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, kNoTransferOptions);
        if constexpr (std::is_base_of_v<Object, T>)
            value.VirtualTransfer(builder);
        else
        {
            T layout;
            builder.Transfer(layout, "Base");
        }
        TypeTreeConvertingReader reader;
        const TransferOptionFlags flags = (mode & 4) != 0 ? kTransferSwapEndianness : kNoTransferOptions;
        reader.SetupRead(tree.Root(), 0, bytes.size(), flags, 0).Begin(cacher, 0, bytes.size());
        run(reader);
        reader.End();
    }
    else if ((mode & 4) != 0)
    {
        BinaryStreamReaderSwapped reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        run(reader);
        reader.GetCacheReader().End();
    }
    else
    {
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        run(reader);
        reader.GetCacheReader().End();
    }
}

template <class T> void Write(T& value, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    if constexpr (std::is_base_of_v<Object, T>)
        value.VirtualTransfer(writer);
    else
        writer.Transfer(value, "Base");
    writer.GetCacheWriter().CompleteWriting();
}

// Written bytes read back whole and write the same bytes again.
template <class T> void CheckRoundTrip(T& value, T& again)
{
    dynamic_array<uint8_t> first(kMemTempAlloc);
    Write(value, first);
    ReadWithMode(again, 0, first.data(), first.size());
    dynamic_array<uint8_t> second(kMemTempAlloc);
    Write(again, second);
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
}

template <class T> T* NewObject()
{
    Object* object = CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    Check(object != nullptr);
    object->Reset();
    return static_cast<T*>(object);
}

inline void CheckMaterial(const ProceduralMaterial& material)
{
    CheckExact(material.GetTextures());
    CheckExact(material.GetData().m_Inputs);
    for (const SubstanceInput& input : material.GetData().m_Inputs)
        CheckInput(input);
    Check((material.GetFlags() & (1u | kProceduralInputsChangedAtRunTime)) == 0);
}

inline void ExerciseMaterial(uint8_t mode, const uint8_t* data, size_t size)
{
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    ReadWithMode(*material, mode, data, size);
    CheckMaterial(*material);
    material->AfterLoad(0);
    ProceduralMaterial* again = NewObject<ProceduralMaterial>();
    CheckRoundTrip(*material, *again);
    DestroySingleObject(again);
    DestroySingleObject(material);
}

inline void ExerciseTexture(uint8_t mode, const uint8_t* data, size_t size)
{
    ProceduralTexture* texture = NewObject<ProceduralTexture>();
    ReadWithMode(*texture, mode, data, size);
    CheckExact(texture->GetBakedData());
    Check(uint32_t(texture->GetOutputInfo().format) <= 3);
    texture->AfterLoad(0);
    // The upload keeps the placeholder unless the baked bytes hold what they claim.
    const int32_t state = texture->GetOutputInfo().uploadState;
    Check(state == kSubstanceUploadPlaceholder || state == kSubstanceUploadBaked || state == kSubstanceUploadNone);
    uint8_t pixels[16 * 16 * 4];
    const TextureParameters& baked = texture->GetBakedParameters();
    if (baked.width > 0 && baked.height > 0 && baked.width <= 16 && baked.height <= 16)
        texture->CopyBakedPixels(pixels);
    ProceduralTexture* again = NewObject<ProceduralTexture>();
    CheckRoundTrip(*texture, *again);
    DestroySingleObject(again);
    DestroySingleObject(texture);
}

inline void ExerciseInput(uint8_t mode, const uint8_t* data, size_t size)
{
    SubstanceInput input;
    ReadWithMode(input, mode, data, size);
    CheckInput(input);
    SubstanceValue value;
    value.scalar[0] = 2.7f;
    input.ClampValue(value);
    SubstanceInput again;
    CheckRoundTrip(input, again);
}
} // namespace proceduralfuzz

inline void ExerciseProcedural(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const uint8_t mode = data[0];
    switch (mode & 3)
    {
    case 0:
        proceduralfuzz::ExerciseMaterial(mode, data + 1, size - 1);
        break;
    case 1:
        proceduralfuzz::ExerciseTexture(mode, data + 1, size - 1);
        break;
    default:
        proceduralfuzz::ExerciseInput(mode, data + 1, size - 1);
        break;
    }
}
