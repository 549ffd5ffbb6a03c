// Bitmap text: FillGlyphs and FillIndices of a 1,000-character text against
// a hand-written loop writing the same quads, UVs, colours and indices from
// the same glyph records (aim: at most 1.5x); and the frame commit of 200
// text meshes whose text changes every frame against the same hand-written
// layout plus the same mesh setters (aim: at most 2x). Ratios are printed
// after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/PixUpdateManager.h"
#include "Game/SpriteToolkit/Text/PixTextGeometry.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixFontChar;
using PixToolkit::PixFontData;
using PixToolkit::PixTextGeometry;
using PixToolkit::PixTextMesh;
using PixToolkit::PixTextMeshData;

// Also the glyph capacity given to the settings and the size of the shared arrays: 4,000 vertices
// and 6,000 indices. The text fills it exactly, so the long layouts leave no unused quads to
// blank.
constexpr int32_t kLongText = 1000;
constexpr int32_t kTextMeshes = 200;
// Larger than the texts shown: "Score: 123456" has 13 characters, so 11 of a mesh's 24 quads are
// unused and must be blanked on each layout.
constexpr int32_t kShortText = 24;

// Attaches T's class as a MonoBehaviour and returns the managed instance, not the native
// component. A failed add gives null and the error text is dropped, so callers have to test the
// result.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

// Static data is scanned: the scene's managed objects stay alive.
struct Scene
{
    PixFontData* font = nullptr;
    PixTextMeshData* settings = nullptr;
    System::String* longText = nullptr;
    Nakri::Array<Vector3>* vertices = nullptr;
    Nakri::Array<Vector2>* uvs = nullptr;
    Nakri::Array<Color32>* colours = nullptr;
    Nakri::Array<int32_t>* indices = nullptr;
    Nakri::Array<PixTextMesh*>* textMeshes = nullptr;
    Nakri::Array<System::String*>* texts = nullptr;
};
Scene g_Scene;

bool StartScene()
{
    // The two image names are pushed before AfterLoad runs, and AfterLoad runs before the first
    // AddScript, which needs the script classes.
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);

    GameObject* holder = CreateGameObject("Font", "Transform", nullptr);
    g_Scene.font = AddScript<PixFontData>(*holder);
    if (g_Scene.font == nullptr)
        return false;
    g_Scene.font->lineHeight = 1.0f;
    // The table is indexed directly by character code, so it needs an entry for each of the codes
    // 0 to 127; HandWrittenLayout reads it with no null check.
    g_Scene.font->characters = Nakri::Array<PixFontChar*>::New(128);
    for (int32_t c = 0; c < 128; ++c)
    {
        auto* glyph = static_cast<PixFontChar*>(PixFontChar::StaticClass()->New());
        // Each glyph is 0.75 wide and 1 high while the pen moves on by 0.8, which leaves a gap of
        // 0.05 between neighbouring quads.
        glyph->posTopLeft = Vector3(0.0f, 1.0f, 0.0f);
        glyph->posBottomRight = Vector3(0.75f, 0.0f, 0.0f);
        // Each code owns a strip 1/128 wide of the texture. For 'a', code 97, u runs from 97/128 =
        // 0.7578125 to 98/128 = 0.765625.
        glyph->uvTopLeft = Vector3(float(c) / 128.0f, 1.0f, 0.0f);
        glyph->uvBottomRight = Vector3(float(c + 1) / 128.0f, 0.0f, 0.0f);
        glyph->advance = 0.8f;
        g_Scene.font->characters->GetData()[c] = glyph;
    }
    // Run once here with its result unused, so that any work a first call does stays out of the
    // timed loops.
    g_Scene.font->GetActiveData();

    g_Scene.settings = static_cast<PixTextMeshData*>(PixTextMeshData::StaticClass()->New());
    g_Scene.settings->anchor = 0;
    g_Scene.settings->maxCharacters = kLongText;
    std::string text;
    // Cycles through the alphabet: 1,000 characters are 38 full rounds and 12 letters more, ending
    // on 'l'.
    for (int32_t i = 0; i < kLongText; ++i)
        text.push_back(char('a' + i % 26));
    g_Scene.longText = System::String::New(text.c_str());
    // These arrays are shared by both long-text benchmarks. They are allocated once, so neither
    // loop pays for allocating its output.
    g_Scene.vertices = Nakri::Array<Vector3>::New(4 * kLongText);
    g_Scene.uvs = Nakri::Array<Vector2>::New(4 * kLongText);
    g_Scene.colours = Nakri::Array<Color32>::New(4 * kLongText);
    g_Scene.indices = Nakri::Array<int32_t>::New(6 * kLongText);

    g_Scene.textMeshes = Nakri::Array<PixTextMesh*>::New(kTextMeshes);
    for (int32_t i = 0; i < kTextMeshes; ++i)
    {
        GameObject* gameObject = CreateGameObject("Text", "Transform", nullptr);
        // Held inactive until the renderer components, font and capacity are in place, so the
        // activation below finds a complete text mesh.
        gameObject->SetActive(false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        PixTextMesh* textMesh = AddScript<PixTextMesh>(*gameObject);
        if (textMesh == nullptr)
            return false;
        textMesh->data->dataVersion = 1;
        textMesh->data->font = g_Scene.font;
        textMesh->data->anchor = 0;
        textMesh->data->maxCharacters = kShortText;
        gameObject->SetActive(true);
        g_Scene.textMeshes->GetData()[i] = textMesh;
    }
    g_Scene.texts = Nakri::Array<System::String*>::New(2);
    // Both texts have 13 characters but different digits, so switching between them changes the
    // content and not the number of visible quads.
    g_Scene.texts->GetData()[0] = System::String::New("Score: 123456");
    g_Scene.texts->GetData()[1] = System::String::New("Score: 654321");
    return true;
}

