/*
 * Checks how a cloud copy of the progress save is merged into the local one, kept on disk and sent
 * back. The merge is first tried alone on pairs of parsed JSON objects. The later tests use a
 * fixture that points the key-value store at a new folder and takes the save out of the progress
 * store. They put text under the "save" key, start the utility with Init, then call Sync or
 * deliver queued script messages, and compare the save in memory, its file and the store's text.
 * The utility, the progress store and the key-value store keep their state between tests, so the
 * fixture resets them at both ends.
 */
#include "Game/Scripts/Data/iCloudUtility.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/SaveData.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Platform/CloudKV/CloudKVStore.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Platform/CloudKV/ExternalChangeCounter.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace GameScriptsTests
{
namespace
{
namespace fs = std::filesystem;
using Game::iCloudUtility;
using Game::JsonDictionary;
using Game::JsonObject;
using Game::SaveData;

// Takes JSON whose root is an object. The dictionary goes on to Merge and Dump unchecked, so a
// case with another kind of root does not belong here.
JsonDictionary* Object(const char* text)
{
    return JsonObject::Parse(S(text)).dictionary;
}

TEST(CloudMergeTest, CloudKeysAreAddedIntegersRaisedAndObjectsMergedInLocalOrder)
{
    // In the expected dumps "i:" marks an integer as parsed and "n:" a number the merge has
    // written. In the first case a goes from 5 to 7, b stays 5 against 2 but is written again, and
    // in c the d goes from -2 to 3 while f is added. The new key e lands after c although the
    // cloud text has it before.
    const struct Case
    {
        const char* local;
        const char* cloud;
        const char* merged;
        // What Merge returns. It is true even for 3 against 3, since the integer is written again,
        // and false where strings, booleans, fractions or lists differ, because the local value
        // stays.
        bool changed;
    } cases[] = {
        {R"({"a":5,"b":5,"c":{"d":-2}})", R"({"a":7,"b":2,"e":2,"c":{"f":2,"d":3}})",
         "{a:n:7,b:n:5,c:{d:n:3,f:i:2},e:i:2}", true},
        {R"({"a":3})", R"({"a":3})", "{a:n:3}", true},
        {R"({"s":"mine","t":true,"x":1.5,"l":[1]})", R"({"s":"theirs","t":false,"x":9.5,"l":[2,3]})",
         "{s:\"mine\",t:true,x:d:1.5,l:[i:1]}", false},
        {R"({"n":null})", R"({"n":4})", "{n:n:4}", true},
        {R"({"a":1})", R"({})", "{a:i:1}", false},
        {R"({})", R"({"o":{"p":1},"q":null})", "{o:{p:i:1},q:null}", true},
        {R"({"o":{"p":"x"}})", R"({"o":{"p":"y"}})", "{o:{p:\"x\"}}", false},
        {R"({"f":2.6})", R"({"f":1})", "{f:n:3}", true},
        {R"({"b":true})", R"({"b":0})", "{b:n:1}", true},
    };
    // The last two cases turn the local value into an integer before the larger is taken: 2.6
    // against 1 gives 3, and true against 0 gives 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cloud);
        JsonDictionary* local = Object(c.local);
        bool changed = false;
        // Merge works in place on the local dictionary, so the dump below reads the same object
        // that was passed in.
        EXPECT_EQ(RaisedBy([&] { changed = iCloudUtility::Merge(local, Object(c.cloud)); }), nullptr);
        EXPECT_EQ(Dump(local), c.merged);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(CloudMergeTest, KeysThatCannotBeMergedAreSkippedWithALineAndTheRestMerges)
{
    // Each case has one key that cannot be merged and then z, which goes from 1 to 2 and so shows
    // that the loop carried on. The integers are just out of the 32-bit range: 4294967296 is 2 to
    // the power 32, and -2147483649 is one below the lowest value. The range applies to the local
    // side too, as the fifth case shows.
    const struct Case
    {
        const char* local;
        const char* cloud;
        const char* merged;
        // The start of the expected line, with the key and which side was at fault; the rest of
        // the wording is left open.
        const char* logged;
    } cases[] = {
        {R"({"a":1,"z":1})", R"({"a":4294967296,"z":2})", "{a:i:1,z:n:2}", "\"a\": the iCloud integer"},
        {R"({"a":1,"z":1})", R"({"a":-2147483649,"z":2})", "{a:i:1,z:n:2}", "\"a\": the iCloud integer"},
        {R"({"a":"abc","z":1})", R"({"a":2,"z":2})", "{a:\"abc\",z:n:2}", "\"a\": the local value"},
        {R"({"a":[1],"z":1})", R"({"a":2,"z":2})", "{a:[i:1],z:n:2}", "\"a\": the local value"},
        {R"({"a":4294967296,"z":1})", R"({"a":2,"z":2})", "{a:i:4294967296,z:n:2}", "\"a\": the local value"},
        {R"({"a":5,"z":1})", R"({"a":{"b":1},"z":2})", "{a:i:5,z:n:2}", "\"a\": an object over"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cloud);
        JsonDictionary* local = Object(c.local);
        LogCapture log;
        bool changed = false;
        EXPECT_EQ(RaisedBy([&] { changed = iCloudUtility::Merge(local, Object(c.cloud)); }), nullptr);
        // True on account of z alone, since a skipped key leaves its local value as it was.
        EXPECT_TRUE(changed);
        EXPECT_EQ(Dump(local), c.merged);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

// A cloud store of its own, the utility started over it, and a local save.
class CloudSyncTest : public testing::Test
{
protected:
    // The order matters: the stores are reset first, then the old save file goes, and the progress
    // store is asked for its instance last, because that is when it loads the file.
    CloudSyncTest()
    {
        m_Folder = NewTemporaryFolder();
        CloudKV::ResetForTesting(m_Folder.string());
        iCloudUtility::ResetForTesting();
        // The sync merges into the progress store's own save.
        Game::GameData::ResetForTesting();
        // A file left by an earlier run would otherwise be loaded and its keys would turn up in
        // the dumps.
        fs::remove(Utf8(SaveData::GetPath(S(GameLiterals::ProgressFileName))));
        s_Save = Game::GameData::get_Instance()->get_Save();
        m_Path = Utf8(s_Save->path);
    }
    // The save pointer is cleared before the progress store that owns the save is reset, so it is
    // not left pointing at a save that is gone.
    ~CloudSyncTest() override
    {
        DestroyCloudUtilityObjects();
        iCloudUtility::ResetForTesting();
        CloudKV::ResetForTesting(std::string());
        s_Save = nullptr;
        Game::GameData::ResetForTesting();
        fs::remove(m_Path);
    }
    // A failed ASSERT in here ends this helper and not the test that called it.
    void PutCloudText(const char* text)
    {
        CloudKV::SetString("save", text);
        ASSERT_TRUE(CloudKV::Synchronize());
    }
    // The file's JSON without its signature. The file has to be at least as long as the prefix, or
    // substr throws.
    std::string SavedText() { return ReadFileBytes(m_Path).substr(Game::SaveFileCodec::kPrefixSize); }

    // Borrowed from the progress store. It has to be fetched again after each reset of that store,
    // as the damaged save test does.
    inline static SaveData* s_Save = nullptr;
    fs::path m_Folder;
    std::string m_Path;
};

TEST_F(CloudSyncTest, ACloudSaveOfOurFormatIsMergedSavedAndPushedBack)
{
    {
        LogCapture quiet;
        iCloudUtility::Init();
    }
    // Level starts at 2 so that the refused copies, which offer 9, would show at once if one were
    // merged.
    s_Save->data.SetInt(S("level"), 2);
    s_Save->data.SetString(S("name"), S("local"));
    // A copy is taken when its format is the integer 1 or when it has none. The number 2, the
    // string "1", the fraction 1.0, a list as root and an empty text are refused.
    const struct Case
    {
        const char* cloud;
        bool merged;
    } cases[] = {
        {R"({"format":2,"level":9})", false},
        {R"({"format":"1","level":9})", false},
        {R"({"format":1.0,"level":9})", false},
        {R"([1,2])", false},
        {"", false},
        {R"({"level":3})", true},
        {R"({"format":1,"level":7,"stars":{"1":3}})", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cloud);
        // With the file gone before the sync, finding one afterwards proves that this case saved
        // it, and finding none proves that a refused copy did not.
        fs::remove(m_Path);
        PutCloudText(c.cloud);
        const std::string before = Dump(s_Save->data.dictionary);
        LogCapture log;
        iCloudUtility::Sync();
        if (!c.merged)
        {
            EXPECT_EQ(Dump(s_Save->data.dictionary), before);
            EXPECT_FALSE(fs::exists(m_Path));
            continue;
        }
        EXPECT_NE(log.Text().find("iCloud save merged into the local save"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("iCloud sync done"), std::string::npos) << log.Text();
        ASSERT_TRUE(fs::exists(m_Path));
        std::string cloud;
        ASSERT_TRUE(CloudKV::GetString("save", cloud));
        EXPECT_EQ(SavedText(), cloud) << "the merged save is pushed back";
    }
    // The save is carried from case to case: level goes from 2 to 3 and then to 7, the name stays
    // local, and stars arrives as parsed.
    EXPECT_EQ(Dump(s_Save->data.dictionary), "{collected:{},level:n:7,name:\"local\",format:n:1,stars:{1:i:3}}");
}

TEST_F(CloudSyncTest, WithoutAStoreOrBeforeInitReadsGiveNothingAndSyncDoesNothing)
{
    PutCloudText(R"({"level":3})");
    EXPECT_EQ(iCloudUtility::GetString(S("save")), nullptr) << "nothing before Init";
    iCloudUtility::SetString(S("dropped"), S("save"));
    std::string value;
    // Asks the store directly, because the utility's own read gives null until Init has run.
    ASSERT_TRUE(CloudKV::GetString("save", value));
    EXPECT_EQ(value, R"({"level":3})");

    CloudKV::ResetForTesting(std::string());
    LogCapture log;
    iCloudUtility::Init();
    // Init counts as done even when there is no store; the reads and the sync after it then have
    // no effect.
    EXPECT_TRUE(iCloudUtility::IsInitialized());
    EXPECT_NE(log.Text().find("iCloud is not available"), std::string::npos) << log.Text();
    EXPECT_EQ(iCloudUtility::GetString(S("save")), nullptr);
    iCloudUtility::Sync();
    // This is the save as a new progress store makes it, so the sync added nothing.
    EXPECT_EQ(Dump(s_Save->data.dictionary), "{collected:{}}");
    EXPECT_FALSE(fs::exists(m_Path));
}

// The cloud copy is the last save written: a progress save that held no save
// at its load takes the copy's progress back when the bridge starts, and the
// damaged file is kept aside; a save that loaded is not touched by the copy.
TEST_F(CloudSyncTest, ADamagedProgressSaveTakesBackTheCloudCopyAtInit)
{
    const auto& signature = Game::SaveFileCodec::SaveFilePrefix();
    const std::string prefix(signature.begin(), signature.end());
    // The first file has a good signature but JSON that breaks off, the second has no signature,
    // and the third is a sound save that must win over the copy.
    const struct Case
    {
        const char* name;
        std::string file;
        // The JSON expected in the file after Init, or null where the file must keep its bytes.
        const char* restored;
    } cases[] = {
        {"cut text", prefix + R"({"normal":)", R"({"collected":{},"normal":4,"format":1})"},
        {"garbage", "\x01\x02garbage", R"({"collected":{},"normal":4,"format":1})"},
        {"a save", prefix + R"({"normal":2,"format":1})", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PutCloudText(R"({"normal":4,"format":1})");
        WriteFileBytes(m_Path, c.file);
        // Removes what the case before set aside, so the file compared at the end comes from this
        // case.
        fs::remove(m_Path + ".corrupt");
        iCloudUtility::ResetForTesting();
        // The file is already written at this point, so the instance fetched below loads it. Init
        // has to follow that load, since it acts on whether the load found a save.
        Game::GameData::ResetForTesting();
        LogCapture log;
        s_Save = Game::GameData::get_Instance()->get_Save();
        iCloudUtility::Init();
        DestroyCloudUtilityObjects();
        if (c.restored == nullptr)
        {
            // The copy holds 4, so a merge would have raised this to 4. Staying at 2 shows that
            // Init leaves a loaded save alone.
            EXPECT_EQ(s_Save->data.GetInt(S("normal")), 2);
            EXPECT_EQ(ReadFileBytes(m_Path), c.file);
            EXPECT_EQ(log.Text().find("restoring"), std::string::npos) << log.Text();
            continue;
        }
        EXPECT_NE(log.Text().find("The local save is damaged; restoring it from the iCloud copy"), std::string::npos)
            << log.Text();
        EXPECT_EQ(s_Save->data.GetInt(S("normal")), 4);
        EXPECT_EQ(SavedText(), c.restored);
        EXPECT_EQ(ReadFileBytes(m_Path + ".corrupt"), c.file);
    }
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa", at 0 and at 2. The part must
// not be empty, or the search would stay in one place.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Script components as the engine starts them, with a script manager that
// lists the engine assembly and the test image.
void StartScriptComponents()
{
    // A function's static is initialized once, so later calls in the same process skip the set-up.
    static const bool started = []
    {
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

TEST_F(CloudSyncTest, AnotherProcessWritingTheStoreIsMergedInTheNextFrameAndPushedBack)
{
    StartScriptComponents();
    // The core class cache reports the engine classes this build lacks yet.
    LogCapture setUp;
    ScriptingTests::LoadedMonoManager mono({kCorvaEngineImageName, kGameScriptsImageName, kGameScriptsTestImageName});
    CreateManagedAttributeManager();
    GetCoreScriptingClasses();
    ASSERT_NE(GetScriptMessageScripting(), nullptr) << "the scripting runtime delivers queued messages";
    {
        // Only one capture of stderr can be open at a time, so this one is read and closed before
        // the next begins further down.
        testing::internal::CaptureStderr();
        iCloudUtility::Init();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "KVSBridge Init\nICListener initialized\n");
    }
    ExternalChangeCounter changes;
    Transform* found = FindActiveTransformWithPath(iCloudUtility::kObjectName);
    ASSERT_NE(found, nullptr);
    // Kept for the end of the test, where the object Init made is destroyed by hand.
    GameObject& utility = found->GetGameObject();

    s_Save->data.SetInt(S("level"), 2);
    s_Save->data.SetString(S("name"), S("here"));
    {
        LogCapture quiet;
        s_Save->Save();
    }
    // The store's own write is no change from outside: the frame after the
    // other device's write below merges once.

    // Another device's copy arrives: another process replaces the store's file.
    const fs::path staged = m_Folder / "staged.json";
    {
        std::ofstream out(staged, std::ios::binary);
        // The store's file maps keys to strings, so the save is itself JSON inside a JSON string,
        // with its quotes escaped.
        out << R"({"save":"{\"format\":1,\"level\":5,\"extra\":{\"a\":1}}"})";
    }
    const std::string command = "mv '" + staged.string() + "' '" + CloudKV::GetFilePath() + "'";
    testing::internal::CaptureStderr();
    // The file is prepared under another name and then moved over the store's file by a separate
    // process, so the watcher sees a change from outside with the whole text in place.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(s_Save->data.GetInt(S("level")), 2) << "nothing happens between frames";

    // The store's watcher queues the message; the next frame delivers it.
    ASSERT_TRUE(changes.WaitFor(1));
    LogCapture log;
    // Without the wait above, this could run before the watcher had queued its message and would
    // find nothing to deliver.
    DeliverQueuedScriptMessages();
    const std::string systemLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(log.Text(), "iCloud sync done"), 1u) << log.Text();
    EXPECT_EQ(Occurrences(systemLog, "iCloud KVS Externally Modified\n"), 1u) << systemLog;
    EXPECT_EQ(Dump(s_Save->data.dictionary), "{collected:{},level:n:5,name:\"here\",format:n:1,extra:{a:i:1}}");
    const std::string saved = SavedText();
    EXPECT_EQ(saved, R"({"collected":{},"level":5,"name":"here","format":1,"extra":{"a":1}})");
    std::string cloud;
    ASSERT_TRUE(CloudKV::GetString("save", cloud));
    EXPECT_EQ(cloud, saved);

    // Pushing the merge back is the store's own write: nothing is queued.
    {
        LogCapture quiet;
        // Had the push counted as a change from outside, this second delivery would sync again and
        // log it.
        DeliverQueuedScriptMessages();
        EXPECT_EQ(quiet.Text(), "");
    }

    DestroyGameObjectHierarchy(utility);
    // The lookup goes by name, so a second object made by Init would still be found here.
    EXPECT_EQ(FindActiveTransformWithPath(iCloudUtility::kObjectName), nullptr) << "Init made one object";
    DestroyManagedAttributeManager();
}
} // namespace
} // namespace GameScriptsTests
