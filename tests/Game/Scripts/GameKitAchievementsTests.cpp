// The game's achievements reach the game-services store through the engine's
// Social and the GameCenter stand-in.
#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Platform/GameKit/GameKitClasses.h"
#include "Platform/GameKit/GameKitStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Platform/iOS/GameCenterGameKit.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/GameKitDescriptionsWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace GameScriptsTests
{
namespace
{
namespace fs = std::filesystem;
using CorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// Static because the callback is a plain function bound to no target. It keeps its value between
// tests, so a test clears it before signing in.
bool s_SignedIn = false;
void RecordSignIn(System::Object*, bool success)
{
    // A refused sign-in leaves this false, and the waiting test then fails at RunUntil's deadline.
    s_SignedIn = success;
}

class GameKitAchievementsTest : public EchoSceneTest
{
protected:
    GameKitAchievementsTest()
    {
        ForgetProgress();
        GameCenterPlatform::ResetStatics();
        // mkdtemp replaces the X's in place, so afterwards the string holds the real folder name.
        // The name is unique, which keeps tests running side by side apart.
        std::string pattern = (fs::temp_directory_path() / "corva-gkgame-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "Library");
        fs::create_directories(m_Root / "Data");
        const fs::path source =
            fs::path(CORVA_TEST_DATA_DIR) / ".." / ".." / "Content" / "GameKit" / "Descriptions.json";
        std::string error;
        EXPECT_TRUE(WriteGameKitDescriptions(source.string(), (m_Root / "Data").string(), error)) << error;

        gamekit::StandInSettings settings;
        // Just a path: the folder is not created here, and the signed-out test relies on that.
        settings.storeFolder = StoreFolder();
        settings.descriptionsPath = (m_Root / "Data" / "GameKitDescriptions.json").string();
        settings.playerID = "G:GAME";
        settings.alias = "Player";
        gamekit::StartStandIn(settings);
        ResetGameKitClassesForTesting();
        // Twelve levels make the percentages easy to check: a progress of 3 is 3 / 12, or 25
        // percent.
        Guarded([&] { m_Levels = MakeLevelList(12, 0); });
    }
    ~GameKitAchievementsTest() override
    {
        gamekit::StopStandIn();
        uikit::RunLoop::Main().Reset();
        while (GetPendingGameCenterCallbackCount() > 0)
            ProcessGameCenterCallbacks();
        GameCenterPlatform::ResetStatics();
        gamekit::RemoveGameKitClasses();
        ResetGameKitClassesForTesting();
        ForgetProgress();
        // The list is taken out of its static place before its objects are destroyed, so that
        // place never points at a dead list.
        Game::LevelList::set_Instance(nullptr);
        DestroyObjects(m_Levels);
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    std::string StoreFolder() const { return (m_Root / "Library" / gamekit::kStoreFolderName).string(); }
    // Main-queue turns and frames until done holds.
    template <class Done> void RunUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer";
            uikit::RunLoop::Main().RunOnce();
            ProcessGameCenterCallbacks();
            std::this_thread::yield();
        }
    }

    fs::path m_Root;
    std::vector<CorvaEngine::GameObject*> m_Levels;
};

TEST_F(GameKitAchievementsTest, EveryAchievementIsDescribedWithItsTexts)
{
    const std::string path = (m_Root / "Data" / "GameKitDescriptions.json").string();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gamekit::Descriptions descriptions;
    std::string error;
    ASSERT_TRUE(gamekit::ReadDescriptions(text.data(), text.size(), descriptions, error)) << error;
    for (const char* id : GameLiterals::AchievementIds)
    {
        SCOPED_TRACE(id);
        const gamekit::AchievementDescription* description = descriptions.FindAchievement(id);
        ASSERT_NE(description, nullptr);
        EXPECT_FALSE(gamekit::Localize(description->title, "en").empty());
        EXPECT_FALSE(gamekit::Localize(description->achieved, "en").empty());
        EXPECT_FALSE(gamekit::Localize(description->unachieved, "en").empty());
    }
    // The loop finds a missing description; the count also fails when one is added to the source.
    EXPECT_EQ(descriptions.achievements.size(), 3u);
}

TEST_F(GameKitAchievementsTest, SignedInProgressIsStored)
{
    s_SignedIn = false;
    Guarded(
        [&]
        {
            CorvaEngine::Social::get_localUser()->Authenticate(
                CorvaEngine::SocialPlatforms::BoolCallback::New(nullptr, &RecordSignIn));
        });
    RunUntil([] { return s_SignedIn; });
    Guarded([&] { Game::GameData::get_Instance()->SetNormalProgress(3); });
    // Both conditions are needed: the file shows that the progress was written, and the empty
    // queue that no callback is still on its way.
    RunUntil([&]
             { return GetPendingGameCenterCallbackCount() == 0 && fs::exists(StoreFolder() + "/Achievements.json"); });
    gamekit::Store store(StoreFolder());
    EXPECT_EQ(store.GetAchievements().at(GameLiterals::AchievementIds[0]).percent, 25.0);
}

TEST_F(GameKitAchievementsTest, SignedOutTheStoreIsUntouched)
{
    Guarded([&] { Game::GameData::get_Instance()->SetNormalProgress(3); });
    // There is no event to wait for when nothing should happen, so a few turns give a wrong write
    // the chance to show itself.
    for (int i = 0; i < 5; ++i)
    {
        uikit::RunLoop::Main().RunOnce();
        ProcessGameCenterCallbacks();
    }
    // Checks the folder itself, so even an empty store created without a sign-in would fail.
    EXPECT_FALSE(fs::exists(StoreFolder()));
    EXPECT_EQ(log.Count(GameLiterals::NotSignedInText), 1);
}
} // namespace
} // namespace GameScriptsTests
