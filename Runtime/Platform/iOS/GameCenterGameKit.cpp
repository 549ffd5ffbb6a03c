#include "Runtime/Platform/iOS/GameCenterGameKit.h"

#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/GameKit/GameKitStore.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/VendorIdentifier.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

using CorvaEngine::SocialPlatforms::GameCenter::GcAchievementData;
using CorvaEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData;
using CorvaEngine::SocialPlatforms::GameCenter::GcScoreData;
using CorvaEngine::SocialPlatforms::GameCenter::GcUserProfileData;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kPlaceholderSize = 76;

// The answers touch the unlocked cache: the main thread only.
bool OnMainThread(const char* what)
{
    if (CurrentThreadIsMainThread())
        return true;
    LogReportFormat(kLogModeAssert, 0, "GameCenter: %s answered off the main thread", what);
    return false;
}

// Seconds since 1970 as the records' 32-bit field: saturated, since an
// out-of-range conversion is undefined.
int32_t SaturatedSeconds(int64_t seconds)
{
    if (seconds > INT32_MAX)
        return INT32_MAX;
    if (seconds < INT32_MIN)
        return INT32_MIN;
    return int32_t(seconds);
}

// The form a date's description takes: "2023-11-14 22:13:20 +0000".
std::string DateDescription(int64_t seconds)
{
    const time_t time = time_t(seconds);
    struct tm parts;
    char text[64] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

System::String* NullableString(const std::string& text)
{
    return System::String::New(text.c_str());
}

void QueueBool(const char* method, Nakri::GCHandle callback, bool value)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(value);
    QueueGameCenterCallback(method, callback, arguments);
}

void QueueInt(const char* method, Nakri::GCHandle callback, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddInt(value);
    QueueGameCenterCallback(method, callback, arguments);
}

void InvokeInt(const char* method, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddInt(value);
    InvokeGameCenterCallback(method, arguments);
}

Nakri::GCHandle HoldCallback(System::Object* callback)
{
    return callback != nullptr ? Nakri::NewStrongGCHandle(callback) : Nakri::kNullGCHandle;
}

// Calls method (callback object, array) at once and lets the callback go.
void InvokeWithArray(const char* method, Nakri::GCHandle callback, System::Array* array)
{
    ScriptingArguments arguments;
    arguments.AddObject(callback != Nakri::kNullGCHandle ? Nakri::GetGCHandleTarget(callback) : nullptr);
    arguments.AddArray(array);
    InvokeGameCenterCallback(method, arguments);
    if (callback != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(callback);
}

// Calls method (record by pointer, index) at once.
template <class Record> void InvokeWithRecord(const char* method, const Record& record, int32_t index)
{
    System::Object* box = Nakri::Box<Record>::New(record);
    ScriptingArguments arguments;
    arguments.AddValuePointer(Nakri::UnboxValue(box));
    arguments.AddInt(index);
    InvokeGameCenterCallback(method, arguments);
}

// Calls method (texture, index) at once.
void InvokeWithImage(const char* method, CorvaEngine::Texture2D* image, int32_t index)
{
    ScriptingArguments arguments;
    arguments.AddObject(image);
    arguments.AddInt(index);
    InvokeGameCenterCallback(method, arguments);
}

// A call on the script leaderboard object itself, by name; only when the
// method takes as many parameters as given. Exceptions are logged.
void CallLeaderboard(System::Object* leaderboard, const char* method, const ScriptingArguments& arguments)
{
    ScriptingInvocation invocation(leaderboard, method);
    if (invocation.GetMethod() == nullptr)
        return;
    invocation.Arguments() = arguments;
    System::Exception* exception = nullptr;
    invocation.InvokeIfArgumentsMatch(&exception);
}

// The 76 x 76 image that stands for a missing photo.
CorvaEngine::Texture2D* MakePlaceholderTexture()
{
    auto* placeholder = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    placeholder->Construct(kPlaceholderSize, kPlaceholderSize, CorvaEngine::TextureFormat::ARGB32, false);
    return placeholder;
}

// A texture of PNG bytes, readable; a texture still when they do not decode.
CorvaEngine::Texture2D* MakeTextureFromPng(const std::string& bytes)
{
    auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    texture->Construct(2, 2, CorvaEngine::TextureFormat::ARGB32, false);
    if (auto* native = static_cast<::Texture2D*>(GetCachedNativePointer(texture)))
        LoadImageIntoTexture(*native, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, false);
    return texture;
}

GcScoreData ScoreRecord(const std::string& board, const gamekit::ScoreEntry& entry, int32_t rank)
{
    GcScoreData record{};
    record.m_Category = NullableString(board);
    // The value crosses as its two 32-bit words, low first.
    const uint64_t bits = uint64_t(entry.value);
    const uint32_t words[2] = {uint32_t(bits & 0xFFFFFFFFu), uint32_t(bits >> 32)};
    std::memcpy(&record.m_Value, words, sizeof(words));
    record.m_Date = SaturatedSeconds(entry.date);
    record.m_FormattedValue = NullableString(std::to_string(entry.value));
    record.m_PlayerID = NullableString(entry.playerID);
    record.m_Rank = rank;
    return record;
}

void LogScoreLine(int32_t index, const gamekit::ScoreEntry& entry)
{
    LogReportFormat(kLogModeLog, 0, "Nr %d: %s - %s - %s\n", index, entry.playerID.c_str(),
                    std::to_string(entry.value).c_str(), DateDescription(entry.date).c_str());
}

std::unique_ptr<GameKitGameCenter> s_Installed;
} // namespace

