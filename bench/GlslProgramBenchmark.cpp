// Applying a GLSL program's prepared values on Mesa (llvmpipe, headless)
// against the raw uniform calls for the same values, in the same run. The
// program has 8 vec4, 2 mat4 and 2 textures; one iteration is 1,000 applies.
// - unchanged: the same values every time (the vectors are skipped by the
//   value store, the textures by the binding cache; target: at most 0.3 of
//   the raw calls);
// - changed: two value sets in turn (target: at most 1.2 of the raw calls).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets up one GL program with two textures and two sets of numbers, then times the program's apply
// against the raw uniform calls. Setup::Start writes each number both into the byte buffer that
// ApplyGpuProgram reads and into the float arrays that the raw loop reads, so both sides send the
// same data. BM_Apply makes the program current before timing starts, because the raw loop never
// selects a program itself. The template flags of RunApplies choose the side and whether the set
// alternates, and the registered names tie the results to the ratios printed at the end.
constexpr int kApplies = 1000;

// One text serves both stages, with VERTEX or FRAGMENT choosing the main. Each uniform is used by
// one of the stages: a linker may drop an unused one, which would then have no location to set.
const char kProgram[] = "#version 300 es\n"
                        "uniform highp vec4 _V0, _V1, _V2, _V3, _V4, _V5, _V6, _V7;\n"
                        "uniform highp mat4 _M0, _M1;\n"
                        "uniform mediump sampler2D _T0, _T1;\n"
                        "#ifdef VERTEX\n"
                        "in highp vec4 in_POSITION0;\n"
                        "void main() { gl_Position = _M0 * _M1 * (in_POSITION0 + _V0 + _V1 + _V2 + _V3 + _V4 + _V5 + "
                        "_V6 + _V7); }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "out mediump vec4 c;\n"
                        "void main() { c = texture(_T0, vec2(0.5)) + texture(_T1, vec2(0.5)); }\n"
                        "#endif\n";

// Copies through memcpy, so the bytes land in the machine's own order and the position in the
// buffer needs no alignment.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}

// Must stay where it was built: the texture map and the device state are given addresses of its
// members. The context is declared before the layer, so it is released after it.
struct Setup
{
    std::shared_ptr<uikit::GLContext> context;
    std::unique_ptr<ApiLayerGLES> layer;
    DeviceStateGLES state;
    GpuProgramParameters parameters;
    std::unique_ptr<GlslGpuProgramGLES> program;
    TextureRecordGLES records[2];
    // Two value sets; the raw calls' locations and values.
    std::vector<uint8_t> values[2];
    GLint vectorLocations[8] = {};
    GLint matrixLocations[2] = {};
    float vectors[2][8][4] = {};
    float matrices[2][2][16] = {};

    bool Start()
    {
        if (!bench::StartGLESLayer(context, layer))
            return false;
        layer->Reset(nullptr);
        state.api = layer.get();
        SetDeviceStateGLES(&state);
        TextureIdMap::Initialize();
        const EntryPointsGLES& gl = layer->GL();
        for (int i = 0; i < 2; ++i)
        {
            gl.GenTextures(1, &records[i].name);
            // Ids 100 and 101 are the ones the texture block of each values buffer names below.
            TextureIdMap::Set(TextureID{uint32_t(100 + i)}, &records[i]);
        }
        GlslProgramCreationGLES creation;
        creation.parameters = &parameters;
        // The size leaves out the terminating zero. The parameters walked below are filled through
        // the creation record, so the program has to be built first.
        program = std::make_unique<GlslGpuProgramGLES>(4, kProgram, sizeof(kProgram) - 1, creation);
        if (!program->IsSupported())
            return false;
        for (int set = 0; set < 2; ++set)
        {
            std::vector<uint8_t>& out = values[set];
            for (size_t p = 0; p < parameters.m_Values.size(); ++p)
            {
                const GpuProgramParameters::ValueParameter& value = parameters.m_Values[p];
                const bool matrix = (value.flags & GpuProgramParameters::kFlagMatrix) != 0;
                const int slot = SlotOf(value.nameID, matrix);
                // The header holds the count in the high half and the position in the low half:
                // position 3 gives 0x10003. With a count of 1 it can't equal the 0xFFFF that ends
                // the values.
                PutU32(out, 1u << 16 | uint32_t(p));
                float* data = matrix ? matrices[set][slot] : vectors[set][slot];
                for (int i = 0; i < (matrix ? 16 : 4); ++i)
                {
                    // Set 1, slot 3, component 2 gives 132. The same component differs by 100
                    // between the sets, so a switch of set changes every vector and matrix.
                    data[i] = float(set * 100 + slot * 10 + i);
                    uint32_t bits;
                    std::memcpy(&bits, &data[i], 4);
                    PutU32(out, bits);
                }
                (matrix ? matrixLocations[slot] : vectorLocations[slot]) = value.index;
            }
            PutU32(out, 0xFFFF);
            PutU32(out, 2);
            for (int t = 0; t < 2; ++t)
            {
                // Three words per texture, the last being the id registered above.
                PutU32(out, uint32_t(t));
                PutU32(out, 0);
                PutU32(out, uint32_t(100 + t));
            }
            PutU32(out, 0xFFFFFFFFu);
            PutU32(out, 0);
        }
        return true;
    }

