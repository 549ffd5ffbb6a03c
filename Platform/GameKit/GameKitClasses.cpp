/*
 * Answers GameKit's selectors from a local store: sign-in, achievements, scores, leaderboards and
 * a view controller whose screens are log lines. Functions with the signatures of gamekit::sig are
 * listed in selector tables, the tables in class records, and RegisterGameKitClasses registers one
 * of two sets of records under the same class names. Work on the store goes through Request and
 * comes back to a callback, while answers that need no store go through NextTurn. Both watch the
 * alive token of the running StandIn, so what arrives after StopStandIn is dropped. Functions that
 * read s_StandIn directly need StartStandIn to have run.
 */
#include "Platform/GameKit/GameKitClasses.h"

#include "Platform/GameKit/GameKit.h"
#include "Platform/GameKit/GameKitStore.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/VendorIdentifier.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <utility>

namespace gamekit
{
namespace
{
namespace fs = std::filesystem;

// The state of one run, from StartStandIn to StopStandIn. It is replaced as a whole, so the
// worker, the sign-in and the descriptions of one run do not carry over to the next.
struct StandIn
{
    StandInSettings settings;
    std::unique_ptr<StoreWorker> worker;
    // Null when the file gave nothing usable; descriptionsError then holds the reason. Shared and
    // const because pending callbacks keep their own reference to it.
    std::shared_ptr<const Descriptions> descriptions;
    std::string descriptionsError;
    // One object for the whole run, so the sign-in recorded on it is seen by the callers of
    // "localPlayer" and by KnownPlayers alike.
    std::shared_ptr<LocalPlayer> localPlayer;
    // Answers of a stand-in that has stopped are dropped.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};
// Null while nothing runs.
std::unique_ptr<StandIn> s_StandIn;

// Runs task on the next main-queue turn while the stand-in that posted it runs.
void NextTurn(std::function<void()> task)
{
    // Without a running StandIn there is no token to watch, so the task is dropped and the
    // caller's handler is not called.
    if (!s_StandIn)
        return;
    // A weak reference, so that a queued task does not itself keep the token alive. StopStandIn
    // resets the strong one, after which lock() fails, even if another StandIn has started since:
    // that one has a token of its own.
    std::weak_ptr<int> alive = s_StandIn->alive;
    PostToMainQueue(
        [alive, task = std::move(task)]()
        {
            if (alive.lock())
                task();
        });
}

// Runs work on the store's worker, then hands its result to answer if the same StandIn still runs.
// Callers name Result themselves, as it cannot be deduced from a lambda. They also copy what work
// needs beforehand: work runs on the store's thread and must not read s_StandIn, whereas answer
// may, since the token shows that it is still set.
template <class Result> void Request(std::function<Result(Store&)> work, std::function<void(const Result&)> answer)
{
    if (!s_StandIn)
        return;
    // The token is taken at the time of the request, which ties the answer to the run that asked
    // for it.
    std::weak_ptr<int> alive = s_StandIn->alive;
    s_StandIn->worker->Request<Result>(std::move(work),
                                       [alive, answer = std::move(answer)](const Result& result)
                                       {
                                           if (alive.lock())
                                               answer(result);
                                       });
}

// Reads the language from the running StandIn, so it belongs in direct calls and answers, not in
// work for the store's thread.
const std::string& Localized(const LocalizedText& text)
{
    return Localize(text, s_StandIn->settings.language);
}

// Falls back to the board's identifier when no descriptions were loaded or they do not list the
// board.
std::string Title(const std::string& board)
{
    const LeaderboardDescription* description =
        s_StandIn->descriptions ? s_StandIn->descriptions->FindLeaderboard(board) : nullptr;
    return description != nullptr ? Localized(description->title) : board;
}

// Turns an Error value into the pointer that handlers take. The pointer is to the caller's own
// object, so it holds good for the handler's call; a handler that needs the error later has to
// copy it.
const Error* ErrorOrNull(const Error& error)
{
    return error ? &error : nullptr;
}

// A description's image is a file beside the descriptions.
struct StoreAchievementDescription : DescriptionObject
{
    using DescriptionObject::DescriptionObject;
    // Empty when the description names no image; LoadDescriptionImage then answers kErrorNoImage
    // without touching a file.
    std::string imagePath;
};

// Declared ahead because the functions below make objects of these classes, while the tables that
// point back at the functions come after them. The extern is needed: without it a const object
// would be defined here and would want its initialiser.
extern const shell::ShellClass kPlayerClass;
extern const shell::ShellClass kLocalPlayerClass;
extern const shell::ShellClass kAchievementClass;
extern const shell::ShellClass kAchievementDescriptionClass;
extern const shell::ShellClass kScoreClass;
extern const shell::ShellClass kLeaderboardClass;
extern const shell::ShellClass kGameCenterViewControllerClass;
extern const shell::ShellClass kOlderLocalPlayerClass;
extern const shell::ShellClass kOlderPlayerClass;
extern const shell::ShellClass kOlderAchievementClass;
extern const shell::ShellClass kOlderScoreClass;
extern const shell::ShellClass kOlderLeaderboardClass;
extern const shell::ShellClass kOlderGameCenterViewControllerClass;

// Kept from the last RegisterGameKitClasses, so that objects made later in answers match the
// registered set.
bool s_OlderOnly = false;
// Chooses the isa for objects made here. The two records differ in their tables: an object with
// the newer isa would still respond to newer selectors while the older set is registered, and the
// caller would not take its fallback.
const shell::ShellClass& ClassOf(const shell::ShellClass& newer, const shell::ShellClass& older)
{
    return s_OlderOnly ? older : newer;
}

// Makes a new object on each call, separate from localPlayer. The alias is known for the local
// player alone; for another identifier it stays empty.
std::shared_ptr<Player> MakePlayer(const std::string& playerID)
{
    auto player = std::make_shared<Player>(&ClassOf(kPlayerClass, kOlderPlayerClass));
    player->playerID = playerID;
    if (s_StandIn && s_StandIn->localPlayer && playerID == s_StandIn->localPlayer->playerID)
        player->alias = s_StandIn->localPlayer->alias;
    return player;
}

// The players known here: the local one once signed in.
std::vector<std::string> KnownPlayers(const std::vector<std::string>& identifiers)
{
    // Order and duplicates are kept: with "G:1" signed in, {"G:1", "x", "G:1"} gives {"G:1",
    // "G:1"}. Before the sign-in the result is empty even for the right identifier, since settings
    // may supply a playerID long before isAuthenticated is set.
    std::vector<std::string> known;
    const LocalPlayer* local = s_StandIn ? s_StandIn->localPlayer.get() : nullptr;
    for (const std::string& id : identifiers)
        if (local != nullptr && local->isAuthenticated && !id.empty() && id == local->playerID)
            known.push_back(id);
    return known;
}

// GKLocalPlayer

std::shared_ptr<LocalPlayer> LocalPlayerOf(const shell::ShellClass*)
{
    // The same object on every call of a run, and null while nothing runs. The class argument is
    // there for the selector's signature.
    return s_StandIn ? s_StandIn->localPlayer : nullptr;
}

// The sign-in's outcome, with no view controller.
const Error* SignInOutcome(LocalPlayer& player, Error& refusal)
{
    // The returned pointer refers to refusal, which the caller owns and must keep until its
    // handler has returned. A refusal leaves playerID and isAuthenticated as they were.
    if (s_StandIn->settings.refuseSignIn)
    {
        refusal = {kErrorSignInRefused, "The local player could not sign in"};
        return &refusal;
    }
    // The vendor identifier is made (and kept) on first need only.
    if (player.playerID.empty())
        player.playerID = "G:" + uikit::IdentifierForVendor();
    // Set after playerID is filled, so that a signed-in player has its identifier by the time
    // KnownPlayers compares it.
    player.isAuthenticated = true;
    return nullptr;
}

// Keeps no handler for later: each call asks for one sign-in. The handler is called once, or twice
// when the login view controller goes first: with the controller and no error, then with no
// controller and the outcome.
void SetAuthenticateHandler(Object& self, AuthenticateHandler handler)
{
    auto* player = static_cast<LocalPlayer*>(&self);
    // Captures a plain pointer, which relies on self being the localPlayer that the StandIn owns;
    // NextTurn skips the answer once that StandIn has stopped.
    auto answer = [player, handler]()
    {
        Error refusal;
        const Error* error = SignInOutcome(*player, refusal);
        handler(nullptr, error);
    };
    // A player who is already signed in gets the outcome directly, without the sheet.
    if (s_StandIn->settings.loginViewControllerFirst && !player->isAuthenticated)
    {
        // The login sheet comes first; the answer follows once it is done.
        NextTurn(
            [handler, answer]()
            {
                handler(std::make_shared<Object>(
                            &ClassOf(kGameCenterViewControllerClass, kOlderGameCenterViewControllerClass)),
                        nullptr);
                // Asked for from inside the first turn, after the handler has had the controller,
                // so the answer cannot overtake it. Nothing here watches the sheet itself; the
                // following turn stands for its end.
                NextTurn(answer);
            });
        return;
    }
    NextTurn(answer);
}

// Gives the same outcome as SetAuthenticateHandler, but ErrorHandler has no place for a view
// controller, so loginViewControllerFirst has no effect on this path.
void AuthenticateWithCompletionHandler(Object& self, ErrorHandler handler)
{
    auto* player = static_cast<LocalPlayer*>(&self);
    NextTurn(
        [player, handler]()
        {
            // Lives in this turn, as long as the handler's call that may be given a pointer to it.
            Error refusal;
            handler(SignInOutcome(*player, refusal));
        });
}

void LoadFriendPlayers(Object&, PlayersHandler handler)
{
    // No friends here.
    NextTurn([handler]() { handler({}, nullptr); });
}

// The same empty answer as LoadFriendPlayers, for callers that use the selector with identifiers.
void LoadFriendIdentifiers(Object&, IdentifiersHandler handler)
{
    NextTurn([handler]() { handler({}, nullptr); });
}

// GKPlayer

void LoadPlayersForIdentifiers(const shell::ShellClass*, const std::vector<std::string>& identifiers,
                               PlayersHandler handler)
{
    // Worked out at the time of the call and copied into the task: the caller's vector may be gone
    // by the next turn, and a sign-in that finishes in between does not change the answer.
    const std::vector<std::string> known = KnownPlayers(identifiers);
    NextTurn(
        [known, handler]()
        {
            // An error comes only when none of the identifiers is known. A list that is partly
            // known is answered with the known players and no error, so a caller must not expect
            // as many players as it asked for.
            if (known.empty())
            {
                const Error error{kErrorUnknownPlayer, "No player is known by the identifiers given"};
                handler({}, &error);
                return;
            }
            std::vector<std::shared_ptr<Player>> players;
            for (const std::string& id : known)
                players.push_back(MakePlayer(id));
            handler(players, nullptr);
        });
}

// No photos are held, so receiver and size are ignored and the answer is an error. It still waits
// for the next turn like the other answers, so the handler does not run inside the caller's own
// call.
void LoadPhotoForSize(Object&, int32_t, ImageHandler handler)
{
    NextTurn(
        [handler]()
        {
            const Error error{kErrorNoPhoto, "The player has no photo"};
            handler(nullptr, &error);
        });
}

// GKAchievement

Id AllocAchievement(const shell::ShellClass* objectClass)
{
    // The class that alloc was sent to becomes the isa, where later selector lookups start. The
    // object must be owned by a shared_ptr from the beginning, because the initialisers call
    // shared_from_this, which throws otherwise.
    return std::make_shared<Achievement>(objectClass);
}

// The cast relies on the tables: this function is listed for the achievement classes alone, whose
// alloc makes an Achievement. The same holds for the other functions here that cast self.
Id AchievementInitWithIdentifier(Object& self, const std::string& identifier)
{
    static_cast<Achievement&>(self).identifier = identifier;
    return self.shared_from_this();
}

void LoadAchievements(const shell::ShellClass*, AchievementsHandler handler)
{
    // Kept by the answer, which needs the descriptions for the hidden flag.
    const std::shared_ptr<const Descriptions> descriptions = s_StandIn->descriptions;
    Request<Achievements>(
        [](Store& store) { return store.GetAchievements(); },
        [handler, descriptions](const Achievements& stored)
        {
            // One object per stored record. An achievement that is described but has no record is
            // not in the list, so callers take absence as no progress.
            std::vector<std::shared_ptr<Achievement>> achievements;
            for (const auto& [id, record] : stored)
            {
                // Made in the answer and not in the store's work, because ClassOf reads
                // s_OlderOnly.
                auto achievement = std::make_shared<Achievement>(&ClassOf(kAchievementClass, kOlderAchievementClass));
                achievement->identifier = id;
                achievement->percentComplete = record.percent;
                achievement->lastReportedDate = record.lastReported;
                // The hidden flag comes from the descriptions, not from the record; without a
                // description the achievement counts as visible.
                const AchievementDescription* description = descriptions ? descriptions->FindAchievement(id) : nullptr;
                achievement->hidden = description != nullptr && description->hidden;
                achievements.push_back(std::move(achievement));
            }
            handler(achievements, nullptr);
        });
}

// What the store's work brings back to the answer. Both members can be filled: completions from
// before a failure are kept beside the error.
struct Reported
{
    Error error;
    // Reached 100 by this report.
    std::vector<std::string> completed;
};

// The common path of single and list reports. banners[i] belongs to reports[i], so the callers
// must build both lists with equal length; they are separate because the store's work needs the
// reports alone.
void Report(std::vector<std::pair<std::string, double>> reports, std::vector<bool> banners, ErrorHandler handler)
{
    Request<Reported>(
        [reports](Store& store)
        {
            Reported reported;
            for (const auto& [id, percent] : reports)
            {
                // Looked up again for each report and before ReportProgress, so that only the step
                // to 100 counts. With 40 stored, a list of A at 100 and again A at 100 notes A
                // once: the second pass finds the 100 that the first has stored.
                const Achievements& before = store.GetAchievements();
                const auto found = before.find(id);
                const bool wasCompleted = found != before.end() && found->second.percent >= 100.0;
                reported.error = store.ReportProgress(id, percent);
                // The first failure ends the list. Reports before it stay made, those after it are
                // not tried.
                if (reported.error)
                    break;
                if (!wasCompleted && percent >= 100.0)
                    reported.completed.push_back(id);
            }
            return reported;
        },
        [reports, banners, handler](const Reported& reported)
        {
            // The banner GameKit shows for a completion, as a log line.
            for (const std::string& id : reported.completed)
                for (size_t i = 0; i < reports.size(); ++i)
                    if (reports[i].first == id && banners[i])
                    {
                        // Can be read without a test: Request calls this answer only while the
                        // StandIn that took the report runs.
                        const AchievementDescription* description =
                            s_StandIn->descriptions ? s_StandIn->descriptions->FindAchievement(id) : nullptr;
                        LogReportFormat(kLogModeLog, 0, "GameCenter: achievement completed: %s",
                                        description != nullptr ? Localized(description->title).c_str() : id.c_str());
                        // One line per completion, although the same identifier may stand in
                        // reports several times; one entry with its banner flag set is enough.
                        break;
                    }
            // Reached after a failure and for an empty list too, so the caller hears back once
            // either way.
            handler(ErrorOrNull(reported.error));
        });
}

void ReportAchievements(const shell::ShellClass*, const std::vector<std::shared_ptr<Achievement>>& achievements,
                        ErrorHandler handler)
{
    // Values are copied out of the objects, so changes the caller makes to them after this call do
    // not reach the store's thread. A null entry is skipped for both lists at once, which keeps
    // their indexes matched.
    std::vector<std::pair<std::string, double>> reports;
    std::vector<bool> banners;
    for (const std::shared_ptr<Achievement>& achievement : achievements)
        if (achievement)
        {
            reports.emplace_back(achievement->identifier, achievement->percentComplete);
            banners.push_back(achievement->showsCompletionBanner);
        }
    Report(std::move(reports), std::move(banners), std::move(handler));
}

void ReportAchievement(Object& self, ErrorHandler handler)
{
    // Becomes a list of one, so a single report follows the same completion and banner rules as a
    // list.
    const auto& achievement = static_cast<const Achievement&>(self);
    Report({{achievement.identifier, achievement.percentComplete}}, {achievement.showsCompletionBanner},
           std::move(handler));
}

void ResetAchievements(const shell::ShellClass*, ErrorHandler handler)
{
    // The stored records are cleared by the store's own method; the handler's pointer refers to
    // the request's result and lasts for the call.
    Request<Error>([](Store& store) { return store.ResetAchievements(); },
                   [handler](const Error& error) { handler(ErrorOrNull(error)); });
}

// GKAchievementDescription

void LoadAchievementDescriptions(const shell::ShellClass*, DescriptionsHandler handler)
{
    // The descriptions were read by StartStandIn, so no request to the store is needed. They are
    // held by the task together with the reason for their absence.
    const std::shared_ptr<const Descriptions> descriptions = s_StandIn->descriptions;
    const std::string failure = s_StandIn->descriptionsError;
    // Image names are relative to the descriptions file: with "data/list" as its path, an image
    // named "a.png" is looked for at "data/a.png".
    const std::string folder = fs::path(s_StandIn->settings.descriptionsPath).parent_path().string();
    NextTurn(
        [descriptions, failure, folder, handler]()
        {
            // Callers get the reason StartStandIn noted, be it a missing, unreadable or damaged
            // file.
            if (!descriptions)
            {
                const Error error{kErrorNoDescriptions, failure};
                handler({}, &error);
                return;
            }
            std::vector<std::shared_ptr<DescriptionObject>> list;
            for (const AchievementDescription& source : descriptions->achievements)
            {
                // Must be the derived type, because LoadDescriptionImage casts its receiver to it.
                // The class is the same record in the newer and the older set, so ClassOf is not
                // used.
                auto description = std::make_shared<StoreAchievementDescription>(&kAchievementDescriptionClass);
                description->identifier = source.identifier;
                description->title = Localized(source.title);
                description->achievedDescription = Localized(source.achieved);
                description->unachievedDescription = Localized(source.unachieved);
                description->hidden = source.hidden;
                description->maximumPoints = source.points;
                // imagePath stays empty where no image is named; joining regardless would give the
                // folder as a path and turn "no image" into "unreadable".
                if (!source.image.empty())
                    description->imagePath = folder + "/" + source.image;
                list.push_back(std::move(description));
            }
            handler(list, nullptr);
        });
}

void LoadDescriptionImage(Object& self, ImageHandler handler)
{
    const auto& description = static_cast<const StoreAchievementDescription&>(self);
    // Copied so that the work on the store's thread does not touch the description, which the
    // caller may have let go by then.
    const std::string path = description.imagePath;
    const std::string identifier = description.identifier;
    struct Loaded
    {
        std::shared_ptr<Image> image;
        Error error;
    };
    // The file is read on the store's thread.
    Request<Loaded>(
        [path, identifier](Store&)
        {
            Loaded loaded;
            // Told apart from a failed read, and without a log line: having no image is an
            // ordinary case.
            if (path.empty())
            {
                loaded.error = {kErrorNoImage, "The achievement has no image"};
                return loaded;
            }
            auto image = std::make_shared<Image>();
            std::string error;
            // A missing file and a failed read end alike here. The log names the achievement, so
            // that a wrong entry in the descriptions can be found.
            if (AtomicFile::ReadWhole(path, image->png, error) != AtomicFile::ReadResult::kRead)
            {
                LogReportFormat(kLogModeWarning, 0, "GameCenter: the image of achievement \"%s\" is unreadable",
                                identifier.c_str());
                loaded.error = {kErrorNoImage, "The image of achievement \"" + identifier + "\" is unreadable"};
                return loaded;
            }
            // Set on success only, so the handler receives an image or an error and not both.
            loaded.image = std::move(image);
            return loaded;
        },
        [handler](const Loaded& loaded) { handler(loaded.image, ErrorOrNull(loaded.error)); });
}

// GKScore

Id AllocScore(const shell::ShellClass* objectClass)
{
    return std::make_shared<Score>(objectClass);
}

// Stands under both "initWithLeaderboardIdentifier:" and "initWithCategory:", which differ here in
// name alone.
Id ScoreInitWithBoard(Object& self, const std::string& board)
{
    static_cast<Score&>(self).board = board;
    return self.shared_from_this();
}

std::string ScoreBoard(Object& self)
{
    return static_cast<Score&>(self).board;
}

// Filled by MakeScore for loaded scores. A score the caller made through alloc has no player
// unless the caller sets one.
std::shared_ptr<Player> ScorePlayer(Object& self)
{
    return static_cast<Score&>(self).player;
}

std::string ScorePlayerID(Object& self)
{
    const auto& score = static_cast<Score&>(self);
    // An empty string stands for a score without a player, so the older "playerID" needs no null
    // test.
    return score.player ? score.player->playerID : std::string();
}

void ReportScoreList(std::vector<std::pair<std::string, int64_t>> scores, ErrorHandler handler)
{
    // Scores are stored for the local player, whatever player the score objects name. The
    // identifier is taken here because the work must not read s_StandIn; it is empty when the
    // settings gave none and no sign-in has made one.
    const std::string player = s_StandIn->localPlayer ? s_StandIn->localPlayer->playerID : std::string();
    Request<Error>(
        [scores, player](Store& store)
        {
            // The declared Error is itself the condition: true means a failure, which ends the
            // list. Scores reported before it stay reported, and the rest are not tried.
            for (const auto& [board, value] : scores)
                if (Error error = store.ReportScore(board, value, player))
                    return error;
            return Error();
        },
        [handler](const Error& error) { handler(ErrorOrNull(error)); });
}

void ReportScores(const shell::ShellClass*, const std::vector<std::shared_ptr<Score>>& scores, ErrorHandler handler)
{
    // Board and value are all that goes on; date, rank and player of the objects are left behind.
    // Null entries are skipped, and a list of nothing else ends as an empty report without an
    // error.
    std::vector<std::pair<std::string, int64_t>> list;
    for (const std::shared_ptr<Score>& score : scores)
        if (score)
            list.emplace_back(score->board, score->value);
    ReportScoreList(std::move(list), std::move(handler));
}

void ReportScore(Object& self, ErrorHandler handler)
{
    // A list of one, so it shares the player and error handling of ReportScoreList.
    const auto& score = static_cast<const Score&>(self);
    ReportScoreList({{score.board, score.value}}, std::move(handler));
}

// GKLeaderboard

struct StoreLeaderboard : Leaderboard
{
    using Leaderboard::Leaderboard;
    // True from the call of LoadLeaderboardScores to its answer, whether that brings scores or an
    // error.
    bool loading = false;
};

Id AllocLeaderboard(const shell::ShellClass* objectClass)
{
    // Makes the derived type, because the initialisers, "isLoading" and the load cast to
    // StoreLeaderboard.
    return std::make_shared<StoreLeaderboard>(objectClass);
}

Id LeaderboardInit(Object& self)
{
    // Nothing to set: playerIDs stays empty, which means every player.
    return self.shared_from_this();
}

Id LeaderboardInitWithPlayers(Object& self, const std::vector<std::shared_ptr<Player>>& players)
{
    // Takes the players' identifiers as they are, unlike LeaderboardInitWithPlayerIDs, which keeps
    // the known ones. A list that is empty or holds only nulls leaves the board for all players.
    auto& board = static_cast<StoreLeaderboard&>(self);
    for (const std::shared_ptr<Player>& player : players)
        if (player)
            board.playerIDs.push_back(player->playerID);
    return self.shared_from_this();
}

Id LeaderboardInitWithPlayerIDs(Object& self, const std::vector<std::string>& identifiers)
{
    // None of them known: the board for all players.
    static_cast<StoreLeaderboard&>(self).playerIDs = KnownPlayers(identifiers);
    return self.shared_from_this();
}

std::string LeaderboardBoard(Object& self)
{
    return static_cast<Leaderboard&>(self).board;
}

void SetLeaderboardBoard(Object& self, const std::string& board)
{
    // Does not touch a load already under way, which works on a copy of the identifier.
    static_cast<Leaderboard&>(self).board = board;
}

bool LeaderboardIsLoading(Object& self)
{
    return static_cast<StoreLeaderboard&>(self).loading;
}

// Called from the answer, as ClassOf and MakePlayer read state that belongs there. formattedValue
// is the bare number: 12500 becomes "12500", with no separators or unit.
std::shared_ptr<Score> MakeScore(const std::string& board, const RankedScore& ranked)
{
    auto score = std::make_shared<Score>(&ClassOf(kScoreClass, kOlderScoreClass));
    score->board = board;
    score->value = ranked.entry.value;
    score->date = ranked.entry.date;
    score->formattedValue = std::to_string(ranked.entry.value);
    score->rank = ranked.rank;
    // Carries an alias if the entry is the local player's; other players come with their
    // identifier alone.
    score->player = MakePlayer(ranked.entry.playerID);
    return score;
}

void LoadLeaderboardScores(Object& self, ScoresHandler handler)
{
    // The receiver stays alive with the request, as GameKit keeps it.
    auto board = std::static_pointer_cast<StoreLeaderboard>(self.shared_from_this());
    struct Loaded
    {
        Error error;
        ScoreRange range;
    };
    // The query is copied from the board now, so the caller may change it while the store works.
    // The answer uses the copied identifier as well, so the scores carry the board that was asked
    // for.
    const std::string id = board->board;
    const int32_t timeScope = board->timeScope;
    const Range range = board->range;
    const std::string local = s_StandIn->localPlayer ? s_StandIn->localPlayer->playerID : std::string();
    // Not const, since the friends-only scope replaces it: with playerScope 1 the players the
    // board was made with are ignored. Even if local is empty the list then has one entry, which
    // keeps it apart from the empty list that means every player.
    std::vector<std::string> players = board->playerIDs;
    // No friends here: friends only is the local player alone.
    if (board->playerScope == 1)
        players.assign(1, local);
    // Clamped before the cast, so a large 64-bit value is cut to the limit and not wrapped: a
    // length of 5,000,000,000 becomes 2,147,483,647, where a bare cast would give 705,032,704.
    // Zero and negative values pass through to the store.
    const int32_t from = int32_t(std::clamp<int64_t>(range.location, INT32_MIN, INT32_MAX));
    const int32_t count = int32_t(std::clamp<int64_t>(range.length, INT32_MIN, INT32_MAX));
    board->loading = true;
    // The default capture copies just the names that are used, so the board itself does not travel
    // to the store's thread.
    Request<Loaded>(
        [=](Store& store)
        {
            Loaded loaded;
            loaded.error = store.LoadScoreRange(id, timeScope, from, count, players, local, loaded.range);
            return loaded;
        },
        [board, id, handler](const Loaded& loaded)
        {
            // Cleared before the handler runs on either path, so the handler finds the board idle
            // and can start the next load from it.
            board->loading = false;
            if (loaded.error)
            {
                // After a failure localPlayerScore, maxRange and title keep the values of the last
                // load that succeeded.
                handler({}, &loaded.error);
                return;
            }
            std::vector<std::shared_ptr<Score>> scores;
            for (const RankedScore& ranked : loaded.range.scores)
                scores.push_back(MakeScore(id, ranked));
            // The board's fields are filled before the handler is called, since it gets the scores
            // alone and reads the rest from the board. Without a local entry the field is set to
            // null, so that an earlier load's score does not linger.
            board->localPlayerScore = loaded.range.hasLocal ? MakeScore(id, loaded.range.local) : nullptr;
            board->maxRange = loaded.range.maxRange;
            board->title = Title(id);
            handler(scores, nullptr);
        });
}

// GKGameCenterViewController

Id AllocViewController(const shell::ShellClass* objectClass)
{
    return std::make_shared<GameCenterViewController>(objectClass);
}

Id ViewControllerInit(Object& self)
{
    return self.shared_from_this();
}

std::string ViewControllerBoard(Object& self)
{
    return static_cast<GameCenterViewController&>(self).board;
}

void SetViewControllerBoard(Object& self, const std::string& board)
{
    // Left empty, it makes ShowLeaderboards go through all the described boards.
    static_cast<GameCenterViewController&>(self).board = board;
}

void Finish(const std::shared_ptr<GameCenterViewController>& controller)
{
    // The task holds the controller, and with it the delegate, until the next turn has run.
    NextTurn(
        [controller]()
        {
            if (!controller->gameCenterDelegate)
                return;
            Object& delegate = *controller->gameCenterDelegate;
            // The delegate may be of a class that lacks this selector or has it with another
            // signature; Find then gives null and the screen ends without a message.
            if (sig::DidFinish finish =
                    FindInstanceMethod<sig::DidFinish>(delegate, "gameCenterViewControllerDidFinish:"))
                finish(delegate, *controller);
        });
}

void ShowAchievements(const std::shared_ptr<GameCenterViewController>& controller)
{
    const std::shared_ptr<const Descriptions> descriptions = s_StandIn->descriptions;
    Request<Achievements>([](Store& store) { return store.GetAchievements(); },
                          [controller, descriptions](const Achievements& achievements)
                          {
                              // Used when no descriptions were loaded: the loop has nothing to go
                              // through and the screen finishes at once.
                              const std::vector<AchievementDescription> none;
                              for (const AchievementDescription& description :
                                   descriptions ? descriptions->achievements : none)
                              {
                                  const auto found = achievements.find(description.identifier);
                                  // An achievement without a record is shown at 0, so the screen
                                  // covers what is described, where LoadAchievements covers what
                                  // is stored.
                                  const double percent = found != achievements.end() ? found->second.percent : 0.0;
                                  // A hidden achievement stays out until it has some progress: at
                                  // 0 it is skipped, at 10 it is logged as "10%".
                                  if (description.hidden && percent <= 0.0)
                                      continue;
                                  LogReportFormat(kLogModeLog, 0, "GameCenter achievements: %s %.0f%%",
                                                  Localized(description.title).c_str(), percent);
                              }
                              // Called even if no line was written, as the delegate waits for the
                              // end of the screen.
                              Finish(controller);
                          });
}

void ShowLeaderboards(const std::shared_ptr<GameCenterViewController>& controller)
{
    struct Shown
    {
        std::string title;
        ScoreRange range;
    };
    // The controller's own board if it has one, otherwise the described boards in their order.
    // With neither, the list is empty and the screen finishes with no lines.
    std::vector<std::string> boards;
    if (!controller->board.empty())
        boards.push_back(controller->board);
    else if (s_StandIn->descriptions)
        for (const LeaderboardDescription& description : s_StandIn->descriptions->leaderboards)
            boards.push_back(description.identifier);
    // Resolved before the request, because Title reads s_StandIn and the work must not. titles[i]
    // belongs to boards[i].
    std::vector<std::string> titles;
    for (const std::string& board : boards)
        titles.push_back(Title(board));
    const std::string player = s_StandIn->localPlayer ? s_StandIn->localPlayer->playerID : std::string();
    const int32_t timeScope = controller->leaderboardTimeScope;
    Request<std::vector<Shown>>(
        [=](Store& store)
        {
            std::vector<Shown> shown;
            for (size_t i = 0; i < boards.size(); ++i)
            {
                Shown item;
                item.title = titles[i];
                // Asks for up to 100 entries from rank 1, and the empty player list means every
                // player. A board that fails to load is left out and the others are still shown.
                if (!store.LoadScoreRange(boards[i], timeScope, 1, 100, {}, player, item.range))
                    shown.push_back(std::move(item));
            }
            return shown;
        },
        [controller](const std::vector<Shown>& shown)
        {
            for (const Shown& item : shown)
            {
                // Says so in a line, since the loop below writes nothing for an empty board and it
                // would look like one that failed to load.
                if (item.range.scores.empty())
                    LogReportFormat(kLogModeLog, 0, "GameCenter leaderboard %s: no scores", item.title.c_str());
                // The cast of the value matches %lld on platforms where int64_t is long.
                for (const RankedScore& score : item.range.scores)
                    LogReportFormat(kLogModeLog, 0, "GameCenter leaderboard %s: %d. %s %lld", item.title.c_str(),
                                    score.rank, score.entry.playerID.c_str(), (long long)score.entry.value);
            }
            Finish(controller);
        });
}

// Presented: one line per entry, then done on the next turn.
void ViewControllerDidAppear(Object& self, bool)
{
    // A strong reference, handed on to the request's answer, so the controller lasts until Finish
    // even if the caller lets go of it.
    auto controller = std::static_pointer_cast<GameCenterViewController>(self.shared_from_this());
    // A viewState other than achievements shows the leaderboards.
    if (controller->viewState == kViewStateAchievements)
        ShowAchievements(controller);
    else
        ShowLeaderboards(controller);
}

Id AllocPlayer(const shell::ShellClass* objectClass)
{
    return std::make_shared<Player>(objectClass);
}

// The tables. The older classes leave out the newer selector of each pair.
const shell::ShellMethod kPlayerMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocPlayer),
    ClassMethod<sig::LoadPlayersForIdentifiers>("loadPlayersForIdentifiers:withCompletionHandler:",
                                                &LoadPlayersForIdentifiers),
    InstanceMethod<sig::LoadPhotoForSize>("loadPhotoForSize:withCompletionHandler:", &LoadPhotoForSize),
    kEndOfMethods,
};
// Without the class method that looks players up by identifier; ClassRespondsToSelector answers
// false for it.
const shell::ShellMethod kOlderPlayerMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocPlayer),
    InstanceMethod<sig::LoadPhotoForSize>("loadPhotoForSize:withCompletionHandler:", &LoadPhotoForSize),
    kEndOfMethods,
};
// The signature in each entry must be the one callers look up with. Find compares the tags and
// gives null when they differ, so an entry under the wrong typedef behaves like a missing method.
// The class record holds no count of methods, which is why kEndOfMethods closes each table.
const shell::ShellMethod kLocalPlayerMethods[] = {
    ClassMethod<sig::LocalPlayerGetter>("localPlayer", &LocalPlayerOf),
    InstanceMethod<sig::SetAuthenticateHandler>("setAuthenticateHandler:", &SetAuthenticateHandler),
    InstanceMethod<sig::WithErrorHandler>("authenticateWithCompletionHandler:", &AuthenticateWithCompletionHandler),
    InstanceMethod<sig::LoadFriendPlayers>("loadFriendPlayersWithCompletionHandler:", &LoadFriendPlayers),
    InstanceMethod<sig::LoadFriends>("loadFriendsWithCompletionHandler:", &LoadFriendIdentifiers),
    kEndOfMethods,
};
// Leaves out "setAuthenticateHandler:" and the selector for friends as players, so sign-in goes
// through AuthenticateWithCompletionHandler and friends come as identifiers.
const shell::ShellMethod kOlderLocalPlayerMethods[] = {
    ClassMethod<sig::LocalPlayerGetter>("localPlayer", &LocalPlayerOf),
    InstanceMethod<sig::WithErrorHandler>("authenticateWithCompletionHandler:", &AuthenticateWithCompletionHandler),
    InstanceMethod<sig::LoadFriends>("loadFriendsWithCompletionHandler:", &LoadFriendIdentifiers),
    kEndOfMethods,
};
const shell::ShellMethod kAchievementMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocAchievement),
    InstanceMethod<sig::InitWithString>("initWithIdentifier:", &AchievementInitWithIdentifier),
    ClassMethod<sig::LoadAchievements>("loadAchievementsWithCompletionHandler:", &LoadAchievements),
    ClassMethod<sig::ReportAchievements>("reportAchievements:withCompletionHandler:", &ReportAchievements),
    InstanceMethod<sig::WithErrorHandler>("reportAchievementWithCompletionHandler:", &ReportAchievement),
    ClassMethod<sig::ClassWithErrorHandler>("resetAchievementsWithCompletionHandler:", &ResetAchievements),
    kEndOfMethods,
};
// Without the list selector a caller reports its achievements one by one, each as a request of its
// own.
const shell::ShellMethod kOlderAchievementMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocAchievement),
    InstanceMethod<sig::InitWithString>("initWithIdentifier:", &AchievementInitWithIdentifier),
    ClassMethod<sig::LoadAchievements>("loadAchievementsWithCompletionHandler:", &LoadAchievements),
    InstanceMethod<sig::WithErrorHandler>("reportAchievementWithCompletionHandler:", &ReportAchievement),
    ClassMethod<sig::ClassWithErrorHandler>("resetAchievementsWithCompletionHandler:", &ResetAchievements),
    kEndOfMethods,
};
// Has no alloc: callers get descriptions by loading them. The table serves both sets.
const shell::ShellMethod kAchievementDescriptionMethods[] = {
    ClassMethod<sig::LoadDescriptions>("loadAchievementDescriptionsWithCompletionHandler:",
                                       &LoadAchievementDescriptions),
    InstanceMethod<sig::LoadImage>("loadImageWithCompletionHandler:", &LoadDescriptionImage),
    kEndOfMethods,
};
// Old and new names share one function, so the two cannot drift apart. A selector added under a
// new name needs its older partner kept in both tables.
const shell::ShellMethod kScoreMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocScore),
    InstanceMethod<sig::InitWithString>("initWithLeaderboardIdentifier:", &ScoreInitWithBoard),
    InstanceMethod<sig::InitWithString>("initWithCategory:", &ScoreInitWithBoard),
    InstanceMethod<sig::StringGetter>("leaderboardIdentifier", &ScoreBoard),
    InstanceMethod<sig::StringGetter>("category", &ScoreBoard),
    InstanceMethod<sig::PlayerGetter>("player", &ScorePlayer),
    InstanceMethod<sig::StringGetter>("playerID", &ScorePlayerID),
    ClassMethod<sig::ReportScores>("reportScores:withCompletionHandler:", &ReportScores),
    InstanceMethod<sig::WithErrorHandler>("reportScoreWithCompletionHandler:", &ReportScore),
    kEndOfMethods,
};
// Lacks "player", so the player is reached through "playerID", and lacks the list report, so
// scores go one at a time.
const shell::ShellMethod kOlderScoreMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocScore),
    InstanceMethod<sig::InitWithString>("initWithCategory:", &ScoreInitWithBoard),
    InstanceMethod<sig::StringGetter>("category", &ScoreBoard),
    InstanceMethod<sig::StringGetter>("playerID", &ScorePlayerID),
    InstanceMethod<sig::WithErrorHandler>("reportScoreWithCompletionHandler:", &ReportScore),
    kEndOfMethods,
};
const shell::ShellMethod kLeaderboardMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocLeaderboard),
    InstanceMethod<sig::Init>("init", &LeaderboardInit),
    InstanceMethod<sig::InitWithPlayers>("initWithPlayers:", &LeaderboardInitWithPlayers),
    InstanceMethod<sig::InitWithPlayerIDs>("initWithPlayerIDs:", &LeaderboardInitWithPlayerIDs),
    InstanceMethod<sig::StringGetter>("identifier", &LeaderboardBoard),
    InstanceMethod<sig::StringSetter>("setIdentifier:", &SetLeaderboardBoard),
    InstanceMethod<sig::StringGetter>("category", &LeaderboardBoard),
    InstanceMethod<sig::StringSetter>("setCategory:", &SetLeaderboardBoard),
    InstanceMethod<sig::LoadScores>("loadScoresWithCompletionHandler:", &LoadLeaderboardScores),
    InstanceMethod<sig::BoolGetter>("isLoading", &LeaderboardIsLoading),
    kEndOfMethods,
};
// The board is reached through "category" alone, and players are given by identifier, which brings
// the filter of KnownPlayers into play.
const shell::ShellMethod kOlderLeaderboardMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocLeaderboard),
    InstanceMethod<sig::Init>("init", &LeaderboardInit),
    InstanceMethod<sig::InitWithPlayerIDs>("initWithPlayerIDs:", &LeaderboardInitWithPlayerIDs),
    InstanceMethod<sig::StringGetter>("category", &LeaderboardBoard),
    InstanceMethod<sig::StringSetter>("setCategory:", &SetLeaderboardBoard),
    InstanceMethod<sig::LoadScores>("loadScoresWithCompletionHandler:", &LoadLeaderboardScores),
    InstanceMethod<sig::BoolGetter>("isLoading", &LeaderboardIsLoading),
    kEndOfMethods,
};
const shell::ShellMethod kViewControllerMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocViewController),
    InstanceMethod<sig::Init>("init", &ViewControllerInit),
    InstanceMethod<sig::StringGetter>("leaderboardIdentifier", &ViewControllerBoard),
    InstanceMethod<sig::StringSetter>("setLeaderboardIdentifier:", &SetViewControllerBoard),
    InstanceMethod<sig::StringSetter>("setLeaderboardCategory:", &SetViewControllerBoard),
    InstanceMethod<sig::ViewDidAppear>("viewDidAppear:", &ViewControllerDidAppear),
    kEndOfMethods,
};
// Offers no selector for reading the board back, only the older one for setting it.
const shell::ShellMethod kOlderViewControllerMethods[] = {
    ClassMethod<sig::Alloc>("alloc", &AllocViewController),
    InstanceMethod<sig::Init>("init", &ViewControllerInit),
    InstanceMethod<sig::StringSetter>("setLeaderboardCategory:", &SetViewControllerBoard),
    InstanceMethod<sig::ViewDidAppear>("viewDidAppear:", &ViewControllerDidAppear),
    kEndOfMethods,
};

