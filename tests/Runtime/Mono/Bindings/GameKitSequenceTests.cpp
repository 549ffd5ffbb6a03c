#include "Classes/Corva/ShellClassRegistry.h"
#include "tests/Runtime/Mono/Bindings/GameKitGameCenterTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Core/Math/Color.h"

#include <cstdlib>

namespace BindingTests
{
namespace
{
using namespace GameKitTesting;

// Puts focus changes into the same list as the script callbacks, so a test can compare their order
// with one expectation. The settings pass through unchanged, which lets the call wrap Settings()
// in place.
gamekit::StandInSettings WithFocus(gamekit::StandInSettings settings)
{
    SetGameCenterFocusReporter([](bool focused) { s_Answers.push_back(focused ? "focus:true" : "focus:false"); });
    return settings;
}

TEST_F(GameKitGameCenterTest, ADescriptionImageArrivesAsATextureOfTheFilesPixels)
{
    Start(Settings());
    SignIn();
    s_Answers.clear();
    Social::get_Active()->LoadAchievementDescriptions(Arrays("descriptions"));
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers.back(), "descriptions:2") << "the description without an image still counts";
    Nakri::Array<AchievementDescription*>* cache = GameCenterPlatform::GetAchievementDescriptionCache();
    ASSERT_EQ(cache->GetLength(), 2);
    EXPECT_EQ((*cache)[1]->get_image(), nullptr);
    CorvaEngine::Texture2D* image = (*cache)[0]->get_image();
    ASSERT_NE(image, nullptr);
    TrackImage(image);
    // CorvaEngine::Texture2D is the managed wrapper and ::Texture2D the engine object behind it;
    // the pixels are read from the engine object.
    auto* native = static_cast<::Texture2D*>(GetCachedNativePointer(image));
    ASSERT_NE(native, nullptr);
    // The size must hold before the read below, whose buffer has room for exactly 4 by 4 pixels.
    ASSERT_EQ(native->GetDataWidth(), 4);
    ASSERT_EQ(native->GetDataHeight(), 4);
    ColorRGBA32 pixels[16];
    ASSERT_TRUE(native->GetPixels32(0, pixels, 16));
    // The fixture's pixels by file row; the texture's rows run bottom up.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Example: file pixel x = 1, y = 0 lies in texture row 3, so it is pixels[13], and its
            // expected colour is 70, 20, 46, 255.
            const ColorRGBA32& pixel = pixels[(3 - y) * 4 + x];
            EXPECT_EQ(int(pixel.r), (x * 60 + 10) & 255);
            EXPECT_EQ(int(pixel.g), (y * 60 + 20) & 255);
            EXPECT_EQ(int(pixel.b), (x * 16 + y * 4 + 30) & 255);
            // Alpha is 128 where x + y is 0, 3 or 6. These pixels also show that colour is not
            // multiplied by alpha on the way: at x = 3, y = 0 red must still be 190, not about
            // half of it.
            EXPECT_EQ(int(pixel.a), (x + y) % 3 != 0 ? 255 : 128);
        }
}

TEST_F(GameKitGameCenterTest, AnUnreadableDescriptionImageLeavesThatDescriptionWithout)
{
    // The picture goes before Start while the description that names it stays, so the load has to
    // count both descriptions and log one line for the picture it cannot read.
    fs::remove(m_Root / "badge.png");
    Start(Settings());
    SignIn();
    s_Answers.clear();
    log.entries.clear();
    Social::get_Active()->LoadAchievementDescriptions(Arrays("descriptions"));
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers.back(), "descriptions:2");
    EXPECT_EQ((*GameCenterPlatform::GetAchievementDescriptionCache())[0]->get_image(), nullptr);
    EXPECT_EQ(log.Count("GameCenter: the image of achievement \"normal\" is unreadable"), 1);
}

