// The temporary pool's lifetime on the real engine start and shutdown. The
// engine starts once per process: each case re-runs itself in a child.
#include "Runtime/Core/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using testing_child::DelegateToChild;

TEST(RenderTextureManagerLifetime, TheEngineStartMakesItEmptyAndTheShutdownFreesItWithItsTemporaries)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    EXPECT_EQ(nullptr, GetRenderTextureManagerPointer()) << "none before the engine starts";
    // The device lives inside the runtime, whose memory it comes from.
    auto device = std::make_unique<RecordingGfxDevice>();
    auto installed = std::make_unique<ScopedGfxDevice>(device.get());
    GetGraphicsCaps().maxRenderTextureSize = 4096;

    // The start without graphics makes it.
    ASSERT_TRUE(InitializeEngine());
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(pool, &GetRenderTextureManager());
    EXPECT_EQ(0, pool->GetFreeCount());
    EXPECT_EQ(0u, pool->GetInUseCount());

    // One temporary in use and one free at shutdown.
    RenderTexture* used = pool->GetTempBuffer(64, 64, 0, 0, kTempBufferDeferredCreation, 1, 1);
    RenderTexture* released = pool->GetTempBuffer(32, 32, 0, 0, kTempBufferDeferredCreation, 1, 1);
    ASSERT_NE(nullptr, used);
    ASSERT_NE(nullptr, released);
    pool->ReleaseTempBuffer(released);
    EXPECT_EQ(1, pool->GetFreeCount());
    EXPECT_EQ(1u, pool->GetInUseCount());
    const int32_t ids[] = {used->GetInstanceID(), released->GetInstanceID()};

    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ(nullptr, GetRenderTextureManagerPointer()) << "freed and its reference cleared";
    EXPECT_EQ(0, GetRenderTextureManagerStereoMode());
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(id, 0)) << id;
    installed.reset();
    device.reset();
    PlayerCleanupRuntime();
}
} // namespace
