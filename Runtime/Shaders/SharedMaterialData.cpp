/*
 * Copies, recycles and applies material records. CreateCopy places a record and its property
 * sheet's arrays in one block; DestroyReleased parks such a block in a small static array of
 * slots, and a later CreateCopy of the same size refills it through CopyIntoKept instead of
 * allocating. The slots are the state that threads share here, and each handover is a single
 * atomic exchange. Tag overrides are kept sorted so that they can be searched by bisection, and
 * ApplyPass lends the record's keywords to the context for one pass.
 */
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <atomic>
#include <cstring>

SharedMaterialData::SharedMaterialData(MemLabel label)
    : ThreadSharedObject(label), properties(label), disabledPasses(label), tagOverrides(label)
{
}

// Flag bits other than the three named ones are dropped. m_BlockBytes is not taken over: it stays
// 0 until CreateCopy sets it, so a copy made directly through this constructor is never kept for
// reuse.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& source, void* sheetStorage)
    : ThreadSharedObject(source.GetMemoryLabel()), shader(source.shader), properties(source.GetMemoryLabel()),
      keywords(source.keywords), shadowCasterHash(source.shadowCasterHash), stateHash(source.stateHash),
      flags(uint8_t(source.flags & (kValid | kInstancing | kStale))), owner(source.owner),
      disabledPasses(source.disabledPasses.get_memory_label()), tagOverrides(source.GetMemoryLabel())
{
    if (sheetStorage != nullptr)
        properties.CopyFromInStorage(source.properties, sheetStorage);
    else
        properties.CopyFrom(source.properties);
    disabledPasses.assign(source.disabledPasses.begin(), source.disabledPasses.end());
    tagOverrides.assign(source.tagOverrides.begin(), source.tagOverrides.end());
}

SharedMaterialData::~SharedMaterialData() = default;

namespace
{
constexpr size_t kSharedDataBlockAlignment = 16;
// Rounded up to a multiple of 16 so that the sheet storage right behind the record starts aligned;
// a record of 200 bytes would take 208.
constexpr size_t kSharedDataRecordBytes =
    (sizeof(SharedMaterialData) + kSharedDataBlockAlignment - 1) & ~(kSharedDataBlockAlignment - 1);

// Released copies kept for reuse, one per slot, the slot picked by the
// block's size. A copy moves in or out by one atomic step, so a taker owns
// what it takes.
constexpr size_t kKeptSharedDataCopies = 8;
std::atomic<SharedMaterialData*> s_KeptSharedDataCopies[kKeptSharedDataCopies];

// Different sizes can share a slot: 480 bytes gives 30 % 8 = 6 and 608 bytes gives 38 % 8 = 6.
// Whoever takes a copy must therefore compare its m_BlockBytes.
std::atomic<SharedMaterialData*>& KeptSharedDataSlot(size_t bytes)
{
    return s_KeptSharedDataCopies[(bytes / kSharedDataBlockAlignment) % kKeptSharedDataCopies];
}

// The first entry whose tag is not below the given one, or end(). It may hold another tag, so
// callers compare it; it is also the place where an insert keeps the order.
SharedMaterialData::TagOverride* FindTag(dynamic_array<SharedMaterialData::TagOverride>& tags, ShaderTagID tag)
{
    return std::lower_bound(tags.begin(), tags.end(), tag,
                            [](const SharedMaterialData::TagOverride& entry, ShaderTagID id)
                            { return entry.first < id; });
}
} // namespace

// Requires that this block has exactly the size the source needs, since the sheet is written
// behind the record at the same offset CreateCopy uses.
[[gnu::always_inline]] inline void SharedMaterialData::CopyIntoKept(const SharedMaterialData& source)
{
    shader = source.shader;
    properties.CopyFromInStorage(source.properties, reinterpret_cast<uint8_t*>(this) + kSharedDataRecordBytes);
    keywords = source.keywords;
    shadowCasterHash = source.shadowCasterHash;
    stateHash = source.stateHash;
    flags = uint8_t(source.flags & (kValid | kInstancing | kStale));
    owner = source.owner;
    // Kept copies hold no passes or tags (DestroyReleased let them go).
    if (!source.disabledPasses.empty())
        disabledPasses.assign(source.disabledPasses.begin(), source.disabledPasses.end());
    if (!source.tagOverrides.empty())
        tagOverrides.assign(source.tagOverrides.begin(), source.tagOverrides.end());
}

