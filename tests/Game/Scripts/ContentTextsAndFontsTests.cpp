// The game's texts and fonts as the data builder makes them from Content/:
// the table of every key in ten languages, the bitmap fonts with a glyph for
// every character of their languages' texts, and both read back through the
// engine's resources as the player loads them.
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Material.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BitmapFontBuilder.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "tools/DataBuilder/TextTableBuilder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
// Code points of UTF-8 text (the content is checked to be UTF-8 by the
// builder; a malformed byte here reads as itself).
std::vector<int32_t> CodePoints(const std::string& text)
{
    // Each UTF-16 unit is widened to one int32_t, so a character up to U+FFFF gives one entry
    // equal to its code point, the same form in which LookUpGlyph takes its code.
    std::u16string units = Units(S(text.c_str()));
    return std::vector<int32_t>(units.begin(), units.end());
}

// Counts matches that do not overlap, since the search goes on behind the end of each match: "{0}
// of {1}" holds "{0}" once. The piece must not be empty, because the search would then never move
// on.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// The position of a language in TextLanguages(), which is also the index of its text in
// ContentText::texts. An unknown code fails the test but does not stop it: the caller goes on with
// index 0.
size_t LanguageIndex(const char* code)
{
    const std::vector<TextLanguage>& languages = TextLanguages();
    for (size_t i = 0; i < languages.size(); ++i)
        if (std::string(code) == languages[i].code)
            return i;
    ADD_FAILURE() << "no language " << code;
    return 0;
}

// Returns the first text with this key, or null. The pointer leads into the caller's vector, so it
// holds only as long as that vector is neither changed nor destroyed.
const ContentText* FindText(const std::vector<ContentText>& texts, const std::string& key)
{
    for (const ContentText& text : texts)
        if (text.key == key)
            return &text;
    return nullptr;
}

// What the tests share: made creates the objects and destroys them together, assets finds them by
// name, and the helpers go from a name to an object through assets. After made.DestroyAll() the
// pointers found through assets must not be used any more.
class ContentTextsTest : public EchoSceneTest
{
protected:
    ~ContentTextsTest() override
    {
        // The table and the language are static state of Localization that outlives a test, so
        // both are put back for the next one. The table is let go before the objects are
        // destroyed.
        Game::Localization::set_Table(nullptr);
        Game::Localization::SetLanguage(Game::SystemLanguages::kEnglish);
        made.DestroyAll();
    }

    // The shader the fonts draw with, as the content build registers it.
    Shader& RegisterFontShader()
    {
        Shader* shader = made.New<Shader>();
        shader->SetName("Game/Text");
        EXPECT_TRUE(assets.Add(GameLiterals::FontShaderAsset, *shader));
        return *shader;
    }

    // Finds a built font by its recipe's name, such as "Latin". The result is the managed script
    // instance on the font's prefab, not a native object, and it is null when the prefab or the
    // component is missing.
    PixToolkit::PixFontData* FontOf(const std::string& name)
    {
        // dynamic_cast of a null pointer gives null, so a name that was never registered and an
        // asset of another type both end in the same early return.
        auto* prefab = dynamic_cast<GameObject*>(assets.Find(GameLiterals::FontAssetPrefix + name));
        if (prefab == nullptr)
            return nullptr;
        // The font data is a script, so every MonoBehaviour of the prefab is asked for its managed
        // instance, and the first that casts to PixFontData is taken. Other components are passed
        // over.
        for (int i = 0; i < prefab->GetComponentCount(); ++i)
            if (auto* behaviour = dynamic_cast<MonoBehaviour*>(&prefab->GetComponentAtIndex(i)))
                if (auto* font = Nakri::TryCast<PixToolkit::PixFontData>(behaviour->GetInstance()))
                    return font;
        return nullptr;
    }

