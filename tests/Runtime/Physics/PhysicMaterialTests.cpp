/*
 * Checks how a PhysicMaterial's stored values become a kit material, and how they survive copying,
 * streaming and damaged data. A test typically fills a material's fields, calls AfterLoad to push
 * them to the kit, and compares the result through ExpectKitValues. The same AfterLoad call
 * creates the kit material the first time and updates it afterwards, so a field written later does
 * not show in the kit until it runs again. The small structs with a Transfer method stand in for
 * serialized data: they are read into a real material by ReadObjectConverted, which lets a test
 * feed field names and values that a PhysicMaterial would not write itself.
 */
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

#include <cmath>
#include <limits>

using namespace physicskit;

namespace
{
// Separate from the parameterised fixtures below because gtest does not let TEST_F and TEST_P
// share one test suite.
class PhysicMaterialTest : public PhysicsWorldTest
{
};

// Takes the two frictions in the order dynamic, static, like MakeMaterial, so swapped arguments
// would compile and compare the wrong pair. The combine modes are compared as integers because the
// material stores them that way. The reference needs a live kit material, so callers that go
// through GetKitMaterial assert that it is not null first.
void ExpectKitValues(const PxMaterial& kit, float dynamicFriction, float staticFriction, float restitution,
                     int32_t frictionCombine, int32_t restitutionCombine)
{
    EXPECT_FLOAT_EQ(dynamicFriction, kit.getDynamicFriction());
    EXPECT_FLOAT_EQ(staticFriction, kit.getStaticFriction());
    EXPECT_FLOAT_EQ(restitution, kit.getRestitution());
    EXPECT_EQ(frictionCombine, static_cast<int32_t>(kit.getFrictionCombineMode()));
    EXPECT_EQ(restitutionCombine, static_cast<int32_t>(kit.getRestitutionCombineMode()));
}

TEST_F(PhysicMaterialTest, AfterLoadCreatesTheKitMaterialWithTheValues)
{
    PhysicMaterial* material = MakeMaterial(0.2f, 0.7f, 0.4f);
    material->frictionCombine = 3;
    material->bounceCombine = 1;
    EXPECT_EQ(nullptr, material->GetKitMaterial());
    // Counted before the first after-load, so the test depends on the difference and not on how
    // many materials the kit already holds.
    const PxU32 before = GetPhysicsObject()->getNbMaterials();
    material->AfterLoad(0);
    ASSERT_NE(nullptr, material->GetKitMaterial());
    EXPECT_EQ(before + 1, GetPhysicsObject()->getNbMaterials());
    ExpectKitValues(*material->GetKitMaterial(), 0.2f, 0.7f, 0.4f, 3, 1);

    // Values changed later reach the kit when the after-load runs again.
    PxMaterial* kit = material->GetKitMaterial();
    material->dynamicFriction = 0.9f;
    material->bounceCombine = 2;
    material->AfterLoad(0);
    // The same pointer must come back: shapes that already use the kit material would not see the
    // new values if the after-load replaced it.
    EXPECT_EQ(kit, material->GetKitMaterial());
    ExpectKitValues(*kit, 0.9f, 0.7f, 0.4f, 3, 2);

    // The material's own destruction releases its kit material.
    DestroySingleObject(material);
    // The material was destroyed by hand just above, so the list is emptied and keeps no dangling
    // pointer to it.
    m_Made.clear();
    EXPECT_EQ(before, GetPhysicsObject()->getNbMaterials());
}

struct BouncinessCase
{
    // What the material's field holds, and what the kit should report for it after the after-load.
    float stored;
    float kit;
};

class PhysicMaterialBouncinessTest : public PhysicsWorldTest, public testing::WithParamInterface<BouncinessCase>
{
};

TEST_P(PhysicMaterialBouncinessTest, ReachesTheKitClampedAndStaysAsWritten)
{
    PhysicMaterial* material = MakeMaterial(0.5f, 0.5f, GetParam().stored);
    material->AfterLoad(0);
    ASSERT_NE(nullptr, material->GetKitMaterial());
    EXPECT_FLOAT_EQ(GetParam().kit, material->GetKitMaterial()->getRestitution());
    // The clamp belongs to the hand-over to the kit and must not touch the field: 1.5 gives a kit
    // restitution of 1.0 while bounciness still reads 1.5. The comparison is exact because the
    // field should not have been recomputed.
    EXPECT_EQ(GetParam().stored, material->bounciness);
}

// One value beyond each end of the range 0 to 1, both ends themselves, and one inside that has to
// pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Values, PhysicMaterialBouncinessTest,
                         testing::Values(BouncinessCase{1.5f, 1.0f}, BouncinessCase{-0.2f, 0.0f},
                                         BouncinessCase{0.0f, 0.0f}, BouncinessCase{1.0f, 1.0f},
                                         BouncinessCase{0.3f, 0.3f}));

