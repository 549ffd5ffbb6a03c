/*
 * Brings sprites and atlases together by tag, whichever comes first. A sprite that finds no
 * registered atlas is queued under its tags, and new tags are noted for a request. The player loop
 * calls Update, which drops atlases that no longer resolve and then passes the noted tags to the
 * request function. Register files an atlas under its tag and hands it to the sprites waiting
 * there through Sprite::SetAtlas. The empty string and "~" are reserved keys of both maps, so tags
 * with those values are skipped before lookups and inserts.
 */
#include "Runtime/Graphics/SpriteAtlasManager.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteAtlas.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Set only between runtime initialization and cleanup; code that may run outside that span has to
// test for null.
SpriteAtlasManager* s_Manager = nullptr;

void UpdateSpriteAtlasManager()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void CreateSpriteAtlasManager(void*)
{
    s_Manager = CORVA_NEW(SpriteAtlasManager, kMemSpriteAtlas)();
}

void DestroySpriteAtlasManager(void*)
{
    CORVA_DELETE(s_Manager, kMemSpriteAtlas);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerRegistration(&CreateSpriteAtlasManager,
                                                                     &DestroySpriteAtlasManager);

// "{0}", "{1}" ... replaced by the arguments by position.
core::string FormatPositional(const char* text, std::initializer_list<const char*> arguments)
{
    // With two arguments, "{1}" becomes the second one, while "{2}" has no argument and is copied
    // as it stands. Only single-digit positions are recognised.
    core::string out(kMemString);
    for (const char* p = text; *p != 0; ++p)
    {
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}' && size_t(p[1] - '0') < arguments.size())
        {
            out += arguments.begin()[p[1] - '0'];
            // Two characters here and one from the loop step over the three of the placeholder.
            p += 2;
            continue;
        }
        out += *p;
    }
    return out;
}

template <class T> void SortUnique(dynamic_array<PPtr<T>>& list)
{
    // std::unique drops only neighbouring duplicates, so the list must be sorted first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}
} // namespace

SpriteAtlasRequestResult InvokeManagedRequestAtlas(const char* tag)
{
    if (GetMonoManagerPtr() == nullptr)
        return kSpriteAtlasRequestNotListened;
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(kCoreSpriteAtlasManagerRequestAtlas);
    if (method == nullptr)
        return kSpriteAtlasRequestNotListened;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddString(tag);
    System::Exception* exception = nullptr;
    const bool answered = invocation.InvokeReturningBool(&exception);
    // Tested before the answer, because the returned bool means nothing when the call threw.
    if (exception != nullptr)
        return kSpriteAtlasRequestException;
    return answered ? kSpriteAtlasRequestAnswered : kSpriteAtlasRequestNotListened;
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_RequestedTags(kMemSpriteAtlas), m_PurgeRequested(false), m_RequestPending(false),
      m_RequestFunction(&InvokeManagedRequestAtlas)
{
    // The maps need their reserved keys before the first insert or erase, so these calls come
    // first.
    m_RegisteredAtlases.set_empty_key(core::string());
    m_RegisteredAtlases.set_deleted_key(core::string("~"));
    m_PendingSprites.set_empty_key(core::string());
    m_PendingSprites.set_deleted_key(core::string("~"));
    GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate] = &UpdateSpriteAtlasManager;
}

SpriteAtlasManager::~SpriteAtlasManager()
{
    // The slot is cleared only while it still holds this function, so one installed by someone
    // else stays.
    if (GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate] == &UpdateSpriteAtlasManager)
        GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate] = nullptr;
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(Sprite& sprite)
{
    // Gathers the live atlases of all the sprite's tags. A repeated tag adds the same atlas twice,
    // which SortUnique folds so that it doesn't count as a conflict.
    dynamic_array<PPtr<SpriteAtlas>> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        // The empty and deleted keys name no atlas.
        if (tag.empty() || tag == "~")
            continue;
        AtlasMap::const_iterator it = m_RegisteredAtlases.find(tag);
        if (it == m_RegisteredAtlases.end())
            continue;
        for (PPtr<SpriteAtlas> atlas : it->second)
        {
            // A dead atlas is only flagged here, since its list is being walked; the next Update
            // removes it.
            if (atlas.Resolve() != nullptr)
                candidates.push_back(atlas);
            else
                m_PurgeRequested = true;
        }
    }
    SortUnique(candidates);
    if (candidates.empty())
    {
        AddPendingSprite(sprite);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string tags(kMemString);
        for (PPtr<SpriteAtlas> atlas : candidates)
        {
            tags += atlas->GetTag();
            tags += ",";
        }
        LogReport(kLogModeWarning,
                  FormatPositional("Sprite {0} matches more than one atlases ({1}). Default to first atlas.",
                                   {sprite.GetName(), tags.c_str()})
                      .c_str(),
                  sprite.GetInstanceID());
    }
    // First in sorted PPtr order, which is neither the order of the sprite's tags nor that of
    // registration.
    return candidates[0].Resolve();
}

