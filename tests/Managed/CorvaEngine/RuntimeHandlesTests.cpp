/*
 * Tests the handle classes between scripts and the engine: displays, culling groups, layout
 * measuring, the render pipeline manager and the ContextMenu constructors. Native objects are
 * replaced by made-up addresses or stack arrays, and callbacks write what they receive into static
 * lists that the tests compare. The two pipeline classes are registered with the test image by
 * RegisterRuntimeHandleTestClasses, which has to happen before a test creates one. Several tests
 * touch static state in the classes under test, so they put back or remove what they changed.
 */
#include "Managed/CorvaEngine/RuntimeHandles.h"

#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/WeakReference.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace RuntimeHandleTests
{
// One log for both classes, so the order of calls across asset and pipeline can be compared. As a
// static inside the function it is built on first use.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A render pipeline and its asset that record what the manager calls.
class TestPipeline : public System::Object
{
    NAKRI_CLASS(TestPipeline, System::Object)

public:
    bool get_IsDisposed()
    {
        Calls().push_back("IsDisposed");
        return disposed;
    }
    void Render(CorvaEngine::ScriptableRenderContext context, System::Object*)
    {
        // The context's pointer is logged as a number, which tells one loop's render from the
        // next.
        Calls().push_back("Render " + std::to_string(reinterpret_cast<uintptr_t>(context.m_Ptr.value)));
    }
    // Set by the test to make the manager drop this pipeline and ask the asset for a new one.
    bool disposed = false;
};

class TestPipelineAsset : public System::Object
{
    NAKRI_CLASS(TestPipelineAsset, System::Object)

public:
    void ReleaseInstances() { Calls().push_back("ReleaseInstances"); }
    // Makes a new object at each call, so the number of CreatePipeline entries is the number of
    // pipelines made.
    System::Object* CreatePipeline()
    {
        Calls().push_back("CreatePipeline");
        return TestPipeline::StaticClass()->New();
    }
};

constinit Nakri::ClassInfo TestPipeline::s_Class{Nakri::DescribeClass<TestPipeline>("Tests", "TestPipeline")};
constinit Nakri::ClassInfo TestPipelineAsset::s_Class{
    Nakri::DescribeClass<TestPipelineAsset>("Tests", "TestPipelineAsset")};
} // namespace RuntimeHandleTests

