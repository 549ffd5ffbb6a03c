#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>

using namespace physicskit;

namespace
{
class PhysicsManagerTest : public PhysicsWorldTest
{
};

// Exact comparison is used for values a float holds exactly, such as 0 and 2, and a tolerant one
// for values like 0.005. The simulation state is not looked at here, so callers check it
// themselves.
void ExpectDefaults(const PhysicsManager& manager)
{
    EXPECT_EQ(0.0f, manager.m_Gravity.x);
    EXPECT_FLOAT_EQ(-9.81f, manager.m_Gravity.y);
    EXPECT_EQ(0.0f, manager.m_Gravity.z);
    EXPECT_FLOAT_EQ(0.005f, manager.m_SleepThreshold);
    EXPECT_FLOAT_EQ(0.01f, manager.m_DefaultContactOffset);
    EXPECT_EQ(2.0f, manager.m_BounceThreshold);
    EXPECT_TRUE(manager.m_QueriesHitTriggers);
    EXPECT_FALSE(manager.m_EnableAdaptiveForce);
    EXPECT_TRUE(manager.m_DefaultMaterial.IsNull());
    EXPECT_EQ(6, manager.m_DefaultSolverIterations);
    EXPECT_EQ(1, manager.m_DefaultSolverVelocityIterations);
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks below
    // are skipped while the caller goes on.
    ASSERT_EQ(32u, manager.m_LayerCollisionMatrix.size());
    // A set bit means the two layers collide, so full rows mean that no pair is ignored.
    for (uint32_t row : manager.m_LayerCollisionMatrix)
        EXPECT_EQ(0xFFFFFFFFu, row);
    EXPECT_TRUE(manager.m_EnablePCM);
    EXPECT_FALSE(manager.m_QueriesHitBackfaces);
    EXPECT_TRUE(manager.m_AutoSimulation);
}

// Gives each field a value other than its default, so that one which a reset or a reader forgets
// shows up. The matrix is filled in place and keeps the length it has.
void FillNonDefaults(PhysicsManager& manager)
{
    manager.m_Gravity = Vector3f(1.0f, 2.0f, 3.0f);
    manager.m_SleepThreshold = 0.5f;
    manager.m_DefaultContactOffset = 0.2f;
    manager.m_BounceThreshold = 7.0f;
    manager.m_QueriesHitTriggers = false;
    manager.m_EnableAdaptiveForce = true;
    // A bare ID with no object made for it. Tests that need a material that resolves must set the
    // reference again after this call.
    manager.m_DefaultMaterial = PPtr<PhysicMaterial>(1234);
    manager.m_DefaultSolverIterations = 20;
    manager.m_DefaultSolverVelocityIterations = 9;
    // Gives each row its own value, so swapped or shifted rows are noticed: row 0 is 0x01010101
    // and row 31 is 32 times that, 0x20202020, which still fits in 32 bits.
    for (size_t i = 0; i < manager.m_LayerCollisionMatrix.size(); ++i)
        manager.m_LayerCollisionMatrix[i] = static_cast<uint32_t>(0x01010101u * (i + 1));
    manager.m_EnablePCM = false;
    manager.m_QueriesHitBackfaces = true;
    manager.m_AutoSimulation = false;
    // These last three are running state and not stored settings: they are missing from the type
    // tree's field list below. They are set so that Reset can be seen to clear them.
    manager.m_InSimulation = true;
    manager.m_LastSimulationTime = 3.0;
    manager.m_LastSimulationLength = 0.25f;
}

TEST_F(PhysicsManagerTest, ConstructionGivesTheDefaultsAndTakesTheKitsEvents)
{
    PhysicsManager* manager = MakeManager();
    ExpectDefaults(*manager);
    EXPECT_TRUE(manager->m_TransformMessageEnabled);
    EXPECT_FALSE(manager->m_InSimulation);
    // The scene holds a pointer to the callback base, whose address can differ from the manager's
    // own. The cast compares base with base.
    EXPECT_EQ(static_cast<PxSimulationEventCallback*>(manager), GetPhysicsScene()->getSimulationEventCallback());
    // Without a default material the kit's first one gets the reset values.
    PxMaterial* first = KitMaterial(0);
    EXPECT_FLOAT_EQ(0.6f, first->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.6f, first->getStaticFriction());
    EXPECT_EQ(0.0f, first->getRestitution());

    dynamic_array<const TypeRecord*> colliders(kMemTempAlloc);
    // The registry's own search is the yardstick. The manager's index table must match it in
    // length and in order, since the loop compares position by position.
    GetTypeRegistry().FindAllDerivedTypes(&TypeRecords::Collider, colliders, 1);
    ASSERT_EQ(colliders.size(), manager->GetColliderTypeIndices().size());
    for (size_t i = 0; i < colliders.size(); ++i)
    {
        EXPECT_FALSE(colliders[i]->isAbstract);
        EXPECT_EQ(static_cast<int32_t>(colliders[i]->runtimeTypeIndex), manager->GetColliderTypeIndices()[i]);
    }

    // Destroying the manager takes it off the scene.
    DestroySingleObject(manager);
    // Emptied by hand, because the manager was destroyed here and not left to the fixture.
    m_Made.clear();
    EXPECT_EQ(nullptr, GetPhysicsScene()->getSimulationEventCallback());
}

TEST_F(PhysicsManagerTest, ResetRestoresTheDefaultsAndTheKitsFirstMaterial)
{
    PhysicsManager* manager = MakeManager();
    PhysicMaterial* material = MakeMaterial(0.1f, 0.2f, 0.3f);
    // First gets 0.1 into the kit's material. Without this the 0.6 expected after Reset would
    // already be there and would prove nothing.
    manager->m_DefaultMaterial = material;
    material->AfterLoad(0);
    EXPECT_FLOAT_EQ(0.1f, KitMaterial(0)->getDynamicFriction());
    FillNonDefaults(*manager);
    // FillNonDefaults has just replaced the reference with a bare ID, so the real material is put
    // back to give Reset a live default to drop.
    manager->m_DefaultMaterial = material;
    manager->Reset();
    ExpectDefaults(*manager);
    EXPECT_FALSE(manager->m_InSimulation);
    EXPECT_EQ(0.0, manager->m_LastSimulationTime);
    EXPECT_EQ(0.0f, manager->m_LastSimulationLength);
    EXPECT_EQ(nullptr, manager->GetDefaultMaterial());
    EXPECT_FLOAT_EQ(0.6f, KitMaterial(0)->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.6f, KitMaterial(0)->getStaticFriction());
    EXPECT_EQ(0.0f, KitMaterial(0)->getRestitution());
}

TEST_F(PhysicsManagerTest, AfterLoadPushesGravityAndBounceThreshold)
{
    PhysicsManager* manager = MakeManager();
    manager->m_Gravity = Vector3f(0.5f, -3.0f, 2.0f);
    manager->m_BounceThreshold = 4.5f;
    // The material's own AfterLoad is not called in this test, so the friction values seen in the
    // kit below must come from the manager's AfterLoad.
    PhysicMaterial* material = MakeMaterial(0.25f, 0.35f, 0.45f);
    manager->m_DefaultMaterial = material;
    manager->AfterLoad(0);
    const PxVec3 gravity = GetPhysicsScene()->getGravity();
    EXPECT_EQ(0.5f, gravity.x);
    EXPECT_EQ(-3.0f, gravity.y);
    EXPECT_EQ(2.0f, gravity.z);
    EXPECT_EQ(4.5f, GetPhysicsScene()->getBounceThresholdVelocity());
    EXPECT_EQ(material, manager->GetDefaultMaterial());
    EXPECT_FLOAT_EQ(0.25f, KitMaterial(0)->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.35f, KitMaterial(0)->getStaticFriction());
    EXPECT_FLOAT_EQ(0.45f, KitMaterial(0)->getRestitution());
}

TEST_F(PhysicsManagerTest, AManagerOutsideItsSlotLeavesTheKitsFirstMaterial)
{
    // Made with Make and not with MakeManager, which is the difference under test. The same
    // AfterLoad that copies 0.25 into the kit in the test above must leave 0.6 here, so a second
    // manager cannot change the shared material.
    PhysicsManager* manager = Make<PhysicsManager>();
    PhysicMaterial* material = MakeMaterial(0.25f, 0.35f, 0.45f);
    manager->m_DefaultMaterial = material;
    manager->AfterLoad(0);
    EXPECT_FLOAT_EQ(0.6f, KitMaterial(0)->getDynamicFriction());
}

TEST_F(PhysicsManagerTest, ADefaultMaterialThatIsGoneGivesNone)
{
    PhysicsManager* manager = MakeManager();
    // An ID that leads to no object. The reference itself is not null, so applying it has to
    // handle a failed lookup and fall back to the reset values.
    manager->m_DefaultMaterial = PPtr<PhysicMaterial>(-987654);
    manager->ApplyDefaultMaterial();
    EXPECT_EQ(nullptr, manager->GetDefaultMaterial());
    EXPECT_FLOAT_EQ(0.6f, KitMaterial(0)->getStaticFriction());
}

TEST_F(PhysicsManagerTest, TheStreamFormIsTheTablesOrderAndAlignment)
{
    PhysicsManager* manager = MakeManager();
    FillNonDefaults(*manager);
    // The bytes are built by hand and not read back through the manager, so a change of layout
    // fails even if writer and reader change together.
    Bytes expected;
    expected.F32(1.0f).F32(2.0f).F32(3.0f);
    // A reference outside any file is written as none.
    expected.U32(0).U64(0);
    expected.F32(7.0f).F32(0.5f).F32(0.2f);
    expected.U32(20).U32(9);
    // The four flags fill exactly four bytes, from offset 44 to 48. The alignment after the last
    // one therefore adds no padding, and the row count starts at 48. Adding or removing a flag
    // would change that.
    expected.U8(1).U8(0).U8(1).U8(0);
    // The row count comes before the rows.
    expected.U32(32);
    for (uint32_t i = 0; i < 32; ++i)
        expected.U32(0x01010101u * (i + 1));
    // The last flag has no alignment after it, so the data ends on this single byte: 48 + 4 + 128
    // + 1 = 181 bytes.
    expected.U8(0);
    // Drops the ID set by FillNonDefaults, so that the reference is none, as the twelve zero bytes
    // above expect.
    manager->m_DefaultMaterial = PPtr<PhysicMaterial>();
    EXPECT_EQ(expected.data, ToVector(WriteObjectFields(*manager)));

    const TypeTree tree = BuildTypeTree(*manager);
    EXPECT_EQ(3, tree.Root().Node().m_Version);
    const std::vector<std::string> expectedFields = {
        "m_Gravity: Vector3f",
        "m_DefaultMaterial: PPtr<PhysicMaterial>",
        "m_BounceThreshold: float",
        "m_SleepThreshold: float",
        "m_DefaultContactOffset: float",
        "m_DefaultSolverIterations: int",
        "m_DefaultSolverVelocityIterations: int",
        "m_QueriesHitBackfaces: bool",
        "m_QueriesHitTriggers: bool",
        "m_EnableAdaptiveForce: bool",
        "m_EnablePCM: bool (aligned)",
        "m_LayerCollisionMatrix: vector (aligned)",
        "m_AutoSimulation: bool",
    };
    // The whole list is compared at once, so an added, dropped, renamed or moved field fails. The
    // byte sequence above has to change along with it.
    EXPECT_EQ(expectedFields, RootChildren(tree));
    EXPECT_EQ("unsigned int", std::string(FindNode(tree, "m_LayerCollisionMatrix/Array/data").Type()));
}

TEST_F(PhysicsManagerTest, EveryReaderGivesBackWhatWasWritten)
{
    PhysicsManager* source = MakeManager();
    FillNonDefaults(*source);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A fresh target for each reader, so a value left by the previous one cannot hide a field
        // that this one skips.
        PhysicsManager* target = Make<PhysicsManager>();
        ReadAs(kind, *source, *target);
        EXPECT_EQ(source->m_Gravity.y, target->m_Gravity.y);
        // Compared by ID, since this test makes no object with that ID for the reference to
        // resolve to.
        EXPECT_EQ(1234, target->m_DefaultMaterial.GetInstanceID());
        EXPECT_EQ(7.0f, target->m_BounceThreshold);
        EXPECT_EQ(0.5f, target->m_SleepThreshold);
        EXPECT_FLOAT_EQ(0.2f, target->m_DefaultContactOffset);
        EXPECT_EQ(20, target->m_DefaultSolverIterations);
        EXPECT_EQ(9, target->m_DefaultSolverVelocityIterations);
        EXPECT_TRUE(target->m_QueriesHitBackfaces);
        EXPECT_FALSE(target->m_QueriesHitTriggers);
        EXPECT_TRUE(target->m_EnableAdaptiveForce);
        EXPECT_FALSE(target->m_EnablePCM);
        // The last row, 32 times 0x01010101. A reader that loses its place or stops early in the
        // array gets this one wrong.
        EXPECT_EQ(0x20202020u, target->m_LayerCollisionMatrix[31]);
        EXPECT_FALSE(target->m_AutoSimulation);
    }
}

