/*
 * Drives Metal-style encoders on top of OpenGL ES and checks the outcome as pixels, GL state and
 * log text. The usual path is that Pass builds a descriptor, Run encodes it on a command buffer of
 * the fixture's queue, commits and waits, and Pixel or SlicePixel reads the finished texture.
 * Triangles are drawn by direct GL calls inside Run's body, while the encoder's framebuffer and
 * state are current, so the tests and the encoder must share one GL context. Targets are commonly
 * cleared to a known colour first, so that a draw or copy which did nothing can be told apart.
 */
#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLDepthStencilState.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MetalFramebufferCache.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"
#include "tests/TestSupport/MetalTestTriangles.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using namespace metal;

typedef std::array<uint8_t, 4> Rgba;
using metaltest::Triangles;

class MetalRenderEncoderTest : public MetalQueueTest
{
protected:
    // Makes a square texture. For a 3D texture layers is its depth; a cube takes 1 here and still
    // has six faces.
    StrongRef<MTLTexture> Texture(MTLPixelFormat format, NSUInteger size, MTLTextureType type = MTLTextureType2D,
                                  NSUInteger levels = 1, NSUInteger layers = 1)
    {
        return NewTexture(format, size, size, type, levels, layers);
    }

    // Builds a pass with at most one colour attachment, at index 0. With a null colour that
    // attachment is not touched, and the other arguments have no effect.
    static StrongRef<MTLRenderPassDescriptor> Pass(MTLTexture* color, MTLLoadAction load, MTLClearColor clear = {},
                                                   MTLStoreAction store = MTLStoreActionStore)
    {
        StrongRef<MTLRenderPassDescriptor> pass = New<MTLRenderPassDescriptor>(MTLRenderPassDescriptor::StaticClass());
        if (color != nullptr)
        {
            MTLRenderPassColorAttachmentDescriptor* attachment = pass->colorAttachments()->objectAtIndexedSubscript(0);
            attachment->setTexture(color);
            attachment->setLoadAction(load);
            attachment->setStoreAction(store);
            attachment->setClearColor(clear);
        }
        return pass;
    }

    // Runs the pass (with what the body draws) and waits for it.
    template <class Body> void Run(MTLRenderPassDescriptor* pass, Body body)
    {
        // The body has to run between the encoder's creation and endEncoding, when the pass's
        // framebuffer and state are current for direct GL draws. Waiting after the commit lets the
        // test read the target straight away.
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLRenderCommandEncoder* encoder = commands->renderCommandEncoderWithDescriptor(pass);
        // ASSERT_NE returns from Run and not from the test: the body is skipped, the failure is
        // recorded and the caller goes on.
        ASSERT_NE(nullptr, encoder);
        body(*encoder);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    }
    // Even with an empty body the load action runs at the start and the store action at the end,
    // which is how tests fill a texture.
    void Run(MTLRenderPassDescriptor* pass)
    {
        Run(pass, [](MTLRenderCommandEncoder&) {});
    }

    // Reads one texel. The array and the row length of 4 bytes fit formats with four bytes per
    // texel; a wider one would need more room. Row 0 is the top of the image.
    static Rgba Pixel(MTLTexture* texture, NSUInteger x, NSUInteger y, NSUInteger level = 0)
    {
        Rgba pixel = {};
        texture->getBytes(pixel.data(), 4, MTLRegionMake2D(x, y, 1, 1), level);
        return pixel;
    }

    // The texture's slice or face, copied into a 2D texture and read.
    Rgba SlicePixel(MTLTexture* texture, NSUInteger slice, NSUInteger level)
    {
        // Pixel has no slice parameter, so the wanted slice is first copied into a 2D texture as
        // large as the level. The width serves for both sides, so the source must be square.
        StrongRef<MTLTexture> plain = Texture(texture->pixelFormat(), texture->LevelWidth(level));
        MTLCommandBuffer* commands = m_Queue->commandBuffer();
        MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
        const NSUInteger size = texture->LevelWidth(level);
        const bool volume = texture->textureType() == MTLTextureType3D;
        // In a 3D texture the parameter called slice is a depth plane: it goes into the origin's z
        // and the slice stays 0. For cubes and arrays it is the other way round.
        blit->copyFromTexture(texture, volume ? 0 : slice, level, MTLOrigin{0, 0, volume ? slice : 0},
                              MTLSize{size, size, 1}, plain, 0, 0, MTLOrigin{});
        blit->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        return Pixel(plain, 0, 0);
    }
};

// 0 and 1 convert to exactly 0 and 255 in an 8-bit normalized format, so cleared and drawn pixels
// can be compared without a tolerance.
const Rgba kRed = {255, 0, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};
const Rgba kGreen = {0, 255, 0, 255};

TEST_F(MetalRenderEncoderTest, LoadActionsClearKeepOrDropWhatThePassBeginsWith)
{
    StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 8);
    Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(1, 0, 0, 1)));
    EXPECT_EQ(kRed, Pixel(target, 7, 7));
    Run(Pass(target, MTLLoadActionLoad));
    EXPECT_EQ(kRed, Pixel(target, 3, 3)) << "a load keeps the contents";
    Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)));
    EXPECT_EQ(kBlue, Pixel(target, 0, 0));

    // The clear writes the whole attachment whatever GL's masks and scissor
    // were left at.
    Run(Pass(target, MTLLoadActionLoad),
        [](MTLRenderCommandEncoder& encoder) {
            // The rectangle left behind covers the single pixel (0, 0), and the colour mask set
            // below blocks all channels. The check at (7, 0) turns green only if the clear sets
            // both aside for itself.
            encoder.setScissorRect(MTLScissorRect{0, 0, 1, 1});
        });
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 1, 0, 1)));
    EXPECT_EQ(kGreen, Pixel(target, 7, 0));
}

TEST_F(MetalRenderEncoderTest, DepthAndStencilClearToTheirValues)
{
    StrongRef<MTLTexture> color = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> depth = Texture(MTLPixelFormatDepth32Float, 8);
    Triangles triangles;
    // A full-screen triangle at depth 0.5 passes a LESS test only where the
    // cleared depth is farther.
    const std::array<float, 9> cover = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    // 0.5 < 0.75 draws red; 0.5 < 0.25 fails and the blue clear stays. The colour is the evidence
    // for the cleared depth, which is not read back.
    for (const auto& [clearDepth, drawn] : {std::pair<double, bool>{0.75, true}, {0.25, false}})
    {
        StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
        MTLRenderPassDepthAttachmentDescriptor* attachment = pass->depthAttachment();
        attachment->setTexture(depth);
        attachment->setLoadAction(MTLLoadActionClear);
        attachment->setClearDepth(clearDepth);
        Run(pass,
            [&](MTLRenderCommandEncoder&)
            {
                // Depth testing is switched on by hand, so the case rests on the load action and
                // needs no MTLDepthStencilState.
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LESS);
                triangles.Draw(cover, kRed);
                glDisable(GL_DEPTH_TEST);
            });
        EXPECT_EQ(drawn ? kRed : kBlue, Pixel(color, 4, 4)) << "depth cleared to " << clearDepth;
    }

    // A stencil cleared to 5 lets an EQUAL 5 test through, 6 not.
    StrongRef<MTLTexture> stencil = Texture(MTLPixelFormatStencil8, 8);
    StrongRef<MTLTexture> depthStencil = Texture(MTLPixelFormatDepth32Float_Stencil8, 8);
    for (const auto& [reference, drawn] : {std::pair<GLint, bool>{5, true}, {6, false}})
    {
        StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
        pass->depthAttachment()->setTexture(depthStencil);
        pass->depthAttachment()->setLoadAction(MTLLoadActionClear);
        MTLRenderPassStencilAttachmentDescriptor* attachment = pass->stencilAttachment();
        attachment->setTexture(depthStencil);
        attachment->setLoadAction(MTLLoadActionClear);
        attachment->setClearStencil(5);
        // The init capture makes an ordinary copy of reference, which is a structured binding; not
        // all compilers let a lambda capture one directly.
        Run(pass,
            [&, reference = reference](MTLRenderCommandEncoder&)
            {
                glEnable(GL_STENCIL_TEST);
                // GL compares reference & 0xFF with the stored value & 0xFF, so 5 == 5 passes and
                // 6 == 5 does not.
                glStencilFunc(GL_EQUAL, reference, 0xFF);
                triangles.Draw(cover, kRed);
                glDisable(GL_STENCIL_TEST);
            });
        EXPECT_EQ(drawn ? kRed : kBlue, Pixel(color, 4, 4)) << "stencil reference " << reference;
    }
}

