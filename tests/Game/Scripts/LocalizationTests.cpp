/*
 * Checks the static Localization class and its table asset in a scene whose resource manager the
 * tests fill themselves, with font prefabs and tables stored under lower-case paths. A test sets a
 * language, looks up texts and compares the text, the font and the number of log entries. The
 * current table and language are static, so the fixture resets them around each of its tests. The
 * corpus test at the end runs without the fixture.
 */
#include "Game/Scripts/Data/Localization.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "fuzz/LocalizationTableExercise.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using Game::Localization;
using Game::LocalizationTable;
namespace Languages = Game::SystemLanguages;

class LocalizationTest : public EchoSceneTest
{
protected:
    LocalizationTest()
    {
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        // A table left by another test would hide the load on first use, so each test starts with
        // none.
        Guarded([] { Localization::set_Table(nullptr); });
    }
    ~LocalizationTest() override
    {
        // The static table is let go before the tables are destroyed below, and the language is
        // put back while the resource manager is still installed.
        Guarded(
            []
            {
                Localization::set_Table(nullptr);
                Localization::SetLanguage(Languages::kEnglish);
            });
        for (LocalizationTable* table : m_Tables)
            DestroyObjectChecked(GetCachedNativePointer(table));
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
    }

    // A font prefab at the path, with font data unless told otherwise.
    CorvaEngine::Component* AddFontPrefab(const char* path, bool withFontData = true)
    {
        CorvaEngine::GameObject* prefab = NewObject("Font");
        PixToolkit::PixFontData* data = withFontData ? Add<PixToolkit::PixFontData>(prefab) : nullptr;
        std::string key = path;
        // Paths are folded to lower case to match the container's keys. The cast matters because
        // tolower is undefined for negative char values.
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        resources->GetContainer().insert(
            {core::string(key.c_str()), PPtr<Object>(static_cast<GameObject*>(GetCachedNativePointer(prefab)))});
        return data;
    }

    // A table asset, as the resources hold them.
    LocalizationTable* NewTable()
    {
        LocalizationTable* table = nullptr;
        Guarded([&] { table = CorvaEngine::ScriptableObject::CreateInstance<LocalizationTable>(); });
        EXPECT_NE(table, nullptr);
        m_Tables.push_back(table);
        return table;
    }

    // The log entries of the scripts' warnings and errors since the last call.
    std::vector<std::string> Take(int32_t mode)
    {
        // Warnings and Errors share one cursor, so entries of other modes are passed over for good
        // as well. After one warning and one error, Warnings gives the warning and sets m_Seen to
        // 2, and an Errors call after it starts from there.
        std::vector<std::string> taken;
        for (size_t i = m_Seen; i < log.entries.size(); ++i)
            if ((log.entries[i].mode & mode) != 0)
                taken.push_back(log.entries[i].message);
        m_Seen = log.entries.size();
        return taken;
    }
    std::vector<std::string> Warnings() { return Take(kLogModeWarning); }
    std::vector<std::string> Errors() { return Take(kLogModeScriptingError | kLogModeError); }

    ResourceManager* resources = nullptr;

private:
    size_t m_Seen = 0;
    std::vector<LocalizationTable*> m_Tables;
};

TEST_F(LocalizationTest, TheSupportedLanguagesAreTheTenInTheirOrder)
{
    System::Collections::Generic::List<int32_t>* supported = Localization::get_SupportedLanguages();
    std::vector<int32_t> languages;
    for (int32_t i = 0; i < supported->Count(); ++i)
        languages.push_back((*supported)[i]);
    // The literal numbers pin both the order and the values of the enumeration; 10, 15 and 34 are
    // English, German and Spanish, as the round trip test below shows.
    EXPECT_EQ(languages, (std::vector<int32_t>{10, 14, 15, 21, 28, 34, 30, 22, 23, 6}));
}

