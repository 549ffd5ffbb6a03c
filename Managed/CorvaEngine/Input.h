#pragma once

#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// One touch of the frame: seventeen 32-bit words, the platform layer's
// record copied whole.
struct Touch
{
    int32_t fingerId = 0;
    Vector2 position;
    Vector2 viewPosition;
    Vector2 positionDelta;
    float timeDelta = 0.0f;
    int32_t tapCount = 0;
    // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled.
    int32_t phase = 0;
    // 0 direct, 1 indirect, 2 stylus.
    int32_t touchType = 0;
    float force = 0.0f;
    float maximumForce = 0.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;

    int32_t get_fingerId() const { return fingerId; }
    Vector2 get_position() const { return position; }
    int32_t get_tapCount() const { return tapCount; }
    int32_t get_phase() const { return phase; }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(Touch) == 17 * 4, "seventeen words");

// The player's keys, mouse buttons, mouse position, named axes and touches:
// every member asks the input manager or the platform layer's touch pool.
class Input : public System::Object
{
    NAKRI_CLASS(Input, System::Object)

public:
    // Key codes 1-569; 0 reads as not pressed, any other code raises.
    static bool GetKey(int32_t key);
    static bool GetKey(System::String* name);
    static bool GetKeyDown(int32_t key);
    // Among axes of one name, the value of largest magnitude; 0 for none.
    static float GetAxis(System::String* axisName);
    static float GetAxisRaw(System::String* axisName);
    // The platform layer's controllers first, then the input manager's.
    static Nakri::Array<System::String*>* GetJoystickNames();
    // Buttons 0-6.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    // (x, y, 0) in screen pixels.
    static Vector3 get_mousePosition();
    static System::String* get_inputString();
    // Indices 0 to touchCount - 1 of this frame's pool.
    static Touch GetTouch(int32_t index);
    static int32_t get_touchCount();
    static bool get_multiTouchEnabled();

    static void Register(Nakri::ImageBuilder& image);

private:
    // Kept for the class's layout; nothing reads it.
    static System::Object* s_MainGyro;
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Touch);
