/*
 * Checks what the managed runtime reports about a set of test classes: assembly and class lookup,
 * class records, fields, methods, attributes, override resolution and type objects. Classes are
 * mostly compared by address with their static s_Class records, so a lookup passes when it returns
 * the record itself and not an equal copy. Most tests just read those records, while the
 * attribute, override and type object tests also create managed objects. Names, orders, offsets,
 * sizes and flag words are written out as literals that mirror the class declarations, so a change
 * to a test class needs the matching table here changed as well.
 */
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ManagedTests;

const Nakri::Image* TestImage()
{
    return TestDllImage();
}

// Reduces a field list to its names in the order given, so that one vector comparison checks
// names, count and order together and a mismatch prints readable text instead of addresses.
std::vector<std::string> NamesOf(const std::vector<const Nakri::FieldInfo*>& fields)
{
    std::vector<std::string> names;
    for (const Nakri::FieldInfo* field : fields)
        names.push_back(field->GetName());
    return names;
}

// The same for methods. Nothing is merged, so overloads that share a name would appear as repeated
// entries.
std::vector<std::string> NamesOf(const std::vector<const Nakri::MethodInfo*>& methods)
{
    std::vector<std::string> names;
    for (const Nakri::MethodInfo* method : methods)
        names.push_back(method->GetName());
    return names;
}
} // namespace

TEST(ManagedImage, RootDomainOpensAssembliesByFileName)
{
    Nakri::Domain* domain = Nakri::GetRootDomain();
    Nakri::Assembly* assembly = domain->OpenAssembly("Test.dll");
    // The lines below dereference the assembly, so a failed open has to end the test here.
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(assembly->GetImage()->GetName(), "Test.dll");
    EXPECT_EQ(assembly->GetImage()->GetAssemblyName(), "Test");
    EXPECT_EQ(assembly->GetImage()->GetAssembly(), assembly);
    // Opening a name a second time must hand back the same Assembly object, not a new one for the
    // same file.
    EXPECT_EQ(domain->OpenAssembly("Test.dll"), assembly);
    // The match is exact and case-sensitive on the file name: the assembly name without its
    // extension, another case, an empty name and a trailing newline all give null.
    for (const char* unknown : {"Other.dll", "Test", "test.dll", "", "Test.dll\n"})
        EXPECT_EQ(domain->OpenAssembly(unknown), nullptr) << unknown;
    EXPECT_EQ(domain->OpenAssembly(nullptr), nullptr);

    Nakri::Image* corlib = Nakri::GetCorlibImage();
    ASSERT_NE(corlib, nullptr);
    EXPECT_EQ(corlib->GetName(), "mscorlib.dll");
    EXPECT_EQ(domain->OpenAssembly("mscorlib.dll")->GetImage(), corlib);
    // The core library comes first in the list of loaded images.
    EXPECT_EQ(Nakri::GetLoadedImages().front(), corlib);
}

TEST(ManagedImage, ClassesByNamespaceAndName)
{
    const Nakri::Image* image = TestImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FindClass("Test", "Animal"), &Animal::s_Class);
    // A generic definition is found under its metadata name, in which the number after the
    // backtick counts the type parameters.
    EXPECT_EQ(image->FindClass("Test", "TestList`1"), &TestListDefinition::s_Class);
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System", "Int32"), &Nakri::ValueTypeClass<int32_t>::s_Class);
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System", "String"), &System::String::s_Class);
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System", "Object"), &System::Object::s_Class);

    // Absent names, nested classes alone, and any text from a data file.
    const std::string longName(100000, 'A');
    // The braces add no terminator to a char array, so the final 0 is what makes this a valid C
    // string.
    const char binary[] = {'A', 'n', '\xff', '\x01', 0};
    struct Case
    {
        const char* nameSpace;
        const char* name;
    } cases[] = {{"Test", "Missing"}, {"", "Animal"},       {"test", "Animal"},     {"Test", "Inner"},
                 {"", "Inner"},       {"Test", "Outer/Inner"}, {"Test", longName.c_str()}, {"Test", binary},
                 {nullptr, "Animal"}, {"Test", nullptr},    {"System", "Animal"}};
    // The message checks for null itself, because building a std::string from a null pointer is
    // undefined. It also cuts the name to 20 characters, or the 100000-character case would flood
    // a failure report.
    for (const Case& c : cases)
        EXPECT_EQ(image->FindClass(c.nameSpace, c.name), nullptr)
            << (c.nameSpace ? c.nameSpace : "null") << "." << (c.name ? std::string(c.name).substr(0, 20) : "null");
}

