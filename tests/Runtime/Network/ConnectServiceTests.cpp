#include "Runtime/Network/Connect/AdsIdProvider.h"
#include "Runtime/Network/Connect/ApplicationInformation.h"
#include "Runtime/Network/Connect/CorvaConnectService.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/ApplicationInfo.h"
#include "Runtime/Platform/iOS/CorvaInstallMode.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include "tests/Runtime/Network/ReferenceXorShift128.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr uint64_t kMinute = 60u * 1000u;
// A wall-clock time well after 1970.
constexpr uint64_t kBase = 1700000000000ull;

uint64_t g_WallClock = kBase;
uint64_t g_Monotonic = 0x1234567800ABCDEFull;

uint64_t TestWallClock()
{
    return g_WallClock;
}
uint64_t TestMonotonic()
{
    return g_Monotonic;
}
constexpr ConnectServiceClocks kTestClocks = {&TestWallClock, &TestMonotonic};

uint64_t ExpectedId(uint64_t monotonic)
{
    ReferenceXorShift128 generator(static_cast<uint32_t>(monotonic));
    const uint32_t r = generator.Next();
    return (static_cast<uint64_t>(r) << 32 | r) & ~(1ull << 63);
}

std::string Stored(const char* key)
{
    return PlayerPrefs::GetString(key, "<absent>");
}

// Preferences in their own folder and clocks that move only when told.
class ConnectServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "corva-connect-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        PlayerPrefs::SetFolderForTesting(m_Folder.string());
        g_WallClock = kBase;
        g_Monotonic = 0x1234567800ABCDEFull;
        SetConnectServiceClocks(&kTestClocks);
    }
    void TearDown() override
    {
        SetConnectServiceClocks(nullptr);
        PlayerPrefs::SetFolderForTesting("");
        fs::remove_all(m_Folder);
    }
    static void Store(const char* id, const char* elapsed, const char* background)
    {
        if (id != nullptr)
            PlayerPrefs::SetString(kPlayerSessionIdKey, id);
        if (elapsed != nullptr)
            PlayerPrefs::SetString(kPlayerSessionElapsedTimeKey, elapsed);
        if (background != nullptr)
            PlayerPrefs::SetString(kPlayerSessionBackgroundTimeKey, background);
    }

    fs::path m_Folder;
};

TEST_F(ConnectServiceTest, StartContinuesAStoredSessionOnlyWithinThirtyMinutes)
{
    const std::string pausedAt = std::to_string(kBase - 20 * kMinute);
    const std::string longAgo = std::to_string(kBase - 31 * kMinute);
    struct Case
    {
        const char* name;
        const char* id;
        const char* elapsed;
        const char* background;
        bool continues;
        uint64_t elapsedAfter;
    } cases[] = {
        {"20 minutes away", "77", "300000", pausedAt.c_str(), true, 5 * kMinute},
        {"31 minutes away", "77", "300000", longAgo.c_str(), false, 0},
        {"stored elapsed 0", "77", "0", pausedAt.c_str(), false, 0},
        {"nothing stored", nullptr, nullptr, nullptr, false, 0},
        {"empty texts", "", "", "", false, 0},
        {"id 0", "0", "300000", pausedAt.c_str(), false, 0},
        {"negative elapsed", "77", "-1", pausedAt.c_str(), false, 0},
        {"elapsed not a number", "77", "abc", pausedAt.c_str(), false, 0},
        {"elapsed beyond 64 bits", "77", "18446744073709551616", pausedAt.c_str(), false, 0},
        {"leading digits", "77abc", "12abc", pausedAt.c_str(), true, 12},
        {"background in the future", "77", "300000", "99999999999999", false, 0},
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::SetFolderForTesting(m_Folder.string());
        PlayerPrefs::DeleteKey(kPlayerSessionIdKey);
        PlayerPrefs::DeleteKey(kPlayerSessionElapsedTimeKey);
        PlayerPrefs::DeleteKey(kPlayerSessionBackgroundTimeKey);
        Store(c.id, c.elapsed, c.background);
        CorvaConnectService service;
        service.SetSessionState(CorvaConnectService::kSessionStarted);
        EXPECT_EQ(CorvaConnectService::kSessionStarted, service.GetState()) << c.name;
        const uint64_t id = c.continues ? 77u : ExpectedId(g_Monotonic);
        EXPECT_EQ(id, service.GetSessionId()) << c.name;
        EXPECT_EQ(c.elapsedAfter, service.GetElapsed()) << c.name;
        if (!c.continues)
        {
            // A new session is stored at once.
            EXPECT_EQ(std::to_string(id), Stored(kPlayerSessionIdKey)) << c.name;
            EXPECT_EQ("0", Stored(kPlayerSessionElapsedTimeKey)) << c.name;
        }
    }
}

