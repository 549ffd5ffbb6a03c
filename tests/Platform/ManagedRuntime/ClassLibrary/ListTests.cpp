#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cmath>
#include <vector>

using System::Collections::Generic::List;

namespace
{
const Nakri::ClassInfo* ClassOfRaised(System::Exception* raised)
{
    return raised != nullptr ? raised->GetClass() : nullptr;
}

// The serializer's view: the second declared field is the backing array and
// the 32-bit count sits right after that reference.
template <class T> void ExpectSerializerLayout()
{
    const Nakri::ClassInfo* klass = List<T>::StaticClass();
    const std::vector<const Nakri::FieldInfo*>& fields = klass->GetFields();
    ASSERT_GE(fields.size(), 3u);
    const Nakri::FieldInfo* items = fields[1];
    EXPECT_STREQ(items->GetName(), "_items");
    EXPECT_FALSE(items->IsStatic());
    EXPECT_EQ(items->GetType(), Nakri::ClassOf<T>::Get()->GetArrayClass());
    EXPECT_EQ(items->GetType()->GetElementClass(), Nakri::ClassOf<T>::Get());
    EXPECT_EQ(items->GetOffset(), 16);
    EXPECT_STREQ(fields[2]->GetName(), "_size");
    EXPECT_EQ(fields[2]->GetOffset(), items->GetOffset() + int32_t(sizeof(void*)));
    EXPECT_EQ(fields[2]->GetType(), Nakri::ClassOf<int32_t>::Get());

    List<T>* list = List<T>::New();
    list->Add(T{});
    list->Add(T{});
    const auto* bytes = reinterpret_cast<const std::byte*>(list);
    EXPECT_EQ(*reinterpret_cast<System::Array* const*>(bytes + items->GetOffset()), list->GetItems());
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(bytes + fields[2]->GetOffset()), 2);
}
} // namespace

TEST(List, BackingArrayIsTheSecondFieldAndTheCountFollowsIt)
{
    ExpectSerializerLayout<int32_t>();
    ExpectSerializerLayout<float>();
    ExpectSerializerLayout<bool>();
    ExpectSerializerLayout<System::Object*>();
}

TEST(List, InstancesAreOfTheGenericDefinitionWithTheirArgument)
{
    const Nakri::ClassInfo* klass = List<int32_t>::StaticClass();
    ASSERT_TRUE(klass->IsInflated());
    EXPECT_STREQ(klass->GetGenericDefinition()->GetName(), "List`1");
    ASSERT_EQ(klass->GetGenericArguments().size(), 1u);
    EXPECT_EQ(klass->GetGenericArguments()[0], Nakri::ClassOf<int32_t>::Get());
    EXPECT_NE(List<float>::StaticClass(), klass);
}

TEST(List, AddGrowsAndKeepsOrder)
{
    List<int32_t>* list = List<int32_t>::New();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Capacity(), 0);
    for (int32_t i = 0; i < 100; ++i)
        list->Add(i * 3);
    ASSERT_EQ(list->Count(), 100);
    EXPECT_GE(list->Capacity(), 100);
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ((*list)[i], i * 3);
    // Growing copies the elements and clears only the room after them.
    for (int32_t i = list->Count(); i < list->Capacity(); ++i)
        EXPECT_EQ(list->GetItems()->GetData()[i], 0) << i;
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
}

TEST(List, AddRangeAppendsAnotherListAndItself)
{
    List<int32_t>* first = List<int32_t>::New(2);
    List<int32_t>* second = List<int32_t>::New();
    first->Add(1);
    first->Add(2);
    second->Add(3);
    first->AddRange(second);
    first->AddRange(first);
    const std::vector<int32_t> expected = {1, 2, 3, 1, 2, 3};
    ASSERT_EQ(first->Count(), int32_t(expected.size()));
    for (int32_t i = 0; i < first->Count(); ++i)
        EXPECT_EQ((*first)[i], expected[size_t(i)]);
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { first->AddRange(nullptr); })),
              &System::ArgumentNullException::s_Class);
}

TEST(List, IndexOutsideTheCountRaisesArgumentOutOfRange)
{
    List<System::Object*>* list = List<System::Object*>::New(8);
    list->Add(nullptr);
    for (int32_t index : {-1, 1, 7, INT32_MAX, INT32_MIN})
    {
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { (void)(*list)[index]; })),
                  &System::ArgumentOutOfRangeException::s_Class)
            << index;
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { list->Set(index, nullptr); })),
                  &System::ArgumentOutOfRangeException::s_Class)
            << index;
    }
    EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([] { List<int32_t>::New(-1); })),
              &System::ArgumentOutOfRangeException::s_Class);
}

