// Procedural materials' serialized form and outputs, each against a
// hand-written equivalent in the same run:
// - reading a material of 200 inputs with the binary reader against a
//   hand-written reader of the same bytes into plain structs (target: at
//   most 2);
// - ProceduralTexture::ApplyOutput of a 512 x 512 RGBA output with its mips
//   on the OpenGL ES device on Mesa against the device's raw UploadTexture2D
//   of the same bytes (target: at most 1.2).

#include "bench/BenchmarkSupport.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Platform/UIKit/GLContext.h"
#include "bench/GLESBenchSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Both read benchmarks check for this many inputs after each pass.
constexpr int kInputs = 200;
constexpr int kOutputSide = 512;

// The material's stored bytes.
const dynamic_array<uint8_t>& MaterialBytes()
{
    // Written once and kept, so both readers work on identical bytes. The source material is
    // destroyed after writing; only its bytes remain.
    static dynamic_array<uint8_t> bytes = []
    {
        dynamic_array<uint8_t> out(kMemDefault);
        auto* material = static_cast<ProceduralMaterial*>(
            CreateObjectFromType(&TypeRecords::ProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
        material->SetName("Bench");
        ProceduralMaterialData& data = material->GetData();
        data.m_PrototypeName = "BenchPrototype";
        for (int i = 0; i < kInputs; ++i)
        {
            SubstanceInput input;
            input.name = ("input_" + std::to_string(i)).c_str();
            input.label = ("Input " + std::to_string(i)).c_str();
            input.group = "Group";
            // The remainders spread the values over the inputs: types run from 0 to 8 and internal
            // types from 0 to 3. Input 13 gets type 4 and internal type 1.
            input.type = i % 9;
            input.internalType = i % 4;
            input.internalIdentifier = uint32_t(1000 + i);
            for (int c = 0; c < 4; ++c)
                input.value.scalar[c] = float(i + c);
            // One input in three has a component label, so readers meet both empty and filled
            // lists.
            if (i % 3 == 0)
                input.componentLabels.push_back(core::string("X"));
            // The first value lies in 0 to 4 and the second in 7 to 9, so they never coincide and
            // each set holds exactly two entries. Input 13 gets 3 and 8.
            input.alteredTexturesUID.insert(uint32_t(i % 5));
            input.alteredTexturesUID.insert(uint32_t(7 + i % 3));
            // Twenty of the 200 inputs carry three enum values; the rest store an empty list.
            if (i % 10 == 0)
            {
                input.enumValues.resize(3);
                for (int e = 0; e < 3; ++e)
                {
                    input.enumValues[e].value = e;
                    input.enumValues[e].text = "Choice";
                }
            }
            data.m_Inputs.push_back(input);
        }
        MemoryCacheWriter cacher(out);
        BinaryStreamWriter writer;
        // The transfer has to stay between Begin and CompleteWriting, and the bytes are returned
        // only after the latter.
        writer.GetCacheWriter().Begin(cacher);
        material->VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
        DestroySingleObject(material);
        return out;
    }();
    return bytes;
}

// The same fields in plain structs, read by hand.
struct PlainInput
{
    // Fields are declared in the order ReadPlainInput takes them from the stream.
    std::string name, label, group, visibleIf;
    int32_t type = 0;
    float scalar[4] = {};
    int32_t textureFileID = 0;
    int64_t texturePathID = 0;
    int32_t internalType = 0;
    uint32_t internalIndex = 0, internalIdentifier = 0;
    std::vector<std::string> componentLabels;
    float minimum = 0, maximum = 0, step = 0;
    uint32_t flags = 0;
    std::set<uint32_t> altered;
    std::vector<std::pair<int32_t, std::string>> enumValues;
};

// Holds only what the hand reader keeps; other stored fields are stepped over and leave no trace
// here.
struct PlainMaterial
{
    std::string name, keywords, prototype;
    int32_t shaderFileID = 0, width = 0, height = 0, loading = 0, rate = 0;
    uint32_t flags = 0;
    std::vector<std::pair<int32_t, int64_t>> textures;
    std::vector<PlainInput> inputs;
    uint8_t hash[16] = {};
};

// A cursor over a borrowed buffer, which must outlive the reader. m_At stays between m_Begin and
// m_End. A read that does not fit sets m_Failed, which is never cleared, so the caller can run
// through the whole layout and test once at the end.
class HandReader
{
public:
    HandReader(const uint8_t* data, size_t size) : m_Begin(data), m_At(data), m_End(data + size) {}

    bool Failed() const { return m_Failed; }
    size_t Position() const { return size_t(m_At - m_Begin); }

    // Copies with memcpy because the cursor may not be aligned for T. If too few bytes remain, it
    // returns zero and leaves the cursor in place. The bytes are taken in the host's order, with
    // no swapping.
    template <class T> T Scalar()
    {
        T value{};
        if (size_t(m_End - m_At) < sizeof(T))
        {
            m_Failed = true;
            return value;
        }
        std::memcpy(&value, m_At, sizeof(T));
        m_At += sizeof(T);
        return value;
    }
    // Rounds the offset from the start of the buffer, not the address, up to a multiple of 4:
    // offset 5 becomes 8, and 8 stays. It stops at the end of the data without failing.
    void Align()
    {
        while (Position() % 4 != 0 && m_At < m_End)
            ++m_At;
    }
    // Reads an element count and rejects one that the remaining bytes cannot hold, before a caller
    // sizes a container by it. minimumSize is the fewest bytes an element can take. With 5,000
    // bytes left, a count of 1,000 at 12 bytes each fails and gives 0, so the caller's loop does
    // not run. The product is formed in 64 bits so that it cannot wrap.
    uint32_t Count(size_t minimumSize)
    {
        const uint32_t count = Scalar<uint32_t>();
        if (uint64_t(count) * minimumSize > uint64_t(m_End - m_At))
        {
            m_Failed = true;
            return 0;
        }
        return count;
    }
    // A 4-byte length, the characters, then padding to a 4-byte boundary: from an aligned start,
    // "Choice" takes 4 + 6 + 2 = 12 bytes. Count(1) has already checked that the characters fit,
    // so the cursor can move on without another test.
    std::string String()
    {
        const uint32_t length = Count(1);
        std::string text(reinterpret_cast<const char*>(m_At), length);
        m_At += length;
        Align();
        return text;
    }
    // Moves by the full distance or not at all.
    void Skip(size_t bytes)
    {
        if (size_t(m_End - m_At) < bytes)
        {
            m_Failed = true;
            return;
        }
        m_At += bytes;
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_At;
    const uint8_t* m_End;
    bool m_Failed = false;
};

// The format has no field names, so these reads must keep the exact order and widths of the stored
// input. One wrong width shifts everything after it.
void ReadPlainInput(HandReader& in, PlainInput& input)
{
    input.name = in.String();
    input.label = in.String();
    input.group = in.String();
    input.visibleIf = in.String();
    input.type = in.Scalar<int32_t>();
    for (float& s : input.scalar)
        s = in.Scalar<float>();
    input.textureFileID = in.Scalar<int32_t>();
    input.texturePathID = in.Scalar<int64_t>();
    input.internalType = in.Scalar<int32_t>();
    input.internalIndex = in.Scalar<uint32_t>();
    input.internalIdentifier = in.Scalar<uint32_t>();
    // An empty string still stores its 4-byte length, hence the minimum of 4.
    input.componentLabels.resize(in.Count(4));
    for (std::string& label : input.componentLabels)
        label = in.String();
    input.minimum = in.Scalar<float>();
    input.maximum = in.Scalar<float>();
    input.step = in.Scalar<float>();
    // Clears bits 2 and 3, then sets bit 3, leaving the others as stored: 0x5 becomes 0x9.
    input.flags = (in.Scalar<uint32_t>() & ~0xCu) | 0x8u;
    // Cleared and refilled as the record's set is, so that duplicates collapse.
    input.altered.clear();
    for (uint32_t n = in.Count(4); n > 0; --n)
        input.altered.insert(in.Scalar<uint32_t>());
    // The minimum of 8 is the 4-byte value plus the length of an empty text.
    input.enumValues.resize(in.Count(8));
    for (auto& item : input.enumValues)
    {
        item.first = in.Scalar<int32_t>();
        item.second = in.String();
    }
}

// True only if no read failed and the cursor ended exactly at the end, so leftover bytes count as
// an error too.
bool ReadPlainMaterial(const uint8_t* data, size_t size, PlainMaterial& material)
{
    HandReader in(data, size);
    material.name = in.String();
    material.shaderFileID = in.Scalar<int32_t>();
    in.Skip(8);
    material.keywords = in.String();
    // The string before this ends on a 4-byte boundary, so after these 6 bytes Align passes 2
    // bytes of padding.
    in.Skip(4 + 2);
    in.Align();
    in.Skip(4);
    // Tag map, disabled passes and the three saved-property maps.
    for (uint32_t n = in.Count(8); n > 0; --n)
    {
        // Both strings of the pair are read just to move past them, since their lengths are known
        // only from the stream.
        in.String();
        in.String();
    }
    for (uint32_t n = in.Count(4); n > 0; --n)
        in.String();
    in.Align();
    // Each entry is a string key followed by a value of fixed width. The key takes at least 4
    // bytes, so the three minimums are 32, 8 and 20.
    for (size_t entryBytes : {size_t(28), size_t(4), size_t(16)})
        for (uint32_t n = in.Count(4 + entryBytes); n > 0; --n)
        {
            in.String();
            in.Skip(entryBytes);
        }
    material.width = in.Scalar<int32_t>();
    material.height = in.Scalar<int32_t>();
    // A single byte, followed by 3 bytes of padding.
    in.Skip(1);
    in.Align();
    // Each texture reference is a 4-byte file ID and an 8-byte path ID, with no padding between
    // them.
    material.textures.resize(in.Count(12));
    for (auto& texture : material.textures)
    {
        texture.first = in.Scalar<int32_t>();
        texture.second = in.Scalar<int64_t>();
    }
    in.Align();
    // Drops bits 0 and 17 and keeps the rest: 0x20019 becomes 0x18.
    material.flags = in.Scalar<uint32_t>() & ~0x20001u;
    material.loading = in.Scalar<int32_t>();
    in.Skip(12);
    // An input whose strings and lists are all empty still takes 88 bytes, so 64 is a loose lower
    // bound that turns away no valid count. On a reused material, resize keeps the inputs already
    // there, and ReadPlainInput overwrites each field.
    material.inputs.resize(in.Count(64));
    for (PlainInput& input : material.inputs)
        ReadPlainInput(in, input);
    in.Align();
    material.prototype = in.String();
    material.rate = in.Scalar<int32_t>();
    for (uint8_t& byte : material.hash)
        byte = in.Scalar<uint8_t>();
    return !in.Failed() && in.Position() == size;
}

// One material is read into again and again, so creating it is not timed. The cache reader and
// stream reader are built anew in each pass and do count.
void BM_MaterialRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = MaterialBytes();
    auto* material = static_cast<ProceduralMaterial*>(
        CreateObjectFromType(&TypeRecords::ProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    for (auto _ : state)
    {
        // The cast only satisfies the parameter type. The array is shared by all passes and by the
        // hand reader, so it must not be changed.
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        material->VirtualTransfer(reader);
        // A fast but partial read would spoil the ratio, so each pass must consume all the bytes
        // and yield every input.
        if (reader.GetCacheReader().End() != bytes.size() || material->GetData().m_Inputs.size() != kInputs)
            state.SkipWithError("the material was not read whole");
        benchmark::DoNotOptimize(material->GetData().m_Inputs.data());
    }
    DestroySingleObject(material);
}
BENCHMARK(BM_MaterialRead)->Unit(benchmark::kMicrosecond);

void BM_HandReadMaterial(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = MaterialBytes();
    // Kept outside the loop, so strings and vectors can reuse their storage from the second pass
    // on, as the engine's material is reused in BM_MaterialRead.
    PlainMaterial material;
    for (auto _ : state)
    {
        if (!ReadPlainMaterial(bytes.data(), bytes.size(), material) || material.inputs.size() != kInputs)
            state.SkipWithError("the hand reader did not read the material whole");
        benchmark::DoNotOptimize(material.inputs.data());
    }
}
BENCHMARK(BM_HandReadMaterial)->Unit(benchmark::kMicrosecond);

// The OpenGL ES device on Mesa with one procedural texture.
struct Device
{
    std::shared_ptr<uikit::GLContext> context;
    GfxDeviceGLES* device = nullptr;

    // The context is made current before the device is initialised. On failure it returns at once
    // and leaves the cleanup of whatever was already set up to the destructor.
    bool Start()
    {
        context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
        if (!context || !uikit::GLContext::SetCurrent(context))
            return false;
        TextureIdMap::Initialize();
        InstallGraphicsFormatTableHooks();
        SetPrintfConsoleHook(&bench::QuietConsole);
        // Stored in the member before Init, so that a device whose Init fails is still deleted.
        device = CORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
        if (!device->Init(2))
            return false;
        SetGfxDevice(device);
        return true;
    }
    // Also runs after a Start that stopped halfway, hence the tests. The global device pointer is
    // cleared before the object goes, and the context stays current until the device is deleted.
    ~Device()
    {
        if (device != nullptr)
        {
            SetGfxDevice(nullptr);
            CORVA_DELETE(device, kMemGfxDevice);
        }
        SetPrintfConsoleHook(nullptr);
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        uikit::GLContext::SetCurrent(nullptr);
    }
};

// One buffer for the whole mip chain, shared by both upload benchmarks. At 4 bytes per pixel, the
// ten tightly packed levels from 512 x 512 down to 1 x 1 come to 1,398,100 bytes. The uniform fill
// is enough because only the transfer is timed.
std::vector<uint8_t>& OutputPixels()
{
    static std::vector<uint8_t> pixels(size_t(CalculateMipMapsSize(kOutputSide, kOutputSide, kTexFormatRGBA32)), 0x5A);
    return pixels;
}

void BM_ApplyOutput(benchmark::State& state)
{
    Device setup;
    if (!setup.Start())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    auto* texture = static_cast<ProceduralTexture*>(
        CreateObjectFromType(&TypeRecords::ProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    for (auto _ : state)
    {
        // The output only points at the shared pixels, so building it copies no image data.
        SubstanceOutput output{OutputPixels().data(), SubstanceOutput::Describe(kOutputSide, kOutputSide, 0, 0)};
        texture->ApplyOutput(output);
        // Waiting inside the timed loop, here and in the raw upload, counts the device's work and
        // not just the issuing of commands.
        setup.device->FinishRendering();
    }
    // Must come before the function returns, while setup still keeps the device alive.
    DestroySingleObject(texture);
}
BENCHMARK(BM_ApplyOutput)->Unit(benchmark::kMillisecond);

void BM_RawUploadTexture2D(benchmark::State& state)
{
    Device setup;
    if (!setup.Start())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // Created once, so each pass uploads to the same texture and creating the ID is not timed.
    const TextureID id = setup.device->CreateTextureID();
    // Ten levels for a side of 512, matching the chain in OutputPixels.
    const int mips = MipLevelCount(kOutputSide, kOutputSide, 1);
    for (auto _ : state)
    {
        setup.device->UploadTexture2D(id, kTexDim2D, OutputPixels().data(), int(OutputPixels().size()), kOutputSide,
                                      kOutputSide, int(GraphicsFormatForTexture(kTexFormatRGBA32, 0)), mips, 0, 0);
        setup.device->FinishRendering();
    }
    // Deleted by hand while setup still holds the device.
    setup.device->DeleteTexture(id);
}
BENCHMARK(BM_RawUploadTexture2D)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    // The names must match the registered benchmarks exactly, with the numerator first.
    bench::PrintRatio(times, "material of 200 inputs: reader / by hand", "BM_MaterialRead", "BM_HandReadMaterial");
    bench::PrintRatio(times, "512 x 512 RGBA output: ApplyOutput / raw", "BM_ApplyOutput", "BM_RawUploadTexture2D");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model and class hooks come first because the benchmarks create engine objects by
    // type.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
