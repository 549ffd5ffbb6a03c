/*
 * Tests the life of a procedural material: loading, input changes, animation, cloning, applying
 * generated data and reloading. Each test builds a fixture of archive, textures and material,
 * usually loads it through Loaded, acts on the material and then reads two kinds of evidence: the
 * flags and data on the objects, and the calls recorded by the substitute system, such as "queue
 * Fixture". The recorded calls build up, so tests clear them just before the step they measure.
 * The count of pending generations tells whether work was really requested.
 */
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Graphics/Substance/SubstanceTestSupport.h"

#include <cfloat>

namespace
{
class ProceduralMaterialTest : public SubstanceTest
{
protected:
    // The fixture's material as loading leaves it.
    ProceduralMaterial& Loaded(SubstanceFixture& fixture, int32_t behavior = kProceduralGenerateAtLoad)
    {
        // Some tests load the archive themselves to get hold of its package first; loading it
        // again would replace or repeat that work, so it is skipped when the data is there.
        if (fixture.archive->GetPackageData() == nullptr)
            fixture.archive->AfterLoad(0);
        // Textures load before the material, because the material's refresh resolves them and
        // copies their output infos.
        for (ProceduralTexture* texture : fixture.textures)
            texture->AfterLoad(0);
        fixture.material->SetLoadingBehavior(behavior);
        // Cleared at the last moment, so that the list holds what loading the material itself
        // recorded.
        system.calls.clear();
        fixture.material->AfterLoad(0);
        return *fixture.material;
    }

    // Builds an input holding numbers rather than an image. The cases below pass 0x10 as the flags
    // of inputs that are limited to the minimum and maximum; with 0 the range is not applied.
    static SubstanceInput NumericInput(const char* name, int32_t internalType, float minimum, float maximum,
                                       uint32_t flags)
    {
        SubstanceInput input;
        input.name = name;
        input.type = 0;
        input.internalType = internalType;
        input.minimum = minimum;
        input.maximum = maximum;
        input.flags = flags;
        return input;
    }

    // Components that are not given are zero, so a case can compare the second one even for a
    // single number.
    static SubstanceValue Value(float a, float b = 0.0f, float c = 0.0f, float d = 0.0f)
    {
        SubstanceValue value;
        value.scalar[0] = a;
        value.scalar[1] = b;
        value.scalar[2] = c;
        value.scalar[3] = d;
        return value;
    }
};

// Of the six loading behaviours, 1 and 4 ask for generation during loading. The other steps happen
// for all six: the material is reported as animated, marked to regenerate everything, and its data
// learns the material's instance ID. Since the calls are compared as a list, the queue entry must
// come first.
TEST_F(ProceduralMaterialTest, QueuedAtLoadOnlyForTheGenerateAtLoadBehaviours)
{
    const struct
    {
        int32_t behavior;
        bool queued;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, true}, {5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.behavior);
        SubstanceFixture fixture = MakeFixture();
        ProceduralMaterial& material = Loaded(fixture, c.behavior);
        EXPECT_EQ(c.queued ? 1 : 0, material.GetPendingGenerations());
        std::vector<std::string> expected;
        if (c.queued)
            expected.push_back("queue Fixture");
        expected.push_back("animated Fixture");
        EXPECT_EQ(expected, system.calls);
        EXPECT_TRUE(material.HasFlag(kProceduralRegenerateAll));
        EXPECT_EQ(material.GetInstanceID(), material.GetData().m_MaterialInstanceID);
    }
}

