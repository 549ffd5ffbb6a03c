/*
 * Collects developer helpers: gradient noise, a tween load test, a save merge example, a panel for
 * editing a test save, a component that places itself on the bounds of a group of objects, and a
 * timing record. They stand alone, except that the load test fills a PerlinNoise and samples it to
 * keep giving its tweens new targets. The panel's editing handlers change the store's data and
 * then call Refresh, which reads the displayed texts back from the store.
 */
#include "Game/Scripts/Tests/DeveloperAids.h"

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperties.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Vector3;
using Nakri::StringMembers;
using System::String;

constinit Nakri::ClassInfo PerlinNoise::s_Class{Nakri::DescribeClass<PerlinNoise>("", "PerlinNoise")};
constinit Nakri::ClassInfo TweenStressTest::s_Class{Nakri::DescribeClass<TweenStressTest>("", "TweenStressTest")};
constinit Nakri::ClassInfo MergeTest::s_Class{Nakri::DescribeClass<MergeTest>("", "MergeTest")};
constinit Nakri::ClassInfo SaveTestPanel::s_Class{Nakri::DescribeClass<SaveTestPanel>("", "SaveTestPanel")};
constinit Nakri::ClassInfo BoundsFitter::s_Class{Nakri::DescribeClass<BoundsFitter>("", "BoundsFitter")};
constinit Nakri::ClassInfo TweenTiming::s_Class{Nakri::DescribeClass<TweenTiming>("", "TweenTiming")};

namespace
{
String* Text(const char* utf8)
{
    return String::New(utf8);
}

// Eases t from 0 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease. For example, 0.25 becomes 0.0625 * 2.5 = 0.15625.
float SCurve(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// The weight comes first, before the two values, and is not clamped.
float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

// The lattice cell of one coordinate and the offsets from its two corners.
struct Lattice
{
    // b0 and b1 are table indices already wrapped by the mask. r0 runs from 0 up to but not
    // including 1, and r1 is r0 - 1, the offset from the far corner.
    int32_t b0;
    int32_t b1;
    float r0;
    float r1;
};

Lattice Setup(float v)
{
    // The offset is there to keep t positive: the casts below round toward zero, which equals
    // rounding down only for t of 0 or more. A coordinate below -kOffset would give a negative r0.
    // The sum must also fit in an int32_t.
    const float t = v + PerlinNoise::kOffset;
    Lattice lattice;
    lattice.b0 = int32_t(t) & PerlinNoise::kTableMask;
    lattice.b1 = (lattice.b0 + 1) & PerlinNoise::kTableMask;
    // For t = 37.25 this is 0.25, and r1 becomes -0.75.
    lattice.r0 = t - float(int32_t(t));
    lattice.r1 = lattice.r0 - 1.0f;
    return lattice;
}

// The permutation entries of the four corners of a cell in x and y.
struct Corners
{
    int32_t b00;
    int32_t b10;
    int32_t b01;
    int32_t b11;
};

Corners HashCorners(const int32_t* perm, const Lattice& lx, const Lattice& ly)
{
    const int32_t i = perm[lx.b0];
    const int32_t j = perm[lx.b1];
    // A table entry plus a lattice index can run past kTableSize, which is why Fill repeats the
    // start of the table after its end.
    return Corners{perm[i + ly.b0], perm[j + ly.b0], perm[i + ly.b1], perm[j + ly.b1]};
}

float Draw(System::Random* random)
{
    // Next gives 0 to 2 * kTableSize - 1, so the result runs from -1 up to just below 1: a draw of
    // 0 gives -1 and a draw of kTableSize gives 0.
    return float(random->Next(PerlinNoise::kTableSize + PerlinNoise::kTableSize) - PerlinNoise::kTableSize) /
           float(PerlinNoise::kTableSize);
}

// A gradient of n random components scaled to length 1. A zero draw has no
// direction: it is drawn again rather than divided by its zero length.
void DrawGradient(System::Random* random, float* out, int32_t n)
{
    for (;;)
    {
        float squared = 0.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            out[i] = Draw(random);
            squared += out[i] * out[i];
        }
        if (squared > 0.0f)
        {
            // Components 0.75 and -1 have the squared sum 1.5625 and length 1.25, and become 0.6
            // and -0.8.
            const float length = std::sqrt(squared);
            for (int32_t i = 0; i < n; ++i)
                out[i] /= length;
            return;
        }
    }
}
} // namespace

