/*
 * Checks how the kit's foundation, physics, scenes, actors, shapes and materials are created, read
 * back, limited and released. The KitLifecycle tests build everything by hand, because the start
 * and stop order and the error mask are what they test; the KitObjects tests start from a fixture
 * with physics, a scene, a material and an error recorder. That recorder ties the tests together:
 * a test clears it, makes calls that must be refused, then compares codes or counts, so without
 * the clear earlier reports would spoil the result.
 */
#include "tests/Platform/PhysicsKit/KitTestSupport.h"

namespace kittest
{
namespace
{
TEST(KitLifecycle, StartsAndStopsInOrderAndRefusesOtherOrders)
{
    // The foundation is handed both objects and reports through them until it is released, so they
    // are declared first and live to the end of the test.
    CountingAllocator allocator;
    RecordingErrors errors;
    // A refused version must leave nothing behind: the creation with the right version below still
    // has to count as the first one.
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION + 1, allocator, errors), nullptr);
    EXPECT_EQ(errors.codes(), std::vector<PxErrorCode::Enum>{PxErrorCode::eINVALID_PARAMETER});
    errors.clear();

    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr) << "one per process";
    // The mask names the codes that are let through, so the two warnings are inverted out of a
    // full set. Inverting an enum value gives a plain integer, hence the cast back.
    foundation->setErrorLevel(
        static_cast<PxErrorCode::Enum>(~(PxErrorCode::eDEBUG_WARNING | PxErrorCode::ePERF_WARNING)));
    PxTolerancesScale scale;
    EXPECT_EQ(scale.length, 1.0f);
    EXPECT_EQ(scale.mass, 1000.0f);
    EXPECT_EQ(scale.speed, 10.0f);
    PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, scale);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->getTolerancesScale().mass, 1000.0f);
    // Like the foundation, physics is refused a second time while the first object lives.
    EXPECT_EQ(PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, scale), nullptr);
    PxRegisterHeightFields(*physics);
    EXPECT_TRUE(physics->heightFieldsRegistered());
    ASSERT_TRUE(PxInitExtensions(*physics));
    EXPECT_EQ(physics->getPvdConnectionManager(), nullptr);
    // The refused second creations above may have left reports, and the next check compares the
    // whole list of codes.
    errors.clear();

    // Out of order: each refused with a report, nothing released.
    foundation->release();
    // The foundation is refused because physics still exists, and physics because the extensions
    // are still open. The comparison below asks for exactly these two reports.
    physics->release();
    EXPECT_EQ(errors.codes(),
              (std::vector<PxErrorCode::Enum>{PxErrorCode::eINVALID_OPERATION, PxErrorCode::eINVALID_OPERATION}));
    // The refused release must leave the same physics object registered, since the real shutdown
    // below goes on using it.
    EXPECT_EQ(PxGetPhysics(), physics);

    // The order that works is the reverse of the start: extensions, then physics, then the
    // foundation.
    PxCloseExtensions();
    physics->release();
    foundation->release();
    EXPECT_EQ(PxGetFoundation(), nullptr);
    // Read only after the foundation has gone, as it may hold memory until then. Zero means that
    // each block taken from this allocator, by the refused calls too, was given back.
    EXPECT_EQ(allocator.live(), 0);
    // Twice: reported, not a crash.
    errors.clear();
    PxCloseExtensions();
    physics->release();
    foundation->release();
    EXPECT_EQ(errors.count(), 3u);

    // And it starts again.
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, scale);
    ASSERT_NE(physics, nullptr);
    // This round never opened the extensions, so physics can be released directly.
    physics->release();
    foundation->release();
}