std::string SystemUserAlias()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size_t(size > 0 ? size : 16384), '\0');
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    {
        if (found->pw_gecos != nullptr)
        {
            const std::string fullName(found->pw_gecos, std::strcspn(found->pw_gecos, ","));
            if (!fullName.empty())
                return fullName;
        }
        if (found->pw_name != nullptr && found->pw_name[0] != '\0')
            return found->pw_name;
    }
    return "Player";
}

GameKitGameCenter::Settings GameKitGameCenter::DefaultSettings()
{
    Settings settings;
    const char* library = GetLibraryFolder();
    if (library != nullptr && library[0] != '\0')
        settings.storeFolder = std::string(library) + "/" + gamekit::kStoreFolderName;
    settings.descriptionsPath = std::string(GetBundlePath()) + "/" + gamekit::kDescriptionsBundlePath;
    settings.alias = SystemUserAlias();
    const char* language = CorvaGetPreferredLanguage();
    if (language != nullptr && language[0] != '\0')
        settings.language = language;
    return settings;
}

GameKitGameCenter::GameKitGameCenter(Settings settings)
    : m_Settings(std::move(settings)), m_Alive(std::make_shared<Alive>())
{
    std::string bytes;
    std::string error;
    auto descriptions = std::make_shared<gamekit::Descriptions>();
    switch (AtomicFile::ReadWhole(m_Settings.descriptionsPath, bytes, error))
    {
    case AtomicFile::ReadResult::kMissing:
        m_DescriptionsError = "The achievement descriptions are missing";
        break;
    case AtomicFile::ReadResult::kFailed:
        m_DescriptionsError = "The achievement descriptions could not be read: " + error;
        break;
    case AtomicFile::ReadResult::kRead:
        if (gamekit::ReadDescriptions(bytes.data(), bytes.size(), *descriptions, error))
            m_Descriptions = descriptions;
        else
            m_DescriptionsError = "The achievement descriptions are damaged: " + error;
        break;
    }
    auto store = std::make_unique<gamekit::Store>(m_Settings.storeFolder, m_Settings.clock);
    store->SetDescriptions(m_Descriptions);
    m_Worker = std::make_unique<gamekit::StoreWorker>(std::move(store));
}

GameKitGameCenter::~GameKitGameCenter()
{
    Shutdown();
}

void GameKitGameCenter::Shutdown()
{
    m_Alive.reset();
    if (m_Worker)
        m_Worker->Stop();
    if (m_UserImage != Nakri::kNullGCHandle)
    {
        Nakri::FreeGCHandle(m_UserImage);
        m_UserImage = Nakri::kNullGCHandle;
    }
}

