/*
 * Turns animation curve paths into packed 32-bit attributes and uses those to read and write
 * renderer state. Data takes three steps: GenerateBinding parses a path into a GenericBinding,
 * BindValue fills a BoundCurve for one target object, and the getters and setters decode that
 * BoundCurve on each access. Material slots and sprites travel as instance IDs, shader properties
 * as floats that are written to the renderer's property sheet. The binding instances are shared
 * static objects, created on registration and unregistered before they are freed.
 */
#include "Runtime/Graphics/RendererAnimationBinding.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Ends with the opening bracket, so the slot number is the first thing after a matching prefix.
constexpr const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPropertyPrefix[] = "material.";

// Owned here, while the animation module is handed plain pointers. Null means not created yet, or
// already cleaned up.
RendererAnimationBinding* s_MaterialSlotBinding = nullptr;
RendererMaterialAnimationBinding* s_MaterialPropertyBinding = nullptr;
SpriteRendererAnimationBinding* s_SpriteBinding = nullptr;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The type is checked before the cast, and a missing or foreign target gives null, which callers
// treat as nothing to animate.
Renderer* TargetRenderer(const BoundCurve& bound)
{
    return bound.target != nullptr && bound.target->Is<Renderer>() ? static_cast<Renderer*>(bound.target) : nullptr;
}

SpriteRenderer* TargetSpriteRenderer(const BoundCurve& bound)
{
    return bound.target != nullptr && bound.target->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(bound.target)
                                                                         : nullptr;
}

// Shared by the two object-reference bindings. The attribute is copied unchanged, unlike in the
// material property binding, and the returned type record tells which type of object the curve
// refers to.
const void* BindReference(Object& target, const GenericBinding& binding, BoundCurve& bound, const TypeRecord& type)
{
    bound.index = 0;
    bound.attribute = binding.attribute;
    bound.target = &target;
    bound.isPPtrCurve = true;
    return &type;
}

// The top two bits: 0 is a vector component, 1 a colour component, 2 a float. GenerateBinding
// never sets both bits, so 3 is handled as invalid by the accessors.
uint32_t AttributeKind(uint32_t attribute)
{
    return attribute >> 30;
}

// Masked to two bits, so the result is 0 to 3 and can index four components without a further
// check.
int ComponentOf(uint32_t attribute)
{
    return int((attribute >> kMaterialBindingComponentShift) & 3u);
}

// One component letter: its index and whether it names a colour channel.
bool ParseComponent(char letter, int& component, bool& color)
{
    const char* colors = "rgba";
    const char* vectors = "xyzw";
    // Both alphabets share the indices: 'b' gives component 2 as a colour, 'z' gives component 2
    // as a plain vector. The outputs stay untouched when the letter is in neither.
    for (int i = 0; i < 4; ++i)
    {
        if (letter == colors[i] || letter == vectors[i])
        {
            component = i;
            color = letter == colors[i];
            return true;
        }
    }
    return false;
}
} // namespace

bool RendererAnimationBinding::GenerateBinding(const char* path, bool isPPtrCurve, GenericBinding& binding) const
{
    if (path == nullptr)
        return false;
    const char* open = std::strchr(path, '[');
    const size_t start = open != nullptr ? size_t(open - path) + 1 : 0;
    // The closing bracket is looked for only after the opening one. For
    // "m_Materials.Array.data[2]" start is 23, and the number parse reads 2 and stops at the
    // bracket.
    if (std::strchr(path + start, ']') == nullptr || !StartsWith(path, kMaterialSlotPrefix))
        return false;
    // A slot text that is no number reads as 0.
    const long slot = std::strtol(path + start, nullptr, 10);
    if (slot == -1 || !isPPtrCurve)
        return false;
    binding.attribute = uint32_t(slot);
    return true;
}

const void* RendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    return BindReference(target, binding, bound, TypeRecords::Material);
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    Renderer* renderer = TargetRenderer(bound);
    // Checked on each write, because the material list can change size after the curve was bound.
    // The unsigned comparison also refuses a negative slot, which has wrapped to a huge value.
    if (renderer != nullptr && bound.attribute < uint32_t(renderer->GetMaterialCount()))
        renderer->SetMaterial(instanceID, int32_t(bound.attribute));
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    Renderer* renderer = TargetRenderer(bound);
    if (renderer == nullptr || bound.attribute >= uint32_t(renderer->GetMaterialCount()))
        return 0;
    return renderer->GetMaterialID(int32_t(bound.attribute));
}

