#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline TypeRecord g_TorqueJointType;

// A joint whose solver joint is a hinge to its connected body with a motor
// turning it against the limit at angle 0: the limit's reaction torque has
// the sign opposite to the motor speed.
class TorqueJoint2D : public Joint2D
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TorqueJointType; }
    const TypeRecord* GetType() const override { return &g_TorqueJointType; }

    TorqueJoint2D(MemLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    static inline float motorSpeed = 0.0f;

protected:
    void CreateJoint() override
    {
        s2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = motorSpeed > 0.0f ? -1.0f : 0.0f;
        def.upperAngle = motorSpeed > 0.0f ? 0.0f : 1.0f;
        def.enableMotor = true;
        def.motorSpeed = motorSpeed;
        def.maxMotorTorque = 1000.0f;
        CreateJointInWorld(def);
    }
};

// The joint fields that older data stored, under the stored class version.
struct StoredSpring
{
    int32_t version;
    const char* collisionName;
    bool collision;
    bool autoConnectedAnchor;
    bool autoDistance;

    static const char* GetTypeString() { return "SpringJoint2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(collision, collisionName);
        transfer.Align();
        transfer.Transfer(autoConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(autoDistance, "m_AutoConfigureDistance");
        transfer.Align();
    }
};

class Joint2DTest : public Physics2DTest
{
protected:
    static void SetUpTestSuite()
    {
        Physics2DTest::SetUpTestSuite();
        static const bool started = []
        {
            for (const TypeRecord* type :
                 {&TypeRecords::Joint2D, &TypeRecords::AnchoredJoint2D, &TypeRecords::SpringJoint2D})
                if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                    if (implementation->initializeHook != nullptr)
                        implementation->initializeHook();
            MakeStandInType(g_TorqueJointType, TypeRecords::SpringJoint2D, "TorqueJoint2D",
                            &ProduceObject<TorqueJoint2D>);
            return true;
        }();
        (void)started;
    }

    SpringJoint2D& AddSpring(Rigidbody2D& body)
    {
        return *static_cast<SpringJoint2D*>(AddComponent(body.GetGameObject(), &TypeRecords::SpringJoint2D));
    }

    // Bodies keep their place unless a test wants them to fall; before any
    // body is made.
    void NoGravity()
    {
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
        world = manager->GetWorld();
    }

    static s2DistanceJoint* DistanceJointOf(const Joint2D& joint)
    {
        return static_cast<s2DistanceJoint*>(joint.GetSolverJoint());
    }

    template <class T> static void Read(Object& object, const char* name, T value)
    {
        ReadStoredField(object, name, value, 4);
    }

    // The joint's properties changed in place: what the inspector does.
    static void ChangeSpring(SpringJoint2D& spring, float distance, float frequency, float damping)
    {
        Read(spring, "m_Distance", distance);
        Read(spring, "m_Frequency", frequency);
        Read(spring, "m_DampingRatio", damping);
        spring.AfterLoad(0x10);
    }
};

TEST_F(Joint2DTest, TheTypeTreeIsVersionFourWithFlaggedBreakLimits)
{
    SpringJoint2D& spring = AddSpring(MakeBody("body"));
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    spring.VirtualTransfer(builder);
    EXPECT_EQ(tree.Root().Node().m_Version, 4);
    std::vector<std::string> names;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const std::string name = child.Name();
        if (name == "m_GameObject" || name == "m_Enabled")
            continue;
        names.push_back(name);
        const uint32_t flags = child.Node().m_MetaFlag & ~kAlignBytesFlag;
        if (name != "m_ConnectedRigidBody" && name != "m_Anchor" && name != "m_ConnectedAnchor")
        {
            EXPECT_EQ(flags, name == "m_BreakForce" || name == "m_BreakTorque" ? 1u : 0u) << name;
        }
    }
    const std::vector<std::string> expected = {"m_EnableCollision",
                                               "m_ConnectedRigidBody",
                                               "m_BreakForce",
                                               "m_BreakTorque",
                                               "m_AutoConfigureConnectedAnchor",
                                               "m_Anchor",
                                               "m_ConnectedAnchor",
                                               "m_AutoConfigureDistance",
                                               "m_Distance",
                                               "m_DampingRatio",
                                               "m_Frequency"};
    EXPECT_EQ(names, expected);
}

