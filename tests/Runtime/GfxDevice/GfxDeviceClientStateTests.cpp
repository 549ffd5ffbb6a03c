// The client's render state, fixed-function state, matrices, viewport and
// scissor: what the client answers itself, what reaches the real device on
// the render thread and directly, and the commands' bytes in the ring.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using gfxrecord::Call;

// Fixture for the tests that run once for each way a client can work: with the parameter true the
// client is built with a render thread, with false it calls the real device directly. A test body
// is therefore written to hold for both, and branches on Threaded() only where the moment of
// arrival differs.
class ClientStateTest : public testing::TestWithParam<bool>
{
protected:
    // gtest calls this once before the suite's first test, so the initializations are in place
    // before a fixture or client is made.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override
    {
        SetShellOSVersionOverride(60100);
        // The caps are one process-wide object that tests here write to, such as shaderCaps and
        // activeTier. They are reset before and after each test so that a result does not depend
        // on which test ran earlier.
        GetGraphicsCaps() = GraphicsCaps();
    }
    void TearDown() override
    {
        // Zero takes back the override from SetUp, which would otherwise outlast the test.
        SetShellOSVersionOverride(0);
        GetGraphicsCaps() = GraphicsCaps();
    }

    bool Threaded() const { return GetParam(); }

    // As a fixture member this is constructed before SetUp and destroyed after TearDown, so it is
    // in place for as long as a TestClient in a test body lives.
    ScopedTestDeviceFactories factories;
};

// Fixture for tests that look at the raw command bytes. They use a RingClient and read its ring by
// byte offset, so their expectations depend on field order, sizes and padding as well as on
// values.
class ClientStateRingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override { GetGraphicsCaps() = GraphicsCaps(); }
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }
};

// Get takes row, then column: the offsets go into the fourth column of an identity matrix, so
// Translation(1, 2, 3) holds 1, 2 and 3 in rows 0 to 2 of column 3.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Compares bits, not numbers: 0.0 and -0.0 count as different and there is no tolerance. An
// expected matrix must therefore be a copy or come from the very same calculation.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// One create per distinct description, however often it is asked for, made
// before the set that names it; the last byte alone makes another description.
TEST_P(ClientStateTest, EachDistinctDescriptionMakesOneObjectBeforeItsFirstSet)
{
    HangGuard guard;
    TestClient test(Threaded());
    ASSERT_NE(nullptr, test.real);
    GfxDeviceClient& client = *test.client;
    // Sync comes before the clear so that the render thread has finished the start-up work; a call
    // recorded later would otherwise be counted with the test's own.
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;

    GfxBlendStateDesc blend;
    blend.renderTargets[0].srcBlend = kBlendSrcAlpha;
    GfxBlendStateDesc blendLast = blend;
    // Bit 24 lies in the highest byte of the 32-bit word, which little-endian memory stores last.
    blendLast.flags = 1u << 24;
    GfxDepthStateDesc depth;
    GfxDepthStateDesc depthLast = depth;
    depthLast.depthFunc = kFuncGreater;
    GfxStencilStateDesc stencil;
    GfxStencilStateDesc stencilLast = stencil;
    stencilLast.stencilZFailOpBack = kStencilOpInvert;
    GfxRasterStateDesc raster;
    GfxRasterStateDesc rasterLast = raster;
    // The float's last byte in memory.
    reinterpret_cast<uint8_t*>(&rasterLast)[sizeof(rasterLast) - 1] = 0x40;

    // Each kind gets three requests: the description, the same again, and the variant. The second
    // must return the first pointer and the third a new one, which gives the counts of 2 below.
    DeviceBlendState* b1 = client.CreateBlendState(blend);
    EXPECT_EQ(b1, client.CreateBlendState(blend));
    DeviceBlendState* b2 = client.CreateBlendState(blendLast);
    DeviceDepthState* d1 = client.CreateDepthState(depth);
    EXPECT_EQ(d1, client.CreateDepthState(depth));
    DeviceDepthState* d2 = client.CreateDepthState(depthLast);
    DeviceStencilState* s1 = client.CreateStencilState(stencil);
    EXPECT_EQ(s1, client.CreateStencilState(stencil));
    DeviceStencilState* s2 = client.CreateStencilState(stencilLast);
    DeviceRasterState* r1 = client.CreateRasterState(raster);
    EXPECT_EQ(r1, client.CreateRasterState(raster));
    DeviceRasterState* r2 = client.CreateRasterState(rasterLast);
    // The first element spells out the pair type, from which the list's type is deduced; the other
    // braces then convert, turning four unrelated pointer types into const void pointers.
    for (auto [a, b] : {std::pair<const void*, const void*>{b1, b2}, {d1, d2}, {s1, s2}, {r1, r2}})
        EXPECT_NE(a, b);
    EXPECT_EQ(2u, client.GetBlendStateCount());
    EXPECT_EQ(2u, client.GetDepthStateCount());
    EXPECT_EQ(2u, client.GetStencilStateCount());
    EXPECT_EQ(2u, client.GetRasterStateCount());
    // The object is a description the real device can read.
    EXPECT_EQ(0, memcmp(&b2->sourceState, &blendLast, sizeof(blendLast)));

    client.SetBlendState(b2);
    client.SetDepthState(d1);
    client.SetStencilState(s2, 7);
    client.SetRasterState(r1);
    // The real pointers read below are filled in where the create is carried out, which may be the
    // render thread, so they may be read only after this.
    test.Sync();
    for (const char* kind : {"CreateBlendState", "CreateDepthState", "CreateStencilState", "CreateRasterState"})
        EXPECT_EQ(2u, test.real->CountOf(kind)) << kind;
    const auto* blendState = static_cast<const ClientBlendState*>(b2);
    const auto* depthState = static_cast<const ClientDepthState*>(d1);
    const auto* stencilState = static_cast<const ClientStencilState*>(s2);
    const auto* rasterState = static_cast<const ClientRasterState*>(r1);
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, blendState->real);
    EXPECT_EQ(0, memcmp(&blendState->real->sourceState, &blendLast, sizeof(blendLast)));
    // The device must be handed its own objects. The expected calls name the real pointers, not
    // the client objects that were passed to the setters.
    EXPECT_EQ((std::vector<std::string>{
                  Call("SetBlendState", blendState->real), Call("SetDepthState", depthState->real),
                  Call("SetStencilState", stencilState->real, 7), Call("SetRasterState", rasterState->real)}),
              test.real->CallsNamed({"SetBlendState", "SetDepthState", "SetStencilState", "SetRasterState"}));
    // Every create came before the first set.
    const std::vector<std::string> order = test.real->CallsNamed({"CreateBlendState", "SetBlendState"});
    // A recorded call is its name, a space, then its arguments, so the text up to the first space
    // is the name. With two creates and a single set recorded, finding the set last proves that
    // both creates came before it.
    EXPECT_EQ("SetBlendState", order.back().substr(0, order.back().find(' ')));
    EXPECT_EQ("", capture.Text());
}