TEST(ManagedClass, NamesParentsImagesAndNesting)
{
    EXPECT_STREQ(Dog::s_Class.GetNamespace(), "Test");
    EXPECT_STREQ(Dog::s_Class.GetName(), "Dog");
    EXPECT_EQ(Dog::s_Class.GetParent(), &Animal::s_Class);
    EXPECT_EQ(Dog::s_Class.GetImage(), TestImage());
    EXPECT_EQ(System::String::s_Class.GetImage(), Nakri::GetCorlibImage());
    EXPECT_EQ(Dog::s_Class.GetDeclaringClass(), nullptr);

    EXPECT_EQ(Outer::Inner::s_Class.GetDeclaringClass(), &Outer::s_Class);
    // The vectors are compared element by element, so this fixes the order as well: Inner comes
    // before Second.
    const std::vector<const Nakri::ClassInfo*> nested{&Outer::Inner::s_Class, &Outer::Second::s_Class};
    EXPECT_EQ(Outer::s_Class.GetNestedClasses(), nested);
    // The type name joins the declaring class and the nested one with a plus sign, under the outer
    // class's namespace. This is a display form; FindClass above is not given it.
    EXPECT_EQ(Outer::Inner::s_Class.GetTypeName(), "Test.Outer+Inner");
    EXPECT_TRUE(Dog::s_Class.GetNestedClasses().empty());
}

TEST(ManagedClass, FieldsAndMethodsInDeclarationOrder)
{
    // Static fields are listed together with instance fields: s_Count, which has a static address,
    // sits between points and readOnly.
    const std::vector<std::string> allTypes{"flag",    "letter",   "i8",     "u8",       "i16",    "u16",
                                            "i32",     "u32",      "i64",    "u64",      "f32",    "f64",
                                            "text",    "pointer",  "anything", "point",  "position", "mode",
                                            "numbers", "points",   "s_Count", "readOnly", "hidden", "secret"};
    EXPECT_EQ(NamesOf(AllTypes::s_Class.GetFields()), allTypes);
    EXPECT_EQ(NamesOf(Animal::s_Class.GetMethods()), (std::vector<std::string>{"Speak", "Legs", "Open", "Lock"}));
    // Dog lists just the two methods it declares. Legs and Lock are not repeated from Animal.
    EXPECT_EQ(NamesOf(Dog::s_Class.GetMethods()), (std::vector<std::string>{"Speak", "Open"}));
    // Only the class's own fields.
    EXPECT_TRUE(Dog::s_Class.GetFields().empty());

    // The index counts from zero into the list above: flag is 0, text is 12 and mode is 17.
    // Inserting a field before mode shifts it.
    EXPECT_EQ(AllTypes::s_Class.FindField("mode"), AllTypes::s_Class.GetFields()[17]);
    EXPECT_EQ(AllTypes::s_Class.FindField("Mode"), nullptr);
    EXPECT_EQ(AllTypes::s_Class.FindField(nullptr), nullptr);
    EXPECT_EQ(Nakri::FindMethod(&Calls::s_Class, "Add", 2)->GetName(), std::string("Add"));
    // The last argument is the parameter count. Add takes two parameters, so asking for one finds
    // nothing even though the name matches.
    EXPECT_EQ(Nakri::FindMethod(&Calls::s_Class, "Add", 1), nullptr);
    // A count of -1 accepts any number of parameters, as the lookup of Scale below shows, so the
    // count is not what rules Make out. Make does appear in GetMethods; lookup by name passes over
    // it.
    EXPECT_EQ(Nakri::FindMethod(&Calls::s_Class, "Make", -1), nullptr); // an open generic definition
}