// The stored layout: each field's type, and the booleans padded to four bytes.
TEST_F(Joint2DTest, TheFieldsKeepTheirTypesAndTheBooleansAreAligned)
{
    SpringJoint2D& spring = AddSpring(MakeBody("body"));
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    spring.VirtualTransfer(builder);
    const struct
    {
        const char* name;
        const char* type;
        bool aligned;
    } expected[] = {
        {"m_EnableCollision", "bool", true},
        {"m_ConnectedRigidBody", "PPtr<Rigidbody2D>", false},
        {"m_BreakForce", "float", false},
        {"m_BreakTorque", "float", false},
        {"m_AutoConfigureConnectedAnchor", "bool", true},
        {"m_Anchor", "Vector2f", false},
        {"m_ConnectedAnchor", "Vector2f", false},
        {"m_AutoConfigureDistance", "bool", true},
        {"m_Distance", "float", false},
        {"m_DampingRatio", "float", false},
        {"m_Frequency", "float", false},
    };
    size_t index = 0;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        const std::string name = child.Name();
        if (name == "m_GameObject" || name == "m_Enabled")
            continue;
        ASSERT_LT(index, std::size(expected)) << name;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, expected[index].name);
        EXPECT_STREQ(child.Type(), expected[index].type);
        EXPECT_EQ((child.Node().m_MetaFlag & kAlignBytesFlag) != 0, expected[index].aligned);
        ++index;
    }
    EXPECT_EQ(index, std::size(expected));
}

TEST_F(Joint2DTest, OlderDataLoadsWithItsFormerNamesAndWithoutAutomaticConfiguration)
{
    const struct
    {
        int32_t version;
        const char* collisionName;
        bool expectAuto;
    } cases[] = {
        {4, "m_EnableCollision", true},
        {4, "m_CollideConnected", true},
        {3, "m_CollideConnected", false},
        {2, "m_EnableCollision", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.collisionName) + " v" + std::to_string(c.version));
        SpringJoint2D* spring = NewTestObject<SpringJoint2D>();
        spring->Reset();
        StoredSpring stored{c.version, c.collisionName, true, true, true};
        ReadObjectConverted(*spring, stored);
        EXPECT_TRUE(spring->GetEnableCollision());
        EXPECT_EQ(spring->GetAutoConfigureConnectedAnchor(), c.expectAuto);
        EXPECT_EQ(spring->GetAutoConfigureDistance(), c.expectAuto);
        DestroySingleObject(spring);
    }
}

