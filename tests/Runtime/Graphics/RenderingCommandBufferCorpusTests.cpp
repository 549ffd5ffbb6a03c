// The command-stream fuzz target's corpus, replayed: every input runs against
// the recording device with the state put back and no temporary left over.
// The seeds are streams of every kind as the tests' writer makes them;
// CORVA_WRITE_COMMAND_CORPUS=1 writes them again.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/RenderingCommandBufferExercise.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The device members are built before SetUp and destroyed after TearDown, so the render texture
// manager is created and destroyed while the device is installed.
class CommandStreamCorpusTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        // GetGraphicsCaps returns the process-wide object, so it is copied before the small caps
        // overwrite it. Without the copy, later tests in the same process would run with the fuzz
        // target's limits.
        m_SavedCaps = GetGraphicsCaps();
        commandbufferfuzz::SetSmallCaps();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the active texture is let go before the manager that owns
        // temporaries is destroyed, then the surface map goes, and the caps come back last.
        RenderTexture::SetActive(nullptr);
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        GetGraphicsCaps() = m_SavedCaps;
    }

    commandbufferfuzz::PluginSafeDevice device;
    // Declared after the device, so it is destroyed first and the device is uninstalled while it
    // still exists.
    ScopedGfxDevice installed{&device};
    GraphicsCaps m_SavedCaps;
};

// One seed: the draw-node count byte, then the stream.
std::vector<uint8_t> Seed(const std::function<void(CommandStreamWriter&)>& write)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer, "seed");
    CommandStreamWriter writer(*buffer);
    write(writer);
    // The count is narrowed to one byte, so a seed can state at most 255 draw nodes; 256 would be
    // stored as 0.
    std::vector<uint8_t> bytes{uint8_t(buffer->GetDrawNodeCount())};
    bytes.insert(bytes.end(), buffer->GetStream().begin(), buffer->GetStream().end());
    buffer->Release();
    return bytes;
}

