/*
 * Checks that a behaviour is registered with its managers exactly while its enabled flag is set
 * and its game object is active. A recording subclass turns the add and remove calls into
 * characters, so a string such as +-+ is the registration history in order. The fixture supplies a
 * game object and a detached behaviour, which a test attaches with AddComponentInternal when it
 * needs to. The last test covers how the flag is written, read and copied.
 */
#include "Runtime/Core/Behaviour.h"

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Records every registration change as '+' or '-'.
class RecordingBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    RecordingBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override
    {
        // Recorded before the callback runs, so a nested add made from onAdd would show up as a
        // second +.
        changes += '+';
        if (onAdd)
            onAdd();
    }
    void RemoveFromManager() override { changes += '-'; }

    std::string changes;
    std::function<void()> onAdd;
};

// Returns a behaviour that is enabled but attached to no game object; the caller has to attach or
// destroy it.
RecordingBehaviour* NewBehaviour()
{
    EnsureObjectModelStarted();
    return static_cast<RecordingBehaviour*>(
        Object::AllocateInstanceID(ProduceObject<RecordingBehaviour>(kMemBaseObject, kCreateObjectDefault)));
}

class BehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        gameObject = CreateGameObject("Ship", nullptr);
        behaviour = NewBehaviour();
    }
    void TearDown() override
    {
        // An attached behaviour is destroyed along with its game object, so a detached one needs
        // its own call.
        if (behaviour->GetGameObjectPtr() == nullptr)
            DestroySingleObject(behaviour);
        DestroyObjectChecked(gameObject);
    }

    GameObject* gameObject = nullptr;
    RecordingBehaviour* behaviour = nullptr;
};

TEST_F(BehaviourTest, AddedExactlyWhileEnabledAndActive)
{
    EXPECT_TRUE(behaviour->IsBehaviour());
    EXPECT_TRUE(behaviour->GetEnabled());
    gameObject->AddComponentInternal(behaviour);
    EXPECT_EQ("+", behaviour->changes);
    EXPECT_TRUE(behaviour->IsAddedToManager());

    // The changes field holds the whole history up to the step, not what the step adds, so a
    // repeated string means that the step must cause no call.
    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* changes;
    };
    const Step steps[] = {
        {"disable", [&] { behaviour->SetEnabled(false); }, "+-"},
        {"disable again", [&] { behaviour->SetEnabled(false); }, "+-"},
        {"deactivate", [&] { gameObject->SetActive(false); }, "+-"},
        // Enabling under an inactive game object only sets the flag.
        {"enable while inactive", [&] { behaviour->SetEnabled(true); }, "+-"},
        {"activate", [&] { gameObject->SetActive(true); }, "+-+"},
        {"deactivate", [&] { gameObject->SetActive(false); }, "+-+-"},
        {"activate", [&] { gameObject->SetActive(true); }, "+-+-+"},
        {"enable again", [&] { behaviour->SetEnabled(true); }, "+-+-+"},
        {"reload", [&] { behaviour->AfterLoad(0); }, "+-+-+"},
    };
    for (const Step& step : steps)
    {
        step.action();
        EXPECT_EQ(step.changes, behaviour->changes) << step.what;
        EXPECT_EQ(behaviour->GetEnabled() && gameObject->IsActive(), behaviour->IsAddedToManager()) << step.what;
    }
}

TEST_F(BehaviourTest, SetEnabledWithTheCurrentValueDoesNothing)
{
    gameObject->AddComponentInternal(behaviour);
    // Taken out of its managers behind the enabled flag's back.
    behaviour->Deactivate(kNormalDeactivate);
    EXPECT_EQ("+-", behaviour->changes);
    // Deactivate leaves the enabled flag at true, so the SetEnabled(true) that follows finds its
    // value unchanged and registers nothing. This repeated Deactivate must add no second minus.
    behaviour->Deactivate(kNormalDeactivate);
    behaviour->SetEnabled(true);
    EXPECT_EQ("+-", behaviour->changes);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // The next evaluation restores the invariant.
    behaviour->UpdateEnabledState(gameObject->IsActive());
    EXPECT_EQ("+-+", behaviour->changes);
}

TEST_F(BehaviourTest, DetachedBehaviourIsNeverAdded)
{
    // Switching off first makes the next call a real change of the flag and not one that is
    // skipped.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    behaviour->AfterLoad(0);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ("", behaviour->changes);
}

TEST_F(BehaviourTest, ReentrantEvaluationFromTheAddSeesTheNewState)
{
    int nested = 0;
    behaviour->onAdd = [&]
    {
        ++nested;
        // The behaviour must already count as added when AddToManager runs; otherwise this
        // evaluation would add it again and the callback would recurse.
        behaviour->UpdateEnabledState(true);
        behaviour->SetEnabled(true);
    };
    gameObject->AddComponentInternal(behaviour);
    EXPECT_EQ(1, nested);
    EXPECT_EQ("+", behaviour->changes);
}

TEST_F(BehaviourTest, DestroyingTheComponentRemovesIt)
{
    gameObject->AddComponentInternal(behaviour);
    std::string seen;
    // The destroy path deactivates the component before it goes.
    struct Watch
    {
        static void OnDestroy(void* userData, Object* sender, int32_t)
        {
            *static_cast<std::string*>(userData) = static_cast<RecordingBehaviour*>(sender)->changes;
        }
    };
    // The callback copies the history out, because the string is gone with the object once the
    // destroy call returns.
    AddObjectEventCallback(behaviour, &Watch::OnDestroy, &seen);
    DestroyObjectChecked(behaviour);
    EXPECT_EQ("+-", seen);
    // TearDown reads this pointer, so the destroyed object is replaced by a new detached one.
    behaviour = NewBehaviour();
}
TEST_F(BehaviourTest, EnabledIsSerializedAfterTheComponentsFields)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    behaviour->VirtualTransfer(builder);
    const std::vector<std::string> lines = DescribeTypeTree(*behaviour);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Base: MonoBehaviour", lines.front());
    EXPECT_EQ("  m_GameObject: PPtr<GameObject>", lines[1]);
    EXPECT_EQ("  m_Enabled: UInt8 (aligned)", lines.back());
    const TypeTreeNode& enabled = tree.GetNodes()[tree.GetNodes().size() - 1];
    EXPECT_EQ(1, enabled.m_ByteSize);
    // The alignment flag is masked out because the description above already shows it as
    // (aligned).
    EXPECT_EQ(0x101u, enabled.m_MetaFlag & ~kAlignBytesFlag);

    // Detached: a null reference (12 bytes), then the flag padded to 4.
    behaviour->SetEnabled(false);
    dynamic_array<uint8_t> bytes = WriteObjectFields(*behaviour);
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(0, bytes[12]);
    // The copy starts enabled, so a false afterwards must come from the bytes: 12 for the
    // reference, 1 for the flag, 3 of padding.
    RecordingBehaviour* copy = NewBehaviour();
    ASSERT_TRUE(copy->GetEnabled());
    ReadObjectFields<BinaryStreamReader>(*copy, bytes, kNoTransferOptions);
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ("", copy->changes);

    behaviour->SetEnabled(true);
    RecordingBehaviour* converted = NewBehaviour();
    converted->SetEnabled(false);
    CopyObjectConverted(*behaviour, *converted);
    EXPECT_TRUE(converted->GetEnabled());
    DestroySingleObject(copy);
    DestroySingleObject(converted);
}
} // namespace
