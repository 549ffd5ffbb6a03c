/*
 * Tests reflection over managed classes from end to end: finding types, attributes, methods,
 * properties and constructors, calling what was found, making generic classes, binding delegates,
 * and doing lookups from two threads at once. A test usually gets a Type from a class record,
 * looks a member up on it, then compares the object found or invokes it on a Derived and checks
 * the result. Small helpers build the managed arrays and strings these calls take and turn a
 * raised exception into its class. The rules for describing types and for finding attributes and
 * methods are tables of cases, each table run by one test body.
 */
#include "tests/Platform/ManagedRuntime/ClassLibrary/ReflectionTestImage.h"
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Type.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ReflectionTest::Base;
using ReflectionTest::Derived;
using System::Type;
using System::Reflection::BindingFlags;

namespace
{
// T is the C++ type as a member would declare it, so a reference class is named by its pointer,
// TypeOf<Base*>(), and a value type plainly, TypeOf<int32_t>().
template <class T> Type* TypeOf()
{
    return Nakri::ClassOf<T>::Get()->GetSystemType();
}

// For class records held as data, as in the case tables, and for those named through s_Class, such
// as interfaces and generic definitions.
Type* ReflectedTypeOfClass(const Nakri::ClassInfo* klass)
{
    return klass->GetSystemType();
}

// An empty list gives an array of length 0, which lookups treat differently from null:
// GetConstructor(Types({})) finds the constructor without parameters, while
// GetConstructor(nullptr) raises. Null elements are stored as they are, which the null-type test
// relies on.
Nakri::Array<Type*>* Types(std::initializer_list<Type*> types)
{
    Nakri::Array<Type*>* array = Nakri::Array<Type*>::New(int32_t(types.size()));
    int32_t i = 0;
    for (Type* type : types)
        array->GetData()[i++] = type;
    return array;
}

// Builds the argument list for a reflected call. By-reference results are written back into this
// array, so a test that wants them has to keep the pointer instead of passing a temporary.
Nakri::Array<System::Object*>* Objects(std::initializer_list<System::Object*> objects)
{
    Nakri::Array<System::Object*>* array = Nakri::Array<System::Object*>::New(int32_t(objects.size()));
    int32_t i = 0;
    for (System::Object* object : objects)
        array->GetData()[i++] = object;
    return array;
}

System::String* ReflectionText(const char* text)
{
    return System::String::New(text);
}

// The class of what body raised; null when it raised nothing.
template <class Body> const Nakri::ClassInfo* RaisedClass(Body&& body)
{
    // RunGuarded hands the exception back instead of letting it leave the test. The tests compare
    // the class pointer for equality, so a subclass does not pass for its parent:
    // ArgumentNullException is a failure where ArgumentException is expected.
    System::Exception* raised = Nakri::RunGuarded(std::forward<Body>(body));
    return raised != nullptr ? raised->GetClass() : nullptr;
}

constexpr BindingFlags kPublicInstance = BindingFlags::Public | BindingFlags::Instance;
// Holds no Static bit, so adding NonPublic widens the search to private instance methods but not
// to static ones.
constexpr BindingFlags kAnyInstance = BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance;
constexpr BindingFlags kPublicStatic = BindingFlags::Public | BindingFlags::Static;

// Most invocations use a Derived even when the method was looked up on Base, so they also check
// that a subclass instance is accepted as the target.
Derived* NewDerived()
{
    return static_cast<Derived*>(Derived::s_Class.New());
}

// Runs body(0) and body(1) on two attached threads released together.
template <class Body> void RaceTwoThreads(Body&& body)
{
    // Each thread adds one and then waits for the count to reach 2, so neither enters body before
    // the other is also ready to.
    std::atomic<int> ready{0};
    std::vector<std::thread> racers;
    // The index is captured by value because the loop variable changes while the first thread may
    // still be starting. The rest can be captured by reference, since both threads are joined
    // before this function returns.
    for (int i = 0; i < 2; ++i)
        racers.emplace_back(
            [&, i]
            {
                // Attaching comes before counting in, so the time it takes is not part of the race
                // and both threads can use the runtime once body starts.
                ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                body(i);
            });
    // Joining here keeps ready, body and whatever the caller's lambda refers to alive until both
    // threads are done, and makes their results visible to the checks that follow.
    for (std::thread& racer : racers)
        racer.join();
}
} // namespace

// ---- Types -------------------------------------------------------------

namespace
{
struct TypeCase
{
    const Nakri::ClassInfo* klass;
    const char* name;
    const char* nameSpace; // null: none
    const char* fullName;
    // Separate from valueType, because the two differ: DateTime and the BindingFlags enumeration
    // are value types but not primitive, while Int32 is both.
    bool primitive;
    bool valueType;
};

class TypeMembers : public testing::TestWithParam<TypeCase>
{
};
} // namespace

TEST_P(TypeMembers, DescribeTheClass)
{
    const TypeCase& c = GetParam();
    Type* type = ReflectedTypeOfClass(c.klass);
    EXPECT_EQ(System::String::ToUtf8(type->get_Name()), c.name);
    // A class in the global namespace reports a null namespace object. It needs its own branch
    // because a null C string cannot take part in the text comparison below.
    if (c.nameSpace == nullptr)
        EXPECT_EQ(type->get_Namespace(), nullptr);
    else
        EXPECT_EQ(System::String::ToUtf8(type->get_Namespace()), c.nameSpace);
    EXPECT_EQ(System::String::ToUtf8(type->get_FullName()), c.fullName);
    EXPECT_EQ(type->get_IsPrimitive(), c.primitive);
    EXPECT_EQ(type->get_IsValueType(), c.valueType);
}

// The full name joins the namespace and the name with a dot, and is the bare name when there is no
// namespace, as for Loose. A nested class puts its outer class before a plus sign, so the list
// enumerator has the short name Enumerator but a full name that carries List`1[System.Int32].
// IntPtr counts as primitive along with the number types and Boolean. The list enumerator is
// expected to be no value type here.
INSTANTIATE_TEST_SUITE_P(
    Reflection, TypeMembers,
    testing::Values(TypeCase{Nakri::ClassOf<int32_t>::Get(), "Int32", "System", "System.Int32", true, true},
                    TypeCase{Nakri::ClassOf<float>::Get(), "Single", "System", "System.Single", true, true},
                    TypeCase{Nakri::ClassOf<bool>::Get(), "Boolean", "System", "System.Boolean", true, true},
                    TypeCase{Nakri::ClassOf<System::IntPtr>::Get(), "IntPtr", "System", "System.IntPtr", true, true},
                    TypeCase{&System::String::s_Class, "String", "System", "System.String", false, false},
                    TypeCase{Nakri::ClassOf<System::DateTime>::Get(), "DateTime", "System", "System.DateTime", false,
                             true},
                    TypeCase{Nakri::ClassOf<BindingFlags>::Get(), "BindingFlags", "System.Reflection",
                             "System.Reflection.BindingFlags", false, true},
                    TypeCase{&System::Collections::Generic::ListEnumerator<int32_t>::s_Class, "Enumerator",
                             "System.Collections.Generic", "System.Collections.Generic.List`1[System.Int32]+Enumerator",
                             false, false},
                    TypeCase{&ReflectionTest::Loose::s_Class, "Loose", nullptr, "Loose", false, false},
                    TypeCase{&Derived::s_Class, "Derived", "ReflectionTest", "ReflectionTest.Derived", false, false}));

