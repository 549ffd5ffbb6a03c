/*
 * Builds one shared assets file, then for each scene a scene file and a preload file that point
 * into it. The producers fill a ContentAssets, whose entries are written first; levels and prefabs
 * follow in the same writer, all drawing their file IDs from one running counter. Asset and level
 * names have to be registered before the descriptions' fields are set, and the fields set before
 * prefabs and scenes are written. A failure at any stage empties the result and leaves at least
 * one message.
 */
#include "tools/DataBuilder/ContentBuild.h"

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "tools/DataBuilder/AnimationClipBuilder.h"
#include "tools/DataBuilder/BitmapFontBuilder.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentProcedural.h"
#include "tools/DataBuilder/ContentSprites.h"
#include "tools/DataBuilder/ObjectFields.h"
#include "tools/DataBuilder/SceneDescriptions.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "tools/DataBuilder/SoundWriter.h"
#include "tools/DataBuilder/TextTableBuilder.h"

#include <rapidjson/document.h>

#include <cctype>
#include <filesystem>

namespace
{
// Where the scene load finds a scene's preload list in its sharedassets file.
constexpr int64_t kPreloadDataIdentifier = 1;
const char kLevelsFolder[] = "Levels";

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which bytes outside ASCII
    // become where char is signed; hence the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The producers of content assets, in build order: texts, shaders (the fonts'
// and the procedural materials need them), fonts, sprites and materials,
// procedural materials, sounds.
const std::vector<ContentProducer>& Producers()
{
    static const std::vector<ContentProducer> producers = {
        &BuildTexts,  &BuildShaders,   &BuildFonts, &BuildSprites, &BuildProceduralMaterials,
        &BuildSounds, &BuildAnimations};
    return producers;
}

// Every content asset: a game object with its tree, a script object after
// its script, a text asset as the script writer has it, anything else
// through its own transfer.
bool AddAsset(Object& object, SerializedFileWriter& writer, FileObjects& objects, ScriptObjectWriter& texts,
              int64_t& next, PackedLevels& out)
{
    // FileObjects keeps its own list of what it adds, and Build copies that list into the shared
    // one at the end. So the first three cases leave out.objects alone, while the last has to
    // record its object itself.
    if (GameObject* gameObject = dynamic_cast<GameObject*>(&object))
        return objects.AddTree(*gameObject, next);
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object))
        return objects.AddBehaviour(*behaviour, next);
    if (MonoScript* script = dynamic_cast<MonoScript*>(&object))
    {
        objects.AddScript(*script, next);
        return true;
    }
    out.objects.push_back({"", object.GetInstanceID(), next});
    if (TextAsset* text = dynamic_cast<TextAsset*>(&object))
        texts.AddTextAsset(*text, next++);
    else
        writer.AddObject(object, next++);
    return true;
}

// A scene: its objects, referring to the shared file's objects (its own
// script assets aside, which every file carries), and its render settings.
bool WriteScene(const SceneDescriptions::Scene& scene, const PackedLevels& shared, BuildObjects& made,
                std::vector<uint8_t>& out)
{
    SerializedFileWriter writer;
    const int32_t resources = writer.AddExternal(kLevelResourcesFile);
    // Maps the instance ID of a shared object to its place in the shared file, so that a reference
    // from the scene becomes that external file plus the ID there.
    for (const PackedLevels::Resource& object : shared.objects)
        if (dynamic_cast<MonoScript*>(GetObjectTable()->Find(object.instanceID)) == nullptr)
            writer.AddExternalObject(object.instanceID, resources, object.localIdentifier);
    FileObjects objects(writer);
    // IDs start over at 1 in this file: ID 1 here and ID 1 in the shared file are different
    // objects, told apart by the file index of the reference.
    int64_t next = 1;
    if (!objects.AddObjects(scene.objects, next))
        return false;
    RenderSettings* settings = made.New<RenderSettings>();
    if (settings == nullptr)
        return false;
    writer.AddObject(*settings, next++);
    return writer.WriteToMemory(out);
}

