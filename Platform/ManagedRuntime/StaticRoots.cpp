#include "Platform/ManagedRuntime/StaticRoots.h"

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <gc/gc_mark.h>

#include <algorithm>
#include <cstddef>

#include <link.h>

namespace Nakri::Detail
{
namespace
{
struct Range
{
    uintptr_t* begin;
    uintptr_t* end;
};

// A program has one or two writable segments.
constexpr int kMaxRanges = 8;

struct Ranges
{
    Range ranges[kMaxRanges];
    int count = 0;
    // False once a range found no room: roots would be missed.
    bool complete = true;
};

// Set once at start, read by collections.
Ranges s_ProgramData;
GC_push_other_roots_proc s_PushOtherRoots = nullptr;

struct Search
{
    uintptr_t address;
    Ranges* found;
    bool done = false;
};

void AddRange(Ranges& ranges, uintptr_t begin, uintptr_t end)
{
    begin = (begin + sizeof(uintptr_t) - 1) & ~(sizeof(uintptr_t) - 1);
    end &= ~(sizeof(uintptr_t) - 1);
    if (begin >= end)
        return;
    if (ranges.count == kMaxRanges)
        ranges.complete = false;
    else
        ranges.ranges[ranges.count++] = {reinterpret_cast<uintptr_t*>(begin), reinterpret_cast<uintptr_t*>(end)};
}

// The writable data of the loaded object that holds search.address, less
// what is read-only once relocated.
int FindWritableData(dl_phdr_info* info, std::size_t, void* data)
{
    Search& search = *static_cast<Search*>(data);
    bool holdsAddress = false;
    uintptr_t relroBegin = 0;
    uintptr_t relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD && search.address - begin < header.p_memsz)
            holdsAddress = true;
        if (header.p_type == PT_GNU_RELRO)
        {
            relroBegin = begin;
            relroEnd = begin + header.p_memsz;
        }
    }
    if (!holdsAddress)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0)
            continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        const uintptr_t end = begin + header.p_memsz;
        AddRange(*search.found, begin, std::min(end, relroBegin));
        AddRange(*search.found, std::max(begin, relroEnd), end);
    }
    search.done = true;
    return 1;
}

bool FindWritableDataOf(const void* address, Ranges& found)
{
    Search search{reinterpret_cast<uintptr_t>(address), &found};
    dl_iterate_phdr(&FindWritableData, &search);
    return search.done && found.count > 0 && found.complete;
}

void GC_CALLBACK PushProgramData()
{
    const uintptr_t low = reinterpret_cast<uintptr_t>(GC_least_plausible_heap_addr);
    const uintptr_t high = reinterpret_cast<uintptr_t>(GC_greatest_plausible_heap_addr);
    for (int i = 0; i < s_ProgramData.count; ++i)
        PushPlausibleWords(s_ProgramData.ranges[i].begin, s_ProgramData.ranges[i].end, low, high, &GC_push_all_eager);
    if (s_PushOtherRoots != nullptr)
        s_PushOtherRoots();
}
} // namespace

// Reads all of the program's data, the sanitizers' guard zones between
// globals and words other threads write included, as the collector does.
__attribute__((no_sanitize("address", "thread"))) void PushPlausibleWords(const uintptr_t* begin, const uintptr_t* end,
                                                                          uintptr_t low, uintptr_t high, PushRange push)
{
    // Words are tested a group at a time without branching on each; runs of
    // groups that hold a plausible word are handed over whole.
    constexpr std::ptrdiff_t kGroup = 8;
    const uintptr_t span = high - low;
    const uintptr_t* run = nullptr;
    const uintptr_t* at = begin;
    for (; end - at >= kGroup; at += kGroup)
    {
        bool plausible = false;
        for (std::ptrdiff_t i = 0; i < kGroup; ++i)
            plausible |= at[i] - low <= span;
        if (plausible && run == nullptr)
            run = at;
        else if (!plausible && run != nullptr)
        {
            push(const_cast<uintptr_t*>(run), const_cast<uintptr_t*>(at));
            run = nullptr;
        }
    }
    bool plausible = false;
    for (const uintptr_t* word = at; word < end; ++word)
        plausible |= *word - low <= span;
    if (plausible)
        push(const_cast<uintptr_t*>(run != nullptr ? run : at), const_cast<uintptr_t*>(end));
    else if (run != nullptr)
        push(const_cast<uintptr_t*>(run), const_cast<uintptr_t*>(at));
}

bool RegisterStaticRoots()
{
    Ranges collectorData;
    if (!FindWritableDataOf(reinterpret_cast<const void*>(&GC_gcollect), collectorData) ||
        !FindWritableDataOf(reinterpret_cast<const void*>(&RegisterStaticRoots), s_ProgramData))
        return false;
    // No more search of the loaded libraries at each collection: the
    // collector's data becomes a fixed root (its own tables still left out
    // by the collector), the program's is pushed by PushProgramData.
    GC_set_no_dls(1);
    for (int i = 0; i < collectorData.count; ++i)
        GC_add_roots(collectorData.ranges[i].begin, collectorData.ranges[i].end);
    // A collector linked into the program: its scan of the program's data
    // keeps leaving out its own tables (free lists among them), which the
    // quick scan does not know.
    if (collectorData.ranges[0].begin == s_ProgramData.ranges[0].begin)
        return true;
    s_PushOtherRoots = GC_get_push_other_roots();
    GC_set_push_other_roots(&PushProgramData);
    return true;
}
} // namespace Nakri::Detail
