/*
 * Turns the font recipes of a content folder into bitmap fonts for the game, with an atlas
 * texture, a material and a prefab holding the glyph table. The recipes are read and checked
 * first, and nothing is built unless both they and the game texts read without a problem. For a
 * recipe, the characters its languages use are gathered, drawn by FreeType, packed into one atlas,
 * and only then made into objects and registered as assets. Problems are added to a shared error
 * list instead of being thrown, so one run can report several. The font shader must be registered
 * among the assets before the build starts.
 */
#include "tools/DataBuilder/BitmapFontBuilder.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Managed/CorvaEngine/Material.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentJson.h"
#include "tools/DataBuilder/TextTableBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>

namespace
{
constexpr const char* kFontsListKey = "fonts";
constexpr const char* kNameField = "name";
constexpr const char* kLanguagesField = "languages";
constexpr const char* kFacesField = "faces";
constexpr const char* kSizeField = "size";
constexpr const char* kFileField = "file";
constexpr const char* kIndexField = "index";
// Sizes a recipe may ask for, in pixels.
constexpr int32_t kSmallestSize = 6;
constexpr int32_t kLargestSize = 128;
// Atlases grow by powers of two up to this side.
constexpr int32_t kLargestAtlas = 2048;
// Free texels around each glyph, so that filtering keeps neighbours out.
constexpr int32_t kGlyphPadding = 1;
// Characters every font has: the printable ASCII range, for the numbers,
// numerals and names the game formats into its texts.
constexpr uint32_t kFirstPrintable = 0x20;
// The last code counts too: 0x20 to 0x7E gives 95 characters. The fallback '?' (0x3F) lies inside
// the range, and MakePrefab relies on that.
constexpr uint32_t kLastPrintable = 0x7E;
// The glyph drawn for a character the font lacks (code 0 is its slot).
constexpr uint32_t kFallbackCharacter = '?';
// Left out of the codes to rasterise; MakePrefab gives it an entry of its own without ink.
constexpr uint32_t kLineFeedCharacter = '\n';

// The index counts from 0 in the recipe list, so the third font reads "font 2 (Name)", or just
// "font 2" while its name is unknown.
std::string FontWhere(size_t index, const std::string& name)
{
    return "font " + std::to_string(index) + (name.empty() ? "" : " (" + name + ")");
}

// Pads to at least four hex digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600". Even a full
// 32-bit code takes only 11 bytes with its terminator.
std::string CodeText(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof(text), "U+%04X", code);
    return text;
}

// A face path must stay inside the system font folder.
bool IsPlainRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos)
        return false;
    // Compares whole path parts, so "a..b/c.ttf" passes while "a/../c.ttf" does not.
    for (const auto& part : std::filesystem::path(path))
        if (part == ".." || part == ".")
            return false;
    return true;
}

// Code points of UTF-8 text; false at the first malformed sequence.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& out)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = uint8_t(text[i]);
        // The top bits of the lead byte tell how many bytes follow: 0xC3 >> 5 is 6, so one; 0xE2
        // >> 4 is 14, so two; 0xF0 >> 3 is 30, so three. A continuation byte in this place (0x80
        // to 0xBF) matches none of them and gives -1.
        int32_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        // The last byte of the sequence sits at i + extra, so a text cut off in the middle of a
        // character is refused before anything past its end is read.
        if (extra < 0 || i + size_t(extra) >= text.size())
            return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. For E2 82 AC the lead gives 0x2, then 0x82, then 0x20AC, as each
        // following byte adds six bits.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int32_t k = 1; k <= extra; ++k)
        {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next >> 6) != 2)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        out.push_back(code);
        i += size_t(extra) + 1;
    }
    return true;
}

// Checks the whole recipe list and notes problems as it goes, instead of stopping at the first.
// Read judges success by the error list being empty, so it must be given an empty one.
class RecipeReader
{
public:
    explicit RecipeReader(std::vector<std::string>& errors) : m_Errors(errors) {}

