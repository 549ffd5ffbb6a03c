/*
 * Checks the registry that turns shader tag names into small integers and back. Identifiers are
 * handed out in order of first registration, starting at 1, and letter case is ignored. Tests on
 * the ShaderTagStart fixture restart the registry and can expect absolute numbers. The others run
 * on whatever is already registered, so they compare with an identifier they have just obtained,
 * and their names must not be reused elsewhere in the same process.
 */
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::string Name(ShaderTagID id)
{
    const core::string name = GetShaderTagName(id);
    return std::string(name.data(), name.size());
}

// Restarts the registry, so that the first tag after start-up is known.
class ShaderTagStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start-up alone would not reset the numbering: names from earlier tests have to be
        // dropped first.
        CleanupShaderTags();
        InitializeShaderTags();
    }
};

TEST_F(ShaderTagStart, EngineTagsTakeTheirFixedIdentifiers)
{
    // Row order is registration order, so the seventeen rows take 1 to 17 and inserting a tag
    // shifts the ones after it. The table holds addresses because the tags are variables that
    // start-up fills in.
    const std::pair<const char*, const ShaderTagID*> named[] = {
        {"LIGHTMODE", &shadertag::kLightMode},
        {"SHADOWCASTER", &shadertag::kShadowCaster},
        {"SHADOWCOLLECTOR", &shadertag::kShadowCollector},
        {"Vertex", &shadertag::kVertex},
        {"VertexLM", &shadertag::kVertexLM},
        {"VertexLMRGBM", &shadertag::kVertexLMRGBM},
        {"true", &shadertag::kTrue},
        {"QUEUE", &shadertag::kQueue},
        {"REQUIREOPTIONS", &shadertag::kRequireOptions},
        {"FORCENOSHADOWCASTING", &shadertag::kForceNoShadowCasting},
        {"IGNOREPROJECTOR", &shadertag::kIgnoreProjector},
        {"SHADOWSUPPORT", &shadertag::kShadowSupport},
        {"PASSFLAGS", &shadertag::kPassFlags},
        {"RenderType", &shadertag::kRenderType},
        {"DisableBatching", &shadertag::kDisableBatching},
        {"LodFading", &shadertag::kLodFading},
        {"RenderPipeline", &shadertag::kRenderPipeline},
    };
    ShaderTagID expected = 1;
    for (const auto& [name, id] : named)
    {
        EXPECT_EQ(expected, *id) << name;
        EXPECT_EQ(name, Name(expected));
        ++expected;
    }
    // Pass types: the light-mode names, four of them already known by another spelling.
    const std::pair<const char*, ShaderTagID> passTypes[kPassTypeCount] = {
        {"ALWAYS", 18},     {"VERTEX", 4},       {"VERTEXLM", 5},       {"VERTEXLMRGBM", 6},   {"FORWARDBASE", 19},
        {"FORWARDADD", 20}, {"PREPASSBASE", 21}, {"PREPASSFINAL", 22},  {"SHADOWCASTER", 2},   {"SHADOWCOLLECTOR", 3},
        {"DEFERRED", 23},   {"META", 24},        {"MOTIONVECTORS", 25}, {"NEVEREXECUTED", 26},
    };
    for (int type = 0; type < kPassTypeCount; ++type)
    {
        EXPECT_EQ(passTypes[type].second, shadertag::kPassTypes[type]) << passTypes[type].first;
        // Registering a known name returns its identifier and uses up no number, which is why the
        // first new tag further down still gets 27.
        EXPECT_EQ(passTypes[type].second, RegisterShaderTag(passTypes[type].first));
        // The lookup is the inverse of kPassTypes and gives -1 for a tag that is no pass type, and
        // for 0.
        EXPECT_EQ(type, FindShaderPassType(shadertag::kPassTypes[type])) << type;
    }
    EXPECT_EQ(shadertag::kVertex, shadertag::kPassTypes[kPassVertex]);
    // The pass type is listed as VERTEX, but the tag was first registered as Vertex and keeps that
    // spelling.
    EXPECT_EQ("Vertex", Name(shadertag::kPassTypes[kPassVertex]));
    EXPECT_EQ(-1, FindShaderPassType(shadertag::kQueue));
    EXPECT_EQ(-1, FindShaderPassType(0));

    EXPECT_EQ(1, RegisterShaderTag("lightmode"));
    EXPECT_EQ(27, RegisterShaderTag("Opaque"));
    EXPECT_EQ(27, RegisterShaderTag("OPAQUE"));
    EXPECT_EQ(28, RegisterShaderTag("Transparent"));
    EXPECT_EQ("Opaque", Name(27));
    EXPECT_EQ("<unknown tag>", Name(1000));
}

TEST_F(ShaderTagStart, CleanupClearsTheIdentifiersAndALaterUseStartsAgain)
{
    RegisterShaderTag("OnlyBeforeCleanup");
    CleanupShaderTags();
    EXPECT_EQ(0, shadertag::kLightMode);
    EXPECT_EQ(0, shadertag::kPassTypes[kPassNeverExecuted]);
    // A registration before start-up starts the registry in the same order.
    EXPECT_EQ(27, RegisterShaderTag("OnlyAfterCleanup"));
    EXPECT_EQ(1, shadertag::kLightMode);
    EXPECT_EQ(26, shadertag::kPassTypes[kPassNeverExecuted]);
}

