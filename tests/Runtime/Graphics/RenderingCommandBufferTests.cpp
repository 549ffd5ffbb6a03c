/*
 * Writes command streams by hand, runs them, and checks what reaches the recording device, the
 * render node queue, the global shader properties and the log. Most tests take a named buffer from
 * the fixture, append records through a CommandStreamWriter and call Run. A run puts device state
 * back at its end, so tests that need the state in between place a plug-in event in the stream
 * whose callback copies it into statics. Temporaries and acquired materials outlive the run and
 * stay with the buffer until ReleaseTemporaries. Some warnings are logged once per text, which is
 * why buffers carry distinct names.
 */
#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include "Runtime/Graphics/RenderEventsContext.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace commandbuffertest
{
namespace
{
// Fields not set here keep the defaults of RenderTextureDesc; a test that cares about another one,
// such as stereoUsage, sets it on the result.
RenderTextureDesc Desc(int32_t width, int32_t height, int32_t colorFormat = kRTFormatARGB32)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = colorFormat;
    desc.depthFormat = kDepthFormatNone;
    desc.flags = 0;
    return desc;
}

// The offset sits in row 0, column 3, so a test can tell which matrix arrived by reading back
// Get(0, 3).
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

// Compares exactly, without a tolerance, because a restored matrix must hold the saved values and
// not recomputed ones.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

// A plug-in event that records the pass context's command-buffer flag.
const ShaderPassContext* s_WatchedContext = nullptr;
// Shared by the callbacks below, which are plain function pointers and cannot carry a test's
// state. It outlives each test, so a test clears it before its run.
std::vector<std::string> s_PluginCalls;
// The data pointer is written as a decimal number, so a test can pass a made-up address: 77 gives
// "data 9 77 flag 1" inside a run. With no watched context the flag reads -1, which neither 0 nor
// 1 can be mistaken for.
void RecordPluginEvent(int32_t eventID, void* data)
{
    s_PluginCalls.push_back("data " + std::to_string(eventID) + " " +
                            std::to_string(reinterpret_cast<uintptr_t>(data)) + " flag " +
                            std::to_string(s_WatchedContext != nullptr ? s_WatchedContext->insideCommandBuffer : -1));
}
void RecordPlainEvent(int32_t eventID)
{
    s_PluginCalls.push_back("plain " + std::to_string(eventID));
}
// Turns the block into text during the call, so no pointer to it is kept after the callback
// returns.
void RecordBlit(int32_t eventID, void* data)
{
    const PluginCustomBlitBlock& block = *static_cast<const PluginCustomBlitBlock*>(data);
    s_PluginCalls.push_back("blit " + std::to_string(eventID) + " source " + std::to_string(block.sourceTextureID) +
                            " command " + std::to_string(block.commandID) + " parameter " +
                            std::to_string(block.commandParameter) + " flags " + std::to_string(block.commandFlags) +
                            (block.destination != nullptr ? " to surface" : " to back buffer"));
}

using CommandBufferExecutionTest = CommandBufferTest;

// --- Execution -------------------------------------------------------------------------------------------------------

TEST_F(CommandBufferExecutionTest, AnEmptyStreamTouchesNothing)
{
    RenderingCommandBuffer& buffer = Buffer("empty");
    // Drops what was recorded before this point, so that any call left in the list was made by the
    // run.
    commandDevice.calls.clear();
    Run(buffer);
    EXPECT_TRUE(commandDevice.calls.empty());
    // With no command to execute, the run does not even set up the list of temporaries.
    EXPECT_FALSE(buffer.IsExecutionSetUp());
    EXPECT_EQ(queue->GetCount(), 0);
}

TEST_F(CommandBufferExecutionTest, DeviceStateAndThePassContextFlagComeBackAfterEveryRun)
{
    RenderTexture* target = GetRenderTextureManager().GetTempBufferFromDesc(Desc(16, 16));
    ASSERT_NE(target, nullptr);
    struct Case
    {
        const char* name;
        bool stopsEarly;
    };
    for (const Case& c : {Case{"whole stream", false}, Case{"stopped by an unknown kind", true}})
    {
        SCOPED_TRACE(c.name);
        GfxDevice& device = commandDevice;
        // The values differ from each other and from the ones in the stream. A run that reset the
        // state to defaults, or swapped two matrices, would therefore not pass as one that
        // restored it.
        device.SetGlobalDepthBias(0.25f, 0.5f);
        const Matrix4x4f view = Translation(1.0f), projection = Translation(2.0f), world = Translation(3.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        // Sets cubemap face 3 together with a null target: the face has to come back as well, not
        // just the texture.
        RenderTexture::SetActive(nullptr, 0, 3, 0);
        s_WatchedContext = &context;
        s_PluginCalls.clear();

        RenderingCommandBuffer& buffer = Buffer(std::string("state ") + c.name);
        CommandStreamWriter writer(buffer);
        writer.Kind(kRenderCommandSetGlobalDepthBias).Float(4.0f).Float(5.0f);
        writer.Kind(kRenderCommandSetViewProjectionMatrices)
            .Matrix(Translation(7.0f))
            .Matrix(Translation(8.0f))
            .Byte(1, 0)
            .Byte(1, 2);
        writer.SetRenderTarget(CommandTarget{target->GetInstanceID(), 0, -1}, 0, -1);
        writer.Kind(kRenderCommandIssuePluginEventAndData).Pointer(reinterpret_cast<void*>(&RecordPluginEvent)).Word(9);
        writer.Pointer(reinterpret_cast<void*>(uintptr_t(77)));
        // The stop comes after the plug-in event, so the event is recorded in both cases. The
        // depth bias that follows is run in one case and skipped in the other, and 0.25 and 0.5
        // must be back either way.
        if (c.stopsEarly)
            writer.Kind(40);
        writer.Kind(kRenderCommandSetGlobalDepthBias).Float(6.0f).Float(6.0f);
        LogCapture log;
        Run(buffer);

        float bias = 0, slope = 0;
        device.GetGlobalDepthBias(&bias, &slope);
        EXPECT_EQ(bias, 0.25f);
        EXPECT_EQ(slope, 0.5f);
        EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), projection));
        EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), view));
        EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), world));
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        EXPECT_EQ(device.GetCachedState().activeCubemapFace, 3);
        EXPECT_EQ(context.insideCommandBuffer, 0);
        // The callback saw flag 1 during the run, while the check above finds 0 after it.
        EXPECT_EQ(s_PluginCalls, std::vector<std::string>{"data 9 77 flag 1"});
    }
    // The pointer is static, so it is cleared here to keep later events from reading this test's
    // context.
    s_WatchedContext = nullptr;
    GetRenderTextureManager().ReleaseTempBuffer(target);
}

