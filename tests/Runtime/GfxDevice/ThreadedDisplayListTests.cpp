// Display lists: recorded commands replayed with one command, the shader
// values of the moment patched in; nesting, references, what is not
// replayable, and the replay on the calling thread.

#include "Runtime/GfxDevice/ThreadedDisplayList.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The tests call this again for the same text and rely on getting the same index, so a name set on
// a sheet and one in a patch refer to the same property.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Packs a property reference: the sheet offset in the upper 32 bits, the name's index in the
// lower. Both pass through uint32_t first, so a negative offset cannot spread into the other half.
// Index 7 at offset 16 gives 0x0000001000000007; offset -1, which asks for a lookup by name, gives
// 0xFFFFFFFF00000007.
int64_t Reference(FastPropertyName name, int32_t offset)
{
    return int64_t(uint64_t(uint32_t(offset)) << 32 | uint32_t(name.index));
}

class DisplayListTest : public ClientTestBase
{
protected:
    // A list of the given bytes, ending with the end-of-list command.
    static ThreadedDisplayList* MakeList(const GfxPatchInfo& patches, uint32_t size = 512)
    {
        // Zeros everywhere except the last four bytes, so whatever else a test finds in the list
        // was written by a patch. The size must leave room for the end command behind the last
        // patched byte.
        std::vector<uint8_t> bytes(size, 0);
        const uint32_t end = kGfxCommandEndDisplayList;
        std::memcpy(bytes.data() + size - 4, &end, 4);
        const uint8_t stages[kShaderStageCount] = {};
        return CORVA_NEW(ThreadedDisplayList, kMemGfxDevice)(kMemGfxDevice, bytes.data(), size, patches, false, stages,
                                                             0);
    }

    // A list of one null draw, recorded on the client.
    static ThreadedDisplayList* RecordDraw(GfxDeviceClient& client, int vertexCount)
    {
        // EXPECT is used here because ASSERT needs a function that returns void. EndRecording also
        // runs the recorded draw once, so tests see that draw before any replay of their own. The
        // caller owns one reference and must release it.
        EXPECT_TRUE(client.BeginRecording());
        client.DrawNullGeometry(kPrimitiveLines, vertexCount, 1);
        ThreadedDisplayList* list = nullptr;
        EXPECT_TRUE(client.EndRecording(&list, nullptr));
        return list;
    }

    // A member, so it outlives the client that each test body creates.
    ScopedTestDeviceFactories factories;
};