// Walks the chain Derived, Base, Object, null. Value types go through ValueType, and an interface
// has no base at all, so IDisposable answers null just as Object does.
TEST(Reflection, BaseTypesEndAboveObject)
{
    EXPECT_EQ(TypeOf<Derived*>()->get_BaseType(), TypeOf<Base*>());
    EXPECT_EQ(TypeOf<Base*>()->get_BaseType(), TypeOf<System::Object*>());
    EXPECT_EQ(TypeOf<System::Object*>()->get_BaseType(), nullptr);
    EXPECT_EQ(TypeOf<int32_t>()->get_BaseType(), ReflectedTypeOfClass(&System::ValueType::s_Class));
    EXPECT_EQ(ReflectedTypeOfClass(&System::IDisposable::s_Class)->get_BaseType(), nullptr);
}

// Types are compared by pointer: a lookup by name has to give the very object that the class
// record gives, not an equal copy. A name may be followed by a comma and the image that holds the
// class.
TEST(Reflection, TypeByNameIsTheSameObjectOrNull)
{
    EXPECT_EQ(Type::GetType(ReflectionText("System.Int32")), TypeOf<int32_t>());
    EXPECT_EQ(Type::GetType(ReflectionText("ReflectionTest.Derived, Reflection")), TypeOf<Derived*>());
    EXPECT_TRUE(Type::op_Equality(Type::GetType(ReflectionText("System.String, mscorlib")), TypeOf<System::String*>()));
    // Names that cannot be resolved give null and do not raise: among them a doubled dot, a comma
    // with no image after it, a plus sign with no outer class before it, and an image that does
    // not hold the class. Raising is kept for a null name.
    for (const char* malformed : {"", "System..Int32", "System.Int32,", "+Inner", "ReflectionTest.Derived, Other"})
        EXPECT_EQ(Type::GetType(ReflectionText(malformed)), nullptr) << malformed;
    EXPECT_EQ(RaisedClass([] { Type::GetType(nullptr); }), &System::ArgumentNullException::s_Class);
}

// ---- Custom attributes ---------------------------------------------------

namespace
{
struct AttributeCase
{
    // The class whose attributes are searched, while kind is the attribute class asked for.
    const Nakri::ClassInfo* type;
    const Nakri::ClassInfo* kind;
    bool inherit;
    // The classes and values found, in order.
    std::vector<std::pair<const Nakri::ClassInfo*, int32_t>> found;
};

class CustomAttributes : public testing::TestWithParam<AttributeCase>
{
};

// Reads the number an attribute carries so that two of the same class can be told apart. The
// subclass test also has to accept MultiAttribute itself, since Base's own one is expected to read
// as 1. An attribute without a value field, such as NotInheritedAttribute, reads as 0.
int32_t ValueOf(System::Object* attribute)
{
    if (attribute->GetClass()->IsSubclassOf(&ReflectionTest::MultiAttribute::s_Class))
        return static_cast<ReflectionTest::MultiAttribute*>(attribute)->value;
    if (attribute->GetClass() == &ReflectionTest::SingleAttribute::s_Class)
        return static_cast<ReflectionTest::SingleAttribute*>(attribute)->value;
    return 0;
}
} // namespace

TEST_P(CustomAttributes, OwnOrInheritedInDeclarationOrder)
{
    const AttributeCase& c = GetParam();
    Nakri::Array<System::Object*>* attributes =
        ReflectedTypeOfClass(c.type)->GetCustomAttributes(ReflectedTypeOfClass(c.kind), c.inherit);
    // Finding no attribute gives an empty array, not null, so this also holds for the cases that
    // expect nothing.
    ASSERT_NE(attributes, nullptr);
    // Typed as the kind asked for, so that callers may cast it.
    EXPECT_EQ(attributes->GetClass(), c.kind->GetArrayClass());
    // Comparing whole lists checks the number of attributes and their order as well as the class
    // and value of each one.
    std::vector<std::pair<const Nakri::ClassInfo*, int32_t>> found;
    for (int32_t i = 0; i < attributes->GetLength(); ++i)
        found.emplace_back(attributes->GetData()[i]->GetClass(), ValueOf(attributes->GetData()[i]));
    EXPECT_EQ(found, c.found);
}

// Base carries a SingleAttribute and a MultiAttribute of value 1 and a NotInheritedAttribute;
// Derived carries a DerivedMultiAttribute and a SingleAttribute of value 2. With inherit set,
// asking Derived for MultiAttribute gives its own 2 first and then Base's 1, while SingleAttribute
// gives just the 2. NotInheritedAttribute is found on Base but not through Derived, even with
// inherit set. Asking for System::Attribute takes in all kinds, as the other kinds derive from it.
INSTANTIATE_TEST_SUITE_P(
    Reflection, CustomAttributes,
    testing::Values(AttributeCase{&Base::s_Class,
                                  &ReflectionTest::SingleAttribute::s_Class,
                                  false,
                                  {{&ReflectionTest::SingleAttribute::s_Class, 1}}},
                    // A single-use attribute on the derived class hides the parent's.
                    AttributeCase{&Derived::s_Class,
                                  &ReflectionTest::SingleAttribute::s_Class,
                                  true,
                                  {{&ReflectionTest::SingleAttribute::s_Class, 2}}},
                    AttributeCase{&Derived::s_Class,
                                  &ReflectionTest::MultiAttribute::s_Class,
                                  true,
                                  {{&ReflectionTest::DerivedMultiAttribute::s_Class, 2},
                                   {&ReflectionTest::MultiAttribute::s_Class, 1}}},
                    AttributeCase{&Derived::s_Class,
                                  &ReflectionTest::MultiAttribute::s_Class,
                                  false,
                                  {{&ReflectionTest::DerivedMultiAttribute::s_Class, 2}}},
                    AttributeCase{&Derived::s_Class, &ReflectionTest::NotInheritedAttribute::s_Class, true, {}},
                    AttributeCase{&Base::s_Class,
                                  &ReflectionTest::NotInheritedAttribute::s_Class,
                                  true,
                                  {{&ReflectionTest::NotInheritedAttribute::s_Class, 0}}},
                    AttributeCase{&Derived::s_Class,
                                  &System::Attribute::s_Class,
                                  false,
                                  {{&ReflectionTest::DerivedMultiAttribute::s_Class, 2},
                                   {&ReflectionTest::SingleAttribute::s_Class, 2}}},
                    AttributeCase{&ReflectionTest::Loose::s_Class, &System::Attribute::s_Class, true, {}}));

