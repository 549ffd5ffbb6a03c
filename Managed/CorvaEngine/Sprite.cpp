/*
 * Connects the managed sprite, sprite renderer and sprite atlas classes to the engine and
 * describes them to the managed runtime. Calls into the engine go through static call objects that
 * carry the engine function's full name; bounds, rectangles and colours cross by pointer, sprites
 * and atlases as object pointers. Atlas requests run the other way: the engine calls RequestAtlas,
 * which hands the tag to the subscribed listeners together with a callback, and an atlas given to
 * that callback goes back to the engine through Register. The listener list and the callback are
 * statics that SpriteAtlasManager keeps between requests.
 */
#include "Managed/CorvaEngine/Sprite.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
// constinit makes the compiler reject a description that would need code at start-up, so the class
// records are complete before any dynamic initialiser in the program runs.
constinit Nakri::ClassInfo Sprite::s_Class{Nakri::DescribeClass<Sprite>("CorvaEngine", "Sprite")};
constinit Nakri::ClassInfo SpriteRenderer::s_Class{
    Nakri::DescribeClass<SpriteRenderer>("CorvaEngine", "SpriteRenderer")};

Bounds Sprite::get_bounds()
{
    // The braces give the result a defined value before its address goes to the engine, so the
    // caller never reads uninitialised memory. The rectangle and colour getters do the same.
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

void Sprite::INTERNAL_get_bounds(Bounds* value)
{
    // The receiver is passed as the explicit first argument, so the signature here has one
    // parameter more than the method. The signature and the name have to change together with the
    // engine function they stand for.
    static constinit InternalMethodCall<void(Sprite*, Bounds*)> call("CorvaEngine.Sprite::INTERNAL_get_bounds");
    call(this, value);
}

Rect Sprite::get_rect()
{
    Rect value{};
    INTERNAL_get_rect(&value);
    return value;
}

void Sprite::INTERNAL_get_rect(Rect* value)
{
    static constinit InternalMethodCall<void(Sprite*, Rect*)> call("CorvaEngine.Sprite::INTERNAL_get_rect");
    call(this, value);
}

void Sprite::Register(Nakri::ClassBuilder<Sprite> c)
{
    // The INTERNAL_ methods are public in C++ but private to managed code, which is meant to go
    // through the getters.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Sprite::get_bounds>("get_bounds")
        .Method<&Sprite::INTERNAL_get_bounds>("INTERNAL_get_bounds", Nakri::kMethodPrivate)
        .Method<&Sprite::get_rect>("get_rect")
        .Method<&Sprite::INTERNAL_get_rect>("INTERNAL_get_rect", Nakri::kMethodPrivate);
}

Sprite* SpriteRenderer::GetSprite_INTERNAL()
{
    static constinit InternalMethodCall<Sprite*(SpriteRenderer*)> call(
        "CorvaEngine.SpriteRenderer::GetSprite_INTERNAL");
    return call(this);
}

void SpriteRenderer::SetSprite_INTERNAL(Sprite* sprite)
{
    static constinit InternalMethodCall<void(SpriteRenderer*, Sprite*)> call(
        "CorvaEngine.SpriteRenderer::SetSprite_INTERNAL");
    call(this, sprite);
}

Color SpriteRenderer::get_color()
{
    Color value{};
    INTERNAL_get_color(&value);
    return value;
}

void SpriteRenderer::INTERNAL_get_color(Color* value)
{
    static constinit InternalMethodCall<void(SpriteRenderer*, Color*)> call(
        "CorvaEngine.SpriteRenderer::INTERNAL_get_color");
    call(this, value);
}

// set_color passes the address of its own parameter, so the pointer is good only until this call
// returns.
void SpriteRenderer::INTERNAL_set_color(Color* value)
{
    static constinit InternalMethodCall<void(SpriteRenderer*, Color*)> call(
        "CorvaEngine.SpriteRenderer::INTERNAL_set_color");
    call(this, value);
}

void SpriteRenderer::Register(Nakri::ClassBuilder<SpriteRenderer> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&SpriteRenderer::get_sprite>("get_sprite")
        .Method<&SpriteRenderer::set_sprite>("set_sprite")
        .Method<&SpriteRenderer::GetSprite_INTERNAL>("GetSprite_INTERNAL", Nakri::kMethodPrivate)
        .Method<&SpriteRenderer::SetSprite_INTERNAL>("SetSprite_INTERNAL", Nakri::kMethodPrivate)
        .Method<&SpriteRenderer::get_color>("get_color")
        .Method<&SpriteRenderer::set_color>("set_color")
        .Method<&SpriteRenderer::INTERNAL_get_color>("INTERNAL_get_color", Nakri::kMethodPrivate)
        .Method<&SpriteRenderer::INTERNAL_set_color>("INTERNAL_set_color", Nakri::kMethodPrivate);
}

namespace U2D
{
constinit Nakri::ClassInfo SpriteAtlas::s_Class{Nakri::DescribeClass<SpriteAtlas>("CorvaEngine.U2D", "SpriteAtlas")};
constinit Nakri::ClassInfo AtlasCallback::s_Class{
    Nakri::DescribeClass<AtlasCallback>("CorvaEngine.U2D", "AtlasCallback")};
constinit Nakri::ClassInfo RequestAtlasCallback::s_Class{
    Nakri::DescribeClass<RequestAtlasCallback>("", "RequestAtlasCallback")};
constinit Nakri::ClassInfo SpriteAtlasManager::s_Class{
    Nakri::DescribeClass<SpriteAtlasManager>("CorvaEngine.U2D", "SpriteAtlasManager")};

// Null means that nobody is subscribed; RequestAtlas tests for exactly this.
RequestAtlasCallback* SpriteAtlasManager::s_AtlasRequested = nullptr;
AtlasCallback* SpriteAtlasManager::s_RegisterCallback = nullptr;

void SpriteAtlas::Register(Nakri::ClassBuilder<SpriteAtlas> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}

AtlasCallback* AtlasCallback::New(System::Object* target, Function function)
{
    // The function pointer loses its type here and gets it back in Invoke. Both sides use
    // Function, and they must stay the same type for the call to be valid.
    return static_cast<AtlasCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void AtlasCallback::Invoke(SpriteAtlas* atlas) const
{
    void* arguments[] = {atlas};
    // The lambda runs with each stored function and its target, and passes the target first, as
    // Function demands.
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, atlas); });
}

