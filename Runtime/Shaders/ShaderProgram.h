#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <atomic>
#include <cstdint>

class GpuProgram;
class Shader;
struct ShaderPassContext;

// Keyword indices of the shadow keywords, whose variants a pass records.
constexpr int kFirstShadowKeyword = 5;
constexpr int kLastShadowKeyword = 7;

constexpr int kVertexChannelAssignmentCount = 32;

namespace Tintwork
{
// One compiled variant of a stage, for one keyword set.
class SubProgram
{
public:
    SubProgram(const core::string& shaderName, int32_t gpuProgramType, const dynamic_array<uint8_t>& blob,
               dynamic_array<int32_t>* referencedNames, const ShaderKeywordSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Makes the device's program when there is none yet; safe to race.
    void CreateGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    const dynamic_array<uint8_t>& GetBlob() const { return m_Blob; }
    const core::string& GetName() const { return m_Name; }

    GpuProgramParameters m_Parameters;
    // Vertex input channels the program reads.
    uint32_t m_ChannelMask = 1;
    // One source channel per vertex component, -1 for none.
    int8_t m_ChannelAssignments[kVertexChannelAssignmentCount];
    // A Metal vertex program's attribute location per engine channel, -1
    // for a channel it does not read.
    int32_t m_InputSlots[kGpuProgramSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

private:
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_Blob;
    core::string m_Name;
    dynamic_array<int32_t>* m_ReferencedNames;
};
} // namespace Tintwork

// What FindVariant says beside the variant.
enum ShaderVariantStatus
{
    kVariantFound = 0,
    kVariantUnsupported = 2
};

// The variants of one stage of a pass, chosen by keyword set.
class ShaderProgram
{
public:
    ShaderProgram(MemLabel label, size_t reserve, int32_t stage);
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the program when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership; a variant whose program the device refused is
    // destroyed and its keyword set recorded as unsupported.
    void AddVariant(Tintwork::SubProgram* variant);
    Tintwork::SubProgram* FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet* failedOutput, int& status);
    Tintwork::SubProgram* FindBestVariant(const ShaderKeywordSet& requested) const;
    // The same with the lock held by the caller.
    Tintwork::SubProgram* FindBestVariantLocked(const ShaderKeywordSet& requested) const;
    void AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords);
    // Empties the cache and removes the variants whose own sets are in the list.
    void RemoveUnsupportedVariants(const dynamic_array<ShaderKeywordSet>& unsupported);
    bool IsUnsupported(const ShaderKeywordSet& keywords) const;

    size_t GetVariantCount() const { return m_Variants.size(); }
    Tintwork::SubProgram* GetVariant(size_t index) const { return m_Variants[index]; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_Unsupported; }
    ReadWriteSpinLock& GetLock() const { return m_Lock; }
    bool IsFilled() const { return m_Filled; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int32_t GetStage() const { return m_Stage; }
    int32_t m_GpuProgramID = -1;

    // The cache's bucket count and live entries.
    size_t GetCacheBucketCount() const { return m_Cache.buckets.size(); }
    size_t GetCacheEntryCount() const { return m_Cache.live; }
    // Empties the cache.
    void ClearCache();

private:
    struct Bucket
    {
        ShaderKeywordSet key;
        uint32_t hash;
        Tintwork::SubProgram* value;
        bool deleted;
    };
    struct Cache
    {
        dynamic_array<Bucket> buckets;
        size_t live = 0;
        size_t used = 0; // live and deleted
    };
    static uint32_t Hash(const ShaderKeywordSet& keywords);
    const Bucket* CacheFindBucket(const ShaderKeywordSet& key, uint32_t hash) const;
    bool CacheFind(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram*& value) const;
    // Under the write lock: the value of a key already in the cache.
    void CacheReplace(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram* value);
    void CacheInsert(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram* value);
    void CacheRebuild(size_t bucketCount);
    void CacheEraseAll();
    bool IsUnsupportedLocked(const ShaderKeywordSet& keywords) const;
    void AddUnsupportedLocked(const ShaderKeywordSet& keywords);

    MemLabel m_Label;
    std::atomic<int> m_RefCount{1};
    dynamic_array<Tintwork::SubProgram*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    Cache m_Cache;
    dynamic_array<ShaderKeywordSet> m_Unsupported;
    // Guards the unsupported list, the variants' GPU programs and the cache.
    mutable ReadWriteSpinLock m_Lock;
    int32_t m_Stage;
    bool m_Filled = false;
    bool m_HasShadowVariants = false;
};
