// The client's texture bindings, shader properties and GPU programs: the
// stage flags it answers from, the values it prepares straight into the
// stream, the property blocks in their two forms, and GPU-program creation
// from any thread.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

// A null with a pointer type, for Call to print as it prints the device's pointers; a bare nullptr
// has a type of its own.
const void* const kNull = nullptr;

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

class ClientShaderTest : public ClientTestBase
{
protected:
    // Lives from before SetUp until after TearDown, and so outlasts each client made in a test
    // body.
    ScopedTestDeviceFactories factories;
};

class ClientShaderPathTest : public ClientShaderTest, public testing::WithParamInterface<bool>
{
protected:
    bool Threaded() const { return GetParam(); }
};

// Two programs with values from the material, the pass context and a texture.
struct ProgramFixture
{
    // Sets up one value for each place a lookup can end: the material's sheet, the pass context's
    // sheet, and neither of them for _ClientMissing.
    ProgramFixture() : material(kMemShader), global(kMemShader)
    {
        vertex.m_Stage = kShaderStageVertex;
        fragment.m_Stage = kShaderStageFragment;
        vertexParameters.AddVectorParam("_ClientTint", 0, 0, 0, 4, -1);
        // 16 is one vector of four 4-byte floats past the first, so the two values lie side by
        // side.
        vertexParameters.AddVectorParam("_ClientOffset", 16, 0, 0, 4, -1);
        vertexParameters.AddTextureParam("_ClientTex", 0, 0, kTexDim2D);
        vertexParameters.Finish();
        fragmentParameters.AddVectorParam("_ClientGlobal", 0, 0, 0, 4, -1);
        // Set in no sheet on purpose; the recording test counts it among the values that may
        // change between replays.
        fragmentParameters.AddVectorParam("_ClientMissing", 16, 0, 0, 4, -1);
        fragmentParameters.Finish();
        material.SetVector(Name("_ClientTint"), Vector4f(1, 2, 3, 4));
        material.SetVector(Name("_ClientOffset"), Vector4f(5, 6, 7, 8));
        material.SetTextureWithId(TexturePropertyNames(Name("_ClientTex")), TextureID(42), kTexDim2D, 0);
        // Stored only in the global sheet, so it can reach the stream only if the pass context is
        // consulted.
        global.SetVector(Name("_ClientGlobal"), Vector4f(9, 10, 11, 12));
        // The context keeps the address of this object's own sheet. A copied fixture would still
        // point into the one it was copied from, so the tests use it where it was built.
        context.properties = &global;
    }

    // Works out the expected bytes without the client, by running PrepareValues over the same two
    // sheets that the call gets. A test can then compare the stream with it byte by byte.
    std::vector<uint8_t> Prepared(const GpuProgramParameters& parameters) const
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        parameters.PrepareValues(PassPropertyLookup(&material, &global), out, 0, nullptr);
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    GpuProgram vertex;
    GpuProgram fragment;
    GpuProgramParameters vertexParameters;
    GpuProgramParameters fragmentParameters;
    ShaderPropertySheet material;
    ShaderPropertySheet global;
    ShaderPassContext context;
};

// Which stages count as active after the programs of the entries are set.
struct StageCase
{
    // Also the last part of the test's name, so it has to be unique and made of characters a test
    // name allows.
    const char* name;
    // Per entry: -1 for none, else the program's stage field.
    int entries[kShaderStageCount];
    // Cases that give {} expect no stage to be active.
    bool active[kShaderStageCount];
};

class ClientStageFlagTest : public ClientShaderTest, public testing::WithParamInterface<StageCase>
{
};

