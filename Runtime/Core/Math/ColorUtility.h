#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>
#include <string_view>

// The player settings' active colour space (0 gamma, 1 linear), or -1 without player settings.
// Defined with the player settings, which own the value.
int32_t GetActiveColorSpace();

// Engine start-up passes the platform's answer; nothing needs setting up on this platform.
void InitializeColorUtility(bool platformFlag);

// Linear RGB tint of a colour temperature in kelvin (clamped to 1000..40000 K); alpha 1.
ColorRGBAf ColorTemperatureToRGB(float kelvin);

// A colour name ("red", case ignored) or #RGB, #RGBA, #RRGGBB, #RRGGBBAA. out is opaque white
// unless parsing succeeds.
bool ParseColorString(std::string_view text, ColorRGBA32& out);
