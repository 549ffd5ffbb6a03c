// One repaint of 200 labels with cached text on the recording device with
// recording off: DoLabel for each (the style's plan, the clip set-up, the
// generator from the cache, the text material and its draw); and the same
// labels drawn by a script's OnGUI (GUI.Label with its own style and cached
// contents) through the GUI manager's DoGUIEvent, as the engine sends a
// repaint. Both beside a plain loop issuing the same 200 generator meshes
// with the same material, world matrices and clip matrix. And the same 200
// labels in 10 GUI windows of 20 labels each, through the window pass,
// beside the script's 200 labels without windows.
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace
{
// Times several routes to the same 200 text draws, all fed from one Setup that is made on first
// use and kept for the whole run. Its constructor prepares the device, the shaders and the font in
// that order; AddLabelsScript then adds the script and refuses to go on unless a recorded repaint
// draws every label. The plain runs call DoLabel once per label to collect the text generators,
// then issue those meshes themselves in the timed loop. LabelRect gives every route its positions,
// and the script takes its style, contents and window mode from static fields.
constexpr int kLabels = 200;
// Used both to register the image and to list it with the MonoManager, so the two names agree.
constexpr const char* kBenchImageName = "BenchIMGUI.dll";

// A script drawing the labels in its OnGUI, with contents made once.
class LabelsScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LabelsScript, CorvaEngine::MonoBehaviour)

public:
    void OnGUI();
    // Window i draws labels 20 i to 20 i + 19 at their places in it.
    static void WindowLabels(System::Object* target, int32_t id);

    // The labels go into windows.
    static inline bool s_InWindows = false;
    // Static, like the fields around it, because WindowLabels has no instance to read from.
    // AddLabelsScript fills them before the first event is sent.
    static inline CorvaEngine::GUI::WindowFunction* s_WindowFunction = nullptr;
    static inline CorvaEngine::GUIStyle* s_Style = nullptr;
    static inline Nakri::Array<CorvaEngine::GUIContent*>* s_Contents = nullptr;
};
// constinit makes the compiler reject a description that would need code to run at start-up.
constinit Nakri::ClassInfo LabelsScript::s_Class{Nakri::DescribeClass<LabelsScript>("Bench", "LabelsScript")};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    // Only OnGUI is registered by name. WindowLabels is reached through the delegate in
    // s_WindowFunction.
    image.Class<LabelsScript>().TypeAttributes(Nakri::kTypePublic).Method<&LabelsScript::OnGUI>("OnGUI");
}
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The recording device runs no program: any GLSL text makes an empty one.
GpuProgram* MakeEmptyProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationRecord&)
{
    return CORVA_NEW(GpuProgram, kMemGfxDevice)();
}

// Gives an object with its defaults set but AfterLoad not called. A caller that needs it, as for
// the font and the MonoManager, fills the fields first and then calls it.
template <class T> T& Make()
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return *object;
}

struct Setup
{
    Setup()
    {
        // Keeps the timed repaints from adding to the device's list of draws.
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        // Nothing queries a real driver here, so the capabilities are filled in by hand, before
        // any shader or texture is made.
        GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetGraphicsCaps().maxTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        // The highest possible limit, so that no shader is ruled out by its level of detail.
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        device.shaderActive[kShaderStageVertex] = true;
        // Set before LoadClipShaders, so that programs made from the shaders come from this
        // factory.
        SetGLESGpuProgramFactory(&MakeEmptyProgram);
        InitializeShaderRuntime();
        StaticVertexFormat::InitializeAll();
        TextRendering::CreateTextRenderingModule();
        LoadClipShaders();

        TextRendering::Font& made = Make<TextRendering::Font>();
        made.GetImpl().m_ConvertCase = TextRendering::kDynamicFont;
        made.GetImpl().m_FontNames = {"DejaVu Sans"};
        made.SetFontSize(16);
        std::ifstream file(kFontPath, std::ios::binary);
        // The extra parentheses around the first iterator matter: without them the line would
        // declare a function instead of reading the file.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        made.GetImpl().m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        made.SetTexture(PPtr<Texture>(&Make<Texture2D>()));
        // Comes after the name, size, data and texture are in place, as it would for a font read
        // from disk.
        made.AfterLoad(0);
        font = &made;
        style.font = PPtr<TextRendering::Font>(font);
        for (int i = 0; i < kLabels; ++i)
        {
            // Ends the default text and builds a new one in the same storage, which gives it the
            // kMemUTF16String label. The two lines belong together, because the contents' own
            // destructor expects a live string.
            contents[i].text.~UTF16String();
            new (&contents[i].text) UTF16String(("Label " + std::to_string(i)).c_str(), kMemUTF16String);
        }
        ResetGUIStates();
    }

