// The game's levels as authored in Content/Levels: the list and every level
// pass the packer, hold what the game needs of them (the scripts, the marks,
// collectibles, every kind), are closed rooms whose exit the start reaches,
// and build and begin in the game's scene in both modes, on a first play and
// a replay, without an error (ContentGamePlayTests, in the built game scene).
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Player/Walker.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/ScriptedLevelTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentBuild.h"
#include "tools/DataBuilder/LevelChecker.h"
#include "tools/DataBuilder/LevelPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace L = GameLiterals;
using CorvaEngine::Vector3;

std::filesystem::path ContentLevels()
{
    // Two steps up from the test data directory lead to the folder that holds Content: a data
    // directory of /work/tests/Data would give /work/Content/Levels.
    return std::filesystem::path(CORVA_TEST_DATA_DIR).parent_path().parent_path() / "Content" / "Levels";
}

// The level file's parts these tests look at, read through the game's reader.
struct Object
{
    // One flat record serves every kind of object. hasPosition and hasRect tell an absent part
    // from one authored at zero, since Number also answers 0 for a missing value.
    std::string kind;
    std::string name;
    std::string mover;
    bool hasPosition = false;
    double x = 0.0, y = 0.0;
    bool hasRect = false;
    double rx = 0.0, ry = 0.0, rw = 0.0, rh = 0.0;
    bool moves = false;
    // The names under the targets, random targets and group keys are merged here, because the
    // tests ask the same of all three: the name must exist in the level.
    std::vector<std::string> targets;
    // Sound table names: an emitter's or a yellow zone's sounds, a footstep
    // zone's clips.
    std::vector<std::string> sounds;
};
struct LevelText
{
    // Each wall is a segment stored as x1, y1, x2, y2; Floor relies on this order, taking x from
    // slots 0 and 2 and y from slots 1 and 3.
    std::vector<std::array<double, 4>> walls;
    std::vector<Object> objects;
};
struct Entry
{
    std::string levelFile;
    // Stays "Level" when the list's entry names no script.
    std::string script = "Level";
    std::string nameKey;
    bool excluded = false, markA = false, markB = false;
    // Holds only the fields whose name ends in "Key", each mapped to its text key.
    std::map<std::string, std::string> fields;
    LevelText level;
    // The level file's raw text, kept beside the parsed form so that a test can search it for the
    // collectible marker.
    std::string text;
};

// Accepts a null dictionary and answers null for it as for a missing key, so callers can pass on
// the result of a failed cast without a check of their own.
System::Object* Get(Game::JsonDictionary* o, const char* key)
{
    System::Object* value = nullptr;
    return o != nullptr && o->TryGetValue(S(key), &value) ? value : nullptr;
}
// Anything but a string, null included, reads as the empty string, so an object without a name
// gets "" rather than an error.
std::string Text(System::Object* value)
{
    auto* s = Nakri::TryCast<System::String>(value);
    return s != nullptr ? Utf8(s) : "";
}
// Tries both number boxes, whole and fractional, so a coordinate may be authored either way. A
// missing or non-numeric value gives 0.
double Number(System::Object* value)
{
    if (auto* i = Nakri::TryCast<Nakri::Box<int64_t>>(value))
        return double(i->GetValue());
    if (auto* d = Nakri::TryCast<Nakri::Box<double>>(value))
        return d->GetValue();
    return 0.0;
}
// True only for a boxed true; a mark left out of the list's entry therefore reads as not set.
bool Flag(System::Object* value)
{
    auto* b = Nakri::TryCast<Nakri::Box<bool>>(value);
    return b != nullptr && b->GetValue();
}
// A missing key or a value that is no list gives an empty vector, which lets the callers loop over
// optional keys directly. An element that is not a string is kept as "".
std::vector<std::string> Names(System::Object* value)
{
    std::vector<std::string> names;
    if (auto* list = Nakri::TryCast<Game::JsonList>(value))
        for (int32_t i = 0; i < list->Count(); ++i)
            names.push_back(Text((*list)[i]));
    return names;
}
// Null when the text's root is not a JSON object. Both callers run it inside Guarded and assert on
// the result.
Game::JsonDictionary* Parse(const std::string& text)
{
    return Nakri::TryCast<Game::JsonDictionary>(
        Game::JsonReader::Parse(System::String::New(text.c_str(), text.size())));
}

