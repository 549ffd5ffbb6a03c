/*
 * Exercises managed objects on top of the Boehm collector: layout, allocation, zeroing, boxing,
 * casts, checked arithmetic, and what a collection keeps or reclaims. The lifetime tests share a
 * pattern: objects are created on a short-lived thread so that no stale pointer to them stays on
 * the test's own stack, weak handles watch them, strong handles hold their containers, and after a
 * collection IsAlive tells the outcome. Handles have to be freed at the end of a test, or their
 * targets stay reachable for the tests that follow. Tests that alter the whole process, or need a
 * heap nobody has used yet, run in a child process.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"

#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Reads a value at a byte offset from the start of the object, header included. It goes through
// memcpy, so neither alignment nor aliasing rules matter. Nothing checks the range: offset +
// sizeof(T) has to lie within the object.
template <class T> T ReadObjectAt(const void* object, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const std::byte*>(object) + offset, sizeof(T));
    return value;
}

// A second base puts the class's own first field behind the header.
struct Padding
{
    int32_t padding;
};

// The 4-byte Padding base takes the place right after the 16-byte header, so value lands at 16 + 4
// = 20 instead of 16. CheckLayout has to notice this.
class Misplaced : public System::Object, public Padding
{
    NAKRI_CLASS(Misplaced, System::Object)

public:
    int32_t value;
};

// Bigger than the heap the test allows itself.
class Huge : public System::Object
{
    NAKRI_CLASS(Huge, System::Object)

public:
    // 64 MiB, four times the 16 MiB of growth that the failing-allocation test leaves the heap.
    std::byte payload[64 << 20];
};

// Tells which of the collector's object kinds a block belongs to. The kind decides whether the
// contents are scanned for pointers, so comparing kinds checks that without running a collection.
// The size is not needed, hence the null.
int CollectorKind(const void* object)
{
    return GC_get_kind_and_size(object, nullptr);
}
} // namespace

// With constinit a record that needed run-time set-up would not compile, so the class is usable
// before any dynamic initialiser has run.
constinit Nakri::ClassInfo Misplaced::s_Class{Nakri::DescribeClass<Misplaced>("Test", "Misplaced")};
// The flag marks the class as holding no references, so the collector need not scan its large
// payload.
constinit Nakri::ClassInfo Huge::s_Class{Nakri::DescribeClass<Huge>("Test", "Huge", Nakri::kClassReferenceFree)};

TEST(ManagedObject, HeaderIsTwoWordsAndFieldsStartAt16)
{
    ManagedTests::Point* point = static_cast<ManagedTests::Point*>(ManagedTests::Point::s_Class.New());
    ASSERT_NE(point, nullptr);
    point->x = 0x11223344;
    // Reads the bytes directly, independently of FieldOffset, so that a wrong offset calculation
    // could not confirm itself.
    EXPECT_EQ(ReadObjectAt<int32_t>(point, 16), 0x11223344);
    EXPECT_EQ(Nakri::FieldOffset(&ManagedTests::Point::x), 16u);
    EXPECT_EQ(ManagedTests::Point::s_Class.GetInstanceSize(), 32u);
    // Word 1 is the monitor word, clear in a new object.
    EXPECT_EQ(ReadObjectAt<uintptr_t>(point, 8), 0u);
    EXPECT_EQ(point->GetClass(), &ManagedTests::Point::s_Class);
}

TEST(ManagedObject, LayoutCheckRefusesAFirstFieldAwayFromTheHeader)
{
    // CheckLayout is given the offset of the class's first own field and accepts it when that is
    // where the header ends.
    EXPECT_TRUE(ManagedTests::Point::s_Class.CheckLayout(Nakri::FieldOffset(&ManagedTests::Point::x)));
    // Declared before the refused check, so that the error it reports can be looked up afterwards.
    ManagedTests::ReportCapture reports;
    EXPECT_FALSE(Misplaced::s_Class.CheckLayout(Nakri::FieldOffset(&Misplaced::value)));
    EXPECT_TRUE(reports.HasError("Test.Misplaced is at offset 20"));
}

TEST(ManagedObject, NewZeroesFieldsThenAppliesTheirInitialisers)
{
    // Each round leaves -1 behind in objects nobody holds. Many rounds make it likely that such
    // memory is handed out again, which is when missing zeroing would show.
    for (int i = 0; i < 100; ++i)
    {
        ManagedTests::Point* point = static_cast<ManagedTests::Point*>(ManagedTests::Point::s_Class.New());
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->x, 0);
        // y has an initialiser and x has none. The memory has to be cleared first and the
        // initialisers run after it; in the other order y would be 0 here.
        EXPECT_EQ(point->y, 7);
        EXPECT_EQ(point->label, nullptr);
        point->x = -1;
        ManagedTests::Flat* flat = static_cast<ManagedTests::Flat*>(ManagedTests::Flat::s_Class.New());
        ASSERT_NE(flat, nullptr);
        // Pointer-free memory comes from the collector uncleared.
        EXPECT_EQ(flat->address, 0);
        flat->address = -1;
    }
}

TEST(ManagedObject, AbstractAndArrayClassesHaveNoPlainInstances)
{
    ManagedTests::ReportCapture reports;
    EXPECT_EQ(System::Array::s_Class.New(), nullptr);
    EXPECT_EQ(System::ValueType::s_Class.New(), nullptr);
    // An array needs a length, which New() on a class has no way to take.
    EXPECT_EQ(ManagedTests::Point::s_Class.GetArrayClass()->New(), nullptr);
    // Each of the three refusals reports one error besides returning null.
    EXPECT_EQ(reports.Errors().size(), 3u);
}

TEST(ManagedObject, NewGivesNullWhenTheAllocationFails)
{
    // The parent hands the test to a child process and returns, and the child carries on below.
    // The heap limit set here holds for the whole process and would starve later tests.
    if (testing_child::DelegateToChild({}))
        return;
    ManagedTests::ReportCapture reports;
    // The limit is relative to the current heap, so the room left is 16 MiB whatever the process
    // has used so far.
    GC_set_max_heap_size(GC_get_heap_size() + (16 << 20));
    EXPECT_EQ(Huge::s_Class.New(), nullptr);
    // 16 Mi elements of 8 bytes are 128 MiB, well over the limit. Arrays have to give null just as
    // plain objects do.
    EXPECT_EQ(Nakri::Array<int64_t>::New(16 << 20), nullptr);
    // A small allocation still works, so a failed one leaves the heap usable.
    EXPECT_EQ(Nakri::Box<int32_t>::New(5)->GetValue(), 5);
}

TEST(ManagedObject, ReferenceFreeClassesStringsAndValueArraysAreNotScanned)
{
    // Objects and arrays come from the runtime's own kinds, strings from the
    // collector's pointer-free one.
    const int pointerFree = Nakri::Detail::GetObjectKind(true);
    const int scanned = Nakri::Detail::GetObjectKind(false);
    EXPECT_EQ(CollectorKind(ManagedTests::Flat::s_Class.New()), pointerFree);
    EXPECT_EQ(CollectorKind(System::String::New("text")), GC_I_PTRFREE);
    // An int64_t is wide enough to hold an address, but it is the element type and not its size
    // that decides the kind.
    EXPECT_EQ(CollectorKind(Nakri::Array<int64_t>::New(4)), pointerFree);
    EXPECT_EQ(CollectorKind(Nakri::Array<ManagedTests::Vector3>::New(4)), pointerFree);
    EXPECT_EQ(CollectorKind(ManagedTests::Holder::s_Class.New()), scanned);
    EXPECT_EQ(CollectorKind(Nakri::Array<System::Object*>::New(4)), scanned);
}

TEST(ManagedObject, AnAddressInPointerFreeMemoryKeepsNothingAlive)
{
    Nakri::GCHandle viaInt64Array = Nakri::kNullGCHandle;
    Nakri::GCHandle viaFlatObject = Nakri::kNullGCHandle;
    Nakri::GCHandle viaString = Nakri::kNullGCHandle;
    Nakri::GCHandle viaObjectArray = Nakri::kNullGCHandle;
    Nakri::GCHandle holders[4];
    // The raw pointers in this lambda go away with the thread's stack. On the test's own stack a
    // leftover copy could keep a target alive and spoil the result.
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            System::Object* targets[4];
            for (System::Object*& target : targets)
                target = ManagedTests::Other::s_Class.New();
            const int64_t addresses[4] = {int64_t(targets[0]), int64_t(targets[1]), int64_t(targets[2]),
                                          int64_t(targets[3])};

            Nakri::Array<int64_t>* numbers = Nakri::Array<int64_t>::New(1);
            (*numbers)[0] = addresses[0];
            ManagedTests::Flat* flat = static_cast<ManagedTests::Flat*>(ManagedTests::Flat::s_Class.New());
            flat->address = addresses[1];
            char16_t units[4];
            // Four UTF-16 units are 8 bytes, exactly one address, so the string carries it bit for
            // bit. The length is passed explicitly because some of the units may be zero.
            std::memcpy(units, &addresses[2], sizeof(units));
            System::String* text = System::String::NewUtf16(units, 4);
            Nakri::Array<System::Object*>* objects = Nakri::Array<System::Object*>::New(1);
            (*objects)[0] = targets[3];

            // Weak handles watch the targets without holding them. The strong handles below hold
            // the four containers, so a target can survive just through what its container stores.
            viaInt64Array = Nakri::NewWeakGCHandle(targets[0]);
            viaFlatObject = Nakri::NewWeakGCHandle(targets[1]);
            viaString = Nakri::NewWeakGCHandle(targets[2]);
            viaObjectArray = Nakri::NewWeakGCHandle(targets[3]);
            holders[0] = Nakri::NewStrongGCHandle(numbers);
            holders[1] = Nakri::NewStrongGCHandle(flat);
            holders[2] = Nakri::NewStrongGCHandle(text);
            holders[3] = Nakri::NewStrongGCHandle(objects);
        });

    EXPECT_TRUE(ManagedTests::CollectUntil(
        [&]
        {
            return !ManagedTests::IsAlive(viaInt64Array) && !ManagedTests::IsAlive(viaFlatObject) &&
                   !ManagedTests::IsAlive(viaString);
        }));
    // The counterpart to the three above: an object array is scanned, so the same address stored
    // there does keep its target.
    EXPECT_TRUE(ManagedTests::IsAlive(viaObjectArray));
    for (Nakri::GCHandle holder : holders)
        EXPECT_TRUE(ManagedTests::IsAlive(holder));
    for (Nakri::GCHandle handle : {viaInt64Array, viaFlatObject, viaString, viaObjectArray})
        Nakri::FreeGCHandle(handle);
    for (Nakri::GCHandle holder : holders)
        Nakri::FreeGCHandle(holder);
}

// Small objects are handed out from a per-thread cache filled a block at a
// time: what waits in it through a collection must not be reclaimed and
// handed out again while a handle holds it, pointer-free or scanned, nor
// after the thread that filled the cache has ended.
TEST(ManagedObject, ObjectsFromTheThreadCacheAreNeverHandedOutTwice)
{
    constexpr int kCount = 600; // more than one block of either size
    std::vector<Nakri::GCHandle> handles;
    // Creates objects numbered first to first + count - 1, Flat for even numbers and Holder for
    // odd ones, and writes the number into each. If memory were handed out twice, a later object
    // would overwrite the number of an earlier one. An ASSERT here leaves just the lambda; the
    // size check on handles further down catches a run cut short.
    const auto allocate = [&](int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            // Collects at 0, 50, 100 and so on, so collections fall at points where the cache may
            // be partly used.
            if (i % 50 == 0)
                GC_gcollect();
            if (i % 2 == 0)
            {
                auto* flat = static_cast<ManagedTests::Flat*>(ManagedTests::Flat::s_Class.New());
                ASSERT_NE(flat, nullptr);
                EXPECT_EQ(flat->address, 0);
                flat->address = i;
                handles.push_back(Nakri::NewStrongGCHandle(flat));
            }
            else
            {
                auto* holder = static_cast<ManagedTests::Holder*>(ManagedTests::Holder::s_Class.New());
                ASSERT_NE(holder, nullptr);
                EXPECT_EQ(holder->target, nullptr);
                // The box is referenced from the Holder alone, so it survives just if the Holder's
                // memory is scanned.
                holder->target = Nakri::Box<int32_t>::New(i);
                handles.push_back(Nakri::NewStrongGCHandle(holder));
            }
        }
    };
    // A fresh thread's first allocation fills its cache: the next objects
    // wait there through the collection, marked as reachable, and come out
    // after it.
    ManagedTests::RunOnShortLivedThread(
        []
        {
            ASSERT_NE(ManagedTests::Flat::s_Class.New(), nullptr);
            ASSERT_NE(ManagedTests::Holder::s_Class.New(), nullptr);
            GC_gcollect();
            for (const Nakri::ClassInfo* klass : {&ManagedTests::Flat::s_Class, &ManagedTests::Holder::s_Class})
            {
                void* next = klass->New();
                ASSERT_NE(next, nullptr);
                // The mark bit has to be read with the allocation lock held.
                // GC_call_with_alloc_lock passes on the callback's result, so getting the object
                // back means it was marked and null means it was not.
                const auto isMarked = [](void* object) -> void* { return GC_is_marked(object) ? object : nullptr; };
                EXPECT_EQ(GC_call_with_alloc_lock(isMarked, next), next) << klass->GetFullName();
            }
        });
    // Objects 0 to 299 come from a thread that then ends with its cache partly filled, and 300 to
    // 599 from the test's own thread. Memory left over from the first cache must not reach the
    // second while it is in use.
    ManagedTests::RunOnShortLivedThread([&] { allocate(0, kCount / 2); });
    allocate(kCount / 2, kCount / 2);
    GC_gcollect();
    ManagedTests::RunOnShortLivedThread([] { GC_gcollect(); });

    ASSERT_EQ(handles.size(), std::size_t(kCount));
    std::vector<System::Object*> objects;
    for (int i = 0; i < kCount; ++i)
    {
        System::Object* object = Nakri::GetGCHandleTarget(handles[std::size_t(i)]);
        objects.push_back(object);
        if (i % 2 == 0)
            EXPECT_EQ(static_cast<ManagedTests::Flat*>(object)->address, i);
        else
            EXPECT_EQ(Nakri::Unbox<int32_t>(static_cast<ManagedTests::Holder*>(object)->target), i);
    }
    // After sorting, equal pointers are neighbours, so finding no adjacent pair proves that all
    // 600 objects are distinct.
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(std::adjacent_find(objects.begin(), objects.end()), objects.end());
    for (Nakri::GCHandle handle : handles)
        Nakri::FreeGCHandle(handle);
}

// A fresh process whose objects of a size all came through the cache's
// batch refills: collections that find those blocks partly in use sweep
// them.
TEST(ManagedObject, CollectionsSweepBlocksFilledOnlyByTheCache)
{
    if (testing_child::DelegateToChild({}))
        return;
    std::vector<Nakri::GCHandle> handles;
    for (int i = 0; i < 64; ++i)
    {
        // One object and one array of each kind, pointer-free and scanned, so blocks of both kinds
        // are filled.
        System::Object* objects[] = {ManagedTests::Flat::s_Class.New(), ManagedTests::Holder::s_Class.New(),
                                     Nakri::Array<int32_t>::New(8), Nakri::Array<System::Object*>::New(4)};
        for (System::Object* object : objects)
        {
            ASSERT_NE(object, nullptr);
            // Handles are kept for even rounds only, so live and unreferenced objects lie mixed in
            // the same blocks and a sweep has to tell them apart.
            if (i % 2 == 0)
                handles.push_back(Nakri::NewStrongGCHandle(object));
        }
    }
    GC_gcollect();
    GC_gcollect();
    for (Nakri::GCHandle handle : handles)
    {
        EXPECT_TRUE(ManagedTests::IsAlive(handle));
        Nakri::FreeGCHandle(handle);
    }
}

// Arrays up to a couple of KiB come from the per-thread cache in size
// classes, larger ones straight from the collector. Each must be an object
// of its own (the collector finds its start), big enough, zeroed, never
// handed out while held, and, scanned, keep what it references alive.
TEST(ManagedObject, ArraysOfEverySizeClassAreWholeObjectsZeroedAndKeptWhileHeld)
{
    // Element bytes after the 32-byte header: class edges, the cache's
    // largest size and the first ones past it.
    const int32_t lengths[] = {1, 16, 97, 112, 128, 129, 400, 992, 1008, 1999, 2000, 2001, 2016, 4064, 8000};
    for (const int32_t length : lengths)
    {
        SCOPED_TRACE(length);
        // The smallest size that will do, header included: length 992 gives 32 + 992 = 1024 bytes.
        const std::size_t size = System::Array::kElementsOffset + std::size_t(length);
        std::vector<Nakri::GCHandle> held;
        std::vector<Nakri::Array<uint8_t>*> arrays;
        for (int round = 0; round < 2; ++round)
        {
            // Between the rounds a collection: what the cache hands out
            // after it must still be distinct from what is held.
            for (int i = 0; i < 6; ++i)
            {
                Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(length);
                ASSERT_NE(bytes, nullptr);
                // GC_base returns the start of the collector's object around an address. If the
                // array had been carved out of a larger block, the result would differ from the
                // array's own address.
                EXPECT_EQ(GC_base(bytes), static_cast<void*>(bytes));
                // The collector may round a request up, so the size is a lower bound and not an
                // exact match.
                EXPECT_GE(GC_size(bytes), size);
                EXPECT_EQ(std::count(bytes->GetData(), bytes->GetData() + length, uint8_t(0)), length);
                // The twelve arrays are filled with 0x40 to 0x4b. The values differ, so
                // overlapping arrays show up in the check below, and none is zero, so memory
                // reused without clearing fails the count above.
                std::memset(bytes->GetData(), 0x40 + int(arrays.size()), std::size_t(length));
                arrays.push_back(bytes);
                held.push_back(Nakri::NewStrongGCHandle(bytes));
            }
            GC_gcollect();
        }
        for (std::size_t i = 0; i < arrays.size(); ++i)
        {
            const auto* data = arrays[i]->GetData();
            EXPECT_EQ(std::count(data, data + length, uint8_t(0x40 + int(i))), length) << "array " << i;
        }

        // A reference array of the same size keeps its last element alive.
        const int32_t slots = std::max<int32_t>(1, length / int32_t(sizeof(void*)));
        auto* references = Nakri::Array<System::Object*>::New(slots);
        ASSERT_NE(references, nullptr);
        EXPECT_EQ(GC_base(references), static_cast<void*>(references));
        Nakri::GCHandle element = Nakri::kNullGCHandle;
        // The element is created on another thread so that the array is what refers to it, and not
        // a leftover pointer on this stack.
        ManagedTests::RunOnShortLivedThread(
            [&]
            {
                System::Object* object = ManagedTests::Other::s_Class.New();
                (*references)[slots - 1] = object;
                element = Nakri::NewWeakGCHandle(object);
            });
        held.push_back(Nakri::NewStrongGCHandle(references));
        // Drops the local pointer, so the strong handle is what is meant to hold the array from
        // here on.
        references = nullptr;
        for (int i = 0; i < 2; ++i)
            Nakri::CollectGarbage();
        EXPECT_TRUE(ManagedTests::IsAlive(element));
        Nakri::FreeGCHandle(element);
        for (Nakri::GCHandle handle : held)
            Nakri::FreeGCHandle(handle);
    }
}

TEST(ManagedObject, BoxHoldsTheValueAfterTheHeader)
{
    const ManagedTests::Vector3 value{1.0f, 2.0f, 3.0f};
    Nakri::Box<ManagedTests::Vector3>* box = Nakri::Box<ManagedTests::Vector3>::New(value);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ReadObjectAt<float>(box, 16), 1.0f);
    // z is the third float, at 16 + 2 * 4 = 24.
    EXPECT_EQ(ReadObjectAt<float>(box, 24), 3.0f);
    EXPECT_EQ(Nakri::UnboxValue(box), reinterpret_cast<std::byte*>(box) + 16);
    EXPECT_EQ(box->GetClass(), &Nakri::ValueTypeClass<ManagedTests::Vector3>::s_Class);
    EXPECT_EQ(box->GetClass()->GetInstanceSize(), 16u + sizeof(ManagedTests::Vector3));

    const int64_t number = -42;
    // BoxValue does the same job with the class known just at run time: it takes the class record
    // and a pointer to the raw value, whose type has to match that class.
    System::Object* boxed = Nakri::BoxValue(&Nakri::ValueTypeClass<int64_t>::s_Class, &number);
    EXPECT_EQ(Nakri::Unbox<int64_t>(boxed), -42);
    EXPECT_EQ(std::string(boxed->GetClass()->GetName()), "Int64");
    EXPECT_EQ(Nakri::UnboxValue(nullptr), nullptr);
}

TEST(ManagedObject, UnboxingChecksTheClass)
{
    System::Object* boxed = Nakri::Box<int32_t>::New(3);
    // RunGuarded returns the managed exception raised inside, or null when there was none.
    // Unboxing wants the exact class, so an Int32 box is not widened to Int64.
    System::Exception* wrongClass = Nakri::RunGuarded([&] { Nakri::Unbox<int64_t>(boxed); });
    ASSERT_NE(wrongClass, nullptr);
    EXPECT_EQ(wrongClass->GetClass(), &System::InvalidCastException::s_Class);
    System::Exception* null = Nakri::RunGuarded([&] { Nakri::Unbox<int32_t>(nullptr); });
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->GetClass(), &System::NullReferenceException::s_Class);

    ManagedTests::ReportCapture reports;
    // Point is a reference class and has no value form to box. This is reported as an error with a
    // null result, not raised as an exception like the two cases above.
    EXPECT_EQ(Nakri::BoxValue(&ManagedTests::Point::s_Class, &boxed), nullptr);
    EXPECT_TRUE(reports.HasError("Test.Point"));
}

TEST(ManagedObject, PrimitiveClassesAreValueTypesInSystem)
{
    struct Case
    {
        const Nakri::ClassInfo* klass;
        const char* name;
        uint32_t elementSize;
    };
    const Case cases[] = {
        {Nakri::ClassOf<bool>::Get(), "Boolean", 1},  {Nakri::ClassOf<char16_t>::Get(), "Char", 2},
        {Nakri::ClassOf<int8_t>::Get(), "SByte", 1},  {Nakri::ClassOf<uint8_t>::Get(), "Byte", 1},
        {Nakri::ClassOf<int16_t>::Get(), "Int16", 2}, {Nakri::ClassOf<uint16_t>::Get(), "UInt16", 2},
        {Nakri::ClassOf<int32_t>::Get(), "Int32", 4}, {Nakri::ClassOf<uint32_t>::Get(), "UInt32", 4},
        {Nakri::ClassOf<int64_t>::Get(), "Int64", 8}, {Nakri::ClassOf<uint64_t>::Get(), "UInt64", 8},
        {Nakri::ClassOf<float>::Get(), "Single", 4},  {Nakri::ClassOf<double>::Get(), "Double", 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.klass->GetNamespace()), "System");
        EXPECT_EQ(std::string(c.klass->GetName()), c.name);
        EXPECT_TRUE(c.klass->IsValueType());
        EXPECT_EQ(c.klass->GetElementSize(), c.elementSize);
        EXPECT_EQ(c.klass->GetParent(), &System::ValueType::s_Class);
        EXPECT_TRUE(c.klass->IsSubclassOf(&System::Object::s_Class));
    }
    // Reference classes are named through a pointer type here, and a slot holds just that pointer,
    // not the string.
    EXPECT_EQ(Nakri::ClassOf<System::String*>::Get()->GetElementSize(), sizeof(void*));
}

TEST(ManagedCast, NullStaysNullAndSubclassesPass)
{
    System::Object* derived = ManagedTests::DerivedHolder::s_Class.New();
    EXPECT_EQ(Nakri::Cast<ManagedTests::Holder>(nullptr), nullptr);
    EXPECT_EQ(Nakri::Cast<ManagedTests::Holder>(derived), derived);
    EXPECT_EQ(Nakri::Cast<System::Object>(derived), derived);
    // TryCast gives null for a class that does not fit, where Cast raises an exception.
    EXPECT_EQ(Nakri::TryCast<ManagedTests::Other>(derived), nullptr);
    EXPECT_TRUE(ManagedTests::DerivedHolder::s_Class.IsSubclassOf(&ManagedTests::Holder::s_Class));
    EXPECT_TRUE(ManagedTests::DerivedHolder::s_Class.IsSubclassOf(&ManagedTests::DerivedHolder::s_Class));
    EXPECT_FALSE(ManagedTests::Holder::s_Class.IsSubclassOf(&ManagedTests::DerivedHolder::s_Class));
}

TEST(ManagedCast, AnotherClassRaisesInvalidCastNamingBoth)
{
    System::Object* holder = ManagedTests::Holder::s_Class.New();
    System::Exception* raised = Nakri::RunGuarded([&] { Nakri::Cast<ManagedTests::Other>(holder); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::InvalidCastException::s_Class);
    EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()),
              "Unable to cast object of type 'Test.Holder' to type 'Test.Other'.");
}

TEST(ManagedCast, ReferenceArraysCastCovariantly)
{
    System::Object* strings = Nakri::Array<System::String*>::New(2);
    EXPECT_NE(Nakri::TryCast<Nakri::Array<System::Object*>>(strings), nullptr);
    EXPECT_NE(Nakri::TryCast<Nakri::Array<System::String*>>(strings), nullptr);
    System::Object* objects = Nakri::Array<System::Object*>::New(2);
    // The array's element class decides, not its contents: even an array of objects that holds
    // nothing but nulls is no string array.
    EXPECT_EQ(Nakri::TryCast<Nakri::Array<System::String*>>(objects), nullptr);
    System::Object* numbers = Nakri::Array<int32_t>::New(2);
    // Int32 and UInt32 elements have the same size, yet value type arrays do not convert into each
    // other, and not into object arrays either, since their slots hold values and not references.
    EXPECT_EQ(Nakri::TryCast<Nakri::Array<uint32_t>>(numbers), nullptr);
    EXPECT_EQ(Nakri::TryCast<Nakri::Array<System::Object*>>(numbers), nullptr);
}

TEST(ManagedChecked, ArithmeticRaisesOverflow)
{
    struct Case
    {
        const char* name;
        std::function<void()> operation;
        bool overflows;
    };
    // Most cases sit in pairs on either side of a limit. 2^32 * 2^31 is 2^63, one more than
    // int64_t can hold, while 2^32 * 2^30 is 2^62 and fits. Conversions from floating point cut
    // off the fraction before the range counts: 2147483647.5 becomes 2147483647 and fits,
    // -2147483648.5 becomes -2147483648 and fits, and -0.5 becomes 0, which even an unsigned type
    // accepts. NaN has no integer value and overflows.
    const Case cases[] = {
        {"int32 max + 1", [] { Nakri::CheckedAdd<int32_t>(INT32_MAX, 1); }, true},
        {"int32 max + 0", [] { Nakri::CheckedAdd<int32_t>(INT32_MAX, 0); }, false},
        {"int32 min - 1", [] { Nakri::CheckedSubtract<int32_t>(INT32_MIN, 1); }, true},
        {"uint32 0 - 1", [] { Nakri::CheckedSubtract<uint32_t>(0, 1); }, true},
        {"int64 2^32 * 2^31", [] { Nakri::CheckedMultiply<int64_t>(int64_t(1) << 32, int64_t(1) << 31); }, true},
        {"int64 2^32 * 2^30", [] { Nakri::CheckedMultiply<int64_t>(int64_t(1) << 32, int64_t(1) << 30); }, false},
        {"int64 300 to uint8", [] { Nakri::CheckedConvert<uint8_t>(int64_t(300)); }, true},
        {"int32 -1 to uint64", [] { Nakri::CheckedConvert<uint64_t>(int32_t(-1)); }, true},
        {"int32 255 to uint8", [] { Nakri::CheckedConvert<uint8_t>(int32_t(255)); }, false},
        {"double NaN to int32", [] { Nakri::CheckedConvert<int32_t>(std::numeric_limits<double>::quiet_NaN()); }, true},
        {"double 2^31 to int32", [] { Nakri::CheckedConvert<int32_t>(2147483648.0); }, true},
        {"double 2^31 - 0.5 to int32", [] { Nakri::CheckedConvert<int32_t>(2147483647.5); }, false},
        {"double -2^31 - 0.5 to int32", [] { Nakri::CheckedConvert<int32_t>(-2147483648.5); }, false},
        {"double -2^31 - 1 to int32", [] { Nakri::CheckedConvert<int32_t>(-2147483649.0); }, true},
        {"float 2^63 to int64", [] { Nakri::CheckedConvert<int64_t>(9.2233720368547758e18f); }, true},
        {"float -1 to uint32", [] { Nakri::CheckedConvert<uint32_t>(-1.0f); }, true},
        {"float -0.5 to uint32", [] { Nakri::CheckedConvert<uint32_t>(-0.5f); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        System::Exception* raised = Nakri::RunGuarded(c.operation);
        if (!c.overflows)
        {
            EXPECT_EQ(raised, nullptr);
            // There is no exception to look at, so the checks below would dereference null.
            continue;
        }
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), &System::OverflowException::s_Class);
        EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), "Arithmetic operation resulted in an overflow.");
    }
    // Conversion cuts towards zero; rounding down would give -8.
    EXPECT_EQ(Nakri::CheckedConvert<int32_t>(-7.9), -7);
}

TEST(GCAllocator, TraceableContainersKeepTheirElementsFromAnywhere)
{
    using TracedList = std::vector<System::Object*, Nakri::TraceableAllocator<System::Object*>>;
    // The list object itself lives in the ordinary heap, which is not scanned.
    std::unique_ptr<TracedList> traced(new TracedList);
    Nakri::GCHandle keptByTraced = Nakri::kNullGCHandle;
    Nakri::GCHandle keptByCollectable = Nakri::kNullGCHandle;
    // The collector scans static storage, so it sees the vector's pointer to its buffer here. The
    // list above lives where nothing is scanned, so its buffer has to count as reachable by
    // itself.
    static std::vector<System::Object*, Nakri::GCAllocator<System::Object*>> s_Collectable;
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            System::Object* first = ManagedTests::Other::s_Class.New();
            System::Object* second = ManagedTests::Other::s_Class.New();
            traced->push_back(first);
            s_Collectable.push_back(second);
            keptByTraced = Nakri::NewWeakGCHandle(first);
            keptByCollectable = Nakri::NewWeakGCHandle(second);
        });
    // Both elements are now referenced from the two containers alone.
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    EXPECT_TRUE(ManagedTests::IsAlive(keptByTraced));
    EXPECT_TRUE(ManagedTests::IsAlive(keptByCollectable));

    traced.reset();
    s_Collectable.clear();
    // clear() keeps the buffer, and the old pointer may still lie in it where the collector finds
    // it. Releasing the buffer removes that last reference.
    s_Collectable.shrink_to_fit();
    EXPECT_TRUE(ManagedTests::CollectUntil(
        [&] { return !ManagedTests::IsAlive(keptByTraced) && !ManagedTests::IsAlive(keptByCollectable); }));
    Nakri::FreeGCHandle(keptByTraced);
    Nakri::FreeGCHandle(keptByCollectable);
}
