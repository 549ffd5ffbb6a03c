/*
 * Checks what the managed attribute helper reads from script classes, and how the native manager
 * passes its answers on. The first tests call the helper directly with managed types. The
 * fixture's tests go through the manager, which is asked with runtime classes and turns a raised
 * exception into a log entry and a default value.
 */
#include "Managed/CorvaEngine/AttributeHelperEngine.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Type.h"

#include <gtest/gtest.h>

#include <vector>

namespace ScriptingTests
{
namespace
{
using CorvaEngine::AttributeHelperEngine;

System::Type* TypeOf(const Nakri::ClassInfo* klass)
{
    return klass->GetSystemType();
}

std::vector<System::Type*> Elements(Nakri::Array<System::Type*>* array)
{
    // Null elements are kept, so a comparison covers the unused slots and the length as well.
    std::vector<System::Type*> elements;
    for (int32_t i = 0; i < System::Array::LengthOf(array); ++i)
        elements.push_back((*array)[i]);
    return elements;
}

TEST(AttributeHelperEngineTest, RequiredComponents)
{
    System::Type* calls = TypeOf(Calls::StaticClass());
    System::Type* base = TypeOf(Base::StaticClass());
    System::Type* derived = TypeOf(Derived::StaticClass());

    // Directly on MonoBehaviour with one requirement: the three slots as they are.
    Nakri::Array<System::Type*>* one =
        AttributeHelperEngine::GetRequiredComponents(TypeOf(OneRequirement::StaticClass()));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Elements(one), (std::vector<System::Type*>{calls, nullptr, nullptr}));

    EXPECT_EQ(Elements(AttributeHelperEngine::GetRequiredComponents(TypeOf(TwoRequirements::StaticClass()))),
              (std::vector<System::Type*>{calls, base, derived}));
    // Two elements and no null padding, unlike the three slots of the first case, with base ahead
    // of calls.
    EXPECT_EQ(Elements(AttributeHelperEngine::GetRequiredComponents(TypeOf(DerivedRequirement::StaticClass()))),
              (std::vector<System::Type*>{base, calls}));

    // Nothing required gives null and not an empty array; a null type gives the same.
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOf(Plain::StaticClass())), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(nullptr), nullptr);
}

TEST(AttributeHelperEngineTest, MostBasicTypeDisallowingMultipleInclusion)
{
    System::Type* b = TypeOf(SingleB::StaticClass());
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(b), b);
    // The answer for SingleC is SingleB and not SingleC itself, while SingleB above answers with
    // itself.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(SingleC::StaticClass())), b);
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(Plain::StaticClass())), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);
}

TEST(AttributeHelperEngineTest, EditModeAndExecutionOrder)
{
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(Edited::StaticClass())));
    // The two Child classes give the same answers as the classes they are named after: true here,
    // and -5 for the order below.
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(EditedChild::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(Plain::StaticClass())));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));

    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf(Ordered::StaticClass())), -5);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf(OrderedChild::StaticClass())), -5);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf(Plain::StaticClass())), 0);
    // Unlike the other questions, this one raises on a null type. RunGuarded returns the
    // exception, or null when the lambda ends normally.
    const System::Exception* raised =
        Nakri::RunGuarded([] { AttributeHelperEngine::GetDefaultExecutionOrderFor(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass());
}

TEST(AttributeHelperEngineTest, MonoBehaviourItselfIsNeverVisited)
{
    // Asking about MonoBehaviour gives what Plain gives in the tests above: null, null, false and
    // 0.
    System::Type* monoBehaviour = TypeOf(CorvaEngine::MonoBehaviour::StaticClass());
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(monoBehaviour), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(monoBehaviour), nullptr);
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(monoBehaviour));
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(monoBehaviour), 0);
}

// The members are built before SetUp and destroyed after TearDown, so the manager exists only
// while loaded does. log is declared ahead of loaded, so it is built before it and destroyed after
// it; keep that order.
class ManagedAttributeManagerTest : public testing::Test
{
protected:
    void SetUp() override { CreateManagedAttributeManager(); }
    void TearDown() override { DestroyManagedAttributeManager(); }

    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

TEST_F(ManagedAttributeManagerTest, AsksTheManagedHelper)
{
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(manager, nullptr);
    // Both the question and the answer are runtime classes here, where the helper takes and
    // returns System::Type objects.
    EXPECT_EQ(manager->GetParentTypeDisallowingMultipleInclusion(SingleC::StaticClass()), SingleB::StaticClass());
    EXPECT_EQ(manager->GetParentTypeDisallowingMultipleInclusion(Plain::StaticClass()), nullptr);
    System::Array* required = manager->GetRequiredComponents(TwoRequirements::StaticClass());
    ASSERT_NE(required, nullptr);
    // The length matches the calls, base and derived that the direct test gets for the same class.
    EXPECT_EQ(required->GetLength(), 3);
    EXPECT_EQ(manager->GetRequiredComponents(Plain::StaticClass()), nullptr);
    EXPECT_EQ(manager->GetDefaultExecutionOrderFor(Ordered::StaticClass()), -5);
}

TEST_F(ManagedAttributeManagerTest, RaisingQuestionGivesZeroAfterItsReport)
{
    // Entries from the set-up would spoil the count, so clearing makes the single entry below
    // belong to this one call.
    log.entries.clear();
    // 0 is also the answer for Plain when the helper is asked directly, so only the log entry
    // shows that this question failed.
    EXPECT_EQ(GetManagedAttributeManager()->GetDefaultExecutionOrderFor(nullptr), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].mode, kManagedExceptionLogMode);
    // A null class gives null for these two. The log was counted before them, so the count speaks
    // for the execution order question alone.
    EXPECT_EQ(GetManagedAttributeManager()->GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);
    EXPECT_EQ(GetManagedAttributeManager()->GetRequiredComponents(nullptr), nullptr);
}
} // namespace
} // namespace ScriptingTests
