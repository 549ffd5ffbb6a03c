// The values buffer of a typical pass (8 vectors, 4 matrices, 4 textures and
// one constant buffer) made by PrepareValues, against a hand-written loop that
// copies the same values from the same lookup into a byte array; and the
// built-in vector names found by FindVectorParam against a
// std::unordered_map<std::string, int>. The ratios are printed after the run.
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Times two ways of writing the same pass values into bytes, and two ways of finding a built-in
// vector by name. GetPass registers each parameter together with its value, finishes the layout
// and then records the resulting order, which lets the hand-written loop produce the stream
// without working out a layout. Both writers read through the same lookup interface, so the
// difference lies in the walk and the copying. ID turns a name into the number that joins a
// parameter to its value, so both must be registered under the same text. main completes the
// engine's start-up before a benchmark first asks for the pass.
int32_t ID(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}

// A material sheet and the global state, as the shader runtime looks values
// up: per kind a short list searched by name id, the sheet first. Its
// lookups stay out of line, as the engine's own are for the prepared values.
class PassLookup : public ShaderPropertyLookup
{
public:
    // For a value, offset is in bytes from the start of values and count is in whole elements. For
    // a texture, offset carries the texture's number instead.
    struct Entry
    {
        int32_t nameID;
        int32_t offset;
        int32_t count;
    };

    // Float number k of the store holds k / 2, so different entries hold different data: a second
    // vector starts at byte 16 and holds 2, 2.5, 3 and 3.5.
    void Add(ShaderParamKind kind, int32_t nameID, int32_t count, bool global)
    {
        const size_t floats = kind == kShaderParamMatrix ? 16 : kind == kShaderParamVector ? 4 : 1;
        // An offset is kept, not a pointer, because the vector may move its storage as later
        // values are added.
        const int32_t offset = int32_t(values.size() * 4);
        for (size_t i = 0; i < floats * size_t(count); ++i)
            values.push_back(float(values.size()) * 0.5f);
        (global ? globals : sheet)[kind].push_back(Entry{nameID, offset, count});
    }
    void AddTexture(int32_t nameID, uint32_t texture) { textures.push_back(Entry{nameID, int32_t(texture), 1}); }

    // The returned pointer goes straight into values, so it holds only until the next Add. A name
    // in neither list gives zeros with offset -1, never a null pointer, so a caller can copy one
    // element without a test.
    [[gnu::noinline]] ShaderValueLookup FindValue(ShaderParamKind kind, int32_t nameID) const override
    {
        for (int source = 0; source < 2; ++source)
            for (const Entry& entry : (source == 0 ? sheet : globals)[kind])
                if (entry.nameID == nameID)
                    return ShaderValueLookup{reinterpret_cast<const uint8_t*>(values.data()) + entry.offset,
                                             entry.count, entry.offset,
                                             source == 0 ? kPropertySourceSheet : kPropertySourceGlobal};
        return ShaderValueLookup{kZero, 1, -1, kPropertySourceNotFound};
    }
    // The second argument plays no part in the search. A miss still gives true as the first field,
    // with a default TextureID and the not-found source.
    [[gnu::noinline]] ShaderTextureLookup FindTexture(int32_t nameID, int32_t) const override
    {
        for (const Entry& entry : textures)
            if (entry.nameID == nameID)
                return ShaderTextureLookup{true, TextureID(uint32_t(entry.offset)), 0, kPropertySourceSheet};
        return ShaderTextureLookup{true, TextureID(), -1, kPropertySourceNotFound};
    }
    ShaderBufferLookup FindBuffer(int32_t) const override { return ShaderBufferLookup{}; }

    std::vector<float> values;
    // Indexed by ShaderParamKind, like globals below, so a kind used with Add or FindValue has to
    // be less than 3.
    std::vector<Entry> sheet[3];
    std::vector<Entry> globals[3];
    std::vector<Entry> textures;
    // Sixteen floats, enough for one element of the largest kind, a matrix.
    static inline const float kZero[16] = {};
};

