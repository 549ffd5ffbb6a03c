#include "tests/Runtime/Network/Connect/ConnectTestSupport.h"

#include "Managed/CorvaEngine/RemoteSettings.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/Connect/CloudUserId.h"
#include "Runtime/Network/Connect/ConnectCommonHeader.h"
#include "Runtime/Network/Connect/ConnectConfig.h"
#include "Runtime/Network/Connect/PersistentValues.h"
#include "Runtime/Network/Connect/RemoteSettingsStore.h"
#include "Runtime/Serialization/JsonTransfer.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "fuzz/ConnectConfigExercise.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ConnectTests
{
namespace
{
std::vector<int32_t> Values(const dynamic_array<int32_t>& values)
{
    return std::vector<int32_t>(values.begin(), values.end());
}

// A configuration filled the way the client fills its own: through the
// listeners, from dispatched documents.
struct ListenedConfig
{
    ListenedConfig() { listeners.RegisterConfigListener(core::string("connect"), &Read, this); }
    static void Read(void* self, const core::string&, JsonTransferReader& reader)
    {
        static_cast<ListenedConfig*>(self)->config.Read(reader);
    }
    ConfigValue Dispatch(const std::string& document)
    {
        listeners.DispatchConfigDocument(core::string(document.c_str(), document.size()));
        return config.Get();
    }

    ConfigListeners listeners;
    ConnectConfig config;
};

TEST(ConnectConfig, DefaultsAreTheDocumentedOnes)
{
    const ConfigValue config;
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(-1, config.protocolVersion);
    EXPECT_EQ((std::vector<int32_t>{60, 120, 120, 300, 600, 900}), Values(config.appRunningTimeoutInSec));
    EXPECT_EQ(1800, config.session.resumeTimeoutInSec);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 30, 60, 120, 300}), Values(config.session.dispatchRetryInSec));
    const GroupingConfig& g = config.session.grouping;
    EXPECT_EQ((std::vector<uint32_t>{300, 30, 1, 300, 2592000, 20, 60}),
              (std::vector<uint32_t>{g.maxNumInQueue, g.maxNumInGroup, g.minWaitNumInGroup, g.maxTimeoutInSec,
                                     g.archivedSessionExpiryTimeInSec, g.maxContinuousRequest,
                                     g.maxContinuousRequestTimeoutInSec}));
    // The endpoints are settings, and none is set.
    EXPECT_TRUE(config.eventsEndPoint.empty());
    EXPECT_TRUE(config.eventsNewEndPoint.empty());
    EXPECT_TRUE(config.configEndPoint.empty());
}

TEST(ConnectConfig, IntervalListsKeepTheirFirstTwentyPositiveEntries)
{
    std::string twentyFive;
    std::vector<int32_t> firstTwenty;
    for (int i = 1; i <= 25; ++i)
    {
        twentyFive += (i > 1 ? "," : "") + std::to_string(i);
        if (i <= 20)
            firstTwenty.push_back(i);
    }
    const std::vector<int32_t> runningDefault = {60, 120, 120, 300, 600, 900};
    const std::vector<int32_t> retryDefault = {1, 2, 30, 60, 120, 300};
    struct Case
    {
        std::string list;
        std::vector<int32_t> running;
        std::vector<int32_t> retry;
    };
    const Case cases[] = {
        {"[0,0]", runningDefault, retryDefault},
        {"[0,45]", {45}, {45}},
        {"[" + twentyFive + "]", firstTwenty, firstTwenty},
        {"[-5,30,-1]", {30}, {30}},
        {"[-5]", runningDefault, retryDefault},
        {"[\"12\",\"x\"]", {12}, {12}},
        {"[]", runningDefault, retryDefault},
        {"null", runningDefault, retryDefault},
        {"7", runningDefault, retryDefault},
    };
    for (const Case& c : cases)
    {
        ListenedConfig listened;
        const ConfigValue config = listened.Dispatch("{\"connect\":{\"app_running_timeout_in_sec\":" + c.list +
                                                     ",\"session\":{\"dispatch_retry_in_sec\":" + c.list + "}}}");
        EXPECT_EQ(c.running, Values(config.appRunningTimeoutInSec)) << c.list;
        EXPECT_EQ(c.retry, Values(config.session.dispatchRetryInSec)) << c.list;
    }
}

