/*
 * Drives DrawBatcher through a recording graphics device and compares what it draws with expected
 * text. The fixture's queue nodes carry callbacks that append one line per draw to a shared list,
 * so a test sets a pass, adds node and sub-mesh pairs, flushes, and reads the list. The per-object
 * caches are checked in the same way: an item is left pending, the device's change flag is
 * cleared, and a value is set to see whether it forces a draw or a parameter write. The batch key,
 * light block, property sheet and property name tests work on values directly, without the
 * fixture.
 */
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Player/PlayerSettings.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The render callbacks are plain function pointers with no context argument for the test, so their
// output has to go to a file-level list. SetUp empties it, and tests that loop over cases empty it
// again per case.
std::vector<std::string> s_Draws;

// Called for a node that is drawn alone. Node 1 with sub-mesh 2 under channel mask 1 gives "render
// 1.2 pass 1". The cast means the batcher must pass a RenderNodeDrawArgs behind the void pointer.
void RenderOne(RenderNode*, int32_t nodeIndex, void* drawArgs)
{
    const RenderNodeDrawArgs& args = *static_cast<const RenderNodeDrawArgs*>(drawArgs);
    s_Draws.push_back("render " + std::to_string(nodeIndex) + "." + std::to_string(args.subMesh) + " pass " +
                      std::to_string(int32_t(args.channelMask)));
}

// Called once for a whole run. The two index arrays run in parallel, so entry i of each forms one
// item: nodes 0 and 1 with sub-meshes 0 and 2 give "batch 0.0 1.2 dynamic 1 pass 1". One call
// appends one string, so the size of the list is the number of draws.
void RenderRun(RenderNode*, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count,
               uint32_t channelMask, bool dynamicBatching, const InstancingLayout*)
{
    std::string text = "batch";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(nodeIndices[i]) + "." + std::to_string(subMeshes[i]);
    text += std::string(" dynamic ") + (dynamicBatching ? "1" : "0") + " pass " + std::to_string(channelMask);
    s_Draws.push_back(text);
}

// Turns a built-in parameter's name into the index the device stores it under. The expectation
// does not end the test, but it prints the name that was not found.
int Vector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

int Matrix(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindMatrixParam(name, index)) << name;
    return index;
}

testing::AssertionResult Same(const Vector4f& expected, const Vector4f& actual)
{
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    // Finite components may differ by 1e-6. The second test, for equality, is there for
    // infinities: minus infinity less itself is NaN, which fails the tolerance test, yet the probe
    // volume defaults hold such values. A NaN fails both tests and so matches nothing.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(e[i] - a[i]) <= 1e-6f || e[i] == a[i]))
            return testing::AssertionFailure() << "component " << i << " is " << a[i] << ", not " << e[i];
    return testing::AssertionSuccess();
}

class DrawBatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Draws.clear();
        // The data is given back with Release in TearDown rather than deleted. Batchers are locals
        // of the test bodies, so they are gone by the time TearDown releases the data they were
        // built on.
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        FillQueue(8);
    }
    void TearDown() override { data->Release(); }

    // Remakes the queue with count identical nodes. Being identical they share one type, so any of
    // them can join the same run until a test changes a field. Tests may call this again while a
    // batcher exists, but must then set the pass again before adding nodes.
    void FillQueue(int count)
    {
        data->nodeQueue.Reset(size_t(count));
        // Zeroing first gives the fields not set below a known value, such as a LOD fade of 0 and
        // a static batch sub-mesh count of 0, on which later expectations rest.
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * size_t(count));
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // Bit 0 is what lets a node join a run; with the word at 0 the node is drawn alone.
            node.batchingFlags = 1;
            // 0xFFFF marks a node without a lightmap. The lightmap test replaces it with 2 to make
            // a node lightmapped.
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            node.render = &RenderOne;
            // Both callbacks are needed: runs of two or more go through renderList, while a single
            // node goes through render even when batching is allowed.
            node.renderList = &RenderRun;
        }
    }

    // Resets the device's change flag so that a later Dirty() answers for just the steps in
    // between. Call it after the set-up steps, or their parameter writes would be counted too.
    void Clean() { device.MutableCachedState().builtinParamsChanged = 0; }
    bool Dirty() { return device.GetCachedState().builtinParamsChanged != 0; }

    RecordingGfxDevice device;
    CullRenderData* data = nullptr;
};
} // namespace

// Adds the same two items under each combination of conditions. If they join, one batch line comes
// out at the flush; if not, two render lines come out in the order of adding.
TEST_F(DrawBatcherTest, NodesJoinARunOnlyWhenProgramRendererAndShaderAllowIt)
{
    struct Case
    {
        const char* name;
        int32_t passResult;
        uint32_t rendererWord;
        uint32_t batchingMode;
        float lodFade;
        bool joined;
    };
    // The first row fades at 0.5 and still joins, since a fade matters just in the mode that
    // disables batching while fading. The last two rows use that mode and differ in the fade
    // alone: 0 joins, 0.25 does not.
    const Case cases[] = {
        {"all allow", 1, 1, kShaderBatchingAllowed, 0.5f, true},
        // The pass result is a channel mask: a program that reads no
        // position channel (bit 0) still batches.
        {"channel mask without bit 0", 2, 1, kShaderBatchingAllowed, 0.0f, true},
        {"renderer bit 0 clear", 1, 0, kShaderBatchingAllowed, 0.0f, false},
        {"shader never batches", 1, 1, kShaderBatchingDisabled, 0.0f, false},
        {"mode 2 without LOD fade", 1, 1, kShaderBatchingDisabledWhileLODFading, 0.0f, true},
        {"mode 2 while fading", 1, 1, kShaderBatchingDisabledWhileLODFading, 0.25f, false},
    };
    for (const Case& c : cases)
    {
        s_Draws.clear();
        for (int i = 0; i < 8; ++i)
        {
            data->nodeQueue.GetNodes()[i].batchingFlags = c.rendererWord;
            data->nodeQueue.GetNodes()[i].lodFade = c.lodFade;
        }
        DrawBatcher batcher(device, nullptr, *data, true, false, false);
        batcher.SetAppliedPass(c.passResult, false, c.batchingMode);
        batcher.Add({0, 0});
        batcher.Add({1, 2});
        // A joined run stays pending until something ends it, so without this call the joining
        // cases would have drawn nothing yet.
        batcher.Flush();
        const std::string pass = " pass " + std::to_string(c.passResult);
        const std::vector<std::string> expected =
            c.joined ? std::vector<std::string>{"batch 0.0 1.2 dynamic 1" + pass}
                     : std::vector<std::string>{"render 0.0" + pass, "render 1.2" + pass};
        EXPECT_EQ(expected, s_Draws) << c.name;
    }
}

