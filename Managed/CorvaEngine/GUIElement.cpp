/*
 * Binds the legacy GUI components to the engine: each method here forwards to a native function
 * identified by its full name, and the Register functions make the methods known to the runtime.
 * No element state is kept on this side.
 */
#include "Managed/CorvaEngine/GUIElement.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Material.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo GUIElement::s_Class{Nakri::DescribeClass<GUIElement>("CorvaEngine", "GUIElement")};
constinit Nakri::ClassInfo GUIText::s_Class{Nakri::DescribeClass<GUIText>("CorvaEngine", "GUIText")};
constinit Nakri::ClassInfo GUILayer::s_Class{Nakri::DescribeClass<GUILayer>("CorvaEngine", "GUILayer")};

void GUIElement::Register(Nakri::ClassBuilder<GUIElement> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
}

void GUIText::set_text(System::String* value)
{
    // The call object is shared by all texts, so the instance goes along as the first argument.
    static constinit InternalMethodCall<void(GUIText*, System::String*)> call("CorvaEngine.GUIText::set_text");
    call(this, value);
}

Material* GUIText::get_material()
{
    static constinit InternalMethodCall<Material*(GUIText*)> call("CorvaEngine.GUIText::get_material");
    return call(this);
}

void GUIText::Register(Nakri::ClassBuilder<GUIText> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&GUIText::set_text>("set_text")
        .Method<&GUIText::get_material>("get_material");
}

GUIElement* GUILayer::INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition)
{
    static constinit InternalCall<GUIElement*(GUILayer*, Vector3*)> call("CorvaEngine.GUILayer::INTERNAL_CALL_HitTest");
    // The position points at HitTest's own by-value parameter, so the pointer is good only during
    // this call.
    return call(self, screenPosition);
}

void GUILayer::Register(Nakri::ClassBuilder<GUILayer> c)
{
    // Scripts get HitTest, which takes the position by value; the pointer form is registered as
    // private.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&GUILayer::HitTest>("HitTest")
        .Method<&GUILayer::INTERNAL_CALL_HitTest>("INTERNAL_CALL_HitTest", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