LevelText ReadLevel(const std::string& text)
{
    LevelText level;
    Guarded(
        [&]
        {
            Game::JsonDictionary* root = Parse(text);
            // This leaves only the lambda, not ReadLevel: the test is marked failed and the caller
            // still receives a level, with no walls and no objects.
            ASSERT_NE(root, nullptr);
            auto* walls = Nakri::TryCast<Game::JsonList>(Get(root, L::WallsKey));
            // The null check sits in the loop condition, so a level without the list simply adds
            // no walls; the objects below are handled the same way.
            for (int32_t i = 0; walls != nullptr && i < walls->Count(); ++i)
            {
                auto* wall = Nakri::TryCast<Game::JsonList>((*walls)[i]);
                level.walls.push_back({Number((*wall)[0]), Number((*wall)[1]), Number((*wall)[2]), Number((*wall)[3])});
            }
            auto* objects = Nakri::TryCast<Game::JsonList>(Get(root, L::ObjectsKey));
            for (int32_t i = 0; objects != nullptr && i < objects->Count(); ++i)
            {
                auto* o = Nakri::TryCast<Game::JsonDictionary>((*objects)[i]);
                Object object;
                object.kind = Text(Get(o, L::KindKey));
                object.name = Text(Get(o, L::NameKey));
                object.mover = Text(Get(o, L::MoverNameKey));
                // Only the presence of a path matters here: it makes Floor leave a box out of the
                // blocked cells.
                object.moves = Get(o, L::PathKey) != nullptr;
                if (auto* p = Nakri::TryCast<Game::JsonDictionary>(Get(o, L::PositionKey)))
                {
                    object.hasPosition = true;
                    object.x = Number(Get(p, L::XKey));
                    object.y = Number(Get(p, L::YKey));
                }
                if (auto* r = Nakri::TryCast<Game::JsonDictionary>(Get(o, L::RectKey)))
                {
                    object.hasRect = true;
                    object.rx = Number(Get(r, L::XKey));
                    object.ry = Number(Get(r, L::YKey));
                    object.rw = Number(Get(r, L::WidthKey));
                    object.rh = Number(Get(r, L::HeightKey));
                }
                // The single sound is tested for presence first, because Text would turn a missing
                // one into "" and add a name that no sound table holds.
                if (Get(o, L::SoundKey) != nullptr)
                    object.sounds.push_back(Text(Get(o, L::SoundKey)));
                for (const char* key : {L::EmitterSoundsKey, L::FirstClipsKey, L::SecondClipsKey})
                    for (const std::string& name : Names(Get(o, key)))
                        object.sounds.push_back(name);
                for (const char* key : {L::TargetsKey, L::RandomTargetsKey, L::GroupKey})
                    for (const std::string& name : Names(Get(o, key)))
                        object.targets.push_back(name);
                level.objects.push_back(object);
            }
        });
    return level;
}

// Works in two passes: the list is parsed into entries first, then each entry's own file is read
// and parsed. The result keeps the list's order, which the tests compare with the packer's order.
std::vector<Entry> ReadContent()
{
    std::vector<Entry> entries;
    const std::string list = ReadFileBytes(ContentLevels() / kLevelListSource);
    Guarded(
        [&]
        {
            Game::JsonDictionary* root = Parse(list);
            ASSERT_NE(root, nullptr);
            auto* levels = Nakri::TryCast<Game::JsonList>(Get(root, "levels"));
            ASSERT_NE(levels, nullptr);
            for (int32_t i = 0; i < levels->Count(); ++i)
            {
                auto* o = Nakri::TryCast<Game::JsonDictionary>((*levels)[i]);
                Entry entry;
                entry.levelFile = Text(Get(o, "levelFile"));
                // Assigned only when present; otherwise Text would overwrite the default script
                // with an empty name.
                if (Get(o, "script") != nullptr)
                    entry.script = Text(Get(o, "script"));
                entry.nameKey = Text(Get(o, "nameKey"));
                entry.excluded = Flag(Get(o, "excluded"));
                entry.markA = Flag(Get(o, "markA"));
                entry.markB = Flag(Get(o, "markB"));
                if (auto* fields = Nakri::TryCast<Game::JsonDictionary>(Get(o, "fields")))
                    for (int32_t f = 0; f < fields->EntryCount(); ++f)
                    {
                        // GetEntry fills the pair, so its answer is tested before the pair's key
                        // is looked at.
                        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> pair;
                        // The lessons' text keys; clips and curves aside.
                        if (fields->GetEntry(f, &pair) && Utf8(pair.get_Key()).ends_with("Key"))
                            entry.fields[Utf8(pair.get_Key())] = Text(pair.get_Value());
                    }
                entries.push_back(entry);
            }
        });
    for (Entry& entry : entries)
    {
        // The list names a level without its extension. ReadLevel enters Guarded by itself, so
        // this pass runs after the block above has ended.
        entry.text = ReadFileBytes(ContentLevels() / (entry.levelFile + ".json"));
        entry.level = ReadLevel(entry.text);
    }
    return entries;
}