TEST(ManagedClass, Flags)
{
    // Each row gives the expected flags in the order of the members below. Some combinations are
    // easy to get wrong: an interface is abstract too, an enum is also a sealed value type,
    // System::ValueType is not itself a value type, and a generic definition and its instantiation
    // set different flags, generic for the one and inflated for the other.
    struct Case
    {
        const Nakri::ClassInfo* klass;
        bool serializable, abstract, interface, sealed, valueType, isEnum, generic, inflated;
    } cases[] = {
        {&AllTypes::s_Class, true, false, false, false, false, false, false, false},
        {&Dog::s_Class, false, false, false, false, false, false, false, false},
        {&Puppy::s_Class, false, false, false, true, false, false, false, false},
        {&IOpenable::s_Class, false, true, true, false, false, false, false, false},
        {&System::ValueType::s_Class, true, true, false, false, false, false, false, false},
        {&Nakri::ValueTypeClass<Vector3>::s_Class, true, false, false, true, true, false, false, false},
        {&Nakri::ValueTypeClass<Mode>::s_Class, true, false, false, true, true, true, false, false},
        {&TestListDefinition::s_Class, true, true, false, false, false, false, true, false},
        {&TestList<Point*>::s_Class, true, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        // The rows share the same checks, so without the class name a failure would not tell which
        // row it came from.
        SCOPED_TRACE(c.klass->GetFullName());
        EXPECT_EQ((c.klass->GetTypeAttributes() & Nakri::kTypeSerializable) != 0, c.serializable);
        EXPECT_EQ(c.klass->IsAbstract(), c.abstract);
        EXPECT_EQ(c.klass->IsInterface(), c.interface);
        EXPECT_EQ(c.klass->IsSealed(), c.sealed);
        EXPECT_EQ(c.klass->IsValueType(), c.valueType);
        EXPECT_EQ(c.klass->IsEnum(), c.isEnum);
        EXPECT_EQ(c.klass->IsGenericDefinition(), c.generic);
        EXPECT_EQ(c.klass->IsInflated(), c.inflated);
    }
    EXPECT_EQ(Nakri::ValueTypeClass<Mode>::s_Class.GetParent(), &System::Enum::s_Class);
    // The underlying class is the integer an enum is stored as: Int32 for Mode and an 8-byte
    // integer for WideMode. A value type that is no enum, such as Vector3, gives null.
    EXPECT_EQ(Nakri::ValueTypeClass<Mode>::s_Class.GetEnumUnderlyingClass(), &Nakri::ValueTypeClass<int32_t>::s_Class);
    EXPECT_EQ(Nakri::ValueTypeClass<WideMode>::s_Class.GetEnumUnderlyingClass()->GetTypeCode(), Nakri::kTypeCodeI8);
    EXPECT_EQ(Nakri::ValueTypeClass<Vector3>::s_Class.GetEnumUnderlyingClass(), nullptr);

    // An instantiation keeps the short name of its definition. The type argument shows up just in
    // the full type name, inside brackets.
    EXPECT_STREQ(TestList<Point*>::s_Class.GetName(), "TestList`1");
    EXPECT_EQ(TestList<Point*>::s_Class.GetGenericDefinition(), &TestListDefinition::s_Class);
    EXPECT_EQ(TestList<Point*>::s_Class.GetTypeName(), "Test.TestList`1[Test.Point]");
    EXPECT_EQ(TestList<Point*>::s_Class.GetTypeCode(), Nakri::kTypeCodeGenericInstance);
}

TEST(ManagedClass, InstanceAndArrayElementSizes)
{
    // The element size is what one array slot takes, not what an object takes. Value types are
    // stored inline, so Vector3 with its three floats needs 3 * 4 = 12 bytes, while strings,
    // classes and interfaces need one 8-byte reference however large the object behind it is.
    struct Case
    {
        const Nakri::ClassInfo* klass;
        uint32_t elementSize;
    } cases[] = {
        {&Nakri::ValueTypeClass<bool>::s_Class, 1},    {&Nakri::ValueTypeClass<uint8_t>::s_Class, 1},
        {&Nakri::ValueTypeClass<char16_t>::s_Class, 2}, {&Nakri::ValueTypeClass<int16_t>::s_Class, 2},
        {&Nakri::ValueTypeClass<int32_t>::s_Class, 4}, {&Nakri::ValueTypeClass<float>::s_Class, 4},
        {&Nakri::ValueTypeClass<Mode>::s_Class, 4},    {&Nakri::ValueTypeClass<int64_t>::s_Class, 8},
        {&Nakri::ValueTypeClass<double>::s_Class, 8},  {&Nakri::ValueTypeClass<System::IntPtr>::s_Class, 8},
        {&System::String::s_Class, 8},                 {&Animal::s_Class, 8},
        {&IOpenable::s_Class, 8},                      {&Nakri::ValueTypeClass<Vector3>::s_Class, 12},
        {&Nakri::ValueTypeClass<Tagged>::s_Class, 16}, {&Nakri::ValueTypeClass<TaggedPair>::s_Class, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.klass->GetElementSize(), c.elementSize) << c.klass->GetFullName();
    // The instance size includes the 16-byte header. A boxed Vector3 therefore takes 16 + 12 = 28
    // bytes, not rounded up to a multiple of 8, against 12 in an array slot.
    EXPECT_EQ(Animal::s_Class.GetInstanceSize(), 24u);
    EXPECT_EQ(Nakri::ValueTypeClass<Vector3>::s_Class.GetInstanceSize(), 28u);
}

TEST(ManagedClass, SubclassTests)
{
    // A class counts as a subclass of itself, so callers need no separate equality test.
    EXPECT_TRUE(Dog::s_Class.IsSubclassOf(&Dog::s_Class));
    EXPECT_TRUE(Puppy::s_Class.IsSubclassOf(&Animal::s_Class));
    EXPECT_TRUE(Dog::s_Class.IsSubclassOf(&System::Object::s_Class));
    EXPECT_FALSE(Animal::s_Class.IsSubclassOf(&Dog::s_Class));
    // Interfaces have no parent, but are objects as well.
    for (const Nakri::ClassInfo* interfaceClass : {&IOpenable::s_Class, &ILockable::s_Class})
    {
        EXPECT_TRUE(interfaceClass->IsSubclassOf(&System::Object::s_Class));
        EXPECT_TRUE(interfaceClass->IsSubclassOf(&System::Object::s_Class, false));
        EXPECT_TRUE(interfaceClass->IsSubclassOf(interfaceClass));
        EXPECT_FALSE(interfaceClass->IsSubclassOf(&Animal::s_Class, true));
    }
    // Interfaces only when asked: declared, inherited, and through an
    // interface's own interfaces.
    EXPECT_FALSE(Animal::s_Class.IsSubclassOf(&IOpenable::s_Class));
    // Leaving out the second argument means the same as false: interfaces are not considered, even
    // one the class implements.
    EXPECT_FALSE(Animal::s_Class.IsSubclassOf(&IOpenable::s_Class, false));
    EXPECT_TRUE(Animal::s_Class.IsSubclassOf(&IOpenable::s_Class, true));
    EXPECT_TRUE(Puppy::s_Class.IsSubclassOf(&IOpenable::s_Class, true));
    EXPECT_TRUE(Puppy::s_Class.IsSubclassOf(&ILockable::s_Class, true));
    // Animal has a method named Lock, but that is not enough. The class has to declare the
    // interface, which Puppy's side of the hierarchy does and Animal does not.
    EXPECT_FALSE(Animal::s_Class.IsSubclassOf(&ILockable::s_Class, true));
    EXPECT_TRUE(ILockable::s_Class.IsSubclassOf(&IOpenable::s_Class, true));
    EXPECT_FALSE(Animal::s_Class.IsSubclassOf(nullptr, true));
}

TEST(ManagedClass, AttributesWithTheirValues)
{
    EXPECT_TRUE(AllTypes::s_Class.HasAttribute(&TooltipAttribute::s_Class));
    // Asking for a base class of the attribute matches too, so the test need not name the exact
    // attribute class.
    EXPECT_TRUE(AllTypes::s_Class.HasAttribute(&System::Attribute::s_Class));
    EXPECT_FALSE(AllTypes::s_Class.HasAttribute(&RangeAttribute::s_Class));
    EXPECT_FALSE(Dog::s_Class.HasAttribute(&TooltipAttribute::s_Class));

    const Nakri::FieldInfo* field = AllTypes::s_Class.FindField("i32");
    ASSERT_TRUE(field->HasAttribute(&RangeAttribute::s_Class));
    EXPECT_FALSE(AllTypes::s_Class.FindField("u32")->HasAttribute(&RangeAttribute::s_Class));
    // Index 0 is read next, so the size has to be asserted and not merely expected.
    ASSERT_EQ(field->GetAttributes().size(), 1u);
    // GetAttributes yields descriptions, and NewAttributeObject builds the managed object from
    // one, with the declared values filled in. The static_cast checks nothing, which is why the
    // class is compared before min and max are read.
    auto* range = static_cast<RangeAttribute*>(Nakri::NewAttributeObject(field->GetAttributes()[0]));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetClass(), &RangeAttribute::s_Class);
    // Both values have an exact binary form, so comparing floats with == is sound here.
    EXPECT_EQ(range->min, -1.5f);
    EXPECT_EQ(range->max, 8.0f);

    const Nakri::MethodInfo* speak = Nakri::FindMethod(&Animal::s_Class, "Speak", 0);
    EXPECT_TRUE(speak->HasAttribute(&TooltipAttribute::s_Class));
    EXPECT_FALSE(Nakri::FindMethod(&Animal::s_Class, "Legs", 0)->HasAttribute(&TooltipAttribute::s_Class));
    auto* tooltip = Nakri::NewAttributeObject(speak->GetAttributes()[0]);
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->GetClass(), &TooltipAttribute::s_Class);
}

