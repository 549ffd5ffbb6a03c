/*
 * Runs the substance generation system with its real worker thread on small test graphs and checks
 * pixels, compute counts, pending counters and log text. Loading a material or calling
 * RebuildTextures queues a request, an update hands it to the generation side, and the results
 * come back to be integrated by a later update on the main thread. WaitForAll drives this cycle
 * until nothing is left, so most tests change inputs, request, wait and then compare. Failures
 * injected into the kit are global and have to be cleared after use, and objects must be destroyed
 * while the system they belong to still exists.
 */
#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/UnpackNormalMap.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceGenerationSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/DiskCache.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "tests/Platform/Substance/KitTestGraphs.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <utility>

namespace
{
namespace kg = KitTestGraphs;
namespace fs = std::filesystem;

// Materials of the kit's test graph: albedo (UID 100) and normal (UID 101),
// 16 x 16, with "$outputsize", "$randomseed" and a colour input.
class SubstanceSystemTest : public TextureClassTest
{
protected:
    void SetUp() override
    {
        TextureClassTest::SetUp();
        // Injected failures live in the kit and not in the fixture, so they are cleared on both
        // sides of each test. A test that stops early cannot pass them on to the next one.
        substanceKitClearFailures();
        SetGamePlaying(false);
        std::string pattern = (fs::temp_directory_path() / "corva-substance-system-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, "Shared", m_Folder.c_str(), DiskCache::kNoSizeLimit,
                                                    DiskCache::kDefaultExpirationDelay);
        StartSystem();
    }
    void TearDown() override
    {
        // Waiting first means that no generation is still at work on the objects destroyed below.
        system->WaitForAll();
        // The objects go while the system stands: their handles return to it.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        m_Made.clear();
        StopSystem();
        m_Cache->Release();
        substanceKitClearFailures();
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
        TextureClassTest::TearDown();
    }

    // Creates the system, gives it the test's cache and makes it the current one before generation
    // is enabled. With enable false, materials are still linked but a Generate computes nothing.
    void StartSystem(bool enable = true)
    {
        system = new SubstanceGenerationSystem();
        system->SetOutputCache(m_Cache);
        SetSubstanceSystem(system);
        if (enable)
            system->EnableGeneration();
    }
    // Objects holding handles from the system have to be destroyed before this is called.
    void StopSystem()
    {
        delete system;
        system = nullptr;
        SetSubstanceSystem(nullptr);
    }

    SubstanceArchive* MakeArchive(std::initializer_list<SubstanceKit::AssemblyGraph> graphs)
    {
        SubstanceArchive* archive = Make<SubstanceArchive>("package");
        const std::vector<uint8_t> bytes = kg::AssemblyBytes(graphs);
        archive->SetAssembly(bytes.data(), bytes.size());
        archive->AfterLoad(0);
        return archive;
    }

    // Makes an output texture that is already loaded, so it shows a placeholder until its first
    // output arrives.
    ProceduralTexture* MakeOutputTexture(const char* name, uint32_t uid)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>(name);
        SubstanceOutputInfo& info = texture->GetOutputInfo();
        info.type = int32_t(uid);
        info.format = 1;
        info.mipmaps = 1;
        info.alphaSourceIsGrayscale = false;
        // The upper half is the output's UID in the package and the lower half its UID in the
        // current link. They start equal, 100 and 100 for the albedo, and a link that renumbers a
        // second copy changes the lower half.
        info.textureUID = (uint64_t(uid) << 32) | uid;
        texture->PrepareAfterLoad();
        texture->AfterLoad(0);
        return texture;
    }

