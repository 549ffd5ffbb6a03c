/*
 * Pins down the engine's idea of null: a wrapper whose cached pointer is cleared compares equal to
 * null though the managed object still exists. The tests set that pointer by hand, first for
 * Object's equality operators and then for Ref, which applies the same rule when compared with
 * null but still reaches the managed object through the arrow.
 */
#include "Managed/CorvaEngine/Ref.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Ref;

// A Ref has to stay the size of a bare pointer and copyable as raw bytes, so that it can stand
// where a plain reference is stored.
static_assert(sizeof(Ref<Wrapped>) == sizeof(void*));
static_assert(std::is_trivially_copyable_v<Ref<Wrapped>>);
static_assert(std::is_trivially_copyable_v<Ref<System::String>>);

// Engine objects the tests bind by hand: the cached pointer is all that counts.
int s_EngineObject;

Wrapped* NewWrapper(bool alive)
{
    auto* wrapper = static_cast<Wrapped*>(Wrapped::StaticClass()->New());
    wrapper->m_CachedPtr.value = alive ? &s_EngineObject : nullptr;
    return wrapper;
}

TEST(EngineNull, ObjectEqualityTreatsGoneEngineObjectsAsNull)
{
    Wrapped* alive = NewWrapper(true);
    Wrapped* gone = NewWrapper(false);
    Wrapped* otherGone = NewWrapper(false);
    // Two different gone wrappers both equal null and yet not each other, so this equality is not
    // transitive.
    struct Case
    {
        CorvaEngine::Object* a;
        CorvaEngine::Object* b;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, true}, {alive, alive, true},     {alive, nullptr, false},
        {nullptr, alive, false},  {gone, nullptr, true},    {nullptr, gone, true},
        {gone, gone, true},       {gone, otherGone, false}, {alive, gone, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CorvaEngine::Object::op_Equality(c.a, c.b), c.equal) << (&c - cases);
        EXPECT_EQ(CorvaEngine::Object::op_Inequality(c.a, c.b), !c.equal) << (&c - cases);
    }
}

TEST(EngineNull, RefFollowsTheEngineNullRule)
{
    Wrapped* wrapper = NewWrapper(true);
    Ref<Wrapped> reference = wrapper;
    EXPECT_TRUE(reference);
    EXPECT_FALSE(reference == nullptr);
    EXPECT_TRUE(reference != nullptr);
    EXPECT_EQ(reference.operator->(), wrapper);

    // Destroyed: null for tests, still the same object for ->.
    wrapper->m_CachedPtr.value = nullptr;
    // Nothing was done to the Ref itself: it looks at the wrapper's pointer anew at each test.
    EXPECT_FALSE(reference);
    EXPECT_TRUE(reference == nullptr);
    EXPECT_TRUE(reference == Ref<Wrapped>());
    EXPECT_EQ(reference.operator->(), wrapper);

    // Not an engine object: plain null.
    Ref<System::String> text = System::String::New("x");
    EXPECT_TRUE(text);
    EXPECT_FALSE(Ref<System::String>());
}

TEST(EngineNull, ArrowOnANullRefRaisesNullReference)
{
    const Ref<Wrapped> reference;
    // RunGuarded turns the managed exception into a return value, null if nothing was raised.
    System::Exception* exception = Nakri::RunGuarded([&] { reference->GetID(); });
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace EngineApiTests