TEST_F(ConnectServiceTest, NewIdsComeFromTheSeedClock)
{
    for (uint64_t monotonic : {0x00000000DEADBEEFull, 0xFFFFFFFF00000001ull})
    {
        g_Monotonic = monotonic;
        CorvaConnectService service;
        service.SetSessionState(CorvaConnectService::kSessionStarted);
        EXPECT_EQ(ExpectedId(monotonic), service.GetSessionId());
        EXPECT_EQ(ExpectedId(monotonic), MakeSessionId(static_cast<uint32_t>(monotonic)));
        EXPECT_EQ(0u, service.GetSessionId() >> 63);
        EXPECT_EQ(service.GetSessionId() & 0x7FFFFFFFu, service.GetSessionId() >> 32);
    }
}

TEST_F(ConnectServiceTest, PauseResumeAndStopKeepTheTimePlayed)
{
    CorvaConnectService service;
    // Nothing before the first start.
    for (int32_t state : {CorvaConnectService::kSessionPaused, CorvaConnectService::kSessionResumed,
                          CorvaConnectService::kSessionStopped})
        service.SetSessionState(state);
    EXPECT_EQ(CorvaConnectService::kSessionStopped, service.GetState());
    EXPECT_EQ("<absent>", Stored(kPlayerSessionBackgroundTimeKey));

    service.SetSessionState(CorvaConnectService::kSessionStarted);
    const uint64_t id = service.GetSessionId();
    g_WallClock += 3 * kMinute;
    EXPECT_EQ(3 * kMinute, service.GetSessionDuration());

    service.SetSessionState(CorvaConnectService::kSessionPaused);
    EXPECT_EQ(3 * kMinute, service.GetElapsed());
    EXPECT_EQ(std::to_string(3 * kMinute), Stored(kPlayerSessionElapsedTimeKey));
    EXPECT_EQ(std::to_string(g_WallClock), Stored(kPlayerSessionBackgroundTimeKey));

    // A second pause changes nothing; time away does not count.
    g_WallClock += 10 * kMinute;
    service.SetSessionState(CorvaConnectService::kSessionPaused);
    EXPECT_EQ(3 * kMinute, service.GetElapsed());
    EXPECT_EQ(3 * kMinute, service.GetSessionDuration());
    EXPECT_EQ(std::to_string(g_WallClock - 10 * kMinute), Stored(kPlayerSessionBackgroundTimeKey));

    service.SetSessionState(CorvaConnectService::kSessionResumed);
    EXPECT_EQ(id, service.GetSessionId());
    g_WallClock += 2 * kMinute;
    service.SetSessionState(CorvaConnectService::kSessionStopped);
    EXPECT_EQ(5 * kMinute, service.GetElapsed());
    EXPECT_EQ(std::to_string(5 * kMinute), Stored(kPlayerSessionElapsedTimeKey));
    EXPECT_EQ(std::to_string(g_WallClock), Stored(kPlayerSessionBackgroundTimeKey));

    // The next process continues it.
    g_WallClock += kMinute;
    CorvaConnectService next;
    next.SetSessionState(CorvaConnectService::kSessionStarted);
    EXPECT_EQ(id, next.GetSessionId());
    EXPECT_EQ(5 * kMinute, next.GetElapsed());
}

TEST_F(ConnectServiceTest, ResumeAfterThirtyMinutesAwayBeginsANewSession)
{
    CorvaConnectService service;
    service.SetSessionState(CorvaConnectService::kSessionStarted);
    const uint64_t first = service.GetSessionId();
    g_WallClock += kMinute;
    service.SetSessionState(CorvaConnectService::kSessionPaused);
    g_WallClock += 31 * kMinute;
    g_Monotonic = 0xABCDE0;
    service.SetSessionState(CorvaConnectService::kSessionResumed);
    EXPECT_NE(first, service.GetSessionId());
    EXPECT_EQ(ExpectedId(0xABCDE0), service.GetSessionId());
    EXPECT_EQ(0u, service.GetElapsed());
    EXPECT_EQ(std::to_string(service.GetSessionId()), Stored(kPlayerSessionIdKey));
    EXPECT_EQ("0", Stored(kPlayerSessionElapsedTimeKey));
}