TEST(List, RemoveAtAndRemoveCloseTheGapAndDropTheLastReference)
{
    std::vector<System::Object*> points;
    List<System::Object*>* list = List<System::Object*>::New();
    for (int i = 0; i < 6; ++i)
    {
        points.push_back(ManagedTests::Point::s_Class.New());
        list->Add(points.back());
    }
    list->RemoveAt(0);
    EXPECT_TRUE(list->Remove(points[3]));
    EXPECT_FALSE(list->Remove(points[3]));
    list->RemoveAt(list->Count() - 1);
    const std::vector<System::Object*> expected = {points[1], points[2], points[4]};
    ASSERT_EQ(list->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ((*list)[i], expected[size_t(i)]) << i;
    // The slots past the count no longer hold what was removed.
    for (int32_t i = list->Count(); i < 6; ++i)
        EXPECT_EQ(list->GetItems()->GetData()[i], nullptr) << i;
    EXPECT_EQ(list->IndexOf(points[4]), 2);
    EXPECT_EQ(list->IndexOf(points[0]), -1);
    EXPECT_FALSE(list->Contains(nullptr));
    for (int32_t index : {-1, 3})
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { list->RemoveAt(index); })),
                  &System::ArgumentOutOfRangeException::s_Class)
            << index;
}

TEST(List, IndexOfComparesStringsByTextAndValuesByValue)
{
    List<System::Object*>* objects = List<System::Object*>::New();
    objects->Add(System::String::New("echo"));
    EXPECT_EQ(objects->IndexOf(System::String::New("echo")), 0);
    List<float>* floats = List<float>::New();
    for (float value : {1.0f, NAN, -0.0f})
        floats->Add(value);
    EXPECT_EQ(floats->IndexOf(NAN), 1);
    EXPECT_EQ(floats->IndexOf(0.0f), 2);
    List<int32_t>* empty = List<int32_t>::New();
    EXPECT_EQ(empty->IndexOf(0), -1);
    EXPECT_FALSE(empty->Remove(0));
}

TEST(List, EnumerationVisitsEachElementAndEndsWithDispose)
{
    List<System::Object*>* list = List<System::Object*>::New();
    System::Object* a = ManagedTests::Point::s_Class.New();
    System::Object* b = ManagedTests::Point::s_Class.New();
    list->Add(a);
    list->Add(b);
    auto* enumerator = list->GetEnumerator();
    std::vector<System::Object*> seen;
    while (enumerator->MoveNext())
        seen.push_back(enumerator->get_Current());
    EXPECT_EQ(seen, (std::vector<System::Object*>{a, b}));
    EXPECT_FALSE(enumerator->MoveNext());
    enumerator->Dispose();
    EXPECT_FALSE(enumerator->MoveNext());

    // Through the managed members, as the engine calls them.
    List<int32_t>* values = List<int32_t>::New();
    values->Add(42);
    System::Collections::IEnumerator* boxed = values->GetEnumerator();
    const Nakri::MethodInfo* moveNext =
        Nakri::FindMethod(System::Collections::IEnumerator::StaticClass(), "MoveNext", 0);
    const Nakri::MethodInfo* current =
        Nakri::FindMethod(System::Collections::IEnumerator::StaticClass(), "get_Current", 0);
    System::Object* moved = Nakri::Invoke(Nakri::GetVirtualMethod(boxed, moveNext), boxed, nullptr, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(static_cast<Nakri::Box<bool>*>(moved)->GetValue());
    System::Object* value = Nakri::Invoke(Nakri::GetVirtualMethod(boxed, current), boxed, nullptr, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetClass(), Nakri::ClassOf<int32_t>::Get());
    EXPECT_EQ(static_cast<Nakri::Box<int32_t>*>(value)->GetValue(), 42);
}

TEST(List, ChangingTheListDuringEnumerationRaisesInvalidOperation)
{
    struct Case
    {
        const char* change;
        void (*apply)(List<int32_t>*);
    };
    const Case cases[] = {
        {"Add", [](List<int32_t>* list) { list->Add(9); }},
        {"Clear", [](List<int32_t>* list) { list->Clear(); }},
        {"Set", [](List<int32_t>* list) { list->Set(0, 5); }},
    };
    for (const Case& c : cases)
    {
        List<int32_t>* list = List<int32_t>::New();
        list->Add(1);
        list->Add(2);
        auto* enumerator = list->GetEnumerator();
        ASSERT_TRUE(enumerator->MoveNext());
        c.apply(list);
        EXPECT_EQ(ClassOfRaised(Nakri::RunGuarded([&] { enumerator->MoveNext(); })),
                  &System::InvalidOperationException::s_Class)
            << c.change;
    }
}