// Masking an error hides only its report. The bad call fails in the same way with the mask on or
// off, so callers must test the returned pointer and not rely on the error callback.
TEST(KitLifecycle, ErrorLevelMasksReports)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    // Lets through all codes but the one that the negative friction below produces.
    foundation->setErrorLevel(static_cast<PxErrorCode::Enum>(~PxErrorCode::eINVALID_PARAMETER));
    EXPECT_EQ(physics->createMaterial(-1.0f, 0.5f, 0.0f), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    // Without an argument the level goes back to its default, which includes the invalid parameter
    // code again.
    foundation->setErrorLevel();
    EXPECT_EQ(physics->createMaterial(-1.0f, 0.5f, 0.0f), nullptr);
    EXPECT_EQ(errors.count(), 1u);
    physics->release();
    foundation->release();
}

using KitObjects = KitFixture;

// A scene can be thrown away and rebuilt without touching the materials, because they belong to
// physics. Code that looks up the first material therefore finds the same pointer before and
// after.
TEST_F(KitObjects, MaterialZeroOutlivesSceneRecreation)
{
    PxMaterial* first = nullptr;
    // With room for one pointer the call returns how many it wrote, so 1 means that the slot was
    // filled.
    ASSERT_EQ(physics->getMaterials(&first, 1), 1u);
    EXPECT_EQ(first, material);
    scene->release();
    // Stored in the fixture's own member, so that the fixture goes on with the new scene and not
    // with the released one.
    scene = createScene(inlineDispatcher);
    ASSERT_NE(scene, nullptr);
    PxMaterial* again = nullptr;
    physics->getMaterials(&again, 1);
    EXPECT_EQ(again, material);
    // A shape keeps a released material alive.
    PxMaterial* other = physics->createMaterial(0.2f, 0.2f, 0.5f);
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    PxShape* shape = actor->createShape(PxSphereGeometry(1.0f), *other);
    // This gives up only the creator's reference. The shape still holds one, so the count stays at
    // 2: the fixture's material and this one.
    other->release();
    EXPECT_EQ(physics->getNbMaterials(), 2u);
    EXPECT_EQ(shape->getMaterial()->getRestitution(), 0.5f);
    // Releasing the actor takes its shape along, and with the shape goes the last reference to the
    // material, so the count falls from 2 to 1.
    actor->release();
    EXPECT_EQ(physics->getNbMaterials(), 1u);
}