CorvaEngine::Texture2D* GameKitGameCenter::UserImage()
{
    if (m_SignedIn && m_UserImage != Nakri::kNullGCHandle)
        return static_cast<CorvaEngine::Texture2D*>(Nakri::GetGCHandleTarget(m_UserImage));
    CorvaEngine::Texture2D* placeholder = MakePlaceholderTexture();
    // The one kept is released when replaced.
    if (m_UserImage != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(m_UserImage);
    m_UserImage = Nakri::NewStrongGCHandle(placeholder);
    return placeholder;
}

template <class Result>
void GameKitGameCenter::Request(std::function<Result(gamekit::Store&)> work, std::function<void(const Result&)> answer)
{
    if (!m_Alive)
        return;
    std::weak_ptr<Alive> alive = m_Alive;
    m_Worker->Request<Result>(std::move(work),
                              [alive, answer = std::move(answer)](const Result& result)
                              {
                                  // A backend gone meanwhile drops its answers.
                                  if (alive.lock() && OnMainThread("the game-services store"))
                                      answer(result);
                              });
}

void GameKitGameCenter::NextTurn(std::function<void()> task)
{
    std::weak_ptr<Alive> alive = m_Alive;
    gamekit::PostToMainQueue(
        [alive, task = std::move(task)]()
        {
            if (alive.lock() && OnMainThread("GameCenter"))
                task();
        });
}

void GameKitGameCenter::SetFocus(bool focused)
{
    if (m_Settings.focus)
        m_Settings.focus(focused);
    else
        PlayerSetApplicationFocus(focused);
}

void GameKitGameCenter::Authenticate()
{
    if (m_SignedIn)
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddScriptingString(nullptr);
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
        return;
    }
    if (m_SignInPending)
        return;
    m_SignInPending = true;
    auto answer = [this]()
    {
        if (m_PresentedLogin)
        {
            SetFocus(true);
            m_PresentedLogin = false;
        }
        m_SignInPending = false;
        ScriptingArguments arguments;
        if (m_Settings.refuseSignIn)
        {
            arguments.AddInt(0);
            arguments.AddString("The local player could not sign in");
        }
        else
        {
            // The vendor identifier is made (and kept) on first need only.
            if (m_Settings.playerID.empty())
                m_Settings.playerID = std::string("G:") + CorvaGetVendorIdentifier();
            m_SignedIn = true;
            arguments.AddInt(1);
            arguments.AddScriptingString(nullptr);
        }
        QueueGameCenterCallback("AuthenticateCallbackWrapper", Nakri::kNullGCHandle, arguments);
    };
    if (m_Settings.loginViewControllerFirst)
    {
        // The login sheet comes first; the answer follows once it is done.
        NextTurn(
            [=, this]()
            {
                m_PresentedLogin = true;
                SetFocus(false);
                NextTurn([=, this]() { answer(); });
            });
        return;
    }
    NextTurn([=, this]() { answer(); });
}

void GameKitGameCenter::LoadFriends(System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    NextTurn(
        [=, this]()
        {
            InvokeInt("ClearFriends", 0);
            QueueInt("TriggerFriendsCallbackWrapper", handle, 1);
        });
}

struct GameKitGameCenter::PhotoLoad
{
    int32_t total = 0;
    // Photo answers of this load: overlapping loads count apart.
    int32_t answered = 0;
    Nakri::GCHandle callback = Nakri::kNullGCHandle;
};

void GameKitGameCenter::LoadUsers(const std::vector<std::string>& userIDs, System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    if (userIDs.empty())
    {
        QueueGameCenterCallback("TriggerUsersCallbackWrapper", handle, ScriptingArguments());
        return;
    }
    // The only player known here is the local one, answered once per time asked.
    std::vector<std::string> known;
    for (const std::string& id : userIDs)
        if (m_SignedIn && id == m_Settings.playerID)
            known.push_back(id);
    NextTurn(
        [=, this]()
        {
            // None known: the lookup fails and the load ends.
            if (known.empty())
            {
                QueueGameCenterCallback("TriggerUsersCallbackWrapper", handle, ScriptingArguments());
                return;
            }
            const int32_t count = int32_t(known.size());
            InvokeInt("ClearUsers", count);
            for (int32_t i = 0; i < count; ++i)
            {
                GcUserProfileData record{NullableString(m_Settings.alias), NullableString(known[size_t(i)]), 0,
                                         MakePlaceholderTexture()};
                InvokeWithRecord("SetUser", record, i);
            }
            auto load = std::make_shared<PhotoLoad>();
            load->total = count;
            load->callback = handle;
            LoadPhoto(load, 0);
        });
}

