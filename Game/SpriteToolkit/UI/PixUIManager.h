#pragma once

#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace CorvaEngine
{
class AudioClip;
class AudioSource;
} // namespace CorvaEngine

namespace PixToolkit
{
// Marks an engine camera as one through which the UI manager looks for items.
class PixUICamera : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUICamera, CorvaEngine::MonoBehaviour)

public:
    enum RaycastModes : int32_t
    {
        Physics3D = 0,
        Physics2D = 1,
    };
    static constexpr int32_t kAllLayers = -1;

    int32_t get_RaycastMode() const { return raycastMode; }
    void SetRaycastMask(int32_t mask) { raycastMask = mask; }
    // The layers the camera both tests and renders.
    int32_t get_EffectiveMask();
    CorvaEngine::Camera* get_HostCamera();
    void SuspendRaycasts();
    void ResumeRaycasts() { raycastMask = savedRaycastMask; }
    // The host camera's ScreenToWorldPoint, remembered for the last two
    // points while the camera keeps its place, turn, projection and
    // viewport: a held touch maps the same points frame after frame (the
    // raycast's and a control's at its own depth).
    CorvaEngine::Vector3 ScreenToWorldPoint(CorvaEngine::Vector3 screen);

    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    int32_t raycastMask = kAllLayers;
    int32_t raycastMode = Physics3D;
    int32_t savedRaycastMask = 0;

    // What the last mapped point depended on; compared as bytes.
    struct MappedPoint
    {
        CorvaEngine::Vector3 screen;
        CorvaEngine::Vector3 cameraPosition;
        CorvaEngine::Quaternion cameraRotation;
        CorvaEngine::Matrix4x4 projection;
        CorvaEngine::Rect pixelRect;
    };
    static constexpr int32_t kMappedSlots = 2;
    MappedPoint mappedKeys[kMappedSlots]{};
    CorvaEngine::Vector3 mappedWorlds[kMappedSlots];
    int32_t mappedCount = 0;
    int32_t mappedNewest = 0;
    // The host camera found in the manager's frame numbered hostCameraFrame.
    CorvaEngine::Camera* hostCamera = nullptr;
    uint32_t hostCameraFrame = 0;
};