TEST_F(MetalRenderEncoderTest, StoreActionsResolveIntoTheResolveTexture)
{
    // The target has one sample here, so the resolve amounts to a copy; the mixing of samples is
    // left to the multisample test further down.
    for (const MTLStoreAction store : {MTLStoreActionMultisampleResolve, MTLStoreActionStoreAndMultisampleResolve})
    {
        StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 8);
        StrongRef<MTLTexture> resolved = Texture(MTLPixelFormatRGBA8Unorm, 8);
        Run(Pass(resolved, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)));
        StrongRef<MTLRenderPassDescriptor> pass =
            Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 1, 0, 1), store);
        pass->colorAttachments()->objectAtIndexedSubscript(0)->setResolveTexture(resolved);
        Run(pass);
        EXPECT_EQ(kGreen, Pixel(resolved, 5, 5)) << store;
        // A plain resolve action makes no promise about the target's own contents, so they are
        // checked for the combined action only.
        if (store == MTLStoreActionStoreAndMultisampleResolve)
        {
            EXPECT_EQ(kGreen, Pixel(target, 5, 5)) << "the contents are stored as well";
        }
    }
    // Without a resolve texture a resolve action resolves nothing.
    StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 8);
    Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(1, 0, 0, 1), MTLStoreActionMultisampleResolve));
}

// A context that discards what it rasterizes (as the headless player sets it
// on frames nobody reads) clears and draws nothing, so the pass's end leaves
// its resolve out: the resolve texture keeps what it had. Once the context
// draws again the same pass resolves.
TEST_F(MetalRenderEncoderTest, WhileTheContextDiscardsRasterizationAPassResolvesNothing)
{
    for (const bool discarding : {true, false})
    {
        StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 8);
        StrongRef<MTLTexture> resolved = Texture(MTLPixelFormatRGBA8Unorm, 8);
        Run(Pass(resolved, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)));
        StrongRef<MTLRenderPassDescriptor> pass =
            Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 1, 0, 1), MTLStoreActionMultisampleResolve);
        pass->colorAttachments()->objectAtIndexedSubscript(0)->setResolveTexture(resolved);
        // The discard is enabled after the blue fill, which is itself a clear and would be
        // dropped, and is disabled before the next round fills its texture.
        if (discarding)
            glEnable(GL_RASTERIZER_DISCARD);
        Run(pass);
        glDisable(GL_RASTERIZER_DISCARD);
        EXPECT_EQ(discarding ? kBlue : kGreen, Pixel(resolved, 5, 5)) << (discarding ? "discarding" : "drawing");
    }
}

TEST_F(MetalRenderEncoderTest, AttachmentsRenderIntoTheirLevelSliceAndPlane)
{
    struct Case
    {
        const char* name;
        MTLTextureType type;
        // layers is the array length or the 3D depth. level, slice and plane name the part to
        // render into; no case has both slice and plane nonzero.
        NSUInteger levels, layers;
        NSUInteger level, slice, plane;
    };
    const Case cases[] = {
        {"cube face 3", MTLTextureTypeCube, 1, 1, 0, 3, 0},
        {"array slice 2", MTLTextureType2DArray, 1, 4, 0, 2, 0},
        {"mip level 1", MTLTextureType2D, 3, 1, 1, 0, 0},
        {"3D plane 2", MTLTextureType3D, 1, 4, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTexture> texture = Texture(MTLPixelFormatRGBA8Unorm, 8, c.type, c.levels, c.layers);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        // Another slice, plane or level, which keeps its blue.
        const NSUInteger other = c.type == MTLTextureType3D ? c.plane - 1 : c.slice > 0 ? c.slice - 1 : 0;
        // For cube face 3 the neighbour is face 2, for array slice 2 it is slice 1 and for plane 2
        // it is plane 1. The mip case has slice 0, so other is 0 as well and the level tells the
        // two apart: level 1 is painted red, level 0 must stay blue.
        const NSUInteger otherLevel = 0;
        // Everything blue first, then the chosen one red.
        for (NSUInteger layer = 0; layer < (c.type == MTLTextureTypeCube ? 6 : c.layers); ++layer)
            for (NSUInteger level = 0; level < c.levels; ++level)
            {
                // A cube has six faces whatever its layers value says, so the outer loop runs to 6
                // for it. Each level of each face, slice or plane gets a clear pass of its own, as
                // an attachment names just one of them.
                StrongRef<MTLRenderPassDescriptor> pass =
                    Pass(texture, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
                MTLRenderPassColorAttachmentDescriptor* attachment =
                    pass->colorAttachments()->objectAtIndexedSubscript(0);
                attachment->setLevel(level);
                attachment->setSlice(c.type == MTLTextureType3D ? 0 : layer);
                attachment->setDepthPlane(c.type == MTLTextureType3D ? layer : 0);
                Run(pass);
            }
        StrongRef<MTLRenderPassDescriptor> pass = Pass(texture, MTLLoadActionClear, MTLClearColorMake(1, 0, 0, 1));
        MTLRenderPassColorAttachmentDescriptor* attachment = pass->colorAttachments()->objectAtIndexedSubscript(0);
        attachment->setLevel(c.level);
        attachment->setSlice(c.slice);
        attachment->setDepthPlane(c.plane);
        Run(pass);
        const NSUInteger chosen = c.type == MTLTextureType3D ? c.plane : c.slice;
        EXPECT_EQ(kRed, SlicePixel(texture, chosen, c.level)) << c.name;
        EXPECT_EQ(kBlue, SlicePixel(texture, other, otherLevel)) << c.name << ": the others stay";
    }
}

TEST_F(MetalRenderEncoderTest, ANewEncoderStartsInMetalsStateAndItsSettersReachGL)
{
    StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 16);
    Run(Pass(target, MTLLoadActionClear),
        [&](MTLRenderCommandEncoder& encoder)
        {
            GLint viewport[4] = {}, scissor[4] = {}, value = 0;
            glGetIntegerv(GL_VIEWPORT, viewport);
            glGetIntegerv(GL_SCISSOR_BOX, scissor);
            EXPECT_EQ((std::array<GLint, 4>{0, 0, 16, 16}), std::to_array(viewport));
            EXPECT_EQ((std::array<GLint, 4>{0, 0, 16, 16}), std::to_array(scissor));
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "Metal always scissors";
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
            glGetIntegerv(GL_FRONT_FACE, &value);
            // This shows that GL has what the mapping function returns; whether the mapping itself
            // is right is settled by drawing, in TheFrontFacingWindingIsTheImagesClockwiseSense.
            EXPECT_EQ(GLint(GLFrontFaceForWinding(MTLWindingClockwise)), value);
            EXPECT_EQ(16u, encoder.TargetWidth());
            EXPECT_TRUE(encoder.HasAttachments());
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
            EXPECT_EQ(GLint(encoder.Framebuffer()), value);

            // x, y, width and height reach GL as they are, without turning y round for GL's
            // lower-left origin. The near and far values go into GL's depth range.
            encoder.setViewport(MTLViewport{2, 3, 8, 9, 0.25, 0.75});
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ((std::array<GLint, 4>{2, 3, 8, 9}), std::to_array(viewport));
            GLfloat range[2] = {};
            glGetFloatv(GL_DEPTH_RANGE, range);
            EXPECT_EQ(0.25f, range[0]);
            EXPECT_EQ(0.75f, range[1]);
            // A scissor is kept inside the target.
            encoder.setScissorRect(MTLScissorRect{4, 10, 100, 100});
            glGetIntegerv(GL_SCISSOR_BOX, scissor);
            // Clipped to the 16 by 16 target: 16 - 4 = 12 wide and 16 - 10 = 6 high.
            EXPECT_EQ((std::array<GLint, 4>{4, 10, 12, 6}), std::to_array(scissor));
            encoder.setCullMode(MTLCullModeFront);
            glGetIntegerv(GL_CULL_FACE_MODE, &value);
            EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
            EXPECT_EQ(GL_FRONT, value);
            encoder.setCullMode(MTLCullModeNone);
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
            // The arguments are bias, slope scale and clamp. glPolygonOffset takes the factor
            // before the units, so the order turns round: bias 2 becomes the units and slope scale
            // 3 the factor.
            encoder.setDepthBias(2.0f, 3.0f, 0.0f);
            EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
            GLfloat offset = 0;
            glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset);
            EXPECT_EQ(2.0f, offset);
            glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset);
            EXPECT_EQ(3.0f, offset);
            // A bias of zero turns the offset off instead of leaving it on with zero values.
            encoder.setDepthBias(0.0f, 0.0f, 0.0f);
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
            encoder.setStencilReferenceValue(0x7F);
            EXPECT_EQ(0x7Fu, encoder.StencilReference());
        });
}

