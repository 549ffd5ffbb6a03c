/*
 * Pins down equality and hash codes of managed values, first through the native helpers and then
 * through the methods registered on each primitive's class. Both routes are held to the same
 * numbers, so a change to one that leaves the other behind fails here. The helpers in the unnamed
 * namespace find a method by name and parameter, invoke it on an unboxed value and unbox the
 * answer.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cmath>
#include <limits>
#include <string>

TEST(ValueEquality, SingleHashesAsItsBitPatternAndNaNEqualsNaN)
{
    // The two zeros differ only in the sign bit, and the hash keeps that bit: 0 against
    // 0x80000000.
    EXPECT_NE(Nakri::ValueHashCode(0.0f), Nakri::ValueHashCode(-0.0f));
    EXPECT_EQ(Nakri::ValueHashCode(1.0f), 0x3f800000);
    // These zeros are equal although their hashes differ, so for floats equal values do not imply
    // equal hash codes.
    EXPECT_TRUE(Nakri::ValueEquals(0.0f, -0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The == operator would give false for NaN against itself, so a plain comparison in
    // ValueEquals could not pass this.
    EXPECT_TRUE(Nakri::ValueEquals(nan, nan));
    EXPECT_FALSE(Nakri::ValueEquals(nan, 1.0f));
    EXPECT_TRUE(Nakri::ValueEquals(std::nan(""), std::nan("")));
    EXPECT_TRUE(Nakri::ObjectEquals(Nakri::Box<float>::New(nan), Nakri::Box<float>::New(nan)));
    // Only the sign bit of -0.0f is set, which as an int32_t is the lowest value there is.
    EXPECT_EQ(Nakri::ObjectHashCode(Nakri::Box<float>::New(-0.0f)), int32_t(0x80000000u));
}

TEST(ValueEquality, PrimitiveHashesAreTheCoreLibrarys)
{
    EXPECT_EQ(Nakri::ValueHashCode(int32_t(-5)), -5);
    EXPECT_EQ(Nakri::ValueHashCode(true), 1);
    // Both halves count: the low word 2 and the high word 1 combine to 3, where plain truncation
    // would give 2.
    EXPECT_EQ(Nakri::ValueHashCode(int64_t(0x100000002)), 3);
    // The character's 16 bits appear in both halves of the result: 0x41 and 0x41 shifted left by
    // 16 give 0x410041.
    EXPECT_EQ(Nakri::ValueHashCode(char16_t(0x41)), 0x410041);
    // The sign must survive the widening to 32 bits; without it the result would be 65535.
    EXPECT_EQ(Nakri::ValueHashCode(int16_t(-1)), -1);
    // An unsigned byte must not be sign-extended, which would turn 200 into -56.
    EXPECT_EQ(Nakri::ValueHashCode(uint8_t(200)), 200);
}

TEST(ValueEquality, BoxedValuesCompareByValueAndClass)
{
    struct Case
    {
        System::Object* a;
        System::Object* b;
        bool equal;
    };
    // Boxes match only when class and value both match, so an int32_t 3 differs from an int64_t 3,
    // and an enum differs from its bare number. Strings compare by content. Two separate Point
    // objects are unequal, since nothing but identity could tell them apart.
    const Case cases[] = {
        {Nakri::Box<int32_t>::New(3), Nakri::Box<int32_t>::New(3), true},
        {Nakri::Box<int32_t>::New(3), Nakri::Box<int32_t>::New(4), false},
        {Nakri::Box<int32_t>::New(3), Nakri::Box<int64_t>::New(3), false},
        {System::String::New("abc"), System::String::New("abc"), true},
        {System::String::New("abc"), System::String::New("abd"), false},
        {ManagedTests::Point::s_Class.New(), ManagedTests::Point::s_Class.New(), false},
        {nullptr, Nakri::Box<int32_t>::New(0), false},
        // Enums compare by value within their own class.
        {Nakri::Box<ManagedTests::Mode>::New(ManagedTests::Mode::Closed),
         Nakri::Box<ManagedTests::Mode>::New(ManagedTests::Mode::Closed), true},
        {Nakri::Box<ManagedTests::Mode>::New(ManagedTests::Mode::Closed),
         Nakri::Box<ManagedTests::Mode>::New(ManagedTests::Mode::Open), false},
        {Nakri::Box<ManagedTests::WideMode>::New(ManagedTests::WideMode(1)),
         Nakri::Box<ManagedTests::WideMode>::New(ManagedTests::WideMode(1)), true},
        {Nakri::Box<ManagedTests::Mode>::New(ManagedTests::Mode(1)), Nakri::Box<int32_t>::New(1), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Nakri::ObjectEquals(c.a, c.b), c.equal);
        // Unequal pairs are left out because different values may share a hash; this also keeps
        // the null operand away from ObjectHashCode.
        if (c.equal)
        {
            EXPECT_EQ(Nakri::ObjectHashCode(c.a), Nakri::ObjectHashCode(c.b));
        }
    }
    // An enum over a 64-bit type hashes like its number: the halves 2 and 1 give 3 again.
    EXPECT_EQ(Nakri::ObjectHashCode(Nakri::Box<ManagedTests::WideMode>::New(ManagedTests::WideMode(0x100000002))), 3);
}

namespace
{
// Calls a registered method of the primitive's class on the value.
template <class T> System::Object* CallOn(T value, const char* name, const Nakri::ClassInfo* parameter, void* argument)
{
    const Nakri::ClassInfo* klass = Nakri::ClassOf<T>::Get();
    for (const Nakri::MethodInfo* method : klass->GetMethods())
    {
        // A null parameter asks for the overload without arguments. Otherwise the single
        // parameter's class must be the very same record, which tells Equals on an object from
        // Equals on the primitive itself.
        const bool fits = parameter == nullptr ? method->GetParameterCount() == 0
                                               : method->GetParameterCount() == 1 &&
                                                     method->GetParameter(0).type == parameter;
        if (std::string(method->GetName()) == name && fits)
        {
            // The entry is an object pointer for a reference parameter and the address of the
            // value for a primitive one; the callers pass the form that fits.
            void* args[] = {argument};
            System::Exception* raised = nullptr;
            // The receiver is the address of the unboxed local, not a box, and an exception comes
            // back through raised.
            System::Object* result = Nakri::Invoke(method, &value, args, &raised);
            EXPECT_EQ(raised, nullptr);
            return result;
        }
    }
    ADD_FAILURE() << "no " << name << " on " << klass->GetFullName();
    return nullptr;
}

// Selects the overload that takes an object, so other goes in as the reference itself and may be
// null.
template <class T> bool ManagedEqualsObject(T value, System::Object* other)
{
    return Nakri::Unbox<bool>(CallOn(value, "Equals", &System::Object::s_Class, other));
}

// Selects the overload that takes the primitive, so the address of the local copy is passed; it
// stays valid until the call returns.
template <class T> bool ManagedEqualsValue(T value, T other)
{
    return Nakri::Unbox<bool>(CallOn(value, "Equals", Nakri::ClassOf<T>::Get(), &other));
}

template <class T> int32_t ManagedHashCode(T value)
{
    return Nakri::Unbox<int32_t>(CallOn(value, "GetHashCode", nullptr, nullptr));
}
} // namespace

TEST(ValueEquality, PrimitivesAnswerEqualsAndGetHashCodeAsManagedMethods)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ManagedEqualsObject(nan, Nakri::Box<float>::New(nan)));
    EXPECT_TRUE(ManagedEqualsValue(nan, nan));
    EXPECT_TRUE(ManagedEqualsValue(0.0f, -0.0f));
    EXPECT_NE(ManagedHashCode(0.0f), ManagedHashCode(-0.0f));
    EXPECT_EQ(ManagedHashCode(1.0f), 0x3f800000);

    EXPECT_TRUE(ManagedEqualsObject(int32_t(3), Nakri::Box<int32_t>::New(3)));
    // Another class, even of the same value, is not equal.
    EXPECT_FALSE(ManagedEqualsObject(int32_t(3), Nakri::Box<int64_t>::New(3)));
    EXPECT_FALSE(ManagedEqualsObject(int32_t(3), nullptr));
    EXPECT_EQ(ManagedHashCode(int64_t(0x100000002)), 3);
    EXPECT_EQ(ManagedHashCode(char16_t(0x41)), 0x410041);

    EXPECT_TRUE(ManagedEqualsValue(true, true));
    EXPECT_FALSE(ManagedEqualsObject(true, Nakri::Box<bool>::New(false)));
    EXPECT_EQ(ManagedHashCode(true), 1);
    EXPECT_TRUE(ManagedEqualsObject(std::nan(""), Nakri::Box<double>::New(std::nan(""))));
}