    // A recipe with problems is still put into the output, so the caller must drop the list when
    // this returns false. On success no item was skipped, and a recipe's position equals its index
    // in the JSON list, which keeps later messages pointing at the right font.
    bool Read(Game::JsonList& fonts, std::vector<FontRecipe>& out)
    {
        // Both sets span all the fonts, since names and languages must be unique across the whole
        // list.
        std::set<std::string> names, languages;
        for (int32_t i = 0; i < fonts.Count(); ++i)
        {
            std::string where = FontWhere(size_t(i), "");
            auto* font = Nakri::TryCast<Game::JsonDictionary>(fonts[i]);
            if (font == nullptr)
            {
                Problem(where, "expected an object");
                continue;
            }
            FontRecipe recipe;
            auto* name = Nakri::TryCast<System::String>(Value(*font, kNameField));
            recipe.name = name != nullptr ? System::String::ToUtf8(name) : std::string();
            where = FontWhere(size_t(i), recipe.name);
            RefuseOtherFields(*font, {kNameField, kLanguagesField, kFacesField, kSizeField}, where);
            // A slash is refused as well, though a path could have one: the name becomes the file
            // name of the atlas image and the end of the asset names.
            if (recipe.name.empty() || !IsPlainRelativePath(recipe.name) || recipe.name.find('/') != std::string::npos)
                Problem(where, "\"name\" must be a plain, non-empty name");
            else if (!names.insert(recipe.name).second)
                Problem(where, "the name is taken by an earlier font");
            recipe.languages = Texts(*font, kLanguagesField, where);
            // A language may belong to one font only, and listing it twice in the same font is
            // reported too. Languages are recorded even when the font has other problems, so a bad
            // size does not also raise a false "no font has the language" below.
            for (const std::string& language : recipe.languages)
            {
                const auto& known = TextLanguages();
                if (std::none_of(known.begin(), known.end(), [&](const TextLanguage& l) { return language == l.code; }))
                    Problem(where, "\"" + language + "\" is no language of the game");
                else if (!languages.insert(language).second)
                    Problem(where, "the language \"" + language + "\" has an earlier font");
            }
            recipe.faces = Faces(*font, where);
            System::Object* size = Value(*font, kSizeField);
            // The order of the tests matters: the value must be known to exist and to be a boxed
            // 64-bit integer before the casts read it. A missing size, a text or a fraction fails
            // here; 6 and 128 themselves are accepted.
            if (size == nullptr || size->GetClass() != &Nakri::ValueTypeClass<int64_t>::s_Class ||
                static_cast<Nakri::Box<int64_t>*>(size)->GetValue() < kSmallestSize ||
                static_cast<Nakri::Box<int64_t>*>(size)->GetValue() > kLargestSize)
                Problem(where, "\"size\" must be a whole number of pixels from " + std::to_string(kSmallestSize) +
                                   " to " + std::to_string(kLargestSize));
            else
                recipe.size = int32_t(static_cast<Nakri::Box<int64_t>*>(size)->GetValue());
            out.push_back(recipe);
        }
        // Runs after all fonts are read, because only then is it known which languages nobody
        // claimed.
        for (const TextLanguage& language : TextLanguages())
            if (languages.count(language.code) == 0)
                Problem("", std::string("no font has the language \"") + language.code + "\"");
        return m_Errors.empty();
    }

private:
    // A misspelt field would otherwise be left out without a word.
    void RefuseOtherFields(Game::JsonDictionary& o, std::initializer_list<const char*> known, const std::string& where)
    {
        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> field{};
        for (int32_t f = 0; f < o.EntryCount(); ++f)
        {
            if (!o.GetEntry(f, &field))
                continue;
            const std::string name = System::String::ToUtf8(field.key);
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
                Problem(where, "\"" + name + "\" is no field of a font");
        }
    }

    // The result of the lookup is dropped, so a missing field and one holding null look alike to
    // the callers. They report it for required fields, and leave the default for a face's index.
    static System::Object* Value(Game::JsonDictionary& o, const char* key)
    {
        System::Object* value = nullptr;
        o.TryGetValue(System::String::New(key), &value);
        return value;
    }

