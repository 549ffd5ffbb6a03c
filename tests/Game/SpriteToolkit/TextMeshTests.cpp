/*
 * Checks how a PixTextMesh turns changes to its text, colours and settings into a mesh. Setters
 * mark bits in updateFlags and put the text mesh in the commitQueue of PixUpdateManager;
 * FlushQueues, LateUpdate or a direct Commit then does the work. So a typical test changes
 * something, looks at the marks and the queue, flushes, and reads vertices and colours back.
 * Handlers record their calls in one shared list, which the fixture clears for each test. Objects
 * get their data while inactive, because activating them runs the first build, with translation
 * and the upgrade of legacy settings.
 */
#include "Game/Scripts/Data/Localization.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixLocalization;
using PixToolkit::PixTextMeshHandler;
using PixToolkit::PixUpdateManager;

// One list for the whole process, since handlers are plain functions that carry no test state. It
// outlives a test, so whatever one test leaves in it would show up in the next without the
// clearing in TextMeshTest's constructor.
std::vector<std::string>& Notices()
{
    static std::vector<std::string> notices;
    return notices;
}

// The delegate's target doubles as the note: a handler made with Text("updated") as target appends
// "updated". The cast is unchecked, so the target must be a managed string.
void Noted(System::Object* target)
{
    Notices().push_back(System::String::ToUtf8(static_cast<System::String*>(target)));
}

// The game's translation service as the tests fill it.
class FakeLocalization : public PixLocalization
{
    NAKRI_CLASS(FakeLocalization, PixLocalization)

public:
    System::String* LocalizedText(System::String* text) override
    {
        // Counted before the empty check, so a request for a null or empty text counts too.
        ++translations;
        // Null and empty come back unchanged, so a text mesh with no text does not end up showing
        // a bare "T:".
        if (text == nullptr || text->GetLength() == 0)
            return text;
        return System::String::New(("T:" + System::String::ToUtf8(text)).c_str());
    }
    PixFontData* LanguageFont() override { return font; }
    float LanguageFontScale() override { return fontScale; }

    // Stays null until a test supplies a font; a test that wants the font replaced must set it
    // before the object is activated.
    PixFontData* font = nullptr;
    float fontScale = 1.0f;
    int32_t translations = 0;
};
constinit Nakri::ClassInfo FakeLocalization::s_Class{Nakri::DescribeClass<FakeLocalization>("", "FakeLocalization")};

// A handler that changes the text mesh it is told about.
void Retext(System::Object* target)
{
    // The target is the text mesh itself, not a string as in Noted. The comparison ends the chain:
    // without it each flush would call the handler, which would queue the mesh again, and the
    // queue would never run empty.
    auto* textMesh = static_cast<PixTextMesh*>(target);
    if (System::String::ToUtf8(textMesh->get_text()) != "second")
        textMesh->set_text(System::String::New("second"));
}

// Adds to the text scene the handler list and short ways to read the queue, the log and the vertex
// colours.
class TextMeshTest : public TextSceneTest
{
protected:
    TextMeshTest() { Notices().clear(); }

    // Goes through get_Instance, so asking for the count makes the manager if the test has none
    // yet.
    static int32_t Queued() { return PixUpdateManager::get_Instance()->commitQueue->Count(); }
    static std::u16string Formatted(PixTextMesh* textMesh)
    {
        System::String* text = textMesh->formattedText;
        return std::u16string(text->GetChars(), size_t(text->GetLength()));
    }
    // Counts entries, not occurrences: a message that contains the part twice adds one. Entries
    // from the setup count as well unless the test clears the log first.
    int32_t Logged(const char* part) const
    {
        int32_t count = 0;
        for (const auto& entry : log.entries)
            if (entry.message.find(part) != std::string::npos)
                ++count;
        return count;
    }
    // Reads the array the script keeps, not the mesh. Four vertices belong to a character, so
    // character n owns i = 4n to 4n + 3. There is no range check here.
    static Color32 VertexColour(PixTextMesh* textMesh, int32_t i) { return textMesh->colours->GetData()[i]; }
};

