/*
 * Tests the Substance kit from graph to pixels: assemblies are written and parsed, linked into one
 * block of data, opened as a render handle and computed, and the images are compared with values
 * worked out here. The fixture owns a context whose memory callbacks count live blocks, so
 * TearDown() also checks each test for leaks. Images arrive through KitTestOutput, which files
 * them by output UID in the map given when the handle was made. Tests that format, select or fix
 * something at link time run the linker by hand instead of through Link().
 */
#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"
#include "Platform/Substance/SubstanceKitPixels.h"
#include "Runtime/Graphics/Image/DecompressPVRTC.h"
#include "fuzz/SubstanceKitExercise.h"
#include "tests/Platform/Substance/KitTestGraphs.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
namespace kg = KitTestGraphs;

// The counters are atomic so that the memory callbacks may run on any thread.
std::atomic<int64_t> s_KitLiveBlocks{0};
std::atomic<int64_t> s_KitAllocations{0};
// Allocations that may still succeed before they start to fail. Negative means no limit.
std::atomic<int64_t> s_KitFailAfter{-1};

void* KitTestMalloc(size_t size, size_t alignment)
{
    // At zero the countdown stays put: a limit of 2 lets two allocations through, then the third
    // and all later ones fail until the limit is set again.
    if (s_KitFailAfter.load() == 0)
        return nullptr;
    if (s_KitFailAfter.load() > 0)
        --s_KitFailAfter;
    void* memory = nullptr;
    // posix_memalign refuses alignments below the size of a pointer, so smaller ones are raised.
    if (posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
        return nullptr;
    ++s_KitLiveBlocks;
    ++s_KitAllocations;
    return memory;
}

void KitTestFree(void* memory)
{
    // Counts down without looking at the pointer, so it must be given only blocks that
    // KitTestMalloc returned.
    --s_KitLiveBlocks;
    std::free(memory);
}

struct KitImage
{
    std::vector<uint8_t> bytes;
    SubstanceTexture description{};
};

// The image's buffer belongs to this callback, which copies the pixels and frees it; otherwise the
// live count in TearDown() would not reach zero. A second image with the same UID replaces the
// first.
void KitTestOutput(SubstanceHandle*, uint32_t uid, SubstanceTexture* image, void* userData)
{
    auto& images = *static_cast<std::map<uint32_t, KitImage>*>(userData);
    KitImage& kept = images[uid];
    // The copied description still holds the address of the buffer freed below, so tests read
    // `bytes` instead.
    kept.description = *image;
    // A mipmapCount of 0 stands for the full chain down to one pixel, so it is turned into a
    // number of levels before sizing.
    const size_t size = SubstanceKit::EncodedSize(
        image->pixelFormat, image->width, image->height,
        image->mipmapCount == 0 ? SubstanceKit::FullMipChain(image->width, image->height) : image->mipmapCount);
    const uint8_t* pixels = static_cast<const uint8_t*>(image->buffer);
    kept.bytes.assign(pixels, pixels + size);
    KitTestFree(image->buffer);
}

// A render context with counting memory callbacks; the images of every
// start land in `images`.
class SubstanceKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left, since the limit and the injected failures
        // outlive the fixture.
        s_KitFailAfter = -1;
        substanceKitClearFailures();
        const SubstanceContextCallbacks callbacks{KitTestMalloc, KitTestFree, KitTestOutput};
        ASSERT_EQ(substanceContextInit(&context, &callbacks), 0u);
    }
    void TearDown() override
    {
        // Handles are released before the context they were made from, and the blocks are counted
        // after both are gone.
        for (SubstanceHandle* handle : handles)
            substanceHandleRelease(handle);
        substanceContextRelease(context);
        substanceKitClearFailures();
        EXPECT_EQ(s_KitLiveBlocks.load(), 0);
    }

    // Links the assemblies in one linker, formatting nothing.
    std::vector<uint8_t> Link(const std::vector<std::vector<uint8_t>>& assemblies,
                              std::vector<std::array<uint32_t, 3>>* collisions = nullptr)
    {
        SubstanceLinkerContext* linkerContext = nullptr;
        EXPECT_EQ(substanceLinkerContextInit(&linkerContext, 65537, 27), 0u);
        // RecordCollision gets no user pointer, so the target is passed through a static. It is
        // set on each call, so a null from one Link() also drops the vector of the previous one.
        s_Collisions = collisions;
        EXPECT_EQ(substanceLinkerContextSetCallback(linkerContext, kSubstanceLinkerCallbackUIDCollision,
                                                    reinterpret_cast<void*>(&RecordCollision)),
                  0u);
        SubstanceLinkerHandle* linker = nullptr;
        EXPECT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
        for (const std::vector<uint8_t>& assembly : assemblies)
            EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0u);
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
        // The linker handed out this memory, so it is copied before the linker is released.
        std::vector<uint8_t> linked(data, data + size);
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(linkerContext);
        return linked;
    }

    // A size of 0 makes the kit take the length from the data's own header. The handle is kept for
    // TearDown() to release, so tests must not release it themselves.
    SubstanceHandle* MakeHandle(const std::vector<uint8_t>& linked, size_t size)
    {
        SubstanceHandle* handle = nullptr;
        EXPECT_EQ(substanceHandleInit(&handle, context, linked.data(), size, &images), 0u);
        if (handle != nullptr)
            handles.push_back(handle);
        return handle;
    }

    // Inputs are set by position and not by UID, so the descriptions are walked until the kit
    // reports the end. A UID that is not found records a failure and yields 0.
    uint32_t DescIndex(SubstanceHandle* handle, uint32_t uid)
    {
        SubstanceInputDesc desc{};
        for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; ++i)
            if (desc.inputId == uid)
                return i;
        ADD_FAILURE() << "no input " << uid;
        return 0;
    }

    void Render(SubstanceHandle* handle, std::initializer_list<uint32_t> outputs)
    {
        std::vector<uint32_t> uids(outputs);
        ASSERT_EQ(substanceHandlePushOutputs(handle, kSubstancePushOutputsByUID, uids.data(), uint32_t(uids.size())),
                  0u);
        // A synchronous start returns with the images already delivered, so `images` can be read
        // straight after.
        ASSERT_EQ(substanceHandleStart(handle, kSubstanceStartSynchronous), 0u);
    }

    static void RecordCollision(SubstanceLinkerHandle*, uint32_t kind, uint32_t previous, uint32_t next)
    {
        if (s_Collisions != nullptr)
            s_Collisions->push_back({kind, previous, next});
    }

    static inline std::vector<std::array<uint32_t, 3>>* s_Collisions = nullptr;
    SubstanceContext* context = nullptr;
    std::vector<SubstanceHandle*> handles;
    std::map<uint32_t, KitImage> images;
};