// The level's floor on a grid of cells of kCell level units: walls and
// standing obstacles fill the cells they pass through; a flood fill from a
// point finds the cells one can walk to, and whether it escapes the walls.
class Floor
{
public:
    // A blocked cell is blocked whole, so the cell size decides which gaps count as open. Between
    // two wall ends in one row, a gap of up to 5 units is closed, as both ends fall in the same or
    // neighbouring cells; one of 10 or more leaves a free cell; anything between depends on how it
    // lies on the grid.
    static constexpr double kCell = 5.0;

    // The steps depend on each other: the walls give the bounds, the bounds give the grid's size,
    // and only then can Block turn points into cells.
    explicit Floor(const LevelText& level)
    {
        for (const auto& w : level.walls)
            for (double x : {w[0], w[2]})
                m_Min[0] = std::min(m_Min[0], x), m_Max[0] = std::max(m_Max[0], x);
        for (const auto& w : level.walls)
            for (double y : {w[1], w[3]})
                m_Min[1] = std::min(m_Min[1], y), m_Max[1] = std::max(m_Max[1], y);
        // One free ring of cells outside the walls: a flood reaching it has
        // left the level.
        m_Min[0] -= 2 * kCell, m_Min[1] -= 2 * kCell, m_Max[0] += 2 * kCell, m_Max[1] += 2 * kCell;
        // For walls from x 0 to 100 the padded range is -10 to 110, which gives 24 + 1 = 25
        // columns. The walls then lie in columns 2 to 22, and columns 0, 1, 23 and 24 stay clear
        // of them. The extra one gives a point exactly on the upper bound a cell too.
        m_Width = int(std::ceil((m_Max[0] - m_Min[0]) / kCell)) + 1;
        m_Height = int(std::ceil((m_Max[1] - m_Min[1]) / kCell)) + 1;
        m_Blocked.assign(size_t(m_Width * m_Height), false);
        for (const auto& w : level.walls)
        {
            // The wall is sampled at points less than one unit apart, so neighbouring samples land
            // in the same cell or in touching ones and the wall has no hole. A length of 7.3 gives
            // 14 steps of about 0.52. The minimum of one step keeps the division below valid for a
            // wall of no length.
            const double length = std::hypot(w[2] - w[0], w[3] - w[1]);
            const int steps = std::max(1, int(length / 0.5));
            for (int s = 0; s <= steps; ++s)
                Block(w[0] + (w[2] - w[0]) * s / steps, w[1] + (w[3] - w[1]) * s / steps);
        }
        // Only boxes that stand still fill cells. A moving box does not hold its place, and Object
        // records no radius for a circle, so neither blocks the flood.
        for (const Object& o : level.objects)
            if (o.kind == "BoxObstacle" && !o.moves)
                for (double x = o.rx; x <= o.rx + o.rw; x += 0.5)
                    for (double y = o.ry; y <= o.ry + o.rh; y += 0.5)
                        Block(x, y);
    }

