// The threaded client's main-thread cost, with the ratios printed after the run:
// - a display list of 200 draws, every fourth setting the programs with one
//   patched global vector (50 in all), replayed with its values of the
//   moment, against the same draws issued through the client (target: at
//   most 0.3);
// - a 4 MiB texture upload streamed through the ring, against the render
//   thread's memcpy of the caller's pixels, each waited for (target: at most
//   1.5);
// - a frame of 1,000 draws (three state sets, the world matrix, the programs
//   with four vector values and a texture prepared from the material's sheet,
//   one indexed draw) through a threaded client over the tests' recording
//   device, against a hand-written writer that looks the same values up and
//   writes the same bytes into a ring that a thread drains (target: at most
//   1.3);
// - the same frame on Mesa: the client in front of the OpenGL ES device
//   against the device driven on the main thread, main-thread time only
//   (target: at most 0.5);
// - merged declaration lookups against std::map::find without a lock
//   (target: at most 1.1).
// The render thread's catching up is left out of the timings. Run it on a
// few free processors (taskset -c 2-5): the ring needs both sides awake.

#include "Platform/UIKit/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Measures what the calling thread pays to hand work to a render thread, each time beside a
// cheaper or more direct way of doing the same. The variants share the material values, transforms
// and draw objects defined first, and IssueDraw sends one draw through a client or straight to a
// device. Command streams are timed while they are written, and the wait for the other thread
// happens with the clock paused; the uploads include that wait. Each setup registers or creates
// its device, and must delete it before the programs and sheets it was given go away.
constexpr int kDraws = 1000;
// These names tie three places together: the sheet's values, the parameters of the programs built
// here and the uniforms in the Mesa shader source. Renaming one means renaming it in all of them.
constexpr const char* kVectorNames[4] = {"_BenchTint", "_BenchOffset", "_BenchScale", "_BenchFade"};
constexpr const char* kTextureName = "_BenchTex";

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The material's values and the frame's transforms, shared by every variant.
struct FrameData
{
    FrameData() : sheet(kMemShader)
    {
        for (int i = 0; i < 4; ++i)
            sheet.SetVector(Name(kVectorNames[i]), Vector4f(float(i), 0.5f, 0.25f, 1.0f));
        // HandWriter compares the texture id it finds in the prepared values with this 7, so the
        // two numbers must change together.
        sheet.SetTextureWithId(TexturePropertyNames(Name(kTextureName)), TextureID(7), kTexDim2D, 0);
        // Lays the quads out in 20 rows of 50, stepping by 0.02 and 0.04 from -0.5. Draw 125 is
        // column 25 of row 2 and lands at x 0.0, y -0.42.
        for (int i = 0; i < kDraws; ++i)
        {
            worlds[i].SetIdentity();
            worlds[i].Get(0, 3) = float(i % 50) * 0.02f - 0.5f;
            worlds[i].Get(1, 3) = float(i / 50) * 0.04f - 0.5f;
        }
    }

    ShaderPropertySheet sheet;
    ShaderPassContext context;
    Matrix4x4f worlds[kDraws];
};

// The state objects, buffers and declaration that each draw uses. They belong to the device passed
// to Make, and the same device must be passed to Release while it still exists.
struct DrawTargets
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    void Make(GfxDevice& device)
    {
        blend = device.CreateBlendState(GfxBlendStateDesc());
        depth = device.CreateDepthState(GfxDepthStateDesc());
        GfxRasterStateDesc noCull;
        noCull.cullMode = kCullOff;
        raster = device.CreateRasterState(noCull);
        // Four floats per corner, 16 bytes: a position, then four zero bytes that the declaration
        // below reads as a colour at offset 12. The 16 returns as the stride wherever a
        // GfxVertexStream is filled in.
        const float quad[4][4] = {{0, 0, 0, 0}, {0, 0.03f, 0, 0}, {0.03f, 0.03f, 0, 0}, {0.03f, 0, 0, 0}};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDescription desc;
        desc.size = sizeof(quad);
        desc.target = kGfxBufferTargetVertex;
        vertices = device.CreateVertexBuffer(desc, quad, 0);
        // The description is reused, so size and target both have to be set again: 64 bytes for
        // the corners, 12 for the six indices.
        desc.size = sizeof(quadIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device.CreateVertexBuffer(desc, quadIndices, 0);
        ChannelInfoArray channels;
        channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        channels[2] = ChannelInfo{0, 12, kChannelFormatColor, 4};
        declaration = device.GetVertexDeclaration(channels);
    }
    void Release(GfxDevice& device)
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }
};

