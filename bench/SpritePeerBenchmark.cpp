// 10,000 sprites from one atlas, each with its own position, rotation and
// colour, drawn every frame at 1280x720 headless on llvmpipe: through the
// engine's whole path (sprite renderers on game objects, the camera's
// culling, sorting and batching, the forward loop, the OpenGL ES device)
// against SDL2's own 2D renderer on its OpenGL ES 2 back end (one
// SDL_RenderCopyExF per sprite with its colour modulation, the same atlas
// cells and quads) on SDL's offscreen video driver, which renders into an
// EGL pbuffer on Mesa as the engine's headless context does. The time is
// the main thread's CPU time a frame from the first call to the last,
// before glFinish: the GPU's wait is left out. llvmpipe rasterizes on a
// thread of its own (LP_NUM_THREADS=1 unless set), so its work is not
// counted on either side. The engine runs without worker threads: all its
// work is on the measured thread. The ratio is printed (target at most 1.0),
// and the checksum of the engine's last frame read back (CORVA_BENCH_FRAME
// and CORVA_BENCH_PEER_FRAME name PPM files that receive the engine's and
// SDL's last frames).
//
// SDL runs first and stops before the engine's context is made: the two
// never share a thread's current context.

#include "bench/BenchmarkSupport.h"

#include "Platform/UIKit/GLContext.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/SpriteMaterialWriter.h"

#include <SDL2/SDL.h>

#include <EGL/egl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSprites = 10000;
// The atlas: 4 x 4 cells of 32 texels.
constexpr int kCell = 32;
constexpr int kCells = 4;
constexpr int kAtlas = kCell * kCells;

double ThreadCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool QuietPeerConsole(int, const char*, va_list)
{
    return false;
}

// One sprite of the scene: its place, its turn and its colour, the same on
// both sides (pixels from the bottom-left).
struct PeerSprite
{
    float x, y;
    float degrees;
    uint8_t r, g, b, a;
    int cell;
};

std::vector<PeerSprite> MakeSprites()
{
    std::vector<PeerSprite> sprites(kSprites);
    uint32_t seed = 12345;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (PeerSprite& s : sprites)
    {
        s.x = float(next() % kWidth);
        s.y = float(next() % kHeight);
        s.degrees = float(next() % 360);
        s.r = uint8_t(128 + next() % 128);
        s.g = uint8_t(128 + next() % 128);
        s.b = uint8_t(128 + next() % 128);
        s.a = uint8_t(160 + next() % 96);
        s.cell = int(next() % (kCells * kCells));
    }
    return sprites;
}

// The atlas, rows from the bottom: each cell a disc of its own colour with
// a lighter rim, transparent around it.
std::vector<uint8_t> MakeAtlas()
{
    std::vector<uint8_t> pixels(size_t(kAtlas) * kAtlas * 4, 0);
    for (int y = 0; y < kAtlas; ++y)
        for (int x = 0; x < kAtlas; ++x)
        {
            const int cell = (y / kCell) * kCells + x / kCell;
            const float dx = float(x % kCell) + 0.5f - kCell * 0.5f;
            const float dy = float(y % kCell) + 0.5f - kCell * 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = &pixels[(size_t(y) * kAtlas + size_t(x)) * 4];
            if (d > kCell * 0.5f)
                continue;
            const bool rim = d > kCell * 0.5f - 3.0f;
            p[0] = uint8_t(rim ? 255 : 60 + 12 * cell);
            p[1] = uint8_t(rim ? 255 : 240 - 10 * cell);
            p[2] = uint8_t(rim ? 255 : 30 * (cell % 8));
            p[3] = 255;
        }
    return pixels;
}

// The GL entry points the benchmark calls itself, from whichever context is
// current.
void GLFinish()
{
    static const auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
    finish();
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// The bound framebuffer's pixels, rows from the bottom.
std::vector<uint8_t> ReadFramePixels()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const auto store = reinterpret_cast<void (*)(uint32_t, int32_t)>(eglGetProcAddress("glPixelStorei"));
    const auto read = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*)>(
        eglGetProcAddress("glReadPixels"));
    const uint32_t packAlignment = 0x0D05, rgba = 0x1908, unsignedByte = 0x1401;
    store(packAlignment, 1);
    read(0, 0, kWidth, kHeight, rgba, unsignedByte, pixels.data());
    return pixels;
}

void WritePPM(const char* path, const std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            std::fwrite(&pixels[(size_t(y) * kWidth + size_t(x)) * 4], 1, 3, file);
    std::fclose(file);
}

uint64_t g_EngineChecksum = 0;