// Metal's winding is what the image shows; the triangle that is clockwise
// on screen (rows top first, as getBytes gives them) is front-facing for
// MTLWindingClockwise. Read back, this settles GL's front face for each.
TEST_F(MetalRenderEncoderTest, TheFrontFacingWindingIsTheImagesClockwiseSense)
{
    StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 16);
    Triangles triangles;
    // Top, bottom right, bottom left: clockwise on screen (y up in clip space
    // is up in the image).
    const std::array<float, 9> clockwise = {0, 0.8f, 0, 0.8f, -0.8f, 0, -0.8f, -0.8f, 0};
    // The same corners with the last two swapped, which turns the direction round and leaves the
    // covered area as it is.
    const std::array<float, 9> counterClockwise = {0, 0.8f, 0, -0.8f, -0.8f, 0, 0.8f, -0.8f, 0};
    struct Case
    {
        MTLWinding winding;
        const std::array<float, 9>* points;
        bool drawn;
    };
    const Case cases[] = {
        {MTLWindingClockwise, &clockwise, true},
        {MTLWindingClockwise, &counterClockwise, false},
        {MTLWindingCounterClockwise, &clockwise, false},
        {MTLWindingCounterClockwise, &counterClockwise, true},
    };
    for (const Case& c : cases)
    {
        Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)),
            [&](MTLRenderCommandEncoder& encoder)
            {
                // With back faces culled the triangle appears only if GL takes it for
                // front-facing, so the pixel at the centre tells the winding.
                encoder.setCullMode(MTLCullModeBack);
                encoder.setFrontFacingWinding(c.winding);
                triangles.Draw(*c.points, kRed);
            });
        EXPECT_EQ(c.drawn ? kRed : kBlue, Pixel(target, 8, 8))
            << "winding " << c.winding << (c.points == &clockwise ? ", clockwise" : ", counter-clockwise");
    }
    // And the image's top is the texture's first row: a triangle in the
    // upper half of clip space lands in the first rows.
    const std::array<float, 9> upper = {-1, 0.1f, 0, 1, 0.1f, 0, 0, 1, 0};
    Run(Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)),
        [&](MTLRenderCommandEncoder&) { triangles.Draw(upper, kRed); });
    // Row 2 has its centre at clip y 1 - 2 * 2.5 / 16 = 0.69, inside the triangle that spans 0.1
    // to 1. Row 13 is at -0.69, below it. An image stored upside down would swap the two results.
    EXPECT_EQ(kRed, Pixel(target, 8, 2));
    EXPECT_EQ(kBlue, Pixel(target, 8, 13));
}

TEST_F(MetalRenderEncoderTest, FramebuffersAreKeptPerAttachmentSetUntilATextureGoes)
{
    StrongRef<MTLTexture> first = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> second = Texture(MTLPixelFormatRGBA8Unorm, 8);
    uint32_t names[3] = {};
    Run(Pass(first, MTLLoadActionClear), [&](MTLRenderCommandEncoder& encoder) { names[0] = encoder.Framebuffer(); });
    Run(Pass(second, MTLLoadActionClear), [&](MTLRenderCommandEncoder& encoder) { names[1] = encoder.Framebuffer(); });
    // Loading instead of clearing makes no difference to the framebuffer: it is looked up by the
    // attachments, not by what the pass does to them.
    Run(Pass(first, MTLLoadActionLoad), [&](MTLRenderCommandEncoder& encoder) { names[2] = encoder.Framebuffer(); });
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names[0], names[2]) << "the same attachments, the same framebuffer";
    EXPECT_GE(GetCachedFramebufferCount(), 2u);
    // A texture released empties the cache at its next use.
    Texture(MTLPixelFormatRGBA8Unorm, 4);
    // The unnamed texture above is released at the end of its own statement. It was attached to
    // nothing, yet its release empties the whole cache, and this pass then adds the one entry
    // counted below. A framebuffer name must therefore not be kept from one pass to another.
    Run(Pass(first, MTLLoadActionLoad));
    EXPECT_EQ(1u, GetCachedFramebufferCount());
}

