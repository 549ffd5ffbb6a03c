/*
 * Checks the lookup of an installed font by family, bold and italic, and the record it gives back
 * with names, file path and the traits of the face found. No match is answered by a record with
 * each field empty or false. Some tests use the machine's own fonts and need the DejaVu families;
 * the fixture narrows the lookup to a temporary folder and ends that override afterwards. The last
 * test skips the lookup and turns hand-made descriptors into records.
 */
#include "Runtime/Platform/iOS/CorvaSystemFonts.h"

#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The length is passed along, so a zero byte inside the text would not cut it short.
std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// All six fields are checked, so a record that is only partly filled does not pass for "not
// found".
void ExpectEmpty(const CorvaSystemFontInfo& info)
{
    EXPECT_EQ("", Text(info.fontName));
    EXPECT_EQ("", Text(info.familyName));
    EXPECT_EQ("", Text(info.styleName));
    EXPECT_EQ("", Text(info.path));
    EXPECT_FALSE(info.bold);
    EXPECT_FALSE(info.italic);
}

TEST(CorvaSystemFonts, EachStyleOfAnInstalledFamilyIsItsOwnFile)
{
    // The style is the font's own word for it: the regular face of DejaVu Sans is called "Book",
    // and slanted faces are "Oblique" or "Italic" depending on the family.
    const struct
    {
        const char* family;
        bool bold;
        bool italic;
        const char* file;
        const char* fontName;
        const char* style;
    } cases[] = {
        {"DejaVu Sans", true, true, "DejaVuSans-BoldOblique.ttf", "DejaVuSans-BoldOblique", "Bold Oblique"},
        {"DejaVu Sans", false, false, "DejaVuSans.ttf", "DejaVuSans", "Book"},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf", "DejaVuSans-Bold", "Bold"},
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf", "DejaVuSans-Oblique", "Oblique"},
        {"DejaVu Serif", false, true, "DejaVuSerif-Italic.ttf", "DejaVuSerif-Italic", "Italic"},
        {"DejaVu Sans Mono", true, true, "DejaVuSansMono-BoldOblique.ttf", "DejaVuSansMono-BoldOblique",
         "Bold Oblique"},
        // The family is compared ignoring case, and named as the font does.
        {"dejavu sans", true, false, "DejaVuSans-Bold.ttf", "DejaVuSans-Bold", "Bold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << (c.bold ? " bold" : "") << (c.italic ? " italic" : ""));
        const CorvaSystemFontInfo info = CorvaFindSystemFont(c.family, c.bold, c.italic);
        // Stops at once with the likely cause when the font package is missing, instead of
        // reporting a mismatch for each field.
        ASSERT_FALSE(info.path.empty()) << "fonts-dejavu-core is not installed";
        // Only the file name is compared, as the folder depends on the machine.
        EXPECT_EQ(c.file, fs::path(Text(info.path)).filename().string());
        EXPECT_TRUE(fs::exists(Text(info.path)));
        EXPECT_EQ(c.fontName, Text(info.fontName));
        EXPECT_EQ(c.style, Text(info.styleName));
        EXPECT_EQ(c.bold, info.bold);
        EXPECT_EQ(c.italic, info.italic);
        // The comparison with "dejavu" is case-sensitive, so it picks out just the lower-case
        // query, for which the font's own spelling is expected. The other cases expect the family
        // as it was asked.
        EXPECT_EQ(std::string(c.family).substr(0, 6) == "dejavu" ? std::string("DejaVu Sans") : c.family,
                  Text(info.familyName));
    }
}

TEST(CorvaSystemFonts, AFamilyThatIsNotInstalledMatchesNothing)
{
    // fontconfig always answers some font; none of these is the family asked.
    for (const char* family : {"Corva No Such Family", "Helvetica Neue", ".LastResort", "", "DejaVu"})
    {
        SCOPED_TRACE(family);
        // "DejaVu" is the start of several installed family names, so this also shows that a
        // prefix is not a match.
        ExpectEmpty(CorvaFindSystemFont(family, true, true));
        ExpectEmpty(CorvaFindSystemFont(family, false, false));
    }
    ExpectEmpty(CorvaFindSystemFont(nullptr, false, false));
}

TEST(CorvaSystemFonts, FallbackFontNamesThatAreNotInstalledAnswerEmpty)
{
    // The list has no count and ends with a null pointer.
    const char* const* names = CorvaGetFallbackFontNames();
    for (int i = 0; names[i] != nullptr; ++i)
    {
        const CorvaSystemFontInfo info = CorvaFindSystemFont(names[i], false, false);
        // Whatever a machine has installed, an answer is of the family asked.
        if (!info.familyName.empty())
            EXPECT_EQ(0, strcasecmp(names[i], info.familyName.c_str())) << names[i];
        else
            ExpectEmpty(info);
    }
}

// The lookups over a folder of fonts of the test's own.
class CorvaSystemFontsInFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // The regular face must be found while the system's fonts are still in view, since the
        // tests then replace the folders.
        m_Regular = Text(CorvaFindSystemFont("DejaVu Sans", false, false).path);
        ASSERT_FALSE(m_Regular.empty()) << "fonts-dejavu-core is not installed";
        std::string pattern = (fs::temp_directory_path() / "corva-fonts-XXXXXX").string();
        // mkdtemp writes the real folder name over the X's, so it needs the string's own writable
        // buffer, and the pattern holds the result afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        uikit::SetFontFoldersForTesting({});
        std::error_code ignored;
        // TearDown also runs when an assertion stops SetUp. The folder name is then empty and
        // nothing is removed, and the error code form keeps a failure from throwing.
        fs::remove_all(m_Folder, ignored);
    }

    // Path of the installed font file that the tests copy from.
    std::string m_Regular;
    // Temporary folder owned by the test and deleted with all its contents.
    std::string m_Folder;
};

