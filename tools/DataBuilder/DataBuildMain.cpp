// corva-databuild --game <output Data folder> [<content folder>] builds the
// game from its content folder (by default Content/; see ContentBuild.h)
// into the Data folder. corva-databuild --list-levels <Data folder> reads
// built data back and prints its level list: index, tab, level file, and
// for a level excluded from the game's progress (the title's background)
// a tab and "excluded".
//
// corva-databuild <output Data folder> [<level folder>]: builds the main
// job's data, the
// global managers ("globalgamemanagers") with their shared assets
// ("globalgamemanagers.assets") and two scenes ("level0", "level1"), and packs
// them into the player data archive "data.corva3d" in the folder. Each scene
// has its shared-assets file ("sharedassets0.assets" with an audio clip whose
// sound lies in "sharedassets0.resource", "sharedassets1.assets" with a 2D
// physics material), whose preload list names those assets. The first scene
// carries the script assets of its script components. The levels of the
// level folder (by default Content/Levels, when it holds a level list) are
// packed into "resources.assets", the level list and each level prefab
// named in the resources; each level written is printed.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "tools/DataBuilder/ArchiveWriter.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"
#include "tools/DataBuilder/ContentSprites.h"
#include "tools/DataBuilder/FontWriter.h"
#include "tools/DataBuilder/GUISkinWriter.h"
#include "tools/DataBuilder/GameKitDescriptionsWriter.h"
#include "tools/DataBuilder/LevelPacker.h"
#include "tools/DataBuilder/MeshWriter.h"
#include "tools/DataBuilder/ObjectFields.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "tools/DataBuilder/SplashLogoWriter.h"
#include "tools/DataBuilder/SpriteMaterialWriter.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <unistd.h>

namespace
{
// The main job's scenes: build index 0 ("level0") and 1 ("level1").
const char kFirstScenePath[] = "Assets/Scenes/Main.corva";
const char kSecondScenePath[] = "Assets/Scenes/Second.corva";
// Each shared-assets file lists what its scene preloads at this identifier.
constexpr int64_t kPreloadDataIdentifier = 1;
constexpr int64_t kFootstepClipIdentifier = 2;
constexpr int64_t kSlipperyMaterialIdentifier = 2;

// The first tag number that the tag manager stores in the file.
constexpr uint16_t kWallTag = TagManager::kFirstUserTag;
constexpr uint16_t kPlayerTag = 6;
// The first user layer.
constexpr uint32_t kBlockLayer = 8;

// Objects made here only to be written; destroyed before the engine stops.
BuildObjects g_Made;

template <class T> T* NewObject()
{
    return g_Made.New<T>();
}

GameObject* NewGameObject(const char* name, const char* transformClass, Transform* parent, const Vector3f& position)
{
    return g_Made.NewGameObject(name, transformClass, parent, position);
}

MonoBehaviour* AddSceneScript(GameObject& gameObject, const char* className)
{
    return g_Made.AddSceneScript(gameObject, className);
}

void AddWithComponents(SerializedFileWriter& writer, GameObject& gameObject, int64_t& nextIdentifier)
{
    writer.AddObject(gameObject, nextIdentifier++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        writer.AddObject(gameObject.GetComponentAtIndex(i), nextIdentifier++);
}

// The running engine's version number: the text before the build revision.
core::string EngineVersionNumber()
{
    const char* version = GetCorvaVersion();
    const char* space = std::strchr(version, ' ');
    return space != nullptr ? core::string(version, static_cast<size_t>(space - version)) : core::string(version);
}

// The project's default physic material, a shared asset of the managers.
constexpr int64_t kDefaultPhysicMaterialIdentifier = 2;
const char kGlobalGameManagerAssetsFile[] = "globalgamemanagers.assets";

PhysicMaterial* NewDefaultPhysicMaterial()
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    if (material == nullptr)
        return nullptr;
    material->SetName("Default Material");
    material->dynamicFriction = 0.5f;
    material->staticFriction = 0.5f;
    material->bounciness = 0.1f;
    return material;
}

// The script mapper makes every built-in shader findable by name: each is
// named through a stand-in shader that carries the reference to its place in
// the built-in resources.
ScriptMapper* NewScriptMapper(SerializedFileWriter& writer, int32_t builtins, const std::vector<WrittenShader>& shaders)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    if (mapper == nullptr)
        return nullptr;
    for (const WrittenShader& shader : shaders)
    {
        Shader* reference = NewObject<Shader>();
        if (reference == nullptr)
            return nullptr;
        writer.AddExternalObject(reference->GetInstanceID(), builtins, shader.identifier);
        mapper->AddShader(*reference, core::string(shader.name.c_str()));
    }
    return mapper;
}

// A built-in feature's setting: the built-in shader of that name, on.
bool SetBuiltinShaderSetting(BuiltinShaderSettings& setting, const ScriptMapper& mapper, const char* name)
{
    Shader* shader = mapper.FindShaderInMap(core::string(name));
    if (shader == nullptr)
    {
        std::fprintf(stderr, "corva-databuild: the built-in shader %s is missing\n", name);
        return false;
    }
    setting.m_Shader.instanceID = shader->GetInstanceID();
    setting.m_Mode = 1;
    return true;
}

// Every global manager this build has a class for.
struct GameManagers
{
    PlayerSettings* settings = nullptr;
    InputManager* input = nullptr;
    TagManager* tags = nullptr;
    AudioManager* audio = nullptr;
    GraphicsSettings* graphics = nullptr;
    TimeManager* time = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
    BuildSettings* build = nullptr;
    QualitySettings* quality = nullptr;
    ResourceManager* resources = nullptr;
    Physics2DSettings* physics2D = nullptr;
    RuntimeInitializeOnLoadManager* initializeOnLoad = nullptr;
    PhysicsManager* physics = nullptr;
    MonoManager* scripts = nullptr;
};