    // The order of the faces carries meaning: Rasterise takes a character from the first face that
    // can draw it, and Make takes the line metrics from the first face alone.
    std::vector<FontFace> Faces(Game::JsonDictionary& o, const std::string& where)
    {
        std::vector<FontFace> out;
        auto* list = Nakri::TryCast<Game::JsonList>(Value(o, kFacesField));
        if (list == nullptr || list->Count() == 0)
        {
            Problem(where, std::string("\"") + kFacesField + "\" must be a non-empty list of faces");
            return out;
        }
        for (int32_t i = 0; i < list->Count(); ++i)
        {
            FontFace face;
            System::Object* item = (*list)[i];
            // A face is either a plain text, its path, or an object with "file" and an optional
            // "index" for files that hold several faces. For an object, item is replaced by its
            // file value, so both forms meet in the same check below.
            if (auto* entry = Nakri::TryCast<Game::JsonDictionary>(item))
            {
                RefuseOtherFields(*entry, {kFileField, kIndexField}, where + ": face " + std::to_string(i));
                item = Value(*entry, kFileField);
                System::Object* index = Value(*entry, kIndexField);
                // The index may be left out, but must be from 0 to 32767 when given. FreeType
                // treats a negative number as a mere probe of the file, and reads the bits above
                // the low 16 as a variation instance.
                if (index != nullptr && (index->GetClass() != &Nakri::ValueTypeClass<int64_t>::s_Class ||
                                         static_cast<Nakri::Box<int64_t>*>(index)->GetValue() < 0 ||
                                         static_cast<Nakri::Box<int64_t>*>(index)->GetValue() > INT16_MAX))
                    Problem(where, "face " + std::to_string(i) + ": \"index\" must be a face number of the file");
                else if (index != nullptr)
                    face.index = int32_t(static_cast<Nakri::Box<int64_t>*>(index)->GetValue());
            }
            auto* file = Nakri::TryCast<System::String>(item);
            // An item that is no text becomes an empty path, which IsPlainRelativePath refuses, so
            // it needs no message of its own.
            face.file = file != nullptr ? System::String::ToUtf8(file) : std::string();
            if (!IsPlainRelativePath(face.file))
                Problem(where, "the face \"" + face.file + "\" is no path inside the system font folder");
            out.push_back(face);
        }
        return out;
    }

    // Entries that are no text are reported and left out; the rest are returned, so the caller can
    // still check them.
    std::vector<std::string> Texts(Game::JsonDictionary& o, const char* key, const std::string& where)
    {
        std::vector<std::string> out;
        auto* list = Nakri::TryCast<Game::JsonList>(Value(o, key));
        if (list == nullptr || list->Count() == 0)
        {
            Problem(where, std::string("\"") + key + "\" must be a non-empty list of texts");
            return out;
        }
        for (int32_t i = 0; i < list->Count(); ++i)
        {
            auto* text = Nakri::TryCast<System::String>((*list)[i]);
            if (text == nullptr)
                Problem(where, std::string("\"") + key + "\" holds something that is no text");
            else
                out.push_back(System::String::ToUtf8(text));
        }
        return out;
    }

    bool Problem(const std::string& where, const std::string& what)
    {
        m_Errors.push_back(std::string(kFontsFile) + ": " + (where.empty() ? "" : where + ": ") + what);
        return false;
    }

    std::vector<std::string>& m_Errors;
};

struct FaceDeleter
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct LibraryDeleter
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

// One character as FreeType drew it. Sizes and offsets are in pixels, and width and height are 0
// for a character without ink, such as the space.
struct RasterGlyph
{
    uint32_t code = 0;
    int32_t width = 0, height = 0;
    // Bearings: from the pen to the bitmap's left edge, and from the baseline up to its top row.
    // Either can be negative.
    int32_t left = 0, top = 0;
    float advance = 0.0f;
    // One byte per pixel, width * height in all, top row first and without gaps between rows.
    std::vector<uint8_t> coverage;
    // Its place in the atlas, from the atlas' top-left texel.
    int32_t x = 0, y = 0;
};

