/*
 * Defines the managed types that the script-field tests transfer and registers them, with their
 * fields and attributes, in a test image. Each type has a statically initialised class record, and
 * RegisterScriptFieldImage then attaches its type attributes and members through the image
 * builder. Constructors and serialization callbacks leave traces in a shared event log, in
 * counters on the instance, or as raised exceptions, which lets a test see when the transfer
 * called them.
 */
#include "tests/Runtime/Mono/ScriptFieldTestImage.h"

#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

// constinit forces these records to be initialised at compile time, so their addresses and
// contents are usable whatever order the program's static constructors run in.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Mood>::s_Class{
    Nakri::DescribeEnum<ScriptFieldTests::Mood>("Fields", "Mood")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Tiny>::s_Class{
    Nakri::DescribeEnum<ScriptFieldTests::Tiny>("Fields", "Tiny")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Huge>::s_Class{
    Nakri::DescribeEnum<ScriptFieldTests::Huge>("Fields", "Huge")};
// kClassReferenceFree states that a value holds no managed references. Pair, FixedInts and
// Buffered carry it and Span does not, so adding a reference field to one of those three means
// dropping the flag.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Pair>::s_Class{
    Nakri::DescribeValueType<ScriptFieldTests::Pair>("Fields", "Pair", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Span>::s_Class{
    Nakri::DescribeValueType<ScriptFieldTests::Span>("Fields", "Span")};
// The name follows the C# pattern for the type behind a fixed buffer, here the one for the field
// called values in Buffered. The namespace is empty because the type is registered as nested.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::FixedInts>::s_Class{
    Nakri::DescribeValueType<ScriptFieldTests::FixedInts>("", "<values>e__FixedBuffer", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<ScriptFieldTests::Buffered>::s_Class{
    Nakri::DescribeValueType<ScriptFieldTests::Buffered>("Fields", "Buffered", Nakri::kClassReferenceFree)};

namespace ScriptFieldTests
{
// Storage for the static field, whose address is handed to StaticField during registration. It
// belongs to no instance.
int32_t Selection::shared = 0;

std::vector<std::string>& FieldEvents()
{
    // Built on first use, so it can be called from any static constructor. Entries pile up in call
    // order until a caller clears them.
    static std::vector<std::string> events;
    return events;
}

void Inner::Construct()
{
    // One entry per constructor run, so the log tells how many Inner objects were constructed and
    // in what order relative to the callbacks.
    FieldEvents().push_back("Inner.ctor");
}
void Brittle::Construct()
{
    // Logged before the raise, so the entry proves that the constructor was entered even though it
    // never completes.
    FieldEvents().push_back("Brittle.ctor");
    Nakri::RaiseInvalidOperationException("Brittle refuses");
}
void BaseFields::OnBeforeSerialize()
{
    // Logs the callback without touching the instance, so its position among constructor entries
    // can be checked.
    FieldEvents().push_back("OnBeforeSerialize");
}
void BaseFields::OnAfterDeserialize()
{
    FieldEvents().push_back("OnAfterDeserialize");
}
void AllFields::OnBeforeSerialize()
{
    // Counts on the instance instead of in the log, which keeps the counts of several objects
    // apart. Two writes and one read that run the callbacks once each leave beforeCount at 2 and
    // afterCount at 1.
    ++beforeCount;
}
void AllFields::OnAfterDeserialize()
{
    ++afterCount;
}
void Throwing::OnBeforeSerialize()
{
    // Raises before anything is logged or changed, so the exception is the only trace of this
    // callback.
    Nakri::RaiseInvalidOperationException("before refuses");
}
void Throwing::OnAfterDeserialize()
{
    Nakri::RaiseInvalidOperationException("after refuses");
}

// This form starts with template <> because Level<1> to Level<8> come from the primary template,
// and defining a static member for one such instance is an explicit specialization.
#define FIELD_CLASS(TYPE, NAME)                                                                                        \
    template <> constinit Nakri::ClassInfo TYPE::s_Class                                                               \
    {                                                                                                                  \
        Nakri::DescribeClass<TYPE>("Fields", NAME)                                                                     \
    }
FIELD_CLASS(Level<1>, "Level1");
FIELD_CLASS(Level<2>, "Level2");
FIELD_CLASS(Level<3>, "Level3");
FIELD_CLASS(Level<4>, "Level4");
FIELD_CLASS(Level<5>, "Level5");
FIELD_CLASS(Level<6>, "Level6");
FIELD_CLASS(Level<7>, "Level7");
FIELD_CLASS(Level<8>, "Level8");
#undef FIELD_CLASS
// Level<9> is itself an explicit specialization, so its member is defined like that of an ordinary
// class, and template <> here would not compile.
constinit Nakri::ClassInfo Level<9>::s_Class{Nakri::DescribeClass<Level<9>>("Fields", "Level9")};
// Same record as before without template <>, for the plain classes. The namespace is fixed to
// "Fields".
#define FIELD_CLASS(TYPE, NAME)                                                                                        \
    constinit Nakri::ClassInfo TYPE::s_Class                                                                           \
    {                                                                                                                  \
        Nakri::DescribeClass<TYPE>("Fields", NAME)                                                                     \
    }
FIELD_CLASS(Inner, "Inner");
FIELD_CLASS(Brittle, "Brittle");
FIELD_CLASS(SelfRef, "SelfRef");
FIELD_CLASS(Bridged, "Bridged");
// Written out because this class has an empty namespace, which the macro cannot express.
constinit Nakri::ClassInfo Loose::s_Class{Nakri::DescribeClass<Loose>("", "Loose")};
FIELD_CLASS(Target, "Target");
FIELD_CLASS(Layout, "Layout");
FIELD_CLASS(TwoBools, "TwoBools");
FIELD_CLASS(BaseFields, "BaseFields");
FIELD_CLASS(DerivedFields, "DerivedFields");
FIELD_CLASS(Selection, "Selection");
FIELD_CLASS(PrivateAll, "PrivateAll");
FIELD_CLASS(Deep, "Deep");
FIELD_CLASS(Holders, "Holders");
FIELD_CLASS(AllFields, "AllFields");
FIELD_CLASS(Throwing, "Throwing");
FIELD_CLASS(Refs, "Refs");
FIELD_CLASS(Planned, "Planned");
#undef FIELD_CLASS
} // namespace ScriptFieldTests

namespace ScriptFieldTests
{
namespace
{
using Nakri::kFieldPrivate;
using Nakri::kFieldPublic;
using Nakri::kMethodPublic;
using Nakri::kMethodVirtual;
// Marks the types registered as serializable. The script classes further down, such as Holders and
// AllFields, are registered with kTypePublic alone.
constexpr uint32_t kSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;

template <class T> void RegisterList(Nakri::ImageBuilder& image)
{
    // StaticField receives the address of this constant, so it needs static storage. A plain local
    // would leave the pointer dangling once the function returns. Each T gets a constant of its
    // own.
    static constexpr int32_t kDefaultCapacity = List<T>::kDefaultCapacity;
    image.Class<List<T>>()
        .TypeAttributes(kSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<T>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, kFieldPrivate)
        .Field("_items", &List<T>::_items, kFieldPrivate)
        .Field("_size", &List<T>::_size, kFieldPrivate)
        .Field("_version", &List<T>::_version, kFieldPrivate);
}

template <int N> void RegisterLevel(Nakri::ImageBuilder& image)
{
    // The branch must be chosen at compile time, because Level<9> has no next member and naming it
    // would not compile. Level<8> registers next and value, Level<9> only value, which ends the
    // chain.
    if constexpr (N < 9)
        image.Class<Level<N>>()
            .TypeAttributes(kSerializable)
            .Field("next", &Level<N>::next)
            .Field("value", &Level<N>::value);
    else
        image.Class<Level<N>>().TypeAttributes(kSerializable).Field("value", &Level<N>::value);
}

// Files written before intValue got its name stored it as formerIntValue.
void FormerIntValueName(CorvaEngine::Serialization::FormerlySerializedAsAttribute* attribute)
{
    // Reached through the function pointer given with the attribute on intValue, and fills in the
    // attribute object it is passed.
    attribute->m_oldName = System::String::New("formerIntValue");
}

template <class T> void CallbackMethods(Nakri::ClassBuilder<T>& c)
{
    // Declares the interface together with the two virtual methods that implement it. The template
    // keyword is required because c depends on T. The builder is taken by reference, so callers
    // keep it in a named variable and go on adding fields to the same class.
    c.template Interface<CorvaEngine::ISerializationCallbackReceiver>()
        .template Method<&T::OnBeforeSerialize>("OnBeforeSerialize", kMethodPublic | kMethodVirtual)
        .template Method<&T::OnAfterDeserialize>("OnAfterDeserialize", kMethodPublic | kMethodVirtual);
}
} // namespace

// Fills in every type of the image in one pass: enums and serializable helper types first, then
// the lists, then the classes whose fields use them. A new field has to be added here as well as
// to its struct, or the runtime has no description of it.
void RegisterScriptFieldImage(Nakri::ImageBuilder& image)
{
    image.Class<Mood>().TypeAttributes(Nakri::kTypePublic);
    image.Class<Tiny>().TypeAttributes(Nakri::kTypePublic);
    image.Class<Huge>().TypeAttributes(Nakri::kTypePublic);
    image.Class<Pair>().TypeAttributes(kSerializable).Field("a", &Pair::a).Field("b", &Pair::b);
    image.Class<FixedInts>()
        .TypeAttributes(Nakri::kTypeNestedPublic)
        .Field("FixedElementField", &FixedInts::FixedElementField);
    image.Class<Buffered>()
        .TypeAttributes(kSerializable)
        .Field("before", &Buffered::before)
        .Field("values", &Buffered::values)
        .FieldAttribute<System::Runtime::CompilerServices::FixedBufferAttribute>();
    image.Class<Inner>()
        .TypeAttributes(kSerializable)
        .Constructor<&Inner::Construct>()
        .Field("number", &Inner::number)
        .Field("pair", &Inner::pair)
        .Field("label", &Inner::label);
    image.Class<Brittle>()
        .TypeAttributes(kSerializable)
        .Constructor<&Brittle::Construct>()
        .Field("value", &Brittle::value);
    image.Class<SelfRef>().TypeAttributes(kSerializable).Field("self", &SelfRef::self).Field("value", &SelfRef::value);
    // Registered from the deepest level up to the outermost, one call per class because N is a
    // template argument.
    RegisterLevel<9>(image);
    RegisterLevel<8>(image);
    RegisterLevel<7>(image);
    RegisterLevel<6>(image);
    RegisterLevel<5>(image);
    RegisterLevel<4>(image);
    RegisterLevel<3>(image);
    RegisterLevel<2>(image);
    RegisterLevel<1>(image);
    image.Class<Span>().TypeAttributes(kSerializable).Field("deeper", &Span::deeper).Field("value", &Span::value);
    image.Class<Bridged>()
        .TypeAttributes(kSerializable)
        .Field("first", &Bridged::first)
        .Field("second", &Bridged::second);
    image.Class<Loose>().TypeAttributes(kSerializable).Field("next", &Loose::next).Field("value", &Loose::value);
    // Each element type needs its own call, since every closed list is a separate class with its
    // own record.
    RegisterList<System::String*>(image);
    RegisterList<Inner*>(image);
    RegisterList<Pair>(image);
    RegisterList<CorvaEngine::Object*>(image);

    image.Class<Target>().TypeAttributes(Nakri::kTypePublic).Field("id", &Target::id);
    image.Class<Layout>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("b", &Layout::b)
        .Field("i", &Layout::i)
        .Field("s", &Layout::s)
        .Field("l", &Layout::l)
        .Field("t", &Layout::t);
    image.Class<TwoBools>().TypeAttributes(Nakri::kTypePublic).Field("a", &TwoBools::a).Field("b", &TwoBools::b);
    {
        auto c = image.Class<BaseFields>();
        c.TypeAttributes(Nakri::kTypePublic);
        CallbackMethods(c);
        c.Field("a", &BaseFields::a).Field("b", &BaseFields::b);
    }
    // Lists c alone. The fields a and b and the two callbacks are registered once, on BaseFields.
    image.Class<DerivedFields>().TypeAttributes(Nakri::kTypePublic).Field("c", &DerivedFields::c);
    // Each field varies one property that decides whether it is transferred: access, the
    // SerializeField attribute, static, init-only, not-serialized, an unusual name, or its type.
    // hidden and kept are both private and differ only in the attribute. after comes last, so a
    // field wrongly written or skipped before it shifts its position in the stream.
    image.Class<Selection>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("shown", &Selection::shown)
        .Field("hidden", &Selection::hidden, kFieldPrivate)
        .Field("kept", &Selection::kept, kFieldPrivate)
        .FieldAttribute<CorvaEngine::SerializeField>()
        .StaticField("shared", &Selection::shared)
        .Field("readOnly", &Selection::readOnly, kFieldPublic | Nakri::kFieldInitOnly)
        .Field("notSerialized", &Selection::notSerialized, kFieldPublic | Nakri::kFieldNotSerialized)
        .Field("<dotted>k__BackingField.x", &Selection::dotted)
        .Field("handler", &Selection::handler)
        .Field("anything", &Selection::anything)
        .Field("selfRef", &Selection::selfRef)
        .Field("jagged", &Selection::jagged)
        .Field("huge", &Selection::huge)
        .Field("tiny", &Selection::tiny)
        .Field("mood", &Selection::mood)
        .Field("after", &Selection::after);
    // The attribute sits on the class here, so secret is private and carries no attribute of its
    // own, unlike kept in Selection.
    image.Class<PrivateAll>()
        .TypeAttributes(Nakri::kTypePublic)
        .ClassAttribute<CorvaEngine::SerializePrivateVariables>()
        .Field("secret", &PrivateAll::secret, kFieldPrivate);
    image.Class<Deep>().TypeAttributes(Nakri::kTypePublic).Field("next", &Deep::next);
    // Holds nested objects, arrays and lists side by side. Creating the object for brittle by
    // running its constructor raises, whereas inner's constructor only logs.
    image.Class<Holders>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("inner", &Holders::inner)
        .Field("brittle", &Holders::brittle)
        .Field("ints", &Holders::ints)
        .Field("intList", &Holders::intList)
        .Field("strings", &Holders::strings)
        .Field("inners", &Holders::inners)
        .Field("pairs", &Holders::pairs)
        .Field("buffered", &Holders::buffered);
    {
        auto c = image.Class<AllFields>();
        c.TypeAttributes(Nakri::kTypePublic);
        CallbackMethods(c);
        // The two counters at the end are private and have no SerializeField, the same combination
        // as hidden in Selection. They are changed by the callbacks while a transfer of the other
        // fields is under way.
        c.Field("flag", &AllFields::flag)
            .Field("byteValue", &AllFields::byteValue)
            .Field("sbyteValue", &AllFields::sbyteValue)
            .Field("shortValue", &AllFields::shortValue)
            .Field("ushortValue", &AllFields::ushortValue)
            .Field("charValue", &AllFields::charValue)
            .Field("intValue", &AllFields::intValue)
            .FieldAttribute<CorvaEngine::Serialization::FormerlySerializedAsAttribute>(&FormerIntValueName)
            .Field("uintValue", &AllFields::uintValue)
            .Field("floatValue", &AllFields::floatValue)
            .Field("longValue", &AllFields::longValue)
            .Field("ulongValue", &AllFields::ulongValue)
            .Field("doubleValue", &AllFields::doubleValue)
            .Field("mood", &AllFields::mood)
            .Field("tiny", &AllFields::tiny)
            .Field("text", &AllFields::text)
            .Field("transformRef", &AllFields::transformRef)
            .Field("other", &AllFields::other)
            .Field("gone", &AllFields::gone)
            .Field("inner", &AllFields::inner)
            .Field("pair", &AllFields::pair)
            .Field("buffered", &AllFields::buffered)
            .Field("bools", &AllFields::bools)
            .Field("shorts", &AllFields::shorts)
            .Field("ints", &AllFields::ints)
            .Field("longs", &AllFields::longs)
            .Field("strings", &AllFields::strings)
            .Field("refs", &AllFields::refs)
            .Field("inners", &AllFields::inners)
            .Field("pairs", &AllFields::pairs)
            .Field("floatList", &AllFields::floatList)
            .Field("stringList", &AllFields::stringList)
            .Field("refList", &AllFields::refList)
            .Field("innerList", &AllFields::innerList)
            .Field("pairList", &AllFields::pairList)
            .Field("beforeCount", &AllFields::beforeCount, kFieldPrivate)
            .Field("afterCount", &AllFields::afterCount, kFieldPrivate);
    }
    // Registration order matters to tests that look at neighbouring fields: plain values, strings,
    // references, arrays and nested types alternate, so runs of like fields are broken up at
    // several points.
    image.Class<Planned>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("s", &Planned::s)
        .Field("i", &Planned::i)
        .Field("l", &Planned::l)
        .Field("text", &Planned::text)
        .Field("ref", &Planned::ref)
        .Field("bytes", &Planned::bytes)
        .Field("shorts", &Planned::shorts)
        .Field("ints", &Planned::ints)
        .Field("longs", &Planned::longs)
        .Field("byte", &Planned::byte)
        .Field("big", &Planned::big)
        .Field("pair", &Planned::pair)
        .Field("flag", &Planned::flag)
        .Field("inner", &Planned::inner)
        .Field("list", &Planned::list)
        .Field("label", &Planned::label)
        .Field("lone", &Planned::lone)
        .Field("tail", &Planned::tail)
        .Field("alone", &Planned::alone);
    image.Class<Refs>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("component", &Refs::component)
        .Field("target", &Refs::target)
        .Field("any", &Refs::any)
        .Field("many", &Refs::many);
    {
        // Both callbacks of this class raise, so first and second show how far a transfer got and
        // what it left in the instance.
        auto c = image.Class<Throwing>();
        c.TypeAttributes(Nakri::kTypePublic);
        CallbackMethods(c);
        c.Field("first", &Throwing::first).Field("second", &Throwing::second);
    }
}
} // namespace ScriptFieldTests