TEST_F(CorvaSystemFontsInFolder, BoldItalicOfAFamilyWithOnlyARegularFaceIsThatFaceWithItsRealTraits)
{
    // The file gets a name unrelated to the font, so the names expected below can only come from
    // the font data.
    fs::copy_file(m_Regular, m_Folder + "/OnlyRegular.ttf");
    uikit::SetFontFoldersForTesting({m_Folder});
    const CorvaSystemFontInfo info = CorvaFindSystemFont("DejaVu Sans", true, true);
    EXPECT_EQ(m_Folder + "/OnlyRegular.ttf", Text(info.path));
    EXPECT_EQ("DejaVu Sans", Text(info.familyName));
    EXPECT_EQ("DejaVuSans", Text(info.fontName));
    EXPECT_EQ("Book", Text(info.styleName));
    // The flags describe the face that was found, not the bold italic that was asked for.
    EXPECT_FALSE(info.bold);
    EXPECT_FALSE(info.italic);
    // The system's other families are not in this folder.
    ExpectEmpty(CorvaFindSystemFont("DejaVu Serif", false, false));
}

TEST_F(CorvaSystemFontsInFolder, AFontFileOfAPathLongerThanTheLimitHasNoPath)
{
    // Folders that make the font's path exactly 256 and 257 bytes long.
    for (size_t length : {kSystemFontMaxPathBytes, kSystemFontMaxPathBytes + 1})
    {
        SCOPED_TRACE(length);
        const std::string name = "/F.ttf";
        std::string folder = m_Folder + "/" + std::to_string(length);
        // Each pass adds a slash and at most 100 letters, which keeps single folder names short
        // enough for the file system. The -1 pays for the slash, so the target is never overshot:
        // with 150 bytes to go, the first pass adds 101 and the second a slash and 48 letters.
        while (folder.size() + name.size() < length)
            folder += "/" + std::string(std::min<size_t>(100, length - folder.size() - name.size() - 1), 'd');
        fs::create_directories(folder);
        const std::string file = folder + name;
        // Also catches a temporary folder that is already too long for the loop to start.
        ASSERT_EQ(length, file.size());
        fs::copy_file(m_Regular, file);
        uikit::SetFontFoldersForTesting({folder});
        const CorvaSystemFontInfo info = CorvaFindSystemFont("DejaVu Sans", false, false);
        // One byte over the limit costs only the path, which is left empty rather than cut short.
        // The font is still found and named.
        EXPECT_EQ(length <= kSystemFontMaxPathBytes ? file : std::string(), Text(info.path));
        EXPECT_EQ("DejaVuSans", Text(info.fontName));
    }
}

TEST(CorvaSystemFonts, ADescriptorIsDescribedByTheAttributesItHas)
{
    uikit::FontDescriptor full;
    full.familyName = "Family";
    full.name = "Family-BoldItalic";
    full.styleName = "Bold Italic";
    full.url = "/fonts/Family-BoldItalic.otf";
    // The additional bit must not disturb the two flags that are read.
    full.symbolicTraits = uikit::kFontBoldTrait | uikit::kFontItalicTrait | (1u << 5);
    const CorvaSystemFontInfo described = CorvaDescribeSystemFont(full);
    EXPECT_EQ("Family", Text(described.familyName));
    EXPECT_EQ("Family-BoldItalic", Text(described.fontName));
    EXPECT_EQ("Bold Italic", Text(described.styleName));
    EXPECT_EQ("/fonts/Family-BoldItalic.otf", Text(described.path));
    EXPECT_TRUE(described.bold);
    EXPECT_TRUE(described.italic);

    // An attribute that is absent gives an empty text or a false flag. The last two cases sit on
    // either side of the path limit: 256 bytes are kept and 257 give an empty path.
    const struct
    {
        std::optional<std::string> url;
        std::optional<uint32_t> traits;
        const char* path;
        bool bold;
        bool italic;
    } cases[] = {
        {std::nullopt, std::nullopt, "", false, false},
        {"", uikit::kFontItalicTrait, "", false, true},
        {std::string(256, 'p'), uikit::kFontBoldTrait, nullptr, true, false},
        {std::string(257, 'p'), 0u, "", false, false},
    };
    for (const auto& c : cases)
    {
        uikit::FontDescriptor descriptor;
        descriptor.url = c.url;
        descriptor.symbolicTraits = c.traits;
        const CorvaSystemFontInfo info = CorvaDescribeSystemFont(descriptor);
        // A null path in the table means that the url itself is expected. Only then is the url
        // dereferenced, so a case without a url must give a path text.
        EXPECT_EQ(c.path != nullptr ? std::string(c.path) : *c.url, Text(info.path));
        EXPECT_EQ(c.bold, info.bold);
        EXPECT_EQ(c.italic, info.italic);
        EXPECT_TRUE(info.familyName.empty());
        EXPECT_TRUE(info.fontName.empty());
        EXPECT_TRUE(info.styleName.empty());
    }
}
} // namespace
