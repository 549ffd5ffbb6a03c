/*
 * Times three parts of the text code against plain code doing similar work: putting up to 500
 * glyphs into a new dynamic font, laying out a 1000-character paragraph, and fetching one cached
 * mesh among 50. main starts the object model and runs two class hooks before a benchmark creates
 * a font or texture. The benchmarks that use a Font first call GetFixture, which installs a device
 * that drops uploads and sets the graphics caps. The layout and cache benchmarks share one static
 * font and the generator's cache, so they clear that cache around their work. PrintRatios then
 * looks the results up by benchmark name and prints each pair.
 */
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace TextRendering;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Uploads go nowhere.
class DiscardingDevice : public RecordingGfxDevice
{
public:
    // The body is empty, so an upload costs no more than the call, and the pixels are neither read
    // nor kept.
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int, int, int, int, uint32_t, int) override
    {
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int) override {}
};

std::vector<uint8_t> FontBytes()
{
    // If the file cannot be opened, the iterators meet the end at once and the result is an empty
    // vector.
    std::ifstream file(kDejaVuSans, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first 500 characters the font has, from '!' on.
std::vector<UTF16> DistinctGlyphs()
{
    std::vector<UTF16> codes;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kDejaVuSans, 0, &face);
    FT_UInt index = 0;
    // FreeType sets index to 0 when there are no more characters, so a small font yields fewer
    // than 500. The range test drops the space and control codes and stops short of the surrogates
    // at 0xD800, so each code fits a single UTF16 unit.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && codes.size() < 500;
         code = FT_Get_Next_Char(face, code, &index))
        if (code > 32 && code < 0xD800)
            codes.push_back(UTF16(code));
    // The face goes first, because FT_Done_FreeType also destroys the faces its library still
    // owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return codes;
}

struct Fixture
{
    DiscardingDevice device;
    std::vector<uint8_t> bytes = FontBytes();
    std::vector<UTF16> glyphs = DistinctGlyphs();
};

Fixture& GetFixture()
{
    // The fixture is allocated once and not deleted, so the device pointer given to SetGfxDevice
    // stays valid until the process ends.
    static Fixture* fixture = []
    {
        auto* made = new Fixture();
        SetGfxDevice(&made->device);
        // The caps are fixed by hand, with 4096 as the largest texture side and every format
        // marked as supported, so the result does not depend on the machine's GPU.
        GetGraphicsCaps().maxTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        return made;
    }();
    return *fixture;
}