TEST(ShaderTagRegistry, NoTagIsZeroAndTheEmptyString)
{
    EXPECT_EQ(0, RegisterShaderTag(""));
    EXPECT_EQ(0, RegisterShaderTag(core::string()));
    EXPECT_EQ(0, RegisterShaderTag(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", Name(0));
    // The registry's first entry takes 0 and is never answered for it.
    EXPECT_EQ(0, RegisterShaderTag("<invalid>"));
}

TEST(ShaderTagRegistry, LetterCaseIsFoldedAndTheFirstSpellingKept)
{
    const ShaderTagID id = RegisterShaderTag("TagCaseTest");
    // Zero stands for no tag, so a real name must get a positive number.
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, RegisterShaderTag("TAGCASETEST"));
    EXPECT_EQ(id, RegisterShaderTag(core::string("tagcasetest")));
    EXPECT_EQ("TagCaseTest", Name(id));
    // Only ASCII letters fold.
    const ShaderTagID under = RegisterShaderTag("TagCase_Test");
    EXPECT_NE(id, under);
    // The next new tag takes the next identifier.
    EXPECT_EQ(under + 1, RegisterShaderTag("TagCaseNext"));
    // The last bytes differ by 0x20, just as the two cases of an ASCII letter do, but bytes
    // outside ASCII are left alone and the names stay apart.
    EXPECT_NE(RegisterShaderTag("TagCase\xC3\x84"), RegisterShaderTag("TagCase\xC3\xA4"));
}

TEST(ShaderTagRegistry, IdentifiersNeverHandedOutAreUnknown)
{
    // One number is far too large and two are negative. They give the placeholder text, not the
    // empty string, which is kept for 0.
    for (ShaderTagID id : {1 << 20, -1, -100})
        EXPECT_EQ("<unknown tag>", Name(id)) << id;
}

TEST(ShaderTagRegistry, ThreadsRegisteringOneNameGetOneIdentifier)
{
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not move.
    std::vector<ShaderTagID> ids(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < ids.size(); ++t)
        threads.emplace_back(
            [t, &ids]
            {
                // Even and odd threads use different spellings, so the race covers case folding as
                // well as insertion.
                for (int i = 0; i < 100; ++i)
                    ids[t] = RegisterShaderTag(t % 2 == 0 ? "ThreadedTag" : "THREADEDTAG");
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1u, std::set<ShaderTagID>(ids.begin(), ids.end()).size());
    // The next new name gets the very next number, so no racing thread used one up on a duplicate.
    EXPECT_EQ(ids[0] + 1, RegisterShaderTag("ThreadedTagAfter"));
}

// What a reader may add while it holds a budget: new names up to the count,
// none longer than the length bound; names already registered cost nothing,
// the innermost budget counts, and other threads and later registrations are
// not held to it.
TEST(ShaderTagRegistry, ABudgetBoundsTheNewNamesItsThreadRegisters)
{
    const ShaderTagID before = RegisterShaderTag("BudgetProbeBefore");
    {
        // The budget of three goes to BudgetNew1, BudgetNew2 and the name of exactly the greatest
        // length. BudgetNew4 is then the fourth and is refused with 0. Names already known are
        // answered without charge, even once the budget is spent.
        ShaderTagBudget budget(3);
        EXPECT_EQ(before + 1, RegisterShaderTag("BudgetNew1"));
        EXPECT_EQ(before, RegisterShaderTag("BUDGETPROBEBEFORE"));
        EXPECT_EQ(shadertag::kLightMode, RegisterShaderTag("LightMode"));
        EXPECT_EQ(before + 2, RegisterShaderTag("BudgetNew2"));
        EXPECT_FALSE(budget.Exceeded());
        {
            ShaderTagBudget inner(1);
            // Charged to the inner budget alone. It takes number before + 3, yet the outer budget
            // still has one name left afterwards.
            EXPECT_EQ(before + 3, RegisterShaderTag("BudgetInner"));
            EXPECT_EQ(0, RegisterShaderTag("BudgetInnerRefused"));
            EXPECT_TRUE(inner.Exceeded());
        }
        EXPECT_FALSE(budget.Exceeded());
        // One character too long: refused and marked as exceeded, but not counted, so the next
        // name still fits.
        EXPECT_EQ(0, RegisterShaderTag(std::string(kMaxShaderTagNameLength + 1, 'L').c_str()));
        EXPECT_TRUE(budget.Exceeded());
        EXPECT_EQ(before + 4, RegisterShaderTag(std::string(kMaxShaderTagNameLength, 'L').c_str()));
        EXPECT_EQ(0, RegisterShaderTag("BudgetNew4"));
        EXPECT_EQ(before + 2, RegisterShaderTag("budgetnew2"));
        ShaderTagID elsewhere = 0;
        std::thread other([&] { elsewhere = RegisterShaderTag("BudgetOtherThread"); });
        other.join();
        EXPECT_EQ(before + 5, elsewhere);
    }
    // The refused name left nothing behind: once the budget's scope ends it registers normally and
    // takes the next number without a gap.
    EXPECT_EQ(before + 6, RegisterShaderTag("BudgetNew4"));
    EXPECT_EQ("BudgetNew4", Name(before + 6));
}
} // namespace