// Through the ring each create is published on its own, so that the render
// thread makes the object while the main thread goes on.
TEST_F(ClientStateRingTest, ACreateCommandCarriesTheObjectAndIsPublished)
{
    RingClient ring;
    GfxBlendStateDesc blend;
    DeviceBlendState* state = ring.client.CreateBlendState(blend);
    // Four bytes of id, four of padding to align the pointer, and eight of pointer on a 64-bit
    // build: 4 + 4 + 8 = 16, with the pointer at offset 8.
    ASSERT_EQ(16u, ring.Size()) << "id, padding, the object";
    EXPECT_EQ(uint32_t(kGfxCommandCreateBlendState), ring.At<uint32_t>(0));
    EXPECT_EQ(static_cast<const void*>(state), ring.At<const void*>(8));
    EXPECT_EQ(16u, ring.client.GetRingStream().GetPublishedWritePosition());
    ring.client.CreateBlendState(blend);
    EXPECT_EQ(16u, ring.Size()) << "a known description writes nothing";
    ring.client.SetBlendState(state);
    // The set takes another 16 bytes, moving the write position from 16 to 32 while the published
    // position stays at 16 until something publishes.
    EXPECT_EQ(32u, ring.Size());
    EXPECT_EQ(16u, ring.client.GetRingStream().GetPublishedWritePosition()) << "a set is not published";
}