    void LoadClipShaders()
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        // Stops the program at once, since the labels are drawn with these shaders and no figure
        // would mean anything without them.
        if (!WriteBuiltinShaders(std::string(CORVA_SOURCE_DIR) + "/Content/Shaders/Builtin", shaders, error))
            std::abort();
        ScriptMapper& mapper = Make<ScriptMapper>();
        // The mapper is made the manager first and then filled, each shader going in under its
        // written name.
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : shaders)
        {
            Shader& shader = Make<Shader>();
            ReadWrittenShader(written, shader);
            mapper.AddShader(shader, core::string(written.name.c_str()));
        }
    }

    // Four columns 150 apart and rows 12 apart. Label 57 is in column 1 of row 14, so it lies at x
    // = 160, y = 173.
    static Rectf LabelRect(int i) { return Rectf(float(10 + (i % 4) * 150), float(5 + (i / 4) * 12), 140.0f, 12.0f); }

    // The script's style over the same font, its contents of the same texts,
    // and the script on a game object, registered with the GUI manager.
    bool AddLabelsScript()
    {
        CreateIMGUIModule();
        MonoManager& mono = Make<MonoManager>();
        // Both assemblies are listed before AfterLoad: the engine's own and the one holding
        // LabelsScript.
        mono.GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
        mono.GetAssemblyNames().push_back(core::string(kBenchImageName));
        mono.AfterLoad(0);
        LabelsScript::s_Style = CorvaEngine::GUIStyle::New();
        // Wraps the same native font that the direct runs use, so both styles draw from one font.
        LabelsScript::s_Style->set_font(static_cast<CorvaEngine::Font*>(GetOrCreateScriptingWrapper(font)));
        // The native style behind the managed one, kept so that a plain run can collect the meshes
        // belonging to the script's style.
        scriptStyle = static_cast<GUIStyle*>(LabelsScript::s_Style->Ptr().value);
        LabelsScript::s_Contents = Nakri::Array<CorvaEngine::GUIContent*>::New(kLabels);
        for (int i = 0; i < kLabels; ++i)
            LabelsScript::s_Contents->GetData()[i] =
                CorvaEngine::GUIContent::New(System::String::New(("Label " + std::to_string(i)).c_str()));
        GameObject* gameObject = CreateGameObject("GUI", "Transform", nullptr);
        core::string error;
        // The class is handed over as a pointer to its description, so no search by name is
        // needed. A null result leaves the reason in error.
        Corva::Component* added = AddComponent(
            *gameObject, &TypeRecords::MonoBehaviour,
            reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(&LabelsScript::s_Class)), &error);
        if (added == nullptr)
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        // Absolute positions only: the repaint is the one pass.
        static_cast<MonoBehaviour*>(added)->SetUseGUILayout(false);
        // The target is null because WindowLabels is static; it ignores its first argument.
        LabelsScript::s_WindowFunction =
            CorvaEngine::GUI::WindowFunction::New(nullptr, &LabelsScript::WindowLabels);
        // One recorded repaint each way: the script must draw every label,
        // or the figure measures something else.
        for (bool inWindows : {false, true})
        {
            LabelsScript::s_InWindows = inWindows;
            // Recording is on for this one repaint only. The list is emptied after counting, so
            // the round with windows starts from 0 and not from the 200 draws of the first.
            device.recording = true;
            GUIEventData repaint(0);
            repaint.type = 7;
            GetGUIManager()->DoGUIEvent(repaint, true);
            device.recording = false;
            const size_t drawn = device.draws.size();
            device.draws.clear();
            if (drawn != size_t(kLabels))
            {
                std::fprintf(stderr, "the script's repaint%s drew %zu labels, not %d\n",
                             inWindows ? " in windows" : "", drawn, kLabels);
                return false;
            }
        }
        // The loop ends with windows on, while the benchmark without windows expects the flag to
        // be off.
        LabelsScript::s_InWindows = false;
        return true;
    }

    RecordingGfxDevice device;
    TextRendering::Font* font = nullptr;
    GUIStyle style;
    GUIContent contents[kLabels];
    // Null until AddLabelsScript has run.
    GUIStyle* scriptStyle = nullptr;
};

