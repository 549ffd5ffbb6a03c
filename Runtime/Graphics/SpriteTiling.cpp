#include "Runtime/Graphics/SpriteTiling.h"

namespace
{
ISpriteTilingGenerator* s_Generator = nullptr;
}

bool SpriteTilingPropertyDiffers(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    return a.border != b.border || a.pivot != b.pivot || a.oldSize != b.oldSize || a.newSize != b.newSize ||
           a.drawMode != b.drawMode || a.adaptiveTiling != b.adaptiveTiling ||
           a.adaptiveTilingThreshold != b.adaptiveTilingThreshold;
}

ISpriteTilingGenerator* GetSpriteTilingGenerator()
{
    return s_Generator;
}

void SetSpriteTilingGenerator(ISpriteTilingGenerator* generator)
{
    s_Generator = generator;
}
