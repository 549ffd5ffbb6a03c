/*
 * Checks the random write targets of the Metal device: how textures and buffers share one set of
 * indices, and how a buffer target reaches the fragment stage when a draw is prepared. Targets
 * stay set until they are replaced or cleared, so each step builds on the ones before it.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <string>

namespace
{
using namespace metaltest;

class MetalRandomWriteTest : public MetalDeviceTest
{
};

TEST_F(MetalRandomWriteTest, TargetsTakeTheirIndexClearTheOtherKindAndRefuseIndicesOutside)
{
    struct Case
    {
        bool texture;
        int index;
        uint32_t id;
        bool warned;
        int highest;
    };
    // The rows run in order on one device, and the highest index carries over. After 3 and 7 are
    // set, the refused indices leave it at 7. The last index is the smallest int, written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {true, 3, 11, false, 3},
        {false, 3, 12, false, 3}, // the buffer replaces the texture at 3
        {false, 1, 13, false, 3},
        {true, 7, 14, false, 7},
        {true, 8, 15, true, 7},
        {false, 8, 16, true, 7},
        {false, -1, 17, true, 7},
        {true, -2147483647 - 1, 18, true, 7},
    };
    for (const Case& c : cases)
    {
        m_Log.reset();
        m_Log = std::make_unique<LogCapture>();
        if (c.texture)
            m_Gfx->SetRandomWriteTargetTexture(c.index, TextureID(c.id));
        else
            m_Gfx->SetRandomWriteTargetBuffer(c.index, ComputeBufferID(c.id));
        EXPECT_EQ(c.warned ? 1u : 0u, m_Log->Count("Random write target index out of bounds")) << c.index;
        EXPECT_EQ(c.highest, m_Gfx->GetHighestRandomWriteTargetMetal()) << c.index;
        // A refused index has no entry to compare.
        if (c.warned)
            continue;
        EXPECT_EQ(c.texture ? c.id : 0u, m_Gfx->GetRandomWriteTextureMetal(c.index).m_ID) << c.index;
        EXPECT_EQ(c.texture ? 0u : c.id, m_Gfx->GetRandomWriteBufferMetal(c.index).m_ID) << c.index;
    }
    // Buffer 12 is still at index 3: neither the later targets nor the refused ones disturbed it.
    EXPECT_EQ(12u, m_Gfx->GetRandomWriteBufferMetal(3).m_ID);
    EXPECT_TRUE(m_Gfx->HasActiveRandomWriteTarget());
    m_Gfx->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Gfx->HasActiveRandomWriteTarget());
    EXPECT_EQ(-1, m_Gfx->GetHighestRandomWriteTargetMetal());
    EXPECT_EQ(0u, m_Gfx->GetRandomWriteBufferMetal(3).m_ID);
}

TEST_F(MetalRandomWriteTest, EachDrawBindsABufferTargetForTheFragmentStage)
{
    GfxBufferDescription desc;
    desc.size = 64;
    desc.target = 1u << 4; // a compute kind with a counter
    desc.computeBufferID = ComputeBufferID(41);
    BufferMetal* buffer = static_cast<BufferMetal*>(m_Gfx->CreateVertexBuffer(desc, nullptr, 0));
    ASSERT_NE(nullptr, buffer);
    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    Bind({Surface(true, target)}, nullptr);
    m_Gfx->SetRandomWriteTargetBuffer(2, ComputeBufferID(41));
    // The binding happens here, not when the target is set, so the encoder is examined only
    // afterwards.
    m_Gfx->BeforeDrawCall();
    metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ(buffer->GetSlice().buffer.get(), encoder->FragmentBindings().BufferAt(2));
    EXPECT_EQ(buffer->GetSlice().offset, encoder->FragmentBindings().BufferOffsetAt(2));
    // The buffer remembers the command buffer that may write to it; its counter is marked
    // likewise, but only if it has one.
    EXPECT_EQ(m_Gfx->GetCommandState().CommandBuffer(), buffer->GetWriteCommandBuffer());
    EXPECT_EQ(buffer->HasCounter() ? m_Gfx->GetCommandState().CommandBuffer() : nullptr,
              buffer->GetCounterCommandBuffer());
    m_Gfx->ClearRandomWriteTargets();
    Finish();
    m_Gfx->DeleteBuffer(buffer);
}
} // namespace
