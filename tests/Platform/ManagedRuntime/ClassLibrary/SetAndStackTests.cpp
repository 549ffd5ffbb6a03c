/*
 * Checks the runtime's generic hash set and stack by calling them directly from C++. Results are
 * compared with a plain model, a std::set or a vector of the objects put in, and a whole walk is
 * gathered into a vector so that order and content are checked together. Calls that must be
 * refused run inside Nakri::RunGuarded, which hands back the raised exception for its class to be
 * compared. Other checks read the collector's allocation total, or reach the types by their
 * managed names.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/HashSet.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <random>
#include <set>
#include <vector>

using System::Collections::Generic::HashSet;
// Its own name: a batch-mate names the non-generic Stack by a using-declaration.
template <typename T>
using GenericStack = System::Collections::Generic::Stack<T>;

namespace
{
// Returns null when nothing was raised, so a missing exception shows up as a failed comparison and
// not as a crash.
const Nakri::ClassInfo* ClassOfRaisedInSet(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

// The enumerator has to be advanced before its first value is read. The set must stay unchanged
// during the walk, since a change makes MoveNext raise.
template <class T> std::vector<T> Walked(HashSet<T>* set)
{
    std::vector<T> values;
    auto* enumerator = set->GetEnumerator();
    while (enumerator->MoveNext())
        values.push_back(enumerator->GetCurrent());
    return values;
}
} // namespace

TEST(HashSet, AgreesWithAModelOverManyChanges)
{
    // Starts far below the 300 possible values, so the table has to grow while elements are being
    // added and removed.
    auto* set = HashSet<int32_t>::New(3);
    std::set<int32_t> model;
    // The fixed seed repeats the same sequence of operations in every run, so a failing step can
    // be reproduced.
    std::mt19937 random(41);
    for (int step = 0; step < 5000; ++step)
    {
        // Negative values and values that collide in small tables.
        const int32_t value = int32_t(random() % 300) * 64 - 5000;
        // The three operations are about equally likely. Each compares its own return value with
        // the model, so a wrong answer stops the test at the step that gave it.
        switch (random() % 3)
        {
        case 0:
            ASSERT_EQ(set->Add(value), model.insert(value).second) << value;
            break;
        case 1:
            ASSERT_EQ(set->Remove(value), model.erase(value) == 1) << value;
            break;
        default:
            ASSERT_EQ(set->Contains(value), model.count(value) == 1) << value;
        }
        ASSERT_EQ(set->Count(), int32_t(model.size()));
    }
    const std::vector<int32_t> walked = Walked(set);
    EXPECT_EQ(std::set<int32_t>(walked.begin(), walked.end()), model);
    // Building a std::set from the walk hides a value visited twice; the sizes differ in that
    // case.
    EXPECT_EQ(walked.size(), model.size());
}

TEST(HashSet, WalksSlotsInOrderReusingFreedOnesAndRefusesChanges)
{
    std::vector<System::Object*> points;
    for (int i = 0; i < 5; ++i)
        points.push_back(ManagedTests::Point::s_Class.New());
    auto* set = HashSet<System::Object*>::New();
    for (System::Object* point : points)
        EXPECT_TRUE(set->Add(point));
    EXPECT_FALSE(set->Add(points[2]));
    EXPECT_TRUE(set->Remove(points[1]));
    EXPECT_TRUE(set->Remove(points[3]));
    // The slot freed last is taken first.
    System::Object* extra = ManagedTests::Point::s_Class.New();
    EXPECT_TRUE(set->Add(extra));
    // The five points fill slots 0 to 4. Removing points[1] and then points[3] frees slots 1 and
    // 3, extra takes slot 3, and the walk skips slot 1, which is still empty.
    const std::vector<System::Object*> expected = {points[0], points[2], extra, points[4]};
    EXPECT_EQ(Walked(set), expected);
    // As a dictionary's key, null is refused.
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([&] { set->Add(nullptr); })),
              &System::ArgumentNullException::s_Class);

    // Taken before the removal below. Its very first MoveNext must raise, although no element has
    // been read yet.
    auto* walk = set->GetEnumerator();
    set->Remove(points[0]);
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([&] { walk->MoveNext(); })),
              &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([] { HashSet<int32_t>::New(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
}

TEST(HashSet, ChangesWithinItsSizeAllocateNothing)
{
    std::vector<System::Object*> points;
    for (int i = 0; i < 64; ++i)
        points.push_back(ManagedTests::Point::s_Class.New());
    auto* set = HashSet<System::Object*>::New(64);
    for (System::Object* point : points)
        set->Add(point);
    // Read after the set is filled, so that building it does not count. The collector's total
    // grows with each allocation and does not drop when memory is freed, so an equal value later
    // means nothing was allocated.
    const size_t before = GC_get_total_bytes();
    for (int round = 0; round < 10; ++round)
    {
        // Round 0 removes indexes 0, 3, up to 63, which is 22 elements, and the next loop puts the
        // same ones back. The set is full again at the end of each round, so freed slots must be
        // reused for it not to grow.
        for (int i = round; i < 64; i += 3)
            EXPECT_TRUE(set->Remove(points[size_t(i)]));
        for (int i = round; i < 64; i += 3)
            EXPECT_TRUE(set->Add(points[size_t(i)]));
    }
    EXPECT_EQ(GC_get_total_bytes(), before);
    EXPECT_EQ(set->Count(), 64);
    set->Clear();
    EXPECT_EQ(set->Count(), 0);
    EXPECT_FALSE(set->Contains(points[0]));
    EXPECT_TRUE(set->Add(points[0]));
}

TEST(HashSet, RegisteredUnderItsGenericName)
{
    const Nakri::ClassInfo* klass = HashSet<System::Object*>::StaticClass();
    ASSERT_TRUE(klass->IsInflated());
    // The number after the backquote is the count of type parameters. The open definition found by
    // name must be the very object that the closed class points to.
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System.Collections.Generic", "HashSet`1"),
              klass->GetGenericDefinition());
    auto* set = HashSet<System::Object*>::New();
    const Nakri::MethodInfo* add = Nakri::FindMethod(klass, "Add", 1);
    ASSERT_NE(add, nullptr);
    // A reference type is passed as the object pointer itself, not as the address of a variable
    // holding it.
    void* args[] = {System::String::New("echo")};
    System::Exception* raised = nullptr;
    Nakri::Invoke(add, set, args, &raised);
    EXPECT_EQ(raised, nullptr);
    // Strings are values: another object of the same text is in the set.
    EXPECT_TRUE(set->Contains(System::String::New("echo")));
}

TEST(GenericStack, PopsNewestFirstAcrossGrowthAndDropsReferences)
{
    auto* stack = GenericStack<System::Object*>::New();
    EXPECT_EQ(stack->Capacity(), 0);
    std::vector<System::Object*> pushed;
    for (int i = 0; i < 21; ++i)
    {
        // Indexes 0, 5, 10, 15 and 20 push null, so null must count as an ordinary element. The
        // last push is one of them, which makes Peek below return null from a stack that is not
        // empty.
        pushed.push_back(i % 5 == 0 ? nullptr : ManagedTests::Point::s_Class.New());
        stack->Push(pushed.back());
    }
    EXPECT_EQ(stack->Count(), 21);
    EXPECT_EQ(stack->Peek(), pushed.back());
    // Eleven pops take indexes 20 down to 10 and leave ten elements, so the loop over the unused
    // slots starts at 10.
    for (int i = 20; i >= 10; --i)
        ASSERT_EQ(stack->Pop(), pushed[size_t(i)]) << i;
    EXPECT_EQ(stack->GetClass()->GetTypeName(), "System.Collections.Generic.Stack`1[System.Object]");
    // A reference left in a popped slot would keep its object reachable for the collector.
    for (int32_t i = stack->Count(); i < stack->Capacity(); ++i)
        EXPECT_EQ(stack->_array->GetData()[i], nullptr) << i;
    stack->Clear();
    EXPECT_EQ(stack->Count(), 0);
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([&] { stack->Pop(); })),
              &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([&] { stack->Peek(); })),
              &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaisedInSet(Nakri::RunGuarded([] { GenericStack<int32_t>::New(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
    auto* sized = GenericStack<int32_t>::New(20);
    EXPECT_EQ(sized->Capacity(), 20);
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System.Collections.Generic", "Stack`1"),
              stack->GetClass()->GetGenericDefinition());
}
