/*
 * Manages a caller-supplied memory range as a two-level segregated-fit heap whose bookkeeping lies
 * entirely inside that range. Free blocks sit in lists by size class, and two levels of bitmaps
 * find a non-empty class without walking lists. Allocation takes a block off its list, trims it
 * and marks it used; freeing merges it with free neighbours and puts the result back, so two free
 * blocks never stay adjacent. Block sizes, flags and neighbour links must change together, in the
 * order the helpers use. Nothing here locks, so callers must serialise access to a pool.
 */
#include "Runtime/Core/Allocator/TLSF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32;
// Sizes below 1 << 8 = 256 share the first level in steps of 8 bytes. Above that each power of two
// is a level of its own with 32 steps, which makes 32 - 8 + 1 = 25 levels.
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Block sizes are multiples of 8, which leaves the low bits of the size word free for these flags.
constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;

struct BlockHeader
{
    // Valid only while the physically previous block is free.
    BlockHeader* prevPhysBlock;
    // The block's usable bytes, without this word, combined with the two flag bits.
    size_t size;
    // Free blocks only.
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// A used block costs its size word; the previous-block field lies in the
// tail of the block before.
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
// User data starts right after the size word, so the free-list links below it overlay user memory
// and exist only while the block is free.
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 32 - 8 = 24 bytes: a free block must hold its two list links and, in its last 8 bytes, the next
// block's prevPhysBlock.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
// One size word for the first block and one for the sentinel that ends the pool.
constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

struct Control
{
    // Ends every free list in place of null, so that linking and unlinking can write to a
    // neighbour without testing for the end.
    BlockHeader blockNull;
    // Bit i is set exactly when slBitmap[i] is not 0, and bit j of slBitmap[i] exactly when
    // blocks[i][j] is not empty.
    unsigned int flBitmap;
    unsigned int slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};
static_assert(sizeof(Control) == kTlsfControlSize, "TLSF control structure size");
static_assert(kTlsfControlSize + kPoolOverhead + kBlockSizeMin == kTlsfMinimumPoolSize, "TLSF minimum pool");

int Ffs(unsigned int word)
{
    // The builtin is undefined for 0, hence the test.
    return word ? __builtin_ctz(word) : -1;
}

int FlsSizeT(size_t size)
{
    return size ? 63 - __builtin_clzll(size) : -1;
}

size_t BlockSize(const BlockHeader* block)
{
    return block->size & ~(kBlockFreeBit | kBlockPrevFreeBit);
}

void BlockSetSize(BlockHeader* block, size_t size)
{
    // Keeps the flags already in the word, so a fresh header needs its size word initialised first
    // or its flags set afterwards.
    block->size = size | (block->size & (kBlockFreeBit | kBlockPrevFreeBit));
}

bool BlockIsLast(const BlockHeader* block)
{
    // Only the sentinel has size 0.
    return BlockSize(block) == 0;
}
bool BlockIsFree(const BlockHeader* block)
{
    return (block->size & kBlockFreeBit) != 0;
}
void BlockSetFree(BlockHeader* block)
{
    block->size |= kBlockFreeBit;
}
void BlockSetUsed(BlockHeader* block)
{
    block->size &= ~kBlockFreeBit;
}
bool BlockIsPrevFree(const BlockHeader* block)
{
    return (block->size & kBlockPrevFreeBit) != 0;
}
void BlockSetPrevFree(BlockHeader* block)
{
    block->size |= kBlockPrevFreeBit;
}
void BlockSetPrevUsed(BlockHeader* block)
{
    block->size &= ~kBlockPrevFreeBit;
}

BlockHeader* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}

void* BlockToPtr(const BlockHeader* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset;
}

BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}

BlockHeader* BlockNext(const BlockHeader* block)
{
    // The next header begins 8 bytes before the end of this block's data. For a header at 1000
    // with size 64, data runs from 1016 to 1080, the next header is at 1072 and its size word at
    // 1080. Not for the sentinel, which has nothing after it.
    return OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(BlockSize(block) - kBlockHeaderOverhead));
}

BlockHeader* BlockPrev(const BlockHeader* block)
{
    // Meaningful only when BlockIsPrevFree is true; otherwise these bytes are the previous block's
    // user data.
    return block->prevPhysBlock;
}

BlockHeader* BlockLinkNext(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    // Writes into the last 8 bytes of this block's data, so the block must be free or on its way
    // to being freed.
    next->prevPhysBlock = block;
    return next;
}