SharedMaterialData* SharedMaterialData::CreateCopy(const SharedMaterialData& source)
{
    const size_t bytes = kSharedDataRecordBytes + source.properties.GetCopyStorageSize();
    std::atomic<SharedMaterialData*>& slot = KeptSharedDataSlot(bytes);
    // The relaxed load spares an empty slot the costlier exchange. It decides nothing: another
    // thread may empty the slot in between, and the exchange then returns null.
    if (source.GetMemoryLabel() == kMemMaterial && slot.load(std::memory_order_relaxed) != nullptr)
        if (SharedMaterialData* kept = slot.exchange(nullptr, std::memory_order_acquire))
        {
            if (kept->m_BlockBytes == bytes)
            {
                kept->RestartReferenceCount();
                kept->CopyIntoKept(source);
                return kept;
            }
            // A kept copy of another size is destroyed, not put back, which leaves the slot free
            // for the next release.
            kept->~SharedMaterialData();
            FreeWithLabel(kept, kMemMaterial);
        }
    uint8_t* memory =
        static_cast<uint8_t*>(NewWithLabel(bytes, kMemMaterial, kSharedDataBlockAlignment, __FILE__, __LINE__));
    SharedMaterialData* copy =
        new (CorvaPlacementTag(), memory) SharedMaterialData(source, memory + kSharedDataRecordBytes);
    copy->m_BlockBytes = bytes;
    return copy;
}

void SharedMaterialData::DestroyReleased(SharedMaterialData* record)
{
    const MemLabel label = record->GetMemoryLabel();
    // Only CreateCopy records have a block size, and only they carry the sheet storage that a
    // refill relies on.
    if (record->m_BlockBytes != 0 && label == kMemMaterial)
    {
        // Kept whole; what it holds outside its block is let go now.
        if (record->disabledPasses.capacity() != 0)
            record->disabledPasses.clear_dealloc();
        if (record->tagOverrides.capacity() != 0)
            record->tagOverrides.clear_dealloc();
        // Succeeds only on an empty slot; if it is taken, the older copy stays and this record is
        // destroyed below. Release order makes the clearing above visible to the thread that takes
        // the record with acquire.
        SharedMaterialData* expected = nullptr;
        if (KeptSharedDataSlot(record->m_BlockBytes)
                .compare_exchange_strong(expected, record, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    record->~SharedMaterialData();
    FreeWithLabel(record, label);
}

void SharedMaterialData::SetTagOverride(ShaderTagID tag, ShaderTagID value)
{
    TagOverride* found = FindTag(tagOverrides, tag);
    const bool present = found != tagOverrides.end() && found->first == tag;
    if (value <= 0)
    {
        if (present)
            tagOverrides.erase(found);
        return;
    }
    if (present)
        found->second = value;
    else
        tagOverrides.insert(found, TagOverride(tag, value));
}

// Returns 0 when the tag has no override. SetTagOverride stores no value of 0 or less, so the two
// cases cannot be confused.
ShaderTagID SharedMaterialData::GetTagOverride(ShaderTagID tag) const
{
    TagOverride* found = FindTag(const_cast<dynamic_array<TagOverride>&>(tagOverrides), tag);
    return found != tagOverrides.end() && found->first == tag ? found->second : 0;
}

int32_t SharedMaterialData::ApplyPass(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader,
                                      Tintwork::Pass& pass, int /*passIndex*/, void* extra,
                                      Tintwork::SubProgram* output[kShaderStageCount])
{
    // The whole set is saved because an OR cannot be undone bit by bit: a keyword set in both the
    // context and the record would be lost if the record's bits were simply cleared.
    const ShaderKeywordSet saved = context.keywords;
    for (int i = 0; i < kMaxShaderKeywords / 64; ++i)
        context.keywords.words[i] |= data.keywords.words[i];
    // Zeroed first, so a stage the pass does not fill reaches the caller as null.
    Tintwork::SubProgram* local[kShaderStageCount] = {};
    const int32_t result = pass.ApplyPass(data.stateHash, &data.properties, context, shader, extra, local);
    if (output != nullptr)
        std::memcpy(output, local, sizeof(local));
    context.keywords = saved;
    return result;
}
