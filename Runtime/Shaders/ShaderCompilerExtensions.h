#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

// What the registered shader-compiler extension plugins claim: the keywords
// of all of them in one set, and the program stages (bit s for stage s) that
// any of them handles. The native plugin registry fills it as it loads such
// plugins; without plugins both stay empty and every test answers no.
struct ShaderCompilerExtensionClaims
{
    ShaderKeywordSet keywords;
    uint32_t stages = 0;
};
ShaderCompilerExtensionClaims& GetShaderCompilerExtensionClaims();

// Whether the set holds a keyword that an extension claims.
bool ExtensionClaimsKeywords(const ShaderKeywordSet& keywords);
// Whether an extension handles the program stage (0-5).
bool ExtensionHandlesStage(int32_t stage);
// Whether an extension claims a variant of the keyword set at GPU program creation.
bool ExtensionClaimsVariant(const ShaderKeywordSet& variantKeywords);