TEST(ManagedField, NamesOffsetsTypesAndFlags)
{
    // The codes are written as numbers instead of the kTypeCode names, so a constant with a wrong
    // value cannot pass by appearing on both sides. A null type leaves the class unchecked for
    // that row. The code alone does not identify a class: position and mode share 0x11 and differ
    // just in type.
    struct Case
    {
        const char* name;
        uint8_t typeCode;
        const Nakri::ClassInfo* type;
    } cases[] = {
        {"flag", 0x02, &Nakri::ValueTypeClass<bool>::s_Class},
        {"letter", 0x03, &Nakri::ValueTypeClass<char16_t>::s_Class},
        {"i8", 0x04, nullptr},
        {"u8", 0x05, nullptr},
        {"i16", 0x06, nullptr},
        {"u16", 0x07, nullptr},
        {"i32", 0x08, &Nakri::ValueTypeClass<int32_t>::s_Class},
        {"u32", 0x09, nullptr},
        {"i64", 0x0a, nullptr},
        {"u64", 0x0b, nullptr},
        {"f32", 0x0c, nullptr},
        {"f64", 0x0d, nullptr},
        {"text", 0x0e, &System::String::s_Class},
        {"pointer", 0x18, &Nakri::ValueTypeClass<System::IntPtr>::s_Class},
        {"anything", 0x1c, &System::Object::s_Class},
        {"point", 0x12, &Point::s_Class},
        {"position", 0x11, &Nakri::ValueTypeClass<Vector3>::s_Class},
        {"mode", 0x11, &Nakri::ValueTypeClass<Mode>::s_Class},
        {"numbers", 0x1d, Nakri::ValueTypeClass<int32_t>::s_Class.GetArrayClass()},
        {"points", 0x15, &TestList<Point*>::s_Class},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Nakri::FieldInfo* field = AllTypes::s_Class.FindField(c.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetType()->GetTypeCode(), c.typeCode);
        if (c.type != nullptr)
        {
            EXPECT_EQ(field->GetType(), c.type);
        }
        EXPECT_EQ(field->GetParent(), &AllTypes::s_Class);
        // The whole flag word is compared, so a stray extra bit fails as well as a wrong access
        // level.
        EXPECT_EQ(field->GetFlags(), Nakri::kFieldPublic);
    }
    // Offsets count from the start of the object, so the first field comes right after the 16-byte
    // header.
    EXPECT_EQ(AllTypes::s_Class.FindField("flag")->GetOffset(), 16);
    EXPECT_EQ(AllTypes::s_Class.FindField("mode")->GetOffset(), int32_t(Nakri::FieldOffset(&AllTypes::mode)));

    struct FlagCase
    {
        const char* name;
        uint32_t flags;
    } flagCases[] = {{"s_Count", 0x16}, {"readOnly", 0x26}, {"hidden", 0x86}, {"secret", 0x01}};
    for (const FlagCase& c : flagCases)
        EXPECT_EQ(AllTypes::s_Class.FindField(c.name)->GetFlags(), c.flags) << c.name;
    // The access level shares the flag word with other bits, so it has to be masked out before it
    // is compared.
    EXPECT_EQ(AllTypes::s_Class.FindField("secret")->GetFlags() & Nakri::kFieldAccessMask, Nakri::kFieldPrivate);
    // A static field lives outside the objects, so it is reached by an address and not by an
    // offset into an instance.
    EXPECT_EQ(AllTypes::s_Class.FindField("s_Count")->GetStaticAddress(), &AllTypes::s_Count);

    // A value type's field offsets count the header of its boxed form.
    const Nakri::ClassInfo& vector = Nakri::ValueTypeClass<Vector3>::s_Class;
    // Inside a bare Vector3, x is at 0 and z at 2 * 4 = 8; with the 16-byte header in front they
    // become 16 and 24. Code that works on an unboxed value has to subtract the header again.
    EXPECT_EQ(vector.FindField("x")->GetOffset(), 16);
    EXPECT_EQ(vector.FindField("z")->GetOffset(), 24);
    // A Tagged takes 16 bytes, so the second one in the pair starts at 16 + 16 = 32.
    EXPECT_EQ(Nakri::ValueTypeClass<TaggedPair>::s_Class.FindField("second")->GetOffset(), 32);
}

