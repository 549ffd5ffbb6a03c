#pragma once

// The native behind the scripting API's ImageConversion.LoadImage (its
// registered name is in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/Array.h"

#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// The load flags for a texture currently in the format: 2 (keep the
// compressed format) for DXT1, DXT3 and DXT5, else 0.
uint32_t ImageLoadFlagsForFormat(TextureFormat current);

// Loads PNG or JPEG bytes into the texture; undecodable bytes give the
// question-mark image and true. Textures in DXT1, DXT3 or DXT5 ask to stay
// compressed (which no device here can do).
ScriptingBool ImageConversion_LoadImage(CorvaEngine::Texture2D* texture, Nakri::Array<uint8_t>* data,
                                        ScriptingBool markNonReadable);