    static SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t uid,
                                    std::initializer_list<float> value, std::initializer_list<uint32_t> altered)
    {
        SubstanceInput input;
        input.name = name;
        input.label = name;
        input.type = 0;
        input.internalType = internalType;
        input.internalIdentifier = uid;
        int i = 0;
        for (float v : value)
            input.value.scalar[i++] = v;
        // Lists the UIDs of the outputs that depend on this input. A change of its value
        // regenerates those and leaves the others alone, unless the material is readable.
        input.alteredTexturesUID.insert(altered.begin(), altered.end());
        // Starts out as changed.
        input.flags = kSubstanceInputDirty;
        return input;
    }

    // A material of the test graph named `prototype` whose UIDs start at base.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, int32_t behavior, uint32_t flags = 0,
                                     const char* prototype = "proto", uint32_t base = 0, bool load = true)
    {
        // Must use the same base as the graph in the archive, or the inputs and outputs would not
        // be found there. Base 0 gives the albedo UID 100, the normal map 101 and the colour input
        // 3.
        const kg::MaterialUIDs uid = kg::MaterialUIDsAt(base);
        ProceduralTexture* albedo = MakeOutputTexture("albedo", uid.albedo);
        ProceduralTexture* normal = MakeOutputTexture("normal", uid.normal);
        ProceduralMaterial* material = Make<ProceduralMaterial>(prototype);
        material->SetSubstancePackage(archive);
        for (ProceduralTexture* texture : {albedo, normal})
        {
            // The link is needed in both directions: the material finds its outputs through the
            // list, and each texture finds its material.
            material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
            texture->SetSubstanceMaterial(material);
        }
        ProceduralMaterialData& data = material->GetData();
        data.m_PrototypeName = prototype;
        data.m_Flags = flags;
        data.m_LoadingBehavior = behavior;
        // Depends on the base alone, so a material made again with the same base gets the same
        // cache folder. The test of a second run relies on this.
        data.m_Hash = Hash128(0x1111 + base, 0x2222);
        // The size is given as powers of two, so 4 and 4 mean 16 x 16. It alters both outputs, the
        // seed just the normal map and the colour just the albedo, which is why the tests can tell
        // from the compute count what was regenerated.
        data.m_Inputs.push_back(
            MakeInput("$outputsize", kSubstanceInternalInteger2, uid.outputSize, {4, 4}, {uid.albedo, uid.normal}));
        data.m_Inputs.push_back(MakeInput("$randomseed", kSubstanceInternalInteger, uid.randomSeed, {7}, {uid.normal}));
        data.m_Inputs.push_back(
            MakeInput("color", kSubstanceInternalFloat4, uid.color, {1, 0.5f, 0.25f, 1}, {uid.albedo}));
        // AfterLoad queues the first request, so a test that needs other data passes load as
        // false, edits the data and then loads the material itself.
        if (load)
            material->AfterLoad(0);
        return material;
    }

    // A readable material of the test graph with image inputs (name, UID)
    // that all read `input` and alter the albedo; loaded.
    ProceduralMaterial* MakeImageInputMaterial(Texture2D* input,
                                               std::initializer_list<std::pair<const char*, uint32_t>> images)
    {
        SubstanceKit::AssemblyGraph graph = kg::MaterialGraph("proto", 0);
        // The graph needs the same image inputs, under the same UIDs, as the material data filled
        // in below.
        for (const auto& [name, uid] : images)
            graph.inputs.push_back(kg::MakeInput(uid, kSubstanceKitImage, name));
        SubstanceArchive* archive = MakeArchive({graph});
        // Not loaded yet, because the image inputs have to be in the data before AfterLoad looks
        // at it.
        ProceduralMaterial* material =
            MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable, "proto", 0, false);
        for (const auto& [name, uid] : images)
        {
            SubstanceInput image = MakeInput(name, kSubstanceInternalImage, uid, {}, {100});
            image.type = kSubstanceInputTypeTexture;
            image.value.texture = PPtr<Texture2D>(input);
            material->GetData().m_Inputs.push_back(image);
        }
        material->AfterLoad(0);
        return material;
    }

    // Counts outputs computed by the current system's kit context since it was created. It starts
    // at 0 again after StopSystem and StartSystem, and within one system the tests look at how
    // much it grew.
    uint64_t Computed() const { return substanceContextGetComputeCount(system->GetKitContext()); }

    // Reads the copy of level 0 that a readable material keeps, so the material needs
    // kProceduralReadable. The samples lie on the borders and inside: x 5, y 7 starts at byte (7 *
    // 16 + 5) * 4 = 468. A difference of 1 is allowed for rounding. The size assertion leaves just
    // this helper when it fails, not the calling test.
    static void ExpectAlbedo(const ProceduralTexture& texture, const float color[4])
    {
        const dynamic_array<uint8_t>& pixels = texture.GetBakedData();
        ASSERT_EQ(pixels.size(), size_t(16 * 16 * 4));
        for (int y : {0, 7, 15})
            for (int x : {0, 5, 15})
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixels[size_t((y * 16 + x) * 4 + c)], kg::ExpectedAlbedo(x, 16, color, c), 1)
                        << x << "," << y << " channel " << c;
    }

    // Index 0 is the albedo and 1 the normal map, the order in which MakeMaterial adds them.
    ProceduralTexture* Texture(ProceduralMaterial* material, int i)
    {
        return material->GetTextures()[size_t(i)].Resolve();
    }

    fs::path m_Folder;
    DiskCache* m_Cache = nullptr;
    // Owned by the fixture through StartSystem and StopSystem, and null in between.
    SubstanceGenerationSystem* system = nullptr;
    LogCapture log;
};

