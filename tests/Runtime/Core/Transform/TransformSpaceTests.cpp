/*
 * Checks the conversions between local and world space, the classification of scales, reparenting
 * and the marking of changed transforms. Most tests load a short chain, set local values through
 * the transforms and compare world results with values worked out by hand or with matrix products.
 * Others go the opposite way, setting world values or moving a transform to a new parent and
 * reading the placement back. Float results are mostly compared with a tolerance, but the composed
 * world matrix must match exactly. The last test registers systems with the change dispatch and
 * has to unregister them when it is done.
 */
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"

#include "Runtime/Core/Transform/TransformSpace.h"

#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707963267948966f;

// A quaternion holds half the angle: a quarter turn gives sin and cos of 45 degrees, about (0, 0,
// 0.7071, 0.7071).
Quaternionf AboutZ(float angle)
{
    return Quaternionf(0, 0, std::sin(angle / 2), std::cos(angle / 2));
}

// The tolerance is absolute and applies to one element at a time. The first element outside it
// ends the check and is named in the failure.
testing::AssertionResult NearIdentity(const Matrix4x4f& m, float tolerance = 1e-4f)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            if (std::fabs(m.Get(row, column) - expected) > tolerance)
                return testing::AssertionFailure()
                       << "element (" << row << ", " << column << ") is " << m.Get(row, column);
        }
    return testing::AssertionSuccess();
}

class TransformSpace : public TransformTest
{
protected:
    // parent -> child, both without recorders.
    std::vector<Transform*> Pair(const Vector3f& parentPosition, const Quaternionf& parentRotation,
                                 const Vector3f& parentScale)
    {
        std::vector<Transform*> t = LoadTree({{"parent", -1}, {"child", 0}}, false);
        // The child keeps its default placement, so at first its world values are those of the
        // parent.
        t[0]->SetLocalTRS(parentPosition, parentRotation, parentScale);
        return t;
    }
};