bool RendererMaterialAnimationBinding::GenerateBinding(const char* path, bool isPPtrCurve,
                                                       GenericBinding& binding) const
{
    if (path == nullptr || isPPtrCurve || !StartsWith(path, kMaterialPropertyPrefix))
        return false;
    const char* property = path + std::strlen(kMaterialPropertyPrefix);
    const char* dot = std::strchr(property, '.');
    if (dot == nullptr)
    {
        // Without a dot the whole remainder is the name of a float property. The hash is cut to 28
        // bits to leave the top four for component and kind.
        binding.attribute = (GetShaderPropertyNameHash(property) & kMaterialBindingIDMask) | kMaterialBindingFloatBit;
        // The returned ID is not stored: the attribute carries the hash until BindValue trades it
        // for the ID, a lookup that needs the name to be registered.
        GetShaderPropertyId(property);
        return true;
    }
    int component = 0;
    bool color = false;
    // Exactly one letter must follow the dot, so "material._Tint.rg" is refused. Testing dot[1]
    // first keeps dot[2] from being read beyond the terminator.
    if (dot[1] == '\0' || dot[2] != '\0' || !ParseComponent(dot[1], component, color))
        return false;
    // The name ends at the dot rather than at a terminator, so it is copied before being hashed.
    const core::string name(property, size_t(dot - property));
    // For "material._Color.g" the component is 1 and the colour bit is set, so the top four bits
    // are 0x5; for "material._Color.y" they are 0x1. The low 28 bits are the same in both.
    binding.attribute = (GetShaderPropertyNameHash(name.c_str()) & kMaterialBindingIDMask) |
                        (uint32_t(component) << kMaterialBindingComponentShift) |
                        (color ? kMaterialBindingColorBit : 0u);
    GetShaderPropertyId(name.c_str());
    return true;
}

const void* RendererMaterialAnimationBinding::BindValue(Object& target, const GenericBinding& binding,
                                                        BoundCurve& bound) const
{
    FastPropertyName property;
    FindShaderPropertyByNameHash(property, binding.attribute & kMaterialBindingIDMask);
    // An unknown hash leaves the bound curve unfilled.
    if (!property.IsValid())
        return nullptr;
    bound.index = 0;
    // Only the low 28 bits change from hash to runtime ID; component and kind are kept. With top
    // bits 0x5 and ID 37 the result is 0x50000025. The accessors expect this form, not the
    // attribute of the GenericBinding.
    bound.attribute =
        (binding.attribute & ~kMaterialBindingIDMask) | (uint32_t(property.index) & kMaterialBindingIDMask);
    bound.target = &target;
    bound.isPPtrCurve = false;
    return &kAnimationFloatValueType;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* renderer = TargetRenderer(bound);
    if (renderer == nullptr)
        return;
    FastPropertyName name;
    name.index = int32_t(bound.attribute & kMaterialBindingIDMask);
    const int component = ComponentOf(bound.attribute);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    // The value goes to the renderer's own sheet, so the materials, which other renderers may
    // share, are not modified.
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    switch (AttributeKind(bound.attribute))
    {
    case 0:
        sheet.SetVectorComponent(name, component, zero, 0, value);
        break;
    case 1:
        // Alpha is no colour channel: never converted.
        sheet.SetVectorComponent(name, component, zero, component < 3 ? ShaderPropertySheet::kSetColor : 0, value);
        break;
    case 2:
        sheet.SetFloat(name, value);
        break;
    default:
        return;
    }
    // Must follow the write, so that the hash covers the new value. The default case has already
    // returned, having written nothing.
    sheet.ComputeHash();
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = TargetRenderer(bound);
    if (renderer == nullptr)
        return 0.0f;
    FastPropertyName name;
    name.index = int32_t(bound.attribute & kMaterialBindingIDMask);
    const int component = ComponentOf(bound.attribute);
    const uint32_t kind = AttributeKind(bound.attribute);
    const bool isFloat = kind == 2;
    // The sheet comes before the materials because SetFloatValue writes there and leaves the
    // materials alone.
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties())
    {
        // Vector and colour kinds are both stored as vector parameters, so one lookup serves them.
        // A negative index means the sheet lacks the property, and the search goes on to the
        // materials.
        if (kind < 2)
        {
            const int index = sheet->FindProperty(name, kShaderParamVector);
            if (index >= 0)
                return sheet->GetVector(index)[component];
        }
        else if (isFloat)
        {
            const int index = sheet->FindProperty(name, kShaderParamFloat);
            if (index >= 0)
                return sheet->GetFloat(index);
        }
    }
    if (kind == 3)
        return 0.0f;
    // Empty slots and materials without the property are skipped; the first material that has it
    // decides, even if later ones hold other values.
    for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        Material* material = renderer->GetMaterial(i);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (isFloat)
            return material->GetFloat(name);
        // Plain vectors are read through the colour getter too, so component 1 comes from g
        // whether the path said 'g' or 'y'.
        const ColorRGBAf color = material->GetColor(name);
        const float values[4] = {color.r, color.g, color.b, color.a};
        return values[component];
    }
    return 0.0f;
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* path, bool isPPtrCurve, GenericBinding& binding) const
{
    // The whole path must match, not just a prefix. There is a single sprite to animate, so the
    // attribute carries no information and is 0.
    if (path == nullptr || !isPPtrCurve || std::strcmp(path, "m_Sprite") != 0)
        return false;
    binding.attribute = 0;
    return true;
}

