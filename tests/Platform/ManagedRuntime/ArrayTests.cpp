/*
 * Pins down the managed arrays: their memory layout, zeroed elements, prefix copies, classes,
 * bounds, store checks and size limits. Arrays are made through the typed New() and NewCopying()
 * or, from a class known at run time, through NewArray(). Code expected to raise runs inside
 * RunGuarded(), which hands back the exception, or null if there was none, for its class to be
 * compared. NewCopying() differs: a bad prefix gives null and a reported error.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstring>
#include <limits>
#include <vector>

namespace
{
template <class T> T ReadAt(const void* object, std::size_t offset)
{
    T value;
    // Copying the bytes reads a field at a raw offset without breaking C++'s aliasing or alignment
    // rules.
    std::memcpy(&value, static_cast<const std::byte*>(object) + offset, sizeof(T));
    return value;
}

const Nakri::ClassInfo* RaisedClass(System::Exception* exception)
{
    // Null stands for "nothing raised", so a missing exception fails the comparison instead of
    // crashing the test.
    return exception != nullptr ? exception->GetClass() : nullptr;
}
} // namespace

TEST(ManagedArray, LayoutIsBoundsLengthThenInlineElements)
{
    Nakri::Array<ManagedTests::Vector3>* vectors = Nakri::Array<ManagedTests::Vector3>::New(3);
    ASSERT_NE(vectors, nullptr);
    (*vectors)[2] = ManagedTests::Vector3{4.0f, 5.0f, 6.0f};
    // The fixed offsets are the contract: bounds pointer at 16, 32-bit length at 24, first element
    // at 32. The bounds pointer is null for these plain one-dimensional arrays.
    EXPECT_EQ(ReadAt<void*>(vectors, 16), nullptr);
    EXPECT_EQ(ReadAt<int32_t>(vectors, 24), 3);
    // The second float of element 2: with 12-byte vectors that is 32 + 24 + 4 = byte 60, which
    // holds 5.0.
    EXPECT_EQ(ReadAt<float>(vectors, 32 + 2 * sizeof(ManagedTests::Vector3) + 4), 5.0f);
    EXPECT_EQ(reinterpret_cast<std::byte*>(vectors->GetData()), reinterpret_cast<std::byte*>(vectors) + 32);

    Nakri::Array<System::String*>* strings = Nakri::Array<System::String*>::New(2);
    System::String* text = System::String::New("x");
    (*strings)[1] = text;
    EXPECT_EQ(ReadAt<System::String*>(strings, 32 + sizeof(void*)), text);
}

TEST(ManagedArray, ElementsStartZeroed)
{
    for (int i = 0; i < 50; ++i)
    {
        Nakri::Array<int64_t>* numbers = Nakri::Array<int64_t>::New(64);
        Nakri::Array<System::Object*>* objects = Nakri::Array<System::Object*>::New(64);
        ASSERT_NE(numbers, nullptr);
        ASSERT_NE(objects, nullptr);
        for (int32_t k = 0; k < 64; ++k)
        {
            ASSERT_EQ((*numbers)[k], 0);
            ASSERT_EQ(static_cast<System::Object*>((*objects)[k]), nullptr);
        }
        // Leaves the dropped array full of nonzero bytes, so a later round that gets the same
        // memory fails if New() does not clear it.
        std::memset(numbers->GetData(), 0xAB, 64 * sizeof(int64_t));
    }
}

// A grown copy clears only what it does not copy: the rest must still come
// out zero, also from memory that held other values before.
TEST(ManagedArray, NewCopyingCopiesThePrefixAndZeroesTheRest)
{
    struct Case
    {
        int32_t length;
        int32_t count;
    };
    // Covers an empty array, nothing copied, everything copied, and partial copies from a few
    // elements up to thousands.
    const Case cases[] = {{0, 0}, {4, 0}, {4, 4}, {8, 3}, {100, 37}, {1024, 512}, {4096, 2048}};
    std::vector<int32_t> source(4096);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = int32_t(i) + 1;
    System::Object* marker = ManagedTests::Other::s_Class.New();
    const std::vector<System::Object*> objects(4096, marker);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.count);
        for (int round = 0; round < 3; ++round)
        {
            // Dirty arrays of the same size, dropped: their memory is what
            // the next ones may get.
            for (int i = 0; i < 8; ++i)
            {
                Nakri::Array<int32_t>* dirty = Nakri::Array<int32_t>::New(c.length);
                ASSERT_NE(dirty, nullptr);
                std::memset(dirty->GetData(), 0xAB, sizeof(int32_t) * std::size_t(c.length));
            }
            // Only the middle round forces a collection, so the copies are checked before it,
            // right after it and once more later.
            if (round == 1)
                Nakri::CollectGarbage();
            Nakri::Array<int32_t>* numbers = Nakri::Array<int32_t>::NewCopying(c.length, source.data(), c.count);
            ASSERT_NE(numbers, nullptr);
            ASSERT_EQ(numbers->GetLength(), c.length);
            for (int32_t k = 0; k < c.length; ++k)
                ASSERT_EQ((*numbers)[k], k < c.count ? k + 1 : 0) << k;

            // The same check for references: the prefix must hold the marker and the rest must be
            // null.
            auto* references = Nakri::Array<System::Object*>::NewCopying(c.length, objects.data(), c.count);
            ASSERT_NE(references, nullptr);
            for (int32_t k = 0; k < c.length; ++k)
                ASSERT_EQ(static_cast<System::Object*>((*references)[k]), k < c.count ? marker : nullptr) << k;
        }
    }
}

TEST(ManagedArray, NewCopyingRefusesAPrefixThatDoesNotFit)
{
    const int32_t source[4] = {1, 2, 3, 4};
    ManagedTests::ReportCapture reports;
    EXPECT_EQ(Nakri::Array<int32_t>::NewCopying(3, source, 4), nullptr);
    EXPECT_EQ(Nakri::Array<int32_t>::NewCopying(3, source, -1), nullptr);
    // A null source is refused only because two elements are asked for; with a count of 0, as
    // below, there is nothing to read and the array is made.
    EXPECT_EQ(Nakri::Array<int32_t>::NewCopying(3, nullptr, 2), nullptr);
    EXPECT_EQ(reports.Errors().size(), 3u);
    EXPECT_NE(Nakri::Array<int32_t>::NewCopying(3, nullptr, 0), nullptr);
}

TEST(ManagedArray, ClassesFollowTheElementClass)
{
    Nakri::Array<int64_t>* numbers = Nakri::Array<int64_t>::New(1);
    const Nakri::ClassInfo* arrayClass = numbers->GetClass();
    EXPECT_EQ(std::string(arrayClass->GetNamespace()), "System");
    EXPECT_EQ(std::string(arrayClass->GetName()), "Int64[]");
    EXPECT_EQ(arrayClass->GetParent(), &System::Array::s_Class);
    EXPECT_EQ(numbers->GetElementClass(), Nakri::ClassOf<int64_t>::Get());
    // Compared by address: the array's class and the one reached from its element class must be
    // the same object, not just equal in name.
    EXPECT_EQ(arrayClass, Nakri::ClassOf<int64_t>::Get()->GetArrayClass());
    EXPECT_TRUE(arrayClass->IsArray());

    System::Array* points = Nakri::NewArray(&ManagedTests::Point::s_Class, 2);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetClass()->GetFullName(), "Test.Point[]");
    EXPECT_EQ(points->GetElementClass(), &ManagedTests::Point::s_Class);
    EXPECT_EQ(points->GetLength(), 2);

    // An array class can itself be the element class, which adds a second pair of brackets to the
    // name.
    System::Array* jagged = Nakri::NewArray(arrayClass, 1);
    ASSERT_NE(jagged, nullptr);
    EXPECT_EQ(jagged->GetClass()->GetFullName(), "System.Int64[][]");
    // Works by covariance: the elements are Int64[] and that class derives from System.Array, so
    // the outer array also counts as an array of System.Array.
    EXPECT_NE(Nakri::TryCast<Nakri::Array<System::Array*>>(jagged), nullptr);
}

TEST(ManagedArray, IndexOutsideTheBoundsRaises)
{
    Nakri::Array<int32_t>* numbers = Nakri::Array<int32_t>::New(4);
    Nakri::Array<System::Object*>* objects = Nakri::Array<System::Object*>::New(4);
    // One step outside either end of the valid range 0 to 3, and the two extremes of the index
    // type.
    for (int32_t index : {-1, 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(RaisedClass(Nakri::RunGuarded([&] { (*numbers)[index] = 1; })),
                  &System::IndexOutOfRangeException::s_Class);
        EXPECT_EQ(RaisedClass(Nakri::RunGuarded([&] { (*objects)[index] = nullptr; })),
                  &System::IndexOutOfRangeException::s_Class);
        // The const pointer selects the read-only access, so reading is checked as well as
        // storing.
        const Nakri::Array<System::Object*>* constObjects = objects;
        EXPECT_EQ(RaisedClass(Nakri::RunGuarded([&] { (void)(*constObjects)[index]; })),
                  &System::IndexOutOfRangeException::s_Class);
    }
    // The first and last valid indices must not raise, which catches a bound that is one too
    // strict.
    EXPECT_EQ(Nakri::RunGuarded([&] { (*numbers)[0] = 1, (*numbers)[3] = 1; }), nullptr);
}

TEST(ManagedArray, StoreOfTheWrongClassRaisesArrayTypeMismatch)
{
    // A string array seen through its covariant base.
    Nakri::Array<System::Object*>* objects = Nakri::Array<System::String*>::New(2);
    // The static type allows any object here, so only a check against the array's real element
    // class, String, can refuse the Point.
    System::Exception* mismatch = Nakri::RunGuarded([&] { (*objects)[0] = ManagedTests::Point::s_Class.New(); });
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->GetClass(), &System::ArrayTypeMismatchException::s_Class);
    // A refused store must leave the slot as it was, still null.
    EXPECT_EQ(static_cast<System::Object*>((*objects)[0]), nullptr);

    EXPECT_EQ(Nakri::RunGuarded(
                  [&]
                  {
                      (*objects)[0] = System::String::New("fits");
                      (*objects)[1] = nullptr;
                  }),
              nullptr);

    Nakri::Array<ManagedTests::Holder*>* holders = Nakri::Array<ManagedTests::Holder*>::New(1);
    EXPECT_EQ(Nakri::RunGuarded(
                  [&]
                  { (*holders)[0] = static_cast<ManagedTests::Holder*>(ManagedTests::DerivedHolder::s_Class.New()); }),
              nullptr);
    System::Array* derivedHolders = Nakri::NewArray(&ManagedTests::DerivedHolder::s_Class, 1);
    Nakri::Array<ManagedTests::Holder*>* asHolders = Nakri::Cast<Nakri::Array<ManagedTests::Holder*>>(derivedHolders);
    EXPECT_EQ(RaisedClass(Nakri::RunGuarded(
                  [&] { (*asHolders)[0] = static_cast<ManagedTests::Holder*>(ManagedTests::Holder::s_Class.New()); })),
              &System::ArrayTypeMismatchException::s_Class);
}

TEST(ManagedArray, NegativeOrOversizedLengthsRaiseOverflow)
{
    struct Case
    {
        const char* name;
        std::function<void()> create;
    };
    const Case cases[] = {
        {"int32 length -1", [] { Nakri::Array<int32_t>::New(-1); }},
        {"by class, length -1", [] { Nakri::NewArray(&ManagedTests::Point::s_Class, -1); }},
        {"int32 length min", [] { Nakri::Array<int32_t>::New(std::numeric_limits<int32_t>::min()); }},
        {"int64 length max", [] { Nakri::Array<int64_t>::New(std::numeric_limits<int32_t>::max()); }},
        {"2 GiB of references", [] { Nakri::Array<System::Object*>::New(1 << 28); }},
        {"2 GiB of vectors", [] { Nakri::Array<ManagedTests::Vector3>::New(0x0AAAAAAB); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        System::Exception* raised = Nakri::RunGuarded(c.create);
        // Stops here if nothing was raised, because the next line reads the exception's class.
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), &System::OverflowException::s_Class);
    }
}

TEST(ManagedArray, NullHasLengthZeroAndEmptyArraysExist)
{
    // LengthOf() is static and takes the array as an argument, so it can answer 0 for null; a
    // length of zero, in contrast, still gives a real object.
    EXPECT_EQ(System::Array::LengthOf(nullptr), 0);
    Nakri::Array<int32_t>* empty = Nakri::Array<int32_t>::New(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(System::Array::LengthOf(empty), 0);
}