// The kind is checked before anything is searched for: null and a class that is no attribute raise
// different exceptions, so that a wrong kind is not mistaken for an attribute that is absent.
TEST(Reflection, CustomAttributesRejectANullOrNonAttributeKind)
{
    EXPECT_EQ(RaisedClass([] { TypeOf<Base*>()->GetCustomAttributes(nullptr, true); }),
              &System::ArgumentNullException::s_Class);
    EXPECT_EQ(RaisedClass([] { TypeOf<Base*>()->GetCustomAttributes(TypeOf<System::String*>(), true); }),
              &System::ArgumentException::s_Class);
}

// ---- Methods -------------------------------------------------------------

namespace
{
struct MethodCase
{
    // Becomes the last part of the test's name through LabelOf, so it must be unique in the table
    // and hold nothing but letters, digits or underscores.
    const char* label;
    const Nakri::ClassInfo* type;
    const char* name;
    BindingFlags flags;
    // Parameter types asked for; empty with byTypes false: any.
    bool byTypes;
    // With byTypes true an empty list is a real request, for a method that takes no parameters.
    std::vector<const Nakri::ClassInfo*> types;
    // The declaring class and first parameter of the method found; null
    // declaring class: none.
    const Nakri::ClassInfo* declaring;
    // Null leaves the parameter unchecked. For overloads this is what tells which one was found,
    // since their names and declaring class are the same.
    const Nakri::ClassInfo* firstParameter;
};

class MethodLookup : public testing::TestWithParam<MethodCase>
{
};

std::string LabelOf(const testing::TestParamInfo<MethodCase>& info)
{
    return info.param.label;
}
} // namespace

TEST_P(MethodLookup, FindsByNameFlagsAndTypes)
{
    const MethodCase& c = GetParam();
    Type* type = ReflectedTypeOfClass(c.type);
    System::Reflection::MethodInfo* method = nullptr;
    if (c.byTypes)
    {
        // The types are matched in order against the parameters, so the array has to be exactly as
        // long as the list asked for, down to length 0.
        Nakri::Array<Type*>* types = Nakri::Array<Type*>::New(int32_t(c.types.size()));
        for (size_t i = 0; i < c.types.size(); ++i)
            types->GetData()[i] = ReflectedTypeOfClass(c.types[i]);
        method = type->GetMethodBound(ReflectionText(c.name), c.flags, nullptr, types, nullptr);
    }
    else
        method = type->GetMethodWithFlags(ReflectionText(c.name), c.flags);
    // These cases expect no method, so the test ends here, before the checks that read from it.
    if (c.declaring == nullptr)
    {
        EXPECT_EQ(method, nullptr);
        return;
    }
    ASSERT_NE(method, nullptr);
    // The declaring class is where the method was found, not where the search began: Echo looked
    // up on Derived reports Base, while the overridden Describe reports Derived.
    EXPECT_EQ(method->get_DeclaringType(), ReflectedTypeOfClass(c.declaring));
    EXPECT_EQ(System::String::ToUtf8(method->get_Name()), c.name);
    if (c.firstParameter != nullptr)
    {
        EXPECT_EQ(method->GetParameters()->GetData()[0]->get_ParameterType(), ReflectedTypeOfClass(c.firstParameter));
    }
}

// A method has to match in visibility and in being static or not, so flags with none of those bits
// find nothing. Private and static methods of a parent are not seen through the derived class.
// With types given, the best overload wins: for Take, a Derived reaches the Object overload
// because no closer one exists, and an int16_t widens to the int32_t one. Widening also lets
// int32_t reach Wide's double, but a double never narrows to Echo's int32_t. CountCounts asks for
// Echo without parameters and finds nothing, as Echo takes one.
INSTANTIATE_TEST_SUITE_P(
    Reflection, MethodLookup,
    testing::Values(
        MethodCase{"PublicInstance", &Base::s_Class, "Echo", kPublicInstance, false, {}, &Base::s_Class, nullptr},
        MethodCase{"PrivateNotPublic", &Base::s_Class, "Secret", kPublicInstance, false, {}, nullptr, nullptr},
        MethodCase{"PrivateWithNonPublic", &Base::s_Class, "Secret", kAnyInstance, false, {}, &Base::s_Class, nullptr},
        MethodCase{
            "ParentsPrivateNotInherited", &Derived::s_Class, "Secret", kAnyInstance, false, {}, nullptr, nullptr},
        MethodCase{
            "ParentsPublicInherited", &Derived::s_Class, "Echo", kPublicInstance, false, {}, &Base::s_Class, nullptr},
        MethodCase{"StaticNeedsStatic", &Base::s_Class, "StaticMake", kPublicInstance, false, {}, nullptr, nullptr},
        MethodCase{"Static", &Base::s_Class, "StaticMake", kPublicStatic, false, {}, &Base::s_Class, nullptr},
        MethodCase{
            "ParentsStaticNotInherited", &Derived::s_Class, "StaticMake", kPublicStatic, false, {}, nullptr, nullptr},
        MethodCase{
            "OverrideFirst", &Derived::s_Class, "Describe", kPublicInstance, false, {}, &Derived::s_Class, nullptr},
        MethodCase{"NoFlagsNothing", &Base::s_Class, "Echo", BindingFlags::Default, false, {}, nullptr, nullptr},
        MethodCase{"CaseCounts", &Base::s_Class, "echo", kPublicInstance, false, {}, nullptr, nullptr},
        MethodCase{"ExactInt",
                   &Base::s_Class,
                   "Take",
                   kPublicInstance,
                   true,
                   {Nakri::ClassOf<int32_t>::Get()},
                   &Base::s_Class,
                   Nakri::ClassOf<int32_t>::Get()},
        MethodCase{"ExactString",
                   &Base::s_Class,
                   "Take",
                   kPublicInstance,
                   true,
                   {&System::String::s_Class},
                   &Base::s_Class,
                   &System::String::s_Class},
        MethodCase{"ReferenceToObject",
                   &Base::s_Class,
                   "Take",
                   kPublicInstance,
                   true,
                   {&Derived::s_Class},
                   &Base::s_Class,
                   &System::Object::s_Class},
        MethodCase{"ShortWidensToInt",
                   &Base::s_Class,
                   "Take",
                   kPublicInstance,
                   true,
                   {Nakri::ClassOf<int16_t>::Get()},
                   &Base::s_Class,
                   Nakri::ClassOf<int32_t>::Get()},
        MethodCase{"IntWidensToDouble",
                   &Base::s_Class,
                   "Wide",
                   kPublicInstance,
                   true,
                   {Nakri::ClassOf<int32_t>::Get()},
                   &Base::s_Class,
                   Nakri::ClassOf<double>::Get()},
        MethodCase{"DoubleDoesNotNarrow",
                   &Base::s_Class,
                   "Echo",
                   kPublicInstance,
                   true,
                   {Nakri::ClassOf<double>::Get()},
                   nullptr,
                   nullptr},
        MethodCase{"CountCounts", &Base::s_Class, "Echo", kPublicInstance, true, {}, nullptr, nullptr},
        MethodCase{"NoParameters", &Derived::s_Class, "Own", kAnyInstance, true, {}, &Derived::s_Class, nullptr}),
    LabelOf);