// One stored number and the count expected after reading. The test stores it in both solver
// fields, so the two share one range.
struct SolverCase
{
    int32_t stored;
    int32_t read;
};

class PhysicsManagerSolverCountTest : public PhysicsWorldTest, public testing::WithParamInterface<SolverCase>
{
};

TEST_P(PhysicsManagerSolverCountTest, StoredCountsAreClampedIntoRange)
{
    PhysicsManager* manager = MakeManager();
    StoredManager stored;
    stored.solver = GetParam().stored;
    stored.velocity = GetParam().stored;
    ReadObjectConverted(*manager, stored);
    EXPECT_EQ(GetParam().read, manager->m_DefaultSolverIterations);
    EXPECT_EQ(GetParam().read, manager->m_DefaultSolverVelocityIterations);
}

// 1 and 255 are the ends of the range and stay as they are. 0 and -5 rise to 1, 1000 drops to 255,
// and 12 passes through.
INSTANTIATE_TEST_SUITE_P(Counts, PhysicsManagerSolverCountTest,
                         testing::Values(SolverCase{0, 1}, SolverCase{-5, 1}, SolverCase{1, 1}, SolverCase{12, 12},
                                         SolverCase{255, 255}, SolverCase{1000, 255}));

struct ContactOffsetCase
{
    float stored;
    float read;
    // When true, one error is expected and the manager stays at 0.01, the value it had before the
    // read.
    bool refused;
};

