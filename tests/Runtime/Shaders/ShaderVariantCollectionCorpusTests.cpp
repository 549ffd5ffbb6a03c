/*
 * Guards the stored seed files for shader variant collections in two ways. One test replays the
 * folder through the fuzzing exercise; the other compares each file with what the data builder
 * produces now, then reads the bytes back and checks the objects. Setting an environment variable
 * makes the second test rewrite the files before comparing, which is how to refresh them after a
 * format change.
 */
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "fuzz/ShaderVariantCollectionExercise.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/ShaderVariantCollectionWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char kCorpus[] = "shader-variant-collection-corpus";

std::vector<uint8_t> StoredSeed(const std::string& name)
{
    // A file that cannot be opened yields an empty vector, so the comparison fails with the seed's
    // name instead of stopping the run.
    std::ifstream in(std::filesystem::path(CORVA_TEST_DATA_DIR) / kCorpus / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShaderVariantCollectionCorpus : public testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelStarted(); }
};

TEST_F(ShaderVariantCollectionCorpus, Replays)
{
    // Requires at least one replayed file, so a missing or empty folder does not pass unnoticed.
    EXPECT_GT(ReplayCorpus(kCorpus, variantcollectionfuzz::ExerciseShaderVariantCollection), 0u);
}

// The seeds are the data builder's: each file holds what it writes today and
// reads back to its shaders and variants, the reference to nothing kept
// beside the others.
TEST_F(ShaderVariantCollectionCorpus, TheSeedsAreTheDataBuildersAndRead)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / kCorpus;
    // Just the variable's presence counts; an empty value also turns writing on.
    const bool write = std::getenv("CORVA_WRITE_VARIANT_COLLECTION_SEEDS") != nullptr;
    for (const auto& [name, bytes] : BuildShaderVariantCollectionSeeds())
    {
        SCOPED_TRACE(name);
        if (write)
        {
            std::filesystem::create_directories(folder);
            // The stream is a temporary, closed at the end of the statement, so the read below
            // sees the whole file.
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(StoredSeed(name), bytes);

        // A search from position 0 is a prefix test. These seeds hold a Skybox, not a collection,
        // so they are read and checked on their own.
        if (name.rfind("skybox", 0) == 0)
        {
            Skybox* skybox = variantcollectionfuzz::New<Skybox>(TypeRecords::Skybox);
            dynamic_array<uint8_t> array(kMemTempAlloc);
            array.assign(bytes.begin(), bytes.end());
            // The file name tells the byte order, so a renamed seed would go to the wrong reader.
            if (name.find("big-endian") != std::string::npos)
                variantcollectionfuzz::Read<BinaryStreamReaderSwapped>(*skybox, array);
            else
                variantcollectionfuzz::Read<BinaryStreamReader>(*skybox, array);
            EXPECT_TRUE(skybox->GetEnabled());
            EXPECT_EQ(3101, skybox->GetMaterialInstanceID());
            DestroySingleObject(skybox);
            continue;
        }
        ShaderVariantCollection* collection = variantcollectionfuzz::NewCollection();
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        if (name.find("big-endian") != std::string::npos)
            variantcollectionfuzz::Read<BinaryStreamReaderSwapped>(*collection, array);
        else
            variantcollectionfuzz::Read<BinaryStreamReader>(*collection, array);
        // The stored object name is the file name without its byte-order suffix. Where there is no
        // suffix, find gives npos and substr keeps the whole name.
        EXPECT_EQ(name.substr(0, name.find("-big-endian")), std::string(collection->GetName()));
        if (name.rfind("empty", 0) == 0)
        {
            EXPECT_TRUE(collection->m_Shaders.empty());
            DestroySingleObject(collection);
            continue;
        }
        // The size checks stop the test, because the lines below index into the list and step to
        // the second shader.
        ASSERT_EQ(2u, collection->m_Shaders.size());
        const auto& first = collection->m_Shaders.begin()->second;
        ASSERT_EQ(4u, first.size());
        EXPECT_EQ("DIRECTIONAL SHADOWS_SCREEN",
                  std::string(ShaderVariantCollection::KeywordText(first[1].keywords).c_str()));
        EXPECT_EQ(kPassForwardAdd, first[2].passType);
        // In the missing-shader seeds the second reference is 3999 instead of 3003, and it must
        // survive reading.
        EXPECT_EQ(name.rfind("missing-shader", 0) == 0 ? 3999 : 3003,
                  std::next(collection->m_Shaders.begin())->first.GetInstanceID());
        DestroySingleObject(collection);
    }
}
} // namespace
