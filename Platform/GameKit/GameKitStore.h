#pragma once

// The local game-services store behind the GameCenter stand-in: the player's
// achievement progress and leaderboard scores in two files of
// "<Library>/GameKit" ("Achievements.json", "Scores.json"), our JSON with
// format 1, each written whole and atomically after every change, and the
// game's achievement and leaderboard descriptions, built into the bundle as
// "Data/GameKitDescriptions.json".
//
// Store does the file work synchronously and belongs to one thread at a time;
// StoreWorker runs requests on its one serial thread, "GameKitStore", and
// posts each answer to the main queue in request order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Thread;

namespace gamekit
{
inline constexpr const char* kErrorDomain = "GKErrorDomain";
inline constexpr const char* kAchievementsFileName = "Achievements.json";
inline constexpr const char* kScoresFileName = "Scores.json";
inline constexpr const char* kStoreFolderName = "GameKit";
inline constexpr const char* kDescriptionsBundlePath = "Data/GameKitDescriptions.json";
inline constexpr int kFormat = 1;
// Scores kept per board besides its all-time best.
inline constexpr size_t kMaxRecentScores = 1000;
inline constexpr int64_t kDaySeconds = 24 * 60 * 60;
inline constexpr int64_t kRecentSeconds = 7 * kDaySeconds;

// Codes of the errors this store answers, all in kErrorDomain.
enum ErrorCode
{
    kErrorNone = 0,
    kErrorUnknownAchievement = 1,
    kErrorInvalidProgress = 2,
    kErrorStoreNotWritten = 3,
    kErrorUnknownLeaderboard = 4,
    kErrorNoDescriptions = 5,
    kErrorNoStore = 6,
    kErrorNotSignedIn = 7,
    kErrorNoPhoto = 8,
    kErrorUnknownPlayer = 9,
    kErrorNoImage = 10,
    kErrorSignInRefused = 11,
};

struct Error
{
    int code = kErrorNone;
    std::string text;

    explicit operator bool() const { return code != kErrorNone; }
};

struct AchievementRecord
{
    // 0-100.
    double percent = 0.0;
    // UTC seconds of the last report that raised or kept it.
    int64_t lastReported = 0;

    bool operator==(const AchievementRecord&) const = default;
};
typedef std::map<std::string, AchievementRecord> Achievements;

struct ScoreEntry
{
    int64_t value = 0;
    int64_t date = 0;
    std::string playerID;

    bool operator==(const ScoreEntry&) const = default;
};
struct BoardScores
{
    bool hasBest = false;
    ScoreEntry best;
    // Within the last seven days of the last report, at most kMaxRecentScores.
    std::vector<ScoreEntry> recent;

    bool operator==(const BoardScores&) const = default;
};
typedef std::map<std::string, BoardScores> Scores;

struct RankedScore
{
    ScoreEntry entry;
    int32_t rank = 0;

    bool operator==(const RankedScore&) const = default;
};
struct ScoreRange
{
    std::vector<RankedScore> scores;
    bool hasLocal = false;
    RankedScore local;
    // Players ranked in the scope.
    uint32_t maxRange = 0;
};

// The files' texts. A reader refuses (false, the reason in error, the result
// empty) bytes that are not JSON, not an object, of another format number or
// with a member of the wrong kind.
bool ReadAchievements(const char* data, size_t size, Achievements& achievements, std::string& error);
std::string WriteAchievements(const Achievements& achievements);
bool ReadScores(const char* data, size_t size, Scores& scores, std::string& error);
std::string WriteScores(const Scores& scores);

// A text and its translations by language code; "en" is always there.
typedef std::map<std::string, std::string> LocalizedText;
// The preferred language's text, else the English one.
const std::string& Localize(const LocalizedText& text, const std::string& language);

struct AchievementDescription
{
    std::string identifier;
    LocalizedText title;
    LocalizedText achieved;
    LocalizedText unachieved;
    bool hidden = false;
    int32_t points = 0;
    // A PNG beside the descriptions file; empty for none.
    std::string image;

    bool operator==(const AchievementDescription&) const = default;
};
struct LeaderboardDescription
{
    std::string identifier;
    LocalizedText title;
    bool higherIsBetter = true;

