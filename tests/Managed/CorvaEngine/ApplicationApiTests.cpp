#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Managed/CorvaEngine/SystemInfo.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/utsname.h>
#include <vector>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Application;
using CorvaEngineTests::RaisedBy;
using CorvaEngineTests::Text;

std::vector<std::string> s_Calls;

void MainHandler(System::Object*, System::String* message, System::String* stackTrace, CorvaEngine::LogType type)
{
    s_Calls.push_back("main " + Text(message) + " " + Text(stackTrace) + " " + std::to_string(int32_t(type)));
}

void ThreadedHandler(System::Object*, System::String* message, System::String*, CorvaEngine::LogType)
{
    s_Calls.push_back("threaded " + Text(message));
}

void RaisingHandler(System::Object*, System::String*, System::String*, CorvaEngine::LogType)
{
    s_Calls.push_back("raising");
    Nakri::RaiseArgumentException("handler failed");
}

void LowMemoryHandler(System::Object*)
{
    s_Calls.push_back("low memory");
}

void BeforeRenderHandler(System::Object*)
{
    s_Calls.push_back("before render");
}

bool EngineForwardsLogs()
{
    return EngineCallbacks::Get().log.IsRegistered(&ForwardLogEntryToScripts);
}

class ApplicationApiTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        s_Calls.clear();
        Application::s_LowMemory = nullptr;
        Application::s_LogCallbackHandler = nullptr;
        Application::s_LogCallbackHandlerThreaded = nullptr;
        Application::s_OnBeforeRender = nullptr;
        Application_SetLogCallbackDefined(ScriptingBool(false));
    }
    static void Call(bool mainThread)
    {
        Application::CallLogCallback(System::String::New("text"), System::String::New("stack"),
                                     CorvaEngine::LogType::Warning, mainThread);
    }
};

TEST_F(ApplicationApiTest, EachAddCombinesAndTellsTheEngineAndARemoveTellsNothing)
{
    Application::LogCallback* handler = Application::LogCallback::New(nullptr, &MainHandler);
    Application::add_logMessageReceived(handler);
    EXPECT_TRUE(EngineForwardsLogs());
    Application_SetLogCallbackDefined(ScriptingBool(false));
    Application::add_logMessageReceived(handler);
    EXPECT_TRUE(EngineForwardsLogs());
    ASSERT_NE(Application::s_LogCallbackHandler, nullptr);
    EXPECT_EQ(Application::s_LogCallbackHandler->GetInvocationCount(), 2);

    Application::remove_logMessageReceived(handler);
    ASSERT_NE(Application::s_LogCallbackHandler, nullptr);
    Call(true);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"main text stack 2"}));
    Application::remove_logMessageReceived(handler);
    EXPECT_EQ(Application::s_LogCallbackHandler, nullptr);
    // The engine keeps forwarding; the call then finds no handler.
    EXPECT_TRUE(EngineForwardsLogs());
    Call(true);
    EXPECT_EQ(s_Calls.size(), 1u);
}

TEST_F(ApplicationApiTest, ACombinationThatIsNoLogCallbackRaisesAndLeavesTheField)
{
    auto* other = reinterpret_cast<Application::LogCallback*>(
        Application::MemoryWarningCallback::New(nullptr, &LowMemoryHandler));
    const CorvaEngineTests::Raised raised = RaisedBy([&] { Application::add_logMessageReceived(other); });
    EXPECT_EQ(raised.klass, System::InvalidCastException::StaticClass());
    EXPECT_EQ(Application::s_LogCallbackHandler, nullptr);
    EXPECT_FALSE(EngineForwardsLogs());
}

TEST_F(ApplicationApiTest, TheMainThreadHandlerNeedsTheFlagAndTheThreadedOneDoesNot)
{
    Call(true);
    EXPECT_TRUE(s_Calls.empty());
    Application::s_LogCallbackHandler = Application::LogCallback::New(nullptr, &MainHandler);
    Application::s_LogCallbackHandlerThreaded = Application::LogCallback::New(nullptr, &ThreadedHandler);
    Call(true);
    Call(false);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"main text stack 2", "threaded text", "threaded text"}));
}