TEST_F(CommandBufferExecutionTest, AnUnknownKindStopsTheRunAndNamesThePreviousKindOncePerText)
{
    struct Case
    {
        const char* buffer;
        std::vector<int32_t> floats;
        const char* message;
    };
    // The second number in a message is the kind run before the unknown one: 19 is the global
    // float command written just ahead of it. A run that fails on its first command reports 36.
    const Case cases[] = {
        {"first", {}, "Unknown RenderingCommandBuffer command: 40 (previous command: 36) in first"},
        {"after a float", {1}, "Unknown RenderingCommandBuffer command: 40 (previous command: 19) in after a float"},
    };
    const int32_t name = NameID("_CommandBufferUnknownProbe");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.buffer);
        RenderingCommandBuffer& buffer = Buffer(c.buffer);
        CommandStreamWriter writer(buffer);
        for (int32_t value : c.floats)
            writer.Kind(kRenderCommandSetGlobalFloat).Word(name).Float(float(value));
        writer.Kind(40);
        writer.Kind(kRenderCommandSetGlobalFloat).Word(name).Float(99.0f);
        LogCapture log;
        Run(buffer);
        // The second run fails in the same way and produces the same text, which must not be
        // logged again.
        Run(buffer);
        const std::string text = log.Text();
        const size_t first = text.find(c.message);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(c.message, first + 1), std::string::npos) << "reported once";
        // A negative index is accepted because in the first case no float command runs, so the
        // property need not exist. In the second case the value 1 may be there, but not the 99
        // written after the stop.
        const int index = globals.FindProperty(FastPropertyName{name}, kShaderParamFloat);
        EXPECT_TRUE(index < 0 || globals.GetFloat(index) != 99.0f) << "nothing after the unknown kind";
    }
}

TEST_F(CommandBufferExecutionTest, CorruptCountsAndKeywordsStopTheRunWithTheStateRestored)
{
    // The writers are plain function pointers, so the lambdas in the table cannot capture and have
    // to call the static Identity of the fixture.
    struct Case
    {
        const char* name;
        void (*write)(CommandStreamWriter&);
    };
    // Keyword 256 is one past the last valid index, 255, and nine targets is one more than the
    // eight slots. The float array announces 1000 elements but supplies one. The matrix count is
    // chosen for overflow: 2^28 matrices of 64 bytes are 2^34 bytes, which wraps to 0 in 32 bits,
    // so the length check has to hold without such a wrap. Property block 3 is out of range
    // because the buffer has no blocks, and it stops the run although the mesh ID is 0.
    const Case cases[] = {
        {"keyword 256", [](CommandStreamWriter& w) { w.Keyword(256, true); }},
        {"negative keyword", [](CommandStreamWriter& w) { w.Keyword(-1, true); }},
        {"nine colour targets", [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetRenderTargetMultiple).Word(9); }},
        {"float array past the end",
         [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetGlobalFloatArray).Word(5).Word(1000).Float(1); }},
        {"vector array negative",
         [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetGlobalVectorArray).Word(5).Word(-2); }},
        {"matrix array past the end",
         [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetGlobalMatrixArray).Word(5).Word(1 << 28); }},
        {"compute data past the end",
         [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetComputeParamData).Word(1).Word(2).Word(64).Word(0); }},
        {"truncated matrix", [](CommandStreamWriter& w) { w.Kind(kRenderCommandSetGlobalMatrix).Word(5).Float(1); }},
        {"property block out of range",
         [](CommandStreamWriter& w) { w.DrawMesh(CommandBufferTest::Identity(), 0, 0, 0, -1, 3); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ShaderKeywordSet keywords = context.keywords;
        RenderingCommandBuffer& buffer = Buffer(std::string("corrupt ") + c.name);
        CommandStreamWriter writer(buffer);
        // A valid command goes first for two reasons: the report then names a known previous kind,
        // 29, and there is a changed depth bias to put back.
        writer.Kind(kRenderCommandSetGlobalDepthBias).Float(3.0f).Float(3.0f);
        c.write(writer);
        LogCapture log;
        Run(buffer);
        EXPECT_NE(log.Text().find("RenderingCommandBuffer command: "), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("(previous command: 29) in corrupt"), std::string::npos) << log.Text();
        // Starting from 1 makes sure that the 0 checked below was written by the device and is not
        // left over from the declaration.
        float bias = 1, slope = 1;
        commandDevice.GetGlobalDepthBias(&bias, &slope);
        EXPECT_EQ(bias, 0.0f);
        EXPECT_TRUE(context.keywords == keywords);
    }
}