// One draw as the render loops issue it; through a client the programs are
// bound from the main thread, on the device alone with values prepared for it.
template <bool Client>
inline void IssueDraw(GfxDevice& device, const DrawTargets& t, const FrameData& f, const Matrix4x4f& world,
                      const GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                      dynamic_array<uint8_t>& scratch)
{
    // The states are set for each draw even though they do not change, because the cost of passing
    // them on is part of what is measured.
    device.SetBlendState(t.blend);
    device.SetDepthState(t.depth);
    device.SetRasterState(t.raster);
    device.SetWorldMatrix(world);
    if (Client)
        device.SetShadersMainThread(programs, parameters, &f.sheet, &f.context);
    else
    {
        // Emptied first, so the values start at offset 0 and the memory is reused from draw to
        // draw. The pointer is taken after PrepareValues, since filling the array may move it.
        scratch.clear();
        parameters[kShaderStageVertex]->PrepareValues(PassPropertyLookup(&f.sheet, f.context.properties), scratch, 0,
                                                      nullptr);
        const uint8_t* values[kShaderStageCount] = {nullptr, scratch.data()};
        // The cast holds for a device created without a client; a GfxDeviceClient must go through
        // the other branch.
        static_cast<GfxThreadableDevice&>(device).SetShaders(programs, parameters, values);
        // Comes after SetShaders, so the matrix changes made for this draw are still flagged while
        // the programs are set.
        device.ClearMatrixChangeFlags();
    }
    const GfxVertexStream stream{t.vertices, 16, 0};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    // The mask 0x5 has bits 0 and 2 set, the same numbers as the two channels that
    // DrawTargets::Make describes.
    device.DrawBuffers(t.indices, &stream, 1, &range, 1, t.declaration, 0x5);
}

// --- The client over the recording device, against a hand-written writer
// ----------------------------------------------

GfxDevice* MakeQuietRecordingDevice(int /*renderer*/)
{
    // With recording off the device keeps no log of the calls, which would otherwise grow with
    // each frame and slow the render thread.
    RecordingThreadableGfxDevice* device = CORVA_NEW(RecordingThreadableGfxDevice, kMemGfxDevice)();
    device->recording = false;
    return device;
}

// A vertex program without source, plus the layout of its inputs: four vectors 16 bytes apart and
// one texture. Finish closes the layout, so all parameters are added before it.
struct RecordingProgram
{
    RecordingProgram()
    {
        program.m_Stage = kShaderStageVertex;
        for (int i = 0; i < 4; ++i)
            parameters.AddVectorParam(kVectorNames[i], 16 * i, 0, 0, 4, -1);
        parameters.AddTextureParam(kTextureName, 0, 0, kTexDim2D);
        parameters.Finish();
    }
    GpuProgram program;
    GpuProgramParameters parameters;
};

void BM_ClientFrame(benchmark::State& state)
{
    // Registered under a renderer number so that CreateGfxDeviceWithClient builds the quiet device
    // behind a real client. The registration is taken back at the end, as the upload benchmark
    // puts another factory under the same number.
    RegisterGfxDeviceFactory(kRendererMetal, &MakeQuietRecordingDevice);
    GfxDevice* device = CreateGfxDeviceWithClient(kRendererMetal, kGfxCreateThreaded);
    if (device == nullptr)
    {
        state.SkipWithError("no threaded client");
        return;
    }
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    FrameData frame;
    RecordingProgram program;
    DrawTargets targets;
    targets.Make(client);
    // The vertex program sits in the second slot, and the parameters are laid out the same way.
    // The arrays hold pointers to locals, which therefore have to live until the device is
    // deleted.
    const GpuProgram* programs[kShaderStageCount] = {nullptr, &program.program};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &program.parameters};
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
            IssueDraw<true>(client, targets, frame, frame.worlds[i], programs, parameters, scratch);
        state.PauseTiming();
        // Taking ownership waits until the render thread has caught up, and giving it back lets
        // the thread go on. Each frame so starts with nothing pending, and the wait is not timed.
        client.AcquireThreadOwnership();
        client.ReleaseThreadOwnership();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // The buffers go back through the client while it still exists; then the device is deleted,
    // with the program and the frame's values still alive.
    targets.Release(client);
    CORVA_DELETE(device, kMemGfxDevice);
    RegisterGfxDeviceFactory(kRendererMetal, nullptr);
    SetGfxThreadingMode(0);
}
BENCHMARK(BM_ClientFrame)->Unit(benchmark::kMicrosecond);

