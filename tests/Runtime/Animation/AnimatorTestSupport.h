#pragma once

// Animators on hierarchies built in code, played by clip playables through
// animation outputs of a graph of the test's own, with the director runtime,
// the animation runtime and the time manager at a clock the test moves.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace AnimatorTests
{
using namespace AnimationPlayableTests;

inline uint32_t PathHash(const char* path)
{
    return ComputeCrc32(path);
}

// The animator's class hooks and the animation runtime, once a process.
inline void EnsureAnimatorTestEngine()
{
    AnimationTests::EnsureAnimationTestEngine();
    EnsureGameObjectTestEngine();
    static const bool started = []
    {
        ClassImplementation::Find(&TypeRecords::Animator)->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        InitializeAnimationRuntime();
        return true;
    }();
    (void)started;
}

class AnimatorTest : public AnimationPlayableTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimationPlayableTest::SetUpTestSuite();
        EnsureAnimatorTestEngine();
    }

    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
    }

    void TearDown() override
    {
        DestroyGameObjectsRootsFirst(m_Objects);
        GetDirectorRuntime()->ProcessGraphCommands();
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(m_Time);
        SetGamePlaying(m_WasPlaying);
        AnimationPlayableTest::TearDown();
    }

    GameObject& NewObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr(), false);
        return *gameObject;
    }

    // Root (with the animator) > A > B.
    Animator& NewAnimatorHierarchy()
    {
        root = &NewObject("Root");
        a = &NewObject("A", root);
        b = &NewObject("B", a);
        Animator* animator = static_cast<Animator*>(AddComponent(*root, &TypeRecords::Animator));
        EXPECT_NE(animator, nullptr);
        return *animator;
    }

    // A clip of one second moving the positions of A (x from 0 to 1) and of
    // A/B (y from 0 to 2).
    AnimationClip* MoveClip(const char* name = "Move")
    {
        return MakeClip(name,
                        {AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition),
                         AnimationPlayableTests::TransformBinding(PathHash("A/B"), kBindPosition)},
                        {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 2}, {0, 0}});
    }

    // A clip whose curves are all constant, with those values.
    AnimationClip* ConstantClip(const char* name, const std::vector<GenericBinding>& bindings,
                                const std::vector<float>& values)
    {
        AnimationClip& clip = NewClip(name);
        ClipMuscleConstant& muscle = AddMuscleClip(clip);
        MuscleClipDescription description;
        description.constants = values;
        for (float value : values)
            description.deltas.push_back(kinova::ValueDelta{value, value});
        EXPECT_TRUE(BuildMuscleClip(muscle, description, clip.GetClipAllocator()));
        for (const GenericBinding& binding : bindings)
            clip.GetBindingConstant().genericBindings.push_back(binding);
        return &clip;
    }

    // A second output on the test's graph, with the node as source, aimed
    // at the animator.
    AnimationPlayableOutput* Play(Animator& animator, Playable* node)
    {
        AnimationPlayableOutput* output = CreateAnimationOutput(*graph, "Extra");
        output->SetTarget(&animator);
        output->SetSourcePlayable(node);
        return output;
    }

    static void Frame(AnimationPlayableOutput* output)
    {
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    static Vector3f LocalPosition(GameObject* object) { return object->GetTransformPtr()->GetLocalPosition(); }

    GameObject* root = nullptr;
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    std::vector<int32_t> m_Objects;
    TimeManager* m_Time = nullptr;
    bool m_WasPlaying = false;
};
} // namespace AnimatorTests