TEST_F(CommandBufferExecutionTest, EveryDrawKindTakesItsNodeEvenWhenItDrawsNothing)
{
    Shader& shader = PassShader("Tests/CommandDraw", 1);
    Material& material = MaterialOf(shader);
    Mesh& mesh = Triangle();
    struct Case
    {
        const char* name;
        int32_t kind;
    };
    for (const Case& c : {Case{"renderer", kRenderCommandDrawRenderer}, Case{"mesh", kRenderCommandDrawMesh},
                          Case{"instanced", kRenderCommandDrawMeshInstanced},
                          Case{"instanced indirect", kRenderCommandDrawMeshInstancedIndirect}})
    {
        SCOPED_TRACE(c.name);
        // A fresh queue for each case makes the node count start at zero, so nodes 0 and 1 belong
        // to this case's two draws.
        queue = std::make_unique<RenderNodeQueue>(kMemRenderer);
        RenderingCommandBuffer& buffer = Buffer(std::string("nodes ") + c.name);
        CommandStreamWriter writer(buffer);
        // The missing object's command first, then a mesh draw that does draw.
        writer.Kind(c.kind);
        // Each kind has its own record layout, and a wrong length would make the reader take the
        // next draw's words for this one's. The first ID is 0 in all four, so the renderer or mesh
        // is missing while the material exists. The final -1 stands for no property block; the
        // renderer record has no such word.
        switch (c.kind)
        {
        case kRenderCommandDrawRenderer:
            writer.Word(0).Word(material.GetInstanceID()).Half(0, -1);
            break;
        case kRenderCommandDrawMesh:
            writer.Matrix(Identity()).Word(0).Word(material.GetInstanceID()).Half(0, -1).Word(-1);
            break;
        case kRenderCommandDrawMeshInstanced:
            writer.Word(0).Word(material.GetInstanceID()).Half(0, -1).Word(-1);
            break;
        default:
            writer.Word(0).Word(material.GetInstanceID()).Half(0, -1).Word(0).Word(0).Word(-1);
            break;
        }
        writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID());
        commandDevice.draws.clear();
        Run(buffer);
        // The draw without an object keeps its place as a blank node, so the draw after it gets
        // index 1. If the blank were dropped, nodes and draws would no longer line up.
        ASSERT_EQ(queue->GetCount(), 2);
        EXPECT_EQ(queue->GetNodes()[0].customData, nullptr) << "blank";
        EXPECT_EQ(queue->GetNodes()[0].render, nullptr);
        EXPECT_NE(queue->GetNodes()[1].customData, nullptr) << "the next draw's own node";
        // One device draw is expected because the shader has a single pass and the first command
        // draws nothing.
        EXPECT_EQ(commandDevice.draws.size(), 1u);
    }
}

TEST_F(CommandBufferExecutionTest, AStreamWithMoreDrawsThanItsCountStillGivesEachItsNode)
{
    Shader& shader = PassShader("Tests/CommandCount", 1);
    Material& material = MaterialOf(shader);
    Mesh& mesh = Triangle();
    RenderingCommandBuffer& buffer = Buffer("short count");
    CommandStreamWriter writer(buffer);
    // Keeps the writer from counting the draws, so the buffer can claim one node for a stream of
    // three.
    writer.countDraws = false;
    for (int i = 0; i < 3; ++i)
        writer.DrawMesh(Translation(float(i)), mesh.GetInstanceID(), material.GetInstanceID());
    buffer.SetDrawNodeCount(1);
    Run(buffer);
    ASSERT_EQ(queue->GetCount(), 3);
    // Each draw was given its index as translation, so the offsets 0, 1 and 2 show that no node
    // was shared or overwritten once the stated count was used up.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue->GetNodes()[i].localToWorld.Get(0, 3), float(i));
    EXPECT_EQ(commandDevice.draws.size(), 3u);
}

// --- Lookups ---------------------------------------------------------------------------------------------------------

TEST_F(CommandBufferExecutionTest, BuiltinAndTemporaryLookupsFollowTheirRules)
{
    RenderingCommandBuffer& buffer = Buffer("lookups");
    CommandStreamWriter writer(buffer);
    const int32_t present = NameID("_LookupPresent");
    writer.GetTemporary(present, Desc(8, 8));
    // Something to execute, so that the list is the buffer's.
    Run(buffer);
    ASSERT_EQ(buffer.GetTemporaryCount(), 1u);
    RenderTexture* temporary = buffer.GetTemporaries()[0].texture;

    struct Case
    {
        const char* name;
        int32_t type;
        int32_t property;
        bool found;
        RenderTexture* expected;
        const char* warning;
    };
    // Type 0 is looked up by name. A name of -1 succeeds without writing the result, so the
    // placeholder is expected back, while the active and camera targets succeed and write null. In
    // the last case a real name is given with type 20, and the warning is about the name, not the
    // type.
    const Case cases[] = {
        {"active", 1, -1, true, nullptr, nullptr},
        {"camera target without a camera", 2, -1, true, nullptr, nullptr},
        {"depth", 3, -1, false, nullptr, "built-in render texture type 3 not found while executing lookups (Copy)"},
        {"depth normals", 4, -1, false, nullptr,
         "built-in render texture type 4 not found while executing lookups (Copy)"},
        {"stack temporary", 7, -1, false, nullptr,
         "built-in render texture type 7 not found while executing lookups (Copy)"},
        {"temporary by name", 0, present, true, temporary, nullptr},
        {"name -1", 0, -1, true, reinterpret_cast<RenderTexture*>(&buffer), nullptr},
        {"missing temporary", 20, NameID("_LookupMissing"), false, nullptr,
         "temporary render texture _LookupMissing not found while executing lookups (Copy)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One capture spans both lookups, so the search further down can tell a warning logged
        // once from one logged twice.
        LogCapture log;
        for (int twice = 0; twice < 2; ++twice)
        {
            // Starts from an address that is no texture. It is compared and never dereferenced,
            // and it tells a result left alone from one set to null.
            RenderTexture* out = reinterpret_cast<RenderTexture*>(&buffer);
            EXPECT_EQ(buffer.FindRT(c.type, c.property, "Copy", out), c.found);
            // The result is checked for successful lookups; for a failed one, the return value and
            // the warning are what count.
            if (c.found)
            {
                EXPECT_EQ(out, c.expected);
            }
        }
        const std::string text = log.Text();
        if (c.warning == nullptr)
            EXPECT_EQ(text.find("CommandBuffer"), std::string::npos) << text;
        else
        {
            const size_t at = text.find(c.warning);
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(c.warning, at + 1), std::string::npos) << "once per text";
        }
    }
}

