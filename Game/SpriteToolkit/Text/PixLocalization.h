#pragma once

#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
class PixFontData;

// The game's translation service as text meshes see it. Until the game
// installs one nothing is translated and fonts stay their own.
class PixLocalization : public System::Object
{
    NAKRI_CLASS(PixLocalization, System::Object)

public:
    // Null and empty texts come back unchanged.
    virtual System::String* LocalizedText(System::String* text) = 0;
    // The current language's font, or null.
    virtual PixFontData* LanguageFont() = 0;
    virtual float LanguageFontScale() = 0;

    static PixLocalization* get_Current() { return current; }
    static void set_Current(PixLocalization* value) { current = value; }

    static void Register(Nakri::ImageBuilder& image);

    static PixLocalization* current;
};
} // namespace PixToolkit
