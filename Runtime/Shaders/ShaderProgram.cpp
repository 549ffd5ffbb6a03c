/*
 * Picks, for a requested keyword set, the best fitting compiled variant of one shader stage and
 * has the device make its GPU program on first use. FindVariant looks in a hash cache under the
 * read lock; on a miss it takes the write lock, scores the variants, creates the winner's program
 * and caches the answer. Keyword sets the device could not serve go on an unsupported list that
 * the scoring consults. AddVariant changes the variant arrays without the lock, so filling has to
 * be over before other threads search.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Shaders/ShaderCompilerExtensions.h"

#include <xxhash.h>

#include <bit>
#include <climits>
#include <cstring>

namespace
{
constexpr uint32_t kKeywordHashSeed = 0x8f37154b;
// Must be a power of two: bucket counts are this number doubled or halved, and probing masks the
// hash with the count minus one.
constexpr size_t kMinCacheBuckets = 32;

ShaderKeywordSet AllBitsSet()
{
    ShaderKeywordSet set;
    for (uint64_t& word : set.words)
        word = ~uint64_t(0);
    return set;
}

// Marks a bucket without an entry. The set with no keywords could not do this, being an ordinary
// request; a set with all 256 bits on is therefore not usable as a key.
const ShaderKeywordSet kEmptyKey = AllBitsSet();

bool HasShadowKeyword(const ShaderKeywordSet& keywords)
{
    // Indices 5 to 7 give 0xFF & ~0x1F = 0xE0, all of it in word 0.
    constexpr uint64_t mask =
        ((uint64_t(1) << (kLastShadowKeyword + 1)) - 1) & ~((uint64_t(1) << kFirstShadowKeyword) - 1);
    return (keywords.words[0] & mask) != 0;
}

// One keyword the request lacks costs as much as 16 matches earn. For a request of {1, 2, 3}, a
// variant {1, 2} scores 2, one without keywords 0, and {1, 2, 3, 9} scores 3 - 16 = -13.
int Score(const ShaderKeywordSet& variant, const ShaderKeywordSet& requested)
{
    int matched = 0;
    int extra = 0;
    for (int w = 0; w < 4; ++w)
    {
        matched += std::popcount(variant.words[w] & requested.words[w]);
        extra += std::popcount(variant.words[w] & ~requested.words[w]);
    }
    return matched - 16 * extra;
}

} // namespace

namespace Tintwork
{
SubProgram::SubProgram(const core::string& shaderName, int32_t gpuProgramType, const dynamic_array<uint8_t>& blob,
                       dynamic_array<int32_t>* referencedNames, const ShaderKeywordSet& keywords)
    : m_Keywords(keywords), m_GpuProgramType(gpuProgramType), m_Blob(blob), m_Name(shaderName),
      m_ReferencedNames(referencedNames)
{
    // memset fills bytes, which gives -1 because the elements are one byte wide.
    std::memset(m_ChannelAssignments, -1, sizeof(m_ChannelAssignments));
}

SubProgram::~SubProgram()
{
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program != nullptr && GetGfxDevice() != nullptr)
        GetGfxDevice()->DestroyGpuProgram(program);
}

void SubProgram::CreateGpuProgram()
{
    if (GetGpuProgram() != nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;

    // The device works on a copy, taken over below only if it was rewritten and this call's
    // program was the one stored.
    GpuProgramParameters parameters = m_Parameters;
    GpuProgramCreationRecord record;
    record.name = m_Name;
    record.parameters = &parameters;
    record.channelAssignments = m_ChannelAssignments;
    std::memcpy(record.slotTable, m_InputSlots, sizeof(record.slotTable));
    record.extensionClaimed = ExtensionClaimsVariant(m_Keywords);
    GpuProgram* program = device->CreateGpuProgram(m_GpuProgramType, m_Blob, record);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device->SetGpuProgramName(program, record.name.c_str());
        std::memcpy(program->m_ChannelAssignments, m_ChannelAssignments, sizeof(m_ChannelAssignments));
    }

    // Another thread may have made one meanwhile: its program stands.
    GpuProgram* expected = nullptr;
    // The release half pairs with the acquire load in GetGpuProgram: a reader that sees the
    // pointer also sees the channel assignments copied above.
    if (!m_GpuProgram.compare_exchange_strong(expected, program, std::memory_order_acq_rel))
    {
        device->DestroyGpuProgram(program);
        return;
    }
    m_Name = record.name;
    if (m_ReferencedNames != nullptr)
        for (int32_t name : record.referencedNames)
            m_ReferencedNames->push_back(name);
    if (record.parametersRewritten)
        m_Parameters = parameters;
    if (record.channelMask != -1)
        m_ChannelMask = uint32_t(record.channelMask);
    if (program != nullptr)
    {
        // The blob is kept while there is no program, so that a later call can try again. Once
        // there is one, supported or not, GetName returns an empty string.
        m_Blob.clear_dealloc();
        m_Name = core::string();
    }
}
} // namespace Tintwork

ShaderProgram::ShaderProgram(MemLabel label, size_t reserve, int32_t stage)
    : m_Label(label), m_Variants(label), m_VariantKeywords(label), m_Unsupported(label), m_Stage(stage)
{
    m_Variants.reserve(reserve);
    m_VariantKeywords.reserve(reserve);
    m_Cache.buckets = dynamic_array<Bucket>(label);
    // Lookups need buckets from the start: with none, the mask of size minus one would wrap.
    CacheRebuild(kMinCacheBuckets);
}

ShaderProgram::~ShaderProgram()
{
    GfxDevice* device = GetGfxDevice();
    for (Tintwork::SubProgram* variant : m_Variants)
        if (device != nullptr)
            device->DestroySubProgram(variant);
        else
            // Without a device (gone at shutdown, or never made) nothing else frees it.
            CORVA_DELETE(variant, kMemShader);
}

void ShaderProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member, so it is copied out before the object holding it is destroyed.
        const MemLabel label = m_Label;
        CORVA_DELETE(this, label);
    }
}

// A variant without a program yet is kept and judged later by FindVariant. With no device or the
// null renderer, unsupported ones are kept as well. The cache is not emptied, so answers given
// earlier stand until ClearCache.
void ShaderProgram::AddVariant(Tintwork::SubProgram* variant)
{
    m_Filled = true;
    const GpuProgram* program = variant->GetGpuProgram();
    GfxDevice* device = GetGfxDevice();
    const bool headless = device == nullptr || device->GetRenderer() == kRendererNull;
    if (program != nullptr && !program->IsSupported() && !headless)
    {
        AddUnsupportedKeywordSet(variant->GetKeywords());
        if (device != nullptr)
            device->DestroySubProgram(variant);
        return;
    }
    // The two arrays run in parallel: entry i of both belongs to the same variant.
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->GetKeywords());
    if (HasShadowKeyword(variant->GetKeywords()))
        m_HasShadowVariants = true;
}

bool ShaderProgram::IsUnsupportedLocked(const ShaderKeywordSet& keywords) const
{
    for (const ShaderKeywordSet& set : m_Unsupported)
        if (set == keywords)
            return true;
    return false;
}

bool ShaderProgram::IsUnsupported(const ShaderKeywordSet& keywords) const
{
    ReadLockScope<ReadWriteSpinLock> scope(m_Lock);
    return IsUnsupportedLocked(keywords);
}

void ShaderProgram::AddUnsupportedLocked(const ShaderKeywordSet& keywords)
{
    if (!IsUnsupportedLocked(keywords))
        m_Unsupported.push_back(keywords);
}

void ShaderProgram::AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords)
{
    WriteLockScope<ReadWriteSpinLock> scope(m_Lock);
    AddUnsupportedLocked(keywords);
}

// A tie goes to the variant that comes first, as the score must be strictly higher. The
// unsupported list is searched only for a variant that would take the lead. Null means there are
// no variants or all are listed.
Tintwork::SubProgram* ShaderProgram::FindBestVariantLocked(const ShaderKeywordSet& requested) const
{
    Tintwork::SubProgram* best = nullptr;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const int score = Score(m_VariantKeywords[i], requested);
        if (score > bestScore && !IsUnsupportedLocked(m_VariantKeywords[i]))
        {
            bestScore = score;
            best = m_Variants[i];
        }
    }
    return best;
}

Tintwork::SubProgram* ShaderProgram::FindBestVariant(const ShaderKeywordSet& requested) const
{
    ReadLockScope<ReadWriteSpinLock> scope(m_Lock);
    return FindBestVariantLocked(requested);
}

Tintwork::SubProgram* ShaderProgram::FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet* failedOutput,
                                                 int& status)
{
    status = kVariantFound;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;

    // When the extension claims the request, a cached variant counts as a hit only if the
    // extension claims that variant's own keywords too.
    const bool extension = ExtensionHandlesStage(m_Stage) && ExtensionClaimsKeywords(requested);
    const uint32_t hash = Hash(requested);
    Tintwork::SubProgram* cached = nullptr;
    {
        // This scope must end before the write lock is requested, or the thread would wait for its
        // own read lock.
        ReadLockScope<ReadWriteSpinLock> scope(m_Lock);
        if (CacheFind(requested, hash, cached) &&
            (!extension || (cached != nullptr && ExtensionClaimsKeywords(cached->GetKeywords()))))
            return cached;
    }

    // The cache and the variant's program are changed under the write lock
    // alone, as selection may run on several threads.
    WriteLockScope<ReadWriteSpinLock> scope(m_Lock);
    // Another thread may have cached the answer between the two locks.
    const bool cachedBefore = CacheFind(requested, hash, cached);
    if (cachedBefore && (!extension || (cached != nullptr && ExtensionClaimsKeywords(cached->GetKeywords()))))
        return cached;
    // A null result is cached like any other, so the fruitless search is not repeated.
    Tintwork::SubProgram* variant = FindBestVariantLocked(requested);
    if (variant != nullptr)
    {
        variant->CreateGpuProgram();
        const GpuProgram* program = variant->GetGpuProgram();
        GfxDevice* device = GetGfxDevice();
        const bool usable = (program != nullptr && program->IsSupported()) ||
                            (device != nullptr && device->GetRenderer() == kRendererNull);
        if (!usable)
        {
            // The failure is not cached. With failedOutput given, the variant's own set is listed
            // too, so the next search passes over it to the next best; the variant is still
            // returned, with its status.
            AddUnsupportedLocked(requested);
            if (failedOutput != nullptr)
            {
                AddUnsupportedLocked(variant->GetKeywords());
                *failedOutput = variant->GetKeywords();
            }
            status = kVariantUnsupported;
            return variant;
        }
    }
    // A hit the extension test refused keeps its one entry.
    if (cachedBefore)
        CacheReplace(requested, hash, variant);
    else
        CacheInsert(requested, hash, variant);
    return variant;
}

void ShaderProgram::RemoveUnsupportedVariants(const dynamic_array<ShaderKeywordSet>& unsupported)
{
    WriteLockScope<ReadWriteSpinLock> scope(m_Lock);
    // Buckets point at variants about to be destroyed, so the cache goes first.
    CacheEraseAll();
    GfxDevice* device = GetGfxDevice();
    for (size_t i = 0; i < m_Variants.size();)
    {
        bool listed = false;
        for (const ShaderKeywordSet& set : unsupported)
            listed = listed || set == m_VariantKeywords[i];
        if (!listed)
        {
            ++i;
            continue;
        }
        if (device != nullptr)
            device->DestroySubProgram(m_Variants[i]);
        // The last variant takes the freed place.
        m_Variants[i] = m_Variants.back();
        // The keywords move along to keep the arrays parallel, and i stays to test the variant
        // moved in. Removing B from A B C D leaves A D C, which can change who wins a tie.
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_Variants.pop_back();
        m_VariantKeywords.pop_back();
    }
}

void ShaderProgram::ClearCache()
{
    WriteLockScope<ReadWriteSpinLock> scope(m_Lock);
    CacheEraseAll();
}

uint32_t ShaderProgram::Hash(const ShaderKeywordSet& keywords)
{
    return XXH32(keywords.words, sizeof(keywords.words), kKeywordHashSeed);
}

// The step grows by one each time: with 32 buckets and a start of 30, the search visits 30, 31, 1,
// 4, 8. For a power of two this reaches every bucket once. A deleted bucket does not end the
// search, since the key may have been placed beyond it.
const ShaderProgram::Bucket* ShaderProgram::CacheFindBucket(const ShaderKeywordSet& key, uint32_t hash) const
{
    const size_t mask = m_Cache.buckets.size() - 1;
    size_t index = hash & mask;
    for (size_t step = 1; step <= m_Cache.buckets.size(); ++step)
    {
        const Bucket& bucket = m_Cache.buckets[index];
        if (!bucket.deleted && bucket.hash == hash && bucket.key == key)
            return &bucket;
        if (!bucket.deleted && bucket.key == kEmptyKey)
            return nullptr;
        index = (index + step) & mask;
    }
    return nullptr;
}

// The return value tells a cached null from a miss, which leaves value untouched.
bool ShaderProgram::CacheFind(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram*& value) const
{
    const Bucket* bucket = CacheFindBucket(key, hash);
    if (bucket != nullptr)
        value = bucket->value;
    return bucket != nullptr;
}

void ShaderProgram::CacheReplace(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram* value)
{
    if (const Bucket* bucket = CacheFindBucket(key, hash))
        const_cast<Bucket*>(bucket)->value = value;
}

// The key must not be in the cache yet, as no check is made. With 32 buckets the 16th live entry
// still fits, (15 + 1) * 2 = 32, and the 17th doubles the count to 64.
void ShaderProgram::CacheInsert(const ShaderKeywordSet& key, uint32_t hash, Tintwork::SubProgram* value)
{
    size_t count = m_Cache.buckets.size();
    // Shrink after deletions while under a fifth is live; grow before the
    // insertion would pass half.
    if (m_Cache.used != m_Cache.live)
    {
        while (count > kMinCacheBuckets && m_Cache.live * 5 < count)
            count /= 2;
    }
    while ((m_Cache.live + 1) * 2 > count)
        count *= 2;
    // Deleted buckets count towards the half too. After 16 entries in 32 buckets are erased, the
    // next insertion rebuilds at 32 and so turns them back into empty ones.
    if (count != m_Cache.buckets.size() || (m_Cache.used + 1) * 2 > count)
        CacheRebuild(count);

    const size_t mask = m_Cache.buckets.size() - 1;
    size_t index = hash & mask;
    // The loop needs no bound because at least half of the buckets are empty here.
    for (size_t step = 1;; ++step)
    {
        Bucket& bucket = m_Cache.buckets[index];
        if (!bucket.deleted && bucket.key == kEmptyKey)
        {
            bucket = Bucket{key, hash, value, false};
            ++m_Cache.live;
            ++m_Cache.used;
            return;
        }
        index = (index + step) & mask;
    }
}

void ShaderProgram::CacheRebuild(size_t bucketCount)
{
    dynamic_array<Bucket> old(std::move(m_Cache.buckets));
    m_Cache.buckets = dynamic_array<Bucket>(m_Label);
    m_Cache.buckets.resize(bucketCount, Bucket{kEmptyKey, Hash(kEmptyKey), nullptr, false}, true);
    m_Cache.live = 0;
    m_Cache.used = 0;
    const size_t mask = bucketCount - 1;
    for (const Bucket& bucket : old)
    {
        // Dropping deleted entries makes used equal live again, and the stored hash spares hashing
        // the keys anew.
        if (bucket.deleted || bucket.key == kEmptyKey)
            continue;
        size_t index = bucket.hash & mask;
        for (size_t step = 1; !(m_Cache.buckets[index].key == kEmptyKey); ++step)
            index = (index + step) & mask;
        m_Cache.buckets[index] = bucket;
        ++m_Cache.live;
        ++m_Cache.used;
    }
}

// Buckets are marked, not emptied, and used stays. The difference from live tells the next
// CacheInsert that it may shrink the table.
void ShaderProgram::CacheEraseAll()
{
    for (Bucket& bucket : m_Cache.buckets)
        if (!bucket.deleted && !(bucket.key == kEmptyKey))
            bucket.deleted = true;
    m_Cache.live = 0;
}