    // The digit of "_Vn" or "_Mn".
    static int SlotOf(int32_t id, bool matrix)
    {
        // Compares name ids, not text. The program declares only _M0 and _M1, which keeps a matrix
        // slot within the two entries of the matrix arrays.
        for (int slot = 0; slot < 8; ++slot)
        {
            FastPropertyName property;
            property.Init((std::string(matrix ? "_M" : "_V") + char('0' + slot)).c_str());
            if (property.index == id)
                return slot;
        }
        return 0;
    }

    // The program goes first, while the layer and device state are still in place. The layer is
    // tested because Start can fail before there is one.
    ~Setup()
    {
        program.reset();
        if (layer)
            for (TextureRecordGLES& record : records)
                layer->GL().DeleteTextures(1, &record.name);
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetDeviceStateGLES(nullptr);
    }
};

template <bool Changed, bool Ours> __attribute__((noinline)) void RunApplies(Setup& s, const EntryPointsGLES& gl)
{
    for (int i = 0; i < kApplies; ++i)
    {
        // Runs 0, 1, 0, 1. As kApplies is even, an iteration ends on set 1 and the next begins on
        // set 0, so the values also change across that border.
        const int set = Changed ? i & 1 : 0;
        if (Ours)
            s.program->ApplyGpuProgram(s.parameters, s.values[set].data());
        else
        {
            for (int v = 0; v < 8; ++v)
                gl.Uniform4fv(s.vectorLocations[v], 1, s.vectors[set][v]);
            for (int m = 0; m < 2; ++m)
                gl.UniformMatrix4fv(s.matrixLocations[m], 1, GL_FALSE, s.matrices[set][m]);
        }
    }
}

template <bool Changed, bool Ours> void BM_Apply(benchmark::State& state)
{
    Setup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context or the program did not build");
        return;
    }
    const EntryPointsGLES& gl = setup.layer->GL();
    // Made current for the raw calls too.
    setup.program->ApplyGpuProgram(setup.parameters, setup.values[0].data());
    for (auto _ : state)
        RunApplies<Changed, Ours>(setup, gl);
    // Waits for the queued commands outside the timed loop, so that the error check covers all of
    // them.
    gl.Finish();
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    // Counts single applies, not rounds of 1,000.
    state.SetItemsProcessed(state.iterations() * kApplies);
}
// PrintRatios finds the runs by these names, so a rename has to be made in both places.
BENCHMARK(BM_Apply<false, true>)->Name("BM_ApplyUnchanged");
BENCHMARK(BM_Apply<false, false>)->Name("BM_RawUnchanged");
BENCHMARK(BM_Apply<true, true>)->Name("BM_ApplyChanged");
BENCHMARK(BM_Apply<true, false>)->Name("BM_RawChanged");

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "1k applies, unchanged values: program / raw GL", "BM_ApplyUnchanged", "BM_RawUnchanged");
    bench::PrintRatio(times, "1k applies, changed values: program / raw GL", "BM_ApplyChanged", "BM_RawChanged");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