// Each block breaks one thing a material depends on and then loads it. A failed material must not
// queue a generation, as it has nothing valid to generate into or from.
TEST_F(ProceduralMaterialTest, RefreshDataMarksFailure)
{
    {
        // No textures.
        SubstanceFixture fixture = MakeFixture();
        // The material's own list is emptied; the fixture still holds the textures, so Loaded can
        // go on loading them.
        fixture.material->GetTextures().clear();
        EXPECT_EQ(0, Loaded(fixture).GetPendingGenerations());
        EXPECT_TRUE(fixture.material->HasFlag(kProceduralFailed));
    }
    {
        // A missing package fails every behaviour but BakeAndDiscard, which only drops it.
        for (int32_t behavior : {kProceduralGenerateAtLoad, kProceduralBakeAndDiscard})
        {
            SubstanceFixture fixture = MakeFixture();
            // The archive is loaded early so that the data can be given a package record before
            // the material's reference to the archive is removed. This leaves the refresh with an
            // old record to keep or to drop.
            fixture.archive->AfterLoad(0);
            fixture.material->GetData().SetPackage(fixture.archive->GetPackageData());
            fixture.material->SetSubstancePackage(nullptr);
            ProceduralMaterial& material = Loaded(fixture, behavior);
            EXPECT_EQ(behavior != kProceduralBakeAndDiscard, material.HasFlag(kProceduralFailed)) << behavior;
            // A failed material stops before it lets go of its package record.
            EXPECT_EQ(behavior == kProceduralBakeAndDiscard ? nullptr : fixture.archive->GetPackageData(),
                      material.GetData().GetPackage());
            EXPECT_EQ(0, material.GetSubstancePackage().GetInstanceID());
        }
    }
    {
        // A missing output texture: its entry cleared, its info reset, and nothing queued.
        SubstanceFixture fixture = MakeFixture();
        // An ID that belongs to no object, so resolving it yields nothing, as with a deleted
        // texture.
        fixture.material->GetTextures()[1] = PPtr<ProceduralTexture>(123456789);
        ProceduralMaterial& material = Loaded(fixture);
        EXPECT_TRUE(material.HasFlag(kProceduralFailed));
        EXPECT_EQ(0, material.GetTextures()[1].GetInstanceID());
        // The info of the missing texture is reset but not removed, so entry i of the infos still
        // belongs to entry i of the textures.
        ASSERT_EQ(2u, material.GetData().m_OutputInfos.size());
        EXPECT_EQ(0u, material.GetData().m_OutputInfos[1].textureUID);
        EXPECT_TRUE(material.GetData().m_OutputInfos[1].alphaSourceIsGrayscale);
        EXPECT_EQ(0, material.GetPendingGenerations());
        // Failure keeps the material out of the queue, yet the animated report is still made.
        EXPECT_EQ(std::vector<std::string>{"animated Fixture"}, system.calls);
    }
}

// The refresh links the data to live objects: image inputs to their source textures and output
// infos to the fixture's textures. Later work can then use instance IDs from the data.
TEST_F(ProceduralMaterialTest, RefreshDataFillsInputImagesAndOutputInfos)
{
    Texture2D* image = Make<Texture2D>("grunge source");
    SubstanceFixture fixture = MakeFixture(image);
    // A second image input whose texture is gone.
    SubstanceInput gone = fixture.material->GetData().m_Inputs[1];
    gone.name = "dust";
    // The copied input still counts as an image input but refers to a missing texture. It must
    // keep its place among the images with ID 0, and its stale reference must be cleared.
    gone.value.texture = PPtr<Texture2D>(987654321);
    fixture.material->GetData().m_Inputs.push_back(gone);
    ProceduralMaterial& material = Loaded(fixture);
    const ProceduralMaterialData& data = material.GetData();
    EXPECT_EQ(fixture.archive->GetPackageData(), data.GetPackage());
    ASSERT_EQ(2u, data.m_InputImages.size());
    EXPECT_EQ(image->GetInstanceID(), data.m_InputImages[0].textureInstanceID);
    EXPECT_EQ(0, data.m_InputImages[1].textureInstanceID);
    EXPECT_EQ(0, data.m_Inputs[3].value.texture.GetInstanceID());

    ASSERT_EQ(2u, data.m_OutputInfos.size());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(fixture.textures[i]->GetInstanceID(), data.m_OutputInfos[i].textureInstanceID);
        EXPECT_EQ(fixture.textures[i]->GetOutputInfo().textureUID, data.m_OutputInfos[i].textureUID);
        // Linking a texture does not mark it as present: nothing has been generated for it yet.
        EXPECT_FALSE(data.m_OutputInfos[i].present);
    }
    // The normal map's alpha comes from the type-1 output: its package UID fills the upper half.
    EXPECT_EQ(uint64_t(7) << 32, data.m_OutputInfos[1].alphaSourceUID);
    // A second refresh keeps one record per image input.
    material.RefreshData();
    EXPECT_EQ(2u, material.GetData().m_InputImages.size());
}