    bool operator==(const LeaderboardDescription&) const = default;
};
struct Descriptions
{
    std::vector<AchievementDescription> achievements;
    std::vector<LeaderboardDescription> leaderboards;

    bool operator==(const Descriptions&) const = default;
    const AchievementDescription* FindAchievement(const std::string& identifier) const;
    const LeaderboardDescription* FindLeaderboard(const std::string& identifier) const;
};
// Refuses, besides what the store's readers refuse, empty or repeated
// identifiers, points outside 0-100, a text without English, an image path
// that leaves its folder.
bool ReadDescriptions(const char* data, size_t size, Descriptions& descriptions, std::string& error);
std::string WriteDescriptions(const Descriptions& descriptions);

// Time scopes of a score query.
enum TimeScope
{
    kTimeScopeToday = 0,
    kTimeScopeWeek = 1,
    kTimeScopeAllTime = 2,
};

class Store
{
public:
    typedef std::function<int64_t()> Clock;

    // folder empty: no store, every change answers kErrorNoStore. The clock
    // gives UTC seconds; null is the system's.
    Store(std::string folder, Clock clock = nullptr);

    // Known identifiers; without descriptions (none given, or their file was
    // missing or damaged) progress is kept for any identifier and a score is
    // kept for any board, higher being better.
    void SetDescriptions(std::shared_ptr<const Descriptions> descriptions);

    // The highest reported percent, clamped to 0-100. On a failed write the
    // store keeps what it had.
    Error ReportProgress(const std::string& identifier, double percent);
    Error ResetAchievements();
    const Achievements& GetAchievements();

    Error ReportScore(const std::string& board, int64_t value, const std::string& playerID);
    // The player's best of the scope (scopes outside their values mean all
    // time); found false when the board holds none in it.
    Error LoadBestScore(const std::string& board, int32_t timeScope, ScoreEntry& best, bool& found);
    // The board's ranking in the scope (each player's best, best first; rank
    // 1 the top), limited to players when that is not empty: the ranks from
    // "from" (1-based) for count, and the local player's entry where ranked.
    Error LoadScoreRange(const std::string& board, int32_t timeScope, int32_t from, int32_t count,
                         const std::vector<std::string>& players, const std::string& localPlayer, ScoreRange& range);
    const Scores& GetScores();

    std::string AchievementsPath() const;
    std::string ScoresPath() const;

private:
    struct File
    {
        bool loaded = false;
        // Moved aside before the next write.
        bool damaged = false;
    };
    void LoadAchievements();
    void LoadScores();
    Error WriteFile(File& file, const std::string& path, const std::string& text);
    bool IsBetter(const std::string& board, int64_t value, int64_t than) const;
    // A known board's scores, loaded; null where it holds none yet.
    Error FindBoard(const std::string& board, const BoardScores*& scores);

    std::string m_Folder;
    Clock m_Clock;
    std::shared_ptr<const Descriptions> m_Descriptions;
    File m_AchievementsFile;
    File m_ScoresFile;
    Achievements m_Achievements;
    Scores m_Scores;
};

// One serial thread, started on the first request, for the store's file work.
class StoreWorker
{
public:
    typedef std::function<void()> Job;

    explicit StoreWorker(std::unique_ptr<Store> store);
    ~StoreWorker();
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    // work runs on the worker with the store and returns the answer, which
    // runs on the main queue after the answers of earlier requests. Main
    // thread.
    template <class Result> void Request(std::function<Result(Store&)> work, std::function<void(const Result&)> answer);

    // Stops and joins the thread; requests not yet run, and their answers,
    // are dropped. Later requests are dropped too.
    void Stop();

private:
    void Enqueue(std::function<void(Store&)> job);
    static void* Main(void* self);

    std::unique_ptr<Store> m_Store;
    std::unique_ptr<Thread> m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void(Store&)>> m_Jobs;
    bool m_Stopping = false;
    bool m_Stopped = false;
};

void PostToMainQueue(std::function<void()> task);

template <class Result>
void StoreWorker::Request(std::function<Result(Store&)> work, std::function<void(const Result&)> answer)
{
    Enqueue(
        [work = std::move(work), answer = std::move(answer)](Store& store) mutable
        {
            auto result = std::make_shared<Result>(work(store));
            PostToMainQueue([answer = std::move(answer), result]() { answer(*result); });
        });
}
} // namespace gamekit