// ---- PerlinNoise

PerlinNoise* PerlinNoise::New()
{
    return New(System::Random::New());
}

PerlinNoise* PerlinNoise::New(System::Random* random)
{
    if (random == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* noise = static_cast<PerlinNoise*>(s_Class.New());
    if (noise == nullptr)
        Nakri::Raise(nullptr);
    // Filled before it is handed out, because the noise methods read the tables without checking
    // them.
    noise->Fill(random);
    return noise;
}

// The tables depend on the sequence of draws, so the same random sequence gives the same noise.
// Reordering or adding a draw changes the noise for a given seed. kEntries must be at least 2 *
// kTableSize + 2 for the repeated part.
void PerlinNoise::Fill(System::Random* random)
{
    p = Nakri::NewArrayOrRaise<int32_t>(kEntries);
    g3 = Nakri::NewArrayOrRaise<float>(kEntries * 3);
    g2 = Nakri::NewArrayOrRaise<float>(kEntries * 2);
    g1 = Nakri::NewArrayOrRaise<float>(kEntries);
    int32_t* perm = p->GetData();
    float* grad1 = g1->GetData();
    float* grad2 = g2->GetData();
    float* grad3 = g3->GetData();
    for (int32_t i = 0; i < kTableSize; ++i)
    {
        perm[i] = i;
        // The 1D gradients keep their random size; the 2D and 3D ones are scaled to length 1.
        grad1[i] = Draw(random);
        DrawGradient(random, grad2 + 2 * i, 2);
        DrawGradient(random, grad3 + 3 * i, 3);
    }
    // Entries are only swapped, so perm still holds each number from 0 to kTableSize - 1 once,
    // whatever j is drawn. Slot 0 is not visited as i but can be drawn as j.
    for (int32_t i = kTableSize - 1; i > 0; --i)
    {
        const int32_t j = random->Next(kTableSize);
        const int32_t kept = perm[i];
        perm[i] = perm[j];
        perm[j] = kept;
    }
    // Repeats the tables so that sums of two indices need no further wrapping. The loop must run
    // upward: its last two rounds read entries kTableSize and kTableSize + 1, which the first two
    // rounds have just written. It also has to follow the shuffle, or the copy would hold the
    // unshuffled order.
    for (int32_t i = 0; i < kTableSize + 2; ++i)
    {
        perm[kTableSize + i] = perm[i];
        grad1[kTableSize + i] = grad1[i];
        for (int32_t j = 0; j < 2; ++j)
            grad2[2 * (kTableSize + i) + j] = grad2[2 * i + j];
        for (int32_t j = 0; j < 3; ++j)
            grad3[3 * (kTableSize + i) + j] = grad3[3 * i + j];
    }
}

// The result is 0 at every lattice point, since there r0 and the blend weight are both 0. It stays
// within -0.5 and 0.5, reaching toward the limits midway between two points.
float PerlinNoise::Noise1(float x) const
{
    const Lattice lx = Setup(x);
    const int32_t* perm = p->GetData();
    const float* grad = g1->GetData();
    // With r0 = 0.25 and gradients 0.8 and -0.4, u is 0.2 and v is -0.75 * -0.4 = 0.3. The weight
    // 0.15625 then gives 0.215625.
    const float u = lx.r0 * grad[perm[lx.b0]];
    const float v = lx.r1 * grad[perm[lx.b1]];
    return Lerp(SCurve(lx.r0), u, v);
}

float PerlinNoise::Noise2(float x, float y) const
{
    const Lattice lx = Setup(x);
    const Lattice ly = Setup(y);
    const int32_t* perm = p->GetData();
    const float* grad = g2->GetData();
    const Corners corner = HashCorners(perm, lx, ly);
    const float sx = SCurve(lx.r0);
    const float sy = SCurve(ly.r0);
    // The dot product of a corner's gradient with the offset from that corner; the two components
    // of gradient b sit side by side in the table.
    auto at = [grad](int32_t b, float rx, float ry) { return rx * grad[2 * b] + ry * grad[2 * b + 1]; };
    // a blends along x on the cell's lower y edge and b on its upper one, and the return blends
    // those two along y. Each corner must be paired with its own offsets, r0 for the near side and
    // r1 for the far side.
    const float a = Lerp(sx, at(corner.b00, lx.r0, ly.r0), at(corner.b10, lx.r1, ly.r0));
    const float b = Lerp(sx, at(corner.b01, lx.r0, ly.r1), at(corner.b11, lx.r1, ly.r1));
    return Lerp(sy, a, b);
}

float PerlinNoise::Noise3(float x, float y, float z) const
{
    const Lattice lx = Setup(x);
    const Lattice ly = Setup(y);
    const Lattice lz = Setup(z);
    const int32_t* perm = p->GetData();
    const float* grad = g3->GetData();
    const Corners corner = HashCorners(perm, lx, ly);
    const float t = SCurve(lx.r0);
    const float sy = SCurve(ly.r0);
    const float sz = SCurve(lz.r0);
    auto at = [grad](int32_t b, float rx, float ry, float rz)
    { return rx * grad[3 * b] + ry * grad[3 * b + 1] + rz * grad[3 * b + 2]; };
    // The z index is added to the corner's permutation entry and used directly as the gradient
    // index, with no further lookup. The sum can pass kTableSize, so it relies on the repeated
    // part of g3.
    float a = Lerp(t, at(corner.b00 + lz.b0, lx.r0, ly.r0, lz.r0), at(corner.b10 + lz.b0, lx.r1, ly.r0, lz.r0));
    float b = Lerp(t, at(corner.b01 + lz.b0, lx.r0, ly.r1, lz.r0), at(corner.b11 + lz.b0, lx.r1, ly.r1, lz.r0));
    const float c = Lerp(sy, a, b);
    // The same four corners on the far z side, with lz.b1 and lz.r1. a and b are reused here, so c
    // must already hold the near side's result.
    a = Lerp(t, at(corner.b00 + lz.b1, lx.r0, ly.r0, lz.r1), at(corner.b10 + lz.b1, lx.r1, ly.r0, lz.r1));
    b = Lerp(t, at(corner.b01 + lz.b1, lx.r0, ly.r1, lz.r1), at(corner.b11 + lz.b1, lx.r1, ly.r1, lz.r1));
    const float d = Lerp(sy, a, b);
    return Lerp(sz, c, d);
}

// ---- TweenStressTest

void TweenStressTest::Start()
{
    CorvaEngine::Application::set_targetFrameRate(60);
    // These are static fields of TweenManager and are not restored here, so they stay changed for
    // other users of the manager too.
    TweenEngine::TweenManager::defaultEaseType = TweenEngine::EaseType::Linear;
    TweenEngine::TweenManager::defaultLoopType = TweenEngine::LoopType::Restart;
    TweenEngine::TweenManager::defaultUpdateType = TweenEngine::UpdateType::LateUpdate;
    TweenEngine::TweenConfig* config = TweenEngine::TweenConfig::New();
    // Four parallel arrays: slot i of each belongs to the same cube.
    cubes = Nakri::NewArrayOrRaise<CorvaEngine::GameObject*>(kCubeCount);
    basePositions = Nakri::NewArrayOrRaise<Vector3>(kCubeCount);
    tweens = Nakri::NewArrayOrRaise<TweenEngine::Tween*>(kCubeCount);
    positionProperties = Nakri::NewArrayOrRaise<TweenEngine::PositionTweenProperty*>(kCubeCount);
    noise = PerlinNoise::New();
    for (int32_t i = 0; i < kCubeCount; ++i)
    {
        CorvaEngine::GameObject* cube = CorvaEngine::GameObject::CreatePrimitive(CorvaEngine::PrimitiveType::Cube);
        if (cube == nullptr)
            Nakri::RaiseNullReferenceException();
        if (CorvaEngine::Collider* collider = cube->GetComponent<CorvaEngine::Collider>())
            CorvaEngine::Object::Destroy(collider);
        CorvaEngine::Transform* transform = cube->get_transform();
        // Cubes stand 0.1 apart in x and cycle through ten depths, so cube 25 gets x = -7.5 and z
        // = 5. The height is the one it was created with.
        const Vector3 position(float(i) * 0.1f - 10.0f, transform->get_position().y, float(i % 10));
        transform->set_position(position);
        cubes->GetData()[i] = cube;
        basePositions->GetData()[i] = position;
        auto* property = TweenEngine::PositionTweenProperty::New(Vector3(0.0f, 0.0f, 0.0f), false, false);
        positionProperties->GetData()[i] = property;
        TweenEngine::Tween* tween = TweenEngine::Tween::New(transform, 1.0f, config);
        tween->AddTweenProperty(property);
        tween->Play();
        TweenEngine::TweenManager::AddTween(tween);
        tweens->GetData()[i] = tween;
    }
    // Started after the loop, because Retarget uses each slot of the arrays without a null check.
    StartCoroutine(Retarget());
}

Nakri::ScriptCoroutine TweenStressTest::Retarget()
{
    for (;;)
    {
        for (int32_t i = 0; i < kCubeCount; ++i)
        {
            // The three rates differ, so the axes read different places in the same 1D noise and
            // do not move in step.
            sampleX = 0.1365143f * time;
            sampleY = 0.3365143f * time;
            sampleZ = 2.5564f * time;
            const Vector3 offset(noise->Noise1(sampleX), noise->Noise1(sampleY), noise->Noise1(sampleZ));
            // Measured from the cube's base position rather than its last target, so the cubes do
            // not wander off over time. One-dimensional noise stays within 0.5, which keeps each
            // axis within 50 units of the base.
            target = basePositions->GetData()[i] + offset * 100.0f;
            // The new end value goes in before the restart, so the restarted tween heads for the
            // new target.
            positionProperties->GetData()[i]->ResetWithNewEndValue(target);
            tweens->GetData()[i]->Restart();
            // Advanced once per cube rather than once per round, so each cube samples another
            // place. At a frame time of 0.016 s the step is 1.6.
            time += CorvaEngine::Time::get_deltaTime() * 100.0f;
        }
        co_yield CorvaEngine::WaitForSeconds::New(1.0f);
    }
}

void TweenStressTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenStressTest>().TypeAttributes(Nakri::kTypePublic).Method<&TweenStressTest::Start>("Start");
}

