/*
 * Checks how an animation curve reaches a property by name: GenerateBinding turns the name into an
 * attribute, BindValue turns that into a bound curve, and the float getter and setter then work
 * through the curve. The first tests use the renderer module's registered binding on a real
 * renderer, the later ones a local binding filled to capacity. The last test compares shader
 * property identifiers looked up from managed strings with the native ones, in a child process
 * because it starts the managed runtime.
 */
#include "Runtime/Player/GenericPropertyBinding.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// The standard CRC-32 of "m_ReceiveShadows".
constexpr uint32_t kReceiveShadowsCRC = 0x976279FFu;

class GenericPropertyBindingTest : public testing::Test
{
protected:
    // Runs once before the first test, since SetUp creates an engine object and needs the object
    // model for it.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }

    void SetUp() override
    {
        // A sprite renderer serves as the concrete object, while the binding is registered for its
        // base class Renderer.
        renderer = static_cast<Renderer*>(
            CreateObjectFromType(&TypeRecords::SpriteRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, renderer);
    }
    void TearDown() override { DestroySingleObject(renderer); }

    // The renderer module's binding, as the animation systems find it.
    static IAnimationBinding* RendererBinding() { return GetCustomAnimationBinding(kBindCustomGenericProperty); }

    Renderer* renderer = nullptr;
};

TEST_F(GenericPropertyBindingTest, TheRendererModuleBindsReceiveShadowsByItsCRC)
{
    IAnimationBinding* binding = RendererBinding();
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(&TypeRecords::Renderer, GetCustomAnimationBindingClass(kBindCustomGenericProperty));

    GenericBinding generic;
    generic.customType = kBindCustomGenericProperty;
    ASSERT_TRUE(binding->GenerateBinding("m_ReceiveShadows", false, generic));
    EXPECT_EQ(kReceiveShadowsCRC, generic.attribute);

    BoundCurve bound;
    EXPECT_EQ(&kAnimationFloatValueType, binding->BindValue(*renderer, generic, bound));
    // The renderer's one tested property sits in the first slot; the curve keeps this index, the
    // target and the attribute for later reads and writes.
    EXPECT_EQ(0, bound.index);
    EXPECT_EQ(renderer, bound.target);
    EXPECT_EQ(kReceiveShadowsCRC, bound.attribute);

    // Through the renderer's flag, both ways.
    renderer->SetReceiveShadows(true);
    EXPECT_EQ(1.0f, binding->GetFloatValue(bound));
    renderer->SetReceiveShadows(false);
    EXPECT_EQ(0.0f, binding->GetFloatValue(bound));
    struct Case
    {
        float value;
        bool receives;
    };
    // Read while the flag is off, so the value has that bit clear and can be compared with the
    // masked settings after each write.
    const uint32_t otherSettings = renderer->GetRendererSettings();
    // A float becomes a flag by its distance from zero, whatever the sign: 0.002 and -0.002 switch
    // it on, 0.0005 and -0.0009 leave it off. A plain test against 0 would fail the two small
    // values.
    for (const Case c : {Case{0.002f, true}, Case{0.0005f, false}, Case{-0.002f, true}, Case{0.0f, false},
                         Case{1.0f, true}, Case{-0.0009f, false}})
    {
        SCOPED_TRACE(c.value);
        binding->SetFloatValue(bound, c.value);
        EXPECT_EQ(c.receives, renderer->GetReceiveShadows());
        EXPECT_EQ(otherSettings, renderer->GetRendererSettings() & ~kReceiveShadowsBit) << "the other settings stay";
    }
}

TEST_F(GenericPropertyBindingTest, OtherNamesAndObjectReferenceCurvesAreRefused)
{
    IAnimationBinding* binding = RendererBinding();
    ASSERT_NE(nullptr, binding);
    // Near misses of the real name: another case, a trailing space, a shortened form. The match
    // has to be exact.
    for (const char* name : {"m_CastShadows", "m_receiveShadows", "m_ReceiveShadows ", "", "m_Receive"})
    {
        SCOPED_TRACE(name);
        GenericBinding generic;
        EXPECT_FALSE(binding->GenerateBinding(name, false, generic));
        EXPECT_EQ(0u, generic.attribute) << "a refused binding is left alone";
    }
    GenericBinding generic;
    EXPECT_FALSE(binding->GenerateBinding("m_ReceiveShadows", true, generic)) << "an object-reference curve";
    EXPECT_FALSE(binding->GenerateBinding(nullptr, false, generic));

    BoundCurve bound;
    // Each half spoils one thing: first the right attribute on an object-reference curve, then a
    // float curve with an attribute one too high.
    generic.attribute = kReceiveShadowsCRC;
    generic.isPPtrCurve = 1;
    EXPECT_EQ(nullptr, binding->BindValue(*renderer, generic, bound));
    generic.isPPtrCurve = 0;
    generic.attribute = kReceiveShadowsCRC + 1;
    EXPECT_EQ(nullptr, binding->BindValue(*renderer, generic, bound));
    // Neither refused call has touched the curve, so it still has the index that marks it as
    // unbound.
    EXPECT_EQ(-1, bound.index);
    EXPECT_EQ(0, binding->GetPPtrValue(bound));
}

// One slot for each of the sixteen properties and one for the refused seventeenth. The addresses
// also serve as the contexts passed at registration.
float g_Values[17];

// The slot is fixed by the template argument and the parameters are ignored, so the value that
// comes back shows which getter was called.
template <int N> float Get(Object&, const BoundCurve&)
{
    return g_Values[N];
}

template <int N> void Set(Object&, const BoundCurve&, float value)
{
    g_Values[N] = value;
}

// The comma fold registers from left to right, so property "pN" gets index N, which the test
// relies on when it checks bound.index.
template <int... N> void RegisterSixteen(GenericPropertyBinding& binding, std::integer_sequence<int, N...>)
{
    (binding.RegisterProperty(("p" + std::to_string(N)).c_str(), &g_Values[N], &Get<N>, &Set<N>), ...);
}

TEST_F(GenericPropertyBindingTest, SixteenPropertiesFitAndTheSeventeenthIsRefused)
{
    GenericPropertyBinding binding;
    RegisterSixteen(binding, std::make_integer_sequence<int, 16>());
    ASSERT_EQ(16u, binding.GetPropertyCount());
    {
        LogCapture capture;
        binding.RegisterProperty("p16", &g_Values[16], &Get<16>, &Set<16>);
        EXPECT_NE(std::string::npos, capture.Text().find("no room for property p16"));
    }
    EXPECT_EQ(16u, binding.GetPropertyCount());
    GenericBinding generic;
    // The refused property must not be reachable by name either.
    EXPECT_FALSE(binding.GenerateBinding("p16", false, generic));

    // Each name reaches its own entry, context, getter and setter.
    for (int n : {0, 7, 15})
    {
        SCOPED_TRACE(n);
        const std::string name = "p" + std::to_string(n);
        ASSERT_TRUE(binding.GenerateBinding(name.c_str(), false, generic));
        BoundCurve bound;
        // BindValue hands back the context given at registration, here the address of the slot.
        EXPECT_EQ(&g_Values[n], binding.BindValue(*renderer, generic, bound));
        EXPECT_EQ(n, bound.index);
        binding.SetFloatValue(bound, 2.5f + float(n));
        // Sums such as 2.5 + 15 = 17.5 are exact in a float, so comparing for equality is sound.
        EXPECT_EQ(2.5f + float(n), g_Values[n]);
        EXPECT_EQ(2.5f + float(n), binding.GetFloatValue(bound));
    }
    // Incomplete registrations are refused too.
    LogCapture capture;
    GenericPropertyBinding other;
    // Each of these calls lacks a name, a getter or a setter, and none of them may take up a slot.
    other.RegisterProperty(nullptr, nullptr, &Get<0>, &Set<0>);
    other.RegisterProperty("a", nullptr, nullptr, &Set<0>);
    other.RegisterProperty("a", nullptr, &Get<0>, nullptr);
    EXPECT_EQ(0u, other.GetPropertyCount());
}

TEST(PropertyNameToID, ManagedNamesGiveTheShaderPropertyIdentifier)
{
    // Done before the managed runtime starts, so a null name must be answered without it.
    EXPECT_EQ(-1, PropertyNameToID(nullptr));
    // The managed runtime, started in a child of its own.
    if (testing_child::DelegateToChild({}))
        return;
    ASSERT_TRUE(Nakri::Initialize("PropertyNameToID"));
    for (const char* name : {"_MainTex", "_PluginTestColor", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetShaderPropertyId(name), PropertyNameToID(CreateScriptingString(name)));
    }
    // Guards against a lookup that gives the same identifier for every name.
    EXPECT_NE(PropertyNameToID(CreateScriptingString("_A")), PropertyNameToID(CreateScriptingString("_B")));
}
} // namespace
