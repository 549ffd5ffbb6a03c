#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include <limits>

namespace
{
class TransformConsistency : public TransformTest
{
};

TEST_F(TransformConsistency, NonFiniteValuesZeroRotationAndDuplicateChildrenAreRepaired)
{
    GameObject& parent = Track(NewLooseGameObject("parent"));
    GameObject& child = Track(NewLooseGameObject("child"));
    Transform& p = TransformOf(parent);
    Transform& c = TransformOf(child);
    LinkLoose(p, c);
    p.GetChildrenInternal().push_back(&c);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    p.SetSerializedLocalTRS(Vector3f(nan, 1, 2), Quaternionf(0, 0, 0, 0), Vector3f(1, -inf, 1));

    LogCapture log;
    p.CheckConsistency();
    EXPECT_EQ(p.GetSerializedLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(p.GetSerializedLocalRotation(), Quaternionf::identity);
    EXPECT_EQ(p.GetSerializedLocalScale(), Vector3f(1, 0, 1));
    EXPECT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child is linked multiple times to parent; "
                                           "removed extraneous links from parent"),
              1);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency"), 1);
}

TEST_F(TransformConsistency, RotationIsNormalised)
{
    Transform& t = TransformOf(Track(NewLooseGameObject("t")));
    t.SetSerializedLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 2, 0), Vector3f(1, 1, 1));
    t.CheckConsistency();
    EXPECT_EQ(t.GetSerializedLocalRotation(), Quaternionf(0, 0, 1, 0));
    t.SetSerializedLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 5e-6f, 0), Vector3f(1, 1, 1));
    t.CheckConsistency();
    EXPECT_EQ(t.GetSerializedLocalRotation(), Quaternionf::identity);
}

TEST_F(TransformConsistency, UnloadableAndForeignChildrenAreRemoved)
{
    Transform& p = TransformOf(Track(NewLooseGameObject("p")));
    Transform& own = TransformOf(Track(NewLooseGameObject("own")));
    Transform& foreign = TransformOf(Track(NewLooseGameObject("foreign")));
    Transform& other = TransformOf(Track(NewLooseGameObject("other")));
    Transform& orphan = TransformOf(Track(NewLooseGameObject("orphan")));
    LinkLoose(other, foreign);
    p.GetChildrenInternal().push_back(nullptr);
    p.GetChildrenInternal().push_back(&foreign);
    LinkLoose(p, own);
    p.GetChildrenInternal().push_back(&orphan);

    LogCapture log;
    p.CheckConsistency();
    ASSERT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(&p.GetChild(0), &own);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(CountOccurrences(log.Text(), "CheckConsistency: Transform child has another parent"), 2);
}

TEST_F(TransformConsistency, ChildMissingFromItsFatherIsAppended)
{
    Transform& p = TransformOf(Track(NewLooseGameObject("p")));
    Transform& c = TransformOf(Track(NewLooseGameObject("c")));
    c.SetFatherInternal(&p);
    LogCapture log;
    c.CheckConsistency();
    EXPECT_EQ(log.Text(), "");
    ASSERT_EQ(p.GetChildrenCount(), 1u);
    EXPECT_EQ(&p.GetChild(0), &c);
    p.AfterLoad(3);
    EXPECT_TRUE(HierarchyIsConsistent(c));
}
} // namespace