// The same commands written by hand: each value looked up in the sheet and
// put where the program's layout has it, the commands laid out as the
// client lays them out, a thread reading them back.
class HandWriter
{
public:
    HandWriter(const FrameData& frame, const RecordingProgram& program, const DrawTargets& targets)
        : m_Frame(frame), m_Program(program), m_Targets(targets)
    {
        // The ring has the client's size and mode, so both writers meet the same limits on how far
        // they can run ahead of their reader.
        m_Ring.Create(ThreadedStreamBuffer::kModeThreaded, kGfxClientRingSize, kMemGfxThread);
        // Where the program's layout puts each value and the texture.
        dynamic_array<uint8_t> layout(kMemTempAlloc);
        // Runs the real layout code once to get a template: headers, counts and bindings come from
        // here, and Draw replaces the values in it.
        program.parameters.PrepareValues(PassPropertyLookup(&frame.sheet, nullptr), layout, 0, nullptr);
        m_Layout.assign(layout.begin(), layout.end());
        // Four blocks of a header and a vector, their end, the texture count,
        // then the binding.
        for (int i = 0; i < 4; ++i)
            m_VectorAt[i] = 20 * i + 4;
        // A block is 4 bytes of header and 16 of vector, so the vectors start at 4, 24, 44 and 64.
        // The blocks end at 80, the end mark and the count take 8 more, and the binding starts at
        // 88.
        m_TextureAt = 4 * 20 + 4 + 4;
        // Names resolved once, as the program's parameters hold theirs.
        for (int i = 0; i < 4; ++i)
            m_VectorNames[i] = Name(kVectorNames[i]);
        m_TextureName = Name(kTextureName);
        // The same bytes as the client's: the layout has the sheet's values where they are written.
        valid = m_Layout.size() >= m_TextureAt + 12;
        // Compares each vector in the template with the sheet's own value at the computed offset.
        // If the layout code ever changes, this turns valid off instead of letting Draw write to
        // the wrong places.
        for (int i = 0; i < 4 && valid; ++i)
        {
            const Vector4f value =
                frame.sheet.GetVector(frame.sheet.FindProperty(Name(kVectorNames[i]), kShaderParamVector));
            valid = memcmp(m_Layout.data() + m_VectorAt[i], &value, sizeof(value)) == 0;
        }
        uint32_t texture = 0;
        // The id lies 8 bytes into the binding, at 96 to 99, which is why the layout must have at
        // least 100 bytes before it is read.
        if (valid)
            memcpy(&texture, m_Layout.data() + m_TextureAt + 8, 4);
        valid = valid && texture == 7;
        // Started last, when the ring and the members the thread uses are ready. It starts even if
        // the layout did not match, so the destructor can stop and join it in either case.
        m_Reader = std::thread([this] { Read(); });
    }
    ~HandWriter()
    {
        // The stop command has to be published with EndWrite, or the reader would wait for it for
        // ever. The ring is destroyed after the join, when nothing reads from it.
        WriteId(kStop);
        m_Ring.EndWrite();
        m_Reader.join();
        m_Ring.Destroy();
    }

    // Set by the constructor. Frame may be used when it is true; otherwise the offsets do not fit
    // the program's layout.
    bool valid = false;

    void Frame()
    {
        for (int i = 0; i < kDraws; ++i)
            Draw(m_Frame.worlds[i]);
        m_Ring.EndWrite();
    }
    // Returns once the reader has taken everything written.
    void Drain()
    {
        // Counts marks, not bytes or commands. The reader raises m_Read once per mark, and as
        // commands are read in order, equal counts mean that all before the mark has been taken.
        m_Written += 1;
        WriteId(kMark);
        m_Ring.EndWrite();
        while (m_Read.load(std::memory_order_acquire) != m_Written)
            std::this_thread::yield();
    }

private:
    // These two share the number space of the kGfxCommand ids. They must differ from each id that
    // Draw writes; a state setter with the value 1 would end the reader early.
    static constexpr uint32_t kStop = 1;
    static constexpr uint32_t kMark = 2;

    void WriteId(uint32_t id) { memcpy(m_Ring.GetWriteDataPointer(4), &id, 4); }
    template <class T> void WritePointer(uint32_t id, const T* pointer)
    {
        WriteId(id);
        // The id leaves the position at a multiple of 4, and a pointer needs 8. From position 0
        // the id ends at 4, four bytes are skipped and the pointer goes to 8; from position 4 the
        // id ends at 8 and nothing is skipped. The reader applies the same test.
        if ((m_Ring.GetWritePosition() & 4) != 0)
            m_Ring.GetWriteDataPointer(4);
        memcpy(m_Ring.GetWriteDataPointer(8), &pointer, 8);
    }

