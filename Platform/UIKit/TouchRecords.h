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
};

// The shell replaces the frame's records once per frame, on the main thread,
// before the input manager emulates the mouse from them.
void PublishTouchRecords(const TouchRecord* records, int32_t count);

int32_t GetTouchRecordCount();
// Records not ended or cancelled whose kind is not 1.
int32_t GetActiveTouchCount();
// Copies record index; false for an index outside the published records.
bool GetTouchRecord(int32_t index, TouchRecord& record);