// From load to pixels: linked, generated on the thread and integrated; the
// albedo is the gradient times the colour. A new colour regenerates what
// reads it; asking again with nothing changed computes nothing.
TEST_F(SubstanceSystemTest, GeneratesAtLoadAndOnChange)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
    // Counted as soon as the material is loaded, before the thread has done any work.
    EXPECT_EQ(material->GetPendingGenerations(), 1);
    system->WaitForAll();
    EXPECT_FALSE(system->IsBusy());
    EXPECT_EQ(material->GetPendingGenerations(), 0);
    EXPECT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
    EXPECT_EQ(Computed(), 2u);
    const float start[4] = {1, 0.5f, 0.25f, 1};
    ExpectAlbedo(*Texture(material, 0), start);
    EXPECT_EQ(Texture(material, 1)->GetOutputInfo().uploadState, kSubstanceUploadGenerated);
    EXPECT_EQ(Texture(material, 1)->GetTextureParameters().width, 16);

    // Readable: every output again.
    SubstanceValue red;
    // The scalars not set here stay 0, so the colour is 1, 0, 0, 1.
    red.scalar[0] = 1;
    red.scalar[3] = 1;
    material->SetInputValue("color", red);
    material->RebuildTextures();
    system->WaitForAll();
    // Two from the load and two more now. The colour alters the albedo alone, but a readable
    // material has the normal map computed again too.
    EXPECT_EQ(Computed(), 4u);
    const float redColor[4] = {1, 0, 0, 1};
    ExpectAlbedo(*Texture(material, 0), redColor);
    EXPECT_EQ(material->GetPendingGenerations(), 0);
}

TEST_F(SubstanceSystemTest, AChangedInputRegeneratesOnlyItsOutputsAndNothingChangedSkips)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoad);
    system->WaitForAll();
    ASSERT_EQ(Computed(), 2u) << log.Text();

    SubstanceValue blue;
    blue.scalar[2] = 1;
    blue.scalar[3] = 1;
    material->SetInputValue("color", blue);
    material->RebuildTextures();
    system->WaitForAll();
    // Two from the load and one for the albedo. The normal map does not depend on the colour, and
    // this material is not readable.
    EXPECT_EQ(Computed(), 3u);
    EXPECT_EQ(material->GetPendingGenerations(), 0);

    material->RebuildTextures();
    // A request is counted even when it turns out that nothing has changed. It must be counted off
    // again after being skipped, or the material would look busy for good.
    EXPECT_EQ(material->GetPendingGenerations(), 1);
    system->WaitForAll();
    EXPECT_EQ(Computed(), 3u);
    EXPECT_EQ(material->GetPendingGenerations(), 0);
}

// A second run reads what the first wrote: the kit computes nothing.
TEST_F(SubstanceSystemTest, CachedMaterialsReadTheirOutputsInTheNextRun)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoadCached, kProceduralReadable);
    system->WaitForAll();
    ASSERT_EQ(Computed(), 2u) << log.Text();
    const dynamic_array<uint8_t>& baked = Texture(material, 0)->GetBakedData();
    // Copied because the texture and its pixels are destroyed before the second run.
    const std::vector<uint8_t> first(baked.begin(), baked.end());

    // Destroyed before StopSystem, since the linked handles go back to the system that made them.
    // The disk cache object and its folder are kept for the next run.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroySingleObject(*it);
    m_Made.clear();
    StopSystem();
    StartSystem();

    archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    material = MakeMaterial(archive, kProceduralGenerateAtLoadCached, kProceduralReadable);
    system->WaitForAll();
    // The new system has a context of its own that counts from 0, so 0 means that both outputs
    // came from the files.
    EXPECT_EQ(Computed(), 0u);
    const dynamic_array<uint8_t>& again = Texture(material, 0)->GetBakedData();
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), first);
    // Outputs read from the cache are integrated like computed ones and leave the texture in the
    // same state.
    EXPECT_EQ(Texture(material, 1)->GetOutputInfo().uploadState, kSubstanceUploadGenerated);
}

