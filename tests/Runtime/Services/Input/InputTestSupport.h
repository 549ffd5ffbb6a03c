#pragma once

#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Input/InputManager.h"

#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"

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
        // A test that touched leaves the process's touch emulation at rest.
        if (touches)
        {
            touches->Settle(input);
            touches.reset();
            if (GUIEventManager* queue = GetGUIEventManager())
                queue->Clear();
        }
        DestroySingleObject(input);
    }

    // Touches through the host, on a 256 x 512 screen (in which every whole
    // pixel survives SDL's normalised coordinates exactly); made on first use.
    ShellTouches& Touches()
    {
        if (!touches)
        {
            touches = std::make_unique<ShellTouches>(uikit::Size{256, 512});
            EXPECT_TRUE(touches->Launched());
        }
        return *touches;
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
    std::unique_ptr<ShellTouches> touches;
};