    // One resources file with the table, the shader and the named fonts, as
    // the player finds them; the resources by their lower-case paths.
    std::vector<uint8_t> WriteResources(Shader& shader, const std::vector<std::string>& fonts,
                                        std::vector<PackedLevels::Resource>& named,
                                        std::vector<PackedLevels::Resource>& all)
    {
        // The objects get ascending local identifiers in the order in which they are written.
        // named receives the entries that have a resource path, all receives every entry. An empty
        // result means that an asset was missing or could not be written, so callers assert that
        // the file is not empty.
        SerializedFileWriter writer;
        FileObjects objects(writer);
        ScriptObjectWriter scripts(writer);
        // Each entry is pushed with the current value of next before the write call raises it, so
        // the entry and the object in the file carry the same identifier. The script gets 1, the
        // table 2 and the shader 3; the first font's texture gets 4, its material 5, and its
        // prefab is entered as 6.
        int64_t next = 1;
        auto* table = dynamic_cast<MonoBehaviour*>(assets.Find(GameLiterals::TextTableAsset));
        // The table only knows its script by instance ID, so the script object is looked up in the
        // object table. A missing table gives a null script too, and one check covers both.
        Object* script = table != nullptr ? GetObjectTable()->Find(table->GetScriptInstanceID()) : nullptr;
        if (script == nullptr)
            return {};
        all.push_back({"", script->GetInstanceID(), next});
        scripts.AddScript(*static_cast<MonoScript*>(script), next++);
        // The table is loaded by path, so it goes into named as well as into all; the script
        // before it has no path and goes into all alone.
        named.push_back({"localization/texts", table->GetInstanceID(), next});
        all.push_back(named.back());
        if (!scripts.AddScriptComponent(*table, next++))
            return {};
        all.push_back({"", shader.GetInstanceID(), next});
        writer.AddObject(shader, next++);
        for (const std::string& name : fonts)
        {
            for (Object* object : {assets.Find(GameLiterals::FontTextureAssetPrefix + name),
                                   assets.Find(GameLiterals::FontMaterialAssetPrefix + name)})
            {
                // The entries pushed so far stay in named and all after a failure, so the lists
                // are of use only together with a file that is not empty.
                if (object == nullptr)
                    return {};
                all.push_back({"", object->GetInstanceID(), next});
                writer.AddObject(*object, next++);
            }
            auto* prefab = dynamic_cast<GameObject*>(assets.Find(GameLiterals::FontAssetPrefix + name));
            if (prefab == nullptr)
                return {};
            // The recipe's name becomes the path the font is loaded by: "Russian" gives
            // "fonts/Russianfont", in lower case "fonts/russianfont".
            std::string path = "fonts/" + name + "font";
            std::transform(path.begin(), path.end(), path.begin(), [](char c) { return char(std::tolower(c)); });
            named.push_back({path, prefab->GetInstanceID(), next});
            if (!objects.AddWithComponents(*prefab, next))
                return {};
        }
        // The prefabs' objects were numbered inside AddWithComponents, so their pairs of instance
        // ID and local identifier are collected from there once all fonts are written.
        for (const auto& [instanceID, localIdentifier] : objects.GetAdded())
            all.push_back({"", instanceID, localIdentifier});
        std::vector<uint8_t> file;
        // A failed write gives an empty vector as well, so callers have one sign of failure to
        // check.
        return writer.WriteToMemory(file) ? file : std::vector<uint8_t>();
    }

    // Creates the shader here and is handed to the builders for the objects they make.
    BuildObjects made;
    ContentAssets assets;
    // Gathers the errors of builds and reads that are expected to succeed; the tests of refused
    // content use a list of their own for each case.
    std::vector<std::string> errors;
};

// Checks the content itself rather than the code: a new key without all of its translations fails
// here, with its key and language code in the message.
TEST_F(ContentTextsTest, EveryKeyHasANonEmptyTextInEachOfTheTenLanguages)
{
    std::vector<ContentText> texts;
    ASSERT_TRUE(ReadContentTexts(ContentFolder(), texts, errors));
    EXPECT_EQ(errors, std::vector<std::string>());
    ASSERT_EQ(TextLanguages().size(), 10u);
    for (const ContentText& text : texts)
    {
        // Stops before the loop below, which uses one index for both the texts and
        // TextLanguages(); with different lengths the message could read past the end.
        ASSERT_EQ(text.texts.size(), 10u) << text.key;
        for (size_t l = 0; l < text.texts.size(); ++l)
            EXPECT_FALSE(text.texts[l].empty()) << text.key << " " << TextLanguages()[l].code;
    }
    // The keys that the game's code and scenes look up.
    for (const char* key : {GameLiterals::PickupMessageKey, GameLiterals::CollectibleTextKey,
                            GameLiterals::BuildNoticeKey, GameLiterals::EndingMessageKey})
        EXPECT_NE(FindText(texts, key), nullptr) << key;
    // The collectible message keeps both of its placeholders in every language.
    const ContentText* collectible = FindText(texts, GameLiterals::CollectibleTextKey);
    ASSERT_NE(collectible, nullptr);
    // Exactly one of each placeholder is asked for, so a translation that drops "{1}" fails, and
    // so does one that repeats "{0}". Their order in the sentence is free.
    for (size_t l = 0; l < collectible->texts.size(); ++l)
        for (const char* placeholder : {"{0}", "{1}"})
            EXPECT_EQ(Count(collectible->texts[l], placeholder), 1u)
                << TextLanguages()[l].code << ": " << collectible->texts[l];
    // The ending level's message is a key like the others, in every language.
    const ContentText* ending = FindText(texts, GameLiterals::EndingMessageKey);
    ASSERT_NE(ending, nullptr);
    // The two texts must differ, so an English message merely copied into the German column is
    // noticed.
    EXPECT_NE(ending->texts[LanguageIndex("de")], ending->texts[LanguageIndex("en")]);
}

