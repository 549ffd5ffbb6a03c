#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace System
{
class String;
}

namespace CorvaEngine
{
class Material;

// What draws a game object: its material slots, bounds and sorting. Every
// member on a null or destroyed renderer raises NullReferenceException.
class Renderer : public Component
{
    NAKRI_CLASS(Renderer, Component)

public:
    static void Register(Nakri::ClassBuilder<Renderer> c);

    bool get_enabled();
    void set_enabled(bool value);
    // The renderer's own copy of its first material, made on the first read
    // and named "<source> (Instance)"; null (logged) when there is nothing
    // to copy.
    Material* get_material();
    // Slot 0; the slot count becomes 1 when it was 0 or 1.
    void set_material(Material* value);
    // Slot 0 without a copy; null without slots.
    Material* get_sharedMaterial();
    void set_sharedMaterial(Material* value);
    // One slot per element; a null array raises NullReferenceException.
    void set_materials(Nakri::Array<Material*>* value);
    void set_sharedMaterials(Nakri::Array<Material*>* value);
    // The world-space box.
    Bounds get_bounds();
    void INTERNAL_get_bounds(Bounds* value);
    void set_sortingLayerName(System::String* value);
    // Kept in 16 bits: the setter drops the high bits, the getter
    // sign-extends (40000 reads back as -25536).
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
};

// The renderer that draws the mesh of the object's mesh filter; objects
// made at run time are given one.
class MeshRenderer : public Renderer
{
    NAKRI_CLASS(MeshRenderer, Renderer)

public:
    static void Register(Nakri::ClassBuilder<MeshRenderer> c);
};
} // namespace CorvaEngine
