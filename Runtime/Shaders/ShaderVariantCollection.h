#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>

class Shader;

// One stored variant: its keywords, space-separated, and its pass type.
struct StoredShaderVariant
{
    core::string keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "ShaderVariant"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr uint64_t kMinimumStreamSize = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(keywords);
        TRANSFER(passType);
    }
};

// One stored shader with its variants.
struct StoredShaderVariants
{
    PPtr<Shader> shader;
    dynamic_array<StoredShaderVariant> variants{kMemShader};

    static const char* GetTypeString() { return "ShaderVariants"; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr uint64_t kMinimumStreamSize = 16;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(shader);
        TRANSFER(variants);
    }
};

// Shader variants to set up on the device before the first frame: per
// shader, keyword sets with the pass type (light mode) they are drawn with.
// Stored as a list of shaders, each with its variants' keyword texts.
class ShaderVariantCollection : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;
    };
    typedef std::map<PPtr<Shader>, dynamic_array<Variant>, std::less<PPtr<Shader>>,
                     stl_allocator<std::pair<const PPtr<Shader>, dynamic_array<Variant>>, kMemShader>>
        ShaderMap;

    ShaderVariantCollection(MemLabel label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    void Reset() override;

    // Applies every listed variant's passes once, each followed by a draw of
    // a degenerate triangle; the second call does nothing. A listed shader
    // that is missing is reported, the others are still warmed up.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp != 0; }

    ShaderMap m_Shaders;

    // A set's keyword names, space-separated in index order, and back.
    static core::string KeywordText(const ShaderKeywordSet& keywords);
    static ShaderKeywordSet KeywordSetOf(const core::string& text);

private:
    // Not saved: each collection is warmed up once per run.
    uint8_t m_WarmedUp = 0;
};

template <class TransferFunction> void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<StoredShaderVariants> stored(kMemTempAlloc);
    if (!transfer.IsReading())
        for (const auto& [shader, variants] : m_Shaders)
        {
            StoredShaderVariants& entry = stored.push_back();
            entry.shader = shader;
            for (const Variant& variant : variants)
            {
                StoredShaderVariant& record = entry.variants.push_back();
                record.keywords = KeywordText(variant.keywords);
                record.passType = variant.passType;
            }
        }
    transfer.Transfer(stored, "m_Shaders");
    if (transfer.IsReading())
    {
        m_Shaders.clear();
        for (const StoredShaderVariants& entry : stored)
        {
            dynamic_array<Variant>& variants = m_Shaders[entry.shader];
            for (const StoredShaderVariant& record : entry.variants)
            {
                Variant& variant = variants.push_back();
                variant.keywords = KeywordSetOf(record.keywords);
                variant.passType = record.passType;
            }
        }
    }
}

// Warms up the graphics settings' preloaded collections in list order; graphics
// start-up runs it once the device exists.
void WarmUpPreloadedShaders();
