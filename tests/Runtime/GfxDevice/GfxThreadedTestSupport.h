#pragma once

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

// The fixture of the client tests: the runtime initialised once, the shell's
// version the client's devices read, and the capabilities as a new device
// finds them.
class ClientTestBase : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override
    {
        SetShellOSVersionOverride(60100);
        GetGraphicsCaps() = GraphicsCaps();
    }
    void TearDown() override { SetShellOSVersionOverride(0); }
};

// The recording device as the device factories make it for these tests,
// with what the threaded tests need to see and to hold: a GPU-program
// creation can be made to wait at a gate, and the device notes what the
// render thread saw when it was told it is the render thread.
class ThreadedTestDevice : public RecordingThreadableGfxDevice
{
public:
    ~ThreadedTestDevice() override
    {
        if (ownColor != nullptr)
            SetBackBufferSurfaces(ownColor, ownDepth);
        if (destroyed != nullptr)
            *destroyed = true;
    }

    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& /*output*/) override
    {
        RecordCall(gfxrecord::Call("CreateGpuProgram", programType, static_cast<unsigned long>(source.size())));
        entered = true;
        while (holdPrograms && !open)
            std::this_thread::yield();
        finished = true;
        return reinterpret_cast<GpuProgram*>(uintptr_t(0x1000) + uintptr_t(programType));
    }

    void SetIsRenderThread(bool isRenderThread) override
    {
        RecordingThreadableGfxDevice::SetIsRenderThread(isRenderThread);
        if (!isRenderThread)
            return;
        renderThreadOwnsDevice = IsRealGfxDeviceThread();
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        renderThreadName = name;
    }

    int GetDeviceCacheKey() const override
    {
        Record("GetDeviceCacheKey");
        return cacheKey;
    }

    // With failStates set the device makes no state objects.
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) override
    {
        DeviceBlendState* state = RecordingThreadableGfxDevice::CreateBlendState(desc);
        return failStates ? nullptr : state;
    }
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) override
    {
        DeviceDepthState* state = RecordingThreadableGfxDevice::CreateDepthState(desc);
        return failStates ? nullptr : state;
    }
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) override
    {
        DeviceStencilState* state = RecordingThreadableGfxDevice::CreateStencilState(desc);
        return failStates ? nullptr : state;
    }
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) override
    {
        DeviceRasterState* state = RecordingThreadableGfxDevice::CreateRasterState(desc);
        return failStates ? nullptr : state;
    }

    void SetDeviceValueForTest(int value) { SetDeviceValue(value); }

    // The table's pointers, as the device read them.
    void SetStagePointerTable(int stage, int count, void* const* pointers) override
    {
        RecordingThreadableGfxDevice::SetStagePointerTable(stage, count, pointers);
        stagePointers.assign(pointers, pointers + count);
    }
    std::vector<void*> stagePointers;

    // Pose buffers of this device, unless makePoseBuffers is cleared.
    struct PoseBuffer : GPUSkinPoseBuffer
    {
        uint32_t GetSize() const override { return 0; }
    };
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        RecordingThreadableGfxDevice::CreateGPUSkinPoseBuffer();
        return makePoseBuffers ? CORVA_NEW(PoseBuffer, kMemGfxDevice)() : nullptr;
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer) override
    {
        RecordingThreadableGfxDevice::DeleteGPUSkinPoseBuffer(poseBuffer);
        CORVA_DELETE(static_cast<PoseBuffer*>(poseBuffer), kMemGfxDevice);
    }
    // What the last SkinOnGPU was given.
    void SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destinationBuffer, uint32_t valueA, uint32_t valueB, uint32_t valueC, bool flag) override
    {
        RecordingThreadableGfxDevice::SkinOnGPU(sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA,
                                                valueB, valueC, flag);
        skinned = {sourceStream.buffer, sourceBuffer, poseBuffer, destinationBuffer};
    }
    bool makePoseBuffers = true;
    std::vector<const void*> skinned;

    // The values buffer of each stage of the last SetShaders, as the device read it.
    void SetShaders(const GpuProgram* const programs[kShaderStageCount],
                    const GpuProgramParameters* const parameters[kShaderStageCount],
                    const uint8_t* const values[kShaderStageCount]) override
    {
        RecordingThreadableGfxDevice::SetShaders(programs, parameters, values);
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            const size_t size = parameters[stage] != nullptr ? size_t(parameters[stage]->m_ValuesSize) : 0;
            shaderValues[stage].assign(values[stage], values[stage] != nullptr ? values[stage] + size : nullptr);
        }
    }
    std::vector<uint8_t> shaderValues[kShaderStageCount];

    // The pixels of the last 2D upload, as the device read them.
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int extraValue) override
    {
        RecordingThreadableGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format,
                                                      mipCount, uploadFlags, extraValue);
        uploaded.assign(data, data != nullptr ? data + dataSize : nullptr);
    }
    std::vector<uint8_t> uploaded;

    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount) override
    {
        RecordingThreadableGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount);
        return sparseAnswer;
    }
    // The base device's answer: the device could not make it.
    SparseTextureInfo sparseAnswer;

    // Null geometry notes the playback level the worker was at, when told the worker.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        RecordingThreadableGfxDevice::DrawNullGeometry(topology, vertexCount, instanceCount);
        drawThreads.push_back(std::this_thread::get_id());
        if (worker != nullptr)
            drawLevels.push_back(worker->GetPlaybackDepth());
    }
    const GfxDeviceWorker* worker = nullptr;
    std::vector<int> drawLevels;
    std::vector<std::thread::id> drawThreads;

    // The buffer's bytes as the device holds them: bufferData from the offset.
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override
    {
        RecordingThreadableGfxDevice::GetComputeBufferData(buffer, destination, size, offset);
        std::memcpy(destination, bufferData.data(), std::min(size, bufferData.size()));
    }
    std::vector<uint8_t> bufferData;

    // A context of its own has a back buffer of its own.
    void SetActiveContext(void* context) override
    {
        RecordingThreadableGfxDevice::SetActiveContext(context);
        if (context != &contextColor || GetBackBufferColorSurface() == &contextColor)
            return;
        ownColor = GetBackBufferColorSurface();
        ownDepth = GetBackBufferDepthSurface();
        SetBackBufferSurfaces(&contextColor, &contextDepth);
    }
    // The device's own back buffer, which it frees, while another context's is current.
    RenderSurface* ownColor = nullptr;
    RenderSurface* ownDepth = nullptr;
    RenderSurface contextColor{};
    RenderSurface contextDepth{};

    // GPU-program creations wait while holdPrograms is set and open is not.
    std::atomic<bool> holdPrograms{false};
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    bool* destroyed = nullptr;
    int cacheKey = 0;
    bool failStates = false;
    // Written by the render thread before it answers its first command.
    bool renderThreadOwnsDevice = false;
    std::string renderThreadName;
};