TEST_F(CommandBufferExecutionTest, FindingATemporaryOutsideAnExecutionIsAnErrorEveryTime)
{
    RenderingCommandBuffer& buffer = Buffer("idle");
    LogCapture log;
    EXPECT_EQ(buffer.FindTempRTPair(NameID("_Idle")), nullptr);
    EXPECT_EQ(buffer.FindTempRTPair(NameID("_Idle")), nullptr);
    const std::string message =
        "CommandBuffer idle FindTempRTPair _Idle called while command buffer is not setup for execution "
        "(m_ActiveTempRTs is NULL)";
    const std::string text = log.Text();
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one past the first match finds the second copy. Unlike the lookup warnings
    // above, this error is not held back after its first appearance.
    EXPECT_NE(text.find(message, first + 1), std::string::npos) << "every time";
}

TEST_F(CommandBufferExecutionTest, TemporariesOfOneNameAreAllKeptTheFirstFoundAndReleasedBySwap)
{
    RenderingCommandBuffer& buffer = Buffer("temporaries");
    CommandStreamWriter writer(buffer);
    const int32_t a = NameID("_TempA"), b = NameID("_TempB"), c = NameID("_TempC");
    // The name "a" is requested twice, at 4 x 4 and 8 x 8. Both are appended to the list, giving
    // a, a, b, c.
    writer.GetTemporary(a, Desc(4, 4)).GetTemporary(a, Desc(8, 8)).GetTemporary(b, Desc(4, 4));
    writer.GetTemporary(c, Desc(4, 4));
    Run(buffer);
    ASSERT_EQ(buffer.GetTemporaryCount(), 4u);
    RenderTexture* first = buffer.GetTemporaries()[0].texture;
    RenderTexture* second = buffer.GetTemporaries()[1].texture;
    EXPECT_NE(first, second);
    // Lookup by name returns the earliest entry, the 4 x 4 texture, while the global shader
    // property of the same name is overwritten by each request and ends at the 8 x 8 one.
    EXPECT_EQ(buffer.FindTempRTPair(a)->texture, first);
    EXPECT_EQ(first->GetDataWidth(), 4);
    // The global property names the latest.
    EXPECT_EQ(globals.GetTextureValue(globals.FindProperty(FastPropertyName{a}, kShaderParamTexture)).texEnv.textureID,
              second->GetTextureID().m_ID);

    RenderingCommandBuffer& release = Buffer("release");
    // Copies the commands and not the textures: running them makes this buffer request four
    // temporaries of its own.
    release.GetStream().assign(buffer.GetStream().begin(), buffer.GetStream().end());
    CommandStreamWriter more(release);
    // The second name matches nothing and leaves the list as it is, so the count drops from four
    // to three.
    more.ReleaseTemporary(a).ReleaseTemporary(NameID("_NotThere"));
    Run(release);
    // The first "a" went; the last pair took its place.
    ASSERT_EQ(release.GetTemporaryCount(), 3u);
    // Removal moves the last entry into the gap: a, a, b, c becomes c, a, b. The order of the list
    // therefore changes after a release.
    EXPECT_EQ(release.GetTemporaries()[0].name, c);
    EXPECT_EQ(release.GetTemporaries()[1].name, a);
    EXPECT_EQ(release.GetTemporaries()[2].name, b);
    // Counted while both buffers hold their textures: four in the first and three in the second,
    // whose fourth went back during its run. That makes the seven returned below.
    const size_t inUse = GetRenderTextureManager().GetInUseCount();
    buffer.ReleaseTemporaries();
    release.ReleaseTemporaries();
    EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), inUse - 7);
    EXPECT_FALSE(buffer.IsExecutionSetUp());
}

TEST_F(CommandBufferExecutionTest, TheOverrideFlagReplacesTheWordAfterTheFirstEightByTheDeviceMode)
{
    RenderingCommandBuffer& buffer = Buffer("override");
    CommandStreamWriter writer(buffer);
    RenderTextureDesc desc = Desc(4, 4);
    // A value the device's mode word does not have, so that a kept 5 and a replaced 0 can be told
    // apart. The filter mode, 2 on the overridden request, must come through unchanged.
    desc.stereoUsage = 5;
    writer.GetTemporary(NameID("_Plain"), desc, 0, false).GetTemporary(NameID("_Overridden"), desc, 2, true);
    Run(buffer);
    ASSERT_EQ(buffer.GetTemporaryCount(), 2u);
    EXPECT_EQ(buffer.GetTemporaries()[0].texture->GetDesc().stereoUsage, 5);
    EXPECT_EQ(buffer.GetTemporaries()[1].texture->GetDesc().stereoUsage, 0) << "mode word 0";
    EXPECT_EQ(buffer.GetTemporaries()[0].texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(buffer.GetTemporaries()[1].texture->GetSettings().m_FilterMode, 2);
}

// --- Materials -------------------------------------------------------------------------------------------------------

TEST_F(CommandBufferExecutionTest, PassesGetTheMaterialsKeywordsAddedAndTheSetComesBack)
{
    Shader& shader = PassShader("Tests/CommandKeywords", 2);
    Material& material = MaterialOf(shader);
    material.SetShaderKeywords("_COMMAND_KEYWORD");
    // Yields the keyword's index, which the keyword sets are asked for below; the material itself
    // takes the name.
    const int keyword = ShaderKeywordMap::Create("_COMMAND_KEYWORD");
    Mesh& mesh = Triangle();
    RenderingCommandBuffer& buffer = Buffer("keywords");
    CommandStreamWriter writer(buffer);
    // This bit is set by the stream and not by the material. Index 70 lies past the first 64 bits,
    // so an apply that copied just one word of the set would lose it.
    writer.Keyword(70, true);
    writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID());
    commandDevice.appliedKeywords.clear();
    Run(buffer);
    ASSERT_EQ(commandDevice.appliedKeywords.size(), 2u) << "pass -1: both passes";
    for (const ShaderKeywordSet& applied : commandDevice.appliedKeywords)
    {
        EXPECT_TRUE(applied.IsEnabled(keyword));
        EXPECT_TRUE(applied.IsEnabled(70)) << "a later 64-bit word";
    }
    // The material's keywords are added for its passes and then taken out again, so they do not
    // leak into later draws. A keyword set by a command is meant to last and is still on after the
    // run.
    EXPECT_FALSE(context.keywords.IsEnabled(keyword)) << "restored after the passes";
    EXPECT_TRUE(context.keywords.IsEnabled(70)) << "the command's own bit stays";
    // The buffer holds on to the material after the run and counts it once, although two passes
    // were drawn with it.
    EXPECT_EQ(buffer.GetAcquiredMaterialCount(), 1u);
    buffer.ReleaseTemporaries();
    EXPECT_EQ(buffer.GetAcquiredMaterialCount(), 0u);
}

