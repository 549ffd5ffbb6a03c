/*
 * Passes a script's image bytes to the native loader, together with flags derived from the
 * texture's present format.
 */
#include "Runtime/Mono/Bindings/ImageConversionBindings.h"

#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace
{
// LoadImageIntoTexture's request to keep a compressed format.
constexpr uint32_t kLoadKeepCompressed = 2;
} // namespace

uint32_t ImageLoadFlagsForFormat(TextureFormat current)
{
    return current == kTexFormatDXT1 || current == kTexFormatDXT3 || current == kTexFormatDXT5 ? kLoadKeepCompressed
                                                                                               : 0u;
}

ScriptingBool ImageConversion_LoadImage(CorvaEngine::Texture2D* texture, Nakri::Array<uint8_t>* data,
                                        ScriptingBool markNonReadable)
{
    Texture2D& native = *GetNativeObjectOrThrow<Texture2D>(texture);
    // Read before the load, since the flags describe the texture as the script left it.
    const uint32_t flags = ImageLoadFlagsForFormat(native.GetTextureFormat());
    // The length is asked through a static function, and the array is dereferenced only when it is
    // above 0; otherwise the loader gets a null pointer and size 0.
    const int32_t length = Nakri::Array<uint8_t>::LengthOf(data);
    const uint8_t* bytes = length > 0 ? data->GetData() : nullptr;
    return ScriptingBool(LoadImageIntoTexture(native, bytes, size_t(length), flags, markNonReadable.IsTrue()));
}