TEST_F(ContentTextsTest, EveryTextKeyOfTheLevelListIsInTheTable)
{
    // The list is optional content: without it the test is reported as skipped, not as passed.
    const std::filesystem::path list = std::filesystem::path(ContentFolder()) / "Levels" / "LevelList.json";
    if (!std::filesystem::exists(list))
        GTEST_SKIP() << "no level list in the content yet";
    std::vector<ContentText> texts;
    ASSERT_TRUE(ReadContentTexts(ContentFolder(), texts, errors));
    std::vector<std::string> keys;
    // An ASSERT inside the lambda only leaves the lambda, not the test. The checks after it still
    // run, with the keys gathered up to then.
    Guarded(
        [&]
        {
            // The list is read with the game's own JSON reader, so the test sees the dictionaries,
            // lists and strings that the game's scripts would get from it.
            auto* root = Nakri::TryCast<Game::JsonDictionary>(Game::JsonReader::Parse(S(ReadFileBytes(list).c_str())));
            ASSERT_NE(root, nullptr);
            System::Object* levels = nullptr;
            root->TryGetValue(S("levels"), &levels);
            auto* entries = Nakri::TryCast<Game::JsonList>(levels);
            ASSERT_NE(entries, nullptr);
            for (int32_t i = 0; i < entries->Count(); ++i)
            {
                auto* level = Nakri::TryCast<Game::JsonDictionary>((*entries)[i]);
                ASSERT_NE(level, nullptr);
                System::Object* value = nullptr;
                // A level without a "nameKey", or with one that is no string, adds no key here and
                // is no failure.
                if (level->TryGetValue(S("nameKey"), &value) && Nakri::TryCast<System::String>(value) != nullptr)
                    keys.push_back(Utf8(static_cast<System::String*>(value)));
                // The level scripts' own text keys, set from the list.
                System::Object* fields = nullptr;
                auto* set =
                    level->TryGetValue(S("fields"), &fields) ? Nakri::TryCast<Game::JsonDictionary>(fields) : nullptr;
                // One pair is reused for all entries. It is read only when GetEntry succeeds:
                // otherwise the name is empty, fails the length check below, and the value left
                // from an earlier entry is never looked at.
                System::Collections::Generic::KeyValuePair<System::String*, System::Object*> field{};
                for (int32_t f = 0; set != nullptr && f < set->EntryCount(); ++f)
                {
                    // A field counts as a text key when its name ends in "Key" and has something
                    // before it: "hintKey" has 7 characters and is compared from position 4, so it
                    // matches, while a field called just "Key" does not.
                    const std::string name = set->GetEntry(f, &field) ? Utf8(field.key) : std::string();
                    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Key") == 0 &&
                        Nakri::TryCast<System::String>(field.value) != nullptr)
                        keys.push_back(Utf8(static_cast<System::String*>(field.value)));
                }
            }
        });
    // Without this check a list from which no key was read would pass, because the loop below
    // would have nothing to look up.
    EXPECT_FALSE(keys.empty());
    for (const std::string& key : keys)
        EXPECT_NE(FindText(texts, key), nullptr) << "the level list's key \"" << key << "\" has no texts";
}

// Each case breaks one rule of a table and expects the exact message, which gives the file, the
// entry counted from 0 and, in some messages, the key.
TEST_F(ContentTextsTest, ARefusedTableNamesTheFileTheEntryAndTheReasonAndRegistersNothing)
{
    // The entries of every language but "zh", without braces, so that each case can leave out,
    // empty or spoil the "zh" text itself and everything else stays valid.
    const std::string ten = R"("en":"a","fr":"a","de":"a","it":"a","pt":"a","es":"a","ru":"a","ja":"a","ko":"a")";
    struct Case
    {
        const char* what;
        std::string table;
        std::string error;
    };
    // In the case of the taken key the message blames text 1: the first use of a key stands, and
    // the later one is the error.
    const std::vector<Case> cases = {
        {"no JSON object", "[1, 2]", "Texts/Texts.json: no JSON object"},
        {"no list", R"({"texts": 3})", "Texts/Texts.json: texts: expected a list"},
        {"a language missing", R"({"texts":[{"key":"k",)" + ten + "}]}",
         "Texts/Texts.json: text 0 (k): no \"zh\" text"},
        {"an empty text", R"({"texts":[{"key":"k",)" + ten + R"(,"zh":""}]})",
         "Texts/Texts.json: text 0 (k): \"zh\" is empty"},
        {"a text that is a number", R"({"texts":[{"key":"k",)" + ten + R"(,"zh":5}]})",
         "Texts/Texts.json: text 0 (k): \"zh\" is no text"},
        {"a misspelt language", R"({"texts":[{"key":"k",)" + ten + R"(,"zh":"a","cn":"a"}]})",
         "Texts/Texts.json: text 0: \"cn\" is neither the key nor a language of the game"},
        {"no key", R"({"texts":[{)" + ten + R"(,"zh":"a"}]})", "Texts/Texts.json: text 0: no \"key\" text"},
        {"a key taken", R"({"texts":[{"key":"k",)" + ten + R"(,"zh":"a"},{"key":"k",)" + ten + R"(,"zh":"b"}]})",
         "Texts/Texts.json: text 1: the key \"k\" is taken by an earlier text"},
        {"an entry that is no object", R"({"texts":["k"]})", "Texts/Texts.json: text 0: expected an object"},
    };
    for (const Case& c : cases)
    {
        // A fresh folder for each case, so no table of an earlier case can be read by mistake.
        const std::filesystem::path content = NewTemporaryFolder();
        std::filesystem::create_directories(content / "Texts");
        WriteFileBytes(content / kTextsFile, c.table);
        std::vector<std::string> found;
        EXPECT_FALSE(BuildTexts(content.string(), made, assets, found)) << c.what;
        // The expected message only has to be among those found, since one broken table may give
        // several. On failure the number of messages and the first of them are shown.
        EXPECT_NE(std::find(found.begin(), found.end(), c.error), found.end())
            << c.what << ": " << found.size() << (found.empty() ? "" : found[0]);
        // assets is shared by all cases, so finding it empty after each one shows that none of the
        // refused tables has registered anything.
        EXPECT_TRUE(assets.GetEntries().empty()) << c.what;
    }
    // A folder without a Texts directory at all: here the whole list is compared, so the
    // unreadable file must be the only complaint.
    std::vector<std::string> found;
    EXPECT_FALSE(BuildTexts(NewTemporaryFolder().string(), made, assets, found));
    EXPECT_EQ(found, std::vector<std::string>{"Texts/Texts.json: cannot be read"});
}

