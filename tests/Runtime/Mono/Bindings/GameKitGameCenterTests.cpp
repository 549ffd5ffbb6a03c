/*
 * Drives the Game Center bindings through the calls that scripts use and checks what comes back in
 * s_Answers, the shared list to which callbacks append a line of text. A test calls Start and
 * usually SignIn, makes a request, then lets RunUntilAnswers turn the loop until the list reaches
 * a given size, because requests are mostly answered in a later turn. The outcome is then compared
 * with the progress cache, the store's files or the log. Counts of answers matter throughout, as
 * SignIn adds an answer of its own.
 */
#include "tests/Runtime/Mono/Bindings/GameKitGameCenterTestSupport.h"

namespace BindingTests
{
namespace
{
using namespace GameKitTesting;

TEST_F(GameKitGameCenterTest, SignInIsQueuedAndReachesScriptsInALaterFrame)
{
    Start(Settings());
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    EXPECT_TRUE(s_Answers.empty());
    // Processing the callback queue alone must deliver nothing, because the answer still waits for
    // a turn of the main run loop.
    ProcessGameCenterCallbacks();
    EXPECT_TRUE(s_Answers.empty()) << "answered before the main queue turned";
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"true signed-in Ada G:TEST"}));
    // Signed in, a second sign-in answers before it returns.
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    // No loop turn lies between the second call and this check, so an answer that was merely
    // queued would leave the size at 1.
    EXPECT_EQ(s_Answers.size(), 2u);
    EXPECT_EQ(s_Answers.back(), "true signed-in Ada G:TEST");
}

TEST_F(GameKitGameCenterTest, TheUserImageIsAPlaceholderKeptOnceSignedIn)
{
    Start(Settings());
    CorvaEngine::Texture2D* before = GameCenterPlatform_Internal_UserImage();
    TrackImage(before);
    CorvaEngine::Texture2D* again = GameCenterPlatform_Internal_UserImage();
    TrackImage(again);
    EXPECT_NE(before, again) << "made anew before the sign-in";
    SignIn();
    CorvaEngine::Texture2D* image = GameCenterPlatform_Internal_UserImage();
    TrackImage(image);
    EXPECT_EQ(GameCenterPlatform_Internal_UserImage(), image);
    // The size and format are read from the native texture behind the managed object, so a null
    // pointer has to end the test here, before it is used.
    auto* native = static_cast<::Texture2D*>(GetCachedNativePointer(image));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetDataWidth(), 76);
    EXPECT_EQ(native->GetDataHeight(), 76);
    EXPECT_EQ(int(native->GetTextureFormat()), 5);
}

TEST_F(GameKitGameCenterTest, ARefusedSignInGivesItsText)
{
    gamekit::StandInSettings settings = Settings();
    settings.refuseSignIn = true;
    Start(settings);
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    // Bool(label) makes a callback that records the label and the result, here "signin:false".
    user->Authenticate(Bool("signin"));
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"signin:false"}));
    EXPECT_FALSE(user->get_authenticated());
}

TEST_F(GameKitGameCenterTest, TheReportRules)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, double>> reports;
        std::vector<std::string> answers;
        // The percentage the store must hold after the reports, or -1 when neither store nor cache
        // may have an entry. A report is accepted only if it raises the known progress: 30 then 60
        // gives two true answers, while 70 then 40 gives true and false and leaves 70. Values are
        // clamped first, so 400 is stored as 100.
        double stored;
    } cases[] = {
        {"30 then 60, uncached", {{"normal", 30}, {"normal", 60}}, {"p:true", "p:true"}, 60},
        {"50 over 50", {{"normal", 50}, {"normal", 50}}, {"p:true", "p:false"}, 50},
        {"lower after higher", {{"normal", 70}, {"normal", 40}}, {"p:true", "p:false"}, 70},
        {"anything over 100",
         {{"normal", 100}, {"normal", 100}, {"normal", 150}},
         {"p:true", "p:false", "p:false"},
         100},
        {"clamped above 100", {{"normal", 400}}, {"p:true"}, 100},
        {"unknown identifier", {{"nope", 10}}, {"p:false"}, -1},
        {"NaN", {{"normal", std::nan("")}}, {"p:false"}, -1},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        // The cases share the identifier "normal", so progress left on disk by one would count
        // against the next: the 60 of the first case would turn the 50 of the second into a
        // refused report.
        fs::remove_all(m_Root / "Library" / gamekit::kStoreFolderName);
        s_Answers.clear();
        Start(Settings());
        SignIn();
        s_Answers.clear();
        std::vector<std::string> answers;
        for (const auto& [id, percent] : item.reports)
            answers.push_back(Report(id, percent));
        EXPECT_EQ(answers, item.answers);
        const gamekit::Achievements stored = Stored();
        if (item.stored < 0)
        {
            EXPECT_TRUE(stored.empty());
            EXPECT_TRUE(GetGameCenterCachedProgress().empty());
        }
        else
            EXPECT_EQ(stored.at(item.reports[0].first).percent, item.stored);
    }
}

