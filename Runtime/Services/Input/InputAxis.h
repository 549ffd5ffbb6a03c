#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

class InputManager;

// One configured input axis: keys or mouse buttons ramping towards -1 or 1,
// mouse movement or a joystick axis. Several axes may share one name; the
// manager answers with the one of largest magnitude.
class InputAxis final
{
public:
    enum Type : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis();
    explicit InputAxis(const char* name);
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // Once per frame, from the manager's state of this frame.
    virtual void Update(const InputManager& input, float deltaTime);

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name);
    // 32-bit FNV-1a of the name's bytes.
    uint32_t GetNameHash() const { return m_NameHash; }
    static uint32_t HashName(const char* name, size_t length);

    const core::string& GetDescriptiveName() const { return m_DescriptiveName; }
    void SetDescriptiveName(const char* name) { m_DescriptiveName = name; }
    const core::string& GetDescriptiveNegativeName() const { return m_DescriptiveNegativeName; }
    void SetDescriptiveNegativeName(const char* name) { m_DescriptiveNegativeName = name; }

    int32_t GetPositiveButton() const { return m_PositiveButton; }
    void SetPositiveButton(int32_t key) { m_PositiveButton = key; }
    int32_t GetNegativeButton() const { return m_NegativeButton; }
    void SetNegativeButton(int32_t key) { m_NegativeButton = key; }
    int32_t GetAltPositiveButton() const { return m_AltPositiveButton; }
    void SetAltPositiveButton(int32_t key) { m_AltPositiveButton = key; }
    int32_t GetAltNegativeButton() const { return m_AltNegativeButton; }
    void SetAltNegativeButton(int32_t key) { m_AltNegativeButton = key; }

    int32_t GetJoystickNumber() const { return m_JoyNum; }
    void SetJoystickNumber(int32_t slot) { m_JoyNum = slot; }
    int32_t GetType() const { return m_Type; }
    void SetType(int32_t type) { m_Type = type; }
    int32_t GetAxis() const { return m_Axis; }
    void SetAxis(int32_t axis) { m_Axis = axis; }

    float GetValue() const { return m_Value; }
    void SetValue(float value) { m_Value = value; }
    // This frame's unprocessed value for key axes, the value for the others.
    float GetValueRaw() const { return m_Type == kKeyOrMouseButton ? m_RawValue : m_Value; }
    float GetRawValue() const { return m_RawValue; }

    float GetGravity() const { return m_Gravity; }
    void SetGravity(float gravity) { m_Gravity = gravity; }
    float GetDeadZone() const { return m_Dead; }
    void SetDeadZone(float dead) { m_Dead = dead; }
    float GetSensitivity() const { return m_Sensitivity; }
    void SetSensitivity(float sensitivity) { m_Sensitivity = sensitivity; }
    bool GetSnap() const { return m_Snap; }
    void SetSnap(bool snap) { m_Snap = snap; }
    bool GetInvert() const { return m_Invert; }
    void SetInvert(bool invert) { m_Invert = invert; }

    static const char* GetTypeString() { return "InputAxis"; }
    static constexpr bool kMightContainPPtr = false;
    // Defined in InputManager.h, beside the key-name conversions it uses.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UpdateKeys(const InputManager& input, float deltaTime);
    // Buttons travel as key names; a name the table does not know becomes no key.
    template <class TransferFunction>
    static void TransferKey(TransferFunction& transfer, int32_t& key, const char* name);

    core::string m_Name;
    uint32_t m_NameHash;
    core::string m_DescriptiveName;
    core::string m_DescriptiveNegativeName;
    int32_t m_PositiveButton;
    int32_t m_NegativeButton;
    int32_t m_AltPositiveButton;
    int32_t m_AltNegativeButton;
    int32_t m_JoyNum;
    int32_t m_Type;
    float m_Value;
    float m_RawValue;
    int32_t m_Axis;
    float m_Gravity;
    float m_Dead;
    float m_Sensitivity;
    bool m_Snap;
    bool m_Invert;
};