    // Writes one draw in a fixed order: three states, the world matrix, the programs with their
    // values, the draw itself. Read must take exactly the same sizes and the same padding, since
    // the stream carries no lengths apart from that of the value block.
    void Draw(const Matrix4x4f& world)
    {
        WritePointer(kGfxCommandSetBlendState, m_Targets.blend);
        WritePointer(kGfxCommandSetDepthState, m_Targets.depth);
        WritePointer(kGfxCommandSetRasterState, m_Targets.raster);
        // Each value its own reservation, as the reader takes them: a ring
        // may wrap between two reservations, never inside one.
        WriteId(kGfxCommandSetWorldMatrix);
        // Follows its id directly, with no padding, and the reader takes it the same way.
        memcpy(m_Ring.GetWriteDataPointer(64), &world, 64);

        WriteId(kGfxCommandSetShaders);
        if ((m_Ring.GetWritePosition() & 4) != 0)
            m_Ring.GetWriteDataPointer(4);
        // Zeroed first, so the stages without a program go out as null pointers.
        gfxcmd::ShaderStages stages = {};
        stages.programs[kShaderStageVertex] = &m_Program.program;
        stages.parameters[kShaderStageVertex] = &m_Program.parameters;
        memcpy(m_Ring.GetWriteDataPointer(sizeof(stages)), &stages, sizeof(stages));
        const uint32_t size = uint32_t(m_Layout.size());
        // WriteId is used here for the length of the value block; to the ring it is just another
        // four bytes.
        WriteId(size);
        uint8_t* values = static_cast<uint8_t*>(m_Ring.GetWriteDataPointer(size));
        memcpy(values, m_Layout.data(), size);
        // Looks the values up again for each draw, though they have not changed, because the
        // client has to do so as well. Copying the template alone would leave out the lookups and
        // make the comparison unfair.
        for (int i = 0; i < 4; ++i)
        {
            const int index = m_Frame.sheet.FindProperty(m_VectorNames[i], kShaderParamVector);
            const Vector4f value = m_Frame.sheet.GetVector(index);
            memcpy(values + m_VectorAt[i], &value, sizeof(value));
        }
        const int texture = m_Frame.sheet.FindProperty(m_TextureName, kShaderParamTexture);
        const uint32_t id = m_Frame.sheet.GetTextureValue(texture).texEnv.textureID;
        memcpy(values + m_TextureAt + 8, &id, 4);
        // Published before the draw command is written, so the reader can start on the programs
        // meanwhile.
        m_Ring.EndWrite();

        WriteId(kGfxCommandDrawBuffers);
        if ((m_Ring.GetWritePosition() & 4) != 0)
            m_Ring.GetWriteDataPointer(4);
        const gfxcmd::DrawBuffers header{m_Targets.indices, 1, 1, m_Targets.declaration, 0x5, 0};
        const GfxVertexStream stream{m_Targets.vertices, 16, 0};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        // One reservation of 80 bytes holds the header at 0, the stream at 32 and the range at 48.
        // The reader takes the 80 bytes in one piece too, so they stay contiguous when the ring
        // wraps.
        uint8_t* draw = static_cast<uint8_t*>(m_Ring.GetWriteDataPointer(32 + 16 + 32));
        memcpy(draw, &header, 32);
        memcpy(draw + 32, &stream, 16);
        memcpy(draw + 48, &range, 32);
        m_Ring.EndWrite();
    }

    // The reader thread: takes an id, then the payload that belongs to it, until the stop command.
    // It does no drawing; it empties the ring so that the writer does not run out of space.
    void Read()
    {
        // Adds up one byte of most payloads, so the thread really loads from them. The total goes
        // to m_Sum at the end, which gives the reads a visible result.
        uint64_t sum = 0;
        int count = 0;
        for (;;)
        {
            uint32_t id;
            memcpy(&id, m_Ring.GetReadDataPointer(4), 4);
            // Mirrors the writer's padding using the read position. If one side skipped four bytes
            // and the other did not, each later id would be read from the wrong place.
            const auto aligned = [this](uint32_t bytes)
            {
                if ((m_Ring.GetReadPosition() & 4) != 0)
                    m_Ring.GetReadDataPointer(4);
                return m_Ring.GetReadDataPointer(bytes);
            };
            switch (id)
            {
            case kStop:
                m_Sum = sum;
                return;
            case kMark:
                // Release order pairs with the acquire load in Drain, which waits for this count.
                m_Read.fetch_add(1, std::memory_order_release);
                break;
            case kGfxCommandSetWorldMatrix:
                sum += *static_cast<const uint8_t*>(m_Ring.GetReadDataPointer(64));
                break;
            case kGfxCommandSetShaders:
            {
                aligned(sizeof(gfxcmd::ShaderStages));
                uint32_t size;
                // Copied into a local before EndRead, because after that call the writer may reuse
                // the bytes.
                memcpy(&size, m_Ring.GetReadDataPointer(4), 4);
                m_Ring.EndRead();
                // Rounds the length up to a multiple of 4, so the next id is read from an aligned
                // position: 100 stays 100 and 101 becomes 104.
                sum += *static_cast<const uint8_t*>(m_Ring.GetReadDataPointer((size + 3) & ~3u));
                break;
            }
            case kGfxCommandDrawBuffers:
                aligned(32 + 16 + 32);
                m_Ring.EndRead();
                break;
            default:
                // Handles the three state setters, which all carry one aligned pointer. A new
                // command with another payload needs its own case, or the stream gets out of step
                // here.
                sum += *static_cast<const uint8_t*>(aligned(8));
                break;
            }
            // Gives space back after a batch of commands of the size GfxDeviceWorker uses, since
            // each release costs something. The count runs on through the releases made in the
            // cases above.
            if (++count == GfxDeviceWorker::kCommandsPerRelease)
            {
                m_Ring.EndRead();
                count = 0;
            }
        }
    }

    // References, not copies: the frame, program and targets must outlive the writer. The
    // benchmark declares them before it, so they are destroyed after it.
    const FrameData& m_Frame;
    const RecordingProgram& m_Program;
    const DrawTargets& m_Targets;
    ThreadedStreamBuffer m_Ring;
    std::vector<uint8_t> m_Layout;
    uint32_t m_VectorAt[4] = {};
    FastPropertyName m_VectorNames[4];
    FastPropertyName m_TextureName;
    uint32_t m_TextureAt = 0;
    std::thread m_Reader;
    // Touched by the writing thread alone, so it needs no atomic; m_Read is the half that the
    // reader changes.
    uint64_t m_Written = 0;
    std::atomic<uint64_t> m_Read{0};
    uint64_t m_Sum = 0;
};