TEST_P(ClientStageFlagTest, EachEntryMarksTheStageItsProgramServes)
{
    const StageCase& c = GetParam();
    RingClient ring;
    GpuProgram programs[kShaderStageCount];
    const GpuProgram* entries[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        // Entries of -1 get the field too, but their pointer stays null, so the program is not
        // seen by the client.
        programs[stage].m_Stage = c.entries[stage];
        if (c.entries[stage] >= 0)
            entries[stage] = &programs[stage];
    }
    // What a previous call left is forgotten.
    GpuProgram fragment;
    // The first call marks the fragment stage. Cases such as Geometry and None, which expect it
    // inactive, fail if the second call adds to the flags instead of replacing them.
    fragment.m_Stage = kShaderStageFragment;
    const GpuProgram* before[kShaderStageCount] = {nullptr, nullptr, &fragment};
    ring.client.SetShadersMainThread(before, parameters, nullptr, nullptr);
    ring.client.SetShadersMainThread(entries, parameters, nullptr, nullptr);
    // Runs one step past both ends: -1 and kShaderStageCount must answer false. The range tests
    // come first in the condition, so c.active is not read out of bounds.
    for (int stage = -1; stage <= kShaderStageCount; ++stage)
    {
        const bool expected = stage >= 0 && stage < kShaderStageCount && c.active[stage];
        EXPECT_EQ(expected, ring.client.IsShaderActive(stage)) << stage;
    }
    // The answers come from the client's own flags. Asking the device would mean waiting for the
    // render thread.
    EXPECT_EQ(0u, ring.real.CountOf("IsShaderActive"));
}

// A program counts only for an entry its stage field fits. In entry 1, field 1 marks stage 1 and
// field 6 marks stages 1 and 2, but field 2, which belongs to entry 2, marks nothing.
INSTANTIATE_TEST_SUITE_P(
    Entries, ClientStageFlagTest,
    testing::Values(StageCase{"VertexAndFragment", {-1, 1, 2, -1, -1, -1}, {false, true, true, false, false, false}},
                    StageCase{"OneProgramForBoth", {-1, 6, -1, -1, -1, -1}, {false, true, true, false, false, false}},
                    StageCase{"AStageFieldOfAnotherEntry", {-1, 2, -1, -1, -1, -1}, {}},
                    StageCase{"Geometry", {-1, -1, -1, 3, -1, -1}, {false, false, false, true, false, false}},
                    StageCase{"None", {-1, -1, -1, -1, -1, -1}, {}}),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// The twelve pointers, then a size and the values for each stage that has a
// program, exactly as the programs prepare them from the call's properties.
TEST_F(ClientShaderTest, TheValueBlocksAreThoseThePrepareValuesGives)
{
    ProgramFixture f;
    RingClient ring;
    // The entries not listed are null, so just two value blocks are expected.
    const GpuProgram* programs[kShaderStageCount] = {nullptr, &f.vertex, &f.fragment};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &f.vertexParameters, &f.fragmentParameters};
    ring.client.SetShadersMainThread(programs, parameters, &f.material, &f.context);

    EXPECT_EQ(uint32_t(kGfxCommandSetShaders), ring.At<uint32_t>(0));
    const gfxcmd::ShaderStages stages = ring.At<gfxcmd::ShaderStages>(8);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        EXPECT_EQ(programs[stage], stages.programs[stage]) << stage;
        EXPECT_EQ(parameters[stage], stages.parameters[stage]) << stage;
    }
    // The first block starts behind the id, its padding and twelve 8-byte pointers: 8 + 96 = 104.
    uint32_t at = 8 + sizeof(gfxcmd::ShaderStages);
    // The blocks carry no stage number. The reader can tell them apart only by the order of the
    // entries, vertex before fragment here.
    for (const GpuProgramParameters* stageParameters : {&f.vertexParameters, &f.fragmentParameters})
    {
        const std::vector<uint8_t> expected = f.Prepared(*stageParameters);
        ASSERT_FALSE(expected.empty());
        const uint32_t size = ring.At<uint32_t>(at);
        ASSERT_EQ(expected.size(), size);
        EXPECT_EQ(expected, std::vector<uint8_t>(ring.Bytes() + at + 4, ring.Bytes() + at + 4 + size));
        // The stored size is the unpadded one, so a reader has to round it up itself to find the
        // next block: 33 becomes 36, while 32 stays 32.
        at += 4 + ((size + 3) & ~3u);
    }
    EXPECT_EQ(at, ring.Size()) << "nothing else follows";
    // The render thread may read the command at once, without waiting for a later call to publish
    // it.
    EXPECT_EQ(at, ring.client.GetRingStream().GetPublishedWritePosition()) << "published";
}