class PhysicsManagerContactOffsetTest : public PhysicsWorldTest, public testing::WithParamInterface<ContactOffsetCase>
{
};

TEST_P(PhysicsManagerContactOffsetTest, TheStoredOffsetGoesThroughItsSetter)
{
    PhysicsManager* manager = MakeManager();
    StoredManager stored;
    stored.contactOffset = GetParam().stored;
    // Opened after the manager is made, so the total count below covers the read alone. That count
    // also shows that a refused value brings no second message.
    LoggedEntries log;
    ReadObjectConverted(*manager, stored);
    EXPECT_FLOAT_EQ(GetParam().read, manager->GetDefaultContactOffset());
    EXPECT_EQ(GetParam().refused ? 1u : 0u, log.Count("The default contact offset must be greater than zero"));
    EXPECT_EQ(GetParam().refused ? 1u : 0u, log.Size());
}

// NaN is the case to watch: any ordered comparison with it is false, so a setter that tested for
// "zero or less" would let it through. It must ask for "greater than zero" and refuse the rest.
INSTANTIATE_TEST_SUITE_P(Offsets, PhysicsManagerContactOffsetTest,
                         testing::Values(ContactOffsetCase{0.0f, 0.01f, true}, ContactOffsetCase{-1.0f, 0.01f, true},
                                         ContactOffsetCase{std::numeric_limits<float>::quiet_NaN(), 0.01f, true},
                                         ContactOffsetCase{0.05f, 0.05f, false}));

