// The client's render surfaces, render targets, textures and surface
// records: records of its own that stand for the real device's, made on the
// render thread, and texture data in its three forms.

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

// The constant is typed as a pointer, so Call formats a null argument the way it formats any other
// pointer. A bare nullptr would be of type std::nullptr_t.
const void* const kNull = nullptr;

class ClientSurfaceTest : public ClientTestBase
{
protected:
    // The cast is unchecked and holds only for records the client handed out. A surface that
    // belongs to the real device is a plain RenderSurface and must not be passed here.
    static ClientRenderSurface* Record(RenderSurface* surface) { return static_cast<ClientRenderSurface*>(surface); }

    // As a fixture member it is constructed before the clients in a test body and destroyed after
    // them.
    ScopedTestDeviceFactories factories;
};

// Runs each test written with TEST_P twice, once with a render thread and once without.
// Expectations that differ between the two ask Threaded(), and Sync() comes before anything the
// render thread may have written is read.
class ClientSurfacePathTest : public ClientSurfaceTest, public testing::WithParamInterface<bool>
{
protected:
    bool Threaded() const { return GetParam(); }
};

// Bool() yields false and then true, so the instances are named Direct and Threaded after the path
// they take.
INSTANTIATE_TEST_SUITE_P(Paths, ClientSurfacePathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; });

// The client's records are 48 bytes whatever the real device's are; a new
// one wraps nothing yet.
TEST_F(ClientSurfaceTest, RecordsAreTheClientsOwnAtFortyEightBytes)
{
    RingClient ring;
    // The two sizes differ from 48 and from each other, so an answer passed on from the real
    // device could not satisfy the checks below.
    ring.real.colorSurfaceSize = 96;
    ring.real.depthSurfaceSize = 160;
    GfxDeviceClient& client = ring.client;
    EXPECT_EQ(48, client.GetRenderSurfaceSize(true));
    EXPECT_EQ(48, client.GetRenderSurfaceSize(false));

    RenderSurface* wrapper = client.AllocRenderSurfaceWrapper();
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(1, wrapper->samples);
    EXPECT_EQ(2, wrapper->dim);
    EXPECT_EQ(0, wrapper->colorSurface);
    EXPECT_EQ(nullptr, client.GetRealRenderSurface(wrapper));
    RenderSurface real{};
    real.width = 320;
    real.height = 200;
    real.colorSurface = 1;
    // The third argument lands in the record's spare field. The public part is copied, but the
    // real surface is kept by address, so it has to outlive the wrapper's use of it.
    client.InitRenderSurfaceWrapper(wrapper, &real, 7);
    EXPECT_EQ(320, wrapper->width);
    EXPECT_EQ(1, wrapper->colorSurface);
    EXPECT_EQ(&real, client.GetRealRenderSurface(wrapper));
    EXPECT_EQ(7u, Record(wrapper)->spare);
    EXPECT_EQ(0u, Record(wrapper)->usageState);
    client.FreeRenderSurfaceWrapper(wrapper);
    // The free takes the caller's pointer by reference and empties it.
    EXPECT_EQ(nullptr, wrapper);
    // Both calls accept null: the lookup answers null and the other does nothing that the real
    // device or the ring would show.
    EXPECT_EQ(nullptr, client.GetRealRenderSurface(nullptr));
    client.IgnoreNextUnresolveOnRS(nullptr);
    EXPECT_EQ(0u, ring.Size()) << "none of these is a command";
    EXPECT_TRUE(ring.real.calls.empty());
}

