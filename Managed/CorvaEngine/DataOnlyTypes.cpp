#include "Managed/CorvaEngine/DataOnlyTypes.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::HumanLimit>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::HumanLimit>("CorvaEngine", "HumanLimit", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::HumanBone>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::HumanBone>("CorvaEngine", "HumanBone", 0)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo FieldSpacingAttribute::s_Class{
    Nakri::DescribeClass<FieldSpacingAttribute>("CorvaEngine", "FieldSpacingAttribute")};
constinit Nakri::ClassInfo FieldHeadingAttribute::s_Class{
    Nakri::DescribeClass<FieldHeadingAttribute>("CorvaEngine", "FieldHeadingAttribute")};
constinit Nakri::ClassInfo HiddenFieldAttribute::s_Class{
    Nakri::DescribeClass<HiddenFieldAttribute>("CorvaEngine", "HiddenFieldAttribute")};
constinit Nakri::ClassInfo FieldTooltipAttribute::s_Class{
    Nakri::DescribeClass<FieldTooltipAttribute>("CorvaEngine", "FieldTooltipAttribute")};
constinit Nakri::ClassInfo OpaqueImageEffectAttribute::s_Class{
    Nakri::DescribeClass<OpaqueImageEffectAttribute>("CorvaEngine", "OpaqueImageEffectAttribute")};
constinit Nakri::ClassInfo CallbackOrderAttribute::s_Class{
    Nakri::DescribeClass<CallbackOrderAttribute>("CorvaEngine", "CallbackOrderAttribute")};

void HumanLimit::Register(Nakri::ImageBuilder& image)
{
    image.Class<HumanLimit>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Min", &HumanLimit::m_Min, Nakri::kFieldPrivate)
        .Field("m_Max", &HumanLimit::m_Max, Nakri::kFieldPrivate)
        .Field("m_Center", &HumanLimit::m_Center, Nakri::kFieldPrivate)
        .Field("m_AxisLength", &HumanLimit::m_AxisLength, Nakri::kFieldPrivate)
        .Field("m_UseDefaultValues", &HumanLimit::m_UseDefaultValues, Nakri::kFieldPrivate);
}

void HumanBone::Register(Nakri::ImageBuilder& image)
{
    image.Class<HumanBone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_BoneName", &HumanBone::m_BoneName, Nakri::kFieldPrivate)
        .Field("m_HumanName", &HumanBone::m_HumanName, Nakri::kFieldPrivate)
        .Field("limit", &HumanBone::limit)
        .Method<&HumanBone::get_boneName>("get_boneName")
        .Method<&HumanBone::set_boneName>("set_boneName")
        .Method<&HumanBone::get_humanName>("get_humanName")
        .Method<&HumanBone::set_humanName>("set_humanName");
}

void RegisterDataOnlyTypes(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kSealed = Nakri::kTypePublic | Nakri::kTypeSealed;
    image.Class<FieldSpacingAttribute>()
        .TypeAttributes(kSealed)
        .Field("height", &FieldSpacingAttribute::height)
        .Constructor<&FieldSpacingAttribute::Construct>();
    image.Class<FieldHeadingAttribute>()
        .TypeAttributes(kSealed)
        .Field("header", &FieldHeadingAttribute::header)
        .Constructor<&FieldHeadingAttribute::Construct>();
    image.Class<HiddenFieldAttribute>().TypeAttributes(kSealed).Constructor<&HiddenFieldAttribute::Construct>();
    image.Class<FieldTooltipAttribute>()
        .TypeAttributes(kSealed)
        .Field("tooltip", &FieldTooltipAttribute::tooltip)
        .Constructor<&FieldTooltipAttribute::Construct>();
    image.Class<OpaqueImageEffectAttribute>()
        .TypeAttributes(kSealed)
        .Constructor<&OpaqueImageEffectAttribute::Construct>();
    image.Class<CallbackOrderAttribute>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("order", &CallbackOrderAttribute::order)
        .Constructor<&CallbackOrderAttribute::Construct>();
    HumanLimit::Register(image);
    HumanBone::Register(image);
}
} // namespace CorvaEngine