struct Pass
{
    GpuProgramParameters parameters;
    PassLookup lookup;
    // What the hand-written loop walks: the parameters in values-buffer order.
    struct Value
    {
        ShaderParamKind kind;
        int32_t nameID;
        uint32_t count;
        // Marks the end of a block. The loop tests it first and then reads none of the other
        // fields.
        bool blockEnd;
    };
    std::vector<Value> order;
    struct TextureSlot
    {
        int32_t nameID;
        // Complete except for the texture id, which the timed loop looks up for itself.
        GfxTextureBinding binding;
    };
    std::vector<TextureSlot> textureSlots;
};

// Built on the first call, which comes from a benchmark and so after main's start-up. The object
// is never deleted, so nothing of it is torn down at exit.
const Pass& GetPass()
{
    static Pass* pass = []
    {
        Pass* p = new Pass();
        GpuProgramParameters& parameters = p->parameters;
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.nameID = ID("_PassConstants");
        // 192 bytes: four vectors at 0, 16, 32 and 48, then two matrices at 64 and 128.
        buffer.size = 4 * 16 + 2 * 64;
        buffer.bindIndex = 1;
        // Added before its members, which name it by index 0 in their last argument; the loose
        // parameters pass -1 there.
        parameters.m_ConstantBuffers.push_back(buffer);
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "_PassVector" + std::to_string(i);
            parameters.AddVectorParam(name.c_str(), i, 0, 0, 4, -1);
            // Vectors 1 and 3 go to the global list, so finding them first costs a failed search
            // of the sheet.
            p->lookup.Add(kShaderParamVector, ID(name), 1, i % 2 == 1);
            const std::string member = "_PassMember" + std::to_string(i);
            parameters.AddVectorParam(member.c_str(), 16 * i, 0, 0, 4, 0);
            p->lookup.Add(kShaderParamVector, ID(member), 1, false);
        }
        for (int i = 0; i < 2; ++i)
        {
            const std::string name = "_PassMatrix" + std::to_string(i);
            // Indices 4 and 5 follow the four loose vectors at 0 to 3.
            parameters.AddMatrixParam(name.c_str(), 4 + i, 0, 0, 4, 4, -1);
            p->lookup.Add(kShaderParamMatrix, ID(name), 1, i == 1);
            const std::string member = "_PassMemberMatrix" + std::to_string(i);
            parameters.AddMatrixParam(member.c_str(), 64 + 64 * i, 0, 0, 4, 4, 0);
            p->lookup.Add(kShaderParamMatrix, ID(member), 1, false);
        }
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "_PassTexture" + std::to_string(i);
            parameters.AddTextureParam(name.c_str(), i, i, 2);
            p->lookup.AddTexture(ID(name), uint32_t(100 + i));
            p->textureSlots.push_back(Pass::TextureSlot{ID(name), GfxTextureBinding{i, i, TextureID()}});
        }
        // Has to come before the walks, which copy the order and the vector counts of the finished
        // lists.
        parameters.Finish();
        // The first entries of a list, as many as its vector count, are vectors and the rest
        // matrices. Each has a count of 1, since the pass holds no arrays, and a marker closes the
        // block.
        auto walk = [p](const dynamic_array<GpuProgramParameters::ValueParameter>& list, int32_t vectors)
        {
            for (size_t i = 0; i < list.size(); ++i)
                p->order.push_back(Pass::Value{i < size_t(vectors) ? kShaderParamVector : kShaderParamMatrix,
                                               list[i].nameID, 1, false});
            p->order.push_back(Pass::Value{kShaderParamFloat, -1, 0, true});
        };
        walk(parameters.m_Values, parameters.m_VectorCount);
        walk(parameters.m_ConstantBuffers[0].values, parameters.m_ConstantBuffers[0].vectorCount);
        return p;
    }();
    return *pass;
}

// The lookup as the engine sees it: through its interface, so that neither
// side gets calls the compiler can resolve at build time.
const ShaderPropertyLookup& Interface(const PassLookup& lookup)
{
    const ShaderPropertyLookup* base = &lookup;
    benchmark::DoNotOptimize(base);
    return *base;
}

