// A script's GUI pass of 100 labels (a layout event, then a repaint) laid
// out with GUILayout.Label, beside the same labels drawn with GUI.Label at
// rectangles from a hand-written stacking loop, in the same run. The ratio
// (target <= 2.5) is printed after the run.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// Times 100 labels through a layout event and a repaint, placed either by GUILayout or by a
// running y offset. Pass wraps one event around a body of label calls, and each iteration runs it
// with type 8 (layout) and then type 7 (repaint). StartScene has to succeed first, because the
// bodies use the skin and the strings it creates.
constexpr const char* kBenchImageName = "BenchGUILayout.dll";
// Empty because this benchmark has no managed classes of its own, though StartScriptingBenchmark
// still takes a callback.
void RegisterBenchImage(Nakri::ImageBuilder&) {}

constexpr int kLabels = 100;
constexpr int32_t kScriptID = 4242;
constexpr float kLabelHeight = 20.0f;

CorvaEngine::GUISkin* g_Skin = nullptr;
System::String* g_Texts[kLabels] = {};
// Every pass hands this same record to BeginGUIObject, so a repaint works with the one its layout
// event used.
IMGUIBehaviourState g_Controls;

// One pass of display 0 for an event of the type, as the engine runs it.
template <class Body> bool Pass(int32_t type, int32_t layoutKind, Body&& body)
{
    GetGUIScriptCalls()->MakeMasterEventCurrent(0);
    GUIState& state = GetGUIState(0);
    // Set before BeginOnGUI, which is given the event.
    state.GetEvent().type = type;
    state.clipState.BeginOnGUI(state.GetEvent());
    BeginGUIObject(state, g_Controls);
    // An exception in the body skips the rest of the lambda and comes back as the result. The
    // object and clip state below are still closed, and Pass reports false.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            CorvaEngine::GUIUtility::BeginGUI(0, kScriptID, layoutKind);
            // LayoutLabels names no style, so it depends on the skin made current here.
            // StackedLabels passes the same skin's label style itself.
            CorvaEngine::GUI::set_skin(g_Skin);
            body();
            CorvaEngine::GUIUtility::EndGUI(layoutKind);
        });
    EndGUIObject(state);
    state.clipState.Reset();
    return raised == nullptr;
}

void LayoutLabels()
{
    for (System::String* text : g_Texts)
        CorvaEngine::GUILayout::Label(text);
}

void StackedLabels()
{
    CorvaEngine::GUIStyle* style = g_Skin->get_label();
    float y = 0.0f;
    for (System::String* text : g_Texts)
    {
        // Label n sits at y = 20n: the first at 0, the last at 1,980, ending at 2,000.
        CorvaEngine::GUI::Label(CorvaEngine::Rect(0.0f, y, 200.0f, kLabelHeight), text, style);
        y += kLabelHeight;
    }
}

bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The image name has to be in the list before AfterLoad runs.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);
    CreateIMGUIModule();
    g_Skin = CorvaEngine::GUISkin::New();
    g_Skin->Apply();
    CorvaEngine::GUIStyle* label = g_Skin->get_label();
    // The same 200 by 20 that StackedLabels uses for its rectangles, with stretching off, so both
    // forms draw labels of one size. Change them together.
    label->set_fixedWidth(200.0f);
    label->set_fixedHeight(kLabelHeight);
    label->set_stretchWidth(false);
    for (int i = 0; i < kLabels; ++i)
    {
        // The longest text, "Label 99", takes 9 bytes with its terminator, well within the buffer.
        char text[32];
        std::snprintf(text, sizeof(text), "Label %d", i);
        g_Texts[i] = System::String::New(text);
    }
    // Both forms once before the timing: the calls find their functions.
    return Pass(8, 1, LayoutLabels) && Pass(7, 1, LayoutLabels) && Pass(8, 0, StackedLabels) &&
           Pass(7, 0, StackedLabels);
}

void BM_GUILayoutLabels(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The results are not checked in the timed loop; StartScene has already required each of
        // these passes to succeed once.
        Pass(8, 1, LayoutLabels);
        Pass(7, 1, LayoutLabels);
    }
    // An item is one label taken through both events, so an iteration counts 100 items, not 200.
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_GUILayoutLabels);

void BM_StackedGUILabels(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Layout kind 0 here and 1 for the GUILayout form; Pass gives the same kind to BeginGUI
        // and EndGUI.
        Pass(8, 0, StackedLabels);
        Pass(7, 0, StackedLabels);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_StackedGUILabels);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target <= 2.5):\n");
    bench::PrintRatio(times, "GUILayout.Label / stacked GUI.Label", "BM_GUILayoutLabels", "BM_StackedGUILabels");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    // Needs the scripting runtime started above, since it creates managed strings and a skin.
    if (!StartScene())
    {
        std::fprintf(stderr, "the GUI passes do not run\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