// ---- MergeTest

String* MergeTest::MergedExample()
{
    // The two sides cover a larger cloud value (a), a smaller one (b), a nested dictionary present
    // on both sides (c) and keys that exist only in the cloud (e, and f inside c).
    auto number = [](int32_t value) { return Nakri::Box<int32_t>::New(value); };
    JsonDictionary* local = JsonDictionary::New();
    local->Set(Text("a"), number(5));
    local->Set(Text("b"), number(5));
    JsonDictionary* localC = JsonDictionary::New();
    localC->Set(Text("d"), number(-2));
    local->Set(Text("c"), localC);
    JsonDictionary* cloud = JsonDictionary::New();
    cloud->Set(Text("a"), number(7));
    cloud->Set(Text("b"), number(2));
    cloud->Set(Text("e"), number(2));
    JsonDictionary* cloudC = JsonDictionary::New();
    cloudC->Set(Text("f"), number(2));
    cloudC->Set(Text("d"), number(3));
    cloud->Set(Text("c"), cloudC);
    // The outcome is read from local, so this relies on Merge writing into its first argument.
    iCloudUtility::Merge(local, cloud);
    return JsonWriter::Serialize(local);
}

void MergeTest::Start()
{
    // Nothing is compared: the merged JSON goes to the log for someone to read.
    CorvaEngine::Debug::Log(MergedExample());
}

