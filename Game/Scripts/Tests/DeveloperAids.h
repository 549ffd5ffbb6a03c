#pragma once

#include "Game/Scripts/Data/SaveData.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace System
{
class Random;
}

namespace TweenEngine
{
class PositionTweenProperty;
class Tween;
class TweenConfig;
} // namespace TweenEngine

namespace Game
{
// Ken Perlin's reference gradient noise in one, two and three dimensions,
// over tables of 2 x 256 + 2 entries filled from a pseudo-random generator.
class PerlinNoise : public System::Object
{
    NAKRI_CLASS(PerlinNoise, System::Object)

public:
    static constexpr int32_t kTableSize = 256;
    static constexpr int32_t kTableMask = kTableSize - 1;
    static constexpr int32_t kEntries = kTableSize + kTableSize + 2;
    static constexpr float kOffset = 4096.0f;

    // Seeded from the clock: every run differs.
    static PerlinNoise* New();
    static PerlinNoise* New(System::Random* random);

    Nakri::Array<int32_t>* p = nullptr;
    // Three and two floats per entry.
    Nakri::Array<float>* g3 = nullptr;
    Nakri::Array<float>* g2 = nullptr;
    Nakri::Array<float>* g1 = nullptr;

    float Noise1(float x) const;
    float Noise2(float x, float y) const;
    float Noise3(float x, float y, float z) const;

private:
    void Fill(System::Random* random);
};

// 1500 cubes whose position tweens are retargeted by noise every second.
class TweenStressTest : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TweenStressTest, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kCubeCount = 1500;

    Nakri::Array<CorvaEngine::GameObject*>* cubes = nullptr;
    Nakri::Array<CorvaEngine::Vector3>* basePositions = nullptr;
    Nakri::Array<TweenEngine::Tween*>* tweens = nullptr;
    Nakri::Array<TweenEngine::PositionTweenProperty*>* positionProperties = nullptr;
    PerlinNoise* noise = nullptr;
    float time = 0.0f;
    float sampleX = 0.0f;
    float sampleY = 0.0f;
    float sampleZ = 0.0f;
    CorvaEngine::Vector3 target;

    void Start();

    static void Register(Nakri::ImageBuilder& image);

private:
    Nakri::ScriptCoroutine Retarget();
};

// Logs the merge of a fixed cloud save into a fixed local one.
class MergeTest : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(MergeTest, CorvaEngine::MonoBehaviour)

public:
    void Start();
    // The merged local object as JSON text.
    static System::String* MergedExample();

    static void Register(Nakri::ImageBuilder& image);
};

// Edits four values of a test save, snapshots them and reloads the file.
class SaveTestPanel : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SaveTestPanel, CorvaEngine::MonoBehaviour)

public:
    static constexpr const char* kTestFileName = "savetest.dat";
    static constexpr const char* kIntKey = "testInt";
    static constexpr const char* kBoolKey = "testBool";
    static constexpr const char* kStringKey = "testString";
    static constexpr const char* kFloatKey = "testFloat";
    static constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    CorvaEngine::Ref<SaveData> store;
    // The texts the panel shows for the four values, until the toolkit's
    // text meshes show them.
    System::String* intText = nullptr;
    System::String* boolText = nullptr;
    System::String* stringText = nullptr;
    System::String* floatText = nullptr;

    void Start();
    void Refresh();
    void Increase() { StepInt(1); }
    void Decrease() { StepInt(-1); }
    void SetTrue() { SetBool(true); }
    void SetFalse() { SetBool(false); }
    void AddLetter();
    void RemoveLetter();
    void Add() { StepFloat(0.1f); }
    void Subtract() { StepFloat(-0.1f); }
    void Snapshot();
    void Reload();

    static void Register(Nakri::ImageBuilder& image);

private:
    void StepInt(int32_t delta);
    void StepFloat(float delta);
    void SetBool(bool value);

    System::Random* m_Random = nullptr;
};

// Places its object on a corner, edge middle or centre of the combined
// bounds of the renderers below a few objects (anchors as
// GameUtil.AnchorOffset), plus an offset.
class BoundsFitter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BoundsFitter, CorvaEngine::MonoBehaviour)

public:
    int32_t anchor = 1;
    CorvaEngine::Ref<System::Collections::Generic::List<CorvaEngine::GameObject*>> objects;
    CorvaEngine::Vector3 offset;
    bool editorOnly = true;

    void Construct();
    void Update();
    // Empty bounds (and the object left where it is) without a renderer.
    CorvaEngine::Bounds Fit();

    static void Register(Nakri::ImageBuilder& image);
};

// The timing of one step of a tween sequence.
class TweenTiming : public System::Object
{
    NAKRI_CLASS(TweenTiming, System::Object)

public:
    static TweenTiming* New();

    float delay = 0.0f;
    float duration = 1.0f;
    float extraTime = 0.0f;
    int32_t easeType = 17;
    bool enabled = true;

    // Zero when disabled.
    float get_TotalTime() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
