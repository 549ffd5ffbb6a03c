/*
 * Checks how the 2D physics settings and materials read stored fields, repair them and pass them
 * on. Most tests write one value through ReadField, which imitates loading a single field, and
 * then call the next stage by hand: CheckConsistency for the ranges, ApplySolverSettings for the
 * solver, AfterLoad for the world. The solver values live in the global s2_solverSettings, so they
 * reflect a change only once they have been applied. Layer queries, old field names and contact
 * purging are covered as well.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Every ordered comparison with NaN is false, so a clamp built on comparisons alone may miss it.
// The cases using it prove that it is handled.
const float kSettingsNaN = std::numeric_limits<float>::quiet_NaN();

// One stored field, under the settings' class version.
template <class T> void ReadField(Object& object, const char* name, T value)
{
    // The 3 is the class version that the field order test expects in the type tree; the two must
    // change together.
    ReadStoredField(object, name, value, 3);
}

// The names of the root's direct fields, in order.
std::vector<std::string> FieldNames(Object& object)
{
    std::vector<std::string> names;
    // Direct fields are indented by exactly two spaces, deeper ones by more, and the root by none.
    // The size test comes first so that index 2 exists.
    for (const std::string& line : DescribeTypeTree(object))
        if (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ')
            names.push_back(line.substr(2, line.find(':') - 2));
    return names;
}

using Physics2DSettingsTest = Physics2DTest;

// Compares names and order together, so adding, removing, renaming or moving a direct field fails
// here until the list is updated.
TEST_F(Physics2DSettingsTest, TheSerializedFieldsComeInTheirOrder)
{
    const std::vector<std::string> expected = {"m_Gravity",
                                               "m_DefaultMaterial",
                                               "m_VelocityIterations",
                                               "m_PositionIterations",
                                               "m_VelocityThreshold",
                                               "m_MaxLinearCorrection",
                                               "m_MaxAngularCorrection",
                                               "m_MaxTranslationSpeed",
                                               "m_MaxRotationSpeed",
                                               "m_BaumgarteScale",
                                               "m_BaumgarteTimeOfImpactScale",
                                               "m_TimeToSleep",
                                               "m_LinearSleepTolerance",
                                               "m_AngularSleepTolerance",
                                               "m_DefaultContactOffset",
                                               "m_AutoSimulation",
                                               "m_QueriesHitTriggers",
                                               "m_QueriesStartInColliders",
                                               "m_ChangeStopsCallbacks",
                                               "m_CallbacksOnDisable",
                                               "m_LayerCollisionMatrix"};
    EXPECT_EQ(FieldNames(*settings), expected);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    settings->VirtualTransfer(builder);
    EXPECT_EQ(tree.Root().Node().m_Version, 3);
}

// One stored value and what should be left of it after the repair.
struct ClampCase
{
    const char* field;
    float stored;
    float expected;
};

class Physics2DSettingsClamp : public Physics2DTest, public testing::WithParamInterface<ClampCase>
{
};

// Each tolerance as ApplySolverSettings hands it on (before the degree conversion).
float StoredTolerance(const char* field)
{
    const s2SolverSettings& s = s2_solverSettings;
    const std::string name(field);
    if (name == "m_DefaultContactOffset")
        return s.polygonRadius;
    if (name == "m_VelocityThreshold")
        return s.velocityThreshold;
    // The solver keeps radians, so the value is turned back into the degrees in which the field is
    // stored: 6.2831855 / 0.017453292 gives 360.
    if (name == "m_MaxRotationSpeed")
        return s.maxRotation / 0.017453292f;
    if (name == "m_TimeToSleep")
        return s.timeToSleep;
    if (name == "m_BaumgarteScale")
        return s.baumgarte;
    // Reached for a field without a mapping above. The expected values are all positive, so such a
    // case fails instead of passing by accident.
    return -1.0f;
}

// The order matters: the value is read, then clamped, then applied, and only after that does
// StoredTolerance see it.
TEST_P(Physics2DSettingsClamp, CheckConsistencyKeepsTolerancesInRange)
{
    const ClampCase& c = GetParam();
    ReadField(*settings, c.field, c.stored);
    settings->CheckConsistency();
    settings->ApplySolverSettings();
    // The tolerance scales with the expected value, which runs from 1e-4 to 1e6. For 360 it is
    // 0.0036, enough for the rounding of the trip through radians.
    EXPECT_NEAR(StoredTolerance(c.field), c.expected, c.expected * 1e-5f);
}

// Values outside the range move to the nearest bound: an offset of 5 becomes 1, and 0 becomes
// 1e-4. NaN has no nearest bound and gives the default, 0.01 for the offset. The last case lies in
// range and must stay as it is.
INSTANTIATE_TEST_SUITE_P(
    Fields, Physics2DSettingsClamp,
    testing::Values(ClampCase{"m_DefaultContactOffset", 5.0f, 1.0f}, ClampCase{"m_DefaultContactOffset", 0.0f, 1e-4f},
                    ClampCase{"m_DefaultContactOffset", kSettingsNaN, 0.01f},
                    ClampCase{"m_VelocityThreshold", 2e6f, 1e6f}, ClampCase{"m_VelocityThreshold", kSettingsNaN, 1.0f},
                    ClampCase{"m_MaxRotationSpeed", kSettingsNaN, 360.0f}, ClampCase{"m_TimeToSleep", -3.0f, 1e-4f},
                    ClampCase{"m_BaumgarteScale", 0.5f, 0.5f}));

TEST_F(Physics2DSettingsTest, CheckConsistencyRepairsIterationsAndGravity)
{
    ReadField(*settings, "m_VelocityIterations", int32_t(0));
    ReadField(*settings, "m_PositionIterations", int32_t(-4));
    // One NaN component discards the whole vector: the valid y of 1 is dropped too, and gravity
    // becomes (0, 0).
    ReadField(*settings, "m_Gravity", Vector2f(kSettingsNaN, 1.0f));
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_EQ(settings->GetPositionIterations(), 1);
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, 0.0f));
}

// Reset is the only call made, so it has to apply the defaults to the solver itself. Converted
// angles are compared with a few rounding steps to spare, values passed straight through exactly.
TEST_F(Physics2DSettingsTest, ApplySolverSettingsConvertsDegreesAndSquares)
{
    settings->Reset();
    const s2SolverSettings& s = s2_solverSettings;
    EXPECT_FLOAT_EQ(s.maxRotation, 6.2831855f);
    EXPECT_FLOAT_EQ(s.maxRotationSquared, 6.2831855f * 6.2831855f);
    EXPECT_FLOAT_EQ(s.maxAngularCorrection, 8.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(s.angularSleepTolerance, 2.0f * 0.017453292f);
    EXPECT_EQ(s.maxTranslation, 100.0f);
    EXPECT_EQ(s.maxTranslationSquared, 10000.0f);
    EXPECT_EQ(s.polygonRadius, 0.01f);
    EXPECT_EQ(s.velocityThreshold, 1.0f);
    EXPECT_EQ(s.maxLinearCorrection, 0.2f);
    EXPECT_EQ(s.baumgarte, 0.2f);
    EXPECT_EQ(s.toiBaumgarte, 0.75f);
    EXPECT_EQ(s.timeToSleep, 0.5f);
    EXPECT_EQ(s.linearSleepTolerance, 0.01f);
}

TEST_F(Physics2DSettingsTest, LayerQueries)
{
    for (int32_t a = 0; a < 32; ++a)
        for (int32_t b = 0; b < 32; ++b)
            ASSERT_FALSE(settings->GetIgnoreLayerCollision(a, b)) << a << " " << b;
    // The mask is 0xFFFFFFDF, with only bit 5 clear. A clear bit means that the pair is ignored,
    // so layer 3 ignores 5 but still meets 4.
    settings->SetLayerCollisionMask(3, ~(1u << 5));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 4));

    // Covers a bad second layer, a negative first one, and 32, the first number past the end. Each
    // query must answer false and report one error.
    for (auto pair : {std::pair<int32_t, int32_t>{3, 40}, {-1, 2}, {32, 0}})
    {
        reports.clear();
        EXPECT_FALSE(settings->GetIgnoreLayerCollision(pair.first, pair.second));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
        // The mode is a set of flags, so only the error bit is tested and others may be set.
        EXPECT_EQ(reports[0].mode & kLogModeError, kLogModeError);
    }
}

TEST_F(Physics2DSettingsTest, AStoredMatrixOfAnotherLengthIsPaddedOrCutAndReportedOnce)
{
    for (size_t length : {size_t(0), size_t(3), size_t(32), size_t(40)})
    {
        SCOPED_TRACE(length);
        // Stored rows are zero and padding is all ones, so each row shows where it came from. With
        // length 3, rows 0 to 2 read 0 and rows 3 to 31 read 0xFFFFFFFF; with 40, the first 32 are
        // kept.
        std::vector<uint32_t> stored(length, 0u);
        reports.clear();
        ReadField(*settings, "m_LayerCollisionMatrix", stored);
        const dynamic_array<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(matrix[i], i < length ? 0u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(reports.size(), length == 32 ? 0u : 1u);
    }
}

TEST_F(Physics2DSettingsTest, OnlyANonZeroGravityWakesTheBodiesItActsOn)
{
    struct Sleeper
    {
        Rigidbody2D* body;
        bool wakesOnGravity;
    };
    Rigidbody2D& plain = MakeBody("plain");
    Rigidbody2D& weightless = MakeBody("weightless");
    weightless.SetGravityScale(0.0f);
    Rigidbody2D& kinematic = MakeBody("kinematic");
    kinematic.SetBodyType(kRigidbodyKinematic);
    const Sleeper sleepers[] = {{&plain, true}, {&weightless, false}, {&kinematic, false}};

    // Both vectors have a y of zero, so testing x alone tells below whether there is any gravity.
    for (const Vector2f gravity : {Vector2f(0.0f, 0.0f), Vector2f(0.5f, 0.0f)})
    {
        // Put to sleep again in each round, as the state left by the round before would otherwise
        // decide the result.
        for (const Sleeper& s : sleepers)
            s.body->Sleep();
        ReadField(*settings, "m_Gravity", gravity);
        settings->AfterLoad(0);
        EXPECT_EQ(world->GetGravity().x, gravity.x);
        for (const Sleeper& s : sleepers)
            EXPECT_EQ(s.body->GetBody()->IsAwake(), gravity.x != 0.0f && s.wakesOnGravity) << s.body->GetName();
    }
}

struct RenamedCase
{
    const char* oldName;
    bool stored;
    bool (Physics2DSettings::*getter)() const;
};

TEST_F(Physics2DSettingsTest, OlderDataIsReadThroughTheFourOldNames)
{
    const RenamedCase cases[] = {
        {"m_DeleteStopsCallbacks", true, &Physics2DSettings::GetChangeStopsCallbacks},
        {"m_RaycastsHitTriggers", false, &Physics2DSettings::GetQueriesHitTriggers},
        {"m_RaycastsStartInColliders", false, &Physics2DSettings::GetQueriesStartInColliders},
    };
    for (const RenamedCase& c : cases)
    {
        SCOPED_TRACE(c.oldName);
        settings->Reset();
        // The value after Reset must differ from the stored one. If they were equal, an old name
        // that is ignored would still pass.
        EXPECT_NE((settings->*c.getter)(), c.stored);
        ReadField(*settings, c.oldName, c.stored);
        EXPECT_EQ((settings->*c.getter)(), c.stored);
    }
    // The fourth old name holds a float and so doesn't fit the table of bool getters. Its 0.05
    // differs from the default of 0.01 for the same reason as above.
    ReadField(*settings, "m_MinPenetrationForPenalty", 0.05f);
    EXPECT_EQ(settings->GetDefaultContactOffset(), 0.05f);
}

TEST_F(Physics2DSettingsTest, ContactsArePurgedOnlyWhileTheGameIsNotRunning)
{
    s2Body* a = MakeBody("a").GetBody();
    s2Body* b = MakeBody("b", Vector3f(0.5f, 0.0f, 0.0f)).GetBody();
    s2CircleShape circle;
    // Circles of radius 0.5 overlap while their centres are less than 1.0 apart, so placing b at x
    // 0.5 yields one contact after a step.
    circle.m_radius = 0.5f;
    s2FixtureDef def;
    def.shape = &circle;
    a->CreateFixture(&def, true);
    b->CreateFixture(&def, true);
    Step();
    ASSERT_EQ(world->GetContactCount(), 1);
    // The player always runs its game world.
    ASSERT_TRUE(IsGamePlaying());
    // With the game playing, the purge must leave the contact in place.
    PurgeContactsWhenIdle();
    EXPECT_EQ(world->GetContactCount(), 1);
}

struct MaterialCase
{
    float friction;
    float bounciness;
    float expectedFriction;
    float expectedBounciness;
};

class PhysicsMaterial2DClamp : public Physics2DTest, public testing::WithParamInterface<MaterialCase>
{
};

TEST_P(PhysicsMaterial2DClamp, CheckConsistencyKeepsBothInRange)
{
    const MaterialCase& c = GetParam();
    PhysicsMaterial2D* material = NewTestObject<PhysicsMaterial2D>();
    material->Reset();
    // Confirms the defaults first, because the NaN case expects to fall back to exactly these two
    // values.
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
    ReadField(*material, "friction", c.friction);
    ReadField(*material, "bounciness", c.bounciness);
    material->CheckConsistency();
    EXPECT_EQ(material->GetFriction(), c.expectedFriction);
    EXPECT_EQ(material->GetBounciness(), c.expectedBounciness);
    DestroySingleObject(material);
}

// The first pair is in range and unchanged. In the second, friction -1 rises to 0 and bounciness
// 2e5 drops to 1e5. In the third, NaN gives the defaults 0.4 and 0.
INSTANTIATE_TEST_SUITE_P(Values, PhysicsMaterial2DClamp,
                         testing::Values(MaterialCase{0.7f, 0.3f, 0.7f, 0.3f}, MaterialCase{-1.0f, 2e5f, 0.0f, 1e5f},
                                         MaterialCase{kSettingsNaN, kSettingsNaN, 0.4f, 0.0f}));
} // namespace
