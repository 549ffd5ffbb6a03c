// The game's sprite recipes: each shape kind drawn, the atlas packing, the
// collections built from the repository's Content folder and what a bad
// recipe is refused with.

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentSprites.h"
#include "tools/DataBuilder/SpriteRecipes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace SpriteToolkitTests
{
namespace
{
namespace fs = std::filesystem;

// Two levels up from the test data folder, so the tests read the same recipes and shaders the game
// is built from, not copies kept for testing.
std::string ContentFolder()
{
    return std::string(TestDataFolder()) + "/../../Content";
}

// Fixture for the recipe tests. The helpers turn a JSON list of shapes into a rendered image, and
// the build tests register what they create in the shared object list.
class ContentSpriteTest : public SpriteSceneTest
{
protected:
    // GoogleTest runs TearDown before it destroys the fixture, so the built objects outlive the
    // scene's own teardown and go only afterwards.
    ~ContentSpriteTest() override { made.DestroyAll(); }

    // One sprite of size x size with the given shapes (a JSON list).
    SpriteRecipe Recipe(const std::string& shapes, int size = 32)
    {
        // The shapes are wrapped in the smallest valid collection, one square sprite named "s", so
        // a test goes through the real reader and its checks rather than filling in a recipe by
        // hand.
        const std::string text = "{\"sprites\": [{\"name\": \"s\", \"size\": [" + std::to_string(size) + ", " +
                                 std::to_string(size) + "], \"shapes\": " + shapes + "}]}";
        SpriteCollectionRecipe collection;
        std::vector<std::string> errors;
        EXPECT_TRUE(ReadSpriteCollectionRecipe("Sprites/Test.json", text, collection, errors));
        EXPECT_EQ(std::vector<std::string>(), errors);
        // The EXPECT checks above do not stop the function, and ASSERT cannot be used in one that
        // returns a value. An empty recipe is returned when nothing was read, instead of indexing
        // an empty list.
        return collection.sprites.empty() ? SpriteRecipe{} : collection.sprites[0];
    }

    static int Alpha(const SpriteImage& image, int x, int y)
    {
        // Rows follow each other without gaps, four bytes a pixel with alpha last. In a 32 wide
        // image, pixel (3, 2) has its alpha at (2 * 32 + 3) * 4 + 3 = 271.
        return image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
    }

    BuildObjects made;
};

// Every kind: a pixel well inside is opaque, one outside clear, one on the
// edge partly covered, and the same recipe gives the same bytes twice.
TEST_F(ContentSpriteTest, EveryShapeKindCoversItsInsideAndSoftensItsEdge)
{
    // The coordinates are pixel indices, and pixel n spans n to n + 1 in recipe units. The inside
    // and outside pixels must lie wholly on their side of the outline, and the edge pixel must be
    // crossed by it.
    struct Case
    {
        const char* kind;
        const char* shape;
        int inside[2];
        int outside[2];
        int edge[2];
    };
    // Fractional sizes put an outline in the middle of a pixel. The rect ends at 4 + 20.5 = 24.5,
    // so pixel 24 is half covered. Strokes and ring widths straddle the radius: 10 with stroke 3
    // covers 8.5 to 11.5, which makes pixel 26 (10 from the centre) solid and pixel 27 (11 from
    // it) partial. The polygon's tip at 28.5 covers only about 6% of its edge pixel, so sampling
    // that is too coarse would miss it.
    const Case cases[] = {
        {"rect", R"({"kind": "rect", "at": [4, 4], "size": [20.5, 10]})", {10, 8}, {10, 20}, {24, 8}},
        {"rounded rect", R"({"kind": "rect", "at": [4, 4], "size": [24, 24], "radius": 8})", {16, 16}, {4, 4}, {5, 7}},
        {"circle", R"({"kind": "circle", "center": [16, 16], "radius": 10.5})", {16, 16}, {16, 29}, {26, 16}},
        {"stroked circle",
         R"({"kind": "circle", "center": [16, 16], "radius": 10, "stroke": 3})",
         {26, 16},
         {16, 16},
         {16, 27}},
        {"ring", R"({"kind": "ring", "center": [16, 16], "radius": 10, "width": 4.6})", {16, 26}, {16, 16}, {16, 28}},
        {"arc",
         R"({"kind": "ring", "center": [16, 16], "radius": 10, "width": 4.6, "from": 0, "to": 90})",
         {16, 26},
         {16, 5},
         {16, 28}},
        {"line", R"({"kind": "line", "from": [4, 16], "to": [28, 16], "width": 5})", {16, 16}, {16, 24}, {16, 18}},
        {"polyline",
         R"({"kind": "polyline", "points": [[4, 4], [16, 28], [28, 4]], "width": 5})",
         {16, 27},
         {16, 10},
         {17, 30}},
        {"polygon", R"({"kind": "polygon", "points": [[4, 4], [28, 4], [16, 28.5]]})", {16, 10}, {4, 20}, {16, 28}},
        {"arrow",
         R"({"kind": "arrow", "from": [2, 16], "to": [30, 16], "width": 2.6, "head": 10})",
         {26, 16},
         {6, 22},
         {6, 17}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const SpriteRecipe recipe = Recipe(std::string("[") + c.shape + "]");
        const SpriteImage image = RenderSpriteRecipe(recipe);
        // Has to stop the case on failure, because Alpha indexes the bytes without a bounds check.
        ASSERT_EQ(32 * 32 * 4, int(image.rgba.size()));
        EXPECT_EQ(255, Alpha(image, c.inside[0], c.inside[1]));
        EXPECT_EQ(0, Alpha(image, c.outside[0], c.outside[1]));
        // Only strictly between clear and opaque is asked for, so the exact coverage may change
        // with the sampling while a hard, unsoftened edge still fails.
        const int edge = Alpha(image, c.edge[0], c.edge[1]);
        EXPECT_GT(edge, 0);
        EXPECT_LT(edge, 255);
        // Compares every byte, not just alpha. Rendering must not depend on leftover state, or two
        // builds of the same content would differ.
        EXPECT_EQ(image.rgba, RenderSpriteRecipe(recipe).rgba);
    }
}

// The order of the list is the drawing order, and an erasing shape removes what the shapes before
// it have left.
TEST_F(ContentSpriteTest, LaterShapesDrawOverEarlierOnesAndEraseCutsThemOut)
{
    // Each probe sits where a different set of shapes applies: (28, 28) has red alone, (4, 4) lies
    // in the left half under the blue, and (24, 16) is at the centre of the erased circle.
    const SpriteImage image = RenderSpriteRecipe(Recipe(R"([
        {"kind": "rect", "at": [0, 0], "size": [32, 32], "color": [1, 0, 0, 1]},
        {"kind": "rect", "at": [0, 0], "size": [16, 32], "color": [0, 0, 1, 0.5]},
        {"kind": "circle", "center": [24, 16], "radius": 4, "erase": true}])"));
    auto at = [&](int x, int y)
    { return std::vector<int>(&image.rgba[(y * 32 + x) * 4], &image.rgba[(y * 32 + x) * 4] + 4); };
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), at(28, 28));
    // Half blue over red, straight alpha out.
    EXPECT_EQ((std::vector<int>{128, 0, 128, 255}), at(4, 4));
    // Only alpha is checked in the hole, so the colour bytes of an erased pixel are left open.
    EXPECT_EQ(0, Alpha(image, 24, 16));
}

TEST_F(ContentSpriteTest, PackedSpritesNeverOverlapAndStayInsideThePage)
{
    // A fixed seed gives the same sizes on every run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(137);
    std::uniform_int_distribution<int> side(1, 90);
    std::vector<SpriteImage> images;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
    {
        // Only the dimensions are set and the pixel bytes stay empty: packing has to work from
        // sizes alone.
        SpriteImage image;
        image.width = side(random);
        image.height = side(random);
        images.push_back(image);
        names.push_back("s" + std::to_string(i));
    }
    const int padding = 2;
    int32_t width = 0, height = 0;
    std::vector<AtlasPlacement> placements;
    ASSERT_TRUE(PackAtlas(images, names, padding, kMaxAtlasSide, width, height, placements));
    // The page is never taller than it is wide.
    EXPECT_LE(height, width);
    // Placement i belongs to image i, whatever order the packer works in. The loop below relies on
    // this, so a wrong count ends the test here.
    ASSERT_EQ(images.size(), placements.size());
    for (size_t i = 0; i < placements.size(); ++i)
    {
        const AtlasPlacement& a = placements[i];
        EXPECT_EQ(images[i].width, a.width);
        EXPECT_EQ(images[i].height, a.height);
        // The padding is also kept free along the border of the page, so a sprite at its edge has
        // the same room around it as one in the middle.
        EXPECT_GE(a.x, padding);
        EXPECT_GE(a.y, padding);
        EXPECT_LE(a.x + a.width + padding, width);
        EXPECT_LE(a.y + a.height + padding, height);
        for (size_t j = i + 1; j < placements.size(); ++j)
        {
            const AtlasPlacement& b = placements[j];
            // Two rectangles are apart if they are separated along at least one axis. One padding
            // between neighbours is enough, not one for each: a sprite at x = 2 that is 2 wide
            // allows the next at 2 + 2 + 2 = 6.
            const bool apart = a.x + a.width + padding <= b.x || b.x + b.width + padding <= a.x ||
                               a.y + a.height + padding <= b.y || b.y + b.height + padding <= a.y;
            EXPECT_TRUE(apart) << names[i] << " and " << names[j];
        }
    }
    // A page half as wide cannot hold them.
    int32_t w = 0, h = 0;
    std::vector<AtlasPlacement> unused;
    // The fourth argument limits the side of the page, and packing reports failure by returning
    // false when the sprites do not fit within it.
    EXPECT_FALSE(PackAtlas(images, names, padding, width / 2, w, h, unused));

    SpriteImage huge;
    // A sprite as large as the largest page cannot fit, because the padding on both sides comes on
    // top of its own size.
    huge.width = huge.height = kMaxAtlasSide;
    EXPECT_FALSE(PackAtlas({huge}, {"huge"}, padding, kMaxAtlasSide, w, h, unused));
}

TEST_F(ContentSpriteTest, EdgeTexelsBleedIntoThePaddingOnly)
{
    SpriteImage a;
    a.width = a.height = 2;
    // 2 x 2 pixels of 4 bytes are 16 bytes, so every channel including alpha is 200 and copied
    // texels are easy to tell from clear ones.
    a.rgba.assign(16, 200);
    int32_t width = 0, height = 0;
    std::vector<AtlasPlacement> placements;
    ASSERT_TRUE(PackAtlas({a, a}, {"a", "b"}, 2, 64, width, height, placements));
    // The two sprites with their padding need only 10 x 6 texels, yet the page is 64 x 16: it is
    // not trimmed to its contents.
    EXPECT_EQ(64, width);
    EXPECT_EQ(16, height);
    const SpriteImage atlas = ComposeAtlas({a, a}, placements, width, height, 2);
    auto alpha = [&](int x, int y) { return int(atlas.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]); };
    // First at (2, 2), second at (6, 2): one texel of bleed each side, the
    // texel between them shared by neither.
    EXPECT_EQ(200, alpha(1, 1));
    EXPECT_EQ(200, alpha(4, 3));
    EXPECT_EQ(200, alpha(5, 3));
    // Two texels away from the sprite in both directions, beyond the single texel of bleed.
    EXPECT_EQ(0, alpha(0, 0));
    // The sprite fills rows 2 and 3 and bleeds into row 4, so row 5 must stay clear.
    EXPECT_EQ(0, alpha(2, 5));
}