TEST_F(DrawBatcherTest, ANodeTypeChangeOrANewPassDrawsThePendingRun)
{
    // The value 9 keeps bit 0 set, so node 2 may still batch, but it differs from the 1 of its
    // neighbours. That makes it another type and ends their run.
    data->nodeQueue.GetNodes()[2].batchingFlags = 9;
    data->nodeQueue.GetNodes()[4].render = nullptr;
    DrawBatcher batcher(device, nullptr, *data, false, false, true);
    batcher.SetAppliedPass(1, true, kShaderBatchingAllowed);
    batcher.Add({0, 0});
    batcher.Add({1, 0});
    EXPECT_TRUE(s_Draws.empty());
    batcher.Add({2, 0});
    EXPECT_EQ((std::vector<std::string>{"batch 0.0 1.0 dynamic 0 pass 1"}), s_Draws);
    // Node 3 has the first type again but cannot rejoin the run of nodes 0 and 1, which is already
    // drawn. It ends node 2's run instead, and that run of one goes through the single-node
    // callback.
    batcher.Add({3, 0});
    EXPECT_EQ(2u, s_Draws.size()) << "back to the first type: node 2's run of one drawn alone";
    EXPECT_EQ("render 2.0 pass 1", s_Draws[1]);
    // Setting a pass must draw what is pending before the new mask takes effect. Node 3 was
    // collected under mask 1, so it is expected with "pass 1", not "pass 5".
    batcher.SetAppliedPass(5, false, kShaderBatchingAllowed);
    EXPECT_EQ("render 3.0 pass 1", s_Draws.back()) << "the run is drawn with the pass it was collected under";
    EXPECT_EQ(0u, batcher.GetPendingCount());
    // Node 4 still has a batch callback, but a run of one needs the single-node callback, which is
    // null here. The count stays at the three draws made so far.
    batcher.Add({4, 0});
    batcher.Flush();
    EXPECT_EQ(3u, s_Draws.size()) << "a node without a render callback draws nothing";
}

// The nodes form one batch in each case; what changes is the permission passed to the callback. It
// is 1 when the switch is on and the pass was not set as one of several, and 0 otherwise.
TEST_F(DrawBatcherTest, ARunIsDynamicallyBatchedOnlyWithOnePassAndTheSwitch)
{
    struct Case
    {
        bool dynamicBatching;
        bool severalPasses;
        const char* permission;
    };
    const Case cases[] = {
        {true, false, "dynamic 1"},
        {true, true, "dynamic 0"},
        {false, false, "dynamic 0"},
    };
    for (const Case& c : cases)
    {
        s_Draws.clear();
        DrawBatcher batcher(device, nullptr, *data, c.dynamicBatching, false, false);
        batcher.SetAppliedPass(3, c.severalPasses, kShaderBatchingAllowed);
        batcher.Add({5, 1});
        batcher.Add({6, 1});
        batcher.Flush();
        EXPECT_EQ(std::vector<std::string>{std::string("batch 5.1 6.1 ") + c.permission + " pass 3"}, s_Draws);
    }
}

TEST_F(DrawBatcherTest, OneItemSetsItsWorldMatrixAndAPassThatFailedDrawsNothingAndDropsTheOverrides)
{
    RenderNode& node = data->nodeQueue.GetNodes()[2];
    node.localToWorld.SetIdentity();
    // Row 0, column 3 is the x translation. The value 7 tells this matrix apart from the identity
    // matrices of the other nodes when it is read back from the device.
    node.localToWorld.Get(0, 3) = 7.0f;
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    // With batching disabled, Add draws at once, which is why the draw and the world matrix are
    // checked below without a flush.
    batcher.SetAppliedPass(1, false, kShaderBatchingDisabled);
    device.calls.clear();
    batcher.Add({2, 4});
    EXPECT_EQ((std::vector<std::string>{"render 2.4 pass 1"}), s_Draws);
    EXPECT_EQ(7.0f, device.GetWorldMatrix().Get(0, 3));

    FastPropertyName name;
    name.Init("_Tint");
    batcher.GetSheet().SetVector(name, Vector4f(1, 2, 3, 4), DynamicPropertySheet::kVectorAppend);
    // A negative pass result stands for a pass that could not be applied. Items added under it
    // must not draw, and the override set just before must be dropped rather than handed to the
    // device, or it would leak into the next object drawn.
    batcher.SetAppliedPass(-1, false, kShaderBatchingAllowed);
    device.calls.clear();
    batcher.Add({3, 0});
    batcher.Flush();
    EXPECT_EQ(1u, s_Draws.size());
    EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries()) << "the overrides are gone";
    EXPECT_EQ(0u, device.CountOf("SetShaderPropertiesCopied"));

    // A working pass after the failed one shows the batcher recovers. The override is now written
    // after the pass is set, and the next Add passes it to the device exactly once and empties the
    // sheet.
    batcher.SetAppliedPass(1, false, kShaderBatchingDisabled);
    batcher.GetSheet().SetVector(name, Vector4f(1, 2, 3, 4), DynamicPropertySheet::kVectorAppend);
    batcher.Add({3, 0});
    EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << "pending overrides go to the device first";
    EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries());
}

