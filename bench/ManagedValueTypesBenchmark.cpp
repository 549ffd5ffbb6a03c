// The scripting API's Vector3 and Quaternion against the engine's Vector3f
// and Quaternionf doing the same arithmetic over the same data in one run
// (aim: at most 1.1), and the engine-object null test with GetInstanceID on
// live wrappers against the same on plain engine pointers (aim: at most 2);
// the ratios are printed after the run.
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Times the same template loops once for each of two adapter structs that choose the value types,
// and then one pair of hand-written loops over engine objects. The arithmetic loops build their
// inputs before timing starts. The object loops read two global vectors that main fills in step,
// so main starts the scripting runtime and binds the objects before it runs the benchmarks.
// PrintRatios finds the results by the registered names, whose suffixes must match the ones it
// appends.
constexpr size_t kCount = 1024;

// Adapter for the templates: both structs offer V, Q and the same four static calls, so one loop
// body serves both sides. Sums, differences and scaling go through the operators of V itself and
// need no entry here.
struct ScriptingMath
{
    using V = CorvaEngine::Vector3;
    using Q = CorvaEngine::Quaternion;
    static V Cross(const V& a, const V& b) { return V::Cross(a, b); }
    static float Dot(const V& a, const V& b) { return V::Dot(a, b); }
    static V Normalize(const V& v) { return V::Normalize(v); }
    static V Rotate(const Q& q, const V& v) { return q * v; }
};

struct EngineMath
{
    using V = Vector3f;
    using Q = Quaternionf;
    // The leading :: is needed: inside this struct a bare Cross would find the member itself and
    // recurse without end. The same holds for Dot and Normalize, while RotateVectorByQuat shares
    // its name with no member.
    static V Cross(const V& a, const V& b) { return ::Cross(a, b); }
    static float Dot(const V& a, const V& b) { return ::Dot(a, b); }
    static V Normalize(const V& v) { return ::Normalize(v); }
    static V Rotate(const Q& q, const V& v) { return RotateVectorByQuat(q, v); }
};

// The values stay clear of zero length: x lies in 0.5 to 2.5 and z in -3 to -1. With seed 0,
// element 0 is (1.5, 1, -2); another seed shifts the phase and gives different data.
template <class V> std::vector<V> Vectors(float seed)
{
    std::vector<V> vectors(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        const float t = seed + 0.37f * float(i);
        vectors[i] = V(std::sin(t) + 1.5f, std::cos(1.3f * t), std::sin(0.7f * t) - 2.0f);
    }
    return vectors;
}

template <class Q> std::vector<Q> Rotations()
{
    std::vector<Q> rotations(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        // Each rotation turns by twice this half angle about the diagonal (1, 1, 1). Dividing the
        // sine by the root of 3 keeps unit length, as 3 * s * s + cos * cos = 1. For i = 100 the
        // half angle is 1 radian, s is about 0.486 and the last component about 0.540.
        const float half = 0.01f * float(i);
        const float s = std::sin(half) / std::sqrt(3.0f);
        rotations[i] = Q(s, s, s, std::cos(half));
    }
    return rotations;
}

