#pragma once

// The director tests that run frames: a time manager whose clock the test
// moves, the game playing, and a player-loop table that holds only the
// director's entries (and what a test adds), restored afterwards. Stage
// functions that log their stage, and an audio module whose clock the test
// sets.

#include "Runtime/Core/GameManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"
#include "tests/TestSupport/NullAudio.h"

#include <string>
#include <vector>

namespace DirectorTests
{
// The slots of the director's ten entries.
inline constexpr int32_t kDirectorSlots[] = {
    kDirectorFrameStartSlot, kDirectorFixedStepStartSlot, kDirectorStage0Slot, kDirectorStage1Slot,
    kDirectorStage2Slot,     kDirectorStage3Slot,         kDirectorStage4Slot, kDirectorRequestedEvaluationsSlot,
    kDirectorStage5Slot,     kDirectorStage6Slot};

// What the stage functions and the table's recorders did, in order.
std::vector<std::string>& LoopLog();

template <int Stage> void LogStage(const dynamic_array<PlayableOutput*>& outputs)
{
    LoopLog().push_back("stage " + std::to_string(Stage) + " x" + std::to_string(outputs.size()));
}

// Stage functions for every stage, for a RecordingOutput.
inline std::vector<StageCallbackEntry> AllStageFunctions()
{
    return {{&LogStage<0>, 0}, {&LogStage<1>, 1}, {&LogStage<2>, 2}, {&LogStage<3>, 3},
            {&LogStage<4>, 4}, {&LogStage<5>, 5}, {&LogStage<6>, 6}};
}

// The device clock, rate and buffer the test gives; each clock read is logged.
class ClockAudio : public NullAudio
{
public:
    uint64_t GetDSPClock() override
    {
        LoopLog().push_back("dsp clock");
        return clock;
    }
    int32_t GetOutputSampleRate() override { return sampleRate; }
    int32_t GetDSPBufferSize() override { return bufferSize; }

    uint64_t clock = 0;
    int32_t sampleRate = 48000;
    int32_t bufferSize = 1024;
};

class DirectorLoopTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_SavedTable = GetPlayerLoopTable();
        PlayerLoopTable& table = GetPlayerLoopTable();
        table = PlayerLoopTable{};
        for (int32_t slot : kDirectorSlots)
            table.slots[slot] = m_SavedTable.slots[slot];
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        SetRenderFlag(true);
        LoopLog().clear();
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        // The update right after a reset only reads the clock; the next one takes a nominal step.
        m_Time->Update();
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
    }
    void TearDown() override
    {
        DirectorTest::TearDown();
        GetPlayerLoopTable() = m_SavedTable;
        SetGamePlaying(m_WasPlaying);
        SetRenderFlag(true);
        TimeManager::SetTimeSource(nullptr);
        DestroySingleObject(m_Time);
        LoopLog().clear();
    }

    // One frame of the given length through the player loop.
    void Frame(double seconds = 1.0 / 60.0)
    {
        s_Now += seconds;
        m_Time->Update();
        PlayerLoop();
    }

    ManagerTableScope m_Managers;
    TimeManager* m_Time = nullptr;
    static inline double s_Now = 0.0;

private:
    PlayerLoopTable m_SavedTable;
    bool m_WasPlaying = false;
};
} // namespace DirectorTests