TEST_F(DrawBatcherTest, AJoiningRunStillHandsOverridesOverSkipsBadIndicesAndTestsEachNodesType)
{
    FastPropertyName name;
    name.Init("_Tint");
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    device.calls.clear();
    batcher.Add({0, 0});
    batcher.Add({1, 0});
    batcher.GetSheet().SetVector(name, Vector4f(1, 2, 3, 4), DynamicPropertySheet::kVectorAppend);
    batcher.Add({2, 0});
    EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << "an override set within a run goes to the device";
    EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries());
    EXPECT_TRUE(s_Draws.empty()) << "the node still joins";
    // The queue holds eight nodes, so 8 is the first index past its end. The last two values turn
    // negative when read as signed 32-bit numbers, so a signed comparison against the size would
    // wrongly let them through.
    for (uint32_t bad : {8u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        batcher.Add({bad, 0});
    EXPECT_EQ(3u, batcher.GetPendingCount()) << "indices past the queue are skipped without breaking the run";

    // Each joining node's type is compared: renderers that do not allow
    // batching (each drawn alone, also after one of their own type), then
    // another batch callback, each end the run.
    for (int i = 3; i < 6; ++i)
        data->nodeQueue.GetNodes()[i].batchingFlags = 0;
    // Node 6 keeps bit 0 set and differs from the earlier nodes by its missing batch callback. As
    // a run of one it does not need that callback and is drawn through render.
    data->nodeQueue.GetNodes()[6].renderList = nullptr;
    batcher.Add({3, 1});
    batcher.Add({4, 0});
    batcher.Add({5, 0});
    batcher.Add({6, 0});
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"batch 0.0 1.0 2.0 dynamic 1 pass 1", "render 3.1 pass 1", "render 4.0 pass 1",
                                        "render 5.0 pass 1", "render 6.0 pass 1"}),
              s_Draws);
}

TEST_F(DrawBatcherTest, ALongRunKeepsEveryNodeAndSubMeshInOrderAcrossItsGrowth)
{
    // The eight nodes, each with many sub-meshes: the run outgrows the room
    // made for it at the start, several times over.
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    std::string expected = "batch";
    const uint32_t count = 1000;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Nodes repeat every eight items but each sub-mesh number is used once, so an item that is
        // lost, doubled or moved while the storage grows shows up in the text. Item 9, for
        // example, must read "1.9".
        batcher.Add({i % 8, i});
        expected += " " + std::to_string(i % 8) + "." + std::to_string(i);
    }
    EXPECT_EQ(size_t(count), batcher.GetPendingCount());
    EXPECT_TRUE(s_Draws.empty());
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{expected + " dynamic 1 pass 1"}), s_Draws);
    // The run starts empty again and is drawn from its start.
    s_Draws.clear();
    // Two short items after the long run show that the flush reset the run. Entries left over from
    // the thousand would appear before "3.7".
    batcher.Add({3, 7});
    batcher.Add({5, 9});
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"batch 3.7 5.9 dynamic 1 pass 1"}), s_Draws);
}

TEST_F(DrawBatcherTest, OverridesWrittenWithinARunReachTheDeviceBeforeTheNextNodeJoins)
{
    // The batcher's own per-object writes, and writes through a sheet
    // reference taken before the run began.
    enum Writer
    {
        kOwnVector,
        kOwnMatrix,
        kKeptSheet
    };
    const struct
    {
        const char* name;
        Writer writer;
    } cases[] = {{"built-in vector", kOwnVector}, {"built-in matrix", kOwnMatrix}, {"kept sheet", kKeptSheet}};
    FastPropertyName tint;
    tint.Init("_Tint");
    const int vector = Vector("corva_LightmapST");
    const int matrix = Matrix("corva_LightmapMatrix");
    Matrix4x4f value;
    value.SetIdentity();
    for (const auto& c : cases)
    {
        s_Draws.clear();
        DrawBatcher batcher(device, nullptr, *data, true, false, false);
        // The reference is taken before the pass is set. Later writes through it make no call on
        // the batcher, so the batcher has to find out from the sheet itself, at the next Add, that
        // there is something to hand over.
        DynamicPropertySheet* sheet = c.writer == kKeptSheet ? &batcher.GetSheet() : nullptr;
        // Each writer leaves one override pending. The two built-in writers pass true as the last
        // argument, and the test relies on that to bring their value to the device through the
        // sheet.
        auto write = [&]
        {
            if (c.writer == kOwnVector)
                batcher.SetBuiltinVector(vector, Vector4f(1, 2, 3, 4), true);
            else if (c.writer == kOwnMatrix)
                batcher.SetBuiltinMatrix(matrix, value, true);
            else
                sheet->SetVector(tint, Vector4f(1, 2, 3, 4), DynamicPropertySheet::kVectorAppend);
        };
        batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
        device.calls.clear();
        batcher.Add({0, 0});
        batcher.Add({1, 0});
        write();
        batcher.Add({2, 0});
        EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << c.name;
        // No write happened since node 2 was added, so the count must stay at 1. A batcher that
        // handed the sheet over on each Add would reach 2 here.
        batcher.Add({3, 0});
        EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << c.name << ": nothing new to hand over";
        // The second write checks that noticing an override is not a one-time event: once the
        // first hand-over has emptied the sheet, a new entry must be found again.
        write();
        batcher.Add({4, 0});
        EXPECT_EQ(2u, device.CountOf("SetShaderPropertiesCopied"))
            << c.name << ": a second write, after the first went";
        EXPECT_TRUE(s_Draws.empty()) << c.name;
        // Overrides within a run reach the device but do not split it, so the five nodes still
        // come out as one batch.
        batcher.Flush();
        EXPECT_EQ((std::vector<std::string>{"batch 0.0 1.0 2.0 3.0 4.0 dynamic 1 pass 1"}), s_Draws) << c.name;
    }
}