TEST_F(CommandBufferExecutionTest, AnInvalidPassIsReportedOncePerKindAndDrawsNothing)
{
    Shader& shader = PassShader("Tests/CommandPasses", 2);
    Material& material = MaterialOf(shader);
    Mesh& mesh = Triangle();
    RenderingCommandBuffer& buffer = Buffer("passes");
    CommandStreamWriter writer(buffer);
    // With two passes the valid indices are 0 and 1, and -1 stands for all of them, so 2 and -2
    // are the nearest invalid values on either side. The repeated mesh draw yields a single
    // report; the procedural draw has its own text and is reported as well.
    writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID(), 0, 2);
    writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID(), 0, 2);
    writer.Kind(kRenderCommandDrawProcedural).Matrix(Identity()).Word(material.GetInstanceID()).Word(-2);
    writer.Word(0).Word(3).Word(1).Word(-1);
    // A valid draw comes last to show that an invalid pass skips its own draw and does not end the
    // run.
    writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID(), 0, 1);
    LogCapture log;
    commandDevice.draws.clear();
    Run(buffer);
    const std::string text = log.Text();
    const std::string mesh2 = "RenderingCommandBuffer: invalid pass index 2 in DrawMesh";
    const size_t at = text.find(mesh2);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(mesh2, at + 1), std::string::npos);
    EXPECT_NE(text.find("RenderingCommandBuffer: invalid pass index -2 in DrawProcedural"), std::string::npos);
    EXPECT_EQ(commandDevice.draws.size(), 1u) << "only the valid pass 1";
}

TEST_F(CommandBufferExecutionTest, TheTransformTypeComesFromTheMatrixAtTheTolerance)
{
    struct Case
    {
        const char* name;
        float sx, sy, sz;
        int32_t type;
    };
    // Types 0, 1 and 2 stand for no scale, uniform and non-uniform. A scale of 1.000004 is
    // 0.000004 away from one and still counts as none. For uniform scale the ratio decides:
    // 2.00001 / 2 is 1.000005, close enough to one. An axis of zero beside axes of one is
    // non-uniform.
    const Case cases[] = {
        {"identity", 1, 1, 1, 0},    {"within the tolerance", 1.000004f, 1, 0.999996f, 0},
        {"uniform", 2, 2, 2, 1},     {"uniform within the ratio", 2, 2.00001f, 2, 1},
        {"non-uniform", 1, 2, 1, 2}, {"a zero axis", 0, 1, 1, 2},
    };
    for (const Case& c : cases)
    {
        // The matrix has no rotation, so each diagonal element is the length of its axis.
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 0) = c.sx;
        m.Get(1, 1) = c.sy;
        m.Get(2, 2) = c.sz;
        EXPECT_EQ(ComputeCommandTransformType(m), c.type) << c.name;
    }
}

TEST_F(CommandBufferExecutionTest, InstancedDrawsNeedAMaterialThatEnablesInstancing)
{
    Shader& shader = PassShader("Tests/CommandInstancing", 1);
    Material& material = MaterialOf(shader);
    material.SetName("Rocks");
    Mesh& mesh = Triangle();
    RenderingCommandBuffer& buffer = Buffer("instancing");
    CommandStreamWriter writer(buffer);
    // Both the mesh and the material exist here, so the blank node below comes from the material
    // not having instancing enabled and not from a failed lookup.
    writer.Kind(kRenderCommandDrawMeshInstanced).Word(mesh.GetInstanceID()).Word(material.GetInstanceID());
    writer.Half(0, -1).Word(-1);
    LogCapture log;
    Run(buffer);
    // Repeats the run so that the check below can show that the message is held back the second
    // time.
    Run(buffer);
    const std::string message =
        "CommandBuffer: material 'Rocks' cannot be used with DrawMeshInstanced because it doesn't enable instancing.";
    const std::string text = log.Text();
    const size_t at = text.find(message);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(message, at + 1), std::string::npos);
    EXPECT_EQ(queue->GetNodes()[0].customData, nullptr) << "blanked";
}

TEST_F(CommandBufferExecutionTest, BuiltinPropertyIDsGoStraightIntoTheDeviceTables)
{
    RenderingCommandBuffer& buffer = Buffer("builtins");
    CommandStreamWriter writer(buffer);
    // The high bits of a property ID choose a built-in table and the low bits the entry:
    // 0x4000000C is vector 12 and 0x80000009 is matrix 9. Such values go to the device and not to
    // the global property sheet.
    writer.SetGlobalVector(int32_t(0x40000000u | 12u), 1, 2, 3, 4);
    writer.Kind(kRenderCommandSetGlobalMatrix).Word(int32_t(0x80000000u | 9u)).Matrix(Translation(5.0f));
    // Cleared first, so that the 1 read after the run shows that the commands marked the built-in
    // values as changed.
    commandDevice.MutableCachedState().builtinParamsChanged = 0;
    Run(buffer);
    const Vector4f& vector = commandDevice.GetBuiltinVector(12);
    EXPECT_EQ(vector.x, 1.0f);
    EXPECT_EQ(vector.w, 4.0f);
    EXPECT_EQ(commandDevice.GetCachedState().builtinMatrices[9].Get(0, 3), 5.0f);
    EXPECT_EQ(commandDevice.GetCachedState().builtinParamsChanged, 1);

    RenderingCommandBuffer& outside = Buffer("builtin outside the table");
    CommandStreamWriter bad(outside);
    // Valid entries run from 0 to the count minus one, so the count itself is the first index
    // outside. The command, kind 20, is treated as corrupt.
    bad.SetGlobalVector(int32_t(0x40000000u | uint32_t(kBuiltinVectorCount)), 1, 1, 1, 1);
    LogCapture log;
    Run(outside);
    EXPECT_NE(log.Text().find("Corrupt RenderingCommandBuffer command: 20"), std::string::npos);
}