// Joins three sources: the recipes say which font serves a language, the texts say which
// characters it needs, and the built fonts say which glyphs they have.
TEST_F(ContentTextsTest, EveryCharacterOfEveryTextHasAGlyphInItsLanguagesFont)
{
    RegisterFontShader();
    const std::filesystem::path images = NewTemporaryFolder();
    const bool built = BuildFontsWithImages(ContentFolder(), made, assets, errors, images.string());
    // The errors are compared before the result is asserted, so that a failed build shows its
    // messages and not just false.
    EXPECT_EQ(errors, std::vector<std::string>());
    ASSERT_TRUE(built);
    std::vector<FontRecipe> recipes;
    std::vector<ContentText> texts;
    ASSERT_TRUE(ReadFontRecipes(ContentFolder(), recipes, errors));
    ASSERT_TRUE(ReadContentTexts(ContentFolder(), texts, errors));

    // Language code to font name. Several languages may share a font, so the map is filled from
    // each recipe's language list.
    std::map<std::string, std::string> fontOfLanguage;
    for (const FontRecipe& recipe : recipes)
    {
        PixToolkit::PixFontData* font = FontOf(recipe.name);
        ASSERT_NE(font, nullptr) << recipe.name;
        EXPECT_TRUE(std::filesystem::exists(images / (recipe.name + ".png"))) << recipe.name;
        for (const std::string& language : recipe.languages)
            fontOfLanguage[language] = recipe.name;
        // A character no text uses draws the fallback glyph, which exists.
        int32_t resolved = -1;
        // A lookup of a missing character still returns a glyph. It is the resolved code that
        // tells the fallback, 0, from a real hit.
        Guarded([&] { EXPECT_NE(font->LookUpGlyph(0x2603, &resolved), nullptr); });
        EXPECT_EQ(resolved, 0);
        EXPECT_GT(font->lineHeight, 0.0f);
    }
    // Must hold before the loops below: operator[] on a language without a font would insert an
    // empty name, FontOf would return null for it, and the lookup would go through that null.
    ASSERT_EQ(fontOfLanguage.size(), 10u);
    size_t checked = 0;
    for (const ContentText& text : texts)
        for (size_t l = 0; l < TextLanguages().size(); ++l)
        {
            PixToolkit::PixFontData* font = FontOf(fontOfLanguage[TextLanguages()[l].code]);
            for (int32_t code : CodePoints(text.texts[l]))
            {
                int32_t resolved = -1;
                PixToolkit::PixFontChar* glyph = nullptr;
                // Comparing the resolved code with the one asked for is the real test, because a
                // glyph that is not null could also be the fallback.
                Guarded([&] { glyph = font->LookUpGlyph(code, &resolved); });
                EXPECT_TRUE(glyph != nullptr && resolved == code)
                    << text.key << " " << TextLanguages()[l].code << ": no glyph for " << code;
                ++checked;
            }
        }
    // Guards against passing without having looked at a single character.
    EXPECT_GT(checked, 0u);
    // The fonts of the languages with a font of their own are where the game
    // loads them.
    const std::map<std::string, const char*> paths = {{"ru", Game::Localization::kRussianFontPath},
                                                      {"ja", Game::Localization::kJapaneseFontPath},
                                                      {"ko", Game::Localization::kKoreanFontPath},
                                                      {"zh", Game::Localization::kChineseFontPath}};
    // Only these four languages have a path of their own to check. The entry is found by its asset
    // name, and its resource path must be the constant that Localization declares.
    for (const auto& [language, path] : paths)
    {
        const std::string name = GameLiterals::FontAssetPrefix + fontOfLanguage[language];
        const auto& entries = assets.GetEntries();
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const ContentAssets::Entry& e) { return e.name == name; });
        ASSERT_NE(entry, entries.end()) << name;
        EXPECT_EQ(entry->resourcePath, path);
    }
}

