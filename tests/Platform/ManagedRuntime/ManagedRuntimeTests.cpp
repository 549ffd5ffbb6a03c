/*
 * Checks the start and end of the runtime's life in a process, the finalizer thread that runs with
 * it, and how the collector gets on with the sanitizers. The tests expect a runtime that is
 * already running. It starts once per process, so the test that shuts it down runs in a child
 * process and leaves the others their runtime. The sanitizer tests have a body just in an address
 * sanitizer build and are skipped elsewhere.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Platform/ManagedRuntime/RuntimeEnvironment.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include "Platform/ManagedRuntime/FinalizerThread.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Whether a thread of this process carries the name.
bool HasThreadNamed(const std::string& name)
{
    // Linux keeps one folder per thread here, with the thread's name in comm. The kernel cuts
    // names to 15 characters, so a longer one would not be found; GC Finalizer has 12.
    for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName == name)
            return true;
    }
    return false;
}
} // namespace

TEST(ManagedRuntime, StartKeepsWhatItWasGiven)
{
    EXPECT_EQ(Nakri::GetRuntimeState(), Nakri::RuntimeState::Running);
    ASSERT_EQ(Nakri::GetCommandLineArguments().size(), 1u);
    EXPECT_EQ(Nakri::GetCommandLineArguments()[0], "");
    EXPECT_EQ(Nakri::GetConfigFolder(), ManagedTests::kManagedFolder);
    EXPECT_EQ(Nakri::GetDataFolder(), ManagedTests::kManagedFolder);
    ASSERT_NE(Nakri::GetRootDomain(), nullptr);
    EXPECT_EQ(Nakri::GetRootDomain()->GetName(), "Nakri Root Domain");
    EXPECT_EQ(Nakri::GetConfigurationName(), "unused_application_configuration");
    EXPECT_TRUE(HasThreadNamed("GC Finalizer"));
}

TEST(ManagedRuntime, ASecondStartIsRefused)
{
    ManagedTests::ReportCapture reports;
    EXPECT_FALSE(Nakri::Initialize("Another Domain"));
    EXPECT_TRUE(reports.HasError("starts once per process"));
    // The refused start has not replaced the domain's name.
    EXPECT_EQ(Nakri::GetRootDomain()->GetName(), "Nakri Root Domain");
    EXPECT_EQ(Nakri::GetRuntimeState(), Nakri::RuntimeState::Running);
}

TEST(ManagedRuntime, ShutdownEndsTheFinalizerThreadAndNoStartFollows)
{
    // True in the parent, where the child has already done the work. The lines below run in the
    // child.
    if (testing_child::DelegateToChild({}))
        return;
    Nakri::Shutdown();
    EXPECT_EQ(Nakri::GetRuntimeState(), Nakri::RuntimeState::Stopped);
    EXPECT_FALSE(HasThreadNamed(Nakri::FinalizerThread::kName));
    ManagedTests::ReportCapture reports;
    EXPECT_FALSE(Nakri::Initialize("Nakri Root Domain"));
    EXPECT_TRUE(reports.HasError("starts once per process"));
    // What exists stays usable.
    System::String* text = System::String::New("after");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUtf8(), "after");
}

#if defined(__SANITIZE_ADDRESS__)
namespace
{
__attribute__((noinline)) bool LocalIsOnAFakeStack()
{
    // The array is volatile and its address is used, so it needs a real place in the frame. The
    // function is not inlined, so that frame is made after the runtime started.
    volatile int local[4] = {};
    void* fakeStack = __asan_get_current_fake_stack();
    return fakeStack != nullptr &&
           __asan_addr_is_in_fake_stack(fakeStack, const_cast<int*>(local), nullptr, nullptr) != nullptr;
}

__attribute__((noinline)) void Escape(System::Object* volatile* slot)
{
    // Emits no instructions, but tells the compiler that memory behind the slot may be read or
    // changed, so the reference has to be stored there.
    asm volatile("" : : "r"(slot) : "memory");
}

// The object's only reference is an address-taken local, which the
// sanitizer would move to a fake stack.
__attribute__((noinline)) bool LocalReferenceSurvivesCollections()
{
    System::Object* volatile local = ManagedTests::Point::s_Class.New();
    static_cast<ManagedTests::Point*>(local)->x = 77;
    Escape(&local);
    // A weak handle does not keep the object alive, so it can report whether the local did.
    const Nakri::GCHandle weak = Nakri::NewWeakGCHandle(local);
    for (int i = 0; i < 5; ++i)
        Nakri::CollectGarbage();
    // The object is read only if the handle says it is alive.
    const bool alive = ManagedTests::IsAlive(weak) && static_cast<ManagedTests::Point*>(local)->x == 77;
    Nakri::FreeGCHandle(weak);
    return alive;
}
} // namespace
#endif

TEST(ManagedRuntime, FramesStayOnRealStacksUnderTheAddressSanitizer)
{
#if defined(__SANITIZE_ADDRESS__)
    if (!testing_child::InChild())
    {
        // The child runs with stack-use-after-return detection switched on.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string previous = options != nullptr ? options : "";
        // The sanitizer reads its options when a process starts, so the change takes effect in the
        // child and not here.
        setenv("ASAN_OPTIONS", (previous + ":detect_stack_use_after_return=1").c_str(), 1);
        const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
        setenv("ASAN_OPTIONS", previous.c_str(), 1);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        // A run that matches no test also exits with 0, so the output has to show that one passed.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    // Frames made before the runtime started did use the fake stack.
    EXPECT_NE(__asan_get_current_fake_stack(), nullptr);
    // The check above makes this one meaningful: a fake stack exists, yet new frames are not
    // placed on it.
    EXPECT_FALSE(LocalIsOnAFakeStack());
    EXPECT_TRUE(LocalReferenceSurvivesCollections());
#else
    GTEST_SKIP() << "only the address sanitizer moves frames";
#endif
}

TEST(ManagedRuntime, LeakSanitizerGetsTheCollectorSuppressions)
{
#if defined(__SANITIZE_ADDRESS__)
    // ctest marks the environment of the tests it runs; a program started
    // by hand has only what its caller gave it.
    if (std::getenv("CTEST_INTERACTIVE_DEBUG_MODE") == nullptr)
        GTEST_SKIP() << "the suppressions come with the ctest registration";
    const char* options = std::getenv("LSAN_OPTIONS");
    ASSERT_NE(options, nullptr) << "the test registration passes LSAN_OPTIONS";
    const std::string text = options;
    const std::string key = "suppressions=";
    const size_t at = text.rfind(key);
    ASSERT_NE(at, std::string::npos) << text;
    // The path ends at the next colon. For a=1:suppressions=/x:b=2 the key is at 4 and the colon
    // at 19, so the length is 19 - 4 - 13 = 2. Without a colon the count becomes huge and substr
    // stops at the end.
    const std::string path = text.substr(at + key.size(), text.find(':', at) - at - key.size());
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path;
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("leak:libgc.so"), std::string::npos);
#else
    GTEST_SKIP() << "only the sanitizer build runs LeakSanitizer";
#endif
}
