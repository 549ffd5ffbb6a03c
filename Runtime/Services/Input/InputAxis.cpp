/*
 * Turns the manager's key, mouse and joystick state into one value per axis, once per frame. Key
 * axes ramp from their previous value, so that value is state carried between frames, while mouse
 * and joystick axes are computed afresh. A raw value is kept beside it, and inversion is applied
 * last to both.
 */
#include "Runtime/Services/Input/InputAxis.h"

#include "Runtime/Services/Input/InputManager.h"

#include <algorithm>
#include <cmath>

InputAxis::InputAxis()
    : m_NameHash(HashName("", 0)), m_PositiveButton(0), m_NegativeButton(0), m_AltPositiveButton(0),
      m_AltNegativeButton(0), m_JoyNum(0), m_Type(kKeyOrMouseButton), m_Value(0.0f), m_RawValue(0.0f), m_Axis(0),
      m_Gravity(0.0f), m_Dead(0.001f), m_Sensitivity(0.1f), m_Snap(false), m_Invert(false)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

// Lookups compare the hash before the name, so the two must change together. Null becomes the
// empty name.
void InputAxis::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
    m_NameHash = HashName(m_Name.c_str(), m_Name.size());
}

uint32_t InputAxis::HashName(const char* name, size_t length)
{
    uint32_t hash = 0x811c9dc5u;
    // The cast keeps bytes above 0x7F from being sign-extended into the upper hash bits.
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return hash;
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value is inverted; work on the plain one.
    if (m_Invert)
        m_Value = -m_Value;

    switch (m_Type)
    {
    case kKeyOrMouseButton:
        UpdateKeys(input, deltaTime);
        break;
    case kMouseMovement:
    {
        const Vector4f& delta = input.GetMouseDelta();
        // The scroll wheel is the fourth component.
        const float d = m_Axis == 0 ? delta.x : m_Axis == 1 ? delta.y : m_Axis == 3 ? delta.z : delta.w;
        m_RawValue = d;
        // Not clamped: a movement of 25 at sensitivity 0.1 gives 2.5.
        m_Value = d * m_Sensitivity;
        break;
    }
    case kJoystickAxis:
    {
        const float c = input.GetJoystickPosition(m_JoyNum, m_Axis);
        m_RawValue = c;
        // Sensitivity comes before the dead zone, which is cut out and the rest stretched back to
        // the full range. With a dead zone of 0.19, 0.1 gives 0 and 0.5 gives 0.31 / 0.81, about
        // 0.38, so the value does not jump at the zone's edge.
        float v = c * m_Sensitivity;
        if (v > 1.0f)
            v = 1.0f;
        else if (v < -1.0f)
            v = -1.0f;
        else if (std::fabs(v) < m_Dead)
            v = 0.0f;
        else
            v = std::copysign((std::fabs(v) - m_Dead) / (1.0f - m_Dead), v);
        m_Value = v;
        break;
    }
    default:
        break;
    }

    if (m_Invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

void InputAxis::UpdateKeys(const InputManager& input, float deltaTime)
{
    const bool positive = input.GetKey(m_PositiveButton) || input.GetKey(m_AltPositiveButton);
    const bool negative = input.GetKey(m_NegativeButton) || input.GetKey(m_AltNegativeButton);
    m_RawValue = 0.0f;

    // Opposite keys hold the ramped value where it is, while the raw value reads 0.
    if (positive && negative)
        return;
    if (positive)
    {
        // Snapping spends this frame on reaching 0; the ramp to the other side starts with the
        // next update.
        if (m_Snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
        {
            // With sensitivity and gravity 3 and a step of 0.02, -0.5 becomes -0.44 and then
            // -0.38.
            m_Value += deltaTime * m_Sensitivity;
            // Still on the negative side: gravity helps towards 0.
            if (m_Value < 0.0f)
                m_Value += deltaTime * m_Gravity;
        }
        m_Value = std::min(m_Value, 1.0f);
        m_RawValue = 1.0f;
    }
    else if (negative)
    {
        if (m_Snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value -= deltaTime * m_Sensitivity;
            if (m_Value > 0.0f)
                m_Value -= deltaTime * m_Gravity;
        }
        m_Value = std::max(m_Value, -1.0f);
        m_RawValue = -1.0f;
    }
    else if (m_Gravity != 0.0f)
    {
        // The limit at 0 keeps a large step from overshooting to the other side.
        if (m_Value > 0.0f)
            m_Value = std::max(m_Value - deltaTime * m_Gravity, 0.0f);
        else if (m_Value < 0.0f)
            m_Value = std::min(m_Value + deltaTime * m_Gravity, 0.0f);
    }
}