// Two requests before the hand-over are one Generate, counted once;
// without generation enabled a Generate only reports it was skipped.
TEST_F(SubstanceSystemTest, QueuedRequestsMergeAndDisabledGenerationSkips)
{
    // SetUp has already enabled generation, so a new system is needed to have it disabled.
    StopSystem();
    StartSystem(false);
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoad);
    system->WaitForAll();
    // Linking does not wait for generation to be enabled.
    ASSERT_NE(material->GetData().GetLinkedHandle(), nullptr) << log.Text();
    EXPECT_EQ(Computed(), 0u);
    // The skipped Generate still reports back, which brings the counter down to 0.
    EXPECT_EQ(material->GetPendingGenerations(), 0);

    material->RebuildTextures();
    material->RebuildTextures();
    EXPECT_EQ(material->GetPendingGenerations(), 1);
    size_t generates = 0;
    // Looked at before WaitForAll, while the requests are still in the main thread's queue.
    for (const SubstanceCommand& command : system->GetRequestQueue())
        generates += command.kind == kSubstanceGenerate ? 1 : 0;
    EXPECT_EQ(generates, 1u);
    system->WaitForAll();
    EXPECT_EQ(Computed(), 0u);
    EXPECT_EQ(material->GetPendingGenerations(), 0);

    system->EnableGeneration();
    material->RebuildTextures();
    system->WaitForAll();
    // Skipping did not mark the outputs as done: both are computed now although no input was
    // changed in between.
    EXPECT_EQ(Computed(), 2u);
}

// Materials of one batch share one link: different prototypes push the
// package once, one prototype twice with its UIDs renumbered. The kit's
// push fails at the second push, which shows which happened.
TEST_F(SubstanceSystemTest, OneBatchPushesThePackageOncePerPrototypeCopy)
{
    struct Case
    {
        const char* second;
        uint32_t secondBase;
        bool secondFails;
    };
    const Case cases[] = {{"other", 1000, false}, {"proto", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0), kg::MaterialGraph("other", 1000)});
        // The last argument is the number of calls to let through: the first push succeeds and the
        // second returns error 77. A batch that pushes once therefore never meets the failure.
        substanceKitInjectFailure(kSubstanceKitCallPushAssembly, 77, 1);
        ProceduralMaterial* a = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
        ProceduralMaterial* b =
            MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable, c.second, c.secondBase);
        // Both materials were created before any update ran, so their requests are handled as one
        // batch.
        system->WaitForAll();
        substanceKitClearFailures();
        EXPECT_FALSE(a->HasFlag(kProceduralFailed));
        EXPECT_EQ(b->HasFlag(kProceduralFailed), c.secondFails);
        EXPECT_EQ(log.Count("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"),
                  c.secondFails ? 1u : 0u);
        if (!c.secondFails)
        {
            // One link has one handle, shared by all the materials in it.
            EXPECT_EQ(a->GetData().GetLinkedHandle(), b->GetData().GetLinkedHandle());
        }
        log.lines.clear();
    }

    // Without injected failures the second copy of a prototype is linked
    // under new UIDs and computes its own pixels.
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* a = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
    ProceduralMaterial* b = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
    SubstanceValue green;
    green.scalar[1] = 1;
    green.scalar[3] = 1;
    // Set before the wait, so the very first generation of b already uses green while a keeps its
    // own colour.
    b->SetInputValue("color", green);
    system->WaitForAll();
    ASSERT_FALSE(b->HasFlag(kProceduralFailed)) << log.Text();
    const uint64_t uid = b->GetData().m_OutputInfos[0].textureUID;
    // The upper half keeps the package's UID 100 while the lower half, compared next, was
    // renumbered for the second copy.
    EXPECT_EQ(SubstancePackageUID(uid), 100u);
    EXPECT_NE(uint32_t(uid), uint32_t(a->GetData().m_OutputInfos[0].textureUID));
    // The colour input has UID 3 in the package, so the copy's linked UID must be another one.
    // Otherwise the green value would reach both materials.
    EXPECT_NE(b->GetData().m_Inputs[2].linkedUID, 3u);
    const float start[4] = {1, 0.5f, 0.25f, 1};
    const float greenColor[4] = {0, 1, 0, 1};
    ExpectAlbedo(*Texture(a, 0), start);
    ExpectAlbedo(*Texture(b, 0), greenColor);
}