TEST(ManagedMethod, SignaturesAndFlags)
{
    const Nakri::MethodInfo* scale = Nakri::FindMethod(&Calls::s_Class, "Scale", -1);
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(scale->IsStatic());
    EXPECT_EQ(scale->GetClass(), &Calls::s_Class);
    ASSERT_EQ(scale->GetParameterCount(), 2);
    // A by-reference parameter reports the class of the value it refers to, and byRef carries the
    // rest. There is no separate class for the reference.
    EXPECT_EQ(scale->GetParameter(0).type, &Nakri::ValueTypeClass<Vector3>::s_Class);
    EXPECT_TRUE(scale->GetParameter(0).byRef);
    EXPECT_EQ(scale->GetParameter(1).type, &Nakri::ValueTypeClass<float>::s_Class);
    EXPECT_FALSE(scale->GetParameter(1).byRef);
    // An index equal to the count, one past the last parameter, gives an empty entry with a null
    // type.
    EXPECT_EQ(scale->GetParameter(2).type, nullptr);
    EXPECT_EQ(scale->GetReturnType(), &Nakri::ValueTypeClass<System::Void>::s_Class);
    EXPECT_EQ(scale->GetReturnType()->GetTypeCode(), Nakri::kTypeCodeVoid);

    const Nakri::MethodInfo* makePoint = Nakri::FindMethod(&Calls::s_Class, "MakePoint", 1);
    EXPECT_EQ(makePoint->GetParameter(0).type, &System::Object::s_Class);
    EXPECT_TRUE(makePoint->GetParameter(0).byRef);
    const Nakri::MethodInfo* increment = Nakri::FindMethod(&Calls::s_Class, "Increment", 1);
    EXPECT_TRUE(increment->GetParameter(0).byRef);
    const Nakri::MethodInfo* echo = Nakri::FindMethod(&Calls::s_Class, "Echo", 1);
    EXPECT_EQ(echo->GetParameter(0).type, &System::String::s_Class);
    EXPECT_FALSE(echo->GetParameter(0).byRef);
    EXPECT_EQ(echo->GetReturnType(), &System::String::s_Class);

    const Nakri::MethodInfo* legs = Nakri::FindMethod(&Animal::s_Class, "Legs", 0);
    EXPECT_FALSE(legs->IsStatic());
    EXPECT_FALSE(legs->IsVirtual());
    EXPECT_EQ(legs->GetReturnType(), &Nakri::ValueTypeClass<int32_t>::s_Class);

    // FindMethod passes over generic definitions, so Make has to be picked out of the full method
    // list by name.
    const Nakri::MethodInfo* make = nullptr;
    for (const Nakri::MethodInfo* method : Calls::s_Class.GetMethods())
        if (std::strcmp(method->GetName(), "Make") == 0)
            make = method;
    ASSERT_NE(make, nullptr);
    EXPECT_TRUE(make->IsGenericDefinition());
    // An open generic definition has no code to run until its type arguments are known, so there
    // is nothing to invoke.
    EXPECT_EQ(make->GetInvoker(), nullptr);
    EXPECT_FALSE(Nakri::FindMethod(&Calls::s_Class, "Add", 2)->IsGenericDefinition());
}

