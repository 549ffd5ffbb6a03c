// corva-enginecheck <Data folder>: starts the player on a Data folder as the
// shell does, loads the first scene while frames of the player loop run on a
// fixed 30 Hz clock, prints what it found, switches to the second scene and
// shuts the player down again. The first scene's script plays a clip once;
// each frame of the run prints what the script read through the audio API,
// and where the slide script's tween has moved its object.
// As in a bundle, the folder is named "Data" and holds the "Managed" folder.
#include "Game/Scripts/Audio/PlayClipOnce.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/SlideOnStart.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
const char kFirstSceneFile[] = "level0";
const char kSecondSceneName[] = "Second";

constexpr int kFrameCount = 30;
// A load that has not finished after this many frames has failed.
constexpr int kLoadFrameLimit = 600;
// No display link drives these frames: each one moves the shell clock on by one 30 Hz tick.
constexpr double kFrameInterval = 1.0 / 30.0;
constexpr float kDelayedCallInterval = 0.25f;
const char kSplashSpriteName[] = "CorvaSplash-cube.png";

double g_ShellClock = 0.0;
int g_DelayedCallRuns = 0;

double ReadShellClock()
{
    return g_ShellClock;
}

bool CountDelayedCall(Object*, void*)
{
    ++g_DelayedCallRuns;
    return false;
}

// --- Frames ----------------------------------------------------------------

// The scene's audio source over the frames: how often it played and the
// audio clock (output samples mixed) after the first and the last frame.
struct SceneAudio
{
    int32_t source = 0;
    int frames = 0;
    int playing = 0;
    unsigned long long firstClock = 0;
    unsigned long long lastClock = 0;
    bool clockWentBack = false;
};
SceneAudio g_SceneAudio;

const char kSceneAudioObjectName[] = "Lantern";

void RecordSceneAudio()
{
    SceneAudio& audio = g_SceneAudio;
    if (audio.source == 0)
    {
        dynamic_array<Object*> sources(kMemTempAlloc);
        FindObjectsOfType(&TypeRecords::AudioSource, sources, true);
        for (Object* source : sources)
            if (std::strcmp(static_cast<AudioSource*>(source)->GetName(), kSceneAudioObjectName) == 0)
                audio.source = source->GetInstanceID();
        if (audio.source == 0)
            return;
    }
    AudioSource* source = dynamic_cast<AudioSource*>(GetObjectTable()->Find(audio.source));
    AudioManager* manager = GetAudioManager();
    if (source == nullptr || manager == nullptr)
        return;
    const unsigned long long clock = manager->GetDSPClock();
    audio.clockWentBack |= audio.frames > 0 && clock < audio.lastClock;
    if (audio.frames++ == 0)
        audio.firstClock = clock;
    audio.lastClock = clock;
    audio.playing += source->IsPlaying() ? 1 : 0;
}

void PrintSceneAudio()
{
    const SceneAudio& audio = g_SceneAudio;
    AudioSource* source = dynamic_cast<AudioSource*>(GetObjectTable()->Find(audio.source));
    if (source == nullptr)
    {
        std::printf("Audio source: none in the scene\n");
        return;
    }
    AudioClip* clip = source->GetAudioClip();
    std::printf("Audio source on %s (clip %s): playing in %d of %d frames, audio clock %llu to %llu samples%s\n",
                source->GetGameObject().GetName(), clip != nullptr ? clip->GetName() : "none", audio.playing,
                audio.frames, audio.firstClock, audio.lastClock, audio.clockWentBack ? ", went back" : "");
}

// The first scene's script component of the given class; null when none.
template <class T> T* FindSceneScript()
{
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::MonoBehaviour, behaviours, true);
    for (Object* object : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetClass() == T::StaticClass())
            return static_cast<T*>(behaviour->GetInstance());
    }
    return nullptr;
}

// What the clip script read through the scripting API in the frame.
void PrintClipScript(int frame)
{
    const Game::PlayClipOnce* script = FindSceneScript<Game::PlayClipOnce>();
    if (script == nullptr)
    {
        std::printf("Script PlayClipOnce: not in the scene\n");
        return;
    }
    std::printf("Script PlayClipOnce, frame %d: clip length %.3f s, isPlaying %s, %d updates\n", frame,
                script->GetClipLength(), script->GetIsPlaying() ? "true" : "false", script->GetUpdateCount());
}

// Where the tween of the first scene's slide script has moved its object.
void PrintSlider(int frame)
{
    GameObject* slider = nullptr;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::MonoBehaviour, behaviours, true);
    for (Object* object : behaviours)
        if (static_cast<MonoBehaviour*>(object)->GetClass() == Game::SlideOnStart::StaticClass())
            slider = static_cast<MonoBehaviour*>(object)->GetGameObjectPtr();
    if (slider == nullptr)
    {
        std::printf("Script SlideOnStart: not in the scene\n");
        return;
    }
    const Vector3f position = slider->GetTransformPtr()->GetPosition();
    std::printf("Script SlideOnStart, frame %d: position (%.4f, %.4f, %.4f)\n", frame, position.x, position.y,
                position.z);
}