void SpriteAtlasManager::AddPendingSprite(Sprite& sprite)
{
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        if (tag.empty() || tag == "~")
            continue;
        PendingMap::iterator it = m_PendingSprites.find(tag);
        // An existing queue means the tag was noted when that queue was made, so joining it raises
        // no new request.
        if (it != m_PendingSprites.end())
        {
            it->second.push_back(PPtr<Sprite>(&sprite));
            continue;
        }
        dynamic_array<PPtr<Sprite>> queue(kMemDynamicArray);
        queue.push_back(PPtr<Sprite>(&sprite));
        m_PendingSprites.insert(std::make_pair(tag, queue));
        // The tag can still be listed without a queue: an unsuccessful request keeps its tags, and
        // Register erases queues but not requested tags.
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag) == m_RequestedTags.end())
            m_RequestedTags.push_back(tag);
        m_RequestPending = true;
    }
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = PPtr<SpriteAtlas>(atlasInstanceID).Resolve();
    if (atlas == nullptr)
        return;
    const core::string tag = atlas->GetTag();
    if (tag.empty() || tag == "~")
        return;
    AtlasMap::iterator it = m_RegisteredAtlases.find(tag);
    if (it == m_RegisteredAtlases.end())
    {
        dynamic_array<PPtr<SpriteAtlas>> list(kMemSpriteAtlas);
        list.push_back(PPtr<SpriteAtlas>(atlas));
        m_RegisteredAtlases.insert(std::make_pair(tag, list));
    }
    else
    {
        it->second.push_back(PPtr<SpriteAtlas>(atlas));
        // Registering the same atlas again leaves a single entry.
        SortUnique(it->second);
    }

    PendingMap::iterator pending = m_PendingSprites.find(tag);
    if (pending == m_PendingSprites.end())
        return;
    // Binding may queue nothing new under this tag, but take the list out
    // first: SetAtlas reaches back into the manager.
    dynamic_array<PPtr<Sprite>> queue(kMemDynamicArray);
    queue = std::move(pending->second);
    m_PendingSprites.erase(pending);
    // Sprites destroyed while they waited no longer resolve and are passed over.
    for (PPtr<Sprite> queued : queue)
        if (Sprite* sprite = queued.Resolve())
            sprite->SetAtlas(PPtr<SpriteAtlas>(atlas));
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeRequested)
    {
        // Emptied tags are collected first and erased after the walk, so that no map entry goes
        // away under the iterator.
        dynamic_array<core::string> emptied(kMemTempAlloc);
        for (AtlasMap::iterator it = m_RegisteredAtlases.begin(); it != m_RegisteredAtlases.end(); ++it)
        {
            dynamic_array<PPtr<SpriteAtlas>>& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](PPtr<SpriteAtlas> atlas) { return atlas.Resolve() == nullptr; }),
                       list.end());
            if (list.empty())
                emptied.push_back(it->first);
        }
        for (const core::string& tag : emptied)
            m_RegisteredAtlases.erase(tag);
        m_PurgeRequested = false;
    }
    if (m_RequestPending)
        RequestAtlases();
}

void SpriteAtlasManager::RequestAtlases()
{
    if (m_RequestedTags.empty())
        return;
    std::stable_sort(m_RequestedTags.begin(), m_RequestedTags.end());
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    // Cleared before the callbacks run: a sprite queued by one of them sets it again, and the next
    // Update makes that request. Clearing it afterwards would lose it.
    m_RequestPending = false;
    // The list may change under the callbacks: a script may register an
    // atlas whose binding loads more sprites.
    dynamic_array<core::string> tags(kMemTempAlloc);
    tags.assign(m_RequestedTags.begin(), m_RequestedTags.end());
    for (const core::string& tag : tags)
    {
        // A null request function counts as nobody listening.
        const SpriteAtlasRequestResult result =
            m_RequestFunction != nullptr ? m_RequestFunction(tag.c_str()) : kSpriteAtlasRequestNotListened;
        // Both failures stop the round and keep the whole list. If A is answered and B is not, C
        // isn't asked and all three stay; with the flag already cleared, they are asked again only
        // after a sprite opens a new queue.
        if (result == kSpriteAtlasRequestException)
        {
            LogReport(kLogModeError, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.",
                      0);
            return;
        }
        if (result == kSpriteAtlasRequestNotListened)
        {
            LogReport(kLogModeWarning,
                      FormatPositional("SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.",
                                       {tag.c_str()})
                          .c_str(),
                      0);
            return;
        }
    }
    // Only the tags announced here go: the callbacks may have queued new ones.
    dynamic_array<core::string> remaining(kMemSpriteAtlas);
    // If A and B were announced and a callback queued C, the list holds A, B and C, and only C is
    // kept.
    for (const core::string& tag : m_RequestedTags)
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            remaining.push_back(tag);
    m_RequestedTags = std::move(remaining);
}

size_t SpriteAtlasManager::GetRegisteredCount(const core::string& tag) const
{
    // Atlases that no longer resolve are counted until a purge removes them.
    AtlasMap::const_iterator it = m_RegisteredAtlases.find(tag);
    return it != m_RegisteredAtlases.end() ? it->second.size() : 0;
}

size_t SpriteAtlasManager::GetPendingCount(const core::string& tag) const
{
    // Counts queue entries, including sprites that no longer resolve and a sprite queued more than
    // once.
    PendingMap::const_iterator it = m_PendingSprites.find(tag);
    return it != m_PendingSprites.end() ? it->second.size() : 0;
}

SpriteAtlasManager* GetSpriteAtlasManagerPtr()
{
    return s_Manager;
}

SpriteAtlasManager& GetSpriteAtlasManager()
{
    // Requires a live manager; use GetSpriteAtlasManagerPtr where it may not exist.
    return *s_Manager;
}