TEST(ManagedMethod, OverridesAnObjectsClassUses)
{
    auto* dog = static_cast<Dog*>(Dog::s_Class.New());
    auto* puppy = static_cast<Puppy*>(Puppy::s_Class.New());
    auto* animal = static_cast<Animal*>(Animal::s_Class.New());
    const Nakri::MethodInfo* speak = Nakri::FindMethod(&Animal::s_Class, "Speak", 0);
    const Nakri::MethodInfo* dogSpeak = Nakri::FindMethod(&Dog::s_Class, "Speak", 0);
    const Nakri::MethodInfo* legs = Nakri::FindMethod(&Animal::s_Class, "Legs", 0);
    // The object's own class decides, not the class the method was looked up on. For a Puppy the
    // result is Dog's override, the nearest one above it.
    EXPECT_EQ(Nakri::GetVirtualMethod(dog, speak), dogSpeak);
    EXPECT_EQ(Nakri::GetVirtualMethod(puppy, speak), dogSpeak);
    EXPECT_EQ(Nakri::GetVirtualMethod(animal, speak), speak);
    // Legs is not virtual, so it comes back unchanged for any receiver here.
    EXPECT_EQ(Nakri::GetVirtualMethod(dog, legs), legs);

    const Nakri::MethodInfo* open = Nakri::FindMethod(&IOpenable::s_Class, "Open", 0);
    const Nakri::MethodInfo* lock = Nakri::FindMethod(&ILockable::s_Class, "Lock", 0);
    // An interface method resolves to the implementing method of the object's class. For a Puppy,
    // Open leads to Dog's version, while Lock leads to Animal's, although Animal does not
    // implement ILockable itself.
    EXPECT_EQ(Nakri::GetVirtualMethod(animal, open), Nakri::FindMethod(&Animal::s_Class, "Open", 0));
    EXPECT_EQ(Nakri::GetVirtualMethod(puppy, open), Nakri::FindMethod(&Dog::s_Class, "Open", 0));
    EXPECT_EQ(Nakri::GetVirtualMethod(puppy, lock), Nakri::FindMethod(&Animal::s_Class, "Lock", 0));
    EXPECT_EQ(Nakri::GetVirtualMethod(nullptr, open), nullptr);
    EXPECT_EQ(Nakri::GetVirtualMethod(dog, nullptr), nullptr);
}