TEST_F(TransformSpace, ChildUnderRotatedScaledParent)
{
    std::vector<Transform*> t = Pair(Vector3f(0, 2, 0), AboutZ(kHalfPi), Vector3f(2, 2, 2));
    // Scale comes first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), the quarter
    // turn makes it (0, 2, 0), and the parent's position moves it to (0, 4, 0).
    t[1]->SetLocalPositionAndNotify(Vector3f(1, 0, 0));
    EXPECT_TRUE(Near(t[1]->GetPosition(), Vector3f(0, 4, 0)));
    EXPECT_TRUE(Near(t[1]->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 4, 0)));
    EXPECT_TRUE(Near(t[0]->TransformPoint(Vector3f(1, 0, 0)), Vector3f(0, 4, 0)));
    EXPECT_TRUE(Near(t[0]->InverseTransformPoint(Vector3f(0, 4, 0)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(t[1]->GetWorldScaleLossy(), Vector3f(2, 2, 2)));
    EXPECT_TRUE(Near(t[1]->GetRotation(), AboutZ(kHalfPi)));
}

TEST_F(TransformSpace, NegativeParentScaleMirrorsTheRotation)
{
    std::vector<Transform*> t = Pair(Vector3f(0, 0, 0), AboutZ(0.5f), Vector3f(-1, 1, 1));
    const Quaternionf local = NormalizeRotation(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    t[1]->SetLocalRotationAndNotify(local);
    // A mirror along x turns rotations about y and z the other way round and leaves those about x
    // alone. The local y and z components therefore change sign before the parent's rotation is
    // applied.
    const Quaternionf expected = AboutZ(0.5f) * Quaternionf(local.x, -local.y, -local.z, local.w);
    EXPECT_TRUE(Near(t[1]->GetRotation(), expected));
    EXPECT_EQ(t[1]->GetWorldTransformType(),
              static_cast<uint32_t>(kOddNegativeScaleTransform | kNonUniformScaleTransform));
    // The world rotation converts back to the local one.
    EXPECT_TRUE(Near(InverseTransformRotationInHierarchy(*t[0]->GetHierarchy(), 0, expected), local));
}

TEST_F(TransformSpace, DirectionsIgnoreScaleMagnitudes)
{
    std::vector<Transform*> t = Pair(Vector3f(5, 5, 5), Quaternionf::identity, Vector3f(-3, 1, 1));
    // Of the scale -3 just the sign counts: the direction is flipped along x but keeps length 1
    // and does not grow to 3. The parent's position has no influence either.
    const Vector3f direction = t[1]->TransformDirection(Vector3f(1, 0, 0));
    EXPECT_TRUE(Near(direction, Vector3f(-1, 0, 0)));
    EXPECT_FLOAT_EQ(Magnitude(direction), 1.0f);
}

TEST_F(TransformSpace, FlatScaleInvertsToZero)
{
    std::vector<Transform*> t = LoadTree({{"flat", -1}}, false);
    // Inverting a scale of 0 would mean dividing by zero. The flat axis has to come out as exactly
    // 0 for any x, here 3 and -7, and the other axes must stay finite.
    t[0]->SetLocalScaleAndNotify(Vector3f(0, 1, 1));
    for (const Vector3f& point : {Vector3f(3, 4, 5), Vector3f(-7, 0, 1)})
    {
        const Vector3f local = t[0]->InverseTransformPoint(point);
        EXPECT_EQ(local.x, 0.0f);
        EXPECT_TRUE(std::isfinite(local.y) && std::isfinite(local.z));
    }
    // The inverse matrix follows the same rule, since an infinite element would spread to each
    // point multiplied with it.
    const Matrix4x4f inverse = t[0]->GetWorldToLocalMatrix();
    for (float value : inverse.m_Data)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(TransformSpace, LossyScaleCombinesTheLevels)
{
    std::vector<Transform*> t = Pair(Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(3, 1, 1));
    t[1]->SetLocalScaleAndNotify(Vector3f(1, 2, 1));
    // Without rotations the levels multiply axis by axis: (3 * 1, 1 * 2, 1 * 1).
    EXPECT_TRUE(Near(t[1]->GetWorldScaleLossy(), Vector3f(3, 2, 1)));
}

TEST_F(TransformSpace, ScaleClassification)
{
    // 0 is unit scale, 1 uniform and 2 non-uniform, and 4 is added for an odd number of negative
    // axes. The tolerance lies between 1.00005, which still counts as 1, and 1.0002, which does
    // not. Two negative axes cancel out, so (-1, -1, 1) gives 2. Negative zero counts as a
    // negative axis, and (-1, -1, -1) is non-uniform although its axes are equal.
    const struct
    {
        Vector3f scale;
        uint32_t type;
    } cases[] = {
        {Vector3f(1.00005f, 1.00005f, 1.00005f), 0},
        {Vector3f(1, 1, 1), 0},
        {Vector3f(2, 2, 2), 1},
        {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},
        {Vector3f(-1, -1, 1), 2},
        {Vector3f(-1, -1, -1), 6},
        {Vector3f(-0.0f, 1, 1), 6},
        {Vector3f(1, 1, 1.0002f), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTransformScale(c.scale), c.type) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST_F(TransformSpace, WorldTypeCombinesTheChain)
{
    // The types are not simply joined bit by bit. A non-uniform level replaces the uniform type,
    // so 1 and 2 give 2 and not 3. Two mirrored levels, each of type 6, cancel their mirrors and
    // give 2, while a uniform child under a mirrored parent stays 6.
    const struct
    {
        Vector3f parent;
        Vector3f child;
        uint32_t type;
    } cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0},  {Vector3f(2, 2, 2), Vector3f(1, 1, 1), 1},
        {Vector3f(2, 2, 2), Vector3f(1, 3, 1), 2},  {Vector3f(-1, 1, 1), Vector3f(1, 1, -1), 2},
        {Vector3f(-1, 1, 1), Vector3f(2, 2, 2), 6},
    };
    for (const auto& c : cases)
    {
        std::vector<Transform*> t = Pair(Vector3f(0, 0, 0), Quaternionf::identity, c.parent);
        t[1]->SetLocalScaleAndNotify(c.child);
        EXPECT_EQ(t[1]->GetWorldTransformType(), c.type);
    }
}

TEST_F(TransformSpace, MatricesAndConversionsAgreeOverAChain)
{
    std::vector<Transform*> t = LoadTree({{"a", -1}, {"b", 0}, {"c", 1}}, false);
    // Turned levels with unequal scales bring shear into the chain, which makes the order of the
    // levels matter in both directions.
    t[0]->SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, -0.4f, 0.5f)), Vector3f(2, 1, 0.5f));
    t[1]->SetLocalTRS(Vector3f(-1, 0, 2), EulerToQuaternion(Vector3f(1.1f, 0.2f, -0.7f)), Vector3f(1, 3, 1));
    t[2]->SetLocalTRS(Vector3f(0, 1, -1), EulerToQuaternion(Vector3f(-0.2f, 0.9f, 0.1f)), Vector3f(0.5f, 0.5f, 2));
    Transform& c = *t[2];

    const Matrix4x4f localToWorld = c.GetLocalToWorldMatrix();
    // Multiply is called on a copy, because localToWorld is needed again for the points below.
    Matrix4x4f product = localToWorld;
    EXPECT_TRUE(NearIdentity(product.Multiply(c.GetWorldToLocalMatrix())));
    const Matrix4x4f noScale = c.GetLocalToWorldMatrixNoScale();
    Matrix4x4f noScaleProduct = noScale;
    EXPECT_TRUE(NearIdentity(noScaleProduct.Multiply(c.GetWorldToLocalMatrixNoScale())));
    // The matrix without scale drops it from the axes but not from the origin: the position is
    // still the one that the scaled parents produce.
    EXPECT_TRUE(Near(noScale.GetPosition(), c.GetPosition()));

    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, -2, 3), Vector3f(0.5f, 4, -1)})
    {
        const Vector3f world = c.TransformPoint(p);
        EXPECT_TRUE(Near(world, localToWorld.MultiplyPoint3(p), 1e-4f));
        EXPECT_TRUE(Near(c.InverseTransformPoint(world), p, 1e-4f));
        // A vector has no position, so it is carried to world space without the translation and
        // must come back unchanged.
        EXPECT_TRUE(Near(c.InverseTransformVector(localToWorld.MultiplyVector3(p)), p, 1e-4f));
    }
    EXPECT_TRUE(Near(c.GetPosition(), localToWorld.GetPosition()));

    Vector3f position;
    Quaternionf rotation;
    c.GetPositionAndRotation(position, rotation);
    EXPECT_EQ(position, c.GetPosition());
    EXPECT_TRUE(Near(rotation, c.GetRotation()));
}

