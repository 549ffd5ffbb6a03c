/*
 * Checks the table of functions through which a plugin reaches the Metal device. Past the
 * registration check, the tests install a recording engine device, build a fake Metal device, hand
 * an engine device and the fake to SetMetalPluginDevice, then call the table's entries and compare
 * the answers with the fake's objects and call log. The entries pass a question on only while the
 * engine device registered there is also the installed one. That registration outlives a test's
 * locals, so the fixture clears it after each test. The last test counts references to show who
 * owns an answer.
 */
#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDescriptors.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "tests/TestSupport/MetalTestDevice.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The Metal device's side of the table, answering with objects of its own
// and writing down what it was asked.
class FakeMetalDevice : public MetalPluginDevice
{
public:
    // Gives each getter an object of its own to return, so a mixed-up table entry shows as a wrong
    // pointer. The answers travel as plain object pointers, so sampler descriptors serve as
    // encoder, texture and resolve texture.
    explicit FakeMetalDevice(metal::MTLDevice* mtlDevice)
    {
        device.reset(mtlDevice);
        queue = mtlDevice->newCommandQueue();
        commandBuffer.reset(queue->commandBuffer());
        objects[0] = device;
        objects[1] = commandBuffer;
        for (int i = 2; i < 5; ++i)
            objects[i] = metal::MTLSamplerDescriptor::StaticClass()->newInstance();
    }
    metal::MTLDevice* GetPluginMTLDevice() override
    {
        calls.push_back("device");
        return device;
    }
    metal::MTLCommandBuffer* GetPluginCommandBuffer() override
    {
        calls.push_back("command buffer");
        return commandBuffer;
    }
    metal::NSObject* GetPluginRenderEncoder() override
    {
        calls.push_back("encoder");
        return objects[2];
    }
    void EndPluginRenderPass() override { calls.push_back("end pass"); }
    metal::NSObject* GetPluginSurfaceTexture(RenderSurface*) override
    {
        calls.push_back("texture");
        return objects[3];
    }
    metal::NSObject* GetPluginSurfaceResolveTexture(RenderSurface*) override
    {
        calls.push_back("resolve texture");
        return objects[4];
    }
    metal::NSObject* GetPluginSurfaceStencilTexture(RenderSurface*) override
    {
        // The call is logged although the answer is null, which tells "asked, and there is none"
        // apart from "never asked".
        calls.push_back("stencil texture");
        return nullptr;
    }

    metal::StrongRef<metal::MTLDevice> device;
    metal::StrongRef<metal::MTLCommandQueue> queue;
    metal::StrongRef<metal::MTLCommandBuffer> commandBuffer;
    metal::StrongRef<metal::NSObject> objects[5];
    std::vector<std::string> calls;
};

// The threaded client hands out handles that wrap the device's records.
class WrappingDevice : public RecordingGfxDevice
{
public:
    // Only the address of `handle` is swapped for `record`; another pointer comes back as it was
    // given.
    RenderSurface* GetRealRenderSurface(RenderSurface* surface) override
    {
        return surface == &handle ? &record : surface;
    }
    RenderSurface handle{};
    RenderSurface record{};
};

class MetalPluginInterfaceTest : public MetalTest
{
protected:
    // Runs once before the suite's first test, because Table() needs the interface to be in the
    // registry already.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void TearDown() override
    {
        // The engine and the fake were locals of the test body and are gone by now, so the
        // registration must not keep pointing at them.
        SetMetalPluginDevice(nullptr, nullptr);
        MetalTest::TearDown();
    }

    const MetalPluginInterface& Table()
    {
        // The id is passed as two 64-bit halves. The result is dereferenced without a check, so a
        // missing registration crashes here instead of failing an expectation.
        return *static_cast<const MetalPluginInterface*>(
            GetPluginInterfaceRegistry()->GetInterfaceSplit(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull));
    }

    // Every entry's answer, in the table's order.
    std::vector<void*> AskAll(RenderSurface* surface)
    {
        const MetalPluginInterface& table = Table();
        std::vector<void*> answers = {table.GetBundle(), table.GetDevice(), table.GetCommandBuffer(),
                                      table.GetRenderEncoder()};
        // This entry returns nothing, so the nine entries give eight answers. It is called between
        // the encoder and the surfaces to keep the call log in table order.
        table.EndRenderPass();
        answers.push_back(table.GetRenderSurface(surface));
        answers.push_back(table.GetSurfaceTexture(surface));
        answers.push_back(table.GetSurfaceResolveTexture(surface));
        answers.push_back(table.GetSurfaceStencilTexture(surface));
        return answers;
    }
};