// A small content folder with one text and two fonts. The font of the other languages stays valid
// while the "zh" font changes from case to case, so each message can be traced to one cause.
TEST_F(ContentTextsTest, AGlyphOfTheLanguageThatNoFaceHasIsRefusedWithItsText)
{
    RegisterFontShader();
    const std::filesystem::path content = NewTemporaryFolder();
    std::filesystem::create_directories(content / "Texts");
    std::filesystem::create_directories(content / "Fonts");
    // The "zh" text is the one character U+58F0 and every other text is "a", so only the "zh" font
    // can lack a glyph.
    WriteFileBytes(content / kTextsFile, R"({"texts":[{"key":"k","en":"a","fr":"a","de":"a","it":"a","pt":"a",)"
                                         R"("es":"a","ru":"a","ja":"a","ko":"a","zh":"声"}]})");
    // Written first in each Fonts.json, so this is font 0 and the font under test is font 1 in the
    // messages.
    const std::string others = R"({"name":"Rest","languages":["en","fr","de","it","pt","es","ru","ja","ko"],)"
                               R"("faces":["truetype/dejavu/DejaVuSans.ttf"],"size":16})";
    struct Case
    {
        const char* what;
        std::string zh;
        std::string error;
    };
    // The last case gives the second font the language "xx", which leaves "zh" with no font at
    // all. Its message therefore names the language and no font number.
    const std::vector<Case> cases = {
        {"no face has the glyph",
         R"({"name":"Zh","languages":["zh"],"faces":["truetype/dejavu/DejaVuSans.ttf"],"size":16})",
         "Fonts/Fonts.json: font 1 (Zh): no face has a glyph for U+58F0 (used by the \"zh\" text of \"k\")"},
        {"a face outside the font folder",
         R"({"name":"Zh","languages":["zh"],"faces":["../../../etc/passwd"],"size":16})",
         "Fonts/Fonts.json: font 1 (Zh): the face \"../../../etc/passwd\" is no path inside the system font folder"},
        {"a face not installed", R"({"name":"Zh","languages":["zh"],"faces":["none/None.ttf"],"size":16})",
         "Fonts/Fonts.json: font 1 (Zh): the face \"none/None.ttf\" (0) cannot be opened (is its font package "
         "installed?)"},
        {"a face number the collection lacks",
         R"({"name":"Zh","languages":["zh"],"faces":[{"file":"truetype/dejavu/DejaVuSans.ttf","index":3}],"size":16})",
         "Fonts/Fonts.json: font 1 (Zh): the face \"truetype/dejavu/DejaVuSans.ttf\" (3) cannot be opened (is its "
         "font package installed?)"},
        {"a size too large",
         R"({"name":"Zh","languages":["zh"],"faces":["truetype/dejavu/DejaVuSans.ttf"],"size":500})",
         "Fonts/Fonts.json: font 1 (Zh): \"size\" must be a whole number of pixels from 6 to 128"},
        {"a language twice",
         R"({"name":"Zh","languages":["zh","en"],"faces":["truetype/dejavu/DejaVuSans.ttf"],"size":16})",
         "Fonts/Fonts.json: font 1 (Zh): the language \"en\" has an earlier font"},
        {"a misspelt field",
         R"({"name":"Zh","languages":["zh"],"faces":["truetype/dejavu/DejaVuSans.ttf"],"size":16,"sise":8})",
         "Fonts/Fonts.json: font 1 (Zh): \"sise\" is no field of a font"},
        {"no font for a language",
         R"({"name":"Zh","languages":["xx"],"faces":["truetype/dejavu/DejaVuSans.ttf"],"size":16})",
         "Fonts/Fonts.json: no font has the language \"zh\""},
    };
    for (const Case& c : cases)
    {
        WriteFileBytes(content / kFontsFile, R"({"fonts":[)" + others + "," + c.zh + "]}");
        std::vector<std::string> found;
        // Every case starts with assets that hold the shader alone, so nothing registered for one
        // case can influence the next. The shader object itself is shared.
        ContentAssets none;
        none.Add(GameLiterals::FontShaderAsset, *assets.Find(GameLiterals::FontShaderAsset));
        EXPECT_FALSE(BuildFonts(content.string(), made, none, found)) << c.what;
        EXPECT_NE(std::find(found.begin(), found.end(), c.error), found.end())
            << c.what << ": " << (found.empty() ? "" : found[0]);
    }
}