TEST_F(CommandBufferExecutionTest, ViewAndProjectionAreSetAsTheFlagsSay)
{
    struct Case
    {
        const char* name;
        bool projection, view;
        float expectedProjection, expectedView;
    };
    // The device starts with projection 2 and view 1, and the stream carries 7 and 8. Each
    // expected pair takes the stream's value where the flag is set and the device's elsewhere:
    // "projection only" gives 7 and 1.
    const Case cases[] = {
        {"both", true, true, 7, 8},
        {"projection only", true, false, 7, 1},
        {"view only", false, true, 2, 8},
        {"neither", false, false, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        commandDevice.SetProjectionMatrix(Translation(2.0f));
        commandDevice.SetViewMatrix(Translation(1.0f));
        RenderingCommandBuffer& buffer = Buffer(std::string("view projection ") + c.name);
        CommandStreamWriter writer(buffer);
        writer.Kind(kRenderCommandSetViewProjectionMatrices).Matrix(Translation(7.0f)).Matrix(Translation(8.0f));
        writer.Byte(c.projection ? 1 : 0, 0).Byte(c.view ? 1 : 0, 2);
        // Seen by a plug-in event inside the run.
        static Matrix4x4f s_Projection, s_View;
        writer.Kind(kRenderCommandIssuePluginEventAndData)
            .Pointer(reinterpret_cast<void*>(+[](int32_t, void*)
                                             {
                                                 s_Projection = GetGfxDevice()->GetProjectionMatrix();
                                                 s_View = GetGfxDevice()->GetViewMatrix();
                                             }))
            .Word(0)
            .Pointer(nullptr);
        Run(buffer);
        // The copies made during the run are compared, because by now the device has its old
        // matrices again.
        EXPECT_EQ(s_Projection.Get(0, 3), c.expectedProjection);
        EXPECT_EQ(s_View.Get(0, 3), c.expectedView);
    }
}

TEST_F(CommandBufferExecutionTest, PluginCommandsReachTheDeviceWithTheirRecords)
{
    RenderTexture* source = GetRenderTextureManager().GetTempBufferFromDesc(Desc(4, 4));
    RenderTexture* destination = GetRenderTextureManager().GetTempBufferFromDesc(Desc(4, 4));
    RenderingCommandBuffer& buffer = Buffer("plug-ins");
    CommandStreamWriter writer(buffer);
    writer.Kind(kRenderCommandMarkerA).Pointer(nullptr);
    writer.Kind(kRenderCommandIssuePluginEvent).Pointer(reinterpret_cast<void*>(&RecordPlainEvent)).Word(5);
    writer.Kind(kRenderCommandIssuePluginEventAndData).Pointer(reinterpret_cast<void*>(&RecordPluginEvent)).Word(6);
    writer.Pointer(reinterpret_cast<void*>(uintptr_t(0x1234)));
    writer.Kind(kRenderCommandIssuePluginCustomBlit).Pointer(reinterpret_cast<void*>(&RecordBlit)).Word(11);
    // A target is written to the stream as type, name and instance ID, whereas the CommandTarget
    // initialisers put the ID first. Type 0 with name -1 leaves the instance ID to decide.
    writer.Word(0).Word(-1).Word(source->GetInstanceID());
    writer.Word(0).Word(-1).Word(destination->GetInstanceID());
    writer.Word(22).Word(33);
    writer.Kind(kRenderCommandMarkerB).Pointer(nullptr);
    s_PluginCalls.clear();
    s_WatchedContext = nullptr;
    Run(buffer);
    // The pointer 0x1234 appears as 4660. The 11 written in the blit record arrives as the command
    // ID in the block, not as the event ID, which is 6. The null markers add no entry.
    EXPECT_EQ(s_PluginCalls, (std::vector<std::string>{"plain 5", "data 6 4660 flag -1",
                                                       "blit 6 source " + std::to_string(source->GetTextureID().m_ID) +
                                                           " command 11 parameter 22 flags 33 to surface"}));
    GetRenderTextureManager().ReleaseTempBuffer(source);
    GetRenderTextureManager().ReleaseTempBuffer(destination);
}

TEST_F(CommandBufferExecutionTest, MultipleTargetsAreSetOnlyWhenEveryLookupSucceeds)
{
    RenderTexture* a = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8));
    RenderTexture* b = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8));
    // Writes and runs one stream and returns the target count and first colour surface seen during
    // it. The second slot either names texture b or asks for a built-in type that may be missing.
    const auto write = [&](RenderingCommandBuffer& buffer, int32_t secondType)
    {
        CommandStreamWriter writer(buffer);
        writer.Kind(kRenderCommandSetRenderTargetMultiple).Word(2);
        // Elements without an initialiser are zero, so slots 2 to 7 hold ID 0 and type 0. The
        // stream always carries all eight slots, even though the count is 2.
        const int32_t ids[8] = {a->GetInstanceID(), secondType == 0 ? b->GetInstanceID() : 0};
        const int32_t types[8] = {0, secondType};
        for (int32_t id : ids)
            writer.Word(id);
        for (int32_t type : types)
            writer.Word(type);
        for (int i = 0; i < 8; ++i)
            writer.Word(-1);
        writer.Target(CommandTarget{0, 0, -1}).Word(0).Word(-1).Word(0);
        // Read inside the run: the restoration puts the old targets back.
        static int s_Count;
        static RenderSurface* s_First;
        writer.Kind(kRenderCommandIssuePluginEventAndData)
            .Pointer(reinterpret_cast<void*>(+[](int32_t, void*)
                                             {
                                                 s_Count = GetGfxDevice()->GetActiveRenderTargetCount();
                                                 s_First = GetGfxDevice()->GetActiveRenderColorSurface(0);
                                             }))
            .Word(0)
            .Pointer(nullptr);
        s_Count = 0;
        s_First = nullptr;
        LogCapture quiet;
        Run(buffer);
        return std::pair{s_Count, s_First};
    };
    const auto [count, first] = write(Buffer("both found"), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, a->GetColorSurface());
    // Type 3 is the depth texture, which cannot be found here. The lookup of a in the first slot
    // succeeds, yet a must not be bound either: a partly resolved set leaves the previous targets
    // in place.
    const auto [otherCount, otherFirst] = write(Buffer("depth missing"), 3);
    EXPECT_EQ(otherCount, 1) << "nothing set";
    EXPECT_NE(otherFirst, a->GetColorSurface());
    GetRenderTextureManager().ReleaseTempBuffer(a);
    GetRenderTextureManager().ReleaseTempBuffer(b);
}