// Turns the frame's touches (or the mouse) into UI item presses, touch
// updates, releases, exits and hovers, through the registered UI cameras.
class PixUIManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIManager, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kMaximumTouches = 5;
    static constexpr int32_t kExecutionOrder = -100;
    static constexpr const char* kGameObjectName = "PixUIManager";
    static constexpr const char* kScrollWheelAxis = "Mouse ScrollWheel";

    using CameraList = System::Collections::Generic::List<PixUICamera*>;
    using ItemList = System::Collections::Generic::List<PixUIItem*>;

    static PixUIManager* get_Instance();
    static PixUIManager* get_InstanceIfExists();
    static void RegisterCamera(PixUICamera* camera);
    static void UnregisterCamera(PixUICamera* camera);
    // Class-wide state back to its start: no instance, no cameras.
    static void ResetStatics();

    CorvaEngine::Camera* GetCameraForObject(CorvaEngine::GameObject* gameObject);
    PixUICamera* GetUICameraForObject(CorvaEngine::GameObject* gameObject);
    PixUIItem* RaycastForItem(CorvaEngine::Vector2 screenPoint);
    bool get_InputEnabled() const { return inputEnabled; }
    void set_InputEnabled(bool value);
    bool get_MultiTouch() const { return multiTouch; }
    void set_MultiTouch(bool value);
    PixUIItem* get_PressedItem();
    Nakri::Array<PixUIItem*>* get_TouchHitItems() const { return touchHitItems; }
    bool IsTouchActive(int32_t fingerId);
    PixUITouch GetTouchByFinger(int32_t fingerId);
    void CancelChildPresses(PixUIItem* item);
    void SortCameras();

    void add_OnAnyPress(PixUIEventHandler* h) { PixUISubscribe(OnAnyPress, h, true); }
    void remove_OnAnyPress(PixUIEventHandler* h) { PixUISubscribe(OnAnyPress, h, false); }
    void add_OnInputUpdate(PixUIEventHandler* h) { PixUISubscribe(OnInputUpdate, h, true); }
    void remove_OnInputUpdate(PixUIEventHandler* h) { PixUISubscribe(OnInputUpdate, h, false); }
    void add_OnAnyItemPressed(PixUIItemEventHandler* h) { PixUISubscribe(OnAnyItemPressed, h, true); }
    void remove_OnAnyItemPressed(PixUIItemEventHandler* h) { PixUISubscribe(OnAnyItemPressed, h, false); }
    void add_OnScrollWheel(PixUIFloatEventHandler* h) { PixUISubscribe(OnScrollWheel, h, true); }
    void remove_OnScrollWheel(PixUIFloatEventHandler* h) { PixUISubscribe(OnScrollWheel, h, false); }
    void add_OnTouchBegan(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchBegan, h, true); }
    void remove_OnTouchBegan(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchBegan, h, false); }
    void add_OnTouchMoved(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchMoved, h, true); }
    void remove_OnTouchMoved(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchMoved, h, false); }
    void add_OnTouchEnded(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchEnded, h, true); }
    void remove_OnTouchEnded(PixUITouchEventHandler* h) { PixUISubscribe(OnTouchEnded, h, false); }

    void Awake();
    void Start();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Camera> legacyCamera;
    CameraList* sortedCameras = CameraList::New();
    int32_t legacyRaycastMask = PixUICamera::kAllLayers;
    bool inputEnabled = true;
    bool hoverAllowed = true;
    CorvaEngine::Ref<PixUIItem> pressedItem;
    CorvaEngine::Ref<PixUIItem> hoverItem;
    PixUITouch pressStartTouch;
    bool hoverTracking = false;
    bool multiTouch = true;
    Nakri::Array<PixUITouch>* frameTouches = Nakri::Array<PixUITouch>::New(kMaximumTouches);
    ItemList* pressedItems = ItemList::New();
    Nakri::Array<PixUIItem*>* touchHitItems = Nakri::Array<PixUIItem*>::New(kMaximumTouches);
    int32_t frameTouchCount = 0;
    CorvaEngine::Vector2 mouseDownPosition;
    PixUITouch beganTouch;
    PixUITouch heldTouch;
    PixUITouch activeTouch;
    CorvaEngine::Ref<PixUIItem> activeHitItem;
    CorvaEngine::RaycastHit lastHit;
    CorvaEngine::Ray lastRay;
    System::Collections::Generic::Dictionary<int32_t, CorvaEngine::Vector2>* lastTouchPositions =
        System::Collections::Generic::Dictionary<int32_t, CorvaEngine::Vector2>::New();
    PixUITouch currentTouch;
    CorvaEngine::Ref<PixUIItem> currentHitItem;
    CorvaEngine::Ref<PixUIItem> currentPressedItem;
    // The item that the frame's newest began touch hit (multi-touch mode).
    CorvaEngine::Ref<PixUIItem> newestPressHit;
    PixUIEventHandler* OnAnyPress = nullptr;
    PixUIEventHandler* OnInputUpdate = nullptr;
    PixUIItemEventHandler* OnAnyItemPressed = nullptr;
    PixUIFloatEventHandler* OnScrollWheel = nullptr;
    PixUITouchEventHandler* OnTouchBegan = nullptr;
    PixUITouchEventHandler* OnTouchMoved = nullptr;
    PixUITouchEventHandler* OnTouchEnded = nullptr;

    static PixUIManager* instance;
    static CameraList* registeredCameras;
    // Counts the manager's frames from 1; UI cameras look their host camera
    // up once a frame.
    static uint32_t frameNumber;

private:
    void PollMultiTouch();
    void PollSingleTouch();
    void CollectMultiTouches();
    void RaiseRawTouchEvents();
    void UpdateTrackedPresses();
    void Poll() { multiTouch ? PollMultiTouch() : PollSingleTouch(); }
    PixUITouch& FrameTouch(int32_t index) { return frameTouches->GetData()[index]; }
    PixUIItem*& HitSlot(int32_t index) { return touchHitItems->GetData()[index]; }
    static PixUIItem* Live(PixUIItem* item);
    static void AdoptLegacyCamera(CorvaEngine::Camera* camera, int32_t mask);
};

// A one-object player of UI clips at the listener's volume.
class PixUIAudioManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIAudioManager, CorvaEngine::MonoBehaviour)

public:
    static constexpr const char* kGameObjectName = "PixUIAudioManager";

    static PixUIAudioManager* get_Instance();
    static void ResetStatics() { instance = nullptr; }
    void Play(CorvaEngine::AudioClip* clip);
    void Awake();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::AudioSource> audioSource;

    static PixUIAudioManager* instance;
};
} // namespace PixToolkit
