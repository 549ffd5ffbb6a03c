/*
 * Describes the script classes of the tree tests to the managed runtime. Each class first gets a
 * constant ClassInfo holding its namespace and name; RegisterScriptTreeImage then adds the classes
 * to an image and ties each field name to its C++ member. The FormerName functions fill in the
 * attributes that give a renamed field its earlier names.
 */
#include "tests/Runtime/Mono/ScriptTreeTestImage.h"

#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace ScriptTreeTests
{
// Uses the C++ class name as the managed name, in the namespace "Trees". With constinit the record
// is complete at compile time, so it does not depend on the order in which other static objects
// are set up.
#define TREE_CLASS(TYPE)                                                                                               \
    constinit Nakri::ClassInfo TYPE::s_Class                                                                           \
    {                                                                                                                  \
        Nakri::DescribeClass<TYPE>("Trees", #TYPE)                                                                     \
    }
TREE_CLASS(Values);
TREE_CLASS(Shapes);
TREE_CLASS(StoredBuffer);
TREE_CLASS(Written);
TREE_CLASS(Reading);
TREE_CLASS(OldNames);
TREE_CLASS(Renamed);
TREE_CLASS(TwiceRenamed);
#undef TREE_CLASS
// Written out because the macro would name it after its C++ class. Here the managed name is
// "Renamed" again and only the namespace tells it from the other one.
constinit Nakri::ClassInfo OtherRenamed::s_Class{Nakri::DescribeClass<OtherRenamed>("OtherTrees", "Renamed")};

namespace
{
using CorvaEngine::Serialization::FormerlySerializedAsAttribute;

// The old name is a template argument, so each name yields a separate function that needs no
// captured state and can be passed by its address. The managed string is created when the function
// runs.
template <const char* Name> void FormerName(FormerlySerializedAsAttribute* attribute)
{
    attribute->m_oldName = System::String::New(Name);
}
// Named arrays with static storage, because a string literal cannot itself be a template argument.
constexpr char kPoints[] = "points";
constexpr char kTally[] = "tally";
constexpr char kOldWord[] = "oldWord";
constexpr char kOldList[] = "oldList";
constexpr char kOldInner[] = "oldInner";
constexpr char kOldTarget[] = "oldTarget";
constexpr char kOldPoint[] = "oldPoint";
} // namespace

void Reading::OnBeforeSerialize() {}
void Reading::OnAfterDeserialize()
{
    // Counts the calls, so that a test can see whether and how often the callback ran after
    // reading.
    ++afterCount;
}

// Fields are added in the order the header declares them. A new member needs its own line here,
// since the image learns of fields only through these calls.
void RegisterScriptTreeImage(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<Values>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("i", &Values::i)
        .Field("f", &Values::f)
        .Field("s", &Values::s)
        .Field("v2", &Values::v2)
        .Field("v3", &Values::v3)
        .Field("v4", &Values::v4)
        .Field("q", &Values::q)
        .Field("color", &Values::color)
        .Field("color32", &Values::color32)
        .Field("bounds", &Values::bounds)
        .Field("rect", &Values::rect)
        .Field("mask", &Values::mask)
        .Field("offset", &Values::offset)
        .Field("matrix", &Values::matrix)
        .Field("property", &Values::property)
        .Field("points", &Values::points)
        .Field("swatches", &Values::swatches)
        .Field("offsets", &Values::offsets)
        .Field("curve", &Values::curve)
        .Field("gradient", &Values::gradient);
    image.Class<Shapes>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("flag", &Shapes::flag)
        .Field("letter", &Shapes::letter)
        .Field("target", &Shapes::target)
        .Field("inners", &Shapes::inners)
        .Field("buffered", &Shapes::buffered)
        .Field("bytes", &Shapes::bytes);
    // The one class here that is not a behaviour but a plain object held in a field, and the one
    // marked as serializable.
    image.Class<StoredBuffer>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("before", &StoredBuffer::before)
        .Field("values", &StoredBuffer::values);
    // Pairs with Reading by field name. For example, a is an int here and a float there, word a
    // string here and an int there, and narrow holds 16-bit values here and 32-bit ones there;
    // gone has no counterpart.
    image.Class<Written>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("a", &Written::a)
        .Field("word", &Written::word)
        .Field("gone", &Written::gone)
        .Field("v4", &Written::v4)
        .Field("v2", &Written::v2)
        .Field("number", &Written::number)
        .Field("wide", &Written::wide)
        .Field("narrow", &Written::narrow)
        .Field("buffered", &Written::buffered)
        .Field("target", &Written::target)
        .Field("wrong", &Written::wrong)
        .Field("inner", &Written::inner)
        .Field("inners", &Written::inners)
        .Field("packed", &Written::packed)
        .Field("swapped", &Written::swapped)
        .Field("mask", &Written::mask);
    // The interface and its two virtual methods are registered along with the fields, so the
    // callbacks can be found on this class. The counter afterCount is the only field marked
    // private.
    image.Class<Reading>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<CorvaEngine::ISerializationCallbackReceiver>()
        .Method<&Reading::OnBeforeSerialize>("OnBeforeSerialize", kMethodPublic | kMethodVirtual)
        .Method<&Reading::OnAfterDeserialize>("OnAfterDeserialize", kMethodPublic | kMethodVirtual)
        .Field("v2", &Reading::v2)
        .Field("a", &Reading::a)
        .Field("word", &Reading::word)
        .Field("v4", &Reading::v4)
        .Field("added", &Reading::added)
        .Field("number", &Reading::number)
        .Field("wide", &Reading::wide)
        .Field("narrow", &Reading::narrow)
        .Field("buffered", &Reading::buffered)
        .Field("target", &Reading::target)
        .Field("wrong", &Reading::wrong)
        .Field("inner", &Reading::inner)
        .Field("inners", &Reading::inners)
        .Field("packed", &Reading::packed)
        .Field("swapped", &Reading::swapped)
        .Field("mask", &Reading::mask)
        .Field("afterCount", &Reading::afterCount, Nakri::kFieldPrivate);
    // Holds both tally and points, so that one stored object can feed either class called Renamed:
    // with points 5 and tally 3, a score formerly named "points" stands for 5 and one formerly
    // named "tally" for 3.
    image.Class<OldNames>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("tally", &OldNames::tally)
        .Field("points", &OldNames::points)
        .Field("oldWord", &OldNames::oldWord)
        .Field("oldList", &OldNames::oldList)
        .Field("oldInner", &OldNames::oldInner)
        .Field("oldTarget", &OldNames::oldTarget)
        .Field("oldPoint", &OldNames::oldPoint);
    // Each attribute belongs to the field added just before it, so the pairs have to stay together
    // when lines are moved.
    image.Class<Renamed>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("score", &Renamed::score)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kPoints>)
        .Field("word", &Renamed::word)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kOldWord>)
        .Field("list", &Renamed::list)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kOldList>)
        .Field("inner", &Renamed::inner)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kOldInner>)
        .Field("target", &Renamed::target)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kOldTarget>)
        .Field("point", &Renamed::point)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kOldPoint>);
    image.Class<OtherRenamed>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("score", &OtherRenamed::score)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kTally>);
    // Two attributes on the same field: data stored under either old name can be matched to score.
    image.Class<TwiceRenamed>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("score", &TwiceRenamed::score)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kPoints>)
        .FieldAttribute<FormerlySerializedAsAttribute>(&FormerName<kTally>);
}
} // namespace ScriptTreeTests