// An entry without a program is two nulls and no block; the render thread
// hands the device null values for it.
TEST_P(ClientShaderPathTest, AnAbsentEntryGivesTheDeviceNulls)
{
    HangGuard guard;
    ProgramFixture f;
    TestClient test(Threaded());
    // Lets the calls that come from making the client finish, so that clearing the list leaves
    // only those of the test.
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    // A null program with parameters counts as absent.
    const GpuProgram* programs[kShaderStageCount] = {nullptr, &f.vertex, nullptr};
    // The fragment entry has parameters but no program. It has to be treated like the entries
    // where both are null.
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &f.vertexParameters, &f.fragmentParameters};
    test.client->SetShadersMainThread(programs, parameters, &f.material, &f.context);
    test.Sync();
    // Looks for both names, so that a second call by the other route would be counted as well.
    const std::vector<std::string> calls = test.real->CallsNamed({"SetShaders", "SetShadersMainThread"});
    ASSERT_EQ(1u, calls.size());
    // With an empty name Call gives just the text of the arguments, here one entry's program,
    // parameters and values. Such pieces can be strung together to build a whole call.
    const std::string absent = Call("", kNull, kNull, kNull);
    std::string expected = "SetShaders" + absent;
    // The address of the vertex values can't be known beforehand. The text is therefore checked
    // from both ends: entry 0 and the start of entry 1 at the front, the four absent entries at
    // the back.
    expected += Call("", static_cast<const GpuProgram*>(&f.vertex), &f.vertexParameters);
    EXPECT_EQ(0u, calls[0].find(expected)) << calls[0];
    EXPECT_EQ(calls[0].size() - 4 * absent.size(), calls[0].rfind(absent + absent + absent + absent)) << calls[0];
    EXPECT_EQ("", capture.Text());

    RingClient ring;
    ring.client.SetShadersMainThread(programs, parameters, &f.material, &f.context);
    // Behind the 8 bytes of id and padding and the 96 bytes of pointers stands the size of the
    // vertex block, the only one.
    const uint32_t size = ring.At<uint32_t>(8 + 96);
    EXPECT_EQ(8u + 96u + 4u + ((size + 3) & ~3u), ring.Size()) << "one block";
    // The client clears the parameters of an entry without a program, so the reader sees two nulls
    // and knows that no block follows.
    EXPECT_EQ(nullptr, ring.At<gfxcmd::ShaderStages>(8).parameters[2]);
}

// While a display list is recorded the values that depend on the moment are
// noted where they lie in the recording's stream.
TEST_F(ClientShaderTest, RecordedValuesFromThePassContextAreNotedWhereTheyLie)
{
    ProgramFixture f;
    TestClient test(false);
    GfxDeviceClient& client = *test.client;
    // From here on the commands go into the recording's stream, and the noted offsets count from
    // the start of that stream.
    ASSERT_TRUE(client.BeginRecording());
    const GpuProgram* programs[kShaderStageCount] = {nullptr, nullptr, &f.fragment};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, nullptr, &f.fragmentParameters};
    client.SetShadersMainThread(programs, parameters, &f.material, &f.context);
    const GfxPatchInfo& patches = client.GetRecordingPatches();
    // The global value and the one found nowhere may change between replays.
    ASSERT_EQ(2u, patches.patches[kShaderParamVector].size());
    const uint8_t* recorded = static_cast<const uint8_t*>(client.GetCommandStream().GetReadBuffer());
    Vector4f value;
    // Copied out with memcpy because the stream promises no alignment that would suit a Vector4f.
    memcpy(&value, recorded + patches.patches[kShaderParamVector][0].offset, sizeof(value));
    EXPECT_EQ(Vector4f(9, 10, 11, 12), value);
    // The stage flags are kept up to date while recording as well, although nothing has been drawn
    // yet.
    EXPECT_TRUE(client.IsShaderActive(kShaderStageFragment));
}