TEST_F(Joint2DTest, ResetValuesAndConsistencyRepairs)
{
    SpringJoint2D* spring = NewTestObject<SpringJoint2D>();
    spring->Reset();
    EXPECT_EQ(spring->GetConnectedBody().GetInstanceID(), 0);
    EXPECT_FALSE(spring->GetEnableCollision());
    EXPECT_EQ(spring->GetBreakForce(), kInfinity);
    EXPECT_EQ(spring->GetBreakTorque(), kInfinity);
    EXPECT_EQ(spring->GetAnchor(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(spring->GetConnectedAnchor(), Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(spring->GetAutoConfigureConnectedAnchor());
    EXPECT_TRUE(spring->GetAutoConfigureDistance());
    EXPECT_EQ(spring->GetDistance(), 1.0f);
    EXPECT_EQ(spring->GetDampingRatio(), 0.0f);
    EXPECT_EQ(spring->GetFrequency(), 1.0f);

    const struct
    {
        const char* field;
        float stored;
        float expected;
    } floats[] = {
        {"m_BreakForce", -1.0f, 0.0f},   {"m_BreakForce", kNaN, kInfinity},  {"m_BreakForce", 5.0f, 5.0f},
        {"m_BreakTorque", -3.0f, 0.0f},  {"m_BreakTorque", kNaN, kInfinity}, {"m_Distance", 0.0f, 0.005f},
        {"m_Distance", 2e6f, 1e6f},      {"m_Distance", kNaN, 1.0f},         {"m_Distance", 2.5f, 2.5f},
        {"m_DampingRatio", -1.0f, 0.0f}, {"m_DampingRatio", 2.0f, 1.0f},     {"m_DampingRatio", kNaN, 0.0f},
        {"m_Frequency", -1.0f, 0.0f},    {"m_Frequency", 2e6f, 1e6f},        {"m_Frequency", kNaN, 1.0f},
    };
    for (const auto& c : floats)
    {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.stored));
        spring->Reset();
        Read(*spring, c.field, c.stored);
        spring->CheckConsistency();
        const std::string field = c.field;
        const float value = field == "m_BreakForce"     ? spring->GetBreakForce()
                            : field == "m_BreakTorque"  ? spring->GetBreakTorque()
                            : field == "m_Distance"     ? spring->GetDistance()
                            : field == "m_DampingRatio" ? spring->GetDampingRatio()
                                                        : spring->GetFrequency();
        EXPECT_EQ(value, c.expected);
    }

    const Vector2f anchors[] = {{kInfinity, 1.0f}, {1.0f, kNaN}, {-kInfinity, kNaN}};
    for (const Vector2f& anchor : anchors)
    {
        spring->Reset();
        Read(*spring, "m_Anchor", anchor);
        Read(*spring, "m_ConnectedAnchor", anchor);
        spring->CheckConsistency();
        EXPECT_EQ(spring->GetAnchor(), Vector2f(0.0f, 0.0f));
        EXPECT_EQ(spring->GetConnectedAnchor(), Vector2f(0.0f, 0.0f));
    }
    DestroySingleObject(spring);
}

TEST_F(Joint2DTest, ASpringJoinsItsOwnBodyToTheConnectedOneOrTheGround)
{
    NoGravity();
    Rigidbody2D& own = MakeBody("own", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& other = MakeBody("other", Vector3f(3.0f, 4.0f, 0.0f));
    SpringJoint2D& spring = AddSpring(own);
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyA(), own.GetBody());
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyB(), manager->GetGroundBody());
    EXPECT_EQ(spring.GetSolverJoint()->GetUserData(), &spring);
    // Both anchors at the origin: the shortest spring.
    EXPECT_EQ(spring.GetDistance(), SpringJoint2D::kMinDistance);
    EXPECT_FALSE(spring.IsBreakable());

    spring.SetConnectedBody(other.GetInstanceID());
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyB(), other.GetBody());
    EXPECT_FLOAT_EQ(spring.GetDistance(), 5.0f);
    EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_length, 5.0f);
    EXPECT_FALSE(spring.GetSolverJoint()->GetCollideConnected());

    spring.SetConnectedBody(0);
    EXPECT_EQ(spring.GetConnectedBody().GetInstanceID(), 0);
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyB(), manager->GetGroundBody());

    // Disabled, the joint goes; enabled again, it comes back.
    spring.SetEnabled(false);
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
    spring.SetEnabled(true);
    EXPECT_NE(spring.GetSolverJoint(), nullptr);
}

TEST_F(Joint2DTest, TheAutomaticConnectedAnchorIsStoredInTheConnectedBodysUnscaledFrame)
{
    NoGravity();
    Rigidbody2D& own = MakeBody("own", Vector3f(1.0f, 1.0f, 0.0f));
    Rigidbody2D& other = MakeBody("other", Vector3f(5.0f, 1.0f, 0.0f));
    other.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(2.0f, 4.0f, 1.0f));
    SpringJoint2D& spring = AddSpring(own);
    Read(spring, "m_AutoConfigureConnectedAnchor", true);
    spring.SetAnchor(Vector2f(0.0f, 2.0f));
    spring.SetConnectedBody(other.GetInstanceID());
    ASSERT_NE(spring.GetSolverJoint(), nullptr);

    // The own anchor is at (1, 3) in the world: (-4, 2) from the other body.
    EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_localAnchorB.x, -4.0f);
    EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_localAnchorB.y, 2.0f);
    EXPECT_FLOAT_EQ(spring.GetConnectedAnchor().x, -2.0f);
    EXPECT_FLOAT_EQ(spring.GetConnectedAnchor().y, 0.5f);
    EXPECT_EQ(spring.GetDistance(), SpringJoint2D::kMinDistance);

    // Placed by hand now: scaling the other body moves the anchor with it.
    Read(spring, "m_AutoConfigureConnectedAnchor", false);
    other.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 1.0f, 1.0f));
    spring.SetAnchor(Vector2f(0.0f, 2.0f));
    EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_localAnchorB.x, -2.0f);
    EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_localAnchorB.y, 0.5f);
}