    // Floods from the point; false when the point is blocked.
    bool Flood(double x, double y)
    {
        // Starts from a clean map, so one Floor can be flooded again from another point. Until the
        // first call the map is empty, and Reached, ReachedIn and Escaped must not be asked before
        // it.
        m_Reached.assign(m_Blocked.size(), false);
        const int start = Cell(x, y);
        // Covers a point outside the grid as well as one in a blocked cell; nothing is marked as
        // reached in either case.
        if (start < 0 || m_Blocked[size_t(start)])
            return false;
        std::vector<int> open{start};
        // Cells are marked when they are pushed, not when they are taken out, so no cell enters
        // the list twice and the loop ends.
        m_Reached[size_t(start)] = true;
        while (!open.empty())
        {
            const int at = open.back();
            open.pop_back();
            // Undoes the numbering made in Cell: with 25 columns, index 53 is column 3 of row 2.
            const int cx = at % m_Width, cy = at / m_Width;
            // No diagonal steps: two blocked cells that touch only at a corner must still hold the
            // flood back, and a slanting wall consists of such cells.
            const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
            for (const auto& n : next)
            {
                // The column is checked before the index is made; without that, a step left from
                // column 0 would turn into the last cell of the row before.
                if (n[0] < 0 || n[1] < 0 || n[0] >= m_Width || n[1] >= m_Height)
                    continue;
                const int i = n[1] * m_Width + n[0];
                if (!m_Blocked[size_t(i)] && !m_Reached[size_t(i)])
                {
                    m_Reached[size_t(i)] = true;
                    open.push_back(i);
                }
            }
        }
        return true;
    }
    bool Reached(double x, double y) const
    {
        // A point outside the grid counts as not reached.
        const int i = Cell(x, y);
        return i >= 0 && m_Reached[size_t(i)];
    }
    // Some cell of the rectangle was reached.
    bool ReachedIn(double x, double y, double w, double h) const
    {
        // Samples start one unit inside the edge and lie 2.5 apart, half a cell, so no cell
        // between two samples is skipped. For x 10 and width 6 they are 11 and 13.5. A rectangle
        // no more than one unit wide or high gets no sample and counts as not reached.
        for (double px = x + 1.0; px < x + w; px += kCell / 2)
            for (double py = y + 1.0; py < y + h; py += kCell / 2)
                if (Reached(px, py))
                    return true;
        return false;
    }
    // The flood reached the free ring outside the walls.
    bool Escaped() const { return m_Reached[0]; }

private:
    // Turns a point into a row-by-row cell index, or -1 outside the grid. With a lower bound of
    // -10, x 12 falls in column 4, as 22 / 5 is 4.4.
    int Cell(double x, double y) const
    {
        // Rounds down rather than towards zero: a point just below the bound must give -1 and be
        // refused, not land in column 0.
        const int cx = int(std::floor((x - m_Min[0]) / kCell));
        const int cy = int(std::floor((y - m_Min[1]) / kCell));
        return cx < 0 || cy < 0 || cx >= m_Width || cy >= m_Height ? -1 : cy * m_Width + cx;
    }
    void Block(double x, double y)
    {
        // Points outside the grid are dropped, since the grid is sized by the walls alone and a
        // box may reach past it.
        if (const int i = Cell(x, y); i >= 0)
            m_Blocked[size_t(i)] = true;
    }

    // The bounds start inverted, so that the first wall point replaces both. Only walls move them,
    // so a Floor needs a level with at least one wall.
    double m_Min[2] = {1e9, 1e9};
    double m_Max[2] = {-1e9, -1e9};
    int m_Width = 0, m_Height = 0;
    std::vector<bool> m_Blocked;
    std::vector<bool> m_Reached;
};

// Gives the first object of the kind in file order, or null. The pointer leads into the level's
// own vector and holds only while that is neither changed nor destroyed.
const Object* Find(const LevelText& level, const std::string& kind)
{
    for (const Object& o : level.objects)
        if (o.kind == kind)
            return &o;
    return nullptr;
}

// The whole content built as the game's data build makes it (the level
// list's entries name clips, sounds and prefabs, which only it resolves),
// its shared file mounted as the player's resources.
PackedLevels BuildContentInto(LevelDataFolder& folder, TagManager& tags, const std::filesystem::path& data)
{
    BuildObjects made;
    BuiltContent content;
    std::vector<std::string> errors;
    // The checks here are EXPECT ones because the function returns a value, which an ASSERT cannot
    // do. The layers are set first, as the build takes the same tags.
    EXPECT_TRUE(SetGameSortingLayers(tags, errors));
    EXPECT_TRUE(BuildContent(ContentLevels().parent_path().string(), tags, made, content, errors));
    // Each error of the build becomes a failure of its own, so the test's output names them all
    // and not just the failed build.
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    // What is loaded below comes from the file, not from the builder's objects.
    made.DestroyAll();
    folder.Mount(data, content.resources.file, content.resources.resources, content.resources.objects);
    folder.MountStream(content.stream);
    // The returned level names are in packed order; callers use a name's index as the level's
    // number.
    return content.resources;
}