// Each kit refusal while packing is logged with its text and fails the
// material, which keeps its textures and is not queued again.
TEST_F(SubstanceSystemTest, PackingFailuresFailTheMaterial)
{
    struct Case
    {
        SubstanceKitCall call;
        const char* text;
    };
    // Each row fails one kit call of the packing and gives the message it must cause. The code 9
    // injected below also appears in the text of the formatted output failure.
    const Case cases[] = {
        {kSubstanceKitCallLinkerContextInit, "Failed to initialize substance linker"},
        {kSubstanceKitCallLinkerHandleInit, "Failed to initialize substance linker"},
        {kSubstanceKitCallCreateFormattedOutput, "Failed to pack substance (ShuffleOutputs, 9)"},
        {kSubstanceKitCallSelectOutputs, "Failed to pack substances (substanceLinkerHandleSelectOutputs)"},
        {kSubstanceKitCallLink, "Failed to pack substances (substanceLinkerHandleLink)"},
        {kSubstanceKitCallHandleInit, "Failed to pack substances (substanceHandleInit)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.lines.clear();
        SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
        // No call is let through, so the first use of the chosen function fails.
        substanceKitInjectFailure(c.call, 9, 0);
        ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoad);
        system->WaitForAll();
        // Cleared inside the loop, so the next case meets just its own failure.
        substanceKitClearFailures();
        EXPECT_EQ(log.Count(c.text), 1u) << log.Text();
        EXPECT_TRUE(material->HasFlag(kProceduralFailed));
        EXPECT_EQ(material->GetData().GetLinkedHandle(), nullptr);
        // A failed material ignores the request, so the queue stays empty and the same packing is
        // not tried again.
        material->RebuildTextures();
        EXPECT_TRUE(system->GetRequestQueue().empty());
    }
}

// Fixed size and seed become constants of the link: they have no input
// description, which is no error, and are never pushed.
TEST_F(SubstanceSystemTest, FixedSizeAndSeedAreNoError)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material =
        MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable | kProceduralFixedSizeAndSeed);
    system->WaitForAll();
    EXPECT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
    // The highest 32-bit value marks an input without a description in the link.
    EXPECT_EQ(material->GetData().m_Inputs[0].internalIndex, 0xFFFFFFFFu);
    EXPECT_EQ(material->GetData().m_Inputs[1].internalIndex, 0xFFFFFFFFu);
    // With size and seed built in as constants, the colour is the first input left, so its index
    // is 0 and not 2.
    EXPECT_EQ(material->GetData().m_Inputs[2].internalIndex, 0u);
    EXPECT_EQ(Texture(material, 0)->GetTextureParameters().width, 16);
}

// The UIDs of a material whose first input has none come from a link of
// the package alone.
TEST_F(SubstanceSystemTest, MissingUIDsComeFromATemporaryLink)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material =
        MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable, "proto", 0, false);
    // Indices as the package's descriptions order them, UIDs unknown.
    for (uint32_t i = 0; i < 3; ++i)
    {
        // A UID of 0 counts as unknown, and the index is then what ties the input to the package's
        // description. Both are set before AfterLoad, which starts the packing.
        material->GetData().m_Inputs[i].internalIdentifier = 0;
        material->GetData().m_Inputs[i].internalIndex = i;
    }
    material->AfterLoad(0);
    system->WaitForAll();
    EXPECT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
    EXPECT_EQ(material->GetData().m_Inputs[2].internalIdentifier, 3u);
    const float start[4] = {1, 0.5f, 0.25f, 1};
    // The pixels show that the recovered UID is the right one, since the colour reaches the albedo
    // through it.
    ExpectAlbedo(*Texture(material, 0), start);
}

