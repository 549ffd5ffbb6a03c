// The shipped content built by the real corva-databuild: a second build
// writes the same bytes, and the built Data lists the level list's levels,
// read back through the engine's own readers, in the list's order.
#include "tests/Game/Play/GamePlaySupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The files of a folder and below, relative to it, sorted.
std::vector<std::string> FilesOf(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(GameDataBuild, ASecondBuildOfTheContentWritesTheSameBytes)
{
    const fs::path& first = SharedGameBundle();
    ASSERT_FALSE(first.empty());
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ProgramRun build = BuildGame(folder.path);
    ASSERT_EQ(0, build.status) << build.output;

    const fs::path second = folder.path / "Bundle";
    const std::vector<std::string> files = FilesOf(first / "Data");
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files, FilesOf(second / "Data"));
    for (const std::string& file : files)
    {
        const std::string bytes = ReadAll(first / "Data" / file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(bytes == ReadAll(second / "Data" / file)) << file << " differs";
    }
}

TEST(GameDataBuild, TheBuiltDataListsTheLevelListsLevelsInOrder)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    // The list's entries in play order, each with its level file.
    const std::string list = ReadAll(fs::path(ContentFolder()) / "Levels" / "LevelList.json");
    // An entry is one object: its file, and "excluded" when it is set (the
    // title's background level, marked in the list).
    const std::regex levelFile("\\{[^{}]*\"levelFile\"\\s*:\\s*\"([^\"]*)\"([^{}]*\\{[^{}]*\\})*[^{}]*\\}");
    std::string expected;
    int index = 0;
    for (auto match = std::sregex_iterator(list.begin(), list.end(), levelFile); match != std::sregex_iterator();
         ++match)
    {
        const bool excluded = match->str().find("\"excluded\": true") != std::string::npos ||
                              match->str().find("\"excluded\":true") != std::string::npos;
        expected += std::to_string(index++) + "\t" + (*match)[1].str() + (excluded ? "\texcluded" : "") + "\n";
    }
    ASSERT_GE(index, 24);

    TempFolder folder;
    const ProgramRun listed = RunProgram({DataBuildProgramPath(), "--list-levels", (bundle / "Data").string()},
                                         (folder.path / "errors.txt").string());
    EXPECT_EQ(0, listed.status) << listed.errors;
    // Nothing but the lines: the engine's start-up lines go to standard error.
    EXPECT_EQ(expected, listed.output) << listed.errors;
}
} // namespace
