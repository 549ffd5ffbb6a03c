/*
 * Indexes the common-string table by hash so that a text can be swapped for the table's own copy.
 * Creation walks the table once and files a pointer to each text in a bucket; lookups only read
 * those buckets. The index is a plain global pointer with no locking, so creating or destroying it
 * must not overlap a lookup.
 */
#include "Runtime/Services/Strings/CommonStringLookup.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/CommonString.h"

#include <cstring>

namespace
{
constexpr uint32_t kBucketCount = 20;

struct LookupEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringLookupTable
{
    MemLabel label;
    dynamic_array<LookupEntry> buckets[kBucketCount];

    explicit CommonStringLookupTable(MemLabel l) : label(l)
    {
        for (dynamic_array<LookupEntry>& bucket : buckets)
            bucket.set_memory_label(l);
    }
};

constinit CommonStringLookupTable* s_Lookup = nullptr;
} // namespace

uint32_t HashCommonString(const char* text)
{
    uint32_t hash = 2166136261u;
    // Unsigned bytes: a signed char above 127 would sign-extend and change the upper hash bits.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

void CreateCommonStringLookup()
{
    if (s_Lookup != nullptr)
        return;
    s_Lookup = CORVA_NEW(CommonStringLookupTable, kMemString)(kMemString);
    // Every name and the final empty text.
    for (const char* text = CommonStringTable; text < CommonStringTable + kCommonStringTableSize;
         text += std::strlen(text) + 1)
    {
        uint32_t hash = HashCommonString(text);
        s_Lookup->buckets[hash % kBucketCount].push_back(LookupEntry{hash, text});
    }
    for (dynamic_array<LookupEntry>& bucket : s_Lookup->buckets)
        bucket.shrink_to_fit();
}

// Pointers handed out earlier stay valid, since they point into the table and not into the index.
void DestroyCommonStringLookup()
{
    CORVA_DELETE(s_Lookup, kMemString);
    s_Lookup = nullptr;
}

bool IsCommonStringLookupCreated()
{
    return s_Lookup != nullptr;
}

const char* FindCommonString(const char* text)
{
    if (text == nullptr || IsCommonStringPointer(text))
        return text;
    if (s_Lookup == nullptr)
        return nullptr;
    uint32_t hash = HashCommonString(text);
    // The stored full hash spares most string compares; strcmp still decides, as different texts
    // may share a hash.
    for (const LookupEntry& entry : s_Lookup->buckets[hash % kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}
