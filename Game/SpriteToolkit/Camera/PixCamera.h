/*
 * Declares the data and interface of the toolkit camera: one record for projection settings, one
 * for the scaling rule of a screen kind, and the component that holds both. The component stores
 * its results in fields such as the target resolution and the two extents rectangles, and the
 * small getters only read those, so they show the state last stored and compute nothing about the
 * screen. The live camera and the camera list are static and shared by all cameras, while settings
 * and overrides belong to each instance. Scale is worked out before offset, since the offset
 * function takes the scale as an argument.
 */
#pragma once

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace PixToolkit
{
class PixCameraSettings : public System::Object
{
    NAKRI_CLASS(PixCameraSettings, System::Object)

public:
    // The field that stores this is a plain int32_t, so the compiler does not stop other numbers.
    // The anchor code tests only for kPerspective and handles every other value as orthographic.
    enum Projection : int32_t
    {
        kOrthographic = 0,
        kPerspective = 1,
    };
    enum OrthographicType : int32_t
    {
        kPixelsPerMeter = 0,
        kOrthographicSize = 1,
    };
    enum Origin : int32_t
    {
        kBottomLeft = 0,
        kCenter = 1,
    };

    // This and the other choice fields are int32_t rather than their enum types, which keeps their
    // stored size fixed and lets them be registered as integers.
    int32_t projection = kOrthographic;
    float orthographicSize = 10.0f;
    float orthographicPixelsPerMeter = 100.0f;
    int32_t orthographicOrigin = kCenter;
    int32_t orthographicType = kPixelsPerMeter;
    int32_t transparencySortMode = 0;
    float fieldOfView = 60.0f;
    CorvaEngine::Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
};

// How the camera scales and places native content on one kind of screen.
class PixCameraResolutionOverride : public System::Object
{
    NAKRI_CLASS(PixCameraResolutionOverride, System::Object)

public:
    // The numbers are written out because matchBy holds them as a raw integer; reordering the
    // names must not change the values.
    enum MatchBy : int32_t
    {
        kResolution = 0,
        kAspectRatio = 1,
        kWildcard = 2,
    };
    enum AutoScale : int32_t
    {
        kFixedScale = 0,
        kMatchWidth = 1,
        kMatchHeight = 2,
        kFitInside = 3,
        kStretch = 4,
        kWholeMultiple = 5,
        kOneToOne = 6,
        kFillScreen = 7,
    };
    enum FitMode : int32_t
    {
        kFixedOffset = 0,
        kCenterFit = 1,
    };
    static constexpr const char* kDefaultName = "Default";

    static PixCameraResolutionOverride* Default();
    bool Match(int32_t pixelWidth, int32_t pixelHeight);
    // Stored data of version 0: the resolution decides the match.
    void Upgrade(int32_t version);

    // This is a managed string, while kDefaultName is a C literal, so the literal has to be
    // converted before it can be stored or compared here.
    System::String* name = nullptr;
    int32_t matchBy = kResolution;
    // Width and height start at 0, so a new override that matches by resolution names no real
    // screen until both are filled in.
    int32_t width = 0;
    int32_t height = 0;
    float aspectRatioX = 4.0f;
    float aspectRatioY = 3.0f;
    float scale = 1.0f;
    CorvaEngine::Vector2 offsetPixels;
    int32_t autoScaleMode = kFixedScale;
    int32_t fitMode = kFixedOffset;
};

// Owns its engine camera's projection: native content maps to screen
// pixels by the matching override's rule.
class PixCamera : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixCamera, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kCurrentVersion = 1;

    // Returns the raw static pointer with no liveness test. Callers check it themselves, as
    // PixButton does with Object::IsAlive before it asks for a component.
    static PixCamera* get_Instance() { return instance; }
    static PixCamera* CameraForLayer(int32_t layer);
    // Projection settings should be read through the camera returned here and not straight from
    // cameraSettings, because a camera can take its settings from another one. PixCameraAnchor
    // does so when it looks for a perspective projection.
    PixCamera* get_SettingsRoot();
    PixCamera* get_InheritSettings() { return inheritSettings.Get(); }
    void set_InheritSettings(PixCamera* value);
    PixCameraSettings* get_CameraSettings() { return cameraSettings; }
    // Null (logged) when the object has no engine camera.
    CorvaEngine::Camera* get_EngineCamera();
    CorvaEngine::Camera* get_ScreenCamera();
    PixCameraResolutionOverride* get_CurrentResolutionOverride();
    CorvaEngine::Vector2 get_NativeResolution() const
    {
        return CorvaEngine::Vector2(float(nativeResolutionWidth), float(nativeResolutionHeight));
    }
    CorvaEngine::Vector2 get_TargetResolution() const { return targetResolution; }
    CorvaEngine::Rect get_ScreenExtents() const { return screenExtents; }
    CorvaEngine::Rect get_NativeScreenExtents() const { return nativeScreenExtents; }
    // Gives the lower corner of the visible area relative to the lower corner of the native area.
    // With a visible xMin of -40 and a native xMin of 0, x is -40.
    CorvaEngine::Vector2 get_ScreenOffset() const
    {
        return CorvaEngine::Vector2(screenExtents.get_xMin() - nativeScreenExtents.get_xMin(),
                                    screenExtents.get_yMin() - nativeScreenExtents.get_yMin());
    }
    // This is a position, not a size: with an xMin of -40 and a width of 1040 it gives x = 1000,
    // while get_ScreenSize gives 1040.
    CorvaEngine::Vector2 get_ScreenTopRight() const
    {
        return CorvaEngine::Vector2(screenExtents.get_xMax(), screenExtents.get_yMax());
    }
    CorvaEngine::Vector2 get_ScreenSize() const
    {
        return CorvaEngine::Vector2(screenExtents.width, screenExtents.height);
    }
    float get_ZoomFactor() const { return zoomFactor; }
    void set_ZoomFactor(float value);
    float get_ZoomScale() const;
    // Screen pixels per world unit across the screen at the last matrix
    // update (1 before the first): a pixel distance divided by it is a
    // world distance.
    float get_ScreenToWorldScale() const;
    void set_ZoomScale(float value);
    CorvaEngine::Vector2 get_CurrentOverrideScale();
    // PixCameraAnchor calls this with distance 1 and multiplies its pixel offsets by the result.
    float GetSizeAtDistance(float distance);
    void UpdateCameraMatrix();

    static CorvaEngine::Vector2 GetScaleForOverride(PixCamera* root, PixCameraResolutionOverride* override, float width,
                                                    float height);
    static CorvaEngine::Vector2 GetOffsetForOverride(PixCamera* root, PixCameraResolutionOverride* override,
                                                     CorvaEngine::Vector2 scale, float width, float height);
    static CorvaEngine::Matrix4x4 OrthoOffCenter(float sx, float sy, float left, float right, float bottom, float top,
                                                 float nearPlane, float farPlane);

    void Awake();
    void OnEnable();
    void OnPreCull();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    // Starts one below kCurrentVersion, so an object whose version was never written counts as the
    // oldest data.
    int32_t version = 0;
    // Allocated for each camera as it is constructed, so two cameras never begin with the same
    // settings object and a change to one leaves the other alone.
    PixCameraSettings* cameraSettings = static_cast<PixCameraSettings*>(PixCameraSettings::StaticClass()->New());
    // DefaultOverrides runs as part of construction, before Awake or any other message, so it
    // can't rely on state those set up.
    Nakri::Array<PixCameraResolutionOverride*>* resolutionOverrides = DefaultOverrides();
    CorvaEngine::Ref<PixCamera> inheritSettings;
    int32_t nativeResolutionWidth = 960;
    int32_t nativeResolutionHeight = 640;
    CorvaEngine::Ref<CorvaEngine::Camera> cachedCamera;
    bool viewportClippingEnabled = false;
    CorvaEngine::Vector4 viewportRegion{0.0f, 0.0f, 100.0f, 100.0f};
    CorvaEngine::Vector2 targetResolution;
    float zoomFactor = 1.0f;
    // Authoring values no runtime code reads, kept for the stored form.
    int32_t forceResolutionInEditor = 0;
    CorvaEngine::Vector2 previewResolution{960.0f, 640.0f};
    CorvaEngine::Rect screenExtents;
    CorvaEngine::Rect nativeScreenExtents;
    CorvaEngine::Rect unitRect{0.0f, 0.0f, 1.0f, 1.0f};
    // Runtime.
    CorvaEngine::Ref<PixCamera> settingsRootCache;

    // Both statics are raw pointers outside any single camera, so they can outlive the object they
    // refer to.
    static PixCamera* instance;
    static System::Collections::Generic::List<PixCamera*>* allCameras;

private:
    static Nakri::Array<PixCameraResolutionOverride*>* DefaultOverrides();
    static System::Collections::Generic::List<PixCamera*>* AllCameras();
    void Upgrade();
    void AddToAllCameras();
    // False (matrix kept) for sizes that would divide by zero.
    bool ProjectionForOverride(PixCamera* root, PixCameraResolutionOverride* override, bool halfPixelAllowed,
                               float width, float height, CorvaEngine::Matrix4x4& result);
};
} // namespace PixToolkit
