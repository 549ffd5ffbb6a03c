// 1,000 toolkit sprites: switching frame every step through their animators
// (the fast refresh: positions, UVs and bounds of a same-layout sprite),
// against a hand-written loop writing the same positions and UVs into the
// same meshes through the same mesh setters; and faded through Alpha,
// against a loop writing the same colours. Both ratios (aim: at most 1.5x)
// are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixSprite;
using PixToolkit::PixSpriteAnimationClip;
using PixToolkit::PixSpriteAnimator;
using PixToolkit::PixSpriteCollectionData;
using PixToolkit::PixSpriteDefinition;

constexpr int32_t kSprites = 1000;
constexpr int32_t kFrames = 8;

// Adds a MonoBehaviour whose script class is T and returns the managed instance, not the native
// component. The result is null when AddComponent fails; the error text stays in the local string,
// so callers learn just that it failed.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

// Builds frame number index as a quad of its own width and UV slice. All frames have four
// vertices, so a frame change can refresh the mesh in place, while positions, UVs and bounds still
// differ and must be written.
PixSpriteDefinition* Quad(int32_t index)
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->name = System::String::New(("frame" + std::to_string(index)).c_str());
    // Half the width: 1 for frame 0 and 1.875 for frame 7, so neighbouring frames never share
    // positions or bounds.
    const float w = 1.0f + 0.125f * float(index);
    const Vector3 positions[4] = {{-w, -1, 0}, {w, -1, 0}, {-w, 1, 0}, {w, 1, 0}};
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    // Each frame takes an eighth of the texture's width, frame 7 covering 0.875 to 1. With more
    // than eight frames the slices would run past 1.
    const float u = 0.125f * float(index);
    const Vector2 uvs[4] = {{u, 0}, {u + 0.125f, 0}, {u, 1}, {u + 0.125f, 1}};
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    // Centre first, then full size: frame 7 gets a size of 3.75 x 2. BM_HandWrittenFrames relies
    // on this order when it takes element 1 as the size.
    const Vector3 bounds[2] = {{0, 0, 0}, {2 * w, 2, 0}};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    return definition;
}

// Static data is scanned: the scene's managed objects stay alive.
struct Scene
{
    PixSpriteCollectionData* collection = nullptr;
    Nakri::Array<PixSprite*>* sprites = nullptr;
    Nakri::Array<PixSpriteAnimator*>* animators = nullptr;
};
// Benchmark functions receive nothing but their state, so the scene reaches them through this
// global. StartScene must have filled it before the benchmarks run, as they read it without
// checks. The four benchmarks work on the same sprites, so each one starts from the meshes its
// predecessor left.
Scene g_Scene;