void BM_HandWrittenFrame(benchmark::State& state)
{
    FrameData frame;
    RecordingProgram program;
    DrawTargets targets;
    // Made-up addresses. They travel through the ring as plain values and are not dereferenced by
    // either side, and the buffers and declaration can stay null for the same reason.
    targets.blend = reinterpret_cast<const DeviceBlendState*>(uintptr_t(0x100));
    targets.depth = reinterpret_cast<const DeviceDepthState*>(uintptr_t(0x200));
    targets.raster = reinterpret_cast<const DeviceRasterState*>(uintptr_t(0x300));
    HandWriter writer(frame, program, targets);
    if (!writer.valid)
    {
        state.SkipWithError("the program's value layout is not the one written by hand");
        return;
    }
    for (auto _ : state)
    {
        writer.Frame();
        state.PauseTiming();
        // The writer's wait for its reader, untimed like the ownership handover in BM_ClientFrame,
        // so both figures cover the issuing of commands.
        writer.Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_HandWrittenFrame)->Unit(benchmark::kMicrosecond);

// --- A display list's replay against the same draws issued one by one ---------------------------------------------

constexpr int kListDraws = 200;
// Every fourth draw sets the programs, whose one global vector is patched.
constexpr int kProgramEvery = 4;

// The program of the list benchmarks: the layout of RecordingProgram plus a fifth vector at offset
// 64, right after the other four. That vector is not in the material's sheet but in the global
// one, which the context points to.
struct GlobalProgram
{
    GlobalProgram() : global(kMemShader)
    {
        program.m_Stage = kShaderStageVertex;
        for (int i = 0; i < 4; ++i)
            parameters.AddVectorParam(kVectorNames[i], 16 * i, 0, 0, 4, -1);
        parameters.AddVectorParam("_BenchGlobal", 64, 0, 0, 4, -1);
        parameters.AddTextureParam(kTextureName, 0, 0, kTexDim2D);
        parameters.Finish();
        global.SetVector(Name("_BenchGlobal"), Vector4f(1, 2, 3, 4));
        // Points into this same object, so a copied or moved GlobalProgram would still refer to
        // the sheet of the old one. Keep it in place.
        context.properties = &global;
    }
    GpuProgram program;
    GpuProgramParameters parameters;
    ShaderPropertySheet global;
    ShaderPassContext context;
};

void IssueListDraws(GfxDeviceClient& client, const DrawTargets& t, const FrameData& f, const GlobalProgram& p)
{
    const GpuProgram* programs[kShaderStageCount] = {nullptr, &p.program};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &p.parameters};
    for (int i = 0; i < kListDraws; ++i)
    {
        client.SetBlendState(t.blend);
        client.SetDepthState(t.depth);
        client.SetRasterState(t.raster);
        client.SetWorldMatrix(f.worlds[i]);
        // True for draws 0, 4, 8 and so on up to 196, which makes 50 program changes. It passes
        // the program's own context rather than the frame's, since that one leads to the global
        // sheet.
        if (i % kProgramEvery == 0)
            client.SetShadersMainThread(programs, parameters, &f.sheet, &p.context);
        const GfxVertexStream stream{t.vertices, 16, 0};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        client.DrawBuffers(t.indices, &stream, 1, &range, 1, t.declaration, 0x5);
    }
}

// The client over the quiet recording device with the draws' objects.
struct ListBench
{
    bool Start()
    {
        RegisterGfxDeviceFactory(kRendererMetal, &MakeQuietRecordingDevice);
        device = CreateGfxDeviceWithClient(kRendererMetal, kGfxCreateThreaded);
        if (device == nullptr)
            return false;
        // Makes the client the current device as well, for code that asks for the device instead
        // of being given one. The destructor clears it before the device is deleted.
        SetGfxDevice(device);
        targets.Make(Client());
        return true;
    }
    // The body runs before the members are destroyed, so the program and the sheets are still
    // there when the device goes. After a failed Start there is no device to release.
    ~ListBench()
    {
        if (device == nullptr)
            return;
        targets.Release(Client());
        SetGfxDevice(nullptr);
        CORVA_DELETE(device, kMemGfxDevice);
        RegisterGfxDeviceFactory(kRendererMetal, nullptr);
        SetGfxThreadingMode(0);
    }
    GfxDeviceClient& Client() { return *static_cast<GfxDeviceClient*>(device); }
    // Waits for the render thread and hands the device straight back. The benchmarks call it with
    // the clock paused.
    void Sync()
    {
        Client().AcquireThreadOwnership();
        Client().ReleaseThreadOwnership();
    }

    GfxDevice* device = nullptr;
    FrameData frame;
    GlobalProgram program;
    DrawTargets targets;
};

