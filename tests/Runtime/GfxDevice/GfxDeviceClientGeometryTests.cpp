#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gfxrecord::Call;

class ClientImmediateTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override
    {
        SetShellOSVersionOverride(60100);
        GetGraphicsCaps() = GraphicsCaps();
    }
    void TearDown() override { SetShellOSVersionOverride(0); }

    static void Script(GfxDevice& device)
    {
        device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
        device.ImmediateBegin(kPrimitiveTriangles, 0x5);
        device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
        device.ImmediateNormal(0, 1, 0);
        device.ImmediateTexCoordAll(1, 2, 3);
        device.ImmediateTexCoord(3, 4, 5, 6);
        device.ImmediateTexCoord(-1, 4, 5, 6);
        for (int i = 0; i < 3; ++i)
            device.ImmediateVertex(float(i), 0.5f, -1.0f);
        device.ImmediateEnd();
    }

    static std::vector<std::string> ImmediateCalls(const ThreadedTestDevice& device)
    {
        return device.CallsNamed({"ImmediateVertex", "ImmediateNormal", "ImmediateColor", "ImmediateTexCoordAll",
                                  "ImmediateTexCoord", "ImmediateBegin", "ImmediateEnd"});
    }

    ScopedTestDeviceFactories factories;
};

// Behind a render thread the calls arrive in order with their values, and the
// real device's own immediate mode draws them as a direct device would.
TEST_F(ClientImmediateTest, ImmediateCommandsReplayIntoTheSameCalls)
{
    HangGuard guard;
    std::vector<std::string> direct;
    std::vector<uint32_t> directVertices;
    {
        TestClient test(false);
        ASSERT_NE(test.real, nullptr);
        test.real->shaderActive[1] = true;
        Script(*test.client);
        direct = ImmediateCalls(*test.real);
        for (const RecordingThreadableGfxDevice::RecordedDraw& draw : test.real->draws)
            directVertices.push_back(draw.ranges[0].vertexCount);
    }
    ASSERT_EQ(direct.size(), 11u);
    EXPECT_EQ(direct.front(), Call("ImmediateColor", 0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(direct[1], Call("ImmediateBegin", kPrimitiveTriangles, 5u));
    EXPECT_EQ(direct[6], Call("ImmediateTexCoord", -1, 4.0f, 5.0f, 6.0f));
    EXPECT_EQ(directVertices, (std::vector<uint32_t>{3}));

    TestClient test(true);
    ASSERT_NE(test.real, nullptr);
    test.real->shaderActive[1] = true;
    Script(*test.client);
    test.Sync();
    EXPECT_EQ(ImmediateCalls(*test.real), direct);
    ASSERT_EQ(test.real->draws.size(), 1u);
    EXPECT_EQ(test.real->draws[0].ranges[0].vertexCount, 3u);
    EXPECT_EQ(test.real->draws[0].channelMask, 0x5u);
}
} // namespace
