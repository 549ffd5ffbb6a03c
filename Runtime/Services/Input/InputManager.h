#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Input/InputAxis.h"
#include "Runtime/Services/Input/KeyNames.h"

#include <cstdint>

// The state of every key, mouse button and joystick axis this frame, the
// configured axes, the mouse emulated from touches and the quit requests.
// The shell feeds it, the player loop updates and clears it, scripts read it.
// Main thread only.
class InputManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    // The axes carry no references: the reference visitor finds nothing.
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kJoystickSlotCount = 12;
    static constexpr int32_t kJoystickAxisCount = 28;

    // The screen height in pixels, through which emulated mouse positions
    // reach GUI space (y down).
    typedef float (*ScreenHeightQuery)();

    InputManager(MemLabel label, ObjectCreationMode mode);
    ~InputManager() override;

    void CheckConsistency() override { ResetInputState(); }
    // Replaces the axes by the default ones.
    void Reset() override;

    // The class hooks: the key-name map lives from one to the other.
    static void InitializeClass();
    static void CleanupClass();

    // 0 for the empty name and for a name that is not a key's.
    static int32_t StringToKey(const char* name);
    // The empty name for a code outside 0 to 569.
    static const char* KeyToString(int32_t code) { return GetKeyName(code); }

    // Fed by the shell. Codes outside 1 to 569 are ignored.
    void SetKeyState(int32_t key, bool down);
    // Writes outside the slots or their axes are ignored; reads give 0.
    void SetJoystickPosition(int32_t slot, int32_t axis, float value);
    float GetJoystickPosition(int32_t slot, int32_t axis) const;
    // Once per frame, after the shell published the frame's touches.
    void EmulateMouseFromTouches(int32_t displayIndex);

    // Held now or pressed during this frame, so that a key pressed and
    // released within one frame still reads held. Codes outside 1 to 569 read false.
    bool GetKey(int32_t key) const { return IsKeyCode(key) && (m_KeysHeld.Test(key) || m_KeysDown.Test(key)); }
    bool GetKeyDown(int32_t key) const { return IsKeyCode(key) && m_KeysDown.Test(key); }
    bool GetKeyUp(int32_t key) const { return IsKeyCode(key) && m_KeysUp.Test(key); }

    // Per frame: the joysticks combined into slot 0, then every axis updated.
    void InputUpdate();
    // At the end of the frame.
    void NextFrame();
    void ResetInputState();

    // Among the axes of that name, the value of largest magnitude (the first
    // wins ties); 0 when there is none.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;

    Vector3f GetMousePosition() const { return Vector3f(m_MousePosition.x, m_MousePosition.y, 0.0f); }
    // x, y and the third and fourth mouse axes (the fourth is the scroll wheel).
    const Vector4f& GetMouseDelta() const { return m_MouseDelta; }
    // The scroll wheel's steps of this frame add up in the fourth axis.
    void AddMouseScroll(float steps) { m_MouseDelta.w += steps; }
    const core::string& GetInputString() const { return m_InputString; }
    // What the host typed since the frame began, as UTF-8 ("\b" for an erase,
    // "\n" for a line end); NextFrame empties it.
    void AppendInputString(const char* text, size_t length) { m_InputString.append(text, length); }
    // Appends each listed joystick's name; the empty name for a disconnected one.
    void GetJoystickNames(dynamic_array<core::string>& names) const;

    // The scripting API's and the player's quit requests set both.
    void RequestQuit()
    {
        m_QuitRequested = true;
        m_ShouldQuit = true;
    }
    // The second byte alone is a stop: the frame ends the engine but the
    // process goes on.
    void RequestStop() { m_ShouldQuit = true; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    bool GetShouldQuit() const { return m_ShouldQuit; }
    // A script handling the quit message may take the request back.
    void CancelQuit()
    {
        m_QuitRequested = false;
        m_ShouldQuit = false;
    }

    // Set by the GUI while it uses the mouse; a frame in which it starts
    // using it resets the axes and buttons at its end.
    bool IsMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) { m_MouseUsed = used; }

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }
    void AddDefaultAxes();
    // The two "Submit" axes and "Cancel".
    void AddSubmitCancelAxes();

    // Until one is set (and after null) the height is 0.
    static void SetScreenHeightQuery(ScreenHeightQuery query);

private:
    static bool IsKeyCode(int32_t key) { return key > 0 && key < kKeyCodeCount; }
    template <class Predicate> float LargestAxisValue(const char* name, Predicate valueOf) const;
    void QueueMouseEvents(int32_t displayIndex, int32_t activeTouches, int32_t clickCount);

    dynamic_array<InputAxis> m_Axes;
    DynamicBitset m_KeysHeld;
    DynamicBitset m_KeysDown;
    DynamicBitset m_KeysUp;
    Vector4f m_MouseDelta;
    Vector2f m_MousePosition;
    float m_JoystickPositions[kJoystickSlotCount][kJoystickAxisCount];
    core::string m_InputString;
    bool m_QuitRequested;
    bool m_ShouldQuit;
    bool m_MouseUsed;
};

// The manager in slot 1; null when none is loaded.
InputManager* GetInputManager();

// The joystick names scripts see: the shell's controllers first, then the
// manager's list (none without a manager). Replaces the contents of names.
void GetScriptJoystickNames(const InputManager* manager, dynamic_array<core::string>& names);

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    transfer.Align();
    // Data from before the two buttons existed gains them.
    if (transfer.IsVersionAtMost(1))
        AddSubmitCancelAxes();
}

template <class TransferFunction>
void InputAxis::TransferKey(TransferFunction& transfer, int32_t& key, const char* name)
{
    core::string keyName(InputManager::KeyToString(key));
    transfer.Transfer(keyName, name);
    if constexpr (TransferFunction::IsReading())
        key = InputManager::StringToKey(keyName.c_str());
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DescriptiveName, "descriptiveName");
    transfer.Transfer(m_DescriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, m_NegativeButton, "negativeButton");
    TransferKey(transfer, m_PositiveButton, "positiveButton");
    TransferKey(transfer, m_AltNegativeButton, "altNegativeButton");
    TransferKey(transfer, m_AltPositiveButton, "altPositiveButton");
    transfer.Transfer(m_Gravity, "gravity");
    transfer.Transfer(m_Dead, "dead");
    transfer.Transfer(m_Sensitivity, "sensitivity");
    transfer.Transfer(m_Snap, "snap");
    transfer.Transfer(m_Invert, "invert");
    transfer.Align();
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_Axis, "axis");
    transfer.Transfer(m_JoyNum, "joyNum");
    if constexpr (TransferFunction::IsReading())
        m_NameHash = HashName(m_Name.c_str(), m_Name.size());
}