void BlockMarkAsFree(BlockHeader* block)
{
    // The neighbour gets both the link and the flag, because a later free of it relies on them to
    // merge backwards.
    BlockHeader* next = BlockLinkNext(block);
    BlockSetPrevFree(next);
    BlockSetFree(block);
}

void BlockMarkAsUsed(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    BlockSetPrevUsed(next);
    BlockSetUsed(block);
}

size_t TlsfAlignUp(size_t x, size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}

size_t AlignDown(size_t x, size_t align)
{
    return x - (x & (align - 1));
}

void* AlignPtr(const void* ptr, size_t align)
{
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(ptr) + (align - 1)) & ~(uintptr_t(align) - 1);
    return reinterpret_cast<void*>(aligned);
}

// Rounded up to the alignment and at least the smallest block; 0 for 0 or
// for sizes the pool cannot hold.
size_t AdjustRequestSize(size_t size, size_t align)
{
    size_t adjust = 0;
    if (size)
    {
        const size_t aligned = TlsfAlignUp(size, align);
        if (aligned < kBlockSizeMax)
            adjust = aligned > kBlockSizeMin ? aligned : kBlockSizeMin;
    }
    return adjust;
}

void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        // Steps of 256 / 32 = 8 bytes: size 64 falls in list 8.
        sl = static_cast<int>(size) / static_cast<int>(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        fl = FlsSizeT(size);
        // The five bits below the top bit choose the list; the xor removes the top bit. For 1000
        // the top bit is 9, 1000 >> 4 is 62, and 62 ^ 32 gives list 30 of level 9 - 7 = 2, which
        // holds 992 to 1007.
        sl = static_cast<int>(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= (kFlIndexShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up to the next class, so that any block found there is large
// enough.
void MappingSearch(size_t size, int* fli, int* sli)
{
    if (size >= (size_t(1) << kSlIndexCountLog2))
    {
        // For 1000 this adds 15, and 1015 maps to list 31, which starts at 1008. A free block of
        // exactly 1000 bytes in list 30 is passed over, as that list may also hold blocks of 992.
        const size_t round = (size_t(1) << (FlsSizeT(size) - kSlIndexCountLog2)) - 1;
        size += round;
    }
    MappingInsert(size, fli, sli);
}

BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    // Looks first in this level from sl upwards, then in the lowest non-empty level above, where
    // any block is larger. The class found is written back, because RemoveFreeBlock needs the list
    // the block is really in.
    unsigned int slMap = control->slBitmap[fl] & (~0U << sl);
    if (!slMap)
    {
        const unsigned int flMap = control->flBitmap & (~0U << (fl + 1));
        if (!flMap)
            return nullptr;
        fl = Ffs(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    sl = Ffs(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    // At either end of the list these writes go to blockNull, whose links nothing reads.
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull)
        {
            // Emptying a list clears its bit, and emptying the level's last list clears the
            // level's bit; a stale bit would make the search return blockNull as a block.
            control->slBitmap[fl] &= ~(1U << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1U << fl);
        }
    }
}

void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= (1U << fl);
    control->slBitmap[fl] |= (1U << sl);
}

void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    // The list is worked out from the current size, so a block must be removed before its size
    // changes.
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

bool BlockCanSplit(const BlockHeader* block, size_t size)
{
    // The rest must hold a size word and a smallest block, 8 + 24 = 32 bytes. A block of 128 can
    // be cut at 96, which leaves exactly 24.
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
    const size_t remainSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    // The remaining block's header lies in what was user memory, so its flag bits are arbitrary
    // here. BlockMarkAsFree sets the free bit; the caller must set or clear the previous-free bit.
    BlockSetSize(remaining, remainSize);
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    // The absorbed header's size word becomes usable space. The added amount is a multiple of 8,
    // so prev keeps its flags.
    prev->size += BlockSize(block) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

BlockHeader* BlockMergePrev(Control* control, BlockHeader* block)
{
    if (BlockIsPrevFree(block))
    {
        BlockHeader* prev = BlockPrev(block);
        // Taken off its list while its old size still names the right one. The merged block is on
        // no list, and the caller has to insert it.
        BlockRemove(control, prev);
        block = BlockAbsorb(prev, block);
    }
    return block;
}

BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    // The sentinel is marked used, so merging stops at the end of the pool.
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

void BlockTrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        // The front block is still free at this point, so the link and the flag are set;
        // BlockMarkAsUsed clears the flag afterwards. The remainder needs no merge, as a free
        // block's next neighbour is in use.
        BlockLinkNext(block);
        BlockSetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        // No link back is written here, unlike in BlockTrimFree: that field lies in the last 8
        // bytes of the front block's live data. The block after the remainder may be free, so the
        // two are merged before the insert.
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, size))
    {
        // Less 8 for the size word, so that the remaining block's data starts exactly size bytes
        // further on. A gap of 48 leaves a free block of 40 in front, which goes back to its list.
        remaining = BlockSplit(block, size - kBlockHeaderOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* BlockLocateFree(Control* control, size_t size)
{
    int fl = 0, sl = 0;
    BlockHeader* block = nullptr;
    if (size)
    {
        MappingSearch(size, &fl, &sl);
        // Rounding up can carry a size just under 4 GB past the last level, where there is no list
        // to search.
        if (fl < kFlIndexCount)
            block = SearchSuitableBlock(control, &fl, &sl);
    }
    if (block)
        RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (!block)
        return nullptr;
    // Trimmed while still free, then marked used, which also clears the previous-free flag of the
    // remainder or the neighbour.
    BlockTrimFree(control, block, size);
    BlockMarkAsUsed(block);
    return BlockToPtr(block);
}

void DefaultWalker(void* ptr, size_t size, int used, void*)
{
    printf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned int>(size),
           static_cast<void*>(BlockFromPtr(ptr)));
}

struct Integrity
{
    int prevStatus;
    int status;
};

void IntegrityWalker(void* ptr, size_t size, int used, void* user)
{
    const BlockHeader* block = BlockFromPtr(ptr);
    Integrity* integrity = static_cast<Integrity*>(user);
    const int thisPrevStatus = BlockIsPrevFree(block) ? 1 : 0;
    // Compares what each block records about its predecessor with the state seen one step earlier
    // in the walk.
    if (integrity->prevStatus != thisPrevStatus)
        integrity->status--;
    if (size != BlockSize(block))
        integrity->status--;
    integrity->prevStatus = used ? 0 : 1;
}
} // namespace

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    // The comparison comes first because the subtraction would wrap around for a range smaller
    // than the overhead.
    const size_t poolBytes =
        bytes >= kTlsfControlSize + kPoolOverhead ? AlignDown(bytes - kTlsfControlSize - kPoolOverhead, kAlignSize) : 0;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinimumPoolSize));
        return nullptr;
    }

    Control* control = static_cast<Control*>(memory);
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        control->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }

    // The first block's previous-block field overlaps the control structure;
    // nothing precedes it, so it is never read.
    char* poolStart = static_cast<char*>(memory) + kTlsfControlSize;
    BlockHeader* block = OffsetToBlock(poolStart, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
    // BlockSetSize keeps the low bits of the word, so the raw memory is cleared first.
    block->size = 0;
    BlockSetSize(block, poolBytes);
    BlockSetFree(block);
    // Marked as following a used block, so that a merge never reaches back into the control
    // structure.
    BlockSetPrevUsed(block);
    BlockInsert(control, block);

    // A zero-size used block closes the pool: it ends the walk and stops forward merges. It starts
    // with the previous-free flag set because the whole pool is one free block.
    BlockHeader* sentinel = BlockLinkNext(block);
    sentinel->size = 0;
    BlockSetUsed(sentinel);
    BlockSetPrevFree(sentinel);
    return memory;
}