// Returns a new font and hands its texture back through the reference. The caller destroys both.
Font* NewDynamicFont(const std::vector<uint8_t>& bytes, Texture2D*& texture)
{
    auto* font = static_cast<Font*>(
        CreateObjectFromType(&TypeRecords::TextRendering_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    // This field is what makes the font dynamic. It is set, like the name, size, data and texture,
    // ahead of the AfterLoad call.
    font->GetImpl().m_ConvertCase = kDynamicFont;
    font->GetImpl().m_FontNames = {"DejaVu Sans"};
    // The same 32 is used by the timed request and by the FreeType loop, so both sides produce
    // glyphs of one size.
    font->SetFontSize(32);
    // Gives the font the whole font file as its data, from the first byte to one past the last.
    font->GetImpl().m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                                      reinterpret_cast<const char*>(bytes.data() + bytes.size()));
    texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    font->SetTexture(PPtr<Texture>(texture));
    font->AfterLoad(0);
    return font;
}

void BM_RequestCharactersInTexture(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        // Making and destroying the font and texture stay outside the measured time. A new font
        // per iteration means the timed request always meets one from which nothing has been
        // requested yet.
        state.PauseTiming();
        Texture2D* texture = nullptr;
        Font* font = NewDynamicFont(fixture.bytes, texture);
        state.ResumeTiming();
        font->RequestCharactersInTexture(fixture.glyphs.data(), int32_t(fixture.glyphs.size()), 32, 0, nullptr, 1.0f);
        state.PauseTiming();
        // The font is destroyed before the texture it refers to.
        DestroySingleObject(font);
        DestroySingleObject(texture);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RequestCharactersInTexture)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLoadAndRender(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // FreeType does not copy a memory face's data. The bytes must outlive the face, and the
    // fixture's vector does.
    FT_New_Memory_Face(library, fixture.bytes.data(), FT_Long(fixture.bytes.size()), 0, &face);
    for (auto _ : state)
    {
        // Sizes are in 1/64 point, so 32 * 64 is 32 points, and at 72 dpi a point is one pixel.
        // The width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, 32 * 64, 72, 72);
        for (UTF16 code : fixture.glyphs)
        {
            // The face has one glyph slot that each load overwrites, so a glyph has to be rendered
            // and used before the next is loaded.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLoadAndRender)->Unit(benchmark::kMillisecond);

// A static font with exact advances for the layout benchmarks.
Font* StaticFont()
{
    // Built at the first call and shared by the layout and cache benchmarks, outside their timed
    // loops.
    static Font* font = []
    {
        auto* made = static_cast<Font*>(
            CreateObjectFromType(&TypeRecords::TextRendering_Font, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->SetFontSize(16);
        // 19 is the ascent of 15 plus the 4 below the baseline. The plain layout loop repeats both
        // numbers, starting at y = 15 and stepping by 19, so a change here must be made there too.
        made->SetLineSpacing(19.0f);
        made->GetImpl().m_Ascent = 15.0f;
        made->GetImpl().m_Descent = -4.0f;
        for (uint32_t code = 32; code < 127; ++code)
        {
            CharacterInfo info;
            info.index = code;
            // Advances run from 6 to 10, and a space takes 4. For 'a', code 97, the remainder is 2
            // and the advance is 8.
            info.advance = code == ' ' ? 4.0f : float(6 + code % 5);
            // The negative height makes the box run from 12 down to -3. The plain loop's quads are
            // also 15 tall, from y - 12 to y + 3. A space gets an empty box.
            info.vert = code == ' ' ? Rectf() : Rectf(0.0f, 12.0f, info.advance - 1.0f, -15.0f);
            info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, -0.1f);
            made->GetImpl().m_CharacterRects.push_back(info);
        }
        // Called once all 95 characters are in the list it works from.
        made->BuildCharacterCache();
        return made;
    }();
    return font;
}

std::string Paragraph()
{
    const std::string words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    std::string text;
    // The eight words with their spaces take 55 characters. Eighteen rounds make 990, two more
    // words bring it to 1002, and the resize cuts that to exactly 1000, so the text ends in "lorem
    // ipsu".
    for (size_t i = 0; text.size() < 1000; ++i)
        text += words[i % 8] + " ";
    text.resize(1000);
    return text;
}

void BM_GenerateParagraph(benchmark::State& state)
{
    // Called for its effect alone: it installs the device and caps on the first call.
    GetFixture();
    const UTF16String text(Paragraph().c_str(), kMemTempAlloc);
    Font* font = StaticFont();
    for (auto _ : state)
    {
        // Without this, iterations after the first could be answered from the cache and would not
        // measure generation.
        TextMeshGenerator::ClearCache();
        benchmark::DoNotOptimize(TextMeshGenerator::Get(text, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255),
                                                        0, 400.0f, 4.0f, 1.0f, 1.0f, 0));
    }
    TextMeshGenerator::ClearCache();
}
BENCHMARK(BM_GenerateParagraph)->Unit(benchmark::kMicrosecond);

// The same string laid out by hand: cached advances, a greedy wrap at 400,
// four vertices per character into a preallocated array, and what every
// text mesh needs beside them: the two triangles of each quad and a caret
// per character.
void BM_PlainLayoutLoop(benchmark::State& state)
{
    GetFixture();
    const std::string text = Paragraph();
    Font* font = StaticFont();
    // Indexed directly by character code. The paragraph is plain ASCII, so the index stays below
    // 128, and codes without an advance keep 0.
    std::vector<float> advances(128);
    for (uint32_t code = 32; code < 127; ++code)
        advances[code] = font->GetCharacterAdvance(code, 16, 0);
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    // Sized for one character more than the text has and allocated before the timed loop, so that
    // loop does no allocation.
    std::vector<Vertex> vertices(4 * (text.size() + 1));
    std::vector<uint16_t> indices(6 * (text.size() + 1));
    std::vector<Vector2f> carets(text.size() + 1);
    for (auto _ : state)
    {
        float x = 0.0f, y = 15.0f;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const float advance = advances[uint8_t(text[i])];
            // A character that would pass 400 starts a new line, while a space may run over the
            // edge. At x = 395 an advance of 8 would reach 403, so x returns to 0 and y goes from
            // 15 to 34. Words are not kept whole.
            if (text[i] != ' ' && x + advance > 400.0f)
            {
                x = 0.0f;
                y += 19.0f;
            }
            carets[i] = Vector2f(x, y - 12.0f);
            // With 1000 characters the largest base is 3996, well inside 16 bits. A text of more
            // than 16,384 characters would wrap around.
            const uint16_t base = uint16_t(4 * i);
            uint16_t* triangles = &indices[6 * i];
            // The quad's corners run clockwise on a y-down page from the top left, and its
            // triangles are 1, 2, 0 and 2, 3, 0.
            triangles[0] = uint16_t(base + 1);
            triangles[1] = uint16_t(base + 2);
            triangles[2] = base;
            triangles[3] = uint16_t(base + 2);
            triangles[4] = uint16_t(base + 3);
            triangles[5] = base;
            Vertex* quad = &vertices[4 * i];
            quad[0] = {x, y - 12.0f, 0.0f, 0xffffffffu, 0.0f, 0.0f};
            quad[1] = {x + advance, y - 12.0f, 0.0f, 0xffffffffu, 1.0f, 0.0f};
            quad[2] = {x + advance, y + 3.0f, 0.0f, 0xffffffffu, 1.0f, 1.0f};
            quad[3] = {x, y + 3.0f, 0.0f, 0xffffffffu, 0.0f, 1.0f};
            x += advance;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(carets.data());
        // Together with the three calls above, this makes the compiler treat the arrays as read,
        // so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLayoutLoop)->Unit(benchmark::kMicrosecond);

std::vector<UTF16String*>& FiftyTexts()
{
    static std::vector<UTF16String*> texts = []
    {
        std::vector<UTF16String*> made;
        // The texts run from "Score: 1000" to "Score: 1049". They are equally long and differ in
        // the last two digits alone, so comparing two of them has to go nearly to the end.
        for (int i = 0; i < 50; ++i)
            made.push_back(new UTF16String(("Score: " + std::to_string(1000 + i)).c_str(), kMemTempAlloc));
        return made;
    }();
    return texts;
}

void BM_CachedGetAmong50(benchmark::State& state)
{
    GetFixture();
    Font* font = StaticFont();
    TextMeshGenerator::ClearCache();
    // Fills the cache before timing. The timed call must repeat these arguments exactly, or it
    // would ask for a different mesh.
    for (UTF16String* text : FiftyTexts())
        TextMeshGenerator::Get(*text, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1, 0);
    const UTF16String& last = *FiftyTexts().back();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TextMeshGenerator::Get(last, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1, 0));
    TextMeshGenerator::ClearCache();
}
BENCHMARK(BM_CachedGetAmong50);

// The same 50 keys compared in a plain loop.
void BM_Compare50Keys(benchmark::State& state)
{
    struct Key
    {
        int32_t font, anchor, alignment;
        float wrap, tab, spacing;
        std::vector<UTF16> text;
        int32_t size;
        float pixels;
        int32_t style;
        bool rich, pixelCorrect;
        uint32_t color;
    };
    std::vector<Key> keys;
    for (UTF16String* text : FiftyTexts())
        keys.push_back({7, 0, 0, 0.0f, 4.0f, 1.0f,
                        std::vector<UTF16>(text->GetText(), text->GetText() + text->GetLength()), 0, 1.0f, 0, false,
                        false, 0xffffffffu});
    // A copy with its own text buffer, so a match has to compare the characters. As it equals the
    // last key, the loop goes through 49 mismatches first.
    const Key wanted = keys.back();
    for (auto _ : state)
    {
        const Key* found = nullptr;
        // The keys agree in all fields except the text, so the six tests before it pass each time
        // and the text comparison decides.
        for (const Key& key : keys)
            if (key.font == wanted.font && key.anchor == wanted.anchor && key.alignment == wanted.alignment &&
                key.wrap == wanted.wrap && key.tab == wanted.tab && key.spacing == wanted.spacing &&
                key.text == wanted.text && key.size == wanted.size && key.pixels == wanted.pixels &&
                key.style == wanted.style && key.rich == wanted.rich && key.pixelCorrect == wanted.pixelCorrect &&
                key.color == wanted.color)
            {
                found = &key;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Compare50Keys);

void PrintRatios(const bench::RunTimes& times)
{
    // The strings must equal the names of the benchmark functions, since the times are looked up
    // by them.
    bench::PrintRatio(times, "500 glyphs into a fresh font / FreeType", "BM_RequestCharactersInTexture",
                      "BM_FreeTypeLoadAndRender");
    bench::PrintRatio(times, "1000-char wrapped paragraph / plain loop", "BM_GenerateParagraph", "BM_PlainLayoutLoop");
    bench::PrintRatio(times, "cached Get among 50 / plain compare", "BM_CachedGetAmong50", "BM_Compare50Keys");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // These hooks run after the object model has started and before the benchmarks create their
    // fonts and textures.
    ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
