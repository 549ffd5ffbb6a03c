/*
 * Draws triangles and quads into an 8 by 8 RGBA target and compares pixels read back on the CPU
 * with the expected colours. The fixture builds the shader library, the target and one shared
 * constant buffer. A test then makes pipelines and vertex buffers, writes its colours and hands
 * Draw a callback, which runs inside a freshly cleared pass. Draw returns only after the commands
 * complete, so pixels are read after it. The byte offsets in the constant buffer tie the fixture
 * and the tests together and have to agree.
 */
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
using namespace metal;
// Holds channels in the byte order of the RGBA8Unorm target, so a pixel compares directly with a
// literal; a shader output of 1.0 is stored as 255.
typedef std::array<uint8_t, 4> Rgba;

// The vertex stage reads a scale from its buffer 0 and positions from
// stream 0 (Metal index 1) and a tint input from the constant stream
// (index 2); the fragment stage its colour from its buffer 0.
constexpr const char kDrawSource[] = "#pragma metal entry vert vertex\n"
                                     "#pragma metal entry frag fragment\n"
                                     "#pragma metal buffer VertexScale 0 16\n"
                                     "#pragma metal buffer FragmentColor 0 16\n"
                                     "#pragma metal input in_POSITION0 0\n"
                                     "#pragma metal input in_TINT 1\n"
                                     "#ifdef VERTEX\n"
                                     "layout(std140) uniform VertexScale { highp vec4 scale; };\n"
                                     "in highp vec2 in_POSITION0;\n"
                                     "in mediump vec4 in_TINT;\n"
                                     "out mediump vec4 vs_TINT;\n"
                                     "void vert() { vs_TINT = in_TINT; gl_Position = vec4(in_POSITION0 * scale.xy, "
                                     "0.5, 1.0); }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "layout(std140) uniform FragmentColor { mediump vec4 color; };\n"
                                     "in mediump vec4 vs_TINT;\n"
                                     "layout(location = 0) out mediump vec4 out_Color;\n"
                                     "void frag() { out_Color = color * vs_TINT; }\n"
                                     "#endif\n";

class MetalPipelineDrawTest : public MetalQueueTest
{
protected:
    void SetUp() override
    {
        // A skip or fatal failure inside the base SetUp would return only from that function, so
        // the device has to be checked again here before it is used.
        MetalQueueTest::SetUp();
        if (m_Device == nullptr)
            return;
        StrongRef<NSError> error;
        m_Library = m_Device->newLibraryWithSource(NSString::allocInitWithUTF8String(kDrawSource), nullptr, &error);
        ASSERT_NE(nullptr, m_Library);
        m_Target = NewTexture(MTLPixelFormatRGBA8Unorm, 8, 8, MTLTextureType2D, 1, 1);
        // Scale, colour at offset 64 and the tint's (1, 1, 1, 1).
        m_Constants = m_Device->newBufferWithLength(256, MTLResourceStorageModeShared);
        // The shader uses only scale.xy. At (1, 1) the positions given by the tests are already
        // clip-space coordinates, with -1 to 1 spanning the target.
        const float scale[4] = {1, 1, 0, 0};
        const float ones[4] = {1, 1, 1, 1};
        std::memcpy(m_Constants->contents(), scale, 16);
        std::memcpy(static_cast<uint8_t*>(m_Constants->contents()) + 128, ones, 16);
    }