void GameKitGameCenter::LoadPhoto(std::shared_ptr<PhotoLoad> load, int32_t index)
{
    NextTurn(
        [=, this]()
        {
            // No player has a photo here: an error without one, so the placeholder.
            InvokeWithImage("SetUserImage", MakePlaceholderTexture(), index);
            if (++load->answered == load->total)
                QueueGameCenterCallback("TriggerUsersCallbackWrapper", load->callback, ScriptingArguments());
            else
                LoadPhoto(load, index + 1);
        });
}

void GameKitGameCenter::LoadAchievementDescriptions(System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    if (!m_Descriptions)
    {
        NextTurn(
            [=, this]()
            {
                LogReportFormat(kLogModeLog, 0, "Failed to load achievement descriptions %s\n",
                                m_DescriptionsError.c_str());
                ScriptingArguments none;
                none.AddInt(0);
                QueueGameCenterRecordCall("ClearAchievementDescriptions", none);
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, ScriptingArguments());
            });
        return;
    }
    // The images are files beside the descriptions, read on the store's thread.
    const std::shared_ptr<const gamekit::Descriptions> descriptions = m_Descriptions;
    const std::string folder = fs::path(m_Settings.descriptionsPath).parent_path().string();
    Request<std::vector<std::string>>(
        [descriptions, folder](gamekit::Store&)
        {
            std::vector<std::string> images(descriptions->achievements.size());
            for (size_t i = 0; i < images.size(); ++i)
            {
                const std::string& image = descriptions->achievements[i].image;
                std::string error;
                if (!image.empty() &&
                    AtomicFile::ReadWhole(folder + "/" + image, images[i], error) != AtomicFile::ReadResult::kRead)
                {
                    LogReportFormat(kLogModeWarning, 0, "GameCenter: the image of achievement \"%s\" is unreadable",
                                    descriptions->achievements[i].identifier.c_str());
                    images[i].clear();
                }
            }
            return images;
        },
        [=, this](const std::vector<std::string>& images)
        {
            const auto& list = descriptions->achievements;
            const int32_t count = int32_t(list.size());
            InvokeInt("ClearAchievementDescriptions", count);
            for (int32_t i = 0; i < count; ++i)
            {
                const gamekit::AchievementDescription& description = list[size_t(i)];
                const std::string& language = m_Settings.language;
                GcAchievementDescriptionData record{NullableString(description.identifier),
                                                    NullableString(gamekit::Localize(description.title, language)),
                                                    nullptr,
                                                    NullableString(gamekit::Localize(description.achieved, language)),
                                                    NullableString(gamekit::Localize(description.unachieved, language)),
                                                    description.hidden ? 1 : 0,
                                                    description.points};
                InvokeWithRecord("SetAchievementDescription", record, i);
            }
            // One image answer per description, counted in this load; one
            // without an image (none, or unreadable) still counts.
            int32_t answered = 0;
            for (int32_t i = 0; i < count; ++i)
            {
                ++answered;
                if (!images[size_t(i)].empty())
                    InvokeWithImage("SetAchievementDescriptionImage", MakeTextureFromPng(images[size_t(i)]), i);
            }
            if (answered == count)
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, ScriptingArguments());
        });
}

void GameKitGameCenter::LoadAchievements(System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    Request<gamekit::Achievements>(
        [](gamekit::Store& store) { return store.GetAchievements(); },
        [this, handle](const gamekit::Achievements& achievements)
        {
            m_Cache.clear();
            m_CacheLoaded = true;
            auto* array = Nakri::Array<GcAchievementData>::New(int32_t(achievements.size()));
            int32_t i = 0;
            for (const auto& [id, record] : achievements)
            {
                const bool completed = record.percent >= 100.0;
                LogReportFormat(kLogModeLog, 0, "Nr %d: %s - %d - %s\n", i, id.c_str(), completed ? 1 : 0,
                                DateDescription(record.lastReported).c_str());
                m_Cache[id] = record.percent;
                const gamekit::AchievementDescription* description =
                    m_Descriptions ? m_Descriptions->FindAchievement(id) : nullptr;
                (*array)[i] = GcAchievementData{NullableString(id), record.percent, completed ? 1 : 0,
                                                description != nullptr && description->hidden ? 1 : 0,
                                                SaturatedSeconds(record.lastReported)};
                ++i;
            }
            InvokeWithArray("AchievementCallbackWrapper", handle, array);
        });
}

