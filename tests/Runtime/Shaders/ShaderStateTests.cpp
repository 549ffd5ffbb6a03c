/*
 * Checks which shader variant a Tintwork::ShaderState picks for a stage and what it falls back to
 * when nothing can be drawn. A test stores programs with SetStageProgram, then calls
 * SelectVariants, which fills one output slot per stage. The fixture's loader hooks supply a small
 * error pass and note shaders listed for clean-up or replacement, so a test reads both the chosen
 * variants and those lists. Programs are reference counted: the test holds one reference and the
 * state takes another.
 */
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <string>
#include <vector>

namespace
{
constexpr int A = 40;

// The hooks are lambdas without captures, so what they touch has to live at namespace scope. These
// lists outlast a single test, which is why SetUp empties them.
std::vector<Shader*> s_Cleanup;
std::vector<Shader*> s_Replace;
const Tintwork::ShaderState* s_ErrorPass = nullptr;

class ShaderStateTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        s_Cleanup.clear();
        s_Replace.clear();
        errorPass.SetStageProgram(kShaderStageVertex, Adopt(MakeProgram(kShaderStageVertex, {{Keywords({}), 0}})));
        errorPass.SetStageProgram(kShaderStageFragment, Adopt(MakeProgram(kShaderStageFragment, {{Keywords({}), 0}})));
        s_ErrorPass = &errorPass;
        ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
        // The pointer is read when the hook runs, not when it is installed, so a test can swap the
        // error pass after SetUp by assigning s_ErrorPass.
        hooks.getErrorShaderPass = [] { return s_ErrorPass; };
        hooks.listForCleanup = [](Shader* shader) { s_Cleanup.push_back(shader); };
        hooks.listForReplacement = [](Shader* shader) { s_Replace.push_back(shader); };
    }
    // The hooks are global. Default hooks go back in before the fixture, and with it errorPass, is
    // destroyed, so later code cannot reach a dead error pass through them.
    void TearDown() override { GetShaderLoaderHooks() = ShaderLoaderHooks(); }

    // The state keeps its own reference; the test's goes at the end.
    ShaderProgram* Adopt(ShaderProgram* program)
    {
        adopted.push_back(program);
        return program;
    }
    ~ShaderStateTest() override
    {
        // Runs after TearDown but before the members are destroyed, so errorPass still holds its
        // own references here and drops them afterwards.
        for (ShaderProgram* program : adopted)
            program->Release();
    }

    Tintwork::SubProgram* ErrorVariant(int stage) const { return errorPass.GetStageProgram(stage)->GetVariant(0); }

    std::vector<ShaderProgram*> adopted;
    Tintwork::ShaderState errorPass;
    // Indexed by stage number. It keeps its contents between two selections in the same test.
    Tintwork::SubProgram* out[kShaderStageCount] = {};
    int marker = 0;
    // Serves as an identity only: it points at an int, so it may be stored and compared but not
    // dereferenced.
    Shader* const shader = reinterpret_cast<Shader*>(&marker);
};

TEST_F(ShaderStateTest, StoringProgramsKeepsReferencesAndMarksEmptyOnesUnsupported)
{
    Tintwork::ShaderState state;
    ShaderProgram* vertex = Adopt(MakeProgram(kShaderStageVertex, {{Keywords({6}), 0}}));
    vertex->AddUnsupportedKeywordSet(Keywords({A}));
    state.SetStageProgram(kShaderStageVertex, vertex);
    // One reference is the test's from creation, the other is the state's.
    EXPECT_EQ(2, vertex->GetRefCount());
    EXPECT_TRUE(state.HasShadowVariants());
    EXPECT_EQ(1u, state.GetUnsupportedKeywordSets().size());
    EXPECT_FALSE(state.IsUnsupported());

    // No program and a program without variants are different cases: null leaves the state
    // supported, while the empty program below marks it unsupported.
    state.SetStageProgram(kShaderStageFragment, nullptr);
    EXPECT_FALSE(state.IsUnsupported());
    ShaderProgram* empty = Adopt(MakeProgram(kShaderStageFragment, {}));
    state.SetStageProgram(kShaderStageFragment, empty);
    EXPECT_TRUE(state.IsUnsupported());
    EXPECT_EQ(nullptr, state.GetStageProgram(kShaderStageFragment));
    // The empty program was not kept, so the count is still the test's single reference.
    EXPECT_EQ(1, empty->GetRefCount());
}