TEST_F(Joint2DTest, JointsThatCannotBeMadeLeaveNoSolverJoint)
{
    Rigidbody2D& own = MakeBody("Lonely");
    SpringJoint2D& spring = AddSpring(own);
    reports.clear();

    // Connected to its own body.
    spring.SetConnectedBody(own.GetInstanceID());
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
    EXPECT_TRUE(Reported("Cannot create 2D joint on 'Lonely' as it connects to itself.\n", spring.GetInstanceID()));

    // Connected to a body whose game object is inactive: silently nothing.
    Rigidbody2D& sleeper = MakeBody("sleeper", Vector3f(2.0f, 0.0f, 0.0f));
    sleeper.GetGameObject().SetActive(false);
    reports.clear();
    spring.SetConnectedBody(sleeper.GetInstanceID());
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
    EXPECT_TRUE(reports.empty());

    // A game object that lost its Rigidbody2D.
    GameObject& bare = MakeObject("Bare");
    SpringJoint2D& orphan = *static_cast<SpringJoint2D*>(AddComponentUnchecked(bare, &TypeRecords::SpringJoint2D));
    EXPECT_EQ(orphan.GetSolverJoint(), nullptr);
    EXPECT_TRUE(Reported("Cannot create 2D joint on 'Bare' as it has no Rigidbody2D.\n", orphan.GetInstanceID()));
    EXPECT_EQ(world->GetJointCount(), 0);
}

TEST_F(Joint2DTest, ChangedSpringPropertiesReachTheLiveJoint)
{
    NoGravity();
    Rigidbody2D& own = MakeBody("own");
    Rigidbody2D& other = MakeBody("other", Vector3f(2.0f, 0.0f, 0.0f));
    SpringJoint2D& spring = AddSpring(own);
    spring.SetConnectedBody(other.GetInstanceID());
    s2DistanceJoint* joint = DistanceJointOf(spring);
    ASSERT_NE(joint, nullptr);

    const struct
    {
        float distance, frequency, damping;
        float expectDistance, expectFrequency, expectDamping;
    } cases[] = {
        {3.0f, 5.0f, 0.5f, 3.0f, 5.0f, 0.5f},
        {0.0f, -2.0f, 4.0f, 0.005f, 0.0f, 1.0f},
        {kNaN, 2e6f, kNaN, 1.0f, 1e6f, 0.0f},
    };
    for (const auto& c : cases)
    {
        ChangeSpring(spring, c.distance, c.frequency, c.damping);
        ASSERT_EQ(spring.GetSolverJoint(), joint) << "recreated";
        EXPECT_EQ(joint->m_length, c.expectDistance);
        EXPECT_EQ(joint->m_frequencyHz, c.expectFrequency);
        EXPECT_EQ(joint->m_dampingRatio, c.expectDamping);
        EXPECT_EQ(spring.GetDistance(), c.expectDistance);
    }
}

// A joint made between sleeping bodies would do nothing until something
// else woke them.
TEST_F(Joint2DTest, MakingAJointWakesBothBodiesAndConfiguresItsAnchors)
{
    for (const bool toGround : {false, true})
    {
        SCOPED_TRACE(toGround ? "to the ground" : "to another body");
        NoGravity();
        Rigidbody2D& own = MakeBody("own");
        Rigidbody2D& other = MakeBody("other", Vector3f(2.0f, 0.0f, 0.0f));
        SpringJoint2D& spring = AddSpring(own);
        spring.SetEnabled(false);
        EXPECT_FALSE(spring.AreAnchorsConfigured());
        own.GetBody()->SetAwake(false);
        other.GetBody()->SetAwake(false);
        ASSERT_FALSE(own.GetBody()->IsAwake());

        if (!toGround)
            spring.SetConnectedBody(other.GetInstanceID());
        spring.SetEnabled(true);
        ASSERT_NE(spring.GetSolverJoint(), nullptr);
        EXPECT_TRUE(own.GetBody()->IsAwake());
        EXPECT_EQ(other.GetBody()->IsAwake(), !toGround);
        EXPECT_TRUE(spring.AreAnchorsConfigured());

        spring.SetEnabled(false);
        EXPECT_FALSE(spring.AreAnchorsConfigured());
    }
}