void BM_PrepareValues(benchmark::State& state)
{
    const Pass& pass = GetPass();
    const ShaderPropertyLookup& lookup = Interface(pass.lookup);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (auto _ : state)
    {
        // Without this each iteration would append to the last one's bytes, and the size read
        // after the loop would not be that of one buffer.
        out.clear();
        pass.parameters.PrepareValues(lookup, out, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_PrepareValues);

// The data must not lie inside out, since the resize may move its storage.
void Append(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

void BM_HandWrittenValues(benchmark::State& state)
{
    const Pass& pass = GetPass();
    const ShaderPropertyLookup& lookup = Interface(pass.lookup);
    // Bytes of one element, indexed by ShaderParamKind in the order float, vector, matrix.
    const size_t sizes[3] = {4, 16, 64};
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (auto _ : state)
    {
        out.clear();
        // Counts within a block and starts again at 0 after each marker. A block of four vectors
        // and two matrices takes 4 * 20 + 2 * 68 + 4 = 220 bytes, so the two blocks take 440.
        uint32_t position = 0;
        for (const Pass::Value& value : pass.order)
        {
            if (value.blockEnd)
            {
                const uint32_t end = 0xFFFF;
                Append(out, &end, 4);
                position = 0;
                continue;
            }
            const ShaderValueLookup found = lookup.FindValue(value.kind, value.nameID);
            // Position 5 with a count of 1 gives 0x10005. A real header is at least 0x10000 and
            // can't be taken for the end word 0xFFFF.
            const uint32_t header = value.count << 16 | position++;
            Append(out, &header, 4);
            Append(out, found.values, sizes[value.kind]);
        }
        const uint32_t textureCount = uint32_t(pass.textureSlots.size());
        Append(out, &textureCount, 4);
        for (const Pass::TextureSlot& slot : pass.textureSlots)
        {
            // Works on a copy, because the pass is shared and const.
            GfxTextureBinding binding = slot.binding;
            binding.textureID = lookup.FindTexture(slot.nameID, 2).textureID;
            Append(out, &binding, sizeof(binding));
        }
        const uint32_t tail[2] = {0xFFFFFFFFu, 0};
        Append(out, tail, 8);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_HandWrittenValues);

// Copies the names before timing, so neither search is charged for making strings.
std::vector<std::string> BuiltinVectorNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        names.emplace_back(GetVectorParamName(i));
    return names;
}

void BM_FindVectorParam(benchmark::State& state)
{
    const std::vector<std::string> names = BuiltinVectorNames();
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            int index = -1;
            // Both the result and the index are kept alive; otherwise the compiler could drop work
            // whose outcome nobody reads.
            benchmark::DoNotOptimize(FindVectorParam(name.c_str(), index));
            benchmark::DoNotOptimize(index);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_FindVectorParam);

void BM_UnorderedMapFind(benchmark::State& state)
{
    const std::vector<std::string> names = BuiltinVectorNames();
    std::unordered_map<std::string, int> map;
    // Maps each name to its built-in index. Every name searched below is in the map, so the
    // iterator can be read without comparing it with end().
    for (size_t i = 0; i < names.size(); ++i)
        map.emplace(names[i], int(i));
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            auto found = map.find(name);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(found->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_UnorderedMapFind);

void PrintRatios(const bench::RunTimes& times)
{
    // These are the function names, which BENCHMARK uses as the run names.
    bench::PrintRatio(times, "PrepareValues / hand-written", "BM_PrepareValues", "BM_HandWrittenValues");
    bench::PrintRatio(times, "FindVectorParam / unordered_map", "BM_FindVectorParam", "BM_UnorderedMapFind");
}
} // namespace

int main(int argc, char** argv)
{
    // Start-up has to be complete before RunBenchmarks, as the benchmarks use engine arrays, name
    // ids and the built-in names.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    BuiltinShaderParamNames::Create();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