// A round trip: build the content, write it into one resources file, destroy the built objects,
// mount the file, and read the texts and a font through the game's own Localization.
TEST_F(ContentTextsTest, TheBuiltTableAndAFontLoadBackThroughTheResources)
{
    Shader& shader = RegisterFontShader();
    const bool built =
        BuildTexts(ContentFolder(), made, assets, errors) && BuildFonts(ContentFolder(), made, assets, errors);
    ASSERT_EQ(errors, std::vector<std::string>());
    ASSERT_TRUE(built);

    std::vector<PackedLevels::Resource> named, all;
    // Only the Russian font is written, which is enough, as the checks below use no language but
    // English and Russian.
    std::vector<uint8_t> file = WriteResources(shader, {"Russian"}, named, all);
    ASSERT_FALSE(file.empty());
    // What is read below comes from the file, not from the builder's objects.
    made.DestroyAll();
    LevelDataFolder folder;
    // named gives the paths that can be loaded, and all ties every object in the file to its
    // instance ID, so that references between the objects can be resolved.
    folder.Mount(NewTemporaryFolder() / "Data", file, named, all);

    // Clears any table set before, so that get_Table has to load it from the mounted file.
    Game::Localization::set_Table(nullptr);
    Guarded(
        [&]
        {
            Game::LocalizationTable* loaded = Game::Localization::get_Table();
            ASSERT_NE(loaded, nullptr);
            // A lower bound and not the exact number, so that texts can be added without touching
            // this test.
            EXPECT_GT(loaded->get_KeyCount(), 60);
            Game::Localization::SetLanguage(Game::SystemLanguages::kEnglish);
            EXPECT_EQ(Utf8(Game::Localization::Get(S("menu.back"))), "Back");
            // English has no font of its own, and a null font is the expected answer. Russian has
            // one, and it must load below.
            EXPECT_EQ(Game::Localization::get_Font(), nullptr);
            Game::Localization::SetLanguage(Game::SystemLanguages::kRussian);
            EXPECT_EQ(Utf8(Game::Localization::Get(S("menu.back"))), "Назад");
            EXPECT_EQ(Utf8(Game::Localization::Get(S(GameLiterals::PickupMessageKey))), "Ты нашёл камни.");
            auto* font = Nakri::TryCast<PixToolkit::PixFontData>(Game::Localization::get_Font());
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(Game::Localization::get_FontScale(), 1.0f);
            // The glyph map survived the file.
            int32_t resolved = -1;
            // The letter is outside ASCII and occurs in the pickup message above, so the font must
            // have its own glyph for it; the resolved code shows that it is not the fallback.
            PixToolkit::PixFontChar* glyph = font->LookUpGlyph(u'ё', &resolved);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(resolved, int32_t(u'ё'));
            EXPECT_GT(glyph->advance, 0.0f);
            EXPECT_GT(glyph->uvBottomRight.x, glyph->uvTopLeft.x);
            // V grows upwards in the texture, so the top left corner has the larger y.
            EXPECT_LT(glyph->uvBottomRight.y, glyph->uvTopLeft.y);
            ASSERT_TRUE(font->material);
            // The font refers to the managed material. Its native object is needed to reach the
            // saved properties, and through "_MainTex" the atlas texture.
            auto* material = static_cast<Material*>(GetCachedNativePointer(font->material.Get()));
            ASSERT_NE(material, nullptr);
            FastPropertyName mainTexture;
            mainTexture.Init("_MainTex");
            auto* atlas =
                dynamic_cast<Texture2D*>(material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture.operator->());
            ASSERT_NE(atlas, nullptr);
            EXPECT_GT(atlas->GetDataWidth(), 0);
        });
    EXPECT_EQ(Errors(), std::vector<std::string>());
}
// Compares the glyphs' rectangles with the texels of the atlas, because an atlas stored upside
// down would still have valid sizes and UVs and pass the other tests.
TEST_F(ContentTextsTest, GlyphsSitOnTheBaselineAndTheirUvsFrameTheirTexelsTheRightWayUp)
{
    RegisterFontShader();
    const bool built = BuildFonts(ContentFolder(), made, assets, errors);
    ASSERT_EQ(errors, std::vector<std::string>());
    ASSERT_TRUE(built);
    PixToolkit::PixFontData* font = FontOf("Latin");
    auto* atlas = dynamic_cast<Texture2D*>(assets.Find(std::string(GameLiterals::FontTextureAssetPrefix) + "Latin"));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(atlas, nullptr);
    const int32_t width = atlas->GetDataWidth(), height = atlas->GetDataHeight();
    // The texels are read as four bytes each with alpha last, and row 0 is the bottom row.
    const uint8_t* texels = atlas->GetTextureData()->GetDataPtr();
    // Opaque texels of one atlas row (counted from the bottom) under a glyph.
    auto opaque = [&](const PixToolkit::PixFontChar* glyph, int32_t row)
    {
        // Columns run from the left edge up to but not including the right edge. In an atlas 256
        // wide, the alpha of column 5 in row 2 is at byte (2 * 256 + 5) * 4 + 3 = 2071. A texel
        // counts as opaque above 128.
        int32_t count = 0;
        for (int32_t x = int32_t(std::lround(glyph->uvTopLeft.x * width));
             x < int32_t(std::lround(glyph->uvBottomRight.x * width)); ++x)
            count += texels[(size_t(row) * width + x) * 4 + 3] > 128 ? 1 : 0;
        return count;
    };
    PixToolkit::PixFontChar *t = nullptr, *g = nullptr, *x = nullptr;
    Guarded(
        [&]
        {
            t = font->LookUpGlyph('T', nullptr);
            g = font->LookUpGlyph('g', nullptr);
            x = font->LookUpGlyph('x', nullptr);
        });
    ASSERT_TRUE(t != nullptr && g != nullptr && x != nullptr);
    // The T's bar is its top row, its stem alone its bottom row.
    const int32_t top = int32_t(std::lround(t->uvTopLeft.y * height)) - 1;
    // The UVs name edges between texels, so the top row is one below the upper edge and the bottom
    // row starts at the lower edge. In an atlas 256 high, edges at 0.5 and 0.4375 give rows 127
    // and 112, which are 16 rows.
    const int32_t bottom = int32_t(std::lround(t->uvBottomRight.y * height));
    ASSERT_GT(top, bottom);
    // The bar must have more than three times the opaque texels of the stem. Upside down the two
    // counts would change places and the check would fail.
    EXPECT_GT(opaque(t, top), 3 * opaque(t, bottom)) << "the T stands on its head";
    // Letters without descenders end on one baseline, g goes below it, and
    // a capital is taller than a small letter.
    EXPECT_FLOAT_EQ(t->posBottomRight.y, x->posBottomRight.y);
    // Positions grow upwards too, so the descender of the g reaches a smaller y than the baseline.
    EXPECT_LT(g->posBottomRight.y, x->posBottomRight.y);
    EXPECT_GT(t->posTopLeft.y, x->posTopLeft.y);
    // The line's box holds every glyph of the text.
    EXPECT_LE(t->posTopLeft.y, font->lineHeight);
    // The line's box runs from 0 at the bottom to lineHeight at the top, so even the descender
    // must not go below 0.
    EXPECT_GE(g->posBottomRight.y, 0.0f);
    // One unit of height is one texel row: the quad is as high as the number of rows its UVs
    // frame, both end rows included.
    EXPECT_EQ(t->posTopLeft.y - t->posBottomRight.y, float(top - bottom + 1));
}