void BM_DisplayListReplay(benchmark::State& state)
{
    ListBench bench;
    if (!bench.Start())
        return state.SkipWithError("no threaded client");
    GfxDeviceClient& client = bench.Client();
    client.BeginRecording();
    // Records with the same function that the other benchmark calls in its loop, so the two sides
    // cannot drift apart in what they draw.
    IssueListDraws(client, bench.targets, bench.frame, bench.program);
    ThreadedDisplayList* list = nullptr;
    if (!client.EndRecording(&list, &bench.program.global) || list == nullptr)
        return state.SkipWithError("the draws were not recorded as a list");
    // Lets the render thread finish with the recording before the first replay is timed.
    bench.Sync();
    float value = 0.0f;
    for (auto _ : state)
    {
        // A new value in each round, so the replay has to patch the vector instead of repeating
        // the recorded one. The other benchmark makes the same change, so its cost appears on both
        // sides.
        bench.program.global.SetVector(Name("_BenchGlobal"), Vector4f(value, value, value, 1.0f));
        value += 1.0f;
        list->Call(&bench.program.global);
        state.PauseTiming();
        bench.Sync();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListDraws);
    // Released before bench goes out of scope, while the device behind the list still exists.
    list->Release();
}
BENCHMARK(BM_DisplayListReplay)->Unit(benchmark::kMicrosecond);

void BM_DisplayListDrawsIssued(benchmark::State& state)
{
    ListBench bench;
    if (!bench.Start())
        return state.SkipWithError("no threaded client");
    GfxDeviceClient& client = bench.Client();
    float value = 0.0f;
    for (auto _ : state)
    {
        bench.program.global.SetVector(Name("_BenchGlobal"), Vector4f(value, value, value, 1.0f));
        value += 1.0f;
        IssueListDraws(client, bench.targets, bench.frame, bench.program);
        state.PauseTiming();
        bench.Sync();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kListDraws);
}
BENCHMARK(BM_DisplayListDrawsIssued)->Unit(benchmark::kMicrosecond);

// --- A 4 MiB texture upload streamed through the ring against the render thread's memcpy -------------------------

constexpr size_t kUploadBytes = size_t(4) << 20;

// Copies each 2D upload's pixels into storage of its own, as a device fills a texture.
class CopyingDevice : public RecordingThreadableGfxDevice
{
public:
    CopyingDevice() : m_Storage(kUploadBytes) { recording = false; }
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t* data, int dataSize, int, int, int, int, uint32_t,
                         int) override
    {
        // Limits the copy at both ends: a negative size counts as 0, and more than the storage
        // holds is cut to 4 MiB. A null pointer copies nothing.
        if (data != nullptr)
            std::memcpy(m_Storage.data(), data, std::min(size_t(std::max(dataSize, 0)), m_Storage.size()));
        benchmark::DoNotOptimize(m_Storage.data());
    }

private:
    std::vector<uint8_t> m_Storage;
};

GfxDevice* MakeCopyingDevice(int /*renderer*/)
{
    return CORVA_NEW(CopyingDevice, kMemGfxDevice)();
}

// Upload flags bit 0 hands the render thread the caller's pixels: all that
// is left is the device's memcpy.
template <uint32_t UploadFlags> void BM_Upload4MiB(benchmark::State& state)
{
    RegisterGfxDeviceFactory(kRendererMetal, &MakeCopyingDevice);
    GfxDevice* device = CreateGfxDeviceWithClient(kRendererMetal, kGfxCreateThreaded);
    if (device == nullptr)
        return state.SkipWithError("no threaded client");
    std::vector<uint8_t> pixels(kUploadBytes);
    // Fills the pixels with a pattern that shifts by one every 4093 bytes, so it does not simply
    // repeat every 256. Byte 4093 is (126883 + 1) modulo 256, which is 164.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + i / 4093);
    for (auto _ : state)
    {
        // 1024 by 1024 pixels of 4 bytes are 4,194,304 bytes, the same as kUploadBytes; change the
        // two together.
        device->UploadTexture2D(TextureID(5), kTexDim2D, pixels.data(), int(pixels.size()), 1024, 1024, 8, 1,
                                UploadFlags, 0);
        // Inside the timing on purpose: both variants are measured until the copy is done. It also
        // keeps the pixels valid for the variant in which the render thread reads them from the
        // caller's memory.
        device->FinishRendering();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
    CORVA_DELETE(device, kMemGfxDevice);
    RegisterGfxDeviceFactory(kRendererMetal, nullptr);
    SetGfxThreadingMode(0);
}
// Both are instances of one template, so each gets a name of its own, which PrintRatios uses to
// find it.
BENCHMARK(BM_Upload4MiB<0>)->Name("BM_Upload4MiBStreamed")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Upload4MiB<1>)->Name("BM_Upload4MiBRenderThreadMemcpy")->Unit(benchmark::kMicrosecond);

// --- The same frame on Mesa
// -------------------------------------------------------------------------------------------

const char kMesaProgram[] = R"(#version 300 es
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump vec4 _BenchTint;
uniform mediump vec4 _BenchOffset;
uniform mediump vec4 _BenchScale;
uniform mediump vec4 _BenchFade;
uniform mediump sampler2D _BenchTex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
out mediump vec2 vs_UV;
void main()
{
    vs_UV = in_POSITION0.xy * _BenchScale.xy + _BenchOffset.xy;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in mediump vec2 vs_UV;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = texture(_BenchTex, vs_UV) * _BenchTint * _BenchFade.w;
}
#endif
)";

// At file scope because the two callbacks below take no arguments and have to reach the context.
// One MesaFrame at a time may own it.
std::shared_ptr<uikit::GLContext> s_MesaContext;

