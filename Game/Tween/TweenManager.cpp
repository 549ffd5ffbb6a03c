#include "Game/Tween/TweenManager.h"

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenCollection.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenFrame.h"
#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cstdint>

namespace TweenEngine
{
using System::Collections::Generic::List;

constinit Nakri::ClassInfo TweenManager::s_Class{Nakri::DescribeClass<TweenManager>("", "TweenManager")};

constinit EaseType TweenManager::defaultEaseType = EaseType::Linear;
constinit LoopType TweenManager::defaultLoopType = LoopType::Restart;
constinit UpdateType TweenManager::defaultUpdateType = UpdateType::Update;
constinit DuplicatePropertyRule TweenManager::duplicatePropertyRule = DuplicatePropertyRule::Allow;
constinit TweenLogLevel TweenManager::logLevel = TweenLogLevel::Warnings;
constinit bool TweenManager::validateTargetsEachTick = true;
constinit bool TweenManager::applicationIsQuitting = false;
constinit TweenManager* TweenManager::instance = nullptr;

namespace
{
// Static data, which the collector scans.
constinit List<TweenBase*>* s_Tweens = nullptr;

template <class T> List<T>* NewList()
{
    List<T>* list = List<T>::New();
    if (list == nullptr)
        Nakri::Raise(nullptr);
    return list;
}

// The first index of the tween, by reference; -1 when absent.
int32_t IndexOf(List<TweenBase*>* list, const TweenBase* tween)
{
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == tween)
            return i;
    return -1;
}

void RemoveAt(List<TweenBase*>* list, int32_t index)
{
    for (int32_t i = index; i + 1 < list->Count(); ++i)
        list->Set(i, (*list)[i + 1]);
    list->Set(list->Count() - 1, nullptr);
    --list->_size;
    ++list->_version;
}

System::Object* Formatted(System::Object* message, Nakri::Array<System::Object*>* arguments)
{
    auto* text = Nakri::TryCast<System::String>(message);
    if (text == nullptr)
        return message;
    const int32_t count = arguments != nullptr ? arguments->GetLength() : 0;
    return Nakri::StringFormatter::Format(text, count > 0 ? arguments->GetData() : nullptr, count);
}
} // namespace

List<TweenBase*>* TweenManager::get_tweens()
{
    if (s_Tweens == nullptr)
        s_Tweens = NewList<TweenBase*>();
    return s_Tweens;
}

TweenManager* TweenManager::get_Instance()
{
    if (!CorvaEngine::Object::IsAlive(instance) && !applicationIsQuitting)
    {
        instance = CorvaEngine::Object::FindObjectOfType<TweenManager>();
        if (!CorvaEngine::Object::IsAlive(instance))
        {
            auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
            if (gameObject == nullptr)
                Nakri::Raise(nullptr);
            gameObject->Construct(System::String::New(kGameObjectName));
            instance = gameObject->AddComponent<TweenManager>();
            CorvaEngine::Object::DontDestroyOnLoad(gameObject);
        }
    }
    return instance;
}

Tween* TweenManager::To(System::Object* target, float duration, TweenConfig* config)
{
    if (config == nullptr)
        Nakri::RaiseNullReferenceException();
    config->isFrom = false;
    Tween* tween = Tween::New(target, duration, config, nullptr);
    AddTween(tween);
    return tween;
}

Tween* TweenManager::From(System::Object* target, float duration, TweenConfig* config)
{
    if (config == nullptr)
        Nakri::RaiseNullReferenceException();
    config->isFrom = true;
    Tween* tween = Tween::New(target, duration, config, nullptr);
    AddTween(tween);
    return tween;
}

