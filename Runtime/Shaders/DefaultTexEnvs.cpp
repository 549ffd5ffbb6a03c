/*
 * Keeps two arrays indexed by texture dimension, one of texture identifiers and one of fallback
 * slots, and puts each access through the same range check, so that a bad dimension cannot index
 * outside them.
 */
#include "Runtime/Shaders/DefaultTexEnvs.h"

namespace
{
constinit uint32_t s_DefaultTextures[builtintex::kDefaultTexEnvCount] = {};
constinit TexEnvData s_DefaultTexEnvs[builtintex::kDefaultTexEnvCount] = {
    {0, kTexDimNone, kTexDimAny, 0, -1}, {0, kTexDimNone, kTexDimAny, 0, -1}, {0, kTexDimNone, kTexDimAny, 0, -1},
    {0, kTexDimNone, kTexDimAny, 0, -1}, {0, kTexDimNone, kTexDimAny, 0, -1}, {0, kTexDimNone, kTexDimAny, 0, -1},
    {0, kTexDimNone, kTexDimAny, 0, -1},
};

bool IsDimension(int32_t dimension)
{
    // The index is signed, so -1 is refused just as 7 is.
    return dimension >= 0 && dimension < builtintex::kDefaultTexEnvCount;
}
} // namespace

namespace builtintex
{
TextureID GetDefaultTextureID(int32_t dimension)
{
    TextureID texture;
    texture.m_ID = IsDimension(dimension) ? s_DefaultTextures[dimension] : 0;
    return texture;
}

void SetDefaultTextureID(int32_t dimension, TextureID texture)
{
    if (IsDimension(dimension))
        s_DefaultTextures[dimension] = texture.m_ID;
}

TexEnvData* GetDefaultTexEnv(int32_t dimension)
{
    // Hands out the live slot, never null: a write through the pointer is seen by later callers.
    return &s_DefaultTexEnvs[IsDimension(dimension) ? dimension : 0];
}
} // namespace builtintex
