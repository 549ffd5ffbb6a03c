#include "Runtime/Text/FreeTypeSupport.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Text/SystemFontMap.h"

#include FT_MODULE_H

namespace TextRendering
{
namespace
{
constexpr size_t kFreeTypeAlignment = 16;

FT_Library s_Library = nullptr;
FT_Memory s_MemoryRecord = nullptr;
bool s_FreeTypeReady = false;
bool s_ConversionBitmapMade = false;
FT_Bitmap s_ConversionBitmap;

void* FreeTypeAlloc(FT_Memory, long size)
{
    return AllocateWithLabel(size_t(size), kFreeTypeAlignment, kMemFont, 0, "", 0);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), kFreeTypeAlignment, kMemFont, 0, "", 0);
}
} // namespace

FT_Error CreateFreeTypeLibrary(FT_Library& library)
{
    static_assert(sizeof(FT_MemoryRec_) == 32);
    FT_Memory memory = static_cast<FT_Memory>(AllocateWithLabel(sizeof(FT_MemoryRec_), kFreeTypeAlignment, kMemFont,
                                                                kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    if (memory == nullptr)
    {
        LogReport(kLogModeError, "FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    memory->user = nullptr;
    memory->alloc = &FreeTypeAlloc;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeRealloc;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        FreeWithLabel(memory, kMemFont);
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
    RegisterRenamedField("CharacterInfo", "width", "advance");
}

void CleanupFreeType()
{
    if (s_ConversionBitmapMade && s_FreeTypeReady)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapMade = false;
    if (s_FreeTypeReady)
    {
        FT_Done_Library(s_Library);
        FreeWithLabel(s_MemoryRecord, kMemFont);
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
    if (bitmap.num_grays != 256 && bitmap.num_grays > 1)
    {
        const float factor = 1.0f / float(bitmap.num_grays - 1) * 255.0f;
        const size_t count = size_t(bitmap.rows) * size_t(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
        for (size_t i = 0; i < count; ++i)
            bitmap.buffer[i] = uint8_t(factor * float(bitmap.buffer[i]));
    }
    return &bitmap;
}
} // namespace TextRendering