TEST(ConnectConfig, MembersConvertAsTheJsonTransferDoes)
{
    struct Case
    {
        std::string connect;
        bool enabled;
        int32_t protocolVersion;
        int32_t resumeTimeout;
        uint32_t maxNumInGroup;
        std::string eventsEndPoint;
    };
    const Case cases[] = {
        {"{}", true, -1, 1800, 30, ""},
        {"{\"enabled\":false,\"protocol_version\":0}", false, 0, 1800, 30, ""},
        {"{\"enabled\":\"TRUE\",\"protocol_version\":\"3\"}", true, 3, 1800, 30, ""},
        {"{\"enabled\":\"yes\"}", false, -1, 1800, 30, ""},
        {"{\"enabled\":2}", true, -1, 1800, 30, ""},
        {"{\"enabled\":null,\"protocol_version\":[1]}", false, 0, 1800, 30, ""},
        {"{\"session\":{\"resume_timeout_in_sec\":0}}", true, -1, 1800, 30, ""},
        {"{\"session\":{\"resume_timeout_in_sec\":-60}}", true, -1, 1800, 30, ""},
        {"{\"session\":{\"resume_timeout_in_sec\":\"600\"}}", true, -1, 600, 30, ""},
        {"{\"session\":{\"grouping\":{\"max_num_in_group\":\"12\"}}}", true, -1, 1800, 12, ""},
        {"{\"session\":{\"grouping\":{\"max_num_in_group\":4.7}}}", true, -1, 1800, 4, ""},
        {"{\"session\":5}", true, -1, 1800, 30, ""},
        {"{\"session\":{\"grouping\":[1]}}", true, -1, 1800, 30, ""},
        {"{\"events_end_point\":\"https://e.example/v1/events\"}", true, -1, 1800, 30, "https://e.example/v1/events"},
        {"{\"events_end_point\":17}", true, -1, 1800, 30, "17"},
    };
    for (const Case& c : cases)
    {
        ListenedConfig listened;
        const ConfigValue config = listened.Dispatch("{\"connect\":" + c.connect + "}");
        EXPECT_EQ(c.enabled, config.enabled) << c.connect;
        EXPECT_EQ(c.protocolVersion, config.protocolVersion) << c.connect;
        EXPECT_EQ(c.resumeTimeout, config.session.resumeTimeoutInSec) << c.connect;
        EXPECT_EQ(c.maxNumInGroup, config.session.grouping.maxNumInGroup) << c.connect;
        EXPECT_EQ(c.eventsEndPoint, Str(config.eventsEndPoint)) << c.connect;
    }
}

TEST(ConnectConfig, GroupingFieldsAreEachReplacedWhenPresentAndKeptAcrossDocuments)
{
    ListenedConfig listened;
    ConfigValue config = listened.Dispatch(
        "{\"connect\":{\"protocol_version\":0,\"events_new_end_point\":\"n\",\"session\":{\"grouping\":{"
        "\"max_num_in_queue\":1,\"max_num_in_group\":2,\"min_wait_num_in_group\":3,\"max_timeout_in_sec\":4,"
        "\"archived_session_expiry_time_in_sec\":5,\"max_continuous_request\":6,"
        "\"max_continuous_request_timeout_in_sec\":7}}}}");
    const GroupingConfig& g = config.session.grouping;
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}),
              (std::vector<uint32_t>{g.maxNumInQueue, g.maxNumInGroup, g.minWaitNumInGroup, g.maxTimeoutInSec,
                                     g.archivedSessionExpiryTimeInSec, g.maxContinuousRequest,
                                     g.maxContinuousRequestTimeoutInSec}));
    // A later document changes only what it names.
    config = listened.Dispatch("{\"connect\":{\"enabled\":false,\"session\":{\"grouping\":{\"max_num_in_group\":9}}}}");
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(0, config.protocolVersion);
    EXPECT_EQ("n", Str(config.eventsNewEndPoint));
    EXPECT_EQ(1u, config.session.grouping.maxNumInQueue);
    EXPECT_EQ(9u, config.session.grouping.maxNumInGroup);
    EXPECT_EQ(7u, config.session.grouping.maxContinuousRequestTimeoutInSec);
}

