/*
 * Feeds one input buffer to two kinds of stored object, a shader variant collection and a skybox,
 * and aborts when a rule breaks. Each pass reads the bytes into a new object in one byte order,
 * inspects what arrived, writes it out, reads that into a second new object and compares the two
 * writings. Only the first read follows the Reader parameter; the second is always
 * BinaryStreamReader, the counterpart of BinaryStreamWriter.
 */
#pragma once

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Outside bytes as a stored shader variant collection and as a stored
// skybox component, read in both byte orders: whatever the bytes, the
// collection holds no more shaders and variants than the input could carry,
// every variant's keywords turn back into text, the skybox's material
// resolves or is missing, and what each writes reads back to the same bytes.
namespace variantcollectionfuzz
{
// Unlike assert, which NDEBUG removes, this ends the run in every build type.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline ShaderVariantCollection* NewCollection()
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectFromType(&TypeRecords::ShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault));
    collection->Reset();
    return collection;
}

// The sizes are compared first, so memcmp never runs past the shorter array.
inline void CheckSameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    Check(a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0);
}

template <class T> T* New(const TypeRecord& type)
{
    T* object = static_cast<T*>(CreateObjectFromType(&type, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

inline dynamic_array<uint8_t> Write(Object& collection)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    collection.VirtualTransfer(writer);
    // Writing must be completed before the array is returned, so that the caller gets all of the
    // output.
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

template <class Reader> void Read(Object& collection, const dynamic_array<uint8_t>& bytes)
{
    // The reader takes a non-const array. The same input array serves all four passes, so a read
    // must leave it unchanged.
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, collection.GetInstanceID(), collection.GetMemoryLabel());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    collection.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

template <class Reader> void ReadAndUse(const dynamic_array<uint8_t>& bytes)
{
    ShaderVariantCollection* collection = NewCollection();
    Read<Reader>(*collection, bytes);
    size_t variants = 0;
    for (const auto& [shader, list] : collection->m_Shaders)
    {
        variants += list.size();
        // The text is dropped: the conversion itself is what is exercised, on keywords that came
        // straight from the input.
        for (const ShaderVariantCollection::Variant& variant : list)
            ShaderVariantCollection::KeywordText(variant.keywords);
    }
    // A stored shader takes 16 bytes at least, a variant 8.
    Check(collection->m_Shaders.size() * 16 <= bytes.size() + 16);
    // The sum runs over all shaders, so many lists cannot pass the limit together: 40 input bytes
    // allow at most 5 variants in total.
    Check(variants * 8 <= bytes.size());
    const dynamic_array<uint8_t> written = Write(*collection);
    ShaderVariantCollection* again = NewCollection();
    Read<BinaryStreamReader>(*again, written);
    CheckSameBytes(written, Write(*again));
    DestroySingleObject(again);
    DestroySingleObject(collection);
}

template <class Reader> void ReadSkybox(const dynamic_array<uint8_t>& bytes)
{
    Skybox* skybox = New<Skybox>(TypeRecords::Skybox);
    Read<Reader>(*skybox, bytes);
    Material* material = ResolveSkyComponentMaterial(*skybox);
    // The rule holds in one direction only: a resolved material needs a nonzero id, but a nonzero
    // id may well resolve to nothing.
    Check(material == nullptr || skybox->GetMaterialInstanceID() != 0);
    const dynamic_array<uint8_t> written = Write(*skybox);
    Skybox* again = New<Skybox>(TypeRecords::Skybox);
    Read<BinaryStreamReader>(*again, written);
    // The fields are compared as well as the bytes: a field the writer left out would still give
    // two equal writings.
    Check(again->GetMaterialInstanceID() == skybox->GetMaterialInstanceID());
    Check(again->GetEnabled() == skybox->GetEnabled());
    CheckSameBytes(written, Write(*again));
    DestroySingleObject(again);
    DestroySingleObject(skybox);
}

inline void ExerciseShaderVariantCollection(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    // Swapping makes the same bytes a different input: a four-byte 01 00 00 00 is 1 in one order
    // and 16777216 in the other.
    ReadAndUse<BinaryStreamReader>(bytes);
    ReadAndUse<BinaryStreamReaderSwapped>(bytes);
    ReadSkybox<BinaryStreamReader>(bytes);
    ReadSkybox<BinaryStreamReaderSwapped>(bytes);
}
} // namespace variantcollectionfuzz