// A GL context is current on one thread at a time. These callbacks let it move: the thread that
// gives the device up releases the context, and the one that takes it over makes it current.
void AcquireMesaContext()
{
    uikit::GLContext::SetCurrent(s_MesaContext);
}

void ReleaseMesaContext()
{
    uikit::GLContext::SetCurrent(nullptr);
}

// The device in front of Mesa's headless surface, directly or behind the
// threaded client, with its program.
struct MesaFrame
{
    bool Start(bool threaded)
    {
        // Has to come first, since the device is created on top of a current context. The
        // callbacks are set before the device too, so that a render thread can take the context
        // over.
        s_MesaContext = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!s_MesaContext || !uikit::GLContext::SetCurrent(s_MesaContext))
            return false;
        ShellContextFunctions functions;
        functions.acquireContext = &AcquireMesaContext;
        functions.releaseContext = &ReleaseMesaContext;
        SetShellContextFunctions(&functions);
        TextureIdMap::Initialize();
        // Silences the console just while the device is created, so its messages do not land among
        // the results.
        SetPrintfConsoleHook(&bench::QuietConsole);
        device = CreateGfxDeviceWithClient(kRendererOpenGLES3x, threaded ? kGfxCreateThreaded : kGfxCreateDirect);
        SetPrintfConsoleHook(nullptr);
        if (device == nullptr)
            return false;
        client = threaded ? static_cast<GfxDeviceClient*>(device) : nullptr;
        SetGfxDevice(device);
        // From here to Let the real device and GL are used directly on this thread. With a client
        // that requires ownership, or the render thread would still hold the context.
        Hold();
        GfxDeviceGLES& gles = static_cast<GfxDeviceGLES&>(client != nullptr ? *client->GetRealDevice() : *device);
        FramebufferStateGLES& framebuffer = gles.CurrentFramebuffer();
        // Works on copies of the default surfaces, gives both a size of 64 by 64 and sets them as
        // the default framebuffer. The viewport further down uses the same size.
        RenderSurfaceGLES color = framebuffer.defaultColor;
        RenderSurfaceGLES depthSurface = framebuffer.defaultDepth;
        color.width = depthSurface.width = 64;
        color.height = depthSurface.height = 64;
        SetDefaultFramebufferGLES(framebuffer, color, depthSurface, framebuffer.defaultFramebuffer);
        gles.BeginFrame();
        creation.parameters = &parameters;
        // The length leaves out the terminating zero of the array. The constructor compiles GL
        // code, which is why it runs between Hold and Let.
        program = std::make_unique<GlslGpuProgramGLES>(4, kMesaProgram, sizeof(kMesaProgram) - 1, creation);
        Let();
        if (!program->IsSupported())
            return false;
        device->SetViewport(RectInt(0, 0, 64, 64));
        // With identity view and projection the world matrix alone places a quad, so the offsets
        // from -0.5 upwards in FrameData are already clip coordinates inside the viewport.
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        device->UpdateViewProjectionMatrix();
        targets.Make(*device);
        return true;
    }
    // Also cleans up after a Start that gave up halfway, so each step tests what exists. The
    // device goes before the texture map and the callbacks, and the context is dropped last.
    ~MesaFrame()
    {
        if (device != nullptr)
        {
            targets.Release(*device);
            Hold();
            // Deleting the program makes GL calls, so it happens with the device held on this
            // thread. Leaving it to the member's own destructor would be too late, after the
            // context has gone.
            program.reset();
            Let();
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
            SetGfxThreadingMode(0);
        }
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetShellContextFunctions(nullptr);
        uikit::GLContext::SetCurrent(nullptr);
        s_MesaContext.reset();
    }
    // The device on this thread for a while, waiting for the render thread first.
    void Hold()
    {
        if (client != nullptr)
            client->AcquireThreadOwnership();
    }
    // Ends what Hold began; the two must come in pairs. Without a client both do nothing, so the
    // direct variant can run the same code.
    void Let()
    {
        if (client != nullptr)
            client->ReleaseThreadOwnership();
    }
    // Everything drawn so far done, out of the timing.
    void Finish()
    {
        // Holding alone waits for the commands to be issued, not for the drawing itself.
        // FinishRendering on the real device waits for that, so the next frame does not compete
        // with this one's rendering.
        Hold();
        GfxDevice& real = client != nullptr ? *client->GetRealDevice() : *device;
        real.FinishRendering();
        Let();
    }

    GfxDevice* device = nullptr;
    // The same object as device when threaded and null when direct; the other methods test it to
    // tell the two cases apart.
    GfxDeviceClient* client = nullptr;
    GlslProgramCreationGLES creation;
    GpuProgramParameters parameters;
    std::unique_ptr<GlslGpuProgramGLES> program;
    DrawTargets targets;
};