TEST_F(GameKitGameCenterTest, ARefusedWriteRestoresTheCacheSoTheSameReportIsSentAgain)
{
    Start(Settings());
    SignIn();
    ASSERT_EQ(Report("normal", 20), "p:true");
    // The system's steps are copied and the write step alone is replaced, so the rest of the
    // saving path runs as usual. The local is handed over by address and taken out again with
    // nullptr before the test ends.
    AtomicFile::WriteSteps failing = AtomicFile::SystemWriteSteps();
    failing.write = &FailingWrite;
    AtomicFile::SetWriteStepsForTesting(&failing);
    EXPECT_EQ(Report("normal", 40), "p:false");
    EXPECT_EQ(Report("hidden", 40), "p:false");
    // The failed report of 40 must put back the earlier 20. "hidden" had no earlier value, so its
    // entry has to vanish rather than stay at 0.
    EXPECT_EQ(GetGameCenterCachedProgress().at("normal"), 20.0);
    EXPECT_EQ(GetGameCenterCachedProgress().count("hidden"), 0u);
    AtomicFile::SetWriteStepsForTesting(nullptr);
    // The same 40 is accepted now because the cache went back to 20. Had it kept 40, this report
    // would count as no progress and would never reach the store.
    EXPECT_EQ(Report("normal", 40), "p:true");
    EXPECT_EQ(Report("hidden", 40), "p:true");
    EXPECT_EQ(Stored().at("normal").percent, 40.0);
}

TEST_F(GameKitGameCenterTest, AResetEmptiesTheStoreAndTheCache)
{
    Start(Settings());
    SignIn();
    // Starts high so that the 40 reported after the reset is lower: a cached 80 that outlived the
    // reset would refuse it.
    ASSERT_EQ(Report("normal", 80), "p:true");
    Social::get_Active()->ResetAllAchievements(Bool("reset"));
    // The target size is worked out after the request was made, so this form relies on the answer
    // not arriving inside the call itself.
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "reset:true");
    EXPECT_TRUE(Stored().empty());
    // Lower progress is sent again after the reset.
    EXPECT_EQ(Report("normal", 40), "p:true");
    EXPECT_EQ(Stored().at("normal").percent, 40.0);
}