// The scene's preload list (its sharedassets file, which the scene load
// reads first): the shared file's scripts, so that a scripted object of
// the shared file that the scene refers to finds its script already loaded
// when it is read.
bool WriteScenePreload(const PackedLevels& shared, BuildObjects& made, std::vector<uint8_t>& out)
{
    SerializedFileWriter writer;
    const int32_t resources = writer.AddExternal(kLevelResourcesFile);
    PreloadData* preload = made.New<PreloadData>();
    if (preload == nullptr)
        return false;
    for (const PackedLevels::Resource& object : shared.objects)
        if (dynamic_cast<MonoScript*>(GetObjectTable()->Find(object.instanceID)) != nullptr)
        {
            // The preload list holds a reference and not the script itself, so this writer too
            // must know where in the shared file the script lies.
            writer.AddExternalObject(object.instanceID, resources, object.localIdentifier);
            preload->GetAssets().push_back(PPtr<Object>(object.instanceID));
        }
    writer.AddObject(*preload, kPreloadDataIdentifier);
    return writer.WriteToMemory(out);
}

// Runs the stages in order and stops at the first that fails, when out may be half filled;
// BuildContent clears it then.
bool Build(const std::string& contentFolder, TagManager& tags, BuildObjects& made, BuiltContent& out,
           std::vector<std::string>& errors, const std::vector<ContentProducer>& producers)
{
    ContentAssets assets;
    for (ContentProducer produce : producers)
        if (!produce(contentFolder, made, assets, errors))
            return false;

    SerializedFileWriter writer;
    FileObjects objects(writer);
    ScriptObjectWriter texts(writer);
    int64_t next = 1;
    PackedLevels& shared = out.resources;
    for (const ContentAssets::Entry& entry : assets.GetEntries())
    {
        const int64_t first = next;
        // The bytes decide, not the class ID: an entry without raw bytes is written from its
        // object.
        if (!entry.rawData.empty())
        {
            // The stand-in's references resolve to the bytes written here.
            shared.objects.push_back({"", entry.object->GetInstanceID(), next});
            writer.AddRawObject(next++, entry.rawClassID, entry.rawData, entry.rawTree);
            // Index 0 stands for the file being written, and first is the ID the raw bytes took,
            // as next has already moved on.
            writer.AddExternalObject(entry.object->GetInstanceID(), 0, first);
        }
        else if (!AddAsset(*entry.object, writer, objects, texts, next, shared))
        {
            errors.push_back(entry.name + ": the asset could not be written");
            return false;
        }
        if (!entry.resourcePath.empty())
        {
            // A script object comes after its script when that is new to the file.
            int64_t identifier = first;
            // If first is 12 and the script is new, the script takes 12 and its object 13, so the
            // path must lead to 13. Objects that FileObjects did not add are not in this list and
            // keep first.
            for (const auto& [instanceID, localIdentifier] : objects.GetAdded())
                if (instanceID == entry.object->GetInstanceID())
                    identifier = localIdentifier;
            shared.resources.push_back({Lower(entry.resourcePath), entry.object->GetInstanceID(), identifier});
        }
    }
    const std::string levels = contentFolder + "/" + kLevelsFolder;
    std::error_code error;
    // With the error code argument a failing check does not throw; it gives false and is reported
    // as a missing list.
    if (!std::filesystem::exists(levels + "/" + kLevelListSource, error))
    {
        errors.push_back(std::string(kLevelsFolder) + "/" + kLevelListSource +
                         ": missing: the game needs a level list");
        return false;
    }
    // The descriptions' objects first: a level entry may name a prefab.
    SceneDescriptions descriptions;
    if (!descriptions.Read(contentFolder, RequiredSceneNames(), tags, made, errors))
        return false;
    // Collected apart from errors so that just the packer's messages get the folder prefix:
    // "Title.json: ..." becomes "Levels/Title.json: ...", while one that already starts with the
    // levels path stays as it is.
    std::vector<std::string> levelErrors;
    if (!PackLevelsInto(levels, made, writer, objects, next, shared, levelErrors, descriptions.SharedResolver(assets)))
    {
        // The packer names files of its folder; the content's errors name them from the content folder.
        for (const std::string& error : levelErrors)
            errors.push_back(error.rfind(levels, 0) == 0 ? error : std::string(kLevelsFolder) + "/" + error);
        return false;
    }
    // A scene may name a level by its file ("@Levels/Title"): the title
    // plays one behind it.
    for (const std::string& levelFile : shared.levels)
        for (const PackedLevels::Resource& resource : shared.resources)
            if (resource.path == Lower(kLevelResourcePrefix + levelFile))
                if (Object* level = GetObjectTable()->Find(resource.instanceID))
                    assets.AddWritten(std::string(GameLiterals::LevelAssetPrefix) + levelFile, *level);

    // Runs once assets and levels can be found by name, and before the prefabs and scenes are
    // written, so that their files carry the values set here.
    if (!descriptions.SetAllFields(assets, errors))
        return false;
    for (const SceneDescriptions::Prefab& prefab : descriptions.GetPrefabs())
    {
        // The root takes the first ID of its tree, so the value of next before the call is what
        // the resource path has to point to.
        const int64_t first = next;
        if (!objects.AddTree(*prefab.root, next))
        {
            errors.push_back("Prefabs/" + prefab.name + ".json: the prefab could not be written");
            return false;
        }
        if (!prefab.resourcePath.empty())
            shared.resources.push_back({prefab.resourcePath, prefab.root->GetInstanceID(), first});
    }
    // Waits until the last prefab is added: the scene files take their external references from
    // shared.objects, and an object added to FileObjects later would be missing there.
    for (const auto& [instanceID, localIdentifier] : objects.GetAdded())
        shared.objects.push_back({"", instanceID, localIdentifier});
    if (!writer.WriteToMemory(shared.file))
    {
        errors.push_back(std::string(kLevelResourcesFile) + ": could not be written");
        return false;
    }
    out.stream = assets.GetStream();
    for (const SceneDescriptions::Scene& scene : descriptions.GetScenes())
    {
        out.scenes.push_back({scene.name, {}, {}});
        // Both writers read the finished shared list; if the scene fails, its preload file is not
        // attempted.
        if (!WriteScene(scene, shared, made, out.scenes.back().file) ||
            !WriteScenePreload(shared, made, out.scenes.back().preload))
        {
            errors.push_back("Scenes/" + scene.name + ".json: the scene could not be written");
            return false;
        }
    }
    return true;
}
} // namespace

