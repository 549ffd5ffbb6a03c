/*
 * Gives access to an asset's data as text or as bytes, both fetched from the engine on each call.
 */
#include "Managed/CorvaEngine/TextAsset.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo TextAsset::s_Class{Nakri::DescribeClass<TextAsset>("CorvaEngine", "TextAsset")};

System::String* TextAsset::get_text()
{
    // InternalMethodCall serves instance methods: its signature lists the object first, and this
    // is passed in that place.
    static constinit InternalMethodCall<System::String*(TextAsset*)> call("CorvaEngine.TextAsset::get_text");
    return call(this);
}

Nakri::Array<uint8_t>* TextAsset::get_bytes()
{
    static constinit InternalMethodCall<Nakri::Array<uint8_t>*(TextAsset*)> call("CorvaEngine.TextAsset::get_bytes");
    return call(this);
}

void TextAsset::Register(Nakri::ImageBuilder& image)
{
    // ToString returns get_text(), and is registered as virtual although its C++ declaration is a
    // plain member.
    image.Class<TextAsset>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&TextAsset::get_text>("get_text")
        .Method<&TextAsset::get_bytes>("get_bytes")
        .Method<&TextAsset::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