TEST(Reflection, MethodLookupRaisesForNullNameOrTypes)
{
    Type* type = TypeOf<Base*>();
    EXPECT_EQ(RaisedClass([&] { type->GetMethodByName(nullptr); }), &System::ArgumentNullException::s_Class);
    EXPECT_EQ(RaisedClass([&] { type->GetMethodWithTypes(ReflectionText("Echo"), nullptr); }),
              &System::ArgumentNullException::s_Class);
    // A null inside the list is refused like a null list; it does not stand for a parameter of any
    // type.
    EXPECT_EQ(RaisedClass([&] { type->GetMethodWithTypes(ReflectionText("Echo"), Types({nullptr})); }),
              &System::ArgumentNullException::s_Class);
}

// Method objects are compared by pointer in the tests, which works because a second lookup of the
// same method returns the object made by the first.
TEST(Reflection, MethodObjectsAreOnePerMethodWithTheirParameters)
{
    Type* type = TypeOf<Base*>();
    System::Reflection::MethodInfo* echo = type->GetMethodByName(ReflectionText("Echo"));
    EXPECT_EQ(type->GetMethodByName(ReflectionText("Echo")), echo);
    EXPECT_EQ(echo->get_ReturnType(), TypeOf<int32_t>());
    EXPECT_FALSE(echo->get_IsStatic());
    EXPECT_TRUE(echo->get_IsPublic());

    Nakri::Array<System::Reflection::ParameterInfo*>* parameters =
        type->GetMethodByName(ReflectionText("Fill"))->GetParameters();
    ASSERT_EQ(parameters->GetLength(), 1);
    // A by-reference parameter reports the type it points to, with the reference told by a flag of
    // its own: Fill's int32_t* is Int32 with IsByRef true.
    EXPECT_EQ(parameters->GetData()[0]->get_ParameterType(), TypeOf<int32_t>());
    EXPECT_EQ(parameters->GetData()[0]->get_Position(), 0);
    EXPECT_TRUE(parameters->GetData()[0]->get_IsByRef());
    // Lookup by name alone sees public methods, so Secret needs the flags version with NonPublic.
    EXPECT_EQ(type->GetMethodByName(ReflectionText("Secret")), nullptr);
    EXPECT_EQ(type->GetMethodWithFlags(ReflectionText("Secret"), kAnyInstance)->get_IsPublic(), false);
}

// ---- Invocation ----------------------------------------------------------

TEST(Reflection, InvokeConvertsArgumentsAndBoxesTheResult)
{
    Derived* target = NewDerived();
    Type* type = TypeOf<Base*>();
    System::Reflection::MethodInfo* echo = type->GetMethodByName(ReflectionText("Echo"));
    // Echo adds one to its argument, so the results show what value arrived: 5 gives 6, an int16_t
    // of 2 gives 3, and null arrives as 0 and gives 1.
    EXPECT_EQ(Nakri::Unbox<int32_t>(echo->Invoke(target, Objects({Nakri::Box<int32_t>::New(5)}))), 6);
    // Widened, as the default binding does.
    EXPECT_EQ(Nakri::Unbox<int32_t>(echo->Invoke(target, Objects({Nakri::Box<int16_t>::New(2)}))), 3);
    // Null for a value parameter is its default.
    EXPECT_EQ(Nakri::Unbox<int32_t>(echo->Invoke(target, Objects({nullptr}))), 1);
    // The boxed float 1.5 is widened to a double before the call, and Wide doubles it to 3.0.
    EXPECT_EQ(
        Nakri::Unbox<double>(
            type->GetMethodByName(ReflectionText("Wide"))->Invoke(target, Objects({Nakri::Box<float>::New(1.5f)}))),
        3.0);
    // Static: the target is not looked at.
    EXPECT_EQ(Nakri::Unbox<int32_t>(
                  type->GetMethodWithFlags(ReflectionText("StaticMake"), kPublicStatic)->Invoke(nullptr, nullptr)),
              9);
    // The override runs for a method found on the parent.
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(
                  type->GetMethodByName(ReflectionText("Describe"))->Invoke(target, Objects({})))),
              "derived");
    // void gives null.
    EXPECT_EQ(
        type->GetMethodByName(ReflectionText("set_Value"))->Invoke(target, Objects({Nakri::Box<int32_t>::New(4)})),
        nullptr);
    // The null result alone would not show that the setter ran, so the field is read directly.
    EXPECT_EQ(target->value, 4);
}

TEST(Reflection, InvokeWritesByReferenceArgumentsBack)
{
    Derived* target = NewDerived();
    // Kept in a variable of its own so that the box can be looked at after the call, once the
    // array slot may refer to another one.
    Nakri::Box<int32_t>* original = Nakri::Box<int32_t>::New(1);
    Nakri::Array<System::Object*>* arguments = Objects({original});
    TypeOf<Base*>()->GetMethodByName(ReflectionText("Fill"))->Invoke(target, arguments);
    // The new value arrives as a box put into the argument array. The caller's box keeps its 1, so
    // other holders of it see no change.
    EXPECT_EQ(Nakri::Unbox<int32_t>(arguments->GetData()[0]), 77);
    EXPECT_EQ(original->GetValue(), 1) << "the caller's box is not written";

    // A by-reference object may start as null, and its slot then receives whatever reference the
    // callee stored.
    arguments = Objects({nullptr});
    TypeOf<Base*>()->GetMethodByName(ReflectionText("Replace"))->Invoke(target, arguments);
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(arguments->GetData()[0])), "replaced");
}

TEST(Reflection, InvokeWrapsTheCalleesExceptionAndRejectsBadCalls)
{
    Derived* target = NewDerived();
    Type* type = TypeOf<Base*>();
    // An exception from the called method reaches the caller wrapped, with the original as its
    // inner exception. Code that handles reflected calls can therefore tell a failure inside the
    // method from a refusal to call it, which raises a plain ArgumentException below.
    System::Exception* raised =
        Nakri::RunGuarded([&] { type->GetMethodByName(ReflectionText("Throws"))->Invoke(target, Objects({})); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::Reflection::TargetInvocationException::s_Class);
    ASSERT_NE(raised->GetInnerException(), nullptr);
    EXPECT_EQ(raised->GetInnerException()->GetClass(), &System::InvalidOperationException::s_Class);

    System::Reflection::MethodInfo* echo = type->GetMethodByName(ReflectionText("Echo"));
    const Nakri::ClassInfo* argument = &System::ArgumentException::s_Class;
    // The refusals are, in turn, an argument of the wrong type, too few arguments, and no argument
    // array for a method that needs one.
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(target, Objects({ReflectionText("five")})); }), argument);
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(target, Objects({})); }), argument);
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(target, nullptr); }), argument);
    // Null is a valid argument for Echo, as it stands for 0, so in this call and the next the
    // target is the one thing that can be refused.
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(nullptr, Objects({nullptr})); }), argument);
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(ReflectionText("not a Base"), Objects({nullptr})); }), argument);
    // Narrowing is not a default conversion.
    EXPECT_EQ(RaisedClass([&] { echo->Invoke(target, Objects({Nakri::Box<int64_t>::New(1)})); }), argument);
}

