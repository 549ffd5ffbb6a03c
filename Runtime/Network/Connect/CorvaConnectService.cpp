#include "Runtime/Network/Connect/CorvaConnectService.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <ctime>

const char* const kPlayerSessionIdKey = "corva.player_sessionid";
const char* const kPlayerSessionElapsedTimeKey = "corva.player_session_elapsed_time";
const char* const kPlayerSessionBackgroundTimeKey = "corva.player_session_background_time";

namespace
{
// The load modes that start a session: the start-up load of the first scene
// and mode 4; the script-driven single and additive loads do not.
constexpr int kLoadModeFirstScene = 2;
constexpr int kLoadModeStartsSession = 4;

uint64_t SystemWallClockMilliseconds()
{
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t SystemMonotonicNanoseconds()
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

constexpr ConnectServiceClocks kSystemClocks = {&SystemWallClockMilliseconds, &SystemMonotonicNanoseconds};
constinit const ConnectServiceClocks* s_Clocks = &kSystemClocks;

uint64_t ReadPreference(const char* key)
{
    return StringToUInt64(PlayerPrefs::GetString(key, "").c_str());
}

void WritePreference(const char* key, uint64_t value)
{
    PlayerPrefs::SetString(key, UInt64ToString(value).c_str());
}

// The time between two wall-clock readings; nothing when the clock stepped
// back (or could not be read), which unsigned arithmetic would turn into
// about 2^64 ms.
uint64_t Since(uint64_t earlier, uint64_t now)
{
    return earlier != 0 && now > earlier ? now - earlier : 0;
}

constinit CorvaConnectService* s_Service = nullptr;

void CreateService(void*)
{
    if (s_Service == nullptr)
        s_Service = CORVA_NEW(CorvaConnectService, kMemDefault)();
}

void DestroyService(void*)
{
    CORVA_DELETE(s_Service, kMemDefault);
    s_Service = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ServiceLifetime(&CreateService, &DestroyService);
} // namespace

void SetConnectServiceClocks(const ConnectServiceClocks* clocks)
{
    s_Clocks = clocks != nullptr ? clocks : &kSystemClocks;
}

uint64_t GetConnectServiceWallClockMilliseconds()
{
    return s_Clocks->wallClockMilliseconds();
}

uint64_t MakeSessionId(uint32_t seed)
{
    // Marsaglia's xorshift128, seeded as the engine's other generators are.
    const uint32_t x = seed;
    uint32_t w = x;
    for (int word = 1; word < 4; ++word)
        w = 1812433253u * w + 1u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return (static_cast<uint64_t>(r & 0x7FFFFFFFu) << 32) | r;
}

CorvaConnectService* GetCorvaConnectService()
{
    return s_Service;
}

CorvaConnectService::CorvaConnectService()
    : m_HooksRegistered(false), m_State(kSessionStopped), m_SessionId(0), m_Elapsed(0), m_ResumedAt(0),
      m_BackgroundedAt(0)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.playerPauseChanged.Register(&OnPlayerPauseChanged, this);
    callbacks.playerShutdown.Register(&OnPlayerShutdown, this);
    callbacks.afterSceneAwake.Register(&OnSceneLoaded, this);
    m_HooksRegistered = true;
}

CorvaConnectService::~CorvaConnectService()
{
    if (!m_HooksRegistered)
        return;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.playerPauseChanged.Unregister(&OnPlayerPauseChanged, this);
    callbacks.playerShutdown.Unregister(&OnPlayerShutdown, this);
    callbacks.afterSceneAwake.Unregister(&OnSceneLoaded, this);
    m_HooksRegistered = false;
}

void CorvaConnectService::OnPlayerPauseChanged(void* self, bool inactive)
{
    static_cast<CorvaConnectService*>(self)->SetSessionState(inactive ? kSessionPaused : kSessionResumed);
}

void CorvaConnectService::OnPlayerShutdown(void* self)
{
    static_cast<CorvaConnectService*>(self)->SetSessionState(kSessionStopped);
}

void CorvaConnectService::OnSceneLoaded(void* self, int, LoadedObjectQueue&, int mode)
{
    if (mode == kLoadModeFirstScene || mode == kLoadModeStartsSession)
        static_cast<CorvaConnectService*>(self)->SetSessionState(kSessionStarted);
}

void CorvaConnectService::BeginNewSession()
{
    m_Elapsed = 0;
    m_SessionId = MakeSessionId(static_cast<uint32_t>(s_Clocks->monotonicNanoseconds()));
    WritePreference(kPlayerSessionIdKey, m_SessionId);
    WritePreference(kPlayerSessionElapsedTimeKey, m_Elapsed);
}

void CorvaConnectService::SetSessionState(int32_t state)
{
    // Nothing happens before the first start.
    if (state == m_State || (m_State == kSessionStopped && state != kSessionStarted))
        return;
    const uint64_t now = s_Clocks->wallClockMilliseconds();
    m_State = state;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        if (state == kSessionStarted)
        {
            m_SessionId = ReadPreference(kPlayerSessionIdKey);
            m_Elapsed = ReadPreference(kPlayerSessionElapsedTimeKey);
            m_BackgroundedAt = ReadPreference(kPlayerSessionBackgroundTimeKey);
        }
        m_ResumedAt = now;
        // A clock behind the stored background time counts as a long absence.
        const bool timedOut = now < m_BackgroundedAt || now - m_BackgroundedAt > kSessionTimeoutMilliseconds;
        if (m_SessionId == 0 || timedOut || m_Elapsed == 0)
            BeginNewSession();
    }
    else
    {
        m_Elapsed += Since(m_ResumedAt, now);
        m_BackgroundedAt = now;
        WritePreference(kPlayerSessionElapsedTimeKey, m_Elapsed);
        WritePreference(kPlayerSessionBackgroundTimeKey, m_BackgroundedAt);
    }
    // Invoke reads the count after every call: a listener that subscribes
    // here (the connect client made by the shell's hook) hears this change.
    EngineCallbacks::Get().analyticsSessionChanged.Invoke(m_State, m_SessionId, m_Elapsed);
}

uint64_t CorvaConnectService::GetSessionDuration() const
{
    if (m_State == kSessionStarted || m_State == kSessionResumed)
        return m_Elapsed + Since(m_ResumedAt, s_Clocks->wallClockMilliseconds());
    return m_Elapsed;
}