// Builds everything twice from nothing and compares the results, so output that depends on
// addresses, on hash order or on objects left from the first build is noticed.
TEST_F(ContentTextsTest, TwoBuildsOfTheTextsAndFontsAreByteIdentical)
{
    std::vector<uint8_t> files[2];
    for (std::vector<uint8_t>& file : files)
    {
        Shader& shader = RegisterFontShader();
        const std::filesystem::path images = NewTemporaryFolder();
        const bool built = BuildTexts(ContentFolder(), made, assets, errors) &&
                           BuildFontsWithImages(ContentFolder(), made, assets, errors, images.string());
        ASSERT_EQ(errors, std::vector<std::string>());
        ASSERT_TRUE(built);
        std::vector<PackedLevels::Resource> named, all;
        // The local identifiers start again at 1 in every call, so the order of the names here is
        // part of the bytes compared and must be the same in both rounds.
        file = WriteResources(shader, {"Latin", "Russian", "Japanese", "Korean", "Chinese"}, named, all);
        ASSERT_FALSE(file.empty());
        for (const char* name : {"Latin", "Russian", "Japanese", "Korean", "Chinese"})
        {
            // The font images are appended to the resources file, so a single comparison at the
            // end covers both.
            const std::string png = ReadFileBytes(images / (std::string(name) + ".png"));
            file.insert(file.end(), png.begin(), png.end());
        }
        // The second round must start with nothing from the first. assets is replaced as well,
        // because its entries still refer to the objects just destroyed.
        made.DestroyAll();
        assets = ContentAssets();
    }
    EXPECT_TRUE(files[0] == files[1]);
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
// A text mesh of a built scene that shows translated texts: the keys it
// shows, its scale and its line width (the toolkit's wrap width).
struct TranslatedMesh
{
    std::string where;
    // The mesh's own key, if it has one, followed by the keys that scripts give it. A key may
    // occur twice, which only measures it again.
    std::vector<std::string> keys;
    float scale = 1.0f;
    bool wrap = false;
    // 0 stands for a scene that gives no width, which the test below reports as a failure.
    int32_t lineWidth = 0;
    // The limit that is assumed when the scene names none.
    int32_t maxCharacters = 16;
};

// The meshes the game's scripts give translated texts (by the keys' first
// part), beside those that translate their own key.
struct ScriptFedMesh
{
    // scene is the scene file's name without its extension, and path is the object's parent path,
    // a slash and its name. Both must match exactly, so renaming an object in a scene means
    // changing this table too.
    const char* scene;
    const char* path;
    // Matched against the start of a key: "level." takes in every key that begins so, while a full
    // key such as "pickup_stones" also takes in longer keys that begin with it.
    std::vector<std::string> prefixes;
};
const ScriptFedMesh kScriptFedMeshes[] = {
    {"GameScene", "UICamera/Message", {"tutorial.", "message.", "pickup_stones"}},
    {"GameScene", "UICamera/TitleCardPlane/TitleCard/Line", {"level."}},
    {"GameScene", "UICamera/Hud/Subtitle", {"level."}},
    {"StartScene", "UICamera/Intro/Start", {"title.start"}},
};

// What the UI shows across at 1024x768 (a unit a pixel), less a margin.
constexpr float kScreenLineWidth = 960.0f;
// Added to a mesh's line width when a text's measured width is checked, since that measure
// includes the space behind the last glyph.
constexpr float kTrailingAdvance = 4.0f;
// Line feeds the wrap adds do not count against a mesh's character limit.
constexpr int32_t kLineBreaksAllowed = 4;

// Reads the scene files directly as JSON, without loading a scene, and keeps each PixTextMesh that
// has at least one key. The order of the files is not fixed, so callers must not rely on the order
// of the meshes.
std::vector<TranslatedMesh> TranslatedMeshesOfTheScenes(const std::vector<ContentText>& texts)
{
    std::vector<TranslatedMesh> meshes;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(ContentFolder()) / "Scenes"))
    {
        const std::string scene = file.path().stem().string();
        rapidjson::Document document;
        document.Parse(ReadFileBytes(file.path()).c_str());
        // A file that cannot be parsed leaves a document that is no object, so broken JSON ends
        // here too. The failure is recorded and the other scenes are still read.
        if (!document.IsObject() || !document.HasMember("objects"))
        {
            ADD_FAILURE() << file.path() << " is no scene";
            continue;
        }
        for (const auto& object : document["objects"].GetArray())
        {
            // "parent" holds the whole path of the parent: "UICamera/Hud" and the name "Subtitle"
            // give "UICamera/Hud/Subtitle", while an object without a parent is just its name.
            const std::string parent = object.HasMember("parent") ? object["parent"].GetString() : "";
            const std::string path = (parent.empty() ? "" : parent + "/") + object["name"].GetString();
            if (!object.HasMember("components"))
                continue;
            for (const auto& component : object["components"].GetArray())
            {
                if (!component.HasMember("script") || std::string(component["script"].GetString()) != "PixTextMesh")
                    continue;
                const auto& data = component["fields"]["data"];
                TranslatedMesh mesh;
                mesh.where = scene + ": " + path;
                if (data.HasMember("localizationKey"))
                    mesh.keys.push_back(data["localizationKey"].GetString());
                // Every text whose key begins with one of the prefixes is added, so a new
                // "tutorial." text is measured in the message mesh without a change here.
                for (const ScriptFedMesh& fed : kScriptFedMeshes)
                    if (scene == fed.scene && path == fed.path)
                        for (const ContentText& text : texts)
                            for (const std::string& prefix : fed.prefixes)
                                if (text.key.compare(0, prefix.size(), prefix) == 0)
                                    mesh.keys.push_back(text.key);
                // A mesh without keys shows no translated text and is left out, so it needs no
                // line width.
                if (mesh.keys.empty())
                    continue;
                // Only the x component is read, and the test uses it for both axes; width is what
                // matters here.
                if (data.HasMember("scale"))
                    mesh.scale = data["scale"][0].GetFloat();
                mesh.wrap = data.HasMember("wrapText") && data["wrapText"].GetBool();
                mesh.lineWidth = data.HasMember("wrapWidth") ? data["wrapWidth"].GetInt() : 0;
                if (data.HasMember("maxCharacters"))
                    mesh.maxCharacters = data["maxCharacters"].GetInt();
                meshes.push_back(mesh);
            }
        }
    }
    return meshes;
}
} // namespace