TEST_P(ClientShaderPathTest, AnEmptySheetWritesNothingAndAFullOneArrivesWhole)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    ShaderPropertySheet empty(kMemShader);
    // Both forms have to drop an empty sheet, so that the device sees neither call.
    test.client->SetShaderPropertiesCopied(empty);
    test.client->SetShaderPropertiesShared(empty);
    test.Sync();
    EXPECT_TRUE(test.real->CallsNamed({"SetShaderPropertiesCopied", "SetShaderPropertiesShared"}).empty());

    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(Name("_ClientTint"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(Name("_ClientScale"), 0.5f);
    std::vector<float> seen;
    // Runs where the device is called, on the render thread if there is one, so seen is not read
    // until Sync() has returned.
    test.real->propertiesCopied = [&](const ShaderPropertySheet& copied)
    {
        // The count goes in as a float so that one vector holds all three results: two properties,
        // z = 3 of the tint, and the scale 0.5.
        seen.push_back(float(copied.GetPropertyCount()));
        seen.push_back(copied.GetVector(copied.FindProperty(Name("_ClientTint"), kShaderParamVector)).z);
        seen.push_back(copied.GetFloat(copied.FindProperty(Name("_ClientScale"), kShaderParamFloat)));
    };
    test.client->SetShaderPropertiesCopied(sheet);
    test.Sync();
    EXPECT_EQ((std::vector<float>{2, 3, 0.5f}), seen);
    EXPECT_EQ("", capture.Text());
}

TEST_F(ClientShaderTest, AFlatSheetIsItsSizeThenItsBytesPadded)
{
    RingClient ring;
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(Name("_ClientScale"), 0.5f);
    ring.client.SetShaderPropertiesCopied(sheet);
    const uint64_t size = ring.At<uint64_t>(8);
    ASSERT_EQ(sheet.GetStreamSize(), size);
    std::vector<uint8_t> flat(size);
    // The expected bytes come from the sheet's own writer, so the test holds whatever the flat
    // form looks like.
    sheet.WriteToStream(flat.data());
    EXPECT_EQ(flat, std::vector<uint8_t>(ring.Bytes() + 16, ring.Bytes() + 16 + size));
    // The id and its padding take 8 bytes and the 64-bit size another 8; the sheet's bytes follow
    // at 16, rounded up to a multiple of 4.
    EXPECT_EQ(16u + ((size + 3) & ~3u), ring.Size());
    // Unlike SetShadersMainThread, this call leaves the command for a later one to publish.
    EXPECT_EQ(0u, ring.client.GetRingStream().GetPublishedWritePosition()) << "not published";
}

// A sheet that cannot fit the ring would wait for room that never comes:
// refused, named, and nothing written.
TEST_F(ClientShaderTest, InlineDataTooLargeForTheRingIsRefusedByName)
{
    RingClient ring(4096);
    ShaderPropertySheet sheet(kMemShader);
    // 200 vectors of 16 bytes are 3200 bytes, and the block below has 3000. Both are less than the
    // ring's 4096, so the limit lies below the full size of the ring.
    std::vector<Vector4f> values(200, Vector4f(1, 1, 1, 1));
    sheet.SetArrayProperty(Name("_ClientLong"), kShaderParamVector, values.data(), int(values.size()));
    std::vector<uint8_t> block(3000, 7);
    GfxTextureBinding bindings[200] = {};
    LogCapture capture;
    ring.client.SetShaderPropertiesCopied(sheet);
    ring.client.SetConstantBufferData(3, block.size(), block.data());
    ring.client.SetTextures(1, 200, bindings);
    // A negative count has to be refused as it is; turned into an unsigned size it would be
    // enormous.
    ring.client.SetTextures(1, -1, bindings);
    EXPECT_EQ(0u, ring.Size());
    for (const char* command : {"SetShaderPropertiesCopied with", "SetConstantBufferData with", "SetTextures with 200",
                                "SetTextures with -1"})
        EXPECT_EQ(1u, capture.Count(command)) << command << "\n" << capture.Text();
    // The header alone fits whatever the size it names.
    ring.client.SetConstantBufferData(3, 1u << 30, nullptr);
    // With null data no bytes follow, so the size of 2^30 is just a number in the header: 8 + 24 =
    // 32 bytes.
    EXPECT_EQ(32u, ring.Size());
}

// The caller's reference may go at once: the client's keeps the sheet until
// the render thread has set it.
TEST_F(ClientShaderTest, ASharedSheetLivesUntilTheRenderThreadHasSetIt)
{
    HangGuard guard;
    // Tells when the sheet dies. The flag is atomic because the last reference may be dropped on
    // the render thread while the test reads it here.
    struct WatchedSheet : ShaderPropertySheet
    {
        explicit WatchedSheet(std::atomic<bool>* flag) : ShaderPropertySheet(kMemShader), destroyed(flag) {}
        ~WatchedSheet() override { destroyed->store(true); }
        std::atomic<bool>* destroyed;
    };
    TestClient test(true);
    test.Sync();
    test.real->calls.clear();
    std::atomic<bool> destroyed{false};
    WatchedSheet* sheet = CORVA_NEW(WatchedSheet, kMemShader)(&destroyed);
    // The sheet needs at least one property; an empty one writes no command, and nothing would
    // hold a reference to it.
    sheet->SetFloat(Name("_ClientScale"), 2.0f);
    {
        // With the render thread held, the client's reference can't be dropped before the count is
        // checked.
        RenderThreadHold hold(test);
        ASSERT_TRUE(hold.held);
        test.client->SetShaderPropertiesShared(*sheet);
        // One reference is the creator's, the other was taken by the client during the call,
        // before the render thread saw anything.
        EXPECT_EQ(2, sheet->GetRefCount());
        // Leaves the client's reference as the last one, so the sheet must still be alive on the
        // next line.
        sheet->Release();
        EXPECT_FALSE(destroyed.load());
    }
    // The hold ended with the block above, so the render thread can now set the sheet and let it
    // go.
    test.Sync();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(1u, test.real->CountOf("SetShaderPropertiesShared"));
}

TEST_F(ClientShaderTest, AConstantBufferWithoutDataIsItsHeaderAlone)
{
    RingClient ring;
    ring.client.SetConstantBufferData(5, 64, nullptr);
    ASSERT_EQ(32u, ring.Size()) << "the id, padding to 8, 24 bytes";
    const gfxcmd::ConstantBufferData header = ring.At<gfxcmd::ConstantBufferData>(8);
    EXPECT_EQ(5, header.id);
    EXPECT_EQ(64u, header.size);
    // The size is 64 although no bytes follow, so a reader has to go by this flag to find the next
    // command.
    EXPECT_EQ(0, header.hasData);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    ring.client.SetConstantBufferData(6, sizeof(data), data);
    // The second command starts at 32 and its data at 32 + 8 + 24 = 64. Six bytes padded to 8 end
    // it at 72.
    EXPECT_EQ(32u + 32u + 8u, ring.Size()) << "the data padded to 4";
    EXPECT_EQ(0, memcmp(data, ring.Bytes() + 64, sizeof(data)));
}

TEST_P(ClientShaderPathTest, BindingsPointerTablesAndConstantDataReachTheDevice)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    const GfxTextureBinding bindings[2] = {{0, 1, TextureID(7)}, {3, 4, TextureID(8)}};
    test.client->SetTextures(2, 2, bindings);
    int a = 0, b = 0, c = 0;
    void* const table[3] = {&a, &b, &c};
    // After an odd count of words: the pointers lie at a 4-byte position.
    test.client->SetStagePointerTable(1, 3, table);
    // Sent behind the pointer table on purpose: it arrives intact only if the reader steps over
    // exactly as many bytes as the table took.
    test.client->SetConstantBufferData(9, 16, nullptr);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("SetTextures", 2, 2) + Call("", 0, 1, TextureID(7)) +
                                            Call("", 3, 4, TextureID(8)),
                                        Call("SetConstantBufferData", 9, 16ul, kNull)}),
              test.real->CallsNamed({"SetTextures", "SetConstantBufferData"}));
    EXPECT_EQ((std::vector<void*>{&a, &b, &c}), test.real->stagePointers);
    EXPECT_EQ("", capture.Text());

    RingClient ring;
    ring.client.SetStagePointerTable(1, 3, table);
    // Id, stage and count take 12 bytes, so the first pointer lies at 12 and the second at 20,
    // neither a multiple of 8. Writer and reader have to agree not to align them.
    EXPECT_EQ(static_cast<void*>(&b), ring.At<void*>(12 + 8)) << "not moved to an 8-byte position";
}