void GameKitGameCenter::ReportProgress(const std::string& id, double progress, System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    if (std::isnan(progress))
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: the progress reported for \"%s\" is not a number", id.c_str());
        QueueBool("ProgressCallbackWrapper", handle, false);
        return;
    }
    if (m_CacheLoaded)
    {
        ReportWithCache(id, progress, handle);
        return;
    }
    Request<gamekit::Achievements>([](gamekit::Store& store) { return store.GetAchievements(); },
                                   [this, id, progress, handle](const gamekit::Achievements& achievements)
                                   {
                                       if (!m_CacheLoaded)
                                       {
                                           for (const auto& [known, record] : achievements)
                                               m_Cache[known] = record.percent;
                                           m_CacheLoaded = true;
                                       }
                                       ReportWithCache(id, progress, handle);
                                   });
}

void GameKitGameCenter::ReportWithCache(const std::string& id, double progress, Nakri::GCHandle callback)
{
    const auto cached = m_Cache.find(id);
    const bool existed = cached != m_Cache.end();
    const double previous = existed ? cached->second : 0.0;
    if (existed && (previous >= 100.0 || !(previous < progress)))
    {
        // Nothing to report.
        QueueBool("ProgressCallbackWrapper", callback, false);
        return;
    }
    m_Cache[id] = progress;
    const bool banner = GetShowDefaultAchievementBanner();
    Request<gamekit::Error>([id, progress](gamekit::Store& store) { return store.ReportProgress(id, progress); },
                            [this, id, progress, existed, previous, callback, banner](const gamekit::Error& error)
                            {
                                if (error)
                                {
                                    // Refused: the cache goes back, so the same report is sent again.
                                    if (existed)
                                        m_Cache[id] = previous;
                                    else
                                        m_Cache.erase(id);
                                }
                                else if (banner && progress >= 100.0 && !(existed && previous >= 100.0))
                                {
                                    const gamekit::AchievementDescription* description =
                                        m_Descriptions ? m_Descriptions->FindAchievement(id) : nullptr;
                                    LogReportFormat(
                                        kLogModeLog, 0, "GameCenter: achievement completed: %s",
                                        description != nullptr
                                            ? gamekit::Localize(description->title, m_Settings.language).c_str()
                                            : id.c_str());
                                }
                                QueueBool("ProgressCallbackWrapper", callback, !error);
                            });
}

void GameKitGameCenter::ResetAllAchievements()
{
    Request<gamekit::Error>([](gamekit::Store& store) { return store.ResetAchievements(); },
                            [this](const gamekit::Error& error)
                            {
                                // Cleared, so that lower progress is sent again.
                                if (!error)
                                    m_Cache.clear();
                                QueueBool("TriggerResetAchievementCallback", Nakri::kNullGCHandle, !error);
                            });
}

void GameKitGameCenter::ShowAchievementsUI()
{
    SetFocus(false);
    Request<gamekit::Achievements>(
        [](gamekit::Store& store) { return store.GetAchievements(); },
        [this](const gamekit::Achievements& achievements)
        {
            const std::vector<gamekit::AchievementDescription> none;
            const auto& list = m_Descriptions ? m_Descriptions->achievements : none;
            for (const gamekit::AchievementDescription& description : list)
            {
                const auto found = achievements.find(description.identifier);
                const double percent = found != achievements.end() ? found->second.percent : 0.0;
                if (description.hidden && percent <= 0.0)
                    continue;
                LogReportFormat(kLogModeLog, 0, "GameCenter achievements: %s %.0f%%",
                                gamekit::Localize(description.title, m_Settings.language).c_str(), percent);
            }
            NextTurn([=, this]() { SetFocus(true); });
        });
}

