// Memory-barrier bookkeeping of the OpenGL ES device: which glMemoryBarrier
// calls are issued, read as GL traces (llvmpipe runs work in order, so a
// missing barrier never shows in pixels).

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BarriersGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <vector>

namespace glestest
{
namespace
{
// Gives the tests the barrier state inside the device's own state, so stamps and counters changed
// through the device and through Barriers() are the same ones.
class BarriersGLESTest : public MesaDeviceLevel4Test
{
protected:
    BarrierStateGLES& Barriers() { return m_Device->GetDeviceState().barriers; }
    const EntryPointsGLES& GL() { return m_Device->GetApi().GL(); }
    // One entry per glMemoryBarrier call since the trace was last cleared, holding that call's
    // whole bit mask. Comparing the list therefore checks the number of calls, their order and
    // that no extra bits came along.
    std::vector<double> Issued() const
    {
        std::vector<double> bits;
        for (const GLCall& call : CallsNamed("glMemoryBarrier"))
            bits.push_back(call.args[0]);
        return bits;
    }
};

// Follows two marked bits through the state: MarkIfWritten makes them pending, and IssuePending
// sends only those that are also in the relevant mask and leaves the others pending.
TEST_F(BarriersGLESTest, NothingIsIssuedUntilAnOperationSetsTheMaskThenOnlyTheRelevantBits)
{
    BarrierStateGLES& barriers = Barriers();
    // The counter starts at 1, which leaves 0 free as the stamp of a resource that was never
    // written.
    EXPECT_EQ(1u, barriers.GetCounter());
    EXPECT_EQ(0u, barriers.GetRelevant());
    EXPECT_EQ(0u, barriers.GetPending());

    // Written by a dispatch: storage and, as indirect arguments, command.
    const uint64_t written = barriers.WriteStamp();
    barriers.MarkIfWritten(written, GL_SHADER_STORAGE_BARRIER_BIT);
    barriers.MarkIfWritten(written, GL_COMMAND_BARRIER_BIT);
    // The relevant mask is still 0, so both bits stay pending and no GL call is made.
    barriers.IssuePending(GL());
    EXPECT_TRUE(Issued().empty());

    barriers.SetRelevant(kBarrierMaskDispatchGLES);
    barriers.IssuePending(GL());
    // The dispatch mask holds the storage bit but not the command bit, so one call goes out and
    // the command bit waits.
    EXPECT_EQ(std::vector<double>({double(GL_SHADER_STORAGE_BARRIER_BIT)}), Issued());
    EXPECT_EQ(GLbitfield(GL_COMMAND_BARRIER_BIT), barriers.GetPending());
    EXPECT_EQ(2u, barriers.GetCounter());
    // An issued bit records the counter as it was, here 1, and the counter then steps to 2.
    EXPECT_EQ(1u, barriers.GetLastIssued(GL_SHADER_STORAGE_BARRIER_BIT));
    // The dispatch mask served for that one issue; afterwards the mask is back to the one for
    // draws without a further SetRelevant.
    EXPECT_EQ(kBarrierMaskDrawGLES, barriers.GetRelevant());

    // The draw mask lacks the command bit too; the indirect-draw mask has it.
    m_Tracer.calls.clear();
    barriers.IssuePending(GL());
    EXPECT_TRUE(Issued().empty());
    barriers.SetRelevant(kBarrierMaskIndirectDrawGLES);
    barriers.IssuePending(GL());
    EXPECT_EQ(std::vector<double>({double(GL_COMMAND_BARRIER_BIT)}), Issued());
    EXPECT_EQ(0u, barriers.GetPending());
}

// Reads the same written buffer in three draws. The running totals may be 1, 1, 1 or 1, 2, 2, but
// not 1, 2, 3, which would be a barrier for every draw.
TEST_F(BarriersGLESTest, ABufferWrittenOnceAndReadByDrawsGetsTheStorageBarrierFirstAndAtMostOnceMore)
{
    BarrierStateGLES& barriers = Barriers();
    // Bound for writing before the dispatch issues its barriers.
    const uint64_t written = barriers.WriteStamp();
    barriers.SetRelevant(kBarrierMaskDispatchGLES);
    // Nothing has been marked yet, so the barrier counted after the first draw comes from that
    // draw.
    barriers.IssuePending(GL());
    std::vector<size_t> after;
    for (int draw = 0; draw < 3; ++draw)
    {
        barriers.MarkIfWritten(written, GL_SHADER_STORAGE_BARRIER_BIT);
        barriers.IssuePending(GL());
        after.push_back(Issued().size());
    }
    EXPECT_EQ(1u, after[0]);
    // The stamp was taken ahead of the counter, so it may still look newer than the first barrier
    // and cause a second one; after that it has to settle.
    EXPECT_LE(after[1], 2u);
    EXPECT_EQ(after[1], after[2]);
    for (double bits : Issued())
        EXPECT_EQ(double(GL_SHADER_STORAGE_BARRIER_BIT), bits);
}

// IssueIfWritten sends its barrier at once, without asking the relevant mask, and also takes the
// bit out of the pending ones.
TEST_F(BarriersGLESTest, SingleBarriersComeOnlyForResourcesWrittenAfterThem)
{
    BarrierStateGLES& barriers = Barriers();
    barriers.MarkIfWritten(barriers.GetCounter(), GL_FRAMEBUFFER_BARRIER_BIT);
    // Written by the CPU now: the stamp is the current counter.
    const uint64_t written = barriers.GetCounter();
    // The first call finds stamp 1 newer than the bit's last issue and records 1 for it while the
    // counter goes to 2. The second call has the same stamp, no longer newer, and does nothing.
    barriers.IssueIfWritten(GL(), written, GL_FRAMEBUFFER_BARRIER_BIT);
    barriers.IssueIfWritten(GL(), written, GL_FRAMEBUFFER_BARRIER_BIT);
    // Stamp 0 means never written, so no barrier is due for any bit.
    barriers.IssueIfWritten(GL(), 0, GL_TEXTURE_UPDATE_BARRIER_BIT);
    EXPECT_EQ(std::vector<double>({double(GL_FRAMEBUFFER_BARRIER_BIT)}), Issued());
    EXPECT_EQ(0u, barriers.GetPending());
    EXPECT_EQ(2u, barriers.GetCounter());
}

// Binding a written texture only marks the fetch bit; the barrier itself goes out in
// BeforeDrawCall.
TEST_F(BarriersGLESTest, SamplingAWrittenTextureIssuesTheFetchBarrierBeforeTheDraw)
{
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> texels(4 * 4 * 4, 9);
    m_Device->UploadTexture2D(id, kTexDim2D, texels.data(), int(texels.size()), 4, 4, 8, 1, 0, 0);
    BarrierStateGLES& barriers = Barriers();
    barriers.SetRelevant(kBarrierMaskDrawGLES);
    {
        TextureIdMap::ReadScope lock;
        // Stamping the record directly stands in for a compute write. The map is read under its
        // lock, which the inner scope gives back before the device is called again.
        static_cast<TextureRecordGLES*>(TextureIdMap::Find(id))->lastWritten = barriers.WriteStamp();
    }
    GfxTextureBinding binding;
    binding.textureID = id;
    binding.textureUnit = 0;
    m_Tracer.calls.clear();
    m_Device->SetTextures(1, 1, &binding);
    EXPECT_EQ(GLbitfield(GL_TEXTURE_FETCH_BARRIER_BIT), barriers.GetPending());
    m_Device->BeforeDrawCall();
    EXPECT_EQ(std::vector<double>({double(GL_TEXTURE_FETCH_BARRIER_BIT)}), Issued());
    // One more barrier is allowed over these two draws, for the same reason as with buffers. The
    // trace is then cleared and a further draw must add none.
    for (int draw = 0; draw < 2; ++draw)
    {
        m_Device->SetTextures(1, 1, &binding);
        m_Device->BeforeDrawCall();
    }
    EXPECT_LE(Issued().size(), 2u);
    m_Tracer.calls.clear();
    m_Device->SetTextures(1, 1, &binding);
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(Issued().empty());

    // A grab into a texture that compute wrote waits for its update barrier.
    RenderSurface* destination =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
    {
        TextureIdMap::ReadScope lock;
        static_cast<TextureRecordGLES*>(TextureIdMap::Find(destination->textureID))->lastWritten =
            barriers.WriteStamp();
    }
    StartFrame();
    // Cleared after StartFrame, so that only calls made by the grab are looked at.
    m_Tracer.calls.clear();
    m_Device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(std::vector<double>({double(GL_TEXTURE_UPDATE_BARRIER_BIT)}), Issued());
    m_Device->EndFrame();
    m_Device->DestroyRenderSurface(destination);
    m_Device->DeleteTexture(id);
}
// --- Random-write targets ----------------------------------------------------------------------

TEST_F(BarriersGLESTest, RandomWriteTexturesBindAsWriteOnlyImagesBeforeADraw)
{
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> texels(4 * 4 * 4, 9);
    m_Device->UploadTexture2D(id, kTexDim2D, texels.data(), int(texels.size()), 4, 4, 8, 1, 0, 0);
    GLuint name = 0;
    {
        TextureIdMap::ReadScope lock;
        // The GL name is read here to compare it with the image binding later.
        name = static_cast<TextureRecordGLES*>(TextureIdMap::Find(id))->name;
    }
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    // 8 lies just past the accepted slots, -1 before them. Both setters refuse such an index with
    // one log line each and leave no target active.
    for (int index : {8, -1, 100})
    {
        LogCapture log;
        m_Device->SetRandomWriteTargetTexture(index, id);
        m_Device->SetRandomWriteTargetBuffer(index, ComputeBufferID(3));
        ASSERT_EQ(2u, log.lines.size()) << index;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        EXPECT_EQ(0u, log.lines[0].text.rfind("Random write target index out of bounds", 0));
        EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget()) << index;
    }

    // Setting the target makes no binding yet; the image is bound in BeforeDrawCall, to the unit
    // with the target's index.
    m_Device->SetRandomWriteTargetTexture(2, id);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    const std::vector<GLCall> binds = CallsNamed("glBindImageTexture");
    ASSERT_EQ(1u, binds.size());
    // In the order of glBindImageTexture: unit, texture, level, layered, layer, access and format.
    EXPECT_EQ(std::vector<double>({2, double(name), 0, GL_TRUE, 0, GL_WRITE_ONLY, 0x8058}), binds[0].args);
    // Bound for writing: the texture's stamp is past the image-access barrier.
    {
        TextureIdMap::ReadScope lock;
        EXPECT_EQ(Barriers().WriteStamp(), static_cast<TextureRecordGLES*>(TextureIdMap::Find(id))->lastWritten);
    }

    // The texture's slot given to a buffer binds no image; cleared, nothing is active.
    m_Device->SetRandomWriteTargetBuffer(2, ComputeBufferID(5));
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    // The binding made for the earlier draw does not come back once the targets are cleared.
    EXPECT_EQ(0u, CountCalls("glBindImageTexture"));
    m_Device->DeleteTexture(id);
}
} // namespace
} // namespace glestest