// One bad value. The spoil function damages a single field of an otherwise good record, and
// isDefault then judges the manager after the read.
struct NonFiniteCase
{
    const char* name;
    void (*spoil)(StoredManager&);
    bool (*isDefault)(const PhysicsManager&);
};

// googletest finds this by argument lookup, so it must stay in the struct's namespace. Without it,
// failures would show the struct's raw bytes.
void PrintTo(const NonFiniteCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhysicsManagerNonFiniteTest : public PhysicsWorldTest, public testing::WithParamInterface<NonFiniteCase>
{
};

TEST_P(PhysicsManagerNonFiniteTest, IsReportedAndTheDefaultUsed)
{
    PhysicsManager* manager = MakeManager();
    // Starts away from the defaults, so a default found afterwards was put there by the read and
    // is not a leftover.
    FillNonDefaults(*manager);
    StoredManager stored;
    stored.gravity = Vector3f(1.0f, 2.0f, 3.0f);
    stored.bounce = 5.0f;
    stored.sleep = 0.25f;
    GetParam().spoil(stored);
    LoggedEntries log;
    ReadObjectConverted(*manager, stored);
    EXPECT_EQ(1u, log.Count("is not a finite"));
    EXPECT_TRUE(GetParam().isDefault(*manager));
    // Pushes the values on to the kit, to show that nothing non-finite reaches the scene either.
    manager->AfterLoad(0);
    const PxVec3 gravity = GetPhysicsScene()->getGravity();
    EXPECT_TRUE(std::isfinite(gravity.x) && std::isfinite(gravity.y) && std::isfinite(gravity.z));
    EXPECT_TRUE(std::isfinite(GetPhysicsScene()->getBounceThresholdVelocity()));
}

// Constants at namespace scope, because the lambdas below must capture nothing to convert to plain
// function pointers.
const float kManagerInfinity = std::numeric_limits<float>::infinity();
const float kManagerNaN = std::numeric_limits<float>::quiet_NaN();

// The checks also look beyond the spoiled value. A NaN in gravity.y turns the stored (1, NaN, 3)
// into the full default (0, -9.81, 0), so x is reset too. A bad bounce leaves gravity.x at the
// stored 1, and a bad sleep threshold leaves bounce at 5.
const NonFiniteCase kNonFiniteCases[] = {
    {"GravityNaN", [](StoredManager& s) { s.gravity.y = kManagerNaN; },
     [](const PhysicsManager& m) { return m.m_Gravity.x == 0.0f && std::fabs(m.m_Gravity.y + 9.81f) < 1e-6f; }},
    {"GravityInfinite", [](StoredManager& s) { s.gravity.z = -kManagerInfinity; },
     [](const PhysicsManager& m) { return m.m_Gravity.z == 0.0f && std::fabs(m.m_Gravity.y + 9.81f) < 1e-6f; }},
    {"BounceNaN", [](StoredManager& s) { s.bounce = kManagerNaN; },
     [](const PhysicsManager& m) { return m.m_BounceThreshold == 2.0f && m.m_Gravity.x == 1.0f; }},
    {"SleepInfinite", [](StoredManager& s) { s.sleep = kManagerInfinity; },
     [](const PhysicsManager& m) { return m.m_SleepThreshold == 0.005f && m.m_BounceThreshold == 5.0f; }},
};

INSTANTIATE_TEST_SUITE_P(Values, PhysicsManagerNonFiniteTest, testing::ValuesIn(kNonFiniteCases),
                         [](const testing::TestParamInfo<NonFiniteCase>& info) { return info.param.name; });

struct MatrixCase
{
    size_t rows;
    bool reported;
};

class PhysicsManagerMatrixLengthTest : public PhysicsWorldTest, public testing::WithParamInterface<MatrixCase>
{
};

// Whatever the stored length, the layer query never reads past 32 rows.
TEST_P(PhysicsManagerMatrixLengthTest, IsPaddedOrCutToThirtyTwoRows)
{
    StoredManager stored;
    stored.matrix.clear();
    // Row i has every bit set but bit i, so each layer ignores only itself. The modulo keeps the
    // shift below 32 for the 40-row case, as a larger shift is undefined.
    for (size_t i = 0; i < GetParam().rows; ++i)
        stored.matrix.push_back(~(1u << (i % 32)));
    for (ReadKind kind : {ReadKind::kStream, ReadKind::kConverted})
    {
        SCOPED_TRACE(ReadKindName(kind));
        PhysicsManager* manager = MakeManager();
        LoggedEntries log;
        if (kind == ReadKind::kConverted)
            ReadObjectConverted(*manager, stored);
        else
        {
            // The same record in the stream form the manager reads.
            PhysicsManager* source = Make<PhysicsManager>();
            // Replaces the source's own rows, so that it writes an array of the length under test.
            source->m_LayerCollisionMatrix.clear();
            for (uint32_t row : stored.matrix)
                source->m_LayerCollisionMatrix.push_back(row);
            ReadAs(kind, *source, *manager);
        }
        EXPECT_EQ(GetParam().reported ? 1u : 0u, log.Count("m_LayerCollisionMatrix has"));
        ASSERT_EQ(32u, manager->m_LayerCollisionMatrix.size());
        for (size_t i = 0; i < 32; ++i)
        {
            // With 10 stored rows, row 9 is ~(1 << 9) and row 10 is padded with all bits set, so
            // layers without data collide. With 40, rows 32 to 39 are dropped.
            const uint32_t expected = i < GetParam().rows ? ~(1u << i) : 0xFFFFFFFFu;
            EXPECT_EQ(expected, manager->m_LayerCollisionMatrix[i]) << i;
        }
        // Row 31 clears its own bit only if it was stored. With 31 rows it is padding, and the
        // layer collides with itself.
        EXPECT_EQ(GetParam().rows > 31, manager->GetIgnoreLayerCollision(31, 31));
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(31, 30));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PhysicsManagerMatrixLengthTest,
                         testing::Values(MatrixCase{0, true}, MatrixCase{10, true}, MatrixCase{31, true},
                                         MatrixCase{32, false}, MatrixCase{40, true}));

// Older data: fields it lacks keep their values, the former names are taken.
struct OldManager
{
    // These values differ from the manager's defaults of 2, 6, 1 and true, so a name that is not
    // recognised shows up as an unchanged default.
    float bounce = 3.5f;
    int32_t solver = 14;
    int32_t velocity = 4;
    bool raycastsHitTriggers = false;
    // Picks which of two former names carries the velocity count. The test runs once with each.
    bool useLegacyVelocityName = false;

    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The spelling is part of the stored name. Correcting it would make the lookup miss the
        // value.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(solver, "m_SolverIterationCount");
        transfer.Transfer(velocity,
                          useLegacyVelocityName ? "m_SolverVelocityIterations" : "m_SolverVelocityIterationCount");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
    }
};