const void* SpriteRendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding,
                                                      BoundCurve& bound) const
{
    return BindReference(target, binding, bound, TypeRecords::Sprite);
}

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    if (SpriteRenderer* renderer = TargetSpriteRenderer(bound))
        renderer->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    SpriteRenderer* renderer = TargetSpriteRenderer(bound);
    return renderer != nullptr ? renderer->GetSpriteInstanceID() : 0;
}

namespace
{
// The registry must not keep a binding that is freed.
void UnregisterIfCurrent(int32_t customType, const IAnimationBinding* binding)
{
    // A different binding registered under the same kind is left in place. The null test covers a
    // cleanup without an earlier successful registration.
    if (binding != nullptr && GetCustomAnimationBinding(customType) == binding)
        UnregisterCustomAnimationBinding(customType);
}
} // namespace

// Without an animation module nothing is allocated. A repeated call reuses the existing instances
// and registers them again.
void RegisterRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (s_MaterialSlotBinding == nullptr)
        s_MaterialSlotBinding = CORVA_NEW(RendererAnimationBinding, kMemAnimation)();
    if (s_MaterialPropertyBinding == nullptr)
        s_MaterialPropertyBinding = CORVA_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    // Both bindings are registered for the Renderer type; their different kinds keep them apart.
    animation->RegisterCustomBinding(&TypeRecords::Renderer, RendererAnimationBinding::kBindingKind, s_MaterialSlotBinding);
    animation->RegisterCustomBinding(&TypeRecords::Renderer, RendererMaterialAnimationBinding::kBindingKind,
                                     s_MaterialPropertyBinding);
}

void CleanupRendererAnimationBindings()
{
    // Unregistering compares pointers, so it has to come before the deletes. Resetting the
    // pointers afterwards lets a later registration create new instances.
    UnregisterIfCurrent(RendererAnimationBinding::kBindingKind, s_MaterialSlotBinding);
    UnregisterIfCurrent(RendererMaterialAnimationBinding::kBindingKind, s_MaterialPropertyBinding);
    CORVA_DELETE(s_MaterialSlotBinding, kMemAnimation);
    CORVA_DELETE(s_MaterialPropertyBinding, kMemAnimation);
    s_MaterialSlotBinding = nullptr;
    s_MaterialPropertyBinding = nullptr;
}

void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (s_SpriteBinding == nullptr)
        s_SpriteBinding = CORVA_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
    // Registered for the SpriteRenderer type, in line with the narrower target check in this
    // binding's accessors.
    animation->RegisterCustomBinding(&TypeRecords::SpriteRenderer, SpriteRendererAnimationBinding::kBindingKind,
                                     s_SpriteBinding);
}

// Same order as the cleanup of the material bindings: unregister, free, then reset the pointer.
void CleanupSpriteRendererAnimationBinding()
{
    UnregisterIfCurrent(SpriteRendererAnimationBinding::kBindingKind, s_SpriteBinding);
    CORVA_DELETE(s_SpriteBinding, kMemAnimation);
    s_SpriteBinding = nullptr;
}
