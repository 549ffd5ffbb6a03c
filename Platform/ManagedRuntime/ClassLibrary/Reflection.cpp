/*
 * Looks up methods and fields by name and binding flags, and calls or accesses them with boxed
 * values. Search walks the class chain and lets a callback score each candidate, mostly through
 * Bind; InvokeWithArguments and SetFieldValue apply the same Bind before they convert anything, so
 * lookup and use share one set of conversion rules. The managed reflection objects hold a method
 * record and forward to these functions, and MethodBase::Of keeps one such object per record in a
 * table guarded by a mutex. Mismatched arguments raise directly, while an exception from the
 * called method arrives wrapped in TargetInvocationException.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Platform/ManagedRuntime/Type.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace System::Reflection
{
// constinit makes these records ready before any dynamic initialiser runs, so other static objects
// can refer to them.
constinit Nakri::ClassInfo ParameterInfo::s_Class{
    Nakri::DescribeClass<ParameterInfo>("System.Reflection", "ParameterInfo")};
constinit Nakri::ClassInfo MemberInfo::s_Class{Nakri::DescribeClass<MemberInfo>("System.Reflection", "MemberInfo")};
constinit Nakri::ClassInfo MethodBase::s_Class{Nakri::DescribeClass<MethodBase>("System.Reflection", "MethodBase")};
constinit Nakri::ClassInfo MethodInfo::s_Class{Nakri::DescribeClass<MethodInfo>("System.Reflection", "MethodInfo")};
constinit Nakri::ClassInfo ConstructorInfo::s_Class{
    Nakri::DescribeClass<ConstructorInfo>("System.Reflection", "ConstructorInfo")};
constinit Nakri::ClassInfo PropertyInfo::s_Class{
    Nakri::DescribeClass<PropertyInfo>("System.Reflection", "PropertyInfo")};
} // namespace System::Reflection

// An enum cannot carry a static member of its own, so its class record is this specialisation.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::Reflection::BindingFlags>::s_Class{
    Nakri::DescribeEnum<System::Reflection::BindingFlags>("System.Reflection", "BindingFlags")};

namespace Nakri
{
namespace
{
constexpr int32_t kInstance = int32_t(System::Reflection::BindingFlags::Instance);
constexpr int32_t kStatic = int32_t(System::Reflection::BindingFlags::Static);
constexpr int32_t kPublic = int32_t(System::Reflection::BindingFlags::Public);
constexpr int32_t kNonPublic = int32_t(System::Reflection::BindingFlags::NonPublic);

bool IsPublic(const MethodInfo* method)
{
    // The access level is one value within the mask, so it is compared whole and not tested as a
    // single bit.
    return (method->GetFlags() & kMethodAccessMask) == kMethodPublic;
}

// What a parent class hands down: neither its private nor its static members.
bool IsInherited(const MethodInfo* method)
{
    return !method->IsStatic() && (method->GetFlags() & kMethodAccessMask) != kMethodPrivate;
}

// The widening conversions of the default binding between primitive types.
bool Widens(TypeCode from, TypeCode to)
{
    // Pairs are one-way except Char and U2, which share a case and convert both ways. I4 goes to
    // I8 but I8 does not go back to I4, and no signed source goes to an unsigned target, where a
    // negative value would be lost.
    switch (from)
    {
    case kTypeCodeU1:
        return to == kTypeCodeChar || to == kTypeCodeU2 || to == kTypeCodeI2 || to == kTypeCodeU4 ||
               to == kTypeCodeI4 || to == kTypeCodeU8 || to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeI1:
        return to == kTypeCodeI2 || to == kTypeCodeI4 || to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeChar:
    case kTypeCodeU2:
        return to == kTypeCodeU2 || to == kTypeCodeChar || to == kTypeCodeU4 || to == kTypeCodeI4 ||
               to == kTypeCodeU8 || to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeI2:
        return to == kTypeCodeI4 || to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeU4:
        return to == kTypeCodeU8 || to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeI4:
        return to == kTypeCodeI8 || to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeU8:
    case kTypeCodeI8:
        return to == kTypeCodeR4 || to == kTypeCodeR8;
    case kTypeCodeR4:
        return to == kTypeCodeR8;
    default:
        return false;
    }
}

// Relies on the type codes from Char to R8 being consecutive. Enums are ruled out, so a boxed enum
// does not convert to an int32 parameter, nor an int32 to an enum parameter.
bool IsNumericPrimitive(const ClassInfo* klass)
{
    const TypeCode code = klass->GetTypeCode();
    return code >= kTypeCodeChar && code <= kTypeCodeR8 && !klass->IsEnum();
}

// The order matters: the searches take std::min over the parameters, so the worst binding must
// have the lowest value.
enum class Binding
{
    None,
    Convertible,
    Exact,
};

// How a value of the class binds to the parameter.
Binding Bind(const ClassInfo* given, ParameterType parameter)
{
    const ClassInfo* wanted = parameter.type;
    // Tested first, so that an identical class is accepted for a by-reference parameter too.
    if (given == wanted)
        return Binding::Exact;
    // A by-reference parameter accepts nothing but its own class, because the callee reads and
    // writes the variable as exactly that type.
    if (parameter.byRef || wanted == nullptr || given == nullptr)
        return Binding::None;
    // A value parameter takes other classes only by numeric widening: a boxed int32 fits an int64
    // parameter, a boxed int64 does not fit an int32 one.
    if (wanted->IsValueType())
        return IsNumericPrimitive(given) && IsNumericPrimitive(wanted) &&
                       Widens(given->GetTypeCode(), wanted->GetTypeCode())
                   ? Binding::Convertible
                   : Binding::None;
    // References, and values boxed into object, ValueType or an interface.
    return given->IsAssignableTo(wanted) || given->IsSubclassOf(wanted, true) ? Binding::Convertible : Binding::None;
}

// Walks from klass up through its parents and scores the methods that pass the name, flag and
// inheritance tests. Within a level an exact match wins, then the first convertible one in table
// order. A nearer level beats a better match higher up: if the class has M(int64) and its parent
// M(int32), an int32 argument finds M(int64). A null class or name finds nothing.
template <class Candidate>
const MethodInfo* Search(const ClassInfo* klass, const char* name, int32_t flags, Candidate&& bind)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    const bool constructor = std::strcmp(name, ".ctor") == 0;
    for (const ClassInfo* level = klass; level != nullptr; level = level->GetParent())
    {
        const MethodInfo* convertible = nullptr;
        for (const MethodInfo* method : level->GetMethods())
        {
            // The inheritance test applies only above klass, so the class's own private and static
            // methods can be found when the flags ask for them.
            if (std::strcmp(method->GetName(), name) != 0 || method->IsGenericDefinition() ||
                !BindingFlagsAdmit(flags, method) || (level != klass && !IsInherited(method)))
                continue;
            const Binding binding = bind(method);
            if (binding == Binding::Exact)
                return method;
            if (binding == Binding::Convertible && convertible == nullptr)
                convertible = method;
        }
        // Decided only after the whole level has been scanned, so that an exact overload listed
        // later still beats an earlier convertible one.
        if (convertible != nullptr)
            return convertible;
        // Constructors belong to their class alone.
        if (constructor)
            break;
    }
    return nullptr;
}

// A copy of the primitive value of the box as the primitive class wanted.
System::Object* ConvertPrimitive(System::Object* box, const ClassInfo* wanted)
{
    // Callers have already had the pair accepted by Bind, so the casts in the second switch do not
    // meet a value outside the range of their target.
    const void* value = UnboxValue(box);
    // Every source widens exactly into int64 (after a wrap for U8, which only
    // widens to the floating types) or double.
    int64_t integer = 0;
    double real = 0;
    bool isReal = false;
    switch (box->GetClass()->GetTypeCode())
    {
    case kTypeCodeI1:
        integer = *static_cast<const int8_t*>(value);
        break;
    case kTypeCodeI2:
        integer = *static_cast<const int16_t*>(value);
        break;
    case kTypeCodeI4:
        integer = *static_cast<const int32_t*>(value);
        break;
    case kTypeCodeI8:
        integer = *static_cast<const int64_t*>(value);
        break;
    case kTypeCodeU1:
        integer = *static_cast<const uint8_t*>(value);
        break;
    case kTypeCodeChar:
    case kTypeCodeU2:
        integer = *static_cast<const uint16_t*>(value);
        break;
    case kTypeCodeU4:
        integer = *static_cast<const uint32_t*>(value);
        break;
    case kTypeCodeU8:
        // Goes straight to double, because through int64 a value such as 18446744073709551615
        // would become -1.
        real = double(*static_cast<const uint64_t*>(value));
        isReal = true;
        break;
    case kTypeCodeR4:
        real = *static_cast<const float*>(value);
        isReal = true;
        break;
    case kTypeCodeR8:
        real = *static_cast<const double*>(value);
        isReal = true;
        break;
    default:
        return nullptr;
    }
    if (!isReal)
        real = double(integer);
    // U1 and I1 are absent because no primitive widens to them.
    switch (wanted->GetTypeCode())
    {
    case kTypeCodeI2:
        return Box<int16_t>::New(int16_t(integer));
    case kTypeCodeI4:
        return Box<int32_t>::New(int32_t(integer));
    case kTypeCodeI8:
        return Box<int64_t>::New(integer);
    case kTypeCodeChar:
        return Box<char16_t>::New(char16_t(integer));
    case kTypeCodeU2:
        return Box<uint16_t>::New(uint16_t(integer));
    case kTypeCodeU4:
        return Box<uint32_t>::New(uint32_t(integer));
    case kTypeCodeU8:
        return Box<uint64_t>::New(uint64_t(integer));
    case kTypeCodeR4:
        return Box<float>::New(float(real));
    case kTypeCodeR8:
        return Box<double>::New(real);
    default:
        return nullptr;
    }
}

// The argument must not be null, since its class is named in the message; callers test for null
// before they bind.
[[noreturn]] void RaiseCannotConvert(const System::Object* argument, const ClassInfo* wanted)
{
    const std::string message = "Object of type '" + argument->GetClass()->GetFullName() +
                                "' cannot be converted to type '" + wanted->GetFullName() + "'.";
    RaiseArgumentException(message.c_str());
}

// Supplies the default for a value parameter whose argument is null, so a null given for an int32
// arrives as 0.
System::Object* NewZeroedValue(const ClassInfo* valueClass)
{
    System::Object* box = valueClass->New();
    if (box == nullptr)
        Raise(nullptr);
    return box;
}

// Calls the method as reflection does: the arguments converted to the
// parameters, by-reference results written back, the callee's exception
// wrapped.
System::Object* InvokeWithArguments(const MethodInfo* method, System::Object* target, Array<System::Object*>* arguments,
                                    System::Object* constructed = nullptr)
{
    // Once the counts agree, the loops below can index arguments up to count without further
    // checks.
    const int32_t count = method->GetParameterCount();
    if (Array<System::Object*>::LengthOf(arguments) != count)
        RaiseArgumentException("Parameter count mismatch.");
    void* self = nullptr;
    // A freshly constructed object skips the target checks and the virtual lookup: it was made
    // from the constructor's own class, and exactly that constructor has to run.
    if (constructed != nullptr)
        target = constructed;
    else if (!method->IsStatic())
    {
        if (target == nullptr)
            RaiseArgumentException("Non-static method requires a target.");
        // Checked before the virtual lookup, so that the lookup only sees an object whose class
        // has the method.
        if (!target->GetClass()->IsSubclassOf(method->GetClass(), true))
            RaiseArgumentException("Object does not match target type.");
        // From here on method may be an override, and the parameter types below are read from it.
        method = GetVirtualMethod(target, method);
    }
    // A method of a value type works on the value inside the box, so its changes show in the
    // caller's boxed target.
    if (!method->IsStatic())
        self = target->GetClass()->IsValueType() ? UnboxValue(target) : target;

    // Boxes made for the call and the references of by-reference slots stay
    // where the collector sees them.
    std::vector<System::Object*, GCAllocator<System::Object*>> slots(size_t(count), nullptr);
    // Both vectors get their full size at once and must not grow later, since addresses can hold
    // pointers to elements of slots.
    std::vector<void*, GCAllocator<void*>> addresses(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        const ParameterType parameter = method->GetParameter(i);
        System::Object* argument = arguments->GetData()[i];
        const bool value = parameter.type->IsValueType();
        // The by-reference mark is dropped for this test because the array holds plain values. A
        // by-reference int32 therefore accepts a boxed int16, which is converted into a new box
        // below.
        if (argument != nullptr && Bind(argument->GetClass(), ParameterType{parameter.type, false}) == Binding::None)
            RaiseCannotConvert(argument, parameter.type);
        // A plain reference is passed as the object itself. A by-reference one is passed as the
        // address of its slot, so that an assignment by the callee lands in slots and can be
        // copied back.
        if (!value)
        {
            slots[size_t(i)] = argument;
            addresses[size_t(i)] = parameter.byRef ? static_cast<void*>(&slots[size_t(i)]) : argument;
            continue;
        }
        // Four cases: null becomes a default value, another class is converted into a new box, and
        // the same class is copied if passed by reference. Otherwise the caller's own box is used
        // as it is.
        System::Object* box = argument;
        if (box == nullptr)
            box = NewZeroedValue(parameter.type);
        else if (box->GetClass() != parameter.type)
            box = ConvertPrimitive(box, parameter.type);
        else if (parameter.byRef)
            box = BoxValue(parameter.type, UnboxValue(box)); // the callee writes into its own copy
        if (box == nullptr)
            Raise(nullptr);
        slots[size_t(i)] = box;
        // This pointer leads into the box, which the matching entry in slots keeps alive during
        // the call.
        addresses[size_t(i)] = UnboxValue(box);
    }

    System::Exception* raised = nullptr;
    // The exception comes back through raised so that it can be wrapped. Raising here also skips
    // the write-back, which leaves the caller's array as it was.
    System::Object* result = Invoke(method, self, addresses.data(), &raised);
    if (raised != nullptr)
        Raise(System::Reflection::TargetInvocationException::New(raised));
    // The caller sees by-reference results as new array elements: a null passed for a by-reference
    // int32 is replaced by a box holding what the callee left there.
    for (int32_t i = 0; i < count; ++i)
    {
        if (method->GetParameter(i).byRef)
            arguments->GetData()[i] = slots[size_t(i)];
    }
    return result;
}

// The mutex guards the map, and MethodBase::Of holds it for both lookup and insertion.
struct MethodObjects
{
    std::mutex mutex;
    std::unordered_map<const MethodInfo*, System::Reflection::MethodBase*> objects;
};

MethodObjects& GetMethodObjects()
{
    // Created on first use and never destroyed, so it stays usable while other static objects are
    // torn down at exit.
    static MethodObjects* objects = new MethodObjects;
    return *objects;
}

// An object that lives as long as the method record it stands for.
template <class T> T* NewUncollectable()
{
    // The table that points to these objects is ordinary C++ memory, which the collector does not
    // scan, so a collectable object held only there could be freed. A failed attach is treated
    // like a failed allocation.
    void* memory = Detail::AttachBeforeAllocation() ? GC_MALLOC_UNCOLLECTABLE(sizeof(T)) : nullptr;
    if (memory == nullptr)
        Raise(nullptr);
    return ::new (memory) T();
}
} // namespace

// Needs one flag from each pair, static or instance and public or non-public. Public alone admits
// nothing; Public with Instance admits public instance methods.
bool BindingFlagsAdmit(int32_t flags, const MethodInfo* method)
{
    return (flags & (method->IsStatic() ? kStatic : kInstance)) != 0 &&
           (flags & (IsPublic(method) ? kPublic : kNonPublic)) != 0;
}

// Matches against a list of parameter classes. By-reference parameters need the exact class here,
// unlike in FindMethodForArguments.
const MethodInfo* FindMethodByFlags(const ClassInfo* klass, const char* name, int32_t flags,
                                    const ClassInfo* const* types, int32_t count)
{
    return Search(klass, name, flags,
                  [&](const MethodInfo* method)
                  {
                      // A negative count means that the parameters do not matter. Answering Exact
                      // makes Search stop at the first admitted method of that name, and types is
                      // not read.
                      if (count < 0)
                          return Binding::Exact;
                      if (method->GetParameterCount() != count)
                          return Binding::None;
                      // A method scores as its worst parameter: for M(int32, object), the classes
                      // int32 and String give Exact and Convertible, so the method is Convertible.
                      // With no parameters it stays Exact.
                      Binding worst = Binding::Exact;
                      for (int32_t i = 0; i < count && worst != Binding::None; ++i)
                          worst = std::min(worst, Bind(types[i], method->GetParameter(i)));
                      return worst;
                  });
}

// The nearest class wins, so a field hides a parent's field of the same name when both qualify.
// Private and static fields are found only on klass itself.
const FieldInfo* FindFieldByFlags(const ClassInfo* klass, const char* name, int32_t flags)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (const ClassInfo* level = klass; level != nullptr; level = level->GetParent())
    {
        for (const FieldInfo* field : level->GetFields())
        {
            const bool isPublic = (field->GetFlags() & kFieldAccessMask) == kFieldPublic;
            const bool inherited = !field->IsStatic() && (field->GetFlags() & kFieldAccessMask) != kFieldPrivate;
            if (std::strcmp(field->GetName(), name) == 0 && (flags & (field->IsStatic() ? kStatic : kInstance)) != 0 &&
                (flags & (isPublic ? kPublic : kNonPublic)) != 0 && (level == klass || inherited))
                return field;
        }
    }
    return nullptr;
}

namespace
{
// Where the field's value is in target (or its static storage).
void* FieldAddress(const FieldInfo* field, System::Object* target)
{
    // Static fields ignore target, which may then be null or of an unrelated class.
    if (field->IsStatic())
        return field->GetStaticAddress();
    if (target == nullptr)
        RaiseArgumentException("Non-static field requires a target.");
    // The offset has a meaning only inside an object that contains the field, so the class is
    // checked before the address is formed.
    if (!target->GetClass()->IsSubclassOf(field->GetParent()))
        RaiseArgumentException("Object does not match target type.");
    return reinterpret_cast<std::byte*>(target) + field->GetOffset();
}
} // namespace

// A reference field yields the object it refers to. A value field yields a boxed copy, so changing
// the box does not change the field.
System::Object* GetFieldValue(const FieldInfo* field, System::Object* target)
{
    const void* address = FieldAddress(field, target);
    if (!field->GetType()->IsValueType())
        return *static_cast<System::Object* const*>(address);
    System::Object* box = BoxValue(field->GetType(), address);
    if (box == nullptr)
        Raise(nullptr);
    return box;
}

// All checks, and any conversion, come before the first write, so a rejected value leaves the
// field unchanged.
void SetFieldValue(const FieldInfo* field, System::Object* target, System::Object* value)
{
    if ((field->GetFlags() & kFieldLiteral) != 0)
        RaiseArgumentException("Cannot set a constant field.");
    void* address = FieldAddress(field, target);
    const ClassInfo* type = field->GetType();
    if (value != nullptr && Bind(value->GetClass(), ParameterType{type, false}) == Binding::None)
        RaiseCannotConvert(value, type);
    if (!type->IsValueType())
    {
        *static_cast<System::Object**>(address) = value;
        return;
    }
    if (value == nullptr)
    {
        // Null stored into a value field resets it to all zero bytes.
        std::memset(address, 0, field->GetSize());
        return;
    }
    // The copy below reads field->GetSize() bytes. A boxed int16 holds only 2 of the 8 an int64
    // field needs, so it has to be converted first.
    if (value->GetClass() != type)
        value = ConvertPrimitive(value, type);
    if (value == nullptr)
        Raise(nullptr);
    std::memcpy(address, UnboxValue(value), field->GetSize());
}

// method is tested before type, so when both are null the exception names method. A null target is
// passed on as given.
System::MulticastDelegate* CreateDelegateByReflection(System::Type* type, System::Object* target,
                                                      System::Reflection::MethodInfo* method)
{
    if (method == nullptr)
        RaiseArgumentNullException("method");
    if (type == nullptr)
        RaiseArgumentNullException("type");
    return System::MulticastDelegate::CreateDelegate(type->GetRepresentedClass(), target, method->GetMethodRecord());
}

// Chooses an overload from the actual arguments and not from declared types. If they are all null,
// each method with the right count scores Exact and the first one in table order is taken.
const MethodInfo* FindMethodForArguments(const ClassInfo* klass, const char* name, int32_t flags,
                                         Array<System::Object*>* arguments)
{
    const int32_t count = Array<System::Object*>::LengthOf(arguments);
    return Search(klass, name, flags,
                  [&](const MethodInfo* method)
                  {
                      if (method->GetParameterCount() != count)
                          return Binding::None;
                      Binding worst = Binding::Exact;
                      for (int32_t i = 0; i < count && worst != Binding::None; ++i)
                      {
                          // Null fits every parameter; a value parameter then gets its default.
                          if (const System::Object* argument = arguments->GetData()[i])
                          {
                              const ParameterType parameter = method->GetParameter(i);
                              // Drops the by-reference mark as InvokeWithArguments does, so a
                              // method found here can also be called with these arguments.
                              worst = std::min(worst, Bind(argument->GetClass(), ParameterType{parameter.type, false}));
                          }
                      }
                      return worst;
                  });
}
} // namespace Nakri

namespace System::Reflection
{
// Returns the same object for the same record each time, so references to it can be compared.
// Lookup and creation share one lock, which stops two threads from making two objects for one
// method. A null record gives null.
MethodBase* MethodBase::Of(const Nakri::MethodInfo* method)
{
    if (method == nullptr)
        return nullptr;
    Nakri::MethodObjects& cache = Nakri::GetMethodObjects();
    std::lock_guard<std::mutex> lock(cache.mutex);
    MethodBase*& object = cache.objects[method];
    if (object == nullptr)
    {
        // The choice made here is what lets MethodBase::Invoke cast a .ctor object to
        // ConstructorInfo.
        if (std::strcmp(method->GetName(), ".ctor") == 0)
            object = Nakri::NewUncollectable<ConstructorInfo>();
        else
            object = Nakri::NewUncollectable<MethodInfo>();
        object->m_Method = method;
    }
    return object;
}

String* MethodBase::get_Name() const
{
    return String::New(m_Method->GetName());
}

Type* MethodBase::get_DeclaringType() const
{
    return Nakri::GetSystemType(m_Method->GetClass());
}

bool MethodBase::get_IsStatic() const
{
    return m_Method->IsStatic();
}

bool MethodBase::get_IsPublic() const
{
    return Nakri::IsPublic(m_Method);
}

// Builds a new array and new ParameterInfo objects on each call, so a caller may alter the result.
// A by-reference parameter reports the class it refers to, with m_ByRef set beside it; positions
// count from 0.
Nakri::Array<ParameterInfo*>* MethodBase::GetParameters() const
{
    const int32_t count = m_Method->GetParameterCount();
    Nakri::Array<ParameterInfo*>* parameters = Nakri::Array<ParameterInfo*>::New(count);
    if (parameters == nullptr)
        Nakri::Raise(nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        ParameterInfo* parameter = static_cast<ParameterInfo*>(ParameterInfo::s_Class.New());
        if (parameter == nullptr)
            Nakri::Raise(nullptr);
        const Nakri::ParameterType type = m_Method->GetParameter(i);
        parameter->m_ParameterType = Nakri::GetSystemType(type.type);
        parameter->m_Position = i;
        parameter->m_ByRef = type.byRef;
        parameters->GetData()[i] = parameter;
    }
    return parameters;
}

// For a constructor the target decides: null creates and returns a new object, while an existing
// object has the constructor run on it again.
Object* MethodBase::Invoke(Object* target, Nakri::Array<Object*>* arguments) const
{
    if (std::strcmp(m_Method->GetName(), ".ctor") == 0 && target == nullptr)
        return static_cast<const ConstructorInfo*>(this)->Construct(arguments);
    return Nakri::InvokeWithArguments(m_Method, target, arguments);
}

Type* MethodInfo::get_ReturnType() const
{
    return Nakri::GetSystemType(m_Method->GetReturnType());
}

Object* ConstructorInfo::Construct(Nakri::Array<Object*>* arguments) const
{
    const Nakri::ClassInfo* klass = m_Method->GetClass();
    if (klass->IsAbstract() || klass->IsInterface())
    {
        const std::string message = "Cannot create an instance of " + klass->GetFullName() + ": it is abstract.";
        Nakri::RaiseMissingMethodException(message.c_str());
    }
    // InvokeWithArguments makes the same check, but doing it here avoids allocating an object that
    // could not be constructed.
    if (Nakri::Array<Object*>::LengthOf(arguments) != m_Method->GetParameterCount())
        Nakri::RaiseArgumentException("Parameter count mismatch.");
    Object* object = klass->New();
    if (object == nullptr)
        Nakri::Raise(nullptr);
    // The object goes in as constructed, so the null target is not rejected. The call's own result
    // is dropped and the object returned instead.
    Nakri::InvokeWithArguments(m_Method, nullptr, arguments, object);
    return object;
}

// A property without a getter takes its type from the setter's first parameter, so at least one
// accessor must be set.
Type* PropertyInfo::get_PropertyType() const
{
    if (m_Getter != nullptr)
        return Nakri::GetSystemType(m_Getter->GetReturnType());
    return Nakri::GetSystemType(m_Setter->GetParameter(0).type);
}

// A non-public getter is reported as null here, although get_PropertyType still reads its return
// type.
MethodInfo* PropertyInfo::GetGetMethod() const
{
    return m_Getter != nullptr && Nakri::IsPublic(m_Getter) ? MethodInfo::Of(m_Getter) : nullptr;
}

MethodInfo* PropertyInfo::GetSetMethod() const
{
    return m_Setter != nullptr && Nakri::IsPublic(m_Setter) ? MethodInfo::Of(m_Setter) : nullptr;
}
} // namespace System::Reflection

namespace Nakri::Detail
{
void RegisterReflection(ImageBuilder& image)
{
    using System::Reflection::BindingFlags;
    using System::Reflection::ConstructorInfo;
    using System::Reflection::MemberInfo;
    using System::Reflection::MethodBase;
    using System::Reflection::ParameterInfo;
    using System::Reflection::PropertyInfo;
    using MethodInfo = System::Reflection::MethodInfo;
    // Within this namespace the plain name MethodInfo would mean the runtime's method record, so
    // the alias above redirects it to the managed class.
    constexpr uint32_t kPublicSerializable = kTypePublic | kTypeSerializable;
    image.Class<BindingFlags>().TypeAttributes(kPublicSerializable);
    image.Class<MemberInfo>().TypeAttributes(kPublicSerializable | kTypeAbstract);
    image.Class<MethodBase>()
        .TypeAttributes(kPublicSerializable | kTypeAbstract)
        .Method<&MethodBase::get_Name>("get_Name")
        .Method<&MethodBase::get_DeclaringType>("get_DeclaringType")
        .Method<&MethodBase::get_IsStatic>("get_IsStatic")
        .Method<&MethodBase::get_IsPublic>("get_IsPublic")
        .Method<&MethodBase::GetParameters>("GetParameters")
        .Method<&MethodBase::Invoke>("Invoke");
    image.Class<MethodInfo>().TypeAttributes(kPublicSerializable).Method<&MethodInfo::get_ReturnType>("get_ReturnType");
    // Construct is exposed to managed code as Invoke, taking only the argument array, beside the
    // two-argument Invoke registered on MethodBase.
    image.Class<ConstructorInfo>().TypeAttributes(kPublicSerializable).Method<&ConstructorInfo::Construct>("Invoke");
    image.Class<PropertyInfo>()
        .TypeAttributes(kPublicSerializable)
        .Method<&PropertyInfo::get_Name>("get_Name")
        .Method<&PropertyInfo::get_DeclaringType>("get_DeclaringType")
        .Method<&PropertyInfo::get_PropertyType>("get_PropertyType")
        .Method<&PropertyInfo::get_CanRead>("get_CanRead")
        .Method<&PropertyInfo::get_CanWrite>("get_CanWrite")
        .Method<&PropertyInfo::GetGetMethod>("GetGetMethod")
        .Method<&PropertyInfo::GetSetMethod>("GetSetMethod");
    image.Class<ParameterInfo>()
        .TypeAttributes(kPublicSerializable)
        .Method<&ParameterInfo::get_ParameterType>("get_ParameterType")
        .Method<&ParameterInfo::get_Position>("get_Position")
        .Method<&ParameterInfo::get_IsByRef>("get_IsByRef");
}
} // namespace Nakri::Detail
