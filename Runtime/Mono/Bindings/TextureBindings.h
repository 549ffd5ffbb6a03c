#pragma once

// The natives behind the scripting API's Texture, Texture2D and RenderTexture
// (their registered names are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Texture.h"

#include <cstdint>

// The texture's own size (the data's, not the device's padded one).
int32_t Texture_Internal_GetWidth(CorvaEngine::Texture* self);
int32_t Texture_Internal_GetHeight(CorvaEngine::Texture* self);
// Re-applies the sampler only when the mode changed.
void Texture_set_filterMode(CorvaEngine::Texture* self, int32_t mode);

// Makes the engine texture behind a new managed one and uploads it; refused
// parameters destroy it again and raise.
void Texture2D_Internal_Create(CorvaEngine::Texture2D* self, int32_t width, int32_t height, int32_t format,
                               ScriptingBool mipmap, ScriptingBool linear, System::IntPtr nativeTexture);
// Raises for a texture whose pixels scripts may not touch.
void Texture2D_Apply(CorvaEngine::Texture2D* self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable);

// The stored size of the render texture.
int32_t RenderTexture_Internal_GetWidth(CorvaEngine::Texture* self);
int32_t RenderTexture_Internal_GetHeight(CorvaEngine::Texture* self);
