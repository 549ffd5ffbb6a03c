#pragma once

#include <cstdint>

// The player session: an id, the time played in it and the moment the
// application went to the background, mirrored in the player preferences so
// that a session survives a restart of the process within 30 minutes. It
// follows the engine's pause, shutdown and scene-load events and announces
// every change on EngineCallbacks::analyticsSessionChanged (state, id,
// elapsed milliseconds). Main thread only.
class CorvaConnectService
{
public:
    enum SessionState : int32_t
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3,
    };

    // A new session begins when the application was away longer than this.
    static constexpr uint64_t kSessionTimeoutMilliseconds = 30ull * 60ull * 1000ull;

    CorvaConnectService();
    virtual ~CorvaConnectService();
    CorvaConnectService(const CorvaConnectService&) = delete;
    CorvaConnectService& operator=(const CorvaConnectService&) = delete;

    void SetSessionState(int32_t state);
    // Elapsed milliseconds, with the running stretch while started or resumed.
    uint64_t GetSessionDuration() const;

    int32_t GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetElapsed() const { return m_Elapsed; }
    bool HooksRegistered() const { return m_HooksRegistered; }

private:
    static void OnPlayerPauseChanged(void* self, bool inactive);
    static void OnPlayerShutdown(void* self);
    static void OnSceneLoaded(void* self, int scene, class LoadedObjectQueue& objects, int mode);
    void BeginNewSession();

    bool m_HooksRegistered;
    int32_t m_State;
    uint64_t m_SessionId;
    uint64_t m_Elapsed;
    uint64_t m_ResumedAt;
    uint64_t m_BackgroundedAt;
};

// The tracker the runtime initialisation made; null before and after.
CorvaConnectService* GetCorvaConnectService();

// The preference keys, each a decimal uint64.
extern const char* const kPlayerSessionIdKey;
extern const char* const kPlayerSessionElapsedTimeKey;
extern const char* const kPlayerSessionBackgroundTimeKey;

// The id of a new session from a 32-bit seed: the first output r of a
// xorshift128 generator seeded from it, as (r & 0x7FFFFFFF) << 32 | r.
uint64_t MakeSessionId(uint32_t seed);

// Where the tracker reads the time: the wall clock in whole milliseconds
// since 1970 (0 when it cannot be read) and a monotonic clock in nanoseconds
// whose low 32 bits seed new session ids. Tests replace them; null restores
// the system clocks.
struct ConnectServiceClocks
{
    uint64_t (*wallClockMilliseconds)();
    uint64_t (*monotonicNanoseconds)();
};
void SetConnectServiceClocks(const ConnectServiceClocks* clocks);
// The wall clock the tracker reads, for the time stamps of analytics events.
uint64_t GetConnectServiceWallClockMilliseconds();