TEST_F(GameKitGameCenterTest, TheStoreKeepsTheHighestAcrossARestart)
{
    Start(Settings());
    SignIn();
    ASSERT_EQ(Report("normal", 60), "p:true");
    // A new process: the cache comes from the store, so 30 sends nothing.
    Start(Settings());
    // The store folder is left in place while the platform's statics are reset, so the 60 that
    // blocks the later 30 can come only from disk.
    GameCenterPlatform::ResetStatics();
    s_Answers.clear();
    SignIn();
    EXPECT_EQ(Report("normal", 30), "p:false");
    EXPECT_EQ(Stored().at("normal").percent, 60.0);
    Social::get_Active()->LoadAchievements(Arrays("achievements"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "achievements:1");
}

TEST_F(GameKitGameCenterTest, DescriptionsInFileOrderAndAMissingFile)
{
    gamekit::StandInSettings settings = Settings();
    // The title is expected in French while both descriptions stay in English, so the language is
    // settled for each text and not for the whole entry.
    settings.language = "fr";
    Start(settings);
    SignIn();
    Social::get_Active()->LoadAchievementDescriptions(Arrays("descriptions"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "descriptions:2");
    Nakri::Array<AchievementDescription*>* cache = GameCenterPlatform::GetAchievementDescriptionCache();
    // A fatal check, since elements 0 and 1 are read below.
    ASSERT_EQ(cache->GetLength(), 2);
    EXPECT_EQ(Utf8((*cache)[0]->get_id()), "normal");
    EXPECT_EQ(Utf8((*cache)[0]->get_title()), "Dans le noir");
    EXPECT_EQ(Utf8((*cache)[0]->get_achievedDescription()), "Done");
    EXPECT_EQ(Utf8((*cache)[0]->get_unachievedDescription()), "Not yet");
    EXPECT_EQ((*cache)[0]->get_points(), 50);
    EXPECT_FALSE((*cache)[0]->get_hidden());
    EXPECT_EQ(Utf8((*cache)[1]->get_id()), "hidden");
    EXPECT_TRUE((*cache)[1]->get_hidden());

    // Without the file the load fails, and reports are kept for any identifier.
    settings.descriptionsPath = (m_Root / "none.json").string();
    Start(settings);
    GameCenterPlatform::ResetStatics();
    s_Answers.clear();
    SignIn();
    // Drops the messages of the first half, so that the count of 1 below belongs to this load.
    log.entries.clear();
    Social::get_Active()->LoadAchievementDescriptions(Arrays("descriptions"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "descriptions:0");
    EXPECT_EQ(log.Count("Failed to load achievement descriptions The achievement descriptions are missing\n"), 1)
        << testing::PrintToString(log.Messages());
    // With the descriptions loaded, an unlisted identifier is refused, as "nope" is in the report
    // table. Without them there is no list to check against.
    EXPECT_EQ(Report("anything", 10), "p:true");
}

TEST_F(GameKitGameCenterTest, ScoresBeyondThirtyTwoBitsAndAnUnknownBoard)
{
    Start(Settings());
    SignIn();
    GameCenterPlatform* platform = Social::get_Active();
    // 4294967301, one more than 32 bits can carry: cut to its low word it would read back as 5.
    const int64_t score = (int64_t(1) << 32) + 5;
    platform->ReportScore(score, System::String::New("board"), Bool("score"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "score:true");
    platform->LoadScores(System::String::New("board"), Arrays("scores"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "scores:1");
    // A second store over the same folder reads what was really written, without going through the
    // platform.
    gamekit::Store store(Settings().storeFolder);
    EXPECT_EQ(store.GetScores().at("board").best.value, score);

    log.entries.clear();
    platform->ReportScore(3, System::String::New("nope"), Bool("score"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "score:false");
    platform->LoadScores(System::String::New("nope"), Arrays("scores"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "scores:0");
    EXPECT_EQ(log.Count("Failed to load scores The leaderboard \"nope\" is unknown\n"), 1)
        << testing::PrintToString(log.Messages());
}

TEST_F(GameKitGameCenterTest, UsersAndFriends)
{
    Start(Settings());
    SignIn();
    GameCenterPlatform* platform = Social::get_Active();
    platform->LoadFriends(Social::get_localUser(), Bool("friends"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "friends:true");
    EXPECT_EQ(GameCenterPlatform::GetFriendCache()->GetLength(), 0);

    auto* ids = Nakri::Array<System::String*>::New(3);
    (*ids)[0] = System::String::New("G:TEST");
    (*ids)[1] = System::String::New("G:OTHER");
    (*ids)[2] = System::String::New("G:TEST");
    platform->LoadUsers(ids, Arrays("users"));
    RunUntilAnswers(s_Answers.size() + 1);
    // Three identifiers give two users: G:OTHER yields none, and the repeated G:TEST yields one
    // each time. Both elements are therefore Ada, which is why the first is checked by name and
    // the second by identifier.
    EXPECT_EQ(s_Answers.back(), "users:2");
    Nakri::Array<UserProfile*>* users = GameCenterPlatform::GetUserCache();
    ASSERT_EQ(users->GetLength(), 2);
    EXPECT_EQ(Utf8((*users)[0]->get_userName()), "Ada");
    EXPECT_EQ(Utf8((*users)[1]->get_id()), "G:TEST");
    for (int32_t i = 0; i < users->GetLength(); ++i)
        TrackImage((*users)[i]->get_image());
}

TEST_F(GameKitGameCenterTest, AnswersWaitingAtShutdownAreDropped)
{
    Start(Settings());
    SignIn();
    // The report is still unanswered when GameKit is stopped on the next line. The loop turns that
    // follow give a late answer its chance to appear, and none may.
    Social::ReportProgress(System::String::New("normal"), 10, Bool("p"));
    gamekit::StopStandIn();
    for (int i = 0; i < 5; ++i)
    {
        uikit::RunLoop::Main().RunOnce();
        ProcessGameCenterCallbacks();
    }
    EXPECT_EQ(s_Answers.size(), 1u) << "only the sign-in";
}

TEST(GameKitUser, TheSystemUsersAliasIsNeverEmpty)
{
    // The alias depends on the machine's user, so the test can check its form but not its text.
    EXPECT_FALSE(SystemUserAlias().empty());
    EXPECT_EQ(SystemUserAlias().find(','), std::string::npos);
}
} // namespace
} // namespace BindingTests
