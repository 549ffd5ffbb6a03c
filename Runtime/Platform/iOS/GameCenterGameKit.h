#pragma once

// The GameCenter backend over the local game-services store (see
// Platform/GameKit/GameKitStore.h): a local player signed in on the next
// main-queue turn, "G:" + the vendor identifier, named after the system user,
// with no friends; achievements and scores kept in the store, whose file work
// runs on the "GameKitStore" thread. Every answer runs on the main queue, in
// request order, so the achievement cache is touched by the main thread only.

#include "Runtime/Platform/iOS/GameCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace gamekit
{
class Store;
class StoreWorker;
struct Descriptions;
} // namespace gamekit

class GameKitGameCenter : public GameCenterBackend
{
public:
    struct Settings
    {
        // The store's folder ("<Library>/GameKit"); empty: no store, changes
        // answer errors.
        std::string storeFolder;
        // The built descriptions; a missing or damaged file fails the
        // descriptions load and leaves any identifier accepted.
        std::string descriptionsPath;
        // Empty: "G:" + the vendor identifier, taken at the first sign-in.
        std::string playerID;
        std::string alias;
        std::string language = "en";
        // Test settings.
        bool refuseSignIn = false;
        bool loginViewControllerFirst = false;
        std::function<int64_t()> clock;
        // Where focus changes go; null: the player's application focus.
        std::function<void(bool)> focus;
    };
    // The stand-in as the process runs it: the Library folder's store, the
    // bundle's descriptions, the system user and the preferred language.
    static Settings DefaultSettings();

    explicit GameKitGameCenter(Settings settings);
    ~GameKitGameCenter() override;

    // Stops and joins "GameKitStore"; answers still waiting are dropped
    // without a call into the scripting runtime.
    void Shutdown();

    void Authenticate() override;
    bool IsAuthenticated() override { return m_SignedIn; }
    std::string UserName() override { return m_SignedIn ? m_Settings.alias : std::string(); }
    std::string UserID() override { return m_SignedIn ? m_Settings.playerID : std::string(); }
    bool IsUnderage() override { return false; }
    // Signed in, the player's photo; there is none here, so a 76 x 76
    // placeholder, kept (by a strong handle) once signed in and made anew
    // before that.
    CorvaEngine::Texture2D* UserImage() override;

    void LoadFriends(System::Object* callback) override;
    void LoadUsers(const std::vector<std::string>& userIDs, System::Object* callback) override;
    void LoadAchievementDescriptions(System::Object* callback) override;
    void LoadAchievements(System::Object* callback) override;
    void ReportProgress(const std::string& id, double progress, System::Object* callback) override;
    void ResetAllAchievements() override;
    void ShowAchievementsUI() override;
    void ReportScore(int64_t score, const std::string& board, System::Object* callback) override;
    void LoadScores(const std::string& board, System::Object* callback) override;
    void ShowLeaderboardUI() override;
    void ShowSpecificLeaderboardUI(const std::string& board, int32_t timeScope) override;
    void LoadLeaderboardScores(System::Object* leaderboard, const GameCenterLeaderboardRef& record,
                               const std::string& board, int32_t from, int32_t count,
                               const std::vector<std::string>* userIDs, int32_t userScope, int32_t timeScope,
                               System::Object* callback) override;

    // What the achievement cache holds (percent by identifier), for tests.
    const std::map<std::string, double>& GetCachedProgress() const { return m_Cache; }

private:
    struct Alive
    {
    };
    template <class Result>
    void Request(std::function<Result(gamekit::Store&)> work, std::function<void(const Result&)> answer);
    // Runs task on the next main-queue turn while this backend lives.
    void NextTurn(std::function<void()> task);
    void ReportWithCache(const std::string& id, double progress, Nakri::GCHandle callback);
    void SetFocus(bool focused);
    // The screen of the leaderboards: lines for board (all when empty), then
    // done on the next turn.
    void ShowLeaderboards(const std::string& board, int32_t timeScope);
    struct PhotoLoad;
    // Hands over photo index of load, then the next one on the next turn;
    // the load's trigger follows its own last photo.
    void LoadPhoto(std::shared_ptr<PhotoLoad> load, int32_t index);

    Settings m_Settings;
    std::unique_ptr<gamekit::StoreWorker> m_Worker;
    std::shared_ptr<const gamekit::Descriptions> m_Descriptions;
    std::string m_DescriptionsError;
    std::shared_ptr<Alive> m_Alive;
    Nakri::GCHandle m_UserImage = Nakri::kNullGCHandle;
    bool m_SignedIn = false;
    bool m_SignInPending = false;
    bool m_PresentedLogin = false;
    bool m_CacheLoaded = false;
    std::map<std::string, double> m_Cache;
};

// The system user's name: the first comma field of the password entry's full
// name, else the login name, else "Player".
std::string SystemUserAlias();

// Installs the stand-in as the GameCenter backend unless CORVA_GAMEKIT is
// "off" (then the device has no GameCenter); ShutdownGameKitGameCenter stops
// its thread at exit.
void InstallGameKitGameCenter();
void ShutdownGameKitGameCenter();
