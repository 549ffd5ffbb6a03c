/*
 * Swaps the engine's table of entry points for lambdas that log and answer, for the lifetime of a
 * scope object. The lambdas capture nothing and reach one shared static record, which holds both
 * the call log and the answers a test sets beforehand. A test therefore opens the scope, sets
 * fields, runs the code and then reads the log. Queries on the splash screen, the gyroscope and
 * extensions answer without a log entry.
 */
#pragma once

// The engine-side glue's entry points filled with recorders: each call is
// written down by name, in order; the graphics device is the recording fake
// and the splash screen's state is the test's to set (finished at 3, or
// when not started and switched off). Install for a scope.

#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SharedBuilds.h"

#include <string>
#include <vector>

struct EngineSeamRecord
{
    std::vector<std::string> calls;
    RecordingGfxDevice device;
    // When true, initializeGfxDevice logs its call, returns null and leaves the current device as
    // it was.
    bool deviceFails = false;
    // The lambdas move this to 1 on begin and to 2 on fade-out; none of them writes 3, so the test
    // does that itself.
    int32_t splashState = 0;
    bool gyroAvailable = false;
    // Handed out by prepareScreenForRendering. The scope's constructor doesn't reset the size, so
    // a test that depends on it sets it after opening the scope.
    int32_t preparedWidth = 0;
    int32_t preparedHeight = 0;
};

inline EngineSeamRecord& GetEngineSeamRecord()
{
    // Built on first use, so the device inside it is not constructed during static initialisation.
    static EngineSeamRecord record;
    return record;
}

inline void NoteSeamCall(const std::string& call)
{
    GetEngineSeamRecord().calls.push_back(call);
}

inline CorvaEngineSeams MakeRecordingEngineSeams()
{
    CorvaEngineSeams seams;
    seams.initializeGfxDevice = [](bool forceDirect) -> GfxDevice*
    {
        NoteSeamCall(forceDirect ? "initializeGfxDevice direct" : "initializeGfxDevice");
        EngineSeamRecord& record = GetEngineSeamRecord();
        if (record.deviceFails)
            return nullptr;
        SetGfxDevice(&record.device);
        return &record.device;
    };
    seams.setGfxThreadingMode = [](int32_t mode) { NoteSeamCall("setGfxThreadingMode " + std::to_string(mode)); };
    seams.destroyGfxDevice = []
    {
        NoteSeamCall("destroyGfxDevice");
        // What a destroyed device gives back with itself.
        GetEngineSeamRecord().device.ReleaseDynamicVBO();
        SetGfxDevice(nullptr);
    };
    seams.startFrameTiming = [] { NoteSeamCall("startFrameTiming"); };
    seams.createLowerResBlitTexture = [] { NoteSeamCall("createLowerResBlitTexture"); };
    seams.beginSplashScreen = []
    {
        NoteSeamCall("beginSplashScreen");
        GetEngineSeamRecord().splashState = 1;
    };
    seams.isSplashScreenFinished = []
    {
        const int32_t state = GetEngineSeamRecord().splashState;
        // State 0 with the splash screen enabled gives false, state 0 with it switched off gives
        // true, 1 and 2 give false, and 3 gives true.
        return state == 3 || (state == 0 && !IsSplashScreenEnabled());
    };
    // Still true at 3, so a finished splash screen also counts as fading out.
    seams.isSplashScreenFadingOut = [] { return GetEngineSeamRecord().splashState >= 2; };
    seams.beginSplashScreenFadeOut = []
    {
        NoteSeamCall("beginSplashScreenFadeOut");
        GetEngineSeamRecord().splashState = 2;
    };
    seams.pauseSplashScreen = [](bool pause)
    { NoteSeamCall(pause ? "pauseSplashScreen true" : "pauseSplashScreen false"); };
    // Both size pointers are written without a check, so the caller has to pass two valid ones.
    seams.prepareScreenForRendering = [](void*, int32_t* width, int32_t* height)
    {
        NoteSeamCall("prepareScreenForRendering");
        *width = GetEngineSeamRecord().preparedWidth;
        *height = GetEngineSeamRecord().preparedHeight;
        return true;
    };
    seams.freeAllEngineSurfaces = [] { NoteSeamCall("freeAllEngineSurfaces"); };
    seams.startTouchInput = [] { NoteSeamCall("startTouchInput"); };
    seams.deliverTouches = [] { NoteSeamCall("deliverTouches"); };
    seams.startSensors = [] { NoteSeamCall("startSensors"); };
    seams.readGyroscopeAndMotion = [] { NoteSeamCall("readGyroscopeAndMotion"); };
    seams.updateGameControllers = [] { NoteSeamCall("updateGameControllers"); };
    seams.isGyroAvailable = [] { return GetEngineSeamRecord().gyroAvailable; };
    seams.setBackBufferGLES = [](void*, void*, uint32_t framebuffer)
    { NoteSeamCall("setBackBufferGLES " + std::to_string(framebuffer)); };
    seams.hasGLESExtension = [](const char* name) { return std::string(name) == "GL_EXT_present"; };
    seams.bindFramebufferGLES = [](uint32_t target, uint32_t framebuffer)
    { NoteSeamCall("bindFramebufferGLES " + std::to_string(target) + " " + std::to_string(framebuffer)); };
    seams.setCurrentContextGLES = [](void*) { NoteSeamCall("setCurrentContextGLES"); };
    return seams;
}

// Installs the recorders (with an empty record) and puts the entry points
// back at the end.
class ScopedRecordingEngineSeams
{
public:
    // The old table is copied in the initialiser list, before the body overwrites it.
    ScopedRecordingEngineSeams() : m_Saved(GetCorvaEngineSeams())
    {
        EngineSeamRecord& record = GetEngineSeamRecord();
        record.calls.clear();
        record.deviceFails = false;
        record.splashState = 0;
        GetCorvaEngineSeams() = MakeRecordingEngineSeams();
    }
    ~ScopedRecordingEngineSeams()
    {
        // A device that the test installed itself is left in place; only the recording one is
        // taken out.
        if (GetGfxDevice() == &GetEngineSeamRecord().device)
            SetGfxDevice(nullptr);
        GetCorvaEngineSeams() = m_Saved;
    }
    // A copy would put the saved table back a second time, perhaps over a newer scope.
    ScopedRecordingEngineSeams(const ScopedRecordingEngineSeams&) = delete;
    ScopedRecordingEngineSeams& operator=(const ScopedRecordingEngineSeams&) = delete;

private:
    CorvaEngineSeams m_Saved;
};