// Sampler settings are the render thread's to apply whenever there is one,
// also while this thread holds the device.
TEST_P(ClientShaderPathTest, SamplerSettingsGoThroughTheRingWheneverThereIsARenderThread)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    GfxSamplerSettings settings;
    // The one setting changed from its default, so that the call compared below shows this object
    // arrived and not a fresh one.
    settings.wrapU = kTexWrapClamp;
    test.client->AcquireThreadOwnership();
    // While this thread owns the device, the client doesn't serialize. That makes this the case in
    // which the settings could wrongly go straight to the device.
    EXPECT_FALSE(test.client->IsSerializing());
    const uint32_t before = test.client->GetRingStream().GetWritePosition();
    test.client->SetTextureParams(TextureID(12), settings);
    EXPECT_EQ(Threaded(), test.client->GetRingStream().GetWritePosition() != before);
    // With a render thread the command is merely written so far; without one the device has
    // already been called.
    EXPECT_EQ(Threaded() ? 0u : 1u, test.real->CountOf("SetTextureParams"));
    // Ownership goes back before Sync(), because the render thread needs the device to work
    // through the ring.
    test.client->ReleaseThreadOwnership();
    test.Sync();
    const std::vector<std::string> calls = test.real->CallsNamed({"SetTextureParams"});
    ASSERT_EQ(1u, calls.size());
    // Only the start of the call is compared, up to the changed wrap mode; the settings behind it
    // are left open.
    EXPECT_EQ(0u, calls[0].find(Call("SetTextureParams", TextureID(12), int(kTexDim2D), int(kTexFilterBilinear),
                                     int(kTexWrapClamp))))
        << calls[0];
}

