/*
 * Checks the five built-in time vectors that SetShaderTimeValues writes to the device's cached
 * state. One test passes the time and both delta times itself and compares against formulas; the
 * other uses the overload taking just a time, which turns to the TimeManager when that time is
 * negative.
 */
#include "Runtime/Shaders/ShaderTimeValues.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class ShaderTimeValuesTest : public GfxDeviceTest
{
protected:
    Vector4f Builtin(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindVectorParam(name, index)) << name;
        return device.GetCachedState().builtinVectors[index];
    }
    // With the default tolerance of zero the floats must match exactly, so the expected
    // expressions have to round the same way as the tested code.
    void Expect(const Vector4f& expected, const char* name, float tolerance = 0.0f) const
    {
        const Vector4f actual = Builtin(name);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected[c], actual[c], tolerance) << name << " component " << c;
    }
};

TEST_F(ShaderTimeValuesTest, FiveVectorsForATableOfTimes)
{
    struct Case
    {
        float t, dt, sdt;
        // Clamped delta times.
        float cdt, csdt;
    };
    // Both deltas are clamped to 0.005 to 0.2: 1.0 becomes 0.2, -1.0 becomes 0.005, and 0.19999
    // passes unchanged. The lower bound also keeps the reciprocals finite when a delta is zero.
    const Case cases[] = {
        {10.0f, 0.016f, 0.0166f, 0.016f, 0.0166f},
        {0.0f, 0.0f, 0.001f, 0.005f, 0.005f},
        {1.5f, 1.0f, 0.5f, 0.2f, 0.2f},
        {12345.678f, -1.0f, 0.2f, 0.005f, 0.2f},
        {0.25f, 0.005f, 0.19999f, 0.005f, 0.19999f},
    };
    for (const Case& c : cases)
    {
        // Zeroed for each row, so the 1 expected at the end must come from this call.
        device.MutableCachedState().builtinParamsChanged = 0;
        SetShaderTimeValues(device, c.t, c.dt, c.sdt);
        const float t = c.t;
        Expect(Vector4f(t * 0.05f, t, 2 * t, 3 * t), "_Time");
        Expect(Vector4f(std::sin(t * 0.125f), std::sin(t * 0.25f), std::sin(t * 0.5f), std::sin(t)), "_SinTime");
        Expect(Vector4f(std::cos(t * 0.125f), std::cos(t * 0.25f), std::cos(t * 0.5f), std::cos(t)), "_CosTime");
        const float pi = 3.1415927f;
        Expect(Vector4f(std::fmod(t, pi), std::fmod(2 * t, pi), std::fmod(3 * t, pi), std::fmod(4 * t, pi)), "_PiTime");
        Expect(Vector4f(c.cdt, 1.0f / c.cdt, c.csdt, 1.0f / c.csdt), "corva_DeltaTime");
        EXPECT_EQ(1, device.GetCachedState().builtinParamsChanged);
    }
    // The values the edge cases name.
    SetShaderTimeValues(device, 10.0f, 0.0f, 1.0f);
    Expect(Vector4f(0.5f, 10, 20, 30), "_Time");
    // 10 holds three whole multiples of pi, 9.424778, which leaves 0.575222.
    EXPECT_NEAR(0.575222f, Builtin("_PiTime").x, 1e-5f);
    Expect(Vector4f(0.005f, 200, 0.2f, 5), "corva_DeltaTime", 1e-4f);
}

TEST_F(ShaderTimeValuesTest, ANegativeTimeReadsTheTimeManager)
{
    // Static because the time source is a lambda without captures.
    static double s_Now = 0.0;
    TimeManager* time = NewTestObject<TimeManager>();
    SetGameManager(kManagerTimeManager, time);
    TimeManager::SetTimeSource([] { return s_Now; });
    time->Reset();
    time->ResetTime(false);
    // Several updates at growing times move the frame time above zero and give the manager real
    // deltas to report.
    for (double now : {0.02, 0.05, 0.1})
    {
        s_Now = now;
        time->Update();
    }
    SetShaderTimeValues(-1.0f);
    const float t = float(time->GetFrameTime() + time->GetTimeOffset());
    EXPECT_GT(t, 0.0f);
    Expect(Vector4f(t * 0.05f, t, 2 * t, 3 * t), "_Time");
    const float dt = std::clamp(time->GetDeltaTime(), 0.005f, 0.2f);
    const float sdt = std::clamp(time->GetSmoothDeltaTime(), 0.005f, 0.2f);
    Expect(Vector4f(dt, 1 / dt, sdt, 1 / sdt), "corva_DeltaTime");

    // A time given is used as it is.
    SetShaderTimeValues(3.0f);
    EXPECT_EQ(3.0f, Builtin("_Time").y);

    // The source and the manager are both global, so they are unhooked before the manager is
    // destroyed; otherwise the manager table would keep a dangling pointer.
    TimeManager::SetTimeSource(nullptr);
    SetGameManager(kManagerTimeManager, nullptr);
    DestroySingleObject(time);
}
} // namespace