// Kit errors of a generation reach the log with the material's name; the
// material keeps what it has and the rest is still computed.
TEST_F(SubstanceSystemTest, GenerationErrorsAreReportedPerMaterial)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material =
        MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable, "proto", 0, false);
    material->AfterLoad(0);
    // The first generation runs without failures, so the error below belongs to the changed
    // colour.
    system->WaitForAll();
    log.lines.clear();
    // The first start goes through and the second returns code 13, the number expected in the
    // message.
    substanceKitInjectFailure(kSubstanceKitCallStart, 13, 1);
    SubstanceValue value;
    value.scalar[0] = 0.5f;
    value.scalar[3] = 1;
    material->SetInputValue("color", value);
    material->RebuildTextures();
    system->WaitForAll();
    EXPECT_EQ(log.Count("Failed to start substance computation Material(proto) Error Code (13)"), 1u) << log.Text();
    // Unlike a packing failure, an error during generation does not mark the material as failed,
    // so it can be asked to generate again.
    EXPECT_FALSE(material->HasFlag(kProceduralFailed));
    EXPECT_EQ(material->GetPendingGenerations(), 0);
}

// At most 40 materials are integrated per update; the fence follows the
// update that integrated the last output. Outputs of materials that are
// gone are dropped and counted off.
TEST_F(SubstanceSystemTest, IntegratesFortyMaterialsPerUpdate)
{
    // The test plays the generation side here and holds the lock while it fills in results for 41
    // materials.
    system->LockResults();
    for (int32_t id = 0; id < 41; ++id)
    {
        SubstanceCommand ready{kSubstanceOutputReady};
        // No object exists under these IDs, so each output belongs to a material that is gone.
        ready.materialID = 900001 + id;
        ready.second = 1;
        // Allocated with the system's own allocator, because the system takes over the pixels and
        // frees them when it drops the output.
        ready.output.pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(16, 16));
        system->PushResultLocked(ready);
    }
    // Held by the generation side: results wait.
    system->Update(true);
    EXPECT_EQ(system->GetFinishedMaterialCount(), 0u);
    system->UnlockResults();
    system->Update(true);
    // The update took 40 of the 41 materials.
    EXPECT_EQ(system->GetFinishedMaterialCount(), 1u);
    EXPECT_EQ(system->GetPendingOutputCount(), 1);
    // One output is still pending, so the fence must not be set yet.
    EXPECT_EQ(system->GetPendingFenceCount(), 0);
    system->Update(true);
    EXPECT_EQ(system->GetFinishedMaterialCount(), 0u);
    EXPECT_EQ(system->GetPendingOutputCount(), 0);
    // This update integrated the last output and set the fence. The system stays busy until the
    // fence has passed, which the wait below completes.
    EXPECT_EQ(system->GetPendingFenceCount(), 1);
    system->WaitForAll();
    EXPECT_FALSE(system->IsBusy());
    EXPECT_EQ(system->GetPendingFenceCount(), 0);
}

// A generation-side poster that meets the lock held sleeps until the main
// thread's update has released it, whenever the lock goes.
TEST_F(SubstanceSystemTest, APosterBlockedOnTheLockIsWoken)
{
    // Whether the poster really meets the held lock depends on timing, so the round is repeated to
    // reach different interleavings.
    for (int round = 0; round < 50; ++round)
    {
        system->LockResults();
        std::atomic<bool> posted{false};
        std::thread poster(
            [this, &posted]
            {
                // An empty command has no effect when it is handled, so the round tests the
                // posting and waking alone.
                SubstanceCommand none{kSubstanceNoCommand};
                system->PostResult(none);
                posted.store(true);
            });
        // Gives the poster a chance to run into the lock but does not guarantee it. Both orders
        // must work.
        std::this_thread::yield();
        system->UnlockResults();
        // The updates are what release a sleeping poster. If the wake-up were lost, this loop
        // would not end and the test would hang rather than report a failure.
        while (!posted.load())
            system->Update(true);
        poster.join();
        // Lets everything posted in this round finish, so the next one starts with nothing in
        // flight.
        while (system->GetInFlightCount() > 0)
            system->Update(true);
    }
    EXPECT_FALSE(system->IsBusy());
}