// SDL's renderer: the texture made once, every sprite copied every frame.
void BM_SDLRendererSprites(benchmark::State& state)
{
    setenv("LP_NUM_THREADS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return state.SkipWithError(SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name) != "opengles2")
    {
        state.SkipWithError("SDL's OpenGL ES 2 renderer did not start");
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    const std::vector<uint8_t> atlas = MakeAtlas();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kAtlas, kAtlas);
    // SDL's rows go from the top.
    std::vector<uint8_t> flipped(atlas.size());
    for (int y = 0; y < kAtlas; ++y)
        std::copy_n(&atlas[size_t(kAtlas - 1 - y) * kAtlas * 4], kAtlas * 4, &flipped[size_t(y) * kAtlas * 4]);
    SDL_UpdateTexture(texture, nullptr, flipped.data(), kAtlas * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const std::vector<PeerSprite> sprites = MakeSprites();
    const auto frame = [&]
    {
        SDL_SetRenderDrawColor(renderer, 20, 24, 32, 255);
        SDL_RenderClear(renderer);
        for (const PeerSprite& s : sprites)
        {
            const int cx = s.cell % kCells, cy = s.cell / kCells;
            const SDL_Rect source{cx * kCell, (kCells - 1 - cy) * kCell, kCell, kCell};
            const SDL_FRect target{s.x - kCell * 0.5f, float(kHeight) - s.y - kCell * 0.5f, float(kCell), float(kCell)};
            SDL_SetTextureColorMod(texture, s.r, s.g, s.b);
            SDL_SetTextureAlphaMod(texture, s.a);
            // SDL turns clockwise on a screen whose y goes down: the same turn.
            SDL_RenderCopyExF(renderer, texture, &source, &target, -double(s.degrees), nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(renderer);
    };
    // The first frames make the programs, as on the engine's side.
    for (int i = 0; i < 3; ++i)
        frame();
    GLFinish();
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        frame();
        const double spent = ThreadCpuSeconds() - start;
        GLFinish();
        state.SetIterationTime(spent);
    }
    if (const char* path = std::getenv("CORVA_BENCH_PEER_FRAME"))
        WritePPM(path, ReadFramePixels());
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.counters["sprites"] = kSprites;
}
BENCHMARK(BM_SDLRendererSprites)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

std::shared_ptr<uikit::GLContext> s_EngineContext;

void AcquireEngineContext()
{
    uikit::GLContext::SetCurrent(s_EngineContext);
}

void ReleaseEngineContext()
{
    uikit::GLContext::SetCurrent(nullptr);
}

// The engine's scene: the device on a 1280x720 headless surface, the
// default sprite material, 16 sprites over one atlas texture, 10,000
// renderers and an orthographic camera of one unit a pixel.
struct EngineScene
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
    std::vector<Object*> objects;
    std::vector<GameObject*> gameObjects;

    bool Start()
    {
        s_EngineContext = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, nullptr, kWidth, kHeight);
        if (!s_EngineContext || !uikit::GLContext::SetCurrent(s_EngineContext))
            return false;
        ShellContextFunctions functions;
        functions.acquireContext = &AcquireEngineContext;
        functions.releaseContext = &ReleaseEngineContext;
        SetShellContextFunctions(&functions);
        TextureIdMap::Initialize();
        SetPrintfConsoleHook(&QuietPeerConsole);
        device = CreateGfxDeviceWithClient(kRendererOpenGLES3x, kGfxCreateDirect);
        SetPrintfConsoleHook(nullptr);
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        GfxDeviceGLES& gles = static_cast<GfxDeviceGLES&>(*device);
        FramebufferStateGLES& framebuffer = gles.CurrentFramebuffer();
        RenderSurfaceGLES color = framebuffer.defaultColor;
        RenderSurfaceGLES depth = framebuffer.defaultDepth;
        color.width = depth.width = kWidth;
        color.height = depth.height = kHeight;
        SetDefaultFramebufferGLES(framebuffer, color, depth, framebuffer.defaultFramebuffer);
        SetCurrentTargetsGLES(framebuffer, framebuffer.defaultSetup);
        ReportScreenGeometry(kWidth, kHeight, kLandscapeLeft);
        // The build settings a player loads: dynamic batching on, as a new
        // project has it.
        SetGameManager(kManagerBuildSettings, Make<BuildSettings>());
        RenderManager::Create();
        GetShaderGlobalMaximumLOD() = INT_MAX;
        InitializeShaderRuntime();
        StaticVertexFormat::InitializeAll();

        std::vector<WrittenShader> shaders;
        std::string error;
        if (!WriteBuiltinShaders(std::string(CORVA_SOURCE_DIR) + "/Content/Shaders/Builtin", shaders, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        Shader* shader = nullptr;
        for (const WrittenShader& written : shaders)
            if (written.name == "Sprites/Default")
            {
                shader = Make<Shader>();
                ReadWrittenShader(written, *shader);
            }
        if (shader == nullptr)
            return false;
        Material* material = NewSpritesDefaultMaterial(*shader);
        if (material == nullptr)
            return false;
        objects.push_back(material);

        const std::vector<uint8_t> atlas = MakeAtlas();
        Texture2D* texture = Make<Texture2D>();
        texture->InitTexture(kAtlas, kAtlas, kTexFormatRGBA32, 0, 1, -1, 0);
        texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(atlas.data()), kAtlas * kAtlas);
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
        texture->UpdateImageDataDontTouchMipmap();

        std::vector<Sprite*> cells;
        for (int cell = 0; cell < kCells * kCells; ++cell)
            cells.push_back(&MakeCellSprite(*texture, cell));

        for (const PeerSprite& s : MakeSprites())
        {
            GameObject* gameObject = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
            gameObjects.push_back(gameObject);
            gameObject->GetTransformPtr()->SetPositionAndRotation(
                Vector3f(s.x - kWidth * 0.5f, s.y - kHeight * 0.5f, 0.0f),
                Quaternionf(0.0f, 0.0f, std::sin(s.degrees * float(M_PI) / 360.0f),
                            std::cos(s.degrees * float(M_PI) / 360.0f)));
            SpriteRenderer& renderer = *gameObject->QueryComponent<SpriteRenderer>();
            renderer.SetSprite(cells[size_t(s.cell)]);
            renderer.SetColor(ColorRGBAf(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f));
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material->GetInstanceID(), 0);
        }

        GameObject* holder = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        gameObjects.push_back(holder);
        holder->GetTransformPtr()->SetPosition(Vector3f(0, 0, -10));
        camera = holder->QueryComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kHeight * 0.5f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(20 / 255.0f, 24 / 255.0f, 32 / 255.0f, 1.0f));
        return true;
    }

    template <class T> T* Make()
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        objects.push_back(object);
        return object;
    }

    // A 32 x 32 quad about its centre, one unit a texel, over one cell.
    Sprite& MakeCellSprite(Texture2D& texture, int cell)
    {
        const float cx = float((cell % kCells) * kCell), cy = float((cell / kCells) * kCell);
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        objects.push_back(sprite);
        sprite->Initialize(Rectf(cx, cy, kCell, kCell), Vector2f(0.5f, 0.5f), 1.0f);
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = PPtr<Texture2D>(&texture);
        rd.textureRect = Rectf(cx, cy, kCell, kCell);
        rd.uvTransform = Vector4f(1.0f, cx + kCell * 0.5f, 1.0f, cy + kCell * 0.5f);
        SharedMeshData* data = rd.AcquireWritableMeshData();
        ResizeSpriteVertexData(*data, 4);
        ResizeSpriteIndexBuffer(*data, 6);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data->m_IndexBuffer.data(), indices, sizeof(indices));
        const float h = kCell * 0.5f;
        const Vector3f corners[4] = {{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}};
        const Vector2f uvs[4] = {{cx / kAtlas, cy / kAtlas},
                                 {(cx + kCell) / kAtlas, cy / kAtlas},
                                 {cx / kAtlas, (cy + kCell) / kAtlas},
                                 {(cx + kCell) / kAtlas, (cy + kCell) / kAtlas}};
        VertexData& vertices = data->m_VertexData;
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(vertices.GetChannelDataPtr(kShaderChannelVertex) +
                            i * vertices.GetChannelStride(kShaderChannelVertex),
                        &corners[i], sizeof(Vector3f));
            std::memcpy(vertices.GetChannelDataPtr(kShaderChannelTexCoord0) +
                            i * vertices.GetChannelStride(kShaderChannelTexCoord0),
                        &uvs[i], sizeof(Vector2f));
        }
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(h, h, 0));
        data->m_SubMeshes.clear();
        data->m_SubMeshes.push_back(subMesh);
        data->Release();
        sprite->MarkRenderDataDirty();
        return *sprite;
    }

    void Frame()
    {
        if (!device->IsInsideFrame())
            device->BeginFrame();
        GetRenderManager()->RenderCameras(0, nullptr, nullptr);
        device->EndFrame();
    }
};

