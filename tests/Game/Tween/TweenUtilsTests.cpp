#include "Game/Tween/TweenUtils.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "tests/Game/Tween/TweenTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using CorvaEngine::Color;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
using TweenEngine::TweenUtils;
using TweenTests::DerivedTarget;
using TweenTests::FloatGetter;
using TweenTests::FloatSetter;
using TweenTests::PropertyTarget;

namespace
{
struct LerpCase
{
    float fraction;
    Vector4 expected;
};

// start (1, 2, 3, 4), change (4, -8, 2, -1): exact in float.
constexpr LerpCase kCases[] = {
    {0.0f, {1.0f, 2.0f, 3.0f, 4.0f}},   {1.0f, {5.0f, -6.0f, 5.0f, 3.0f}},   {0.5f, {3.0f, -2.0f, 4.0f, 3.5f}},
    {1.5f, {7.0f, -10.0f, 6.0f, 2.5f}}, {-0.25f, {0.0f, 4.0f, 2.5f, 4.25f}},
};
} // namespace

TEST(TweenUtils, UnclampedLerpPassesOvershootThrough)
{
    for (const LerpCase& c : kCases)
    {
        SCOPED_TRACE(c.fraction);
        const Vector4 v4 = TweenUtils::UnclampedLerp(Vector4(1, 2, 3, 4), Vector4(4, -8, 2, -1), c.fraction);
        EXPECT_TRUE(v4.x == c.expected.x && v4.y == c.expected.y && v4.z == c.expected.z && v4.w == c.expected.w);
        const Vector3 v3 = TweenUtils::UnclampedLerp(Vector3(1, 2, 3), Vector3(4, -8, 2), c.fraction);
        EXPECT_TRUE(v3.ComponentsEqual(Vector3(c.expected.x, c.expected.y, c.expected.z)));
        const Color color = TweenUtils::UnclampedLerp(Color(1, 2, 3, 4), Color(4, -8, 2, -1), c.fraction);
        EXPECT_TRUE(color.r == c.expected.x && color.g == c.expected.y && color.b == c.expected.z &&
                    color.a == c.expected.w);
    }
}

namespace
{
System::String* Text(const char* text)
{
    return text != nullptr ? System::String::New(text) : nullptr;
}

template <class T> T* NewObject()
{
    return static_cast<T*>(T::s_Class.New());
}

// The class of what body raised; null when it raised nothing.
template <class Body> const Nakri::ClassInfo* RaisedClass(Body&& body)
{
    System::Exception* raised = Nakri::RunGuarded(std::forward<Body>(body));
    return raised != nullptr ? raised->GetClass() : nullptr;
}
} // namespace

TEST(TweenUtils, MissingPropertyLogsOneLineAndGivesNull)
{
    // Letter case counts, and non-public properties are not found.
    for (const char* name : {"opacity", "Alpha", "ALPHA", "secret", ""})
    {
        for (const bool setter : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (setter ? " setter" : " getter"));
            PropertyTarget* target = NewObject<PropertyTarget>();
            ScriptingTests::LogEntries log;
            System::MulticastDelegate* made = nullptr;
            ASSERT_EQ(Nakri::RunGuarded(
                          [&]
                          {
                              if (setter)
                                  made = TweenUtils::CreatePropertySetter<FloatSetter>(target, Text(name));
                              else
                                  made = TweenUtils::CreatePropertyGetter<FloatGetter>(target, Text(name));
                          }),
                      nullptr);
            EXPECT_EQ(made, nullptr);
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].message, std::string(TweenUtils::kMissingPropertyText) + name);
        }
    }
}

TEST(TweenUtils, AccessorDelegatesReadAndWriteTheirOwnTarget)
{
    for (const bool derived : {false, true})
    {
        SCOPED_TRACE(derived ? "inherited property" : "own property");
        PropertyTarget* target = derived ? NewObject<DerivedTarget>() : NewObject<PropertyTarget>();
        PropertyTarget* other = NewObject<PropertyTarget>();
        target->alpha = 0.25f;
        other->alpha = 4.0f;
        ScriptingTests::LogEntries log;
        ASSERT_EQ(Nakri::RunGuarded(
                      [&]
                      {
                          FloatGetter* getter = TweenUtils::CreatePropertyGetter<FloatGetter>(target, Text("alpha"));
                          FloatSetter* setter = TweenUtils::CreatePropertySetter<FloatSetter>(target, Text("alpha"));
                          ASSERT_NE(getter, nullptr);
                          ASSERT_NE(setter, nullptr);
                          EXPECT_EQ(getter->GetTarget(), target);
                          EXPECT_EQ(setter->GetTarget(), target);
                          EXPECT_EQ(getter->Invoke(), 0.25f);
                          setter->Invoke(-3.5f);
                          EXPECT_EQ(target->alpha, -3.5f);
                          EXPECT_EQ(getter->Invoke(), -3.5f);
                      }),
                  nullptr);
        EXPECT_EQ(other->alpha, 4.0f);
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST(TweenUtils, AccessorThatIsMissingOrDoesNotFitRaises)
{
    PropertyTarget* target = NewObject<PropertyTarget>();
    const struct
    {
        const char* name;
        bool setter;
        const Nakri::ClassInfo* raised;
    } cases[] = {
        // Read-only: the getter works, the setter maker gets no accessor.
        {"width", false, nullptr},
        {"width", true, System::ArgumentNullException::StaticClass()},
        // Write-only: the other way round.
        {"depth", true, nullptr},
        {"depth", false, System::ArgumentNullException::StaticClass()},
        // An int property does not fit the float delegates.
        {"count", false, System::ArgumentException::StaticClass()},
        {"count", true, System::ArgumentException::StaticClass()},
        // The class library's own check of the name.
        {nullptr, false, System::ArgumentNullException::StaticClass()},
        {nullptr, true, System::ArgumentNullException::StaticClass()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)") + (c.setter ? " setter" : " getter"));
        ScriptingTests::LogEntries log;
        System::MulticastDelegate* made = nullptr;
        EXPECT_EQ(RaisedClass(
                      [&]
                      {
                          if (c.setter)
                              made = TweenUtils::CreatePropertySetter<FloatSetter>(target, Text(c.name));
                          else
                              made = TweenUtils::CreatePropertyGetter<FloatGetter>(target, Text(c.name));
                      }),
                  c.raised);
        EXPECT_EQ(made != nullptr, c.raised == nullptr);
        EXPECT_TRUE(log.entries.empty());
    }
    float width = 0.0f;
    ASSERT_EQ(Nakri::RunGuarded(
                  [&] { width = TweenUtils::CreatePropertyGetter<FloatGetter>(target, Text("width"))->Invoke(); }),
              nullptr);
    EXPECT_EQ(width, 12.5f);
    ASSERT_EQ(
        Nakri::RunGuarded([&] { TweenUtils::CreatePropertySetter<FloatSetter>(target, Text("depth"))->Invoke(7.0f); }),
        nullptr);
    EXPECT_EQ(target->depth, 7.0f);
}

TEST(TweenUtils, NullTargetRaisesNullReference)
{
    EXPECT_EQ(RaisedClass([] { TweenUtils::CreatePropertyGetter<FloatGetter>(nullptr, Text("alpha")); }),
              System::NullReferenceException::StaticClass());
    EXPECT_EQ(RaisedClass([] { TweenUtils::CreatePropertySetter<FloatSetter>(nullptr, Text("alpha")); }),
              System::NullReferenceException::StaticClass());
}