void MergeTest::Register(Nakri::ImageBuilder& image)
{
    image.Class<MergeTest>().TypeAttributes(Nakri::kTypePublic).Method<&MergeTest::Start>("Start");
}

// ---- SaveTestPanel

void SaveTestPanel::Start()
{
    // The other handlers use the store without a check, so Start has to run before any of them.
    store = SaveData::New(Text(kTestFileName));
    CorvaEngine::Debug::Log(StringMembers::Concat(Text("Save test file: "), store->GetPathText()));
    store->Load(nullptr);
    Refresh();
}

void SaveTestPanel::Refresh()
{
    // Reads everything afresh from the store, so the texts show what the data holds and not what a
    // handler meant to write. Missing keys show as 0, false or the given default text.
    const JsonObject data = store->GetData();
    // Concatenation is used here to turn a boxed value into text.
    auto shown = [](System::Object* value) { return StringMembers::ConcatObjects(value, Text("")); };
    intText = shown(Nakri::Box<int32_t>::New(data.GetInt(Text(kIntKey), 0)));
    boolText = shown(Nakri::Box<bool>::New(data.GetBool(Text(kBoolKey), false)));
    stringText = data.GetString(Text(kStringKey), Text(""));
    floatText = shown(Nakri::Box<float>::New(data.GetFloat(Text(kFloatKey), 0.0f)));
}