TEST_F(SubstanceKitTest, AssemblyReadsBackWhatWasWritten)
{
    const std::vector<uint8_t> bytes =
        kg::AssemblyBytes({kg::MaterialGraph("wall", 0), kg::MaterialGraph("floor", 1000)});
    SubstanceKit::Assembly parsed;
    ASSERT_EQ(SubstanceKit::ParseAssembly(bytes.data(), bytes.size(), parsed), 0u);
    ASSERT_EQ(parsed.graphs.size(), 2u);
    EXPECT_EQ(parsed.graphs[1].name, "floor");
    // UIDs in the second graph start from base 1000, and the colour is its third input.
    EXPECT_EQ(parsed.graphs[1].inputs[2].uid, 1003u);
    EXPECT_EQ(parsed.graphs[1].outputs[1].node, 5u);
    const SubstanceKit::KitVector<uint8_t> again = SubstanceKit::WriteAssembly(parsed);
    // Writing the parsed assembly again must give the same bytes, which covers the fields not
    // checked one by one.
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), bytes);
}

// Every count, reference and value is checked: a bad assembly is an error
// code and nothing is kept of it.
TEST_F(SubstanceKitTest, MalformedAssembliesAreRefused)
{
    using Graph = SubstanceKit::AssemblyGraph;
    // Each case spoils one thing in a valid graph, so the refusal can only come from that change.
    // Lambdas without captures convert to this plain function pointer.
    struct Case
    {
        const char* name;
        void (*spoil)(Graph&);
    };
    // The first case makes node 3 refer to itself, because a node may read only those before it.
    // Node 6 is one past the last of the six nodes.
    const Case cases[] = {
        {"forward node reference", [](Graph& g) { g.nodes[3].params[0].ref = 3; }},
        {"unknown input", [](Graph& g) { g.nodes[2].params[0].ref = 999; }},
        {"node where a value goes", [](Graph& g) { g.nodes[2].params[0] = kg::NodeRef(0); }},
        {"value where a node goes", [](Graph& g) { g.nodes[3].params[1] = kg::Value(1); }},
        {"zero input UID", [](Graph& g) { g.inputs[0].uid = 0; }},
        {"duplicate UID", [](Graph& g) { g.outputs[1].uid = g.inputs[0].uid; }},
        {"output past the nodes", [](Graph& g) { g.outputs[0].node = 6; }},
        {"unknown node kind", [](Graph& g) { g.nodes[1].kind = 9; }},
        {"unknown input type", [](Graph& g) { g.inputs[3].type = 6; }},
        {"image input read as a value", [](Graph& g) { g.inputs[2].type = kSubstanceKitImage; }},
        {"not finite", [](Graph& g) { g.nodes[1].params[0].value[0] = NAN; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph graph = kg::MaterialGraph("m", 0);
        c.spoil(graph);
        // The writer stores the spoiled graph as it is, which leaves the checking to the parser.
        const std::vector<uint8_t> bytes = kg::AssemblyBytes({graph});
        SubstanceKit::Assembly parsed;
        EXPECT_EQ(SubstanceKit::ParseAssembly(bytes.data(), bytes.size(), parsed), kSubstanceKitInvalidData);
        EXPECT_TRUE(parsed.graphs.empty());
    }

    // Cut anywhere, padded or with a wrong header, the bytes are refused.
    const std::vector<uint8_t> good = kg::AssemblyBytes({kg::MaterialGraph("m", 0)});
    SubstanceKit::Assembly parsed;
    // Tries every length from empty to one byte short. ASSERT stops at the first bad cut instead
    // of reporting hundreds.
    for (size_t cut = 0; cut < good.size(); ++cut)
        ASSERT_EQ(SubstanceKit::ParseAssembly(good.data(), cut, parsed), kSubstanceKitInvalidData) << cut;
    std::vector<uint8_t> padded = good;
    padded.push_back(0);
    EXPECT_EQ(SubstanceKit::ParseAssembly(padded.data(), padded.size(), parsed), kSubstanceKitInvalidData);
    for (size_t at : {size_t(0), size_t(4), size_t(6)})
    {
        std::vector<uint8_t> bad = good;
        // Flips a single bit at each of three places in the header.
        bad[at] ^= 0x40;
        EXPECT_EQ(SubstanceKit::ParseAssembly(bad.data(), bad.size(), parsed), kSubstanceKitInvalidData) << at;
    }
    // A count far beyond the bytes is refused before anything is sized by it.
    std::vector<uint8_t> huge = good;
    // Sets all four bytes of the count, giving 4294967295.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    EXPECT_EQ(SubstanceKit::ParseAssembly(huge.data(), huge.size(), parsed), kSubstanceKitInvalidData);
}

TEST_F(SubstanceKitTest, LinkedDataIsCheckedWholeAndSizeZeroTakesTheHeader)
{
    const std::vector<uint8_t> linked = Link({kg::AssemblyBytes({kg::MaterialGraph("m", 0)})});
    SubstanceHandle* handle = nullptr;
    EXPECT_EQ(substanceHandleInit(&handle, context, linked.data(), 0, &images), 0u);
    // Made without MakeHandle(), so the test releases it itself.
    substanceHandleRelease(handle);

    // The offsets run from the first byte to the last, so a check of the header alone would not
    // pass. One flipped bit must be enough.
    for (size_t at : {size_t(0), size_t(5), size_t(9), size_t(13), size_t(20), linked.size() / 2, linked.size() - 1})
    {
        std::vector<uint8_t> bad = linked;
        bad[at] ^= 0x01;
        // Starts as a non-null dummy so that the null check below proves the failed call cleared
        // it.
        handle = reinterpret_cast<SubstanceHandle*>(1);
        EXPECT_EQ(substanceHandleInit(&handle, context, bad.data(), bad.size(), &images), kSubstanceKitInvalidData)
            << at;
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(substanceHandleInit(&handle, context, linked.data(), linked.size() - 1, &images),
              kSubstanceKitInvalidData);
}

// Pushing one prototype twice: the second copy's inputs and outputs get new
// UIDs, each reported once with its kind, inputs first.
TEST_F(SubstanceKitTest, CollidingUIDsAreRenumberedThroughTheCallback)
{
    const std::vector<uint8_t> assembly = kg::AssemblyBytes({kg::MaterialGraph("m", 0)});
    std::vector<std::array<uint32_t, 3>> collisions;
    // The same bytes are pushed twice, so all six UIDs of the second copy clash with those of the
    // first.
    const std::vector<uint8_t> linked = Link({assembly, assembly}, &collisions);
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);
    // In the order the collisions are expected: the four inputs, then the two outputs.
    const uint32_t previous[] = {uid.outputSize, uid.randomSeed, uid.color, uid.time, uid.albedo, uid.normal};
    ASSERT_EQ(collisions.size(), 6u);
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < collisions.size(); ++i)
    {
        EXPECT_EQ(collisions[i][0], i < 4 ? kSubstanceLinkerCollisionInput : kSubstanceLinkerCollisionOutput);
        EXPECT_EQ(collisions[i][1], previous[i]);
        for (uint32_t p : previous)
            EXPECT_NE(collisions[i][2], p);
        seen.push_back(collisions[i][2]);
    }
    // Sorted first because std::unique compares neighbours only. If it returns the end, no new UID
    // was given out twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

    // The renumbered copy is a graph of its own: its colour input drives only
    // its own albedo.
    SubstanceHandle* handle = MakeHandle(linked, linked.size());
    // Collision 2 is the colour and collision 4 the albedo, as in the list of previous UIDs;
    // element 2 of each is the new UID.
    const uint32_t secondColor = collisions[2][2];
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, DescIndex(handle, secondColor), kSubstanceKitFloat4, red), 0u);
    Render(handle, {uid.albedo, collisions[4][2]});
    // References into a std::map stay valid when other images are added.
    const std::vector<uint8_t>& first = images[uid.albedo].bytes;
    const std::vector<uint8_t>& second = images[collisions[4][2]].bytes;
    // The last column is where the gradient is strongest, so the colours differ most there.
    const int x = 15, at = x * 4;
    // The first copy keeps the default green of 0.5, which gives 124 here. The second has no green
    // and a red of 247.
    EXPECT_EQ(first[size_t(at) + 1], kg::ExpectedAlbedo(x, 16, (const float[]){1, 0.5f, 0.25f, 1}, 1));
    EXPECT_EQ(second[size_t(at) + 1], 0);
    EXPECT_EQ(second[size_t(at)], kg::ExpectedAlbedo(x, 16, red, 0));
}