TEST(Reflection, InvokeMemberFindsPrivateMethodsByTheArguments)
{
    Derived* target = NewDerived();
    Type* type = TypeOf<Derived*>();
    // These flags let InvokeMember run a method. kAnyInstance, tried further down, says where to
    // look but not what to do with the member, and so raises ArgumentException.
    const auto flags = BindingFlags(308);
    // Null arguments count as none, so a method without parameters can be called without building
    // an array.
    EXPECT_EQ(Nakri::Unbox<int32_t>(type->InvokeMember(ReflectionText("Own"), flags, nullptr, target, nullptr)), 11);
    EXPECT_EQ(Nakri::Unbox<int32_t>(type->InvokeMember(ReflectionText("Echo"), flags, nullptr, target,
                                                       Objects({Nakri::Box<int32_t>::New(1)}))),
              2);
    // The string fits both the Object and the String overload of Take, and the 3 shows that the
    // closer one was chosen.
    EXPECT_EQ(Nakri::Unbox<int32_t>(
                  type->InvokeMember(ReflectionText("Take"), flags, nullptr, target, Objects({ReflectionText("s")}))),
              3);
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(ReflectionText("Missing"), flags, nullptr, target, nullptr); }),
              &System::MissingMethodException::s_Class);
    // Private methods of the parent are not the derived class's.
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(ReflectionText("Secret"), flags, nullptr, target, nullptr); }),
              &System::MissingMethodException::s_Class);
    // The arguments take part in the lookup here, so one that fits no overload is reported as a
    // missing method. Invoke, given a method already chosen, raises ArgumentException for the same
    // mistake.
    EXPECT_EQ(
        RaisedClass(
            [&]
            { type->InvokeMember(ReflectionText("Echo"), flags, nullptr, target, Objects({ReflectionText("x")})); }),
        &System::MissingMethodException::s_Class);
    // The wrapping is the same as for Invoke: the callee's exception comes back as a
    // TargetInvocationException.
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(ReflectionText("Throws"), flags, nullptr, target, nullptr); }),
              &System::Reflection::TargetInvocationException::s_Class);
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(ReflectionText("Own"), kAnyInstance, nullptr, target, nullptr); }),
              &System::ArgumentException::s_Class);
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(nullptr, flags, nullptr, target, nullptr); }),
              &System::ArgumentNullException::s_Class);
}

TEST(Reflection, InvokeMemberGetsAndSetsFieldsAndProperties)
{
    Derived* target = NewDerived();
    Type* type = TypeOf<Derived*>();
    // The flags are joined as integers and converted back, giving one value with both the lookup
    // bits and the action.
    const auto get = BindingFlags(int32_t(kPublicInstance) | int32_t(BindingFlags::GetField));
    const auto set = BindingFlags(int32_t(kPublicInstance) | int32_t(BindingFlags::SetField));
    // Leaving out on means target, and leaving out of means Derived. A null on cannot be passed
    // through as a null target, so the check for that calls InvokeMember directly.
    auto invoke = [&](const char* name, BindingFlags flags, Nakri::Array<System::Object*>* arguments,
                      System::Object* on = nullptr, Type* of = nullptr)
    {
        return (of != nullptr ? of : type)
            ->InvokeMember(ReflectionText(name), flags, nullptr, on != nullptr ? on : target, arguments);
    };
    auto raised = [&](const char* name, BindingFlags flags, Nakri::Array<System::Object*>* arguments,
                      System::Object* on = nullptr, Type* of = nullptr)
    { return RaisedClass([&] { invoke(name, flags, arguments, on, of); }); };

    // A public field of the parent, set with conversion and read back.
    EXPECT_EQ(invoke("value", set, Objects({Nakri::Box<int32_t>::New(7)})), nullptr);
    // The field is read in C++ before it is read back by reflection, so a wrong setter and a wrong
    // getter cannot cancel each other out.
    EXPECT_EQ(target->value, 7);
    EXPECT_EQ(Nakri::Unbox<int32_t>(invoke("value", get, nullptr)), 7);
    invoke("value", set, Objects({Nakri::Box<int16_t>::New(3)}));
    EXPECT_EQ(target->value, 3);
    // As in a method call, null for a value field stores its default, here 0 in place of the 3.
    invoke("value", set, Objects({nullptr}));
    EXPECT_EQ(target->value, 0);

    const Nakri::ClassInfo* argument = &System::ArgumentException::s_Class;
    const Nakri::ClassInfo* missing = &System::MissingMethodException::s_Class;
    // Setting takes exactly one value that converts to the field's type, so text, a wider int64_t
    // and an empty list are refused. Getting takes none, so even a single null is one too many.
    EXPECT_EQ(raised("value", set, Objects({ReflectionText("seven")})), argument);
    EXPECT_EQ(raised("value", set, Objects({Nakri::Box<int64_t>::New(1)})), argument);
    EXPECT_EQ(raised("value", set, Objects({})), argument);
    EXPECT_EQ(raised("value", get, Objects({nullptr})), argument);
    // An instance field cannot be read without an object, and the object has to be of the class
    // that declares the field, as the next check shows with a string.
    EXPECT_EQ(RaisedClass([&] { type->InvokeMember(ReflectionText("value"), get, nullptr, nullptr, nullptr); }),
              argument);
    EXPECT_EQ(raised("value", get, nullptr, ReflectionText("not a Base")), argument);
    // Swaps Public for NonPublic in the get flags. The field is public, so a search of private
    // members alone must not find it.
    EXPECT_EQ(raised("value",
                     BindingFlags((int32_t(get) & ~int32_t(BindingFlags::Public)) | int32_t(BindingFlags::NonPublic)),
                     nullptr),
              missing);
    EXPECT_EQ(raised("nothing", get, nullptr), missing);
    // Asking for a get and a set at once, or for a set together with a method call, names two
    // actions, and the request is refused before either is done.
    EXPECT_EQ(raised("value", BindingFlags(int32_t(get) | int32_t(set)), nullptr), argument);
    EXPECT_EQ(raised("value", BindingFlags(int32_t(set) | int32_t(BindingFlags::InvokeMethod)), Objects({nullptr})),
              argument);

    // Static fields, and a constant that is never written.
    using System::Collections::Generic::List;
    // List is used because it has a private constant and a private array field to reach.
    Type* listType = ReflectedTypeOfClass(&List<int32_t>::s_Class);
    const auto staticPrivate = int32_t(BindingFlags::Static) | int32_t(BindingFlags::NonPublic);
    // The helper passes target although the constant belongs to another class; for a static member
    // the object makes no difference.
    EXPECT_EQ(
        Nakri::Unbox<int32_t>(invoke("DefaultCapacity", BindingFlags(staticPrivate | int32_t(BindingFlags::GetField)),
                                     nullptr, nullptr, listType)),
        4);
    // The value 8 has the right type, so the refusal comes from the field being a constant and not
    // from a failed conversion.
    EXPECT_EQ(raised("DefaultCapacity", BindingFlags(staticPrivate | int32_t(BindingFlags::SetField)),
                     Objects({Nakri::Box<int32_t>::New(8)}), nullptr, listType),
              argument);
    // A reference field takes only what its class admits.
    List<System::Object*>* list = List<System::Object*>::New(2);
    Type* objectList = ReflectedTypeOfClass(&List<System::Object*>::s_Class);
    const auto privateInstance = int32_t(BindingFlags::Instance) | int32_t(BindingFlags::NonPublic);
    // Compared by pointer: reading a reference field gives the stored object itself, not a copy of
    // the array.
    EXPECT_EQ(
        invoke("_items", BindingFlags(privateInstance | int32_t(BindingFlags::GetField)), nullptr, list, objectList),
        list->GetItems());
    EXPECT_EQ(raised("_items", BindingFlags(privateInstance | int32_t(BindingFlags::SetField)),
                     Objects({ReflectionText("x")}), list, objectList),
              argument);

    // Properties through their accessors; a private setter needs NonPublic
    // and is not the derived class's.
    const auto getProperty = BindingFlags(int32_t(kPublicInstance) | int32_t(BindingFlags::GetProperty));
    const auto setProperty = BindingFlags(int32_t(kPublicInstance) | int32_t(BindingFlags::SetProperty));
    invoke("Value", setProperty, Objects({Nakri::Box<int32_t>::New(12)}));
    EXPECT_EQ(target->value, 12);
    EXPECT_EQ(Nakri::Unbox<int32_t>(invoke("Value", getProperty, nullptr)), 12);
    // Count can be read publicly but its setter is private, so a public lookup reports it as
    // missing even though the property exists.
    EXPECT_EQ(raised("Count", setProperty, Objects({Nakri::Box<int32_t>::New(1)})), missing);
    const auto setAnyProperty = BindingFlags(int32_t(setProperty) | int32_t(BindingFlags::NonPublic));
    // NonPublic is not enough through Derived, because the private setter belongs to Base. The
    // next call names Base as the type, still with a Derived as its object, and succeeds.
    EXPECT_EQ(raised("Count", setAnyProperty, Objects({Nakri::Box<int32_t>::New(5)})), missing);
    invoke("Count", setAnyProperty, Objects({Nakri::Box<int32_t>::New(5)}), target, TypeOf<Base*>());
    EXPECT_EQ(target->count, 5);
    EXPECT_EQ(raised("Value", BindingFlags(int32_t(getProperty) | int32_t(setProperty)), nullptr), argument);
    // Without lookup bits: public members, instance or static.
    EXPECT_EQ(Nakri::Unbox<int32_t>(invoke("Value", BindingFlags::GetProperty, nullptr)), 12);
    // No object needs to fit here, as StaticMake is static; what is tested is that InvokeMethod
    // alone also finds static members.
    EXPECT_EQ(
        Nakri::Unbox<int32_t>(invoke("StaticMake", BindingFlags::InvokeMethod, nullptr, nullptr, TypeOf<Base*>())), 9);
    // Own is found when NonPublic is given, so this shows that the default lookup stops at public
    // members.
    EXPECT_EQ(raised("Own", BindingFlags::InvokeMethod, nullptr), missing);
    // A field lookup that finds nothing goes on to the property.
    EXPECT_EQ(Nakri::Unbox<int32_t>(invoke("Value", BindingFlags(int32_t(get) | int32_t(getProperty)), nullptr)), 12);
}

