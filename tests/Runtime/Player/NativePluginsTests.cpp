/*
 * Checks how registered plug-ins hear device events and render events and give their audio
 * effects, and which renderer the graphics interface reports. A test first hands itself to a child
 * process and returns in the parent, so that registrations and the globals here start out fresh.
 * The callbacks and plug-in functions write a line of text when called, into g_Heard and, while
 * g_Device is set, also into a recording device's list of calls. The order of those lines is what
 * the tests compare.
 */
#include "Runtime/Player/NativePlugins.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Plug-in records cannot be taken back: every test that registers some runs
// in a child process of its own.
class NativePluginsTest : public testing::Test
{
protected:
    // Runs the start-up initializations once for the suite, before a test asks the registry for
    // the graphics interface.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    // Looks the interface up at each call and casts the result to the type that goes with the
    // GUID; the two have to be changed together.
    static ICorvaGraphics& Graphics()
    {
        return *static_cast<ICorvaGraphics*>(GetPluginInterfaceRegistry()->GetInterface(kCorvaGraphicsInterfaceGUID));
    }
};

std::vector<std::string> g_Heard;
// Plug-ins also write to the recording device's list, so that their work
// shows between its brackets.
std::vector<std::string>* g_Device = nullptr;

void Heard(const std::string& text)
{
    // The text goes to g_Heard whether or not a device list is set.
    g_Heard.push_back(text);
    if (g_Device != nullptr)
        g_Device->push_back(text);
}

void PlainCallback(int eventType)
{
    Heard("plain " + std::to_string(eventType));
}

// The user data has to be a C string, as it is read back here as the first word of the line.
void UserDataCallback(void* userData, int eventType)
{
    Heard(std::string(static_cast<const char*>(userData)) + " " + std::to_string(eventType));
}

TEST_F(NativePluginsTest, DeviceEventsWithoutPluginsRecordTheRendererAndReachEveryCallback)
{
    // True in the process that handed the test on; its part ends here and the rest runs in the
    // child.
    if (testing_child::DelegateToChild({}))
        return;
    EXPECT_EQ(0, GetNativePluginCount());
    EXPECT_EQ(4, Graphics().GetRenderer()) << "before any device event";
    CallbackArray<int>& callbacks = EngineCallbacks::Get().gfxDeviceEvent;
    // The callback takes an untyped pointer to writable data, hence an array and not a literal.
    // Being static, it outlives the notifications that use it.
    static char tag[] = "tagged";
    callbacks.Register(&UserDataCallback, tag);
    // Registered second, so its line follows the tagged one for the same event.
    Graphics().RegisterDeviceEventCallback(&PlainCallback);

    NotifyGfxDeviceEvent(nullptr, 11, kGfxDeviceEventInitialize);
    EXPECT_EQ(11, Graphics().GetRenderer());
    // Hands over 8 with the shutdown, to show that a renderer is taken from an initialize event
    // and not from this one.
    NotifyGfxDeviceEvent(nullptr, 8, kGfxDeviceEventShutdown);
    EXPECT_EQ(11, Graphics().GetRenderer()) << "a shutdown keeps the renderer";
    NotifyGfxDeviceEvent(nullptr, 17, kGfxDeviceEventInitialize);
    EXPECT_EQ(17, Graphics().GetRenderer());
    // Three events reach two callbacks, which makes six lines; an initialize event shows as 0 and
    // a shutdown as 1.
    EXPECT_EQ((std::vector<std::string>{"tagged 0", "plain 0", "tagged 1", "plain 1", "tagged 0", "plain 0"}), g_Heard);
}

TEST_F(NativePluginsTest, ADeviceEventSentOnTheDeviceThreadIsSeenByPluginsOnOthers)
{
    if (testing_child::DelegateToChild({}))
        return;
    // Starts at -1 so that the 0 of an initialize event proves that the callback ran.
    std::atomic<int> heard{-1};
    // The callback is a plain function pointer and cannot capture, so it reaches the local counter
    // through this static pointer.
    static std::atomic<int>* s_Heard;
    s_Heard = &heard;
    Graphics().RegisterDeviceEventCallback([](int eventType) { s_Heard->store(eventType); });
    std::thread device([] { NotifyGfxDeviceEvent(nullptr, 11, kGfxDeviceEventInitialize); });
    EXPECT_TRUE(SpinUntil([&] { return Graphics().GetRenderer() == 11; }));
    // The renderer may be visible before the callback has run. Joining makes sure the callback is
    // done before its value is read, and before the local counter goes away.
    device.join();
    EXPECT_EQ(0, heard.load());
}

// A function per plug-in number, since the functions get no user data that could tell them apart.
// Plug-in 1 writes "device1", the data pointer, the renderer and the event type.
template <int N> void DeviceEvent(void* deviceData, int renderer, int eventType)
{
    Heard("device" + std::to_string(N) + " " + gfxrecord::Format(deviceData) + " " + std::to_string(renderer) + " " +
          std::to_string(eventType));
}

template <int N> void RenderEvent(int eventID)
{
    Heard("render" + std::to_string(N) + " " + std::to_string(eventID));
}

// The entries stay null: the test compares the address of the list and the count, and does not
// look into it.
CorvaAudioEffectDefinition* g_Effects[2];
int g_EffectCalls = 0;

int AudioEffects(CorvaAudioEffectDefinition*** definitions)
{
    ++g_EffectCalls;
    *definitions = g_Effects;
    return 2;
}