// One display-link tick: the shell clock moves on by one 30 Hz tick, then the player runs its frame.
void RunFrame()
{
    g_ShellClock += kFrameInterval;
    SetRenderFlag(true);
    PlayerLoop();
    RecordSceneAudio();
}

// --- Report ----------------------------------------------------------------

// Rounding noise is not worth a minus sign.
float Tidy(float value)
{
    return std::fabs(value) < 0.005f ? 0.0f : value;
}

void PrintManagers()
{
    std::printf("Game managers:\n");
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* manager = GetGameManager(slot);
        if (manager == nullptr)
            continue;
        std::printf("  slot %d: %s", slot, GetManagerSlotClassName(slot));
        if (InputManager* input = dynamic_cast<InputManager*>(manager))
            std::printf(" (%zu axes)", input->GetAxes().size());
        else if (TagManager* tags = dynamic_cast<TagManager*>(manager))
        {
            std::printf(" (tags");
            for (uint32_t tag = TagManager::kFirstUserTag; !tags->TagToString(tag).empty(); ++tag)
                std::printf(" %s", tags->TagToString(tag).c_str());
            std::printf("; layers");
            for (uint32_t layer = 8; layer < 32; ++layer)
                if (!tags->LayerToString(layer).empty())
                    std::printf(" %u %s", layer, tags->LayerToString(layer).c_str());
            std::printf(")");
        }
        else if (TimeManager* time = dynamic_cast<TimeManager*>(manager))
            std::printf(" (fixed timestep %.3f s)", time->GetFixedDeltaTime());
        else if (BuildSettings* build = dynamic_cast<BuildSettings*>(manager))
            std::printf(" (%zu scene, first %s, data version %s)", build->scenes.size(), build->GetScenePath(0).c_str(),
                        build->m_Version.c_str());
        else if (GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(manager))
        {
            const Material* sprites = PPtr<Material>(graphics->GetSpritesDefaultMaterial()).Resolve();
            const Shader* spriteShader = sprites != nullptr ? sprites->GetShader() : nullptr;
            std::printf(
                " (%zu always-included and %zu preloaded shaders, transparency sort %d along (%.0f, %.0f, %.0f), "
                "tier paths %d/%d/%d, %zu define sets, linear lights %s, colour temperature %s, sprites material %s "
                "over %s)",
                graphics->m_AlwaysIncludedShaders.size(), graphics->m_PreloadedShaderReferences.size(),
                graphics->m_TransparencySortMode, graphics->m_TransparencySortAxis.x,
                graphics->m_TransparencySortAxis.y, graphics->m_TransparencySortAxis.z,
                graphics->m_TierSettings_Tier1.renderingPath, graphics->m_TierSettings_Tier2.renderingPath,
                graphics->m_TierSettings_Tier3.renderingPath, graphics->m_ShaderDefinesPerShaderCompiler.size(),
                graphics->GetLightsUseLinearIntensity() ? "on" : "off",
                graphics->GetLightsUseColorTemperature() ? "on" : "off",
                sprites != nullptr ? sprites->GetName() : "none",
                spriteShader != nullptr ? spriteShader->GetName() : "none");
        }
        else if (PlayerSettings* settings = dynamic_cast<PlayerSettings*>(manager))
            std::printf(" (%s by %s)", settings->productName.c_str(), settings->companyName.c_str());
        else if (MonoManager* scripts = dynamic_cast<MonoManager*>(manager))
        {
            std::printf(" (assemblies:");
            for (int32_t i = 0; i < scripts->GetAssemblyCount(); ++i)
                std::printf(" %s%s", scripts->GetAssemblyName(i).c_str(),
                            scripts->GetAssemblyImage(i) != nullptr ? "" : " (not opened)");
            std::printf(")");
        }
        std::printf("\n");
    }
}

void PrintTransform(Transform& transform, int depth)
{
    const Vector3f position = transform.GetPosition();
    GameObject* gameObject = transform.GetGameObjectPtr();
    std::printf("  %*s%s at (%.2f, %.2f, %.2f)", 2 * depth, "", gameObject != nullptr ? gameObject->GetName() : "?",
                Tidy(position.x), Tidy(position.y), Tidy(position.z));
    if (gameObject != nullptr && gameObject->GetTag() != 0)
        if (TagManager* tags = GetTagManager())
            std::printf(" [tag %s]", tags->TagToString(gameObject->GetTag()).c_str());
    if (UI::RectTransform* rect = dynamic_cast<UI::RectTransform*>(&transform))
        std::printf(" rect %.0f x %.0f", rect->GetRect().width, rect->GetRect().height);
    std::printf("\n");
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        PrintTransform(transform.GetChild(i), depth + 1);
}