// A create the device cannot serve leaves null in the object; the set that
// names it is skipped and said once.
TEST_P(ClientStateTest, AStateTheDeviceCouldNotMakeIsNotSet)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.real->failStates = true;
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    GfxDepthStateDesc depth;
    DeviceDepthState* state = test.client->CreateDepthState(depth);
    // Set twice so that a message given per call would be counted twice below. The null afterwards
    // is a legitimate request and has to get through, unlike a state whose real object is null.
    test.client->SetDepthState(state);
    test.client->SetDepthState(state);
    test.client->SetDepthState(nullptr);
    test.Sync();
    // The caller still gets a client object when the device fails; the failure shows only in its
    // real pointer.
    EXPECT_EQ(nullptr, static_cast<const ClientDepthState*>(state)->real);
    EXPECT_EQ((std::vector<std::string>{Call("SetDepthState", static_cast<const void*>(nullptr))}),
              test.real->CallsNamed({"SetDepthState"}))
        << "only the null the caller passed reaches the device";
    // Said once in the process: by whichever path meets it first.
    EXPECT_LE(capture.Count("a depth state that the device could not create is not set"), 1u) << capture.Text();
}

// The client's copies answer at once, while the render thread has not seen the set yet.
TEST_P(ClientStateTest, SRGBWriteWireframeAndStageFlagsAreAnsweredByTheClient)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    EXPECT_FALSE(test.client->GetSRGBWrite());
    EXPECT_FALSE(test.client->GetWireframe());
    {
        // The hold lives in this inner block so that it is released before the Sync below, which
        // needs the render thread to move again. It stays null on the direct path, where there is
        // no thread to hold.
        std::unique_ptr<RenderThreadHold> hold;
        if (Threaded())
        {
            hold = std::make_unique<RenderThreadHold>(test);
            ASSERT_TRUE(hold->held);
        }
        test.client->SetSRGBWrite(true);
        test.client->SetWireframe(true);
        EXPECT_TRUE(test.client->GetSRGBWrite());
        EXPECT_TRUE(test.client->GetWireframe());
        // With the render thread held, neither set can have arrived, so the getters above must
        // have answered from the client's copies. On the direct path both calls reach the device
        // before the setters return.
        EXPECT_EQ(Threaded() ? 0u : 2u, test.real->CallsNamed({"SetSRGBWrite", "SetWireframe"}).size());
    }
    test.Sync();
    // The filter also lists the two getters. Their absence from the expected calls is what shows
    // that the client answered by itself.
    EXPECT_EQ((std::vector<std::string>{Call("SetSRGBWrite", true), Call("SetWireframe", true)}),
              test.real->CallsNamed({"SetSRGBWrite", "SetWireframe", "GetSRGBWrite", "GetWireframe"}))
        << "the device is never asked";
    EXPECT_EQ("", capture.Text());
}

// Sets each value, reads it back from the client before any Sync, then checks which of the calls
// were passed on. The recorded state value and the active tier stay on the client's side, so they
// are in the filter but not in the expected list.
TEST_P(ClientStateTest, FixedFunctionStateIsKeptByTheClientAndReachesTheDevice)
{
    HangGuard guard;
    TestClient test(Threaded());
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    GfxDeviceClient& client = *test.client;
    client.SetMaxBufferedFrames(3);
    client.SetUserBackfaceMode(true);
    client.SetForceCullMode(kCullFront);
    client.SetRecordedStateValue(41);
    client.BlendBarrier();
    client.SetInvertProjectionMatrix(true);
    client.SetActiveTier(2);
    EXPECT_EQ(3, client.GetMaxBufferedFrames());
    EXPECT_EQ(1, client.GetCachedState().userBackfaceMode);
    EXPECT_EQ(kCullFront, client.GetCachedState().forceCullMode);
    // The backface and cull changes above must leave the raster state marked dirty.
    EXPECT_EQ(1, client.GetCachedState().rasterStateDirty);
    EXPECT_EQ(41, client.GetRecordedStateValue());
    EXPECT_EQ(1, client.GetCachedState().invertProjectionMatrix);
    // The projection flip also shows in the built-in shader vector, whose x is -1 while the flip
    // is on.
    EXPECT_EQ(-1.0f, client.GetBuiltinVector(kBuiltinVectorProjectionParams).x);
    // The tier is kept in the process-wide caps, not in the client's cached state.
    EXPECT_EQ(2, GetGraphicsCaps().activeTier);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("SetMaxBufferedFrames", 3), Call("SetUserBackfaceMode", true),
                                        Call("SetForceCullMode", int(kCullFront)), "BlendBarrier",
                                        Call("SetInvertProjectionMatrix", true)}),
              test.real->CallsNamed({"SetMaxBufferedFrames", "SetUserBackfaceMode", "SetForceCullMode", "BlendBarrier",
                                     "SetInvertProjectionMatrix", "SetRecordedStateValue", "SetActiveTier"}));
    // The render-job queries are the real device's.
    test.real->calls.clear();
    EXPECT_EQ(test.real->GetRenderJobCount(10), client.GetRenderJobCount(10));
    EXPECT_EQ(test.real->GetMinItemsPerRenderJob(), client.GetMinItemsPerRenderJob());
    // Two queries made here on the device itself and two that the client passed on: 2 + 2 = 4. A
    // client answering from a copy would leave only 2.
    EXPECT_EQ(4u, test.real->calls.size());
    EXPECT_EQ("", capture.Text());
}

