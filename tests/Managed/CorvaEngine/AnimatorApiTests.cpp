#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Managed/CorvaEngine/StateMachineBehaviour.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace EngineApiTests
{
namespace
{
class AnimatorApiTest : public testing::Test
{
protected:
    AnimatorApiTest() : m_Mono({kCorvaEngineImageName}) {}

    static const Nakri::ClassInfo* Find(const char* nameSpace, const char* name)
    {
        return FindScriptingClassInAssembly(kCorvaEngineImageName, nameSpace, name);
    }

private:
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;
};

std::vector<std::string> ParameterTypeNames(const Nakri::MethodInfo& method)
{
    std::vector<std::string> names;
    for (const Nakri::ParameterType& parameter : method.GetParameters())
        names.push_back(parameter.type->GetTypeName() + (parameter.byRef ? "&" : ""));
    return names;
}

TEST_F(AnimatorApiTest, TheWrappersAreFoundByNameUnderTheirEngineBases)
{
    struct Case
    {
        const char* name;
        const char* base;
    };
    const Case cases[] = {
        {"Animator", "Behaviour"},
        {"RuntimeAnimatorController", "Object"},
        {"AvatarMask", "Object"},
        {"StateMachineBehaviour", "ScriptableObject"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Nakri::ClassInfo* klass = Find("CorvaEngine", c.name);
        ASSERT_NE(klass, nullptr);
        ASSERT_NE(klass->GetParent(), nullptr);
        EXPECT_STREQ(klass->GetParent()->GetName(), c.base);
        EXPECT_FALSE(klass->IsValueType());
    }
    EXPECT_TRUE(Find("CorvaEngine", "StateMachineBehaviour")->IsAbstract());
    const Nakri::ClassInfo* controller = Find("CorvaEngine.Animations", "AnimatorControllerPlayable");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsValueType());
    EXPECT_EQ(controller->GetElementSize(), 16u);
}

// The animator finds the overrides by name and parameter count: the five
// state hooks with and without the controller playable, the two
// state-machine hooks likewise.
TEST_F(AnimatorApiTest, StateMachineBehaviourHasFourteenOverridableEmptyHooks)
{
    const Nakri::ClassInfo* klass = Find("CorvaEngine", "StateMachineBehaviour");
    ASSERT_NE(klass, nullptr);
    const std::vector<std::string> state = {"CorvaEngine.Animator", "CorvaEngine.AnimatorStateInfo", "System.Int32"};
    const std::vector<std::string> machine = {"CorvaEngine.Animator", "System.Int32"};
    const std::string controller = "CorvaEngine.Animations.AnimatorControllerPlayable";
    struct Hook
    {
        const char* name;
        const std::vector<std::string>* parameters;
    };
    const Hook hooks[] = {{"OnStateEnter", &state},        {"OnStateExit", &state}, {"OnStateUpdate", &state},
                          {"OnStateMove", &state},         {"OnStateIK", &state},   {"OnStateMachineEnter", &machine},
                          {"OnStateMachineExit", &machine}};
    int32_t found = 0;
    for (const Hook& hook : hooks)
    {
        for (bool withController : {false, true})
        {
            SCOPED_TRACE(std::string(hook.name) + (withController ? " with the controller" : ""));
            std::vector<std::string> expected = *hook.parameters;
            if (withController)
                expected.push_back(controller);
            const Nakri::MethodInfo* method = FindScriptingMethod(klass, hook.name, int32_t(expected.size()));
            ASSERT_NE(method, nullptr);
            EXPECT_EQ(ParameterTypeNames(*method), expected);
            EXPECT_TRUE(method->IsVirtual());
            EXPECT_FALSE(method->IsStatic());
            EXPECT_STREQ(method->GetReturnType()->GetName(), "Void");
            ++found;
        }
    }
    size_t registered = 0;
    for (const Nakri::MethodInfo* method : klass->GetMethods())
        registered += std::strncmp(method->GetName(), "OnState", 7) == 0 ? 1 : 0;
    EXPECT_EQ(registered, size_t(found));
}

uint32_t ZlibCrc32(const std::string& bytes)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

TEST_F(AnimatorApiTest, StringToHashIsZlibsCrc32OfTheUtf8Bytes)
{
    const char* const texts[] = {"", "abc", "Base Layer.Run", "Speed", "\xC3\xA9t\xC3\xA9", "\xE6\xAD\xA9\xE3\x81\x8F"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(uint32_t(CorvaEngine::Animator::StringToHash(System::String::New(text))), ZlibCrc32(text));
        EXPECT_EQ(uint32_t(CorvaEngine::Animations::AnimatorControllerPlayable::StringToHash(System::String::New(text))),
                  ZlibCrc32(text));
    }
    EXPECT_EQ(CorvaEngine::Animator::StringToHash(System::String::New("")), 0);
    EXPECT_EQ(CorvaEngine::Animator::StringToHash(nullptr), 0);
    EXPECT_EQ(CorvaEngine::Animations::AnimatorControllerPlayable::StringToHash(nullptr), 0);
}
} // namespace
} // namespace EngineApiTests