const shell::ShellClass kPlayerClass = {kPlayerClassName, nullptr, nullptr, nullptr, kPlayerMethods};
// The local player is a player.
const shell::ShellClass kLocalPlayerClass = {kLocalPlayerClassName, &kPlayerClass, nullptr, nullptr,
                                             kLocalPlayerMethods};
const shell::ShellClass kAchievementClass = {kAchievementClassName, nullptr, nullptr, nullptr, kAchievementMethods};
const shell::ShellClass kAchievementDescriptionClass = {kAchievementDescriptionClassName, nullptr, nullptr, nullptr,
                                                        kAchievementDescriptionMethods};
const shell::ShellClass kScoreClass = {kScoreClassName, nullptr, nullptr, nullptr, kScoreMethods};
const shell::ShellClass kLeaderboardClass = {kLeaderboardClassName, nullptr, nullptr, nullptr, kLeaderboardMethods};
const shell::ShellClass kGameCenterViewControllerClass = {kGameCenterViewControllerClassName, nullptr, nullptr, nullptr,
                                                          kViewControllerMethods};
// The older records carry the same names as the newer ones, so a caller that looks a class up by
// name need not know which set is registered.
const shell::ShellClass kOlderPlayerClass = {kPlayerClassName, nullptr, nullptr, nullptr, kOlderPlayerMethods};
// The superclass has to be the older player. With kPlayerClass here, a lookup up the chain would
// find the newer identifier lookup that the older set leaves out.
const shell::ShellClass kOlderLocalPlayerClass = {kLocalPlayerClassName, &kOlderPlayerClass, nullptr, nullptr,
                                                  kOlderLocalPlayerMethods};