// Follows values through the conversion for each kind of input: listed values, integers, floats,
// limits and lookup by label. The cases run in order on one material, so each starts from what the
// previous one with the same name left behind.
TEST_F(ProceduralMaterialTest, SetInputValue)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = Loaded(fixture);
    Texture2D* other = Make<Texture2D>("other");
    material.GetData().m_Inputs.push_back(NumericInput("count", kSubstanceInternalInteger, 0.0f, 10.0f, 0x10));
    // Integer values match adding a half and cutting off the fraction: 6.5 becomes 7 and -3.7
    // becomes -3. That value lies outside 0 to 10 and stays, as this input has no limit flag,
    // whereas "count" turns 12.4 into 10 and -3.7 into 0.
    material.GetData().m_Inputs.push_back(NumericInput("free", kSubstanceInternalInteger2, 0.0f, 10.0f, 0));
    material.GetData().m_Inputs.push_back(NumericInput("level", kSubstanceInternalFloat2, 0.0f, 1.0f, 0x10));
    SubstanceInput labelled = NumericInput("$hidden", kSubstanceInternalFloat, -FLT_MAX, FLT_MAX, 0);
    // The name and the label differ, so the "Shown" case can succeed only if the lookup also
    // considers labels.
    labelled.label = "Shown";
    material.GetData().m_Inputs.push_back(labelled);
    const struct
    {
        const char* name;
        SubstanceValue value;
        float expected[2];
        // Whether the call marks the input as changed. The test is on the converted value: 2.7
        // becomes 2 for "pattern", which already holds 2, so nothing is marked.
        bool changed;
    } cases[] = {
        {"pattern", Value(2.7f), {2.0f, 0.0f}, false}, // already 2
        {"pattern", Value(1.2f), {1.0f, 0.0f}, true},
        {"pattern", Value(5.0f), {1.0f, 0.0f}, false}, // unlisted: the first item, which it holds
        {"count", Value(12.4f), {10.0f, 0.0f}, true},
        {"count", Value(-3.7f), {0.0f, 0.0f}, true},
        {"free", Value(-3.7f, 6.5f), {-3.0f, 7.0f}, true},
        {"level", Value(1.5f, -0.25f), {1.0f, 0.0f}, true},
        {"level", Value(1.0f, 0.0f), {1.0f, 0.0f}, false},
        {"Shown", Value(0.125f), {0.125f, 0.0f}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value.scalar[0]));
        SubstanceInput* input = material.FindInput(c.name);
        ASSERT_NE(nullptr, input);
        // Removes the mark left by an earlier case but keeps the limit flag, without which the
        // range would no longer apply.
        input->flags &= kSubstanceInputClamp;
        material.SetInputValue(c.name, c.value);
        EXPECT_EQ(c.expected[0], input->value.scalar[0]);
        EXPECT_EQ(c.expected[1], input->value.scalar[1]);
        EXPECT_EQ(c.changed, (input->flags & kSubstanceInputChanged) != 0);
    }
    // A texture input takes the texture whatever it held.
    SubstanceValue texture;
    texture.texture = PPtr<Texture2D>(other);
    material.SetInputValue("grunge", texture);
    EXPECT_EQ(other->GetInstanceID(), material.FindInput("grunge")->value.texture.GetInstanceID());
    EXPECT_NE(0u, material.FindInput("grunge")->flags & kSubstanceInputChanged);
    // Names that match nothing are ignored; a failed material changes nothing.
    material.SetInputValue("nothing", Value(1.0f));
    material.SetFlags(material.GetFlags() | kProceduralFailed);
    material.SetInputValue("count", Value(3.0f));
    // Still the 0 that the -3.7 case left, not 3. The material is not a cached one, so none of the
    // calls above marked its inputs as changed at run time.
    EXPECT_EQ(0.0f, material.FindInput("count")->value.scalar[0]);
    EXPECT_FALSE(material.HasFlag(kProceduralInputsChangedAtRunTime));
}