void GameKitGameCenter::ReportScore(int64_t score, const std::string& board, System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    const std::string player = m_Settings.playerID;
    Request<gamekit::Error>(
        [score, board, player](gamekit::Store& store) { return store.ReportScore(board, score, player); },
        [handle](const gamekit::Error& error) { QueueBool("ScoreCallbackWrapper", handle, !error); });
}

void GameKitGameCenter::LoadScores(const std::string& board, System::Object* callback)
{
    struct Loaded
    {
        gamekit::Error error;
        gamekit::ScoreEntry best;
        bool found = false;
    };
    const Nakri::GCHandle handle = HoldCallback(callback);
    Request<Loaded>(
        [board](gamekit::Store& store)
        {
            Loaded loaded;
            loaded.error = store.LoadBestScore(board, gamekit::kTimeScopeAllTime, loaded.best, loaded.found);
            return loaded;
        },
        [board, handle](const Loaded& loaded)
        {
            if (loaded.error)
                LogReportFormat(kLogModeLog, 0, "Failed to load scores %s\n", loaded.error.text.c_str());
            const bool any = !loaded.error && loaded.found;
            auto* array = Nakri::Array<GcScoreData>::New(any ? 1 : 0);
            if (any)
            {
                LogScoreLine(0, loaded.best);
                (*array)[0] = ScoreRecord(board, loaded.best, 1);
            }
            InvokeWithArray("ScoreLoaderCallbackWrapper", handle, array);
        });
}

void GameKitGameCenter::ShowLeaderboardUI()
{
    ShowLeaderboards(std::string(), gamekit::kTimeScopeAllTime);
}

void GameKitGameCenter::ShowSpecificLeaderboardUI(const std::string& board, int32_t timeScope)
{
    ShowLeaderboards(board, timeScope);
}

void GameKitGameCenter::ShowLeaderboards(const std::string& board, int32_t timeScope)
{
    struct Shown
    {
        std::string title;
        gamekit::ScoreRange range;
    };
    SetFocus(false);
    std::vector<std::string> boards;
    if (!board.empty())
        boards.push_back(board);
    else if (m_Descriptions)
        for (const gamekit::LeaderboardDescription& description : m_Descriptions->leaderboards)
            boards.push_back(description.identifier);
    const std::string player = m_Settings.playerID;
    const std::string language = m_Settings.language;
    const std::shared_ptr<const gamekit::Descriptions> descriptions = m_Descriptions;
    Request<std::vector<Shown>>(
        [=](gamekit::Store& store)
        {
            std::vector<Shown> shown;
            for (const std::string& id : boards)
            {
                Shown item;
                const gamekit::LeaderboardDescription* description =
                    descriptions ? descriptions->FindLeaderboard(id) : nullptr;
                item.title = description != nullptr ? gamekit::Localize(description->title, language) : id;
                if (!store.LoadScoreRange(id, timeScope, 1, 100, {}, player, item.range))
                    shown.push_back(std::move(item));
            }
            return shown;
        },
        [this](const std::vector<Shown>& shown)
        {
            for (const Shown& item : shown)
            {
                if (item.range.scores.empty())
                    LogReportFormat(kLogModeLog, 0, "GameCenter leaderboard %s: no scores", item.title.c_str());
                for (const gamekit::RankedScore& score : item.range.scores)
                    LogReportFormat(kLogModeLog, 0, "GameCenter leaderboard %s: %d. %s %lld", item.title.c_str(),
                                    score.rank, score.entry.playerID.c_str(), (long long)score.entry.value);
            }
            NextTurn([this]() { SetFocus(true); });
        });
}