// Each round writes another descriptions file and starts again. A valid file without achievements
// and a file that cannot be used both have to answer the script with 0; they differ in the log
// alone.
TEST_F(GameKitGameCenterTest, ZeroDescriptionsAndADamagedFileBothEndWithTheTrigger)
{
    const struct
    {
        const char* name;
        const char* file;
        // Null means the file is valid, so neither the warning at the start nor a failure line at
        // the load may appear.
        const char* failure;
    } cases[] = {
        {"zero descriptions", R"({"format":1,"achievements":[],"leaderboards":[]})", nullptr},
        {"damaged", R"({"format":1,"achievements":[{"identifier":)", "The achievement descriptions are damaged: "},
        {"another format", R"({"format":2,"achievements":[],"leaderboards":[]})",
         "The achievement descriptions are damaged: "},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so its text is complete on disk before Start runs.
        std::ofstream(m_Root / "GameKitDescriptions.json", std::ios::binary | std::ios::trunc) << item.file;
        log.entries.clear();
        Start(Settings());
        // A damaged file is told of once, at the start.
        int warned = 0;
        for (const std::string& message : log.Messages())
            warned += message.rfind("GameCenter: The achievement descriptions are damaged: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(warned, item.failure != nullptr ? 1 : 0);
        // The platform keeps state such as the description cache in statics, which would otherwise
        // carry over from one round to the next.
        GameCenterPlatform::ResetStatics();
        SignIn();
        s_Answers.clear();
        log.entries.clear();
        // The cache is given a size of 3 first. Without that, an answer of 0 could come from a
        // cache that had been empty from the beginning and would not show that the load cleared
        // it.
        GameCenterPlatform::ClearAchievementDescriptions(3);
        Social::get_Active()->LoadAchievementDescriptions(Arrays("descriptions"));
        RunUntilAnswers(1);
        EXPECT_EQ(s_Answers.back(), "descriptions:0") << "cleared to 0 before the trigger";
        int failures = 0;
        for (const std::string& message : log.Messages())
            if (message.rfind("Failed to load achievement descriptions ", 0) == 0)
            {
                ++failures;
                EXPECT_NE(item.failure, nullptr) << message;
                if (item.failure != nullptr)
                {
                    // The reason has to follow the prefix directly. The prefix is 40 characters
                    // long, so the reason must be found at offset 40.
                    EXPECT_EQ(message.find(item.failure),
                              std::string("Failed to load achievement descriptions ").size())
                        << message;
                }
                EXPECT_EQ(message.back(), '\n');
            }
        EXPECT_EQ(failures, item.failure != nullptr ? 1 : 0);
    }
}

// Two user loads in flight: each one's trigger follows its own photos, and
// only them, though their photo answers interleave.
TEST_F(GameKitGameCenterTest, OverlappingUserLoadsEachCompleteAfterTheirOwnPhotos)
{
    Start(Settings());
    SignIn();
    s_Answers.clear();
    GameCenterPlatform* platform = Social::get_Active();
    // The two-player load is started first, so its first photo answer arrives while the one-player
    // load is still waiting for its own.
    auto* two = Nakri::Array<System::String*>::New(2);
    (*two)[0] = System::String::New("G:TEST");
    (*two)[1] = System::String::New("G:TEST");
    auto* one = Nakri::Array<System::String*>::New(1);
    (*one)[0] = System::String::New("G:TEST");
    platform->LoadUsers(two, Arrays("two"));
    platform->LoadUsers(one, Arrays("one"));
    RunUntilAnswers(2);
    // The photos arrive together, the two-player load's first: each load
    // ends on its own last photo (a count kept for all loads would end the
    // one-player load on the other's first photo).
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"two:1", "one:1"}));
    // Both loads have to leave nothing queued, besides having answered.
    EXPECT_EQ(GetPendingGameCenterCallbackCount(), 0);
    Nakri::Array<UserProfile*>* users = GameCenterPlatform::GetUserCache();
    for (int32_t i = 0; i < users->GetLength(); ++i)
        TrackImage((*users)[i]->get_image());
}