TEST_F(MetalRenderEncoderTest, APassWithoutAttachmentsDrawsNothing)
{
    LogCapture log;
    StrongRef<MTLRenderPassDescriptor> pass = New<MTLRenderPassDescriptor>(MTLRenderPassDescriptor::StaticClass());
    Run(pass,
        [](MTLRenderCommandEncoder& encoder)
        {
            EXPECT_FALSE(encoder.HasAttachments());
            // Without attachments the encoder still has a framebuffer object, not GL's default 0,
            // and its target width is 0.
            EXPECT_NE(0u, encoder.Framebuffer());
            EXPECT_EQ(0u, encoder.TargetWidth());
        });
    // An attachment descriptor without a texture attaches nothing either.
    pass->colorAttachments()->objectAtIndexedSubscript(2)->setLoadAction(MTLLoadActionClear);
    Run(pass, [](MTLRenderCommandEncoder& encoder) { EXPECT_FALSE(encoder.HasAttachments()); });
    EXPECT_EQ(0u, log.Count("complete framebuffer")) << log.Text();
}

TEST_F(MetalRenderEncoderTest, EncodersEncodeOneAtATimeAndNotAfterCommit)
{
    LogCapture log;
    StrongRef<MTLTexture> target = Texture(MTLPixelFormatRGBA8Unorm, 8);
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* first =
        commands->renderCommandEncoderWithDescriptor(Pass(target, MTLLoadActionClear, MTLClearColorMake(1, 0, 0, 1)));
    EXPECT_EQ(first, commands->ActiveEncoder());
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    EXPECT_FALSE(first->IsEncoding()) << "a second encoder ends the first";
    EXPECT_EQ(blit, commands->ActiveEncoder());
    first->setCullMode(MTLCullModeBack);
    first->endEncoding();
    EXPECT_EQ(1u, log.Count("used after endEncoding")) << log.Text();
    commands->commit();
    EXPECT_FALSE(blit->IsEncoding()) << "commit ends the encoder still encoding";
    EXPECT_EQ(nullptr, commands->renderCommandEncoderWithDescriptor(Pass(target, MTLLoadActionLoad)));
    EXPECT_EQ(nullptr, commands->blitCommandEncoder());
    commands->waitUntilCompleted();
    // The red clear belongs to the render encoder that the blit encoder ended, so a pass ended
    // that way still takes effect.
    EXPECT_EQ(kRed, Pixel(target, 0, 0));
    EXPECT_EQ(nullptr, commands->renderCommandEncoderWithDescriptor(nullptr));

    // Lines cannot be drawn: said once, and the triangles stay filled.
    Run(Pass(target, MTLLoadActionLoad),
        [](MTLRenderCommandEncoder& encoder)
        {
            encoder.setTriangleFillMode(MTLTriangleFillModeLines);
            encoder.setTriangleFillMode(MTLTriangleFillModeLines);
        });
    EXPECT_EQ(1u, log.Count("wireframe draws stay filled")) << log.Text();
}

TEST_F(MetalRenderEncoderTest, BlitsMakeMipsAndCopyTexturesAndBuffers)
{
    // Level 0 green, level 1 made from it.
    StrongRef<MTLTexture> mipped = Texture(MTLPixelFormatRGBA8Unorm, 8, MTLTextureType2D, 4);
    Run(Pass(mipped, MTLLoadActionClear, MTLClearColorMake(0, 1, 0, 1)));
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    // The chain is 8, 4, 2, 1, so the checks below read the first generated level and the last.
    // Pixel (3, 3) is the far corner of the 4 by 4 level.
    blit->generateMipmapsForTexture(mipped);
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(kGreen, Pixel(mipped, 3, 3, 1));
    EXPECT_EQ(kGreen, Pixel(mipped, 0, 0, 3));

    // Red and blue halves into a third texture.
    StrongRef<MTLTexture> red = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> blue = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> both = Texture(MTLPixelFormatRGBA8Unorm, 8);
    Run(Pass(red, MTLLoadActionClear, MTLClearColorMake(1, 0, 0, 1)));
    Run(Pass(blue, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)));
    commands = m_Queue->commandBuffer();
    blit = commands->blitCommandEncoder();
    // Each copy moves a half that is 4 wide and 8 high. The checks at x = 3 and x = 4 sit on both
    // sides of the seam, where a wrong origin or width would show.
    blit->copyFromTexture(red, 0, 0, MTLOrigin{}, MTLSize{4, 8, 1}, both, 0, 0, MTLOrigin{});
    blit->copyFromTexture(blue, 0, 0, MTLOrigin{4, 0, 0}, MTLSize{4, 8, 1}, both, 0, 0, MTLOrigin{4, 0, 0});
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(kRed, Pixel(both, 0, 7));
    EXPECT_EQ(kRed, Pixel(both, 3, 0));
    EXPECT_EQ(kBlue, Pixel(both, 4, 0));
    EXPECT_EQ(kBlue, Pixel(both, 7, 7));

    // The four bytes of a counter from one buffer into another.
    StrongRef<MTLBuffer> source = m_Device->newBufferWithLength(16, 0);
    StrongRef<MTLBuffer> destination = m_Device->newBufferWithLength(16, 0);
    const uint32_t counter = 0xC0FFEE;
    // Source offset 8 and destination offset 4 differ, so swapping them in the copy would not
    // bring the counter over.
    std::memcpy(static_cast<uint8_t*>(source->contents()) + 8, &counter, 4);
    commands = m_Queue->commandBuffer();
    blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(source, 8, destination, 4, 4);
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    uint32_t copied = 0;
    std::memcpy(&copied, static_cast<uint8_t*>(destination->contents()) + 4, 4);
    EXPECT_EQ(counter, copied);
}

TEST_F(MetalRenderEncoderTest, BlitsOutsideTheirResourcesCopyNothing)
{
    LogCapture log;
    StrongRef<MTLTexture> small = Texture(MTLPixelFormatRGBA8Unorm, 4);
    StrongRef<MTLTexture> large = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> wide = Texture(MTLPixelFormatRGBA16Float, 8);
    Run(Pass(large, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1)));
    StrongRef<MTLBuffer> buffer = m_Device->newBufferWithLength(8, 0);
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    // 8 by 8 does not fit into the 4 by 4 source.
    blit->copyFromTexture(small, 0, 0, MTLOrigin{}, MTLSize{8, 8, 1}, large, 0, 0, MTLOrigin{});
    // The destination would end at x = 6 + 4 = 10, past the width of 8. The check at (7, 0) covers
    // this one.
    blit->copyFromTexture(small, 0, 0, MTLOrigin{}, MTLSize{4, 4, 1}, large, 0, 0, MTLOrigin{6, 0, 0});
    blit->copyFromTexture(small, 1, 0, MTLOrigin{}, MTLSize{4, 4, 1}, large, 0, 0, MTLOrigin{});
    // The two formats differ in texel size, 8 bytes against 4.
    blit->copyFromTexture(wide, 0, 0, MTLOrigin{}, MTLSize{4, 4, 1}, large, 0, 0, MTLOrigin{});
    // 6 + 4 = 10 passes the end of the 8-byte source.
    blit->copyFromBuffer(buffer, 6, buffer, 0, 4);
    // 5 + 4 = 9 passes the end of the destination, so both ends of a buffer copy are measured.
    blit->copyFromBuffer(buffer, 0, buffer, 5, 4);
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(kBlue, Pixel(large, 0, 0));
    EXPECT_EQ(kBlue, Pixel(large, 7, 0));
    // Four refused texture copies share one message, and so do the two buffer copies. A refused
    // copy is skipped and the encoder goes on.
    EXPECT_EQ(1u, log.Count("texture copy outside")) << log.Text();
    EXPECT_EQ(1u, log.Count("buffer copy outside")) << log.Text();
}