// Every kind of patch takes the value of the moment: from the sheet at its
// offset, looked up by name, or from the device's built-in tables; what the
// source lacks is zero, an identity matrix, an empty binding or 0.
TEST_F(DisplayListTest, PatchesTakeTheValuesOfTheMoment)
{
    ShaderPropertySheet sheet(kMemShader);
    // Only two floats, while the patch below asks for four, so the rest must be filled with zeros.
    const float two[2] = {5.0f, 6.0f};
    sheet.SetArrayProperty(Name("_DLPair"), kShaderParamFloat, two, 2);
    sheet.SetVector(Name("_DLVector"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(Name("_DLByName"), Vector4f(7, 8, 9, 10));
    sheet.SetTextureWithId(TexturePropertyNames(Name("_DLTex")), TextureID(42), kTexDim2D, 0);
    sheet.SetBuffer(Name("_DLBuffer"), 99);
    sheet.SetBuffer(Name("_DLBufferByName"), 55);
    // A buffer's offset comes from its descriptor; the other kinds use the sheet's offset getters.
    const int bufferIndex = sheet.FindProperty(Name("_DLBuffer"), kShaderParamBuffer);
    const int32_t bufferOffset = int32_t(ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(bufferIndex)));

    RecordingGfxDevice device;
    device.SetBuiltinVector(5, Vector4f(11, 12, 13, 14));
    Matrix4x4f builtinMatrix;
    builtinMatrix.SetIdentity();
    // One changed cell tells the built-in matrix from the identity that a missing matrix would
    // give.
    builtinMatrix.Get(0, 3) = 33.0f;
    device.SetBuiltinMatrix(2, builtinMatrix);
    device.GetBuiltinTextureSlot(3) = BuiltinTextureSlot{{77, kTexDim2D, 0, 0, -1}};

    GfxPatchInfo patches;
    // Adds one patch of the given kind at a byte offset in the list. The returned pointer is used
    // before the next add of the same kind, since growing the array could move its patches.
    auto add = [&](ShaderParamKind kind, int64_t offset, int64_t reference, uint16_t arraySize, uint16_t count)
    {
        GfxPatch& patch = patches.patches[kind].push_back();
        patch = GfxPatch();
        patch.offset = offset;
        patch.propertyRef = reference;
        patch.arraySize = arraySize;
        patch.count = count;
        // Floats, vectors and matrices are counted by number of values; textures and buffers have
        // one fixed-size entry for each patch, so they need no total.
        if (kind <= kShaderParamMatrix)
            patches.valueTotals[kind] += count;
        return &patch;
    };
    // A float array of 4 whose property held 2: two values, two zeros.
    add(kShaderParamFloat, 0, Reference(Name("_DLPair"), sheet.GetFloatPropertyOffset(Name("_DLPair"))), 2, 4);
    // The patches lie back to back: floats at 0, vectors at 16 to 79, matrices at 80 to 207,
    // texture bindings of 12 bytes from 208, buffers of 4 bytes from 244. The last one ends at
    // 256, well before the end command.
    add(kShaderParamVector, 16, Reference(Name("_DLVector"), sheet.GetVectorPropertyOffset(Name("_DLVector"))), 1, 1);
    add(kShaderParamVector, 32, Reference(Name("_DLByName"), -1), 1, 1);
    add(kShaderParamVector, 48, Reference(Name("_DLGone"), -1), 1, 1);
    // 0x40000000 in the lower half marks a built-in vector and the low bits are its index, here 5.
    // The cast to uint32_t keeps the upper half zero.
    add(kShaderParamVector, 64, int64_t(uint32_t(0x40000000u | 5u)), 1, 1);
    add(kShaderParamMatrix, 80, Reference(Name("_DLNoMatrix"), -1), 1, 1);
    // 0x80000000 marks a built-in matrix, here index 2. Without the cast through uint32_t, a
    // signed value with this bit set would fill the upper half with ones.
    add(kShaderParamMatrix, 144, int64_t(uint32_t(0x80000000u | 2u)), 1, 1);
    GfxPatch* fromSheet =
        add(kShaderParamTexture, 208, Reference(Name("_DLTex"), sheet.GetPropertyOffset(Name("_DLTex"))), 0, 0);
    // The unit and the sampler belong to the patch, while the texture ID comes from the sheet; the
    // binding checked below joins the two.
    fromSheet->bindingIndex = 4;
    fromSheet->samplerIndex = 6;
    // Both top bits set mark a built-in texture. Its ID, 77, comes from slot 3 of the device,
    // filled above.
    GfxPatch* builtin = add(kShaderParamTexture, 220, int64_t(uint64_t(3) << 32 | 0xC0000003u), 0, 0);
    builtin->bindingIndex = 1;
    add(kShaderParamTexture, 232, Reference(Name("_DLNoTex"), -1), 0, 0)->bindingIndex = 9;
    add(kShaderParamBuffer, 244, Reference(Name("_DLBuffer"), bufferOffset), 0, 0)->bufferOffset = bufferOffset;
    add(kShaderParamBuffer, 248, Reference(Name("_DLBufferByName"), -1), 0, 0)->bufferOffset = -1;
    add(kShaderParamBuffer, 252, Reference(Name("_DLNoBuffer"), -1), 0, 0)->bufferOffset = -1;

    ThreadedDisplayList* list = MakeList(patches);
    // 16 bytes of floats, 64 of vectors, 128 of matrices, 36 of texture bindings and 12 of
    // buffers: 256 in all. The caller provides the memory, so this size must cover all that
    // EvaluatePatches writes.
    ASSERT_EQ(4u * 4 + 4 * 16 + 2 * 64 + 3 * 12 + 3 * 4, list->GetPatchBlocksSize());
    std::vector<uint8_t> blocks(list->GetPatchBlocksSize());
    // Two steps: the first reads the sheet and the device into the blocks, the second copies the
    // blocks into the list's bytes. ApplyPatches gets no sheet, so whatever it needs must already
    // be in the blocks.
    list->EvaluatePatches(&sheet, device, blocks.data());
    list->ApplyPatches(blocks.data());
    const uint8_t* bytes = list->GetBytes();
    // Copies out of the byte buffer rather than casting the pointer, so alignment does not matter.
    const auto floats = [&](size_t at, size_t count)
    {
        std::vector<float> values(count);
        std::memcpy(values.data(), bytes + at, count * 4);
        return values;
    };
    EXPECT_EQ((std::vector<float>{5, 6, 0, 0}), floats(0, 4));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), floats(16, 4));
    EXPECT_EQ((std::vector<float>{7, 8, 9, 10}), floats(32, 4)) << "looked up by name";
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), floats(48, 4)) << "missing";
    EXPECT_EQ((std::vector<float>{11, 12, 13, 14}), floats(64, 4)) << "the device's built-in vector";
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, std::memcmp(&identity, bytes + 80, 64)) << "a missing matrix is the identity";
    EXPECT_EQ(0, std::memcmp(&builtinMatrix, bytes + 144, 64));
    const auto binding = [&](size_t at)
    {
        GfxTextureBinding value;
        std::memcpy(&value, bytes + at, sizeof(value));
        // Unit, sampler and texture ID in that order, as plain numbers that a failed check can
        // print.
        return std::vector<uint32_t>{uint32_t(value.textureUnit), uint32_t(value.samplerBinding), value.textureID.m_ID};
    };
    EXPECT_EQ((std::vector<uint32_t>{4, 6, 42}), binding(208));
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 77}), binding(220)) << "the built-in slot";
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), binding(232)) << "a missing texture is an empty binding";
    // The three buffer patches at 244, 248 and 252 are adjacent, so one copy reads them all.
    uint32_t buffers[3];
    std::memcpy(buffers, bytes + 244, sizeof(buffers));
    EXPECT_EQ(99u, buffers[0]);
    EXPECT_EQ(55u, buffers[1]);
    EXPECT_EQ(0u, buffers[2]) << "a missing buffer is 0";
    list->Release();
}

