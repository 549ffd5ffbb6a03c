#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>

// Up to eight colour keys and eight alpha keys with 16-bit times (0 = start,
// 65535 = end). Colour key i is the r, g, b of element i, alpha key i its a.
// Stored, loaded and handed to scripts; nothing here evaluates it.
struct Gradient
{
    static constexpr int kMaxKeys = 8;

    ColorRGBAf colorKeys[kMaxKeys];
    uint16_t ctime[kMaxKeys];
    uint16_t atime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;

    Gradient();

    // A gradient of fewer than two keys gets a second key of the first one's
    // colour (alpha) at the end.
    void RepairColorKeys();
    void RepairAlphaKeys();
};
