/*
 * Builds the metadata that the runtime's tests look up, invoke and scan. The class records come
 * first, as constant-initialized statics, and RegisterTestImage then attaches fields, methods,
 * attributes and type relations to them through the image builder. The bodies of Calls go back
 * into the runtime to find and invoke other registered methods, which exercises nested calls and
 * exceptions crossing them. TestDllImage opens the assembly whose image the tests query.
 */
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

namespace ManagedTests
{
constinit Nakri::ClassInfo RangeAttribute::s_Class{Nakri::DescribeClass<RangeAttribute>("Test", "RangeAttribute")};
constinit Nakri::ClassInfo TooltipAttribute::s_Class{
    Nakri::DescribeClass<TooltipAttribute>("Test", "TooltipAttribute")};
// Interfaces are described by name alone, as no C++ object of them exists to take a size from.
constinit Nakri::ClassInfo IOpenable::s_Class{Nakri::DescribeInterface("Test", "IOpenable")};
constinit Nakri::ClassInfo ILockable::s_Class{Nakri::DescribeInterface("Test", "ILockable")};
// The open definition has no C++ layout, so it borrows the size of the Point instance. That fits
// every TestList<T>, whose members are one pointer and one int32_t whatever T is.
constinit Nakri::ClassInfo TestListDefinition::s_Class{Nakri::DescribeAbstractClass(
    "Test", "TestList`1", &System::Object::s_Class, uint32_t(sizeof(TestList<Point*>)),
    &Nakri::Array<System::Object*>::Construct)};
// Carries the same name as the definition; GenericInstanceOf in RegisterTestImage is what ties the
// two together.
template <> constinit Nakri::ClassInfo TestList<Point*>::s_Class{
    Nakri::DescribeClass<TestList<Point*>>("Test", "TestList`1")};
constinit Nakri::ClassInfo AllTypes::s_Class{Nakri::DescribeClass<AllTypes>("Test", "AllTypes")};
constinit Nakri::ClassInfo Animal::s_Class{Nakri::DescribeClass<Animal>("Test", "Animal")};
constinit Nakri::ClassInfo Dog::s_Class{Nakri::DescribeClass<Dog>("Test", "Dog")};
constinit Nakri::ClassInfo Puppy::s_Class{Nakri::DescribeClass<Puppy>("Test", "Puppy")};
constinit Nakri::ClassInfo Outer::s_Class{Nakri::DescribeClass<Outer>("Test", "Outer")};
// Nothing here links the nested classes to Outer; NestedIn does so at registration.
constinit Nakri::ClassInfo Outer::Inner::s_Class{Nakri::DescribeClass<Outer::Inner>("", "Inner")};
constinit Nakri::ClassInfo Outer::Second::s_Class{Nakri::DescribeClass<Outer::Second>("", "Second")};
constinit Nakri::ClassInfo Calls::s_Class{Nakri::DescribeClass<Calls>("Test", "Calls")};
constinit Nakri::ClassInfo Constructed::s_Class{Nakri::DescribeClass<Constructed>("Test", "Constructed")};
constinit Nakri::ClassInfo DerivedConstructed::s_Class{
    Nakri::DescribeClass<DerivedConstructed>("Test", "DerivedConstructed")};
constinit Nakri::ClassInfo FailingConstructed::s_Class{
    Nakri::DescribeClass<FailingConstructed>("Test", "FailingConstructed")};
constinit Nakri::ClassInfo Unconstructed::s_Class{Nakri::DescribeClass<Unconstructed>("Test", "Unconstructed")};
constinit Nakri::ClassInfo Asset::s_Class{Nakri::DescribeClass<Asset>("Test", "Asset")};
constinit Nakri::ClassInfo SpecialAsset::s_Class{Nakri::DescribeClass<SpecialAsset>("Test", "SpecialAsset")};
constinit Nakri::ClassInfo Node::s_Class{Nakri::DescribeClass<Node>("Test", "Node")};

// Ordinary C++ statics, handed to the builder by address through StaticField, so C++ code and the
// metadata see the same storage.
int32_t AllTypes::s_Count = 0;
Node* Node::s_Root = nullptr;
Tagged Node::s_Tagged = {};

// Returns its object through an out parameter instead of a return value; result must point to a
// writable slot.
void Calls::MakePoint(System::Object** result)
{
    Point* point = static_cast<Point*>(Point::s_Class.New());
    point->x = 42;
    *result = point;
}

void Calls::Throw(System::String* message)
{
    // The temporary UTF-8 string lives until the end of the full expression, so the pointer from
    // c_str() stays valid while the exception is made.
    Nakri::Raise(System::Exception::New(&TestException::s_Class, System::String::ToUtf8(message).c_str()));
}

// Answers 1 if the invoked method raised and 0 if it returned: "Throw" gives 1, "Echo" gives 0.
// The name must belong to a registered static method of Calls taking one string, since that is the
// argument passed and the lookup result is used unchecked.
int32_t Calls::CallThrough(System::String* methodName)
{
    const Nakri::MethodInfo* method =
        Nakri::FindMethod(&Calls::s_Class, System::String::ToUtf8(methodName).c_str(), -1);
    System::String* message = System::String::New("inner");
    // A reference argument goes into the array as the object pointer itself, not as the address of
    // the variable holding it.
    void* args[] = {message};
    System::Exception* exception = nullptr;
    // The instance is null because the methods of Calls are static. An exception comes back
    // through the last argument, so this function goes on running after the method raised.
    Nakri::Invoke(method, nullptr, args, &exception);
    return exception != nullptr ? 1 : 0;
}

// Invoke ends the first flight of the exception by handing it back as a pointer; the last line
// starts a second flight with the same object. The pointer is set by then because Throw has no
// path that returns normally.
void Calls::RaiseThrough()
{
    const Nakri::MethodInfo* method = Nakri::FindMethod(&Calls::s_Class, "Throw", 1);
    System::String* message = System::String::New("passed on");
    void* args[] = {message};
    System::Exception* exception = nullptr;
    Nakri::Invoke(method, nullptr, args, &exception);
    Nakri::Raise(exception);
}

int32_t Calls::Depth()
{
    return int32_t(Nakri::CallStack::GetDepth());
}

// Registered as the class's constructor and raises every time, so creating an object through it
// has to report a failure.
void FailingConstructed::Construct()
{
    Nakri::Raise(System::Exception::New(&TestException::s_Class, "constructor failed"));
}

// Needs the root domain to exist already. Returns null when the assembly cannot be opened, so
// callers check before querying.
const Nakri::Image* TestDllImage()
{
    Nakri::Assembly* assembly = Nakri::GetRootDomain()->OpenAssembly("Test.dll");
    return assembly != nullptr ? assembly->GetImage() : nullptr;
}

void RegisterUnsoundImage(Nakri::ImageBuilder& image)
{
    // Both names refer to one member, so the second field starts at the same offset as the first
    // instead of after it.
    image.Class<Other>().Field("value", &Other::value).Field("again", &Other::value);
}

// Fields are listed in the order in which the C++ class declares them; keep to that when adding
// one, as the start of the runtime is expected to fail otherwise. An attribute call names no field
// or method and goes with the entry registered just before it.
void RegisterTestImage(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<RangeAttribute>().TypeAttributes(kTypePublic).Field("min", &RangeAttribute::min).Field(
        "max", &RangeAttribute::max);
    image.Class<TooltipAttribute>().TypeAttributes(kTypePublic);
    // Abstract methods have no function to point to, so their signature is spelled out as a
    // template argument.
    image.Class<IOpenable>().TypeAttributes(kTypePublic).AbstractMethod<int32_t()>("Open");
    image.Class<ILockable>().TypeAttributes(kTypePublic).Interface<IOpenable>().AbstractMethod<int32_t()>("Lock");
    // Mode and WideMode differ in their underlying type, int32_t against int64_t, and only Mode is
    // marked serializable.
    image.Class<Mode>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<WideMode>().TypeAttributes(kTypePublic);
    image.Class<Vector3>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);
    image.Class<Tagged>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Field("tag", &Tagged::tag)
        .Field("target", &Tagged::target);
    // Holds no reference directly: its two are found inside the nested Tagged structs.
    image.Class<TaggedPair>().Field("first", &TaggedPair::first).Field("second", &TaggedPair::second);
    // Bump changes the struct it is called on and returns the new value: with value 5, Bump(3)
    // stores and returns 8. A caller can therefore tell whether the original or a copy was
    // changed.
    image.Class<Counter>().Field("value", &Counter::value).Method<&Counter::Bump>("Bump");
    image.Class<Point>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Field("x", &Point::x)
        .Field("y", &Point::y)
        .Field("label", &Point::label);
    image.Class<TestListDefinition>().TypeAttributes(kTypePublic | kTypeSerializable).GenericDefinition();
    // The fields are public in C++ but private in the metadata; the flags given here decide what a
    // lookup sees, not the C++ access.
    image.Class<TestList<Point*>>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&TestListDefinition::s_Class, {&Point::s_Class})
        .Field("items", &TestList<Point*>::items, kFieldPrivate)
        .Field("size", &TestList<Point*>::size, kFieldPrivate);
    // The last three instance fields are all int32_t and differ only in their flags, so a test of
    // init-only, not-serialized or private handling is not disturbed by the type.
    image.Class<AllTypes>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .ClassAttribute<TooltipAttribute>()
        .Field("flag", &AllTypes::flag)
        .Field("letter", &AllTypes::letter)
        .Field("i8", &AllTypes::i8)
        .Field("u8", &AllTypes::u8)
        .Field("i16", &AllTypes::i16)
        .Field("u16", &AllTypes::u16)
        .Field("i32", &AllTypes::i32)
        .FieldAttribute<RangeAttribute>(+[](RangeAttribute* range) {
            // Both limits are exact in binary floating point, so they can be compared for
            // equality.
            range->min = -1.5f;
            range->max = 8.0f;
        })
        .Field("u32", &AllTypes::u32)
        .Field("i64", &AllTypes::i64)
        .Field("u64", &AllTypes::u64)
        .Field("f32", &AllTypes::f32)
        .Field("f64", &AllTypes::f64)
        .Field("text", &AllTypes::text)
        .Field("pointer", &AllTypes::pointer)
        .Field("anything", &AllTypes::anything)
        .Field("point", &AllTypes::point)
        .Field("position", &AllTypes::position)
        .Field("mode", &AllTypes::mode)
        .Field("numbers", &AllTypes::numbers)
        .Field("points", &AllTypes::points)
        .StaticField("s_Count", &AllTypes::s_Count)
        .Field("readOnly", &AllTypes::readOnly, kFieldPublic | kFieldInitOnly)
        .Field("hidden", &AllTypes::hidden, kFieldPublic | kFieldNotSerialized)
        .Field("secret", &AllTypes::secret, kFieldPrivate);
    // Speak is virtual in the metadata only. The C++ methods are not, so a direct call through an
    // Animal pointer gives 1 even for a Dog; 2 needs the runtime's own dispatch. Lock is
    // registered although Animal does not list ILockable.
    image.Class<Animal>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Interface<IOpenable>()
        .Field("legs", &Animal::legs)
        .Method<&Animal::Speak>("Speak", kMethodPublic | kMethodVirtual)
        .MethodAttribute<TooltipAttribute>()
        .Method<&Animal::Legs>("Legs")
        .Method<&Animal::Open>("Open")
        .Method<&Animal::Lock>("Lock");
    // Lists ILockable but registers no Lock: that one has to come from Animal (20), while Open is
    // Dog's own (11). ILockable in turn includes IOpenable.
    image.Class<Dog>()
        .TypeAttributes(kTypePublic)
        .Interface<ILockable>()
        .Method<&Dog::Speak>("Speak", kMethodPublic | kMethodVirtual)
        .Method<&Dog::Open>("Open");
    // Registers no methods, so a lookup that starts here has to climb to Dog or Animal.
    image.Class<Puppy>().TypeAttributes(kTypePublic | kTypeSealed);
    image.Class<Outer>().TypeAttributes(kTypePublic);
    image.Class<Outer::Inner>().TypeAttributes(kTypeNestedPublic).NestedIn(&Outer::s_Class);
    image.Class<Outer::Second>().TypeAttributes(kTypeNestedPublic).NestedIn(&Outer::s_Class);
    // Each signature is taken from the function pointer, so changing a method of Calls changes its
    // metadata too. Make is the exception: it has a signature but no C++ function behind it.
    image.Class<Calls>()
        .TypeAttributes(kTypePublic)
        .Method<&Calls::Add>("Add")
        .Method<&Calls::Not>("Not")
        .Method<&Calls::Half>("Half")
        .Method<&Calls::Flip>("Flip")
        .Method<&Calls::Wide>("Wide")
        .Method<&Calls::Pointer>("Pointer")
        .Method<&Calls::Echo>("Echo")
        .Method<&Calls::Same>("Same")
        .Method<&Calls::Length>("Length")
        .Method<&Calls::SumOf>("SumOf")
        .Method<&Calls::Scale>("Scale")
        .Method<&Calls::MakePoint>("MakePoint")
        .Method<&Calls::Increment>("Increment")
        .Method<&Calls::Nothing>("Nothing")
        .Method<&Calls::Throw>("Throw")
        .Method<&Calls::CallThrough>("CallThrough")
        .Method<&Calls::RaiseThrough>("RaiseThrough")
        .Method<&Calls::Depth>("Depth")
        .GenericMethodDefinition<System::Object*(System::String*)>("Make");
    // The member initializer sets state to 1 and Construct sets it to 2, so the value tells
    // whether the registered constructor ran.
    image.Class<Constructed>().Field("state", &Constructed::state).Constructor<&Constructed::Construct>();
    // Adds no constructor of its own, unlike its base.
    image.Class<DerivedConstructed>();
    image.Class<FailingConstructed>().Constructor<&FailingConstructed::Construct>();
    // Also starts with state at 1 but has no constructor registered, so nothing registered here
    // moves it to 2.
    image.Class<Unconstructed>().Field("state", &Unconstructed::state);
    image.Class<TestException>();
    image.Class<Asset>().Field("id", &Asset::id);
    image.Class<SpecialAsset>();
    // The members unregistered and helpers are left out on purpose, so their references do not
    // appear in the field metadata. Registering them would defeat the tests that rely on the gap.
    image.Class<Node>()
        .Field("next", &Node::next)
        .Field("items", &Node::items)
        .Field("tagged", &Node::tagged)
        .Field("pair", &Node::pair)
        .Field("list", &Node::list)
        .StaticField("s_Root", &Node::s_Root)
        .StaticField("s_Tagged", &Node::s_Tagged);
}
} // namespace ManagedTests

namespace Nakri
{
template <> constinit ClassInfo ValueTypeClass<ManagedTests::Mode>::s_Class{
    DescribeEnum<ManagedTests::Mode>("Test", "Mode")};
template <> constinit ClassInfo ValueTypeClass<ManagedTests::WideMode>::s_Class{
    DescribeEnum<ManagedTests::WideMode>("Test", "WideMode")};
// Not flagged reference-free, because target is a reference; the same goes for TaggedPair, which
// contains two of these structs.
template <> constinit ClassInfo ValueTypeClass<ManagedTests::Tagged>::s_Class{
    DescribeValueType<ManagedTests::Tagged>("Test", "Tagged")};
template <> constinit ClassInfo ValueTypeClass<ManagedTests::TaggedPair>::s_Class{
    DescribeValueType<ManagedTests::TaggedPair>("Test", "TaggedPair")};
// Holds a single int32_t, so the reference-free flag is true of it. It would have to go if a
// reference were ever added.
template <> constinit ClassInfo ValueTypeClass<ManagedTests::Counter>::s_Class{
    DescribeValueType<ManagedTests::Counter>("Test", "Counter", kClassReferenceFree)};
} // namespace Nakri
