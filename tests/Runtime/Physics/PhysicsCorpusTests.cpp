/*
 * Loads stored files of physics settings and materials with the kit running, and checks both the
 * values read and what is left behind. One test passes each physics file to the general reader
 * exercise. The others go through WithLoadedFile, which mounts the bytes as an in-memory file,
 * loads the manager and the material by their local ids, hands them to a check and then takes
 * everything down again. The file system and the async read manager must be up before any load,
 * which is why the fixture creates them around the tests.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace physicskit;

namespace
{
std::vector<uint8_t> ReadCorpusFile(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so callers have to check for that. The
    // extra parentheses around the first iterator keep the line from being parsed as a function
    // declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files of physics settings and materials, loaded with the kit up.
class PhysicsCorpusTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        // The kit world comes up before the services, and TearDown undoes the three steps in
        // reverse order.
        PhysicsWorldTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        PhysicsWorldTest::TearDown();
    }
};

// Every file loads (or is refused) and leaves no kit material behind.
TEST_F(PhysicsCorpusTest, EveryPhysicsFileLoadsWithTheKitUp)
{
    size_t files = 0;
    LogCapture quiet;
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        const std::string name = item.path().filename().string();
        // rfind with position 0 can match only at the start, which makes this a prefix test. Files
        // of other kinds share the folder.
        if (name.rfind("physics-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        // The one remaining material is the kit's own default. A higher count would mean that a
        // loaded material was not released, and it would show right after the file that caused it.
        EXPECT_EQ(1u, GetPhysicsObject()->getNbMaterials());
        EXPECT_EQ(nullptr, GetPhysicsScene()->getSimulationEventCallback());
        ++files;
    }
    // Keeps the loop from passing on an empty or wrong folder. The number has to be raised when a
    // physics file is added to the corpus.
    EXPECT_EQ(5u, files);
}

// Either pointer is null when the object is missing from the file or has another type, because
// both come from a dynamic_cast.
struct CorpusObjects
{
    PhysicsManager* manager = nullptr;
    PhysicMaterial* material = nullptr;
};

// Loads objects 1 (the manager) and 2 (a material) of a corpus file; the
// caller destroys them with the persistent manager.
template <class Check> void WithLoadedFile(const std::string& name, Check check)
{
    const std::vector<uint8_t> bytes = ReadCorpusFile(name);
    // A fatal assertion returns from the enclosing function, which is why this template returns
    // void. Nothing has been set up yet at this point, so nothing is left over.
    ASSERT_FALSE(bytes.empty());
    const FuzzInputFile input("mem:/physics/settings.assets", bytes.data(), bytes.size());
    InitPersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    CorpusObjects objects;
    objects.manager = dynamic_cast<PhysicsManager*>(
        persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 1)));
    objects.material = dynamic_cast<PhysicMaterial*>(
        persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), 2)));
    // A fatal assertion inside the check leaves only the lambda. Control comes back here and the
    // clean-up below still runs.
    check(objects);
    // Objects are destroyed while the persistent manager that loaded them still exists; its stream
    // is closed and the manager removed after that.
    if (objects.material != nullptr)
        DestroySingleObject(objects.material);
    if (objects.manager != nullptr)
        DestroySingleObject(objects.manager);
    persistent.CloseStream(input.GetPath(), true);
    CleanupPersistentManager();
}

class PhysicsCorpusVersionOneTest : public PhysicsCorpusTest, public testing::WithParamInterface<const char*>
{
};

// The material's bounceCombine of 9 lies outside the modes and reads as 0 with one report. Its
// bounciness of 1.7 stays in the field, and only the kit's restitution is clamped to 1.
TEST_P(PhysicsCorpusVersionOneTest, OldNamesAndOutOfRangeValuesAreRead)
{
    LoggedEntries log;
    WithLoadedFile(GetParam(),
                   [&](const CorpusObjects& objects)
                   {
                       ASSERT_NE(nullptr, objects.manager);
                       EXPECT_EQ(-12.0f, objects.manager->m_Gravity.y);
                       EXPECT_EQ(1.5f, objects.manager->m_BounceThreshold);
                       EXPECT_FLOAT_EQ(0.01f, objects.manager->m_SleepThreshold);
                       EXPECT_FLOAT_EQ(0.02f, objects.manager->GetDefaultContactOffset());
                       EXPECT_EQ(1, objects.manager->m_DefaultSolverIterations);
                       EXPECT_EQ(255, objects.manager->m_DefaultSolverVelocityIterations);
                       EXPECT_FALSE(objects.manager->m_QueriesHitTriggers);
                       EXPECT_EQ(0xFFFFFFF0u, objects.manager->m_LayerCollisionMatrix[31]);
                       EXPECT_TRUE(objects.manager->m_AutoSimulation) << "missing from version 1: kept";

                       ASSERT_NE(nullptr, objects.material);
                       EXPECT_STREQ("Old Bouncy", objects.material->GetName());
                       EXPECT_FLOAT_EQ(1.7f, objects.material->bounciness);
                       EXPECT_EQ(2, objects.material->frictionCombine);
                       EXPECT_EQ(0, objects.material->bounceCombine);
                       ASSERT_NE(nullptr, objects.material->GetKitMaterial());
                       EXPECT_EQ(1.0f, objects.material->GetKitMaterial()->getRestitution());
                       EXPECT_FLOAT_EQ(0.4f, objects.material->GetKitMaterial()->getStaticFriction());
                   });
    EXPECT_EQ(1u, log.Count("bounceCombine 9 is not a combine mode"));
}

// Both files hold the same values in different byte orders, so one set of expectations serves for
// the two.
INSTANTIATE_TEST_SUITE_P(ByteOrders, PhysicsCorpusVersionOneTest,
                         testing::Values("physics-settings-version1", "physics-settings-version1-big-endian"));

TEST_F(PhysicsCorpusTest, DamagedValuesAreRepaired)
{
    LoggedEntries log;
    WithLoadedFile("physics-settings-bad-values",
                   [&](const CorpusObjects& objects)
                   {
                       ASSERT_NE(nullptr, objects.manager);
                       EXPECT_EQ(0.0f, objects.manager->m_Gravity.x);
                       EXPECT_FLOAT_EQ(-9.81f, objects.manager->m_Gravity.y);
                       EXPECT_EQ(2.0f, objects.manager->m_BounceThreshold);
                       EXPECT_FLOAT_EQ(0.01f, objects.manager->GetDefaultContactOffset());
                       EXPECT_EQ(1, objects.manager->m_DefaultSolverIterations);
                       EXPECT_EQ(255, objects.manager->m_DefaultSolverVelocityIterations);
                       // The damaged matrix has 5 rows and is brought to 32. Row 4, the last one
                       // in the data, keeps its value, while row 5, the first one added, has all
                       // bits set. The size check is fatal because the next lines index into the
                       // matrix.
                       ASSERT_EQ(32u, objects.manager->m_LayerCollisionMatrix.size());
                       EXPECT_EQ(0xFFFFFFF0u, objects.manager->m_LayerCollisionMatrix[4]);
                       EXPECT_EQ(0xFFFFFFFFu, objects.manager->m_LayerCollisionMatrix[5]);
                       ASSERT_NE(nullptr, objects.material);
                       EXPECT_FLOAT_EQ(0.6f, objects.material->dynamicFriction);
                       EXPECT_EQ(0, objects.material->frictionCombine);
                   });
    // Each kind of damage must be reported once, so a value that is repaired silently fails here
    // as does one reported twice.
    EXPECT_EQ(1u, log.Count("m_Gravity is not a finite"));
    EXPECT_EQ(1u, log.Count("m_BounceThreshold is not a finite"));
    EXPECT_EQ(1u, log.Count("The default contact offset must be greater than zero"));
    EXPECT_EQ(1u, log.Count("m_LayerCollisionMatrix has 5 rows"));
    EXPECT_EQ(1u, log.Count("dynamicFriction is not a finite"));
}

class PhysicsCorpusCurrentTest : public PhysicsCorpusTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(PhysicsCorpusCurrentTest, TheManagerAndItsDefaultMaterialLoad)
{
    LoggedEntries log;
    WithLoadedFile(GetParam(),
                   [&](const CorpusObjects& objects)
                   {
                       ASSERT_NE(nullptr, objects.manager);
                       ASSERT_NE(nullptr, objects.material);
                       // The manager's reference to its default material must resolve to object 2
                       // of the same file, so the ids are compared.
                       EXPECT_EQ(objects.material->GetInstanceID(), objects.manager->m_DefaultMaterial.GetInstanceID());
                       EXPECT_EQ(-5.0f, objects.manager->m_Gravity.y);
                       EXPECT_TRUE(objects.manager->GetIgnoreLayerCollision(2, 2));
                       EXPECT_TRUE(objects.manager->m_EnableAdaptiveForce);
                       EXPECT_STREQ("Ice", objects.material->GetName());
                       EXPECT_EQ(3, objects.material->bounceCombine);
                   });
    // Current, undamaged data must load without a single log entry; a stray repair message would
    // fail here even if the values came out right.
    EXPECT_EQ(0u, log.Size());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PhysicsCorpusCurrentTest,
                         testing::Values("physics-settings", "physics-settings-big-endian"));
} // namespace