// A creation through the ring: the real record's allocation, then the copy
// of the public part and the creation; true at once.
TEST_F(ClientSurfaceTest, ACreationWritesTheAllocationThenTheCreation)
{
    RingClient ring;
    GfxDeviceClient& client = ring.client;
    // The 5 is the only one of these arguments that travels as a value of its own, at offset 32.
    // The rest reach the render thread through the client's record, whose address is sent.
    RenderSurface* surface = client.CreateRenderColorSurface(TextureID(7), 64, 32, 1, 1, kTexDim2D, 5, 0);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(0u, surface->flags & kSurfaceCreateFailed) << "the answer was true";
    EXPECT_EQ(64, surface->width);
    EXPECT_EQ(32, surface->height);
    EXPECT_EQ(7u, surface->textureID.m_ID);
    EXPECT_EQ(0, surface->backBuffer);
    EXPECT_EQ(1, surface->colorSurface);
    EXPECT_EQ(nullptr, client.GetRealRenderSurface(surface)) << "the render thread has not run";
    // The allocation takes the id (0 to 4), a gap up to 8, the pointer (8 to 16) and the flag (16
    // to 20). The creation takes its id (20 to 24), the pointer (24 to 32) and one value (32 to
    // 36). The second pointer needs no gap, because 24 is already a multiple of 8.
    ASSERT_EQ(36u, ring.Size());
    EXPECT_EQ(10133u, ring.At<uint32_t>(0));
    // The command holds the address of the client's record and not a copy, so the record must stay
    // alive until the render thread has run both commands.
    EXPECT_EQ(static_cast<void*>(surface), ring.At<void*>(8));
    EXPECT_EQ(1u, ring.At<uint32_t>(16)) << "the colour flag";
    EXPECT_EQ(10057u, ring.At<uint32_t>(20));
    EXPECT_EQ(static_cast<void*>(surface), ring.At<void*>(24));
    EXPECT_EQ(5, ring.At<int32_t>(32));
    EXPECT_TRUE(ring.real.calls.empty());
    // The ring is never read here: the record goes with the test.
    CORVA_DELETE(Record(surface), kMemGfxThread);
}

// A failed creation shows on the render thread's side as the failed flag, in
// both records; the direct path marks the client's record at once.
TEST_P(ClientSurfacePathTest, AFailedCreationCarriesTheFailedFlag)
{
    // Declared ahead of the client, so it is still in place while the client is torn down at the
    // end of the scope.
    HangGuard guard;
    TestClient test(Threaded());
    // Only the colour surface fails, which shows that the flag belongs to one surface and does not
    // spread to the next creation.
    test.real->colorSurfaceCreates = false;
    test.real->depthSurfaceCreates = true;
    RenderSurface* color = test.client->CreateRenderColorSurface(TextureID(3), 16, 16, 1, 1, kTexDim2D, 1, 0);
    RenderSurface* depth = test.client->CreateRenderDepthSurface(TextureID(3), 16, 16, 1, 1, kTexDim2D, 2, 0);
    // On the threaded path the flags and the real records are written by the render thread, so
    // nothing about them may be read before this point.
    test.Sync();
    EXPECT_EQ(kSurfaceCreateFailed, color->flags & kSurfaceCreateFailed);
    EXPECT_EQ(0u, depth->flags & kSurfaceCreateFailed);
    // A failed creation still leaves a real record behind the client's one. That is why the failed
    // surface is destroyed below in the same way as the good one.
    RenderSurface* realColor = test.client->GetRealRenderSurface(color);
    ASSERT_NE(nullptr, realColor);
    EXPECT_EQ(16, realColor->width) << "the public part went over the real record";
    // The real record is flagged only when the render thread ran the creation. On the direct path
    // the flag goes to the client's record alone, so the real one shows 0.
    EXPECT_EQ(Threaded() ? kSurfaceCreateFailed : 0u, realColor->flags & kSurfaceCreateFailed);
    // The allocation comes before the creation for each surface, since the creation is called on
    // the allocated record. The bool tells colour from depth, and the last number is the one given
    // to the Create call.
    EXPECT_EQ((std::vector<std::string>{Call("AllocRenderSurface", true), Call("CreateColorSurfaceImpl", realColor, 1),
                                        Call("AllocRenderSurface", false),
                                        Call("CreateDepthSurfaceImpl", test.client->GetRealRenderSurface(depth), 2)}),
              test.real->CallsNamed({"AllocRenderSurface", "CreateColorSurfaceImpl", "CreateDepthSurfaceImpl"}));

    // Destroyed through the real device's records; the client's go with them.
    test.client->DestroyRenderSurface(color);
    test.client->DestroyRenderSurface(depth);
    // The caller's pointer is emptied at once, before the render thread has dealt with the
    // destruction.
    EXPECT_EQ(nullptr, color);
    test.Sync();
    // One destruction and one deallocation are counted per surface, the failed colour surface
    // included, so neither real record is left over.
    EXPECT_EQ(2u, test.real->CountOf("DestroyRenderSurfaceImpl"));
    EXPECT_EQ(2u, test.real->CountOf("DeallocRenderSurface"));
}