// A cached result belongs to the inputs it was made from. When an input of a cached material
// changes at run time, the whole material has to be generated anew: all inputs become dirty, not
// just the one that was set. The first behaviour is not cached and shows that the ordinary path
// leaves those marks alone.
TEST_F(ProceduralMaterialTest, ChangesToCachedMaterialsBypassTheCache)
{
    for (int32_t behavior : {kProceduralGenerateAtLoad, kProceduralGenerateAtLoadCached,
                             kProceduralGenerateOnRequestCached})
    {
        SCOPED_TRACE(behavior);
        SubstanceFixture fixture = MakeFixture();
        ProceduralMaterial& material = Loaded(fixture, behavior);
        // Loading sets this flag by itself, so it is removed to show whether the input change sets
        // it again. The input flags are cleared for the same reason.
        material.SetFlags(material.GetFlags() & ~uint32_t(kProceduralRegenerateAll));
        for (SubstanceInput& input : material.GetData().m_Inputs)
            input.flags = 0;
        material.SetInputValue("tint", Value(0.1f, 0.2f, 0.3f));
        const bool cached = behavior != kProceduralGenerateAtLoad;
        EXPECT_EQ(cached, material.HasFlag(kProceduralInputsChangedAtRunTime));
        EXPECT_EQ(cached, material.HasFlag(kProceduralRegenerateAll));
        for (const SubstanceInput& input : material.GetData().m_Inputs)
            EXPECT_EQ(cached, (input.flags & kSubstanceInputDirty) != 0) << input.name.c_str();
    }
}

// A linked handle made with a fixed size and seed is no longer right once either of them changes.
// Setting "$randomseed" or "$outputsize" therefore drops the handle and the flag, while "tint"
// keeps both.
TEST_F(ProceduralMaterialTest, AFixedSeedOrSizeReleasesTheHandle)
{
    for (const char* name : {"$randomseed", "$outputsize", "tint"})
    {
        SCOPED_TRACE(name);
        SubstanceFixture fixture = MakeFixture();
        ProceduralMaterial& material = Loaded(fixture);
        SubstanceInput input = NumericInput(name, kSubstanceInternalInteger, 0.0f, 100.0f, 0);
        // The fixture already has a "tint" input; the two special names have to be added.
        if (std::string(name) != "tint")
            material.GetData().m_Inputs.push_back(input);
        SubstanceLinkedHandle* handle = CORVA_NEW(SubstanceLinkedHandle, kMemSubstance)();
        material.GetData().SetLinkedHandle(handle);
        // Gives up the reference held by the test, which leaves the material's own. When the
        // material lets go, the handle is destroyed, and this is what the "destroy handle" entry
        // below shows.
        handle->Release();
        material.SetFlags(material.GetFlags() | kProceduralFixedSizeAndSeed);
        system.calls.clear();
        material.SetInputValue(name, Value(3.0f, 4.0f, 5.0f));
        const bool releases = std::string(name) != "tint";
        EXPECT_EQ(!releases, material.GetData().GetLinkedHandle() != nullptr);
        EXPECT_EQ(!releases, material.HasFlag(kProceduralFixedSizeAndSeed));
        // The package is taken again for the next link.
        EXPECT_EQ(fixture.archive->GetPackageData(), material.GetData().GetPackage());
        if (releases)
        {
            // The order matters: the system forgets the material first, and the handle it might be
            // using is destroyed after that.
            EXPECT_EQ((std::vector<std::string>{"forget " + std::to_string(material.GetInstanceID()),
                                                "destroy handle"}),
                      system.calls);
        }
    }
}