TEST_F(PhysicMaterialTest, ACollidersCopyIsMadeOnce)
{
    // An arbitrary nonzero id. Zero would not do, since that is the owner a shared material
    // reports.
    constexpr int32_t kCollider = 4242;
    PhysicMaterial* shared = MakeMaterial(0.1f, 0.2f, 0.3f);
    shared->SetName("Ice");
    shared->frictionCombine = 1;
    shared->bounceCombine = 3;
    shared->AfterLoad(0);

    // The owner id decides the result of GetInstanceFor. The shared material has owner 0, so
    // collider 4242 gets a new copy. Asking again with that copy and 4242 returns it as it is,
    // while 4243 does not match its owner and gets another copy.
    PhysicMaterial* copy = PhysicMaterial::GetInstanceFor(shared, kCollider);
    ASSERT_NE(nullptr, copy);
    Adopt(copy);
    EXPECT_NE(shared, copy);
    EXPECT_STREQ("Ice (Instance)", copy->GetName());
    EXPECT_EQ(kCollider, copy->GetInstanceOwner());
    EXPECT_EQ(0, shared->GetInstanceOwner());
    EXPECT_EQ(0.1f, copy->dynamicFriction);
    EXPECT_EQ(0.2f, copy->staticFriction);
    EXPECT_EQ(0.3f, copy->bounciness);
    ASSERT_NE(nullptr, copy->GetKitMaterial());
    // The copy needs a kit material of its own, otherwise a change made for one collider would
    // reach every collider using the shared one.
    EXPECT_NE(shared->GetKitMaterial(), copy->GetKitMaterial());
    ExpectKitValues(*copy->GetKitMaterial(), 0.1f, 0.2f, 0.3f, 1, 3);

    // The collider now holds its copy: reading again gives the same one.
    EXPECT_EQ(copy, PhysicMaterial::GetInstanceFor(copy, kCollider));
    // Another collider holding that copy gets a copy of its own.
    PhysicMaterial* other = PhysicMaterial::GetInstanceFor(copy, kCollider + 1);
    Adopt(other);
    EXPECT_NE(copy, other);
    // The suffix is added to the name of whatever was copied, even when that name already carries
    // it, so a copy of a copy shows it twice.
    EXPECT_STREQ("Ice (Instance) (Instance)", other->GetName());
}

