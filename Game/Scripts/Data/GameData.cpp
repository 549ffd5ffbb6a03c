/*
 * Keeps the player's progress in one save object and moves the game between scenes. The single
 * instance loads the save when first asked for, and its getters read through a guard that turns an
 * unreadable value into a default. Setters change the loaded data in memory; the file is written
 * when Write runs, which some setters leave to a later call. Completing a level raises the current
 * mode's progress, reports the achievement, logs a first completion and then saves. Scene changes
 * leave a parameter object on the instance and then load the scene by name.
 */
#include "Game/Scripts/Data/GameData.h"

#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/EventSubscription.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"

#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <string>

namespace Game
{
using System::String;
namespace Literals = GameLiterals;

constinit Nakri::ClassInfo LevelSelectParameter::s_Class{
    Nakri::DescribeClass<LevelSelectParameter>("", "LevelSelectParameter")};
constinit Nakri::ClassInfo CreditsParameter::s_Class{Nakri::DescribeClass<CreditsParameter>("", "CreditsParameter")};
constinit Nakri::ClassInfo ModeChangedHandler::s_Class{
    Nakri::DescribeClass<ModeChangedHandler>("", "ModeChangedHandler")};
constinit Nakri::ClassInfo GameData::s_Class{Nakri::DescribeClass<GameData>("", "GameData")};
constinit Nakri::ClassInfo GameData::LevelStartParameter::s_Class{
    Nakri::DescribeClass<GameData::LevelStartParameter>("", "LevelStartParameter")};
GameData* GameData::s_Instance = nullptr;

namespace
{
String* Key(const char* text)
{
    return String::New(text);
}

String* IndexKey(int32_t levelIndex)
{
    // The collected object is keyed by the index as decimal text, so level 7 is stored under "7".
    return String::New(std::to_string(levelIndex).c_str());
}

// Makes a managed object through its class description and raises when that yields null, so
// callers use the result unchecked. It does not run GameData's Construct; get_Instance does that
// itself.
template <class T> T* NewOf()
{
    auto* made = static_cast<T*>(T::StaticClass()->New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}
} // namespace

LevelSelectParameter* LevelSelectParameter::New(int32_t type, int32_t current, int32_t next)
{
    auto* parameter = NewOf<LevelSelectParameter>();
    parameter->type = type;
    parameter->current = current;
    parameter->next = next;
    return parameter;
}

CreditsParameter* CreditsParameter::New(bool fromGameEnd)
{
    auto* parameter = NewOf<CreditsParameter>();
    parameter->fromGameEnd = fromGameEnd;
    return parameter;
}

// fadeIn and fromPreviousLevel are not set here. A caller that wants them sets them on the result
// and passes it to the StartLevel overload that takes a parameter object.
GameData::LevelStartParameter* GameData::LevelStartParameter::New(int32_t levelIndex, int32_t mode, int32_t option)
{
    auto* parameter = NewOf<LevelStartParameter>();
    parameter->levelIndex = levelIndex;
    parameter->mode = mode;
    parameter->option = option;
    return parameter;
}

ModeChangedHandler* ModeChangedHandler::New(System::Object* target, Function function)
{
    // The function pointer travels as void*, and Invoke casts it back to Function. Both casts must
    // name the same type, or the call goes through a wrong signature.
    return static_cast<ModeChangedHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void ModeChangedHandler::Invoke() const
{
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

GameData* GameData::get_Instance()
{
    if (s_Instance == nullptr)
    {
        GameData* made = NewOf<GameData>();
        made->Construct();
        // Stored only after Construct has finished: if loading raises, the pointer stays null and
        // the next call starts again with a fresh object.
        s_Instance = made;
    }
    return s_Instance;
}

void GameData::ResetForTesting()
{
    // Drops only the pointer. Nothing is written first, so changes not yet saved are not carried
    // into the next instance, and neither are the mode, its handlers and the scene parameter.
    s_Instance = nullptr;
}

void GameData::Construct()
{
    // Must exist before the rest of this method runs, because WarnOnce below adds to it.
    m_Warned = System::Collections::Generic::HashSet<String*>::New();
    save = SaveData::New(Key(Literals::ProgressFileName));
    save->Load(Key(Literals::LegacyProgressFileName));
    String* collectedKey = Key(Literals::CollectedKey);
    System::Object* stored = nullptr;
    // The class is compared exactly before the cast, and the null test must come first because
    // GetClass is called on the stored object.
    if (save->data.dictionary->TryGetValue(collectedKey, &stored) && stored != nullptr &&
        stored->GetClass() == JsonDictionary::StaticClass())
    {
        collected = JsonObject(static_cast<JsonDictionary*>(stored));
        return;
    }
    // Something else under the key can hold no found levels: it is replaced
    // with the next write.
    if (save->data.Contains(collectedKey))
        WarnOnce(collectedKey);
    // The new dictionary is also placed in the save data, so both refer to the same object. That
    // is why MarkCollected can change it through collected and have Write store it.
    collected = JsonObject(JsonDictionary::New());
    save->data.SetObject(collectedKey, collected);
}

// Calls the given two-argument getter under a guard. An absent key gives the default silently,
// since the getter handles that itself; only a raised exception leads to the warning.
template <class T>
T GameData::ReadOrDefault(JsonObject object, String* key, T defaultValue, T (JsonObject::*get)(String*, T) const)
{
    T value = defaultValue;
    if (Nakri::RunGuarded([&] { value = (object.*get)(key, defaultValue); }) != nullptr)
    {
        WarnOnce(key);
        return defaultValue;
    }
    return value;
}

void GameData::WarnOnce(String* key)
{
    // Add answers false for a key already in the set, which ends the method before any text is
    // built. Settings and level indices share this one set.
    if (!m_Warned->Add(key))
        return;
    const std::string text =
        std::string(Literals::UnreadableProgressPrefix) + String::ToUtf8(key) + Literals::UnreadableProgressSuffix;
    CorvaEngine::Debug::LogWarning(String::New(text.c_str()));
}

int32_t GameData::ReadInt(JsonObject object, String* key, int32_t defaultValue)
{
    // JsonObject::GetInt is overloaded; the getter parameter's type, with T taken from the default
    // value, selects the form with a default.
    return ReadOrDefault(object, key, defaultValue, &JsonObject::GetInt);
}

bool GameData::ReadBool(JsonObject object, String* key, bool defaultValue)
{
    return ReadOrDefault(object, key, defaultValue, &JsonObject::GetBool);
}

void GameData::Write()
{
    save->Save();
}

void GameData::set_Mode(int32_t value)
{
    // Stored before the handlers run, so a handler that calls get_Mode sees the new value. There
    // is no comparison with the old mode: setting the same value again also invokes them.
    mode = value;
    if (ModeChangedHandler* handler = ModeChanged)
        handler->Invoke();
}

void GameData::add_ModeChanged(ModeChangedHandler* handler)
{
    SwapHandler(ModeChanged, handler, true);
}

void GameData::remove_ModeChanged(ModeChangedHandler* handler)
{
    SwapHandler(ModeChanged, handler, false);
}

bool GameData::get_HapticsOff()
{
    return ReadBool(save->data, Key(Literals::HapticsOffKey), false);
}

void GameData::set_HapticsOff(bool value)
{
    save->data.SetBool(Key(Literals::HapticsOffKey), value);
}

bool GameData::get_ReviewRequested()
{
    return ReadBool(save->data, Key(Literals::ReviewRequestedKey), false);
}

void GameData::set_ReviewRequested(bool value)
{
    save->data.SetBool(Key(Literals::ReviewRequestedKey), value);
    // Unlike the haptics setting, this one reaches the file at once.
    Write();
}

int32_t GameData::get_NormalProgress()
{
    // Capped on reading as well as on storing, so a save that holds 40 in a game with 30 levels
    // reads as 30. There is no lower bound here.
    return std::min(LevelList::get_LevelCount(), ReadInt(save->data, Key(Literals::NormalProgressKey), 0));
}

int32_t GameData::get_HardProgress()
{
    return std::min(LevelList::get_LevelCount(), ReadInt(save->data, Key(Literals::HardProgressKey), 0));
}

void GameData::SetNormalProgress(int32_t n)
{
    const int32_t count = LevelList::get_LevelCount();
    // This can also lower the stored value; RecordCompletion guards against that by passing the
    // larger of old and new.
    save->data.SetInt(Key(Literals::NormalProgressKey), std::min(n, count));
    // Progress is read back instead of passing n, so the achievement gets the capped number.
    Achievements::Get(Achievements::kNormalProgress)->ReportProgress(get_NormalProgress(), count);
}

void GameData::SetHardProgress(int32_t n)
{
    const int32_t count = LevelList::get_LevelCount();
    save->data.SetInt(Key(Literals::HardProgressKey), std::min(n, count));
    Achievements::Get(Achievements::kHardProgress)->ReportProgress(get_HardProgress(), count);
}

bool GameData::ReachedNormal(int32_t n)
{
    return get_NormalProgress() >= n;
}

bool GameData::ReachedBoth(int32_t n)
{
    // The number n is tested against hard progress only; the normal mode's part is fixed at having
    // passed the second marked level.
    return get_HardProgress() >= n && LevelList::get_SecondMarkedIndex() < get_NormalProgress();
}

bool GameData::PastFirstMarkNormal()
{
    // Progress is a count and the mark is an index from 0: a mark at index 4 is passed once
    // progress is 5.
    return LevelList::get_FirstMarkedIndex() < get_NormalProgress();
}

bool GameData::PastSecondMarkNormal()
{
    return LevelList::get_SecondMarkedIndex() < get_NormalProgress();
}

bool GameData::IsCollected(int32_t levelIndex)
{
    return ReadBool(collected, IndexKey(levelIndex), false);
}

void GameData::MarkCollected(int32_t levelIndex)
{
    // Marking the same level again sets the same key, so the count does not grow, but the write,
    // the report and the log call are repeated.
    collected.SetBool(IndexKey(levelIndex), true);
    Write();
    Achievements::Get(Achievements::kCollectibles)
        ->ReportProgress(get_CollectedCount(), LevelList::get_CollectibleCount());
    LevelAnalytics::LogCollectible();
}

int32_t GameData::get_CollectedCount()
{
    // Counts the entries without looking at their values. The inner max keeps the upper bound from
    // going below 0, as std::clamp requires its bounds in order. With 12 entries and 10
    // collectibles the result is 10.
    return std::clamp(collected.dictionary->Count(), 0, std::max(0, LevelList::get_CollectibleCount()));
}

void GameData::RecordCompletion(int32_t levelIndex)
{
    if (mode == 1)
    {
        // Taken before the update, since it serves both as the floor for the new value and as the
        // test for a first completion.
        const int32_t before = get_HardProgress();
        SetHardProgress(std::max(levelIndex + 1, before));
        // Progress that grew by exactly one means the next open level was finished, and its index
        // equals the old progress. With progress 4, finishing index 4 gives 5 and logs 4;
        // replaying index 2 stays at 4, and index 7 jumps to 8, so neither logs.
        if (get_HardProgress() == before + 1)
            LevelAnalytics::LogFirstCompletion(before, true);
    }
    else if (mode == 0)
    {
        const int32_t before = get_NormalProgress();
        SetNormalProgress(std::max(levelIndex + 1, before));
        if (get_NormalProgress() == before + 1)
            LevelAnalytics::LogFirstCompletion(before, false);
    }
    // The progress setters change memory only, so this call is what puts the completion into the
    // file.
    Write();
}

void GameData::LoadScene(SceneParameter* parameter, const char* sceneName)
{
    // Set before the load is requested, so that the parameter is in place when the new scene looks
    // for it.
    sceneParameter = parameter;
    CorvaEngine::Application::LoadLevel(Key(sceneName));
}

void GameData::StartLevel(int32_t levelIndex, int32_t option)
{
    // The current play mode is copied into the parameter; the other overload uses whatever mode
    // its caller put there and leaves this object's mode alone.
    LoadScene(LevelStartParameter::New(levelIndex, mode, option), Literals::GameSceneName);
}

void GameData::StartLevel(LevelStartParameter* parameter)
{
    LoadScene(parameter, Literals::GameSceneName);
}

void GameData::ShowMenu(int32_t type, int32_t current, int32_t next)
{
    LoadScene(LevelSelectParameter::New(type, current, next), Literals::MenuSceneName);
}

void GameData::ShowCredits(bool flag)
{
    LoadScene(CreditsParameter::New(flag), Literals::CreditsSceneName);
}

void GameData::ShowStart()
{
    // Passing null also clears the parameter left by the previous scene change.
    LoadScene(nullptr, Literals::StartSceneName);
}

// Describes the classes to the managed runtime. The names are given as text, apart from the C++
// ones: m_Warned is registered as "warned", so renaming a C++ member does not change its
// registered name.
void GameData::Register(Nakri::ImageBuilder& image)
{
    image.Class<LevelSelectParameter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("type", &LevelSelectParameter::type)
        .Field("current", &LevelSelectParameter::current)
        .Field("next", &LevelSelectParameter::next)
        .Field("testFlag", &LevelSelectParameter::testFlag);
    image.Class<CreditsParameter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("fromGameEnd", &CreditsParameter::fromGameEnd);
    image.Class<ModeChangedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&ModeChangedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<LevelStartParameter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelIndex", &LevelStartParameter::levelIndex)
        .Field("mode", &LevelStartParameter::mode)
        .Field("fadeIn", &LevelStartParameter::fadeIn)
        .Field("fromPreviousLevel", &LevelStartParameter::fromPreviousLevel)
        .Field("option", &LevelStartParameter::option);
    image.Class<GameData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("save", &GameData::save)
        .Field("collected", &GameData::collected)
        .Field("sceneParameter", &GameData::sceneParameter)
        .Field("mode", &GameData::mode)
        .Field("ModeChanged", &GameData::ModeChanged, Nakri::kFieldPrivate)
        .Field("warned", &GameData::m_Warned, Nakri::kFieldPrivate)
        .Method<&GameData::get_Mode>("get_Mode")
        .Method<&GameData::set_Mode>("set_Mode")
        .Method<&GameData::Write>("Write")
        .Method<&GameData::RecordCompletion>("RecordCompletion")
        .Method<&GameData::MarkCollected>("MarkCollected")
        .Method<&GameData::IsCollected>("IsCollected");
}
} // namespace Game