// The factories of 8, 11 and 16 make ThreadedTestDevices (a failing factory
// makes none) while the scope lives; the last device made is at hand.
class ScopedTestDeviceFactories
{
public:
    ScopedTestDeviceFactories()
    {
        s_Last = nullptr;
        s_Fail = false;
        s_Renderers.clear();
        for (int renderer : {8, 11, 16})
            RegisterGfxDeviceFactory(renderer, &Make);
    }
    ~ScopedTestDeviceFactories()
    {
        for (int renderer : {8, 11, 16, 17})
            RegisterGfxDeviceFactory(renderer, nullptr);
        s_Last = nullptr;
    }
    ScopedTestDeviceFactories(const ScopedTestDeviceFactories&) = delete;
    ScopedTestDeviceFactories& operator=(const ScopedTestDeviceFactories&) = delete;

    static GfxDevice* Make(int renderer)
    {
        s_Renderers.push_back(renderer);
        if (s_Fail)
            return nullptr;
        s_Last = CORVA_NEW(ThreadedTestDevice, kMemGfxDevice)();
        s_Last->SetRendererForTest(renderer);
        return s_Last;
    }

    static inline ThreadedTestDevice* s_Last = nullptr;
    static inline bool s_Fail = false;
    static inline std::vector<int> s_Renderers;
};