// Destroying what a recording names makes the recording unfit to replay.
TEST_P(ClientShaderPathTest, DestroyedProgramsReachTheDeviceAndSpoilARecording)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    GpuProgram* program = CORVA_NEW(GpuProgram, kMemGfxDevice)();
    // A null sub-program is passed on like any other; the client does not filter it out.
    test.client->DestroySubProgram(nullptr);
    test.client->DestroyGpuProgram(program);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("DestroySubProgram", kNull), Call("DestroyGpuProgram", program)}),
              test.real->CallsNamed({"DestroySubProgram", "DestroyGpuProgram"}));

    ASSERT_TRUE(test.client->BeginRecording());
    EXPECT_FALSE(test.client->IsRecordingUnreplayable());
    // Even a null sub-program spoils the recording: the call itself counts, not what it destroys.
    test.client->DestroySubProgram(nullptr);
    EXPECT_TRUE(test.client->IsRecordingUnreplayable());
}

// A program destroyed on another thread goes through the request queue: the
// ring has one writer, the client's thread.
TEST_F(ClientShaderTest, AProgramDestroyedOnAnotherThreadLeavesTheRingAlone)
{
    HangGuard guard;
    TestClient test(true);
    test.Sync();
    test.real->calls.clear();
    // Taken after Sync(), so that nothing but the other thread's call could still move the
    // position.
    const uint32_t written = test.client->GetRingStream().GetWritePosition();
    GpuProgram* program = CORVA_NEW(GpuProgram, kMemGfxDevice)();
    std::thread destroyer([&] { test.client->DestroyGpuProgram(program); });
    destroyer.join();
    EXPECT_EQ(written, test.client->GetRingStream().GetWritePosition());
    // Looked at without a Sync(): once the other thread has been joined, its call has returned,
    // and by then the device must have been asked.
    EXPECT_EQ((std::vector<std::string>{Call("DestroyGpuProgram", program)}),
              test.real->CallsNamed({"DestroyGpuProgram"}));
}

