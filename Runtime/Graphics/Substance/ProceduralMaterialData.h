#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Graphics/Substance/SubstanceCache.h"
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Graphics/Substance/SubstanceOutputInfo.h"

#include <atomic>
#include <cstdint>

class DiskCache;
class Image;
class SubstanceGenerationSystem;
class ProceduralMaterial;
struct SubstancePackageData;

// When a procedural material's textures are generated.
enum ProceduralLoadingBehavior : int32_t
{
    kProceduralGenerateOnRequest = 0,
    kProceduralGenerateAtLoad = 1,
    kProceduralUseBaked = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralGenerateAtLoadCached = 4,
    kProceduralGenerateOnRequestCached = 5,
};

// Bits of a procedural material's flags.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralAnimated = 0x4,
    kProceduralCloneNotSetUp = 0x8,
    kProceduralFixedSizeAndSeed = 0x20,
    kProceduralGenerationRequested = 0x40,
    kProceduralKeepLinkedData = 0x80,
    kProceduralTexturesReloaded = 0x200,
    kProceduralFailed = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralGenerating = 0x8000,
    kProceduralWroteCache = 0x10000,
    kProceduralInputsChangedAtRunTime = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralRegenerateAll = 0x80000,
};

// The kit's render handle of a batch of linked materials with the linked
// data it was made from. Counted: one reference per material data copy;
// the last one hands the record to the system.
struct SubstanceLinkedHandle
{
    void* linkedData = nullptr;
    void* renderHandle = nullptr;
    std::atomic<int32_t> references{1};
    // Materials of the batch whose outputs are not integrated yet.
    std::atomic<int32_t> generating{0};
    bool ownedByPackage = false;
    int32_t useCounter = 0;
    int32_t releaseIndex = 4;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// An image input of a material: the texture it reads and, once the
// generation side asked for it, that texture's decoded pixels.
struct SubstanceInputImage
{
    SubstanceInputImage() = default;
    SubstanceInputImage(const SubstanceInputImage& other);
    SubstanceInputImage& operator=(const SubstanceInputImage& other);
    ~SubstanceInputImage();

    void FreeImages();

    int32_t textureInstanceID = 0;
    // Owned, Substance label.
    Image* decodedImage = nullptr;
    uint8_t* pixelCopy = nullptr;
    size_t pixelCopySize = 0;
};

// The state of a procedural material that travels to the generation side:
// the material embeds one and every command carries its own copy.
class ProceduralMaterialData
{
public:
    ProceduralMaterialData();
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    // Every field; the target drops its references and takes the source's.
    void CopyFrom(const ProceduralMaterialData& other);
    // A copy for a command: the present marks tell which textures exist.
    void CopyFromMaterial(const ProceduralMaterial& material);
    void ReleaseRefs();

    SubstanceLinkedHandle* GetLinkedHandle() const { return m_LinkedHandle; }
    SubstancePackageData* GetPackage() const { return m_Package; }
    // Each takes a reference on the new record and drops the old one's.
    void SetLinkedHandle(SubstanceLinkedHandle* handle);
    void SetPackage(SubstancePackageData* package);

    // The output cache of cached loading behaviours (generation side).
    // Reading: true when every output was read; outputs takes what was read
    // and cached the package UIDs of those outputs; damaged files are
    // deleted. Writing: the outputs not read from the cache, once per run.
    bool TryLoadFromCache(DiskCache& cache, SubstanceOutputMap& outputs, std::set<uint32_t>& cached);
    void WriteToCache(DiskCache& cache, const SubstanceOutputMap& outputs, const std::set<uint32_t>& cached);

    // Generation side: the outputs from the cache, else from the kit for
    // what changed (everything for readable materials or 0x80000). True
    // when outputs were produced (or the data had failed); false when there
    // was nothing to compute. Kit refusals are posted as errors and do not
    // stop the rest.
    bool Generate(SubstanceGenerationSystem& system, SubstanceOutputMap& outputs);
    void ApplyInputs(SubstanceGenerationSystem& system, bool& any, int pass, std::set<uint32_t>& toGenerate);
    void SelectOutputs(SubstanceGenerationSystem& system, bool& any, int pass, std::set<uint32_t>& toGenerate,
                       const std::set<uint32_t>& cached);

    int32_t m_MaterialInstanceID = 0;
    core::string m_PrototypeName;
    uint32_t m_Flags = 0;
    dynamic_array<SubstanceInput> m_Inputs;
    dynamic_array<SubstanceInputImage> m_InputImages;
    dynamic_array<SubstanceOutputInfo> m_OutputInfos;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kProceduralGenerateAtLoad;

private:
    SubstanceLinkedHandle* m_LinkedHandle = nullptr;
    SubstancePackageData* m_Package = nullptr;
};
