/*
 * Holds the Mathf functions too long for the header: the logarithm to a given base and the damped
 * spring step, whose short form fills in the frame time.
 */
#include "Managed/CorvaEngine/Mathf.h"

#include "Managed/CorvaEngine/Time.h"

namespace CorvaEngine
{
float Mathf::Log(float f, float p)
{
    const float quotient = float(std::log(double(f)) / std::log(double(p)));
    // Also turns -0 into 0, since the two compare equal: Log(1, 0.5) divides 0 by about -0.69.
    return quotient == 0.0f ? 0.0f : quotient;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
{
    return SmoothDamp(current, target, currentVelocity, smoothTime, Infinity, Time::get_deltaTime());
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime)
{
    // The floor keeps omega finite, at about 20000 or less, for a smoothTime of 0 or below.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float goal = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    // The speed limit pulls the target closer: from 0 to 20 with maxSpeed 10 and smoothTime 0.5,
    // change is -5 and target becomes 5. The overshoot test needs the real end, hence goal.
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float output = target + (change + temp) * decay;
    if ((goal - current > 0.0f) == (output > goal))
    {
        // Overshot: stop at the goal. The velocity (output - goal) / deltaTime
        // is 0 for every step but one of length 0, where it would be NaN.
        output = goal;
        currentVelocity = 0.0f;
    }
    else
        currentVelocity = (currentVelocity - omega * temp) * decay;
    return output;
}
} // namespace CorvaEngine
