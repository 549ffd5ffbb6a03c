#pragma once

// The natives behind the scripting API's Texture2D (their registered names
// are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Texture.h"

#include <cstdint>

// Makes the engine texture behind a new managed one and uploads it; refused
// parameters destroy it again and raise.
void Texture2D_Internal_Create(CorvaEngine::Texture2D* self, int32_t width, int32_t height, int32_t format,
                               ScriptingBool mipmap, ScriptingBool linear, System::IntPtr nativeTexture);
// Raises for a texture whose pixels scripts may not touch.
void Texture2D_Apply(CorvaEngine::Texture2D* self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable);