// Shelves of glyphs, tallest first, in the smallest square-ish power-of-two
// atlas that holds them; false when even the largest is too small.
bool PackGlyphs(std::vector<RasterGlyph*>& glyphs, int32_t& width, int32_t& height)
{
    // With the tallest first, the first glyph of a shelf sets its height and little room is lost
    // above the others. The stable sort keeps glyphs of equal height in their given order, so the
    // same input gives the same atlas. Only the pointers move, not the glyphs.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const RasterGlyph* a, const RasterGlyph* b) { return a->height > b->height; });
    for (width = 64, height = 64; width <= kLargestAtlas;)
    {
        int32_t x = 0, y = 0, shelf = 0;
        bool fits = true;
        for (RasterGlyph* glyph : glyphs)
        {
            // The padding goes to the right of and below the glyph, so a glyph 63 texels wide
            // fills a 64 texel row.
            const int32_t w = glyph->width + kGlyphPadding, h = glyph->height + kGlyphPadding;
            if (x + w > width)
            {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            // The first test catches a glyph wider than the atlas itself, which a fresh shelf
            // cannot help.
            if (w > width || y + h > height)
            {
                fits = false;
                break;
            }
            glyph->x = x;
            glyph->y = y;
            x += w;
            shelf = std::max(shelf, h);
        }
        if (fits)
            return true;
        // Sides double in turn, width first: 64x64, 128x64, 128x128, 256x128 and so on, and every
        // glyph is placed anew in the larger atlas. After 2048x2048 fails, the width becomes 4096
        // and the loop ends.
        if (height < width)
            height *= 2;
        else
            width *= 2;
    }
    return false;
}

bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgbaTopDown)
{
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before use. The
    // row stride of 0 passed below means that rows follow each other without gaps.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgbaTopDown.data(), 0, nullptr) != 0;
}

// Builds one font per call of Make and can be used for several in a row. What it keeps between
// calls is the references to the shared lists and the font's place for messages.
class FontMaker
{
public:
    FontMaker(BuildObjects& made, ContentAssets& assets, std::vector<std::string>& errors)
        : m_Made(made), m_Assets(assets), m_Errors(errors)
    {
    }