TEST_F(DrawBatcherTest, NodesJoinFromTheQueueAsItIsWhenThePassIsSet)
{
    // The queue is made again, larger or smaller, after the batcher was
    // made and after it last drew: indices are taken against the new one.
    const struct
    {
        int before, after;
        const char* expected;
    } cases[] = {{8, 40, "batch 5.0 30.1 7.2 dynamic 1 pass 1"}, {40, 8, "batch 5.0 7.2 dynamic 1 pass 1"}};
    for (const auto& c : cases)
    {
        FillQueue(c.before);
        DrawBatcher batcher(device, nullptr, *data, true, false, false);
        batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
        // Drawing once against the first queue gives the batcher the chance to hold on to its node
        // pointer or size. Either would be out of date after the queue is remade below.
        batcher.Add({1, 0});
        batcher.Add({2, 0});
        batcher.Flush();
        s_Draws.clear();
        FillQueue(c.after);
        // This call is the point from which the new queue must count. Index 30 is valid when the
        // queue grew from 8 to 40 nodes, and is skipped when it shrank from 40 to 8.
        batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
        batcher.Add({5, 0});
        batcher.Add({30, 1});
        batcher.Add({7, 2});
        batcher.Flush();
        EXPECT_EQ((std::vector<std::string>{c.expected}), s_Draws) << c.before << " to " << c.after;
    }
}