TEST_F(CommandBufferExecutionTest, AShadowMapsSamplingModeIsSetForTheRunAndPutBack)
{
    RenderTexture* shadow = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8, kRTFormatShadowMap));
    ASSERT_NE(shadow, nullptr);
    // The run changes the filter as well as the sampling mode, so the filter starts at 1 to differ
    // from the 0 that mode 1 brings.
    shadow->SetFilterMode(1);
    RenderingCommandBuffer& buffer = Buffer("sampling");
    CommandStreamWriter writer(buffer);
    writer.Kind(kRenderCommandSetShadowSamplingMode).Target(CommandTarget{shadow->GetInstanceID(), 0, -1}).Word(1);
    static int s_Mode, s_Filter;
    static RenderTexture* s_Shadow;
    s_Shadow = shadow;
    writer.Kind(kRenderCommandIssuePluginEventAndData)
        .Pointer(reinterpret_cast<void*>(+[](int32_t, void*)
                                         {
                                             s_Mode = s_Shadow->GetShadowSamplingMode();
                                             s_Filter = s_Shadow->GetSettings().m_FilterMode;
                                         }))
        .Word(0)
        .Pointer(nullptr);
    Run(buffer);
    // Both values were read by the event inside the run; the two checks that follow them read the
    // texture itself after the restoration.
    EXPECT_EQ(s_Mode, 1);
    EXPECT_EQ(s_Filter, 0) << "mode 1 samples points";
    EXPECT_EQ(shadow->GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadow->GetSettings().m_FilterMode, 1);
    GetRenderTextureManager().ReleaseTempBuffer(shadow);
}

TEST_F(CommandBufferExecutionTest, ABlitWithAMaterialIgnoresScaleAndOffset)
{
    Shader& shader = PassShader("Tests/CommandBlit", 1);
    Material& material = MaterialOf(shader);
    RenderTexture* destination = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8));
    RenderingCommandBuffer& buffer = Buffer("blits");
    CommandStreamWriter writer(buffer);
    const CommandTarget to{destination->GetInstanceID(), 0, -1};
    // Asks for scale 3 and offset 0.5. If these were applied, the corner at 1 would become 1 * 3 +
    // 0.5 = 3.5, so the 1 expected below shows that they were ignored.
    writer.Blit(CommandTarget{0, 1, -1}, to, material.GetInstanceID(), -1, 3.0f, 3.0f, 0.5f, 0.5f);
    commandDevice.draws.clear();
    Run(buffer);
    // Must stop the test on failure, since the next line takes the last element of the list.
    ASSERT_FALSE(commandDevice.draws.empty());
    const auto& recorded = commandDevice.draws.back();
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(recorded.streams.at(0).buffer);
    const DrawBuffersRange& range = recorded.ranges.at(0);
    float uv[2];
    // Reads the third vertex of the quad. A vertex is 20 bytes: three position floats fill the
    // first 12 and the two texture coordinates the last 8. memcpy is used because the data is a
    // plain byte vector.
    std::memcpy(uv, bytes.data() + size_t(range.baseVertex + range.firstVertex + 2) * 20 + 12, 8);
    EXPECT_EQ(uv[0], 1.0f) << "the quad spans the unit square whatever the record says";
    EXPECT_EQ(buffer.GetAcquiredMaterialCount(), 1u);
    GetRenderTextureManager().ReleaseTempBuffer(destination);
}

TEST_F(CommandBufferExecutionTest, CopyModesAndTheCounterOffsetWarning)
{
    RenderTexture* a = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8));
    RenderTexture* b = GetRenderTextureManager().GetTempBufferFromDesc(Desc(8, 8));
    struct Case
    {
        int32_t mode;
        const char* call;
    };
    // The mode is the last word of the record. Modes 2 and 3 both end in an element copy, and a
    // mode outside the known ones, such as 9, copies nothing.
    for (const Case& c : {Case{1, "CopyTexture"}, Case{2, "CopyTextureElement"}, Case{3, "CopyTextureElement"},
                          Case{4, "CopyTextureRegion"}, Case{9, nullptr}})
    {
        SCOPED_TRACE(c.mode);
        RenderingCommandBuffer& buffer = Buffer("copy " + std::to_string(c.mode));
        CommandStreamWriter writer(buffer);
        writer.Kind(kRenderCommandCopyTexture).Target(CommandTarget{a->GetInstanceID(), 0, -1});
        writer.Word(0).Word(0).Word(0).Word(0).Word(4).Word(4);
        writer.Target(CommandTarget{b->GetInstanceID(), 0, -1}).Word(0).Word(0).Word(2).Word(2).Word(c.mode);
        // Cleared for each case, otherwise a copy from an earlier mode would satisfy the count.
        commandDevice.calls.clear();
        Run(buffer);
        const size_t copies = commandDevice.CountOf("CopyTexture") + commandDevice.CountOf("CopyTextureElement") +
                              commandDevice.CountOf("CopyTextureRegion");
        if (c.call == nullptr)
            EXPECT_EQ(copies, 0u);
        else
            EXPECT_GE(commandDevice.CountOf(c.call), 1u);
    }

    // Counter copies check the offset; buffers without a counter copy nothing.
    GfxBufferDescription desc;
    desc.size = 64;
    desc.computeBufferID = ComputeBufferID(5);
    GfxBuffer* deviceBuffer = commandDevice.CreateVertexBuffer(desc, nullptr, 0);
    // The source is an append buffer and so has a counter to copy. Both wrappers share one device
    // buffer, which is enough because the test counts calls and looks at no contents.
    ComputeBuffer source(kComputeBufferAppend, deviceBuffer);
    ComputeBuffer destination(0, deviceBuffer);
    RenderingCommandBuffer& counters = Buffer("counters");
    CommandStreamWriter writer(counters);
    // The offset 6 is not a multiple of 4 and is reported, but the report does not stop the copy:
    // one call still reaches the device.
    writer.Kind(kRenderCommandCopyCounterValue).Pointer(&source).Pointer(&destination).Word(6);
    commandDevice.calls.clear();
    LogCapture log;
    Run(counters);
    EXPECT_NE(log.Text().find("dstOffsetBytes must be a multiple of 4"), std::string::npos);
    EXPECT_EQ(commandDevice.CountOf("CopyComputeBufferCount"), 1u);
    commandDevice.DeleteBuffer(deviceBuffer);
    GetRenderTextureManager().ReleaseTempBuffer(a);
    GetRenderTextureManager().ReleaseTempBuffer(b);
}