TEST_F(KitObjects, SceneDescriptionIsTakenAndReadBack)
{
    // The expected defaults hold for the tolerances scale of the fixture's physics. A fixture with
    // another scale could need other numbers here.
    PxSceneDesc defaults(physics->getTolerancesScale());
    EXPECT_FLOAT_EQ(defaults.meshContactMargin, 0.01f);
    EXPECT_FLOAT_EQ(defaults.contactCorrelationDistance, 0.025f);
    EXPECT_FLOAT_EQ(defaults.bounceThresholdVelocity, 2.0f);
    EXPECT_FLOAT_EQ(defaults.frictionOffsetThreshold, 0.04f);
    EXPECT_FLOAT_EQ(defaults.wakeCounterResetValue, 0.4f);
    EXPECT_FLOAT_EQ(defaults.sanityBounds.maximum.x, 8.5070587e+37f);

    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &TestFilter::Shader;
    desc.cpuDispatcher = &inlineDispatcher;
    // Static storage keeps the address valid for as long as any scene refers to it. The check
    // further down expects the scene to return this very pointer, not one to a copy, so the block
    // must outlive the scene.
    static const int block = 7;
    desc.filterShaderData = &block;
    desc.filterShaderDataSize = sizeof(block);
    desc.frictionType = PxFrictionType::eTWO_DIRECTIONAL;
    desc.broadPhaseType = PxBroadPhaseType::eMBP;
    desc.staticStructure = PxPruningStructure::eSTATIC_AABB_TREE;
    desc.solverBatchSize = 32;
    desc.maxNbContactDataBlocks = 65536;
    desc.flags = PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE | PxSceneFlag::eENABLE_PCM;
    desc.limits.maxNbActors = 5;
    PxScene* second = physics->createScene(desc);
    ASSERT_NE(second, nullptr);
    // Gravity and the bounce threshold are changed after creation, to show that saveToDesc reports
    // the scene's present state and not the description it was made from: gravity comes back as
    // -1, not -9.81.
    second->setGravity(PxVec3(0, -1, 0));
    second->setBounceThresholdVelocity(0.5f);
    PxSceneDesc back(physics->getTolerancesScale());
    second->saveToDesc(back);
    EXPECT_EQ(back.gravity, PxVec3(0, -1, 0));
    EXPECT_EQ(back.bounceThresholdVelocity, 0.5f);
    EXPECT_EQ(back.frictionType, PxFrictionType::eTWO_DIRECTIONAL);
    EXPECT_EQ(back.broadPhaseType, PxBroadPhaseType::eMBP);
    EXPECT_EQ(back.staticStructure, PxPruningStructure::eSTATIC_AABB_TREE);
    EXPECT_EQ(back.solverBatchSize, 32u);
    // The other fields were not touched after creation, so they must come back as they were given.
    EXPECT_EQ(back.flags, desc.flags);
    EXPECT_EQ(back.limits.maxNbActors, 5u);
    EXPECT_EQ(second->getFilterShaderData(), &block);
    EXPECT_EQ(second->getFilterShaderDataSize(), sizeof(block));
    second->setSimulationEventCallback(nullptr);
    EXPECT_EQ(second->getSimulationEventCallback(), nullptr);
    second->release();

    // Refused descriptions.
    errors.clear();
    // Each copy starts from the description that has just been accepted and spoils one field, so a
    // refusal can only come from that field.
    PxSceneDesc noShader = desc;
    noShader.filterShader = nullptr;
    PxSceneDesc noDispatcher = desc;
    noDispatcher.cpuDispatcher = nullptr;
    PxSceneDesc badGravity = desc;
    badGravity.gravity = PxVec3(NAN, 0, 0);
    for (const PxSceneDesc* bad : {&noShader, &noDispatcher, &badGravity})
        EXPECT_EQ(physics->createScene(*bad), nullptr);
    // One report for each refused description, all with the same code. A second report for the
    // same fault would make the list too long and fail the test.
    EXPECT_EQ(errors.codes(), std::vector<PxErrorCode::Enum>(3, PxErrorCode::eINVALID_PARAMETER));
}

// A kinematic body is still a dynamic actor. The two dynamic actors are the box and the kinematic
// one, and combining both selection flags adds the floor for 3.
TEST_F(KitObjects, ActorsAreCountedByKind)
{
    PxRigidStatic* floor = addFloor();
    PxRigidDynamic* box = addBox(PxVec3(0, 2, 0));
    PxRigidDynamic* kinematic = physics->createRigidDynamic(PxTransform(5, 0, 0));
    // Set before the body joins the scene, so that the scene's first statistics already count it
    // as kinematic.
    kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    scene->addActor(*kinematic);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 2u);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC),
              3u);
    PxSimulationStatistics stats;
    scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 2u) << "a new scene reports its bodies before any step";
    // The kinematic count is a part of the dynamic count, not an addition to it: 2 dynamic bodies,
    // 1 of them kinematic.
    EXPECT_EQ(stats.nbKinematicBodies, 1u);
    scene->removeActor(*box);
    scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 1u);
    // Removal only detaches. The box is still a live actor, which is why it can be passed to
    // removeActor again below.
    EXPECT_EQ(box->getScene(), nullptr);
    EXPECT_EQ(floor->getScene(), scene);
    errors.clear();
    // Neither call can be carried out, as the box is already out and the floor already in. Each
    // one adds a report, giving 2.
    scene->removeActor(*box);
    EXPECT_FALSE(scene->addActor(*floor));
    EXPECT_EQ(errors.count(), 2u);
}

