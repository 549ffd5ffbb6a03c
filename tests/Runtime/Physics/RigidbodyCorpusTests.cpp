/*
 * Loads serialized game objects with a Rigidbody from corpus files and checks the values that
 * reach the component and its kit actor. WithBody does the shared work: it mounts a file's bytes
 * under a memory path, starts the persistent manager, loads the objects by local ID, hands the
 * body to a callback and then takes everything down again. One test replays the corpus and looks
 * for leftovers in the kit, while the others check particular files for exact values, older
 * layouts and bad numbers.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"
#include "tests/Runtime/Physics/CorpusTestSupport.h"

#include <functional>

using namespace physicskit;

namespace
{
// Files holding a game object (1) at (1, 2, 3), its Transform (2), a body (3)
// and a box collider (4), loaded with the kit up.
class RigidbodyCorpusTest : public CorpusLoadTest<ColliderTest>
{
protected:
    // The input is declared before the manager starts and so outlives it. A missing file returns
    // before anything has been set up.
    void WithBody(const std::string& name, const std::function<void(Rigidbody&)>& check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ASSERT_FALSE(bytes.empty());
        const FuzzInputFile input("mem:/physics/body.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        Object* gameObject = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 1));
        Rigidbody* body = dynamic_cast<Rigidbody*>(
            persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 3)));
        // These are EXPECT and not ASSERT because a return here would skip the destruction and the
        // manager's cleanup below. An ASSERT inside the callback leaves only the callback, so
        // cleanup still follows.
        EXPECT_NE(nullptr, gameObject);
        EXPECT_NE(nullptr, body);
        if (body != nullptr)
            check(*body);
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        // The stream is closed after the loaded objects are gone and before its manager is shut
        // down.
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }
};

TEST_F(RigidbodyCorpusTest, EveryBodyFileLoadsWithTheKitUp)
{
    LogCapture quiet;
    const size_t files =
        ReplayCorpusFiles("rigidbody",
                          [](const std::string& name)
                          {
                              // A shape or dynamic actor still counted here would have been left
                              // behind by the named file.
                              EXPECT_EQ(0u, GetPhysicsObject()->getNbShapes()) << name;
                              EXPECT_EQ(0u, GetPhysicsScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC))
                                  << name;
                          });
    // Without the count, an empty corpus would pass with no check run. It must follow the number
    // of files.
    EXPECT_EQ(4u, files);
}

struct BodyFile
{
    const char* name;
    int32_t constraints;
};

class RigidbodyCorpusFormTest : public RigidbodyCorpusTest, public testing::WithParamInterface<BodyFile>
{
};

// The forms differ in byte order or version but must yield the same values, apart from the
// constraints, and log nothing.
TEST_P(RigidbodyCorpusFormTest, LoadsItsValuesIntoItsActor)
{
    LoggedEntries log;
    WithBody(GetParam().name,
             [](Rigidbody& body)
             {
                 EXPECT_FLOAT_EQ(2.5f, body.GetMass());
                 EXPECT_FLOAT_EQ(0.5f, body.GetDrag());
                 EXPECT_FLOAT_EQ(0.25f, body.GetAngularDrag());
                 EXPECT_FALSE(body.GetUseGravity());
                 EXPECT_TRUE(body.GetIsKinematic());
                 EXPECT_EQ(1, static_cast<int>(body.GetInterpolation()));
                 EXPECT_EQ(GetParam().constraints, body.GetConstraints());
                 EXPECT_EQ(2, body.GetCollisionDetectionMode());
                 // Loaded alone the game object is not activated: the actor waits outside the scene.
                 PxRigidDynamic* actor = body.GetActor();
                 ASSERT_NE(nullptr, actor);
                 EXPECT_EQ(nullptr, actor->getScene());
                 EXPECT_FLOAT_EQ(2.5f, actor->getMass());
                 EXPECT_TRUE(actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
                 // The flag is the inverse of the component's property: gravity off on the body
                 // means the disable flag is set.
                 EXPECT_TRUE(actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY);
             });
    EXPECT_EQ(0u, log.Size());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RigidbodyCorpusFormTest,
    testing::Values(BodyFile{"rigidbody", Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationX},
                    BodyFile{"rigidbody-big-endian", Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationX},
                    // The old single freeze-rotation flag stands for the three rotation axes.
                    BodyFile{"rigidbody-version1", Rigidbody::kFreezeRotation}),
    [](const testing::TestParamInfo<BodyFile>& info)
    {
        std::string name = info.param.name;
        // googletest allows no hyphens in test names, so "rigidbody-big-endian" becomes
        // "rigidbodybigendian".
        std::erase(name, '-');
        return name;
    });

// Each bad value is replaced on its own, and the actor must receive the replacement: the mass is 1
// on both sides, and mode 0 leaves continuous detection off.
TEST_F(RigidbodyCorpusTest, ValuesThatAreNotNumbersLoadAsDefaults)
{
    WithBody("rigidbody-bad-values",
             [](Rigidbody& body)
             {
                 EXPECT_FLOAT_EQ(1.0f, body.GetMass());
                 EXPECT_FLOAT_EQ(0.0f, body.GetDrag());
                 EXPECT_FLOAT_EQ(0.05f, body.GetAngularDrag());
                 EXPECT_EQ(0, body.GetCollisionDetectionMode()) << "a mode outside 0-2";
                 ASSERT_NE(nullptr, body.GetActor());
                 EXPECT_FLOAT_EQ(1.0f, body.GetActor()->getMass());
                 EXPECT_FALSE(body.GetActor()->getRigidBodyFlags() & PxRigidBodyFlag::eENABLE_CCD);
             });
}
} // namespace