// In this mode the textures are fixed while the game plays: rebuilding does nothing and setting an
// input keeps the old value and logs a message. Outside play the same two calls work, so the
// refusal depends on the play state and not on the mode alone.
TEST_F(ProceduralMaterialTest, BakeAndDiscardRefusesWhilePlaying)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = Loaded(fixture, kProceduralBakeAndDiscard);
    SetGamePlaying(true);
    system.calls.clear();
    material.RebuildTextures();
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(0, material.GetPendingGenerations());
    material.SetInputValue("tint", Value(0.9f));
    EXPECT_EQ(0.5f, material.FindInput("tint")->value.scalar[0]);
    // Exactly one message: setting the input logs it, while the refused rebuild does not.
    EXPECT_EQ(1u, log.Count("ProceduralMaterial Fixture is in 'BakeAndDiscard' mode and its inputs cannot be set."));
    SetGamePlaying(false);
    material.SetInputValue("tint", Value(0.9f));
    EXPECT_EQ(0.9f, material.FindInput("tint")->value.scalar[0]);
    material.RebuildTextures();
    EXPECT_EQ(1, material.GetPendingGenerations());
    EXPECT_EQ(std::vector<std::string>{"queue Fixture"}, system.calls);
}

// The "$time" input moves on when enough time has passed since the last update or when time runs
// backwards. The rate acts as an interval in milliseconds: with 42, going from 0.95 to 0.98 is 30
// ms and too little, and going to 1.0 is 50 ms and enough. A rate of zero or less turns the
// animation off, even for time going back.
TEST_F(ProceduralMaterialTest, AnimationAdvancesByTheRateAndWhenTimeGoesBack)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = Loaded(fixture);
    material.GetData().m_Inputs.push_back(NumericInput("$time", kSubstanceInternalFloat, 0.0f, 1000.0f, 0));
    const struct
    {
        int32_t rate;
        float last;
        float time;
        bool advances;
    } cases[] = {
        {42, 0.95f, 0.98f, false}, {42, 0.95f, 1.0f, true},  {42, 0.95f, 0.5f, true},
        {42, 0.95f, 0.95f, false}, {0, 0.95f, 2.0f, false}, {-5, 0.95f, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.last) + " -> " + std::to_string(c.time));
        material.SetAnimationUpdateRate(c.rate);
        material.SetLastAnimationTime(c.last);
        // None of the cases uses a time of -1, so finding it afterwards means that the input was
        // not written.
        material.FindInput("$time")->value.scalar[0] = -1.0f;
        // Nothing takes pending generations away between cases, so each case compares with the
        // count it started from.
        const int32_t pending = material.GetPendingGenerations();
        system.calls.clear();
        material.UpdateAnimation(c.time);
        EXPECT_EQ(c.advances ? c.time : -1.0f, material.FindInput("$time")->value.scalar[0]);
        EXPECT_EQ(c.advances ? c.time : c.last, material.GetLastAnimationTime());
        EXPECT_EQ(pending + (c.advances ? 1 : 0), material.GetPendingGenerations());
        EXPECT_EQ(c.advances ? 1u : 0u, system.calls.size());
    }
}