// The managers with the project's settings; the game's assembly is opened,
// so that script components made afterwards get their classes.
bool MakeGameManagers(GameManagers& m, PhysicMaterial& defaultPhysicMaterial)
{
    m.settings = NewObject<PlayerSettings>();
    m.input = NewObject<InputManager>();
    m.tags = NewObject<TagManager>();
    m.audio = NewObject<AudioManager>();
    m.graphics = NewObject<GraphicsSettings>();
    m.time = NewObject<TimeManager>();
    m.delayedCalls = NewObject<DelayedCallManager>();
    m.build = NewObject<BuildSettings>();
    m.quality = NewObject<QualitySettings>();
    m.resources = NewObject<ResourceManager>();
    m.physics2D = NewObject<Physics2DSettings>();
    m.initializeOnLoad = NewObject<RuntimeInitializeOnLoadManager>();
    m.physics = NewObject<PhysicsManager>();
    m.scripts = NewObject<MonoManager>();
    if (m.settings == nullptr || m.input == nullptr || m.tags == nullptr || m.audio == nullptr ||
        m.graphics == nullptr || m.time == nullptr || m.delayedCalls == nullptr || m.build == nullptr ||
        m.quality == nullptr || m.resources == nullptr || m.physics2D == nullptr || m.initializeOnLoad == nullptr ||
        m.physics == nullptr || m.scripts == nullptr)
        return false;
    m.physics->m_DefaultMaterial = &defaultPhysicMaterial;
    // The engine assembly first: raised engine exceptions take image 0.
    m.scripts->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    m.scripts->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    // Opened here too, so that the scenes' script components get their classes.
    m.scripts->AfterLoad(0);
    m.tags->RegisterDefaultTag(kWallTag, core::string("Wall"));
    // The game's path movers (its crushers) tag themselves and move onto the block layer for their sound check;
    // rays and the crush check look both up by name. Walls stay on the default layer.
    static_assert(std::string_view(GameLiterals::CrusherTag) == GameLiterals::PathMoverTag);
    m.tags->RegisterDefaultTag(kWallTag + 1, core::string(GameLiterals::PathMoverTag));
    m.tags->RegisterDefaultLayer(kBlockLayer, core::string(GameLiterals::BlockLayerName));
    m.settings->companyName = "Corva";
    m.settings->productName = "Echo";
    // The game's audio mixes with other applications' and never records.
    m.settings->muteOtherAudioSources = false;
    m.settings->prepareIOSForRecording = false;
    m.settings->forceIOSSpeakersWhenRecording = false;
    m.build->m_Version = EngineVersionNumber();
    m.build->isDebugBuild = false;
    // The six default quality levels, "Ultra" current.
    m.quality->Reset();
    // OpenGL ES 3, then 2.
    m.build->m_GraphicsAPIs.push_back(11);
    m.build->m_GraphicsAPIs.push_back(8);
    return true;
}

// The game's own settings beyond the managers' defaults: the listener's
// 1/50 s fixed step, set by field name, the sorting layers, and a display
// without depth and stencil buffers.
bool SetGameSettings(GameManagers& m, std::vector<std::string>& errors)
{
    // The game draws in 2D: no shader of its content writes depth or tests
    // stencil, so the display goes without those buffers (a software
    // rasterizer would clear and test them for nothing every frame).
    m.settings->disableDepthAndStencilBuffers = true;
    rapidjson::Document time(rapidjson::kObjectType);
    time.AddMember("Fixed Timestep", 0.02, time.GetAllocator());
    ObjectFieldSetter setter(
        [](const std::string&, const std::string&, std::string& reason)
        {
            reason = "the settings hold no references";
            return 0;
        });
    std::string error;
    if (!setter.Set(*m.time, time, error))
    {
        errors.push_back("game settings: TimeManager." + error);
        return false;
    }
    return SetGameSortingLayers(*m.tags, errors);
}

// The managers at local file ID slot + 1 (in ascending order, as the file's
// object table must be), with the scenes in build order and the resources
// of the shared resources file.
bool WriteGlobalGameManagers(std::vector<uint8_t>& out, GameManagers& m, PhysicMaterial& defaultPhysicMaterial,
                             const std::vector<WrittenShader>& shaders, Material& spritesDefaultMaterial,
                             const std::vector<std::string>& scenePaths, const PackedLevels& levels)
{
    for (const std::string& path : scenePaths)
        m.build->scenes.push_back(core::string(path.c_str()));
    SerializedFileWriter writer;
    const int32_t builtins = writer.AddExternal(BuiltinResourceManager::kResourcePath);
    ScriptMapper* mapper = NewScriptMapper(writer, builtins, shaders);
    if (mapper == nullptr)
        return false;
    if (!SetBuiltinShaderSetting(m.graphics->m_DepthNormals, *mapper, "Hidden/Internal-DepthNormalsTexture") ||
        !SetBuiltinShaderSetting(m.graphics->m_ScreenSpaceShadows, *mapper, "Hidden/Internal-ScreenSpaceShadows"))
        return false;
    if (!SetBuiltinShaderSetting(m.graphics->m_DeferredReflections, *mapper, "Hidden/Internal-DeferredReflections") ||
        !SetBuiltinShaderSetting(m.graphics->m_LegacyDeferred, *mapper, "Hidden/Internal-PrePassLighting"))
        return false;
    if (!SetBuiltinShaderSetting(m.graphics->m_Deferred, *mapper, "Hidden/Internal-DeferredShading") ||
        !SetBuiltinShaderSetting(m.graphics->m_MotionVectors, *mapper, "Hidden/Internal-MotionVectors"))
        return false;
    if (!SetBuiltinShaderSetting(m.graphics->m_LightHalo, *mapper, "Hidden/Internal-Halo") ||
        !SetBuiltinShaderSetting(m.graphics->m_LensFlare, *mapper, "Hidden/Internal-Flare"))
        return false;
    m.graphics->m_SpritesDefaultMaterial.instanceID = spritesDefaultMaterial.GetInstanceID();
    writer.AddExternalObject(spritesDefaultMaterial.GetInstanceID(), builtins, kSpritesDefaultMaterialIdentifier);
    writer.AddObject(*m.settings, kManagerPlayerSettings + 1);
    writer.AddObject(*m.input, kManagerInputManager + 1);
    writer.AddObject(*m.tags, kManagerTagManager + 1);
    writer.AddObject(*m.audio, kManagerAudioManager + 1);
    writer.AddObject(*mapper, kManagerScriptMapper + 1);
    writer.AddObject(*m.scripts, kManagerMonoManager + 1);
    writer.AddObject(*m.graphics, kManagerGraphicsSettings + 1);
    writer.AddObject(*m.time, kManagerTimeManager + 1);
    writer.AddObject(*m.delayedCalls, kManagerDelayedCallManager + 1);
    writer.AddObject(*m.physics, kManagerPhysicsManager + 1);
    writer.AddObject(*m.build, kManagerBuildSettings + 1);
    writer.AddObject(*m.quality, kManagerQualitySettings + 1);
    // Keys are lower case: a stored capital is never found.
    writer.AddObject(*m.resources, kManagerResourceManager + 1);
    writer.AddObject(*m.physics2D, kManagerPhysics2DSettings + 1);
    writer.AddObject(*m.initializeOnLoad, kManagerRuntimeInitializeOnLoadManager + 1);
    const int32_t assets = writer.AddExternal(kGlobalGameManagerAssetsFile);
    writer.AddExternalObject(defaultPhysicMaterial.GetInstanceID(), assets, kDefaultPhysicMaterialIdentifier);
    if (!levels.resources.empty())
    {
        // Each resource loads the whole resources file first, scripts before
        // the components that use them.
        const int32_t levelFile = writer.AddExternal(kLevelResourcesFile);
        for (const PackedLevels::Resource& object : levels.objects)
            writer.AddExternalObject(object.instanceID, levelFile, object.localIdentifier);
        for (const PackedLevels::Resource& resource : levels.resources)
        {
            m.resources->GetContainer().insert(
                {core::string(resource.path.c_str()), PPtr<Object>(resource.instanceID)});
            ResourceManager_Dependency record;
            record.m_Object = PPtr<Object>(resource.instanceID);
            for (const PackedLevels::Resource& object : levels.objects)
                record.m_Dependencies.push_back(PPtr<Object>(object.instanceID));
            m.resources->GetDependentAssets().push_back(record);
        }
    }
    return writer.WriteToMemory(out);
}

