#pragma once

// The process-wide FreeType library of the fonts, with its memory record
// on the engine allocator, and the bitmap that converts glyphs to 8-bit grey.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

namespace TextRendering
{
// Allocates the memory record and creates the library with the default
// modules; the FreeType error code (7 when the record cannot be allocated).
FT_Error CreateFreeTypeLibrary(FT_Library& library);

// The Font class's start-up and shutdown hooks.
void InitializeFreeType();
void CleanupFreeType();

// Null until InitializeFreeType succeeded; face opens check it.
FT_Library GetFreeTypeLibrary();

// Converts a bitmap that is not 8-bit grey into the shared conversion
// bitmap, 0-255 coverage; null when the conversion fails.
const FT_Bitmap* ConvertToGrayBitmap(const FT_Bitmap& source);
} // namespace TextRendering