// A null colour surface binds the real back buffer on the render thread,
// while the client's slot stays empty; a null depth likewise.
TEST_P(ClientSurfacePathTest, ANullTargetBindsTheRealBackBufferWhileTheSlotStaysNull)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    RenderSurface* color = client.CreateRenderColorSurface(TextureID(4), 256, 256, 1, 1, kTexDim2D, 1, 0);
    GfxRenderTargetSetup setup;
    // Slot 0 and the depth are left null on purpose while slot 1 holds a surface, so an empty slot
    // and a filled one go through the same call.
    setup.colorCount = 2;
    setup.color[1] = color;
    setup.mipLevel = 2;
    client.SetRenderTargets(setup);
    EXPECT_EQ(nullptr, client.GetActiveRenderColorSurface(0));
    EXPECT_EQ(color, client.GetActiveRenderColorSurface(1));
    EXPECT_EQ(2, client.GetActiveRenderTargetCount());
    // The size is that of slot 0. That slot is empty, and the 256 by 256 surface in slot 1 does
    // not take its place, so the answer is 0 by 0.
    EXPECT_EQ(0, client.GetActiveRenderTargetWidth());
    EXPECT_EQ(0, client.GetActiveRenderTargetHeight());
    // A null slot does not count as the back buffer on the client's side, even though the real
    // device ends up drawing into it.
    EXPECT_FALSE(client.IsActiveRenderTargetBackBuffer());
    test.Sync();
    const GfxRenderTargetSetup& bound = test.real->GetBoundTargets();
    EXPECT_EQ(2, bound.colorCount);
    // The replacement happens slot by slot: slot 0 becomes the real back buffer while slot 1 is
    // only translated from the client's record to its real one.
    EXPECT_EQ(test.real->GetBackBufferColorSurface(), bound.color[0]);
    EXPECT_EQ(client.GetRealRenderSurface(color), bound.color[1]);
    EXPECT_EQ(test.real->GetBackBufferDepthSurface(), bound.depth);
    EXPECT_EQ(2, bound.mipLevel);

    // The back-buffer records answer with their real surface's size.
    GfxRenderTargetSetup backBuffer;
    backBuffer.colorCount = 1;
    // This time the client's own back-buffer records are passed instead of null, so the client
    // itself can tell that the back buffer is bound.
    backBuffer.color[0] = client.GetBackBufferColorSurface();
    backBuffer.depth = client.GetBackBufferDepthSurface();
    client.SetRenderTargets(backBuffer);
    EXPECT_TRUE(client.IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(test.real->GetBackBufferColorSurface()->width, client.GetActiveRenderTargetWidth());
    // By now the back buffer has replaced this surface in the bindings, so no bound slot refers to
    // it when it goes.
    test.client->DestroyRenderSurface(color);
    test.Sync();
}