void PrintScene(SceneRecord& scene, const char* levelFile)
{
    std::printf("Scene %s (build index %d), %zu roots:\n", levelFile, scene.buildIndex, scene.roots.size());
    for (ListNode<Transform>* node = scene.roots.begin(); node != scene.roots.end(); node = node->GetNext())
        PrintTransform(*node->GetOwner(), 0);
}

GameObject* FindRoot(SceneRecord& scene, const char* name)
{
    for (ListNode<Transform>* node = scene.roots.begin(); node != scene.roots.end(); node = node->GetNext())
        if (GameObject* gameObject = node->GetOwner()->GetGameObjectPtr())
            if (std::strcmp(gameObject->GetName(), name) == 0)
                return gameObject;
    return nullptr;
}

// The 3D box dropped onto its slab, where it came to rest.
void PrintCrate(SceneRecord& scene)
{
    GameObject* crate = FindRoot(scene, "Crate");
    if (crate == nullptr)
    {
        std::printf("3D box Crate: not in the scene\n");
        return;
    }
    const Rigidbody* body = crate->QueryComponent<Rigidbody>();
    std::printf("3D box Crate: resting at height %.2f, speed %.2f\n", crate->GetTransformPtr()->GetPosition().y,
                body != nullptr ? Magnitude(body->GetVelocity()) : 0.0f);
}

// Whether the 2D body's collider still touches the floor's, and how fast it moves.
void PrintLanding(SceneRecord& scene)
{
    GameObject* faller = FindRoot(scene, "Faller");
    GameObject* floor = FindRoot(scene, "Floor");
    Collider2D* fallerCollider = faller != nullptr ? faller->QueryComponent<Collider2D>() : nullptr;
    Collider2D* floorCollider = floor != nullptr ? floor->QueryComponent<Collider2D>() : nullptr;
    Rigidbody2D* body = faller != nullptr ? faller->QueryComponent<Rigidbody2D>() : nullptr;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (fallerCollider == nullptr || floorCollider == nullptr || body == nullptr || manager == nullptr)
    {
        std::printf("Faller on Floor: missing\n");
        return;
    }
    const bool touching = manager->FindContactPair(*fallerCollider, *floorCollider) != nullptr;
    std::printf("Faller on Floor: %s, speed %.2f\n", touching ? "touching" : "apart",
                Tidy(Magnitude(body->GetVelocity())));
}

// The shell hands over the bundle's absolute Data folder; a command line may not.
core::string AbsoluteFolder(const char* path)
{
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return core::string(absolute.c_str());
}

// Frames until the load is done; false when it is not within the limit.
bool RunFramesUntilDone(AsyncOperation& operation, const char* what)
{
    int frames = 0;
    while (!operation.IsDone() && frames < kLoadFrameLimit)
    {
        RunFrame();
        ++frames;
    }
    std::printf("%s: %s after %d frames, progress %.2f\n", what, operation.IsDone() ? "loaded" : "not loaded", frames,
                operation.GetProgress());
    return operation.IsDone();
}

// The shell's start: the scripting runtime and the engine without graphics
// over the bundle that holds the Data folder, then graphics and the first
// scene, loaded while frames run.
SceneRecord* StartPlayer(const core::string& dataFolder)
{
    std::printf("Data folder: %s\n", dataFolder.c_str());
    if (const char* failure = CorvaStartApplicationNoGraphics(DeleteLastPathNameComponent(dataFolder).c_str()))
    {
        PrintfConsole("   %s\n", failure);
        return nullptr;
    }
    if (!PlayerInitEngineGraphics())
        return nullptr;
    if (GetTimeManager() == nullptr)
    {
        PrintfConsole("No TimeManager was loaded; the frames cannot run.\n");
        return nullptr;
    }
    AsyncOperation* first = PlayerLoadFirstScene(true);
    if (first == nullptr)
        return nullptr;
    const bool loaded = RunFramesUntilDone(*first, "First scene");
    first->Release();
    return loaded ? GetRuntimeSceneManager().GetActiveScene() : nullptr;
}

// A Single load of the second build scene by its name replaces the first.
void SwitchScene()
{
    LoadSceneOperation* operation = GetRuntimeSceneManager().LoadSceneAsyncByNameOrIndex(
        core::string(kSecondSceneName), -1, RuntimeSceneManager::kLoadSingle, false);
    if (operation == nullptr)
        return;
    const bool loaded = RunFramesUntilDone(*operation, "Second scene");
    operation->Release();
    for (int frame = 0; frame < kFrameCount; ++frame)
        RunFrame();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    dynamic_array<SceneRecord*> loadedScenes(kMemTempAlloc);
    scenes.GetLoadedScenes(loadedScenes);
    std::printf("Loaded scenes: %zu\n", loadedScenes.size());
    if (loaded && scenes.GetActiveScene() != nullptr)
        PrintScene(*scenes.GetActiveScene(), "level1");
}