TEST(ConnectConfig, ADocumentThatIsNotAnObjectOrHasNoObjectSectionChangesNothing)
{
    const char* const documents[] = {
        "",
        "{",
        "not json",
        "[{\"connect\":{\"enabled\":false}}]",
        "{\"connect\":false}",
        "{\"connect\":[1,2]}",
        "{\"connect\":\"{\\\"enabled\\\":false}\"}",
        "{\"Connect\":{\"enabled\":false}}",
        "null",
        "17",
    };
    for (const char* document : documents)
    {
        ListenedConfig listened;
        const ConfigValue config = listened.Dispatch(document);
        EXPECT_TRUE(config.enabled) << document;
        EXPECT_EQ(-1, config.protocolVersion) << document;
        EXPECT_EQ((std::vector<int32_t>{60, 120, 120, 300, 600, 900}), Values(config.appRunningTimeoutInSec));
    }
}

struct Heard
{
    std::vector<std::string> calls;
    static void First(void* self, const core::string& key, JsonTransferReader&)
    {
        static_cast<Heard*>(self)->calls.push_back("first " + Str(key));
    }
    static void Second(void* self, const core::string& key, JsonTransferReader&)
    {
        static_cast<Heard*>(self)->calls.push_back("second " + Str(key));
    }
};

TEST(ConnectConfig, ListenersHearTheirKeysInKeyOrderAndRegistrationOrder)
{
    ConfigListeners listeners;
    Heard heard;
    listeners.RegisterConfigListener(core::string("zeta"), &Heard::First, &heard);
    listeners.RegisterConfigListener(core::string("alpha"), &Heard::Second, &heard);
    listeners.RegisterConfigListener(core::string("alpha"), &Heard::First, &heard);
    listeners.RegisterConfigListener(core::string("absent"), &Heard::First, &heard);
    listeners.DispatchConfigDocument(core::string("{\"zeta\":1,\"alpha\":{},\"other\":2}"));
    EXPECT_EQ((std::vector<std::string>{"second alpha", "first alpha", "first zeta"}), heard.calls);

    heard.calls.clear();
    listeners.UnregisterConfigListener(core::string("alpha"), &Heard::Second, &heard);
    EXPECT_FALSE(listeners.IsRegistered(core::string("alpha"), &Heard::Second, &heard));
    EXPECT_TRUE(listeners.IsRegistered(core::string("alpha"), &Heard::First, &heard));
    listeners.DispatchConfigDocument(core::string("{\"alpha\":null}"));
    listeners.DispatchConfigDocument(core::string("[\"alpha\"]"));
    EXPECT_EQ((std::vector<std::string>{"first alpha"}), heard.calls);
}

struct UpdatedCount
{
    static inline int calls = 0;
    static inline std::thread::id thread;
    static void Heard(System::Object*)
    {
        ++calls;
        thread = std::this_thread::get_id();
    }
};

class RemoteSettingsTest : public ConnectTest
{
};