// ---- Properties and constructors -------------------------------------------

TEST(Reflection, PropertiesHavePublicAccessorsOnly)
{
    Derived* target = NewDerived();
    Type* type = TypeOf<Derived*>();
    const auto flags = BindingFlags(28);
    // A public property of the parent is found through Derived, and still reports Base as the
    // class that declares it.
    System::Reflection::PropertyInfo* property = type->GetPropertyWithFlags(ReflectionText("Value"), flags);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(System::String::ToUtf8(property->get_Name()), "Value");
    EXPECT_EQ(property->get_DeclaringType(), TypeOf<Base*>());
    EXPECT_EQ(property->get_PropertyType(), TypeOf<int32_t>());
    ASSERT_NE(property->GetSetMethod(), nullptr);
    // The accessors are ordinary method objects, so the value goes in and comes back through
    // Invoke with the usual boxing.
    property->GetSetMethod()->Invoke(target, Objects({Nakri::Box<int32_t>::New(12)}));
    EXPECT_EQ(Nakri::Unbox<int32_t>(property->GetGetMethod()->Invoke(target, Objects({}))), 12);

    // A private setter is not handed out.
    System::Reflection::PropertyInfo* count = type->GetPropertyWithFlags(ReflectionText("Count"), flags);
    ASSERT_NE(count, nullptr);
    EXPECT_NE(count->GetGetMethod(), nullptr);
    EXPECT_EQ(count->GetSetMethod(), nullptr);
    // Being writable depends on there being a setter, not on its visibility: Count answers true
    // although its setter was just returned as null.
    EXPECT_TRUE(count->get_CanWrite());

    // Hidden has no public accessor, so these flags do not find it. The check on Base shows the
    // other half: with NonPublic the property is found, but its getter is still not handed out.
    EXPECT_EQ(type->GetPropertyWithFlags(ReflectionText("Hidden"), flags), nullptr);
    // Names are matched with their case. The field named value does not count, as it is no
    // property.
    EXPECT_EQ(type->GetPropertyWithFlags(ReflectionText("value"), flags), nullptr);
    EXPECT_EQ(TypeOf<Base*>()->GetPropertyWithFlags(ReflectionText("Hidden"), kAnyInstance)->GetGetMethod(), nullptr);
    EXPECT_EQ(RaisedClass([&] { type->GetPropertyWithFlags(nullptr, flags); }),
              &System::ArgumentNullException::s_Class);
}

TEST(Reflection, ConstructorsByParameterTypesMakeNewObjects)
{
    Type* type = TypeOf<Base*>();
    System::Reflection::ConstructorInfo* withValue = type->GetConstructor(Types({TypeOf<int32_t>()}));
    ASSERT_NE(withValue, nullptr);
    auto* made = static_cast<Base*>(withValue->Construct(Objects({Nakri::Box<int32_t>::New(31)})));
    ASSERT_NE(made, nullptr);
    // Class and field are checked separately, since an object of the right class could still have
    // been made without its constructor running.
    EXPECT_EQ(made->GetClass(), &Base::s_Class);
    EXPECT_EQ(made->value, 31);
    // The -1 comes from the constructor without parameters. A fresh field holds 0, so the value
    // shows that the constructor ran.
    EXPECT_EQ(static_cast<Base*>(type->GetConstructor(Types({}))->Construct(Objects({})))->value, -1);
    // No constructor of Base takes a string, and the lookup answers null where a bad request would
    // raise.
    EXPECT_EQ(type->GetConstructor(Types({TypeOf<System::String*>()})), nullptr);
    // Constructors are not inherited.
    EXPECT_EQ(TypeOf<Derived*>()->GetConstructor(Types({TypeOf<int32_t>()})), nullptr);
    EXPECT_EQ(RaisedClass([&] { type->GetConstructor(nullptr); }), &System::ArgumentNullException::s_Class);
}