// The built-in file is found through its remapped name.
void PrintBuiltinResources()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    Object* splash = builtins != nullptr ? builtins->GetResource(&TypeRecords::Sprite, kSplashSpriteName) : nullptr;
    std::printf("Built-in resources: %zu registered, %s %s\n",
                builtins != nullptr ? builtins->GetResources().size() : 0, kSplashSpriteName,
                splash != nullptr ? "loaded" : "missing");
}

const char* OutputName(FMOD_OUTPUTTYPE output)
{
    switch (output)
    {
    case FMOD_OUTPUTTYPE_NOSOUND:
        return "no sound";
    case FMOD_OUTPUTTYPE_OPENAL:
        return "OpenAL";
    case FMOD_OUTPUTTYPE_LOOPBACK:
        return "loopback";
    default:
        return "unknown";
    }
}

void PrintAudioStart()
{
    AudioManager* audio = GetAudioManager();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        std::printf("Audio: disabled\n");
        return;
    }
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
    system->getOutput(&output);
    std::printf("Audio: %s output, %d Hz, %d-frame blocks, %d real and %d virtual voices\n", OutputName(output),
                audio->GetOutputSampleRate(), audio->GetDSPBufferSize(), audio->m_RealVoiceCount,
                audio->m_VirtualVoiceCount);
}

const char* LoadStateName(SoundHandle::LoadState state)
{
    static const char* const kNames[] = {"none", "loading", "loading sub-sound", "loaded", "failed"};
    return state <= SoundHandle::kFailed ? kNames[state] : "?";
}

// The shared assets' one clip, loaded with its file.
AudioClip* LoadClip()
{
    PersistentManager& persistent = GetPersistentManager();
    return dynamic_cast<AudioClip*>(
        persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID("sharedassets0.assets", 2)));
}

void PrintClip(AudioClip* clip)
{
    if (clip == nullptr)
    {
        std::printf("Audio clip: sharedassets0.assets could not be loaded\n");
        return;
    }
    std::printf("Audio clip %s: %.3f s, %d Hz, %u samples, %s\n", clip->GetName(), clip->GetLength(),
                clip->GetFrequency(), clip->GetSampleCount(), LoadStateName(clip->GetLoadState()));
}

void RunAndReport(SceneRecord& scene)
{
    PrintAudioStart();
    // The source is heard over these frames only, not the loading ones.
    g_SceneAudio = SceneAudio();
    AudioClip* clip = LoadClip();
    // One repeating delayed call on the first root, so that the delayed-call passes have work.
    if (!scene.roots.empty())
        if (GameObject* first = scene.roots.front()->GetOwner()->GetGameObjectPtr())
            CallDelayed(&CountDelayedCall, first->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate,
                        kDelayedCallInterval, kDelayedCallInterval);
    for (int frame = 0; frame < kFrameCount; ++frame)
    {
        RunFrame();
        PrintClipScript(frame + 1);
        PrintSlider(frame + 1);
    }

    PrintManagers();
    PrintBuiltinResources();
    PrintClip(clip);
    PrintSceneAudio();
    PrintScene(scene, kFirstSceneFile);
    PrintCrate(scene);
    PrintLanding(scene);
    const TimeManager& time = *GetTimeManager();
    std::printf("Ran %d frames: frame %d at %.2f s of game time, fixed time %.2f s, the delayed call ran %d times\n",
                kFrameCount, time.GetFrameCount(), time.GetCurTime(), time.GetFixedTime(), g_DelayedCallRuns);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: corva-enginecheck <Data folder>\n");
        return 2;
    }
    SetupArgv(argc, const_cast<const char**>(argv));
    // The scripting runtime loads the game's assembly when the player starts it.
    if (!AddGameScriptsImage())
        return 1;
    PlayerInitRuntime();
    // The time manager reads this fixed clock from its first update on.
    TimeManager::SetTimeSource(&ReadShellClock);
    SceneRecord* scene = StartPlayer(AbsoluteFolder(argv[1]));
    const bool started = scene != nullptr;
    if (started)
    {
        RunAndReport(*scene);
        SwitchScene();
    }
    // A failed start is torn down as well, as far as it got.
    PlayerCleanup(true);
    TimeManager::SetTimeSource(nullptr);
    PlayerCleanupRuntime();
    if (!started)
    {
        std::printf("corva-enginecheck: the engine did not start\n");
        return 1;
    }
    std::printf("corva-enginecheck: shut down cleanly\n");
    return 0;
}
