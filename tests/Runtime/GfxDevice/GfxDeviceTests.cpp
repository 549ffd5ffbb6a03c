/*
 * Tests the calls a graphics device offers to the rest of the runtime: ID creation, render targets
 * and surfaces, resource reload, plug-in callbacks, asynchronous commands, size limits and the
 * global device pointers. Many tests make one call on the fixture's recording device and compare
 * the ordered list of recorded calls or the captured log lines. Callbacks given as plain functions
 * cannot capture, so they report through globals or static locals, which are reset before use.
 * Process-wide settings such as the printf hook and the job queue are undone by the test that
 * changes them.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// --- IDs ----------------------------------------------------------------------

TEST_F(GfxDeviceTest, TheFirstIDsOfAFreshProcessAreOne)
{
    // The ID counters belong to the process, and tests that ran earlier may have used some up. The
    // parent therefore runs this same test in a child process and judges it by the exit code; the
    // checks further down run only in the child.
    if (!testing_child::InChild())
    {
        const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
        EXPECT_EQ(0, child.exitCode) << child.output;
        return;
    }
    // Textures and compute buffers count separately, so both begin at 1.
    EXPECT_EQ(1u, device.CreateTextureID().m_ID);
    EXPECT_EQ(1u, device.CreateComputeBufferID().m_ID);
    EXPECT_EQ(2u, device.CreateTextureID().m_ID);
}

TEST_F(GfxDeviceTest, IDsKeepRisingAndFreeingOneMakesNothingReusable)
{
    const TextureID texture = device.CreateTextureID();
    device.FreeTextureID(texture);
    // The next ID is the last one plus 1 even after freeing. This exact check needs that no other
    // thread draws texture IDs at the same time.
    EXPECT_EQ(texture.m_ID + 1, device.CreateTextureID().m_ID);
    const ComputeBufferID buffer = device.CreateComputeBufferID();
    device.FreeComputeBufferID(buffer);
    EXPECT_EQ(buffer.m_ID + 1, device.CreateComputeBufferID().m_ID);
}

TEST_F(GfxDeviceTest, ConcurrentCallersGetDistinctIDs)
{
    // Four threads would otherwise append to the device's one call list at once.
    device.recording = false;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // The outer vectors get their full size before a thread starts. Each thread then appends only
    // to its own inner vectors, so no lock is needed.
    std::vector<std::vector<uint32_t>> textures(kThreads), buffers(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    textures[t].push_back(device.CreateTextureID().m_ID);
                    buffers[t].push_back(device.CreateComputeBufferID().m_ID);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* lists : {&textures, &buffers})
    {
        std::set<uint32_t> all;
        for (const std::vector<uint32_t>& list : *lists)
        {
            // is_sorted accepts equal neighbours; repeated IDs show up in the size of the set
            // instead.
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "each caller sees its IDs rise";
            all.insert(list.begin(), list.end());
        }
        // 4 threads times 2000 IDs make 8000 entries, and a single duplicate would leave 7999. The
        // set is ordered, so its first entry is the smallest ID, and 0 must not occur.
        EXPECT_EQ(size_t(kThreads * kEach), all.size());
        EXPECT_NE(0u, *all.begin());
    }
}

// --- SetRenderTargets ---------------------------------------------------------------

struct RenderTargetCase
{
    // Becomes part of the test's name, so it has to be unique and hold only letters and digits.
    const char* name;
    // 'c' a colour surface, 'd' a depth surface, '-' none, per colour slot.
    const char* colorSlots;
    // Given apart from the slots, so that a case can claim fewer or more surfaces than it fills.
    int colorCount;
    char depth;
    // Null if the setup has to be accepted.
    const char* error;
};

class GfxDeviceRenderTargetTest : public GfxDeviceTest, public testing::WithParamInterface<RenderTargetCase>
{
};

TEST_P(GfxDeviceRenderTargetTest, RefusesASurfaceOfTheWrongKindAndChangesNothing)
{
    const RenderTargetCase& c = GetParam();
    std::vector<RenderSurface*> made;
    // Allocates a surface and keeps it for the release at the end. A kind other than 'c' and '-'
    // gives a depth surface.
    auto make = [&](char kind) -> RenderSurface*
    {
        if (kind == '-')
            return nullptr;
        made.push_back(device.AllocRenderSurface(kind == 'c'));
        return made.back();
    };
    GfxRenderTargetSetup setup;
    for (int i = 0; c.colorSlots[i] != '\0'; ++i)
        setup.color[i] = make(c.colorSlots[i]);
    setup.colorCount = c.colorCount;
    setup.depth = make(c.depth);
    setup.mipLevel = 3;
    setup.cubemapFace = 2;
    setup.depthSlice = 5;
    // Starts at 0 so that both outcomes can be read from it: a refused setup leaves it, an
    // accepted one raises it to 1.
    device.MutableCachedState().rasterStateDirty = 0;
    const GfxCachedRenderState before = device.GetCachedState();
    device.calls.clear();

    LogCapture capture;
    device.SetRenderTargets(setup);

    if (c.error != nullptr)
    {
        // A refused setup logs one line and stops before the device-specific part and before
        // changing the cached state, so mip level 3, face 2 and slice 5 must not show up there.
        ASSERT_EQ(1u, capture.lines.size()) << capture.Text();
        EXPECT_TRUE(Logged(capture, c.error)) << capture.Text();
        EXPECT_EQ(0u, device.CountOf("SetRenderTargetsImpl"));
        EXPECT_EQ(0, std::memcmp(&before, &device.GetCachedState(), sizeof(before)));
        EXPECT_EQ(1, device.GetBoundTargets().colorCount) << "the back buffer stays bound";
    }
    else
    {
        EXPECT_TRUE(capture.lines.empty()) << capture.Text();
        EXPECT_EQ(1u, device.CountOf("SetRenderTargetsImpl"));
        EXPECT_EQ(c.colorCount, device.GetBoundTargets().colorCount);
        EXPECT_EQ(2, device.GetCachedState().activeCubemapFace);
        EXPECT_EQ(3, device.GetCachedState().activeMipLevel);
        EXPECT_EQ(5, device.GetCachedState().activeDepthSlice);
        EXPECT_EQ(1, device.GetCachedState().rasterStateDirty);
    }
    for (RenderSurface* surface : made)
        device.DeallocRenderSurface(surface);
}

constexpr const char* kDepthAsColor = "SetRenderTargets: Cannot set a depth surface as a color render target";
constexpr const char* kColorAsDepth = "SetRenderTargets: Cannot set a color surface as a depth render target";

// The lambda at the end names each test after its case. NoDepth shows that a depth surface is
// optional, CountPastTheSlots that a bad count is refused with its value in the message.
INSTANTIATE_TEST_SUITE_P(Cases, GfxDeviceRenderTargetTest,
                         testing::Values(RenderTargetCase{"ColorAndDepth", "cc", 2, 'd', nullptr},
                                         RenderTargetCase{"DepthInAColorSlot", "cd", 2, 'd', kDepthAsColor},
                                         RenderTargetCase{"ColorAsDepth", "c", 1, 'c', kColorAsDepth},
                                         // Both wrong: the colour check runs first.
                                         RenderTargetCase{"BothWrong", "d", 1, 'c', kDepthAsColor},
                                         // Only the slots within the count are looked at.
                                         RenderTargetCase{"DepthPastTheCount", "cd", 1, 'd', nullptr},
                                         RenderTargetCase{"NoDepth", "c", 1, '-', nullptr},
                                         RenderTargetCase{"CountPastTheSlots", "c", 9, 'd',
                                                          "SetRenderTargets: Invalid color render target count 9"}),
                         [](const testing::TestParamInfo<RenderTargetCase>& info) { return info.param.name; });

// --- Render surfaces ------------------------------------------------------------------

TEST_F(GfxDeviceTest, AFailedSurfaceCreationStillReturnsTheRecordMarkedFailed)
{
    for (bool color : {true, false})
    {
        SCOPED_TRACE(color ? "colour" : "depth");
        // Only the kind under test is made to fail, so a mix-up of the two switches would show.
        device.colorSurfaceCreates = !color;
        device.depthSurfaceCreates = color;
        device.calls.clear();
        const TextureID texture(77);
        RenderSurface* surface = color ? device.CreateRenderColorSurface(texture, 256, 128, 4, 1, kTexDim2D, 9, 0x1)
                                       : device.CreateRenderDepthSurface(texture, 256, 128, 4, 1, kTexDim2D, 3, 0x1);
        ASSERT_NE(nullptr, surface);
        // 0x41 is the caller's flag 0x1 together with 0x40, the mark of a failed creation. The
        // caller gets a filled record and not null, so it has to look at the flags to notice the
        // failure.
        EXPECT_EQ(0x41u, surface->flags);
        EXPECT_EQ(77u, surface->textureID.m_ID);
        EXPECT_EQ(256, surface->width);
        EXPECT_EQ(128, surface->height);
        EXPECT_EQ(1, surface->depth);
        EXPECT_EQ(4, surface->samples);
        EXPECT_EQ(kTexDim2D, surface->dim);
        EXPECT_EQ(color ? 1 : 0, surface->colorSurface);
        EXPECT_EQ(0, surface->backBuffer);
        // The record is allocated before the device-specific creation, which receives it along
        // with the format, 9 or 3.
        EXPECT_EQ(
            (std::vector<std::string>{
                color ? gfxrecord::Call("CreateRenderColorSurface", texture, 256, 128, 4, 1, kTexDim2D, 9, 1u)
                      : gfxrecord::Call("CreateRenderDepthSurface", texture, 256, 128, 4, 1, kTexDim2D, 3, 1u),
                gfxrecord::Call("AllocRenderSurface", color),
                gfxrecord::Call(color ? "CreateColorSurfaceImpl" : "CreateDepthSurfaceImpl", surface, color ? 9 : 3)}),
            device.calls);
        // A failed surface still has its record and has to be destroyed like a working one.
        device.DestroyRenderSurface(surface);
    }
}

TEST_F(GfxDeviceTest, TheNoLoadStoreFlagTakesEffectOnlyWithTheCapability)
{
    struct Case
    {
        uint32_t flags;
        bool capability;
        uint8_t load;
        uint8_t store;
    };
    // 0x2000 is the no-load-store flag. Only the flag and the capability together give load action
    // 2 and store action 1; either alone leaves both at 0.
    for (const Case& c : {Case{0x2000, true, 2, 1}, Case{0x2000, false, 0, 0}, Case{0x0, true, 0, 0}})
    {
        GetGraphicsCaps().metal.hasNoLoadStoreSurfaces = c.capability;
        RenderSurface* surface = device.CreateRenderColorSurface(TextureID(1), 8, 8, 1, 1, kTexDim2D, 0, c.flags);
        EXPECT_EQ(c.load, surface->loadAction) << c.flags << " " << c.capability;
        EXPECT_EQ(c.store, surface->storeAction) << c.flags << " " << c.capability;
        device.DestroyRenderSurface(surface);
    }
}

TEST_F(GfxDeviceTest, DestroyingANullOrBackBufferSurfaceDoesNothing)
{
    RenderSurface* none = nullptr;
    RenderSurface* backBuffer = device.GetBackBufferColorSurface();
    // DestroyRenderSurface takes the pointer by reference and can set it to null. A separate copy
    // keeps backBuffer available for the comparison.
    RenderSurface* handle = backBuffer;
    device.calls.clear();
    device.DestroyRenderSurface(none);
    device.DestroyRenderSurface(handle);
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(backBuffer, handle);
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DestroyRenderSurface", static_cast<RenderSurface*>(nullptr)),
                                        gfxrecord::Call("DestroyRenderSurface", backBuffer)}),
              device.calls);

    RenderSurface* surface = device.CreateRenderDepthSurface(TextureID(3), 4, 4, 1, 1, kTexDim2D, 0, 0);
    // Destruction sets surface to null, so the address is kept here. It serves as a value in the
    // expected calls and is not dereferenced.
    RenderSurface* const record = surface;
    device.calls.clear();
    device.DestroyRenderSurface(surface);
    EXPECT_EQ(nullptr, surface);
    // The order matters: pending jobs finish first, then the device releases its part, and the
    // record goes last.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DestroyRenderSurface", record), "WaitForPendingJobFences",
                                        gfxrecord::Call("DestroyRenderSurfaceImpl", record),
                                        gfxrecord::Call("DeallocRenderSurface", record)}),
              device.calls);
}

TEST_F(GfxDeviceTest, AnAliasIsARecordOfTheSourcesKindWithTheNewTextureID)
{
    // The record sizes in bytes of each kind, the device's own data included. They have to be set
    // before a surface is allocated.
    device.colorSurfaceSize = 48;
    device.depthSurfaceSize = 64;
    RenderSurface* source = device.CreateRenderDepthSurface(TextureID(10), 32, 16, 2, 1, kTexDim2DArray, 1, 0x8);
    // Fills the part after the common fields, so the comparison can tell whether the device's own
    // bytes were copied too.
    std::memset(reinterpret_cast<uint8_t*>(source) + sizeof(RenderSurface), 0x5A, 64 - sizeof(RenderSurface));
    device.calls.clear();
    RenderSurface* alias = device.CreateAliasRenderSurface(TextureID(11), source);
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ(11u, alias->textureID.m_ID);
    EXPECT_EQ(10u, source->textureID.m_ID);
    // The source is a depth surface, so the alias is one as well. The comparison below begins at
    // byte 4, after the texture ID, and covers the other 60 of the 64 bytes.
    EXPECT_EQ(0, alias->colorSurface);
    // Everything else, the device's own bytes included, as in the source.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(alias) + 4, reinterpret_cast<uint8_t*>(source) + 4, 60));
    // The device hook runs after the copy and gets the source's texture ID, 10, which the alias
    // itself does not keep.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("AllocRenderSurface", false),
                                        gfxrecord::Call("CopyRenderSurfaceDesc", alias, source),
                                        gfxrecord::Call("AliasRenderSurface", alias, TextureID(10))}),
              device.calls);
    EXPECT_EQ(nullptr, device.CreateAliasRenderSurface(TextureID(12), nullptr));
    device.DestroyRenderSurface(alias);
    device.DestroyRenderSurface(source);
}

TEST_F(GfxDeviceTest, CopyingARecordOfTheLargerKindWritesOnlyWhatTheDestinationHolds)
{
    // The source record is twice as large as the destination, so the copy has to stop at the
    // smaller size. It must still reach byte 47, the last one of the colour record.
    device.colorSurfaceSize = 48;
    device.depthSurfaceSize = 96;
    RenderSurface* color = device.AllocRenderSurface(true);
    RenderSurface* depth = device.AllocRenderSurface(false);
    depth->width = 640;
    std::memset(reinterpret_cast<uint8_t*>(depth) + sizeof(RenderSurface), 0x7E, 96 - sizeof(RenderSurface));
    // The address sanitizer would stop a copy of all 96 bytes into the 48 of the colour record.
    device.CopyRenderSurfaceDesc(color, depth);
    EXPECT_EQ(640, color->width);
    EXPECT_EQ(0x7E, reinterpret_cast<uint8_t*>(color)[47]);
    device.DeallocRenderSurface(color);
    device.DeallocRenderSurface(depth);
}

TEST_F(GfxDeviceTest, SettingTheBackBufferCopiesBothRecordsAndMarksThem)
{
    RenderSurface* color = device.AllocRenderSurface(true);
    RenderSurface* depth = device.AllocRenderSurface(false);
    color->width = 1024;
    depth->height = 768;
    // The device copies the contents into its own two records. The caller keeps its surfaces,
    // which stay unmarked and are freed at the end of the test.
    device.SetBackBufferColorDepthSurface(color, depth);
    EXPECT_EQ(1024, device.GetBackBufferColorSurface()->width);
    EXPECT_EQ(768, device.GetBackBufferDepthSurface()->height);
    EXPECT_EQ(1, device.GetBackBufferColorSurface()->backBuffer);
    EXPECT_EQ(1, device.GetBackBufferDepthSurface()->backBuffer);
    EXPECT_EQ(0, color->backBuffer);
    EXPECT_TRUE(device.IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(1024, device.GetActiveRenderTargetWidth());
    device.DeallocRenderSurface(color);
    device.DeallocRenderSurface(depth);
}

TEST(GfxDeviceFlipRectTest, FlipsAgainstTheTargetHeightAndClampsToIt)
{
    struct Case
    {
        RectInt rect;
        int height;
        RectInt expected;
    };
    // The new y is the target height - y - the rectangle's height: 200 - 0 - 50 = 150 in the first
    // case. At y 180 it comes to -30, so y becomes 0 and 30 rows are cut, leaving 20. At y -20 it
    // is 170 and the height stays 50, reaching past 200. A negative height is turned positive: 10
    // and -5 in 100 give y 90 and height 5.
    const Case cases[] = {
        {{0, 0, 100, 50}, 200, {0, 150, 100, 50}}, // bottom strip to the top
        {{5, 150, 10, 50}, 200, {5, 0, 10, 50}},   // top strip to the bottom
        {{0, 0, 10, 200}, 200, {0, 0, 10, 200}},   // the whole height
        {{0, 180, 10, 50}, 200, {0, 0, 10, 20}},   // past the top: cut
        {{0, -20, 10, 50}, 200, {0, 170, 10, 50}}, // below the bottom: only y is kept in range
        {{0, 250, 10, 10}, 200, {0, 0, 10, 0}},    // wholly outside
        {{0, 0, 10, 0}, 200, {0, 200, 10, 0}},     // empty
        {{3, 10, 10, -5}, 100, {3, 90, 10, 5}},    // negative height
    };
    for (const Case& c : cases)
    {
        RectInt rect = c.rect;
        GfxDevice::FlipRectVertically(rect, c.height);
        EXPECT_EQ(c.expected, rect) << c.rect.y << " " << c.rect.height << " in " << c.height << " gave " << rect.y
                                    << " " << rect.height;
    }
}

// --- Resource reload, plug-in events, asynchronous commands ---------------------------

std::vector<std::string> g_Events;

// Puts the shader-reload error into the event list where it is printed.
bool RecordShaderReloadError(int, const char* format, va_list args)
{
    // vsnprintf cuts a longer message and still terminates it, so strstr can search the buffer.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    // Other console output is ignored. The marker lands among the texture events in the order of
    // printing.
    if (std::strstr(text, "Cannot reload shaders on this platform") != nullptr)
        g_Events.push_back("shaders");
    return false;
}

TEST_F(GfxDeviceTest, ReloadHandlesTheBitsInTheOrderTwoOneZero)
{
    // The hooks and the printf callback write into one list, so it shows the order across the
    // three reload steps.
    GetTextureModuleHooks().reloadAllTextures = [](bool unload, bool upload, int32_t)
    { g_Events.push_back(std::string("textures") + (unload ? " unload" : "") + (upload ? " upload" : "")); };
    GetTextureModuleHooks().recreateAllRenderTextures = [] { g_Events.push_back("render textures"); };
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> events;
    };
    // Bit 4 reloads textures, 2 shaders and 1 render textures. 5 skips the middle step and keeps
    // the order of the other two.
    const Case cases[] = {
        {7, {"textures unload upload", "shaders", "render textures"}},
        {1, {"render textures"}},
        {2, {"shaders"}},
        {4, {"textures unload upload"}},
        {5, {"textures unload upload", "render textures"}},
        {0, {}},
    };
    SetPrintfConsoleHook(&RecordShaderReloadError);
    for (const Case& c : cases)
    {
        g_Events.clear();
        device.ReloadGfxResources(c.flags);
        EXPECT_EQ(c.events, g_Events) << c.flags;
    }
    SetPrintfConsoleHook(nullptr);

    // Without a texture module only the shader error remains.
    GetTextureModuleHooks() = TextureModuleHooks();
    LogCapture capture;
    device.ReloadGfxResources(7);
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_TRUE(Logged(capture, "Cannot reload shaders on this platform"));
}

void RecordMarker(int32_t eventID, void* data)
{
    g_Events.push_back("callback " + std::to_string(eventID) + " " + gfxrecord::Format(data));
}

TEST_F(GfxDeviceTest, MarkerCallbacksGetTheirEventAndData)
{
    int data = 0;
    g_Events.clear();
    // The short form passes event 6 and size 0 to InsertCustomMarkerCallbackAndData. The callback
    // receives the data pointer but not the size, which only the recorded call shows.
    device.InsertCustomMarkerCallback(&RecordMarker, &data);
    device.InsertCustomMarkerCallbackAndData(&RecordMarker, 42, &data, 16);
    EXPECT_EQ(
        (std::vector<std::string>{"callback 6 " + gfxrecord::Format(&data), "callback 42 " + gfxrecord::Format(&data)}),
        g_Events);
    EXPECT_EQ((std::vector<std::string>{
                  gfxrecord::Call("InsertCustomMarkerCallbackAndData", &RecordMarker, 6, &data, 0ul),
                  gfxrecord::Call("InsertCustomMarkerCallbackAndData", &RecordMarker, 42, &data, 16ul)}),
              device.CallsNamed({"InsertCustomMarkerCallbackAndData"}));
}

TEST_F(GfxDeviceTest, ABlitCallbackRunsBetweenThePluginBrackets)
{
    // The callback is a lambda without captures and reaches the device through this static. It is
    // assigned separately because a static initialiser runs only once, while each test run has a
    // new device.
    static RecordingGfxDevice* s_Device;
    s_Device = &device;
    device.calls.clear();
    device.InsertCustomBlitCallback(
        [](void* userData) { s_Device->calls.push_back("blit " + gfxrecord::Format(userData)); }, &device);
    // The entry call and the invalidations are filtered out, which leaves the two brackets and the
    // callback in their order.
    EXPECT_EQ(
        (std::vector<std::string>{"BeforePluginRender", "blit " + gfxrecord::Format(&device), "AfterPluginRender"}),
        device.CallsExcept({"InsertCustomBlitCallback", "InvalidateState"}));
    EXPECT_EQ(2u, device.CountOf("InvalidateState")) << "each bracket forgets the cached state";
}

std::vector<int> g_PluginEvents;

TEST_F(GfxDeviceTest, ACustomMarkerGoesToThePluginRenderEventHandler)
{
    g_PluginEvents.clear();
    SetPluginRenderEventHandler([](int eventID) { g_PluginEvents.push_back(eventID); });
    device.InsertCustomMarker(9);
    device.InsertCustomMarker(-3);
    // From here on 5 must not be recorded. 9 and -3 show that the number is handed on unchanged,
    // its sign included.
    SetPluginRenderEventHandler(nullptr);
    device.InsertCustomMarker(5);
    EXPECT_EQ((std::vector<int>{9, -3}), g_PluginEvents) << "without a handler the event goes nowhere";
}

// ReleaseAfterExecute only counts and releases nothing, so the object can still be examined after
// the commands have run.
struct CountedScratch : GfxDeviceAsyncCommand::ArgScratch
{
    explicit CountedScratch(int n) : ArgScratch(kMemGfxDevice), number(n) {}
    void ReleaseAfterExecute() override { ++releasedAfterExecute; }
    int number;
    int releasedAfterExecute = 0;
};

TEST_F(GfxDeviceTest, ExecuteAsyncCommandsRunsEachScratchOnThisDeviceThenItsReleaseAfterExecute)
{
    CountedScratch* scratches[3];
    for (int i = 0; i < 3; ++i)
        scratches[i] = CORVA_NEW(CountedScratch, kMemGfxDevice)(i);
    static std::vector<std::string> s_Runs;
    s_Runs.clear();
    int userData = 0;
    device.ExecuteAsyncCommands(
        3,
        [](GfxDeviceAsyncCommand::ArgScratch* scratch, void* data)
        {
            CountedScratch* counted = static_cast<CountedScratch*>(scratch);
            // The last number is the release count at the time of the run. A 0 shows that the
            // release comes after the command.
            s_Runs.push_back(std::to_string(counted->number) + " " + gfxrecord::Format(scratch->device) + " " +
                             gfxrecord::Format(data) + " " + std::to_string(counted->releasedAfterExecute));
        },
        reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches), &userData, JobWaitHandle());
    // The device is formatted through its base class pointer, so that the text matches that of
    // scratch->device.
    const std::string tail =
        " " + gfxrecord::Format(static_cast<GfxDevice*>(&device)) + " " + gfxrecord::Format(&userData) + " 0";
    EXPECT_EQ((std::vector<std::string>{"0" + tail, "1" + tail, "2" + tail}), s_Runs);
    for (CountedScratch* scratch : scratches)
    {
        EXPECT_EQ(1, scratch->releasedAfterExecute);
        // The count is still the 1 from construction, so the test holds the last reference and has
        // to release it.
        EXPECT_EQ(1, scratch->GetRefCount()) << "the executor takes no reference of its own";
        device.ReleaseAsyncCommandObject(scratch);
    }
}

// --- Render-job sizing, size limits, threadable refusal -------------------------------

TEST_F(GfxDeviceTest, RenderJobsFollowTheWorkersOnlyWhenParallelRenderingIsOn)
{
    EXPECT_EQ(128, device.GetMinItemsPerRenderJob());
    SetParallelRenderJobsEnabled(false);
    for (int items : {0, 1, 100000})
        EXPECT_EQ(1, device.GetRenderJobCount(items));
    SetParallelRenderJobsEnabled(true);
    EXPECT_EQ(1, device.GetRenderJobCount(5000)) << "without workers there is still one job";
    // Three workers give three jobs, even for 0 items, so callers must cope with jobs that have
    // nothing to do.
    CreateJobQueue("GfxTestJobs", "GfxTestWorker", 3);
    EXPECT_EQ(3, device.GetRenderJobCount(5000));
    EXPECT_EQ(3, device.GetRenderJobCount(0));
    // The queue and the switch belong to the process, so both are put back for the tests that
    // follow.
    DestroyJobQueue();
    SetParallelRenderJobsEnabled(false);
}

TEST_F(GfxDeviceTest, RenderTargetSizesAreSupportedUpToTheLimitWhateverTheFormats)
{
    GetGraphicsCaps().maxRenderTextureSize = 2048;
    struct Case
    {
        int width;
        int height;
        bool supported;
    };
    // The limit applies to each side and not to the area: 2048 by 2048 passes, while 2049 by 1
    // fails.
    for (const Case& c : {Case{2048, 2048, true}, Case{2049, 1, false}, Case{1, 2049, false}, Case{1, 1, true}})
        for (int format : {0, 7, 25})
            EXPECT_EQ(c.supported, device.IsRenderTargetSizeSupported(c.width, c.height, format, format))
                << c.width << "x" << c.height;
}

TEST_F(GfxDeviceTest, AThreadableDeviceRefusesSetShadersMainThread)
{
    EXPECT_FALSE(device.GetThreadableFlag());
    RecordingThreadableGfxDevice threadable;
    EXPECT_TRUE(threadable.GetThreadableFlag());
    // The arrays hold only null pointers; the call is expected to end in one logged error.
    const GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    LogCapture capture;
    threadable.SetShadersMainThread(programs, parameters, nullptr, nullptr);
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_TRUE(Logged(capture, "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

// --- Global access ---------------------------------------------------------------------

TEST_F(GfxDeviceTest, TheRealDeviceAndItsThread)
{
    EXPECT_EQ(&device, GetGfxDevice());
    EXPECT_EQ(&device, GetRealGfxDevice()) << "without a real device: the current one";
    EXPECT_TRUE(IsRealGfxDeviceThread());
    bool otherThreadOwns = true;
    // join waits for the thread before the result is read, so the plain bool needs no lock.
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThread(); }).join();
    EXPECT_TRUE(otherThreadOwns) << "no real device: every thread may call";

    RecordingGfxDevice real;
    // Installing a real device makes the installing thread its owner, while GetGfxDevice keeps
    // giving the current one.
    SetRealGfxDevice(&real);
    EXPECT_EQ(&real, GetRealGfxDevice());
    EXPECT_EQ(&real, GetUncheckedRealGfxDevice());
    EXPECT_EQ(&device, GetGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(otherThreadOwns);
    // Ownership moves to the render thread.
    bool renderThreadOwns = false;
    // The new thread claims ownership for itself, and the test's thread loses it: there is one
    // owner at a time.
    std::thread(
        [&]
        {
            SetRealGfxDeviceThreadOwner();
            renderThreadOwns = IsRealGfxDeviceThread();
        })
        .join();
    EXPECT_TRUE(renderThreadOwns);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    // real is a local object and must be uninstalled before it is destroyed.
    SetRealGfxDevice(nullptr);

    // 0 comes last, so that is the mode later tests find.
    for (int mode : {1, 2, 0})
    {
        SetGfxThreadingMode(mode);
        EXPECT_EQ(mode, GetGfxThreadingMode());
    }
}

bool g_MapReleased;

TEST_F(GfxDeviceTest, DestroyingTheDeviceClearsItThenTheStringsThenTheSurfaceMap)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "GPU";
    caps.vendorString = "Vendor";
    caps.driverVersionString = "3.0";
    caps.fixedVersionString = "OpenGL ES 3.0";
    caps.driverVersionDetail = "n/a";
    g_MapReleased = false;
    // The checks inside the hook run in the middle of the destruction and so prove the order: the
    // device pointer is already null and the renderer string already empty when the map is
    // released.
    GetTextureModuleHooks().releaseRenderSurfaceMap = []
    {
        g_MapReleased = true;
        EXPECT_EQ(nullptr, GetGfxDevice());
        EXPECT_TRUE(GetGraphicsCaps().rendererString.empty());
    };
    // DestroyGfxDevice frees the device, so it gets one from the heap. The fixture's own device is
    // a member and must not be destroyed this way.
    SetGfxDevice(CORVA_NEW(RecordingGfxDevice, kMemGfxDevice)());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(g_MapReleased);
    for (const core::string* text : {&caps.rendererString, &caps.vendorString, &caps.driverVersionString,
                                     &caps.fixedVersionString, &caps.driverVersionDetail})
        EXPECT_TRUE(text->empty());
    // With no device left, a second call must do nothing.
    DestroyGfxDevice();

    SetRealGfxDevice(CORVA_NEW(RecordingGfxDevice, kMemGfxDevice)());
    DestroyRealGfxDevice();
    // GetRealGfxDevice falls back to the current device, so null here means that neither is left.
    EXPECT_EQ(nullptr, GetRealGfxDevice());
    DestroyRealGfxDevice();
}
} // namespace