// The packer makes the game's scripts: the scene's runtime and image.
class ContentLevelsTest : public EchoSceneTest
{
protected:
    ContentLevelsTest() { MakeEchoScene(); }
    // Read by the member initializer, so after the base fixture is constructed and before
    // MakeEchoScene runs in the constructor's body. The files are read anew for each test.
    std::vector<Entry> entries = ReadContent();
    // The resources and the persistent manager the packer's scripts need.
    LevelDataFolder folder;
};

// The game's build packs every level; the plain level build, which has no
// assets or prefabs to name, refuses exactly the entries that name them.
TEST_F(ContentLevelsTest, TheListAndEveryLevelPassTheCheckerAndThePacker)
{
    // Without this, an empty list would match an empty pack and the comparison below would prove
    // nothing.
    ASSERT_FALSE(entries.empty());
    std::vector<std::string> packed;
    for (const std::string& level : BuildContentInto(folder, *tags, NewTemporaryFolder() / "Data").levels)
        packed.push_back(level);
    std::vector<std::string> listed;
    for (const Entry& entry : entries)
        listed.push_back(entry.levelFile);
    // Compares order as well as names, because a level's place in the list is the number it is
    // loaded by.
    EXPECT_EQ(packed, listed);

    PackedLevels plain;
    // The whole vector is compared at the end, so a second complaint from the plain build fails
    // the test just as a missing one does.
    std::vector<std::string> errors;
    BuildObjects made;
    EXPECT_FALSE(PackLevels(ContentLevels().string(), made, plain, errors));
    made.DestroyAll();
    // The first lesson names its demonstration clips.
    EXPECT_EQ(errors, std::vector<std::string>{std::string(kLevelListSource) +
                                               ": level 0: fields: promptClip: a level entry refers to no asset"});
}

TEST_F(ContentLevelsTest, TheListPlaysEveryScriptBetweenANewGameAndTheEndingWithBothMarks)
{
    std::vector<const Entry*> played;
    for (const Entry& entry : entries)
        if (!entry.excluded)
            played.push_back(&entry);
    // Also guards the calls to front and back below, which need at least one level.
    ASSERT_GE(played.size(), 24u);
    // A new game starts at level 0: a lesson with a start and an exit.
    EXPECT_EQ(played.front()->script, "WalkTutorialLevel");
    EXPECT_EQ(played.back()->script, "EndingLevel");
    std::set<std::string> scripts;
    // -1 stands for not found yet, which lets index 0 count as a real find.
    int firstMark = -1, secondMark = -1;
    for (size_t i = 0; i < played.size(); ++i)
    {
        scripts.insert(played[i]->script);
        EXPECT_FALSE(played[i]->nameKey.empty()) << played[i]->levelFile;
        // Keeps the first level with this mark, while the other mark below keeps overwriting and
        // ends on the last. With markA at 5 and 9 and markB at 12 and 20, the result is 5 and 20.
        if (played[i]->markA && firstMark < 0)
            firstMark = int(i);
        if (played[i]->markB)
            secondMark = int(i);
    }
    for (const char* script :
         {"WalkTutorialLevel", "ShoutTutorialLevel", "TextLevel", "ListenerTutorialLevel", "SneakTutorialLevel",
          "ThrowTutorialLevel", "CutsceneLevel", "EndingLevel", "SimpleLevel", "DelayedAmbushLevel", "AmbushLevel",
          "RelayAmbushLevel", "SwappedColoursLevel", "PatrolLevel", "PushLevel"})
        EXPECT_EQ(scripts.count(script), 1u) << script;
    // Stones from the throw lesson on; hard mode after a later level.
    ASSERT_GE(firstMark, 0);
    EXPECT_EQ(played[size_t(firstMark)]->script, "ThrowTutorialLevel");
    // As the first index is known to be at least 0 here, this also proves that some played level
    // carries markB.
    EXPECT_GT(secondMark, firstMark);
    // Every lesson text the tutorials show is set.
    for (const Entry* entry : played)
        for (const auto& [field, key] : entry->fields)
            EXPECT_FALSE(key.empty()) << entry->levelFile << " " << field;
}

