/*
 * Loads serialized asset files from the test data folder and checks which values the 2D physics
 * objects hold afterwards. A test hands a file name and a check lambda to one of the WithLoaded
 * helpers; all of them go through WithLoadedObjects, which exposes the bytes under a mem:/ path,
 * loads objects by local identifier, runs the check and tears everything down. Objects passed to a
 * check are therefore usable only while it runs. The parameterized suites hold a file and its
 * big-endian twin to the same expectations, and the bad-values tests pin the values that replace
 * invalid ones.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A file that can't be opened yields an empty vector rather than an error, so WithLoadedObjects
// checks for emptiness before it goes on.
std::vector<uint8_t> ReadCorpusFile(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name;
    // Binary mode together with istreambuf_iterator keeps each byte as stored: no newline
    // translation and no skipped whitespace, either of which would shift the offsets inside the
    // file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files holding 2D physics settings (object 1), a material (2) and a body (3),
// or a game object with one collider of each class, written by the data
// builder's writer, loaded the way the engine loads them.
class Physics2DCorpusTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first, then the file system, then the async read manager.
        // TearDown undoes these steps in exactly the reverse order, so a service added here
        // belongs at the mirrored place there.
        Physics2DTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        Physics2DTest::TearDown();
    }

    // Filled by dynamic_cast, so a member is null both when its object failed to load and when the
    // file holds another class at that identifier. The pointers own nothing; WithLoadedObjects
    // destroys the objects after the check.
    struct Loaded
    {
        Physics2DSettings* settings = nullptr;
        PhysicsMaterial2D* material = nullptr;
        Rigidbody2D* body = nullptr;
    };

    // Loads the objects 1 to count of the file (null for each that fails),
    // runs the check and destroys what was loaded, the last object first.
    template <class Check> void WithLoadedObjects(const std::string& name, int64_t count, Check check)
    {
        // The bytes are declared before the input file built on them, so they outlive it, and both
        // last until the manager has been cleaned up.
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        // A fatal assertion leaves only this helper. The check doesn't run then, and the calling
        // test is marked as failed but continues with its next statement.
        ASSERT_FALSE(bytes.empty());
        const FuzzInputFile input("mem:/physics2d/objects.assets", bytes.data(), bytes.size());
        // The persistent manager lives for this one call: it is set up here and cleaned up at the
        // end, so calls for different files can use the same mem:/ path.
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        std::vector<int32_t> ids;
        std::vector<Object*> objects;
        for (int64_t identifier = 1; identifier <= count; ++identifier)
        {
            // Identifiers start at 1 and the vectors at 0, so the object with local identifier n
            // ends up at index n - 1. A failed load still takes its slot as null, which keeps the
            // later indices right.
            ids.push_back(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), identifier));
            objects.push_back(persistent.LoadObject(ids.back()));
        }
        // An ASSERT that fails inside the check returns from the lambda alone, so the destruction
        // and cleanup below still take place.
        check(objects);
        // The test happens before the decrement, so the unsigned index can't wrap: with three ids
        // i takes the values 2, 1 and 0. Each object is looked up again by id instead of through
        // the pointers in objects, because a load may have failed or an object may already be
        // gone. Going backwards destroys components before the game object stored at identifier 1.
        for (size_t i = ids.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(ids[i]))
                DestroySingleObject(object);
        // The stream is closed while the manager and the in-memory file behind the path both still
        // exist.
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }

    // A game object (1) with a transform (2), a kinematic body (3) and a
    // spring (4) connected to the body (7) of a second game object (5) with
    // its transform (6).
    template <class Check> void WithLoadedSpring(const std::string& name, Check check)
    {
        // Seven identifiers are loaded, but only index 3 (identifier 4, the spring) and index 6
        // (identifier 7, the connected body) are handed on.
        WithLoadedObjects(name, 7,
                          [&](const std::vector<Object*>& objects)
                          {
                              SpringJoint2D* spring = dynamic_cast<SpringJoint2D*>(objects[3]);
                              Rigidbody2D* connected = dynamic_cast<Rigidbody2D*>(objects[6]);
                              // The check takes references, so both casts must have succeeded
                              // before either pointer is dereferenced. When one fails, the check
                              // is skipped and the test fails.
                              ASSERT_NE(spring, nullptr);
                              ASSERT_NE(connected, nullptr);
                              check(*spring, *connected);
                          });
    }

    // Maps the first three identifiers to the members of Loaded. Nothing is asserted here, so a
    // check has to test a member for null before using it.
    template <class Check> void WithLoadedFile(const std::string& name, Check check)
    {
        WithLoadedObjects(name, 3,
                          [&](const std::vector<Object*>& objects)
                          {
                              Loaded loaded;
                              loaded.settings = dynamic_cast<Physics2DSettings*>(objects[0]);
                              loaded.material = dynamic_cast<PhysicsMaterial2D*>(objects[1]);
                              loaded.body = dynamic_cast<Rigidbody2D*>(objects[2]);
                              check(loaded);
                          });
    }

    // A game object (1) with a transform (2), a box (3), a circle (4), an
    // edge (5) and a polygon collider (6), and the box's material (7).
    struct LoadedColliders
    {
        GameObject* gameObject = nullptr;
        BoxCollider2D* box = nullptr;
        CircleCollider2D* circle = nullptr;
        EdgeCollider2D* edge = nullptr;
        PolygonCollider2D* polygon = nullptr;
        PhysicsMaterial2D* material = nullptr;
    };

    // Works like WithLoadedFile for the seven objects of a collider file. A null member is passed
    // on as it is, and it is up to the check to assert it.
    template <class Check> void WithLoadedColliders(const std::string& name, Check check)
    {
        WithLoadedObjects(name, 7,
                          [&](const std::vector<Object*>& objects)
                          {
                              LoadedColliders loaded;
                              loaded.gameObject = dynamic_cast<GameObject*>(objects[0]);
                              // Index 1 is left out: it holds the transform, which has no member
                              // in LoadedColliders.
                              loaded.box = dynamic_cast<BoxCollider2D*>(objects[2]);
                              loaded.circle = dynamic_cast<CircleCollider2D*>(objects[3]);
                              loaded.edge = dynamic_cast<EdgeCollider2D*>(objects[4]);
                              loaded.polygon = dynamic_cast<PolygonCollider2D*>(objects[5]);
                              loaded.material = dynamic_cast<PhysicsMaterial2D*>(objects[6]);
                              check(loaded);
                          });
    }
};

// Runs the raw bytes through the reader exercise without comparing any loaded value, so files with
// valid and with corrupt content can share one loop.
TEST_F(Physics2DCorpusTest, EveryFileReplaysThroughTheSerializedFileReader)
{
    size_t files = 0;
    LogCapture quiet;
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        const std::string name = item.path().filename().string();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. Files of other subsystems in the same folder are skipped.
        if (name.rfind("physics2d-", 0) != 0)
            continue;
        // Adds the file name to any failure raised while this file is replayed.
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        ++files;
    }
    // The nine files are the objects, collider and spring sets, each with a plain, a big-endian
    // and a bad-values file. Without the count an empty folder would pass unnoticed. A new file
    // with the prefix means raising this number.
    EXPECT_EQ(files, 9u);
}

// The parameter interface is mixed in because the fixture already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class Physics2DCorpusByteOrder : public Physics2DCorpusTest, public testing::WithParamInterface<const char*>
{
};

// Floats are compared exactly. Loading has to reproduce the stored bits, and a tolerance could
// hide a small change to a value on the way.
TEST_P(Physics2DCorpusByteOrder, TheThreeClassesLoadTheirValues)
{
    WithLoadedFile(GetParam(),
                   [&](const Loaded& loaded)
                   {
                       ASSERT_NE(loaded.settings, nullptr);
                       EXPECT_EQ(loaded.settings->GetGravity(), Vector2f(0.0f, -12.0f));
                       EXPECT_EQ(loaded.settings->GetVelocityIterations(), 5);
                       // Row 31 has its four lowest bits clear, so layers 0 to 3 are off and
                       // layers 4 to 31 are on. The uneven pattern would also show bytes swapped
                       // the wrong way.
                       EXPECT_EQ(loaded.settings->GetLayerCollisionMatrix()[31], 0xFFFFFFF0u);
                       ASSERT_NE(loaded.material, nullptr);
                       EXPECT_STREQ(loaded.material->GetName(), "Ice");
                       EXPECT_EQ(loaded.material->GetFriction(), 0.05f);
                       EXPECT_EQ(loaded.material->GetBounciness(), 0.25f);
                       ASSERT_NE(loaded.body, nullptr);
                       EXPECT_EQ(loaded.body->GetBodyType(), kRigidbodyKinematic);
                       EXPECT_EQ(loaded.body->GetMass(), 3.0f);
                       EXPECT_EQ(loaded.body->GetConstraints(), kFreezeRotation);
                       EXPECT_EQ(loaded.body->GetInterpolation(), kExtrapolate);
                       // The body's reference must resolve to the very object loaded as identifier
                       // 2, not to a second copy with equal values.
                       EXPECT_EQ(static_cast<PhysicsMaterial2D*>(loaded.body->GetMaterial()), loaded.material);
                   });
}

INSTANTIATE_TEST_SUITE_P(Files, Physics2DCorpusByteOrder,
                         testing::Values("physics2d-objects", "physics2d-objects-big-endian"));

// No repair function is called here, so the checks show that loading by itself brings the values
// into range.
TEST_F(Physics2DCorpusTest, CorruptValuesLoadRepairedAndReported)
{
    WithLoadedFile("physics2d-bad-values",
                   [&](const Loaded& loaded)
                   {
                       ASSERT_NE(loaded.settings, nullptr);
                       // This is the contact offset that Reset gives as well, while the 1 below is
                       // the lowest iteration count that CheckConsistency lets through.
                       EXPECT_EQ(loaded.settings->GetDefaultContactOffset(), 0.01f);
                       EXPECT_EQ(loaded.settings->GetVelocityIterations(), 1);
                       // The size is asserted first because the rows are indexed next. Row 2 reads
                       // 3, that is bits 0 and 1; row 3 reads all bits set, the value that pads
                       // rows absent from the stored matrix.
                       ASSERT_EQ(loaded.settings->GetLayerCollisionMatrix().size(), 32u);
                       EXPECT_EQ(loaded.settings->GetLayerCollisionMatrix()[2], 3u);
                       EXPECT_EQ(loaded.settings->GetLayerCollisionMatrix()[3], 0xFFFFFFFFu);
                       // Read from the solver's global settings, so this also shows that loading
                       // passes the repaired values on. The limit of 1e6 degrees becomes about
                       // 17453.3 radians.
                       EXPECT_EQ(s2_solverSettings.maxRotation, 1e6f * 0.017453292f);
                       ASSERT_NE(loaded.material, nullptr);
                       // Friction 0.4 and bounciness 0 are the values a material has after Reset.
                       EXPECT_EQ(loaded.material->GetFriction(), 0.4f);
                       EXPECT_EQ(loaded.material->GetBounciness(), 0.0f);
                       ASSERT_NE(loaded.body, nullptr);
                       EXPECT_EQ(loaded.body->GetBodyType(), kRigidbodyDynamic);
                       EXPECT_EQ(loaded.body->GetMass(), 1.0f);
                       EXPECT_EQ(loaded.body->GetInterpolation(), kInterpolateNone);
                   });
    for (const char* what : {"Physics2DSettings", "PhysicsMaterial2D", "Rigidbody2D"})
    {
        // One exact match among the collected reports is enough, so unrelated reports and their
        // order don't matter.
        bool reported = false;
        for (const Physics2DReport& report : reports)
            reported |=
                report.message == std::string(what) + " data held invalid values; they were replaced by valid ones.";
        EXPECT_TRUE(reported) << what;
    }
}
class Collider2DCorpusByteOrder : public Physics2DCorpusTest, public testing::WithParamInterface<const char*>
{
};

// The box is checked together with the references around it: its game object and its shared
// material must be the same objects that were loaded under their own identifiers.
TEST_P(Collider2DCorpusByteOrder, EveryColliderClassLoadsItsValues)
{
    WithLoadedColliders(
        GetParam(),
        [&](const LoadedColliders& loaded)
        {
            ASSERT_NE(loaded.gameObject, nullptr);
            ASSERT_NE(loaded.box, nullptr);
            EXPECT_EQ(loaded.box->GetGameObjectPtr(), loaded.gameObject);
            EXPECT_EQ(loaded.box->GetSize(), Vector2f(2.0f, 1.0f));
            EXPECT_EQ(loaded.box->GetOffset(), Vector2f(0.5f, 0.25f));
            EXPECT_EQ(loaded.box->GetEdgeRadius(), 0.1f);
            EXPECT_TRUE(loaded.box->GetAutoTiling());
            EXPECT_EQ(loaded.box->GetStoredTilingProperty().drawMode, 2);
            EXPECT_EQ(loaded.box->GetStoredTilingProperty().newSize, Vector2f(3.0f, 1.0f));
            ASSERT_NE(loaded.material, nullptr);
            EXPECT_EQ(static_cast<PhysicsMaterial2D*>(loaded.box->GetSharedMaterial()), loaded.material);
            EXPECT_EQ(loaded.material->GetFriction(), 0.9f);
            ASSERT_NE(loaded.circle, nullptr);
            EXPECT_EQ(loaded.circle->GetRadius(), 0.75f);
            EXPECT_TRUE(loaded.circle->GetIsTrigger());
            EXPECT_EQ(loaded.circle->GetDensity(), 2.0f);
            ASSERT_NE(loaded.edge, nullptr);
            // Asserting the size keeps the access to index 3, the last point, in bounds. The path
            // count below does the same for path 11.
            ASSERT_EQ(loaded.edge->GetPoints().size(), 4u);
            EXPECT_EQ(loaded.edge->GetPoints()[3], Vector2f(3.0f, 1.0f));
            EXPECT_EQ(loaded.edge->GetEdgeRadius(), 0.05f);
            ASSERT_NE(loaded.polygon, nullptr);
            ASSERT_EQ(loaded.polygon->GetPolygon().GetPathCount(), 12u);
            // The x value comes to about 3.3. It is spelled out as a float calculation because the
            // comparison is exact, and a literal 3.3f could differ in the last bit.
            EXPECT_EQ(loaded.polygon->GetPolygon().GetPath(11)[2], Vector2f(-3.5f + 0.7f * 9 + 0.5f, 0.5f));
        });
}

INSTANTIATE_TEST_SUITE_P(Files, Collider2DCorpusByteOrder,
                         testing::Values("physics2d-colliders", "physics2d-colliders-big-endian"));

// Besides the repaired values, this checks that a polygon with unusable paths can still be turned
// into shapes.
TEST_F(Physics2DCorpusTest, CorruptColliderValuesLoadRepairedAndReported)
{
    WithLoadedColliders("physics2d-collider-bad-values",
                        [&](const LoadedColliders& loaded)
                        {
                            ASSERT_NE(loaded.box, nullptr);
                            EXPECT_EQ(loaded.box->GetSize(), Vector2f(1.0f, 1.0f));
                            EXPECT_EQ(loaded.box->GetDensity(), 1.0f);
                            EXPECT_EQ(loaded.box->GetOffset(), Vector2f(0.0f, 0.0f));
                            EXPECT_EQ(loaded.box->GetEdgeRadius(), 0.0f);
                            ASSERT_NE(loaded.circle, nullptr);
                            EXPECT_EQ(loaded.circle->GetRadius(), 1e-4f);
                            EXPECT_FALSE(loaded.circle->GetUsedByComposite());
                            ASSERT_NE(loaded.edge, nullptr);
                            EXPECT_EQ(loaded.edge->GetEdgeRadius(), 0.0f);
                            EXPECT_EQ(loaded.edge->GetPoints()[0], Vector2f(0.0f, 0.0f));
                            ASSERT_NE(loaded.polygon, nullptr);
                            // All four paths stay in the stored polygon; the unusable ones drop
                            // out only when shapes are built from it.
                            ASSERT_EQ(loaded.polygon->GetPolygon().GetPathCount(), 4u);
                            EXPECT_EQ(loaded.polygon->GetPolygon().GetPath(0)[0], Vector2f(0.0f, 0.0f));
                            // Only the repaired triangle builds; the huge, the
                            // open and the far path give nothing.
                            Matrix4x4f identity;
                            identity.SetIdentity();
                            // The list receives shapes that the test must destroy itself, one by
                            // one, in the loop at the end.
                            Collider2DShapeList shapes(kMemTempAlloc);
                            EXPECT_TRUE(DecomposePolygon(shapes, loaded.polygon->GetPolygon(), identity,
                                                         Vector2f(0.0f, 0.0f), 0.0025f));
                            // An EXPECT rather than an ASSERT, so a wrong count doesn't skip the
                            // loop that destroys the shapes.
                            EXPECT_EQ(shapes.size(), 1u);
                            for (s2Shape* shape : shapes)
                                DestroyGeneratedShape(shape);
                        });
    for (const char* what : {"BoxCollider2D", "CircleCollider2D", "EdgeCollider2D", "PolygonCollider2D"})
        EXPECT_TRUE(Reported(std::string(what) + " data held invalid values; they were replaced by valid ones."))
            << what;
}

class SpringJoint2DCorpusByteOrder : public Physics2DCorpusTest, public testing::WithParamInterface<const char*>
{
};

// The values are checked on the spring itself; the second body matters only as the target of its
// reference.
TEST_P(SpringJoint2DCorpusByteOrder, TheSpringLoadsItsValuesAndItsConnectedBody)
{
    WithLoadedSpring(GetParam(),
                     [&](SpringJoint2D& spring, Rigidbody2D& connected)
                     {
                         // The spring has identifier 4 and is loaded before the body with
                         // identifier 7, yet its reference must lead to the same object that the
                         // later load returns.
                         EXPECT_EQ(static_cast<Rigidbody2D*>(spring.GetConnectedBody()), &connected);
                         EXPECT_TRUE(spring.GetEnableCollision());
                         EXPECT_EQ(spring.GetBreakForce(), 50.0f);
                         // Exact comparison works for infinity, which equals itself; a NaN here
                         // would fail.
                         EXPECT_EQ(spring.GetBreakTorque(), std::numeric_limits<float>::infinity());
                         EXPECT_EQ(spring.GetAnchor(), Vector2f(0.5f, -0.25f));
                         EXPECT_EQ(spring.GetConnectedAnchor(), Vector2f(0.0f, 1.0f));
                         EXPECT_FALSE(spring.GetAutoConfigureConnectedAnchor());
                         EXPECT_FALSE(spring.GetAutoConfigureDistance());
                         EXPECT_EQ(spring.GetDistance(), 2.5f);
                         EXPECT_EQ(spring.GetFrequency(), 4.0f);
                         EXPECT_EQ(spring.GetDampingRatio(), 0.3f);
                     });
}

INSTANTIATE_TEST_SUITE_P(Files, SpringJoint2DCorpusByteOrder,
                         testing::Values("physics2d-spring-joint", "physics2d-spring-joint-big-endian"));

// Checks values only and doesn't look at the reports. The helper still requires the connected body
// to load, although the check has no use for it.
TEST_F(Physics2DCorpusTest, CorruptSpringValuesLoadRepaired)
{
    WithLoadedSpring("physics2d-spring-joint-bad-values",
                     [&](SpringJoint2D& spring, Rigidbody2D&)
                     {
                         // The distance is replaced by 1, while the other repaired values checked
                         // here end up at zero.
                         EXPECT_EQ(spring.GetDistance(), 1.0f);
                         EXPECT_EQ(spring.GetFrequency(), 0.0f);
                         EXPECT_EQ(spring.GetDampingRatio(), 0.0f);
                         EXPECT_EQ(spring.GetBreakForce(), 0.0f);
                         EXPECT_EQ(spring.GetAnchor(), Vector2f(0.0f, 0.0f));
                     });
}
} // namespace