// ---- Generic specialisation -------------------------------------------------

TEST(Reflection, MakeGenericTypeGivesTheRegisteredInstance)
{
    using System::Collections::Generic::List;
    Type* definition = ReflectedTypeOfClass(&System::Collections::Generic::ListDefinition::s_Class);
    // An instance that already has a class record is returned as it is, so script code and C++
    // share one type for List<int32_t>.
    EXPECT_EQ(definition->MakeGenericType(Types({TypeOf<int32_t>()})), ReflectedTypeOfClass(&List<int32_t>::s_Class));
    EXPECT_EQ(definition->MakeGenericType(Types({TypeOf<System::Object*>()})),
              ReflectedTypeOfClass(&List<System::Object*>::s_Class));
    // Int32 is no generic definition, which is a mistake in the type the call is made on. It
    // therefore raises InvalidOperationException, while wrong type arguments raise
    // ArgumentException.
    EXPECT_EQ(RaisedClass([&] { TypeOf<int32_t>()->MakeGenericType(Types({TypeOf<int32_t>()})); }),
              &System::InvalidOperationException::s_Class);
    // List takes one type argument, so two are refused although both are valid types.
    EXPECT_EQ(RaisedClass(
                  [&] {
                      definition->MakeGenericType(Types({TypeOf<int32_t>(), TypeOf<float>()}));
                  }),
              &System::ArgumentException::s_Class);
    // Value types have only the instances registered at build.
    EXPECT_EQ(RaisedClass([&] { definition->MakeGenericType(Types({TypeOf<double>()})); }),
              &System::ArgumentException::s_Class);
    EXPECT_EQ(RaisedClass([&] { definition->MakeGenericType(nullptr); }), &System::ArgumentNullException::s_Class);
}

TEST(Reflection, MakeGenericTypeMakesOneClassPerReferenceArgument)
{
    using System::Collections::Generic::List;
    Type* definition = ReflectedTypeOfClass(&System::Collections::Generic::ListDefinition::s_Class);
    // Reference arguments need no instance registered beforehand. Base and Derived each get a
    // class of their own, apart from the one for Object, and asking for Base a second time gives
    // the class already made.
    Type* ofBase = definition->MakeGenericType(Types({TypeOf<Base*>()}));
    Type* ofDerived = definition->MakeGenericType(Types({TypeOf<Derived*>()}));
    ASSERT_NE(ofBase, nullptr);
    ASSERT_NE(ofDerived, nullptr);
    EXPECT_NE(ofBase, ofDerived);
    EXPECT_NE(ofBase, ReflectedTypeOfClass(&List<System::Object*>::s_Class));
    EXPECT_EQ(definition->MakeGenericType(Types({TypeOf<Base*>()})), ofBase);
    EXPECT_EQ(System::String::ToUtf8(ofBase->get_FullName()), "System.Collections.Generic.List`1[ReflectionTest.Base]");

    const Nakri::ClassInfo* klass = ofBase->GetRepresentedClass();
    // The made class keeps its link to the definition and belongs to the definition's image, not
    // to that of its argument.
    EXPECT_EQ(klass->GetGenericDefinition(), &System::Collections::Generic::ListDefinition::s_Class);
    EXPECT_EQ(klass->GetImage(), System::Collections::Generic::ListDefinition::s_Class.GetImage());
    // The serializer's view: the backing array of the argument's class, then the count.
    ASSERT_NE(klass->FindField("_items"), nullptr);
    EXPECT_EQ(klass->FindField("_items")->GetType(), Base::s_Class.GetArrayClass());
    // Both offsets are fixed by the C++ body that runs the members. The array pointer lies at 16
    // and takes 8 bytes, so the count follows at 24; a made class that described them otherwise
    // would read the wrong memory.
    EXPECT_EQ(klass->FindField("_items")->GetOffset(), 16);
    EXPECT_EQ(klass->FindField("_size")->GetOffset(), 24);

    // Instances report the class they were made as, and work as lists.
    auto* list = static_cast<List<Nakri::GenericArgument*>*>(klass->New());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetClass(), klass);
    // Two classes share one C++ body, so an instance has to remember its own class instead of
    // reporting the body's.
    EXPECT_EQ(ofDerived->GetRepresentedClass()->New()->GetClass(), ofDerived->GetRepresentedClass());
    // GenericArgument* stands in for a reference of whichever class the list was made for, so the
    // pointer needs a cast on its way into the shared body.
    list->Add(reinterpret_cast<Nakri::GenericArgument*>(NewDerived()));
    System::Exception* raised = nullptr;
    // Goes through the made class's own method record, so the count of 1 shows that Add and the
    // described getter work on the same fields.
    System::Object* count = Nakri::Invoke(Nakri::FindMethod(klass, "get_Count", 0), list, nullptr, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(Nakri::Unbox<int32_t>(count), 1);
    // The C++ body's own instances keep the body's record.
    EXPECT_EQ(List<Nakri::GenericArgument*>::New()->GetClass(), &List<Nakri::GenericArgument*>::s_Class);
}