TEST_F(ContentSpriteTest, BadRecipesAreRefusedWithFileSpriteAndReason)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // A valid shape, so that a case using it is refused for the field it gets wrong and not for
    // its shape.
    const char* const shape = R"({"kind": "circle", "center": [4, 4], "radius": 2})";
    auto sprite = [&](const std::string& fields) { return "{\"sprites\": [{" + fields + "}]}"; };
    // A sprite without any fault. Used twice in one collection it gives the duplicate name, which
    // is reported for the second sprite, index 1.
    const std::string good = std::string("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [") + shape + "]";
    // Messages narrow down from file to sprite index and name, shape index, key and reason. The
    // sprite's name is left out when the name itself is refused. The misspelt "raduis" stands
    // beside a valid radius, to show that unknown keys are refused rather than ignored.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1, 2]", "Sprites/Bad.json: the collection is no JSON object"},
        {"{\"sprites\": []}", "Sprites/Bad.json: sprites: expected a list of sprites"},
        {"{\"sprites\": [" + std::string("{") + good + "}, {" + good + "}]}",
         "Sprites/Bad.json: sprite 1 (a): name: another sprite of the collection has this name"},
        {sprite("\"name\": \"../a\", \"size\": [8, 8], \"shapes\": []"),
         "Sprites/Bad.json: sprite 0: name: expected a name of letters, digits, '_' and '-'"},
        {sprite("\"name\": \"a\", \"size\": [0, 8], \"shapes\": [" + std::string(shape) + "]"),
         "Sprites/Bad.json: sprite 0 (a): size: expected [width, height], whole numbers from 1 to 1024"},
        {sprite("\"name\": \"a\", \"size\": [8, 5000], \"shapes\": [" + std::string(shape) + "]"),
         "Sprites/Bad.json: sprite 0 (a): size: expected [width, height], whole numbers from 1 to 1024"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"star\"}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: kind: expected one of rect, circle, ring, line, polyline, polygon, "
         "arrow"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"circle\", \"center\": [4, 4]}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: radius: missing required key"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"circle\", \"center\": [4, 4], "
                "\"radius\": -1}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: radius: expected a number above 0"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"circle\", \"center\": [4, 4], "
                "\"radius\": 2, \"color\": [1, 1, 2, 1]}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: color: expected [r, g, b, a], each from 0 to 1"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"circle\", \"center\": [4, 4], "
                "\"radius\": 2, \"raduis\": 3}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: raduis: unknown key"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"polygon\", \"points\": [[0, 0], [1, "
                "1]]}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: points: expected a list of at least 3 [x, y]"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"ring\", \"center\": [4, 4], "
                "\"radius\": 2, \"width\": 1, \"from\": 0}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: an arc needs both from and to"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"arrow\", \"from\": [1, 1], \"to\": "
                "[1, 1], \"width\": 1, \"head\": 2}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: an arrow's from and to are the same point"},
        {sprite("\"name\": \"a\", \"size\": [8, 8], \"shapes\": [{\"kind\": \"line\", \"from\": [1, \"x\"], \"to\": "
                "[1, 1], \"width\": 1}]"),
         "Sprites/Bad.json: sprite 0 (a): shape 0: from: expected [x, y]"},
    };
    for (const auto& [text, error] : cases)
    {
        SCOPED_TRACE(text);
        SpriteCollectionRecipe recipe;
        std::vector<std::string> errors;
        EXPECT_FALSE(ReadSpriteCollectionRecipe("Sprites/Bad.json", text, recipe, errors));
        // The message may stand anywhere in the list, so a recipe may report further errors
        // without failing the case.
        EXPECT_NE(std::find(errors.begin(), errors.end(), error), errors.end()) << testing::PrintToString(errors);
    }
}

