#pragma once

#include "Runtime/Animation/AnimationBinding.h"

#include <cstdint>

// Animated renderer properties: the material slots ("m_Materials.Array.data[n]",
// object-reference curves) and shader properties ("material.<name>" or
// "material.<name>.<component>", float curves written into the renderer's
// property sheet).
class RendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingKind = 21;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    ~RendererAnimationBinding() override = default;
    // The attribute is the slot index.
    bool GenerateBinding(const char* path, bool isPPtrCurve, GenericBinding& binding) const override;
    // Answers the Material type.
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    // A slot outside the material list is left alone (set) or reads 0.
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
};

// Bits of a material property attribute: the property's name hash (after
// binding, its runtime ID), the component, and the kind.
constexpr uint32_t kMaterialBindingIDMask = 0x0FFFFFFF;
constexpr uint32_t kMaterialBindingComponentShift = 28;
constexpr uint32_t kMaterialBindingColorBit = 1u << 30;
constexpr uint32_t kMaterialBindingFloatBit = 1u << 31;

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingKind = 22;

    // From the renderer's sheet, else the first of its materials that has
    // the property; 0 without either.
    float GetFloatValue(const BoundCurve& bound) const override;
    // Colour components r, g and b go through the sheet's colour conversion.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    ~RendererMaterialAnimationBinding() override = default;
    bool GenerateBinding(const char* path, bool isPPtrCurve, GenericBinding& binding) const override;
    // The attribute's hash becomes the property's runtime ID; null when no
    // registered name has the hash.
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
};

// The sprite renderer's animated sprite ("m_Sprite", object-reference curves).
class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingKind = 23;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    ~SpriteRendererAnimationBinding() override = default;
    bool GenerateBinding(const char* path, bool isPPtrCurve, GenericBinding& binding) const override;
    // Answers the Sprite type.
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
};

// Given to the animation module when there is one (class start-up), freed
// at class cleanup.
void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
void RegisterSpriteRendererAnimationBinding();
void CleanupSpriteRendererAnimationBinding();
