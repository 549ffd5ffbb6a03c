#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Name(ShaderTagID id)
{
    const core::string name = ShaderTagRegistry::IDToName(id);
    return std::string(name.data(), name.size());
}

TEST(ShaderTagRegistry, NoTagIsZeroAndTheEmptyString)
{
    EXPECT_EQ(0, ShaderTagRegistry::NameToID(""));
    EXPECT_EQ(0, ShaderTagRegistry::NameToID(core::string()));
    EXPECT_EQ(0, ShaderTagRegistry::NameToID(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", Name(0));
    // The registry's first entry takes 0 and is never answered for it.
    EXPECT_EQ(0, ShaderTagRegistry::NameToID("<invalid>"));
}

TEST(ShaderTagRegistry, LetterCaseIsFoldedAndTheFirstSpellingKept)
{
    const ShaderTagID id = ShaderTagRegistry::NameToID("TagCaseTest");
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, ShaderTagRegistry::NameToID("TAGCASETEST"));
    EXPECT_EQ(id, ShaderTagRegistry::NameToID(core::string("tagcasetest")));
    EXPECT_EQ("TagCaseTest", Name(id));
    // Only ASCII letters fold.
    const ShaderTagID under = ShaderTagRegistry::NameToID("TagCase_Test");
    EXPECT_NE(id, under);
    // The next new tag takes the next identifier.
    EXPECT_EQ(under + 1, ShaderTagRegistry::NameToID("TagCaseNext"));
    EXPECT_NE(ShaderTagRegistry::NameToID("TagCase\xC3\x84"), ShaderTagRegistry::NameToID("TagCase\xC3\xA4"));
}

TEST(ShaderTagRegistry, IdentifiersNeverHandedOutAreUnknown)
{
    for (ShaderTagID id : {1 << 20, -1, -100})
        EXPECT_EQ("<unknown tag>", Name(id)) << id;
}

TEST(ShaderTagRegistry, ThreadsRegisteringOneNameGetOneIdentifier)
{
    std::vector<ShaderTagID> ids(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < ids.size(); ++t)
        threads.emplace_back(
            [t, &ids]
            {
                for (int i = 0; i < 100; ++i)
                    ids[t] = ShaderTagRegistry::NameToID(t % 2 == 0 ? "ThreadedTag" : "THREADEDTAG");
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1u, std::set<ShaderTagID>(ids.begin(), ids.end()).size());
    EXPECT_EQ(ids[0] + 1, ShaderTagRegistry::NameToID("ThreadedTagAfter"));
}
} // namespace