TEST_F(ClientStateRingTest, AnUnchangedProjectionFlipAndTheHooksWriteNothing)
{
    RingClient ring;
    // The flip starts out off, so this asks for no change.
    ring.client.SetInvertProjectionMatrix(false);
    ring.client.BeforePluginRender();
    ring.client.AfterPluginRender();
    ring.client.SetRecordedStateValue(3);
    ring.client.SetActiveTier(1);
    EXPECT_EQ(0u, ring.Size());
    ring.client.SetInvertProjectionMatrix(true);
    ring.client.SetInvertProjectionMatrix(true);
    // Two calls with true leave one command, the id and the value 1, in 8 bytes. The barrier below
    // adds only its 4-byte id, making 12.
    EXPECT_EQ((std::vector<uint32_t>{kGfxCommandSetInvertProjectionMatrix, 1}), ring.WordsFrom(0));
    ring.client.BlendBarrier();
    EXPECT_EQ(12u, ring.Size()) << "the barrier has no payload";
}

// Random-write targets count only where the device can have them.
TEST_P(ClientStateTest, ARandomWriteTargetNeedsTheCapability)
{
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    LogCapture capture;
    // Another capability bit is set on purpose, so the query has to look for its own bit and not
    // merely for caps that are not zero.
    GetGraphicsCaps().shaderCaps = kShaderCapsCompute;
    EXPECT_FALSE(client.HasActiveRandomWriteTarget());
    client.SetRandomWriteTargetTexture(0, TextureID(3));
    EXPECT_FALSE(client.HasActiveRandomWriteTarget()) << "bound, but the capability bit is clear";
    GetGraphicsCaps().shaderCaps = kShaderCapsCompute | kShaderCapsRandomWrite;
    // Nothing was bound again since the last query; only the caps changed. The binding is thus
    // kept even without the capability, and the caps are consulted at the time of the query.
    EXPECT_TRUE(client.HasActiveRandomWriteTarget());
    client.ClearRandomWriteTargets();
    EXPECT_FALSE(client.HasActiveRandomWriteTarget());
    // A buffer counts as a random-write target just as a texture does, and in a slot other than 0.
    client.SetRandomWriteTargetBuffer(1, ComputeBufferID(4));
    EXPECT_TRUE(client.HasActiveRandomWriteTarget());
    test.Sync();
    EXPECT_EQ(0u, test.real->CountOf("HasActiveRandomWriteTarget"));
}

// The clear marks the bound surfaces only inside the statistics window;
// colour and depth by their flags.
TEST_P(ClientStateTest, AClearMarksTheBoundSurfacesOnlyWhileTheFrameIsTimed)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    // Reads the mark straight from the client's surface object. The loop does so without a Sync,
    // so the marking has to happen within Clear on the calling thread.
    const auto usage = [](RenderSurface* surface) { return static_cast<ClientRenderSurface*>(surface)->usageState; };
    RenderSurface* color = client.GetBackBufferColorSurface();
    RenderSurface* depth = client.GetBackBufferDepthSurface();
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    {
        // Binding is another group's command.
        LogCapture quiet;
        // The inner capture keeps whatever binding may log out of the capture that must be empty
        // at the end.
        client.SetRenderTargets(setup);
    }
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    // No statistics window is open yet, so this clear leaves both marks at 0 although both
    // surfaces are bound and all flags are given.
    client.Clear(kGfxClearAll, grey, 1.0f, 0);
    EXPECT_EQ(0u, usage(color));
    EXPECT_EQ(0u, usage(depth));
    struct Case
    {
        uint32_t flags;
        uint32_t color;
        uint32_t depth;
    };
    // The order matters: the depth case expects a colour mark of 0 right after the colour case
    // left it at 1, so the marks must not carry over from one window to the next. Stencil shares
    // the depth surface and therefore marks it on its own.
    for (const Case& c : {Case{kGfxClearColor, 1, 0}, Case{kGfxClearDepth, 0, 1}, Case{kGfxClearStencil, 0, 1},
                          Case{kGfxClearAll, 1, 1}})
    {
        client.BeginFrameStats();
        client.Clear(c.flags, grey, 0.25f, 3);
        EXPECT_EQ(c.color, usage(color)) << c.flags;
        EXPECT_EQ(c.depth, usage(depth)) << c.flags;
        client.EndFrameStats();
    }
    test.Sync();
    const std::vector<std::string> clears = test.real->CallsNamed({"Clear"});
    // One clear outside the window plus four inside it. All five reach the device, timed or not;
    // index 0 is the untimed one and index 3 the stencil case, third in the loop.
    ASSERT_EQ(5u, clears.size());
    EXPECT_EQ(Call("Clear", uint32_t(kGfxClearAll), grey, 1.0f, 0), clears[0]);
    EXPECT_EQ(Call("Clear", uint32_t(kGfxClearStencil), grey, 0.25f, 3), clears[3]);
    EXPECT_EQ("", capture.Text());
}