TEST_F(TextMeshTest, TheUpdateManagerIsMadeOnceHiddenAndKept)
{
    Guarded(
        [&]
        {
            PixUpdateManager* manager = PixUpdateManager::get_Instance();
            ASSERT_NE(manager, nullptr);
            // The second call must give back the same object; a second manager would have a queue
            // of its own and split the pending work.
            EXPECT_EQ(PixUpdateManager::get_Instance(), manager);
            CorvaEngine::GameObject* holder = manager->get_gameObject();
            EXPECT_EQ(System::String::ToUtf8(holder->get_name()), PixUpdateManager::kGameObjectName);
            EXPECT_EQ(int32_t(holder->get_hideFlags()), 3);
            EXPECT_EQ(manager->commitQueue->Capacity(), 64);
            // A lost reference finds the same manager again instead of a second one.
            PixUpdateManager::instance = nullptr;
            EXPECT_EQ(PixUpdateManager::get_Instance(), manager);
        });
}

TEST_F(TextMeshTest, ChangesInOneFrameQueueOnceAndCommitTheLastText)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont());
            // Activation inside NewTextMesh has already built the mesh, even for the empty text,
            // and left no marks behind.
            ASSERT_TRUE(textMesh->mesh);
            EXPECT_EQ(textMesh->updateFlags, 0);
            textMesh->add_textFormatted(PixTextMeshHandler::New(Text("formatted"), &Noted));
            textMesh->add_meshUpdated(PixTextMeshHandler::New(Text("updated"), &Noted));
            textMesh->set_text(Text("a"));
            textMesh->set_text(Text("ab"));
            textMesh->set_color(CorvaEngine::Color(1, 0, 0, 1));
            textMesh->set_text(Text("Wb"));
            // Four setter calls leave one queue entry, while their marks add up in updateFlags:
            // the texts give kUpdateText, the colour kUpdateColors.
            EXPECT_EQ(Queued(), 1);
            EXPECT_EQ(textMesh->updateFlags, PixTextMesh::kUpdateText | PixTextMesh::kUpdateColors);
            // A flush from a script commits now; the frame's flush finds nothing.
            textMesh->Commit();
            EXPECT_EQ(Queued(), 0);
            EXPECT_EQ(textMesh->updateFlags, 0);
            // The order matters as well as the count: textFormatted is raised before meshUpdated,
            // and each once for the three text changes.
            EXPECT_EQ(Notices(), (std::vector<std::string>{"formatted", "updated"}));
            const std::vector<Vector3f> vertices = Vertices(textMesh->mesh.Get());
            // The buffers follow the capacity, not the text: 16 characters of 4 vertices make 64,
            // though two characters are drawn.
            ASSERT_EQ(vertices.size(), 64u);
            // Vertex 1 is the right edge of the first glyph. "W" is 2 wide, so it lies at 2, where
            // the earlier "ab" would give 1. The "b" adds 1, which puts vertex 5 at 3. Vertex 9
            // belongs to the unused third slot, whose vertices are collapsed to 0.
            EXPECT_FLOAT_EQ(vertices[1].x, 2.0f);
            EXPECT_FLOAT_EQ(vertices[5].x, 3.0f);
            EXPECT_FLOAT_EQ(vertices[9].x, 0.0f);
            EXPECT_EQ(Colours(textMesh->mesh.Get())[0].g, 0);
            PixUpdateManager::get_Instance()->LateUpdate();
            EXPECT_EQ(Notices().size(), 2u);
        });
}

TEST_F(TextMeshTest, AChangeMadeDuringAFlushWaitsForTheNextFlush)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            // The text mesh is its own handler's target, so the handler changes the very object
            // that is being flushed.
            textMesh->add_meshUpdated(PixTextMeshHandler::New(textMesh, &Retext));
            textMesh->set_text(Text("first"));
            PixUpdateManager::FlushQueues();
            // The first flush commits "first", and the handler then sets "second". That entry has
            // to survive the flush it was made in, neither handled in the same pass nor cleared
            // with it.
            EXPECT_EQ(Queued(), 1);
            // The marks of the running commit must be cleared before the handler is called.
            // Cleared afterwards, they would take the new kUpdateText with them and "second" would
            // not be built.
            EXPECT_EQ(textMesh->updateFlags, PixTextMesh::kUpdateText);
            PixUpdateManager::FlushQueues();
            // In this pass the handler finds "second" already set and changes nothing, so queue
            // and marks both end empty.
            EXPECT_EQ(Queued(), 0);
            EXPECT_EQ(textMesh->updateFlags, 0);
            EXPECT_EQ(System::String::ToUtf8(textMesh->formattedText), "second");
        });
}