TEST_F(ContentSpriteTest, ABadCollectionFailsTheBuildNamingItsFile)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const fs::path root = fs::temp_directory_path() / ("corva-sprites-" + std::to_string(getpid()));
    fs::create_directories(root / "Sprites");
    // The shaders have to be there and valid, because sprites are built only after the shader they
    // draw with is registered.
    fs::copy(ContentFolder() + "/Shaders", root / "Shaders", fs::copy_options::recursive);
    // The sprite has no "shapes" key. The temporary stream is closed at the end of the statement,
    // so the file is complete before the build reads it.
    std::ofstream(root / "Sprites" / "Broken.json") << R"({"sprites": [{"name": "a", "size": [8, 8]}]})";
    // Each sprite is within the limit of 1024 a side, and four of them would fill 2048 x 2048
    // exactly. The padding is what makes them too large for the page, so this fails in packing and
    // not in reading.
    std::ofstream(root / "Sprites" / "Huge.json")
        << R"({"sprites": [{"name": "a", "size": [1024, 1024], "shapes": [{"kind": "circle", "center": [4, 4], "radius": 2}]},
                           {"name": "b", "size": [1024, 1024], "shapes": [{"kind": "circle", "center": [4, 4], "radius": 2}]},
                           {"name": "c", "size": [1024, 1024], "shapes": [{"kind": "circle", "center": [4, 4], "radius": 2}]},
                           {"name": "d", "size": [1024, 1024], "shapes": [{"kind": "circle", "center": [4, 4], "radius": 2}]}]})";
    ContentAssets assets;
    std::vector<std::string> errors;
    // The second call runs only if the shaders were built, so the sprite errors expected below
    // also show that the shader step succeeded.
    EXPECT_FALSE(BuildShaders(root.string(), made, assets, errors) &&
                 BuildSprites(root.string(), made, assets, errors));
    // Both files are reported by one build: the first bad collection does not end it. The
    // comparison is exact, so the order of the messages counts as well.
    EXPECT_EQ((std::vector<std::string>{"Sprites/Broken.json: sprite 0 (a): shapes: expected a list of shapes",
                                        "Sprites/Huge.json: the sprites do not fit one 2048 x 2048 atlas"}),
              errors);
    // A refused collection leaves no entry behind that something else could pick up.
    EXPECT_EQ(nullptr, assets.Find("Sprites/Broken"));

    // Sprites before the shaders they draw with, and a broken description.
    ContentAssets early;
    errors.clear();
    EXPECT_FALSE(BuildSprites(root.string(), made, early, errors));
    // The folder still holds both bad collections, yet this is the only error: the missing shader
    // is reported without the collections being read as well.
    EXPECT_EQ((std::vector<std::string>{
                  "Sprites: the sprite shader \"Shaders/Sprite\" is not registered before the sprites"}),
              errors);
    // One shader file is now missing and the other is overwritten with a broken description, so a
    // single build has two separate faults to report.
    fs::remove(root / "Shaders" / "Game" / "ScreenFlash.shader");
    std::ofstream(root / "Shaders" / "Game" / "Echo.shader") << "shader Game/Echo\nsubshader\n  pass\n    blend one\n";
    ContentAssets broken;
    errors.clear();
    EXPECT_FALSE(BuildShaders(root.string(), made, broken, errors));
    EXPECT_EQ(2u, errors.size()) << testing::PrintToString(errors);
    // A position of 0 means that the message begins with the shader's path.
    for (const std::string& error : errors)
        EXPECT_EQ(0u, error.find("Shaders/Game/")) << error;
    // No material is registered for a shader that failed to build.
    EXPECT_EQ(nullptr, broken.Find("Materials/Echo"));
    std::error_code ignored;
    // The overload taking an error code does not throw, so a failed cleanup cannot fail the test.
    fs::remove_all(root, ignored);
}