// The albedo is the gradient times the colour at every pixel, each row
// the same; changing the colour changes it and recomputes only what reads
// the colour.
TEST_F(SubstanceKitTest, ComputesTheGraphsPixels)
{
    const std::vector<uint8_t> linked = Link({kg::AssemblyBytes({kg::MaterialGraph("m", 0)})});
    SubstanceHandle* handle = MakeHandle(linked, linked.size());
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);
    struct Case
    {
        float color[4];
    };
    // The first colour is the graph's default, so the first pass renders without setting it and
    // also tests the default.
    const Case cases[] = {{{1, 0.5f, 0.25f, 1}}, {{0.2f, 0.9f, 0.6f, 0.5f}}, {{0, 0, 1, 1}}};
    bool first = true;
    for (const Case& c : cases)
    {
        if (!first)
        {
            ASSERT_EQ(
                substanceHandlePushSetInput(handle, 0, DescIndex(handle, uid.color), kSubstanceKitFloat4, c.color), 0u);
        }
        // The context's counter keeps running, so the difference over one start is compared.
        const uint64_t evaluated = substanceContextGetNodeEvaluationCount(context);
        Render(handle, {uid.albedo});
        // The first start evaluates the gradient, both constants and the
        // blend; later ones only the colour constant and the blend.
        EXPECT_EQ(substanceContextGetNodeEvaluationCount(context) - evaluated, first ? 4u : 2u);
        first = false;
        const KitImage& image = images[uid.albedo];
        ASSERT_EQ(image.description.width, 16);
        ASSERT_EQ(image.description.height, 16);
        EXPECT_EQ(image.description.pixelFormat, kSubstanceKitRGBA8);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(image.bytes[size_t((y * 16 + x) * 4 + ch)], kg::ExpectedAlbedo(x, 16, c.color, ch), 1)
                        << x << "," << y << " channel " << ch;
    }
    // One compute for each of the three starts.
    EXPECT_EQ(substanceContextGetComputeCount(context), 3u);
}

