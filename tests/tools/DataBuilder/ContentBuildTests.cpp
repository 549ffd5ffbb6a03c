// The game's data build as scripts and the next wave run it: the real
// corva-databuild on a small content folder (tests/data/content-fixture),
// read back through the engine by its --list-levels mode, built twice, and
// refusing bad descriptions without writing a Data folder.
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Binary mode keeps the bytes as they are, so built archives can be compared. A file that cannot
// be opened reads as an empty text, so a comparison of two files needs its own check that they
// hold something.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces the whole file, making its folders first. The stream is a temporary that closes at the
// end of its statement, so the text is on disk before a test starts the next program.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::filesystem::path FixtureContent()
{
    return std::filesystem::path(CORVA_TEST_DATA_DIR) / "content-fixture";
}

// Gives each test its own temporary folder with a copy of the fixture content in it, so a test may
// change or remove content files without touching the source tree or another test. The builds'
// output and the programs' error files go beside that copy, where FolderEntries sees them.
class ContentBuildTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X's in place, so the pattern has to be a writable
        // string, and it is a valid path only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-content-XXXXXX").string();
        // A fatal failure in SetUp keeps the test's body from running, so no build starts without
        // a folder.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Content = m_Folder / "Content";
        // Without the recursive option only the files directly in the fixture folder would be
        // copied, not those in Scenes, Levels and the other subfolders.
        std::filesystem::copy(FixtureContent(), m_Content, std::filesystem::copy_options::recursive);
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Runs the game build on the test's content copy, into the folder the caller chooses. The
    // error file lies in the test folder, which is why the expected entries after a build include
    // build-errors.txt.
    ProgramRun Build(const std::filesystem::path& data)
    {
        return RunProgram({CORVA_DATABUILD_PROGRAM, "--game", data.string(), m_Content.string()},
                          (m_Folder / "build-errors.txt").string(), std::chrono::minutes(2));
    }
    // Has the program read a built Data folder back and print its levels. It uses an error file of
    // its own, so a test that compares FolderEntries does so before listing.
    ProgramRun ListLevels(const std::filesystem::path& data)
    {
        return RunProgram({CORVA_DATABUILD_PROGRAM, "--list-levels", data.string()},
                          (m_Folder / "list-errors.txt").string());
    }
    // The names directly in the test folder. A directory is walked in no fixed order, so they are
    // sorted to compare with a written list; capitals come first, hence Content, Data,
    // build-errors.txt. Since the whole list is compared, a leftover working folder shows up as an
    // extra entry.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path m_Folder;
    std::filesystem::path m_Content;
};

TEST_F(ContentBuildTest, TheBuiltGameListsItsLevelsInOrderThroughTheEngine)
{
    const ProgramRun built = Build(m_Folder / "Data");
    // Stops here on failure, as there would be no Data folder to check or list.
    ASSERT_EQ(0, built.status) << built.output << built.errors;
    // Each line is looked for anywhere in the output, so their order is not checked; the scene
    // lines carry their level number, which pins each scene to its place.
    for (const char* line :
         {"corva-databuild: wrote scene StartScene as level0\n", "corva-databuild: wrote scene MenuScene as level1\n",
          "corva-databuild: wrote scene GameScene as level2\n", "corva-databuild: wrote scene CreditsScene as level3\n",
          "corva-databuild: wrote level Opening into resources.assets\n"})
        EXPECT_NE(std::string::npos, built.output.find(line)) << line << built.output;
    // Nothing of the build is left beside the Data folder.
    EXPECT_EQ((std::vector<std::string>{"Content", "Data", "build-errors.txt"}), FolderEntries());

    const ProgramRun listed = ListLevels(m_Folder / "Data");
    EXPECT_EQ(0, listed.status) << listed.errors;
    // Excluded levels are levels of the list too, marked; the engine's start-up lines go to standard error.
    EXPECT_EQ("0\tOpening\n1\tCorridor\texcluded\n2\tHall\n", listed.output) << listed.errors;
}