void EngineApiTests::RegisterRuntimeHandleTestClasses(Nakri::ImageBuilder& image)
{
    using namespace RuntimeHandleTests;
    // In C++ the class derives from System::Object alone; its tie to the interface exists only
    // through this registration.
    image.Class<TestPipeline>()
        .Interface<CorvaEngine::IPipeline>()
        .Method<&TestPipeline::get_IsDisposed>("get_IsDisposed", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestPipeline::Render>("Render", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<TestPipelineAsset>()
        .Interface<CorvaEngine::IPipelineAsset>()
        .Method<&TestPipelineAsset::ReleaseInstances>("ReleaseInstances", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestPipelineAsset::CreatePipeline>("CreatePipeline", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

namespace RuntimeHandleTests
{
namespace
{
using CorvaEngine::Display;
using Pipelines = CorvaEngine::Experimental::Rendering::RenderPipelineManager;

// The values are labels to recognise displays by; nothing lives at these addresses.
Nakri::Array<System::IntPtr>* Addresses(std::initializer_list<uintptr_t> values)
{
    Nakri::Array<System::IntPtr>* array = Nakri::Array<System::IntPtr>::New(int32_t(values.size()));
    int32_t i = 0;
    for (uintptr_t value : values)
        (*array)[i++] = System::IntPtr{reinterpret_cast<void*>(value)};
    return array;
}

int s_DisplayNotices = 0;

TEST(Display, StartsWithTheDefaultDisplayAndKeepsItsListWhenTheEngineReportsNone)
{
    Nakri::Array<Display*>* initial = Display::get_displays();
    // Before the engine has reported anything there is one display with a null native pointer, and
    // it is the main one.
    ASSERT_EQ(initial->GetLength(), 1);
    EXPECT_EQ((*initial)[0]->m_NativeDisplay.value, nullptr);
    EXPECT_EQ(Display::get_main(), (*initial)[0]);

    // An empty report is ignored: the very same array stays, not an equal copy.
    EXPECT_EQ(Nakri::RunGuarded([] { Display::RecreateDisplayList(Addresses({})); }), nullptr);
    EXPECT_EQ(Display::get_displays(), initial);
    EXPECT_EQ(Display::get_main(), (*initial)[0]);

    Display::RecreateDisplayList(Addresses({0x10, 0x20}));
    ASSERT_EQ(Display::get_displays()->GetLength(), 2);
    EXPECT_EQ((*Display::get_displays())[1]->m_NativeDisplay.value, reinterpret_cast<void*>(0x20));
    EXPECT_EQ(Display::get_main()->m_NativeDisplay.value, reinterpret_cast<void*>(0x10));

    s_DisplayNotices = 0;
    // Without a subscriber this has to do nothing. Of the three firings only the one between add
    // and remove counts, hence 1.
    Display::FireDisplaysUpdated();
    CorvaEngine::DisplaysUpdatedCallback* callback =
        CorvaEngine::DisplaysUpdatedCallback::New(nullptr, [](System::Object*) { ++s_DisplayNotices; });
    Display::add_onDisplaysUpdated(callback);
    Display::FireDisplaysUpdated();
    Display::remove_onDisplaysUpdated(callback);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(s_DisplayNotices, 1);
    // The list is static, so it is set back to one display with a null pointer, as the test found
    // it.
    Display::RecreateDisplayList(Addresses({0}));
}

// Static because the callbacks are lambdas with no captures: what they record, and the group one
// of them changes, has to be reached from outside.
std::vector<int32_t> s_Events;
CorvaEngine::CullingGroup* s_Group = nullptr;

TEST(CullingGroup, SendEventsCallsTheCallbackPerRecordUntilItIsRemoved)
{
    auto* group = static_cast<CorvaEngine::CullingGroup*>(CorvaEngine::CullingGroup::StaticClass()->New());
    s_Group = group;
    const CorvaEngine::CullingGroupEvent events[3] = {{4, 0, 1}, {5, 1, 0}, {6, 0, 0}};
    const System::IntPtr address{const_cast<CorvaEngine::CullingGroupEvent*>(events)};
    s_Events.clear();
    CorvaEngine::CullingGroup::SendEvents(group, address, 3);
    EXPECT_TRUE(s_Events.empty()) << "no callback";

    group->m_OnStateChanged = CorvaEngine::CullingStateCallback::New(
        nullptr, [](System::Object*, CorvaEngine::CullingGroupEvent event) { s_Events.push_back(event.m_Index); });
    CorvaEngine::CullingGroup::SendEvents(group, address, 0);
    EXPECT_TRUE(s_Events.empty()) << "no events";
    CorvaEngine::CullingGroup::SendEvents(group, address, 3);
    EXPECT_EQ(s_Events, (std::vector<int32_t>{4, 5, 6}));

    s_Events.clear();
    // This callback removes itself during the first record. SendEvents has to look at the callback
    // again before each record, so 5 and 6 are dropped without an exception.
    group->m_OnStateChanged =
        CorvaEngine::CullingStateCallback::New(nullptr,
                                               [](System::Object*, CorvaEngine::CullingGroupEvent event)
                                               {
                                                   s_Events.push_back(event.m_Index);
                                                   s_Group->m_OnStateChanged = nullptr;
                                               });
    EXPECT_EQ(Nakri::RunGuarded([&] { CorvaEngine::CullingGroup::SendEvents(group, address, 3); }), nullptr);
    EXPECT_EQ(s_Events, (std::vector<int32_t>{4}));
    // Never given a native group: its finalizer has nothing to report.
    EXPECT_EQ(group->m_Ptr.value, nullptr);
}

// Scripts and the engine find the callback types by these names.
TEST(CullingGroup, TheCallbackTypesHaveTheirManagedNames)
{
    struct NameCase
    {
        const Nakri::ClassInfo* klass;
        const char* name;
        const Nakri::ClassInfo* declaring;
    };
    const NameCase cases[] = {
        {CorvaEngine::CullingStateCallback::StaticClass(), "CullingStateCallback",
         CorvaEngine::CullingGroup::StaticClass()},
        {CorvaEngine::DisplaysUpdatedCallback::StaticClass(), "DisplaysUpdatedCallback",
         CorvaEngine::Display::StaticClass()},
    };
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.klass->GetName(), c.name);
        EXPECT_EQ(c.klass->GetDeclaringClass(), c.declaring);
    }
}

using CorvaEngine::CSSLayout::MeasureCallback;
using CorvaEngine::CSSLayout::Native;

std::vector<std::string> s_Measures;

CorvaEngine::Vector2 Measure(System::Object*, System::IntPtr node, float width, int32_t widthMode, float height,
                             int32_t heightMode)
{
    s_Measures.push_back(std::to_string(reinterpret_cast<uintptr_t>(node.value)) + " " + std::to_string(width) + " " +
                         std::to_string(widthMode) + " " + std::to_string(height) + " " + std::to_string(heightMode));
    // A size of 3 by 5 comes back as 3 * 2 = 6 by 5 + 1 = 6, so the result differs from what was
    // passed in.
    return CorvaEngine::Vector2(width * 2.0f, height + 1.0f);
}

System::IntPtr Node(uintptr_t address)
{
    return System::IntPtr{reinterpret_cast<void*>(address)};
}

// Made on a thread whose stack is gone afterwards, so that only the weak
// reference refers to it.
System::WeakReference* WeakCallbackMadeElsewhere()
{
    System::WeakReference* reference = nullptr;
    std::thread thread(
        [&]
        {
            // A thread has to be attached to the domain before it makes managed objects. A failed
            // ASSERT here leaves just the lambda, so reference stays null and the caller's check
            // for null catches it.
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            reference = System::WeakReference::New(MeasureCallback::New(nullptr, &Measure));
        });
    thread.join();
    return reference;
}

TEST(CSSLayoutNative, MeasureInvokeWritesOnlyALiveCallbacksSize)
{
    Native::MeasureCallbacks* callbacks = Native::GetMeasureCallbacks();
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(callbacks->Count(), 0) << "nothing adds to it but scripts";
    MeasureCallback* live = MeasureCallback::New(nullptr, &Measure);
    // The table holds weak references: this callback stays alive through the local variable, which
    // is used again at the end of the test.
    callbacks->Set(Node(0x100), System::WeakReference::New(live));
    // A live target of another class; it has to be passed over, not called as a callback.
    callbacks->Set(Node(0x200), System::WeakReference::New(System::String::New("not a callback")));
    callbacks->Set(Node(0x300), System::WeakReference::New(nullptr));
    System::WeakReference* collected = WeakCallbackMadeElsewhere();
    ASSERT_NE(collected, nullptr);
    callbacks->Set(Node(0x400), collected);
    // One collection need not reclaim the callback, so several are tried, up to 20.
    for (int attempt = 0; attempt < 20 && collected->get_IsAlive(); ++attempt)
        Nakri::CollectGarbage();
    ASSERT_FALSE(collected->get_IsAlive());

    struct Case
    {
        uintptr_t node;
        bool written;
    };
    const Case cases[] = {{0x100, true}, {0x200, false}, {0x300, false}, {0x400, false}, {0x500, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.node);
        s_Measures.clear();
        // The -1 values show what was written, and the third float catches a write past the two of
        // a Vector2.
        float result[3] = {-1.0f, -1.0f, -1.0f};
        Native::CSSNodeMeasureInvoke(Node(test.node), 3.0f, 1, 5.0f, 2, System::IntPtr{result});
        if (test.written)
        {
            // Node 0x100 is logged in decimal as 256.
            EXPECT_EQ(s_Measures, (std::vector<std::string>{"256 3.000000 1 5.000000 2"}));
            EXPECT_EQ(result[0], 6.0f);
            EXPECT_EQ(result[1], 6.0f);
        }
        else
        {
            EXPECT_TRUE(s_Measures.empty());
            EXPECT_EQ(result[0], -1.0f);
            EXPECT_EQ(result[1], -1.0f);
        }
        EXPECT_EQ(result[2], -1.0f) << "two floats at most";
    }
    EXPECT_TRUE(System::WeakReference::New(live)->get_IsAlive());
    // The table outlives the test, and the count of 0 checked at its start relies on the entries
    // being gone.
    for (uintptr_t node : {0x100u, 0x200u, 0x300u, 0x400u})
        callbacks->Remove(Node(node));
}

TEST(RenderPipelineManager, ALoopPreparesThePipelineAndANullAssetCleansItUp)
{
    Calls().clear();
    System::Object* asset = TestPipelineAsset::StaticClass()->New();
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(7)});
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(8)});
    // No IsDisposed before the first render, since there is no pipeline to ask yet. The second
    // loop asks, hears false and uses the same pipeline again.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreatePipeline", "Render 7", "IsDisposed", "Render 8"}));
    ASSERT_NE(Pipelines::get_currentPipeline(), nullptr);

    static_cast<TestPipeline*>(Pipelines::get_currentPipeline())->disposed = true;
    Calls().clear();
    // A disposed pipeline is replaced within the same loop, so the loop still renders.
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(9)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IsDisposed", "CreatePipeline", "Render 9"}));

    Calls().clear();
    // The null asset cleans up after the one used before, which the manager has kept, and nothing
    // is rendered.
    Pipelines::DoRenderLoop_Internal(nullptr, nullptr, System::IntPtr{});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ReleaseInstances"}));
    EXPECT_EQ(Pipelines::get_currentPipeline(), nullptr);
    // A second cleanup has nothing left to release, so the log stays at one entry.
    Pipelines::CleanupRenderPipeline();
    EXPECT_EQ(Calls().size(), 1u);
}

TEST(ContextMenu, TheShortConstructorsTakeTheDefaults)
{
    // The one-argument form fills in validate false and priority 1000000, the two-argument form
    // only the priority.
    auto* menu = static_cast<CorvaEngine::ContextMenu*>(CorvaEngine::ContextMenu::StaticClass()->New());
    menu->Construct(System::String::New("Reset"));
    EXPECT_EQ(System::String::ToUtf8(menu->menuItem), "Reset");
    EXPECT_FALSE(menu->validate);
    EXPECT_EQ(menu->priority, 1000000);
    menu->Construct(System::String::New("Check"), true);
    EXPECT_TRUE(menu->validate);
    EXPECT_EQ(menu->priority, 1000000);
    menu->Construct(System::String::New("Last"), false, 5);
    EXPECT_EQ(menu->priority, 5);
}
} // namespace
} // namespace RuntimeHandleTests