// --- Contexts --------------------------------------------------------------------------------------------------------

TEST_F(CommandBufferExecutionTest, ContextsRunBuffersByMaskCountRemoveAndCopyAsClones)
{
    RenderEventsContext events(RenderEventsContext::kLightEventCount);
    RenderingCommandBuffer& first = Buffer("first");
    RenderingCommandBuffer& second = Buffer("second");
    const int32_t name = NameID("_ContextOrder");
    CommandStreamWriter(first).Kind(kRenderCommandSetGlobalFloat).Word(name).Float(1.0f);
    CommandStreamWriter(second).Kind(kRenderCommandSetGlobalFloat).Word(name).Float(2.0f);
    EXPECT_TRUE(events.AddCommandBuffer(4, &first, 1));
    EXPECT_TRUE(events.AddCommandBuffer(4, &second, 2));
    // Six events are numbered 0 to 5, so 6 is the first one refused. The refused call takes no
    // reference, which leaves the count at 2: one for the test and one for the accepted add.
    EXPECT_FALSE(events.AddCommandBuffer(6, &first, 1)) << "a light has six events";
    EXPECT_EQ(events.GetCommandBufferCount(), 2);
    EXPECT_EQ(first.GetRefCount(), 2);

    const auto value = [&]
    { return globals.GetFloat(globals.FindProperty(FastPropertyName{name}, kShaderParamFloat)); };
    struct Case
    {
        uint32_t mask;
        float last;
    };
    // Both buffers write the same property, so the value left behind tells which ran last. Mask 1
    // selects the first buffer and mask 2 the second. With all bits set both run in the order they
    // were added, leaving 2; the reverse order would leave 1.
    for (const Case& c : {Case{1, 1.0f}, Case{2, 2.0f}, Case{~0u, 2.0f}})
    {
        events.ExecuteCommandBuffers(4, c.mask, context, *queue);
        EXPECT_EQ(value(), c.last) << c.mask;
    }

    {
        // The copy lives in its own scope, so its clones are gone before the original context is
        // emptied. The reference count of 1 at the end shows that the copy left no reference on
        // the first buffer.
        RenderEventsContext copy(events);
        EXPECT_EQ(copy.GetCommandBufferCount(), 2);
        RenderingCommandBuffer* clone = copy.GetCommandBuffer(4, 0);
        EXPECT_NE(clone, &first);
        EXPECT_EQ(clone->GetName(), first.GetName());
        EXPECT_EQ(clone->GetStream().size(), first.GetStream().size());
        EXPECT_EQ(copy.GetCommandBufferMask(4, 1), 2u);
        EXPECT_EQ(clone->GetTemporaryCount(), 0u) << "a clone carries no temporaries";
    }
    events.RemoveCommandBuffers(4);
    EXPECT_EQ(events.GetCommandBufferCount(), 0);
    EXPECT_EQ(first.GetRefCount(), 1);
}

TEST_F(CommandBufferExecutionTest, ACloneAfterAnExecutionReleasesEachTemporaryAndMaterialOnce)
{
    Shader& shader = PassShader("Tests/CommandClone", 1);
    Material& material = MaterialOf(shader);
    Mesh& mesh = Triangle();
    RenderingCommandBuffer& buffer = Buffer("cloned");
    CommandStreamWriter writer(buffer);
    writer.GetTemporary(NameID("_Cloned"), Desc(4, 4));
    writer.DrawMesh(Identity(), mesh.GetInstanceID(), material.GetInstanceID());
    ShaderPropertySheet* block = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    buffer.AddPropertyBlock(block);
    // Drops the test's own reference after the buffer has taken one. The block stays usable below
    // because the buffer still holds it.
    block->Release();
    Run(buffer);
    const size_t inUse = GetRenderTextureManager().GetInUseCount();
    // The clone shares the property block by reference, which raises its count to 2, but takes
    // over neither temporaries nor materials. If it did, both buffers would give back the same
    // texture.
    RenderingCommandBuffer* clone = buffer.Clone();
    EXPECT_EQ(clone->GetTemporaryCount(), 0u);
    EXPECT_EQ(clone->GetAcquiredMaterialCount(), 0u);
    EXPECT_EQ(clone->GetPropertyBlockCount(), 1u);
    EXPECT_EQ(block->GetRefCount(), 2);
    clone->Release();
    EXPECT_EQ(block->GetRefCount(), 1);
    // Releasing the clone must not return the original's texture; it goes back when the original
    // buffer releases its temporaries, lowering the count by one.
    EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), inUse);
    buffer.ReleaseTemporaries();
    EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), inUse - 1);
}
} // namespace
} // namespace commandbuffertest