TEST_F(TextMeshTest, ColourChangesSkipLayoutAndInlineCodesRecolour)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            textMesh->add_meshUpdated(PixTextMeshHandler::New(Text("updated"), &Noted));
            textMesh->set_alpha(0.5f);
            EXPECT_EQ(textMesh->updateFlags, PixTextMesh::kUpdateColors);
            PixUpdateManager::FlushQueues();
            // A commit with colour marks alone does not raise meshUpdated, so a handler must not
            // count on it to learn of a fade.
            EXPECT_TRUE(Notices().empty());
            // Half of 255 is 127.5, which is stored as 127: the conversion cuts off and does not
            // round up.
            EXPECT_EQ(Colours(textMesh->mesh.Get())[0].a, 127);

            textMesh->set_inlineStyleCodes(true);
            // "^c" takes four hex digits, one per channel: 0F0F is red 0, green 255, blue 0, alpha
            // 255. The last "a" is the glyph drawn, so vertex 0 is its corner. The mesh's alpha of
            // 0.5 still applies to the inline colour, which gives 127.
            textMesh->set_text(Text("^c0F0Fa"));
            PixUpdateManager::FlushQueues();
            EXPECT_TRUE(Same(VertexColour(textMesh, 0), Color32(0, 255, 0, 127)));
        });
}

TEST_F(TextMeshTest, SettersThatCompareAndThoseThatMarkEveryTime)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            // None of these six calls may mark or queue the mesh. The last two settings matter to
            // the first build, which NewTextMesh has already run.
            textMesh->set_wrapText(false);
            textMesh->set_wrapWidth(0);
            textMesh->set_characterSpacing(0.0f);
            textMesh->set_lineSpacing(0.0f);
            textMesh->set_keepOwnFont(true);
            textMesh->set_localize(true);
            EXPECT_EQ(textMesh->updateFlags, 0);
            EXPECT_EQ(Queued(), 0);
            // The anchor setter does not compare: handing it the value it already has still marks
            // the text for layout.
            textMesh->set_anchor(textMesh->get_anchor());
            EXPECT_EQ(textMesh->updateFlags, PixTextMesh::kUpdateText);
            // 16 is the capacity the mesh already has, yet the buffers are marked. The new bit
            // joins the text mark instead of replacing it, and the queue still holds one entry.
            textMesh->set_maxCharacters(16);
            EXPECT_EQ(textMesh->updateFlags, PixTextMesh::kUpdateText | PixTextMesh::kUpdateBuffers);
            EXPECT_EQ(Queued(), 1);
        });
}

TEST_F(TextMeshTest, MaxCharactersIsACapacityWithinSixteenBitIndices)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            // A negative capacity becomes 0 at the setter, so the stored value can size arrays
            // directly. The flush then has to cope with empty buffers and leave a mesh without
            // vertices.
            textMesh->set_maxCharacters(-3);
            EXPECT_EQ(textMesh->get_maxCharacters(), 0);
            PixUpdateManager::FlushQueues();
            EXPECT_EQ(Vertices(textMesh->mesh.Get()).size(), 0u);
            // Four vertices a character and 16-bit indices, which reach 65536 vertices, leave room
            // for 16384 characters at most. A million is therefore cut to the constant. The two
            // cuts in this test log one error between them.
            textMesh->set_maxCharacters(1000000);
            EXPECT_EQ(textMesh->get_maxCharacters(), PixTextMesh::kMaxCharacterCapacity);
            EXPECT_EQ(TakeErrors().size(), 1u);
        });
}

TEST_F(TextMeshTest, ALongTextWhilePlayingGrowsTheCapacityAndRebuilds)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab", "Label");
            PixUpdateManager::FlushQueues();
            // Drops what building the object logged, so that the count below covers the growth
            // alone.
            log.entries.clear();
            textMesh->set_text(Text("abcdefghijklmnopqrst"));
            // The 20 letters exceed the capacity of 16. It is raised inside set_text, before any
            // flush, so get_maxCharacters may change after setting a text. The log entry names the
            // object.
            EXPECT_EQ(textMesh->get_maxCharacters(), 20);
            EXPECT_EQ(Logged("Label"), 1);
            EXPECT_EQ(textMesh->updateFlags & PixTextMesh::kUpdateBuffers, PixTextMesh::kUpdateBuffers);
            PixUpdateManager::FlushQueues();
            // 20 characters of 4 vertices: the flush has replaced the old buffers of 64, and no
            // letter is cut off.
            EXPECT_EQ(Vertices(textMesh->mesh.Get()).size(), 80u);
            EXPECT_EQ(textMesh->NumDrawnCharacters(), 20);
        });
}

