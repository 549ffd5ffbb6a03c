// Script playables under a script output, played through the player loop
// frame by frame.

#include "tests/Runtime/Director/DirectorLoopTestSupport.h"

namespace DirectorTests
{
namespace
{
using ScriptPlayableLoopTest = DirectorLoopTest;

std::vector<std::string> Each(std::initializer_list<const char*> methods, std::initializer_list<int> labels)
{
    std::vector<std::string> out;
    for (int label : labels)
        for (const char* method : methods)
            out.push_back(std::to_string(label) + ":" + method);
    return out;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// mixer (1) <- clip (2), mixer <- clip (3), played for 60 frames of 1/60 s,
// stopped, destroyed.
TEST_F(ScriptPlayableLoopTest, SixtyFramesOfScriptPlayablesDeliverTheirCallbacksInOrder)
{
    PlayableGraph* graph = CreatePlayableGraph(*runtime);
    Playable& mixer = NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 1);
    Playable& left = NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 2);
    Playable& right = NewScriptPlayable(*graph, &RecordingBehaviour::s_Class, 3);
    ASSERT_TRUE(Connect(&left, &mixer, 0, -1));
    ASSERT_TRUE(Connect(&right, &mixer, 0, -1));
    mixer.SetInputWeight(0, 0.75f);
    mixer.SetInputWeight(1, 0.25f);
    NewScriptOutput(*graph, &mixer);
    graph->SetTimeSource(kGraphScaledTime);
    graph->Play();

    std::vector<double> rootTimes;
    for (int frame = 0; frame < 60; ++frame)
    {
        Frame();
        rootTimes.push_back(mixer.GetTime());
    }
    graph->Stop();
    Frame();
    DestroyGraph(GetGraphHandle(*graph));
    Frame();

    // Written out: the start pass in the first frame's stage 2 (its commands
    // first), then each frame's prepare walk at stage 2 and the script
    // output's ProcessFrame walk right after it; the stop pass and the
    // destroy in the frames after.
    std::vector<std::string> expected = Each({"OnGraphStart", "OnBehaviourPlay"}, {1, 2, 3});
    for (int frame = 0; frame < 60; ++frame)
    {
        Append(expected, Each({"PrepareFrame"}, {1, 2, 3}));
        Append(expected, Each({"ProcessFrame"}, {1, 2, 3}));
    }
    Append(expected, Each({"OnBehaviourPause", "OnGraphStop"}, {1, 2, 3}));
    Append(expected, Each({"OnPlayableDestroy"}, {1, 2, 3}));
    EXPECT_EQ(expected, DeliveryLog());

    // The frames as the scripts saw them.
    int prepared = 0;
    for (const Delivery& delivery : Deliveries())
    {
        if (delivery.method != "PrepareFrame")
            continue;
        EXPECT_NEAR(1.0 / 60.0, delivery.frame.m_DeltaTime, 1e-6);
        const float weights[] = {1.0f, 0.75f, 0.25f};
        EXPECT_EQ(weights[delivery.label - 1], delivery.frame.m_EffectiveWeight);
        EXPECT_EQ(0, delivery.frame.m_Flags);
        ++prepared;
    }
    EXPECT_EQ(180, prepared);
    EXPECT_NEAR(1.0, rootTimes.back(), 1e-5);
    for (size_t i = 1; i < rootTimes.size(); ++i)
        EXPECT_GT(rootTimes[i], rootTimes[i - 1]);
    EXPECT_TRUE(runtime->GetPlayingGraphs().empty());
    EXPECT_TRUE(runtime->GetIdleGraphs().empty());
}
} // namespace
} // namespace DirectorTests