TEST_F(PhysicMaterialTest, AColliderWithoutAMaterialGetsADefaultCopy)
{
    PhysicsManager* manager = MakeManager();
    // These values differ on purpose from the 0.6, 0.6 and 0 expected below. They show that a
    // collider without a material gets the built-in values and not those of the project's default
    // material.
    PhysicMaterial* projectDefault = MakeMaterial(0.9f, 0.8f, 0.7f);
    manager->m_DefaultMaterial = projectDefault;
    projectDefault->AfterLoad(0);

    PhysicMaterial* copy = PhysicMaterial::GetInstanceFor(nullptr, 77);
    ASSERT_NE(nullptr, copy);
    Adopt(copy);
    EXPECT_STREQ("Default (Instance)", copy->GetName());
    EXPECT_EQ(77, copy->GetInstanceOwner());
    EXPECT_FLOAT_EQ(0.6f, copy->dynamicFriction);
    EXPECT_FLOAT_EQ(0.6f, copy->staticFriction);
    EXPECT_EQ(0.0f, copy->bounciness);
    ASSERT_NE(nullptr, copy->GetKitMaterial());
    ExpectKitValues(*copy->GetKitMaterial(), 0.6f, 0.6f, 0.0f, 0, 0);
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialsAfterLoadChangesTheKitsFirstMaterial)
{
    PhysicsManager* manager = MakeManager();
    PhysicMaterial* material = MakeMaterial(0.3f, 0.4f, 0.5f);
    material->bounceCombine = 2;
    material->AfterLoad(0);
    // Not the default yet: material 0 keeps the reset values.
    ExpectKitValues(*KitMaterial(0), 0.6f, 0.6f, 0.0f, 0, 0);
    // The assignment alone is not what the test relies on. The after-load that follows finds the
    // material to be the manager's default and writes its values to kit material 0 as well.
    manager->m_DefaultMaterial = material;
    material->AfterLoad(0);
    ExpectKitValues(*KitMaterial(0), 0.3f, 0.4f, 0.5f, 0, 2);
    material->staticFriction = 0.05f;
    material->AfterLoad(0);
    ExpectKitValues(*KitMaterial(0), 0.3f, 0.05f, 0.5f, 0, 2);
    // Being the default does not make the material share kit material 0. It keeps its own, and its
    // values are written to both.
    EXPECT_NE(KitMaterial(0), material->GetKitMaterial());
}

TEST_F(PhysicMaterialTest, TheKitsMaterialLimitIsReported)
{
    PhysicMaterial* material = MakeMaterial(0.3f, 0.4f, 0.5f);
    LoggedEntries log;
    // The forced failure covers just the one after-load. It has to be switched off again before
    // the retry at the end, which would otherwise fail too.
    PxSetCreationFailures(PxCreationKind::eMATERIAL);
    material->AfterLoad(0);
    PxSetCreationFailures(PxCreationKind::eNONE);
    EXPECT_EQ(nullptr, material->GetKitMaterial());
    // Fatal on a mismatch, because the lines below index the first entry.
    ASSERT_EQ(1u, log.Size());
    EXPECT_EQ("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.",
              log.Entries()[0].message);
    // The entry carries the material's id, so the message can be traced to the object that caused
    // it.
    EXPECT_EQ(material->GetInstanceID(), log.Entries()[0].instanceID);
    // A later after-load tries again.
    material->AfterLoad(0);
    EXPECT_NE(nullptr, material->GetKitMaterial());
}

TEST_F(PhysicMaterialTest, TheStreamFormAndEveryReader)
{
    PhysicMaterial* source = MakeMaterial(0.1f, 0.2f, 0.3f);
    source->SetName("Rubber");
    source->frictionCombine = 2;
    source->bounceCombine = 3;
    const TypeTree tree = BuildTypeTree(*source);
    // The order matters as well as the names and types: the list is compared element by element
    // with the root's children.
    const std::vector<std::string> expectedFields = {
        "m_Name: string",    "dynamicFriction: float", "staticFriction: float",
        "bounciness: float", "frictionCombine: int",   "bounceCombine: int",
    };
    EXPECT_EQ(expectedFields, RootChildren(tree));
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A fresh target for each reader, so values left by the previous reader cannot make a
        // broken one pass.
        PhysicMaterial* target = Make<PhysicMaterial>();
        ReadAs(kind, *source, *target);
        EXPECT_STREQ("Rubber", target->GetName());
        EXPECT_EQ(0.1f, target->dynamicFriction);
        EXPECT_EQ(0.2f, target->staticFriction);
        EXPECT_EQ(0.3f, target->bounciness);
        EXPECT_EQ(2, target->frictionCombine);
        EXPECT_EQ(3, target->bounceCombine);
    }
}

// The layout of older data: bounciness under the key "bouncyness" and no staticFriction. The type
// string matches the real class, so the data is presented as a PhysicMaterial, and the missing
// field shows what happens to values the data does not mention.
struct OldMaterial
{
    float bouncyness = 0.8f;
    float dynamicFriction = 0.15f;
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(bouncyness, "bouncyness");
    }
};