TEST_F(TextMeshTest, WordWrap)
{
    // At a limit of 5, "ab cd" just fits; the space after it may hang over the edge, and "ef"
    // opens a new line. At 4, "ab cd" is one too wide and breaks after "ab ". A word wider than
    // the limit is cut inside, "abcdefgh" at 3 into "abc", "def" and "gh". A newline in the text
    // restarts the width, a width or texel of 0 turns wrapping off, and style codes take no width
    // but stay in the result.
    struct Case
    {
        const char* text;
        bool wrap;
        int32_t width;
        float texel;
        const char* expected;
    };
    // Glyphs one unit wide; the limit is texel × width.
    const Case cases[] = {
        {"ab cd ef", true, 5, 1.0f, "ab cd \nef"},
        {"ab cd ef", true, 4, 1.0f, "ab \ncd \nef"},
        {"abcdefgh", true, 3, 1.0f, "abc\ndef\ngh"},
        {"ab\ncd ef", true, 5, 1.0f, "ab\ncd ef"},
        {"ab cd ef", true, 0, 1.0f, "ab cd ef"},
        {"ab cd ef", false, 3, 1.0f, "ab cd ef"},
        {"ab cd ef", true, 3, 0.0f, "ab cd ef"},
        {"^cF00Fab cd", true, 5, 1.0f, "^cF00Fab cd"},
        {"^cF00Fab cdef", true, 5, 1.0f, "^cF00Fab \ncdef"},
        {"a^^b", true, 10, 1.0f, "a^^b"},
        {"", true, 5, 1.0f, ""},
    };
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixTextMesh* textMesh = NewTextMesh(font);
            textMesh->set_inlineStyleCodes(true);
            for (const Case& c : cases)
            {
                // The limit is worked out while formatting, so a new texel size on the shared font
                // counts from the next FormatText call.
                font->texelSize = Vector2(c.texel, c.texel);
                // Written to the data rather than through the setters: FormatText reads them at
                // once, and no commit is needed for this check.
                textMesh->data->wrapText = c.wrap;
                textMesh->data->wrapWidth = c.width;
                System::String* out = textMesh->FormatText(Text(c.text));
                EXPECT_EQ(System::String::ToUtf8(out), c.expected) << c.text << " / " << c.width;
            }
        });
}

TEST_F(TextMeshTest, TotalCharactersLeaveOutNewlinesAndCodes)
{
    struct Case
    {
        const char* text;
        int32_t total;
    };
    // "^^" is one drawn caret. "^c" swallows four digits and "^G" sixteen, so
    // "^GFF0000FF0000FFFFa" leaves one character. A caret with an unknown letter or digit after it
    // takes away one character, not two: "^xa" counts 2. A caret at the very end has nothing to
    // introduce and counts itself.
    const Case cases[] = {
        {"abc", 3}, {"a\nb", 2}, {"^^", 1}, {"^cF00Fab", 2}, {"^GFF0000FF0000FFFFa", 1},
        {"^xa", 2}, {"^5a", 2},  {"a^", 2}, {"", 0},
    };
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont());
            textMesh->set_inlineStyleCodes(true);
            for (const Case& c : cases)
            {
                textMesh->set_text(Text(c.text));
                // Asked straight after set_text with no flush between, so the count must not
                // depend on a committed mesh.
                EXPECT_EQ(textMesh->NumTotalCharacters(), c.total) << c.text;
            }
            // While playing a longer text raises the capacity; a stored one may be smaller.
            textMesh->set_text(Text("abcd"));
            // Going past set_maxCharacters leaves the text longer than the capacity: four
            // characters, two slots, two drawn.
            textMesh->data->maxCharacters = 2;
            EXPECT_EQ(textMesh->NumDrawnCharacters(), 2);
        });
}

