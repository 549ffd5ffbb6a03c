/*
 * Passes encoded image bytes and a target texture to the engine's LoadImage call and turns its
 * ScriptingBool answer into a plain bool.
 */
#include "Managed/CorvaEngine/ImageConversion.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo ImageConversion::s_Class{
    Nakri::DescribeClass<ImageConversion>("CorvaEngine", "ImageConversion")};

bool ImageConversion::LoadImage(Texture2D* texture, Nakri::Array<uint8_t>* data, bool markNonReadable)
{
    static constinit InternalCall<ScriptingBool(Texture2D*, Nakri::Array<uint8_t>*, ScriptingBool)> call(
        "CorvaEngine.ImageConversion::LoadImage");
    return call(texture, data, ScriptingBool(markNonReadable)).IsTrue();
}

void ImageConversion::Register(Nakri::ImageBuilder& image)
{
    using Marked = bool (*)(Texture2D*, Nakri::Array<uint8_t>*, bool);
    using Plain = bool (*)(Texture2D*, Nakri::Array<uint8_t>*);
    // Sealed together with abstract is how metadata expresses a static class. Both overloads share
    // one managed name and differ only in their parameters; the shorter one arrives at the same
    // engine call with markNonReadable false.
    image.Class<ImageConversion>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed | Nakri::kTypeAbstract)
        .Method<static_cast<Marked>(&ImageConversion::LoadImage)>("LoadImage")
        .Method<static_cast<Plain>(&ImageConversion::LoadImage)>("LoadImage");
}
} // namespace CorvaEngine
