// The level packer's checks of a level against its list entry's script: the
// names the script looks up must be built, in every mode and play, as the
// kind it asks for; and the entry's values for the script's own fields.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/LevelChecker.h"
#include "tools/DataBuilder/LevelPacker.h"
#include "tools/DataBuilder/LevelScriptNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace L = GameLiterals;

// Builds the JSON text of one level object. It carries both a point and a rectangle, so the same
// text serves kinds placed either way. The more argument is raw JSON members without a leading
// comma, for example "hardOnly":true, and names go in unescaped, so they must hold no quotes.
std::string Named(const char* kind, const std::string& name, const std::string& more = "")
{
    return std::string(R"({"kind":")") + kind + R"(","name":")" + name +
           R"(","pos":{"x":1,"y":2},"rect":{"x":0,"y":0,"w":10,"h":10})" + (more.empty() ? "" : "," + more) +
           (std::string(kind) == "YellowZone" ? R"(,"targets":[])" : "") + "}";
}

// Every name the script needs, each as its use asks; replace swaps one
// name's object for another text (empty: left out).
std::string Complete(const std::string& script, const std::string& swapped = "", const std::string& replace = "")
{
    // Both this level text and the expected count come from RequiredLevelNames, so a name added to
    // a script's list appears here without editing the tests.
    std::string objects;
    for (const RequiredLevelName& want : RequiredLevelNames(script))
    {
        // A null kind means the use does not ask for one particular kind; a Marker then fills the
        // place.
        const char* kind = RequiredKind(want.use);
        std::string object = Named(kind != nullptr ? kind : "Marker", want.name);
        if (want.name == swapped)
            object = replace;
        // The comma depends on what has been kept so far, not on the loop position, so leaving out
        // the first object still gives valid JSON.
        if (!object.empty())
            objects += (objects.empty() ? "" : ",") + object;
    }
    return R"({"walls":[],"objects":[)" + objects + "]}";
}

// Runs the packer on a fresh folder with one list and one level, and returns its errors. The level
// is saved as Played.json, the name that ListOf puts in its entry, which is why the level errors
// expected below begin with that file name.
std::vector<std::string> Pack(const std::string& list, const std::string& level, PackedLevels* packed = nullptr)
{
    const std::filesystem::path source = NewTemporaryFolder();
    WriteFileBytes(source / "LevelList.json", list);
    WriteFileBytes(source / "Played.json", level);
    PackedLevels out;
    std::vector<std::string> errors;
    BuildObjects made;
    const bool ok = PackLevels(source.string(), made, out, errors);
    // Runs whether or not packing succeeded, so a refused level leaves no built objects behind for
    // the next call in the same test.
    made.DestroyAll();
    // Every call also checks the packer's contract: it reports success exactly when it lists no
    // errors, and a refused pack yields an empty file.
    EXPECT_EQ(ok, errors.empty());
    if (!ok)
    {
        EXPECT_TRUE(out.file.empty());
    }
    if (packed != nullptr)
        *packed = out;
    return errors;
}

// Gives a list of one entry. ListOf("PushLevel") yields
// {"levels":[{"levelFile":"Played","script":"PushLevel"}]}; further entry members in more follow
// the script after a comma.
std::string ListOf(const std::string& script, const std::string& more = "")
{
    return R"({"levels":[{"levelFile":"Played","script":")" + script + "\"" + (more.empty() ? "" : "," + more) + "}]}";
}

// The packer makes the game's scripts: the scene's runtime and image, the
// resources and the persistent manager.
class LevelScriptNamesTest : public EchoSceneTest
{
protected:
    LevelScriptNamesTest() { MakeEchoScene(); }
    LevelDataFolder folder;
};