// Layout in bytes: id at 0, flags at 4, four colour floats from 8 to 23, depth at 24 and stencil
// at 28. The payload is 4 + 16 + 4 + 4 = 28, and the id makes it 32. Alpha is the fourth float, at
// 8 + 3 * 4 = 20.
TEST_F(ClientStateRingTest, AClearCarriesItsTwentyEightBytesAndIsPublished)
{
    RingClient ring;
    ring.client.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, -2);
    ASSERT_EQ(32u, ring.Size());
    EXPECT_EQ(uint32_t(kGfxCommandClear), ring.At<uint32_t>(0));
    EXPECT_EQ(3u, ring.At<uint32_t>(4));
    EXPECT_EQ(0.25f, ring.At<float>(8));
    EXPECT_EQ(1.0f, ring.At<float>(20));
    EXPECT_EQ(0.5f, ring.At<float>(24));
    // The stencil value travels as a signed integer, so a negative one arrives unchanged.
    EXPECT_EQ(-2, ring.At<int32_t>(28));
    EXPECT_EQ(32u, ring.client.GetRingStream().GetPublishedWritePosition());
}

// The matrices are the client's: set and read back at once, while the real
// device gets them in stream order; the world matrix with its type arrives as
// the two commands it is made of.
TEST_P(ClientStateTest, MatricesAreReadBackAtOnceAndReachTheDeviceInOrder)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    const Matrix4x4f world = Translation(1, 2, 3);
    const Matrix4x4f view = Translation(0, 0, -5);
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    {
        // While the render thread is held the device cannot have seen the matrices, so the reads
        // in this block can be answered only from the client's copies.
        std::unique_ptr<RenderThreadHold> hold;
        if (Threaded())
        {
            hold = std::make_unique<RenderThreadHold>(test);
            ASSERT_TRUE(hold->held);
        }
        client.SetViewMatrix(view);
        client.SetProjectionMatrix(projection);
        client.UpdateViewProjectionMatrix();
        client.SetWorldMatrixAndType(world, kTransformOddNegativeScale);
        EXPECT_TRUE(SameMatrix(world, client.GetWorldMatrix()));
        EXPECT_TRUE(SameMatrix(view, client.GetViewMatrix()));
        EXPECT_TRUE(SameMatrix(projection, client.GetProjectionMatrix()));
        Matrix4x4f worldView;
        // World is applied first, then view: the offsets (1, 2, 3) and (0, 0, -5) combine to (1,
        // 2, -2). The expected value is made with MatrixProduct4x4 because the comparison is bit
        // for bit.
        MatrixProduct4x4(view.GetPtr(), world.GetPtr(), worldView.GetPtr());
        EXPECT_TRUE(SameMatrix(worldView, client.GetWorldViewMatrix()));
        Matrix4x4f device = projection;
        // Converts the copy in place with the client's own function and the current caps, so the
        // expectation follows whichever texture coordinate convention the caps name.
        client.CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesOpenGLTextureCoords, false);
        EXPECT_TRUE(SameMatrix(device, client.GetDeviceProjectionMatrix()));
    }
    test.Sync();
    // The odd negative scale in the transform type arrives as an inverted winding.
    // SetWorldMatrixAndType and the getters are in the filter so that a call to one of them on the
    // device would show up as an extra entry.
    EXPECT_EQ((std::vector<std::string>{Call("SetViewMatrix", view), Call("SetProjectionMatrix", projection),
                                        "UpdateViewProjectionMatrix", Call("SetWorldMatrix", world),
                                        Call("SetInvertWinding", true)}),
              test.real->CallsNamed({"SetViewMatrix", "SetProjectionMatrix", "UpdateViewProjectionMatrix",
                                     "SetWorldMatrixAndType", "SetWorldMatrix", "SetInvertWinding", "GetWorldMatrix",
                                     "GetWorldViewMatrix"}));
    // Client and device work out this matrix separately from the same input and must agree to the
    // bit.
    EXPECT_TRUE(SameMatrix(test.real->GetDeviceProjectionMatrix(), client.GetDeviceProjectionMatrix()));
    EXPECT_EQ("", capture.Text());
}