    // Returns false only after at least one problem has been noted, which BuildFontsWithImages
    // relies on because it ignores the result. Registration comes last, so a font that fails
    // earlier leaves no asset names behind.
    bool Make(size_t index, const FontRecipe& recipe, const std::vector<ContentText>& texts, Shader& shader,
              const std::string& imageFolder)
    {
        m_Where = FontWhere(index, recipe.name);
        // A sorted set, so a character used in many texts is drawn once and the glyphs come out in
        // code order.
        std::set<uint32_t> codes;
        if (!CollectCodes(recipe, texts, codes))
            return false;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return Problem("FreeType cannot start");
        // Declared before the faces so that it is destroyed after them. Closing the library also
        // frees its open faces, and a face closed later would touch freed memory.
        LibraryPtr ownLibrary(library);
        std::vector<FacePtr> faces;
        for (const FontFace& file : recipe.faces)
        {
            FT_Face face = nullptr;
            const std::string path = std::string(kSystemFontFolder) + "/" + file.file;
            if (FT_New_Face(library, path.c_str(), FT_Long(file.index), &face) != 0)
                return Problem("the face \"" + file.file + "\" (" + std::to_string(file.index) +
                               ") cannot be opened (is its font package installed?)");
            faces.emplace_back(face);
            // A width of 0 means the same as the height. The call can fail for a face that has
            // only fixed bitmap sizes.
            if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(recipe.size)) != 0)
                return Problem("the face \"" + file.file + "\" has no size " + std::to_string(recipe.size));
        }
        // FreeType gives these in 1/64 pixel, so 1184 is 18.5 pixels. Glyphs taken from later
        // faces also use this baseline and line height.
        const FT_Size_Metrics& metrics = faces.front()->size->metrics;
        const float ascender = float(metrics.ascender) / 64.0f;
        const float lineHeight = float(metrics.height) / 64.0f;

        std::vector<RasterGlyph> glyphs;
        glyphs.reserve(codes.size());
        bool good = true;
        // Goes on after a missing glyph, so that one run lists every character the faces lack.
        for (uint32_t code : codes)
        {
            RasterGlyph glyph;
            glyph.code = code;
            if (!Rasterise(faces, code, glyph))
                good = Problem("no face has a glyph for " + CodeText(code) + FirstUse(code, recipe, texts));
            else
                glyphs.push_back(std::move(glyph));
        }
        if (!good)
            return false;
        // The pointers are taken only now that the vector is complete; adding to it later could
        // move the glyphs and leave them dangling. PackGlyphs writes the atlas places through
        // them.
        std::vector<RasterGlyph*> order;
        for (RasterGlyph& glyph : glyphs)
            order.push_back(&glyph);
        int32_t width = 0, height = 0;
        if (!PackGlyphs(order, width, height))
            return Problem("the glyphs do not fit a " + std::to_string(kLargestAtlas) + " texel atlas");

        // White texels whose alpha is the coverage, top row first.
        std::vector<uint8_t> image(size_t(width) * height * 4, 0);
        // Texels without ink are white too, so filtering at a glyph's edge fades only the alpha
        // and does not mix in black.
        for (size_t i = 0; i < image.size(); i += 4)
            image[i] = image[i + 1] = image[i + 2] = 255;
        // Only the alpha byte is written. In an atlas 128 wide, column 1 of the top row of a glyph
        // at x 10, y 2 is texel 2 * 128 + 11 = 267, whose alpha is byte 1071.
        for (const RasterGlyph& glyph : glyphs)
            for (int32_t row = 0; row < glyph.height; ++row)
                for (int32_t column = 0; column < glyph.width; ++column)
                    image[(size_t(glyph.y + row) * width + glyph.x + column) * 4 + 3] =
                        glyph.coverage[size_t(row) * glyph.width + column];
        if (!imageFolder.empty() && !WritePng(imageFolder + "/" + recipe.name + ".png", width, height, image))
            return Problem("its atlas image cannot be written to \"" + imageFolder + "\"");

        Texture2D* texture = MakeTexture(recipe.name, width, height, image);
        Material* material = texture != nullptr ? MakeMaterial(recipe.name, shader, *texture) : nullptr;
        if (material == nullptr)
            return Problem("its atlas or material cannot be made");
        GameObject* prefab = MakePrefab(recipe, glyphs, width, height, ascender, lineHeight, *material);
        if (prefab == nullptr)
            return false;
        // Stops at the first name that is taken. Only the prefab is given a resource path, and
        // that may be empty as well.
        return Register(GameLiterals::FontTextureAssetPrefix + recipe.name, *texture, "") &&
               Register(GameLiterals::FontMaterialAssetPrefix + recipe.name, *material, "") &&
               Register(GameLiterals::FontAssetPrefix + recipe.name, *prefab, PrefabPath(recipe));
    }