// The managers' shared assets: the list of what to preload, which is empty,
// and the default physic material.
bool WriteGlobalGameManagerAssets(std::vector<uint8_t>& out, PhysicMaterial& defaultPhysicMaterial)
{
    PreloadData* preload = NewObject<PreloadData>();
    if (preload == nullptr)
        return false;
    SerializedFileWriter writer;
    writer.AddObject(*preload, 1);
    writer.AddObject(defaultPhysicMaterial, kDefaultPhysicMaterialIdentifier);
    return writer.WriteToMemory(out);
}

// A 16-bit PCM WAV's channels, rate and frame count; false for anything else.
bool ReadWavFormat(const std::vector<uint8_t>& wav, int& channels, int& rate, int& bits, uint32_t& frames)
{
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(wav[at] | (wav[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return false;
    channels = 0;
    for (size_t at = 12; at + 8 <= wav.size();)
    {
        const uint32_t size = u32(at + 4);
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 24 <= wav.size())
        {
            channels = static_cast<int>(u16(at + 10));
            rate = static_cast<int>(u32(at + 12));
            bits = static_cast<int>(u16(at + 22));
        }
        else if (std::memcmp(wav.data() + at, "data", 4) == 0 && channels > 0 && bits > 0)
        {
            frames = size / static_cast<uint32_t>(channels * (bits / 8));
            return rate > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// The footstep sound authored in Content: a clip loaded with its file,
// decompressed on load, whose bytes sit at the start of the resource stream.
bool WriteSharedAssets(std::vector<uint8_t>& out, std::vector<uint8_t>& resource)
{
    const std::string source = std::string(CORVA_CONTENT_PATH) + "/Sounds/Footstep.wav";
    std::ifstream file(source, std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int channels = 0, rate = 0, bits = 0;
    uint32_t frames = 0;
    if (!ReadWavFormat(wav, channels, rate, bits, frames))
    {
        std::fprintf(stderr, "corva-databuild: %s is not a PCM WAV file\n", source.c_str());
        return false;
    }
    AudioClip* clip = NewObject<AudioClip>();
    if (clip == nullptr)
        return false;
    clip->SetName("Footstep");
    clip->m_Channels = channels;
    clip->m_Frequency = rate;
    clip->m_BitsPerSample = bits;
    clip->m_Length = static_cast<float>(frames) / static_cast<float>(rate);
    clip->m_LoadType = 0;
    clip->m_PreloadAudioData = true;
    clip->m_Resource.m_Source = "sharedassets0.resource";
    clip->m_Resource.m_Offset = resource.size();
    clip->m_Resource.m_Size = wav.size();
    resource.insert(resource.end(), wav.begin(), wav.end());
    PreloadData* preload = NewObject<PreloadData>();
    if (preload == nullptr)
        return false;
    preload->GetAssets().push_back(PPtr<Object>(clip));
    SerializedFileWriter writer;
    writer.AddObject(*preload, kPreloadDataIdentifier);
    writer.AddObject(*clip, kFootstepClipIdentifier);
    return writer.WriteToMemory(out);
}

// The second scene's shared asset, which its preload list names: the
// material of its beacon's collider.
bool WriteSecondSharedAssets(std::vector<uint8_t>& out, PhysicsMaterial2D& slippery)
{
    PreloadData* preload = NewObject<PreloadData>();
    if (preload == nullptr)
        return false;
    preload->GetAssets().push_back(PPtr<Object>(&slippery));
    SerializedFileWriter writer;
    writer.AddObject(*preload, kPreloadDataIdentifier);
    writer.AddObject(slippery, kSlipperyMaterialIdentifier);
    return writer.WriteToMemory(out);
}

// Beacon (a static 2D box collider of the shared material "Slippery")
//   Glow
// Every scene carries its render settings and its lightmap settings (no
// lightmaps), with their defaults.
bool AddSceneSettings(SerializedFileWriter& writer, int64_t& nextIdentifier)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    LightmapSettings* lightmaps = NewObject<LightmapSettings>();
    if (settings == nullptr || lightmaps == nullptr)
        return false;
    writer.AddObject(*settings, nextIdentifier++);
    writer.AddObject(*lightmaps, nextIdentifier++);
    return true;
}

bool WriteSecondLevel(std::vector<uint8_t>& out, PhysicsMaterial2D& slippery)
{
    GameObject* beacon = NewGameObject("Beacon", "Transform", nullptr, Vector3f(0.0f, 2.0f, 0.0f));
    if (beacon == nullptr)
        return false;
    GameObject* glow = NewGameObject("Glow", "Transform", beacon->GetTransformPtr(), Vector3f(0.0f, 1.0f, 0.0f));
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*beacon, &TypeRecords::BoxCollider2D));
    if (glow == nullptr || box == nullptr)
        return false;
    box->SetSharedMaterial(slippery.GetInstanceID());
    SerializedFileWriter writer;
    writer.AddExternalObject(slippery.GetInstanceID(), writer.AddExternal("sharedassets1.assets"),
                             kSlipperyMaterialIdentifier);
    int64_t nextIdentifier = 1;
    for (GameObject* gameObject : {beacon, glow})
        AddWithComponents(writer, *gameObject, nextIdentifier);
    if (!AddSceneSettings(writer, nextIdentifier))
        return false;
    return writer.WriteToMemory(out);
}

// Crate (a 3D box with a body, dropped from y = 1.5)
// Slab (a static box collider whose top is at y = 0)
bool AddFallingCrate(SerializedFileWriter& writer, int64_t& nextIdentifier)
{
    GameObject* floor = NewGameObject("Slab", "Transform", nullptr, Vector3f(-10.0f, -0.5f, 0.0f));
    GameObject* crate = NewGameObject("Crate", "Transform", nullptr, Vector3f(-10.0f, 1.5f, 0.0f));
    if (floor == nullptr || crate == nullptr)
        return false;
    BoxCollider* ground = static_cast<BoxCollider*>(AddComponent(*floor, &TypeRecords::BoxCollider));
    if (ground == nullptr || AddComponent(*crate, &TypeRecords::BoxCollider) == nullptr ||
        AddComponent(*crate, &TypeRecords::Rigidbody) == nullptr)
        return false;
    ground->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    AddWithComponents(writer, *crate, nextIdentifier);
    AddWithComponents(writer, *floor, nextIdentifier);
    return true;
}

// The player hears (an AudioListener) the lantern, whose AudioSource plays
// the footstep clip of the shared assets on awake, looping. The clip is
// written later, so a stand-in clip carries the reference to its place there;
// the stand-in, or null.
AudioClip* AddSceneAudio(SerializedFileWriter& writer, GameObject& player, GameObject& lantern)
{
    AudioClip* clipReference = NewObject<AudioClip>();
    if (clipReference == nullptr || AddComponent(player, &TypeRecords::AudioListener) == nullptr)
        return nullptr;
    AudioSource* source = static_cast<AudioSource*>(AddComponent(lantern, &TypeRecords::AudioSource));
    if (source == nullptr)
        return nullptr;
    source->m_AudioClip = PPtr<AudioClip>(clipReference);
    source->m_PlayOnAwake = true;
    source->m_Loop = true;
    source->SetSpatialBlend(1.0f);
    writer.AddExternalObject(clipReference->GetInstanceID(), writer.AddExternal("sharedassets0.assets"),
                             kFootstepClipIdentifier);
    return clipReference;
}

// Chime: a source of the footstep clip that stays silent on awake, and the
// script that plays the clip once through the scripting API at the start.
GameObject* NewChime(AudioClip& clipReference)
{
    GameObject* chime = NewGameObject("Chime", "Transform", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource* source =
        chime != nullptr ? static_cast<AudioSource*>(AddComponent(*chime, &TypeRecords::AudioSource)) : nullptr;
    if (source == nullptr)
        return nullptr;
    source->m_AudioClip = PPtr<AudioClip>(&clipReference);
    source->m_PlayOnAwake = false;
    if (AddSceneScript(*chime, "PlayClipOnce") == nullptr)
        return nullptr;
    return chime;
}

// Slider: a script that tweens its position 4 units along x at the start.
GameObject* NewSlider()
{
    GameObject* slider = NewGameObject("Slider", "Transform", nullptr, Vector3f(0.0f, 1.0f, 0.0f));
    if (slider == nullptr || AddSceneScript(*slider, "SlideOnStart") == nullptr)
        return nullptr;
    return slider;
}

// The floor the faller lands on: a static 4 x 1 box collider whose top is at
// y = 4, low enough under the faller for its bounces to die out in the run.
GameObject* NewFloor()
{
    GameObject* floor = NewGameObject("Floor", "Transform", nullptr, Vector3f(0.0f, 3.5f, 0.0f));
    BoxCollider2D* box =
        floor != nullptr ? static_cast<BoxCollider2D*>(AddComponent(*floor, &TypeRecords::BoxCollider2D)) : nullptr;
    if (box == nullptr)
        return nullptr;
    box->SetSize(Vector2f(4.0f, 1.0f));
    return floor;
}

// The faller's own 1 x 1 box.
bool AddFallerCollider(GameObject& faller)
{
    return AddComponent(faller, &TypeRecords::BoxCollider2D) != nullptr;
}

// World
//   Player (turned a quarter round the y axis)
//     Lantern
//   Wall
// HUD (a rect transform)
// Faller (a 2D body that falls from y = 5, with its own material)
// Floor (a static 2D box collider the faller comes to rest on)
// Crate, Slab (the 3D box on its slab)
// Chime (a source and a script that plays its clip once)
// Slider (a script that tweens its position)
bool WriteLevel(std::vector<uint8_t>& out)
{
    GameObject* world = NewGameObject("World", "Transform", nullptr, Vector3f(10.0f, 0.0f, 0.0f));
    if (world == nullptr)
        return false;
    GameObject* player = NewGameObject("Player", "Transform", world->GetTransformPtr(), Vector3f(2.0f, 0.0f, 1.0f));
    if (player == nullptr)
        return false;
    player->SetTag(kPlayerTag);
    player->GetTransformPtr()->SetLocalRotation(
        QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), std::numbers::pi_v<float> / 2.0f));
    GameObject* lantern = NewGameObject("Lantern", "Transform", player->GetTransformPtr(), Vector3f(1.0f, 1.5f, 0.0f));
    GameObject* wall = NewGameObject("Wall", "Transform", world->GetTransformPtr(), Vector3f(-3.0f, 0.0f, 4.0f));
    GameObject* hud = NewGameObject("HUD", "RectTransform", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    if (lantern == nullptr || wall == nullptr || hud == nullptr)
        return false;
    wall->SetTag(kWallTag);
    UI::RectTransform* rect = dynamic_cast<UI::RectTransform*>(hud->GetTransformPtr());
    if (rect == nullptr)
        return false;
    rect->SetSizeDelta(Vector2f(320.0f, 180.0f));
    rect->SetAnchoredPosition(Vector2f(160.0f, 90.0f));

    GameObject* faller = NewGameObject("Faller", "Transform", nullptr, Vector3f(0.0f, 5.0f, 0.0f));
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>();
    if (faller == nullptr || material == nullptr)
        return false;
    material->SetName("Bouncy");
    material->SetBounciness(0.5f);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(*faller, &TypeRecords::Rigidbody2D));
    if (body == nullptr)
        return false;
    body->SetMaterial(PPtr<PhysicsMaterial2D>(material));
    if (!AddFallerCollider(*faller))
        return false;
    GameObject* floor = NewFloor();
    if (floor == nullptr)
        return false;

    SerializedFileWriter writer;
    AudioClip* clipReference = AddSceneAudio(writer, *player, *lantern);
    GameObject* chime = clipReference != nullptr ? NewChime(*clipReference) : nullptr;
    GameObject* slider = NewSlider();
    if (chime == nullptr || slider == nullptr)
        return false;
    FileObjects objects(writer);
    int64_t nextIdentifier = 1;
    for (GameObject* gameObject : {world, player, lantern, wall, hud, faller})
        AddWithComponents(writer, *gameObject, nextIdentifier);
    AddWithComponents(writer, *floor, nextIdentifier);
    writer.AddObject(*material, nextIdentifier++);
    if (!AddFallingCrate(writer, nextIdentifier) || !AddSceneSettings(writer, nextIdentifier))
        return false;
    // The roots with script components come last.
    for (GameObject* gameObject : {chime, slider})
        if (!objects.AddWithComponents(*gameObject, nextIdentifier))
            return false;
    return writer.WriteToMemory(out);
}

// The built-in resources file: of the objects the engine looks for in it,
// those whose classes this build has, at their fixed local file IDs.
bool WriteBuiltinResources(std::vector<uint8_t>& out, const std::vector<WrittenShader>& shaders,
                           Material& spritesDefaultMaterial)
{
    Texture2D* splashTexture = nullptr;
    Sprite* splash = nullptr;
    if (!MakeSplashLogo(SplashLogoImagePath(CORVA_CONTENT_PATH), splashTexture, splash))
    {
        std::fprintf(stderr, "corva-databuild: cannot read the splash logo %s\n",
                     SplashLogoImagePath(CORVA_CONTENT_PATH).c_str());
        return false;
    }
    // The file's objects in the order of their identifiers, which readers
    // look them up by.
    std::vector<std::pair<int64_t, Mesh*>> meshes = MakeBuiltinMeshes();
    for (const auto& volume : MakeLightVolumeMeshes())
        meshes.push_back(volume);
    std::sort(meshes.begin(), meshes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr int64_t kSoftCookieIdentifier = 10001;
    Texture2D* cookie = MakeSoftCookieTexture();
    if (cookie == nullptr)
    {
        for (const auto& entry : meshes)
            DestroySingleObject(entry.second);
        DestroySingleObject(splash);
        DestroySingleObject(splashTexture);
        return false;
    }
    SerializedFileWriter writer;
    for (const WrittenShader& shader : shaders)
        writer.AddRawObject(shader.identifier, kShaderClassID, shader.output.data, shader.output.tree);
    writer.AddObject(*cookie, kSoftCookieIdentifier);
    // The material's shader is the one written raw into this file.
    if (const Shader* spriteShader = spritesDefaultMaterial.GetShader())
        writer.AddExternalObject(spriteShader->GetInstanceID(), 0, kSpritesDefaultShaderIdentifier);
    writer.AddObject(spritesDefaultMaterial, kSpritesDefaultMaterialIdentifier);
    for (const auto& [identifier, mesh] : meshes)
        writer.AddObject(*mesh, identifier);
    writer.AddObject(*splashTexture, kSplashLogoTextureIdentifier);
    writer.AddObject(*splash, kSplashLogoSpriteIdentifier);
    BuiltinFontWriter font;
    std::string fontError;
    const bool fontAdded = font.Add(writer, FindLiberationSansRegular(), fontError);
    if (!fontAdded)
        std::fprintf(stderr, "corva-databuild: %s (package fonts-liberation2)\n", fontError.c_str());
    GUISkinWriter skin;
    std::string skinError;
    const bool skinAdded = fontAdded && skin.Add(writer, font.GetFontInstanceID(), skinError);
    if (fontAdded && !skinAdded)
        std::fprintf(stderr, "corva-databuild: %s\n", skinError.c_str());
    const bool written = skinAdded && writer.WriteToMemory(out);
    for (const auto& entry : meshes)
        DestroySingleObject(entry.second);
    DestroySingleObject(splash);
    DestroySingleObject(splashTexture);
    DestroySingleObject(cookie);
    return written;
}

// Where the built-in shaders' descriptions are.
std::string BuiltinShaderFolder()
{
    return std::string(CORVA_CONTENT_PATH) + "/Shaders/Builtin";
}

// What every data build shares besides the shaders: the default physic
// material and the sprites' default material (null where one could not be
// made).
void MakeBuiltinObjects(PhysicMaterial*& defaultPhysicMaterial, Material*& spritesDefaultMaterial)
{
    defaultPhysicMaterial = NewDefaultPhysicMaterial();
    // Stands for the sprite shader written raw into the built-in resources.
    Shader* spriteShader = NewObject<Shader>();
    spritesDefaultMaterial = spriteShader != nullptr ? NewSpritesDefaultMaterial(*spriteShader) : nullptr;
    if (spritesDefaultMaterial != nullptr)
        g_Made.Adopt(spritesDefaultMaterial->GetInstanceID());
}

void PrintErrors(const std::vector<std::string>& errors)
{
    for (const std::string& error : errors)
        std::fprintf(stderr, "corva-databuild: %s\n", error.c_str());
}

// The level prefabs' scripts need the opened assembly; the resources name
// what was packed. No folder: no levels.
// The shipped levels name the game's content assets (demonstration clips,
// prefabs), which only the game's build makes: packed by default into this
// data, those references are left null, and said so once.
bool PackLevelFolder(const std::string& levelFolder, bool shippedLevels, PackedLevels& levels)
{
    if (levelFolder.empty())
        return true;
    std::vector<std::string> errors;
    bool told = false;
    const ObjectFieldSetter::Resolver leaveUnset = [&told](const std::string&, const std::string&, std::string& reason)
    {
        if (!told)
            std::fprintf(stderr, "corva-databuild: the shipped levels' references to the game's content are left "
                                 "unset here (the game's build, --game, makes them)\n");
        told = true;
        reason.clear();
        return 0;
    };
    if (PackLevels(levelFolder, g_Made, levels, errors, shippedLevels ? leaveUnset : nullptr))
        return true;
    PrintErrors(errors);
    return false;
}

// The developer data: the main job's two engine-check scenes and the levels
// of a level folder.
bool BuildData(const std::string& folder, const std::string& levelFolder, bool shippedLevels)
{
    std::vector<uint8_t> managers;
    std::vector<uint8_t> managerAssets;
    std::vector<uint8_t> level;
    std::vector<uint8_t> builtins;
    std::vector<uint8_t> sharedAssets;
    std::vector<uint8_t> sharedResource;
    std::vector<uint8_t> secondLevel;
    std::vector<uint8_t> secondSharedAssets;
    std::vector<WrittenShader> shaders;
    PhysicMaterial* defaultPhysicMaterial = nullptr;
    Material* spritesDefaultMaterial = nullptr;
    std::string shaderError;
    if (!WriteBuiltinShaders(BuiltinShaderFolder(), shaders, shaderError))
    {
        std::fprintf(stderr, "corva-databuild: %s\n", shaderError.c_str());
        return false;
    }
    MakeBuiltinObjects(defaultPhysicMaterial, spritesDefaultMaterial);
    PackedLevels levels;
    PhysicsMaterial2D* slippery = NewObject<PhysicsMaterial2D>();
    if (slippery != nullptr)
        slippery->SetName("Slippery");
    GameManagers gameManagers;
    if (defaultPhysicMaterial == nullptr || slippery == nullptr || spritesDefaultMaterial == nullptr ||
        !MakeGameManagers(gameManagers, *defaultPhysicMaterial) ||
        !PackLevelFolder(levelFolder, shippedLevels, levels) ||
        !WriteGlobalGameManagers(managers, gameManagers, *defaultPhysicMaterial, shaders, *spritesDefaultMaterial,
                                 {kFirstScenePath, kSecondScenePath}, levels) ||
        !WriteGlobalGameManagerAssets(managerAssets, *defaultPhysicMaterial) || !WriteLevel(level) ||
        !WriteBuiltinResources(builtins, shaders, *spritesDefaultMaterial) ||
        !WriteSharedAssets(sharedAssets, sharedResource) || !WriteSecondSharedAssets(secondSharedAssets, *slippery) ||
        !WriteSecondLevel(secondLevel, *slippery))
    {
        std::fprintf(stderr, "corva-databuild: could not build the serialized files\n");
        return false;
    }

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        std::fprintf(stderr, "corva-databuild: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }

    ArchiveWriter archive;
    archive.AddFile("globalgamemanagers", managers, kArchiveNodeSerializedFile);
    archive.AddFile(kGlobalGameManagerAssetsFile, managerAssets, kArchiveNodeSerializedFile);
    archive.AddFile("level0", level, kArchiveNodeSerializedFile);
    archive.AddFile("corva default resources", builtins, kArchiveNodeSerializedFile);
    archive.AddFile("sharedassets0.assets", sharedAssets, kArchiveNodeSerializedFile);
    archive.AddFile("sharedassets0.resource", sharedResource, 0);
    archive.AddFile("level1", secondLevel, kArchiveNodeSerializedFile);
    archive.AddFile("sharedassets1.assets", secondSharedAssets, kArchiveNodeSerializedFile);
    if (!levels.file.empty())
        archive.AddFile(kLevelResourcesFile, levels.file, kArchiveNodeSerializedFile);
    const std::string path = folder + "/data.corva3d";
    std::string message;
    if (!archive.WriteToFile(path, &message))
    {
        std::fprintf(stderr, "corva-databuild: %s\n", message.c_str());
        return false;
    }
    std::printf("corva-databuild: wrote %s (globalgamemanagers %zu bytes, globalgamemanagers.assets %zu bytes, "
                "level0 %zu bytes, corva default resources %zu bytes, sharedassets0.assets %zu bytes, "
                "sharedassets0.resource %zu bytes, level1 %zu bytes, sharedassets1.assets %zu bytes)\n",
                path.c_str(), managers.size(), managerAssets.size(), level.size(), builtins.size(), sharedAssets.size(),
                sharedResource.size(), secondLevel.size(), secondSharedAssets.size());
    for (const std::string& level : levels.levels)
        std::printf("corva-databuild: wrote level %s into %s\n", level.c_str(), kLevelResourcesFile);
    if (!WriteGameKitDescriptions(std::string(CORVA_CONTENT_PATH) + "/GameKit/Descriptions.json", folder, message))
    {
        std::fprintf(stderr, "corva-databuild: %s\n", message.c_str());
        return false;
    }
    std::printf("corva-databuild: wrote %s/GameKitDescriptions.json\n", folder.c_str());
    return true;
}

// The scene path build settings list for a scene name; the player names
// scenes after the file.
std::string GameScenePath(const std::string& name)
{
    return "Assets/Scenes/" + name + ".corva";
}

// Writes the files into a new folder beside the Data folder and puts it in
// the Data folder's place only once all are written: a failed build leaves
// the previous Data folder (or none) as it was.
bool ReplaceDataFolder(const std::string& folder, const ArchiveWriter& archive, const std::string& gameKitSource)
{
    const std::filesystem::path target = std::filesystem::absolute(folder);
    const std::filesystem::path building = target.parent_path() / (target.filename().string() + ".building");
    const std::filesystem::path previous = target.parent_path() / (target.filename().string() + ".previous");
    std::error_code error;
    std::filesystem::remove_all(building, error);
    std::filesystem::create_directories(building, error);
    if (error)
    {
        std::fprintf(stderr, "corva-databuild: cannot create %s: %s\n", building.c_str(), error.message().c_str());
        return false;
    }
    std::string message;
    const bool written = archive.WriteToFile((building / "data.corva3d").string(), &message) &&
                         WriteGameKitDescriptions(gameKitSource, building.string(), message);
    if (written)
    {
        std::filesystem::remove_all(previous, error);
        if (std::filesystem::exists(target, error))
            std::filesystem::rename(target, previous, error);
        if (!error)
            std::filesystem::rename(building, target, error);
        if (error)
            message = "cannot move " + building.string() + " to " + target.string() + ": " + error.message();
        std::filesystem::remove_all(previous, error);
        if (message.empty())
            return true;
    }
    std::fprintf(stderr, "corva-databuild: %s\n", message.c_str());
    std::filesystem::remove_all(building, error);
    return false;
}

// The game's data from a content folder: the managers, the built-in
// resources, the shared resources file with its stream file, and the
// scenes in build order (level0 the start scene).
bool BuildGameData(const std::string& folder, const std::string& contentFolder)
{
    // The atlas pictures, for a person to look at, in the build folder that
    // holds this program (never beside or in the Data folder).
    std::error_code noProgram;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", noProgram);
    if (!noProgram)
        SetAtlasDumpFolder((program.parent_path() / "SpriteAtlases").string());
    // Read first: their keywords are numbered before the content's shaders'.
    std::vector<SerializedShader> builtinShaders;
    std::string shaderError;
    if (!ReadBuiltinShaders(BuiltinShaderFolder(), builtinShaders, shaderError))
    {
        std::fprintf(stderr, "corva-databuild: %s\n", shaderError.c_str());
        return false;
    }
    PhysicMaterial* defaultPhysicMaterial = nullptr;
    Material* spritesDefaultMaterial = nullptr;
    MakeBuiltinObjects(defaultPhysicMaterial, spritesDefaultMaterial);
    GameManagers gameManagers;
    if (defaultPhysicMaterial == nullptr || spritesDefaultMaterial == nullptr ||
        !MakeGameManagers(gameManagers, *defaultPhysicMaterial))
    {
        std::fprintf(stderr, "corva-databuild: could not make the game managers\n");
        return false;
    }
    std::vector<std::string> errors;
    if (!SetGameSettings(gameManagers, errors))
    {
        PrintErrors(errors);
        return false;
    }
    BuiltContent content;
    if (!BuildContent(contentFolder, *gameManagers.tags, g_Made, content, errors))
    {
        PrintErrors(errors);
        return false;
    }
    // Once the content builds: writing them is a third of a refused build's
    // time, and the content does not need them.
    std::vector<WrittenShader> shaders;
    if (!WriteParsedBuiltinShaders(builtinShaders, shaders, shaderError))
    {
        std::fprintf(stderr, "corva-databuild: %s\n", shaderError.c_str());
        return false;
    }
    std::vector<std::string> scenePaths;
    for (const BuiltContent::Scene& scene : content.scenes)
        scenePaths.push_back(GameScenePath(scene.name));
    std::vector<uint8_t> managers;
    std::vector<uint8_t> managerAssets;
    std::vector<uint8_t> builtins;
    if (!WriteGlobalGameManagers(managers, gameManagers, *defaultPhysicMaterial, shaders, *spritesDefaultMaterial,
                                 scenePaths, content.resources) ||
        !WriteGlobalGameManagerAssets(managerAssets, *defaultPhysicMaterial) ||
        !WriteBuiltinResources(builtins, shaders, *spritesDefaultMaterial))
    {
        std::fprintf(stderr, "corva-databuild: could not build the serialized files\n");
        return false;
    }
    ArchiveWriter archive;
    archive.AddFile("globalgamemanagers", managers, kArchiveNodeSerializedFile);
    archive.AddFile(kGlobalGameManagerAssetsFile, managerAssets, kArchiveNodeSerializedFile);
    archive.AddFile("corva default resources", builtins, kArchiveNodeSerializedFile);
    for (size_t i = 0; i < content.scenes.size(); ++i)
    {
        archive.AddFile("level" + std::to_string(i), content.scenes[i].file, kArchiveNodeSerializedFile);
        archive.AddFile("sharedassets" + std::to_string(i) + ".assets", content.scenes[i].preload,
                        kArchiveNodeSerializedFile);
    }
    archive.AddFile(kLevelResourcesFile, content.resources.file, kArchiveNodeSerializedFile);
    archive.AddFile(ContentAssets::kStreamFile, content.stream, 0);
    if (!ReplaceDataFolder(folder, archive, contentFolder + "/GameKit/Descriptions.json"))
        return false;
    for (size_t i = 0; i < content.scenes.size(); ++i)
        std::printf("corva-databuild: wrote scene %s as level%zu\n", content.scenes[i].name.c_str(), i);
    for (const std::string& level : content.resources.levels)
        std::printf("corva-databuild: wrote level %s into %s\n", level.c_str(), kLevelResourcesFile);
    std::printf("corva-databuild: wrote %s/data.corva3d\n", folder.c_str());
    return true;
}

// The object model as the engine's start-up leaves it: classes numbered,
// messages numbered, class hooks run and callbacks resolved.
void StartEngine(int argc, const char** argv)
{
    SetupArgv(argc, argv);
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    // The script serializer writes GUI styles (the built-in skin's) only
    // with the GUI module present when it starts.
    CreateIMGUIModule();
    // Script components are written with their classes' instances.
    const char* const arguments[] = {""};
    if (!AddGameScriptsImage() || !InitializeScriptingRuntime("", "", 1, arguments))
        std::fprintf(stderr, "corva-databuild: the scripting runtime did not start\n");
}

void StopEngine()
{
    g_Made.DestroyAll();
    ShutdownScriptingRuntime();
    DestroyIMGUIModule();
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanupClassHooks();
    RunRuntimeCleanups();
    StopMemoryManager();
}

// The authored levels, when the content has a level list.
std::string DefaultLevelFolder()
{
    const std::string folder = std::string(CORVA_CONTENT_PATH) + "/Levels";
    std::error_code error;
    return std::filesystem::exists(folder + "/" + kLevelListSource, error) ? folder : std::string();
}

// One line per level of the loaded list: its index, a tab, its file.
bool ReadLevelList(std::vector<std::string>& lines)
{
    bool found = false;
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            auto* listObject = Nakri::TryCast<CorvaEngine::GameObject>(
                CorvaEngine::Resources::Load(System::String::New(GameLiterals::LevelListResource)));
            Game::LevelList* list = listObject != nullptr ? listObject->GetComponent<Game::LevelList>() : nullptr;
            if (list == nullptr || list->levels.Get() == nullptr)
                return;
            for (int32_t i = 0; i < list->levels->Count(); ++i)
            {
                Game::Level* level = (*list->levels.Get())[i];
                CorvaEngine::TextAsset* file = level != nullptr ? level->levelFile.Get() : nullptr;
                // An excluded level (the title's background) is no level of
                // the game's progress: marked, so that the list is not read
                // as one level longer than the game.
                lines.push_back(std::to_string(i) + "\t" +
                                (file != nullptr ? System::String::ToUtf8(file->get_name()) : std::string()) +
                                (level != nullptr && level->excluded ? "\texcluded" : ""));
            }
            found = true;
        });
    if (raised != nullptr || !found)
        std::fprintf(stderr, "corva-databuild: the data holds no level list at \"%s\"\n",
                     GameLiterals::LevelListResource);
    return raised == nullptr && found;
}

// The level list of built data, read back as the game reads it: the player
// starts on the Data folder (its archive, serialized files and managers),
// the list comes from the resources and each level's file is its text
// asset. Standard output carries the list alone: what the start prints goes
// to standard error.
int ListLevels(const std::string& dataFolder)
{
    std::fflush(stdout);
    const int listOutput = dup(STDOUT_FILENO);
    if (listOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    std::vector<std::string> lines;
    bool read = false;
    // Reading the data needs no sound card.
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (AddGameScriptsImage())
    {
        PlayerInitRuntime();
        const std::filesystem::path data = std::filesystem::absolute(dataFolder).lexically_normal();
        const char* failure = CorvaStartApplicationNoGraphics(data.parent_path().c_str());
        // The resources come with the remaining managers, as the player's
        // graphics start loads them.
        if (failure != nullptr)
            std::fprintf(stderr, "corva-databuild: the data did not load: %s\n", failure);
        else if (!PlayerInitEngineGraphics())
            std::fprintf(stderr, "corva-databuild: the data's remaining managers did not load\n");
        else
            read = ReadLevelList(lines);
        PlayerCleanup(true);
        PlayerCleanupRuntime();
    }
    std::fflush(stdout);
    dup2(listOutput, STDOUT_FILENO);
    close(listOutput);
    if (!read)
        return 1;
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--help" || mode == "-help" || mode == "-h")
    {
        std::fputs("usage: corva-databuild --game <output Data folder> [<content folder>]\n"
                   "         builds the game's data from its content (by default the source tree's Content/)\n"
                   "       corva-databuild --list-levels <Data folder>\n"
                   "         prints the level list of built data: index, tab, level file (and a tab and\n"
                   "         \"excluded\" for a level outside the game's progress, the title's background)\n"
                   "       corva-databuild <output Data folder> [<level folder>]\n"
                   "         builds the main job's data\n"
                   "Exit status: 0 when done, 1 when the build or the read failed, 2 for wrong arguments.\n",
                   stdout);
        return 0;
    }
    // A switch of its own is never an output folder.
    if (argc > 1 && argv[1][0] == '-' && mode != "--list-levels" && mode != "--game")
    {
        std::fprintf(stderr, "corva-databuild: unknown switch \"%s\" (see --help)\n", argv[1]);
        return 2;
    }
    if (mode == "--list-levels")
    {
        if (argc != 3)
        {
            std::fprintf(stderr, "usage: corva-databuild --list-levels <Data folder>\n");
            return 2;
        }
        SetupArgv(argc, const_cast<const char**>(argv));
        return ListLevels(argv[2]);
    }
    if (mode == "--game")
    {
        if (argc != 3 && argc != 4)
        {
            std::fprintf(stderr, "usage: corva-databuild --game <output Data folder> [<content folder>]\n");
            return 2;
        }
        StartEngine(argc, const_cast<const char**>(argv));
        const bool built = BuildGameData(argv[2], argc == 4 ? std::string(argv[3]) : std::string(CORVA_CONTENT_PATH));
        StopEngine();
        return built ? 0 : 1;
    }
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: corva-databuild <output Data folder> [<level folder>]\n");
        return 2;
    }
    const std::string levelFolder = argc == 3 ? std::string(argv[2]) : DefaultLevelFolder();
    StartEngine(argc, const_cast<const char**>(argv));
    const bool built = BuildData(argv[1], levelFolder, argc != 3);
    StopEngine();
    return built ? 0 : 1;
}