// A clone is made in two stages. Clone copies the data and flags but keeps pointing at the
// source's textures; the first rebuild, or SetupClone, gives it textures of its own and asks for
// them to be packed. The loop covers the first stage and a set-up by RebuildTextures, the part
// after it a direct SetupClone.
TEST_F(ProceduralMaterialTest, ClonesShareTexturesUntilSetUp)
{
    for (int32_t behavior : {0, 1, 5})
    {
        SCOPED_TRACE(behavior);
        SubstanceFixture fixture = MakeFixture();
        ProceduralMaterial& source = Loaded(fixture, behavior);
        source.SetFlags(source.GetFlags() | kProceduralFixedSizeAndSeed | kProceduralAnimated);
        source.GetData().m_PrototypeName = "Proto";
        ProceduralMaterial* copy = ProceduralMaterial::Clone(source);
        ASSERT_NE(nullptr, copy);
        m_Made.push_back(copy);
        EXPECT_EQ(source.GetTextures()[0].GetInstanceID(), copy->GetTextures()[0].GetInstanceID());
        EXPECT_EQ("Proto", std::string(copy->GetData().m_PrototypeName.c_str()));
        EXPECT_EQ(source.GetData().m_Inputs.size(), copy->GetData().m_Inputs.size());
        EXPECT_EQ(source.GetData().m_Hash, copy->GetData().m_Hash);
        EXPECT_EQ(behavior, copy->GetLoadingBehavior());
        // The copy's empty load failed it; the copied flags undo that.
        EXPECT_FALSE(copy->HasFlag(kProceduralFailed));
        // The source had this flag set above, but a fixed size and seed belong to the source's
        // linked handle, and the clone does not take them over.
        EXPECT_FALSE(copy->HasFlag(kProceduralFixedSizeAndSeed));
        EXPECT_TRUE(copy->HasFlag(kProceduralCloneNotSetUp | kProceduralKeepLinkedData));
        EXPECT_EQ(fixture.archive->GetPackageData(), copy->GetData().GetPackage());

        system.calls.clear();
        // A name of its own makes the recorded call show that the clone was packed, not the
        // source.
        copy->SetName("Copy");
        const int32_t pending = copy->GetPendingGenerations();
        copy->RebuildTextures();
        EXPECT_FALSE(copy->HasFlag(kProceduralCloneNotSetUp));
        // The first rebuild of a clone goes through packing instead of the usual queue, so no
        // "queue" entry may appear; it still counts as one pending generation.
        EXPECT_EQ(std::vector<std::string>{"pack Copy"}, system.calls);
        EXPECT_EQ(pending + 1, copy->GetPendingGenerations());
        EXPECT_EQ(behavior != 1, copy->HasFlag(kProceduralGenerationRequested));
        EXPECT_TRUE(copy->HasFlag(kProceduralRegenerateAll));
        for (size_t i = 0; i < 2; ++i)
        {
            ProceduralTexture* clone = copy->GetTextures()[i].Resolve();
            // Set-up has to replace each shared texture with a new object, linked in both
            // directions: the texture knows the clone's ID, and the clone's output info knows the
            // texture's ID. A link left to the source would send generated pixels to the wrong
            // texture.
            ASSERT_NE(nullptr, clone);
            m_Made.push_back(clone);
            EXPECT_NE(fixture.textures[i], clone);
            EXPECT_EQ(std::string(fixture.textures[i]->GetName()) + " (Clone)", clone->GetName());
            EXPECT_EQ(copy->GetInstanceID(), clone->GetMaterialInstanceID());
            EXPECT_EQ(clone->GetInstanceID(), copy->GetData().m_OutputInfos[i].textureInstanceID);
        }
        for (const SubstanceInput& input : copy->GetData().m_Inputs)
            EXPECT_NE(0u, input.flags & kSubstanceInputDirty);
    }
    // A duplicate pack request is not counted again.
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial* copy = ProceduralMaterial::Clone(Loaded(fixture));
    m_Made.push_back(copy);
    system.packIsDuplicate = true;
    // Loading the source may leave requests pending that the copy took over, so the check is on
    // the count not moving, not on it being zero.
    const int32_t pending = copy->GetPendingGenerations();
    // With false the new textures keep the plain source names, without the " (Clone)" ending seen
    // above.
    copy->SetupClone(false);
    EXPECT_EQ(pending, copy->GetPendingGenerations());
    for (const PPtr<ProceduralTexture>& texture : copy->GetTextures())
    {
        m_Made.push_back(texture.Resolve());
        // The index comes from the element's address within the list, which works because the loop
        // variable is a reference to the element and not a copy.
        EXPECT_EQ(std::string(fixture.textures[&texture - copy->GetTextures().begin()]->GetName()),
                  texture.Resolve()->GetName());
    }
}

