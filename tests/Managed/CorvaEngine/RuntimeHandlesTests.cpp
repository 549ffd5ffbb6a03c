#include "Managed/CorvaEngine/RuntimeHandles.h"

#include "tests/Managed/CorvaEngine/EngineApiTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RuntimeHandleTests
{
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
        Calls().push_back("Render " + std::to_string(reinterpret_cast<uintptr_t>(context.m_Ptr.value)));
    }
    bool disposed = false;
};

class TestPipelineAsset : public System::Object
{
    NAKRI_CLASS(TestPipelineAsset, System::Object)

public:
    void ReleaseInstances() { Calls().push_back("ReleaseInstances"); }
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
    ASSERT_EQ(initial->GetLength(), 1);
    EXPECT_EQ((*initial)[0]->m_NativeDisplay.value, nullptr);
    EXPECT_EQ(Display::get_main(), (*initial)[0]);

    EXPECT_EQ(Nakri::RunGuarded([] { Display::RecreateDisplayList(Addresses({})); }), nullptr);
    EXPECT_EQ(Display::get_displays(), initial);
    EXPECT_EQ(Display::get_main(), (*initial)[0]);

    Display::RecreateDisplayList(Addresses({0x10, 0x20}));
    ASSERT_EQ(Display::get_displays()->GetLength(), 2);
    EXPECT_EQ((*Display::get_displays())[1]->m_NativeDisplay.value, reinterpret_cast<void*>(0x20));
    EXPECT_EQ(Display::get_main()->m_NativeDisplay.value, reinterpret_cast<void*>(0x10));

    s_DisplayNotices = 0;
    Display::FireDisplaysUpdated();
    CorvaEngine::DisplaysUpdatedCallback* callback =
        CorvaEngine::DisplaysUpdatedCallback::New(nullptr, [](System::Object*) { ++s_DisplayNotices; });
    Display::add_onDisplaysUpdated(callback);
    Display::FireDisplaysUpdated();
    Display::remove_onDisplaysUpdated(callback);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(s_DisplayNotices, 1);
    Display::RecreateDisplayList(Addresses({0}));
}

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

TEST(RenderPipelineManager, ALoopPreparesThePipelineAndANullAssetCleansItUp)
{
    Calls().clear();
    System::Object* asset = TestPipelineAsset::StaticClass()->New();
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(7)});
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(8)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreatePipeline", "Render 7", "IsDisposed", "Render 8"}));
    ASSERT_NE(Pipelines::get_currentPipeline(), nullptr);

    static_cast<TestPipeline*>(Pipelines::get_currentPipeline())->disposed = true;
    Calls().clear();
    Pipelines::DoRenderLoop_Internal(asset, nullptr, System::IntPtr{reinterpret_cast<void*>(9)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IsDisposed", "CreatePipeline", "Render 9"}));

    Calls().clear();
    Pipelines::DoRenderLoop_Internal(nullptr, nullptr, System::IntPtr{});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ReleaseInstances"}));
    EXPECT_EQ(Pipelines::get_currentPipeline(), nullptr);
    Pipelines::CleanupRenderPipeline();
    EXPECT_EQ(Calls().size(), 1u);
}

TEST(ContextMenu, TheShortConstructorsTakeTheDefaults)
{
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