TEST_F(SubstanceKitTest, SameGraphInputsAndSizeGiveTheSameBytes)
{
    // A size exponent of 5 makes the images 32 pixels a side.
    const std::vector<uint8_t> linked = Link({kg::AssemblyBytes({kg::MaterialGraph("m", 0, 5)})});
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);
    SubstanceHandle* a = MakeHandle(linked, linked.size());
    Render(a, {uid.normal});
    // A copy, because the next render replaces the image stored under this UID.
    const std::vector<uint8_t> firstNormal = images[uid.normal].bytes;
    // A second handle on the same data has nothing kept from the first, so equal bytes come from
    // the graph itself.
    SubstanceHandle* b = MakeHandle(linked, linked.size());
    Render(b, {uid.normal});
    EXPECT_EQ(images[uid.normal].bytes, firstNormal);
    // Another seed is another noise.
    const int32_t seed[4] = {8, 0, 0, 0};
    ASSERT_EQ(substanceHandlePushSetInput(b, 0, DescIndex(b, uid.randomSeed), kSubstanceKitInteger, seed), 0u);
    Render(b, {uid.normal});
    EXPECT_NE(images[uid.normal].bytes, firstNormal);
    // The normal map is a unit vector per pixel, not a constant.
    const std::vector<uint8_t>& n = images[uid.normal].bytes;
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < size_t(32 * 32); ++i)
    {
        // Bytes 0 to 255 map to -1 to 1. Rounding to eight bits moves the length a little, hence
        // the tolerance below.
        const float x = n[i * 4] / 127.5f - 1, y = n[i * 4 + 1] / 127.5f - 1, z = n[i * 4 + 2] / 127.5f - 1;
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 0.05f) << i;
        ASSERT_GT(z, 0.0f);
        // Red and green packed into one number; with a positive z they determine the normal.
        distinct.insert(uint32_t(n[i * 4]) << 8 | n[i * 4 + 1]);
    }
    EXPECT_GT(distinct.size(), 50u);
}

