#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

// Player settings in their slot while a lighting test wants a colour space;
// removed again on destruction or with -1.
class TestColorSpace
{
public:
    TestColorSpace() = default;
    TestColorSpace(const TestColorSpace&) = delete;
    TestColorSpace& operator=(const TestColorSpace&) = delete;
    ~TestColorSpace() { Set(-1); }

    // -1 no player settings (no colour space), 0 gamma, 1 linear.
    void Set(int32_t colorSpace)
    {
        if (colorSpace < 0)
        {
            if (m_Settings != nullptr)
            {
                SetGameManager(kManagerPlayerSettings, nullptr);
                DestroySingleObject(m_Settings);
                m_Settings = nullptr;
            }
            return;
        }
        if (m_Settings == nullptr)
        {
            m_Settings = NewTestObject<PlayerSettings>();
            SetGameManager(kManagerPlayerSettings, m_Settings);
        }
        m_Settings->SetActiveColorSpace(colorSpace);
    }

private:
    PlayerSettings* m_Settings = nullptr;
};