TEST_F(RemoteSettingsTest, PrefsAreStoredByTypeAndTheScriptsHearOnceOnTheMainThread)
{
    CorvaEngine::RemoteSettings::UpdatedEventHandler* handler =
        CorvaEngine::RemoteSettings::UpdatedEventHandler::New(nullptr, &UpdatedCount::Heard);
    CorvaEngine::RemoteSettings::add_Updated(handler);
    UpdatedCount::calls = 0;
    RunMainThreadCallbacks();

    ConfigListeners listeners;
    RemoteSettingsStore store;
    store.RegisterListener(listeners);
    std::thread scheduler(
        [&]
        {
            listeners.DispatchConfigDocument(core::string(
                "{\"prefs\":{\"a\":1,\"b\":1.5,\"c\":true,\"d\":\"x\",\"a\":2,\"n\":null,\"l\":[1],\"o\":{},"
                "\"big\":3000000000,\"neg\":-7,\"f\":false}}"));
        });
    scheduler.join();
    EXPECT_EQ(0, UpdatedCount::calls);
    RunMainThreadCallbacks();
    EXPECT_EQ(1, UpdatedCount::calls);
    EXPECT_EQ(std::this_thread::get_id(), UpdatedCount::thread);

    struct Expected
    {
        const char* name;
        int32_t type;
        double number;
        const char* text;
    };
    const Expected expected[] = {
        {"a", RemoteSettingsStore::kInteger, 1.0, ""},    {"b", RemoteSettingsStore::kFloat, 1.5, ""},
        {"c", RemoteSettingsStore::kBoolean, 1.0, ""},    {"d", RemoteSettingsStore::kText, 0.0, "x"},
        {"neg", RemoteSettingsStore::kInteger, -7.0, ""}, {"f", RemoteSettingsStore::kBoolean, 0.0, ""}};
    EXPECT_EQ(6u, store.Count());
    for (const Expected& e : expected)
    {
        RemoteSettingsStore::Entry entry;
        ASSERT_TRUE(store.Find(core::string(e.name), entry)) << e.name;
        EXPECT_EQ(e.type, entry.type) << e.name;
        EXPECT_EQ(e.number, entry.number) << e.name;
        EXPECT_EQ(e.text, Str(entry.text)) << e.name;
    }
    for (const char* skipped : {"n", "l", "o", "big"})
    {
        RemoteSettingsStore::Entry entry;
        EXPECT_FALSE(store.Find(core::string(skipped), entry)) << skipped;
    }

    // A section that is not an object leaves the store and tells nobody.
    listeners.DispatchConfigDocument(core::string("{\"prefs\":[1]}"));
    RunMainThreadCallbacks();
    EXPECT_EQ(1, UpdatedCount::calls);
    EXPECT_EQ(6u, store.Count());
    // A new section replaces every entry.
    listeners.DispatchConfigDocument(core::string("{\"prefs\":{\"z\":\"y\"}}"));
    RunMainThreadCallbacks();
    EXPECT_EQ(2, UpdatedCount::calls);
    EXPECT_EQ(1u, store.Count());

    store.UnregisterListener(listeners);
    listeners.DispatchConfigDocument(core::string("{\"prefs\":{}}"));
    RunMainThreadCallbacks();
    EXPECT_EQ(2, UpdatedCount::calls);
    CorvaEngine::RemoteSettings::remove_Updated(handler);
}

TEST_F(RemoteSettingsTest, EveryCorpusInputEndsInUsableValues)
{
    EXPECT_GT(ReplayCorpus("connect-config-corpus", ExerciseConnectConfig), 0u);
    // The fills' notices reach the scripts, who have no handler here.
    RunMainThreadCallbacks();
}

