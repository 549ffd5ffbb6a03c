/*
 * Registers the attributes and the callback interface by which script classes steer how their
 * fields are serialized. The attributes follow one pattern: visibility, then a usage attribute
 * whose callback limits them to fields or to classes. Only the former-name attribute holds data, a
 * managed string set either by its registered constructor or from native code. The interface has
 * no code of its own, just two abstract methods for script classes to implement.
 */
#include "Managed/CorvaEngine/SerializationAttributes.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo SerializeField::s_Class{
    Nakri::DescribeClass<SerializeField>("CorvaEngine", "SerializeField")};
constinit Nakri::ClassInfo SerializePrivateVariables::s_Class{
    Nakri::DescribeClass<SerializePrivateVariables>("CorvaEngine", "SerializePrivateVariables")};
constinit Nakri::ClassInfo PreferBinarySerialization::s_Class{
    Nakri::DescribeClass<PreferBinarySerialization>("CorvaEngine", "PreferBinarySerialization")};
constinit Nakri::ClassInfo ISerializationCallbackReceiver::s_Class{
    Nakri::DescribeInterface("CorvaEngine", "ISerializationCallbackReceiver")};
constinit Nakri::ClassInfo Serialization::FormerlySerializedAsAttribute::s_Class{
    Nakri::DescribeClass<Serialization::FormerlySerializedAsAttribute>("CorvaEngine.Serialization",
                                                                       "FormerlySerializedAsAttribute")};

namespace
{
// AttributeTargets bits.
constexpr int32_t kSerializationTargetsClass = 0x4;
// Matches the Field bit of .NET's AttributeTargets; properties have a bit of their own and are not
// covered.
constexpr int32_t kSerializationTargetsField = 0x100;

void OnSerializedFields(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kSerializationTargetsField;
}
// Repeatable because a field renamed twice, say from a to b to c, needs one attribute for a and
// one for b.
void OnSerializedFieldsMany(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kSerializationTargetsField;
    usage->allowMultiple = true;
}
void OnSerializationClasses(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kSerializationTargetsClass;
}
} // namespace

void SerializeField::Register(Nakri::ClassBuilder<SerializeField> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnSerializedFields);
}

void SerializePrivateVariables::Register(Nakri::ClassBuilder<SerializePrivateVariables> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnSerializationClasses);
}

void PreferBinarySerialization::Register(Nakri::ClassBuilder<PreferBinarySerialization> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnSerializationClasses);
}

void Serialization::FormerlySerializedAsAttribute::Register(Nakri::ClassBuilder<FormerlySerializedAsAttribute> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnSerializedFieldsMany);
    // Private to managed code although the C++ member is public; scripts read it through
    // get_oldName.
    c.Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, Nakri::kFieldPrivate);
    // Takes a string that is already managed and keeps that reference, whereas SetOldName makes a
    // new one.
    c.Constructor<&FormerlySerializedAsAttribute::Construct>();
    c.Method<&FormerlySerializedAsAttribute::get_oldName>("get_oldName");
}

void ISerializationCallbackReceiver::Register(Nakri::ImageBuilder& image)
{
    // Abstract methods are given by signature and name alone, with no function to bind. Both names
    // are what implementing classes have to match.
    image.Class<ISerializationCallbackReceiver>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<void()>("OnBeforeSerialize")
        .AbstractMethod<void()>("OnAfterDeserialize");
}

// Each call replaces the earlier name; a second former name needs a second attribute.
void Serialization::FormerlySerializedAsAttribute::SetOldName(const char* name)
{
    m_oldName = System::String::New(name);
}
} // namespace CorvaEngine