const std::vector<ContentProducer>& GameContentProducers()
{
    return Producers();
}

// Describes the layers as JSON and applies them through the field setter, in the order Default,
// foreground, screen flash, with the unique IDs 0, 1 and 2.
bool SetGameSortingLayers(TagManager& tags, std::vector<std::string>& errors)
{
    const char* const layers[] = {GameLiterals::ForegroundSortingLayer, GameLiterals::ScreenFlashSortingLayer};
    rapidjson::Document fields(rapidjson::kObjectType);
    rapidjson::Value list(rapidjson::kArrayType);
    auto add = [&](const char* name, uint32_t uniqueID)
    {
        rapidjson::Value layer(rapidjson::kObjectType);
        // StringRef keeps the pointer without copying the text, so a name passed to add must
        // outlive the document.
        layer.AddMember("name", rapidjson::StringRef(name), fields.GetAllocator());
        layer.AddMember("uniqueID", uniqueID, fields.GetAllocator());
        list.PushBack(layer, fields.GetAllocator());
    };
    add("Default", 0);
    uint32_t uniqueID = 0;
    for (const char* name : layers)
        add(name, ++uniqueID);
    // RapidJSON moves the value and leaves list null, so every layer has to be added before this.
    fields.AddMember("m_SortingLayers", list, fields.GetAllocator());
    ObjectFieldSetter setter(
        [](const std::string&, const std::string&, std::string& reason)
        {
            reason = "the settings hold no references";
            return 0;
        });
    std::string error;
    if (setter.Set(tags, fields, error))
        return true;
    errors.push_back("game settings: TagManager." + error);
    return false;
}

std::vector<std::string> RequiredSceneNames()
{
    return {GameLiterals::StartSceneName, GameLiterals::MenuSceneName, GameLiterals::GameSceneName,
            GameLiterals::CreditsSceneName};
}

// All or nothing: the caller gets either the complete content or an empty BuiltContent with at
// least one new message.
bool BuildContent(const std::string& contentFolder, TagManager& tags, BuildObjects& made, BuiltContent& out,
                  std::vector<std::string>& errors, const std::vector<ContentProducer>& producers)
{
    out = BuiltContent();
    // The caller's list may already hold messages, so only growth counts. With 2 on entry, a stage
    // that returns true but adds a third still makes the build fail.
    const size_t errorCount = errors.size();
    const bool built = Build(contentFolder, tags, made, out, errors, producers) && errors.size() == errorCount;
    if (!built)
    {
        out = BuiltContent();
        // Covers a stage that returned false without saying why, such as a producer that added no
        // message.
        if (errors.size() == errorCount)
            errors.push_back(contentFolder + ": the content could not be built");
    }
    return built;
}
