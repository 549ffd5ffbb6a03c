#pragma once

class GfxDevice;

// Fills the device's built-in "_Time", "_SinTime", "_CosTime", "_PiTime" and
// "corva_DeltaTime" vectors for time t in seconds; a negative t stands for
// the time manager's current time. Delta times come from the time manager.
void SetShaderTimeValues(float t);
// The same with the time, delta time and smoothed delta time given; the
// delta times are clamped to [0.005, 0.2].
void SetShaderTimeValues(GfxDevice& device, float t, float deltaTime, float smoothDeltaTime);