// Loads the script images, then builds one collection of eight frames, one library with one clip,
// and 1,000 sprites sharing them. Returns false when the collection or a sprite script cannot be
// added, and main then stops.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both image names go into the list before AfterLoad; the scripts added further down come from
    // these images.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);

    GameObject* holder = CreateGameObject("Atlas", "Transform", nullptr);
    g_Scene.collection = AddScript<PixSpriteCollectionData>(*holder);
    if (g_Scene.collection == nullptr)
        return false;
    g_Scene.collection->definitions = Nakri::Array<PixSpriteDefinition*>::New(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        g_Scene.collection->definitions->GetData()[i] = Quad(i);

    GameObject* libraryHolder = CreateGameObject("Library", "Transform", nullptr);
    auto* library = AddScript<PixToolkit::PixSpriteAnimation>(*libraryHolder);
    PixSpriteAnimationClip* clip = PixSpriteAnimationClip::New();
    // One frame per second, so that the step of 1.0 second in BM_AnimatedSprites moves each
    // animator on by exactly one frame.
    clip->fps = 1.0f;
    clip->frames = Nakri::Array<PixToolkit::PixSpriteAnimationFrame*>::New(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
    {
        PixToolkit::PixSpriteAnimationFrame* frame = PixToolkit::PixSpriteAnimationFrame::New();
        frame->spriteCollection = g_Scene.collection;
        // Frame i shows definition i, so playing the clip walks through the collection in order,
        // as the hand-written loop does.
        frame->spriteId = i;
        clip->frames->GetData()[i] = frame;
    }
    library->clips = Nakri::Array<PixSpriteAnimationClip*>::New(1);
    library->clips->GetData()[0] = clip;

    g_Scene.sprites = Nakri::Array<PixSprite*>::New(kSprites);
    g_Scene.animators = Nakri::Array<PixSpriteAnimator*>::New(kSprites);
    for (int32_t i = 0; i < kSprites; ++i)
    {
        GameObject* gameObject = CreateGameObject("Sprite", "Transform", nullptr);
        // The object stays inactive while its parts are added, and is activated after the
        // collection is assigned. The sprite therefore becomes active with its frames already in
        // place.
        gameObject->SetActive(false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        PixSprite* sprite = AddScript<PixSprite>(*gameObject);
        if (sprite == nullptr)
            return false;
        sprite->collection = g_Scene.collection;
        gameObject->SetActive(true);
        PixSpriteAnimator* animator = AddScript<PixSpriteAnimator>(*gameObject);
        animator->library = library;
        // All animators start the same clip here and later receive equal steps, so they stay on
        // the same frame as one another.
        animator->Play(clip);
        g_Scene.sprites->GetData()[i] = sprite;
        g_Scene.animators->GetData()[i] = animator;
    }
    return true;
}

void BM_AnimatedSprites(benchmark::State& state)
{
    for (auto _ : state)
        for (int32_t i = 0; i < kSprites; ++i)
            g_Scene.animators->GetData()[i]->UpdateAnimation(1.0f);
}
BENCHMARK(BM_AnimatedSprites)->Unit(benchmark::kMicrosecond);

// What a script would write by hand for the same frame change.
void BM_HandWrittenFrames(benchmark::State& state)
{
    int32_t frame = 0;
    for (auto _ : state)
    {
        // Moves on before writing, so the order is 1, 2, up to 7 and then 0. Each pass writes a
        // different definition from the last.
        frame = (frame + 1) % kFrames;
        PixSpriteDefinition* definition = g_Scene.collection->definitions->GetData()[frame];
        const Vector3* source = definition->vertexPositions->GetData();
        for (int32_t i = 0; i < kSprites; ++i)
        {
            PixSprite* sprite = g_Scene.sprites->GetData()[i];
            // The sprite's own vertex array is overwritten in place, so the loop allocates
            // nothing. It reads the array and the mesh without null checks and counts on four
            // vertices, as Quad makes them.
            Vector3* target = sprite->meshVertices->GetData();
            const Vector3 scale = sprite->scale;
            for (int32_t v = 0; v < 4; ++v)
                target[v] = Vector3(source[v].x * scale.x, source[v].y * scale.y, source[v].z * scale.z);
            CorvaEngine::Mesh* mesh = sprite->mesh.Get();
            mesh->set_vertices(sprite->meshVertices);
            // The UVs need no scaling, so the definition's array goes to the mesh directly,
            // without a copy per sprite.
            mesh->set_uv(definition->vertexUvs);
            mesh->set_bounds(CorvaEngine::Bounds(Vector3(0, 0, 0), definition->meshBounds->GetData()[1]));
        }
    }
}
BENCHMARK(BM_HandWrittenFrames)->Unit(benchmark::kMicrosecond);

void BM_FadedSprites(benchmark::State& state)
{
    float alpha = 0.0f;
    for (auto _ : state)
    {
        // Climbs in steps of 0.01 and falls back to 0 once it has passed 0.9. Successive passes
        // thus always set a different alpha, and a setter that skips unchanged values would gain
        // nothing.
        alpha = alpha > 0.9f ? 0.0f : alpha + 0.01f;
        for (int32_t i = 0; i < kSprites; ++i)
            g_Scene.sprites->GetData()[i]->set_Alpha(alpha);
    }
}
BENCHMARK(BM_FadedSprites)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenColours(benchmark::State& state)
{
    float alpha = 0.0f;
    for (auto _ : state)
    {
        // The same ramp as in BM_FadedSprites, so both loops write the same run of alphas.
        alpha = alpha > 0.9f ? 0.0f : alpha + 0.01f;
        for (int32_t i = 0; i < kSprites; ++i)
        {
            PixSprite* sprite = g_Scene.sprites->GetData()[i];
            // Works on a copy: the sprite's color field keeps its value and just the mesh receives
            // the new alpha. The conversion to bytes is done once per sprite, and the result is
            // stored in all four vertices.
            CorvaEngine::Color tint = sprite->color;
            tint.a = alpha;
            const CorvaEngine::Color32 value = CorvaEngine::Color32::FromColor(tint);
            CorvaEngine::Color32* colours = sprite->meshColors->GetData();
            for (int32_t v = 0; v < 4; ++v)
                colours[v] = value;
            sprite->mesh->set_colors32(sprite->meshColors);
        }
    }
}
BENCHMARK(BM_HandWrittenColours)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // Each ratio divides the first benchmark by the second, both looked up by registered name, so
    // a filter that leaves one out leaves nothing to divide.
    bench::PrintRatio(times, "animated / hand-written frames (<=1.5)", "BM_AnimatedSprites", "BM_HandWrittenFrames");
    bench::PrintRatio(times, "Alpha / hand-written colours (<=1.5)", "BM_FadedSprites", "BM_HandWrittenColours");
}
} // namespace

int main(int argc, char** argv)
{
    // The scripting side comes up first, since StartScene adds script components. The graphics
    // caps are then set to their defaults before the device is installed.
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice installed(&device);
    // Runs with the device already installed, so the meshes are made and later updated under the
    // same device.
    if (!StartScene())
    {
        std::fprintf(stderr, "the sprites were not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