// A formatted output reads pushed outputs' channels, maps them through the
// levels when asked and makes its mip chain by box filter; PVRTC reads back
// through the engine's decoder close to the same pixels.
TEST_F(SubstanceKitTest, FormattedOutputsShuffleLevelAndMip)
{
    SubstanceLinkerContext* linkerContext = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, 65537, 27), 0u);
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    const std::vector<uint8_t> assembly = kg::AssemblyBytes({kg::MaterialGraph("m", 0, 5)});
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0u);
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);

    // Blue and red swapped, green inverted by levels, alpha from the normal's red.
    SubstanceLinkerShuffle shuffle{
        {{uid.albedo, 2, 0, 1}, {uid.albedo, 1, 1, 0}, {uid.albedo, 0, 0, 1}, {uid.normal, 0, 0, 1}}, 1};
    // The last two numbers of a channel are its output at black and at white, so the pair 1, 0
    // turns green v into 1 - v. The 1 after the channels switches levels on; the plain shuffle
    // below has 0.
    uint32_t shuffled = 0, pvrtc = 0;
    // 0 asks for the full mip chain. The 2 comes back as the image's channel order.
    ASSERT_EQ(substanceLinkerHandleCreateFormattedOutput(linker, &shuffled, kSubstanceKitRGBA8, 0, 2, &shuffle), 0u);
    SubstanceLinkerShuffle plain{
        {{uid.albedo, 0, 0, 1}, {uid.albedo, 1, 0, 1}, {uid.albedo, 2, 0, 1}, {uid.albedo, 3, 0, 1}}, 0};
    ASSERT_EQ(substanceLinkerHandleCreateFormattedOutput(linker, &pvrtc, kSubstanceKitPVRTC4, 3, 2, &plain), 0u);
    uint32_t refused = 0;
    // Codes the kit does not encode must fail when the output is created, not later at link or
    // render time.
    for (uint32_t code : {1u, 11u, 17u})
        EXPECT_EQ(substanceLinkerHandleCreateFormattedOutput(linker, &refused, code, 0, 2, &plain),
                  kSubstanceKitUnsupported);
    // Differs from the accepted shuffle in one source UID, so that UID alone causes the refusal.
    SubstanceLinkerShuffle unknown = plain;
    unknown.channels[3].sourceUID = 5555;
    EXPECT_EQ(substanceLinkerHandleCreateFormattedOutput(linker, &refused, 0, 0, 2, &unknown), kSubstanceKitNotFound);

    // Clearing the selection does not drop the two formatted outputs, which are rendered below.
    // The normal is left unselected: it still feeds the shuffled alpha but can no longer be pushed
    // by its own UID.
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_UnselectAll, 0), 0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, uid.albedo), 0u);
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    const std::vector<uint8_t> linked(data, data + size);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);

    SubstanceHandle* handle = MakeHandle(linked, 0);
    Render(handle, {shuffled, pvrtc});
    const KitImage& s = images[shuffled];
    // The count comes back as requested, 0, while the bytes hold six levels: 32, 16, 8, 4, 2 and
    // 1.
    EXPECT_EQ(s.description.mipmapCount, 0);
    EXPECT_EQ(s.description.channelsOrder, 2);
    ASSERT_EQ(s.bytes.size(), SubstanceKit::EncodedSize(0, 32, 32, 6));
    const float color[4] = {1, 0.5f, 0.25f, 1};
    // Both edges and one inner column; row 3 stands for the rest because the gradient runs
    // sideways.
    for (int x : {0, 7, 31})
    {
        const uint8_t* p = &s.bytes[size_t((3 * 32 + x) * 4)];
        // Red is compared with channel 2 and blue with channel 0, because the shuffle swaps them.
        EXPECT_NEAR(p[0], kg::ExpectedAlbedo(x, 32, color, 2), 1);
        EXPECT_NEAR(p[1], 255 - kg::ExpectedAlbedo(x, 32, color, 1), 1);
        EXPECT_NEAR(p[2], kg::ExpectedAlbedo(x, 32, color, 0), 1);
    }
    // Level 1 starts after level 0; each of its pixels is the mean of four.
    const uint8_t* level1 = s.bytes.data() + 32 * 32 * 4;
    for (int x : {0, 5, 15})
        for (int c = 0; c < 4; ++c)
        {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += s.bytes[size_t(((2 * 2 + dy) * 32 + 2 * x + dx) * 4 + c)];
            // Adding 2 rounds to nearest: 10, 10, 10 and 12 add up to 42, and 44 / 4 is 11.
            EXPECT_EQ(level1[(2 * 16 + x) * 4 + c], (sum + 2) / 4);
        }
    // The last level is one pixel.
    EXPECT_EQ(s.bytes.size() - size_t(level1 - s.bytes.data()), size_t(16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4);

    // No other output of the package was linked.
    uint32_t normal = uid.normal;
    EXPECT_EQ(substanceHandlePushOutputs(handle, kSubstancePushOutputsByUID, &normal, 1), kSubstanceKitNotFound);

    const KitImage& p = images[pvrtc];
    EXPECT_EQ(p.description.mipmapCount, 3);
    // Four bits a pixel is half a byte: 512 + 128 + 32 bytes for the three levels.
    ASSERT_EQ(p.bytes.size(), size_t(32 * 32 / 2 + 16 * 16 / 2 + 8 * 8 / 2));
    std::vector<uint8_t> decoded(32 * 32 * 4);
    // Level 0 comes first in the bytes, so decoding from the start at 32 by 32 reads that level
    // alone.
    DecompressPVRTCImage(false, 32, 32, p.bytes.data(), 32, 32, decoded.data());
    // Smooth graph: close to the exact pixels away from the two columns at
    // each side, where the format blends in the blocks across the wrap.
    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 2; x < 30; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst,
                                 std::abs(decoded[size_t((y * 32 + x) * 4 + c)] - kg::ExpectedAlbedo(x, 32, color, c)));
    EXPECT_LE(worst, 6);
}

