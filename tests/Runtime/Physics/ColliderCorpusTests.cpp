/*
 * Loads collider files through the persistent manager while the kit is up and checks the values
 * and shapes that result. WithColliders does the shared work: it mounts a file's bytes under a
 * memory path, loads the objects by local ID, runs the caller's check and then destroys and closes
 * what it opened. The tests cover both byte orders, an older box layout and damaged numbers. One
 * more test replays the whole set and looks for shapes left behind.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"
#include "tests/Runtime/Physics/CorpusTestSupport.h"

#include <functional>

namespace
{
// Files holding a game object (1), its Transform (2) and colliders (3 to 5),
// loaded with the kit up.
class ColliderCorpusTest : public CorpusLoadTest<ColliderTest>
{
protected:
    // Loads objects 3 to 5 and hands them to check; everything loaded is destroyed afterwards.
    void WithColliders(const std::string& name, const std::function<void(Object**)>& check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        // The assertion returns from this helper only, so with a missing or empty file check does
        // not run and the test is marked failed.
        ASSERT_FALSE(bytes.empty());
        const FuzzInputFile input("mem:/physics/colliders.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        Object* objects[3] = {};
        // Slot i holds local ID 3 + i, so objects[0] is 3 and objects[2] is 5. A failed load
        // leaves a null, which check has to expect.
        for (int i = 0; i < 3; ++i)
            objects[i] = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 3 + i));
        Object* gameObject = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 1));
        // A failed ASSERT inside check leaves only the lambda; the cleanup below still runs.
        check(objects);
        // Colliders with an owner go when that game object goes, so only ownerless ones are
        // destroyed here. This must come before the game object is destroyed, or the loop would
        // read freed components.
        for (Object* object : objects)
            if (object != nullptr && static_cast<Corva::Component*>(object)->GetGameObjectPtr() == nullptr)
                DestroySingleObject(object);
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        // The stream belongs to the manager, so it is closed while the manager still exists.
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }
};

TEST_F(ColliderCorpusTest, EveryColliderFileLoadsWithTheKitUp)
{
    LogCapture quiet;
    const size_t files = ReplayCorpusFiles("colliders", [](const std::string& name)
                                           { EXPECT_EQ(0u, GetPhysicsObject()->getNbShapes()) << name; });
    // The count turns a missing file into a failure; the other tests here name four files as well.
    EXPECT_EQ(4u, files);
}

class ColliderCorpusByteOrderTest : public ColliderCorpusTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(ColliderCorpusByteOrderTest, TheThreeClassesLoadTheirValues)
{
    LoggedEntries log;
    WithColliders(GetParam(),
                  [](Object** objects)
                  {
                      BoxCollider* box = dynamic_cast<BoxCollider*>(objects[0]);
                      SphereCollider* sphere = dynamic_cast<SphereCollider*>(objects[1]);
                      CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(objects[2]);
                      // dynamic_cast gives null for a failed load and for an object of the wrong
                      // class, so one check covers both.
                      ASSERT_NE(nullptr, box);
                      ASSERT_NE(nullptr, sphere);
                      ASSERT_NE(nullptr, capsule);
                      EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), box->GetSize());
                      EXPECT_EQ(Vector3f(0.0f, 0.5f, 0.0f), box->GetCenter());
                      EXPECT_TRUE(box->GetIsTrigger());
                      EXPECT_EQ(1.25f, sphere->GetRadius());
                      EXPECT_EQ(2, capsule->GetDirection());
                      EXPECT_EQ(3.0f, capsule->GetHeight());
                      EXPECT_EQ(0.75f, capsule->GetRadius());
                  });
    // Sound values must load without any complaint that mentions a collider.
    EXPECT_EQ(0u, log.Count("Collider"));
}

// Both files must give the same numbers, so a field that misses its byte swap fails in the second
// run.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ColliderCorpusByteOrderTest, testing::Values("colliders", "colliders-big-endian"));

TEST_F(ColliderCorpusTest, AnOldBoxLoadsItsExtentsDoubled)
{
    WithColliders("colliders-old-box",
                  [](Object** objects)
                  {
                      BoxCollider* box = dynamic_cast<BoxCollider*>(objects[0]);
                      ASSERT_NE(nullptr, box);
                      // The old layout stores half sizes: extents of (0.5, 1.5, 2) become a size
                      // of (1, 3, 4).
                      EXPECT_EQ(Vector3f(1.0f, 3.0f, 4.0f), box->GetSize());
                      EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), box->GetCenter());
                  });
}

TEST_F(ColliderCorpusTest, DamagedValuesLoadClamped)
{
    LoggedEntries log;
    WithColliders("colliders-bad-values",
                  [this](Object** objects)
                  {
                      BoxCollider* box = dynamic_cast<BoxCollider*>(objects[0]);
                      SphereCollider* sphere = dynamic_cast<SphereCollider*>(objects[1]);
                      CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(objects[2]);
                      ASSERT_NE(nullptr, box);
                      ASSERT_NE(nullptr, sphere);
                      ASSERT_NE(nullptr, capsule);
                      EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), box->GetCenter());
                      // The direction is kept as stored, even out of range, and the capsule must
                      // still get a shape.
                      EXPECT_EQ(9, capsule->GetDirection());
                      // Attached to a live object, each makes a shape of the kind's minimum size.
                      GameObject& holder = MakeObject("Holder");
                      for (Object* object : {objects[0], objects[1], objects[2]})
                      {
                          Collider& collider = *static_cast<Collider*>(object);
                          // Once attached, the collider has an owner, so WithColliders leaves it
                          // alone and the holder takes it down in TearDown.
                          holder.AddComponentInternal(&collider);
                          ASSERT_NE(nullptr, collider.GetShape());
                      }
                      physicskit::PxBoxGeometry boxGeometry;
                      ASSERT_TRUE(box->GetShape()->getBoxGeometry(boxGeometry));
                      EXPECT_FLOAT_EQ(BoxCollider::kMinimumHalfExtent, boxGeometry.halfExtents.x);
                      // Only the damaged component falls back to the minimum; y keeps its stored
                      // size of 2, halved to 1.
                      EXPECT_FLOAT_EQ(1.0f, boxGeometry.halfExtents.y);
                      physicskit::PxSphereGeometry sphereGeometry;
                      ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(sphereGeometry));
                      EXPECT_FLOAT_EQ(SphereCollider::kMinimumRadius, sphereGeometry.radius);
                      physicskit::PxCapsuleGeometry capsuleGeometry;
                      ASSERT_TRUE(capsule->GetShape()->getCapsuleGeometry(capsuleGeometry));
                      EXPECT_FLOAT_EQ(CapsuleCollider::kMinimumDimension, capsuleGeometry.radius);
                  });
    // The counts are taken after the shapes were made, so using the damaged values again must not
    // report them a second time.
    EXPECT_EQ(1u, log.Count("the stored center is not a finite point"));
    EXPECT_EQ(1u, log.Count("BoxCollider has a size that is not a number"));
    EXPECT_EQ(1u, log.Count("SphereCollider has a size that is not a number"));
}
} // namespace