// Only a plain load or an activation makes the joint again from the stored
// values; other load modes leave the live joint alone.
TEST_F(Joint2DTest, AfterLoadMakesTheJointAgainOnlyForAPlainLoadOrActivation)
{
    NoGravity();
    Rigidbody2D& own = MakeBody("own");
    Rigidbody2D& other = MakeBody("other", Vector3f(2.0f, 0.0f, 0.0f));
    SpringJoint2D& spring = AddSpring(own);
    Read(spring, "m_AutoConfigureDistance", false);
    spring.SetConnectedBody(other.GetInstanceID());
    ASSERT_NE(DistanceJointOf(spring), nullptr);

    const struct
    {
        int32_t mode;
        bool remade;
    } cases[] = {
        {0, true}, {0x4, true}, {0x1 | 0x4, true}, {0x1, false}, {0x2, false}, {0x8, false},
    };
    float distance = 3.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const float before = DistanceJointOf(spring)->m_length;
        distance += 1.0f;
        Read(spring, "m_Distance", distance);
        spring.AfterLoad(c.mode);
        ASSERT_NE(DistanceJointOf(spring), nullptr);
        EXPECT_EQ(DistanceJointOf(spring)->m_length, c.remade ? distance : before);
        EXPECT_EQ(DistanceJointOf(spring)->GetBodyB(), other.GetBody());
        EXPECT_EQ(world->GetJointCount(), 1);
    }
}

TEST_F(Joint2DTest, TheJointFollowsItsBodiesAndTheWorld)
{
    NoGravity();
    Rigidbody2D& own = MakeBody("own");
    Rigidbody2D& other = MakeBody("other", Vector3f(2.0f, 0.0f, 0.0f));
    SpringJoint2D& spring = AddSpring(own);
    spring.SetConnectedBody(other.GetInstanceID());
    ASSERT_NE(spring.GetSolverJoint(), nullptr);

    // The connected game object goes inactive: its body and the joint go.
    other.GetGameObject().SetActive(false);
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(world->GetJointCount(), 0);
    other.GetGameObject().SetActive(true);
    spring.SetConnectedBody(other.GetInstanceID());
    ASSERT_NE(spring.GetSolverJoint(), nullptr);

    // The connected body is destroyed: the joint holds on to the ground.
    DestroyObjectChecked(&other, true);
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyB(), manager->GetGroundBody());
    Step();

    // The world goes with the joint in it.
    manager->CreateWorld(Vector2f(0.0f, 0.0f));
    world = manager->GetWorld();
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
    own.GetGameObject().SetActive(false);
    own.GetGameObject().SetActive(true);
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyA(), own.GetBody());
}