TEST_F(GameKitGameCenterTest, UnknownPlayersEndTheLoadWithoutProfiles)
{
    Start(Settings());
    SignIn();
    s_Answers.clear();
    auto* me = Nakri::Array<System::String*>::New(1);
    (*me)[0] = System::String::New("G:TEST");
    Social::get_Active()->LoadUsers(me, Arrays("me"));
    auto* strangers = Nakri::Array<System::String*>::New(1);
    (*strangers)[0] = System::String::New("G:NOBODY");
    Social::get_Active()->LoadUsers(strangers, Arrays("strangers"));
    RunUntilAnswers(2);
    // The strangers' load ends at its lookup, with no ClearUsers of its own,
    // before the other load (which asks for the friends next) sets its list.
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"strangers:0", "me:1"}));
    // Slot 0 is filled because the load that found a player was the last to set the cache, as the
    // order of the answers shows.
    TrackImage((*GameCenterPlatform::GetUserCache())[0]->get_image());
}

TEST_F(GameKitGameCenterTest, ALoginSheetLosesFocusAndTheNextAnswerRegainsIt)
{
    gamekit::StandInSettings settings = WithFocus(Settings());
    settings.loginViewControllerFirst = true;
    Start(settings);
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    // Three entries are awaited: two from the focus reporter and one from the Authenticate
    // callback. Their order shows that focus is back before the script hears that the sign-in
    // succeeded.
    RunUntilAnswers(3);
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"focus:false", "focus:true", "true signed-in Ada G:TEST"}));
}

TEST_F(GameKitGameCenterTest, TheBannerLineFollowsACompletionOnlyWithTheFlag)
{
    const struct
    {
        const char* name;
        bool banner;
        // The percentages are reported one after the other. With 60, 100, 100 the second step
        // completes the achievement and the repeated 100 must not add another line.
        std::vector<double> reports;
        int lines;
    } cases[] = {
        {"flag set, completed", true, {100}, 1},
        {"flag set, completed once only", true, {60, 100, 100}, 1},
        {"flag set, not completed", true, {99}, 0},
        {"flag clear", false, {100}, 0},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Removes what the previous round stored. An achievement left at 100 would be complete
        // already, and a round that expects one line could find none.
        fs::remove_all(m_Root / "Library" / gamekit::kStoreFolderName);
        Start(Settings());
        GameCenterPlatform::ResetStatics();
        s_Answers.clear();
        SignIn();
        Social::get_Active()->ShowDefaultAchievementCompletionBanner(item.banner);
        log.entries.clear();
        for (double percent : item.reports)
            Report("normal", percent);
        EXPECT_EQ(log.Count("GameCenter: achievement completed: Into the Dark"), item.lines)
            << testing::PrintToString(log.Messages());
    }
    Social::get_Active()->ShowDefaultAchievementCompletionBanner(false);
}
TEST_F(GameKitGameCenterTest, WithGameKitOffNothingIsInstalledAndSignInIsRefusedAtOnce)
{
    // The fixture's classes are registered, but the framework is not there.
    setenv("CORVA_GAMEKIT", "off", 1);
    // Installed directly instead of through Start, with the variable already set, so that the
    // install itself meets the switched-off framework.
    InstallGameKitGameCenter();
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    // std::to_string writes the bool as a number, so a refusal is recorded as 0 followed by the
    // error text.
    Social::get_Active()->Authenticate(
        user, AuthenticateCallback::New(nullptr, [](System::Object*, bool success, System::Object* error)
                                        { s_Answers.push_back(std::to_string(success) + " " + Utf8(error)); }));
    // The environment belongs to the whole process, so the variable is removed as soon as the
    // refusal has been recorded.
    unsetenv("CORVA_GAMEKIT");
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"0 GameCenter is not supported"})) << "before Authenticate returned";
    EXPECT_FALSE(user->get_authenticated());
    EXPECT_FALSE(GetGameCenterState().supported);
    // Walks the enum by value up to kCount, so a class added before kCount is checked here without
    // a change to this test.
    for (int i = 0; i < int(GameKitClass::kCount); ++i)
        EXPECT_EQ(nullptr, GetGameKitClass(GameKitClass(i))) << GetGameKitClassName(GameKitClass(i));
    ShutdownGameKitGameCenter();
}