private:
    bool CollectCodes(const FontRecipe& recipe, const std::vector<ContentText>& texts, std::set<uint32_t>& codes)
    {
        for (uint32_t code = kFirstPrintable; code <= kLastPrintable; ++code)
            codes.insert(code);
        const std::vector<TextLanguage>& languages = TextLanguages();
        for (size_t l = 0; l < languages.size(); ++l)
        {
            if (std::find(recipe.languages.begin(), recipe.languages.end(), languages[l].code) ==
                recipe.languages.end())
                continue;
            // A text's translations stand in the order of TextLanguages(), so l picks the same
            // language in both lists.
            for (const ContentText& text : texts)
            {
                std::vector<uint32_t> decoded;
                if (!DecodeUtf8(text.texts[l], decoded))
                    return Problem("the \"" + std::string(languages[l].code) + "\" text of \"" + text.key +
                                   "\" is no UTF-8");
                for (uint32_t code : decoded)
                {
                    // Text meshes read UTF-16 units one at a time.
                    if (code > 0xFFFF)
                        return Problem("the \"" + std::string(languages[l].code) + "\" text of \"" + text.key +
                                       "\" has " + CodeText(code) + ", beyond what a text mesh draws");
                    // MakePrefab adds the line feed itself. Other control characters stay in and
                    // need a glyph like any letter.
                    if (code != '\n')
                        codes.insert(code);
                }
            }
        }
        return true;
    }

    // Decodes the texts again to name one that needs the character; this happens only when a glyph
    // is missing. Empty when no text of the recipe's languages uses it, as for a character that is
    // there only through the ASCII range.
    static std::string FirstUse(uint32_t code, const FontRecipe& recipe, const std::vector<ContentText>& texts)
    {
        const std::vector<TextLanguage>& languages = TextLanguages();
        for (const ContentText& text : texts)
            for (size_t l = 0; l < languages.size(); ++l)
            {
                std::vector<uint32_t> decoded;
                if (std::find(recipe.languages.begin(), recipe.languages.end(), languages[l].code) !=
                        recipe.languages.end() &&
                    DecodeUtf8(text.texts[l], decoded) &&
                    std::find(decoded.begin(), decoded.end(), code) != decoded.end())
                    return " (used by the \"" + std::string(languages[l].code) + "\" text of \"" + text.key + "\")";
            }
        return "";
    }

    static bool Rasterise(const std::vector<FacePtr>& faces, uint32_t code, RasterGlyph& glyph)
    {
        for (const FacePtr& face : faces)
        {
            const FT_UInt index = FT_Get_Char_Index(face.get(), code);
            // Index 0 is FreeType's answer for a character the face lacks, so the next face is
            // tried. Without this test the face's "missing" box would be drawn and later faces
            // would never get a chance.
            if (index == 0 || FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // The copy below expects one byte per pixel, so monochrome or colour bitmaps are left
            // to the next face. An empty bitmap passes whatever its mode, since nothing is copied
            // from it.
            if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0)
                continue;
            glyph.width = int32_t(bitmap.width);
            glyph.height = int32_t(bitmap.rows);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.advance = float(slot->advance.x) / 64.0f;
            glyph.coverage.resize(size_t(glyph.width) * glyph.height);
            // The glyph slot belongs to the face and is overwritten by its next load, so the
            // pixels are copied out now. Rows go one by one because pitch can differ from width:
            // with a width of 13 and a pitch of 16, row 2 is read from byte 32 and stored at byte
            // 26.
            for (int32_t row = 0; row < glyph.height; ++row)
                std::memcpy(glyph.coverage.data() + size_t(row) * glyph.width,
                            bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, size_t(glyph.width));
            return true;
        }
        return false;
    }

    Texture2D* MakeTexture(const std::string& name, int32_t width, int32_t height, const std::vector<uint8_t>& image)
    {
        Texture2D* texture = m_Made.New<Texture2D>();
        if (texture == nullptr)
            return nullptr;
        texture->SetName((std::string("Font") + name).c_str());
        if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0u, 1, -1, 0))
            return nullptr;
        // Textures keep their rows bottom-up.
        uint8_t* texels = texture->GetTextureData()->GetDataPtr();
        const size_t rowBytes = size_t(width) * 4;
        // Turns the image over: with a height of 64, image row 0 goes to texture row 63. The
        // texture coordinates in MakePrefab count on this.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(texels + size_t(height - 1 - row) * rowBytes, image.data() + size_t(row) * rowBytes, rowBytes);
        texture->SetIsReadable(false);
        return texture;
    }

    Material* MakeMaterial(const std::string& name, Shader& shader, Texture2D& texture)
    {
        Material* material = m_Made.New<Material>();
        if (material == nullptr)
            return nullptr;
        material->SetName((std::string("Font") + name).c_str());
        material->SetShader(&shader);
        FastPropertyName mainTexture, color;
        mainTexture.Init("_MainTex");
        color.Init("_Color");
        CorvaPropertySheet& saved = material->GetSavedProperties();
        saved.m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>(&texture);
        saved.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        return material;
    }

    GameObject* MakePrefab(const FontRecipe& recipe, const std::vector<RasterGlyph>& glyphs, int32_t width,
                           int32_t height, float ascender, float lineHeight, Material& material)
    {
        const std::string path = PrefabPath(recipe);
        // The object takes the last part of the path, so "A/B" gives "B"; a path without a slash
        // is used whole, because npos + 1 is 0. Without a path, a recipe "X" gives "XFont".
        const std::string objectName = path.empty() ? recipe.name + "Font" : path.substr(path.find_last_of('/') + 1);
        GameObject* prefab = m_Made.NewGameObject(objectName.c_str(), "Transform", nullptr, Vector3f(0, 0, 0));
        MonoBehaviour* behaviour = prefab != nullptr ? m_Made.AddSceneScript(*prefab, "PixFontData") : nullptr;
        auto* font = behaviour != nullptr ? Nakri::TryCast<PixToolkit::PixFontData>(behaviour->GetInstance()) : nullptr;
        if (font == nullptr)
        {
            Problem("the game has no PixFontData script");
            return nullptr;
        }
        // Code that works on managed objects can raise a managed exception. The guard hands it
        // back as a value, so that it becomes an ordinary build problem.
        System::Exception* raised = Nakri::RunGuarded(
            [&]
            {
                using PixToolkit::PixFontChar;
                auto* keys = System::Collections::Generic::List<int32_t>::New(int32_t(glyphs.size()) + 1);
                auto* values = System::Collections::Generic::List<PixFontChar*>::New(int32_t(glyphs.size()) + 1);
                float widest = 0.0f;
                // Height of the baseline above the bottom of the line, with y pointing up. For a
                // line height of 20 and an ascender of 15 it is 5; a glyph with top 12 and height
                // 12 then reaches from 17 down to 5.
                const float baseline = lineHeight - ascender;
                PixFontChar* fallback = nullptr;
                for (const RasterGlyph& glyph : glyphs)
                {
                    auto* c = static_cast<PixFontChar*>(PixFontChar::StaticClass()->New());
                    if (c == nullptr)
                        Nakri::Raise(nullptr);
                    const float left = float(glyph.left), top = baseline + float(glyph.top);
                    c->posTopLeft = CorvaEngine::Vector3(left, top, 0.0f);
                    c->posBottomRight = CorvaEngine::Vector3(left + glyph.width, top - glyph.height, 0.0f);
                    // The atlas place counts rows from the top while texture coordinates count
                    // from the bottom, hence the 1 - y. A glyph at y 32 in an atlas 64 high has
                    // its top edge at 0.5.
                    c->uvTopLeft = CorvaEngine::Vector3(float(glyph.x) / width, 1.0f - float(glyph.y) / height, 0.0f);
                    c->uvBottomRight = CorvaEngine::Vector3(float(glyph.x + glyph.width) / width,
                                                            1.0f - float(glyph.y + glyph.height) / height, 0.0f);
                    c->advance = glyph.advance;
                    widest = std::max(widest, glyph.advance);
                    // Keys and values are parallel lists: an entry belongs to the key at the same
                    // position, so both must be added to together.
                    keys->Add(int32_t(glyph.code));
                    values->Add(c);
                    if (glyph.code == kFallbackCharacter)
                        fallback = c;
                }
                // Code 0 draws what the font lacks.
                keys->Add(0);
                // Not null here: '?' is among the codes of every font, and Make gives up earlier
                // if no face can draw it. Code 0 shares the object of '?' instead of having a
                // copy.
                values->Add(fallback);
                // The layout breaks a line at the code the font resolves: a
                // line feed it lacked would draw as the fallback, on the
                // same line. It has no ink and no advance.
                auto* lineFeed = static_cast<PixFontChar*>(PixFontChar::StaticClass()->New());
                if (lineFeed == nullptr)
                    Nakri::Raise(nullptr);
                // No clash with an earlier key, as CollectCodes never lets a line feed in among
                // the glyphs.
                keys->Add(int32_t(kLineFeedCharacter));
                values->Add(lineFeed);
                font->version = 2;
                font->lineHeight = lineHeight;
                font->useCharacterMap = true;
                font->mapKeys = keys;
                font->mapValues = values;
                font->largestWidth = widest;
                font->texelSize = CorvaEngine::Vector2(1.0f, 1.0f);
                // The script's field takes the managed material, so the native one is passed as
                // its scripting wrapper.
                font->material =
                    Nakri::Cast<CorvaEngine::Material>(GetOrCreateScriptingWrapper(static_cast<Object*>(&material)));
            });
        if (raised != nullptr)
        {
            Problem("its font data cannot be filled");
            return nullptr;
        }
        return prefab;
    }

    // The resource path the game loads the font of the recipe's language
    // from, or none (the Latin scripts use the scenes' own font).
    static std::string PrefabPath(const FontRecipe& recipe)
    {
        using namespace Game::SystemLanguages;
        const std::map<std::string, const char*> paths = {
            {"ru", Game::Localization::kRussianFontPath},
            {"ja", Game::Localization::kJapaneseFontPath},
            {"ko", Game::Localization::kKoreanFontPath},
            {"zh", Game::Localization::kChineseFontPath},
        };
        // The first listed language that has a path decides, so a recipe for "en" and "ru" gets
        // the Russian path.
        for (const std::string& language : recipe.languages)
            if (auto found = paths.find(language); found != paths.end())
                return found->second;
        return "";
    }

    bool Register(const std::string& name, Object& object, const std::string& path)
    {
        if (!m_Assets.Add(name, object, path))
            return Problem("the asset name \"" + name + "\" is taken");
        return true;
    }

    // Returns false so that a caller can note the problem and fail in one statement.
    bool Problem(const std::string& what)
    {
        m_Errors.push_back(std::string(kFontsFile) + ": " + m_Where + ": " + what);
        return false;
    }

    BuildObjects& m_Made;
    ContentAssets& m_Assets;
    std::vector<std::string>& m_Errors;
    // Set at the start of Make, before anything can fail, so that messages name the font being
    // made.
    std::string m_Where;
};
} // namespace