void SaveTestPanel::StepInt(int32_t delta)
{
    // JsonObject acts as a view of the store's data: the handlers write through this const local,
    // and Refresh sees the change through a new GetData. A missing key counts as 0, so the first
    // step stores delta itself.
    const JsonObject data = store->GetData();
    data.SetInt(Text(kIntKey), data.GetInt(Text(kIntKey), 0) + delta);
    Refresh();
}

void SaveTestPanel::StepFloat(float delta)
{
    const JsonObject data = store->GetData();
    data.SetFloat(Text(kFloatKey), data.GetFloat(Text(kFloatKey), 0.0f) + delta);
    Refresh();
}

void SaveTestPanel::SetBool(bool value)
{
    store->GetData().SetBool(Text(kBoolKey), value);
    Refresh();
}

void SaveTestPanel::AddLetter()
{
    // Created on first use and kept, so further letters continue one random sequence.
    if (m_Random == nullptr)
        m_Random = System::Random::New();
    String* letters = Text(kLetters);
    const int32_t index = m_Random->Next(0, letters->GetLength() - 3);
    const JsonObject data = store->GetData();
    String* value = data.GetString(Text(kStringKey), Text(""));
    data.SetString(Text(kStringKey), StringMembers::Concat(value, StringMembers::Substring(letters, index, 1)));
    Refresh();
}

void SaveTestPanel::RemoveLetter()
{
    const JsonObject data = store->GetData();
    String* value = data.GetString(Text(kStringKey), Text(""));
    // With nothing left to remove, the length passed to Substring would be -1, so the string is
    // left as it is.
    if (value != nullptr && value->GetLength() > 0)
        data.SetString(Text(kStringKey), StringMembers::Substring(value, 0, value->GetLength() - 1));
    Refresh();
}

// Copies the four current values into a nested object whose key is the current string value, so
// each different string names its own snapshot and the same string writes to the same one again.
// Save comes last so that the stored data includes the copy.
void SaveTestPanel::Snapshot()
{
    const JsonObject data = store->GetData();
    String* name = data.GetString(Text(kStringKey), Text(""));
    const JsonObject snapshot = data.GetObject(name, true);
    snapshot.SetInt(Text(kIntKey), data.GetInt(Text(kIntKey), 0));
    snapshot.SetBool(Text(kBoolKey), data.GetBool(Text(kBoolKey), true));
    snapshot.SetString(Text(kStringKey), name);
    snapshot.SetFloat(Text(kFloatKey), data.GetFloat(Text(kFloatKey), 0.0f));
    store->Save();
}

void SaveTestPanel::Reload()
{
    store->Load(nullptr);
    Refresh();
}

void SaveTestPanel::Register(Nakri::ImageBuilder& image)
{
    image.Class<SaveTestPanel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&SaveTestPanel::Start>("Start")
        .Method<&SaveTestPanel::Increase>("Increase")
        .Method<&SaveTestPanel::Decrease>("Decrease")
        .Method<&SaveTestPanel::SetTrue>("SetTrue")
        .Method<&SaveTestPanel::SetFalse>("SetFalse")
        .Method<&SaveTestPanel::AddLetter>("AddLetter")
        .Method<&SaveTestPanel::RemoveLetter>("RemoveLetter")
        .Method<&SaveTestPanel::Add>("Add")
        .Method<&SaveTestPanel::Subtract>("Subtract")
        .Method<&SaveTestPanel::Snapshot>("Snapshot")
        .Method<&SaveTestPanel::Reload>("Reload");
}

// ---- BoundsFitter

void BoundsFitter::Construct()
{
    // Starts with an empty list, with which Update returns without moving anything.
    objects = System::Collections::Generic::List<CorvaEngine::GameObject*>::New();
}

void BoundsFitter::Update()
{
    if (!objects || objects->Count() == 0)
        return;
    // With editorOnly set it refits only in the editor outside play mode; otherwise it refits on
    // every update.
    if (!editorOnly || (CorvaEngine::Application::get_isEditor() && !CorvaEngine::Application::get_isPlaying()))
        Fit();
}