// Nothing to release: the memory belongs to the caller.
void tlsf_destroy(tlsf_t) {}

void* tlsf_memalign(tlsf_t pool, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(pool);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    // Room to cut off a leading gap that can stand as a free block.
    const size_t gapMinimum = sizeof(BlockHeader);
    // Reserves for the worst case, the alignment plus 32 bytes of gap, since the block's address
    // is not known until it is found. What is not needed is trimmed off again.
    const size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    const size_t alignedSize = (adjust && alignment > kAlignSize) ? sizeWithGap : adjust;

    BlockHeader* block = BlockLocateFree(control, alignedSize);
    if (block && alignment > kAlignSize)
    {
        void* ptr = BlockToPtr(block);
        void* aligned = AlignPtr(ptr, alignment);
        size_t gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        // A gap under 32 bytes cannot stand as a block, so the next aligned address far enough
        // away is used. With alignment 16 and data at 1016, the aligned address 1024 leaves a gap
        // of 8; 1024 + 24 rounds up to 1056, a gap of 40.
        if (gap && gap < gapMinimum)
        {
            const size_t gapRemain = gapMinimum - gap;
            const size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(static_cast<char*>(aligned) + offset, alignment);
            gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        }
        if (gap)
            block = BlockTrimFreeLeading(control, block, gap);
    }
    // Size 0 gives an adjusted size of 0, for which no block is located, so the result is null.
    return BlockPrepareUsed(control, block, adjust);
}

