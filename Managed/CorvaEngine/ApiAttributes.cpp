/*
 * Describes and registers a group of script attributes, along with an enum of result type rules
 * and two non-public helper classes. Most of the attributes only carry data or mark their target,
 * so the code with real logic is small: value equality for the default-value attribute, the
 * conversion of an enum rule to text, and delegate creation from reflection objects. A single
 * function registers the whole group, so a class added here needs both a class description and an
 * entry in that function.
 */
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

// The enum needs a class of its own because the rule constructor below boxes a value of it, and a
// box carries its value's class.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ResultTypeRule>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::ResultTypeRule>("CorvaEngine", "ResultTypeRule")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo ParameterDefaultAttribute::s_Class{
    Nakri::DescribeClass<ParameterDefaultAttribute>("CorvaEngine", "ParameterDefaultAttribute")};
constinit Nakri::ClassInfo DocumentationHiddenAttribute::s_Class{
    Nakri::DescribeClass<DocumentationHiddenAttribute>("CorvaEngine", "DocumentationHiddenAttribute")};
constinit Nakri::ClassInfo FieldDisplayAttribute::s_Class{
    Nakri::DescribeClass<FieldDisplayAttribute>("CorvaEngine", "FieldDisplayAttribute")};
constinit Nakri::ClassInfo TextLinesAttribute::s_Class{
    Nakri::DescribeClass<TextLinesAttribute>("CorvaEngine", "TextLinesAttribute")};
constinit Nakri::ClassInfo ValueRangeAttribute::s_Class{
    Nakri::DescribeClass<ValueRangeAttribute>("CorvaEngine", "ValueRangeAttribute")};
constinit Nakri::ClassInfo RequiresComponentAttribute::s_Class{
    Nakri::DescribeClass<RequiresComponentAttribute>("CorvaEngine", "RequiresComponentAttribute")};
constinit Nakri::ClassInfo NativeMethodAttribute::s_Class{
    Nakri::DescribeClass<NativeMethodAttribute>("CorvaEngine", "NativeMethodAttribute")};
constinit Nakri::ClassInfo ThreadSafeAttribute::s_Class{
    Nakri::DescribeClass<ThreadSafeAttribute>("CorvaEngine", "ThreadSafeAttribute")};
constinit Nakri::ClassInfo WritableAttribute::s_Class{
    Nakri::DescribeClass<WritableAttribute>("CorvaEngine", "WritableAttribute")};
constinit Nakri::ClassInfo ScriptNameAttribute::s_Class{
    Nakri::DescribeClass<ScriptNameAttribute>("CorvaEngine", "ScriptNameAttribute")};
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
    // Null is tested before GetClass is called on the object, and the class test is what permits
    // the unchecked cast in the next step.
    if (other == nullptr || !other->GetClass()->IsSubclassOf(&s_Class))
        return false;
    const System::Object* otherValue = static_cast<ParameterDefaultAttribute*>(other)->value;
    // Settles the null case here, so ObjectEquals is reached only with a value on the left. Two
    // attributes without a value are equal; one with and one without are not.
    if (value == nullptr)
        return otherValue == nullptr;
    // Compares the contained objects and not the attributes, so two separate attributes holding
    // equal values count as equal.
    return Nakri::ObjectEquals(value, otherValue);
}

int32_t ParameterDefaultAttribute::GetHashCode()
{
    return Nakri::ObjectHashCode(value != nullptr ? value : this);
}

void ResultTypeRuleAttribute::Construct(ResultTypeRule ruleNumber)
{
    // Boxing keeps the enum's class with the number, so the formatter can produce the enumerator's
    // name, such as ArrayOfArgument, where a bare integer would give only digits.
    const std::u16string name = Nakri::StringFormatter::ToString(Nakri::Box<ResultTypeRule>::New(ruleNumber));
    // The length is passed in UTF-16 code units, so the text does not depend on a terminator. The
    // attribute stores text whichever constructor was used, which leaves one field to read.
    rule = System::String::NewUtf16(name.data(), int32_t(name.size()));
    // A failed allocation raises here, so this constructor never finishes with a null rule.
    if (rule == nullptr)
        Nakri::Raise(nullptr);
}

System::MulticastDelegate* DelegateExtensions::CreateDelegate(System::Reflection::MethodInfo* method,
                                                              System::Type* delegateType, System::Object* target)
{
    // The exception names the parameter "type", the name script callers see, and not the C++ one.
    // The check must precede the class lookup below, which needs a type.
    if (delegateType == nullptr)
        Nakri::RaiseArgumentNullException("type");
    // The argument order changes on the way: this method takes method, type, target, while the
    // runtime takes class, target, method. A null method is not rejected here but passed on as a
    // null record, and the target is forwarded unchecked, null included.
    return System::MulticastDelegate::CreateDelegate(Nakri::GetClassFromSystemType(delegateType), target,
                                                     method != nullptr ? method->GetMethodRecord() : nullptr);
}