// Its usage, not a build into a folder named after the switch.
TEST_F(ContentBuildTest, HelpPrintsTheUsageAndAnUnknownSwitchIsRefused)
{
    const ProgramRun help = RunProgram({CORVA_DATABUILD_PROGRAM, "--help"}, (m_Folder / "help-errors.txt").string());
    EXPECT_EQ(0, help.status);
    // Position 0 means that the output begins with the usage, with nothing printed before it.
    EXPECT_EQ(0u, help.output.find("usage: corva-databuild --game <output Data folder> [<content folder>]\n"))
        << help.output;
    // The switch is misspelt on purpose, one slip away from --game, and is followed by a folder so
    // that a lenient program would have something to build into.
    const ProgramRun unknown = RunProgram({CORVA_DATABUILD_PROGRAM, "--gmae", (m_Folder / "Data").string()},
                                          (m_Folder / "unknown-errors.txt").string());
    // A wrong command line exits with 2, apart from the 1 that refused content gives.
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ("corva-databuild: unknown switch \"--gmae\" (see --help)\n",
              ReadText(m_Folder / "unknown-errors.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "--help"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "Data"));
}

TEST_F(ContentBuildTest, TwoBuildsOfTheSameContentAreByteIdentical)
{
    // The two outputs lie under different parents but come from one content folder, so an output
    // path that found its way into the files would show as a difference.
    ASSERT_EQ(0, Build(m_Folder / "First" / "Data").status);
    ASSERT_EQ(0, Build(m_Folder / "Second" / "Data").status);
    for (const char* file : {"data.corva3d", "GameKitDescriptions.json"})
    {
        const std::string first = ReadText(m_Folder / "First" / "Data" / file);
        // Two missing files would both read as empty and compare equal; this check rules that out.
        EXPECT_FALSE(first.empty()) << file;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files, one of them
        // binary, on a difference.
        EXPECT_TRUE(first == ReadText(m_Folder / "Second" / "Data" / file)) << file << " differs";
    }
}

TEST_F(ContentBuildTest, ListingDataWithoutALevelListFailsWithNothingOnStandardOutput)
{
    // No test step creates the folder Nowhere, so there is nothing to load.
    const ProgramRun listed = ListLevels(m_Folder / "Nowhere" / "Data");
    EXPECT_EQ(1, listed.status);
    // A script reading the list gets no partial or stray lines when the listing fails.
    EXPECT_EQ("", listed.output);
}

// One way to spoil the fixture content: a single file is replaced or removed, and the build must
// refuse the rest with it. The members are pointers to string literals, which live as long as the
// program.
struct BadContentCase
{
    // Becomes part of the gtest case name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Content-relative file and its new text (empty text: the file is removed).
    const char* file;
    const char* text;
    // The error line's text.
    const char* error;
};

// gtest finds this by the argument's type, so it has to stay in the namespace of BadContentCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BadContentCase& bad, std::ostream* out)
{
    *out << bad.name;
}

const BadContentCase kBadContent[] = {
    {"UnknownEngineClass", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"class": "Flashlight"}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: components[0]: no engine component class 'Flashlight'"},
    {"UnknownScriptClass", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Nobody"}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: components[0]: no script class 'Nobody' in the game's assembly"},
    {"UnknownField", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"loudness": 2}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.loudness: unknown field (fields: m_Enabled"},
    {"UnknownFieldOfAStructure", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"target": {"w": 1}}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.target.w: unknown field of Vector3f (fields: x y z)"},
    {"WrongValueKind", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"class": "CircleCollider2D", "fields": {"m_Radius": "big"}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: CircleCollider2D.m_Radius: expected a number, not a text"},
    {"WholeNumberOutOfRange", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"pulseMaxHits": 2.5}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.pulseMaxHits: expected a whole number"},
    {"DanglingReference", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"levelManager": "#Rig/Nope"}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.levelManager: no object 'Rig/Nope' in this file"},
    {"ReferenceOfAnotherClass", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"levelManager": "#Rig"}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.levelManager: '#Rig' refers to no LevelManager"},
    {"UnknownAsset", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "Listener", "fields": {"screamClip": "@Sounds/None"}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: Listener.screamClip: no content asset 'Sounds/None'"},
    {"UnknownPrefab", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"script": "BoundsFitter", "fields": {"objects": ["prefab:Boulder"]}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: BoundsFitter.objects[0]: no prefab 'Boulder'"},
    {"DuplicateName", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig"}, {"name": "Arm", "parent": "Rig"}, {"name": "Arm", "parent": "Rig"}]})",
     "Scenes/MenuScene.json: object 2 Rig/Arm: name: a second object at 'Rig/Arm'"},
    {"ParentAfterChild", "Scenes/MenuScene.json", R"({"objects": [{"name": "Arm", "parent": "Rig"}, {"name": "Rig"}]})",
     "Scenes/MenuScene.json: object 0 Arm: parent: no object 'Rig' before this one"},
    {"UnknownTag", "Scenes/MenuScene.json", R"({"objects": [{"name": "Rig", "tag": "Boss"}]})",
     "Scenes/MenuScene.json: object 0 Rig: tag: no tag 'Boss'"},
    {"UnknownLayer", "Scenes/MenuScene.json", R"({"objects": [{"name": "Rig", "layer": "Lava"}]})",
     "Scenes/MenuScene.json: object 0 Rig: layer: no layer 'Lava'"},
    {"UnknownSortingLayer", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"class": "SpriteRenderer", "sortingLayer": "Sky"}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: components[0] SpriteRenderer: sortingLayer: no sorting layer 'Sky'"},
    {"UnknownObjectKey", "Scenes/MenuScene.json", R"({"objects": [{"name": "Rig", "colour": "#ffffff"}]})",
     "Scenes/MenuScene.json: object 0 Rig: colour: unknown key"},
    {"SyntaxError", "Scenes/MenuScene.json", "{\"objects\": [\n{\"name\": \"Rig\"},\n]}",
     "Scenes/MenuScene.json: line 3: "},
    {"MissingGameScene", "Scenes/CreditsScene.json", "",
     "Scenes/CreditsScene.json: missing: the game needs this scene"},
    {"PrefabWithTwoRoots", "Prefabs/Stone.json", R"({"objects": [{"name": "Stone"}, {"name": "Pebble"}]})",
     "Prefabs/Stone.json: objects: a prefab has one root object, not 2"},
    {"TextGivenANumber", "Scenes/MenuScene.json",
     R"({"objects": [{"name": "Rig", "components": [{"class": "GUIText", "fields": {"m_Text": 3}}]}]})",
     "Scenes/MenuScene.json: object 0 Rig: GUIText.m_Text: expected a text, not a number"},
    {"RefusedLevel", "Levels/Hall.json", R"({"walls": [], "objects": [{"kind": "BoxObstacle"}]})",
     "Levels/Hall.json: object 0: angle: missing required key"},
    {"ClipNotJson", "Animations/Roll.json", "{\"curves\": [\n}", "Animations/Roll.json: line 2: "},
    {"ClipUnknownKey", "Animations/Roll.json", R"({"speed": 2, "curves": []})",
     "Animations/Roll.json: clip: speed: unknown key"},
    {"ClipWithoutCurves", "Animations/Roll.json", R"({"wrapMode": "once", "curves": []})",
     "Animations/Roll.json: clip: curves: expected a list of at least one curve"},
    {"ClipUnknownWrapMode", "Animations/Roll.json", R"({"wrapMode": "bounce", "curves": []})",
     "Animations/Roll.json: clip: wrapMode: expected default, once, loop, pingPong or clampForever"},
    {"ClipPropertyNotAnimated", "Animations/Roll.json",
     R"({"curves": [{"path": "", "property": "colour", "keys": [[0, 0, 0, 0], [1, 0, 1, 0]]}]})",
     "Animations/Roll.json: curve 0: property: expected \"position\" (or script and field for a field curve)"},
    {"ClipTimesGoBack", "Animations/Roll.json",
     R"({"curves": [{"path": "", "property": "position", "keys": [[1, 0, 0, 0], [1, 0, 1, 0]]}]})",
     "Animations/Roll.json: curve 0: keys[1]: times must increase"},
    {"LevelEntryUnknownPrefab", "Levels/LevelList.json",
     R"({"levels": [{"levelFile": "Opening", "script": "ShoutTutorialLevel", "fields": {"promptClip": "prefab:Boulder"}}]})",
     "Levels/LevelList.json: level 0: fields: promptClip: no prefab 'Boulder'"},
    {"LevelEntryAssetOfAnotherClass", "Levels/LevelList.json",
     R"({"levels": [{"levelFile": "Opening", "script": "ShoutTutorialLevel", "fields": {"promptClip": "@Sounds/Tick"}}]})",
     "Levels/LevelList.json: level 0: fields: promptClip: '@Sounds/Tick' refers to no AnimationClip"},
    {"LevelEntryObjectOfItsOwn", "Levels/LevelList.json",
     R"({"levels": [{"levelFile": "Opening", "script": "ShoutTutorialLevel", "fields": {"promptClip": "#Rig"}}]})",
     "Levels/LevelList.json: level 0: fields: promptClip: '#Rig' names an object of a description: only scenes and "
     "prefabs have them"},
    {"ClipFieldOfNoScript", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "Nobody", "field": "x", "keys": [[0, 0], [1, 1]]}]})",
     "Animations/Roll.json: curve 0: script: no script class 'Nobody' in the game's assembly"},
    {"ClipFieldTheScriptLacks", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "PointerPanel", "field": "speed", "keys": [[0, 0], [1, 1]]}]})",
     "Animations/Roll.json: curve 0: field: the script has no field 'speed'"},
    {"ClipFieldOfText", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "PointerPanel", "field": "handUpSprite", "keys": [[0, 0], [1, 1]]}]})",
     "Animations/Roll.json: curve 0: field: 'handUpSprite' is neither a float nor a bool"},
    {"ClipFieldNotStored", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "PointerPanel", "field": "demoRunning", "keys": [[0, 0], [1, 1]]}]})",
     "Animations/Roll.json: curve 0: field: 'demoRunning' is not a stored field"},
    {"ClipFieldKeyOfThree", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "PointerPanel", "field": "handAlpha", "keys": [[0, 0], [1, 1, 1]]}]})",
     "Animations/Roll.json: curve 0: keys[1]: expected [time, value], finite numbers"},
    {"ClipFieldWithAProperty", "Animations/Roll.json",
     R"({"curves": [{"path": "", "script": "PointerPanel", "field": "handAlpha", "property": "position", "keys": []}]})",
     "Animations/Roll.json: curve 0: property: unknown key (a field curve has path, script, field, keys)"},
    {"ClipKeyNotFinite", "Animations/Roll.json",
     R"({"curves": [{"path": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, "up", 0]]}]})",
     "Animations/Roll.json: curve 0: keys[1]: expected [time, x, y, z], finite numbers"},
};

