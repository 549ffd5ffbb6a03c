/*
 * Plays an animator along the whole route from a serialized level to a moving transform, with the
 * test in charge of the clock. The test builds a hierarchy and its animation assets in memory,
 * writes them to a level file, destroys the originals and loads the file as the first scene. From
 * then on each RunFrame moves a static clock and runs one player loop, and the test steers the
 * loaded controller by parameter hashes and compares its state, transition flag and spine
 * position.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/SceneManager/SceneTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/AnimatorAssetWriter.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
// A level written by the data builder's writer into the Data folder, loaded
// by the scene manager and played by whole player-loop frames at a clock
// the test moves.
class AnimatorPlayTest : public SceneTest::Fixture
{
protected:
    static void SetUpTestSuite() { AnimatorTests::EnsureAnimatorTestEngine(); }

    // The playing flag is saved before it is forced on, so that TearDown can put back the value
    // found here.
    void SetUp() override
    {
        SceneTest::Fixture::SetUp();
        CreateDirectorRuntime();
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        m_Time = static_cast<TimeManager*>(
            CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kManagerTimeManager, m_Time);
        // s_Now is static because the time source is a lambda without captures. It outlives a
        // test, so it goes back to 0 before ResetTime runs.
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->ResetTime(false);
        RegisterDefaultPlayerLoopCallbacks();
    }

    void TearDown() override
    {
        // The scenes go first, and the command queue is run next, so that graph work left by their
        // animators is done while the time source and the time manager are still in place.
        ResetScenes();
        GetDirectorRuntime()->ProcessGraphCommands();
        TimeManager::SetTimeSource(nullptr);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(m_Time);
        SetGamePlaying(m_WasPlaying);
        SceneTest::Fixture::TearDown();
    }

    static void RunFrame(double seconds)
    {
        s_Now += seconds;
        PlayerLoop();
    }

    // A one-second clip moving the local position of "Hips/Spine" along x
    // from `from` to `to`, sampled densely.
    static void GiveMotion(AnimationClip& clip, float from, float to, bool loop)
    {
        // The constant lives in the clip's own allocator, the same one BuildMuscleClip is given,
        // and the clip points at it before it is filled.
        void* memory = clip.GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
        ClipMuscleConstant& muscle = *new (memory) ClipMuscleConstant();
        clip.SetMuscleClip(&muscle, sizeof(ClipMuscleConstant));
        MuscleClipDescription description;
        // Three dense curves are x, y and z of one position, so a single binding covers them
        // below. At one sample a second the two rows of denseSamples lie one second apart: with
        // from = 0 and to = 2, x is 0.5 at 0.25 s.
        description.denseCurveCount = 3;
        description.sampleRate = 1.0f;
        description.denseSamples = {from, 0.0f, 0.0f, to, 0.0f, 0.0f};
        description.deltas = {{from, to}, {0.0f, 0.0f}, {0.0f, 0.0f}};
        ASSERT_TRUE(BuildMuscleClip(muscle, description, clip.GetClipAllocator()));
        muscle.m_LoopTime = loop;
        clip.GetBindingConstant().genericBindings.push_back(
            AnimationPlayableTests::TransformBinding(ComputeCrc32("Hips/Spine"), kinova::kBindPosition));
    }

    TimeManager* m_Time = nullptr;
    bool m_WasPlaying = false;
    static inline double s_Now = 0.0;
};

// The fixture's controller on a walker: Idle holds the spine at x = 0, Walk
// moves it from 0 to 2 each second, looping; Speed above 0.5 cross-fades to
// Walk over 0.25 s and Stop back to Idle.
TEST_F(AnimatorPlayTest, AnAnimatorLoadedFromTheDataFolderWalksItsControllersStates)
{
    BuildCrcTable();
    AnimatorAssetFixture fixture = MakeAnimatorAssetFixture();
    GiveMotion(*fixture.clips[0], 0.0f, 0.0f, false);
    GiveMotion(*fixture.clips[1], 0.0f, 2.0f, true);
    GameObject& walker = MakeGameObject("Walker");
    GameObject& hips = MakeGameObject("Hips", &walker);
    GameObject& spine = MakeGameObject("Spine", &hips);
    Animator* written = static_cast<Animator*>(AddComponent(walker, &TypeRecords::Animator));
    ASSERT_NE(nullptr, written);
    written->SetAvatarReference(fixture.avatar->GetInstanceID());
    written->SetControllerReference(fixture.controller->GetInstanceID());
    SerializedFileWriter level;
    int64_t next = 1;
    AddWithComponents(level, walker, next);
    AddWithComponents(level, hips, next);
    AddWithComponents(level, spine, next);
    AddAnimatorAssetFixture(level, fixture, 100);
    Write(level, "level0");
    // The originals must be gone before the load: the search below expects exactly one Animator,
    // and it has to be the one read from the file.
    DestroyObjectChecked(&walker);
    DestroyAnimatorAssetFixture(fixture);

    GetRuntimeSceneManager().CreateInitialScene();
    LogCapture capture;
    SceneRecord* scene = GetRuntimeSceneManager().LoadScene(
        "Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene);
    ASSERT_NE(nullptr, scene);
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::Animator, found, false);
    ASSERT_EQ(1u, found.size());
    Animator& animator = *static_cast<Animator*>(found[0]);
    ASSERT_NE(nullptr, static_cast<Avatar*>(animator.GetAvatarReference())) << capture.Text();
    ASSERT_NE(nullptr, static_cast<RuntimeAnimatorController*>(animator.GetControllerReference())) << capture.Text();
    Transform* spineTransform = animator.GetGameObject().GetTransformPtr()->FindRelativeTransformWithPath("Hips/Spine", false);
    ASSERT_NE(nullptr, spineTransform);
    // x = 5 is a value neither clip produces, so reading 0 later shows that Idle really wrote the
    // pose.
    spineTransform->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    auto x = [&] { return spineTransform->GetLocalPosition().x; };

    // The first frames start the clock; Idle writes its pose.
    RunFrame(0.0);
    RunFrame(0.125);
    auto* node = dynamic_cast<AnimatorControllerPlayable*>(animator.GetControllerPlayable());
    ASSERT_NE(nullptr, node) << capture.Text();
    const kinova::StateMachineMemory& base = *node->GetStateMachineMemory(0);
    EXPECT_EQ(0u, base.m_CurrentStateIndex);
    EXPECT_NEAR(x(), 0.0f, 1e-5f);

    // The step after the set starts the cross-fade with Walk at 0; half-way
    // through it the pose is half of Walk's; then Walk alone, whose loop
    // wraps after a second.
    EXPECT_EQ(AnimatorControllerPlayable::kParameterSuccess, node->SetFloat(ComputeCrc32("Speed"), 1.0f));
    struct Expected
    {
        bool inTransition;
        uint32_t state;
        float x;
    };
    // Frame 1 is 0.125 s into the 0.25 s fade: weight 0.5 times Walk's 2 * 0.125 = 0.25 gives
    // 0.125. Frame 2 ends the fade with Walk at 0.25 s, so x = 0.5. Frame 7 has Walk at 0.875 s
    // (1.75); frame 8 reaches 1 s and wraps to 0. The current state stays 0 until the fade is
    // over.
    const Expected frames[] = {
        {true, 0, 0.0f},   {true, 0, 0.5f * 2.0f * 0.125f}, {false, 1, 0.5f}, {false, 1, 0.75f},
        {false, 1, 1.0f},  {false, 1, 1.25f},               {false, 1, 1.5f}, {false, 1, 1.75f},
        {false, 1, 0.0f},  {false, 1, 0.25f},
    };
    for (size_t frame = 0; frame < std::size(frames); ++frame)
    {
        RunFrame(0.125);
        EXPECT_EQ(frames[frame].inTransition, base.m_InTransition) << frame;
        EXPECT_EQ(frames[frame].state, base.m_CurrentStateIndex) << frame;
        EXPECT_NEAR(frames[frame].x, x(), 1e-4f) << frame;
    }

    // A trigger takes it back to Idle.
    EXPECT_EQ(AnimatorControllerPlayable::kParameterSuccess, node->SetTrigger(ComputeCrc32("Stop")));
    // Four frames cover 0.5 s. Just the end state is checked, so the course of the change back is
    // left open.
    for (int frame = 0; frame < 4; ++frame)
        RunFrame(0.125);
    EXPECT_EQ(0u, base.m_CurrentStateIndex);
    EXPECT_NEAR(x(), 0.0f, 1e-4f);
    // Leaving out the first letter lets the search match both "Error" and "error" in the captured
    // log.
    EXPECT_EQ(std::string::npos, capture.Text().find("rror")) << capture.Text();
}
} // namespace
