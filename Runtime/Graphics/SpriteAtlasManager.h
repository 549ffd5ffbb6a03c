#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/StringHash.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"

#include <cstdint>
#include <functional>

class Sprite;
class SpriteAtlas;

// The last step of the player loop's initialization phase.
constexpr int32_t kPlayerLoopSlotSpriteAtlasUpdate = 36;

// What the scripts answered to one atlas request.
enum SpriteAtlasRequestResult
{
    kSpriteAtlasRequestAnswered = 0,
    kSpriteAtlasRequestNotListened = 1,
    // The managed callback raised; the call has logged the exception.
    kSpriteAtlasRequestException = 2,
};
// Raises the managed "atlasRequested" event for one tag.
typedef SpriteAtlasRequestResult (*SpriteAtlasRequestFunction)(const char* tag);

// The managed static "RequestAtlas" of CorvaEngine.U2D.SpriteAtlasManager,
// by the scripting layer's class cache; not listened to while scripting is
// not up or the method is missing.
SpriteAtlasRequestResult InvokeManagedRequestAtlas(const char* tag);

// Connects sprites that name atlas tags with the atlases that scripts
// register at run time: queues sprites whose atlas has not arrived, asks the
// scripts once per frame for newly queued tags and binds the queued sprites
// when a matching atlas is registered. Main thread only.
class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();
    SpriteAtlasManager(const SpriteAtlasManager&) = delete;
    SpriteAtlasManager& operator=(const SpriteAtlasManager&) = delete;

    // The atlas with the smallest instance ID among the live ones under the
    // sprite's tags, or null after queueing the sprite.
    SpriteAtlas* FindAtlasForSprite(Sprite& sprite);
    void AddPendingSprite(Sprite& sprite);
    // Dead references are ignored.
    void Register(int32_t atlasInstanceID);
    void Update();
    void RequestAtlases();

    // The managed call by default; tests put a recording one in.
    void SetRequestFunction(SpriteAtlasRequestFunction function) { m_RequestFunction = function; }

    // For tests and diagnostics.
    const dynamic_array<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    bool IsRequestPending() const { return m_RequestPending; }
    size_t GetRegisteredCount(const core::string& tag) const;
    size_t GetPendingCount(const core::string& tag) const;

private:
    typedef labelled_dense_hash_map<core::string, dynamic_array<PPtr<SpriteAtlas>>, StringHasher,
                                    std::equal_to<core::string>, kMemSpriteAtlas>
        AtlasMap;
    typedef labelled_dense_hash_map<core::string, dynamic_array<PPtr<Sprite>>, StringHasher,
                                    std::equal_to<core::string>, kMemSpriteAtlas>
        PendingMap;

    AtlasMap m_RegisteredAtlases;
    PendingMap m_PendingSprites;
    dynamic_array<core::string> m_RequestedTags;
    bool m_PurgeRequested;
    bool m_RequestPending;
    SpriteAtlasRequestFunction m_RequestFunction;
};

// Null before runtime initialisation and after cleanup.
SpriteAtlasManager* GetSpriteAtlasManagerPtr();
SpriteAtlasManager& GetSpriteAtlasManager();