// The usage state of a surface through clear, draw, rebind and present,
// all inside the timed frame.
TEST_F(ClientSurfaceTest, UsageStatesFollowClearDrawRebindAndPresent)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    RenderSurface* target = client.CreateRenderColorSurface(TextureID(5), 32, 32, 1, 1, kTexDim2D, 1, 0);
    RenderSurface* backBuffer = client.GetBackBufferColorSurface();
    // The state lives in the client's record and changes as the client is called. It can therefore
    // be read right after each call without a Sync, although the client is threaded.
    const auto usage = [](RenderSurface* surface) { return static_cast<ClientRenderSurface*>(surface)->usageState; };
    GfxRenderTargetSetup toTarget;
    toTarget.colorCount = 1;
    toTarget.color[0] = target;
    GfxRenderTargetSetup toBackBuffer;
    toBackBuffer.colorCount = 1;
    toBackBuffer.color[0] = backBuffer;

    // The state changes below are checked between this call and EndFrameStats, so new steps for
    // this test belong inside the pair.
    client.BeginFrameStats();
    client.SetRenderTargets(toTarget);
    EXPECT_EQ(0u, usage(target));
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(1u, usage(target)) << "cleared";
    client.BeforeDrawCall();
    EXPECT_EQ(2u, usage(target)) << "drawn into";
    // Binding something else moves the earlier target from 2 to 3. Clearing and drawing only touch
    // the state of what is bound at that moment.
    client.SetRenderTargets(toBackBuffer);
    EXPECT_EQ(3u, usage(target)) << "unbound after use";
    client.BeforeDrawCall();
    // The back buffer reaches 2 without passing through 1, since a draw does not need a clear
    // before it.
    EXPECT_EQ(2u, usage(backBuffer));
    client.PresentFrame();
    EXPECT_EQ(0u, usage(backBuffer)) << "presented";
    // The target is no longer bound here. Discarding works on the surface it is given and takes
    // its state from 3 back to 0.
    client.DiscardContents(target);
    EXPECT_EQ(0u, usage(target));
    EXPECT_EQ(2, target->loadAction) << "discarded contents are not loaded";
    client.EndFrameStats();
    test.Sync();
    // The real device hears of the discard once, with its own record in place of the client's.
    EXPECT_EQ((std::vector<std::string>{Call("DiscardContents", client.GetRealRenderSurface(target))}),
              test.real->CallsNamed({"DiscardContents"}));
    client.DestroyRenderSurface(target);
    test.Sync();
}

// Copying the render state from itself changes nothing; from another device
// it empties the bound targets and takes that device's sRGB setting.
TEST_F(ClientSurfaceTest, CopyRenderStateFromItselfChangesNothing)
{
    TestClient test(false);
    GfxDeviceClient& client = *test.client;
    client.SetSRGBWrite(true);
    client.SetRenderTargets(
        [&]
        {
            GfxRenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = client.GetBackBufferColorSurface();
            return setup;
        }());
    // Values other than zero, so that the copy from the other device further down has something
    // visible to overwrite.
    client.SetGlobalDepthBias(2.0f, 3.0f);
    GfxCachedRenderState before;
    client.SaveRenderState(before);
    client.CopyRenderStateFrom(client);
    GfxCachedRenderState after;
    client.SaveRenderState(after);
    // The comparison is bytewise over the whole saved state, so a change to any field would show,
    // not just to those set above.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
    // A copy from another device empties the targets. The self copy must not take that route, or
    // the client would lose its binding of one target.
    EXPECT_EQ(1, client.GetActiveRenderTargetCount());
    EXPECT_TRUE(client.GetSRGBWrite());

    // A plain test device and not a client, so the copy has to work from any device's state.
    ThreadedTestDevice other;
    other.SetSRGBWrite(false);
    client.CopyRenderStateFrom(other);
    EXPECT_EQ(0, client.GetActiveRenderTargetCount());
    EXPECT_EQ(nullptr, client.GetActiveRenderColorSurface(0));
    EXPECT_FALSE(client.GetSRGBWrite());
    // Starting at -1 makes the check fail if nothing is written, where a start at 0 would hide it.
    // The bias set above was 2, and the second output may be null when it is not wanted.
    float bias = -1.0f;
    client.GetGlobalDepthBias(&bias, nullptr);
    EXPECT_EQ(0.0f, bias) << "the other device's state";
}

// A null depth surface reaches the real device as null in the resolve and
// in the grab, on both paths; the colour surface as its real record.
TEST_P(ClientSurfacePathTest, ANullDepthSurfacePassesAsNull)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    RenderSurface* color = client.CreateRenderColorSurface(TextureID(6), 8, 8, 1, 1, kTexDim2D, 1, 0);
    // Unlike SetRenderTargets, where null stands for the back buffer, null here means that there
    // is no surface and must not be replaced by one.
    client.ResolveDepthIntoTexture(color, nullptr);
    client.GrabIntoRenderTexture(color, nullptr, 1, 2, 3, 4);
    test.Sync();
    // The real record is looked up only after the Sync, because on the threaded path the client's
    // record wraps nothing until the render thread has allocated it.
    RenderSurface* real = client.GetRealRenderSurface(color);
    EXPECT_EQ((std::vector<std::string>{Call("ResolveDepthIntoTexture", real, kNull),
                                        Call("GrabIntoRenderTexture", real, kNull, 1, 2, 3, 4)}),
              test.real->CallsNamed({"ResolveDepthIntoTexture", "GrabIntoRenderTexture"}));
    client.DestroyRenderSurface(color);
    test.Sync();
}

