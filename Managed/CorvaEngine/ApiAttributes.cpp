#include "Managed/CorvaEngine/ApiAttributes.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <string>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ResultTypeRule>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::ResultTypeRule>("CorvaEngine", "ResultTypeRule")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo ParameterDefaultAttribute::s_Class{
    Nakri::DescribeClass<ParameterDefaultAttribute>("CorvaEngine", "ParameterDefaultAttribute")};
constinit Nakri::ClassInfo DocumentationHiddenAttribute::s_Class{
    Nakri::DescribeClass<DocumentationHiddenAttribute>("CorvaEngine", "DocumentationHiddenAttribute")};
constinit Nakri::ClassInfo PropertyAttribute::s_Class{
    Nakri::DescribeClass<PropertyAttribute>("CorvaEngine", "PropertyAttribute")};
constinit Nakri::ClassInfo TextLinesAttribute::s_Class{
    Nakri::DescribeClass<TextLinesAttribute>("CorvaEngine", "TextLinesAttribute")};
constinit Nakri::ClassInfo NativeTypeNameAttribute::s_Class{
    Nakri::DescribeClass<NativeTypeNameAttribute>("CorvaEngine", "NativeTypeNameAttribute")};
constinit Nakri::ClassInfo MarkerAttribute::s_Class{
    Nakri::DescribeClass<MarkerAttribute>("CorvaEngine", "MarkerAttribute")};
constinit Nakri::ClassInfo ResultTypeRuleAttribute::s_Class{
    Nakri::DescribeClass<ResultTypeRuleAttribute>("CorvaEngine", "ResultTypeRuleAttribute")};
constinit Nakri::ClassInfo LayoutStack::s_Class{Nakri::DescribeClass<LayoutStack>("CorvaEngine", "LayoutStack")};
constinit Nakri::ClassInfo DelegateExtensions::s_Class{
    Nakri::DescribeClass<DelegateExtensions>("CorvaEngine", "DelegateExtensions")};

bool ParameterDefaultAttribute::Equals(System::Object* other)
{
    if (other == nullptr || !other->GetClass()->IsSubclassOf(&s_Class))
        return false;
    const System::Object* otherValue = static_cast<ParameterDefaultAttribute*>(other)->value;
    if (value == nullptr)
        return otherValue == nullptr;
    return Nakri::ObjectEquals(value, otherValue);
}

int32_t ParameterDefaultAttribute::GetHashCode()
{
    return Nakri::ObjectHashCode(value != nullptr ? value : this);
}

void ResultTypeRuleAttribute::Construct(ResultTypeRule ruleNumber)
{
    const std::u16string name = Nakri::StringFormatter::ToString(Nakri::Box<ResultTypeRule>::New(ruleNumber));
    rule = System::String::NewUtf16(name.data(), int32_t(name.size()));
    if (rule == nullptr)
        Nakri::Raise(nullptr);
}

System::MulticastDelegate* DelegateExtensions::CreateDelegate(System::Reflection::MethodInfo* method,
                                                              System::Type* delegateType, System::Object* target)
{
    if (delegateType == nullptr)
        Nakri::RaiseArgumentNullException("type");
    return System::MulticastDelegate::CreateDelegate(Nakri::GetClassFromSystemType(delegateType), target,
                                                     method != nullptr ? method->GetMethodRecord() : nullptr);
}

void RegisterApiAttributes(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using Nakri::kTypePublic;
    constexpr uint32_t kSealed = kTypePublic | Nakri::kTypeSealed;
    image.Class<ParameterDefaultAttribute>()
        .TypeAttributes(kSealed)
        .Field("value", &ParameterDefaultAttribute::value, kFieldPrivate)
        .Constructor<&ParameterDefaultAttribute::Construct>()
        .Method<&ParameterDefaultAttribute::get_Value>("get_Value")
        .Method<&ParameterDefaultAttribute::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&ParameterDefaultAttribute::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    image.Class<DocumentationHiddenAttribute>()
        .TypeAttributes(kSealed)
        .Constructor<&DocumentationHiddenAttribute::Construct>();
    image.Class<PropertyAttribute>()
        .TypeAttributes(kTypePublic | Nakri::kTypeAbstract)
        .Constructor<&PropertyAttribute::Construct>();
    image.Class<TextLinesAttribute>()
        .TypeAttributes(kSealed)
        .Field("lines", &TextLinesAttribute::lines)
        .Constructor<&TextLinesAttribute::Construct>();
    image.Class<NativeTypeNameAttribute>()
        .TypeAttributes(kSealed)
        .Field("qualifiedNativeName", &NativeTypeNameAttribute::qualifiedNativeName, kFieldPrivate)
        .Constructor<&NativeTypeNameAttribute::Construct>()
        .Method<&NativeTypeNameAttribute::set_qualifiedNativeName>("set_qualifiedNativeName");
    image.Class<MarkerAttribute>().TypeAttributes(kSealed).Constructor<&MarkerAttribute::Construct>();
    image.Class<ResultTypeRule>()
        .TypeAttributes(kTypePublic)
        .StaticField("SameAsArgument", &ValueRules::kEnumConstant<ResultTypeRule::SameAsArgument>)
        .StaticField("ArrayOfArgument", &ValueRules::kEnumConstant<ResultTypeRule::ArrayOfArgument>)
        .StaticField("ComponentOfArgument", &ValueRules::kEnumConstant<ResultTypeRule::ComponentOfArgument>);
    using FromRule = void (ResultTypeRuleAttribute::*)(ResultTypeRule);
    using FromText = void (ResultTypeRuleAttribute::*)(System::String*);
    image.Class<ResultTypeRuleAttribute>()
        .TypeAttributes(kSealed)
        .Field("rule", &ResultTypeRuleAttribute::rule, kFieldPrivate)
        .Constructor<static_cast<FromRule>(&ResultTypeRuleAttribute::Construct)>()
        .Constructor<static_cast<FromText>(&ResultTypeRuleAttribute::Construct)>()
        .Method<&ResultTypeRuleAttribute::ToString>("ToString", kMethodPublic | kMethodVirtual);

    image.Class<LayoutStack>().TypeAttributes(Nakri::kTypeNotPublic).Constructor<&LayoutStack::Construct>();
    image.Class<DelegateExtensions>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&DelegateExtensions::CreateDelegate>("CreateDelegate");
}
} // namespace CorvaEngine