void RegisterApiAttributes(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    using Nakri::kTypePublic;
    // Shared by the attributes that are public and closed to derivation; the types with other
    // access or inheritance rules spell out their flags.
    constexpr uint32_t kSealed = kTypePublic | Nakri::kTypeSealed;
    // The value is private with a getter and no setter, so scripts fix it at construction. Equals
    // and GetHashCode are registered as a virtual pair, since replacing one without the other
    // would break lookups in hash tables.
    image.Class<ParameterDefaultAttribute>()
        .TypeAttributes(kSealed)
        .Field("value", &ParameterDefaultAttribute::value, kFieldPrivate)
        .Constructor<&ParameterDefaultAttribute::Construct>()
        .Method<&ParameterDefaultAttribute::get_Value>("get_Value")
        .Method<&ParameterDefaultAttribute::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&ParameterDefaultAttribute::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    // Registered with a constructor and nothing else: its presence on a target is the whole
    // message.
    image.Class<DocumentationHiddenAttribute>()
        .TypeAttributes(kSealed)
        .Constructor<&DocumentationHiddenAttribute::Construct>();
    // Abstract and not sealed, so it can only serve as a base. Its constructor is still registered
    // for derived attributes to call.
    image.Class<FieldDisplayAttribute>()
        .TypeAttributes(kTypePublic | Nakri::kTypeAbstract)
        .Constructor<&FieldDisplayAttribute::Construct>();
    // No field flags are passed here, so Field falls back on its default access, unlike the
    // private value field above.
    image.Class<TextLinesAttribute>()
        .TypeAttributes(kSealed)
        .Field("lines", &TextLinesAttribute::lines)
        .Constructor<&TextLinesAttribute::Construct>();
    image.Class<ValueRangeAttribute>()
        .TypeAttributes(kSealed)
        .Field("min", &ValueRangeAttribute::min)
        .Field("max", &ValueRangeAttribute::max)
        .Constructor<&ValueRangeAttribute::Construct>();
    using OneType = void (RequiresComponentAttribute::*)(System::Type*);
    using TwoTypes = void (RequiresComponentAttribute::*)(System::Type*, System::Type*);
    // The two aliases select the overload for one or two component types. There are two slots, so
    // a single attribute can name at most two types.
    image.Class<RequiresComponentAttribute>()
        .TypeAttributes(kSealed)
        .Field("m_Type0", &RequiresComponentAttribute::m_Type0)
        .Field("m_Type1", &RequiresComponentAttribute::m_Type1)
        .Constructor<static_cast<OneType>(&RequiresComponentAttribute::Construct)>()
        .Constructor<static_cast<TwoTypes>(&RequiresComponentAttribute::Construct)>();
    image.Class<NativeMethodAttribute>().TypeAttributes(kSealed).Constructor<&NativeMethodAttribute::Construct>();
    image.Class<ThreadSafeAttribute>().TypeAttributes(kSealed).Constructor<&ThreadSafeAttribute::Construct>();
    image.Class<WritableAttribute>().TypeAttributes(kSealed).Constructor<&WritableAttribute::Construct>();
    // The fields are private and only setters are registered, so scripts can supply the name and
    // number but have no accessor to read them back.
    image.Class<ScriptNameAttribute>()
        .TypeAttributes(kSealed)
        .Field("name", &ScriptNameAttribute::name, kFieldPrivate)
        .Field("number", &ScriptNameAttribute::number, kFieldPrivate)
        .Constructor<&ScriptNameAttribute::Construct>()
        .Method<&ScriptNameAttribute::set_name>("set_name")
        .Method<&ScriptNameAttribute::set_number>("set_number");
    // Follows the same write-only pattern for its single name.
    image.Class<NativeTypeNameAttribute>()
        .TypeAttributes(kSealed)
        .Field("qualifiedNativeName", &NativeTypeNameAttribute::qualifiedNativeName, kFieldPrivate)
        .Constructor<&NativeTypeNameAttribute::Construct>()
        .Method<&NativeTypeNameAttribute::set_qualifiedNativeName>("set_qualifiedNativeName");
    image.Class<MarkerAttribute>().TypeAttributes(kSealed).Constructor<&MarkerAttribute::Construct>();
    // Each enumerator becomes a static field whose value comes from a constant made for it. The
    // strings are written by hand, so a renamed enumerator needs its string changed as well.
    image.Class<ResultTypeRule>()
        .TypeAttributes(kTypePublic)
        .StaticField("SameAsArgument", &ValueRules::kEnumConstant<ResultTypeRule::SameAsArgument>)
        .StaticField("ArrayOfArgument", &ValueRules::kEnumConstant<ResultTypeRule::ArrayOfArgument>)
        .StaticField("ComponentOfArgument", &ValueRules::kEnumConstant<ResultTypeRule::ComponentOfArgument>);
    using FromRule = void (ResultTypeRuleAttribute::*)(ResultTypeRule);
    using FromText = void (ResultTypeRuleAttribute::*)(System::String*);
    // Scripts may give the rule as an enum value or directly as text, and the casts tell the two
    // constructors apart. ToString is virtual so that it replaces the one inherited from the base
    // object.
    image.Class<ResultTypeRuleAttribute>()
        .TypeAttributes(kSealed)
        .Field("rule", &ResultTypeRuleAttribute::rule, kFieldPrivate)
        .Constructor<static_cast<FromRule>(&ResultTypeRuleAttribute::Construct)>()
        .Constructor<static_cast<FromText>(&ResultTypeRuleAttribute::Construct)>()
        .Method<&ResultTypeRuleAttribute::ToString>("ToString", kMethodPublic | kMethodVirtual);

    // Not public, so script code in other assemblies cannot name it.
    image.Class<LayoutStack>().TypeAttributes(Nakri::kTypeNotPublic).Constructor<&LayoutStack::Construct>();
    // Abstract together with sealed is how .NET metadata expresses a static class: it can be
    // neither instantiated nor derived from. That suits a holder of static methods, and no
    // constructor is registered.
    image.Class<DelegateExtensions>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&DelegateExtensions::CreateDelegate>("CreateDelegate");
}
} // namespace CorvaEngine
