/*
 * Creates one FreeType library whose allocations go through a font memory pool, and keeps it in
 * file-level state between InitializeFreeType and CleanupFreeType. Other code gets the library
 * through an accessor that gives null while it is not ready. Glyph bitmaps are converted into a
 * single shared bitmap, made on first use with the same library. Shutdown therefore runs in a
 * fixed order: bitmap, library, then the memory record both depend on.
 */
#include "Runtime/Text/FreeTypeSupport.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Text/FontMemoryPool.h"
#include "Runtime/Text/SystemFontMap.h"

#include FT_MODULE_H

#include <cstddef>

namespace TextRendering
{
namespace
{
FT_Library s_Library = nullptr;
FT_Memory s_MemoryRecord = nullptr;
bool s_FreeTypeReady = false;
bool s_ConversionBitmapMade = false;
FT_Bitmap s_ConversionBitmap;

// The memory record and the pool its callbacks use, in one allocation.
struct FreeTypeMemory
{
    // Must stay the first member: DestroyFreeTypeMemory casts the record's address back to the
    // whole structure.
    FT_MemoryRec_ record;
    FontMemoryPool pool{kMemFont};
};

FontMemoryPool& PoolOf(FT_Memory memory)
{
    return *static_cast<FontMemoryPool*>(memory->user);
}

void* FreeTypeAlloc(FT_Memory memory, long size)
{
    return size <= 0 ? nullptr : PoolOf(memory).Allocate(size_t(size));
}

void FreeTypeFree(FT_Memory memory, void* block)
{
    PoolOf(memory).Free(block);
}

// A negative size would turn into a huge size_t, so it is refused. The old size goes unused, since
// the pool is given only the block.
void* FreeTypeRealloc(FT_Memory memory, long, long newSize, void* block)
{
    return newSize < 0 ? nullptr : PoolOf(memory).Reallocate(block, size_t(newSize));
}

void DestroyFreeTypeMemory(FT_Memory memory)
{
    CORVA_DELETE(reinterpret_cast<FreeTypeMemory*>(memory), kMemFont);
}
} // namespace

FT_Error CreateFreeTypeLibrary(FT_Library& library)
{
    static_assert(sizeof(FT_MemoryRec_) == 32);
    static_assert(offsetof(FreeTypeMemory, record) == 0);
    void* storage = AllocateWithLabel(sizeof(FreeTypeMemory), alignof(FreeTypeMemory), kMemFont,
                                      kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    if (storage == nullptr)
    {
        LogReport(kLogModeError, "FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    auto* owned = new (CorvaPlacementTag(), storage) FreeTypeMemory();
    FT_Memory memory = &owned->record;
    memory->user = &owned->pool;
    memory->alloc = &FreeTypeAlloc;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeRealloc;
    // FreeType does not take ownership of a memory record passed to FT_New_Library, so it is
    // released here on failure and by CleanupFreeType otherwise.
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        DestroyFreeTypeMemory(memory);
        library = nullptr;
        return error;
    }
    FT_Add_Default_Modules(library);
    s_MemoryRecord = memory;
    return 0;
}

void InitializeFreeType()
{
    if (s_FreeTypeReady)
        return;
    FT_Library library = nullptr;
    // Only a created library counts as ready: cleanup must not free one that
    // does not exist, and face opens must not use it.
    if (CreateFreeTypeLibrary(library) != 0)
        LogReport(kLogModeError, "Could not initialize FreeType");
    else
    {
        s_Library = library;
        s_FreeTypeReady = true;
    }
    // Registered whether or not the library was created, since reading older character data does
    // not depend on FreeType.
    RegisterRenamedField("CharacterInfo", "width", "advance");
}

void CleanupFreeType()
{
    // The bitmap's buffer belongs to the library's allocator, so it has to go while the library
    // still exists.
    if (s_ConversionBitmapMade && s_FreeTypeReady)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapMade = false;
    if (s_FreeTypeReady)
    {
        // The library frees its blocks through the record's callbacks; destroying the record first
        // would leave them without a pool.
        FT_Done_Library(s_Library);
        DestroyFreeTypeMemory(s_MemoryRecord);
        s_Library = nullptr;
        s_MemoryRecord = nullptr;
        s_FreeTypeReady = false;
    }
    DestroySystemFontMap();
    DestroyFallbackFamilyList();
}

FT_Library GetFreeTypeLibrary()
{
    return s_FreeTypeReady ? s_Library : nullptr;
}

// The result points to shared storage that the next call overwrites, so callers must use or copy
// it first.
const FT_Bitmap* ConvertToGrayBitmap(const FT_Bitmap& source)
{
    if (!s_FreeTypeReady)
        return nullptr;
    if (!s_ConversionBitmapMade)
    {
        FT_Bitmap_Init(&s_ConversionBitmap);
        s_ConversionBitmapMade = true;
    }
    if (FT_Bitmap_Convert(s_Library, &source, &s_ConversionBitmap, 4) != 0)
        return nullptr;
    FT_Bitmap& bitmap = s_ConversionBitmap;
    // The conversion can leave fewer grey levels than 256. With 2 levels the factor is 255, so
    // samples 0 and 1 become 0 and 255. Requiring more than one level avoids a division by zero.
    if (bitmap.num_grays != 256 && bitmap.num_grays > 1)
    {
        const float factor = 1.0f / float(bitmap.num_grays - 1) * 255.0f;
        // The pitch is negative for bitmaps stored bottom-up, so its absolute value gives the row
        // size, padding included.
        const size_t count = size_t(bitmap.rows) * size_t(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
        for (size_t i = 0; i < count; ++i)
            bitmap.buffer[i] = uint8_t(factor * float(bitmap.buffer[i]));
    }
    return &bitmap;
}
} // namespace TextRendering
