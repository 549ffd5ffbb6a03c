#pragma once

// The progress store's file and a level list for its tests: the store made
// afresh, its save file written or removed, and a counter of raised events.

#include "Game/Scripts/Data/GameData.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PixToolkit
{
class PixSprite;
class PixSpriteCollectionData;
class PixTextMesh;
} // namespace PixToolkit

namespace GameScriptsTests
{
// The progress save under the persistent data path.
std::filesystem::path ProgressPath();
// The next use of the store loads again, from no file.
void ForgetProgress();
// The save file with the text behind the save prefix.
void WriteProgressFile(const std::string& json);
// count levels in the list the static operations use, the first
// `collectibles` of them holding a collectible; the objects made, to be
// destroyed by the caller.
std::vector<CorvaEngine::GameObject*> MakeLevelList(int32_t count, int32_t collectibles);
void DestroyObjects(std::vector<CorvaEngine::GameObject*>& objects);

class ModeCounter : public System::Object
{
    NAKRI_CLASS(ModeCounter, System::Object)

public:
    static void Count(System::Object* target) { ++static_cast<ModeCounter*>(target)->count; }

    int32_t count = 0;
};
ModeCounter* NewModeCounter();

// A toolkit text mesh with its filter and renderer on the object.
PixToolkit::PixTextMesh* AddTextMesh(CorvaEngine::GameObject* holder);
// A toolkit sprite of the collection's first image, with its filter and
// renderer, on the object.
PixToolkit::PixSprite* AddSprite(CorvaEngine::GameObject* holder, PixToolkit::PixSpriteCollectionData* collection);

// Runs a coroutine for a test and tells when it has ended.
class CoroutineHost : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(CoroutineHost, CorvaEngine::MonoBehaviour)

public:
    Nakri::ScriptCoroutine Await(System::Collections::IEnumerator* inner);

    bool done = false;
};

// The legacy animation's classes started (once a program), as the player
// starts them: clips and their Animation components sample.
void StartLegacyAnimation();

// A legacy clip whose range is 0 to length and whose curve binds to
// nothing; its instance ID goes into made, for the fixture to destroy.
CorvaEngine::AnimationClip* NewUnboundLegacyClip(float length, std::vector<int32_t>& made);

void RegisterGameDataTestClasses(Nakri::ImageBuilder& image);
} // namespace GameScriptsTests