TEST(ConnectPersistentValues, WriteInKeyOrderAndReadOnlyWhatIsPresent)
{
    PersistentValues values;
    values.configEtag = "e";
    values.appInfoHash = 4000000000u;
    values.appInstalled = true;
    values.engineVersion = "1.2";
    values.appVersion = "3";
    values.customEventTime = 5;
    values.customEventCount = 6;
    EXPECT_EQ("{\"config_etag\":\"e\",\"app_info_hash\":4000000000,\"app_installed\":true,\"engine_ver\":\"1.2\","
              "\"app_ver\":\"3\",\"custom_event_time\":5,\"custom_event_count\":6}",
              Str(values.WriteText()));

    struct Case
    {
        const char* text;
        const char* etag;
        uint32_t hash;
        bool installed;
    };
    const Case cases[] = {
        {"{\"config_etag\":\"f\"}", "f", 4000000000u, true},
        {"{\"app_info_hash\":7,\"app_installed\":false}", "e", 7, false},
        {"{\"app_installed\":\"true\"}", "e", 4000000000u, true},
        {"", "e", 4000000000u, true},
        {"[1]", "e", 4000000000u, true},
        {"{\"config_etag\":", "e", 4000000000u, true},
        {"\"text\"", "e", 4000000000u, true},
    };
    for (const Case& c : cases)
    {
        PersistentValues read;
        read.ReadText(values.WriteText());
        read.ReadText(core::string(c.text));
        EXPECT_EQ(c.etag, Str(read.configEtag)) << c.text;
        EXPECT_EQ(c.hash, read.appInfoHash) << c.text;
        EXPECT_EQ(c.installed, read.appInstalled) << c.text;
        EXPECT_EQ("1.2", Str(read.engineVersion)) << c.text;
        EXPECT_EQ(6u, read.customEventCount) << c.text;
    }

    values.Reset();
    EXPECT_EQ("", Str(values.configEtag));
    EXPECT_EQ(0u, values.appInfoHash);
    EXPECT_FALSE(values.appInstalled);
    EXPECT_EQ(0u, values.customEventTime);
    EXPECT_EQ(0u, values.customEventCount);
    // Reset keeps the versions.
    EXPECT_EQ("1.2", Str(values.engineVersion));
}

TEST(ConnectCommonHeader, OptionalFieldsAreWrittenOnlyWhenSet)
{
    ConnectCommonHeader header;
    header.appid = "app";
    header.userid = "user";
    header.sessionid = 18446744073709551615ull;
    header.platform = "iPhonePlayer";
    header.platformid = 8;
    header.sdkVersion = "u1";
    const std::string required =
        "\"appid\":\"app\",\"userid\":\"user\",\"sessionid\":18446744073709551615,\"platform\":\"iPhonePlayer\","
        "\"platformid\":8,\"sdk_ver\":\"u1\"";
    EXPECT_EQ("{" + required + "}", Str(header.Write()));
    header.debugDevice = true;
    header.localProjectId = "l";
    header.buildGuid = "b";
    header.deviceId = "d";
    const std::string all =
        "{" + required + ",\"debug_device\":true,\"localprojectid\":\"l\",\"build_guid\":\"b\",\"deviceid\":\"d\"}";
    EXPECT_EQ(all, Str(header.Write()));
    EXPECT_EQ("{\"common\":" + all + "}", Str(header.BuildConfigRequestBody()));
    header.debugDevice = false;
    header.buildGuid.clear();
    EXPECT_EQ("{" + required + ",\"localprojectid\":\"l\",\"deviceid\":\"d\"}", Str(header.Write()));
}

class CloudUserIdTest : public ConnectTest
{
protected:
    void WriteLegacy(const char* folder, const std::string& text)
    {
        const std::string path = s_Persistent + "/Corva/" + Str(m_PlayerSettings->cloudProjectId) + folder;
        std::filesystem::create_directories(path);
        WriteWhole(path + "/values", text);
    }
};

bool IsGuidText(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos &&
           text != std::string(32, '0');
}

