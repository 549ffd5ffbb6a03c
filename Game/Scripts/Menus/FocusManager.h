#pragma once

// The gamepad's focus among the on-screen controls: the manager that owns
// it, follows the gamepad kit's devices to choose the input mode, turns held
// directions into repeated steps and hands each step to the focused element.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>

namespace GamepadKit
{
class GamepadDevice;
class GamepadDeviceHandler;
} // namespace GamepadKit

namespace Game
{
class RepeatInput;

// An element that can take the gamepad's focus.
class FocusElement : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FocusElement, CorvaEngine::MonoBehaviour)

public:
    bool get_focused() const { return focused; }
    void set_focused(bool value);

    virtual void OnFocusChanged(bool value) = 0;
    virtual void OnNavigateUp() = 0;
    virtual void OnNavigateDown() = 0;
    virtual void OnNavigateLeft() = 0;
    virtual void OnNavigateRight() = 0;
    virtual void OnSubmit() = 0;

    static void Register(Nakri::ImageBuilder& image);

    bool focused = false;
};

class FocusManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FocusManager, CorvaEngine::MonoBehaviour)

public:
    // 0: touch, no focus shown; 1: the mini pad; 2: a gamepad.
    using InputMode = int32_t;
    static constexpr InputMode kTouchMode = 0;
    static constexpr InputMode kModeOne = 1;
    static constexpr InputMode kGamepadMode = 2;
    static constexpr float kCooldownStep = 0.1f;

    // The manager, made on a new game object when there is none.
    static FocusManager* get_Instance();
    // The manager when one exists, else null (never makes one).
    static FocusManager* Existing();

    // The focus moves only through here; null clears it. With restore
    // allowed, a direction brings back the element focused before.
    static void SetFocus(FocusElement* element, bool restoreAllowed = false);
    void SetInputMode(InputMode mode);
    void SetFocusVisible(bool shown);
    static bool IsGamepadMode();
    static bool IsInputMode1();
    // Logs the prefix and the text while the debug switch is on.
    static void Log(System::String* text);
    static bool get_DebugLog() { return s_DebugLog; }
    static void set_DebugLog(bool value) { s_DebugLog = value; }

    FocusElement* get_Current() const { return current.Get(); }
    FocusElement* get_Previous() const { return previous.Get(); }
    InputMode get_Mode() const { return inputMode; }
    bool get_FocusShown() const { return focusShown; }
    float get_Cooldown() const { return cooldown; }

    void AddCooldown();
    // Logs and enables the component.
    void Enable();

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<FocusElement> current;
    CorvaEngine::Ref<FocusElement> previous;
    InputMode inputMode = kTouchMode;
    bool focusShown = false;
    bool restoreAllowed = false;
    float cooldown = 0.0f;
    float cooldownStep = kCooldownStep;
    RepeatInput* upRepeat = nullptr;
    RepeatInput* downRepeat = nullptr;
    RepeatInput* rightRepeat = nullptr;
    RepeatInput* leftRepeat = nullptr;
    float lastRealTime = 0.0f;

private:
    void SetFocusOn(FocusElement* element, bool allowRestore);
    void OnDeviceAttached(GamepadKit::GamepadDevice* device);
    void OnDeviceDetached(GamepadKit::GamepadDevice* device);
    void OnActiveDeviceChanged(GamepadKit::GamepadDevice* device);
    void Subscribe(bool add);

    GamepadKit::GamepadDeviceHandler* m_Attached = nullptr;
    GamepadKit::GamepadDeviceHandler* m_Detached = nullptr;
    GamepadKit::GamepadDeviceHandler* m_ActiveChanged = nullptr;

    static FocusManager* s_Instance;
    static inline bool s_DebugLog = false;
};
} // namespace Game
