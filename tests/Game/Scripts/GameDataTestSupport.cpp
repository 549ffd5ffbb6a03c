/*
 * Builds and clears the state that the progress store's tests run on: the save file on disk, a
 * live level list, sprites and text meshes, and a legacy animation clip. ForgetProgress resets the
 * store and removes its files, and WriteProgressFile then puts a chosen save where the next load
 * finds it. MakeLevelList hands back the objects it creates, which the caller later passes to
 * DestroyObjects. The two script classes defined here are described to the runtime by
 * RegisterGameDataTestClasses.
 */
#include "tests/Game/Scripts/GameDataTestSupport.h"

#include "Game/Scripts/Data/SaveData.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include <system_error>

namespace GameScriptsTests
{
constinit Nakri::ClassInfo ModeCounter::s_Class{Nakri::DescribeClass<ModeCounter>("GameScriptsTests", "ModeCounter")};

constinit Nakri::ClassInfo CoroutineHost::s_Class{
    Nakri::DescribeClass<CoroutineHost>("GameScriptsTests", "CoroutineHost")};

// The flag is set on the resume after the yield, so done stays false until whatever drives the
// coroutine comes back to it.
Nakri::ScriptCoroutine CoroutineHost::Await(System::Collections::IEnumerator* inner)
{
    co_yield inner;
    done = true;
}

namespace
{
CorvaEngine::GameObject* NewGameObject(const char* name)
{
    auto* object = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    object->Construct(S(name));
    return object;
}
} // namespace

std::filesystem::path ProgressPath()
{
    return Utf8(Game::SaveData::GetPath(S(GameLiterals::ProgressFileName)));
}

void ForgetProgress()
{
    // The store is reset as well as the files, since a store already loaded would go on answering
    // from memory.
    Game::GameData::ResetForTesting();
    std::error_code ignored;
    // remove_all also takes a directory standing at the save's path, with its contents. With an
    // error_code passed, a failed removal is not thrown as a filesystem_error.
    std::filesystem::remove_all(ProgressPath(), ignored);
    std::filesystem::remove(ProgressPath().string() + ".corrupt", ignored);
    std::filesystem::remove(Utf8(Game::SaveData::GetPath(S(GameLiterals::LegacyProgressFileName))), ignored);
}

void WriteProgressFile(const std::string& json)
{
    Nakri::Array<uint8_t>* bytes = Game::SaveFileCodec::Encode(S(json.c_str()));
    // The length is passed explicitly, so a zero byte in the encoded data does not cut the file
    // short.
    WriteFileBytes(ProgressPath(), std::string(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetLength()));
}

// The list's own object comes first, then one object per level in list order: a count of 3 gives 4
// objects.
std::vector<CorvaEngine::GameObject*> MakeLevelList(int32_t count, int32_t collectibles)
{
    std::vector<CorvaEngine::GameObject*> made;
    made.push_back(NewGameObject("Levels"));
    auto* list = made.back()->AddComponent<Game::LevelList>();
    list->levels = Game::LevelList::Levels::New();
    for (int32_t i = 0; i < count; ++i)
    {
        made.push_back(NewGameObject("Level"));
        auto* level = made.back()->AddComponent<Game::Level>();
        // The marker is inserted as it stands, with no quotes added. Levels from index
        // `collectibles` on get an empty JSON object.
        const std::string text =
            i < collectibles ? std::string("{") + GameLiterals::CollectibleMarker + ":true}" : std::string("{}");
        level->SetText(S(text.c_str()));
        list->levels->Add(level);
    }
    Game::LevelList::set_Instance(list);
    // Init comes last, when the list is full and already set as the instance.
    list->Init();
    return made;
}

void DestroyObjects(std::vector<CorvaEngine::GameObject*>& objects)
{
    // Objects destroyed earlier are skipped, and the vector is emptied afterwards, so a second
    // call with it does nothing.
    for (CorvaEngine::GameObject* object : objects)
        if (CorvaEngine::Object::IsAlive(object))
            CorvaEngine::Object::DestroyImmediate(object);
    objects.clear();
}

PixToolkit::PixTextMesh* AddTextMesh(CorvaEngine::GameObject* holder)
{
    // The filter and renderer go onto the native object behind the wrapper, before the toolkit
    // component is added. If either is refused the result is null and no text mesh is added.
    auto* native = static_cast<::GameObject*>(GetCachedNativePointer(holder));
    if (AddComponent(*native, &TypeRecords::MeshFilter) == nullptr ||
        AddComponent(*native, &TypeRecords::MeshRenderer) == nullptr)
        return nullptr;
    return holder->AddComponent<PixToolkit::PixTextMesh>();
}

PixToolkit::PixSprite* AddSprite(CorvaEngine::GameObject* holder, PixToolkit::PixSpriteCollectionData* collection)
{
    auto* native = static_cast<::GameObject*>(GetCachedNativePointer(holder));
    if (AddComponent(*native, &TypeRecords::MeshFilter) == nullptr ||
        AddComponent(*native, &TypeRecords::MeshRenderer) == nullptr)
        return nullptr;
    auto* sprite = holder->AddComponent<PixToolkit::PixSprite>();
    sprite->SetSprite(collection, 0);
    return sprite;
}

ModeCounter* NewModeCounter()
{
    return static_cast<ModeCounter*>(ModeCounter::StaticClass()->New());
}

void RegisterGameDataTestClasses(Nakri::ImageBuilder& image)
{
    image.Class<CoroutineHost>().TypeAttributes(Nakri::kTypePublic).Field("done", &CoroutineHost::done);
    image.Class<ModeCounter>().TypeAttributes(Nakri::kTypePublic).Field("count", &ModeCounter::count);
}
void StartLegacyAnimation()
{
    // A function-local static runs its initializer once, on the first call; later calls skip the
    // two hooks.
    static const bool started = []
    {
        ClassImplementation::Find(&TypeRecords::AnimationClip)->initializeHook();
        ClassImplementation::Find(&TypeRecords::Animation)->initializeHook();
        return true;
    }();
    (void)started;
}

// The curve has two keys, at 0 and at length, and the second key's value is 1. The clip's instance
// ID is recorded before the wrapper is returned.
CorvaEngine::AnimationClip* NewUnboundLegacyClip(float length, std::vector<int32_t>& made)
{
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName("Demo");
    clip->m_Legacy = true;
    FloatCurve curve;
    curve.path = "Nothing";
    curve.attribute = "m_Alpha";
    curve.classID = &TypeRecords::SpriteRenderer;
    KeyframeFloat keys[2];
    keys[0].time = 0.0f;
    keys[1].time = length;
    keys[1].value = 1.0f;
    curve.curve.AssignKeys(keys, keys + 2);
    clip->m_FloatCurves.push_back(curve);
    made.push_back(clip->GetInstanceID());
    return static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(clip));
}
} // namespace GameScriptsTests