// Making a material for one renderer goes through the general Material function, which returns the
// base type. The copy must still be a procedural one, and in the first stage of cloning: not set
// up and sharing the source's textures.
TEST_F(ProceduralMaterialTest, RendererCopiesOfProceduralMaterialsAreProcedural)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& source = Loaded(fixture);
    Texture2D* renderer = Make<Texture2D>("stands in for the renderer");
    Material* copy = Material::GetInstantiatedMaterial(&source, *renderer, true);
    ASSERT_NE(nullptr, copy);
    m_Made.push_back(copy);
    auto* procedural = dynamic_cast<ProceduralMaterial*>(copy);
    ASSERT_NE(nullptr, procedural);
    EXPECT_STREQ("Fixture (Instance)", copy->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), copy->GetInstantiatedForRenderer());
    EXPECT_TRUE(procedural->HasFlag(kProceduralCloneNotSetUp));
    EXPECT_EQ(fixture.textures[1]->GetInstanceID(), procedural->GetTextures()[1].GetInstanceID());
}

// Generation works on a copy of the data, which is applied to the material when done. In the
// meantime the live material may have changed. Flags and output infos come from the copy, input
// values stay those of the material, and each texture keeps the upload state that only it knows.
TEST_F(ProceduralMaterialTest, ApplyDataKeepsTheLiveInputValues)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = Loaded(fixture);
    ProceduralMaterialData generated;
    generated.CopyFromMaterial(material);
    // Puts the copy in the state of a finished generation: no marks on the inputs and no request
    // to regenerate.
    for (SubstanceInput& input : generated.m_Inputs)
        input.flags = 0;
    generated.m_Flags &= ~uint32_t(kProceduralRegenerateAll);
    generated.m_OutputInfos[0].mipmaps = 5;
    // A value that differs from the texture's real state, so that it would be noticed if ApplyData
    // copied it over.
    generated.m_OutputInfos[0].uploadState = 77;
    // Changed on the material while the copy was away.
    material.SetInputValue("tint", Value(0.9f, 0.8f, 0.7f));
    std::vector<uint8_t> pixels(8 * 8 * 4);
    SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(8, 8, 0, 1)};
    // Gives the first texture pixels and leaves the second without any, so that the two present
    // marks come out differently.
    fixture.textures[0]->ApplyOutput(output);
    material.ApplyData(generated);
    EXPECT_EQ(0.9f, material.FindInput("tint")->value.scalar[0]);
    // SetInputValue marked this input a moment ago; the copy's cleared flags replace that mark,
    // although the newer value of 0.9 stays.
    EXPECT_EQ(0u, material.FindInput("tint")->flags);
    EXPECT_FALSE(material.HasFlag(kProceduralRegenerateAll));
    EXPECT_EQ(5, fixture.textures[0]->GetOutputInfo().mipmaps);
    // The texture keeps its own upload state; both present marks follow its data.
    EXPECT_EQ(kSubstanceUploadGenerated, fixture.textures[0]->GetOutputInfo().uploadState);
    EXPECT_TRUE(fixture.textures[0]->GetOutputInfo().present);
    EXPECT_TRUE(material.GetData().m_OutputInfos[0].present);
    EXPECT_FALSE(material.GetData().m_OutputInfos[1].present);
}

// Copies share the package record by counting references instead of duplicating it. Each living
// copy holds one reference, whether filled by CopyFromMaterial or by the copy constructor, and
// gives it back when destroyed.
TEST_F(ProceduralMaterialTest, DataCopiesShareCountedRecords)
{
    SubstanceFixture fixture = MakeFixture();
    ProceduralMaterial& material = Loaded(fixture);
    SubstancePackageData* package = fixture.archive->GetPackageData();
    const int32_t before = package->references.load();
    {
        ProceduralMaterialData copy;
        copy.CopyFromMaterial(material);
        ProceduralMaterialData second(copy);
        EXPECT_EQ(before + 2, package->references.load());
        EXPECT_TRUE(copy.m_OutputInfos[0].present);
        EXPECT_EQ(material.GetData().m_Inputs.size(), second.m_Inputs.size());
    }
    EXPECT_EQ(before, package->references.load());
    // Present marks say which textures exist.
    ProceduralMaterialData copy;
    // An ID without an object behind it. In a fresh copy the present mark is decided by whether
    // the ID resolves, not by pixel data: the first texture is marked although nothing was
    // generated for it.
    material.GetData().m_OutputInfos[1].textureInstanceID = 55555555;
    copy.CopyFromMaterial(material);
    EXPECT_TRUE(copy.m_OutputInfos[0].present);
    EXPECT_FALSE(copy.m_OutputInfos[1].present);
}