// A list without patches: the command is its id and the list's pointer.
TEST_F(DisplayListTest, AListWithoutPatchesCarriesOnlyItsPointer)
{
    RingClient ring;
    // Eight bytes: four zeros and the end command.
    ThreadedDisplayList* list = MakeList(GfxPatchInfo(), 8);
    ring.client.CallDisplayList(*list, nullptr);
    // The 4-byte id is followed by 4 bytes of padding, so that the pointer lies at an aligned
    // offset of 8.
    ASSERT_EQ(16u, ring.Size());
    EXPECT_EQ(10123u, ring.At<uint32_t>(0));
    EXPECT_EQ(static_cast<void*>(list), ring.At<void*>(8));
    EXPECT_EQ(2, list->GetReferenceCount()) << "the replay's reference";
    // The ring is never read here.
    list->Release();
    // The second release is for the reference taken by the replay, which nothing else drops
    // because the command is never run.
    list->Release();
}

// A recorded program whose values come from the global sheet gets them
// anew at each replay; the material's stay as recorded.
TEST_F(DisplayListTest, AReplayPutsTheGlobalValuesOfTheMomentInPlace)
{
    // Declared first and so destroyed last: it still stands guard while the client is shut down.
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    // ThreadedDisplayList::Call is given no device, so the client has to be the current one before
    // a list is replayed.
    ScopedGfxDevice installed(&client);
    GpuProgram program;
    program.m_Stage = kShaderStageFragment;
    GpuProgramParameters parameters;
    // The material's vector takes bytes 0 to 15 of the prepared values, the global one bytes 16 to
    // 31. Only the second half may change between replays.
    parameters.AddVectorParam("_DLTint", 0, 0, 0, 4, -1);
    parameters.AddVectorParam("_DLGlobalTint", 16, 0, 0, 4, -1);
    parameters.Finish();
    ShaderPropertySheet material(kMemShader);
    ShaderPropertySheet global(kMemShader);
    material.SetVector(Name("_DLTint"), Vector4f(1, 2, 3, 4));
    global.SetVector(Name("_DLGlobalTint"), Vector4f(5, 6, 7, 8));
    ShaderPassContext context;
    context.properties = &global;
    // The position in the array is the stage: the third entry is the fragment stage, and the rest
    // have no program.
    const GpuProgram* programs[kShaderStageCount] = {nullptr, nullptr, &program};
    const GpuProgramParameters* stageParameters[kShaderStageCount] = {nullptr, nullptr, &parameters};
    // Works out the expected bytes by the ordinary path, outside any list. It reads the global
    // sheet when it is called, so each use follows the latest global values.
    const auto prepared = [&](const ShaderPropertySheet& withMaterial)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        parameters.PrepareValues(PassPropertyLookup(&withMaterial, &global), out, 0, nullptr);
        return std::vector<uint8_t>(out.begin(), out.end());
    };

    ASSERT_TRUE(client.BeginRecording());
    client.SetShadersMainThread(programs, stageParameters, &material, &context);
    client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, &global));
    ASSERT_NE(nullptr, list);
    // The render thread fills in the real device's records, so they may be read only after a sync.
    test.Sync();
    // Keeps the material as it was when recorded; the loop below overwrites the original.
    ShaderPropertySheet recordedMaterial(kMemShader, material);
    EXPECT_EQ(prepared(recordedMaterial), test.real->shaderValues[kShaderStageFragment]) << "the single run";
    EXPECT_TRUE(client.IsShaderActive(kShaderStageFragment));

    for (float value : {20.0f, 30.0f})
    {
        global.SetVector(Name("_DLGlobalTint"), Vector4f(value, value + 1, value + 2, value + 3));
        // Must have no effect: the material's values were fixed when the list was recorded. For 20
        // the program still gets 1, 2, 3, 4, followed by 20, 21, 22, 23.
        material.SetVector(Name("_DLTint"), Vector4f(-1, -1, -1, -1));
        list->Call(&global);
        test.Sync();
        EXPECT_EQ(prepared(recordedMaterial), test.real->shaderValues[kShaderStageFragment]) << value;
    }
    // The single run at EndRecording and the two replays.
    EXPECT_EQ(3u, test.real->CountOf("DrawNullGeometry"));
    list->Release();
}