TEST_F(ConnectServiceTest, AClockThatStepsBackAddsNothing)
{
    CorvaConnectService service;
    service.SetSessionState(CorvaConnectService::kSessionStarted);
    g_WallClock -= kMinute;
    EXPECT_EQ(0u, service.GetSessionDuration());
    service.SetSessionState(CorvaConnectService::kSessionPaused);
    EXPECT_EQ(0u, service.GetElapsed());

    // A clock that cannot be read reads 0.
    g_WallClock = kBase;
    service.SetSessionState(CorvaConnectService::kSessionResumed);
    g_WallClock = 0;
    EXPECT_EQ(0u, service.GetSessionDuration());
    service.SetSessionState(CorvaConnectService::kSessionStopped);
    EXPECT_EQ(0u, service.GetElapsed());
}

struct Raised
{
    int32_t state;
    uint64_t id;
    uint64_t elapsed;
    int listener;
};
std::vector<Raised> g_Raised;

void RecordLate(int32_t state, uint64_t id, uint64_t elapsed)
{
    g_Raised.push_back({state, id, elapsed, 3});
}
void RecordSecond(int32_t state, uint64_t id, uint64_t elapsed)
{
    g_Raised.push_back({state, id, elapsed, 2});
    // Subscribing during the raise: heard in the same raise.
    if (!EngineCallbacks::Get().analyticsSessionChanged.IsRegistered(&RecordLate))
        EngineCallbacks::Get().analyticsSessionChanged.Register(&RecordLate);
}
void RecordFirst(int32_t state, uint64_t id, uint64_t elapsed)
{
    g_Raised.push_back({state, id, elapsed, 1});
}

// The runtime's own tracker may follow the same events in this program, so
// the events are checked on this tracker's state and the announcements on
// direct changes.
TEST_F(ConnectServiceTest, EngineEventsDriveTheState)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    CorvaConnectService service;
    EXPECT_TRUE(service.HooksRegistered());

    LoadedObjectQueue noObjects(kMemTempAlloc);
    // Script-driven single and additive loads do not start a session.
    for (int mode : {0, 1})
        callbacks.afterSceneAwake.Invoke(1, noObjects, mode);
    EXPECT_EQ(CorvaConnectService::kSessionStopped, service.GetState());

    struct Step
    {
        const char* event;
        int32_t state;
    } steps[] = {{"first scene", 1}, {"inactive", 2}, {"active", 3}, {"shutdown", 0}, {"mode 4", 1}, {"mode 1", 1}};
    for (const Step& step : steps)
    {
        const std::string event = step.event;
        if (event == "first scene")
            callbacks.afterSceneAwake.Invoke(1, noObjects, 2);
        else if (event == "inactive")
            callbacks.playerPauseChanged.Invoke(true);
        else if (event == "active")
            callbacks.playerPauseChanged.Invoke(false);
        else if (event == "shutdown")
            callbacks.playerShutdown.Invoke();
        else
            callbacks.afterSceneAwake.Invoke(1, noObjects, event == "mode 4" ? 4 : 1);
        EXPECT_EQ(step.state, service.GetState()) << step.event;
    }
}

TEST_F(ConnectServiceTest, EveryChangeIsAnnouncedInOrder)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    CorvaConnectService service;
    g_Raised.clear();
    callbacks.analyticsSessionChanged.Register(&RecordFirst);
    callbacks.analyticsSessionChanged.Register(&RecordSecond);

    service.SetSessionState(CorvaConnectService::kSessionStarted);
    ASSERT_EQ(3u, g_Raised.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i + 1, g_Raised[i].listener);
        EXPECT_EQ(1, g_Raised[i].state);
        EXPECT_EQ(service.GetSessionId(), g_Raised[i].id);
        EXPECT_EQ(0u, g_Raised[i].elapsed);
    }
    g_WallClock += kMinute;
    service.SetSessionState(CorvaConnectService::kSessionPaused);
    // Ignored changes announce nothing.
    service.SetSessionState(CorvaConnectService::kSessionPaused);
    ASSERT_EQ(6u, g_Raised.size());
    EXPECT_EQ(2, g_Raised.back().state);
    EXPECT_EQ(kMinute, g_Raised.back().elapsed);

    callbacks.analyticsSessionChanged.Unregister(&RecordFirst);
    callbacks.analyticsSessionChanged.Unregister(&RecordSecond);
    callbacks.analyticsSessionChanged.Unregister(&RecordLate);
}