    // Builds a pipeline that reads positions from vertex buffer 1 and the tint from vertex buffer
    // 2; index 0 stays free for the scale block. With blend set, the result is source plus
    // destination; otherwise a draw overwrites what is there.
    StrongRef<MTLRenderPipelineState> Pipeline(bool blend)
    {
        StrongRef<MTLRenderPipelineDescriptor> descriptor =
            New<MTLRenderPipelineDescriptor>(MTLRenderPipelineDescriptor::StaticClass());
        descriptor->setVertexFunction(m_Library->newFunctionWithName(NSString::stringWithUTF8String("vert")));
        descriptor->setFragmentFunction(m_Library->newFunctionWithName(NSString::stringWithUTF8String("frag")));
        MTLRenderPipelineColorAttachmentDescriptor* color = descriptor->colorAttachments()->objectAtIndexedSubscript(0);
        color->setPixelFormat(MTLPixelFormatRGBA8Unorm);
        if (blend)
        {
            color->setBlendingEnabled(true);
            // The source factors and the add operation keep their Metal defaults, one and add, so
            // changing the destination factors to one is enough for a plain sum.
            color->setDestinationRGBBlendFactor(MTLBlendFactorOne);
            color->setDestinationAlphaBlendFactor(MTLBlendFactorOne);
        }
        StrongRef<MTLVertexDescriptor> vertex = New<MTLVertexDescriptor>(MTLVertexDescriptor::StaticClass());
        // Attribute indices 0 and 1 match the numbers that the shader source gives in_POSITION0
        // and in_TINT.
        MTLVertexAttributeDescriptor* position = vertex->attributes()->objectAtIndexedSubscript(0);
        position->setFormat(MTLVertexFormatFloat2);
        position->setBufferIndex(1);
        MTLVertexAttributeDescriptor* tint = vertex->attributes()->objectAtIndexedSubscript(1);
        tint->setFormat(MTLVertexFormatFloat4);
        tint->setBufferIndex(2);
        // Two tightly packed floats per vertex, 8 bytes, which is how Floats lays out the
        // positions.
        vertex->layouts()->objectAtIndexedSubscript(1)->setStride(8);
        MTLVertexBufferLayoutDescriptor* constant = vertex->layouts()->objectAtIndexedSubscript(2);
        constant->setStride(16);
        // With the constant step function, all vertices fetch the same 16 bytes. Metal requires a
        // step rate of 0 with it, while the default is 1.
        constant->setStepFunction(MTLVertexStepFunctionConstant);
        constant->setStepRate(0);
        descriptor->setVertexDescriptor(vertex);
        StrongRef<NSError> error;
        StrongRef<MTLRenderPipelineState> state = m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so callers check the pointer again before drawing.
        EXPECT_NE(nullptr, state);
        return state;
    }

    StrongRef<MTLBuffer> Floats(const std::vector<float>& values)
    {
        StrongRef<MTLBuffer> buffer = m_Device->newBufferWithLength(values.size() * 4, MTLResourceStorageModeShared);
        std::memcpy(buffer->contents(), values.data(), values.size() * 4);
        return buffer;
    }

    // Runs body between opening and ending one render pass. The constant bindings are made first,
    // so body needs to set only a pipeline and stream 1, and may rebind fragment buffer 0 to pick
    // another colour.
    template <class Body> void Draw(Body body)
    {
        StrongRef<MTLRenderPassDescriptor> pass = New<MTLRenderPassDescriptor>(MTLRenderPassDescriptor::StaticClass());
        MTLRenderPassColorAttachmentDescriptor* attachment = pass->colorAttachments()->objectAtIndexedSubscript(0);
        attachment->setTexture(m_Target);
        // Clearing to transparent black keeps the pixels of an earlier Draw in the same test from
        // being mistaken for new output, and undrawn pixels read as (0, 0, 0, 0).
        attachment->setLoadAction(MTLLoadActionClear);
        attachment->setStoreAction(MTLStoreActionStore);
        attachment->setClearColor(MTLClearColor{0, 0, 0, 0});
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoderWithDescriptor(pass);
        // A failure here leaves Draw only; the calling test goes on to its own checks.
        ASSERT_NE(nullptr, encoder);
        encoder->setVertexBuffer(m_Constants, 0, 0);
        encoder->setVertexBuffer(m_Constants, 128, 2);
        encoder->setFragmentBuffer(m_Constants, 64, 0);
        body(*encoder);
        encoder->endEncoding();
        commands->commit();
        // The wait lets Pixel read finished results and lets the test rewrite the constant buffer
        // without racing the GPU.
        commands->waitUntilCompleted();
    }

    // Overwrites the colour that Draw binds by default. Call it before Draw: one pass that needs
    // several colours must keep them at separate offsets, because the draws read the buffer when
    // they execute.
    void Color(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        std::memcpy(static_cast<uint8_t*>(m_Constants->contents()) + 64, color, 16);
    }

    // Reads one texel, with 4 bytes as the row length. Row 0 is the top of the target while
    // clip-space y points up, so a large y here means low on the screen.
    Rgba Pixel(NSUInteger x, NSUInteger y) const
    {
        Rgba pixel = {};
        m_Target->getBytes(pixel.data(), 4, MTLRegionMake2D(x, y, 1, 1), 0);
        return pixel;
    }

    StrongRef<MTLLibrary> m_Library;
    StrongRef<MTLTexture> m_Target;
    // Five 16-byte slots share these 256 bytes: scale at 0, default colour at 64, tint at 128, and
    // extra colours that tests write at 192 and 224.
    StrongRef<MTLBuffer> m_Constants;
};