// The object is never deleted: the engine holds the address of its device, which therefore has to
// outlast every use.
Setup& GetSetup()
{
    static Setup* setup = new Setup();
    return *setup;
}

GUIState& BeginRepaint()
{
    GUIState& state = GetGUIState(0);
    // The type is set first, because BeginOnGUI is handed this event.
    state.GetEvent().type = 7;
    state.clipState.BeginOnGUI(state.GetEvent());
    SetGUIClipRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    return state;
}

// Out of line, so that an instruction count (callgrind) can single out one repaint.
[[gnu::noinline]] void RepaintThroughDoLabel(Setup& setup)
{
    GUIState& gui = BeginRepaint();
    for (int i = 0; i < kLabels; ++i)
        DoLabel(gui, setup.style, Setup::LabelRect(i), setup.contents[i]);
    // Closes what BeginRepaint opened, so that each iteration starts from the same clip state.
    gui.clipState.EndOnGUI(gui.GetEvent());
}

void BM_Repaint200Labels(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state)
        RepaintThroughDoLabel(setup);
}
BENCHMARK(BM_Repaint200Labels)->Unit(benchmark::kMicrosecond);

constexpr int kWindows = 10;
// Has to divide evenly, here 200 / 10 = 20. A remainder would leave labels in no window, and the
// count in AddLabelsScript would fall short.
constexpr int kLabelsPerWindow = kLabels / kWindows;

// Each window spans its labels' rows.
Rectf WindowRect(int window)
{
    // Window 3 holds labels 60 to 79, which fill rows 15 to 19: its top is 185, its bottom 233 +
    // 12 = 245 and its height 60.
    const Rectf first = Setup::LabelRect(window * kLabelsPerWindow);
    const Rectf last = Setup::LabelRect(window * kLabelsPerWindow + kLabelsPerWindow - 1);
    return Rectf(0.0f, first.y, 640.0f, last.GetYMax() - first.y);
}

void LabelsScript::WindowLabels(System::Object*, int32_t id)
{
    // The id is the one OnGUI gave the window, and it alone decides which 20 labels are drawn.
    const Rectf window = WindowRect(id);
    for (int i = id * kLabelsPerWindow; i < (id + 1) * kLabelsPerWindow; ++i)
    {
        const Rectf r = Setup::LabelRect(i);
        // Positions inside a window count from its corner, so the corner is taken off: label 60,
        // at y = 185, goes to 0 in window 3. The labels thus end up in the same places as without
        // windows.
        CorvaEngine::GUI::Label(CorvaEngine::Rect(r.x - window.x, r.y - window.y, r.width, r.height),
                                s_Contents->GetData()[i], s_Style);
    }
}

void LabelsScript::OnGUI()
{
    if (s_InWindows)
    {
        for (int w = 0; w < kWindows; ++w)
        {
            const Rectf r = WindowRect(w);
            // Draws no label itself; the delegate does so when the window pass calls it. The
            // window has empty contents, so it adds no draw of its own to the 200 that
            // AddLabelsScript expects.
            CorvaEngine::GUI::Window(w, CorvaEngine::Rect(r.x, r.y, r.width, r.height), s_WindowFunction,
                                     CorvaEngine::GUIContent::get_none(), s_Style);
        }
        return;
    }
    for (int i = 0; i < kLabels; ++i)
    {
        const Rectf r = Setup::LabelRect(i);
        CorvaEngine::GUI::Label(CorvaEngine::Rect(r.x, r.y, r.width, r.height), s_Contents->GetData()[i], s_Style);
    }
}

// The engine's repaint of display 0 through the GUI manager and the script's OnGUI.
void BM_DoGUIEventRepaint200Labels(benchmark::State& state)
{
    Setup& setup = GetSetup();
    (void)setup;
    // Made once outside the loop and passed again in each iteration.
    GUIEventData repaint(0);
    repaint.type = 7;
    for (auto _ : state)
        GetGUIManager()->DoGUIEvent(repaint, true);
}
BENCHMARK(BM_DoGUIEventRepaint200Labels)->Unit(benchmark::kMicrosecond);

// The same repaint with the labels in 10 windows: the scripts' pass, then
// the window pass (each window's layout round and repaint).
void BM_DoGUIEventRepaint10Windows(benchmark::State& state)
{
    Setup& setup = GetSetup();
    (void)setup;
    // Switched off again after the loop, since the other runs share this flag and may come later.
    LabelsScript::s_InWindows = true;
    GUIEventData repaint(0);
    repaint.type = 7;
    for (auto _ : state)
        GetGUIManager()->DoGUIEvent(repaint, true);
    LabelsScript::s_InWindows = false;
}
BENCHMARK(BM_DoGUIEventRepaint10Windows)->Unit(benchmark::kMicrosecond);

