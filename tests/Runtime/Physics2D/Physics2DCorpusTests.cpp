#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadCorpusFile(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files holding 2D physics settings (object 1), a material (2) and a body (3)
// written by the data builder's writer, loaded the way the engine loads them.
class Physics2DCorpusTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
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

    struct Loaded
    {
        Physics2DSettings* settings = nullptr;
        PhysicsMaterial2D* material = nullptr;
        Rigidbody2D* body = nullptr;
    };

    template <class Check> void WithLoadedFile(const std::string& name, Check check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ASSERT_FALSE(bytes.empty());
        const FuzzInputFile input("mem:/physics2d/objects.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        auto load = [&](int64_t identifier)
        { return persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), identifier)); };
        Loaded loaded;
        loaded.settings = dynamic_cast<Physics2DSettings*>(load(1));
        loaded.material = dynamic_cast<PhysicsMaterial2D*>(load(2));
        loaded.body = dynamic_cast<Rigidbody2D*>(load(3));
        check(loaded);
        for (Object* object : {static_cast<Object*>(loaded.body), static_cast<Object*>(loaded.material),
                               static_cast<Object*>(loaded.settings)})
            if (object != nullptr)
                DestroySingleObject(object);
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
    }
};

TEST_F(Physics2DCorpusTest, EveryFileReplaysThroughTheSerializedFileReader)
{
    size_t files = 0;
    LogCapture quiet;
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        const std::string name = item.path().filename().string();
        if (name.rfind("physics2d-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_EQ(files, 3u);
}

class Physics2DCorpusByteOrder : public Physics2DCorpusTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(Physics2DCorpusByteOrder, TheThreeClassesLoadTheirValues)
{
    WithLoadedFile(GetParam(),
                   [&](const Loaded& loaded)
                   {
                       ASSERT_NE(loaded.settings, nullptr);
                       EXPECT_EQ(loaded.settings->GetGravity(), Vector2f(0.0f, -12.0f));
                       EXPECT_EQ(loaded.settings->GetVelocityIterations(), 5);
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
                       EXPECT_EQ(static_cast<PhysicsMaterial2D*>(loaded.body->GetMaterial()), loaded.material);
                   });
}

INSTANTIATE_TEST_SUITE_P(Files, Physics2DCorpusByteOrder,
                         testing::Values("physics2d-objects", "physics2d-objects-big-endian"));

TEST_F(Physics2DCorpusTest, CorruptValuesLoadRepairedAndReported)
{
    WithLoadedFile("physics2d-bad-values",
                   [&](const Loaded& loaded)
                   {
                       ASSERT_NE(loaded.settings, nullptr);
                       EXPECT_EQ(loaded.settings->GetDefaultContactOffset(), 0.01f);
                       EXPECT_EQ(loaded.settings->GetVelocityIterations(), 1);
                       ASSERT_EQ(loaded.settings->GetLayerCollisionMatrix().size(), 32u);
                       EXPECT_EQ(loaded.settings->GetLayerCollisionMatrix()[2], 3u);
                       EXPECT_EQ(loaded.settings->GetLayerCollisionMatrix()[3], 0xFFFFFFFFu);
                       EXPECT_EQ(s2_solverSettings.maxRotation, 1e6f * 0.017453292f);
                       ASSERT_NE(loaded.material, nullptr);
                       EXPECT_EQ(loaded.material->GetFriction(), 0.4f);
                       EXPECT_EQ(loaded.material->GetBounciness(), 0.0f);
                       ASSERT_NE(loaded.body, nullptr);
                       EXPECT_EQ(loaded.body->GetBodyType(), kRigidbodyDynamic);
                       EXPECT_EQ(loaded.body->GetMass(), 1.0f);
                       EXPECT_EQ(loaded.body->GetInterpolation(), kInterpolateNone);
                   });
    for (const char* what : {"Physics2DSettings", "PhysicsMaterial2D", "Rigidbody2D"})
    {
        bool reported = false;
        for (const Physics2DReport& report : reports)
            reported |=
                report.message == std::string(what) + " data held invalid values; they were replaced by valid ones.";
        EXPECT_TRUE(reported) << what;
    }
}
} // namespace
