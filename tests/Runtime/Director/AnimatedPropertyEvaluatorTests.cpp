// The evaluator lives with the animation module; its tests need the script
// classes of the director tests, so they run here.

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
// A line from (0, from) to (1, to).
AnimationCurve Line(float from, float to)
{
    AnimationCurve curve;
    curve.InsertKey(AnimationCurve::Keyframe(0.0f, from, to - from, to - from));
    curve.InsertKey(AnimationCurve::Keyframe(1.0f, to, to - from, to - from));
    return curve;
}

FloatCurve Curve(const char* attribute, const AnimationCurve& curve)
{
    FloatCurve floatCurve;
    floatCurve.attribute = attribute;
    floatCurve.curve = curve;
    return floatCurve;
}

class AnimatedPropertyEvaluatorTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_Saved = GetIAnimation();
        SetIAnimation(&module);
    }
    void TearDown() override
    {
        SetIAnimation(m_Saved);
        DirectorTest::TearDown();
    }

    KinovaAnimation module;

private:
    IAnimation* m_Saved = nullptr;
};

TEST_F(AnimatedPropertyEvaluatorTest, OnlyCurvesThatBindBecomeEntriesInListOrder)
{
    FieldBehaviour* object = static_cast<FieldBehaviour*>(NewScriptingObject(&FieldBehaviour::s_Class));
    EXPECT_EQ(nullptr, module.CreateAnimatedPropertyEvaluator(nullptr, object));

    AnimationFloatCurves curves;
    AnimationCurve single;
    single.InsertKey(AnimationCurve::Keyframe(5.0f, 0.75f));
    curves.push_back(Curve("gain", Line(0.0f, 2.0f)));
    curves.push_back(Curve("count", Line(0.0f, 1.0f)));
    curves.push_back(Curve("missing", Line(0.0f, 1.0f)));
    curves.push_back(Curve("speed", single));
    curves.push_back(Curve("holder.inner", Line(0.0f, 1.0f)));
    AnimatedPropertyEvaluator* evaluator = module.CreateAnimatedPropertyEvaluator(&curves, object);
    ASSERT_NE(nullptr, evaluator);
    ASSERT_EQ(size_t(2), evaluator->GetEntries().size());
    EXPECT_EQ(Nakri::kTypeCodeR8, evaluator->GetEntries()[0]->binding.typeCode);
    EXPECT_EQ(Nakri::kTypeCodeR4, evaluator->GetEntries()[1]->binding.typeCode);

    // Each entry keeps its own curve.
    curves.clear();
    evaluator->Evaluate(0.5f, object);
    EXPECT_FLOAT_EQ(1.0f, static_cast<float>(object->gain));
    // A one-key curve gives its key whatever the time.
    EXPECT_EQ(0.75f, object->speed);
    EXPECT_EQ(0, object->count);

    module.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    AnimatedPropertyEvaluator* none = nullptr;
    module.DestroyAnimatedPropertyEvaluator(none);
    EXPECT_EQ(nullptr, none);

    // Nothing binds: an evaluator without entries, writing nothing.
    AnimationFloatCurves unbound;
    unbound.push_back(Curve("missing", Line(0.0f, 1.0f)));
    AnimatedPropertyEvaluator* empty = module.CreateAnimatedPropertyEvaluator(&unbound, object);
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->GetEntries().empty());
    empty->Evaluate(1.0f, object);
    module.DestroyAnimatedPropertyEvaluator(empty);
}

// In a pass the script playable's evaluator writes at the local time, before
// the script's "PrepareFrame" sees the fields; the playable destroys it.
TEST_F(AnimatedPropertyEvaluatorTest, AScriptPlayableWritesItsFieldsWhenPrepared)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewScriptPlayable(graph, &FieldBehaviour::s_Class);
    FieldBehaviour* object = static_cast<FieldBehaviour*>(ToManagedObject(playable.GetScriptObject().Resolve()));
    AnimationFloatCurves curves;
    curves.push_back(Curve("speed", Line(0.0f, 4.0f)));
    curves.push_back(Curve("active", Line(0.0f, 1.0f)));
    playable.SetAnimatedFieldEvaluator(module.CreateAnimatedPropertyEvaluator(&curves, object));
    NewScriptOutput(graph, &playable);
    graph.StepFrameId();
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.25);
    EXPECT_FLOAT_EQ(1.0f, object->speed);
    EXPECT_TRUE(object->active);

    // Paused: not prepared, nothing written.
    playable.SetPlayState(kPlayStatePaused);
    playable.SetTime(0.75);
    graph.StepFrameId();
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.25);
    EXPECT_FLOAT_EQ(1.0f, object->speed);

    DestroyNow(graph, playable);
}

// Counts its evaluations instead of writing.
struct Counting : AnimatedPropertyEvaluator
{
    void Evaluate(float, void*) override { ++s_Calls; }
    static inline int s_Calls = 0;
};

// A native playable has no object to write into: its evaluator is never
// run, and still destroyed with it.
TEST_F(AnimatedPropertyEvaluatorTest, ANativePlayableNeverEvaluatesButDestroysItsEvaluator)
{
    PlayableGraph& graph = NewGraph();
    Playable& native = NewPlayable(graph);
    Counting::s_Calls = 0;
    native.SetAnimatedFieldEvaluator(CORVA_NEW(Counting, kMemAnimation)());
    NewScriptOutput(graph, &native);
    graph.StepFrameId();
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.25);
    EXPECT_EQ(0, Counting::s_Calls);
    native.OnDestroy();
    EXPECT_EQ(nullptr, native.GetAnimatedFieldEvaluator());
}
} // namespace
} // namespace DirectorTests
