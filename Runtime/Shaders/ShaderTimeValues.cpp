/*
 * Derives the built-in time vectors from one time value and two delta times and sets them on the
 * device; the one-argument form gathers those inputs from the time manager and passes them to the
 * other.
 */
#include "Runtime/Shaders/ShaderTimeValues.h"

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kMinDeltaTime = 0.005f;
constexpr float kMaxDeltaTime = 0.2f;

// The slot of a built-in vector in the device's table.
int BuiltinVectorSlot(const char* name)
{
    int index = -1;
    FindVectorParam(name, index);
    return index;
}
} // namespace

void SetShaderTimeValues(float t)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    // Without a time manager a negative t is used as it is.
    if (t < 0.0f && time != nullptr)
        t = float(time->GetFrameTime() + time->GetTimeOffset());
    // Missing delta times go in as 0 and are raised to the minimum by the clamp.
    SetShaderTimeValues(*device, t, time != nullptr ? time->GetDeltaTime() : 0.0f,
                        time != nullptr ? time->GetSmoothDeltaTime() : 0.0f);
}

void SetShaderTimeValues(GfxDevice& device, float t, float dt, float sdt)
{
    // Function statics: the slots are looked up by name on the first call only.
    static const int kTime = BuiltinVectorSlot("_Time");
    static const int kSinTime = BuiltinVectorSlot("_SinTime");
    static const int kCosTime = BuiltinVectorSlot("_CosTime");
    static const int kPiTime = BuiltinVectorSlot("_PiTime");
    static const int kDeltaTime = BuiltinVectorSlot("corva_DeltaTime");

    // For t = 8 the sine and cosine vectors take the angles 1, 2, 4 and 8.
    const float t8 = t * 0.125f;
    const float t4 = t * 0.25f;
    const float t2 = t * 0.5f;
    device.SetBuiltinVector(kTime, Vector4f(t * 0.05f, t, t * 2.0f, t * 3.0f));
    device.SetBuiltinVector(kSinTime, Vector4f(std::sin(t8), std::sin(t4), std::sin(t2), std::sin(t)));
    device.SetBuiltinVector(kCosTime, Vector4f(std::cos(t8), std::cos(t4), std::cos(t2), std::cos(t)));
    // Each multiple of t is wrapped into one span of pi: t = 2 gives about 2, 0.86, 2.86 and 1.72.
    device.SetBuiltinVector(kPiTime, Vector4f(std::fmod(t, kPi), std::fmod(t * 2.0f, kPi), std::fmod(t * 3.0f, kPi),
                                              std::fmod(t * 4.0f, kPi)));
    device.SetBuiltinParamsChanged();
    // Must precede the divisions below: a delta of 0 becomes 0.005 with reciprocal 200, and the
    // upper limit keeps reciprocals at 5 or more.
    dt = std::clamp(dt, kMinDeltaTime, kMaxDeltaTime);
    sdt = std::clamp(sdt, kMinDeltaTime, kMaxDeltaTime);
    device.SetBuiltinVector(kDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
}
