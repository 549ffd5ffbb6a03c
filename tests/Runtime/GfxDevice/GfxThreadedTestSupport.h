#pragma once

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SpinUntil.h"

#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

// The recording device as the device factories make it for these tests,
// with what the threaded tests need to see and to hold: a GPU-program
// creation can be made to wait at a gate, and the device notes what the
// render thread saw when it was told it is the render thread.
class ThreadedTestDevice : public RecordingThreadableGfxDevice
{
public:
    ~ThreadedTestDevice() override
    {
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

    void SetDeviceValueForTest(int value) { SetDeviceValue(value); }

    // GPU-program creations wait while holdPrograms is set and open is not.
    std::atomic<bool> holdPrograms{false};
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    bool* destroyed = nullptr;
    int cacheKey = 0;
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