// Fixed inputs leave the descriptions and hold their value; unknown ones,
// images and wrong types are refused.
TEST_F(SubstanceKitTest, ConstantInputsAndInputErrors)
{
    SubstanceLinkerContext* linkerContext = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, 65537, 27), 0u);
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    const std::vector<uint8_t> assembly = kg::AssemblyBytes({kg::MaterialGraph("m", 0)});
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0u);
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);
    // Sizes are exponents of two: 2 and 3 give an image 4 wide and 8 high.
    const int32_t size[4] = {2, 3, 0, 0};
    ASSERT_EQ(substanceLinkerHandleSetConstantInput(linker, uid.outputSize, size), 0u);
    EXPECT_EQ(substanceLinkerHandleSetConstantInput(linker, 4242, size), kSubstanceKitNotFound);
    const uint8_t* data = nullptr;
    size_t linkedSize = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &linkedSize), 0u);
    // Copied while the linker that owns the memory still exists.
    const std::vector<uint8_t> linked(data, data + linkedSize);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);

    SubstanceHandle* handle = MakeHandle(linked, linked.size());
    std::vector<uint32_t> uids;
    SubstanceInputDesc desc{};
    for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; ++i)
        uids.push_back(desc.inputId);
    // The fixed size is gone from the front, so the others move up: seed 0, colour 1, time 2.
    // Index 3 is therefore past the end.
    EXPECT_EQ(uids, (std::vector<uint32_t>{uid.randomSeed, uid.color, uid.time}));
    EXPECT_EQ(substanceHandleGetInputDesc(handle, 3, &desc), kSubstanceKitNotFound);
    Render(handle, {uid.albedo});
    EXPECT_EQ(images[uid.albedo].description.width, 4);
    EXPECT_EQ(images[uid.albedo].description.height, 8);

    const float value[4] = {1, 1, 1, 1};
    const float bad[4] = {NAN, 0, 0, 0};
    // Input 1 is the colour, which takes four floats, so a single float is the wrong type.
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 1, kSubstanceKitFloat, value), kSubstanceKitInvalidArgument);
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 1, kSubstanceKitFloat4, bad), kSubstanceKitInvalidArgument);
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 3, kSubstanceKitFloat4, value), kSubstanceKitNotFound);
    // A hint announces a change without giving a value, so null is accepted. Without the hint flag
    // the same call needs one.
    EXPECT_EQ(substanceHandlePushSetInput(handle, kSubstancePushHint, 1, kSubstanceKitFloat4, nullptr), 0u);
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 1, kSubstanceKitFloat4, nullptr), kSubstanceKitInvalidArgument);
}