void WriteSeeds(const std::filesystem::path& folder)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    RenderTextureDesc desc;
    desc.width = desc.height = 16;
    desc.depthFormat = kDepthFormatNone;
    // The fields are instance ID, built-in type and name. Type 0 with name 123 finds the
    // temporary, type 1 is the active target and type 2 the camera's.
    const CommandTarget temporary{0, 0, 123}, active{0, 1, -1}, camera{0, 2, -1};
    // The lambdas hold references to the locals above, so they must be called before this function
    // returns, as the loop below does.
    const std::vector<std::pair<const char*, std::function<void(CommandStreamWriter&)>>> seeds = {
        {"targets",
         [&](CommandStreamWriter& w)
         {
             w.GetTemporary(123, desc).SetRenderTarget(temporary).Clear(ColorRGBAf(1, 0, 0, 1));
             w.Blit(temporary, camera).ReleaseTemporary(123);
         }},
        {"globals",
         [&](CommandStreamWriter& w)
         {
             w.Kind(kRenderCommandSetGlobalFloat).Word(5).Float(1.0f);
             w.SetGlobalVector(6, 1, 2, 3, 4);
             w.Kind(kRenderCommandSetGlobalMatrix).Word(7).Matrix(identity);
             // An array record is name, element count, then the elements: here name 8, count 2 and
             // two floats.
             w.Kind(kRenderCommandSetGlobalFloatArray).Word(8).Word(2).Float(1).Float(2);
             w.Kind(kRenderCommandSetGlobalVectorArray).Word(9).Word(1).Float(1).Float(2).Float(3).Float(4);
             w.Kind(kRenderCommandSetGlobalMatrixArray).Word(10).Word(1).Matrix(identity);
             w.Kind(kRenderCommandSetGlobalTexture).Word(11).Target(active);
             w.Kind(kRenderCommandSetGlobalBuffer).Word(12).Word(3);
             // Keywords 70 and 3 lie in different 64-bit words of the set, and one is switched on
             // while the other is switched off.
             w.Keyword(70, true).Keyword(3, false);
         }},
        {"matrices",
         [&](CommandStreamWriter& w)
         {
             w.Kind(kRenderCommandSetViewProjectionMatrices).Matrix(identity).Matrix(identity).Byte(1, 0).Byte(0, 2);
             w.Kind(kRenderCommandSetGlobalDepthBias).Float(1).Float(2);
             w.Kind(kRenderCommandSetViewport).Word(0).Word(0).Word(8).Word(8);
         }},
        {"draws",
         [&](CommandStreamWriter& w)
         {
             w.Kind(kRenderCommandDrawRenderer).Word(0).Word(0).Half(0, -1);
             w.DrawMesh(identity, 0, 0, 0, -1, 0);
             w.Kind(kRenderCommandDrawProcedural).Matrix(identity).Word(0).Word(-1).Word(0).Word(3).Word(1).Word(-1);
             w.Kind(kRenderCommandDrawMeshInstanced).Word(0).Word(0).Half(0, -1).Word(0);
             w.Kind(kRenderCommandDrawMeshInstancedIndirect).Word(0).Word(0).Half(0, -1).Word(1).Word(0).Word(0);
         }},
        {"compute",
         [&](CommandStreamWriter& w)
         {
             w.Kind(kRenderCommandSetComputeParamData).Word(1).Word(2).Word(4).Word(0);
             w.Kind(kRenderCommandSetComputeTextureParam).Word(1).Word(0).Word(2).Target(active);
             w.Kind(kRenderCommandSetComputeBufferParam).Word(1).Word(0).Word(2).Word(3);
             w.Kind(kRenderCommandDispatchCompute).Word(1).Word(0).Word(1).Word(1).Word(1).Word(0).Word(0);
             w.Kind(kRenderCommandCopyCounterValue).Pointer(nullptr).Pointer(nullptr).Word(4);
         }},
        {"copies-and-sampling",
         [&](CommandStreamWriter& w)
         {
             // This stream never releases temporary 123, so it is the clean-up after the run that
             // has to give it back.
             w.GetTemporary(123, desc);
             w.Kind(kRenderCommandCopyTexture).Target(temporary).Word(0).Word(0).Word(0).Word(0).Word(4).Word(4);
             w.Target(temporary).Word(0).Word(0).Word(0).Word(0).Word(4);
             w.Kind(kRenderCommandSetShadowSamplingMode).Target(temporary).Word(1);
             // The record has eight fixed slots whatever the count says: the 16 zeros are eight
             // IDs and eight types, then come eight names. Slot 0 is therefore type 0 with name
             // 123, the temporary.
             w.Kind(kRenderCommandSetRenderTargetMultiple).Word(1);
             for (int i = 0; i < 16; ++i)
                 w.Word(0);
             for (int i = 0; i < 8; ++i)
                 w.Word(i == 0 ? 123 : -1);
             w.Target(temporary).Word(0).Word(-1).Word(0);
         }},
        {"plug-ins",
         [&](CommandStreamWriter& w)
         {
             w.Kind(kRenderCommandIssuePluginEvent).Pointer(nullptr).Word(1);
             w.Kind(kRenderCommandMarkerA).Pointer(nullptr);
             w.Kind(kRenderCommandIssuePluginEventAndData).Pointer(nullptr).Word(2).Pointer(nullptr);
             w.Kind(kRenderCommandIssuePluginCustomBlit).Pointer(nullptr).Word(3).Target(active).Target(camera);
             w.Word(0).Word(0);
             w.Kind(kRenderCommandMarkerB).Pointer(nullptr);
             // An unknown kind ends the run, so it has to come last or the commands after it would
             // not be exercised.
             w.Kind(40);
         }},
    };
    // An ofstream does not create missing folders, so the folder must exist before the first file
    // is opened.
    std::filesystem::create_directories(folder);
    for (const auto& [name, write] : seeds)
    {
        const std::vector<uint8_t> bytes = Seed(write);
        // Binary mode keeps newline translation from changing stream bytes. Opening truncates a
        // file of the same name, while inputs with other names stay in the folder.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

TEST_F(CommandStreamCorpusTest, EveryInputRunsWithTheStateRestoredAndNoTemporaryLeft)
{
    // The variable's presence is what counts, not its value. Writing comes before the replay, so
    // the same run also replays the new seeds.
    if (std::getenv("CORVA_WRITE_COMMAND_CORPUS") != nullptr)
        WriteSeeds(std::filesystem::path(CORVA_TEST_DATA_DIR) / "commandbuffers");
    // Seven is the number of seeds written above; the bound is a minimum so that further inputs
    // can be added to the folder.
    EXPECT_GE(ReplayCorpus("commandbuffers", &commandbufferfuzz::ExerciseCommandStream), 7u);
}
} // namespace
