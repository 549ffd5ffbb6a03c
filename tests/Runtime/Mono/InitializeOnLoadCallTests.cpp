// The start-up methods the build records, called through the script
// manager's lookup and invocation.
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
// Fixture around a hand-built record whose tables refer to one another by index: a method entry
// holds a class index, and a class entry holds an assembly and a namespace index. The
// execution-order lists hold positions in the method table, so the tests name methods by the
// numbers noted in the constructor. Append new entries at the end, since one put in the middle
// would shift those numbers.
class InitializeOnLoadTest : public testing::Test
{
protected:
    InitializeOnLoadTest()
    {
        // The call list is static and outlives a fixture, so calls from an earlier test would
        // otherwise be counted here.
        StartupHooks::s_Calls.clear();
        manager = NewTestObject<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames.push_back(core::string(kTestImageName));
        manager->m_AssemblyNames.push_back(core::string("Missing.dll"));
        manager->m_NamespaceNames.push_back(core::string("Tests"));
        AddClass(0, "StartupHooks");    // class 0
        AddClass(1, "StartupHooks");    // class 1: no such assembly
        AddClass(0, "NoSuchClass");     // class 2
        // The namespace list has one entry, index 0, so 5 lies past its end while the assembly
        // index and class name are valid.
        AddClass(0, "StartupHooks", 5); // class 3: namespace outside its list
        AddMethod(0, "First");          // method 0
        AddMethod(0, "Second");         // method 1
        AddMethod(0, "Raise");          // method 2
        AddMethod(1, "First");          // method 3: missing assembly
        AddMethod(2, "First");          // method 4: missing class
        AddMethod(0, "NoSuchMethod");   // method 5
        AddMethod(9, "First");          // method 6: class outside its list
        AddMethod(3, "First");          // method 7
    }
    // The body runs before the members are destroyed, so the record goes away while the script
    // manager is still loaded.
    ~InitializeOnLoadTest() override { DestroySingleObject(manager); }

    // The indexes are stored unchecked, which lets the constructor build broken entries. The
    // default namespace 0 is "Tests".
    void AddClass(int32_t assembly, const char* name, int32_t nameSpace = 0)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = nameSpace;
        info.m_ClassName = name;
        manager->m_ClassInfos.push_back(info);
    }
    void AddMethod(int32_t klass, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = klass;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
    }
    // Replaces the whole list. Order and duplicates are kept, and both matter to the walk.
    static void Set(dynamic_array<int32_t>& list, std::initializer_list<int32_t> values)
    {
        list.assign(values.begin(), values.end());
    }

    // What the walk reported: the class cache's reports of engine classes
    // this build lacks are not its business.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> reports;
        // Searching from position 0 backwards matches a prefix only, so a message with these words
        // further in is still returned.
        for (const LogEntries::Entry& entry : log.entries)
            if (entry.message.rfind("Unable to find ", 0) != 0)
                reports.push_back(entry.message);
        return reports;
    }

    // Declared before the loaded manager, so it is in place while the assemblies load and is
    // destroyed after them.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
    RuntimeInitializeOnLoadManager* manager;
};

