#pragma once

// Fills the device's built-in "_Time", "_SinTime", "_CosTime", "_PiTime" and
// "corva_DeltaTime" vectors for time t in seconds; a negative t stands for
// the time manager's current time. Delta times are clamped to [0.005, 0.2].
void SetShaderTimeValues(float t);