TEST_F(TextMeshTest, TheColourPass)
{
    struct Case
    {
        CorvaEngine::Color top;
        CorvaEngine::Color bottom;
        bool useBottom;
        float topScale;
        float bottomScale;
        bool premultiplied;
        Color32 upper;
        Color32 lower;
    };
    // Without useBottom the lower vertices take the top colour and top scale, so the 0.5 of the
    // first row has no effect. With it, the lower alpha is half of 255, cut to 127. Premultiplied
    // white at alpha 128 becomes 128 in all channels. A scale of 2 on alpha 200 gives 400, held at
    // 255, where a plain byte would wrap to 144; a negative scale is held at 0.
    const Case cases[] = {
        {{1, 1, 1, 1}, {0, 0, 1, 1}, false, 1.0f, 0.5f, false, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{1, 0, 0, 1}, {0, 0, 1, 1}, true, 1.0f, 0.5f, false, {255, 0, 0, 255}, {0, 0, 255, 127}},
        {{1, 1, 1, 128 / 255.0f}, {1, 1, 1, 1}, false, 1.0f, 1.0f, true, {128, 128, 128, 128}, {128, 128, 128, 128}},
        // A scale above 1 clamps at opaque instead of wrapping.
        {{1, 1, 1, 200 / 255.0f}, {1, 1, 1, 1}, false, 2.0f, 1.0f, false, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, false, -1.0f, 1.0f, false, {255, 255, 255, 0}, {255, 255, 255, 0}},
    };
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixTextMesh* textMesh = NewTextMesh(font, "ab");
            for (const Case& c : cases)
            {
                // A plain write on the font, which marks no text mesh by itself; the colour
                // changes after it bring about the commit that reads it.
                font->premultipliedAlpha = c.premultiplied;
                textMesh->set_color(c.top);
                textMesh->set_bottomColor(c.bottom);
                textMesh->set_useBottomColor(c.useBottom);
                textMesh->set_topAlphaScale(c.topScale);
                textMesh->set_bottomAlphaScale(c.bottomScale);
                PixUpdateManager::FlushQueues();
                // Two characters, eight vertices. In each group of four the first two are the
                // upper edge and the last two the lower.
                for (int32_t i = 0; i < 8; ++i)
                    EXPECT_TRUE(Same(VertexColour(textMesh, i), i % 4 < 2 ? c.upper : c.lower))
                        << &c - cases << " vertex " << i;
            }
        });
}

TEST_F(TextMeshTest, CharacterAlphasScaleOneDrawnCharacter)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "abcde");
            // Characters may be set in any order; setting 1 after 3 must leave 3 as it was.
            textMesh->SetCharacterAlpha(3, 0.5f);
            textMesh->SetCharacterAlpha(1, 2.0f);
            // 2.0 is held at 1, so a character cannot be made stronger than the text's own alpha.
            // Character 4 was never set and reads as 1, the neutral factor.
            EXPECT_FLOAT_EQ(textMesh->GetCharacterAlpha(1), 1.0f);
            EXPECT_FLOAT_EQ(textMesh->GetCharacterAlpha(4), 1.0f);
            PixUpdateManager::FlushQueues();
            // Character 3 owns vertices 12 to 15, which get 255 × 0.5, cut to 127. The others keep
            // 255.
            for (int32_t i = 0; i < 20; ++i)
                EXPECT_EQ(VertexColour(textMesh, i).a, i / 4 == 3 ? 127 : 255) << i;
        });
}

TEST_F(TextMeshTest, WithoutAFontNothingIsBuiltAndTheNextChangeQueuesAgain)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(nullptr, "ab");
            EXPECT_FALSE(textMesh->mesh);
            textMesh->set_text(Text("abc"));
            EXPECT_EQ(Queued(), 1);
            PixUpdateManager::FlushQueues();
            EXPECT_FALSE(textMesh->mesh);
            // The marks stay because nothing was built, although the queue has let go of the mesh.
            // Marked and queued are thus separate states: a setter that took leftover marks as
            // proof of being queued would leave this mesh out for good.
            EXPECT_NE(textMesh->updateFlags, 0);
            // The manager dropped it: the next change must queue it again.
            textMesh->set_font(NewFont());
            EXPECT_EQ(Queued(), 1);
            PixUpdateManager::FlushQueues();
            ASSERT_TRUE(textMesh->mesh);
            // NewTextMesh adopts a mesh that exists on waking. This one was made later, so the
            // test has to hand it to the fixture itself.
            Adopt(textMesh->mesh.Get());
            EXPECT_EQ(Vertices(textMesh->mesh.Get()).size(), 64u);
            EXPECT_EQ(textMesh->updateFlags, 0);
        });
}