// Adds the parameter to the folder fixture. The interface is used because ContentBuildTest already
// derives from testing::Test, and a second such base would be ambiguous. Every case runs SetUp
// anew and so starts from unspoilt content.
class BadContentTest : public ContentBuildTest, public testing::WithParamInterface<BadContentCase>
{
};

// Changes the given content folder in place, so it must be the test's copy, and the change must
// come before the build that should refuse it.
void ApplyCase(const BadContentCase& bad, const std::filesystem::path& content)
{
    // Turned into a string to compare the characters; comparing the pointers would say nothing
    // about the text.
    if (std::string(bad.text).empty())
        std::filesystem::remove(content / bad.file);
    else
    {
        std::filesystem::create_directories((content / bad.file).parent_path());
        WriteText(content / bad.file, bad.text);
    }
}

// Each refusal names file, object and field, exits 1 and writes no Data
// folder.
TEST_P(BadContentTest, IsRefusedWithFileObjectAndFieldAndNoDataIsWritten)
{
    const BadContentCase& bad = GetParam();
    ApplyCase(bad, m_Content);
    const ProgramRun refused = Build(m_Folder / "Data");
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.errors.find(std::string("corva-databuild: ") + bad.error)) << refused.errors;
    // A successful build reports each scene and level with a "wrote" line, so none may appear when
    // content is refused.
    EXPECT_EQ(std::string::npos, refused.output.find("wrote")) << refused.output;
    // Neither Data nor a half-made folder under another name may be left.
    EXPECT_EQ((std::vector<std::string>{"Content", "build-errors.txt"}), FolderEntries());
}

