#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

namespace System
{
class String;
}

namespace CorvaEngine
{
// A rectangle of a texture drawn as a 2D image.
class Sprite : public Object
{
    NAKRI_CLASS(Sprite, Object)

public:
    static void Register(Nakri::ClassBuilder<Sprite> c);

    // Centre and extents in the sprite's local space.
    Bounds get_bounds();
    void INTERNAL_get_bounds(Bounds* value);
    // The sprite's rectangle in its texture, in pixels.
    Rect get_rect();
    void INTERNAL_get_rect(Rect* value);
};

// Draws one sprite, tinted by its colour.
class SpriteRenderer : public Renderer
{
    NAKRI_CLASS(SpriteRenderer, Renderer)

public:
    static void Register(Nakri::ClassBuilder<SpriteRenderer> c);

    Sprite* get_sprite() { return GetSprite_INTERNAL(); }
    void set_sprite(Sprite* value) { SetSprite_INTERNAL(value); }
    Sprite* GetSprite_INTERNAL();
    void SetSprite_INTERNAL(Sprite* sprite);
    Color get_color();
    void set_color(Color value) { INTERNAL_set_color(&value); }
    void INTERNAL_get_color(Color* value);
    void INTERNAL_set_color(Color* value);
};

namespace U2D
{
// Sprites packed into shared textures, handed to the engine at run time.
class SpriteAtlas : public Object
{
    NAKRI_CLASS(SpriteAtlas, Object)

public:
    static void Register(Nakri::ClassBuilder<SpriteAtlas> c);
};

// Takes one loaded atlas.
class AtlasCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(AtlasCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, SpriteAtlas* atlas);
    static AtlasCallback* New(System::Object* target, Function function);
    void Invoke(SpriteAtlas* atlas) const;
};

// Asked for the atlas of a tag; answers, now or later, through the callback.
class RequestAtlasCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(RequestAtlasCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, System::String* tag, AtlasCallback* action);
    static RequestAtlasCallback* New(System::Object* target, Function function);
    void Invoke(System::String* tag, AtlasCallback* action) const;
};

// Where scripts hear which atlas tags sprites wait for.
class SpriteAtlasManager : public System::Object
{
    NAKRI_CLASS(SpriteAtlasManager, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // The engine's call, once per waited-for tag: false when nobody listens;
    // otherwise the listener gets the tag and the registering callback (made
    // on the first such request, then kept).
    static bool RequestAtlas(System::String* tag);
    // Hands a loaded atlas to the engine's atlas manager.
    static void Register(SpriteAtlas* spriteAtlas);
    // The event's accessors: listeners are called in the order they were
    // added.
    static void add_atlasRequested(RequestAtlasCallback* value);
    static void remove_atlasRequested(RequestAtlasCallback* value);

    static RequestAtlasCallback* s_AtlasRequested;
    static AtlasCallback* s_RegisterCallback;
};
} // namespace U2D
} // namespace CorvaEngine
