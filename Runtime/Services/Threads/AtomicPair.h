#pragma once

#include <cstdint>

// A {pointer, tag} pair read and written as one 128-bit unit with
// cmpxchg16b; even a plain read is a compare-and-swap, so that it is
// single-copy atomic.
struct alignas(16) AtomicPair
{
    typedef unsigned __int128 Word;

    void* pointer;
    intptr_t tag;

    static Word Pack(void* p, intptr_t t)
    {
        return static_cast<Word>(reinterpret_cast<uintptr_t>(p)) | (static_cast<Word>(static_cast<uintptr_t>(t)) << 64);
    }
    static void* PointerOf(Word w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }
    static intptr_t TagOf(Word w) { return static_cast<intptr_t>(static_cast<uintptr_t>(w >> 64)); }

    Word* Raw() { return reinterpret_cast<Word*>(this); }
    const Word* Raw() const { return reinterpret_cast<const Word*>(this); }

    Word LoadWord() const { return __sync_val_compare_and_swap(const_cast<Word*>(Raw()), Word(0), Word(0)); }
    void StoreWord(Word desired)
    {
        Word expected = 0;
        for (;;)
        {
            const Word found = __sync_val_compare_and_swap(Raw(), expected, desired);
            if (found == expected)
                return;
            expected = found;
        }
    }
    // Replaces expected by desired; on failure expected receives the pair
    // found.
    bool CompareExchange(Word& expected, Word desired)
    {
        const Word found = __sync_val_compare_and_swap(Raw(), expected, desired);
        if (found == expected)
            return true;
        expected = found;
        return false;
    }

    void Clear() { StoreWord(0); }
    void Store(void* p, intptr_t t) { StoreWord(Pack(p, t)); }
    void* LoadPointer() const { return __atomic_load_n(&pointer, __ATOMIC_RELAXED); }
    intptr_t LoadTag() const { return __atomic_load_n(&tag, __ATOMIC_RELAXED); }
    void Load(void*& p, intptr_t& t) const
    {
        const Word w = LoadWord();
        p = PointerOf(w);
        t = TagOf(w);
    }
    // Stores {null, newTag}; returns the previous pointer.
    void* ExchangeToNull(intptr_t newTag)
    {
        Word expected = 0;
        while (!CompareExchange(expected, Pack(nullptr, newTag)))
        {
        }
        return PointerOf(expected);
    }
    // While the tag is still expectedTag, replaces the pointer; previous gets
    // the pointer replaced. False at once when the tag differs.
    bool SwapIfTag(void* newPointer, intptr_t expectedTag, void*& previous)
    {
        Word expected = LoadWord();
        while (TagOf(expected) == expectedTag)
        {
            if (CompareExchange(expected, Pack(newPointer, expectedTag)))
            {
                previous = PointerOf(expected);
                return true;
            }
        }
        return false;
    }
    // {p, t} becomes {null, t + 1}: returns p, or null when the pair changed.
    void* TakeIfUnchanged(void* p, intptr_t t)
    {
        Word expected = Pack(p, t);
        return CompareExchange(expected, Pack(nullptr, NextTag(t))) ? p : nullptr;
    }
    // Tags wrap silently at 2^64.
    static intptr_t NextTag(intptr_t t) { return static_cast<intptr_t>(static_cast<uintptr_t>(t) + 1); }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }
};
static_assert(sizeof(AtomicPair) == 16, "AtomicPair is one 128-bit unit");