// The surface operations reach the real device with the real records.
TEST_P(ClientSurfacePathTest, SurfaceOperationsNameTheRealRecords)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    // This surface has 4 samples while the other has 1, so the alias below can be seen to take its
    // description from this one.
    RenderSurface* a = client.CreateRenderColorSurface(TextureID(8), 8, 8, 4, 1, kTexDim2D, 1, 0);
    RenderSurface* b = client.CreateRenderColorSurface(TextureID(9), 8, 8, 1, 1, kTexDim2D, 1, 0);
    client.ResolveColorSurface(a, b);
    client.MarkColorSurfaceReleased(a, 1);
    client.MarkDepthSurfaceReleased(b, 0);
    client.ConfigureRenderSurfaceA(a, 3, 4, 1, 0.5f);
    client.ConfigureRenderSurfaceB(b, 1, 6, 7, 0, 1.5f);
    client.SetRenderSurfaceUserFlags(a, 12);
    client.GenerateMips(b);
    client.SetRenderSurfaceName(a, "target");
    // The alias takes its texture id from the call and the rest from the source: id 10 from here,
    // 4 samples from the first surface.
    RenderSurface* alias = client.CreateAliasRenderSurface(TextureID(10), a);
    test.Sync();
    RenderSurface* realA = client.GetRealRenderSurface(a);
    RenderSurface* realB = client.GetRealRenderSurface(b);
    RenderSurface* realAlias = client.GetRealRenderSurface(alias);
    EXPECT_EQ(10u, alias->textureID.m_ID);
    EXPECT_EQ(4, alias->samples) << "copied from the source";
    EXPECT_EQ(10u, realAlias->textureID.m_ID) << "the alias's public part went over its real record";
    // The list also fixes the order. For the alias, the description is copied between the real
    // records before the real device makes the alias, and that last call gets the source's id 8
    // and not the alias's own 10.
    EXPECT_EQ(
        (std::vector<std::string>{
            Call("ResolveColorSurface", realA, realB), Call("MarkColorSurfaceReleased", realA, 1),
            Call("MarkDepthSurfaceReleased", realB, 0), Call("ConfigureRenderSurfaceA", realA, 3, 4, 1, 0.5f),
            Call("ConfigureRenderSurfaceB", realB, 1, 6, 7, 0, 1.5f), Call("SetRenderSurfaceUserFlags", realA, 12),
            Call("GenerateMips", realB), Call("SetRenderSurfaceName", realA, "target"),
            Call("CopyRenderSurfaceDesc", realAlias, realA), Call("AliasRenderSurface", realAlias, TextureID(8))}),
        test.real->CallsNamed({"ResolveColorSurface", "MarkColorSurfaceReleased", "MarkDepthSurfaceReleased",
                               "ConfigureRenderSurfaceA", "ConfigureRenderSurfaceB", "SetRenderSurfaceUserFlags",
                               "GenerateMips", "SetRenderSurfaceName", "CopyRenderSurfaceDesc", "AliasRenderSurface"}));
    // The loop variable is a copy, so only the copy is emptied by the destruction. The three
    // pointers outside keep their old values and must not be used after this.
    for (RenderSurface* surface : {a, b, alias})
        client.DestroyRenderSurface(surface);
    test.Sync();
}