TEST(DrawBatchKey, BreakCauses)
{
    // These integers serve as distinct addresses. Their values are equal on purpose, so a
    // comparison of contents instead of pointers would see no difference and fail the material and
    // pass rows.
    const int material = 0;
    const int otherMaterial = 0;
    const int pass = 0;
    const int otherPass = 0;
    const DrawBatchKey base{&material, nullptr, &pass, 0, 0};
    struct Case
    {
        const char* name;
        DrawBatchKey other;
        int cause;
    };
    // The rows also differ in fields that rank lower, which fixes the order of the checks. The
    // "pass" row has other flags and another last field as well, yet must answer 4. Among flags,
    // bit 15 wins over bit 18, and bit 18 over bit 2. The returned numbers are codes and do not
    // follow that order; 0 means no break.
    const Case cases[] = {
        {"material", {&otherMaterial, nullptr, &otherPass, 1u << 15, 3}, 3},
        {"pass", {&material, nullptr, &otherPass, 1u << 15, 3}, 4},
        {"odd negative scale first", {&material, nullptr, &pass, 1u << 15 | 1u << 18, 3}, 5},
        {"shadow receiving", {&material, nullptr, &pass, 1u << 18 | 1u << 2, 3}, 6},
        {"other flags", {&material, nullptr, &pass, 1u << 2, 3}, 1},
        {"lightmaps", {&material, nullptr, &pass, 0, 3}, 15},
        {"same", {&material, nullptr, &pass, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cause, GetBatchBreakCause(base, c.other)) << c.name;

    ActiveLight lights[3];
    // A block with its two lights and factors behind it, as the buffer holds it.
    struct TwoLightBlock
    {
        // GetLights and GetOcclusion work out addresses behind the header, so the header has to
        // come first, followed by the light pointers and then the factors.
        ForwardLightBlock header;
        const ActiveLight* lights[2];
        float factors[2];
    };
    TwoLightBlock blockA{};
    blockA.header.pixelLightCount = 1;
    blockA.header.vertexLightCount = 1;
    blockA.lights[0] = &lights[0];
    blockA.lights[1] = &lights[1];
    blockA.factors[1] = 0.5f;
    blockA.header.mainLightOcclusion = 1.0f;
    // These two checks stop the test if padding moved either array. The comparisons below would
    // otherwise read the wrong memory and their results would mean nothing.
    ASSERT_EQ(static_cast<const void*>(blockA.lights), blockA.header.GetLights());
    ASSERT_EQ(static_cast<const void*>(blockA.factors), blockA.header.GetOcclusion());
    const ForwardLightBlock& a = blockA.header;
    TwoLightBlock blockB = blockA;
    // The reference stays bound to blockB's header, so the later assignments from blockA restore
    // equal contents and b can go on being used to change one thing at a time.
    ForwardLightBlock& b = blockB.header;
    EXPECT_EQ(0, GetForwardBatchBreakCause(base, &a, base, &b));
    blockB.factors[1] = 0.5f + 0.9e-6f;
    b.lastPixelLightFade = 0.9e-6f;
    EXPECT_EQ(0, GetForwardBatchBreakCause(base, &a, base, &b)) << "within 1e-6";
    // The fade left at 0.9e-6 was accepted just above, so the factor, now 3e-6 away and past the
    // 1e-6 tolerance, is what gives cause 7.
    blockB.factors[1] = 0.5f + 3e-6f;
    EXPECT_EQ(7, GetForwardBatchBreakCause(base, &a, base, &b));
    blockB = blockA;
    blockB.lights[1] = &lights[2];
    EXPECT_EQ(7, GetForwardBatchBreakCause(base, &a, base, &b));
    blockB = blockA;
    b.mainLightOcclusion = 0.5f;
    EXPECT_EQ(7, GetForwardBatchBreakCause(base, &a, base, &b));
    blockB = blockA;
    // The total remains two lights, the same two pointers in the same order. Comparing the sum of
    // the counts would miss that a vertex light has become a pixel light.
    b.pixelLightCount = 2;
    b.vertexLightCount = 0;
    EXPECT_EQ(7, GetForwardBatchBreakCause(base, &a, base, &b)) << "the same lights split otherwise";
    EXPECT_EQ(7, GetForwardBatchBreakCause(base, &a, base, nullptr)) << "both need a block";
    // The blocks are the same object here, so the difference in the key must come through with its
    // own code, 4 for the pass, instead of the light code 7.
    EXPECT_EQ(4, GetForwardBatchBreakCause(base, &a, {&material, nullptr, &otherPass, 0, 0}, &a));
}

// Records without lights share one block: a block against itself must
// answer as against an equal copy, non-finite factors included.
TEST(DrawBatchKey, ABlockAgainstItselfAnswersAsAgainstItsCopy)
{
    struct OneLightBlock
    {
        ForwardLightBlock header;
        const ActiveLight* lights[1];
        float factors[1];
    };
    ActiveLight light;
    // NaN differs from everything including itself, and infinity minus infinity is NaN. Neither
    // passes a tolerance test against an equal copy, so returning true early for identical
    // addresses would give a different answer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int lights;
        float factor;
        float mainOcclusion;
        float vertexFade;
        bool equal;
    };
    const Case cases[] = {
        {"no lights, finite", 0, 0.0f, 1.0f, 0.0f, true},
        {"no lights, NaN occlusion", 0, 0.0f, nan, 0.0f, false},
        {"no lights, infinite fade", 0, 0.0f, 1.0f, infinity, false},
        {"a light, finite", 1, 0.5f, 1.0f, 0.0f, true},
        {"a light, NaN factor", 1, nan, 1.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        OneLightBlock block{};
        block.header.pixelLightCount = c.lights;
        block.lights[0] = &light;
        block.factors[0] = c.factor;
        block.header.mainLightOcclusion = c.mainOcclusion;
        block.header.lastVertexLightFade = c.vertexFade;
        const OneLightBlock copy = block;
        // The first call compares two separate objects and the second compares one object with
        // itself. Both must give the same answer, since whether records share a block must not
        // change how they batch.
        EXPECT_EQ(c.equal, ForwardLightsBlocksEqual(copy.header, block.header)) << c.name;
        EXPECT_EQ(c.equal, ForwardLightsBlocksEqual(block.header, block.header)) << c.name;
    }
}

TEST_F(DrawBatcherTest, LightmapScaleOffsetIsSetOncePerUnlightmappedRunAndAlwaysForLightmappedNodes)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    LightmapSTCache cache(batcher);
    const int st = Vector("corva_LightmapST");
    const int dynamicST = Vector("corva_DynamicLightmapST");
    // Node 3 is an ordinary lightmapped node with its own scale and offset. The values are all
    // different, so a swapped component would be noticed.
    RenderNode& lit = data->nodeQueue.GetNodes()[3];
    lit.rendererData.lightmapIndex = 2;
    lit.rendererData.lightmapTilingOffset = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    lit.rendererData.lightmapTilingOffsetDynamic = Vector4f(2, 2, 0, 0);
    // Node 4 has a lightmap index too, but belongs to a static batch because its sub-mesh count is
    // not zero. It is expected to get the neutral scale and offset (1, 1, 0, 0).
    RenderNode& batched = data->nodeQueue.GetNodes()[4];
    batched.rendererData.lightmapIndex = 2;
    batched.rendererData.staticBatchInfo.subMeshCount = 3;

    struct Step
    {
        uint32_t node;
        bool breaks;
        Vector4f st;
    };
    // Node 0 breaks because the new cache has set nothing yet, and node 1 then finds the neutral
    // value in place. Node 3 breaks both times although its value repeats. Node 4 breaks as well
    // but leaves the neutral value behind, so node 2, without a lightmap, needs no new write.
    const Step steps[] = {
        {0, true, Vector4f(1, 1, 0, 0)},
        {1, false, Vector4f(1, 1, 0, 0)},
        {3, true, Vector4f(0.5f, 0.25f, 0.1f, 0.2f)},
        {3, true, Vector4f(0.5f, 0.25f, 0.1f, 0.2f)},
        {4, true, Vector4f(1, 1, 0, 0)},
        {2, false, Vector4f(1, 1, 0, 0)},
    };
    for (const Step& step : steps)
    {
        // An item must be pending for a forced draw to show as growth of the list. The size is
        // read after this Add, so what grows it is the cache call alone.
        batcher.Add({7, 0});
        Clean();
        const size_t draws = s_Draws.size();
        cache.Set(data->nodeQueue.GetNodes()[step.node]);
        EXPECT_EQ(step.breaks, s_Draws.size() > draws) << "node " << step.node;
        EXPECT_EQ(step.breaks, Dirty()) << "node " << step.node;
        EXPECT_TRUE(Same(step.st, device.GetBuiltinVector(st))) << "node " << step.node;
        if (step.node == 3)
        {
            EXPECT_TRUE(Same(Vector4f(2, 2, 0, 0), device.GetBuiltinVector(dynamicST)));
        }
    }

    // The scale goes on the diagonal and the offset into column 3, giving 0.5 and 0.25, then 0.1
    // and 0.2. The third axis keeps a scale of 1.
    LightmapMatrixFromST(lit, batcher);
    const Matrix4x4f& m = device.GetCachedState().builtinMatrices[Matrix("corva_LightmapMatrix")];
    EXPECT_EQ(0.5f, m.Get(0, 0));
    EXPECT_EQ(0.25f, m.Get(1, 1));
    EXPECT_EQ(0.1f, m.Get(0, 3));
    EXPECT_EQ(0.2f, m.Get(1, 3));
    EXPECT_EQ(1.0f, m.Get(2, 2));
}

TEST_F(DrawBatcherTest, LODFadeChangesBySixteenthsSignsAndTinyNegativeSteps)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    // The cache starts out as if a fade of 0 had been set, which is why the first step below
    // updates nothing.
    LODFadeCache cache(batcher);
    const int lod = Vector("corva_LODFade");
    struct Step
    {
        float fade;
        bool updates;
    };
    // Positive fades update when the sixteenth changes: 0.30 and 0.31 both floor to 4 (4.8 and
    // 4.96), while 0.32 reaches 5 (5.12). A change of sign updates even at equal magnitude.
    // Negative fades also react within one sixteenth: -0.3200005 is 5e-7 from -0.32 and is
    // ignored, but -0.3200025 is 2.5e-6 away and updates.
    const Step steps[] = {
        {0.0f, false},        {0.30f, true},       {0.31f, false}, {0.32f, true}, {-0.32f, true},
        {-0.3200005f, false}, {-0.3200025f, true}, {0.0f, true},   {0.0f, false}, {1.0f, true},
    };
    for (const Step& step : steps)
    {
        batcher.Add({7, 0});
        Clean();
        const size_t draws = s_Draws.size();
        cache.Set(step.fade);
        EXPECT_EQ(step.updates, s_Draws.size() > draws) << step.fade;
        EXPECT_EQ(step.updates, Dirty()) << step.fade;
        if (step.updates)
        {
            // The sign is not sent to the shader. For 0.30 the vector is 0.30 and 4/16 = 0.25; for
            // 1.0 the floor gives 16, which is capped at 15.
            const float magnitude = std::fabs(step.fade);
            EXPECT_TRUE(Same(Vector4f(magnitude, std::fmin(std::floor(16 * magnitude), 15.0f) / 16.0f, 0, 0),
                             device.GetBuiltinVector(lod)))
                << step.fade;
        }
    }
    EXPECT_TRUE(Same(Vector4f(1.0f, 15.0f / 16.0f, 0, 0), device.GetBuiltinVector(lod))) << "at most 15/16";
}