void TweenManager::AddTween(TweenBase* tween)
{
    if (tween == nullptr)
        Nakri::RaiseNullReferenceException();
    if (!tween->IsValid())
        return;
    List<TweenBase*>* tweens = get_tweens();
    if (IndexOf(tweens, tween) >= 0)
        return;
    auto* plain = Nakri::TryCast<Tween>(tween);
    if (duplicatePropertyRule != DuplicatePropertyRule::Allow && plain != nullptr)
    {
        if (ResolveDuplicateProperties(plain))
            return;
        if (!tween->IsValid())
            return;
    }
    tweens->Add(tween);
    TweenManager* manager = get_Instance();
    if (!CorvaEngine::Object::IsAlive(manager))
    {
        // Quitting: the tween stays listed, but nothing will advance it.
        Warn(System::String::New("TweenManager: a tween was added while the application quits; it will not run"));
        return;
    }
    if (!manager->get_enabled())
        manager->set_enabled(true);
    if (plain != nullptr && plain->isFrom && tween->state != TweenState::Paused)
    {
        // A tween that this first step ends (no duration, no iterations)
        // leaves as the walk would take it, instead of staying listed.
        const bool completed = tween->Update(0.0f);
        if (completed && (tween->state == TweenState::Destroyed || tween->autoRemoveOnComplete))
        {
            RemoveTween(tween);
            tween->Destroy();
            return;
        }
    }
    if (!manager->realtimeUpdateRunning && tween->updateType == UpdateType::RealtimeUpdate)
    {
        // Set before the start, so that a tween added by its first step
        // starts no second one.
        manager->realtimeUpdateRunning = true;
        manager->StartCoroutine(manager->RealtimeUpdate());
    }
}

bool TweenManager::RemoveTween(TweenBase* tween)
{
    List<TweenBase*>* tweens = get_tweens();
    const int32_t index = IndexOf(tweens, tween);
    if (index < 0)
        return false;
    RemoveAt(tweens, index);
    if (CorvaEngine::Object::IsAlive(instance) && tweens->Count() == 0)
        instance->set_enabled(false);
    return true;
}

List<TweenBase*>* TweenManager::TweensWithId(int32_t id)
{
    List<TweenBase*>* found = nullptr;
    List<TweenBase*>* tweens = get_tweens();
    for (int32_t i = 0; i < tweens->Count(); ++i)
    {
        // A null that scripts put in the list raises where it is read.
        const CorvaEngine::Ref<TweenBase> tween = (*tweens)[i];
        if (tween->id != id)
            continue;
        if (found == nullptr)
            found = NewList<TweenBase*>();
        found->Add(tween.Get());
    }
    return found;
}

List<Tween*>* TweenManager::TweensWithTarget(System::Object* target, bool includeCollections)
{
    List<Tween*>* found = NewList<Tween*>();
    List<TweenBase*>* tweens = get_tweens();
    for (int32_t i = 0; i < tweens->Count(); ++i)
    {
        TweenBase* tween = (*tweens)[i];
        if (auto* plain = Nakri::TryCast<Tween>(tween); plain != nullptr && plain->target == target)
            found->Add(plain);
        else if (auto* collection = Nakri::TryCast<TweenCollection>(tween); collection != nullptr && includeCollections)
            found->AddRange(collection->TweensWithTarget(target));
    }
    return found;
}

void TweenManager::KillAllTweensWithTarget(System::Object* target)
{
    List<Tween*>* found = TweensWithTarget(target, true);
    for (int32_t i = 0; i < found->Count(); ++i)
        (*found)[i]->Destroy();
}

void TweenManager::Log(System::Object* message, Nakri::Array<System::Object*>* arguments)
{
    CorvaEngine::Debug::Log(Formatted(message, arguments));
}

void TweenManager::Warn(System::Object* message, Nakri::Array<System::Object*>* arguments)
{
    if (logLevel == TweenLogLevel::None || logLevel == TweenLogLevel::Information)
        return;
    CorvaEngine::Debug::LogWarning(Formatted(message, arguments));
}

void TweenManager::Error(System::Object* message, Nakri::Array<System::Object*>* arguments)
{
    if (int32_t(logLevel) < int32_t(TweenLogLevel::Errors))
        return;
    CorvaEngine::Debug::LogError(Formatted(message, arguments));
}

