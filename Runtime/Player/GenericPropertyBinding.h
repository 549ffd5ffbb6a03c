#pragma once

#include "Runtime/Animation/AnimationBinding.h"

#include <cstdint>

namespace System
{
class String;
}

// Animates named float properties of components that have no binding of
// their own: each property is found by the CRC-32 of its name and has a
// getter, a setter and a context handed back when a curve binds.
class GenericPropertyBinding : public IAnimationBinding
{
public:
    typedef float (*Getter)(Object& target, const BoundCurve& bound);
    typedef void (*Setter)(Object& target, const BoundCurve& bound, float value);

    static constexpr uint32_t kMaxProperties = 16;

    // A name, getter or setter that is null, or a registration past the
    // table's room, is refused with an error.
    void RegisterProperty(const char* name, const void* context, Getter getter, Setter setter);
    uint32_t GetPropertyCount() const { return m_Count; }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    ~GenericPropertyBinding() override = default;
    // Float curves of registered names only; the binding's attribute becomes
    // the name's CRC.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    // No object-reference properties here.
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }

private:
    // The entry of the CRC, or -1.
    int32_t Find(uint32_t crc) const;
    bool IsBound(const BoundCurve& bound) const
    {
        return bound.target != nullptr && bound.index >= 0 && uint32_t(bound.index) < m_Count;
    }

    uint32_t m_NameCRCs[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const void* m_Contexts[kMaxProperties] = {};
    uint32_t m_Count = 0;
};

// The shader property identifier of a managed name (the scripting API's
// Shader.PropertyToID); -1 for null, which is not converted.
int32_t PropertyNameToID(const System::String* name);