// A level entry names the build's clips and prefabs in the game's build;
// the plain level build, which has none, refuses the same list.
TEST_F(ContentBuildTest, LevelEntriesNameClipsAndPrefabsOnlyInTheGamesBuild)
{
    // A new clip beside the fixture's own, animating a field of a script. The level list below
    // refers to it by its path without the extension.
    WriteText(m_Content / "Animations/Nod.json",
              R"({"curves": [{"path": "", "script": "PointerPanel", "field": "pressed", "keys": [[0, 0], [1, 1]]}]})");
    // The two raw literals are joined into one text; the break falls between a key's colon and its
    // value. The new list drops Corridor, so Hall moves up from 2 to 1 in the listing expected
    // below.
    WriteText(m_Content / "Levels/LevelList.json",
              R"({"levels": [{"levelFile": "Opening", "script": "ShoutTutorialLevel", "fields": {"promptClip":)"
              R"( "@Animations/Nod", "gamepadPromptClip": "@Animations/Nod"}}, {"levelFile": "Hall"}]})");
    const ProgramRun built = Build(m_Folder / "Data");
    EXPECT_EQ(0, built.status) << built.errors;
    const ProgramRun listed = ListLevels(m_Folder / "Data");
    EXPECT_EQ(0, listed.status) << listed.errors;
    EXPECT_EQ("0\tOpening\n1\tHall\n", listed.output);

    // Without --game the program takes an output folder and a folder of levels. It gets the very
    // list that the game build has just accepted, so the refusal can only come from the kind of
    // build.
    const ProgramRun plain =
        RunProgram({CORVA_DATABUILD_PROGRAM, (m_Folder / "Levels").string(), (m_Content / "Levels").string()},
                   (m_Folder / "plain-errors.txt").string());
    EXPECT_EQ(1, plain.status);
    EXPECT_NE(std::string::npos,
              plain.errors.find("LevelList.json: level 0: fields: promptClip: a level entry refers to no asset"))
        << plain.errors;
}