TEST_F(LevelScriptNamesTest, EveryScriptLookingNamesUpDeclaresThemAndACompleteLevelPacks)
{
    // The scripts that look names up, with the count of names each declares.
    const std::vector<std::pair<std::string, size_t>> scripts = {
        {"WalkTutorialLevel", 1}, {"ListenerTutorialLevel", 1}, {"CutsceneLevel", 11},
        {"EndingLevel", 1},       {"DelayedAmbushLevel", 3},    {"AmbushLevel", 3},
        {"RelayAmbushLevel", 39}, {"PatrolLevel", 5},           {"PushLevel", 1},
    };
    for (const auto& [script, count] : scripts)
    {
        SCOPED_TRACE(script);
        // The count is needed beside the pack. Complete builds its level from the same names, so a
        // name dropped from the declaration would vanish from the level too and packing would
        // still succeed.
        EXPECT_EQ(RequiredLevelNames(script).size(), count);
        EXPECT_EQ(Pack(ListOf(script), Complete(script)), std::vector<std::string>{});
    }
    // The finale's class is not in this game image yet; its names are.
    EXPECT_EQ(RequiredLevelNames("FinaleLevel").size(), 12u);
    // Calls the name check directly on the level text, without going through a list entry and the
    // packer.
    EXPECT_EQ(CheckLevelScriptNames("Played.json", "FinaleLevel", Complete("FinaleLevel")), std::vector<std::string>{});
    // Scripts that look up no names must declare none, or an otherwise valid level would be
    // refused for lacking them.
    for (const char* plain : {"Level", "SimpleLevel", "TextLevel", "ShoutTutorialLevel", "SneakTutorialLevel",
                              "ThrowTutorialLevel", "SwappedColoursLevel"})
        EXPECT_TRUE(RequiredLevelNames(plain).empty()) << plain;
}

// Each case spoils one name in an otherwise complete level and expects exactly one error.
// Comparing the whole vector also proves that the fault causes no follow-up errors.
TEST_F(LevelScriptNamesTest, ALevelLackingANameOrHoldingItAsAnotherKindIsRefusedWithFileScriptAndName)
{
    struct Case
    {
        const char* script;
        std::string swapped;
        std::string replace;
        std::string error;
    };
    const std::string prefix = "Played.json: script ";
    // An empty replacement removes the object; any other text takes its place. Names match by
    // case, so "walktarget" leaves 'walkTarget' missing instead of giving it the wrong kind. Where
    // an object exists only in some plays, the error names one failing combination: a hardOnly
    // guard is absent from both normal plays, yet only the first play is reported. A firstPlayOnly
    // area passes that one and fails at the normal replay.
    const std::vector<Case> cases = {
        {"CutsceneLevel", L::CutsceneZ2, "", prefix + "CutsceneLevel: missing zone 'Z2'"},
        {"CutsceneLevel", L::CutsceneListenerName, Named("Marker", L::CutsceneListenerName),
         prefix + "CutsceneLevel: listener 'listener' is a Marker, not a Listener"},
        {"WalkTutorialLevel", L::WalkTargetName, Named("YellowZone", "walktarget"),
         prefix + "WalkTutorialLevel: missing area 'walkTarget'"},
        // A view rotation registers no name.
        {"PushLevel", L::PushBlockName, Named("ViewRotation", L::PushBlockName, R"("angle":0,"random":false)"),
         prefix + "PushLevel: missing object 'block'"},
        {"PatrolLevel", L::PatrolGuardName, Named("Listener", L::PatrolGuardName, R"("hardOnly":true)"),
         prefix + "PatrolLevel: listener 'guard' missing in normal mode, first play"},
        {"PatrolLevel", L::PatrolStartArea, Named("NamedArea", L::PatrolStartArea, R"("replayOnly":true)"),
         prefix + "PatrolLevel: area 'patrolStart' missing in normal mode, first play"},
        {"EndingLevel", L::EndingArea, Named("NamedArea", L::EndingArea, R"("firstPlayOnly":true)"),
         prefix + "EndingLevel: area 'endingArea' missing in normal mode, replay"},
        {"RelayAmbushLevel", "silence7", "", prefix + "RelayAmbushLevel: missing area 'silence7'"},
        {"RelayAmbushLevel", "relayPoint8End", "", prefix + "RelayAmbushLevel: missing point 'relayPoint8End'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(Pack(ListOf(c.script), Complete(c.script, c.swapped, c.replace)), std::vector<std::string>{c.error});
    }
}

TEST_F(LevelScriptNamesTest, APathMoversOwnNameServesAsAnObjectOrPointButNoArea)
{
    // The text stops inside the mover's value, so each use below appends the name and the closing
    // brackets. The box itself is called "crate", which no script here asks for, so only the
    // mover's name can satisfy the lookup.
    const std::string mover = R"({"kind":"BoxObstacle","name":"crate","rect":{"x":0,"y":0,"w":5,"h":5},"angle":0,)"
                              R"("path":[{"x":1,"y":1,"speed":1}],"mover":")";
    EXPECT_EQ(Pack(ListOf("PushLevel"), R"({"walls":[],"objects":[)" + mover + R"(block"}]})"),
              std::vector<std::string>{});
    // The mover's name does count as registered, so the error reports the wrong kind and not a
    // missing name.
    EXPECT_EQ(Pack(ListOf("EndingLevel"), R"({"walls":[],"objects":[)" + mover + R"(endingArea"}]})"),
              std::vector<std::string>{"Played.json: script EndingLevel: area 'endingArea' is a path mover, not a "
                                       "NamedArea"});
}