TEST_F(CloudUserIdTest, TheIdComesFromTheCacheThePreferenceALegacyFileOrANewGuid)
{
    const std::string longId(129, 'a');
    const std::string longestId(128, 'b');
    struct Case
    {
        const char* label;
        std::string preference; // "-" none
        const char* projectId;
        const char* folder; // null: no legacy file
        std::string legacy;
        std::string expected; // "guid": a new one
    };
    const Case cases[] = {
        {"the preference", "pref-id", "project-1", "/Analytics", "\"userid\":\"legacy\"", "pref-id"},
        {"32 zeros and the first legacy folder", std::string(32, '0'), "project-1", "/Analytics",
         "{\"x\":1,\"userid\":\"abc\",\"y\":2}", "abc"},
        {"the second legacy folder", "-", "project-1", "/Cloud/Analytics", "\"userid\":\"def\"", "def"},
        {"a legacy file without the marker", "-", "project-1", "/Analytics", "{\"user\":\"abc\"}", "guid"},
        {"a legacy id without its closing quote", "-", "project-1", "/Analytics", "\"userid\":\"abc", "guid"},
        {"the longest legacy id", "-", "project-1", "/Analytics", "\"userid\":\"" + longestId + "\"", longestId},
        {"a legacy id too long", "-", "project-1", "/Analytics", "\"userid\":\"" + longId + "\"", "guid"},
        {"a legacy id with a control character", "-", "project-1", "/Analytics", "\"userid\":\"a\nb\"", "guid"},
        {"a project id that climbs", "-", "..", "/Analytics", "\"userid\":\"abc\"", "guid"},
        {"a project id with a slash", "-", "a/b", "/Analytics", "\"userid\":\"abc\"", "guid"},
        {"no legacy file", "-", "project-1", nullptr, "", "guid"},
    };
    for (const Case& c : cases)
    {
        m_PlayerSettings->cloudProjectId = c.projectId;
        if (c.folder != nullptr)
            WriteLegacy(c.folder, c.legacy);
        if (c.preference != "-")
            PlayerPrefs::SetString(kCloudUserIdPreferenceKey, c.preference);
        const std::string id = Str(GetCloudUserId());
        if (c.expected == "guid")
            EXPECT_TRUE(IsGuidText(id)) << c.label << ": " << id;
        else
            EXPECT_EQ(c.expected, id) << c.label;
        EXPECT_EQ(id, Str(m_Settings->cloudUserId)) << c.label;
        EXPECT_EQ(id, PlayerPrefs::GetString(kCloudUserIdPreferenceKey, "<none>")) << c.label;
        if (c.expected == "guid")
        {
            // A new id is flushed at once.
            EXPECT_NE(std::string::npos, ReadWhole(PlayerPrefs::GetFilePath()).find(id)) << c.label;
        }
        // Cached from now on, whatever the preference says.
        PlayerPrefs::SetString(kCloudUserIdPreferenceKey, "changed");
        EXPECT_EQ(id, Str(GetCloudUserId())) << c.label;

        m_Settings->cloudUserId.clear();
        PlayerPrefs::DeleteKey(kCloudUserIdPreferenceKey);
        std::filesystem::remove_all(s_Persistent + "/Corva");
    }

    // Without the settings there is no id, and nothing is stored.
    SetGameManager(kManagerCorvaConnectSettings, nullptr);
    EXPECT_EQ("", Str(GetCloudUserId()));
    EXPECT_FALSE(PlayerPrefs::HasKey(kCloudUserIdPreferenceKey));
    SetGameManager(kManagerCorvaConnectSettings, m_Settings);
}

TEST_F(ConnectTest, TheValuesGoToTheFileOrWithoutAPersistentPathToThePreference)
{
    for (bool files : {true, false})
    {
        if (!files)
            s_Persistent = "";
        {
            RecordingClient client;
            StartSession(client, 42);
            EXPECT_EQ(files, client.AreFilesAvailable());
            const std::string saved = Str(client.GetPersistentValues().WriteText());
            const std::string folder =
                (files ? HandlerFolder() : s_Caches + "/Corva/" + kCloudProjectId + "/Analytics");
            if (files)
            {
                EXPECT_EQ(saved, ReadWhole(folder + "/values"));
                EXPECT_FALSE(PlayerPrefs::HasKey("corva.analytics_values"));
            }
            else
            {
                EXPECT_EQ(saved, PlayerPrefs::GetString("corva.analytics_values", ""));
                EXPECT_FALSE(Exists(folder + "/values"));
            }
            EXPECT_NE(std::string::npos, saved.find("\"app_installed\":true"));
        }
        // The next client restores them: no second install.
        {
            RecordingClient client;
            StartSession(client, 43);
            EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1"}), client.Types()) << files;
        }
        ResetBetweenCases();
    }
}
} // namespace
} // namespace ConnectTests