// A client with its worker's real device made for the renderer, linked,
// with or without the render thread started, as device creation sets one up
// (without the ownership exchange).
struct TestClient
{
    explicit TestClient(bool threaded, uint32_t ringSize = kGfxClientRingSize, int renderer = 16)
        : client(CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, threaded, threaded ? 1u : 0u, ringSize))
    {
        GfxDevice* made = client->GetWorker()->Startup(renderer, threaded);
        if (made != nullptr)
            client->LinkToRealDevice(made);
        real = ScopedTestDeviceFactories::s_Last;
    }
    ~TestClient() { Destroy(); }
    void Destroy()
    {
        if (client != nullptr)
            CORVA_DELETE(client, kMemGfxDevice);
        client = nullptr;
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Returns once the render thread has executed everything written so far.
    void Sync()
    {
        client->AcquireThreadOwnership();
        client->ReleaseThreadOwnership();
    }

    GfxDeviceClient* client;
    ThreadedTestDevice* real = nullptr;
};

// Holds the render thread inside a GPU-program creation until Release: what
// the client writes meanwhile waits in the ring.
class RenderThreadHold
{
public:
    explicit RenderThreadHold(TestClient& test) : m_Test(test)
    {
        m_Test.real->entered = false;
        m_Test.real->open = false;
        m_Test.real->holdPrograms = true;
        m_Request.programType = 1;
        m_Request.output = reinterpret_cast<GpuProgramCreationRecord*>(&m_Result);
        m_Request.result = &m_Result;
        m_Test.client->GetWorker()->QueueGpuProgramRequest(&m_Request);
        m_Test.client->WriteCommand(kGfxCommandCreateGpuProgram);
        m_Test.client->SubmitCommands();
        held = SpinUntil([this] { return m_Test.real->entered.load(); });
    }
    ~RenderThreadHold() { Release(); }
    RenderThreadHold(const RenderThreadHold&) = delete;
    RenderThreadHold& operator=(const RenderThreadHold&) = delete;

    void Release()
    {
        if (m_Released)
            return;
        m_Released = true;
        // The one store: once the render thread goes on, the device may go with the client.
        m_Test.real->holdPrograms = false;
        m_Request.done.Wait();
    }

    bool held = false;

private:
    TestClient& m_Test;
    GpuProgram* m_Result = nullptr;
    GpuProgramCreationRequest m_Request;
    bool m_Released = false;
};

// A threaded client whose ring nobody reads, in front of a device of the
// test's: what the operations write stays in the ring to be looked at.
struct RingClient
{
    explicit RingClient(uint32_t ringSize = 0x10000) : client(kMemGfxDevice, true, 1, ringSize)
    {
        client.LinkToRealDevice(&real);
        real.calls.clear();
    }

    const uint8_t* Bytes() const { return static_cast<const uint8_t*>(client.GetRingStream().GetReadBuffer()); }
    uint32_t Size() const { return client.GetRingStream().GetWritePosition(); }
    template <class T> T At(uint32_t offset) const
    {
        T value;
        memcpy(&value, Bytes() + offset, sizeof(T));
        return value;
    }
    // The 32-bit words from the offset to the end.
    std::vector<uint32_t> WordsFrom(uint32_t offset) const
    {
        std::vector<uint32_t> words;
        for (uint32_t at = offset; at + 4 <= Size(); at += 4)
            words.push_back(At<uint32_t>(at));
        return words;
    }

    ThreadedTestDevice real;
    GfxDeviceClient client;
};
