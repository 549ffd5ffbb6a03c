/*
 * Checks the typed access that JsonObject gives to parsed JSON: which value each getter returns,
 * which exception it raises instead, and what the setters do to the tree. The tests parse a text
 * into a handle whose dictionary field is null when the text gave no object, then read and write
 * through that handle. Failures are observed with RaisedBy, whose result is compared by class name
 * with the constants below. Handles share the tree they point to, so a write through one handle
 * must show up through another.
 */
#include "Game/Scripts/Data/JsonObject.h"

#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace GameScriptsTests
{
namespace
{
using Game::JsonList;
using Game::JsonObject;

// The expectation for a call that must return normally: RaisedBy gives a null class when nothing
// was raised.
const Nakri::ClassInfo* const kNone = nullptr;
const Nakri::ClassInfo* const kOverflow = System::OverflowException::StaticClass();
const Nakri::ClassInfo* const kFormat = System::FormatException::StaticClass();
const Nakri::ClassInfo* const kCast = System::InvalidCastException::StaticClass();
const Nakri::ClassInfo* const kNull = System::NullReferenceException::StaticClass();
const Nakri::ClassInfo* const kMissing = System::Collections::Generic::KeyNotFoundException::StaticClass();

// Both tests that use this text parse it afresh, so keys set in one do not reach the other. The
// integer and float table has a row for each key here, so a changed value needs its row changed
// too.
const char* const kValues = R"({"i":5,"wide":-2147483648,"big":2147483648,"half":2.5,"halfUp":3.5,"negHalf":-2.5,)"
                            R"("top":2147483647.4,"over":2147483647.5,"t":true,"f":false,"s":"42","padded":" -7 ",)"
                            R"("fs":"1.5","bad":"4.5x","huge":"99999999999","n":null,"l":[1],"o":{},)"
                            R"("lowHalf":-2147483648.5,"under":-2147483648.6,"dash":"1-2","signs":"--5",)"
                            R"("floatOver":"1e39","doubleOver":"-1e400"})";

TEST(JsonObjectTest, IntegerAndFloatGettersConvertAsTheClassLibraryDoes)
{
    // The const covers only the handle. The setters below still change the dictionary behind it,
    // and the rows "set" and "setFloat" read those writes back.
    const JsonObject values = JsonObject::Parse(S(kValues));
    values.SetInt(S("set"), -9);
    values.SetFloat(S("setFloat"), 6.5f);
    // Fractions round half to even: 2.5 gives 2, 3.5 gives 4, and 6.5 gives 6. The range is
    // checked after rounding, so 2147483647.4 still fits while 2147483647.5 becomes 2147483648 and
    // overflows. Text is not rounded: "1.5" is a format error as an integer but 1.5 as a float.
    const struct Case
    {
        const char* key;
        int32_t integer;
        const Nakri::ClassInfo* integerRaises;
        // Near 2^31 neighbouring floats lie over a hundred apart, so 2147483647.4f, 2147483647.5f
        // and 2147483648.0f are one and the same value. The exact comparison below works because
        // both sides are rounded to float.
        float real;
        const Nakri::ClassInfo* realRaises;
    } cases[] = {
        {"i", 5, kNone, 5.0f, kNone},
        {"wide", INT32_MIN, kNone, -2147483648.0f, kNone},
        {"big", 0, kOverflow, 2147483648.0f, kNone},
        {"half", 2, kNone, 2.5f, kNone},
        {"halfUp", 4, kNone, 3.5f, kNone},
        {"negHalf", -2, kNone, -2.5f, kNone},
        {"top", INT32_MAX, kNone, 2147483647.4f, kNone},
        {"over", 0, kOverflow, 2147483647.5f, kNone},
        // The low end's half rounds to the even low end itself.
        {"lowHalf", INT32_MIN, kNone, -2147483648.0f, kNone},
        {"under", 0, kOverflow, -2147483648.0f, kNone},
        {"t", 1, kNone, 1.0f, kNone},
        {"f", 0, kNone, 0.0f, kNone},
        {"s", 42, kNone, 42.0f, kNone},
        {"padded", -7, kNone, -7.0f, kNone},
        {"fs", 0, kFormat, 1.5f, kNone},
        {"bad", 0, kFormat, 0.0f, kFormat},
        {"huge", 0, kOverflow, 99999999999.0f, kNone},
        // Signs and digits out of place are a bad format, not an overflow.
        {"dash", 0, kFormat, 0.0f, kFormat},
        {"signs", 0, kFormat, 0.0f, kFormat},
        // A number beyond the float's range, or the double's, is an overflow.
        {"floatOver", 0, kFormat, 0.0f, kOverflow},
        {"doubleOver", 0, kFormat, 0.0f, kOverflow},
        {"n", 0, kNone, 0.0f, kNone},
        {"l", 0, kCast, 0.0f, kCast},
        {"o", 0, kCast, 0.0f, kCast},
        {"set", -9, kNone, -9.0f, kNone},
        {"setFloat", 6, kNone, 6.5f, kNone},
        {"missing", 0, kMissing, 0.0f, kMissing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // Starts at zero for each case because a getter that raises skips the assignment. That is
        // why raising rows list 0 as their value.
        int32_t integer = 0;
        EXPECT_EQ(ClassName(RaisedBy([&] { integer = values.GetInt(S(c.key)); })), ClassName(c.integerRaises));
        EXPECT_EQ(integer, c.integer);
        float real = 0.0f;
        EXPECT_EQ(ClassName(RaisedBy([&] { real = values.GetFloat(S(c.key)); })), ClassName(c.realRaises));
        EXPECT_EQ(real, c.real);
    }
    // The default stands in for a missing key; with "i" present the stored 5 is returned, not 11.
    EXPECT_EQ(values.GetInt(S("missing"), 11), 11);
    EXPECT_EQ(values.GetInt(S("i"), 11), 5);
    EXPECT_EQ(values.GetFloat(S("missing"), 1.25f), 1.25f);
    EXPECT_EQ(values.GetFloat(S("half"), 1.25f), 2.5f);
}

TEST(JsonObjectTest, BooleanStringObjectAndListGettersTakeOnlyTheirOwnKinds)
{
    const JsonObject values = JsonObject::Parse(S(kValues));
    EXPECT_TRUE(values.GetBool(S("t")));
    // The default is true on purpose: a stored false must come back as false and not be mistaken
    // for an absent value.
    EXPECT_FALSE(values.GetBool(S("f"), true));
    EXPECT_TRUE(values.GetBool(S("missing"), true));
    // Three ways to fail stay distinct: a value of another kind is a bad cast, a stored null is a
    // null reference, and an absent key is a missing key.
    EXPECT_EQ(ClassName(RaisedBy([&] { values.GetBool(S("i")); })), ClassName(kCast));
    EXPECT_EQ(ClassName(RaisedBy([&] { values.GetBool(S("n")); })), ClassName(kNull));
    EXPECT_EQ(ClassName(RaisedBy([&] { values.GetBool(S("missing")); })), ClassName(kMissing));

    EXPECT_EQ(Utf8(values.GetString(S("s"))), "42");
    // A present number is no string, in both forms.
    EXPECT_EQ(values.GetString(S("i")), nullptr);
    EXPECT_EQ(values.GetString(S("i"), S("default")), nullptr);
    EXPECT_EQ(values.GetString(S("half"), S("default")), nullptr);
    EXPECT_EQ(Utf8(values.GetString(S("missing"), S("default"))), "default");

    EXPECT_NE(values.GetObject(S("o")).dictionary, nullptr);
    // A value of the wrong kind does not raise here; it gives a handle with a null dictionary, and
    // GetList likewise gives a null list.
    EXPECT_EQ(values.GetObject(S("l")).dictionary, nullptr);
    EXPECT_EQ(values.GetList(S("o")), nullptr);
    ASSERT_NE(values.GetList(S("l")), nullptr);
    EXPECT_EQ(Dump(values.GetList(S("l"))), "[i:1]");

    const JsonObject lists = JsonObject::Parse(S(R"({"objects":[{"a":1},2,{"b":2}],"number":3})"));
    auto* objects = lists.GetObjectList(S("objects"));
    ASSERT_EQ(objects->Count(), 3);
    EXPECT_EQ(Dump((*objects)[0].dictionary), "{a:i:1}");
    // The number 2 is not dropped. It keeps its slot as a null handle, so indexes still match
    // those of the source list.
    EXPECT_EQ((*objects)[1].dictionary, nullptr);
    EXPECT_EQ(Dump((*objects)[2].dictionary), "{b:i:2}");
    // Unlike GetList, which returns null for a value that is no list, GetObjectList raises.
    EXPECT_EQ(ClassName(RaisedBy([&] { lists.GetObjectList(S("number")); })), ClassName(kNull));
    EXPECT_EQ(ClassName(RaisedBy([&] { lists.GetObjectList(S("missing")); })), ClassName(kMissing));
}

TEST(JsonObjectTest, NestedObjectsShareTheParentsTreeAndSettersKeepPlaces)
{
    const JsonObject root = JsonObject::Parse(S(R"({"a":1,"b":2})"));
    // With create set, the missing "progress" is added to root at once, so the three writes that
    // follow need no SetObject to appear in root's text.
    const JsonObject progress = root.GetObject(S("progress"), true);
    progress.SetInt(S("level"), 3);
    progress.SetBool(S("done"), true);
    progress.SetString(S("name"), S("caf\xc3\xa9"));
    root.SetInt(S("a"), 7);
    EXPECT_EQ(Utf8(root.ToString()), R"({"a":7,"b":2,"progress":{"level":3,"done":true,"name":"caf\u00e9"}})");
    // Asked again, the existing object comes back; without create a missing key raises.
    root.GetObject(S("progress"), true).SetFloat(S("time"), 1.5f);
    EXPECT_EQ(Utf8(root.GetObject(S("progress")).ToString()),
              R"({"level":3,"done":true,"name":"caf\u00e9","time":1.5})");
    EXPECT_EQ(ClassName(RaisedBy([&] { root.GetObject(S("other"), false); })), ClassName(kMissing));

    const std::string before = Utf8(root.ToString());
    EXPECT_FALSE(root.Remove(S("missing")));
    EXPECT_EQ(Utf8(root.ToString()), before);
    EXPECT_TRUE(root.Remove(S("b")));
    EXPECT_FALSE(root.Contains(S("b")));
    // One dictionary now sits under both "progress" and "shared", so setting level to 4 through
    // the old handle is seen through the new key.
    root.SetObject(S("shared"), progress);
    progress.SetInt(S("level"), 4);
    EXPECT_EQ(root.GetObject(S("shared")).GetInt(S("level")), 4);

    JsonList* list = JsonList::New();
    list->Add(S("x"));
    root.SetList(S("list"), list);
    // Compares pointers: the list must be stored itself, not copied.
    EXPECT_EQ(root.GetList(S("list")), list);
}

TEST(JsonObjectTest, ParseWrapsOnlyObjectsAndANullHandleRaisesInAllButToString)
{
    // The unwrapped texts fail for different reasons: a list and a number are values but no
    // objects, blank text gives no value, and the last one lacks its colon.
    const struct ParseCase
    {
        const char* text;
        bool wrapped;
    } parses[] = {{"{\"a\":1}", true}, {"[1,2]", false}, {"5", false}, {"   ", false}, {"{\"a\" 1}", false}};
    for (const ParseCase& c : parses)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonObject::Parse(S(c.text)).dictionary != nullptr, c.wrapped);
    }
    EXPECT_EQ(JsonObject::Parse(nullptr).dictionary, nullptr);

    const JsonObject none = JsonObject::Parse(S("[1]"));
    EXPECT_EQ(Utf8(none.ToString()), "null");
    System::String* key = S("k");
    // The lambdas capture none and key by reference, so they must run while both are in scope. The
    // forms with a default or with create set are listed too, because neither stands in for a null
    // dictionary.
    const std::function<void()> operations[] = {
        [&] { none.Contains(key); },         [&] { none.GetInt(key); },    [&] { none.GetInt(key, 1); },
        [&] { none.SetInt(key, 1); },        [&] { none.GetBool(key); },   [&] { none.GetBool(key, true); },
        [&] { none.SetBool(key, true); },    [&] { none.GetFloat(key); },  [&] { none.GetFloat(key, 1.0f); },
        [&] { none.SetFloat(key, 1.0f); },   [&] { none.GetString(key); }, [&] { none.GetString(key, key); },
        [&] { none.SetString(key, key); },   [&] { none.GetObject(key); }, [&] { none.GetObject(key, true); },
        [&] { none.SetObject(key, none); },  [&] { none.GetList(key); },   [&] { none.GetObjectList(key); },
        [&] { none.SetList(key, nullptr); }, [&] { none.Remove(key); },
    };
    int index = 0;
    for (const std::function<void()>& operation : operations)
    {
        // The index is the only clue to which lambda failed, counted from 0 in list order; 3, for
        // example, is SetInt.
        SCOPED_TRACE(index++);
        EXPECT_EQ(ClassName(RaisedBy(operation)), ClassName(kNull));
    }
}
} // namespace
} // namespace GameScriptsTests