// The back-buffer records take the given records' descriptions and keep
// their own real surfaces.
TEST_P(ClientSurfacePathTest, SettingTheBackBufferCopiesIntoTheClientsRecords)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    RenderSurface* color = client.CreateRenderColorSurface(TextureID(11), 640, 480, 1, 1, kTexDim2D, 1, 0);
    // Written by hand to values a new record does not have, so the copies checked below can only
    // come from this record.
    Record(color)->usageState = 2;
    Record(color)->spare = 9;
    RenderSurface* ownColor = client.GetBackBufferColorSurface();
    RenderSurface* realBackBuffer = client.GetRealRenderSurface(ownColor);
    client.SetBackBufferColorDepthSurface(color, nullptr);
    // The client's records are updated during the call itself, ahead of the Sync, on both paths.
    EXPECT_EQ(640, ownColor->width);
    // The source is an ordinary surface with this flag at 0. The copy must leave the flag at 1, or
    // the record would stop counting as the back buffer.
    EXPECT_EQ(1, ownColor->backBuffer);
    EXPECT_EQ(2u, Record(ownColor)->usageState);
    EXPECT_EQ(9u, Record(ownColor)->spare);
    EXPECT_EQ(realBackBuffer, client.GetRealRenderSurface(ownColor));
    test.Sync();
    // The real device is told of the given surface by its real record, and the absent depth goes
    // through as null.
    EXPECT_EQ(
        (std::vector<std::string>{Call("SetBackBufferColorDepthSurface", client.GetRealRenderSurface(color), kNull)}),
        test.real->CallsNamed({"SetBackBufferColorDepthSurface"}));
    client.DestroyRenderSurface(color);
    test.Sync();
}

// --- Textures -------------------------------------------------------------------------------------------------------

std::vector<uint8_t> Pixels(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The step of 13 alone repeats every 256 bytes, so i / 509 shifts the pattern as the index
    // grows. With seed 3, byte 0 is 3 and byte 256 is 3 again, but byte 512 is 4. In a long
    // upload, parts that arrive swapped or twice therefore show up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 13 + i / 509);
    return bytes;
}

// While this thread holds the device the uploads still go to the render
// thread, in order after what came before; deleting and building mips are
// the real device's at once.
TEST_F(ClientSurfaceTest, WhileTheDeviceIsHeldUploadsStillGoToTheRing)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    RenderSurface* surface = client.CreateRenderColorSurface(TextureID(12), 8, 8, 1, 1, kTexDim2D, 1, 0);
    test.Sync();
    // Cleared after the Sync, when the creation has been recorded, so only calls made while the
    // device is held remain in the list.
    test.real->calls.clear();
    client.AcquireThreadOwnership();
    // Other operations now go straight to the real device on this thread. The uploads below are
    // the exception, so this flag alone does not tell where a call will go.
    ASSERT_FALSE(client.IsSerializing());
    const uint32_t before = client.GetRingStream().GetWritePosition();
    const std::vector<uint8_t> pixels = Pixels(256, 3);
    client.UploadTexture2D(TextureID(12), kTexDim2D, pixels.data(), int(pixels.size()), 8, 8, 1, 1, 0, 0);
    client.CopyTexture(TextureID(12), TextureID(13));
    EXPECT_GT(client.GetRingStream().GetWritePosition(), before);
    EXPECT_EQ(0u, test.real->CountOf("UploadTexture2D")) << "not on this thread";
    const uint32_t afterUploads = client.GetRingStream().GetWritePosition();
    client.DeleteTexture(TextureID(14));
    client.GenerateMips(surface);
    // The write position has not moved, which shows that neither call left a command behind.
    EXPECT_EQ(afterUploads, client.GetRingStream().GetWritePosition());
    // The upload and the copy are in the filter as well, and their absence shows that the deletion
    // and the mips ran ahead of commands issued before them.
    EXPECT_EQ((std::vector<std::string>{Call("DeleteTexture", TextureID(14)),
                                        Call("GenerateMips", client.GetRealRenderSurface(surface))}),
              test.real->CallsNamed({"DeleteTexture", "GenerateMips", "UploadTexture2D", "CopyTexture"}));
    // Giving the device back lets the render thread get to the waiting upload and copy. The Sync
    // then waits until both have run.
    client.ReleaseThreadOwnership();
    test.Sync();
    EXPECT_EQ(pixels, test.real->uploaded);
    EXPECT_EQ(1u, test.real->CountOf("UploadTexture2D"));
    EXPECT_EQ(1u, test.real->CountOf("CopyTexture"));
    client.DestroyRenderSurface(surface);
    test.Sync();
}

