/*
 * Creates each engine object in memory, sets its contents, serializes it once per byte order and
 * destroys it before the next is made. The three collection seeds share one loop, where the name
 * decides whether variants are added and which shader the last one refers to. The skybox follows
 * by the same steps, so the result holds eight entries, each little-endian one directly followed
 * by its big-endian twin.
 */
#include "tools/DataBuilder/ShaderVariantCollectionWriter.h"

#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

namespace
{
void AddVariant(ShaderVariantCollection& collection, int32_t shader, const char* keywords, int32_t passType)
{
    // Indexing by the shader reference gathers calls with the same ID into one list: the five
    // calls below give one shader four variants and another shader one.
    ShaderVariantCollection::Variant& variant = collection.m_Shaders[PPtr<Shader>(shader)].push_back();
    variant.keywords = ShaderVariantCollection::KeywordSetOf(core::string(keywords));
    variant.passType = passType;
}
} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildShaderVariantCollectionSeeds()
{
    // Instance IDs stand for the shaders; none of them is resolved here.
    constexpr int32_t kDefaultShader = 3001;
    constexpr int32_t kSecondShader = 3003;
    constexpr int32_t kNoShader = 3999;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const char* name : {"empty", "preloaded", "missing-shader"})
    {
        ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
            CreateObjectFromType(&TypeRecords::ShaderVariantCollection, 0, kMemBaseObject, kCreateObjectDefault));
        collection->Reset();
        const std::string seed = name;
        collection->SetName(seed.c_str());
        if (seed != "empty")
        {
            AddVariant(*collection, kDefaultShader, "", kPassForwardBase);
            AddVariant(*collection, kDefaultShader, "DIRECTIONAL SHADOWS_SCREEN", kPassForwardBase);
            AddVariant(*collection, kDefaultShader, "POINT", kPassForwardAdd);
            AddVariant(*collection, kDefaultShader, "SHADOWS_DEPTH", kPassShadowCaster);
            // "missing-shader" differs from "preloaded" in this reference and in its name, nothing
            // else.
            AddVariant(*collection, seed == "missing-shader" ? kNoShader : kSecondShader, "", kPassAlways);
        }
        for (bool bigEndian : {false, true})
            out.emplace_back(seed + (bigEndian ? "-big-endian" : ""),
                             WriteObjectStreamBytes(*collection, bigEndian));
        // Both byte orders are written from the live object, so it can go only after the loop; the
        // stored vectors hold their own bytes.
        DestroySingleObject(collection);
    }
    Skybox* skybox =
        static_cast<Skybox*>(CreateObjectFromType(&TypeRecords::Skybox, 0, kMemBaseObject, kCreateObjectDefault));
    skybox->Reset();
    skybox->SetEnabled(true);
    skybox->SetMaterialInstanceID(3101);
    for (bool bigEndian : {false, true})
        out.emplace_back(std::string("skybox") + (bigEndian ? "-big-endian" : ""),
                         WriteObjectStreamBytes(*skybox, bigEndian));
    DestroySingleObject(skybox);
    return out;
}
