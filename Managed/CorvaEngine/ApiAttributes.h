#pragma once

// Attribute classes that only describe code, and the API's small helpers.
// Reflection builds the attributes; the engine reads none of them.

#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stack.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class MulticastDelegate;
class Type;
} // namespace System

namespace System::Reflection
{
class MethodInfo;
}

namespace CorvaEngine
{
// A parameter's default value, as text.
class ParameterDefaultAttribute : public System::Attribute
{
    NAKRI_CLASS(ParameterDefaultAttribute, System::Attribute)

public:
    void Construct(System::String* text) { value = text; }
    System::Object* get_Value() const { return value; }
    // Only another ParameterDefaultAttribute with an equal value (two null
    // values are equal).
    bool Equals(System::Object* other);
    int32_t GetHashCode();

    System::Object* value = nullptr;
};

class DocumentationHiddenAttribute : public System::Attribute
{
    NAKRI_CLASS(DocumentationHiddenAttribute, System::Attribute)

public:
    void Construct() {}
};

// The base of attributes that change how a field is shown.
class FieldDisplayAttribute : public System::Attribute
{
    NAKRI_CLASS(FieldDisplayAttribute, System::Attribute)

public:
    void Construct() {}
};

// A text field shown with room for three lines.
class TextLinesAttribute : public FieldDisplayAttribute
{
    NAKRI_CLASS(TextLinesAttribute, FieldDisplayAttribute)

public:
    void Construct() { lines = 3; }

    int32_t lines = 0;
};

// A number field shown as a slider between the two limits.
class ValueRangeAttribute : public FieldDisplayAttribute
{
    NAKRI_CLASS(ValueRangeAttribute, FieldDisplayAttribute)

public:
    void Construct(float minimum, float maximum)
    {
        min = minimum;
        max = maximum;
    }

    float min = 0.0f;
    float max = 0.0f;
};

// The component types a class needs beside it; the second may be null.
class RequiresComponentAttribute : public System::Attribute
{
    NAKRI_CLASS(RequiresComponentAttribute, System::Attribute)

public:
    void Construct(System::Type* requiredComponent) { m_Type0 = requiredComponent; }
    void Construct(System::Type* requiredComponent, System::Type* requiredComponent2)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
    }

    System::Type* m_Type0 = nullptr;
    System::Type* m_Type1 = nullptr;
};

// Marks a natively implemented method.
class NativeMethodAttribute : public System::Attribute
{
    NAKRI_CLASS(NativeMethodAttribute, System::Attribute)

public:
    void Construct() {}
};

class ThreadSafeAttribute : public System::Attribute
{
    NAKRI_CLASS(ThreadSafeAttribute, System::Attribute)

public:
    void Construct() {}
};

class WritableAttribute : public System::Attribute
{
    NAKRI_CLASS(WritableAttribute, System::Attribute)

public:
    void Construct() {}
};

// A name and a number for the member it marks.
class ScriptNameAttribute : public System::Attribute
{
    NAKRI_CLASS(ScriptNameAttribute, System::Attribute)

public:
    void Construct(System::String* givenName, int32_t givenNumber)
    {
        name = givenName;
        number = givenNumber;
    }
    void set_name(System::String* value) { name = value; }
    void set_number(int32_t value) { number = value; }

    System::String* name = nullptr;
    int32_t number = 0;
};

// The engine type a class stands for ("UI::RectTransform").
class NativeTypeNameAttribute : public System::Attribute
{
    NAKRI_CLASS(NativeTypeNameAttribute, System::Attribute)

public:
    void Construct(System::String* name) { qualifiedNativeName = name; }
    void set_qualifiedNativeName(System::String* name) { qualifiedNativeName = name; }

    System::String* qualifiedNativeName = nullptr;
};

class MarkerAttribute : public System::Attribute
{
    NAKRI_CLASS(MarkerAttribute, System::Attribute)

public:
    void Construct() {}
};

// How a generic member's result type follows from its arguments.
enum class ResultTypeRule : int32_t
{
    SameAsArgument = 0,
    ArrayOfArgument = 1,
    ComponentOfArgument = 2,
};

class ResultTypeRuleAttribute : public System::Attribute
{
    NAKRI_CLASS(ResultTypeRuleAttribute, System::Attribute)

public:
    // The rule's name: the boxed value's text.
    void Construct(ResultTypeRule ruleNumber);
    void Construct(System::String* text) { rule = text; }
    System::String* ToString() const { return rule; }

    System::String* rule = nullptr;
};

// The immediate-mode GUI layout cache's group stack.
class LayoutStack : public System::Collections::Stack
{
    NAKRI_CLASS(LayoutStack, System::Collections::Stack)

public:
    void Construct() { Stack::Construct(); }
};

class DelegateExtensions : public System::Object
{
    NAKRI_CLASS(DelegateExtensions, System::Object)

public:
    // Delegate.CreateDelegate (delegate type, target, method). A null method
    // or type raises ArgumentNullException.
    static System::MulticastDelegate* CreateDelegate(System::Reflection::MethodInfo* method, System::Type* delegateType,
                                                     System::Object* target);
};

void RegisterApiAttributes(Nakri::ImageBuilder& image);
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ResultTypeRule);
