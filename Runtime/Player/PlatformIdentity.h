#pragma once

#include <cstdint>

// Which player this is, for scripts and the analytics client.
int32_t GetRuntimePlatform();
const char* GetPlatformName();
bool PlatformSupportsFeatureA();
bool PlatformSupportsFeatureB();
// The two-letter code of a system-language index; "" outside the table.
const char* GetLanguageCode(uint32_t systemLanguage);