// Follows the values the whole way: list entry, packed data, then the level object that the game's
// own list hands out.
TEST_F(LevelScriptNamesTest, TheEntrysFieldsReachTheScriptThroughTheBuiltData)
{
    const std::filesystem::path root = NewTemporaryFolder();
    const std::filesystem::path source = root / "Levels";
    // The source folder is a child of the temporary root, so the packed data can go beside it in
    // Data without mixing with the input.
    std::filesystem::create_directories(source);
    WriteFileBytes(source / "LevelList.json",
                   R"({"levels":[{"levelFile":"Words","script":"TextLevel","fields":{"textKey":"words.key"}},)"
                   R"({"levelFile":"Chase","script":"CutsceneLevel","fields":{"listenerSpeed":3.5,)"
                   R"("figureSpeed":2}}]})");
    // TextLevel looks up no names, so an empty level will do; CutsceneLevel needs its eleven names
    // before its fields can be tested.
    WriteFileBytes(source / "Words.json", R"({"walls":[],"objects":[]})");
    WriteFileBytes(source / "Chase.json", Complete("CutsceneLevel"));
    folder.PackInto(source, root / "Data");
    Guarded(
        [&]
        {
            // Index 0 is the first entry of the list. The assertion on the cast comes before the
            // field is read, because a level built as another class would give null; a failed
            // assertion leaves only this lambda.
            auto* words = Nakri::Cast<Game::TextLevel>(Game::LevelList::GetLevel(0));
            ASSERT_NE(words, nullptr);
            EXPECT_EQ(Utf8(words->textKey), "words.key");
            auto* chase = Nakri::Cast<Game::CutsceneLevel>(Game::LevelList::GetLevel(1));
            ASSERT_NE(chase, nullptr);
            EXPECT_FLOAT_EQ(chase->listenerSpeed, 3.5f);
            // The entry gives this speed as the whole number 2, so this also shows that an integer
            // is accepted for a float field.
            EXPECT_FLOAT_EQ(chase->figureSpeed, 2.0f);
        });
}

TEST_F(LevelScriptNamesTest, AFieldTheScriptLacksOrOfAnotherTypeIsRefused)
{
    // These errors name the list and the entry's index instead of the level file, since the fault
    // lies in the entry. ListOf makes one entry, hence level 0.
    const std::string at = "LevelList.json: level 0: fields: ";
    struct Case
    {
        const char* script;
        const char* fields;
        std::string error;
    };
    // The fields text is used as the whole JSON value, so a case can also pass something that is
    // no object. The bare text "textKey" does that, and its error therefore names no field. The
    // unknown-field error lists the accepted fields in order, so adding a field to TextLevel or
    // its bases changes the expected text.
    const std::vector<Case> cases = {
        {"TextLevel", R"({"nope":"x"})",
         at + "nope: unknown field (fields: m_Enabled m_Script m_Name "
              "customName nameKey levelTag levelFile excluded markA markB index asksForReview "
              "noMusic music textKey)"},
        // The level's own fields come from the entry's keys.
        {"TextLevel", R"({"nameKey":"x"})", at + "nameKey: a field of every level: give it as the entry's key"},
        {"TextLevel", R"({"textKey":5})", at + "textKey: expected a text, not a number"},
        {"TextLevel", R"("textKey")", "LevelList.json: level 0: fields: expected an object"},
        {"WalkTutorialLevel", R"({"promptClip":"@Animations/Walk"})",
         at + "promptClip: a level entry refers to no asset"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // The level is complete for its script, so a name error cannot join the field error being
        // tested.
        EXPECT_EQ(Pack(ListOf(c.script, std::string(R"("fields":)") + c.fields), Complete(c.script)),
                  std::vector<std::string>{c.error});
    }
}
} // namespace
} // namespace GameScriptsTests
