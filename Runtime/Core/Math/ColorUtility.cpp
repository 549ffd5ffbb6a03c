/*
 * Turns colour temperatures and colour text into colours. A temperature goes through ratios of
 * polynomials, with different ones on each side of a threshold, and the channels are then clamped.
 * Text without a leading # is looked up by name; other text must be all hex digits, and its short
 * forms are widened and parsed again by the same function.
 */
#include "Runtime/Core/Math/ColorUtility.h"

#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Searched in this order.
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},        {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},          {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}},    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},      {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},        {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

// The view need not end in a zero byte, so the lengths are compared first and then bound the
// comparison.
bool EqualsIgnoringAsciiCase(std::string_view text, const char* name)
{
    return text.size() == std::strlen(name) && StrNICmp(text.data(), name, text.size()) == 0;
}

// (a x + b) + c x^2, in single precision, the square rounded first
float Poly(float a, float b, float c, float x)
{
    return (a * x + b) + c * (x * x);
}

float ClampChannel(float v)
{
    return v < 0.0f ? 0.0f : std::min(v, 1.0f);
}
} // namespace

void InitializeColorUtility(bool platformFlag)
{
    (void)platformFlag;
}

ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    // x is in thousands of kelvin, 1 to 40. At 1000 K it is 1, giving red 1, green 126.0 / 3028.1
    // = 0.042 and blue 9.05 / 2713.2 = 0.003.
    const float x = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float kThreshold = 6.57f;

    float r = 1.0f;
    float g;
    float b = 1.0f;
    if (x < kThreshold)
        g = Poly(414.271f, -399.809f, 111.543f, x) / Poly(164.143f, 2779.24f, 84.7356f, x);
    else
    {
        r = Poly(0.216422f, 1.35651f, 0.000633715f, x) / (0.918711f * x - 3.24223f);
        g = Poly(734.616f, 1370.38f, 0.689955f, x) / (1699.87f * x - 4625.69f);
    }
    // At exactly the threshold blue still comes from its formula, while red and green come from
    // the upper branch.
    if (!(x > kThreshold))
        b = Poly(-523.53f, 348.963f, 183.62f, x) / Poly(-214.52f, 2848.82f, 78.8614f, x);
    return ColorRGBAf(ClampChannel(r), ClampChannel(g), ClampChannel(b), 1.0f);
}

bool ParseColorString(std::string_view text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text.empty() || text[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            if (EqualsIgnoringAsciiCase(text, named.name))
            {
                out = named.color;
                return true;
            }
        }
        return false;
    }

    const size_t n = text.size();
    if (n > 9)
        return false;
    for (size_t i = 1; i < n; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;

    if (n == 4 || n == 5)
    {
        // #RGB(A): every digit doubled.
        char expanded[9] = {'#'};
        // #RGB has n = 4: digits 1 to 3 fill places 1 to 6 and the new length is 7; #RGBA gives 9.
        // Neither length enters this branch again, so the recursion is one level deep.
        for (size_t i = 1; i < n; ++i)
            expanded[2 * i - 1] = expanded[2 * i] = text[i];
        return ParseColorString(std::string_view(expanded, 2 * n - 1), out);
    }
    if (n != 7 && n != 9)
        return false;

    // Alpha starts at 255 because #RRGGBB supplies three bytes only (7 / 2 = 3).
    uint8_t bytes[4] = {255, 255, 255, 255};
    HexStringToBytes(text.data() + 1, n / 2, bytes);
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
