#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

namespace CorvaEngine
{
// A font asset; the engine tells its wrapper when the glyph texture was
// rebuilt.
class Font : public Object
{
    NAKRI_CLASS(Font, Object)

public:
    // Told that some font's texture was rebuilt, with the font.
    class TextureRebuiltCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(TextureRebuiltCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, Font* font);
        static TextureRebuiltCallback* New(System::Object* target, Function function);
        void Invoke(Font* font) const;
    };

    // Told that this font's texture was rebuilt.
    class FontRebuiltCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(FontRebuiltCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target);
        static FontRebuiltCallback* New(System::Object* target, Function function);
        void Invoke() const;
    };

    static void Register(Nakri::ImageBuilder& image);

    static void add_textureRebuilt(TextureRebuiltCallback* value);
    static void remove_textureRebuilt(TextureRebuiltCallback* value);

    // The engine's call by name: the static callback first, then the
    // font's own; a null font raises NullReferenceException between them.
    static void InvokeTextureRebuilt_Internal(Font* font);

    static TextureRebuiltCallback* s_TextureRebuilt;
    FontRebuiltCallback* m_FontRebuiltCallback = nullptr;
};
} // namespace CorvaEngine