TEST_F(InitializeOnLoadTest, TheEngineListRunsBeforeTheGameListAndAMethodInBothRunsTwice)
{
    // With true the walk takes the two "before" lists: {1, 0} gives Second, First and the game's
    // {0} adds First again.
    Set(manager->m_BeforeCorvaMethodExecutionOrders, {1, 0});
    Set(manager->m_BeforeMethodExecutionOrders, {0});
    Set(manager->m_AfterCorvaMethodExecutionOrders, {0});
    Set(manager->m_AfterMethodExecutionOrders, {1, 1});
    ExecuteInitializeOnLoad(manager, true);
    EXPECT_EQ((std::vector<std::string>{"Second", "First", "First"}), StartupHooks::s_Calls);
    // Cleared so that the next expectation sees the "after" lists alone: {0} gives First, then {1,
    // 1} gives Second twice, as repeats within one list are kept too.
    StartupHooks::s_Calls.clear();
    ExecuteInitializeOnLoad(manager, false);
    EXPECT_EQ((std::vector<std::string>{"First", "Second", "Second"}), StartupHooks::s_Calls);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(InitializeOnLoadTest, MissingClassesAndMethodsAreSkippedSilently)
{
    // Methods 3, 4 and 5 fail at the assembly, the class and the method name in turn. The valid 1
    // comes last to show that the walk gets past all three.
    Set(manager->m_BeforeMethodExecutionOrders, {3, 4, 5, 1});
    ExecuteInitializeOnLoad(manager, true);
    EXPECT_EQ(std::vector<std::string>{"Second"}, StartupHooks::s_Calls);
    EXPECT_TRUE(Reports().empty()) << log.Console();
}

TEST_F(InitializeOnLoadTest, EntriesPointingOutsideTheirListsAreSkippedWithAnError)
{
    // A method index, a class index and a namespace index outside their lists.
    Set(manager->m_BeforeCorvaMethodExecutionOrders, {42, -1});
    // The method table ends at 7, so 42 and -1 miss it. Method 6 names class 9 of a table ending
    // at 3, and method 7 reaches class 3 with its namespace 5. That makes four reports, and only
    // the final 0 runs.
    Set(manager->m_BeforeMethodExecutionOrders, {6, 7, 0});
    ExecuteInitializeOnLoad(manager, true);
    EXPECT_EQ(std::vector<std::string>{"First"}, StartupHooks::s_Calls);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(4u, reports.size()) << log.Console();
    for (const std::string& report : reports)
        EXPECT_NE(std::string::npos, report.find("points outside the lists of its record")) << report;
}

TEST_F(InitializeOnLoadTest, AnExceptionIsLoggedAndTheWalkGoesOn)
{
    // Raise is recorded in the call list although it throws, and Second still follows it.
    Set(manager->m_AfterMethodExecutionOrders, {2, 1});
    ExecuteInitializeOnLoad(manager, false);
    EXPECT_EQ((std::vector<std::string>{"Raise", "Second"}), StartupHooks::s_Calls);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(1u, reports.size()) << log.Console();
    EXPECT_NE(std::string::npos, reports[0].find("raised at start-up")) << reports[0];
}

TEST_F(InitializeOnLoadTest, TheSceneLoadHookRunsTheBeforeListsForModesTwoAndFourOnly)
{
    Set(manager->m_BeforeCorvaMethodExecutionOrders, {0});
    Set(manager->m_AfterCorvaMethodExecutionOrders, {1});
    // The callback receives no record as an argument, so the manager has to be registered in its
    // slot before the hook is invoked.
    SetGameManager(kManagerRuntimeInitializeOnLoadManager, manager);
    RuntimeInitializeOnLoadManager::InitializeClass();
    LoadedObjectQueue queue(kMemTempAlloc);
    std::vector<std::string> runs;
    for (int mode : {0, 1, 2, 3, 4})
    {
        StartupHooks::s_Calls.clear();
        EngineCallbacks::Get().beforeSceneAwake.Invoke(-2, queue, mode);
        // Each result pairs the mode with the number of calls, so "2:1" means that mode 2 ran one
        // method.
        runs.push_back(std::to_string(mode) + ":" + std::to_string(StartupHooks::s_Calls.size()));
    }
    RuntimeInitializeOnLoadManager::CleanupClass();
    // The slot must not keep pointing at the record, which the fixture destroys after the test.
    SetGameManager(kManagerRuntimeInitializeOnLoadManager, nullptr);
    EXPECT_EQ((std::vector<std::string>{"0:0", "1:0", "2:1", "3:0", "4:1"}), runs);
    EXPECT_FALSE(SceneLoadRunsInitializeOnLoad(0));
    EXPECT_TRUE(SceneLoadRunsInitializeOnLoad(4));
}
} // namespace
} // namespace ScriptingTests