TEST_F(DrawBatcherTest, ProbeVolumeDefaultsAndSizes)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    Clean();
    // Constructing the cache writes the defaults by itself. That is why the flag is cleared just
    // before, and why no volume has to be set before the values are checked.
    ProbeVolumeCache cache(batcher);
    EXPECT_EQ(0xFFFF, cache.GetLastIndex());
    EXPECT_TRUE(Dirty());
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(Same(Vector4f(-inf, -inf, -inf, 0), device.GetBuiltinVector(Vector("corva_ProbeVolumeMin"))));
    EXPECT_TRUE(Same(Vector4f(1, 1, 1, 0), device.GetBuiltinVector(Vector("corva_ProbeVolumeSizeInv"))));
    EXPECT_TRUE(Same(Vector4f(0, 1, 1, 0), device.GetBuiltinVector(Vector("corva_ProbeVolumeParams"))));
    EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries()) << "defaults go to the device only";

    struct Case
    {
        Vector3f extents;
        bool inUse;
        Vector4f sizeInv;
        float inUseParam;
    };
    // The inverse size is 1 / (2 * extent): 2, 4 and 0.5 give 0.25, 0.125 and 1. A volume not in
    // use gets ones instead, and so does a zero extent, where the division would yield infinity.
    const Case cases[] = {
        {Vector3f(2, 4, 0.5f), true, Vector4f(0.25f, 0.125f, 1.0f, 0), 1.0f},
        {Vector3f(2, 4, 0.5f), false, Vector4f(1, 1, 1, 0), 0.0f},
        {Vector3f(0, 0, 0), true, Vector4f(1, 1, 1, 0), 1.0f},
    };
    for (const Case& c : cases)
    {
        ProbeVolumeData volume;
        volume.centre = Vector3f(1, 1, 1);
        volume.extents = c.extents;
        volume.value = 0.75f;
        volume.mode = 0;
        SetProbeVolume(batcher, volume, c.inUse);
        EXPECT_TRUE(Same(c.sizeInv, device.GetBuiltinVector(Vector("corva_ProbeVolumeSizeInv"))));
        // The minimum corner is centre minus extents whether or not the volume is in use: (-1, -3,
        // 0.5) for the first two rows.
        EXPECT_TRUE(Same(Vector4f(1 - c.extents.x, 1 - c.extents.y, 1 - c.extents.z, 0),
                         device.GetBuiltinVector(Vector("corva_ProbeVolumeMin"))));
        EXPECT_TRUE(
            Same(Vector4f(c.inUseParam, 0, 0.75f, 0), device.GetBuiltinVector(Vector("corva_ProbeVolumeParams"))));
    }
    EXPECT_TRUE(batcher.GetSheet().HasDynamicEntries()) << "set volumes go into the sheet too";
}