void BM_EngineSprites(benchmark::State& state)
{
    static EngineScene scene;
    static const bool started = scene.Start();
    if (!started)
        return state.SkipWithError("the engine's scene did not start");
    // The first frames make the programs and buffers.
    for (int i = 0; i < 3; ++i)
        scene.Frame();
    GLFinish();
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        scene.Frame();
        const double spent = ThreadCpuSeconds() - start;
        GLFinish();
        state.SetIterationTime(spent);
    }
    const std::vector<uint8_t> pixels = ReadFramePixels();
    g_EngineChecksum = Fnv1a(pixels);
    if (const char* path = std::getenv("CORVA_BENCH_FRAME"))
        WritePPM(path, pixels);
    state.counters["sprites"] = kSprites;
}
BENCHMARK(BM_EngineSprites)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n10,000 atlas sprites at %dx%d, main thread's CPU time a frame, GPU wait left out:\n", kWidth,
                kHeight);
    bench::PrintRatio(times, "engine / SDL2's GLES2 renderer (<=1.0)", "BM_EngineSprites/min_time:2.000/manual_time",
                      "BM_SDLRendererSprites/min_time:2.000/manual_time");
    if (g_EngineChecksum != 0)
        std::printf("checksum of the engine's last frame: %016llx\n",
                    static_cast<unsigned long long>(g_EngineChecksum));
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