// A list replayed while another is recorded plays one level deeper each
// time the outer list is replayed; the outer list keeps the inner one.
TEST_F(DisplayListTest, AReplayWhileRecordingNestsOneLevelDeeper)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    ScopedGfxDevice installed(&client);
    // Gives the recording device access to the worker, so that it can note the playback level of
    // each draw.
    test.real->worker = client.GetWorker();
    ThreadedDisplayList* inner = RecordDraw(client, 2);
    ASSERT_TRUE(client.BeginRecording());
    // While a recording is open, this call becomes a command in it and plays nothing yet.
    inner->Call(nullptr);
    client.DrawNullGeometry(kPrimitiveLines, 4, 1);
    ThreadedDisplayList* outer = nullptr;
    ASSERT_TRUE(client.EndRecording(&outer, nullptr));
    // The creator lets go of the inner list: the outer one holds it.
    inner->Release();
    outer->Call(nullptr);
    outer->Call(nullptr);
    test.Sync();
    // The first 1 is the inner list's own single run. Each pass of the outer list then gives 2 for
    // the nested draw and 1 for its own: once at EndRecording and twice for the calls.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2, 1, 2, 1}), test.real->drawLevels);
    // Every level that was entered has been left again.
    EXPECT_EQ(0, client.GetWorker()->GetPlaybackDepth());
    outer->Release();
}

