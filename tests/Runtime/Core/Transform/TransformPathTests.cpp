/*
 * Checks the lookup of transforms by slash-separated paths, both relative to a starting transform
 * and among active objects. The tests build trees with the fixture's helpers, keep the transforms
 * in list order and compare what a search returns with them by pointer. Relative searches take a
 * flag that leaves out inactive children, while searches among active objects also depend on tags
 * and on a leading slash.
 */
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

namespace
{
class TransformPath : public TransformTest
{
};

TEST_F(TransformPath, RelativePathsWalkChildrenAndFathers)
{
    // The number in an entry is the index of its parent, so a, b and ab lie under T, c under a and
    // d under c.
    std::vector<Transform*> t = LoadTree({{"T", -1}, {"a", 0}, {"b", 0}, {"ab", 0}, {"c", 1}, {"d", 4}}, false);
    // A trailing slash is ignored ("a/c/" gives c), ".." may stand in the middle of a path,
    // climbing above the root gives null, and "c" is not found from T because a search does not
    // skip levels.
    const struct
    {
        Transform* from;
        const char* path;
        Transform* expected;
    } cases[] = {
        {t[0], "", t[0]},        {t[0], "a", t[1]},     {t[0], "ab", t[3]},      {t[0], "a/../b", t[2]},
        {t[0], "a/c/d", t[5]},   {t[0], "a/c/", t[4]},  {t[4], "..", t[1]},      {t[4], "../..", t[0]},
        {t[4], "../../b", t[2]}, {t[0], "..", nullptr}, {t[0], "../a", nullptr}, {t[0], "c", nullptr},
        {t[0], "a/d", nullptr},  {t[0], "x", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.from->FindRelativeTransformWithPath(c.path, false), c.expected) << c.path;
}

TEST_F(TransformPath, ActiveOnlySkipsInactiveChildrenAtTheFirstLevel)
{
    std::vector<Transform*> t = LoadTree({{"T", -1}, {"a", 0}, {"a", 0}, {"x", 2}}, false);
    t[1]->GetGameObject().Deactivate();
    EXPECT_EQ(t[0]->FindRelativeTransformWithPath("a", true), t[2]);
    EXPECT_EQ(t[0]->FindRelativeTransformWithPath("a", false), t[1]);
    // A failed search below the first match moves on to the next child.
    EXPECT_EQ(t[0]->FindRelativeTransformWithPath("a/x", false), t[3]);
}

TEST_F(TransformPath, NestingDeeperThan2000CallsYieldsNull)
{
    GameObject& top = Track(NewLooseGameObject("top"));
    std::vector<Transform*> chain{&TransformOf(top)};
    for (int i = 0; i < 2001; ++i)
    {
        GameObject& link = Track(NewLooseGameObject("n"));
        LinkLoose(*chain.back(), TransformOf(link));
        chain.push_back(&TransformOf(link));
    }
    chain[0]->AfterLoad(3);
    // The path gets 2000 components and ends at chain[2000]. One more component names chain[2001],
    // which exists, so the null comes from the depth limit and not from the end of the chain.
    std::string path = "n";
    for (int i = 1; i < 2000; ++i)
        path += "/n";
    EXPECT_EQ(chain[0]->FindRelativeTransformWithPath(path.c_str(), false), chain[2000]);
    path += "/n";
    EXPECT_EQ(chain[0]->FindRelativeTransformWithPath(path.c_str(), false), nullptr);
    // The counter is restored: a short search still works.
    EXPECT_EQ(chain[0]->FindRelativeTransformWithPath("n/n", false), chain[2]);
}

TEST_F(TransformPath, ActiveObjectsAreFoundByWholeNames)
{
    std::vector<Transform*> cloud = LoadTree({{"iCloud", -1}, {"Utility", 0}}, false);
    EXPECT_EQ(FindActiveTransformWithPath("iCloud"), cloud[0]);
    EXPECT_EQ(FindActiveTransformWithPath("iCloud/Utility"), cloud[1]);
    // A name that is only the front of the path's first component does not match.
    EXPECT_EQ(FindActiveTransformWithPath("iCloudUtility"), nullptr);
    std::vector<Transform*> utility = LoadTree({{"iCloudUtility", -1}}, false);
    EXPECT_EQ(FindActiveTransformWithPath("iCloudUtility"), utility[0]);
    EXPECT_EQ(FindActiveTransformWithPath("iCloud"), cloud[0]);
    EXPECT_EQ(FindActiveTransformWithPath(""), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);
}

TEST_F(TransformPath, LeadingSlashAsksForRootsOnly)
{
    std::vector<Transform*> t = LoadTree({{"r", -1}, {"x", 0}, {"y", 1}}, false);
    EXPECT_EQ(FindActiveTransformWithPath("x"), t[1]);
    EXPECT_EQ(FindActiveTransformWithPath("x/y"), t[2]);
    EXPECT_EQ(FindActiveTransformWithPath("/x"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/r/x/y"), t[2]);
    // With a leading slash the relative search starts at the root and not at y, so "/r/x" leads to
    // y's own father.
    EXPECT_EQ(t[2]->FindRelativeTransformWithPath("/r/x", false), t[1]);
}

TEST_F(TransformPath, TaggedObjectsComeFirstAndInactiveOnesAreNotFound)
{
    std::vector<Transform*> untagged = LoadTree({{"dup", -1}}, false);
    std::vector<Transform*> tagged = LoadTree({{"dup", -1}, {"hidden", 0}}, false);
    // Both roots are called dup, so the tag decides between them until the tagged one is inactive.
    tagged[0]->GetGameObject().SetTag(3);
    EXPECT_EQ(FindActiveTransformWithPath("dup"), tagged[0]);
    tagged[1]->GetGameObject().Deactivate();
    EXPECT_EQ(FindActiveTransformWithPath("dup/hidden"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("hidden"), nullptr);
    tagged[0]->GetGameObject().Deactivate();
    EXPECT_EQ(FindActiveTransformWithPath("dup"), untagged[0]);
}
} // namespace