TEST_F(ContentLevelsTest, EveryKindIsUsedCollectiblesAreMarkedAndEverySwitchTargetAndSoundExists)
{
    const std::set<std::string> sounds(std::begin(L::LevelSoundNames), std::end(L::LevelSoundNames));
    std::set<std::string> kinds;
    int collectibleLevels = 0;
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.levelFile);
        // Made anew for each level, so a target must exist in its own level. The names are all
        // gathered before any target is looked up, which lets a switch name an object that comes
        // later in the file. A mover's name is a valid target too.
        std::set<std::string> names;
        for (const Object& o : entry.level.objects)
        {
            kinds.insert(o.kind);
            names.insert(o.name);
            names.insert(o.mover);
        }
        if (Find(entry.level, "CollectibleArea") != nullptr)
        {
            collectibleLevels += 1;
            EXPECT_NE(entry.text.find(L::CollectibleMarker), std::string::npos);
        }
        for (const Object& o : entry.level.objects)
            for (const std::string& target : o.targets)
                EXPECT_EQ(names.count(target), 1u) << o.name << " -> " << target;
        for (const Object& o : entry.level.objects)
            for (const std::string& sound : o.sounds)
                EXPECT_EQ(sounds.count(sound), 1u) << o.kind << " " << o.name << ": " << sound;
    }
    // Counted over all entries together, excluded ones included; no single level has to hold every
    // kind.
    for (const char* kind : L::KindNames)
        EXPECT_EQ(kinds.count(kind), 1u) << kind;
    // The content's sounds hold a clip of each name (the scene's sound table
    // maps the name to the clip of that name).
    for (const std::string& sound : sounds)
        EXPECT_TRUE(std::filesystem::exists(ContentLevels().parent_path() / L::SoundsContentFolder / (sound + ".json")))
            << sound;
    EXPECT_GE(collectibleLevels, 3);
}

TEST_F(ContentLevelsTest, EachLevelIsClosedAndItsExitListenersAndAreasAreReachableFromTheStart)
{
    for (const Entry& entry : entries)
    {
        // This level has no player start to flood from; a separate test checks it from its
        // markers.
        if (entry.levelFile == L::TitleBackgroundLevel)
            continue;
        SCOPED_TRACE(entry.levelFile);
        const Object* start = Find(entry.level, "PlayerStart");
        // The start is used to flood the level, so a missing one ends the whole test here, with
        // the trace naming the level.
        ASSERT_NE(start, nullptr);
        ASSERT_NE(Find(entry.level, "WhiteZone"), nullptr);
        Floor floor(entry.level);
        // Fails when the start itself lies in a blocked cell; the checks below would then all fail
        // without telling why.
        ASSERT_TRUE(floor.Flood(start->x, start->y));
        EXPECT_FALSE(floor.Escaped());
        for (const Object& o : entry.level.objects)
        {
            // A still box fills every cell it touches and could never be reached. The other kinds
            // in this list are not places the player has to get to.
            if (o.kind == "BoxObstacle" || o.kind == "CircleObstacle" || o.kind == "DecorSprite" ||
                o.kind == "ViewRotation")
                continue;
            // A rectangle passes when any sampled part of it is reached, a position only when its
            // own cell is. An object with both is judged by its rectangle.
            if (o.hasRect)
            {
                EXPECT_TRUE(floor.ReachedIn(o.rx, o.ry, o.rw, o.rh)) << o.kind << " " << o.name;
            }
            else if (o.hasPosition)
            {
                EXPECT_TRUE(floor.Reached(o.x, o.y)) << o.kind << " " << o.name;
            }
        }
    }
}