class PhysicsManagerOldDataTest : public PhysicsWorldTest, public testing::WithParamInterface<bool>
{
};

TEST_P(PhysicsManagerOldDataTest, TakesTheFormerNamesAndKeepsWhatIsMissing)
{
    PhysicsManager* manager = MakeManager();
    // Set to values that are neither the defaults nor in the old record, so the checks can tell
    // "kept" from "reset to default".
    manager->m_Gravity = Vector3f(0.0f, -20.0f, 0.0f);
    manager->m_LayerCollisionMatrix[4] = 0x0F;
    manager->m_AutoSimulation = false;
    OldManager old;
    old.useLegacyVelocityName = GetParam();
    ReadObjectConverted(*manager, old);
    EXPECT_EQ(3.5f, manager->m_BounceThreshold);
    EXPECT_EQ(14, manager->m_DefaultSolverIterations);
    EXPECT_EQ(4, manager->m_DefaultSolverVelocityIterations);
    EXPECT_FALSE(manager->m_QueriesHitTriggers);
    EXPECT_EQ(-20.0f, manager->m_Gravity.y);
    EXPECT_EQ(0x0Fu, manager->m_LayerCollisionMatrix[4]);
    EXPECT_FALSE(manager->m_AutoSimulation);
    EXPECT_FLOAT_EQ(0.005f, manager->m_SleepThreshold);
}