TEST_F(KitObjects, ShapesAreCountedAndLimitedPerActor)
{
    // Taken first because the count covers the whole physics object, not just this actor.
    const PxU32 before = physics->getNbShapes();
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    for (PxU32 i = 0; i < PxRigidActor::kMaxShapes; ++i)
        ASSERT_NE(actor->createShape(PxSphereGeometry(0.1f), *material), nullptr);
    EXPECT_EQ(physics->getNbShapes(), before + PxRigidActor::kMaxShapes);
    errors.clear();
    // One shape past the limit gives null and one report, and the shapes already attached stay.
    EXPECT_EQ(actor->createShape(PxSphereGeometry(0.1f), *material), nullptr);
    EXPECT_EQ(errors.count(), 1u);
    PxShape* batch[8];
    // The last argument is the index to start from. Starting three before the end leaves 3 shapes
    // to write, although the buffer has room for 8.
    EXPECT_EQ(actor->getShapes(batch, 8, PxRigidActor::kMaxShapes - 3), 3u);
    actor->release();
    // Shapes made through the actor have no other owner, so they all go with it.
    EXPECT_EQ(physics->getNbShapes(), before);
}

TEST_F(KitObjects, MaterialsAreLimited)
{
    std::vector<PxMaterial*> made;
    // The fixture's own material counts towards the limit, so fewer than kMaxMaterials are made
    // here.
    while (physics->getNbMaterials() < PxPhysics::kMaxMaterials)
        made.push_back(physics->createMaterial(0.5f, 0.5f, 0.0f));
    errors.clear();
    EXPECT_EQ(physics->createMaterial(0.5f, 0.5f, 0.0f), nullptr);
    EXPECT_EQ(errors.count(), 1u);
    // The creator's references are given back by hand, because no shape or scene took these
    // materials over.
    for (PxMaterial* m : made)
        m->release();
}

TEST_F(KitObjects, ShapePropertiesReadBack)
{
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    PxShape* capsule = body->createShape(PxCapsuleGeometry(0.5f, 1.0f), *material);
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule->getCapsuleGeometry(geometry));
    EXPECT_EQ(geometry.halfHeight, 1.0f);
    PxBoxGeometry notBox;
    // The typed getters answer false for another geometry type, so their result has to be tested
    // before the output is used.
    EXPECT_FALSE(capsule->getBoxGeometry(notBox));
    capsule->setGeometry(PxCapsuleGeometry(0.25f, 2.0f));
    EXPECT_EQ(capsule->getGeometry().capsule().radius, 0.25f);
    capsule->setQueryFilterData(PxFilterData(1, 2, 3, 4));
    EXPECT_EQ(capsule->getQueryFilterData(), PxFilterData(1, 2, 3, 4));
    // PhysX wants the contact offset above the rest offset, so the contact offset is raised before
    // the rest offset.
    capsule->setContactOffset(0.05f);
    capsule->setRestOffset(0.01f);
    EXPECT_EQ(capsule->getContactOffset(), 0.05f);
    EXPECT_EQ(capsule->getRestOffset(), 0.01f);
    int tag = 0;
    capsule->userData = &tag;
    body->userData = &tag;
    EXPECT_EQ(capsule->getActor(), body);
    EXPECT_EQ(capsule->getFlags(),
              PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    // The capsule lies along X: 1.5 m tall along X, 0.5 along Y.
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    // Computed from the geometry set last, with radius 0.25 and half height 2.0. The capsule
    // reaches 2.25 from its centre along X but only 0.25 along Y and Z, so turning about X is
    // easiest and the other two axes are equal.
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    EXPECT_LT(inertia.x, inertia.y);
    EXPECT_NEAR(inertia.y, inertia.z, 1e-5f);
    body->release();
}

