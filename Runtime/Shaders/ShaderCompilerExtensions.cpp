/*
 * Answers whether shader-compiler plugins claim a keyword set or a program stage, from one claims
 * record shared by the whole program.
 */
#include "Runtime/Shaders/ShaderCompilerExtensions.h"

namespace
{
constinit ShaderCompilerExtensionClaims s_Claims;
} // namespace

ShaderCompilerExtensionClaims& GetShaderCompilerExtensionClaims()
{
    return s_Claims;
}

bool ExtensionClaimsKeywords(const ShaderKeywordSet& keywords)
{
    uint64_t shared = 0;
    for (int w = 0; w < kMaxShaderKeywords / 64; ++w)
        shared |= keywords.words[w] & s_Claims.keywords.words[w];
    return shared != 0;
}

bool ExtensionHandlesStage(int32_t stage)
{
    // The range is tested first, since shifting a 32-bit value by 32 is undefined.
    return stage >= 0 && stage < 32 && (s_Claims.stages >> stage & 1u) != 0;
}

bool ExtensionClaimsVariant(const ShaderKeywordSet& variantKeywords)
{
    return ExtensionClaimsKeywords(variantKeywords);
}