TEST(Reflection, MadeGenericClassesTakeTheirArgumentInMembersAndBase)
{
    using ReflectionTest::ListenerDefinition;
    using ReflectionTest::StoredCallDefinition;
    using Call = ReflectionTest::StoredCall<Nakri::GenericArgument*>;
    // The StoredCall class is made before its base is asked for, so making it has to produce
    // Listener for the same argument. The later request must then find that class and not make a
    // second one.
    Type* callType = ReflectedTypeOfClass(&StoredCallDefinition::s_Class)->MakeGenericType(Types({TypeOf<Base*>()}));
    Type* listenerType = ReflectedTypeOfClass(&ListenerDefinition::s_Class)->MakeGenericType(Types({TypeOf<Base*>()}));
    ASSERT_NE(callType, nullptr);
    EXPECT_EQ(callType->get_BaseType(), listenerType);
    EXPECT_EQ(System::String::ToUtf8(callType->get_FullName()), "ReflectionTest.StoredCall`1[ReflectionTest.Base]");

    // The constructor a stored-argument call is made with: (target, method, T).
    Type* methodType = ReflectedTypeOfClass(&System::Reflection::MethodInfo::s_Class);
    // The third parameter is declared as T and has become Base in the made class. A lookup with
    // String in that place therefore finds nothing, although the C++ body would take either
    // pointer.
    System::Reflection::ConstructorInfo* constructor =
        callType->GetConstructor(Types({TypeOf<System::Object*>(), methodType, TypeOf<Base*>()}));
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(callType->GetConstructor(Types({TypeOf<System::Object*>(), methodType, TypeOf<System::String*>()})),
              nullptr);
    System::Reflection::MethodInfo* echo = TypeOf<Base*>()->GetMethodByName(ReflectionText("Echo"));
    Derived* argument = NewDerived();
    Derived* target = NewDerived();
    // Passes a Derived where T is Base, which a reference parameter admits.
    System::Object* made = constructor->Construct(Objects({target, echo, argument}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), callType->GetRepresentedClass());
    EXPECT_TRUE(made->GetClass()->IsSubclassOf(listenerType->GetRepresentedClass()));
    // The cast names the shared body, which is the C++ type of the object whatever class it
    // reports.
    auto* call = static_cast<Call*>(made);
    EXPECT_EQ(call->target, target);
    EXPECT_EQ(call->method, echo);
    EXPECT_EQ(static_cast<System::Object*>(call->stored), argument);

    // The inherited members run on it with the argument's types checked.
    System::Reflection::MethodInfo* invoke = callType->GetMethodByName(ReflectionText("Invoke"));
    ASSERT_NE(invoke, nullptr);
    // Construct put the argument into stored, Invoke passes stored to Take, and Take keeps it in
    // last. The null given here is ignored, so get_Last must return that same argument.
    invoke->Invoke(call, Objects({nullptr}));
    System::Reflection::MethodInfo* last = callType->GetMethodByName(ReflectionText("get_Last"));
    ASSERT_NE(last, nullptr);
    // The getter is inherited from the made Listener, and its return type has been filled in with
    // Base as well.
    EXPECT_EQ(last->get_ReturnType(), TypeOf<Base*>());
    EXPECT_EQ(last->Invoke(call, nullptr), argument);
    System::Reflection::MethodInfo* take = callType->GetMethodByName(ReflectionText("Take"));
    ASSERT_NE(take, nullptr);
    // The shared body has no check of its own, so the reflected call has to compare the object
    // with the class that replaced T. Without that a string would be stored as a Base.
    EXPECT_EQ(RaisedClass([&] { take->Invoke(call, Objects({ReflectionText("not a Base")})); }),
              &System::ArgumentException::s_Class);
    EXPECT_EQ(RaisedClass(
                  [&] {
                      constructor->Construct(Objects({target, echo, ReflectionText("not a Base")}));
                  }),
              &System::ArgumentException::s_Class);
}

TEST(Reflection, MakeGenericTypeRacedByTwoThreadsMakesOneClass)
{
    // Listener of Loose is asked for in no other test here, so the class does not exist yet when
    // the threads start. Listener of Base is already used above and might be found ready made.
    Type* definition = ReflectedTypeOfClass(&ReflectionTest::ListenerDefinition::s_Class);
    Type* argument = TypeOf<ReflectionTest::Loose*>();
    Type* made[2] = {nullptr, nullptr};
    // Each thread writes a slot of its own, so the results need no lock.
    RaceTwoThreads([&](int i) { made[i] = definition->MakeGenericType(Types({argument})); });
    // Checked first because two nulls would compare equal and pass for one shared class.
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[0], made[1]);
}

// ---- Delegates ----------------------------------------------------------------

TEST(Reflection, CreateDelegateBindsAReflectedMethod)
{
    Derived* target = NewDerived();
    Type* handler = ReflectedTypeOfClass(&System::UnhandledExceptionEventHandler::s_Class);
    // OnUnhandled returns nothing and takes an object and the event arguments, the shape the
    // handler type asks for. Echo takes and returns an int32_t, so binding it is refused below.
    System::Reflection::MethodInfo* method = TypeOf<Base*>()->GetMethodByName(ReflectionText("OnUnhandled"));
    System::MulticastDelegate* delegate = Nakri::CreateDelegateByReflection(handler, target, method);
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->GetClass(), &System::UnhandledExceptionEventHandler::s_Class);
    EXPECT_EQ(delegate->GetTarget(), target);
    // The delegate holds the runtime's method record and not the reflected object it was made
    // from.
    EXPECT_EQ(delegate->GetMethod(), method->GetMethodRecord());

    EXPECT_EQ(RaisedClass([&] { Nakri::CreateDelegateByReflection(handler, target, nullptr); }),
              &System::ArgumentNullException::s_Class);
    System::Reflection::MethodInfo* echo = TypeOf<Base*>()->GetMethodByName(ReflectionText("Echo"));
    EXPECT_EQ(RaisedClass([&] { Nakri::CreateDelegateByReflection(handler, target, echo); }),
              &System::ArgumentException::s_Class);
}

// ---- Through the registered members ----------------------------------------------

TEST(Reflection, TypeMembersAreCallableAsManagedMethods)
{
    // Type.GetMethod (name, flags, binder, types, modifiers), as a script calls it.
    const Nakri::MethodInfo* getMethod = nullptr;
    // GetMethod has several overloads under one name, so the one wanted is picked by its five
    // parameters.
    for (const Nakri::MethodInfo* method : Type::s_Class.GetMethods())
        if (std::string(method->GetName()) == "GetMethod" && method->GetParameterCount() == 5)
            getMethod = method;
    ASSERT_NE(getMethod, nullptr);
    System::String* name = ReflectionText("Take");
    BindingFlags flags = kAnyInstance;
    Nakri::Array<Type*>* types = Types({TypeOf<System::String*>()});
    // A reference argument is passed as the pointer itself and a value argument as the address of
    // the value, which is why flags alone is taken by address.
    void* args[] = {name, &flags, nullptr, types, nullptr};
    System::Exception* raised = nullptr;
    System::Object* found = Nakri::Invoke(getMethod, TypeOf<Base*>(), args, &raised);
    ASSERT_EQ(raised, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetClass(), &System::Reflection::MethodInfo::s_Class);
    // The call through the runtime and the direct C++ call have to end at the same method object,
    // even though one asks with wider flags.
    EXPECT_EQ(found, TypeOf<Base*>()->GetMethodWithTypes(ReflectionText("Take"), Types({TypeOf<System::String*>()})));

    const Nakri::MethodInfo* baseType = Nakri::FindMethod(&Type::s_Class, "get_BaseType", 0);
    // Gives no place for an exception, as the getter is not expected to raise.
    EXPECT_EQ(Nakri::Invoke(baseType, TypeOf<Derived*>(), nullptr, nullptr), TypeOf<Base*>());
    EXPECT_NE(Nakri::FindMethod(&System::Delegate::s_Class, "CreateDelegate", 3), nullptr);
}

TEST(Reflection, RacingLookupsGiveOneMethodObject)
{
    // A method no other test reflects on: its object is made by the race.
    const Nakri::ClassInfo* list = &System::Collections::Generic::List<float>::s_Class;
    System::Reflection::MethodInfo* found[2] = {};
    // Getting the Type is also done inside the race, so both steps of the lookup run on two
    // threads.
    RaceTwoThreads([&](int i) { found[i] = ReflectedTypeOfClass(list)->GetMethodByName(ReflectionText("Clear")); });
    // Rules out two failed lookups, which would otherwise count as the same object.
    ASSERT_NE(found[0], nullptr);
    EXPECT_EQ(found[0], found[1]);
}