TEST_F(ContentLevelsTest, TheTitleBackgroundHoldsEachEmittersNumberedPointsInOneClosedRoom)
{
    const Entry* title = nullptr;
    for (const Entry& entry : entries)
        if (entry.levelFile == L::TitleBackgroundLevel)
            title = &entry;
    ASSERT_NE(title, nullptr);
    // Not played, and nothing in it needs a player.
    EXPECT_TRUE(title->excluded);
    EXPECT_EQ(Find(title->level, "PlayerStart"), nullptr);
    std::map<std::string, const Object*> points;
    for (const Object& o : title->level.objects)
        if (o.kind == "Marker")
            points[o.name] = &o;
    Floor floor(title->level);
    ASSERT_FALSE(points.empty());
    // The flood starts from the marker whose name sorts first. Any would do: the numbered points
    // checked below must all be reached from it, which puts them in one room.
    ASSERT_TRUE(floor.Flood(points.begin()->second->x, points.begin()->second->y));
    EXPECT_FALSE(floor.Escaped());
    for (const char* format : L::TitleEmitterNameFormats)
    {
        SCOPED_TRACE(format);
        const std::string pattern(format);
        const size_t slot = pattern.find("{0}");
        ASSERT_NE(slot, std::string::npos);
        // Replaces the three characters of "{0}" with the number: the format "P{0}x" gives "P4x"
        // for 4.
        auto name = [&](int j) { return pattern.substr(0, slot) + std::to_string(j) + pattern.substr(slot + 3); };
        // The points run from 0 without a gap; none past the last number the
        // title looks for.
        int count = 0;
        // Counts up to the first missing number, so with points 0 to 6 and 8 the count is 7.
        while (count < L::TitleEmitterPoints && points.count(name(count)) == 1)
            count += 1;
        EXPECT_GE(count, 5);
        // A point beyond a gap shows up here: in the same example number 8 is found after a count
        // of 7 and fails. The range runs five past the title's last number to catch surplus points
        // as well.
        for (int j = count; j < L::TitleEmitterPoints + 5; ++j)
            EXPECT_EQ(points.count(name(j)), 0u) << name(j);
        // Every name below the count is known to be in the map, so the index operator finds a
        // marker and never inserts a null one.
        for (int j = 0; j < count; ++j)
            EXPECT_TRUE(floor.Reached(points[name(j)]->x, points[name(j)]->y)) << name(j);
    }
}

// The game scene of the scripted levels with every prefab the builder
// instances; the content's levels packed into its Data folder.
class ContentLevelsSceneTest : public TutorialLevelsTest
{
protected:
    ContentLevelsSceneTest()
    {
        UseYellowZonePrefab();
        const std::vector<Entry> content = ReadContent();
        Guarded(
            [&]
            {
                // The three listener fields share one prefab, as these tests only need each of
                // them to be filled.
                level->listenerPrefabFlagged = level->listenerPrefab;
                level->listenerPrefabModeOne = level->listenerPrefab;
                level->hazardAreaPrefab = Prefab<Game::HazardArea>("HazardPrefab");
                level->whiteZonePrefab = Prefab<Game::WhiteZone>("ExitPrefab");
                level->collectiblePrefab = Prefab<Game::CollectibleArea>("CollectiblePrefab");
                level->decorPrefab = NewSprite("DecorPrefab")->get_gameObject();
                CorvaEngine::GameObject* body = NewObject("WalkerPrefab", Vector3(-500.0f, 500.0f, 0.0f));
                // The walker gets its manager, game and falloff before Begin is called on it, so
                // Begin finds them all set.
                auto* walker = body->AddComponent<Game::Walker>();
                walker->levelManager = level;
                walker->game = game;
                walker->falloff = Game::AudioFalloff::New(10.0f, 50.0f);
                walker->Begin();
                level->walkerPrefab = body;
                // The lessons' texts: each key answers a stand-in of its own.
                texts = CorvaEngine::ScriptableObject::CreateInstance<Game::LocalizationTable>();
                for (const Entry& entry : content)
                    for (const auto& [field, key] : entry.fields)
                        texts->Add(S(key.c_str()), Game::Localization::get_Language(), S(("Text of " + key).c_str()));
                Game::Localization::set_Table(texts);
            });
    }
    ~ContentLevelsSceneTest() override
    {
        // The table is set statically and would outlive this fixture, so it is taken out of
        // Localization before the object is destroyed; the next test must not find a destroyed
        // table there.
        Guarded([] { Game::Localization::set_Table(nullptr); });
        // Still null when the constructor's guarded block ended before it made the table.
        if (texts != nullptr)
            DestroyObjectChecked(GetCachedNativePointer(texts));
    }
    template <class T> CorvaEngine::GameObject* Prefab(const char* name)
    {
        // A plain scene object carrying just the one component stands in for the prefab.
        CorvaEngine::GameObject* prefab = NewObject(name, Vector3(900.0f, 900.0f, 0.0f));
        Add<T>(prefab);
        return prefab;
    }

    Game::LocalizationTable* texts = nullptr;
};

