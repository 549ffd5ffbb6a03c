#pragma once

// What script classes tell the field serializer: private fields to store,
// classes whose private fields are all stored, and the callbacks around a
// serialization.

#include "Platform/ManagedRuntime/ClassLibrary/CorlibAttributes.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace System
{
class String;
}

namespace CorvaEngine
{
// A private field that is serialized.
class SerializeField : public System::Attribute
{
    NAKRI_CLASS(SerializeField, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<SerializeField> c);
};

// Every field of the class is serialized, private ones too.
class SerializePrivateVariables : public System::Attribute
{
    NAKRI_CLASS(SerializePrivateVariables, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<SerializePrivateVariables> c);
};

// The class's assets are stored in binary form.
class PreferBinarySerialization : public System::Attribute
{
    NAKRI_CLASS(PreferBinarySerialization, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<PreferBinarySerialization> c);
};

namespace Serialization
{
// The name a field was stored under before; data under it is read too. A
// field may carry several.
class FormerlySerializedAsAttribute : public System::Attribute
{
    NAKRI_CLASS(FormerlySerializedAsAttribute, System::Attribute)

public:
    void Construct(System::String* oldName) { m_oldName = oldName; }
    System::String* get_oldName() const { return m_oldName; }
    // For the engine's own fields, registered from C++.
    void SetOldName(const char* name);

    static void Register(Nakri::ClassBuilder<FormerlySerializedAsAttribute> c);

    System::String* m_oldName = nullptr;
};
} // namespace Serialization

// OnBeforeSerialize before the fields are written, OnAfterDeserialize after
// they are read.
struct ISerializationCallbackReceiver
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