// The same meshes, material, matrices and clip set-up, issued directly.
[[gnu::noinline]] void IssuePlainRepaint(GfxDevice& device, Material& material, FastPropertyName mainTex,
                                         Texture* fontTexture,
                                         const std::vector<TextRendering::TextMeshGenerator*>& generators)
{
    SetGUIClipRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    for (int i = 0; i < kLabels; ++i)
    {
        // Repeated for each label, though the texture stays the same, so that the loop does the
        // material's work once per draw.
        material.SetTexture(mainTex, fontTexture);
        const Rectf r = Setup::LabelRect(i);
        // Only a shift to the label's corner; the mesh itself is used as the generator made it.
        Matrix4x4f world;
        world.SetTranslate(Vector3f(r.x, r.y, 0.0f));
        device.SetWorldMatrix(world);
        Mesh& mesh = *generators[size_t(i)]->GetMesh();
        MeshDrawBuffers buffers;
        // The same 13 has to go to DrawBuffers below, so that the buffers and the draw agree.
        mesh.GetMeshBuffers(buffers, 13, nullptr, false);
        const DrawBuffersRange range = mesh.GetSubMeshDrawRange(0, false);
        // A result of -1 means that no pass was set, and the mesh is then skipped.
        if (material.SetPass(0, GetGlobalShaderPassContext(), 0) != -1)
            device.DrawBuffers(buffers.indexBuffer, buffers.streams.GetStreams(), buffers.streams.GetCount(), &range, 1,
                               buffers.declaration, 13);
    }
}

void Plain200Meshes(benchmark::State& state, const GUIStyle& style)
{
    Setup& setup = GetSetup();
    std::vector<TextRendering::TextMeshGenerator*> generators;
    GUIState& gui = BeginRepaint();
    for (int i = 0; i < kLabels; ++i)
    {
        GUIStyleDrawPlan plan;
        // The plan returned through the last argument names the generator used for the text. This
        // happens before timing, so the loop below pays only for issuing the meshes.
        DoLabel(gui, style, Setup::LabelRect(i), setup.contents[i], &plan);
        // The pointers are borrowed and must not be deleted here.
        generators.push_back(plan.text);
    }
    Material* material = GetGUITextureClipTextMaterial();
    GfxDevice& device = setup.device;
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // Resolved once, which keeps the lookup of the texture out of the timed loop.
    Texture* fontTexture = setup.font->GetTexture().Resolve();
    for (auto _ : state)
        IssuePlainRepaint(device, *material, mainTex, fontTexture, generators);
}

void BM_Plain200Meshes(benchmark::State& state)
{
    Plain200Meshes(state, GetSetup().style);
}
BENCHMARK(BM_Plain200Meshes)->Unit(benchmark::kMicrosecond);

// The script style's meshes, issued directly.
void BM_Plain200ScriptStyleMeshes(benchmark::State& state)
{
    // Gives the script's run a base made with its own style, where BM_Plain200Meshes serves the
    // DoLabel run.
    Plain200Meshes(state, *GetSetup().scriptStyle);
}
BENCHMARK(BM_Plain200ScriptStyleMeshes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The order counts: the left side starts scripting, and only if that succeeds does the right
    // side build the Setup and add the script. A failure of either ends the program before
    // anything is timed.
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage) || !GetSetup().AddLabelsScript())
        return 1;
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            bench::PrintRatio(times, "200 labels through DoLabel / the same meshes issued directly (target <= 1.5)",
                              "BM_Repaint200Labels", "BM_Plain200Meshes");
            bench::PrintRatio(times,
                              "a script's 200 labels through DoGUIEvent / the same meshes issued directly "
                              "(target <= 1.5)",
                              "BM_DoGUIEventRepaint200Labels", "BM_Plain200ScriptStyleMeshes");
            // The base here is the script's run without windows, not the plain loop, so the ratio
            // shows the cost of the windows alone.
            bench::PrintRatio(times,
                              "200 labels in 10 windows through DoGUIEvent / the same labels without windows "
                              "(target <= 1.3)",
                              "BM_DoGUIEventRepaint10Windows", "BM_DoGUIEventRepaint200Labels");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
