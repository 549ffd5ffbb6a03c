#pragma once

// Attributes and records that only carry data: the player reads none of
// them; scripts and the data files name them.

#include "Managed/CorvaEngine/ApiAttributes.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// Room above a field, in pixels.
class FieldSpacingAttribute : public System::Attribute
{
    NAKRI_CLASS(FieldSpacingAttribute, System::Attribute)

public:
    void Construct(float spacing) { height = spacing; }

    float height = 0.0f;
};

// A heading shown above a field.
class FieldHeadingAttribute : public FieldDisplayAttribute
{
    NAKRI_CLASS(FieldHeadingAttribute, FieldDisplayAttribute)

public:
    void Construct(System::String* text) { header = text; }

    System::String* header = nullptr;
};

// A public field kept out of the inspector.
class HiddenFieldAttribute : public System::Attribute
{
    NAKRI_CLASS(HiddenFieldAttribute, System::Attribute)

public:
    void Construct() {}
};

// The text shown when the pointer rests on a field.
class FieldTooltipAttribute : public FieldDisplayAttribute
{
    NAKRI_CLASS(FieldTooltipAttribute, FieldDisplayAttribute)

public:
    void Construct(System::String* text) { tooltip = text; }

    System::String* tooltip = nullptr;
};

// An image effect that runs before the transparent geometry.
class OpaqueImageEffectAttribute : public System::Attribute
{
    NAKRI_CLASS(OpaqueImageEffectAttribute, System::Attribute)

public:
    void Construct() {}
};

// The order of a callback among its kind; 1 unless a script changes it.
class CallbackOrderAttribute : public System::Attribute
{
    NAKRI_CLASS(CallbackOrderAttribute, System::Attribute)

public:
    void Construct() { order = 1; }

    int32_t order = 0;
};

// The limits of a humanoid bone's rotation.
struct HumanLimit
{
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength = 0.0f;
    int32_t m_UseDefaultValues = 0;

    static void Register(Nakri::ImageBuilder& image);
};

// A skeleton bone and the humanoid bone it stands for, with its limits.
struct HumanBone
{
    System::String* m_BoneName = nullptr;
    System::String* m_HumanName = nullptr;
    HumanLimit limit;

    System::String* get_boneName() const { return m_BoneName; }
    void set_boneName(System::String* value) { m_BoneName = value; }
    System::String* get_humanName() const { return m_HumanName; }
    void set_humanName(System::String* value) { m_HumanName = value; }

    static void Register(Nakri::ImageBuilder& image);
};

void RegisterDataOnlyTypes(Nakri::ImageBuilder& image);
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::HumanLimit);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::HumanBone);