// Texture inputs are decoded on the main thread while the generation side
// waits: flipped to the kit's row order, normal maps unpacked first; a
// texture without pixels in memory is reported and read as red.
TEST_F(SubstanceSystemTest, TextureInputsAreDecodedOnTheMainThread)
{
    struct Case
    {
        const char* name;
        int32_t usage;
        bool dropPixels;
    };
    const Case cases[] = {{"plain", 0, false}, {"normal map", 3, false}, {"not in memory", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        Texture2D* input = Make<Texture2D>("grunge");
        ASSERT_TRUE(input->InitTexture(4, 2, kTexFormatRGBA32, 0, 1, 1, 0));
        std::vector<ColorRGBA32> colors;
        // The eight texels differ in every channel, from 0, 200, 0, 100 to 210, 60, 35, 170, so a
        // missing flip or swapped channels would change the result.
        for (int i = 0; i < 8; ++i)
            colors.push_back(
                ColorRGBA32(uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 5), uint8_t(100 + i * 10)));
        input->SetPixels32(0, colors.data(), 8);
        input->SetLightmapFormat(c.usage);
        if (c.dropPixels)
            input->Apply(false, true);

        ProceduralMaterial* material = MakeImageInputMaterial(input, {{"grunge", 60}});
        system->WaitForAll();
        // Missing pixels are reported but do not fail the material.
        ASSERT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
        ASSERT_EQ(material->GetData().m_InputImages.size(), 1u);
        const Image* decoded = material->GetData().m_InputImages[0].decodedImage;
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(decoded->GetWidth(), 4);
        ASSERT_EQ(decoded->GetHeight(), 2);

        Image expected(4, 2, kTexFormatRGBA32);
        // 4 x 2 texels of 4 bytes make 32 bytes.
        std::memcpy(expected.GetImageData(), colors.data(), 32);
        if (c.dropPixels)
            expected.ClearImage(ColorRGBA32(255, 0, 0, 255));
        else
        {
            // Follows the same order as the system: the normal map is unpacked first and the image
            // flipped afterwards.
            if (c.usage == 3)
                UnpackNormalMapToRGB(expected);
            expected.FlipImageY();
        }
        EXPECT_EQ(std::memcmp(decoded->GetImageData(), expected.GetImageData(), 32), 0);
        EXPECT_EQ(
            log.Count("ProceduralMaterial(proto): Unexpected error (Texture input is not in RAM), try a reimport"),
            c.dropPixels ? 1u : 0u);
    }
}

// A data copy with fewer input-image records than image inputs: the input
// without a record is reported and the outputs are still computed.
TEST_F(SubstanceSystemTest, AnImageInputWithoutItsRecordIsReportedAndTheRestComputes)
{
    Texture2D* input = Make<Texture2D>("grunge");
    ASSERT_TRUE(input->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0));
    ProceduralMaterial* material = MakeImageInputMaterial(input, {{"grunge", 60}, {"dirt", 61}});
    system->WaitForAll();
    ASSERT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
    // With a record for each image input there is no error, so the message counted later comes
    // from the record removed below.
    EXPECT_EQ(log.Count("Failed to apply substance input image Material(proto) Error Code (0)"), 0u) << log.Text();

    // Leaves the record of the first image and takes away the second one's, while both inputs stay
    // in the data.
    material->GetData().m_InputImages.resize(1);
    const uint64_t before = Computed();
    SubstanceValue value;
    value.scalar[0] = 0.5f;
    value.scalar[1] = 0.25f;
    value.scalar[3] = 1;
    material->SetInputValue("color", value);
    material->RebuildTextures();
    system->WaitForAll();
    EXPECT_EQ(log.Count("Failed to apply substance input image Material(proto) Error Code (0)"), 1u) << log.Text();
    EXPECT_GT(Computed(), before);
    EXPECT_FALSE(material->HasFlag(kProceduralFailed));
    // The albedo follows the new colour, so the input without a record did not stop the other
    // inputs from being applied.
    ExpectAlbedo(*Texture(material, 0), value.scalar);
}

// Made at graphics start-up, the system steps in the player loop and tells
// loading it is busy until its work is through; cleanup takes all of it away.
// A pack asked for while the main thread handles the generation side's
// results reaches the thread in that update, before the request to pack it:
// the system stays busy until it is packed, and waiting for all packs it
// (the copy queued for it leaked at shutdown otherwise).
TEST_F(SubstanceSystemTest, APackAskedForWhileResultsAreHandledKeepsTheSystemBusy)
{
    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material =
        MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable, "proto", 0, false);
    // The material has not been loaded, so no pack has been asked for yet. This posted result is
    // what leads to one, from inside the update that handles it.
    SubstanceCommand release{kSubstanceReleaseInputImages};
    release.materialID = material->GetInstanceID();
    system->LockResults();
    system->PushResultLocked(release);
    system->UnlockResults();
    system->Update(true);
    // Waits for the thread to finish what that update handed over, without running another update.
    // The loop is bounded at 5000 sleeps, so a thread that never finishes cannot hang the test
    // here.
    for (int i = 0; i < 5000 && system->GetInFlightCount() > 0; ++i)
        ThreadSleep(0.001);
    // Nothing is in flight any more, but the thread's answers have not been handled, so the system
    // must still report work.
    EXPECT_TRUE(system->IsBusy());
    system->WaitForAll();
    EXPECT_FALSE(system->IsBusy());
    EXPECT_EQ(system->GetInFlightCount(), 0);
    EXPECT_FALSE(material->HasFlag(kProceduralFailed)) << log.Text();
}