TEST_F(MetalPipelineDrawTest, ATriangleDrawsWithItsStreamsBlocksAndTheConstantStream)
{
    StrongRef<MTLRenderPipelineState> state = Pipeline(false);
    ASSERT_NE(nullptr, state);
    // The lower-left half of the target.
    StrongRef<MTLBuffer> triangle = Floats({-1, -1, 1, -1, -1, 1});
    Color(1, 0, 0, 1);
    Draw(
        [&](MTLRenderCommandEncoder& encoder)
        {
            encoder.setRenderPipelineState(state);
            encoder.setVertexBuffer(triangle, 0, 1);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        });
    // The centre of pixel (1, 6) maps to x = 1.5 / 4 - 1 = -0.625 and y = 1 - 6.5 / 4 = -0.625,
    // inside the triangle where x + y < 0. Pixel (6, 1) maps to (0.625, 0.625), outside it, and
    // keeps the clear colour.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), Pixel(1, 6));
    EXPECT_EQ((Rgba{0, 0, 0, 0}), Pixel(6, 1));
}

TEST_F(MetalPipelineDrawTest, IndexedQuadsBlendPerTheirAttachment)
{
    StrongRef<MTLRenderPipelineState> plain = Pipeline(false);
    StrongRef<MTLRenderPipelineState> additive = Pipeline(true);
    ASSERT_TRUE(plain && additive);
    StrongRef<MTLBuffer> quad = Floats({-1, -1, 1, -1, -1, 1, 1, 1});
    StrongRef<MTLBuffer> indices = m_Device->newBufferWithLength(16, MTLResourceStorageModeShared);
    // Byte offset 4 skips the two leading 7s and leaves 0, 1, 2 and 2, 1, 3, the two halves of the
    // quad. The quad has only vertices 0 to 3, so a 7 read by mistake would not name one of its
    // corners.
    const uint16_t quadIndices[8] = {7, 7, 0, 1, 2, 2, 1, 3};
    std::memcpy(indices->contents(), quadIndices, sizeof(quadIndices));
    const float green[4] = {0, 1, 0, 1};
    std::memcpy(static_cast<uint8_t*>(m_Constants->contents()) + 192, green, 16);
    Color(1, 0, 0, 1);
    Draw(
        [&](MTLRenderCommandEncoder& encoder)
        {
            encoder.setRenderPipelineState(plain);
            encoder.setVertexBuffer(quad, 0, 1);
            // Sixteen-bit indices from a byte offset.
            encoder.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 4);
        });
    // Checking all 64 pixels covers both triangles and the diagonal they share.
    for (NSUInteger y = 0; y < 8; ++y)
        for (NSUInteger x = 0; x < 8; ++x)
            ASSERT_EQ((Rgba{255, 0, 0, 255}), Pixel(x, y)) << x << " " << y;

    // Red, then green added by the second pipeline's blending.
    Draw(
        [&](MTLRenderCommandEncoder& encoder)
        {
            encoder.setRenderPipelineState(plain);
            encoder.setVertexBuffer(quad, 0, 1);
            encoder.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 4);
            encoder.setRenderPipelineState(additive);
            // Moves fragment buffer 0 from the red at 64 to the green at 192; the first draw keeps
            // the red it was encoded with.
            encoder.setFragmentBuffer(m_Constants, 192, 0);
            encoder.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 4);
        });
    // Red (1, 0, 0, 1) plus green (0, 1, 0, 1) gives (1, 1, 0, 2), and the alpha is clamped to 1
    // in the target.
    EXPECT_EQ((Rgba{255, 255, 0, 255}), Pixel(3, 3));
}

// One encoder: a pipeline set again after another gets its own blending
// back, and the next draw of the same pipeline takes its new stream and block.
TEST_F(MetalPipelineDrawTest, PipelinesSwitchBackAndForthInOneEncoder)
{
    StrongRef<MTLRenderPipelineState> plain = Pipeline(false);
    StrongRef<MTLRenderPipelineState> additive = Pipeline(true);
    ASSERT_TRUE(plain && additive);
    // Six vertices spell out both triangles of the full-target quad, as these draws use no
    // indices.
    StrongRef<MTLBuffer> quad = Floats({-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1});
    StrongRef<MTLBuffer> triangle = Floats({-1, -1, 1, -1, -1, 1});
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    std::memcpy(static_cast<uint8_t*>(m_Constants->contents()) + 192, green, 16);
    std::memcpy(static_cast<uint8_t*>(m_Constants->contents()) + 224, blue, 16);
    Color(1, 0, 0, 1);
    Draw(
        [&](MTLRenderCommandEncoder& encoder)
        {
            encoder.setRenderPipelineState(plain);
            encoder.setVertexBuffer(quad, 0, 1);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
            encoder.setRenderPipelineState(additive);
            encoder.setFragmentBuffer(m_Constants, 192, 0);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
            // Blue replaces the yellow: no blending any more.
            encoder.setRenderPipelineState(plain);
            // Had additive blending stayed on, blue over yellow would give white instead of (0, 0,
            // 255, 255).
            encoder.setFragmentBuffer(m_Constants, 224, 0);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
            // Green over the lower-left half only.
            encoder.setVertexBuffer(triangle, 0, 1);
            // The plain pipeline stays set from the previous draw; only the stream and the colour
            // block change, and the draw must pick up both.
            encoder.setFragmentBuffer(m_Constants, 192, 0);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        });
    // The last triangle covers this pixel with opaque green, while (6, 1) lies outside it and
    // still shows the blue quad.
    EXPECT_EQ((Rgba{0, 255, 0, 255}), Pixel(1, 6));
    EXPECT_EQ((Rgba{0, 0, 255, 255}), Pixel(6, 1));
}