TEST_F(DrawBatcherTest, ReflectionProbeVectorsFromTheBlend)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    ReflectionProbeBlend blend;
    blend.weight = 0.25f;
    // The two probes differ in centre, hdr and position, so data that ends up in the other probe's
    // parameters fails the comparison.
    for (int p = 0; p < 2; ++p)
    {
        blend.probes[p].centre = Vector3f(float(p), 2, 3);
        blend.probes[p].extents = Vector3f(1, 1, 1);
        blend.probes[p].hdr = Vector4f(float(p) + 1, 0, 0, 0);
        blend.probes[p].position = Vector4f(9, 9, 9, float(p));
    }
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    batcher.Add({0, 0});
    batcher.Add({1, 0});
    // Nodes 0 and 1 are still pending here. They must be drawn before the probe vectors change, or
    // they would be drawn with the reflections of the next object.
    SetReflectionProbes(batcher, blend);
    EXPECT_EQ(1u, s_Draws.size()) << "the run is drawn first";
    const char* names[2][4] = {
        {"corva_SpecCube0_HDR", "corva_SpecCube0_BoxMax", "corva_SpecCube0_BoxMin", "corva_SpecCube0_ProbePosition"},
        {"corva_SpecCube1_HDR", "corva_SpecCube1_BoxMax", "corva_SpecCube1_BoxMin", "corva_SpecCube1_ProbePosition"}};
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_TRUE(Same(Vector4f(float(p) + 1, 0, 0, 0), device.GetBuiltinVector(Vector(names[p][0]))));
        // The box corners are centre plus and minus extents: probe 0 at (0, 2, 3) spans (-1, 1, 2)
        // to (1, 3, 4). The blend weight travels in the w of the first probe's minimum corner; the
        // second probe has 1 there.
        EXPECT_TRUE(Same(Vector4f(float(p) + 1, 3, 4, 1), device.GetBuiltinVector(Vector(names[p][1]))));
        EXPECT_TRUE(
            Same(Vector4f(float(p) - 1, 1, 2, p == 0 ? 0.25f : 1.0f), device.GetBuiltinVector(Vector(names[p][2]))));
        EXPECT_TRUE(Same(Vector4f(9, 9, 9, float(p)), device.GetBuiltinVector(Vector(names[p][3]))));
    }
}

TEST_F(DrawBatcherTest, SphericalHarmonicsVectorsInTheirOrder)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    Clean();
    // The constructor sends a zero probe to the device, visible as (0, 0, 0, 1) with its constant
    // w. It adds nothing to the sheet, so the seven entries counted later come from SetSH alone.
    SHCache cache(batcher);
    EXPECT_TRUE(Dirty());
    EXPECT_TRUE(Same(Vector4f(0, 0, 0, 1), device.GetBuiltinVector(Vector("corva_SHC"))));
    EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries());

    SphericalHarmonicsL2 probe;
    // Numbering the coefficients makes each one traceable. For the first channel, k0 to k8 are 1
    // to 9: SHAr is (k3, k1, k2, k0 - k6) = (4, 2, 3, -6), and SHBr is (k4, k5, 3 * k6, k7) = (5,
    // 6, 21, 8). SHC collects k8 of the three channels, 9, 18 and 27, with 1 in w.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        probe.sh[i] = float(i + 1);
    SetSH(batcher, probe);
    // Channel c holds floats 9c + 1 .. 9c + 9 as k0..k8.
    const Vector4f expected[7] = {
        Vector4f(4, 2, 3, 1 - 7), Vector4f(13, 11, 12, 10 - 16), Vector4f(22, 20, 21, 19 - 25), Vector4f(5, 6, 21, 8),
        Vector4f(14, 15, 48, 17), Vector4f(23, 24, 75, 26),      Vector4f(9, 18, 27, 1),
    };
    const char* names[7] = {"corva_SHAr", "corva_SHAg", "corva_SHAb", "corva_SHBr",
                            "corva_SHBg", "corva_SHBb", "corva_SHC"};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(Same(expected[i], device.GetBuiltinVector(Vector(names[i])))) << names[i];
    const auto& entries = batcher.GetSheet().GetSideEntries();
    ASSERT_EQ(7u, entries.size());
    for (int i = 0; i < 7; ++i)
    {
        // A built-in parameter is stored under its index with bit 30 set, whereas named properties
        // such as _Tint are stored under their plain index.
        EXPECT_EQ(0x40000000 | Vector(names[i]), entries[i].name) << "appended in order";
        EXPECT_TRUE(Same(expected[i], batcher.GetSheet().GetSideValue(entries[i])));
    }
}

// --- The dynamic sheet's vectors ------------------------------------------------------------------

TEST_F(DrawBatcherTest, TheProbeCacheSetsAProbeOnlyWhenItDiffersFromTheLastOne)
{
    DrawBatcher batcher(device, nullptr, *data, true, false, false);
    SHCache cache(batcher);
    SphericalHarmonicsL2 probe;
    probe.sh[0] = 2.0f;
    SphericalHarmonicsL2 zeroCopy;
    const int shAr = Vector("corva_SHAr");
    struct Step
    {
        const char* name;
        const SphericalHarmonicsL2* probe;
        bool set;
    };
    // Probes are compared by content, not by address: a separate zero probe right after the
    // built-in one changes nothing. After a lit probe either form of zero must be set again, and
    // then the other form is once more a repeat.
    const Step steps[] = {
        {"the zero probe at the start", &cache.GetZero(), false},
        {"another zero probe", &zeroCopy, false},
        {"a lit probe", &probe, true},
        {"the same lit probe", &probe, false},
        {"the zero probe after it", &cache.GetZero(), true},
        {"the zero probe again", &cache.GetZero(), false},
        {"a lit probe again", &probe, true},
        {"a zero copy after it", &zeroCopy, true},
        {"then the zero probe", &cache.GetZero(), false},
    };
    for (const Step& step : steps)
    {
        Clean();
        // Entries from an earlier step would make the sheet look written, so it is emptied before
        // each one.
        batcher.GetSheet().ClearSideEntries();
        cache.Set(batcher, *step.probe);
        EXPECT_EQ(step.set, Dirty()) << step.name;
        EXPECT_EQ(step.set, !batcher.GetSheet().GetSideEntries().empty()) << step.name;
        // The w of SHAr is k0 - k6, here 2 - 0 for the lit probe. It is checked on skipped steps
        // too, to show that the device still holds the right probe.
        EXPECT_EQ(step.probe->sh[0] != 0.0f ? 2.0f : 0.0f, device.GetBuiltinVector(shAr).w) << step.name;
    }
}

