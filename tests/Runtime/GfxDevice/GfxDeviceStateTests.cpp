/*
 * Checks the state a graphics device keeps for its callers: the transforms and the values derived
 * from them, fixed-function settings, the render state block, default vertex streams and frame
 * statistics. The tests drive the fixture's recording device through its setters, then read the
 * outcome from getters, from the cached state block or from the recorded calls. The setters share
 * that block, so several tests zero a dirty flag first to see which call raises it. Projection
 * results also depend on the global capabilities, which the fixture resets around each test. The
 * matrix helpers at the top compute expected values without the device.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
Matrix4x4f Perspective(float nearPlane, float farPlane)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.5f, nearPlane, farPlane);
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Multiplies row by column with a on the left, so for column vectors b acts first and
// view-projection is Product(projection, view). It is a reference written out by hand; the
// device's own multiplication may round differently, which is why products are compared with a
// tolerance.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(r, k) * b.Get(k, c);
            out.Get(r, c) = sum;
        }
    return out;
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, so a match proves that a matrix was
// kept or restored bit for bit.
bool SameBytes(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// Returns a reference into the device's live block. Copy the matrix if it has to outlast the next
// setter call.
const Matrix4x4f& BuiltinMatrix(const GfxDevice& device, int index)
{
    return device.GetCachedState().builtinMatrices[index];
}

// --- Transforms ------------------------------------------------------------------

TEST_F(GfxDeviceTest, InvertingTheProjectionTwiceChangesItOnceAndBackRestoresItExactly)
{
    device.SetProjectionMatrix(Perspective(0.3f, 1000.0f));
    device.SetViewMatrix(Translation(1.0f, 2.0f, -5.0f));
    // Taken by value, because the setters below change the matrix the device holds.
    const Matrix4x4f original = device.GetDeviceProjectionMatrix();
    // Zeroed so that the 1 expected below can come only from the inversion.
    device.MutableCachedState().rasterStateDirty = 0;

    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f inverted = device.GetDeviceProjectionMatrix();
    // Inversion negates row 1, the y row, and leaves x alone. EXPECT_EQ compares by value, so an
    // element that is zero passes with either sign.
    EXPECT_EQ(-original.Get(1, 1), inverted.Get(1, 1));
    EXPECT_EQ(-original.Get(1, 3), inverted.Get(1, 3));
    EXPECT_EQ(original.Get(0, 0), inverted.Get(0, 0));
    // The x component carries the sign of the projection: -1 while inverted, 1 again after
    // switching back.
    EXPECT_EQ(-1.0f, device.GetCachedState().builtinVectors[kBuiltinVectorProjectionParams].x);
    EXPECT_EQ(1, device.GetCachedState().rasterStateDirty);
    EXPECT_NE(0u, device.GetMatrixChangeFlags() & kProjectionMatrixChanged);
    // The inversion must also refresh view-projection straight away, from the inverted matrix.
    EXPECT_TRUE(
        SameBytes(Product(inverted, device.GetViewMatrix()), BuiltinMatrix(device, kBuiltinMatrixViewProjection)) ||
        MatricesApproximatelyEqual(Product(inverted, device.GetViewMatrix()),
                                   BuiltinMatrix(device, kBuiltinMatrixViewProjection), 1e-5f));

    device.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(SameBytes(inverted, device.GetDeviceProjectionMatrix())) << "a second true changes nothing";

    device.SetInvertProjectionMatrix(false);
    // Bytes are compared here, so a zero that came back as -0.0 would fail.
    EXPECT_TRUE(SameBytes(original, device.GetDeviceProjectionMatrix()));
    EXPECT_EQ(1.0f, device.GetCachedState().builtinVectors[kBuiltinVectorProjectionParams].x);
}

TEST_F(GfxDeviceTest, TheViewResetsTheWorldAndTheWorldViewFollowsBoth)
{
    const Matrix4x4f world = Translation(3.0f, 0.0f, 0.0f);
    const Matrix4x4f view = Translation(0.0f, 0.0f, -10.0f);
    // The world goes first on purpose: setting the view puts the world back to identity, so
    // callers have to set the view before the world.
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(SameBytes(identity, device.GetWorldMatrix())) << "a world set before the view does not survive";
    EXPECT_TRUE(SameBytes(view, device.GetWorldViewMatrix()));

    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(view, inverse);
    EXPECT_TRUE(SameBytes(inverse, BuiltinMatrix(device, kBuiltinMatrixInverseView)));
    EXPECT_EQ(1, device.GetCachedState().builtinParamsChanged);
    EXPECT_NE(0u, device.GetMatrixChangeFlags() & kViewMatrixChanged);

    // World-view = view × world, recomputed once after a change.
    device.SetWorldMatrixAndType(world, kTransformOddNegativeScale);
    // These three checks depend on their order. The setter only raises the flag;
    // GetWorldViewMatrix does the multiplication and clears it. Here the result is a translation
    // by (3, 0, -10).
    EXPECT_EQ(1, device.GetCachedState().worldViewDirty);
    EXPECT_TRUE(MatricesApproximatelyEqual(Product(view, world), device.GetWorldViewMatrix(), 1e-6f));
    EXPECT_EQ(0, device.GetCachedState().worldViewDirty);
    // The type without the odd-negative-scale bit switches the winding back. The list holds
    // exactly two entries, so the plain SetWorldMatrix and SetViewMatrix calls above sent none.
    device.SetWorldMatrixAndType(world, 0);
    EXPECT_EQ((std::vector<std::string>{"SetInvertWinding true", "SetInvertWinding false"}),
              device.CallsNamed({"SetInvertWinding"}));
}

TEST_F(GfxDeviceTest, TheViewProjectionStaysStaleUntilSomethingRecomputesIt)
{
    // The view comes first, so the view-projection it computes still uses the projection from
    // before the next line. SetProjectionMatrix does not refresh the product, which leaves the two
    // out of step.
    const Matrix4x4f view = Translation(0.0f, 1.0f, -4.0f);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(Perspective(1.0f, 100.0f));
    const Matrix4x4f stale = BuiltinMatrix(device, kBuiltinMatrixViewProjection);
    EXPECT_FALSE(MatricesApproximatelyEqual(Product(device.GetDeviceProjectionMatrix(), view), stale, 1e-6f));

    // run is a plain function pointer. The lambdas in the table capture nothing, which lets them
    // convert to it, and so they take the device and the view as arguments.
    struct Recompute
    {
        const char* what;
        void (*run)(GfxDevice& device, const Matrix4x4f& view);
    };
    const Recompute ways[] = {
        {"UpdateViewProjectionMatrix", [](GfxDevice& d, const Matrix4x4f&) { d.UpdateViewProjectionMatrix(); }},
        {"SetViewMatrix", [](GfxDevice& d, const Matrix4x4f& v) { d.SetViewMatrix(v); }},
        {"SetInvertProjectionMatrix", [](GfxDevice& d, const Matrix4x4f&)
         { d.SetInvertProjectionMatrix(!d.GetCachedState().invertProjectionMatrix); }},
    };
    // The loop variable has to be a reference: its index is found by subtracting the array's
    // address, which a copy would break.
    for (const Recompute& way : ways)
    {
        // The far plane becomes 50, 60 and 70 in turn, so the product is out of date again before
        // each way runs and the previous result cannot satisfy the check.
        device.SetProjectionMatrix(Perspective(1.0f, 50.0f + 10.0f * float(&way - ways)));
        way.run(device, view);
        // The expected product reads the device's projection after the call, so it includes the
        // flip that the third way makes.
        EXPECT_TRUE(MatricesApproximatelyEqual(Product(device.GetDeviceProjectionMatrix(), view),
                                               BuiltinMatrix(device, kBuiltinMatrixViewProjection), 1e-5f))
            << way.what;
    }
}

TEST_F(GfxDeviceTest, OpenGLConventionsWithoutReversedDepthKeepTheProjection)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    GetGraphicsCaps().usesReverseZ = false;
    const Matrix4x4f projection = Perspective(0.5f, 200.0f);
    for (bool invertY : {false, true})
    {
        // The conversion works in place, hence a new copy for each round. With the OpenGL
        // conventions invertY has no effect.
        Matrix4x4f m = projection;
        device.CalculateDeviceProjectionMatrix(m, true, invertY);
        EXPECT_TRUE(SameBytes(projection, m)) << invertY;
    }
    device.SetProjectionMatrix(projection);
    EXPECT_TRUE(SameBytes(projection, device.GetDeviceProjectionMatrix()));
    EXPECT_TRUE(SameBytes(projection, device.GetProjectionMatrix()));
    // Reversed depth with the OpenGL conventions negates the depth row.
    GetGraphicsCaps().usesReverseZ = true;
    // Row 2 yields clip z. Negating its four elements mirrors depth about 0, so the -1 at the near
    // plane becomes 1.
    Matrix4x4f m = projection;
    device.CalculateDeviceProjectionMatrix(m, true, false);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(-projection.Get(2, c), m.Get(2, c));
}

// Depth after the perspective divide of a point on the view axis.
float DepthAt(const Matrix4x4f& m, float distance)
{
    // The camera looks along -z, so a point in front of it at the given distance has z =
    // -distance.
    const Vector4f clip = m.MultiplyVector4(Vector4f(0.0f, 0.0f, -distance, 1.0f));
    // For a perspective matrix w equals the distance here, so the distance must not be 0.
    return clip.z / clip.w;
}

TEST_F(GfxDeviceTest, ReversedDepthMapsNearToOneAndFarToZero)
{
    GetGraphicsCaps().usesReverseZ = true;
    constexpr float kNear = 0.3f;
    constexpr float kFar = 1000.0f;
    Matrix4x4f m = Perspective(kNear, kFar);
    device.CalculateDeviceProjectionMatrix(m, false, false);
    EXPECT_NEAR(1.0f, DepthAt(m, kNear), 1e-5f);
    EXPECT_NEAR(0.0f, DepthAt(m, kFar), 1e-5f);
    // For these planes the reversed depth is near * (far - d) / (d * (far - near)), about 0.0297
    // at distance 10 and 0.0147 at 20.
    EXPECT_GT(DepthAt(m, 10.0f), DepthAt(m, 20.0f)) << "nearer is deeper into [0, 1]";

    // Without reversal the same conversion gives 0 at near and 1 at far.
    GetGraphicsCaps().usesReverseZ = false;
    Matrix4x4f forward = Perspective(kNear, kFar);
    device.CalculateDeviceProjectionMatrix(forward, false, false);
    EXPECT_NEAR(0.0f, DepthAt(forward, kNear), 1e-5f);
    EXPECT_NEAR(1.0f, DepthAt(forward, kFar), 1e-5f);

    // Inverting y negates the y row before the depth conversion.
    Matrix4x4f flipped = Perspective(kNear, kFar);
    // Reversal is still off, so flipped and forward differ only in the y row. Negation does not
    // round, which allows the exact comparison.
    device.CalculateDeviceProjectionMatrix(flipped, false, true);
    EXPECT_EQ(-forward.Get(1, 1), flipped.Get(1, 1));
}

TEST_F(GfxDeviceTest, TheProjectionIsConvertedByTheRealDevice)
{
    // A real device that answers with conventions of its own.
    struct OwnConventions : RecordingGfxDevice
    {
        // Records its arguments, then writes a value that the standard conversion would not
        // produce here, so the result shows whose conversion ran.
        void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool openGL, bool invertY) const override
        {
            calls.push_back(gfxrecord::Call("CalculateDeviceProjectionMatrix", openGL, invertY));
            m.Get(0, 0) = 42.0f;
        }
    } real;
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    SetRealGfxDevice(&real);
    // The flag is set before the projection so that the conversion sees invertY as true. Exactly
    // one conversion is expected, so setting the flag alone must not cause one.
    device.SetInvertProjectionMatrix(true);
    device.SetProjectionMatrix(Perspective(1.0f, 10.0f));
    // real lives on this stack frame and has to be uninstalled before it goes out of scope. The
    // converted matrix stays with the device.
    SetRealGfxDevice(nullptr);
    EXPECT_EQ(42.0f, device.GetDeviceProjectionMatrix().Get(0, 0));
    EXPECT_EQ((std::vector<std::string>{"CalculateDeviceProjectionMatrix true true"}), real.calls);
    EXPECT_EQ(0u, device.CountOf("CalculateDeviceProjectionMatrix"));
}

// --- Fixed-function values ----------------------------------------------------------

TEST_F(GfxDeviceTest, FixedFunctionValuesAndInvalidation)
{
    GfxCachedRenderState& state = device.MutableCachedState();
    state.rasterStateDirty = 0;
    device.SetGlobalDepthBias(2.5f, -1.0f);
    float bias = 0.0f;
    float slope = 0.0f;
    device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(2.5f, bias);
    EXPECT_EQ(-1.0f, slope);
    EXPECT_EQ(1, state.rasterStateDirty);

    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(kCullFront);
    device.SetRecordedStateValue(17);
    EXPECT_EQ(1, state.userBackfaceMode);
    EXPECT_EQ(kCullFront, state.forceCullMode);
    EXPECT_EQ(17, device.GetRecordedStateValue());
    // Zeroed again, so the 1 after InvalidateState is its own doing.
    state.rasterStateDirty = 0;
    // Invalidation returns the backface mode and the forced cull mode to their initial values and
    // marks the raster state dirty, but leaves the global depth bias as it was set.
    device.InvalidateState();
    EXPECT_EQ(0, state.userBackfaceMode);
    EXPECT_EQ(kCullUnknown, state.forceCullMode);
    EXPECT_EQ(1, state.rasterStateDirty);
    EXPECT_EQ(2.5f, state.globalDepthBias) << "the global bias is not cached state the device forgets";

    device.SetActiveTier(0);
    EXPECT_EQ(0, GetGraphicsCaps().activeTier);
    device.SetMaxBufferedFrames(3);
    EXPECT_EQ(3, device.GetMaxBufferedFrames());
}

// --- Construction, initialisation and the save block ------------------------------------

TEST_F(GfxDeviceTest, ANewDeviceStartsFromTheInitialisedBlock)
{
    const GfxCachedRenderState& state = device.GetCachedState();
    for (const BuiltinTextureSlot& slot : state.builtinTextures)
        EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 0, -1}), std::vector<int32_t>(slot.fields, slot.fields + 5));
    for (int v = 0; v < kBuiltinVectorCount; ++v)
    {
        // The eight light positions start at (1, 0, 0, 0), the other vectors at zero.
        const bool lightPosition = v >= kBuiltinVectorLightPosition0 && v < kBuiltinVectorLightPosition0 + 8;
        EXPECT_EQ(Vector4f(lightPosition ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f), state.builtinVectors[v]) << v;
    }
    for (const Matrix4x4f& matrix : state.builtinMatrices)
        EXPECT_TRUE(SameBytes(Matrix4x4f(), matrix));
    EXPECT_EQ(0, state.builtinParamsChanged);
    EXPECT_EQ(-1, state.activeCubemapFace);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 3}), std::vector<int32_t>(state.deviceFields, state.deviceFields + 3));
    EXPECT_EQ(0, state.insideFrame);
    EXPECT_EQ(0, state.invertProjectionMatrix);
    EXPECT_EQ(0, state.userBackfaceMode);
    EXPECT_EQ(kCullUnknown, state.forceCullMode);
    // InitializeRenderStateBlock leaves this flag at 0, as the next test shows, so it is raised
    // separately while the device is set up.
    EXPECT_EQ(1, state.rasterStateDirty);
    EXPECT_FALSE(device.IsClientRecording());
    EXPECT_EQ(0, device.GetDeviceValue());
}

TEST_F(GfxDeviceTest, InitialisingABlockKeepsTheBytesItDoesNotName)
{
    GfxCachedRenderState block;
    // 0xCD marks the bytes that the initialiser does not write. The cast to void* tells the
    // compiler that overwriting a class object byte by byte is intended.
    std::memset(static_cast<void*>(&block), 0xCD, sizeof(block));
    GfxDevice::InitializeRenderStateBlock(block);
    EXPECT_EQ(0, block.builtinParamsChanged);
    EXPECT_EQ(0, block.rasterStateDirty);
    // Offset 7 is the last light position; offset 8 is the first vector past the range and has to
    // be 0.
    EXPECT_EQ(1.0f, block.builtinVectors[kBuiltinVectorLightPosition0 + 7].x);
    EXPECT_EQ(0.0f, block.builtinVectors[kBuiltinVectorLightPosition0 + 7].y);
    EXPECT_EQ(0.0f, block.builtinVectors[kBuiltinVectorLightPosition0 + 8].x) << "the spot directions follow";
    EXPECT_EQ(-1, block.builtinTextures[kBuiltinTextureCount - 1].fields[4]);
    // These members still hold the fill pattern, so code that needs them defined has to set them
    // itself. A single byte reads 0xCD, the 32-bit face index 0xCDCDCDCD.
    EXPECT_EQ(0xCD, block.deviceBytes[0]);
    EXPECT_EQ(0xCD, block.insideFrame);
    EXPECT_EQ(0xCDCDCDCDu, static_cast<uint32_t>(block.activeCubemapFace));
}

TEST_F(GfxDeviceTest, SaveChangeRestoreGivesBackEveryByte)
{
    device.SetViewMatrix(Translation(1.0f, 2.0f, 3.0f));
    device.SetProjectionMatrix(Perspective(0.1f, 50.0f));
    // Written directly, to show that saving carries the device bytes along with the named members.
    device.MutableCachedState().deviceBytes[17] = 0x99;
    // Saved as 0, because the changes below raise it to 1; otherwise a restored flag could not be
    // told from an untouched one.
    device.MutableCachedState().rasterStateDirty = 0;
    GfxCachedRenderState saved;
    device.SaveRenderState(saved);
    GfxCachedRenderState reference;
    // A second copy made without SaveRenderState. It is compared as raw memory, padding included,
    // so saving and restoring have to carry the block as a whole.
    std::memcpy(static_cast<void*>(&reference), &device.GetCachedState(), sizeof(reference));

    device.SetWorldMatrix(Translation(9.0f, 9.0f, 9.0f));
    device.SetViewMatrix(Translation(-1.0f, 0.0f, 0.0f));
    device.SetInvertProjectionMatrix(true);
    device.SetGlobalDepthBias(1.0f, 1.0f);
    device.SetForceCullMode(kCullBack);
    device.MutableCachedState().deviceBytes[17] = 0x11;
    EXPECT_EQ(1, device.GetCachedState().rasterStateDirty);

    device.RestoreRenderState(saved);
    EXPECT_EQ(0, std::memcmp(&reference, &device.GetCachedState(), sizeof(reference)));
    EXPECT_EQ(0, device.GetCachedState().rasterStateDirty) << "as it was at save time";
}

TEST_F(GfxDeviceTest, CopyingTheStateOfAnotherDeviceTakesItWhole)
{
    RecordingGfxDevice other;
    other.SetViewMatrix(Translation(4.0f, 5.0f, 6.0f));
    other.MutableCachedState().deviceBytes[0] = 0x42;
    device.CopyRenderStateFrom(other);
    EXPECT_EQ(0, std::memcmp(&other.GetCachedState(), &device.GetCachedState(), sizeof(GfxCachedRenderState)));
    // The copy goes through the source's own SaveRenderState, once, and not straight to its block.
    EXPECT_EQ(1u, other.CountOf("SaveRenderState"));
}

// --- Default vertex streams --------------------------------------------------------------

TEST_F(GfxDeviceTest, DefaultVertexStreamsRepeatTheirPatternForThePowerOfTwoAbove)
{
    struct Case
    {
        DefaultVertexStreamKind kind;
        uint32_t stride;
        std::vector<uint8_t> element;
    };
    // Lays the words out in the byte order of the host. On a little-endian machine 0x00FF0000
    // becomes 00 00 FF 00.
    auto bytes = [](std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> out(words.size() * 4);
        std::memcpy(out.data(), std::data(words), out.size());
        return out;
    };
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<uint8_t> out(values.size() * 4);
        std::memcpy(out.data(), std::data(values), out.size());
        return out;
    };
    const Case cases[] = {
        {kDefaultStreamColor, 8, bytes({0xFFFFFFFFu, 0u})},
        {kDefaultStreamNormalTangentBytes, 8, bytes({0x00FF0000u, 0x000000FFu})},
        {kDefaultStreamNormalTangentFloats, 28, floats({0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.kind));
        // 5 is not a power of two, so the count is rounded up to 8.
        const GfxDefaultVertexStream stream = device.GetDefaultVertexStream(c.kind, 5);
        // ASSERT, because the lines below dereference the buffer. The size check does the same for
        // the slices taken in the loop.
        ASSERT_NE(nullptr, stream.buffer);
        EXPECT_EQ(c.stride, stream.stride);
        const std::vector<uint8_t>& data = RecordingGfxDevice::BufferBytes(stream.buffer);
        ASSERT_EQ(8u * c.stride, data.size()) << "5 vertices take 8 elements";
        // Element i covers the bytes from i * stride up to (i + 1) * stride. With a stride of 28
        // the last one is 196 to 224, the end of the 8 * 28 bytes.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(c.element, std::vector<uint8_t>(data.begin() + i * c.stride, data.begin() + (i + 1) * c.stride));
        EXPECT_EQ(kGfxBufferTargetVertex, stream.buffer->GetDesc().target);
    }
}

TEST_F(GfxDeviceTest, ADefaultVertexStreamIsReusedWhileLargeEnoughAndReplacedOtherwise)
{
    const GfxDefaultVertexStream first = device.GetDefaultVertexStream(kDefaultStreamColor, 0);
    EXPECT_EQ(8u, first.buffer->GetDesc().size) << "no vertices still give one element";
    device.calls.clear();
    EXPECT_EQ(first.buffer, device.GetDefaultVertexStream(kDefaultStreamColor, 1).buffer);
    EXPECT_EQ(0u, device.CountOf("CreateVertexBuffer"));

    // 100 vertices round up to 128 elements of 8 bytes, 1024 in all. The single-element buffer is
    // too small, so it is deleted and then replaced.
    const GfxDefaultVertexStream larger = device.GetDefaultVertexStream(kDefaultStreamColor, 100);
    EXPECT_EQ(128u * 8, larger.buffer->GetDesc().size);
    // The first buffer is gone by now; only its address is used, to match the recorded call.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DeleteBuffer", first.buffer),
                                        gfxrecord::Call("CreateVertexBuffer", 1024ul, 1u, 0u, true, 0u)}),
              device.CallsNamed({"DeleteBuffer", "CreateVertexBuffer"}));
    // 128 fits exactly, so the limit is inclusive.
    EXPECT_EQ(larger.buffer, device.GetDefaultVertexStream(kDefaultStreamColor, 128).buffer);
    EXPECT_EQ(1u, device.GetLiveBufferCount());
    EXPECT_EQ(1u, device.GetBufferList().size()) << "the device keeps its buffers in its list";
    // 3 lies past the three kinds tested above and gives a stream without a buffer.
    EXPECT_EQ(nullptr, device.GetDefaultVertexStream(static_cast<DefaultVertexStreamKind>(3), 1).buffer);
}

// --- Statistics -----------------------------------------------------------------------------

TEST(GfxDeviceStatsTest, ScreenParametersKeepTheSizesTheyAreNotGiven)
{
    struct Case
    {
        // -1 keeps the current size, while 0 is a real value. The arguments do not follow the
        // order of sizes: a sets index 1, b sets index 0 and c sets index 2.
        int a, b, c;
        int sizes[3];
    };
    for (const Case& c :
         {Case{-1, -1, -1, {4, 4, 4}}, Case{2, -1, -1, {4, 2, 4}}, Case{-1, 3, 8, {3, 4, 8}}, Case{0, 0, 0, {0, 0, 0}}})
    {
        // A new object for each case, so that the kept sizes are the initial 4, 4 and 4. With a 64
        // by 64 screen that makes 64 * 64 * 12 = 49152.
        GfxDeviceStats stats;
        EXPECT_EQ(49152u, stats.GetScreenMemory());
        stats.SetScreenParams(800, 600, c.a, c.b, c.c);
        EXPECT_EQ(800, stats.GetScreenWidth());
        EXPECT_EQ(600, stats.GetScreenHeight());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.sizes[i], stats.GetScreenBytesPerPixel(i)) << i;
        // Memory is width times height times the sum of the sizes. The second case gives 800 * 600
        // * (4 + 2 + 4) = 4800000.
        EXPECT_EQ(uint32_t(800 * 600 * (c.sizes[0] + c.sizes[1] + c.sizes[2])), stats.GetScreenMemory());
    }
}

TEST_F(GfxDeviceTest, SavingAndRestoringStatisticsCopiesOnlyTheFrameFields)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.GetDrawCounters().drawCalls = 12;
    stats.GetDrawCounters().batchingTicks = 99;
    stats.GetResourceCounters().vertexBufferBytes = 4096;
    stats.SetRenderThreadTime(0.25f);
    stats.SetScreenParams(320, 240, -1, -1, -1);
    stats.AddRenderTextureBytes(1000);
    // One complete capture sets the accumulated time and the start time of the live statistics.
    // The first is saved, the second is not.
    device.BeginFrameStats();
    device.EndFrameStats();
    const float accumulated = stats.GetAccumulatedTime();
    device.SaveStats();
    const GfxDeviceStats& saved = device.GetSavedStats();
    EXPECT_EQ(12, saved.GetDrawCounters().drawCalls);
    EXPECT_EQ(99u, saved.GetDrawCounters().batchingTicks);
    EXPECT_EQ(4096u, saved.GetResourceCounters().vertexBufferBytes);
    EXPECT_EQ(accumulated, saved.GetAccumulatedTime());
    EXPECT_EQ(0.25f, saved.GetRenderThreadTime());
    // The saved object still has its initial width, 64, and not the 320 set on the live one.
    EXPECT_EQ(64, saved.GetScreenWidth()) << "screen parameters stay";
    EXPECT_EQ(0u, saved.GetRenderTextureBytes());
    EXPECT_EQ(0.0, saved.GetStartTime());

    device.ResetFrameStats();
    EXPECT_EQ(0, stats.GetDrawCounters().drawCalls);
    EXPECT_EQ(0u, stats.GetResourceCounters().vertexBufferBytes);
    EXPECT_EQ(320, stats.GetScreenWidth()) << "a reset zeroes the counters only";
    EXPECT_EQ(1000u, stats.GetRenderTextureBytes());
    // Brings the counters back to what they were before the reset and leaves the live screen size
    // as it is.
    device.RestoreStats();
    EXPECT_EQ(12, stats.GetDrawCounters().drawCalls);
    EXPECT_EQ(4096u, stats.GetResourceCounters().vertexBufferBytes);
    EXPECT_EQ(320, stats.GetScreenWidth());
    EXPECT_FALSE(stats.IsCaptureActive());
}

TEST_F(GfxDeviceTest, FrameTimingAccumulatesWhileCaptureIsActive)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    device.BeginFrameStats();
    EXPECT_TRUE(stats.IsCaptureActive());
    const double start = stats.GetStartTime();
    device.EndFrameStats();
    EXPECT_FALSE(stats.IsCaptureActive());
    EXPECT_GE(stats.GetAccumulatedTime(), 0.0f);
    device.BeginFrameStats();
    // Greater or equal, because the clock may not advance between two calls this close together.
    EXPECT_GE(stats.GetStartTime(), start);
    device.EndFrameStats();
}
} // namespace
