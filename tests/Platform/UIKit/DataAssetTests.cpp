/*
 * Looks up assets by name in a catalog folder built afresh for each test. The table mixes names
 * that must load with names that must give no asset, though some of those point at things that do
 * exist.
 */
#include "Platform/UIKit/DataAsset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

class DataAssetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "corva-assets-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        fs::create_directories(m_Folder + "/AssetCatalog/folder");
        // The explicit length keeps the embedded null and the byte after it.
        std::ofstream(m_Folder + "/AssetCatalog/levels", std::ios::binary) << std::string("a\0b", 3);
        // Opening the stream is enough to create the file with no content.
        std::ofstream(m_Folder + "/AssetCatalog/empty", std::ios::binary);
        std::ofstream(m_Folder + "/AssetCatalog/folder/inner") << "inner";
        // Lies beside the catalog, where "../secret" would lead.
        std::ofstream(m_Folder + "/secret") << "outside";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
};

TEST_F(DataAssetTest, AnAssetIsAFileOfTheCatalogByItsName)
{
    const uikit::Bundle bundle(m_Folder);
    EXPECT_EQ(m_Folder + "/AssetCatalog", uikit::AssetCatalogFolderOf(bundle));
    // "folder/inner" is a real file, so its null result shows that a name with a path in it is
    // refused, not merely missing.
    const struct
    {
        const char* name;
        const char* data; // null: no asset
        size_t size;
    } cases[] = {
        {"levels", "a\0b", 3},
        {"empty", "", 0},
        {"missing", nullptr, 0},
        {"folder", nullptr, 0},
        {"folder/inner", nullptr, 0},
        {"../secret", nullptr, 0},
        {"..", nullptr, 0},
        {".", nullptr, 0},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        const std::unique_ptr<uikit::DataAsset> asset = uikit::DataAsset::WithName(c.name, bundle);
        // The null pointer, not the size, marks "no asset": "empty" has size 0 too, yet must give
        // an asset with empty data.
        if (c.data == nullptr)
        {
            EXPECT_EQ(nullptr, asset);
            continue;
        }
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ(c.name, asset->Name());
        EXPECT_EQ(std::string(c.data, c.size), asset->Data());
    }
}
} // namespace