// A joint takes its anchors and its automatic distance from the bodies when
// it is made: moving, turning or scaling either body's Transform makes it
// again from there.
TEST_F(Joint2DTest, ATransformChangeOfEitherBodyMakesTheJointAgain)
{
    const struct
    {
        const char* what;
        std::function<void(Transform& own, Transform& other)> change;
        float distance;
        float localAnchorAX;
    } cases[] = {
        {"own moved", [](Transform& own, Transform&) { own.SetPosition(Vector3f(6.0f, 0.0f, 0.0f)); }, 7.0f, 1.0f},
        {"own turned",
         [](Transform& own, Transform&)
         { own.SetRotation(QuaternionFromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 3.14159265f)); },
         2.0f, 1.0f},
        {"own scaled", [](Transform& own, Transform&) { own.SetLocalScaleAndNotify(Vector3f(2.0f, 2.0f, 1.0f)); }, 5.0f,
         2.0f},
        {"connected moved", [](Transform&, Transform& other) { other.SetPosition(Vector3f(0.0f, 3.0f, 0.0f)); }, 5.0f,
         1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoGravity();
        Rigidbody2D& own = MakeBody("own", Vector3f(3.0f, 0.0f, 0.0f));
        Rigidbody2D& other = MakeBody("other");
        SpringJoint2D& spring = AddSpring(own);
        spring.SetAnchor(Vector2f(1.0f, 0.0f));
        spring.SetConnectedBody(other.GetInstanceID());
        ASSERT_NE(spring.GetSolverJoint(), nullptr);
        EXPECT_FLOAT_EQ(spring.GetDistance(), 4.0f);

        c.change(*own.GetTransformPtr(), *other.GetTransformPtr());
        ASSERT_NE(spring.GetSolverJoint(), nullptr);
        EXPECT_EQ(spring.GetSolverJoint()->GetBodyB(), other.GetBody());
        EXPECT_NEAR(spring.GetDistance(), c.distance, 1e-5f);
        EXPECT_NEAR(DistanceJointOf(spring)->m_length, c.distance, 1e-5f);
        EXPECT_FLOAT_EQ(DistanceJointOf(spring)->m_localAnchorA.x, c.localAnchorAX);
        EXPECT_EQ(world->GetJointCount(), 1);
    }
}

// A body whose pose went non-finite is put back at the origin; its joints'
// impulses went non-finite with it and would spoil the next step again.
TEST_F(Joint2DTest, ABodyPutBackFromANonFinitePoseGetsFreshJoints)
{
    NoGravity();
    Rigidbody2D& body = MakeBody("runaway", Vector3f(3.0f, 0.0f, 0.0f));
    SpringJoint2D& spring = AddSpring(body);
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    body.GetBody()->m_linearVelocity = s2Vec2(kInfinity, 0.0f);
    Step();
    ASSERT_NE(spring.GetSolverJoint(), nullptr);
    EXPECT_EQ(spring.GetSolverJoint()->GetBodyA(), body.GetBody());
    EXPECT_EQ(DistanceJointOf(spring)->m_impulse, 0.0f);
    EXPECT_EQ(spring.GetDistance(), SpringJoint2D::kMinDistance);

    reports.clear();
    Step(3);
    EXPECT_TRUE(std::isfinite(body.GetBody()->GetPosition().x));
    EXPECT_TRUE(std::isfinite(DistanceJointOf(spring)->m_impulse));
    for (const Physics2DReport& report : reports)
        EXPECT_NE(report.instanceID, body.GetInstanceID()) << report.message;
}

TEST_F(Joint2DTest, JointsOverTheirLimitsBreakAfterTheStep)
{
    const struct
    {
        float breakForce;
        bool breakable;
        bool breaks;
    } cases[] = {
        {kInfinity, false, false},
        {1e9f, true, false},
        {0.001f, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.breakForce);
        ContactRecorder::messages.clear();
        // A body hanging from the ground on a spring.
        Rigidbody2D& body = MakeBody("hanging", Vector3f(0.0f, -1.0f, 0.0f));
        SpringJoint2D& spring =
            *static_cast<SpringJoint2D*>(AddComponentUnchecked(body.GetGameObject(), &TypeRecords::SpringJoint2D));
        AddRecorder(body.GetGameObject());
        Read(spring, "m_BreakForce", c.breakForce);
        spring.SetConnectedAnchor(Vector2f(0.0f, 1.0f));
        spring.SetAnchor(Vector2f(0.0f, 0.0f));
        ASSERT_NE(spring.GetSolverJoint(), nullptr);
        EXPECT_EQ(spring.IsBreakable(), c.breakable);
        const int32_t id = spring.GetInstanceID();

        Step(3);
        EXPECT_EQ(GetObjectTable()->Find(id) == nullptr, c.breaks);
        const std::vector<std::string> expected =
            c.breaks ? std::vector<std::string>{"OnJointBreak2D"} : std::vector<std::string>{};
        EXPECT_EQ(MessagesTo(body.GetGameObject()), expected);
        if (c.breaks)
        {
            EXPECT_EQ(ContactRecorder::messages[0].collider, id);
            EXPECT_EQ(ContactRecorder::messages[0].restrictionFlags & 1u, 1u);
            EXPECT_EQ(world->GetJointCount(), 0);
        }
        EXPECT_EQ(GetCallbackRestrictionFlags(), 0u);
        DestroyObjectChecked(&body.GetGameObject());
    }
}