// Every allocation of a render handle goes through the memory callback;
// when it fails the call reports it and leaks nothing. The budget caps what
// the handle keeps between starts.
TEST_F(SubstanceKitTest, MemoryGoesThroughTheCallbackAndTheBudget)
{
    const std::vector<uint8_t> linked = Link({kg::AssemblyBytes({kg::MaterialGraph("m", 0)})});
    const kg::MaterialUIDs uid = kg::MaterialUIDsAt(0);
    // The context has allocated already, so only the difference belongs to the handle.
    const int64_t before = s_KitAllocations.load();
    SubstanceHandle* handle = MakeHandle(linked, linked.size());
    Render(handle, {uid.albedo, uid.normal});
    EXPECT_GT(s_KitAllocations.load() - before, 10);
    // The two outputs need all six nodes, each kept as 16 by 16 pixels of four floats: 24576 bytes
    // in total.
    EXPECT_EQ(substanceHandleGetCachedBytes(handle), size_t(6 * 16 * 16 * 4 * sizeof(float)));

    SubstanceHardwareResources resources{};
    for (uint8_t& use : resources.cpusUse)
        use = Substance_Resource_FullUse;
    // No node's result fits in one byte, so nothing may be kept after the next start.
    resources.systemMemoryBudget = 1;
    ASSERT_EQ(substanceHandleSetEngineResources(handle, &resources), 0u);
    ASSERT_EQ(substanceHandleStart(handle, kSubstanceStartSynchronous), 0u);
    EXPECT_EQ(substanceHandleGetCachedBytes(handle), 0u);
    SubstanceHardwareResources read{};
    ASSERT_EQ(substanceHandleGetEngineResources(handle, &read), 0u);
    EXPECT_EQ(read.systemMemoryBudget, 1u);
    // The last slot is checked to show that the whole array was stored.
    EXPECT_EQ(read.cpusUse[31], Substance_Resource_FullUse);
    // Spoils one CPU entry of settings that were accepted before.
    resources.cpusUse[0] = 5;
    EXPECT_EQ(substanceHandleSetEngineResources(handle, &resources), kSubstanceKitInvalidArgument);

    // Allocation failing at every step of a handle's life.
    for (int64_t failAt = 0; failAt < 40; ++failAt)
    {
        SCOPED_TRACE(failAt);
        images.clear();
        s_KitFailAfter = failAt;
        // Kept out of `handles`, since it is released within the round.
        SubstanceHandle* h = nullptr;
        uint32_t error = substanceHandleInit(&h, context, linked.data(), linked.size(), &images);
        if (error == 0)
        {
            uint32_t outputs[] = {uid.albedo, uid.normal};
            error = substanceHandlePushOutputs(h, kSubstancePushOutputsByUID, outputs, 2);
            if (error == 0)
                error = substanceHandleStart(h, kSubstanceStartSynchronous);
            EXPECT_TRUE(error == 0 || error == kSubstanceKitOutOfMemory) << error;
            // The limit is lifted before the release, so the clean-up does not run under the
            // simulated shortage.
            s_KitFailAfter = -1;
            substanceHandleRelease(h);
        }
        else
        {
            EXPECT_EQ(error, kSubstanceKitOutOfMemory);
            // A failed creation returns no handle, so there is nothing to release in this branch.
            EXPECT_EQ(h, nullptr);
        }
        s_KitFailAfter = -1;
    }
}

