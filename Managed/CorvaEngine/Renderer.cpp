#include "Managed/CorvaEngine/Renderer.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Material.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Renderer::s_Class{Nakri::DescribeClass<Renderer>("CorvaEngine", "Renderer")};
constinit Nakri::ClassInfo MeshRenderer::s_Class{Nakri::DescribeClass<MeshRenderer>("CorvaEngine", "MeshRenderer")};

bool Renderer::get_enabled()
{
    static constinit InternalMethodCall<ScriptingBool(Renderer*)> call("CorvaEngine.Renderer::get_enabled");
    return call(this).IsTrue();
}

void Renderer::set_enabled(bool value)
{
    static constinit InternalMethodCall<void(Renderer*, ScriptingBool)> call("CorvaEngine.Renderer::set_enabled");
    call(this, ScriptingBool(value));
}

Material* Renderer::get_material()
{
    static constinit InternalMethodCall<Material*(Renderer*)> call("CorvaEngine.Renderer::get_material");
    Material* material = call(this);
    // The engine answers null only when slot 0 is empty and no default
    // material could be made to copy.
    if (material == nullptr)
        Debug::LogError(System::String::New("Renderer.material: slot 0 holds no material and the default material "
                                            "(shader \"Standard\") could not be made; there is nothing to copy."),
                        this);
    return material;
}

void Renderer::set_material(Material* value)
{
    static constinit InternalMethodCall<void(Renderer*, Material*)> call("CorvaEngine.Renderer::set_material");
    call(this, value);
}

Material* Renderer::get_sharedMaterial()
{
    static constinit InternalMethodCall<Material*(Renderer*)> call("CorvaEngine.Renderer::get_sharedMaterial");
    return call(this);
}

void Renderer::set_sharedMaterial(Material* value)
{
    static constinit InternalMethodCall<void(Renderer*, Material*)> call("CorvaEngine.Renderer::set_sharedMaterial");
    call(this, value);
}

void Renderer::set_materials(Nakri::Array<Material*>* value)
{
    static constinit InternalMethodCall<void(Renderer*, Nakri::Array<Material*>*)> call(
        "CorvaEngine.Renderer::set_materials");
    call(this, value);
}

void Renderer::set_sharedMaterials(Nakri::Array<Material*>* value)
{
    static constinit InternalMethodCall<void(Renderer*, Nakri::Array<Material*>*)> call(
        "CorvaEngine.Renderer::set_sharedMaterials");
    call(this, value);
}

Bounds Renderer::get_bounds()
{
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

void Renderer::INTERNAL_get_bounds(Bounds* value)
{
    static constinit InternalMethodCall<void(Renderer*, Bounds*)> call("CorvaEngine.Renderer::INTERNAL_get_bounds");
    call(this, value);
}

void Renderer::set_sortingLayerName(System::String* value)
{
    static constinit InternalMethodCall<void(Renderer*, System::String*)> call(
        "CorvaEngine.Renderer::set_sortingLayerName");
    call(this, value);
}

int32_t Renderer::get_sortingOrder()
{
    static constinit InternalMethodCall<int32_t(Renderer*)> call("CorvaEngine.Renderer::get_sortingOrder");
    return call(this);
}

void Renderer::set_sortingOrder(int32_t value)
{
    static constinit InternalMethodCall<void(Renderer*, int32_t)> call("CorvaEngine.Renderer::set_sortingOrder");
    call(this, value);
}

void Renderer::Register(Nakri::ClassBuilder<Renderer> c)
{
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Renderer::get_enabled>("get_enabled")
        .Method<&Renderer::set_enabled>("set_enabled")
        .Method<&Renderer::get_material>("get_material")
        .Method<&Renderer::set_material>("set_material")
        .Method<&Renderer::get_sharedMaterial>("get_sharedMaterial")
        .Method<&Renderer::set_sharedMaterial>("set_sharedMaterial")
        .Method<&Renderer::set_materials>("set_materials")
        .Method<&Renderer::set_sharedMaterials>("set_sharedMaterials")
        .Method<&Renderer::get_bounds>("get_bounds")
        .Method<&Renderer::INTERNAL_get_bounds>("INTERNAL_get_bounds", Nakri::kMethodPrivate)
        .Method<&Renderer::set_sortingLayerName>("set_sortingLayerName")
        .Method<&Renderer::get_sortingOrder>("get_sortingOrder")
        .Method<&Renderer::set_sortingOrder>("set_sortingOrder");
}

void MeshRenderer::Register(Nakri::ClassBuilder<MeshRenderer> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace CorvaEngine