TEST_F(ApplicationApiTest, ARaisingHandlerStopsTheRestOfTheCall)
{
    Application::s_LogCallbackHandler = static_cast<Application::LogCallback*>(System::MulticastDelegate::Combine(
        Application::LogCallback::New(nullptr, &RaisingHandler), Application::LogCallback::New(nullptr, &MainHandler)));
    Application::s_LogCallbackHandlerThreaded = Application::LogCallback::New(nullptr, &ThreadedHandler);
    const CorvaEngineTests::Raised raised = RaisedBy([] { Call(true); });
    EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"raising"}));
}

TEST_F(ApplicationApiTest, LowMemoryAndBeforeRenderCallTheirHandlersWhenSet)
{
    Application::CallLowMemory();
    Application::InvokeOnBeforeRender();
    EXPECT_TRUE(s_Calls.empty());
    Application::s_LowMemory = Application::MemoryWarningCallback::New(nullptr, &LowMemoryHandler);
    Application::s_OnBeforeRender = CorvaEngine::Events::ListenerCallback::New(nullptr, &BeforeRenderHandler);
    Application::CallLowMemory();
    Application::InvokeOnBeforeRender();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"low memory", "before render"}));
}

TEST_F(ApplicationApiTest, LoadLevelReplacesTheScenesByName)
{
    std::vector<std::string>& loads = GetServiceRecord().sceneLoads;
    loads.clear();
    Application::LoadLevel(System::String::New("Forest"));
    EXPECT_EQ(loads, (std::vector<std::string>{"Forest -1 0 1"}));
}

TEST_F(ApplicationApiTest, TheInternalCallsReachTheEngine)
{
    EXPECT_FALSE(Application::get_isEditor());
    EXPECT_EQ(Application::get_platform(), 8);
    EXPECT_EQ(Text(Application::get_dataPath()), Text(Application_get_dataPath()));
    struct utsname host;
    ASSERT_EQ(uname(&host), 0);
    EXPECT_EQ(Text(CorvaEngine::SystemInfo::get_operatingSystem()), std::string(host.sysname) + " " + host.release);
    EXPECT_EQ(Text(CorvaEngine::SystemInfo::get_deviceModel()), host.machine);
}

class ManualOperation : public ::AsyncOperation
{
public:
    ManualOperation(MemLabel label, bool* destroyed) : ::AsyncOperation(label), m_Destroyed(destroyed) {}
    ~ManualOperation() override { *m_Destroyed = true; }
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.75f; }
    int32_t GetPriority() const override { return m_Priority; }
    void SetPriority(int32_t priority) override { m_Priority = priority; }

private:
    bool* m_Destroyed;
    int32_t m_Priority = 2;
};

TEST(AsyncOperationApi, MembersReachTheOperationAndTheFinalizerReleasesIt)
{
    bool destroyed = false;
    ManualOperation* native = CORVA_NEW(ManualOperation, kMemDefault)(kMemDefault, &destroyed);
    auto* operation = static_cast<CorvaEngine::AsyncOperation*>(CorvaEngine::AsyncOperation::StaticClass()->New());
    operation->m_Ptr.value = native;
    EXPECT_FALSE(operation->get_isDone());
    EXPECT_EQ(operation->get_progress(), 0.75f);
    operation->set_priority(-5);
    EXPECT_EQ(operation->get_priority(), 0);
    EXPECT_TRUE(operation->get_allowSceneActivation());
    CorvaEngine::AsyncOperation::Finalize(operation);
    EXPECT_TRUE(destroyed);

    operation->m_Ptr.value = nullptr;
    const CorvaEngineTests::Raised raised = RaisedBy([&] { operation->get_progress(); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "GetRef");
}
} // namespace
} // namespace EngineApiTests