// Each text mesh that shows a translated text keeps every one of them, in
// each of the ten languages with its language's font and scale, within its
// line width (wrapped where it wraps), and that width within the screen: a
// long German word once ran the first level's message off both edges. Its
// character limit holds each of them too.
TEST_F(ContentTextsTest, EveryTranslatedTextOfTheScenesFitsItsMeshsLineWidthInEveryLanguage)
{
    RegisterFontShader();
    const std::filesystem::path images = NewTemporaryFolder();
    ASSERT_TRUE(BuildFontsWithImages(ContentFolder(), made, assets, errors, images.string()));
    std::vector<FontRecipe> recipes;
    std::vector<ContentText> texts;
    ASSERT_TRUE(ReadFontRecipes(ContentFolder(), recipes, errors));
    ASSERT_TRUE(ReadContentTexts(ContentFolder(), texts, errors));
    // Each language is measured with the font its recipe gives it, found by name through FontOf.
    std::map<std::string, std::string> fontOfLanguage;
    for (const FontRecipe& recipe : recipes)
        for (const std::string& language : recipe.languages)
            fontOfLanguage[language] = recipe.name;
    // The game draws these languages' glyphs larger (Localization).
    const std::map<std::string, float> fontScale = {{"ja", 1.15f}, {"ko", 1.15f}, {"zh", 1.15f}};

    const std::vector<TranslatedMesh> meshes = TranslatedMeshesOfTheScenes(texts);
    // A change in the scenes' format that made the reader find next to nothing would otherwise
    // pass with little or nothing measured.
    ASSERT_GT(meshes.size(), 20u);
    // Shows that the table of meshes fed by scripts still matches the scene: the message mesh must
    // be found under its expected path.
    EXPECT_NE(std::find_if(meshes.begin(), meshes.end(),
                           [](const TranslatedMesh& m) { return m.where == "GameScene: UICamera/Message"; }),
              meshes.end());
    // One mesh measures everything, so each pass sets every property that affects the result; a
    // property left out would keep its value from the text before.
    auto* measured = Add<PixToolkit::PixTextMesh>(NewObject("Measured"));
    size_t checked = 0;
    for (const TranslatedMesh& mesh : meshes)
    {
        SCOPED_TRACE(mesh.where);
        EXPECT_GT(mesh.lineWidth, 0) << "no line width";
        EXPECT_LE(float(mesh.lineWidth), kScreenLineWidth) << "a line wider than the screen";
        for (const std::string& key : mesh.keys)
        {
            const ContentText* text = FindText(texts, key);
            // A scene that names a key missing from the table stops the test here, before the null
            // text is used.
            ASSERT_NE(text, nullptr) << key;
            for (size_t l = 0; l < TextLanguages().size(); ++l)
            {
                const std::string code = TextLanguages()[l].code;
                const auto scaled = fontScale.find(code);
                // The language's factor multiplies the scene's scale: a mesh of scale 2 is
                // measured at 2.3 in Japanese and at 2 in German.
                const float scale = mesh.scale * (scaled != fontScale.end() ? scaled->second : 1.0f);
                float widest = 0.0f;
                Guarded(
                    [&]
                    {
                        measured->set_font(FontOf(fontOfLanguage[code]));
                        measured->set_scale(CorvaEngine::Vector3(scale, scale, 1.0f));
                        // Far above the length of the texts, so the measuring mesh does not cut
                        // them short. The scene's own limit is compared separately below: a limit
                        // of 16 accepts up to 20 characters, the wrap's line feeds included.
                        measured->set_maxCharacters(4096);
                        measured->set_wrapText(mesh.wrap);
                        measured->set_wrapWidth(mesh.lineWidth);
                        // FormatText depends on the font, the scale and the wrap settings, so it
                        // comes after all the setters, and the string it returns is the one that
                        // is measured and counted.
                        System::String* shown = measured->FormatText(S(text->texts[l].c_str()));
                        widest = measured->GetMeshDimensionsForString(shown).x;
                        // The mesh's own limit holds the text (else it is
                        // raised at the start, with a warning).
                        EXPECT_LE(System::String::LengthOf(shown), mesh.maxCharacters + kLineBreaksAllowed)
                            << key << " in " << code << ": more characters than the mesh's limit";
                    });
                // The wrap keeps a line's ink within the width; the measure
                // counts the last glyph's whole advance, a few units more.
                EXPECT_LE(widest, float(mesh.lineWidth) + kTrailingAdvance) << key << " in " << code << ": " << text->texts[l];
                ++checked;
            }
        }
    }
    // Every key of a mesh is counted once for each of the ten languages, so more than 900 means at
    // least 91 pairs of mesh and key.
    EXPECT_GT(checked, 900u);
}
} // namespace GameScriptsTests