void TweenManager::Update()
{
    if (get_tweens()->Count() > 0)
        UpdateTweensOfKind(UpdateType::Update, CorvaEngine::Time::get_deltaTime());
}

void TweenManager::LateUpdate()
{
    if (get_tweens()->Count() > 0)
        UpdateTweensOfKind(UpdateType::LateUpdate, CorvaEngine::Time::get_deltaTime());
}

void TweenManager::FixedUpdate()
{
    if (get_tweens()->Count() > 0)
        UpdateTweensOfKind(UpdateType::FixedUpdate, CorvaEngine::Time::get_deltaTime());
}

void TweenManager::OnApplicationQuit()
{
    instance = nullptr;
    CorvaEngine::Object::Destroy(get_gameObject());
    applicationIsQuitting = true;
}

namespace
{
// Tweens apart in the walk: a tween's memory arrives while the ones before
// it are stepped, and then what it refers to (read from the tween that
// arrived).
constexpr std::ptrdiff_t kPrefetchAhead = 12;
constexpr std::ptrdiff_t kPrefetchReferencesAhead = 6;

// The three cache lines of a tween (a collection's first three). Counted as
// an address: the list may hold a null, which a prefetch ignores.
void PrefetchTween(const TweenBase* tween)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(tween);
    __builtin_prefetch(reinterpret_cast<const void*>(address));
    __builtin_prefetch(reinterpret_cast<const void*>(address + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(address + 128));
}

// A plain tween's list, property and target; other classes lay their
// fields out otherwise.
void PrefetchTweenReferences(const TweenBase* tween)
{
    if (tween != nullptr && Tween::IsPlainTween(tween))
        static_cast<const Tween*>(tween)->PrefetchFrameReferences();
}

// Where the walk stands after callbacks changed the list under index: the
// tween's place when it is still at or below it, else the index clamped.
std::ptrdiff_t IndexAfterCallbacks(List<TweenBase*>* tweens, const TweenBase* tween, std::ptrdiff_t index)
{
    const int32_t now = IndexOf(tweens, tween);
    if (now >= 0 && now <= index)
        return now;
    return std::min<std::ptrdiff_t>(index, tweens->Count());
}

// Steps the tween at i = j + kBase and leaves j at the next one to step,
// below it, and items at the list's element store. walk is the walk's last
// clock step.
template <std::ptrdiff_t kBase>
[[gnu::always_inline]] inline void StepTweenAt(List<TweenBase*>* tweens, const Nakri::Array<TweenBase*>*& items,
                                               std::ptrdiff_t& j, TweenBase::ClockStep& walk, UpdateType kind,
                                               float deltaTime)
{
    std::ptrdiff_t i = j + kBase;
    TweenBase* tween = items->GetData()[i];
    // A null that scripts put in the list raises where it is read.
    if (tween == nullptr) [[unlikely]]
        Nakri::RaiseNullReferenceException();
    bool completed;
    // Mostly a plain tween that runs as the one before it did: its frame
    // inline. The walk remembers steps of plain tweens only, so that a match
    // is one.
    if (walk.SameClassAndKey(*tween)) [[likely]]
        completed = static_cast<Tween*>(tween)->RepeatFrame(walk, deltaTime);
    else if (tween->state == TweenState::Running && tween->updateType == kind)
    {
        const float scaled = deltaTime * tween->timeScale;
        // Other classes' Update through the table.
        completed =
            Tween::IsPlainTween(tween) ? static_cast<Tween*>(tween)->WalkFrame(scaled, walk) : tween->Update(scaled);
    }
    else
    {
        if (tween->state == TweenState::Destroyed)
        {
            TweenManager::RemoveTween(tween);
            i = std::min<std::ptrdiff_t>(i, tweens->Count());
        }
        j = i - 1 - kBase;
        items = tweens->GetItems();
        return;
    }
    // Callbacks may have removed tweens: none may be stepped twice or
    // skipped.
    if (!completed) [[likely]]
    {
        // Mostly the tween is still where it was, and the element store read
        // for the test serves the next tween.
        if (int32_t(i) < tweens->Count()) [[likely]]
        {
            items = tweens->GetItems();
            if (items->GetData()[i] == tween) [[likely]]
            {
                --j;
                return;
            }
        }
        i = IndexAfterCallbacks(tweens, tween, i);
    }
    else
    {
        if (int32_t(i) >= tweens->Count() || tweens->GetItems()->GetData()[i] != tween)
            i = IndexAfterCallbacks(tweens, tween, i);
        if (tween->state == TweenState::Destroyed || tween->autoRemoveOnComplete)
        {
            TweenManager::RemoveTween(tween);
            tween->Destroy();
            i = std::min<std::ptrdiff_t>(i, tweens->Count());
        }
    }
    j = i - 1 - kBase;
    items = tweens->GetItems();
}
} // namespace