// Deeper than the worker's four levels a replay is refused: reported, its
// reference dropped, the rest of the outer list still played.
TEST_F(DisplayListTest, AReplayNestedDeeperThanFourLevelsIsSkipped)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    ScopedGfxDevice installed(&client);
    test.real->worker = client.GetWorker();
    // The first list only draws; each list made below replays the one before it and then draws, so
    // the list made at level n nests n deep.
    std::vector<ThreadedDisplayList*> lists = {RecordDraw(client, 1)};
    LogCapture capture;
    for (int level = 2; level <= 5; ++level)
    {
        ASSERT_TRUE(client.BeginRecording());
        lists.back()->Call(nullptr);
        // Comes after the nested replay, so it also shows that playback carries on when that
        // replay was refused.
        client.DrawNullGeometry(kPrimitiveLines, level, 1);
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, nullptr));
        lists.push_back(list);
    }
    test.Sync();
    // Lists two to four stay within the limit when they run, so only the fifth one's run reports
    // anything.
    EXPECT_EQ(1u, capture.lines.size()) << capture.Text();
    EXPECT_NE(std::string::npos, capture.Text().find("display lists nest deeper than 4 levels")) << capture.Text();
    // The five-level list's single run: its innermost draw is missing.
    EXPECT_EQ((std::vector<int>{4, 3, 2, 1}),
              std::vector<int>(test.real->drawLevels.end() - 4, test.real->drawLevels.end()));
    EXPECT_EQ(2, lists[0]->GetReferenceCount()) << "the creator's and the next list's: the refused replay's is gone";
    EXPECT_EQ(0, client.GetWorker()->GetPlaybackDepth());
    for (ThreadedDisplayList* list : lists)
        list->Release();
}

// The creator may release its list while a replay waits in the ring: the
// list lives until its end marker ran.
TEST_F(DisplayListTest, TheCreatorsReleaseDuringAReplayKeepsTheListToItsEnd)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    ScopedGfxDevice installed(&client);
    ThreadedDisplayList* list = RecordDraw(client, 6);
    // The single run has to finish before the log is cleared; otherwise its draw could be logged
    // afterwards and be taken for the replay's.
    test.Sync();
    test.real->calls.clear();
    // Keeps the render thread from reaching the replay command, so the release below surely comes
    // while the replay is still waiting.
    RenderThreadHold hold(test);
    ASSERT_TRUE(hold.held);
    list->Call(nullptr);
    list->Release();
    // The creator's reference is gone; the one that remains belongs to the waiting replay and
    // keeps the list's bytes alive.
    EXPECT_EQ(1, list->GetReferenceCount());
    hold.Release();
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 6, 1)}),
              test.real->CallsNamed({"DrawNullGeometry"}));
}

// One command that makes a recording unfit for replay. The name becomes the test's suffix, so it
// may hold only letters and digits; call is the entry looked for in the real device's log.
struct UnreplayableCase
{
    const char* name;
    std::function<void(GfxDeviceClient&)> record;
    const char* call;
};

class DisplayListUnreplayableTest : public DisplayListTest, public testing::WithParamInterface<UnreplayableCase>
{
};

// Serves both as a 2 x 2 image with 4 bytes a pixel and as the contents of a 16-byte vertex
// buffer.
const uint8_t kPixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kCode[8] = {'c', 'o', 'm', 'p', 'u', 't', 'e', 0};
// The record functions get nothing but the client, so they leave the objects they create here for
// the test body to destroy.
ComputeProgramHandle s_Program;
GfxBuffer* s_Buffer = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayListUnreplayableTest,
    testing::Values(
        UnreplayableCase{"Upload",
                         [](GfxDeviceClient& c)
                         { c.UploadTexture2D(TextureID(3), kTexDim2D, kPixels, 16, 2, 2, 1, 1, 0, 0); },
                         "UploadTexture2D"},
        UnreplayableCase{"Label", [](GfxDeviceClient& c) { c.SetTextureName(TextureID(3), "label"); },
                         "SetTextureName"},
        UnreplayableCase{"ComputeProgram", [](GfxDeviceClient& c) { s_Program = c.CreateComputeProgram(kCode, 8); },
                         "CreateComputeProgram"},
        UnreplayableCase{"DeleteTexture", [](GfxDeviceClient& c) { c.DeleteTexture(TextureID(3)); }, "DeleteTexture"},
        UnreplayableCase{"CreateBuffer",
                         [](GfxDeviceClient& c)
                         {
                             GfxBufferDescription desc;
                             desc.size = 16;
                             desc.target = kGfxBufferTargetVertex;
                             s_Buffer = c.CreateVertexBuffer(desc, kPixels, 0);
                         },
                         "CreateVertexBuffer"},
        UnreplayableCase{"Fence", [](GfxDeviceClient& c) { c.InsertCPUFence(); }, "InsertCPUFence"}),
    [](const testing::TestParamInfo<UnreplayableCase>& info) { return info.param.name; });