void tlsf_free(tlsf_t pool, void* ptr)
{
    if (!ptr)
        return;
    Control* control = static_cast<Control*>(pool);
    BlockHeader* block = BlockFromPtr(ptr);
    // Marked before merging, so that the following block has its link and flag even when nothing
    // merges. The insert comes last, with the final size: 128 bytes between free blocks of 64 and
    // 32 become 64 + 128 + 32 + 16 = 240.
    BlockMarkAsFree(block);
    block = BlockMergePrev(control, block);
    block = BlockMergeNext(control, block);
    BlockInsert(control, block);
}

void* tlsf_realloc(tlsf_t pool, void* ptr, size_t alignment, size_t size)
{
    Control* control = static_cast<Control*>(pool);
    if (ptr && size == 0)
    {
        tlsf_free(pool, ptr);
        return nullptr;
    }
    if (!ptr)
        return tlsf_memalign(pool, alignment, size);
    if (size >= kBlockSizeMax)
        return nullptr;

    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    const size_t currentSize = BlockSize(block);
    // Used only when the next block is free: 64 bytes followed by a free 128 can grow in place to
    // 64 + 128 + 8 = 200.
    const size_t combined = currentSize + BlockSize(next) + kBlockHeaderOverhead;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    const bool aligned = alignment == 0 || (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;

    if (!aligned || (adjust > currentSize && (!BlockIsFree(next) || adjust > combined)))
    {
        // If no new block is found, the old one stays allocated with its contents, and null is
        // returned.
        void* moved = tlsf_memalign(pool, alignment, size);
        if (moved)
        {
            memcpy(moved, ptr, currentSize < size ? currentSize : size);
            tlsf_free(pool, ptr);
        }
        return moved;
    }

    if (adjust > currentSize)
    {
        // The absorbed space lies behind the data, so nothing is copied. Marking the block used
        // again clears the previous-free flag of the block that now follows.
        BlockMergeNext(control, block);
        BlockMarkAsUsed(block);
    }
    // Serves shrinking as well as growing, where the neighbour may have brought more than was
    // needed.
    BlockTrimUsed(control, block, adjust);
    return ptr;
}

size_t tlsf_block_size(const void* ptr)
{
    // The usable size, which can exceed the request: asking for 1 byte gives a block of at least
    // 24.
    return ptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

// Returns 0 for a consistent pool and subtracts one for each broken rule. A free block must have
// used neighbours on both sides, a successor that knows it is free, at least the minimum size, and
// a place in the list that matches its size.
int tlsf_check(tlsf_t pool)
{
    Control* control = static_cast<Control*>(pool);
    int status = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        const unsigned int slList = control->slBitmap[i];
        const bool flSet = (control->flBitmap & (1U << i)) != 0;
        if (flSet != (slList != 0))
            status--;
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            const bool slSet = (slList & (1U << j)) != 0;
            const BlockHeader* block = control->blocks[i][j];
            if (slSet != (block != &control->blockNull))
                status--;
            while (block != &control->blockNull)
            {
                if (!BlockIsFree(block))
                    status--;
                if (BlockIsPrevFree(block))
                    status--;
                if (BlockIsFree(BlockNext(block)))
                    status--;
                if (!BlockIsPrevFree(BlockNext(block)))
                    status--;
                if (BlockSize(block) < kBlockSizeMin)
                    status--;
                int fli, sli;
                MappingInsert(BlockSize(block), &fli, &sli);
                if (fli != i || sli != j)
                    status--;
                block = block->nextFree;
            }
        }
    }

    Integrity integrity = {0, 0};
    tlsf_walk_heap(pool, IntegrityWalker, &integrity);
    return status + integrity.status;
}

void tlsf_walk_heap(tlsf_t pool, tlsf_walker walker, void* user)
{
    if (!walker)
        walker = DefaultWalker;
    char* poolStart = static_cast<char*>(pool) + kTlsfControlSize;
    BlockHeader* block = OffsetToBlock(poolStart, -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
    for (;;)
    {
        // The sentinel is passed to the walker too, as a used block of size 0; through it
        // IntegrityWalker checks the state of the last real block. The next header is found only
        // after the call, so a walker must leave the blocks as they are.
        walker(BlockToPtr(block), BlockSize(block), !BlockIsFree(block), user);
        if (BlockIsLast(block))
            break;
        block = BlockNext(block);
    }
}