void BM_FillGlyphsAndIndices(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The input is prepared again in every iteration, so its cost counts towards the time
        // compared with the hand-written loop.
        PixToolkit::TextLayoutInput* input =
            PixTextGeometry::PrepareInput(g_Scene.settings, g_Scene.font, g_Scene.longText);
        benchmark::DoNotOptimize(
            PixTextGeometry::FillGlyphs(g_Scene.vertices, g_Scene.uvs, nullptr, g_Scene.colours, 0, input));
        PixTextGeometry::FillIndices(g_Scene.indices, 0, 0, input);
    }
}
BENCHMARK(BM_FillGlyphsAndIndices)->Unit(benchmark::kMicrosecond);

// The same quads written directly from the glyph table: one line, left
// aligned, white, one pass to measure and one to write.
void HandWrittenLayout(System::String* text, int32_t capacity, Vector3* v, Vector2* uv, Color32* colour,
                       int32_t* indices)
{
    PixFontChar* const* glyphs = g_Scene.font->characters->GetData();
    const int32_t length = text->GetLength();
    const char16_t* chars = text->GetChars();
    // Text beyond the capacity is cut off; the arrays hold only 4 * capacity vertices.
    const int32_t count = length < capacity ? length : capacity;
    // Puts the line's top at zero: with a line height of 1 the glyph corners at y = 1 and y = 0
    // land at 0 and -1.
    const float baseY = -g_Scene.font->lineHeight;
    float x = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // Codes of 128 and above use glyph 0, since the table ends at 127.
        const PixFontChar* g = glyphs[chars[i] < 128 ? chars[i] : 0];
        const int32_t q = 4 * i;
        // The corners go top left, top right, bottom left, bottom right, and the UVs below must
        // keep that order. The third glyph (i = 2) starts at x = 1.6, so vertices 8 to 11 span x
        // from 1.6 to 2.35.
        v[q] = Vector3(x + g->posTopLeft.x, baseY + g->posTopLeft.y, 0.0f);
        v[q + 1] = Vector3(x + g->posBottomRight.x, baseY + g->posTopLeft.y, 0.0f);
        v[q + 2] = Vector3(x + g->posTopLeft.x, baseY + g->posBottomRight.y, 0.0f);
        v[q + 3] = Vector3(x + g->posBottomRight.x, baseY + g->posBottomRight.y, 0.0f);
        uv[q] = Vector2(g->uvTopLeft.x, g->uvTopLeft.y);
        uv[q + 1] = Vector2(g->uvBottomRight.x, g->uvTopLeft.y);
        uv[q + 2] = Vector2(g->uvTopLeft.x, g->uvBottomRight.y);
        uv[q + 3] = Vector2(g->uvBottomRight.x, g->uvBottomRight.y);
        colour[q] = colour[q + 1] = colour[q + 2] = colour[q + 3] = Color32(255, 255, 255, 255);
        x += g->advance;
    }
    // Quads past the text collapse to a single point and draw nothing. For 13 characters in 24
    // places these are vertices 52 to 95; without this, letters of a longer earlier text would
    // stay visible. Colours are left as they were.
    for (int32_t q = 4 * count; q < 4 * capacity; ++q)
    {
        v[q] = Vector3();
        uv[q] = Vector2();
    }
    // Written for the whole capacity, not just the text, so the indices hold for any text that
    // fits. A null pointer skips the loop.
    for (int32_t i = 0; indices != nullptr && i < capacity; ++i)
    {
        const int32_t b = 4 * i;
        int32_t* out = indices + 6 * i;
        // Two triangles share the diagonal from top left to bottom right. Quad 1 gives 4, 5, 7 and
        // 6, 4, 7.
        out[0] = b;
        out[1] = b + 1;
        out[2] = b + 3;
        out[3] = b + 2;
        out[4] = b;
        out[5] = b + 3;
    }
}

