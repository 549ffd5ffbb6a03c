// GUIStyle.CalcSize through its internal call (the content converted from its
// managed object, the style by address) beside GUIStyle::CalcSize called on
// the same style with the same native content; and InternalGetData of a
// 16 MB download buffer beside a memcpy into a fresh managed byte array. The
// ratios (aims: 1.3 and 1.2) are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Measures two routes from managed code into the engine against native baselines in the same
// process. main starts scripting with the bench image, then StartScene fills the globals that all
// four benchmarks read, so it has to run before RunBenchmarks. The CalcSize pair shares one
// GUIStyle and one text, and the 16 MB pair copies out of one download handler, so each pair works
// on the same data.
constexpr const char* kBenchImageName = "BenchGUI.dll";
// 16,777,216 bytes. The one constant sizes the source block, the ReceiveData call and the
// baseline's array and memcpy, so the copy stays within both buffers.
constexpr int32_t kDataBytes = 16 * 1024 * 1024;

// The managed content a script hands to a style.
class BenchContent : public System::Object
{
    NAKRI_CLASS(BenchContent, System::Object)

public:
    System::String* m_Text = nullptr;
    System::Object* m_Image = nullptr;
    System::String* m_Tooltip = nullptr;
};
// constinit rejects an initialiser that would have to run at startup, so the class record is
// complete before any dynamic initialisation.
constinit Nakri::ClassInfo BenchContent::s_Class{Nakri::DescribeClass<BenchContent>("Bench", "GUIContent")};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<BenchContent>()
        .Field("m_Text", &BenchContent::m_Text)
        .Field("m_Image", &BenchContent::m_Image)
        .Field("m_Tooltip", &BenchContent::m_Tooltip);
}

struct Scene
{
    GUIStyle style;
    // Borrows its characters from g_Content->m_Text, so that string has to outlive every use of
    // this member.
    GUIContent native;
    std::vector<uint8_t> source;
};
Scene* g_Scene = nullptr;
// Static, where the collector sees them: on the heap the download handler's
// wrapper was collected by the 16 MB copies, and its native handler with it.
BenchContent* g_Content = nullptr;
CorvaEngine::Networking::DownloadHandlerBuffer* g_Buffer = nullptr;

// A static font with fixed advances: the measuring lays out real glyphs.
TextRendering::Font* StaticFont()
{
    using namespace TextRendering;
    auto* font = static_cast<Font*>(
        CreateObjectFromType(&TypeRecords::TextRendering_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetFontSize(16);
    // Equal to the ascent minus the descent set below: 15 - (-4) = 19.
    font->SetLineSpacing(19.0f);
    font->GetImpl().m_Ascent = 15.0f;
    font->GetImpl().m_Descent = -4.0f;
    for (uint32_t code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = code;
        // Letter advances run from 6 to 10 by character code. 'S' is 83, and 83 % 5 = 3, so it
        // advances 9.
        info.advance = code == ' ' ? 4.0f : float(6 + code % 5);
        // The space has no visible box. The other glyphs span 12 down to 12 - 15 = -3, inside the
        // ascent of 15 and the descent of -4, and are one unit narrower than their advance: 8 for
        // 'S'.
        info.vert = code == ' ' ? Rectf() : Rectf(0.0f, 12.0f, info.advance - 1.0f, -15.0f);
        info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, -0.1f);
        font->GetImpl().m_CharacterRects.push_back(info);
    }
    // Follows the loop, so that all 95 glyphs are in m_CharacterRects when the cache is built.
    font->BuildCharacterCache();
    return font;
}

void StartScene()
{
    // The two class hooks and the text module come first, because StaticFont below already creates
    // a Font.
    ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
    TextRendering::CreateTextRenderingModule();
    g_Scene = new Scene();
    g_Scene->style.font = PPtr<TextRendering::Font>(StaticFont());
    g_Scene->style.padding = RectOffset{4, 4, 2, 2};
    g_Content = static_cast<BenchContent*>(BenchContent::StaticClass()->New());
    g_Content->m_Text = System::String::New("Start game");
    g_Content->m_Tooltip = System::String::New("");
    // No characters are copied: the native content points into the managed string's UTF-16 buffer.
    // Replacing m_Text later would leave the two benchmarks measuring different strings.
    g_Scene->native.text.AssignNonOwned(reinterpret_cast<const UTF16*>(g_Content->m_Text->GetChars()),
                                        g_Content->m_Text->GetLength());

    g_Buffer = static_cast<CorvaEngine::Networking::DownloadHandlerBuffer*>(
        CorvaEngine::Networking::DownloadHandlerBuffer::StaticClass()->New());
    // Has to come before m_Ptr is read below, where it is used as the native handler.
    g_Buffer->InternalCreateBuffer();
    g_Scene->source.assign(size_t(kDataBytes), uint8_t(0x5a));
    // The payload goes straight into the handler in one call, with no web request involved. Both
    // 16 MB benchmarks then read it back without changing it.
    static_cast<DownloadHandler*>(g_Buffer->m_Ptr.value)->ReceiveData(g_Scene->source.data(), kDataBytes);
}

void BM_ScriptCalcSize(benchmark::State& state)
{
    // One static call object serves every iteration and every rerun of this function. The name
    // carries no parameter types here, so the template signature has to agree with the function
    // registered under it.
    static constinit CorvaEngine::InternalCall<void(System::IntPtr, System::Object*, CorvaEngine::Vector2*)> call(
        "CorvaEngine.GUIStyle::Internal_CalcSize");
    // The style crosses as a bare address, so no managed GUIStyle is needed; the size comes back
    // through the pointer in the last argument.
    const System::IntPtr style{&g_Scene->style};
    for (auto _ : state)
    {
        CorvaEngine::Vector2 size;
        call(style, g_Content, &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_ScriptCalcSize);

void BM_NativeCalcSize(benchmark::State& state)
{
    // Fetched before the loop, so finding the state is not part of the timed work.
    GUIState& gui = GetCurrentGUIState();
    for (auto _ : state)
    {
        Vector2f size = g_Scene->style.CalcSize(gui, g_Scene->native, Vector2f(0.0f, 0.0f));
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_NativeCalcSize);

void BM_ScriptGetData16MB(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Each round drops its 16 MB array, so the time includes whatever the collector spends on
        // them. The baseline allocates the same way and carries that cost too.
        Nakri::Array<uint8_t>* bytes = g_Buffer->InternalGetData();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ScriptGetData16MB)->Unit(benchmark::kMillisecond);

void BM_MemcpyIntoNewArray16MB(benchmark::State& state)
{
    DownloadHandler* handler = static_cast<DownloadHandler*>(g_Buffer->m_Ptr.value);
    for (auto _ : state)
    {
        // Allocated inside the loop because InternalGetData also hands back a managed array; a
        // reused array would leave only the copy to compare.
        Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(kDataBytes);
        std::memcpy(bytes->GetData(), handler->GetData(), size_t(kDataBytes));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MemcpyIntoNewArray16MB)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The strings have to match the function names given to BENCHMARK, which registers each run
    // under its function's name.
    bench::PrintRatio(times, "script / native CalcSize (<1.3)", "BM_ScriptCalcSize", "BM_NativeCalcSize");
    bench::PrintRatio(times, "InternalGetData / memcpy into a new array, 16 MB (<1.2)", "BM_ScriptGetData16MB",
                      "BM_MemcpyIntoNewArray16MB");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    StartScene();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