TEST_F(MetalPipelineDrawTest, ADrawWithoutAPipelineDrawsNothing)
{
    LogCapture log;
    StrongRef<MTLBuffer> triangle = Floats({-1, -1, 1, -1, -1, 1});
    Draw(
        [&](MTLRenderCommandEncoder& encoder)
        {
            encoder.setVertexBuffer(triangle, 0, 1);
            encoder.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
        });
    EXPECT_EQ((Rgba{0, 0, 0, 0}), Pixel(1, 6));
    // The bound is an upper one: the message may appear at most once in the capture.
    EXPECT_GE(1u, log.Count("a draw without a render pipeline state draws nothing"));
}
} // namespace

namespace
{
TEST_F(MetalPipelineDrawTest, IndirectDrawsReadTheirArgumentsAndIndicesAtAnyOffset)
{
    StrongRef<MTLRenderPipelineState> state = Pipeline(false);
    ASSERT_NE(nullptr, state);
    // The lower-left triangle of the quad's corners.
    StrongRef<MTLBuffer> quad = Floats({-1, -1, 1, -1, -1, 1, 1, 1});
    StrongRef<MTLBuffer> indices = m_Device->newBufferWithLength(16, MTLResourceStorageModeShared);
    // Byte offset 2 skips the first 7, and an index start of 1 skips the second, leaving 0, 1, 2.
    // Dropping either step would begin the triangle with a 7.
    const uint16_t quadIndices[8] = {7, 7, 0, 1, 2, 9, 9, 9};
    std::memcpy(indices->contents(), quadIndices, sizeof(quadIndices));
    // Arrays: three vertices from 0; indexed: three indices from index 1 of
    // what starts at the index offset.
    StrongRef<MTLBuffer> arguments = m_Device->newBufferWithLength(64, MTLResourceStorageModeShared);
    // Byte offset 4 reads words 1 to 4 as vertex count 3, instance count 1, vertex start 0 and
    // base instance 0. Byte offset 32 reads words 8 to 12 as index count 3, instance count 1,
    // index start 1, base vertex 0 and base instance 0.
    const uint32_t words[16] = {0, 3, 1, 0, 0, 0, 0, 0, 3, 1, 1, 0, 0, 0, 0, 0};
    std::memcpy(arguments->contents(), words, sizeof(words));
    struct Case
    {
        const char* name;
        bool indexed;
        // Used only when indexed is true.
        NSUInteger indexOffset;
        NSUInteger argumentOffset;
        bool drawn;
    };
    // Direct arguments take 16 bytes and indexed ones 20, so offsets 52 and 48 both end at byte 68
    // of a 64-byte buffer. Offset 6 would fit but is not a multiple of 4. These three cases must
    // leave the target cleared.
    const Case cases[] = {
        {"arrays", false, 0, 4, true},
        {"indices at a byte offset", true, 2, 32, true},
        {"arguments past the buffer", false, 0, 52, false},
        {"indexed arguments past the buffer", true, 2, 48, false},
        {"an unaligned offset", false, 0, 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Color(0, 1, 0, 1);
        Draw(
            [&](MTLRenderCommandEncoder& encoder)
            {
                encoder.setRenderPipelineState(state);
                encoder.setVertexBuffer(quad, 0, 1);
                if (c.indexed)
                    encoder.drawIndexedPrimitivesWithIndirectBuffer(MTLPrimitiveTypeTriangle, MTLIndexTypeUInt16,
                                                                    indices, c.indexOffset, arguments,
                                                                    c.argumentOffset);
                else
                    encoder.drawPrimitivesWithIndirectBuffer(MTLPrimitiveTypeTriangle, arguments, c.argumentOffset);
            });
        EXPECT_EQ(c.drawn ? (Rgba{0, 255, 0, 255}) : (Rgba{0, 0, 0, 0}), Pixel(1, 6));
        // This pixel lies outside the triangle, so it stays clear in the drawn cases too; a draw
        // that also reached the quad's fourth corner would show up here.
        EXPECT_EQ((Rgba{0, 0, 0, 0}), Pixel(6, 1));
    }
}
} // namespace
