#pragma once

#include "Classes/Corva/GameControllers.h"
#include "Classes/Corva/Sensors.h"
#include "Classes/Corva/TouchPool.h"
#include "Runtime/GfxDevice/opengles/ShellSeamsGLES.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"

#include <cstdint>

class GfxDevice;

// Entry points of the engine-side glue into parts that are filled in by
// their own owners: the graphics device, the splash screen, the displays'
// surfaces, touches, sensors and game controllers, the OpenGL ES device and
// the asset-catalog file system. Each is null until its owner installs it
// (the splash screen's, the asset catalog's, the touches', the sensors' and
// the game controllers' are filled from the start); the glue skips a null entry (or
// answers as each line says), so the engine still starts, runs frames and
// cleans up without them.
struct CorvaEngineSeams
{
    // The graphics device.
    // Creates the device for the selected API in the threading mode set
    // before; null (as when not installed) is a fatal start-up failure.
    GfxDevice* (*initializeGfxDevice)(bool forceDirect) = nullptr;
    // 0 direct, 1 client with a render thread, 2 client on the main thread.
    void (*setGfxThreadingMode)(int32_t mode) = nullptr;
    void (*destroyGfxDevice)() = nullptr;
    // The device starts timing frames (after the first scene was started).
    void (*startFrameTiming)() = nullptr;
    // The screen manager's hidden blit texture, made once after the device.
    void (*createLowerResBlitTexture)() = nullptr;

    // The splash screen. Without installed answers it reads as finished.
    void (*beginSplashScreen)() = &BeginSplashScreen;
    bool (*isSplashScreenFinished)() = &IsSplashScreenFinished;
    bool (*isSplashScreenFadingOut)() = &IsSplashScreenFadingOut;
    void (*beginSplashScreenFadeOut)() = &BeginSplashScreenFadeOut;
    // A paused splash clock stands still until the first scene is loaded.
    void (*pauseSplashScreen)(bool pause) = &PauseSplashScreen;

    // Displays: a listed screen's rendering size (true when it has one),
    // and the engine's render surfaces of every display at cleanup.
    bool (*prepareScreenForRendering)(void* screen, int32_t* width, int32_t* height) = nullptr;
    void (*freeAllEngineSurfaces)() = nullptr;

    // Touches: the pool emptied with the frame counter at 1, and the
    // frame's touches delivered with mouse emulation.
    void (*startTouchInput)() = &CorvaStartTouchInput;
    void (*deliverTouches)() = &CorvaDeliverTouches;

    // Sensors and game controllers.
    void (*startSensors)() = &StartSensors;
    void (*readGyroscopeAndMotion)() = &ReadGyroscopeAndMotion;
    void (*updateGameControllers)() = &UpdateGameControllers;
    // Without an installed answer there is no gyroscope.
    bool (*isGyroAvailable)() = &IsGyroAvailable;

    // The OpenGL ES device: the back buffer of the current context, its
    // extensions (false when not installed), framebuffer binding through its
    // state cache, and its record of the current context.
    void (*setBackBufferGLES)(void* colorSurface, void* depthSurface,
                              uint32_t framebuffer) = &SetBackBufferFromShellGLES;
    bool (*hasGLESExtension)(const char* name) = &HasExtensionFromShellGLES;
    void (*bindFramebufferGLES)(uint32_t target, uint32_t framebuffer) = &BindFramebufferFromShellGLES;
    void (*setCurrentContextGLES)(void* context) = &SetCurrentContextFromShellGLES;

    // The asset-catalog file system for a prefix ("res:"), made with a
    // permanent label and destroyed and freed with it.
    FileSystemHandler* (*newResourceCatalogHandler)(const char* prefix) = &NewAssetCatalogFileSystemHandler;
    void (*deleteResourceCatalogHandler)(FileSystemHandler* handler) = &DeleteAssetCatalogFileSystemHandler;
};

// Main thread only; set at start-up (or by a test) before the glue runs.
CorvaEngineSeams& GetCorvaEngineSeams();

// Calls the entry when it is installed.
template <class... Params, class... Args> void CallEngineSeam(void (*CorvaEngineSeams::*entry)(Params...), Args... args)
{
    if (const auto function = GetCorvaEngineSeams().*entry)
        function(args...);
}

// The entry's answer, or the fallback when it is not installed.
template <class Result, class... Params, class... Args>
Result AskEngineSeam(Result (*CorvaEngineSeams::*entry)(Params...), Result fallback, Args... args)
{
    const auto function = GetCorvaEngineSeams().*entry;
    return function != nullptr ? function(args...) : fallback;
}
