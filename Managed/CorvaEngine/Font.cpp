/*
 * Tells listeners that a font's texture was rebuilt. The engine's call enters at
 * InvokeTextureRebuilt_Internal, which runs the listeners shared by all fonts and then the one
 * held by the font concerned. Both delegate types keep a function pointer with its type erased and
 * hand the walk over their members to InvokeEachCall.
 */
#include "Managed/CorvaEngine/Font.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Font::s_Class{Nakri::DescribeClass<Font>("CorvaEngine", "Font")};
// The namespace is empty because the type is nested; Register ties it to Font with NestedIn.
constinit Nakri::ClassInfo Font::TextureRebuiltCallback::s_Class{
    Nakri::DescribeClass<Font::TextureRebuiltCallback>("", "TextureRebuiltCallback")};
constinit Nakri::ClassInfo Font::FontRebuiltCallback::s_Class{
    Nakri::DescribeClass<Font::FontRebuiltCallback>("", "FontRebuiltCallback")};

Font::TextureRebuiltCallback* Font::s_TextureRebuilt = nullptr;

Font::TextureRebuiltCallback* Font::TextureRebuiltCallback::New(System::Object* target, Function function)
{
    // The function pointer loses its type here and Invoke casts it back, so both must use the same
    // Function signature.
    return static_cast<TextureRebuiltCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void Font::TextureRebuiltCallback::Invoke(Font* font) const
{
    // The font is supplied twice: in this array for members called through their method record,
    // and captured by the lambda for members that have a function pointer.
    void* arguments[] = {font};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target, font); });
}

Font::FontRebuiltCallback* Font::FontRebuiltCallback::New(System::Object* target, Function function)
{
    return static_cast<FontRebuiltCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void Font::FontRebuiltCallback::Invoke() const
{
    // There are no parameters, so members called through their method record get a null argument
    // array.
    InvokeEachCall(*this, nullptr,
                   [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

void Font::add_textureRebuilt(TextureRebuiltCallback* value)
{
    // The field holds the whole list of listeners and is null while there are none, so the
    // combined list has to be stored back.
    s_TextureRebuilt =
        static_cast<TextureRebuiltCallback*>(System::MulticastDelegate::Combine(s_TextureRebuilt, value));
}

void Font::remove_textureRebuilt(TextureRebuiltCallback* value)
{
    s_TextureRebuilt = static_cast<TextureRebuiltCallback*>(System::MulticastDelegate::Remove(s_TextureRebuilt, value));
}

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // The field is read once into a local, so a listener that adds or removes a callback changes
    // the field and not the list being run. An exception from a listener leaves this function, and
    // the font's own callback is then not reached.
    if (TextureRebuiltCallback* listeners = s_TextureRebuilt)
        listeners->Invoke(font);
    if (font == nullptr)
        Nakri::RaiseNullReferenceException();
    if (FontRebuiltCallback* own = font->m_FontRebuiltCallback)
        own->Invoke();
}

void Font::Register(Nakri::ImageBuilder& image)
{
    image.Class<Font>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_FontRebuiltCallback", &Font::m_FontRebuiltCallback, Nakri::kFieldPrivate)
        .StaticField("textureRebuilt", &s_TextureRebuilt, Nakri::kFieldPrivate)
        .Method<&Font::add_textureRebuilt>("add_textureRebuilt")
        .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt")
        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal", Nakri::kMethodPrivate);
    image.Class<TextureRebuiltCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Font::s_Class)
        .Method<&TextureRebuiltCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<FontRebuiltCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Font::s_Class)
        .Method<&FontRebuiltCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
