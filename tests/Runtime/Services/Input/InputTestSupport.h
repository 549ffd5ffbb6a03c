#pragma once

#include "Platform/UIKit/TouchRecords.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Input/InputManager.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

// A fresh input manager with the key-name map of the class hooks.
class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
    }
    void TearDown() override
    {
        SettleTouchEmulation(*input);
        DestroySingleObject(input);
    }

    // The touch emulation remembers the last frame for the whole process: one
    // frame of a lifted finger at the origin brings it back to rest.
    static void SettleTouchEmulation(InputManager& manager)
    {
        const TouchRecord lifted{0, 0.0f, 0.0f, 1, kTouchEnded, 0};
        PublishTouchRecords(&lifted, 1);
        manager.EmulateMouseFromTouches(0);
        PublishTouchRecords(nullptr, 0);
        if (GUIEventManager* queue = GetGUIEventManager())
            queue->Clear();
    }

    const InputAxis* FindAxis(const char* name, int32_t type) const
    {
        for (const InputAxis& axis : input->GetAxes())
            if (axis.GetName().compare(name) == 0 && axis.GetType() == type)
                return &axis;
        return nullptr;
    }
    InputAxis& Axis(const char* name, int32_t type) { return *const_cast<InputAxis*>(FindAxis(name, type)); }

    InputManager* input = nullptr;
};