// Bad input: reported with code 4 or 8, nothing changed.
TEST_F(KitObjects, BadInputIsRefusedAndChangesNothing)
{
    PxRigidDynamic* body = addBox(PxVec3(0, 5, 0));
    PxShape* shape = firstShape(body);
    // Kept for the exact comparison after each case: a refused pose must not be stored even in
    // part.
    const PxTransform pose = body->getGlobalPose();
    const float inf = INFINITY;
    // One refused call with the single error code it must report. Where the call returns
    // something, the lambda checks that itself.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        PxErrorCode::Enum code;
    };
    // Belongs to no scene, which makes removing it from the fixture's scene an error.
    PxRigidStatic* foreignFree = physics->createRigidStatic(PxTransform());
    // Bad values and foreign objects give the invalid parameter code; calls made in the wrong
    // state give the invalid operation code. The order matters in one place: the zero step is
    // refused, so no simulation is running when the fetch case follows, and that is why the fetch
    // is refused. The rotations are bad because they are not of unit length: (1, 1, 0, 0) has
    // length 1.41 and (0, 0, 0, 2) has length 2.
    const Case cases[] = {
        {"pose", [&] { body->setGlobalPose(PxTransform(PxVec3(NAN, 0, 0))); }, PxErrorCode::eINVALID_PARAMETER},
        {"rotation", [&] { body->setGlobalPose(PxTransform(PxQuat(1, 1, 0, 0))); }, PxErrorCode::eINVALID_PARAMETER},
        {"velocity", [&] { body->setLinearVelocity(PxVec3(inf, 0, 0)); }, PxErrorCode::eINVALID_PARAMETER},
        {"angular", [&] { body->setAngularVelocity(PxVec3(0, NAN, 0)); }, PxErrorCode::eINVALID_PARAMETER},
        {"force", [&] { body->addForce(PxVec3(0, inf, 0)); }, PxErrorCode::eINVALID_PARAMETER},
        {"mass", [&] { body->setMass(0.0f); }, PxErrorCode::eINVALID_PARAMETER},
        {"mass nan", [&] { body->setMass(NAN); }, PxErrorCode::eINVALID_PARAMETER},
        {"inertia", [&] { body->setMassSpaceInertiaTensor(PxVec3(-1, 1, 1)); }, PxErrorCode::eINVALID_PARAMETER},
        {"damping", [&] { body->setLinearDamping(NAN); }, PxErrorCode::eINVALID_PARAMETER},
        {"gravity", [&] { scene->setGravity(PxVec3(0, inf, 0)); }, PxErrorCode::eINVALID_PARAMETER},
        {"box", [&] { EXPECT_EQ(body->createShape(PxBoxGeometry(0, 1, 1), *material), nullptr); },
         PxErrorCode::eINVALID_PARAMETER},
        {"sphere", [&] { EXPECT_EQ(body->createShape(PxSphereGeometry(NAN), *material), nullptr); },
         PxErrorCode::eINVALID_PARAMETER},
        {"contact offset", [&] { shape->setContactOffset(0.0f); }, PxErrorCode::eINVALID_PARAMETER},
        {"local pose", [&] { shape->setLocalPose(PxTransform(PxQuat(0, 0, 0, 2))); }, PxErrorCode::eINVALID_PARAMETER},
        {"trigger and simulation",
         [&] { shape->setFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE); },
         PxErrorCode::eINVALID_PARAMETER},
        {"mass ext", [&] { EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*body, -1.0f)); },
         PxErrorCode::eINVALID_PARAMETER},
        {"step", [&] { EXPECT_FALSE(scene->simulate(0.0f)); }, PxErrorCode::eINVALID_PARAMETER},
        {"fetch", [&] { EXPECT_FALSE(scene->fetchResults(true)); }, PxErrorCode::eINVALID_OPERATION},
        {"foreign shape", [&] { body->detachShape(*firstShape(addFloor())); }, PxErrorCode::eINVALID_PARAMETER},
        {"target dynamic", [&] { body->setKinematicTarget(PxTransform()); }, PxErrorCode::eINVALID_OPERATION},
        {"force outside scene",
         [&] { static_cast<PxRigidDynamic*>(physics->createRigidDynamic(PxTransform()))->addForce(PxVec3(1, 0, 0)); },
         PxErrorCode::eINVALID_OPERATION},
        {"remove foreign", [&] { scene->removeActor(*foreignFree); }, PxErrorCode::eINVALID_PARAMETER},
        {"joint",
         [&] { EXPECT_EQ(PxFixedJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr); },
         PxErrorCode::eINVALID_PARAMETER},
        {"iterations", [&] { body->setSolverIterationCounts(0, 1); }, PxErrorCode::eINVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.clear();
        c.call();
        // Comparing against a list of one also catches a call that reports the same fault twice.
        EXPECT_EQ(errors.codes(), std::vector<PxErrorCode::Enum>{c.code});
        // All cases share one body, shape and scene, so checking this state after each call also
        // keeps one case from disturbing the next. The velocity stays zero because no step ever
        // runs.
        EXPECT_EQ(body->getGlobalPose(), pose);
        EXPECT_TRUE(body->getLinearVelocity().isZero());
        EXPECT_EQ(body->getMass(), 1.0f);
        EXPECT_EQ(shape->getContactOffset(), 0.01f);
        EXPECT_EQ(scene->getGravity(), PxVec3(0, -9.81f, 0));
    }
}