TEST_F(ShaderStateTest, SupportedVariantsAreChosenPerStage)
{
    Tintwork::ShaderState state;
    state.SetStageProgram(kShaderStageVertex,
                          Adopt(MakeProgram(kShaderStageVertex, {{Keywords({}), 0}, {Keywords({A}), 0}})));
    state.SetStageProgram(kShaderStageFragment, Adopt(MakeProgram(kShaderStageFragment, {{Keywords({}), 0}})));
    ShaderPassContext context;
    // The vertex program has a variant for exactly this keyword, at index 1. The fragment program
    // has just the plain one, so the same request gives index 0 there.
    context.keywords = Keywords({A});
    state.SelectVariants(shader, out, context);
    // Slot 0 belongs to no stage used here and stays null, as does the slot of a stage without a
    // program.
    EXPECT_EQ(nullptr, out[0]);
    EXPECT_EQ(state.GetStageProgram(kShaderStageVertex)->GetVariant(1), out[kShaderStageVertex]);
    EXPECT_EQ(state.GetStageProgram(kShaderStageFragment)->GetVariant(0), out[kShaderStageFragment]);
    EXPECT_EQ(nullptr, out[kShaderStageGeometry]);
    EXPECT_TRUE(s_Cleanup.empty() && s_Replace.empty());
}

TEST_F(ShaderStateTest, AnUnsupportedVariantIsRemovedAndTheNextBestDrawn)
{
    Tintwork::ShaderState state;
    ShaderProgram* vertex =
        Adopt(MakeProgram(kShaderStageVertex, {{Keywords({}), 0}, {Keywords({A}), kBlobUnsupported}}));
    // Taken as a pointer up front, because selection shortens the variant list.
    Tintwork::SubProgram* plain = vertex->GetVariant(0);
    state.SetStageProgram(kShaderStageVertex, vertex);
    ShaderPassContext context;
    context.keywords = Keywords({A});
    state.SelectVariants(shader, out, context);
    EXPECT_EQ(plain, out[kShaderStageVertex]);
    // Of two variants, the one for A fails to load and is destroyed, leaving one. As the plain
    // variant still works, the state stays supported and the shader is not listed.
    EXPECT_EQ(1u, vertex->GetVariantCount());
    EXPECT_EQ(1u, device.CountOf("DestroySubProgram"));
    EXPECT_FALSE(state.IsUnsupported());
    EXPECT_TRUE(s_Cleanup.empty() && s_Replace.empty());
}

TEST_F(ShaderStateTest, APassWithNothingUsableLeftDrawsTheErrorShaderAndIsListedForCleanUp)
{
    Tintwork::ShaderState state;
    state.SetStageProgram(kShaderStageVertex,
                          Adopt(MakeProgram(kShaderStageVertex, {{Keywords({A}), kBlobUnsupported}})));
    ShaderPassContext context;
    context.keywords = Keywords({A});
    state.SelectVariants(shader, out, context);
    EXPECT_TRUE(state.IsUnsupported());
    // Both stages come from the error pass, although the state itself had just a vertex program; a
    // pass is replaced as a whole, not stage by stage.
    EXPECT_EQ(ErrorVariant(kShaderStageVertex), out[kShaderStageVertex]);
    EXPECT_EQ(ErrorVariant(kShaderStageFragment), out[kShaderStageFragment]);
    EXPECT_NE(nullptr, out[kShaderStageVertex]->GetGpuProgram());
    EXPECT_EQ(std::vector<Shader*>{shader}, s_Cleanup);
    EXPECT_TRUE(s_Replace.empty());
}