void BM_HandWrittenQuads(benchmark::State& state)
{
    for (auto _ : state)
    {
        HandWrittenLayout(g_Scene.longText, kLongText, g_Scene.vertices->GetData(), g_Scene.uvs->GetData(),
                          g_Scene.colours->GetData(), g_Scene.indices->GetData());
        // Makes the compiler treat the array writes as observed, so it cannot drop them as dead
        // stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenQuads)->Unit(benchmark::kMicrosecond);

void BM_TextMeshFrameCommit(benchmark::State& state)
{
    int32_t frame = 0;
    for (auto _ : state)
    {
        // Alternates between 1 and 0, so consecutive iterations hand each mesh a different string.
        frame ^= 1;
        System::String* text = g_Scene.texts->GetData()[frame];
        for (int32_t i = 0; i < kTextMeshes; ++i)
            g_Scene.textMeshes->GetData()[i]->set_text(text);
        // The flush belongs to the timed frame: the 200 set_text calls and the commit are measured
        // together.
        PixToolkit::PixUpdateManager::FlushQueues();
    }
}
BENCHMARK(BM_TextMeshFrameCommit)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenTextFrame(benchmark::State& state)
{
    int32_t frame = 0;
    for (auto _ : state)
    {
        frame ^= 1;
        System::String* text = g_Scene.texts->GetData()[frame];
        for (int32_t i = 0; i < kTextMeshes; ++i)
        {
            // The layout writes straight into the text mesh's own arrays, which must hold at least
            // 4 * 24 entries each.
            PixTextMesh* textMesh = g_Scene.textMeshes->GetData()[i];
            // The topology stays: a text change writes no indices.
            HandWrittenLayout(text, kShortText, textMesh->vertices->GetData(), textMesh->uvs->GetData(),
                              textMesh->untintedColours->GetData(), nullptr);
            CorvaEngine::Mesh* mesh = textMesh->mesh.Get();
            mesh->set_vertices(textMesh->vertices);
            mesh->set_uv(textMesh->uvs);
            mesh->RecalculateBounds();
        }
    }
}
BENCHMARK(BM_HandWrittenTextFrame)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The first name is divided by the second. Both must match the registered function names
    // exactly, so renaming a benchmark means changing its string here.
    bench::PrintRatio(times, "FillGlyphs + FillIndices / hand-written quads (<=1.5)", "BM_FillGlyphsAndIndices",
                      "BM_HandWrittenQuads");
    bench::PrintRatio(times, "text mesh frame commit / hand-written frame (<=2)", "BM_TextMeshFrameCommit",
                      "BM_HandWrittenTextFrame");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    device.recording = false;
    // Declared after the device, so it is destroyed before it; the device therefore outlives its
    // installation and covers the whole run.
    ScopedGfxDevice installed(&device);
    // Must succeed before the benchmarks start, because they use the pointers in g_Scene without
    // testing them.
    if (!StartScene())
    {
        std::fprintf(stderr, "the text meshes were not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