// Sets up three materials that a reload must treat differently: one with generated pixels, which
// has to generate again, one with stored baked data, and one still waiting for its first
// generation. All three share the name "Fixture", so the pending counts, not the recorded calls,
// tell which of them was queued.
TEST_F(ProceduralMaterialTest, ReloadAll)
{
    // Runs the class's initialization hook by hand; the call to Texture::ReloadAll below relies on
    // the connection to the materials that it makes.
    ClassImplementation::Find(&TypeRecords::ProceduralMaterial)->initializeHook();
    SubstanceFixture generated = MakeFixture();
    ProceduralMaterial& regenerated = Loaded(generated);
    std::vector<uint8_t> pixels(8 * 8 * 4 * 2);
    SubstanceOutput output{pixels.data(), SubstanceOutput::Describe(8, 8, 0, 1)};
    generated.textures[1]->ApplyOutput(output);
    SubstanceFixture baked = MakeFixture();
    // The stored data is given before Loaded, as the upload happens while loading. One 8 x 8 RGBA
    // level takes 8 * 8 * 4 = 256 bytes, the first half of the buffer.
    baked.textures[1]->SetBakedData(pixels.data(), 8 * 8 * 4, TextureParameters{8, 8, 1, kTexFormatRGBA32});
    ProceduralMaterial& discarding = Loaded(baked, kProceduralBakeAndDiscard);
    ASSERT_EQ(kSubstanceUploadBaked, baked.textures[0]->GetOutputInfo().uploadState);
    ASSERT_EQ(kSubstanceUploadBaked, baked.textures[1]->GetOutputInfo().uploadState);
    // Still on its placeholder: keeps its material from regenerating.
    SubstanceFixture waiting = MakeFixture();
    ProceduralMaterial& kept = Loaded(waiting);

    system.calls.clear();
    // Loading has already used the system and the device, so both records start again here.
    device.calls.clear();
    // Every texture reloading reaches the materials through the texture hook.
    Texture::ReloadAll(false, false, false);
    // With these arguments the materials are reached but no generation is queued: the system is
    // waited for twice and nothing else is recorded.
    EXPECT_EQ((std::vector<std::string>{"wait", "wait"}), system.calls);
    system.calls.clear();
    const int32_t pending = regenerated.GetPendingGenerations();
    ProceduralMaterial::ReloadAll(true, true);
    // The waits stand around the queueing: running work ends before the textures lose their data,
    // and the new request has been dealt with before the reload returns.
    EXPECT_EQ((std::vector<std::string>{"wait", "queue Fixture", "wait"}), system.calls);
    EXPECT_EQ(pending + 1, regenerated.GetPendingGenerations());
    // The old pixels are dropped and the upload state goes back to none, so the texture counts as
    // empty until the new generation arrives.
    EXPECT_FALSE(generated.textures[1]->HasGeneratedData());
    EXPECT_EQ(kSubstanceUploadNone, generated.textures[1]->GetOutputInfo().uploadState);
    // The discarding material uploads its stored data again; the baked bytes
    // were emptied by the first upload, so those textures wait for the file.
    EXPECT_EQ(kSubstanceUploadNone, baked.textures[1]->GetOutputInfo().uploadState);
    // The mark is set on all three, including the one that was not queued again.
    for (ProceduralMaterial* material : {&regenerated, &discarding, &kept})
        EXPECT_TRUE(material->HasFlag(kProceduralTexturesReloaded));
    // Its one pending generation is still the request made while loading; the reload added no
    // second one.
    EXPECT_EQ(1, kept.GetPendingGenerations());
}
} // namespace