const shell::ShellClass kOlderAchievementClass = {kAchievementClassName, nullptr, nullptr, nullptr,
                                                  kOlderAchievementMethods};
const shell::ShellClass kOlderScoreClass = {kScoreClassName, nullptr, nullptr, nullptr, kOlderScoreMethods};
const shell::ShellClass kOlderLeaderboardClass = {kLeaderboardClassName, nullptr, nullptr, nullptr,
                                                  kOlderLeaderboardMethods};
const shell::ShellClass kOlderGameCenterViewControllerClass = {kGameCenterViewControllerClassName, nullptr, nullptr,
                                                               nullptr, kOlderViewControllerMethods};

const shell::ShellClass* const kClasses[] = {
    &kLocalPlayerClass,
    &kPlayerClass,
    &kAchievementClass,
    &kAchievementDescriptionClass,
    &kScoreClass,
    &kLeaderboardClass,
    &kGameCenterViewControllerClass,
};
// Must have as many entries as kClasses: the loop in RegisterGameKitClasses picks one of the two
// with a conditional, which gives an array to loop over only if both have the same type, length
// included.
const shell::ShellClass* const kOlderClasses[] = {
    &kOlderLocalPlayerClass,
    &kOlderPlayerClass,
    &kOlderAchievementClass,
    &kAchievementDescriptionClass,
    &kOlderScoreClass,
    &kOlderLeaderboardClass,
    &kOlderGameCenterViewControllerClass,
};
} // namespace

