/*
 * Checks that Value keeps the kind and type code it was made with, converts numbers by fixed
 * rules, and holds arrays and dictionaries by value. Numbers run through a table that compares
 * code, integer and real readings; the container test builds up one dictionary and checks it after
 * each kind of change.
 */
#include "Platform/UIKit/Value.h"

#include <gtest/gtest.h>

using namespace uikit;

TEST(Value, NumbersKeepTheirTypeCode)
{
    struct Case
    {
        Value value;
        const char* code;
        int64_t integer;
        double real;
    };
    // Reading a real as an integer drops the fraction towards zero, so -2.75 gives -2, and a value
    // too large, such as 1e300, stops at INT64_MAX. The 'S' case keeps 65535 and does not wrap to
    // -1.
    const Case cases[] = {
        {Value::Bool(true), "c", 1, 1.0},
        {Value::Int32(-7), "i", -7, -7.0},
        {Value::Int64(1ll << 40), "q", 1ll << 40, double(1ll << 40)},
        {Value::Float(0.5f), "f", 0, 0.5},
        {Value::Double(-2.75), "d", -2, -2.75},
        {Value::Integer('S', 65535), "S", 65535, 65535.0},
        {Value::Double(1e300), "d", INT64_MAX, 1e300},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.value.IsNumber());
        EXPECT_STREQ(c.value.NumberType(), c.code);
        EXPECT_EQ(c.value.IntegerValue(), c.integer) << c.code;
        EXPECT_DOUBLE_EQ(c.value.DoubleValue(), c.real) << c.code;
    }
    EXPECT_STREQ(Value::String("1").NumberType(), "");
    // Text is not parsed, so a string that spells a number still reads as 0.
    EXPECT_EQ(Value::String("1").IntegerValue(), 0);
}

TEST(Value, DictionariesKeepOrderAndReplaceEqualKeys)
{
    Value d = Value::Dictionary();
    d.Set("b", Value::Int32(1));
    d.Set("a", Value::Int32(2));
    // Setting "b" again changes its value but not its place: it stays first and the count does not
    // grow.
    d.Set("b", Value::Int32(3));
    d.Set(Value::Int32(5), Value::String("number key"));
    ASSERT_EQ(d.Count(), 3u);
    EXPECT_EQ(d.Keys()[0].Text(), "b");
    EXPECT_EQ(d.Elements()[0].IntegerValue(), 3);
    EXPECT_EQ(d.Find("a")->IntegerValue(), 2);
    EXPECT_TRUE(d.Keys()[2].IsNumber());
    // The number 5 and the text "5" are different keys, and a missing key gives a null pointer.
    EXPECT_EQ(d.Find("5"), nullptr);
    // Arrays and dictionaries take only their own kind of insertion.
    Value a = Value::Array();
    a.Append(Value::String("x"));
    // The wrong kind of insertion is ignored without an error; the counts below stay as they were.
    a.Set("k", Value::Int32(1));
    d.Append(Value::String("y"));
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(d.Count(), 3u);
    // Copies are deep.
    Value copy = d;
    copy.Set("a", Value::Int32(9));
    EXPECT_EQ(d.Find("a")->IntegerValue(), 2);
    EXPECT_NE(copy, d);
    EXPECT_EQ(Value::Data({1, 2}), Value::Data({1, 2}));
    // Equality looks at the type as well as the number.
    EXPECT_NE(Value::Int32(1), Value::Int64(1));
    EXPECT_EQ(Value::Date(5.0).DateSeconds(), 5.0);
}
