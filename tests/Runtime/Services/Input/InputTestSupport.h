#pragma once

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
    void TearDown() override { DestroySingleObject(input); }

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