// The three forms of texture data: by reference (flag bit 0) only the
// pointer; a copy streamed through a ring smaller than the pixels; inline
// while a display list is recorded.
TEST_F(ClientSurfaceTest, TextureDataTakesTheReferenceStreamedOrInlineForm)
{
    {
        RingClient ring;
        const std::vector<uint8_t> pixels = Pixels(64, 1);
        ring.client.UploadTexture2D(TextureID(20), kTexDim2D, pixels.data(), 64, 4, 4, 1, 1, 1, 77);
        // The id and nine values, then the pointer at the next 8-byte position.
        ASSERT_EQ(48u, ring.Size());
        const std::vector<uint32_t> words = ring.WordsFrom(0);
        EXPECT_EQ((std::vector<uint32_t>{10074, 20, 2, 64, 4, 4, 1, 1, 1, 77}),
                  std::vector<uint32_t>(words.begin(), words.begin() + 10));
        // The pixels themselves are not in the ring. In this form the caller must keep them alive
        // and unchanged until the render thread has used them.
        EXPECT_EQ(static_cast<const void*>(pixels.data()), ring.At<const void*>(40));
    }
    {
        HangGuard guard;
        // The ring has 16384 bytes and the upload 100000, about six times as much. The data can
        // only pass in parts, with the render thread making room while this thread is still
        // writing.
        TestClient test(true, 0x4000);
        const std::vector<uint8_t> pixels = Pixels(100000, 5);
        test.client->UploadTexture2D(TextureID(21), kTexDim2D, pixels.data(), int(pixels.size()), 128, 128, 1, 1, 0, 0);
        test.Sync();
        EXPECT_EQ(pixels, test.real->uploaded);
    }
    {
        TestClient test(false);
        // The client has no render thread and so no ring buffer. Recording gives it a growable
        // stream to write into, and the inline form is read back from there.
        ASSERT_TRUE(test.client->BeginRecording());
        const std::vector<uint8_t> pixels = Pixels(10, 9);
        test.client->UploadTexture2D(TextureID(22), kTexDim2D, pixels.data(), 10, 1, 1, 1, 1, 0, 0);
        const uint8_t* recorded = static_cast<const uint8_t*>(test.client->GetCommandStream().GetReadBuffer());
        // The id, nine values, then the ten bytes padded to twelve.
        ASSERT_EQ(52u, test.client->GetCommandStream().GetCurrentSize());
        EXPECT_EQ(pixels, std::vector<uint8_t>(recorded + 40, recorded + 50));
        EXPECT_EQ(0, recorded[50] | recorded[51]);
        ThreadedDisplayList* list = nullptr;
        // One upload makes the whole recording unfit for a list, so the caller gets false and a
        // null list and must not expect anything to replay. The recorded commands are still
        // carried out.
        EXPECT_FALSE(test.client->EndRecording(&list, nullptr)) << "an upload is not replayed";
        EXPECT_EQ(nullptr, list);
        EXPECT_EQ(pixels, test.real->uploaded) << "run once all the same";
    }
}

// A tile without data sends size 0 and no block; the render thread passes
// null. With data the block follows.
TEST_F(ClientSurfaceTest, ASparseTileWithoutDataSendsSizeZero)
{
    {
        RingClient ring;
        // The size of 4096 is given although there is no data. The null pointer decides, and the
        // size goes out as 0 while the last value, 256, is kept.
        ring.client.UploadSparseTextureTile(TextureID(30), 1, 2, 0, nullptr, 4096, 256);
        // These seven words are all the ring holds, so no block follows a size of 0.
        EXPECT_EQ((std::vector<uint32_t>{10082, 30, 1, 2, 0, 0, 256}), ring.WordsFrom(0));
    }
    HangGuard guard;
    TestClient test(true);
    const std::vector<uint8_t> tile = Pixels(24, 2);
    test.client->UploadSparseTextureTile(TextureID(30), 1, 2, 0, nullptr, 4096, 256);
    test.client->UploadSparseTextureTile(TextureID(30), 3, 4, 1, tile.data(), int(tile.size()), 12);
    test.Sync();
    const std::vector<std::string> calls = test.real->CallsNamed({"UploadSparseTextureTile"});
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(Call("UploadSparseTextureTile", TextureID(30), 1, 2, 0, kNull, 0, 256), calls[0]);
    // The address the render thread passes is its own affair and cannot be predicted, so the test
    // only asks that it is not null.
    EXPECT_EQ(std::string::npos, calls[1].find(" null ")) << calls[1];
}