TEST_F(ClientStateRingTest, AWorldMatrixWithItsTypeIsTwoCommandsAndTheWindingOneByte)
{
    RingClient ring;
    const Matrix4x4f world = Translation(4, 5, 6);
    // A further bit is set next to the odd negative scale, so the winding byte checked below has
    // to be the answer to a test of that one bit, written as 1, and not the raw type.
    ring.client.SetWorldMatrixAndType(world, kTransformOddNegativeScale | 1);
    // The matrix follows its id with no padding, at offset 4. The second command starts at 4 + 64
    // = 68 and takes 8 bytes: its id, one byte of winding at 72 and three of padding, which must
    // be zero.
    ASSERT_EQ(4u + 64u + 8u, ring.Size());
    EXPECT_EQ(uint32_t(kGfxCommandSetWorldMatrix), ring.At<uint32_t>(0));
    EXPECT_TRUE(SameMatrix(world, ring.At<Matrix4x4f>(4)));
    EXPECT_EQ(uint32_t(kGfxCommandSetInvertWinding), ring.At<uint32_t>(68));
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), std::vector<uint8_t>(ring.Bytes() + 72, ring.Bytes() + 76));
    EXPECT_EQ(0u, ring.client.GetRingStream().GetPublishedWritePosition()) << "none of them is published";
}

// Viewport and scissor start at zeros with the scissor never set; disabling
// keeps the rectangle, and invalidating the state leaves all three.
TEST_P(ClientStateTest, ViewportAndScissorAreTheClientsOwn)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    LogCapture capture;
    EXPECT_EQ(RectInt(0, 0, 0, 0), client.GetViewport());
    EXPECT_EQ(RectInt(0, 0, 0, 0), client.GetScissorRect());
    // The state has three values in use: -1 for never set, 0 for disabled, and an enabled one.
    // IsScissorEnabled must be false for -1 as well, so a plain test for non-zero would be wrong.
    EXPECT_EQ(-1, client.GetScissorState());
    EXPECT_FALSE(client.IsScissorEnabled());
    const RectInt viewport(1, 2, 300, 200);
    const RectInt scissor(10, 20, 30, 40);
    client.SetViewport(viewport);
    client.SetScissorRect(scissor);
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());
    EXPECT_EQ(0, client.GetScissorState());
    // Disabling changes only the state, so the last rectangle can still be read.
    EXPECT_EQ(scissor, client.GetScissorRect());
    // Gives the world matrix something other than identity, so that its reset by InvalidateState
    // can be seen.
    client.SetWorldMatrix(Translation(1, 1, 1));
    client.InvalidateState();
    EXPECT_EQ(viewport, client.GetViewport());
    EXPECT_EQ(scissor, client.GetScissorRect());
    EXPECT_EQ(0, client.GetScissorState());
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(SameMatrix(identity, client.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(identity, client.GetViewMatrix()));
    EXPECT_EQ(1, client.GetCachedState().builtinParamsChanged);
    // Invalidating leaves the world-view product marked as up to date, while the built-in
    // parameters are marked as changed.
    EXPECT_EQ(0, client.GetCachedState().worldViewDirty);
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{Call("SetViewport", viewport), Call("SetScissorRect", scissor),
                                        "DisableScissor", "InvalidateState"}),
              test.real->CallsNamed({"SetViewport", "SetScissorRect", "DisableScissor", "InvalidateState",
                                     "GetViewport", "GetScissorRect", "IsScissorEnabled"}));
    EXPECT_EQ("", capture.Text());
}

// Runs each ClientStateTest case on both paths. The lambda turns the flag into the suffix of the
// test name, so a failure shows at once whether the render thread was involved.
INSTANTIATE_TEST_SUITE_P(Paths, ClientStateTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "RenderThread" : "Direct"; });
} // namespace
