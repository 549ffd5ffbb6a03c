#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Gradient.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Keyframe;

CorvaEngine::AnimationCurve* NewCurve(std::initializer_list<Keyframe> keys)
{
    auto* curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    auto* array =
        static_cast<Nakri::Array<Keyframe>*>(Nakri::NewArray(Nakri::ClassOf<Keyframe>::Get(), int32_t(keys.size())));
    int32_t i = 0;
    for (const Keyframe& key : keys)
        (*array)[i++] = key;
    curve->Construct(array);
    return curve;
}

::AnimationCurve& Native(CorvaEngine::AnimationCurve* curve)
{
    return *static_cast<::AnimationCurve*>(curve->m_Ptr.value);
}

TEST(AnimationCurve, InitCopiesTheKeysSortedByTimeAndEvaluateFollowsTheWrapModes)
{
    CorvaEngine::AnimationCurve* curve = NewCurve({Keyframe(1, 10), Keyframe(0, 0), Keyframe(2, 20)});
    ASSERT_NE(curve->m_Ptr.value, nullptr);
    const ::AnimationCurve& native = Native(curve);
    ASSERT_EQ(native.GetKeyCount(), 3);
    EXPECT_EQ(native.GetKey(0).time, 0);
    EXPECT_EQ(native.GetKey(1).time, 1);
    EXPECT_EQ(native.GetKey(2).time, 2);
    EXPECT_EQ(native.GetPreInfinity(), 2);
    EXPECT_EQ(native.GetPostInfinity(), 2);
    EXPECT_EQ(native.GetRotationOrder(), 4);

    // Clamped on both sides.
    EXPECT_FLOAT_EQ(curve->Evaluate(1), 10);
    EXPECT_FLOAT_EQ(curve->Evaluate(-5), 0);
    EXPECT_FLOAT_EQ(curve->Evaluate(9), 20);
    // Repeated after the last key.
    Native(curve).SetPostInfinity(1);
    EXPECT_FLOAT_EQ(curve->Evaluate(2.5f), curve->Evaluate(0.5f));

    // Freed, the field left as it was: the finalizer frees once.
    void* before = curve->m_Ptr.value;
    CorvaEngine::AnimationCurve::Finalize(curve);
    EXPECT_EQ(curve->m_Ptr.value, before);
    // Not freed again when the collector finalizes it.
    curve->m_Ptr.value = nullptr;
}

TEST(AnimationCurve, WithoutKeysOrCurve)
{
    auto* empty = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    empty->Construct();
    EXPECT_EQ(Native(empty).GetKeyCount(), 0);
    CorvaEngine::AnimationCurve::Finalize(empty);
    empty->m_Ptr.value = nullptr;

    auto* bare = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    const Raised raised = RaisedBy([&] { bare->Evaluate(0); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "GetRef");
    AnimationCurve_Cleanup(bare);
}

TEST(Gradient, InitMakesTheDefaultGradient)
{
    auto* gradient = static_cast<CorvaEngine::Gradient*>(CorvaEngine::Gradient::StaticClass()->New());
    gradient->Construct();
    ASSERT_NE(gradient->m_Ptr.value, nullptr);
    const ::Gradient defaults;
    const ::Gradient& native = *static_cast<::Gradient*>(gradient->m_Ptr.value);
    EXPECT_EQ(native.m_NumColorKeys, defaults.m_NumColorKeys);
    EXPECT_EQ(native.m_NumAlphaKeys, defaults.m_NumAlphaKeys);
    CorvaEngine::Gradient::Finalize(gradient);
    gradient->m_Ptr.value = nullptr;
}
} // namespace
} // namespace CorvaEngineTests