TEST_F(ConnectServiceTest, DestructionRemovesTheHooks)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    const uint32_t before = callbacks.playerPauseChanged.GetNumRegistered() +
                            callbacks.playerShutdown.GetNumRegistered() + callbacks.afterSceneAwake.GetNumRegistered();
    {
        CorvaConnectService service;
        EXPECT_EQ(before + 3, callbacks.playerPauseChanged.GetNumRegistered() +
                                  callbacks.playerShutdown.GetNumRegistered() +
                                  callbacks.afterSceneAwake.GetNumRegistered());
    }
    EXPECT_EQ(before, callbacks.playerPauseChanged.GetNumRegistered() + callbacks.playerShutdown.GetNumRegistered() +
                          callbacks.afterSceneAwake.GetNumRegistered());
}

TEST_F(ConnectServiceTest, TheRuntimeMakesTheTrackerAndBothRecords)
{
    RunRuntimeInitializations();
    ASSERT_NE(nullptr, GetCorvaConnectService());
    EXPECT_TRUE(GetCorvaConnectService()->HooksRegistered());
    EXPECT_NE(nullptr, GetAdsIdProvider());
    EXPECT_NE(nullptr, GetApplicationInformation());
}

// Asks again from inside its answer, which must not wait on the provider.
class Listener : public IAdsIdListener
{
public:
    Listener(std::vector<std::string>& calls, const char* name, AdsIdProvider* askAgain = nullptr)
        : m_Calls(calls), m_Name(name), m_AskAgain(askAgain)
    {
    }
    void OnAdsIdReceived(const core::string& adsId, bool trackingEnabled, const core::string& error) override
    {
        m_Calls.push_back(std::string(m_Name) + ":" + adsId.c_str() + ":" + (trackingEnabled ? "1" : "0") + ":" +
                          error.c_str());
        if (m_AskAgain != nullptr)
        {
            AdsIdProvider* provider = m_AskAgain;
            m_AskAgain = nullptr;
            provider->RequestAdsId(this);
        }
    }

private:
    std::vector<std::string>& m_Calls;
    const char* m_Name;
    AdsIdProvider* m_AskAgain;
};

TEST(AdsIdProvider, AnswersEveryWaitingListenerAtOnceInOrder)
{
    AdsIdProvider provider;
    std::vector<std::string> calls;
    Listener first(calls, "first", &provider);
    EXPECT_TRUE(provider.RequestAdsId(&first));
    // This platform offers no advertising identifier. The listener's second
    // request is answered from inside the first answer.
    EXPECT_EQ((std::vector<std::string>{"first::0:", "first::0:"}), calls);
    EXPECT_EQ(0u, provider.GetWaitingCount());
    EXPECT_EQ("", std::string(provider.GetAdsId().c_str()));
    EXPECT_FALSE(provider.IsTrackingEnabled());

    Listener second(calls, "second");
    calls.clear();
    EXPECT_TRUE(provider.RequestAdsId(&second));
    EXPECT_EQ(std::vector<std::string>{"second::0:"}, calls);
    EXPECT_EQ(0u, provider.GetWaitingCount());
}

TEST(ApplicationInformation, FillsEachValueOnItsFirstQueryAndKeepsIt)
{
    ApplicationInformation information;
    core::string cache(kMemString);
    const core::string identifier = GetApplicationIdentifier(cache);
    cache.clear();
    const core::string version = GetApplicationVersion(cache);
    cache.clear();
    const core::string store = GetInstallerName(cache);

    EXPECT_EQ(identifier, information.GetBundleIdentifier());
    EXPECT_EQ(version, information.GetApplicationVersion());
    EXPECT_EQ(store, information.GetInstallStore());
    EXPECT_EQ(CorvaGetInstallMode(), information.GetInstallMode());
    EXPECT_GE(information.GetInstallMode(), 1);
    EXPECT_LE(information.GetInstallMode(), 5);
    // Never reported as a rooted device here.
    EXPECT_EQ(0, information.GetDeviceStatus());
    // Kept: the same buffer answers again.
    EXPECT_EQ(&information.GetBundleIdentifier(), &information.GetBundleIdentifier());
}

} // namespace
