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
// Mirrors the save into the cloud key-value store and merges what other
// devices put there: the merge only adds keys, raises integers and merges
// nested objects; it never raises. The sync merges into the progress
// store's save and writes it through the store. Its game object, "iCloudUtility",
// receives "OnCloudUpdate" when the store changed from outside.
class iCloudUtility : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(iCloudUtility, CorvaEngine::MonoBehaviour)

public:
    static constexpr const char* kObjectName = "iCloudUtility";

    // Starts the bridge once; when the progress save was found damaged, a
    // sync then brings the cloud copy's progress back, or, when the copy
    // holds no save of ours either, the damaged files are kept aside.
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

    static bool IsInitialized() { return s_Initialized; }
    // Back to the start of a run, for tests.
    static void ResetForTesting();

    static void Register(Nakri::ImageBuilder& image);

private:
    // The cloud copy reads as a save of this format.
    static bool HasGoodCopy();

    static bool s_Initialized;
};
} // namespace Game