TEST(DynamicPropertySheet, SetVectorWritesFoundVectorsAndAppendsTheRestWithTheirDescriptors)
{
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    // Colours are converted according to the active colour space in the player settings, so a
    // settings object has to be registered before a sheet stores a colour.
    SetGameManager(kManagerPlayerSettings, settings);
    FastPropertyName tint;
    tint.Init("_Tint");
    FastPropertyName glow;
    glow.Init("_Glow");
    for (int32_t space : {0, 1})
    {
        settings->SetActiveColorSpace(space);
        DynamicPropertySheet sheet;
        // The base class call puts _Tint into the sheet proper, so the next SetVector finds it and
        // writes in place. _Glow is never put there, so setting it appends a side entry.
        sheet.ShaderPropertySheet::SetVector(tint, Vector4f(0, 0, 0, 0), ShaderPropertySheet::kSetColor);
        EXPECT_TRUE(sheet.SetVector(tint, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), DynamicPropertySheet::kVectorColor));
        EXPECT_TRUE(sheet.GetSideEntries().empty()) << "found in the sheet";
        EXPECT_TRUE(
            Same(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), sheet.GetVector(sheet.FindProperty(tint, kShaderParamVector))))
            << "read back in gamma space";

        EXPECT_TRUE(sheet.SetVector(glow, Vector4f(0.5f, 0.25f, 1, 0.5f), DynamicPropertySheet::kVectorColor));
        EXPECT_TRUE(sheet.SetVector(tint, Vector4f(1, 2, 3, 4), DynamicPropertySheet::kVectorAppend));
        ASSERT_EQ(2u, sheet.GetSideEntries().size());
        const DynamicPropertySheet::SideEntry& first = sheet.GetSideEntries()[0];
        const DynamicPropertySheet::SideEntry& second = sheet.GetSideEntries()[1];
        EXPECT_EQ(1u, first.kind);
        EXPECT_EQ(glow.index, first.name);
        // The low bits of the descriptor hold the value's byte offset: 0 for the first entry and
        // 16, the size of one vector, for the second. Bit 30 is present for the colour and absent
        // for the plain vector.
        EXPECT_EQ(0u | 1u << 20 | 0x40000000u, first.descriptor);
        EXPECT_EQ(tint.index, second.name);
        EXPECT_EQ(16u | 1u << 20, second.descriptor) << "appended although the sheet has it";
        // Colour space 1 converts red, green and blue to linear, while alpha stays at 0.5. In
        // space 0 the colour is stored as given.
        const Vector4f linear = space == 1 ? Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 1, 0.5f)
                                           : Vector4f(0.5f, 0.25f, 1, 0.5f);
        EXPECT_TRUE(Same(linear, sheet.GetSideValue(first))) << "colour space " << space;
        EXPECT_TRUE(Same(Vector4f(1, 2, 3, 4), sheet.GetSideValue(second)));
    }
    // The manager slot is cleared before the object is destroyed, so it never points to a dead
    // settings object for later tests.
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(settings);
}

TEST(DynamicPropertySheet, SideValuesPastOneMebibyteAreRefusedInsteadOfWrapping)
{
    LogCapture log;
    FastPropertyName name;
    name.Init("_Many");
    DynamicPropertySheet sheet;
    // Counts the vectors that fill the value storage exactly, so the next one is the first that
    // cannot fit.
    const size_t fit = ShaderPropertySheet::kMaxValueBytes / sizeof(Vector4f);
    for (size_t i = 0; i < fit; ++i)
        ASSERT_TRUE(sheet.SetVector(name, Vector4f(float(i), 0, 0, 0), DynamicPropertySheet::kVectorAppend)) << i;
    EXPECT_FALSE(sheet.SetVector(name, Vector4f(-1, 0, 0, 0), DynamicPropertySheet::kVectorAppend));
    EXPECT_EQ(fit, sheet.GetSideEntries().size());
    // Entry 0 was written with x = 0 and the refused vector has x = -1. An offset that wrapped
    // round to the start would show -1 here.
    EXPECT_TRUE(Same(Vector4f(0, 0, 0, 0), sheet.GetSideValue(sheet.GetSideEntries()[0]))) << "nothing overwritten";
    EXPECT_NE(std::string::npos, log.Text().find("_Many")) << log.Text();
}

TEST(RenderLoopPropertyNames, TheLoopsNamesAreRegistered)
{
    // The order must match GetAll(), because names are compared by position. If kCount grows
    // without a new string here, the last element is a null pointer; if it shrinks, the extra
    // string does not compile.
    const char* expected[renderloopnames::kCount] = {
        "_LightPos",
        "_LightDir",
        "_LightColor",
        "_LightTexture0",
        "_LightBuffer",
        "_LightAsQuad",
        "_StencilNonBackground",
        "_ShadowMapTexture",
        "_CameraDepthTexture",
        "_CameraNormalsTexture",
        "_LastCameraDepthTexture",
        "_LastCameraNormalsTexture",
        "_CameraReflectionsTexture",
        "_CameraGBufferTexture0",
        "_CameraGBufferTexture1",
        "_CameraGBufferTexture2",
        "_CameraGBufferTexture3",
        "_CameraGBufferTexture4",
        "_SrcBlend",
        "_DstBlend",
        "_HasLastPositionData",
        "_ForceNoMotion",
        "_PreviousM",
        "_PreviousVP",
        "_NonJitteredVP",
        "_MotionVectorDepthBias",
        "_CameraMotionVectorsTexture",
    };
    for (int i = 0; i < renderloopnames::kCount; ++i)
        EXPECT_EQ(GetShaderPropertyId(expected[i]), renderloopnames::GetAll()[i]->index) << expected[i];
}