bool ReadFontRecipes(const std::string& contentFolder, std::vector<FontRecipe>& recipes,
                     std::vector<std::string>& errors)
{
    recipes.clear();
    Game::JsonList* fonts = ReadContentList(contentFolder, kFontsFile, kFontsListKey, errors);
    if (fonts == nullptr)
        return false;
    // A list of its own, because RecipeReader wants an empty one and the caller's may already hold
    // problems from earlier steps.
    std::vector<std::string> found;
    RecipeReader(found).Read(*fonts, recipes);
    if (!found.empty())
    {
        // Callers get either the full checked list or none of it, never the half-good recipes Read
        // leaves behind.
        recipes.clear();
        errors.insert(errors.end(), found.begin(), found.end());
        return false;
    }
    return true;
}

bool BuildFonts(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                std::vector<std::string>& errors)
{
    // An empty image folder turns the writing of PNG files off.
    return BuildFontsWithImages(contentFolder, made, assets, errors, std::string());
}

bool BuildFontsWithImages(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                          std::vector<std::string>& errors, const std::string& imageFolder)
{
    std::vector<FontRecipe> recipes;
    std::vector<ContentText> texts;
    const bool read = ReadFontRecipes(contentFolder, recipes, errors);
    // The texts are read even when the recipes failed, so problems in both are reported together.
    // Testing read first would skip them.
    if (!ReadContentTexts(contentFolder, texts, errors) || !read)
        return false;
    Shader* shader = dynamic_cast<Shader*>(assets.Find(GameLiterals::FontShaderAsset));
    if (shader == nullptr)
    {
        errors.push_back(std::string(kFontsFile) + ": the font shader \"" + GameLiterals::FontShaderAsset +
                         "\" is not registered before the fonts");
        return false;
    }
    // The list may already hold problems of other build steps; only a growth from here on counts
    // as a failure of the fonts.
    const size_t before = errors.size();
    FontMaker maker(made, assets, errors);
    // A font that fails does not stop the ones after it, so their problems are reported in the
    // same run.
    for (size_t i = 0; i < recipes.size(); ++i)
        maker.Make(i, recipes[i], texts, *shader, imageFolder);
    return errors.size() == before;
}