TEST(ManagedType, OneTypeObjectPerClassThatOutlivesCollections)
{
    System::Type* type = Dog::s_Class.GetSystemType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetClass(), &System::Type::s_Class);
    // The mapping works both ways: class to type object and back to the same class record.
    EXPECT_EQ(Nakri::GetClassFromSystemType(type), &Dog::s_Class);
    EXPECT_EQ(Dog::s_Class.GetSystemType(), type);
    EXPECT_NE(Animal::s_Class.GetSystemType(), type);
    EXPECT_EQ(Nakri::GetSystemType(nullptr), nullptr);
    EXPECT_EQ(Nakri::GetClassFromSystemType(nullptr), nullptr);

    // Nothing but the class record refers to the object (hidden address).
    const std::uintptr_t hidden = ~reinterpret_cast<std::uintptr_t>(Point::s_Class.GetSystemType());
    type = nullptr;
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    System::Type* again = Point::s_Class.GetSystemType();
    // Complementing again restores the address. The same object after three collections shows that
    // the class record is enough to keep it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again), ~hidden);
    EXPECT_EQ(again->GetRepresentedClass(), &Point::s_Class);
    const Nakri::ClassInfo* arrayClass = Point::s_Class.GetArrayClass();
    // Array classes are made on demand but get a type object that maps back in the same way.
    EXPECT_EQ(Nakri::GetClassFromSystemType(arrayClass->GetSystemType()), arrayClass);
}
