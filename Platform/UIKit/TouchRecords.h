#pragma once

#include <cstdint>

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// One touch of the frame as the shell publishes it.
struct TouchRecord
{
    int32_t fingerId = 0;
    float positionX = 0.0f;
    float positionY = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchBegan;
    // Touches of kind 1 do not count as active and do not move the mouse.
    int32_t kind = 0;
    // What the scripts' record adds: the view's own coordinates, the change
    // since the last reset, pressure, contact radius and stylus angles.
    float viewX = 0.0f;
    float viewY = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    float timeDelta = 0.0f;
    float force = 1.0f;
    float maximumForce = 1.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};

// A touch as the scripts read it: seventeen 32-bit words, copied whole.
struct ScriptTouch
{
    int32_t fingerId;
    float positionX;
    float positionY;
    float viewPositionX;
    float viewPositionY;
    float positionDeltaX;
    float positionDeltaY;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t touchType;
    float force;
    float maximumForce;
    float majorRadius;
    float majorRadiusTolerance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(ScriptTouch) == 17 * 4, "seventeen words");

// The shell replaces the frame's records once per frame, on the main thread,
// before the input manager emulates the mouse from them.
void PublishTouchRecords(const TouchRecord* records, int32_t count);

int32_t GetTouchRecordCount();
// Records not ended or cancelled whose kind is not 1.
int32_t GetActiveTouchCount();
// Copies record index; false for an index outside the published records.
bool GetTouchRecord(int32_t index, TouchRecord& record);

// The index-th active touch as the scripts' record; false for an index not
// below the number of active touches.
bool CopyScriptTouch(int32_t index, ScriptTouch& touch);

// Whether the main view accepts several touches at once.
bool IsMultipleTouchEnabled();
void SetMultipleTouchEnabled(bool enabled);