TEST_F(GameKitGameCenterTest, TheStoreOffersSevenOfTheNineClassesResolvedOnce)
{
    const std::pair<GameKitClass, const char*> registered[] = {
        {GameKitClass::kScore, "GKScore"},
        {GameKitClass::kAchievement, "GKAchievement"},
        {GameKitClass::kAchievementDescription, "GKAchievementDescription"},
        {GameKitClass::kLeaderboard, "GKLeaderboard"},
        {GameKitClass::kPlayer, "GKPlayer"},
        {GameKitClass::kGameCenterViewController, "GKGameCenterViewController"},
        {GameKitClass::kLocalPlayer, "GKLocalPlayer"},
    };
    for (const auto& [gameKitClass, name] : registered)
    {
        EXPECT_STREQ(name, GetGameKitClassName(gameKitClass));
        ASSERT_NE(nullptr, GetGameKitClass(gameKitClass)) << name;
        // The binding must hold the very class the shell registry gives for that name, not another
        // one that is merely named alike.
        EXPECT_EQ(shell::ShellClassFromName(name), GetGameKitClass(gameKitClass));
    }
    EXPECT_TRUE(
        ShellClassIsSubclassOf(GetGameKitClass(GameKitClass::kLocalPlayer), GetGameKitClass(GameKitClass::kPlayer)));
    // Looked up, never used: not offered.
    EXPECT_STREQ("GKAchievementViewController", GetGameKitClassName(GameKitClass::kAchievementViewController));
    EXPECT_EQ(nullptr, GetGameKitClass(GameKitClass::kAchievementViewController));
    EXPECT_STREQ("GKLeaderboardViewController", GetGameKitClassName(GameKitClass::kLeaderboardViewController));
    EXPECT_EQ(nullptr, GetGameKitClass(GameKitClass::kLeaderboardViewController));
    EXPECT_TRUE(GetGameCenterState().supported);

    // Resolved once for the process: a class removed later is still held.
    gamekit::RemoveGameKitClasses();
    EXPECT_NE(nullptr, GetGameKitClass(GameKitClass::kLocalPlayer));
    EXPECT_TRUE(GetGameCenterState().supported);
}

TEST_F(GameKitGameCenterTest, WithoutTheLocalPlayerClassTheStandInIsNeverAsked)
{
    Start(Settings());
    shell::RemoveShellClass(gamekit::kLocalPlayerClassName);
    // Drops the classes that were resolved before, so that the next lookup misses the removed one.
    // Without this the old pointer would still be held, as the test above shows.
    ResetGameKitClassesForTesting();
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    Social::get_Active()->Authenticate(
        user, AuthenticateCallback::New(nullptr, [](System::Object*, bool success, System::Object* error)
                                        { s_Answers.push_back(std::to_string(success) + " " + Utf8(error)); }));
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"0 GameCenter is not supported"})) << "before Authenticate returned";
    // Nothing was queued for a later turn either.
    for (int turn = 0; turn < 5; ++turn)
    {
        uikit::RunLoop::Main().RunOnce();
        ProcessGameCenterCallbacks();
    }
    // Five turns of the main loop and of the callback queue have passed, and the immediate refusal
    // is still the one answer.
    EXPECT_EQ(1u, s_Answers.size());
    EXPECT_FALSE(GameCenterPlatform_Internal_Authenticated().IsTrue());
    EXPECT_EQ("", Utf8(GameCenterPlatform_Internal_UserID()));
}
} // namespace
} // namespace BindingTests