CorvaEngine::Bounds BoundsFitter::Fit()
{
    CorvaEngine::Bounds bounds(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    if (!objects)
        return bounds;
    bool found = false;
    for (int32_t i = 0; i < objects->Count(); ++i)
    {
        CorvaEngine::GameObject* object = (*objects)[i];
        if (object == nullptr)
            Nakri::RaiseNullReferenceException();
        Nakri::Array<CorvaEngine::Renderer*>* renderers = object->GetComponentsInChildren<CorvaEngine::Renderer>(false);
        for (int32_t j = 0; j < Nakri::Array<CorvaEngine::Renderer*>::LengthOf(renderers); ++j)
        {
            const CorvaEngine::Bounds rendererBounds = renderers->GetData()[j]->get_bounds();
            // The first renderer's bounds replace the starting box instead of growing it. A single
            // renderer spanning x 10 to 12 would otherwise give 0 to 12, because the starting box
            // sits at the origin.
            if (found)
                bounds.EncapsulateBounds(rendererBounds);
            else
                bounds = rendererBounds;
            found = true;
        }
    }
    // Without renderers the transform stays where it is and the empty box is returned.
    if (!found)
        return bounds;
    const Vector3 a = GameUtil::AnchorOffset(anchor);
    // Maps an anchor part of 0, 0.5 or 1 to the minimum, centre or maximum of the box on that
    // axis. With centre (11, 0, 0), extents (1, 2, 0) and anchor (1, 0.5, 0.5) the position is
    // (12, 0, 0) before offset is added.
    get_transform()->set_position(
        bounds.get_center() + Vector3::Scale(bounds.get_extents(), (a - Vector3(0.5f, 0.5f, 0.5f)) * 2.0f) + offset);
    return bounds;
}

void BoundsFitter::Register(Nakri::ImageBuilder& image)
{
    // Static, so that the address passed to StaticField stays valid after Register returns.
    static constexpr int32_t kDefaultCapacity =
        System::Collections::Generic::List<CorvaEngine::GameObject*>::kDefaultCapacity;
    using ObjectList = System::Collections::Generic::List<CorvaEngine::GameObject*>;
    // The objects' list class: without it the serializer knows no list of
    // game objects and leaves the field out of the component's data.
    image.Class<ObjectList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<CorvaEngine::GameObject*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ObjectList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ObjectList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ObjectList::_version, Nakri::kFieldPrivate);
    image.Class<BoundsFitter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("anchor", &BoundsFitter::anchor)
        .Field("objects", &BoundsFitter::objects)
        .Field("offset", &BoundsFitter::offset)
        .Field("editorOnly", &BoundsFitter::editorOnly)
        .Constructor<&BoundsFitter::Construct>()
        .Method<&BoundsFitter::Update>("Update")
        .Method<&BoundsFitter::Fit>("Fit");
}

// ---- TweenTiming

TweenTiming* TweenTiming::New()
{
    auto* timing = static_cast<TweenTiming*>(s_Class.New());
    if (timing == nullptr)
        Nakri::Raise(nullptr);
    return timing;
}

float TweenTiming::get_TotalTime() const
{
    // A disabled entry counts as 0 whatever its times are. Enabled with delay 0.5, duration 1 and
    // extra time 0.25 it gives 1.75.
    return enabled ? delay + duration + extraTime : 0.0f;
}

void TweenTiming::Register(Nakri::ImageBuilder& image)
{
    image.Class<TweenTiming>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("delay", &TweenTiming::delay)
        .Field("duration", &TweenTiming::duration)
        .Field("extraTime", &TweenTiming::extraTime)
        .Field("easeType", &TweenTiming::easeType)
        .Field("enabled", &TweenTiming::enabled)
        .Method<&TweenTiming::get_TotalTime>("get_TotalTime");
    // PerlinNoise is registered together with TweenTiming, so leaving out this call would drop
    // both classes from the image.
    image.Class<PerlinNoise>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&PerlinNoise::Noise1>("Noise1")
        .Method<&PerlinNoise::Noise2>("Noise2")
        .Method<&PerlinNoise::Noise3>("Noise3");
}
} // namespace Game