void RegisterGameKitClasses(bool olderSelectorsOnly)
{
    // Kept before registering, so that ClassOf agrees with the set from here on. Objects handed
    // out earlier keep the isa they were made with.
    s_OlderOnly = olderSelectorsOnly;
    for (const shell::ShellClass* gameKitClass : olderSelectorsOnly ? kOlderClasses : kClasses)
        shell::RegisterShellClass(gameKitClass);
    // The local player outlives a change of set within a run, so its isa is moved over; otherwise
    // it would go on responding to the selectors of the former set.
    if (s_StandIn && s_StandIn->localPlayer)
        s_StandIn->localPlayer->isa = &ClassOf(kLocalPlayerClass, kOlderLocalPlayerClass);
}

void RemoveGameKitClasses()
{
    // Removal goes by name, and both sets use the same names, so this list serves whichever is
    // registered.
    for (const shell::ShellClass* gameKitClass : kClasses)
        shell::RemoveShellClass(gameKitClass->name);
}

void StartStandIn(StandInSettings settings)
{
    // Ends a former run first, so its worker is told to stop before the new store is made,
    // possibly on the same folder.
    StopStandIn();
    auto standIn = std::make_unique<StandIn>();
    standIn->settings = std::move(settings);
    std::string bytes;
    std::string error;
    auto descriptions = std::make_shared<Descriptions>();
    // None of the outcomes stops the start. Without descriptions, sign-in, progress and scores
    // still work, and the noted reason is given when descriptions are asked for.
    switch (AtomicFile::ReadWhole(standIn->settings.descriptionsPath, bytes, error))
    {
    case AtomicFile::ReadResult::kMissing:
        standIn->descriptionsError = "The achievement descriptions are missing";
        break;
    case AtomicFile::ReadResult::kFailed:
        standIn->descriptionsError = "The achievement descriptions could not be read: " + error;
        break;
    case AtomicFile::ReadResult::kRead:
        // Handed over only when the whole file was accepted, so an object that a failed read has
        // partly filled is not used.
        if (ReadDescriptions(bytes.data(), bytes.size(), *descriptions, error))
            standIn->descriptions = descriptions;
        else
            standIn->descriptionsError = "The achievement descriptions are damaged: " + error;
        break;
    }
    // Said once, at the start: a damaged file would otherwise only show as
    // achievements without names when they are asked for.
    if (!standIn->descriptionsError.empty() && standIn->descriptionsError.find("missing") == std::string::npos)
        LogReportFormat(kLogModeWarning, 0, "GameCenter: %s; achievements go without their descriptions",
                        standIn->descriptionsError.c_str());
    // Given its descriptions before the worker takes it over; from then on it is reached through
    // requests.
    auto store = std::make_unique<Store>(standIn->settings.storeFolder, standIn->settings.clock);
    store->SetDescriptions(standIn->descriptions);
    standIn->worker = std::make_unique<StoreWorker>(std::move(store));
    // Starts with the newer class, whatever the settings say; RegisterGameKitClasses below gives
    // it the isa of the chosen set.
    standIn->localPlayer = std::make_shared<LocalPlayer>(&kLocalPlayerClass);
    standIn->localPlayer->playerID = standIn->settings.playerID;
    standIn->localPlayer->alias = standIn->settings.alias;
    // Copied out because standIn is null after the move.
    const bool olderOnly = standIn->settings.olderSelectorsOnly;
    // Installed once it is complete, yet before the classes are registered, since
    // RegisterGameKitClasses finds the local player through s_StandIn.
    s_StandIn = std::move(standIn);
    RegisterGameKitClasses(olderOnly);
}

void StopStandIn()
{
    if (!s_StandIn)
        return;
    // Moved out first, so s_StandIn is already null during the shutdown and new calls to NextTurn
    // or Request are dropped. The object itself goes when this function returns.
    std::unique_ptr<StandIn> standIn = std::move(s_StandIn);
    // Reset before the worker is stopped, so a result that still comes in during Stop finds the
    // token gone and its handler is not called. The classes stay registered until
    // RemoveGameKitClasses.
    standIn->alive.reset();
    standIn->worker->Stop();
}

bool IsStandInRunning()
{
    return s_StandIn != nullptr;
}
} // namespace gamekit
