/*
 * Two constant tables indexed by format code; several codes share one value (texture codes 10 and
 * 28 both give 90), so a value does not lead back to a single code.
 */
#include "Runtime/GfxDevice/FormatLists.h"

const int kTextureFormatGraphicsFormats[kTextureFormatCount] = {
    0,   61,  75,  7,   8,   81,  82,  53,  65,  62,  90,  92,  94,  55,  66,  45,  46,  48,  49, 50,  52,  136,
    59,  51,  99,  102, 95,  97,  90,  94,  104, 108, 106, 110, 113, 111, 112, 0,   0,   0,   0,  120, 121, 122,
    123, 115, 117, 119, 125, 127, 129, 131, 133, 135, 125, 127, 129, 131, 133, 135, 113, 119, 6,  5,
};

const int kRenderTextureFormatGraphicsFormats[kRenderTextureFormatCount] = {
    8, 139, 48, 140, 53, 55, 54, 137, 56, 138, 24, 52, 50, 46, 49, 45, 5, 44, 42, 41, 66, 141, 60, 22, 32, 6,
};
