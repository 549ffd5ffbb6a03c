/*
 * Builds the default gradient, pads one that has fewer than two keys and unpacks version 1
 * colours. Colour and alpha keys share one array, so each repair touches only its own channels and
 * times.
 */
#include "Runtime/Services/Curves/Gradient.h"

const char* const Gradient::kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const Gradient::kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                         "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const Gradient::kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                         "atime4", "atime5", "atime6", "atime7"};

// Starts as opaque white from 0 to 65535; the empty initialisers zero all times, so only the end
// keys need one.
Gradient::Gradient() : ctime(), atime(), m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(0)
{
    colorKeys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    colorKeys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 2; i < kMaxKeys; ++i)
        colorKeys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    ctime[1] = 65535;
    atime[1] = 65535;
}

void Gradient::RepairColorKeys()
{
    if (m_NumColorKeys > 1)
        return;
    // A count of 0 is treated like 1: element 0 supplies the colour, and its old time gives way to
    // 0 so that the pair spans the whole range.
    m_NumColorKeys = 2;
    colorKeys[1].r = colorKeys[0].r;
    colorKeys[1].g = colorKeys[0].g;
    colorKeys[1].b = colorKeys[0].b;
    ctime[0] = 0;
    ctime[1] = 65535;
}

void Gradient::RepairAlphaKeys()
{
    if (m_NumAlphaKeys > 1)
        return;
    m_NumAlphaKeys = 2;
    colorKeys[1].a = colorKeys[0].a;
    atime[0] = 0;
    atime[1] = 65535;
}

// For example, 0x80FF0000 gives r 0, g 0, b 1 and a 128 / 255, about 0.502.
ColorRGBAf Gradient::UnpackColorKey(uint32_t rgba)
{
    return ColorRGBAf(static_cast<float>(rgba & 0xFF) / 255.0f, static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                      static_cast<float>((rgba >> 16) & 0xFF) / 255.0f, static_cast<float>(rgba >> 24) / 255.0f);
}