TEST_F(TransformSpace, TheWorldMatrixIsTheLevelsTRSMatricesMultipliedBitForBit)
{
    // Saved frames and replays hash what is drawn with these matrices: the
    // composition must give the very bits of the general product.
    struct Level
    {
        Vector3f position;
        Vector3f angles;
        Vector3f scale;
    };
    // The levels include mirrored axes and one scale of 0, so the exact match is asked for in
    // those cases too.
    const Level levels[] = {
        {Vector3f(1, 2, 3), Vector3f(0.3f, -0.4f, 0.5f), Vector3f(2, 1, 0.5f)},
        {Vector3f(-1, 0, 2), Vector3f(1.1f, 0.2f, -0.7f), Vector3f(-1, 3, 1)},
        {Vector3f(0, 1, -1), Vector3f(-0.2f, 0.9f, 0.1f), Vector3f(0.5f, 0, -2)},
    };
    std::vector<Transform*> t = LoadTree({{"a", -1}, {"b", 0}, {"c", 1}}, false);
    Matrix4x4f local[3];
    for (int i = 0; i < 3; ++i)
    {
        Transform& level = *t[size_t(i)];
        level.SetLocalTRS(levels[i].position, EulerToQuaternion(levels[i].angles), levels[i].scale);
        // The matrix is built from the values read back from the transform, so both sides start
        // from the same floats.
        local[i].SetTRS(level.GetLocalPosition(), level.GetLocalRotation(), level.GetLocalScale());
        // From the element up: each parent's matrix times the product so far.
        Matrix4x4f expected = local[i];
        // Float products depend on how they are grouped. For the third level this computes
        // local[0] * (local[1] * local[2]); grouping the first two together could differ in the
        // last bits.
        for (int parent = i - 1; parent >= 0; --parent)
        {
            // The copy keeps local[parent] intact, as local[0] is used for the second level and
            // again for the third.
            Matrix4x4f product = local[parent];
            expected = product.Multiply(expected);
        }
        const Matrix4x4f actual = level.GetLocalToWorldMatrix();
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(expected[e], actual[e]) << "level " << i << ", element " << e;
    }
}