TEST_F(SubstanceSystemTest, TheEngineSystemReportsBusyToLoading)
{
    // Makes room for the system that the engine's own start-up creates and installs.
    StopSystem();
    InitializeSubstanceSystem();
    SubstanceGenerationSystem* engine = GetSubstanceGenerationSystem();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(GetSubstanceSystem(), engine);
    // Sends the cached outputs to the test's folder, which TearDown removes.
    engine->SetOutputCache(m_Cache);
    EXPECT_NE(GetPlayerLoopTable().slots[kPlayerLoopSlotProceduralMaterials], nullptr);
    StartSubstanceGeneration();

    SubstanceArchive* archive = MakeArchive({kg::MaterialGraph("proto", 0)});
    ProceduralMaterial* material = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
    const LoadingGraphicsServices& services = GetLoadingGraphicsServices();
    ASSERT_NE(services.proceduralSystemExists, nullptr);
    EXPECT_TRUE(services.proceduralSystemExists());
    EXPECT_TRUE(services.proceduralHasWorkQueued());
    // Polls the way loading does. The queue has to be updated inside the loop, because results are
    // integrated on the main thread and the work would otherwise not come to an end.
    while (services.proceduralHasWorkQueued())
    {
        services.proceduralUpdateQueue(false);
        ThreadSleep(0.001);
    }
    EXPECT_EQ(Texture(material, 0)->GetOutputInfo().uploadState, kSubstanceUploadGenerated);

    // A synchronous load's closing wait leaves nothing pending.
    ProceduralMaterial* second = MakeMaterial(archive, kProceduralGenerateAtLoad, kProceduralReadable);
    ASSERT_NE(services.proceduralWaitForAll, nullptr);
    services.proceduralWaitForAll();
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_EQ(Texture(second, 0)->GetOutputInfo().uploadState, kSubstanceUploadGenerated);

    // The materials and textures go before the cleanup, as they do in TearDown, because their
    // handles belong to this system.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroySingleObject(*it);
    m_Made.clear();
    CleanupSubstanceSystem();
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    EXPECT_EQ(GetPlayerLoopTable().slots[kPlayerLoopSlotProceduralMaterials], nullptr);
    const LoadingGraphicsServices& after = GetLoadingGraphicsServices();
    // After the cleanup the service may be unregistered or still registered and answering no.
    // Loading can deal with either.
    EXPECT_TRUE(after.proceduralSystemExists == nullptr || !after.proceduralSystemExists());
    // TearDown waits on the fixture's system and deletes it, so there has to be one again.
    StartSystem();
}

TEST(SubstanceProcessorUseTest, ModesAndCores)
{
    struct Case
    {
        int32_t mode;
        int32_t cores;
        int32_t fullCores;
    };
    // Mode 1 uses one core. Mode 2 uses half of them, rounded down but at least one: 8 gives 4, 3
    // gives 1, and 1 or 0 still give 1. Mode 0 marks all 32 entries whatever the core count is.
    const Case cases[] = {{1, 1, 1}, {2, 1, 1}, {1, 3, 1}, {2, 3, 1}, {2, 8, 4}, {0, 3, 32}, {2, 0, 1}};
    for (const Case& c : cases)
    {
        // Left uninitialised on purpose: FillProcessorUse has to write all 32 entries, the unused
        // ones included.
        uint8_t use[32];
        SubstanceGenerationSystem::FillProcessorUse(c.mode, c.cores, use);
        for (int32_t i = 0; i < 32; ++i)
            EXPECT_EQ(use[i], i < c.fullCores ? Substance_Resource_FullUse : Substance_Resource_DoNotUse)
                << "mode " << c.mode << " cores " << c.cores << " index " << i;
    }
}
} // namespace