TEST_F(TextMeshTest, ANullFontIsRefusedAndTheOldOneKept)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            PixTextMesh* textMesh = NewTextMesh(font, "ab", "Label");
            // Refused with one error before anything is changed or queued, so the mesh already
            // built stays in step with its font.
            textMesh->set_font(nullptr);
            EXPECT_EQ(textMesh->get_font(), font);
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_EQ(Queued(), 0);
        });
}

TEST_F(TextMeshTest, DestroyedTextMeshesInTheQueueAreSkipped)
{
    Guarded(
        [&]
        {
            PixTextMesh* gone = NewTextMesh(NewFont(), "ab", "Gone");
            PixTextMesh* kept = NewTextMesh(gone->data->font.Get(), "ab", "Kept");
            gone->set_text(Text("x"));
            kept->set_text(Text("W"));
            // The object dies while its entry is still in the queue. The flush has to recognise
            // the dead entry and go on to the one behind it.
            CorvaEngine::Object::DestroyImmediate(gone->get_gameObject());
            PixUpdateManager::FlushQueues();
            EXPECT_EQ(kept->updateFlags, 0);
            // "W" is 2 wide and "a" is 1, so 2 here proves that the second mesh really was
            // rebuilt.
            EXPECT_FLOAT_EQ(Vertices(kept->mesh.Get())[1].x, 2.0f);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(TextMeshTest, TheFirstBuildWhilePlayingTranslatesAndTakesTheLanguageFontOnce)
{
    Guarded(
        [&]
        {
            auto* localization = static_cast<FakeLocalization*>(FakeLocalization::StaticClass()->New());
            // Has to be in place before the object is activated, because the first build looks for
            // the translation.
            PixLocalization::current = localization;
            PixFontData* languageFont = NewFont("Language");
            localization->font = languageFont;
            localization->fontScale = 2.0f;

            GameObject* gameObject = MakeObject("Label", false);
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            auto* textMesh = Script<PixTextMesh>(*gameObject);
            // Marks the data as current. Otherwise waking would run the upgrade and copy the
            // legacy fields over the values set here.
            textMesh->data->dataVersion = 1;
            textMesh->data->font = NewFont();
            textMesh->data->text = Text("hello");
            textMesh->data->localize = true;
            gameObject->SetActive(true);
            EXPECT_EQ(System::String::ToUtf8(textMesh->get_text()), "T:hello");
            EXPECT_EQ(textMesh->get_font(), languageFont);
            // The language font brings its own scale of 2 with it.
            EXPECT_FLOAT_EQ(textMesh->get_scale().x, 2.0f);
            EXPECT_FALSE(textMesh->firstBuild);
            // Even a forced rebuild must not translate again: the stored text is already
            // "T:hello", and a second round would make it "T:T:hello".
            textMesh->Rebuild(true);
            EXPECT_EQ(localization->translations, 1);

            // A key translates instead of the text; keepOwnFont keeps the font.
            GameObject* second = MakeObject("Keyed", false);
            AddComponent(*second, &TypeRecords::MeshFilter);
            AddComponent(*second, &TypeRecords::MeshRenderer);
            auto* keyed = Script<PixTextMesh>(*second);
            keyed->data->dataVersion = 1;
            PixFontData* own = NewFont("Own");
            keyed->data->font = own;
            keyed->data->text = Text("shown");
            keyed->data->localize = true;
            keyed->data->localizationKey = Text("key");
            keyed->data->keepOwnFont = true;
            second->SetActive(true);
            EXPECT_EQ(System::String::ToUtf8(keyed->get_text()), "T:key");
            EXPECT_EQ(keyed->get_font(), own);
            // The language scale belongs to the language font; keeping the own font leaves the
            // scale at 1, too.
            EXPECT_FLOAT_EQ(keyed->get_scale().x, 1.0f);
        });
}

TEST_F(TextMeshTest, AMarkedTextMeshShowsTheGamesTranslation)
{
    Guarded(
        [&]
        {
            auto* table = CorvaEngine::ScriptableObject::CreateInstance<Game::LocalizationTable>();
            table->Add(Text("greeting"), Game::SystemLanguages::kEnglish, Text("Hello there"));
            Game::Localization::set_Table(table);
            Game::Localization::SetLanguage(Game::SystemLanguages::kEnglish);
            // Connects the toolkit's translation hook to the game's table. With no localizationKey
            // set, the text "greeting" itself is looked up.
            PixLocalization::current = Game::GameTextLocalization::New();

            GameObject* gameObject = MakeObject("Label", false);
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            auto* textMesh = Script<PixTextMesh>(*gameObject);
            textMesh->data->dataVersion = 1;
            PixFontData* own = NewFont();
            textMesh->data->font = own;
            textMesh->data->text = Text("greeting");
            textMesh->data->localize = true;
            gameObject->SetActive(true);
            EXPECT_EQ(System::String::ToUtf8(textMesh->get_text()), "Hello there");
            // English has no font of its own.
            EXPECT_EQ(textMesh->get_font(), own);
            EXPECT_FLOAT_EQ(textMesh->get_scale().x, 1.0f);
            // The hook and the table are process-wide, so they are let go before the table is
            // destroyed and nothing static points at a dead object. The checks above are EXPECTs,
            // which do not return early and skip this.
            PixLocalization::current = nullptr;
            Game::Localization::set_Table(nullptr);
            DestroyObjectChecked(GetCachedNativePointer(table));
        });
}

TEST_F(TextMeshTest, EstimatedBoundsSortingDepthAndDestruction)
{
    Guarded(
        [&]
        {
            PixTextMesh* textMesh = NewTextMesh(NewFont(), "ab");
            // The widest line is 3 and there are two lines of height 1. With the anchor at the
            // upper left the text covers x 0 to 3 and y 0 to -2, hence the centre (1.5, -1).
            const CorvaEngine::Bounds bounds = textMesh->GetEstimatedMeshBoundsForString(Text("abc\na"));
            EXPECT_TRUE(Near(bounds.get_center(), Vector3(1.5f, -1.0f, 0.0f)));
            EXPECT_TRUE(Near(bounds.get_size(), Vector3(3.0f, 2.0f, 0.0f)));
            const Vector2 size = textMesh->GetMeshDimensionsForString(Text("abc"));
            EXPECT_FLOAT_EQ(size.x, 3.0f);

            textMesh->set_sortingOrder(5);
            textMesh->Rebuild(true);
            // The sorting order is turned into depth in the vertices: order 5 moves the mesh to z
            // -0.05, or 0.01 per step.
            EXPECT_NEAR(NativeMesh(textMesh->mesh.Get()).GetLocalAABB().GetCenter().z, -0.05f, 1e-6f);

            // Both pointers are fetched before OnDestroy, which clears the links they are reached
            // through.
            CorvaEngine::Mesh* mesh = textMesh->mesh.Get();
            CorvaEngine::MeshFilter* filter = textMesh->GetComponent<CorvaEngine::MeshFilter>();
            textMesh->OnDestroy();
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(mesh));
            // Destroying the mesh is not enough; the filter must let go of it as well.
            EXPECT_EQ(filter->get_sharedMesh(), nullptr);
        });
}

TEST_F(TextMeshTest, UpgradeCopiesTheLegacySettingsOnce)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            GameObject* gameObject = MakeObject("Old", false);
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            auto* textMesh = Script<PixTextMesh>(*gameObject);
            // dataVersion is left alone here, unlike in NewTextMesh, and that is what makes waking
            // copy the legacy fields into the data.
            textMesh->legacyFont = font;
            textMesh->legacyText = Text("old");
            textMesh->legacyAnchor = 4;
            textMesh->legacyMaxCharacters = 8;
            gameObject->SetActive(true);
            EXPECT_EQ(textMesh->data->dataVersion, 1);
            EXPECT_EQ(System::String::ToUtf8(textMesh->get_text()), "old");
            EXPECT_EQ(textMesh->get_anchor(), 4);
            ASSERT_TRUE(textMesh->mesh);
            Adopt(textMesh->mesh.Get());
            // The legacy capacity of 8 gives 8 × 4 = 32 vertices, so the copy was finished before
            // the first build sized its buffers.
            EXPECT_EQ(Vertices(textMesh->mesh.Get()).size(), 32u);
            // With dataVersion at 1 the legacy fields are no longer read; a second copy would
            // overwrite later edits.
            textMesh->legacyText = Text("again");
            EXPECT_EQ(System::String::ToUtf8(textMesh->get_text()), "old");
        });
}
} // namespace
} // namespace SpriteToolkitTests