template <bool Threaded> void BM_MesaFrame(benchmark::State& state)
{
    // Declared before mesa and therefore destroyed after it, so the sheet and matrices outlive the
    // device that was given them.
    FrameData frame;
    MesaFrame mesa;
    if (!mesa.Start(Threaded))
    {
        state.SkipWithError("no GL context, device or program");
        return;
    }
    const GpuProgram* programs[kShaderStageCount] = {nullptr, mesa.program.get()};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &mesa.parameters};
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    for (auto _ : state)
    {
        // The template argument must agree with how the device was created: the direct branch of
        // IssueDraw casts to a threadable device, the other expects a client.
        for (int i = 0; i < kDraws; ++i)
            IssueDraw<Threaded>(*mesa.device, mesa.targets, frame, frame.worlds[i], programs, parameters, scratch);
        state.PauseTiming();
        mesa.Finish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_MesaFrame<true>)->Name("BM_MesaClientFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MesaFrame<false>)->Name("BM_MesaDirectFrame")->Unit(benchmark::kMicrosecond);

// --- Declaration lookups
// ----------------------------------------------------------------------------------------------

constexpr int kLayouts = 64;

// Gives a different layout for each n from 0 to 63 by combining three choices of four: the size of
// channel 2, which further channel is used, and that channel's size. For 37 channel 2 has 2
// components, and channel 5 is added with 2.
ChannelInfoArray LayoutNumber(int n)
{
    ChannelInfoArray layout;
    layout[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout[2] = ChannelInfo{0, 12, kChannelFormatColor, uint8_t(1 + n % 4)};
    layout[3 + n / 16] = ChannelInfo{0, 16, kChannelFormatFloat, uint8_t(1 + (n / 4) % 4)};
    return layout;
}

const std::vector<int>& LookupOrder()
{
    static const std::vector<int> order = []
    {
        std::vector<int> numbers;
        for (int i = 0; i < 4096; ++i)
            numbers.push_back(i % kLayouts);
        // Each layout occurs 64 times. The fixed seed gives both lookup benchmarks one order, and
        // the shuffle keeps them from walking the layouts in sequence.
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(1234));
        return numbers;
    }();
    return order;
}

class PlainDeclarationCache : public VertexDeclarationCache
{
public:
    // Clears here rather than leaving it to the base class: once the base destructor runs, virtual
    // calls no longer reach this class's DestroyVertexDeclaration.
    ~PlainDeclarationCache() override { Clear(); }

protected:
    // Ignores the layout and returns an empty declaration, since the lookup is what counts. It is
    // allocated under the label that DestroyVertexDeclaration frees it with.
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray&) override
    {
        return CORVA_NEW(VertexDeclaration, kMemGfxDevice)();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { CORVA_DELETE(declaration, kMemGfxDevice); }
};

void BM_MergedDeclarationLookup(benchmark::State& state)
{
    PlainDeclarationCache cache;
    std::vector<ChannelInfoArray> layouts;
    for (int i = 0; i < kLayouts; ++i)
    {
        layouts.push_back(LayoutNumber(i));
        cache.GetVertexDeclaration(layouts.back());
    }
    // Comes after all layouts have been requested once, so the timed lookups find them in the
    // merged set and create nothing.
    cache.Merge();
    const std::vector<int>& order = LookupOrder();
    for (auto _ : state)
        for (int n : order)
            benchmark::DoNotOptimize(cache.GetVertexDeclaration(layouts[size_t(n)]));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}
BENCHMARK(BM_MergedDeclarationLookup);

void BM_MapFind(benchmark::State& state)
{
    std::map<ChannelInfoArray, VertexDeclaration*> map;
    std::vector<ChannelInfoArray> layouts;
    // Owns the declarations, while the map holds plain pointers to them.
    std::vector<std::unique_ptr<VertexDeclaration>> declarations;
    for (int i = 0; i < kLayouts; ++i)
    {
        layouts.push_back(LayoutNumber(i));
        declarations.push_back(std::make_unique<VertexDeclaration>());
        map.emplace(layouts.back(), declarations.back().get());
    }
    const std::vector<int>& order = LookupOrder();
    for (auto _ : state)
        for (int n : order)
        {
            // Compares whole layouts at each step of the tree. All keys are present, so the null
            // case is not taken, but testing for it is part of an honest lookup.
            const auto found = map.find(layouts[size_t(n)]);
            benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}
BENCHMARK(BM_MapFind);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    // Looks the times up by reported name. Where a benchmark was registered with Name, that name
    // counts and not the function's.
    bench::PrintRatio(times, "1k draws: client / hand-written", "BM_ClientFrame", "BM_HandWrittenFrame");
    bench::PrintRatio(times, "1k draws on Mesa: client / direct", "BM_MesaClientFrame", "BM_MesaDirectFrame");
    bench::PrintRatio(times, "declarations: merged / std::map", "BM_MergedDeclarationLookup", "BM_MapFind");
    bench::PrintRatio(times, "200 draws: list replay / issued", "BM_DisplayListReplay", "BM_DisplayListDrawsIssued");
    bench::PrintRatio(times, "4 MiB upload: streamed / render memcpy", "BM_Upload4MiBStreamed",
                      "BM_Upload4MiBRenderThreadMemcpy");
}
} // namespace

int main(int argc, char** argv)
{
    // The thread is declared the main one first, then memory is set up, then the runtime's
    // initialisers run. The benchmarks create devices and sheets, so all three come before
    // RunBenchmarks.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