TEST_F(Joint2DTest, TheBreakTorqueLimitsTheTorquesMagnitude)
{
    NoGravity();
    for (float speed : {10.0f, -10.0f})
    {
        SCOPED_TRACE(speed);
        ContactRecorder::messages.clear();
        Rigidbody2D& body = MakeBody("wheel");
        AddCollider<CircleCollider2D>(body.GetGameObject());
        TorqueJoint2D::motorSpeed = speed;
        TorqueJoint2D& joint =
            *static_cast<TorqueJoint2D*>(AddComponentUnchecked(body.GetGameObject(), &g_TorqueJointType));
        AddRecorder(body.GetGameObject());
        Read(joint, "m_BreakTorque", 1.0f);
        joint.RecreateJoint();
        ASSERT_NE(joint.GetSolverJoint(), nullptr);
        EXPECT_TRUE(joint.IsBreakable());
        const int32_t id = joint.GetInstanceID();

        Step();
        EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
        EXPECT_EQ(MessagesTo(body.GetGameObject()), std::vector<std::string>{"OnJointBreak2D"});
        DestroyObjectChecked(&body.GetGameObject());
    }
}

TEST_F(Joint2DTest, ScriptsThatDestroyJointsDuringTheBreakHarmNothing)
{
    // Two breaking joints; the first one's script destroys itself, or the
    // other one, or both.
    const struct
    {
        bool destroySelf;
        bool destroyOther;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.destroySelf) + std::to_string(c.destroyOther));
        ContactRecorder::messages.clear();
        std::vector<int32_t> ids;
        std::vector<GameObject*> objects;
        for (int i = 0; i < 2; ++i)
        {
            Rigidbody2D& body = MakeBody(i == 0 ? "first" : "second", Vector3f(3.0f * i, -1.0f, 0.0f));
            SpringJoint2D& spring =
                *static_cast<SpringJoint2D*>(AddComponentUnchecked(body.GetGameObject(), &TypeRecords::SpringJoint2D));
            AddRecorder(body.GetGameObject());
            Read(spring, "m_BreakForce", 0.001f);
            spring.SetConnectedAnchor(Vector2f(3.0f * i, 1.0f));
            ids.push_back(spring.GetInstanceID());
            objects.push_back(&body.GetGameObject());
        }
        // The joints break in the order they became breakable.
        const int32_t first = ids[0];
        const int32_t second = ids[1];
        int errors = 0;
        ContactRecorder::hook = [&](const ContactMessage& message)
        {
            if (message.collider != first)
                return;
            const uint32_t previous = SetCallbackRestrictionFlags(0);
            if (c.destroySelf)
                DestroyObjectChecked(GetObjectTable()->Find(first));
            if (c.destroyOther)
                DestroyObjectChecked(GetObjectTable()->Find(second));
            SetCallbackRestrictionFlags(previous);
        };
        reports.clear();
        EXPECT_TRUE(manager->Simulate(m_Time->GetFixedDeltaTime()));
        ContactRecorder::hook = nullptr;
        for (const Physics2DReport& report : reports)
            errors += report.mode == kLogModeError ? 1 : 0;
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(GetObjectTable()->Find(first), nullptr);
        EXPECT_EQ(GetObjectTable()->Find(second), nullptr);
        int messages = 0;
        for (const ContactMessage& message : ContactRecorder::messages)
            messages += message.message == "OnJointBreak2D" ? 1 : 0;
        EXPECT_EQ(messages, c.destroyOther ? 1 : 2);
        EXPECT_TRUE(manager->IsBreakableJointListEmpty());
        for (GameObject* gameObject : objects)
            DestroyObjectChecked(gameObject);
    }
}
} // namespace