// Every requester gets its own program once: the client's own thread writes
// the request command into the ring (never into a recording), other threads
// wake the render thread, and the render thread itself asks the device.
TEST_F(ClientShaderTest, ProgramsAreMadeOnceForEachRequesterWhicheverThreadAsks)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    // The type also sets the length of the source, so the requests differ from each other and a
    // mixed-up answer can be told by its program.
    const auto create = [&client](int32_t type)
    {
        dynamic_array<uint8_t> source(kMemTempAlloc);
        source.resize(size_t(type), uint8_t(1));
        GpuProgramCreationRecord record;
        return client.CreateGpuProgram(type, source, record);
    };
    std::atomic<int> started{0};
    // Each thread writes its own slot, and the slots of the other threads are read after the
    // joins, so no lock is needed.
    GpuProgram* results[3] = {};
    std::thread first(
        [&]
        {
            ++started;
            results[0] = create(2);
        });
    std::thread second(
        [&]
        {
            ++started;
            results[1] = create(3);
        });
    // Both threads are running before this one asks, which gives the three requests a chance to
    // overlap.
    ASSERT_TRUE(SpinUntil([&] { return started.load() == 2; }));
    // Recording is on when the client's own thread asks. The request must still go to the ring: it
    // needs an answer now, and a replay must not make the program again.
    ASSERT_TRUE(client.BeginRecording());
    results[2] = create(4);
    EXPECT_EQ(0u, client.GetCommandStream().GetCurrentSize()) << "the request is not recorded";
    first.join();
    second.join();
    // The test device answers with 0x1000 plus the type. Types 2, 3 and 4 went to slots 0, 1 and
    // 2, hence 0x1002 + i.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<GpuProgram*>(uintptr_t(0x1002 + i)), results[i]) << i;

    // On the render thread the client calls the device itself.
    struct CreatingRelease : SharedGfxObject
    {
        CreatingRelease(std::function<GpuProgram*()> made, GpuProgram** out)
            : SharedGfxObject(kMemGfxDevice), make(made), result(out)
        {
        }
        // The destructor is the way onto the render thread: a shared object released through the
        // client is destroyed there, and make() then runs as a call from that thread.
        ~CreatingRelease() override { *result = make(); }
        std::function<GpuProgram*()> make;
        GpuProgram** result;
    };
    GpuProgram* madeThere = nullptr;
    // The first client goes before the second is made, so that the two don't exist side by side.
    test.Destroy();
    TestClient again(true);
    again.Sync();
    again.real->calls.clear();
    GfxDeviceClient& live = *again.client;
    // Hands over the only reference, so the release that the render thread carries out is the one
    // that runs the destructor.
    live.ReleaseSharedObject(CORVA_NEW(CreatingRelease, kMemGfxDevice)(
        [&live]
        {
            dynamic_array<uint8_t> source(kMemTempAlloc);
            GpuProgramCreationRecord record;
            return live.CreateGpuProgram(7, source, record);
        },
        &madeThere));
    again.Sync();
    // Read after Sync(), when the render thread has written it. If the client had queued the
    // request for the render thread from the render thread itself, it would have waited for
    // itself.
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(uintptr_t(0x1007)), madeThere);
    EXPECT_EQ((std::vector<std::string>{Call("CreateGpuProgram", 7, 0ul)}),
              again.real->CallsNamed({"CreateGpuProgram"}));
}

TEST_F(ClientShaderTest, WithoutARenderThreadTheDeviceMakesTheProgram)
{
    TestClient test(false);
    dynamic_array<uint8_t> source(kMemTempAlloc);
    source.resize(3, uint8_t(0));
    GpuProgramCreationRecord record;
    // The same rule of 0x1000 plus the type gives 0x1005, returned by the device directly.
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(uintptr_t(0x1005)), test.client->CreateGpuProgram(5, source, record));
    // The client has a ring even without a render thread; nothing may be written into it, since
    // nobody would read it.
    EXPECT_EQ(0u, test.client->GetRingStream().GetWritePosition());
}

// Covers each TEST_P of ClientShaderPathTest, so one added to the fixture runs on both paths with
// no further entry here.
INSTANTIATE_TEST_SUITE_P(Paths, ClientShaderPathTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "RenderThread" : "Direct"; });
} // namespace