TEST_F(TransformSpace, WorldSettersHoldTheirValues)
{
    std::vector<Transform*> t =
        Pair(Vector3f(1, -1, 2), EulerToQuaternion(Vector3f(0.2f, 0.4f, -0.3f)), Vector3f(2, 2, 2));
    Transform& child = *t[1];
    const Vector3f position(3, 1, -2);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(-0.5f, 0.1f, 0.8f));
    child.SetPosition(position);
    EXPECT_TRUE(Near(child.GetPosition(), position, 1e-4f));
    child.SetRotation(rotation);
    EXPECT_TRUE(Near(child.GetRotation(), rotation));
    // Turning a transform must not move it, so the position set before is checked again.
    EXPECT_TRUE(Near(child.GetPosition(), position, 1e-4f));

    // New values are used for the combined setter, so its checks cannot pass on what the single
    // setters left behind. The last setter goes back to the first pair for the same reason.
    const Vector3f position2(-4, 0, 1);
    const Quaternionf rotation2 = EulerToQuaternion(Vector3f(0.7f, -0.6f, 0.2f));
    child.SetPositionAndRotation(position2, rotation2);
    EXPECT_TRUE(Near(child.GetPosition(), position2, 1e-4f));
    EXPECT_TRUE(Near(child.GetRotation(), rotation2));
    child.SetPositionAndRotationWithoutNotification(position, rotation);
    EXPECT_TRUE(Near(child.GetPosition(), position, 1e-4f));
    EXPECT_TRUE(Near(child.GetRotation(), rotation));
}

TEST_F(TransformSpace, ReparentingKeepsTheWorldPlacement)
{
    // The second case shows the effect on the local scale: under a parent scaled by 2, a world
    // scale of (1, 3, 2) needs a local scale of (0.5, 1.5, 1).
    const struct
    {
        const char* name;
        Quaternionf childRotation;
        Vector3f childScale;
        Quaternionf newParentRotation;
        Vector3f newParentScale;
    } cases[] = {
        // The local scale keeps its axes when the transform is turned.
        {"turned, stretched", AboutZ(kHalfPi), Vector3f(1, 2, 1), Quaternionf::identity, Vector3f(1, 1, 1)},
        {"under a turned parent", EulerToQuaternion(Vector3f(0.4f, 0.3f, 0.2f)), Vector3f(1, 3, 2),
         EulerToQuaternion(Vector3f(-0.1f, 0.6f, 0.3f)), Vector3f(2, 2, 2)},
        {"under a mirrored parent", EulerToQuaternion(Vector3f(0.2f, 0.1f, 0.5f)), Vector3f(1, 1, 1),
         Quaternionf::identity, Vector3f(-1, 1, 1)},
    };
    for (const auto& c : cases)
    {
        // The two transforms are loaded as separate trees, so the move takes one from its own
        // hierarchy into another.
        std::vector<Transform*> moved = LoadTree({{"moved", -1}}, false);
        std::vector<Transform*> parent = LoadTree({{"parent", -1}}, false);
        moved[0]->SetLocalTRS(Vector3f(1, 2, 3), c.childRotation, c.childScale);
        parent[0]->SetLocalTRS(Vector3f(-2, 0, 1), c.newParentRotation, c.newParentScale);
        // The world values have to be taken before the move, as they are what SetParent is asked
        // to keep.
        const Vector3f position = moved[0]->GetPosition();
        const Quaternionf rotation = moved[0]->GetRotation();
        const Vector3f scale = moved[0]->GetWorldScaleLossy();

        ASSERT_TRUE(moved[0]->SetParent(parent[0], true)) << c.name;
        EXPECT_TRUE(Near(moved[0]->GetPosition(), position, 1e-4f)) << c.name;
        EXPECT_TRUE(Near(moved[0]->GetRotation(), rotation)) << c.name;
        EXPECT_TRUE(Near(moved[0]->GetWorldScaleLossy(), scale, 1e-4f)) << c.name;

        ASSERT_TRUE(moved[0]->SetParent(nullptr, true)) << c.name;
        EXPECT_TRUE(Near(moved[0]->GetPosition(), position, 1e-4f)) << c.name;
        // At the root, local and world scale are the same thing, so the trip there and back must
        // end at the scale the case started with.
        EXPECT_TRUE(Near(moved[0]->GetLocalScale(), c.childScale, 1e-4f)) << c.name;
    }
}