TEST_F(SubstanceKitTest, LinkerChecksItsArgumentsAndInjectedFailuresFireOnce)
{
    SubstanceLinkerContext* linkerContext = nullptr;
    // One below the version accepted on the next line.
    EXPECT_EQ(substanceLinkerContextInit(&linkerContext, 65536, 27), kSubstanceKitUnsupported);
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, 65537, 27), 0u);
    EXPECT_EQ(substanceLinkerContextSetCallback(linkerContext, 3, nullptr), kSubstanceKitUnsupported);
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Nothing has been pushed yet, so there is nothing to link.
    EXPECT_EQ(substanceLinkerHandleLink(linker, &data, &size), kSubstanceKitNotFound);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, 3, 0), kSubstanceKitUnsupported);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 77), kSubstanceKitNotFound);

    const std::vector<uint8_t> assembly = kg::AssemblyBytes({kg::MaterialGraph("m", 0)});
    // Arguments are the call, the error to return and how many calls to let through first. So the
    // first push works, the second returns 42, and the third works again because the failure is
    // used up.
    substanceKitInjectFailure(kSubstanceKitCallPushAssembly, 42, 1);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0u);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 42u);
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0u);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}

TEST_F(SubstanceKitTest, CorporaReplay)
{
    // Requiring more than zero inputs makes the test fail if the corpus is empty, instead of
    // passing without having run anything.
    EXPECT_GT(ReplayCorpus("substance-assembly-corpus", ExerciseSubstanceAssembly), 0u);
    EXPECT_GT(ReplayCorpus("substance-linked-corpus", ExerciseSubstanceLinkedData), 0u);
}
} // namespace