TEST_F(MetalPluginInterfaceTest, TheTableIsRegisteredUnderItsIdWithNineEntries)
{
    const void* registered =
        GetPluginInterfaceRegistry()->GetInterfaceSplit(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull);
    ASSERT_EQ(&GetMetalPluginInterface(), registered);
    // With exactly nine pointers and no padding, the table can be walked as an array of pointers
    // below.
    static_assert(sizeof(MetalPluginInterface) == 9 * sizeof(void*));
    const void* const* entries = reinterpret_cast<const void* const*>(registered);
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(nullptr, entries[i]) << "entry " << i + 1;
}

TEST_F(MetalPluginInterfaceTest, EveryEntryAnswersNilWhileTheRealDeviceIsNotTheMetalDevice)
{
    WrappingDevice engine;
    ScopedGfxDevice installed(&engine);
    FakeMetalDevice metalDevice(m_Device);
    EXPECT_EQ(std::vector<void*>(8, nullptr), AskAll(&engine.handle)) << "no Metal device";
    WrappingDevice other;
    // The fake is registered together with `other` while `engine` stays installed. The pair does
    // not match, so the entries must behave as if there were no Metal device.
    SetMetalPluginDevice(&other, &metalDevice);
    EXPECT_EQ(std::vector<void*>(8, nullptr), AskAll(&engine.handle)) << "the Metal device is not the real one";
    // Eight nulls alone could have come from the fake; the empty log proves that it was not
    // reached.
    EXPECT_TRUE(metalDevice.calls.empty());
}

TEST_F(MetalPluginInterfaceTest, TheEntriesAskTheMetalDeviceInTheirOrder)
{
    WrappingDevice engine;
    ScopedGfxDevice installed(&engine);
    FakeMetalDevice metalDevice(m_Device);
    SetMetalPluginDevice(&engine, &metalDevice);
    const std::vector<void*> answers = AskAll(&engine.handle);
    // The shell that has not loaded the framework has no bundle to give.
    EXPECT_EQ(nullptr, answers[0]);
    EXPECT_EQ(metalDevice.objects[0].get(), answers[1]);
    EXPECT_EQ(metalDevice.objects[1].get(), answers[2]);
    EXPECT_EQ(metalDevice.objects[2].get(), answers[3]);
    EXPECT_EQ(&engine.record, answers[4]) << "the record behind the engine's handle";
    EXPECT_EQ(metalDevice.objects[3].get(), answers[5]);
    EXPECT_EQ(metalDevice.objects[4].get(), answers[6]);
    EXPECT_EQ(nullptr, answers[7]);
    // Seven names for nine entries: the bundle does not come from the Metal device, and the render
    // surface is unwrapped by the engine's device.
    EXPECT_EQ((std::vector<std::string>{"device", "command buffer", "encoder", "end pass", "texture", "resolve texture",
                                        "stencil texture"}),
              metalDevice.calls);

    // A null surface is answered nil without asking the device.
    metalDevice.calls.clear();
    const MetalPluginInterface& table = Table();
    EXPECT_EQ(nullptr, table.GetRenderSurface(nullptr));
    EXPECT_EQ(nullptr, table.GetSurfaceTexture(nullptr));
    EXPECT_EQ(nullptr, table.GetSurfaceResolveTexture(nullptr));
    EXPECT_EQ(nullptr, table.GetSurfaceStencilTexture(nullptr));
    EXPECT_TRUE(metalDevice.calls.empty());
}

TEST_F(MetalPluginInterfaceTest, AnswersAreAutoreleasedAndLiveUntilTheCallersPoolPops)
{
    WrappingDevice engine;
    ScopedGfxDevice installed(&engine);
    FakeMetalDevice metalDevice(m_Device);
    SetMetalPluginDevice(&engine, &metalDevice);
    metal::NSObject* encoder = metalDevice.objects[2].get();
    // The pool is pushed before the call so that the autoreleased answer lands in it and not in an
    // outer pool.
    const metal::AutoreleasePool::Token pool = metal::AutoreleasePool::Push();
    EXPECT_EQ(encoder, GetMetalPluginInterface().GetRenderEncoder());
    // One reference is held by objects[2] and the other is the release pending in the pool.
    EXPECT_EQ(2u, encoder->retainCount()) << "the caller does not own it; its pool does";
    // The device lets go: the answer still lives in the caller's pool.
    metal::NSObject* kept = metalDevice.objects[2].Detach();
    // Detach gives up the pointer without releasing it, so this release drops the device's own
    // reference and leaves the pool's as the last one.
    kept->release();
    EXPECT_EQ(1u, encoder->retainCount());
    metal::AutoreleasePool::Pop(pool);
}
} // namespace