TEST_F(TransformSpace, SettersMarkTheInterestedSystemsOfTheSubtree)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemID positions = dispatch.RegisterSystem(kTransformChangePosition);
    TransformChangeSystemID rotations = dispatch.RegisterSystem(kTransformChangeRotation);
    TransformChangeSystemID scales = dispatch.RegisterSystem(kTransformChangeScale);
    // A system's ID is its bit number in the change masks.
    const uint32_t p = 1u << positions, r = 1u << rotations, s = 1u << scales;

    // Moving marks p, turning marks p and r, and scaling marks all three. Setters that take
    // several values mark by what really changes: SetPositionAndRotation with the identity, which
    // the transform already has, gives p alone, and with AboutZ(1) it gives p and r.
    const struct
    {
        const char* name;
        std::function<void(Transform&)> set;
        uint32_t marked;
    } cases[] = {
        {"position", [](Transform& t) { t.SetLocalPositionAndNotify(Vector3f(1, 0, 0)); }, p},
        {"rotation", [](Transform& t) { t.SetLocalRotationAndNotify(AboutZ(1)); }, p | r},
        {"scale", [](Transform& t) { t.SetLocalScaleAndNotify(Vector3f(2, 1, 1)); }, p | r | s},
        {"marking only", [](Transform& t) { t.SetLocalScale(Vector3f(2, 1, 1)); }, p | r | s},
        {"world both", [](Transform& t) { t.SetPositionAndRotation(Vector3f(1, 1, 1), Quaternionf::identity); }, p},
        {"world both, turned", [](Transform& t) { t.SetPositionAndRotation(Vector3f(1, 1, 1), AboutZ(1)); }, p | r},
        {"world position", [](Transform& t) { t.SetPosition(Vector3f(1, 1, 1)); }, p},
        {"world rotation", [](Transform& t) { t.SetRotation(AboutZ(1)); }, p | r},
        {"all three, moved",
         [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf::identity, Vector3f(1, 1, 1)); }, p},
        {"all three, turned", [](Transform& t) { t.SetLocalTRS(Vector3f(0, 0, 0), AboutZ(1), Vector3f(1, 1, 1)); },
         p | r},
        {"all three, scaled",
         [](Transform& t) { t.SetLocalTRS(Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(2, 1, 1)); }, p | r | s},
    };
    for (const auto& c : cases)
    {
        // A new tree for each case keeps the marks of one setter from showing up in the next.
        std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}, {"b", 1}}, false);
        TransformHierarchy& h = *t[0]->GetHierarchy();
        for (int element = 0; element < 3; ++element)
            for (TransformChangeSystemID system : {positions, rotations, scales})
                dispatch.SetSystemInterested(h, element, system, element != 0 || system != positions);
        c.set(*t[1]);
        // The mask limits the checks to the systems registered here, since the same words also
        // hold bits of others.
        const uint32_t mine = p | r | s;
        // The change is made on the middle element. The root above it is interested in rotations
        // and scales and still stays unmarked, while the element below gets the same marks as the
        // changed one.
        EXPECT_EQ(h.changedSystems[0] & mine, 0u) << c.name;
        EXPECT_EQ(h.changedSystems[1] & mine, c.marked) << c.name;
        EXPECT_EQ(h.changedSystems[2] & mine, c.marked) << c.name;
        // The combined mask belongs to the whole hierarchy and gathers the marks of its elements.
        EXPECT_EQ(h.combinedChangedSystems & mine, c.marked) << c.name;
        EXPECT_NE(h.changedSystems[2] & GetChangedFlagSystemMask(), 0u) << c.name;
    }
    // The dispatch outlives this test, so the systems are taken out again and do not stay
    // registered for later tests.
    for (TransformChangeSystemID* system : {&positions, &rotations, &scales})
        dispatch.UnregisterSystem(*system);
}
} // namespace