// Four registrations leave three records. Index 0 has all three functions, index 1 hears render
// events alone and index 2 device events alone, so a test can tell which functions were asked.
void RegisterThreePlugins()
{
    RegisterStaticNativePlugin(&DeviceEvent<1>, &RenderEvent<1>, &AudioEffects);
    RegisterStaticNativePlugin(nullptr, nullptr, nullptr); // nothing to call: ignored
    RegisterStaticNativePlugin(nullptr, &RenderEvent<2>, nullptr);
    RegisterStaticNativePlugin(&DeviceEvent<3>, nullptr, nullptr);
}

TEST_F(NativePluginsTest, PluginsHearDeviceEventsAfterTheCallbacksAndGiveTheirAudioEffects)
{
    if (testing_child::DelegateToChild({}))
        return;
    RegisterThreePlugins();
    ASSERT_EQ(3, GetNativePluginCount());
    Graphics().RegisterDeviceEventCallback(&PlainCallback);
    // Its address serves as device data. Both sides format the pointer the same way, so the
    // expected text holds for whatever address it gets.
    int deviceData = 0;
    NotifyGfxDeviceEvent(&deviceData, 11, kGfxDeviceEventInitialize);
    NotifyGfxDeviceEvent(nullptr, 11, kGfxDeviceEventShutdown);
    const std::string data = gfxrecord::Format(&deviceData);
    const std::string none = gfxrecord::Format(static_cast<void*>(nullptr));
    // The callback comes first for either event, then the plug-ins in the order of their
    // registration. The second one has no device function and leaves no line.
    EXPECT_EQ((std::vector<std::string>{"plain 0", "device1 " + data + " 11 0", "device3 " + data + " 11 0", "plain 1",
                                        "device1 " + none + " 11 1", "device3 " + none + " 11 1"}),
              g_Heard);

    CorvaAudioEffectDefinition** definitions = nullptr;
    EXPECT_EQ(2, GetNativePluginAudioEffects(0, &definitions));
    EXPECT_EQ(g_Effects, definitions);
    EXPECT_EQ(1, g_EffectCalls);
    // Indexes 1 and 2 are plug-ins without effects, 3 is the first past the list, and the others
    // lie far outside. The pointer is cleared before each call to show that it is left untouched.
    for (int index : {1, 2, 3, -1, 1000})
    {
        SCOPED_TRACE(index);
        definitions = nullptr;
        EXPECT_EQ(0, GetNativePluginAudioEffects(index, &definitions));
        EXPECT_EQ(nullptr, definitions);
    }
    EXPECT_EQ(1, g_EffectCalls) << "no plug-in is asked past the list or without effects";
}

TEST_F(NativePluginsTest, RenderEventsRunBetweenTheRealDevicesPluginBrackets)
{
    if (testing_child::DelegateToChild({}))
        return;
    RegisterThreePlugins();
    RecordingGfxDevice device;
    // Puts the plug-ins' lines among the device's own calls, so that one list shows what lies
    // between the brackets.
    g_Device = &device.calls;
    {
        // No device: nothing runs.
        ScopedGfxDevice none(nullptr);
        IssuePluginRenderEvents(3);
        EXPECT_TRUE(device.calls.empty());
        EXPECT_TRUE(g_Heard.empty());
    }
    ScopedGfxDevice installed(&device);
    IssuePluginRenderEvents(3);
    // The device's plug-in event goes the same way.
    device.InsertCustomMarker(4);
    // The device is a local of this test; clearing the pointer keeps later text from going to a
    // list that is gone.
    g_Device = nullptr;
    // Two plug-ins hear render events and each gets a bracket of its own, so events 3 and 4 give
    // four brackets or twelve lines. The two calls left out of the comparison are not part of the
    // brackets.
    EXPECT_EQ((std::vector<std::string>{"BeforePluginRender", "render1 3", "AfterPluginRender", "BeforePluginRender",
                                        "render2 3", "AfterPluginRender", "BeforePluginRender", "render1 4",
                                        "AfterPluginRender", "BeforePluginRender", "render2 4", "AfterPluginRender"}),
              device.CallsExcept({"InvalidateState", "InsertCustomMarker"}));
}

TEST_F(NativePluginsTest, ThroughAClientRenderEventsReachThePluginsOnTheRealDeviceOnItsThread)
{
    if (testing_child::DelegateToChild({}))
        return;
    RegisterStaticNativePlugin(nullptr, &RenderEvent<9>, nullptr);
    SetShellOSVersionOverride(60100);
    ScopedTestDeviceFactories factories;
    {
        TestClient test(false);
        ASSERT_NE(nullptr, test.real);
        g_Device = &test.real->calls;
        // The client is installed, not the real device: marker 6 has to travel through it to show
        // up in the real device's list.
        ScopedGfxDevice installed(test.client);
        test.client->InsertCustomMarker(6);
        // The thread that runs the device's commands, apart from the one
        // that registered the plug-ins.
        std::thread commands([&] { test.real->InsertCustomMarker(7); });
        // The list is a plain vector written by that thread, so the thread has to end before the
        // list is read.
        commands.join();
        g_Device = nullptr;
        EXPECT_EQ((std::vector<std::string>{"BeforePluginRender", "render9 6", "AfterPluginRender",
                                            "BeforePluginRender", "render9 7", "AfterPluginRender"}),
                  test.real->CallsNamed({"BeforePluginRender", "render9", "AfterPluginRender"}));
    }
    SetShellOSVersionOverride(0);
}
} // namespace