// Moving, steering and measuring: sums, scaling, cross and dot products and
// normalisation.
template <class M> void BM_Vector3(benchmark::State& state)
{
    using V = typename M::V;
    const std::vector<V> positions = Vectors<V>(0.0f);
    const std::vector<V> velocities = Vectors<V>(2.0f);
    const V axis(0.0f, 1.0f, 0.0f);
    std::vector<V> moved(kCount), steered(kCount);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < kCount; ++i)
        {
            moved[i] = positions[i] + velocities[i] * 0.016f - axis * 0.5f;
            // The cross product is perpendicular to the velocity, so the sum is at least as long
            // as the velocity and Normalize never gets a zero vector.
            steered[i] = M::Normalize(M::Cross(velocities[i], axis) + velocities[i]);
            // Every moved and steered element feeds the sum, and DoNotOptimize keeps the sum, so
            // the compiler can't drop the work.
            sum += M::Dot(moved[i], steered[i]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_Vector3<ScriptingMath>)->Name("BM_Vector3_Scripting");
BENCHMARK(BM_Vector3<EngineMath>)->Name("BM_Vector3_Engine");

// Combining rotations and turning points with them.
template <class M> void BM_Quaternion(benchmark::State& state)
{
    using V = typename M::V;
    using Q = typename M::Q;
    const std::vector<Q> rotations = Rotations<Q>();
    const std::vector<V> points = Vectors<V>(1.0f);
    // A turn of one degree about y, given by the sine and cosine of half a degree, so it has unit
    // length.
    const Q step(0.0f, 0.0087265f, 0.0f, 0.99996192f);
    std::vector<Q> combined(kCount);
    std::vector<V> turned(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            combined[i] = rotations[i] * step;
            turned[i] = M::Rotate(combined[i], points[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_Quaternion<ScriptingMath>)->Name("BM_Quaternion_Scripting");
BENCHMARK(BM_Quaternion<EngineMath>)->Name("BM_Quaternion_Engine");

// Live engine objects, their wrappers and their plain pointers.
std::vector<GameObject*> s_Objects;
// Entry i wraps s_Objects[i]. Both vectors are empty until main fills them, before any benchmark
// runs.
std::vector<CorvaEngine::Object*> s_Wrappers;

// What a script does every frame: skip the dead, use the ID of the living.
void BM_ObjectNullTestAndID_Scripting(benchmark::State& state)
{
    const std::vector<CorvaEngine::Object*>& wrappers = s_Wrappers;
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (CorvaEngine::Object* wrapper : wrappers)
            if (CorvaEngine::Object::op_Implicit(wrapper))
                sum += wrapper->GetInstanceID();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(wrappers.size()));
}
BENCHMARK(BM_ObjectNullTestAndID_Scripting);

void BM_ObjectNullTestAndID_Engine(benchmark::State& state)
{
    const std::vector<GameObject*>& objects = s_Objects;
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (const GameObject* object : objects)
            if (object != nullptr)
                sum += object->GetInstanceID();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects.size()));
}
BENCHMARK(BM_ObjectNullTestAndID_Engine);

// The Object bindings come later; this answers the offset query as they
// will: the place of the instance ID in every engine object.
int32_t InstanceIDOffset()
{
    // front() needs a first object, so the query may only run after main has created one. The ::
    // picks the engine's Object, not the scripting class.
    const ::Object& object = *s_Objects.front();
    // Tries each four-byte step that still fits in the object and returns the first whose bytes
    // equal the ID; if the size were 24, the last offset tried would be 20.
    for (size_t offset = 0; offset + sizeof(int32_t) <= sizeof(::Object); offset += sizeof(int32_t))
    {
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const std::byte*>(&object) + offset, sizeof(value));
        if (value == object.GetInstanceID())
            return int32_t(offset);
    }
    return -1;
}

void RegisterBenchCalls()
{
    RegisterInternalCall("CorvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()",
                         reinterpret_cast<Nakri::InternalCallFunction>(&InstanceIDOffset));
}

// Scripting time / engine time.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nscripting API / engine (aim <= 1.1):\n");
    for (const char* name : {"BM_Vector3", "BM_Quaternion"})
        bench::PrintRatio(times, name, std::string(name) + "_Scripting", std::string(name) + "_Engine");
    std::printf("scripting API / engine (aim <= 2):\n");
    bench::PrintRatio(times, "BM_ObjectNullTestAndID", "BM_ObjectNullTestAndID_Scripting",
                      "BM_ObjectNullTestAndID_Engine");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // Must come before the runtime is initialised, so that the offset call is already listed when
    // the runtime starts.
    AddInternalCallRegistration(&RegisterBenchCalls);
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    for (size_t i = 0; i < kCount; ++i)
    {
        auto* object = static_cast<GameObject*>(
            CreateObjectFromType(GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        auto* wrapper = static_cast<CorvaEngine::Object*>(NewScriptingObject(CorvaEngine::Object::StaticClass()));
        BindScriptingWrapper(wrapper, object);
        s_Objects.push_back(object);
        s_Wrappers.push_back(wrapper);
    }
    // The one offset query, before the timing.
    if (s_Wrappers.front()->GetInstanceID() != s_Objects.front()->GetInstanceID())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