void TweenManager::UpdateTweensOfKind(UpdateType kind, float deltaTime)
{
    List<TweenBase*>* tweens = get_tweens();
    // The element store, read again wherever the list may have changed.
    // Every way round leaves the index at most the list's count, so that
    // the tween there, and the one to prefetch, are read without the bounds
    // check.
    const Nakri::Array<TweenBase*>* items = tweens->GetItems();
    // The walk's own last clock step: its tweens of one duration, started
    // together, take the same step.
    TweenBase::ClockStep walk;
    // While there are tweens far enough below to prefetch (j counts them),
    // and then the last of them.
    std::ptrdiff_t j = tweens->Count() - 1 - kPrefetchAhead;
    while (j >= 0)
    {
        PrefetchTween(items->GetData()[j]);
        PrefetchTweenReferences(items->GetData()[j + kPrefetchAhead - kPrefetchReferencesAhead]);
        StepTweenAt<kPrefetchAhead>(tweens, items, j, walk, kind, deltaTime);
    }
    j += kPrefetchAhead;
    while (j >= 0)
        StepTweenAt<0>(tweens, items, j, walk, kind, deltaTime);
}

Nakri::ScriptCoroutine TweenManager::RealtimeUpdate()
{
    realtimeUpdateRunning = true;
    float last = CorvaEngine::Time::get_realtimeSinceStartup();
    for (;;)
    {
        if (get_tweens()->Count() == 0)
        {
            realtimeUpdateRunning = false;
            co_return;
        }
        const float now = CorvaEngine::Time::get_realtimeSinceStartup();
        const float deltaTime = now - last;
        last = now;
        UpdateTweensOfKind(UpdateType::RealtimeUpdate, deltaTime);
        co_yield nullptr;
    }
}

bool TweenManager::ResolveDuplicateProperties(Tween* tween)
{
    List<Tween*>* running = TweensWithTarget(tween->target, false);
    // Read as scripts read it: a null list raises NullReferenceException.
    const CorvaEngine::Ref<List<TweenProperty*>> properties = tween->AllTweenProperties();
    for (int32_t i = 0; i < running->Count(); ++i)
    {
        Tween* other = (*running)[i];
        for (int32_t j = 0; j < properties->Count(); ++j)
        {
            TweenProperty* property = (*properties)[j];
            if (!other->ContainsTweenProperty(property))
                continue;
            // The first conflict decides.
            if (duplicatePropertyRule == DuplicatePropertyRule::KeepRunningProperty)
                return true;
            if (duplicatePropertyRule == DuplicatePropertyRule::RemoveRunningProperty)
                other->RemoveTweenProperty(property);
            return false;
        }
    }
    return false;
}

void TweenManager::Register(Nakri::ClassBuilder<TweenManager> c)
{
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&TweenManager::Update>("Update", Nakri::kMethodPrivate)
        .Method<&TweenManager::LateUpdate>("LateUpdate", Nakri::kMethodPrivate)
        .Method<&TweenManager::FixedUpdate>("FixedUpdate", Nakri::kMethodPrivate)
        .Method<&TweenManager::OnApplicationQuit>("OnApplicationQuit", Nakri::kMethodPrivate);
}
} // namespace TweenEngine
