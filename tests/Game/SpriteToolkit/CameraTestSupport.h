/*
 * Gives camera tests a landscape screen of 1136 x 640, a render manager and an empty camera
 * registry, and takes them down afterwards. Objects are built inactive, configured and then
 * activated, so waking code sees the finished settings. The current instance and the camera list
 * are static and outlive a test, which is why they are cleared on both sides of it.
 */
#pragma once

// Toolkit cameras over engine cameras on a reported screen.

#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Camera/PixCameraAnchor.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GI/RenderManager.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

#include <functional>

namespace SpriteToolkitTests
{
using PixToolkit::PixCamera;
using PixToolkit::PixCameraResolutionOverride;
using PixToolkit::PixCameraSettings;

class CameraSceneTest : public TextSceneTest
{
protected:
    static constexpr uint16_t kMainCameraTag = 5;

    CameraSceneTest()
    {
        static const bool started = []
        {
            // The hook and the callbacks are process-wide, so a function static runs them once,
            // however many tests construct the fixture.
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(1136, 640, kLandscapeLeft);
        RenderManager::Create();
        ClearCameras();
    }
    ~CameraSceneTest() override
    {
        // Objects go first, while the render manager they were made under still exists.
        DestroyMade();
        ClearCameras();
        RenderManager::Destroy();
        ResetScreenState();
    }
    static void ClearCameras()
    {
        PixCamera::instance = nullptr;
        if (PixCamera::allCameras != nullptr)
            while (PixCamera::allCameras->Count() > 0)
                PixCamera::allCameras->RemoveAt(0);
    }

    // An engine camera and a toolkit camera beside it, configured before
    // they wake.
    PixCamera* NewToolkitCamera(const char* name, const std::function<void(PixCamera*)>& configure = {},
                                bool withCamera = true)
    {
        GameObject* gameObject = MakeObject(name, false);
        if (withCamera)
            AddComponent(*gameObject, &TypeRecords::Camera);
        auto* camera = Script<PixCamera>(*gameObject);
        // Version 0 would start the settings upgrade on waking. The configure step runs after this
        // line and can still set it back to 0.
        camera->version = 1;
        if (configure)
            configure(camera);
        gameObject->SetActive(true);
        return camera;
    }
    static ::Camera& Native(PixCamera* camera)
    {
        return *static_cast<::Camera*>(GetCachedNativePointer(camera->GetComponent<CorvaEngine::Camera>()));
    }
    static PixCameraResolutionOverride* Override(int32_t autoScale, int32_t fit)
    {
        PixCameraResolutionOverride* entry = PixCameraResolutionOverride::Default();
        entry->autoScaleMode = autoScale;
        entry->fitMode = fit;
        return entry;
    }
};
} // namespace SpriteToolkitTests