TEST_F(ShaderStateTest, JobifiedRenderingGivesUpAfterTenAttemptsWithAWarning)
{
    Tintwork::ShaderState state;
    ShaderProgram* vertex = Adopt(MakeProgram(kShaderStageVertex, {}));
    // Twelve variants with keyword sets {100} to {111}, none loadable, so the attempts run out
    // before the variants do.
    for (int k = 0; k < 12; ++k)
        vertex->AddVariant(MakeVariant(Keywords({100 + k}), kBlobUnsupported));
    state.SetStageProgram(kShaderStageVertex, vertex);
    ShaderPassContext context;
    // With this set, failed variants stay in the program: the count below remains twelve and
    // nothing is destroyed.
    context.jobifiedRendering = 1;
    LogCapture capture;
    state.SelectVariants(shader, out, context);
    // One variant tried per attempt, the error shader's two made on top.
    EXPECT_EQ(10 + 2, device.created);
    EXPECT_EQ(12u, vertex->GetVariantCount());
    EXPECT_EQ(0u, device.CountOf("DestroySubProgram"));
    EXPECT_NE(std::string::npos,
              capture.Text().find("ShaderProgram is unsupported, but because jobified rendering is enabled the "
                                  "ShaderProgram can not be removed."));
    EXPECT_EQ(ErrorVariant(kShaderStageVertex), out[kShaderStageVertex]);
    EXPECT_EQ(std::vector<Shader*>{shader}, s_Cleanup);
}

TEST_F(ShaderStateTest, WithoutAnErrorShaderNothingIsDrawnAndOneErrorLogged)
{
    Tintwork::ShaderState empty;
    // Two ways to have no error shader: no pass at all, and a pass without programs. Both must end
    // the same way. The loop variable hides the fixture's member of the same name.
    for (const Tintwork::ShaderState* errorPass :
         {static_cast<const Tintwork::ShaderState*>(nullptr), static_cast<const Tintwork::ShaderState*>(&empty)})
    {
        s_ErrorPass = errorPass;
        s_Cleanup.clear();
        Tintwork::ShaderState state;
        state.SetStageProgram(kShaderStageVertex,
                              Adopt(MakeProgram(kShaderStageVertex, {{Keywords({}), kBlobUnsupported}})));
        // Starts after the state is filled, so the single line counted below comes from the
        // selection.
        LogCapture capture;
        state.SelectVariants(shader, out, ShaderPassContext());
        for (Tintwork::SubProgram* variant : out)
            EXPECT_EQ(nullptr, variant);
        EXPECT_EQ(1u, capture.lines.size()) << capture.Text();
        EXPECT_EQ(std::vector<Shader*>{shader}, s_Cleanup);
    }
}

TEST_F(ShaderStateTest, AFragmentProgramOfKindSixWithoutAVertexProgramIsReplaced)
{
    Tintwork::ShaderState state;
    state.SetStageProgram(kShaderStageFragment,
                          Adopt(MakeProgram(kShaderStageFragment, {{Keywords({}), kBlobKindSix}})));
    // A fragment variant of this kind needs a vertex program beside it. Without one the error pass
    // is drawn and the shader goes on the replacement list, not the clean-up list.
    state.SelectVariants(shader, out, ShaderPassContext());
    EXPECT_EQ(ErrorVariant(kShaderStageVertex), out[kShaderStageVertex]);
    EXPECT_EQ(std::vector<Shader*>{shader}, s_Replace);
    EXPECT_TRUE(s_Cleanup.empty());

    // Another kind is drawn as it is.
    s_Replace.clear();
    Tintwork::ShaderState plain;
    plain.SetStageProgram(kShaderStageFragment, Adopt(MakeProgram(kShaderStageFragment, {{Keywords({}), 0}})));
    plain.SelectVariants(shader, out, ShaderPassContext());
    EXPECT_EQ(plain.GetStageProgram(kShaderStageFragment)->GetVariant(0), out[kShaderStageFragment]);
    // The first selection left the error pass's vertex variant in this slot, so null shows that a
    // stage without a program is written too, not skipped.
    EXPECT_EQ(nullptr, out[kShaderStageVertex]);
    EXPECT_TRUE(s_Replace.empty());
}
} // namespace