// The finale's entry names its light, the light's loop and the slow-down:
// the light is a visible sprite, the loop a clip and the curve slows the
// game from nothing at the start to a stop at the end.
TEST_F(ContentLevelsSceneTest, TheFinaleHoldsItsLightItsLoopAndASlowDownFromNoneToAStop)
{
    const PackedLevels packed = BuildContentInto(folder, *tags, NewTemporaryFolder() / "Data");
    // Drops what the build logged, so that the final check of Errors covers only the loading and
    // reading of the level.
    log.entries.clear();
    const auto found = std::find(packed.levels.begin(), packed.levels.end(), "Finale");
    ASSERT_NE(found, packed.levels.end());
    Guarded(
        [&]
        {
            // The index in the packed names is the level's number. The cast gives null when the
            // entry is made with another script, which the next line reports.
            auto* finale =
                Nakri::TryCast<Game::FinaleLevel>(Game::LevelList::GetLevel(int32_t(found - packed.levels.begin())));
            ASSERT_NE(finale, nullptr);
            ASSERT_TRUE(bool(finale->lightPrefab));
            EXPECT_NE(finale->lightPrefab->GetComponent<PixToolkit::PixBaseSprite>(), nullptr);
            ASSERT_TRUE(bool(finale->lightClip));
            EXPECT_GT(finale->lightClip->get_length(), 1.0f);
            ASSERT_NE(finale->slowCurve, nullptr);
            EXPECT_NEAR(finale->slowCurve->Evaluate(0.0f), 0.0f, 1e-4f);
            EXPECT_NEAR(finale->slowCurve->Evaluate(1.0f), 1.0f, 1e-4f);
            float last = 0.0f;
            // Steps through the curve and asks that it never falls; equal neighbours are allowed.
            // Adding 0.05 repeatedly can round to just past 1, so the end point has its own check
            // above.
            for (float t = 0.05f; t <= 1.0f; t += 0.05f)
            {
                const float s = finale->slowCurve->Evaluate(t);
                EXPECT_GE(s, last) << t;
                EXPECT_LE(s, 1.0f) << t;
                last = s;
            }
        });
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ContentLevelsSceneTest, TheTitleBackgroundBuildsFromItsResourceWithEachEmittersPoints)
{
    const std::filesystem::path root = NewTemporaryFolder();
    BuildContentInto(folder, *tags, root / "Data");
    log.entries.clear();
    std::string path = std::string(kLevelResourcePrefix) + L::TitleBackgroundLevel;
    // The whole path, prefix included, is lower-cased before the lookup. The character is taken as
    // unsigned because tolower is undefined for negative values.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Both are declared outside the guarded block because a failed assertion in there leaves only
    // the lambda; the check after the block then ends the test.
    CorvaEngine::GameObject* instance = nullptr;
    Game::Level* title = nullptr;
    Guarded(
        [&]
        {
            auto* prefab = Nakri::TryCast<CorvaEngine::GameObject>(CorvaEngine::Resources::Load(S(path.c_str())));
            ASSERT_NE(prefab, nullptr);
            instance = Nakri::Cast<CorvaEngine::GameObject>(CorvaEngine::Object::Instantiate(prefab));
            title = instance->GetComponent<Game::Level>();
        });
    ASSERT_NE(title, nullptr);
    // As the title screen loads it.
    Guarded([&] { level->LoadLevel(title, 0, false); });
    for (const char* format : L::TitleEmitterNameFormats)
    {
        SCOPED_TRACE(format);
        const std::string pattern(format);
        const size_t slot = pattern.find("{0}");
        // Counts the points found in the built level, wherever they lie in the range. That the
        // numbers have no gap is checked on the authored file, not here.
        int32_t found = 0;
        Guarded(
            [&]
            {
                for (int j = 0; j < L::TitleEmitterPoints; ++j)
                {
                    const std::string name = pattern.substr(0, slot) + std::to_string(j) + pattern.substr(slot + 3);
                    found += level->HasObject(S(name.c_str())) ? 1 : 0;
                }
            });
        EXPECT_GE(found, 5);
    }
    Guarded([&] { level->UnloadLevel(false); });
    // One frame runs after the unloading, so that errors raised during it are in the log when it
    // is read.
    Frame();
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}
} // namespace
} // namespace GameScriptsTests
