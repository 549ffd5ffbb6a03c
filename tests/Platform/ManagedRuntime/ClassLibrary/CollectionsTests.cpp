/*
 * Exercises the managed Dictionary, Queue and Stack through their C++ interface and, in places,
 * through methods looked up by name and run with Nakri::Invoke. Misuse runs inside
 * Nakri::RunGuarded, which hands back the raised exception for ClassOfRaised to reduce to a class
 * pointer. The dictionary and the queue are also driven in step with a standard container through
 * random changes; the generators have fixed seeds, so a failure repeats on the next run.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stack.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <deque>
#include <map>
#include <random>
#include <vector>

using System::Collections::Stack;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::KeyValuePair;
using System::Collections::Generic::Queue;

namespace
{
// Gives null when nothing was raised, so a missing exception shows up as a mismatch with the
// expected class instead of a null dereference.
const Nakri::ClassInfo* ClassOfRaised(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

System::String* Text(const char* utf8)
{
    return System::String::New(utf8);
}
} // namespace

TEST(Dictionary, AddFindAndReplace)
{
    auto* dictionary = Dictionary<System::String*, int32_t>::New();
    dictionary->Add(Text("one"), 1);
    dictionary->Add(Text("two"), 2);
    EXPECT_EQ(dictionary->Count(), 2);
    // Keys compare by text, not by object.
    EXPECT_EQ((*dictionary)[Text("two")], 2);
    EXPECT_TRUE(dictionary->ContainsKey(Text("one")));
    EXPECT_FALSE(dictionary->ContainsKey(Text("three")));
    // Starts at -1 so that both outcomes show: a hit writes 1, and the later miss must reset the
    // variable to 0 rather than leave that 1 behind.
    int32_t value = -1;
    EXPECT_TRUE(dictionary->TryGetValue(Text("one"), &value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(dictionary->TryGetValue(Text("three"), &value));
    EXPECT_EQ(value, 0);
    // Setting a key that exists replaces its value in place, so the count stays at 2.
    dictionary->Set(Text("one"), 11);
    EXPECT_EQ((*dictionary)[Text("one")], 11);
    EXPECT_EQ(dictionary->Count(), 2);
}

TEST(Dictionary, MisuseRaisesTheLibrarysExceptions)
{
    auto* dictionary = Dictionary<System::String*, System::Object*>::New();
    // A null value is accepted, unlike a null key. This entry is what the duplicate Add below
    // collides with.
    dictionary->Add(Text("a"), nullptr);
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const Nakri::ClassInfo* raised;
    };
    // The null TryGetValue row passes a null result pointer as well, so the key has to be checked
    // before anything is written to the result.
    const Case cases[] = {
        {"duplicate Add", [&] { dictionary->Add(Text("a"), nullptr); }, &System::ArgumentException::s_Class},
        {"missing key", [&] { (void)(*dictionary)[Text("b")]; },
         &System::Collections::Generic::KeyNotFoundException::s_Class},
        {"null Add", [&] { dictionary->Add(nullptr, nullptr); }, &System::ArgumentNullException::s_Class},
        {"null indexer", [&] { (void)(*dictionary)[nullptr]; }, &System::ArgumentNullException::s_Class},
        {"null set", [&] { dictionary->Set(nullptr, nullptr); }, &System::ArgumentNullException::s_Class},
        {"null TryGetValue", [&] { dictionary->TryGetValue(nullptr, nullptr); },
         &System::ArgumentNullException::s_Class},
        {"null ContainsKey", [&] { dictionary->ContainsKey(nullptr); }, &System::ArgumentNullException::s_Class},
        {"null Remove", [&] { dictionary->Remove(nullptr); }, &System::ArgumentNullException::s_Class},
        {"negative capacity", [] { Dictionary<int32_t, System::Object*>::New(-1); },
         &System::ArgumentOutOfRangeException::s_Class},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded(c.call)), c.raised) << c.what;
    // The failed Add left the first value alone.
    EXPECT_EQ(dictionary->Count(), 1);
    // Even an empty dictionary refuses a null key.
    auto* empty = Dictionary<System::Object*, System::Object*>::New();
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { empty->ContainsKey(nullptr); })),
              &System::ArgumentNullException::s_Class);
}

// Random adds, replaces and removes against std::map: growth, the free list
// and the chains must keep every key findable.
TEST(Dictionary, AgreesWithAModelOverManyChanges)
{
    // Room for 3 entries at the start makes the table grow while the random keys arrive.
    auto* dictionary = Dictionary<int32_t, System::Object*>::New(3);
    std::map<int32_t, System::Object*> model;
    std::vector<System::Object*> objects;
    // Eight objects serve as the values. Both sides store the pointers, so a match means the very
    // same object and not just an equal one.
    for (int i = 0; i < 8; ++i)
        objects.push_back(ManagedTests::Point::s_Class.New());
    std::mt19937 random(28);
    // There are 300 possible keys, from -5000 (0 * 64 - 5000) to 14136 (299 * 64 - 5000). Over
    // 5000 steps each comes up about 17 times on average, so keys are set, removed and set again.
    for (int step = 0; step < 5000; ++step)
    {
        // Negative keys and keys that collide in small tables.
        const int32_t key = int32_t(random() % 300) * 64 - 5000;
        System::Object* object = objects[random() % objects.size()];
        switch (random() % 3)
        {
        case 0:
            dictionary->Set(key, object);
            model[key] = object;
            break;
        case 1:
            // For a map, erase returns 0 or 1, so Remove must return true exactly when the key was
            // present.
            EXPECT_EQ(dictionary->Remove(key), model.erase(key) == 1);
            break;
        default:
        {
            System::Object* found = nullptr;
            const bool present = model.count(key) == 1;
            ASSERT_EQ(dictionary->TryGetValue(key, &found), present) << key;
            // Indexing the model with an absent key would insert it and spoil the counts that
            // follow, so the values are compared only on a hit.
            if (present)
            {
                EXPECT_EQ(found, model[key]);
            }
        }
        }
        ASSERT_EQ(dictionary->Count(), int32_t(model.size()));
    }
    // emplace reports false for a key it already holds, so an entry yielded twice fails inside the
    // loop. Comparing the two maps afterwards catches entries that are missing or stale.
    std::map<int32_t, System::Object*> walked;
    auto* enumerator = dictionary->GetEnumerator();
    while (enumerator->MoveNext())
        EXPECT_TRUE(walked.emplace(enumerator->GetCurrent().key, enumerator->GetCurrent().value).second);
    EXPECT_EQ(walked, model);
    dictionary->Clear();
    EXPECT_EQ(dictionary->Count(), 0);
    // Clear touched only the dictionary. The model still has its entries, so its first key is one
    // that was findable a moment ago.
    EXPECT_FALSE(dictionary->ContainsKey(model.begin()->first));
}

TEST(Dictionary, EnumeratesInInsertionOrderAndRefusesChanges)
{
    auto* dictionary = Dictionary<System::String*, int32_t>::New();
    // The names are not in alphabetical order, so a walk sorted by key would fail: it would start
    // with "a" and value 3 instead of "x" and value 0.
    const char* names[] = {"x", "b", "m", "a"};
    for (int32_t i = 0; i < 4; ++i)
        dictionary->Add(Text(names[i]), i);
    auto* enumerator = dictionary->GetEnumerator();
    int32_t index = 0;
    while (enumerator->MoveNext())
    {
        EXPECT_EQ(System::String::ToUtf8(enumerator->GetCurrent().key), names[index]);
        EXPECT_EQ(enumerator->GetCurrent().value, index);
        ++index;
    }
    EXPECT_EQ(index, 4);

    // The boxed current pair, as managed callers read it.
    auto* again = dictionary->GetEnumerator();
    ASSERT_TRUE(again->MoveNext());
    System::Object* boxed = again->get_Current();
    ASSERT_NE(boxed, nullptr);
    const Nakri::MethodInfo* getValue = Nakri::FindMethod(boxed->GetClass(), "get_Value", 0);
    ASSERT_NE(getValue, nullptr);
    // get_Value belongs to a value type, so it is invoked on the address of the pair inside the
    // box and not on the box itself. Its int32_t result comes back boxed.
    auto* value = static_cast<Nakri::Box<int32_t>*>(
        Nakri::Invoke(getValue, &static_cast<Nakri::Box<KeyValuePair<System::String*, int32_t>>*>(boxed)->GetValue(),
                      nullptr, nullptr));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 0);

    const std::function<void(Dictionary<System::String*, int32_t>*)> changes[] = {
        [](auto* d) { d->Add(Text("new"), 9); },
        [](auto* d) { d->Set(Text("x"), 9); },
        [](auto* d) { d->Remove(Text("b")); },
        [](auto* d) { d->Clear(); },
    };
    for (const auto& change : changes)
    {
        // A fresh enumerator is taken before each change, and its first MoveNext afterwards must
        // raise. Replacing the value of an existing key counts as a change too. The changes run in
        // order on one dictionary: "x" and "b" are still there when Set and Remove reach them, and
        // Clear comes last because it drops everything.
        auto* walk = dictionary->GetEnumerator();
        change(dictionary);
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { walk->MoveNext(); })),
                  &System::InvalidOperationException::s_Class);
    }
}

TEST(Dictionary, RegisteredUnderTheTwoParameterName)
{
    // The class for these two type arguments leads back to its generic definition, and looking
    // that up by name in the core library must give the same pointer.
    const Nakri::ClassInfo* klass = Dictionary<System::String*, System::Object*>::StaticClass();
    ASSERT_TRUE(klass->IsInflated());
    EXPECT_STREQ(klass->GetGenericDefinition()->GetName(), "Dictionary`2");
    EXPECT_EQ(Nakri::GetCorlibImage()->FindClass("System.Collections.Generic", "Dictionary`2"),
              klass->GetGenericDefinition());
    ASSERT_EQ(klass->GetGenericArguments().size(), 2u);
    EXPECT_EQ(klass->GetGenericArguments()[0], System::String::StaticClass());

    // Add through the managed method, as the shell fills a user dictionary.
    auto* dictionary = Dictionary<System::String*, System::Object*>::New();
    const Nakri::MethodInfo* add = Nakri::FindMethod(klass, "Add", 2);
    ASSERT_NE(add, nullptr);
    // Reference arguments go into the slots as object pointers, one slot per parameter.
    void* args[] = {Text("key"), Text("value")};
    System::Exception* raised = nullptr;
    Nakri::Invoke(add, dictionary, args, &raised);
    EXPECT_EQ(raised, nullptr);
    // The key is now present, so the same call fails. The exception comes back through the last
    // argument instead of leaving Invoke, and the count stays at 1.
    Nakri::Invoke(add, dictionary, args, &raised);
    EXPECT_EQ(ClassOfRaised(raised), &System::ArgumentException::s_Class);
    EXPECT_EQ(dictionary->Count(), 1);
}

TEST(Queue, KeepsOrderAcrossWrapAndGrowth)
{
    auto* queue = Queue<System::Object*>::New(3);
    EXPECT_EQ(queue->Capacity(), 3);
    std::deque<System::Object*> model;
    std::mt19937 random(5);
    for (int step = 0; step < 2000; ++step)
    {
        // Three draws in five enqueue, so the queue gains about one element every five steps while
        // its front keeps moving. That makes the contents wrap round the end of the buffer as well
        // as outgrow it. An empty model forces an enqueue, since there is nothing to take out.
        if (model.empty() || random() % 5 < 3)
        {
            System::Object* object = ManagedTests::Point::s_Class.New();
            queue->Enqueue(object);
            model.push_back(object);
        }
        else
        {
            ASSERT_EQ(queue->Peek(), model.front());
            ASSERT_EQ(queue->Dequeue(), model.front());
            model.pop_front();
        }
        ASSERT_EQ(queue->Count(), int32_t(model.size()));
    }
    queue->Clear();
    EXPECT_EQ(queue->Count(), 0);
    // Null is an ordinary element. A null from Dequeue therefore does not mean that the queue was
    // empty; the count or the exception tells that.
    queue->Enqueue(nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
}

TEST(Queue, EmptyQueueRaisesInvalidOperation)
{
    auto* queue = Queue<System::Object*>::New();
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { queue->Dequeue(); })), &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { queue->Peek(); })), &System::InvalidOperationException::s_Class);
    // A queue emptied by use must raise just as one that never held anything.
    queue->Enqueue(nullptr);
    queue->Dequeue();
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { queue->Dequeue(); })), &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([] { Queue<System::Object*>::New(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
}

TEST(Stack, StartsEmptyWithRoomForSixteenAndPopsNewestFirst)
{
    Stack* stack = Stack::New();
    EXPECT_EQ(stack->get_Count(), 0);
    EXPECT_EQ(stack->Capacity(), 16);
    std::vector<System::Object*> pushed;
    // Forty pushes go past the first 16 slots, so the stack has to grow. Indices 0, 7, 14 and so
    // on up to 35 are null, while the top one, 39, is a real object.
    for (int i = 0; i < 40; ++i)
    {
        pushed.push_back(i % 7 == 0 ? nullptr : ManagedTests::Point::s_Class.New());
        stack->Push(pushed.back());
    }
    EXPECT_EQ(stack->get_Count(), 40);
    EXPECT_EQ(stack->Peek(), pushed.back());
    // Pops indices 39 down to 20, which leaves 20 elements for Clear to drop.
    for (int i = 39; i >= 20; --i)
        ASSERT_EQ(stack->Pop(), pushed[size_t(i)]) << i;
    stack->Clear();
    EXPECT_EQ(stack->get_Count(), 0);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { stack->Pop(); })), &System::InvalidOperationException::s_Class);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { stack->Peek(); })), &System::InvalidOperationException::s_Class);
}

TEST(Stack, ManagedConstructorGivesTheSameEmptyStack)
{
    const Nakri::ClassInfo* klass = Nakri::GetCorlibImage()->FindClass("System.Collections", "Stack");
    ASSERT_EQ(klass, Stack::StaticClass());
    // The object is made from its class first and the constructor is then invoked on it as a
    // separate step. The result must have the same capacity of 16 as Stack::New gives.
    System::Object* object = klass->New();
    const Nakri::MethodInfo* constructor = Nakri::FindMethod(klass, ".ctor", 0);
    ASSERT_NE(constructor, nullptr);
    System::Exception* raised = nullptr;
    Nakri::Invoke(constructor, object, nullptr, &raised);
    ASSERT_EQ(raised, nullptr);
    auto* stack = static_cast<Stack*>(object);
    EXPECT_EQ(stack->Capacity(), 16);
    const Nakri::MethodInfo* push = Nakri::FindMethod(klass, "Push", 1);
    ASSERT_NE(push, nullptr);
    // The stack is pushed onto itself, so Peek must return the stack's own address.
    void* args[] = {stack};
    Nakri::Invoke(push, stack, args, &raised);
    EXPECT_EQ(stack->Peek(), stack);
}