// A recording of data that dies with its call, or of an object's creation or
// end, runs once: no list comes back.
TEST_P(DisplayListUnreplayableTest, ARecordingThatCannotBeReplayedRunsOnce)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    test.real->worker = client.GetWorker();
    ASSERT_TRUE(client.BeginRecording());
    GetParam().record(client);
    client.DrawNullGeometry(kPrimitiveLines, 2, 1);
    // Starts as a pointer that is not null, so the check below proves that EndRecording wrote
    // null. It is never dereferenced.
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(client.EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    // A refused list still ends the recording, and the client goes back to writing commands for
    // the render thread.
    EXPECT_EQ(0, client.GetRecordingDepth());
    EXPECT_TRUE(client.IsSerializing());
    test.Sync();
    EXPECT_EQ((std::vector<int>{1}), test.real->drawLevels) << "the recorded commands ran once";
    // The fence is handled by the worker and not passed on as a named device call, so its counter
    // is checked instead of the log.
    if (std::string(GetParam().call) != "InsertCPUFence")
        EXPECT_EQ(1u, test.real->CountOf(GetParam().call));
    else
        EXPECT_EQ(1u, client.GetWorker()->GetFenceCounter());
    if (s_Program.IsValid())
        client.DestroyComputeProgram(s_Program);
    if (s_Buffer != nullptr)
        client.DeleteBuffer(s_Buffer);
    // The variable outlives this test, and a later case would otherwise delete the same buffer
    // again.
    s_Buffer = nullptr;
    // Lets the render thread carry out the deletions before the client is destroyed.
    test.Sync();
}

// Without a render thread a list plays on the calling thread, at once.
TEST_F(DisplayListTest, ADirectReplayRunsOnTheCallingThread)
{
    TestClient test(false);
    GfxDeviceClient& client = *test.client;
    ScopedGfxDevice installed(&client);
    test.real->worker = client.GetWorker();
    ThreadedDisplayList* list = RecordDraw(client, 3);
    ASSERT_NE(nullptr, list);
    list->Call(nullptr);
    // One draw from the single run at EndRecording and one from the replay. No sync is needed,
    // because both have finished by the time their calls return.
    EXPECT_EQ((std::vector<int>{1, 1}), test.real->drawLevels);
    // Both draws, the single run's included, must have happened on this thread.
    EXPECT_EQ((std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}),
              test.real->drawThreads);
    EXPECT_EQ(1, list->GetReferenceCount()) << "the replay's reference went with its end";
    EXPECT_EQ(0, client.GetWorker()->GetPlaybackDepth());
    list->Release();
}

// Recording errors: a second recording, an end without a recording, and a
// command that waits for the render thread.
TEST_F(DisplayListTest, RecordingRefusesWhatCannotBeRecorded)
{
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    LogCapture capture;
    ThreadedDisplayList* list = nullptr;
    EXPECT_FALSE(client.EndRecording(&list, nullptr));
    EXPECT_NE(std::string::npos, capture.Text().find("EndRecording without BeginRecording"));
    ASSERT_TRUE(client.BeginRecording());
    // The refusal must not disturb the open recording: the depth stays at 1 and is neither raised
    // nor reset.
    EXPECT_FALSE(client.BeginRecording());
    EXPECT_EQ(1, client.GetRecordingDepth());
    // An answer the recording would never give is not waited for.
    uint8_t pixel[4] = {};
    // Inside a recording nothing reaches the render thread, so waiting for the pixels would never
    // end. The call has to fail at once.
    EXPECT_FALSE(client.CaptureScreenshot(0, 0, 1, 1, pixel));
    const SparseTextureInfo info = client.CreateSparseTexture(TextureID(2), 64, 64, 1, 1);
    // The refused call still returns an info with a tile width of 1.
    EXPECT_EQ(1, info.tileWidth);
    // Returns nothing, so only the log shows that it was refused.
    client.FinishRendering();
    EXPECT_NE(std::string::npos, capture.Text().find("CaptureScreenshot waits for the render thread and cannot be "
                                                     "recorded"));
    EXPECT_NE(std::string::npos, capture.Text().find("FinishRendering waits for the render thread"));
    // The refused commands were left out of the recording and did not spoil it, so a list still
    // comes back.
    EXPECT_TRUE(client.EndRecording(&list, nullptr));
    list->Release();
    test.Sync();
}
} // namespace
