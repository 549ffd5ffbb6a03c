// The managed members that the engine calls by name: coroutine steps and
// calls by name, scene notifications and the rect transform's layout notice,
// reached as the engine reaches them (the registered method, its arguments
// by address).

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/SceneManager.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"
#include "tests/Managed/CorvaEngine/EngineServiceTestCalls.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace EngineApiTests
{
// What the target of calls by name was called with, in order.
std::vector<std::string> s_EntryPointCalls;

// A behaviour-like target of calls by name.
class MemberTarget : public System::Object
{
    NAKRI_CLASS(MemberTarget, System::Object)

public:
    void Ping() { s_EntryPointCalls.push_back("Ping"); }
    // Returns twice its argument in a box, so the caller's result shows that the value arrived: 21
    // gives 42.
    System::Object* Take(int32_t value)
    {
        s_EntryPointCalls.push_back("Take " + std::to_string(value));
        return Nakri::Box<int32_t>::New(value * 2);
    }
    // Public in C++ so that its address can be taken below; to the runtime it is private, through
    // the flag given at registration. It returns a plain int, which a call by name hands back
    // boxed.
    int32_t Hidden()
    {
        s_EntryPointCalls.push_back("Hidden");
        return 7;
    }
};

// Yields count times, then finishes.
class CountDown : public System::Collections::IEnumerator
{
    NAKRI_CLASS(CountDown, System::Collections::IEnumerator)

public:
    // The first test keeps left from dropping below 0, so calls after the end go on returning
    // false. With left = 1 the results are true, false, false.
    bool MoveNext() override { return left > 0 && left-- > 0; }
    System::Object* get_Current() override { return nullptr; }

    int32_t left = 0;
};

// Each class description is constant-initialized, so it is ready before any code registers the
// class or creates an object from it.
constinit Nakri::ClassInfo MemberTarget::s_Class{Nakri::DescribeClass<MemberTarget>("Tests", "MemberTarget")};
constinit Nakri::ClassInfo CountDown::s_Class{Nakri::DescribeClass<CountDown>("Tests", "CountDown")};

// Has to run while the image is being set up: a call by name finds just the methods listed here.
// CountDown lists none, because its MoveNext is reached as a virtual override.
void RegisterEntryPointTestClasses(Nakri::ImageBuilder& image)
{
    image.Class<MemberTarget>()
        .Method<&MemberTarget::Ping>("Ping")
        .Method<&MemberTarget::Take>("Take")
        .Method<&MemberTarget::Hidden>("Hidden", Nakri::kMethodPrivate);
    image.Class<CountDown>();
}

namespace
{
using CorvaEngine::RectTransform;
using CorvaEngine::SetupCoroutine;
using CorvaEngine::SceneManagement::ActiveSceneChangedCallback;
using CorvaEngine::SceneManagement::LoadSceneMode;
using CorvaEngine::SceneManagement::Scene;
using CorvaEngine::SceneManagement::SceneLoadedCallback;
using CorvaEngine::SceneManagement::SceneManager;
using CorvaEngine::SceneManagement::SceneUnloadedCallback;
using CorvaEngineTests::RaisedBy;

// Creates the object through its class description, as a managed object, not with C++ new. The
// constructor takes no arguments, so tests set the fields afterwards.
template <class T> T* NewObject()
{
    return static_cast<T*>(T::s_Class.New());
}

// Calls the registered method as the engine does; what it raised, or null.
System::Exception* CallByName(const Nakri::ClassInfo* klass, const char* name, std::vector<void*> arguments)
{
    // The lookup uses the name and the number of arguments, so the vector must hold one entry per
    // parameter.
    const Nakri::MethodInfo* method = Nakri::FindMethod(klass, name, int32_t(arguments.size()));
    EXPECT_NE(method, nullptr) << name;
    System::Exception* raised = nullptr;
    // The null receiver limits this helper to static methods. An exception comes back through the
    // last argument instead of propagating, and the method's return value is dropped.
    Nakri::Invoke(method, nullptr, arguments.data(), &raised);
    return raised;
}

TEST(SetupCoroutine, InvokeMoveNextStoresTheStepAsOneByte)
{
    CountDown* routine = NewObject<CountDown>();
    routine->left = 1;
    // The running step stores 1, the finished one 0; the bytes beside stay.
    const uint8_t expected[] = {1, 0, 0};
    for (uint8_t wanted : expected)
    {
        // The middle cell starts at a value that is neither 0 nor 1, so a missing write shows. Its
        // neighbours catch a store wider than one byte.
        uint8_t cells[3] = {0xAA, 0xEE, 0xAA};
        System::IntPtr address{&cells[1]};
        // The routine is an object, so its pointer is the argument itself; IntPtr is a value, so
        // the address of the variable is passed.
        ASSERT_EQ(CallByName(SetupCoroutine::StaticClass(), "InvokeMoveNext", {routine, &address}), nullptr);
        EXPECT_EQ(cells[1], wanted);
        EXPECT_EQ(cells[0], 0xAA);
        EXPECT_EQ(cells[2], 0xAA);
    }

    uint8_t cell = 0xEE;
    // A zero address is refused with an exception and not written through.
    const CorvaEngineTests::Raised zero = RaisedBy([&] { SetupCoroutine::InvokeMoveNext(routine, System::IntPtr{}); });
    EXPECT_EQ(zero.klass, System::ArgumentException::StaticClass());
    EXPECT_FALSE(zero.message.empty());
    EXPECT_EQ(RaisedBy([&] { SetupCoroutine::InvokeMoveNext(nullptr, System::IntPtr{&cell}); }).klass,
              System::NullReferenceException::StaticClass());
    // With a null routine the call raises before anything is stored at the address.
    EXPECT_EQ(cell, 0xEE);
}

TEST(SetupCoroutine, InvokeMemberCallsByNameWithNoneOrOneArgument)
{
    MemberTarget* target = NewObject<MemberTarget>();
    // The argument decides which form of the method is looked up: null asks for no parameters, a
    // boxed value for one.
    const struct
    {
        const char* name;
        System::Object* argument;
        const char* call;
        int32_t result; // boxed int result; -1: none
    } cases[] = {
        {"Ping", nullptr, "Ping", -1},
        {"Take", Nakri::Box<int32_t>::New(21), "Take 21", 42},
        // Non-public methods are found too.
        {"Hidden", nullptr, "Hidden", 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_EntryPointCalls.clear();
        System::Object* result = nullptr;
        // A null class means that nothing was raised, so the result can be examined.
        ASSERT_EQ(
            RaisedBy([&] { result = SetupCoroutine::InvokeMember(target, System::String::New(c.name), c.argument); })
                .klass,
            nullptr);
        EXPECT_EQ(s_EntryPointCalls, std::vector<std::string>{c.call});
        // Ping returns void, which comes back as a null object and not as a box.
        if (c.result < 0)
            EXPECT_EQ(result, nullptr);
        else
            EXPECT_EQ(Nakri::Unbox<int32_t>(result), c.result);
    }

    // A null argument means none: the one-parameter method does not match.
    s_EntryPointCalls.clear();
    // Take exists, but with one parameter. The null argument makes this a search for a Take
    // without parameters, which fails.
    EXPECT_EQ(RaisedBy([&] { SetupCoroutine::InvokeMember(target, System::String::New("Take"), nullptr); }).klass,
              System::MissingMethodException::StaticClass());
    EXPECT_EQ(RaisedBy([] { SetupCoroutine::InvokeMember(nullptr, System::String::New("Ping"), nullptr); }).klass,
              System::NullReferenceException::StaticClass());
    // Neither of the two failing calls got as far as running a method.
    EXPECT_TRUE(s_EntryPointCalls.empty());
}

// The handlers record what they are given.
std::vector<std::string> s_Notices;

// Serves two delegates in the test below; the target, null for one and set for the other, tells
// which of them was called.
void OnLoaded(System::Object* target, Scene scene, LoadSceneMode mode)
{
    s_Notices.push_back(std::string(target != nullptr ? "second " : "") + "loaded " +
                        std::to_string(scene.get_handle()) + " " + std::to_string(int32_t(mode)));
}
void OnUnloaded(System::Object*, Scene scene)
{
    s_Notices.push_back("unloaded " + std::to_string(scene.get_handle()));
}
void OnActiveChanged(System::Object*, Scene previous, Scene next)
{
    s_Notices.push_back("active " + std::to_string(previous.get_handle()) + " " + std::to_string(next.get_handle()));
}
void OnReapply(System::Object*, RectTransform* driven)
{
    // Gives a lost argument its own text, so it cannot pass for a proper notice.
    s_Notices.push_back(driven != nullptr ? "reapply" : "reapply null");
}

// Sends each notification as the engine does.
void SendAllNotifications(RectTransform* driven)
{
    // Two different handles, so that swapped arguments in the active scene notice would show.
    int32_t first = 3;
    int32_t second = 9;
    LoadSceneMode mode = LoadSceneMode::Additive;
    const Nakri::ClassInfo* manager = SceneManager::StaticClass();
    // The address of a plain int is passed where the method takes a Scene, which works as long as
    // a Scene is laid out as its int handle.
    EXPECT_EQ(CallByName(manager, "Internal_SceneLoaded", {&first, &mode}), nullptr);
    EXPECT_EQ(CallByName(manager, "Internal_SceneUnloaded", {&first}), nullptr);
    EXPECT_EQ(CallByName(manager, "Internal_ActiveSceneChanged", {&first, &second}), nullptr);
    // The rect transform is an object, so the pointer itself is the argument.
    EXPECT_EQ(CallByName(RectTransform::StaticClass(), "SendReapplyDrivenProperties", {driven}), nullptr);
}

TEST(SceneManagerApi, NotificationsReachTheHandlersThatAreSet)
{
    RectTransform* driven = NewObject<RectTransform>();
    s_Notices.clear();
    // Without handlers nothing happens.
    SendAllNotifications(driven);
    EXPECT_TRUE(s_Notices.empty());

    SceneLoadedCallback* loaded = SceneLoadedCallback::New(nullptr, &OnLoaded);
    // The target's role here is to be non-null, which makes OnLoaded add "second " to its text.
    SceneLoadedCallback* secondLoaded = SceneLoadedCallback::New(driven, &OnLoaded);
    SceneUnloadedCallback* unloaded = SceneUnloadedCallback::New(nullptr, &OnUnloaded);
    ActiveSceneChangedCallback* changed = ActiveSceneChangedCallback::New(nullptr, &OnActiveChanged);
    RectTransform::ReapplyDrivenProperties* reapply = RectTransform::ReapplyDrivenProperties::New(nullptr, &OnReapply);
    SceneManager::add_sceneLoaded(loaded);
    // Handlers of one event run in the order they were added, which the expected list relies on.
    SceneManager::add_sceneLoaded(secondLoaded);
    SceneManager::add_sceneUnloaded(unloaded);
    SceneManager::add_activeSceneChanged(changed);
    RectTransform::add_reapplyDrivenProperties(reapply);
    SendAllNotifications(driven);
    // In "loaded 3 1" the 3 is the scene handle and the 1 the numeric value of Additive.
    EXPECT_EQ(s_Notices,
              (std::vector<std::string>{"loaded 3 1", "second loaded 3 1", "unloaded 3", "active 3 9", "reapply"}));

    // Removed handlers are not called again.
    s_Notices.clear();
    // Both load handlers share one function and differ in their target, so removal has to match
    // the target as well: the second one stays.
    SceneManager::remove_sceneLoaded(loaded);
    SceneManager::remove_sceneUnloaded(unloaded);
    SceneManager::remove_activeSceneChanged(changed);
    RectTransform::remove_reapplyDrivenProperties(reapply);
    SendAllNotifications(driven);
    EXPECT_EQ(s_Notices, std::vector<std::string>{"second loaded 3 1"});
    // The handlers belong to the class, not to an object, so one left behind would still be called
    // in later tests.
    SceneManager::remove_sceneLoaded(secondLoaded);
}

TEST(SceneManagerApi, LoadSceneAsksForANextFrameLoadByName)
{
    const struct
    {
        LoadSceneMode mode;
        // One string per request, with the fields separated by spaces. The third field follows the
        // mode: 0 for Single, 1 for Additive.
        const char* load;
    } cases[] = {
        {LoadSceneMode::Single, "Forest -1 0 1"},
        {LoadSceneMode::Additive, "Forest -1 1 1"},
    };
    for (const auto& c : cases)
    {
        // The record is shared between tests and cases, so the list is emptied before each call to
        // leave exactly one entry.
        std::vector<std::string>& loads = GetServiceRecord().sceneLoads;
        loads.clear();
        SceneManager::LoadScene(System::String::New("Forest"), c.mode);
        EXPECT_EQ(loads, std::vector<std::string>{c.load});
    }
}

TEST(SceneManagerApi, ScenesAreEqualByHandle)
{
    const auto boxed = [](int32_t handle) { return Nakri::Box<Scene>::New(Scene{handle}); };
    const struct
    {
        int32_t handle;
        System::Object* other;
        bool equal;
    } cases[] = {
        {4, boxed(4), true},
        {0, boxed(0), true},
        {-7, boxed(-7), true},
        {4, boxed(5), false},
        // Only a boxed Scene counts, not its handle alone.
        {4, Nakri::Box<int32_t>::New(4), false},
        {4, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.handle);
        const Scene scene{c.handle};
        EXPECT_EQ(scene.get_handle(), c.handle);
        // The hash is the handle itself, negative ones included, so scenes that are equal hash
        // alike.
        EXPECT_EQ(scene.GetHashCode(), c.handle);
        EXPECT_EQ(scene.Equals(c.other), c.equal);
        // The same through the registered method, as scripts reach it.
        const Nakri::MethodInfo* equals = Nakri::FindMethod(Nakri::ClassOf<Scene>::Get(), "Equals", 1);
        ASSERT_NE(equals, nullptr);
        System::Object* receiver = boxed(c.handle);
        System::Exception* raised = nullptr;
        void* arguments[] = {c.other};
        // A method of a value type takes the address of the value as its receiver, not the box
        // around it, so the box is opened first. The bool result comes back boxed.
        System::Object* result = Nakri::Invoke(equals, Nakri::UnboxValue(receiver), arguments, &raised);
        ASSERT_EQ(raised, nullptr);
        EXPECT_EQ(Nakri::Unbox<bool>(result), c.equal);
    }
}
} // namespace
} // namespace EngineApiTests