void GameKitGameCenter::LoadLeaderboardScores(System::Object* leaderboard, const GameCenterLeaderboardRef& record,
                                              const std::string& board, int32_t from, int32_t count,
                                              const std::vector<std::string>* userIDs, int32_t userScope,
                                              int32_t timeScope, System::Object* callback)
{
    const Nakri::GCHandle handle = HoldCallback(callback);
    if (from < 1 || count < 1 || count > 100)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: the range from %d for %d of \"%s\" is refused", from, count,
                        board.c_str());
        QueueBool("LeaderboardCallbackWrapper", handle, false);
        return;
    }
    if (userScope != 0 && userScope != 1)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: user scope %d is unknown; global is used", userScope);
        userScope = 0;
    }
    if (timeScope < gamekit::kTimeScopeToday || timeScope > gamekit::kTimeScopeAllTime)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: time scope %d is unknown; all time is used", timeScope);
        timeScope = gamekit::kTimeScopeAllTime;
    }
    const std::string local = m_Settings.playerID;
    std::vector<std::string> players;
    if (userIDs != nullptr)
    {
        for (const std::string& id : *userIDs)
            if (m_SignedIn && !id.empty() && id == local)
                players.push_back(id);
        // None of them known: the board for all players.
        if (players.empty())
            LogReportFormat(kLogModeLog, 0, "Failed to init leaderboard with player ids %s\n",
                            "No player is known by the identifiers given");
    }
    // No friends here: friends only is the local player alone.
    if (userScope == 1)
        players.assign(1, local);
    struct Loaded
    {
        gamekit::Error error;
        gamekit::ScoreRange range;
    };
    record->loading = true;
    // The object stays alive, and the record counted, until the answer.
    const Nakri::GCHandle object = Nakri::NewStrongGCHandle(leaderboard);
    const std::shared_ptr<const gamekit::Descriptions> descriptions = m_Descriptions;
    const std::string title = [&]
    {
        const gamekit::LeaderboardDescription* description =
            descriptions ? descriptions->FindLeaderboard(board) : nullptr;
        return description != nullptr ? gamekit::Localize(description->title, m_Settings.language) : board;
    }();
    Request<Loaded>(
        [=](gamekit::Store& store)
        {
            Loaded loaded;
            loaded.error = store.LoadScoreRange(board, timeScope, from, count, players, local, loaded.range);
            return loaded;
        },
        [=](const Loaded& loaded)
        {
            record->loading = false;
            System::Object* target = Nakri::GetGCHandleTarget(object);
            if (loaded.error)
            {
                // The board keeps the scores it had.
                LogReportFormat(kLogModeLog, 0, "Failed to load scores %s\n", loaded.error.text.c_str());
                QueueBool("LeaderboardCallbackWrapper", handle, false);
                Nakri::FreeGCHandle(object);
                return;
            }
            const auto& scores = loaded.range.scores;
            for (size_t i = 0; i < scores.size(); ++i)
                LogScoreLine(int32_t(i), scores[i].entry);
            // A load or Dispose since detached the record: the object is left alone.
            if (!record->detached)
            {
                auto* array = Nakri::Array<GcScoreData>::New(int32_t(scores.size()));
                for (size_t i = 0; i < scores.size(); ++i)
                    (*array)[int32_t(i)] = ScoreRecord(board, scores[i].entry, scores[i].rank);
                ScriptingArguments setScores;
                setScores.AddArray(array);
                CallLeaderboard(target, "SetScores", setScores);
                if (loaded.range.hasLocal)
                {
                    System::Object* box = Nakri::Box<GcScoreData>::New(
                        ScoreRecord(board, loaded.range.local.entry, loaded.range.local.rank));
                    ScriptingArguments setLocal;
                    setLocal.AddValuePointer(Nakri::UnboxValue(box));
                    CallLeaderboard(target, "SetLocalScore", setLocal);
                }
                ScriptingArguments setMaxRange;
                setMaxRange.AddInt(int32_t(loaded.range.maxRange));
                CallLeaderboard(target, "SetMaxRange", setMaxRange);
                ScriptingArguments setTitle;
                setTitle.AddString(title.c_str());
                CallLeaderboard(target, "SetTitle", setTitle);
            }
            QueueBool("LeaderboardCallbackWrapper", handle, true);
            Nakri::FreeGCHandle(object);
        });
}

void InstallGameKitGameCenter()
{
    // Without the framework the device has no GameCenter: the module's defaults answer.
    if (!uikit::Bundle::IsFrameworkAvailable("GameKit"))
        return;
    s_Installed = std::make_unique<GameKitGameCenter>(GameKitGameCenter::DefaultSettings());
    SetGameCenterBackend(s_Installed.get());
}

void ShutdownGameKitGameCenter()
{
    if (!s_Installed)
        return;
    SetGameCenterBackend(nullptr);
    s_Installed->Shutdown();
}