RequestAtlasCallback* RequestAtlasCallback::New(System::Object* target, Function function)
{
    return static_cast<RequestAtlasCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void RequestAtlasCallback::Invoke(System::String* tag, AtlasCallback* action) const
{
    void* arguments[] = {tag, action};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, tag, action); });
}

namespace
{
// Has the shape of AtlasCallback::Function so that a delegate can hold it. The target goes unused
// because the delegate is made with a null one.
void RegisterThroughCallback(System::Object*, SpriteAtlas* atlas)
{
    SpriteAtlasManager::Register(atlas);
}
} // namespace

bool SpriteAtlasManager::RequestAtlas(System::String* tag)
{
    // Read once: the listener may unsubscribe while it runs.
    RequestAtlasCallback* listener = s_AtlasRequested;
    if (listener == nullptr)
        return false;
    // One callback serves every tag, since it carries no state of its own: the atlas arrives as
    // its argument.
    if (s_RegisterCallback == nullptr)
        s_RegisterCallback = AtlasCallback::New(nullptr, &RegisterThroughCallback);
    listener->Invoke(tag, s_RegisterCallback);
    // True says that the listeners were called, not that an atlas was registered; they may keep
    // the callback and use it later.
    return true;
}

void SpriteAtlasManager::add_atlasRequested(RequestAtlasCallback* value)
{
    // Combine returns the base delegate type. The cast back holds because both operands are
    // RequestAtlasCallback.
    s_AtlasRequested = static_cast<RequestAtlasCallback*>(System::MulticastDelegate::Combine(s_AtlasRequested, value));
}

void SpriteAtlasManager::remove_atlasRequested(RequestAtlasCallback* value)
{
    // As with .NET delegates, removing the last listener leaves null, after which RequestAtlas
    // returns false again.
    s_AtlasRequested = static_cast<RequestAtlasCallback*>(System::MulticastDelegate::Remove(s_AtlasRequested, value));
}

void SpriteAtlasManager::Register(SpriteAtlas* spriteAtlas)
{
    static constinit InternalCall<void(SpriteAtlas*)> call("CorvaEngine.U2D.SpriteAtlasManager::Register");
    call(spriteAtlas);
}

void SpriteAtlasManager::Register(Nakri::ImageBuilder& image)
{
    using RegisterAtlas = void (*)(SpriteAtlas*);
    // Abstract and sealed together are how .NET metadata marks a static class. The fields are
    // registered by address, so the runtime and the C++ code share the same two pointers. The cast
    // to RegisterAtlas picks one of the two Register overloads; the bare name would be ambiguous.
    image.Class<SpriteAtlasManager>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed | Nakri::kTypeAbstract)
        .StaticField("atlasRequested", &s_AtlasRequested, Nakri::kFieldPrivate)
        .StaticField("registerCallback", &s_RegisterCallback, Nakri::kFieldPrivate)
        .Method<&SpriteAtlasManager::add_atlasRequested>("add_atlasRequested")
        .Method<&SpriteAtlasManager::remove_atlasRequested>("remove_atlasRequested")
        .Method<&SpriteAtlasManager::RequestAtlas>("RequestAtlas", Nakri::kMethodPrivate)
        .Method<static_cast<RegisterAtlas>(&SpriteAtlasManager::Register)>("Register", Nakri::kMethodPrivate);
    image.Class<AtlasCallback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&AtlasCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // A type declared inside another needs the nested form of public visibility, which goes
    // together with NestedIn.
    image.Class<RequestAtlasCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&SpriteAtlasManager::s_Class)
        .Method<&RequestAtlasCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace U2D
} // namespace CorvaEngine