// The tile size is the render thread's answer; a device that cannot make
// the texture answers (1, 1).
TEST_F(ClientSurfaceTest, ASparseTextureAnswersTheRenderThreadsTileSize)
{
    HangGuard guard;
    TestClient test(true);
    struct Case
    {
        SparseTextureInfo answer;
    };
    SparseTextureInfo made;
    made.tileWidth = 128;
    made.tileHeight = 64;
    // The second case is a default SparseTextureInfo, the (1, 1) that stands for a texture that
    // could not be made.
    for (const Case& c : {Case{made}, Case{SparseTextureInfo()}})
    {
        test.real->sparseAnswer = c.answer;
        // No Sync follows, because the call itself waits for the render thread. The answer is
        // complete when it returns, and its cost is a full round trip.
        const SparseTextureInfo info = test.client->CreateSparseTexture(TextureID(31), 1024, 1024, 1, 1);
        EXPECT_EQ(c.answer.tileWidth, info.tileWidth);
        EXPECT_EQ(c.answer.tileHeight, info.tileHeight);
    }
    EXPECT_EQ(2u, test.real->CountOf("CreateSparseTexture"));
}

// The upload and copy commands reach the real device with their values.
TEST_P(ClientSurfacePathTest, UploadsAndCopiesReachTheRealDevice)
{
    HangGuard guard;
    TestClient test(Threaded());
    GfxDeviceClient& client = *test.client;
    // As long as the largest size passed below, the 96 bytes of the cube upload.
    const std::vector<uint8_t> pixels = Pixels(96, 4);
    client.UploadTextureSubData2D(TextureID(40), pixels.data(), 16, 0, 1, 2, 2, 2, 1);
    client.UploadTextureCube(TextureID(41), pixels.data(), 96, 16, 2, 1, 1, 0);
    client.UploadTexture3D(TextureID(42), nullptr, 64, 2, 2, 2, 1, 1, 0);
    client.UploadTexture2DArray(TextureID(43), pixels.data(), 24, 2, 2, 4, 1, 1, 0);
    // The same array upload with a count of 0 is still forwarded, so the real device has to cope
    // with it.
    client.UploadTexture2DArray(TextureID(44), pixels.data(), 24, 2, 2, 0, 1, 1, 0);
    client.UploadTextureCubeArray(TextureID(45), pixels.data(), 16, 2, 1, 1, 1, 0);
    client.CopyTextureElement(TextureID(40), 1, 2, 3, TextureID(41), 4, 5, 6);
    client.CopyTextureRegion(TextureID(40), 1, 2, 3, 4, 5, 6, 7, TextureID(41), 8, 9, 10, 11, 12);
    client.SetTextureName(TextureID(40), "");
    test.Sync();
    const std::vector<std::string> calls =
        test.real->CallsNamed({"UploadTextureSubData2D", "UploadTextureCube", "UploadTexture3D", "UploadTexture2DArray",
                               "UploadTextureCubeArray", "CopyTextureElement", "CopyTextureRegion", "SetTextureName"});
    // The order of the calls is the order of the list, and the indices below rely on it. The two
    // array uploads are at 3 and 4, which moves the cube array to 5.
    ASSERT_EQ(9u, calls.size());
    // Null pixels stay null; the sizes and values go as given.
    EXPECT_EQ(Call("UploadTexture3D", TextureID(42), kNull, Threaded() ? 0 : 64, 2, 2, 2, 1, 1, 0u), calls[2]);
    // Only the text behind the pixel pointer is compared, because the threaded path may pass
    // another address than the caller's.
    EXPECT_NE(std::string::npos, calls[3].find(" 24 2 2 4 1 1 0")) << calls[3];
    EXPECT_NE(std::string::npos, calls[4].find(" 24 2 2 0 1 1 0")) << calls[4];
    EXPECT_EQ(Call("CopyTextureElement", TextureID(40), 1, 2, 3, TextureID(41), 4, 5, 6), calls[6]);
    EXPECT_EQ(Call("CopyTextureRegion", TextureID(40), 1, 2, 3, 4, 5, 6, 7, TextureID(41), 8, 9, 10, 11, 12), calls[7]);
    EXPECT_EQ(Call("SetTextureName", TextureID(40), ""), calls[8]);
}
} // namespace