// The repository's own content: every collection built, each sprite's
// rectangle inside its page, the pointer panel's hand names among them,
// two builds alike, and a toolkit sprite shows every name.
TEST_F(ContentSpriteTest, TheGamesCollectionsBuildFromTheContentFolder)
{
    ContentAssets assets;
    std::vector<std::string> errors;
    const fs::path dump = fs::temp_directory_path() / ("corva-atlases-" + std::to_string(getpid()));
    SetAtlasDumpFolder(dump.string());
    // The result is kept so that the dump folder can be set again before ASSERT_TRUE gets a chance
    // to leave the test. The setting is made outside any object of this test and would otherwise
    // carry over to later builds.
    const bool built =
        BuildShaders(ContentFolder(), made, assets, errors) && BuildSprites(ContentFolder(), made, assets, errors);
    SetAtlasDumpFolder(std::string());
    ASSERT_TRUE(built) << testing::PrintToString(errors);
    for (const char* name : {"Shaders/Echo", "Shaders/ScreenFlash", "Shaders/Sprite", "Shaders/Text", "Materials/Echo",
                             "Materials/ScreenFlash", "Materials/Text", "Sprites/Hints", "Sprites/Menu", "Sprites/Game",
                             "Materials/SpritesMenu", "Textures/MenuAtlas"})
        EXPECT_NE(nullptr, assets.Find(name)) << name;
    // Each atlas is dumped under its collection's name. A missing file makes file_size throw,
    // which GoogleTest also counts as a failure.
    for (const char* collection : {"Game", "Hints", "Menu"})
        EXPECT_TRUE(fs::file_size(dump / (std::string(collection) + ".png")) > 0) << collection;

    auto* hints =
        Nakri::Cast<PixSpriteCollectionData>(static_cast<MonoBehaviour*>(assets.Find("Sprites/Hints"))->GetInstance());
    ASSERT_NE(nullptr, hints);
    // The names come from the game's constants, so renaming a hand in the recipe or in the code
    // alone is caught here.
    for (const char* literal : {GameLiterals::HandUpSprite, GameLiterals::HandDownSprite})
        EXPECT_TRUE(hints->HasSpriteName(System::String::New(literal))) << literal;

    for (const char* name : {"Sprites/Game", "Sprites/Hints", "Sprites/Menu"})
    {
        SCOPED_TRACE(name);
        auto* collection =
            Nakri::Cast<PixSpriteCollectionData>(static_cast<MonoBehaviour*>(assets.Find(name))->GetInstance());
        // An empty collection would pass both loops below without checking anything.
        ASSERT_GT(collection->DefinitionCount(), 0);
        for (int32_t i = 0; i < collection->DefinitionCount(); ++i)
        {
            PixSpriteDefinition* definition = collection->DefinitionAt(i);
            SCOPED_TRACE(System::String::ToUtf8(definition->name));
            EXPECT_TRUE(definition->HasUsableGeometry());
            for (int32_t v = 0; v < 4; ++v)
            {
                const CorvaEngine::Vector2 uv = definition->vertexUvs->GetData()[v];
                // The texture coordinates are fractions of the page, so 0 to 1 on both axes means
                // the corner lies on it.
                EXPECT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f);
            }
        }
        // One sprite is switched through all the names, which covers the lookup by name as well as
        // the change from one definition to the next.
        PixSprite* sprite = NewSprite(collection);
        for (int32_t i = 0; i < collection->DefinitionCount(); ++i)
            EXPECT_TRUE(sprite->SetSprite(collection->DefinitionAt(i)->name));
    }
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // A second build draws the same atlases.
    BuildObjects again;
    ContentAssets second;
    ASSERT_TRUE(BuildShaders(ContentFolder(), again, second, errors) &&
                BuildSprites(ContentFolder(), again, second, errors));
    // The loop indexes both lists with the same i, so their lengths must agree first.
    ASSERT_EQ(assets.GetEntries().size(), second.GetEntries().size());
    for (size_t i = 0; i < assets.GetEntries().size(); ++i)
    {
        EXPECT_EQ(assets.GetEntries()[i].name, second.GetEntries()[i].name);
        // The cast gives null for shaders, materials and collections. For those only the name and
        // its place in the order are compared.
        if (auto* texture = dynamic_cast<Texture2D*>(assets.GetEntries()[i].object))
        {
            auto* other = dynamic_cast<Texture2D*>(second.GetEntries()[i].object);
            ASSERT_NE(nullptr, other);
            // Four bytes a texel: a 64 x 16 page would compare 4096 bytes.
            const size_t size = size_t(texture->GetDataWidth()) * size_t(texture->GetDataHeight()) * 4;
            EXPECT_EQ(
                0, std::memcmp(texture->GetTextureData()->GetDataPtr(), other->GetTextureData()->GetDataPtr(), size));
        }
    }
    // The fixture's destructor clears only its own list, so the objects of the second build are
    // destroyed here.
    again.DestroyAll();
    std::error_code ignored;
    fs::remove_all(dump, ignored);
}
} // namespace
} // namespace SpriteToolkitTests