// The texture bound to a GL unit's target on this thread's context.
GLuint BoundTexture(uint32_t unit, GLenum binding)
{
    // The query goes by GL's active unit, so the unit is switched for the query and put back,
    // which keeps the check from disturbing the encoder. A unit has a separate binding for each
    // target: a 2D and a cube texture can be there side by side, and the binding argument says
    // which one is asked for.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint name = 0;
    glGetIntegerv(binding, &name);
    glActiveTexture(GLenum(active));
    return GLuint(name);
}

// Vertex, fragment and compute indices each have their own units; samplers
// and buffers are kept by index for the draw; the command buffer keeps all
// of them alive until it completes.
TEST_F(MetalRenderEncoderTest, StagesBindTexturesOnTheirUnitsAndKeepSamplersAndBuffers)
{
    // Textures have 32 units per stage: vertex index i is unit i, fragment 32 + i and compute 64 +
    // i, so fragment 31 lands on 63. LayerTextureUnit has to lie past the last compute unit.
    // Buffers have 31 points per stage, with fragment starting at 31. Compute begins at 0 again
    // and shares points with the vertex stage, which cannot be in the same GL program.
    EXPECT_EQ(0u, TextureUnitOf(kMetalStageVertex, 0));
    EXPECT_EQ(63u, TextureUnitOf(kMetalStageFragment, 31));
    EXPECT_EQ(64u, TextureUnitOf(kMetalStageCompute, 0));
    EXPECT_LT(TextureUnitOf(kMetalStageCompute, kMetalTextureIndices - 1), LayerTextureUnit(m_Device->Facts()));
    EXPECT_EQ(30u, BufferBindingOf(kMetalStageVertex, 30));
    EXPECT_EQ(31u, BufferBindingOf(kMetalStageFragment, 0));
    EXPECT_EQ(0u, BufferBindingOf(kMetalStageCompute, 0));

    StrongRef<MTLTexture> color = Texture(MTLPixelFormatRGBA8Unorm, 4);
    StrongRef<MTLTexture> flat = Texture(MTLPixelFormatRGBA8Unorm, 4);
    StrongRef<MTLTexture> cube = Texture(MTLPixelFormatRGBA8Unorm, 4, MTLTextureTypeCube);
    StrongRef<MTLSamplerState> sampler =
        m_Device->newSamplerStateWithDescriptor(New<MTLSamplerDescriptor>(MTLSamplerDescriptor::StaticClass()));
    StrongRef<MTLBuffer> buffer = m_Device->newBufferWithLength(256, 0);
    const uint32_t flatBefore = flat->retainCount();

    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLRenderCommandEncoder* encoder = commands->renderCommandEncoderWithDescriptor(Pass(color, MTLLoadActionLoad));
    ASSERT_NE(nullptr, encoder);
    encoder->setVertexTexture(flat, 3);
    encoder->setFragmentTexture(flat, 3);
    encoder->setFragmentTexture(cube, 5);
    // One texture can sit on two units: index 3 is unit 3 for the vertex stage and 32 + 3 = 35 for
    // the fragment stage. Fragment index 5 is unit 37.
    EXPECT_EQ(flat->GLName(), BoundTexture(3, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(flat->GLName(), BoundTexture(35, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(cube->GLName(), BoundTexture(37, GL_TEXTURE_BINDING_CUBE_MAP));
    // Another kind at an index leaves nothing of the old one on its unit.
    encoder->setFragmentTexture(cube, 3);
    EXPECT_EQ(0u, BoundTexture(35, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(cube->GLName(), BoundTexture(35, GL_TEXTURE_BINDING_CUBE_MAP));
    // Null unbinds this stage's unit alone; the fragment stage's index 3 keeps its cube.
    encoder->setVertexTexture(nullptr, 3);
    EXPECT_EQ(0u, BoundTexture(3, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(nullptr, encoder->VertexBindings().TextureAt(3));
    EXPECT_EQ(cube.get(), encoder->FragmentBindings().TextureAt(3));

    encoder->setVertexSamplerState(sampler, 15);
    encoder->setFragmentSamplerState(sampler, 0);
    EXPECT_EQ(sampler.get(), encoder->VertexBindings().SamplerStateAt(15));
    EXPECT_EQ(sampler.get(), encoder->FragmentBindings().SamplerStateAt(0));
    EXPECT_EQ(nullptr, encoder->FragmentBindings().SamplerStateAt(15));

    encoder->setVertexBuffer(buffer, 64, 30);
    encoder->setFragmentBuffer(buffer, 128, 2);
    encoder->setVertexBufferOffset(96, 30);
    EXPECT_EQ(buffer.get(), encoder->VertexBindings().BufferAt(30));
    EXPECT_EQ(96u, encoder->VertexBindings().BufferOffsetAt(30));
    EXPECT_EQ(buffer.get(), encoder->FragmentBindings().BufferAt(2));
    EXPECT_EQ(128u, encoder->FragmentBindings().BufferOffsetAt(2));
    // The stages have separate tables: index 30 was set for the vertex stage and is empty here.
    EXPECT_EQ(nullptr, encoder->FragmentBindings().BufferAt(30));

    {
        LogCapture log;
        // The constants are counts, so as indices they are one past the end. The three calls are
        // refused with one message between them, and reading at such an index gives null instead
        // of running off the table.
        encoder->setFragmentTexture(flat, kMetalTextureIndices);
        encoder->setFragmentSamplerState(sampler, kMetalSamplerIndices);
        encoder->setVertexBuffer(buffer, 0, kMetalBufferIndices);
        EXPECT_EQ(1u, log.Count("past what a stage has")) << log.Text();
        EXPECT_EQ(nullptr, encoder->FragmentBindings().TextureAt(kMetalTextureIndices));
    }
    encoder->endEncoding();
    MTLComputeCommandEncoder* compute = commands->computeCommandEncoder();
    ASSERT_NE(nullptr, compute);
    compute->setTexture(flat, 1);
    compute->setSamplerState(sampler, 1);
    compute->setBuffer(buffer, 32, 4);
    EXPECT_EQ(flat->GLName(), BoundTexture(65, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(sampler.get(), compute->Bindings().SamplerStateAt(1));
    EXPECT_EQ(32u, compute->Bindings().BufferOffsetAt(4));
    compute->endEncoding();

    // With completions held the command buffer cannot finish first, so the raised retain count can
    // be seen reliably. The hold is lifted before waitUntilCompleted, since the wait is for that
    // very completion.
    SetCommandBufferCompletionsHeld(true);
    commands->commit();
    EXPECT_GT(flat->retainCount(), flatBefore) << "the command buffer holds what its encoders bound";
    SetCommandBufferCompletionsHeld(false);
    commands->waitUntilCompleted();
    // Completion gives back what the buffer held, including the reference from the fragment
    // binding that the cube replaced.
    EXPECT_EQ(flatBefore, flat->retainCount());
}

// --- Depth and stencil states ----------------------------------------------------------------

StrongRef<MTLStencilDescriptor> StencilFace(MTLCompareFunction compare, MTLStencilOperation pass)
{
    // Sets the two values the tests vary; the masks and the operations for a failed stencil or
    // depth test keep the descriptor's defaults.
    StrongRef<MTLStencilDescriptor> face = New<MTLStencilDescriptor>(MTLStencilDescriptor::StaticClass());
    face->setStencilCompareFunction(compare);
    face->setDepthStencilPassOperation(pass);
    return face;
}

TEST_F(MetalRenderEncoderTest, ADepthStencilStateKeepsWhatItsDescriptorSaid)
{
    StrongRef<MTLDepthStencilDescriptor> descriptor =
        New<MTLDepthStencilDescriptor>(MTLDepthStencilDescriptor::StaticClass());
    EXPECT_EQ(MTLCompareFunctionAlways, descriptor->depthCompareFunction());
    EXPECT_FALSE(descriptor->isDepthWriteEnabled());
    EXPECT_EQ(nullptr, descriptor->frontFaceStencil());
    EXPECT_EQ(nullptr, descriptor->backFaceStencil());

    StrongRef<MTLStencilDescriptor> front = StencilFace(MTLCompareFunctionEqual, MTLStencilOperationReplace);
    front->setReadMask(0x0F);
    front->setWriteMask(0xF0);
    descriptor->setDepthCompareFunction(MTLCompareFunctionGreater);
    descriptor->setDepthWriteEnabled(true);
    descriptor->setFrontFaceStencil(front);
    descriptor->setLabel(NSString::stringWithUTF8String("DepthState_#0"));
    // The descriptor holds a copy: later changes to the face do not reach it.
    front->setStencilCompareFunction(MTLCompareFunctionNever);
    // The getter hands back that copy, so its address differs from front's, and the state made
    // below still compares with Equal and not with Never.
    EXPECT_NE(front.get(), descriptor->frontFaceStencil());

    StrongRef<MTLDepthStencilState> state = m_Device->newDepthStencilStateWithDescriptor(descriptor);
    ASSERT_NE(nullptr, state.get());
    EXPECT_STREQ("DepthState_#0", state->label()->UTF8String());
    EXPECT_EQ(m_Device, state->device());
    EXPECT_EQ(MTLCompareFunctionGreater, state->DepthCompare());
    EXPECT_TRUE(state->DepthWrite());
    EXPECT_TRUE(state->FrontFace().enabled);
    EXPECT_EQ(MTLCompareFunctionEqual, state->FrontFace().compare);
    EXPECT_EQ(MTLStencilOperationReplace, state->FrontFace().pass);
    EXPECT_EQ(0x0Fu, state->FrontFace().readMask);
    EXPECT_EQ(0xF0u, state->FrontFace().writeMask);
    EXPECT_FALSE(state->BackFace().enabled);
    EXPECT_EQ(nullptr, m_Device->newDepthStencilStateWithDescriptor(nullptr).get());
}

TEST_F(MetalRenderEncoderTest, DepthStencilStatesTestAndWriteDepth)
{
    StrongRef<MTLTexture> color = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> depth = Texture(MTLPixelFormatDepth32Float, 8);
    Triangles triangles;
    const std::array<float, 9> nearer = {-1, -1, 0.25f, 3, -1, 0.25f, -1, 3, 0.25f};
    const std::array<float, 9> farther = {-1, -1, 0.4f, 3, -1, 0.4f, -1, 3, 0.4f};
    struct Case
    {
        const char* name;
        bool hasState;
        MTLCompareFunction compare;
        bool write;
        Rgba expected;
    };
    // Depth is cleared to 0.5; the nearer red triangle passes Less, then the
    // farther green one passes only where the red one wrote no depth.
    const Case cases[] = {
        {"less with writes", true, MTLCompareFunctionLess, true, kRed},
        {"less without writes", true, MTLCompareFunctionLess, false, kGreen},
        {"greater", true, MTLCompareFunctionGreater, true, kBlue},
        {"always, no writes", true, MTLCompareFunctionAlways, false, kGreen},
        {"nil: Metal's default", false, MTLCompareFunctionAlways, false, kGreen},
    };
    for (const Case& c : cases)
    {
        // With less and writes, red at 0.25 < 0.5 passes and stores 0.25, then green at 0.4 < 0.25
        // fails, so red stays. Without writes the depth is still 0.5, and 0.4 < 0.5 lets green
        // over it. With greater, neither 0.25 nor 0.4 exceeds 0.5, so the blue clear is left.
        StrongRef<MTLDepthStencilDescriptor> descriptor =
            New<MTLDepthStencilDescriptor>(MTLDepthStencilDescriptor::StaticClass());
        descriptor->setDepthCompareFunction(c.compare);
        descriptor->setDepthWriteEnabled(c.write);
        StrongRef<MTLDepthStencilState> state = m_Device->newDepthStencilStateWithDescriptor(descriptor);
        StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
        pass->depthAttachment()->setTexture(depth);
        pass->depthAttachment()->setLoadAction(MTLLoadActionClear);
        pass->depthAttachment()->setClearDepth(0.5);
        Run(pass,
            [&](MTLRenderCommandEncoder& encoder)
            {
                // The nil case takes the same path with a null state. It has to act like compare
                // always without writes, and not keep what the last pass had set.
                encoder.setDepthStencilState(c.hasState ? state.get() : nullptr);
                EXPECT_EQ(c.hasState ? state.get() : nullptr, encoder.DepthStencilState());
                triangles.Draw(nearer, kRed);
                triangles.Draw(farther, kGreen);
            });
        EXPECT_EQ(c.expected, Pixel(color, 4, 4)) << c.name;
    }
}

TEST_F(MetalRenderEncoderTest, StencilFacesTestWithTheEncodersReference)
{
    StrongRef<MTLTexture> color = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> depthStencil = Texture(MTLPixelFormatDepth32Float_Stencil8, 8);
    Triangles triangles;
    // Clockwise on screen is the front face under Metal's default winding.
    const std::array<float, 9> front = {-1, 3, 0.5f, 3, -1, 0.5f, -1, -1, 0.5f};
    // The same corners in the opposite order. Nothing is culled, so both triangles are drawn, and
    // the order alone decides which face's stencil test applies.
    const std::array<float, 9> back = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    StrongRef<MTLDepthStencilDescriptor> equal =
        New<MTLDepthStencilDescriptor>(MTLDepthStencilDescriptor::StaticClass());
    equal->setFrontFaceStencil(StencilFace(MTLCompareFunctionEqual, MTLStencilOperationKeep));
    equal->setBackFaceStencil(StencilFace(MTLCompareFunctionEqual, MTLStencilOperationKeep));
    StrongRef<MTLDepthStencilState> equalState = m_Device->newDepthStencilStateWithDescriptor(equal);
    // Only the back face tests (and never passes); the front has no test.
    StrongRef<MTLDepthStencilDescriptor> backOnly =
        New<MTLDepthStencilDescriptor>(MTLDepthStencilDescriptor::StaticClass());
    backOnly->setBackFaceStencil(StencilFace(MTLCompareFunctionNever, MTLStencilOperationKeep));
    StrongRef<MTLDepthStencilState> backOnlyState = m_Device->newDepthStencilStateWithDescriptor(backOnly);
    StrongRef<MTLDepthStencilDescriptor> replace =
        New<MTLDepthStencilDescriptor>(MTLDepthStencilDescriptor::StaticClass());
    replace->setFrontFaceStencil(StencilFace(MTLCompareFunctionAlways, MTLStencilOperationReplace));
    StrongRef<MTLDepthStencilState> replaceState = m_Device->newDepthStencilStateWithDescriptor(replace);

    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get the triangles
        // and states as arguments, in the order equal, back only, replace. Their auto parameters
        // take their types from this signature.
        void (*body)(MTLRenderCommandEncoder&, Triangles&, const std::array<float, 9>&, const std::array<float, 9>&,
                     MTLDepthStencilState*, MTLDepthStencilState*, MTLDepthStencilState*);
        Rgba expected;
    };
    const Case cases[] = {
        {"equal to the cleared 5, reference set after the state",
         [](MTLRenderCommandEncoder& e, Triangles& t, auto& f, auto&, auto eq, auto, auto)
         {
             // The reference comes after the state here and before it in the next case. Either
             // order has to work, although GL takes compare function, reference and read mask
             // together in one call.
             e.setDepthStencilState(eq);
             e.setStencilReferenceValue(5);
             t.Draw(f, kRed);
         },
         kRed},
        {"equal with reference 6",
         [](MTLRenderCommandEncoder& e, Triangles& t, auto& f, auto&, auto eq, auto, auto)
         {
             e.setStencilReferenceValue(6);
             e.setDepthStencilState(eq);
             t.Draw(f, kRed);
         },
         kBlue},
        {"a front face without a descriptor has no test",
         [](MTLRenderCommandEncoder& e, Triangles& t, auto& f, auto&, auto, auto bo, auto)
         {
             e.setDepthStencilState(bo);
             t.Draw(f, kRed);
         },
         kRed},
        {"the back face's test",
         [](MTLRenderCommandEncoder& e, Triangles& t, auto&, auto& b, auto, auto bo, auto)
         {
             e.setDepthStencilState(bo);
             t.Draw(b, kRed);
         },
         kBlue},
        {"replace writes the reference, which equal then passes",
         [](MTLRenderCommandEncoder& e, Triangles& t, auto& f, auto&, auto eq, auto, auto rep)
         {
             // The clear left 5. Replace stores the reference 7 where red is drawn, and equal then
             // finds 7 == 7, so green covers red. Had nothing been written, 7 == 5 would fail and
             // red would stay.
             e.setStencilReferenceValue(7);
             e.setDepthStencilState(rep);
             t.Draw(f, kRed);
             e.setDepthStencilState(eq);
             t.Draw(f, kGreen);
         },
         kGreen},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
        pass->depthAttachment()->setTexture(depthStencil);
        pass->depthAttachment()->setLoadAction(MTLLoadActionClear);
        pass->stencilAttachment()->setTexture(depthStencil);
        pass->stencilAttachment()->setLoadAction(MTLLoadActionClear);
        pass->stencilAttachment()->setClearStencil(5);
        Run(pass, [&](MTLRenderCommandEncoder& encoder)
            { c.body(encoder, triangles, front, back, equalState, backOnlyState, replaceState); });
        EXPECT_EQ(c.expected, Pixel(color, 4, 4)) << c.name;
    }
}
} // namespace

namespace
{
TEST_F(MetalRenderEncoderTest, MultisampledTexturesRenderAndResolveAtThePassEnd)
{
    StrongRef<MTLTextureDescriptor> descriptor = NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 8, 8);
    descriptor->setTextureType(MTLTextureType2DMultisample);
    descriptor->setSampleCount(4);
    StrongRef<MTLTexture> target = m_Device->newTextureWithDescriptor(descriptor);
    ASSERT_NE(nullptr, target.get());
    EXPECT_EQ(MTLTextureType2DMultisample, target->textureType());
    EXPECT_EQ(4u, target->sampleCount());
    EXPECT_EQ(uint32_t(GL_TEXTURE_2D_MULTISAMPLE), target->GLTarget());

    StrongRef<MTLTexture> resolved = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLRenderPassDescriptor> pass =
        Pass(target, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1), MTLStoreActionMultisampleResolve);
    pass->colorAttachments()->objectAtIndexedSubscript(0)->setResolveTexture(resolved);
    Triangles triangles;
    // The lower-left half, its edge across the diagonal's pixels.
    Run(pass, [&](MTLRenderCommandEncoder&) { triangles.Draw({-1, -1, 0, 1, -1, 0, -1, 1, 0}, kRed); });
    // The edge runs from the top left corner to the bottom right and crosses the pixels whose x
    // equals y. (0, 7) is the bottom left, wholly inside the triangle; (7, 0) is the top right,
    // wholly outside.
    EXPECT_EQ(kRed, Pixel(resolved, 0, 7));
    EXPECT_EQ(kBlue, Pixel(resolved, 7, 0));
    // A pixel the edge cuts resolves to a mix of its samples.
    const Rgba edge = Pixel(resolved, 4, 4);
    // Pixel (4, 4) lies on the edge, so some of its samples are red and some blue. Sample
    // positions are up to the GL implementation, so the test asks for a share of both colours and
    // not for an exact mix.
    EXPECT_NE(kRed, edge);
    EXPECT_NE(kBlue, edge);
    EXPECT_GT(edge[0], 0);
    EXPECT_GT(edge[2], 0);

    // Counts GL cannot take, and levels, make nothing.
    LogCapture log;
    // The descriptor that worked above is reused and changed step by step, so each refusal can be
    // traced to the values set just before it.
    for (const NSUInteger samples : {NSUInteger(1), NSUInteger(3), NSUInteger(64)})
    {
        descriptor->setSampleCount(samples);
        EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(descriptor).get()) << samples;
    }
    descriptor->setSampleCount(2);
    descriptor->setMipmapLevelCount(2);
    EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(descriptor).get());
    // The sample count of 2 is still set from above; with the levels back at 1, the plain 2D type
    // is what makes it wrong now.
    descriptor->setTextureType(MTLTextureType2D);
    descriptor->setMipmapLevelCount(1);
    EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(descriptor).get()) << "2D with two samples";
}

TEST_F(MetalRenderEncoderTest, ADepthTextureWithStencilAttachesBothInOnePass)
{
    // One call makes both textures: depth is returned and stencil is filled through the second
    // argument. They share one GL texture, as the equal names show, but keep a format and a label
    // of their own.
    StrongRef<MTLTexture> stencil;
    StrongRef<MTLTexture> depth =
        m_Device->newDepthTextureWithStencil(NewTextureDescriptor(MTLPixelFormatDepth32Float, 8, 8), stencil);
    ASSERT_NE(nullptr, depth.get());
    ASSERT_NE(nullptr, stencil.get());
    EXPECT_EQ(MTLPixelFormatDepth32Float, depth->pixelFormat());
    EXPECT_EQ(MTLPixelFormatStencil8, stencil->pixelFormat());
    EXPECT_EQ(depth->GLName(), stencil->GLName());
    depth->setLabel(NSString::stringWithUTF8String("depth"));
    stencil->setLabel(NSString::stringWithUTF8String("stencil"));
    EXPECT_STREQ("depth", depth->label()->UTF8String());
    EXPECT_STREQ("stencil", stencil->label()->UTF8String());

    StrongRef<MTLTexture> color = Texture(MTLPixelFormatRGBA8Unorm, 8);
    Triangles triangles;
    const std::array<float, 9> cover = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    struct Case
    {
        double clearDepth;
        GLint reference;
        bool drawn;
    };
    // Red needs both tests to pass: 0.5 < 0.75 with 5 == 5 does, 0.5 < 0.25 fails on depth and 6
    // == 5 fails on stencil. The two failures show that both parts are attached.
    const Case cases[] = {{0.75, 5, true}, {0.25, 5, false}, {0.75, 6, false}};
    auto draw = [&](MTLTexture* depthTexture, MTLTexture* stencilTexture, const Case& c)
    {
        StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
        pass->depthAttachment()->setTexture(depthTexture);
        pass->depthAttachment()->setLoadAction(MTLLoadActionClear);
        pass->depthAttachment()->setClearDepth(c.clearDepth);
        pass->stencilAttachment()->setTexture(stencilTexture);
        pass->stencilAttachment()->setLoadAction(MTLLoadActionClear);
        pass->stencilAttachment()->setClearStencil(5);
        Run(pass,
            [&](MTLRenderCommandEncoder&)
            {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LESS);
                glEnable(GL_STENCIL_TEST);
                glStencilFunc(GL_EQUAL, c.reference, 0xFF);
                triangles.Draw(cover, kRed);
                glDisable(GL_STENCIL_TEST);
                glDisable(GL_DEPTH_TEST);
            });
    };
    for (const Case& c : cases)
    {
        draw(depth, stencil, c);
        EXPECT_EQ(c.drawn ? kRed : kBlue, Pixel(color, 4, 4))
            << "depth " << c.clearDepth << ", stencil reference " << c.reference;
    }

    // The stencil texture keeps the storage once the depth texture is gone.
    depth = nullptr;
    // The GL texture must live as long as either of the two objects. Here the stencil part is
    // cleared and tested with no depth attachment in the pass.
    StrongRef<MTLRenderPassDescriptor> pass = Pass(color, MTLLoadActionClear, MTLClearColorMake(0, 0, 1, 1));
    pass->stencilAttachment()->setTexture(stencil);
    pass->stencilAttachment()->setLoadAction(MTLLoadActionClear);
    pass->stencilAttachment()->setClearStencil(5);
    Run(pass,
        [&](MTLRenderCommandEncoder&)
        {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, 5, 0xFF);
            triangles.Draw(cover, kRed);
            glDisable(GL_STENCIL_TEST);
        });
    EXPECT_EQ(kRed, Pixel(color, 4, 4));
}

TEST_F(MetalRenderEncoderTest, TextureViewsReadTheStorageInAnotherFormatKindLevelOrSlice)
{
    StrongRef<MTLTexture> texture = Texture(MTLPixelFormatRGBA8Unorm, 8);
    ClearTexture(texture, MTLClearColorMake(1, 0, 0, 1));
    // The sRGB curve leaves 0 and 1 where they are, so full red and blue have the same bytes in
    // both formats and can be compared through either texture.
    StrongRef<MTLTexture> sRGB = texture->newTextureViewWithPixelFormat(MTLPixelFormatRGBA8Unorm_sRGB);
    ASSERT_NE(nullptr, sRGB.get());
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm_sRGB, sRGB->pixelFormat());
    EXPECT_EQ(kRed, Pixel(sRGB, 3, 3)) << "the same bytes";
    ClearTexture(sRGB, MTLClearColorMake(0, 0, 1, 1));
    EXPECT_EQ(kBlue, Pixel(texture, 3, 3)) << "one storage";

    StrongRef<MTLTexture> levels = Texture(MTLPixelFormatRGBA8Unorm, 16, MTLTextureType2D, 4);
    ClearTexture(levels, MTLClearColorMake(0, 1, 0, 1), 2);
    // The ranges are start and length: one level from level 2 and one slice from slice 0. The view
    // counts its levels from 0 again, so its base width is 16 / 4 = 4 and Pixel reads its level 0.
    StrongRef<MTLTexture> level2 =
        levels->newTextureViewWithPixelFormat(MTLPixelFormatRGBA8Unorm, MTLTextureType2D, NSRange{2, 1}, NSRange{0, 1});
    ASSERT_NE(nullptr, level2.get());
    EXPECT_EQ(4u, level2->width());
    EXPECT_EQ(1u, level2->mipmapLevelCount());
    EXPECT_EQ(kGreen, Pixel(level2, 1, 1));

    StrongRef<MTLTexture> cube = Texture(MTLPixelFormatRGBA8Unorm, 4, MTLTextureTypeCube);
    ClearTexture(cube, MTLClearColorMake(1, 0, 0, 1), 0, 3);
    // Shows one cube face as a plain 2D texture. The clear above went to face 3 alone, so red
    // shows that the right one was taken.
    StrongRef<MTLTexture> face =
        cube->newTextureViewWithPixelFormat(MTLPixelFormatRGBA8Unorm, MTLTextureType2D, NSRange{0, 1}, NSRange{3, 1});
    ASSERT_NE(nullptr, face.get());
    EXPECT_EQ(MTLTextureType2D, face->textureType());
    EXPECT_EQ(kRed, Pixel(face, 0, 0));

    LogCapture log;
    struct Bad
    {
        const char* name;
        MTLPixelFormat format;
        MTLTextureType type;
        NSRange levels, slices;
    };
    // The levels texture has levels 0 to 3, so a start of 4 is past the chain, and a length of 0
    // selects nothing. A cube has faces 0 to 5. RGBA16Float needs 8 bytes a texel where the
    // storage has 4, so the bytes cannot be read that way.
    const Bad bad[] = {
        {"level past the chain", MTLPixelFormatRGBA8Unorm, MTLTextureType2D, {4, 1}, {0, 1}},
        {"no levels", MTLPixelFormatRGBA8Unorm, MTLTextureType2D, {0, 0}, {0, 1}},
        {"slice past the faces", MTLPixelFormatRGBA8Unorm, MTLTextureType2D, {0, 1}, {6, 1}},
        {"another size class", MTLPixelFormatRGBA16Float, MTLTextureType2D, {0, 1}, {0, 1}},
    };
    for (const Bad& b : bad)
    {
        // The source is picked by comparing the case's name, so the text here and in the table
        // must stay the same.
        MTLTexture* source = std::string(b.name) == "slice past the faces" ? cube.get() : levels.get();
        EXPECT_EQ(nullptr, source->newTextureViewWithPixelFormat(b.format, b.type, b.levels, b.slices).get())
            << b.name;
    }
    StrongRef<MTLTexture> stencil;
    StrongRef<MTLTexture> depth =
        m_Device->newDepthTextureWithStencil(NewTextureDescriptor(MTLPixelFormatDepth32Float, 8, 8), stencil);
    // The stencil half of a shared depth and stencil texture gives no view, even in its own
    // format.
    EXPECT_EQ(nullptr, stencil->newTextureViewWithPixelFormat(MTLPixelFormatStencil8).get());
}
} // namespace