TEST_F(LocalizationTest, EachSystemLanguageGetsItsLanguageFontAndScale)
{
    CorvaEngine::Component* chinese = AddFontPrefab(Localization::kChineseFontPath);
    CorvaEngine::Component* russian = AddFontPrefab(Localization::kRussianFontPath);
    CorvaEngine::Component* japanese = AddFontPrefab(Localization::kJapaneseFontPath);
    const struct Case
    {
        int32_t system;
        int32_t language;
        CorvaEngine::Component* font;
        float scale;
        bool warned;
    } cases[] = {
        {Languages::kChineseSimplified, Languages::kChinese, chinese, 1.15f, false},
        {Languages::kChineseTraditional, Languages::kChinese, chinese, 1.15f, false},
        {Languages::kChinese, Languages::kChinese, chinese, 1.15f, false},
        {Languages::kRussian, Languages::kRussian, russian, 1.0f, false},
        {Languages::kJapanese, Languages::kJapanese, japanese, 1.15f, false},
        {Languages::kFrench, Languages::kFrench, nullptr, 1.0f, false},
        {Languages::kEnglish, Languages::kEnglish, nullptr, 1.0f, false},
        // Serbo-Croatian and Unknown are not supported.
        {31, Languages::kEnglish, nullptr, 1.0f, true},
        {42, Languages::kEnglish, nullptr, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        // Each case starts from Chinese, with its own font and a scale of 1.15, so nothing can
        // pass on leftovers. For system 31 the second call must bring back English, the null font
        // and 1.0, with one warning.
        Guarded([&] { Localization::SetLanguage(Languages::kChinese); });
        Guarded([&] { Localization::SetLanguage(c.system); });
        EXPECT_EQ(Localization::get_Language(), c.language) << c.system;
        EXPECT_EQ(Localization::get_Font(), c.font) << c.system;
        EXPECT_FLOAT_EQ(Localization::get_FontScale(), c.scale) << c.system;
        EXPECT_EQ(Warnings().size(), c.warned ? 1u : 0u) << c.system;
        EXPECT_TRUE(Errors().empty()) << c.system;
    }
}

TEST_F(LocalizationTest, AFontPrefabWithoutFontDataIsAnErrorAndKeepsTheDefaultFont)
{
    AddFontPrefab(Localization::kKoreanFontPath, false);
    Guarded([&] { Localization::SetLanguage(Languages::kKorean); });
    EXPECT_EQ(Localization::get_Language(), Languages::kKorean);
    EXPECT_EQ(Localization::get_Font(), nullptr);
    // This call also uses up the Korean error, so the count of one further down belongs to Russian
    // alone.
    EXPECT_EQ(Errors().size(), 1u);
    // Without the prefab at all, likewise.
    Guarded([&] { Localization::SetLanguage(Languages::kRussian); });
    EXPECT_EQ(Localization::get_Font(), nullptr);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(LocalizationTest, LookupsAnswerTheTextTheKeyOrNothingWithTheirWarnings)
{
    LocalizationTable* table = NewTable();
    Guarded(
        [&]
        {
            table->Add(S("title"), Languages::kEnglish, S("Echo"));
            table->Add(S("title"), Languages::kFrench, S("Écho"));
            // This key gets no French text, which sets up the case of a known key without a
            // translation.
            table->Add(S("start"), Languages::kEnglish, S("Start"));
            Localization::set_Table(table);
        });
    const struct Case
    {
        int32_t language;
        const char* key;
        // The two failures differ: a known key without text in the language gives an empty text,
        // an unknown key gives the key itself.
        const char* text;
        size_t warnings;
    } cases[] = {
        {Languages::kEnglish, "title", "Echo", 0},
        {Languages::kFrench, "title", "Écho", 0},
        {Languages::kFrench, "start", "", 1},
        {Languages::kEnglish, "missing", "missing", 1},
    };
    for (const Case& c : cases)
    {
        Guarded([&] { Localization::SetLanguage(c.language); });
        // Drops whatever was logged up to the language switch, so the count below is the lookup's
        // own.
        Warnings();
        System::String* text = nullptr;
        Guarded([&] { text = Localization::Translate(S(c.key)); });
        EXPECT_EQ(Utf8(text), c.text) << c.key;
        EXPECT_EQ(Warnings().size(), c.warnings) << c.key;
    }
    // The missing translation names the language.
    Guarded(
        [&]
        {
            Localization::SetLanguage(Languages::kFrench);
            Warnings();
            Localization::Get(S("start"));
        });
    // Taken once into a variable, because a second call would give an empty list.
    const std::vector<std::string> named = Warnings();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_NE(named[0].find("French"), std::string::npos) << named[0];
    // Empty and null texts are no lookups.
    Guarded(
        [&]
        {
            EXPECT_EQ(Utf8(Localization::Translate(S(""))), "");
            EXPECT_EQ(Localization::Translate(nullptr), nullptr);
        });
    EXPECT_TRUE(Warnings().empty());
    // Three texts were added under two keys, and the count is of keys.
    EXPECT_EQ(table->get_KeyCount(), 2);
    EXPECT_TRUE(table->HasKey(S("start")));
    EXPECT_FALSE(table->HasKey(S("Start")));
}

TEST_F(LocalizationTest, TheTableIsLoadedFromTheResourcesOnFirstUseAndItsAbsenceIsOneError)
{
    // No table asset: every lookup shows its key, the error is logged once.
    Guarded(
        [&]
        {
            // The fixture has cleared the table, so this first lookup tries the resources and logs
            // the error; the second adds none.
            EXPECT_EQ(Utf8(Localization::Get(S("title"))), "title");
            EXPECT_EQ(Utf8(Localization::Translate(S("start"))), "start");
        });
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Warnings().empty());

    LocalizationTable* table = NewTable();
    Guarded([&] { table->Add(S("title"), Languages::kEnglish, S("Echo")); });
    resources->GetContainer().insert({core::string("localization/texts"), PPtr<Object>(GetCachedNativePointer(table))});
    // The failed load is not final: once the asset is in the container, the next lookup finds it
    // and makes it the current table.
    Guarded([&] { EXPECT_EQ(Utf8(Localization::Get(S("title"))), "Echo"); });
    EXPECT_EQ(Localization::get_Table(), table);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LocalizationTest, ATableWrittenAndReadBackKeepsEveryTextAndLaterEntriesWin)
{
    LocalizationTable* table = NewTable();
    Guarded(
        [&]
        {
            table->Add(S("b"), Languages::kEnglish, S("Bee"));
            table->Add(S("a"), Languages::kGerman, S("Ah"));
            table->Add(S("b"), Languages::kSpanish, S("Be"));
            table->Add(S("a"), Languages::kEnglish, S("Ay"));
            // Same key and language as the second call, so A replaces Ah, and the five calls leave
            // four texts.
            table->Add(S("a"), Languages::kGerman, S("A"));
        });
    // The writer runs the table's before-write callback: the entries in
    // dictionary order.
    const std::vector<uint8_t> bytes = WriteLocalizationTable(table);
    std::vector<std::string> order;
    for (int32_t i = 0; i < table->entries->Count(); ++i)
    {
        Game::LocalizationEntry* entry = (*table->entries)[i];
        order.push_back(Utf8(entry->key) + ":" + std::to_string(entry->language) + ":" + Utf8(entry->text));
    }
    // Keys come in the order they were first added, and so do the languages within a key. The
    // replaced German text keeps its place, so a:15:A stands before a:10:Ay.
    EXPECT_EQ(order, (std::vector<std::string>{"b:10:Bee", "b:34:Be", "a:15:A", "a:10:Ay"}));

    LocalizationTable* read = nullptr;
    ASSERT_TRUE(ReadLocalizationTable(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read->get_KeyCount(), 2);
    for (const std::string& entry : order)
    {
        // For b:10:Bee the colons are at 1 and 4: the key is b, stoi stops at the second colon and
        // gives 10, and the text is Bee. Keys must hold no colon here; texts may.
        const size_t first = entry.find(':');
        const size_t second = entry.find(':', first + 1);
        System::String* text = nullptr;
        Guarded([&] { text = read->Get(S(entry.substr(0, first).c_str()), std::stoi(entry.substr(first + 1))); });
        EXPECT_EQ(Utf8(text), entry.substr(second + 1)) << entry;
    }

    // Stored entries with a duplicate, a null key, a null entry and a
    // language outside the enumeration.
    Guarded(
        [&]
        {
            read->entries->Clear();
            read->entries->Add(Game::LocalizationEntry::New(S("k"), Languages::kEnglish, S("first")));
            read->entries->Add(Game::LocalizationEntry::New(nullptr, Languages::kEnglish, S("lost")));
            read->entries->Add(nullptr);
            read->entries->Add(Game::LocalizationEntry::New(S("k"), 99, S("odd")));
            read->entries->Add(Game::LocalizationEntry::New(S("k"), Languages::kEnglish, S("second")));
            read->entries->Add(Game::LocalizationEntry::New(S("n"), Languages::kEnglish, nullptr));
            read->OnAfterDeserialize();
        });
    EXPECT_EQ(Warnings().size(), 2u);
    // The keys are k and n: the null key and the null entry add none, and the rebuild has dropped
    // a and b from before.
    EXPECT_EQ(read->get_KeyCount(), 2);
    Guarded(
        [&]
        {
            // The later duplicate wins, the language number 99 is kept as it stands, and a null
            // text reads as empty.
            EXPECT_EQ(Utf8(read->Get(S("k"), Languages::kEnglish)), "second");
            EXPECT_EQ(Utf8(read->Get(S("k"), 99)), "odd");
            EXPECT_EQ(Utf8(read->Get(S("n"), Languages::kEnglish)), "");
        });
}

TEST_F(LocalizationTest, TheBootstrapSetsTheLanguageOncePerRun)
{
    // The flag is static, so one left set by an earlier bootstrap would keep this one from
    // choosing a language.
    Game::LanguageBootstrap::initialised = false;
    Guarded([] { Localization::SetLanguage(Languages::kGerman); });
    Add<Game::LanguageBootstrap>(NewObject("Bootstrap"));
    EXPECT_TRUE(Game::LanguageBootstrap::initialised);
    // This host's language comes from the locale; a later bootstrap leaves a
    // language set since alone.
    const int32_t chosen = Localization::get_Language();
    // German serves as the marker for "not touched", so this check needs a host whose locale gives
    // another language.
    EXPECT_NE(chosen, Languages::kGerman);
    Guarded([] { Localization::SetLanguage(Languages::kGerman); });
    Add<Game::LanguageBootstrap>(NewObject("Bootstrap"));
    EXPECT_EQ(Localization::get_Language(), Languages::kGerman);
}

TEST_F(LocalizationTest, TheBootstrapGivesTextMeshesTheGamesTextsAndLanguageFont)
{
    CorvaEngine::Component* russian = AddFontPrefab(Localization::kRussianFontPath);
    LocalizationTable* table = NewTable();
    Guarded(
        [&]
        {
            table->Add(S("title"), Languages::kEnglish, S("Echo"));
            table->Add(S("title"), Languages::kRussian, S("Эхо"));
            Localization::set_Table(table);
        });
    // Both statics are cleared, so the service found below must come from this bootstrap.
    PixToolkit::PixLocalization::current = nullptr;
    Game::LanguageBootstrap::initialised = false;
    Add<Game::LanguageBootstrap>(NewObject("Bootstrap"));
    PixToolkit::PixLocalization* service = PixToolkit::PixLocalization::current;
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->GetClass(), Game::GameTextLocalization::StaticClass());

    // Set after the bootstrap, which has just chosen the host's language and would overwrite an
    // earlier choice.
    Guarded([] { Localization::SetLanguage(Languages::kRussian); });
    System::String* text = nullptr;
    Guarded([&] { text = service->LocalizedText(S("title")); });
    EXPECT_EQ(Utf8(text), "Эхо");
    EXPECT_EQ(service->LanguageFont(), russian);
    EXPECT_FLOAT_EQ(service->LanguageFontScale(), 1.0f);
    Guarded([&] { text = service->LocalizedText(nullptr); });
    EXPECT_EQ(text, nullptr);

    Guarded([] { Localization::SetLanguage(Languages::kEnglish); });
    Guarded([&] { text = service->LocalizedText(S("title")); });
    EXPECT_EQ(Utf8(text), "Echo");
    // The same service object now answers for English, so it follows the current language instead
    // of keeping the one it was asked with first.
    EXPECT_EQ(service->LanguageFont(), nullptr);
    // The pointer is static and the fixture does not reset it, so the test clears it for those
    // that follow.
    PixToolkit::PixLocalization::current = nullptr;
}

TEST(LocalizationCorpus, EveryStoredTableReadsRebuildsAndAnswersSoundly)
{
    // A result of zero fails the test, so a replay that exercised nothing does not pass unnoticed.
    EXPECT_GT(ReplayCorpus("localization-table-corpus", ExerciseLocalizationTable), 0u);
}
} // namespace
} // namespace GameScriptsTests