TEST_F(PhysicMaterialTest, DataUnderTheFormerBouncinessNameLoads)
{
    OldMaterial old;
    PhysicMaterial* material = Make<PhysicMaterial>();
    ReadObjectConverted(*material, old);
    EXPECT_EQ(0.8f, material->bounciness);
    EXPECT_EQ(0.15f, material->dynamicFriction);
    EXPECT_FLOAT_EQ(0.6f, material->staticFriction) << "missing from the data: kept";
}

// Valid data whose five values all differ from the reset values 0.6, 0.6, 0, 0 and 0. A field that
// was reset can therefore be told from one that was simply read.
struct StoredMaterial
{
    float dynamicFriction = 0.4f;
    float staticFriction = 0.5f;
    float bounciness = 0.6f;
    int32_t frictionCombine = 1;
    int32_t bounceCombine = 2;
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

struct BadMaterialCase
{
    const char* name;
    // Breaks one field of otherwise valid data, so exactly one report is expected.
    void (*spoil)(StoredMaterial&);
    // Tells whether the broken field holds its reset value. Several cases also look at a
    // neighbouring field, to show that the repair left the rest of the data alone.
    bool (*repaired)(const PhysicMaterial&);
};

// Found by gtest through argument lookup. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadMaterialCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhysicMaterialBadDataTest : public PhysicsWorldTest, public testing::WithParamInterface<BadMaterialCase>
{
};

TEST_P(PhysicMaterialBadDataTest, IsReportedAndReadAsTheResetValue)
{
    StoredMaterial stored;
    GetParam().spoil(stored);
    PhysicMaterial* material = Make<PhysicMaterial>();
    LoggedEntries log;
    ReadObjectConverted(*material, stored);
    EXPECT_EQ(1u, log.Size());
    EXPECT_EQ(material->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_TRUE(GetParam().repaired(*material));
    // The repaired values must also be usable by the kit, so the after-load runs on them and the
    // kit's numbers are checked to be finite.
    material->AfterLoad(0);
    ASSERT_NE(nullptr, material->GetKitMaterial());
    EXPECT_TRUE(std::isfinite(material->GetKitMaterial()->getDynamicFriction()));
    EXPECT_TRUE(std::isfinite(material->GetKitMaterial()->getStaticFriction()));
    EXPECT_TRUE(std::isfinite(material->GetKitMaterial()->getRestitution()));
    EXPECT_LE(static_cast<int32_t>(material->GetKitMaterial()->getFrictionCombineMode()), 3);
    EXPECT_LE(static_cast<int32_t>(material->GetKitMaterial()->getRestitutionCombineMode()), 3);
}

// Constants at namespace scope can be used by the lambdas below without a capture, which those
// lambdas need in order to convert to plain function pointers.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// The combine cases sit just outside the accepted range 0 to 3: 4 is the first value above it and
// -1 the first below. Both come back as 0.
const BadMaterialCase kBadMaterialCases[] = {
    {"DynamicFrictionNaN", [](StoredMaterial& s) { s.dynamicFriction = kNaN; },
     [](const PhysicMaterial& m) { return std::fabs(m.dynamicFriction - 0.6f) < 1e-6f && m.staticFriction == 0.5f; }},
    {"StaticFrictionInfinite", [](StoredMaterial& s) { s.staticFriction = kInfinity; },
     [](const PhysicMaterial& m) { return std::fabs(m.staticFriction - 0.6f) < 1e-6f; }},
    {"BouncinessNaN", [](StoredMaterial& s) { s.bounciness = kNaN; },
     [](const PhysicMaterial& m) { return m.bounciness == 0.0f && m.frictionCombine == 1; }},
    {"FrictionCombineTooLarge", [](StoredMaterial& s) { s.frictionCombine = 4; },
     [](const PhysicMaterial& m) { return m.frictionCombine == 0 && m.bounceCombine == 2; }},
    {"BounceCombineNegative", [](StoredMaterial& s) { s.bounceCombine = -1; },
     [](const PhysicMaterial& m) { return m.bounceCombine == 0 && m.frictionCombine == 1; }},
};

INSTANTIATE_TEST_SUITE_P(Values, PhysicMaterialBadDataTest, testing::ValuesIn(kBadMaterialCases),
                         [](const testing::TestParamInfo<BadMaterialCase>& info) { return info.param.name; });
} // namespace