// A refused build leaves the Data folder of an earlier one as it was.
TEST_F(ContentBuildTest, ARefusedBuildLeavesTheEarlierDataFolder)
{
    const std::filesystem::path data = m_Folder / "Data";
    ASSERT_EQ(0, Build(data).status);
    // Taken before the content is spoilt, to compare with what is there after the second build.
    const std::string earlier = ReadText(data / "data.corva3d");
    // The first entry stands for them all here; it replaces the menu scene with one that names an
    // unknown class.
    ApplyCase(kBadContent[0], m_Content);
    EXPECT_EQ(1, Build(data).status);
    EXPECT_TRUE(earlier == ReadText(data / "data.corva3d")) << "the earlier Data folder was changed";
    // The refused build ran with a Data folder in place, and must leave no second folder beside it
    // either.
    EXPECT_EQ((std::vector<std::string>{"Content", "Data", "build-errors.txt"}), FolderEntries());
}

// The last argument names each case after its entry, so a failure reads as UnknownTag, say, and
// can be run alone by that name. Without it the cases would be numbered, and a new entry in the
// middle would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Cases, BadContentTest, testing::ValuesIn(kBadContent),
                         [](const testing::TestParamInfo<BadContentCase>& info)
                         { return std::string(info.param.name); });
} // namespace