INSTANTIATE_TEST_SUITE_P(VelocityNames, PhysicsManagerOldDataTest, testing::Bool());

struct NewerWithOldName
{
    // The opposite of the manager's default, so the test would see it if the value were taken.
    bool value = false;
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(value, "m_RaycastsHitTriggers");
    }
};

// Version 3 data under the version-1 name is not taken for the setting.
TEST_F(PhysicsManagerTest, OnlyVersionOneDataReadsTheRaycastName)
{
    NewerWithOldName stored;
    PhysicsManager* manager = MakeManager();
    ReadObjectConverted(*manager, stored);
    EXPECT_TRUE(manager->m_QueriesHitTriggers);
}

struct LayerCase
{
    int32_t first;
    int32_t second;
};

class PhysicsManagerLayerRangeTest : public PhysicsWorldTest, public testing::WithParamInterface<LayerCase>
{
};

TEST_P(PhysicsManagerLayerRangeTest, LayersOutOfRangeAreReportedAndCollide)
{
    PhysicsManager* manager = MakeManager();
    // With all rows empty, each valid pair would be ignored. A false result can then come only
    // from the range check.
    for (uint32_t& row : manager->m_LayerCollisionMatrix)
        row = 0;
    LoggedEntries log;
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(GetParam().first, GetParam().second));
    // One message per query, even when both layers are out of range as in the last case.
    ASSERT_EQ(1u, log.Size());
    EXPECT_EQ("layer numbers must be between 0 and 31", log.Entries()[0].message);
    // The mode is a set of bits, so it is masked before the comparison.
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError);
}

INSTANTIATE_TEST_SUITE_P(Layers, PhysicsManagerLayerRangeTest,
                         testing::Values(LayerCase{3, 32}, LayerCase{32, 3}, LayerCase{-1, 0}, LayerCase{0, -1},
                                         LayerCase{1000, -1000}));

TEST_F(PhysicsManagerTest, OnlyTheFirstLayersRowIsRead)
{
    PhysicsManager* manager = MakeManager();
    // The first layer picks the row and the second the bit. Clearing bit 5 of row 3 changes (3,
    // 5), while (5, 3) reads bit 3 of row 5, which is still set. Code that wants a pair ignored
    // both ways must clear both bits.
    manager->m_LayerCollisionMatrix[3] &= ~(1u << 5);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 4));
    // Clears only bit 31, the top bit of the row, to check the highest valid layer.
    manager->m_LayerCollisionMatrix[0] = 0x7FFFFFFFu;
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(0, 31));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(0, 30));
}
} // namespace
