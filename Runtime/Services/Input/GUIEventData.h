#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

// The event types the input side produces and tests.
enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIIgnore = 11,
    kGUIUsed = 12,
};

// One immediate-mode GUI event, its fields in the record's order. Copies
// own their own command name.
struct GUIEventData
{
    explicit GUIEventData(int32_t display = 0) : displayIndex(display) {}

    int32_t type = kGUIIgnore;
    // Cleared together with the type when the event is used.
    int32_t secondWord = 0;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex;
    core::string commandName;
    bool flag = false;
};
