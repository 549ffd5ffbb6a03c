#pragma once

// The registration DSL. Each image has one list function, run when the
// runtime starts, that registers its classes in declaration order; a class
// whose members are private registers them from a static member function
// beside it:
//
//     void Game::Door::Register(Nakri::ClassBuilder<Door> c)
//     {
//         c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
//             .Field("width", &Door::width)
//             .Field("m_Cache", &Door::m_Cache, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
//             .Method<&Door::Open>("Open")
//             .Constructor<&Door::Construct>();
//     }
//     void RegisterGameImage(Nakri::ImageBuilder& image) { Game::Door::Register(image.Class<Game::Door>()); }
//
// The namespace and name come from the class record (DescribeClass), the
// image from the list function: never from C++ names. Offsets, types and
// invokers come from the member pointers.

#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Invoker.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace Nakri
{
struct PendingClass;
struct PendingImage;

namespace Detail
{
// The managed type of a field's C++ type; later kinds of reference (engine
// object references) specialise it.
template <class F> struct ManagedTypeOf
{
    static const ClassInfo* Get() { return ValueOrReferenceClass<F>(); }
};
} // namespace Detail

// What every class builder offers; members that need the C++ types are in
// ClassBuilder.
class ClassBuilderBase
{
public:
    // ECMA-335 type attributes (kTypePublic, kTypeSerializable, ...), added to
    // what the record implies (interface, abstract, sealed value types).
    ClassBuilderBase& TypeAttributes(uint32_t attributes);
    // A nested class of outer, which the same image registers before it.
    ClassBuilderBase& NestedIn(const ClassInfo* outer);
    // A generic type definition; its name carries the arity ("List`1").
    ClassBuilderBase& GenericDefinition();
    // An instance of the generic definition, named like it.
    ClassBuilderBase& GenericInstanceOf(const ClassInfo* definition, std::initializer_list<const ClassInfo*> arguments);
    ClassBuilderBase& Interface(const ClassInfo* interfaceClass);
    ClassBuilderBase& ClassAttribute(const AttributeInfo& attribute);
    // To the field or method registered last.
    ClassBuilderBase& FieldAttribute(const AttributeInfo& attribute);
    ClassBuilderBase& MethodAttribute(const AttributeInfo& attribute);

    ClassBuilderBase& AddField(const char* name, const ClassInfo* type, std::size_t offset, std::size_t size,
                               uint32_t flags, void* staticAddress);
    ClassBuilderBase& AddMethod(const char* name, uint32_t flags, std::vector<ParameterType> parameters,
                                const ClassInfo* returnType, InvokerFunction invoker, bool genericDefinition);
    // The typed entries of the method registered last (see
    // MethodInfo::GetDirectEntry and GetUnframedEntry).
    ClassBuilderBase& SetDirectEntry(const void* signature, void (*function)(), void (*unframed)());

protected:
    explicit ClassBuilderBase(PendingClass* pending) : m_Pending(pending) {}

    PendingClass* m_Pending;
};

template <class T> class ClassBuilder : public ClassBuilderBase
{
public:
    static constexpr bool kValueType = !std::is_base_of_v<System::Object, T>;

    explicit ClassBuilder(PendingClass* pending) : ClassBuilderBase(pending) {}

    ClassBuilder& TypeAttributes(uint32_t attributes) { return Chain(ClassBuilderBase::TypeAttributes(attributes)); }
    ClassBuilder& NestedIn(const ClassInfo* outer) { return Chain(ClassBuilderBase::NestedIn(outer)); }
    ClassBuilder& GenericDefinition() { return Chain(ClassBuilderBase::GenericDefinition()); }
    ClassBuilder& GenericInstanceOf(const ClassInfo* definition, std::initializer_list<const ClassInfo*> arguments)
    {
        return Chain(ClassBuilderBase::GenericInstanceOf(definition, arguments));
    }
    template <class I> ClassBuilder& Interface() { return Chain(ClassBuilderBase::Interface(I::StaticClass())); }

    // An instance field in declaration order.
    template <class F, class C> ClassBuilder& Field(const char* name, F C::*member, uint32_t flags = kFieldPublic)
    {
        static_assert(std::is_same_v<C, T>, "a class registers its own fields");
        // A value type's fields count the header its boxed form has.
        const std::size_t offset = FieldOffset(member) + (kValueType ? System::Object::kHeaderSize : 0);
        return Chain(AddField(name, Detail::ManagedTypeOf<std::remove_cv_t<F>>::Get(), offset, sizeof(F),
                              flags & ~uint32_t(kFieldStatic), nullptr));
    }
    template <class F> ClassBuilder& StaticField(const char* name, F* address, uint32_t flags = kFieldPublic)
    {
        if constexpr (std::is_const_v<F>)
            flags |= kFieldLiteral;
        return Chain(AddField(name, Detail::ManagedTypeOf<std::remove_cv_t<F>>::Get(), 0, sizeof(F),
                              flags | kFieldStatic, const_cast<std::remove_cv_t<F>*>(address)));
    }

    // A method with its thunk: a static function, or a member function of T
    // (or of a C++ base of T). Static follows from the function.
    template <auto Function> ClassBuilder& Method(const char* name, uint32_t flags = kMethodPublic)
    {
        using Thunk = Detail::Invoker<Function>;
        if constexpr (Thunk::kStatic)
            flags |= kMethodStatic;
        else
        {
            static_assert(std::is_base_of_v<typename Thunk::Class, T> || std::is_same_v<typename Thunk::Class, T>,
                          "a member function of the class");
            flags &= ~uint32_t(kMethodStatic);
        }
        AddMethod(name, flags, Thunk::Parameters(), Detail::ReturnClassOf<typename Thunk::Result>(), &Thunk::Invoke,
                  false);
        if constexpr (Thunk::Direct::kExists)
            SetDirectEntry(&Nakri::DirectEntry<typename Thunk::Direct::Type>::kSignature,
                           reinterpret_cast<void (*)()>(&Thunk::InvokeDirect),
                           reinterpret_cast<void (*)()>(&Thunk::InvokeUnframed));
        return *this;
    }
    // The parameterless constructor: what the managed constructor body does.
    template <auto Function> ClassBuilder& Constructor() { return Method<Function>(".ctor", kMethodPublic); }
    // A method without a body of its own: an interface's or abstract class's.
    template <class Signature> ClassBuilder& AbstractMethod(const char* name, uint32_t flags = kMethodPublic)
    {
        using S = Detail::SignatureOf<Signature>;
        return Chain(AddMethod(name, flags | kMethodVirtual | kMethodAbstract, S::Parameters(),
                               Detail::ReturnClassOf<typename S::Result>(), nullptr, false));
    }
    // An open generic method: found by reflection, never called itself.
    template <class Signature> ClassBuilder& GenericMethodDefinition(const char* name, uint32_t flags = kMethodPublic)
    {
        using S = Detail::SignatureOf<Signature>;
        return Chain(
            AddMethod(name, flags, S::Parameters(), Detail::ReturnClassOf<typename S::Result>(), nullptr, true));
    }

    template <class A> ClassBuilder& ClassAttribute(void (*initialize)(A*) = nullptr)
    {
        return Chain(ClassBuilderBase::ClassAttribute(Detail::MakeAttribute<A>(initialize)));
    }
    template <class A> ClassBuilder& FieldAttribute(void (*initialize)(A*) = nullptr)
    {
        return Chain(ClassBuilderBase::FieldAttribute(Detail::MakeAttribute<A>(initialize)));
    }
    template <class A> ClassBuilder& MethodAttribute(void (*initialize)(A*) = nullptr)
    {
        return Chain(ClassBuilderBase::MethodAttribute(Detail::MakeAttribute<A>(initialize)));
    }

private:
    ClassBuilder& Chain(ClassBuilderBase&) { return *this; }
};

// Collects one image's registrations.
class ImageBuilder
{
public:
    explicit ImageBuilder(PendingImage* pending) : m_Pending(pending) {}

    // A class by its C++ type: a managed class, a value type, an enum, or a
    // type whose static s_Class is a record without instances of that type
    // (interfaces, generic definitions, System.ValueType).
    template <class T> ClassBuilder<T> Class()
    {
        if constexpr (requires { T::s_Class; })
            return ClassBuilder<T>(Add(&T::s_Class, nullptr));
        else if constexpr (std::is_enum_v<T>)
            return ClassBuilder<T>(
                Add(&ValueTypeClass<T>::s_Class, &ValueTypeClass<std::underlying_type_t<T>>::s_Class));
        else
            return ClassBuilder<T>(Add(&ValueTypeClass<T>::s_Class, nullptr));
    }

private:
    PendingClass* Add(ClassInfo* record, const ClassInfo* enumUnderlyingClass);

    PendingImage* m_Pending;
};
} // namespace Nakri
