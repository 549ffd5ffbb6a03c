#pragma once

#include "Game/Scripts/Data/JsonReader.h"

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/String.h"

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
class SaveData;

// Mirrors the save into the cloud key-value store and merges what other
// devices put there: the merge only adds keys, raises integers and merges
// nested objects; it never raises. Its game object, "iCloudUtility",
// receives "OnCloudUpdate" when the store changed from outside.
class iCloudUtility : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(iCloudUtility, CorvaEngine::MonoBehaviour)

public:
    static constexpr const char* kObjectName = "iCloudUtility";

    static void Init();
    static bool IsAvailable();
    void OnCloudUpdate(System::String* message);
    static void Sync();
    // True when the local object changed (an integer present on both sides
    // always counts).
    static bool Merge(JsonDictionary* local, JsonDictionary* cloud);
    // Null until Init.
    static System::String* GetString(System::String* key);
    // Nothing until Init.
    static void SetString(System::String* text, System::String* key);

    // The save that the sync merges into and writes (the game's progress
    // store will own it).
    static void SetLocalSave(SaveData* save) { s_LocalSave = save; }
    static SaveData* GetLocalSave() { return s_LocalSave; }

    static bool IsInitialized() { return s_Initialized; }
    // Back to the start of a run, for tests.
    static void ResetForTesting();

    static void Register(Nakri::ImageBuilder& image);

private:
    static bool s_Initialized;
    static SaveData* s_LocalSave;
};
} // namespace Game
