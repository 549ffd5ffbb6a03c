/*
 * Runs the writer that turns an authored description file into GameKitDescriptions.json, then
 * reads the result back with gamekit::ReadDescriptions, so the two must agree on the format.
 * Sources go into src and results into Data under a temporary root made for each test. Refusals
 * are judged by a fragment of the error and by the absence of the built file. The last test sends
 * the game's own source down the same path.
 */
#include "tools/DataBuilder/GameKitDescriptionsWriter.h"

#include "Platform/GameKit/GameKitStore.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing result shows up as a failed
// parse or comparison in the caller.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GameKitDescriptionsWriterTest : public testing::Test
{
protected:
    GameKitDescriptionsWriterTest()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-gkdesc-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "src" / "images");
        // Only Data itself is made here; Data/images is left for the writer to create when it
        // copies an image.
        fs::create_directories(m_Root / "Data");
    }
    ~GameKitDescriptionsWriterTest() override
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    fs::path Source(const std::string& text)
    {
        const fs::path path = m_Root / "src" / "Descriptions.json";
        // Replaces the previous text and closes the file before the path is handed to the writer.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path m_Root;
};

// The image path is relative to the folder of the source file. The same text serves as the good
// case when the image exists and as a refused one when it does not.
const char* kWithImage = R"({"format":1,"achievements":[{"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},)"
                         R"("unachieved":{"en":"y"},"points":5,"image":"images/a.png"}],"leaderboards":[]})";

TEST_F(GameKitDescriptionsWriterTest, BuildsTheFileAndCopiesItsImages)
{
    // These bytes are no real PNG, so the test also holds the writer to copying images without
    // decoding them.
    std::ofstream(m_Root / "src" / "images" / "a.png", std::ios::binary) << "png bytes";
    std::string error;
    ASSERT_TRUE(WriteGameKitDescriptions(Source(kWithImage).string(), (m_Root / "Data").string(), error)) << error;
    const std::string built = ReadWhole(m_Root / "Data" / "GameKitDescriptions.json");
    gamekit::Descriptions descriptions;
    ASSERT_TRUE(gamekit::ReadDescriptions(built.data(), built.size(), descriptions, error)) << error;
    ASSERT_EQ(descriptions.achievements.size(), 1u);
    // The path stays as authored, which matches where the copy lands relative to the built file.
    EXPECT_EQ(descriptions.achievements[0].image, "images/a.png");
    EXPECT_EQ(ReadWhole(m_Root / "Data" / "images" / "a.png"), "png bytes");
}

TEST_F(GameKitDescriptionsWriterTest, RefusesBadSourcesAndWritesNothing)
{
    // The first case fails only because this test never creates a.png; the second has 200 points,
    // outside the range of 0 to 100.
    const struct
    {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"missing image", kWithImage, "missing"},
        {"points",
         R"({"format":1,"achievements":[{"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":200}]})",
         "0-100"},
        {"not JSON", "{", "not JSON"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        std::string error;
        EXPECT_FALSE(WriteGameKitDescriptions(Source(item.text).string(), (m_Root / "Data").string(), error));
        EXPECT_NE(error.find(item.reason), std::string::npos) << error;
        // Data is shared by all the cases, so a file written by any earlier one would fail here
        // too.
        EXPECT_FALSE(fs::exists(m_Root / "Data" / "GameKitDescriptions.json"));
    }
    // A source path that does not exist must also be refused; its wording is left open.
    std::string error;
    EXPECT_FALSE(WriteGameKitDescriptions((m_Root / "none.json").string(), (m_Root / "Data").string(), error));
}

// The game's authored descriptions build, each with every text in English.
TEST_F(GameKitDescriptionsWriterTest, TheGamesDescriptionsBuild)
{
    const fs::path source = fs::path(CORVA_TEST_DATA_DIR) / ".." / ".." / "Content" / "GameKit" / "Descriptions.json";
    std::string error;
    ASSERT_TRUE(WriteGameKitDescriptions(source.string(), (m_Root / "Data").string(), error)) << error;
    const std::string built = ReadWhole(m_Root / "Data" / "GameKitDescriptions.json");
    gamekit::Descriptions descriptions;
    ASSERT_TRUE(gamekit::ReadDescriptions(built.data(), built.size(), descriptions, error)) << error;
    // A fixed count: adding or removing an achievement in the game's file means changing this
    // number.
    EXPECT_EQ(descriptions.achievements.size(), 3u);
    EXPECT_TRUE(descriptions.leaderboards.empty());
}
} // namespace