// PxSetCreationFailures makes creations of one kind return null, so that callers can be tested
// against it. Each kind is tried with the failure on and then off.
TEST_F(KitObjects, InjectedCreationFailuresGiveNull)
{
    struct Case
    {
        PxCreationKind::Enum kind;
        // Returns whether the object was made, and releases it if it was, so that a successful run
        // leaves nothing in the fixture.
        std::function<bool()> creates;
    };
    const Case cases[] = {
        {PxCreationKind::eSCENE,
         [&]
         {
             // A local scene next to the fixture's own, which stays as it is.
             PxScene* s = createScene(inlineDispatcher);
             if (s)
                 s->release();
             return s != nullptr;
         }},
        {PxCreationKind::eRIGID_STATIC,
         [&]
         {
             PxRigidStatic* a = physics->createRigidStatic(PxTransform());
             if (a)
                 a->release();
             return a != nullptr;
         }},
        {PxCreationKind::eRIGID_DYNAMIC,
         [&]
         {
             PxRigidDynamic* a = physics->createRigidDynamic(PxTransform());
             if (a)
                 a->release();
             return a != nullptr;
         }},
        {PxCreationKind::eSHAPE,
         [&]
         {
             PxShape* s = physics->createShape(PxSphereGeometry(1), *material);
             if (s)
                 s->release();
             return s != nullptr;
         }},
        {PxCreationKind::eMATERIAL,
         [&]
         {
             PxMaterial* m = physics->createMaterial(1, 1, 0);
             if (m)
                 m->release();
             return m != nullptr;
         }},
        {PxCreationKind::eJOINT,
         [&]
         {
             // Only joints fail in this case, so the body is made in both runs and is released in
             // both. It goes after the joint that refers to it.
             PxRigidDynamic* a = physics->createRigidDynamic(PxTransform());
             // With no second actor the joint ties the body to the world. One null actor is
             // allowed; two are refused, as the bad input test shows.
             PxFixedJoint* j = PxFixedJointCreate(*physics, a, PxTransform(), nullptr, PxTransform());
             if (j)
                 j->release();
             a->release();
             return j != nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        PxSetCreationFailures(c.kind);
        errors.clear();
        EXPECT_FALSE(c.creates());
        // An injected failure is silent, unlike a refused argument, which is reported.
        EXPECT_EQ(errors.count(), 0u);
        // Switched off before the second attempt and before the next kind. The checks above are
        // EXPECT and not ASSERT, so a failing one still reaches this reset.
        PxSetCreationFailures(PxCreationKind::eNONE);
        EXPECT_TRUE(c.creates());
    }
}
} // namespace
} // namespace kittest
